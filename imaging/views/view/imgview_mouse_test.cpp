/*
 * Tests the mouse, wheel and key handling of TImgView by building a view on a form, feeding
 * synthetic input through H() and Pump(), and checking the resulting zoom, view origin, selection,
 * layer positions, cursor and event counts. The ImgViewMouse helpers turn view-local points into
 * screen points with At before each event, then pump so the view has handled it before anything is
 * checked. Most tests are tables run under SCOPED_TRACE. The last test frees the view from inside
 * its own handlers and checks that the gesture stops there.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "imaging/views/view/imgview.h"
#include "imaging/views/view/imgview_testing.h"
#include "platform/rtl/clock.h"

namespace {

using MI = TIEMouseInteractItems;

// Fixture helpers that take coordinates in the view's client space and drive the form's input
// through H().
class ImgViewMouse : public TImgViewTest {
 public:
  // The interaction is set before ShowForm, so the view is already in its final mode when it first
  // receives input.
  TImgView* Shown(int32_t ClientW, int32_t ClientH, int32_t W, int32_t H, TIEMouseInteract Interact) {
    TImgView* view = MakeView(ClientW, ClientH);
    SetImage(view, W, H);
    view->SetMouseInteract(Interact);
    ShowForm();
    return view;
  }
  // At maps the view-local point to the screen point that H() expects. Pump processes the press
  // before the caller inspects the view.
  void Down(TImgView* V, int32_t X, int32_t Y) {
    const TPoint p = At(V, X, Y);
    H().MouseDown(p.X, p.Y);
    Pump();
  }
  void Up(TImgView* V, int32_t X, int32_t Y) {
    const TPoint p = At(V, X, Y);
    H().MouseUp(p.X, p.Y);
    Pump();
  }
  // Path must hold at least one point. The first point is the press, every later point is a move,
  // and the release repeats the last point. Moving the clock past the double-click time keeps this
  // press from pairing with an earlier click.
  void Drag(TImgView* V, std::initializer_list<TPoint> Path) {
    const TPoint* p = Path.begin();
    Clock().Advance(GetDoubleClickTime() + 1);
    Down(V, p->X, p->Y);
    for (++p; p != Path.end(); ++p) MoveTo(V, p->X, p->Y);
    Up(V, (Path.end() - 1)->X, (Path.end() - 1)->Y);
  }
};

// SetMouseInteract removes conflicting items, and the items that are new compared with the current
// set decide which ones stay. For example, with {miSelect} current, adding miSelectPolygon drops
// miSelect. When nothing is new, as in the last case, the value is kept as given.
TEST_F(ImgViewMouse, InteractionRulesTrimInOrder) {
  struct TCase {
    const char* Name;
    TIEMouseInteract Current, Value, Expected;
  };
  const TCase cases[] = {
      {"select and select-zoom together keep select", {}, {MI::miSelect, MI::miSelectZoom}, {MI::miSelect}},
      {"scroll new keeps zoom", {}, {MI::miZoom, MI::miScroll, MI::miSelect}, {MI::miZoom, MI::miScroll}},
      {"polygon new",
       {MI::miSelect},
       {MI::miSelect, MI::miSelectPolygon, MI::miZoom},
       {MI::miZoom, MI::miSelectPolygon}},
      {"circle before lasso", {}, {MI::miSelectCircle, MI::miSelectLasso}, {MI::miSelectCircle}},
      {"lasso new", {MI::miSelectCircle}, {MI::miSelectCircle, MI::miSelectLasso}, {MI::miSelectLasso}},
      {"select-zoom new", {MI::miSelect}, {MI::miSelect, MI::miSelectZoom}, {MI::miSelectZoom}},
      {"zoom new drops wand and layers", {}, {MI::miZoom, MI::miSelectMagicWand, MI::miMoveLayers}, {MI::miZoom}},
      {"wand new stands alone", {MI::miZoom}, {MI::miZoom, MI::miSelectMagicWand}, {MI::miSelectMagicWand}},
      {"layers present keep only layers",
       {MI::miZoom, MI::miScroll},
       {MI::miZoom, MI::miScroll, MI::miMoveLayers},
       {MI::miMoveLayers}},
      {"select new wins over layers",
       {MI::miMoveLayers},
       {MI::miMoveLayers, MI::miResizeLayers, MI::miSelect},
       {MI::miSelect}},
      {"old items untouched", {MI::miZoom, MI::miScroll}, {MI::miScroll}, {MI::miScroll}},
  };
  TImgView* view = MakeView(50, 50);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The field is written directly so that each case's starting set is in place without running
    // the trimming on it.
    view->FMouseInteract = c.Current;
    view->SetMouseInteract(c.Value);
    EXPECT_EQ(view->MouseInteract(), c.Expected);
  }
}

TEST_F(ImgViewMouse, ClickZoomSteps) {
  TImgView* view = Shown(200, 200, 1000, 1000, {MI::miZoom});
  struct TCase {
    double From;
    TRawButton Button;
    double To;
  };
  // A left click moves to the next larger step and a right click to the next smaller one. For
  // example, 75 goes to 100 and 250 goes to 150. A zoom of 2 is not lowered any further.
  const TCase cases[] = {{75, TRawButton::Left, 100},   {100, TRawButton::Left, 200},  {33, TRawButton::Left, 50},
                         {250, TRawButton::Right, 150}, {150, TRawButton::Right, 100}, {40, TRawButton::Right, 33},
                         {2, TRawButton::Right, 2}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.From);
    view->SetZoom(c.From);
    ClickAt(view, 100, 100, c.Button);
    EXPECT_EQ(view->Zoom(), c.To);
  }
  double asked = 0;
  // The handler receives the proposed zoom by reference, 200 for a left click at 100, and the view
  // applies whatever value the handler leaves in it.
  view->OnZoomIn = [&](TObject*, double& Z) {
    asked = Z;
    Z = 300;
  };
  view->SetZoom(100);
  ClickAt(view, 100, 100);
  EXPECT_EQ(asked, 200);
  EXPECT_EQ(view->Zoom(), 300) << "OnZoomIn decides";

  // A 1 x 1 image counts as empty here, so a click leaves the zoom at 100.
  TImgView* empty = Shown(100, 100, 1, 1, {MI::miZoom});
  ClickAt(empty, 50, 50);
  EXPECT_EQ(empty->Zoom(), 100) << "an empty image is not zoomed";
}

TEST_F(ImgViewMouse, WheelZoomsOrScrolls) {
  TImgView* view = Shown(100, 100, 400, 400, {MI::miScroll});
  view->SetFocus();
  const auto wheel = [&](int32_t Delta) {
    const TPoint p = At(view, 50, 50);
    H().Wheel(p.X, p.Y, Delta);
    Pump();
  };
  struct TCase {
    const char* Name;
    TIEMouseWheelAction Action;
    TIEMouseWheelVariation Variation;
    bool Invert;
    double From;
    int32_t Delta;
    double To;
  };
  using A = TIEMouseWheelAction;
  using V = TIEMouseWheelVariation;
  // A negative delta zooms in. A percentage step is 8 % of the current zoom, so 100 becomes 108
  // and 50 becomes 54. At 5 the 8 % step is 0.4, so the minimum of 1 applies and the result is 6.
  // An absolute step adds 8 at any zoom, so 50 becomes 58. InvertDirection turns -120 into a zoom
  // out.
  const TCase cases[] = {
      {"toward the user zooms in", A::iemwZoom, V::iemwPercentage, false, 100, -120, 108},
      {"away zooms out", A::iemwZoom, V::iemwPercentage, false, 100, 120, 92},
      {"percent of 50", A::iemwZoom, V::iemwPercentage, false, 50, -120, 54},
      {"at least 1", A::iemwZoom, V::iemwPercentage, false, 5, -120, 6},
      {"absolute", A::iemwZoom, V::iemwAbsolute, false, 50, -120, 58},
      {"inverted", A::iemwZoom, V::iemwPercentage, true, 100, -120, 92},
      {"action none", A::iemwNone, V::iemwPercentage, false, 100, -120, 100},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    view->WheelParams.Action = c.Action;
    view->WheelParams.Variation = c.Variation;
    view->WheelParams.InvertDirection = c.Invert;
    view->SetZoom(c.From);
    wheel(c.Delta);
    EXPECT_EQ(view->Zoom(), c.To);
  }
  // The parameters are reset to their defaults so that the scroll checks do not inherit the last
  // zoom case. A wheel scroll moves only the vertical origin.
  view->WheelParams = TIEMouseWheelParams();
  view->WheelParams.Action = TIEMouseWheelAction::iemwScroll;
  view->SetZoom(100);
  view->SetViewOrigin(0, 0);
  wheel(-120);
  EXPECT_EQ(view->ViewOriginY(), 8) << "8 % of the view height down";
  EXPECT_EQ(view->ViewOriginX(), 0);
  view->WheelParams.Variation = TIEMouseWheelVariation::iemwAbsolute;
  // In absolute mode at zoom 300 one notch moves the origin by 8 x 3 = 24.
  view->SetZoom(300);
  view->SetViewOrigin(0, 0);
  wheel(-120);
  EXPECT_EQ(view->ViewOriginY(), 24) << "Value x Trunc(ZoomFactor)";
  // With AutoFit on, a wheel zoom leaves the fitted zoom as it is.
  view->SetAutoFit(true);
  const double fitted = view->Zoom();
  view->WheelParams.Action = TIEMouseWheelAction::iemwZoom;
  wheel(-120);
  EXPECT_EQ(view->Zoom(), fitted) << "nothing while AutoFit is on";
}

TEST_F(ImgViewMouse, ScrollDragReleasedOutsideSetsTheFinalOrigin) {
  TImgView* view = Shown(100, 100, 400, 400, {MI::miScroll});
  // HasOwner is set because cursor changes depend on it, as the orphan case in the cursor test
  // shows.
  view->HasOwner = true;
  Down(view, 50, 50);
  EXPECT_EQ(view->ShownCursor, 1782);
  // The picture follows the mouse. Moving from (50, 50) to (30, 35) raises the origin by (20, 15).
  MoveTo(view, 30, 35);
  EXPECT_EQ(view->ViewOriginX(), 20);
  EXPECT_EQ(view->ViewOriginY(), 15);
  // The last move and the release are outside the client area, and the origin still follows: 50 +
  // 20 = 70 and 50 + 10 = 60.
  MoveTo(view, -20, -10);
  Up(view, -20, -10);
  EXPECT_EQ(view->ViewOriginX(), 70);
  EXPECT_EQ(view->ViewOriginY(), 60);
  EXPECT_EQ(view->ShownCursor, crDefault) << "the configured cursor returns";
}

TEST_F(ImgViewMouse, RectangleDragSelectsOnce) {
  TImgView* view = Shown(100, 100, 100, 100, {MI::miSelect});
  int32_t changes = 0, changing = 0;
  view->OnSelectionChange = [&](TObject*) { ++changes; };
  view->OnSelectionChanging = [&](TObject*) { ++changing; };
  // The moves fire OnSelectionChanging at least twice, but OnSelectionChange fires only once, at
  // release. The rectangle from (10, 10) to (40, 30) includes its start point and excludes (50,
  // 20).
  Drag(view, {{10, 10}, {20, 15}, {40, 30}});
  EXPECT_EQ(changes, 1);
  EXPECT_GE(changing, 2);
  EXPECT_TRUE(view->HasSelection());
  EXPECT_FALSE(view->RectSelecting);
  EXPECT_TRUE(view->SelectionMask()->IsPointInside(25, 20));
  EXPECT_TRUE(view->SelectionMask()->IsPointInside(10, 10));
  EXPECT_FALSE(view->SelectionMask()->IsPointInside(50, 20));
  // SelectionBase may change during the drag, but it reads iesbClientArea again once the gesture
  // ends.
  EXPECT_EQ(view->SelectionBase, TIESelectionBase::iesbClientArea) << "restored";

  // A click without a move clears it.
  ClickAt(view, 80, 80);
  // Clearing the selection counts as a second change.
  EXPECT_FALSE(view->HasSelection());
  EXPECT_EQ(changes, 2);
}

TEST_F(ImgViewMouse, PolygonClosedByDoubleClick) {
  TImgView* view = Shown(100, 100, 100, 100, {MI::miSelectPolygon});
  int32_t changes = 0;
  view->OnSelectionChange = [&](TObject*) { ++changes; };
  // Each single click adds a vertex and keeps PolygonSelecting set. Moving the mouse only updates
  // LastMouseX and LastMouseY for the rubber band.
  ClickAt(view, 10, 10);
  ClickAt(view, 60, 10);
  EXPECT_TRUE(view->PolygonSelecting);
  MoveTo(view, 40, 50);
  EXPECT_EQ(view->LastMouseX, 40) << "the rubber band follows";
  // The double click adds a third vertex at (40, 50) and closes the triangle (10,10), (60,10),
  // (40,50). (40, 20) lies inside it and (15, 40) lies outside. The whole polygon fires one change
  // event.
  Clock().Advance(GetDoubleClickTime() + 1);
  const TPoint p = At(view, 40, 50);
  H().DoubleClick(p.X, p.Y);
  Pump();
  EXPECT_FALSE(view->PolygonSelecting);
  EXPECT_EQ(view->GetSelectionPointCount(), 3);
  EXPECT_TRUE(view->SelectionMask()->IsPointInside(40, 20));
  EXPECT_FALSE(view->SelectionMask()->IsPointInside(15, 40));
  EXPECT_EQ(changes, 1);
}

TEST_F(ImgViewMouse, LayerDragNotifiesMovesThenTheEnd) {
  TImgView* view = MakeView(100, 100);
  SetImage(view, 100, 100);
  // The expected positions below depend on layer 1 keeping the 20 x 20 size and (10, 10) position
  // set here.
  view->SetCenter(false);
  view->SetSyncLayerExtent(false);
  view->AddLayer();
  view->GetIEBitmap()->Allocate(20, 20, TIEPixelFormat::ie24RGB);
  view->GetLayer(1)->PosX = view->GetLayer(1)->PosY = 10;
  view->SetMouseInteract({MI::miMoveLayers});
  view->SetCurrentLayer(0);
  ShowForm();
  std::vector<int32_t> events;
  // Each event is encoded as Layer * 10 + Event, so 13 means layer 1 with event 3.
  view->OnLayerNotify = [&](TObject*, int32_t Layer, TIELayerEvent Event) { events.push_back(Layer * 10 + Event); };
  // The press at (15, 15) lands inside layer 1. The drag adds (10, 3) to the layer's position,
  // giving (20, 13), and the two moves report event 3 twice. After release MovingLayer returns to
  // -1.
  Drag(view, {{15, 15}, {20, 15}, {25, 18}});
  EXPECT_EQ(events, (std::vector<int32_t>{10, 13, 13, 11})) << "current, moving, moving, moved";
  EXPECT_EQ(view->GetLayer(1)->PosX, 20);
  EXPECT_EQ(view->GetLayer(1)->PosY, 13);
  EXPECT_EQ(view->MovingLayer, -1);

  // A locked layer becomes current but stays.
  view->GetLayer(1)->Locked = true;
  view->SetCurrentLayer(0);
  events.clear();
  // Layer 1 now spans (20, 13) to (40, 33), so (25, 25) hits it. A locked layer reports only the
  // current and moved events, and its position is unchanged.
  Drag(view, {{25, 25}, {35, 35}});
  EXPECT_EQ(view->CurrentLayer, 1);
  EXPECT_EQ(view->GetLayer(1)->PosX, 20);
  EXPECT_EQ(events, (std::vector<int32_t>{10, 11}));
}

TEST_F(ImgViewMouse, AutoScrollPacesItsStepsToTheEdge) {
  struct TCase {
    const char* Name;
    TPoint Mouse;
    int32_t Step;
    bool Vertical;
  };
  // Step is the origin change per autoscroll tick. It depends on how far the mouse is past the
  // edge: 1 pixel gives 15, 5 pixels give 20, and 60 or more give 30.
  const TCase cases[] = {
      {"just past the right edge", {105, 50}, 20, false},
      {"far past it", {300, 50}, 30, false},
      {"below: half the distance", {50, 160}, 30, true},
      {"just below", {50, 101}, 15, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A 100 x 100 client over a 400 x 400 image has a maximum origin of 300, which is where every
    // case must end.
    TImgView* view = Shown(100, 100, 400, 400, {MI::miSelect});
    std::vector<std::pair<int32_t, uint32_t>> steps;
    view->OnViewChange = [&](TObject*, int32_t) {
      steps.emplace_back(c.Vertical ? view->ViewOriginY() : view->ViewOriginX(), GetTickCount());
    };
    Clock().Advance(1000);
    Down(view, 50, 50);
    MoveTo(view, 60, 60);
    MoveTo(view, c.Mouse.X, c.Mouse.Y);
    Up(view, c.Mouse.X, c.Mouse.Y);
    ASSERT_FALSE(steps.empty());
    int32_t last = 0;
    // Every step is positive and at most Step. A step that does not reach 300 must equal Step
    // exactly, so only the final step can be shorter. Consecutive steps are 25 ticks apart.
    for (size_t i = 0; i < steps.size(); ++i) {
      const int32_t d = steps[i].first - last;
      EXPECT_GT(d, 0);
      EXPECT_LE(d, c.Step);
      if (steps[i].first < 300) {
        EXPECT_EQ(d, c.Step) << i;
      }
      if (i > 0) {
        EXPECT_EQ(steps[i].second - steps[i - 1].second, 25u) << i;
      }
      last = steps[i].first;
    }
    EXPECT_EQ(last, 300) << "ends at the maximum origin";
    EXPECT_FALSE(view->InAutoScroll);
    delete view;
  }
}

TEST_F(ImgViewMouse, NavigationKeysAreClaimedWithTheirKeyUp) {
  TImgView* view = Shown(100, 100, 100, 100, {MI::miScroll});
  view->SetFocus();
  int32_t keyUps = 0, keyUpsAtDown = -1;
  view->OnKeyUp = [&](TObject*, uint16_t&, TShiftState) { ++keyUps; };
  view->OnKeyDown = [&](TObject*, uint16_t&, TShiftState) { keyUpsAtDown = keyUps; };
  // Each of the eight codes 33 to 40 is claimed, and every claim runs the key-up handling once.
  for (uint16_t key = 33; key <= 40; ++key) {
    SCOPED_TRACE(key);
    EXPECT_EQ(view->Perform(CM_WANTSPECIALKEY, key, 0), 1);
  }
  EXPECT_EQ(keyUps, 8) << "each claim runs the key-up handling";
  // VK_RETURN is not claimed unless OnSpecialKey sets Handled, as the last check shows.
  EXPECT_EQ(view->Perform(CM_WANTSPECIALKEY, VK_RETURN, 0), 0);
  keyUps = 0;
  Press(VK_LEFT);
  // keyUpsAtDown captures the key-up count at the moment of the key-down. A value of 1 shows that
  // OnKeyUp ran when the key was claimed, before OnKeyDown.
  EXPECT_EQ(keyUpsAtDown, 1) << "OnKeyUp fired at the claim, before the key-down";
  bool asked = false;
  view->OnSpecialKey = [&](TObject*, uint16_t Key, bool& Handled) {
    asked = true;
    Handled = Key == VK_RETURN;
  };
  EXPECT_EQ(view->Perform(CM_WANTSPECIALKEY, VK_RETURN, 0), 1);
  EXPECT_TRUE(asked);
}

TEST_F(ImgViewMouse, CursorsFollowGripsAndShift) {
  TImgView* view = Shown(100, 100, 100, 100, {MI::miSelect});
  view->HasOwner = true;
  view->SelectionBase = TIESelectionBase::iesbBitmap;
  // The selection spans bitmap pixels 20 to 61. Corners show diagonal sizing cursors, edge
  // midpoints show horizontal or vertical ones, the inside shows crSizeAll and outside shows
  // crDefault.
  view->SelectRect(20, 20, 61, 61, 0);
  struct TCase {
    TPoint At;
    TCursor Cursor;
  };
  const TCase cases[] = {{{20, 20}, crSizeNWSE}, {{61, 20}, crSizeNESW}, {{61, 61}, crSizeNWSE}, {{20, 40}, crSizeWE},
                         {{40, 20}, crSizeNS},   {{40, 40}, crSizeAll},  {{90, 90}, crDefault}};
  for (const TCase& c : cases) {
    MoveTo(view, c.At.X, c.At.Y);
    EXPECT_EQ(view->ShownCursor, c.Cursor) << c.At.X << "," << c.At.Y;
  }
  view->SetCursor(1785);
  view->SetFocus();
  // Holding Shift swaps the configured cursor 1785 for 1791, and releasing Shift brings 1785 back.
  H().KeyDown(VK_SHIFT);
  Pump();
  EXPECT_EQ(view->ShownCursor, 1791);
  H().KeyUp(VK_SHIFT);
  Pump();
  EXPECT_EQ(view->ShownCursor, 1785);

  // The same setup with HasOwner false leaves the cursor at crDefault even over a selection.
  TImgView* orphan = Shown(50, 50, 100, 100, {MI::miSelect});
  orphan->HasOwner = false;
  orphan->SelectionBase = TIESelectionBase::iesbBitmap;
  orphan->SelectRect(0, 0, 40, 40, 0);
  MoveTo(orphan, 20, 20);
  EXPECT_EQ(orphan->ShownCursor, crDefault) << "a view without an owner keeps its cursor";
}

// A handler that frees the view in the middle of a gesture ends the gesture
// there: nothing of the view is touched after it (ASan), and the form goes on.
// The gestures are driven at screen points taken before: the view may be gone.
TEST_F(ImgViewMouse, AHandlerFreeingTheViewEndsTheGesture) {
  using TFree = std::function<void()>;
  // Hook installs a handler on the fresh view that calls F. Drive replays the gesture at screen
  // points relative to the origin captured before the hook runs.
  struct TCase {
    const char* Name;
    TIEMouseInteract Interact;
    std::function<void(TImgView*, TFree)> Hook;
    std::function<void(ImgViewMouse*, TPoint)> Drive;
  };
  // From (20, 20) to (70, 70), or back for a scroll to move the picture.
  const auto dragFrom = [](int32_t From, int32_t To) {
    return [From, To](ImgViewMouse* T, TPoint O) {
      T->Clock().Advance(GetDoubleClickTime() + 1);
      T->H().MouseDown(O.X + From, O.Y + From);
      T->Pump();
      for (const int32_t d : {(From + To) / 2, To}) {
        T->H().MouseMove(O.X + d, O.Y + d);
        T->Pump();
      }
      T->H().MouseUp(O.X + To, O.Y + To);
      T->Pump();
    };
  };
  const auto drag = dragFrom(20, 70);
  const TCase cases[] = {
      {"OnMouseDown",
       {MI::miSelect},
       [](TImgView* V, TFree F) {
         V->OnMouseDown = [F](TObject*, TMouseButton, TShiftState, int32_t, int32_t) { F(); };
       },
       drag},
      {"OnBeforeSelectionChange",
       {MI::miSelect},
       [](TImgView* V, TFree F) { V->OnBeforeSelectionChange = [F](TObject*) { F(); }; },
       drag},
      {"OnSelectionChanging",
       {MI::miSelect},
       [](TImgView* V, TFree F) { V->OnSelectionChanging = [F](TObject*) { F(); }; },
       drag},
      {"OnSelectionChange",
       {MI::miSelect},
       [](TImgView* V, TFree F) { V->OnSelectionChange = [F](TObject*) { F(); }; },
       drag},
      {"OnMouseInSel",
       {MI::miSelect},
       [](TImgView* V, TFree F) {
         V->SelectionBase = TIESelectionBase::iesbBitmap;
         // Moving to (40, 40) puts the mouse inside this 10 to 90 selection, which is what raises
         // OnMouseInSel.
         V->SelectRect(10, 10, 90, 90, 0);
         V->OnMouseInSel = [F](TObject*) { F(); };
       },
       [](ImgViewMouse* T, TPoint O) {
         T->H().MouseMove(O.X + 40, O.Y + 40);
         T->Pump();
       }},
      {"OnViewChange of a scroll",
       {MI::miScroll},
       [](TImgView* V, TFree F) { V->OnViewChange = [F](TObject*, int32_t) { F(); }; },
       dragFrom(70, 20)},
      {"OnZoomIn of the wheel",
       {MI::miScroll},
       [](TImgView* V, TFree F) { V->OnZoomIn = [F](TObject*, double&) { F(); }; },
       [](ImgViewMouse* T, TPoint O) {
         T->H().Wheel(O.X + 50, O.Y + 50, -120);
         T->Pump();
       }},
      {"OnLayerNotify of a layer drag",
       {MI::miMoveLayers},
       [](TImgView* V, TFree F) {
         V->SetCenter(false);
         V->SetSyncLayerExtent(false);
         V->AddLayer();
         V->GetIEBitmap()->Allocate(40, 40, TIEPixelFormat::ie24RGB);
         V->SetCurrentLayer(0);
         V->OnLayerNotify = [F](TObject*, int32_t, TIELayerEvent Event) {
           // Event 3 is the one reported during moves, so the view is freed in the middle of the
           // drag rather than when the layer becomes current.
           if (Event == 3) F();
         };
       },
       drag},
      {"OnKeyDown",
       {MI::miSelect},
       [](TImgView* V, TFree F) {
         V->SetFocus();
         V->OnKeyDown = [F](TObject*, uint16_t&, TShiftState) { F(); };
       },
       [](ImgViewMouse* T, TPoint) { T->Press(VK_SHIFT, hkShift); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TImgView* view = Shown(100, 100, 400, 400, c.Interact);
    // The origin is taken before the hook because At cannot be called once the view has been
    // freed.
    const TPoint origin = At(view, 0, 0);
    int32_t calls = 0;
    // F deletes the view only on its first call. Any later handler call would only raise calls and
    // fail the check for exactly one.
    c.Hook(view, [&calls, view] {
      if (++calls == 1) delete view;
    });
    // Pumping here lets messages queued by the hook's setup run before the gesture starts.
    Pump();
    c.Drive(this, origin);
    EXPECT_EQ(calls, 1);
    // The freed view has left the form. The click afterwards checks that the form still handles
    // input.
    EXPECT_EQ(Form->ControlCount(), 0);
    ClickAt(Form.get(), 5, 5);
  }
}

}  // namespace
