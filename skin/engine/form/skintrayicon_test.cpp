#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "platform/gui/win_paint.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/tempdir_testing.h"
#include "platform/vcl/comctrls_listview.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/vcl_testing.h"
#include "skin/engine/controlbase/plainpanes.h"
#include "skin/engine/data/skinmessages.h"
#include "skin/engine/data/storedskin.h"
#include "skin/engine/form/skincomponent.h"
#include "skin/engine/form/skinform.h"
#include "skin/engine/form/skinhint.h"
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

// A main form the program hid itself, one it showed and hid again after the
// icon hid it, or one hidden while the application ends (asked to, its loop
// not over yet), stays hidden when the icon goes.
TEST_F(TrayIconFormTest, AMainFormTheIconDoesNotHoldOrAnEndingApplicationStaysHidden) {
  struct TWay {
    const char* What;
    std::function<void()> Hide;
    std::function<void()> Gone;
  };
  auto intoTray = [&] {
    App->Minimize();
    Pump();
    ASSERT_FALSE(Main->Visible());
  };
  auto showAndHide = [&] {
    intoTray();
    Main->Show();
    Pump();
    Main->Hide();
  };
  auto hide = [&] { Tray->HideIcon(); };
  const std::vector<TWay> ways = {
      {"hidden by the program, the icon hidden", [&] { Main->Hide(); }, hide},
      {"shown and hidden again by the program, the icon hidden", showAndHide, hide},
      {"shown and hidden again by the program, the icon handed back", showAndHide,
       [&] { ASSERT_TRUE(Area.HandBack(Tray->Handle(), 1)); }},
      // Last: the application ends.
      {"the application asked to end, the icon freed",
       [&] {
         intoTray();
         App->Terminate();
       },
       [&] {
         delete Tray;
         Tray = nullptr;
       }},
  };
  for (const TWay& way : ways) {
    App->Restore();
    Main->Show();
    Tray->ShowIcon();
    Pump();
    way.Hide();
    ASSERT_FALSE(Main->Visible()) << way.What;
    way.Gone();
    EXPECT_FALSE(Main->Visible()) << way.What;
    Pump();
    EXPECT_FALSE(Main->Visible()) << way.What;
  }
  EXPECT_TRUE(App->Terminated());
}

// The tray hands back an icon that hid the main form, and before the news
// arrives the program shows the icon again: the news of the old icon leaves
// the new one and the form behind it alone; a hand-back of the new one is
// acted on.
TEST_F(TrayIconFormTest, AStaleHandBackLeavesTheNewIconShown) {
  App->Minimize();
  Pump();
  ASSERT_FALSE(Main->Visible());
  ASSERT_TRUE(Area.HandBack(Tray->Handle(), 1));
  Tray->ShowIcon();
  ASSERT_TRUE(Shown());
  Pump();
  EXPECT_TRUE(Tray->IconVisible());
  EXPECT_TRUE(Shown());
  EXPECT_FALSE(Main->Visible()) << "the old icon's hand-back gave back the form hidden behind the new one";
  ASSERT_TRUE(Area.HandBack(Tray->Handle(), 1));
  Pump();
  EXPECT_FALSE(Tray->IconVisible());
  EXPECT_TRUE(Main->Visible());
  EXPECT_TRUE(IsIconic(Main->Handle()));
}

// The area starts again while the form is hidden behind the icon, and its
// tray hands the icon back right after taking it anew, before the program
// asks anything more of the area: the hand-back carries the serial the add
// answered with, so it is no stale news, and the form comes back minimised.
TEST_F(TrayIconFormTest, AHandBackRightAfterTheIconIsTakenIsActedOn) {
  struct TQuickArea : TMemoryNotifyArea {
    bool NotifyIcon(uint32_t Message, const NOTIFYICONDATA& D, uint32_t* Serial) override {
      const bool done = TMemoryNotifyArea::NotifyIcon(Message, D, Serial);
      if (done && Message == NIM_ADD && HandBackNextAdd) {
        HandBackNextAdd = false;
        HandBack(D.hWnd, D.uID);
      }
      return done;
    }
    bool HandBackNextAdd = false;
  } area;
  SetNotifyAreaBackend(&area);
  auto back = ScopeExit([&] { SetNotifyAreaBackend(&Area); });
  Tray->ShowIcon();
  App->Minimize();
  Pump();
  ASSERT_FALSE(Main->Visible());
  area.HandBackNextAdd = true;
  area.Restart();
  Pump();
  ASSERT_FALSE(area.HandBackNextAdd) << "the icon was not taken anew";
  EXPECT_TRUE(Main->Visible());
  EXPECT_TRUE(IsIconic(Main->Handle()));
  EXPECT_FALSE(Tray->IconVisible());
}

// A loop of the program's own takes the quit and goes on: the application
// runs on, no longer ending, and a hand-back of the icon gives the form
// back as it would before the quit.
TEST_F(TrayIconFormTest, ALoopThatGoesOnPastTheQuitLeavesNoFormHidden) {
  App->Minimize();
  Pump();
  ASSERT_FALSE(Main->Visible());
  App->Terminate();
  EXPECT_TRUE(App->Terminating());
  Pump();
  ASSERT_TRUE(App->Terminated());
  ASSERT_TRUE(Area.HandBack(Tray->Handle(), 1));
  Pump();
  EXPECT_FALSE(App->Terminating());
  EXPECT_TRUE(Main->Visible());
  EXPECT_TRUE(IsIconic(Main->Handle()));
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

// On its way back from the tray the main form's own OnShow or OnActivate
// frees the icon or the skin form ("back from the tray, drop the icon"): the
// restore ends without it, the form shown, and after a paint, a click and a
// resize the other one still answers; the icon's double click no longer
// reaches a skin form that went.
TEST_F(TrayIconFormTest, TheMainFormsHandlersFreeTheIconOrTheSkinFormOnTheWayBack) {
  for (const bool freeIcon : {true, false})
    for (TNotifyEvent TCustomForm::*handler : {&TCustomForm::OnShow, &TCustomForm::OnActivate}) {
      const String what = String(freeIcon ? "the icon" : "the skin form") + " freed by the form's " +
                          (handler == &TCustomForm::OnShow ? "OnShow" : "OnActivate");
      if (Tray == nullptr) Tray = new TbsTrayIcon(Main);
      auto* skin = new TbsSkinForm(Main);
      bool menuClosed = false;
      skin->OnSkinMenuClose = [&](TObject*) { menuClosed = true; };
      Tray->OnDblClick = nullptr;
      skin->SetTrayIcon(Tray);
      skin->MinimizeToTray();
      Pump();
      ASSERT_FALSE(Main->Visible()) << what;
      // Another form is active meanwhile: the main form is activated anew.
      auto other = std::make_unique<TForm>(nullptr);
      other->Show();
      SetActiveWindow(other->Handle());
      Pump();
      bool fired = false;
      Main->*handler = [&](TObject*) {
        if (fired) return;
        fired = true;
        if (freeIcon) {
          delete Tray;
          Tray = nullptr;
        } else {
          delete skin;
          skin = nullptr;
        }
      };
      Area.DoubleClick(Tray->Handle(), 1);
      Pump();
      Main->*handler = nullptr;
      ASSERT_TRUE(fired) << what;
      EXPECT_TRUE(Main->Visible()) << what;
      RedrawWindow(Main->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
      SendMessage(Main->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
      SendMessage(Main->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
      Main->SetBounds(Main->Left(), Main->Top(), Main->Width() + 10, Main->Height() + 10);
      Pump();
      if (freeIcon) {
        SendMessage(Main->Handle(), WM_SKIN_MENUCLOSED, 0, 0);
        EXPECT_TRUE(menuClosed) << what;
      } else {
        ShowWindow(App->Handle(), SW_HIDE);
        SendMessage(Main->Handle(), WM_SHOWWINDOW, 1, 0);
        EXPECT_TRUE(AppShown()) << what;
        Tray->ShowIcon();
        Area.DoubleClick(Tray->Handle(), 1);
        Pump();
      }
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
//
// The world of the free tests: a form with a frame and a list pane, and on
// them every hooking component (the skin form, a tray icon, the frame's skin
// component and the pane's colour link). After a component is freed, a
// message to each host shows every other component still answering, and
// the freed one touched nothing of itself (ASan would tell).
class FormHooksTest : public TVclTest {
 public:
  enum TVictim { kNone = -1, kSkin, kIcon, kFrame, kPane, kVictims };
  static constexpr const char* kVictimNames[] = {"skin form", "tray icon", "skinned frame", "pane colours"};

  void SetUp() override {
    TVclTest::SetUp();
    SetNotifyAreaBackend(&Area);
  }
  void TearDown() override {
    Pump();
    SetNotifyAreaBackend(nullptr);
    TVclTest::TearDown();
  }
  // The form is the application's main form with AsMainForm.
  void MakeHosts(bool AsMainForm = false) {
    if (AsMainForm) {
      TForm* main = nullptr;
      App->CreateForm(main);
      Form.reset(main);
    } else {
      Form = std::make_unique<TForm>(nullptr);
    }
    Form->SetBorderStyle(TBorderStyle::bsSizeable);
    Form->SetBounds(10, 10, 400, 300);
    Frame = new TFrame(Form.get());
    Frame->SetParent(Form.get());
    Frame->SetBounds(0, 0, 200, 100);
    Frame->SetColor(clRed);
    Pane = new TListView(Form.get());
    Pane->SetParent(Form.get());
    Pane->SetBounds(0, 150, 200, 100);
    Form->Show();
    Pump();
  }
  TWinControl* HostOf(int Victim) const {
    TWinControl* const hosts[] = {Form.get(), Form.get(), Frame, Pane};
    return hosts[Victim];
  }
  // The skin form in skin 9 when Skinned, activated, its caption buttons
  // laid out; the icon in the area.
  void MakeComponents(bool Skinned = false) {
    auto* skin = new TbsSkinForm(Form.get());
    skin->OnSkinMenuClose = [this](TObject*) { MenuClosed = true; };
    Made[kSkin] = skin;
    auto* icon = new TbsTrayIcon(Form.get());
    icon->ShowIcon();
    Made[kIcon] = icon;
    Made[kFrame] = new TbsSkinFrame(Frame);
    FollowSkinColors(Pane, nullptr);
    Made[kPane] = dynamic_cast<TComponent*>(PaneColorLinkOf(Pane));
    ASSERT_NE(Made[kPane], nullptr);
    if (!Skinned) return;
    Skin = std::make_unique<TbsSkinData>(nullptr);
    TbsCompressedStoredSkin container(nullptr);
    container.LoadFromCompressedFile(SKINS_BUILD_DIR "/skn/9.skn");
    ASSERT_TRUE(Skin->LoadCompressedStoredSkin(&container));
    skin->SetSkinData(Skin.get());
    SetActiveWindow(Form->Handle());
    RedrawWindow(Form->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    Pump();
  }
  TbsSkinForm* SkinForm() const { return dynamic_cast<TbsSkinForm*>(Made[kSkin]); }
  TbsTrayIcon* Icon() const { return dynamic_cast<TbsTrayIcon*>(Made[kIcon]); }
  void Kill(int Victim) {
    delete Made[Victim];
    Made[Victim] = nullptr;
  }
  // The mouse on a frame object of the skin form (a caption button by its
  // name, or the caption), as the tracking timer sees it; its screen point.
  TPoint Hover(const String& Name) {
    TbsSkinForm* skin = SkinForm();
    TbsActiveSkinObject* button = nullptr;
    for (int32_t i = 0; i < skin->ObjectCount(); ++i) {
      TbsActiveSkinObject* o = skin->Objects(i);
      if (Name == "caption" ? dynamic_cast<TbsSkinCaptionObject*>(o) != nullptr : o->FSectionName == Name) button = o;
    }
    EXPECT_NE(button, nullptr) << Name;
    if (button == nullptr) return TPoint{0, 0};
    const TPoint p{Form->Left() + button->FBounds.Left + 3, Form->Top() + button->FBounds.Top + 3};
    H().MouseMove(p.X, p.Y);
    Clock().Advance(60);
    Pump();
    return p;
  }
  // The object pressed and released, as the mouse would.
  void PressButton(const String& Name) {
    const TPoint p = Hover(Name);
    SendMessage(Form->Handle(), WM_NCLBUTTONDOWN, HTNOWHERE, MAKELPARAM(p.X, p.Y));
    SendMessage(Form->Handle(), WM_LBUTTONUP, 0, 0);
  }
  // Skin 1 for the skin form in place of skin 9: every frame object goes.
  void SetOtherSkin() {
    if (!Skin1) {
      Skin1 = std::make_unique<TbsSkinData>(nullptr);
      TbsCompressedStoredSkin container(nullptr);
      container.LoadFromCompressedFile(SKINS_BUILD_DIR "/skn/1.skn");
      ASSERT_TRUE(Skin1->LoadCompressedStoredSkin(&container));
    }
    SkinForm()->SetSkinData(Skin1.get());
  }
  // A paint, a click and a resize of the form, then one message per
  // component.
  void ExpectTheOthersAnswer(int Victim, const String& What) { ExpectTheRestAnswer({Victim}, What); }
  void ExpectTheRestAnswer(std::initializer_list<int> Gone, const String& What) {
    bool gone[kVictims] = {};
    for (int victim : Gone) {
      if (victim == kNone) continue;
      ASSERT_EQ(Made[victim], nullptr) << What << ": not freed";
      gone[victim] = true;
    }
    RedrawWindow(Form->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    SendMessage(Form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 50));
    SendMessage(Form->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(300, 50));
    Form->SetBounds(Form->Left(), Form->Top(), Form->Width() + 10, Form->Height() + 10);
    Pump();
    bool answered[kVictims] = {};
    MenuClosed = false;
    SendMessage(Form->Handle(), WM_SKIN_MENUCLOSED, 0, 0);
    answered[kSkin] = MenuClosed;
    // The icon brings the application window back with its owner.
    ShowWindow(App->Handle(), SW_HIDE);
    SendMessage(Form->Handle(), WM_SHOWWINDOW, 1, 0);
    answered[kIcon] = (GetWindowLong(App->Handle(), GWL_STYLE) & WS_VISIBLE) != 0;
    // The skinned frame's background is its own, not the frame's colour.
    TBitmap erased;
    erased.SetPixelFormat(TPixelFormat::pf24bit);
    erased.SetSize(4, 4);
    SendMessage(Frame->Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(erased.Canvas()->Handle()), 0);
    answered[kFrame] = uint32_t(erased.Canvas()->Pixels(1, 1)) == ColorToRGB(clBtnFace);
    // The pane's link asks for every item's colours.
    NMLVCUSTOMDRAW draw{};
    draw.nmcd.hdr.hwndFrom = Pane->Handle();
    draw.nmcd.hdr.code = NM_CUSTOMDRAW;
    draw.nmcd.dwDrawStage = CDDS_PREPAINT;
    answered[kPane] = (Pane->Perform(CN_NOTIFY, 0, reinterpret_cast<LPARAM>(&draw)) & CDRF_NOTIFYITEMDRAW) != 0;
    for (int i = 0; i < kVictims; ++i) EXPECT_EQ(answered[i], !gone[i]) << What << ": " << kVictimNames[i];
  }
  // Everything goes; the hosts' own procedures are back.
  void FreeAll(const String& What) {
    if (Probe != 0) Form->UnhookWindowProc(Probe);
    Probe = 0;
    for (TComponent*& c : Made) {
      delete c;
      c = nullptr;
    }
    for (TWinControl* h : std::initializer_list<TWinControl*>{Form.get(), Frame, Pane})
      EXPECT_TRUE(h->HasOwnWindowProc()) << What << ": " << h->ClassName();
    Form.reset();
    Other.reset();
    Skin.reset();
    Skin1.reset();
    Pump();
  }

  // An area that takes icons and, with Docks false, shows none yet (a tray
  // still on its way).
  struct TArea : TMemoryNotifyArea {
    bool IconShown(HWND Wnd, uint32_t Id) override { return Docks && TMemoryNotifyArea::IconShown(Wnd, Id); }
    bool Docks = true;
  } Area;
  std::unique_ptr<TForm> Form, Other;
  TFrame* Frame = nullptr;
  TListView* Pane = nullptr;
  TComponent* Made[kVictims] = {};
  std::unique_ptr<TbsSkinData> Skin, Skin1;
  bool MenuClosed = false;
  int32_t Probe = 0;  // a hook of a row's own on the form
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
// by a hook in front of it.
TEST_F(FormHooksTest, AComponentFreedInsideItsOwnHookedMessageLeavesTheOthersAnswering) {
  enum TKiller { kOnResize, kOnMouseUp, kOnClick, kHookAbove, kHookBelow, kKillers };
  const char* const killers[] = {"OnResize", "OnMouseUp", "OnClick", "a hook above", "a hook below"};
  constexpr uint32_t kKill = WM_APP + 11;
  for (int victim = 0; victim < kVictims; ++victim)
    for (int killer = 0; killer < kKillers; ++killer) {
      const String what = String(kVictimNames[victim]) + " freed by " + killers[killer];
      MakeHosts();
      TWinControl* host = HostOf(victim);
      int32_t probe = 0;
      auto hookProbe = [&] {
        probe = host->HookWindowProc([&, host](TMessage& M) {
          if (M.Msg == kKill) Kill(victim);
          host->CallNextWindowProc(probe, M);
        });
      };
      if (killer == kHookBelow) hookProbe();
      MakeComponents();
      if (killer == kHookAbove) hookProbe();

      switch (killer) {
        case kOnResize:
          host->OnResize = [&](TObject*) { Kill(victim); };
          host->SetBounds(host->Left(), host->Top(), host->Width() + 10, host->Height() + 10);
          break;
        case kOnMouseUp:
          host->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int32_t, int32_t) { Kill(victim); };
          break;
        case kOnClick: host->OnClick = [&](TObject*) { Kill(victim); }; break;
        default: SendMessage(host->Handle(), kKill, 0, 0); break;
      }
      if (killer == kOnMouseUp || killer == kOnClick) {
        SendMessage(host->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        SendMessage(host->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
      }
      Pump();
      host->OnResize = nullptr;
      ExpectTheOthersAnswer(victim, what);
      if (probe != 0) host->UnhookWindowProc(probe);
      FreeAll(what);
    }
}

// Every event a hooking component fires frees it: the skin form's menu,
// caption-button, window-state, roll-up, activation and skin-change events
// (skin 9's buttons pressed as the mouse would), the tray icon's mouse,
// click, popup, balloon and cycle events. Whatever the component was doing
// after the event, nothing of it is touched.
TEST_F(FormHooksTest, AComponentFreedByAnEventOfItsOwnLeavesTheOthersAnswering) {
  struct TRow {
    int Victim;
    const char* Event;
    std::function<void(FormHooksTest&, std::function<void()>)> Arm;  // the handler frees
    std::function<void(FormHooksTest&)> Fire;
    std::function<void(FormHooksTest&)> Before = nullptr;
    // The skin form in skin 9 on a form of its own, unskinned, or on the
    // application's main form.
    enum { kSkinned, kPlain, kMain } Host = kSkinned;
    int Also = kNone;  // freed with the victim
    std::function<void(FormHooksTest&, const String&)> Check = nullptr;
  };
  using T = FormHooksTest;
  using K = std::function<void()>;
  auto notify = [](TNotifyEvent TbsSkinForm::*E) {
    return [E](T& t, K k) { t.SkinForm()->*E = [k](TObject*) { k(); }; };
  };
  auto press = [](const char* Name) { return [Name](T& t) { t.PressButton(Name); }; };
  auto openSysMenu = [](T& t) {
    t.PressButton("sysmenubutton");
    ASSERT_TRUE(t.SkinForm()->SkinMenu()->IsOpen);
  };
  auto send = [](uint32_t Msg, bool SkinInWParam = false, WPARAM W = 0) {
    return [=](T& t) {
      if (SkinInWParam)
        SendMessage(t.Form->Handle(), Msg, reinterpret_cast<WPARAM>(t.Skin.get()), 1000);
      else
        SendMessage(t.Form->Handle(), Msg, W, 0);
    };
  };
  auto trayNotify = [](TNotifyEvent TbsTrayIcon::*E) {
    return [E](T& t, K k) { t.Icon()->*E = [k](TObject*) { k(); }; };
  };
  auto trayMouse = [](TMouseEvent TbsTrayIcon::*E) {
    return [E](T& t, K k) { t.Icon()->*E = [k](TObject*, TMouseButton, TShiftState, int32_t, int32_t) { k(); }; };
  };
  auto post = [](uint32_t Mouse) {
    return [Mouse](T& t) {
      PostMessage(t.Icon()->Handle(), 0x800, 1, LPARAM(Mouse));
      t.Pump();
    };
  };
  auto click = [](T& t) {
    t.Area.Click(t.Icon()->Handle(), 1);
    t.Pump();
    t.Clock().Advance(GetDoubleClickTime() + 10);
    t.Pump();
  };
  auto shortCut = [](bool Handled) {
    return [Handled](T& t, K k) {
      // The handler's own captures are read after the free.
      t.SkinForm()->OnShortCut = [Handled, k](TWMKey&, bool& H) {
        k();
        H = Handled;
      };
    };
  };
  auto key = [](T& t) {
    t.Pane->SetFocus();
    t.H().PressKey('K', 0);
  };
  auto captionPaint = [](T& t, K k) {
    t.SkinForm()->OnCaptionPaint = [k](TObject*, TCanvas*, const TRect&, bool) { k(); };
  };
  auto paintFrame = [](T& t) {
    RedrawWindow(t.Form->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  };
  auto formEvent = [](TNotifyEvent TCustomForm::*E) {
    return [E](T& t, K k) { t.Form.get()->*E = [k](TObject*) { k(); }; };
  };
  auto appMinimize = [](T&, K k) { Application->OnMinimize = [k](TObject*) { k(); }; };
  auto maximized = [](T& t) { t.SkinForm()->SetWindowState(2); };
  // The handler sets skin 1, once (the skin change runs some of them again).
  auto otherSkin = [](std::function<void(T&, K)> Arm) {
    return [Arm](T& t, K k) {
      Arm(t, [&t, k, done = std::make_shared<bool>(false)] {
        if (std::exchange(*done, true)) return;
        t.SetOtherSkin();
        k();
      });
    };
  };
  auto objectMouseUp = [](T& t, K k) {
    t.SkinForm()->OnMouseUpEvent = [k](TObject*, const String&, int32_t, int32_t, const TRect&, TMouseButton) { k(); };
  };
  // The objects' hints shown, as the mouse comes and goes.
  auto objectHints = [](T& t) {
    t.SkinForm()->ShowObjectHint = true;
    t.SkinForm()->SetSkinHint(new TbsSkinHint(t.Form.get()));
  };
  auto inSkin1 = [](T& t, const String& What) { EXPECT_EQ(t.SkinForm()->SkinData(), t.Skin1.get()) << What; };
  // A message the fade-in's pump runs: the fade's timer posts it.
  auto fadePump = [](T& t, K k) {
    constexpr uint32_t kFree = WM_APP + 12;
    t.Probe = t.Form->HookWindowProc([&t, k, posted = false](TMessage& M) mutable {
      if (M.Msg == WM_TIMER && !std::exchange(posted, true)) PostMessage(t.Form->Handle(), kFree, 0, 0);
      if (M.Msg == kFree) return k();
      t.Form->CallNextWindowProc(t.Probe, M);
    });
  };
  auto hiddenFading = [](T& t) {
    t.Form->Hide();
    t.Pump();
    t.SkinForm()->AlphaBlendAnimation = true;
  };
  // The fade's timer runs at the system's least interval.
  auto showFading = [](T& t) {
    t.Form->Show();
    for (int i = 0; i < 5; ++i) {
      t.Clock().Advance(5);
      t.Pump();
    }
  };
  auto opaque = [](T& t, const String& What) {
    EXPECT_TRUE(t.Form->Visible()) << What;
    EXPECT_EQ(GetWindowLong(t.Form->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED, 0) << What << ": left see-through";
    std::unique_ptr<TBitmap> shown = WindowPixels(t.Form->Handle(), true);
    ASSERT_NE(shown, nullptr) << What;
    EXPECT_TRUE(SavePng(*shown, (ArtifactDir() / "fadein_component_freed.png").string()));
  };
  // The tray icon's popup menu frees itself in its OnPopup.
  auto menuFreedByOnPopup = [](T& t, K k) {
    auto* menu = new TbsSkinPopupMenu(t.Form.get());
    auto* item = new TMenuItem(menu);
    item->SetCaption("Restore");
    menu->Items()->Add(item);
    menu->OnPopup = [k, menu](TObject*) {
      delete menu;
      k();
    };
    t.Icon()->SetPopupMenu(menu);
  };
  auto noMenuOpen = [](T& t, const String& What) {
    if (t.Icon() != nullptr) {
      EXPECT_EQ(t.Icon()->PopupMenu(), nullptr) << What;
    }
    EXPECT_FALSE(t.SkinForm()->SkinMenu()->IsOpen) << What;
  };
  auto unskin = [](T& t) { t.SkinForm()->SetSkinnable(false); };
  const std::vector<TRow> rows = {
      {kSkin, "OnMouseDownEvent of the caption",
       [](T& t, K k) {
         t.SkinForm()->OnMouseDownEvent = [k](TObject*, const String&, int32_t, int32_t, const TRect&, TMouseButton) {
           k();
         };
       },
       press("caption")},
      {kSkin, "OnMouseUpEvent of a caption button",
       [](T& t, K k) {
         t.SkinForm()->OnMouseUpEvent = [k](TObject*, const String&, int32_t, int32_t, const TRect&, TMouseButton) {
           k();
         };
       },
       press("closebutton")},
      {kSkin, "OnMouseEnterEvent",
       [](T& t, K k) { t.SkinForm()->OnMouseEnterEvent = [k](TObject*, const String&) { k(); }; }, press("minbutton")},
      {kSkin, "OnMaximize", notify(&TbsSkinForm::OnMaximize), press("maxbutton")},
      {kSkin, "OnRestore", notify(&TbsSkinForm::OnRestore), press("maxbutton"),
       [](T& t) { t.SkinForm()->SetWindowState(2); }},
      {kSkin, "OnRestore of the system command", notify(&TbsSkinForm::OnRestore),
       send(WM_SYSCOMMAND, false, SC_RESTORE)},
      {kSkin, "OnMinimize", notify(&TbsSkinForm::OnMinimize), press("minbutton")},
      {kSkin, "OnChangeRollUpState", notify(&TbsSkinForm::OnChangeRollUpState), press("rollupbutton")},
      {kSkin, "OnSkinMenuOpen", notify(&TbsSkinForm::OnSkinMenuOpen), press("sysmenubutton")},
      {kSkin, "OnSkinMenuClose, the menu closed by a click", notify(&TbsSkinForm::OnSkinMenuClose),
       [](T& t) {
         SendMessage(t.Form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 50));
         SendMessage(t.Form->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(300, 50));
       },
       openSysMenu},
      {kSkin, "OnSkinMenuClose, the menu closed by deactivation", notify(&TbsSkinForm::OnSkinMenuClose),
       send(WM_NCACTIVATE), openSysMenu},
      {kSkin, "OnSkinMenuClose of WM_SKIN_MENUCLOSED", notify(&TbsSkinForm::OnSkinMenuClose), send(WM_SKIN_MENUCLOSED)},
      {kSkin, "OnMainMenuExit", notify(&TbsSkinForm::OnMainMenuExit), send(WM_SYSCOMMAND, false, SC_KEYMENU),
       [](T& t) { t.SkinForm()->StartMainMenuMode(); }},
      {kSkin, "OnActivate", notify(&TbsSkinForm::OnActivate), send(WM_ACTIVATE, false, WA_ACTIVE)},
      {kSkin, "OnDeActivate", notify(&TbsSkinForm::OnDeActivate), send(WM_NCACTIVATE),
       [](T& t) {
         t.Other = std::make_unique<TForm>(nullptr);
         t.Other->Show();
         SetActiveWindow(t.Other->Handle());
         t.Pump();
       }},
      {kSkin, "OnBeforeChangeSkinData", notify(&TbsSkinForm::OnBeforeChangeSkinData), send(WM_SKIN_BEFORECHANGE, true)},
      {kSkin, "OnChangeSkinData", notify(&TbsSkinForm::OnChangeSkinData), send(WM_SKIN_CHANGE, true)},
      {kSkin, "OnAfterChangeSkinData", notify(&TbsSkinForm::OnAfterChangeSkinData), send(WM_SKIN_AFTERCHANGE, true)},
      {kSkin, "OnShortCut, the key not handled", shortCut(false), key},
      {kSkin, "OnShortCut, the key handled", shortCut(true), key},
      {kSkin, "OnCaptionPaint of the skinned frame", captionPaint, paintFrame},
      {kSkin, "OnCaptionPaint of the plain frame", captionPaint, paintFrame, nullptr, TRow::kPlain},
      {kSkin, "OnActivateCustomObject in a skin change",
       [](T& t, K k) { t.SkinForm()->OnActivateCustomObject = [k](TObject*, const String&, bool&) { k(); }; },
       send(WM_SKIN_CHANGE, true),
       [](T& t) {
         // Skin 9 with a button of the program's own.
         auto custom = std::make_unique<TbsDataSkinStdButton>("custom");
         custom->SkinRect = TRect{0, 0, 10, 10};
         t.Skin->SkinObjects.push_back(std::move(custom));
       }},
      {kSkin, "OnPaintEvent of a user object",
       [](T& t, K k) { t.SkinForm()->OnPaintEvent = [k](TObject*, const String&, TCanvas*, const TRect&) { k(); }; },
       paintFrame,
       [](T& t) {
         auto user = std::make_unique<TbsDataUserObject>("user");
         user->SkinRect = TRect{40, 4, 50, 14};
         t.Skin->SkinObjects.push_back(std::move(user));
         SendMessage(t.Form->Handle(), WM_SKIN_CHANGE, reinterpret_cast<WPARAM>(t.Skin.get()), 0);
       }},
      {kSkin, "form's OnResize in the minimise", formEvent(&TCustomForm::OnResize), press("minbutton")},
      {kSkin, "form's OnResize in the restore", formEvent(&TCustomForm::OnResize),
       send(WM_SYSCOMMAND, false, SC_RESTORE), maximized},
      {kSkin, "main form's OnHide on its way to the tray", formEvent(&TCustomForm::OnHide), press("minbutton"), nullptr,
       TRow::kMain},
      {kSkin, "Application.OnMinimize in the minimise", appMinimize, press("minbutton"), nullptr, TRow::kMain},
      {kSkin, "OnRestore in SetSkinnable(false)", notify(&TbsSkinForm::OnRestore), unskin, maximized},
      {kSkin, "form's OnHide in SetSkinnable(false)", formEvent(&TCustomForm::OnHide), unskin, maximized},
      {kIcon, "OnMouseDown", trayMouse(&TbsTrayIcon::OnMouseDown), click},
      {kIcon, "OnMouseUp", trayMouse(&TbsTrayIcon::OnMouseUp), click},
      {kIcon, "OnClick", trayNotify(&TbsTrayIcon::OnClick), click},
      {kIcon, "OnClick at a late release", trayNotify(&TbsTrayIcon::OnClick),
       [](T& t) {
         PostMessage(t.Icon()->Handle(), 0x800, 1, WM_LBUTTONDOWN);
         t.Pump();
         t.Clock().Advance(GetDoubleClickTime() + 10);
         t.Pump();
         PostMessage(t.Icon()->Handle(), 0x800, 1, WM_LBUTTONUP);
         t.Pump();
       }},
      {kIcon, "OnDblClick", trayNotify(&TbsTrayIcon::OnDblClick),
       [](T& t) {
         t.Area.DoubleClick(t.Icon()->Handle(), 1);
         t.Pump();
       }},
      {kIcon, "OnMouseMove",
       [](T& t, K k) { t.Icon()->OnMouseMove = [k](TObject*, TShiftState, int32_t, int32_t) { k(); }; },
       post(WM_MOUSEMOVE)},
      {kIcon, "the popup menu's OnPopup",
       [](T& t, K k) {
         auto* menu = new TbsSkinPopupMenu(t.Form.get());
         auto* item = new TMenuItem(menu);
         item->SetCaption("Restore");
         menu->Items()->Add(item);
         menu->OnPopup = [k](TObject*) { k(); };
         t.Icon()->SetPopupMenu(menu);
       },
       post(WM_RBUTTONDOWN)},
      {kIcon, "OnBalloonHintClick", trayNotify(&TbsTrayIcon::OnBalloonHintClick), post(WM_USER + 5)},
      {kIcon, "OnCycle",
       [](T& t, K k) {
         auto* list = new TImageList(t.Form.get());
         TBitmap b;
         b.SetSize(16, 16);
         list->Add(&b, nullptr);
         t.Icon()->SetIconList(list);
         t.Icon()->OnCycle = [k](TObject*, int32_t) { k(); };
         t.Icon()->SetAnimateTimerInterval(100);
         t.Icon()->SetCycleIcons(true);
       },
       [](T& t) {
         t.Clock().Advance(100);
         t.Pump();
       }},
      // The area takes the icon but shows it not yet: the application
      // minimises as a window meanwhile.
      {kIcon, "Application.OnMinimize in the minimise to the tray", appMinimize,
       [](T& t) { SendMessage(t.App->Handle(), WM_SIZE, SIZE_MINIMIZED, 0); },
       [](T& t) {
         t.Area.Docks = false;
         t.Icon()->HideIcon();
       },
       TRow::kMain},
      // A message the fade-in pumps frees the skin form, or the skin form
      // and the icon: the form is left shown and opaque.
      {kSkin, "fade-in's message pump", fadePump, showFading, hiddenFading, TRow::kSkinned, kNone, opaque},
      {kSkin, "fade-in's message pump, with the icon", fadePump, showFading, hiddenFading, TRow::kSkinned, kIcon,
       opaque},
      // Another skin set by a caption button's command or mouse event frees
      // every frame object, the button's own among them, while the skin form
      // stands.
      {kNone, "OnMaximize setting another skin", otherSkin(notify(&TbsSkinForm::OnMaximize)), press("maxbutton"),
       nullptr, TRow::kSkinned, kNone, inSkin1},
      {kNone, "form's OnResize in the maximise setting another skin", otherSkin(formEvent(&TCustomForm::OnResize)),
       press("maxbutton"), nullptr, TRow::kSkinned, kNone, inSkin1},
      {kNone, "form's OnClose of the close button setting another skin",
       otherSkin([](T& t, K k) { t.Form->OnClose = [k](TObject*, TCloseAction&) { k(); }; }), press("closebutton"),
       nullptr, TRow::kSkinned, kNone, inSkin1},
      {kNone, "OnMouseUpEvent of the close button setting another skin", otherSkin(objectMouseUp), press("closebutton"),
       nullptr, TRow::kSkinned, kNone, inSkin1},
      {kNone, "OnMouseUpEvent of the maximise button setting another skin", otherSkin(objectMouseUp),
       press("maxbutton"), nullptr, TRow::kSkinned, kNone, inSkin1},
      {kNone, "OnMouseEnterEvent setting another skin",
       otherSkin([](T& t, K k) { t.SkinForm()->OnMouseEnterEvent = [k](TObject*, const String&) { k(); }; }),
       [](T& t) { t.Hover("minbutton"); }, objectHints, TRow::kSkinned, kNone, inSkin1},
      {kNone, "OnMouseLeaveEvent setting another skin",
       otherSkin([](T& t, K k) { t.SkinForm()->OnMouseLeaveEvent = [k](TObject*, const String&) { k(); }; }),
       [](T& t) { t.Hover("maxbutton"); },
       [objectHints](T& t) {
         objectHints(t);
         t.Hover("minbutton");
       },
       TRow::kSkinned, kNone, inSkin1},
      // A form's handler frees the skin being loaded into it.
      {kNone, "OnBeforeChangeSkinData freeing the skin it loads",
       [](T& t, K k) {
         t.SkinForm()->OnBeforeChangeSkinData = [&t, k](TObject*) {
           t.Skin.reset();
           k();
         };
       },
       [](T& t) {
         TbsCompressedStoredSkin container(nullptr);
         container.LoadFromCompressedFile(SKINS_BUILD_DIR "/skn/1.skn");
         t.Skin->LoadCompressedStoredSkin(&container);
       },
       nullptr, TRow::kSkinned, kNone,
       [](T& t, const String& What) { EXPECT_EQ(t.SkinForm()->SkinData(), nullptr) << What; }},
      // The icon's popup menu frees itself in its OnPopup, alone or with
      // the icon.
      {kNone, "popup menu's OnPopup freeing the menu", menuFreedByOnPopup, post(WM_RBUTTONDOWN), nullptr,
       TRow::kSkinned, kNone, noMenuOpen},
      {kIcon, "popup menu's OnPopup freeing the menu", menuFreedByOnPopup, post(WM_RBUTTONDOWN), nullptr,
       TRow::kSkinned, kNone, noMenuOpen},
  };
  for (const TRow& row : rows) {
    const String what = row.Victim == kNone ? String("nothing freed by the ") + row.Event
                                            : String(kVictimNames[row.Victim]) + " freed by its " + row.Event;
    MakeHosts(row.Host == TRow::kMain);
    MakeComponents(row.Host != TRow::kPlain);
    if (HasFatalFailure()) return;
    if (row.Before) row.Before(*this);
    if (HasFatalFailure()) return;
    const int victim = row.Victim, also = row.Also;
    bool fired = false;
    row.Arm(*this, [this, victim, also, &fired] {
      fired = true;
      for (int v : {victim, also})
        if (v != kNone) Kill(v);
    });
    row.Fire(*this);
    Pump();
    EXPECT_TRUE(fired) << what << ": the event did not fire";
    if (fired) ExpectTheRestAnswer({victim, also}, what);
    if (fired && row.Check) row.Check(*this, what);
    FreeAll(what);
    App->OnMinimize = nullptr;
    Area.Docks = true;
  }
}

}  // namespace
