// The skinned edit on real windows while another program holds the
// clipboard and never answers: each way of pasting asks that program once
// (one bounded wait), opening the edit's menu asks once, and a copy asks
// nothing. The owner counts what it is asked; waits are on the events
// themselves, the test's timeout bounds them.
#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <functional>
#include <memory>

#include "platform/gui/backends/sdl_backend.h"
#include "platform/gui/backends/xvfb/x11_probe.h"
#include "platform/gui/backends/xvfb/xvfb_world.h"
#include "platform/gui/windows.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/xvfb/xvfb_forms_testing.h"
#include "skin/controls/xvfb/skincontrols_xvfb_testing.h"
#include "skin/controls/skinedit.h"
#include "skin/engine/menus/skinpopupmenu.h"

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TXvfbEnvironment);

class SkinEditXvfb : public TXvfbFormsTest<> {
 protected:
  void SetUp() override {
    TXvfbFormsTest::SetUp();
    if (!Ready()) return;
    Skin = LoadTestSkin();
    ASSERT_NE(Skin, nullptr);
    Form = MakeTestForm(200);
    Edit = new TbsSkinCustomEdit(Form.get());
    Edit->SetParent(Form.get());
    Edit->SetBounds(20, 20, 300, 21);
    Edit->SetSkinData(Skin.get());
    Form->Show();
    Settle();
    Edit->SetFocus();
    Settle();
  }
  void TearDown() override {
    Form.reset();
    Skin.reset();
    TXvfbFormsTest::TearDown();
  }
  // The text selected whole, as a Tab into the edit leaves it.
  void SelectAllOf(const String& Text) {
    Edit->SetText(Text);
    Edit->SelectAll();
    Settle();
  }
  // A letter typed after the keys: once it shows, what the keys started is
  // over.
  bool Typed(const char* Letter) {
    return Press(Letter) && PumpUntil([&] { return Edit->Text() == Letter; });
  }
  bool Chord(const char* Modifier, const char* Key) {
    TXInput& in = gWorld->Input;
    return in.Key(Modifier, true) && in.Press(Key) && in.Key(Modifier, false);
  }

  std::unique_ptr<TForm> Form;
  std::unique_ptr<TbsSkinData> Skin;
  TbsSkinCustomEdit* Edit = nullptr;
};

TEST_F(SkinEditXvfb, APasteAsksASilentOwnerOnceAndACopyNever) {
  TSilentOwner busy;
  std::string error;
  ASSERT_TRUE(busy.Open(gWorld->Server.Display(), "CLIPBOARD", error)) << error;
  struct TWay {
    const char* Name;
    std::function<bool()> Do;
    int32_t Asks;
  };
  const TWay ways[] = {
      {"Ctrl+V", [&] { return Chord("Control_L", "v"); }, 1},
      {"Shift+Insert", [&] { return Chord("Shift_L", "Insert"); }, 1},
      // The menu asks whether there is text as it opens; with none its Paste
      // stays grey.
      {"the menu",
       [&] {
         const TPoint p = Edit->ClientToScreen(TPoint{40, 10});
         gWorld->Input.MoveTo(p.X, p.Y);
         gWorld->Input.Button(3, true);
         gWorld->Input.Button(3, false);
         if (!PumpUntil([&] { return Edit->EditMenu() != nullptr; })) return false;
         Settle();
         EXPECT_FALSE(Edit->EditMenu()->Items()->Items(4)->Enabled()) << "Paste";
         return Press("Escape");
       },
       1},
      {"Ctrl+C", [&] { return Chord("Control_L", "c"); }, 0},
  };
  int32_t before = busy.Requests();
  for (const TWay& way : ways) {
    SCOPED_TRACE(way.Name);
    SelectAllOf("/photos/converted");
    ASSERT_TRUE(way.Do());
    // Nothing came to paste: the whole text stays selected and the letter
    // replaces it.
    ASSERT_TRUE(Typed("x"));
    const int32_t now = busy.Requests();
    EXPECT_EQ(now - before, way.Asks);
    before = now;
  }
}

}  // namespace
