// The preview windows on real windows under a private X server: the main
// window on the SDL2 backend, driven by real input through XTest from a timer
// of the test while the program's own loops run. The convert tab's Preview
// button opens the conversion preview on the first of two files; compare on,
// Next steps to the second, the overlay button held with the real mouse shows
// the result over the source; "1" zooms to 100 %, a right-button drag moves
// the result alone, and the preview opened again keeps 100 %. The full-size
// comparison is then shown over the whole screen. Both screenshots (the
// preview's taken before the overlay) are kept in the output folder and must
// pass pngcheck.
#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/convert/batchconverttab.h"
#include "app/input/inputtree.h"
#include "app/main/bconvert.h"
#include "app/main/tabregistry.h"
#include "app/main/xvfb_road_testing.h"
#include "app/options/advancedoptions.h"
#include "app/previews/aopreview.h"
#include "app/previews/myfullpreview.h"
#include "app/previews/previewforadjustments.h"
#include "app/previews/xvfb/convertwindows_xvfb_testing.h"
#include "app/settings/commonclass.h"
#include "imaging/io/codecs/psd/fileformats.h"
#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/views/view/imgview.h"
#include "platform/gui/backends/xvfb/xvfb_world.h"
#include "platform/vcl/comctrls_treeview.h"
#include "platform/vcl/forms.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinpanel.h"
#include "skin/controls/skinspeedbutton.h"

namespace {

const uint64_t kRoadTimeoutMs = HangCeilingMs();  // only a hang reaches it

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TXvfbEnvironment);

class PreviewsXvfb : public TConvertWindowsXvfbTest {
 protected:
  // A W x H gradient saved as a BMP in the test's folder.
  String Picture(const std::string& Name, int32_t W, int32_t H, uint8_t Blue) {
    TImgView view(nullptr);
    TIEBitmap* b = view.GetIEBitmap();
    b->Allocate(W, H, TIEPixelFormat::ie24RGB);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) *b->PixelRGB(x, y) = TRGB{uint8_t(x * 255 / W), uint8_t(y * 255 / H), Blue};
    const String path = Root.File(Name);
    view.GetImageIO()->SaveToFile(path);
    return path;
  }
};

// Presses the left button over a control and keeps it down.
void HoldOn(TControl* C) {
  const TPoint p = C->ClientToScreen(TPoint{C->Width() / 2, C->Height() / 2});
  gWorld->Input.MoveTo(p.X, p.Y);
  gWorld->Input.Button(1, true);
}

TEST_F(PreviewsXvfb, ConversionPreviewStepsComparesAndOverlaysWithRealInput) {
  const String first = Picture("a.bmp", 640, 480, 40);
  const String second = Picture("b.bmp", 800, 600, 200);
  TBatchConvert* form = ShowMainWindow();
  ASSERT_NE(form, nullptr);
  TBatchConvertTab* tab = nullptr;
  TAOPreview* preview = nullptr;
  int32_t opened = -1;
  String overlaid, restored, before;
  TPoint source{}, result{}, grip{}, dragged{};
  double reopened = 0, zoom = 0;
  int32_t shots = 0;
  const std::vector<TRoadDriver::TStep> steps = {
      [&] { return form->IsLoaded(); },
      Settled(),
      [&] {
        tab = dynamic_cast<TBatchConvertTab*>(form->ConvertTab());
        if (tab == nullptr) return false;
        tab->AddPathsToInputList({first, second}, 0);
        return true;
      },
      [&] { return tab->InputTree().TreeView->Items()->Count() >= 2; },
      Pause(400),
      [&] {
        ClickOn(tab->BntPreview);
        return true;
      },
      [&] { return (preview = dynamic_cast<TAOPreview*>(Screen->ActiveCustomForm())) != nullptr; },
      [&] { return !preview->ProcessMsg->Visible() && preview->Img->GetIEBitmap()->Width() == 640; },
      Pause(600),
      [&] {
        opened = tab->PreviewMemory().ItemIndex;
        return preview->BntCompare->Down() || (ClickOn(preview->BntCompare), true);
      },
      [&] { return preview->BntCompare->Down() && preview->Img2->Visible(); },
      Pause(400),
      [&] {
        ClickOn(preview->BntNext);
        return true;
      },
      [&] { return tab->PreviewMemory().ItemIndex > opened && preview->Img->GetIEBitmap()->Width() == 800; },
      [&] { return !preview->ProcessMsg->Visible(); },
      Pause(600),
      [&] {
        before = preview->Label1->Caption();
        shots += SaveScreenShot("aopreview-xvfb-compare.png") ? 1 : 0;
        HoldOn(preview->BntOverlay);
        return true;
      },
      [&] { return preview->Img3->Visible(); },
      Pause(600),
      [&] {
        overlaid = preview->Label1->Caption();
        gWorld->Input.Button(1, false);
        return true;
      },
      [&] { return !preview->Img3->Visible(); },
      Pause(300),
      [&] {
        restored = preview->Label1->Caption();
        zoom = preview->Img->Zoom();
        return Press("1");
      },
      // "1" toggles between 100 % and the fit zoom: once more when it left 100 %.
      [&] { return preview->Img->Zoom() != zoom; },
      [&] { return preview->Img->Zoom() == 100 || Press("1"); },
      [&] { return preview->Img->Zoom() == 100 && preview->Img2->Zoom() == 100; },
      Pause(300),
      // A right-button drag in the result moves it alone.
      [&] {
        source = TPoint{preview->Img->ViewOriginX(), preview->Img->ViewOriginY()};
        result = TPoint{preview->Img2->ViewOriginX(), preview->Img2->ViewOriginY()};
        grip = preview->Img2->ClientToScreen(TPoint{preview->Img2->Width() / 2, preview->Img2->Height() / 2});
        gWorld->Input.MoveTo(grip.X, grip.Y);
        return true;
      },
      Pause(200),
      [&] {
        gWorld->Input.Button(3, true);
        return true;
      },
      [&] { return PressTaken(3); },
      [&] {
        gWorld->Input.MoveTo(grip.X - 20, grip.Y);
        return true;
      },
      Pause(200),
      [&] {
        gWorld->Input.MoveTo(grip.X - 60, grip.Y);
        return true;
      },
      Pause(200),
      [&] {
        gWorld->Input.Button(3, false);
        return true;
      },
      [&] { return preview->Img2->ViewOriginX() != result.X; },
      Pause(300),
      [&] {
        dragged = TPoint{preview->Img->ViewOriginX(), preview->Img->ViewOriginY()};
        return Press("Escape");
      },
      [&] { return Screen->ActiveCustomForm() == form; },
      Pause(400),
      // Opened again, it keeps the zoom chosen with "1".
      [&] {
        ClickOn(tab->BntPreview);
        return true;
      },
      [&] { return (preview = dynamic_cast<TAOPreview*>(Screen->ActiveCustomForm())) != nullptr; },
      [&] { return !preview->ProcessMsg->Visible(); },
      Pause(400),
      [&] {
        reopened = preview->Img->Zoom();
        return Press("Escape");
      },
      [&] { return Screen->ActiveCustomForm() == form; },
  };
  TRoadDriver driver(steps, kRoadTimeoutMs);
  driver.Run();
  EXPECT_FALSE(driver.TimedOut()) << driver.Hang();
  EXPECT_NE(overlaid, before) << "the held overlay names the result";
  EXPECT_EQ(restored, before) << "the release gives the label back";
  EXPECT_EQ(dragged.X, source.X) << "the source stays while the result is dragged";
  EXPECT_EQ(dragged.Y, source.Y);
  EXPECT_EQ(reopened, 100);
  delete form;
  EXPECT_EQ(shots, 1);
  ExpectPngcheckPasses(gWorld->OutDir + "/aopreview-xvfb-compare.png");
}

TEST_F(PreviewsXvfb, FullSizeComparisonOverTheWholeScreen) {
  TImgView source(nullptr), result(nullptr);
  source.GetImageIO()->LoadFromFile(Picture("s.bmp", 1600, 1200, 60));
  result.GetImageIO()->LoadFromFile(Picture("r.bmp", 1600, 1200, 180));
  auto* window = new TMyFullPreview(nullptr);
  window->SourceView = &source;
  window->ResultView = &result;
  window->Img1->SetExternalBitmap(source.GetIEBitmap());
  window->Img2->SetExternalBitmap(result.GetIEBitmap());
  window->Img3->SetExternalBitmap(result.GetIEBitmap());
  window->OldFileSize = 5760054;
  window->NewFileSize = 10239;
  window->StartZoom = 50;
  window->CenterX = 800;
  window->CenterY = 600;
  window->LeftCaption = "Original";
  int32_t shots = 0;
  const std::vector<TRoadDriver::TStep> steps = {
      [&] {
        window->Show();
        return true;
      },
      [&] { return window->Visible() && window->Img1->Zoom() == window->Img2->Zoom(); },
      Pause(600),
      [&] {
        shots += SaveScreenShot("myfullpreview-xvfb.png") ? 1 : 0;
        return true;
      },
  };
  TRoadDriver driver(steps, kRoadTimeoutMs);
  driver.Run();
  EXPECT_FALSE(driver.TimedOut()) << driver.Hang();
  EXPECT_EQ(window->Img1->ViewOriginX(), window->Img2->ViewOriginX());
  EXPECT_EQ(window->Img1->ViewOriginY(), window->Img2->ViewOriginY());
  EXPECT_NE(window->oldFileSizeText->Caption().find("5,626KB"), String::npos) << window->oldFileSizeText->Caption();
  EXPECT_NE(window->NewFileSizeText->Caption().find("10,239 bytes"), String::npos)
      << window->NewFileSizeText->Caption();
  delete window;
  EXPECT_EQ(shots, 1);
  ExpectPngcheckPasses(gWorld->OutDir + "/myfullpreview-xvfb.png");
}

}  // namespace
