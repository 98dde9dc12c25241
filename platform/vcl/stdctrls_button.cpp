// The framework's TButton, TCheckBox and TRadioButton over the native "Button"
// class.
#include <memory>

#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"

// ================================================================================
// TButtonControl
// ================================================================================

TButtonControl::TButtonControl(TComponent* AOwner) : TWinControl(AOwner) {
  // The native class captures, pushes and clicks; the framework only reports.
  SetControlStyle(TControlStyle{TControlStyleItem::csSetCaption, TControlStyleItem::csDoubleClicks});
  // Tab stop by default. TRadioButton turns this off and ties it to its checked state.
  SetTabStop(true);
}

// ================================================================================
// TButton
// ================================================================================

TButton::TButton(TComponent* AOwner) : TButtonControl(AOwner) {
  SetBounds(0, 0, 75, 25);
  // A push button keeps the button-face colour instead of taking the parent's colour.
  FColor = clBtnFace;
  FParentColor = false;
}

// The standard classes are registered before the "Button" subclass is requested. FDefault picks
// the default push style at creation.
void TButton::CreateParams(TCreateParams& Params) {
  RegisterStdControlClasses();
  TButtonControl::CreateParams(Params);
  CreateSubClass(Params, "Button");
  Params.Style |= FDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

void TButton::CreateWnd() {
  TButtonControl::CreateWnd();
  // The window starts out in the default look, so Enter clicks a default button even before any
  // focus change.
  FActive = FDefault;
}

void TButton::SetDefault(bool Value) {
  FDefault = Value;
  if (!HandleAllocated()) return;
  // With a form, the form is asked to re-run its focus logic for its active control, and that
  // decides which button shows the default look. Without a form, the style is applied directly.
  if (TCustomForm* form = GetParentForm(this))
    form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(form->ActiveControl()));
  else
    SetButtonStyle(Value);
}

void TButton::SetButtonStyle(bool ADefault) {
  // FActive is what CMDialogKey tests for Enter. It is updated even while no window exists.
  FActive = ADefault;
  if (!HandleAllocated()) return;
  const uint32_t style = ADefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
  // The style is sent only when the type bits differ. A non-zero lParam makes the native class
  // redraw.
  if ((uint32_t(GetWindowLong(Handle(), GWL_STYLE)) & BS_TYPEMASK) != style) Perform(BM_SETSTYLE, style, 1);
}

void TButton::Click() {
  // The inherited Click, which runs OnClick, happens only if the button still exists after
  // SetModalResult.
  TComponentRef<TButton> self(this);
  if (FModalResult != 0)
    if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(FModalResult);
  if (self) TButtonControl::Click();
}

void TButton::CMFocusChanged(TMessage& Message) {
  // Focus on a TButton makes that button the one that looks default, and this one only if it is
  // that button. Focus on anything else brings back the FDefault look.
  TControl* sender = reinterpret_cast<TControl*>(Message.LParam);
  if (dynamic_cast<TButton*>(sender) != nullptr)
    SetButtonStyle(sender == this);
  else
    SetButtonStyle(FDefault);
}

void TButton::CMDialogKey(TMessage& Message) {
  // Enter clicks only the active button, and Escape only a Cancel button, in both cases only with
  // no shift keys held and only while the button can take focus. Result 1 marks the key as used.
  const bool enter = Message.WParam == VK_RETURN && FActive;
  const bool escape = Message.WParam == VK_ESCAPE && FCancel;
  if ((enter || escape) && KeyDataToShiftState(int32_t(Message.LParam)).Empty() && CanFocus()) {
    Click();
    Message.Result = 1;
    return;
  }
  TButtonControl::Dispatch(Message);
}

void TButton::CMDialogChar(TMessage& Message) {
  if (IsAccel(uint32_t(Message.WParam), Caption()) && CanFocus()) {
    Click();
    Message.Result = 1;
    return;
  }
  TButtonControl::Dispatch(Message);
}

void TButton::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CN_COMMAND:
      // A native click comes back as CN_COMMAND with BN_CLICKED. Other button notifications are
      // dropped here.
      if (HIWORD(Message.WParam) == BN_CLICKED) Click();
      return;
    case CM_FOCUSCHANGED: CMFocusChanged(Message); return;
    case CM_DIALOGKEY: CMDialogKey(Message); return;
    case CM_DIALOGCHAR: CMDialogChar(Message); return;
    default: TButtonControl::Dispatch(Message); return;
  }
}

// ================================================================================
// TCustomCheckBox
// ================================================================================

TCustomCheckBox::TCustomCheckBox(TComponent* AOwner) : TButtonControl(AOwner) { SetBounds(0, 0, 97, 17); }

void TCustomCheckBox::CreateParams(TCreateParams& Params) {
  RegisterStdControlClasses();
  TButtonControl::CreateParams(Params);
  CreateSubClass(Params, "Button");
  // The non-auto three-state style keeps the native class from changing the check itself, so
  // Toggle alone decides the state.
  Params.Style |= BS_3STATE;
  if (FAlignment == TAlignment::taLeftJustify) Params.Style |= BS_LEFTTEXT;
}

void TCustomCheckBox::CreateWnd() {
  TButtonControl::CreateWnd();
  // The new window starts unchecked, so the stored state is pushed into it.
  Perform(BM_SETCHECK, WPARAM(FState), 0);
}

void TCustomCheckBox::SetState(TCheckBoxState Value) {
  // Setting the same state does nothing. Otherwise the window is updated, and OnClick fires unless
  // clicks are disabled.
  if (FState == Value) return;
  FState = Value;
  if (HandleAllocated()) Perform(BM_SETCHECK, WPARAM(FState), 0);
  if (!ClicksDisabled()) Click();
}

void TCustomCheckBox::SetAlignment(TLeftRight Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  // BS_LEFTTEXT is a creation style, so the window is re-created.
  RecreateWnd();
}

void TCustomCheckBox::Toggle() {
  // Unchecked goes to checked. Checked goes to grayed when AllowGrayed is set, else to unchecked.
  // Grayed goes to unchecked.
  switch (FState) {
    case TCheckBoxState::cbUnchecked: SetState(TCheckBoxState::cbChecked); break;
    case TCheckBoxState::cbChecked:
      SetState(FAllowGrayed ? TCheckBoxState::cbGrayed : TCheckBoxState::cbUnchecked);
      break;
    case TCheckBoxState::cbGrayed: SetState(TCheckBoxState::cbUnchecked); break;
  }
}

void TCustomCheckBox::Dispatch(TMessage& Message) {
  if (Message.Msg == CN_COMMAND) {
    if (HIWORD(Message.WParam) == BN_CLICKED) Toggle();
    return;
  }
  if (Message.Msg == CM_DIALOGCHAR) {
    if (IsAccel(uint32_t(Message.WParam), Caption()) && CanFocus()) {
      // OnEnter may free it.
      if (Survives([this] { SetFocus(); }) && Focused()) Toggle();
      Message.Result = 1;
      return;
    }
  }
  TButtonControl::Dispatch(Message);
}

// ================================================================================
// TRadioButton
// ================================================================================

TRadioButton::TRadioButton(TComponent* AOwner) : TButtonControl(AOwner) {
  SetBounds(0, 0, 113, 17);
  // Only the checked radio button of a group is a tab stop, which SetChecked maintains.
  SetTabStop(false);
}

void TRadioButton::CreateParams(TCreateParams& Params) {
  RegisterStdControlClasses();
  TButtonControl::CreateParams(Params);
  CreateSubClass(Params, "Button");
  Params.Style |= BS_RADIOBUTTON;
  if (FAlignment == TAlignment::taLeftJustify) Params.Style |= BS_LEFTTEXT;
}

void TRadioButton::CreateWnd() {
  TButtonControl::CreateWnd();
  Perform(BM_SETCHECK, FChecked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TRadioButton::SetAlignment(TLeftRight Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  RecreateWnd();
}

void TRadioButton::SetChecked(bool Value) {
  if (FChecked == Value) return;
  FChecked = Value;
  // Unchecking ends here without a click.
  SetTabStop(Value);
  if (HandleAllocated()) Perform(BM_SETCHECK, Value ? BST_CHECKED : BST_UNCHECKED, 0);
  if (!Value) return;
  TComponentRef<TRadioButton> self(this);
  // Every other TRadioButton with the same parent is unchecked. The recursion stops because those
  // calls return at the unchecked test.
  if (TWinControl* parent = Parent())
    for (int32_t i = 0; i < parent->ControlCount(); ++i)
      if (auto* other = dynamic_cast<TRadioButton*>(parent->Controls(i)); other != nullptr && other != this)
        other->SetChecked(false);
  // OnClick runs only if this button still exists after the siblings were unchecked.
  if (self && !ClicksDisabled()) Click();
}

void TRadioButton::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CN_COMMAND:
      if (HIWORD(Message.WParam) == BN_CLICKED)
        SetChecked(true);
      else if (HIWORD(Message.WParam) == BN_DOUBLECLICKED)
        DblClick();
      return;
    case CM_DIALOGCHAR:
      if (IsAccel(uint32_t(Message.WParam), Caption()) && CanFocus()) {
        if (Survives([this] { SetFocus(); }) && Focused()) SetChecked(true);  // OnEnter may free it
        Message.Result = 1;
        return;
      }
      break;
    default: break;
  }
  TButtonControl::Dispatch(Message);
}
