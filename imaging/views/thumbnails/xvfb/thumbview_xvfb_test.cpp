// The thumbnail view on a real window: a click selects, a Shift-click selects
// the range, an arrow key moves the selection and a wheel notch scrolls one
// row, all through the X server's input; the screen is kept as a PNG.
#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <functional>
#include <memory>
#include <string>

#include "imaging/views/thumbnails/imgmview.h"
#include "platform/gui/backends/sdl_backend.h"
#include "platform/gui/backends/xvfb/x11_probe.h"
#include "platform/gui/backends/xvfb/xvfb_world.h"
#include "platform/gui/win_internal.h"
#include "platform/gui/windows.h"
#include "platform/rtl/clock.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/xvfb/xvfb_forms_testing.h"

namespace {

// Registers the shared X server environment with googletest, which takes ownership of it; the
// constant exists only so that the call runs at start-up.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TXvfbEnvironment);

class ThumbViewXvfb : public TXvfbFormsTest<> {
 protected:
  void SetUp() override {
    TXvfbFormsTest::SetUp();
    // Without a ready display nothing is built: Form stays empty and View null, and TearDown's
    // reset then has nothing to free.
    if (!Ready()) return;
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBorderStyle(TBorderStyle::bsNone);
    // The expressions give a borderless form of 440 x 212 pixels at screen position (100, 100).
    Form->SetBounds(100, 100, 4 * 104 + 4 + 20, 2 * 104 + 4);
    // View is created with Form as its owner and is reached only through Form, so the plain
    // pointer needs no freeing of its own.
    View = new TImgMView(Form.get());
    View->SetBorderStyle(TBorderStyle::bsNone);
    View->SetBounds(0, 0, Form->ClientWidth(), Form->ClientHeight());
    View->SetParent(Form.get());
    View->SetGridWidth(-1);
    // Multi-select lets the later Shift-click select the range 1..3 instead of moving the single
    // selection.
    View->SetEnableMultiSelect(true);
    View->SetBottomGap(18);
    for (int32_t i = 0; i < 12; ++i) {
      View->InsertImage(i);
      TIEBitmap b;
      // The widths cycle through 120, 130 and 140 by i mod 3. Pixel (x, y) gets blue 20*i, green
      // 3*y and red 2*x, each cut to a byte.
      b.Allocate(120 + 10 * (i % 3), 80, TIEPixelFormat::ie24RGB);
      for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x)
          *b.PixelRGB(x, y) = TRGB{uint8_t(20 * i), uint8_t(y * 3), uint8_t(x * 2)};
      View->SetImageBitmap(i, &b);
      View->GetImageBottomText(i)->Text = i == 2 ? u"a-rather-long-name-of-a-picture.jpg" : u"picture.jpg";
      View->GetImageInfoText(i)->Text = u"120 x 80";
    }
    Form->Show();
    Settle();
  }
  void TearDown() override {
    // Form goes first, taking View with it as its owner, before the base class tears down the
    // display.
    Form.reset();
    TXvfbFormsTest::TearDown();
  }
  // ImageInfo gives the cell's place in the view's scrolled space. Subtracting ViewX and ViewY
  // turns it into client coordinates, and 50, 40 is added before the screen conversion. For
  // example, a cell at (108, 4) with the view scrolled to (0, 0) maps to client point (158, 44).
  TPoint CellCentre(int32_t Index) {
    const TIEImageInfo* r = View->ImageInfo(Index);
    return View->ClientToScreen(TPoint{r->X - View->ViewX() + 50, r->Y - View->ViewY() + 40});
  }

  std::unique_ptr<TForm> Form;
  TImgMView* View = nullptr;
};

TEST_F(ThumbViewXvfb, ClicksKeysAndTheWheel) {
  ClickAt(CellCentre(1));
  // Input travels through the X server, so the selection changes only after events are pumped;
  // PumpUntil waits for it.
  ASSERT_TRUE(PumpUntil([&] { return View->SelectedIndex() == 1; })) << View->SelectedIndex();
  // Shift_L is held down in the server's key state across the click, so the view sees a
  // Shift-click and extends the selection from 1 to 3.
  gWorld->Input.Key("Shift_L", true);
  ClickAt(CellCentre(3));
  gWorld->Input.Key("Shift_L", false);
  ASSERT_TRUE(PumpUntil([&] { return View->SelectedIndex() == 3; }));
  for (int32_t i = 1; i <= 3; ++i) EXPECT_TRUE(View->IsImageSelected(i)) << i;
  EXPECT_FALSE(View->IsImageSelected(0));
  Settle();
  ASSERT_TRUE(SaveScreenShot("thumbview.png"));
  ExpectPngcheckPasses(gWorld->OutDir + "/thumbview.png");

  // Right moves the selection one cell on, from 3 to 4.
  ASSERT_TRUE(Press("Right"));
  EXPECT_TRUE(PumpUntil([&] { return View->SelectedIndex() == 4; })) << View->SelectedIndex();

  const int32_t before = View->ViewY();
  const TPoint p = CellCentre(0);
  // The pointer is moved over cell 0 first so that the wheel event goes to the view. Under X11,
  // button 5 is wheel-down, and one press with its release makes one notch.
  gWorld->Input.MoveTo(p.X, p.Y);
  gWorld->Input.Button(5, true);
  gWorld->Input.Button(5, false);
  EXPECT_TRUE(PumpUntil([&] { return View->ViewY() != before; }));
  // One notch must scroll by exactly one row, which is the thumbnail height plus the vertical
  // border.
  EXPECT_EQ(View->ViewY(), before + View->ThumbHeight() + View->VertBorder()) << "one row per notch";
}

}  // namespace
