/*
 * Implements a skinned check box that also serves as a radio button. Check changes go through
 * SetChecked, SetState and ToggleChecked: they repaint, clear the other checked members of the
 * group when checking, resync the group's Tab stops and raise OnClick. Handlers may free the box,
 * so several paths guard with TComponentRef. Each Paint re-reads the description and recomputes
 * the layout, then draws a flat box over the parent's image, an unskinned image, or a framed skin
 * picture that may morph on a timer between its normal and active forms. WndProc lets
 * PreviewMessage handle keys, group arrows and presses first, and Dispatch handles focus, hover,
 * enabling and erasing.
 */
#include "skin/controls/skincheckradio.h"

#include <algorithm>
#include <vector>

#include "platform/gui/syscolors.h"
#include "platform/gui/text.h"
#include "platform/gui/win_menus.h"
#include "platform/gui/windows.h"
#include "platform/rtl/arith.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/messages.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/effectbmp.h"

namespace {

// The frame colour of the plain box while the pointer is over it.
constexpr TColor NavyFrame = TColor(0x800000);

// A null rectangle in the description means "use the default": with no active image, the normal
// one is shown.
TRect OrDefault(const TRect& R, const TRect& Default) { return IsNullRect(R) ? Default : R; }

// Only radio buttons with a nonzero group index form a group; group 0 never groups.
bool InRadioGroup(const TbsSkinCheckRadioBox* B) { return B->Radio() && B->GroupIndex() != 0; }

// A radio group is one Tab stop, its checked button (every button while none
// is), as the platform's radio groups are; the arrows move inside it.
void SyncGroupTabStops(TbsSkinCheckRadioBox* Box) {
  // A box is a Tab stop only if it may take focus and is outside a group, is checked, or belongs
  // to a group with no checked radio.
  const auto sync = [](TbsSkinCheckRadioBox* B, bool AnyChecked) {
    B->SetTabStop(B->CanFocused() && (!InRadioGroup(B) || B->Checked() || !AnyChecked));
  };
  if (!InRadioGroup(Box)) return sync(Box, false);
  // Whether any radio in the group is checked, this box included.
  bool any = Box->Checked();
  ForEachGroupMember(Box, Box->GroupIndex(),
                     [&any](TbsSkinCheckRadioBox* B) { any = any || (B->Radio() && B->Checked()); });
  sync(Box, any);
  // With three radios and the second checked, only the second is a stop; with none checked, all
  // three are.
  ForEachGroupMember(Box, Box->GroupIndex(), [&](TbsSkinCheckRadioBox* B) { sync(B, any); });
}

// An arrow key moves the focus to the next (Forward) or previous button of
// the group that can take it, round the group, and checks it.
void MoveInGroup(TbsSkinCheckRadioBox* Box, bool Forward) {
  // Box is in the ring even when it would fail the filter the other members must pass.
  std::vector<TbsSkinCheckRadioBox*> group{Box};
  ForEachGroupMember(Box, Box->GroupIndex(), [&group](TbsSkinCheckRadioBox* B) {
    if (B->Radio() && B->CanFocus() && B->CanFocused()) group.push_back(B);
  });
  std::sort(group.begin(), group.end(), [](auto* A, auto* B) { return A->TabOrder() < B->TabOrder(); });
  const auto at = std::find(group.begin(), group.end(), Box) - group.begin();
  const auto n = std::ptrdiff_t(group.size());
  // Adding n-1 modulo n steps back: with n 3 and Box at 0, backward gives index 2.
  TbsSkinCheckRadioBox* next = group[size_t((at + (Forward ? 1 : n - 1)) % n)];
  // A box alone in its ring does nothing.
  if (next == Box) return;
  TComponentRef<TbsSkinCheckRadioBox> target(next);
  next->SetFocus();
  // SetFocus may free the target, so it is checked before toggling. On a radio, ToggleChecked only
  // checks.
  if (target) target->ToggleChecked();
}

}  // namespace

TbsSkinCheckRadioBox::TbsSkinCheckRadioBox(TComponent* AOwner) : TbsSkinCustomControl(AOwner) {
  // Keeps the position and sets a default size of 150x25.
  SetBounds(Left(), Top(), 150, 25);
  SetSkinDataName("checkbox");
  // Reached by Tab like a button: a box the keyboard cannot get to cannot
  // be checked without the mouse.
  SetTabStop(true);
}

// The timer is stopped so no morph tick reaches a freed box.
TbsSkinCheckRadioBox::~TbsSkinCheckRadioBox() { FMorphTimer.Stop(); }

// ---- Check state -------------------------------------------------------------------------

void TbsSkinCheckRadioBox::FireClick() { FireEvent(OnClick, this); }

void TbsSkinCheckRadioBox::SetChecked(bool Value) {
  TComponentRef<TbsSkinCheckRadioBox> self(this);
  FChecked = Value;
  // Checking always sets the checked state; unchecking leaves a grayed box grayed, with FChecked
  // false.
  if (Value)
    FState = TCheckBoxState::cbChecked;
  else if (FState != TCheckBoxState::cbGrayed)
    FState = TCheckBoxState::cbUnchecked;
  Repaint();
  // A member's OnClick may free this box.
  if (Value)
    ForEachGroupMember(this, FGroupIndex, [](TbsSkinCheckRadioBox* B) {
      if (B->Checked()) B->SetChecked(false);
    });
  if (!self) return;
  SyncGroupTabStops(this);
  // A radio raises OnClick only when it becomes checked; a check box raises it both ways.
  if (!FRadio || FChecked) FireClick();
}

void TbsSkinCheckRadioBox::SetState(TCheckBoxState Value) {
  FState = Value;
  // Unlike SetChecked, this leaves the group and the Tab stops alone and always raises OnClick.
  FChecked = Value == TCheckBoxState::cbChecked;
  Repaint();
  FireClick();
}

void TbsSkinCheckRadioBox::ToggleChecked() {
  // A click on a checked radio changes nothing.
  if (!FRadio)
    SetChecked(!FChecked);
  else if (!FChecked)
    SetChecked(true);
}

// ---- Properties ------------------------------------------------------------------------

void TbsSkinCheckRadioBox::SetRadio(bool Value) {
  FRadio = Value;
  // Being a radio changes group membership, so the Tab stops are resynced.
  SyncGroupTabStops(this);
  Repaint();
}

void TbsSkinCheckRadioBox::SetAllowGrayed(bool Value) {
  FAllowGrayed = Value;
  Repaint();
}

void TbsSkinCheckRadioBox::SetFlat(bool Value) {
  FFlat = Value;
  Repaint();
}

void TbsSkinCheckRadioBox::SetWordWrap(bool Value) {
  if (Value == FWordWrap) return;
  FWordWrap = Value;
  // Only flat painting wraps the caption, so only a flat box repaints.
  if (FFlat) Repaint();
}

void TbsSkinCheckRadioBox::SetCanFocused(bool Value) {
  FCanFocused = Value;
  SyncGroupTabStops(this);
}

void TbsSkinCheckRadioBox::SetImages(TCustomImageList* Value) {
  // The free notification moves from the old list to the new one, so Notification can clear the
  // pointer when a list is freed.
  if (FImages != nullptr) FImages->RemoveFreeNotification(this);
  FImages = Value;
  if (Value != nullptr) Value->FreeNotification(this);
  Repaint();
}

void TbsSkinCheckRadioBox::SetImageIndex(int32_t Value) {
  FImageIndex = Value;
  Repaint();
}

void TbsSkinCheckRadioBox::Notification(TComponent* AComponent, TOperation Operation) {
  TbsSkinCustomControl::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == FImages) {
    // The field is cleared first, so SetImages does not remove a notification from the list being
    // removed; SetImages(nullptr) then repaints.
    FImages = nullptr;
    SetImages(nullptr);
  }
}

void TbsSkinCheckRadioBox::ActionChange(TObject* Sender, bool CheckDefaults) {
  TbsSkinCustomControl::ActionChange(Sender, CheckDefaults);
  auto* a = dynamic_cast<TCustomAction*>(Sender);
  // Copies the action's check, except that a box already checked stays checked while defaults are
  // applied.
  if (a != nullptr && !(CheckDefaults && FChecked)) SetChecked(a->Checked());
}

// ---- Skin data -------------------------------------------------------------------------

void TbsSkinCheckRadioBox::GetSkinData() {
  TbsSkinCustomControl::GetSkinData();
  // Morphing stays off unless a check-radio description turns it on.
  FMorphing = false;
  if (FSkinIndex == -1) return;
  // A description of another kind leaves the fonts and rectangles from earlier.
  auto* D = dynamic_cast<TbsDataSkinCheckRadioControl*>(FSkinData->ControlDescriptions[size_t(FSkinIndex)].get());
  if (D == nullptr) return;
  FFontName = D->FontName;
  FFontStyle = D->FontStyle;
  FFontHeight = D->FontHeight;
  FFontColor = D->FontColor;
  FActiveFontColor = D->ActiveFontColor;
  FFrameFontColor = D->FrameFontColor;
  FUnEnabledFontColor = D->UnEnabledFontColor;
  // The active and disabled pictures fall back to the normal ones when the description leaves them
  // null.
  FActiveSkinRect = OrDefault(D->ActiveSkinRect, FSkinRect);
  FCheckImageArea = D->CheckImageArea;
  FTextArea = D->TextArea;
  FCheckImageRect = D->CheckImageRect;
  FUnCheckImageRect = D->UnCheckImageRect;
  FActiveCheckImageRect = OrDefault(D->ActiveCheckImageRect, FCheckImageRect);
  FActiveUnCheckImageRect = OrDefault(D->ActiveUnCheckImageRect, FUnCheckImageRect);
  FUnEnabledCheckImageRect = OrDefault(D->UnEnabledCheckImageRect, FCheckImageRect);
  FUnEnabledUnCheckImageRect = OrDefault(D->UnEnabledUnCheckImageRect, FUnCheckImageRect);
  FMorphing = D->Morphing;
  FMorphKind = D->MorphKind;
  // A flat box sits on its parent at any size: no morph, no window region.
  if (FFlat) {
    FMorphing = false;
    FMaskPicture = nullptr;
  }
}

void TbsSkinCheckRadioBox::CalcSize(int32_t& AWidth, int32_t& AHeight) {
  // A flat box keeps its size and skips the layout.
  if (FFlat) return;
  TbsSkinCustomControl::CalcSize(AWidth, AHeight);
  if (FSkinIndex == -1) return;
  // The text rectangle stretches by the width difference. For a 100-wide skin rect in a 150-wide
  // box, dW is 50, and a text area ending at 90 ends at 140.
  const int32_t dW = AWidth - RectWidth(FSkinRect);
  FTextRect = FTextArea;
  FTextRect.Right += dW;
  TRect area = FCheckImageArea;
  // A check image right of the text moves with the right edge.
  if (FTextArea.Right < FCheckImageArea.Right) OffsetRect(area, dW, 0);
  const int32_t cw = RectWidth(FCheckImageRect), ch = RectHeight(FCheckImageRect);
  // The check image is centred in its area: an area 0..20 and a 13-wide image give x = 0 +
  // Div(7,2) = 3.
  const int32_t x = area.Left + Div(RectWidth(area) - cw, 2), y = area.Top + Div(RectHeight(area) - ch, 2);
  FCheckImagePos = TRect{x, y, x + cw, y + ch};
}

void TbsSkinCheckRadioBox::ChangeSkinData() {
  if (!FFlat) {
    // A framed box re-skins through the base; a flat one re-reads its values and repaints.
    TbsSkinCustomControl::ChangeSkinData();
    return;
  }
  GetSkinData();
  Repaint();
}

void TbsSkinCheckRadioBox::ParentBackgroundChanged() {
  // Only a flat box shows its parent's background.
  if (FFlat) Repaint();
}

// ---- Look changes ------------------------------------------------------------------------

void TbsSkinCheckRadioBox::UpdateLook() {
  // While morphing, a 20 ms timer steps the look instead of repainting at once.
  if (MorphingActive())
    FMorphTimer.Ensure(20);
  else
    Repaint();
}

void TbsSkinCheckRadioBox::MorphTick() {
  const bool toActive = FPointerInside || IsFocused();
  if (!MorphingActive()) {
    // With morphing off, the look jumps to its end state and the timer stops.
    FMorphPos = toActive ? 1 : 0;
    FMorphTimer.Stop();
    return;
  }
  // StepMorphPos moves FMorphPos toward the target; the timer stops once it returns false.
  if (!StepMorphPos(FMorphPos, toActive)) FMorphTimer.Stop();
  Repaint();
}

// ---- Painting --------------------------------------------------------------------------

void TbsSkinCheckRadioBox::Paint() {
  if (Width() < 1 || Height() < 1) return;
  // The skin values and rectangles are rebuilt on every paint, so a size or skin change always
  // shows. The adjusted w and h are not used.
  GetSkinData();
  int32_t w = Width(), h = Height();
  CalcSize(w, h);
  if (FFlat)
    PaintFlat();
  else if (!Skinned())
    PaintImage();
  else
    PaintFramed();
}

bool TbsSkinCheckRadioBox::HasImage() const {
  return FImages != nullptr && FImageIndex >= 0 && FImageIndex < FImages->Count();
}

// The check image of the state, hover and enabled state; a grayed box shows
// the checked one lightened.
TRect TbsSkinCheckRadioBox::CheckPictureRect() const {
  // A grayed box counts as on, so it shows the checked picture, lightened in DrawCheckImage.
  const bool on = FState != TCheckBoxState::cbUnchecked;
  // Disabled takes precedence over hover.
  if (!Enabled()) return on ? FUnEnabledCheckImageRect : FUnEnabledUnCheckImageRect;
  if (FPointerInside) return on ? FActiveCheckImageRect : FActiveUnCheckImageRect;
  return on ? FCheckImageRect : FUnCheckImageRect;
}

void TbsSkinCheckRadioBox::DrawCheckImage(TCanvas* C, int32_t X, int32_t Y) {
  const TRect R = CheckPictureRect();
  // Without a picture rectangle or a skin picture, no check is drawn.
  if (IsNullRect(R) || FPicture == nullptr) return;
  TBitmap B;
  B.SetPixelFormat(TPixelFormat::pf24bit);
  B.SetSize(RectWidth(R), RectHeight(R));
  B.Canvas()->CopyRect(TRect{0, 0, B.Width(), B.Height()}, FPicture->Canvas(), R);
  // The lightening is applied to the copy, so the skin picture stays unchanged.
  if (FState == TCheckBoxState::cbGrayed) {
    std::unique_ptr<TbsEffectBmp> e = TbsEffectBmp::CreateFromHandle(B.Handle());
    e->ChangeBrightness(0.5);
    e->Draw(B.Canvas()->Handle(), 0, 0);
  }
  B.SetTransparent(true);
  C->Draw(X, Y, &B);
}

void TbsSkinCheckRadioBox::DrawPlainBox(TCanvas* C) {
  const int32_t cy = Div(Height(), 2);
  C->Brush()->SetStyle(TBrushStyle::bsSolid);
  C->Brush()->SetColor(FPointerInside ? NavyFrame : clBtnShadow);
  // A 14x14 frame at x 3..17, centred: a 25-high box gives cy 12 and rows 5..19.
  C->FrameRect(TRect{3, cy - 7, 17, cy + 7});
  C->Pen()->SetColor(clBlack);
  if (FState == TCheckBoxState::cbGrayed) {
    // A grayed box shows a gray tick, even on a radio.
    DrawCheckMark(C, 7, cy - 4, clGrayText);
  } else if (FState == TCheckBoxState::cbChecked) {
    const TColor mark = Enabled() ? clBlack : clBtnShadow;
    if (FRadio)
      DrawRadioDot(C, 7, cy - 3, mark);
    else
      DrawCheckMark(C, 7, cy - 4, mark);
  }
}

// Returns the focus rectangle around the caption, or around the image when there is no caption,
// and an empty one when there is neither.
TRect TbsSkinCheckRadioBox::DrawFlatCaption(TCanvas* C, int32_t X, int32_t Gap) {
  const int32_t H = Height(), W = Width();
  const String caption = Caption();
  TRect image{};
  int32_t textX = X;
  if (HasImage()) {
    const int32_t y = Div(H, 2) - Div(FImages->Height(), 2);
    FImages->Draw(C, X, y, FImageIndex, Enabled());
    image = TRect{X, y, X + FImages->Width(), y + FImages->Height()};
    // A wrapped caption starts right at the image, with no gap.
    textX = X + FImages->Width() + (FWordWrap ? 0 : Gap);
  }
  C->Brush()->SetStyle(TBrushStyle::bsClear);
  TRect R;
  if (FWordWrap) {
    R = TRect{textX, 0, W, H};
    String s = caption;
    // The first call only measures the wrapped text within the width left; the second draws it,
    // centred vertically.
    DrawText(C->Handle(), s, &R, DT_CALCRECT | DT_EXPANDTABS | DT_WORDBREAK);
    const int32_t th = RectHeight(R);
    // Text taller than the box starts at the top instead of above it.
    R = TRect{textX, IntMax(0, Div(H, 2) - Div(th, 2)), W, 0};
    R.Bottom = R.Top + th;
    s = caption;
    DrawText(C->Handle(), s, &R, DT_EXPANDTABS | DT_WORDBREAK);
  } else {
    R = TRect{0, 0, 0, 0};
    String s = caption;
    DrawText(C->Handle(), s, &R, DT_CALCRECT);
    const int32_t tw = RectWidth(R), th = RectHeight(R);
    // A single-line caption is clipped 2 pixels short of the right edge.
    R = TRect{textX, Div(H, 2) - Div(th, 2), IntMin(textX + tw, W - 2), 0};
    R.Bottom = R.Top + th;
    DrawTextVCenter(C, caption, R);
  }
  // The focus rectangle extends 2 pixels left, 3 right and 1 above and below the text.
  if (!caption.empty()) return TRect{R.Left - 2, R.Top - 1, R.Right + 3, R.Bottom + 1};
  if (HasImage()) return TRect{image.Left - 1, image.Top - 1, image.Right + 1, image.Bottom + 1};
  return TRect{};
}

void TbsSkinCheckRadioBox::PaintFlat() {
  TBitmap B;
  B.SetSize(Width(), Height());
  TCanvas* C = B.Canvas();
  PaintParentImage(this, C);
  const bool skinned = Skinned();
  // Unskinned text starts at x 22 past the plain box, with a gap of 5. Skinned, it starts 7 past
  // the image width with a gap of 8, so a 13-wide image gives 20.
  int32_t x = 22, gap = 5;
  if (skinned) {
    const int32_t cw = RectWidth(FCheckImageRect), ch = RectHeight(FCheckImageRect);
    DrawCheckImage(C, 3, Div(Height(), 2) - Div(ch, 2));
    SetSkinControlFont(C->Font(), FUseSkinFont, FFontName, FFontHeight, FFontStyle, DefaultFont(), FSkinData);
    C->Font()->SetColor(Enabled() ? FFrameFontColor : FUnEnabledFontColor);
    x = cw + 7;
    gap = 8;
  } else {
    DrawPlainBox(C);
    SetSkinControlFont(C->Font(), false, String(), 0, TFontStyles{}, DefaultFont(), FSkinData);
    if (!Enabled()) C->Font()->SetColor(clBtnShadow);
  }
  const TRect focus = DrawFlatCaption(C, x, gap);
  if (IsFocused() && !IsNullRect(focus)) {
    // A skin's face may be any colour, its caption's colour is made to
    // show on it: the dots take that colour.
    if (skinned) {
      DrawFocusDots(C, focus, C->Font()->Color());
    } else {
      C->Brush()->SetStyle(TBrushStyle::bsSolid);
      C->Brush()->SetColor(clBtnFace);
      C->DrawFocusRect(focus);
    }
  }
  // The whole bitmap is drawn in one step.
  Canvas()->Draw(0, 0, &B);
}

void TbsSkinCheckRadioBox::CreateControlDefaultImage(TBitmap* B) {
  TCanvas* C = B->Canvas();
  const TRect R{0, 0, B->Width(), B->Height()};
  C->Brush()->SetStyle(TBrushStyle::bsSolid);
  C->Brush()->SetColor(clBtnFace);
  C->FillRect(R);
  // The shadow frame marks focus or hover.
  if (IsFocused() || FPointerInside) {
    C->Brush()->SetColor(clBtnShadow);
    C->FrameRect(R);
  }
  DrawPlainBox(C);
  SetSkinControlFont(C->Font(), false, String(), 0, TFontStyles{}, DefaultFont(), FSkinData);
  if (!Enabled()) C->Font()->SetColor(clBtnShadow);
  C->Brush()->SetStyle(TBrushStyle::bsClear);
  DrawTextVCenter(C, Caption(), TRect{19, 0, R.Right, R.Bottom});
}

void TbsSkinCheckRadioBox::CreateCheckImage(TBitmap* B, const TRect& R, bool AActive) {
  // Framed: the skin picture's piece R, the check image at its computed place, and the caption in
  // FTextRect in its disabled, active or normal colour.
  CreateSkinImageFrom(B, FPicture, R);
  TCanvas* C = B->Canvas();
  const int32_t ch = RectHeight(FCheckImageRect);
  DrawCheckImage(C, FCheckImagePos.Left, FCheckImagePos.Top + Div(RectHeight(FCheckImagePos) - ch, 2));
  SetSkinControlFont(C->Font(), FUseSkinFont, FFontName, FFontHeight, FFontStyle, DefaultFont(), FSkinData);
  C->Font()->SetColor(!Enabled() ? FUnEnabledFontColor : AActive ? FActiveFontColor : FFontColor);
  C->Brush()->SetStyle(TBrushStyle::bsClear);
  DrawTextVCenter(C, Caption(), FTextRect);
}

void TbsSkinCheckRadioBox::PaintFramed() {
  TBitmap B;
  B.SetSize(Width(), Height());
  // Between 0 and 1, the normal and active pictures are blended.
  if (MorphingActive() && FMorphPos > 0 && FMorphPos < 1) {
    TBitmap active;
    active.SetSize(Width(), Height());
    CreateCheckImage(&B, FSkinRect, false);
    CreateCheckImage(&active, FActiveSkinRect, true);
    DrawMorphed(Canvas(), &B, &active, FMorphPos, FMorphKind);
    return;
  }
  // A framed box shows its active picture while hovered or focused.
  const bool active = FPointerInside || IsFocused();
  CreateCheckImage(&B, active ? FActiveSkinRect : FSkinRect, active);
  Canvas()->Draw(0, 0, &B);
}

// ---- Mouse and keys ------------------------------------------------------------------------

void TbsSkinCheckRadioBox::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // A press counts as hover even when no enter was seen.
  if (!FPointerInside) {
    FPointerInside = true;
    UpdateLook();
  }
  TbsSkinCustomControl::MouseDown(Button, Shift, X, Y);
}

void TbsSkinCheckRadioBox::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TComponentRef<TbsSkinCheckRadioBox> self(this);
  TbsSkinCustomControl::MouseUp(Button, Shift, X, Y);
  // The base may free the box. Only a left button released inside the box acts.
  if (!self || Button != TMouseButton::mbLeft || !PtInRect(ClientRect(), TPoint{X, Y})) return;
  // With grayed allowed, a click cycles unchecked, grayed, checked: from grayed, FChecked is still
  // false, so ToggleChecked checks.
  if (FAllowGrayed && !FRadio && FState == TCheckBoxState::cbUnchecked) {
    FState = TCheckBoxState::cbGrayed;
    Repaint();
    FireClick();
    return;
  }
  ToggleChecked();
}

bool TbsSkinCheckRadioBox::PreviewMessage(TMessage& Message) {
  // A box that may not take focus leaves every message to the base.
  if (!FCanFocused) return false;
  switch (Message.Msg) {
    case WM_KEYUP:
      // Space acts on key-up and still passes through.
      if (Message.WParam == VK_SPACE && Focused()) ToggleChecked();
      return false;
    case WM_GETDLGCODE:
      if (!InRadioGroup(this)) return false;
      // In a group the box asks for the arrow keys, so dialog navigation does not take them.
      Message.Result = DLGC_WANTARROWS;
      return true;
    case WM_KEYDOWN:
      if (!InRadioGroup(this) || !Focused()) return false;
      switch (Message.WParam) {
        case VK_LEFT:
        // Left and Up move to the previous button and Right and Down to the next; the key is then
        // consumed.
        case VK_UP: MoveInGroup(this, false); return true;
        case VK_RIGHT:
        case VK_DOWN: MoveInGroup(this, true); return true;
        default: return false;
      }
    case WM_LBUTTONDOWN:
    // TakeFocusOnPress decides whether the base sees the press.
    case WM_LBUTTONDBLCLK: return TakeFocusOnPress();
    // Command notifications are swallowed while FFocusingByMouse is set.
    case CN_COMMAND: return FFocusingByMouse;
    default: return false;
  }
}

void TbsSkinCheckRadioBox::WndProc(TMessage& Message) {
  TComponentRef<TbsSkinCheckRadioBox> self(this);
  // A handler run by PreviewMessage may free the box; if it does, the base is not called.
  if (PreviewMessage(Message) || !self) return;
  TbsSkinCustomControl::WndProc(Message);
}

void TbsSkinCheckRadioBox::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_MOVE:
      TbsSkinCustomControl::Dispatch(Message);
      // A flat box repaints after a move because the parent image behind it has changed.
      if (FFlat) Invalidate();
      break;
    case WM_ERASEBKGND: WMEraseBkgnd(Message); break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: WMFocus(Message); break;
    case CM_DIALOGCHAR: CMDialogChar(Message); break;
    case CM_ENABLEDCHANGED: CMEnabledChanged(Message); break;
    case CM_TEXTCHANGED:
      TbsSkinCustomControl::Dispatch(Message);
      Repaint();
      break;
    case CM_MOUSEENTER: CMMouseHover(Message, true); break;
    case CM_MOUSELEAVE: CMMouseHover(Message, false); break;
    default: TbsSkinCustomControl::Dispatch(Message); break;
  }
}

// Only a framed box gives its image to neighbours painting what lies under them.
void TbsSkinCheckRadioBox::WMEraseBkgnd(TMessage& Message) {
  // Nothing is painted while the box is in its own paint or when no DC is given. The result is
  // always 1, so no default erase runs.
  if (!FFlat && !FInPaintMessage && Message.WParam != 0) PaintWindow(reinterpret_cast<HDC>(Message.WParam));
  Message.Result = 1;
}

void TbsSkinCheckRadioBox::WMFocus(TMessage& Message) {
  TbsSkinCustomControl::Dispatch(Message);
  if (!FCanFocused) return;
  // A flat box repaints to show or hide its focus rectangle; a framed box changes its picture.
  if (FFlat)
    Invalidate();
  else
    UpdateLook();
}

void TbsSkinCheckRadioBox::CMDialogChar(TMessage& Message) {
  if (IsAccel(uint32_t(Message.WParam), Caption()) && CanFocus() && FCanFocused) {
    Message.Result = 1;
    // The box is focused first, and toggles only if it survived that.
    if (Survives([this] { SetFocus(); })) ToggleChecked();
    return;
  }
  TbsSkinCustomControl::Dispatch(Message);
}

void TbsSkinCheckRadioBox::CMEnabledChanged(TMessage& Message) {
  TbsSkinCustomControl::Dispatch(Message);
  // Enabling or disabling drops any morph in progress and the hover.
  if (MorphingActive()) {
    FMorphTimer.Stop();
    FMorphPos = 0;
  }
  FPointerInside = false;
  Repaint();
}

void TbsSkinCheckRadioBox::CMMouseHover(TMessage& Message, bool Inside) {
  // At design time, hover is not tracked.
  if (!ComponentState().Contains(TComponentStateItem::csDesigning)) {
    FPointerInside = Inside;
    UpdateLook();
  }
  TbsSkinCustomControl::Dispatch(Message);
}
