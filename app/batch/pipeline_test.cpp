// The advanced-options chain and its operations on a work view made as the
// conversion road makes its own, and one file through the road itself.
#include "app/batch/pipeline.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "app/batch/convertroad.h"
#include "app/batch/outputformat.h"
#include "app/settings/commonclass.h"
#include "app/batch/convert_testing.h"
#include "app/rename/camerafixture_testing.h"
#include "app/settings/guarded_testing.h"
#include "app/settings/marloutils.h"
#include "app/settings/optionsdata.h"
#include "imaging/io/metadata/exifreader.h"
#include "platform/rtl/dates.h"
#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/io/core/testsupport/allocpeak.h"
#include "imaging/io/core/testsupport/xcheck.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/pixels/iedefs.h"
#include "imaging/model/processing/imgproc.h"
#include "imaging/views/view/imgview_testing.h"
#include "platform/gui/canvas.h"
#include "platform/gui/graphics.h"
#include "platform/gui/text.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/tempdir_testing.h"

namespace {

class PipelineTest : public TImgViewTest {
 public:
  void SetUp() override {
    TImgViewTest::SetUp();
    Img = std::make_unique<TImgView>(nullptr);
    Img->SetVisible(false);
    Img->SetLegacyBitmap(false);
    Img->GetImageProc()->SetAutoUndo(false);
    Img->GetImageProc()->SetUndoLimit(1);
    Img->SelectionBase = TIESelectionBase::iesbBitmap;
  }
  void TearDown() override {
    Img.reset();
    TImgViewTest::TearDown();
  }

  TIEBitmap* Bitmap() const { return Img->GetIEBitmap(); }
  // The view's pattern: red x, green y, blue 0.
  void Picture(int32_t W, int32_t H) { SetImage(Img.get(), W, H); }
  void Fill(int32_t W, int32_t H, TRGB C) {
    Bitmap()->Allocate(W, H, TIEPixelFormat::ie24RGB);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) *Bitmap()->PixelRGB(x, y) = C;
    Img->Update();
  }
  std::vector<TRGB> Pixels() const {
    std::vector<TRGB> p;
    for (int32_t y = 0; y < Bitmap()->Height(); ++y)
      for (int32_t x = 0; x < Bitmap()->Width(); ++x) p.push_back(*Bitmap()->PixelRGB(x, y));
    return p;
  }
  void Run() { Run(O); }
  void Run(const TOptionsInfo& Options) { ApplyAdvancedOptions(*Img, Options, OutputFormatRow(ofPNG)); }
  void ExpectSize(int32_t W, int32_t H) const {
    EXPECT_EQ(Bitmap()->Width(), W);
    EXPECT_EQ(Bitmap()->Height(), H);
  }

  std::unique_ptr<TImgView> Img;
  TOptionsInfo O;
  TGuardedRecorder Guard;
};

TEST(PipelineFilter, ByNameNotByOrdinal) {
  using enum TResampleFilter;
  const TResampleFilter expected[] = {rfNone,    rfBell,     rfBicubic, rfBilinear, rfBSpline, rfFastLinear,
                                      rfHermite, rfLanczos3, rfLinear,  rfMitchell, rfNearest, rfTriangle};
  for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(ResizeFilterOf(i), expected[i]) << i;
  EXPECT_EQ(ResizeFilterOf(12), rfFastLinear);
  EXPECT_EQ(ResizeFilterOf(-1), rfFastLinear);
}

// Options that would change the picture, each behind a switch left off, or
// a resize by a side that names none.
TEST_F(PipelineTest, SwitchedOffStepsLeaveThePictureAlone) {
  Picture(37, 23);
  const std::vector<TRGB> before = Pixels();
  O.FlipHorizontal = O.Rotate = O.Negative = O.grayScale = true;
  O.brightness = 40;
  O.canvasW = O.canvasH = 9;
  O.DPIX = O.DPIY = 300;
  Run();
  EXPECT_EQ(Pixels(), before);
  O.UseResize = true;
  O.InPixel = false;
  O.BasedSideNo = 7;
  O.BasedSize = 10;
  Run();
  EXPECT_EQ(Pixels(), before);
}

// A step that changes the picture marks the record, so that the JPEG writer
// leaves out the source's thumbnail; a new resolution alone keeps it.
TEST_F(PipelineTest, StepsThatChangeThePictureMarkTheRecord) {
  const auto changed = [this](const std::function<void(TOptionsInfo&)>& Set) {
    Picture(37, 23);
    Img->GetImageIO()->Params().PictureChanged = false;
    TOptionsInfo o;
    Set(o);
    Run(o);
    return Img->GetImageIO()->Params().PictureChanged;
  };
  EXPECT_FALSE(changed([](TOptionsInfo&) {}));
  EXPECT_FALSE(changed([](TOptionsInfo& o) { o.UseDPI = true, o.DPIX = o.DPIY = 300; }));
  EXPECT_TRUE(changed([](TOptionsInfo& o) { o.UseCrop = true, o.CropW = 10, o.CropH = 10; }));
  EXPECT_TRUE(changed([](TOptionsInfo& o) { o.UseRotate = o.Rotate = true; }));
  EXPECT_TRUE(changed([](TOptionsInfo& o) { o.UseEffects = o.grayScale = true; }));
  EXPECT_TRUE(changed([](TOptionsInfo& o) { o.UseCanvasResize = true; }));
}

// The steps before the text leave what the whole chain leaves without its
// text and colour depth: the picture the text's variables read.
TEST_F(PipelineTest, StepsBeforeTheTextAreTheChainUpToIt) {
  O.UseCrop = true, O.CropMethod = 0, O.CropUseXY = true, O.CropX = 3, O.CropY = 2, O.CropW = 50, O.CropH = 40;
  O.CropLossless = false;
  O.UseRotate = true, O.Rotate = true, O.RotateIndex = 90;
  O.UseResize = true, O.InPixel = true, O.resizeWidth = 30, O.resizeHeight = 30, O.PreserveAspectRatio = true;
  O.UseCanvasResize = true, O.canvasExpand = true, O.canvasW = 4, O.canvasH = 6;
  O.UseBorder = true, O.F1W = 3;
  O.UseText = true, O.Text = u"($A) x ($B)", O.TextBackground = true;
  O.UseColorDepth = true, O.colorDepthIndex = 2;
  Picture(64, 48);
  ApplyStepsBeforeText(*Img, O);
  const std::vector<TRGB> before = Pixels();
  const int32_t w = Bitmap()->Width(), h = Bitmap()->Height();
  TOptionsInfo whole;
  CopyPublished(whole, O);
  whole.UseText = whole.UseColorDepth = false;
  Picture(64, 48);
  Run(whole);
  ExpectSize(w, h);
  EXPECT_EQ(Pixels(), before);
  EXPECT_NE(w, 64) << "the steps ran";
}

// UseRotate with Rotate off flips only; the size stays.
TEST_F(PipelineTest, RotateOffRunsTheFlipsOnly) {
  Picture(30, 20);
  O.UseRotate = true;
  O.FlipHorizontal = O.FlipVertical = true;
  O.Rotate = false;
  O.RotateIndex = 90;
  Run();
  ExpectSize(30, 20);
  EXPECT_EQ(*Bitmap()->PixelRGB(0, 0), (TRGB{0, 19, 29}));
}

// The adjustments run once, before or after the resize: sharpen needs 5 x 5,
// so on a 4 x 4 picture enlarged to 40 x 40 it runs only after the resize.
TEST_F(PipelineTest, AdjustBeforeResizeMovesTheAdjustments) {
  auto expected = [&](bool Before) {
    Picture(4, 4);
    if (Before) ConvertToNegative(*Img);
    ResizeOneSide(*Img, 0, 40, TResampleFilter::rfBilinear);
    if (!Before) {
      SharpenOrBlur(*Img, 3);
      ConvertToNegative(*Img);
    }
    return Pixels();
  };
  O.UseResize = true;
  O.InPixel = false;
  O.BasedSideNo = 0;
  O.BasedSize = 40;
  O.ResizeFilter = 3;
  O.UseEffects = true;
  O.Negative = true;
  O.Sharpen = 3;
  for (bool before : {true, false}) {
    SCOPED_TRACE(before);
    O.AdjustBeforeResize = before;
    Picture(4, 4);
    Run();
    ExpectSize(40, 40);
    EXPECT_EQ(Pixels(), expected(before));
  }
  EXPECT_NE(expected(true), expected(false));
}

struct TSizeCase {
  const char* Name;
  int32_t W, H;
  std::function<void(TOptionsInfo&)> Set;
  int32_t NewW, NewH;
};

void InPixels(TOptionsInfo& O, int32_t W, int32_t H, bool Aspect, bool Switch, bool OnlyLarger) {
  O.UseResize = O.InPixel = true;
  O.resizeWidth = W;
  O.resizeHeight = H;
  O.PreserveAspectRatio = Aspect;
  O.SwitchWH = Switch;
  O.ResizeOnlyLargerThan = OnlyLarger;
}

void OneSide(TOptionsInfo& O, int32_t Side, int32_t Size) {
  O.UseResize = true;
  O.InPixel = false;
  O.BasedSideNo = Side;
  O.BasedSize = Size;
}

void Canvas(TOptionsInfo& O, int32_t W, int32_t H, bool Expand, int32_t WAlign, int32_t HAlign) {
  O.UseCanvasResize = O.canvasInPixel = true;
  O.canvasW = W;
  O.canvasH = H;
  O.canvasExpand = Expand;
  O.canvasWAlign = WAlign;
  O.canvasHAlign = HAlign;
}

TEST_F(PipelineTest, SizesOfTheChain) {
  const TSizeCase cases[] = {
      {"aspect", 400, 300, [](TOptionsInfo& o) { InPixels(o, 80, 80, true, false, false); }, 80, 60},
      {"box turned", 400, 300, [](TOptionsInfo& o) { InPixels(o, 60, 80, true, false, false); }, 60, 45},
      {"switched", 400, 300, [](TOptionsInfo& o) { InPixels(o, 60, 80, true, true, false); }, 80, 60},
      {"only larger", 300, 200, [](TOptionsInfo& o) { InPixels(o, 800, 600, true, false, true); }, 300, 200},
      {"one side smaller", 300, 200, [](TOptionsInfo& o) { InPixels(o, 800, 100, true, false, true); }, 150, 100},
      {"stretched", 300, 200, [](TOptionsInfo& o) { InPixels(o, 50, 90, false, false, false); }, 50, 90},
      {"zero", 60, 40, [](TOptionsInfo& o) { InPixels(o, 0, 0, true, false, false); }, 5, 5},
      {"50 % of 101", 101, 101,
       [](TOptionsInfo& o) {
         o.UseResize = o.InPercentage = true;
         o.InPixel = false;
         o.ResizePercentage = 50000;
       },
       50, 50},
      {"3 % of 101", 101, 101,
       [](TOptionsInfo& o) {
         o.UseResize = o.InPercentage = true;
         o.InPixel = false;
         o.ResizePercentage = 3000;
       },
       5, 5},
      {"smart wide", 100, 50,
       [](TOptionsInfo& o) {
         InPixels(o, 30, 30, true, false, false);
         o.SmartCropping = true;
       },
       30, 30},
      {"smart tall", 50, 100,
       [](TOptionsInfo& o) {
         InPixels(o, 30, 30, true, false, false);
         o.SmartCropping = true;
       },
       30, 30},
      {"longer side of a square", 60, 60, [](TOptionsInfo& o) { OneSide(o, 2, 25); }, 25, 25},
      {"longer side, tall", 80, 120, [](TOptionsInfo& o) { OneSide(o, 2, 60); }, 40, 60},
      {"shorter side", 120, 80, [](TOptionsInfo& o) { OneSide(o, 3, 40); }, 60, 40},
      {"height enlarged", 120, 80, [](TOptionsInfo& o) { OneSide(o, 1, 160); }, 240, 160},
      {"width, no minimum", 120, 80, [](TOptionsInfo& o) { OneSide(o, 0, 3); }, 3, 2},
      {"canvas 10 x 2", 60, 40, [](TOptionsInfo& o) { Canvas(o, 10, 2, false, 0, 0); }, 10, 3},
      {"canvas both sides", 100, 100, [](TOptionsInfo& o) { Canvas(o, 20, 10, true, 2, 2); }, 140, 120},
      {"canvas left", 100, 100, [](TOptionsInfo& o) { Canvas(o, 20, 10, true, 0, 2); }, 120, 120},
      {"canvas percent", 100, 60,
       [](TOptionsInfo& o) {
         Canvas(o, 0, 0, false, 0, 0);
         o.canvasInPixel = false;
         o.canvasW2 = 150000;
         o.canvasH2 = 50000;
       },
       150, 30},
      {"canvas portrait", 40, 100,
       [](TOptionsInfo& o) {
         Canvas(o, 70, 30, false, 0, 0);
         o.canvasBasePortrait = true;
       },
       30, 70},
      {"rotate 270", 300, 200,
       [](TOptionsInfo& o) {
         o.UseRotate = o.Rotate = true;
         o.RotateIndex = 270;
       },
       200, 300},
      {"crop outside", 60, 40,
       [](TOptionsInfo& o) {
         o.UseCrop = o.CropUseXY = true;
         o.CropMethod = 0;
         o.CropX = 61;
         o.CropW = 10;
         o.CropH = 10;
       },
       60, 40},
      {"crop partly outside", 60, 40,
       [](TOptionsInfo& o) {
         o.UseCrop = o.CropUseXY = true;
         o.CropMethod = 0;
         o.CropX = 50;
         o.CropY = -5;
         o.CropW = 20;
         o.CropH = 20;
       },
       10, 15},
  };
  for (const TSizeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TOptionsInfo o;
    c.Set(o);
    Picture(c.W, c.H);
    TStepNotes notes;
    ApplyAdvancedOptions(*Img, o, OutputFormatRow(ofPNG), nullptr, &notes);
    ExpectSize(c.NewW, c.NewH);
    // The chain's size is known before it runs.
    TSize planned;
    EXPECT_TRUE(PlannedChainSize(c.W, c.H, o, planned));
    EXPECT_EQ(planned, (TSize{c.NewW, c.NewH}));
    // Every step applied, the crop that misses the picture excepted.
    EXPECT_EQ(notes, String(c.Name) == "crop outside" ? TStepNotes{TStepMiss::CropOutside} : TStepNotes{});
  }
}

// Sizes no picture can have: the library refuses them and the step is
// noted, once however often it misses; the steps after it still run. A
// refused resample leaves the picture as it was (the canvas and the frames
// grow through the bitmap's own resize, whose refusal its tests cover: size
// 0 x 0 below).
TEST_F(PipelineTest, StepsThePictureCannotTakeAreNoted) {
  const TSizeCase cases[] = {
      {"resize", 60, 40, [](TOptionsInfo& o) { InPixels(o, 100000, 100000, false, false, false); }, 60, 40},
      {"smart crop", 60, 40,
       [](TOptionsInfo& o) {
         InPixels(o, 100000, 100000, true, false, false);
         o.SmartCropping = true;
       },
       60, 40},
      {"percent", 60, 40,
       [](TOptionsInfo& o) {
         o.UseResize = o.InPercentage = true;
         o.InPixel = false;
         o.ResizePercentage = 200000000;
       },
       60, 40},
      {"one side", 40, 60, [](TOptionsInfo& o) { OneSide(o, 0, 100000); }, 40, 60},
      {"canvas", 60, 40, [](TOptionsInfo& o) { Canvas(o, 100000, 100000, false, 0, 0); }, 60, 40},
      {"canvas margins", 60, 40, [](TOptionsInfo& o) { Canvas(o, 60000, 60000, true, 2, 2); }, 60, 40},
      {"crop", 60, 40,
       [](TOptionsInfo& o) {
         o.UseCrop = o.CropUseXY = true;
         o.CropMethod = 0;
         o.CropX = o.CropY = 50000;
         o.CropW = o.CropH = 10;
       },
       60, 40},
      {"border", 60, 40,
       [](TOptionsInfo& o) {
         o.UseBorder = o.Frame1 = true;
         o.F1W = 40000;
         o.Frame2 = true;
         o.F2W = 2;
         o.Frame3 = o.InFrame = o.BorderShadow = false;
       },
       64, 44},  // the inner frame only
  };
  const TStepMiss misses[] = {TStepMiss::Resize, TStepMiss::Resize, TStepMiss::Resize,      TStepMiss::Resize,
                              TStepMiss::Canvas, TStepMiss::Canvas, TStepMiss::CropOutside, TStepMiss::Border};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const TSizeCase& c = cases[i];
    SCOPED_TRACE(c.Name);
    TOptionsInfo o;
    c.Set(o);
    Picture(c.W, c.H);
    TStepNotes notes;
    for (int32_t page = 0; page < 2; ++page) {
      Picture(c.W, c.H);
      ApplyAdvancedOptions(*Img, o, OutputFormatRow(ofPNG), nullptr, &notes);
    }
    ExpectSize(c.NewW, c.NewH);
    EXPECT_EQ(notes, TStepNotes{misses[i]});
    TSize planned;
    EXPECT_TRUE(PlannedChainSize(c.W, c.H, o, planned));
    EXPECT_EQ(planned, (TSize{c.NewW, c.NewH}));
    Guard.Take();
  }
}

// Where the pixels land: the cut of the smart crop and the crop, the side a
// canvas grows on, the turn of a rotation.
TEST_F(PipelineTest, PixelsLandWhereTheOptionsSay) {
  Picture(100, 50);
  ResizeSmartCrop(*Img, 30, 30, false, TResampleFilter::rfNearest);  // 60 x 30, the middle 30 columns
  ASSERT_EQ(Bitmap()->Width(), 30);
  EXPECT_NEAR(Bitmap()->PixelRGB(0, 0)->r, 25, 2);
  Picture(60, 40);
  CropToRect(*Img, TCropRect{50, -5, 20, 20});
  ASSERT_EQ(Bitmap()->Width(), 10);
  EXPECT_EQ(*Bitmap()->PixelRGB(0, 0), (TRGB{0, 0, 50}));
  Picture(100, 100);
  ResizeCanvas(*Img, true, 20, 10, clBlue, true, 0, 1, false);  // grows left and at the bottom
  ASSERT_EQ(Bitmap()->Width(), 120);
  EXPECT_EQ(*Bitmap()->PixelRGB(20, 0), (TRGB{0, 0, 0}));
  EXPECT_EQ(*Bitmap()->PixelRGB(0, 0), (TRGB{255, 0, 0}));
  EXPECT_EQ(*Bitmap()->PixelRGB(119, 109), (TRGB{255, 0, 0}));
  Picture(30, 20);
  RotateAndFlip(*Img, false, false, 90);  // clockwise: the bottom-left corner goes to the top-left
  ASSERT_EQ(Bitmap()->Width(), 20);
  EXPECT_EQ(*Bitmap()->PixelRGB(0, 0), (TRGB{0, 19, 0}));
  EXPECT_EQ(*Bitmap()->PixelRGB(19, 29), (TRGB{0, 0, 29}));
  Picture(30, 20);
  RotateAndFlip(*Img, false, false, 270);
  EXPECT_EQ(*Bitmap()->PixelRGB(0, 0), (TRGB{0, 0, 29}));
}

TEST_F(PipelineTest, CropRectangles) {
  struct {
    const char* Name;
    int32_t W, H;
    std::function<void(TOptionsInfo&)> Set;
    TCropRect Expected;
  } cases[] = {
      {"pixels larger than the picture", 50, 40, [](TOptionsInfo& o) { o.CropW = o.CropH = 100; }, {0, 0, 50, 40}},
      {"odd differences",
       51,
       41,
       [](TOptionsInfo& o) {
         o.CropW = 40;
         o.CropH = 30;
       },
       {5, 5, 40, 30}},
      {"switched to the picture",
       40,
       60,
       [](TOptionsInfo& o) {
         o.CropW = 30;
         o.CropH = 20;
       },
       {10, 15, 20, 30}},
      {"at its position",
       60,
       40,
       [](TOptionsInfo& o) {
         o.CropUseXY = true;
         o.CropX = -3;
         o.CropY = 70;
         o.CropW = 30;
         o.CropH = 20;
       },
       {-3, 70, 30, 20}},
      {"ratio 3 x 2 of a square",
       1000,
       1000,
       [](TOptionsInfo& o) {
         o.CropMethod = 2;
         o.CropRW = "3";
         o.CropRH = "2";
       },
       {0, 166, 1000, 667}},
      {"ratio that is no number",
       90,
       60,
       [](TOptionsInfo& o) {
         o.CropMethod = 2;
         o.CropRW = "x";
         o.CropRH = "1";
       },
       {15, 0, 60, 60}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TOptionsInfo o;
    c.Set(o);
    Picture(c.W, c.H);
    EXPECT_EQ(GetCropRect(o, *Img), c.Expected);
  }
}

// The print size gives the resolution that prints the crop at that size.
TEST_F(PipelineTest, PrintCropSetsTheResolution) {
  struct {
    const char* Name;
    int32_t W, H;
    const char *PW, *PH;
    int32_t Unit;
    bool Switch;
    TCropRect Expected;
    int32_t Dpi;
  } cases[] = {
      {"10 x 15 cm", 3000, 2000, "10", "15", 1, false, {833, 0, 1333, 2000}, 339},
      {"4 x 6 in", 1200, 1800, "4", "6", 0, true, {0, 0, 1200, 1800}, 300},
      {"10.16 x 15.24 cm", 1200, 1800, "10.16", "15.24", 1, true, {0, 0, 1200, 1800}, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    O.CropMethod = 1;
    O.CropPW = c.PW;
    O.CropPH = c.PH;
    O.CropUnit = c.Unit;
    O.CropSwitchWH = c.Switch;
    Bitmap()->Allocate(c.W, c.H, TIEPixelFormat::ie24RGB);
    Img->GetImageIO()->Params().SetDpi(72);
    EXPECT_EQ(GetCropRect(O, *Img), c.Expected);
    EXPECT_EQ(Img->GetImageIO()->Params().DpiX, c.Dpi);
    EXPECT_EQ(Img->GetImageIO()->Params().DpiY, c.Dpi);
  }
  // The explicit resolution of the chain decides over the print size's.
  Picture(300, 200);
  O.UseCrop = O.UseDPI = true;
  O.DPIX = 150;
  O.DPIY = 120;
  Run();
  EXPECT_EQ(Img->GetImageIO()->Params().DpiX, 150);
  EXPECT_EQ(Img->GetImageIO()->Params().DpiY, 120);
  O.DPIY = 0;
  Img->GetImageIO()->Params().SetDpi(96);
  Run();
  EXPECT_EQ(Img->GetImageIO()->Params().DpiY, Img->GetImageIO()->Params().DpiX);
  EXPECT_NE(Img->GetImageIO()->Params().DpiX, 150);
}

// Neutral values make no library call, seen as no undo entry.
TEST_F(PipelineTest, NeutralAdjustmentsCallNothing) {
  Img->GetImageProc()->SetAutoUndo(true);
  auto undos = [&](const std::function<void(TOptionsInfo&)>& Set) {
    Picture(20, 20);
    Img->GetImageProc()->ClearAllUndo();
    TOptionsInfo o;
    Set(o);
    ApplyAdjustments(*Img, o);
    return Img->GetImageProc()->UndoCount();
  };
  EXPECT_EQ(undos([](TOptionsInfo&) {}), 0);
  EXPECT_EQ(undos([](TOptionsInfo& o) { o.gamma = 0.999; }), 1);
  EXPECT_EQ(undos([](TOptionsInfo& o) { o.hue = 5; }), 1);
  EXPECT_EQ(undos([](TOptionsInfo& o) { o.blue = -5; }), 1);
  EXPECT_EQ(undos([](TOptionsInfo& o) { o.Sharpen = -2; }), 1);
  // Sharpen needs 5 x 5.
  Img->GetImageProc()->ClearAllUndo();
  Picture(4, 100);
  SharpenOrBlur(*Img, 3);
  EXPECT_EQ(Img->GetImageProc()->UndoCount(), 0);
  Picture(5, 5);
  SharpenOrBlur(*Img, 3);
  EXPECT_EQ(Img->GetImageProc()->UndoCount(), 1);
}

// Brightness and red are two clamped offsets.
TEST_F(PipelineTest, BrightnessAndRedAddUp) {
  Fill(8, 8, TRGB{100, 100, 100});
  O.brightness = 20;
  O.red = 10;
  ApplyAdjustments(*Img, O);
  EXPECT_EQ(*Bitmap()->PixelRGB(3, 3), (TRGB{120, 120, 130}));
  Fill(8, 8, TRGB{0, 0, 240});
  ApplyAdjustments(*Img, O);
  EXPECT_EQ(Bitmap()->PixelRGB(3, 3)->r, 255);
}

// White becomes the brightest tint plus 8, clamped; a 1-bit picture is
// widened first and tinted the same.
TEST_F(PipelineTest, SepiaOnWhiteAndOnOneBit) {
  TRGB tint;
  HSVToRGB(tint, 40, 40, 99);
  const TRGB expected{uint8_t(std::min(tint.b + 8, 255)), uint8_t(std::min(tint.g + 8, 255)),
                      uint8_t(std::min(tint.r + 8, 255))};
  Fill(6, 6, TRGB{255, 255, 255});
  ApplySepia(*Img);
  EXPECT_EQ(*Bitmap()->PixelRGB(5, 5), expected);
  EXPECT_GT(expected.r, expected.b);
  Bitmap()->Allocate(33, 9, TIEPixelFormat::ie1g);
  Bitmap()->Fill(1);
  ApplySepia(*Img);
  ASSERT_EQ(Bitmap()->PixelFormat(), TIEPixelFormat::ie24RGB);
  EXPECT_EQ(*Bitmap()->PixelRGB(32, 8), expected);
}

TEST_F(PipelineTest, TintIsCutToThePicture) {
  Fill(10, 4, TRGB{255, 255, 255});
  std::vector<int32_t> progress;
  TintBitmap(Bitmap(), 5, 2, 100, 100, 0, 0, -255, [&](int32_t P) { progress.push_back(P); });
  EXPECT_EQ(*Bitmap()->PixelRGB(9, 3), (TRGB{0, 0, 0}));
  EXPECT_EQ(*Bitmap()->PixelRGB(4, 3), (TRGB{255, 255, 255}));
  EXPECT_EQ(*Bitmap()->PixelRGB(9, 1), (TRGB{255, 255, 255}));
  EXPECT_EQ(progress, (std::vector<int32_t>{66, 100}));
}

// The border: frames from the picture outward, the inner frame's lines and
// band, the shadow's side, and no alpha channel left.
class PipelineBorder : public PipelineTest {
 public:
  void SetUp() override {
    PipelineTest::SetUp();
    O.Frame1 = O.Frame2 = O.Frame3 = O.InFrame = O.BorderShadow = false;
  }
  TRGB At(int32_t X, int32_t Y) const { return *Bitmap()->PixelRGB(X, Y); }
};

TEST_F(PipelineBorder, FramesGrowFromThePictureOut) {
  Fill(100, 100, TRGB{9, 9, 9});
  O.Frame1 = O.Frame2 = O.Frame3 = true;
  O.F1W = 20, O.F2W = 10, O.F3W = 5;
  O.F1C = clRed, O.F2C = clLime, O.F3C = clBlue;
  Img->SetBackground(clYellow);
  AddBorder(*Img, O);
  ExpectSize(170, 170);
  EXPECT_EQ(At(0, 0), ColorToTRGB(clRed));
  EXPECT_EQ(At(25, 100), ColorToTRGB(clLime));
  EXPECT_EQ(At(34, 100), ColorToTRGB(clBlue));
  EXPECT_EQ(At(135, 135), ColorToTRGB(clBlue));
  EXPECT_EQ(At(35, 35), (TRGB{9, 9, 9}));
  EXPECT_EQ(Img->Background(), clYellow);
  EXPECT_FALSE(Bitmap()->HasAlphaChannel());
}

TEST_F(PipelineBorder, InnerFrameLinesAndBand) {
  const TRGB grey{200, 200, 200}, line = ColorToTRGB(clRed);
  O.InFrame = true;
  O.InFD = 10, O.InFW = 2, O.InFO = 0;
  O.InFC = clRed, O.InFFC = clBlack;
  Fill(100, 80, grey);
  AddBorder(*Img, O);
  ExpectSize(100, 80);
  EXPECT_EQ(At(9, 40), grey);
  EXPECT_EQ(At(10, 40), line);
  EXPECT_EQ(At(11, 40), line);
  EXPECT_EQ(At(12, 40), grey);
  EXPECT_EQ(At(50, 69), line);  // the bottom line, exclusive of H - a
  // Half the strength: alpha Round(127.5) = 128 blends 200 toward 0.
  O.InFO = 50;
  Fill(100, 80, grey);
  AddBorder(*Img, O);
  EXPECT_EQ(At(0, 40).g, 100);
  EXPECT_EQ(At(99, 40).g, 100);
  EXPECT_EQ(At(50, 9).g, 100);
  EXPECT_EQ(At(50, 40), grey);
  // Only the lines with 2a < H: a = 5 of 5..9 on 12 rows.
  O.InFD = 5, O.InFW = 5, O.InFO = 0;
  Fill(40, 12, grey);
  AddBorder(*Img, O);
  EXPECT_EQ(At(20, 5), line);
  EXPECT_EQ(At(20, 6), line);
  EXPECT_EQ(At(20, 4), grey);
  EXPECT_EQ(At(7, 7), grey);
  // A band deeper than the picture covers it and no more.
  O.InFD = 20, O.InFW = 1, O.InFO = 50;
  Fill(16, 16, grey);
  AddBorder(*Img, O);
  EXPECT_EQ(At(8, 8).g, 100);
  EXPECT_FALSE(Bitmap()->HasAlphaChannel());
}

// A negative depth casts the shadow to the left, always downward.
TEST_F(PipelineBorder, ShadowSideAndBackground) {
  O.BorderShadow = true;
  O.RadiusEdit = 2;
  O.DepthEdit = -5;
  O.ShadowBK = clWhite;
  O.ShadowColor = clBlack;
  Fill(40, 40, TRGB{255, 255, 255});
  AddBorder(*Img, O);
  const int32_t w = Bitmap()->Width(), h = Bitmap()->Height();
  ASSERT_GT(w, 40);
  ASSERT_GT(h, 40);
  // The picture in the middle of the grown canvas, the shadow 5 to the left
  // and 5 down: dark left of it and below it, none right of it or above.
  const int32_t left = (w - 40) / 2, top = (h - 40) / 2;
  EXPECT_EQ(At(left + 20, top + 20), (TRGB{255, 255, 255}));
  EXPECT_LT(At(left - 3, top + 20).g, 100);
  EXPECT_LT(At(left + 20, top + 42).g, 100);
  EXPECT_EQ(At(left + 42, top + 20).g, 255);
  EXPECT_EQ(At(left + 20, top - 2).g, 255);
  EXPECT_FALSE(Bitmap()->HasAlphaChannel());
  // A transparent picture leaves over the last frame's colour.
  O.BorderShadow = false;
  O.Frame1 = true;
  O.F1W = 2;
  O.F1C = clRed;
  Fill(10, 10, TRGB{255, 255, 255});
  Bitmap()->AlphaChannel()->Fill(0);
  AddBorder(*Img, O);
  EXPECT_EQ(At(6, 6), ColorToTRGB(clRed));
  EXPECT_FALSE(Bitmap()->HasAlphaChannel());
}

// A transparent picture leaves the inner-frame step over the band's colour,
// whatever the band's strength, before any frame is drawn round it.
TEST_F(PipelineBorder, TransparencyTakesTheInnerFrameColourBeforeTheFrames) {
  O.InFrame = O.Frame1 = true;
  O.InFD = 2, O.InFW = 1;
  O.InFC = clLime, O.InFFC = clBlue;
  O.F1W = 2, O.F1C = clRed;
  for (const int32_t strength : {0, 50}) {
    SCOPED_TRACE(strength);
    O.InFO = strength;
    Fill(20, 20, TRGB{255, 255, 255});
    Bitmap()->AlphaChannel()->Fill(0);
    AddBorder(*Img, O);
    ExpectSize(24, 24);
    EXPECT_EQ(At(12, 12), ColorToTRGB(clBlue));
    EXPECT_EQ(At(0, 12), ColorToTRGB(clRed));
    EXPECT_FALSE(Bitmap()->HasAlphaChannel());
  }
}

TEST(PipelinePlace, SevenPositionsAndOffsets) {
  struct {
    int32_t Position, X, Y;
  } cases[] = {{0, 0, 0},     {1, 270, 0},   {2, 539, 0}, {3, 270, 215}, {4, 0, 429},
               {5, 270, 429}, {6, 539, 429}, {7, 0, 0},   {-1, 0, 0}};
  for (const auto& c : cases) {
    const TPoint p = PlaceOverlay(640, 480, 101, 51, c.Position, 0, 0);
    EXPECT_EQ(p.X, c.X) << c.Position;
    EXPECT_EQ(p.Y, c.Y) << c.Position;
  }
  // Bottom right moved 10 in: the box's lower right corner 10 pixels from the picture's.
  const TPoint p = PlaceOverlay(640, 480, 100, 50, 6, -10, -10);
  EXPECT_EQ(p.X + 100, 630);
  EXPECT_EQ(p.Y + 50, 470);
}

// The watermark: keyed by its bottom-right pixel or by its own alpha, at an
// opacity, cut at the picture's edges, kept when its file goes missing.
class PipelineWatermark : public PipelineTest {
 public:
  void SetUp() override {
    PipelineTest::SetUp();
    IEInitImageIO();
    O.UseWatermark = true;
    O.WaterPosition = 0;
    O.WaterBackground = false;
  }
  // A 10 x 10 picture: white, a red 4 x 4 square at (3, 3); with Alpha its
  // own alpha channel is 128 everywhere.
  String Mark(const String& Name, bool Alpha) {
    TImgIO io(nullptr);
    TIEBitmap* b = io.IEBitmap();
    b->Allocate(10, 10, TIEPixelFormat::ie24RGB);
    for (int32_t y = 0; y < 10; ++y)
      for (int32_t x = 0; x < 10; ++x)
        *b->PixelRGB(x, y) = x >= 3 && x < 7 && y >= 3 && y < 7 ? TRGB{0, 0, 255} : TRGB{255, 255, 255};
    if (Alpha) b->AlphaChannel()->Fill(128);
    const String path = Dir.File(Name);
    io.SaveToFile(path);
    return path;
  }
  // The steps not applied.
  TStepNotes Watermark(const String& Path) {
    O.ImageFilename = UTF8ToUTF16(Path);
    TStepNotes notes;
    ApplyAdvancedOptions(*Img, O, OutputFormatRow(ofPNG), &State, &notes);
    return notes;
  }
  TRGB At(int32_t X, int32_t Y) const { return *Bitmap()->PixelRGB(X, Y); }

  TIETempDir Dir;
  TPipelineState State;
};

TEST_F(PipelineWatermark, KeyedByItsCornerAtAnOpacity) {
  const TRGB blue{255, 0, 0}, red{0, 0, 255};
  const String mark = Mark("mark.png", false);
  Fill(40, 30, blue);
  O.WaterX = 5;
  O.WaterY = 4;
  Watermark(mark);
  ExpectSize(40, 30);
  EXPECT_EQ(At(5 + 4, 4 + 4), red);
  EXPECT_EQ(At(5 + 1, 4 + 1), blue);  // white, the key, is transparent
  EXPECT_EQ(At(0, 0), blue);
  // 30 %: red over blue.
  O.WaterTrans = 30;
  Fill(40, 30, blue);
  Watermark(mark);
  EXPECT_NEAR(At(9, 8).r, 77, 1);
  EXPECT_NEAR(At(9, 8).b, 178, 1);
  // Half outside at the bottom right: cut, the picture keeps its size.
  O.WaterTrans = 100;
  O.WaterPosition = 6;
  O.WaterX = 5;
  O.WaterY = 5;
  Fill(40, 30, blue);
  Watermark(mark);
  ExpectSize(40, 30);
  EXPECT_EQ(At(39, 29), red);
  EXPECT_EQ(At(33, 23), blue);
  // A gray picture takes it in colour.
  O.WaterPosition = 0;
  O.WaterX = O.WaterY = 0;
  Bitmap()->Allocate(20, 20, TIEPixelFormat::ie8g);
  Bitmap()->Fill(0);
  Watermark(mark);
  ASSERT_EQ(Bitmap()->PixelFormat(), TIEPixelFormat::ie24RGB);
  EXPECT_EQ(At(4, 4), red);
  EXPECT_EQ(At(1, 1), (TRGB{0, 0, 0}));
  // Its own background kept in a rounded outline, with a shadow right of it.
  O.WaterBackground = O.WaterRound = O.WaterShadow = true;
  Fill(40, 30, blue);
  Watermark(mark);
  EXPECT_EQ(At(0, 0), blue);
  EXPECT_EQ(At(5, 1), (TRGB{255, 255, 255}));
  EXPECT_LT(At(10, 5).b, 200);
  EXPECT_EQ(At(20, 5), blue);
}

TEST_F(PipelineWatermark, OwnAlphaKeepsThePicturesSize) {
  const TRGB blue{255, 0, 0};
  const String mark = Mark("alpha.png", true);
  Fill(40, 30, blue);
  EXPECT_TRUE(Watermark(mark).empty());
  // White at alpha 128 over blue; the key plays no part.
  EXPECT_NEAR(At(1, 1).r, 128, 1);
  EXPECT_NEAR(At(1, 1).b, 255, 1);
  EXPECT_NEAR(At(4, 4).r, 128, 1);
  EXPECT_NEAR(At(4, 4).b, 127, 1);
  // On a picture with alpha, half outside: the size stays.
  Fill(40, 30, blue);
  Bitmap()->AlphaChannel()->Fill(255);
  O.WaterX = -5;
  O.WaterY = -5;
  EXPECT_TRUE(Watermark(mark).empty());
  ExpectSize(40, 30);
  EXPECT_NEAR(At(0, 0).r, 128, 1);
  EXPECT_EQ(At(20, 20), blue);
}

// After a good watermark, a chosen file that is gone or is no picture draws
// nothing, not the picture read before, and says so.
TEST_F(PipelineWatermark, OnlyTheChosenFileIsEverDrawn) {
  const TRGB blue{255, 0, 0};
  const String text = Dir.File("notes.png"), empty = Dir.File("empty.png");
  ASSERT_TRUE(IEWriteBytesFile(text, {'m', 'i', 'l', 'k', '\n'}));
  ASSERT_TRUE(IEWriteBytesFile(empty, {}));
  for (const String& chosen : {Dir.File("gone.png"), text, empty}) {
    SCOPED_TRACE(chosen);
    for (bool alpha : {false, true}) {
      Fill(40, 30, blue);
      ASSERT_TRUE(Watermark(Mark("alpha.png", true)).empty());
      Fill(40, 30, blue);
      if (alpha) Bitmap()->AlphaChannel()->Fill(255);
      EXPECT_EQ(Watermark(chosen), TStepNotes{TStepMiss::WatermarkUnreadable});
      EXPECT_EQ(At(1, 1), blue);
      EXPECT_EQ(State.WaterImage().Width(), 0);
    }
  }
}

// A step that changes nothing it was asked to is noted, the picture left
// as it was: a crop larger than the picture, a watermark or a text wholly
// beside it. Each reaching the picture by a pixel, or a crop of the
// picture's own size, is no miss.
TEST_F(PipelineWatermark, StepsThatChangeNothingAreNoted) {
  const String mark = Mark("mark.png", false);
  const auto crop = [](int32_t W, int32_t H) {
    return [W, H](TOptionsInfo& o) {
      o.UseCrop = true;
      o.CropMethod = 0;
      o.CropUseXY = false;
      o.CropW = W;
      o.CropH = H;
    };
  };
  const auto water = [&](int32_t X, int32_t Y) {
    return [&mark, X, Y](TOptionsInfo& o) {
      o.UseWatermark = true;
      o.ImageFilename = UTF8ToUTF16(mark);
      o.WaterShadow = o.WaterBackground = false;
      o.WaterPosition = 0;
      o.WaterX = X;
      o.WaterY = Y;
    };
  };
  const auto text = [](int32_t X, int32_t Y) {
    return [X, Y](TOptionsInfo& o) {
      o.UseText = true;
      o.Text = u"Hello";
      o.TextFont = u"Verdana";
      o.TextSize = 12;
      o.TextPosition = 0;
      o.TextBackground = true;
      o.TextBackgroundColor = clRed;
      o.TextX = X;
      o.TextY = Y;
    };
  };
  struct TCase {
    const char* Name;
    std::function<void(TOptionsInfo&)> Set;
    TStepNotes Notes;
  };
  const TCase cases[] = {
      {"crop larger", crop(1200, 900), {TStepMiss::CropLarger}},
      {"crop larger turned", crop(900, 1200), {TStepMiss::CropLarger}},
      {"crop of its size", crop(200, 150), {}},
      {"crop of its size turned", crop(150, 200), {}},
      {"crop larger one way", crop(1200, 100), {}},
      {"watermark beside", water(1000, -1000), {TStepMiss::WatermarkOutside}},
      {"watermark just above", water(0, -10), {TStepMiss::WatermarkOutside}},
      {"watermark by a corner", water(-6, -6), {}},
      {"text beside", text(1000, 1000), {TStepMiss::TextOutside}},
      {"text left", text(-3000, 0), {TStepMiss::TextOutside}},
      {"text on it", text(10, 10), {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TOptionsInfo o;
    o.UseWatermark = false;
    c.Set(o);
    Fill(200, 150, TRGB{255, 0, 0});
    const std::vector<TRGB> before = Pixels();
    TStepNotes notes;
    ApplyAdvancedOptions(*Img, o, OutputFormatRow(ofPNG), &State, &notes);
    EXPECT_EQ(notes, c.Notes);
    if (String(c.Name) == "crop larger one way") ExpectSize(200, 100);
    EXPECT_EQ(Pixels() == before, !c.Notes.empty() || String(c.Name).rfind("crop of", 0) == 0) << c.Name;
  }
}

// The text's variables on a record filled here: the picture's size, the
// target's name, the source's date, the EXIF values as they are written.
class PipelineText : public PipelineTest {
 public:
  void SetUp() override {
    PipelineTest::SetUp();
    IEInitImageIO();
    Source = Dir.File("in.png");
    ASSERT_TRUE(IEWriteBytesFile(Source, {'x'}));
    SetFileDate(Source, EncodeDateTime(2021, 3, 4, 5, 6, 7, 0));
  }
  String Expand(const String& Template, const String& Target = "/out/img.final.jpg") {
    return ExpandTextVariables(Template, *Img, Source, Target, Reader);
  }
  TIOParamsVals& P() { return Img->GetImageIO()->Params(); }

  TIETempDir Dir;
  String Source;
  TimgData Reader{255};
};

TEST_F(PipelineText, VariablesOfTheFileAndThePicture) {
  Bitmap()->Allocate(1024, 768, TIEPixelFormat::ie24RGB);
  EXPECT_EQ(Expand("($a)x($B)"), "1024x768");
  EXPECT_EQ(Expand("($C1)|($c2)|($C3)"), "img.final.jpg|img.final|/out/");
  EXPECT_EQ(Expand("($D1) ($D2)($D3)($D4) ($D5):($D6):($D7)"), "2021-03-04 05:06 20210304 05:06:07");
  // No EXIF: the date taken is the file's; EXIF values are empty; ($SN) stays.
  EXPECT_EQ(Expand("($H1)|($E)($J)($O)|($SN)"), "2021-03-04 05:06||($SN)");
  // A missing source gives empty values, the target's name still.
  EXPECT_EQ(ExpandTextVariables("($A)|($D1)|($C1)", *Img, Dir.File("gone.png"), "/o/t.jpg", Reader), "0||t.jpg");
}

// Values go in as they are and are never read again for variables; the text
// stops at what the picture could show, on a character's start.
TEST_F(PipelineText, OnePassCutToThePicture) {
  Bitmap()->Allocate(8, 8, TIEPixelFormat::ie24RGB);
  P().HasEXIFData = true;
  P().EXIFMake = "($F)($a)";
  P().EXIFModel = "($E)";
  EXPECT_EQ(Expand("($E)|($F)|($A)"), "($F)($a)|($E)|8");
  EXPECT_EQ(ExpandedTextCap(8, 8), kMinExpandedText);
  EXPECT_EQ(ExpandedTextCap(400, 300), 7500u);
  const String whole(kMinExpandedText, 'a');
  EXPECT_EQ(Expand(whole), whole);
  EXPECT_EQ(Expand(whole + "b"), whole + "...");
  const String accent = "\xC3\xA9";
  EXPECT_EQ(Expand(String(kMinExpandedText - 1, 'a') + accent + "b"), String(kMinExpandedText - 1, 'a') + "...");
  // Bytes that are no UTF-8 are cut where they stand, not searched back for a start.
  EXPECT_EQ(Expand(String(kMinExpandedText - 10, 'a') + String(20, '\x80')).size(), kMinExpandedText);
  P().EXIFMake = String(3 * kMinExpandedText, 'm');
  EXPECT_EQ(Expand("x($E)($E)"), "x" + String(kMinExpandedText - 1, 'm') + "...");
}

TEST_F(PipelineText, ExifValuesAsWritten) {
  Bitmap()->Allocate(8, 8, TIEPixelFormat::ie24RGB);
  TIOParamsVals& p = P();
  p.HasEXIFData = true;
  p.FileType = 1;
  p.EXIFMake = String("Maker\0\0", 7);
  p.EXIFModel = String("A\0B", 3);
  p.EXIFDateTimeOriginal = "2019:12:31 23:58:01";
  p.EXIFExposureTime = 0.008;
  p.EXIFExposureBiasValue = 0;
  p.EXIFFNumber = 5.6;
  p.EXIFMaxApertureValue = 3;
  p.EXIFExposureProgram = 3;
  p.EXIFFlash = 0;
  p.EXIFFocalLength = 23.333;
  p.EXIFMeteringMode = 4;
  EXPECT_EQ(Expand("($E)|($F)|($H1)|($J)|($K)|($L)|($M)|($N)|($P)|($Q)|($S)"),
            "Maker|A B|2019-12-31 23:58|1/125 sec|Aperture priority|0 EV|F 5.6|F 2.83|Flash did not fire|23.33 mm| "
            "Multi-spot");
  p.EXIFExposureTime = 2.5;
  p.EXIFFlash = 9;
  p.EXIFMeteringMode = 5;
  EXPECT_EQ(Expand("($J)|($P)|($S)|($O)"), "2.5 sec|Flash fired [compulsory flash mode]|Multi-segment|");
  // Without an exposure time: no bias, no maximum aperture, no "did not fire".
  p.EXIFExposureTime = 0;
  p.EXIFFlash = 0;
  EXPECT_EQ(Expand("($J)|($L)|($N)|($P)"), "|||");
  // A date that is not one is not taken.
  p.EXIFDateTimeOriginal = "2019:1x:31 23:58:01";
  EXPECT_EQ(Expand("($H1)"), "2021-03-04 05:06");
}

// The Canon camera settings give the ISO only when there are all 33 of them:
// a block of 20 holds a value at index 16, but it is not the ISO.
TEST_F(PipelineText, CanonSettingsIso) {
  Bitmap()->Allocate(8, 8, TIEPixelFormat::ie24RGB);
  TIOParamsVals& p = P();
  p.HasEXIFData = true;
  p.EXIFMake = "Canon";
  struct Case {
    uint16_t Count, Value;
    const char* Iso;
  };
  for (const Case c :
       {Case{33, 17, "ISO 100"}, Case{33, 15, "Auto"}, Case{33, 19, "ISO 400"}, Case{33, 20, ""}, Case{20, 17, ""}}) {
    // One SHORT entry, tag 1, its values after the directory.
    std::vector<uint8_t> note = {1, 0, 1, 0, 3, 0, uint8_t(c.Count), 0, 0, 0, 14, 0, 0, 0};
    for (uint16_t i = 0; i < c.Count; ++i) note.insert(note.end(), {uint8_t(i == 16 ? c.Value : 1), 0});
    p.EXIFMakerNote.Data()->Clear();
    p.EXIFMakerNote.Data()->Write(note.data(), int32_t(note.size()));
    p.EXIFMakerNote.Update();
    EXPECT_EQ(Expand("($O)"), c.Iso) << c.Count << " values, " << c.Value;
  }
}

// The same values from camera files, tied to the numbers exiftool reads.
class PipelineXcheckText : public PipelineText {
 public:
  void Load(const String& Path) {
    Source = Path;
    Img->GetImageIO()->Params().JPEGAdjustOrientation = true;
    Img->GetImageIO()->LoadFromFileByContent(Path);
  }
};

TEST_F(PipelineXcheckText, CameraFiles) {
  const String exif = String(kGoexifDir) + "/";
  REQUIRE_FIXTURE(exif + "sample1.jpg", "golang-github-rwcarlsen-goexif-dev");
  IE_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl");
  IE_REQUIRE_TOOL("convert", "imagemagick");
  Load(exif + "sample1.jpg");
  EXPECT_EQ(ToolText({"exiftool", "-n", "-s3", "-ExposureTime", "-FNumber", "-FocalLength", "-FocalLengthIn35mmFormat",
                      "-MeteringMode", "-ExposureProgram", exif + "sample1.jpg"}),
            "0.008\n4.5\n23.33\n35\n3\n3");
  EXPECT_EQ(Expand("($J)|($M)|($N)|($Q)|($R)|($S)|($K)"),
            "1/125 sec|F 4.5|F 2.83|23.33 mm|35 mm|Spot|Aperture priority");
  Load(exif + "samples/has-lens-info.jpg");
  EXPECT_EQ(ToolText({"exiftool", "-n", "-s3", "-ISO", "-MeteringMode", exif + "samples/has-lens-info.jpg"}), "50\n5");
  EXPECT_EQ(Expand("($O)|($S)"), "ISO 50|Multi-segment");
  // A Canon head without an EXIF ISO, on a picture of its own: the camera
  // settings' ISO.
  const String base = Dir.File("base.jpg"), canon = Dir.File("canon.jpg");
  ASSERT_EQ(IERunTool({"convert", "-size", "16x16", "xc:gray", base}).ExitStatus, 0);
  const std::string jpeg = ReadBytes(base);
  const std::string app1 = FirstApp1(ReadBytes(exif + "samples/2006-12-10-23-58-20-sep-2006-12-10-23-58-20a.jpg"));
  ASSERT_FALSE(app1.empty());
  std::ofstream(canon, std::ios::binary) << jpeg.substr(0, 2) << app1 << jpeg.substr(2);
  EXPECT_EQ(ToolText({"exiftool", "-s3", "-CameraISO", canon}), "Auto");
  Load(canon);
  EXPECT_EQ(Expand("($O)"), "Auto");
  // Values exiftool writes. It takes the maximum aperture as an F-number and
  // stores its APEX value (3.17), which reads back as F 3 to two decimals.
  const String written = Dir.File("written.jpg");
  ASSERT_EQ(IERunTool({"convert", "-size", "16x16", "xc:gray", written}).ExitStatus, 0);
  ASSERT_EQ(IERunTool({"exiftool", "-q", "-overwrite_original", "-ExposureTime=0.008", "-FNumber=5.6",
                       "-MaxApertureValue=3", "-Flash#=0", "-FocalLength=18", "-FocalLengthIn35mmFormat=27", written})
                .ExitStatus,
            0);
  EXPECT_EQ(ToolText({"exiftool", "-n", "-s3", "-ExposureTime", "-FNumber", "-Flash", "-FocalLength",
                      "-FocalLengthIn35mmFormat", "-MaxApertureValue", written}),
            "0.008\n5.6\n0\n18\n27\n2.99999999538124");
  Load(written);
  EXPECT_EQ(Expand("($J)|($M)|($N)|($P)|($Q)|($R)"), "1/125 sec|F 5.6|F 3|Flash did not fire|18 mm|27 mm");
}

TEST(PipelineTextParts, DatesAndNulls) {
  EXPECT_EQ(ParseExifDateTime("2006:12:10 23:58:20"), EncodeDateTime(2006, 12, 10, 23, 58, 20, 0));
  EXPECT_EQ(ParseExifDateTime("2006:13:10 23:58:20"), 0);
  EXPECT_EQ(ParseExifDateTime("2006:12:10"), 0);
  EXPECT_EQ(FormatDatePart(1, 0), "");
  EXPECT_EQ(FormatDatePart(8, 1000), "");
  EXPECT_EQ(TrimWideNulls(String("a\0b\0\0", 5)), "a b");
}

// The drawn block: nothing for a blank text or no opacity, the background
// box opaque at 100, long text kept inside the wrap width.
TEST_F(PipelineText, DrawnBox) {
  TPipelineState state;
  state.Source = Source;
  O.UseText = true;
  O.TextFont = u"Verdana";
  O.TextSize = 12;
  O.TextPosition = 0;
  O.TextShadow = false;
  O.TextBackground = true;
  O.TextBackgroundColor = clRed;
  O.TextRound = false;
  auto draw = [&](const char16_t* Text, int32_t Trans) {
    Fill(200, 120, TRGB{255, 0, 0});
    O.Text = Text;
    O.TextTrans = Trans;
    ApplyAdvancedOptions(*Img, O, OutputFormatRow(ofPNG), &state);
  };
  const std::vector<TRGB> blue = [&] {
    Fill(200, 120, TRGB{255, 0, 0});
    return Pixels();
  }();
  draw(u"  ", 100);
  EXPECT_EQ(Pixels(), blue);
  draw(u"Hello", 0);
  EXPECT_EQ(Pixels(), blue);
  draw(u"Hello", 100);
  EXPECT_EQ(*Bitmap()->PixelRGB(1, 1), ColorToTRGB(clRed));
  EXPECT_EQ(*Bitmap()->PixelRGB(199, 119), (TRGB{255, 0, 0}));
  ExpectSize(200, 120);
  // A long text wraps at 188 (100 at least) and stays inside it.
  draw(u"one two three four five six seven eight nine ten eleven twelve thirteen", 100);
  int32_t right = 0, bottom = 0;
  for (int32_t y = 0; y < 120; ++y)
    for (int32_t x = 0; x < 200; ++x)
      if (*Bitmap()->PixelRGB(x, y) == ColorToTRGB(clRed)) right = std::max(right, x), bottom = std::max(bottom, y);
  EXPECT_LE(right, 188 + 8);
  EXPECT_GT(bottom, 25);  // more than one line
  // Without a background only the glyphs change the picture.
  O.TextBackground = false;
  O.TextColor = clWhite;
  draw(u"Hello", 100);
  EXPECT_EQ(*Bitmap()->PixelRGB(1, 1), (TRGB{255, 0, 0}));
  EXPECT_NE(Pixels(), blue);
}

// The text splits into lines as the options window's string list splits it:
// a break at the end adds no line, a second one adds an empty line.
TEST_F(PipelineText, ABreakAtTheEndAddsNoLine) {
  TPipelineState state;
  state.Source = Source;
  O.UseText = O.TextBackground = true;
  O.TextPosition = 0;
  O.TextShadow = false;
  O.TextSize = 10;
  auto draw = [&](const char16_t* Text) {
    Fill(120, 80, TRGB{255, 0, 0});
    O.Text = Text;
    ApplyAdvancedOptions(*Img, O, OutputFormatRow(ofPNG), &state);
    return Pixels();
  };
  const std::vector<TRGB> one = draw(u"Hello");
  EXPECT_TRUE(draw(u"Hello\r\n") == one);
  EXPECT_TRUE(draw(u"Hello\n") == one);
  EXPECT_FALSE(draw(u"Hello\r\n\r\n") == one);
}

// Only the part of a text box that lies on the picture is made: a box cut by
// the picture's edges shows there what the whole box shows, shadow and
// rounded corners included. The same box is drawn whole on a larger picture
// and cut on a smaller one (the wrap width is the same), left and top by the
// offsets, top by the bottom position.
TEST_F(PipelineText, ABoxCutByThePictureShowsWhatTheWholeBoxShows) {
  TPipelineState state;
  state.Source = Source;
  O.UseText = true;
  O.Text = u"The quick brown fox jumps over the lazy dog\r\nsecond line\r\n\r\nand the last one";
  O.TextFont = u"Verdana";
  O.TextSize = 12;
  O.TextShadow = true;
  O.TextRound = true;
  O.TextColor = clYellow;
  O.TextBackgroundColor = clRed;
  const TRGB field{200, 80, 20};
  auto draw = [&](int32_t W, int32_t H, int32_t Position, int32_t X, int32_t Y) {
    Fill(W, H, field);
    O.TextPosition = Position;
    O.TextX = X;
    O.TextY = Y;
    ApplyAdvancedOptions(*Img, O, OutputFormatRow(ofPNG), &state);
    TImgIO io(nullptr);
    io.IEBitmap()->Assign(Bitmap());
    io.SaveToFile((ArtifactDir() / ("pipeline-text-cut-" + std::to_string(W) + "x" + std::to_string(H) + "-" +
                                    std::to_string(O.TextBackground) + ".png"))
                      .string());
    return Pixels();
  };
  for (bool background : {false, true}) {
    SCOPED_TRACE(background ? "on its background" : "keyed");
    O.TextBackground = background;
    const std::vector<TRGB> whole = draw(250, 200, 0, 0, 0);
    const std::vector<TRGB> leftTop = draw(200, 120, 0, -50, -30);
    const std::vector<TRGB> wholeBottom = draw(250, 200, 4, 0, 0);
    const std::vector<TRGB> top = draw(250, 40, 4, 0, 0);
    int32_t differ = 0, inked = 0;
    for (int32_t y = 0; y < 120; ++y)
      for (int32_t x = 0; x < 200; ++x) {
        differ += leftTop[size_t(y * 200 + x)] != whole[size_t((y + 30) * 250 + x + 50)];
        inked += leftTop[size_t(y * 200 + x)] != field;
      }
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 250; ++x) differ += top[size_t(y * 250 + x)] != wholeBottom[size_t((y + 160) * 250 + x)];
    EXPECT_EQ(differ, 0);
    EXPECT_GT(inked, 500);
  }
}

// Coverage of the drawn glyphs, whatever the font: white text on a blue
// field reaches white only when opaque, and a word wider than the wrap width
// ends in three dots, low marks on the baseline where the letters stand tall.
TEST_F(PipelineText, GlyphCoverage) {
  TPipelineState state;
  state.Source = Source;
  O.UseText = true;
  O.TextFont = u"Verdana";
  O.TextSize = 12;
  O.TextPosition = 0;
  O.TextShadow = false;
  O.TextRound = false;
  O.TextColor = clWhite;
  auto draw = [&](const char16_t* Text, int32_t Trans, bool Background) {
    Fill(200, 120, TRGB{255, 0, 0});
    O.Text = Text;
    O.TextTrans = Trans;
    O.TextBackground = Background;
    ApplyAdvancedOptions(*Img, O, OutputFormatRow(ofPNG), &state);
  };
  // The brightest green of the picture: 0 on the field, 255 in opaque ink.
  auto brightest = [&] {
    uint8_t g = 0;
    for (const TRGB& c : Pixels()) g = std::max(g, c.g);
    return g;
  };
  draw(u"Hello", 100, false);
  EXPECT_EQ(brightest(), 255);
  draw(u"Hello", 50, false);
  EXPECT_GT(brightest(), 60);
  EXPECT_LT(brightest(), 250);

  // On a black box, the ink's columns: the box stays in the wrap width (188)
  // and the last three runs of ink are dots, low and short against the line.
  O.TextBackgroundColor = clBlack;
  draw(std::u16string(80, u'W').c_str(), 100, true);
  auto ink = [&](int32_t X, int32_t Y) { return Bitmap()->PixelRGB(X, Y)->g >= 128; };
  int32_t top = 120, bottom = -1, boxRight = -1;
  for (int32_t y = 0; y < 120; ++y)
    for (int32_t x = 0; x < 200; ++x) {
      if (*Bitmap()->PixelRGB(x, y) == TRGB{0, 0, 0}) boxRight = std::max(boxRight, x);
      if (ink(x, y)) top = std::min(top, y), bottom = std::max(bottom, y);
    }
  ASSERT_GE(bottom, top);
  EXPECT_LE(boxRight, 188 + 8);
  struct Run {
    int32_t Top = 120, Bottom = -1;
  };
  std::vector<Run> runs;
  bool inRun = false;
  for (int32_t x = 0; x < 200; ++x) {
    Run column;
    for (int32_t y = 0; y < 120; ++y)
      if (ink(x, y)) column.Top = std::min(column.Top, y), column.Bottom = y;
    if (column.Bottom < 0) {
      inRun = false;
      continue;
    }
    if (!inRun) runs.emplace_back();
    inRun = true;
    runs.back().Top = std::min(runs.back().Top, column.Top);
    runs.back().Bottom = std::max(runs.back().Bottom, column.Bottom);
  }
  ASSERT_GE(runs.size(), 4u);
  const int32_t line = bottom - top + 1;
  for (size_t i = runs.size() - 3; i < runs.size(); ++i) {
    EXPECT_LE(runs[i].Bottom - runs[i].Top + 1, line / 3) << "run " << i;
    EXPECT_GE(runs[i].Top, top + line / 2) << "run " << i;
  }
  EXPECT_GT(runs.front().Bottom - runs.front().Top + 1, line / 2);
}

// A text far longer than the picture can show costs what the picture does:
// no allocation grows with the text (the lines far below the picture are
// not laid out, a line is cut to what its rows can show), and the picture
// shows what the part of the text that can show gives.
TEST_F(PipelineText, ALongTextCostsWhatThePictureShows) {
  TPipelineState state;
  state.Source = Source;
  O.UseText = O.TextBackground = true;
  O.TextPosition = 0;
  O.TextSize = 10;
  O.TextShadow = false;
  auto draw = [&](const String& Text, size_t* Largest) {
    Fill(200, 150, TRGB{255, 0, 0});
    TIEAllocPeak peak;
    DrawTextBlock(*Img, state, O, Text);
    if (Largest != nullptr) *Largest = peak.Largest();
    return Pixels();
  };
  auto repeat = [](const char* Part, int32_t Count) {
    String s;
    for (int32_t i = 0; i < Count; ++i) s += Part;
    return s;
  };
  const struct {
    const char* Name;
    String Long, Shown;
  } cases[] = {
      {"many lines", repeat("a line\r\n", 100000), repeat("a line\r\n", 40)},
      {"many words", repeat("word ", 200000), repeat("word ", 2000)},
      {"one long word", String(size_t(1) << 20, 'x'), String(2000, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    size_t largest = 0;
    const std::vector<TRGB> drawn = draw(c.Long, &largest);
    EXPECT_LT(largest, size_t(1) << 20);
    EXPECT_TRUE(drawn == draw(c.Shown, nullptr));
  }
}

// A box taller than the rows made at a time is made in bands that meet
// without a seam: the same box shows the same pixels whichever of its rows
// the bands start at (the box above the picture's top, or the picture
// taller), shadow, rounded corners and the crisp text included; and no
// allocation reaches the picture's size.
TEST_F(PipelineText, ATallBoxIsMadeInBandsWithoutSeams) {
  TPipelineState state;
  state.Source = Source;
  O.UseText = O.TextShadow = O.TextRound = true;
  O.TextPosition = 0;
  O.TextSize = 12;
  O.TextTrans = 70;
  O.TextColor = clYellow;
  O.TextBackgroundColor = clNavy;
  String text;
  for (int32_t i = 0; i < 100; ++i)
    text += "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore " +
            std::to_string(i) + "\r\n";
  constexpr int32_t kW = 600, kH = 3000, kLift = 100;
  auto draw = [&](int32_t H, int32_t Y, size_t* Largest) {
    Fill(kW, H, TRGB{40, 160, 90});
    O.TextY = Y;
    TIEAllocPeak peak;
    DrawTextBlock(*Img, state, O, text);
    if (Largest != nullptr) *Largest = peak.Largest();
    return Pixels();
  };
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "on its background" : "keyed");
    O.TextBackground = background;
    size_t largest = 0;
    const std::vector<TRGB> lifted = draw(kH, -kLift, &largest);
    TImgIO io(nullptr);
    io.IEBitmap()->Assign(Bitmap());
    io.SaveToFile((ArtifactDir() / (String("pipeline-text-tall-") + (background ? "box" : "keyed") + ".png")).string());
    const std::vector<TRGB> taller = draw(kH + kLift, 0, nullptr);
    EXPECT_TRUE(std::equal(lifted.begin(), lifted.end(), taller.begin() + ptrdiff_t(kLift) * kW));
    EXPECT_LT(largest, size_t(kW) * kH * 3 / 2);
  }
}

// A line cut to the rows that can show lays out there as the whole line
// does, wrapped at the width it is cut for or at the block's few pixels
// more: words past those rows, a word or a run of blanks far wider than a
// row, tabs, text that is not UTF-8 and letters of several bytes.
TEST(PipelineTextCut, ALineCutToItsRowsShowsThereWhatTheWholeLineShows) {
  constexpr int32_t kWrap = 150, kRows = 3;
  TBitmap bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetSize(kWrap + 16, 80);
  TCanvas* canvas = bitmap.Canvas();
  canvas->Font()->SetName("Verdana");
  canvas->Font()->SetSize(12);
  TEXTMETRIC metrics{};
  GetTextMetrics(canvas->Handle(), &metrics);
  bitmap.SetSize(kWrap + 16, kRows * metrics.tmHeight);
  auto drawn = [&](String Text, int32_t Width, uint32_t Align) {
    canvas->Brush()->SetStyle(TBrushStyle::bsSolid);
    canvas->Brush()->SetColor(clWhite);
    canvas->FillRect(TRect{0, 0, bitmap.Width(), bitmap.Height()});
    canvas->Brush()->SetStyle(TBrushStyle::bsClear);
    TRect r{0, 0, Width, bitmap.Height()};
    DrawText(canvas->Handle(), Text, &r, DT_WORDBREAK | DT_WORD_ELLIPSIS | DT_NOPREFIX | Align);
    std::vector<uint8_t> pixels;
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
      const auto* row = static_cast<const uint8_t*>(bitmap.ScanLine(y));
      pixels.insert(pixels.end(), row, row + size_t(bitmap.Width()) * 3);
    }
    return pixels;
  };
  auto repeat = [](const String& Part, int32_t Count) {
    String s;
    for (int32_t i = 0; i < Count; ++i) s += Part;
    return s;
  };
  const String words = repeat("some words ", 5000);
  const struct {
    const char* Name;
    String Line;
  } cases[] = {
      {"words", words},
      {"a word wider than a row", String(50000, 'x') + " and after it"},
      {"blanks wider than a row first", String(5000, ' ') + words},
      {"blanks wider than a row between", "one" + String(5000, ' ') + words},
      {"tabs", repeat("a\tbb\t ", 10000)},
      {"not UTF-8", repeat("caf\xE9 au lait ", 5000)},
      {"letters of several bytes", repeat("\xE6\x97\xA5\xE6\x9C\xAC \xC3\xA9t\xC3\xA9 ", 5000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const String cut = CutTextToRows(canvas, c.Line, kWrap, kRows);
    EXPECT_LT(cut.size(), size_t(1000));
    for (const int32_t width : {kWrap, kWrap + 8})
      for (const uint32_t align : {DT_LEFT, DT_CENTER})
        EXPECT_TRUE(drawn(c.Line, width, align) == drawn(cut, width, align)) << width << " " << align;
  }
}

// A file through the road with the chain as its advanced options: turned a
// quarter clockwise, its width set to 20 and made gray.
class PipelineRoad : public PipelineTest, public IConvertQuestions {
 public:
  TOverwriteReply AskOverwrite(const String&) override { return TOverwriteReply::Yes; }
  bool ShowError(const String&) override { return true; }
};

// A picture with a side longer than the output format holds fails at
// once, its row naming the limit, instead of failing in the writer with
// no reason; a format that holds it writes it.
TEST_F(PipelineRoad, APictureTheFormatCannotHoldFailsByName) {
  IEInitImageIO();
  TIETempDir dir;
  const String source = dir.File("in.png");
  {
    TImgIO io(nullptr);
    io.IEBitmap()->Allocate(60, 40, TIEPixelFormat::ie24RGB);
    io.IEBitmap()->Fill(clBlue);
    io.SaveToFile(source);
  }
  TIOParas paras;
  TConvertRoad road(this,
                    [](int32_t Slot) { return Slot >= ctNotImage ? ConvertRunText(Slot) : std::to_string(Slot); });
  TConvertSwitches switches;
  switches.AdvancedOptions = true;
  switches.AskOverwrite = false;
  O.UseResize = O.InPixel = true;
  O.PreserveAspectRatio = false;
  O.resizeWidth = kJpegMaxSide + 500;
  O.resizeHeight = 8;
  const struct {
    TOutputFormatIndex Format;
    const char* Name;
    bool Written;
  } cases[] = {{ofJPEG, "out.jpg", false}, {ofGIF, "out.gif", false}, {ofPNG, "out.png", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    road.Failure.clear();
    const String target = dir.File(c.Name);
    road.ConvertFile(MakeConvertJob(c.Format, paras, O, switches), source, target, false, nullptr, nullptr);
    EXPECT_EQ(FastFileExists(target), c.Written);
    EXPECT_EQ(road.Failure.find("JPEG: 65,500 pixels a side, GIF: 65,535") != String::npos, !c.Written) << road.Failure;
  }
  TImgIO out(nullptr);
  out.LoadFromFile(dir.File("out.png"));
  EXPECT_EQ(out.IEBitmap()->Width(), kJpegMaxSide + 500);
}

TEST_F(PipelineRoad, ConvertedFileGetsTheOptions) {
  IEInitImageIO();
  TIETempDir dir;
  const String source = dir.File("in.png"), target = dir.File("out.png");
  {
    // Top half red, bottom half blue.
    TImgIO io(nullptr);
    io.IEBitmap()->Allocate(60, 40, TIEPixelFormat::ie24RGB);
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 60; ++x) *io.IEBitmap()->PixelRGB(x, y) = y < 20 ? TRGB{0, 0, 255} : TRGB{255, 0, 0};
    io.SaveToFile(source);
  }
  TIOParas paras;
  TConvertRoad road(this, [](int32_t Slot) { return std::to_string(Slot); });
  TConvertSwitches switches;
  switches.AdvancedOptions = true;
  O.UseRotate = O.Rotate = true;
  O.RotateIndex = 90;
  OneSide(O, 0, 20);
  O.UseEffects = O.grayScale = true;
  ASSERT_TRUE(road.ConvertFile(MakeConvertJob(ofPNG, paras, O, switches), source, target, false, nullptr, nullptr));
  TImgIO out(nullptr);
  out.LoadFromFile(target);
  TIEBitmap* b = out.IEBitmap();
  ASSERT_EQ(b->Width(), 20);
  ASSERT_EQ(b->Height(), 30);
  // The bottom (blue) half turned to the left, the red to the right, gray.
  auto gray = [&](int32_t X, int32_t Y) {
    if (b->PixelFormat() == TIEPixelFormat::ie8g) return b->GetPixel8(X, Y);
    const TRGB c = *b->PixelRGB(X, Y);
    EXPECT_EQ(c.r, c.g);
    EXPECT_EQ(c.g, c.b);
    return c.r;
  };
  const uint8_t blue = (255 * IEGrayWeightBlue) / 100, red = (255 * IEGrayWeightRed) / 100;
  EXPECT_NEAR(gray(2, 15), blue, 2);
  EXPECT_NEAR(gray(17, 15), red, 2);
  // Off, the file keeps its size.
  switches.AdvancedOptions = false;
  ASSERT_TRUE(road.ConvertFile(MakeConvertJob(ofPNG, paras, O, switches), source, target, false, nullptr, nullptr));
  out.LoadFromFile(target);
  EXPECT_EQ(out.IEBitmap()->Width(), 60);
}

}  // namespace
