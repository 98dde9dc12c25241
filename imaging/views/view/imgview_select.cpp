// The selection of the image view: polygons in bitmap coordinates (separated
// by IEPolygonSeparator points) kept in step with a 1-bit mask of the image.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "imaging/model/containers/iegeom.h"
#include "imaging/model/processing/iemagicwand.h"
#include "imaging/model/processing/ieview.h"
#include "imaging/views/view/imgview.h"
#include "imaging/views/view/imgview_internal.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/streams.h"

namespace {

// Splits the point list into separate polygons. StartNewPolygon pushes it directly, so it never
// widens the box, and ShiftSelectionPoints leaves it in place. It still counts in
// GetSelectionPointCount.
constexpr TPoint kSeparator{IEPolygonSeparator, IEPolygonSeparator};

// Both coordinates must match, so a real point with only one coordinate equal to the marker stays
// a point.
bool IsSeparator(const TPoint& P) { return P.X == IEPolygonSeparator && P.Y == IEPolygonSeparator; }

// Wide, so that a shift of coordinates read from a stream cannot overflow.
int32_t Limit(int64_t V, int32_t Hi) { return static_cast<int32_t>(std::clamp<int64_t>(V, 0, std::max(Hi, 0))); }

// Every double length or coordinate passes through arith.h's Round here before it becomes a pixel
// position.
int32_t RoundI(double V) { return static_cast<int32_t>(Round(V)); }

// Grip pairs exchanged when the rectangle turns over.
TIEGrip FlipH(TIEGrip G) {
  // Corners are numbered in the order GripAt tests them: 1 top-left, 2 top-right, 3 bottom-right,
  // 4 bottom-left. Side grips are 5 left, 6 right, 7 top, 8 bottom. A horizontal turn-over trades
  // left and right, so top and bottom side grips keep their number.
  switch (G) {
    case 1: return 2;
    case 2: return 1;
    case 3: return 4;
    case 4: return 3;
    case 5: return 6;
    case 6: return 5;
    default: return G;
  }
}

TIEGrip FlipV(TIEGrip G) {
  // A vertical turn-over trades top and bottom: 1 and 4, 2 and 3, 7 and 8. Left and right side
  // grips keep their number.
  switch (G) {
    case 1: return 4;
    case 4: return 1;
    case 2: return 3;
    case 3: return 2;
    case 7: return 8;
    case 8: return 7;
    default: return G;
  }
}

// Used to ask which edges of the box a grip moves, for example the grips that move the right edge.
bool In(TIEGrip G, std::initializer_list<TIEGrip> Set) { return std::find(Set.begin(), Set.end(), G) != Set.end(); }

}  // namespace

// ---- Points ----------------------------------------------------------------------------------

const TPoint* TImgView::GetSelectionPoints() {
  // An empty list gives null rather than a pointer into an empty vector. The pointer may be
  // invalidated by a later append.
  const auto& points = PolygonRecords[0]->Points;
  return points.empty() ? nullptr : points.data();
}

// Separators are counted, so two rectangles give 9, not 8.
int32_t TImgView::GetSelectionPointCount() { return static_cast<int32_t>(PolygonRecords[0]->Points.size()); }

// The first point leaves the box as it is. The second point rebuilds the box from both points,
// dropping what an earlier selection left behind. After that the box only grows, so a polygon
// added after a separator widens the box of the earlier ones. For example, (5,5) then (2,9) gives
// a box of 2..5 by 5..9.
void TImgView::AppendSelectionPoint(int32_t X, int32_t Y) {
  TIEPolygonRecord& r = *PolygonRecords[0];
  r.Points.push_back(TPoint{X, Y});
  Selected = true;
  if (r.Points.size() == 2) {
    const TPoint a = r.Points[0];
    r.BoxLeft = std::min(a.X, X), r.BoxRight = std::max(a.X, X);
    r.BoxTop = std::min(a.Y, Y), r.BoxBottom = std::max(a.Y, Y);
  } else if (r.Points.size() > 2) {
    r.BoxLeft = std::min(r.BoxLeft, X), r.BoxRight = std::max(r.BoxRight, X);
    r.BoxTop = std::min(r.BoxTop, Y), r.BoxBottom = std::max(r.BoxBottom, Y);
  }
}

// A separator goes in only after existing points, so a list never starts with one.
void TImgView::StartNewPolygon() {
  auto& points = PolygonRecords[0]->Points;
  if (!points.empty()) points.push_back(kSeparator);
}

// Only the points go; the box, the mask and Selected keep their values.
void TImgView::ClearSelectionPoints() { PolygonRecords[0]->Points.clear(); }

// While an adding gesture is dragged, the shape it drew on the previous move is replaced.
// Everything after the last separator is popped, and then that separator too; if there is no
// separator, the whole list goes.
void TImgView::DropGesturePolygon() {
  auto& points = PolygonRecords[0]->Points;
  // Nothing has been added since the mouse went down, so the shapes that were there before the
  // gesture must stay.
  if (GetSelectionPointCount() == PointCountAtMouseDown) return;
  while (!points.empty() && !IsSeparator(points.back())) points.pop_back();
  if (!points.empty()) points.pop_back();
}

void TImgView::AddSelectionPoint(int32_t X, int32_t Y) {
  // Coordinates are converted in client mode only. The clamp then allows Width and Height
  // themselves, one past the last pixel, for an exclusive far edge.
  if (SelectionBase == TIESelectionBase::iesbClientArea) X = ScreenToBitmapX(X), Y = ScreenToBitmapY(Y);
  AppendSelectionPoint(Limit(X, Bitmap->Width()), Limit(Y, Bitmap->Height()));
  ShowSelection();
  BackBufferDirty = true;
  RepaintNow();
}

// The mask is filled on top of what it holds, so callers that replace the selection empty it
// first. When the fill leaves no pixel, the selection is dropped entirely and the points are
// cleared, so an outline never stays on screen without pixels.
void TImgView::UpdateSelectionMask() {
  const auto& points = PolygonRecords[0]->Points;
  Mask->FillPolygon(static_cast<uint8_t>(SelectionFillValue), points.data(), GetSelectionPointCount());
  if (Mask->IsEmpty()) {
    Selected = false;
    ClearSelectionPoints();
  }
}

// Matches only the corner order BuildRectangle and ResizeSelectionByGrip append: top edge, right
// edge, bottom edge, left edge. Any separator or a fifth point makes it false.
bool TImgView::IsSingleRectangle() const {
  const auto& p = PolygonRecords[0]->Points;
  return p.size() == 4 && p[0].Y == p[1].Y && p[1].X == p[2].X && p[2].Y == p[3].Y && p[3].X == p[0].X;
}

// ---- Showing and events ------------------------------------------------------------------------

// The outline shows from the next paint of the overlay.
void TImgView::ShowSelection() {
  PolygonRecords[0]->Visible = true;
  if (HasParentWindow() && HandleAllocated()) Invalidate();
}

// Without a window there is nothing to paint and the result is true. Otherwise the result comes
// from Survives around the synchronous update; callers return on false without touching members
// again.
bool TImgView::RepaintNow() {
  if (!HasParentWindow() || !HandleAllocated()) return true;
  Invalidate();
  return Survives([this] { TIEViewControl::Update(); });
}

// A null event counts as success. The handler runs inside WithOwnSelectionBase, so handlers see
// SavedSelectionBase while a gesture runs with a swapped base.
bool TImgView::FireSelectionEvent(const TNotifyEvent& Event) {
  if (!Event) return true;
  // Through a copy: the handler may free the view and the event with it.
  const TNotifyEvent handler = Event;
  return WithOwnSelectionBase([&] { handler(this); });
}

// ---- Clearing and options ----------------------------------------------------------------------

void TImgView::ClearSelection() {
  // The outline is hidden and a repaint requested only if something was selected. Everything below
  // resets either way.
  if (Selected) {
    Selected = false;
    PolygonRecords[0]->Visible = false;
    if (HasParentWindow() && HandleAllocated()) Invalidate();
  }
  ClearSelectionPoints();
  Mask->Empty();
  // Ends any running rectangle, polygon, lasso or ellipse gesture and any grip or index drag, so
  // the next mouse move does not continue it.
  Selected = PolygonSelecting = Lasso = RectSelecting = CircleSelecting = false;
  Grip = 0;
  MovingIndex = -1;
  ApplyCursor(CursorSetting);
  Update();
}

void TImgView::SetSelectionOptions(TIESelectionOptions Value) {
  SelectionOptions = Value;
  // The record's flags are what GripAt reads, so options set directly on SelectionOptions, without
  // this setter, do not change the grips.
  PolygonRecords[0]->Animated = Value.Contains(TIESelectionOptionsItem::iesoAnimated);
  PolygonRecords[0]->Sizeable = Value.Contains(TIESelectionOptionsItem::iesoSizeable);
  Update();
}

void TImgView::SetSelectionAspectRatio(double Value) {
  // The ratio is height per width when positive (Y2 = Y1 + width × ratio). 0 means the fixed size
  // of FixedSelectionWidth by FixedSelectionHeight, and -1 means square when constrained.
  if (Value == SelectionAspectRatio) return;
  SelectionAspectRatio = Value;
  // A fixed-size selection cannot be resized.
  TIESelectionOptions options = SelectionOptions;
  if (Value != 0)
    options.Include(TIESelectionOptionsItem::iesoSizeable);
  else
    options.Exclude(TIESelectionOptionsItem::iesoSizeable);
  SetSelectionOptions(options);
}

void TImgView::SetAntsColors(TColor A, TColor B) {
  // Kept both in the view's fields and in the polygon record.
  AntsColorA = PolygonRecords[0]->ColorA = A;
  AntsColorB = PolygonRecords[0]->ColorB = B;
}

// ---- Rectangles --------------------------------------------------------------------------------

int32_t TImgView::ClientToBitmapEdgeX(int32_t X) {
  const int32_t last = Bitmap->Width() - 1;
  // Client positions at or past the last column's screen position map to the last column. A drag
  // past the right edge therefore ends on the image, and the caller then adds one for the
  // exclusive edge.
  return X < BitmapToScreenX(last) ? ScreenToBitmapX(X) : last;
}

int32_t TImgView::ClientToBitmapEdgeY(int32_t Y) {
  const int32_t last = Bitmap->Height() - 1;
  // Same as ClientToBitmapEdgeX, for rows.
  return Y < BitmapToScreenY(last) ? ScreenToBitmapY(Y) : last;
}

void TImgView::SelectRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t Op) {
  // Op 0 replaces the selection and Op 1 adds a polygon. In bitmap base the given far edge is
  // already exclusive: (0,0,10,10) selects pixels 0..9.
  BuildRectangle(X1, Y1, X2, Y2, Op, SelectionBase == TIESelectionBase::iesbClientArea, false, false, false);
  UpdateSelectionMask();
  BackBufferDirty = true;
  RepaintNow();
}

void TImgView::ApplyAspectRatio(int32_t X1, int32_t Y1, int32_t& X2, int32_t& Y2, bool Square) const {
  const double ratio = SelectionAspectRatio;
  // With ratio -1 and Square, the height is made equal to the width, keeping the drag's direction
  // from Y1.
  if (Square && ratio == -1) Y2 = X2 + Y1 - X1;
  if (ratio <= 0) return;
  // Example with ratio 2 and (2,2,14,3) on a 20-high image: Y2 = 24 + 2 = 26, which is past 20. So
  // X2 = round(18 / 2 + 2) = 11, and BuildRectangle later clamps Y2 to 20.
  Y2 = RoundI((X2 - X1) * ratio) + Y1;
  if (Y2 > Bitmap->Height())
    X2 = RoundI((Bitmap->Height() - Y1) / ratio + X1);
  else if (Y2 < 0)
    X2 = RoundI((X1 * ratio - Y1) / ratio);
}

void TImgView::BuildRectangle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t Op, bool ClientBase, bool Square,
                              bool KeepInside, bool FromAnchor) {
  // A zero-width or zero-height drag changes nothing: no points, no mask, no Selected.
  if (X1 == X2 || Y1 == Y2) return;
  if (ClientBase) {
    // The anchor is used only when asked for and set, with both coordinates non-negative.
    // Otherwise the start point is converted like the end point.
    if (FromAnchor && AnchorX >= 0 && AnchorY >= 0)
      X1 = AnchorX, Y1 = AnchorY;
    else
      X1 = ClientToBitmapEdgeX(X1), Y1 = ClientToBitmapEdgeY(Y1);
    X2 = ClientToBitmapEdgeX(X2), Y2 = ClientToBitmapEdgeY(Y2);
    // The far edge becomes exclusive.
    ++(X1 > X2 ? X1 : X2);
    // Example in client mode: (5,7,2,3) converts to (5,7,2,3). The larger X (5) becomes 6 and the
    // larger Y (7) becomes 8, and after the swaps the result is 2,3 to 6,8.
    ++(Y1 > Y2 ? Y1 : Y2);
  }
  Selected = true;
  // An added rectangle keeps the earlier points behind a separator. Every other Op clears them;
  // only Op 0 also empties the mask. The mask itself is filled by callers such as SelectRect.
  if (Op == 1 && GetSelectionPointCount() > 0)
    StartNewPolygon();
  else
    ClearSelectionPoints();
  if (Op == 0) Mask->Empty();
  ApplyAspectRatio(X1, Y1, X2, Y2, Square);
  const int32_t w = Bitmap->Width(), h = Bitmap->Height();
  // Used when the selection is not sizeable. Example in 20 wide: client (15,5)-(25,10) becomes
  // 15..20 after the edge conversion and increment. Since X2 = 20 ≥ w, X1 += 20 − 20 − 1 gives 14
  // and X2 becomes 19.
  if (KeepInside) {
    // Shifted, not cut.
    if (X1 < 0) X2 -= X1, X1 = 0;
    if (Y1 < 0) Y2 -= Y1, Y1 = 0;
    if (X2 >= w) X1 += w - X2 - 1, X2 = w - 1;
    if (Y2 >= h) Y1 += h - Y2 - 1, Y2 = h - 1;
  }
  if (X1 > X2) std::swap(X1, X2);
  if (Y1 > Y2) std::swap(Y1, Y2);
  // Near edges are clamped to the last pixel, far edges to the size itself, since far edges are
  // exclusive.
  X1 = Limit(X1, w - 1), Y1 = Limit(Y1, h - 1), X2 = Limit(X2, w), Y2 = Limit(Y2, h);
  AppendSelectionPoint(X1, Y1);
  AppendSelectionPoint(X2, Y1);
  AppendSelectionPoint(X2, Y2);
  AppendSelectionPoint(X1, Y2);
  ShowSelection();
}

// Does not fill the mask; the points lead until the gesture ends. Only the changing event is
// fired.
void TImgView::DragSelectionRect(int32_t CX, int32_t CY, int32_t PX, int32_t PY, bool Adding, bool Constrain) {
  // For a fixed size, the box is centred on the pointer and the start point is ignored. Example
  // with 10 × 8 at zoom 1 and the pointer at (20,20): (15,16)-(24,23), which becomes 15,16 to
  // 25,24 after the exclusive increment.
  if (SelectionAspectRatio == 0) {
    const int32_t w2 = RoundI(FixedSelectionWidth * ZoomFactor) / 2, h2 = RoundI(FixedSelectionHeight * ZoomFactor) / 2;
    CX = PX - w2, CY = PY - h2;
    PX += w2 - 1, PY += h2 - 1;
  }
  const bool square = Constrain || ConstrainAlways;
  const bool keepInside = !SelectionOptions.Contains(TIESelectionOptionsItem::iesoSizeable);
  // Adding builds its rectangle without the anchor; replacing builds from the anchor when one is
  // set.
  if (Adding) {
    DropGesturePolygon();
    BuildRectangle(CX, CY, PX, PY, 1, true, square, keepInside, false);
  } else {
    BuildRectangle(CX, CY, PX, PY, 0, true, square, keepInside, true);
  }
  FireSelectionEvent(OnSelectionChanging);
}

// ---- Ellipses, polygons and the wand -----------------------------------------------------------

void TImgView::DragSelectionEllipse(int32_t CX, int32_t CY, int32_t PX, int32_t PY, bool Adding, bool Constrain) {
  const double ratio = SelectionAspectRatio;
  // For a fixed size, the ellipse is centred on the pointer with the fixed half-sizes, scaled by
  // zoom, as radii.
  if (ratio == 0) {
    CX = PX, CY = PY;
    PX += RoundI(FixedSelectionWidth * ZoomFactor) / 2;
    PY += RoundI(FixedSelectionHeight * ZoomFactor) / 2;
  }
  if (Adding) {
    DropGesturePolygon();
    StartNewPolygon();
  } else {
    ClearSelectionPoints();
  }
  const int32_t dx = std::abs(PX - CX), dy = std::abs(PY - CY);
  int32_t rx = dx, ry = dy;
  // Square with -1 when constrained. With a positive ratio, the larger distance becomes the
  // horizontal radius and the vertical radius follows from the ratio.
  if ((Constrain || ConstrainAlways) && ratio == -1)
    rx = ry = std::max(dx, dy);
  else if (ratio > 0)
    rx = std::max(dx, dy), ry = RoundI(rx * ratio);
  const int32_t ex = Trunc(rx * InvZoomFactor), ey = Trunc(ry * InvZoomFactor);
  const double twoPi = 2 * std::numbers::pi;
  // One point per unit of the smaller radius's circumference, but at least 50. Radius 10 gives
  // Trunc(62.8) = 62; radius 5 gives 31, raised to 50.
  const int32_t n = std::max(static_cast<int32_t>(Trunc(std::min(ex, ey) * twoPi)), 50);
  const int32_t cx = ScreenToBitmapX(CX), cy = ScreenToBitmapY(CY);
  const int32_t w = Bitmap->Width(), h = Bitmap->Height();
  for (int32_t k = 0; k < n; ++k) {
    const double a = twoPi * k / n;
    // The first point (angle 0) is at (cx + ex, cy). Each coordinate is clamped on its own to
    // 0..size, like the points of other shapes.
    AppendSelectionPoint(Limit(RoundI(cx + std::cos(a) * ex), w), Limit(RoundI(cy + std::sin(a) * ey), h));
  }
  ShowSelection();
  FireSelectionEvent(OnSelectionChanging);
}

void TImgView::BeginPolygon(int32_t X, int32_t Y, bool Adding, bool IsLasso) {
  // Replacing clears the whole selection first. If Survives reports false, the method returns
  // before touching any member.
  if (Adding)
    StartNewPolygon();
  else if (!Survives([this] { ClearSelection(); }))
    return;
  AppendSelectionPoint(Limit(ScreenToBitmapX(X), Bitmap->Width()), Limit(ScreenToBitmapY(Y), Bitmap->Height()));
  ShowSelection();
  BackBufferDirty = true;
  // PolygonSelecting is set only after the repaint returned true, so a view freed by its handlers
  // is never written to.
  if (!RepaintNow()) return;
  PolygonSelecting = true;
  Lasso = IsLasso;
}

void TImgView::ClosePolygon(bool Adding, bool DropLastPoint) {
  auto& points = PolygonRecords[0]->Points;
  // Drops the extra point a closing double-click added, then any trailing separators, so the fill
  // never sees an empty polygon.
  if (DropLastPoint && !points.empty()) points.pop_back();
  while (!points.empty() && IsSeparator(points.back())) points.pop_back();
  // Replacing empties the mask before the fill; adding fills over the earlier pixels.
  if (!Adding) Mask->Empty();
  UpdateSelectionMask();
  if (!Survives([this] { Update(); })) return;
  PolygonSelecting = false;
  Lasso = false;
  FireSelectionEvent(OnSelectionChange);
}

void TImgView::MagicWandSelect(int32_t BX, int32_t BY, bool Adding) {
  const int32_t w = Bitmap->Width(), h = Bitmap->Height();
  // A click outside the image, including x = Width, changes nothing at all.
  if (BX < 0 || BY < 0 || BX >= w || BY >= h) return;
  const auto value = static_cast<int32_t>(SelectionFillValue);
  // Modes 1 and 2 write the mask directly and leave no outline points. Mode 1 fills the region
  // reached from the click; mode 2 also takes unconnected pixels of similar colour. Selected then
  // follows the mask alone.
  if (WandMode == 1 || WandMode == 2) {
    if (!Adding) {
      ClearSelectionPoints();
      Mask->Empty();
    }
    if (WandMode == 1)
      MagicWandFill(Bitmap, BX, BY, WandMaxFilter, WandTolerance, Mask.get(), value);
    else
      SelectSimilarColors(Bitmap, BX, BY, WandTolerance, Mask.get(), value);
    Selected = !Mask->IsEmpty();
  } else {
    // Any other mode traces the outline and fills it through the point path. When count is 0 the
    // selection is left as it was, but it is still shown and repainted.
    int32_t count = 0;
    const std::vector<TPoint> outline = MagicWandOutline(Bitmap, BX, BY, WandMaxFilter, WandTolerance, count);
    if (count > 0) {
      Selected = true;
      if (Adding && GetSelectionPointCount() > 0) {
        StartNewPolygon();
      } else {
        ClearSelectionPoints();
        Mask->Empty();
      }
      // Bounded by both count and the vector's size, so a count larger than the returned outline
      // reads nothing past it.
      for (int32_t i = 0; i < count && i < static_cast<int32_t>(outline.size()); ++i)
        AppendSelectionPoint(Limit(outline[static_cast<size_t>(i)].X, w), Limit(outline[static_cast<size_t>(i)].Y, h));
      if (!Adding) Mask->Empty();
      UpdateSelectionMask();
    }
  }
  ShowSelection();
  BackBufferDirty = true;
  RepaintNow();
}

// ---- Bounds, copies and zoom -------------------------------------------------------------------

// While a shape is drawn, held by a grip or moved, the points lead the mask.
bool TImgView::ShapeInProgress() const {
  return RectSelecting || PolygonSelecting || CircleSelecting || Grip > 0 || RectangleMoving;
}

// During a gesture the bounds come from the point box; otherwise from the mask.
int32_t TImgView::SelectionLeft() { return ShapeInProgress() ? PolygonRecords[0]->BoxLeft : Mask->X1(); }

int32_t TImgView::SelectionTop() { return ShapeInProgress() ? PolygonRecords[0]->BoxTop : Mask->Y1(); }

// The box's right and bottom edges are exclusive and the mask's X2/Y2 are inclusive, so the box
// values drop by one. Box 4..12 and mask X2 11 both give 11.
int32_t TImgView::SelectionRight() { return ShapeInProgress() ? PolygonRecords[0]->BoxRight - 1 : Mask->X2(); }

int32_t TImgView::SelectionBottom() { return ShapeInProgress() ? PolygonRecords[0]->BoxBottom - 1 : Mask->Y2(); }

void TImgView::CopySelectionToBitmap(TIEBitmap* Dest) {
  // During a grip drag, an index move or a rectangle drag, the mask may lag behind the points, so
  // it is rebuilt from them before copying.
  if (Grip > 0 || MovingIndex >= 0 || RectSelecting) {
    Mask->Empty();
    UpdateSelectionMask();
  }
  if (Mask->IsEmpty()) return;
  // The destination is the mask's bounding box, inclusive. X1 4 to X2 11 gives a width of 8.
  Dest->Allocate(Mask->X2() - Mask->X1() + 1, Mask->Y2() - Mask->Y1() + 1, Bitmap->PixelFormat());
  Dest->Fill(BackgroundFillValue(Background()));
  Mask->CopyBitmap(Dest, Bitmap, true, false, true);
}

void TImgView::ZoomToSelection() {
  if (!Selected) return;
  // The bounds are read before ClearSelection, which empties both the points and the mask.
  const int32_t left = SelectionLeft(), top = SelectionTop();
  const int32_t w = SelectionRight() - left + 1, h = SelectionBottom() - top + 1;
  if (left < 0 || top < 0 || w < 2 || h < 2) return;
  // The clear's update and the zoom run the caller's handlers.
  if (!Survives([this] { ClearSelection(); })) return;
  // Zoom is in percent: the smaller of view size ÷ selection size × 100. Example with a 40 × 30
  // view and an 8 × 5 selection: min(600, 500) = 500.
  if (!Survives([&] { SetZoom(std::min(Height() / (h / 100.0), Width() / (w / 100.0))); })) return;
  const double z = Zoom() / 100;
  // Centres the selection. At 500%, left 4 gives 20 minus half the 40 − 40 spare width, so 20. Top
  // 3 gives 15 − (30 − 25) / 2 = 13.
  SetViewOrigin(Trunc(left * z) - (GetViewWidth() - Trunc(w * z)) / 2,
                Trunc(top * z) - (GetViewHeight() - Trunc(h * z)) / 2);
}

// ---- Moving and resizing -----------------------------------------------------------------------

void TImgView::ShiftSelectionPoints(int32_t dx, int32_t dy) {
  TIEPolygonRecord& r = *PolygonRecords[0];
  const int32_t w = Bitmap->Width(), h = Bitmap->Height();
  const int64_t x = dx, y = dy;
  r.BoxLeft = Limit(r.BoxLeft + x, w), r.BoxRight = Limit(r.BoxRight + x, w);
  r.BoxTop = Limit(r.BoxTop + y, h), r.BoxBottom = Limit(r.BoxBottom + y, h);
  for (TPoint& p : r.Points)
    if (!IsSeparator(p)) p = TPoint{Limit(p.X + x, w), Limit(p.Y + y, h)};
}

bool TImgView::SelectionMoveOffset(int32_t& dx, int32_t& dy) const {
  const TIEPolygonRecord& r = *PolygonRecords[0];
  const int32_t w = Bitmap->Width(), h = Bitmap->Height();
  const bool cut = SelectionOptions.Contains(TIESelectionOptionsItem::iesoCutBorders);
  // In 64 bits: a box read from a stream may lie anywhere.
  const auto limit = [cut](int64_t& d, int64_t Lo, int64_t Hi, int64_t Extent) {
    // With cut borders, an offset is kept as long as part of the box still overlaps the image.
    // Beyond that it is pulled back to the nearest edge, like the non-cut case.
    if (cut && Hi + d > 0 && Lo + d < Extent) return;
    if (Lo + d < 0) d = -Lo;
    // Example: box 10..20 in 30 without cut, d = 15 gives Hi + d = 35, so d becomes 10 and the box
    // 20..30. With cut, box 25..30 and d = 40 leaves nothing overlapping, so d drops to 0 and the
    // box stays.
    if (Hi + d > Extent) d -= Hi + d - Extent;
  };
  int64_t x = dx, y = dy;
  limit(x, r.BoxLeft, r.BoxRight, w);
  limit(y, r.BoxTop, r.BoxBottom, h);
  // A box larger than the image cannot move without leaving it.
  if (!cut && (r.BoxLeft + x < 0 || r.BoxTop + y < 0 || r.BoxRight + x > w || r.BoxBottom + y > h)) return false;
  // The clamped offset is returned only if it fits back into 32 bits.
  if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return false;
  dx = static_cast<int32_t>(x);
  dy = static_cast<int32_t>(y);
  return true;
}

void TImgView::MoveSelectionPoints(int32_t dx, int32_t dy) {
  if (dx == 0 && dy == 0) return;
  BackBufferDirty = true;
  // The repaint is requested even when the move is then refused. It is skipped while PaintLock is
  // held.
  if (PaintLock == 0 && HasParentWindow() && HandleAllocated()) Invalidate();
  if (!SelectionMoveOffset(dx, dy)) return;
  ShiftSelectionPoints(dx, dy);
  ShowSelection();
}

void TImgView::MoveSelection(int32_t dx, int32_t dy) {
  // A single rectangle moves by its points only; its mask is rebuilt from them later, and the
  // bounds come from the box meanwhile.
  RectangleMoving = IsSingleRectangle();
  if (!RectangleMoving) {
    // The mask moves as far as its outline does, so that the two keep
    // describing the same pixels; without an outline the mask limits itself.
    int32_t mx = dx, my = dy;
    if (!PolygonRecords[0]->Points.empty() && !SelectionMoveOffset(mx, my)) mx = my = 0;
    // Translated by the same clamped offset the points will get, or by none when the points refuse
    // to move.
    Mask->Translate(mx, my, SelectionOptions.Contains(TIESelectionOptionsItem::iesoCutBorders));
  }
  MoveSelectionPoints(dx, dy);
}

TIEGrip TImgView::GripAt(int32_t X, int32_t Y, bool Shift) {
  const TIEPolygonRecord& r = *PolygonRecords[0];
  // No grips when Shift is meant to add a shape, when the outline is hidden or not sizeable, when
  // the outline is anything but one rectangle, or while a rectangle is being drawn.
  if ((Shift && ShiftAddsSelection) || !r.Visible || !r.Sizeable || !IsSingleRectangle() || RectSelecting) return 0;
  // Corners are tested before edges, so a position near a corner gives the corner even when it
  // also lies on an edge.
  for (int32_t i = 0; i < 4; ++i) {
    const TPoint p = r.Points[static_cast<size_t>(i)];
    if (std::abs(X - BitmapToScreenX(p.X)) <= GripSize && std::abs(Y - BitmapToScreenY(p.Y)) <= GripSize) return i + 1;
  }
  const int32_t l = BitmapToScreenX(r.BoxLeft), t = BitmapToScreenY(r.BoxTop);
  const int32_t rr = BitmapToScreenX(r.BoxRight), b = BitmapToScreenY(r.BoxBottom);
  // An edge is hit within 3 screen pixels of its segment, tested in the order left 5, right 6, top
  // 7, bottom 8.
  if (IEPointSegmentDistance(X, Y, l, t, l, b) < 3) return 5;
  if (IEPointSegmentDistance(X, Y, rr, t, rr, b) < 3) return 6;
  if (IEPointSegmentDistance(X, Y, l, t, rr, t) < 3) return 7;
  if (IEPointSegmentDistance(X, Y, l, b, rr, b) < 3) return 8;
  return 0;
}

int32_t TImgView::SelectionIndexAt(int32_t X, int32_t Y, bool Shift) {
  // No moving while any shape is being drawn or while Shift adds shapes.
  if ((Shift && ShiftAddsSelection) || RectSelecting || PolygonSelecting || CircleSelecting) return -1;
  const bool inside = Mask->IsPointInside(ScreenToBitmapX(X), ScreenToBitmapY(Y));
  // The only index ever returned is 0; anything outside the mask, or a selection without
  // iesoMoveable, gives -1.
  return inside && SelectionOptions.Contains(TIESelectionOptionsItem::iesoMoveable) ? 0 : -1;
}

// The moved coordinate decides the other one so that the ratio R (width per
// height) holds with the opposite corner fixed; side grips act as corners.
void TImgView::ConstrainGrip(TIEGrip& G, int32_t& X, int32_t& Y, double R) {
  const TIEPolygonRecord& r = *PolygonRecords[0];
  const int32_t left = r.BoxLeft, top = r.BoxTop, right = r.BoxRight, bottom = r.BoxBottom;
  // Example with box 10..20, R = 1, grip 7 dragged to y = 5: X = 1 × (5 − 20 − 1) + 20 + 1 = 5,
  // and the grip becomes corner 1, so the box becomes 5,5 to 20,20.
  switch (G) {
    case 1:
    case 5: Y = RoundI(bottom + 1 + (X - right - 1) / R), G = 1; return;
    case 4: Y = RoundI(top + 1 + (right - X + 1) / R); return;
    case 2: Y = RoundI(bottom + (left - X - 1) / R); return;
    case 3:
    case 6: Y = RoundI(top - 1 + (X - left + 1) / R), G = 3; return;
    case 7: X = RoundI(R * (Y - bottom - 1) + right + 1), G = 1; return;
    case 8: X = RoundI(R * (Y - top + 1) + left - 1), G = 3; return;
    default: return;
  }
}

// An edge that left the image comes back with the adjacent edge recomputed
// from the ratio.
void TImgView::FitConstrainedBox(TRect& Box, TIEGrip G, double R) {
  // Grips 1, 2 and 7 move the top edge, so the height correction goes there; otherwise to the
  // bottom. The same holds for grips 1, 4 and 5 and the left edge.
  const int32_t w = Bitmap->Width(), h = Bitmap->Height();
  const bool topMoves = In(G, {1, 2, 7});
  const bool leftMoves = In(G, {1, 4, 5});
  if (Box.Left < 0 || Box.Right > w) {
    Box.Left = std::max(Box.Left, 0), Box.Right = std::min(Box.Right, w);
    // Example with R = 1 and w = 40: a box from -5..20 across and 5..30 down, under grip 1, gets
    // Left 0, a side of 20, and Top 30 − 20 = 10.
    const int32_t side = RoundI((Box.Right - Box.Left) / R);
    (topMoves ? Box.Top = Box.Bottom - side : Box.Bottom = Box.Top + side);
  }
  if (Box.Top < 0 || Box.Bottom > h) {
    Box.Top = std::max(Box.Top, 0), Box.Bottom = std::min(Box.Bottom, h);
    const int32_t side = RoundI((Box.Bottom - Box.Top) * R);
    (leftMoves ? Box.Left = Box.Right - side : Box.Right = Box.Left + side);
  }
}

TIEGrip TImgView::ResizeSelectionByGrip(TIEGrip G, int32_t X, int32_t Y, bool Constrain) {
  // Only a single rectangle can be resized; anything else returns the grip unchanged.
  if (!IsSingleRectangle()) return G;
  int32_t x = ClientToBitmapEdgeX(X), y = ClientToBitmapEdgeY(Y);
  const bool constrain = Constrain || ConstrainAlways || SelectionAspectRatio > 0;
  double r = 1;
  if (constrain) {
    if (SelectionAspectRatio > 0) {
      // The resulting r is width per height: the inverse of the positive ratio, or the shape the
      // rectangle had when the grip was taken. A flat start rectangle gives no ratio, and the call
      // is then ignored.
      r = 1 / SelectionAspectRatio;
    } else {
      if (GripStartRect.Bottom - GripStartRect.Top == 0) return G;
      r = double(GripStartRect.Right - GripStartRect.Left) / (GripStartRect.Bottom - GripStartRect.Top);
    }
    ConstrainGrip(G, x, y, r);
  }
  // Grips that move the right or bottom edge get one added, because those edges are exclusive.
  if (In(G, {2, 3, 6})) ++x;
  if (In(G, {3, 4, 8})) ++y;
  const TIEPolygonRecord& rec = *PolygonRecords[0];
  TRect box{rec.BoxLeft, rec.BoxTop, rec.BoxRight, rec.BoxBottom};
  // An edge dragged onto the opposite one leaves a one-pixel box instead of an empty one.
  if (In(G, {2, 3, 6})) box.Right = x == box.Left ? box.Left + 1 : x;
  if (In(G, {1, 4, 5})) box.Left = x == box.Right ? box.Right - 1 : x;
  if (In(G, {1, 2, 7})) box.Top = y == box.Bottom ? box.Bottom - 1 : y;
  if (In(G, {3, 4, 8})) box.Bottom = y == box.Top ? box.Top + 1 : y;
  // Example: grip 1 on box 10..20 dragged to (25,25) crosses both edges. FlipH makes it 2 and
  // FlipV makes it 3, so the caller keeps dragging the bottom-right corner.
  if (box.Right < box.Left) G = FlipH(G);
  if (box.Bottom < box.Top) G = FlipV(G);
  ClearSelectionPoints();
  const auto order = [&box] {
    if (box.Left > box.Right) std::swap(box.Left, box.Right);
    if (box.Top > box.Bottom) std::swap(box.Top, box.Bottom);
  };
  order();
  if (constrain) FitConstrainedBox(box, G, r);
  const int32_t w = Bitmap->Width(), h = Bitmap->Height();
  box = TRect{Limit(box.Left, w), Limit(box.Top, h), Limit(box.Right, w), Limit(box.Bottom, h)};
  // Ordered again after clamping, and the grip is stored so that ShapeInProgress reports the
  // resize.
  order();
  AppendSelectionPoint(box.Left, box.Top);
  AppendSelectionPoint(box.Right, box.Top);
  AppendSelectionPoint(box.Right, box.Bottom);
  AppendSelectionPoint(box.Left, box.Bottom);
  ShowSelection();
  Grip = G;
  return G;
}

// ---- Streams and snapshots ---------------------------------------------------------------------

void TImgView::SaveSelectionToStream(TStream* Stream) {
  const TIEPolygonRecord& r = *PolygonRecords[0];
  const int32_t box[4] = {r.BoxLeft, r.BoxTop, r.BoxRight, r.BoxBottom};
  // The mask, the points with their separators, the box and Selected are written by
  // IEWriteSelectionState.
  IEWriteSelectionState(Stream, *Mask, r.Points, box, Selected);
}

bool TImgView::LoadSelectionFromStream(TStream* Stream) {
  TIEPolygonRecord& r = *PolygonRecords[0];
  int32_t box[4] = {r.BoxLeft, r.BoxTop, r.BoxRight, r.BoxBottom};
  // Read at the stored size; fitting to the image follows below.
  if (!IEReadSelectionState(Stream, *Mask, r.Points, box, Selected, 0, 0)) throw EReadError("Stream read error");
  r.BoxLeft = box[0], r.BoxTop = box[1], r.BoxRight = box[2], r.BoxBottom = box[3];
  const int32_t w = Bitmap->Width(), h = Bitmap->Height();
  if (Mask->Width() == 0 || Mask->Height() == 0) {
    // A stored mask without pixels still leaves one of the image size.
    Mask->Allocate(w, h, MaskBitsPerPixel);
  } else if (Mask->Width() != w || Mask->Height() != h) {
    // A selection from a larger image moves to the right (bottom) edge.
    int32_t dx = 0, dy = 0;
    if (!Mask->IsEmpty()) {
      if (w < Mask->Width()) dx = (w - (Mask->X2() - Mask->X1() + 1)) - Mask->X1();
      if (h < Mask->Height()) dy = (h - (Mask->Y2() - Mask->Y1() + 1)) - Mask->Y1();
    }
    if (dx != 0 || dy != 0) {
      int32_t mx = dx, my = dy;
      Mask->Translate(mx, my, true);
      ShiftSelectionPoints(dx, dy);
    }
    // Resized after the shift, so pixels moved to the right edge are kept.
    Mask->Resize(w, h);
  }
  ShowSelection();
  Update();
  return true;
}

void TImgView::PushSelection() {
  auto stream = std::make_unique<TMemoryStream>();
  SaveSelectionToStream(stream.get());
  // Snapshots stack up in memory; PopSelection takes the last one.
  SelectionUndo.push_back(std::move(stream));
}

bool TImgView::PopSelection() {
  // Returns false on an empty stack. A damaged snapshot would throw from LoadSelectionFromStream,
  // and it has already been removed from the stack by then.
  if (SelectionUndo.empty()) return false;
  std::unique_ptr<TMemoryStream> stream = std::move(SelectionUndo.back());
  SelectionUndo.pop_back();
  stream->SetPosition(0);
  return LoadSelectionFromStream(stream.get());
}
