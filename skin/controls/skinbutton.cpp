/*
 * Implements the skinned push button. Paint refreshes FLook from the skin description through
 * GetSkinData, then picks one state image (disabled, down, active or normal), a blend of normal
 * and active while morphing, or a plain drawn look when there is no description or picture. FState
 * holds the shared state: down, pointer inside, morph position and timers. Mouse, focus and key
 * handlers update that state, then call UpdateLook or Repaint. Messages pass through WndProc,
 * where PreviewMessage may drop them, and then through Dispatch to the handlers. ButtonClick sets
 * the form's modal result, then runs OnClick or the linked action.
 */
#include "skin/controls/skinbutton.h"

#include "platform/gui/syscolors.h"
#include "platform/gui/text.h"
#include "platform/gui/win_menus.h"
#include "platform/gui/windows.h"
#include "platform/rtl/arith.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/messages.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/skinimage.h"

namespace {

// Plain-look colours, used only by CreateControlDefaultImage, for the frame of a down or hot
// button and for the down and hot fills.
constexpr TColor NavyFrame = TColor(0x800000);
constexpr TColor DownFill = TColor(0xB59385);
constexpr TColor HotFill = TColor(0xD2BDB6);

}  // namespace

// Keeps the current position and gives the default 75 by 25 size, with the "button" description as
// the skin source.
TbsSkinButton::TbsSkinButton(TComponent* AOwner) : TbsSkinCustomControl(AOwner) {
  SetTabStop(true);
  SetSkinDataName("button");
  SetBounds(Left(), Top(), 75, 25);
}

TbsSkinButton::~TbsSkinButton() = default;

// ---- Properties ------------------------------------------------------------------------

void TbsSkinButton::SetDown(bool Value) { SetButtonDown(this, FState, Value, MorphingActive()); }

// A nonzero group turns focusing and the tab stop off; setting the group back to 0 does not turn
// them on again.
void TbsSkinButton::SetGroupIndex(int32_t Value) {
  FState.GroupIndex = Value;
  if (Value != 0) SetCanFocused(false);
}

void TbsSkinButton::SetCanFocused(bool Value) {
  FCanFocused = Value;
  SetTabStop(Value);
}

// Sends CM_FOCUSCHANGED to the form again with its active control, so CMFocusChanged recomputes
// FActiveDefault and the highlight at once.
void TbsSkinButton::SetDefault(bool Value) {
  FDefault = Value;
  if (!HandleAllocated() || !FCanFocused) return;
  if (TCustomForm* form = GetParentForm(this))
    form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(form->ActiveControl()));
}

void TbsSkinButton::Notification(TComponent* AComponent, TOperation Operation) {
  TbsSkinCustomControl::Notification(AComponent, Operation);
  FGlyph.Notification(AComponent, Operation);
}

// ---- Skin data -------------------------------------------------------------------------

void TbsSkinButton::GetSkinData() {
  // Morphing and the animation rect are reset first, so a missing description or one of another
  // type leaves MorphingActive false.
  TbsSkinCustomControl::GetSkinData();
  FLook.Morphing = false;
  FLook.AnimateSkinRect = TRect{};
  if (FSkinIndex == -1) return;
  auto* D = dynamic_cast<TbsDataSkinButtonControl*>(FSkinData->ControlDescriptions[size_t(FSkinIndex)].get());
  if (D == nullptr) return;
  // A freely sized button has no window region.
  if (!FUseSkinSize && D->MaskPictureIndex != -1) FMaskPicture = nullptr;
  FLook.CopyFrom(*D, FSkinRect);
  // With skin effects on, the current animation frame is applied to the look just copied.
  if (SkinEffectsOn(FSkinData)) FState.ApplyAnimationFrame(FLook, FSkinRect);
}

// Only a skin-sized button, or resize mode 1, lets the base class change the size; otherwise the
// given width and height stay.
void TbsSkinButton::CalcSize(int32_t& AWidth, int32_t& AHeight) {
  if (FUseSkinSize || FResizeMode == 1) TbsSkinCustomControl::CalcSize(AWidth, AHeight);
}

// The caption is measured in a 1x1 bitmap with DT_CALCRECT. For example, a 40 px caption, a 80 px
// skin rect and a 70 px client rect give 40 + 10 + 12 = 62; the plain look gives 52.
int32_t TbsSkinButton::OneLineWidth() {
  constexpr int32_t kCaptionPadding = 6;  // on either side, off the frame
  GetSkinData();
  const bool skinned = FSkinIndex != -1 && FPicture != nullptr;
  TBitmap B;
  B.SetSize(1, 1);
  SetSkinControlFont(B.Canvas()->Font(), skinned && FUseSkinFont, FLook.FontName, FLook.FontHeight, FLook.FontStyle,
                     DefaultFont(), FSkinData);
  const String caption = Caption();
  TRect r{0, 0, 0, 0};
  DrawText(B.Canvas()->Handle(), caption.c_str(), int32_t(caption.size()), &r,
           DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS);
  const int32_t frame = skinned ? FSkinRect.Width() - FSkinClientRect.Width() : 0;
  return r.Width() + frame + 2 * kCaptionPadding;
}

// Timer, animation and morph are cleared before the base reloads the skin. Afterwards a focused or
// hovered button jumps straight to the full active look (MorphPos 1) instead of morphing in.
void TbsSkinButton::ChangeSkinData() {
  FState.MorphTimer.Stop();
  FState.StopAnimation();
  FState.MorphPos = 0;
  TbsSkinCustomControl::ChangeSkinData();
  if (MorphingActive() && (IsFocused() || FState.PointerInside)) FState.MorphPos = 1;
}

// ---- Look changes ------------------------------------------------------------------------

void TbsSkinButton::UpdateLook() {
  // While morphing, a 20 ms timer calls MorphTick to step MorphPos; otherwise the new state shows
  // on an immediate repaint.
  if (MorphingActive())
    FState.MorphTimer.Ensure(20);
  else
    Repaint();
}

// The morph aims at the active look while the pointer is inside or the button has focus, and at
// the normal look otherwise.
void TbsSkinButton::MorphTick() { FState.MorphStep(MorphingActive(), FState.PointerInside || IsFocused()); }

void TbsSkinButton::StartAnimation(bool Forward) {
  FState.StartAnimation(Forward, FLook, FSkinIndex != -1 && SkinEffectsOn(FSkinData));
}

// ---- Painting --------------------------------------------------------------------------

void TbsSkinButton::Paint() {
  // GetSkinData runs on every paint, so a skin change shows without any further call.
  if (Width() < 1 || Height() < 1) return;
  GetSkinData();
  int32_t w = Width(), h = Height();
  CalcSize(w, h);
  if (FSkinIndex == -1 || FPicture == nullptr) {
    TBitmap B;
    B.SetSize(Width(), Height());
    CreateControlDefaultImage(&B);
    Canvas()->Draw(0, 0, &B);
    return;
  }
  // The blend is used only when enabled and MorphPos lies strictly between 0 and 1; at either end
  // the plain state image is drawn.
  if (MorphingActive() && FState.MorphPos > 0 && FState.MorphPos < 1 && Enabled()) {
    TBitmap normal, active;
    normal.SetSize(Width(), Height());
    active.SetSize(Width(), Height());
    CreateButtonImage(&normal, FSkinRect, false, false);
    CreateButtonImage(&active, FLook.ActiveSkinRect, false, true);
    DrawMorphed(Canvas(), &normal, &active, FState.MorphPos, FLook.MorphKind);
    return;
  }
  PaintState();
}

// Priority order: disabled (only if the description has a disabled rect), then down, then active,
// then normal. A disabled button without that rect falls through to the other states.
void TbsSkinButton::PaintState() {
  TBitmap B;
  B.SetSize(Width(), Height());
  if (!Enabled() && !IsNullRect(FLook.DisabledSkinRect))
    CreateButtonImage(&B, FLook.DisabledSkinRect, false, false);
  else if (ShowsDown())
    CreateButtonImage(&B, FLook.DownSkinRect, true, true);
  else if (IsFocused() || FState.PointerInside || (MorphingActive() && FState.MorphPos == 1))
    CreateButtonImage(&B, FLook.ActiveSkinRect, false, true);
  else
    CreateButtonImage(&B, FSkinRect, false, false);
  Canvas()->Draw(0, 0, &B);
}

// A free-sized button composes its image from the skin rect and client rect according to the
// resize mode; otherwise the skin rect is copied as it is.
void TbsSkinButton::CreateButtonImage(TBitmap* B, const TRect& R, bool ADown, bool AMouseIn) {
  TRect area = FSizedClientRect;
  if (!FUseSkinSize && FResizeMode != 1)
    ComposeFreeSizeImage(B, FPicture, FResizeMode, R, FSkinClientRect, Width(), Height(), area);
  else
    CreateSkinImageFrom(B, FPicture, R);
  TCanvas* C = B->Canvas();
  SetSkinControlFont(C->Font(), FUseSkinFont, FLook.FontName, FLook.FontHeight, FLook.FontStyle, DefaultFont(),
                     FSkinData);
  C->Font()->SetColor(FLook.StateColor(Enabled(), FUseSkinFontColor, DefaultFont(), ADown, AMouseIn));
  // The focus rectangle is drawn on a button-face brush, then the brush is cleared so the caption
  // draws without a background.
  if (FLook.ShowFocus && Focused()) {
    C->Brush()->SetStyle(TBrushStyle::bsSolid);
    C->Brush()->SetColor(FSkinData->SkinColors.CBtnFace);
    C->DrawFocusRect(area);
    C->Brush()->SetStyle(TBrushStyle::bsClear);
  }
  // The face is shifted only when the button is both down and under the mouse.
  DrawFace(C, area, ADown, AMouseIn, ADown && AMouseIn);
}

// Picture and caption: the image list's picture for a valid index, else the
// glyph strip's.
void TbsSkinButton::DrawFace(TCanvas* C, const TRect& Area, bool ADown, bool AMouseIn, bool Shifted) {
  if (FGlyph.HasListImage())
    FGlyph.DrawImage(C, Area, Caption(), FGlyph.ImageIndex(), FGlyph.ImageList(), Shifted, Enabled());
  else
    FGlyph.DrawStrip(C, Area, Caption(), ADown, AMouseIn, Enabled(), Shifted);
}

void TbsSkinButton::CreateControlDefaultImage(TBitmap* B) {
  TCanvas* C = B->Canvas();
  const TRect R{0, 0, B->Width(), B->Height()};
  const bool down = ShowsDown();
  const bool hot = IsFocused() || FState.PointerInside;
  C->Brush()->SetStyle(TBrushStyle::bsSolid);
  C->Brush()->SetColor(down ? DownFill : hot ? HotFill : clBtnFace);
  C->FillRect(R);
  C->Brush()->SetColor(down || hot ? NavyFrame : clBtnShadow);
  C->FrameRect(R);
  SetSkinControlFont(C->Font(), false, String(), 0, TFontStyles{}, DefaultFont(), FSkinData);
  if (!Enabled()) C->Font()->SetColor(clBtnShadow);
  const bool listImage = FGlyph.HasListImage();
  // With a list image, the face shifts only when the button is down under the pointer; a strip
  // follows ShowsDown.
  DrawFace(C, R, FState.Down, FState.PointerInside, listImage ? FState.Down && FState.PointerInside : down);
}

// ---- Clicks ----------------------------------------------------------------------------

void TbsSkinButton::Click() {
  // With a linked action, ButtonClick runs the action itself, so the base Click is skipped to
  // avoid running it twice.
  if (Action() == nullptr) TbsSkinCustomControl::Click();
}

// Setting the modal result can free the button, for example when its form closes; the reference
// detects that before any event fires.
void TbsSkinButton::ButtonClick() {
  TComponentRef<TbsSkinButton> self(this);
  if (FCanFocused)
    if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(FModalResult);
  if (!self) return;
  // An OnClick of the button wins over a linked action; handlers cannot be
  // compared, so an action sharing OnClick's handler runs it through OnClick.
  if (OnClick)
    FireEvent(OnClick, this);
  else if (Action() != nullptr && !ComponentState().Contains(TComponentStateItem::csDesigning))
    ActionLink()->Execute(this);
}

void TbsSkinButton::ActionChange(TObject* Sender, bool CheckDefaults) {
  TbsSkinCustomControl::ActionChange(Sender, CheckDefaults);
  auto* a = dynamic_cast<TCustomAction*>(Sender);
  // The picture comes from the action's list, at the action's image index.
  if (a != nullptr && a->ActionList() != nullptr) FGlyph.TakeActionImage(a->ActionList()->Images(), a->ImageIndex());
}

// ---- Mouse -----------------------------------------------------------------------------

void TbsSkinButton::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TComponentRef<TbsSkinButton> self(this);
  // A handler in the base MouseDown may free the button. Only the left button presses the state.
  TbsSkinCustomControl::MouseDown(Button, Shift, X, Y);
  if (!self || Button != TMouseButton::mbLeft) return;
  // Marks a mouse hold, so ShowsDown does not treat the focused, held button as keyboard-pressed.
  FPressedByMouse = true;
  FState.Press();
}

void TbsSkinButton::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TComponentRef<TbsSkinButton> self(this);
  if (Button == TMouseButton::mbLeft) {
    FPressedByMouse = false;
    // Release gets whether the release point lies inside the client rect.
    FState.Release(Over(X, Y));
  }
  // The base handler runs only if the button survived the release and still has a visible window.
  if (self && HandleAllocated() && Visible()) TbsSkinCustomControl::MouseUp(Button, Shift, X, Y);
}

void TbsSkinButton::CMMouseEnter(TMessage& Message) {
  if (!ComponentState().Contains(TComponentStateItem::csDesigning)) {
    FState.PointerInside = true;
    // Animates for a grouped button that is up, or for an ungrouped one that is unfocused or held
    // down. A focused, ungrouped button that is up already shows the active look.
    if ((FState.GroupIndex != 0 && !FState.Down) || (FState.GroupIndex == 0 && (!IsFocused() || FState.Down))) {
      if (FState.Down) {
        FState.EnterDown(MorphingActive());
      } else {
        StartAnimation(true);
        UpdateLook();
      }
    }
    // Auto-repeat resumes when the pointer comes back over a held, ungrouped button.
    if (FState.Down && FState.RepeatMode && FState.GroupIndex == 0) FState.StartRepeat();
  }
  TbsSkinCustomControl::Dispatch(Message);
}

void TbsSkinButton::CMMouseLeave(TMessage& Message) {
  if (!ComponentState().Contains(TComponentStateItem::csDesigning)) {
    // The default button keeps its highlight while the focus is elsewhere.
    if (!(FCanFocused && FDefault && FActiveDefault && !Focused())) FState.PointerInside = false;
    if ((FState.GroupIndex != 0 && !FState.Down) || (FState.GroupIndex == 0 && (!IsFocused() || FState.Down))) {
      StartAnimation(false);
      UpdateLook();
    }
    // Auto-repeat pauses while the pointer is outside the held button.
    if (FState.Down && FState.RepeatMode && FState.GroupIndex == 0) FState.RepeatTimer.Stop();
  }
  TbsSkinCustomControl::Dispatch(Message);
}

// ---- Messages ----------------------------------------------------------------------------

bool TbsSkinButton::PreviewMessage(TMessage& Message) {
  // Space and Return click, yet return false so the key still reaches the base procedure. Space
  // first stops a running focus animation.
  if (!FCanFocused || ComponentState().Contains(TComponentStateItem::csDesigning)) return false;
  switch (Message.Msg) {
    case WM_KEYDOWN:
      if (Message.WParam == VK_SPACE) {
        if (!IsNullRect(FLook.AnimateSkinRect)) FState.StopAnimation();
        ButtonClick();
      } else if (Message.WParam == VK_RETURN) {
        ButtonClick();
      }
      return false;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: return TakeFocusOnPress();
    // While focusing by mouse, the command notification is dropped.
    case CN_COMMAND: return FFocusingByMouse;
    default: return false;
  }
}

void TbsSkinButton::WndProc(TMessage& Message) {
  TComponentRef<TbsSkinButton> self(this);
  // PreviewMessage may click, and a click can free the button, so the base procedure is skipped
  // then.
  if (PreviewMessage(Message) || !self) return;
  TbsSkinCustomControl::WndProc(Message);
}

void TbsSkinButton::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ERASEBKGND: WMEraseBkgnd(Message); break;
    case WM_SETFOCUS: WMSetFocus(Message); break;
    case WM_KILLFOCUS: WMKillFocus(Message); break;
    case CM_DIALOGKEY: CMDialogKey(Message); break;
    case CM_DIALOGCHAR: CMDialogChar(Message); break;
    case CM_FOCUSCHANGED: CMFocusChanged(Message); break;
    case CM_ENABLEDCHANGED: CMEnabledChanged(Message); break;
    case CM_TEXTCHANGED: CMTextChanged(Message); break;
    case CM_MOUSEENTER: CMMouseEnter(Message); break;
    case CM_MOUSELEAVE: CMMouseLeave(Message); break;
    default: TbsSkinCustomControl::Dispatch(Message); break;
  }
}

void TbsSkinButton::CreateWnd() {
  TbsSkinCustomControl::CreateWnd();
  // Each new window starts with the default flag as its active-default state.
  FActiveDefault = FDefault;
}

// Neighbours painting what lies under them ask for the button's image.
void TbsSkinButton::WMEraseBkgnd(TMessage& Message) {
  // Nothing is drawn while the button is painting itself, and nothing without a device context;
  // Result 1 reports the background as erased.
  if (!FInPaintMessage && Message.WParam != 0) PaintWindow(reinterpret_cast<HDC>(Message.WParam));
  Message.Result = 1;
}

void TbsSkinButton::WMSetFocus(TMessage& Message) {
  TbsSkinCustomControl::Dispatch(Message);
  if (!FCanFocused) return;
  StartAnimation(true);
  UpdateLook();
}

void TbsSkinButton::WMKillFocus(TMessage& Message) {
  FState.RepeatTimer.Stop();
  // Losing focus releases a held, ungrouped button without a click and stops auto-repeat.
  if (FState.GroupIndex == 0 && FState.Down) FState.Down = false;
  TbsSkinCustomControl::Dispatch(Message);
  if (!FCanFocused) return;
  StartAnimation(false);
  UpdateLook();
}

void TbsSkinButton::CMDialogKey(TMessage& Message) {
  const bool enter = Message.WParam == VK_RETURN && FActiveDefault && Enabled();
  // Escape clicks only a cancel button that can take focus, with no modifier key held; Enter needs
  // the active default and an enabled button.
  const bool escape = Message.WParam == VK_ESCAPE && FCancel && FCanFocused &&
                      KeyDataToShiftState(int32_t(Message.LParam)).Empty() && CanFocus();
  if (enter || escape) {
    ButtonClick();
    Message.Result = 1;
    return;
  }
  TbsSkinCustomControl::Dispatch(Message);
}

void TbsSkinButton::CMDialogChar(TMessage& Message) {
  if (IsAccel(uint32_t(Message.WParam), Caption()) && CanFocus() && FCanFocused) {
    Message.Result = 1;
    // The accelerator first moves the focus; the click follows only if the button survives
    // SetFocus.
    if (Survives([this] { SetFocus(); })) ButtonClick();
    return;
  }
  TbsSkinCustomControl::Dispatch(Message);
}

// The default button answers Enter, and shows its active look, while the
// focus is on a control that is not a skinned button.
void TbsSkinButton::CMFocusChanged(TMessage& Message) {
  // LParam holds the newly focused control. Focus moving to another skinned button takes the
  // highlight and FActiveDefault away. Focus moving to an edit gives FDefault back to
  // FActiveDefault and shows the full active look without morphing.
  TControl* sender = reinterpret_cast<TControl*>(Message.LParam);
  const bool senderIsButton = dynamic_cast<TbsSkinButton*>(sender) != nullptr;
  FActiveDefault = senderIsButton ? sender == this : FDefault;
  if (FCanFocused && FDefault) {
    if (senderIsButton && sender != this && FState.PointerInside) {
      FState.PointerInside = false;
      UpdateLook();
    } else if (!senderIsButton && !FState.PointerInside) {
      if (MorphingActive()) FState.MorphPos = 1;
      FState.PointerInside = true;
      UpdateLook();
    }
  }
  TbsSkinCustomControl::Dispatch(Message);
}

void TbsSkinButton::CMEnabledChanged(TMessage& Message) {
  TbsSkinCustomControl::Dispatch(Message);
  // The state handles the change in the enabled flag after the base has processed it.
  FState.EnabledChanged(MorphingActive());
}

void TbsSkinButton::CMTextChanged(TMessage& Message) {
  TbsSkinCustomControl::Dispatch(Message);
  // Repaints so the new caption shows at once.
  Repaint();
}
