/*
 * Exercises the image I/O component TImgIO through a fixture that registers test formats, swaps in
 * test loaders, a TGA saver and URL/AVI hooks, and puts the saved format table and extension hooks
 * back afterwards. Table-driven cases call each load or save entry point (by path, by content,
 * from a stream or buffer, or with a fixed code). Each case checks how many finish and
 * progress-100 events fire, the abort flag, the resulting FileType and which files exist. Other
 * tests cover exception and rollback behaviour of the load and save frames, header-only reads,
 * resolution squaring, attachment to a view or a platform image, small helpers, slot closing on
 * destruction, and the format-options dialog built through a fake dialog factory. The global hook
 * state is cleared in SetUp and read back after the calls.
 */
#include "imaging/io/core/ieimgio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/io/codecs/bmp/iebmp.h"
#include "imaging/io/codecs/png/iepng.h"
#include "imaging/io/core/ieimgio_testing.h"
#include "imaging/io/core/testsupport/xcheck.h"
#include "imaging/model/containers/ielists.h"
#include "imaging/model/containers/iemask.h"
#include "imaging/model/processing/ieview_testing.h"
#include "platform/gui/graphics.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"
#include "platform/vcl/extctrls.h"

namespace {

// Value written to Params().FileType before each call, so a case can tell whether the operation
// assigned a file type at all; finding it unchanged afterwards means nothing was written there.
constexpr int32_t kUnchanged = 77;  // FileType before each operation

// Free-function hooks get no test context, so they report through these globals; SetUp clears all
// three before each test.
String g_url;         // what the URL hook received
String g_avi;         // what the AVI hook received
int32_t g_saver = 0;  // code of the last test saver run

// Installed as the LoadFromURL hook in SetUp; it keeps the name exactly as given, so the URL test
// can check that the upper-case scheme arrives unchanged.
void TestURL(TImgIO&, const String& Name) { g_url = Name; }
// Installed as the LoadAVIFirstFrame hook; the AVI test compares the stored name with the path it
// passed.
void TestAVI(TImgIO&, const String& Name) { g_avi = Name; }

// A per-format saver as the codec layer writes them: the file frame around a
// writer (here the IOT writer), registered in the TGA slot.
void TestSaveTGAFile(TImgIO& IO, const String& FileName) {
  // Marks that the TGA slot was reached; the dispatch test expects this value after its loop,
  // which shows that a .WIN name is routed to the TGA saver.
  g_saver = fcTGA;
  // The bytes come from IOTWrite even though this saver sits in the TGA slot; the final argument
  // is a callable that runs this same saver again with the same name.
  IO.SaveFileFrame(FileName, nullptr, IOTWrite, [&IO, FileName] { TestSaveTGAFile(IO, FileName); });
}

// Replacement for the PNG slot: it decodes through the load frame, so a PNG found by content
// detection gets the frame's FileType, event and abort handling.
void TestLoadPNGFile(TImgIO& IO, const String& FileName) {
  IO.LoadFileFrame(
      FileName, fcPNG,
      [](TStream* S, TIEBitmap* B, TIOParamsVals& P, TIECodecProgress& Pr, std::unique_ptr<TIEMask>& M) {
        IEDecodePNG(S, B, P, Pr, false, M, false);
      },
      [&IO, FileName] { TestLoadPNGFile(IO, FileName); });
}

// Replacement for the BMP slot; the by-content test relies on it failing on plain text, so
// FileType ends as fcBMP with the abort flag set.
void TestLoadBMPFile(TImgIO& IO, const String& FileName) {
  IO.LoadFileFrame(
      FileName, fcBMP,
      [](TStream* S, TIEBitmap* B, TIOParamsVals& P, TIECodecProgress& Pr, std::unique_ptr<TIEMask>& M) {
        IEDecodeBMP(S, B, 0, P, Pr, false, false, M, false);
      },
      [&IO, FileName] { TestLoadBMPFile(IO, FileName); });
}

// The IOT reader with its alpha plane, as a frame reader.
void IOTFrameRead(TStream* S, TIEBitmap* B, TIOParamsVals& P, TIECodecProgress& Pr, std::unique_ptr<TIEMask>& M) {
  // Passes the address of the frame's mask pointer so the reader can hand back an alpha plane; the
  // file case in LoadFramesFinishTheLoad checks that alpha after the load.
  IOTReadWithMask(S, B, P, Pr, false, &M);
}

// Reads a whole file into a vector for byte-for-byte comparison in the failed-save test.
std::vector<uint8_t> Bytes(const std::string& Path) {
  std::vector<uint8_t> b;
  IEReadBytesFile(Path, b);
  return b;
}

// SetUp saves the format method entries from fcTIFF through fcRAW and the extension hooks before
// overriding some of them; TearDown destroys the component first and then restores those entries,
// so overrides made here or by a test do not carry into later tests.
class ImgIOTest : public ::testing::Test {
 public:
  void SetUp() override {
    // Registers the test codes, such as fcTestIOT and fcTestIOX, that the cases below load and
    // save.
    IERegisterTestFormats();
    // The snapshot array holds fcRAW + 1 entries, so every index from fcTIFF through fcRAW is in
    // range.
    for (int32_t c = fcTIFF; c <= fcRAW; ++c) FSavedMethods[static_cast<size_t>(c)] = IEFormatMethods(c);
    FSavedExtensions = IEImgIOExtensions();
    IEFormatMethods(fcTGA).SaveFile = TestSaveTGAFile;
    IEFormatMethods(fcPNG).LoadFile = TestLoadPNGFile;
    IEFormatMethods(fcBMP).LoadFile = TestLoadBMPFile;
    IEImgIOExtensions().LoadFromURL = TestURL;
    IEImgIOExtensions().LoadAVIFirstFrame = TestAVI;
    g_url.clear();
    g_avi.clear();
    g_saver = 0;
    // A fresh component for each test, with the event log attached so its counts start from this
    // component.
    IO = std::make_unique<TImgIO>();
    Log.Attach(*IO);
    IO->Params().FileType = kUnchanged;
    // a.iot and a.xyz hold the same IOT data, 3 x 2 pixels at 72 x 72 dpi (argument order as
    // HeaderOnlyReads confirms), so only the extension differs; a.ps holds a PostScript header and
    // a.iox an IOX header.
    IEWriteBytesFile(Dir.File("a.iot"), IOTBytes(3, 2, 72, 72));
    IEWriteBytesFile(Dir.File("a.xyz"), IOTBytes(3, 2, 72, 72));
    IEWriteBytesFile(Dir.File("a.ps"), {'%', '!', 'P', 'S'});
    IEWriteBytesFile(Dir.File("a.iox"), {'I', 'O', 'X', '1', 0, 0, 0, 0, 0, 0, 0, 0});
  }
  void TearDown() override {
    // The component goes before the method table and hooks are put back, while the test's
    // overrides are still installed.
    IO.reset();
    for (int32_t c = fcTIFF; c <= fcRAW; ++c) IEFormatMethods(c) = FSavedMethods[static_cast<size_t>(c)];
    IEImgIOExtensions() = FSavedExtensions;
  }
  // A small image in the working bitmap.
  void Fill(int32_t W = 3, int32_t H = 2) {
    // Gives save cases a non-empty image; the default 3 x 2 size matches the fixture's IOT files.
    IO->IEBitmap()->Allocate(W, H, TIEPixelFormat::ie24RGB);
    IO->IEBitmap()->Fill(0x102030);
  }

  TIETempDir Dir;
  std::unique_ptr<TImgIO> IO;
  TEventLog Log;

 private:
  // Indexed by format code; value-initialised here and filled in SetUp.
  std::array<TIEFormatMethods, fcRAW + 1> FSavedMethods{};
  TIEImgIOExtensions FSavedExtensions;
};

// ---- Dispatch ---------------------------------------------------------------------------

struct TDispatchCase {
  const char* Name;
  std::function<void(ImgIOTest&, TImgIO&)> Run;
  // Expected number of finish events and also of progress-100 events, since each case checks both
  // against it; 0 means the call returned before any event fired.
  int Events;
  bool Abort;
  // Expected Params().FileType after the call; kUnchanged means the operation must not assign it.
  int32_t FileType;
  const char* MustExist = nullptr;  // file in the temporary folder
  const char* MustNotExist = nullptr;
};

// Same fixture under its own suite name for the dispatch tests.
class ImgIODispatch : public ImgIOTest {};

TEST_F(ImgIODispatch, EventsFlagAndFileTypeByPath) {
  // Shared output stream for the stream-saver cases; its content is never checked.
  TMemoryStream out;
  // An unknown extension or a missing working bitmap does nothing: no events and no abort. A
  // format with no reader, an empty name or a missing file fires one finish event and sets the
  // abort flag. Unwritable targets (cursor, metafile, camera RAW, the PIX placeholder, an unknown
  // extension) abort without events and create no file.
  const std::vector<TDispatchCase> cases = {
      {"unknown extension: nothing at all", [](ImgIOTest& t, TImgIO& io) { io.LoadFromFile(t.Dir.File("a.xyz")); }, 0,
       false, kUnchanged},
      {"PostScript has no reader", [](ImgIOTest& t, TImgIO& io) { io.LoadFromFile(t.Dir.File("a.ps")); }, 1, true,
       fcNone},
      {"empty name", [](ImgIOTest&, TImgIO& io) { io.LoadFromFile(""); }, 1, true, kUnchanged},
      {"registered extension", [](ImgIOTest& t, TImgIO& io) { io.LoadFromFile(t.Dir.File("a.iot")); }, 1, false,
       fcTestIOT},
      {"registered extension, file missing",
       [](ImgIOTest& t, TImgIO& io) { io.LoadFromFile(t.Dir.File("missing.iot")); }, 1, true, fcNone},
      {"no working bitmap",
       [](ImgIOTest& t, TImgIO& io) {
         // With no working bitmap the load is skipped silently: zero events, no abort, and
         // FileType untouched.
         io.SetIEBitmap(nullptr);
         io.LoadFromFile(t.Dir.File("a.iot"));
       },
       0, false, kUnchanged},
      {".WIN saves as TGA",
       [](ImgIOTest& t, TImgIO& io) {
         // The .WIN save goes through the TGA slot's test saver; SaveFileFrame leaves FileType as
         // it was, yet the file is created.
         t.Fill();
         io.SaveToFile(t.Dir.File("s.WIN"));
       },
       1, false, kUnchanged, "s.WIN"},
      {".cur is not written", [](ImgIOTest& t, TImgIO& io) { io.SaveToFile(t.Dir.File("s.cur")); }, 0, true, kUnchanged,
       nullptr, "s.cur"},
      {".wmf is not written", [](ImgIOTest& t, TImgIO& io) { io.SaveToFile(t.Dir.File("s.wmf")); }, 0, true, kUnchanged,
       nullptr, "s.wmf"},
      {"camera RAW is not written", [](ImgIOTest& t, TImgIO& io) { io.SaveToFile(t.Dir.File("s.NEF")); }, 0, true,
       kUnchanged, nullptr, "s.NEF"},
      {"placeholder writer (PIX) is not written",
       [](ImgIOTest& t, TImgIO& io) {
         // Even with an image to write, the PIX slot holds a placeholder writer, so no file
         // appears.
         t.Fill();
         io.SaveToFile(t.Dir.File("s.pix"));
       },
       0, true, kUnchanged, nullptr, "s.pix"},
      {"unknown extension is not written", [](ImgIOTest& t, TImgIO& io) { io.SaveToFile(t.Dir.File("s.zzz")); }, 0,
       true, kUnchanged, nullptr, "s.zzz"},
      {"registered writer",
       [](ImgIOTest& t, TImgIO& io) {
         // A registered writer both creates the file and sets FileType to its code.
         t.Fill();
         io.SaveToFile(t.Dir.File("s.iot"));
       },
       1, false, fcTestIOT, "s.iot"},
      {"stream saver of a registered code",
       [&out](ImgIOTest& t, TImgIO&) {
         // Uses t.IO rather than io; both name the same component here, because the loop passes
         // *IO.
         t.Fill();
         t.IO->SaveToStream(&out, fcTestIOT);
       },
       1, false, fcTestIOT},
      {"stream saver of an unknown code", [&out](ImgIOTest&, TImgIO& io) { io.SaveToStream(&out, 999); }, 0, true,
       kUnchanged},
      {"cursor has no stream saver", [&out](ImgIOTest&, TImgIO& io) { io.SaveToStream(&out, fcCUR); }, 0, true,
       kUnchanged},
      {"registered content from a stream",
       [](ImgIOTest&, TImgIO& io) {
         // A stream is detected by its content; 2 x 2 IOT data is recognised and loaded as
         // fcTestIOT.
         const auto b = IOTBytes(2, 2, 50, 50);
         TIEMemStream s(b.data(), static_cast<int64_t>(b.size()));
         io.LoadFromStream(&s);
       },
       1, false, fcTestIOT},
      {"undetected stream: nothing",
       [](ImgIOTest&, TImgIO& io) {
         // Forty bytes of 0x11 match no format: nothing happens, not even an abort.
         const std::vector<uint8_t> b(40, 0x11);
         TIEMemStream s(b.data(), static_cast<int64_t>(b.size()));
         io.LoadFromStream(&s);
       },
       0, false, kUnchanged},
      {"metafile stream: nothing",
       [](ImgIOTest&, TImgIO& io) {
         // A metafile load from a stream does nothing, with no events or abort, even though the
         // code is given explicitly.
         const std::vector<uint8_t> b(40, 0);
         TIEMemStream s(b.data(), static_cast<int64_t>(b.size()));
         io.LoadFromStreamAs(&s, fcWMF);
       },
       0, false, kUnchanged},
      {"buffer",
       [](ImgIOTest&, TImgIO& io) {
         const auto b = IOTBytes(2, 3, 50, 50);
         // Buffer loads are also detected by content and end as fcTestIOT.
         io.LoadFromBuffer(b.data(), static_cast<int64_t>(b.size()), 0);
       },
       1, false, fcTestIOT},
  };
  // Each case gets a new component and zeroed counters; the log is attached again so it hears the
  // new component.
  for (const TDispatchCase& c : cases) {
    SCOPED_TRACE(c.Name);
    IO = std::make_unique<TImgIO>();
    Log.Progress100 = 0;
    Log.Finished = 0;
    Log.Attach(*IO);
    IO->Params().FileType = kUnchanged;
    c.Run(*this, *IO);
    // Finish and progress-100 counts must both equal the expected count, so any operation that
    // fires one also fires the other.
    EXPECT_EQ(Log.Finished.load(), c.Events);
    EXPECT_EQ(Log.Progress100.load(), c.Events);
    EXPECT_EQ(IO->AbortFlag.load(), c.Abort);
    EXPECT_EQ(IO->Params().FileType, c.FileType);
    if (c.MustExist) {
      EXPECT_TRUE(std::filesystem::exists(Dir.File(c.MustExist)));
    }
    if (c.MustNotExist) {
      EXPECT_FALSE(std::filesystem::exists(Dir.File(c.MustNotExist)));
    }
  }
  // Checked once after the loop: the .WIN case must have reached the TGA slot's test saver.
  EXPECT_EQ(g_saver, fcTGA);
}

TEST_F(ImgIODispatch, URLAndAVIPaths) {
  // A URL-style name, even with an upper-case scheme, goes to the LoadFromURL hook with the name
  // unchanged.
  IO->LoadFromFile("HTTP://example.org/a.png");
  EXPECT_EQ(g_url, "HTTP://example.org/a.png");
  // An .AVI name in upper case goes to the AVI hook; the file was never created, yet FileType and
  // FileName still take the AVI values.
  IO->LoadFromFile(Dir.File("clip.AVI"));
  EXPECT_EQ(g_avi, Dir.File("clip.AVI"));
  EXPECT_EQ(IO->Params().FileType, fcAVI);
  EXPECT_EQ(IO->Params().FileName, Dir.File("clip.AVI"));
  // Without the later subsystems the load fails visibly.
  IEImgIOExtensions() = TIEImgIOExtensions();
  // Cleared first, so the check below shows that this call set it.
  IO->AbortFlag = false;
  IO->LoadFromFile("http://example.org/a.png");
  EXPECT_TRUE(IO->AbortFlag);
  EXPECT_EQ(Log.Finished.load(), 1);
}

TEST_F(ImgIODispatch, ByContentDetectsThenFallsBackToTheExtension) {
  // A PNG named .jpg loads as PNG.
  TIEBitmap src;
  // Builds real PNG data from a 4 x 3 green bitmap and saves it under a .jpg name, so only content
  // detection can find PNG.
  src.Allocate(4, 3, TIEPixelFormat::ie24RGB);
  src.Fill(0x00FF00);
  TIOParamsVals p;
  TIECodecProgress pr;
  std::atomic<bool> abort{false};
  // The encoder's progress needs a pointer to an abort flag; this local one stays false.
  pr.AbortFlag = &abort;
  TMemoryStream png;
  IEEncodePNG(&png, &src, p, pr, nullptr);
  png.SaveToFile(Dir.File("photo.jpg"));
  // Returns the detected code; the load then runs through the PNG slot replaced in SetUp.
  EXPECT_EQ(IO->LoadFromFileByContent(Dir.File("photo.jpg")), fcPNG);
  EXPECT_FALSE(IO->AbortFlag);
  EXPECT_EQ(IO->Params().FileType, fcPNG);
  EXPECT_EQ(IO->IEBitmap()->Width(), 4);
  EXPECT_EQ(Log.Finished.load(), 1);

  // Text named .bmp: nothing detected, the BMP loader fails.
  IEWriteBytesFile(Dir.File("notes.bmp"), std::vector<uint8_t>(60, 'x'));
  // When detection fails, the method returns fcNone but still falls back to the loader chosen by
  // the extension. That loader fails, so FileType records fcBMP and the abort flag is set.
  EXPECT_EQ(IO->LoadFromFileByContent(Dir.File("notes.bmp")), fcNone);
  EXPECT_TRUE(IO->AbortFlag);
  EXPECT_EQ(IO->Params().FileType, fcBMP);
  // Each by-content load fires one finish event, two in total.
  EXPECT_EQ(Log.Finished.load(), 2);
}

// ---- Events exactly once ------------------------------------------------------------------

TEST_F(ImgIOTest, EventsFireOnceAlsoWhenTheCodecRaises) {
  // A reader that always throws, to check that the frames still fire their events and mark the
  // operation failed.
  const auto raisingRead = [](TStream*, TIEBitmap*, TIOParamsVals&, TIECodecProgress&, std::unique_ptr<TIEMask>&) {
    throw std::runtime_error("codec");
  };
  struct TCase {
    const char* Name;
    std::function<void(ImgIOTest&, TImgIO&)> Run;
    bool Passes;  // the exception reaches the caller
  };
  // IOT bytes in a memory stream; the cases that read it first rewind to 0, because an earlier
  // case may have moved the position.
  TMemoryStream stream;
  const auto iot = IOTBytes(2, 2, 10, 10);
  stream.WriteBuffer(iot.data(), static_cast<int64_t>(iot.size()));
  // File-based high-level loads catch the codec's exception, while the frames, LoadFromStreamAs
  // and both savers let it through. The IOX cases depend on the IOX test codecs raising, as the
  // raising-reader case in HeaderOnlyReads also shows.
  const std::vector<TCase> cases = {
      {"load file frame",
       [&](ImgIOTest& t, TImgIO& io) { io.LoadFileFrame(t.Dir.File("a.iot"), fcTestIOT, raisingRead, nullptr); }, true},
      {"load stream frame",
       [&](ImgIOTest&, TImgIO& io) {
         stream.SetPosition(0);
         io.LoadStreamFrame(&stream, fcTestIOT, raisingRead, nullptr);
       },
       true},
      {"save file frame",
       [](ImgIOTest& t, TImgIO& io) {
         t.Fill();
         // RaisingWrite must throw std::runtime_error for this case to count as passed; no r.iot
         // may appear.
         io.SaveFileFrame(t.Dir.File("r.iot"), nullptr, RaisingWrite, nullptr);
       },
       true},
      {"save stream frame",
       [](ImgIOTest& t, TImgIO& io) {
         t.Fill();
         TMemoryStream m;
         io.SaveStreamFrame(&m, nullptr, RaisingWrite, nullptr);
       },
       true},
      {"LoadFromFile swallows", [](ImgIOTest& t, TImgIO& io) { io.LoadFromFile(t.Dir.File("a.iox")); }, false},
      {"LoadFromFileAs swallows", [](ImgIOTest& t, TImgIO& io) { io.LoadFromFileAs(t.Dir.File("a.iox"), fcTestIOX); },
       false},
      {"LoadFromFileByContent swallows",
       [](ImgIOTest& t, TImgIO& io) { io.LoadFromFileByContent(t.Dir.File("a.iox")); }, false},
      {"LoadFromStreamAs passes",
       [&](ImgIOTest&, TImgIO& io) {
         stream.SetPosition(0);
         io.LoadFromStreamAs(&stream, fcTestIOX);
       },
       true},
      {"SaveToFile passes",
       [](ImgIOTest& t, TImgIO& io) {
         t.Fill();
         io.SaveToFile(t.Dir.File("r.iox"));
       },
       true},
      {"SaveToStream passes",
       [](ImgIOTest& t, TImgIO& io) {
         t.Fill();
         TMemoryStream m;
         io.SaveToStream(&m, fcTestIOX);
       },
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    IO = std::make_unique<TImgIO>();
    Log.Progress100 = 0;
    Log.Finished = 0;
    Log.Attach(*IO);
    IO->Params().FileType = kUnchanged;
    bool raised = false;
    try {
      c.Run(*this, *IO);
    } catch (const std::runtime_error&) {
      raised = true;
    }
    EXPECT_EQ(raised, c.Passes);
    // Exactly one finish and one progress-100 event fire even when the exception escapes, and
    // FinishAfterProgress shows that progress came first.
    EXPECT_EQ(Log.Finished.load(), 1);
    EXPECT_EQ(Log.Progress100.load(), 1);
    EXPECT_TRUE(Log.FinishAfterProgress);
    EXPECT_TRUE(IO->AbortFlag);  // a raising codec is a failed operation
  }
  // The frames leave FileType as it was; no file was written.
  EXPECT_FALSE(std::filesystem::exists(Dir.File("r.iot")));
  EXPECT_FALSE(std::filesystem::exists(Dir.File("r.iox")));
}

// A save into a missing folder throws EFCreateError to the caller but still fires one finish
// event. The three high-level loads swallow a missing file, whereas LoadFileFrame throws
// EFOpenError and sets the abort flag.
TEST_F(ImgIOTest, FileErrorsPassOrAreSwallowedByMethod) {
  const String missing = Dir.File("missing.iot");
  const String noFolder = Dir.File("no/such/folder/x.iot");
  Fill();
  EXPECT_THROW(IO->SaveToFile(noFolder), EFCreateError);
  EXPECT_EQ(Log.Finished.load(), 1);
  EXPECT_NO_THROW(IO->LoadFromFile(missing));
  EXPECT_NO_THROW(IO->LoadFromFileAs(missing, fcTestIOT));
  EXPECT_NO_THROW(IO->LoadFromFileByContent(missing));
  EXPECT_THROW(IO->LoadFileFrame(missing, fcTestIOT, IOTFrameRead, nullptr), EFOpenError);
  EXPECT_TRUE(IO->AbortFlag);
}

// ---- Frames --------------------------------------------------------------------------------

TEST_F(ImgIOTest, LoadFramesFinishTheLoad) {
  struct TCase {
    const char* Name;
    bool FromFile;
    uint16_t Dpi;
    bool Alpha;
  };
  // The cases are a file with alpha and no resolution, a stream at 150 dpi, and a file at 96 dpi.
  // Code 555 is not a registered format, which shows the frame records whatever code it is given.
  const TCase cases[] = {{"file", true, 0, true}, {"stream", false, 150, false}, {"file, resolution", true, 96, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto bytes = IOTBytes(3, 2, c.Dpi, c.Dpi, c.Alpha);
    IEWriteBytesFile(Dir.File("f.iot"), bytes);
    IO->IEBitmap()->AlphaChannel();  // an old alpha channel never survives a load
    // A stale EXIF value that the frame must reset before reading.
    IO->Params().EXIFMake = "old";
    TIEMemStream s(bytes.data(), static_cast<int64_t>(bytes.size()));
    if (c.FromFile)
      IO->LoadFileFrame(Dir.File("f.iot"), 555, IOTFrameRead, nullptr);
    else
      IO->LoadStreamFrame(&s, 555, IOTFrameRead, nullptr);
    EXPECT_FALSE(IO->AbortFlag);
    EXPECT_EQ(IO->Params().FileType, 555);
    // A stream load leaves FileName empty; a file load records the path.
    EXPECT_EQ(IO->Params().FileName, c.FromFile ? Dir.File("f.iot") : String());
    EXPECT_EQ(IO->Params().EXIFMake, "");  // metadata reset
    // A missing resolution (below 2) takes the defaults.
    EXPECT_EQ(IO->Params().DpiX, c.Dpi < 2 ? IEDefaultDpiX : c.Dpi);
    EXPECT_EQ(IO->IEBitmap()->Width(), 3);
    // ASSERT, so that a missing alpha channel stops the case before it is read below.
    ASSERT_EQ(IO->IEBitmap()->HasAlphaChannel(), c.Alpha);
    if (c.Alpha) {
      EXPECT_EQ(IO->IEBitmap()->AlphaChannel()->GetPixel8(1, 1), uint8_t(4 * 7));
    }
  }
  // A reader that reports bad data: a failed load that still names the file.
  IO->LoadFileFrame(Dir.File("a.ps"), 556, IOTFrameRead, nullptr);
  // PostScript bytes are bad IOT data, so the abort flag is set, but FileType and FileName are
  // still recorded.
  EXPECT_TRUE(IO->AbortFlag);
  EXPECT_EQ(IO->Params().FileType, 556);
  EXPECT_EQ(IO->Params().FileName, Dir.File("a.ps"));
  // Three good loads plus this failed one give four finish events.
  EXPECT_EQ(Log.Finished.load(), 4);
}

// The reader builds a 5 x 5 mask and then signals abort through IESetAborting; the frame must not
// attach a mask whose size differs from the bitmap's.
TEST_F(ImgIOTest, AFailedReadersMaskOfAnotherSizeIsDropped) {
  // The reader fails after making a mask; the bitmap keeps its old picture
  // (3 x 2) or is empty, and neither takes a 5 x 5 alpha channel.
  const auto failWithMask = [](bool Empty) {
    return [Empty](TStream*, TIEBitmap* B, TIOParamsVals&, TIECodecProgress& Pr, std::unique_ptr<TIEMask>& M) {
      // Empties the bitmap in the second pass, so there is no picture to attach a mask to.
      if (Empty) B->FreeImage(true);
      M = std::make_unique<TIEMask>();
      M->Allocate(5, 5, 8);
      IESetAborting(Pr);
    };
  };
  for (const bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "empty bitmap" : "old picture");
    IO->IEBitmap()->Allocate(3, 2, TIEPixelFormat::ie24RGB);
    // One byte of input, which the failing reader ignores.
    const std::vector<uint8_t> bytes{'x'};
    TIEMemStream s(bytes.data(), 1);
    IO->LoadStreamFrame(&s, 555, failWithMask(empty), nullptr);
    EXPECT_TRUE(IO->AbortFlag);
    EXPECT_FALSE(IO->IEBitmap()->HasAlphaChannel());
  }
}

// Both names lead to a failed save (AbortFlag is expected set), and the six old bytes must survive
// unchanged.
TEST_F(ImgIOTest, FailedSaveLeavesTheOldFileByteIdentical) {
  const std::vector<uint8_t> old{'O', 'L', 'D', 0, 1, 2};
  Fill();
  for (const char* name : {"t.ioa", "t.iox"}) {
    SCOPED_TRACE(name);
    IEWriteBytesFile(Dir.File(name), old);
    // Any runtime_error is ignored here; only the result on disk matters.
    try {
      IO->SaveToFile(Dir.File(name));
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(IO->AbortFlag);
    EXPECT_EQ(Bytes(Dir.File(name)), old);
  }
  // A writer that ends well replaces the file; no temporary file is left.
  IEWriteBytesFile(Dir.File("t.iot"), old);
  // File count before the good save; an equal count afterwards shows no temporary file stayed.
  const size_t before = FilesIn(Dir.Path());
  IO->SaveToFile(Dir.File("t.iot"));
  EXPECT_FALSE(IO->AbortFlag);
  const auto written = Bytes(Dir.File("t.iot"));
  ASSERT_GE(written.size(), 4u);
  // The new file starts with the IOT signature, so the old bytes were replaced.
  EXPECT_EQ(std::string(written.begin(), written.begin() + 4), "IOT1");
  EXPECT_EQ(FilesIn(Dir.Path()), before);
  // Cancelled from the progress event: the same as a failure.
  IO->OnProgress = [this](TObject*, int32_t) { IO->AbortFlag = true; };
  IO->SaveToFile(Dir.File("t2.iot"));
  EXPECT_TRUE(IO->AbortFlag);
  EXPECT_FALSE(std::filesystem::exists(Dir.File("t2.iot")));
  EXPECT_EQ(FilesIn(Dir.Path()), before);
}

// ---- Header-only reads ---------------------------------------------------------------------

TEST_F(ImgIOTest, HeaderOnlyReads) {
  // Content that matches no format, for the undetected case.
  IEWriteBytesFile(Dir.File("text.txt"), std::vector<uint8_t>(30, 't'));
  struct TCase {
    const char* Name;
    std::function<void(ImgIOTest&, TImgIO&)> Run;
    int32_t FileType;
  };
  // 7 x 5 IOT data at 120 x 60 dpi after three filler bytes, so the stream case shows that reading
  // starts at the current position and not at 0.
  const auto iot = IOTBytes(7, 5, 120, 60);
  std::vector<uint8_t> embedded(3 + iot.size());
  embedded[0] = 1;
  embedded[1] = 2;
  embedded[2] = 3;
  std::copy(iot.begin(), iot.end(), embedded.begin() + 3);
  // Every failure (missing file, undetected content, a raising reader, a code with no reader) ends
  // with FileType fcNone and the abort flag set, without throwing.
  const std::vector<TCase> cases = {
      {"file", [](ImgIOTest& t, TImgIO& io) { io.ReadParamsFromFile(t.Dir.File("a.iot")); }, fcTestIOT},
      {"missing file", [](ImgIOTest& t, TImgIO& io) { io.ReadParamsFromFile(t.Dir.File("none.iot")); }, fcNone},
      {"undetected content", [](ImgIOTest& t, TImgIO& io) { io.ReadParamsFromFile(t.Dir.File("text.txt")); }, fcNone},
      {"raising reader", [](ImgIOTest& t, TImgIO& io) { io.ReadParamsFromFileAs(t.Dir.File("a.iot"), fcTestIOX); },
       fcNone},
      {"code without a reader", [](ImgIOTest& t, TImgIO& io) { io.ReadParamsFromFileAs(t.Dir.File("a.iot"), 999); },
       fcNone},
      {"stream from its position",
       [&embedded](ImgIOTest&, TImgIO& io) {
         TIEMemStream s(embedded.data(), static_cast<int64_t>(embedded.size()));
         s.SetPosition(3);
         io.ReadParamsFromStream(&s);
         EXPECT_EQ(io.Params().Width, 7);
         EXPECT_EQ(io.Params().DpiY, 60);
       },
       fcTestIOT},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    IO = std::make_unique<TImgIO>();
    Log.Progress100 = 0;
    Log.Finished = 0;
    Log.Attach(*IO);
    // A 5 x 4 grey bitmap that a header-only read must leave alone.
    IO->IEBitmap()->Allocate(5, 4, TIEPixelFormat::ie8g);
    c.Run(*this, *IO);
    EXPECT_EQ(IO->Params().FileType, c.FileType);
    // The abort flag is set exactly when the read failed.
    EXPECT_EQ(IO->AbortFlag.load(), c.FileType == fcNone);
    // Header-only reads also fire one finish event.
    EXPECT_EQ(Log.Finished.load(), 1);
    EXPECT_EQ(IO->IEBitmap()->Width(), 5);  // the working bitmap is untouched
    EXPECT_EQ(IO->IEBitmap()->PixelFormat(), TIEPixelFormat::ie8g);
  }
  // On success the header fields and FileName are filled in.
  IO->ReadParamsFromFile(Dir.File("a.iot"));
  EXPECT_EQ(IO->Params().Width, 3);
  EXPECT_EQ(IO->Params().FileName, Dir.File("a.iot"));
}

// ---- Resolution ------------------------------------------------------------------------------

TEST(ImgIOAdjustDPI, SquarePixelsByTheRecordsSize) {
  struct TCase {
    int32_t W, H, DpiX, DpiY;
    bool Filtered;
    TIEPixelFormat Format;
    int32_t NewW, NewH, NewDpi;
    TIEPixelFormat NewFormat;
  };
  // The longer side is kept with its own resolution, and the other side is rescaled. For 200 x 100
  // at 100 x 50 dpi, the height doubles to 200 at 100 dpi. For 100 x 200 at the same resolutions,
  // the width halves to 50 at 50 dpi. Filtering turns ie8g into ie24RGB; equal resolutions, or a
  // DpiX of 0, change nothing.
  const TCase cases[] = {
      {200, 100, 100, 50, false, TIEPixelFormat::ie24RGB, 200, 200, 100, TIEPixelFormat::ie24RGB},
      {100, 200, 100, 50, false, TIEPixelFormat::ie24RGB, 50, 200, 50, TIEPixelFormat::ie24RGB},
      {200, 100, 100, 50, false, TIEPixelFormat::ie8g, 200, 200, 100, TIEPixelFormat::ie8g},
      {200, 100, 100, 50, true, TIEPixelFormat::ie8g, 200, 200, 100, TIEPixelFormat::ie24RGB},
      {100, 200, 100, 50, true, TIEPixelFormat::ie24RGB, 50, 200, 50, TIEPixelFormat::ie24RGB},
      {20, 10, 72, 72, false, TIEPixelFormat::ie24RGB, 20, 10, 72, TIEPixelFormat::ie24RGB},  // square already
      {20, 10, 0, 50, false, TIEPixelFormat::ie24RGB, 20, 10, 0, TIEPixelFormat::ie24RGB},    // no resolution
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " at " << c.DpiX << "x" << c.DpiY
                                    << (c.Filtered ? " filtered" : ""));
    TImgIO io;
    io.FilteredAdjustDPI = c.Filtered;
    io.IEBitmap()->Allocate(c.W, c.H, c.Format);
    // Alpha is filled with 9, so the stretched channel's far corner can be checked.
    io.IEBitmap()->AlphaChannel()->Fill(9);
    io.Params().Width = c.W;
    io.Params().Height = c.H;
    io.Params().DpiX = c.DpiX;
    io.Params().DpiY = c.DpiY;
    // The EXIF mirrors are set to 1 to show that AdjustDPI writes DpiX and DpiY directly rather
    // than through the setters.
    io.Params().EXIFXResolution = io.Params().EXIFYResolution = 1;
    io.AdjustDPI();
    EXPECT_EQ(io.IEBitmap()->Width(), c.NewW);
    EXPECT_EQ(io.IEBitmap()->Height(), c.NewH);
    EXPECT_EQ(io.IEBitmap()->PixelFormat(), c.NewFormat);
    EXPECT_EQ(io.Params().Width, c.NewW);
    EXPECT_EQ(io.Params().Height, c.NewH);
    // With no resolution the dpi values are not checked.
    if (c.DpiX > 0) {
      EXPECT_EQ(io.Params().DpiX, c.NewDpi);
      EXPECT_EQ(io.Params().DpiY, c.NewDpi);
    }
    // Written directly: the EXIF mirror is not touched.
    EXPECT_EQ(io.Params().EXIFXResolution, 1);
    EXPECT_EQ(io.Params().EXIFYResolution, 1);
    // The alpha channel follows the new size, stretched.
    ASSERT_TRUE(io.IEBitmap()->HasAlphaChannel());
    EXPECT_EQ(io.IEBitmap()->AlphaChannel()->Width(), c.NewW);
    EXPECT_EQ(io.IEBitmap()->AlphaChannel()->GetPixel8(c.NewW - 1, c.NewH - 1), 9);
  }
}

// IEAdjustDPIBitmap returns its input when nothing changes; otherwise it returns a new bitmap,
// which the test then owns through unique_ptr.
TEST(ImgIOAdjustDPI, FreeFunctionReturnsANewBitmapThroughTheSetters) {
  TIEBitmap src;
  src.Allocate(200, 100, TIEPixelFormat::ie8g);
  TIOParamsVals p;
  p.Width = 200;
  p.Height = 100;
  p.SetDpiX(100);
  p.SetDpiY(100);
  // Equal 100 x 100 dpi means square pixels, so the same pointer comes back.
  EXPECT_EQ(IEAdjustDPIBitmap(&src, p, false), &src);
  TIEBitmap empty;
  p.SetDpiY(50);
  // An empty bitmap comes back unchanged even with unequal resolutions.
  EXPECT_EQ(IEAdjustDPIBitmap(&empty, p, true), &empty);

  // 200 x 100 at 100 x 50 dpi: the height doubles to 200, filtering gives 24-bit RGB, and DpiY
  // becomes 100.
  std::unique_ptr<TIEBitmap> out(IEAdjustDPIBitmap(&src, p, true));
  ASSERT_NE(out.get(), &src);
  EXPECT_EQ(out->Width(), 200);
  EXPECT_EQ(out->Height(), 200);
  EXPECT_EQ(out->PixelFormat(), TIEPixelFormat::ie24RGB);
  EXPECT_EQ(src.PixelFormat(), TIEPixelFormat::ie8g);  // the caller's bitmap stays
  EXPECT_EQ(p.DpiY, 100);
  EXPECT_EQ(p.EXIFYResolution, 100);  // through the setter
}

// ---- Attachment ------------------------------------------------------------------------------

TEST_F(ImgIOTest, AttachmentToAView) {
  // Attaching a view registers one listener; the component then uses the view's bitmap without
  // owning it and holds a listener handle.
  auto view = std::make_unique<TIEFakeView>();
  ASSERT_TRUE(IO->IEBitmapOwned());
  IO->SetAttachedImg(view.get());
  EXPECT_EQ(view->ListenerCount(), 1);
  EXPECT_EQ(IO->IEBitmap(), view->GetIEBitmap());
  EXPECT_FALSE(IO->IEBitmapOwned());
  EXPECT_NE(IO->ListenerHandle(), -1);

  // Background belongs to the view.
  view->SetBackground(0x123456);
  IO->SetBackground(0x654321);
  EXPECT_EQ(IO->GetBackground(), 0x123456);
  EXPECT_EQ(view->Background(), 0x123456);

  // A load tells the view.
  IO->LoadFromFile(Dir.File("a.iot"));
  EXPECT_FALSE(IO->AbortFlag);
  EXPECT_EQ(view->Own.Width(), 3);
  EXPECT_EQ(view->DpiX, 72);
  EXPECT_EQ(view->ImageChanges, 1);
  EXPECT_GE(view->Updates, 1);

  // The view replaces its bitmap: the component follows.
  TIEBitmap external;
  // When the view switches bitmaps, its listener notification makes the component follow.
  view->SetExternalBitmap(&external);
  EXPECT_EQ(IO->IEBitmap(), &external);
  view->SetExternalBitmap(nullptr);  // giving it back tells the listeners
  EXPECT_EQ(IO->IEBitmap(), &view->Own);

  // Detach: back to an own bitmap and an own background.
  IO->SetAttachedImg(nullptr);
  EXPECT_EQ(view->ListenerCount(), 0);
  EXPECT_TRUE(IO->IEBitmapOwned());
  IO->SetBackground(0x654321);
  EXPECT_EQ(IO->GetBackground(), 0x654321);
  IO->SetAttachedImg(nullptr);  // an own bitmap is replaced without a leak

  // The view dies while attached.
  IO->SetAttachedImg(view.get());
  view.reset();
  EXPECT_EQ(IO->AttachedImg(), nullptr);
  EXPECT_EQ(IO->ListenerHandle(), -1);
  EXPECT_TRUE(IO->IEBitmapOwned());
  IO->LoadFromFile(Dir.File("a.iot"));
  EXPECT_EQ(IO->IEBitmap()->Width(), 3);
}

TEST_F(ImgIOTest, AttachmentStates) {
  TIEFakeView view;
  // A view that shows only a platform bitmap: an own bitmap wraps it.
  TBitmap platform;
  platform.SetPixelFormat(TPixelFormat::pf24bit);
  platform.SetSize(4, 3);
  view.Platform = &platform;
  // This view exposes only a platform bitmap, so the component owns a wrapping bitmap of the same
  // 4 x 3 size, and Bitmap() returns the platform one.
  IO->SetAttachedImg(&view);
  EXPECT_TRUE(IO->IEBitmapOwned());
  EXPECT_EQ(IO->Bitmap(), &platform);
  EXPECT_EQ(IO->IEBitmap()->Width(), 4);
  EXPECT_EQ(IO->GetPlatformBitmap(), &platform);
  // Detaching also drops the platform bitmap.
  IO->SetAttachedImg(nullptr);
  EXPECT_EQ(IO->Bitmap(), nullptr);
  view.Platform = nullptr;

  // SetIEBitmap(nil) with a view attached only drops the listener.
  IO->SetAttachedImg(&view);
  IO->SetIEBitmap(nullptr);
  EXPECT_EQ(view.ListenerCount(), 0);
  EXPECT_EQ(IO->AttachedImg(), &view);
  EXPECT_EQ(IO->IEBitmap(), &view.Own);

  // An outside bitmap ends the attachment and is never freed here.
  TIEBitmap outside;
  // The component neither owns the outside bitmap nor frees it when the component is destroyed
  // below.
  IO->SetIEBitmap(&outside);
  EXPECT_EQ(IO->AttachedImg(), nullptr);
  EXPECT_EQ(IO->IEBitmap(), &outside);
  EXPECT_FALSE(IO->IEBitmapOwned());
  IO.reset();
  EXPECT_TRUE(outside.IsEmpty());  // still alive (ASan would report otherwise)
}

// Loads go into the TImage's picture bitmap and mark it Modified; once the image is destroyed,
// both pointers are cleared and loads use the component's own bitmap.
TEST_F(ImgIOTest, AttachmentToATImage) {
  auto image = std::make_unique<TImage>(nullptr);
  IO->SetAttachedTImage(image.get());
  EXPECT_EQ(IO->Bitmap(), image->Picture()->Bitmap());
  IO->LoadFromFile(Dir.File("a.iot"));
  EXPECT_FALSE(IO->AbortFlag);
  EXPECT_EQ(image->Picture()->Bitmap()->Width(), 3);
  EXPECT_TRUE(image->Picture()->Bitmap()->Modified());
  // The image dies: the component forgets its bitmap.
  image.reset();
  EXPECT_EQ(IO->AttachedTImage(), nullptr);
  EXPECT_EQ(IO->Bitmap(), nullptr);
  IO->LoadFromFile(Dir.File("a.iot"));
  EXPECT_EQ(IO->IEBitmap()->Width(), 3);
}

// ---- Small operations -------------------------------------------------------------------------

TEST_F(ImgIOTest, DefaultsAndSmallOperations) {
  // A new component starts at 300 dpi with mono conversion 1, simplified dialogs, no listener,
  // background 0, and Params owned by the component.
  TImgIO io;
  EXPECT_EQ(io.Params().DpiX, 300);
  EXPECT_EQ(io.MonoConversion(), 1);
  EXPECT_TRUE(io.SimplifiedParamsDialogs);
  EXPECT_EQ(io.ListenerHandle(), -1);
  EXPECT_EQ(io.GetBackground(), 0);
  EXPECT_EQ(io.Params().Owner, &io);

  int32_t last = -1;
  io.OnProgress = [&](TObject*, int32_t Per) { last = Per; };
  // DoProgress clamps its value: 150 reports 100 and -5 reports 0. It returns false once AbortFlag
  // is set.
  EXPECT_TRUE(io.DoProgress(150));
  EXPECT_EQ(last, 100);
  io.AbortFlag = true;
  EXPECT_FALSE(io.DoProgress(-5));
  EXPECT_EQ(last, 0);

  // Mono conversion is stored on the working bitmap and read back from it.
  io.SetMonoConversion(0);
  EXPECT_EQ(io.IEBitmap()->BWConversion(), 0);
  EXPECT_EQ(io.MonoConversion(), 0);

  IO->Params().Width = 1234;
  // AssignParams copies another component's Params, ignores an object without Params, and copies a
  // TIOParamsVals passed as a TObject.
  io.AssignParams(IO.get());
  EXPECT_EQ(io.Params().Width, 1234);
  TIEBitmap other;
  io.AssignParams(&other);  // not a component with Params: ignored
  EXPECT_EQ(io.Params().Width, 1234);
  TIOParamsVals record;
  record.Width = 77;
  io.AssignParams(static_cast<TObject*>(&record));  // a record given as any object is copied
  EXPECT_EQ(io.Params().Width, 77);

  // Missing resolutions are those below 2.
  io.Params().SetDpiX(1);
  io.Params().SetDpiY(2);
  // DpiX 1 is below 2 and becomes the default; DpiY 2 stays.
  io.DefaultDpiIfMissing();
  EXPECT_EQ(io.Params().DpiX, IEDefaultDpiX);
  EXPECT_EQ(io.Params().DpiY, 2);

  // An acquired bitmap: a handler may take it, else it becomes the working bitmap.
  TIEBitmap scanned;
  scanned.Allocate(6, 5, TIEPixelFormat::ie24RGB);
  TIOParamsVals* out = nullptr;
  // A handler that sets Handled takes the bitmap: no params come back and the working bitmap is
  // not replaced.
  io.OnAcquireBitmap = [](TObject*, TIEBitmap*, bool& Handled) { Handled = true; };
  io.AcquiredBitmap(&scanned, out);
  EXPECT_EQ(out, nullptr);
  EXPECT_NE(io.IEBitmap()->Width(), 6);
  io.OnAcquireBitmap = nullptr;
  // Without a handler, the scanned bitmap becomes the working one and out points at the
  // component's Params.
  io.AcquiredBitmap(&scanned, out);
  EXPECT_EQ(out, &io.Params());
  EXPECT_EQ(io.IEBitmap()->Width(), 6);

  // PrepareBitmap refuses formats outside a non-empty set.
  io.IEBitmap()->Allocate(2, 2, TIEPixelFormat::ie8g);
  // An empty set accepts any format, a set without ie8g rejects the grey bitmap, and with no
  // working bitmap the call fails.
  EXPECT_TRUE(io.PrepareBitmap({}));
  EXPECT_FALSE(io.PrepareBitmap({TIEPixelFormat::ie24RGB}));
  io.SetIEBitmap(nullptr);
  EXPECT_FALSE(io.PrepareBitmap({}));
}

TEST(ImgIOSlots, DestroyClosesTheOpenDocumentsAndFiles) {
  // Each slot counts its Close calls in a shared counter.
  struct TSlot : TIEIOSlot {
    explicit TSlot(int& ACount) : Count(ACount) {}
    void Close() override { ++Count; }
    int& Count;
  };
  int closed = 0;
  {
    TImgIO io;
    io.AVIFile = std::make_unique<TSlot>(closed);
    io.MediaFile = std::make_unique<TSlot>(closed);
    io.PSDocument = std::make_unique<TSlot>(closed);
    io.PDFDocument = std::make_unique<TSlot>(closed);
    // ClosePSFile closes and clears only the PostScript slot; destruction then closes the other
    // three, for four closes in total.
    io.ClosePSFile();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(io.PSDocument, nullptr);
  }
  EXPECT_EQ(closed, 4);
}

// ---- Format-options dialog --------------------------------------------------------------------

class TFakePreviews : public TIEPreviewsDialog {
 public:
  // Records every setting the component pushes into the dialog and counts creations in a static.
  explicit TFakePreviews(TComponent* Owner) : FForm(Owner) { ++Created; }
  TComponent* Form() override { return &FForm; }
  void SetLockPreview(bool Value) override { Lock = Value; }
  void SetParams(TIOParamsVals* Value) override { Params = Value; }
  void SetSimplified(bool Value) override { Simplified = Value; }
  void SetPageControlHeight(int32_t Value) override { PageHeight = Value; }
  void SetFormHeight(int32_t Value) override { FormHeight = Value; }
  void SetMonoConversion(uint8_t Value) override { Mono = Value; }
  void SetPreviewFont(TFont* Font) override { FontGiven = Font != nullptr; }
  TIEImgViewServices* FirstView() override { return &First; }
  TIEView* FirstViewBase() override { return &First; }
  TIEImgViewServices* SecondView() override { return &Second; }
  // Accept decides whether page selection succeeds.
  bool SelectPages(TIEPreviewPages) override { return Accept; }
  int32_t ShowModal() override {
    // Captures the bitmap the first view shows during the modal run, to check that the component
    // lent its working bitmap.
    ShownWith = First.GetIEBitmap();
    return Modal;
  }
  void Release() override { Released = true; }

  // These statics set the outcome for every instance; tests change them before a call.
  static inline int Created = 0;
  static inline bool Accept = true;
  static inline int32_t Modal = 1;
  TComponent FForm;
  TIEFakeView First, Second;
  TIEBitmap* ShownWith = nullptr;
  TIOParamsVals* Params = nullptr;
  bool Lock = false, Simplified = false, FontGiven = false, Released = false;
  int32_t PageHeight = 0, FormHeight = 0;
  // 9 marks a value the component has not yet set.
  uint8_t Mono = 9;
};

TEST_F(ImgIOTest, DoPreviews) {
  std::unique_ptr<TFakePreviews> last;
  // The factory keeps each dialog in last, so the test can inspect it after DoPreviews has
  // released it.
  IEPreviewsDialogFactory = [&last](TComponent* Owner) {
    last = std::make_unique<TFakePreviews>(Owner);
    return last.get();
  };
  // A handler that takes it over: no dialog.
  IO->OnDoPreviews = [](TObject*, bool& Handled) { Handled = true; };
  TFakePreviews::Created = 0;
  EXPECT_TRUE(IO->DoPreviews({}));
  EXPECT_EQ(TFakePreviews::Created, 0);
  IO->OnDoPreviews = nullptr;

  // An 8-bit grey image, which DoPreviews converts to 24-bit RGB before showing it.
  IO->IEBitmap()->Allocate(3, 3, TIEPixelFormat::ie8g);
  IO->SetPreviewsParams({TIOPreviewsParamsItem::ioppDefaultLockPreview});
  TComponent* shownForm = nullptr;
  IO->OnIOPreview = [&](TObject*, TComponent* Form) { shownForm = Form; };
  TFakePreviews::Accept = true;
  TFakePreviews::Modal = 1;
  // Accepted pages and modal result 1 make DoPreviews return true.
  EXPECT_TRUE(IO->DoPreviews({}));
  ASSERT_TRUE(last);
  EXPECT_EQ(IO->IEBitmap()->PixelFormat(), TIEPixelFormat::ie24RGB);
  EXPECT_EQ(last->PageHeight, 122);
  EXPECT_EQ(last->FormHeight, 360);
  EXPECT_TRUE(last->Lock);
  EXPECT_EQ(last->Params, &IO->Params());
  EXPECT_EQ(last->Mono, 1);
  EXPECT_TRUE(last->FontGiven);
  EXPECT_EQ(last->ShownWith, IO->IEBitmap());              // lent during the modal run
  EXPECT_EQ(last->First.GetIEBitmap(), &last->First.Own);  // and taken back
  EXPECT_TRUE(last->Released);
  EXPECT_EQ(shownForm, last->Form());

  // Modal result 2 is not an acceptance, so DoPreviews returns false.
  TFakePreviews::Modal = 2;
  EXPECT_FALSE(IO->DoPreviews({}));
  // When page selection is refused, the dialog is never shown (ShownWith stays null), yet it is
  // still released.
  TFakePreviews::Accept = false;
  EXPECT_FALSE(IO->DoPreviews({}));
  EXPECT_EQ(last->ShownWith, nullptr);
  EXPECT_TRUE(last->Released);
  // With no factory there is no dialog, and the call returns false.
  IEPreviewsDialogFactory = nullptr;
  EXPECT_FALSE(IO->DoPreviews({}));
}

}  // namespace
