#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/vcl/comctrls_listview.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/vcl_testing.h"
#include "skin/engine/controlbase/plainpanes.h"
#include "skin/engine/data/skinmessages.h"
#include "skin/engine/form/skincomponent.h"
#include "skin/engine/form/skinform.h"
#include "skin/engine/form/skintrayicon.h"

namespace {

class TrayIconTest : public TVclTest {
 public:
  void SetUp() override {
    TVclTest::SetUp();
    SetNotifyAreaBackend(&Area);
    Owner = std::make_unique<TForm>(nullptr);
    Tray = new TbsTrayIcon(Owner.get());
    Tray->OnClick = [this](TObject*) { ++Clicks; };
    Tray->OnDblClick = [this](TObject*) { ++DoubleClicks; };
  }
  void TearDown() override {
    Owner.reset();
    Pump();
    SetNotifyAreaBackend(nullptr);
    TVclTest::TearDown();
  }
  TbsSkinPopupMenu* Menu() {
    auto* menu = new TbsSkinPopupMenu(Owner.get());
    for (int i = 0; i < 2; ++i) {
      auto* item = new TMenuItem(menu);
      item->SetCaption(i == 0 ? "Restore" : "Close");
      item->SetDefault(i == 0);
      item->OnClick = [this, i](TObject*) { ItemClicks.push_back(i); };
      menu->Items()->Add(item);
    }
    menu->OnPopup = [this](TObject*) { ++Popups; };
    return menu;
  }
  void Wait(uint32_t Ms) {
    Clock().Advance(Ms);
    Pump();
  }

  TMemoryNotifyArea Area;
  std::unique_ptr<TForm> Owner;
  TbsTrayIcon* Tray = nullptr;
  int Clicks = 0, DoubleClicks = 0, Popups = 0;
  std::vector<int> ItemClicks;
};

TEST_F(TrayIconTest, TheNotifyRecordAndTheTipCutAt127Bytes) {
  const NOTIFYICONDATA& d = Tray->NotifyData();
  EXPECT_EQ(d.cbSize, 488u);
  EXPECT_EQ(d.uID, 1u);
  EXPECT_EQ(d.uFlags, 7u);
  EXPECT_EQ(d.uCallbackMessage, 0x800u);
  EXPECT_TRUE(Tray->MinimizeToTray);
  Tray->SetHint(String(200, 'a'));
  Tray->ShowIcon();
  const TMemoryNotifyArea::TIcon* icon = Area.Find(Tray->Handle(), 1);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->Tip, String(127, 'a'));
  // Two-byte characters: the cut never splits one.
  String accents;
  for (int i = 0; i < 100; ++i) accents += "\xC3\xA9";
  Tray->SetHint(accents);
  EXPECT_EQ(Area.Find(Tray->Handle(), 1)->Tip.size(), 126u);
  Tray->SetShowHint(false);
  EXPECT_EQ(Area.Find(Tray->Handle(), 1)->Tip, "");
  Tray->HideIcon();
  EXPECT_EQ(Area.Find(Tray->Handle(), 1), nullptr);
}

TEST_F(TrayIconTest, ASingleClickIsReportedOneDoubleClickTimeLater) {
  Tray->ShowIcon();
  Area.Click(Tray->Handle(), 1);
  Pump();
  EXPECT_EQ(Clicks, 0);
  Wait(GetDoubleClickTime() - 10);
  EXPECT_EQ(Clicks, 0);
  Wait(20);
  EXPECT_EQ(Clicks, 1);
  // Released after the double-click time: reported at the release.
  PostMessage(Tray->Handle(), 0x800, 1, WM_LBUTTONDOWN);
  Pump();
  Wait(GetDoubleClickTime() + 10);
  EXPECT_EQ(Clicks, 1);
  PostMessage(Tray->Handle(), 0x800, 1, WM_LBUTTONUP);
  Pump();
  EXPECT_EQ(Clicks, 2);
}

TEST_F(TrayIconTest, ADoubleClickReportsNoClickAndClicksTheDefaultItem) {
  Tray->SetPopupMenu(Menu());
  Tray->ShowIcon();
  Area.DoubleClick(Tray->Handle(), 1);
  Pump();
  Wait(GetDoubleClickTime() + 10);
  EXPECT_EQ(DoubleClicks, 1);
  EXPECT_EQ(Clicks, 0);
  EXPECT_EQ(ItemClicks, std::vector<int>{0});
}

TEST_F(TrayIconTest, PopupByLeftButtonOpensOnThePressAndClicksNoDefault) {
  Tray->SetPopupMenu(Menu());
  Tray->PopupByLeftButton = true;
  Tray->ShowIcon();
  PostMessage(Tray->Handle(), 0x800, 1, WM_LBUTTONDOWN);
  Pump();
  EXPECT_EQ(Popups, 1);
  EXPECT_EQ(Tray->PopupMenu()->PopupComponent(), Tray);
  PostMessage(Tray->Handle(), 0x800, 1, WM_LBUTTONUP);
  PostMessage(Tray->Handle(), 0x800, 1, WM_LBUTTONDBLCLK);
  Pump();
  EXPECT_EQ(DoubleClicks, 1);
  EXPECT_TRUE(ItemClicks.empty());
}

TEST_F(TrayIconTest, IconIndexAndCycling) {
  auto* list = new TImageList(Owner.get());
  for (int i = 0; i < 4; ++i) {
    TBitmap b;
    b.SetSize(16, 16);
    b.Canvas()->Brush()->SetColor(TColor(0x101010 * (i + 1)));
    b.Canvas()->FillRect(TRect{0, 0, 16, 16});
    list->Add(&b, nullptr);
  }
  Tray->SetIconList(list);
  Tray->SetIconIndex(9);
  EXPECT_EQ(Tray->IconIndex(), 3);
  std::vector<int32_t> next;
  Tray->OnCycle = [&](TObject*, int32_t Next) { next.push_back(Next); };
  Tray->SetAnimateTimerInterval(100);
  Tray->SetCycleIcons(true);
  for (int i = 0; i < 5; ++i) Wait(100);
  EXPECT_EQ(next, (std::vector<int32_t>{1, 2, 3, 0, 1}));
}

// The tray icon of the application's main form.
class TrayIconFormTest : public TVclTest {
 public:
  void SetUp() override {
    TVclTest::SetUp();
    SetNotifyAreaBackend(&Area);
    App->CreateForm(Main);
    Tray = new TbsTrayIcon(Main);
    Main->Show();
    Pump();
  }
  void TearDown() override {
    Pump();
    SetNotifyAreaBackend(nullptr);
    TVclTest::TearDown();
  }
  bool Shown() { return Area.Find(Tray->Handle(), 1) != nullptr; }
  // The application window is message-only: its own style tells.
  bool AppShown() { return (GetWindowLong(App->Handle(), GWL_STYLE) & WS_VISIBLE) != 0; }
  TMemoryNotifyArea Area;
  TForm* Main = nullptr;
  TbsTrayIcon* Tray = nullptr;
};

TEST_F(TrayIconFormTest, ARestartedAreaGetsTheVisibleIconAgain) {
  Tray->ShowIcon();
  Area.Restart();
  EXPECT_FALSE(Shown());
  Pump();
  EXPECT_TRUE(Shown());
  Tray->HideIcon();
  Area.Restart();
  Pump();
  EXPECT_FALSE(Shown());
}

TEST_F(TrayIconFormTest, MinimisingTheApplicationGoesToTheTray) {
  Tray->SetIconVisible(false);
  App->Minimize();
  Pump();
  EXPECT_FALSE(Main->Visible());
  EXPECT_TRUE(Shown());
}

// Without an area the icon is refused, and every way to the tray leaves the
// main form minimised where the user finds it; an area that starts later
// gets the icon asked for.
TEST_F(TrayIconFormTest, WithoutAnAreaNothingHidesTheMainForm) {
  SetNotifyAreaBackend(nullptr);
  Tray->ShowIcon();
  EXPECT_FALSE(Tray->IconVisible());
  auto* skin = new TbsSkinForm(Main);
  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"the application minimised", [&] { App->Minimize(); }},
      {"the component's own call", [&] { Tray->DoMinimizeToTray(); }},
      {"the skinned form's command",
       [&] {
         skin->SetTrayIcon(Tray);
         skin->MinimizeToTray();
       }},
      {"minimised on start",
       [&] {
         Tray->MinimizedOnStart = true;
         Tray->Loaded();
       }},
  };
  for (const auto& [what, minimise] : ways) {
    App->Restore();
    Main->SetWindowState(TWindowState::wsNormal);
    Pump();
    ASSERT_FALSE(IsIconic(Main->Handle()));
    Tray->MinimizeToTray = true;
    minimise();
    Pump();
    EXPECT_TRUE(Main->Visible()) << what;
    EXPECT_TRUE(IsIconic(Main->Handle())) << what;
    EXPECT_TRUE(AppShown()) << what;
    EXPECT_TRUE(App->ShowMainForm()) << what;
    EXPECT_FALSE(Tray->IconVisible()) << what;
  }
  SetNotifyAreaBackend(&Area);
  Area.Restart();
  Pump();
  EXPECT_TRUE(Shown());
  EXPECT_TRUE(Tray->IconVisible());
}

TEST_F(TrayIconFormTest, AnAreaThatEndsGivesBackTheMainFormHiddenBehindTheIcon) {
  App->Minimize();
  Pump();
  ASSERT_FALSE(Main->Visible());
  ASSERT_TRUE(Shown());
  Area.End();
  Pump();
  EXPECT_TRUE(Main->Visible());
  EXPECT_TRUE(IsIconic(Main->Handle()));
  EXPECT_TRUE(AppShown());
  EXPECT_FALSE(Tray->IconVisible());
  // The icon comes with the next area.
  Area.Restart();
  Pump();
  EXPECT_TRUE(Shown());
  // A main form left shown is not touched.
  App->Restore();
  Pump();
  Area.End();
  Pump();
  EXPECT_FALSE(IsIconic(Main->Handle()));
}

// The icon the main form hides behind goes while the program runs: the
// form comes back minimised, the icon no longer shown, and not into the
// tray again by that; the next minimise goes to the tray as before.
TEST_F(TrayIconFormTest, TheMainFormBehindTheIconComesBackMinimisedWhenTheIconGoes) {
  struct TWay {
    const char* What;
    std::function<void()> Gone;
    bool Freed = false;
  };
  const std::vector<TWay> ways = {
      {"the program hides the icon", [&] { Tray->HideIcon(); }},
      {"IconVisible := false", [&] { Tray->SetIconVisible(false); }},
      {"the component freed",
       [&] {
         delete Tray;
         Tray = new TbsTrayIcon(Main);
       },
       true},
      {"the tray hands the icon back", [&] { ASSERT_TRUE(Area.HandBack(Tray->Handle(), 1)); }},
  };
  for (const TWay& way : ways) {
    const char* what = way.What;
    App->Restore();
    Pump();
    Tray->MinimizeToTray = true;
    App->Minimize();
    Pump();
    ASSERT_FALSE(Main->Visible()) << what;
    ASSERT_TRUE(Shown()) << what;
    way.Gone();
    Pump();
    EXPECT_TRUE(Main->Visible()) << what;
    EXPECT_TRUE(IsIconic(Main->Handle())) << what;
    EXPECT_TRUE(AppShown()) << what;
    EXPECT_TRUE(way.Freed || !Tray->IconVisible()) << what;
    EXPECT_FALSE(Shown()) << what;
    App->Restore();
    Pump();
    App->Minimize();
    Pump();
    EXPECT_FALSE(Main->Visible()) << what << ": the next minimise";
    EXPECT_TRUE(Shown()) << what << ": the next minimise";
  }
}

// A main form the program hid itself, or one hidden while the application
// ends, stays hidden when the icon goes.
TEST_F(TrayIconFormTest, AMainFormTheIconDidNotHideOrAnEndingApplicationStaysHidden) {
  Tray->ShowIcon();
  Main->Hide();
  Tray->HideIcon();
  Pump();
  EXPECT_FALSE(Main->Visible());
  Main->Show();
  App->Minimize();
  Pump();
  ASSERT_FALSE(Main->Visible());
  App->Terminate();
  Pump();
  ASSERT_TRUE(App->Terminated());
  delete Tray;
  Tray = nullptr;
  Pump();
  EXPECT_FALSE(Main->Visible());
}

TEST_F(TrayIconFormTest, TheSkinFormMinimisesToTheTrayAndRestores) {
  for (bool always : {false, true}) {
    auto* skin = new TbsSkinForm(Main);
    skin->AlwaysShowInTray = always;
    int toTray = 0, fromTray = 0;
    skin->OnMinimizeToTray = [&](TObject*) { ++toTray; };
    skin->OnRestoreFromTray = [&](TObject*) { ++fromTray; };
    Tray->OnDblClick = nullptr;
    Tray->ShowIcon();
    skin->SetTrayIcon(Tray);
    EXPECT_EQ(Shown(), always);
    EXPECT_FALSE(Tray->MinimizeToTray);
    EXPECT_EQ(Tray->PopupMenu(), skin->TrayMenu());
    skin->MinimizeToTray();
    Pump();
    EXPECT_FALSE(Main->Visible());
    EXPECT_TRUE(Shown());
    EXPECT_EQ(toTray, 1);
    // A double click on the icon restores.
    Area.DoubleClick(Tray->Handle(), 1);
    Pump();
    EXPECT_TRUE(Main->Visible());
    EXPECT_FALSE(IsIconic(Main->Handle()));
    EXPECT_EQ(Shown(), always);
    EXPECT_EQ(fromTray, 1);
    skin->SetTrayIcon(nullptr);
    Tray->SetPopupMenu(nullptr);
    delete skin;
    Pump();
  }
}

TEST_F(TrayIconFormTest, ShownByShowWindowTheOwnerComesToTheFront) {
  struct Case {
    WPARAM Show;
    LPARAM Status;
    bool Front;
  };
  auto Other = std::make_unique<TForm>(nullptr);
  Other->Show();
  for (const Case& c : {Case{1, 0, true}, Case{0, 0, false}, Case{1, SW_PARENTOPENING, false}}) {
    ShowWindow(App->Handle(), SW_HIDE);
    SetForegroundWindow(Other->Handle());
    SendMessage(Main->Handle(), WM_SHOWWINDOW, c.Show, c.Status);
    EXPECT_EQ(AppShown(), c.Front) << c.Show << "/" << c.Status;
    EXPECT_EQ(GetForegroundWindow() == Main->Handle(), c.Front) << c.Show << "/" << c.Status;
  }
}

TEST_F(TrayIconFormTest, ActivationGivesTheFocusBackToTheActiveControl) {
  auto* edit = new TEdit(Main);
  edit->SetParent(Main);
  edit->SetFocus();
  Pump();
  ASSERT_EQ(Screen->ActiveControl(), edit);
  // Under the hook, a procedure that keeps WM_ACTIVATE from the form (whose
  // own activation would focus the edit anyway).
  delete Tray;
  TWndMethod own = Main->WindowProc;
  Main->WindowProc = [&](TMessage& M) {
    if (M.Msg != WM_ACTIVATE) own(M);
  };
  Tray = new TbsTrayIcon(Main);
  struct Case {
    WPARAM State;
    bool FromParent;
    bool Back;
  };
  for (const Case& c : {Case{WA_ACTIVE, false, true}, Case{WA_CLICKACTIVE, false, true}, Case{WA_ACTIVE, true, false},
                        Case{WA_INACTIVE, false, false}}) {
    ::SetFocus(nullptr);
    ASSERT_EQ(Screen->ActiveControl(), edit);
    const HWND losing = c.FromParent ? Main->Handle() : Tray->Handle();
    SendMessage(Main->Handle(), WM_ACTIVATE, c.State, reinterpret_cast<LPARAM>(losing));
    EXPECT_EQ(GetFocus() == edit->Handle(), c.Back) << c.State << "/" << c.FromParent;
  }
  delete Tray;
  Tray = nullptr;
  Main->WindowProc = own;
}

TEST_F(TrayIconFormTest, MinimizedOnStartHidesTheApplicationInTheTray) {
  for (bool onStart : {false, true}) {
    App->SetShowMainForm(true);
    ShowWindow(App->Handle(), SW_RESTORE);
    Tray->SetIconVisible(false);
    Tray->MinimizeToTray = false;
    Tray->MinimizedOnStart = onStart;
    Tray->Loaded();
    EXPECT_EQ(App->ShowMainForm(), !onStart);
    EXPECT_EQ(AppShown(), !onStart);
    EXPECT_EQ(Shown(), onStart);
    EXPECT_EQ(Tray->MinimizeToTray, onStart);
  }
}

TEST_F(TrayIconFormTest, AnMDIMainFormStartingInTheTrayHidesTheApplicationOnce) {
  Main->SetFormStyle(TFormStyle::fsMDIForm);
  Tray = new TbsTrayIcon(Main);
  Tray->MinimizedOnStart = true;
  WINDOWPOS pos{};
  pos.hwnd = App->Handle();
  ShowWindow(App->Handle(), SW_RESTORE);
  SendMessage(App->Handle(), WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  EXPECT_FALSE(AppShown());
  ShowWindow(App->Handle(), SW_RESTORE);
  SendMessage(App->Handle(), WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  EXPECT_TRUE(AppShown());
}

// ---- Components hooking one form ----------------------------------------------------------

// Tray icons and a skin form hook the form they sit on, each in front of the
// ones made before, and are freed in every order. Under each component lies
// a probe: a message after every free shows which components still ran.
class FormHooksTest : public TVclTest {
 public:
  void SetUp() override {
    TVclTest::SetUp();
    SetNotifyAreaBackend(&Area);
  }
  void TearDown() override {
    Pump();
    SetNotifyAreaBackend(nullptr);
    TVclTest::TearDown();
  }
  TMemoryNotifyArea Area;
};

enum class THookKind { Icon, Skin };

TEST_F(FormHooksTest, ComponentsLeaveInAnyOrderAndTheRestStillRun) {
  using K = THookKind;
  const std::vector<std::vector<THookKind>> cases = {
      {K::Icon, K::Icon}, {K::Icon, K::Skin}, {K::Skin, K::Icon}, {K::Icon, K::Skin, K::Icon}};
  for (const std::vector<THookKind>& kinds : cases) {
    const size_t n = kinds.size();
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    do {
      String what;
      for (size_t i = 0; i < n; ++i) what += (kinds[i] == K::Icon ? "icon" : "skin") + IntToStr(int32_t(i)) + " ";
      what += "freed";
      for (size_t i : order) what += " " + IntToStr(int32_t(i));
      auto form = std::make_unique<TForm>(nullptr);
      auto* edit = new TEdit(form.get());
      edit->SetParent(form.get());
      form->Show();
      edit->SetFocus();
      Pump();
      std::vector<TComponent*> made(n);
      std::vector<int32_t> probes(n);
      std::vector<bool> focused(n), menuClosed(n);
      for (size_t i = 0; i < n; ++i) {
        // Focus given back by the icon above: it ran; taken again for the
        // one below.
        probes[i] = form->HookWindowProc([&, i, f = form.get()](TMessage& M) {
          if (M.Msg == WM_ACTIVATE) {
            focused[i] = GetFocus() == edit->Handle();
            ::SetFocus(nullptr);
          }
          f->CallNextWindowProc(probes[i], M);
        });
        if (kinds[i] == K::Icon) {
          made[i] = new TbsTrayIcon(form.get());
        } else {
          auto* skin = new TbsSkinForm(form.get());
          skin->OnSkinMenuClose = [&, i](TObject*) { menuClosed[i] = true; };
          made[i] = skin;
        }
      }
      std::vector<bool> alive(n, true);
      for (size_t gone : order) {
        delete made[gone];
        alive[gone] = false;
        ::SetFocus(nullptr);
        ASSERT_EQ(Screen->ActiveControl(), edit) << what;
        std::fill(focused.begin(), focused.end(), false);
        std::fill(menuClosed.begin(), menuClosed.end(), false);
        SendMessage(form->Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
        SendMessage(form->Handle(), WM_SKIN_MENUCLOSED, 0, 0);
        for (size_t i = 0; i < n; ++i) {
          EXPECT_EQ(focused[i], alive[i] && kinds[i] == K::Icon) << what << ": " << i << " after " << gone;
          EXPECT_EQ(menuClosed[i], alive[i] && kinds[i] == K::Skin) << what << ": " << i << " after " << gone;
        }
      }
      for (int32_t probe : probes) form->UnhookWindowProc(probe);
      EXPECT_TRUE(form->HasOwnWindowProc()) << what;
      form.reset();
      Pump();
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

// A hooking component freed inside a message that runs through its own
// hook (its host's OnResize, OnMouseUp or OnClick, or a hook under it), or
// by a hook in front of it: a message to each host afterwards shows every
// other component still answering, and the freed one touched nothing of
// itself (ASan would tell). The hosts' own procedures come back at the end.
TEST_F(FormHooksTest, AComponentFreedInsideItsOwnHookedMessageLeavesTheOthersAnswering) {
  enum TVictim { kSkin, kIcon, kFrame, kPane, kVictims };
  enum TKiller { kOnResize, kOnMouseUp, kOnClick, kHookAbove, kHookBelow, kKillers };
  const char* const victims[] = {"skin form", "tray icon", "skinned frame", "pane colours"};
  const char* const killers[] = {"OnResize", "OnMouseUp", "OnClick", "a hook above", "a hook below"};
  constexpr uint32_t kKill = WM_APP + 11;
  for (int victim = 0; victim < kVictims; ++victim)
    for (int killer = 0; killer < kKillers; ++killer) {
      const String what = String(victims[victim]) + " freed by " + killers[killer];
      auto form = std::make_unique<TForm>(nullptr);
      form->SetBounds(10, 10, 400, 300);
      auto* frame = new TFrame(form.get());
      frame->SetParent(form.get());
      frame->SetBounds(0, 0, 200, 100);
      frame->SetColor(clRed);
      auto* pane = new TListView(form.get());
      pane->SetParent(form.get());
      pane->SetBounds(0, 150, 200, 100);
      form->Show();
      Pump();
      TWinControl* const hosts[] = {form.get(), form.get(), frame, pane};
      TWinControl* host = hosts[victim];
      TComponent* made[kVictims] = {};
      auto kill = [&] {
        delete made[victim];
        made[victim] = nullptr;
      };
      int32_t probe = 0;
      auto hookProbe = [&] {
        probe = host->HookWindowProc([&, host](TMessage& M) {
          if (M.Msg == kKill) kill();
          host->CallNextWindowProc(probe, M);
        });
      };
      if (killer == kHookBelow) hookProbe();
      bool menuClosed = false;
      auto* skin = new TbsSkinForm(form.get());
      skin->OnSkinMenuClose = [&](TObject*) { menuClosed = true; };
      made[kSkin] = skin;
      made[kIcon] = new TbsTrayIcon(form.get());
      made[kFrame] = new TbsSkinFrame(frame);
      FollowSkinColors(pane, nullptr);
      made[kPane] = dynamic_cast<TComponent*>(PaneColorLinkOf(pane));
      ASSERT_NE(made[kPane], nullptr);
      if (killer == kHookAbove) hookProbe();

      switch (killer) {
        case kOnResize:
          host->OnResize = [&](TObject*) { kill(); };
          host->SetBounds(host->Left(), host->Top(), host->Width() + 10, host->Height() + 10);
          break;
        case kOnMouseUp:
          host->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int32_t, int32_t) { kill(); };
          break;
        case kOnClick: host->OnClick = [&](TObject*) { kill(); }; break;
        default: SendMessage(host->Handle(), kKill, 0, 0); break;
      }
      if (killer == kOnMouseUp || killer == kOnClick) {
        SendMessage(host->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        SendMessage(host->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
      }
      Pump();
      ASSERT_EQ(made[victim], nullptr) << what << ": not freed";

      bool answered[kVictims] = {};
      SendMessage(form->Handle(), WM_SKIN_MENUCLOSED, 0, 0);
      answered[kSkin] = menuClosed;
      // The icon brings the application window back with its owner.
      ShowWindow(App->Handle(), SW_HIDE);
      SendMessage(form->Handle(), WM_SHOWWINDOW, 1, 0);
      answered[kIcon] = (GetWindowLong(App->Handle(), GWL_STYLE) & WS_VISIBLE) != 0;
      // The skinned frame's background is its own, not the frame's colour.
      TBitmap erased;
      erased.SetPixelFormat(TPixelFormat::pf24bit);
      erased.SetSize(4, 4);
      SendMessage(frame->Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(erased.Canvas()->Handle()), 0);
      answered[kFrame] = uint32_t(erased.Canvas()->Pixels(1, 1)) == ColorToRGB(clBtnFace);
      // The pane's link asks for every item's colours.
      NMLVCUSTOMDRAW draw{};
      draw.nmcd.hdr.hwndFrom = pane->Handle();
      draw.nmcd.hdr.code = NM_CUSTOMDRAW;
      draw.nmcd.dwDrawStage = CDDS_PREPAINT;
      answered[kPane] = (pane->Perform(CN_NOTIFY, 0, reinterpret_cast<LPARAM>(&draw)) & CDRF_NOTIFYITEMDRAW) != 0;
      for (int i = 0; i < kVictims; ++i) EXPECT_EQ(answered[i], i != victim) << what << ": " << victims[i];

      for (TComponent*& c : made) {
        delete c;
        c = nullptr;
      }
      if (probe != 0) host->UnhookWindowProc(probe);
      for (TWinControl* h : {hosts[kSkin], hosts[kFrame], hosts[kPane]})
        EXPECT_TRUE(h->HasOwnWindowProc()) << what << ": " << h->ClassName();
      form.reset();
      Pump();
    }
}

}  // namespace
