/*
 * A transparent graphic control that paints an image-list image or a glyph strip with its caption,
 * reacting to the mouse like a flat button. Dispatch records the press through Press and records
 * pointer enter and leave, repainting each time. Paint looks up the skin on every call and reads
 * both flags to choose the font colour, the glyph frame, an underline in web style, and the press
 * shift.
 */
#include "skin/controls/skinbuttonlabel.h"

#include "platform/vcl/imglist.h"
#include "platform/vcl/messages.h"

// Clearing csOpaque lets the parent show through, since Paint draws no background. The default
// size is 100 x 50.
TbsSkinButtonLabel::TbsSkinButtonLabel(TComponent* AOwner)
    : TGraphicControl(AOwner), FGlyph(std::make_unique<TBitmap>()) {
  TControlStyle style = ControlStyle();
  style.Exclude(TControlStyleItem::csOpaque);
  SetControlStyle(style);
  SetBounds(Left(), Top(), 100, 50);
}

// ---- Skin data ---------------------------------------------------------------------------

void TbsSkinButtonLabel::SetSkinData(TbsSkinData* Value) {
  // A nil value only drops the reference; it does no lookup and no repaint.
  ReplaceSkinDataReference(this, FSkin.SkinData, Value);
  if (Value != nullptr) ChangeSkinData();
}

void TbsSkinButtonLabel::ChangeSkinData() {
  FSkin.LookUp();
  Repaint();
}

void TbsSkinButtonLabel::SetDefaultFont(TFont* Value) {
  FSkin.DefaultFont->Assign(Value);
  Repaint();
}

// Clearing these when the skin data or image list is freed keeps Paint and PrepareFont off freed
// objects. The skin index goes back to -1.
void TbsSkinButtonLabel::Notification(TComponent* AComponent, TOperation Operation) {
  TGraphicControl::Notification(AComponent, Operation);
  if (Operation != TOperation::opRemove) return;
  if (AComponent == FSkin.SkinData) {
    FSkin.SkinData = nullptr;
    FSkin.Index = -1;
  }
  if (AComponent == FImageList) FImageList = nullptr;
}

// ---- Properties ------------------------------------------------------------------------

void TbsSkinButtonLabel::SetWebStyle(bool Value) {
  FWebStyle = Value;
  // The hand cursor is set only at design time.
  if (ComponentState().Contains(TComponentStateItem::csDesigning)) SetCursor(Value ? crHandPoint : crDefault);
}

void TbsSkinButtonLabel::SetGlyph(TBitmap* Value) {
  FGlyph->Assign(Value);
  Repaint();
}

void TbsSkinButtonLabel::SetNumGlyphs(TbsNumGlyphs Value) {
  // Values below 1 are ignored, so the glyph strip always has at least one frame.
  if (Value == FNumGlyphs || Value < 1) return;
  FNumGlyphs = Value;
  Repaint();
}

void TbsSkinButtonLabel::SetMargin(int32_t Value) {
  // Values below -1 are ignored; -1 is also the default.
  if (Value == FMargin || Value < -1) return;
  FMargin = Value;
  Repaint();
}

void TbsSkinButtonLabel::SetSpacing(int32_t Value) {
  if (Value == FSpacing) return;
  FSpacing = Value;
  Repaint();
}

void TbsSkinButtonLabel::SetLayout(TbsButtonLayout Value) {
  if (Value == FLayout) return;
  FLayout = Value;
  Repaint();
}

void TbsSkinButtonLabel::SetImageList(TCustomImageList* Value) {
  if (Value == FImageList) return;
  // Free notification moves to the new list so that Notification clears FImageList if the list is
  // freed.
  if (FImageList != nullptr) FImageList->RemoveFreeNotification(this);
  FImageList = Value;
  if (Value != nullptr) Value->FreeNotification(this);
  Repaint();
}

void TbsSkinButtonLabel::SetImageIndex(int32_t Value) {
  if (Value == FImageIndex) return;
  FImageIndex = Value;
  Repaint();
}

// ---- Painting --------------------------------------------------------------------------

void TbsSkinButtonLabel::PrepareFont(TFont* F) {
  // Unskinned, the label uses the default font and turns FDefaultActiveFontColor on hover.
  // Skinned, it uses the skin font with the skin's active or normal colour.
  if (!FSkin.Skinned()) {
    F->Assign(FSkin.DefaultFont.get());
    if (FPointerInside) F->SetColor(FDefaultActiveFontColor);
  } else {
    SetSkinControlFont(F, FSkin.UseSkinFont, FSkin.FontName, FSkin.FontHeight, FSkin.FontStyle, FSkin.DefaultFont.get(),
                       FSkin.SkinData);
    F->SetColor(FPointerInside ? FSkin.ActiveFontColor : FSkin.FontColor);
  }
  if (!FWebStyle) return;
  TFontStyles style = F->Style();
  if (FPointerInside)
    style.Include(TFontStyle::fsUnderline);
  else
    style.Exclude(TFontStyle::fsUnderline);
  F->SetStyle(style);
}

// No background: picture and caption straight on the parent, shifted while
// pressed unless in web style.
void TbsSkinButtonLabel::Paint() {
  FSkin.LookUp();
  TCanvas* C = Canvas();
  PrepareFont(C->Font());
  C->Brush()->SetStyle(TBrushStyle::bsClear);
  const TRect R = ClientRect();
  const bool shift = FPressed && !FWebStyle;
  // The image list is used only when the index is inside its range. Otherwise the glyph frame
  // comes from GlyphNumFor with the press, hover and enabled state.
  if (FImageList != nullptr && FImageIndex >= 0 && FImageIndex < FImageList->Count())
    DrawImageAndText(C, R, FMargin, FSpacing, FLayout, Caption(), FImageIndex, FImageList, shift, Enabled());
  else
    DrawGlyphAndText(C, R, FMargin, FSpacing, FLayout, Caption(), FGlyph.get(), FNumGlyphs,
                     GlyphNumFor(FPressed, FPointerInside, FNumGlyphs, Enabled()), shift);
}

// ---- Messages ----------------------------------------------------------------------------

void TbsSkinButtonLabel::Press(TMessage& Message, bool Down) {
  // The state is set and repainted before the base handling runs, so the pressed look is already
  // drawn by the time any click handling happens.
  FPressed = Down;
  Repaint();
  TGraphicControl::Dispatch(Message);
}

void TbsSkinButtonLabel::Dispatch(TMessage& Message) {
  const bool designing = ComponentState().Contains(TComponentStateItem::csDesigning);
  switch (Message.Msg) {
    // A double click counts as a press too, so the following button-up has a press to end.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: Press(Message, true); return;
    case WM_LBUTTONUP: Press(Message, false); return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
      // The news goes on to the parent, whose handler may free the label.
      if (!Survives([&] { TGraphicControl::Dispatch(Message); }) || designing) return;
      FPointerInside = Message.Msg == CM_MOUSEENTER;
      Repaint();
      return;
    // A caption change needs a repaint because the caption is drawn by Paint.
    case CM_TEXTCHANGED:
      TGraphicControl::Dispatch(Message);
      Repaint();
      return;
    default: TGraphicControl::Dispatch(Message); return;
  }
}
