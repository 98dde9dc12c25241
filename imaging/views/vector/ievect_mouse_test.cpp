// Mouse editing driven by injected input: creating objects, grip drags,
// moves of the selection, rubber shapes on the window.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "imaging/views/vector/ievect_testing.h"
#include "platform/gui/win_readback.h"
#include "platform/gui/windows.h"

namespace {
class VectMouse : public TImgVectTest {
 public:
  // A 100 x 100 view showing a 100 x 100 image at 100 %, on show.
  TImgVect* View(TIEVectInteract Modes) {
    TImgVect* v = MakeVect(100, 100);
    SetImage(v, 100, 100);
    v->VectInteract = Modes;
    ShowForm();
    return v;
  }
  void Down(TControl* C, int32_t X, int32_t Y) { PressAt(C, X, Y); }
  void Up(TControl* C, int32_t X, int32_t Y) { ReleaseAt(C, X, Y); }
  // Press, a few moves on the way, release.
  void Drag(TControl* C, TPoint From, TPoint To) {
    Down(C, From.X, From.Y);
    for (int32_t i = 1; i <= 3; ++i) MoveTo(C, From.X + (To.X - From.X) * i / 3, From.Y + (To.Y - From.Y) * i / 3);
    Up(C, To.X, To.Y);
  }
  // The same with the right button, well after any earlier click.
  void RightDrag(TControl* C, TPoint From, TPoint To) {
    Clock().Advance(GetDoubleClickTime() + 1);
    const TPoint from = At(C, From.X, From.Y), to = At(C, To.X, To.Y);
    H().MouseDown(from.X, from.Y, TRawButton::Right);
    Pump();
    for (int32_t i = 1; i <= 3; ++i) MoveTo(C, From.X + (To.X - From.X) * i / 3, From.Y + (To.Y - From.Y) * i / 3);
    H().MouseUp(to.X, to.Y, TRawButton::Right);
    Pump();
  }
  static TRect Box(TImgVect* V, hobj H) {
    const TIEVectObject* o = V->ObjectOf(H);
    return TRect{o->X1, o->Y1, o->X2, o->Y2};
  }
  static std::vector<TColor> Pixels(TImgVect* V) {
    std::unique_ptr<TBitmap> b = WindowPixels(V->Handle(), false);
    std::vector<TColor> out;
    for (int32_t y = 0; y < b->Height(); ++y)
      for (int32_t x = 0; x < b->Width(); ++x) out.push_back(b->Canvas()->Pixels(x, y));
    return out;
  }
};
using VI = TIEVectInteractItem;
}  // namespace

TEST_F(VectMouse, CreationByClickAndDrag) {
  struct Case {
    VI Mode;
    TPoint From, To;
    TIEVectObjectKind Kind;
    TRect Box;
  } cases[] = {
      {VI::viNewBox, {10, 20}, {10, 20}, vokBox, {10, 20, 73, 83}},      // the template's 64 x 64
      {VI::viNewBox, {80, 70}, {30, 40}, vokBox, {30, 40, 80, 70}},      // ordered
      {VI::viNewLine, {80, 70}, {30, 40}, vokLine, {80, 70, 30, 40}},    // keeps its direction
      {VI::viNewEllipse, {5, 5}, {50, 30}, vokEllipse, {5, 5, 50, 30}},  //
      {VI::viNewMemo, {20, 20}, {25, 22}, vokMemo, {20, 20, 220, 100}},  // too small: 200 x 80
      {VI::viNewRuler, {10, 90}, {90, 90}, vokRuler, {10, 90, 90, 90}},  //
  };
  for (const Case& c : cases) {
    TImgVect* v = View(TIEVectInteract{c.Mode});
    std::vector<hobj> made;
    v->OnNewObject = [&](TObject*, int32_t H) { made.push_back(H); };
    Drag(v, c.From, c.To);
    ASSERT_EQ(made.size(), 1u) << int(c.Kind);
    EXPECT_EQ(v->ObjectOf(made[0])->Kind, c.Kind);
    EXPECT_EQ(Box(v, made[0]), c.Box) << int(c.Kind);
    EXPECT_EQ(v->Selection(), std::vector<hobj>{made[0]});
    EXPECT_EQ(v->CreationKind(), vokNone);
    EXPECT_FALSE(v->Dragging);
    delete v;
  }
}

TEST_F(VectMouse, CentredClickAndDragLength) {
  TImgVect* v = View(TIEVectInteract{VI::viNewBox});
  v->CreateCentered = true;
  Drag(v, {50, 50}, {50, 50});
  EXPECT_EQ(Box(v, 0), (TRect{19, 19, 82, 82}));
  v->VectInteract = TIEVectInteract{VI::viDragLength};
  double ended = -1;
  v->OnDragLenEnd = [&](TObject*, double Value) { ended = Value; };
  Drag(v, {10, 10}, {49, 10});
  EXPECT_NEAR(ended, std::hypot(40.0, 1.0), 1e-9);
  EXPECT_EQ(v->ObjectCount(), 1) << "a measure, not an object";
  EXPECT_FALSE(v->HintOn());
}

TEST_F(VectMouse, GripPastTheOtherCornerReversesThenOrders) {
  TImgVect* v = View(TIEVectInteract{VI::viEditObjects});
  TIEVectObject t = v->NextObject();
  t.Kind = vokBox;
  t.X1 = 20, t.Y1 = 20, t.X2 = 40, t.Y2 = 40;
  const hobj h = v->AppendObject(t);
  v->AddToSelection(h);
  int32_t grips = 0;
  v->OnObjectMoveResize = [&](TObject*, int32_t, int32_t Grip, int32_t&, int32_t&) { grips += Grip == 1; };
  Down(v, 20, 20);
  MoveTo(v, 50, 55);
  EXPECT_EQ(Box(v, h), (TRect{50, 55, 40, 40})) << "reversed while dragging";
  EXPECT_TRUE(v->Dragging);
  Up(v, 50, 55);
  EXPECT_EQ(Box(v, h), (TRect{40, 40, 50, 55}));
  EXPECT_GT(grips, 0);
  EXPECT_FALSE(v->Dragging);
}

TEST_F(VectMouse, PressOnSelectionMovesAllAndAClickKeepsOne) {
  TImgVect* v = View(TIEVectInteract{VI::viEditObjects});
  v->HitDistance = 3;
  TIEVectObject t = v->NextObject();
  t.Kind = vokBox;
  t.BrushStyle = TBrushStyle::bsSolid;
  t.X1 = 10, t.Y1 = 10, t.X2 = 40, t.Y2 = 40;
  const hobj a = v->AppendObject(t);
  t.X1 = 50, t.X2 = 80;
  const hobj b = v->AppendObject(t);
  v->AddToSelection(a);
  v->AddToSelection(b);
  Drag(v, {25, 30}, {35, 35});
  EXPECT_EQ(Box(v, a), (TRect{20, 15, 50, 45}));
  EXPECT_EQ(Box(v, b), (TRect{60, 15, 90, 45}));
  EXPECT_EQ(v->Selection().size(), 2u);
  Drag(v, {35, 35}, {35, 35});
  EXPECT_EQ(v->Selection(), std::vector<hobj>{a}) << "a plain click";
  // MoveOutside off: steps of -10; the third would leave the bitmap.
  v->MoveOutside = false;
  Drag(v, {35, 35}, {5, 35});
  EXPECT_EQ(Box(v, a), (TRect{0, 15, 30, 45}));
  v->MoveOutside = true;
  Drag(v, {15, 35}, {5, 35});
  EXPECT_EQ(Box(v, a), (TRect{-10, 15, 20, 45}));
}

TEST_F(VectMouse, RubberShapesLeaveTheWindowAsItWas) {
  TImgVect* v = View(TIEVectInteract{VI::viNewEllipse});
  const std::vector<TColor> before = Pixels(v);
  Down(v, 10, 10);
  MoveTo(v, 60, 40);
  const std::vector<TColor> first = Pixels(v);
  EXPECT_NE(first, before) << "the rubber ellipse shows";
  MoveTo(v, 30, 70);
  EXPECT_NE(Pixels(v), first);
  MoveTo(v, 60, 40);
  EXPECT_EQ(Pixels(v), first) << "the other ellipse is gone without a trace";
  Up(v, 60, 40);
  v->VectInteract = TIEVectInteract{VI::viEditObjects};
  v->ClearObjects();
  Pump();
  Down(v, 5, 5);
  MoveTo(v, 40, 40);
  const std::vector<TColor> band = Pixels(v);
  MoveTo(v, 70, 20);
  MoveTo(v, 40, 40);
  EXPECT_EQ(Pixels(v), band) << "the rubber rectangle";
  Up(v, 40, 40);
}

TEST_F(VectMouse, ARulerDraggedShowsItselfAsItWillBe) {
  TImgVect* v = View(TIEVectInteract{VI::viNewRuler});
  Down(v, 10, 50);
  MoveTo(v, 50, 70);
  MoveTo(v, 90, 50);
  const std::vector<TColor> live = Pixels(v);
  int32_t offTheLine = 0;
  for (int32_t y = 30; y < 70; ++y)
    for (int32_t x = 10; x <= 90; ++x) offTheLine += y != 50 && live[size_t(y * 100 + x)] != TColor(x | (y << 8));
  EXPECT_GT(offTheLine, 20) << "ticks and the length, not a bare line";
  Up(v, 90, 50);
  ASSERT_EQ(v->ObjectCount(), 1);
  v->ClearSelection();  // no grips
  v->Invalidate();
  Pump();
  EXPECT_EQ(Pixels(v), live) << "the ruler made is the one shown, and nothing of the first position is left";
}

TEST_F(VectMouse, DragsPastAnEdgeScrollTheView) {
  struct Case {
    VI Mode;
    bool Grip;
    TRect Box;
  } cases[] = {
      {VI::viNewBox, false, {50, 50, 380, 60}},      // the press point stays where it was in the image
      {VI::viEditObjects, true, {40, 40, 380, 60}},  // grip 2 follows the mouse into the scrolled part
  };
  for (const Case& c : cases) {
    TImgVect* v = MakeVect(100, 100);
    v->SetScrollBars(TScrollStyle::ssNone);
    SetImage(v, 400, 400);
    v->VectInteract = TIEVectInteract{c.Mode};
    ShowForm();
    if (c.Grip) {
      TIEVectObject o = v->NextObject();
      o.Kind = vokBox;
      o.X1 = 40, o.Y1 = 40, o.X2 = 50, o.Y2 = 50;
      v->AddToSelection(v->AppendObject(o));
      Pump();
    }
    Down(v, 50, 50);
    MoveTo(v, 60, 55);
    MoveTo(v, 105, 60);
    EXPECT_EQ(v->ViewOriginX(), 300) << "scrolled to the end";
    EXPECT_EQ(v->LastMousePoint, (TPoint{105, 60})) << "a scroll leaves the mouse where it is";
    MoveTo(v, 80, 60);
    Up(v, 80, 60);
    Pump();
    ASSERT_EQ(v->ObjectCount(), 1);
    EXPECT_EQ(Box(v, 0), c.Box);
    const std::vector<TColor> shown = Pixels(v);
    v->Invalidate();
    Pump();
    EXPECT_EQ(Pixels(v), shown) << "no rubber pixels left behind";
    delete v;
  }
}

TEST_F(VectMouse, AMoveRepaintsOnlyTheOldAndNewAreas) {
  TImgVect* v = View(TIEVectInteract{VI::viEditObjects});
  TIEVectObject o = v->NextObject();
  o.Kind = vokBox;
  o.X1 = 10, o.Y1 = 10, o.X2 = 30, o.Y2 = 30;
  v->AddToSelection(v->AppendObject(o));
  Pump();
  // A mark far from the box: a partial repaint leaves it.
  const size_t mark = 90 * 100 + 90;
  Down(v, 15, 10);
  Pump();
  v->Canvas()->SetPixels(90, 90, clFuchsia);
  MoveTo(v, 25, 15);
  Pump();
  EXPECT_EQ(Box(v, 0), (TRect{20, 15, 40, 35}));
  std::vector<TColor> moved = Pixels(v);
  EXPECT_EQ(moved[mark], clFuchsia) << "repainted beyond the two boxes";
  v->Invalidate();
  Pump();
  std::vector<TColor> full = Pixels(v);
  EXPECT_NE(full[mark], clFuchsia);
  moved[mark] = full[mark];
  EXPECT_EQ(moved, full) << "the partial repaint shows the box where it now is";
  Up(v, 25, 15);
}

TEST_F(VectMouse, RubberBandSelectsTheObjectsInside) {
  TImgVect* v = View(TIEVectInteract{VI::viEditObjects});
  v->HitDistance = 2;
  TIEVectObject t = v->NextObject();
  t.Kind = vokBox;
  t.X1 = 10, t.Y1 = 10, t.X2 = 20, t.Y2 = 20;
  const hobj a = v->AppendObject(t);
  t.X1 = 50, t.X2 = 90;
  v->AppendObject(t);
  Drag(v, {5, 5}, {40, 40});
  EXPECT_EQ(v->Selection(), std::vector<hobj>{a});
}

TEST_F(VectMouse, ViewModesClearTheCreationModes) {
  TImgVect* v = View(TIEVectInteract{VI::viNewBox, VI::viSelectionArea, VI::viEditObjects});
  v->SetMouseInteract(TIEMouseInteract{TIEMouseInteractItems::miSelect});
  EXPECT_EQ(v->VectInteract, TIEVectInteract{VI::viSelectionArea});
}

TEST_F(VectMouse, AngleByThreeClicks) {
  TImgVect* v = View(TIEVectInteract{VI::viNewAngle});
  std::vector<hobj> made;
  v->OnNewObject = [&](TObject*, int32_t H) { made.push_back(H); };
  ClickAt(v, 20, 50);
  ClickAt(v, 50, 50);
  MoveTo(v, 60, 30);
  EXPECT_TRUE(made.empty()) << "still waiting for the third point";
  ClickAt(v, 50, 20);
  ASSERT_EQ(made.size(), 1u);
  const TIEVectObject& o = *v->ObjectOf(made[0]);
  EXPECT_EQ(o.Kind, vokAngle);
  EXPECT_EQ(o.AnglePoints[2], (TPoint{50, 20}));
  EXPECT_EQ(v->Selection(), made);
  Pump();
  // Counter-clockwise from the left arm to the upper one: the arc of radius 30
  // passes below and right of the vertex, and the value stands beside it.
  int32_t arc = 0;
  for (int32_t y = 76; y <= 84; ++y)
    for (int32_t x = 46; x <= 54; ++x) arc += PixelOf(v->Handle(), x, y) != TColor(x | (y << 8));
  EXPECT_GT(arc, 0);
  EXPECT_GT(CountColor(v->Handle(), TRect{52, 52, 95, 70}, clBlack), 0) << "the degree text";
}

TEST_F(VectMouse, PolylineByClicksThenPointsEdited) {
  TImgVect* v = View(TIEVectInteract{VI::viNewPolyline});
  ClickAt(v, 10, 10);
  ClickAt(v, 40, 10);
  ClickAt(v, 70, 10);
  const TPoint p = At(v, 70, 40);
  H().DoubleClick(p.X, p.Y);
  Pump();
  ASSERT_EQ(v->ObjectCount(), 1);
  TIEVectObject& o = *v->ObjectOf(0);
  EXPECT_EQ(o.Points, (std::vector<TPoint>{{10, 10}, {40, 10}, {70, 10}, {70, 40}}));
  EXPECT_EQ((TRect{o.X1, o.Y1, o.X2, o.Y2}), (TRect{10, 10, 70, 40}));
  EXPECT_EQ(v->Selection(), std::vector<hobj>{0});

  v->VectInteract = TIEVectInteract{VI::viEditPolyline};
  v->Invalidate();
  Pump();
  // An insert on the first segment, at the release.
  ClickAt(v, 25, 10);
  EXPECT_EQ(o.Points.size(), 5u);
  EXPECT_EQ(o.Points[1], (TPoint{25, 10}));
  // Ctrl deletes a point while more than two remain; each click's edit is
  // repainted, so the next one finds the points where they are shown.
  Pump();
  H().KeyDown(VK_CONTROL);
  for (int32_t i = 0; i < 4; ++i) ClickAt(v, o.ScreenPoints[0].X, o.ScreenPoints[0].Y);
  H().KeyUp(VK_CONTROL);
  Pump();
  EXPECT_EQ(o.Points.size(), 2u);
  // A point dragged moves alone.
  const TPoint last = o.Points.back();
  Drag(v, TPoint{v->BitmapToScreenX(o.X2), v->BitmapToScreenY(o.Y2)},
       TPoint{v->BitmapToScreenX(o.X2) + 6, v->BitmapToScreenY(o.Y2) + 3});
  EXPECT_EQ(o.Points.back(), (TPoint{last.X + 6, last.Y + 3}));
}

// A double click whose second press is dragged on before its release: the
// first click edits (with Ctrl it deletes the point, else it inserts one on
// the segment), the second neither edits nor drags.
TEST_F(VectMouse, ADoubleClickEditsAPolylineOnce) {
  struct Case {
    const char* What;
    std::vector<TPoint> Points;
    TPoint At;
    bool Ctrl;
    std::vector<TPoint> After;
  } cases[] = {
      {"its segment gets no point back",
       {{10, 50}, {30, 50}, {50, 50}, {90, 50}},
       {30, 50},
       true,
       {{10, 50}, {50, 50}, {90, 50}}},
      {"a close neighbour stays",
       {{10, 50}, {30, 50}, {32, 52}, {90, 80}},
       {30, 50},
       true,
       {{10, 50}, {32, 52}, {90, 80}}},
      {"one insert, not dragged", {{10, 50}, {90, 50}}, {50, 50}, false, {{10, 50}, {50, 50}, {90, 50}}},
  };
  for (const Case& c : cases) {
    TImgVect* v = View(TIEVectInteract{VI::viEditPolyline});
    TIEVectObject t = v->NextObject();
    t.Kind = vokPolyline;
    t.Points = c.Points;
    t.X1 = t.Y1 = 0, t.X2 = t.Y2 = 99;
    t.PointsBox = TRect{0, 0, 99, 99};
    const hobj h = v->AppendObject(t);
    v->AddToSelection(h);
    v->Invalidate();
    Pump();
    if (c.Ctrl) H().KeyDown(VK_CONTROL);
    Clock().Advance(GetDoubleClickTime() + 1);
    const TPoint p = At(v, c.At.X, c.At.Y);
    for (int32_t click = 0; click < 2; ++click) {
      H().MouseDown(p.X, p.Y);
      Pump();
      if (click == 1) H().MouseMove(p.X + 10, p.Y + 6);
      H().MouseUp(click == 1 ? p.X + 10 : p.X, click == 1 ? p.Y + 6 : p.Y);
      Pump();
    }
    if (c.Ctrl) H().KeyUp(VK_CONTROL);
    Pump();
    EXPECT_EQ(v->ObjectOf(h)->Points, c.After) << c.What;
    delete v;
  }
  // Pressed twice on a box: no resize by the grip, though its cursor shows.
  TImgVect* v = View(TIEVectInteract{VI::viEditObjects});
  TIEVectObject t = v->NextObject();
  t.Kind = vokBox;
  t.X1 = 20, t.Y1 = 20, t.X2 = 60, t.Y2 = 50;
  const hobj box = v->AppendObject(t);
  v->AddToSelection(box);
  Pump();
  const TPoint p = At(v, 40, 20);
  Clock().Advance(GetDoubleClickTime() + 1);
  H().Click(p.X, p.Y);
  Pump();
  H().MouseDown(p.X, p.Y);  // the double click's press, held
  Pump();
  ASSERT_TRUE(v->MouseCapture());
  MoveTo(v, 20, 20);
  EXPECT_EQ(v->Cursor(), crSizeNWSE);
  EXPECT_EQ(Box(v, box), (TRect{20, 20, 60, 50}));
  Up(v, 20, 20);
}

TEST_F(VectMouse, CursorsOverGripsAndCtrlKeepsALineLevel) {
  TImgVect* v = View(TIEVectInteract{VI::viEditObjects});
  TIEVectObject t = v->NextObject();
  t.Kind = vokBox;
  t.X1 = 20, t.Y1 = 20, t.X2 = 60, t.Y2 = 50;
  v->AddToSelection(v->AppendObject(t));
  struct Case {
    TPoint At;
    TCursor Cursor;
  } cases[] = {{{20, 20}, crSizeNWSE}, {{60, 20}, crSizeNESW}, {{40, 20}, crSizeNS},
               {{20, 35}, crSizeWE},   {{60, 35}, crSizeWE},   {{90, 90}, crDefault}};
  for (const Case& c : cases) {
    MoveTo(v, c.At.X, c.At.Y);
    EXPECT_EQ(v->Cursor(), c.Cursor) << c.At.X << "," << c.At.Y;
  }
  v->ClearObjects();
  t.Kind = vokLine;
  t.X1 = 20, t.Y1 = 20, t.X2 = 60, t.Y2 = 20;
  const hobj line = v->AppendObject(t);
  v->AddToSelection(line);
  H().KeyDown(VK_CONTROL);
  Drag(v, {60, 20}, {80, 26});
  H().KeyUp(VK_CONTROL);
  Pump();
  EXPECT_EQ(Box(v, line), (TRect{20, 20, 80, 20}));
}

// A drag with the right button creates nothing and ends with the button: no
// rubber shape or hint is left on the window, and the view draws in final
// quality again.
TEST_F(VectMouse, ARightButtonDragLeavesNoTrace) {
  for (VI mode : {VI::viNewBox, VI::viNewEllipse, VI::viDragLength}) {
    SCOPED_TRACE(int(mode));
    TImgVect* v = View(TIEVectInteract{mode});
    const std::vector<TColor> before = Pixels(v);
    Clock().Advance(GetDoubleClickTime() + 1);
    const TPoint from = At(v, 10, 10), to = At(v, 60, 40);
    H().MouseDown(from.X, from.Y, TRawButton::Right);
    Pump();
    MoveTo(v, 35, 25);
    MoveTo(v, 60, 40);
    H().MouseUp(to.X, to.Y, TRawButton::Right);
    Pump();
    EXPECT_FALSE(v->Dragging);
    EXPECT_EQ(v->CreationKind(), vokNone);
    EXPECT_FALSE(v->HintOn());
    EXPECT_EQ(v->ObjectCount(), 0);
    EXPECT_EQ(Pixels(v), before);
    delete v;
  }
}

// A right-button drag on a grip moves or resizes the selection as a left one
// does and ends with the button: the change is told once, and nothing of the
// press is left, so a left click on a grip keeps the selection and the next
// drag is told before and after again.
TEST_F(VectMouse, ARightButtonGripDragFinishesTheEdit) {
  struct Case {
    const char* What;
    TPoint From, To;
    TRect A, B;  // both selected objects afterwards
    TPoint GripOfB;
  } cases[] = {
      {"move", {30, 30}, {35, 30}, {25, 20, 45, 40}, {65, 60, 85, 80}, {85, 60}},
      {"resize past the other corner", {20, 20}, {50, 55}, {40, 40, 50, 55}, {80, 80, 90, 95}, {90, 80}},
      {"resize by a side corner", {40, 20}, {45, 10}, {20, 10, 45, 40}, {60, 50, 85, 80}, {85, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TImgVect* v = View(TIEVectInteract{VI::viEditObjects});
    TIEVectObject t = v->NextObject();
    t.Kind = vokBox;
    t.BrushStyle = TBrushStyle::bsSolid;
    t.X1 = 20, t.Y1 = 20, t.X2 = 40, t.Y2 = 40;
    const hobj a = v->AppendObject(t);
    t.X1 = 60, t.Y1 = 60, t.X2 = 80, t.Y2 = 80;
    const hobj b = v->AppendObject(t);
    v->AddToSelection(a);
    v->AddToSelection(b);
    int32_t before = 0, changed = 0;
    v->OnBeforeVectorialChanged = [&](TObject*) { ++before; };
    v->OnVectorialChanged = [&](TObject*) { ++changed; };
    RightDrag(v, c.From, c.To);
    EXPECT_EQ(Box(v, a), c.A);
    EXPECT_EQ(Box(v, b), c.B);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(v->HeldGrip(), 0);
    EXPECT_FALSE(v->DeferredSelect());
    EXPECT_FALSE(v->Dragging);
    Drag(v, c.GripOfB, c.GripOfB);
    EXPECT_EQ(v->Selection(), (std::vector<hobj>{a, b})) << "a click on a grip selects nothing";
    Drag(v, c.GripOfB, {c.GripOfB.X, c.GripOfB.Y - 5});
    EXPECT_EQ(before, 2);
    EXPECT_EQ(changed, 2);
    delete v;
  }
}

// A polyline point dragged with the right button is told as a left drag's.
TEST_F(VectMouse, ARightButtonPointDragIsTold) {
  TImgVect* v = View(TIEVectInteract{VI::viEditPolyline});
  TIEVectObject t = v->NextObject();
  t.Kind = vokPolyline;
  t.X1 = t.Y1 = 0, t.X2 = t.Y2 = 99;
  t.PointsBox = TRect{0, 0, 99, 99};
  t.Points = {{10, 20}, {90, 20}};
  const hobj h = v->AppendObject(t);
  v->AddToSelection(h);
  v->Invalidate();
  Pump();
  int32_t changed = 0;
  v->OnVectorialChanged = [&](TObject*) { ++changed; };
  RightDrag(v, {90, 20}, {90, 50});
  EXPECT_EQ(v->ObjectOf(h)->Points.back(), (TPoint{90, 50}));
  EXPECT_EQ(changed, 1);
  delete v;  // before what its handler counts into
}

// The double click that opens a text for editing clicks once.
TEST_F(VectMouse, ADoubleClickThatEditsATextClicksOnce) {
  TImgVect* v = View(TIEVectInteract{VI::viEditObjects});
  TIEVectObject t = v->NextObject();
  t.Kind = vokText;
  t.X1 = 20, t.Y1 = 20, t.X2 = 80, t.Y2 = 40;
  t.Text = String("abc");
  const hobj h = v->AppendObject(t);
  int32_t clicks = 0;
  v->OnObjectClick = [&](TObject*, int32_t H) { clicks += H == h; };
  Clock().Advance(GetDoubleClickTime() + 1);
  const TPoint p = At(v, 50, 30);
  H().DoubleClick(p.X, p.Y);
  Pump();
  ASSERT_TRUE(v->IsEditingText());
  EXPECT_EQ(clicks, 1);
}

// With selection on the press off, a click in polyline editing that edits no
// point picks the polyline under it.
TEST_F(VectMouse, AClickInPolylineEditingSelectsAnotherPolyline) {
  TImgVect* v = View(TIEVectInteract{VI::viEditPolyline});
  v->SelectOnMouseDown = false;
  TIEVectObject t = v->NextObject();
  t.Kind = vokPolyline;
  t.X1 = t.Y1 = 0, t.X2 = t.Y2 = 99;
  t.PointsBox = TRect{0, 0, 99, 99};
  t.Points = {{10, 20}, {90, 20}};
  const hobj a = v->AppendObject(t);
  t.Points = {{10, 70}, {90, 70}};
  const hobj b = v->AppendObject(t);
  v->AddToSelection(a);
  v->Invalidate();
  Pump();
  ClickAt(v, 50, 70);
  EXPECT_EQ(v->Selection(), std::vector<hobj>{b});
  EXPECT_EQ(v->ObjectOf(a)->Points.size(), 2u);
  EXPECT_EQ(v->ObjectOf(b)->Points.size(), 2u);
}

// A handler that frees the view on the way of a press, a drag, a hover or a
// release ends the gesture there: nothing of the view is touched after it
// (ASan), and the form goes on. Driven at screen points taken before.
TEST_F(VectMouse, AHandlerFreeingTheViewEndsTheGesture) {
  using TFree = std::function<void()>;
  struct TCase {
    const char* Name;
    VI Mode;
    bool Selected;
    std::function<void(TImgVect*, TFree)> Hook;
    std::vector<TPoint> Path;  // a press, moves, a release; one point: a hover
  };
  const std::vector<TPoint> click{{25, 25}, {25, 25}}, move{{25, 25}, {30, 30}, {35, 35}};
  const TCase cases[] = {
      {"OnSelectObject of a click", VI::viEditObjects, false,
       [](TImgVect* V, TFree F) { V->OnSelectObject = [F](TObject*) { F(); }; }, click},
      {"OnBeforeVectorialChanged of a move", VI::viEditObjects, true,
       [](TImgVect* V, TFree F) { V->OnBeforeVectorialChanged = [F](TObject*) { F(); }; }, move},
      {"OnVectorialChanged at a move's end", VI::viEditObjects, true,
       [](TImgVect* V, TFree F) { V->OnVectorialChanged = [F](TObject*) { F(); }; }, move},
      {"OnObjectOver",
       VI::viEditObjects,
       false,
       [](TImgVect* V, TFree F) { V->OnObjectOver = [F](TObject*, hobj) { F(); }; },
       {{25, 25}}},
      {"OnObjectClick", VI::viEditObjects, true,
       [](TImgVect* V, TFree F) { V->OnObjectClick = [F](TObject*, hobj) { F(); }; }, click},
      {"OnVectorialChanged of a new box",
       VI::viNewBox,
       false,
       [](TImgVect* V, TFree F) { V->OnVectorialChanged = [F](TObject*) { F(); }; },
       {{50, 50}, {60, 60}, {70, 70}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TImgVect* v = View(TIEVectInteract{c.Mode});
    TIEVectObject t = v->NextObject();
    t.Kind = vokBox;
    t.BrushStyle = TBrushStyle::bsSolid;
    t.X1 = 10, t.Y1 = 10, t.X2 = 40, t.Y2 = 40;
    const hobj h = v->AppendObject(t);
    if (c.Selected) v->AddToSelection(h);
    Pump();
    const TPoint o = At(v, 0, 0);
    int32_t calls = 0;
    c.Hook(v, [&calls, v] {
      if (++calls == 1) delete v;
    });
    Clock().Advance(GetDoubleClickTime() + 1);
    if (c.Path.size() == 1) {
      H().MouseMove(o.X + c.Path[0].X, o.Y + c.Path[0].Y);
      Pump();
    } else {
      H().MouseDown(o.X + c.Path.front().X, o.Y + c.Path.front().Y);
      Pump();
      for (size_t i = 1; i < c.Path.size(); ++i) {
        H().MouseMove(o.X + c.Path[i].X, o.Y + c.Path[i].Y);
        Pump();
      }
      H().MouseUp(o.X + c.Path.back().X, o.Y + c.Path.back().Y);
      Pump();
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Form->ControlCount(), 0);
    ClickAt(Form.get(), 5, 5);
  }
}
