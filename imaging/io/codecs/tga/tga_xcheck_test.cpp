// Cross-checks of the TGA codec against netpbm and ImageMagick.
#include <gtest/gtest.h>

#include "imaging/io/codecs/bmp/raster_testing.h"
#include "imaging/io/codecs/tga/ietga.h"
#include "imaging/io/contract/ieparams.h"
#include "imaging/io/core/testsupport/pam.h"
#include "imaging/io/core/testsupport/xcheck.h"
#include "imaging/model/containers/iemask.h"
#include "imaging/model/pixels/iebitmap.h"

using namespace rastertest;

namespace {

// Runs tgatoppm on Path and parses its output. A failing exit or parse is reported with the path,
// and the image is returned as it stands.
TPamImage Tgatoppm(const std::string& Path) {
  TPamImage image;
  const TIEToolRun run = IERunTool({"tgatoppm", Path});
  EXPECT_EQ(run.ExitStatus, 0) << Path;
  EXPECT_TRUE(ParsePam(run.Output, image)) << Path;
  return image;
}

// Reads the file with this codec, alpha kept, then compares width, height and every RGB value with
// tgatoppm's result.
void ExpectSameAsTgatoppm(const std::string& Path, const std::string& What) {
  SCOPED_TRACE(What);
  Bytes file;
  ASSERT_TRUE(IEReadBytesFile(Path, file));
  TIEBitmap bitmap;
  TIOParamsVals params;
  std::unique_ptr<TIEMask> mask;
  ASSERT_FALSE(
      ReadWith(file, [&](TStream* S, TIECodecProgress& P) { IEDecodeTGA(S, &bitmap, params, P, false, mask, false); }));
  const TPamImage reference = Tgatoppm(Path);
  ASSERT_EQ(bitmap.Width(), reference.Width);
  ASSERT_EQ(bitmap.Height(), reference.Height);
  EXPECT_EQ(RgbOf(bitmap), RgbOf(reference));
}

}  // namespace

TEST(TgaXcheck, DecodesEqualTgatoppm) {
  // The test needs all three tools.
  IE_REQUIRE_TOOL("ppmtotga", "netpbm");
  IE_REQUIRE_TOOL("tgatoppm", "netpbm");
  IE_REQUIRE_TOOL("convert", "imagemagick");
  TIETempDir dir;
  TIEBitmap picture;
  MakePicture(picture, 27, 13, 40);
  const std::string ppm = dir.File("src.ppm");
  ASSERT_TRUE(IEWriteBytesFile(ppm, FormatPnmOf(BitmapToPam(picture))));
  TPamImage gray = MakePam("GRAYSCALE", 27, 13);
  for (int32_t y = 0; y < 13; ++y)
    for (int32_t x = 0; x < 27; ++x) gray.At(x, y) = static_cast<uint16_t>((x / 4) * 30 + y);
  const std::string pgm = dir.File("src.pgm");
  ASSERT_TRUE(IEWriteBytesFile(pgm, FormatPnmOf(gray)));
  int n = 0;
  // Each of ppmtotga's three kinds is written with and without -norle. The -mono kind takes the
  // gray picture. The counter n keeps every output file name distinct.
  for (const char* kind : {"-rgb", "-cmap", "-mono"})
    for (const bool norle : {false, true}) {
      std::vector<std::string> argv{"ppmtotga", kind};
      if (norle) argv.push_back("-norle");
      argv.push_back(std::string(kind) == "-mono" ? pgm : ppm);
      const TIEToolRun run = IERunTool(argv);
      ASSERT_EQ(run.ExitStatus, 0) << kind;
      const std::string out = dir.File("p" + std::to_string(n++) + ".tga");
      // The tool's standard output is the TGA file itself.
      IEWriteBytesFile(out, run.Output);
      ExpectSameAsTgatoppm(out, std::string("ppmtotga ") + kind + (norle ? " -norle" : ""));
    }
  // ImageMagick's run-length and uncompressed TGA files are checked the same way.
  for (const char* compression : {"RLE", "None"}) {
    const std::string out = dir.File("c" + std::to_string(n++) + ".tga");
    ASSERT_EQ(IERunTool({"convert", ppm, "-compress", compression, "TGA:" + out}).ExitStatus, 0);
    ExpectSameAsTgatoppm(out, std::string("convert -compress ") + compression);
  }
}

// The two colours in the colour map.
TEST(TgaXcheck, OneBitPicturesKeepTheirColours) {
  IE_REQUIRE_TOOL("convert", "imagemagick");
  // The shared one-bit check, given this codec's encoder and the extension it uses.
  ExpectOneBitPicturesAsMagickReadsThem(IEEncodeTGA, ".tga");
}

// 16-bit pixels and 16-bit colour-map entries, every channel spread over the
// full range as tgatoppm spreads it.
TEST(TgaXcheck, SixteenBitColoursEqualTgatoppm) {
  IE_REQUIRE_TOOL("tgatoppm", "netpbm");
  TIETempDir dir;
  // An 18-byte header of height 1 with descriptor 0x20. Only the low bytes of the width and map
  // length are set, so they must stay below 256.
  const auto header = [](uint8_t MapType, uint8_t Type, uint16_t MapLength, uint8_t MapSize, uint16_t Width,
                         uint8_t Depth) {
    return Bytes{0, MapType, Type, 0,     0,   uint8_t(MapLength), 0, MapSize, 0, 0, 0, 0, uint8_t(Width),
                 0, 1,       0,    Depth, 0x20};
  };
  // Eight little-endian 16-bit words: 0x7FFF, 0, 0x7C00, 0x03E0, 0x001F and three mixed values.
  // The three single-field words each set one 5-bit field to 31.
  const Bytes words = {0xFF, 0x7F, 0, 0, 0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x34, 0x12, 0x21, 0x43, 0x5A, 0x2D};
  Bytes direct = header(0, 2, 0, 0, 8, 16);
  direct.insert(direct.end(), words.begin(), words.end());
  // A type-1 file whose map holds the same eight words as 16-bit entries. Its pixels are the
  // indexes 7 down to 0.
  Bytes mapped = header(1, 1, 8, 16, 8, 8);
  mapped.insert(mapped.end(), words.begin(), words.end());
  for (uint8_t i = 0; i < 8; ++i) mapped.push_back(static_cast<uint8_t>(7 - i));
  int n = 0;
  for (const Bytes& file : {direct, mapped}) {
    const std::string path = dir.File("s" + std::to_string(n++) + ".tga");
    ASSERT_TRUE(IEWriteBytesFile(path, file));
    // n has already been incremented, so 1 names the first file.
    ExpectSameAsTgatoppm(path, n == 1 ? "16-bit pixels" : "16-bit colour map");
  }
}

TEST(TgaXcheck, TgatoppmReadsOurFilesBackToTheSource) {
  IE_REQUIRE_TOOL("tgatoppm", "netpbm");
  TIETempDir dir;
  struct {
    int32_t Bps, Spp;
    bool Compressed, Mask;
  } cases[] = {
      {8, 1, false, false}, {8, 1, true, false}, {8, 3, false, false}, {8, 3, true, false}, {8, 3, false, true}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Bps) + "x" + std::to_string(c.Spp) + (c.Compressed ? " rle" : "") +
                 (c.Mask ? " alpha" : ""));
    TIEBitmap picture;
    MakePicture(picture, 29, 8, 50);
    TIEMask mask;
    mask.Allocate(29, 8, 8);
    // The mask is not Full (one pixel is 9), so a masked case is written as 32-bit alpha rather
    // than blended.
    mask.Fill(255);
    mask.SetPixel(2, 2, 9);
    TIOParamsVals params;
    params.BitsPerSample = c.Bps;
    params.SamplesPerPixel = c.Spp;
    params.TGACompressed = c.Compressed;
    params.TGAIdentifier = "test";
    const Bytes file = WriteWith(
        [&](TStream* S, TIECodecProgress& P) { IEEncodeTGA(S, &picture, params, P, c.Mask ? &mask : nullptr); });
    const std::string path = dir.File("o" + std::to_string(n++) + ".tga");
    IEWriteBytesFile(path, file);
    // tgatoppm must read back the source's RGB, masked cases included.
    EXPECT_EQ(RgbOf(Tgatoppm(path)), RgbOf(picture));
  }
}

// 32-bit alpha, raw and run-length (raw packets, runs, a run carried into
// the next row), equals tgatoppm's alpha, with eight attribute bits or none:
// many writers leave the descriptor's count at 0 (another project's sample
// among them), and tgatoppm and ImageMagick read the fourth byte as alpha
// all the same.
TEST(TgaXcheck, ThirtyTwoBitAlphaEqualsTgatoppm) {
  IE_REQUIRE_TOOL("tgatoppm", "netpbm");
  TIETempDir dir;
  // Builds a 3 x 2, 32-bit file with the given type and descriptor, followed by Data.
  const auto file = [](uint8_t Type, uint8_t Descriptor, const Bytes& Data) {
    Bytes b{0, 0, Type, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 32, Descriptor};
    b.insert(b.end(), Data.begin(), Data.end());
    return b;
  };
  // Six stored pixels of four bytes each, with a different alpha on every pixel.
  const Bytes pixels = {10, 20, 30, 128, 40, 50, 60, 0, 70, 80, 90, 255, 1, 2, 3, 64, 4, 5, 6, 200, 7, 8, 9, 33};
  const Bytes packets = {0x01, 10, 20, 30, 128, 40,   50, 60, 0,  // two raw pixels
                         0x82, 70, 80, 90, 77,                    // a run of three, one carried into row 2
                         0x00, 4,  5,  6,  200, 0x00, 7,  8,  9, 33};
  Bytes sample;
  // The test is skipped when the sample file is absent.
  const std::string samplePath = IEFidelitySample("pillow_rgb32rle.tga");
  IE_REQUIRE_SAMPLE(samplePath);
  ASSERT_TRUE(IEReadBytesFile(samplePath, sample));
  struct {
    const char* What;
    // Descriptor 0x28 is top-down with eight attribute bits, 0x20 is top-down with none, and 0x00
    // is bottom-up with none.
    Bytes File;
  } cases[] = {{"raw", file(2, 0x28, pixels)},
               {"run-length", file(10, 0x28, packets)},
               {"run-length without attribute bits", file(10, 0x20, packets)},
               {"raw, bottom-up, without attribute bits", file(2, 0x00, pixels)},
               {"another writer's run-length file without attribute bits", sample}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string path = dir.File("a" + std::to_string(n++) + ".tga");
    ASSERT_TRUE(IEWriteBytesFile(path, c.File));
    const std::string alphaPath = path + ".pgm";
    // tgatoppm writes the alpha plane to a separate PGM file.
    ASSERT_EQ(IERunTool({"tgatoppm", "-alphaout=" + alphaPath, path}).ExitStatus, 0);
    TPamImage alpha;
    ASSERT_TRUE(ReadPamFile(alphaPath, alpha));
    TIEBitmap bitmap;
    TIOParamsVals params;
    std::unique_ptr<TIEMask> mask;
    ASSERT_FALSE(ReadWith(
        c.File, [&](TStream* S, TIECodecProgress& P) { IEDecodeTGA(S, &bitmap, params, P, false, mask, false); }));
    EXPECT_EQ(RgbOf(bitmap), RgbOf(Tgatoppm(path)));
    ASSERT_NE(mask, nullptr);
    Bytes ours;
    for (int32_t y = 0; y < bitmap.Height(); ++y)
      for (int32_t x = 0; x < bitmap.Width(); ++x) ours.push_back(mask->GetPixel(x, y));
    EXPECT_EQ(ours, AlphaOf(alpha));
  }
}
