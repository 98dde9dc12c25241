/*
 * Draws and drives a scroll bar in a plain look or from a skin description, with the thumb at
 * index 0 and the two arrow buttons at 1 and 2 of FParts. The property setters keep FPosition in
 * range, several through Clamped. CalcRects lays out the track, arrows and thumb from the current
 * size and position, and both painting and hit-testing read those rectangles, so the mouse
 * handlers recompute them first. A press on an arrow or the track starts a timer that first waits
 * 500 ms and then repeats every 50 ms, with FRepeatMode naming the action. Dragging the thumb maps
 * its offset back to a position. Base handlers run through Survives, and when it answers false the
 * rest of the handler is skipped.
 */
#include "skin/controls/scrollbar.h"

#include "platform/gui/windows.h"
#include "platform/rtl/arith.h"
#include "platform/vcl/messages.h"
#include "skin/controls/arrowbuttons.h"
#include "skin/engine/data/effectbmp.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/skinimage.h"

namespace {

// The identifier of the single timer shared by arrow and track repeats.
constexpr uintptr_t kRepeatTimer = 1;
// The plain look's arrow length and fixed thumb length.
constexpr int32_t kPlainArrow = 17;
constexpr int32_t kPlainThumb = 16;

// Returns a W x H rectangle at R's top-left corner.
TRect SizedRect(const TRect& R, int32_t W, int32_t H) { return TRect{R.Left, R.Top, R.Left + W, R.Top + H}; }

bool IsArrowKey(uint32_t Key) { return Key == VK_LEFT || Key == VK_RIGHT || Key == VK_UP || Key == VK_DOWN; }

TRect StateRect(bool Down, bool Hot, const TRect& Normal, const TRect& Active, const TRect& Pressed) {
  // Pressed wins over hot, and hot over normal.
  return Down ? Pressed : (Hot ? Active : Normal);
}

}  // namespace

TbsSkinScrollBar::TbsSkinScrollBar(TComponent* AOwner) : TbsSkinCustomControl(AOwner) {
  SetTabStop(false);
  // A new bar is 200 x 19 and uses the horizontal skin description.
  SetBounds(Left(), Top(), 200, 19);
  SetDefaultHeight(19);
  SetSkinDataName("hscrollbar");
}

// ---- Properties -----------------------------------------------------------------------

// The upper limit first, then Min: with a page larger than the range the
// limit lies below Min, and Position stays at Min.
int32_t TbsSkinScrollBar::Clamped(int32_t Value) const {
  const int32_t limit = UpperLimit();
  const int32_t v = Value > limit ? limit : Value;
  // When UpperLimit lies below FMin, the result is FMin.
  return v < FMin ? FMin : v;
}

void TbsSkinScrollBar::SetRange(int32_t AMin, int32_t AMax, int32_t APosition, int32_t APageSize) {
  FMin = AMin;
  FMax = AMax;
  FPageSize = APageSize;
  // Unlike SetPosition, SetRange fires no OnChange.
  FPosition = Clamped(APosition);
  Repaint();
}

void TbsSkinScrollBar::SetPosition(int32_t Value) {
  const int32_t v = Clamped(Value);
  // A value that clamps to the current position, for example one past the limit, causes no repaint
  // and no OnChange.
  if (v == FPosition) return;
  FPosition = v;
  Repaint();
  FireEvent(OnChange, this);
}

void TbsSkinScrollBar::SetMin(int32_t Value) {
  FMin = Value;
  // Raising Min pulls the position up without firing OnChange.
  if (FPosition < FMin) FPosition = FMin;
  Repaint();
}

void TbsSkinScrollBar::SetMax(int32_t Value) {
  FMax = Value;
  if (FPageSize > 0) {
    // With a page, the position is pulled back so the page fits. Min 0, Max 99, page 10 and
    // position 95 give 99 < 105, so the position becomes 90.
    if (FMax - FMin < FPageSize + FPosition) FPosition = FMax - FMin - FPageSize + 1;
    if (FPosition < FMin) FPosition = FMin;
  } else if (FPosition > FMax) {
    FPosition = FMax;
  }
  Repaint();
}

void TbsSkinScrollBar::SetPageSize(int32_t Value) {
  // A page that would not fit with the current position is ignored, but the bar still repaints.
  // With Min 0, Max 99 and position 95, a page of 10 needs 105 > 100 and is refused.
  if (FMax - FMin + 1 >= Value + FPosition) FPageSize = Value;
  Repaint();
}

void TbsSkinScrollBar::SetSmallChange(int32_t Value) {
  FSmallChange = Value;
  Repaint();
}

void TbsSkinScrollBar::SetLargeChange(int32_t Value) {
  FLargeChange = Value;
  Repaint();
}

void TbsSkinScrollBar::SetKind(TScrollBarKind Value) {
  if (FKind == Value) return;
  FKind = Value;
  Repaint();
}

void TbsSkinScrollBar::SetBoth(bool Value) {
  if (FBoth == Value) return;
  FBoth = Value;
  if (Value) {
    // The current skin name is saved so that turning Both off can restore it. With nothing saved,
    // the name stays as it is.
    FSavedSkinDataName = SkinDataName();
    SetSkinDataName(FBothSkinDataName);
  } else if (!FSavedSkinDataName.empty()) {
    SetSkinDataName(FSavedSkinDataName);
  }
  GetSkinData();
  // The plain look only repaints; a found skin is reloaded through ChangeSkinData.
  if (FSkinIndex == -1)
    Repaint();
  else
    ChangeSkinData();
}

void TbsSkinScrollBar::SetBothMarkerWidth(int32_t Value) {
  if (Value < 0) return;
  FBothMarkerWidth = Value;
  // The marker width is used only by the plain layout, so only the plain look repaints.
  if (FSkinIndex == -1) Repaint();
}

void TbsSkinScrollBar::SetCanFocused(bool Value) {
  FCanFocused = Value;
  SetTabStop(Value);
}

// ---- Skin data and layout ----------------------------------------------------------------

void TbsSkinScrollBar::GetSkinData() {
  TbsSkinCustomControl::GetSkinData();
  if (FSkinIndex == -1) return;
  auto* D = dynamic_cast<TbsDataSkinScrollBarControl*>(FSkinData->ControlDescriptions[size_t(FSkinIndex)].get());
  // A description of another kind leaves the rectangles from the last read.
  if (D == nullptr) return;
  FSkinTrackArea = D->TrackArea;
  FSkinUpButtonRect = D->UpButtonRect;
  FActiveUpButtonRect = D->ActiveUpButtonRect;
  // A missing pressed arrow falls back to the hot one. The hot arrow itself has no fallback; a
  // null one makes DrawSkinArrow draw nothing.
  FDownUpButtonRect = IsNullRect(D->DownUpButtonRect) ? FActiveUpButtonRect : D->DownUpButtonRect;
  FSkinDownButtonRect = D->DownButtonRect;
  FActiveDownButtonRect = D->ActiveDownButtonRect;
  FDownDownButtonRect = IsNullRect(D->DownDownButtonRect) ? FActiveDownButtonRect : D->DownDownButtonRect;
  FThumbRect = D->ThumbRect;
  // The thumb and glyph fall back from pressed to hot, and from hot to normal.
  FActiveThumbRect = IsNullRect(D->ActiveThumbRect) ? FThumbRect : D->ActiveThumbRect;
  FDownThumbRect = IsNullRect(D->DownThumbRect) ? FActiveThumbRect : D->DownThumbRect;
  FThumbOffset1 = D->ThumbOffset1;
  FThumbOffset2 = D->ThumbOffset2;
  FThumbTransparent = D->ThumbTransparent;
  FThumbTransparentColor = D->ThumbTransparentColor;
  FGlyphRect = D->GlyphRect;
  FActiveGlyphRect = IsNullRect(D->ActiveGlyphRect) ? FGlyphRect : D->ActiveGlyphRect;
  FDownGlyphRect = IsNullRect(D->DownGlyphRect) ? FActiveGlyphRect : D->DownGlyphRect;
}

void TbsSkinScrollBar::CalcSize(int32_t& AWidth, int32_t& AHeight) {
  TbsSkinCustomControl::CalcSize(AWidth, AHeight);
  // The rectangles follow every size calculation.
  CalcRects();
}

void TbsSkinScrollBar::CalcRects() {
  // The plain layout is used whenever there is no skin index or no picture.
  if (FSkinIndex == -1 || FPicture == nullptr)
    CalcPlainRects();
  else
    CalcSkinRects();
}

void TbsSkinScrollBar::CalcPlainRects() {
  const int32_t W = Width(), H = Height();
  if (Horizontal()) {
    // For Both, the marker width is taken off the right end, in the horizontal bar only.
    const int32_t w = FBoth ? W - FBothMarkerWidth : W;
    // In the plain layout, part 2 sits at the start and part 1 at the end, each kPlainArrow long
    // inside a 1-pixel border; the track lies between them.
    FParts[2].R = TRect{1, 1, kPlainArrow, H - 1};
    FParts[1].R = TRect{w - kPlainArrow, 1, w - 1, H - 1};
    FTrackRect = TRect{kPlainArrow, 1, w - kPlainArrow, H - 1};
  } else {
    FParts[2].R = TRect{1, 1, W - 1, kPlainArrow};
    FParts[1].R = TRect{1, H - kPlainArrow, W - 1, H - 1};
    FTrackRect = TRect{1, kPlainArrow, W - 1, H - kPlainArrow};
  }
  PlaceThumb(kPlainThumb, FTrackRect);
}

void TbsSkinScrollBar::CalcSkinRects() {
  // The skin's track stretches by the difference between the control's size and the skin
  // rectangle.
  const int32_t dW = Width() - RectWidth(FSkinRect), dH = Height() - RectHeight(FSkinRect);
  FTrackRect = FSkinTrackArea;
  FParts[1].R = FSkinUpButtonRect;
  FParts[2].R = FSkinDownButtonRect;
  if (Horizontal()) {
    FTrackRect.Right += dW;
    for (int32_t i : {1, 2})
      if (FParts[i].R.Left >= FRightTop.X) OffsetRect(FParts[i].R, dW, 0);
  } else {
    FTrackRect.Bottom += dH;
    for (int32_t i : {1, 2})
      if (FParts[i].R.Top >= FLeftBottom.Y) OffsetRect(FParts[i].R, 0, dH);
  }
  // Across the track the thumb keeps the skin thumb's size, centred.
  const int32_t tw = RectWidth(FThumbRect), th = RectHeight(FThumbRect);
  TRect across = FTrackRect;
  if (Horizontal()) {
    // Example: a track 17 high and a thumb 13 high give a thumb top 8 - 6 = 2 below the track's
    // top.
    across.Top = FTrackRect.Top + Div(RectHeight(FTrackRect), 2) - Div(th, 2);
    across.Bottom = across.Top + th;
  } else {
    across.Left = FTrackRect.Left + Div(RectWidth(FTrackRect), 2) - Div(tw, 2);
    across.Right = across.Left + tw;
  }
  PlaceThumb(Horizontal() ? tw : th, across);
}

void TbsSkinScrollBar::PlaceThumb(int32_t FixedLength, const TRect& Across) {
  const int32_t start = Horizontal() ? FTrackRect.Left : FTrackRect.Top;
  const int32_t end = Horizontal() ? FTrackRect.Right : FTrackRect.Bottom;
  int32_t length;
  if (FPageSize == 0) {
    // Without a page, the thumb has the fixed length, and its offset is the position's fraction of
    // the range. With Min 0, Max 100, position 20, a 166-pixel track and a 16-pixel thumb, the
    // offset is 0.2 x 150 = 30.
    const double F = FMax == FMin ? 0.0 : double(FPosition - FMin) / double(FMax - FMin);
    length = FixedLength;
    FThumbMinCentre = start + Div(FixedLength, 2);
    FThumbMaxCentre = end - Div(FixedLength, 2);
    FThumbOffset = int32_t(Round(F * (end - start - FixedLength)));
  } else {
    const int32_t range = FMax - FMin + 1;
    // With a page, the thumb length is proportional to page over range, and never below
    // FixedLength. A 166-pixel track, range 100 and page 10 give L = round(16.6) = 17.
    int32_t L = range == 0 ? 0 : int32_t(Round(double(end - start) * FPageSize / range));
    if (L < FixedLength) L = FixedLength;
    const int32_t half = Div(L, 2);
    const int32_t divisor = FMax - FPageSize - FMin + 1;
    // When the page covers the whole range, the thumb sits at the end of a horizontal bar and at
    // the start of a vertical one.
    const double P = divisor > 0 ? double(FPosition - FMin) / divisor : (Horizontal() ? 1.0 : 0.0);
    length = 2 * half;
    FThumbMinCentre = start + half;
    FThumbMaxCentre = end - half;
    FThumbOffset = int32_t(Round(P * (end - start - 2 * half)));
  }
  if (Horizontal())
    FParts[0].R = TRect{start + FThumbOffset, Across.Top, start + FThumbOffset + length, Across.Bottom};
  else
    FParts[0].R = TRect{Across.Left, start + FThumbOffset, Across.Right, start + FThumbOffset + length};
}

// ---- Painting ----------------------------------------------------------------------------

bool TbsSkinScrollBar::ThumbPressed() { return FParts[0].Down || (FCanFocused && Focused()); }

void TbsSkinScrollBar::CreateControlDefaultImage(TBitmap* B) {
  // The plain rectangles are recomputed because this image is also drawn for a skinned bar that
  // has no picture.
  CalcPlainRects();
  TCanvas* C = B->Canvas();
  C->Brush()->SetColor(clBtnFace);
  C->FillRect(TRect{0, 0, B->Width(), B->Height()});
  for (int32_t i : {1, 2}) DrawPlainPart(C, i);
  // A disabled bar shows no thumb.
  if (Enabled()) DrawPlainPart(C, 0);
}

void TbsSkinScrollBar::DrawPlainPart(TCanvas* C, int32_t Index) {
  const TPart& p = FParts[Index];
  if (Index == 0) {
    DrawPlainPartFrame(C, p.R, ThumbPressed(), p.MouseIn);
    return;
  }
  const int32_t dir = Index == 1 ? (Horizontal() ? 2 : 4) : (Horizontal() ? 1 : 3);
  // An arrow looks pressed only while the mouse is still over it.
  DrawPlainArrowButton(C, p.R, p.Down && p.MouseIn, p.MouseIn, dir);
}

void TbsSkinScrollBar::CreateControlSkinImage(TBitmap* B) {
  if (FPicture == nullptr) {
    CreateControlDefaultImage(B);
    return;
  }
  TbsSkinCustomControl::CreateControlSkinImage(B);
  // The rectangles are laid out after the base control has drawn the stretched background.
  CalcSkinRects();
  for (int32_t i : {1, 2}) DrawSkinArrow(B->Canvas(), i);
  if (Enabled())
    DrawSkinThumb(B->Canvas());
  else
    for (int32_t i : {1, 2}) FadePart(B->Canvas(), FParts[i].R);
}

// A disabled bar shows its arrows faded halfway into their background (the
// corner pixel): with the thumb gone alone, a bar whose thumb is close to its
// track would look much the same as an enabled one.
void TbsSkinScrollBar::FadePart(TCanvas* C, const TRect& R) {
  const int32_t w = RectWidth(R), h = RectHeight(R);
  if (w <= 0 || h <= 0) return;
  TBitmap part, under;
  for (TBitmap* b : {&part, &under}) {
    b->SetPixelFormat(TPixelFormat::pf24bit);
    b->SetSize(w, h);
  }
  part.Canvas()->CopyRect(TRect{0, 0, w, h}, C, R);
  // The corner pixel of the part is taken as the background colour.
  under.Canvas()->Brush()->SetColor(part.Canvas()->Pixels(0, 0));
  under.Canvas()->FillRect(TRect{0, 0, w, h});
  std::unique_ptr<TbsEffectBmp> e = TbsEffectBmp::CreateFromHandle(part.Handle());
  const std::unique_ptr<TbsEffectBmp> bg = TbsEffectBmp::CreateFromHandle(under.Handle());
  e->Morph(bg.get(), 0.5);
  e->Draw(part.Canvas()->Handle(), 0, 0);
  C->Draw(R.Left, R.Top, &part);
}

void TbsSkinScrollBar::DrawSkinArrow(TCanvas* C, int32_t Index) {
  const TPart& p = FParts[Index];
  // An arrow not under the mouse is not drawn here and keeps what the base image painted in its
  // place.
  if (!p.MouseIn) return;
  const bool pressed = p.Down;
  const TRect& src = Index == 1 ? (pressed ? FDownUpButtonRect : FActiveUpButtonRect)
                                : (pressed ? FDownDownButtonRect : FActiveDownButtonRect);
  // A skin without that state's rectangle leaves the arrow as the background shows it.
  if (IsNullRect(src)) return;
  C->CopyRect(p.R, FPicture->Canvas(), src);
}

void TbsSkinScrollBar::DrawSkinThumb(TCanvas* C) {
  const TRect& R = FParts[0].R;
  const int32_t W = RectWidth(R), H = RectHeight(R);
  if (W <= 0 || H <= 0) return;
  const bool down = ThumbPressed(), hot = FParts[0].MouseIn;
  const TRect src = StateRect(down, hot, FThumbRect, FActiveThumbRect, FDownThumbRect);
  TBitmap image;
  // A fixed thumb is copied straight from its source's top-left corner. A page-sized thumb is
  // built from three parts, split by the thumb offsets along the bar.
  if (FPageSize == 0) {
    image.SetSize(W, H);
    image.Canvas()->CopyRect(TRect{0, 0, W, H}, FPicture->Canvas(), SizedRect(src, W, H));
  } else if (Horizontal()) {
    BuildHSkinImage(FThumbOffset1, FThumbOffset2, &image, FPicture, src, W, H, false);
  } else {
    BuildVSkinImage(FThumbOffset1, FThumbOffset2, &image, FPicture, src, W, H, false);
  }
  const TRect glyph = StateRect(down, hot, FGlyphRect, FActiveGlyphRect, FDownGlyphRect);
  if (!IsNullRect(glyph)) {
    const int32_t gw = RectWidth(glyph), gh = RectHeight(glyph);
    // The glyph is centred on the thumb image.
    const int32_t gx = Div(image.Width(), 2) - Div(gw, 2), gy = Div(image.Height(), 2) - Div(gh, 2);
    image.Canvas()->CopyRect(TRect{gx, gy, gx + gw, gy + gh}, FPicture->Canvas(), glyph);
  }
  // Pixels of the transparent colour let the track show through the thumb.
  if (FThumbTransparent) {
    image.SetTransparentMode(TTransparentMode::tmFixed);
    image.SetTransparentColor(FThumbTransparentColor);
    image.SetTransparent(true);
  }
  C->Draw(R.Left, R.Top, &image);
}

// ---- Mouse ------------------------------------------------------------------------------

int32_t TbsSkinScrollBar::PartAt(int32_t X, int32_t Y) const {
  // The thumb is tested first, so it wins where it overlaps an arrow.
  for (int32_t i = 0; i < 3; ++i)
    if (PtInRect(FParts[i].R, TPoint{X, Y})) return i;
  return -1;
}

bool TbsSkinScrollBar::PointBeforeThumb(int32_t X, int32_t Y) const {
  return Horizontal() ? X < FParts[0].R.Left : Y < FParts[0].R.Top;
}

bool TbsSkinScrollBar::PointAfterThumb(int32_t X, int32_t Y) const {
  return Horizontal() ? X > FParts[0].R.Right : Y > FParts[0].R.Bottom;
}

void TbsSkinScrollBar::StartRepeat(int32_t Mode) {
  FRepeatMode = Mode;
  // The first tick waits 500 ms; WMTimer then rearms the timer at 50 ms.
  SetTimer(Handle(), kRepeatTimer, 500, nullptr);
}

void TbsSkinScrollBar::StopRepeat() {
  if (HandleAllocated()) KillTimer(Handle(), kRepeatTimer);
  FRepeatMode = 0;
}

bool TbsSkinScrollBar::StepUp() {
  // An assigned handler replaces the position step, and its result decides whether the repeat
  // starts.
  if (OnUpButtonClick) return FireEvent(OnUpButtonClick, this);
  return Survives([&] { SetPosition(FPosition + FSmallChange); });
}

bool TbsSkinScrollBar::StepDown() {
  if (OnDownButtonClick) return FireEvent(OnDownButtonClick, this);
  return Survives([&] { SetPosition(FPosition - FSmallChange); });
}

bool TbsSkinScrollBar::PageUp() {
  // Lowers the position by LargeChange, then fires OnPageUp only if the control survived the
  // change.
  return Survives([&] { SetPosition(FPosition - FLargeChange); }) && FireEvent(OnPageUp, this);
}

bool TbsSkinScrollBar::PageDown() {
  return Survives([&] { SetPosition(FPosition + FLargeChange); }) && FireEvent(OnPageDown, this);
}

void TbsSkinScrollBar::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // Other buttons only fire the mouse events.
  if (!Survives([&] { TbsSkinCustomControl::MouseDown(Button, Shift, X, Y); }) || Button != TMouseButton::mbLeft)
    return;
  FMouseDown = true;
  // The rectangles are refreshed so the hit test matches the current position.
  CalcRects();
  FRepeatMode = 0;
  FFirstTick = true;
  const int32_t part = PartAt(X, Y);
  if (part == -1) {
    // A press outside both the parts and the track does nothing more.
    if (!PtInRect(FTrackRect, TPoint{X, Y})) return;
    const bool before = PointBeforeThumb(X, Y);
    // The repeat is started before the first page step: mode 3 pages up, mode 4 pages down.
    StartRepeat(before ? 3 : 4);
    if (before)
      PageUp();
    else
      PageDown();
    return;
  }
  FDownPart = part;
  FParts[part].Down = true;
  if (part == 0) {
    // The drag measures from this press point and the thumb offset it had then.
    FDragStartCoord = Horizontal() ? X : Y;
    FDragStartOffset = FThumbOffset;
    FDragActive = true;
    Repaint();
    return;
  }
  Repaint();
  // A press on an arrow steps once now, and repeats only if the step survives: part 1 repeats
  // StepUp in mode 2, part 2 repeats StepDown in mode 1.
  if (part == 1 ? StepUp() : StepDown()) StartRepeat(part == 1 ? 2 : 1);
}

void TbsSkinScrollBar::UpdateHotPart(int32_t X, int32_t Y) {
  int32_t hot = PartAt(X, Y);
  // While a part is held, only that part can be hot; moving off it leaves none hot.
  if (FDownPart != -1 && hot != FDownPart) hot = -1;
  if (hot == FHotPart) return;
  FOldHotPart = FHotPart;
  FHotPart = hot;
  if (FOldHotPart != -1) {
    TPart& old = FParts[FOldHotPart];
    old.MouseIn = false;
    Repaint();
    // Leaving a held arrow pauses its repeat; coming back restarts the repeat at 50 ms.
    if (FOldHotPart != 0 && old.Down) KillTimer(Handle(), kRepeatTimer);
  }
  if (FHotPart != -1) {
    TPart& now = FParts[FHotPart];
    now.MouseIn = true;
    Repaint();
    if (FHotPart != 0 && now.Down) SetTimer(Handle(), kRepeatTimer, 50, nullptr);
  }
}

void TbsSkinScrollBar::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  if (!Survives([&] { TbsSkinCustomControl::MouseMove(Shift, X, Y); })) return;
  // The last mouse point is kept for the timer's paging check.
  FLastMouseX = X;
  FLastMouseY = Y;
  CalcRects();
  UpdateHotPart(X, Y);
  if (FDragActive) DragTo(X, Y);
}

void TbsSkinScrollBar::DragTo(int32_t X, int32_t Y) {
  const int32_t D = (Horizontal() ? X : Y) - FDragStartCoord;
  double R;
  if (FPageSize > 0) {
    const int32_t start = Horizontal() ? FTrackRect.Left : FTrackRect.Top;
    const int32_t end = Horizontal() ? FTrackRect.Right : FTrackRect.Bottom;
    const int32_t length = Horizontal() ? RectWidth(FParts[0].R) : RectHeight(FParts[0].R);
    // With a page, the centre limits are recomputed from the thumb's current length.
    FThumbMinCentre = start + Div(length, 2);
    FThumbMaxCentre = end - Div(length, 2);
  }
  const int32_t travel = FThumbMaxCentre - FThumbMinCentre;
  // Example: travel 150, a starting offset of 30 and a move of 45 give R = 75 / 150 = 0.5, so in
  // 0..100 without a page the position becomes 50.
  R = travel > 0 ? double(D + FDragStartOffset) / travel : 0.0;
  if (R < 0) R = 0;
  if (R > 1) R = 1;
  // With a page, the last position is Max - Page + 1.
  const int32_t span = FPageSize > 0 ? FMax - FMin - FPageSize + 1 : FMax - FMin;
  SetPosition(FMin + int32_t(Round(span * R)));
}

void TbsSkinScrollBar::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (!Survives([&] { TbsSkinCustomControl::MouseUp(Button, Shift, X, Y); })) return;
  FMouseDown = false;
  // A track repeat stops on any release; an arrow repeat is stopped below, with its held part.
  if (FRepeatMode == 3 || FRepeatMode == 4) StopRepeat();
  if (FDownPart == -1) return;
  const int32_t part = FDownPart;
  TPart& p = FParts[part];
  p.Down = false;
  if (part != FHotPart) p.MouseIn = false;
  Repaint();
  if (part == 0)
    FDragActive = false;
  else
    StopRepeat();
  FDownPart = -1;
  // OnLastChange fires only when a left-button thumb drag ends.
  if (part == 0 && Button == TMouseButton::mbLeft) FireEvent(OnLastChange, this);
}

// ---- Messages -----------------------------------------------------------------------------

void TbsSkinScrollBar::WndProc(TMessage& Message) {
  const bool click = Message.Msg == WM_LBUTTONDOWN || Message.Msg == WM_LBUTTONDBLCLK;
  // A focusable bar takes the focus before handling the click. FFocusing marks the SetFocus call
  // in progress.
  if (FCanFocused && click && !Focused()) {
    FFocusing = true;
    if (!Survives([this] { SetFocus(); })) return;
    FFocusing = false;
    // A click that could not take the focus does nothing more.
    if (!Focused()) return;
  }
  // A CN_COMMAND that arrives while SetFocus runs is dropped.
  if (Message.Msg == CN_COMMAND && FFocusing) return;
  TbsSkinCustomControl::WndProc(Message);
}

void TbsSkinScrollBar::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_TIMER: WMTimer(Message); break;
    case WM_MOUSEWHEEL: WMMouseWheel(Message); break;
    case WM_ERASEBKGND: EraseBackground(Message); break;
    case CM_MOUSELEAVE: BarMouseLeave(Message); break;
    // Arrow keys are claimed only by a focusable bar, so that KeyDown receives them.
    case CM_WANTSPECIALKEY: Message.Result = FCanFocused && IsArrowKey(uint32_t(Message.WParam)) ? 1 : 0; break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: FocusChanged(Message); break;
    case CM_ENABLEDCHANGED:
      TbsSkinCustomControl::Dispatch(Message);
      // A repaint shows the disabled look: no thumb, and faded arrows in the skin.
      Repaint();
      break;
    default: TbsSkinCustomControl::Dispatch(Message); break;
  }
}

void TbsSkinScrollBar::WMTimer(TMessage& Message) {
  TbsSkinCustomControl::Dispatch(Message);
  // The tick after the first 500 ms only switches to 50 ms; the press itself already made the
  // first step.
  if (FFirstTick) {
    FFirstTick = false;
    SetTimer(Handle(), kRepeatTimer, 50, nullptr);
    return;
  }
  switch (FRepeatMode) {
    case 1: StepDown(); break;
    case 2: StepUp(); break;
    case 3:
    case 4: {
      CalcRects();
      UpdateHotPart(FLastMouseX, FLastMouseY);
      // Paging continues only while the thumb has not yet reached the mouse point, and stops once
      // it passes it.
      const bool go =
          FRepeatMode == 3 ? PointBeforeThumb(FLastMouseX, FLastMouseY) : PointAfterThumb(FLastMouseX, FLastMouseY);
      if (!go)
        StopRepeat();
      else if (FRepeatMode == 3)
        PageUp();
      else
        PageDown();
      break;
    }
    default: break;
  }
}

void TbsSkinScrollBar::KeyDown(uint16_t& Key, TShiftState Shift) {
  // Keys move the bar only when it is focusable: left and up lower the position, right and down
  // raise it.
  if (!Survives([&] { TbsSkinCustomControl::KeyDown(Key, Shift); }) || !FCanFocused) return;
  if (Key == VK_LEFT || Key == VK_UP)
    SetPosition(FPosition - FSmallChange);
  else if (Key == VK_RIGHT || Key == VK_DOWN)
    SetPosition(FPosition + FSmallChange);
}

void TbsSkinScrollBar::WMMouseWheel(TMessage& Message) {
  // An unfocused or unfocusable bar passes the wheel on.
  if (!(FCanFocused && Focused())) {
    TbsSkinCustomControl::Dispatch(Message);
    return;
  }
  // Turning the wheel forward (a positive delta) lowers the position.
  if (GET_WHEEL_DELTA_WPARAM(Message.WParam) > 0)
    SetPosition(FPosition - FSmallChange);
  else
    SetPosition(FPosition + FSmallChange);
  Message.Result = 1;
}

void TbsSkinScrollBar::EraseBackground(TMessage& Message) {
  // The whole bar is painted at once, also when the erase comes from
  // elsewhere: nothing is erased first.
  Message.Result = 1;
  // The result is 1 even when nothing is drawn: during a paint, with no DC, or with zero size.
  if (FInPaintMessage || Message.WParam == 0 || Width() < 1 || Height() < 1) return;
  GetSkinData();
  TCanvas C;
  // The canvas borrows the DC for the paint and lets go of it afterwards.
  C.SetHandle(reinterpret_cast<HDC>(Message.WParam));
  PaintImageTo(&C);
  C.SetHandle(nullptr);
}

void TbsSkinScrollBar::BarMouseLeave(TMessage& Message) {
  if (!Survives([&] { TbsSkinCustomControl::Dispatch(Message); })) return;
  // The hot part is cleared on leaving only when nothing is held or being dragged.
  if (FHotPart != -1 && FDownPart == -1 && !FDragActive) {
    FParts[FHotPart].MouseIn = false;
    FHotPart = -1;
    Repaint();
  }
  if (FMouseDown && FRepeatMode == 4) StopRepeat();
}

void TbsSkinScrollBar::FocusChanged(TMessage& Message) {
  TbsSkinCustomControl::Dispatch(Message);
  // A focusable bar draws its thumb as pressed while focused, so a focus change repaints it.
  if (FCanFocused) Repaint();
}
