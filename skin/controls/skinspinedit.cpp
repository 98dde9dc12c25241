/*
 * Keeps a Double value in step with the text of an inner TbsSkinNumEdit. The editor filters
 * keystrokes and turns the arrow keys, the wheel and mouse hover into handler calls, and the spin
 * edit parses the text on each change, clamps it and fires OnChange. EditorChanged copies editor
 * text to the control's Text, and each CM_TEXTCHANGED copies Text back to the editor unless the
 * change came from there. FInValueUpdate marks writes the control makes itself, so their text is
 * not parsed again, and FFromEditor stops the echo back. The two arrow buttons are driven through
 * FPair, whose auto-repeat runs on this control's own window timer.
 */
#include "skin/controls/skinspinedit.h"

#include <algorithm>

#include "platform/gui/dcscope.h"
#include "platform/gui/gdi.h"
#include "platform/gui/win_paint.h"
#include "platform/gui/windows.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/format.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/drawframe.h"
#include "platform/vcl/messages.h"
#include "skin/engine/data/skindraw.h"
#include "platform/rtl/scopeguard.h"
#include "skin/engine/data/skinimage.h"

namespace {

// Timer id set on this control's own window; a WM_TIMER with any other id does not reach FPair.
constexpr uintptr_t kRepeatTimer = 1;

// ASCII digits only; other Unicode digits are refused.
bool IsDigit(char32_t C) { return C >= '0' && C <= '9'; }

}  // namespace

// ---- TbsSkinNumEdit --------------------------------------------------------------------

void TbsSkinNumEdit::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    // Only the sign of the delta counts, so each wheel message gives one step whatever its size; a
    // Result of 1 marks the message handled.
    case WM_MOUSEWHEEL: {
      // Turned away from the user steps down, as the skinned scroll bar does.
      Message.Result = 1;
      FireEvent(GET_WHEEL_DELTA_WPARAM(Message.WParam) > 0 ? FDecreaseHandler : FIncreaseHandler, this);
      break;
    }
    // The news goes on to the spin edit, whose OnMouseEnter may free it and this editor.
    case CM_MOUSEENTER:
      // FEnterHandler fires only if the editor is still alive after the base dispatch; the same
      // holds for FLeaveHandler below.
      if (Survives([&] { TbsCustomEdit::Dispatch(Message); })) FireEvent(FEnterHandler, this);
      break;
    case CM_MOUSELEAVE:
      if (Survives([&] { TbsCustomEdit::Dispatch(Message); })) FireEvent(FLeaveHandler, this);
      break;
    default: TbsCustomEdit::Dispatch(Message); break;
  }
}

void TbsSkinNumEdit::KeyDown(uint16_t& Key, TShiftState Shift) {
  // Up and down are zeroed and never reach the base KeyDown; each key-down message is one step, so
  // a held key repeats at the keyboard's rate.
  if (Key == VK_UP || Key == VK_DOWN) {
    const bool up = Key == VK_UP;
    Key = 0;
    FireEvent(up ? FIncreaseHandler : FDecreaseHandler, this);
    return;
  }
  TbsCustomEdit::KeyDown(Key, Shift);
}

bool TbsSkinNumEdit::Accepts(char32_t Key) {
  const char32_t separator = char32_t(FormatSettings().DecimalSeparator);
  // Control characters pass except Enter (13), which is refused and so beeps.
  const bool control = Key < 32 && Key != 13;
  // Float mode takes '-', digits and the locale's decimal separator but no '+'; integer mode takes
  // both signs but no separator. Only the count of signs and separators is checked here, not their
  // place; IsValidText later refuses a '-' that is not first.
  const bool allowed = FFloat ? (Key == '-' || IsDigit(Key) || Key == separator || control)
                              : (Key == '+' || Key == '-' || IsDigit(Key) || control);
  if (!allowed) return false;
  // A read-only editor refuses printable characters and Backspace (8), yet other control
  // characters such as Ctrl+C (3) still pass.
  if (!FEditorEnabled && (Key >= 32 || Key == 8)) return false;
  // A character typed over a selection replaces it: a sign or separator that
  // is selected is about to go and does not count.
  String text = Text();
  // With text "-12" and its "-" selected, the rest is "12", which holds no '-', so typing '-' is
  // accepted and replaces the selected one.
  const int32_t from = std::clamp(SelStart(), 0, int32_t(text.size()));
  text.erase(size_t(from), size_t(std::clamp(SelLength(), 0, int32_t(text.size()) - from)));
  if (FFloat && Key == separator && text.find(char(separator)) != String::npos) return false;
  if (Key == '-' && text.find('-') != String::npos) return false;
  if (Key == '+' && text.find('+') != String::npos) return false;
  return true;
}

void TbsSkinNumEdit::KeyPress(char32_t& Key) {
  // A refused key is zeroed so the base never inserts it, and the user hears a beep.
  if (!Accepts(Key)) {
    Key = 0;
    MessageBeep(0);
    return;
  }
  TbsCustomEdit::KeyPress(Key);
}

// ---- TbsSkinSpinEdit: value -----------------------------------------------------------

TbsSkinSpinEdit::TbsSkinSpinEdit(TComponent* AOwner) : TbsSkinCustomControl(AOwner) {
  // csAcceptsControls lets the inner editor live as a child of this control.
  SetControlStyle(TControlStyle{TControlStyleItem::csAcceptsControls, TControlStyleItem::csCaptureMouse,
                                TControlStyleItem::csOpaque, TControlStyleItem::csDoubleClicks});
  FPair.HalfOpenHitTest = true;
  FPair.Repaint = [this] { Repaint(); };
  // The repeat timer is set on this control's handle, so its ticks arrive through Dispatch's
  // WM_TIMER case.
  FPair.StartTimer = [this](uint32_t Ms) { SetTimer(Handle(), kRepeatTimer, Ms, nullptr); };
  FPair.StopTimer = [this] { KillTimer(Handle(), kRepeatTimer); };
  // Direction 2 steps up by FIncrement, any other value steps down; the result tells FPair whether
  // the control outlived StepBy and its OnChange.
  FPair.Step = [this](int32_t Direction) {
    return Survives([&] { StepBy(Direction == 2 ? FIncrement : -FIncrement); });
  };
  // A button click does nothing beyond the step, and always reports the control alive.
  FPair.Click = [](int32_t) { return true; };
  SetSkinDataName("spinedit");
  // Default size is 120 by 20; Layout then places the editor inside it.
  SetBounds(Left(), Top(), 120, 20);

  FEditor = new TbsSkinNumEdit(this);
  FEditor->SetAutoSize(false);
  FEditor->SetParent(this);
  FEditor->SetVisible(true);
  FEditor->Font()->Assign(DefaultFont());
  FEditor->SetColor(FDefaultColor);
  FEditor->OnChange = [this](TObject*) { EditorChanged(); };
  FEditor->OnKeyDown = [this](TObject* S, uint16_t& K, TShiftState Sh) { EditKeyDown(S, K, Sh); };
  FEditor->OnKeyUp = [this](TObject* S, uint16_t& K, TShiftState Sh) { EditKeyUp(S, K, Sh); };
  FEditor->OnKeyPress = [this](TObject* S, char32_t& K) { EditKeyPress(S, K); };
  FEditor->OnEnter = [this](TObject* S) { EditEnter(S); };
  FEditor->OnExit = [this](TObject* S) { EditExit(S); };
  FEditor->FIncreaseHandler = [this](TObject*) { StepBy(FIncrement); };
  FEditor->FDecreaseHandler = [this](TObject*) { StepBy(-FIncrement); };
  FEditor->FEnterHandler = [this](TObject*) { SetHot(true); };
  FEditor->FLeaveHandler = [this](TObject*) { SetHot(false); };
  {
    // The flag is set while "0" goes in, so TextChanged copies it to the editor without parsing it
    // or firing OnChange.
    const auto update = FlagScope(FInValueUpdate);
    SetText("0");
  }
  Layout();
}

double TbsSkinSpinEdit::Clamp(double AValue) const {
  // Equal bounds turn clamping off; with the default bounds 0 and 0 any value is kept.
  if (FMaxValue == FMinValue) return AValue;
  if (AValue < FMinValue) return FMinValue;
  if (AValue > FMaxValue) return FMaxValue;
  return AValue;
}

String TbsSkinSpinEdit::FormatValue(double AValue) const {
  // Float values use fixed notation with FDecimal digits, e.g. 2.5 with Decimal 2 shows as 2.50
  // with the locale's separator; integer values are rounded, so 2.6 shows as "3".
  if (FValueType == TbsValueType::vtFloat) return FloatToStrF(AValue, ffFixed, 15, FDecimal);
  return IntToStr(Round(AValue));
}

void TbsSkinSpinEdit::SetValue(double AValue) {
  FValue = Clamp(AValue);
  // A call made while FInValueUpdate is already set, as it is during OnChange, counts as nested.
  const bool nested = FInValueUpdate;
  FInValueUpdate = true;
  // Nested calls write only the editor; its OnChange then copies the text into Text, where the set
  // flag stops parsing, and OnChange does not fire again.
  if (nested)
    FEditor->SetText(FormatValue(FValue));
  else
    SetText(FormatValue(FValue));
  FInValueUpdate = nested;
  // The flag is restored before OnChange so the handler's own SetValue calls take the nested path
  // set up by Change.
  if (!nested) Change();
}

void TbsSkinSpinEdit::SetMinValue(double AValue) {
  FMinValue = AValue;
  // Only pulls the value up to the new minimum; it is not checked against the maximum, and the
  // SetValue call fires OnChange.
  if (FValue < FMinValue) SetValue(FMinValue);
}

void TbsSkinSpinEdit::SetMaxValue(double AValue) {
  FMaxValue = AValue;
  if (FValue > FMaxValue) SetValue(FMaxValue);
}

void TbsSkinSpinEdit::SetValueType(TbsValueType AValue) {
  if (FValueType != AValue && AValue == TbsValueType::vtInteger) {
    // Switching to integers rounds the increment and turns zero into 1: 2.6 becomes 3, 0.25
    // becomes 0 and then 1. Value and text are left as they are.
    FIncrement = double(Round(FIncrement));
    if (FIncrement == 0) FIncrement = 1;
  }
  FValueType = AValue;
  // The editor's key filter follows the type from here on.
  FEditor->FFloat = AValue == TbsValueType::vtFloat;
}

void TbsSkinSpinEdit::SetDefaultColor(TColor AValue) {
  FDefaultColor = AValue;
  // A skinned control takes its editor color from the skin, so the default color only reaches an
  // unskinned editor.
  if (FSkinIndex == -1) FEditor->SetColor(AValue);
}

void TbsSkinSpinEdit::Change() {
  auto update = FlagScope(FInValueUpdate);
  // The flag stays set while OnChange runs, so SetValue calls from the handler are nested. When
  // FireEvent returns false the scope is dismissed and does not restore the flag on exit.
  if (!FireEvent(OnChange, this)) update.Dismiss();
}

// The test typed text must pass before it is converted.
bool TbsSkinSpinEdit::IsValidText(const String& S) const {
  // An empty text or a lone sign is half-typed input, e.g. "-" on the way to "-5", and leaves the
  // value unchanged.
  if (S.empty() || S == "-" || S == "+") return false;
  const char separator = FormatSettings().DecimalSeparator;
  const bool isFloat = FValueType == TbsValueType::vtFloat;
  for (size_t i = 0; i < S.size(); ++i) {
    const char c = S[i];
    const bool sep = isFloat && c == separator;
    if (!IsDigit(char32_t(uint8_t(c))) && c != '-' && c != '+' && !sep) return false;
    // A '-' is allowed only as the first character.
    if (c == '-' && i != 0) return false;
    // The separator may not be first and must be its first occurrence: "1.5.2" fails at the second
    // '.', where find returns 1, and ".5" fails at 0.
    if (sep && (i == 0 || S.find(separator) != i)) return false;
  }
  return true;
}

void TbsSkinSpinEdit::EditorChanged() {
  // FFromEditor stops TextChanged from writing the same text back into the editor; the scope is
  // dismissed if the control did not survive SetText.
  auto copying = FlagScope(FFromEditor);
  if (!Survives([this] { SetText(FEditor->Text()); })) copying.Dismiss();
}

void TbsSkinSpinEdit::WriteEditor(double AValue) {
  // The write happens under FInValueUpdate, so the echo through EditorChanged and TextChanged is
  // neither parsed nor reported.
  const auto update = FlagScope(FInValueUpdate);
  FEditor->SetText(FormatValue(AValue));
}

void TbsSkinSpinEdit::TextChanged(TMessage& Message) {
  TbsSkinCustomControl::Dispatch(Message);
  // Text set on the control itself is mirrored into the editor; text that came from the editor is
  // not written back.
  if (!FFromEditor) FEditor->SetText(Text());
  if (FInValueUpdate) return;
  const String S = FEditor->Text();
  // Text that fails the check or the conversion leaves FValue as it was.
  if (!IsValidText(S)) return;
  double P = 0;
  if (FValueType == TbsValueType::vtFloat) {
    if (!TryStrToFloat(S, P)) return;
  } else {
    int32_t i = 0;
    if (!TryStrToInt(S, i)) return;
    P = i;
  }
  const double C = Clamp(P);
  // OnChange fires only when the clamped value differs from the stored one.
  if (C != FValue) {
    FValue = C;
    if (!Survives([this] { Change(); })) return;
  }
  // Text is rewritten when the typed number overshoots: typed 150 with maximum 100, typed -15 with
  // minimum -10, typed -3 with minimum 5, or typed 3 with maximum -5. A positive number below a
  // positive minimum is not rewritten, so with minimum 10 typing "1" stores 10 but keeps "1", and
  // the user can go on to "15".
  if ((C < 0 && P < 0 && P < C) || P > C || (FMinValue > 0 && P < 0) || (FMaxValue < 0 && P > 0)) RewriteTyped(C);
}

// The clamped value replaces the typed text; the caret keeps as many
// characters after it as it had, so typing at the end goes on at the end and
// never lands in front of the number.
void TbsSkinSpinEdit::RewriteTyped(double AValue) {
  // Counts characters after the caret: with "150" and the caret at the end, after is 0, so the
  // caret ends behind the rewritten "100".
  const int32_t after = int32_t(FEditor->Text().size()) - FEditor->SelStart();
  WriteEditor(AValue);
  FEditor->SetSelStart(std::max(0, int32_t(FEditor->Text().size()) - after));
}

// ---- Editor events and hot tracking -----------------------------------------------------

void TbsSkinSpinEdit::EditKeyDown(TObject*, uint16_t& Key, TShiftState Shift) {
  // Editor key events are passed on with the spin edit as sender.
  FireEvent(OnEditKeyDown, this, Key, Shift);
}

void TbsSkinSpinEdit::EditKeyUp(TObject*, uint16_t& Key, TShiftState Shift) {
  FireEvent(OnEditKeyUp, this, Key, Shift);
}

void TbsSkinSpinEdit::EditKeyPress(TObject*, char32_t& Key) { FireEvent(OnEditKeyPress, this, Key); }

// Unskinned, both colors are the default font's, so hover and focus leave the font color
// unchanged.
TColor TbsSkinSpinEdit::NormalColor() const { return FSkinIndex == -1 ? DefaultFont()->Color() : FSkinFontColor; }
TColor TbsSkinSpinEdit::ActiveColor() const { return FSkinIndex == -1 ? DefaultFont()->Color() : FSkinActiveFontColor; }

void TbsSkinSpinEdit::EditEnter(TObject*) {
  // Nothing more is done when FireEvent returns false.
  if (!FireEvent(OnEditEnter, this)) return;
  FEditFocused = true;
  // Only a skin with an active image needs repainting on focus.
  if (!IsNullRect(FActiveSkinRect)) Repaint();
  if (ActiveColor() != NormalColor()) FEditor->Font()->SetColor(ActiveColor());
}

void TbsSkinSpinEdit::EditExit(TObject*) {
  if (!FireEvent(OnEditExit, this)) return;
  FEditFocused = false;
  if (!IsNullRect(FActiveSkinRect)) Repaint();
  // The active color is kept on exit while the mouse is still over the control.
  if (!FMouseOver) FEditor->Font()->SetColor(NormalColor());
  // The text is reformatted from the stored value, dropping partial input: "1" typed against
  // minimum 10 shows as "10".
  WriteEditor(FValue);
}

void TbsSkinSpinEdit::SetHot(bool Active) {
  // Hover is recorded even while focused, so EditExit knows which color to leave.
  FMouseOver = Active;
  // Focus takes precedence over hover for the look.
  if (FEditFocused) return;
  if (!IsNullRect(FActiveSkinRect)) Repaint();
  FEditor->Font()->SetColor(Active ? ActiveColor() : NormalColor());
}

void TbsSkinSpinEdit::MouseEntered(TMessage& Message) {
  if (!Survives([&] { TbsSkinCustomControl::Dispatch(Message); })) return;
  // Hit-testing a point outside the client area clears any button hover left from before.
  FPair.HitTest(-1, -1);
  if (FEditFocused) return;
  // Unlike SetHot, FMouseOver is recorded here only for skins with an active image.
  if (!IsNullRect(FActiveSkinRect)) {
    FMouseOver = true;
    Repaint();
  }
  FEditor->Font()->SetColor(ActiveColor());
}

void TbsSkinSpinEdit::MouseLeft(TMessage& Message) {
  if (!Survives([&] { TbsSkinCustomControl::Dispatch(Message); })) return;
  FPair.Leave();
  TPoint p;
  GetCursorPos(&p);
  // Moving onto the editor child is not leaving: the hover look stays.
  if (FEditor->HandleAllocated() && WindowFromPoint(p) == FEditor->Handle()) return;
  if (FEditFocused) return;
  if (!IsNullRect(FActiveSkinRect)) {
    FMouseOver = false;
    Repaint();
  }
  FEditor->Font()->SetColor(NormalColor());
}

void TbsSkinSpinEdit::EnabledChanged(TMessage& Message) {
  TbsSkinCustomControl::Dispatch(Message);
  // Disabled text takes clGrayText unskinned or the skin's disabled font color.
  if (Enabled())
    FEditor->Font()->SetColor(FSkinIndex == -1 ? DefaultFont()->Color() : FSkinFontColor);
  else
    FEditor->Font()->SetColor(FSkinIndex == -1 ? clGrayText : FSkinDisabledFontColor);
  Repaint();
}

// ---- Messages ---------------------------------------------------------------------------

void TbsSkinSpinEdit::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SIZE:
      // Layout runs only if the control survived the base handling of the resize.
      if (Survives([&] { TbsSkinCustomControl::Dispatch(Message); })) Layout();
      break;
    case WM_ERASEBKGND: EraseBackground(Message); break;
    case WM_TIMER:
      TbsSkinCustomControl::Dispatch(Message);
      // Only the repeat timer's ticks drive the auto-repeat of the arrow buttons.
      if (Message.WParam == kRepeatTimer) FPair.Tick();
      break;
    case CM_MOUSEENTER: MouseEntered(Message); break;
    case CM_MOUSELEAVE: MouseLeft(Message); break;
    case CM_ENABLEDCHANGED: EnabledChanged(Message); break;
    case CM_FOCUSCHANGED:
      TbsSkinCustomControl::Dispatch(Message);
      // Focus given to this control is passed on to the editor, once it has a window.
      if (reinterpret_cast<TWinControl*>(Message.LParam) == this && FEditor->HandleAllocated()) FEditor->SetFocus();
      break;
    case CM_TEXTCHANGED: TextChanged(Message); break;
    default: TbsSkinCustomControl::Dispatch(Message); break;
  }
}

void TbsSkinSpinEdit::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // FPair sees the press before the base handles the mouse-down.
  FPair.Press(X, Y);
  TbsSkinCustomControl::MouseDown(Button, Shift, X, Y);
}

void TbsSkinSpinEdit::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  if (Survives([&] { TbsSkinCustomControl::MouseMove(Shift, X, Y); })) FPair.HitTest(X, Y);
}

void TbsSkinSpinEdit::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // The base MouseUp runs only when Release returns true.
  if (FPair.Release()) TbsSkinCustomControl::MouseUp(Button, Shift, X, Y);
}

// The control and then its editor into one DC, so a transparent editor's
// glyphs land on the skin image.
void TbsSkinSpinEdit::EraseBackground(TMessage& Message) {
  // A Result of 1 tells the system the background is erased; during a paint message nothing is
  // drawn here.
  Message.Result = 1;
  if (FInPaintMessage) return;
  HDC dc = reinterpret_cast<HDC>(Message.WParam);
  TCanvas C;
  C.SetHandle(dc);
  GetSkinData();
  // The skin image is drawn into the given DC first; the editor is painted over it only when
  // PaintImageTo returns true and the editor has a window.
  const bool stands = PaintImageTo(&C);
  C.SetHandle(nullptr);
  if (!stands || !FEditor->HandleAllocated()) return;
  // The scope restores the DC's origin and clip after the editor has drawn.
  auto saved = SavedDCScope(dc);
  OffsetViewportOrgEx(dc, FEditor->Left(), FEditor->Top(), nullptr);
  IntersectClipRect(dc, 0, 0, FEditor->Width(), FEditor->Height());
  // The editor is sent WM_PAINT with the shared DC in wParam, its origin moved to the editor's
  // corner and clipped to its size.
  SendMessage(FEditor->Handle(), WM_PAINT, WPARAM(dc), 0);
}

void TbsSkinSpinEdit::Invalidate() {
  TbsSkinCustomControl::Invalidate();
  // A skinned editor is invalidated with the control, since its background comes from the
  // control's skin image.
  if (FSkinIndex != -1 && FEditor != nullptr) FEditor->Invalidate();
}
