// The lossless JPEG crop: the road's choice, the rectangle on the stored
// picture, the tool's arguments, the density patch, and whole files cut by
// jpegtran through the conversion road, checked with ImageMagick and exiftool.
#include "app/batch/losslesscrop.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch/convert_testing.h"
#include "app/batch/convertroad.h"
#include "app/batch/outputformat.h"
#include "app/settings/commonclass.h"
#include "app/settings/guarded_testing.h"
#include "imaging/io/core/iedetect.h"
#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/views/view/imgview_testing.h"
#include "platform/rtl/safewriter.h"
#include "platform/rtl/scopeguard.h"

namespace {

TEST(PipelineLossless, RectangleOnTheStoredPicture) {
  // 100 x 50 at (24, 8) of a 400 x 300 upright picture; 5 is the transpose
  // and 7 the transverse. Starts move to the nearest block of 16, 24 to 32
  // and 8 to 0.
  const TRect r = Rect(24, 8, 123, 57);
  const TRect expected[] = {Rect(32, 0, 131, 49),     Rect(272, 0, 371, 49),  Rect(272, 240, 371, 289),
                            Rect(32, 240, 131, 289),  Rect(0, 32, 49, 131),   Rect(0, 272, 49, 371),
                            Rect(240, 272, 289, 371), Rect(240, 32, 289, 131)};
  for (int32_t o = 1; o <= 8; ++o) EXPECT_EQ(MapCropRectToOrientation(r, 400, 300, o), expected[o - 1]) << o;
  EXPECT_EQ(MapCropRectToOrientation(r, 400, 300, 0), expected[0]);
  // Turned, the top-left 100 x 50 is (0, 300, 49, 399) as stored; 304 would
  // run past the edge, so the start goes down to 288.
  EXPECT_EQ(MapCropRectToOrientation(Rect(0, 0, 99, 49), 400, 300, 6), Rect(0, 288, 49, 387));
}

// Turned upright by jpegtran, a stored picture of 150 x 100 in blocks of
// 16 x 8 lacks the partial block at the far end of each side it mirrors
// (150 % 16 = 6 and 100 % 8 = 4 pixels as stored), which turning brings to
// the left or the top: the crop moves by it, one reaching into it starts past
// it with its size kept, and starts move to blocks of 16 within what is left.
TEST(PipelineLossless, RectangleOnThePictureTurnedUpright) {
  const TRect r = Rect(24, 8, 123, 57);  // 100 x 50
  struct {
    int32_t Orientation;
    TRect Rect;
    TRect Expected;
  } cases[] = {
      {1, r, Rect(32, 0, 131, 49)},
      {2, r, Rect(16, 0, 115, 49)},  // 24 - 6 = 18 goes to 16
      {3, r, Rect(16, 0, 115, 49)},  // and 8 - 4 = 4 to 0
      // Upright 100 x 150: 4 missing on the left for 6 and 7, 6 at the top
      // for 7 and 8, nothing for 5.
      {5, Rect(24, 8, 73, 57), Rect(32, 0, 81, 49)},
      {6, Rect(0, 8, 63, 57), Rect(0, 0, 63, 49)},
      {6, Rect(4, 40, 99, 89), Rect(0, 32, 95, 81)},
      {8, Rect(36, 0, 99, 63), Rect(32, 0, 95, 63)},
      {7, Rect(36, 148, 99, 149), Rect(32, 128, 95, 129)},
  };
  for (const auto& c : cases) {
    const bool turned = c.Orientation >= 5;
    EXPECT_EQ(MapCropRectToUpright(c.Rect, turned ? 100 : 150, turned ? 150 : 100, c.Orientation, 16, 8), c.Expected)
        << c.Orientation;
  }
}

TEST(PipelineLossless, OnlyACropTakesTheRoad) {
  struct {
    const char* Name;
    std::function<void(TOptionsInfo&)> Set;
    int32_t Format;
    bool Advanced, Expected;
  } cases[] = {
      {"centred pixel crop", [](TOptionsInfo&) {}, ofJPEG, true, true},
      {"with a resolution", [](TOptionsInfo& o) { o.UseDPI = true; }, ofJPEG, true, true},
      {"print size at a position", [](TOptionsInfo& o) { o.CropMethod = 1, o.CropUseXY = true; }, ofJPEG, true, true},
      {"pixels at a position", [](TOptionsInfo& o) { o.CropUseXY = true; }, ofJPEG, true, false},
      {"not lossless", [](TOptionsInfo& o) { o.CropLossless = false; }, ofJPEG, true, false},
      {"no crop", [](TOptionsInfo& o) { o.UseCrop = false; }, ofJPEG, true, false},
      {"PNG output", [](TOptionsInfo&) {}, ofPNG, true, false},
      {"options off", [](TOptionsInfo&) {}, ofJPEG, false, false},
      {"resize", [](TOptionsInfo& o) { o.UseResize = true; }, ofJPEG, true, false},
      {"rotate", [](TOptionsInfo& o) { o.UseRotate = true; }, ofJPEG, true, false},
      {"canvas", [](TOptionsInfo& o) { o.UseCanvasResize = true; }, ofJPEG, true, false},
      {"effects", [](TOptionsInfo& o) { o.UseEffects = true; }, ofJPEG, true, false},
      {"text", [](TOptionsInfo& o) { o.UseText = true; }, ofJPEG, true, false},
      {"watermark", [](TOptionsInfo& o) { o.UseWatermark = true; }, ofJPEG, true, false},
      {"colour depth", [](TOptionsInfo& o) { o.UseColorDepth = true; }, ofJPEG, true, false},
      {"border", [](TOptionsInfo& o) { o.UseBorder = true; }, ofJPEG, true, false},
  };
  for (const auto& c : cases) {
    TOptionsInfo o;
    o.UseCrop = o.CropLossless = true;
    c.Set(o);
    EXPECT_EQ(CheckLosslessOnly(o, c.Format, c.Advanced), c.Expected) << c.Name;
  }
}

TEST(PipelineLossless, ToolArguments) {
  EXPECT_EQ(JpegtranArguments(Rect(16, 32, 655, 511), "/a b/in.jpg", "/out/.tmp"),
            (std::vector<String>{"jpegtran", "-copy", "all", "-crop", "640x480+16+32", "-outfile", "/out/.tmp",
                                 "/a b/in.jpg"}));
  EXPECT_EQ(JpegtranArguments(Rect(0, 0, 15, 7), "in.jpg", "out.jpg", UprightArguments(6)),
            (std::vector<String>{"jpegtran", "-copy", "all", "-rotate", "90", "-crop", "16x8+0+0", "-outfile",
                                 "out.jpg", "in.jpg"}));
}

size_t Entries(const String& Folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(Folder)) ++n;
  return n;
}

std::vector<uint8_t> Bytes(const String& Path) {
  std::vector<uint8_t> b;
  IEReadBytesFile(Path, b);
  return b;
}

// A JFIF head at its usual place, one at the end of the bytes it may patch,
// an EXIF head, and files too short for the fields.
TEST(PipelineLossless, JfifDensityStaysInsideItsHead) {
  TIETempDir dir;
  auto jfifAt = [](size_t At, size_t Size) {
    std::vector<uint8_t> b(Size, 0xAA);
    const uint8_t id[] = {'J', 'F', 'I', 'F', 0};
    std::copy(std::begin(id), std::end(id), b.begin() + At);
    return b;
  };
  struct {
    const char* Name;
    std::vector<uint8_t> Bytes;
    size_t PatchAt;  // 0: nothing written
  } cases[] = {
      {"JFIF", jfifAt(6, 400), 13},
      {"last place in 50 bytes", jfifAt(38, 400), 45},
      {"past 50 bytes", jfifAt(39, 400), 0},
      {"20-byte file", jfifAt(6, 20), 13},
      {"cut in its fields", jfifAt(6, 17), 0},
      {"EXIF only", {0xFF, 0xD8, 0xFF, 0xE1, 0, 16, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8}, 0},
      {"empty", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const String path = dir.File("f.jpg");
    ASSERT_TRUE(IEWriteBytesFile(path, c.Bytes));
    EXPECT_TRUE(WriteJfifDensity(path, 300, 0x1234));
    std::vector<uint8_t> expected = c.Bytes;
    if (c.PatchAt != 0) {
      const uint8_t patch[] = {1, 0x01, 0x2C, 0x12, 0x34};
      std::copy(std::begin(patch), std::end(patch), expected.begin() + c.PatchAt);
    }
    EXPECT_EQ(Bytes(path), expected);
  }
  EXPECT_FALSE(WriteJfifDensity(dir.File("missing.jpg"), 300, 300));
}

// The conversion road with the lossless crop as its hook, watched like the
// progress dialog and the tab's boxes watch it.
class PipelineLosslessRoad : public TImgViewTest, public TQuietRoadHost {
 public:
  void SetUp() override {
    TImgViewTest::SetUp();
    IEInitImageIO();
    Road = std::make_unique<TConvertRoad>(
        this, [](int32_t Slot) { return Slot >= ctNotImage ? ConvertRunText(Slot) : std::to_string(Slot); });
    Road->Progress = this;
    O.UseCrop = O.CropLossless = true;
    O.CropW = O.CropH = 64;
  }
  void TearDown() override {
    Road.reset();
    TImgViewTest::TearDown();
  }

  // A 160 x 128 JPEG without subsampling, so a crop decodes to the same
  // pixels as the whole; blocks of 16 tell a misplaced cut.
  String MakeJpeg(const String& Name, int32_t W = 160, int32_t H = 128, uint8_t SubSampling = 0) {
    const String path = Dir.File(Name);
    TImgIO io(nullptr);
    TIEBitmap* b = io.IEBitmap();
    b->Allocate(W, H, TIEPixelFormat::ie24RGB);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x)
        *b->PixelRGB(x, y) = TRGB{uint8_t(y * 2), uint8_t((x / 16 + y / 16) % 2 ? 200 : 40), uint8_t(x * 3 / 2)};
    io.Params().JPEGQuality = 95;
    io.Params().JPEGSubSampling = SubSampling;
    io.SaveJPEGFile(path);
    return path;
  }

  bool Convert(const String& Source, const String& Target) {
    LastKind = 0;
    TConvertSwitches switches;
    switches.AdvancedOptions = true;
    switches.AskOverwrite = false;
    TConvertJob job = MakeConvertJob(ofJPEG, Paras, O, switches);
    job.Lossless = true;
    return Road->ConvertFile(job, Source, Target, false, nullptr, nullptr);
  }

  TIETempDir Dir;
  TIOParas Paras;
  TOptionsInfo O;
  std::unique_ptr<TConvertRoad> Road;
  TGuardedRecorder Guard;
};

// PATH names only a folder of Dir holding what jpegtran is to be.
class TPathScope {
 public:
  explicit TPathScope(const String& Folder) : FOld(std::getenv("PATH") ? std::getenv("PATH") : "") {
    setenv("PATH", Folder.c_str(), 1);
  }
  ~TPathScope() { setenv("PATH", FOld.c_str(), 1); }

 private:
  String FOld;
};

TEST_F(PipelineLosslessRoad, ToolMissingOrFailingFailsTheFile) {
  const String source = MakeJpeg("in.jpg");
  const String bin = Dir.File("bin");
  ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
  const String old = Dir.File("old.jpg");
  ASSERT_TRUE(IEWriteBytesFile(old, {'o', 'l', 'd'}));
  {
    TPathScope path(bin);
    EXPECT_TRUE(Convert(source, Dir.File("none.jpg")));
    EXPECT_EQ(LastKind, crFailed);
    EXPECT_EQ(LastStatus, "22: the lossless crop failed");
    EXPECT_FALSE(std::filesystem::exists(Dir.File("none.jpg")));
    ASSERT_TRUE(IEWriteBytesFile(
        bin + "/jpegtran", {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n', 'e', 'x', 'i', 't', ' ', '1', '\n'}));
    ASSERT_EQ(chmod((bin + "/jpegtran").c_str(), 0700), 0);
    EXPECT_TRUE(Convert(source, old));
    EXPECT_EQ(LastKind, crFailed);
    EXPECT_EQ(Bytes(old), (std::vector<uint8_t>{'o', 'l', 'd'}));
  }
  EXPECT_EQ(ErrorBoxes, 2);
  EXPECT_EQ(Entries(Dir.Path()), 3u) << "temporary files left";
}

// The cut keeps to what was checked when its file started, as the writers'
// saves do: a file that took the name meanwhile stays and the row says so; a
// folder moved away, or swapped for a link to the sources' folder, is
// followed where it went, also when swapped while the tool cuts (the source
// keeps its bytes, the cut goes into the folder, and the row names it there
// with its size); a Cancel waiting in the window's queue when the commit
// asks abandons the cut and keeps the file it would replace.
TEST_F(PipelineLosslessRoad, TheCommitKeepsToTheCheck) {
  IE_REQUIRE_TOOL("jpegtran", "libjpeg-turbo-progs");
  namespace fs = std::filesystem;
  // Swapped: moved, its path a link to "in"; while the tool runs, or else
  // right before the commit's rename.
  enum TMove { Stays, Away, Swapped, SwappedDuringTool };
  const String went = "; the output folder was moved during the save: the file went with it";
  struct {
    const char* Name;
    bool Existed, Appears;
    TMove Move;
    bool Escape;
    int32_t Kind;
    String Status, Left;  // Left: the target's first bytes afterwards ("" a JPEG)
  } cases[] = {
      {"a file appears", false, true, Stays, false, crFailed, "22: another file has this name", "appeared"},
      {"the folder is moved away", false, false, Away, false, crNewFile, "19" + went, ""},
      {"the folder is swapped", false, false, Swapped, false, crNewFile, "19" + went, ""},
      {"the folder is swapped, a file replaced", true, false, Swapped, false, crReplaced, "18" + went, ""},
      {"the folder is swapped while the tool runs", false, false, SwappedDuringTool, false, crNewFile, "19" + went, ""},
      {"Cancel before the rename", true, false, Stays, true, crCancelled, "Stopped: the file there was kept as it was",
       "old"},
  };
  // The tool as a program that swaps the folder first.
  String tool, folder;
  std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
  while (tool.empty() && std::getline(path, folder, ':'))
    if (::access((folder + "/jpegtran").c_str(), X_OK) == 0) tool = folder + "/jpegtran";
  fs::create_directory(Dir.File("bin"));
  const String swapper = "#!/bin/sh\n/bin/mv '" + Dir.File("out") + "' '" + Dir.File("moved") + "' && /bin/ln -s '" +
                         Dir.File("in") + "' '" + Dir.File("out") + "' && exec '" + tool + "' \"$@\"\n";
  ASSERT_TRUE(IEWriteBytesFile(Dir.File("bin/jpegtran"), std::vector<uint8_t>(swapper.begin(), swapper.end())));
  ASSERT_EQ(chmod(Dir.File("bin/jpegtran").c_str(), 0700), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const char* f : {"in", "out", "moved"}) fs::remove_all(Dir.File(f));
    for (const char* f : {"in", "out"}) fs::create_directory(Dir.File(f));
    const String source = MakeJpeg("in/in.jpg");
    const std::vector<uint8_t> before = Bytes(source);
    const fs::file_time_type dated = fs::last_write_time(source);
    if (c.Existed) {
      ASSERT_TRUE(IEWriteBytesFile(Dir.File("out/in.jpg"), {'o', 'l', 'd'}));
    }
    Stop = EscapeQueued = false;
    SafeFileWriterSeams.BeforeRename = [&](const String&) {
      if (c.Appears) IEWriteBytesFile(Dir.File("out/in.jpg"), {'a', 'p', 'p', 'e', 'a', 'r', 'e', 'd'});
      EscapeQueued = c.Escape;
      if (c.Move == Stays || c.Move == SwappedDuringTool) return;
      fs::rename(Dir.File("out"), Dir.File("moved"));
      if (c.Move == Swapped) fs::create_directory_symlink(Dir.File("in"), Dir.File("out"));
    };
    auto reset = ScopeExit([] { SafeFileWriterSeams = TSafeFileWriterSeams(); });
    {
      std::unique_ptr<TPathScope> swapping;
      if (c.Move == SwappedDuringTool) swapping = std::make_unique<TPathScope>(Dir.File("bin"));
      Convert(source, Dir.File("out/in.jpg"));
    }
    EXPECT_EQ(LastKind, c.Kind);
    EXPECT_EQ(LastStatus, c.Status);
    EXPECT_EQ(Bytes(source), before) << "the source was replaced";
    EXPECT_EQ(fs::last_write_time(source), dated) << "the source was dated anew";
    EXPECT_EQ(Entries(Dir.File("in")), 1u) << "the sources' folder got a file";
    const String held = Dir.File(c.Move != Stays ? "moved" : "out");
    EXPECT_EQ(Entries(held), 1u) << "a temporary file was left";
    const std::vector<uint8_t> left = Bytes(held + "/in.jpg");
    if (!c.Left.empty()) {
      EXPECT_EQ(String(left.begin(), left.end()), c.Left);
      continue;
    }
    EXPECT_EQ(IEDetectFileFormat(held + "/in.jpg", false), fcJPEG);
    EXPECT_EQ(LastDestination, c.Move != Stays ? (fs::canonical(held) / "in.jpg").string() : Dir.File("out/in.jpg"));
    EXPECT_EQ(LastNewSize, int64_t(left.size()));
  }
}

#define REQUIRE_LOSSLESS_TOOLS()                         \
  IE_REQUIRE_TOOL("jpegtran", "libjpeg-turbo-progs");    \
  IE_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl"); \
  IE_REQUIRE_TOOL("convert", "imagemagick");             \
  IE_REQUIRE_TOOL("identify", "imagemagick")

// The cut is checked with the outside tools.
class PipelineXcheckLossless : public PipelineLosslessRoad {
 public:
  // Source with its EXIF tags set by exiftool (-n: numbers).
  String Tagged(const String& Name, const std::vector<std::string>& Tags, int32_t W = 160, int32_t H = 128,
                uint8_t SubSampling = 0) {
    const String path = MakeJpeg(Name, W, H, SubSampling);
    std::vector<std::string> argv{"exiftool", "-n", "-overwrite_original"};
    argv.insert(argv.end(), Tags.begin(), Tags.end());
    argv.push_back(path);
    EXPECT_EQ(IERunTool(argv).ExitStatus, 0);
    return path;
  }
  // The differing pixels of two pictures.
  static std::string Differing(const std::string& A, const std::string& B) {
    return ToolText({"convert", A, B, "-metric", "AE", "-compare", "-format", "%[distortion]", "info:"});
  }
};

// Every orientation: the output turned upright is the upright source's
// centred crop, pixel for pixel (no subsampling, so no chroma is read across
// the cut). The crop's starts fall on blocks of 16 either way.
TEST_F(PipelineXcheckLossless, EveryOrientation) {
  REQUIRE_LOSSLESS_TOOLS();
  for (int32_t o = 1; o <= 8; ++o) {
    SCOPED_TRACE(o);
    const String n = std::to_string(o);
    const String source = Tagged("o" + n + ".jpg", {"-Orientation=" + n});
    const String target = Dir.File("c" + n + ".jpg");
    ASSERT_TRUE(Convert(source, target));
    EXPECT_EQ(LastKind, crNewFile) << LastStatus;
    const int32_t w = o >= 5 ? 128 : 160, h = o >= 5 ? 160 : 128;
    const String crop = "64x64+" + std::to_string((w - 64) / 2) + "+" + std::to_string((h - 64) / 2);
    const String a = Dir.File("a" + n + ".png"), b = Dir.File("b" + n + ".png");
    // Turned upright, ImageMagick leaves a page offset that a crop would count.
    ASSERT_EQ(IERunTool({"convert", target, "-auto-orient", "+repage", a}).ExitStatus, 0);
    ASSERT_EQ(IERunTool({"convert", source, "-auto-orient", "+repage", "-crop", crop, "+repage", b}).ExitStatus, 0);
    EXPECT_EQ(Identify(a), "PNG 64 64");
    EXPECT_EQ(Differing(a, b), "0");
    EXPECT_EQ(ExifTag(target, "Orientation"), n);
  }
}

// The picture of a file as the program shows it: turned upright by its
// orientation tag.
void LoadUpright(const String& Path, TIEBitmap& Picture) {
  TImgIO io(nullptr);
  io.Params().JPEGAdjustOrientation = true;
  io.LoadFromFileByContent(Path);
  ASSERT_FALSE(io.AbortFlag) << Path;
  Picture.Assign(io.IEBitmap());
}

// Piece is a part of Whole starting within 16 pixels of Near, pixel for
// pixel but for a border of Border pixels (where subsampled colour is read
// across the cut) and four levels a channel (the inverse DCT and the colour
// upsampling of turned or mirrored blocks round a little differently).
bool PartOf(TIEBitmap& Piece, TIEBitmap& Whole, TPoint Near, int32_t Border) {
  const auto near = [](uint8_t A, uint8_t B) { return std::abs(A - B) <= 4; };
  const auto same = [&](int32_t Dx, int32_t Dy) {
    for (int32_t y = Border; y < Piece.Height() - Border; ++y)
      for (int32_t x = Border; x < Piece.Width() - Border; ++x) {
        const TRGB a = *Piece.PixelRGB(x, y), b = *Whole.PixelRGB(x + Dx, y + Dy);
        if (!near(a.r, b.r) || !near(a.g, b.g) || !near(a.b, b.b)) return false;
      }
    return true;
  };
  for (int32_t dy = std::max(Near.Y - 16, 0); dy <= std::min(Near.Y + 16, Whole.Height() - Piece.Height()); ++dy)
    for (int32_t dx = std::max(Near.X - 16, 0); dx <= std::min(Near.X + 16, Whole.Width() - Piece.Width()); ++dx)
      if (same(dx, dy)) return true;
  return false;
}

// With "keep the EXIF and IPTC data" off the cut carries no orientation tag:
// a picture stored turned is turned upright in the same jpegtran call. For
// every orientation, stored sides ending in partial blocks of 8 (no
// subsampling) and of 16 (4:2:0), a centred crop and one as wide as the
// picture: the cut is tagged nothing and is a piece of the upright picture
// near the place asked for (its gradients make a turned or mirrored piece
// match nowhere; a crop reaching into the edge jpegtran cannot turn starts
// past it, a few pixels narrower).
TEST_F(PipelineXcheckLossless, WithoutTheTagsTheCutIsUpright) {
  REQUIRE_LOSSLESS_TOOLS();
  Paras.JPEGKeepEXIF = false;
  O.CropSwitchWH = false;
  const struct {
    int32_t W, H;
    uint8_t SubSampling;
    int32_t Border;
  } fixtures[] = {{157, 123, 0, 0}, {150, 116, 2, 1}};
  for (const auto& f : fixtures)
    for (int32_t o = 1; o <= 8; ++o)
      for (const bool wide : {false, true}) {
        const String n = std::to_string(o) + "-" + std::to_string(f.W) + (wide ? "w" : "");
        SCOPED_TRACE(n);
        const String source = Tagged("o" + n + ".jpg", {"-Orientation=" + std::to_string(o)}, f.W, f.H, f.SubSampling);
        const String target = Dir.File("c" + n + ".jpg");
        const int32_t w = o >= 5 ? f.H : f.W, h = o >= 5 ? f.W : f.H;
        O.CropW = wide ? w : 64;
        O.CropH = 64;
        ASSERT_TRUE(Convert(source, target));
        EXPECT_EQ(LastKind, crNewFile) << LastStatus;
        TImgIO tags(nullptr);
        tags.ReadParamsFromFile(target);
        EXPECT_FALSE(tags.Params().HasEXIFData);
        TIEBitmap cut, whole;
        LoadUpright(target, cut);
        LoadUpright(source, whole);
        EXPECT_EQ(cut.Height(), 64);
        EXPECT_GE(cut.Width(), O.CropW - 15);
        EXPECT_TRUE(PartOf(cut, whole, TPoint{(w - O.CropW) / 2, (h - 64) / 2}, f.Border));
      }
}

// The explicit resolution goes into the EXIF block with the cut size; a
// print size into the JFIF head of a file without EXIF.
TEST_F(PipelineXcheckLossless, ResolutionPatched) {
  REQUIRE_LOSSLESS_TOOLS();
  const String exif = Tagged("exif.jpg", {"-Orientation=6", "-ExifImageWidth=160", "-ExifImageHeight=128",
                                          "-XResolution=72", "-YResolution=72", "-ResolutionUnit=2"});
  O.UseDPI = true;
  O.DPIX = 150;
  O.DPIY = 120;
  ASSERT_TRUE(Convert(exif, Dir.File("exif.out.jpg")));
  EXPECT_EQ(LastKind, crNewFile) << LastStatus;
  EXPECT_EQ(ExifTag(Dir.File("exif.out.jpg"), "XResolution"), "150");
  EXPECT_EQ(ExifTag(Dir.File("exif.out.jpg"), "YResolution"), "120");
  EXPECT_EQ(ExifTag(Dir.File("exif.out.jpg"), "ExifImageWidth"), "64");
  O.UseDPI = false;
  O.CropMethod = 1;
  O.CropPW = O.CropPH = "2";  // inches: the square 128 x 128 at 64 dpi
  ASSERT_TRUE(Convert(MakeJpeg("jfif.jpg"), Dir.File("jfif.out.jpg")));
  EXPECT_EQ(Identify(Dir.File("jfif.out.jpg")), "JPEG 128 128");
  EXPECT_EQ(ToolText({"identify", "-format", "%x %y %U", Dir.File("jfif.out.jpg")}), "64 64 PixelsPerInch");
}

// The cut keeps no thumbnail of the whole picture, with or without a new
// resolution, and its EXIF size is the cut's.
TEST_F(PipelineXcheckLossless, NoThumbnailOfTheWholePicture) {
  REQUIRE_LOSSLESS_TOOLS();
  const String thumbnail = MakeJpeg("thumbnail.jpg");
  const String source =
      Tagged("thumbed.jpg", {"-ExifImageWidth=160", "-ExifImageHeight=128", "-ThumbnailImage<=" + thumbnail});
  ASSERT_FALSE(ToolText({"exiftool", "-b", "-ThumbnailImage", source}).empty());
  for (bool dpi : {false, true}) {
    SCOPED_TRACE(dpi);
    O.UseDPI = dpi;
    O.DPIX = O.DPIY = 200;
    const String target = Dir.File(dpi ? "cut2.jpg" : "cut1.jpg");
    ASSERT_TRUE(Convert(source, target));
    EXPECT_EQ(LastKind, crNewFile) << LastStatus;
    EXPECT_EQ(ToolText({"exiftool", "-b", "-ThumbnailImage", target}), "");
    EXPECT_EQ(ExifTag(target, "ExifImageWidth"), "64");
  }
}

// A read-only target keeps its bytes on both roads of the patch.
TEST_F(PipelineXcheckLossless, ReadOnlyTargetKept) {
  REQUIRE_LOSSLESS_TOOLS();
  const String jfif = MakeJpeg("jfif.jpg");
  const String exif = Tagged("exif.jpg", {"-Orientation=3"});
  for (bool dpi : {false, true}) {
    SCOPED_TRACE(dpi);
    O.UseDPI = dpi;
    O.DPIX = O.DPIY = 200;
    const String target = Dir.File(dpi ? "ro2.jpg" : "ro1.jpg");
    ASSERT_TRUE(IEWriteBytesFile(target, {'o', 'l', 'd'}));
    ASSERT_EQ(chmod(target.c_str(), 0444), 0);
    EXPECT_TRUE(Convert(dpi ? exif : jfif, target));
    EXPECT_EQ(LastKind, crFailed);
    EXPECT_EQ(LastStatus, "22: the target is read-only");
    EXPECT_EQ(Bytes(target), (std::vector<uint8_t>{'o', 'l', 'd'}));
  }
  EXPECT_EQ(ErrorBoxes, 2);
  EXPECT_EQ(Entries(Dir.Path()), 4u) << "temporary files left";
}

}  // namespace
