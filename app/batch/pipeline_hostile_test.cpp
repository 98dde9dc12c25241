// Hostile option files and crafted photos through the conversion road: each
// case writes its options to an option file, reads it back as the options
// window loads one, and converts a small camera photo with them. A step
// that cannot be done leaves the picture as it was; a long text, a long or
// self-naming EXIF value and a file of zeros cost what the picture costs,
// not what the input asks for. The road and the cases' inputs are
// bench/hostileroad.h's; bench/hostile_bench.cpp measures the same cases.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/batch/convertroad.h"
#include "app/batch/outputformat.h"
#include "app/batch/pipeline.h"
#include "app/settings/commonclass.h"
#include "bench/hostileroad.h"
#include "imaging/io/codecs/tiff/tiffread_testing.h"
#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/io/core/testsupport/xcheck.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/processing/imgproc.h"
#include "imaging/views/view/imgview_testing.h"
#include "platform/rtl/files.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/tempdir_testing.h"

namespace {

using hostileroad::MakeCameraPhoto;
using hostileroad::TextOnly;
using hostileroad::WriteZeros;

class PipelineHostileRoad : public TImgViewTest {
 public:
  void SetUp() override {
    TImgViewTest::SetUp();
    IEInitImageIO();
    Photo = Dir.File("photo.jpg");
    ASSERT_TRUE(MakeCameraPhoto(Photo, kWidth, kHeight, "Camera maker", "Model 1"));
  }

  int32_t Convert(const String& Source, TOptionsInfo& O, const String& Output) {
    const int32_t kind = Road.Convert(Source, O, Dir.File("options.ccf"), Output);
    EXPECT_NE(kind, 0) << "the option file was refused";
    return kind;
  }

  // The pixels of a converted file; empty when it cannot be read.
  std::vector<TRGB> Pixels(const String& Path, int32_t& W, int32_t& H) {
    TImgIO io(nullptr);
    io.LoadFromFile(Path);
    TIEBitmap* b = io.IEBitmap();
    W = b->Width(), H = b->Height();
    std::vector<TRGB> p;
    if (io.AbortFlag || b->PixelFormat() != TIEPixelFormat::ie24RGB) return p;
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) p.push_back(*b->PixelRGB(x, y));
    return p;
  }

  // The photo converted with every option off.
  std::vector<TRGB> Plain() {
    TOptionsInfo none;
    const String out = Dir.File("plain.png");
    EXPECT_EQ(Convert(Photo, none, out), crNewFile);
    int32_t w, h;
    return Pixels(out, w, h);
  }

  static constexpr int32_t kWidth = 160, kHeight = 120;
  TIETempDir Dir;
  String Photo;
  hostileroad::THostileRoad Road;
  const String& Row = Road.Row;
  const String& Expanded = Road.Expanded;
};

// A canvas, frames and a shadow beyond what the picture buffer holds: the
// step is refused before anything changes, and the file is the picture as
// it was, never a part-resized one.
TEST_F(PipelineHostileRoad, SizesBeyondThePictureBufferLeaveThePicture) {
  const std::vector<TRGB> plain = Plain();
  ASSERT_EQ(plain.size(), size_t(kWidth * kHeight));
  struct Case {
    const char* Name;
    std::function<void(TOptionsInfo&)> Set;
  };
  const Case cases[] = {
      {"canvas 60000 x 60000",
       [](TOptionsInfo& O) {
         O.UseCanvasResize = O.canvasInPixel = true;
         O.canvasW = O.canvasH = 60000;
       }},
      {"canvas grown by 100000 on both sides",
       [](TOptionsInfo& O) {
         O.UseCanvasResize = O.canvasInPixel = O.canvasExpand = true;
         O.canvasW = O.canvasH = 100000;
       }},
      {"canvas of 100000 percent",
       [](TOptionsInfo& O) {
         O.UseCanvasResize = true;
         O.canvasInPixel = false;
         O.canvasW2 = O.canvasH2 = 100000000;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TOptionsInfo o;
    c.Set(o);
    const String out = Dir.File("canvas.png");
    EXPECT_EQ(Convert(Photo, o, out), crNewFile) << Row;
    EXPECT_NE(Row.find("canvas not applied"), String::npos) << Row;
    int32_t w = 0, h = 0;
    EXPECT_TRUE(Pixels(out, w, h) == plain);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
  }
}

// 100,000 characters of text, and a 60 KB EXIF make named by the text: the
// text is cut to what the picture can show, with an ellipsis, and drawn.
TEST_F(PipelineHostileRoad, LongTextsAreCutToThePicture) {
  const std::vector<TRGB> plain = Plain();
  std::u16string words;
  while (words.size() < 100000) words += u"word ";
  String make;
  while (make.size() < 60000) make += "Maker ";
  const String exifPhoto = Dir.File("longmake.jpg");
  ASSERT_TRUE(MakeCameraPhoto(exifPhoto, kWidth, kHeight, make, "Model"));
  struct Case {
    const char* Name;
    String Source;
    std::u16string Text;
  };
  for (const Case& c : {Case{"long-text", Photo, words}, Case{"long-exif-make", exifPhoto, u"($E)"}}) {
    SCOPED_TRACE(c.Name);
    TOptionsInfo o;
    TextOnly(o, c.Text);
    const String out = (ArtifactDir() / (String("pipeline-hostile-") + c.Name + ".png")).string();
    EXPECT_EQ(Convert(c.Source, o, out), crNewFile) << Row;
    EXPECT_LT(Expanded.size(), 60000u);
    EXPECT_TRUE(Expanded.ends_with("...")) << Expanded.substr(Expanded.size() - std::min<size_t>(Expanded.size(), 20));
    int32_t w = 0, h = 0;
    const std::vector<TRGB> drawn = Pixels(out, w, h);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    EXPECT_FALSE(drawn == plain);
  }
}

// EXIF values that name variables are put in as they are: a value is never
// read again for variables, so a photo cannot make its text grow without
// bound.
TEST_F(PipelineHostileRoad, VariablesInExifAreExpandedOnce) {
  String make, model;
  for (int i = 0; i < 4; ++i) make += "($F)", model += "($E)($G)";
  const String photo = Dir.File("nested.jpg");
  ASSERT_TRUE(MakeCameraPhoto(photo, kWidth, kHeight, make, model));
  TOptionsInfo o;
  TextOnly(o, u"($E)|($F)|($A)");
  EXPECT_EQ(Convert(photo, o, Dir.File("nested.png")), crNewFile) << Row;
  EXPECT_EQ(Expanded, make + "|" + model + "|" + std::to_string(kWidth));
}

// A file of zeros is no picture: as the input it is refused, as the
// watermark it leaves the picture as it was.
TEST_F(PipelineHostileRoad, FilesOfZerosAreRefused) {
  const std::vector<TRGB> plain = Plain();
  for (const char* name : {"zeros.png", "zeros.jpg", "zeros"}) {
    SCOPED_TRACE(name);
    const String zeros = Dir.File(name);
    WriteZeros(zeros, size_t(12) << 20);
    TOptionsInfo none;
    const String out = Dir.File("fromzeros.png");
    EXPECT_NE(Convert(zeros, none, out), crNewFile);
    EXPECT_FALSE(FileExists(out));
    TOptionsInfo o;
    o.UseWatermark = true;
    o.ImageFilename = UTF8ToUTF16(zeros);
    const String marked = Dir.File("marked.png");
    EXPECT_EQ(Convert(Photo, o, marked), crNewFile) << Row;
    EXPECT_NE(Row.find("watermark file is no readable image, not applied"), String::npos) << Row;
    int32_t w = 0, h = 0;
    EXPECT_TRUE(Pixels(marked, w, h) == plain);
  }
}

// Inputs that ask for far more than they hold (a size their data cannot
// fill, a JPEG 2000 component sampled over a vast grid), a compression the reader
// does not decode, and options that make a picture larger than the output
// format holds: each file is refused by name before the work its size
// would ask for (the chain never runs: the text's variables are never
// read).
TEST_F(PipelineHostileRoad, WhatCannotBeDoneIsRefusedByNameAtOnce) {
  const String map = Dir.File("huge.ppm"), deflate = Dir.File("deflate.tif"), plain = Dir.File("plain.ppm");
  {
    const std::string head = "P6 300000000 2 255\n\x07\x07\x07";
    std::ofstream(map, std::ios::binary) << head;
    std::ofstream(plain, std::ios::binary) << "P3 26000 26000 255\n0 0 0\n";
    // A gray page of 4 x 2 whose strip is Deflate data: Compression 8.
    const tiffread::TBytes tiff = tiffread::GrayPageMarked(4, 2, 8);
    std::ofstream(deflate, std::ios::binary)
        .write(reinterpret_cast<const char*>(tiff.data()), std::streamsize(tiff.size()));
  }
  struct Case {
    const char* Name;
    String Source;
    int32_t Output;
    std::function<void(TOptionsInfo&)> Set;
    int32_t Kind;
    String Row;  // its start; the road's own slots are numbers here
  };
  const auto wideCanvas = [](TOptionsInfo& O) {
    O.UseCanvasResize = O.canvasInPixel = O.canvasExpand = true;
    O.canvasW = 35000, O.canvasH = 0, O.canvasWAlign = 2;
    O.UseBorder = O.Frame1 = O.BorderShadow = true, O.F1W = 20, O.RadiusEdit = 5, O.DepthEdit = 5;
  };
  const Case cases[] = {
      {"22 bytes declaring 300,000,000 x 2", map, ofPNG, nullptr, crUnknownFormat,
       std::to_string(ctUnknownFormat) + ": the image data is damaged or cut short"},
      {"25 bytes of plain text declaring 26000 x 26000", plain, ofPNG, nullptr, crUnknownFormat,
       std::to_string(ctUnknownFormat) + ": the image data is damaged or cut short"},
      {"Deflate TIFF", deflate, ofPNG, nullptr, crFailed,
       std::to_string(ctFailed) + ": TIFF compression 8 (Deflate) is not supported"},
      {"canvas and frames wider than JPEG holds", Photo, ofJPEG, wideCanvas, crFailed,
       std::to_string(ctFailed) + ": the picture is larger than the format holds"},
      // 102 x 102 samples spread over 26000 x 26000 at a step of 255 x 255.
      {"JPEG 2000 sampled every 255 x 255", String(PROJECT_TESTDATA_DIR) + "/jpeg2000/gray-26000-step-255.j2k", ofPNG,
       nullptr, crFailed, std::to_string(ctFailed) + ": JPEG 2000 component sampled every 255 x 255 pixels"},
      // 407 x 407 flat samples in 365 bytes spread over 26000 x 26000 at a step of 64 x 64.
      {"JPEG 2000 sampled every 64 x 64", String(PROJECT_TESTDATA_DIR) + "/jpeg2000/gray-26000-step-64.j2k", ofPNG,
       nullptr, crFailed, std::to_string(ctFailed) + ": JPEG 2000 picture of 26000 x 26000 pixels cannot be filled"},
      // 86 bytes declaring 16,777,216 precincts of 2 x 2 on 8192 x 8192, and 102 declaring a flat 20000 x 20000.
      {"JPEG 2000 of 2 x 2 precincts on 8192 x 8192",
       String(PROJECT_TESTDATA_DIR) + "/jpeg2000/gray-8192-precincts-2x2.j2k", ofPNG, nullptr, crFailed,
       std::to_string(ctFailed) + ": JPEG 2000 code stream of 86 bytes cannot hold the 16777216 or more packets"},
      {"JPEG 2000 flat 20000 x 20000 in 102 bytes", String(PROJECT_TESTDATA_DIR) + "/jpeg2000/gray-20000-flat.j2k",
       ofPNG, nullptr, crFailed,
       std::to_string(ctFailed) + ": JPEG 2000 picture of 20000 x 20000 pixels (400000000 samples) cannot be filled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TOptionsInfo o;
    TextOnly(o, u"($A)");
    if (c.Set) c.Set(o);
    Road.OutputFormat = c.Output;
    const String out = Dir.File(c.Output == ofJPEG ? "refused.jpg" : "refused.png");
    EXPECT_EQ(Convert(c.Source, o, out), c.Kind) << Row;
    EXPECT_TRUE(Row.starts_with(c.Row)) << Row;
    EXPECT_EQ(Expanded, "");
    EXPECT_FALSE(FileExists(out));
  }
}

// Values no window gives, in a hand-made option file: read within the
// window's ranges, converted without an overflow or an endless step.
TEST_F(PipelineHostileRoad, ValuesOutOfRangeConvertCleanly) {
  const String water = Dir.File("water.png");
  {
    TImgIO io(nullptr);
    io.IEBitmap()->Allocate(20, 10, TIEPixelFormat::ie24RGB);
    io.IEBitmap()->Fill(clBlue);
    io.SaveToFile(water);
  }
  struct Case {
    const char* Name;
    std::function<void(TOptionsInfo&)> Set;
  };
  const Case cases[] = {
      {"rotation INT_MIN", [](TOptionsInfo& O) { O.UseRotate = O.Rotate = true, O.RotateIndex = INT_MIN; }},
      {"text offsets", [](TOptionsInfo& O) { TextOnly(O, u"Hi"), O.TextX = INT_MAX, O.TextY = INT_MIN; }},
      {"text offsets centred", [](TOptionsInfo& O) { TextOnly(O, u"Hi"), O.TextPosition = 3, O.TextX = INT_MIN; }},
      {"text transparency", [](TOptionsInfo& O) { TextOnly(O, u"Hi"), O.TextTrans = INT_MAX; }},
      {"text size", [](TOptionsInfo& O) { TextOnly(O, u"Hi"), O.TextSize = INT_MAX; }},
      {"watermark offsets and transparency",
       [&](TOptionsInfo& O) {
         O.UseWatermark = true, O.ImageFilename = UTF8ToUTF16(water);
         O.WaterPosition = 6, O.WaterX = INT_MAX, O.WaterY = INT_MIN, O.WaterTrans = INT_MAX;
       }},
      {"frames of 2^30",
       [](TOptionsInfo& O) {
         O.UseBorder = O.Frame1 = O.Frame2 = O.Frame3 = true;
         O.F1W = O.F2W = O.F3W = 1 << 30;
         O.BorderShadow = false;
       }},
      {"inner frame",
       [](TOptionsInfo& O) {
         O.UseBorder = O.InFrame = true, O.Frame1 = O.BorderShadow = false;
         O.InFD = INT_MAX, O.InFW = INT_MAX, O.InFO = INT_MIN;
       }},
      {"shadow", [](TOptionsInfo& O) { O.UseBorder = true, O.RadiusEdit = INT_MAX, O.DepthEdit = INT_MIN; }},
      {"adjustments",
       [](TOptionsInfo& O) {
         O.UseEffects = true;
         O.brightness = O.hue = O.red = INT_MAX, O.contrast = O.saturation = O.blue = INT_MIN;
         O.lightness = O.green = INT_MAX, O.Sharpen = INT_MIN, O.gamma = 1e300;
       }},
      {"resize", [](TOptionsInfo& O) { O.UseResize = true, O.resizeWidth = O.resizeHeight = INT_MAX; }},
      {"resize by percent",
       [](TOptionsInfo& O) { O.UseResize = O.InPercentage = true, O.InPixel = false, O.ResizePercentage = INT_MAX; }},
      {"resize one side",
       [](TOptionsInfo& O) { O.UseResize = true, O.InPixel = false, O.BasedSideNo = 2, O.BasedSize = INT_MAX; }},
      {"crop", [](TOptionsInfo& O) { O.UseCrop = O.CropUseXY = true, O.CropX = O.CropY = INT_MAX; }},
      {"canvas percent",
       [](TOptionsInfo& O) { O.UseCanvasResize = true, O.canvasInPixel = false, O.canvasW2 = INT_MIN; }},
      {"resolution", [](TOptionsInfo& O) { O.UseDPI = true, O.DPIX = O.DPIY = INT_MAX; }},
      {"colour depth", [](TOptionsInfo& O) { O.UseColorDepth = true, O.colorDepthIndex = INT_MIN; }},
      {"colour depth high", [](TOptionsInfo& O) { O.UseColorDepth = true, O.colorDepthIndex = INT_MAX; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TOptionsInfo o;
    c.Set(o);
    const String out = Dir.File("extreme.png");
    EXPECT_EQ(Convert(Photo, o, out), crNewFile) << Row;
    TImgIO io(nullptr);
    io.ReadParamsFromFile(out);
    EXPECT_FALSE(io.AbortFlag);
    EXPECT_GT(io.Params().Width, 0);
  }
}

// The same values set on the options in memory, where nothing reads them
// within a range: the steps' own arithmetic holds them, in 64 bits where
// sizes and offsets add up.
TEST_F(PipelineHostileRoad, ValuesOutOfRangeInMemoryAreHeld) {
  const String water = Dir.File("water.png");
  {
    TImgIO io(nullptr);
    io.IEBitmap()->Allocate(12, 8, TIEPixelFormat::ie24RGB);
    io.IEBitmap()->Fill(clBlue);
    io.SaveToFile(water);
  }
  TImgView view(nullptr);
  view.SetVisible(false);
  view.SetLegacyBitmap(false);
  view.GetImageProc()->SetAutoUndo(false);
  view.SelectionBase = TIESelectionBase::iesbBitmap;
  const std::function<void(TOptionsInfo&)> cases[] = {
      [](TOptionsInfo& O) { O.UseRotate = O.Rotate = true, O.RotateIndex = INT_MIN; },
      [](TOptionsInfo& O) { TextOnly(O, u"Hi"), O.TextPosition = 3, O.TextX = INT_MIN, O.TextY = INT_MAX; },
      [](TOptionsInfo& O) { TextOnly(O, u"Hi"), O.TextPosition = 6, O.TextX = INT_MIN, O.TextY = INT_MIN; },
      [](TOptionsInfo& O) { TextOnly(O, u"Hi"), O.TextPosition = 2, O.TextX = INT_MAX, O.TextTrans = INT_MAX; },
      [](TOptionsInfo& O) { TextOnly(O, u"Hi"), O.TextTrans = INT_MIN, O.TextShadow = true, O.TextBackground = false; },
      [&](TOptionsInfo& O) {
        O.UseWatermark = true, O.ImageFilename = UTF8ToUTF16(water);
        O.WaterPosition = 5, O.WaterX = INT_MIN, O.WaterY = INT_MAX, O.WaterTrans = INT_MAX;
      },
      [&](TOptionsInfo& O) {
        O.UseWatermark = true, O.ImageFilename = UTF8ToUTF16(water), O.WaterX = INT_MAX, O.WaterTrans = INT_MIN;
      },
      [](TOptionsInfo& O) {
        O.UseBorder = O.Frame1 = O.Frame2 = O.Frame3 = O.InFrame = true;
        O.F1W = O.F2W = O.F3W = 1 << 30, O.InFD = INT_MAX, O.InFW = INT_MAX, O.InFO = INT_MIN;
        O.RadiusEdit = INT_MAX, O.DepthEdit = INT_MIN;
      },
      [](TOptionsInfo& O) { O.UseBorder = O.InFrame = true, O.InFD = INT_MIN, O.InFW = INT_MAX, O.InFO = INT_MAX; },
      [](TOptionsInfo& O) { O.UseCrop = true, O.CropW = O.CropH = INT_MIN; },
      [](TOptionsInfo& O) { O.UseCrop = O.CropUseXY = true, O.CropX = INT_MAX, O.CropW = INT_MAX; },
      [](TOptionsInfo& O) {
        O.UseCanvasResize = O.canvasInPixel = O.canvasExpand = true, O.canvasW = O.canvasH = INT_MIN;
      },
      [](TOptionsInfo& O) { O.UseCanvasResize = true, O.canvasInPixel = false, O.canvasW2 = O.canvasH2 = INT_MAX; },
      [](TOptionsInfo& O) { O.UseResize = true, O.InPixel = false, O.BasedSideNo = 3, O.BasedSize = INT_MAX; },
      [](TOptionsInfo& O) { O.UseResize = O.SmartCropping = true, O.resizeWidth = INT_MAX, O.resizeHeight = 1; },
  };
  int32_t n = 0;
  for (const auto& set : cases) {
    SCOPED_TRACE(++n);
    SetImage(&view, 40, 30);
    TOptionsInfo o;
    set(o);
    TPipelineState state;
    ApplyAdvancedOptions(view, o, OutputFormatRow(ofPNG), &state);
    EXPECT_GT(view.GetIEBitmap()->Width(), 0);
    EXPECT_GT(view.GetIEBitmap()->Height(), 0);
  }
}

}  // namespace
