// The skinned frame on real windows: the window system makes a form whose
// frame the skin draws a borderless window shaped by its region, and gives
// it its own frame back when the skin stops drawing it. Checked on the
// screen grabbed from the X server.
#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/backends/sdl_backend.h"
#include "platform/gui/backends/xvfb/x11_probe.h"
#include "platform/gui/backends/xvfb/xvfb_world.h"
#include "platform/gui/win_internal.h"
#include "platform/gui/win_paint.h"
#include "platform/gui/win_readback.h"
#include "platform/gui/windows.h"
#include "platform/rtl/clock.h"
#include "platform/vcl/dialogs_color.h"
#include "platform/vcl/dialogs_font.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/xvfb/dialog_driver_testing.h"
#include "platform/vcl/xvfb/xvfb_forms_testing.h"
#include "skin/engine/data/storedskin.h"
#include "skin/engine/form/commondialogs.h"
#include "skin/engine/form/skinform.h"

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TXvfbEnvironment);

uint32_t ScreenPixel(int32_t X, int32_t Y) {
  std::vector<uint32_t> px;
  if (!gWorld->Input.Grab(X, Y, 1, 1, px) || px.empty()) return 0xFFFFFFFF;
  return px[0] & 0xFFFFFF;
}

// A colour as the screen holds it (red in the high byte).
uint32_t OnScreen(TColor C) {
  const uint32_t v = ColorToRGB(C);
  return (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF);
}

class SkinFrameXvfb : public TXvfbFormsTest<> {
 protected:
  void SetUp() override {
    TXvfbFormsTest::SetUp();
    if (!Ready()) return;
    Below = std::make_unique<TForm>(nullptr);
    Below->SetBorderStyle(TBorderStyle::bsNone);
    Below->SetColor(TColor(0x0000FF));  // red
    Below->SetBounds(60, 60, 600, 400);
    Below->Show();
    Skin = std::make_unique<TbsSkinData>(nullptr);
    TbsCompressedStoredSkin container(nullptr);
    container.LoadFromCompressedFile(SKINS_BUILD_DIR "/skn/9.skn");
    ASSERT_TRUE(Skin->LoadCompressedStoredSkin(&container));
    ASSERT_FALSE(Skin->MaskPicture->Empty());
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBorderStyle(TBorderStyle::bsSizeable);
    Form->SetBounds(100, 100, 400, 260);
    auto* sf = new TbsSkinForm(Form.get());
    sf->SetSkinData(Skin.get());
    Form->Show();
    Settle();
  }
  void TearDown() override {
    Form.reset();
    Below.reset();
    Skin.reset();
    TXvfbFormsTest::TearDown();
  }
  bool Borderless() const {
    SDL_Window* w = gWorld->Backend->WindowOf(Form->Handle());
    return w != nullptr && (SDL_GetWindowFlags(w) & SDL_WINDOW_BORDERLESS) != 0;
  }

  std::unique_ptr<TForm> Below, Form;
  std::unique_ptr<TbsSkinData> Skin;
};

TEST_F(SkinFrameXvfb, AMaskedFrameShowsTheWindowBelowOutsideItsShape) {
  EXPECT_TRUE(Borderless());
  ASSERT_TRUE(PumpUntil([] { return ScreenPixel(100, 100) == 0xFF0000; }))
      << "the cut corner shows " << std::hex << ScreenPixel(100, 100);
  EXPECT_NE(ScreenPixel(100 + 200, 100 + 2), 0xFF0000u) << "the frame's top edge";
  std::vector<uint32_t> screen;
  ASSERT_TRUE(gWorld->Input.Grab(0, 0, 1280, 1024, screen));
  TBitmap shot;
  shot.SetPixelFormat(TPixelFormat::pf32bit);
  shot.SetSize(1280, 1024);
  for (int32_t y = 0; y < 1024; ++y) std::memcpy(shot.ScanLine(y), &screen[size_t(y) * 1280], 1280 * 4);
  EXPECT_TRUE(SavePng(shot, gWorld->OutDir + "/skinframe.png"));
}

TEST_F(SkinFrameXvfb, SwitchingTheSkinnedFrameFramesAndUnframesTheWindow) {
  ASSERT_TRUE(Borderless());
  Skin->SetSkinnableForm(false);
  Settle();
  EXPECT_TRUE(PumpUntil([&] { return !Borderless(); }));
  Skin->SetSkinnableForm(true);
  Settle();
  EXPECT_TRUE(PumpUntil([&] { return Borderless(); }));
}

// A drag of the dialog's caption by real input, in equal steps: the window
// follows each, though after the first the pointer stands where it stood in
// the window that moved with it. Followed: the window at the end of the drag.
std::vector<TDriver::TStep> DragCaption(bool* Followed) {
  auto from = std::make_shared<TPoint>(), origin = std::make_shared<TPoint>();
  constexpr int32_t kDx = 30, kDy = 20, kSteps = 3;
  std::vector<TDriver::TStep> steps;
  steps.push_back([from, origin](HWND d) {
    TRect r;
    GetWindowRect(d, &r);
    *origin = TPoint{r.Left, r.Top};
    *from = TPoint{r.Left + r.Width() / 3, r.Top + 10};
    gWorld->Input.MoveTo(from->X, from->Y);
    gWorld->Input.Button(1, true);
    return true;
  });
  steps.push_back(
      NamedStep<HWND>("the press on the caption taken", [](HWND d) { return PressTaken(1) && GetCapture() == d; }));
  for (int32_t i = 1; i <= kSteps; ++i) {
    steps.push_back([from, i](HWND) {
      gWorld->Input.MoveTo(from->X + i * kDx, from->Y + i * kDy);
      return true;
    });
    steps.push_back(NamedStep<HWND>("the window following the pointer", [origin, i](HWND d) {
      TRect r;
      GetWindowRect(d, &r);
      return r.Left == origin->X + i * kDx && r.Top == origin->Y + i * kDy;
    }));
  }
  steps.push_back([](HWND) {
    gWorld->Input.Button(1, false);
    return true;
  });
  steps.push_back(NamedStep<HWND>("the drag over", [origin, Followed](HWND d) {
    if (GetCapture() == d) return false;
    TRect r;
    GetWindowRect(d, &r);
    *Followed = r.Left == origin->X + kSteps * kDx && r.Top == origin->Y + kSteps * kDy;
    return true;
  }));
  return steps;
}

// Over a form in the skin's border the colour and the font dialog draw their
// own frame, as the form does: borderless windows with the skin's caption
// they draw on screen, where no window manager draws one; a drag of that
// caption moves them.
TEST_F(SkinFrameXvfb, TheColourAndFontDialogsOverTheSkinsBorderShowTheirOwnCaption) {
  ASSERT_TRUE(Borderless());
  InstallSkinnedCommonDialogs();
  struct TUndress {
    ~TUndress() { SetCommonDialogDresser(nullptr); }
  } undress;
  TColorDialog colour(nullptr);
  colour.SetOptions({TColorDialogOption::cdFullOpen});
  TFontDialog font(nullptr);
  const std::pair<TCommonDialog*, TDialogKind> dialogs[] = {{&colour, TDialogKind::dkColor},
                                                            {&font, TDialogKind::dkFont}};
  for (const auto& [dialog, kind] : dialogs) {
    const std::string name = std::string(dialog->ClassName());
    SCOPED_TRACE(name);
    bool borderless = false, saved = false, followed = false;
    uint32_t caption = 0, drawn = 1;
    std::vector<TDriver::TStep> steps = {
        Settled(), Screenshot("skinframe-" + name + ".png", &saved), [&](HWND d) {
          SDL_Window* w = gWorld->Backend->WindowOf(d);
          borderless = w != nullptr && (SDL_GetWindowFlags(w) & SDL_WINDOW_BORDERLESS) != 0;
          TRect r;
          GetWindowRect(d, &r);
          const TPoint at{r.Width() / 3, 10};
          caption = ScreenPixel(r.Left + at.X, r.Top + at.Y);
          drawn = OnScreen(TColor(WindowPixels(d, true)->Canvas()->Pixels(at.X, at.Y)));
          return true;
        }};
    for (TDriver::TStep& s : DragCaption(&followed)) steps.push_back(std::move(s));
    steps.push_back([](HWND d) { return EndDialog(d, IDCANCEL); });
    TDriver driver(kind, std::move(steps));
    EXPECT_FALSE(dialog->Execute(Form->Handle()));
    EXPECT_FALSE(driver.TimedOut()) << driver.Hang();
    EXPECT_TRUE(borderless);
    EXPECT_TRUE(saved);
    EXPECT_EQ(caption, drawn) << std::hex << caption;
    EXPECT_TRUE(followed);
  }
}

}  // namespace
