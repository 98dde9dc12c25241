// Mouse and keyboard of the image view: the interaction set and its
// exclusivity rules, button-down, move and button-up dispatch, click zoom,
// the wheel, edge auto-scrolling, cursors and the keys the view claims.
#include <algorithm>

#include "imaging/model/pixels/ieroutines.h"
#include "imaging/model/processing/ieview.h"
#include "imaging/views/view/imgview.h"
#include "imaging/views/view/imgview_internal.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/clock.h"
#include "platform/vcl/messages.h"

namespace {

using MI = TIEMouseInteractItems;

// Screen cursors of the view's states.
constexpr TCursor kCursorDragImage = 1782;
constexpr TCursor kCursorSelect = 1785;
constexpr TCursor kCursorSelectAdd = 1791;
constexpr TCursor kCursorPolygon = 1793;
constexpr TCursor kCursorPolygonAdd = 1794;

// Click-zoom percentages below 100, ascending, for NextZoomIn; from 100 upward the steps are whole
// hundreds.
constexpr double kZoomInSteps[] = {2, 5, 10, 25, 33, 50, 75, 100};
// The same steps descending, for NextZoomOut.
constexpr double kZoomOutSteps[] = {100, 75, 50, 33, 25, 10, 5, 2};

// Largest shift, in pixels per axis, of one auto-scroll pass.
constexpr int32_t kAutoScrollLimit = 30;
// Shortest time in milliseconds one auto-scroll pass takes; faster passes sleep for the rest.
constexpr uint32_t kAutoScrollPace = 25;

// Polygon point lists hold this pair between separate polygons, so it is never a real vertex to
// constrain from.
bool IsSeparator(const TPoint& P) { return P.X == IEPolygonSeparator && P.Y == IEPolygonSeparator; }

// The auto-scroll step of one axis: 0 inside the drawn area, at least Least
// pixels past an edge.
int32_t EdgeStep(int32_t P, int32_t Offset, int32_t Drawn, int32_t Least, bool Half) {
  // With Offset 10, Drawn 100 and Least 20, last is 109. P 50 gives 0, P 120 gives max(20, 11) =
  // 20, and P 150 gives 41, or 20 when halved. P 10 counts as past the edge and gives min(-20, 0)
  // = -20.
  const int32_t last = Offset + Drawn - 1;
  const auto scale = [Half](int32_t D) { return Half ? D / 2 : D; };
  if (P > Offset && P < last) return 0;
  if (P >= last) return std::max(Least, scale(P - last));
  return std::min(-Least, scale(P - Offset));
}

// Maps a grip number to its sizing cursor. Corners 1 and 3 share one diagonal and 2 and 4 the
// other. Side grips 5 and 6 are horizontal, while 7, 8 and any other value are vertical.
TCursor GripCursor(int32_t G) {
  switch (G) {
    case 1:
    case 3: return crSizeNWSE;
    case 2:
    case 4: return crSizeNESW;
    case 5:
    case 6: return crSizeWE;
    default: return crSizeNS;
  }
}

}  // namespace

// ---- The interaction set ---------------------------------------------------------------------

void TImgView::SetMouseInteract(TIEMouseInteract Value) {
  // Setting the same set again keeps any polygon in progress.
  if (Value == FMouseInteract) return;
  // Leaving polygon mode mid-polygon drops the last point, rebuilds the mask from the records left
  // and ends the polygon.
  if (PolygonSelecting && FMouseInteract.Contains(MI::miSelectPolygon)) {
    auto& points = PolygonRecords[0]->Points;
    if (!points.empty()) points.pop_back();
    Mask->Empty();
    UpdateSelectionMask();
    PolygonSelecting = false;
    if (HasParentWindow() && HandleAllocated()) Invalidate();
  }
  const TIEMouseInteract current = FMouseInteract;
  // An item counts as new only if the old set lacked it, so the rules below act on what the caller
  // adds, not on what was already on.
  const auto isNew = [&](MI Item) { return Value.Contains(Item) && !current.Contains(Item); };
  // The first newly added item of this list wins, and only miZoom may stay beside it. Going from
  // {miZoom} to {miZoom, miSelect, miScroll}, miScroll comes first, so the result is {miZoom,
  // miScroll}.
  const MI exclusive[] = {MI::miScroll,       MI::miSelect,      MI::miSelectPolygon,
                          MI::miSelectCircle, MI::miSelectLasso, MI::miSelectZoom};
  bool trimmed = false;
  for (MI item : exclusive) {
    if (!isNew(item)) continue;
    Value = Value * TIEMouseInteract{MI::miZoom, item};
    trimmed = true;
    break;
  }
  // The chain applies at most one rule, and a trimmed set takes precedence over the rest.
  if (trimmed) {
  } else if (isNew(MI::miZoom)) {
    // Newly added zoom can't combine with polygon, wand or layer modes.
    Value -= TIEMouseInteract{MI::miSelectPolygon, MI::miSelectMagicWand, MI::miMoveLayers, MI::miResizeLayers};
  } else if (isNew(MI::miSelectMagicWand)) {
    // A newly added wand drops everything else, zoom included.
    Value = TIEMouseInteract{MI::miSelectMagicWand};
  } else if (Value.Contains(MI::miMoveLayers) || Value.Contains(MI::miResizeLayers)) {
    // Layer moving and resizing may be on together, but nothing else stays with them.
    Value = Value * TIEMouseInteract{MI::miMoveLayers, MI::miResizeLayers};
  }
  FMouseInteract = Value;
}

// Shifts the stored client points by a scroll step so they keep pointing at the same image spot;
// AutoScroll calls it after each step.
void TImgView::OffsetMouseAnchors(int32_t dx, int32_t dy) {
  LastMouseX -= dx, LastMouseY -= dy;
  PrevX -= dx, PrevY -= dy;
  PrevRawX -= dx, PrevRawY -= dy;
}

double TImgView::NextZoomIn(double Z) {
  // From 100 upward each click adds 100, so 100 → 200 and 250 → 350. Below 100 the next listed
  // step above Z is taken, so 30 → 33.
  if (Z >= 100) return Z + 100;
  for (double step : kZoomInSteps)
    if (step > Z) return step;
  return 100;
}

double TImgView::NextZoomOut(double Z) {
  // At 200 or more each click takes off 100. Below that, the next listed step under Z is taken, so
  // 150 → 100 and 100 → 75. At 2 or less the zoom stays at 2.
  if (Z >= 200) return Z - 100;
  for (double step : kZoomOutSteps)
    if (step < Z) return step;
  return 2;
}

// ---- Shared steps ----------------------------------------------------------------------------

TPoint TImgView::LimitMousePoint(int32_t X, int32_t Y) const {
  // Unless raw points are asked for, the point is clamped to the drawn image, with its right and
  // bottom limits one past the last drawn pixel.
  if (RawMousePoints()) return TPoint{X, Y};
  return TPoint{std::clamp(X, OffsetX, OffsetX + DrawnWidth), std::clamp(Y, OffsetY, OffsetY + DrawnHeight)};
}

void TImgView::SwapInClientBase() {
  // Saves the caller's selection base and works in client-area coordinates until
  // RestoreSelectionBase; MouseDown, MouseMove and MouseUp call the pair around their work.
  SavedSelectionBase = SelectionBase;
  SelectionBase = TIESelectionBase::iesbClientArea;
  SelectionBaseSwapped = true;
}

void TImgView::RestoreSelectionBase() {
  SelectionBase = SavedSelectionBase;
  SelectionBaseSwapped = false;
}

// Shift adds to the selection only when ShiftAddsSelection is on.
bool TImgView::AddsSelection(TShiftState Shift) const { return Shift.Contains(ssShift) && ShiftAddsSelection; }

// Alt, or ConstrainAlways, constrains lines and shapes.
bool TImgView::Constrained(TShiftState Shift) const { return Shift.Contains(ssAlt) || ConstrainAlways; }

bool TImgView::AnySelectMode() const {
  return FMouseInteract.Contains(MI::miSelect) || FMouseInteract.Contains(MI::miSelectPolygon) ||
         FMouseInteract.Contains(MI::miSelectCircle) || FMouseInteract.Contains(MI::miSelectMagicWand) ||
         FMouseInteract.Contains(MI::miSelectLasso);
}

bool TImgView::LayerMode() const {
  return FMouseInteract.Contains(MI::miMoveLayers) || FMouseInteract.Contains(MI::miResizeLayers);
}

// ---- Button down -----------------------------------------------------------------------------

void TImgView::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // OnMouseDown, and OnEnter or OnExit of the focus, may free the view.
  if (!Survives([&] { TIEViewControl::MouseDown(Button, Shift, X, Y); })) return;
  if (CanFocus() && !Survives([this] { SetFocus(); })) return;
  SavedZoomFilter = FZoomFilter;
  // A right press while the left button is held is ignored.
  if (Button == TMouseButton::mbRight && Shift.Contains(ssLeft)) return;
  // Other buttons go on only in zoom mode, where a right click zooms out at release.
  if (Button != TMouseButton::mbLeft && !FMouseInteract.Contains(MI::miZoom)) return;
  // With DelayZoomFilter, the resampling filter is off during a non-scroll gesture; MouseUp puts
  // the saved one back and updates.
  if (!FMouseInteract.Contains(MI::miScroll) && DelayZoomFilter) FZoomFilter = TResampleFilter::rfNone;
  SwapInClientBase();
  const TPoint p = LimitMousePoint(X, Y);
  // Both the raw and the clamped press points are kept: layer moves and grips work on raw points,
  // selections on clamped ones.
  PrevRawX = X, PrevRawY = Y;
  PrevX = MouseDownX = p.X, PrevY = MouseDownY = p.Y;
  // Anchors stay -1 unless a rectangle selection starts with nothing selected; then they hold the
  // press point in bitmap coordinates, clamped to the bitmap.
  AnchorX = AnchorY = -1;
  if (FMouseInteract.Contains(MI::miSelect) && !Selected)
    AnchorX = ScreenToBitmapClampX(p.X), AnchorY = ScreenToBitmapClampY(p.Y);
  // Drag scrolling computes the origin from this origin and the press point, not from step to
  // step.
  OriginAtMouseDown = TPoint{FViewOriginX, FViewOriginY};
  LastMouseX = p.X, LastMouseY = p.Y;
  PointCountAtMouseDown = GetSelectionPointCount();
  if (Button == TMouseButton::mbLeft) {
    if (!Survives([&] { LeftButtonDown(Shift, X, Y, p); })) return;
    // The drag cursor shows only when there is something to scroll.
    if (FMouseInteract.Contains(MI::miScroll) && IsScrollable()) ApplyCursor(kCursorDragImage);
  }
  RestoreSelectionBase();
}

// Sends a left press to the handler of the first mode present, in this order: polygon or lasso,
// rectangle, zoom rectangle, circle, magic wand, layers. With several modes on, the earlier one
// decides.
void TImgView::LeftButtonDown(TShiftState Shift, int32_t X, int32_t Y, TPoint P) {
  if (FMouseInteract.Contains(MI::miSelectPolygon) || FMouseInteract.Contains(MI::miSelectLasso))
    PolygonButtonDown(Shift, P);
  else if (FMouseInteract.Contains(MI::miSelect))
    RectButtonDown(Shift, X, Y, P);
  else if (FMouseInteract.Contains(MI::miSelectZoom))
    ZoomRectButtonDown();
  else if (FMouseInteract.Contains(MI::miSelectCircle))
    CircleButtonDown(Shift, P);
  else if (FMouseInteract.Contains(MI::miSelectMagicWand)) {
    if (!FireSelectionEvent(OnBeforeSelectionChange)) return;
    // MovingIndex records whether the press hit the selection; LeftButtonUp runs the wand only
    // when it did not.
    MovingIndex = SelectionIndexAt(P.X, P.Y, Shift.Contains(ssShift));
  } else if (LayerMode())
    LayerButtonDown(X, Y);
}

void TImgView::PolygonButtonDown(TShiftState Shift, TPoint P) {
  if (!FireSelectionEvent(OnBeforeSelectionChange)) return;
  // A press on the existing selection starts moving it instead of adding a point.
  MovingIndex = SelectionIndexAt(P.X, P.Y, Shift.Contains(ssShift));
  if (MovingIndex != -1) return;
  const auto& points = PolygonRecords[0]->Points;
  // With constraint on, the new point is aligned to the polygon's last vertex, unless the list is
  // empty or ends at a separator.
  if (Constrained(Shift) && !points.empty() && !IsSeparator(points.back())) {
    const TPoint last = points.back();
    IEConstrainLine(last.X + OffsetX - FViewOriginX, last.Y + OffsetY - FViewOriginY, P.X, P.Y);
  }
  // Both repaint at once, running the paint's handlers.
  if (!Survives([&] {
        if (!PolygonSelecting)
          BeginPolygon(P.X, P.Y, AddsSelection(Shift), FMouseInteract.Contains(MI::miSelectLasso));
        else
          AddSelectionPoint(P.X, P.Y);
      }))
    return;
  // Set only once the point was added with the view still alive; for a polygon, the next moves
  // draw the rubber band from it.
  PolygonSelecting = true;
  Lasso = FMouseInteract.Contains(MI::miSelectLasso);
  FireSelectionEvent(OnSelectionChanging);
}

void TImgView::RectButtonDown(TShiftState Shift, int32_t X, int32_t Y, TPoint P) {
  if (!FireSelectionEvent(OnBeforeSelectionChange)) return;
  const bool shift = Shift.Contains(ssShift);
  // A grip takes precedence; only off the grips is the press tested against the selection.
  Grip = GripAt(X, Y, shift);
  if (Grip == 0) MovingIndex = SelectionIndexAt(X, Y, shift);
  if (Grip > 0) {
    const TIEPolygonRecord& r = *PolygonRecords[0];
    // Keeps the selection's box as it was at the press.
    GripStartRect = TRect{r.BoxLeft, r.BoxTop, r.BoxRight, r.BoxBottom};
    return;
  }
  // A press inside the selection moves it; only elsewhere does a new rectangle start.
  if (MovingIndex >= 0) return;
  RectSelecting = true;
  // A fixed-size selection follows the mouse from the first press.
  if (SelectionAspectRatio == 0)
    DragSelectionRect(P.X, P.Y, P.X, P.Y, AddsSelection(Shift), false);
  else
    FireSelectionEvent(OnSelectionChanging);
}

void TImgView::ZoomRectButtonDown() {
  RectSelecting = true;
  if (!FireSelectionEvent(OnSelectionChanging)) return;
  // The current selection is saved; LeftButtonUp pops it after zooming to the dragged rectangle.
  PushSelection();
}

void TImgView::CircleButtonDown(TShiftState Shift, TPoint P) {
  if (!FireSelectionEvent(OnBeforeSelectionChange)) return;
  MovingIndex = SelectionIndexAt(P.X, P.Y, Shift.Contains(ssShift));
  if (MovingIndex != -1) return;
  CircleSelecting = true;
  PolygonRecords[0]->Visible = true;
  if (SelectionAspectRatio == 0)
    DragSelectionEllipse(P.X, P.Y, P.X, P.Y, AddsSelection(Shift), false);
  else
    FireSelectionEvent(OnSelectionChanging);
}

void TImgView::LayerButtonDown(int32_t X, int32_t Y) {
  // Layer grips count only when resizing is on.
  LayerGrip = FMouseInteract.Contains(MI::miResizeLayers) ? static_cast<uint8_t>(LayerGripAt(X, Y)) : 0;
  if (LayerGrip > 0) {
    const TIELayer* layer = CurrentLayerObject();
    // The box at the press, which ResizeLayerByGrip works from.
    LayerRectAtGrip = TRect{layer->BoxLeft, layer->BoxTop, layer->BoxRight, layer->BoxBottom};
    return;
  }
  if (!FMouseInteract.Contains(MI::miMoveLayers)) return;
  MovingLayer = LayerAt(X, Y);
  // -1 means no layer under the point.
  if (MovingLayer < 0) return;
  // OnLayerNotify and the update's handlers may free the view or its layers.
  if (!Survives([this] { SetCurrentLayer(MovingLayer); }) || !CurrentLayerObject()) return;
  // A locked layer is made current but shows no move cursor, and HeldLayerMove won't move it.
  if (!CurrentLayerObject()->Locked) ApplyCursor(crSizeAll);
}

// ---- Moves -----------------------------------------------------------------------------------

void TImgView::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  if (!Survives([&] { TIEViewControl::MouseMove(Shift, X, Y); })) return;
  SwapInClientBase();
  TPoint p = LimitMousePoint(X, Y);
  bool keepLastMouse = false;
  // With a button captured, the move drags. With none it is a hover, except while a polygon is
  // open, where it moves the rubber band. A lasso hovers, since it only adds points while held.
  if (!Survives([&] {
        if (MouseCapture())
          HeldMove(Shift, X, Y, p);
        else if (!PolygonSelecting || Lasso)
          HoverMove(Shift, X, Y);
        else
          keepLastMouse = MoveRubberBand(Shift, p);
      }))
    return;
  // OnMouseInSel fires only for a point inside the selection mask.
  if (OnMouseInSel && Mask->IsPointInside(ScreenToBitmapX(p.X), ScreenToBitmapY(p.Y)) &&
      !FireSelectionEvent(OnMouseInSel))
    return;
  // MoveRubberBand has already stored the possibly constrained end as the last mouse point.
  if (!keepLastMouse) LastMouseX = p.X, LastMouseY = p.Y;
  // The previous points move on only now, so the held handlers above measured from the last move.
  PrevX = p.X, PrevY = p.Y;
  PrevRawX = X, PrevRawY = Y;
  RestoreSelectionBase();
}

void TImgView::HeldMove(TShiftState Shift, int32_t X, int32_t Y, TPoint& P) {
  const bool adding = AddsSelection(Shift);
  // A scroll runs the view change's and the paint's handlers.
  const auto scroll = [this] { return Survives([this] { AutoScroll(); }); };
  if (FMouseInteract.Contains(MI::miScroll)) {
    // Only a left press recorded the origin: another button held must not
    // scroll from a stale one.
    if (Shift.Contains(ssLeft))
      SetViewOrigin(OriginAtMouseDown.X + MouseDownX - X, OriginAtMouseDown.Y + MouseDownY - Y);
  } else if (Grip > 0) {
    if (!scroll()) return;
    // A set aspect ratio forces a constrained resize; the grip the call returns is the one held
    // from now on.
    Grip = ResizeSelectionByGrip(Grip, P.X, P.Y, Constrained(Shift) || SelectionAspectRatio > 0);
    FireSelectionEvent(OnSelectionChanging);
  } else if (MovingIndex == 0) {
    if (SelectionOptions.Contains(TIESelectionOptionsItem::iesoCanScroll) && !scroll()) return;
    // Moves by the bitmap-coordinate difference between this point and the previous one.
    MoveSelection(ScreenToBitmapX(P.X) - ScreenToBitmapX(PrevX), ScreenToBitmapY(P.Y) - ScreenToBitmapY(PrevY));
    FireSelectionEvent(OnSelectionChanging);
  } else if (RectSelecting) {
    if (!scroll()) return;
    DragSelectionRect(MouseDownX, MouseDownY, P.X, P.Y, adding, Constrained(Shift));
  } else if (PolygonSelecting) {
    if (!scroll()) return;
    // While held, each move adds one lasso point in bitmap coordinates.
    AppendSelectionPoint(ScreenToBitmapX(P.X), ScreenToBitmapY(P.Y));
    ShowSelection();
    // A failed immediate repaint ends the move here, before the changing event.
    if (!RepaintNow()) return;
    FireSelectionEvent(OnSelectionChanging);
  } else if (CircleSelecting) {
    if (!scroll()) return;
    DragSelectionEllipse(MouseDownX, MouseDownY, P.X, P.Y, adding, Constrained(Shift));
  } else {
    // Anything else held is a layer drag or resize.
    HeldLayerMove(Shift, X, Y);
  }
}

void TImgView::HeldLayerMove(TShiftState Shift, int32_t X, int32_t Y) {
  const TIELayer* current = CurrentLayerObject();
  // A locked layer neither moves nor resizes, and nothing happens without a grip or a grabbed
  // layer.
  if (!current || current->Locked) return;
  if (LayerGrip == 0 && MovingLayer < 0) return;
  // The scroll's handlers may free the view or remove the layer.
  if (!Survives([this] { AutoScroll(); })) return;
  // Looked up again, because the scroll's handlers may have changed the layers.
  TIELayer* layer = CurrentLayerObject();
  if (!layer) return;
  // Event 4 is sent while resizing and 3 while moving; FinishLeftGesture sends 2 and 1 at release.
  const TIELayerEvent event = LayerGrip > 0 ? 4 : 3;
  if (LayerGrip > 0) {
    ResizeLayerByGrip(X, Y, Constrained(Shift));
  } else {
    // Raw points, not clamped ones, are used, so a layer keeps dragging past the image's drawn
    // edge; the delta is in bitmap pixels.
    layer->PosX += ScreenToBitmapX(X) - ScreenToBitmapX(PrevRawX);
    layer->PosY += ScreenToBitmapY(Y) - ScreenToBitmapY(PrevRawY);
  }
  if (!Survives([this] { Update(); })) return;
  DoLayerNotify(CurrentLayer, event);
}

void TImgView::HoverMove(TShiftState Shift, int32_t X, int32_t Y) {
  const bool shift = Shift.Contains(ssShift);
  if (AnySelectMode()) {
    const TIEGrip g = GripAt(X, Y, shift);
    if (!FireEvent(OnMouseInResizingGrip, this, g)) return;
    if (g != 0)
      ApplyCursor(GripCursor(g));
    else
      ApplyCursor(SelectionIndexAt(X, Y, shift) == 0 ? crSizeAll : CursorSetting);
    return;
  }
  if (!LayerMode()) return;
  const TIELayer* current = CurrentLayerObject();
  // Grip cursors show only for an unlocked current layer with resizing on.
  const int32_t g = FMouseInteract.Contains(MI::miResizeLayers) && current && !current->Locked ? LayerGripAt(X, Y) : 0;
  if (g != 0) {
    ApplyCursor(GripCursor(g));
    return;
  }
  const int32_t under = LayerAt(X, Y);
  // Locked layers and empty space keep the normal cursor.
  if (under < 0 || GetLayer(under)->Locked)
    ApplyCursor(CursorSetting);
  else
    ApplyCursor(FMouseInteract.Contains(MI::miMoveLayers) ? crSizeAll : CursorSetting);
}

// Erases the band at the old mouse point and draws it to the new one; the
// drawn end is kept as the last mouse point.
bool TImgView::MoveRubberBand(TShiftState Shift, TPoint P) {
  DrawRubberBand();
  const auto& points = PolygonRecords[0]->Points;
  if (Constrained(Shift) && !points.empty() && !IsSeparator(points.back()))
    IEConstrainLine(BitmapToScreenX(points.back().X), BitmapToScreenY(points.back().Y), P.X, P.Y);
  // Stores the end, possibly constrained against the last vertex, so the next call erases at the
  // same place.
  LastMouseX = P.X, LastMouseY = P.Y;
  DrawRubberBand();
  FireSelectionEvent(OnSelectionChanging);
  // Always true, so MouseMove does not overwrite the stored end with the unconstrained point.
  return true;
}

// ---- Button up -------------------------------------------------------------------------------

void TImgView::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (!Survives([&] { TIEViewControl::MouseUp(Button, Shift, X, Y); })) return;
  const TPoint p = LimitMousePoint(X, Y);
  SwapInClientBase();
  const bool left = Button == TMouseButton::mbLeft;
  bool changed = false;
  // The zoom, the selection's end and the gesture's end run the caller's
  // handlers; any of them may free the view.
  if (!Survives([&] {
        // A click zooms only when released exactly at the clamped press point with an image
        // loaded; any movement makes it a gesture instead.
        if (FMouseInteract.Contains(MI::miZoom) && p.X == MouseDownX && p.Y == MouseDownY && !IsEmpty())
          ClickZoom(Button, p);
        else if (left)
          changed = LeftButtonUp(Shift, X, Y, p);
      }))
    return;
  // Only a left release ends a gesture; changed tells it whether the selection changed.
  if (left && !Survives([&] { FinishLeftGesture(changed); })) return;
  // Puts back the filter MouseDown turned off and repaints with it.
  if (FZoomFilter != SavedZoomFilter) {
    FZoomFilter = SavedZoomFilter;
    if (!Survives([this] { Update(); })) return;
  }
  RestoreSelectionBase();
}

void TImgView::ClickZoom(TMouseButton Button, TPoint P) {
  double z = FZoom;
  if (Button == TMouseButton::mbLeft) {
    // The drag cursor from the press is put back first.
    if (FMouseInteract.Contains(MI::miScroll)) ApplyCursor(CursorSetting);
    z = NextZoomIn(FZoom);
    if (!FireEvent(OnZoomIn, this, z)) return;
  } else if (Button == TMouseButton::mbRight) {
    z = NextZoomOut(FZoom);
    if (!FireEvent(OnZoomOut, this, z)) return;
  }
  // No zoom call is made when the step gives the same value; after a click zoom, no polygon stays
  // open.
  if (z != FZoom && !Survives([&] { ZoomAroundPoint(P.X, P.Y, false, z); })) return;
  PolygonSelecting = false;
}

// Returns whether the selection changed, which FinishLeftGesture passes on as OnSelectionChange.
bool TImgView::LeftButtonUp(TShiftState Shift, int32_t X, int32_t Y, TPoint P) {
  const bool moved = P.X != MouseDownX || P.Y != MouseDownY;
  const bool adding = AddsSelection(Shift);
  const auto rebuild = [&] {
    // A replacing selection empties the mask before it is rebuilt from the records; an adding one
    // keeps it.
    if (!adding) Mask->Empty();
    UpdateSelectionMask();
  };
  if (FMouseInteract.Contains(MI::miScroll) && IsScrollable()) {
    // The release sets the final drag position; the gesture changes no selection.
    if (!Survives([&] { SetViewOrigin(OriginAtMouseDown.X + MouseDownX - X, OriginAtMouseDown.Y + MouseDownY - Y); }))
      return false;
    ApplyCursor(CursorSetting);
    return false;
  }
  if (FMouseInteract.Contains(MI::miSelectZoom)) {
    if (!Survives([this] { ZoomToSelection(); })) return false;
    RectSelecting = false;
    // The saved selection comes back after the zoom to the dragged rectangle.
    PopSelection();
    return false;
  }
  if (FMouseInteract.Contains(MI::miSelect)) {
    // A plain click off the grips and off the selection clears it.
    if (!moved && Grip == 0 && MovingIndex != 0) {
      ClearSelection();
      return true;
    }
    // Only a drawn or resized rectangle rebuilds the mask; a moved selection does not here.
    if (RectSelecting || Grip > 0) rebuild();
    RectSelecting = false, Grip = 0, MovingIndex = -1;
    Update();
    return true;
  }
  if (FMouseInteract.Contains(MI::miSelectCircle)) {
    // A plain click clears only a fixed-ratio circle; otherwise a drawn circle rebuilds the mask.
    if (!moved && MovingIndex != 0 && SelectionAspectRatio != 0) {
      if (!Survives([this] { ClearSelection(); })) return false;
    } else if (CircleSelecting) {
      rebuild();
    }
    CircleSelecting = false, MovingIndex = -1;
    Update();
    return true;
  }
  if (FMouseInteract.Contains(MI::miSelectLasso)) {
    if (!moved && MovingIndex != 0) {
      if (!Survives([this] { ClearSelection(); })) return false;
    } else {
      if (PolygonSelecting) rebuild();
      Lasso = PolygonSelecting = false, MovingIndex = -1;
    }
    Update();
    return true;
  }
  // A release doesn't end a polygon, since a double click closes it; only a finished move counts
  // as a change.
  if (FMouseInteract.Contains(MI::miSelectPolygon)) {
    const bool finishedMove = MovingIndex == 0;
    if (finishedMove) MovingIndex = -1;
    Update();
    return finishedMove;
  }
  if (FMouseInteract.Contains(MI::miSelectMagicWand)) {
    // The wand runs only on a press off the selection, and the hourglass shows while it works.
    if (MovingIndex < 0) {
      ApplyCursor(crHourGlass);
      if (!Survives([&] { MagicWandSelect(ScreenToBitmapX(P.X), ScreenToBitmapY(P.Y), adding); })) return false;
      ApplyCursor(CursorSetting);
    }
    MovingIndex = -1;
    Update();
    return true;
  }
  return false;
}

void TImgView::FinishLeftGesture(bool Changed) {
  // RectangleMoving is cleared and the mask is rebuilt from the records.
  if (RectangleMoving) {
    RectangleMoving = false;
    Mask->Empty();
    UpdateSelectionMask();
  }
  if (MovingLayer >= 0) {
    MovingLayer = -1;
    ApplyCursor(CursorSetting);
    // Event 1 ends a layer move and event 2 a resize; a false return ends the gesture there.
    if (!DoLayerNotify(CurrentLayer, 1)) return;
  }
  if (LayerGrip > 0) {
    LayerGrip = 0;
    if (!DoLayerNotify(CurrentLayer, 2) || !Survives([this] { Update(); })) return;
  }
  // Drag state is reset last, after the layer notifications.
  MovingIndex = -1;
  Grip = 0;
  RectSelecting = CircleSelecting = Lasso = false;
  if (Changed) FireSelectionEvent(OnSelectionChange);
}

// ---- Edge auto-scroll ------------------------------------------------------------------------

bool TImgView::AutoScroll() {
  // InAutoScroll is set for the whole call and reset as the scope ends.
  TFlagScope running(this, InAutoScroll, true);
  bool scrolled = false;
  // Runs as long as the real cursor stays past an edge, reading its position anew each pass.
  // Horizontal steps are at least 20 and vertical ones at least 15 and half the overshoot, both
  // capped at 30.
  for (;;) {
    const uint32_t start = GetTickCount();
    TPoint mouse;
    GetCursorPos(&mouse);
    mouse = ScreenToClient(mouse);
    int32_t dx = EdgeStep(mouse.X, OffsetX, DrawnWidth, 20, false);
    int32_t dy = EdgeStep(mouse.Y, OffsetY, DrawnHeight, 15, true);
    if (dx == 0 && dy == 0) break;
    dx = std::clamp(dx, -kAutoScrollLimit, kAutoScrollLimit);
    dy = std::clamp(dy, -kAutoScrollLimit, kAutoScrollLimit);
    const TPoint before{FViewOriginX, FViewOriginY};
    // The move's handlers may free the view: the caller asks.
    if (!Survives([&] { SetViewOrigin(before.X + dx, before.Y + dy); })) return scrolled;
    try {
      TMSG msg;
      PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    } catch (const std::exception&) {
      // Only a look at the queue; what it throws changes nothing here.
    }
    // An origin that didn't move means the view is at its scroll limit, so the loop ends there.
    if (FViewOriginX == before.X && FViewOriginY == before.Y) break;
    scrolled = true;
    // The press point follows the actual shift, while the other anchors follow the requested step.
    MouseDownX -= FViewOriginX - before.X;
    MouseDownY -= FViewOriginY - before.Y;
    OffsetMouseAnchors(dx, dy);
    const uint32_t spent = GetTickCount() - start;
    // Each pass lasts at least 25 ms, so a 10 ms pass sleeps 15.
    if (spent < kAutoScrollPace) Sleep(kAutoScrollPace - spent);
  }
  // True if any pass moved the view.
  return scrolled;
}

// ---- Wheel, double click and keys -------------------------------------------------------------

void TImgView::WMMouseWheel(TMessage& Message) {
  if (!Survives([&] { TIEViewControl::Dispatch(Message); })) return;
  const TIEMouseWheelParams& w = WheelParams;
  // No wheel action, or auto-fit, leaves the view alone.
  if (w.Action == TIEMouseWheelAction::iemwNone || FAutoFit) return;
  // The message carries screen coordinates; zooming around the mouse needs client ones.
  const TPoint mouse = ScreenToClient(TPoint{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)});
  const int32_t delta = GET_WHEEL_DELTA_WPARAM(Message.WParam);
  const bool ctrl = (LOWORD(Message.WParam) & MK_CONTROL) != 0;
  // A forward turn (positive delta) gives -1 and a backward one +1, reversed by InvertDirection;
  // scrolling and zooming then add d times the step.
  int32_t d = delta > 0 ? -1 : 1;
  if (w.InvertDirection) d = -d;
  if (w.Action == TIEMouseWheelAction::iemwScroll)
    WheelScroll(d, ctrl);
  else if (w.Action == TIEMouseWheelAction::iemwZoom)
    WheelZoom(d, mouse);
}

void TImgView::WheelScroll(int32_t D, bool Ctrl) {
  const TIEMouseWheelParams& w = WheelParams;
  // Ctrl scrolls sideways, and so does a view that can only scroll horizontally.
  const bool horizontal = Ctrl || (MaxOriginX() > 0 && MaxOriginY() == 0);
  const int32_t extent = horizontal ? GetViewWidth() : GetViewHeight();
  int32_t step = 0;
  // A percentage step is that share of the visible extent, at least 1: 10 % of 400 pixels is 40.
  // An absolute step is the value times the truncated ZoomFactor, taken as at least 1. Other
  // variations do nothing.
  if (w.Variation == TIEMouseWheelVariation::iemwPercentage)
    step = std::max<int32_t>(1, static_cast<int32_t>(Round(static_cast<double>(extent) * w.Value / 100)));
  else if (w.Variation == TIEMouseWheelVariation::iemwAbsolute)
    step = w.Value * std::max<int32_t>(1, static_cast<int32_t>(Trunc(ZoomFactor)));
  else
    return;
  if (horizontal)
    SetViewOriginX(FViewOriginX + D * step);
  else
    SetViewOriginY(FViewOriginY + D * step);
}

void TImgView::WheelZoom(int32_t D, TPoint Mouse) {
  const TIEMouseWheelParams& w = WheelParams;
  double z = FZoom;
  // Absolute adds d times the value. Percentage adds d times that share of the current zoom, at
  // least 1: 10 % at zoom 250 is 25.
  if (w.Variation == TIEMouseWheelVariation::iemwAbsolute)
    z = FZoom + D * w.Value;
  else if (w.Variation == TIEMouseWheelVariation::iemwPercentage)
    z = FZoom + D * std::max<double>(1, Round(w.Value * FZoom / 100));
  else
    return;
  // Zoom events fire only for a real change: up fires OnZoomIn, down fires OnZoomOut, and an equal
  // value fires neither.
  if (z > FZoom && !FireEvent(OnZoomIn, this, z)) return;
  if (z < FZoom && !FireEvent(OnZoomOut, this, z)) return;
  // ZoomPosition keeps the point under the mouse in place; otherwise plain SetZoom is used.
  if (w.ZoomPosition)
    ZoomAroundPoint(Mouse.X, Mouse.Y, false, z);
  else
    SetZoom(z);
}

void TImgView::WMLButtonDblClk(TMessage& Message) {
  if (!Survives([&] { TIEViewControl::Dispatch(Message); })) return;
  // A double click closes an open polygon, while a lasso is ended by its release instead; shift
  // adds the polygon only when ShiftAddsSelection is on.
  if (PolygonSelecting && !Lasso) ClosePolygon((Message.WParam & MK_SHIFT) != 0 && ShiftAddsSelection, true);
}

void TImgView::KeyDown(uint16_t& Key, TShiftState Shift) {
  if (!Survives([&] { TIEViewControl::KeyDown(Key, Shift); })) return;
  // Shift only changes cursors when it adds to selections.
  if (!Shift.Contains(ssShift) || !ShiftAddsSelection) return;
  // Only the select and polygon cursors have adding variants; other cursors stay.
  if (ShownCursor == kCursorSelect)
    ApplyCursor(kCursorSelectAdd);
  else if (ShownCursor == kCursorPolygon)
    ApplyCursor(kCursorPolygonAdd);
}

void TImgView::KeyUp(uint16_t& Key, TShiftState Shift) {
  if (!Survives([&] { TIEViewControl::KeyUp(Key, Shift); })) return;
  // Releasing shift goes back to the normal cursor.
  if (!Shift.Contains(ssShift) && ShiftAddsSelection) ApplyCursor(CursorSetting);
}

// Navigation keys belong to the view; their key-up handling runs at the claim.
void TImgView::CMWantSpecialKey(TMessage& Message) {
  if (!Survives([&] { TIEViewControl::Dispatch(Message); })) return;
  bool handled = false;
  const auto key = static_cast<uint16_t>(Message.WParam);
  // OnSpecialKey may take the key; then the view claims it and does nothing more.
  if (!FireEvent(OnSpecialKey, this, key, handled)) return;
  if (handled) {
    Message.Result = 1;
    return;
  }
  // VK_PRIOR to VK_DOWN covers page up, page down, end, home and the four arrows; other keys are
  // not claimed.
  if (key < VK_PRIOR || key > VK_DOWN) return;
  Message.Result = 1;
  uint16_t k = key;
  // The shift state comes from the key data in the message's LParam.
  KeyUp(k, KeyDataToShiftState(static_cast<int32_t>(Message.LParam)));
}
