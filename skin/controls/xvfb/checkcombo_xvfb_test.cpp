// The check combo box on real windows: its drop-down is a window of its own
// that real clicks tick items in while the box keeps the keyboard focus and
// the form stays active. Waits are on the events themselves; the test's
// timeout bounds them.
#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <functional>
#include <memory>

#include "platform/gui/backends/sdl_backend.h"
#include "platform/gui/backends/xvfb/x11_probe.h"
#include "platform/gui/backends/xvfb/xvfb_world.h"
#include "platform/gui/win_internal.h"
#include "platform/gui/windows.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/xvfb/xvfb_forms_testing.h"
#include "skin/controls/xvfb/skincontrols_xvfb_testing.h"
#include "skin/controls/skincheckcombobox.h"

namespace {

// The environment is registered during static initialisation, so gtest sets up the Xvfb
// environment before any test runs.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TXvfbEnvironment);

class SkinCheckComboBoxXvfb : public TXvfbFormsTest<> {
 protected:
  void SetUp() override {
    TXvfbFormsTest::SetUp();
    // When Ready() answers false, SetUp stops here and Skin, Form and Box stay unset.
    if (!Ready()) return;
    Skin = LoadTestSkin();
    ASSERT_NE(Skin, nullptr);
    Form = MakeTestForm(300);
    Box = new TbsSkinCheckComboBox(Form.get());
    Box->SetParent(Form.get());
    Box->SetBounds(20, 20, 200, 20);
    // The item order fixes the indices, so ticking 0 and 2 is expected to read back as "red,blue".
    for (const char* s : {"red", "green", "blue", "white"}) Box->Items()->Add(s);
    Box->SetSkinData(Skin.get());
    Form->Show();
    Settle();
    Box->SetFocus();
    Settle();
  }
  void TearDown() override {
    Form.reset();
    Skin.reset();
    TXvfbFormsTest::TearDown();
  }
  // This gives the centre of an item in the drop-down's inner list box, in screen coordinates
  // because ClickAt takes those.
  TPoint ItemPoint(int32_t Index) {
    TbsListBox* inner = Box->ListBox()->ListBox();
    const TRect r = inner->ItemRect(Index);
    return inner->ClientToScreen(TPoint{r.Left + r.Width() / 2, r.Top + r.Height() / 2});
  }

  std::unique_ptr<TForm> Form;
  std::unique_ptr<TbsSkinData> Skin;
  TbsSkinCheckComboBox* Box = nullptr;
};

TEST_F(SkinCheckComboBoxXvfb, RealClicksTickItemsWhileTheListStaysOpen) {
  // The active window is recorded before the drop-down opens, so the test can later check that
  // showing and clicking the list did not take activation from the form.
  const HWND active = GetActiveWindow();
  ASSERT_EQ(GetFocus(), Box->Handle());
  const TRect b = Box->ButtonRect();
  ClickAt(Box->ClientToScreen(TPoint{(b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2}));
  // The test waits for both the box's dropped-down flag and the list window's visibility before
  // clicking into the list.
  PumpUntil([&] { return Box->GetDroppedDown() && IsWindowVisible(Box->ListBox()->Handle()); });
  Settle();
  const int32_t ticks[] = {0, 2};
  for (int32_t i : ticks) {
    ClickAt(ItemPoint(i));
    // Each click waits for its own tick before the next one is sent, so the two clicks are never
    // in flight together.
    PumpUntil([&] { return Box->GetChecked(i); });
  }
  Settle();
  EXPECT_TRUE(Box->GetDroppedDown());
  EXPECT_EQ(GetFocus(), Box->Handle());
  EXPECT_EQ(GetActiveWindow(), active);
  EXPECT_EQ(Box->Text(), "red,blue");
  ASSERT_TRUE(SaveScreenShot("checkcombo_open.png"));
  ExpectPngcheckPasses(gWorld->OutDir + "/checkcombo_open.png");
  // Return closes the list, and the text must stay as the ticks left it.
  ASSERT_TRUE(Press("Return"));
  PumpUntil([&] { return !Box->GetDroppedDown(); });
  EXPECT_EQ(Box->Text(), "red,blue");
}

}  // namespace
