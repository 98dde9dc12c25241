// Measuring in real units: the area and length of the view's selection
// polygon and the length of a dragged line, shown in a hint box that follows
// the mouse on the window (never in the back buffer, so that taking it away
// is one copy of the saved pixels).
#include <cmath>

#include "imaging/model/containers/iemask.h"
#include "imaging/model/pixels/iecanvasroutines.h"
#include "imaging/views/vector/ievect_draw.h"
#include "platform/rtl/strings.h"

namespace {
// A point marks a break between sub-polygons only when both its coordinates equal
// IEPolygonSeparator.
bool IsSeparator(const TPoint& P) { return P.X == IEPolygonSeparator && P.Y == IEPolygonSeparator; }

// Calls Visit(first, end) for each sub-polygon of the points.
template <class F>
void ForEachSubPolygon(const TPoint* P, int32_t N, F Visit) {
  int32_t start = 0;
  // The loop runs to N inclusive, so the end of the array closes the last run as a separator
  // would. Runs with no points, from leading, trailing or doubled separators, are skipped. For a b
  // c d S e f g h (N = 9) it visits (0, 4) and (5, 9).
  for (int32_t i = 0; i <= N; ++i) {
    if (i < N && !IsSeparator(P[i])) continue;
    if (i > start) Visit(start, i);
    start = i + 1;
  }
}
}  // namespace

double TImgVect::SelectionArea() {
  const TPoint* p = GetSelectionPoints();
  const int32_t n = GetSelectionPointCount();
  if (n < 3 || p == nullptr) return 0;
  double sum = 0;
  ForEachSubPolygon(p, n, [&](int32_t First, int32_t End) {
    for (int32_t i = First; i < End; ++i) {
      const TPoint& a = p[i];
      const TPoint& b = p[i + 1 < End ? i + 1 : First];
      // Shoelace terms, each edge wrapping back to First so every sub-polygon closes itself,
      // scaled to square units. For (0,0) (100,0) (100,100) (0,100) at 0.01 inch per pixel, only
      // the edge from (100,100) to (0,100) adds: 100 * 200 * 0.0001 = 2, halved to 1.
      sum += double(a.X - b.X) * double(b.Y + a.Y) * FUnitPerPixelX * FUnitPerPixelY;
    }
  });
  return std::abs(sum / 2);
}

double TImgVect::SelectionLength() {
  const TPoint* p = GetSelectionPoints();
  const int32_t n = GetSelectionPointCount();
  if (n < 2 || p == nullptr) return 0;
  auto segment = [&](const TPoint& A, const TPoint& B) {
    return std::hypot(FUnitPerPixelX * std::abs(B.X - A.X), FUnitPerPixelY * (B.Y - A.Y));
  };
  double sum = 0;
  int32_t lastFirst = 0, lastEnd = 0;
  ForEachSubPolygon(p, n, [&](int32_t First, int32_t End) {
    for (int32_t i = First + 1; i < End; ++i) sum += segment(p[i - 1], p[i]);
    lastFirst = First, lastEnd = End;
  });
  if (lastEnd == 0) return sum;
  // A finished selection closes only its last outline. While it is being drawn, a segment from its
  // last point to the mouse, in bitmap coordinates, is added instead.
  if (!PolygonSelecting && n > 2) sum += segment(p[lastEnd - 1], p[lastFirst]);
  if (PolygonSelecting && MeasureToMouse) {
    const TPoint mouse{ScreenToBitmapX(LastMousePoint.X), ScreenToBitmapY(LastMousePoint.Y)};
    sum += segment(p[lastEnd - 1], mouse);
  }
  return sum;
}

// Area wins over selection length, and both win over drag length. IsArea tells the caller to add
// the squared suffix.
double TImgVect::MeasureValue(int32_t X, int32_t Y, bool& IsArea) {
  IsArea = false;
  if (VectInteract.Contains(TIEVectInteractItem::viSelectionArea)) {
    IsArea = true;
    return SelectionArea();
  }
  if (VectInteract.Contains(TIEVectInteractItem::viSelectionLength)) return SelectionLength();
  if (!VectInteract.Contains(TIEVectInteractItem::viDragLength)) return 0;
  // A drag without movement measures one pixel on each axis.
  const double dx = (X - MouseDownX + 1) * FUnitPerPixelX * 100 / Zoom();
  const double dy = (Y - MouseDownY + 1) * FUnitPerPixelY * 100 / Zoom();
  // The + 1 counts both end pixels, and 100 / Zoom turns window pixels into image pixels: from 20
  // to 119 at zoom 200 gives dx = 100 * 100 / 200 = 50.
  return std::sqrt(dx * dx + dy * dy);
}

String TImgVect::MeasureText(double Value) const {
  return TIEVNumberFormat{FFloatPrecision, FFloatDigits}.Format(Value);
}

void TImgVect::DrawMeasureHint(int32_t X, int32_t Y) {
  if (!FHintOn || !HasParentWindow() || !HandleAllocated()) return;
  if (X == IEVUnsetPoint && Y == IEVUnsetPoint) X = FHintPos.X, Y = FHintPos.Y;
  X = std::max(X, 0), Y = std::max(Y, 0);
  bool isArea;
  double value = MeasureValue(X, Y, isArea);
  // A zero measure, such as the area of fewer than three points, keeps showing the last value.
  if (value == 0) value = LastMeasured;
  LastMeasured = value;
  String text = MeasureText(value) + " " + IEVUnitNames[static_cast<size_t>(FMUnit)];
  if (isArea) text += CP1252ToUTF8("\xB2");
  if (!FireEvent(OnMeasureHint, this, text, value)) return;
  if (!FHintSaved) FHintSaved = std::make_unique<TBitmap>();
  IEDrawHintBox(Canvas(), X, Y, text, FHintFont.get(), FHintBrush.get(), FHintSaved.get(), ClientWidth(),
                ClientHeight(), FHintColor1, FHintColor2);
  // The position is recorded after IEDrawHintBox, which can move the box inside the client area.
  // RestoreHintBackground copies the saved pixels back to this spot.
  FHintPos = {X, Y};
}

void TImgVect::RestoreHintBackground() {
  // A saved width below 2 means nothing is on the window to take away. The width of 1 set after
  // each restore makes a second call do nothing.
  if (!FHintOn || !FHintSaved || FHintSaved->Width() < 2 || !HandleAllocated()) return;
  Canvas()->Draw(FHintPos.X, FHintPos.Y, FHintSaved.get());
  FHintSaved->SetWidth(1);
}

void TImgVect::RefreshMeasureHint() {
  RestoreHintBackground();
  DrawMeasureHint(IEVUnsetPoint, IEVUnsetPoint);
}

void TImgVect::SetHintOn(bool Value) {
  // The restore has to come before FHintOn is cleared, since RestoreHintBackground does nothing
  // while the hint is off.
  if (!Value) RestoreHintBackground();
  FHintOn = Value;
}

void TImgVect::EndDragLength() {
  SetHintOn(false);
  if (OnDragLenEnd) OnDragLenEnd(this, LastMeasured);
}
