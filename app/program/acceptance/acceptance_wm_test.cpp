// The program among other windows: under a window manager (openbox, started
// on the suite's X server for the case) its dialogs stay above the main
// window and the skinned frame is sized and maximised from outside; without
// one the window still keeps its minimum, leaves its maximised state when
// sized from outside and starts whole on the screen. Screenshots go to
// ArtifactDir()/acceptance as wm-*.png.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/convert/taborder_testing.h"
#include "app/program/acceptance/acceptance_run_testing.h"
#include "app/program/acceptance/program_driver_testing.h"

namespace {

// The program, closed, stored a normal placement of that size (and that it
// was maximised, when it was).
void ExpectStoredNormalSize(const TProgramDriver& P, int32_t W, int32_t H, bool Maximized = false) {
  std::unique_ptr<TProgramSettings> s = P.Settings();
  ASSERT_TRUE(s != nullptr);
  EXPECT_EQ(s->Maximized, Maximized);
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

// The main window is at that place with that size and the screen has
// settled.
bool PlacedAt(TProgramDriver& P, const TBox& Want) {
  return WaitFor([&] {
           const TBox b = MainBox(P);
           return b.X == Want.X && b.Y == Want.Y && b.W == Want.W && b.H == Want.H;
         }) &&
         P.Settle(500);
}

std::string Describe(const TBox& B) {
  return std::to_string(B.W) + " x " + std::to_string(B.H) + " at (" + std::to_string(B.X) + ", " +
         std::to_string(B.Y) + ")";
}

// A run of four large pictures started by keys; once the first is written
// the program is held (SIGSTOP) while GoElsewhere puts another program's
// window in front with the keyboard, then let go. Holder names the window
// that has the activation or the keyboard: after every file that follows,
// after the end of the run and once the screen has settled, it is still
// the other program's. Answers that window (the caller closes it), 0 when
// the run could not be watched.
unsigned long RunWhileAnotherProgramWorks(TProgramDriver& P, const std::filesystem::path& Root,
                                          const std::function<unsigned long()>& GoElsewhere,
                                          const std::function<unsigned long()>& Holder, const std::string& Name) {
  namespace fs = std::filesystem;
  const fs::path in = Root / "run-in", out = Root / "run-out";
  for (int32_t i = 1; i <= 4; ++i)
    acceptancerun::MakePicture(in / ("p" + std::to_string(i) + ".png"), 2400, 1800, uint8_t(50 * i), 90, 160);
  fs::create_directories(out);
  acceptancerun::PresetConvertSettings(P, out, [](TPictovalSettings&) {});
  std::string error;
  if (!P.Start(error) || !P.WaitForMainWindow()) {
    ADD_FAILURE() << error << P.Log();
    return 0;
  }
  const auto written = [&] {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(out)) n += e.path().extension() == ".png" ? 1 : 0;
    return n;
  };
  std::vector<std::string> keys = ConvertTabs("Pages", "SourceFolder");
  if (!P.Keys(keys) || !P.Type(in.string()) || !P.Keys({"Return"})) return 0;
  keys = ConvertTabs("ShellList", "BntAddAll");
  keys.push_back("space");
  std::vector<std::string> start = ConvertTabs("BntAddAll", "BntStart");
  keys.insert(keys.end(), start.begin(), start.end());
  if (!P.Keys(keys) || !P.Chord("Return")) return 0;
  if (!WaitFor([&] { return written() >= 1; }, "the first file of the run")) return 0;
  EXPECT_TRUE(P.Pause());
  const size_t atPause = written();
  const unsigned long other = GoElsewhere();
  P.Resume();
  EXPECT_LE(atPause, 2u) << "the run went on too fast to be watched";
  const unsigned long progress = gAcceptance->Input.FindShownWindow("Converting pictures");
  int32_t x = 0, y = 0, w = 0, h = 0;
  gAcceptance->Input.Geometry(progress, x, y, w, h);
  const acceptancerun::TArea line{x, y, x + 600, y + 70};
  std::vector<unsigned long> holders;
  size_t files = atPause;
  acceptancerun::TPixels screen;
  EXPECT_TRUE(WaitFor([&] {
    if (const size_t now = written(); now != files) {
      files = now;
      holders.push_back(Holder());
    }
    return P.Grab(screen) && acceptancerun::ShowsText(screen, "Finished: 4 of 4 files done", line);
  })) << "the run did not end with its four files";
  EXPECT_TRUE(P.Settle(500));
  EXPECT_TRUE(P.Settle(500));
  holders.push_back(Holder());
  P.Shot(Name);
  EXPECT_EQ(holders, std::vector<unsigned long>(holders.size(), other))
      << "the program took the activation back during or at the end of the run";
  EXPECT_GT(gAcceptance->Input.StackPosition(other), gAcceptance->Input.StackPosition(progress))
      << "the progress window came to the front";
  return other;
}

// The skin's maximise button (restore once maximised), from the window's
// top-right corner, on the first start's skin.
constexpr int32_t kMaximiseButtonFromRight = 47, kMaximiseButtonTop = 14;
void ClickMaximiseButton(TProgramDriver& P) {
  const TBox b = MainBox(P);
  P.Click(b.X + b.W - kMaximiseButtonFromRight, b.Y + kMaximiseButtonTop);
}

// The skin's own border, the window moved away from the origin and sized
// from outside: the skin's maximise button puts the whole window on the
// screen (the work area, which is the whole screen here, less the pixel
// kept free round it), and its restore gives back its place and size. (A
// double click on the caption takes the same road; a loaded machine can
// part a double click's two presses.) A window manager is told the window
// is maximised, and that it no longer is.
void ExpectTheSkinsMaximiseFillsTheScreen(TProgramDriver& P, const std::string& Name, bool WindowManager) {
  const TBox normal{300, 200, 900, 600};
  gAcceptance->Input.MoveResize(P.MainWindow(), normal.X, normal.Y, normal.W, normal.H);
  ASSERT_TRUE(PlacedAt(P, normal)) << "not placed from outside: " << Describe(MainBox(P));
  ClickMaximiseButton(P);
  const TBox maximised{1, 1, TProgramDriver::kScreenW - 2, TProgramDriver::kScreenH - 2};
  EXPECT_TRUE(PlacedAt(P, maximised)) << "maximised to " << Describe(MainBox(P));
  TXInput& x = gAcceptance->Input;
  if (WindowManager) {
    EXPECT_TRUE(WaitFor([&] { return x.ShownMaximized(P.MainWindow()); }, "the window manager to show it maximised"));
  }
  P.Shot(Name + "-maximised");
  ClickMaximiseButton(P);
  EXPECT_TRUE(PlacedAt(P, normal)) << "given back " << Describe(MainBox(P));
  EXPECT_FALSE(x.ShownMaximized(P.MainWindow())) << "the window manager still shows it maximised";
  P.Shot(Name + "-restored");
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
    const std::string home = Root.Path() + "openbox-home";
    std::filesystem::create_directories(home);
    const std::string log = (gAcceptance->OutDir / ("openbox-" + std::to_string(getpid()) + ".log")).string();
    std::string error;
    ASSERT_TRUE(FWindowManager.Start(openbox, gAcceptance->Server.Display(), home, log, error)) << error;
    ASSERT_TRUE(WaitFor([] { return gAcceptance->Input.WindowManagerRunning(); }, "openbox to manage the screen"));
  }
  void TearDown() override { FWindowManager.Stop(); }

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
  // A window of another program, raised above the program's windows (a
  // window manager may map a new window below the active one) and clicked
  // as a user goes to it: it is the active window then.
  unsigned long GoToAnotherProgram(TProgramDriver& P, uint32_t Rgb) {
    const unsigned long other = X().OpenOwnWindow("Another program", 900, 700, 350, 300, Rgb);
    EXPECT_TRUE(WaitFor([&] { return X().FindShownWindow("Another program") == other; }, "the other program"));
    X().Raise(other);
    EXPECT_TRUE(WaitFor([&] { return X().StackPosition(other) > X().StackPosition(P.MainWindow()); },
                        "the other program above the main window"));
    int32_t ox = 0, oy = 0, ow = 0, oh = 0;
    EXPECT_TRUE(X().Geometry(other, ox, oy, ow, oh));
    P.Click(ox + ow / 2, oy + oh / 2);
    EXPECT_TRUE(WaitFor([&] { return X().ActiveWindow() == other; }, "the other program to be active"));
    return other;
  }
  TempDir Root{"wm"};

 private:
  TWindowManager FWindowManager;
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

TEST_F(UnderAWindowManager, TheSkinsMaximiseFromAwayFromTheOriginFillsTheScreen) {
  TProgramDriver p(Root.Path() + "skin-maximise");
  p.StoreSkinnedPlacement(1000, 700, false);
  Start(p);
  ExpectTheSkinsMaximiseFillsTheScreen(p, "wm-skin-maximise", true);
  ExpectCleanClose(p);
}

// A start maximised in the skin's own border: the window manager shows the
// window maximised from the first, and the skin's restore tells it that
// the window no longer is.
TEST_F(UnderAWindowManager, AStartMaximisedInTheSkinsBorderIsShownMaximised) {
  TProgramDriver p(Root.Path() + "skin-start-maximised");
  p.StoreSkinnedPlacement(1000, 700, true);
  Start(p);
  const unsigned long main = p.MainWindow();
  EXPECT_TRUE(WaitFor([&] { return X().ShownMaximized(main); }, "the window manager to show it maximised"));
  p.Shot("wm-skin-start-maximised");
  ClickMaximiseButton(p);
  EXPECT_TRUE(WaitFor([&] { return MainBox(p).W == 1000; }, "the skin's restore")) << Describe(MainBox(p));
  EXPECT_FALSE(X().ShownMaximized(main)) << "the window manager still shows it maximised";
  ExpectCleanClose(p);
}

// A close of the main window from the window manager (its frame's close,
// wmctrl -c) while About holds it disabled: About comes forward with the
// keyboard from the other program that had it, and nothing closes.
TEST_F(UnderAWindowManager, ACloseOfTheMainWindowUnderAboutBringsAboutForward) {
  TProgramDriver p(Root.Path() + "close-under-about");
  Start(p);
  const unsigned long main = p.MainWindow();
  ASSERT_TRUE(p.Keys({"alt+h", "a"}));
  unsigned long about = 0;
  ASSERT_TRUE(WaitFor([&] { return (about = X().FindShownWindow("About")) != 0; }, "About to be shown"));
  const unsigned long other = GoToAnotherProgram(p, 0x40A040);
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(p.Settle());
  X().CloseWindow(main);
  EXPECT_TRUE(WaitFor([&] { return X().ActiveWindow() == about; }, "About to come forward"));
  ASSERT_TRUE(p.Settle(500));
  p.Shot("wm-close-under-about");
  EXPECT_TRUE(p.Running()) << p.Log();
  EXPECT_EQ(X().FindShownWindow(TProgramDriver::kMainCaption), main) << "the main window went";
  EXPECT_EQ(X().FindShownWindow("About"), about) << "About went";
  EXPECT_GT(X().StackPosition(about), X().StackPosition(main));
  EXPECT_GT(X().StackPosition(about), X().StackPosition(other));
  X().CloseOwnWindow(other);
  ASSERT_TRUE(p.Keys({"Escape"}));
  EXPECT_TRUE(WaitFor([&] { return X().FindShownWindow("About") == 0; }, "Escape to close About"));
  ExpectCleanClose(p);
}

// A close of the main window during a run (the run waiting at its question
// about a file it would replace): refused as under any modal window, the
// question comes forward, the run goes on once answered and its results
// stay on the screen over the main window.
TEST_F(UnderAWindowManager, ACloseOfTheMainWindowDuringARunWaitsForTheRun) {
  namespace fs = std::filesystem;
  const fs::path in = Root.Path() + "run-in", out = Root.Path() + "run-out";
  acceptancerun::MakePicture(in / "a" / "p1.png", 64, 48, 220, 20, 20);
  acceptancerun::MakePicture(in / "a" / "p2.png", 64, 48, 20, 20, 220);
  acceptancerun::MakePicture(out / "p1.png", 8, 8, 0, 0, 0);
  TProgramDriver p(Root.Path() + "close-during-run");
  acceptancerun::PresetConvertSettings(p, out, [](TPictovalSettings& s) {
    s.UsefolderStructure = false;
    s.AskBeforeOverwrite = true;
  });
  Start(p);
  const unsigned long main = p.MainWindow();
  AddAllOf(p, in);
  ASSERT_FALSE(HasFatalFailure());
  std::vector<std::string> keys = ConvertTabs("BntAddAll", "BntStart", 1);
  keys.push_back("Return");
  ASSERT_TRUE(p.Keys(keys));
  unsigned long question = 0, progress = 0;
  ASSERT_TRUE(WaitFor([&] { return (question = X().FindShownWindow("Confirm")) != 0; }, "the overwrite question"));
  ASSERT_NE(progress = X().FindShownWindow("Converting pictures"), 0u);
  const unsigned long other = GoToAnotherProgram(p, 0x40A040);
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(p.Settle());
  X().CloseWindow(main);
  ASSERT_TRUE(WaitFor([&] { return X().ActiveWindow() == question; }, "the question to come forward"));
  X().CloseOwnWindow(other);
  ASSERT_TRUE(p.Settle(500));
  p.Shot("wm-close-during-run");
  EXPECT_TRUE(p.Running()) << p.Log();
  EXPECT_EQ(X().FindShownWindow(TProgramDriver::kMainCaption), main) << "the main window went";
  EXPECT_EQ(X().FindShownWindow("Converting pictures"), progress);
  // Yes: the run replaces the file and goes on to its end.
  ASSERT_TRUE(p.Keys({"Return"}));
  acceptancerun::TPixels screen;
  const acceptancerun::TArea dialog = [&] {
    int32_t x = 0, y = 0, w = 0, h = 0;
    X().Geometry(progress, x, y, w, h);
    return acceptancerun::TArea{x, y, x + 600, y + 70};
  }();
  EXPECT_TRUE(WaitFor([&] {
    return p.Settle() && p.Grab(screen) && acceptancerun::ShowsText(screen, "Finished: 2 of 2 files done", dialog);
  })) << "the run did not end with both files";
  p.Shot("wm-close-during-run-ended");
  EXPECT_TRUE(p.Running());
  EXPECT_EQ(X().FindShownWindow(TProgramDriver::kMainCaption), main);
  int32_t w = 0, h = 0;
  EXPECT_EQ(acceptancerun::CentreOf(out / "p2.png", w, h), 0x1414DC);
  ASSERT_TRUE(p.Keys({"Return"}));
  EXPECT_TRUE(WaitFor([&] { return X().FindShownWindow("Converting pictures") == 0; }));
  EXPECT_EQ(X().FindShownWindow(TProgramDriver::kMainCaption), main);
  ExpectCleanClose(p);
}

// A run of several files while the user works in another program (clicked
// into it during the run): no file and not the end of the run takes the
// activation back; the user comes back to the progress window.
TEST_F(UnderAWindowManager, ARunTakesNoActivationFromAnotherProgram) {
  TProgramDriver p(Root.Path() + "run-elsewhere");
  const unsigned long other = RunWhileAnotherProgramWorks(
      p, Root.Path(), [&] { return GoToAnotherProgram(p, 0x40A040); }, [&] { return X().ActiveWindow(); },
      "wm-run-elsewhere");
  ASSERT_NE(other, 0u);
  X().CloseOwnWindow(other);
  const unsigned long progress = X().FindShownWindow("Converting pictures");
  X().Activate(progress);
  ASSERT_TRUE(WaitFor([&] { return X().ActiveWindow() == progress; }, "the progress window to be active"));
  ASSERT_TRUE(p.Settle());
  ASSERT_TRUE(p.Keys({"Return"}));
  EXPECT_TRUE(WaitFor([&] { return X().FindShownWindow("Converting pictures") == 0; }, "Done to close the window"));
  ExpectCleanClose(p);
}

// Places on the main window as the program lays it out, in client
// coordinates: the rename tab's page tab, its Add all button (at the right
// edge) and its Preview button (at the lower right).
struct TSpot {
  int32_t X, Y;
};
constexpr TSpot kRenameTabAt{144, 32};
TSpot RenameAddAllAt(const TBox& B) { return TSpot{B.W - 53, 120}; }
TSpot RenamePreviewAt(const TBox& B) { return TSpot{B.W - 253, B.H - 46}; }

// The rename tab's preview, opened over a progress window that goes before
// it shows: the window manager is told the main window as its owner (not
// the window gone), and the preview stays above the main window when that
// is activated and clicked.
TEST_F(UnderAWindowManager, TheRenamePreviewStaysAboveTheMainWindow) {
  const std::filesystem::path in = Root.Path() + "rename-in";
  for (int32_t i = 0; i < 3; ++i)
    acceptancerun::MakePicture(in / ("r" + std::to_string(i) + ".png"), 32, 24, 40, 40, uint8_t(60 * i));
  TProgramDriver p(Root.Path() + "rename-preview");
  Start(p);
  const unsigned long main = p.MainWindow();
  // The convert tab's source folder is the one both tabs show.
  ASSERT_TRUE(p.Keys({"Tab"}));
  ASSERT_TRUE(p.Type(in.string()));
  ASSERT_TRUE(p.Keys({"Return"}));
  const TBox b = MainBox(p);
  p.Click(b.X + kRenameTabAt.X, b.Y + kRenameTabAt.Y);
  ASSERT_TRUE(p.Settle(500));
  p.Click(b.X + RenameAddAllAt(b).X, b.Y + RenameAddAllAt(b).Y);
  ASSERT_TRUE(p.Settle(500));
  p.Shot("wm-rename-added");
  p.Click(b.X + RenamePreviewAt(b).X, b.Y + RenamePreviewAt(b).Y);
  unsigned long preview = 0;
  ASSERT_TRUE(WaitFor([&] { return (preview = X().FindShownWindow("Rename preview")) != 0; }, "the preview"));
  ASSERT_TRUE(p.Settle(500));
  EXPECT_EQ(X().TransientFor(preview), main);
  const auto above = [&] { return X().StackPosition(preview) > X().StackPosition(main); };
  X().Activate(main);
  ASSERT_TRUE(p.Settle());
  EXPECT_TRUE(above()) << "hidden behind the main window after it was activated";
  p.Click(b.X + 30, b.Y + b.H / 2);
  ASSERT_TRUE(p.Settle());
  EXPECT_TRUE(above()) << "hidden behind the main window after a click on it";
  EXPECT_EQ(X().ActiveWindow(), preview);
  p.Shot("wm-rename-preview-main-clicked");
  ASSERT_TRUE(p.Keys({"Escape"}));
  EXPECT_TRUE(WaitFor([&] { return X().FindShownWindow("Rename preview") == 0; }, "Escape to close the preview"));
  ExpectCleanClose(p);
}

// After About or the folder chooser closes, the user clicks into another
// program: that program stays active, the program does not take the
// keyboard back nor come to the front.
TEST_F(UnderAWindowManager, AfterADialogClosesAClickIntoAnotherProgramIsNotUndone) {
  TProgramDriver p(Root.Path() + "focus-after-dialog");
  Start(p);
  const unsigned long main = p.MainWindow();
  std::vector<std::string> chooser = ConvertTabs("Pages", "BntSourceFolder");
  chooser.push_back("space");
  const struct {
    const char* Name;
    const char* Caption;
    std::vector<std::string> Open;
  } dialogs[] = {
      {"about", "About", {"alt+h", "a"}},
      {"folder-chooser", "Browse for Folder", chooser},
  };
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.Name);
    ASSERT_TRUE(p.Keys(d.Open));
    ASSERT_TRUE(WaitFor([&] { return X().FindShownWindow(d.Caption) != 0; }, "the dialog to be shown"));
    ASSERT_TRUE(p.Keys({"Escape"}));
    ASSERT_TRUE(WaitFor([&] { return X().FindShownWindow(d.Caption) == 0; }, "Escape to close the dialog"));
    ASSERT_TRUE(WaitFor([&] { return X().ActiveWindow() == main; }, "the main window to be active again"));
    ASSERT_TRUE(p.Settle());
    const unsigned long other = GoToAnotherProgram(p, 0x4060C0);
    ASSERT_FALSE(HasFailure());
    // The program has handled all it heard of the click, twice over.
    ASSERT_TRUE(p.Settle(500));
    ASSERT_TRUE(p.Settle(500));
    EXPECT_EQ(X().ActiveWindow(), other) << "the program took the focus back";
    EXPECT_EQ(X().FocusWindow(), other);
    EXPECT_GT(X().StackPosition(other), X().StackPosition(main)) << "the program came to the front";
    p.Shot(std::string("wm-focus-after-") + d.Name);
    X().CloseOwnWindow(other);
    X().Activate(main);
    ASSERT_TRUE(WaitFor([&] { return X().ActiveWindow() == main; }, "the main window to be active"));
    ASSERT_TRUE(p.Settle());
  }
  ExpectCleanClose(p);
}

// A first start opens maximised; the window manager's unmaximise gives the
// window its normal size (the first start's, for this screen), whole on the
// screen with the manager's frame, not the whole screen below a caption.
TEST_F(UnderAWindowManager, UnmaximisedTheFirstStartsWindowFitsTheScreen) {
  TProgramDriver p(Root.Path() + "first-unmaximised");
  Start(p);
  const unsigned long main = p.MainWindow();
  p.Shot("wm-first-start");
  X().Maximize(main, false);
  ASSERT_TRUE(SizedTo(p, 1130, 760)) << "given back " << Describe(MainBox(p));
  p.Shot("wm-first-start-unmaximised");
  const TBox b = MainBox(p);
  EXPECT_GE(b.X, 0);
  EXPECT_GT(b.Y, 0) << "the client stands below the manager's caption";
  EXPECT_LT(b.X + b.W, TProgramDriver::kScreenW);
  EXPECT_LT(b.Y + b.H, TProgramDriver::kScreenH);
  X().Maximize(main, true);
  ASSERT_TRUE(WaitFor([&] { return MainBox(p).W == TProgramDriver::kScreenW; })) << Describe(MainBox(p));
  X().Maximize(main, false);
  ASSERT_TRUE(SizedTo(p, 1130, 760)) << "given back " << Describe(MainBox(p));
  ExpectCleanClose(p);
}

// Minimised by the window manager and brought back as Alt+Tab does, the
// window is in the state it had before, in the system's border and in the
// skin's: closed, it is stored so, and the next start opens that way.
void ExpectAMinimiseAndRestoreKeepsTheState(TProgramDriver& P, bool SkinBorder, bool Maximized,
                                            const std::string& Name) {
  SCOPED_TRACE(Name);
  TXInput& x = gAcceptance->Input;
  P.StorePlacement(1000, 700, Maximized, SkinBorder);
  std::string error;
  ASSERT_TRUE(P.Start(error) && P.WaitForMainWindow()) << error << P.Log();
  const unsigned long main = P.MainWindow();
  ASSERT_TRUE(WaitFor([&] { return x.ShownMaximized(main) == Maximized; }, "the stored state"));
  const TBox before = MainBox(P);
  x.Minimize(main);
  ASSERT_TRUE(WaitFor([&] { return x.Iconic(main); }, "the window manager to minimise it"));
  ASSERT_TRUE(P.Settle());
  x.Activate(main);
  ASSERT_TRUE(WaitFor([&] { return !x.Iconic(main) && x.ActiveWindow() == main; }, "the window to come back"));
  ASSERT_TRUE(P.Settle(500));
  P.Shot(Name + "-restored");
  const TBox after = MainBox(P);
  EXPECT_EQ(std::vector<int32_t>({after.X, after.Y, after.W, after.H}),
            std::vector<int32_t>({before.X, before.Y, before.W, before.H}))
      << "came back as " << Describe(after);
  EXPECT_EQ(x.ShownMaximized(main), Maximized);
  EXPECT_EQ(P.Close(), 0) << P.Log();
  std::unique_ptr<TProgramSettings> s = P.Settings();
  ASSERT_TRUE(s != nullptr);
  EXPECT_EQ(s->Maximized, Maximized);
  EXPECT_EQ(std::vector<int32_t>({s->lastWidth, s->lastHeight}), std::vector<int32_t>({1000, 700}));
  ASSERT_TRUE(P.Start(error) && P.WaitForMainWindow()) << error << P.Log();
  EXPECT_TRUE(WaitFor([&] { return x.ShownMaximized(P.MainWindow()) == Maximized; }, "the next start's state"));
  ASSERT_TRUE(P.Settle(500));
  const TBox next = MainBox(P);
  P.Shot(Name + "-next-start");
  if (Maximized)
    EXPECT_GE(next.W, TProgramDriver::kScreenW - 2) << Describe(next);
  else
    EXPECT_EQ(std::vector<int32_t>({next.W, next.H}), std::vector<int32_t>({before.W, before.H})) << Describe(next);
  EXPECT_EQ(P.Close(), 0) << P.Log();
}

TEST_F(UnderAWindowManager, AMinimiseAndRestoreKeepsTheStateOfTheSystemFrame) {
  for (const bool maximized : {true, false}) {
    const std::string name = std::string("wm-system-frame-minimised-") + (maximized ? "maximised" : "normal");
    TProgramDriver p(Root.Path() + name);
    ExpectAMinimiseAndRestoreKeepsTheState(p, false, maximized, name);
  }
}

TEST_F(UnderAWindowManager, AMinimiseAndRestoreKeepsTheStateOfTheSkinnedFrame) {
  for (const bool maximized : {true, false}) {
    const std::string name = std::string("wm-skin-frame-minimised-") + (maximized ? "maximised" : "normal");
    TProgramDriver p(Root.Path() + name);
    ExpectAMinimiseAndRestoreKeepsTheState(p, true, maximized, name);
  }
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

// The skin's own border, its system menu's RollUp and Restore by keys (a
// window manager would take Alt+Space for its own menu): rolled up the
// window is its caption, with a minimum that allows it; restored it has its
// height and its minimum back.
TEST_F(WithoutAWindowManager, RolledUpTheSkinnedFrameIsItsCaption) {
  TXInput& x = gAcceptance->Input;
  TProgramDriver p(Root.Path() + "roll-up");
  constexpr int32_t kMacX = 2;
  p.StorePlacement(1000, 676, false, true, kMacX);
  Start(p);
  const unsigned long main = p.MainWindow();
  int32_t minW = 0, minH = 0, maxW = 0, maxH = 0;
  ASSERT_TRUE(x.SizeRange(main, minW, minH, maxW, maxH));
  const int32_t least = minH;
  ASSERT_GT(least, 200);
  const TBox normal = MainBox(p);
  ASSERT_EQ(normal.H, 676);
  ASSERT_TRUE(p.Keys({"alt+space", "l"}));
  ASSERT_TRUE(WaitFor([&] { return MainBox(p).H < 100; }, "the roll-up")) << Describe(MainBox(p));
  ASSERT_TRUE(p.Settle(500));
  const TBox rolled = MainBox(p);
  p.Shot("wm-none-rolled-up");
  EXPECT_EQ(rolled.W, normal.W);
  ASSERT_TRUE(x.SizeRange(main, minW, minH, maxW, maxH));
  EXPECT_LE(minH, rolled.H);
  ASSERT_TRUE(p.Keys({"alt+space", "r"}));
  ASSERT_TRUE(SizedTo(p, normal.W, normal.H)) << "given back " << Describe(MainBox(p));
  p.Shot("wm-none-rolled-down");
  ASSERT_TRUE(x.SizeRange(main, minW, minH, maxW, maxH));
  EXPECT_EQ(minH, least);
  p.SizeWindow(normal.W, 200);
  ASSERT_TRUE(SizedTo(p, normal.W, least)) << "not held at its minimum";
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

TEST_F(WithoutAWindowManager, TheSkinsMaximiseFromAwayFromTheOriginFillsTheScreen) {
  TProgramDriver p(Root.Path() + "skin-maximise");
  p.StoreSkinnedPlacement(1000, 700, false);
  Start(p);
  ExpectTheSkinsMaximiseFillsTheScreen(p, "wm-none-skin-maximise", false);
  ExpectCleanClose(p);
}

// A close sent to the main window (WM_DELETE_WINDOW, as a window manager
// sends it) while About holds it disabled: About takes the keyboard back
// from the other program that had it, and nothing closes.
TEST_F(WithoutAWindowManager, ACloseOfTheMainWindowUnderAboutBringsAboutForward) {
  TXInput& x = gAcceptance->Input;
  TProgramDriver p(Root.Path() + "close-under-about");
  Start(p);
  const unsigned long main = p.MainWindow();
  ASSERT_TRUE(p.Keys({"alt+h", "a"}));
  unsigned long about = 0;
  ASSERT_TRUE(WaitFor([&] { return (about = x.FindShownWindow("About")) != 0; }, "About to be shown"));
  const unsigned long other = x.OpenOwnWindow("Another program", 900, 700, 350, 300, 0x40A040);
  x.GiveFocus(other);
  ASSERT_TRUE(p.Settle());
  ASSERT_EQ(x.FocusWindow(), other);
  x.CloseWindow(main);
  EXPECT_TRUE(WaitFor([&] { return x.FocusWindow() == about; }, "About to take the keyboard"));
  ASSERT_TRUE(p.Settle(500));
  p.Shot("wm-none-close-under-about");
  EXPECT_TRUE(p.Running()) << p.Log();
  EXPECT_EQ(x.FindShownWindow(TProgramDriver::kMainCaption), main) << "the main window went";
  EXPECT_EQ(x.FindShownWindow("About"), about) << "About went";
  EXPECT_GT(x.StackPosition(about), x.StackPosition(other));
  x.CloseOwnWindow(other);
  ASSERT_TRUE(p.Keys({"Escape"}));
  EXPECT_TRUE(WaitFor([&] { return x.FindShownWindow("About") == 0; }, "Escape to close About"));
  ExpectCleanClose(p);
}

// A run of several files while another program holds the keyboard: no file
// and not the end of the run takes it back.
TEST_F(WithoutAWindowManager, ARunTakesNoKeyboardFromAnotherProgram) {
  TXInput& x = gAcceptance->Input;
  TProgramDriver p(Root.Path() + "run-elsewhere");
  const unsigned long other = RunWhileAnotherProgramWorks(
      p, Root.Path(),
      [&] {
        const unsigned long w = x.OpenOwnWindow("Another program", 900, 700, 350, 300, 0x40A040);
        x.GiveFocus(w);
        EXPECT_EQ(x.FocusWindow(), w);
        return w;
      },
      [&] { return x.FocusWindow(); }, "wm-none-run-elsewhere");
  ASSERT_NE(other, 0u);
  x.CloseOwnWindow(other);
  const unsigned long progress = x.FindShownWindow("Converting pictures");
  x.GiveFocus(progress);
  ASSERT_TRUE(p.Settle());
  ASSERT_TRUE(p.Keys({"Return"}));
  EXPECT_TRUE(WaitFor([&] { return x.FindShownWindow("Converting pictures") == 0; }, "Done to close the window"));
  ExpectCleanClose(p);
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

// ---- Window states in the skin's own border ---------------------------------------------

// The caption of the skin the cases below start in ("Windows Vista /
// Windows 7") and of the first skin of the Skins menu ("Corona"): its
// buttons from the window's top-right corner, the system menu's from the
// top-left, the client part's origin, and the height of the frame without
// its client part (a rolled-up window's).
struct TCaption {
  int32_t Skin;
  int32_t RollUpFromRight, MinimiseFromRight, CloseFromRight, ButtonTop, SysMenuLeft;
  int32_t ClientLeft, ClientTop, Rolled;
};
constexpr TCaption kVista{9, 99, 73, 21, 14, 21, 8, 30, 38};
constexpr TCaption kCorona{1, 62, 45, 13, 12, 12, 5, 26, 31};

void ClickFromRight(TProgramDriver& P, int32_t FromRight, int32_t Top) {
  const TBox b = MainBox(P);
  P.Click(b.X + b.W - FromRight, b.Y + Top);
}

// Grab rows: Rows rows from Top of A against Rows rows from TopB of B,
// between Left and Right: the pixels an eye tells apart.
int32_t DifferingRows(const std::vector<uint32_t>& A, int32_t TopA, const std::vector<uint32_t>& B, int32_t TopB,
                      int32_t Rows, int32_t Left, int32_t Right) {
  const int32_t sw = TProgramDriver::kScreenW;
  int32_t n = 0;
  for (int32_t r = 0; r < Rows; ++r)
    for (int32_t x = Left; x < Right; ++x) {
      const uint32_t p = A[size_t(TopA + r) * sw + x], q = B[size_t(TopB + r) * sw + x];
      for (int32_t shift : {0, 8, 16})
        if (std::abs(int32_t((p >> shift) & 0xFF) - int32_t((q >> shift) & 0xFF)) >= 40) {
          ++n;
          break;
        }
    }
  return n;
}

// The window takes input: a click on its bar's Settings opens the drop-down,
// Escape closes it, and the skin's Close ends the program as a user's close
// does.
void ExpectTheWindowTakesInput(TProgramDriver& P, const TCaption& C, const std::string& Name) {
  const TBox b = MainBox(P);
  const int32_t barX = b.X + C.ClientLeft, barY = b.Y + C.ClientTop;
  const int32_t dropX = barX + 40, dropY = barY + 24, dropW = 240, dropH = 60;
  std::vector<uint32_t> before, now;
  ASSERT_TRUE(P.Grab(before));
  P.Click(barX + 60, barY + 10);
  EXPECT_TRUE(WaitFor([&] { return P.Grab(now) && DifferingPixels(before, now, dropX, dropY, dropW, dropH) > 500; },
                      "the click to open the Settings menu"));
  ASSERT_TRUE(P.Settle());
  P.Shot(Name + "-clicked");
  ASSERT_TRUE(P.Keys({"Escape"}));
  ASSERT_TRUE(P.Grab(now));
  EXPECT_EQ(DifferingPixels(before, now, dropX, dropY, dropW, dropH), 0) << "Escape left the menu open";
  ClickFromRight(P, C.CloseFromRight, C.ButtonTop);
  EXPECT_EQ(P.WaitEnd(), 0) << "the skin's Close did not end the program\n" << P.Log();
  EXPECT_EQ(P.Log().find("ERROR: AddressSanitizer"), std::string::npos) << P.Log();
  EXPECT_EQ(P.Log().find("runtime error:"), std::string::npos) << P.Log();
}

// A minimise by the skin's button, or by its system menu opened from its
// button, in the normal state and the maximised one.
struct TMinimise {
  const char* Name;
  bool Maximized;
  bool ByMenu;
};
constexpr TMinimise kMinimises[] = {{"button-normal", false, false}, {"menu-maximised", true, true}};

void Minimise(TProgramDriver& P, const TMinimise& M) {
  if (!M.ByMenu) return ClickFromRight(P, kVista.MinimiseFromRight, kVista.ButtonTop);
  const TBox b = MainBox(P);
  P.Click(b.X + kVista.SysMenuLeft, b.Y + kVista.ButtonTop);
  ASSERT_TRUE(P.Settle());
  ASSERT_TRUE(P.Keys({"n"}));
}

// Nothing takes the window away: it stays where it was, as it was, and takes
// input.
TEST_F(WithoutAWindowManager, AMinimiseLeavesAWindowThatTakesInput) {
  for (const TMinimise& m : kMinimises) {
    const std::string name = std::string("wm-none-minimise-") + m.Name;
    SCOPED_TRACE(name);
    TProgramDriver p(Root.Path() + name);
    p.StorePlacement(1000, 700, m.Maximized, true, kVista.Skin);
    Start(p);
    ASSERT_FALSE(HasFatalFailure());
    const TBox before = MainBox(p);
    Minimise(p, m);
    ASSERT_TRUE(p.Settle(500));
    p.Shot(name);
    const TBox after = MainBox(p);
    EXPECT_EQ(std::vector<int32_t>({after.X, after.Y, after.W, after.H}),
              std::vector<int32_t>({before.X, before.Y, before.W, before.H}))
        << Describe(after);
    ExpectTheWindowTakesInput(p, kVista, name);
  }
}

// The window manager takes the window away; brought back as a task bar
// does, it is as it was and takes input.
TEST_F(UnderAWindowManager, AMinimisedWindowComesBackTakingInput) {
  for (const TMinimise& m : kMinimises) {
    const std::string name = std::string("wm-minimise-") + m.Name;
    SCOPED_TRACE(name);
    TProgramDriver p(Root.Path() + name);
    p.StorePlacement(1000, 700, m.Maximized, true, kVista.Skin);
    Start(p);
    ASSERT_FALSE(HasFatalFailure());
    const unsigned long main = p.MainWindow();
    ASSERT_TRUE(WaitFor([&] { return X().ShownMaximized(main) == m.Maximized; }, "the stored state"));
    const TBox before = MainBox(p);
    Minimise(p, m);
    ASSERT_TRUE(WaitFor([&] { return X().Iconic(main); }, "the window manager to minimise it"));
    X().Activate(main);
    ASSERT_TRUE(WaitFor([&] { return !X().Iconic(main) && X().ActiveWindow() == main; }, "the window to come back"));
    ASSERT_TRUE(PlacedAt(p, before)) << "came back as " << Describe(MainBox(p));
    p.Shot(name + "-back");
    ExpectTheWindowTakesInput(p, kVista, name);
  }
}

// The skin's roll-up button leaves a window of the caption's height, as X
// measures it, that the window manager holds to no larger minimum; its
// bottom edge is the frame's own, as below the whole window. The roll-down
// button gives back the size and the place. Then, rolled up again, another
// skin: its caption is drawn, and its roll-down button rolls the window
// down.
void ExpectRollUpIsTheCaption(TProgramDriver& P, const std::string& Name) {
  TXInput& x = gAcceptance->Input;
  const unsigned long main = P.MainWindow();
  const TBox normal = MainBox(P);
  const TBox rolled{normal.X, normal.Y, normal.W, kVista.Rolled};
  constexpr int32_t kBottomEdge = 8;
  std::vector<uint32_t> whole, up;
  ASSERT_TRUE(P.Grab(whole));
  ClickFromRight(P, kVista.RollUpFromRight, kVista.ButtonTop);
  ASSERT_TRUE(PlacedAt(P, rolled)) << "rolled up to " << Describe(MainBox(P));
  ASSERT_TRUE(P.Grab(up));
  P.Shot(Name + "-rolled-up");
  int32_t minW = 0, minH = 0, maxW = 0, maxH = 0;
  ASSERT_TRUE(x.SizeRange(main, minW, minH, maxW, maxH));
  EXPECT_LE(minH, kVista.Rolled);
  EXPECT_EQ(DifferingRows(whole, normal.Y + normal.H - kBottomEdge, up, rolled.Y + rolled.H - kBottomEdge, kBottomEdge,
                          normal.X + 12, normal.X + normal.W - 12),
            0)
      << "the rolled-up window's bottom edge is not the frame's";
  ClickFromRight(P, kVista.RollUpFromRight, kVista.ButtonTop);
  ASSERT_TRUE(PlacedAt(P, normal)) << "rolled down to " << Describe(MainBox(P));
  P.Shot(Name + "-rolled-down");

  ClickFromRight(P, kVista.RollUpFromRight, kVista.ButtonTop);
  ASSERT_TRUE(PlacedAt(P, rolled)) << "rolled up again to " << Describe(MainBox(P));
  // Settings, Change skin, past "Use the skin for the window border" to the
  // first skin.
  ASSERT_TRUE(P.Keys({"alt+s", "s", "Down", "Return"}));
  const TBox rolledInCorona{normal.X, normal.Y, normal.W, kCorona.Rolled};
  ASSERT_TRUE(PlacedAt(P, rolledInCorona)) << "rolled up in the new skin: " << Describe(MainBox(P));
  ASSERT_TRUE(P.Grab(up));
  P.Shot(Name + "-rolled-up-new-skin");
  ClickFromRight(P, kCorona.RollUpFromRight, kCorona.ButtonTop);
  ASSERT_TRUE(PlacedAt(P, normal)) << "the new skin's button rolled it down to " << Describe(MainBox(P));
  ASSERT_TRUE(P.Grab(whole));
  P.Shot(Name + "-rolled-down-new-skin");
  // The caption between the system menu and the buttons, as the whole window
  // shows it in the new skin.
  EXPECT_EQ(
      DifferingRows(whole, normal.Y, up, normal.Y, kCorona.ClientTop - 2, normal.X + 30, normal.X + normal.W - 80), 0)
      << "the rolled-up window did not show the new skin's caption";
}

TEST_F(WithoutAWindowManager, RolledUpTheWindowIsItsCaptionInEverySkin) {
  TProgramDriver p(Root.Path() + "roll-up-button");
  p.StorePlacement(1000, 700, false, true, kVista.Skin);
  Start(p);
  ExpectRollUpIsTheCaption(p, "wm-none-roll-up");
  ExpectCleanClose(p);
}

TEST_F(UnderAWindowManager, RolledUpTheWindowIsItsCaptionInEverySkin) {
  TProgramDriver p(Root.Path() + "roll-up-button");
  p.StorePlacement(1000, 700, false, true, kVista.Skin);
  Start(p);
  ExpectRollUpIsTheCaption(p, "wm-roll-up");
  ExpectCleanClose(p);
}

// Moved and rolled up when the program ends: the next start finds the
// window where it stood, at the height it rolls down to.
void ExpectAnExitRolledUpKeepsThePlace(TProgramDriver& P, const std::string& Name) {
  const TBox first = MainBox(P);
  const TBox moved{first.X + 150, first.Y + 90, first.W, first.H};
  gAcceptance->Input.MoveResize(P.MainWindow(), moved.X, moved.Y, moved.W, moved.H);
  ASSERT_TRUE(PlacedAt(P, moved)) << "not moved from outside: " << Describe(MainBox(P));
  ClickFromRight(P, kVista.RollUpFromRight, kVista.ButtonTop);
  ASSERT_TRUE(PlacedAt(P, TBox{moved.X, moved.Y, moved.W, kVista.Rolled})) << Describe(MainBox(P));
  EXPECT_EQ(P.Close(), 0) << P.Log();
  std::string error;
  ASSERT_TRUE(P.Start(error) && P.WaitForMainWindow()) << error << P.Log();
  EXPECT_TRUE(PlacedAt(P, moved)) << "the next start is at " << Describe(MainBox(P));
  P.Shot(Name + "-next-start");
}

TEST_F(WithoutAWindowManager, AnExitRolledUpStartsWhereTheWindowStood) {
  TProgramDriver p(Root.Path() + "exit-rolled-up");
  p.StorePlacement(1000, 700, false, true, kVista.Skin);
  Start(p);
  ExpectAnExitRolledUpKeepsThePlace(p, "wm-none-exit-rolled-up");
  ExpectCleanClose(p);
}

TEST_F(UnderAWindowManager, AnExitRolledUpStartsWhereTheWindowStood) {
  TProgramDriver p(Root.Path() + "exit-rolled-up");
  p.StorePlacement(1000, 700, false, true, kVista.Skin);
  Start(p);
  ExpectAnExitRolledUpKeepsThePlace(p, "wm-exit-rolled-up");
  ExpectCleanClose(p);
}

// The place a normal start of that placement shows the window at.
TBox NormalPlace(TProgramDriver& P, bool SkinBorder) {
  P.StorePlacement(1000, 700, false, SkinBorder, kVista.Skin);
  std::string error;
  if (!P.Start(error) || !P.WaitForMainWindow()) {
    ADD_FAILURE() << error << P.Log();
    return TBox{};
  }
  const TBox b = MainBox(P);
  EXPECT_EQ(P.Close(), 0) << P.Log();
  return b;
}

// A start that comes up maximised, in the system's border and the skin's:
// maximised no longer by the window manager, the window stands where a
// normal start of its placement puts it; in the skin's border the skin's
// restore does the same.
TEST_F(UnderAWindowManager, UnmaximisedTheMaximisedStartGoesToItsPlace) {
  for (const bool skinBorder : {false, true}) {
    const std::string name = std::string("wm-unmaximised-") + (skinBorder ? "skin-frame" : "system-frame");
    SCOPED_TRACE(name);
    TProgramDriver p(Root.Path() + name);
    const TBox normal = NormalPlace(p, skinBorder);
    ASSERT_FALSE(HasFailure());
    p.StorePlacement(1000, 700, true, skinBorder, kVista.Skin);
    Start(p);
    ASSERT_FALSE(HasFatalFailure());
    const unsigned long main = p.MainWindow();
    ASSERT_TRUE(WaitFor([&] { return X().ShownMaximized(main); }, "the window manager to show it maximised"));
    X().Maximize(main, false);
    EXPECT_TRUE(PlacedAt(p, normal)) << "given back " << Describe(MainBox(p)) << ", not " << Describe(normal);
    p.Shot(name);
    if (skinBorder) {
      ClickMaximiseButton(p);
      ASSERT_TRUE(WaitFor([&] { return X().ShownMaximized(main); }, "the skin's maximise"));
      ASSERT_TRUE(p.Settle(500));
      ClickMaximiseButton(p);
      EXPECT_TRUE(PlacedAt(p, normal)) << "the skin's restore gave " << Describe(MainBox(p));
    }
    ExpectCleanClose(p);
  }
}

// The maximised window rolled up to its caption by the skin's button and
// down again: the window manager holds it maximised once more.
void RollUpAndDown(TProgramDriver& P, const TBox& Maximised, const std::string& Name) {
  TXInput& x = gAcceptance->Input;
  const unsigned long main = P.MainWindow();
  ClickFromRight(P, kVista.RollUpFromRight, kVista.ButtonTop);
  ASSERT_TRUE(PlacedAt(P, TBox{Maximised.X, Maximised.Y, Maximised.W, kVista.Rolled}))
      << "rolled up to " << Describe(MainBox(P));
  P.Shot(Name + "-rolled-up");
  ClickFromRight(P, kVista.RollUpFromRight, kVista.ButtonTop);
  ASSERT_TRUE(PlacedAt(P, Maximised)) << "rolled down to " << Describe(MainBox(P));
  EXPECT_TRUE(WaitFor([&] { return x.ShownMaximized(main); }, "the window manager to hold it maximised again"));
  P.Shot(Name + "-rolled-down");
}

// Rolled up and down while maximised, the window manager's un-maximise
// (wmctrl -b remove,maximized_vert,maximized_horz) gives back the window's
// own place; maximised by the skin, rolled up and down and ended, the
// program starts again maximised.
TEST_F(UnderAWindowManager, RolledUpAndDownTheMaximisedWindowIsMaximisedStill) {
  TProgramDriver p(Root.Path() + "maximised-roll-up");
  const TBox normal = NormalPlace(p, true);
  ASSERT_FALSE(HasFailure());
  p.StorePlacement(1000, 700, true, true, kVista.Skin);
  Start(p);
  ASSERT_FALSE(HasFatalFailure());
  const unsigned long main = p.MainWindow();
  ASSERT_TRUE(WaitFor([&] { return X().ShownMaximized(main); }, "the window manager to show it maximised"));
  ASSERT_TRUE(p.Settle(500));
  const TBox maximised = MainBox(p);
  RollUpAndDown(p, maximised, "wm-maximised-roll");
  ASSERT_FALSE(HasFatalFailure());
  X().Maximize(main, false);
  EXPECT_TRUE(PlacedAt(p, normal)) << "the window manager's un-maximise gave " << Describe(MainBox(p)) << ", not "
                                   << Describe(normal);
  EXPECT_FALSE(X().ShownMaximized(main));
  p.Shot("wm-maximised-roll-unmaximised");

  ClickMaximiseButton(p);
  ASSERT_TRUE(WaitFor([&] { return X().ShownMaximized(main); }, "the skin's maximise"));
  ASSERT_TRUE(PlacedAt(p, maximised)) << "maximised to " << Describe(MainBox(p));
  RollUpAndDown(p, maximised, "wm-maximised-roll-again");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(p.Close(), 0) << p.Log();
  std::string error;
  ASSERT_TRUE(p.Start(error) && p.WaitForMainWindow()) << error << p.Log();
  EXPECT_TRUE(WaitFor([&] { return X().ShownMaximized(p.MainWindow()); }, "the next start to be maximised"));
  EXPECT_TRUE(PlacedAt(p, maximised)) << "the next start is at " << Describe(MainBox(p));
  p.Shot("wm-maximised-roll-next-start");
  ExpectCleanClose(p);
}

// The window manager's maximise and restore (a maximise key, wmctrl -b
// add,maximized_vert,maximized_horz) in the skin's own border, in three
// skins: the window takes them as the skin's own button does, maximised
// over the skin's rectangle (the window manager holds it at its whole work
// area) and given back its place, a state the next start finds. A live
// skin change (Settings > Change skin) keeps the maximised window
// maximised for the window manager, at its size.
TEST_F(UnderAWindowManager, TheWindowManagersMaximiseIsTheSkinsOwnInEverySkin) {
  const TBox skins{1, 1, TProgramDriver::kScreenW - 2, TProgramDriver::kScreenH - 2};
  const auto covers = [](const TBox& B, const TBox& Inner) {
    return B.X <= Inner.X && B.Y <= Inner.Y && B.X + B.W >= Inner.X + Inner.W && B.Y + B.H >= Inner.Y + Inner.H;
  };
  const auto maximisedOver = [&](TProgramDriver& P) {
    return WaitFor([&] { return covers(MainBox(P), skins); }) && P.Settle(500) && covers(MainBox(P), skins);
  };
  for (const int32_t skin : {kVista.Skin, kCorona.Skin, 5}) {
    const std::string name = "wm-maximise-request-skin" + std::to_string(skin);
    SCOPED_TRACE(name);
    TProgramDriver p(Root.Path() + name);
    p.StorePlacement(1000, 700, false, true, skin);
    Start(p);
    ASSERT_FALSE(HasFatalFailure());
    const unsigned long main = p.MainWindow();
    ASSERT_TRUE(p.Settle(500));
    const TBox normal = MainBox(p);
    X().Maximize(main, true);
    EXPECT_TRUE(maximisedOver(p)) << "the window manager's maximise gave " << Describe(MainBox(p));
    EXPECT_TRUE(WaitFor([&] { return X().ShownMaximized(main); }, "the window manager to hold it maximised"));
    p.Shot(name + "-maximised");
    X().Maximize(main, false);
    EXPECT_TRUE(PlacedAt(p, normal)) << "the window manager's restore gave " << Describe(MainBox(p));
    EXPECT_FALSE(X().ShownMaximized(main));

    X().Maximize(main, true);
    ASSERT_TRUE(maximisedOver(p)) << "maximised again to " << Describe(MainBox(p));
    const TBox maximised = MainBox(p);
    std::vector<uint32_t> before, after;
    ASSERT_TRUE(p.Grab(before));
    // Settings, Change skin, past "Use the skin for the window border" to
    // the skin after this one.
    std::vector<std::string> keys = {"alt+s", "s"};
    for (int32_t i = 0; i <= skin; ++i) keys.push_back("Down");
    keys.push_back("Return");
    ASSERT_TRUE(p.Keys(keys));
    ASSERT_TRUE(WaitFor(
        [&] { return p.Grab(after) && DifferingRows(before, 1, after, 1, 20, 40, TProgramDriver::kScreenW - 120) > 0; },
        "the new skin's caption"));
    ASSERT_TRUE(p.Settle(500));
    EXPECT_TRUE(PlacedAt(p, maximised)) << "the new skin gave " << Describe(MainBox(p));
    EXPECT_TRUE(X().ShownMaximized(main)) << "the window manager no longer holds it maximised";
    p.Shot(name + "-new-skin");
    ExpectCleanClose(p);
    std::unique_ptr<TProgramSettings> stored = p.Settings();
    ASSERT_TRUE(stored != nullptr);
    EXPECT_TRUE(stored->Maximized);
  }
}

// The window manager's maximise turned over 20 times, each press as soon as
// the window manager has taken the one before (a key held down, or wmctrl
// -b toggle,maximized_vert,maximized_horz in a loop)
// in the skin's own border, ten times, every second time once more so the
// state changes: once the window and the window manager settle, the window
// is in the state of the last press, maximised over the skin's rectangle
// or at its normal place; so the place it gives back stays on the screen.
// Closed, the program stores the state of the last press and the normal
// size it started with.
void ExpectQuickMaximiseTogglesEndAsTheLastPress(TProgramDriver& P, const std::string& Name) {
  TXInput& x = gAcceptance->Input;
  P.StorePlacement(1000, 700, false, true);
  std::string error;
  ASSERT_TRUE(P.Start(error) && P.WaitForMainWindow()) << error << P.Log();
  const unsigned long main = P.MainWindow();
  const TBox normal = MainBox(P);
  ASSERT_GE(normal.X, 0);
  ASSERT_GE(normal.Y, 0);
  const TBox skins{1, 1, TProgramDriver::kScreenW - 2, TProgramDriver::kScreenH - 2};
  const auto ended = [&](bool Maximized) {
    const TBox b = MainBox(P);
    if (x.ShownMaximized(main) != Maximized) return false;
    if (!Maximized) return b.X == normal.X && b.Y == normal.Y && b.W == normal.W && b.H == normal.H;
    return b.X <= skins.X && b.Y <= skins.Y && b.X + b.W >= skins.X + skins.W && b.Y + b.H >= skins.Y + skins.H;
  };
  bool maximized = false;
  for (int32_t round = 0; round < 10; ++round) {
    const int32_t presses = 20 + round % 2;
    // Each press as soon as the window manager has taken the last one, as
    // a key held down: the program's own news of them comes after.
    for (int32_t i = 0; i < presses; ++i) {
      x.ToggleMaximized(main);
      maximized = !maximized;
      ASSERT_TRUE(WaitFor([&] { return x.ShownMaximized(main) == maximized; }, "the window manager to take a press"));
    }
    const std::string what = "round " + std::to_string(round) + " to end " + (maximized ? "maximised" : "restored");
    // Settled: the state holds once the program has handled all it heard.
    const bool settled = WaitFor([&] { return ended(maximized); }) && P.Settle(500) && ended(maximized);
    if (!settled) P.Shot(Name + "-round" + std::to_string(round));
    ASSERT_TRUE(settled) << "waited for " << what << ": shown " << (x.ShownMaximized(main) ? "maximised" : "normal")
                         << " at " << Describe(MainBox(P)) << ", normally " << Describe(normal);
  }
  ExpectCleanClose(P);
  ExpectStoredNormalSize(P, normal.W, normal.H, maximized);
}

TEST_F(UnderAWindowManager, QuickMaximiseTogglesInTheSkinsBorderEndAsTheLastPress) {
  TProgramDriver p(Root.Path() + "quick-toggles");
  ExpectQuickMaximiseTogglesEndAsTheLastPress(p, "wm-quick-toggles");
}

// A window manager that tells the window its maximised size before it
// tells it the state (and the normal size before the end of it).
class UnderASizeFirstWindowManager : public TAcceptanceCase {
 protected:
  void SetUp() override {
    TAcceptanceCase::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string error;
    ASSERT_TRUE(FWindowManager.Start(gAcceptance->Server.Display(), error)) << error;
    ASSERT_TRUE(WaitFor([] { return gAcceptance->Input.WindowManagerRunning(); }, "the window manager to manage"));
  }
  void TearDown() override { FWindowManager.Stop(); }
  TXInput& X() { return gAcceptance->Input; }
  TempDir Root{"size-first-wm"};

 private:
  TSizeFirstWindowManager FWindowManager;
};

// The size told first is no normal size: after the window manager's
// maximise, the skin's restore button gives back the window's own place,
// and so does the window manager's restore.
TEST_F(UnderASizeFirstWindowManager, TheWindowManagersMaximiseKeepsTheNormalPlace) {
  TProgramDriver p(Root.Path() + "maximise");
  p.StorePlacement(1000, 700, false, true);
  Start(p);
  ASSERT_FALSE(HasFatalFailure());
  const unsigned long main = p.MainWindow();
  const TBox normal = MainBox(p);
  const auto maximise = [&] {
    X().Maximize(main, true);
    return WaitFor([&] { return X().ShownMaximized(main); }, "the window manager to hold it maximised") &&
           SizedTo(p, TProgramDriver::kScreenW, TProgramDriver::kScreenH);
  };
  // Placed there, and still there once the program has handled all it heard.
  const auto backAtNormal = [&] {
    if (!PlacedAt(p, normal)) return false;
    const TBox b = MainBox(p);
    return b.X == normal.X && b.Y == normal.Y && b.W == normal.W && b.H == normal.H && !X().ShownMaximized(main);
  };
  ASSERT_TRUE(maximise()) << "maximised to " << Describe(MainBox(p));
  ClickMaximiseButton(p);
  EXPECT_TRUE(backAtNormal()) << "the skin's restore gave " << Describe(MainBox(p)) << ", not " << Describe(normal);
  ASSERT_TRUE(maximise()) << "maximised again to " << Describe(MainBox(p));
  X().Maximize(main, false);
  EXPECT_TRUE(backAtNormal()) << "the window manager's restore gave " << Describe(MainBox(p)) << ", not "
                              << Describe(normal);
  ExpectCleanClose(p);
  ExpectStoredNormalSize(p, normal.W, normal.H);
}

TEST_F(UnderASizeFirstWindowManager, QuickMaximiseTogglesInTheSkinsBorderEndAsTheLastPress) {
  TProgramDriver p(Root.Path() + "quick-toggles");
  ExpectQuickMaximiseTogglesEndAsTheLastPress(p, "size-first-quick-toggles");
}

TEST_F(WithoutAWindowManager, UnmaximisedTheMaximisedStartGoesToItsPlace) {
  TProgramDriver p(Root.Path() + "unmaximised");
  const TBox normal = NormalPlace(p, true);
  ASSERT_FALSE(HasFailure());
  p.StorePlacement(1000, 700, true, true, kVista.Skin);
  Start(p);
  ClickMaximiseButton(p);
  EXPECT_TRUE(PlacedAt(p, normal)) << "the skin's restore gave " << Describe(MainBox(p));
  p.Shot("wm-none-unmaximised");
  ExpectCleanClose(p);
}

// ---- A live skin change in each window state ------------------------------------------------

// The maximise button and the system-menu button of a skin, from the
// window's top-right and top-left corners.
struct TSkinButtons {
  int32_t Skin;
  int32_t MaximiseFromRight, ButtonTop, SysMenuLeft;
};
// Two changes between frames that differ: a masked skin with a wide border
// to one with a narrower border and a lower caption, and a square unmasked
// skin to a masked one with rounded corners and a taller caption.
struct TSkinPair {
  const char* Name;
  TSkinButtons From, To;
};
constexpr TSkinPair kSkinPairs[] = {{"vista-corona", {9, 47, 14, 21}, {1, 29, 12, 12}},
                                    {"classic-aqua", {5, 30, 11, 14}, {4, 30, 13, 15}}};

// Settings, Change skin, past "Use the skin for the window border" to the
// skin of that number.
bool ChangeSkinTo(TProgramDriver& P, int32_t Skin) {
  std::vector<std::string> keys = {"alt+s", "s"};
  for (int32_t i = 0; i < Skin; ++i) keys.push_back("Down");
  keys.push_back("Return");
  return P.Keys(keys) && P.Settle(500);
}

// The maximise button's pixels with the pointer resting on it.
std::vector<uint32_t> MaximiseButtonLook(TProgramDriver& P, const TSkinButtons& S) {
  const TBox b = MainBox(P);
  const int32_t x = b.X + b.W - S.MaximiseFromRight, y = b.Y + S.ButtonTop;
  P.MoveTo(x, y);
  std::vector<uint32_t> screen, look;
  if (!P.Settle(500) || !P.Grab(screen)) return look;
  for (int32_t row = y - 5; row <= y + 5; ++row)
    for (int32_t col = x - 5; col <= x + 5; ++col) look.push_back(screen[size_t(row) * TProgramDriver::kScreenW + col]);
  return look;
}

void OpenSkinSystemMenu(TProgramDriver& P, const TSkinButtons& S) {
  const TBox b = MainBox(P);
  P.Click(b.X + S.SysMenuLeft, b.Y + S.ButtonTop);
  ASSERT_TRUE(P.Settle());
}

// Maximised by the skin's button, then another skin: the window stays
// maximised (for the window manager too) with the new skin's restore button,
// which gives back the normal place; there the button shows maximise, and
// maximises again.
void ExpectMaximisedComesBackAfterASkinChange(TProgramDriver& P, const TSkinPair& Pair, const std::string& Name,
                                              bool WindowManager) {
  TXInput& x = gAcceptance->Input;
  const unsigned long main = P.MainWindow();
  const TBox normal = MainBox(P);
  ClickFromRight(P, Pair.From.MaximiseFromRight, Pair.From.ButtonTop);
  ASSERT_TRUE(WaitFor([&] { return MainBox(P).W >= TProgramDriver::kScreenW - 2; }, "the skin's maximise"));
  ASSERT_TRUE(P.Settle(500));
  const TBox maximised = MainBox(P);
  ASSERT_TRUE(ChangeSkinTo(P, Pair.To.Skin));
  EXPECT_TRUE(PlacedAt(P, maximised)) << "the new skin gave " << Describe(MainBox(P));
  EXPECT_TRUE(!WindowManager || x.ShownMaximized(main)) << "the window manager no longer holds it maximised";
  const std::vector<uint32_t> restoreLook = MaximiseButtonLook(P, Pair.To);
  P.Shot(Name + "-maximised-new-skin");
  ClickFromRight(P, Pair.To.MaximiseFromRight, Pair.To.ButtonTop);
  EXPECT_TRUE(PlacedAt(P, normal)) << "the new skin's restore gave " << Describe(MainBox(P)) << ", not "
                                   << Describe(normal);
  EXPECT_TRUE(!WindowManager || !x.ShownMaximized(main)) << "the window manager still holds it maximised";
  const std::vector<uint32_t> maximiseLook = MaximiseButtonLook(P, Pair.To);
  P.Shot(Name + "-restored");
  EXPECT_NE(restoreLook, maximiseLook) << "the button shows the same when the window is normal";
  ClickFromRight(P, Pair.To.MaximiseFromRight, Pair.To.ButtonTop);
  EXPECT_TRUE(PlacedAt(P, maximised)) << "maximised again to " << Describe(MainBox(P));
  EXPECT_EQ(MaximiseButtonLook(P, Pair.To), restoreLook) << "maximised again, the button shows no restore";
  ClickFromRight(P, Pair.To.MaximiseFromRight, Pair.To.ButtonTop);
  EXPECT_TRUE(PlacedAt(P, normal)) << "restored again to " << Describe(MainBox(P));
}

// Rolled up by the skin's system menu, then another skin: the window is the
// new skin's caption, and its system menu's Restore rolls it down to its
// place.
void ExpectRolledUpComesBackAfterASkinChange(TProgramDriver& P, const TSkinPair& Pair, const std::string& Name) {
  const TBox normal = MainBox(P);
  OpenSkinSystemMenu(P, Pair.From);
  ASSERT_TRUE(P.Keys({"l"}));
  ASSERT_TRUE(WaitFor([&] { return MainBox(P).H < 100; }, "the roll-up")) << Describe(MainBox(P));
  ASSERT_TRUE(ChangeSkinTo(P, Pair.To.Skin));
  const TBox rolled = MainBox(P);
  EXPECT_EQ(std::vector<int32_t>({rolled.X, rolled.Y, rolled.W}), std::vector<int32_t>({normal.X, normal.Y, normal.W}));
  EXPECT_LT(rolled.H, 100) << "rolled down by the new skin";
  P.Shot(Name + "-rolled-up-new-skin");
  OpenSkinSystemMenu(P, Pair.To);
  ASSERT_TRUE(P.Keys({"r"}));
  EXPECT_TRUE(PlacedAt(P, normal)) << "rolled down to " << Describe(MainBox(P));
  P.Shot(Name + "-rolled-down");
}

// Minimised by the skin's system menu with nothing to take the window away,
// then another skin: the window stays as it was, and the new skin's
// maximise and restore work on it.
void ExpectMinimisedComesBackAfterASkinChange(TProgramDriver& P, const TSkinPair& Pair, const std::string& Name) {
  const TBox normal = MainBox(P);
  OpenSkinSystemMenu(P, Pair.From);
  ASSERT_TRUE(P.Keys({"n"}));
  ASSERT_TRUE(P.Settle(500));
  ASSERT_TRUE(ChangeSkinTo(P, Pair.To.Skin));
  EXPECT_TRUE(PlacedAt(P, normal)) << "the new skin gave " << Describe(MainBox(P));
  P.Shot(Name + "-minimised-new-skin");
  ClickFromRight(P, Pair.To.MaximiseFromRight, Pair.To.ButtonTop);
  ASSERT_TRUE(WaitFor([&] { return MainBox(P).W >= TProgramDriver::kScreenW - 2; }, "the new skin's maximise"));
  ASSERT_TRUE(P.Settle(500));
  ClickFromRight(P, Pair.To.MaximiseFromRight, Pair.To.ButtonTop);
  EXPECT_TRUE(PlacedAt(P, normal)) << "the new skin's restore gave " << Describe(MainBox(P));
}

// Each state of the skin's border in each pair of skins, the program
// started anew in the first skin of the pair.
template <typename Each>
void ForEachSkinPair(const std::string& Root, const char* Prefix, const std::vector<const char*>& States, Each&& Run) {
  for (const TSkinPair& pair : kSkinPairs)
    for (const char* state : States) {
      const std::string name = std::string(Prefix) + state + "-" + pair.Name;
      SCOPED_TRACE(name);
      TProgramDriver p(Root + name);
      p.StorePlacement(1000, 700, false, true, pair.From.Skin);
      std::string error;
      ASSERT_TRUE(p.Start(error) && p.WaitForMainWindow()) << error << p.Log();
      Run(p, pair, std::string(state), name);
      ExpectCleanClose(p);
    }
}

TEST_F(WithoutAWindowManager, TheWindowComesBackFromEachStateAfterASkinChange) {
  ForEachSkinPair(Root.Path(), "wm-none-skin-change-", {"maximised", "rolled-up", "minimised"},
                  [](TProgramDriver& P, const TSkinPair& Pair, const std::string& State, const std::string& Name) {
                    if (State == "maximised") ExpectMaximisedComesBackAfterASkinChange(P, Pair, Name, false);
                    if (State == "rolled-up") ExpectRolledUpComesBackAfterASkinChange(P, Pair, Name);
                    if (State == "minimised") ExpectMinimisedComesBackAfterASkinChange(P, Pair, Name);
                  });
}

// Under a window manager also the system's border: maximised from the
// start, another skin, and the window manager's restore gives back the
// normal place. (Minimised, the window is the window manager's: nothing of
// the program is there to change the skin.)
TEST_F(UnderAWindowManager, TheWindowComesBackFromEachStateAfterASkinChange) {
  ForEachSkinPair(Root.Path(), "wm-skin-change-", {"maximised", "rolled-up"},
                  [](TProgramDriver& P, const TSkinPair& Pair, const std::string& State, const std::string& Name) {
                    if (State == "maximised") ExpectMaximisedComesBackAfterASkinChange(P, Pair, Name, true);
                    if (State == "rolled-up") ExpectRolledUpComesBackAfterASkinChange(P, Pair, Name);
                  });
  for (const TSkinPair& pair : kSkinPairs) {
    const std::string name = std::string("wm-skin-change-system-frame-") + pair.Name;
    SCOPED_TRACE(name);
    TProgramDriver p(Root.Path() + name);
    p.StorePlacement(1000, 700, false, false, pair.From.Skin);
    Start(p);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(p.Settle(500));
    const TBox normal = MainBox(p);
    EXPECT_EQ(p.Close(), 0) << p.Log();
    p.StorePlacement(1000, 700, true, false, pair.From.Skin);
    Start(p);
    ASSERT_FALSE(HasFatalFailure());
    const unsigned long main = p.MainWindow();
    ASSERT_TRUE(WaitFor([&] { return X().ShownMaximized(main); }, "the window manager to show it maximised"));
    ASSERT_TRUE(p.Settle(500));
    const TBox maximised = MainBox(p);
    ASSERT_TRUE(ChangeSkinTo(p, pair.To.Skin));
    EXPECT_TRUE(PlacedAt(p, maximised)) << "the new skin gave " << Describe(MainBox(p));
    EXPECT_TRUE(X().ShownMaximized(main));
    p.Shot(name + "-maximised-new-skin");
    X().Maximize(main, false);
    EXPECT_TRUE(PlacedAt(p, normal)) << "the window manager's restore gave " << Describe(MainBox(p)) << ", not "
                                     << Describe(normal);
    p.Shot(name + "-restored");
    ExpectCleanClose(p);
  }
}

}  // namespace
