/*
 * Runs the adjustments preview inside a booted advanced-options dialog and checks it from outside
 * by pumping headless messages. The tests cover how gamma converts between edit and slider, the
 * timer that turns a burst of slider moves into one thumbnail render, and the cache behind the
 * held full preview. They also cover reloading after the resize options change, zoom keys and zoom
 * buttons, focus on pointing, and values written back to the dialog on closing. Further tests
 * check ranges read from the binding table and save screenshots in two skins. Every test calls
 * BootDialog first, then opens the window itself or through the dialog's preview button.
 */
#include "app/previews/previewforadjustments.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "app/batch/pipeline.h"
#include "app/convert/batchconverttab.h"
#include "app/input/inputtree.h"
#include "app/main/mainwindow_testing.h"
#include "app/previews/previews_testing.h"
#include "app/options/advancedoptions.h"
#include "app/settings/commonclass.h"
#include "app/settings/marloutils.h"
#include "app/settings/optionsdata.h"
#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/views/view/imgview.h"
#include "platform/gui/headless.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/tempdir_testing.h"
#include "platform/rtl/tools_testing.h"
#include "platform/vcl/comctrls_treeview.h"
#include "platform/vcl/dialog_script_testing.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skingauge.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinpanel.h"
#include "skin/controls/skinspinedit.h"
#include "skin/controls/slider.h"
#include "skin/engine/controlbase/plainpanes.h"
#include "skin/engine/controlbase/skinintf.h"
#include "skin/engine/data/skindata.h"
#include "skin/engine/data/storedskin.h"
#include "skin/engine/form/skinform.h"

namespace fs = std::filesystem;

namespace {

class PreviewForAdjustments : public TPreviewsTest {
 public:
  // Dir, Tab, Dialog, Pump and BootDialog are used below as members of TPreviewsTest; the string
  // is handed to its constructor unchanged.
  PreviewForAdjustments() : TPreviewsTest("adjpreview-") {}
  // A 120 x 80 picture: a colour ramp with a dark square.
  String Picture(const String& Name) {
    // The picture is drawn into a throwaway view's bitmap and saved under Dir, so each test gets a
    // real file to load.
    TImgView view(nullptr);
    TIEBitmap* b = view.GetIEBitmap();
    b->Allocate(120, 80, TIEPixelFormat::ie24RGB);
    // The dark square covers x 41 to 79 and y 21 to 59. Elsewhere red is 2x, green 100 + y and
    // blue 250 - x, so pixel (5, 5), read by several tests, is {10, 105, 245}, and 2x stays below
    // 256 because x < 120.
    for (int32_t y = 0; y < 80; ++y)
      for (int32_t x = 0; x < 120; ++x)
        *b->PixelRGB(x, y) = x > 40 && x < 80 && y > 20 && y < 60
                                 ? TRGB{30, 40, 50}
                                 : TRGB{uint8_t(x * 2), uint8_t(100 + y), uint8_t(250 - x)};
    const String path = (Dir / Name).string();
    view.GetImageIO()->SaveToFile(path);
    return path;
  }
  // The window shown (not modally) over one input file.
  TPreviewForAdjustments* Open() {
    // The window copies its tree from the dialog tab's input list, so the file must be there
    // before construction; Pump then lets the showing load it before the test reads the views.
    Tab->AddPathsToInputList({Picture("a.bmp")}, 0);
    Window = new TPreviewForAdjustments(*Dialog);
    Window->Show();
    Pump();
    return Window;
  }

  TPreviewForAdjustments* Window = nullptr;
};

TEST_F(PreviewForAdjustments, AnEmptyInputListOpensNoWindow) {
  BootDialog();
  TDialogScript script;
  // With an empty list the dialog's button brings up a modal Information box, which the script
  // answers. The component scan then proves no preview window was left behind.
  script.ExpectModalForm("Information").PressCaption("OK");
  Dialog->BntEffectsPreviewClick(nullptr);
  script.Verify();
  for (int32_t i = 0; i < Dialog->ComponentCount(); ++i)
    EXPECT_EQ(dynamic_cast<TPreviewForAdjustments*>(Dialog->Components(i)), nullptr);
}

TEST_F(PreviewForAdjustments, GammaEditAndSliderConvert) {
  BootDialog();
  Open();
  const int32_t g = TPreviewForAdjustments::kGamma;
  // Gamma's slider holds gamma x 100: an edit of 2.5 puts the slider at 250, and slider 37 gives
  // 0.37. The reset button is visible while the pair is off neutral, and clicking it puts the
  // slider back at 100, that is gamma 1.
  Window->Edit[g]->SetValue(2.5);
  EXPECT_EQ(Window->Slide[g]->Value(), 250);
  Window->Slide[g]->SetValue(37);
  EXPECT_DOUBLE_EQ(Window->Edit[g]->Value(), 0.37);
  EXPECT_TRUE(Window->R[g]->Visible());
  Window->R[g]->OnClick(Window->R[g]);
  EXPECT_EQ(Window->Slide[g]->Value(), 100);
  EXPECT_FALSE(Window->R[g]->Visible());
}

TEST_F(PreviewForAdjustments, ABurstOfSliderMovesRendersTheAfterThumbnailOnce) {
  BootDialog();
  Open();
  // The 120 x 80 picture fits into 200 x 150 with its 3 : 2 aspect kept, so the width is 200 and
  // the height is 80 x 200 / 120 = 133.
  EXPECT_EQ(Window->Img1->GetIEBitmap()->Width(), 200);
  EXPECT_EQ(Window->Img1->GetIEBitmap()->Height(), 133);
  const int32_t before = Window->ThumbnailRenders();
  // The edit follows each move at once, but the render waits for SliderTimer, so four moves render
  // nothing until the clock advances and Pump fires the timer once.
  for (int32_t v : {10, 20, 30, 40}) Window->Slide[1]->SetValue(v);
  EXPECT_EQ(Window->Edit[1]->Value(), 40);
  EXPECT_EQ(Window->ThumbnailRenders(), before);
  Headless().AdvanceClock(10);
  Pump();
  EXPECT_EQ(Window->ThumbnailRenders(), before + 1);
  // Brightness 40 must change the after thumbnail at pixel (5, 5) against the before one.
  EXPECT_NE(*Window->Img2->GetIEBitmap()->PixelRGB(5, 5), *Window->Img1->GetIEBitmap()->PixelRGB(5, 5));
}

// The same values again come from the cache; a change computes again.
TEST_F(PreviewForAdjustments, HoldingAgainWithTheSameValuesUsesTheCache) {
  BootDialog();
  Open();
  const TRGB plain = *Window->Img->GetIEBitmap()->PixelRGB(5, 5);
  // The first press with all values neutral renders nothing (count 0). Contrast 50 makes the
  // second press render (count 1), and the release restores the plain picture. The third press has
  // the same key and is served from the cache, so the count stays 1. Checking Negative changes the
  // key, and the fourth press renders again (count 2), with the progress bar hidden once the press
  // returns.
  Window->BntPreviewMouseDown(nullptr);
  EXPECT_EQ(Window->PreviewRenders(), 0) << "neutral values: nothing to show";
  Window->Edit[2]->SetValue(50);
  Window->BntPreviewMouseDown(nullptr);
  const TRGB adjusted = *Window->Img->GetIEBitmap()->PixelRGB(5, 5);
  EXPECT_NE(adjusted, plain);
  Window->BntPreviewMouseUp(nullptr);
  EXPECT_EQ(*Window->Img->GetIEBitmap()->PixelRGB(5, 5), plain);
  Window->BntPreviewMouseDown(nullptr);
  EXPECT_EQ(Window->PreviewRenders(), 1);
  EXPECT_EQ(*Window->Img->GetIEBitmap()->PixelRGB(5, 5), adjusted);
  Window->BntPreviewMouseUp(nullptr);
  Window->ChkNegative->SetChecked(true);
  Window->BntPreviewMouseDown(nullptr);
  EXPECT_EQ(Window->PreviewRenders(), 2);
  EXPECT_FALSE(Window->PBar->Visible());
}

// The dialog's window, shown modally from the colour page: a change of the
// resize options loads the file again at its new size on the next showing.
TEST_F(PreviewForAdjustments, NewResizeOptionsReloadTheFileOnTheNextShowing) {
  BootDialog();
  Tab->AddPathsToInputList({Picture("a.bmp")}, 0);
  // Each showing presses the dialog's preview button; the script checks the modal window's picture
  // width and the file path on the status line, then closes it with Escape.
  auto show = [&](int32_t Width) {
    TDialogScript script;
    script.Expect(TScriptKind::ModalForm)
        .Do([&, Width](TScriptTarget t, const auto& fail) {
          auto* window = dynamic_cast<TPreviewForAdjustments*>(t.Form);
          if (window == nullptr) return fail("not the adjustments preview");
          EXPECT_EQ(window->Img->GetIEBitmap()->Width(), Width);
          EXPECT_EQ(window->StatusText2->Caption(), (Dir / "a.bmp").string());
        })
        .Key(VK_ESCAPE);
    Dialog->BntEffectsPreviewClick(nullptr);
    script.Verify();
  };
  // The first showing gets the file's own width, 120. The resize is then set to 60 x 40 pixels and
  // the order box's click handler is called directly, after which the next showing must find width
  // 60.
  show(120);
  Dialog->ChkApplyResize->SetChecked(true);
  Dialog->ChkInPixel->SetChecked(true);
  Dialog->ResizeWidth->SetValue(60);
  Dialog->ResizeHeight->SetValue(40);
  Dialog->ChkAdjustBeforeResizeClick(nullptr);
  show(60);
}

// With the adjustments before the resize, the held picture is the unresized
// one adjusted and then resized, as the conversion makes it.
TEST_F(PreviewForAdjustments, AdjustBeforeResizeAdjustsTheUnresizedPicture) {
  BootDialog();
  // The resize is to 50 x 40 with the aspect not kept, so the height is exactly 40, and the
  // adjustments come before the resize.
  Dialog->ChkApplyResize->SetChecked(true);
  Dialog->ChkInPixel->SetChecked(true);
  Dialog->ResizeWidth->SetValue(50);
  Dialog->ResizeHeight->SetValue(40);
  Dialog->ResizeChkAspect->SetChecked(false);
  Dialog->ChkAdjustBeforeResize->SetChecked(true);
  Open();
  ASSERT_EQ(Window->Img->GetIEBitmap()->Width(), 50);
  // Edit[6] and Edit[10] are the lightness and sharpen pairs, the same two values set on o below.
  Window->Edit[6]->SetValue(40);
  Window->Edit[10]->SetValue(3);
  Window->BntPreviewMouseDown(nullptr);

  // The expected picture is made independently of the window: the file is loaded, the same two
  // values are applied, and it is resized with the filter selected in the dialog. Every third
  // pixel in each direction must then match.
  TImgView expected(nullptr);
  expected.GetImageIO()->LoadFromFileByContent((Dir / "a.bmp").string());
  TOptionsInfo o;
  o.lightness = 40, o.Sharpen = 3;
  ApplyAdjustments(expected, o);
  ResizeToPixels(expected, 50, 40, false, false, false, ResizeFilterOf(Dialog->ResizeFilterList->ItemIndex()));
  TIEBitmap* held = Window->Img->GetIEBitmap();
  ASSERT_EQ(held->Height(), 40);
  for (int32_t y = 0; y < 40; y += 3)
    for (int32_t x = 0; x < 50; x += 3) ASSERT_EQ(*held->PixelRGB(x, y), *expected.GetIEBitmap()->PixelRGB(x, y));
}

TEST_F(PreviewForAdjustments, DigitKeysZoomAndAgainFit) {
  BootDialog();
  Open();
  const double fit = FitZoom(Window->Img);
  const struct {
    uint16_t Key;
    double Zoom;
  } steps[] = {{'5', 500}, {'5', fit}, {'1', 100}, {'A', fit}, {VK_NUMPAD3, 300}, {'B', std::min(fit, 100.0)}};
  for (const auto& s : steps) {
    uint16_t key = s.Key;
    Window->ImgKeyDown(Window->Img, key, TShiftState{});
    EXPECT_NEAR(Window->Img->Zoom(), s.Zoom, 0.01) << "key " << s.Key;
  }
  // The caption rounds the final zoom by adding 0.5 and truncating: a fit of 83.4 becomes 83.9 and
  // shows as 83.
  EXPECT_EQ(Window->Caption(),
            FormatMessageArgs("Preview for Adjustments %1% %", std::to_string(int64_t(std::min(fit, 100.0) + 0.5))));
}

// Each file opens centred at 100 %, also after the last one was scrolled to
// its corner.
TEST_F(PreviewForAdjustments, EachFileOpensCentred) {
  BootDialog();
  std::vector<String> files;
  for (const char* name : {"a.bmp", "b.bmp"}) {
    TImgView view(nullptr);
    // At 2400 x 1600 the picture overflows the view at 100 %, so both maximum origins are positive
    // and centring can be measured, within 1 pixel of half.
    view.GetIEBitmap()->Allocate(2400, 1600, TIEPixelFormat::ie24RGB);
    view.GetIEBitmap()->Fill(128);
    files.push_back((Dir / name).string());
    view.GetImageIO()->SaveToFile(files.back());
  }
  Tab->AddPathsToInputList(files, 0);
  Window = new TPreviewForAdjustments(*Dialog);
  Window->Show();
  Pump();
  TImgView* img = Window->Img;
  ASSERT_EQ(img->GetIEBitmap()->Width(), 2400);
  ASSERT_NEAR(img->Zoom(), 100, 0.01);
  ASSERT_GT(img->MaxOriginX(), 0);
  ASSERT_GT(img->MaxOriginY(), 0);
  EXPECT_NEAR(img->ViewOriginX(), img->MaxOriginX() / 2, 1);
  EXPECT_NEAR(img->ViewOriginY(), img->MaxOriginY() / 2, 1);
  // Scrolling to the corner before switching files checks that the second file is centred again
  // rather than left at the old origin.
  img->SetViewOrigin(img->MaxOriginX(), img->MaxOriginY());
  Window->TreeView->SetSelected(Window->TreeView->Items()->Item(1));
  Pump();
  ASSERT_EQ(Window->StatusText2->Caption(), files[1]);
  EXPECT_NEAR(img->ViewOriginX(), img->MaxOriginX() / 2, 1);
  EXPECT_NEAR(img->ViewOriginY(), img->MaxOriginY() / 2, 1);
}

// A file that holds no picture (a TIFF copy cut to its header) shows none:
// the status line says why, never a size of what the failed load left.
TEST_F(PreviewForAdjustments, AnUnreadableFileShowsWhyNotASize) {
  BootDialog();
  const String cut = (Dir / "cut.tif").string();
  {
    std::ofstream f(cut, std::ios::binary);
    f.write("II*\0\x08\0\0\0", 8);
  }
  Tab->AddPathsToInputList({cut}, 0);
  Window = new TPreviewForAdjustments(*Dialog);
  Window->Show();
  Pump();
  // After a failed load the size line stays empty, and the path line gives the path, two spaces
  // and the loader's message.
  EXPECT_EQ(Window->StatusText1->Caption(), "");
  EXPECT_EQ(Window->StatusText2->Caption(), cut + ":  the TIFF file ends before its first page");
}

// Pointing at a slider, the tree or the large view gives it the keys.
TEST_F(PreviewForAdjustments, PointingGivesTheFocus) {
  BootDialog();
  Open();
  for (TWinControl* target : {static_cast<TWinControl*>(Window->Slide[4]), static_cast<TWinControl*>(Window->TreeView),
                              static_cast<TWinControl*>(Window->Img), static_cast<TWinControl*>(Window->Slide[9])}) {
    // Each target's centre is turned into screen coordinates for the headless mouse; the failure
    // message adds class name and Top to tell the two sliders apart.
    const TPoint p = target->ClientToScreen(TPoint{target->Width() / 2, target->Height() / 2});
    Headless().MouseMove(p.X, p.Y);
    Pump();
    EXPECT_TRUE(target->Focused()) << target->ClassName() << " " << target->Top();
  }
}

// The zoom buttons run from the right edge, 40 pixels apart; those that
// would come within 10 pixels of the close button are hidden.
TEST_F(PreviewForAdjustments, ZoomButtonsKeepClearOfTheCloseButton) {
  BootDialog();
  Open();
  // The window must be in its normal state, or its client width could not be set.
  Window->SetWindowState(TWindowState::wsNormal);
  // clear is the close button's right edge plus 10 pixels.
  const int32_t clear = Window->bsSkinButton1->Left() + Window->bsSkinButton1->Width() + 10;
  TbsSkinButton* const order[] = {Window->BntZO, Window->BntZI, Window->BntFit, Window->Bnt100};
  // At clear + 98, BntZO sits at clear + 60 and BntZI at clear + 20, both shown, while BntFit at
  // clear - 20 is hidden. At clear + 30, BntZO sits at clear - 8 and is hidden too.
  for (const int32_t width : {900, clear + 38 + 40 + 20, clear + 30}) {
    SCOPED_TRACE(width);
    Window->SetClientWidth(width);
    Pump();
    ASSERT_EQ(Window->TopPanel->Width(), width);
    for (int32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(order[i]->Left(), width - 38 - 40 * i) << i;
      EXPECT_EQ(order[i]->Visible(), order[i]->Left() >= clear) << i;
    }
  }
  EXPECT_FALSE(Window->BntZO->Visible()) << "the narrowest window has room for none";
}

TEST_F(PreviewForAdjustments, ClosingWritesTheValuesIntoTheDialog) {
  BootDialog();
  Open();
  Window->Edit[2]->SetValue(33);
  // Slider 250 must reach the dialog's gamma edit as 2.5. After closing, the dialog's input tree
  // must have its first node selected.
  Window->Slide[TPreviewForAdjustments::kGamma]->SetValue(250);
  Window->ChkSepia->SetChecked(true);
  Window->Close();
  Pump();
  EXPECT_EQ(Dialog->ContrastEdit->Value(), 33);
  EXPECT_DOUBLE_EQ(Dialog->GammaEdit->Value(), 2.5);
  EXPECT_TRUE(Dialog->ChkSepia->Checked());
  EXPECT_EQ(Tab->InputTree().TreeView->Selected(), Tab->InputTree().TreeView->Items()->Item(0));
}

// The preview shows the dialog's adjustments, and what is edited in it
// reaches the dialog's controls on closing; a value left alone comes back as
// it was, also a gamma finer than the slider's steps.
TEST_F(PreviewForAdjustments, AdjustmentsGoToThePreviewAndBackByTheDialogsRows) {
  BootDialog();
  TOptionsInfo& live = Dialog->Options();
  // The dialog's controls are loaded with values off neutral before the window opens, so the
  // window can only show them by reading the dialog.
  live.brightness = -40, live.contrast = 25, live.gamma = 2.503, live.hue = 7, live.saturation = -12;
  live.lightness = 30, live.red = 200, live.green = -3, live.blue = 9, live.Sharpen = -4, live.Negative = true;
  Dialog->LoadOptions(live);
  Open();
  // The rows from brightness to Sepia are 13: the ten pairs and the three boxes. Each row's first
  // control name finds a same-named control in both windows.
  const TBindingTable rows = BoundRows(OptionsInfoBindings(), "brightness", "Sepia");
  ASSERT_EQ(rows.Rows.size(), 13u);
  auto same = [&](const char* Step) {
    for (const TOptionBinding& b : rows.Rows) {
      SCOPED_TRACE(std::string(Step) + " " + b.Controls.front());
      TComponent* mine = Window->FindComponent(b.Controls.front());
      TComponent* theirs = Dialog->FindComponent(b.Controls.front());
      if (auto* edit = dynamic_cast<TbsSkinSpinEdit*>(mine)) {
        ASSERT_NE(dynamic_cast<TbsSkinSpinEdit*>(theirs), nullptr);
        EXPECT_DOUBLE_EQ(edit->Value(), dynamic_cast<TbsSkinSpinEdit*>(theirs)->Value());
      } else {
        auto* box = dynamic_cast<TbsSkinCheckRadioBox*>(mine);
        ASSERT_NE(box, nullptr);
        ASSERT_NE(dynamic_cast<TbsSkinCheckRadioBox*>(theirs), nullptr);
        EXPECT_EQ(box->Checked(), dynamic_cast<TbsSkinCheckRadioBox*>(theirs)->Checked());
      }
    }
  };
  same("shown");
  // Gamma 2.503 shows as slider 250. Left alone, it must return as 2.503 rather than the slider's
  // 2.50.
  EXPECT_EQ(Window->Slide[TPreviewForAdjustments::kGamma]->Value(), 250);
  Window->Slide[1]->SetValue(90);
  Window->Edit[10]->SetValue(6);
  Window->ChkNegative->SetChecked(false);
  Window->ChkGrayScale->SetChecked(true);
  Window->Close();
  Pump();
  same("closed");
  EXPECT_EQ(Dialog->BrightEdit->Value(), 90);
  EXPECT_EQ(Dialog->SharpEdit->Value(), 6);
  EXPECT_DOUBLE_EQ(Dialog->GammaEdit->Value(), 2.503);
  EXPECT_TRUE(Dialog->ChkGrayScale->Checked());
  EXPECT_FALSE(Dialog->ChkNegative->Checked());
}

// Edits and sliders take their ranges from the options' binding table, the
// one the dialog is built from: rows narrowed there narrow the preview too.
TEST_F(PreviewForAdjustments, RangesComeFromTheBindingTable) {
  BootDialog();
  // The table is the program's own; it is put back whatever happens.
  std::vector<TOptionBinding>& rows = const_cast<TBindingTable&>(OptionsInfoBindings()).Rows;
  const std::vector<TOptionBinding> saved = rows;
  auto restore = ScopeExit([&] { rows = saved; });
  for (TOptionBinding& b : rows) {
    if (b.Key == std::string("brightness")) b.Min = -120, b.Max = 110;
    if (b.Key == std::string("gamma")) b.Min = 0.5, b.Max = 4;
  }
  Open();
  EXPECT_EQ(Window->Slide[1]->MinValue(), -120);
  EXPECT_EQ(Window->Slide[1]->MaxValue(), 110);
  // The narrowed gamma range 0.5 to 4 shows on its x 100 slider as 50 to 400.
  EXPECT_EQ(Window->Slide[TPreviewForAdjustments::kGamma]->MinValue(), 50) << "gamma's slider is gamma x 100";
  EXPECT_EQ(Window->Slide[TPreviewForAdjustments::kGamma]->MaxValue(), 400);
  for (int32_t i = 1; i <= TPreviewForAdjustments::kPairs; ++i) {
    SCOPED_TRACE(i);
    double min = 0, max = 0;
    ASSERT_TRUE(BoundRange(OptionsInfoBindings(), Window->Edit[i]->Name(), min, max));
    EXPECT_EQ(Window->Edit[i]->MinValue(), min);
    EXPECT_EQ(Window->Edit[i]->MaxValue(), max);
  }
}

// Every skinned control of Parent and below, and every plain pane that
// follows a skin's colours, takes Skin.
void Reskin(TWinControl* Parent, TbsSkinData* Skin) {
  // The walk goes depth first through windowed children. A control that is neither skin-aware nor
  // linked to a pane's colours is left as it is, but its children are still visited.
  for (int32_t i = 0; i < Parent->ControlCount(); ++i) {
    IbsSkinAware* aware = dynamic_cast<IbsSkinAware*>(Parent->Controls(i));
    if (aware == nullptr) aware = PaneColorLinkOf(Parent->Controls(i));
    if (aware != nullptr) aware->SetSkinData(Skin);
    if (auto* w = dynamic_cast<TWinControl*>(Parent->Controls(i))) Reskin(w, Skin);
  }
}

// The window in the generated skins 9 and 10 with a picture loaded and
// adjusted.
TEST_F(PreviewForAdjustments, PictureOfTheWindowInSkins9And10) {
  BootDialog();
  Open();
  Window->Edit[1]->SetValue(60);
  Window->ChkSepia->SetChecked(true);
  // The skins stay alive in this vector until the test ends, so the window never refers to a freed
  // skin; the window itself is deleted first, at the end.
  std::vector<std::unique_ptr<TbsSkinData>> skins;
  for (int32_t n : {9, 10}) {
    skins.push_back(std::make_unique<TbsSkinData>(nullptr));
    TbsCompressedStoredSkin container(nullptr);
    container.LoadFromCompressedFile(SKINS_BUILD_DIR "/skn/" + IntToStr(n) + ".skn");
    ASSERT_TRUE(skins.back()->LoadCompressedStoredSkin(&container));
    Window->bsSkinForm1->SetSkinData(skins.back().get());
    Reskin(Window, skins.back().get());
    // Advancing the clock and pumping let pending timers and repaints run before the window's
    // pixels are read back.
    Headless().AdvanceClock(10);
    Pump();
    const std::filesystem::path dir = ArtifactDir();
    const fs::path file = dir / ("adjustments-preview-skin" + std::to_string(n) + ".png");
    std::unique_ptr<TBitmap> shot = WindowPixels(Window->Handle(), true);
    ASSERT_TRUE(shot != nullptr);
    EXPECT_TRUE(SavePng(*shot, file.string()));
    // The saved PNG is validated when pngcheck is present. The tool's absence fails the test only
    // when running in CI.
    if (HaveTool("pngcheck")) {
      EXPECT_EQ(RunToolCaptured({"pngcheck", "-q", file.string()}).ExitStatus, 0);
    } else if (RunningInCI()) {
      ADD_FAILURE() << "missing tool pngcheck";
    }
  }
  delete Window;
}

}  // namespace
