// The selection overlay: marching ants, grips and the thirds grid, drawn on
// the window after every paint and on every tick of the ants timer. It is
// never part of the back buffer, so it animates without re-rendering.
#include <algorithm>

#include "imaging/model/processing/ieview.h"
#include "imaging/views/view/imgview.h"
#include "platform/gui/canvas.h"
#include "platform/gui/gdi.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/clock.h"
#include "platform/vcl/timers.h"

namespace {

// Margin in pixels around the span from OffsetX to OffsetX plus the control's size; the resting
// rectangle outline is drawn only within it.
constexpr int32_t kBand = 30;
// DrawRecordOverlay adds the thirds grid only when the view's Tag equals this value.
constexpr int32_t kThirdsTag = 168;
constexpr TColor kThirdsColor = 12632256;

bool IsSeparator(const TPoint& P) { return P.X == IEPolygonSeparator && P.Y == IEPolygonSeparator; }

// Only four points in the order top edge, side, bottom edge, side pass; the same rectangle listed
// starting with a vertical edge does not.
bool IsRectangle(const std::vector<TPoint>& P) {
  return P.size() == 4 && P[0].Y == P[1].Y && P[1].X == P[2].X && P[2].Y == P[3].Y && P[3].X == P[0].X;
}

struct TDashPen {
  HDC DC;
  TIEPolygonRecord* Record;
};

// Runs of four pixels in each colour; the counter carries the pattern from
// one line to the next.
void PlotDash(int32_t X, int32_t Y, intptr_t Data) {
  auto* pen = reinterpret_cast<TDashPen*>(Data);
  int32_t& counter = pen->Record->DashCounter;
  TColor colour = pen->Record->ColorB;
  // Counter 0–3 plots ColorA, 4–6 plot ColorB and count on, and 7 plots ColorB and restarts at 0,
  // so the period is eight pixels. A start of 8 or 9 plots one ColorB pixel and then restarts.
  if (counter < 4) {
    colour = pen->Record->ColorA;
    ++counter;
  } else if (counter < 7) {
    ++counter;
  } else {
    counter = 0;
  }
  SetPixel(pen->DC, X, Y, ColorToRGB(colour));
}

void DashLine(TDashPen& Pen, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  // LineDDA leaves out the end point, so edges meeting at a corner don't plot it twice.
  LineDDA(X1, Y1, X2, Y2, PlotDash, reinterpret_cast<intptr_t>(&Pen));
}

// Cuts the segment [A, B] of one axis to [Lo, Hi]; false when nothing is left.
bool CutToBand(int32_t& A, int32_t& B, int32_t Lo, int32_t Hi) {
  // Example: A = 200, B = -50 cut to [-30, 130] gives 130 and -30. A = -90, B = -40 lies wholly
  // below and is dropped.
  if (std::max(A, B) < Lo || std::min(A, B) > Hi) return false;
  A = std::clamp(A, Lo, Hi);
  B = std::clamp(B, Lo, Hi);
  return true;
}

}  // namespace

// ---- Entry -----------------------------------------------------------------------------------

void TImgView::DrawSelectionOverlay(TObject* Caller, bool FromTimerOrRequest) {
  if (!HasParentWindow() || !HandleAllocated()) return;
  const bool fromTimer = Caller != nullptr && Caller == AntsTimer.Get();
  bool animated = false;
  for (const auto& record : PolygonRecords) {
    TIEPolygonRecord& r = *record;
    if (!r.Visible) continue;
    if (r.Animated) {
      animated = animated || !r.Points.empty();
      if (fromTimer && !OverlayGestureRunning()) {
        // Phase cycles 0..9 and seeds DashCounter. OutlinePhase grows once per animated record per
        // tick and drives the mask's outline.
        r.Phase = r.Phase >= 9 ? 0 : r.Phase + 1;
        ++OutlinePhase;
      }
    }
    TCanvas* canvas = r.Canvas ? r.Canvas : Canvas();
    const TRect clip = canvas->ClipRect();
    // Drawing is skipped on an empty clip, a paint lock or auto-scroll, or a locked canvas in a
    // timer or requested redraw. The phase has moved anyway, so the next drawn frame jumps ahead.
    if (clip.Right <= clip.Left || clip.Bottom <= clip.Top || PaintLock > 0 ||
        (canvas->LockCount() > 0 && FromTimerOrRequest) || InAutoScroll)
      continue;
    DrawRecordOverlay(r, canvas);
  }
  // Reached whenever there is a window, so the countdowns advance and the timer is switched even
  // if nothing was drawn.
  OverlayCommonEnd(animated);
}

bool TImgView::OverlayGestureRunning() const {
  return RectSelecting || PolygonSelecting || CircleSelecting || Grip > 0 || MovingIndex >= 0 || RectangleMoving;
}

void TImgView::DrawRecordOverlay(TIEPolygonRecord& R, TCanvas* ACanvas) {
  const bool own = &R == PolygonRecords[0].get();
  const bool moving = MovingIndex >= 0 || RectangleMoving;
  // Grips show only on a settled sizeable rectangle, not while one is being drawn or moved.
  if (R.Sizeable && IsRectangle(R.Points) && !RectSelecting && !moving) DrawSelectionGrips(R, ACanvas);
  // At rest the first record, the view's own selection, traces Mask. While it changes, and for
  // other records, the points are dashed directly.
  if (!own || Mask->IsEmpty() || OverlayGestureRunning())
    DrawEditingOutline(R, ACanvas);
  else
    DrawRestingOutline(R, ACanvas);
  if (Tag() == kThirdsTag && IsRectangle(R.Points)) DrawThirdsGrid(R, ACanvas);
}

// ---- Grips -----------------------------------------------------------------------------------

void TImgView::DrawSelectionGrips(const TIEPolygonRecord& R, TCanvas* ACanvas) {
  ACanvas->Brush()->SetStyle(GripBrushStyle);
  ACanvas->Brush()->SetColor(GripBrushColor);
  ACanvas->Pen()->SetColor(GripPenColor);
  ACanvas->Pen()->SetMode(TPenMode::pmCopy);
  ACanvas->Pen()->SetStyle(TPenStyle::psSolid);
  ACanvas->Pen()->SetWidth(1);
  // GDI's Rectangle leaves out the right and bottom edges, so a grip covers 2·GripSize − 1 pixels
  // centred on the point: GripSize 3 at x = 50 fills 48..52.
  const auto grip = [&](int32_t X, int32_t Y) {
    ACanvas->Rectangle(X - GripSize + 1, Y - GripSize + 1, X + GripSize, Y + GripSize);
  };
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  for (size_t i = 0; i < R.Points.size(); ++i) {
    const int32_t x = BitmapToScreenX(R.Points[i].X), y = BitmapToScreenY(R.Points[i].Y);
    grip(x, y);
    left = i == 0 ? x : std::min(left, x), right = i == 0 ? x : std::max(right, x);
    top = i == 0 ? y : std::min(top, y), bottom = i == 0 ? y : std::max(bottom, y);
  }
  if (!CenterGrips) return;
  const int32_t mx = (left + right) / 2, my = (top + bottom) / 2;
  grip(mx, top);
  grip(mx, bottom);
  grip(left, my);
  grip(right, my);
}

// ---- Outlines --------------------------------------------------------------------------------

// The screen rectangle of a rectangle selection: inclusive corners.
TRect TImgView::OutlineRect(const TIEPolygonRecord& R) {
  const TPoint a = R.Points[0], c = R.Points[2];
  int32_t x1 = BitmapToScreenX(a.X), y1 = BitmapToScreenY(a.Y);
  // The screen position of Points[2] is one past the last covered pixel, hence the −1 for
  // inclusive corners.
  const int32_t x2 = BitmapToScreenX(c.X) - 1, y2 = BitmapToScreenY(c.Y) - 1;
  // Above 200 % zoom the left and top edges move one pixel out, except where the corner lies on
  // bitmap column or row 0.
  if (Zoom() > 200) {
    if (a.X > 0) --x1;
    if (a.Y > 0) --y1;
  }
  return TRect{x1, y1, x2, y2};
}

void TImgView::DrawEditingOutline(TIEPolygonRecord& R, TCanvas* ACanvas) {
  // DashCounter starts at Phase, so the dashes march one step per tick. The pen mode is set even
  // when there are no points.
  R.DashCounter = R.Phase;
  ACanvas->Pen()->SetMode(TPenMode::pmCopy);
  if (R.Points.empty()) return;
  TDashPen pen{ACanvas->Handle(), &R};
  const bool own = &R == PolygonRecords[0].get();
  if (IsRectangle(R.Points)) {
    const TRect b = OutlineRect(R);
    const TRect edges[4] = {{b.Left, b.Top, b.Right, b.Top},
                            {b.Left, b.Top, b.Left, b.Bottom},
                            {b.Left, b.Bottom, b.Right, b.Bottom},
                            {b.Right, b.Top, b.Right, b.Bottom}};
    // Edges run top, left, bottom, right. The own record restarts the counter on each edge, so its
    // dashes stay put; other records carry the counter on from Phase.
    for (const TRect& e : edges) {
      if (own) R.DashCounter = 0;
      DashLine(pen, e.Left, e.Top, e.Right, e.Bottom);
    }
    return;
  }
  DrawPolygonOutline(R, pen.DC);
}

// Dashes each point to the next and closes every sub-polygon back to its first point; a separator
// only moves that start. A B C sep D E draws A–B, B–C, C–A, D–E and E–D, with the last one left
// out while PolygonSelecting.
void TImgView::DrawPolygonOutline(TIEPolygonRecord& R, HDC DC) {
  TDashPen Pen{DC, &R};
  const auto screen = [this](const TPoint& P) { return TPoint{BitmapToScreenX(P.X), BitmapToScreenY(P.Y)}; };
  size_t first = 0;
  for (size_t i = 0; i < R.Points.size(); ++i) {
    const bool last = i + 1 == R.Points.size();
    if (IsSeparator(R.Points[i])) {
      first = i + 1;
      continue;
    }
    const TPoint p = screen(R.Points[i]);
    if (!last && !IsSeparator(R.Points[i + 1])) {
      const TPoint q = screen(R.Points[i + 1]);
      DashLine(Pen, p.X, p.Y, q.X, q.Y);
      continue;
    }
    // The end of a sub-polygon closes it, unless it is still being drawn.
    if (last && PolygonSelecting) continue;
    const TPoint q = screen(R.Points[first]);
    DashLine(Pen, p.X, p.Y, q.X, q.Y);
  }
}

void TImgView::DrawRestingOutline(TIEPolygonRecord& R, TCanvas* ACanvas) {
  if (HideSelectionWhileMoving && SelectionHideCountdown > 0) return;
  const uint32_t start = GetTickCount();
  if (IsRectangle(R.Points)) {
    R.DashCounter = R.Phase;
    TDashPen pen{ACanvas->Handle(), &R};
    const TRect b = OutlineRect(R);
    // An edge whose fixed coordinate lies outside the band is skipped, and the other edges are cut
    // to it, so LineDDA never walks past the band on a high zoom.
    const int32_t loX = OffsetX - kBand, hiX = OffsetX + Width() + kBand;
    const int32_t loY = OffsetY - kBand, hiY = OffsetY + Height() + kBand;
    const auto horizontal = [&](int32_t Y, int32_t X1, int32_t X2) {
      if (Y >= loY && Y <= hiY && CutToBand(X1, X2, loX, hiX)) DashLine(pen, X1, Y, X2, Y);
    };
    const auto vertical = [&](int32_t X, int32_t Y1, int32_t Y2) {
      if (X >= loX && X <= hiX && CutToBand(Y1, Y2, loY, hiY)) DashLine(pen, X, Y1, X, Y2);
    };
    horizontal(b.Top, b.Left, b.Right);
    vertical(b.Left, b.Top, b.Bottom);
    horizontal(b.Bottom, b.Left, b.Right);
    vertical(b.Right, b.Top, b.Bottom);
  } else {
    Mask->DrawOutline(ACanvas, OffsetX, OffsetY, PaintWidth, PaintHeight, VisibleBitmapX, VisibleBitmapY,
                      VisibleBitmapWidth, VisibleBitmapHeight, AntsColorB, AntsColorA, OutlinePhase);
  }
  // A negative AntsTimeShare sizes the interval so that drawing takes that percentage of it, with
  // 210 ms as the floor: 30 ms at −10 gives 300 ms, while 5 ms gives 210 ms.
  if (AntsTimeShare < 0) {
    const uint32_t t = GetTickCount() - start;
    AntsTimer->SetInterval(static_cast<uint32_t>(
        std::max<int64_t>(210, Trunc(static_cast<double>(t) * 100 / -static_cast<double>(AntsTimeShare)))));
  }
}

// ---- Thirds grid and rubber band -------------------------------------------------------------

void TImgView::DrawThirdsGrid(const TIEPolygonRecord& R, TCanvas* ACanvas) {
  const int32_t x1 = BitmapToScreenX(R.Points[0].X), y1 = BitmapToScreenY(R.Points[0].Y);
  const int32_t x2 = BitmapToScreenX(R.Points[2].X), y2 = BitmapToScreenY(R.Points[2].Y);
  // x1 = 10, x2 = 100 gives tw = 30 and lines at 40 and 70. A third of one pixel or less draws
  // nothing.
  const int32_t tw = (x2 - x1) / 3, th = (y2 - y1) / 3;
  if (tw <= 1 || th <= 1) return;
  TPen* pen = ACanvas->Pen();
  const TColor savedColour = pen->Color();
  const TPenMode savedMode = pen->Mode();
  pen->SetColor(kThirdsColor);
  // pmMergePenNot ORs the pen colour with the inverted screen pixel. Colour and mode are restored
  // below.
  pen->SetMode(TPenMode::pmMergePenNot);
  pen->SetStyle(TPenStyle::psSolid);
  for (int32_t k = 1; k <= 2; ++k) {
    ACanvas->MoveTo(x1 + k * tw, y1 + 1);
    ACanvas->LineTo(x1 + k * tw, y2 - 1);
    ACanvas->MoveTo(x1 + 1, y1 + k * th);
    ACanvas->LineTo(x2 - 1, y1 + k * th);
  }
  pen->SetColor(savedColour);
  pen->SetMode(savedMode);
}

void TImgView::DrawRubberBand() {
  const auto& points = PolygonRecords[0]->Points;
  // Only an open polygon being clicked out gets the band: not a lasso, and not right after a
  // separator.
  if (!PolygonSelecting || Lasso || points.empty() || IsSeparator(points.back())) return;
  if (!HasParentWindow() || !HandleAllocated()) return;
  TCanvas* canvas = Canvas();
  TPen* pen = canvas->Pen();
  // pmNot inverts, so the band has no colour of its own. Each blit draws it over a fresh copy of
  // the buffer.
  pen->SetMode(TPenMode::pmNot);
  pen->SetStyle(TPenStyle::psSolid);
  pen->SetWidth(1);
  canvas->MoveTo(LastMouseX, LastMouseY);
  canvas->LineTo(BitmapToScreenX(points.back().X), BitmapToScreenY(points.back().Y));
  pen->SetMode(TPenMode::pmCopy);
}

// ---- Timer and countdowns --------------------------------------------------------------------

void TImgView::OverlayCommonEnd(bool Animated) {
  // This is decided on the values from before this call's decrements, so the timer stops one tick
  // after both countdowns reach 0, unless outlines animate.
  AntsTimer->SetEnabled(ZoomFilterCountdown > 0 || SelectionHideCountdown > 0 || Animated);
  // When the zoom filter countdown hits 0, Update rebuilds the view with its filter. A false
  // result from Survives ends the method without touching the view again.
  if (ZoomFilterCountdown > 0 && --ZoomFilterCountdown == 0 && !Survives([this] { Update(); })) return;
  if (SelectionHideCountdown > 0) --SelectionHideCountdown;
}

void TImgView::AntsTick(TObject* Sender) { DrawSelectionOverlay(Sender, true); }
