/*
 * Provides fill helpers that tile or stretch a bitmap, or a rectangle cut from a skin picture, and
 * a panel control drawn with them. The panel paints either an unskinned look (border, caption bar
 * with optional check box, glyph and roll-up arrow) or the skin description at FSkinIndex.
 * GetSkinData copies that description's fields into members before layout and painting. A left
 * click on the caption toggles the checked state and rolls the panel up to its caption height or
 * back, saving and restoring the real height and the size constraints. Transparent mode draws the
 * parent's image with a frame or group-box outline on top. The group box is the same panel in
 * caption mode.
 */
#include "skin/controls/skinpanel.h"

#include "platform/gui/gdi.h"
#include "platform/gui/syscolors.h"
#include "platform/gui/windows.h"
#include "platform/rtl/arith.h"
#include "platform/vcl/messages.h"
#include "skin/controls/skincontrolbar.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/skinimage.h"
#include "skin/engine/data/skinmessages.h"

// ---- Fills --------------------------------------------------------------------------

namespace {

void DrawRepeated(TCanvas* C, TBitmap* Tile, const TRect& Area, int32_t Columns, int32_t Rows) {
  // Copies start at Area's top-left and step by the tile size; nothing here clips to Area, so
  // copies run past its right and bottom edges.
  for (int32_t j = 0; j < Rows; ++j)
    for (int32_t i = 0; i < Columns; ++i) C->Draw(Area.Left + i * Tile->Width(), Area.Top + j * Tile->Height(), Tile);
}

// Tiles Tile over Area from its top-left: size div tile size + 1 copies each way.
void TileOver(TCanvas* C, TBitmap* Tile, const TRect& Area) {
  const int32_t tw = Tile->Width(), th = Tile->Height();
  if (tw <= 0 || th <= 0) return;
  // Example: area 100 wide with a 30-pixel tile gives Div(100, 30) + 1 = 4 columns covering 120
  // pixels. An area exactly 90 wide also gives 4 columns, the last one wholly outside it.
  DrawRepeated(C, Tile, Area, Div(RectWidth(Area), tw) + 1, Div(RectHeight(Area), th) + 1);
}

}  // namespace

void FillSkinTiles(TCanvas* C, TBitmap* Tile, const TRect& Area, bool Stretch, TbsStretchType Type) {
  const int32_t tw = Tile->Width(), th = Tile->Height();
  const int32_t aw = RectWidth(Area), ah = RectHeight(Area);
  // An empty tile or an empty area draws nothing, which also keeps the divisions in TileOver away
  // from zero.
  if (tw <= 0 || th <= 0 || aw <= 0 || ah <= 0) return;
  if (!Stretch) {
    TileOver(C, Tile, Area);
    return;
  }
  TBitmap band;
  switch (Type) {
    // stFull stretches the tile once over the area. stHorz stretches it to the area height and
    // repeats it across. stVert stretches it to the area width and repeats it down.
    case TbsStretchType::stFull: C->StretchDraw(Area, Tile); break;
    case TbsStretchType::stHorz:
      // Example: tile 20×10, area 100×50 gives a 20×50 band. TileOver then draws 6 columns and 2
      // rows, and the second row lies wholly below the area.
      band.SetSize(tw, ah);
      band.Canvas()->StretchDraw(TRect{0, 0, tw, ah}, Tile);
      TileOver(C, &band, Area);
      break;
    case TbsStretchType::stVert:
      band.SetSize(aw, th);
      band.Canvas()->StretchDraw(TRect{0, 0, aw, th}, Tile);
      TileOver(C, &band, Area);
      break;
  }
}

void FillSkinPart(TCanvas* C, TBitmap* Picture, const TRect& SrcRect, const TRect& Area, bool Stretch,
                  TbsStretchType Type) {
  // A missing picture or a null source rectangle draws nothing; otherwise the source part is
  // copied into a tile of its own size first.
  if (Picture == nullptr || IsNullRect(SrcRect)) return;
  TBitmap tile;
  tile.SetSize(RectWidth(SrcRect), RectHeight(SrcRect));
  tile.Canvas()->CopyRect(TRect{0, 0, tile.Width(), tile.Height()}, Picture->Canvas(), SrcRect);
  FillSkinTiles(C, &tile, Area, Stretch, Type);
}

void TbsPanelFrame::DrawFixed(TBitmap* B, TBitmap* Picture, const TRect& SkinRect) {
  B->SetSize(RectWidth(SkinRect), RectHeight(SkinRect));
  // Picture is used without a null check, so callers must pass a loaded picture.
  B->Canvas()->CopyRect(TRect{0, 0, B->Width(), B->Height()}, Picture->Canvas(), SkinRect);
}

void TbsPanelFrame::DrawFree(TBitmap* B, TBitmap* Picture, const TRect& SkinRect, const TRect& ClientRect) {
  BuildStretchedSkinImage(B, Picture, SkinRect, ClientRect, true);
}

void TbsPanelFrame::DrawClientPart(TCanvas* C, TBitmap* Picture, const TRect& SkinRect, const TRect& ClientRect,
                                   const TRect& Area, bool Stretch, TbsStretchType Type) {
  // ClientRect is relative to SkinRect. Example: SkinRect left/top 100,50 and ClientRect
  // 4,20,96,80 give the source 104,70,196,130.
  const TRect src{SkinRect.Left + ClientRect.Left, SkinRect.Top + ClientRect.Top, SkinRect.Left + ClientRect.Right,
                  SkinRect.Top + ClientRect.Bottom};
  FillSkinPart(C, Picture, src, Area, Stretch, Type);
}

// ---- Construction and properties ------------------------------------------------------

TbsSkinPanel::TbsSkinPanel(TComponent* AOwner) : TbsSkinCustomControl(AOwner), FGlyph(std::make_unique<TBitmap>()) {
  // This replaces the whole style set rather than adding to the inherited one.
  SetControlStyle(TControlStyle{TControlStyleItem::csAcceptsControls, TControlStyleItem::csCaptureMouse,
                                TControlStyleItem::csClickEvents, TControlStyleItem::csSetCaption,
                                TControlStyleItem::csOpaque, TControlStyleItem::csDoubleClicks,
                                TControlStyleItem::csReplicatable});
  FPaintInStrips = true;
  // Goes through the overridden SetBounds, giving a 150×150 panel at its current position.
  SetBounds(Left(), Top(), 150, 150);
  FSizedClientRect = NullRect();
  SetSkinDataName("panel");
}

TbsSkinPanel::~TbsSkinPanel() = default;

void TbsSkinPanel::Notification(TComponent* AComponent, TOperation Operation) {
  TbsSkinCustomControl::Notification(AComponent, Operation);
  // Clears the reference when the caption image list is destroyed, so painting never draws from a
  // freed list.
  if (Operation == TOperation::opRemove && AComponent == FCaptionImageList) FCaptionImageList = nullptr;
}

void TbsSkinPanel::SetTransparentMode(bool Value) {
  if (Value == FTransparentMode) return;
  FTransparentMode = Value;
  Repaint();
  // Children hear about the changed background only at run time and not while loading.
  if (!ComponentState().Contains(TComponentStateItem::csDesigning) &&
      !ComponentState().Contains(TComponentStateItem::csLoading))
    BroadcastParentChanged();
}

void TbsSkinPanel::SetCaptionImageList(TCustomImageList* Value) {
  if (Value == FCaptionImageList) return;
  // The free notification moves from the old list to the new one, so Notification clears only the
  // list in use.
  if (FCaptionImageList != nullptr) FCaptionImageList->RemoveFreeNotification(this);
  FCaptionImageList = Value;
  if (Value != nullptr) Value->FreeNotification(this);
  Repaint();
}

void TbsSkinPanel::SetCaptionImageIndex(int32_t Value) {
  if (Value == FCaptionImageIndex) return;
  FCaptionImageIndex = Value;
  Repaint();
}

void TbsSkinPanel::SetCheckedMode(bool Value) {
  FCheckedMode = Value;
  Repaint();
}

void TbsSkinPanel::SetGlyph(TBitmap* Value) {
  FGlyph->Assign(Value);
  Repaint();
}

void TbsSkinPanel::SetNumGlyphs(int32_t Value) {
  // Clamped to 1..2; for example 0 becomes 1 and 5 becomes 2.
  FNumGlyphs = Value < 1 ? 1 : (Value > 2 ? 2 : Value);
  Repaint();
}

void TbsSkinPanel::SetSpacing(int32_t Value) {
  FSpacing = Value;
  Repaint();
}

void TbsSkinPanel::SetChecked(bool Value) {
  // There is no equality check: each call fires OnChecked, even with an unchanged value.
  FChecked = Value;
  if (FCheckedMode) Repaint();
  // With both flags on, every child's Enabled follows the checked state.
  if (FAutoEnabledControls && FCheckedMode)
    for (int32_t i = 0; i < ControlCount(); ++i) Controls(i)->SetEnabled(Value);
  FireEvent(OnChecked, this);
}

void TbsSkinPanel::SetDefaultAlignment(TAlignment Value) {
  FDefaultAlignment = Value;
  // Only the unskinned caption uses this alignment, so only that look repaints.
  if (FSkinIndex == -1 && FCaptionMode) Repaint();
}

void TbsSkinPanel::SetRollUpMode(bool Value) {
  FRollUpMode = Value;
  if (FSkinIndex == -1 && FCaptionMode) Repaint();
}

void TbsSkinPanel::SetBorderStyle(TbsSkinBorderStyle Value) {
  FBorderStyle = Value;
  // A skinned panel ignores the border style. Unskinned, AdjustClientRect insets by one pixel for
  // a border, hence the Realign.
  if (FSkinIndex != -1) return;
  Repaint();
  Realign();
}

void TbsSkinPanel::SetDefaultCaptionHeight(int32_t Value) {
  FDefaultCaptionHeight = Value;
  // AdjustClientRect adds this height to the client top only for an unskinned caption panel.
  if (FSkinIndex != -1 || !FCaptionMode) return;
  Repaint();
  Realign();
}

void TbsSkinPanel::SetCaptionMode(bool Value) {
  FCaptionMode = Value;
  Repaint();
  Realign();
}

// ---- Roll-up ------------------------------------------------------------------------

void TbsSkinPanel::SetChildrenVisible(bool Value) {
  // Every child is affected, so coming down shows even children that were hidden before the
  // roll-up.
  for (int32_t i = 0; i < ControlCount(); ++i) Controls(i)->SetVisible(Value);
}

// The new height fires the panel's own OnResize, the children shown again
// theirs: a handler there may free the panel (false).
bool TbsSkinPanel::ApplyRollUp() {
  GetSkinData();
  // FRealHeight is -1 while not rolled up; it holds the height to come back to. CalcSize refreshes
  // FSizedClientRect for the current size before the rolled height is measured.
  if (FRollUpState && FRealHeight == -1) {
    int32_t w = Width(), h = Height();
    CalcSize(w, h);
    FRealHeight = Height();
    // Alignment is disabled once and flagged, so the matching EnableAlign runs exactly once when
    // the panel comes down.
    if (!FRollUpAlignDisabled) DisableAlign();
    FRollUpAlignDisabled = true;
    // Unskinned, the panel keeps its caption bar plus one pixel. Skinned, it keeps the frame
    // around the client part; for example 200 tall with a 160-pixel client gives 40.
    const int32_t rolled = FSkinIndex == -1 ? FDefaultCaptionHeight + 1 : Height() - RectHeight(FSizedClientRect);
    return Survives([&] {
      SetChildrenVisible(false);
      SetHeight(rolled);
    });
  }
  if (!FRollUpState && FRealHeight != -1) {
    // The height comes back before FRealHeight is cleared and the children are shown. Each step
    // stops if a resize handler freed the panel.
    if (!Survives([this] { SetHeight(FRealHeight); })) return false;
    FRealHeight = -1;
    if (!Survives([this] { SetChildrenVisible(true); })) return false;
    if (FRollUpAlignDisabled) EnableAlign();
    FRollUpAlignDisabled = false;
  }
  return true;
}

void TbsSkinPanel::SetRollUpState(bool Value) {
  // Repeating the current state does nothing, which keeps a second roll-up from overwriting the
  // saved constraints with zeroes.
  if (Value == FRollUpState) return;
  TSizeConstraints* c = Constraints();
  if (!FRollUpMode) {
    // Only a panel left rolled up when the mode went off has anything to
    // give back; one that never rolled up keeps the caller's constraints.
    if (!FRollUpState) return;
    // It must come down again, or it stays small with its children hidden
    // for good.
    FRollUpState = false;
    // This branch restores the constraints saved at roll-up but fires no OnChangeRollUpState.
    if (ApplyRollUp()) RestoreConstraints();
    return;
  }
  if (Value) {
    // The caller's constraints are saved and then cleared to 0 (no limit), so a MinHeight cannot
    // block the rolled height.
    FSavedMaxWidth = c->MaxWidth();
    FSavedMinWidth = c->MinWidth();
    FSavedMaxHeight = c->MaxHeight();
    FSavedMinHeight = c->MinHeight();
    c->SetMaxWidth(0);
    c->SetMinWidth(0);
    c->SetMaxHeight(0);
    c->SetMinHeight(0);
  }
  FRollUpState = Value;
  // If a handler freed the panel during the resize, nothing more of it may be touched.
  if (!ApplyRollUp()) return;
  // Coming down gives the constraints back (saving the zeroes would lose them).
  if (!Value) RestoreConstraints();
  FireEvent(OnChangeRollUpState, this);
}

void TbsSkinPanel::RestoreConstraints() {
  TSizeConstraints* c = Constraints();
  c->SetMaxWidth(FSavedMaxWidth);
  c->SetMinWidth(FSavedMinWidth);
  c->SetMaxHeight(FSavedMaxHeight);
  c->SetMinHeight(FSavedMinHeight);
}

// ---- Skin data and layout -------------------------------------------------------------

void TbsSkinPanel::GetSkinData() {
  TbsSkinCustomControl::GetSkinData();
  // Reset on each call, so an unskinned panel or a non-panel description has no background
  // picture. The other copied fields keep their earlier values in those cases.
  FBGPictureIndex = -1;
  if (FSkinIndex == -1) return;
  // Only a TbsDataSkinPanelControl description supplies panel fields; any other type leaves them
  // untouched.
  auto* D = dynamic_cast<TbsDataSkinPanelControl*>(FSkinData->ControlDescriptions[size_t(FSkinIndex)].get());
  if (D == nullptr) return;
  FSkinCaptionRect = D->CaptionRect;
  FSkinAlignment = D->Alignment;
  FSkinFontName = D->FontName;
  FSkinFontColor = D->FontColor;
  FSkinFontStyle = D->FontStyle;
  FSkinFontHeight = D->FontHeight;
  FBGPictureIndex = D->BGPictureIndex;
  FCheckImageRect = D->CheckImageRect;
  FUnCheckImageRect = D->UnCheckImageRect;
  FMarkFrameRect = D->MarkFrameRect;
  FFrameRect = D->FrameRect;
  FFrameTextRect = D->FrameTextRect;
  FFrameLeftOffset = D->FrameLeftOffset;
  FFrameRightOffset = D->FrameRightOffset;
}

void TbsSkinPanel::ChangeSkinData() {
  TbsSkinCustomControl::ChangeSkinData();
  // Not rolled up: the new skin may change the client rect, so the children are realigned.
  if (FRealHeight == -1) {
    Realign();
    return;
  }
  // Rolled up: roll up again at the new caption height, keeping the height
  // to come back to.
  const int32_t real = FRealHeight;
  // Clearing FRealHeight makes ApplyRollUp take its roll-up branch again (FRollUpState is still
  // true). That branch stores the rolled height, so the saved real height is put back afterwards.
  // FRollUpAlignDisabled is already set, so alignment is not disabled twice.
  FRealHeight = -1;
  if (ApplyRollUp()) FRealHeight = real;
}

void TbsSkinPanel::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  if (!Survives([&] { TbsSkinCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight); })) return;
  // Only the unskinned panel repaints after a resize that the panel survived.
  if (FSkinIndex == -1) Repaint();
}

void TbsSkinPanel::AdjustClientRect(TRect& Rect) {
  TbsSkinCustomControl::AdjustClientRect(Rect);
  GetSkinData();
  // Unskinned, or at design time, the client loses one pixel per side for a border and the caption
  // height at the top. Example: with a 150×150 rect from the base, a border and a 20-pixel caption
  // give 1,21,149,149.
  if (FSkinIndex == -1 || ComponentState().Contains(TComponentStateItem::csDesigning)) {
    if (FBorderStyle != TbsSkinBorderStyle::bvNone) InflateRect(Rect, -1, -1);
    if (FCaptionMode) Rect.Top += FDefaultCaptionHeight;
    return;
  }
  // A background picture, or a borderless, captionless panel in resize mode 1, uses the whole
  // control as client area. Otherwise CalcSize fills FSizedClientRect for the current size.
  if (FBGPictureIndex != -1 || (FBorderStyle == TbsSkinBorderStyle::bvNone && !FCaptionMode && FResizeMode == 1)) {
    Rect = TRect{0, 0, Width(), Height()};
    return;
  }
  int32_t w = Width(), h = Height();
  CalcSize(w, h);
  Rect = FSizedClientRect;
}

void TbsSkinPanel::CreateParams(TCreateParams& Params) {
  TbsSkinCustomControl::CreateParams(Params);
  Params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

// ---- Mouse and messages ------------------------------------------------------------------

bool TbsSkinPanel::CaptionHit(int32_t X, int32_t Y) const {
  // Skinned panels test FCaptionRect as last set while painting. Unskinned ones test the strip
  // from 1,1 to the width minus 1 and the default caption height.
  if (FSkinIndex != -1) return PointInRect(FCaptionRect, TPoint{X, Y});
  return PtInRect(TRect{1, 1, Width() - 1, FDefaultCaptionHeight}, TPoint{X, Y});
}

void TbsSkinPanel::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // With both modes on, one click toggles the check first and then the roll-up; either step stops
  // if the panel was freed. The base MouseUp runs after them.
  if (Button == TMouseButton::mbLeft && FCaptionMode && (FRollUpMode || FCheckedMode) && CaptionHit(X, Y)) {
    if (FCheckedMode && !Survives([this] { SetChecked(!FChecked); })) return;
    if (FRollUpMode && !Survives([this] { SetRollUpState(!FRollUpState); })) return;
  }
  TbsSkinCustomControl::MouseUp(Button, Shift, X, Y);
}

void TbsSkinPanel::ParentBackgroundChanged() {
  // Only a transparent panel shows its parent, so only then does it repaint and pass the change on
  // to its children.
  if (!FTransparentMode) return;
  Repaint();
  BroadcastParentChanged();
}

void TbsSkinPanel::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_MOVE:
      TbsSkinCustomControl::Dispatch(Message);
      // Moving a panel changes the part of the parent it shows when transparent.
      ParentBackgroundChanged();
      // The control bar frames its children's bands.
      if (auto* bar = dynamic_cast<TbsSkinControlBar*>(Parent())) bar->Invalidate();
      break;
    case CM_ENABLEDCHANGED:
      TbsSkinCustomControl::Dispatch(Message);
      Repaint();
      break;
    case CM_TEXTCHANGED:
      TbsSkinCustomControl::Dispatch(Message);
      if (FCaptionMode) Repaint();
      break;
    default: TbsSkinCustomControl::Dispatch(Message); break;
  }
}

// ---- Caption pieces ------------------------------------------------------------------

bool TbsSkinPanel::HasListImage() const {
  // A glyph wins over the image list; the list image is used only when the glyph is empty and the
  // index lies inside the list.
  return FGlyph->Empty() && FCaptionImageList != nullptr && FCaptionImageIndex >= 0 &&
         FCaptionImageIndex < FCaptionImageList->Count();
}

// The glyph bitmap holds FNumGlyphs images side by side; for example 32 pixels with 2 glyphs gives
// 16.
int32_t TbsSkinPanel::GlyphWidth() const { return FGlyph->Empty() ? 0 : Div(FGlyph->Width(), FNumGlyphs); }

// Draws the image-list image or the glyph at X, vertically centred in Area;
// answers how far the text moves right (0 without a picture).
int32_t TbsSkinPanel::DrawCaptionPicture(TCanvas* C, int32_t X, const TRect& Area) {
  const int32_t mid = Area.Top + Div(RectHeight(Area), 2);
  if (HasListImage()) {
    FCaptionImageList->Draw(C, X, mid - Div(FCaptionImageList->Height(), 2), FCaptionImageIndex, true);
    return FCaptionImageList->Width() + FSpacing;
  }
  if (FGlyph->Empty()) return 0;
  // The strip's second image is used for a disabled panel when it has two; otherwise the first.
  const int32_t index = !Enabled() && FNumGlyphs == 2 ? 2 : 1;
  DrawStripGlyph(C, X, mid - Div(FGlyph->Height(), 2), FGlyph.get(), FNumGlyphs, index);
  return GlyphWidth() + FSpacing;
}

int32_t TbsSkinPanel::CaptionBlockWidth(TCanvas* C) {
  // Only the glyph is counted here, not an image-list picture, unlike PictureAdvance.
  const int32_t glyph = FGlyph->Empty() ? 0 : GlyphWidth() + FSpacing;
  return C->TextWidth(Caption()) + glyph;
}

int32_t TbsSkinPanel::AlignedX(TAlignment Alignment, const TRect& Area, int32_t BlockWidth, int32_t LeftPad) {
  switch (Alignment) {
    // Right alignment ignores LeftPad. Example for centre: area 10..110, block 40, pad 2 gives 10
    // + 2 + 50 - 20 = 42.
    case TAlignment::taRightJustify: return Area.Right - BlockWidth;
    case TAlignment::taCenter: return Area.Left + LeftPad + Div(RectWidth(Area), 2) - Div(BlockWidth, 2);
    default: return Area.Left + LeftPad;
  }
}

// The check or uncheck image of the skin picture, its bottom-left pixel
// transparent, at X, vertically centred in Area; answers its width.
int32_t TbsSkinPanel::DrawCheckImage(TCanvas* C, int32_t X, const TRect& Area) {
  const TRect& src = FChecked ? FCheckImageRect : FUnCheckImageRect;
  // With no picture or no source rectangle nothing is drawn and the width is 0, so the caption
  // does not shift.
  if (FPicture == nullptr || IsNullRect(src)) return 0;
  TBitmap image;
  image.SetPixelFormat(TPixelFormat::pf24bit);
  image.SetSize(RectWidth(src), RectHeight(src));
  image.Canvas()->CopyRect(TRect{0, 0, image.Width(), image.Height()}, FPicture->Canvas(), src);
  image.SetTransparent(true);
  C->Draw(X, Area.Top + Div(RectHeight(Area), 2) - Div(image.Height(), 2), &image);
  return image.Width();
}

void TbsSkinPanel::DrawRollUpArrow(TCanvas* C, const TRect& Cell, TColor Color) {
  DrawArrow(C, Cell, Color, FRollUpState ? 4 : 3);
}

// ---- Unskinned look -----------------------------------------------------------------------

namespace {

void DrawBorder(TCanvas* C, const TRect& R, TbsSkinBorderStyle Style) {
  switch (Style) {
    case TbsSkinBorderStyle::bvFrame: DrawFrame3D(C, R, clBtnShadow, clBtnShadow); break;
    case TbsSkinBorderStyle::bvRaised: DrawFrame3D(C, R, clBtnHighlight, clBtnShadow); break;
    case TbsSkinBorderStyle::bvLowered: DrawFrame3D(C, R, clBtnShadow, clBtnHighlight); break;
    case TbsSkinBorderStyle::bvNone: break;
  }
}

// Draws the two frames of the plain caption bar; answers what lies inside.
TRect DrawDefaultCaptionBar(TCanvas* C, TbsSkinBorderStyle Style, int32_t W, int32_t H) {
  // A frame border starts at the full width. Other styles start one pixel in at the left, top and
  // right. After two nested frames and one more inset, bvRaised with W 150 and H 20 returns
  // 3,3,147,18.
  TRect R = Style == TbsSkinBorderStyle::bvFrame ? TRect{0, 0, W, H} : TRect{1, 1, W - 1, H};
  if (Style == TbsSkinBorderStyle::bvFrame) {
    DrawFrame3D(C, R, clBtnShadow, clBtnShadow);
    InflateRect(R, -1, -1);
    DrawFrame3D(C, R, clBtnHighlight, clBtnFace);
  } else {
    DrawFrame3D(C, R, clBtnShadow, clBtnHighlight);
    InflateRect(R, -1, -1);
    DrawFrame3D(C, R, clBtnHighlight, clBtnShadow);
  }
  InflateRect(R, -1, -1);
  return R;
}

}  // namespace

void TbsSkinPanel::CreateControlDefaultImage(TBitmap* B) {
  // The base image is drawn first, then the border and caption on top of it.
  TbsSkinCustomControl::CreateControlDefaultImage(B);
  TCanvas* C = B->Canvas();
  DrawBorder(C, TRect{0, 0, Width(), Height()}, FBorderStyle);
  if (FCaptionMode) DrawDefaultCaption(C);
}

void TbsSkinPanel::DrawDefaultCaption(TCanvas* C) {
  TRect area = DrawDefaultCaptionBar(C, FBorderStyle, Width(), FDefaultCaptionHeight);
  // The check box takes 20 pixels on the left, and the roll-up arrow a 10-pixel cell on the right.
  if (FCheckedMode) area.Left += 20;
  if (FRollUpMode) area.Right -= 10;
  C->Font()->Assign(DefaultFont());
  if (FSkinData != nullptr && FSkinData->ResourceStrData() != nullptr)
    C->Font()->SetCharset(FSkinData->ResourceStrData()->CharSet());
  const String text = Caption();
  const int32_t ty = area.Top + Div(RectHeight(area), 2) - Div(C->TextHeight(text), 2);
  int32_t x = AlignedX(FDefaultAlignment, area, CaptionBlockWidth(C), 2);
  if (FCheckedMode) {
    // A 14-pixel box from x 5 to 19, centred on the caption area, with the check mark at 8, top +
    // 2.
    const int32_t top = area.Top + Div(RectHeight(area), 2) - 7;
    C->Brush()->SetStyle(TBrushStyle::bsSolid);
    C->Brush()->SetColor(clBtnShadow);
    C->FrameRect(TRect{5, top, 19, top + 14});
    if (FChecked) DrawCheckMark(C, 8, top + 2, clBtnText);
  }
  // The text starts after the picture; DrawCaptionPicture returns the picture width plus spacing.
  x += DrawCaptionPicture(C, x, area);
  C->Brush()->SetStyle(TBrushStyle::bsClear);
  C->TextRect(area, x, ty, text);
  if (FRollUpMode) DrawRollUpArrow(C, TRect{area.Right, area.Top, area.Right + 10, area.Bottom}, clBtnText);
}

// ---- Skinned look ---------------------------------------------------------------------------

void TbsSkinPanel::CreateControlSkinImage(TBitmap* B) {
  // A borderless, captionless panel in resize mode 1 without a stretch effect gets only its client
  // part tiled over the whole bitmap, with no frame or caption.
  if (FBorderStyle == TbsSkinBorderStyle::bvNone && FResizeMode == 1 && !FCaptionMode && !FStretchEffect) {
    TbsPanelFrame::DrawClientPart(B->Canvas(), FPicture, FSkinRect, FSkinClientRect,
                                  TRect{0, 0, B->Width(), B->Height()}, false, FStretchType);
    return;
  }
  TbsSkinCustomControl::CreateControlSkinImage(B);
  // Resize modes 0 and -1 use the skin caption rect as is; other modes map it to the current size.
  // In transparent mode FCaptionRect is left as PaintTransparentGroupBox set it.
  if (FResizeMode == 0 || FResizeMode == -1)
    FCaptionRect = FSkinCaptionRect;
  else if (!FTransparentMode)
    MapSkinRect(FSkinCaptionRect, FCaptionRect);
  // A caption that CaptionBelowStrip places past the bitmap's height is not drawn here; Paint has
  // its own case for it.
  if (HasSkinCaption() && !CaptionBelowStrip(B->Height())) DrawSkinCaption(B->Canvas());
}

// A caption needs both text and a caption rectangle in the description.
bool TbsSkinPanel::HasSkinCaption() { return !Caption().empty() && !IsNullRect(FSkinCaptionRect); }

void TbsSkinPanel::PrepareCaptionFont(TFont* F) {
  SetSkinControlFont(F, FUseSkinFont, FSkinFontName, FSkinFontHeight, FSkinFontStyle, DefaultFont(), FSkinData);
}

void TbsSkinPanel::DrawSkinCaption(TCanvas* C) {
  TRect area = FCaptionRect;
  // Twelve pixels are kept on the right; the arrow's 10-pixel cell starts at the shortened area's
  // right edge.
  if (FRollUpMode) area.Right -= 12;
  if (FCheckedMode) {
    const int32_t w = DrawCheckImage(C, area.Left, area);
    area.Left += w + 2;
  }
  PrepareCaptionFont(C->Font());
  C->Font()->SetColor(FSkinFontColor);
  const String text = Caption();
  const int32_t textWidth = C->TextWidth(text);
  const int32_t ty = area.Top + Div(RectHeight(area), 2) - Div(C->TextHeight(text), 2);
  // g is where the picture goes and x where the text starts after it. The frame may move both
  // before anything is drawn.
  int32_t g = AlignedX(FSkinAlignment, area, CaptionBlockWidth(C), 0);
  int32_t x = g + PictureAdvance();
  if (FRollUpMode) {
    const TRect cell{area.Right, area.Top, area.Right + 10, area.Bottom};
    // The mark frame is copied at its own size to the cell's top-left, under the arrow.
    if (FPicture != nullptr && !IsNullRect(FMarkFrameRect)) {
      const TRect dst{cell.Left, cell.Top, cell.Left + RectWidth(FMarkFrameRect),
                      cell.Top + RectHeight(FMarkFrameRect)};
      C->CopyRect(dst, FPicture->Canvas(), FMarkFrameRect);
    }
    DrawRollUpArrow(C, cell, FSkinFontColor);
  }
  if (!IsNullRect(FFrameRect)) DrawCaptionFrame(C, x, g, textWidth);
  C->Brush()->SetStyle(TBrushStyle::bsClear);
  C->TextOut(x, ty, text);
  DrawCaptionPicture(C, g, area);
}

int32_t TbsSkinPanel::PictureAdvance() const {
  if (HasListImage()) return FCaptionImageList->Width() + FSpacing;
  return FGlyph->Empty() ? 0 : GlyphWidth() + FSpacing;
}

// The caption frame image behind the text; moves the text (TextX) and the
// picture (PictureX) into it.
void TbsSkinPanel::DrawCaptionFrame(TCanvas* C, int32_t& TextX, int32_t& PictureX, int32_t TextWidth) {
  if (FPicture == nullptr) return;
  // E is the fixed margin width the frame keeps around its text area. Example: a 60-wide frame
  // with a 40-wide text rect at Left 10 gives E 20, so 100 pixels of text get a 120-wide image.
  // Left alignment then moves the text 10 right.
  const int32_t E = RectWidth(FFrameRect) - RectWidth(FFrameTextRect);
  TBitmap image;
  BuildHSkinImage(FFrameLeftOffset, FFrameRightOffset, &image, FPicture, FFrameRect, TextWidth + E,
                  RectHeight(FFrameRect), false);
  int32_t at = TextX;
  switch (FSkinAlignment) {
    case TAlignment::taRightJustify:
      at = TextX - E;
      TextX = TextX - E + FFrameTextRect.Left;
      PictureX -= E;
      break;
    case TAlignment::taCenter:
      at = TextX - FFrameTextRect.Left - 2;
      TextX -= 2;
      PictureX -= FFrameTextRect.Left;
      break;
    default: TextX += FFrameTextRect.Left; break;
  }
  C->Draw(at, FSkinCaptionRect.Top, &image);
}

// ---- Painting ---------------------------------------------------------------------------

TBitmap* TbsSkinPanel::BGPicture() const { return SkinActivePicture(FSkinData, FBGPictureIndex); }

void TbsSkinPanel::Paint() {
  // Order of looks: transparent skinned outline, then the base image, then the tiled client part,
  // then the base image plus a caption drawn below the strips, and last the background picture
  // over the whole control.
  if (Width() < 1 || Height() < 1) return;
  GetSkinData();
  if (FTransparentMode && FSkinIndex != -1) {
    if (FCaptionMode)
      PaintTransparentGroupBox();
    else
      PaintTransparentFrame();
    return;
  }
  int32_t w = Width(), h = Height();
  // Refreshes FSizedClientRect for the current size before any branch uses it.
  CalcSize(w, h);
  const TRect whole{0, 0, Width(), Height()};
  if (FSkinIndex == -1 || (!FPaintInStrips && FStretchEffect) || FPicture == nullptr) {
    TbsSkinCustomControl::Paint();
  } else if (FBorderStyle == TbsSkinBorderStyle::bvNone && FResizeMode == 1 && !FCaptionMode && FPaintInStrips) {
    // A full stretch covers only the client rect; tiling and one-way stretches cover the whole
    // control.
    const bool full = FStretchEffect && FStretchType == TbsStretchType::stFull;
    TbsPanelFrame::DrawClientPart(Canvas(), FPicture, FSkinRect, FSkinClientRect, full ? FSizedClientRect : whole,
                                  FStretchEffect, FStretchType);
  } else if (BGPicture() == nullptr) {
    TbsSkinCustomControl::Paint();
    // a caption in the client part, as a message panel centres it
    if (FPaintInStrips && FResizeMode == 1 && HasSkinCaption() && CaptionBelowStrip(FSizedClientRect.Top))
      DrawSkinCaption(Canvas());
  } else {
    TBitmap* picture = BGPicture();
    FillSkinPart(Canvas(), picture, TRect{0, 0, picture->Width(), picture->Height()}, whole, FStretchEffect,
                 FStretchType);
  }
}

TColor TbsSkinPanel::FrameColor() const {
  if (FPicture == nullptr) return clBtnShadow;
  // The frame colour is sampled from the middle of the skin rect's bottom row.
  return FPicture->Canvas()->Pixels(FSkinRect.Left + Div(RectWidth(FSkinRect), 2), FSkinRect.Bottom - 1);
}

void TbsSkinPanel::PaintTransparentFrame() {
  // The parent's image and the outline are composed off-screen and put on the canvas in one Draw.
  TBitmap B;
  B.SetSize(Width(), Height());
  PaintParentImage(this, B.Canvas());
  TCanvas* C = B.Canvas();
  if (FBorderStyle != TbsSkinBorderStyle::bvNone) {
    C->Pen()->SetWidth(1);
    C->Pen()->SetColor(FrameColor());
    C->Brush()->SetStyle(TBrushStyle::bsClear);
    C->Rectangle(TRect{0, 0, Width(), Height()});
  }
  PaintTransparentExtra(C);
  Canvas()->Draw(0, 0, &B);
}

TColor TbsSkinPanel::TransparentTextColor() const {
  // Text colour precedence: the stdlabel description's font colour, then the skin's button-text
  // colour, then clBtnText.
  const int32_t index = SkinDescriptionIndex(FSkinData, "stdlabel");
  auto* D = index == -1
                ? nullptr
                : dynamic_cast<TbsDataSkinStdLabelControl*>(FSkinData->ControlDescriptions[size_t(index)].get());
  if (D != nullptr) return D->FontColor;
  return FSkinData != nullptr ? FSkinData->SkinColors.CBtnText : clBtnText;
}

namespace {

void Line(TCanvas* C, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  C->MoveTo(X1, Y1);
  C->LineTo(X2, Y2);
}

}  // namespace

void TbsSkinPanel::PaintTransparentGroupBox() {
  TBitmap B;
  B.SetSize(Width(), Height());
  PaintParentImage(this, B.Canvas());
  TCanvas* C = B.Canvas();
  C->Pen()->SetWidth(1);
  C->Pen()->SetColor(FrameColor());
  C->Brush()->SetStyle(TBrushStyle::bsClear);
  PrepareCaptionFont(C->Font());
  const TColor textColor = TransparentTextColor();
  C->Font()->SetColor(textColor);
  const String text = Caption();
  const int32_t th = C->TextHeight(text), W = Width(), H = Height();
  // The caption band is the text height plus 5. The outline's top edge runs through its middle;
  // for example text 13 high gives M = 9.
  FCaptionRect = TRect{5, 0, W, th + 5};
  int32_t x = 5;
  if (FCheckedMode) x += DrawCheckImage(C, x, FCaptionRect) + 5;
  const int32_t advance = PictureAdvance();
  // The picture's own spacing is replaced by a fixed 2-pixel gap here.
  if (advance > 0) x += DrawCaptionPicture(C, x, FCaptionRect) - FSpacing + 2;
  C->Brush()->SetStyle(TBrushStyle::bsClear);
  DrawTextVCenter(C, text, TRect{x, 0, W, th + 5});
  const int32_t T = C->TextWidth(text), M = Div(th + 5, 2);
  if (FRollUpMode) {
    // The arrow gets a 7-pixel cell 3 pixels past the text, and the top line resumes 12 pixels
    // past it.
    DrawRollUpArrow(C, TRect{x + T + 3, 0, x + T + 10, th + 5}, textColor);
    Line(C, x + T + 12, M, W, M);
  } else {
    Line(C, x + T + 3, M, W, M);
  }
  // The top edge leaves a gap from x 4 to the caption's end; the polyline draws the right, bottom
  // and left sides up to M.
  Line(C, 0, M, 4, M);
  C->Polyline({TPoint{W - 1, M}, TPoint{W - 1, H - 1}, TPoint{0, H - 1}, TPoint{0, M}});
  PaintTransparentExtra(C);
  Canvas()->Draw(0, 0, &B);
}

// ---- Group box ----------------------------------------------------------------------------

TbsSkinGroupBox::TbsSkinGroupBox(TComponent* AOwner) : TbsSkinPanel(AOwner) {
  // Same panel with the group box description name, and caption mode on from the start.
  SetSkinDataName("groupbox");
  SetCaptionMode(true);
}
