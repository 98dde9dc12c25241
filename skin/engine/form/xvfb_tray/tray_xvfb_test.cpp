// The tray icon on a real notification area: trayer runs on the private X
// server, the icon's window is embedded in it and painted, real clicks on
// it reach the component's events, its hint shows beside it, and it leaves
// with the hide, with the tray, and comes back with a tray that starts.
// Without a tray the icon is refused and nothing hides the main window.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/backends/xvfb/xvfb_world.h"
#include "platform/shellapi/xtray/xnotifyarea.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/timers.h"
#include "platform/vcl/xvfb/xvfb_forms_testing.h"
#include "skin/engine/form/skinform.h"
#include "skin/engine/form/skintrayicon.h"
#include "skin/engine/form/xvfb_tray/tray_probe.h"

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TXvfbEnvironment);

constexpr uint32_t kIconColor = 0x2080E0;  // on the screen as 0xRRGGBB

// trayer on the test's server, a panel at the top right.
class TTrayer {
 public:
  ~TTrayer() { Stop(); }
  bool Start() {
    Stop();
    std::vector<std::string> argv = {"trayer",      "--edge",  "top",      "--align", "right",
                                     "--widthtype", "request", "--height", "24"};
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawnp(&FPid, "trayer", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) FPid = -1;
    // Up when it owns the tray's selection.
    return FPid > 0 && PumpUntil([] { return gWorld->Input.SelectionOwner("_NET_SYSTEM_TRAY_S0") != 0; });
  }
  void Stop() {
    if (FPid <= 0) return;
    kill(FPid, SIGTERM);
    int status = 0;
    waitpid(FPid, &status, 0);
    FPid = -1;
  }
  pid_t Pid() const { return FPid; }

 private:
  pid_t FPid = -1;
};

class TrayXvfb : public TXvfbFormsTest<> {
 protected:
  void SetUp() override {
    TXvfbFormsTest::SetUp();
    if (!Ready()) return;
    if (!HaveTool("trayer")) {
      if (RunningInCI()) FAIL() << "trayer is not installed (Debian package trayer)";
      std::printf("window test skipped: trayer is not installed (Debian package trayer)\n");
      GTEST_SKIP() << "trayer is not installed (Debian package trayer)";
    }
    ASSERT_TRUE(Probe.Open(gWorld->Server.Display()));
    Area = std::make_unique<TX11NotifyArea>();
    SetNotifyAreaBackend(Area.get());
    App->CreateForm(Main);
    Main->SetBounds(200, 200, 320, 200);
    Main->Show();
    Tray = new TbsTrayIcon(Main);
    auto* list = new TImageList(Main);
    TBitmap b;
    b.SetSize(16, 16);
    b.Canvas()->Brush()->SetColor(TColor(0xE08020));  // $BBGGRR
    b.Canvas()->FillRect(TRect{0, 0, 16, 16});
    // A transparent corner, where the tray shows through.
    b.Canvas()->Brush()->SetColor(clFuchsia);
    b.Canvas()->FillRect(TRect{0, 0, 4, 4});
    list->AddMasked(&b, clFuchsia);
    Tray->SetIconList(list);
    Tray->SetHint("Pictoval is converting");
    Tray->OnClick = [this](TObject*) { ++Clicks; };
    Tray->OnDblClick = [this](TObject*) { ++DoubleClicks; };
    Settle();
  }
  void TearDown() override {
    if (App != nullptr) App.reset();  // the main form and the tray icon with it
    Pump();
    SetNotifyAreaBackend(nullptr);
    Area.reset();
    Trayer.Stop();
    TXvfbFormsTest::TearDown();
  }
  void Pump() {
    PumpUntil([] { return !HasWorkToShow(); });
  }
  unsigned long IconWindow() const { return Area->IconWindow(Tray->Handle(), 1); }
  bool Docked() {
    const unsigned long w = IconWindow();
    return w != 0 && Probe.HolderPid(w) == Trayer.Pid() && Probe.Viewable(w);
  }
  TPoint IconCentre() {
    int32_t x = 0, y = 0, w = 0, h = 0;
    EXPECT_TRUE(gWorld->Input.Geometry(IconWindow(), x, y, w, h));
    return TPoint{x + w / 2, y + h / 2};
  }
  uint32_t ScreenPixel(TPoint P) {
    std::vector<uint32_t> px;
    if (!gWorld->Input.Grab(P.X, P.Y, 1, 1, px) || px.empty()) return 0xFFFFFFFF;
    return px[0] & 0xFFFFFF;
  }
  // Shown and docked, with its pixels on the screen.
  void ShowDocked() {
    ASSERT_TRUE(Trayer.Start()) << "trayer did not take the tray";
    Tray->ShowIcon();
    ASSERT_TRUE(Tray->IconVisible());
    ASSERT_TRUE(PumpUntil([&] { return Docked(); })) << "the icon's window is not inside trayer's";
    ASSERT_TRUE(PumpUntil([&] { return ScreenPixel(IconCentre()) == kIconColor; }))
        << "the icon shows " << std::hex << ScreenPixel(IconCentre());
  }
  // Every timer of the interval started before now has fired.
  void WaitPast(uint32_t Ms) {
    bool fired = false;
    TTimer timer(nullptr);
    timer.SetInterval(Ms);
    timer.SetOnTimer([&](TObject*) { fired = true; });
    timer.SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return fired; }));
  }

  TTrayer Trayer;
  TTrayProbe Probe;
  std::unique_ptr<TX11NotifyArea> Area;
  TForm* Main = nullptr;
  TbsTrayIcon* Tray = nullptr;
  int Clicks = 0, DoubleClicks = 0;
};

TEST_F(TrayXvfb, TheIconIsEmbeddedInTheTrayPaintedAndRemovedOnHide) {
  ShowDocked();
  EXPECT_TRUE(SaveScreenShot("tray-docked.png"));
  // The icon's transparent corner shows the tray as the window's edge does.
  int32_t x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(gWorld->Input.Geometry(IconWindow(), x, y, w, h));
  const int32_t left = x + (w - 16) / 2, top = y + (h - 16) / 2;
  EXPECT_EQ(ScreenPixel(TPoint{left + 1, top + 1}), ScreenPixel(TPoint{x, y}));
  EXPECT_NE(ScreenPixel(TPoint{left + 1, top + 1}), kIconColor);
  EXPECT_EQ(ScreenPixel(TPoint{left + 5, top + 5}), kIconColor);
  const unsigned long window = IconWindow();
  Tray->HideIcon();
  EXPECT_EQ(IconWindow(), 0u);
  EXPECT_TRUE(PumpUntil([&] { return !Probe.Exists(window); }));
}

TEST_F(TrayXvfb, ClicksDoubleClicksAndTheRightButtonReachTheEvents) {
  auto* skin = new TbsSkinForm(Main);
  auto* menu = new TbsSkinPopupMenu(Main);
  auto* item = new TMenuItem(menu);
  item->SetCaption("Restore");
  menu->Items()->Add(item);
  int popups = 0;
  menu->OnPopup = [&](TObject*) { ++popups; };
  Tray->SetPopupMenu(menu);
  ShowDocked();
  const TPoint centre = IconCentre();

  ClickAt(centre);
  ASSERT_TRUE(PumpUntil([&] { return Clicks == 1; })) << "no click";
  EXPECT_EQ(DoubleClicks, 0);

  ClickAt(centre);
  ClickAt(centre);
  ASSERT_TRUE(PumpUntil([&] { return DoubleClicks == 1; })) << "no double click";
  WaitPast(GetDoubleClickTime());
  EXPECT_EQ(Clicks, 1) << "a double click also reported a click";

  gWorld->Input.Button(3, true);
  gWorld->Input.Button(3, false);
  ASSERT_TRUE(PumpUntil([&] { return popups == 1; })) << "no menu on the right button";
  // The menu opens where the pointer is, on the icon.
  EXPECT_EQ(menu->LastPopupPoint().X, centre.X);
  EXPECT_EQ(menu->LastPopupPoint().Y, centre.Y);
  Settle();
  EXPECT_TRUE(SaveScreenShot("tray-menu.png"));
  EXPECT_TRUE(skin->SkinMenu()->IsOpen);
  // A click elsewhere closes it.
  ClickOn(Main);
  EXPECT_TRUE(PumpUntil([&] { return !skin->SkinMenu()->IsOpen; }));
}

TEST_F(TrayXvfb, TheHintShowsBesideTheIconWhileThePointerIsOnIt) {
  ShowDocked();
  gWorld->Input.MoveTo(600, 600);
  const TPoint centre = IconCentre();
  gWorld->Input.MoveTo(centre.X, centre.Y);
  ASSERT_TRUE(PumpUntil([&] { return Area->TipWindow() != 0 && Probe.Viewable(Area->TipWindow()); }));
  int32_t x = 0, y = 0, w = 0, h = 0, ix = 0, iy = 0, iw = 0, ih = 0;
  ASSERT_TRUE(gWorld->Input.Geometry(Area->TipWindow(), x, y, w, h));
  ASSERT_TRUE(gWorld->Input.Geometry(IconWindow(), ix, iy, iw, ih));
  // Under the tray at the top of the screen, inside the screen.
  EXPECT_GE(y, iy + ih);
  EXPECT_LE(x + w, 1280);
  EXPECT_GT(w, 60) << "the tip's text";
  EXPECT_TRUE(SaveScreenShot("tray-tip.png"));
  gWorld->Input.MoveTo(600, 600);
  EXPECT_TRUE(PumpUntil([&] { return Area->TipWindow() == 0; }));
}

// The application minimised into the tray, and the tray closed: the main
// form comes back minimised; a tray that starts gets the icon again.
TEST_F(TrayXvfb, ATrayThatEndsTakesTheIconAndOneThatStartsDocksItAgain) {
  ShowDocked();
  App->Minimize();
  ASSERT_TRUE(PumpUntil([&] { return !Main->Visible(); }));
  Trayer.Stop();
  ASSERT_TRUE(PumpUntil([&] { return IconWindow() == 0; }));
  EXPECT_TRUE(PumpUntil([&] { return Main->Visible() && IsIconic(Main->Handle()); })) << "the main form stays hidden";
  EXPECT_FALSE(Tray->IconVisible());
  ASSERT_TRUE(Trayer.Start());
  EXPECT_TRUE(PumpUntil([&] { return Docked(); })) << "not docked in the new tray";
  EXPECT_TRUE(Tray->IconVisible());
}

TEST_F(TrayXvfb, WithoutATrayTheIconIsRefusedAndMinimisingLeavesTheWindow) {
  Tray->ShowIcon();
  EXPECT_FALSE(Tray->IconVisible());
  EXPECT_EQ(IconWindow(), 0u);
  auto shown = [&] { return Main->Visible() && IsWindowVisible(Main->Handle()); };
  // The application minimised to the tray, by itself and by the skinned
  // form's command: the main form stays, minimised.
  Tray->SetIconVisible(false);
  Tray->MinimizeToTray = true;
  App->Minimize();
  Pump();
  EXPECT_TRUE(shown());
  EXPECT_TRUE(IsIconic(Main->Handle()));
  EXPECT_FALSE(Tray->IconVisible());
  App->Restore();
  auto* skin = new TbsSkinForm(Main);
  skin->SetTrayIcon(Tray);
  skin->MinimizeToTray();
  Pump();
  EXPECT_TRUE(shown());
  EXPECT_TRUE(IsIconic(Main->Handle()));
  // Minimised on start: the application window stays, the form minimised.
  App->Restore();
  Pump();
  Tray->MinimizedOnStart = true;
  Tray->Loaded();
  EXPECT_TRUE(App->ShowMainForm());
  EXPECT_NE(GetWindowLong(App->Handle(), GWL_STYLE) & WS_VISIBLE, 0) << "the application window was hidden";
  EXPECT_EQ(Main->WindowState(), TWindowState::wsMinimized);
  // A tray that starts now gets the icon the application asked for.
  ASSERT_TRUE(Trayer.Start());
  EXPECT_TRUE(PumpUntil([&] { return Docked(); })) << "not docked when the tray came";
  EXPECT_TRUE(Tray->IconVisible());
}

}  // namespace
