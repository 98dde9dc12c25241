// Scopes over a device context, in the manner of platform/rtl/scopeguard.h:
//
//   auto state = SavedDCScope(dc);         // the DC's state is put back when the scope ends
//   TDCCanvasScope canvas(dc);             // a canvas of its own on dc
//   TDCCanvasScope canvas(Canvas(), dc);   // a control's canvas lent to dc, locked meanwhile
//
// A canvas scope saves the DC's state first; when the scope ends the canvas
// lets go of the DC (its objects deselected), a lent canvas is unlocked, and
// the DC is left as it was given.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/gui/canvas.h"
#include "platform/gui/gdi.h"
#include "platform/rtl/scopeguard.h"

// SaveDC now, RestoreDC when the scope is left.
[[nodiscard]] inline auto SavedDCScope(HDC DC) {
  const int32_t saved = SaveDC(DC);
  return ScopeExit([DC, saved] { RestoreDC(DC, saved); });
}

class TDCCanvasScope {
 public:
  explicit TDCCanvasScope(HDC DC) : FDC(DC), FSaved(SaveDC(DC)), FCanvas(&FOwn.emplace()) { FCanvas->SetHandle(DC); }
  TDCCanvasScope(TCanvas* Canvas, HDC DC) : FDC(DC), FSaved(SaveDC(DC)), FCanvas(Canvas) {
    FCanvas->Lock();
    FCanvas->SetHandle(DC);
  }
  ~TDCCanvasScope() {
    if (FCanvas != nullptr) {
      FCanvas->SetHandle(nullptr);
      if (!FOwn) FCanvas->Unlock();
    }
    RestoreDC(FDC, FSaved);
  }
  TDCCanvasScope(const TDCCanvasScope&) = delete;
  TDCCanvasScope& operator=(const TDCCanvasScope&) = delete;

  TCanvas* operator->() const { return FCanvas; }
  TCanvas* Get() const { return FCanvas; }
  // The lent canvas went with its control (a handler freed it): only the
  // DC's state comes back.
  void Forget() { FCanvas = nullptr; }

 private:
  HDC FDC;
  int32_t FSaved;
  std::optional<TCanvas> FOwn;
  TCanvas* FCanvas;
};
