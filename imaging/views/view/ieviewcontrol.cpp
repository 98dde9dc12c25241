/*
 * Gives the image views their windowed base: window styles for the border, mouse enter and leave
 * events, a resolution and a list of bitmap-change listeners. Listeners added through
 * AddBitmapChangeListener hear each CallBitmapChangeListeners with Destroying false.
 * NotifyDestroying tells them once with Destroying true and then empties the list. The destructor
 * calls it too, and after a view's own earlier call it finds the list already cleared.
 */
#include "imaging/views/view/ieviewcontrol.h"

#include "platform/vcl/messages.h"

TIEViewControl::TIEViewControl(TComponent* AOwner) : TCustomControl(AOwner) {
  // New-style controls exist, so the framed style is never added.
  SetControlStyle(ControlStyle() + TControlStyle{TControlStyleItem::csAcceptsControls, TControlStyleItem::csOpaque,
                                                 TControlStyleItem::csReplicatable});
}

TIEViewControl::~TIEViewControl() { NotifyDestroying(); }

void TIEViewControl::NotifyDestroying() {
  // Notify runs before Clear so every listener still registered hears Destroying true; a second
  // call then finds an empty list and tells no one.
  FListeners.Notify(this, true);
  FListeners.Clear();
}

int32_t TIEViewControl::AddBitmapChangeListener(TIEBitmapChangeEvent Callback) {
  // The handle answered here is the one RemoveBitmapChangeListener takes.
  return FListeners.Add(std::move(Callback));
}

void TIEViewControl::RemoveBitmapChangeListener(int32_t Handle) { FListeners.Remove(Handle); }

void TIEViewControl::CallBitmapChangeListeners() { FListeners.Notify(this, false); }

void TIEViewControl::SetDpiX(int32_t Value) {
  // A 0 is ignored and the previous value kept; only a nonzero resolution replaces it.
  if (Value != 0) FDpiX = Value;
}

void TIEViewControl::SetDpiY(int32_t Value) {
  if (Value != 0) FDpiY = Value;
}

void TIEViewControl::SetBorderStyle(TBorderStyle Value) {
  // Border style and Ctl3D act only through CreateParams, so a change recreates the window; an
  // unchanged value returns early and avoids that.
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  RecreateWnd();
}

void TIEViewControl::SetCtl3D(bool Value) {
  if (FCtl3D == Value) return;
  FCtl3D = Value;
  RecreateWnd();
}

void TIEViewControl::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  if (FBorderStyle == TBorderStyle::bsSingle) {
    if (FCtl3D)
      Params.ExStyle |= WS_EX_CLIENTEDGE;
    else
      Params.Style |= WS_BORDER;
  }
  // Without the class redraw styles, a resize does not force a repaint of the whole client area.
  Params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TIEViewControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_MOUSEENTER: CMMouseEnter(Message); return;
    case CM_MOUSELEAVE: CMMouseLeave(Message); return;
    default: TCustomControl::Dispatch(Message); return;
  }
}

// The base's handling may run the caller's code and free the view.
void TIEViewControl::CMMouseEnter(TMessage& Message) {
  // If the base's handling freed the view, OnMouseEnter is not fired on it.
  if (!Survives([&] { TCustomControl::Dispatch(Message); })) return;
  FireEvent(OnMouseEnter, this);
}

void TIEViewControl::CMMouseLeave(TMessage& Message) {
  if (!Survives([&] { TCustomControl::Dispatch(Message); })) return;
  FireEvent(OnMouseLeave, this);
}
