// The tray icon on a real notification area: trayer runs on the private X
// server, the icon's window is embedded in it and painted, real clicks on
// it reach the component's events, its hint shows beside it, and it leaves
// with the hide, with the tray, and comes back with a tray that starts.
// Without a tray, or with one that never docks the icon, nothing hides the
// main window. Under a window manager (openbox) a main form hidden behind
// the icon is no window of its list, and comes back painted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/backends/xvfb/xvfb_world.h"
#include "platform/rtl/patience_testing.h"
#include "platform/rtl/tempdir_testing.h"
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
constexpr uint32_t kFormColor = 0x30A050;  // the main form's client area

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
    kill(FPid, SIGCONT);  // a stopped tray ends too
    int status = 0;
    waitpid(FPid, &status, 0);
    FPid = -1;
  }
  pid_t Pid() const { return FPid; }

 private:
  pid_t FPid = -1;
};

// Holds the area's thread at a step of its round ("flush" or "wait") until
// released. The state is shared with the hook, which may still be leaving
// when the holder goes.
class TAreaHeld {
 public:
  TAreaHeld(TX11NotifyArea& Area, const char* Step) : FArea(Area), F(std::make_shared<TState>()) {
    Area.SetServeHook([s = F, want = std::string(Step)](const char* step, int connection) {
      std::unique_lock<std::mutex> hold(s->Lock);
      if (step != want || s->Released) return;
      s->Connection = connection;
      s->Changed.notify_all();
      s->Changed.wait(hold, [&] { return s->Released; });
    });
  }
  ~TAreaHeld() { Release(); }
  TAreaHeld(const TAreaHeld&) = delete;
  TAreaHeld& operator=(const TAreaHeld&) = delete;
  // The area's socket once the thread is held there; -1 when it never came.
  int WaitHeld() {
    std::unique_lock<std::mutex> hold(F->Lock);
    F->Changed.wait_for(hold, std::chrono::milliseconds(HangCeilingMs()), [&] { return F->Connection >= 0; });
    return F->Connection;
  }
  void Release() {
    FArea.SetServeHook(nullptr);
    std::lock_guard<std::mutex> hold(F->Lock);
    F->Released = true;
    F->Changed.notify_all();
  }

 private:
  struct TState {
    std::mutex Lock;
    std::condition_variable Changed;
    int Connection = -1;
    bool Released = false;
  };
  TX11NotifyArea& FArea;
  std::shared_ptr<TState> F;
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
    if (WithWindowManager) StartWindowManager();
    if (HasFatalFailure() || IsSkipped()) return;
    Area = std::make_unique<TX11NotifyArea>();
    SetNotifyAreaBackend(Area.get());
    App->CreateForm(Main);
    Main->SetBounds(200, 200, 320, 200);
    Main->SetColor(TColor(((kFormColor & 0xFF) << 16) | (kFormColor & 0xFF00) | (kFormColor >> 16)));
    Main->Show();
    Icons = new TImageList(Main);
    TBitmap b;
    b.SetSize(16, 16);
    b.Canvas()->Brush()->SetColor(TColor(0xE08020));  // $BBGGRR
    b.Canvas()->FillRect(TRect{0, 0, 16, 16});
    // A transparent corner, where the tray shows through.
    b.Canvas()->Brush()->SetColor(clFuchsia);
    b.Canvas()->FillRect(TRect{0, 0, 4, 4});
    Icons->AddMasked(&b, clFuchsia);
    MakeTray();
    Settle();
  }
  void MakeTray() {
    Tray = new TbsTrayIcon(Main);
    Tray->SetIconList(Icons);
    Tray->SetHint("Pictoval is converting");
    Tray->OnClick = [this](TObject*) { ++Clicks; };
    Tray->OnDblClick = [this](TObject*) { ++DoubleClicks; };
  }
  void TearDown() override {
    if (App != nullptr) App.reset();  // the main form and the tray icon with it
    Pump();
    SetNotifyAreaBackend(nullptr);
    Area.reset();
    Trayer.Stop();
    Own.Stop();
    WindowManager.Stop();
    TXvfbFormsTest::TearDown();
  }
  // Openbox manages the screen, with a home of its own.
  void StartWindowManager() {
    const std::string openbox = ToolPath("openbox");
    if (openbox.empty()) {
      if (RunningInCI()) FAIL() << "openbox is not installed (Debian package openbox)";
      std::printf("window test skipped: openbox is not installed (Debian package openbox)\n");
      GTEST_SKIP() << "openbox is not installed (Debian package openbox)";
    }
    std::string error;
    ASSERT_TRUE(
        WindowManager.Start(openbox, gWorld->Server.Display(), Home.Path(), gWorld->OutDir + "/openbox.log", error))
        << error;
    // Up once it manages a window: the request to map one made while it
    // starts may be dropped, so it is made again until taken.
    TXInput& x = gWorld->Input;
    ASSERT_TRUE(PumpUntil([&] { return x.WindowManagerRunning(); })) << "openbox did not take the screen";
    const unsigned long probe = x.OpenOwnWindow("openbox probe", 0, 0, 40, 40, 0);
    ASSERT_TRUE(PumpUntil([&] {
      if (x.ClientListed(probe)) return true;
      x.Map(probe);
      return false;
    })) << "openbox does not manage windows";
    x.CloseOwnWindow(probe);
  }
  void Pump() {
    PumpUntil([] { return !HasWorkToShow(); });
  }
  // Pumps while the test's own tray, when it runs, answers what came.
  bool PumpServing(const std::function<bool()>& Done) {
    return PumpUntil([&] {
      Own.Serve();
      return Done();
    });
  }
  unsigned long IconWindow() const { return Area->IconWindow(Tray->Handle(), 1); }
  bool Docked() {
    const unsigned long w = IconWindow();
    const long holder = Own.Running() ? long(getpid()) : long(Trayer.Pid());
    return w != 0 && Probe.HolderPid(w) == holder && Probe.Viewable(w);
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
    ASSERT_TRUE(PumpUntil([&] { return Docked() && Tray->IconVisible(); }))
        << "the icon's window is not inside trayer's";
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

  // The main form's X window.
  unsigned long MainWindow() const { return SdlX11Window(gWorld->Backend->WindowOf(Main->Handle())); }
  // The form is shown, as the program and X see it, and its client area is
  // painted on the screen.
  bool ShownAndPainted() {
    if (!Main->Visible() || !IsWindowVisible(Main->Handle()) || IsIconic(Main->Handle()) ||
        !Probe.Viewable(MainWindow()))
      return false;
    return ScreenPixel(Main->ClientToScreen(TPoint{Main->ClientWidth() / 2, Main->ClientHeight() / 2})) == kFormColor;
  }
  // Hidden behind the icon: the form, its window and X's window alike.
  bool HiddenBehindIcon() {
    return Tray->IconVisible() && !Main->Visible() && !IsWindowVisible(Main->Handle()) && !Probe.Viewable(MainWindow());
  }

  bool WithWindowManager = false;
  TempDir Home{"tray-wm"};
  TWindowManager WindowManager;
  TTrayer Trayer;
  TOwnTray Own;
  TTrayProbe Probe;
  std::unique_ptr<TX11NotifyArea> Area;
  TForm* Main = nullptr;
  TbsTrayIcon* Tray = nullptr;
  TImageList* Icons = nullptr;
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
  EXPECT_TRUE(PumpUntil([&] { return Docked() && Tray->IconVisible(); })) << "not docked in the new tray";
}

// A hand-back read off the area's connection into Xlib's queue, where a
// wait on the socket does not see it, is acted on at once, not after some
// later event. The test holds the area's thread where the hand-back comes
// in, so the order is the same in every run: before the flush that ends a
// round (the flush reads what came meanwhile, so the round goes on), or at
// the wait while a call of the program reads it with its round trip (the
// call wakes the thread).
TEST_F(TrayXvfb, AHandBackReadIntoXlibsQueueIsActedOnWithoutALaterEvent) {
  for (const char* step : {"flush", "wait"}) {
    SCOPED_TRACE(step);
    ASSERT_TRUE(Own.Start(gWorld->Server.Display())) << "the tray's selection is taken";
    Tray->ShowIcon();
    ASSERT_TRUE(PumpServing([&] { return Docked() && Tray->IconVisible(); })) << "not docked";
    const HWND wnd = Tray->Handle();
    const unsigned long window = IconWindow();
    {
      // A wake-up left by the program's calls is taken up at this wait.
      TAreaHeld held(*Area, "wait");
      Probe.ExposeAll(window);
      ASSERT_GE(held.WaitHeld(), 0) << "the area's thread did not come to its wait";
    }
    TAreaHeld held(*Area, step);
    Probe.ExposeAll(window);
    const int connection = held.WaitHeld();
    ASSERT_GE(connection, 0) << "the area's thread did not come to the step";
    Own.HandBack(window);
    NOTIFYICONDATA second;
    second.hWnd = wnd;
    second.uID = 2;
    if (String(step) == "flush") {
      constexpr int kReparentNotify = 21;
      // No messages are dispatched: the area is locked.
      ASSERT_TRUE(WaitSocketEvent(connection, kReparentNotify, int(HangCeilingMs())))
          << "the hand-back did not reach the area";
    } else {
      // Asks who owns the tray: a round trip.
      ASSERT_TRUE(Area->NotifyIcon(NIM_ADD, second, nullptr));
    }
    held.Release();
    EXPECT_TRUE(Area->WaitIconGone(wnd, 1, uint32_t(HangCeilingMs()))) << "the hand-back waits in Xlib's queue";
    Area->NotifyIcon(NIM_DELETE, second, nullptr);
    Own.Stop();
    Pump();
  }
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
  EXPECT_TRUE(PumpUntil([&] { return Docked() && Tray->IconVisible(); })) << "not docked when the tray came";
}

// Nothing takes a minimised window away without a window manager: hidden
// behind the icon, the form stays hidden once the minimise has run its
// course, and the icon's restore brings it back painted.
TEST_F(TrayXvfb, WithoutAWindowManagerTheFormStaysHiddenBehindTheIcon) {
  ShowDocked();
  ASSERT_TRUE(PumpUntil([&] { return ShownAndPainted(); }));
  App->Minimize();
  Settle();
  EXPECT_TRUE(HiddenBehindIcon()) << "the form shows beside its icon";
  Tray->ShowMainForm();
  App->Restore();
  EXPECT_TRUE(PumpUntil([&] { return ShownAndPainted(); })) << "the restored form is not painted";
  EXPECT_TRUE(SaveScreenShot("tray-no-wm-restored.png"));
}

class TrayUnderAWindowManager : public TrayXvfb {
 protected:
  TrayUnderAWindowManager() { WithWindowManager = true; }
  TXInput& X() { return gWorld->Input; }
  // Minimised into the tray, the form is no window of the window manager's
  // (neither listed nor held minimised), so no task list offers it.
  void MinimiseToTray(const std::string& Name) {
    const unsigned long window = MainWindow();
    App->Minimize();
    EXPECT_TRUE(PumpUntil([&] { return HiddenBehindIcon() && !X().ClientListed(window) && !X().Iconic(window); }))
        << Name << ": hidden " << HiddenBehindIcon() << ", listed " << X().ClientListed(window) << ", minimised "
        << X().Iconic(window);
  }
};

// Hidden behind the icon, the form cannot be activated from the window
// manager's list; brought up all the same (mapped, as by a pager that kept
// it) and activated, it shows, painted, and the icon's restore keeps it so;
// minimised into the tray once more, the icon's restore brings it back
// painted, a window of the list again.
TEST_F(TrayUnderAWindowManager, AFormHiddenBehindTheIconIsNoTaskAndComesBackPainted) {
  ShowDocked();
  const unsigned long window = MainWindow();
  ASSERT_TRUE(PumpUntil([&] { return ShownAndPainted() && X().ClientListed(window); }));
  MinimiseToTray("first");
  X().Activate(window);
  X().Map(window);
  EXPECT_TRUE(PumpUntil([&] { return ShownAndPainted() && X().ClientListed(window); }))
      << "brought up by the window manager, the form is not painted";
  EXPECT_TRUE(SaveScreenShot("tray-wm-brought-up.png"));
  X().Activate(window);
  EXPECT_TRUE(PumpUntil([&] { return X().ActiveWindow() == window; }));
  Tray->ShowMainForm();
  App->Restore();
  Settle();
  EXPECT_TRUE(ShownAndPainted()) << "the icon's restore left the form unpainted";
  MinimiseToTray("again");
  Tray->ShowMainForm();
  App->Restore();
  EXPECT_TRUE(PumpUntil([&] { return ShownAndPainted() && X().ClientListed(window); }))
      << "the icon's restore left the form unpainted";
  EXPECT_TRUE(SaveScreenShot("tray-wm-restored.png"));
}

// A tray that owns its selection but never docks the icon (stopped): the
// icon does not count as shown, and minimising into the tray leaves the
// form minimised once the wait for the tray is over. The tray that goes on
// docks the icon, and the form stays where it went.
TEST_F(TrayUnderAWindowManager, ATrayThatNeverDocksTheIconLeavesTheFormMinimised) {
  // Not shown yet: a visible icon would go to the tray as soon as it starts.
  Tray->SetIconVisible(false);
  ASSERT_TRUE(Trayer.Start()) << "trayer did not take the tray";
  ASSERT_EQ(kill(Trayer.Pid(), SIGSTOP), 0);
  int status = 0;
  ASSERT_EQ(waitpid(Trayer.Pid(), &status, WUNTRACED), Trayer.Pid());
  ASSERT_TRUE(WIFSTOPPED(status));
  Tray->ShowIcon();
  EXPECT_FALSE(Tray->IconVisible()) << "an icon no tray docked counts as shown; held by "
                                    << Probe.HolderPid(IconWindow()) << ", trayer is " << Trayer.Pid();
  const unsigned long window = MainWindow();
  App->Minimize();
  EXPECT_TRUE(PumpUntil([&] { return !Tray->WaitingForArea(); }));
  EXPECT_TRUE(Main->Visible() && IsIconic(Main->Handle())) << "the form is hidden behind no icon";
  EXPECT_TRUE(PumpUntil([&] { return X().Iconic(window); })) << "the window manager did not minimise the form";
  EXPECT_FALSE(Tray->IconVisible());
  ASSERT_EQ(kill(Trayer.Pid(), SIGCONT), 0);
  EXPECT_TRUE(PumpUntil([&] { return Docked() && Tray->IconVisible(); })) << "not docked once the tray went on";
  Settle();
  EXPECT_TRUE(Main->Visible() && X().Iconic(window) && X().ClientListed(window));
}

// The icon a form hides behind goes while the program runs: the program
// hides it or frees it (in trayer and in a tray of the test's own), or the
// tray hands it back and goes on. The form comes back minimised, a window
// of the window manager's again, the icon no longer shown; activated by the
// window manager, it shows painted.
TEST_F(TrayUnderAWindowManager, AFormBehindAnIconThatGoesComesBackMinimisedAndPaintedOnActivation) {
  struct TWay {
    const char* Name;
    bool OwnTray;
    std::function<void()> Gone;
    bool Freed = false;
  };
  auto hide = [&] { Tray->HideIcon(); };
  auto free = [&] {
    delete Tray;
    MakeTray();
  };
  const std::vector<TWay> ways = {
      {"trayer: the program hides the icon", false, hide},
      {"trayer: the program frees the icon", false, free, true},
      {"own tray: the program hides the icon", true, hide},
      {"own tray: the program frees the icon", true, free, true},
      {"own tray: the tray hands the icon back", true, [&] { Own.HandBack(IconWindow()); }},
  };
  const unsigned long window = MainWindow();
  for (const TWay& way : ways) {
    if (way.OwnTray)
      ASSERT_TRUE(Own.Start(gWorld->Server.Display())) << way.Name << ": the tray's selection is taken";
    else
      ASSERT_TRUE(Trayer.Start()) << way.Name << ": trayer did not take the tray";
    Tray->ShowIcon();
    ASSERT_TRUE(PumpServing([&] { return Docked() && Tray->IconVisible(); })) << way.Name << ": not docked";
    ASSERT_TRUE(PumpServing([&] { return ShownAndPainted() && X().ClientListed(window); })) << way.Name;
    MinimiseToTray(way.Name);
    way.Gone();
    EXPECT_TRUE(PumpServing([&] { return Main->Visible() && IsIconic(Main->Handle()) && X().Iconic(window); }))
        << way.Name << ": the form stays hidden; visible " << Main->Visible() << ", X minimised " << X().Iconic(window);
    EXPECT_TRUE(way.Freed || !Tray->IconVisible()) << way.Name;
    EXPECT_EQ(IconWindow(), 0u) << way.Name;
    X().Activate(window);
    EXPECT_TRUE(PumpServing([&] { return ShownAndPainted() && X().ClientListed(window); }))
        << way.Name << ": activated by the window manager, the form is not painted";
    if (!way.OwnTray) Trayer.Stop();
    Own.Stop();
    Pump();
  }
  EXPECT_TRUE(SaveScreenShot("tray-icon-gone-activated.png"));
}

// The tray hands the icon back fifty times in a row: each time the form
// comes back minimised, the icon no longer shown; then, with the news of a
// hand-back still on its way, the program shows the icon again: the news of
// the old icon leaves the new one, docked, and the form behind it alone.
// The slowest hand-back is printed; how fast they are under load is measured
// by hand, never bounded here.
TEST_F(TrayUnderAWindowManager, EveryHandBackIsActedOnAndAStaleOneLeavesTheNewIcon) {
  ASSERT_TRUE(Own.Start(gWorld->Server.Display())) << "the tray's selection is taken";
  const unsigned long window = MainWindow();
  double slowest = 0;
  for (int round = 1; round <= 50; ++round) {
    Tray->ShowIcon();
    ASSERT_TRUE(PumpServing([&] { return Docked() && Tray->IconVisible(); })) << round << ": not docked";
    App->Minimize();
    ASSERT_TRUE(PumpServing([&] { return HiddenBehindIcon(); })) << round << ": not hidden behind the icon";
    const auto start = std::chrono::steady_clock::now();
    Own.HandBack(IconWindow());
    ASSERT_TRUE(PumpServing([&] { return Main->Visible() && IsIconic(Main->Handle()); }))
        << round << ": the hand-back was not acted on";
    slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    EXPECT_FALSE(Tray->IconVisible()) << round;
    X().Activate(window);
    ASSERT_TRUE(PumpServing([&] { return ShownAndPainted() && X().ClientListed(window); }))
        << round << ": activated by the window manager, the form is not painted";
  }
  std::printf("the slowest of 50 hand-backs was acted on after %.3f s\n", slowest);

  Tray->ShowIcon();
  ASSERT_TRUE(PumpServing([&] { return Docked() && Tray->IconVisible(); }));
  MinimiseToTray("before the stale hand-back");
  const HWND icon = Tray->Handle();
  Own.HandBack(IconWindow());
  // The area lets go of the icon; its news waits in the program's queue.
  ASSERT_TRUE(Area->WaitIconGone(icon, 1, uint32_t(HangCeilingMs()))) << "the area kept the icon handed back";
  Tray->ShowIcon();
  EXPECT_TRUE(PumpServing([&] { return Docked() && Tray->IconVisible(); })) << "the new icon is not shown";
  Settle();
  EXPECT_TRUE(HiddenBehindIcon()) << "the old icon's hand-back gave back the form hidden behind the new one";
  EXPECT_FALSE(X().Iconic(window) || X().ClientListed(window));
}

}  // namespace
