/*
 * Implements the check list's inner list and its frames. Each item's check state and the caller's
 * item data live in a heap wrapper whose address is stored as the window item's data. FWrappers
 * records the addresses this list made, so FindWrapper can tell them from other data, and
 * GetItemData and SetItemData go through them. Before the window is re-created, DestroyWnd queues
 * the states in item order; SetItemData hands them back as the base restores each item, and
 * CreateWnd drops what is left. Clicks and Space toggle after the base list has handled them, then
 * pass the event up to the frame.
 */
#include "skin/controls/skinchecklistbox.h"

#include "platform/gui/win_paint.h"
#include "platform/gui/windows.h"
#include "platform/rtl/clock.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/messages.h"
#include "skin/engine/data/skincontroldata.h"
#include "skin/engine/data/skindraw.h"

namespace {

// Width of the unskinned check area at the left of every item.
constexpr int32_t kPlainCheckArea = 20;
// Opacity added per fade step; a target of 50 is reached as 10, 20, 30, 40, 50.
constexpr int32_t kFadeStep = 10;
// A new step is taken only once more than this many ticks have passed since the last one.
constexpr uint32_t kFadeInterval = 5;

}  // namespace

TbsCheckListBox::TbsCheckListBox(TComponent* AOwner) : TbsListBox(AOwner) {}

// Frees wrappers that WM_DESTROY has not already freed.
TbsCheckListBox::~TbsCheckListBox() { FreeAllWrappers(); }

// ---- Wrappers -------------------------------------------------------------------------------

TbsCheckListBoxDataWrapper* TbsCheckListBox::FindWrapper(int32_t Index) {
  // The base's raw item data; LB_ERR marks an index the window rejects.
  const uintptr_t data = TbsListBox::GetItemData(Index);
  if (data == uintptr_t(LB_ERR)) throw EListError("List index out of bounds (%d)", {Index});
  auto* w = reinterpret_cast<TbsCheckListBoxDataWrapper*>(data);
  // Any other value, including 0 or data stored before a wrapper existed, is never dereferenced.
  return FWrappers.count(w) != 0 ? w : nullptr;
}

TbsCheckListBoxDataWrapper* TbsCheckListBox::NeedWrapper(int32_t Index) {
  if (TbsCheckListBoxDataWrapper* w = FindWrapper(Index)) return w;
  // The unique_ptr frees the wrapper if inserting it into the set throws; ownership passes to
  // FWrappers only after the insert succeeds.
  auto owned = std::make_unique<TbsCheckListBoxDataWrapper>();
  TbsCheckListBoxDataWrapper* w = owned.get();
  FWrappers.insert(w);
  owned.release();
  TbsListBox::SetItemData(Index, reinterpret_cast<uintptr_t>(w));
  return w;
}

void TbsCheckListBox::FreeWrapper(int32_t Index) {
  TbsCheckListBoxDataWrapper* w = FindWrapper(Index);
  if (w == nullptr) return;
  // The item's data is cleared before the delete, so the window never holds this freed address.
  TbsListBox::SetItemData(Index, 0);
  FWrappers.erase(w);
  delete w;
}

// The window's items keep the freed addresses only until it goes.
void TbsCheckListBox::FreeAllWrappers() {
  for (TbsCheckListBoxDataWrapper* w : FWrappers) delete w;
  FWrappers.clear();
}

uintptr_t TbsCheckListBox::GetItemData(int32_t Index) {
  TbsCheckListBoxDataWrapper* w = FindWrapper(Index);
  // An item without a wrapper reads as data 0.
  return w != nullptr ? w->FItemData : 0;
}

void TbsCheckListBox::SetItemData(int32_t Index, uintptr_t AData) {
  // Writing data always creates a wrapper, even for a value of 0.
  TbsCheckListBoxDataWrapper* w = NeedWrapper(Index);
  w->FItemData = AData;
  // While the window is being re-created, the base restores items in their old order, so the front
  // of the queue belongs to this item. Saved states {1,0,1} go to items 0, 1 and 2 in turn.
  if (FKeptStates != nullptr && !FKeptStates->empty()) {
    w->FState = FKeptStates->front();
    FKeptStates->pop_front();
  }
}

void TbsCheckListBox::DeleteString(int32_t Index) {
  // The wrapper is freed while Index still names this item.
  FreeWrapper(Index);
  TbsListBox::DeleteString(Index);
}

void TbsCheckListBox::ResetContent() {
  FreeAllWrappers();
  TbsListBox::ResetContent();
}

// The base saves every item's text and data and gives them back in the
// old order through SetItemData, which hands out these states in turn.
void TbsCheckListBox::DestroyWnd() {
  const int32_t n = Count();
  if (n > 0) {
    // The queue is made only when there are items; with none there is nothing to hand back.
    FKeptStates = std::make_unique<std::deque<uint8_t>>();
    for (int32_t i = 0; i < n; ++i) FKeptStates->push_back(State(i));
  }
  TbsListBox::DestroyWnd();
}

void TbsCheckListBox::CreateWnd() {
  TbsListBox::CreateWnd();
  // Any states left over after the base has restored the items are dropped, so later SetItemData
  // calls cannot take stale ones.
  FKeptStates.reset();
}

void TbsCheckListBox::Dispatch(TMessage& Message) {
  // Frees the wrappers when the window goes; DestroyWnd has already copied their states by then.
  if (Message.Msg == WM_DESTROY) FreeAllWrappers();
  TbsListBox::Dispatch(Message);
}

// ---- States -----------------------------------------------------------------------------------

uint8_t TbsCheckListBox::State(int32_t Index) {
  TbsCheckListBoxDataWrapper* w = FindWrapper(Index);
  return w != nullptr ? w->FState : 0;
}

void TbsCheckListBox::SetState(int32_t Index, uint8_t Value) {
  // State raises EListError for a bad index before any wrapper is made; an unchanged value
  // repaints nothing.
  if (State(Index) == Value) return;
  NeedWrapper(Index)->FState = Value;
  // Repaints only this item's rectangle, without erasing, and at once.
  const TRect R = ItemRect(Index);
  InvalidateRect(Handle(), &R, false);
  UpdateWindow(Handle());
}

void TbsCheckListBox::SetChecked(int32_t Index, bool Value) { SetState(Index, Value ? 1 : 0); }

bool TbsCheckListBox::ToggleClickCheck(int32_t Index) {
  // An invalid index, such as -1 when there is no current item, toggles nothing and reports the
  // list as still alive.
  if (Index < 0 || Index >= Count()) return true;
  // A state of 1 becomes 0; any other state becomes 1.
  SetState(Index, State(Index) == 1 ? 0 : 1);
  // FireEvent's result tells whether the handler left the list alive.
  return FireEvent(OnClickCheck, this);
}

// ---- Input ----------------------------------------------------------------------------------

// The list selects first; the frame hears of the press last.
void TbsCheckListBox::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // The base may free the list while selecting; if it does, nothing more is done.
  if (!Survives([&] { TListBox::MouseDown(Button, Shift, X, Y); })) return;
  if (Button == TMouseButton::mbLeft) {
    const int32_t i = ItemAtPos(TPoint{X, Y}, true);
    // An empty check rectangle contains no point, so a skin without check images never toggles.
    if (i >= 0 && PtInRect(CheckRect(i), TPoint{X, Y}) && !ToggleClickCheck(i)) return;
  }
  PassUp([&](TbsSkinCustomListBox* F) { F->ListBoxMouseDown(Button, Shift, X, Y); });
}

// The list's typed search takes every character it sees, the space too.
void TbsCheckListBox::KeyPress(char32_t& Key) {
  // Taken before the base call, which may change Key.
  const bool space = Key == U' ';
  if (!Survives([&] { TListBox::KeyPress(Key); })) return;
  // Space toggles the current item; when the handler freed the list, the frame is not told.
  if (space && !ToggleClickCheck(ItemIndex())) return;
  PassUp([&](TbsSkinCustomListBox* F) { F->ListBoxKeyPress(Key); });
}

// ---- Geometry and drawing -------------------------------------------------------------------

bool TbsCheckListBox::Skinned() const { return SkinListBox() != nullptr && SkinListBox()->SkinIndex() != -1; }

// nullptr for a description of another kind, such as a plain "listbox".
TbsDataSkinCheckListBox* TbsCheckListBox::CheckDescription() const {
  return dynamic_cast<TbsDataSkinCheckListBox*>(FrameDescription());
}

// The plain 20-pixel area, whether the list is skinned or not.
int32_t TbsCheckListBox::CheckInset() const { return kPlainCheckArea; }

TRect TbsCheckListBox::SkinCheckRect(const TbsDataSkinCheckListBox* D, int32_t W, int32_t Grow) {
  TRect R = D->ItemCheckRect;
  // A check rectangle right of the text moves with the right edge. For a 100-wide item picture, a
  // 120-wide item and a check at 80..96, it moves to 100..116.
  if (R.Left >= D->ItemTextRect.Right) OffsetRect(R, W - RectWidth(D->ItemRect), 0);
  // Grow lengthens the check rectangle downward for items taller than the picture.
  R.Bottom += Grow;
  return R;
}

TRect TbsCheckListBox::CheckRect(int32_t Index) {
  const TRect item = ItemRect(Index);
  // Unskinned, the check area is the item's first 20 pixels, at full item height.
  if (!Skinned()) return TRect{item.Left, item.Top, item.Left + kPlainCheckArea, item.Bottom};
  const TbsDataSkinCheckListBox* D = CheckDescription();
  if (D == nullptr || IsRectEmpty(D->ItemCheckRect)) return TRect{};
  // Grow is 0 when items keep the skin's height. Otherwise it is the height difference: a 24-high
  // item over an 18-high picture gives 6.
  const int32_t grow = SkinListBox()->UseSkinItemHeight() ? 0 : RectHeight(item) - RectHeight(D->ItemRect);
  TRect R = SkinCheckRect(D, RectWidth(item), grow);
  OffsetRect(R, item.Left, item.Top);
  return R;
}

void TbsCheckListBox::DrawItemCheck(TCanvas* C, int32_t Index, int32_t W, int32_t H, int32_t Grow) {
  const bool checked = Checked(Index);
  if (!Skinned()) {
    C->Brush()->SetStyle(TBrushStyle::bsSolid);
    C->Brush()->SetColor(clBtnShadow);
    // A 13x13 frame at x 3..16, centred vertically: an 18-high item gives rows 3..16. FrameRect
    // draws in the brush colour.
    C->FrameRect(TRect{3, H / 2 - 6, 16, H / 2 + 7});
    if (checked) DrawCheckMark(C, 6, H / 2 - 4, clWindowText);
    C->Brush()->SetStyle(TBrushStyle::bsClear);
    return;
  }
  const TbsDataSkinCheckListBox* D = CheckDescription();
  TBitmap* picture = FramePicture();
  // Without a description or a picture, no box is drawn.
  if (D == nullptr || picture == nullptr) return;
  const TRect& image = checked ? D->CheckImageRect : D->UnCheckImageRect;
  if (IsRectEmpty(image)) return;
  const TRect R = SkinCheckRect(D, W, Grow);
  TBitmap B;
  B.SetSize(RectWidth(image), RectHeight(image));
  // The image is copied out of the skin picture, drawn transparent and centred in the check
  // rectangle. A 13-wide image in a 16-wide rectangle sits 1 pixel in.
  B.Canvas()->CopyRect(TRect{0, 0, B.Width(), B.Height()}, picture->Canvas(), image);
  B.SetTransparent(true);
  C->Draw(R.Left + (RectWidth(R) - B.Width()) / 2, R.Top + (RectHeight(R) - B.Height()) / 2, &B);
}

// ---- Frames ---------------------------------------------------------------------------------

TbsSkinCheckListBox::TbsSkinCheckListBox(TComponent* AOwner) : TbsCheckListFrame<TbsSkinCustomListBox>(AOwner) {
  // The frame takes the "checklistbox" description by default.
  SetSkinDataName("checklistbox");
}

// Pumps once; without further pumping nothing can close the list meanwhile.
void TbsPopupCheckListBox::FadeIn(HWND Wnd, int32_t Target, const std::function<bool()>& Alive) {
  // Pumps once, then stops if the pumped messages ended the list's life.
  Application->ProcessMessages();
  if (!Alive()) return;
  int32_t opacity = 0;
  uint32_t last = GetTickCount();
  bool stepped = false;
  // A target of 0 or below runs no step and leaves the alpha as it was.
  while (opacity < Target) {
    const uint32_t now = GetTickCount();
    // The first step is taken at once. The unsigned difference stays right across the 32-bit wrap:
    // last 0xFFFFFFFE and now 4 give 6, which is above 5.
    if (!stepped || now - last > kFadeInterval) {
      stepped = true;
      last = now;
      // Clamped to the target: a target of 55 steps 10 through 50, then 55.
      opacity = std::min(opacity + kFadeStep, Target);
      SetWindowAlpha(Wnd, uint8_t(opacity));
    }
    // No sleep follows the final step.
    if (opacity < Target) Sleep(1);
  }
}
