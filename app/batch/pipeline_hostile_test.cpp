// Hostile option files and crafted photos through the conversion road: each
// case writes its options to an option file, reads it back as the options
// window loads one, and converts a small camera photo with them. A step
// that cannot be done leaves the picture as it was; a long text, a long or
// self-naming EXIF value and a file of zeros cost what the picture costs,
// not what the input asks for. The time and memory of the same cases are
// measured by bench/hostile_bench.cpp.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/batch/convertroad.h"
#include "app/batch/outputformat.h"
#include "app/batch/pipeline.h"
#include "app/settings/commonclass.h"
#include "app/settings/marloutils.h"
#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/io/core/testsupport/xcheck.h"
#include "imaging/io/metadata/exifreader.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/processing/imgproc.h"
#include "imaging/views/view/imgview_testing.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/files.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/tempdir_testing.h"

namespace {

// A camera photo of W x H: a gradient with a bright spot, saved as JPEG
// with the EXIF make and model given.
void MakeCameraPhoto(const String& Path, int32_t W, int32_t H, const String& Make, const String& Model) {
  TImgIO io(nullptr);
  TIEBitmap* b = io.IEBitmap();
  b->Allocate(W, H, TIEPixelFormat::ie24RGB);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      const int32_t d = (x - W / 3) * (x - W / 3) + (y - H / 2) * (y - H / 2);
      const auto spot = static_cast<uint8_t>(d < 400 ? 80 : 0);
      *b->PixelRGB(x, y) = TRGB{uint8_t(60 + spot), uint8_t(y * 150 / H + spot), uint8_t(x * 200 / W + 40)};
    }
  TIOParamsVals& p = io.Params();
  p.HasEXIFData = true;
  p.EXIFMake = Make;
  p.EXIFModel = Model;
  p.EXIFDateTimeOriginal = "2020:05:06 07:08:09";
  p.JPEGQuality = 90;
  io.SaveJPEGFile(Path);
  ASSERT_FALSE(io.AbortFlag) << Path;
}

void WriteZeros(const String& Path, size_t Bytes) {
  std::ofstream out(Path, std::ios::binary);
  const std::vector<char> block(size_t(1) << 20, 0);
  for (size_t left = Bytes; left > 0; left -= std::min(left, block.size()))
    out.write(block.data(), static_cast<std::streamsize>(std::min(left, block.size())));
}

// The options through an option file, read back as the options window reads
// one; nil when the file is refused.
std::unique_ptr<TOptionsInfo> ThroughOptionFile(TOptionsInfo& O, const String& Path) {
  RegisterConvertSettingsClasses();
  {
    TMemoryStream stream;
    WriteComponent(&stream, &O);
    stream.SaveToFile(Path);
  }
  try {
    TMemoryStream file;
    file.LoadFromFile(Path);
    std::unique_ptr<TComponent> read(ReadComponent(&file));
    if (dynamic_cast<TOptionsInfo*>(read.get()) == nullptr) return nullptr;
    return std::unique_ptr<TOptionsInfo>(static_cast<TOptionsInfo*>(read.release()));
  } catch (const Exception&) {
    return nullptr;
  }
}

// Every option off but the text, in the top-left corner on a box.
void TextOnly(TOptionsInfo& O, const std::u16string& Text) {
  O.UseText = true;
  O.Text = Text;
  O.TextPosition = 0;
  O.TextSize = 10;
  O.TextBackground = true;
  O.TextBackgroundColor = clRed;
}

class PipelineHostileRoad : public TImgViewTest, public IConvertQuestions, public IConvertProgress {
 public:
  void SetUp() override {
    TImgViewTest::SetUp();
    IEInitImageIO();
    Photo = Dir.File("photo.jpg");
    MakeCameraPhoto(Photo, kWidth, kHeight, "Camera maker", "Model 1");
    Paras.PNGCompression = 1;
  }

  // Converts Source to a PNG with the options as read from an option file;
  // the result kind. Expanded receives the text's variables as the text step
  // sees them.
  int32_t Convert(const String& Source, TOptionsInfo& O, const String& Output) {
    std::unique_ptr<TOptionsInfo> read = ThroughOptionFile(O, Dir.File("options.ccf"));
    EXPECT_NE(read, nullptr);
    if (!read) return 0;
    TConvertRoad road(this, [](int32_t Slot) { return std::to_string(Slot); });
    TPipelineState state;
    road.Paras = &Paras;
    road.Progress = this;
    road.Switches.Format = &OutputFormatRow(ofPNG);
    road.Switches.AdvancedOptions = true;
    road.Switches.AskOverwrite = false;
    road.ApplyAdvancedOptions = [&](TImgView& Img) {
      state.Source = road.CurrentSource;
      state.Target = road.CurrentTarget;
      Expanded = ExpandTextVariables(UTF16ToUTF8(read->Text), Img, state.Source, state.Target, state.ExifReader());
      ApplyAdvancedOptions(Img, *read, OutputFormatRow(ofPNG), &state);
    };
    Kind = 0;
    DeleteFile(Output);
    road.ConvertFile(Source, Output, false, nullptr, nullptr);
    return Kind;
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

  TOverwriteReply AskOverwrite(const String&) override { return TOverwriteReply::Yes; }
  bool ShowError(const String&) override { return true; }
  void AddFileRow(int32_t, const String&, const String&, const String&) override {}
  void ReportFileResult(int32_t K, const String&, const String&, const String& Status, int64_t, int64_t) override {
    Kind = K;
    Row = Status;
  }
  bool Cancelled() const override { return false; }
  void SetCancelled(bool) override {}
  void FileEnded() override {}
  void KeepResponsive() override {}
  void QuestionOpen(bool) override {}

  static constexpr int32_t kWidth = 160, kHeight = 120;
  TIETempDir Dir;
  String Photo;
  TIOParas Paras;
  int32_t Kind = 0;
  String Row, Expanded;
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
  MakeCameraPhoto(exifPhoto, kWidth, kHeight, make, "Model");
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
  MakeCameraPhoto(photo, kWidth, kHeight, make, model);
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
    EXPECT_FALSE(FastFileExists(out));
    TOptionsInfo o;
    o.UseWatermark = true;
    o.ImageFilename = UTF8ToUTF16(zeros);
    const String marked = Dir.File("marked.png");
    EXPECT_EQ(Convert(Photo, o, marked), crNewFile) << Row;
    int32_t w = 0, h = 0;
    EXPECT_TRUE(Pixels(marked, w, h) == plain);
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
