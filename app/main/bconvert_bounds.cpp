/*
 * Places the main window at start and records its placement at close, for both the skin's own
 * border and the system's. RestoreWindowBounds reuses the stored rectangle only if the desktop has
 * the size StoreWindowBounds recorded and the stored size fits it. Otherwise it sizes the client
 * area by screen class and centres the window. StoreWindowBounds keeps the rolled-down,
 * non-maximised rectangle, so a later start always has a normal size to return to. KeepPagesWhole
 * and ConstrainedResize share one minimum: the largest minimum the tabs ask for, dropped while the
 * skinned window is rolled up.
 */
#include "app/main/bconvert.h"
#include "app/main/maintab.h"
#include "app/settings/guarded.h"
#include "app/settings/marloutils.h"
#include "platform/rtl/arith.h"
#include "skin/controls/skingauge.h"
#include "skin/controls/skinpagecontrol.h"
#include "skin/engine/data/skindata.h"
#include "skin/engine/form/skinform.h"

namespace {

// The client size a first start gets, by the primary screen's size.
TPoint DefaultClientSize(int32_t ScreenW, int32_t ScreenH) {
  // The width steps down by screen width: 1366 is at least 1280 but under 1600, so it gets 1130,
  // and anything under 1024 gets 730.
  const int32_t w = ScreenW >= 1600 ? 1270 : ScreenW >= 1280 ? 1130 : ScreenW >= 1024 ? 870 : 730;
  // The height steps the same way: 768 high gives 570, and anything under 768 gives 480.
  const int32_t h = ScreenH >= 1200 ? 900 : ScreenH >= 1024 ? 760 : ScreenH >= 768 ? 570 : 480;
  return TPoint{w, h};
}

// Halves through a double and Round, rather than integer division, so an odd difference such as
// 979 is rounded, not truncated.
int32_t Half(int32_t V) { return int32_t(Round(V / 2.0)); }

}  // namespace

void TBatchConvert::RestoreWindowBounds() {
  Guarded([&] {
    const TProgramSettings& ps = *FProgramSettings;
    const int32_t sw = Screen->Width(), sh = Screen->Height();
    const TRect desk = Screen->DesktopRect();
    // The border in use decides which object places the window: the skin form, or the window's
    // normal rectangle set through its handle.
    const bool skinned = bsSkinData1->SkinnableForm();
    // The stored rectangle counts only if it was recorded on a desktop of this exact size and each
    // side is over 100 and fits the desktop; a stored width of exactly 100 fails, so the default
    // size is used.
    const bool stored = desk.Width() == ps.lastScreenWidth && desk.Height() == ps.lastScreenHeight &&
                        ps.lastWidth > 100 && ps.lastWidth <= desk.Width() && ps.lastHeight > 100 &&
                        ps.lastHeight <= desk.Height();
    if (stored) {
      // Clamps so at least 100 pixels of the window start inside the desktop: on a 1280-wide
      // desktop at Left 0, a lastX of 5000 becomes 1180, and a negative lastY becomes desk.Top.
      const int32_t left = std::min(std::max(desk.Left, ps.lastX), desk.Left + desk.Width() - 100);
      const int32_t top = std::min(std::max(desk.Top, ps.lastY), desk.Top + desk.Height() - 100);
      if (skinned)
        SetBounds(left, top, ps.lastWidth, ps.lastHeight);
      else
        SetNormalWindowRect(Handle(), left, top, ps.lastWidth, ps.lastHeight);
    } else {
      SetClientSize(DefaultClientSize(sw, sh));
      // Centres the outer size that the client size produced on the full screen size, not on the
      // desktop rectangle.
      SetBounds(Half(sw - Width()), Half(sh - Height()), Width(), Height());
    }
    // Screens under 1024 wide always open maximised, whatever was stored; maximising comes after
    // the bounds, so those stay the restore size.
    if (sw < 1024 || ps.Maximized) {
      if (skinned)
        bsSkinForm1->SetWindowState(2);
      else
        SetWindowState(TWindowState::wsMaximized);
    }
    // On a window under 480 wide the loading gauge is set 80 narrower than the window, so 470
    // gives 390.
    if (Width() < 480) TabSheetLoading->SetWidth(Width() - 80);
  });
}

void TBatchConvert::StoreWindowBounds() {
  TProgramSettings& ps = *FProgramSettings;
  const TRect desk = Screen->DesktopRect();
  // The desktop size is recorded before the guarded block; RestoreWindowBounds compares against it
  // to decide whether the rest is used.
  ps.lastScreenWidth = desk.Width();
  ps.lastScreenHeight = desk.Height();
  Guarded([&] {
    if (bsSkinData1->SkinnableForm()) {
      // This is the same skin-form state that RestoreWindowBounds sets for a maximised start.
      const bool maximized = bsSkinForm1->WindowState() == 2;
      TRect r = BoundsRect();
      // A maximised window stores its restore rectangle, so the next start still has a normal size
      // to come back to.
      if (maximized)
        bsSkinForm1->GetRestoreRect(r);
      else if (bsSkinForm1->RolledUp())  // where it stands, as high as it rolls down to
        r.Bottom = r.Top + bsSkinForm1->RollUpOldHeight();
      // An empty rectangle leaves the stored placement as it was, but the maximised flag is still
      // written.
      if (r.Width() >= 1 && r.Height() >= 1) {
        ps.lastX = r.Left;
        ps.lastY = r.Top;
        ps.lastWidth = r.Width();
        ps.lastHeight = r.Height();
      }
      ps.Maximized = maximized;
    } else {
      TRect r = BoundsRect();
      GetNormalWindowRect(Handle(), r);
      ps.lastX = r.Left;
      ps.lastY = r.Top;
      ps.lastWidth = r.Width();
      ps.lastHeight = r.Height();
      ps.Maximized = WindowState() == TWindowState::wsMaximized;
    }
  });
}

// Takes the larger of the two tabs' minimum page sizes and adds the frame around the active page:
// a 900 x 676 window whose page client is 860 x 560, with a need of 600 x 400, gets a minimum of
// 640 x 516.
void TBatchConvert::KeepPagesWhole() {
  // Rolled up, the pages do not show: their minimum is taken again when the
  // window rolls down.
  if (bsSkinForm1->RolledUp()) return;
  Guarded([&] {
    TPoint need{0, 0};
    for (TFrame* tab : {FConvertTab, FRenameTab})
      if (IMainTab* t = MainTabOf(tab)) {
        const TPoint m = t->MinimumSize();
        need = TPoint{std::max(need.X, m.X), std::max(need.Y, m.Y)};
      }
    // If no tab asks for a positive size on both axes, the constraints stay as they are.
    if (need.X <= 0 || need.Y <= 0) return;
    TWinControl* page = Pages->ActivePage();
    const int32_t w = Width() - page->ClientWidth() + need.X;
    const int32_t h = Height() - page->ClientHeight() + need.Y;
    // Both the form's constraints and the skin form's minimum are set, so the limit holds under
    // either border.
    Constraints()->SetMinWidth(w);
    Constraints()->SetMinHeight(h);
    bsSkinForm1->SetMinWidth(w);
    bsSkinForm1->SetMinHeight(h);
    // A window already smaller than the new minimum grows to it and keeps its position.
    if (Width() < w || Height() < h) SetBounds(Left(), Top(), std::max(Width(), w), std::max(Height(), h));
  });
}

void TBatchConvert::ConstrainedResize(int32_t& MinWidth, int32_t& MinHeight, int32_t& MaxWidth, int32_t& MaxHeight) {
  TForm::ConstrainedResize(MinWidth, MinHeight, MaxWidth, MaxHeight);
  // Rolled up, the window is only its caption, so the minimum height that the base class applied
  // from the page constraints is dropped to 0.
  if (bsSkinForm1 != nullptr && bsSkinForm1->RolledUp()) MinHeight = 0;
}
