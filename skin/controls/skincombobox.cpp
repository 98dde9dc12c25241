// TbsSkinCustomComboBox: selection, the drop-down and its tracking, the
// keyboard, the edit part and the description copy.
#include "skin/controls/skincombobox.h"

#include <algorithm>
#include <utility>

#include "platform/gui/windows.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/drawframe.h"
#include "platform/vcl/messages.h"
#include "skin/engine/data/skindraw.h"
#include "platform/gui/dcscope.h"

namespace {

constexpr uintptr_t kScrollTimer = 1;
constexpr uint32_t kScrollInterval = 25;
constexpr uint32_t kSearchGap = 500;
constexpr uint32_t kCompleteGap = 200;

int32_t CharCount(const String& S) {
  int32_t n = 0;
  for (char c : S)
    if ((uint8_t(c) & 0xC0) != 0x80) ++n;
  return n;
}

bool IsArrow(uint32_t Key) { return Key == VK_LEFT || Key == VK_RIGHT || Key == VK_UP || Key == VK_DOWN; }
// Return and Escape close an open list: the dialog's buttons never see them.
bool ClosesList(uint32_t Key) { return Key == VK_RETURN || Key == VK_ESCAPE; }

}  // namespace

TbsSkinCustomComboBox::TbsSkinCustomComboBox(TComponent* AOwner, TPopupFactory MakeList)
    : TbsSkinCustomControl(AOwner) {
  SetTabStop(true);
  SetControlStyle(TControlStyle{TControlStyleItem::csAcceptsControls, TControlStyleItem::csCaptureMouse,
                                TControlStyleItem::csOpaque, TControlStyleItem::csDoubleClicks,
                                TControlStyleItem::csReplicatable});
  Font()->SetName("Arial");
  Font()->SetColor(clWindowText);
  Font()->SetStyle(TFontStyles{});
  Font()->SetHeight(14);
  SetBounds(Left(), Top(), 120, 20);
  FListBox = MakeList != nullptr ? MakeList(this) : new TbsPopupListBox(this);
  FListBox->SetVisible(false);
  FListBox->SetParent(this);
  TbsListBox* inner = FListBox->ListBox();
  inner->SetTabStop(false);
  inner->OnMouseMove = [this](TObject* S, TShiftState Sh, int32_t X, int32_t Y) { ListBoxMouseMove(S, Sh, X, Y); };
  FOldListBoxWProc = inner->WindowProc;
  inner->WindowProc = [this](TMessage& M) { ListBoxWindowProcHook(M); };
  FListBox->OnCheckButtonClick = [this](TObject*) { CloseUp(true); };
  CalcRects();
  SetSkinDataName("combobox");
}

TbsSkinCustomComboBox::~TbsSkinCustomComboBox() {
  // Cleared before the delete: the removal notifications ask for the list.
  TbsCustomEdit* edit = FEdit;
  FEdit = nullptr;
  delete edit;
  TbsPopupListBox* list = FListBox;
  FListBox = nullptr;
  delete list;
}

// ---- Selection ----------------------------------------------------------------------------

void TbsSkinCustomComboBox::SetItemIndex(int32_t Value) {
  // The index is read back from the list rather than taken from Value, so the text and
  // FPrevItemIndex follow whatever index the list actually ended with.
  SetListIndex(Value);
  const int32_t i = FListBox->ItemIndex();
  // Survives answers false when the box was freed during the call (SetText fires OnChange through
  // CMTextChanged); nothing of the box is touched after that. With no items or no selection, the
  // text stays as it was.
  if (Items()->Count() > 0 && i != -1 && !Survives([&] { SetText(Items()->Strings(i)); })) return;
  // FPrevItemIndex is the index CloseUp(false) goes back to.
  FPrevItemIndex = FListBox->ItemIndex();
  // With an edit part, the edit shows the text itself; the fixed style paints the selected item,
  // so only it needs the repaint.
  if (FEdit == nullptr) Repaint();
  const TComponentState state = ComponentState();
  // Neither OnClick nor Change runs while designing or while streamed properties are loading.
  if (state.Contains(TComponentStateItem::csDesigning) || state.Contains(TComponentStateItem::csLoading)) return;
  // FireEvent is treated throughout as true only while the box still stands after the handler, so
  // Change never runs on a freed box.
  if (FireEvent(OnClick, this)) Change();
}

int32_t TbsSkinCustomComboBox::FindItem(int32_t After, const String& S) const {
  TbsListBox* inner = FListBox->ListBox();
  // LB_FINDSTRING looks for the first item whose text begins with S, searching after index After
  // and wrapping round; -1 searches from the top, and no match answers -1. Example: items Apple,
  // Banana, Blue with After = 2 and S = "B" wraps to 1.
  return int32_t(SendMessage(inner->Handle(), LB_FINDSTRING, WPARAM(After), reinterpret_cast<LPARAM>(S.c_str())));
}

void TbsSkinCustomComboBox::SetDropDownCount(int32_t Value) {
  // Counts below 1 are ignored, so DropDown always shows at least one row.
  if (Value >= 1) FDropDownCount = Value;
}

void TbsSkinCustomComboBox::SetDefaultColor(TColor Value) {
  FDefaultColor = Value;
  // The box uses this colour itself only without a skin (FSkinIndex -1); the edit part takes it
  // either way.
  if (FSkinIndex == -1) Invalidate();
  if (FEdit != nullptr) FEdit->SetColor(Value);
}

void TbsSkinCustomComboBox::SetCharCase(TEditCharCase Value) {
  // The field keeps the value so that an edit part made later by CreateEditControl gets it too.
  FCharCase = Value;
  if (FEdit != nullptr) FEdit->SetCharCase(Value);
}

void TbsSkinCustomComboBox::SetHideSelection(bool Value) {
  FHideSelection = Value;
  if (FEdit != nullptr) FEdit->SetHideSelection(Value);
}

void TbsSkinCustomComboBox::SetImages(TCustomImageList* Value) {
  FListBox->SetImages(Value);
  Repaint();
}

void TbsSkinCustomComboBox::SetImageIndex(int32_t Value) {
  FListBox->SetImageIndex(Value);
  Repaint();
}

void TbsSkinCustomComboBox::SetOnListBoxDrawItem(TbsDrawSkinItemEvent Value) {
  FOnListBoxDrawItem = Value;
  // The handler is kept for the getter and also handed to the list, which does the drawing.
  FListBox->OnDrawItem = std::move(Value);
}

void TbsSkinCustomComboBox::Notification(TComponent* AComponent, TOperation Operation) {
  TbsSkinCustomControl::Notification(AComponent, Operation);
  // Images() reads through FListBox, hence the null check: the destructor clears FListBox before
  // the list's removal notifications arrive.
  if (Operation == TOperation::opRemove && FListBox != nullptr && AComponent == Images()) SetImages(nullptr);
}

// ---- Drop-down ----------------------------------------------------------------------------

void TbsSkinCustomComboBox::DropDown() {
  const int32_t count = Items()->Count();
  // An empty list never opens, and OnDropDown is not fired for it.
  if (count == 0) return;
  FListTracking = false;
  StopAutoScroll();
  // A handler that freed the box, or that FireEvent reports as having done so, ends the drop-down
  // here.
  if (!FireEvent(OnDropDown, this)) return;
  // The list takes FListBoxWidth when it is positive, else the box's own width.
  FListBox->SetWidth(FListBoxWidth > 0 ? FListBoxWidth : Width());
  // Rows are capped by FDropDownCount: 20 items with the default 8 show 8 rows; 3 items show 3.
  FListBox->SetRowCount(std::min(count, FDropDownCount));
  // P is the box's lower-left corner in screen coordinates; Left and Top are in the parent's
  // client space, so the parent converts them.
  TPoint P = Parent() != nullptr ? Parent()->ClientToScreen(TPoint{Left(), Top() + Height()})
                                 : ClientToScreen(TPoint{0, Height()});
  TRect work;
  GetMonitorRect(Handle(), true, work);
  // A list that would pass the monitor's bottom opens above instead. Example: P.Y 920, box height
  // 20, list 160, bottom 1000: 1080 > 1000, so P.Y = 920 - 180 = 740 and the list spans 740 to
  // 900, ending at the box's top.
  if (P.Y + FListBox->Height() > work.Bottom) P.Y -= Height() + FListBox->Height();
  // The control losing the focus hears OnExit, whose handler may free this box.
  if (FEdit != nullptr && FEdit->Enabled() && !Survives([this] { FEdit->SetFocus(); })) return;
  // The selection at opening is what a cancel restores.
  FPrevItemIndex = FListBox->ItemIndex();
  if (FPrevItemIndex == 0 && count > 1) {
    SetListIndex(1);
    SetListIndex(0);
  }
  // The selected item becomes the first visible row.
  FListBox->SetTopIndex(FListBox->ItemIndex());
  // The skin is handed over at every opening, so the list follows skin changes made while it was
  // closed.
  FListBox->SetSkinData(SkinData());
  FListBox->Show(P);
}

void TbsSkinCustomComboBox::CloseUp(bool Accept) {
  // Auto-scroll stops even when the list is already closed, as KeyDown calls this for Escape in
  // any state.
  StopAutoScroll();
  if (!GetDroppedDown()) return;
  FListBox->Hide();
  // A list with no selection (-1) takes back the index from before opening, so accepting then
  // keeps the old item.
  if (FListBox->ItemIndex() < 0) SetListIndex(FPrevItemIndex);
  const int32_t i = FListBox->ItemIndex();
  if (Accept && i >= 0 && i < Items()->Count()) {
    // Text, OnClick and Change come in that order; each step ends the close-up when the box was
    // freed.
    if (!TakeItemText(i) || !FireEvent(OnClick, this) || !Survives([this] { Change(); })) return;
  } else if (!Accept) {
    // A cancel undoes the moves that hovering and tracking made to the list's selection.
    SetListIndex(FPrevItemIndex);
  }
  Repaint();
  // OnCloseUp fires only on accept; a cancel closes without it.
  if (Accept) FireEvent(OnCloseUp, this);
}

// The chosen item's text into the edit part or the box; false when an
// OnChange on the way freed the box.
bool TbsSkinCustomComboBox::TakeItemText(int32_t Index) {
  const String text = Items()->Strings(Index);
  if (FEdit == nullptr) {
    // Fixed style: the box's own text is set and the item area repainted.
    if (!Survives([&] { SetText(text); })) return false;
    Repaint();
    return true;
  }
  // FEditFromBox is set during the write, so EditChange does not search the items for the text;
  // the whole text is then selected.
  if (!WithFlag(FEditFromBox, [&] { FEdit->SetText(text); })) return false;
  FEdit->SelectAll();
  return true;
}

bool TbsSkinCustomComboBox::WithFlag(bool& Flag, const std::function<void()>& Call) {
  auto scope = FlagScope(Flag);
  if (Survives(Call)) return true;
  // Dismiss keeps the scope from writing Flag back, since Flag is a member of the freed box.
  scope.Dismiss();
  return false;
}

// ---- Mouse and tracking ---------------------------------------------------------------------

void TbsSkinCustomComboBox::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (!Survives([&] { TbsSkinCustomControl::MouseDown(Button, Shift, X, Y); })) return;
  // The fixed style takes the focus on any press; in the edit style the focus goes through the
  // edit part.
  if (FStyle == TbsSkinCustomComboBoxStyle::bscbFixedStyle && !Focused() && !Survives([this] { SetFocus(); })) return;
  // Only the left button opens or closes the list.
  if (Button != TMouseButton::mbLeft) return;
  const TPoint P{X, Y};
  FMouseInButton = PtInRect(FButtonRect, P);
  // The button always toggles; in the fixed style the whole item area does too, while in the edit
  // style that area belongs to the edit.
  if (FMouseInButton || (FEdit == nullptr && PtInRect(FItemAreaRect, P))) {
    FButtonDown = true;
    Repaint();
    if (!GetDroppedDown()) {
      FListTracking = false;
      // FDropPressed set before DropDown makes the following moves, with the mouse captured, track
      // the list, so one press-drag-release can pick an item.
      FDropPressed = true;
      DropDown();
    } else {
      CloseUp(false);
    }
  } else if (GetDroppedDown()) {
    // A press elsewhere on the box cancels an open list.
    CloseUp(false);
  }
}

void TbsSkinCustomComboBox::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  if (!Survives([&] { TbsSkinCustomControl::MouseMove(Shift, X, Y); })) return;
  // While a press from the button is held, moves go to list tracking instead of the button's hot
  // look.
  if (FDropPressed) return TrackListBox(X, Y);
  const bool in = PtInRect(FButtonRect, TPoint{X, Y});
  // The button repaints only when the pointer crosses its edge.
  if (in == FMouseInButton) return;
  FMouseInButton = in;
  Repaint();
}

void TbsSkinCustomComboBox::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // Only a press that has reached the list (FListTracking) ends in CloseUp here; a plain click on
  // the button leaves the list open.
  if (FDropPressed && FListTracking) {
    ReleaseCapture();
    FDropPressed = false;
    TPoint p;
    GetCursorPos(&p);
    TbsListBox* inner = FListBox->ListBox();
    // Releasing over the list's own window accepts; releasing anywhere else cancels.
    const bool accept = inner->HandleAllocated() && WindowFromPoint(p) == inner->Handle();
    if (!Survives([&] { CloseUp(accept); })) return;
  } else {
    FDropPressed = false;
  }
  // The pressed look of the button ends only after the base MouseUp, and only when MouseDown set
  // it.
  if (!Survives([&] { TbsSkinCustomControl::MouseUp(Button, Shift, X, Y); }) || !FButtonDown) return;
  FButtonDown = false;
  Repaint();
}

void TbsSkinCustomComboBox::TrackListBox(int32_t X, int32_t Y) {
  if (!GetDroppedDown()) return;
  TbsListBox* inner = FListBox->ListBox();
  // Box client coordinates go through the screen into the inner list's client coordinates.
  const TPoint P = inner->ScreenToClient(ClientToScreen(TPoint{X, Y}));
  // Auto-scroll needs a scroll bar and a pointer that has already been inside the list once, so a
  // drag that has not yet reached the list never scrolls it.
  const bool scrolls = FListBox->ScrollBar() != nullptr && FListTracking;
  if (P.Y < 0) {
    // Mode 1 above the list steps the selection up, mode 2 below it steps down, one item per timer
    // tick (WMTimer).
    if (scrolls) StartAutoScroll(1);
  } else if (P.Y > inner->Height()) {
    if (scrolls) StartAutoScroll(2);
  } else {
    // By height alone: the strip under the button is the list's scroll bar.
    StopAutoScroll();
    // The synthetic move reaches the list's OnMouseMove, that is ListBoxMouseMove, which selects
    // the item at that row.
    inner->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(1, P.Y));
    // From now on a release over the list accepts, and leaving it may start auto-scroll.
    FListTracking = true;
  }
}

void TbsSkinCustomComboBox::ListBoxMouseMove(TObject*, TShiftState, int32_t X, int32_t Y) {
  const int32_t i = FListBox->ItemAtPos(TPoint{X, Y}, true);
  // Points over no item leave the selection where it is.
  if (i >= 0) SetListIndex(i);
}

// Presses in the open list belong to the box, which captures the mouse and
// accepts on release; the list never activates.
void TbsSkinCustomComboBox::ListBoxWindowProcHook(TMessage& Message) {
  switch (Message.Msg) {
    case WM_LBUTTONDOWN:
      // A press inside the open list starts the same tracking as a drag from the button; capture
      // goes to the box, so its MouseMove and MouseUp carry the rest.
      FDropPressed = true;
      FListTracking = true;
      SetCapture(Handle());
      break;
    // These messages are dropped before the list's own procedure, so the list reacts to no release
    // and to no other button.
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP: break;
    case WM_MOUSEACTIVATE:
      // The list's own procedure runs first, then its answer is overridden, so a click never
      // activates the popup and the form keeps the activation.
      FOldListBoxWProc(Message);
      Message.Result = MA_NOACTIVATE;
      break;
    default: FOldListBoxWProc(Message); break;
  }
}

void TbsSkinCustomComboBox::StartAutoScroll(int32_t Mode) {
  // The same mode keeps the running timer; a new mode re-sets the same timer id, which replaces
  // the old one on that window.
  if (FRepeatAction == Mode) return;
  FRepeatAction = Mode;
  SetTimer(Handle(), kScrollTimer, kScrollInterval, nullptr);
}

void TbsSkinCustomComboBox::StopAutoScroll() {
  if (FRepeatAction == 0) return;
  FRepeatAction = 0;
  // KillTimer runs only while the window exists; the timer belongs to it.
  if (HandleAllocated()) KillTimer(Handle(), kScrollTimer);
}

void TbsSkinCustomComboBox::WMTimer(TMessage& Message) {
  TbsSkinCustomControl::Dispatch(Message);
  // Other timers go only to the base handler.
  if (Message.WParam != kScrollTimer) return;
  const int32_t i = FListBox->ItemIndex();
  // Each tick moves one item and stops at the first or last; at 25 ms that is up to 40 items a
  // second.
  if (FRepeatAction == 1 && i >= 1) SetListIndex(i - 1);
  if (FRepeatAction == 2 && i < Items()->Count() - 1) SetListIndex(i + 1);
}

bool TbsSkinCustomComboBox::IsOwnPart(TControl* Sender) const {
  // The box, the popup, both of its scroll bars and the inner list count as the box's own; cancel
  // mode from any other control closes the list.
  return Sender == this || Sender == FListBox || Sender == FListBox->ScrollBar() || Sender == FListBox->HScrollBar() ||
         Sender == FListBox->ListBox();
}

void TbsSkinCustomComboBox::CMCancelMode(TMessage& Message) {
  TbsSkinCustomControl::Dispatch(Message);
  // LParam carries the control that caused the cancel mode.
  if (!IsOwnPart(reinterpret_cast<TControl*>(Message.LParam))) CloseUp(false);
}

// ---- Keyboard of the fixed style -------------------------------------------------------------

void TbsSkinCustomComboBox::KeyDown(uint16_t& Key, TShiftState Shift) {
  if (!Survives([&] { TbsSkinCustomControl::KeyDown(Key, Shift); })) return;
  const bool alt = Shift.Contains(ssAlt);
  const int32_t i = ItemIndex(), last = Items()->Count() - 1;
  switch (Key) {
    // Return and Escape act only on an open list; CloseUp does nothing when closed.
    case VK_RETURN: CloseUp(true); break;
    case VK_ESCAPE: CloseUp(false); break;
    // Page Up moves FDropDownCount + 1 items up and Page Down FDropDownCount - 1 down, clamped to
    // the ends. Example with 8: index 10 goes to 1 or to 17 (or the last item).
    case VK_PRIOR: SetItemIndex(std::max(0, i - FDropDownCount - 1)); break;
    case VK_NEXT: SetItemIndex(std::min(last, i + FDropDownCount - 1)); break;
    // An empty list leaves Home and End without effect.
    case VK_HOME:
      if (last >= 0) SetItemIndex(0);
      break;
    case VK_END:
      if (last >= 0) SetItemIndex(last);
      break;
    case VK_UP:
    case VK_LEFT:
      // Alt with Up or Left closes the list without accepting; without Alt each move commits
      // through SetItemIndex, firing OnClick and Change.
      if (alt)
        CloseUp(false);
      else if (i > 0)
        SetItemIndex(i - 1);
      break;
    case VK_DOWN:
    case VK_RIGHT:
      if (alt) {
        if (!GetDroppedDown()) DropDown();
      } else if (i < last) {
        SetItemIndex(i + 1);
      }
      break;
    default: break;
  }
}

// Typed search: letters typed within the gap extend the searched prefix;
// a single letter searches after the current item, so repeats cycle. The
// characters of Return and Escape search nothing.
void TbsSkinCustomComboBox::KeyPress(char32_t& Key) {
  // Characters below space never search, and the edit style leaves typing to its edit part.
  if (!Survives([&] { TbsSkinCustomControl::KeyPress(Key); }) || FEdit != nullptr || Key < 0x20) return;
  String S;
  AppendUTF8(S, Key);
  if (FAutoComplete) {
    const uint32_t now = GetTickCount();
    // The unsigned difference keeps the gap right across the wrap of GetTickCount. Typing "b" and
    // "l" within 500 ms searches "bl"; after a pause "l" starts afresh.
    if (uint32_t(now - FLastKeyTick) >= kSearchGap) FSearchText.clear();
    FLastKeyTick = now;
    FSearchText += S;
    S = FSearchText;
  }
  if (S.empty()) return;
  // With FAutoComplete off, S is always just the one typed character, so it always searches after
  // the current item.
  const int32_t found = FindItem(CharCount(S) == 1 ? ItemIndex() : -1, S);
  if (found >= 0) SetItemIndex(found);
}

void TbsSkinCustomComboBox::WMMouseWheel(TMessage& Message) {
  if (!Survives([&] { TbsSkinCustomControl::Dispatch(Message); })) return;
  // The edit style takes the wheel in EditWindowProcHook instead.
  if (FStyle != TbsSkinCustomComboBoxStyle::bscbFixedStyle) return;
  // A negative delta, turning toward the user, moves to the next item.
  const bool next = GET_WHEEL_DELTA_WPARAM(Message.WParam) < 0;
  const int32_t i = ItemIndex(), target = next ? i + 1 : i - 1;
  if (target < 0 || target >= Items()->Count()) return;
  // An open list only moves its highlight, taken at close-up; a closed box commits with
  // SetItemIndex.
  if (GetDroppedDown())
    SetListIndex(target);
  else
    SetItemIndex(target);
}

// ---- Focus, text, hot state ---------------------------------------------------------------

bool TbsSkinCustomComboBox::Hot() const {
  // There is a hot look only when the skin has an active rectangle; it holds while the pointer is
  // inside or the box or its edit has the focus.
  if (FSkinIndex == -1 || IsNullRect(FActiveSkinRect)) return false;
  auto* self = const_cast<TbsSkinCustomComboBox*>(this);
  return FPointerInside || self->Focused() || (FEdit != nullptr && FEdit->Focused());
}

void TbsSkinCustomComboBox::SetEditFontColor(TColor Color) {
  if (FEdit != nullptr) FEdit->Font()->SetColor(Color);
}

bool TbsSkinCustomComboBox::ActiveLook() const { return FSkinIndex != -1 && !IsNullRect(FActiveSkinRect); }

void TbsSkinCustomComboBox::WMSetFocus(TMessage& Message) {
  // Fixed style: the box keeps the focus and repaints to show it.
  if (FEdit == nullptr) {
    TbsSkinCustomControl::Dispatch(Message);
    Repaint();
    return;
  }
  // Edit style: the focus is passed on to the edit part; the base handler does not run for this
  // message.
  if (FEdit->Enabled() && !Survives([this] { FEdit->SetFocus(); })) return;
  if (!ActiveLook()) return;
  SetEditFontColor(FActiveFontColor);
  Invalidate();
}

void TbsSkinCustomComboBox::WMKillFocus(TMessage& Message) {
  TbsSkinCustomControl::Dispatch(Message);
  // A fixed-style box losing focus cancels its list; the edit style does so through the edit's
  // WM_KILLFOCUS.
  if (FEdit == nullptr && GetDroppedDown()) CloseUp(false);
  Repaint();
  if (FEdit == nullptr || !ActiveLook()) return;
  SetEditFontColor(FFontColor);
  Invalidate();
}

void TbsSkinCustomComboBox::CMTextChanged(TMessage& Message) {
  TbsSkinCustomControl::Dispatch(Message);
  // Text set on the box from outside is copied into the edit, with FEditFromBox so EditChange does
  // not search. Text arriving from EditChange (FEditChanging) is not written back.
  if (FEdit != nullptr && !FEditChanging) {
    const auto fromBox = FlagScope(FEditFromBox);
    FEdit->SetText(Text());
  }
  // OnChange fires on every change; Change runs only for text typed into the edit.
  if (FireEvent(OnChange, this) && FEditChanging) Change();
}

TColor TbsSkinCustomComboBox::DisabledFontColor() const {
  if (FSkinIndex != -1) {
    // The disabled colour comes from the skin's "edit" description, else clGrayText.
    const int32_t index = SkinDescriptionIndex(FSkinData, "edit");
    auto* D = index == -1 ? nullptr
                          : dynamic_cast<TbsDataSkinEditControl*>(FSkinData->ControlDescriptions[size_t(index)].get());
    if (D != nullptr) return D->DisabledFontColor;
  }
  return clGrayText;
}

void TbsSkinCustomComboBox::CMEnabledChanged(TMessage& Message) {
  TbsSkinCustomControl::Dispatch(Message);
  if (FEdit != nullptr) {
    if (!Enabled())
      SetEditFontColor(DisabledFontColor());
    else
      SetEditFontColor(FSkinIndex == -1 ? DefaultFont()->Color() : FFontColor);
  }
  Repaint();
}

void TbsSkinCustomComboBox::CMMouseEnter(TMessage& Message) {
  if (!Survives([&] { TbsSkinCustomControl::Dispatch(Message); })) return;
  FPointerInside = true;
  // An unfocused edit shows the active colour while hovered; a focused one already has it.
  if (ActiveLook() && FEdit != nullptr && !FEdit->Focused()) SetEditFontColor(FActiveFontColor);
  Invalidate();
}

void TbsSkinCustomComboBox::CMMouseLeave(TMessage& Message) {
  if (!Survives([&] { TbsSkinCustomControl::Dispatch(Message); })) return;
  FPointerInside = false;
  // Leaving the box also ends the button's hot look.
  if (FMouseInButton) {
    FMouseInButton = false;
    Repaint();
  }
  if (ActiveLook() && FEdit != nullptr && !FEdit->Focused()) SetEditFontColor(FFontColor);
  Invalidate();
}

// The control and then its edit part into one DC, so a transparent edit's
// glyphs land on the skin image.
void TbsSkinCustomComboBox::EraseBackground(TMessage& Message) {
  // Result 1 reports the background as erased, even when nothing is drawn.
  Message.Result = 1;
  if (FInPaintMessage) return;
  HDC dc = reinterpret_cast<HDC>(Message.WParam);
  TCanvas C;
  C.SetHandle(dc);
  // The description copy is refreshed before the image is painted.
  GetSkinData();
  const bool stands = PaintImageTo(&C);
  C.SetHandle(nullptr);
  if (!stands || FEdit == nullptr || !FEdit->HandleAllocated()) return;
  // The DC's state is saved and restored at scope exit, so the offset and clip below do not reach
  // the caller.
  auto dcState = SavedDCScope(dc);
  // The origin moves to the edit's corner and the clip is cut to its size; the edit then paints
  // into the passed DC over the skin image.
  OffsetViewportOrgEx(dc, FEdit->Left(), FEdit->Top(), nullptr);
  IntersectClipRect(dc, 0, 0, FEdit->Width(), FEdit->Height());
  SendMessage(FEdit->Handle(), WM_PAINT, WPARAM(dc), 0);
}

void TbsSkinCustomComboBox::Invalidate() {
  TbsSkinCustomControl::Invalidate();
  // With a skin the edit's text is transparent over the box's image, so the edit is repainted
  // along with the box.
  if (FSkinIndex != -1 && FEdit != nullptr) FEdit->Invalidate();
}

void TbsSkinCustomComboBox::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ERASEBKGND: EraseBackground(Message); break;
    case WM_SIZE:
      // Rectangles are recomputed only when the box survives the base sizing.
      if (Survives([&] { TbsSkinCustomControl::Dispatch(Message); })) CalcRects();
      break;
    case WM_SETFOCUS: WMSetFocus(Message); break;
    case WM_KILLFOCUS: WMKillFocus(Message); break;
    case WM_TIMER: WMTimer(Message); break;
    case WM_MOUSEWHEEL: WMMouseWheel(Message); break;
    case CM_TEXTCHANGED: CMTextChanged(Message); break;
    case CM_ENABLEDCHANGED: CMEnabledChanged(Message); break;
    case CM_MOUSEENTER: CMMouseEnter(Message); break;
    case CM_MOUSELEAVE: CMMouseLeave(Message); break;
    case CM_CANCELMODE: CMCancelMode(Message); break;
    case CM_WANTSPECIALKEY:
      TbsSkinCustomControl::Dispatch(Message);
      // Arrows are always wanted; Return and Escape only while the list is open.
      if (IsArrow(uint32_t(Message.WParam)) || (GetDroppedDown() && ClosesList(uint32_t(Message.WParam))))
        Message.Result = 1;
      break;
    default: TbsSkinCustomControl::Dispatch(Message); break;
  }
}

// ---- Style and the edit part --------------------------------------------------------------

void TbsSkinCustomComboBox::SetStyle(TbsSkinCustomComboBoxStyle Value) {
  const bool designing = ComponentState().Contains(TComponentStateItem::csDesigning);
  // Only at design time does the same style return early; at run time re-applying still recreates
  // the window.
  if (Value == FStyle && designing) return;
  FStyle = Value;
  if (Value == TbsSkinCustomComboBoxStyle::bscbEditStyle) {
    // Only a new edit part takes the tab stop: a second call must not take
    // it away again.
    const bool created = FEdit == nullptr;
    if (created) CreateEditControl();
    if (created && !designing) {
      FEdit->SetTabStop(TabStop());
      SetTabStop(false);
    }
    {
      const auto fromBox = FlagScope(FEditFromBox);
      // The box's text goes into the edit with FEditFromBox set, so no search runs.
      FEdit->SetText(Text());
    }
    // A box holding the focus hands it to the new edit.
    if (Focused() && FEdit->Enabled()) FEdit->SetFocus();
  } else if (FEdit != nullptr) {
    FreeEditControl();
  }
  CalcRects();
  // The window is recreated after the rectangles are set for the new style.
  RecreateWnd();
  Repaint();
}

void TbsSkinCustomComboBox::CreateEditControl() {
  FEdit = new TbsCustomEdit(this);
  FEdit->SetParent(this);
  FEdit->SetColor(FDefaultColor);
  FEdit->SetAutoSize(false);
  FEdit->SetHideSelection(FHideSelection);
  FEdit->SetVisible(true);
  FEdit->SetTransparentText(false);
  FEdit->OnChange = [this](TObject*) { EditChange(); };
  // The edit's procedure is saved before the hook replaces it, since the hook forwards to it.
  FOldEditWProc = FEdit->WindowProc;
  FEdit->WindowProc = [this](TMessage& M) { EditWindowProcHook(M); };
  FEdit->FCancelModeHandler = [this](TObject* S) { EditCancelMode(S); };
  // The edit's key events are reported as the box's, with the box as sender.
  FEdit->OnKeyDown = [this](TObject*, uint16_t& K, TShiftState Sh) { FireEvent(OnKeyDown, this, K, Sh); };
  FEdit->OnKeyPress = [this](TObject*, char32_t& K) { FireEvent(OnKeyPress, this, K); };
  FEdit->OnKeyUp = [this](TObject*, uint16_t& K, TShiftState Sh) { FireEvent(OnKeyUp, this, K, Sh); };
  FEdit->SetCharCase(FCharCase);
  TFont* f = FEdit->Font();
  // Without a skin the edit copies the box's font; with one it takes the description's font.
  if (FSkinIndex == -1) {
    f->SetName(Font()->Name());
    f->SetStyle(Font()->Style());
    f->SetColor(Font()->Color());
    f->SetHeight(Font()->Height());
  } else {
    f->SetStyle(FSkinFontStyle);
    f->SetColor(FFontColor);
    f->SetHeight(FSkinFontHeight);
    f->SetName(FSkinFontName);
  }
  // With a skin the text is transparent, so EraseBackground's skin image shows behind it.
  FEdit->SetTransparentText(FSkinIndex != -1);
  CalcRects();
}

// A tab stop the edit part held goes back to the box.
void TbsSkinCustomComboBox::FreeEditControl() {
  // The tab stop is read before the delete.
  const bool tabStop = FEdit->TabStop();
  FEdit->Hide();
  delete FEdit;
  FEdit = nullptr;
  if (tabStop) SetTabStop(true);
}

// Text put into the edit part by the box itself keeps the list's selection;
// typed text finds its item.
void TbsSkinCustomComboBox::EditChange() {
  const String t = FEdit->Text();
  // Non-empty typed text finds the first item beginning with it.
  if (!t.empty() && !FEditFromBox) {
    const int32_t i = FindItem(-1, t);
    // With auto-complete the item is selected; without it the list is only scrolled to show it at
    // the top.
    if (i >= 0) SendMessage(FListBox->ListBox()->Handle(), FAutoComplete ? LB_SETCURSEL : LB_SETTOPINDEX, WPARAM(i), 0);
  }
  // FEditChanging stops CMTextChanged from writing the text back into the edit.
  WithFlag(FEditChanging, [&] { SetText(t); });
}

void TbsSkinCustomComboBox::EditCancelMode(TObject* Sender) {
  if (!IsOwnPart(dynamic_cast<TControl*>(Sender))) CloseUp(false);
}

void TbsSkinCustomComboBox::EditSelect(bool Next, bool UpdateText) {
  const int32_t i = ItemIndex();
  // Nothing happens at the first or last item.
  if (Next ? i >= Items()->Count() - 1 : i <= 0) return;
  SetListIndex(Next ? i + 1 : i - 1);
  // With UpdateText false, as for the wheel over an open list, only the list's highlight moves.
  if (!UpdateText || !WithFlag(FEditFromBox, [this] { SetText(Items()->Strings(ItemIndex())); })) return;
  FEdit->SelectAll();
  FireEvent(OnClick, this);
}

// Answers whether the key is consumed.
bool TbsSkinCustomComboBox::EditKeyDown(uint16_t Key) {
  switch (Key) {
    // Return and Escape still reach the edit itself, since false means not consumed.
    case VK_RETURN: CloseUp(true); return false;
    case VK_ESCAPE: CloseUp(false); return false;
    case VK_PRIOR:
    case VK_NEXT:
      if (GetDroppedDown()) {
        const int32_t i = ItemIndex();
        // The same paging as KeyDown, but only while open, and it moves just the highlight.
        SetListIndex(Key == VK_PRIOR ? std::max(0, i - FDropDownCount - 1)
                                     : std::min(Items()->Count() - 1, i + FDropDownCount - 1));
      }
      return false;
    // Closed, Home and End move the caret in the text.
    case VK_HOME:
    case VK_END:
      if (!GetDroppedDown() || Items()->Count() == 0) return false;
      // Consumed, so the caret stays where it is.
      SetListIndex(Key == VK_HOME ? 0 : Items()->Count() - 1);
      return true;
    case VK_UP: EditSelect(false, true); return true;
    case VK_DOWN: EditSelect(true, true); return true;
    default: return false;
  }
}

void TbsSkinCustomComboBox::AutoCompleteText() {
  const uint32_t now = GetTickCount();
  // A completion within 200 ms of the last one is skipped; keys every 100 ms complete only every
  // other key.
  if (uint32_t(now - FLastKeyTick) <= kCompleteGap) return;
  FLastKeyTick = now;
  const String T0 = Text();
  const int32_t i = FindItem(CharCount(T0) == 1 ? ItemIndex() : -1, T0);
  if (i < 0 || FEdit == nullptr) return;
  // SetItemIndex sets the box's text, which CMTextChanged copies into the edit.
  if (!Survives([&] { SetItemIndex(i); }) || FEdit == nullptr) return;
  const int32_t typed = CharCount(T0);
  FEdit->SetSelStart(typed);
  // The completed tail is selected so the next key replaces it. Example: typed "Ba", item
  // "Banana": start 2, length 4 selects "nana".
  FEdit->SetSelLength(CharCount(Text()) - typed);
}

void TbsSkinCustomComboBox::EditWindowProcHook(TMessage& Message) {
  // The open state is taken before any handling, since handlers below close the list.
  const bool open = GetDroppedDown();
  switch (Message.Msg) {
    case WM_SETFOCUS:
      if (ActiveLook()) {
        SetEditFontColor(FActiveFontColor);
        Invalidate();
      }
      break;
    case WM_KILLFOCUS:
      // An edit losing the focus cancels the list.
      CloseUp(false);
      if (ActiveLook()) {
        SetEditFontColor(FFontColor);
        Invalidate();
      }
      break;
    case CM_WANTSPECIALKEY:
      // Answered here without reaching the edit's procedure.
      if (open && ClosesList(uint32_t(Message.WParam))) {
        Message.Result = 1;
        return;
      }
      break;
    case WM_KEYDOWN: {
      // Remembered for the WM_CHAR that follows this key.
      FSwallowCloseChar = open && ClosesList(uint32_t(Message.WParam));
      bool consumed = false;
      // Consumed keys never reach the edit.
      if (!Survives([&] { consumed = EditKeyDown(uint16_t(Message.WParam)); }) || consumed) return;
      break;
    }
    case WM_CHAR:
      // The flag clears on the next character whatever it is; '\r' and 0x1B are the characters of
      // Return and Escape.
      if (std::exchange(FSwallowCloseChar, false) && (Message.WParam == '\r' || Message.WParam == 0x1B)) return;
      FEditCharTyped = Message.WParam >= 0x20;
      break;
    case WM_KEYUP:
      // The edit handles the release first, so its text is current when completion reads it.
      if (!Survives([&] { FOldEditWProc(Message); })) return;
      // Only typed text is completed: the release of a shortcut's letter
      // (Ctrl+A selecting all) leaves the selection as the shortcut made it.
      if (Message.WParam > 0x2F && FAutoComplete && std::exchange(FEditCharTyped, false)) AutoCompleteText();
      return;
    case WM_LBUTTONDOWN:
    // A press inside the edit cancels an open list.
    case WM_RBUTTONDOWN: CloseUp(false); break;
    case WM_MOUSEWHEEL:
      // The wheel changes the text only while the list is closed.
      if (!Survives([&] { EditSelect(GET_WHEEL_DELTA_WPARAM(Message.WParam) < 0, !open); })) return;
      break;
    default: break;
  }
  FOldEditWProc(Message);
}

// ---- Geometry and description ---------------------------------------------------------------

void TbsSkinCustomComboBox::CalcRects() {
  const int32_t W = Width(), H = Height();
  if (FSkinIndex == -1) {
    // Plain look: a 17-pixel button inside a 2-pixel border. Example W 120, H 20: button
    // {101,2,118,18}, item area {2,2,100,18}.
    FButtonRect = TRect{W - 19, 2, W - 2, H - 2};
    FItemAreaRect = TRect{2, 2, FButtonRect.Left - 1, H - 2};
  } else {
    const int32_t SW = RectWidth(FSkinRect), SH = RectHeight(FSkinRect);
    FButtonRect = FSButtonRect;
    // A skin button lying in the image's right part, from FRightTop.X on, moves with the right
    // edge. Example SW 100, W 150: it shifts by 50.
    if (FSButtonRect.Left >= SW - FRightTop.X) {
      FButtonRect.Left += W - SW;
      FButtonRect.Right += W - SW;
    }
    FItemAreaRect = FSkinClientRect;
    // The item area widens by the same amount as the box.
    FItemAreaRect.Right += W - SW;
    // Heights stretch only when the skin's size is not kept.
    if (!FUseSkinSize) {
      FButtonRect.Bottom += H - SH;
      FItemAreaRect.Bottom += H - SH;
    }
  }
  if (FEdit == nullptr) return;
  const TRect& A = FItemAreaRect;
  const int32_t h = StdFontHeight(FEdit->Font()->Handle());
  // The edit is centred vertically at its font's height. Example: area top 2, height 16, h 14: top
  // = 2 + 8 - 7 = 3.
  FEdit->SetBounds(A.Left, A.Top + Div(A.Height(), 2) - Div(h, 2), A.Width(), h);
}

void TbsSkinCustomComboBox::GetSkinData() {
  TbsSkinCustomControl::GetSkinData();
  auto* D = FSkinIndex == -1
                ? nullptr
                : dynamic_cast<TbsDataSkinComboBox*>(FSkinData->ControlDescriptions[size_t(FSkinIndex)].get());
  // Without a combobox description the copied fields keep their values.
  if (D == nullptr) return;
  FActiveSkinRect = D->ActiveSkinRect;
  FActiveFontColor = D->ActiveFontColor;
  FSkinFontName = D->FontName;
  FSkinFontStyle = D->FontStyle;
  FSkinFontHeight = D->FontHeight;
  FSItemRect = D->ItemRect;
  // A missing focus rectangle falls back to the plain item rectangle.
  FFocusItemRect = IsNullRect(D->FocusItemRect) ? D->ItemRect : D->FocusItemRect;
  FActiveItemRect = D->ActiveItemRect;
  FItemLeftOffset = D->ItemLeftOffset;
  FItemRightOffset = D->ItemRightOffset;
  FItemTextRect = D->ItemTextRect;
  FFontColor = D->FontColor;
  FFocusFontColor = D->FocusFontColor;
  FSButtonRect = D->ButtonRect;
  FSActiveButtonRect = D->ActiveButtonRect;
  FSDownButtonRect = D->DownButtonRect;
  FSUnEnabledButtonRect = D->UnEnabledButtonRect;
  FListBoxName = D->ListBoxName;
  FItemStretchEffect = D->ItemStretchEffect;
  FFocusItemStretchEffect = D->FocusItemStretchEffect;
  FShowFocus = D->ShowFocus;
}

void TbsSkinCustomComboBox::ChangeSkinData() {
  TbsSkinCustomControl::ChangeSkinData();
  CalcRects();
  if (FEdit != nullptr) ApplyEditFont();
  Repaint();
  // The list takes the list description's name, or an empty name without a skin.
  FListBox->SetSkinDataName(FSkinIndex == -1 ? String() : ListBoxSkinName());
  FListBox->SetSkinData(SkinData());
  FListBox->UpdateScrollBars();
  CalcRects();
}

void TbsSkinCustomComboBox::ApplyEditFont() {
  TFont* f = FEdit->Font();
  const bool skinned = FSkinIndex != -1;
  if (skinned && FUseSkinFont) {
    f->SetStyle(FSkinFontStyle);
    f->SetHeight(FSkinFontHeight);
    f->SetName(FSkinFontName);
    f->SetColor(FFontColor);
  } else {
    // Without the skin font the default font is used, though a skinned box still takes the
    // description's colour.
    f->Assign(DefaultFont());
    if (skinned) f->SetColor(FFontColor);
  }
  // The active colour applies while focused or hovered.
  if (ActiveLook() && (FEdit->Focused() || FPointerInside)) f->SetColor(FActiveFontColor);
  if (FSkinData != nullptr && FSkinData->ResourceStrData() != nullptr)
    f->SetCharset(FSkinData->ResourceStrData()->CharSet());
  else
    f->SetCharset(DefaultFont()->Charset());
  FEdit->SetTransparentText(skinned);
  // A disabled box's colour is set last, so it wins over the rest.
  if (!Enabled()) f->SetColor(DisabledFontColor());
}

void TbsSkinCustomComboBox::DefaultFontChanged() { Font()->Assign(DefaultFont()); }

void TbsSkinCustomComboBox::CalcSize(int32_t& AWidth, int32_t& AHeight) {
  if (FUseSkinSize) return TbsSkinCustomControl::CalcSize(AWidth, AHeight);
  // Only the width follows the new size: the right corner and the client rectangle move by the
  // difference. Example: skin width 100, AWidth 150: both move right by 50.
  const int32_t dW = AWidth - RectWidth(FSkinRect);
  FSizedLeftTop = FLeftTop;
  FSizedRightTop = TPoint{FRightTop.X + dW, FRightTop.Y};
  FSizedClientRect = FSkinClientRect;
  FSizedClientRect.Right += dW;
}

void TbsSkinCustomComboBox::SetControlRegion() {
  // The region is shaped only when the skin's size is kept.
  if (FUseSkinSize) TbsSkinCustomControl::SetControlRegion();
}
