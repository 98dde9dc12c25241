// The skinned check combo box: the skinned combo box whose drop-down is a
// check list. Clicks and Space tick items while the list stays open; the
// box shows the ticked items' texts joined by ",". It has no edit part and
// no typed search.
#pragma once

#include <cstdint>

#include "skin/controls/skinchecklistbox.h"
#include "skin/controls/skincombobox.h"

class TbsSkinCustomCheckComboBox : public TbsSkinCustomComboBox {
 public:
  explicit TbsSkinCustomCheckComboBox(TComponent* AOwner);
  const char* ClassName() const override { return "TbsSkinCustomCheckComboBox"; }

  TbsPopupCheckListBox* CheckListBox() const { return static_cast<TbsPopupCheckListBox*>(ListBox()); }
  bool GetChecked(int32_t Index) { return CheckListBox()->Checked(Index); }
  // Checks through the drop-down, rebuilds Text and repaints.
  void SetCheckedAndUpdate(int32_t Index, bool Checked);
  // Text := the checked items' texts in list order, joined by ",".
  void UpdateText();
  void Change() override;
  // Hides an open list; only an accepting close repaints and raises
  // OnCloseUp, then OnClick.
  void CloseUp(bool Accept) override;
  void Dispatch(TMessage& Message) override;

 protected:
  String ListBoxSkinName() const override;
  bool DrawShownItem(TCanvas* C, int32_t W, int32_t H, const TRect& T, bool Skinned) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void KeyDown(uint16_t& Key, TShiftState Shift) override;
  void KeyPress(char32_t& Key) override;

 private:
  // What the combo box has and this one has not.
  using TbsSkinCustomComboBox::HorizontalExtent;
  using TbsSkinCustomComboBox::SetHorizontalExtent;
  using TbsSkinCustomComboBox::SetItemIndex;
  using TbsSkinCustomComboBox::SetStyle;
  using TbsSkinCustomComboBox::SetUseSkinSize;

  // Ticks the current item; false when a handler freed the box.
  bool ToggleCurrent();
  void MoveListIndex(int32_t Index);
  void WMMouseWheel(TMessage& Message);
  void CMEnabledChanged(TMessage& Message);
};

class TbsSkinCheckComboBox : public TbsSkinCustomCheckComboBox {
 public:
  explicit TbsSkinCheckComboBox(TComponent* AOwner) : TbsSkinCustomCheckComboBox(AOwner) {}
  const char* ClassName() const override { return "TbsSkinCheckComboBox"; }
};
