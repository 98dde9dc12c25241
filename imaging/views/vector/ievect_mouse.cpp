// Mouse editing of vector objects: creating objects by dragging a rubber
// shape, moving and resizing the selection by its grips, and selecting by
// clicks or a rubber rectangle. The view's own mouse handling runs first.
#include <algorithm>
#include <cmath>
#include <utility>

#include "imaging/model/pixels/ieroutines.h"
#include "imaging/views/vector/ievect_draw.h"
#include "imaging/model/containers/iegeom.h"
#include "platform/gui/win_paint.h"
#include "platform/gui/windows.h"
#include "platform/rtl/arith.h"

namespace {
using VI = TIEVectInteractItem;

bool IsLineLike(TIEVectObjectKind Kind) {
  return Kind == vokLine || Kind == vokRuler || Kind == vokLabelLine || Kind == vokPolyline;
}

bool Has(TShiftState Shift, TShiftStateItem Item) { return Shift.Contains(Item); }
}  // namespace

TIEVectObjectKind TImgVect::CreationKindOfModes() const {
  static constexpr std::pair<VI, TIEVectObjectKind> Order[] = {
      {VI::viNewLine, vokLine}, {VI::viNewLabelLine, vokLabelLine}, {VI::viNewRuler, vokRuler},
      {VI::viNewBox, vokBox},   {VI::viNewEllipse, vokEllipse},     {VI::viNewBitmap, vokBitmap},
      {VI::viNewText, vokText}, {VI::viNewMemo, vokMemo},           {VI::viDragLength, vokLine}};
  for (const auto& [mode, kind] : Order)
    if (VectInteract.Contains(mode)) return kind;
  return vokNone;
}

// ================================================================================
// Press
// ================================================================================

void TImgVect::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // The view's press, the editing's end and the press's own work run the
  // caller's handlers; any of them may free the view.
  if (!Survives([&] { TImgView::MouseDown(Button, Shift, X, Y); })) return;
  FDoubleClickPress = Has(Shift, TShiftStateItem::ssDouble);
  if (Button != TMouseButton::mbLeft && Button != TMouseButton::mbRight) return;
  if (!Survives([this] { EndTextEditing(); })) return;
  MouseDownX = X, MouseDownY = Y;
  FGrabbedPoint = FGrabbedSegment = -1;
  FCreating = CreationKindOfModes();
  const bool left = Button == TMouseButton::mbLeft;
  if (!Survives([&] {
        if (FCreating != vokNone) {
          // A one-drag creation: the release makes the object.
        } else if (VectInteract.Contains(VI::viNewAngle) && !FDoubleClickPress) {
          AngleClick(Shift, X, Y);
        } else if (VectInteract.Contains(VI::viNewPolyline) && left) {
          PolylineClick(Shift, X, Y);
        } else if (VectInteract.Contains(VI::viEditPolyline)) {
          // The second press of a double click grabs nothing: its first click
          // has edited already, and with Ctrl it would delete a neighbour of
          // the deleted point or put a point back on the segment left in its
          // place.
          if (!FDoubleClickPress) GrabPolylinePart(X, Y);
        } else if (VectInteract.Contains(VI::viEditObjects)) {
          EditObjectsDown(Shift, X, Y);
        }
      }))
    return;
  FCurrent = {X, Y};
  FMoveTotal = {0, 0};
  FMoved = false;
}

void TImgVect::EditObjectsDown(TShiftState Shift, int32_t X, int32_t Y) {
  if (FDoubleClickPress) {
    double d;
    const int32_t bx = ScreenToBitmapX(X), by = ScreenToBitmapY(Y);
    const hobj h = FindObjectAt(bx, by, true, d);
    if (h < 0) return;
    // The handler may free the view, or remove the object.
    if (!FireEvent(OnObjectDblClick, this, h) || ObjectOf(h) == nullptr) return;
    const TIEVectObject& o = FObjects[static_cast<size_t>(h)];
    const bool inside = bx >= std::min(o.X1, o.X2) && bx <= std::max(o.X1, o.X2) && by >= std::min(o.Y1, o.Y2) &&
                        by <= std::max(o.Y1, o.Y2);
    if ((o.Kind != vokText && o.Kind != vokMemo) || !inside) return;
    FSelection.clear();
    if (!AddToSelectionNotify(h)) return;
    TextEdit = h;
    BeginTextEdit();
    return;
  }
  int32_t index;
  FGrip = FindGripAt(X, Y, index);
  if ((FGrip == 0 || FGrip == 3) && SelectOnMouseDown) {
    if (!Survives([&] { SelectAt(Shift, X, Y, true); })) return;
    FGrip = FindGripAt(X, Y, index);
  }
  if (FGrip == 0) return;
  for (hobj h : FSelection)
    if (TIEVectObject* o = ObjectOf(h)) o->SavedRect = TRect{o->X1, o->Y1, o->X2, o->Y2};
}

// ================================================================================
// Moves
// ================================================================================

void TImgVect::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  // The press of a double click drags nothing; only the grips' cursors follow.
  if (FDoubleClickPress && MouseCapture()) return ShowGripCursor(X, Y);
  RestoreHintBackground();
  // The view's move, the scroll at the edge and the drag's own work run the
  // caller's handlers; any of them may free the view.
  if (!Survives([&] { TImgView::MouseMove(Shift, X, Y); })) return;
  LastMousePoint = {X, Y};
  if (!Survives([this] { ScrollAtEdge(); })) return;
  if (!Survives([&] { MoveStep(Shift, X, Y); })) return;
  DrawMeasureHint(X, Y);
}

void TImgVect::MoveStep(TShiftState Shift, int32_t X, int32_t Y) {
  if (MouseCapture() && FCreating != vokNone) {
    DragCreation(Shift, X, Y);
  } else if (MouseCapture() && FPolyline >= 0) {
    // A stroke: a point at every move, level with the last one with Shift or Ctrl.
    TIEVectObject& o = FObjects[static_cast<size_t>(FPolyline)];
    TPoint p{ScreenToBitmapX(X), ScreenToBitmapY(Y)};
    if ((Has(Shift, TShiftStateItem::ssShift) || Has(Shift, TShiftStateItem::ssCtrl)) && !o.Points.empty())
      p.Y = o.Points.back().Y;
    AddPolylinePoint(o, p);
    FMoved = true;
    Invalidate();
  } else if (MouseCapture() && FGrabbedPoint >= 0) {
    DragPolylinePoint(X, Y);
  } else if (!MouseCapture() && FAngle >= 0) {
    DrawAngleInProgress(X, Y);
  } else if (MouseCapture() && FGrip != 0) {
    DragGrip(Shift, X, Y);
  } else if (MouseCapture() && VectInteract.Contains(VI::viEditObjects) && RubberBandSelect && !FDeferredSelect) {
    DragRubberBand(Shift, X, Y);
  } else if (!MouseCapture()) {
    double d;
    const hobj h = OnObjectOver ? FindObjectAt(ScreenToBitmapX(X), ScreenToBitmapY(Y), false, d) : -1;
    if (h >= 0 && !FireEvent(OnObjectOver, this, h)) return;
    ShowEditCursor(Shift, X, Y);
  }
}

// A drag past an edge scrolls the view. The rubber shape goes first, as the
// window is repainted under it; the drag's handler draws it again at the
// moved press point.
void TImgVect::ScrollAtEdge() {
  const bool rubberBand = VectInteract.Contains(VI::viEditObjects) && RubberBandSelect && !FDeferredSelect;
  if (!MouseCapture() || (FCreating == vokNone && FGrip == 0 && FGrabbedPoint < 0 && !rubberBand)) return;
  EraseRubber();
  bool scrolled = false;
  if (!Survives([&] { scrolled = AutoScroll(); })) return;
  if (scrolled) UpdateWindow(Handle());
}

void TImgVect::DragCreation(TShiftState Shift, int32_t X, int32_t Y) {
  Dragging = true;
  FMoved = true;
  TPoint to{X, Y};
  const bool lineLike = FCreating == vokLine || FCreating == vokLabelLine || FCreating == vokRuler;
  if (lineLike && Has(Shift, TShiftStateItem::ssCtrl)) IEConstrainLine(MouseDownX, MouseDownY, to.X, to.Y);
  if (FCreating == vokEllipse && Has(Shift, TShiftStateItem::ssCtrl)) {
    // A circle: the larger offset on both axes, each keeping its sign.
    const int32_t dx = X - MouseDownX, dy = Y - MouseDownY;
    const int32_t d = std::abs(dx) > std::abs(dy) ? dx : dy;
    to = {MouseDownX + d, MouseDownY + d};
  }
  if (VectInteract.Contains(VI::viDragLength) && FCreating == vokLine) SetHintOn(true);
  if ((FNextObject.Flags & vofResizable) == 0) MouseDownX = X, MouseDownY = Y;
  const TPoint from{MouseDownX, MouseDownY};
  if (FCreating == vokRuler) {
    if (!DrawRulerInProgress(from, to)) return;
  } else {
    ShowRubber(FCreating, from, to);
  }
  FCurrent = to;
}

// A ruler shows what it will be while it is dragged: ticks, labels, length.
bool TImgVect::DrawRulerInProgress(TPoint From, TPoint To) {
  TCanvas* c = RepaintUnderLiveShape();
  if (c == nullptr) return false;
  TRect box = IEVEmptyPaintBox;
  DrawRuler(c, RulerOf(FNextObject, From, To, Zoom() / 100), box);
  return true;
}

TCanvas* TImgVect::RepaintUnderLiveShape() {
  Invalidate();
  // The paint runs the caller's paint handlers.
  if (!Survives([this] { UpdateWindow(Handle()); })) return nullptr;
  return Canvas();
}

// The inverted shape on the window; drawing the same one again restores it.
void TImgVect::DrawRubber(TIEVectObjectKind Kind, TPoint From, TPoint To) {
  if (!HandleAllocated()) return;
  TCanvas* c = Canvas();
  c->Pen()->SetMode(TPenMode::pmNot);
  c->Pen()->SetStyle(TPenStyle::psSolid);
  c->Pen()->SetWidth(1);
  c->Brush()->SetStyle(TBrushStyle::bsClear);
  const int32_t x1 = std::min(From.X, To.X), y1 = std::min(From.Y, To.Y);
  const int32_t x2 = std::max(From.X, To.X) + 1, y2 = std::max(From.Y, To.Y) + 1;
  if (Kind == vokEllipse) {
    c->Ellipse(x1, y1, x2, y2);
  } else if (Kind == vokLine || Kind == vokLabelLine) {
    c->MoveTo(From.X, From.Y);
    c->LineTo(To.X, To.Y);
  } else {
    c->Rectangle(x1, y1, x2, y2);
  }
  c->Pen()->SetMode(TPenMode::pmCopy);
}

void TImgVect::ShowRubber(TIEVectObjectKind Kind, TPoint From, TPoint To) {
  EraseRubber();
  DrawRubber(Kind, From, To);
  FRubberShown = true;
  FRubberKind = Kind, FRubberFrom = From, FRubberTo = To;
}

void TImgVect::EraseRubber() {
  if (!FRubberShown) return;
  DrawRubber(FRubberKind, FRubberFrom, FRubberTo);
  FRubberShown = false;
}

bool TImgVect::MoveStaysInside(int32_t dx, int32_t dy) {
  const TRect box = SelectionBox();
  TIEBitmap* b = GetIEBitmap();
  return box.Left + dx >= 0 && box.Right + dx < b->Width() && box.Top + dy >= 0 && box.Bottom + dy < b->Height();
}

void TImgVect::DragGrip(TShiftState Shift, int32_t X, int32_t Y) {
  if (!Survives([this] { DoBeforeVectorialChanged(); })) return;
  Dragging = true;
  const TIEVectObject* first = FSelection.empty() ? nullptr : ObjectOf(FSelection[0]);
  if (Has(Shift, TShiftStateItem::ssCtrl) && first != nullptr && IsLineLike(first->Kind) &&
      first->Kind != vokPolyline && (FGrip == 1 || FGrip == 2)) {
    // The dragged end keeps to a level, upright or diagonal line from the
    // other; the mouse is taken where that end then lies.
    const TRect& saved = first->SavedRect;
    const TPoint start = FGrip == 1 ? TPoint{saved.Left, saved.Top} : TPoint{saved.Right, saved.Bottom};
    const TPoint other = FGrip == 1 ? TPoint{first->X2, first->Y2} : TPoint{first->X1, first->Y1};
    const int32_t sx = BitmapToScreenX(start.X), sy = BitmapToScreenY(start.Y);
    int32_t ex = sx + X - MouseDownX, ey = sy + Y - MouseDownY;
    IEConstrainLine(BitmapToScreenX(other.X), BitmapToScreenY(other.Y), ex, ey);
    X = ex - sx + MouseDownX, Y = ey - sy + MouseDownY;
  }
  const double z = Zoom() / 100.0;
  const int32_t tx = static_cast<int32_t>(Round((X - MouseDownX) / z));
  const int32_t ty = static_cast<int32_t>(Round((Y - MouseDownY) / z));
  int32_t sx = tx - FMoveTotal.X, sy = ty - FMoveTotal.Y;
  FMoveTotal = {tx, ty};
  if (sx == 0 && sy == 0) return;
  FMoved = true;
  TRect before;
  const bool drawn = SelectionDrawnArea(before);
  const bool alt = Has(Shift, TShiftStateItem::ssAlt);
  for (hobj h : std::vector<hobj>(FSelection)) {
    TIEVectObject* o = ObjectOf(h);
    if (o == nullptr) continue;
    int32_t dx = sx, dy = sy;
    if (!FireEvent(OnObjectMoveResize, this, h, FGrip, dx, dy)) return;
    if ((o = ObjectOf(h)) == nullptr) continue;
    const bool keep = alt || ConstrainAlways || (o->Kind == vokBitmap && !o->ImageFill);
    if (FGrip != 3 && (o->Flags & vofResizable) != 0 && o->Kind != vokAngle)
      ResizeObject(h, FGrip, dx, dy, keep);
    else if (FGrip == 3 && (o->Flags & vofMovable) != 0 && (MoveOutside || MoveStaysInside(dx, dy)))
      MoveObject(h, dx, dy);
  }
  RepaintDragged(drawn, before);
}

void TImgVect::DragRubberBand(TShiftState Shift, int32_t X, int32_t Y) {
  ShowRubber(vokBox, TPoint{MouseDownX, MouseDownY}, TPoint{X, Y});
  if (!Has(Shift, TShiftStateItem::ssShift)) FSelection.clear();
  const int32_t x1 = ScreenToBitmapX(std::min(MouseDownX, X)), y1 = ScreenToBitmapY(std::min(MouseDownY, Y));
  const int32_t x2 = ScreenToBitmapX(std::max(MouseDownX, X)), y2 = ScreenToBitmapY(std::max(MouseDownY, Y));
  SelectObjectsInRect(IEV_ALL_SELECTED_OBJECTS, x1, y1, x2, y2);
  if (OnSelectObject) OnSelectObject(this);
}

// ================================================================================
// Release
// ================================================================================

void TImgVect::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (!Survives([&] { TImgView::MouseUp(Button, Shift, X, Y); })) return;
  if (Button == TMouseButton::mbRight) return EndRightButtonDrag();
  if (Button != TMouseButton::mbLeft) return;
  EraseRubber();
  if (IsEditingText()) {
    // The release of the double click that opened the editor: the click is
    // over, and the editor has the object now.
    EndDragState();
    return;
  }
  // The release's work runs the caller's handlers, which may free the view.
  if (!Survives([&] { ReleaseStep(Shift, X, Y); })) return;
  // Also the end of a drag, drawn in final quality now; and a click's edit of
  // a polyline, whose points' places on the window the next press looks up.
  EndDragState();
  if (VectInteract.Contains(VI::viEditObjects) && OnObjectClick) {
    double d;
    const hobj h = FindObjectAt(ScreenToBitmapX(X), ScreenToBitmapY(Y), false, d);
    if (h >= 0 && !FireEvent(OnObjectClick, this, h)) return;
  }
  DrawMeasureHint(X, Y);
}

void TImgVect::ReleaseStep(TShiftState Shift, int32_t X, int32_t Y) {
  if (FPolyline >= 0 && FMoved) {
    // A polyline drawn by dragging ends with the drag.
    FinishGrownObject(std::exchange(FPolyline, -1));
  } else if (FAngle >= 0 || FPolyline >= 0) {
    // Built over more clicks.
  } else if (FCreating != vokNone) {
    FinishCreation(X, Y);
  } else if (VectInteract.Contains(VI::viEditPolyline)) {
    const bool edits = FGrabbedPoint >= 0 || FGrabbedSegment >= 0;
    if (!Survives([&] { EditPolylineUp(Shift, X, Y); })) return;
    // A click that edits no point picks the polyline to edit.
    if (!edits && !FMoved && (!SelectOnMouseDown || FDeferredSelect)) SelectAt(Shift, X, Y, false);
  } else if (FGrip != 0 && FMoved) {
    FinishGripDrag(X, Y);
  } else if (!FMoved && VectInteract.Contains(VI::viEditObjects) && (!SelectOnMouseDown || FDeferredSelect)) {
    SelectAt(Shift, X, Y, false);
  }
}

void TImgVect::EndDragState() {
  FCreating = vokNone;
  FGrip = 0;
  FDeferredSelect = false;
  Dragging = false;
  Invalidate();
}

// The right button creates nothing, but a drag it started ends with it: its
// rubber shape and measure hint go, a move, resize or point it dragged is
// finished as a left drag's is, and the view draws in final quality again.
// Nothing of the press is left for the next one.
void TImgVect::EndRightButtonDrag() {
  EraseRubber();
  if (FCreating != vokNone && VectInteract.Contains(VI::viDragLength)) SetHintOn(false);
  if (FCreating == vokNone && FGrip != 0 && FMoved && !Survives([this] { FinishGripDrag(FCurrent.X, FCurrent.Y); }))
    return;
  if (FCreating == vokNone && FGrabbedPoint >= 0 && FMoved && !Survives([this] { DoVectorialChanged(); })) return;
  FGrabbedPoint = FGrabbedSegment = -1;
  EndDragState();
}

TRect TImgVect::NewObjectBox(int32_t X, int32_t Y) const {
  auto* self = const_cast<TImgVect*>(this);
  const int32_t bx = self->ScreenToBitmapX(MouseDownX), by = self->ScreenToBitmapY(MouseDownY);
  if (X != MouseDownX || Y != MouseDownY) return TRect{bx, by, self->ScreenToBitmapX(X), self->ScreenToBitmapY(Y)};
  // A click: the template's size, from the click or around it.
  const int32_t w = FNextObject.X2 - FNextObject.X1, h = FNextObject.Y2 - FNextObject.Y1;
  if (CreateCentered) return TRect{bx - w / 2, by - h / 2, bx - w / 2 + w, by - h / 2 + h};
  return TRect{bx, by, bx + w, by + h};
}

void TImgVect::FinishCreation(int32_t X, int32_t Y) {
  if (VectInteract.Contains(VI::viDragLength) && FCreating == vokLine) return EndDragLength();
  TRect box = NewObjectBox(X, Y);
  if (FCreating == vokMemo && std::abs(box.Right - box.Left) < 10 && std::abs(box.Bottom - box.Top) < 10)
    box.Right = box.Left + 200, box.Bottom = box.Top + 80;
  TIEBitmap* image = PoolImage(FNextObject.BitmapIndex);
  if (FCreating == vokBitmap && !FNextObject.ImageFill && image != nullptr && image->Width() * image->Height() > 1) {
    // The image's aspect, from the ordered top-left corner.
    int32_t w = std::max(3, std::abs(box.Right - box.Left) + 1), h = std::max(3, std::abs(box.Bottom - box.Top) + 1);
    if (int64_t(h) * image->Width() < int64_t(w) * image->Height())
      w = static_cast<int32_t>(Round(double(image->Width()) * h / image->Height()));
    else
      h = static_cast<int32_t>(Round(double(image->Height()) * w / image->Width()));
    box = TRect{std::min(box.Left, box.Right), std::min(box.Top, box.Bottom), 0, 0};
    box.Right = box.Left + w - 1, box.Bottom = box.Top + h - 1;
  }
  if (!Survives([this] { DoBeforeVectorialChanged(); })) return;
  TIEVectObject made = FNextObject;
  made.Kind = FCreating;
  made.X1 = box.Left, made.Y1 = box.Top, made.X2 = box.Right, made.Y2 = box.Bottom;
  const hobj h = AppendObject(made);
  if (!ClearSelectionAndUpdate() || !FireEvent(OnNewObject, this, h) || ObjectOf(h) == nullptr) return;
  if (!AddToSelectionNotify(h)) return;
  if ((FCreating == vokText || FCreating == vokMemo) && EditTextOnCreate) {
    TextEdit = h;
    return BeginTextEdit();
  }
  DoVectorialChanged();
}

void TImgVect::FinishGripDrag(int32_t, int32_t) {
  for (hobj h : FSelection) {
    TIEVectObject* o = ObjectOf(h);
    if (o == nullptr || IsLineLike(o->Kind)) continue;
    if (o->X1 > o->X2) std::swap(o->X1, o->X2);
    if (o->Y1 > o->Y2) std::swap(o->Y1, o->Y2);
  }
  DoVectorialChanged();
}

void TImgVect::EndMouseEditing() {
  EraseRubber();
  FAngle = FPolyline = -1;
  FGrabbedPoint = FGrabbedSegment = -1;
  FCreating = vokNone;
  FGrip = 0;
  FDeferredSelect = false;
  if (Dragging) Dragging = false;
  if (!Survives([this] { EndTextEditing(); })) return;
  Invalidate();
}

// ================================================================================
// Angles and polylines, built click by click
// ================================================================================

hobj TImgVect::StartGrownObject(TIEVectObjectKind Kind) {
  TIEVectObject o = FNextObject;
  o.Kind = Kind;
  o.X1 = o.Y1 = 1000000, o.X2 = o.Y2 = -1000000;
  const hobj h = AppendObject(o);
  if (!ClearSelectionAndUpdate()) return -1;
  return h;
}

void TImgVect::FinishGrownObject(hobj Handle) {
  const TIEVectObject& o = FObjects[static_cast<size_t>(Handle)];
  FNextObject.X1 = o.X1, FNextObject.Y1 = o.Y1, FNextObject.X2 = o.X2, FNextObject.Y2 = o.Y2;
  if (!AddToSelectionNotify(Handle) || !Survives([this] { DoVectorialChanged(); })) return;
  if (!FireEvent(OnNewObject, this, Handle)) return;
  FCreating = vokNone;
  Invalidate();
}

void TImgVect::AngleClick(TShiftState Shift, int32_t X, int32_t Y) {
  if (FAngle < 0) {
    // The selection's clearing runs OnSelectObject, which may free the view
    // or remove the new object.
    hobj h = -1;
    if (!Survives([&] { h = StartGrownObject(vokAngle); }) || ObjectOf(h) == nullptr) return;
    FAngle = h;
    FObjects[static_cast<size_t>(FAngle)].AnglePoints = {TPoint{ScreenToBitmapX(X), ScreenToBitmapY(Y)},
                                                         TPoint{IEVUnsetPoint, 0}, TPoint{IEVUnsetPoint, 0}};
    return Invalidate();
  }
  TIEVectObject& o = FObjects[static_cast<size_t>(FAngle)];
  auto& p = o.AnglePoints;
  const size_t next = p[1].X == IEVUnsetPoint ? 1 : 2;
  TPoint at{ScreenToBitmapX(X), ScreenToBitmapY(Y)};
  if (Has(Shift, TShiftStateItem::ssCtrl)) {
    IEConstrainLine(p[next - 1].X, p[next - 1].Y, at.X, at.Y);
    MouseDownX = BitmapToScreenX(at.X), MouseDownY = BitmapToScreenY(at.Y);
  }
  p[next] = at;
  if (next == 1) return Invalidate();
  const int32_t hw = std::abs(p[1].X - std::max(p[0].X, p[2].X)), hh = std::abs(p[1].Y - std::max(p[0].Y, p[2].Y));
  o.X1 = p[1].X - hw, o.Y1 = p[1].Y - hh, o.X2 = p[1].X + hw, o.Y2 = p[1].Y + hh;
  FinishGrownObject(std::exchange(FAngle, -1));
}

void TImgVect::DrawAngleInProgress(int32_t X, int32_t Y) {
  std::array<TPoint, 3> p = FObjects[static_cast<size_t>(FAngle)].AnglePoints;
  for (TPoint& q : p)
    if (q.X == IEVUnsetPoint) {
      q = {ScreenToBitmapX(X), ScreenToBitmapY(Y)};
      break;
    }
  TCanvas* c = RepaintUnderLiveShape();
  if (c == nullptr || FAngle < 0) return;
  for (TPoint& q : p)
    if (q.X != IEVUnsetPoint) q = {BitmapToScreenX(q.X), BitmapToScreenY(q.Y)};
  const TIEVectObject& o = FObjects[static_cast<size_t>(FAngle)];
  TRect box = IEVEmptyPaintBox;
  DrawAngle(c, p, Zoom() / 100, o.PenWidth, o.PenColor, {FFloatPrecision, FFloatDigits}, box);
}

void TImgVect::AddPolylinePoint(TIEVectObject& O, TPoint P) {
  if (!O.Points.empty() && O.Points.back() == P) return;
  if (O.Points.empty()) O.PointsBox = TRect{P.X, P.Y, P.X, P.Y};
  O.Points.push_back(P);
  IEVGrowBox(O.PointsBox, P.X, P.Y);
  O.X1 = std::min(O.X1, P.X), O.Y1 = std::min(O.Y1, P.Y), O.X2 = std::max(O.X2, P.X), O.Y2 = std::max(O.Y2, P.Y);
}

void TImgVect::PolylineClick(TShiftState Shift, int32_t X, int32_t Y) {
  TPoint at{ScreenToBitmapX(X), ScreenToBitmapY(Y)};
  if (FPolyline < 0) {
    hobj h = -1;
    if (!Survives([&] { h = StartGrownObject(vokPolyline); }) || ObjectOf(h) == nullptr) return;
    FPolyline = h;
    AddPolylinePoint(FObjects[static_cast<size_t>(FPolyline)], at);
    return Invalidate();
  }
  TIEVectObject& o = FObjects[static_cast<size_t>(FPolyline)];
  if (Has(Shift, TShiftStateItem::ssCtrl) && !o.Points.empty())
    IEConstrainLine(o.Points.back().X, o.Points.back().Y, at.X, at.Y);
  AddPolylinePoint(o, at);
  if (FDoubleClickPress && !Survives([this] { FinishGrownObject(std::exchange(FPolyline, -1)); })) return;
  Invalidate();
}

// ================================================================================
// Editing the points of one polyline
// ================================================================================

TIEVectObject* TImgVect::EditedPolyline() {
  if (FSelection.size() != 1) return nullptr;
  TIEVectObject* o = ObjectOf(FSelection[0]);
  return o != nullptr && o->Kind == vokPolyline && o->ScreenPoints.size() == o->Points.size() ? o : nullptr;
}

void TImgVect::GrabPolylinePart(int32_t X, int32_t Y) {
  const TIEVectObject* o = EditedPolyline();
  if (o == nullptr) return;
  const auto& s = o->ScreenPoints;
  for (size_t i = 0; i < s.size(); ++i)
    if (std::abs(s[i].X - X) <= 3 && std::abs(s[i].Y - Y) <= 3) {
      FGrabbedPoint = static_cast<int32_t>(i);
      return;
    }
  const size_t segments = o->Closed ? s.size() : s.size() - 1;
  for (size_t i = 0; i < segments && s.size() > 1; ++i) {
    const TPoint& a = s[i];
    const TPoint& b = s[(i + 1) % s.size()];
    if (IEPointSegmentDistance(X, Y, a.X, a.Y, b.X, b.Y) < 1.5) {
      FGrabbedSegment = static_cast<int32_t>(i);
      return;
    }
  }
}

void TImgVect::DragPolylinePoint(int32_t X, int32_t Y) {
  TIEVectObject* o = EditedPolyline();
  if (o == nullptr || FGrabbedPoint >= static_cast<int32_t>(o->Points.size())) return;
  const double z = Zoom() / 100.0;
  const int32_t tx = static_cast<int32_t>(Round((X - MouseDownX) / z));
  const int32_t ty = static_cast<int32_t>(Round((Y - MouseDownY) / z));
  TRect before;
  const bool drawn = SelectionDrawnArea(before);
  TPoint& p = o->Points[static_cast<size_t>(FGrabbedPoint)];
  p.X += tx - FMoveTotal.X, p.Y += ty - FMoveTotal.Y;
  FMoveTotal = {tx, ty};
  FMoved = true;
  RefitPolyline(*o);
  RepaintDragged(drawn, before);
}

// The window area of an object: where it was last drawn and where its box now
// lies, with its pen and grips around.
TRect TImgVect::ObjectArea(const TIEVectObject& O) {
  const int32_t x1 = BitmapToScreenX(O.X1), y1 = BitmapToScreenY(O.Y1);
  const int32_t x2 = BitmapToScreenX(O.X2), y2 = BitmapToScreenY(O.Y2);
  TRect r{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1};
  const TRect& p = O.PaintBox;
  if (p.Left <= p.Right && p.Top <= p.Bottom) UnionRect(r, r, TRect{p.Left, p.Top, p.Right + 1, p.Bottom + 1});
  const int32_t m = O.PaintMargin + std::max(GripSize, TImgView::GripSize) + 2;
  InflateRect(r, m, m);
  return r;
}

// False when a selected object draws more than its paint box records (soft
// shadows, the layers of layered drawing) or the measure hint, which a paint
// takes as covered, is shown.
bool TImgVect::SelectionDrawnArea(TRect& Area) {
  Area = TRect{0, 0, 0, 0};
  if (FLayeredDrawing || FHintOn) return false;
  for (hobj h : FSelection) {
    const TIEVectObject* o = ObjectOf(h);
    if (o == nullptr) continue;
    if (o->Shadow.Enabled) return false;
    UnionRect(Area, Area, ObjectArea(*o));
  }
  return true;
}

// Only the union of the old and the new areas goes back to the window; the
// paint adds what the objects drew beyond it (labels, ruler text).
void TImgVect::RepaintDragged(bool Drawn, const TRect& Before) {
  TRect after;
  if (!Drawn || !SelectionDrawnArea(after)) return Invalidate();
  FCheckDrawnAreas = true;
  UnionRect(after, after, Before);
  InvalidateViewRect(this, after);
}

void TImgVect::CoverDrawnAreas(const TRect& Painted) {
  if (!std::exchange(FCheckDrawnAreas, false) || !HandleAllocated()) return;
  for (hobj h : FSelection)
    if (const TIEVectObject* o = ObjectOf(h); o != nullptr) {
      const TRect r = ObjectArea(*o);
      TRect both;
      UnionRect(both, r, Painted);
      if (!EqualRect(both, Painted)) InvalidateRect(Handle(), &r, false);
    }
}

void TImgVect::EditPolylineUp(TShiftState Shift, int32_t X, int32_t Y) {
  TIEVectObject* o = EditedPolyline();
  if (o == nullptr) return;
  // The change's handlers may free the view or remove the polyline.
  const auto before = [this, &o] {
    if (!Survives([this] { DoBeforeVectorialChanged(); })) return false;
    o = EditedPolyline();
    if (o == nullptr) FGrabbedPoint = FGrabbedSegment = -1;
    return o != nullptr;
  };
  if (FGrabbedPoint >= 0 && Has(Shift, TShiftStateItem::ssCtrl) && o->Points.size() > 2) {
    if (!before()) return;
    o->Points.erase(o->Points.begin() + FGrabbedPoint);
    RefitPolyline(*o);
    if (!Survives([this] { DoVectorialChanged(); })) return;
  } else if (FGrabbedSegment >= 0) {
    // The release point in the points' own space.
    const TRect& pb = o->PointsBox;
    const double sx = pb.Right != pb.Left ? double(o->X2 - o->X1) / (pb.Right - pb.Left) : 1;
    const double sy = pb.Bottom != pb.Top ? double(o->Y2 - o->Y1) / (pb.Bottom - pb.Top) : 1;
    const TPoint p{static_cast<int32_t>(Round((ScreenToBitmapX(X) + pb.Left * sx - o->X1) / sx)),
                   static_cast<int32_t>(Round((ScreenToBitmapY(Y) + pb.Top * sy - o->Y1) / sy))};
    if (!before()) return;
    o->Points.insert(o->Points.begin() + FGrabbedSegment + 1, p);
    RefitPolyline(*o);
    if (!Survives([this] { DoVectorialChanged(); })) return;
  } else if (FGrabbedPoint >= 0 && FMoved) {
    if (!Survives([this] { DoVectorialChanged(); })) return;
  }
  FGrabbedPoint = FGrabbedSegment = -1;
}

// ================================================================================
// Cursors
// ================================================================================

void TImgVect::ShowEditCursor(TShiftState Shift, int32_t X, int32_t Y) {
  if (VectInteract.Contains(VI::viEditPolyline)) {
    const TIEVectObject* o = EditedPolyline();
    TCursor c = CursorSetting;
    for (const TPoint& p : o != nullptr ? o->ScreenPoints : std::vector<TPoint>{})
      if (std::abs(p.X - X) <= 3 && std::abs(p.Y - Y) <= 3)
        c = Has(Shift, TShiftStateItem::ssCtrl) ? IECursorBase + 15 : crSizeAll;
    const auto& s = o != nullptr ? o->ScreenPoints : std::vector<TPoint>{};
    for (size_t i = 0; c == CursorSetting && s.size() > 1 && i + 1 < s.size() + (o->Closed ? 1 : 0); ++i) {
      const TPoint& a = s[i];
      const TPoint& b = s[(i + 1) % s.size()];
      if (IEPointSegmentDistance(X, Y, a.X, a.Y, b.X, b.Y) < 1.5) c = IECursorBase + 14;
    }
    return ApplyCursor(c);
  }
  ShowGripCursor(X, Y);
}

void TImgVect::ShowGripCursor(int32_t X, int32_t Y) {
  if (!VectInteract.Contains(VI::viEditObjects)) return;
  static constexpr TCursor ByGrip[10] = {0,          crSizeNWSE, crSizeNWSE, crSizeAll, crSizeNESW,
                                         crSizeNESW, crSizeWE,   crSizeWE,   crSizeNS,  crSizeNS};
  int32_t index;
  const int32_t grip = FindGripAt(X, Y, index);
  ApplyCursor(grip == 0 ? CursorSetting : ByGrip[grip]);
}
