// The format-options form on a real window under a private X server, on its
// JPEG page: the quality track bar dragged with the mouse gives one preview
// once the drag is over, a wheel notch over the result zooms both views one
// step, and holding the compare button shows the result in the left pane.
// The steps run from a timer inside the form's modal loop; every wait is
// bounded.
#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <memory>
#include <string>

#include "imaging/io/core/ieimgio.h"
#include "imaging/views/dialogs/iopreviews.h"
#include "imaging/views/dialogs/xvfb/dialogs_xvfb_testing.h"
#include "imaging/views/view/imgview.h"
#include "platform/gui/backends/xvfb/xvfb_world.h"
#include "platform/vcl/barctrls.h"
#include "platform/vcl/speedctrls.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/xvfb/dialog_driver_testing.h"

namespace {

class IOPreviewsXvfb : public TDialogsXvfbTest<> {};

TPoint Centre(TControl* C) { return C->ClientToScreen(TPoint{C->Width() / 2, C->Height() / 2}); }

TEST_F(IOPreviewsXvfb, DragWheelAndHoldToCompare) {
  TIEBitmap picture;
  picture.Allocate(480, 360, TIEPixelFormat::ie24RGB);
  for (int32_t y = 0; y < 360; ++y)
    for (int32_t x = 0; x < 480; ++x)
      *picture.PixelRGB(x, y) = (x / 24 + y / 24) % 2 == 0 ? TRGB{uint8_t(y * 2 / 3), 60, uint8_t(255 - x / 2)}
                                                           : TRGB{uint8_t(x / 2), uint8_t(200 - y / 2), 40};
  TImgIO io;
  io.SetIEBitmap(&picture);
  io.Params().FileType = 3;
  io.Params().JPEGQuality = 80;
  TfIOPreviews form(nullptr);
  form.SetParams(&io.Params());
  form.FirstView()->SetExternalBitmap(&picture);
  ASSERT_TRUE(form.SelectPages({TIEPreviewPage::ppAuto}));
  int32_t previews = 0;
  form.Img2->GetImageIO()->OnFinishWork = [&](TObject*) { ++previews; };

  int32_t beforeDrag = -1, afterDrag = -1, quality = -1;
  double zoom1 = 0, zoom2 = 0;
  bool held = false, savedHeld = false, savedAfter = false;
  String sizeAfter;
  TPoint dragFrom;
  TDriver driver(
      [&]() -> HWND { return form.Visible() ? form.Handle() : nullptr; },
      {Settled(),
       // The thumb pressed, moved left one tick at a time (a burst
       // would reach the program as one position) and let go.
       [&](HWND) {
         beforeDrag = previews;
         TRect thumb;
         SendMessage(form.TrackBar13->Handle(), TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
         dragFrom =
             form.TrackBar13->ClientToScreen(TPoint{(thumb.Left + thumb.Right) / 2, (thumb.Top + thumb.Bottom) / 2});
         gWorld->Input.MoveTo(dragFrom.X, dragFrom.Y);
         gWorld->Input.Button(1, true);
         return true;
       },
       [&](HWND) { return PressTaken(1); },
       [&, moves = 0](HWND) mutable {
         gWorld->Input.MoveTo(dragFrom.X - ++moves * 18, dragFrom.Y);
         return moves == 10;
       },
       [&](HWND) {
         gWorld->Input.Button(1, false);
         return true;
       },
       // One preview, a second after the last move.
       [&](HWND) { return previews > beforeDrag; }, Settled(),
       [&](HWND) {
         afterDrag = previews;
         quality = form.TrackBar13->Position();
         const TPoint p = Centre(form.Img2);
         gWorld->Input.MoveTo(p.X, p.Y);  // the view under the mouse takes the focus
         return true;
       },
       Settled(),
       [&](HWND) {
         gWorld->Input.Button(4, true);
         gWorld->Input.Button(4, false);
         return true;
       },
       [&](HWND) { return form.Img2->Zoom() != 100; }, Settled(),
       [&](HWND) {
         zoom1 = form.Img1->Zoom();
         zoom2 = form.Img2->Zoom();
         const TPoint p = Centre(form.BntOverPreview);
         gWorld->Input.MoveTo(p.X, p.Y);
         gWorld->Input.Button(1, true);
         return true;
       },
       [&](HWND) { return form.Img3->Visible(); }, Settled(),
       [&](HWND) {
         held = form.Img3->Zoom() == form.Img2->Zoom() && form.Img3->ViewOriginX() == form.Img2->ViewOriginX() &&
                form.Img3->ViewOriginY() == form.Img2->ViewOriginY();
         sizeAfter = form.SizeAfter->Caption();
         savedHeld = SaveScreenShot("iopreviews-held.png");
         gWorld->Input.Button(1, false);
         return true;
       },
       [&](HWND) { return !form.Img3->Visible(); }, Settled(), Screenshot("iopreviews-released.png", &savedAfter),
       ClickOn([&](HWND) { return form.Button2->Handle(); })});
  EXPECT_EQ(form.ShowModal(), mrCancel);
  EXPECT_FALSE(driver.TimedOut()) << driver.Hang();
  EXPECT_TRUE(driver.Finished());
  EXPECT_EQ(beforeDrag, 1);  // the one of the form's showing
  EXPECT_EQ(afterDrag, 2);
  EXPECT_LT(quality, 40);
  EXPECT_GE(quality, 5);
  EXPECT_EQ(zoom1, 125);
  EXPECT_EQ(zoom2, 125);
  EXPECT_TRUE(held);
  EXPECT_NE(sizeAfter.find("bytes"), String::npos) << sizeAfter;
  EXPECT_EQ(io.Params().JPEGQuality, 80);
  EXPECT_TRUE(savedHeld);
  EXPECT_TRUE(savedAfter);
  ExpectPngcheckPasses(gWorld->OutDir + "/iopreviews-held.png");
  ExpectPngcheckPasses(gWorld->OutDir + "/iopreviews-released.png");
}

}  // namespace
