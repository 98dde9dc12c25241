// The private X server, XTest input and SDL backend that the window tests
// on Xvfb share: started once per test program by TXvfbEnvironment, which
// each program registers. A test fails when Xvfb cannot start, and when it
// is not installed it fails under CI and is skipped otherwise.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/backends/sdl_backend.h"
#include "platform/gui/backends/xvfb/x11_probe.h"
#include "platform/gui/graphics.h"
#include "platform/gui/windows.h"
#include "platform/gui/win_internal.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/patience_testing.h"
#include "platform/rtl/tools_testing.h"

// The first executable of that name on PATH, or "".
inline std::string FindProgram(const char* name) { return ToolPath(name); }

struct TXvfbWorld {
  TXServer Server;
  TXInput Input;
  std::unique_ptr<TSdlBackend> Backend;
  std::string SkipReason;
  std::string FailReason;
  std::string OutDir = XVFB_TEST_OUTPUT_DIR;
};
inline TXvfbWorld* gWorld = nullptr;

// A program of several test files registers it in each: the first one
// registered starts the world, the others share it.
class TXvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (gWorld) return;
    FStarted = true;
    gWorld = new TXvfbWorld;
    TXvfbWorld& w = *gWorld;
    mkdir(w.OutDir.c_str(), 0755);
    const std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty()) {
      if (RunningInCI()) {
        w.FailReason = "Xvfb is not installed (Debian package xvfb)";
      } else {
        w.SkipReason = "Xvfb is not installed (Debian package xvfb)";
        std::printf("window test skipped: %s\n", w.SkipReason.c_str());
      }
      return;
    }
    std::string error;
    if (!w.Server.Start(xvfb, w.OutDir + "/xvfb.log", int(HangCeilingMs()), error)) {
      w.FailReason = error;
      return;
    }
    setenv("DISPLAY", w.Server.Display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (!w.Input.Open(w.Server.Display(), error)) {
      w.FailReason = error;
      return;
    }
    w.Backend = TSdlBackend::Create(error);
    if (!w.Backend) {
      w.FailReason = "SDL did not start: " + error;
      return;
    }
    WinSetBackend(w.Backend.get());
  }
  void TearDown() override {
    if (!gWorld || !FStarted) return;
    WinResetState();
    gWorld->Backend.reset();
    gWorld->Input.Close();
    gWorld->Server.Stop();
    delete gWorld;
    gWorld = nullptr;
  }

 private:
  bool FStarted = false;
};

// Inside SetUp or a test body: stops the test when the window test's world
// did not start: skipped where Xvfb is missing outside CI, failed otherwise.
#define REQUIRE_XVFB_WORLD()                                             \
  do {                                                                   \
    ASSERT_NE(gWorld, nullptr);                                          \
    if (!gWorld->SkipReason.empty()) GTEST_SKIP() << gWorld->SkipReason; \
    ASSERT_TRUE(gWorld->FailReason.empty()) << gWorld->FailReason;       \
  } while (0)

// Dispatches messages (the backend waits for SDL's events in between) until
// Done holds or the ceiling of a wait passes (only a hang reaches it).
inline bool PumpUntil(const std::function<bool()>& Done, uint64_t Ms = HangCeilingMs()) {
  const uint64_t deadline = GetTickCount64() + Ms;
  const uintptr_t timer = SetTimer(nullptr, 0, 20, nullptr);
  bool ok = false;
  for (;;) {
    TMSG m;
    for (int n = 0; n < 10000 && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE); ++n) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    if (Done()) {
      ok = true;
      break;
    }
    if (GetTickCount64() >= deadline) break;
    WaitMessage();
  }
  KillTimer(nullptr, timer);
  return ok;
}

// A posted message, input or a paint is waiting. Due timers do not count: a
// program's periodic timer (a 100 ms poll) would be due at every check of a
// step timer whose period it shares once the two have locked in phase, and
// the queue would never be seen empty.
inline bool HasWorkToShow() {
  TMSG m;
  return PeekMessage(&m, nullptr, WM_TIMER + 1, WM_TIMER - 1, PM_NOREMOVE);  // all but WM_TIMER
}

// Everything painted and presented.
inline void Settle() {
  PumpUntil([] { return !WinHasWork(); });
  gWorld->Backend->PumpEvents();
}

// ---- Real input and the screen, for the tests' steps --------------------------------

inline void ClickAt(TPoint P) {
  gWorld->Input.MoveTo(P.X, P.Y);
  gWorld->Input.Button(1, true);
  gWorld->Input.Button(1, false);
}

// The program has taken the press of an X button (1 left, 2 middle, 3 right).
// It reads a press's position from the pointer when it takes it, so a drag
// moves the pointer only after this, or its press lands where the pointer went.
inline bool PressTaken(int32_t Button) {
  return GetAsyncKeyState(Button == 1 ? VK_LBUTTON : Button == 3 ? VK_RBUTTON : VK_MBUTTON) < 0;
}

// A click on the middle of a control (anything with a size and
// ClientToScreen).
template <class TCtl>
void ClickOn(TCtl* C) {
  ClickAt(C->ClientToScreen(TPoint{C->Width() / 2, C->Height() / 2}));
}

// One key pressed and let go, Shift held around it when asked.
inline bool Press(const char* Keysym, bool Shift = false) { return gWorld->Input.Press(Keysym, Shift); }

// Keys of the US layout for the characters of a path or a template; false
// for a character it has no key for.
inline bool TypeKeys(const std::string& Text) { return gWorld->Input.Type(Text); }

// The server's whole screen into a PNG of the output folder.
inline bool SaveScreenShot(const std::string& Name) {
  const int32_t w = 1280, h = 1024;
  std::vector<uint32_t> pixels;
  if (!gWorld->Input.Grab(0, 0, w, h, pixels)) return false;
  TBitmap shot;
  shot.SetPixelFormat(TPixelFormat::pf32bit);
  shot.SetSize(w, h);
  for (int32_t y = 0; y < h; ++y) std::memcpy(shot.ScanLine(y), &pixels[size_t(y) * size_t(w)], size_t(w) * 4);
  return SavePng(shot, gWorld->OutDir + "/" + Name);
}

// pngcheck's verdict on a file; skipped when the tool is missing (a failure
// under CI).
inline void ExpectPngcheckPasses(const std::string& File) {
  if (!HaveTool("pngcheck")) {
    if (RunningInCI()) ADD_FAILURE() << "pngcheck is not installed (Debian package pngcheck)";
    return;
  }
  EXPECT_EQ(RunToolCaptured({"pngcheck", "-q", File}).ExitStatus, 0) << "pngcheck refused " << File;
}
