/*
 * The skinned check combo box: the combo box with a check list as its drop-down. Every tick goes
 * through SetCheckedAndUpdate, which sets the item, rebuilds Text from the ticked items and
 * repaints. ToggleCurrent adds Change and OnClick, and stops if a handler freed the box. The mouse
 * ticks the item under the cursor while the list stays open. Keys move the current item without
 * events, and CloseUp hides the list and raises close events only when accepting.
 */
#include "skin/controls/skincheckcombobox.h"

#include <algorithm>

#include "platform/gui/windows.h"
#include "platform/vcl/messages.h"
#include "skin/engine/data/skindraw.h"

// The factory makes the drop-down a TbsPopupCheckListBox, which CheckListBox relies on when it
// casts ListBox().
TbsSkinCustomCheckComboBox::TbsSkinCustomCheckComboBox(TComponent* AOwner)
    : TbsSkinCustomComboBox(AOwner,
                            [](TComponent* Owner) -> TbsPopupListBox* { return new TbsPopupCheckListBox(Owner); }) {}

String TbsSkinCustomCheckComboBox::ListBoxSkinName() const {
  return ListBoxCaptionMode() ? "captionchecklistbox" : "checklistbox";
}

// ---- Checks and text ------------------------------------------------------------------------

void TbsSkinCustomCheckComboBox::SetCheckedAndUpdate(int32_t Index, bool Checked) {
  CheckListBox()->SetChecked(Index, Checked);
  UpdateText();
  Repaint();
}

// For example, items A, B, C with A and C ticked give "A,C". With none ticked the text is empty.
void TbsSkinCustomCheckComboBox::UpdateText() {
  String text;
  bool first = true;
  for (int32_t i = 0; i < Items()->Count(); ++i) {
    if (!GetChecked(i)) continue;
    if (!first) text += ",";
    text += Items()->Strings(i);
    first = false;
  }
  SetText(text);
}

void TbsSkinCustomCheckComboBox::Change() { FireEvent(OnChange, this); }

// With no current item there is nothing to tick, so it returns true. When Change frees the box,
// OnClick is not raised.
bool TbsSkinCustomCheckComboBox::ToggleCurrent() {
  const int32_t i = ListBox()->ItemIndex();
  if (i < 0) return true;
  SetCheckedAndUpdate(i, !GetChecked(i));
  return Survives([this] { Change(); }) && FireEvent(OnClick, this);
}

void TbsSkinCustomCheckComboBox::MoveListIndex(int32_t Index) {
  if (Index >= 0 && Index < Items()->Count()) ListBox()->SetItemIndex(Index);
}

// A cancelled close only hides the list, with no repaint and no events. OnClick follows OnCloseUp
// only if the box survived it.
void TbsSkinCustomCheckComboBox::CloseUp(bool Accept) {
  StopAutoScroll();
  if (GetDroppedDown()) ListBox()->Hide();
  if (!Accept) return;
  Repaint();
  if (FireEvent(OnCloseUp, this)) FireEvent(OnClick, this);
}

// The shown item is always the joined text, whatever item index is passed.
bool TbsSkinCustomCheckComboBox::DrawShownItem(TCanvas* C, int32_t, int32_t, const TRect& T, bool) {
  C->Brush()->SetStyle(TBrushStyle::bsClear);
  DrawRectText(C, Text(), T);
  return true;
}

// ---- Input ----------------------------------------------------------------------------------

// A release after a press in the open list ticks the item under the
// cursor; the list stays open.
void TbsSkinCustomCheckComboBox::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // The base handling may free the box, so nothing after it runs in that case.
  if (!Survives([&] { TbsSkinCustomControl::MouseUp(Button, Shift, X, Y); })) return;
  // The press opened the list and tracking moved into it. A tick happens only when the cursor is
  // over the inner list's window, and a freed box returns at once.
  if (FDropPressed && FListTracking) {
    ReleaseCapture();
    FDropPressed = false;
    StopAutoScroll();
    TPoint p;
    GetCursorPos(&p);
    TbsListBox* inner = ListBox()->ListBox();
    if (inner->HandleAllocated() && WindowFromPoint(p) == inner->Handle() && !ToggleCurrent()) return;
  } else {
    FDropPressed = false;
  }
  // The drop button's pressed look is cleared only if it was down.
  if (!FButtonDown) return;
  FButtonDown = false;
  Repaint();
}

// Moving through the list raises no events; Space ticks the current item.
void TbsSkinCustomCheckComboBox::KeyDown(uint16_t& Key, TShiftState Shift) {
  if (!Survives([&] { TbsSkinCustomControl::KeyDown(Key, Shift); })) return;
  const bool alt = Shift.Contains(ssAlt), open = GetDroppedDown();
  const int32_t i = ListBox()->ItemIndex(), last = Items()->Count() - 1;
  switch (Key) {
    case VK_SPACE: ToggleCurrent(); break;
    case VK_RETURN:
      if (open) CloseUp(true);
      break;
    case VK_ESCAPE:
      if (open) CloseUp(false);
      break;
    // For example, i = 10 with DropDownCount 8 moves to 1. Page Down from 0 moves to 7, capped at
    // the last item.
    case VK_PRIOR: MoveListIndex(std::max(0, i - DropDownCount() - 1)); break;
    case VK_NEXT: MoveListIndex(std::min(last, i + DropDownCount() - 1)); break;
    case VK_UP:
    case VK_LEFT:
      // Alt+Up or Alt+Left closes without accepting; Alt+Down or Alt+Right opens the list.
      if (alt) {
        if (open) CloseUp(false);
      } else if (i > 0) {
        MoveListIndex(i - 1);
      }
      break;
    case VK_DOWN:
    case VK_RIGHT:
      if (alt) {
        if (!open) DropDown();
      } else if (i < last) {
        MoveListIndex(i + 1);
      }
      break;
    default: break;
  }
}

// The control-level handler is called directly, skipping the combo box's own key handling.
void TbsSkinCustomCheckComboBox::KeyPress(char32_t& Key) { TbsSkinCustomControl::KeyPress(Key); }

void TbsSkinCustomCheckComboBox::WMMouseWheel(TMessage& Message) {
  if (!Survives([&] { TbsSkinCustomControl::Dispatch(Message); })) return;
  const int32_t i = ListBox()->ItemIndex();
  // A negative delta moves down one item and a positive one moves up. MoveListIndex ignores
  // out-of-range indexes, so nothing happens at either end.
  MoveListIndex(GET_WHEEL_DELTA_WPARAM(Message.WParam) < 0 ? i + 1 : i - 1);
}

void TbsSkinCustomCheckComboBox::CMEnabledChanged(TMessage& Message) {
  TbsSkinCustomComboBox::Dispatch(Message);
  // Enabling or disabling raises OnChange after the combo box's handling.
  Change();
}

void TbsSkinCustomCheckComboBox::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_MOUSEWHEEL: WMMouseWheel(Message); break;
    case CM_ENABLEDCHANGED: CMEnabledChanged(Message); break;
    // The text is the box's own: no change events from it.
    case CM_TEXTCHANGED: TbsSkinCustomControl::Dispatch(Message); break;
    default: TbsSkinCustomComboBox::Dispatch(Message); break;
  }
}
