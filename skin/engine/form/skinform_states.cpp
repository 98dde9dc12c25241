// The component's own window states: minimise into rows along the bottom of
// the work area, maximise to the work area (or the monitor), restore to the
// bounds held before, and the centring of a form on its first show.
#include "platform/gui/gdi.h"
#include "skin/engine/controlbase/skinintf.h"
#include "skin/engine/data/skinmessages.h"
#include "skin/engine/form/skinform.h"
#include "skin/engine/form/skintrayicon.h"

namespace {

TCustomForm* MainFormOf() { return Application != nullptr ? Application->MainForm() : nullptr; }

// The desktop learns the state the form keeps itself (a window manager then
// shows it maximised).
void TellMaximized(TCustomForm* Form, bool On) {
  if (Form->HandleAllocated()) SetWindowShownMaximized(Form->Handle(), On);
}

}  // namespace

void TbsSkinForm::SetWindowState(uint8_t Value) {
  if (Value == FWindowState || Value > 2) return;
  const uint8_t old = FWindowState;
  if (Value != 1 || FOwnerForm != MainFormOf()) FWindowState = Value;
  if (Value == 1) return MinimizeForm();
  if (Value == 2) {
    FRollUpBeforeMaximize = FRolledUp;
    return MaximizeForm();
  }
  if (old == 2 && FRolledUp && !FRollUpBeforeMaximize && !Survives([this] { SetRollUpState(false); })) return;
  FRollUpBeforeMaximize = false;
  RestoreForm();
}

// The main form's minimise runs the application's OnMinimize and, on the
// way to a tray icon, the form's OnHide; another form's its OnResize. Each
// may free the component.
void TbsSkinForm::MinimizeForm() {
  if (FOwnerForm == MainFormOf()) {
    if (!Survives([] { Application->Minimize(); })) return;
  } else {
    if (IsRectEmpty(FRestoreRect)) FRestoreRect = FOwnerForm->BoundsRect();
    const TPoint p = GetMinimizedPosition();
    TCustomForm* const form = FOwnerForm;
    if (!Survives([&] { form->SetBounds(p.X, p.Y, GetMinWidth(), GetMinHeight()); }) ||
        !TellMDIFrame(WM_SKIN_MDICHILDRESTORED))
      return;
  }
  FireEvent(OnMinimize, this);
}

// Slots from the bottom-left of the work area, rightwards and then a row
// up; a slot is free when no other minimised skinned form sits exactly
// there. With every slot taken, the first one is used.
// An MDI child takes its slot in the main form's MDI client area among the
// main form's minimised children; any other form in its monitor's work area
// among the screen's minimised forms.
TPoint TbsSkinForm::GetMinimizedPosition() const {
  const int32_t w = GetMinWidth(), h = GetMinHeight();
  TRect area = FOwnerForm->Monitor()->WorkareaRect();
  TCustomForm* main = MainFormOf();
  const bool child = IsMDIChild() && main != nullptr;
  if (child) {
    TRect client{};
    GetMDIClientArea(client);
    area = TRect{0, 0, client.Width(), client.Height()};
  }
  const TPoint start{area.Left, area.Bottom - h};
  auto minimizedAt = [&](TCustomForm* F, const TPoint& P) {
    if (F == FOwnerForm || F == main || !F->Visible()) return false;
    TbsSkinForm* s = FindFormSkinForm(F);
    return s != nullptr && s->WindowState() == 1 && F->Left() == P.X && F->Top() == P.Y;
  };
  auto taken = [&](const TPoint& P) {
    if (child) {
      for (int32_t i = 0; i < main->MDIChildCount(); ++i)
        if (minimizedAt(main->MDIChildren(i), P)) return true;
      return false;
    }
    for (int32_t i = 0; i < Screen->FormCount(); ++i)
      if (minimizedAt(Screen->Forms(i), P)) return true;
    return false;
  };
  // A skin loaded from a file may give a frame no width or height: the
  // walk still steps by a pixel at least, so it ends.
  const int32_t stepX = w > 0 ? w : 1, stepY = h > 0 ? h : 1;
  TPoint p = start;
  while (taken(p)) {
    p.X += stepX;
    if (p.X + stepX > area.Right) {
      p.X = area.Left;
      p.Y -= stepY;
    }
    if (p.Y < area.Top) return start;
  }
  return p;
}

// On a monitor whose work area is the whole primary screen the rectangle
// keeps a pixel free on every side, so an auto-hidden panel stays
// reachable.
void TbsSkinForm::MaximizeForm() {
  if (IsRectEmpty(FRestoreRect)) FRestoreRect = FOwnerForm->BoundsRect();
  if (IsMDIChild()) {
    if (!MaximizeMDIChild()) return;
    ShowSizeGrip(false);
    FireEvent(OnMaximize, this);
    return;
  }
  {
    const TComponentRef<TbsSkinForm> self(this);  // the form's OnResize may free it
    FPlacingItself = true;
    auto done = ScopeExit([&] {
      if (self) FPlacingItself = false;
    });
    FOwnerForm->SetBoundsRect(MaximizedRect());
    if (!self) return;
  }
  TellMaximized(FOwnerForm, true);
  ShowSizeGrip(false);
  FireEvent(OnMaximize, this);
}

TRect TbsSkinForm::MaximizedRect() const {
  TMonitor* monitor = FOwnerForm->Monitor();
  TRect r = MaximizeOnFullScreen ? monitor->BoundsRect() : monitor->WorkareaRect();
  const TRect whole = monitor->BoundsRect();
  if (!MaximizeOnFullScreen && r.Width() == whole.Width() && r.Height() == whole.Height() &&
      whole == (TRect{0, 0, Screen->Width(), Screen->Height()}))
    InflateRect(r, -1, -1);
  return r;
}

// A window manager that maximises the window gives it the whole area, which
// covers the rectangle; a smaller size is a normal one, kept as such. The
// size of a minimised window is none of these: it comes back as it was.
void TbsSkinForm::LeaveMaximizedWhenSized() {
  if (FWindowState != 2 || FPlacingItself || FRolledUp || IsMDIChild() || !FOwnerForm->HandleAllocated() ||
      IsIconic(FOwnerForm->Handle()))
    return;
  const TRect r = FOwnerForm->BoundsRect(), m = MaximizedRect();
  if (r.Left <= m.Left && r.Top <= m.Top && r.Right >= m.Right && r.Bottom >= m.Bottom) return;
  FWindowState = 0;
  FRollUpBeforeMaximize = false;
  FRestoreRect = TRect{0, 0, 0, 0};
  TellMaximized(FOwnerForm, false);
  ShowSizeGrip(true);
  FireEvent(OnRestore, this);
}

void TbsSkinForm::RestoreForm() {
  FMaxRolledUp = false;
  if (!IsMDIChild()) TellMaximized(FOwnerForm, false);
  const TSize oldSize{FOwnerForm->Width(), FOwnerForm->Height()};
  if (!IsRectEmpty(FRestoreRect)) {
    TPoint p{FRestoreRect.Left, FRestoreRect.Top};
    if (FFirstShow) {
      FFirstShow = false;
      p = GetMonitorPosition(p.X, p.Y, FRestoreRect.Width(), FRestoreRect.Height());
    }
    TCustomForm* const form = FOwnerForm;
    if (!Survives([&] { form->SetBounds(p.X, p.Y, FRestoreRect.Width(), FRestoreRect.Height()); })) return;
  }
  FMouseTimer->SetEnabled(true);
  const bool sameSize = FOwnerForm->Width() == oldSize.cx && FOwnerForm->Height() == oldSize.cy;
  if ((sameSize && !NudgeWidth()) || !RepaintFrame() || !TellMDIFrame(WM_SKIN_MDICHILDRESTORED)) return;
  FRestoreRect = TRect{0, 0, 0, 0};
  ShowSizeGrip(true);
  FireEvent(OnRestore, this);
}

bool TbsSkinForm::TellMDIFrame(uint32_t Msg) {
  TCustomForm* main = MainFormOf();
  if (!IsMDIChild() || main == nullptr || !main->HandleAllocated()) return true;
  return Survives([main, Msg] { SendMessage(main->Handle(), Msg, 0, 0); });
}

void TbsSkinForm::ShowSizeGrip(bool Value) {
  auto* bar = dynamic_cast<IbsSizeGripBar*>(FStatusBar);
  if (bar != nullptr && bar->SizeGrip()) bar->SetGripEnabled(Value);
}

TPoint TbsSkinForm::GetMonitorPosition(int32_t X, int32_t Y, int32_t Width, int32_t Height) const {
  if (PositionInMonitor == TbsPositionInMonitor::bspDefault) return TPoint{X, Y};
  TMonitor* monitor = FOwnerForm->Monitor();
  const TRect a =
      PositionInMonitor == TbsPositionInMonitor::bspDesktopCenter ? monitor->WorkareaRect() : monitor->BoundsRect();
  return TPoint{a.Left + a.Width() / 2 - Width / 2, a.Top + a.Height() / 2 - Height / 2};
}

bool TbsSkinForm::PlaceInMonitor() {
  TCustomForm* const form = FOwnerForm;
  const TPoint p = GetMonitorPosition(form->Left(), form->Top(), form->Width(), form->Height());
  return Survives([&] { form->SetBounds(p.X, p.Y, form->Width(), form->Height()); });
}

// A form first shown minimised or maximised is centred at its first
// restore instead.
bool TbsSkinForm::FirstShow() {
  if (!FFirstShow) return true;
  if (PositionInMonitor == TbsPositionInMonitor::bspDefault) {
    FFirstShow = false;
  } else if (FWindowState == 0) {
    FFirstShow = false;
    return PlaceInMonitor();
  }
  return true;
}

// ---- The tray -------------------------------------------------------------------------------------

void TbsSkinForm::SetTrayIcon(TComponent* Value) {
  SetReference(FTrayIcon, Value);
  auto* tray = dynamic_cast<TbsTrayIcon*>(Value);
  if (tray == nullptr) return;
  if (!AlwaysShowInTray) tray->SetIconVisible(false);
  tray->MinimizeToTray = false;
  if (Designing()) return;
  if (tray->PopupMenu() == nullptr) tray->SetPopupMenu(FTrayMenu);
  if (tray->OnDblClick) return;
  tray->OnDblClick = [this](TObject*) { RestoreFromTray(); };
  FRestoresFromTray = true;
}

void TbsSkinForm::MinimizeToTray() {
  auto* tray = dynamic_cast<TbsTrayIcon*>(FTrayIcon);
  if (tray == nullptr || Application == nullptr) return;
  tray->MinimizeToTray = true;
  if (!Survives([] { Application->Minimize(); })) return;
  FireEvent(OnMinimizeToTray, this);
}

// The main form's own handlers (OnShow, OnActivate) may free the icon or
// this component on the way back.
void TbsSkinForm::RestoreFromTray() {
  const TComponentRef<TbsTrayIcon> tray(dynamic_cast<TbsTrayIcon*>(FTrayIcon));
  if (!tray || Application == nullptr) return;
  tray->MinimizeToTray = false;
  if (!Survives([&] { tray->ShowMainForm(); }) || !Survives([] { Application->Restore(); })) return;
  if (!AlwaysShowInTray && tray && !Survives([&] { tray->SetIconVisible(false); })) return;
  FireEvent(OnRestoreFromTray, this);
}
