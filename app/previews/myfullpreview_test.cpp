/*
 * Tests the comparison window. The fixture builds two opener views over gradients of a given size
 * and opens the window on them, with fixed file sizes, the centre at the middle and a chosen start
 * zoom. It then pumps messages and moves the clock past the 200 ms mouse timer. The tests check
 * the size texts, zoom stepping around the fit zoom, keys, pane mirroring, the values handed back
 * on closing, and creation through the image dialogs' factory.
 */
#include "app/previews/myfullpreview.h"

#include <gtest/gtest.h>

#include <memory>

#include "imaging/model/pixels/iebitmap.h"
#include "imaging/views/view/imgview.h"
#include "platform/gui/windows.h"
#include "platform/rtl/scopeguard.h"
#include "platform/vcl/vcl_testing.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinspeedbutton.h"
#include "skin/controls/testkit/skinkit_testing.h"

namespace {

class FullPreview : public TVclTest {
 public:
  // The opener's two views over a W x H source and result.
  void Open(int32_t W, int32_t Ht, double Zoom = 100) {
    // Each pixel is (x, y, x + y), truncated to bytes, so the picture is a gradient.
    for (auto* v : {&Source, &Result}) {
      *v = std::make_unique<TImgView>(nullptr);
      TIEBitmap* b = (*v)->GetIEBitmap();
      b->Allocate(W, Ht, TIEPixelFormat::ie24RGB);
      for (int32_t y = 0; y < Ht; ++y)
        for (int32_t x = 0; x < W; ++x) *b->PixelRGB(x, y) = TRGB{uint8_t(x), uint8_t(y), uint8_t(x + y)};
    }
    // The window has no owner. Open replaces Window, and TearDown deletes only the last one, so a
    // test that reopens deletes the earlier window itself.
    Window = new TMyFullPreview(nullptr);
    Window->SourceView = Source.get();
    Window->ResultView = Result.get();
    // The panes share the opener's bitmaps rather than copies of them.
    Window->Img1->SetExternalBitmap(Source->GetIEBitmap());
    Window->Img2->SetExternalBitmap(Result->GetIEBitmap());
    Window->Img3->SetExternalBitmap(Result->GetIEBitmap());
    Window->OldFileSize = 20000;
    Window->NewFileSize = 512;
    Window->StartZoom = Zoom;
    Window->CenterX = W / 2;
    Window->CenterY = Ht / 2;
    Window->LeftCaption = "Original";
    Window->Show();
    Pump();
    // 250 ms is past the 200 ms interval FormActivate sets, so the panes already scroll by mouse.
    H().AdvanceClock(250);
  }
  void TearDown() override {
    delete Window;
    TVclTest::TearDown();
  }
  std::unique_ptr<TImgView> Source, Result;
  TMyFullPreview* Window = nullptr;
};

TEST(FullPreviewText, SizeTexts) {
  const struct {
    int64_t Size;
    const char* Text;
  } cases[] = {{0, "N/A"}, {512, "512 bytes"}, {10239, "10,239 bytes"}, {10240, "10KB"}, {1048577, "1,025KB"}};
  for (const auto& c : cases) EXPECT_EQ(TMyFullPreview::SizeText(c.Size), c.Text) << c.Size;
}

// The fit zoom takes the place of its nearest stop.
TEST_F(FullPreview, ZoomStepsAroundTheFitZoom) {
  Open(100, 100);
  // The first window only measures the pane. A picture as wide as the pane and ch / 0.37 + 1 high
  // has a fit just under 37: a ch of 740 gives 2001 and a fit of about 36.98.
  const int32_t h = int32_t(Window->Img1->ClientHeight() / 0.37) + 1, w = Window->Img1->ClientWidth();
  delete Window;
  Open(w, h);
  const double fit = TMyFullPreview::PaneFitZoom(Window->Img1);
  ASSERT_NEAR(fit, 37, 0.5);
  Window->Img1->SetZoom(100);
  Window->ZoomPane(Window->Img1, true);
  EXPECT_EQ(Window->Img1->Zoom(), 125);
  // Img2 follows only through PaneChanged, since ZoomPane touches Img1 alone.
  EXPECT_EQ(Window->Img2->Zoom(), 125) << "the right pane follows";
  Window->Img1->SetZoom(100);
  Window->ZoomPane(Window->Img1, false);
  EXPECT_EQ(Window->Img1->Zoom(), 80);
  Window->Img1->SetZoom(50);
  Window->ZoomPane(Window->Img1, false);
  // Zooming out from 50 lands on the fit zoom itself.
  EXPECT_DOUBLE_EQ(Window->Img1->Zoom(), fit);
}

TEST_F(FullPreview, KeysClosingAndTheRightPaneDriving) {
  Open(2000, 1500, 200);
  // 20000 bytes is (20000 + 1023) / 1024 = 20 KB.
  EXPECT_EQ(Window->oldFileSizeText->Caption(), "20KB");
  EXPECT_EQ(Window->NewFileSizeText->Caption(), "512 bytes");
  EXPECT_EQ(Window->Img1->Zoom(), 200);
  uint16_t key = '3';
  Window->PaneKeyDown(nullptr, key, TShiftState{ssCtrl});
  EXPECT_EQ(Window->Img1->Zoom(), 200) << "digits only without modifiers";
  key = 'A';
  // Letter keys act with modifiers too, and ActualSize sets both panes.
  Window->PaneKeyDown(nullptr, key, TShiftState{ssCtrl});
  EXPECT_EQ(Window->Img1->Zoom(), 100);
  EXPECT_EQ(Window->Img2->Zoom(), 100);

  // Moving Img2 moves Img1, and the echo back from Img1 is ignored.
  Window->Img2->SetViewOrigin(300, 200);
  EXPECT_EQ(Window->Img1->ViewOriginX(), 300);
  EXPECT_EQ(Window->Img1->ViewOriginY(), 200);
  EXPECT_EQ(Window->Img2->ViewOriginX(), 300) << "no feedback from the left pane";

  EXPECT_EQ(Window->ZoomLabel->Caption(), "100%");
  Pump();
  TSkinKitTest::SaveSheet(Window, "full-preview");
  // A zoom of 50 at closing is handed back as 100, to the fields and to both of the opener's
  // views.
  Window->Img1->SetZoom(50);
  Window->Close();
  Pump();
  EXPECT_EQ(Window->StartZoom, 100);
  EXPECT_EQ(Source->Zoom(), 100);
  EXPECT_EQ(Result->Zoom(), 100);
}

// The keys start on the left pane: Space fits the picture, as b does,
// instead of pressing the Close button, and the window stays; the keypad's
// digits zoom; Escape closes.
TEST_F(FullPreview, TheKeysActOnThePicturesFromTheStart) {
  Open(2000, 1500, 200);
  // SetActiveControl in BuildControls gives Img1 the focus from the start.
  EXPECT_EQ(GetFocus(), Window->Img1->Handle());
  const double fit = std::min(TMyFullPreview::PaneFitZoom(Window->Img1), 100.0);
  const struct {
    uint32_t Key;
    double Zoom;
  } keys[] = {{VK_SPACE, fit}, {VK_NUMPAD3, 300}, {'B', fit}, {VK_NUMPAD2, 200}, {VK_NUMPAD0, fit}};
  for (const auto& k : keys) {
    H().PressKey(k.Key);
    Pump();
    ASSERT_TRUE(Window->Visible()) << "key " << k.Key << " closed the window";
    EXPECT_DOUBLE_EQ(Window->Img1->Zoom(), k.Zoom) << "key " << k.Key;
  }
  H().PressKey(VK_ESCAPE);
  Pump();
  EXPECT_FALSE(Window->Visible());
}

// The image dialogs reach this window through their hook only.
TEST_F(FullPreview, TheImageDialogsOpenItThroughTheirHook) {
  Open(100, 100);
  RegisterFullPreviewWindow();
  // The guard clears the factory, so it is not left set after this test.
  auto forget = ScopeExit([] { IEFullPreviewWindowFactory = nullptr; });
  ASSERT_TRUE(IEFullPreviewWindowFactory);
  TIEFullPreviewWindow* window = IEFullPreviewWindowFactory(nullptr);
  ASSERT_NE(window, nullptr);
  // The unique_ptr takes the form and deletes the window when the test ends.
  std::unique_ptr<TComponent> form(window->Form());
  auto* full = dynamic_cast<TMyFullPreview*>(form.get());
  ASSERT_NE(full, nullptr);
  window->SetBitmaps(Source->GetIEBitmap(), Result->GetIEBitmap());
  window->SetHints(TIEFullPreviewHints{"size", "fit", "in", "out", "over"});
  window->SetLabelCaptions("Before conversion", "After conversion");
  window->SetOldFileSize(20000);
  window->SetStartZoom(150);
  EXPECT_EQ(full->Img1->GetIEBitmap(), Source->GetIEBitmap());
  EXPECT_EQ(full->Img2->GetIEBitmap(), Result->GetIEBitmap());
  EXPECT_EQ(full->Img3->GetIEBitmap(), Result->GetIEBitmap());
  EXPECT_EQ(full->BestFit->Hint(), "fit");
  EXPECT_EQ(full->BntOverPreview->Hint(), "over");
  EXPECT_EQ(full->LabelLeft->Caption(), "Before conversion");
  EXPECT_EQ(full->LabelRight->Caption(), "After conversion");
  EXPECT_EQ(full->OldFileSize, 20000);
  EXPECT_EQ(full->StartZoom, 150);
}

}  // namespace
