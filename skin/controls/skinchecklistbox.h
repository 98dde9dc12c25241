// The skinned check list box: the skinned list box with a check box in
// front of every item, drawn from the skin's "checklistbox" description (or
// a plain look), toggled by a click on the box or by Space. Each item's
// state lives in a wrapper object stored as the item's data, so it follows
// the item through sorting and window re-creation. TbsPopupCheckListBox is
// its drop-down twin for the check combo box.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <set>

#include "skin/controls/popuplistbox.h"
#include "skin/controls/skinlistbox.h"

class TbsDataSkinCheckListBox;

// An item's own data and its check state, kept as the item's data.
struct TbsCheckListBoxDataWrapper {
  uintptr_t FItemData = 0;
  uint8_t FState = 0;  // 0 unchecked, 1 checked
};

// The inner list: item data reads and writes go to the wrappers; the check
// box is drawn in front of every item.
class TbsCheckListBox : public TbsListBox {
 public:
  explicit TbsCheckListBox(TComponent* AOwner);
  ~TbsCheckListBox() override;
  const char* ClassName() const override { return "TbsCheckListBox"; }

  // 0 for an item that has no wrapper yet.
  uint8_t State(int32_t Index);
  void SetState(int32_t Index, uint8_t Value);
  bool Checked(int32_t Index) { return State(Index) == 1; }
  void SetChecked(int32_t Index, bool Value);
  // Flips a valid item and raises OnClickCheck with this list as sender;
  // false when the handler freed the list.
  bool ToggleClickCheck(int32_t Index);
  // The item's check rectangle in list coordinates; empty where a click
  // does not toggle (a skin without check images).
  TRect CheckRect(int32_t Index);

  void Dispatch(TMessage& Message) override;

  TNotifyEvent OnClickCheck;

 protected:
  void CreateWnd() override;
  void DestroyWnd() override;
  uintptr_t GetItemData(int32_t Index) override;
  void SetItemData(int32_t Index, uintptr_t AData) override;
  void DeleteString(int32_t Index) override;
  void ResetContent() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void KeyPress(char32_t& Key) override;
  int32_t CheckInset() const override;
  void DrawItemCheck(TCanvas* C, int32_t Index, int32_t W, int32_t H, int32_t Grow) override;

 private:
  // The item's wrapper, nullptr when its data is not one; EListError for
  // an index the window rejects.
  TbsCheckListBoxDataWrapper* FindWrapper(int32_t Index);
  TbsCheckListBoxDataWrapper* NeedWrapper(int32_t Index);
  void FreeWrapper(int32_t Index);
  void FreeAllWrappers();
  bool Skinned() const;
  TbsDataSkinCheckListBox* CheckDescription() const;
  // The check rectangle inside an item picture W wide, Grow taller than "itemrect".
  static TRect SkinCheckRect(const TbsDataSkinCheckListBox* D, int32_t W, int32_t Grow);

  // The wrappers this list made: other item data is not one of them.
  std::set<TbsCheckListBoxDataWrapper*> FWrappers;
  // States saved while the window is re-created, given out in item order.
  std::unique_ptr<std::deque<uint8_t>> FKeptStates;
};

// What the check-list frames add to a list box frame (Base: the skinned
// list box or its drop-down).
template <class TBase>
class TbsCheckListFrame : public TBase {
 public:
  TbsCheckListBox* CheckListBox() const { return static_cast<TbsCheckListBox*>(this->ListBox()); }
  bool Checked(int32_t Index) { return CheckListBox()->Checked(Index); }
  void SetChecked(int32_t Index, bool Value) { CheckListBox()->SetChecked(Index, Value); }
  uint8_t State(int32_t Index) { return CheckListBox()->State(Index); }
  void SetState(int32_t Index, uint8_t Value) { CheckListBox()->SetState(Index, Value); }
  // Also raised by the inner list's toggles, with the inner list as sender.
  const TNotifyEvent& OnClickCheck() const { return FOnClickCheck; }
  void SetOnClickCheck(TNotifyEvent Value) {
    FOnClickCheck = Value;
    CheckListBox()->OnClickCheck = FOnClickCheck;
  }

 protected:
  explicit TbsCheckListFrame(TComponent* AOwner)
      : TBase(AOwner, [](TComponent* Owner) -> TbsListBox* { return new TbsCheckListBox(Owner); }) {}
  // The list box's copy of DefaultFont into Font is not a check list's: an
  // unskinned one keeps its Font.
  void DefaultFontChanged() override {}
  bool CaptionInPlainHeight() const override { return false; }
  bool ColumnsBarNeedsOverflow() const override { return false; }
  // The check caption button toggles the current item.
  void CheckButtonAction() override {
    const int32_t i = this->ItemIndex();
    if (i < 0) return;
    SetChecked(i, !Checked(i));
    this->FireEvent(FOnClickCheck, this);
  }

 private:
  // A check list has no horizontal bar.
  using TBase::HorizontalExtent;
  using TBase::SetHorizontalExtent;

  TNotifyEvent FOnClickCheck;
};

class TbsSkinCheckListBox : public TbsCheckListFrame<TbsSkinCustomListBox> {
 public:
  explicit TbsSkinCheckListBox(TComponent* AOwner);
  const char* ClassName() const override { return "TbsSkinCheckListBox"; }
};

// The drop-down of the check combo box; its fade-in pumps messages once,
// before its steps, and then runs on the clock alone.
class TbsPopupCheckListBox : public TbsCheckListFrame<TbsPopupListBox> {
 public:
  explicit TbsPopupCheckListBox(TComponent* AOwner) : TbsCheckListFrame<TbsPopupListBox>(AOwner) {}
  const char* ClassName() const override { return "TbsPopupCheckListBox"; }

 protected:
  void FadeIn(HWND Wnd, int32_t Target, const std::function<bool()>& Alive) override;
};
