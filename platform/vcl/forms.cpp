// TCustomForm: window styles, showing and hiding, activation and the focus
// bookkeeping of its controls, dialog keys, closing, release and the modal
// loop.
#include "platform/vcl/forms.h"

#include <algorithm>
#include <vector>

#include "platform/gui/win_internal.h"
#include "platform/gui/win_paint.h"
#include "platform/vcl/controls_internal.h"
#include "platform/rtl/scopeguard.h"

namespace {

// Counts focus changes: a focus message whose handler moved the focus on
// makes the rest of the enter/exit walk moot.
int32_t gFocusCount = 0;

struct TDisabledWindows {
  HWND Except = nullptr;
  std::vector<HWND> Windows;
};

// EnumWindows callback that only records the windows to disable, leaving the disabling to
// DisableTaskWindows after the enumeration. It skips Except and any window already hidden or
// disabled. Answering true keeps the enumeration going over every top-level window.
bool DisableProc(HWND hwnd, LPARAM data) {
  auto* d = reinterpret_cast<TDisabledWindows*>(data);
  if (hwnd != d->Except && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) d->Windows.push_back(hwnd);
  return true;
}

// Disables every visible, enabled top-level window but Except; answers them.
std::vector<HWND> DisableTaskWindows(HWND Except) {
  // The record travels to DisableProc through the LPARAM as its address, so it must stay alive
  // until EnumWindows returns.
  TDisabledWindows d;
  d.Except = Except;
  EnumWindows(DisableProc, reinterpret_cast<LPARAM>(&d));
  // Only the windows recorded here are disabled and answered, so a window that was already
  // disabled stays disabled when EnableTaskWindows runs later.
  for (HWND h : d.Windows) EnableWindow(h, false);
  return d.Windows;
}

void EnableTaskWindows(const std::vector<HWND>& Windows) {
  // A recorded window may have been destroyed while the modal loop ran; IsWindow skips it instead
  // of enabling a dead handle.
  for (HWND h : Windows)
    if (IsWindow(h)) EnableWindow(h, true);
}

}  // namespace

// Whether a message of the form or of one of its controls is being handled
// (beyond OwnDepth dispatches of the form's own window).
bool VclFormBusy(TCustomForm* Form, int32_t OwnDepth) {
  // A form without a window yields a null handle; when WinFind finds no record, nothing of the
  // form can be dispatching and the answer is false.
  HWND h = Form->HandleAllocated() ? Form->Handle() : nullptr;
  TWndRecord* root = WinFind(h);
  if (root == nullptr) return false;
  bool busy = false;
  WinWalk(*root, [&](TWndRecord& w) {
    // The root may be this deep in its own dispatches, and every other window must be at depth
    // zero. With OwnDepth 1, a form handling only CM_RELEASE is not busy; a second, outer handler
    // on the same window makes it depth 2 and busy. The lambda answers false once busy, to let the
    // walk stop early.
    if (w.DispatchDepth > (&w == root ? OwnDepth : 0)) busy = true;
    return !busy;
  });
  return busy;
}

// ================================================================================
// Construction
// ================================================================================

TCustomForm::TCustomForm(TComponent* AOwner) : TScrollingWinControl(AOwner) {
  // fsCreating stays set until AfterConstruction clears it, so code running during construction
  // can tell the form is not finished.
  FFormState.Include(TFormStateItem::fsCreating);
  FControlStyle = TControlStyle{TControlStyleItem::csAcceptsControls, TControlStyleItem::csCaptureMouse,
                                TControlStyleItem::csClickEvents, TControlStyleItem::csSetCaption,
                                TControlStyleItem::csDoubleClicks};
  // A form starts hidden and takes neither font nor colour from a parent; it is shown only through
  // Show, ShowModal or Visible.
  FVisible = false;
  FParentFont = false;
  FParentColor = false;
  FColor = clBtnFace;
  FBrush->SetColor(clBtnFace);
  FWidth = 320;
  FHeight = 240;
  FIcon = std::make_unique<TIcon>();
  FCanvas = std::make_unique<TControlCanvas>();
  FCanvas->SetControl(this);
  // The form joins the screen's form list here and leaves it again in the destructor.
  if (Screen != nullptr) Screen->AddForm(this);
}

TCustomForm::~TCustomForm() {
  Destroying();
  VclGuard(this, [&] {
    if (OnDestroy) OnDestroy(this);
  });
  // The application's pointers to this form are cleared so they never point at freed memory once
  // the destructor has run.
  if (Application != nullptr) {
    if (Application->FMainForm == this) Application->FMainForm = nullptr;
    if (Application->FShortCutAsked == this) Application->FShortCutAsked = nullptr;
  }
  if (Screen != nullptr) Screen->RemoveForm(this);
  UnregisterMDIChild();
  // MDI children outlive their frame's pointer; each child's back-reference is cleared so it no
  // longer reaches this form.
  for (TCustomForm* child : FMDIChildren) child->FMDIFrame = nullptr;
  // Owned components go while this is still a form (their notifications and
  // the controls' removal may ask it things).
  DestroyComponents();
  // When the form is not using its own window procedure, OnForeignWindowProc is told before the
  // procedure is reset.
  if (!HasOwnWindowProc()) {
    if (OnForeignWindowProc) OnForeignWindowProc(this);
    VclResetWindowProc(this);
  }
  // Focus pointers are cleared last, after components and controls are gone, and the canvas gives
  // up its device context.
  FActiveControl = nullptr;
  FFocusedControl = nullptr;
  FCanvas->FreeHandle();
}

void TCustomForm::AfterConstruction() {
  // FCreated makes a second call do nothing, so OnCreate fires at most once, and only after
  // fsCreating has been cleared.
  if (FCreated) return;
  FCreated = true;
  FFormState.Exclude(TFormStateItem::fsCreating);
  VclGuard(this, [&] { FireEvent(OnCreate, this); });
}

void TCustomForm::CreateParams(TCreateParams& Params) {
  TScrollingWinControl::CreateParams(Params);
  // CS_DBLCLKS replaces the inherited class style, so the window class receives double-click
  // messages.
  Params.WindowClass.style = CS_DBLCLKS;
  // A form placed in a parent control or a foreign parent window is an ordinary child window;
  // border, icons, position and topmost settings below do not apply to it.
  if (FParent != nullptr || FParentWindow != nullptr) {
    Params.Style |= WS_CHILD;
    return;
  }
  // As a top-level window the form drops child, group, tab-stop and control-parent styles and has
  // no owner window.
  Params.Style &= ~uint32_t(WS_CHILD | WS_GROUP | WS_TABSTOP);
  Params.ExStyle &= ~uint32_t(WS_EX_CONTROLPARENT);
  Params.WndParent = nullptr;
  switch (FBorderStyle) {
    case TBorderStyle::bsNone: Params.Style |= WS_POPUP; break;
    case TBorderStyle::bsSingle:
    case TBorderStyle::bsToolWindow: Params.Style |= WS_CAPTION | WS_BORDER; break;
    case TBorderStyle::bsSizeable:
    case TBorderStyle::bsSizeToolWin: Params.Style |= WS_CAPTION | WS_THICKFRAME; break;
    case TBorderStyle::bsDialog:
      Params.Style |= WS_POPUP | WS_CAPTION;
      Params.ExStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
      break;
  }
  if (FBorderStyle == TBorderStyle::bsToolWindow || FBorderStyle == TBorderStyle::bsSizeToolWin)
    Params.ExStyle |= WS_EX_TOOLWINDOW;
  if (FBorderStyle != TBorderStyle::bsNone && FBorderIcons.Contains(TBorderIcon::biSystemMenu)) {
    Params.Style |= WS_SYSMENU;
    // Dialog and tool-window borders never get minimize or maximize boxes, whatever FBorderIcons
    // holds.
    const bool dialog = FBorderStyle == TBorderStyle::bsDialog || FBorderStyle == TBorderStyle::bsToolWindow ||
                        FBorderStyle == TBorderStyle::bsSizeToolWin;
    if (!dialog) {
      if (FBorderIcons.Contains(TBorderIcon::biMinimize)) Params.Style |= WS_MINIMIZEBOX;
      if (FBorderIcons.Contains(TBorderIcon::biMaximize)) Params.Style |= WS_MAXIMIZEBOX;
    }
    // The help button appears only without maximize and, outside dialog styles, without minimize.
    // For example, bsSizeable with biSystemMenu, biHelp and biMinimize gets no help button, while
    // bsDialog with the same icons gets one because its minimize icon is ignored.
    if (FBorderIcons.Contains(TBorderIcon::biHelp) && (dialog || !FBorderIcons.Contains(TBorderIcon::biMinimize)) &&
        !FBorderIcons.Contains(TBorderIcon::biMaximize))
      Params.ExStyle |= WS_EX_CONTEXTHELP;
  }
  if (FFormStyle == TFormStyle::fsStayOnTop) Params.ExStyle |= WS_EX_TOPMOST;
  if (FAlphaBlend) Params.ExStyle |= WS_EX_LAYERED;
  // The default positions let the system choose the position, the size or both through
  // CW_USEDEFAULT.
  switch (FPosition) {
    case TPosition::poDefault:
      Params.X = CW_USEDEFAULT;
      Params.Width = CW_USEDEFAULT;
      break;
    case TPosition::poDefaultPosOnly: Params.X = CW_USEDEFAULT; break;
    case TPosition::poDefaultSizeOnly: Params.Width = CW_USEDEFAULT; break;
    default: break;
  }
  if (FFormStyle == TFormStyle::fsMDIChild) MDIChildParams(Params);
}

void TCustomForm::CreateWnd() {
  TScrollingWinControl::CreateWnd();
  // MDI registration and the client window are created once the frame window exists.
  RegisterMDIChild();
  CreateMDIClient();
  // WPARAM 1 sets the large icon. An empty icon is not sent at creation.
  if (!FIcon->Empty()) SendMessage(FHandle, WM_SETICON, 1, reinterpret_cast<LPARAM>(FIcon->Handle()));
  if (FAlphaBlend) SetLayeredWindowAttributes(FHandle, 0, FAlphaBlendValue, LWA_ALPHA);
  // A client size given before the window existed (unless the size was set
  // again since) becomes the real client size now that the frame is known.
  if (FClientSizeWanted) {
    FClientSizeWanted = false;
    if (FWidth == FWantedClientSize.X && FHeight == FWantedClientSize.Y) TControl::SetClientSize(FWantedClientSize);
  }
}

void TCustomForm::DestroyWnd() {
  // The MDI client and the canvas's device context are released before the window itself is
  // destroyed.
  DestroyMDIClient();
  FCanvas->FreeHandle();
  TScrollingWinControl::DestroyWnd();
}

void TCustomForm::SetClientSize(const TPoint& Value) {
  // With a window, the frame size is known and the base class turns the client size into outer
  // bounds directly.
  if (FHandle != nullptr) {
    TControl::SetClientSize(Value);
    return;
  }
  // The frame is known once the window exists; until then the size stands
  // in for the client size and is corrected when the window is made.
  FClientSizeWanted = true;
  FWantedClientSize = Value;
  // Until the window exists, the outer size equals the client size; CreateWnd compares against
  // these values to see whether they were changed since.
  SetBounds(FLeft, FTop, Value.X, Value.Y);
}

void TCustomForm::Notification(TComponent* AComponent, TOperation Operation) {
  TScrollingWinControl::Notification(AComponent, Operation);
  // Only removals matter: each pointer to a component that is going is cleared so it is never used
  // after free.
  if (Operation != TOperation::opRemove) return;
  if (AComponent == FMenuComponent) {
    FMenu = nullptr;
    FMenuComponent = nullptr;
    // The frame is recalculated so the menu bar area disappears. This is skipped while the form
    // itself is being destroyed.
    if (FHandle != nullptr && !ComponentState().Contains(TComponentStateItem::csDestroying))
      SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (AComponent == FWindowMenuComponent) {
    FWindowMenu = nullptr;
    FWindowMenuComponent = nullptr;
  }
  if (AComponent == static_cast<TComponent*>(FActiveControl)) FActiveControl = nullptr;
  if (AComponent == static_cast<TComponent*>(FFocusedControl)) FFocusedControl = nullptr;
}

// ================================================================================
// Properties
// ================================================================================

void TCustomForm::SetBorderStyle(TBorderStyle Value) {
  // Border style and border icons are read only in CreateParams, so a change takes effect by
  // recreating the window.
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  RecreateWnd();
}

void TCustomForm::SetBorderIcons(TBorderIcons Value) {
  if (FBorderIcons == Value) return;
  FBorderIcons = Value;
  RecreateWnd();
}

void TCustomForm::SetFormStyle(TFormStyle Value) {
  if (FFormStyle == Value) return;
  // wasOnTop is taken before FFormStyle changes, so the topmost switch below can compare old and
  // new styles.
  const bool wasOnTop = FFormStyle == TFormStyle::fsStayOnTop;
  // The window changes kind when a frame gets or loses its client window,
  // or a child moves into or out of the frame's client.
  const bool hasFrame = MDIFrameForChild() != nullptr && MDIFrameForChild() != this;
  auto windowKind = [&](TFormStyle S) {
    return S == TFormStyle::fsMDIForm || (S == TFormStyle::fsMDIChild && hasFrame);
  };
  // For example, changing fsNormal to fsStayOnTop needs no new window and is done by SetWindowPos
  // below, while any change to or from fsMDIForm recreates the window.
  const bool recreate = windowKind(FFormStyle) || windowKind(Value);
  // A child leaves its frame's registration before the style changes, so the frame no longer lists
  // a form that is no longer an MDI child.
  if (FFormStyle == TFormStyle::fsMDIChild) UnregisterMDIChild();
  FFormStyle = Value;
  if (FHandle != nullptr && recreate) {
    RecreateWnd();
    return;
  }
  const bool onTop = Value == TFormStyle::fsStayOnTop;
  // Only a top-level window with a handle changes its topmost state, and only when the style moves
  // into or out of fsStayOnTop.
  if (FHandle != nullptr && FParent == nullptr && wasOnTop != onTop)
    SetWindowPos(FHandle, onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TCustomForm::SetWindowState(TWindowState Value) {
  if (FWindowState == Value) return;
  FWindowState = Value;
  ApplyWindowState();
}

void TCustomForm::ApplyWindowState() {
  // Without a window, or while not shown, the state is only stored; CMShowingChanged picks it up
  // when the form is shown.
  if (FHandle == nullptr || !FShowing) return;
  switch (FWindowState) {
    case TWindowState::wsNormal: ShowWindow(FHandle, SW_SHOWNORMAL); break;
    case TWindowState::wsMinimized: ShowWindow(FHandle, SW_MINIMIZE); break;
    case TWindowState::wsMaximized: ShowWindow(FHandle, SW_SHOWMAXIMIZED); break;
  }
}

void TCustomForm::SetIcon(TIcon* Value) {
  FIcon->Assign(Value);
  // An empty icon sends a null handle, which removes the icon from the window instead of leaving
  // the old one.
  if (FHandle != nullptr)
    SendMessage(FHandle, WM_SETICON, 1, reinterpret_cast<LPARAM>(FIcon->Empty() ? nullptr : FIcon->Handle()));
  Perform(CM_ICONCHANGED, 0, 0);
}

void TCustomForm::SetAlphaBlend(bool Value) {
  if (FAlphaBlend == Value) return;
  FAlphaBlend = Value;
  if (FHandle != nullptr) {
    // The layered bit is switched on the existing window in place, without recreating it. Turning
    // it off needs no alpha call.
    intptr_t ex = GetWindowLong(FHandle, GWL_EXSTYLE);
    SetWindowLong(FHandle, GWL_EXSTYLE, Value ? (ex | WS_EX_LAYERED) : (ex & ~intptr_t(WS_EX_LAYERED)));
    if (Value) SetLayeredWindowAttributes(FHandle, 0, FAlphaBlendValue, LWA_ALPHA);
  }
}

void TCustomForm::SetAlphaBlendValue(uint8_t Value) {
  if (FAlphaBlendValue == Value) return;
  FAlphaBlendValue = Value;
  // The value is stored always, but is applied only while blending is on and a window exists.
  if (FHandle != nullptr && FAlphaBlend) SetLayeredWindowAttributes(FHandle, 0, Value, LWA_ALPHA);
}

TMonitor* TCustomForm::Monitor() {
  if (Screen == nullptr) return nullptr;
  // Handle() may create the window so the nearest monitor can be found.
  return Screen->MonitorFromWindow(Handle(), TMonitorDefaultTo::mdNearest);
}

void TCustomForm::AssignMenu(TMainMenu* Menu, TComponent* AsComponent) {
  // The component stands for the menu's identity; assigning the same one again does nothing.
  if (FMenuComponent == AsComponent) return;
  // Free notification is moved from the old component to the new one, so Notification can clear
  // FMenu when its component goes.
  if (FMenuComponent != nullptr) FMenuComponent->RemoveFreeNotification(this);
  FMenu = Menu;
  FMenuComponent = AsComponent;
  if (AsComponent != nullptr) AsComponent->FreeNotification(this);
  if (FHandle != nullptr) {
    // The frame is recalculated and repainted so the menu bar appears or vanishes at once.
    SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RedrawWindow(FHandle, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
  }
}

// ================================================================================
// Showing
// ================================================================================

void TCustomForm::Show() {
  // SetVisible runs OnShow; if that freed the form, nothing more may touch this.
  if (!Survives([this] { SetVisible(true); })) return;  // OnShow freed it
  BringToFront();
  // An MDI child also becomes the frame's active child.
  if (FMDIFrame != nullptr) FMDIFrame->MDIActivate(this);
}

void TCustomForm::Hide() { SetVisible(false); }

void TCustomForm::DoShow() { FireEvent(OnShow, this); }

void TCustomForm::DoHide() { FireEvent(OnHide, this); }

void TCustomForm::PlaceOnShow() {
  // Only top-level forms are placed, and only when a screen exists.
  if (FParent != nullptr || Screen == nullptr) return;
  auto centerOn = [&](const TRect& r) {
    // For example, a 320x240 form centred on a monitor of 0,0,1920,1080 gets left (1920-320)/2 =
    // 800 and top (1080-240)/2 = 420, keeping its size.
    SetBounds(r.Left + (r.Width() - FWidth) / 2, r.Top + (r.Height() - FHeight) / 2, FWidth, FHeight);
  };
  auto monitorRect = [&]() -> TRect {
    TMonitor* m = nullptr;
    switch (FDefaultMonitor) {
      case TDefaultMonitor::dmDesktop: return Screen->DesktopRect();
      case TDefaultMonitor::dmPrimary: m = Screen->PrimaryMonitor(); break;
      case TDefaultMonitor::dmMainForm:
        if (Application != nullptr && Application->MainForm() != nullptr && Application->MainForm()->HandleAllocated())
          m = Screen->MonitorFromWindow(Application->MainForm()->Handle());
        break;
      case TDefaultMonitor::dmActiveForm:
        if (Screen->ActiveCustomForm() != nullptr && Screen->ActiveCustomForm() != this &&
            Screen->ActiveCustomForm()->HandleAllocated())
          m = Screen->MonitorFromWindow(Screen->ActiveCustomForm()->Handle());
        break;
    }
    // Any case that found no monitor (no main form window, no other active form) falls back to the
    // primary monitor, then to the desktop.
    if (m == nullptr) m = Screen->PrimaryMonitor();
    return m != nullptr ? m->BoundsRect() : Screen->DesktopRect();
  };
  TCustomForm* over = nullptr;
  switch (FPosition) {
    case TPosition::poScreenCenter: centerOn(monitorRect()); break;
    case TPosition::poDesktopCenter: centerOn(Screen->DesktopRect()); break;
    // Owner-centre tries the owner form first and, through fallthrough, uses the main form when
    // the owner is not a form.
    case TPosition::poOwnerFormCenter: over = dynamic_cast<TCustomForm*>(Owner()); [[fallthrough]];
    case TPosition::poMainFormCenter:
      if (over == nullptr && Application != nullptr) over = Application->MainForm();
      // The form never centres on itself or on a hidden form; it centres on a monitor instead.
      if (over != nullptr && over != this && over->Visible())
        centerOn(over->BoundsRect());
      else
        centerOn(monitorRect());
      break;
    default: break;
  }
}

void TCustomForm::CMShowingChanged(TMessage& Message) {
  // fsShowing makes a nested show or hide from OnShow or OnHide an error instead of recursion.
  if (FFormState.Contains(TFormStateItem::fsShowing))
    throw EInvalidOperation("Cannot change Visible in OnShow or OnHide");
  FFormState.Include(TFormStateItem::fsShowing);
  // The reference turns false if the form is freed, so the cleanup and the checks after each
  // handler never touch freed memory.
  TComponentRef<TCustomForm> self(this);
  auto cleanup = ScopeExit([&] {
    if (self) FFormState.Exclude(TFormStateItem::fsShowing);
  });
  if (FShowing) {
    // A window being recreated is re-shown without firing OnShow again.
    if (!FRecreating) VclGuard(this, [&] { DoShow(); });
    if (!self) return;
    if (FParent != nullptr || FParentWindow != nullptr) {
      TScrollingWinControl::Dispatch(Message);
    } else {
      PlaceOnShow();
      // A minimized form is shown without taking activation; any other state is shown and
      // activated.
      int32_t cmd = SW_SHOWNORMAL;
      if (FWindowState == TWindowState::wsMaximized) cmd = SW_SHOWMAXIMIZED;
      if (FWindowState == TWindowState::wsMinimized) cmd = SW_SHOWMINNOACTIVE;
      // The activation that comes with it fires OnActivate, which may free the form.
      if (!Survives([&] { ShowWindow(FHandle, cmd); })) return;
      MDIChildVisibilityChanged();
    }
  } else {
    VclGuard(this, [&] { DoHide(); });
    if (!self) return;
    // A modal form is hidden with SWP_NOACTIVATE, so hiding it does not activate another window by
    // itself; ShowModal restores activation afterwards.
    if (FParent != nullptr || FParentWindow != nullptr)
      TScrollingWinControl::Dispatch(Message);
    else if (FFormState.Contains(TFormStateItem::fsModal))
      SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                   SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    else if (!Survives([this] { ShowWindow(FHandle, SW_HIDE); }))
      return;  // OnDeactivate freed it
    MDIChildVisibilityChanged();
  }
}

void TCustomForm::CMVisibleChanged(TMessage& Message) {
  // fsVisible mirrors FVisible before the inherited handling runs.
  if (FVisible)
    FFormState.Include(TFormStateItem::fsVisible);
  else
    FFormState.Exclude(TFormStateItem::fsVisible);
  TScrollingWinControl::Dispatch(Message);
}

// ================================================================================
// Closing
// ================================================================================

bool TCustomForm::CloseQuery() {
  // The form may close unless an OnCloseQuery handler sets canClose to false.
  bool canClose = true;
  FireEvent(OnCloseQuery, this, canClose);
  return canClose;
}

void TCustomForm::DoClose(TCloseAction& Action) { FireEvent(OnClose, this, Action); }

void TCustomForm::Close() {
  // A modal form does not close here; the modal result ends ShowModal's loop, which then runs
  // CloseModal.
  if (FFormState.Contains(TFormStateItem::fsModal)) {
    FModalResult = mrCancel;
    return;
  }
  // OnCloseQuery and OnClose may free the form.
  bool canClose = false;
  if (!Survives([&] { canClose = CloseQuery(); }) || !canClose) return;
  // Without an OnClose handler, the action stays caHide.
  TCloseAction action = TCloseAction::caHide;
  if (!Survives([&] { DoClose(action); }) || action == TCloseAction::caNone) return;
  // Closing the main form ends the application for any action but caNone, which has already
  // returned.
  if (Application != nullptr && Application->MainForm() == this)
    Application->Terminate();
  else if (action == TCloseAction::caHide)
    Hide();
  else if (action == TCloseAction::caMinimize)
    SetWindowState(TWindowState::wsMinimized);
  else
    Release();
}

void TCustomForm::Release() {
  // A form already being destroyed is not released twice.
  if (ComponentState().Contains(TComponentStateItem::csDestroying)) return;
  // Release posts instead of deleting, so the form goes only after the current message has been
  // handled. Handle() may create a window for the message.
  PostMessage(Handle(), CM_RELEASE, 0, 0);
}

void TCustomForm::CMRelease(TMessage&) {
  // Setting mrCancel only when no result is set keeps a result the user already chose.
  if (FFormState.Contains(TFormStateItem::fsModal)) {
    // ShowModal is still on the stack: it ends the loop and releases then.
    FReleasePending = true;
    if (FModalResult == mrNone) FModalResult = mrCancel;
    return;
  }
  // A handler of this form is still running further up (it pumped
  // messages): the form goes when it has returned.
  if (VclFormBusy(this, 1) && Application != nullptr) {
    Application->DeferRelease(this);
    return;
  }
  delete this;
}

void TCustomForm::CloseModal() {
  TComponentRef<TCustomForm> self(this);
  try {
    TCloseAction action = TCloseAction::caNone;
    bool canClose = false;
    // Deletion is checked after CloseQuery. DoClose changes the action only when the query allowed
    // closing, so a veto leaves caNone.
    if (Survives([&] { canClose = CloseQuery(); }) && canClose) {
      action = TCloseAction::caHide;
      DoClose(action);
    }
    if (!self) return;
    switch (action) {
      // caNone clears the modal result so the loop keeps running. caFree releases through a post,
      // which CMRelease turns into FReleasePending while modal. caHide and caMinimize need
      // nothing, since the loop ends and hides the form.
      case TCloseAction::caNone: FModalResult = mrNone; break;
      case TCloseAction::caFree: Release(); break;
      default: break;
    }
  } catch (...) {
    // An exception in a handler keeps the form open and is reported through the application.
    if (self) FModalResult = mrNone;
    if (Application != nullptr) Application->HandleException(this);
  }
}

TModalResult TCustomForm::ShowModal() {
  // Only a hidden, enabled, non-MDI-child form that is not already modal can be shown modally.
  if (FVisible || !Enabled() || FFormState.Contains(TFormStateItem::fsModal) || FFormStyle == TFormStyle::fsMDIChild)
    throw EInvalidOperation("Cannot make a visible window modal");
  if (Application == nullptr) throw EInvalidOperation("Cannot make a window modal without an application");
  // A window holding the mouse capture is told to cancel its mode first, so no drag or menu keeps
  // running behind the modal form.
  if (HWND capture = GetCapture()) SendMessage(capture, WM_CANCELMODE, 0, 0);
  ReleaseCapture();
  TComponentRef<TCustomForm> self(this);
  FFormState.Include(TFormStateItem::fsModal);
  HWND activeWindow = GetActiveWindow();
  const TCursor savedCursor = Screen != nullptr ? Screen->Cursor() : crDefault;
  if (Screen != nullptr) Screen->SetCursor(crDefault);
  // Handle() creates the form's window here, so the form is the one window left enabled.
  std::vector<HWND> disabled = DisableTaskWindows(Handle());
  TModalResult result = mrCancel;
  // The modal form's activation is announced here, once; the form that had
  // the focus gets it back afterwards without a new OnActivate.
  TCustomForm* savedFocusedForm = Screen != nullptr ? Screen->FFocusedForm : nullptr;
  TComponentRef<TCustomForm> savedFocusedRef(savedFocusedForm);
  if (Screen != nullptr) Screen->FFocusedForm = this;

  // The order matters: other windows are enabled before the form hides, so activation has an
  // enabled window to return to. Release runs only after fsModal is cleared, so CMRelease deletes
  // instead of deferring.
  auto finish = [&]() {
    EnableTaskWindows(disabled);
    if (Screen != nullptr) Screen->FFocusedForm = savedFocusedRef.Get();
    if (self) {
      VclGuard(this, [&] { Hide(); });
    }
    if (Screen != nullptr) Screen->SetCursor(savedCursor);
    if (activeWindow != nullptr && IsWindow(activeWindow)) SetActiveWindow(activeWindow);
    if (self) {
      FFormState.Exclude(TFormStateItem::fsModal);
      if (FReleasePending) {
        FReleasePending = false;
        Release();
      }
    }
  };

  {
    // The cleanup runs finish on every exit, including an exception from the message loop.
    auto cleanup = ScopeExit([&] { finish(); });
    Show();
    // CM_ACTIVATE is sent directly because FFocusedForm was already set to this form, so
    // SetFocusedControl does not announce it.
    if (self) SendMessage(FHandle, CM_ACTIVATE, 0, 0);
    if (self) FModalResult = mrNone;
    while (self) {
      Application->HandleMessage();
      if (!self) break;
      // A terminating application ends the loop with mrCancel without asking CloseQuery.
      if (Application->Terminated())
        FModalResult = mrCancel;
      else if (FModalResult != mrNone)
        CloseModal();
      // A veto leaves mrNone and the loop waits for the next message.
      if (!self || FModalResult != mrNone) break;
    }
    if (self) {
      result = FModalResult;
      // When another window took activation during the loop, the saved active window is not forced
      // back.
      if (FHandle != nullptr && GetActiveWindow() != FHandle) activeWindow = nullptr;
      SendMessage(FHandle, CM_DEACTIVATE, 0, 0);
    }
  }
  return result;
}

// ================================================================================
// Activation and focus
// ================================================================================

void TCustomForm::SetActive(bool Value) {
  FActive = Value;
  if (!Value) return;
  // A form activated without an active control gets one from FindNextControl, searched from the
  // start.
  if (FActiveControl == nullptr) FActiveControl = FindNextControl(nullptr, true, true, false);
  SetWindowFocus();
}

void TCustomForm::SetWindowFocus() {
  HWND focus = nullptr;
  // A control that cannot take the focus yields to the form's own window.
  if (FActiveControl != nullptr && FActiveControl->CanFocus())
    focus = FActiveControl->Handle();
  else
    focus = Handle();
  // Focus is set only when it would change, which avoids needless focus messages.
  if (focus != nullptr && focus != GetFocus()) ::SetFocus(focus);
}

void TCustomForm::SetActiveControl(TWinControl* Control) {
  if (FActiveControl == Control) return;
  // The control must be focusable and belong to this form, and not be the form itself. Null is
  // allowed and clears the active control.
  if (Control != nullptr && (Control == this || GetParentForm(Control) != this || !Control->CanFocus()))
    throw EInvalidOperation("Cannot focus a disabled or invisible window");
  FActiveControl = Control;
  if (FActive) SetWindowFocus();
}

void TCustomForm::FocusControl(TWinControl* Control) {
  const bool wasActive = FActive;
  // Moving the focus fires OnExit and OnEnter, which may free the form.
  if (!Survives([&] { SetActiveControl(Control); })) return;
  // A form that was inactive before is also activated; SetFocus does nothing if it became active
  // meanwhile.
  if (!wasActive) SetFocus();
}

void TCustomForm::SetFocus() {
  if (FActive) return;
  if (!(FVisible && Enabled())) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  SetWindowFocus();
}

bool TCustomForm::CanFocus() { return FVisible && Enabled(); }

bool TCustomForm::SetFocusedControl(TWinControl* Control) {
  // Every call bumps the counter, including nested calls from enter or exit handlers; send
  // compares it to spot them.
  ++gFocusCount;
  // Windows going away hand the focus around; a dying form or control takes
  // no part in that.
  if (VclRecreatingFocus > 0 || ComponentState().Contains(TComponentStateItem::csDestroying) ||
      Control->ComponentState().Contains(TComponentStateItem::csDestroying))
    return true;
  if (Control != this)
    FActiveControl = Control;
  else
    FActiveControl = nullptr;
  if (Screen != nullptr) Screen->SetActive(this, Control);
  // A nested call for the same control that is already being focused returns false, so the walk
  // does not run twice.
  if (Control->FControlState.Contains(TControlStateItem::csFocusing)) return false;

  TComponentRef<TCustomForm> self(this);
  TComponentRef<TWinControl> target(Control);
  // send answers false if the form or the target was freed, or if a handler moved the focus on. A
  // freed recipient is skipped.
  auto send = [&](TWinControl* c, uint32_t msg) {
    const int32_t count = gFocusCount;
    TComponentRef<TWinControl> ref(c);
    if (ref) c->Perform(msg, 0, 0);
    return self && target && count == gFocusCount;
  };

  Control->FControlState.Include(TControlStateItem::csFocusing);
  bool ok = false;
  {
    auto cleanup = ScopeExit([&] {
      if (target) Control->FControlState.Exclude(TControlStateItem::csFocusing);
    });
    // The do/while(false) lets each failed step break out to the cleanup.
    do {
      // Moving focus into another form deactivates the old one first; FFocusedForm is cleared
      // before its CM_DEACTIVATE so a nested call sees no stale form.
      if (Screen != nullptr && Screen->FFocusedForm != this) {
        if (TCustomForm* old = Screen->FFocusedForm) {
          Screen->FFocusedForm = nullptr;
          if (!send(old, CM_DEACTIVATE)) break;
        }
        Screen->FFocusedForm = this;
        if (!send(this, CM_ACTIVATE)) break;
      }
      if (FFocusedControl == nullptr) FFocusedControl = this;
      if (FFocusedControl != Control) {
        bool aborted = false;
        // FFocusedControl moves to the parent before CM_EXIT is sent. For example, from Edit1 in
        // Panel1 to Edit2 in Panel2: Edit1 and Panel1 get CM_EXIT and the walk stops at the form,
        // which contains Edit2.
        while (FFocusedControl != nullptr && !FFocusedControl->ContainsControl(Control)) {
          TWinControl* leaving = FFocusedControl;
          FFocusedControl = FFocusedControl->Parent();
          if (!send(leaving, CM_EXIT)) {
            aborted = true;
            break;
          }
        }
        if (aborted) break;
        if (FFocusedControl == nullptr) FFocusedControl = this;
        while (FFocusedControl != Control) {
          TWinControl* t = Control;
          while (t->Parent() != nullptr && t->Parent() != FFocusedControl) t = t->Parent();
          FFocusedControl = t;
          if (!send(t, CM_ENTER)) {
            aborted = true;
            break;
          }
        }
        if (aborted) break;
        for (TWinControl* p = Control->Parent(); p != nullptr; p = p->Parent())
          if (auto* s = dynamic_cast<TScrollingWinControl*>(p)) s->ScrollInView(Control);
        Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(Control));
      }
      ok = true;
    } while (false);
  }
  return ok && self;
}

void TCustomForm::DefocusControl(TWinControl* Control, bool Removing) {
  // When the control being removed holds the focused control, the focus record moves to its
  // parent.
  if (Removing && Control->ContainsControl(FFocusedControl)) FFocusedControl = Control->Parent();
  if (Screen != nullptr && Control->ContainsControl(Screen->FActiveControl)) Screen->FActiveControl = nullptr;
  // Losing the active control refocuses the form's window while the form is active and not being
  // destroyed.
  if (Control->ContainsControl(FActiveControl)) {
    FActiveControl = nullptr;
    if (FActive && !ComponentState().Contains(TComponentStateItem::csDestroying)) SetWindowFocus();
  }
}

void TCustomForm::Activate() { FireEvent(OnActivate, this); }

void TCustomForm::Deactivate() { FireEvent(OnDeactivate, this); }

void TCustomForm::CMActivate(TMessage&) { Activate(); }
void TCustomForm::CMDeactivate(TMessage&) { Deactivate(); }

void TCustomForm::WMActivate(TMessage& Message) {
  const uint32_t state = LOWORD(Message.WParam);
  const bool minimized = HIWORD(Message.WParam) != 0;
  // A minimized window that is activated is only marked active; focus is not placed in a minimized
  // window.
  if (state == WA_INACTIVE)
    SetActive(false);
  else if (!minimized)
    SetActive(true);
  else
    FActive = true;
}

// ================================================================================
// Keys and short-cuts
// ================================================================================

bool TCustomForm::IsShortCut(TWMKey& Message) {
  // Through a copy: a component that installed the handler may go with it.
  bool handled = false;
  // The menu is asked only when FireEvent answers true and the handler left handled false.
  if (FireEvent(OnShortCut, Message, handled) && !handled && FMenu != nullptr) handled = MenuIsShortCut(FMenu, Message);
  return handled;
}

void TCustomForm::CMDialogKey(TMessage& Message) {
  // A negative key state means pressed; with Alt held, nothing is navigated here and the key goes
  // on.
  if (GetKeyState(VK_MENU) >= 0) {
    switch (Message.WParam) {
      case VK_TAB:
        if (GetKeyState(VK_CONTROL) >= 0) {
          // Tab moves forward and Shift+Tab backward; Ctrl+Tab is left to the inherited handling.
          SelectNext(FActiveControl, GetKeyState(VK_SHIFT) >= 0, true);
          Message.Result = 1;
          return;
        }
        break;
      case VK_LEFT:
      case VK_RIGHT:
      case VK_UP:
      case VK_DOWN:
        if (FActiveControl != nullptr && FActiveControl->Parent() != nullptr) {
          // Arrow keys move among the active control's siblings, Right and Down forward, without
          // using the tab order. With no active control, the key is consumed without a result.
          FActiveControl->Parent()->SelectNext(FActiveControl, Message.WParam == VK_RIGHT || Message.WParam == VK_DOWN,
                                               false);
          Message.Result = 1;
        }
        return;
      default: break;
    }
  }
  TScrollingWinControl::Dispatch(Message);
}

// An action's OnUpdate may free controls on the way, or the form.
void TCustomForm::UpdateActions() {
  // Hidden forms are not asked to update their actions.
  if (!FShowing) return;
  const TComponentRef<TCustomForm> self(this);
  InitiateAction();
  std::function<void(TWinControl*)> walk = [&](TWinControl* container) {
    const TComponentRef<TWinControl> box(container);
    // Both references and ControlCount are checked again on each pass, so a handler that frees
    // controls, the container or the form ends the loop.
    for (int32_t i = 0; self && box && i < container->ControlCount(); ++i) {
      TControl* c = container->Controls(i);
      const TComponentRef<TControl> ref(c);
      if (c->ControlStyle().Contains(TControlStyleItem::csActionClient) && c->Visible()) c->InitiateAction();
      // The child is read through its reference, so a control freed by its own OnUpdate is not
      // walked into.
      if (auto* w = dynamic_cast<TWinControl*>(ref.Get())) walk(w);
    }
  };
  walk(this);
}

// ================================================================================
// Messages
// ================================================================================

void TCustomForm::Paint() { FireEvent(OnPaint, this); }

void TCustomForm::PaintWindow(HDC DC) {
  // The canvas is locked and draws on the window's device context only for the length of Paint.
  FCanvas->Lock();
  FCanvas->SetHandle(DC);
  const TComponentRef<TCustomForm> self(this);  // OnPaint may free it, the canvas with it
  auto cleanup = ScopeExit([&] {
    // If OnPaint freed the form, its canvas went with it and must not be touched.
    if (!self) return;
    FCanvas->SetHandle(nullptr);
    FCanvas->Unlock();
  });
  Paint();
}

void TCustomForm::WMClose(TMessage&) { Close(); }

void TCustomForm::WMCommand(TMessage& Message) {
  // A zero LPARAM marks a command from a menu rather than from a control; menu commands go to the
  // menu first.
  if (Message.LParam == 0 && FMenu != nullptr && MenuDispatchCommand(FMenu, LOWORD(Message.WParam))) return;
  TScrollingWinControl::Dispatch(Message);
}

void TCustomForm::WMSysCommand(TMessage& Message) {
  // The mask drops the low four bits the system uses internally. Minimizing the main form
  // minimizes the application instead.
  if ((Message.WParam & 0xFFF0) == SC_MINIMIZE && Application != nullptr && Application->MainForm() == this) {
    Application->Minimize();
    return;
  }
  TScrollingWinControl::Dispatch(Message);
}

// A hidden form whose window is shown by ShowWindow itself, as the desktop
// does when it brings up a window the program hid (a task list that kept
// it), is visible again as its window is: a later hide then hides it.
void TCustomForm::WMShowWindow(TMessage& Message) {
  // A zero LPARAM means the message came from a ShowWindow call rather than from a parent or owner
  // change.
  if (Message.WParam != 0 && Message.LParam == 0 && !FVisible && !FShowing && FParent == nullptr &&
      FParentWindow == nullptr && !FFormState.Contains(TFormStateItem::fsShowing) &&
      !ComponentState().Contains(TComponentStateItem::csDestroying)) {
    FVisible = true;
    FShowing = true;
    FFormState.Include(TFormStateItem::fsVisible);
  }
  TScrollingWinControl::Dispatch(Message);
}

void TCustomForm::WMGetMinMaxInfo(TMessage& Message) {
  // The system's defaults are filled in first; a limit of zero or less leaves the default for that
  // value.
  DefaultHandler(Message);
  auto* mmi = reinterpret_cast<MINMAXINFO*>(Message.LParam);
  if (mmi == nullptr) return;
  // The limits the form keeps to itself (ConstrainedResize may shape them)
  // are the ones the window system keeps to when the user sizes it.
  TSizeConstraints* c = Constraints();
  int32_t minW = c->MinWidth(), minH = c->MinHeight(), maxW = c->MaxWidth(), maxH = c->MaxHeight();
  ConstrainedResize(minW, minH, maxW, maxH);
  if (minW > 0) mmi->ptMinTrackSize.X = minW;
  if (minH > 0) mmi->ptMinTrackSize.Y = minH;
  if (maxW > 0) mmi->ptMaxTrackSize.X = maxW;
  if (maxH > 0) mmi->ptMaxTrackSize.Y = maxH;
}

void TCustomForm::WndProc(TMessage& Message) {
  // An MDI child first passes the message to MDIChildPress, whose activation may free the form.
  if (FMDIFrame != nullptr && !Survives([&] { MDIChildPress(Message); })) return;  // its activation freed it
  if (FMenu != nullptr) {
    switch (Message.Msg) {
      case WM_NCCALCSIZE:
      case WM_NCPAINT:
      case WM_NCHITTEST:
      case WM_NCMOUSEMOVE:
      case WM_NCLBUTTONDOWN:
      case WM_NCLBUTTONUP:
      case WM_NCLBUTTONDBLCLK:
      case WM_NCACTIVATE:
      case WM_SYSCOMMAND:
      case WM_SYSCHAR:
      case CM_MENUCHANGED:
        // With a menu, frame and system messages go to the menu bar first; one it handles goes no
        // further.
        if (MenuBarMessage(this, FMenu, Message)) return;
        break;
      default: break;
    }
  }
  TScrollingWinControl::WndProc(Message);
}

void TCustomForm::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ACTIVATE: WMActivate(Message); return;
    case WM_CLOSE: WMClose(Message); return;
    case WM_COMMAND: WMCommand(Message); return;
    case WM_SYSCOMMAND: WMSysCommand(Message); return;
    case WM_SHOWWINDOW: WMShowWindow(Message); return;
    case WM_GETMINMAXINFO: WMGetMinMaxInfo(Message); return;
    case WM_MOUSEACTIVATE: WMMouseActivate(Message); return;
    case WM_ACTIVATEAPP:
      // Every top-level window hears it; the application reacts once.
      if (Application != nullptr && Application->FActive != (Message.WParam != 0)) {
        Application->FActive = Message.WParam != 0;
        TApplication* app = Application;
        // The handler may free this form.
        if (!Survives([&] {
              VclGuard(this, [&] { app->FireEvent(app->FActive ? app->OnActivate : app->OnDeactivate, app); });
            }))
          return;
      }
      TScrollingWinControl::Dispatch(Message);
      return;
    case WM_SIZE:
      // Only a top-level form tracks its window state from sizing; other WM_SIZE codes leave it
      // unchanged.
      if (FParent == nullptr) {
        if (Message.WParam == SIZE_MINIMIZED)
          FWindowState = TWindowState::wsMinimized;
        else if (Message.WParam == SIZE_MAXIMIZED)
          FWindowState = TWindowState::wsMaximized;
        else if (Message.WParam == SIZE_RESTORED)
          FWindowState = TWindowState::wsNormal;
      }
      TScrollingWinControl::Dispatch(Message);
      return;
    case WM_PAINT: {
      // The earlier flag state is restored, so a nested paint does not clear csCustomPaint for the
      // outer one.
      const bool had = FControlState.Contains(TControlStateItem::csCustomPaint);
      FControlState.Include(TControlStateItem::csCustomPaint);
      const TComponentRef<TCustomForm> self(this);  // OnPaint may free it
      auto cleanup = ScopeExit([&] {
        if (self && !had) FControlState.Exclude(TControlStateItem::csCustomPaint);
      });
      TScrollingWinControl::Dispatch(Message);
      return;
    }
    case CM_SHOWINGCHANGED: CMShowingChanged(Message); return;
    case CM_VISIBLECHANGED: CMVisibleChanged(Message); return;
    case CM_DIALOGKEY: CMDialogKey(Message); return;
    case CM_ACTIVATE: CMActivate(Message); return;
    case CM_DEACTIVATE: CMDeactivate(Message); return;
    case CM_RELEASE: CMRelease(Message); return;
    case CM_MENUCHANGED:
      // A changed menu changes the frame, so the non-client area is recalculated.
      if (FHandle != nullptr)
        SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return;
    default: TScrollingWinControl::Dispatch(Message); return;
  }
}
