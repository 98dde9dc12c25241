// The program among other windows: under a window manager (openbox, started
// on the suite's X server for the case) its dialogs stay above the main
// window and the skinned frame is sized and maximised from outside; without
// one the window still keeps its minimum, leaves its maximised state when
// sized from outside and starts whole on the screen. Screenshots go to
// ArtifactDir()/acceptance as wm-*.png.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/convert/taborder_testing.h"
#include "app/program/acceptance/program_driver_testing.h"

namespace {

// The program, closed, stored a normal placement of that size.
void ExpectStoredNormalSize(const TProgramDriver& P, int32_t W, int32_t H) {
  std::unique_ptr<TProgramSettings> s = P.Settings();
  ASSERT_TRUE(s != nullptr);
  EXPECT_FALSE(s->Maximized);
  EXPECT_EQ(s->lastWidth, W);
  EXPECT_EQ(s->lastHeight, H);
}

// The skin's minimise button on the first start's skin, from the window's
// top-right corner.
constexpr int32_t kMinimiseButtonFromRight = 71, kCaptionButtonTop = 12;

struct TBox {
  int32_t X = 0, Y = 0, W = 0, H = 0;
};

TBox MainBox(TProgramDriver& P) {
  TBox b;
  P.Window(b.X, b.Y, b.W, b.H);
  return b;
}

// The main window has that size and the screen has settled.
bool SizedTo(TProgramDriver& P, int32_t W, int32_t H) {
  return WaitFor([&] {
           const TBox b = MainBox(P);
           return b.W == W && b.H == H;
         }) &&
         P.Settle(500);
}

class WithoutAWindowManager : public TAcceptanceCase {
 protected:
  TempDir Root{"no-wm"};
};

class UnderAWindowManager : public TAcceptanceCase {
 protected:
  void SetUp() override {
    TAcceptanceCase::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string openbox = ToolPath("openbox");
    if (openbox.empty()) {
      if (RunningInCI()) FAIL() << "openbox is not installed (Debian package openbox)";
      std::printf("window test skipped: openbox is not installed (Debian package openbox)\n");
      GTEST_SKIP() << "openbox is not installed (Debian package openbox)";
    }
    // A home of its own: no user's configuration is read.
    const std::string home = Root.Path() + "openbox-home";
    std::filesystem::create_directories(home);
    std::vector<std::string> env = {"DISPLAY=" + gAcceptance->Server.Display(), "HOME=" + home,
                                    "XDG_CONFIG_HOME=" + home + "/.config"};
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = openbox, option = "--sm-disable";
    char* argv[] = {program.data(), option.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = (gAcceptance->OutDir / ("openbox-" + std::to_string(getpid()) + ".log")).string();
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int rc = posix_spawn(&FWindowManager, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(rc, 0) << "cannot start " << program;
    ASSERT_TRUE(WaitFor([] { return gAcceptance->Input.WindowManagerRunning(); }, "openbox to manage the screen"));
  }
  void TearDown() override {
    if (FWindowManager > 0) {
      kill(FWindowManager, SIGTERM);
      waitpid(FWindowManager, nullptr, 0);
    }
  }

  TXInput& X() { return gAcceptance->Input; }
  // The main window and the size range the window manager reads from it,
  // whose minimum is that of a real window.
  struct TRange {
    unsigned long Window = 0;
    int32_t MinW = 0, MinH = 0, MaxW = 0, MaxH = 0;
  };
  void ReadRange(TProgramDriver& P, TRange& R) {
    R.Window = P.MainWindow();
    ASSERT_NE(R.Window, 0u);
    ASSERT_TRUE(X().SizeRange(R.Window, R.MinW, R.MinH, R.MaxW, R.MaxH));
    EXPECT_GT(R.MinW, 300);
    EXPECT_GT(R.MinH, 200);
  }
  TempDir Root{"wm"};

 private:
  pid_t FWindowManager = -1;
};

// Each modal window of the table opened by keys, then the main window
// activated as a task bar does and clicked: the modal window stays above
// it, keeps the keyboard (Escape closes it) and is the main window's dialog
// for the window manager.
TEST_F(UnderAWindowManager, ADialogStaysAboveTheMainWindowWhenTheMainWindowIsActivated) {
  TProgramDriver p(Root.Path() + "dialogs");
  Start(p);
  const unsigned long main = p.MainWindow();
  ASSERT_NE(main, 0u);
  std::vector<std::string> outputOptions = ConvertTabs("Pages", "bsSkinButton3");
  outputOptions.push_back("space");
  const struct {
    const char* Name;
    const char* Caption;
    std::vector<std::string> Open;
  } dialogs[] = {
      {"about", "About", {"alt+h", "a"}},
      {"output-options", "Output format options", outputOptions},
  };
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.Name);
    ASSERT_TRUE(p.Keys(d.Open));
    unsigned long dialog = 0;
    ASSERT_TRUE(WaitFor([&] { return (dialog = X().FindShownWindow(d.Caption)) != 0; }, "the dialog to be shown"));
    EXPECT_EQ(X().TransientFor(dialog), main);
    EXPECT_EQ(X().WindowType(dialog), "_NET_WM_WINDOW_TYPE_DIALOG");
    const TBox b = MainBox(p);
    const auto above = [&] { return X().StackPosition(dialog) > X().StackPosition(main); };
    X().Activate(main);
    ASSERT_TRUE(p.Settle());
    EXPECT_TRUE(above()) << "hidden behind the main window after it was activated";
    p.Click(b.X + 30, b.Y + b.H / 2);
    ASSERT_TRUE(p.Settle());
    EXPECT_TRUE(above()) << "hidden behind the main window after a click on it";
    p.Shot(std::string("wm-") + d.Name + "-main-clicked");
    ASSERT_TRUE(p.Keys({"Escape"}));
    EXPECT_TRUE(WaitFor([&] { return X().FindShownWindow(d.Caption) == 0; }, "Escape to close the dialog"));
  }
  ExpectCleanClose(p);
}

// The skin's own border: the window manager sizes the window, maximises it
// and gives it back, within the form's minimum and with no maximum.
TEST_F(UnderAWindowManager, TheSkinnedFrameIsSizedAndMaximisedByTheWindowManager) {
  TProgramDriver p(Root.Path() + "frame");
  p.StoreSkinnedPlacement(1000, 700, false);
  Start(p);
  TRange range;
  ReadRange(p, range);
  ASSERT_FALSE(HasFatalFailure());
  const unsigned long main = range.Window;
  const int32_t minW = range.MinW, minH = range.MinH, maxW = range.MaxW, maxH = range.MaxH;
  EXPECT_LT(minW, 1000);
  EXPECT_LT(minH, 700);
  EXPECT_TRUE(maxW == 0 || maxW >= TProgramDriver::kScreenW) << "a maximum of " << maxW;
  EXPECT_TRUE(maxH == 0 || maxH >= TProgramDriver::kScreenH) << "a maximum of " << maxH;

  p.SizeWindow(1100, 800);
  ASSERT_TRUE(SizedTo(p, 1100, 800)) << "not sized from outside";
  p.Shot("wm-frame-sized-1100x800");
  X().Maximize(main, true);
  ASSERT_TRUE(SizedTo(p, TProgramDriver::kScreenW, TProgramDriver::kScreenH)) << "not maximised";
  p.Shot("wm-frame-maximised");
  X().Maximize(main, false);
  ASSERT_TRUE(SizedTo(p, 1100, 800)) << "not given back its size";
  p.SizeWindow(300, 200);
  ASSERT_TRUE(SizedTo(p, minW, minH)) << "not held at its minimum";
  p.Shot("wm-frame-minimum");
  p.SizeWindow(1050, 750);
  ASSERT_TRUE(SizedTo(p, 1050, 750));
  ExpectCleanClose(p);
  ExpectStoredNormalSize(p, 1050, 750);
}

// The system's border: the window manager holds the window at the form's
// minimum, and a restart finds the window where it was, not a caption lower.
TEST_F(UnderAWindowManager, TheSystemFrameKeepsItsMinimumAndItsPlace) {
  TProgramDriver p(Root.Path() + "system-frame");
  p.StorePlacement(1000, 700, false, false);
  Start(p);
  TRange range;
  ReadRange(p, range);
  ASSERT_FALSE(HasFatalFailure());
  const int32_t minW = range.MinW, minH = range.MinH;
  p.SizeWindow(300, 200);
  ASSERT_TRUE(SizedTo(p, minW, minH)) << "not held at its minimum";
  p.Shot("wm-system-frame-minimum");
  const TBox first = MainBox(p);
  ExpectCleanClose(p);
  Start(p);
  ASSERT_TRUE(SizedTo(p, minW, minH));
  const TBox again = MainBox(p);
  EXPECT_EQ(std::vector<int32_t>({again.X, again.Y}), std::vector<int32_t>({first.X, first.Y}))
      << "the restart moved the window";
  ExpectCleanClose(p);
}

// The skin's minimise button with nothing to take the window away: sized
// from outside afterwards it still keeps its minimum, drawn whole.
TEST_F(WithoutAWindowManager, TheMinimumHoldsAfterTheSkinsMinimiseButton) {
  TProgramDriver p(Root.Path() + "minimise");
  p.StoreSkinnedPlacement(1000, 700, false);
  Start(p);
  p.SizeWindow(300, 200);
  ASSERT_TRUE(WaitFor([&] { return MainBox(p).W > 300; }) && p.Settle(500));
  const TBox least = MainBox(p);
  ASSERT_GT(least.H, 200);
  p.SizeWindow(1000, 700);
  ASSERT_TRUE(SizedTo(p, 1000, 700));
  const TBox b = MainBox(p);
  p.Click(b.X + b.W - kMinimiseButtonFromRight, b.Y + kCaptionButtonTop);
  ASSERT_TRUE(p.Settle());
  p.Shot("wm-none-minimise-clicked");
  const TBox after = MainBox(p);
  EXPECT_EQ(std::vector<int32_t>({after.X, after.Y, after.W, after.H}), std::vector<int32_t>({b.X, b.Y, b.W, b.H}))
      << "nothing takes the window away, and it stays as it was";
  p.SizeWindow(300, 200);
  ASSERT_TRUE(SizedTo(p, least.W, least.H)) << "the minimum was lost";
  p.Shot("wm-none-minimum-after-minimise");
  ExpectCleanClose(p);
}

// Maximised by its stored placement and then sized from outside: maximised
// no longer, and the size it was given is the one a restart finds.
TEST_F(WithoutAWindowManager, ASizeFromOutsideEndsTheMaximisedState) {
  TProgramDriver p(Root.Path() + "maximised");
  p.StoreSkinnedPlacement(1000, 700, true);
  Start(p);
  ASSERT_GE(MainBox(p).W, TProgramDriver::kScreenW - 2) << "not maximised at the start";
  p.SizeWindow(1100, 800);
  ASSERT_TRUE(SizedTo(p, 1100, 800));
  p.Shot("wm-none-maximised-sized");
  ExpectCleanClose(p);
  ExpectStoredNormalSize(p, 1100, 800);
}

// A first start (no settings) opens maximised: the whole window is on the
// screen and fills it.
TEST_F(WithoutAWindowManager, TheFirstStartShowsTheWholeWindow) {
  TProgramDriver p(Root.Path() + "first");
  Start(p);
  const TBox b = MainBox(p);
  p.Shot("wm-none-first-start");
  EXPECT_EQ(b.X, 0);
  EXPECT_EQ(b.Y, 0);
  EXPECT_EQ(b.W, TProgramDriver::kScreenW);
  EXPECT_EQ(b.H, TProgramDriver::kScreenH);
  ExpectCleanClose(p);
}

}  // namespace
