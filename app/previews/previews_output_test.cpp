// Every preview against the file the batch writes: the options dialog's live
// samples, the adjustments preview and the conversion preview, page by page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/batch/outputformat.h"
#include "app/batch/pipeline.h"
#include "app/convert/batchconverttab.h"
#include "app/input/inputtree.h"
#include "app/options/advancedoptions.h"
#include "app/previews/aopreview.h"
#include "app/previews/previewforadjustments.h"
#include "app/previews/previews_testing.h"
#include "app/settings/commonclass.h"
#include "app/settings/marloutils.h"
#include "app/settings/optionsdata.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/io/metadata/exif_testing.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/views/view/imgview.h"
#include "platform/gui/headless.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/files.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/tempdir_testing.h"
#include "platform/vcl/comctrls_treeview.h"
#include "platform/vcl/dialog_script_testing.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinpagecontrol.h"
#include "skin/controls/skinspinedit.h"

namespace fs = std::filesystem;

namespace {

// A picture as a preview showed it or as a file holds it.
struct TSeenPicture {
  TIEBitmap Pixels;
  int32_t DpiX = 0, DpiY = 0;
  // For a file this is its size on disk from GetFileSize64; for the conversion preview it is the
  // window's FOutputSize, so the preview's reported size and the written file's size can be
  // compared directly.
  int64_t Bytes = 0;
};

// Each test gets its own folder under the temp directory from TPreviewsTest, which is removed when
// the fixture is destroyed; the helpers below make the inputs, run the tab and read each preview
// into a TSeenPicture.
class PreviewsAgainstOutput : public TPreviewsTest {
 public:
  PreviewsAgainstOutput() : TPreviewsTest("previews-output-") {}
  // A W x H photo-like JPEG with a camera make in its EXIF.
  String Photo(const String& Name, int32_t W, int32_t H) {
    // The view is only a holder for a bitmap and an image IO, so the picture can be saved with a
    // chosen JPEG quality.
    TImgView view(nullptr);
    TIEBitmap* b = view.GetIEBitmap();
    b->Allocate(W, H, TIEPixelFormat::ie24RGB);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x)
        *b->PixelRGB(x, y) = TRGB{uint8_t(x * 255 / W), uint8_t(60 + y * 150 / H), uint8_t((x + y) % 64 * 3)};
    // The JPEG is first saved without EXIF under a "plain-" name, then read back as bytes so an
    // EXIF segment can be spliced in.
    const String plain = (Dir / ("plain-" + Name)).string();
    view.GetImageIO()->Params().JPEGQuality = 95;
    view.GetImageIO()->SaveToFile(plain);
    exiftest::TTiffBuilder tiff(false);
    const int32_t ifd0 = tiff.AddIfd();
    // Tag 0x010F is the EXIF Make tag; IFD0 holds only this one entry.
    tiff.Ascii(ifd0, 0x010F, "Harbour Optics");
    String bytes = exiftest::ReadFile(plain);
    // Offset 2 is just past the JPEG start-of-image marker, so the APP1 segment becomes the file's
    // first segment.
    bytes.insert(2, exiftest::ExifApp1(tiff.Build()));
    const String path = (Dir / Name).string();
    exiftest::WriteFile(path, bytes);
    return path;
  }
  // A 60 x 40 PNG whose left half is half transparent.
  String Mark() {
    TImgView view(nullptr);
    TIEBitmap* b = view.GetIEBitmap();
    b->Allocate(60, 40, TIEPixelFormat::ie24RGB);
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 60; ++x) {
        *b->PixelRGB(x, y) = TRGB{40, uint8_t(x * 4), 220};
        // Columns 0..29 get alpha 128 and columns 30..59 get 255, which splits the 60-pixel width
        // in half.
        b->AlphaChannel()->SetPixel8(x, y, x < 30 ? 128 : 255);
      }
    const String path = (Dir / "mark.png").string();
    view.GetImageIO()->SaveToFile(path);
    return path;
  }
  // Source alone in the input list, selected.
  void OnlyInput(const String& Source) {
    Tab->InputTree().ClearInputList();
    Tab->AddPathsToInputList({Source}, 0);
    // The pump lets the tree take in the added path before item 0 is looked up and selected.
    Pump();
    Tab->InputTree().TreeView->SetSelected(Tab->InputTree().TreeView->Items()->Item(0));
  }
  // Serializes the options' published properties through WriteComponent; equal strings mean equal
  // option sets, which is how ConversionPreview checks that a preview left the live options alone.
  static String Bytes(TOptionsInfo& O) {
    TMemoryStream stream;
    WriteComponent(&stream, &O);
    return String(static_cast<const char*>(stream.Memory()), size_t(stream.Size()));
  }
  static void Decode(const String& File, TSeenPicture& Out) {
    TImgIO io(nullptr);
    // Loads by content rather than by extension, so the format in the file decides the decoder.
    io.LoadFromFileByContent(File);
    Out.Pixels.Assign(io.IEBitmap());
    Out.DpiX = io.Params().DpiX, Out.DpiY = io.Params().DpiY;
    Out.Bytes = GetFileSize64(File);
  }
  // What a run of the tab writes for Source with the advanced options O
  // (nil: the live ones), decoded.
  void Written(const String& Source, TSeenPicture& Out, const TOptionsInfo* O = nullptr) {
    const String target = (Dir / (Tab->OutputFormat->ItemIndex() == ofJPEG ? "out.jpg" : "out.png")).string();
    // Deleting the target first means each call decodes only what this run wrote.
    fs::remove(target);
    // MakeJob(nullptr) builds the job from the live options; ASSERT_* only returns from this
    // helper, so callers still go on after a failure here.
    ASSERT_TRUE(Tab->ConvertFile(Tab->MakeJob(O), Source, target, false, nullptr, nullptr));
    ASSERT_TRUE(Tab->LastFailure().empty()) << Tab->LastFailure();
    Decode(target, Out);
  }
  // The dialog's Preview: the window's result, its size in bytes and its
  // resolution; the live options stay as they were while it shows.
  void ConversionPreview(TSeenPicture& Out) {
    // Taken before the window opens, then compared inside the modal window and again after it
    // closes.
    const String live = Bytes(Dialog->Options());
    TDialogScript script;
    // The script expects one modal form; its callback runs while that form shows, then the "Close"
    // caption is pressed to end it.
    script.Expect(TScriptKind::ModalForm)
        .Do([&](TScriptTarget t, const auto& fail) {
          Headless().AdvanceClock(100);
          auto* w = dynamic_cast<TAOPreview*>(t.Form);
          if (w == nullptr) return fail("not the conversion preview");
          EXPECT_TRUE(Bytes(Dialog->Options()) == live) << "a preview changes the live options";
          EXPECT_TRUE(w->FFailure.empty()) << w->FFailure;
          // Pixels, resolution and size are read from the window itself before it closes.
          Out.Pixels.Assign(w->Img->GetIEBitmap());
          Out.DpiX = w->Img->GetImageIO()->Params().DpiX, Out.DpiY = w->Img->GetImageIO()->Params().DpiY;
          Out.Bytes = w->FOutputSize;
        })
        .PressCaption("Close");
    // Opens the modal preview; the script's step runs during this call, and Verify checks that the
    // expected form came.
    Dialog->BntPreviewClick(nullptr);
    script.Verify();
    EXPECT_TRUE(Bytes(Dialog->Options()) == live) << "the live options after the preview";
  }
  // The adjustments preview over Source, its picture held adjusted.
  void AdjustmentsPreview(TSeenPicture& Out) {
    auto window = std::make_unique<TPreviewForAdjustments>(*Dialog);
    // Showing and pumping lets the window draw its picture before the preview button is pressed.
    window->Show();
    Pump();
    // The adjusted picture is shown only while the button is held, so it is copied between
    // mouse-down and mouse-up.
    window->BntPreviewMouseDown(nullptr);
    Out.Pixels.Assign(window->Img->GetIEBitmap());
    window->BntPreviewMouseUp(nullptr);
  }
  // Layer 1 of View over Under, as the view shows it.
  static void Composed(TImgView* View, TIEBitmap& Under) {
    // With fewer than two layers there is nothing to compose, and Under stays as it was.
    if (View->GetLayerCount() < 2) return;
    const TIELayer* l = View->GetLayer(1);
    // Converts Under to 24-bit RGB in place, changing the caller's bitmap.
    Under.SetPixelFormat(TIEPixelFormat::ie24RGB);
    for (int32_t y = 0; y < l->Bitmap->Height(); ++y)
      for (int32_t x = 0; x < l->Bitmap->Width(); ++x) {
        const int32_t px = l->PosX + x, py = l->PosY + y;
        // Layer pixels that fall outside Under are clipped, so layers placed at an edge are also
        // handled.
        if (px < 0 || py < 0 || px >= Under.Width() || py >= Under.Height()) continue;
        const int32_t a = l->Bitmap->AlphaChannel()->GetPixel8(x, y);
        TRGB& o = *Under.PixelRGB(px, py);
        const TRGB& c = *l->Bitmap->PixelRGB(x, y);
        // Rounded blend: a = 128, Below = 0, Over = 255 gives (0 + 32640 + 127) / 255 = 128.
        auto mix = [a](uint8_t Below, uint8_t Over) { return uint8_t((Below * (255 - a) + Over * a + 127) / 255); };
        // Each channel is blended only with the same channel of the layer.
        o = TRGB{mix(o.b, c.b), mix(o.g, c.g), mix(o.r, c.r)};
      }
  }
  // How many pixels differ by more than Tolerance in a channel; sizes must
  // agree.
  static int32_t Differing(TIEBitmap& A, TIEBitmap& B, int32_t Tolerance) {
    EXPECT_EQ(A.Width(), B.Width());
    EXPECT_EQ(A.Height(), B.Height());
    // A size mismatch counts as every pixel of A differing, so any expected zero fails.
    if (A.Width() != B.Width() || A.Height() != B.Height()) return A.Width() * A.Height();
    // Both bitmaps are converted in place, so the callers' pixel formats change.
    A.SetPixelFormat(TIEPixelFormat::ie24RGB);
    B.SetPixelFormat(TIEPixelFormat::ie24RGB);
    int32_t n = 0;
    for (int32_t y = 0; y < A.Height(); ++y)
      for (int32_t x = 0; x < A.Width(); ++x) {
        const TRGB a = *A.PixelRGB(x, y), b = *B.PixelRGB(x, y);
        // The channels are promoted to int before subtracting, so 10 against 250 differs by 240
        // rather than wrapping.
        if (std::abs(a.r - b.r) > Tolerance || std::abs(a.g - b.g) > Tolerance || std::abs(a.b - b.b) > Tolerance) ++n;
      }
    return n;
  }
};

// With a resize before it, the text page's sample names the picture the
// text step finds, as the written file does, and the file a run writes.
TEST_F(PreviewsAgainstOutput, TheTextSampleReadsThePictureTheTextStepFinds) {
  BootDialog();
  Tab->OutputFormat->SetItemIndex(ofPNG);
  const String source = Photo("wide.jpg", 640, 400);
  OnlyInput(source);
  TOptionsInfo shown;
  shown.UseText = true, shown.Text = u"($A)x($B)";
  // With the aspect kept, 640 x 400 in a 300 x 300 box gives 300 x 187.5, rounded to 188.
  shown.UseResize = true, shown.InPixel = true, shown.resizeWidth = 300, shown.resizeHeight = 300;
  shown.PreserveAspectRatio = true;
  Dialog->LoadOptions(shown);
  // The sample's size must match the size the step computes after the resize.
  EXPECT_EQ(Dialog->PreviewText(*Dialog->Snapshot()), "300x188");
  TSeenPicture written;
  Written(source, written, Dialog->Snapshot().get());
  EXPECT_EQ(written.Pixels.Width(), 300);
  EXPECT_EQ(written.Pixels.Height(), 188);

  Dialog->ResizeWidth->SetValue(200);
  // 200 / 640 of 400 is exactly 125, so the sample follows the spin edit's new width.
  EXPECT_EQ(Dialog->PreviewText(*Dialog->Snapshot()), "200x125") << "a new resize makes the picture again";
  Dialog->MemoText->Lines()->SetText("($C1) ($B)");
  // The expected text uses the planned destination's file name, so the sample names the file a run
  // would write.
  const String target = ExtractFileName(Tab->PlannedDestination(source));
  ASSERT_FALSE(target.empty());
  EXPECT_EQ(Dialog->PreviewText(*Dialog->Snapshot()), target + " 125");

  // Showing the window loads the live options: the picture's values go in
  // after.
  Dialog->Show();
  Dialog->Pages->SetActivePageIndex(7);
  shown.Text = u"($A) x ($B)\r\n($C1)", shown.resizeWidth = 200, shown.TextSize = 20;
  Dialog->LoadOptions(shown);
  Pump();
  // The page is saved as an artifact for inspection; only its capture is checked, not its pixels.
  std::unique_ptr<TBitmap> page = WindowPixels(Dialog->Handle(), true);
  ASSERT_TRUE(page != nullptr);
  EXPECT_TRUE(SavePng(*page, (ArtifactDir() / "text-sample-after-a-resize.png").string()));
}

// Page by page, what the dialog's sample, the adjustments preview (where
// they show the page) and the conversion preview show is what the batch
// writes, with the live options untouched by any preview.
TEST_F(PreviewsAgainstOutput, PreviewsShowWhatTheBatchWrites) {
  BootDialog();
  const String mark = Mark();
  // The text and watermark pages use photos of the views' own sizes, so a sample's layer lies on
  // the picture the way the written file is laid out.
  const int32_t textW = Dialog->ImgView1->Width(), textH = Dialog->ImgView1->Height();
  const int32_t waterW = Dialog->ImgView2->Width(), waterH = Dialog->ImgView2->Height();
  enum TSample { NoSample, TextSample, WatermarkSample, BorderSample };
  const struct {
    const char* Name;
    int32_t W, H;      // the photo converted
    TSample Sample;    // the dialog's live sample of the page
    bool Adjustments;  // the adjustments preview shows the page
    int32_t Format;
    bool KeepExif;
    std::function<void(TOptionsInfo&)> Set;
  } pages[] = {
      {"crop", 160, 100, NoSample, true, ofPNG, false,
       [](TOptionsInfo& O) {
         O.UseCrop = true, O.CropMethod = 0, O.CropUseXY = true, O.CropX = 10, O.CropY = 5, O.CropW = 90;
         O.CropH = 60, O.CropLossless = false;
       }},
      {"rotate and flip", 120, 80, NoSample, true, ofPNG, false,
       [](TOptionsInfo& O) { O.UseRotate = true, O.FlipHorizontal = true, O.Rotate = true, O.RotateIndex = 90; }},
      {"resize", 120, 80, NoSample, true, ofPNG, false,
       [](TOptionsInfo& O) {
         // With the aspect kept, 120 x 80 in a 45 x 45 box gives 45 x 30.
         O.UseResize = true, O.InPixel = true, O.resizeWidth = 45, O.resizeHeight = 45, O.PreserveAspectRatio = true;
       }},
      {"adjustments before the resize", 120, 80, NoSample, true, ofPNG, false,
       [](TOptionsInfo& O) {
         O.UseEffects = true, O.AdjustBeforeResize = true, O.lightness = 30, O.Sharpen = 3, O.Sepia = true;
         O.UseResize = true, O.InPercentage = true, O.InPixel = false, O.ResizePercentage = 50000;
       }},
      {"canvas", 120, 80, NoSample, false, ofPNG, false,
       [](TOptionsInfo& O) {
         // The 150 x 90 canvas is larger than the 120 x 80 photo, so the background colour shows
         // in the written file.
         O.UseCanvasResize = true, O.canvasInPixel = true, O.canvasW = 150, O.canvasH = 90;
         O.canvasBackgroundColor = TColor(0x30A050);
       }},
      {"resolution", 120, 80, NoSample, false, ofPNG, false,
       [](TOptionsInfo& O) { O.UseDPI = true, O.DPIX = 300, O.DPIY = 150; }},
      {"border with an inner frame and shadow", 120, 80, BorderSample, false, ofPNG, false,
       [](TOptionsInfo& O) {
         O.UseBorder = true, O.Frame1 = true, O.F1W = 6, O.Frame2 = true, O.F2W = 2;
         O.InFrame = true, O.InFD = 8, O.InFW = 2, O.InFO = 40, O.BorderShadow = true;
       }},
      {"watermark with alpha and a shadow", waterW, waterH, WatermarkSample, false, ofPNG, false,
       [&](TOptionsInfo& O) {
         O.UseWatermark = true, O.ImageFilename = UTF8ToUTF16(mark);
         O.WaterPosition = 4, O.WaterX = 10, O.WaterY = -10, O.WaterShadow = true, O.WaterTrans = 70;
       }},
      {"text lines with file and EXIF variables", textW, textH, TextSample, false, ofPNG, false,
       [](TOptionsInfo& O) {
         O.UseText = true;
         O.Text = u"($A) x ($B)\nby ($E)\non ($D2)";
         O.TextAlign = 1, O.TextPosition = 3, O.TextX = 12, O.TextY = -20;
         O.TextFont = u"DejaVu Sans", O.TextSize = 15, O.TextColor = TColor(0x00FFFF);
         O.TextBackground = false, O.TextShadow = true, O.TextTrans = 80;
       }},
      // Resized to the sample's own size, so the sample's layer lies on the
      // written picture.
      {"text variables after a resize, on a rounded box cut at the edge", textW * 2, textH * 2, TextSample, false,
       ofPNG, false,
       [&](TOptionsInfo& O) {
         O.UseResize = true, O.InPixel = true, O.PreserveAspectRatio = true;
         O.resizeWidth = textW, O.resizeHeight = textH;
         O.UseText = true, O.Text = u"($E)\n($A) x ($B) pixels";
         O.TextPosition = 6, O.TextX = 25, O.TextY = 0;
         O.TextFont = u"DejaVu Sans", O.TextSize = 12;
         O.TextBackground = true, O.TextBackgroundColor = TColor(0x802010), O.TextRound = true, O.TextTrans = 100;
       }},
      {"colour depth", 120, 80, NoSample, false, ofPNG, false,
       [](TOptionsInfo& O) { O.UseColorDepth = true, O.colorDepthIndex = 16; }},
      {"JPEG saved with its EXIF", 120, 80, NoSample, false, ofJPEG, true,
       [](TOptionsInfo& O) {
         O.UseResize = true, O.InPercentage = true, O.InPixel = false, O.ResizePercentage = 75000;
       }},
  };
  // Gives each page's photo a distinct file name, photo0.jpg, photo1.jpg and so on.
  int32_t n = 0;
  for (const auto& page : pages) {
    SCOPED_TRACE(page.Name);
    Tab->OutputFormat->SetItemIndex(page.Format);
    // EXIF is kept only for the page that sets KeepExif, the JPEG one.
    Form->Settings()->IOPara->JPEGKeepEXIF = page.KeepExif;
    const String source = Photo("photo" + std::to_string(n++) + ".jpg", page.W, page.H);
    OnlyInput(source);
    // The live options go back to defaults before each page, so settings from one page never carry
    // into the next.
    CopyPublished(Dialog->Options(), TOptionsInfo());
    TOptionsInfo shown;
    page.Set(shown);
    Dialog->LoadOptions(shown);

    TSeenPicture previewed, written, plain;
    ConversionPreview(previewed);
    // Makes the dialog's values the live options, which Written uses when no options are given.
    ASSERT_TRUE(Dialog->StoreOptions());
    Written(source, written);
    // The preview must match the written file exactly: pixels with tolerance 0, byte count and
    // both resolutions.
    EXPECT_EQ(Differing(previewed.Pixels, written.Pixels, 0), 0);
    EXPECT_EQ(previewed.Bytes, written.Bytes);
    EXPECT_EQ(previewed.DpiX, written.DpiX);
    EXPECT_EQ(previewed.DpiY, written.DpiY);
    const TOptionsInfo none;
    Written(source, plain, &none);
    // Any one difference counts: width, height, horizontal resolution, or a pixel more than 3 away
    // in some channel from the run with default options.
    const bool changed = plain.Pixels.Width() != written.Pixels.Width() ||
                         plain.Pixels.Height() != written.Pixels.Height() || plain.DpiX != written.DpiX ||
                         Differing(plain.Pixels, written.Pixels, 3) > 0;
    EXPECT_TRUE(changed) << "the page changed nothing in the written file";

    if (page.Adjustments) {
      TSeenPicture adjusted;
      AdjustmentsPreview(adjusted);
      // Only the pages marked Adjustments are checked, and those must match the written file
      // exactly.
      EXPECT_EQ(Differing(adjusted.Pixels, written.Pixels, 0), 0) << "the adjustments preview";
    }
    if (page.Sample == BorderSample) {
      const String sample = (Dir / "sample.bmp").string();
      TImgIO io(nullptr);
      // The border sample's source picture is saved as a BMP, so the batch can run the same border
      // step on it.
      io.IEBitmap()->Assign(Dialog->SampleJPEGImage2.get());
      io.SaveToFile(sample);
      Dialog->RefreshBorderSample();
      TSeenPicture bordered;
      Written(sample, bordered);
      // The dialog's bordered sample must match the batch's result within 3 per channel.
      EXPECT_EQ(Differing(*Dialog->Img3->GetIEBitmap(), bordered.Pixels, 3), 0) << "the border sample";
    } else if (page.Sample != NoSample) {
      // The layer over the picture the step is drawn on: the written one
      // without the step.
      TOptionsInfo without;
      CopyPublished(without, Dialog->Options());
      (page.Sample == TextSample ? without.UseText : without.UseWatermark) = false;
      TSeenPicture under;
      Written(source, under, &without);
      TImgView* view = page.Sample == TextSample ? Dialog->ImgView1 : Dialog->ImgView2;
      // Redraws the page's sample layer; layer 1 is then blended over the written picture without
      // the step and compared with the full result.
      page.Sample == TextSample ? Dialog->RefreshTextLayer() : Dialog->RefreshWatermarkLayer();
      ASSERT_EQ(view->GetLayerCount(), 2);
      Composed(view, under.Pixels);
      EXPECT_EQ(Differing(under.Pixels, written.Pixels, 3), 0) << "the page's sample";
    }
  }
}

}  // namespace
