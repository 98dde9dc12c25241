// Test support (included by Xvfb window tests only): driving a modal dialog
// of the dialog manager, or a modal form, from a timer inside its own loop.
// The steps run one per tick once the window is there, each answering
// whether it is done; the dialog and every modal form are cancelled when
// they do not finish before the hang ceiling.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/backends/sdl_backend.h"
#include "platform/gui/backends/xvfb/xvfb_world.h"
#include "platform/gui/win_internal.h"
#include "platform/gui/windows.h"
#include "platform/rtl/clock.h"
#include "platform/vcl/dialogs_manager.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/xvfb/step_walk_testing.h"

namespace xvfb_dialogs {

// Only a hang reaches it.
inline const uint64_t kDialogTimeoutMs = HangCeilingMs();

// ---- Driving a modal dialog from a timer ---------------------------------------------

// Steps run one per timer tick while the dialog's loop runs; a step answers
// true when it is done (false: try again at the next tick). The dialog and
// the forms it opened modally are cancelled when a step waits past the
// ceiling, which starts again whenever a step is done.
class TDriver {
 public:
  using TStep = TWalkStep<HWND>;

  TDriver(TDialogKind Kind, std::vector<TStep> Steps) : FWalk(std::move(Steps), kDialogTimeoutMs) {
    TDialogWatcher w;
    w.OnStart = [this, Kind](HWND h, const TDialogInfo& info) {
      if (info.Kind == Kind && FDialog == nullptr) FDialog = h;
    };
    SetDialogWatcher(std::move(w));
    FFind = [this] { return FDialog; };
    Start();
  }
  // Steps on a window of the program's own (a modal form), handed to them
  // as Find answers it; they wait while it answers nil.
  TDriver(std::function<HWND()> Find, std::vector<TStep> Steps)
      : FWalk(std::move(Steps), kDialogTimeoutMs), FFind(std::move(Find)) {
    Start();
  }
  ~TDriver() {
    KillTimer(nullptr, FTimer);
    SetDialogWatcher(TDialogWatcher{});
    gDriver = nullptr;
  }

  bool Finished() const { return FWalk.Finished(); }
  bool TimedOut() const { return FTimedOut; }
  size_t StepReached() const { return FWalk.StepReached(); }
  // The step that hung and what it waited for; empty unless TimedOut.
  const std::string& Hang() const { return FHang; }

 private:
  void Start() {
    gDriver = this;
    FTimer = SetTimer(nullptr, 0, 50, &Tick);
  }

  static void Tick(HWND, uint32_t, uintptr_t, uint32_t) {
    TDriver* d = gDriver;
    if (d == nullptr || d->FBusy) return;
    d->FBusy = true;
    const HWND target = d->FFind();
    if (!d->FTimedOut && target != nullptr && IsWindow(target)) d->FWalk.Advance(target);
    if (!d->FTimedOut && d->FWalk.Expired()) {
      d->FTimedOut = true;
      d->FHang = d->FWalk.Hang(target == nullptr ? "with no window open to work on" : "");
    }
    if (d->FTimedOut) d->GiveUp();
    d->FBusy = false;
  }
  // Out of every modal loop, the innermost first, so that the test ends
  // instead of hanging: a form the dialog opened modally (its loop runs
  // inside the dialog's) is cancelled, then the dialog. Repeated at every
  // tick until the dialog is gone, as a form may refuse to close at once.
  void GiveUp() {
    // A capture loop (a drag of the frame) ends first: the dialog cannot
    // end while one runs inside its loop.
    if (GetCapture() != nullptr) ReleaseCapture();
    if (Screen != nullptr)
      for (int32_t i = Screen->CustomFormCount() - 1; i >= 0; --i)
        if (TCustomForm* f = Screen->CustomForms(i); f->FormState().Contains(TFormStateItem::fsModal))
          f->SetModalResult(mrCancel);
    if (FDialog != nullptr && IsWindow(FDialog)) EndDialog(FDialog, IDCANCEL);
  }

  static inline TDriver* gDriver = nullptr;
  TStepWalk<HWND> FWalk;
  std::function<HWND()> FFind;
  HWND FDialog = nullptr;
  uintptr_t FTimer = 0;
  bool FBusy = false;
  bool FTimedOut = false;
  std::string FHang;
};

// Everything of the dialog painted and presented, and a moment for the
// server to show it.
inline TDriver::TStep Settled() {
  auto since = std::make_shared<uint64_t>(0);
  return NamedStep<HWND>("the window shown, everything painted and presented, then 300 ms", [since](HWND dialog) {
    if (!IsWindowVisible(dialog) || HasWorkToShow()) {
      *since = 0;
      return false;
    }
    gWorld->Backend->PumpEvents();
    if (*since == 0) *since = GetTickCount64();
    return GetTickCount64() - *since >= 300;
  });
}

// The screen grabbed from the server into a PNG of the output folder,
// which must pass pngcheck.
inline TDriver::TStep Screenshot(const std::string& name, bool* saved) {
  return [name, saved](HWND) {
    *saved = SaveScreenShot(name);
    return true;
  };
}

inline TPoint CentreOf(HWND control) {
  TRect r;
  GetWindowRect(control, &r);
  return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
}

inline TDriver::TStep ClickOn(std::function<HWND(HWND dialog)> Control) {
  return NamedStep<HWND>("the control to click", [Control](HWND dialog) {
    HWND c = Control(dialog);
    if (c == nullptr) return false;
    ClickAt(CentreOf(c));
    return true;
  });
}

}  // namespace xvfb_dialogs

using xvfb_dialogs::ClickOn;
using xvfb_dialogs::Screenshot;
using xvfb_dialogs::Settled;
using xvfb_dialogs::TDriver;
