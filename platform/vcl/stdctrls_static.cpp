// TStaticText over the native "Static" class, and the window-less TLabel.
#include "platform/vcl/drawframe.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "platform/gui/dcscope.h"

// ================================================================================
// TCustomStaticText
// ================================================================================

TCustomStaticText::TCustomStaticText(TComponent* AOwner) : TWinControl(AOwner) {
  SetControlStyle(TControlStyle{TControlStyleItem::csCaptureMouse, TControlStyleItem::csClickEvents,
                                TControlStyleItem::csSetCaption, TControlStyleItem::csDoubleClicks,
                                TControlStyleItem::csReplicatable});
  SetBounds(0, 0, 65, 17);
  SetAutoSize(true);
}

void TCustomStaticText::CreateParams(TCreateParams& Params) {
  RegisterStdControlClasses();
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, "Static");
  // SS_NOTIFY makes the native window send STN_CLICKED and STN_DBLCLK to the parent. Left
  // alignment sets no bit, and the native painter treats that as left-aligned.
  Params.Style |= SS_NOTIFY;
  if (FAlignment == TAlignment::taCenter) Params.Style |= SS_CENTER;
  if (FAlignment == TAlignment::taRightJustify) Params.Style |= SS_RIGHT;
  if (!FShowAccelChar) Params.Style |= SS_NOPREFIX;
  // sbsSingle becomes a WS_BORDER frame outside the client area. sbsSunken becomes SS_SUNKEN,
  // which the native painter draws as an edge inside the client rectangle.
  if (FBorderStyle == TStaticBorderStyle::sbsSingle) Params.Style |= WS_BORDER;
  if (FBorderStyle == TStaticBorderStyle::sbsSunken) Params.Style |= SS_SUNKEN;
}

void TCustomStaticText::SetAlignment(TAlignment Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  // Alignment lives in the window style, so changing it needs a new window. The text's size does
  // not depend on alignment, so no AdjustSize follows.
  RecreateWnd();
}

void TCustomStaticText::SetBorderStyle(TStaticBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  // The border adds to the measured size, so the size is recomputed after the window is rebuilt.
  RecreateWnd();
  AdjustSize();
}

void TCustomStaticText::SetShowAccelChar(bool Value) {
  if (FShowAccelChar == Value) return;
  FShowAccelChar = Value;
  RecreateWnd();
  AdjustSize();
}

void TCustomStaticText::SetFocusControl(TWinControl* Value) {
  FFocusControl = Value;
  // Registering lets Notification clear FFocusControl when that control is removed.
  if (Value != nullptr) Value->FreeNotification(this);
}

void TCustomStaticText::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == FFocusControl) FFocusControl = nullptr;
}

void TCustomStaticText::AdjustSize() {
  // Measuring is skipped while AutoSize is off or while the component is being read in.
  if (!AutoSize() || ControlState().Contains(TControlStateItem::csReadingState)) return;
  // Measuring needs a font, not the screen's pixels: a memory DC spares
  // composing the desktop.
  HDC dc = CreateCompatibleDC(nullptr);
  auto release = ScopeExit([&] { DeleteDC(dc); });
  // Declared after the ScopeExit, this is destroyed first, so the DC's state (and its selected
  // font) is restored before DeleteDC runs.
  auto dcState = SavedDCScope(dc);
  SelectObject(dc, Font()->Handle());
  String text = Caption();
  // An empty caption is measured as one space, so the control keeps a line's height instead of
  // shrinking to zero.
  if (text.empty()) text = " ";
  TRect r{0, 0, 0, 0};
  // DT_CALCRECT grows r from 0,0 to fit the text without drawing it. With prefixes shown, "&Open"
  // measures as "Open"; with DT_NOPREFIX the "&" counts as a character.
  DrawText(dc, text, &r, DT_EXPANDTABS | DT_CALCRECT | (FShowAccelChar ? 0 : DT_NOPREFIX));
  int32_t extra = 0;
  // Both borders add 2, one pixel per side: text measured 40x13 with sbsSunken gives 42x15. Left
  // and Top stay, so the control grows right and down.
  if (FBorderStyle == TStaticBorderStyle::sbsSingle) extra = 2;
  if (FBorderStyle == TStaticBorderStyle::sbsSunken) extra = 2;
  SetBounds(Left(), Top(), r.Width() + extra, r.Height() + extra);
}

void TCustomStaticText::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CN_COMMAND:
      // The framework's mouse handling gives OnClick; the notification only confirms it.
      return;
    case CM_DIALOGCHAR:
      // The accelerator must match the caption and the target must be able to take focus. Result 1
      // marks the key as handled; otherwise the message falls through to the base.
      if (FFocusControl != nullptr && Enabled() && FShowAccelChar && IsAccel(uint32_t(Message.WParam), Caption()) &&
          FFocusControl->CanFocus()) {
        FFocusControl->SetFocus();
        Message.Result = 1;
        return;
      }
      break;
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
      // The base runs first so the new text or font is in place before AdjustSize measures it.
      TWinControl::Dispatch(Message);
      AdjustSize();
      return;
    default: break;
  }
  TWinControl::Dispatch(Message);
}

// ================================================================================
// TCustomLabel
// ================================================================================

TCustomLabel::TCustomLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
  // Starts from the inherited style and adds csOpaque, so a new label paints its background.
  TControlStyle style = ControlStyle();
  style.Include(TControlStyleItem::csOpaque);
  style.Include(TControlStyleItem::csReplicatable);
  SetControlStyle(style);
  SetBounds(0, 0, 65, 17);
  SetAutoSize(true);
}

void TCustomLabel::SetAlignment(TAlignment Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  // The label paints itself, so a repaint is enough; there is no window to recreate.
  Invalidate();
}

void TCustomLabel::SetLayout(TTextLayout Value) {
  if (FLayout == Value) return;
  FLayout = Value;
  Invalidate();
}

void TCustomLabel::SetWordWrap(bool Value) {
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  // Wrapping changes the measured height, so the size is recomputed before the repaint.
  AdjustSize();
  Invalidate();
}

void TCustomLabel::SetTransparent(bool Value) {
  if (Transparent() == Value) return;
  TControlStyle style = ControlStyle();
  // Transparency is carried by csOpaque: a transparent label drops it, and Paint then skips the
  // background fill.
  if (Value)
    style.Exclude(TControlStyleItem::csOpaque);
  else
    style.Include(TControlStyleItem::csOpaque);
  SetControlStyle(style);
  Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool Value) {
  if (FShowAccelChar == Value) return;
  FShowAccelChar = Value;
  AdjustSize();
  Invalidate();
}

void TCustomLabel::SetFocusControl(TWinControl* Value) {
  FFocusControl = Value;
  if (Value != nullptr) Value->FreeNotification(this);
}

void TCustomLabel::Notification(TComponent* AComponent, TOperation Operation) {
  TGraphicControl::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == FFocusControl) FFocusControl = nullptr;
}

void TCustomLabel::DoDrawText(TRect& Rect, uint32_t Flags) {
  String text = GetLabelText();
  // Only when measuring: an empty text, or a lone "&" that draws nothing with prefixes on, is
  // measured as a space. Drawing still uses the real text.
  if ((Flags & DT_CALCRECT) != 0 && (text.empty() || (FShowAccelChar && text == "&"))) text = " ";
  if (!FShowAccelChar) Flags |= DT_NOPREFIX;
  TCanvas* canvas = Canvas();
  canvas->SetFont(Font());
  HDC dc = canvas->Handle();
  StdDrawCaption(dc, text, Rect, Flags, Enabled(), ColorToRGB(Font()->Color()));
}

namespace {
uint32_t AlignmentFlags(TAlignment A) {
  switch (A) {
    case TAlignment::taCenter: return DT_CENTER;
    case TAlignment::taRightJustify: return DT_RIGHT;
    default: return DT_LEFT;
  }
}
}  // namespace

void TCustomLabel::Paint() {
  TCanvas* canvas = Canvas();
  TRect rect = ClientRect();
  if (!Transparent()) {
    canvas->Brush()->SetColor(Color());
    canvas->Brush()->SetStyle(TBrushStyle::bsSolid);
    canvas->FillRect(rect);
  }
  // A clear brush keeps the text from painting a box over the fill, or over whatever shows through
  // a transparent label.
  canvas->Brush()->SetStyle(TBrushStyle::bsClear);
  const uint32_t flags = DT_EXPANDTABS | (FWordWrap ? DT_WORDBREAK : 0) | AlignmentFlags(FAlignment);
  // For middle or bottom layout, a copy of the rectangle is measured first. The text is then
  // shifted by the free height: all of it for bottom, half for centre. With client height 30 and
  // text 13, the shift is 17 for bottom and 8 for centre.
  if (FLayout != TTextLayout::tlTop) {
    TRect calc = rect;
    DoDrawText(calc, flags | DT_CALCRECT);
    const int32_t free = rect.Height() - calc.Height();
    OffsetRect(rect, 0, FLayout == TTextLayout::tlBottom ? free : free / 2);
  }
  DoDrawText(rect, flags);
}

void TCustomLabel::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  // Each bounds change re-measures. AdjustSize's own SetBounds comes back here, and FAdjusting
  // stops the recursion.
  if (!Survives([&] { TGraphicControl::SetBounds(ALeft, ATop, AWidth, AHeight); })) return;  // OnResize freed it
  AdjustSize();
}

void TCustomLabel::AdjustSize() {
  if (!AutoSize() || FAdjusting || ControlState().Contains(TControlStateItem::csReadingState)) return;
  // TReset clears the guard on every way out of the method, exceptions included.
  FAdjusting = true;
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } reset{FAdjusting};
  TCanvas* canvas = Canvas();
  HDC dc = CreateCompatibleDC(nullptr);  // a font to measure with, no screen pixels
  canvas->SetHandle(dc);
  // The client width limits DT_WORDBREAK, so a wrapping label keeps its width and grows in height.
  TRect rect = ClientRect();
  {
    auto cleanup = ScopeExit([&] {
      // The canvas is detached before the DC is deleted, so it never holds a dead handle.
      canvas->SetHandle(nullptr);
      DeleteDC(dc);
    });
    DoDrawText(rect, DT_EXPANDTABS | DT_CALCRECT | (FWordWrap ? DT_WORDBREAK : 0));
  }
  int32_t x = Left();
  // A right-justified label keeps its right edge: Left 10, Width 100 and a measured right of 60
  // give x = 50, so it still ends at 110.
  if (FAlignment == TAlignment::taRightJustify) x += Width() - rect.Right;
  SetBounds(x, Top(), rect.Right, rect.Bottom);
}

void TCustomLabel::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
      TGraphicControl::Dispatch(Message);
      Invalidate();
      AdjustSize();
      return;
    case CM_ENABLEDCHANGED:
      TGraphicControl::Dispatch(Message);
      // The enabled state is passed to StdDrawCaption, so a change needs a repaint but not a new
      // size.
      Invalidate();
      return;
    case CM_DIALOGCHAR:
      if (FFocusControl != nullptr && Enabled() && FShowAccelChar && IsAccel(uint32_t(Message.WParam), Caption()) &&
          FFocusControl->CanFocus()) {
        FFocusControl->SetFocus();
        Message.Result = 1;
        return;
      }
      break;
    default: break;
  }
  TGraphicControl::Dispatch(Message);
}
