// Drives the built program as a user does, for the acceptance cases: the
// real `pictoval` (with its sanitizers) as a child process on a private X
// server, with input through XTest and nothing of the program linked in.
//
//   TAcceptanceWorld   one Xvfb and one XTest connection for the test program
//                      (gAcceptance, set up by TAcceptanceEnvironment).
//   TProgramDriver     one run of the program in a home folder of the case's
//                      own: Start, WaitForMainWindow (the window is mapped and
//                      the screen settles), Keys ("alt+s", "Return",
//                      "shift+Tab"), Type (a path), Click, MoveTo, Wheel,
//                      Pause and Resume (SIGSTOP and SIGCONT: a key sent
//                      meanwhile lands while a long step is under way),
//                      Shot (a PNG of the screen under
//                      ArtifactDir()/acceptance), Window (where the main
//                      window's X window is, and sizing it from outside), Settings
//                      (the settings file read with the program's own reader),
//                      Close (SIGTERM: a normal close that writes the
//                      settings), Kill (SIGKILL) and Log (what it printed).
//
// Every wait ends on its event (a window mapped, the screen unchanged between
// grabs, a file written, the process ended), with HangCeilingMs() as the only
// limit of each wait. A new case starts a driver on a folder of its TempDir,
// sends its steps and checks the screen, the files and the settings.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/convert/taborder_testing.h"
#include "app/settings/settingsstore.h"
#include "platform/gui/backends/xvfb/x11_probe.h"
#include "platform/gui/graphics.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/patience_testing.h"
#include "platform/rtl/tempdir_testing.h"
#include "platform/rtl/tools_testing.h"

extern char** environ;

// Polls Done every few milliseconds until it holds or the hang ceiling of
// this one wait passes; false only on a hang, which fails the case naming
// What when it is given (the caller's own message names the step).
inline bool WaitFor(const std::function<bool()>& Done, const char* What = nullptr) {
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::milliseconds(HangCeilingMs());
  while (!Done()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      if (What != nullptr)
        ADD_FAILURE()
            << "waited "
            << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count()
            << " s for " << What;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

struct TAcceptanceWorld {
  TXServer Server;
  TXInput Input;
  std::string SkipReason;
  std::string FailReason;
  std::filesystem::path OutDir;
};
inline TAcceptanceWorld* gAcceptance = nullptr;

// Xvfb for the whole test program: fails under CI when it is missing, and is
// skipped outside it.
class TAcceptanceEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    gAcceptance = new TAcceptanceWorld;
    TAcceptanceWorld& w = *gAcceptance;
    w.OutDir = ArtifactDir() / "acceptance";
    std::filesystem::create_directories(w.OutDir);
    const std::string xvfb = ToolPath("Xvfb");
    if (xvfb.empty()) {
      (RunningInCI() ? w.FailReason : w.SkipReason) = "Xvfb is not installed (Debian package xvfb)";
      if (!w.SkipReason.empty()) std::printf("window test skipped: %s\n", w.SkipReason.c_str());
      return;
    }
    std::string error;
    if (!w.Server.Start(xvfb, (w.OutDir / ("xvfb-" + std::to_string(getpid()) + ".log")).string(), int(HangCeilingMs()),
                        error) ||
        !w.Input.Open(w.Server.Display(), error))
      w.FailReason = error;
  }
  void TearDown() override {
    delete gAcceptance;
    gAcceptance = nullptr;
  }
};

#define REQUIRE_ACCEPTANCE_WORLD()                                                 \
  do {                                                                             \
    ASSERT_NE(gAcceptance, nullptr);                                               \
    if (!gAcceptance->SkipReason.empty()) GTEST_SKIP() << gAcceptance->SkipReason; \
    ASSERT_TRUE(gAcceptance->FailReason.empty()) << gAcceptance->FailReason;       \
  } while (0)

class TProgramDriver {
 public:
  // Home: the folder that holds the run's home, settings and runtime folders
  // (kept across runs, so a second start finds the first one's settings).
  explicit TProgramDriver(std::filesystem::path Home) : FHome(std::move(Home)) {}
  ~TProgramDriver() {
    if (Running()) Kill();
  }
  TProgramDriver(const TProgramDriver&) = delete;
  TProgramDriver& operator=(const TProgramDriver&) = delete;

  // Starts the program; false with the reason when it cannot be started.
  bool Start(std::string& Error) {
    std::filesystem::create_directories(FHome / "home");
    std::filesystem::create_directories(FHome / "run");
    chmod((FHome / "run").c_str(), 0700);
    ++FRuns;
    FLogFile = FHome / ("run" + std::to_string(FRuns) + ".log");
    std::vector<std::string> env = {
        "DISPLAY=" + gAcceptance->Server.Display(),
        "HOME=" + (FHome / "home").string(),
        "XDG_CONFIG_HOME=" + (FHome / "home" / ".config").string(),
        "XDG_DATA_HOME=" + (FHome / "home" / ".local" / "share").string(),
        "XDG_RUNTIME_DIR=" + (FHome / "run").string(),
        "PICTOVAL_BACKEND=sdl2",
        "SDL_VIDEODRIVER=x11",
        "LSAN_OPTIONS=suppressions=" PROJECT_SOURCE_DIR "/.ci/lsan.supp",
    };
    for (const char* keep : {"PATH", "TMPDIR", "ASAN_OPTIONS", "UBSAN_OPTIONS", "PICTOVAL_TEST_PATIENCE"})
      if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = PICTOVAL_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, FLogFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int rc = posix_spawn(&FPid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      FPid = -1;
      Error = "cannot start " + program + ": " + std::strerror(rc);
      return false;
    }
    FEnded = false;
    return true;
  }

  // The main window is mapped, has painted and the screen has settled (its
  // tabs loaded behind the gauge).
  bool WaitForMainWindow() {
    if (!WaitFor([&] { return !Running() || gAcceptance->Input.FindShownWindow(kMainCaption) != 0; },
                 "the main window to be shown"))
      return false;
    std::vector<uint32_t> pixels;
    const auto painted = [&] {
      return !Running() || (Grab(pixels) &&
                            std::any_of(pixels.begin(), pixels.end(), [&](uint32_t p) { return p != pixels.front(); }));
    };
    return WaitFor(painted, "the main window to paint") && Running() && Settle(500);
  }

  // The screen stays the same between grabs StableMs apart and the program
  // waits for input: what it was sent is handled and painted. The second
  // holds on a loaded machine, where a program with work left stays
  // runnable however long the screen looks still.
  bool Settle(int StableMs = 250) {
    std::vector<uint32_t> before, now;
    if (!Grab(before)) return false;
    const auto still = [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(StableMs));
      if (!Grab(now)) return false;
      const bool same = now == before && (!Running() || Waiting());
      before.swap(now);
      return same;
    };
    return WaitFor(still, "the screen to stay the same between grabs with the program waiting for input");
  }

  // The program's main thread sleeps (in its wait for events).
  bool Waiting() const { return State() == 'S'; }
  // The state letter of the program's process in /proc (S sleeping, R
  // running, T stopped); 0 when there is none.
  char State() const {
    std::ifstream stat("/proc/" + std::to_string(FPid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size() ? line[name + 2] : char(0);
  }
  // Holds the program where it is, as SIGSTOP does, until Resume: input
  // sent meanwhile waits for it, so a key lands while a long step it is in
  // is still under way, however loaded the machine.
  bool Pause() {
    if (!Running()) return false;
    kill(FPid, SIGSTOP);
    return WaitFor([&] { return State() == 'T'; }, "the program to stop");
  }
  void Resume() {
    if (FPid > 0 && !FEnded) kill(FPid, SIGCONT);
  }

  // Keys one after another, each a keysym or a chord ("alt+s", "shift+Tab"),
  // the screen settling after each.
  bool Keys(const std::vector<std::string>& Chords) {
    for (const std::string& chord : Chords)
      if (!Chord(chord) || !Settle()) return false;
    return true;
  }
  bool Chord(const std::string& Chord) {
    std::vector<std::string> parts;
    std::stringstream s(Chord);
    for (std::string p; std::getline(s, p, '+');) parts.push_back(p);
    static const std::pair<const char*, const char*> kModifiers[] = {
        {"alt", "Alt_L"}, {"shift", "Shift_L"}, {"ctrl", "Control_L"}};
    std::vector<const char*> held;
    for (size_t i = 0; i + 1 < parts.size(); ++i)
      for (const auto& [name, keysym] : kModifiers)
        if (parts[i] == name) held.push_back(keysym);
    if (held.size() + 1 != parts.size()) return false;
    TXInput& in = gAcceptance->Input;
    for (const char* k : held) in.Key(k, true);
    const bool ok = in.Press(parts.back().c_str());
    for (auto k = held.rbegin(); k != held.rend(); ++k) in.Key(*k, false);
    return ok;
  }
  bool Type(const std::string& Text) { return gAcceptance->Input.Type(Text) && Settle(); }
  void Click(int32_t X, int32_t Y) {
    TXInput& in = gAcceptance->Input;
    in.MoveTo(X, Y);
    in.Button(1, true);
    in.Button(1, false);
  }
  void MoveTo(int32_t X, int32_t Y) { gAcceptance->Input.MoveTo(X, Y); }
  // Wheel notches at a point: positive away from the user.
  void Wheel(int32_t X, int32_t Y, int32_t Notches) {
    TXInput& in = gAcceptance->Input;
    in.MoveTo(X, Y);
    for (int32_t i = 0; i < std::abs(Notches); ++i) {
      in.Button(Notches > 0 ? 4 : 5, true);
      in.Button(Notches > 0 ? 4 : 5, false);
    }
  }

  // The screen as ArtifactDir()/acceptance/Name.png.
  bool Shot(const std::string& Name) {
    std::vector<uint32_t> pixels;
    if (!Grab(pixels)) return false;
    TBitmap shot;
    shot.SetPixelFormat(TPixelFormat::pf32bit);
    shot.SetSize(kScreenW, kScreenH);
    for (int32_t y = 0; y < kScreenH; ++y)
      std::memcpy(shot.ScanLine(y), &pixels[size_t(y) * kScreenW], size_t(kScreenW) * 4);
    return SavePng(shot, (gAcceptance->OutDir / (Name + ".png")).string());
  }
  // The screen's pixels, top-down rows of 0x00RRGGBB.
  bool Grab(std::vector<uint32_t>& Pixels) { return gAcceptance->Input.Grab(0, 0, kScreenW, kScreenH, Pixels); }

  // The main window's X window and where it is on the screen (its client
  // area: without a window manager nothing frames it).
  unsigned long MainWindow() { return gAcceptance->Input.FindShownWindow(kMainCaption); }
  bool Window(int32_t& X, int32_t& Y, int32_t& W, int32_t& H) {
    const unsigned long w = MainWindow();
    return w != 0 && gAcceptance->Input.Geometry(w, X, Y, W, H);
  }
  // Sizes the main window from outside, as xdotool windowsize or a window
  // manager does.
  void SizeWindow(int32_t W, int32_t H) {
    int32_t x = 0, y = 0, w = 0, h = 0;
    if (Window(x, y, w, h)) gAcceptance->Input.MoveResize(MainWindow(), x, y, W, H);
  }

  bool Running() {
    if (FPid <= 0 || FEnded) return false;
    int status = 0;
    if (waitpid(FPid, &status, WNOHANG) == FPid) {
      FEnded = true;
      FStatus = status;
      return false;
    }
    return true;
  }
  // A normal close (the program closes its window on SIGTERM); the status
  // it ended with, -1 on a hang.
  int Close() {
    if (!Running()) return ExitCode();
    kill(FPid, SIGTERM);
    return WaitEnd();
  }
  // As a crash or the system would end it: nothing of it runs afterwards.
  void Kill() {
    if (!Running()) return;
    kill(FPid, SIGKILL);
    WaitEnd();
  }
  int WaitEnd() {
    if (!WaitFor([&] { return !Running(); }, "the program to end")) return -1;
    return ExitCode();
  }
  // The exit status, 128 + the signal that ended it, -1 while it runs.
  int ExitCode() const {
    if (!FEnded) return -1;
    return WIFEXITED(FStatus) ? WEXITSTATUS(FStatus) : 128 + WTERMSIG(FStatus);
  }
  // What the last run printed.
  std::string Log() const {
    std::ifstream in(FLogFile);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The home folder the program runs with.
  std::filesystem::path HomeFolder() const { return FHome / "home"; }

  std::filesystem::path SettingsFile() const {
    return FHome / "home" / ".config" / "Corvane" / "CVPV" / kSettingsFileName;
  }
  // Settings for the next start with the skin's own window border and the
  // window at (20, 20) with that size, maximised or not.
  void StoreSkinnedPlacement(int32_t W, int32_t H, bool Maximized) const { StorePlacement(W, H, Maximized, true); }
  // The same with the skin's border or the system's, and a skin of the
  // Skins menu by its number (0: the first start's).
  void StorePlacement(int32_t W, int32_t H, bool Maximized, bool SkinBorder, int32_t Skin = 0) const {
    RegisterSettingsClasses();
    TProgramSettings stored;
    stored.SkinWinBorder = SkinBorder;
    if (Skin != 0) stored.SkinNewNo = Skin;
    stored.Maximized = Maximized;
    stored.lastScreenWidth = kScreenW;
    stored.lastScreenHeight = kScreenH;
    stored.lastX = stored.lastY = 20;
    stored.lastWidth = W;
    stored.lastHeight = H;
    std::filesystem::create_directories(SettingsFile().parent_path());
    SaveProgramSettings(stored, SettingsFile().parent_path().string() + "/");
  }
  // The settings file read with the program's own reader; nullptr while
  // there is none or it does not load.
  std::unique_ptr<TProgramSettings> Settings() const {
    RegisterSettingsClasses();
    if (!std::filesystem::exists(SettingsFile())) return nullptr;
    TSettingsFolders folders{"/nonexistent/", SettingsFile().parent_path().string() + "/"};
    return LoadProgramSettings(folders);
  }

  static constexpr int32_t kScreenW = 1280, kScreenH = 1024;
  static constexpr const char* kMainCaption = "Corvane Pictoval 2.9";

 private:
  std::filesystem::path FHome;
  std::filesystem::path FLogFile;
  pid_t FPid = -1;
  bool FEnded = true;
  int FStatus = 0;
  int FRuns = 0;
};

// Pixels that an eye tells apart (a channel differs by 40 or more) between
// the grabs A and B in the screen rectangle (X, Y, W, H).
inline int32_t DifferingPixels(const std::vector<uint32_t>& A, const std::vector<uint32_t>& B, int32_t X, int32_t Y,
                               int32_t W, int32_t H) {
  const int32_t sw = TProgramDriver::kScreenW;
  int32_t n = 0;
  for (int32_t y = std::max(Y, 0); y < std::min(Y + H, TProgramDriver::kScreenH); ++y)
    for (int32_t x = std::max(X, 0); x < std::min(X + W, sw); ++x) {
      const uint32_t p = A[size_t(y) * sw + x], q = B[size_t(y) * sw + x];
      for (int32_t shift : {0, 8, 16})
        if (std::abs(int32_t((p >> shift) & 0xFF) - int32_t((q >> shift) & 0xFF)) >= 40) {
          ++n;
          break;
        }
    }
  return n;
}

// The maximised main window of a first start, at (X, Y) on the screen: the
// Settings menu clicked and the pointer resting on its "Change skin" until
// the skins submenu opens beside the drop-down, and the screen settled.
// Open: the screen with the drop-down open, before the submenu. False when
// no submenu opened.
inline bool OpenSkinsSubmenuByPointer(TProgramDriver& P, int32_t X, int32_t Y, std::vector<uint32_t>& Open) {
  std::vector<uint32_t> now;
  P.Click(X + 60, Y + 10);
  if (!P.Settle() || !P.Grab(Open)) return false;
  P.MoveTo(X + 100, Y + 35);
  return WaitFor([&] { return P.Grab(now) && DifferingPixels(Open, now, X + 200, Y + 20, 280, 280) > 2000; }) &&
         P.Settle();
}

// Ends the program as the user closes it: status 0, nothing reported by the
// sanitizers.
inline void ExpectCleanClose(TProgramDriver& P) {
  EXPECT_EQ(P.Close(), 0) << P.Log();
  EXPECT_EQ(P.Log().find("ERROR: AddressSanitizer"), std::string::npos) << P.Log();
  EXPECT_EQ(P.Log().find("runtime error:"), std::string::npos) << P.Log();
}

// The base of every acceptance case: the suite's X server, and the program
// started and ended as a user does.
class TAcceptanceCase : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_ACCEPTANCE_WORLD(); }

  void Start(TProgramDriver& P) {
    std::string error;
    ASSERT_TRUE(P.Start(error)) << error;
    ASSERT_TRUE(P.WaitForMainWindow()) << "no main window; the program said:\n" << P.Log();
  }
  // By keys alone: the shell list opened on In (the source folder edit is
  // the first stop of Tab) and "Add all" pressed, which keeps the focus.
  void AddAllOf(TProgramDriver& P, const std::filesystem::path& In) {
    ASSERT_TRUE(P.Keys(ConvertTabs("Pages", "SourceFolder")));
    ASSERT_TRUE(P.Type(In.string()));
    // Return opens the folder and hands the focus to its file list.
    ASSERT_TRUE(P.Keys({"Return"}));
    std::vector<std::string> keys = ConvertTabs("ShellList", "BntAddAll");
    keys.push_back("space");
    ASSERT_TRUE(P.Keys(keys));
  }
};
