/*
 * Tests the image format registry: the built-in rows with their order and procedures, lookups by
 * extension and by code, rows added and removed at run time, GIF procedures following the LZW
 * hooks, the text describing a file's format, and start-up and shutdown of image I/O. The fixture
 * rebuilds the built-in rows and saves the two GIF LZW hooks before each test, then restores both
 * afterwards, so a test may change either freely. The start-up test runs without the fixture and
 * registers the rows again itself, because shutdown leaves the registry empty and the process does
 * not start image I/O a second time.
 */
#include "imaging/io/core/ieformats.h"

#include <gtest/gtest.h>

#include "imaging/io/codecs/exif/ieexifblock.h"
#include "imaging/io/codecs/jpeg/iejpeg.h"
#include "imaging/io/codecs/tiff/ietifflzw.h"
#include "imaging/io/contract/iecolorrow.h"
#include "imaging/io/contract/ieparams.h"

namespace {

// Every test starts from the built-in rows and leaves them so.
class FormatRegistry : public ::testing::Test {
 protected:
  // The hooks are saved after start-up, so TearDown puts back the values that start-up left.
  void SetUp() override {
    IEInitImageIO();
    IERegisterBuiltinFormats();
    FDecoder = IEGIFLZWDecoderHook;
    FEncoder = IEGIFLZWEncoderHook;
  }
  // Putting the hooks back and rebuilding the rows keeps rows a test added or unregistered, and
  // any hook it replaced, out of the next test.
  void TearDown() override {
    IEGIFLZWDecoderHook = FDecoder;
    IEGIFLZWEncoderHook = FEncoder;
    IERegisterBuiltinFormats();
  }

 private:
  TIEGIFLZWDecoderFunc FDecoder = nullptr;
  TIEGIFLZWEncoderFunc FEncoder = nullptr;
};

// Do-nothing procedures with the decoder-hook and reader signatures; the tests only need them to
// be non-null.
TIEGIFLZWEnd FakeGIFDecode(TStream*, int32_t, int32_t, bool, uint8_t*) { return TIEGIFLZWEnd::geWhole; }
void FakeRead(TStream*, TIEBitmap*, TIOParamsVals&, TIECodecProgress&, bool) {}

TEST_F(FormatRegistry, BuiltinRowsInTheirOrder) {
  // Registry order, not numeric order: 16 sits between 12 and 13, and the 19 codes give the 19
  // built-in rows.
  const int32_t codes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 13, 14, 17, 18, 19, 20};
  const auto& rows = IEFormatRegistry();
  ASSERT_EQ(rows.size(), std::size(codes));
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i]->FileType, codes[i]) << i;
    EXPECT_TRUE(rows[i]->Internal);
    EXPECT_NE(rows[i]->TestProc, nullptr);
  }
  EXPECT_EQ(IEFindFormatByType(fcTIFF)->OptionsPages, TIEPreviewPages{TIEPreviewPage::ppTIFF});
  EXPECT_EQ(IEFindFormatByType(fcJP2)->OptionsPages.ToBits(), 512u);
  // Readable and writable as the table says.
  EXPECT_EQ(IEFindFormatByType(fcCUR)->WriteProc, nullptr);
  EXPECT_EQ(IEFindFormatByType(fcPS)->ReadProc, nullptr);
  EXPECT_NE(IEFindFormatByType(fcPS)->WriteProc, nullptr);
  EXPECT_EQ(IEFindFormatByType(fcRAW)->WriteProc, nullptr);
  // With no stream to examine, the TIFF test reports no match.
  EXPECT_FALSE(IEFindFormatByType(fcTIFF)->TestProc(nullptr, fcTIFF));
}

TEST_F(FormatRegistry, LookupsByExtensionAndCode) {
  const struct {
    const char* Extension;
    // The extension is matched without regard to case, with at most one leading dot dropped, so
    // ".JPG" finds JPEG while "..jpg" finds nothing.
    int32_t Code;  // 0: no row
  } cases[] = {
      {".JPG", fcJPEG}, {"jpg", fcJPEG}, {"JPE", fcJPEG}, {"jfif", 0},       {"ARW", fcRAW},
      {"x3f", fcRAW},   {"rw2", fcRAW},  {"pix", fcTGA},  {".tiff", fcTIFF}, {"G3F", fcTIFF},
      {"", 0},          {".", 0},        {"..jpg", 0},    {"wbmp", fcWBMP},  {"avi", 0},
  };
  for (const auto& c : cases) {
    const TIEFormatRecord* row = IEFindFormatByExtension(c.Extension);
    EXPECT_EQ(row ? row->FileType : 0, c.Code) << c.Extension;
  }
  EXPECT_EQ(IEFindFormatByType(fcAVI), nullptr);
  EXPECT_EQ(IEFindFormatByType(0), nullptr);
  // Indexes run from 0: TIFF's fifth and last extension is at 4, and an index past the end or
  // below 0 gives an empty string.
  EXPECT_EQ(IEFormatExtensionCount(fcRAW), 12);
  EXPECT_EQ(IEFormatExtensionCount(fcAVI), 0);
  EXPECT_EQ(IEFormatExtension(fcTIFF, 4), "G3F");
  EXPECT_EQ(IEFormatExtension(fcTIFF, 5), "");
  EXPECT_EQ(IEFormatExtension(fcTIFF, -1), "");
}

TEST_F(FormatRegistry, RowsRegisteredAtRunTime) {
  TIEFormatRecord row;
  row.FileType = fcJPEG;  // an existing code
  row.FullName = std::string(100, 'N');
  row.Extensions = "XJP;;AFTER";
  row.ReadProc = FakeRead;
  // The new row goes after the 19 built-in ones, so it gets index 19 even though its code repeats
  // JPEG's.
  const int32_t index = IERegisterFormat(row);
  EXPECT_EQ(index, 19);
  TIEFormatRecord* added = IEFormatRegistry()[19].get();
  // The 100-character name is kept only to its first 80 characters.
  EXPECT_EQ(added->FullName.size(), 80u);
  // Found by its own extension only; by code the built-in row comes first.
  EXPECT_EQ(IEFindFormatByExtension("xjp"), added);
  EXPECT_EQ(IEFindFormatByExtension("jpg")->Internal, true);
  EXPECT_NE(IEFindFormatByType(fcJPEG), added);
  // An empty item ends the list.
  EXPECT_EQ(IEFindFormatByExtension("after"), nullptr);

  // Counting stops at the first empty item, giving 1 for "A;;B", yet lookup by index still walks
  // past it: index 1 is the empty item and index 2 is "B".
  row.FileType = 77;
  row.Extensions = "A;;B";
  IERegisterFormat(row);
  EXPECT_EQ(IEFormatExtensionCount(77), 1);
  EXPECT_EQ(IEFormatExtension(77, 1), "");
  EXPECT_EQ(IEFormatExtension(77, 2), "B");

  IEUnregisterFormat(77);
  EXPECT_EQ(IEFindFormatByType(77), nullptr);
  // Only the first row carrying the code is removed, so the added JPEG row then answers lookups by
  // code.
  IEUnregisterFormat(fcJPEG);  // the first row with the code: the built-in one
  EXPECT_EQ(IEFindFormatByType(fcJPEG), added);
  IEUnregisterFormat(12345);  // none: nothing
  // 19 built-in rows plus 2 added, less 2 removed.
  EXPECT_EQ(IEFormatRegistry().size(), 19u);
}

TEST_F(FormatRegistry, GIFAvailabilityFollowsTheLZWHooks) {
  IEGIFLZWDecoderHook = nullptr;
  IEGIFLZWEncoderHook = nullptr;
  // Each procedure follows its own hook: without hooks GIF can be neither read nor written.
  IEUpdateGIFAvailability();
  EXPECT_EQ(IEFindFormatByType(fcGIF)->ReadProc, nullptr);
  EXPECT_EQ(IEFindFormatByType(fcGIF)->WriteProc, nullptr);
  // Restoring only the decoder brings back reading and leaves writing off.
  IEGIFLZWDecoderHook = FakeGIFDecode;
  IEUpdateGIFAvailability();
  EXPECT_NE(IEFindFormatByType(fcGIF)->ReadProc, nullptr);
  EXPECT_EQ(IEFindFormatByType(fcGIF)->WriteProc, nullptr);
}

TEST_F(FormatRegistry, FormatDescription) {
  const struct {
    int32_t FileType;
    std::function<void(TIOParamsVals&)> Set;
    const char* Expected;
  } cases[] = {
      {fcTIFF, [](auto& p) { p.TIFFCompression = TIETIFFCompression::tcLZW; }, "TIFF Bitmap (TIF) LZW"},
      {fcTIFF, [](auto& p) { p.TIFFCompression = TIETIFFCompression::tcPackBits; }, "TIFF Bitmap (TIF) PackBits RLE"},
      // The TIFF reader's "unknown compression" and bytes past every table add nothing.
      {fcTIFF, [](auto& p) { p.TIFFCompression = TIETIFFCompression(9); }, "TIFF Bitmap (TIF)"},
      {fcTIFF, [](auto& p) { p.TIFFCompression = TIETIFFCompression(255); }, "TIFF Bitmap (TIF)"},
      {fcJPEG, [](auto& p) { p.JPEGColorSpace = TIEJPEGColorSpace::jcYCbCr; }, "JPEG Bitmap (JPG) YCbCr"},
      {fcJPEG, [](auto& p) { p.JPEGColorSpace = TIEJPEGColorSpace::jcRGB; }, "JPEG Bitmap (JPG)"},
      {fcJPEG, [](auto& p) { p.JPEGColorSpace = TIEJPEGColorSpace(5); }, "JPEG Bitmap (JPG)"},
      {fcBMP, [](auto& p) { p.BMPVersion = 1; }, "Windows Bitmap (BMP) ver.3"},
      {fcBMP, [](auto& p) { p.BMPVersion = 3; }, "Windows Bitmap (BMP) OS/2 v.2"},
      {fcBMP, [](auto& p) { p.BMPVersion = 4; }, "Windows Bitmap (BMP)"},
      {fcGIF, [](auto& p) { p.GIFInterlaced = true; }, "CompuServe Bitmap (GIF) Interlaced"},
      {fcPCX, [](auto& p) { p.PCXCompression = false; }, "PaintBrush (PCX) Uncompressed"},
      {fcPCX, [](auto&) {}, "PaintBrush (PCX)"},
      {fcPNG, [](auto& p) { p.PNGInterlaced = true; }, "Portable Network Graphics (PNG) Interlaced"},
      {fcTGA, [](auto& p) { p.TGACompressed = false; }, "Targa Bitmap (TGA) Uncompressed"},
      {fcJP2, [](auto& p) { p.J2000ColorSpace = 0; }, "JPEG2000 (JP2) Gray level"},
      {fcJ2K, [](auto& p) { p.J2000ColorSpace = 2; }, "JPEG2000 Code Stream (J2K) YCbCr"},
      {fcJ2K, [](auto& p) { p.J2000ColorSpace = 3; }, "JPEG2000 Code Stream (J2K)"},
      {fcRAW, [](auto& p) { p.RAWOptions.RAWCamera = "Cam 1"; }, "Camera RAW (CRW) (Cam 1)"},
      {fcWBMP, [](auto&) {}, "Wireless Bitmap (WBMP)"},
      {fcAVI, [](auto&) {}, ""},
      {0, [](auto&) {}, ""},
  };
  for (const auto& c : cases) {
    TIOParamsVals p;
    p.FileType = c.FileType;
    c.Set(p);
    // The text is set beforehand to show the call replaces it, even with an empty string for codes
    // without a row.
    String text = "stale";
    IEFormatDescription(p, text);
    EXPECT_EQ(text, c.Expected) << c.FileType;
  }
}

TEST(ImageIOStartup, InitialisesOnceAndShutsDownOnce) {
  IEInitImageIO();
  // The second call changes nothing.
  IEInitImageIO();
  // The built-in rows (other tests of the binary may have added their own).
  ASSERT_GE(IEFormatRegistry().size(), 19u);
  // Index 18 is the last built-in row, RAW, matching the final code in the order the fixture tests
  // check.
  EXPECT_EQ(IEFormatRegistry()[18]->FileType, fcRAW);
  EXPECT_EQ(IEColorConvertHook, IEConvertColorRow);
  EXPECT_FALSE(IEColorManagement);
  EXPECT_EQ(IETIFFLZWDecoderHook, &IETIFFLZWDecode);
  EXPECT_EQ(IELoadEXIFFromBlockHook, &IELoadEXIFFromBlock);
  EXPECT_TRUE(IEPluginList().empty());
  TIOParamsVals p;  // records made after start-up carry the hooks
  EXPECT_EQ(p.TIFFLZWEncoder, &IETIFFLZWEncode);
  // A plugin entry is released at shutdown, its lock with it.
  TIEPluginEntry plugin;
  plugin.FileType = fcPNG;
  plugin.Lock = std::make_unique<TCriticalSection>();
  IEPluginList().push_back(std::move(plugin));
  // Shutdown empties the registry and the plugin list together with each entry's lock.
  IEShutdownImageIO();
  EXPECT_TRUE(IEFormatRegistry().empty());
  EXPECT_TRUE(IEPluginList().empty());
  // A second shutdown and a later start-up both do nothing, so the registry stays empty.
  IEShutdownImageIO();
  IEInitImageIO();  // not started again
  EXPECT_TRUE(IEFormatRegistry().empty());
  IERegisterBuiltinFormats();  // other tests of this process rely on the rows
}

}  // namespace
