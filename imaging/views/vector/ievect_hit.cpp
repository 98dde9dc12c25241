// Which object or grip lies under a point, and the geometry edits that the
// mouse applies to objects: moves, resizes, polyline refits.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "imaging/model/containers/iegeom.h"
#include "imaging/views/vector/ievect_draw.h"
#include "platform/rtl/arith.h"

namespace {
// Rounds with the platform Round and narrows the result to the int32_t used for bitmap and screen
// coordinates.
int32_t RoundI(double V) { return static_cast<int32_t>(Round(V)); }

double SegmentDistance(int32_t X, int32_t Y, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  return IEPointSegmentDistance(X, Y, X1, Y1, X2, Y2);
}

// The smallest distance to the four edges; 0 inside when Filled.
double BoxDistance(int32_t X, int32_t Y, TRect B, bool Filled) {
  // Ordering the edges lets the inside test work for boxes stored with their corners in either
  // order, such as X1 = 50 and X2 = 10.
  if (B.Left > B.Right) std::swap(B.Left, B.Right);
  if (B.Top > B.Bottom) std::swap(B.Top, B.Bottom);
  // A hollow box is measured to its nearest edge even from inside. For the box 10,10 to 50,40 and
  // the point 30,25, the edges lie 15, 20, 15 and 20 away, so the result is 15.
  if (Filled && X >= B.Left && X <= B.Right && Y >= B.Top && Y <= B.Bottom) return 0;
  return std::min({SegmentDistance(X, Y, B.Left, B.Top, B.Right, B.Top),
                   SegmentDistance(X, Y, B.Right, B.Top, B.Right, B.Bottom),
                   SegmentDistance(X, Y, B.Left, B.Bottom, B.Right, B.Bottom),
                   SegmentDistance(X, Y, B.Left, B.Top, B.Left, B.Bottom)});
}

// These kinds are two-point objects, so GripOfObject gives them no side or corner grips beyond
// their two ends.
bool IsLineLike(TIEVectObjectKind Kind) { return Kind == vokLine || Kind == vokRuler || Kind == vokLabelLine; }

// X1 may exceed X2 and Y1 may exceed Y2, so the visibility tests and selection bounds use this
// ordered copy.
TRect OrderedBox(const TIEVectObject& O) {
  return TRect{std::min(O.X1, O.X2), std::min(O.Y1, O.Y2), std::max(O.X1, O.X2), std::max(O.Y1, O.Y2)};
}

// The scales that map a polyline's PointsBox onto its box.
void PolylineScale(const TIEVectObject& O, double& Sx, double& Sy) {
  const TRect& pb = O.PointsBox;
  // Each scale is the box size over the PointsBox size: a box from 10 to 50 over points from 0 to
  // 10 gives 4. A PointsBox side of zero size uses 1 so that nothing is divided by zero.
  Sx = pb.Right != pb.Left ? double(O.X2 - O.X1) / (pb.Right - pb.Left) : 1;
  Sy = pb.Bottom != pb.Top ? double(O.Y2 - O.Y1) / (pb.Bottom - pb.Top) : 1;
}
}  // namespace

// Measures against a polygon through points on the ellipse instead of the exact curve. A hollow
// ellipse is measured to its outline chords; a filled one to spokes from the centre, so points
// inside come out near 0.
double EllipseDistance(int32_t X, int32_t Y, const TRect& Box, bool Filled) {
  const double rx = (Box.Right - Box.Left) / 2.0, ry = (Box.Bottom - Box.Top) / 2.0;
  const double cx = Box.Left + rx, cy = Box.Top + ry;
  // One step per pixel of the circumference of the smaller radius; for a 40 x 20 box that is the
  // rounded 2π·10 = 63.
  const int32_t full = RoundI(2 * std::numbers::pi * std::min(std::abs(rx), std::abs(ry)));
  // Hollow outlines use an eighth as many chords (63 becomes 7), and never fewer than 2, so even a
  // degenerate box is measured.
  const int32_t n = std::max(Filled ? full : full / 8, 2);
  const auto icx = RoundI(cx), icy = RoundI(cy);
  // The walk starts at angle 0, the rightmost point of the ellipse.
  TPoint prev{RoundI(cx + rx), icy};
  double best = IEFarDistance;
  // The last chord closes the outline back to its start.
  for (int32_t k = 1; k <= n; ++k) {
    const double a = 2 * std::numbers::pi * k / n;
    const TPoint p{RoundI(cx + Round(rx * std::cos(a))), RoundI(cy + Round(ry * std::sin(a)))};
    // The spoke for k = n would repeat the one at angle 0, so filled ellipses stop one step short;
    // their distances are rounded to whole pixels.
    if (Filled && k < n)
      best = std::min(best, static_cast<double>(Round(SegmentDistance(X, Y, icx, icy, p.X, p.Y))));
    else if (!Filled)
      best = std::min(best, SegmentDistance(X, Y, prev.X, prev.Y, p.X, p.Y));
    prev = p;
  }
  return best;
}

// Gives the distance in bitmap pixels from the point to the object's shape, or -1 for a kind with
// no shape.
double TImgVect::ObjectDistance(const TIEVectObject& O, int32_t X, int32_t Y) {
  // Any brush other than bsClear makes boxes and ellipses count as filled, so their inside is 0
  // away.
  const bool brushed = O.BrushStyle != TBrushStyle::bsClear;
  const TRect box{O.X1, O.Y1, O.X2, O.Y2};
  switch (O.Kind) {
    case vokLine:
    case vokLabelLine: {
      const double d = SegmentDistance(X, Y, O.X1, O.Y1, O.X2, O.Y2);
      // A pen wider than one pixel covers half its width on each side: a width of 4 and a point 4
      // away give 2, and points on the stroke give 0.
      return O.PenWidth > 1 ? std::max(d - O.PenWidth / 2.0, 0.0) : d;
    }
    case vokRuler: return SegmentDistance(X, Y, O.X1, O.Y1, O.X2, O.Y2);
    case vokEllipse: return EllipseDistance(X, Y, box, brushed);
    case vokArc: return EllipseDistance(X, Y, box, false);
    case vokPolyline: {
      double sx, sy;
      PolylineScale(O, sx, sy);
      return IEPointPolylineDistance(X, Y, O.Points.data(), sx, sy, O.X1, O.Y1, O.PointsBox.Left, O.PointsBox.Top,
                                     static_cast<int32_t>(O.Points.size()));
    }
    case vokAngle: {
      // Points whose X is IEVUnsetPoint are not placed yet; the rest are joined in order, without
      // scaling.
      std::vector<TPoint> set;
      for (const TPoint& p : O.AnglePoints)
        if (p.X != IEVUnsetPoint) set.push_back(p);
      return IEPointPolylineDistance(X, Y, set.data(), 1, 1, 0, 0, 0, 0, static_cast<int32_t>(set.size()));
    }
    case vokMemo: {
      // The margin is 3 screen pixels turned into bitmap pixels through the zoom; at 100 % it is
      // 3.
      const int32_t g = RoundI(3 / (Zoom() / 100));
      return BoxDistance(X, Y, TRect{O.X1 - g, O.Y1 - g, O.X2 + g, O.Y2 + g}, true);
    }
    case vokBitmap:
    // Bitmaps and text count as filled whatever their brush is.
    case vokText: return BoxDistance(X, Y, box, true);
    case vokBox: return BoxDistance(X, Y, box, brushed);
    default: return -1;
  }
}

// Returns the topmost of the nearest objects to the bitmap point X,Y together with its distance,
// or IEV_ALL_SELECTED_OBJECTS when no object qualifies.
hobj TImgVect::FindObjectAt(int32_t X, int32_t Y, bool SelectableOnly, double& Distance) {
  const TRect visible{VisibleBitmapX, VisibleBitmapY, VisibleBitmapX + VisibleBitmapWidth,
                      VisibleBitmapY + VisibleBitmapHeight};
  hobj found = IEV_ALL_SELECTED_OBJECTS;
  Distance = 2147483647.0;
  for (auto it = FZOrder.rbegin(); it != FZOrder.rend(); ++it) {
    const TIEVectObject& o = FObjects[static_cast<size_t>(*it)];
    if (SelectableOnly && (o.Flags & vofSelectable) == 0) continue;
    const TRect b = OrderedBox(o);
    // Objects lying wholly outside the visible part of the bitmap are never hit.
    if (b.Right < visible.Left || b.Left > visible.Right || b.Bottom < visible.Top || b.Top > visible.Bottom) continue;
    // A kind without a shape is never under the mouse.
    const double d = ObjectDistance(o, X, Y);
    // The z-order is walked from its end, and only a strictly smaller distance replaces the best
    // one, so of two equally near objects the upper one is kept.
    if (d < 0 || d >= Distance) continue;
    Distance = d;
    found = *it;
  }
  // HitDistance is in screen pixels and is turned into bitmap pixels here: 5 at 200 % allows 2.5.
  // A negative HitDistance sets no limit, so the nearest object is returned however far away it
  // is.
  if (HitDistance >= 0 && Distance > HitDistance * 100 / Zoom()) return IEV_ALL_SELECTED_OBJECTS;
  return found;
}

// X,Y are screen coordinates. The codes are 1 and 2 for the squares at X1,Y1 and X2,Y2, 3 for
// moving the object, 4 and 5 for X2,Y1 and X1,Y2, 6 to 9 for the middles of the X1, X2, Y1 and Y2
// sides, and 0 for none.
int32_t TImgVect::GripOfObject(const TIEVectObject& O, int32_t X, int32_t Y) {
  const int32_t x1 = BitmapToScreenX(O.X1), y1 = BitmapToScreenY(O.Y1);
  const int32_t x2 = BitmapToScreenX(O.X2), y2 = BitmapToScreenY(O.Y2);
  // An object whose screen box misses the displayed area offers no grip.
  if (!MeetsDisplayedArea(TRect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1}, 1))
    return 0;
  const int32_t g = GripSize;
  // Each grip is a square that reaches GripSize before its point and GripSize - 1 after it.
  auto hit = [&](int32_t Gx, int32_t Gy) { return X >= Gx - g && X < Gx + g && Y >= Gy - g && Y < Gy + g; };
  int32_t grip = 0;
  const int32_t ox1 = std::min(x1, x2), oy1 = std::min(y1, y2), ox2 = std::max(x1, x2), oy2 = std::max(y1, y2);
  // Without CenterGrip, any point on the object's shape grabs it for moving; with CenterGrip, only
  // the square at the box centre does.
  if (hit(x1, y1))
    grip = 1;
  else if (hit(x2, y2))
    grip = 2;
  else if (!CenterGrip && ObjectDistance(O, ScreenToBitmapX(X), ScreenToBitmapY(Y)) < 1)
    grip = 3;
  else if (hit(ox1 + (ox2 - ox1 + 1) / 2, oy1 + (oy2 - oy1 + 1) / 2))
    grip = 3;
  // These are tested after codes 1 to 3 and override them, so on an object small enough for its
  // grips to overlap, the corner and side codes win.
  if (!IsLineLike(O.Kind)) {
    const int32_t mx = (x1 + x2) / 2, my = (y1 + y2) / 2;
    const std::pair<int32_t, TPoint> later[6] = {{4, {x2, y1}}, {5, {x1, y2}}, {6, {x1, my}},
                                                 {7, {x2, my}}, {8, {mx, y1}}, {9, {mx, y2}}};
    for (const auto& [code, p] : later)
      if (hit(p.X, p.Y)) {
        grip = code;
        break;
      }
  }
  // Angles and objects without vofResizable can only be moved, so any grip found on them becomes
  // 3.
  if (grip != 0 && (O.Kind == vokAngle || (O.Flags & vofResizable) == 0)) grip = 3;
  return grip;
}

// The selected objects are tried in selection order, and the first with a grip under X,Y wins.
// SelectionIndex is that object's position in the selection, or IEV_NONE when the result is 0.
int32_t TImgVect::FindGripAt(int32_t X, int32_t Y, int32_t& SelectionIndex) {
  for (size_t i = 0; i < FSelection.size(); ++i) {
    const TIEVectObject* o = ObjectOf(FSelection[i]);
    if (o == nullptr) continue;
    if (const int32_t grip = GripOfObject(*o, X, Y); grip != 0) {
      SelectionIndex = static_cast<int32_t>(i);
      return grip;
    }
  }
  SelectionIndex = IEV_NONE;
  return 0;
}

// X,Y are screen coordinates. A plain click replaces the selection, a Shift or Ctrl click adds or
// removes the object, and a click on empty space clears the selection unless Shift is held.
void TImgVect::SelectAt(TShiftState Shift, int32_t X, int32_t Y, bool OnPress) {
  double d;
  const hobj h = FindObjectAt(ScreenToBitmapX(X), ScreenToBitmapY(Y), true, d);
  FDeferredSelect = false;
  const bool shift = Shift.Contains(TShiftStateItem::ssShift), ctrl = Shift.Contains(TShiftStateItem::ssCtrl);
  if (h < 0) {
    if (!shift) ClearSelectionAndUpdate();
    return;
  }
  const bool selected = IsInSelection(h);
  // A press on an object that is already selected only marks the choice as deferred, so a drag
  // that follows moves the whole selection. The call for the release, with OnPress false, then
  // makes the choice.
  if (selected && OnPress && SelectOnMouseDown) {
    FDeferredSelect = true;
    return;
  }
  // OnSelectObject may free the view.
  if (!selected) {
    // A false result from either notifying call ends the method before Invalidate.
    if ((!shift && !ctrl && !ClearSelectionAndUpdate()) || !AddToSelectionNotify(h)) return;
  } else if (shift || ctrl) {
    if (!Survives([&] { RemoveFromSelection(h); })) return;
  } else {
    // A plain click on a selected object makes it the only one; the list is emptied directly,
    // without ClearSelectionAndUpdate.
    FSelection.clear();
    if (!AddToSelectionNotify(h)) return;
  }
  Invalidate();
}

void TImgVect::MoveObject(hobj Handle, int32_t dx, int32_t dy) {
  TIEVectObject* o = ObjectOf(Handle);
  if (o == nullptr) return;
  o->X1 += dx, o->X2 += dx, o->Y1 += dy, o->Y2 += dy;
  // For an angle its placed points move too, and unset markers stay unset.
  if (o->Kind != vokAngle) return;
  for (TPoint& p : o->AnglePoints)
    if (p.X != IEVUnsetPoint) p.X += dx, p.Y += dy;
}

// Grip takes the codes of GripOfObject; 3 and unknown codes leave the object unchanged.
void TImgVect::ResizeObject(hobj Handle, int32_t Grip, int32_t dx, int32_t dy, bool KeepAspect) {
  TIEVectObject* o = ObjectOf(Handle);
  if (o == nullptr) return;
  switch (Grip) {
    case 1: o->X1 += dx, o->Y1 += dy; break;
    case 2: o->X2 += dx, o->Y2 += dy; break;
    case 4: o->X2 += dx, o->Y1 += dy; break;
    case 5: o->X1 += dx, o->Y2 += dy; break;
    case 6: o->X1 += dx; break;
    case 7: o->X2 += dx; break;
    case 8: o->Y1 += dy; break;
    case 9: o->Y2 += dy; break;
    default: return;
  }
  // The aspect to keep comes from SavedRect, so SavedRect has to hold the box from before the
  // resize.
  const TRect& s = o->SavedRect;
  const int64_t savedW = s.Right - s.Left, savedH = s.Bottom - s.Top;
  const int64_t width = o->X2 - o->X1;
  // No aspect is kept when the new width, the saved height or the saved width is 0.
  if (!KeepAspect || width * savedH == 0 || savedW == 0) return;
  const auto h = static_cast<int32_t>(Round(double(width) * savedH / savedW));
  // Only the corner grips 1, 2, 4 and 5 fix the height, so with the side grips KeepAspect changes
  // nothing. Example: saved 40 x 20, grip 1 moved left by 20 gives a width of 60, a height of 30
  // and Y1 = 20 - 30 = -10.
  if (Grip == 1 || Grip == 4) o->Y1 = o->Y2 - h;
  if (Grip == 2 || Grip == 5) o->Y2 = o->Y1 + h;
}

// Fits the box to edited points while keeping the current scales. Each point is mapped as before
// and the box becomes the bounds of the mapped points; PointsBox becomes the bounds of the raw
// points. With PointsBox 0,0 to 20,20 on the box 10,10 to 50,50 (scale 2), a point moved to 30,10
// maps to 70,30, and the box grows to 10,10 to 70,30.
void TImgVect::RefitPolyline(TIEVectObject& O) {
  if (O.Points.empty()) return;
  double sx, sy;
  PolylineScale(O, sx, sy);
  TRect mapped = IEVEmptyPaintBox, raw = IEVEmptyPaintBox;
  for (const TPoint& p : O.Points) {
    IEVGrowBox(mapped, RoundI((p.X - O.PointsBox.Left) * sx) + O.X1, RoundI((p.Y - O.PointsBox.Top) * sy) + O.Y1);
    IEVGrowBox(raw, p.X, p.Y);
  }
  O.X1 = mapped.Left, O.Y1 = mapped.Top, O.X2 = mapped.Right, O.Y2 = mapped.Bottom;
  O.PointsBox = raw;
}

// The union of the ordered boxes of all selected objects, or IEVEmptyPaintBox when no handle
// resolves.
TRect TImgVect::SelectionBox() {
  TRect box = IEVEmptyPaintBox;
  for (hobj h : FSelection)
    if (const TIEVectObject* o = ObjectOf(h)) {
      const TRect b = OrderedBox(*o);
      IEVGrowBox(box, b.Left, b.Top);
      IEVGrowBox(box, b.Right, b.Bottom);
    }
  return box;
}
