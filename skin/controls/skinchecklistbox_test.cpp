/*
 * Tests the skinned check list box on the test kit's skin, along with a contact sheet that adds
 * the check combo box and the memos. Add shows the form, builds a list at R, binds a named
 * description when one is given, records each OnClickCheck sender, and adds four items out of
 * order so that sorting moves them. States reads every item's state through the frame. The tests
 * cover which clicks toggle, Space and the caption button, states and data surviving sorting and
 * deletion, out-of-range indices, and pixels of the drawn boxes; DrawsTheBoxes and ContactSheet
 * also save image sheets.
 */
#include "skin/controls/skinchecklistbox.h"

#include <gtest/gtest.h>

#include <vector>

#include "skin/controls/bars_testing.h"
#include "skin/controls/skincheckcombobox.h"
#include "skin/controls/skinmemo.h"
#include "skin/controls/testkit/skinkit_lists.h"
#include "skin/engine/data/storedskin.h"

namespace {

using namespace SkinKit;

class SkinCheckListBox : public TSkinBarTest {
 public:
  TbsSkinCheckListBox* Add(const String& Name, const TRect& R = TRect{10, 10, 130, 130}) {
    ShowForm();
    auto* l = new TbsSkinCheckListBox(Form.get());
    l->SetParent(Form.get());
    l->SetBounds(R.Left, R.Top, R.Width(), R.Height());
    // An empty name leaves the list unskinned, with SkinIndex -1.
    if (!Name.empty()) {
      l->SetSkinDataName(Name);
      l->SetSkinData(Skin.get());
    }
    // The frame passes the handler on to the inner list. Inner toggles are recorded with the inner
    // list as sender, and the caption button with the frame as sender.
    l->SetOnClickCheck([this](TObject* Sender) { Senders.push_back(Sender); });
    for (const char* s : {"delta", "alpha", "charlie", "bravo"}) l->Items()->Add(s);
    Pump();
    return l;
  }
  static std::vector<int> States(TbsSkinCheckListBox* L) {
    std::vector<int> r;
    for (int32_t i = 0; i < L->Items()->Count(); ++i) r.push_back(L->State(i));
    return r;
  }
  std::vector<TObject*> Senders;
};

// Only a press on the check area toggles, after the list has selected the item.
TEST_F(SkinCheckListBox, ClicksToggleOnTheCheckAreaOnly) {
  struct TCase {
    const char* Skin;
    int32_t X;
    bool Toggles;
  } cases[] = {
      {"", 8, true},
      {"", 19, true},
      {"", 21, false},
      {"", 60, false},
      {"checklistbox", 10, true},
      {"checklistbox", 3, false},
      {"checklistbox", 40, false},
      // A plain list description has no check rectangle.
      {"listbox", 10, false},
  };
  // Unskinned, x 8 and 19 lie in the 20-pixel strip and x 21 and 60 lie past it. With
  // "checklistbox", x 10 is the only case that lies in the check rectangle.
  for (const TCase& c : cases) {
    Senders.clear();
    TbsSkinCheckListBox* l = Add(c.Skin);
    const TRect item = l->ListBox()->ItemRect(1);
    ClickAt(l->ListBox(), c.X, item.Top + item.Height() / 2);
    // The list selects the item before the check test, so item 1 is current in every case.
    EXPECT_EQ(l->ItemIndex(), 1) << c.Skin << " " << c.X;
    EXPECT_EQ(l->Checked(1), c.Toggles) << c.Skin << " " << c.X;
    EXPECT_EQ(Senders, c.Toggles ? std::vector<TObject*>{l->ListBox()} : std::vector<TObject*>{}) << c.Skin;
    // Each case's list is deleted, so the next one is built in the same place.
    delete l;
  }
}

// Unlike the plain list box, an unskinned check list keeps its Font when
// its DefaultFont changes.
TEST_F(SkinCheckListBox, DefaultFontLeavesTheFontAlone) {
  TbsSkinCheckListBox* l = Add("");
  // The preconditions: an unskinned list whose Font starts 14 high.
  ASSERT_EQ(l->SkinIndex(), -1);
  ASSERT_EQ(l->Font()->Height(), 14);
  // The DefaultFont is changed both in place and by assigning another font.
  l->DefaultFont()->SetHeight(25);
  TFont other;
  other.SetHeight(30);
  l->SetDefaultFont(&other);
  EXPECT_EQ(l->Font()->Height(), 14);
}

TEST_F(SkinCheckListBox, SpaceTogglesTheCurrentItemOnly) {
  TbsSkinCheckListBox* l = Add("");
  l->ListBox()->SetFocus();
  Press(VK_SPACE);
  // Nothing is current yet, so Space ticks nothing.
  EXPECT_EQ(States(l), (std::vector<int>{0, 0, 0, 0})) << "no current item";
  EXPECT_TRUE(Senders.empty());
  l->SetItemIndex(2);
  Press(VK_SPACE);
  EXPECT_EQ(States(l), (std::vector<int>{0, 0, 1, 0}));
  Press(VK_SPACE);
  EXPECT_EQ(States(l), (std::vector<int>{0, 0, 0, 0}));
  // Two presses tick item 2 and untick it again, each time reporting the inner list.
  EXPECT_EQ(Senders, (std::vector<TObject*>{l->ListBox(), l->ListBox()}));
}

// The caption's check button toggles the current item and reports the frame.
TEST_F(SkinCheckListBox, CheckButtonReportsTheFrame) {
  TbsSkinCheckListBox* l = Add("");
  l->SetCaptionMode(true);
  Pump();
  // Caption mode shows the caption buttons; each click lands 3 pixels inside the corner of button
  // 2.
  const TRect b = l->ButtonRect(2);
  ClickAt(l, b.Left + 3, b.Top + 3);
  // The first click, with no current item, neither ticks nor reports.
  EXPECT_TRUE(Senders.empty()) << "no current item";
  l->SetItemIndex(3);
  ClickAt(l, b.Left + 3, b.Top + 3);
  EXPECT_TRUE(l->Checked(3));
  EXPECT_EQ(Senders, (std::vector<TObject*>{l}));
}

// States and data ride on the items through re-creation, sorting, renames
// and deletions.
TEST_F(SkinCheckListBox, StatesFollowTheirItems) {
  TbsSkinCheckListBox* l = Add("checklistbox");
  TStrings* items = l->Items();
  // Item data i*10: delta 0, alpha 10, charlie 20, bravo 30.
  for (int32_t i = 0; i < 4; ++i) items->SetObjects(i, reinterpret_cast<void*>(uintptr_t(i * 10)));
  l->SetChecked(0, true);  // delta, data 0
  l->SetChecked(3, true);  // bravo
  // After sorting, the order is alpha, bravo, charlie, delta, with states 0,1,0,1 and data
  // 10,30,20,0, as the next checks trace.
  l->SetSorted(true);
  Pump();
  EXPECT_EQ(items->Text(), "alpha\r\nbravo\r\ncharlie\r\ndelta\r\n");
  EXPECT_EQ(States(l), (std::vector<int>{0, 1, 0, 1}));
  const std::vector<uintptr_t> data = {10, 30, 20, 0};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(reinterpret_cast<uintptr_t>(items->Objects(i)), data[size_t(i)]) << i;

  items->SetStrings(1, "bravo two");
  EXPECT_TRUE(l->Checked(1)) << "a rename keeps the state";
  EXPECT_EQ(reinterpret_cast<uintptr_t>(items->Objects(1)), 30u);

  // Deleting alpha shifts bravo, with its tick and its data 30, to index 0.
  items->Delete(0);
  EXPECT_EQ(States(l), (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(items->Objects(0)), 30u);
  // Clear frees every wrapper, so the added item has none and reads unchecked.
  items->Clear();
  items->Add("fresh");
  EXPECT_FALSE(l->Checked(0)) << "a new item starts unchecked";
}

TEST_F(SkinCheckListBox, IndexOutsideTheListRaises) {
  TbsSkinCheckListBox* l = Add("");
  // -1, 4 (one past the last of four items) and 100 all raise, whether reading or writing.
  for (int32_t bad : {-1, 4, 100}) {
    EXPECT_THROW(l->Checked(bad), EListError) << bad;
    EXPECT_THROW(l->SetChecked(bad, true), EListError) << bad;
  }
  // The message carries the rejected index.
  try {
    l->State(7);
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (7)");
  }
}

// Unskinned: a framed box left of every item, ticked when checked; skinned:
// the skin's images at the item's check rectangle.
TEST_F(SkinCheckListBox, DrawsTheBoxes) {
  TbsSkinCheckListBox* plain = Add("", TRect{10, 10, 130, 130});
  plain->SetChecked(0, true);
  plain->SetItemIndex(1);
  TbsSkinCheckListBox* skinned = Add("checklistbox", TRect{140, 10, 260, 130});
  skinned->SetChecked(0, true);
  Pump();
  // The plain box's frame at x 3 in the first item.
  EXPECT_EQ(Probe(plain->ListBox(), 3, 10), Rgb(clBtnShadow));
  EXPECT_EQ(Probe(plain->ListBox(), 10, 30), Rgb(clWindow)) << "the box of an unchecked item is empty";
  EXPECT_NE(CountColor(plain->ListBox()->Handle(), TRect{4, 4, 16, 16}, clWindowText), 0) << "tick";
  // The highlight of the selected item 1 starts past the 20-pixel check strip.
  EXPECT_EQ(Probe(plain->ListBox(), 19, 30), Rgb(clWindow)) << "the highlight starts right of the box";
  EXPECT_EQ(Probe(plain->ListBox(), 21, 30), Rgb(clHighlight));
  // On the kit, the second item starts 18 pixels down, so its probes add 18.
  EXPECT_EQ(Probe(skinned->ListBox(), 10, 9), ListCheck);
  EXPECT_EQ(Probe(skinned->ListBox(), 10, 18 + 9), ListUnCheck);
  EXPECT_EQ(Probe(skinned->ListBox(), 5, 18 + 3), ListCheckFrame);
  EXPECT_EQ(Probe(skinned->ListBox(), 4, 18 + 3), ListItemCap) << "transparent corner";
  SaveSheet(Form.get(), "SkinCheckListBox");
}

// The check list box, the check combo box and the memos: plain, on the kit
// and on the generated skin 9, one column each; the open drop-downs apart.
TEST_F(SkinCheckListBox, ContactSheet) {
  // Skin 9 is loaded from the compressed file the build generates.
  auto skin9 = std::make_unique<TbsSkinData>(nullptr);
  TbsCompressedStoredSkin container(nullptr);
  container.LoadFromCompressedFile(SKINS_BUILD_DIR "/skn/9.skn");
  ASSERT_TRUE(skin9->LoadCompressedStoredSkin(&container));
  Form->SetBounds(50, 50, 480, 400);
  Form->SetColor(clWhite);
  ShowForm();
  // The columns are unskinned, the kit's skin and skin 9, 155 pixels apart at x 10, 165 and 320.
  TbsSkinData* skins[3] = {nullptr, Skin.get(), skin9.get()};
  std::vector<TbsSkinCheckComboBox*> boxes;
  for (int32_t col = 0; col < 3; ++col) {
    const int32_t x = 10 + col * 155;
    auto* l = new TbsSkinCheckListBox(Form.get());
    l->SetParent(Form.get());
    l->SetBounds(x, 10, 145, 130);
    for (const char* t : {"delta", "alpha", "charlie", "bravo", "echo", "foxtrot", "golf"}) l->Items()->Add(t);
    l->SetChecked(0, true);
    l->SetChecked(2, true);
    l->SetItemIndex(1);
    auto* box = new TbsSkinCheckComboBox(Form.get());
    box->SetParent(Form.get());
    box->SetBounds(x, 150, 145, 20);
    for (const char* t : {"red", "green", "blue"}) box->Items()->Add(t);
    box->SetCheckedAndUpdate(0, true);
    box->SetCheckedAndUpdate(2, true);
    boxes.push_back(box);
    auto* memo = new TbsSkinMemo(Form.get());
    memo->SetParent(Form.get());
    memo->SetBounds(x, 180, 145, 90);
    memo->SetText("A skinned memo\r\nwith its own frame\r\nand the picture\r\nbehind the text");
    auto* memo2 = new TbsSkinMemo2(Form.get());
    memo2->SetParent(Form.get());
    memo2->SetBounds(x, 280, 145, 90);
    memo2->SetText("The second memo\r\ntakes colours only");
    // The unskinned column keeps null skin data.
    if (skins[col] != nullptr) {
      for (auto* c : std::initializer_list<IbsSkinAware*>{l, box, memo, memo2}) c->SetSkinData(skins[col]);
    }
    l->ListBox()->SetFocus();
  }
  Pump();
  SaveSheet(Form.get(), "skinchecklists-sheet");
  // Each drop-down is opened, saved under its box's Left and closed again before the next one
  // opens.
  for (TbsSkinCheckComboBox* box : boxes) {
    box->SetFocus();
    box->DropDown();
    Pump();
    SaveSheet(box->ListBox(), "skinchecklists-dropdown-" + std::to_string(box->Left()));
    box->CloseUp(false);
  }
}

}  // namespace
