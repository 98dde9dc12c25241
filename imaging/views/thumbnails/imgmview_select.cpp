// Selection by mouse and keys, and playback, of the thumbnail view. Events of
// the selection fire only while a user's message is handled.
#include <algorithm>
#include <utility>

#include "imaging/views/thumbnails/imgmview.h"
#include "imaging/views/thumbnails/imgmview_internal.h"
#include "platform/gui/win_paint.h"
#include "platform/rtl/scopeguard.h"
#include "platform/vcl/messages.h"

namespace {

// Identifies the playback timer to SetTimer and KillTimer; WMTimer steps only on this id.
constexpr uintptr_t PlayTimerId = 1;

// Shift or Ctrl held makes a click or a key add to the selection instead of replacing it.
bool MultiKey(TShiftState Shift) {
  return Shift.Contains(TShiftStateItem::ssShift) || Shift.Contains(TShiftStateItem::ssCtrl);
}

}  // namespace

// ---- Clicks ----------------------------------------------------------------------------------

// The images strictly between From and To, walking away from From; none
// when the two are the same. From -1 (nothing selected) starts at image 0.
bool TImgMView::SelectRange(int32_t From, int32_t To) {
  // Images already selected are skipped, so the walk never hands them to SelectImageInternal a
  // second time. The walk order is kept in the selection list: From 5 to To 2 adds 4 and then 3,
  // and the caller adds 2 last. From -1 to 3 visits 0, 1 and 2.
  if (From < To) {
    for (int32_t i = From + 1; i < To; ++i)
      if (!IsImageSelected(i) && !SelectImageInternal(i)) return false;
  } else {
    for (int32_t i = From - 1; i > To; --i)
      if (!IsImageSelected(i) && !SelectImageInternal(i)) return false;
  }
  return true;
}

// Selects the rectangle of grid cells spanned by the two images, leaving out From and To
// themselves. With four columns, From 1 (row 0, column 1) and To 10 (row 2, column 2) give rows 0
// to 2 and columns 1 to 2, which adds 2, 5, 6 and 9.
bool TImgMView::SelectRegion(int32_t From, int32_t To) {
  const int32_t fromRow = From < 0 ? 0 : GetImageRow(From), fromCol = From < 0 ? 0 : GetImageCol(From);
  const int32_t toRow = GetImageRow(To), toCol = GetImageCol(To);
  for (int32_t row = std::min(fromRow, toRow); row <= std::max(fromRow, toRow); ++row)
    for (int32_t col = std::min(fromCol, toCol); col <= std::max(fromCol, toCol); ++col) {
      const int32_t i = ImageAtGridCell(row, col);
      if (i != From && i != To && !IsImageSelected(i) && !SelectImageInternal(i)) return false;
    }
  return true;
}

bool TImgMView::SelectAtPos(int32_t X, int32_t Y, TShiftState Shift) {
  // For this call FMultiAdd is raised when Shift or Ctrl is held, or kept if a caller already
  // raised it, so SelectImageInternal adds to the selection.
  auto multi = OwnFlagScope(this, FMultiAdd, FMultiAdd || MultiKey(Shift));
  const int32_t t = ImageAtPos(X, Y);
  // A click on empty space changes nothing and still counts as success.
  if (t < 0) return true;
  const int32_t s = FSelectedItem;
  // Shift on another image fills the gap from the current selection. Shift on the selected image
  // itself does so only when adding is on and multi-selection is enabled; from s to s the range is
  // empty.
  if (Shift.Contains(TShiftStateItem::ssShift) && (t != s || (FMultiAdd && FEnableMultiSelect))) {
    const bool region = FMultiSelectionOptions.Contains(TIEMultiSelectionOption::iemoRegion);
    if (!(region ? SelectRegion(s, t) : SelectRange(s, t))) return false;
  }
  if (!SelectImageInternal(t)) return false;
  // Survives returns false when the call freed the view; the callers in this file then return at
  // once, without touching a member.
  if (FVisibleSelection && !Survives([this] { UpdateLayout(false); })) return false;
  CallBitmapChangeListeners();
  return true;
}

// Rebuilds the selection as the span from anchor A to the image at (X, Y). First A is selected
// alone, with adding switched off so that it does not join the old set; then a shift-select runs
// to the point. FKeepOnReclick stays raised throughout, and the shift-on-anchor test expects A to
// stay selected when the point is on A.
bool TImgMView::ReselectRange(int32_t A, int32_t X, int32_t Y) {
  {
    auto keep = OwnFlagScope(this, FKeepOnReclick);
    {
      auto single = OwnFlagScope(this, FMultiAdd, false);
      if (!ClearSelection() || !SelectImageInternal(A)) return false;
    }
    if (!SelectAtPos(X, Y, TShiftState{TShiftStateItem::ssShift})) return false;
  }
  // Tells MouseUp that a drag or a shift press has already selected, so in select-on-mouse-up mode
  // the release does not select again.
  FSelectionDragged = true;
  return true;
}

void TImgMView::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  auto user = OwnFlagScope(this, FUserAction);
  // OnMouseDown and the focus's OnEnter or OnExit may free the view.
  if (!Survives([&] { TIEViewControl::MouseDown(Button, Shift, X, Y); })) return;
  // The press that WMLButtonDblClk marked is consumed here, once, so the second click of a
  // double-click leaves the selection as it is.
  if (FDoubleClicked) {
    FDoubleClicked = false;
    return;
  }
  if (CanFocus()) {
    if (!Survives([this] { SetFocus(); })) return;
  } else if (HandleAllocated() && GetParentForm(this) == nullptr && IsWindowVisible(Handle()))
    ::SetFocus(Handle());  // hosted in a window of the platform's own, as in the open dialog
  // The press point and the view origin at that moment are the base for drag-scrolling in
  // MouseMove and MouseUp.
  FDownX = X;
  FDownY = Y;
  FViewXAtDown = FViewX;
  FViewYAtDown = FViewY;
  FMouseDownImage = FLastDragImage = ImageAtPos(X, Y);
  FSelectionDragged = false;
  FSelectionChanged = false;
  FMouseDownPending = true;
  // Selecting on the press is skipped in select-on-mouse-up mode, for other buttons, and without
  // mmiSelect; MouseUp then decides.
  if (FMultiSelectionOptions.Contains(TIEMultiSelectionOption::iemoSelectOnMouseUp) || Button != TMouseButton::mbLeft ||
      !FMouseInteract.Contains(TIEMMouseInteractItem::mmiSelect))
    return;
  const int32_t t = ImageAtPos(X, Y);
  if (Shift.Contains(TShiftStateItem::ssShift)) {
    // With no anchor yet (-1) the span starts at image 0.
    ReselectRange(std::max(FShiftAnchor, 0), X, Y);
  } else if (IsImageSelected(t)) {
    // Pressing an image that is already selected only moves the anchor; any change to the
    // selection is left to the release.
    FShiftAnchor = t;
  } else {
    FShiftAnchor = t;
    SelectAtPos(X, Y, Shift);
  }
}

void TImgMView::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  if (!Survives([&] { TIEViewControl::MouseMove(Shift, X, Y); }) || !MouseCapture()) return;
  auto user = OwnFlagScope(this, FUserAction);
  if (FMouseInteract.Contains(TIEMMouseInteractItem::mmiSelect) && FEnableMultiSelect) {
    const int32_t t = ImageAtPos(X, Y);
    // t differs from FLastDragImage only when the pointer enters another image, so the range is
    // rebuilt once per image crossed, not once per pixel. Empty space keeps the last range.
    if (t != -1 && t != FLastDragImage) {
      FLastDragImage = t;
      if (!ReselectRange(std::max(FMouseDownImage, 0), X, Y)) return;
    }
  }
  if (FMouseInteract.Contains(TIEMMouseInteractItem::mmiScroll)) {
    // The view moves against the pointer: pressed at x 100 with FViewX 0 and moved to x 60, FViewX
    // becomes 40.
    SetViewXY(FViewXAtDown + FDownX - X, FViewYAtDown + FDownY - Y);
    DoViewChange(0);
  }
}

void TImgMView::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  auto user = OwnFlagScope(this, FUserAction);
  if (!Survives([&] { TIEViewControl::MouseUp(Button, Shift, X, Y); }) || !FMouseDownPending) return;
  FMouseDownPending = false;
  if (FPlaying || Button != TMouseButton::mbLeft) return;
  const bool onUp = FMultiSelectionOptions.Contains(TIEMultiSelectionOption::iemoSelectOnMouseUp);
  // In select-on-up mode the click selects unless a drag has already reselected. Otherwise the
  // release selects only while FSelectionChanged has stayed false since the press.
  const bool select =
      onUp ? !FSelectionDragged && FMouseInteract.Contains(TIEMMouseInteractItem::mmiSelect) : !FSelectionChanged;
  if (select && !SelectAtPos(X, Y, Shift)) return;
  if (FMouseInteract.Contains(TIEMMouseInteractItem::mmiScroll))
    SetViewXY(FViewXAtDown + FDownX - X, FViewYAtDown + FDownY - Y);
  // Only a release at the press point scrolls the selected image into view, so a drag-scroll does
  // not snap back.
  if (X == FDownX && Y == FDownY) ScrollIntoView(FSelectedItem);
}

// A thumbnail clicked half out of sight scrolls fully into it, by as little
// as it takes.
void TImgMView::ScrollIntoView(int32_t Index) {
  const TIEImageInfo* r = ImageInfo(Index);
  if (r == nullptr || GetImageVisibility(Index) != 1) return;
  const int32_t cw = ClientWidth(), ch = ClientHeight();
  // Returns the new view start on one axis, bringing the cell and its border in at the edge it
  // crosses. For View 0, Start 300, Size 40, Border 4 and Client 200, the far edge 344 passes 200,
  // so the result is min(296, 144) = 144 and the cell ends at the client's edge. The min keeps a
  // cell larger than the client visible from its start.
  auto within = [](int32_t View, int32_t Start, int32_t Size, int32_t Border, int32_t Client) {
    if (Start - Border < View) return Start - Border;
    if (Start + Size + Border > View + Client) return std::min(Start - Border, Start + Size + Border - Client);
    return View;
  };
  SetViewXY(within(FViewX, r->X, FThumbWidth, FHorizBorder, cw), within(FViewY, r->Y, FThumbHeight, FVertBorder, ch));
  DoViewChange(0);
}

void TImgMView::WMLButtonDblClk(TMessage& Message) {
  // The flag is set before the base dispatch, so the MouseDown that this dispatch leads to returns
  // early.
  FDoubleClicked = true;
  TIEViewControl::Dispatch(Message);
}

// ---- Keys ------------------------------------------------------------------------------------

void TImgMView::CMWantSpecialKey(TMessage& Message) {
  TIEViewControl::Dispatch(Message);
  // Answering 1 for keys 33 to 40 (page up, page down, end, home and the arrows) asks for them, so
  // they reach KeyDown.
  if (Message.WParam >= 33 && Message.WParam <= 40) Message.Result = 1;
}

void TImgMView::KeyDown(uint16_t& Key, TShiftState Shift) {
  auto user = OwnFlagScope(this, FUserAction);
  if (!Survives([&] { TIEViewControl::KeyDown(Key, Shift); })) return;
  if (FPlaying || !FKeyInteract.Contains(TIEMKeyInteractItem::mkiMoveSelected)) return;
  // Maps each key to a MoveSelection direction: page up 7, page down 6, end 5, home 4, left 0, up
  // 2, right 1, down 3.
  static constexpr int32_t Directions[] = {7, 6, 5, 4, 0, 2, 1, 3};  // keys 33 .. 40
  if (Key < 33 || Key > 40) return;
  const bool multi = FEnableMultiSelect && MultiKey(Shift);
  {
    // With multi-selection enabled, Shift or Ctrl adds the new image and keeps those already
    // selected; otherwise the flags keep whatever a caller set.
    auto add = OwnFlagScope(this, FMultiAdd, multi || FMultiAdd);
    auto keep = OwnFlagScope(this, FKeepOnReclick, multi || FKeepOnReclick);
    if (!MoveSelection(Directions[Key - 33]) || !DoViewChange(0)) return;
  }
  UpdateLayout(false);
}

bool TImgMView::MoveSelection(int32_t Direction) {
  const int32_t count = GetImageCount();
  if (count == 0) return true;
  const int32_t g = GridColumns();
  // One page, p, is the column count times the whole rows that fit the client. With a client 200
  // high, a border of 4 and thumbnails 30 high, that is (200 - 4) / 34 = 5 rows.
  const int32_t p = g * ((ClientHeight() - FVertBorder) / (FVertBorder + FThumbHeight));
  const int32_t s = FSelectedItem;
  // With nothing selected, left, up and page up have nothing to move from.
  if (s < 0 && (Direction == 0 || Direction == 2 || Direction == 7)) return true;
  int32_t target = s;
  switch (Direction) {
    case 0: target = s - 1; break;
    case 1: target = s < 0 ? 0 : s + 1; break;
    // When FGridWidth is set, up and down move by a row and stop at the first or last image; with
    // FGridWidth 0 they step one image, like left and right.
    case 2: target = FGridWidth != 0 ? std::max(s - g, 0) : s - 1; break;
    case 3: target = FGridWidth != 0 ? std::min(s + g, count - 1) : s + 1; break;
    case 4: target = 0; break;
    case 5: target = count - 1; break;
    case 6: target = std::min(s + p, count - 1); break;
    case 7: target = std::max(s - p, 0); break;
    default: return true;
  }
  // The scroll below reads FSelectedItem rather than target; pressing right on the last image
  // keeps 9 selected in the key test.
  if (!Survives([&] { SetSelectedImage(target); })) return false;
  const TIEImageInfo* r = ImageInfo(FSelectedItem);
  // No scroll is done when GetImageVisibility already reports 2, the value the key test treats as
  // in view.
  if (r == nullptr || GetImageVisibility(FSelectedItem) == 2) return true;
  const int32_t cw = ClientWidth(), ch = ClientHeight();
  // toTop aligns the cell's top with the view and then shifts X only if the image is still not
  // reported as 2; toBottom does the same with the bottom and right edges.
  auto toTop = [&] {
    SetViewY(r->Y - FVertBorder);
    if (GetImageVisibility(FSelectedItem) != 2) SetViewX(r->X - FHorizBorder);
  };
  auto toBottom = [&] {
    SetViewY(r->Y + FThumbHeight + FVertBorder - ch);
    if (GetImageVisibility(FSelectedItem) != 2) SetViewX(r->X + FThumbWidth + FHorizBorder - cw);
  };
  // Left puts the cell at the view's top left and right at its bottom right. Up and page up put it
  // at the top, home goes to the origin, and down, page down and end put it at the bottom.
  switch (Direction) {
    case 0: SetViewXY(r->X - FHorizBorder, r->Y - FVertBorder); break;
    case 1: SetViewXY(r->X + FThumbWidth + FHorizBorder - cw, r->Y + FThumbHeight + FVertBorder - ch); break;
    case 2:
    case 7: toTop(); break;
    case 4: SetViewXY(0, 0); break;
    default: toBottom(); break;
  }
  return true;
}

// ---- Playback --------------------------------------------------------------------------------

void TImgMView::SetPlaying(bool Value) {
  // Repeating the current value does nothing, so the saved mode and selection are not overwritten.
  if (Value == FPlaying) return;
  if (Value) {
    // Starting remembers the display mode and the selection, which stopping restores, and clears
    // the selection for the playback.
    FSavedDisplayMode = FDisplayMode;
    FSavedSelectedItem = FSelectedItem;
    if (!Survives([this] { DeselectAll(); })) return;
  }
  FPlaying = Value;
  // With FPlaying set this shows the first frame and starts the timer; with FPlaying cleared it
  // only kills the timer.
  if (!Survives([this] { PlayStep(); })) return;
  if (!Value) {
    if (!Survives([this] { SetDisplayMode(FSavedDisplayMode); })) return;
    SetSelectedImage(FSavedSelectedItem);
  }
}

void TImgMView::PlayStep() {
  // FPlayStepGuard stops a step whose handlers reenter from starting another step; nothing plays
  // once the view is being destroyed.
  if (FPlayStepGuard || FDestroying) return;
  auto guard = OwnFlagScope(this, FPlayStepGuard);
  // Each step kills the timer and sets a new one, so the wait always matches the frame just shown.
  if (FPlayTimer != 0) {
    KillTimer(Handle(), PlayTimerId);
    FPlayTimer = 0;
  }
  if (!FPlaying) return;
  // The layout and the paint run the caller's handlers.
  if (FDisplayMode != TIEMDisplayMode::mdSingle) {
    FDisplayMode = TIEMDisplayMode::mdSingle;
    if (!Survives([this] { Update(); })) return;
  }
  const int32_t count = GetImageCount();
  // A list that shrank clamps the frame to the last image. An empty list makes it -1, so playback
  // returns with no timer left.
  if (FPlayFrame >= count) FPlayFrame = count - 1;
  if (FPlayFrame < 0) return;
  // FPlayFrame names the next frame to show; shown keeps the frame painted now, whose delay is
  // used.
  const int32_t shown = FPlayFrame;
  if (HandleAllocated()) {
    // Painted now; the repaint still pending would paint it a second time.
    InvalidateRect(Handle(), nullptr, false);
    if (!Survives([this] { UpdateWindow(Handle()); })) return;
    ValidateRect(Handle(), nullptr);
  }
  // After the last frame the next one is 0 and the listeners hear of the wrap. Without looping,
  // playback stops there with no timer, still in single mode.
  if (FPlayFrame == count - 1) {
    FPlayFrame = 0;
    CallBitmapChangeListeners();
    if (!FLoopPlayback) {
      FPlaying = false;
      return;
    }
  } else {
    ++FPlayFrame;
  }
  // Delays under 10 ms are raised to 10, so frames with 0 and with 5 both show for 10 ms.
  const int32_t delay = std::max(GetImageDelayTime(shown), 10);
  FPlayTimer = static_cast<int32_t>(SetTimer(Handle(), PlayTimerId, static_cast<uint32_t>(delay), nullptr));
}

void TImgMView::WMTimer(TMessage& Message) {
  if (Message.WParam == PlayTimerId) PlayStep();
}
