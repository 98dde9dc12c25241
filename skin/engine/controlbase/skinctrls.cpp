/*
 * Shared helpers and the two skinned bases that look up a named description in the skin data and
 * paint a control from its picture. TbsSkinGeometry copies a description's corner points, skin
 * rect and stretch flags, derives a resize mode from them, computes the sized points for a target
 * size, and composes images and maps rects with them. TbsSkinControl resolves FSkinIndex on each
 * paint and draws one off-screen bitmap, either plain (index -1) or skinned. TbsSkinCustomControl
 * adds the geometry: GetSkinData must run before CalcSize, region building or painting, because
 * all of these read the copied fields. Handlers that may free the control run inside Survives, and
 * the code after them runs only when it returns true.
 */
#include "skin/engine/controlbase/skinctrls.h"

#include <utility>

#include "platform/gui/dcscope.h"
#include "platform/gui/gdi.h"
#include "platform/gui/win_paint.h"
#include "platform/gui/windows.h"
#include "platform/rtl/arith.h"
#include "platform/vcl/messages.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/skinimage.h"
#include "skin/engine/data/skinmessages.h"

// ---- Shared routines ------------------------------------------------------------------

int32_t SkinDescriptionIndex(TbsSkinData* SkinData, const String& Name) {
  // A null or Empty skin gives -1, which every caller treats as the plain, unskinned look.
  if (SkinData == nullptr || SkinData->Empty) return -1;
  return SkinData->GetControlIndex(Name);
}

TBitmap* SkinActivePicture(TbsSkinData* SkinData, int32_t Index) {
  // Negative and past-the-end indexes both give nullptr; the container keeps the picture and the
  // pointer is only borrowed.
  if (SkinData == nullptr || Index < 0 || Index >= int32_t(SkinData->ActivePictures.size())) return nullptr;
  return SkinData->ActivePictures[size_t(Index)].get();
}

void SetSkinControlFont(TFont* Target, bool UseSkinFont, const String& FontName, int32_t FontHeight,
                        TFontStyles FontStyle, TFont* DefaultFont, TbsSkinData* SkinData) {
  // The skin font is set field by field; otherwise the whole DefaultFont is copied.
  if (UseSkinFont) {
    Target->SetName(FontName);
    Target->SetHeight(FontHeight);
    Target->SetStyle(FontStyle);
  } else {
    Target->Assign(DefaultFont);
  }
  // The charset is set after either branch, so it overrides the one Assign copied; the skin's
  // resource charset wins when present.
  if (SkinData != nullptr && SkinData->ResourceStrData() != nullptr)
    Target->SetCharset(SkinData->ResourceStrData()->CharSet());
  else
    Target->SetCharset(DefaultFont->Charset());
}

std::unique_ptr<TFont> CreateSkinDefaultFont() {
  auto font = std::make_unique<TFont>();
  font->SetName("Arial");
  font->SetHeight(14);
  font->SetStyle(TFontStyles{});
  return font;
}

void ReplaceSkinDataReference(TComponent* Holder, TbsSkinData*& Field, TbsSkinData* Value) {
  // The same value returns early, so the free notification is not removed and added again.
  if (Field == Value) return;
  // The old skin data stops notifying Holder before the pointer is dropped.
  if (Field != nullptr) Field->RemoveFreeNotification(Holder);
  Field = Value;
  // Registering makes Holder's Notification receive opRemove when this skin data is freed; there
  // the field is cleared.
  if (Value != nullptr) Value->FreeNotification(Holder);
}

TRect GetAdjustedClientRect(TWinControl* Control) {
  // Starts from the full size at the origin; AdjustClientRectOf then trims it to the client area.
  TRect R{0, 0, Control->Width(), Control->Height()};
  Control->AdjustClientRectOf(R);
  return R;
}

// Every control on a tool bar that lays out its children is centred
// vertically in the bar's adjusted client area.
void CentreOnToolBar(TControl* Control, int32_t& ATop, int32_t AHeight) {
  // Only a parent implementing IbsToolBarHost with AdjustControls on moves the control; otherwise
  // ATop stays as asked.
  auto* host = dynamic_cast<IbsToolBarHost*>(Control->Parent());
  if (host == nullptr || !host->AdjustControls()) return;
  const TRect R = host->AdjustedClientRect();
  // With R.Top 2, R.Height 30 and AHeight 20, ATop = 2 + 15 - 10 = 7.
  ATop = R.Top + Div(R.Height(), 2) - Div(AHeight, 2);
}

// ---- TbsSkinGeometry ------------------------------------------------------------------

void TbsSkinGeometry::CopyGeometry(TbsSkinData* SkinData, TbsDataSkinControl* D) {
  // Only custom descriptions carry corner points; any other kind gets mode 0 and no picture, and
  // the remaining fields are left as they were.
  auto* C = dynamic_cast<TbsDataSkinCustomControl*>(D);
  if (C == nullptr) {
    FResizeMode = 0;
    FPicture = nullptr;
    return;
  }
  FLeftTop = C->LeftTopPoint;
  FRightTop = C->RightTopPoint;
  FLeftBottom = C->LeftBottomPoint;
  FRightBottom = C->RightBottomPoint;
  FSkinRect = C->SkinRect;
  FStretchEffect = C->StretchEffect;
  FStretchType = C->StretchType;
  FLeftStretch = C->LeftStretch;
  FTopStretch = C->TopStretch;
  FRightStretch = C->RightStretch;
  FBottomStretch = C->BottomStretch;
  FSkinClientRect = C->ClientRect;
  FPicture = SkinActivePicture(SkinData, C->PictureIndex);
  // Must follow the copies above, since the mode is read from the new points and skin rect.
  FResizeMode = GetResizeMode();
}

int32_t TbsSkinGeometry::GetResizeMode() const {
  // -1 means no geometry: CalcGeometry leaves the size as asked and ComposeSkinImage draws
  // nothing.
  if (IsNullRect(FSkinRect)) return -1;
  // Mode 1, a full nine-part frame stretching both ways, needs both coordinates of the
  // right-bottom point.
  if (FRightBottom.X != 0 && FRightBottom.Y != 0) return 1;
  // Mode 2 stretches horizontally only. A description with right-top and left-bottom but no
  // right-bottom gets mode 2, because this test comes first.
  if (FRightTop.X != 0 || FRightTop.Y != 0) return 2;
  if (FLeftBottom.X != 0 || FLeftBottom.Y != 0) return 3;
  // Mode 0: no corner points, so the control takes the skin rect's fixed size.
  return 0;
}

void TbsSkinGeometry::CalcGeometry(int32_t& AWidth, int32_t& AHeight) {
  if (FResizeMode == -1) return;
  const int32_t sw = RectWidth(FSkinRect), sh = RectHeight(FSkinRect);
  if (FResizeMode == 0) {
    // A description of another kind has mode 0 but no skin rect of its own.
    if (!IsNullRect(FSkinRect)) {
      AWidth = sw;
      AHeight = sh;
    }
    FSizedClientRect = FSkinClientRect;
    return;
  }
  // A 100x40 skin rect asked to be 160x50 gives dW 60 and dH 10.
  const int32_t dW = AWidth - sw, dH = AHeight - sh;
  // The left-top corner never moves; every other point shifts by the deltas along its stretching
  // axis.
  FSizedLeftTop = FLeftTop;
  FSizedClientRect = FSkinClientRect;
  if (FResizeMode == 1) {
    // Continuing the example: right-top X 90 becomes 150, and the client rect's right edge grows
    // by 60.
    FSizedRightTop = TPoint{FRightTop.X + dW, FRightTop.Y};
    FSizedLeftBottom = TPoint{FLeftBottom.X, FLeftBottom.Y + dH};
    FSizedRightBottom = TPoint{FRightBottom.X + dW, FRightBottom.Y + dH};
    FSizedClientRect.Right += dW;
    FSizedClientRect.Bottom += dH;
  } else if (FResizeMode == 2) {
    // The height is forced back to the skin height, so only the right-top point and the client
    // right follow the width.
    AHeight = sh;
    FSizedRightTop = TPoint{FRightTop.X + dW, FRightTop.Y};
    FSizedClientRect.Right += dW;
  } else {
    // The width is forced back to the skin width; only the bottom side follows the height.
    AWidth = sw;
    FSizedLeftBottom = TPoint{FLeftBottom.X, FLeftBottom.Y + dH};
    FSizedClientRect.Bottom += dH;
  }
}

void TbsSkinGeometry::ComposeSkinImage(TBitmap* B, TBitmap* Picture, const TRect& R, int32_t W, int32_t H,
                                       bool Compose1) {
  switch (FResizeMode) {
    case 0:
      // Mode 0 copies R one to one and sizes B to R, whatever W and H are.
      B->SetSize(RectWidth(R), RectHeight(R));
      B->Canvas()->CopyRect(TRect{0, 0, RectWidth(R), RectHeight(R)}, Picture->Canvas(), R);
      break;
    case 1:
      // With Compose1 false, B is left untouched. PaintStrips relies on this so its top strip
      // survives the CreateControlSkinImage call.
      if (Compose1)
        BuildSkinImage(FLeftTop, FRightTop, FLeftBottom, FRightBottom, FSkinClientRect, FSizedLeftTop, FSizedRightTop,
                       FSizedLeftBottom, FSizedRightBottom, FSizedClientRect, B, Picture, R, W, H, true, FLeftStretch,
                       FTopStretch, FRightStretch, FBottomStretch, FStretchEffect, FStretchType);
      break;
    // The right part is measured from right-top X to the skin rect's right edge: width 100 with X
    // 80 gives 20.
    case 2: BuildHSkinImage(FLeftTop.X, RectWidth(FSkinRect) - FRightTop.X, B, Picture, R, W, H, FStretchEffect); break;
    case 3:
      BuildVSkinImage(FLeftTop.Y, RectHeight(FSkinRect) - FLeftBottom.Y, B, Picture, R, W, H, FStretchEffect);
      break;
    // Mode -1 composes nothing.
    default: break;
  }
}

namespace {

// Only the right and bottom edges move; left and top stay.
void GrowRect(TRect& R, int32_t DRight, int32_t DBottom) {
  R.Right += DRight;
  R.Bottom += DBottom;
}

}  // namespace

void TbsSkinGeometry::MapRect(const TRect& R, TRect& NewR, int32_t W, int32_t H) const {
  // A rect that matches no case below is returned unchanged.
  NewR = R;
  const int32_t sw = RectWidth(FSkinRect), sh = RectHeight(FSkinRect);
  const int32_t dW = W - sw, dH = H - sh;
  const TPoint P{R.Left, R.Top}, Q{R.Right, R.Bottom};
  if (FResizeMode == 1) {
    // Corner rects in skin-rect coordinates, each reaching from its corner point to the skin
    // rect's edges.
    const TRect TL{0, 0, FLeftTop.X, FLeftTop.Y};
    const TRect TR{FRightTop.X, 0, sw, FRightTop.Y};
    const TRect BL{0, FLeftBottom.Y, FLeftBottom.X, sh};
    const TRect BR{FRightBottom.X, FRightBottom.Y, sw, sh};
    // The whole-corner tests run before the span tests, so a rect inside one corner only moves
    // with that corner.
    if (RectInRect(R, TL)) return;
    if (RectInRect(R, TR)) {
      OffsetRect(NewR, dW, 0);
    } else if (RectInRect(R, BL)) {
      OffsetRect(NewR, 0, dH);
    } else if (RectInRect(R, BR)) {
      OffsetRect(NewR, dW, dH);
    } else if (PointInRect(TL, P) && PointInRect(BR, Q)) {
      GrowRect(NewR, dW, dH);
    } else if (PointInRect(TL, P) && PointInRect(TR, Q)) {
      GrowRect(NewR, dW, 0);
    } else if (PointInRect(BL, P) && PointInRect(BR, Q)) {
      // A rect along the bottom edge widens and moves down with the bottom corners.
      GrowRect(NewR, dW, 0);
      OffsetRect(NewR, 0, dH);
    } else if (PointInRect(TL, P) && PointInRect(BL, Q)) {
      GrowRect(NewR, 0, dH);
    } else if (PointInRect(TR, P) && PointInRect(BR, Q)) {
      // A rect along the right edge moves right and grows downward.
      OffsetRect(NewR, dW, 0);
      GrowRect(NewR, 0, dH);
    }
  } else if (FResizeMode == 2) {
    // A rect spanning the stretched middle widens. One starting at or beyond right-top X shifts by
    // dW; any other stays put.
    if (R.Left <= FLeftTop.X && R.Right >= FRightTop.X)
      GrowRect(NewR, dW, 0);
    else if (FRightTop.X <= R.Left && FRightTop.X < R.Right)
      OffsetRect(NewR, dW, 0);
  } else if (FResizeMode == 3) {
    // The same rule, vertically, around left-top Y and left-bottom Y.
    if (R.Top <= FLeftTop.Y && R.Bottom >= FLeftBottom.Y)
      GrowRect(NewR, 0, dH);
    else if (FLeftBottom.Y <= R.Top && FLeftBottom.Y < R.Bottom)
      OffsetRect(NewR, 0, dH);
  }
}

// ---- TbsSkinControl --------------------------------------------------------------------

TbsSkinControl::TbsSkinControl(TComponent* AOwner) : TCustomControl(AOwner) {}

void TbsSkinControl::SetSkinData(TbsSkinData* Value) {
  ReplaceSkinDataReference(this, FSkinData, Value);
  // The skin is applied at once only when it is present and non-empty. Otherwise only the
  // reference is stored, and the next Paint re-resolves the index.
  if (SkinDataReady(Value)) ChangeSkinData();
}

// Re-run on every paint, so a changed name or skin takes effect on the next paint.
void TbsSkinControl::GetSkinData() { FSkinIndex = SkinDescriptionIndex(FSkinData, FSkinDataName); }

void TbsSkinControl::ChangeSkinData() {
  GetSkinData();
  Repaint();
}

void TbsSkinControl::Dispatch(TMessage& Message) {
  // Erase-background returns 1 without erasing, so nothing is cleared before the off-screen image
  // covers the control.
  switch (Message.Msg) {
    case WM_PAINT: WMPaint(Message); break;
    case WM_ERASEBKGND: WMEraseBkgnd(Message); break;
    case CM_MOUSEENTER: CMMouseEnter(Message); break;
    case CM_MOUSELEAVE: CMMouseLeave(Message); break;
    // This message is the one sent by BroadcastSkinParentChanged.
    case WM_SKIN_PARENTCHANGED: ParentBackgroundChanged(); break;
    default: TCustomControl::Dispatch(Message); break;
  }
}

// An owner-draw handler may free the control in the paint.
void TbsSkinControl::WMPaint(TMessage& Message) {
  // The previous value is kept for nested paints and restored only when the control still exists.
  const bool was = std::exchange(FInPaintMessage, true);
  if (Survives([&] { TCustomControl::Dispatch(Message); })) FInPaintMessage = was;
}

// The parent hears of it first: its handler may free this control.
void TbsSkinControl::CMMouseEnter(TMessage& Message) {
  // OnMouseEnter fires after the base handling, and only if the control survived it.
  if (Survives([&] { TCustomControl::Dispatch(Message); })) FireEvent(OnMouseEnter, this);
}

void TbsSkinControl::CMMouseLeave(TMessage& Message) {
  if (Survives([&] { TCustomControl::Dispatch(Message); })) FireEvent(OnMouseLeave, this);
}

void TbsSkinControl::Paint() {
  // A zero-sized control draws nothing, so no empty bitmap is made.
  if (Width() < 1 || Height() < 1) return;
  GetSkinData();
  PaintImage();
}

void TbsSkinControl::PaintImage() { PaintImageTo(Canvas()); }

// C may be this control's canvas: nothing is drawn once an owner-draw
// handler in the image making freed the control.
bool TbsSkinControl::PaintImageTo(TCanvas* C) {
  // B starts at the control's size; the mode 0 composition resizes it to the skin rect.
  TBitmap B;
  B.SetSize(Width(), Height());
  if (!Survives([&] { FSkinIndex == -1 ? CreateControlDefaultImage(&B) : CreateControlSkinImage(&B); })) return false;
  C->Draw(0, 0, &B);
  return true;
}

void TbsSkinControl::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  // Dropping both the pointer and the index leaves no reference to freed data and falls back to
  // the plain image.
  if (Operation == TOperation::opRemove && AComponent == FSkinData) {
    FSkinData = nullptr;
    FSkinIndex = -1;
  }
}

// ---- TbsSkinCustomControl ----------------------------------------------------------------

TbsSkinCustomControl::TbsSkinCustomControl(TComponent* AOwner)
    : TbsSkinControl(AOwner), FDefaultFont(CreateSkinDefaultFont()) {
  // The destructor clears this handler, so a change reaching the font during destruction does not
  // call into the control.
  FDefaultFont->OnChange = [this](TObject* Sender) { DefaultFontChange(Sender); };
}

TbsSkinCustomControl::~TbsSkinCustomControl() { FDefaultFont->OnChange = nullptr; }

bool TbsSkinCustomControl::TakeFocusOnPress() {
  // Already focused: the press goes on (false).
  if (Focused()) return false;
  // Set before SetFocus, so the handlers it triggers can see the focus comes from a press.
  FFocusingByMouse = true;
  // OnEnter, or the focused control's OnExit, may free this control.
  if (CanFocus() && !Survives([this] { SetFocus(); })) return true;
  // If CanFocus was false or the focus was refused, !Focused() is true and the press is swallowed.
  FFocusingByMouse = false;
  return !Focused();
}

void TbsSkinCustomControl::DefaultFontChange(TObject*) {
  DefaultFontChanged();
  // Only the plain state is repainted here.
  if (FSkinIndex == -1) Repaint();
}

void TbsSkinCustomControl::SetDefaultFont(TFont* Value) {
  FDefaultFont->Assign(Value);
  DefaultFontChanged();
}

void TbsSkinCustomControl::SetDefaultWidth(int32_t Value) {
  FDefaultWidth = Value;
  // Always stored; applied only in the plain state and when positive, so 0 means no default width.
  if (FSkinIndex == -1 && Value > 0) SetWidth(Value);
}

void TbsSkinCustomControl::SetDefaultHeight(int32_t Value) {
  FDefaultHeight = Value;
  if (FSkinIndex == -1 && Value > 0) SetHeight(Value);
}

void TbsSkinCustomControl::GetSkinData() {
  TbsSkinControl::GetSkinData();
  if (FSkinIndex == -1) return;
  // FSkinIndex is -1 whenever FSkinData is null or empty, so FSkinData is set here.
  TbsDataSkinControl* D = FSkinData->ControlDescriptions[size_t(FSkinIndex)].get();
  CopyGeometry(FSkinData, D);
  auto* C = dynamic_cast<TbsDataSkinCustomControl*>(D);
  // Only custom descriptions give a mask; an out-of-range index gives none, so no window region is
  // set.
  FMaskPicture = C != nullptr ? SkinActivePicture(FSkinData, C->MaskPictureIndex) : nullptr;
}

void TbsSkinCustomControl::CalcSize(int32_t& AWidth, int32_t& AHeight) {
  // In the plain state the size stays as asked.
  if (FSkinIndex != -1) CalcGeometry(AWidth, AHeight);
}

void TbsSkinCustomControl::ChangeSkinData() {
  GetSkinData();
  const int32_t oldW = Width(), oldH = Height();
  int32_t w = oldW, h = oldH;
  if (FSkinIndex == -1) {
    if (FDefaultWidth > 0) SetWidth(FDefaultWidth);
    if (FDefaultHeight > 0) SetHeight(FDefaultHeight);
  } else {
    // w and h start at the current size; CalcSize may replace one or both.
    CalcSize(w, h);
    if (w != Width()) SetWidth(w);
    if (h != Height()) SetHeight(h);
  }
  // The region and repaint run here in the plain state or when the skinned size is unchanged; a
  // changed skinned size skips them here.
  if (FSkinIndex == -1 || (w == oldW && h == oldH)) {
    SetControlRegion();
    Repaint();
  }
}

void TbsSkinCustomControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  // Fresh geometry before CalcSize reads it.
  GetSkinData();
  // A pure move keeps the size, so it skips recalculation, region and repaint.
  const bool skinnedResize = FSkinIndex != -1 && (AWidth != Width() || AHeight != Height());
  if (skinnedResize) {
    CalcSize(AWidth, AHeight);
    if (FResizeMode == 0) FSizedClientRect = FSkinClientRect;
  }
  CentreOnToolBar(this, ATop, AHeight);
  // OnResize may free the control.
  if (!Survives([&] { TbsSkinControl::SetBounds(ALeft, ATop, AWidth, AHeight); })) return;
  // Done after the base SetBounds, so the region fits the new size.
  if (skinnedResize) {
    SetControlRegion();
    Repaint();
  }
  // With a stretch effect the children hear of every SetBounds, moves included.
  if (FSkinIndex != -1 && FStretchEffect) BroadcastParentChanged();
}

void TbsSkinCustomControl::CreateWnd() {
  TbsSkinControl::CreateWnd();
  // A new window has no region yet: give it the current one, from the
  // description as it is now.
  FRegion = nullptr;
  // The region reads the mask and geometry, so these are fetched first.
  GetSkinData();
  SetControlRegion();
}

void TbsSkinCustomControl::SetControlRegion() {
  // Without a window there is nothing to shape; CreateWnd calls this again once one exists.
  if (!HandleAllocated()) return;
  HRGN rgn = nullptr;
  if (FMaskPicture != nullptr && FSkinIndex != -1) rgn = BuildMaskRegion();
  if (rgn == nullptr) {
    // Also for an empty skin rect: a stale shape would clip the control.
    if (FRegion != nullptr) SetWindowRgn(Handle(), nullptr, true);
    FRegion = nullptr;
    return;
  }
  // Windows owns rgn once SetWindowRgn succeeds, so FRegion only records it and nothing deletes it
  // here.
  SetWindowRgn(Handle(), rgn, true);
  FRegion = rgn;
}

HRGN TbsSkinCustomControl::BuildMaskRegion() {
  int32_t w = Width(), h = Height();
  // Called for its side effect on the sized points; w and h are discarded, and the current W and H
  // are used.
  CalcSize(w, h);
  const int32_t W = Width(), H = Height();
  const TPoint LT = FLeftTop;
  HRGN rgn = nullptr;
  switch (FResizeMode) {
    case 0: RegionFromMask(rgn, FMaskPicture); break;
    case 1:
      RegionFromSkinMask(rgn, FLeftTop, FRightTop, FLeftBottom, FRightBottom, FSkinClientRect, FSizedLeftTop,
                         FSizedRightTop, FSizedLeftBottom, FSizedRightBottom, FSizedClientRect, FMaskPicture, W, H);
      break;
    case 2: {
      // Right-top X 80, skin width 100 and control width 140 give 120. The points are paired top
      // with bottom, so the mask only stretches horizontally.
      const TPoint NR{FRightTop.X + W - RectWidth(FSkinRect), FRightTop.Y};
      RegionFromSkinMask(rgn, LT, FRightTop, LT, FRightTop, FSkinClientRect, LT, NR, LT, NR, FSizedClientRect,
                         FMaskPicture, W, H);
      break;
    }
    case 3: {
      // The same vertically: left-bottom Y shifts by the height change.
      const TPoint NB{FLeftBottom.X, FLeftBottom.Y + H - RectHeight(FSkinRect)};
      RegionFromSkinMask(rgn, LT, LT, FLeftBottom, FLeftBottom, FSkinClientRect, LT, LT, NB, NB, FSizedClientRect,
                         FMaskPicture, W, H);
      break;
    }
    // Mode -1 leaves rgn null, and SetControlRegion then clears any region.
    default: break;
  }
  return rgn;
}

void TbsSkinCustomControl::BroadcastParentChanged() { BroadcastSkinParentChanged(this); }

void BroadcastSkinParentChanged(TWinControl* Parent) {
  // Windowed children get the message sent to their handle; the others get it through Perform.
  for (int32_t i = 0; i < Parent->ControlCount(); ++i) {
    TControl* child = Parent->Controls(i);
    if (auto* win = dynamic_cast<TWinControl*>(child))
      SendMessage(win->Handle(), WM_SKIN_PARENTCHANGED, 0, 0);
    else
      child->Perform(WM_SKIN_PARENTCHANGED, 0, 0);
  }
}

void TbsSkinCustomControl::CreateControlDefaultImage(TBitmap* B) {
  // The plain look is a solid clBtnFace fill of the whole bitmap.
  B->Canvas()->Brush()->SetColor(clBtnFace);
  B->Canvas()->FillRect(TRect{0, 0, B->Width(), B->Height()});
}

void TbsSkinCustomControl::CreateControlSkinImage(TBitmap* B) {
  // A description without a picture shows the plain look.
  if (FPicture == nullptr)
    CreateControlDefaultImage(B);
  else
    CreateSkinImageFrom(B, FPicture, FSkinRect);
}

void TbsSkinCustomControl::CreateSkinImageFrom(TBitmap* B, TBitmap* Picture, const TRect& R) {
  // A null picture composes nothing; strip painting skips mode 1 composition.
  if (Picture != nullptr) ComposeSkinImage(B, Picture, R, Width(), Height(), !FPaintInStrips);
}

void TbsSkinCustomControl::Paint() {
  if (Width() < 1 || Height() < 1) return;
  GetSkinData();
  int32_t w = Width(), h = Height();
  // Refreshes the sized points that both paint paths use.
  CalcSize(w, h);
  // Strips only for a skinned mode 1 control with a picture and FPaintInStrips set.
  if (FSkinIndex == -1 || !FPaintInStrips || FResizeMode != 1 || FPicture == nullptr)
    PaintImage();
  else
    PaintStrips();
}

void TbsSkinCustomControl::PaintStrips() {
  TBitmap left, top, right, bottom;
  // The four border pieces are built from the picture for the current size.
  BuildSkinBorderImages(FLeftTop, FRightTop, FLeftBottom, FRightBottom, FSkinClientRect, FSizedLeftTop, FSizedRightTop,
                        FSizedLeftBottom, FSizedRightBottom, FSizedClientRect, &left, &top, &right, &bottom, FPicture,
                        FSkinRect, Width(), Height(), FLeftStretch, FTopStretch, FRightStretch, FBottomStretch);
  // In strip mode this leaves top as built, since mode 1 composition is skipped.
  CreateControlSkinImage(&top);
  // The client part is filled before the frame strips are drawn around it.
  if (FFillClientPart) FillClientPart();
  TCanvas* C = Canvas();
  C->Draw(0, 0, &top);
  // The side strips start below the top strip; the bottom strip sits on the lower edge.
  C->Draw(0, top.Height(), &left);
  C->Draw(Width() - right.Width(), top.Height(), &right);
  C->Draw(0, Height() - bottom.Height(), &bottom);
}

namespace {

// Draws Tile from (X, Y) Count + 1 times along one axis.
void RepeatTile(TCanvas* C, TBitmap* Tile, int32_t X, int32_t Y, int32_t DX, int32_t DY, int32_t Count) {
  // Count + 1 draws cover the remainder: width 100 with tile 30 gives Div 3 and 4 draws (120
  // pixels), trimmed by the clip.
  for (int32_t i = 0; i <= Count; ++i) C->Draw(X + i * DX, Y + i * DY, Tile);
}

}  // namespace

void TbsSkinCustomControl::FillClientPart() {
  const TRect& CR = FSkinClientRect;
  const int32_t tw = RectWidth(CR), th = RectHeight(CR);
  // An empty tile fills nothing.
  if (tw <= 0 || th <= 0) return;
  TBitmap tile;
  tile.SetSize(tw, th);
  // The client rect is relative to the skin rect, so it is offset by FSkinRect's origin inside the
  // picture.
  tile.Canvas()->CopyRect(
      TRect{0, 0, tw, th}, FPicture->Canvas(),
      TRect{FSkinRect.Left + CR.Left, FSkinRect.Top + CR.Top, FSkinRect.Left + CR.Right, FSkinRect.Top + CR.Bottom});
  const TRect& NC = FSizedClientRect;
  const int32_t nw = RectWidth(NC), nh = RectHeight(NC);
  TCanvas* C = Canvas();
  // The scope restores the DC, and so the clip, on every return below.
  auto saved = SavedDCScope(C->Handle());
  // Clipping keeps the last partial tiles off the frame strips.
  IntersectClipRect(C->Handle(), NC.Left, NC.Top, NC.Right, NC.Bottom);
  if (!FStretchEffect) {
    // Rows run Div(nh, th) + 1 times, each tiled across.
    for (int32_t j = 0; j <= Div(nh, th); ++j) RepeatTile(C, &tile, NC.Left, NC.Top + j * th, tw, 0, Div(nw, tw));
    return;
  }
  // An empty sized client rect has nothing to stretch into.
  if (nw <= 0 || nh <= 0) return;
  TBitmap band;
  switch (FStretchType) {
    case TbsStretchType::stFull: C->StretchDraw(NC, &tile); break;
    case TbsStretchType::stHorz:
      // stHorz stretches the tile to the full height, then repeats it across.
      band.SetSize(tw, nh);
      band.Canvas()->StretchDraw(TRect{0, 0, tw, nh}, &tile);
      RepeatTile(C, &band, NC.Left, NC.Top, tw, 0, Div(nw, tw));
      break;
    case TbsStretchType::stVert:
      // stVert stretches the tile to the full width, then repeats it down.
      band.SetSize(nw, th);
      band.Canvas()->StretchDraw(TRect{0, 0, nw, th}, &tile);
      RepeatTile(C, &band, NC.Left, NC.Top, 0, th, Div(nh, th));
      break;
  }
}

// ---- TbsSkinWinControl ----------------------------------------------------------------

void TbsSkinWinControl::SetSkinData(TbsSkinData* Value) {
  ReplaceSkinDataReference(this, FSkinData, Value);
  // Same rule as TbsSkinControl::SetSkinData: applied at once only for present, non-empty data.
  if (SkinDataReady(Value)) ChangeSkinData();
}

void TbsSkinWinControl::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  // Only the pointer is cleared; this base keeps no description index.
  if (Operation == TOperation::opRemove && AComponent == FSkinData) FSkinData = nullptr;
}
