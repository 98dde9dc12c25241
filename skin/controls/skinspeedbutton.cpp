/*
 * A graphic tool button painted from the skin's "toolbutton" description, or by a plain fallback
 * with fixed colours when no skin applies. Paint reloads skin data on every call, and then
 * PaintSkinned or PaintPlain builds a bitmap, or draws straight on the parent when the button is
 * transparent and idle. DrawFace then picks the picture source and the caption. Press, hover,
 * group, morph and repeat state live in FState. Mouse and enter/leave messages update that state,
 * and UpdateLook either routes the change through the morph timer or repaints. OnClick comes only
 * from ButtonClick, which also serves accelerator keys.
 */
#include "skin/controls/skinspeedbutton.h"

#include "platform/gui/syscolors.h"
#include "platform/gui/win_menus.h"
#include "platform/gui/windows.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/messages.h"
#include "skin/engine/data/skindraw.h"

namespace {

// Plain-mode colours: the frame of a pressed or hovered button, the fill when pressed, and the
// fill when hovered.
constexpr TColor NavyFrame = TColor(0x800000);
constexpr TColor DownFill = TColor(0xB59385);
constexpr TColor HotFill = TColor(0xD2BDB6);

}  // namespace

TbsSkinSpeedButton::TbsSkinSpeedButton(TComponent* AOwner) : TbsGraphicSkinCustomControl(AOwner) {
  // No click events from the platform: OnClick comes from ButtonClick only.
  SetControlStyle(
      TControlStyle{TControlStyleItem::csCaptureMouse, TControlStyleItem::csOpaque, TControlStyleItem::csDoubleClicks});
  SetSkinDataName("toolbutton");
  // The size defaults to 25 by 25 and the current position is kept.
  SetBounds(Left(), Top(), 25, 25);
}

TbsSkinSpeedButton::~TbsSkinSpeedButton() = default;

// ---- Properties ------------------------------------------------------------------------

void TbsSkinSpeedButton::SetDown(bool Value) { SetButtonDown(this, FState, Value, MorphingActive()); }

void TbsSkinSpeedButton::SetTransparent(bool Value) {
  // A button without csOpaque lets the parent show through where it draws nothing.
  TControlStyle style = ControlStyle();
  if (Value)
    style.Exclude(TControlStyleItem::csOpaque);
  else
    style.Include(TControlStyleItem::csOpaque);
  SetControlStyle(style);
  Invalidate();
}

void TbsSkinSpeedButton::SetFlat(bool Value) {
  FFlat = Value;
  // A flat button is transparent, and turning Flat off makes the button opaque again.
  SetTransparent(Value);
  Invalidate();
}

void TbsSkinSpeedButton::SetShowCaption(bool Value) {
  if (Value == FShowCaption) return;
  FShowCaption = Value;
  // Only when both widths are known does the width change. With 60 and 25, hiding the caption sets
  // the width to 25. Otherwise the button just repaints.
  if (FWidthWithCaption > 0 && FWidthWithoutCaption > 0)
    SetWidth(Value ? FWidthWithCaption : FWidthWithoutCaption);
  else
    Repaint();
}

void TbsSkinSpeedButton::SetSkinImagesMenu(IbsImagesMenu* Value) {
  // The notification is moved from the old menu component to the new one. A menu that is not a
  // TComponent gets none, and FSkinImagesMenuComponent stays null.
  if (FSkinImagesMenuComponent != nullptr) FSkinImagesMenuComponent->RemoveFreeNotification(this);
  FSkinImagesMenu = Value;
  FSkinImagesMenuComponent = dynamic_cast<TComponent*>(Value);
  if (FSkinImagesMenuComponent != nullptr) FSkinImagesMenuComponent->FreeNotification(this);
  Repaint();
}

void TbsSkinSpeedButton::Notification(TComponent* AComponent, TOperation Operation) {
  TbsGraphicSkinCustomControl::Notification(AComponent, Operation);
  if (Operation != TOperation::opRemove) return;
  // The glyph holder gets every removal, so it can drop an image list it uses.
  FGlyph.Notification(AComponent, Operation);
  // The null check keeps a null component from matching the field when no menu component is set.
  if (AComponent != nullptr && AComponent == FSkinImagesMenuComponent) {
    FSkinImagesMenu = nullptr;
    FSkinImagesMenuComponent = nullptr;
  }
}

void TbsSkinSpeedButton::ResetHotState() {
  if (!FState.PointerInside) return;
  FState.PointerInside = false;
  if (Visible()) Repaint();
}

void TbsSkinSpeedButton::ActionChange(TObject* Sender, bool CheckDefaults) {
  TbsGraphicSkinCustomControl::ActionChange(Sender, CheckDefaults);
  auto* a = dynamic_cast<TCustomAction*>(Sender);
  // An action that belongs to a list gives the glyph its list's images and its image index.
  if (a != nullptr && a->ActionList() != nullptr) FGlyph.TakeActionImage(a->ActionList()->Images(), a->ImageIndex());
}

// ---- Skin data -------------------------------------------------------------------------

void TbsSkinSpeedButton::GetSkinData() {
  TbsGraphicSkinCustomControl::GetSkinData();
  // The morph and animation data are reset before the early returns, so a button without a usable
  // description keeps no stale values.
  FLook.Morphing = false;
  FLook.AnimateSkinRect = TRect{};
  if (FSkinIndex == -1) return;
  auto* D = dynamic_cast<TbsDataSkinButtonControl*>(FSkinData->ControlDescriptions[size_t(FSkinIndex)].get());
  // A description that is not a button description leaves the defaults in place.
  if (D == nullptr) return;
  FLook.CopyFrom(*D, FSkinRect);
  // A transparent button shows no background to morph.
  if (Transparent()) FLook.Morphing = false;
  FMenuMarkerRect = D->MenuMarkerRect;
  // The marker rects fall back in a chain: active to normal, down to active, flat to normal. A
  // skin with only MenuMarkerRect gives the same rect for all four.
  FMenuMarkerActiveRect = IsNullRect(D->MenuMarkerActiveRect) ? FMenuMarkerRect : D->MenuMarkerActiveRect;
  FMenuMarkerDownRect = IsNullRect(D->MenuMarkerDownRect) ? FMenuMarkerActiveRect : D->MenuMarkerDownRect;
  FMenuMarkerFlatRect = IsNullRect(D->MenuMarkerFlatRect) ? FMenuMarkerRect : D->MenuMarkerFlatRect;
  FMenuMarkerTransparentColor = D->MenuMarkerTransparentColor;
  if (SkinEffectsOn(FSkinData)) FState.ApplyAnimationFrame(FLook, FSkinRect);
}

void TbsSkinSpeedButton::CalcSize(int32_t& AWidth, int32_t& AHeight) {
  // Other resize modes keep the given size, because CreateButtonImage composes the picture to fit
  // it.
  if (FUseSkinSize || FResizeMode == 1) TbsGraphicSkinCustomControl::CalcSize(AWidth, AHeight);
}

void TbsSkinSpeedButton::ChangeSkinData() {
  // The animation and morph timer are stopped before the rects are reloaded, so they never step on
  // old data.
  FState.StopAnimation();
  FState.MorphTimer.Stop();
  TbsGraphicSkinCustomControl::ChangeSkinData();
  // A button still under the pointer shows its active look at once rather than morphing toward it.
  if (MorphingActive() && FState.PointerInside && !Transparent()) FState.MorphPos = 1;
}

// ---- Look changes ------------------------------------------------------------------------

void TbsSkinSpeedButton::UpdateLook() {
  // With morphing on an opaque button, the change runs through the morph timer at 20 milliseconds
  // instead of an immediate repaint.
  if (MorphingActive() && !Transparent())
    FState.MorphTimer.Ensure(20);
  else
    Repaint();
}

void TbsSkinSpeedButton::MorphTick() { FState.MorphStep(MorphingActive(), FState.PointerInside); }

void TbsSkinSpeedButton::StartAnimation(bool Forward) {
  FState.StartAnimation(Forward, FLook, FSkinIndex != -1 && SkinEffectsOn(FSkinData));
}

// ---- Painting --------------------------------------------------------------------------

void TbsSkinSpeedButton::Paint() {
  if (Width() < 1 || Height() < 1) return;
  // Skin data is reloaded on every paint, so the rects and morph settings match the current skin
  // and state.
  GetSkinData();
  int32_t w = Width(), h = Height();
  CalcSize(w, h);
  if (FSkinIndex == -1 || FPicture == nullptr)
    PaintPlain();
  else
    PaintSkinned();
}

void TbsSkinSpeedButton::PaintSkinned() {
  TBitmap B;
  B.SetSize(Width(), Height());
  // Strictly between 0 and 1, the normal and active images are blended by MorphPos. At 0.5 the
  // button is halfway to its active look.
  if (MorphingActive() && FState.MorphPos > 0 && FState.MorphPos < 1 && !Transparent()) {
    TBitmap active;
    active.SetSize(Width(), Height());
    CreateButtonImage(&B, FSkinRect, false, false);
    CreateButtonImage(&active, FLook.ActiveSkinRect, false, true);
    DrawMorphed(Canvas(), &B, &active, FState.MorphPos, FLook.MorphKind);
    return;
  }
  // The order is down, then hovered or fully morphed, then transparent and idle (drawn on the
  // parent), then the normal or disabled image.
  if (ShowsDown()) {
    CreateButtonImage(&B, FLook.DownSkinRect, true, true);
  } else if (FState.PointerInside || (MorphingActive() && FState.MorphPos == 1)) {
    CreateButtonImage(&B, FLook.ActiveSkinRect, false, true);
  } else if (Transparent()) {
    DrawTransparentFace(FSizedClientRect, true);
    return;
  } else {
    // The disabled picture is used only when the skin defines one; otherwise the normal rect is
    // drawn.
    const bool disabledImage = !Enabled() && !IsNullRect(FLook.DisabledSkinRect);
    CreateButtonImage(&B, disabledImage ? FLook.DisabledSkinRect : FSkinRect, false, false);
  }
  Canvas()->Draw(0, 0, &B);
}

void TbsSkinSpeedButton::PaintPlain() {
  // An idle transparent button draws its face straight on the parent, without a bitmap.
  if (!ShowsDown() && !FState.PointerInside && Transparent()) {
    DrawTransparentFace(TRect{0, 0, Width(), Height()}, false);
    return;
  }
  TBitmap B;
  B.SetSize(Width(), Height());
  CreateControlDefaultImage(&B);
  Canvas()->Draw(0, 0, &B);
}

// Picture and caption straight on the parent, unshifted.
void TbsSkinSpeedButton::DrawTransparentFace(const TRect& Area, bool Skinned) {
  TCanvas* C = Canvas();
  SetSkinControlFont(C->Font(), Skinned && FUseSkinFont, FLook.FontName, FLook.FontHeight, FLook.FontStyle,
                     DefaultFont(), FSkinData);
  // When skinned, the text colour comes first from the shadow colour if disabled, then from the
  // skin's text colour, then from the default font.
  if (Skinned)
    C->Font()->SetColor(!Enabled()          ? FSkinData->SkinColors.CBtnShadow
                        : FUseSkinFontColor ? FSkinData->SkinColors.CBtnText
                                            : DefaultFont()->Color());
  else if (!Enabled())
    C->Font()->SetColor(clBtnShadow);
  // All flags are false, so the picture is neither hot nor shifted.
  DrawFace(C, Area, false, false, false, false);
}

void TbsSkinSpeedButton::CreateButtonImage(TBitmap* B, const TRect& R, bool ADown, bool AMouseIn) {
  TRect area = FSizedClientRect;
  // Free sizing builds the image from the skin rect and its client part at the current width and
  // height. The other modes cut the picture from R as it is.
  if (!FUseSkinSize && FResizeMode != 1)
    ComposeFreeSizeImage(B, FPicture, FResizeMode, R, FSkinClientRect, Width(), Height(), area);
  else
    CreateSkinImageFrom(B, FPicture, R);
  TCanvas* C = B->Canvas();
  SetSkinControlFont(C->Font(), FUseSkinFont, FLook.FontName, FLook.FontHeight, FLook.FontStyle, DefaultFont(),
                     FSkinData);
  C->Font()->SetColor(FLook.StateColor(Enabled(), FUseSkinFontColor, DefaultFont(), ADown, AMouseIn));
  // The face is hot when the button is down or hovered, and the picture shifts only when both are
  // true.
  DrawFace(C, area, ADown, AMouseIn, ADown || AMouseIn, ADown && AMouseIn);
}

// The picture source, first that applies: the images menu's selected item,
// the tool bar's lists for an empty glyph, the own list, the glyph strip.
void TbsSkinSpeedButton::DrawFace(TCanvas* C, const TRect& Area, bool ADown, bool AMouseIn, bool Hot, bool Shifted) {
  String caption = ShownCaption();
  if (FSkinImagesMenu != nullptr && FUseImagesMenuImage && FSkinImagesMenu->SelectedImageIndex() >= 0) {
    // The menu's caption replaces the button's only when FUseImagesMenuCaption is set.
    if (FUseImagesMenuCaption) caption = FSkinImagesMenu->SelectedCaption();
    FGlyph.DrawImage(C, Area, caption, FSkinImagesMenu->SelectedImageIndex(), FSkinImagesMenu->SelectedImages(),
                     Shifted, Enabled());
    return;
  }
  IbsToolBarHost* bar = ToolBar();
  if (FGlyph.Glyph()->Empty() && bar != nullptr) {
    TCustomImageList* list = bar->Images();
    bool enabled = Enabled();
    // A disabled button with a disabled list draws from that list with enabled true, so the
    // disabled flag does not alter those pictures a second time.
    if (!Enabled() && bar->DisabledImages() != nullptr) {
      list = bar->DisabledImages();
      enabled = true;
    } else if (Hot && bar->HotImages() != nullptr) {
      list = bar->HotImages();
    }
    FGlyph.DrawImage(C, Area, caption, FGlyph.ImageIndex(), list, Shifted, enabled);
    return;
  }
  // An own image list is used only while the glyph bitmap is empty.
  if (FGlyph.Glyph()->Empty() && FGlyph.HasListImage()) {
    FGlyph.DrawImage(C, Area, caption, FGlyph.ImageIndex(), FGlyph.ImageList(), Shifted, Enabled());
    return;
  }
  FGlyph.DrawStrip(C, Area, caption, ADown, AMouseIn, Enabled(), Shifted);
}

void TbsSkinSpeedButton::CreateControlDefaultImage(TBitmap* B) {
  TCanvas* C = B->Canvas();
  const TRect R{0, 0, B->Width(), B->Height()};
  const bool down = ShowsDown();
  C->Brush()->SetStyle(TBrushStyle::bsSolid);
  // The fill goes to pressed first, then hovered, then the button face colour.
  C->Brush()->SetColor(down ? DownFill : FState.PointerInside ? HotFill : clBtnFace);
  C->FillRect(R);
  // A flat, idle button outside design time gets no frame.
  if (down || FState.PointerInside || Designing() || !FFlat) {
    C->Brush()->SetColor(down || FState.PointerInside ? NavyFrame : clBtnShadow);
    C->FrameRect(R);
  }
  SetSkinControlFont(C->Font(), false, String(), 0, TFontStyles{}, DefaultFont(), FSkinData);
  if (!Enabled()) C->Font()->SetColor(clBtnShadow);
  // Pictures from a list shift only when pressed and hovered, while the glyph strip shifts
  // whenever the button shows down.
  const bool listPicture = FGlyph.Glyph()->Empty() && (ToolBar() != nullptr || FGlyph.HasListImage());
  DrawFace(C, R, FState.Down, FState.PointerInside, FState.PointerInside || FState.Down,
           listPicture ? FState.Down && FState.PointerInside : down);
}

// ---- Mouse -----------------------------------------------------------------------------

void TbsSkinSpeedButton::ButtonClick() { FireEvent(OnClick, this); }

void TbsSkinSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // The base handler may free the button, and self tells whether it survived.
  TComponentRef<TbsSkinSpeedButton> self(this);
  TbsGraphicSkinCustomControl::MouseDown(Button, Shift, X, Y);
  if (!self || Button != TMouseButton::mbLeft || Designing()) return;
  FState.Press();
}

void TbsSkinSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TComponentRef<TbsSkinSpeedButton> self(this);
  TbsGraphicSkinCustomControl::MouseUp(Button, Shift, X, Y);
  if (!self || Button != TMouseButton::mbLeft || Designing()) return;
  // The release passes along whether it happened inside the client rect.
  FState.Release(PtInRect(ClientRect(), TPoint{X, Y}));
}

void TbsSkinSpeedButton::CMMouseEnter(TMessage& Message) {
  if (!Survives([&] { TbsGraphicSkinCustomControl::Dispatch(Message); }) || Designing() || !Enabled()) return;
  FState.PointerInside = true;
  // The condition reduces to GroupIndex 0 or not down: a grouped button that is already down
  // ignores hover.
  if ((FState.GroupIndex != 0 && !FState.Down) || FState.GroupIndex == 0) {
    // A held button that the pointer re-enters takes the down path rather than the hover
    // animation.
    if (FState.Down) {
      FState.EnterDown(MorphingActive());
    } else {
      StartAnimation(true);
      UpdateLook();
    }
  }
  // An auto-repeating button held down resumes repeating when the pointer comes back.
  if (FState.Down && FState.RepeatMode && FState.GroupIndex == 0) FState.StartRepeat();
}

void TbsSkinSpeedButton::CMMouseLeave(TMessage& Message) {
  if (!Survives([&] { TbsGraphicSkinCustomControl::Dispatch(Message); }) || Designing() || !Enabled()) return;
  FState.PointerInside = false;
  if ((FState.GroupIndex != 0 && !FState.Down) || FState.GroupIndex == 0) {
    StartAnimation(false);
    UpdateLook();
  }
  // Repeating stops while the pointer is outside.
  if (FState.Down && FState.RepeatMode && FState.GroupIndex == 0) FState.RepeatTimer.Stop();
}

// ---- Messages ----------------------------------------------------------------------------

void TbsSkinSpeedButton::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_DIALOGCHAR: CMDialogChar(Message); break;
    case CM_ENABLEDCHANGED: CMEnabledChanged(Message); break;
    case CM_TEXTCHANGED:
      TbsGraphicSkinCustomControl::Dispatch(Message);
      // A new caption changes the face, so the button repaints after the base handling.
      Repaint();
      break;
    case CM_MOUSEENTER: CMMouseEnter(Message); break;
    case CM_MOUSELEAVE: CMMouseLeave(Message); break;
    default: TbsGraphicSkinCustomControl::Dispatch(Message); break;
  }
}

void TbsSkinSpeedButton::CMDialogChar(TMessage& Message) {
  // The accelerator clicks only when the button is enabled, visible and on a showing parent. A
  // Result of 1 marks the character as handled; any other character goes to the base class.
  if (IsAccel(uint32_t(Message.WParam), Caption()) && Enabled() && Visible() && Parent() != nullptr &&
      Parent()->Showing()) {
    ButtonClick();
    Message.Result = 1;
    return;
  }
  TbsGraphicSkinCustomControl::Dispatch(Message);
}

void TbsSkinSpeedButton::CMEnabledChanged(TMessage& Message) {
  TbsGraphicSkinCustomControl::Dispatch(Message);
  // FState reacts to the new enabled state, with morphing taken into account.
  FState.EnabledChanged(MorphingActive());
}
