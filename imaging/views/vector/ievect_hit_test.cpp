// Hit testing of vector objects and grips, the selection by clicks, and the
// geometry edits: moves, resizes keeping aspect, polyline refits.
#include <gtest/gtest.h>

#include <cmath>

#include "imaging/views/vector/ievect_draw.h"
#include "imaging/views/vector/ievect_testing.h"

namespace {
// The fixture's view shows the whole image at 100 %, so in these tests the same numbers serve as
// screen and bitmap coordinates.
class VectHit : public TImgVectTest {
 public:
  // A 100 x 100 view showing a 100 x 100 image at 100 %.
  TImgVect* View() {
    TImgVect* v = MakeVect(100, 100);
    SetImage(v, 100, 100);
    Refresh(v);
    return v;
  }
  // The display rectangle and coordinate tables have to be rebuilt after the image, zoom or origin
  // changes, before any hit test.
  static void Refresh(TImgVect* V) {
    V->UpdateDisplayRect();
    V->BuildCoordinateTables();
  }
  // Each appended object goes on top of the z-order, so a later Add gives the upper object.
  static hobj Add(TImgVect* V, TIEVectObjectKind Kind, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    TIEVectObject o = V->NextObject();
    o.Kind = Kind;
    o.X1 = X1, o.Y1 = Y1, o.X2 = X2, o.Y2 = Y2;
    return V->AppendObject(o);
  }
};
}  // namespace

TEST_F(VectHit, DistanceByKind) {
  TImgVect* v = View();
  // The expected values are these: the hollow box centre is 15 from its long edges, y 47 is 7
  // below the bitmap, the memo's top grows from 10 to 7 (2 from y 5), the arc's right end at 50 is
  // 10 from x 60, and kind 12 has no shape. The hollow ellipse has 15 chords of radius 20, about
  // 20·cos 12° = 19.56 from the centre.
  struct Case {
    const char* What;
    TIEVectObjectKind Kind;
    TRect Box;
    TBrushStyle Brush;
    int32_t PenWidth;
    TPoint At;
    double Distance;
  } cases[] = {
      {"line", vokLine, {10, 10, 50, 10}, TBrushStyle::bsClear, 1, {30, 14}, 4},
      {"thick line", vokLine, {10, 10, 50, 10}, TBrushStyle::bsClear, 4, {30, 14}, 2},
      {"inside a thick line", vokLabelLine, {10, 10, 50, 10}, TBrushStyle::bsClear, 4, {30, 11}, 0},
      {"ruler ignores its pen", vokRuler, {10, 10, 50, 10}, TBrushStyle::bsClear, 4, {30, 14}, 4},
      {"hollow box", vokBox, {10, 10, 50, 40}, TBrushStyle::bsClear, 1, {30, 25}, 15},
      {"filled box", vokBox, {10, 10, 50, 40}, TBrushStyle::bsSolid, 1, {30, 25}, 0},
      {"text", vokText, {10, 10, 50, 40}, TBrushStyle::bsClear, 1, {30, 25}, 0},
      {"bitmap, outside", vokBitmap, {10, 10, 50, 40}, TBrushStyle::bsClear, 1, {30, 47}, 7},
      {"memo grown by 3", vokMemo, {10, 10, 50, 40}, TBrushStyle::bsClear, 1, {30, 5}, 2},
      {"filled ellipse centre", vokEllipse, {10, 10, 50, 50}, TBrushStyle::bsSolid, 1, {30, 30}, 0},
      {"hollow ellipse centre", vokEllipse, {10, 10, 50, 50}, TBrushStyle::bsClear, 1, {30, 30}, 19.5},
      {"arc outside", vokArc, {10, 10, 50, 50}, TBrushStyle::bsSolid, 1, {60, 30}, 10},
      {"no shape", 12, {10, 10, 50, 50}, TBrushStyle::bsSolid, 1, {30, 30}, -1},
  };
  for (const Case& c : cases) {
    TIEVectObject o = v->NextObject();
    o.Kind = c.Kind;
    o.X1 = c.Box.Left, o.Y1 = c.Box.Top, o.X2 = c.Box.Right, o.Y2 = c.Box.Bottom;
    o.BrushStyle = c.Brush;
    o.PenWidth = c.PenWidth;
    // The tolerance of 0.6 absorbs the pixel rounding of the ellipse points.
    EXPECT_NEAR(v->ObjectDistance(o, c.At.X, c.At.Y), c.Distance, 0.6) << c.What;
  }
  TIEVectObject poly = v->NextObject();
  poly.Kind = vokPolyline;
  poly.X1 = 10, poly.Y1 = 10, poly.X2 = 50, poly.Y2 = 10;
  // The points 0 to 10 map onto the box 10 to 50 with scale 4. The flat PointsBox keeps the y
  // scale at 1, so the segment runs along y 10, 3 away from the probe.
  poly.Points = {{0, 0}, {10, 0}};
  poly.PointsBox = {0, 0, 10, 0};
  EXPECT_NEAR(v->ObjectDistance(poly, 30, 13), 3, 1e-9) << "points mapped onto the box";
  TIEVectObject angle = v->NextObject();
  angle.Kind = vokAngle;
  // The unset third point is dropped, which leaves the segment 10,10 to 30,10, 5 away from 20,15.
  angle.AnglePoints = {TPoint{10, 10}, TPoint{30, 10}, TPoint{IEVUnsetPoint, 0}};
  EXPECT_NEAR(v->ObjectDistance(angle, 20, 15), 5, 1e-9);
}

TEST_F(VectHit, EllipseOutlineIsClosed) {
  // Radii 20 and 10 around the centre 30,20; the hollow outline gets 7 chords.
  const TRect box{10, 10, 50, 30};
  // Around the whole outline, the starting chord's neighbourhood included.
  for (double a = 0; a < 6.28; a += 0.05) {
    const int32_t x = static_cast<int32_t>(std::lround(30 + 20 * std::cos(a)));
    const int32_t y = static_cast<int32_t>(std::lround(20 + 10 * std::sin(a)));
    // Seven chords for this size: they sag up to two pixels.
    EXPECT_LE(EllipseDistance(x, y, box, false), 2.5) << a;
  }
  // At the centre of a filled ellipse the spokes pass through the point.
  EXPECT_EQ(EllipseDistance(30, 20, box, true), 0);
  // A hollow ellipse is its smaller radius of 10 away from the centre, less the sag of the chords.
  EXPECT_GE(EllipseDistance(30, 20, box, false), 9);
}

TEST_F(VectHit, FindObjectAtHonoursHitDistanceZoomAndOrder) {
  TImgVect* v = View();
  // Two identical lines, 3 pixels from the probe at 30,23.
  const hobj lower = Add(v, vokLine, 10, 20, 60, 20);
  const hobj upper = Add(v, vokLine, 10, 20, 60, 20);
  double d;
  EXPECT_EQ(v->FindObjectAt(30, 23, false, d), upper) << "the upper one wins a tie";
  EXPECT_DOUBLE_EQ(d, 3);
  // Clearing vofSelectable hides the upper line from searches for selectable objects only.
  v->ObjectOf(upper)->Flags &= ~vofSelectable;
  EXPECT_EQ(v->FindObjectAt(30, 23, true, d), lower);
  v->HitDistance = 5;
  EXPECT_EQ(v->FindObjectAt(30, 23, true, d), lower) << "5 screen pixels at 100 %";
  // At 200 % the same 5 screen pixels allow only 2.5 bitmap pixels. The origin reset and table
  // rebuild keep the lines inside the visible area.
  v->SetZoom(200);
  v->SetViewOrigin(0, 0);
  Refresh(v);
  EXPECT_EQ(v->FindObjectAt(30, 23, true, d), IEV_ALL_SELECTED_OBJECTS) << "2.5 bitmap pixels at 200 %";
  // The point 30,22 is 2 away, within 2.5.
  EXPECT_EQ(v->FindObjectAt(30, 22, true, d), lower);
  v->HitDistance = -1;
  // With no limit, even a far point returns the nearest object.
  EXPECT_EQ(v->FindObjectAt(99, 99, true, d), lower) << "no limit";
  v->ClearObjects();
  EXPECT_EQ(v->FindObjectAt(30, 23, true, d), IEV_ALL_SELECTED_OBJECTS);
}

TEST_F(VectHit, GripCodesByPositionAndKind) {
  TImgVect* v = View();
  // The box 20,20 to 60,50 is selected so that FindGripAt considers it.
  const hobj box = Add(v, vokBox, 20, 20, 60, 50);
  v->AddToSelection(box);
  // The cases show the grip squares: 23,23 and 16,16 hit the corner at 20,20, but 24,24 misses.
  // The point 60,30 lies on the right edge away from any grip, so it moves the box. The point
  // 40,35 is the box centre.
  struct Case {
    TPoint At;
    int32_t Grip;
  } cases[] = {{{20, 20}, 1}, {{23, 23}, 1}, {{24, 24}, 0}, {{16, 16}, 1}, {{60, 50}, 2}, {{60, 20}, 4}, {{20, 50}, 5},
               {{20, 35}, 6}, {{60, 35}, 7}, {{40, 20}, 8}, {{40, 50}, 9}, {{40, 35}, 3}, {{5, 5}, 0},   {{60, 30}, 3}};
  for (const Case& c : cases) {
    int32_t index;
    EXPECT_EQ(v->FindGripAt(c.At.X, c.At.Y, index), c.Grip) << c.At.X << "," << c.At.Y;
    EXPECT_EQ(index, c.Grip ? 0 : IEV_NONE);
  }
  int32_t index;
  // As a line the object keeps only its two end grips.
  v->ObjectOf(box)->Kind = vokLine;
  EXPECT_EQ(v->FindGripAt(60, 20, index), 0) << "a line has no corner grips";
  EXPECT_EQ(v->FindGripAt(60, 50, index), 2);
  v->ObjectOf(box)->Kind = vokBox;
  v->ObjectOf(box)->Flags &= ~vofResizable;
  EXPECT_EQ(v->FindGripAt(60, 50, index), 3) << "only moves";
  // CenterGrip confines moving to the centre square, so the edge point 60,30 gives nothing.
  v->CenterGrip = true;
  v->ObjectOf(box)->Flags |= vofResizable;
  EXPECT_EQ(v->FindGripAt(60, 30, index), 0) << "the body grips only at the centre";
  EXPECT_EQ(v->FindGripAt(40, 35, index), 3);
}

TEST_F(VectHit, ClicksSelectAndAPressOnTheSelectionWaitsForTheRelease) {
  TImgVect* v = View();
  // Solid brushes make the interiors of the boxes hit.
  const hobj a = Add(v, vokBox, 10, 10, 30, 30), b = Add(v, vokBox, 50, 50, 70, 70);
  v->ObjectOf(a)->BrushStyle = v->ObjectOf(b)->BrushStyle = TBrushStyle::bsSolid;
  const TShiftState none, shift{TShiftStateItem::ssShift}, ctrl{TShiftStateItem::ssCtrl};
  v->SelectAt(none, 20, 20, true);
  v->SelectAt(shift, 60, 60, true);
  ASSERT_EQ(v->Selection(), (std::vector<hobj>{a, b}));
  // A second press on the selected a defers the choice, and both objects stay selected until the
  // release.
  v->SelectAt(none, 20, 20, true);
  EXPECT_TRUE(v->DeferredSelect());
  EXPECT_EQ(v->Selection().size(), 2u) << "a drag would move both";
  v->SelectAt(none, 20, 20, false);
  EXPECT_EQ(v->Selection(), (std::vector<hobj>{a}));
  // Ctrl adds the unselected b, then a Ctrl release on the selected a removes a.
  v->SelectAt(ctrl, 60, 60, true);
  v->SelectAt(ctrl, 20, 20, false);
  EXPECT_EQ(v->Selection(), (std::vector<hobj>{b}));
  EXPECT_EQ(v->SelectionBox(), (TRect{50, 50, 70, 70}));
  // Without a hit distance the nearest object is always hit.
  v->HitDistance = 5;
  v->SelectAt(shift, 90, 90, true);
  EXPECT_EQ(v->Selection().size(), 1u) << "Shift keeps the selection on empty space";
  v->SelectAt(none, 90, 90, true);
  EXPECT_TRUE(v->Selection().empty());
}

TEST_F(VectHit, MovesResizesAndRefits) {
  TImgVect* v = View();
  const hobj h = Add(v, vokBox, 0, 0, 40, 20);
  TIEVectObject& o = *v->ObjectOf(h);
  // SavedRect sets the 2:1 aspect that KeepAspect preserves.
  o.SavedRect = {0, 0, 40, 20};
  struct Case {
    int32_t Grip, dx, dy;
    bool Keep;
    TRect Result;
  } cases[] = {
      {2, 20, 3, true, {0, 0, 60, 30}},    {1, -20, 0, true, {-20, -10, 40, 20}}, {7, 10, 5, false, {0, 0, 50, 20}},
      {8, 10, -5, false, {0, -5, 40, 20}}, {4, 5, 5, true, {0, -2, 45, 20}},      {9, 3, 4, true, {0, 0, 40, 24}},
  };
  // Each case starts again from the 40 x 20 box. Grip 9 with Keep shows that side grips keep no
  // aspect.
  for (const Case& c : cases) {
    o.X1 = 0, o.Y1 = 0, o.X2 = 40, o.Y2 = 20;
    v->ResizeObject(h, c.Grip, c.dx, c.dy, c.Keep);
    EXPECT_EQ((TRect{o.X1, o.Y1, o.X2, o.Y2}), c.Result) << c.Grip;
  }
  // An angle moves its set points along with its box.
  o.Kind = vokAngle;
  o.AnglePoints = {TPoint{1, 2}, TPoint{3, 4}, TPoint{IEVUnsetPoint, 0}};
  v->MoveObject(h, 5, -1);
  EXPECT_EQ(o.AnglePoints[0], (TPoint{6, 1}));
  EXPECT_EQ(o.AnglePoints[2].X, IEVUnsetPoint);
  EXPECT_EQ(o.X1, 5);

  // PointsBox 0 to 20 on the box 10 to 50 gives a scale of 2.
  TIEVectObject& p = *v->ObjectOf(Add(v, vokPolyline, 10, 10, 50, 50));
  p.Points = {{0, 0}, {10, 5}, {20, 20}};
  p.PointsBox = {0, 0, 20, 20};
  // The moved point maps to 10 + 2·30, 10 + 2·10.
  p.Points[2] = {30, 10};
  v->RefitPolyline(p);
  EXPECT_EQ((TRect{p.X1, p.Y1, p.X2, p.Y2}), (TRect{10, 10, 70, 30}));
  EXPECT_EQ(p.PointsBox, (TRect{0, 0, 30, 10}));
}
