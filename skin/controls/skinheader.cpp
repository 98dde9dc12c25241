#include "skin/controls/skinheader.h"

#include <algorithm>

#include "platform/gui/gdi.h"
#include "platform/gui/windows.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/messages.h"
#include "skin/engine/controlbase/skinctrls.h"
#include "skin/engine/data/resstrdata.h"
#include "skin/engine/data/skincontroldata.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/skinimage.h"

namespace {

const TColor kPlainHotFrame = TColor(0x800000);
const TColor kPlainDownFill = TColor(0xB59385);
const TColor kPlainHotFill = TColor(0xD2BDB6);
// Room between a section's image and its text.
constexpr int32_t kImageGap = 10;

}  // namespace

TbsSkinHeaderControl::TbsSkinHeaderControl(TComponent* AOwner)
    : THeaderControl(AOwner), FDefaultFont(std::make_unique<TFont>()) {
  FDefaultFont->SetName("Arial");
  FDefaultFont->SetHeight(14);
  FDefaultFont->SetStyle(TFontStyles{});
}

TbsSkinHeaderControl::~TbsSkinHeaderControl() = default;

void TbsSkinHeaderControl::Notification(TComponent* AComponent, TOperation Operation) {
  THeaderControl::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == FSkinData) FSkinData = nullptr;
}

// ---- Skin and size ------------------------------------------------------------------------

void TbsSkinHeaderControl::SetSkinData(TbsSkinData* Value) {
  ReplaceSkinDataReference(this, FSkinData, Value);
  if (SkinDataReady(Value) && !ComponentState().Contains(TComponentStateItem::csDesigning)) ChangeSkinData();
}

void TbsSkinHeaderControl::ChangeSkinData() {
  GetSkinData();
  if (const int32_t h = FixedHeight(); h > 0) SetHeight(h);
  Repaint();
}

void TbsSkinHeaderControl::GetSkinData() {
  FSkinIndex = SkinDescriptionIndex(FSkinData, FSkinDataName);
  if (FSkinIndex == -1) return;
  auto* D = dynamic_cast<TbsDataSkinButtonControl*>(FSkinData->ControlDescriptions[size_t(FSkinIndex)].get());
  if (D == nullptr) {
    FSourcePicture = nullptr;
    return;
  }
  FSourcePicture = SkinActivePicture(FSkinData, D->PictureIndex);
  FLTPoint = D->LeftTopPoint;
  FRTPoint = D->RightTopPoint;
  FLBPoint = D->LeftBottomPoint;
  FRBPoint = D->RightBottomPoint;
  FSkinRect = D->SkinRect;
  FClientRect = D->ClientRect;
  FActiveSkinRect = IsNullRect(D->ActiveSkinRect) ? D->SkinRect : D->ActiveSkinRect;
  FDownSkinRect = IsNullRect(D->DownSkinRect) ? FActiveSkinRect : D->DownSkinRect;
  FStretchEffect = D->StretchEffect;
  FLeftStretch = D->LeftStretch;
  FTopStretch = D->TopStretch;
  FRightStretch = D->RightStretch;
  FBottomStretch = D->BottomStretch;
  FStretchType = D->StretchType;
  FFontName = D->FontName;
  FFontStyle = D->FontStyle;
  FFontHeight = D->FontHeight;
  FFontColor = D->FontColor;
  FActiveFontColor = D->ActiveFontColor;
  FDownFontColor = D->DownFontColor;
}

// A skin without a bottom corner point has a fixed height.
int32_t TbsSkinHeaderControl::FixedHeight() const {
  if (Skinned()) return HasBottomCorner() ? 0 : RectHeight(FSkinRect);
  return FDefaultHeight;
}

void TbsSkinHeaderControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  if (AHeight != Height()) {
    GetSkinData();
    if (const int32_t h = FixedHeight(); h > 0) AHeight = h;
  }
  THeaderControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TbsSkinHeaderControl::SetDefaultFont(TFont* Value) {
  FDefaultFont->Assign(Value);
  if (!Skinned()) Font()->Assign(Value);
}

void TbsSkinHeaderControl::SetDefaultHeight(int32_t Value) {
  FDefaultHeight = Value;
  if (!Skinned() && Value > 0) SetHeight(Value);
}

void TbsSkinHeaderControl::CreateWnd() {
  THeaderControl::CreateWnd();
  for (int32_t i = 0; i < Sections()->Count(); ++i) Sections()->Items(i)->SetStyle(THeaderSectionStyle::hsOwnerDraw);
}

// ---- Messages -----------------------------------------------------------------------------

// The header asks itself before every press, move and release.
void TbsSkinHeaderControl::WndProc(TMessage& Message) {
  THeaderControl::WndProc(Message);
  if (Message.Msg != HDM_HITTEST || Message.LParam == 0) return;
  FInDivider = reinterpret_cast<const HDHITTESTINFO*>(Message.LParam)->flags == HHT_ONDIVIDER;
}

void TbsSkinHeaderControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ERASEBKGND: Message.Result = 1; break;
    case WM_PAINT: PaintHandler(Message); break;
    case CM_MOUSEENTER: CMMouse(Message, true); break;
    case CM_MOUSELEAVE: CMMouse(Message, false); break;
    default: THeaderControl::Dispatch(Message); break;
  }
}

void TbsSkinHeaderControl::CMMouse(TMessage& Message, bool Entered) {
  THeaderControl::Dispatch(Message);
  if (ComponentState().Contains(TComponentStateItem::csDesigning)) return;
  if (!Entered) FHotSectionIndex = FPrevHotSectionIndex = -1;
  if (!FDown) Invalidate();
}

// ---- Mouse --------------------------------------------------------------------------------------

int32_t TbsSkinHeaderControl::SectionAt(int32_t X) const {
  for (int32_t i = 0; i < Sections()->Count(); ++i) {
    const THeaderSection* s = Sections()->Items(i);
    if (X >= s->Left() && X < s->Right()) return i;
  }
  return -1;
}

void TbsSkinHeaderControl::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  const bool left = Button == TMouseButton::mbLeft;
  if (left && !FInDivider && Style() == THeaderStyle::hsButtons) {
    FDown = true;
    Invalidate();
  }
  FPressedOnDivider = left && FInDivider;
  THeaderControl::MouseDown(Button, Shift, X, Y);
}

void TbsSkinHeaderControl::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  THeaderControl::MouseMove(Shift, X, Y);
  FTrackingActive = FDown && DragReorder();
  if (!ComponentState().Contains(TComponentStateItem::csDesigning) && !FTrackingActive) {
    const int32_t i = SectionAt(X);
    if (i != FHotSectionIndex) {
      FPrevHotSectionIndex = FHotSectionIndex;
      FHotSectionIndex = i;
      Invalidate();
    }
  }
  if (FPressedOnDivider) Invalidate();
}

// A release clicks the section under it unless it ends a divider drag or a
// section drag.
void TbsSkinHeaderControl::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  THeaderControl::MouseUp(Button, Shift, X, Y);
  const bool dragged = FTrackingActive || FPressedOnDivider;
  FPressedOnDivider = FTrackingActive = false;
  FHotSectionIndex = FPrevHotSectionIndex = -1;
  if (Button != TMouseButton::mbLeft || Style() != THeaderStyle::hsButtons ||
      ComponentState().Contains(TComponentStateItem::csDesigning))
    return;
  const int32_t i = SectionAt(X);
  Invalidate();
  const bool wasDown = FDown;
  FDown = false;
  if (i >= 0 && wasDown && !FInDivider && !dragged && OnSkinSectionClick)
    OnSkinSectionClick(this, Sections()->Items(i));
}

// ---- Painting -----------------------------------------------------------------------------------

TRect TbsSkinHeaderControl::SectionRect(int32_t Position) const {
  const THeaderSection* s = Sections()->Items(Position);
  return TRect{s->Left(), 0, s->Right(), Height()};
}

// The sections stand at their display places already; each is painted in
// its own rectangle.
void TbsSkinHeaderControl::PaintWindow(HDC DC) {
  if (!HandleAllocated() || Width() <= 0 || Height() <= 0) return;
  const int32_t saved = SaveDC(DC);
  GetSkinData();
  TCanvas C;
  C.SetHandle(DC);
  int32_t right = 0;
  for (int32_t i = 0; i < Sections()->Count(); ++i) {
    const bool hot = i == FHotSectionIndex;
    const TRect R = SectionRect(i);
    PaintSection(&C, Sections()->Items(i), R, hot && !FDown, hot && FDown);
    right = std::max(right, R.Right);
  }
  PaintFiller(&C, right);
  C.SetHandle(nullptr);
  RestoreDC(DC, saved);
}

void TbsSkinHeaderControl::DrawSection(THeaderSection* Section, const TRect& Rect, bool Pressed) {
  GetSkinData();
  PaintSection(Canvas(), Section, Rect, false, Pressed);
}

void TbsSkinHeaderControl::PaintSection(TCanvas* C, THeaderSection* Section, const TRect& R, bool Active,
                                        bool Pressed) {
  const int32_t w = RectWidth(R);
  const bool skinned = Skinned();
  const int32_t h = !skinned || HasBottomCorner() ? RectHeight(R) : RectHeight(FSkinRect);
  if (w <= 0 || h <= 0) return;
  TBitmap B;
  B.SetSize(w, h);
  TCanvas* bc = B.Canvas();
  TRect content{2, 2, w - 2, h - 2};
  if (!skinned) {
    PaintPlainFace(bc, w, h, Active, Pressed);
  } else {
    PaintSkinFace(&B, Pressed ? FDownSkinRect : (Active ? FActiveSkinRect : FSkinRect), w, h, false);
    content = TRect{FClientRect.Left, FClientRect.Top, w - (RectWidth(FSkinRect) - FClientRect.Right),
                    h - (RectHeight(FSkinRect) - FClientRect.Bottom)};
  }
  SetSectionFont(bc, Active, Pressed);
  if (OnDrawSkinSection)
    OnDrawSkinSection(this, Section, content, Active, Pressed, bc);
  else
    DrawContent(bc, Section, content);
  C->Draw(R.Left, R.Top, &B);
}

void TbsSkinHeaderControl::PaintPlainFace(TCanvas* C, int32_t W, int32_t H, bool Active, bool Pressed) {
  C->Brush()->SetStyle(TBrushStyle::bsSolid);
  C->Brush()->SetColor(Pressed ? kPlainDownFill : (Active ? kPlainHotFill : clBtnFace));
  C->FillRect(TRect{0, 0, W, H});
  C->Brush()->SetColor(Pressed || Active ? kPlainHotFrame : clBtnShadow);
  C->FrameRect(TRect{0, 0, W, H});
}

void TbsSkinHeaderControl::PaintSkinFace(TBitmap* B, const TRect& Src, int32_t W, int32_t H, bool OpenRight) {
  if (!HasBottomCorner()) {
    const int32_t lo = FLTPoint.X, ro = RectWidth(FSkinRect) - FRTPoint.X;
    if (OpenRight)
      BuildHSkinImageOpenRight(lo, ro, B, FSourcePicture, Src, W, H, FStretchEffect);
    else
      BuildHSkinImage(lo, ro, B, FSourcePicture, Src, W, H, FStretchEffect);
    return;
  }
  const int32_t dW = W - RectWidth(FSkinRect), dH = H - RectHeight(FSkinRect);
  const TPoint NRT{FRTPoint.X + dW, FRTPoint.Y};
  const TPoint NLB{FLBPoint.X, FLBPoint.Y + dH};
  const TPoint NRB{FRBPoint.X + dW, FRBPoint.Y + dH};
  const TRect NCR{FClientRect.Left, FClientRect.Top, FClientRect.Right + dW, FClientRect.Bottom + dH};
  auto build = OpenRight ? &BuildSkinImageOpenRight : &BuildSkinImage;
  build(FLTPoint, FRTPoint, FLBPoint, FRBPoint, FClientRect, FLTPoint, NRT, NLB, NRB, NCR, B, FSourcePicture, Src, W, H,
        true, FLeftStretch, FTopStretch, FRightStretch, FBottomStretch, FStretchEffect, FStretchType);
}

void TbsSkinHeaderControl::SetSectionFont(TCanvas* C, bool Active, bool Pressed) {
  const bool skinned = Skinned();
  SetSkinControlFont(C->Font(), skinned && FUseSkinFont, FFontName, FFontHeight, FFontStyle, FDefaultFont.get(),
                     FSkinData);
  if (skinned) C->Font()->SetColor(Pressed ? FDownFontColor : (Active ? FActiveFontColor : FFontColor));
  C->Brush()->SetStyle(TBrushStyle::bsClear);
}

// Image and text, the text cut with "..." to what is left of the width.
void TbsSkinHeaderControl::DrawContent(TCanvas* C, THeaderSection* Section, const TRect& R) {
  String text = Section->Text();
  const TAlignment align = Section->Alignment();
  TCustomImageList* images = Images();
  const bool image = images != nullptr && Section->ImageIndex() >= 0 && Section->ImageIndex() < images->Count();
  const int32_t iw = image ? images->Width() + kImageGap : 0;
  const String full = text;
  TrimTextToWidth(C, text, RectWidth(R) - iw);
  const int32_t tw = C->TextWidth(text);
  int32_t x = R.Left;
  if (text == full && align == TAlignment::taRightJustify)
    x = R.Right - tw - (image ? iw : kImageGap);
  else if (text == full && align == TAlignment::taCenter)
    x = R.Left + RectWidth(R) / 2 - (tw + iw) / 2;
  if (image) {
    images->Draw(C, x, R.Top + (RectHeight(R) - images->Height()) / 2, Section->ImageIndex(), Enabled());
    x += iw;
  }
  const int32_t y = R.Top + (RectHeight(R) - C->TextHeight(text)) / 2;
  C->TextRect(R, x, y, text);
}

// Right of the last section: a face with no right edge.
void TbsSkinHeaderControl::PaintFiller(TCanvas* C, int32_t Left) {
  const int32_t w = Width() + 1 - Left, h = Height();
  if (w <= 0 || h <= 0) return;
  if (!Skinned()) {
    C->Brush()->SetStyle(TBrushStyle::bsSolid);
    C->Brush()->SetColor(clBtnFace);
    C->FillRect(TRect{Left, 0, Left + w, h});
    C->Brush()->SetColor(clBtnShadow);
    C->FrameRect(TRect{Left, 0, Left + w, h});
    return;
  }
  TBitmap B;
  B.SetSize(w, HasBottomCorner() ? h : RectHeight(FSkinRect));
  PaintSkinFace(&B, FSkinRect, B.Width(), B.Height(), true);
  C->Draw(Left, 0, &B);
}
