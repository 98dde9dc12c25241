/*
 * Implements a splitter and a bevel that take their look from a skin data object, with a
 * description looked up by name. For the splitter, SetSkinData stores the reference and
 * ChangeSkinData reloads the description through GetSkinData, then resizes the control across its
 * direction. Paint reloads the description again and builds a stretched three-part image with the
 * gripper centred on it, falling back to the base painting when no skin picture applies. The bevel
 * copies its light and dark colours from its description and, in divider mode, draws one
 * two-colour line through its middle.
 */
#include "skin/controls/skinsplitter.h"

#include <memory>

#include "platform/rtl/arith.h"
#include "skin/engine/controlbase/skinctrls.h"
#include "skin/engine/data/skinimage.h"

// ---- TbsSkinSplitter -------------------------------------------------------------------

TbsSkinSplitter::TbsSkinSplitter(TComponent* AOwner) : TSplitter(AOwner) {
  // Starts opaque, which matches FTransparent being false; SetTransparent clears or restores this
  // style flag.
  TControlStyle style = ControlStyle();
  style.Include(TControlStyleItem::csOpaque);
  SetControlStyle(style);
}

void TbsSkinSplitter::Notification(TComponent* AComponent, TOperation Operation) {
  TSplitter::Notification(AComponent, Operation);
  // Drops the pointer when the skin component is removed, so no later lookup uses a freed object.
  if (Operation == TOperation::opRemove && AComponent == FSkinData) FSkinData = nullptr;
}

void TbsSkinSplitter::SetSkinData(TbsSkinData* Value) {
  ReplaceSkinDataReference(this, FSkinData, Value);
  ChangeSkinData();
}

void TbsSkinSplitter::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  TControlStyle style = ControlStyle();
  if (Value)
    style.Exclude(TControlStyleItem::csOpaque);
  else
    style.Include(TControlStyleItem::csOpaque);
  SetControlStyle(style);
  Invalidate();
}

void TbsSkinSplitter::GetSkinData() {
  // The index is -1 when no description has that name. The picture is cleared first, so a failed
  // lookup, or a description of another type, leaves FSourcePicture null and Paint falls back.
  FSkinIndex = SkinDescriptionIndex(FSkinData, FSkinDataName);
  FSourcePicture = nullptr;
  if (FSkinIndex == -1) return;
  auto* D = dynamic_cast<TbsDataSkinSplitterControl*>(FSkinData->ControlDescriptions[size_t(FSkinIndex)].get());
  if (D == nullptr) return;
  FLTPoint = D->LeftTopPoint;
  FRTPoint = D->RightTopPoint;
  FLBPoint = D->LeftBottomPoint;
  FSkinRect = D->SkinRect;
  FStretchEffect = D->StretchEffect;
  FSourcePicture = SkinActivePicture(FSkinData, D->PictureIndex);
  FGripperRect = D->GripperRect;
  FGripperTransparent = D->GripperTransparent;
  FGripperTransparentColor = D->GripperTransparentColor;
}

void TbsSkinSplitter::ChangeSkinData() {
  GetSkinData();
  // For example, an alTop splitter whose skin rect is 6 high becomes 6 high. Unskinned or
  // transparent, it takes FDefaultSize, 10 unless it was changed.
  const bool plain = FSkinIndex == -1 || FTransparent;
  if (AlongTop())
    SetHeight(plain ? FDefaultSize : FSkinRect.Height());
  else
    SetWidth(plain ? FDefaultSize : FSkinRect.Width());
  Invalidate();
}

void TbsSkinSplitter::DrawGripper(TBitmap* B) {
  // An empty gripper rectangle means the skin has no gripper, so nothing is copied.
  if (IsRectEmpty(FGripperRect)) return;
  TBitmap grip;
  grip.SetSize(FGripperRect.Width(), FGripperRect.Height());
  grip.Canvas()->CopyRect(TRect{0, 0, grip.Width(), grip.Height()}, FSourcePicture->Canvas(), FGripperRect);
  if (FGripperTransparent) {
    grip.SetTransparentColor(FGripperTransparentColor);
    grip.SetTransparent(true);
  }
  // Centres with integer halves: a 200-wide image and a 10-wide grip give x = 100 - 5 = 95.
  B->Canvas()->Draw(Div(B->Width(), 2) - Div(grip.Width(), 2), Div(B->Height(), 2) - Div(grip.Height(), 2), &grip);
}

void TbsSkinSplitter::Paint() {
  // A transparent splitter draws nothing, so what lies behind it shows.
  if (FTransparent || Width() < 1 || Height() < 1) return;
  GetSkinData();
  // alNone and alClient splitters have no single direction to stretch along, so they take the base
  // look.
  if (FSkinIndex == -1 || FSourcePicture == nullptr || Align() == TAlign::alNone || Align() == TAlign::alClient) {
    TSplitter::Paint();
    return;
  }
  TBitmap B;
  // The fixed end widths come from the skin points: with a 50-wide skin rect, LT.X 5 and RT.X 45,
  // each end is 5 pixels wide and the middle stretches to the width.
  if (AlongTop())
    BuildHSkinImage(FLTPoint.X, FSkinRect.Width() - FRTPoint.X, &B, FSourcePicture, FSkinRect, Width(), Height(),
                    FStretchEffect);
  else
    BuildVSkinImage(FLTPoint.Y, FSkinRect.Height() - FLBPoint.Y, &B, FSourcePicture, FSkinRect, Width(), Height(),
                    FStretchEffect);
  DrawGripper(&B);
  // The image is composed off-screen and drawn in one call.
  Canvas()->Draw(0, 0, &B);
}

// ---- TbsSkinBevel ----------------------------------------------------------------------

TbsSkinBevel::TbsSkinBevel(TComponent* AOwner) : TBevel(AOwner) {}

void TbsSkinBevel::Notification(TComponent* AComponent, TOperation Operation) {
  TBevel::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == FSkinData) FSkinData = nullptr;
}

void TbsSkinBevel::SetSkinData(TbsSkinData* Value) {
  ReplaceSkinDataReference(this, FSkinData, Value);
  ChangeSkinData();
}

void TbsSkinBevel::ChangeSkinData() {
  // Without a description, the bevel uses the system highlight and shadow colours. A description
  // of another type leaves the current colours as they are.
  FSkinIndex = SkinDescriptionIndex(FSkinData, FSkinDataName);
  if (FSkinIndex == -1) {
    FLightColor = clBtnHighlight;
    FDarkColor = clBtnShadow;
  } else if (auto* D = dynamic_cast<TbsDataSkinBevel*>(FSkinData->ControlDescriptions[size_t(FSkinIndex)].get())) {
    FLightColor = D->LightColor;
    FDarkColor = D->DarkColor;
  }
  Invalidate();
}

void TbsSkinBevel::SetDividerMode(bool Value) {
  FDividerMode = Value;
  Invalidate();
}

void TbsSkinBevel::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  CentreOnToolBar(this, ATop, AHeight);
  TBevel::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TbsSkinBevel::Paint() {
  if (!FDividerMode) {
    TBevel::Paint();
    return;
  }
  // Lowered puts the dark colour first, raised puts the light one first.
  const TColor c1 = Style() == TBevelStyle::bsLowered ? FDarkColor : FLightColor;
  const TColor c2 = Style() == TBevelStyle::bsLowered ? FLightColor : FDarkColor;
  TCanvas* canvas = TGraphicControl::Canvas();
  canvas->Pen()->SetStyle(TPenStyle::psSolid);
  canvas->Pen()->SetMode(TPenMode::pmCopy);
  canvas->Pen()->SetWidth(1);
  const int32_t w = Width(), h = Height();
  switch (Shape()) {
    case TBevelShape::bsSpacer: return;
    case TBevelShape::bsTopLine:
    // Top and bottom lines make a 1-pixel-high band at the middle row; for h = 10 it is {2, 4, w -
    // 2, 5}. Every other shape except the spacer gets a vertical band at the middle column.
    case TBevelShape::bsBottomLine: DrawBevelRect(TRect{2, Div(h, 2) - 1, w - 2, Div(h, 2)}, c1, c2); return;
    default: DrawBevelRect(TRect{Div(w, 2) - 1, 2, Div(w, 2), h - 2}, c1, c2); return;
  }
}
