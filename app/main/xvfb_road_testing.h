// Drives the program on a real display as a user would: steps run one per
// timer tick in whatever loop is running (the main loop or a modal one), so
// a step can answer a dialog the program is waiting in. The fixture of the
// tests that start the real main window is at the end.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/main/bconvert.h"
#include "app/main/tabregistry.h"
#include "app/settings/settingsstore.h"
#include "imaging/io/codecs/psd/fileformats.h"
#include "imaging/io/core/ieformats.h"
#include "platform/gui/backends/xvfb/xvfb_world.h"
#include "platform/gui/windows.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/tools_testing.h"
#include "platform/rtl/types.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/xvfb/step_walk_testing.h"
#include "platform/vcl/xvfb/xvfb_forms_testing.h"

class TRoadDriver {
 public:
  // A step answers true when it is done (false: again at the next tick).
  using TStep = TWalkStep<>;

  // TimeoutMs is the ceiling of one step's wait, from the moment the step
  // before it was done.
  TRoadDriver(std::vector<TStep> Steps, uint64_t TimeoutMs) : FWalk(std::move(Steps), TimeoutMs) {
    gDriver = this;
    FTimer = SetTimer(nullptr, 0, 50, &Tick);
  }
  ~TRoadDriver() {
    KillTimer(nullptr, FTimer);
    gDriver = nullptr;
  }
  TRoadDriver(const TRoadDriver&) = delete;
  TRoadDriver& operator=(const TRoadDriver&) = delete;

  // Runs the application's loop until the steps are done or one hangs.
  void Run() {
    while (!Finished() && !FTimedOut) Application->HandleMessage();
  }
  bool Finished() const { return FWalk.Finished(); }
  bool TimedOut() const { return FTimedOut; }
  size_t StepReached() const { return FWalk.StepReached(); }
  // The caption of the window that was active when the step hung.
  const String& WaitingIn() const { return FWaitingIn; }
  // The step that hung, what it waited for and where; empty unless TimedOut.
  const std::string& Hang() const { return FHang; }

 private:
  static void Tick(HWND, uint32_t, uintptr_t, uint32_t) {
    TRoadDriver* d = gDriver;
    if (d == nullptr || d->FBusy || d->FTimedOut) return;
    d->FBusy = true;
    d->FWalk.Advance();
    if (d->FWalk.Expired()) d->GiveUp();
    d->FBusy = false;
  }

  // Out of every modal loop, so the test ends instead of hanging.
  void GiveUp() {
    FTimedOut = true;
    if (Screen != nullptr && Screen->ActiveCustomForm() != nullptr) {
      FWaitingIn = Screen->ActiveCustomForm()->Caption();
      Screen->ActiveCustomForm()->SetModalResult(mrCancel);
    }
    FHang = FWalk.Hang(FWaitingIn.empty() ? "" : "in \"" + FWaitingIn + "\"");
  }

  static inline TRoadDriver* gDriver = nullptr;
  TStepWalk<> FWalk;
  uintptr_t FTimer = 0;
  bool FBusy = false;
  bool FTimedOut = false;
  String FWaitingIn;
  std::string FHang;
};

// A step done once everything is painted and presented and the server has
// had Ms to show it. Due timers do not hold it back: the driver's own and the
// program's periodic ones would keep the queue from ever looking empty.
inline TRoadDriver::TStep Settled(uint64_t Ms = 300) {
  auto since = std::make_shared<uint64_t>(0);
  return NamedStep("everything painted and presented, then " + std::to_string(Ms) + " ms for the server", [since, Ms] {
    if (HasWorkToShow()) {
      *since = 0;
      return false;
    }
    gWorld->Backend->PumpEvents();
    if (*since == 0) *since = GetTickCount64();
    if (GetTickCount64() - *since < Ms) return false;
    *since = 0;
    return true;
  });
}

// A pause of Ms for the server to show a window whose controls keep
// animating (a skinned frame's timers keep its queue from ever settling).
inline TRoadDriver::TStep Pause(uint64_t Ms) {
  auto since = std::make_shared<uint64_t>(0);
  return NamedStep("a pause of " + std::to_string(Ms) + " ms", [since, Ms] {
    gWorld->Backend->PumpEvents();
    if (*since == 0) *since = GetTickCount64();
    if (GetTickCount64() - *since < Ms) return false;
    *since = 0;
    return true;
  });
}

// A test of the real main window on the X server: the program's settings in
// a home of the test's own (Root/home), its settings classes and the image
// formats. A derived SetUp registers the tabs and windows it needs.
class TMainWindowXvfbTest : public TXvfbFormsTest<> {
 protected:
  void SetUp() override {
    TXvfbFormsTest::SetUp();
    if (!Ready()) return;
    ASSERT_FALSE(Root.Path().empty());
    const std::string home = Root.File("home");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    std::filesystem::create_directories(home);
    RegisterSettingsClasses();
    IEInitImageIO();
    GraphicExInitialize();
  }
  void TearDown() override {
    RegisterTabFactory(0, nullptr);
    RegisterTabFactory(1, nullptr);
    if (FileFormatList() != nullptr) GraphicExFinalize();
    TXvfbFormsTest::TearDown();
  }

  // The main window, made and shown at the size of the road tests.
  TBatchConvert* ShowMainWindow() {
    TBatchConvert* form = nullptr;
    App->CreateForm(form);
    if (form == nullptr) return nullptr;
    form->SetBounds(0, 0, 1100, 700);
    form->Show();
    return form;
  }

  TTestTempDir Root;
};
