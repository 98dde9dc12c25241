/*
 * Paints a header control's sections and the strip beyond them through a TbsHeaderFace read from
 * the skin's button description, and tracks which section is hot or pressed. Hit tests answered by
 * the header record whether the pointer is on a divider; press, move and release use that with the
 * drag state to choose between the pressed look, hot tracking and a section click fired on
 * release. A description without a bottom corner fixes the height, applied on skin changes and on
 * every height change through SetBounds.
 */
#include "skin/controls/skinheader.h"

#include <algorithm>

#include "platform/gui/gdi.h"
#include "platform/gui/windows.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/messages.h"
#include "skin/engine/controlbase/skinctrls.h"
#include "skin/engine/data/skincontroldata.h"
#include "platform/gui/dcscope.h"

TbsSkinHeaderControl::TbsSkinHeaderControl(TComponent* AOwner)
    : THeaderControl(AOwner), FDefaultFont(std::make_unique<TFont>()) {
  FDefaultFont->SetName("Arial");
  FDefaultFont->SetHeight(14);
  FDefaultFont->SetStyle(TFontStyles{});
}

TbsSkinHeaderControl::~TbsSkinHeaderControl() = default;

void TbsSkinHeaderControl::Notification(TComponent* AComponent, TOperation Operation) {
  THeaderControl::Notification(AComponent, Operation);
  // Dropping the pointer when the skin component goes away keeps later paints from reading it.
  if (Operation == TOperation::opRemove && AComponent == FSkinData) FSkinData = nullptr;
}

// ---- Skin and size ------------------------------------------------------------------------

void TbsSkinHeaderControl::SetSkinData(TbsSkinData* Value) {
  ReplaceSkinDataReference(this, FSkinData, Value);
  // In the designer the reference is stored but the header is neither reread nor resized.
  if (SkinDataReady(Value) && !ComponentState().Contains(TComponentStateItem::csDesigning)) ChangeSkinData();
}

void TbsSkinHeaderControl::ChangeSkinData() {
  GetSkinData();
  // A height of 0 leaves the current height.
  if (const int32_t h = FixedHeight(); h > 0) SetHeight(h);
  Repaint();
}

void TbsSkinHeaderControl::GetSkinData() { FFace.Read(FSkinData, FSkinDataName); }

// A skin without a bottom corner point has a fixed height.
int32_t TbsSkinHeaderControl::FixedHeight() const {
  // Unskinned, DefaultHeight applies, where 0 means no fixed height.
  if (Skinned()) return FFace.HasBottomCorner() ? 0 : FFace.SkinHeight();
  return FDefaultHeight;
}

void TbsSkinHeaderControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  // Only a height change rereads the skin, so moves and width changes pass straight through.
  if (AHeight != Height()) {
    GetSkinData();
    if (const int32_t h = FixedHeight(); h > 0) AHeight = h;
  }
  THeaderControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TbsSkinHeaderControl::SetDefaultFont(TFont* Value) {
  FDefaultFont->Assign(Value);
  // Skinned painting reads FDefaultFont itself, so the header's own font changes only when
  // unskinned.
  if (!Skinned()) Font()->Assign(Value);
}

void TbsSkinHeaderControl::SetDefaultHeight(int32_t Value) {
  FDefaultHeight = Value;
  // A skinned header keeps the skin's height, and 0 leaves the height alone.
  if (!Skinned() && Value > 0) SetHeight(Value);
}

void TbsSkinHeaderControl::CreateWnd() {
  THeaderControl::CreateWnd();
  // Owner draw routes the system's section painting into DrawSection.
  for (int32_t i = 0; i < Sections()->Count(); ++i) Sections()->Items(i)->SetStyle(THeaderSectionStyle::hsOwnerDraw);
}

// ---- Messages -----------------------------------------------------------------------------

// The header asks itself before every press, move and release.
void TbsSkinHeaderControl::WndProc(TMessage& Message) {
  // Nothing more runs when Survives returns false; a hit test with its structure records whether
  // the pointer is on a divider.
  if (!Survives([&] { THeaderControl::WndProc(Message); })) return;
  if (Message.Msg != HDM_HITTEST || Message.LParam == 0) return;
  FInDivider = reinterpret_cast<const HDHITTESTINFO*>(Message.LParam)->flags == HHT_ONDIVIDER;
}

void TbsSkinHeaderControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    // PaintWindow covers the whole surface, so erasing is skipped.
    case WM_ERASEBKGND: Message.Result = 1; break;
    case WM_PAINT: PaintHandler(Message); break;
    case CM_MOUSEENTER: CMMouse(Message, true); break;
    case CM_MOUSELEAVE: CMMouse(Message, false); break;
    default: THeaderControl::Dispatch(Message); break;
  }
}

void TbsSkinHeaderControl::CMMouse(TMessage& Message, bool Entered) {
  if (!Survives([&] { THeaderControl::Dispatch(Message); })) return;
  if (ComponentState().Contains(TComponentStateItem::csDesigning)) return;
  // Leaving clears both hot indices so no section stays hot.
  if (!Entered) FHotSectionIndex = FPrevHotSectionIndex = -1;
  // A held press keeps its look until the release.
  if (!FDown) Invalidate();
}

// ---- Mouse --------------------------------------------------------------------------------------

int32_t TbsSkinHeaderControl::SectionAt(int32_t X) const {
  for (int32_t i = 0; i < Sections()->Count(); ++i) {
    const THeaderSection* s = Sections()->Items(i);
    // A point in the strip past the last section returns -1.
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
  // Kept for MouseMove and MouseUp, since FInDivider changes with later hit tests.
  FPressedOnDivider = left && FInDivider;
  THeaderControl::MouseDown(Button, Shift, X, Y);
}

void TbsSkinHeaderControl::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  if (!Survives([&] { THeaderControl::MouseMove(Shift, X, Y); })) return;
  // While a section is dragged to reorder it, hot tracking stands still.
  FTrackingActive = FDown && DragReorder();
  if (!ComponentState().Contains(TComponentStateItem::csDesigning) && !FTrackingActive) {
    const int32_t i = SectionAt(X);
    if (i != FHotSectionIndex) {
      FPrevHotSectionIndex = FHotSectionIndex;
      FHotSectionIndex = i;
      Invalidate();
    }
  }
  // Redraws throughout a divider drag so the resized sections repaint.
  if (FPressedOnDivider) Invalidate();
}

// A release clicks the section under it unless it ends a divider drag or a
// section drag.
void TbsSkinHeaderControl::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (!Survives([&] { THeaderControl::MouseUp(Button, Shift, X, Y); })) return;
  // Taken before the flags are reset below.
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
  // A press and release both at x 100 over 80-pixel sections clicks section 1.
  if (i >= 0 && wasDown && !FInDivider && !dragged) FireEvent(OnSkinSectionClick, this, Sections()->Items(i));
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
  GetSkinData();
  TDCCanvasScope C(DC);
  int32_t right = 0;
  for (int32_t i = 0; i < Sections()->Count(); ++i) {
    const bool hot = i == FHotSectionIndex;
    const TRect R = SectionRect(i);
    // Only the hot section gets a look: active when no press is down, pressed while one is.
    PaintSection(C.Get(), Sections()->Items(i), R, hot && !FDown, hot && FDown);
    right = std::max(right, R.Right);
  }
  // The strip runs from the rightmost section edge to the control's width: 240..300 for three
  // 80-pixel sections in a 300-wide header.
  FFace.PaintFiller(C.Get(), right, Width(), Height());
}

void TbsSkinHeaderControl::DrawSection(THeaderSection* Section, const TRect& Rect, bool Pressed) {
  GetSkinData();
  // The system's owner-draw path never shows the hot look.
  PaintSection(Canvas(), Section, Rect, false, Pressed);
}

void TbsSkinHeaderControl::PaintSection(TCanvas* C, THeaderSection* Section, const TRect& R, bool Active,
                                        bool Pressed) {
  // The face draws the background and calls back for the content; a set OnDrawSkinSection replaces
  // the default text and image.
  FFace.PaintSection(C, R, Active, Pressed, FUseSkinFont, FDefaultFont.get(), [&](TCanvas* bc, const TRect& content) {
    if (OnDrawSkinSection)
      OnDrawSkinSection(this, Section, content, Active, Pressed, bc);
    else
      TbsHeaderFace::DrawContent(bc, Section->Text(), Section->Alignment(), Images(), Section->ImageIndex(), Enabled(),
                                 content);
  });
}
