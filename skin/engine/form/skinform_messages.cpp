// The form's replaced window procedure: the menu-closing pre-step, one row
// per message, and the frame's share of the non-client mouse messages after
// the form has seen them.
#include <utility>

#include "platform/gui/gdi.h"
#include "platform/rtl/scopeguard.h"
#include "platform/vcl/messages.h"
#include "skin/engine/data/skinmessages.h"
#include "skin/engine/form/skinform.h"

namespace {

bool IsNCMouseMessage(uint32_t Msg) {
  return (Msg >= WM_NCMOUSEMOVE && Msg <= WM_NCRBUTTONDBLCLK) || Msg == WM_LBUTTONUP || Msg == WM_RBUTTONUP;
}

TCustomForm* MainForm() { return Application != nullptr ? Application->MainForm() : nullptr; }

}  // namespace

bool TbsSkinForm::CallOld(TMessage& Message) {
  if (FPass != nullptr) FPass->Passed = true;
  return FWindowHookId == 0 || FOwnerForm->CallNextWindowProc(FWindowHookId, Message);
}

void TbsSkinForm::PassOn(TMessage& Message) {
  if (CallOld(Message) && IsNCMouseMessage(Message.Msg)) NCMouseAfterOld(Message);
}

// A handler run by the component's share may free it: the message then goes
// on to the form all the same, unless the share passed it on already. (A
// component already being destroyed stands until its destructor ends.)
void TbsSkinForm::FormWindowProc(TMessage& Message) {
  const bool dying = ComponentState().Contains(TComponentStateItem::csDestroying);
  const TComponentRef<TbsSkinForm> self(this);
  THookPass pass{FOwnerForm, FWindowHookId};
  THookPass* const outer = std::exchange(FPass, &pass);
  auto restore = ScopeExit([&] {
    if (dying || self) FPass = outer;
  });
  FormMessage(Message);
  if (!dying && !self && !pass.Passed && pass.Id != 0 && pass.Form) pass.Form->CallNextWindowProc(pass.Id, Message);
}

void TbsSkinForm::FormMessage(TMessage& Message) {
  if (IsMenuCloseMessage(Message.Msg) && !CloseMenusOnMessage()) return;
  switch (Message.Msg) {
    case WM_DESTROY: WMDestroy(Message); break;
    case WM_SIZE: WMSize(Message); break;
    case WM_ACTIVATE: WMActivate(Message); break;
    case WM_SETTEXT: WMSetText(Message); break;
    case WM_ERASEBKGND: WMEraseBkgnd(Message); break;
    case WM_SHOWWINDOW: WMShowWindow(Message); break;
    case WM_SETCURSOR: WMSetCursor(Message); break;
    case WM_MOUSEACTIVATE: WMMouseActivate(Message); break;
    case WM_GETMINMAXINFO: WMGetMinMaxInfo(Message); break;
    case WM_NCCALCSIZE: WMNCCalcSize(Message); break;
    case WM_NCHITTEST: WMNCHitTest(Message); break;
    case WM_NCPAINT: WMNCPaint(Message); break;
    case WM_NCACTIVATE: WMNCActivate(Message); break;
    case WM_SYNCPAINT: WMSyncPaint(Message); break;
    case WM_SYSCOMMAND: WMSysCommand(Message); break;
    case WM_TIMER: WMTimer(Message); break;
    case WM_ENTERSIZEMOVE: WMEnterSizeMove(Message); break;
    case WM_EXITSIZEMOVE: WMExitSizeMove(Message); break;
    case WM_SIZING: WMSizing(Message); break;
    case WM_MOVING: WMMoving(Message); break;
    case WM_NCLBUTTONDBLCLK: WMNCLButtonDblClk(Message); break;
    case WM_SKIN_BEFORECHANGE:
      if (WMSkinBeforeChange(Message)) CallOld(Message);
      break;
    case WM_SKIN_CHANGE:
      if (WMSkinChange(Message)) CallOld(Message);
      break;
    case WM_SKIN_AFTERCHANGE:
      if (WMSkinAfterChange(Message)) CallOld(Message);
      break;
    case WM_SKIN_MENUCLOSED:
      if (SkinMenuClosed()) CallOld(Message);
      break;
    case WM_SKIN_RESSTRCHANGED: UpdateObjectHints(), CallOld(Message); break;
    case WM_SKIN_SKINNABLECHANGED:
      if (Survives([&] { WMSkinnableChanged(Message); })) CallOld(Message);
      break;
    case WM_SKIN_PAINTFRAME: WMSkinPaintFrame(Message); break;
    case WM_SKIN_MDICHILDRESIZE: WMSkinMDIChildResize(Message); break;
    case WM_SKIN_MDICHILDMAXIMIZED: WMSkinMDIChildMaximized(Message); break;
    case WM_SKIN_MDICHILDRESTORED: WMSkinMDIChildRestored(Message); break;
    case CM_FOCUSCHANGED: CMFocusChanged(Message); break;
    default: PassOn(Message); break;
  }
}

// A menu bar in keyboard mode, an open skinned menu, or one the form still
// thinks open, ends before the message is handled.
bool TbsSkinForm::CloseMenusOnMessage() {
  if (ShowObjectHint && FSkinHint != nullptr) HideObjectHint();
  const bool mdiFrame = IsMDIFrame() && FOwnerForm->Visible();
  bool stands = true;
  if (FMainMenuMode && !FSkinMenuOpen) {
    stands = EndMainMenuMode();
  } else if (FSkinMenu->IsOpen) {
    stands = Survives([this] { FSkinMenu->CloseMenu(); });
  } else if (FSkinMenuOpen) {
    stands = SkinMenuClosed();
  } else if (mdiFrame) {
    if (TbsSkinForm* child = FindFormSkinForm(FOwnerForm->ActiveMDIChild()))
      stands = Survives([child] { child->CloseMenusOnMessage(); });
  }
  if (!stands) return false;
  const TComponentState state = ComponentState();
  if (mdiFrame && !state.Contains(TComponentStateItem::csDesigning) && !state.Contains(TComponentStateItem::csLoading))
    CancelFrameEditModes();
  return true;
}

// Another control of the form took the focus: the keys are its own again.
void TbsSkinForm::CMFocusChanged(TMessage& Message) {
  if ((FMainMenuMode || FSkinMenuOpen || FSkinMenu->IsOpen) && !CloseMenusOnMessage()) return;
  CallOld(Message);
}

void TbsSkinForm::WMDestroy(TMessage& Message) {
  StopTimers();
  if (IsMDIChild()) LeaveMDIFrame();
  CallOld(Message);
}

void TbsSkinForm::WMActivate(TMessage& Message) {
  if (!CallOld(Message) || !FSkinnable || !RepaintFrame()) return;
  const bool maximizedChild = IsMaximizedMDIChild();
  if (!maximizedChild) ResetObjectStates();
  if (!UpdateCaptionActive(!maximizedChild)) return;
  if (IsMDIFrame()) UpdateMDIFrameBars();
}

void TbsSkinForm::WMSetText(TMessage& Message) {
  if (!CallOld(Message) || !FSkinnable) return;
  if (FOwnerForm->BorderStyle() != TBorderStyle::bsNone && !IsMaximizedMDIChild() && !RepaintFrame()) return;
  if (!IsMDIChild()) return;
  UpdateChildMenuItemCaption();
  RepaintChildTab();
  UpdateMDIFrameBars();
}

// The client background is the skin's, whoever draws the frame.
void TbsSkinForm::WMEraseBkgnd(TMessage& Message) {
  if (IsMDIFrame()) return PassOn(Message);
  PaintClientBackground(reinterpret_cast<HDC>(Message.WParam));
  Message.Result = 1;
}

// The form's cursor over the frame, except on the sizing borders: the hit
// code is rewritten before the form (and its parent) sees it.
void TbsSkinForm::WMSetCursor(TMessage& Message) {
  if (FSkinnable && UseFormCursorInNCArea) {
    const LRESULT hit = LOWORD(static_cast<uintptr_t>(Message.LParam));
    if (hit != HTCLIENT && (hit < HTLEFT || hit > HTBOTTOMRIGHT))
      Message.LParam = MAKELPARAM(int32_t(HTCLIENT), HIWORD(static_cast<uintptr_t>(Message.LParam)));
  }
  CallOld(Message);
}

void TbsSkinForm::WMMouseActivate(TMessage& Message) {
  TCustomForm* main = MainForm();
  if (FSkinnable && IsMDIChild() && !FNCActive && main != nullptr && main->ActiveMDIChild() == FOwnerForm) {
    FNCActive = true;
    if (!UpdateCaptionActive(true)) return;
  }
  CallOld(Message);
}

void TbsSkinForm::WMGetMinMaxInfo(TMessage& Message) {
  auto* info = reinterpret_cast<MINMAXINFO*>(Message.LParam);
  if (FSkinnable && info != nullptr) {
    info->ptMinTrackSize = TPoint{GetMinWidth(), GetMinHeight()};
    info->ptMaxTrackSize = TPoint{GetMaxWidth(), GetMaxHeight()};
  }
  CallOld(Message);
}

// The frame draws its own active and inactive look: the native one is not
// drawn except for MDI windows.
void TbsSkinForm::WMNCActivate(TMessage& Message) {
  if (!FSkinnable) return PassOn(Message);
  if (FSkinMenu->IsOpen && !Survives([this] { FSkinMenu->CloseMenu(); })) return;
  FNCActive = Message.WParam != 0;
  if (!IsMDIChild() && (!IsMDIFrame() || FNewOS))
    Message.Result = 1;
  else if (!CallOld(Message))
    return;
  const bool plain = FOwnerForm->BorderStyle() == TBorderStyle::bsNone || IsMaximizedMDIChild();
  if ((!plain && !RepaintFrame()) || !UpdateCaptionActive(!plain) || !IsMDIChild()) return;
  CheckActiveChildMenuItem();
  UpdateMDIFrameBars();
  TCustomForm* main = MainForm();
  if (FWindowState == 2 && main != nullptr && main->HandleAllocated() &&
      !Survives([main] { SendMessage(main->Handle(), WM_NCPAINT, 0, 0); }))
    return;
  if (FNewOS) FOwnerForm->Invalidate();
}

void TbsSkinForm::WMSyncPaint(TMessage& Message) {
  if (!FSkinnable || !FRolledUp) return PassOn(Message);
  if (RepaintFrame()) Message.Result = 0;
}

// Maximise and minimise of a skinned frame are the component's states, not
// the window system's; a restore leaves a state the component holds. The
// keyboard menu is the component's too.
void TbsSkinForm::WMSysCommand(TMessage& Message) {
  const WPARAM cmd = Message.WParam & 0xFFF0;
  if (cmd == SC_KEYMENU) return WMSysKeyMenu(Message);
  const bool skinned = FSkinnable && FOwnerForm->BorderStyle() != TBorderStyle::bsNone && !IsMDIChild();
  if (skinned && cmd == SC_MAXIMIZE) return SetWindowState(2);
  if (skinned && cmd == SC_MINIMIZE) return AlwaysMinimizeToTray ? MinimizeToTray() : SetWindowState(1);
  if (skinned && cmd == SC_RESTORE && FWindowState != 0) return SetWindowState(0);
  if (cmd == SC_RESTORE && !FireEvent(OnRestore, this)) return;
  CallOld(Message);
}

void TbsSkinForm::WMEnterSizeMove(TMessage& Message) {
  if (FSkinnable) {
    TPoint p;
    GetCursorPos(&p);
    FMagnetMouseX = p.X;
    FMagnetMouseY = p.Y;
    ResetObjectStates();
    FMouseTimer->SetEnabled(false);
    FActiveObject = FCapturedObject = -1;
    FInSizeMove = true;
    int32_t full = 1;
    SystemParametersInfo(SPI_GETDRAGFULLWINDOWS, 0, &full, 0);
    FFullDrag = full != 0;
  }
  CallOld(Message);
}

void TbsSkinForm::WMExitSizeMove(TMessage& Message) {
  if (FSkinnable) {
    FMouseTimer->SetEnabled(false);
    FActiveObject = FOldActiveObject = FCapturedObject = -1;
    if (FSkinData != nullptr && !FSkinData->Empty && !RepaintFrame()) return;
  }
  CallOld(Message);
}

// The caption's double click is the component's (its rules follow the
// objects' share); the window system's maximise is not asked.
void TbsSkinForm::WMNCLButtonDblClk(TMessage& Message) {
  if (!FSkinnable || Message.WParam != HTCAPTION || FOwnerForm->BorderStyle() == TBorderStyle::bsNone)
    return PassOn(Message);
  Message.Result = 0;
  NCMouseAfterOld(Message);
}

// Another window (a transparent control's background, a print) asks for
// the frame in its own device context.
void TbsSkinForm::WMSkinPaintFrame(TMessage& Message) {
  if (!FSkinnable || Message.LParam != bsSkinPaintAnswer) return PassOn(Message);
  const HDC dc = reinterpret_cast<HDC>(Message.WParam);
  if (dc != nullptr && FOwnerForm->BorderStyle() != TBorderStyle::bsNone && !IsMaximizedMDIChild() &&
      !(FSkinActive ? PaintNCSkin(dc, true) : PaintNCDefault(dc, true)))
    return;
  Message.Result = bsSkinPaintAnswer;
}
