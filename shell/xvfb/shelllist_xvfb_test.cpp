// The shell list on real windows while another program holds the clipboard
// and never answers: Ctrl+V and the shell menu's Paste each ask that program
// once (one bounded wait). The owner counts what it is asked; waits are on
// the events themselves, the test's timeout bounds them.
#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <functional>
#include <memory>

#include "platform/gui/backends/xvfb/x11_probe.h"
#include "platform/gui/backends/xvfb/xvfb_world.h"
#include "platform/gui/win_menus.h"
#include "platform/rtl/files.h"
#include "platform/shellapi/shell_testing.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/xvfb/xvfb_forms_testing.h"
#include "shell/shelllist.h"

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TXvfbEnvironment);

class ShellListXvfb : public TXvfbFormsTest<> {
 protected:
  void SetUp() override {
    TXvfbFormsTest::SetUp();
    if (!Ready()) return;
    Dir = shelltest::NewDir("xvfb-paste");
    ForceDirectories(Dir + "/docs");
    shelltest::WriteFile(Dir + "/a.txt", "a");
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBorderStyle(TBorderStyle::bsSingle);
    Form->SetBounds(100, 100, 420, 300);
    Form->SetKeyPreview(true);
    Form->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState) { LastKey = Key; };
    List = new TZavShellList(Form.get());
    List->SetParent(Form.get());
    List->SetBounds(10, 10, 380, 240);
    List->SetViewStyle(TViewStyle::vsReport);
    List->SetPath(Dir);
    Form->Show();
    Settle();
    List->SetFocus();
    Settle();
  }
  void TearDown() override {
    Form.reset();
    TXvfbFormsTest::TearDown();
  }
  TPoint ItemOnScreen(const String& Caption) {
    TListItem* item = List->FindItemByCaption(Caption);
    EXPECT_NE(item, nullptr) << Caption;
    if (item == nullptr) return TPoint{0, 0};
    const TRect r = item->DisplayRect(TDisplayCode::drLabel);
    return List->ClientToScreen(TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
  }

  String Dir;
  std::unique_ptr<TForm> Form;
  TZavShellList* List = nullptr;
  uint16_t LastKey = 0;
};

// Runs inside the menu's own loop: notes whether its Paste is offered and
// closes the menu.
bool gMenuSeen = false, gPasteOffered = false;
void CloseTheMenu(HWND, uint32_t, uintptr_t, uint32_t) {
  HMENU menu = GetTrackedMenu();
  if (menu == nullptr || gMenuSeen) return;
  gMenuSeen = true;
  for (int32_t i = 0; i < GetMenuItemCount(menu); ++i) {
    char text[64] = {};
    GetMenuString(menu, uint32_t(i), text, sizeof text, MF_BYPOSITION);
    if (String(text) == "&Paste") gPasteOffered = (GetMenuState(menu, uint32_t(i), MF_BYPOSITION) & MF_GRAYED) == 0;
  }
  EndMenu();
}

TEST_F(ShellListXvfb, APasteAsksASilentOwnerOnce) {
  TSilentOwner busy;
  std::string error;
  ASSERT_TRUE(busy.Open(gWorld->Server.Display(), "CLIPBOARD", error)) << error;
  struct TWay {
    const char* Name;
    std::function<bool()> Do;
  };
  const TWay ways[] = {
      {"Ctrl+V",
       [this] {
         TXInput& in = gWorld->Input;
         if (!(in.Key("Control_L", true) && in.Press("v") && in.Key("Control_L", false))) return false;
         // The paste is over once a key pressed after it reaches the form.
         return Press("F6") && PumpUntil([this] { return LastKey == VK_F6; });
       }},
      // The menu of a folder item, whose Paste goes into that folder: with
      // nothing to paste it stays grey.
      {"the shell menu",
       [this] {
         gMenuSeen = false;
         const uintptr_t timer = SetTimer(nullptr, 0, 20, CloseTheMenu);
         const TPoint p = ItemOnScreen("docs");
         gWorld->Input.MoveTo(p.X, p.Y);
         gWorld->Input.Button(3, true);
         gWorld->Input.Button(3, false);
         const bool seen = PumpUntil([] { return gMenuSeen && GetTrackedMenu() == nullptr; });
         KillTimer(nullptr, timer);
         EXPECT_FALSE(gPasteOffered);
         return seen;
       }},
  };
  int32_t before = busy.Requests();
  for (const TWay& way : ways) {
    SCOPED_TRACE(way.Name);
    ASSERT_TRUE(way.Do());
    Settle();
    const int32_t now = busy.Requests();
    EXPECT_EQ(now - before, 1);
    before = now;
  }
  EXPECT_TRUE(DirectoryExists(Dir + "/docs"));
  EXPECT_TRUE(FileExists(Dir + "/a.txt"));
}

}  // namespace
