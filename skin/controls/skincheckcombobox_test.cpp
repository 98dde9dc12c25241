/*
 * Tests the check combo box by driving it through a headless window layer on a virtual clock. The
 * fixture builds a 120x20 box with four items and records OnChange, OnClick and OnCloseUp, in
 * order, into Log. Click advances the clock past the double-click time before each press, so two
 * clicks at one point are never merged into a double click. Open focuses the box, clicks near its
 * right end to drop the list, and clears Log, so later expectations count only what follows the
 * opening.
 */
#include "skin/controls/skincheckcombobox.h"

#include <gtest/gtest.h>

#include "platform/gui/headless.h"
#include "platform/gui/win_paint.h"
#include "platform/gui/windows.h"
#include "platform/rtl/clock.h"
#include "skin/controls/testkit/skinkit_testing.h"

namespace {

using Events = std::vector<String>;

class SkinCheckComboBox : public TSkinKitTest {
 public:
  void SetUp() override {
    TSkinKitTest::SetUp();
    Box = new TbsSkinCheckComboBox(Form.get());
    Box->SetParent(Form.get());
    Box->SetBounds(10, 10, 120, 20);
    Box->OnChange = [this](TObject*) { Log.push_back("change"); };
    Box->OnClick = [this](TObject*) { Log.push_back("click"); };
    Box->OnCloseUp = [this](TObject*) { Log.push_back("closeup"); };
    for (const char* s : {"red", "green", "blue", "white"}) Box->Items()->Add(s);
    ShowForm();
  }
  // The list window inside the drop-down frame. Item rectangles and click points come from it, not
  // from the frame.
  TbsListBox* Inner() const { return Box->ListBox()->ListBox(); }
  TPoint ItemPoint(int32_t Index) {
    const TRect R = Inner()->ItemRect(Index);
    // A point 40 pixels into the item at its vertical middle, converted by At for the inner list.
    return At(Inner(), 40, R.Top + R.Height() / 2);
  }
  void Click(const TPoint& P) {
    Clock().Advance(GetDoubleClickTime() + 1);
    H().MouseMove(P.X, P.Y);
    H().MouseDown(P.X, P.Y);
    Pump();
    H().MouseUp(P.X, P.Y);
    Pump();
  }
  void Open() {
    Box->SetFocus();
    // Clicks 10 pixels from the right end of the 120-wide box, at its vertical middle.
    Click(At(Box, 110, 10));
    ASSERT_TRUE(Box->GetDroppedDown());
    Log.clear();
  }

  TbsSkinCheckComboBox* Box = nullptr;
  Events Log;
};

TEST_F(SkinCheckComboBox, TextJoinsTheCheckedItems) {
  struct TCase {
    std::vector<int32_t> Checked;
    const char* Text;
  } cases[] = {{{0, 2}, "red,blue"}, {{}, ""}, {{3}, "white"}, {{0, 1, 2, 3}, "red,green,blue,white"}};
  for (const TCase& c : cases) {
    // All four ticks are cleared first, so each case starts from nothing ticked.
    for (int32_t i = 0; i < 4; ++i) Box->CheckListBox()->SetChecked(i, false);
    for (int32_t i : c.Checked) Box->CheckListBox()->SetChecked(i, true);
    // UpdateText is needed because ticking by code does not rebuild Text on its own.
    Box->UpdateText();
    EXPECT_EQ(Box->Text(), c.Text);
  }
  // With no items at all, the text is empty.
  Box->Items()->Clear();
  Box->UpdateText();
  EXPECT_EQ(Box->Text(), "");
}

// Ticking by code leaves Text until the next toggle by key or mouse.
TEST_F(SkinCheckComboBox, CheckingByCodeWaitsForTheNextToggle) {
  Box->CheckListBox()->SetChecked(0, true);
  EXPECT_EQ(Box->Text(), "");
  Box->SetFocus();
  Box->ListBox()->SetItemIndex(2);
  Press(VK_SPACE);
  // The Space toggle ticks item 2 and rebuilds the text from both ticks, item 0 included.
  EXPECT_EQ(Box->Text(), "red,blue");
  EXPECT_EQ(Log, (Events{"change", "click"}));
  Log.clear();
  Box->ListBox()->SetItemIndex(-1);
  // With ItemIndex -1 the toggle returns before changing anything, so no event is raised.
  Press(VK_SPACE);
  EXPECT_TRUE(Log.empty()) << "no current item";
}

TEST_F(SkinCheckComboBox, ClicksInTheOpenListTickAndKeepItOpen) {
  Open();
  // Clicking items 0, 2 and 0 ticks red, ticks blue and unticks red, leaving only "blue". Each
  // click raises change, then click.
  for (int32_t i : {0, 2, 0}) Click(ItemPoint(i));
  EXPECT_TRUE(Box->GetDroppedDown());
  EXPECT_EQ(GetFocus(), Box->Handle());
  EXPECT_EQ(Log, (Events{"change", "click", "change", "click", "change", "click"}));
  EXPECT_EQ(Box->Text(), "blue");
  Log.clear();
  // Arrows move the list only; Return closes.
  Press(VK_DOWN);
  // Down moves from item 0, the last one clicked, to item 1 without ticking it.
  EXPECT_EQ(Box->ListBox()->ItemIndex(), 1);
  EXPECT_TRUE(Log.empty());
  Press(VK_RETURN);
  EXPECT_FALSE(Box->GetDroppedDown());
  // Return raises closeup before click.
  EXPECT_EQ(Log, (Events{"closeup", "click"}));
  Log.clear();
  Open();
  Press(VK_ESCAPE);
  EXPECT_FALSE(Box->GetDroppedDown());
  // Escape closes the list without raising any event.
  EXPECT_TRUE(Log.empty());
}

TEST_F(SkinCheckComboBox, EnablingRaisesChange) {
  Box->SetEnabled(false);
  Box->SetEnabled(true);
  // Each change of Enabled, off and on again, raises OnChange once.
  EXPECT_EQ(Log, (Events{"change", "change"}));
}

TEST_F(SkinCheckComboBox, DropDownTakesTheCheckListDescription) {
  Box->SetSkinData(Skin.get());
  // The drop-down frame takes the "checklistbox" description by default.
  EXPECT_EQ(Box->ListBox()->SkinDataName(), "checklistbox");
  Box->SetListBoxCaptionMode(true);
  Box->ChangeSkinData();
  EXPECT_EQ(Box->ListBox()->SkinDataName(), "captionchecklistbox");
  Box->SetSkinData(nullptr);
  Box->ChangeSkinData();
  // With no skin data the drop-down is left with no description name.
  EXPECT_EQ(Box->ListBox()->SkinDataName(), "");
}

// The drop-down fades in on the box's settings, steps timed by the 32-bit
// tick count across its wrap, with messages pumped only before the steps.
TEST_F(SkinCheckComboBox, DropDownFadesInAcrossTheTickWrap) {
  // A clock that runs OnSleep before every sleep, so the test can sample the list's alpha between
  // fade steps.
  class TProbingClock : public VirtualClock {
   public:
    using VirtualClock::VirtualClock;
    void Sleep(uint32_t ms) override {
      if (OnSleep) OnSleep();
      VirtualClock::Sleep(ms);
    }
    std::function<void()> OnSleep;
  };
  Box->SetAlphaBlend(true);
  Box->SetAlphaBlendAnimation(true);
  Box->SetAlphaBlendValue(50);
  const HWND list = Box->ListBox()->Handle();
  std::vector<int> opacities;
  bool posted = false;
  // The tick count starts 16 below 2^32, so the fade's 32-bit GetTickCount readings cross the wrap
  // during the steps.
  TProbingClock probe(Clock().Now(), 0xFFFFFFF0ull);
  probe.OnSleep = [&] {
    uint8_t alpha = 0;
    GetLayeredWindowAttributes(list, nullptr, &alpha, nullptr);
    // Several sleeps can fall within one step, so only a change of alpha is recorded.
    if (opacities.empty() || opacities.back() != alpha) opacities.push_back(alpha);
    // A focus loss is posted once, at the first sleep. It stays queued because the fade pumps only
    // before its steps.
    if (!posted) PostMessage(Box->Handle(), WM_KILLFOCUS, 0, 0);
    posted = true;
  };
  Box->SetFocus();
  // The probe clock is used for DropDown only, and the fixture's clock is restored right after.
  SetClock(&probe);
  Box->DropDown();
  SetClock(&Clock());
  uint8_t alpha = 0;
  GetLayeredWindowAttributes(list, nullptr, &alpha, nullptr);
  EXPECT_EQ(alpha, 50);
  // Alpha 50 is set by the last step and is never seen at a sleep, because the fade sleeps only
  // while below its target.
  EXPECT_EQ(opacities, (std::vector<int>{10, 20, 30, 40}));
  EXPECT_GT(probe.GetTickCount64(), 0x100000000ull) << "the steps ran past the wrap";
  EXPECT_TRUE(Box->GetDroppedDown()) << "nothing was pumped between the steps";
  Pump();
  EXPECT_FALSE(Box->GetDroppedDown()) << "the focus loss closes it afterwards";
}

}  // namespace
