/*
 * Tests a list box control that wraps a native window list box. It checks that Items operations
 * travel as list-box messages and reach the overridable item-data hooks, and it covers finding and
 * sorting, scroll ranges, selection notices and owner-draw requests. It also covers a list freed
 * from its own OnClick, hit testing and typed search. A logging subclass records every hook call.
 * The fixture puts one on a shown form and sizes it in whole rows; tests drive it with simulated
 * mouse and keys and a test clock, pumping messages before each check.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "platform/gui/win_scrollbars.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/stdctrls_testing.h"

namespace {

using Lines = std::vector<String>;
using Codes = std::vector<uint32_t>;

// Logs the data the list box restores through its virtual item-data methods.
class TLoggingListBox : public TListBox {
 public:
  explicit TLoggingListBox(TComponent* AOwner) : TListBox(AOwner) {}
  // Ordered record of hook calls as "set I D", "delete I" or "reset"; tests clear it after setup
  // so only the operation under test shows.
  Lines Log;

 protected:
  // Logs first, then forwards so the base class still stores the data.
  void SetItemData(int32_t Index, uintptr_t AData) override {
    Log.push_back("set " + std::to_string(Index) + " " + std::to_string(AData));
    TListBox::SetItemData(Index, AData);
  }
  void DeleteString(int32_t Index) override {
    Log.push_back("delete " + std::to_string(Index));
    TListBox::DeleteString(Index);
  }
  void ResetContent() override {
    Log.push_back("reset");
    TListBox::ResetContent();
  }
};

class StdListBox : public TStdTest {
 public:
  void SetUp() override {
    TStdTest::SetUp();
    List = new TLoggingListBox(Form.get());
    List->SetParent(Form.get());
    List->SetBounds(10, 10, 150, 100);
    List->OnClick = [this](TObject*) { ++Clicks; };
    ShowForm();
    LineHeight = List->ItemHeight();
  }
  // BeginUpdate/EndUpdate brackets the clear and the adds. The log is emptied afterwards so the
  // reset from Clear does not show in a test's expectations.
  void Fill(int n) {
    List->Items()->BeginUpdate();
    List->Clear();
    for (int i = 0; i < n; ++i) List->Items()->Add("item " + std::to_string(i));
    List->Items()->EndUpdate();
    List->Log.clear();
  }
  // Sizes the list so that Rows items are fully visible.
  void Rows(int32_t N) { List->SetHeight(N * LineHeight + 4); }
  // Returns range, page and position of the given bar (SB_VERT or SB_HORZ) as the window reports
  // them.
  SCROLLINFO Info(int32_t Bar) {
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    GetScrollInfo(List->Handle(), Bar, &si);
    return si;
  }
  // Five pixels in from the item's left edge and at its vertical middle, so a click lands inside
  // the item whatever the line height.
  TPoint ItemPoint(int32_t Index) {
    TRect r = List->ItemRect(Index);
    return TPoint{r.Left + 5, r.Top + r.Height() / 2};
  }

  TLoggingListBox* List = nullptr;
  int Clicks = 0;
  int32_t LineHeight = 0;
};

TEST_F(StdListBox, ItemsOperationsAreMessagesThroughTheWindow) {
  Lines seen;
  // The replacement records the list-box messages of interest and then always passes each message
  // to the previous procedure, so behaviour is unchanged.
  TWndMethod old = List->WindowProc;
  List->WindowProc = [&seen, old](TMessage& M) {
    switch (M.Msg) {
      case LB_ADDSTRING: seen.push_back("add"); break;
      case LB_INSERTSTRING: seen.push_back("insert " + std::to_string(M.WParam)); break;
      case LB_DELETESTRING: seen.push_back("delete " + std::to_string(M.WParam)); break;
      case LB_RESETCONTENT: seen.push_back("reset"); break;
      default: break;
    }
    old(M);
  };
  List->Items()->Add("b");
  List->Items()->Insert(0, "a");
  List->Items()->AddObject("c", reinterpret_cast<void*>(uintptr_t(7)));
  // The lookup ignores case, since "C" finds "c".
  EXPECT_EQ(List->Items()->IndexOf("C"), 2);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(List->Items()->Objects(2)), 7u);
  List->Items()->Delete(1);
  EXPECT_EQ(List->Items()->Text(), "a\r\nc\r\n");
  List->Items()->Clear();
  // Insert(0) sends its index; AddObject is a plain add followed by the data being set at index 2,
  // which the hook log shows.
  EXPECT_EQ(seen, (Lines{"add", "insert 0", "add", "delete 1", "reset"}));
  EXPECT_EQ(List->Log, (Lines{"set 2 7", "delete 1", "reset"})) << "through the virtual methods";
  // Restores the procedure, since the lambda captures the local seen by reference.
  List->WindowProc = old;
}

// A rename keeps the item's raw data past the virtual item-data methods: the
// deleted item holds none, so a subclass frees nothing it keeps there.
TEST_F(StdListBox, RenameCarriesTheRawItemData) {
  List->Items()->AddObject("a", reinterpret_cast<void*>(uintptr_t(5)));
  List->Items()->AddObject("b", reinterpret_cast<void*>(uintptr_t(9)));
  List->SetItemIndex(1);
  List->Log.clear();
  List->Items()->SetStrings(1, "renamed");
  EXPECT_EQ(List->Items()->Text(), "a\r\nrenamed\r\n");
  EXPECT_EQ(reinterpret_cast<uintptr_t>(List->Items()->Objects(1)), 9u);
  EXPECT_EQ(List->ItemIndex(), 1);
  // The rename deletes item 1 through the hook and re-inserts it with its data 9, without calling
  // SetItemData.
  EXPECT_EQ(List->Log, (Lines{"delete 1"})) << "no data is set through the virtual accessor";
  // Index 2 equals Count, so it is out of range.
  EXPECT_THROW(List->Items()->SetStrings(2, "x"), EStringListError);
}

TEST_F(StdListBox, FindStringWrapsAndSortedInsertion) {
  for (const char* s : {"apple", "Banana", "avocado", "cherry", "APPLE"}) List->Items()->Add(s);
  struct TCase {
    int32_t After;
    const char* Text;
    uint32_t Msg;
    LRESULT Expected;
  };
  // After is the index the search starts after, -1 meaning from the top. From 0, "a" next matches
  // avocado at 2; from 4 it wraps to apple at 0. "BAN" matches Banana by case-insensitive prefix,
  // and the exact search from 0 skips apple and finds APPLE at 4.
  const TCase cases[] = {
      {-1, "a", LB_FINDSTRING, 0},         {0, "a", LB_FINDSTRING, 2},
      {2, "a", LB_FINDSTRING, 4},          {4, "a", LB_FINDSTRING, 0},  // wraps
      {-1, "BAN", LB_FINDSTRING, 1},       {-1, "x", LB_FINDSTRING, LB_ERR},
      {0, "apple", LB_FINDSTRINGEXACT, 4}, {-1, "appl", LB_FINDSTRINGEXACT, LB_ERR},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(List->Perform(c.Msg, WPARAM(c.After), reinterpret_cast<LPARAM>(c.Text)), c.Expected)
        << c.After << " " << c.Text;
  List->SetSorted(true);
  // apple stays ahead of APPLE, in their earlier order, as they compare equal.
  EXPECT_EQ(List->Items()->Text(), "apple\r\nAPPLE\r\navocado\r\nBanana\r\ncherry\r\n");
  // A new equal string goes after the existing equal items.
  EXPECT_EQ(List->Items()->Add("Apple"), 2) << "after the equal items";
}

TEST_F(StdListBox, ScrollInformationAroundThePageAndInColumns) {
  Rows(10);
  // With ten rows visible, the page is ten only once there are at least ten items, and nMax is
  // always the last index.
  for (int n : {9, 10, 11}) {
    Fill(n);
    SCROLLINFO si = Info(SB_VERT);
    EXPECT_EQ(si.nMin, 0);
    EXPECT_EQ(si.nMax, n - 1) << n;
    EXPECT_EQ(si.nPage, uint32_t(std::min(n, 10))) << n;
    EXPECT_EQ(si.nPos, 0);
  }
  // Index 10 of 11 is the eleventh item, just below the ten visible ones, so the top moves to 1.
  List->SetItemIndex(10);
  EXPECT_EQ(List->TopIndex(), 1) << "LB_SETCURSEL scrolls the item into view";
  EXPECT_EQ(Info(SB_VERT).nPos, 1);
  EXPECT_EQ(Clicks, 0) << "LB_SETCURSEL notifies nothing";
  List->Perform(WM_VSCROLL, SB_LINEUP, 0);
  EXPECT_EQ(List->TopIndex(), 0);

  List->SetColumns(3);  // 150 pixels wide: columns of 50
  Fill(35);
  // Rows per column, counted in the client height left under the horizontal bar. For example, per
  // = 5 gives 35 items in 7 columns, so nMax is 6.
  const int32_t per = List->ClientHeight() / LineHeight;  // under the horizontal bar
  ASSERT_GT(per, 0);
  SCROLLINFO si = Info(SB_HORZ);
  EXPECT_EQ(si.nMax, (35 + per - 1) / per - 1) << "in columns";
  EXPECT_EQ(si.nPage, uint32_t(List->ClientWidth() / 50)) << "whole visible columns";
  // Scrolling to column 1 makes item per the top.
  List->Perform(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 1), 0);
  EXPECT_EQ(List->TopIndex(), per) << "shows that column";
  EXPECT_EQ(Info(SB_HORZ).nPos, 1);
  // x = 60 lies in the second visible column, 50 to 99, which is column 2 after the scroll; row 0
  // of it is item 2 * per.
  EXPECT_EQ(List->ItemAtPos(TPoint{60, 2}, true), 2 * per);
  EXPECT_FALSE(GetScrollInfo(List->Handle(), SB_VERT, &si) && si.nMax > 0) << "no vertical range";
}

// Each step counts LBN_SELCHANGE notices and OnClick calls, and compares the owner-draw requests
// the form logged.
TEST_F(StdListBox, SelectionNotificationsAndOwnerDrawRequests) {
  List->SetStyle(TListBoxStyle::lbOwnerDrawFixed);
  Fill(5);
  HWND h = List->Handle();
  List->SetFocus();
  Pump();
  struct TStep {
    const char* Name;
    std::function<void()> Do;
    int SelChanges;
    Lines Draws;  // "item action state"
  };
  auto click = [this](int32_t i, uint32_t mods = 0) {
    return [this, i, mods] {
      Clock().Advance(1000);
      TPoint p = List->ClientToScreen(ItemPoint(i));
      // Modifier keys are held only around the click so the list reads their state for it.
      if (mods & hkShift) H().KeyDown(VK_SHIFT);
      if (mods & hkCtrl) H().KeyDown(VK_CONTROL);
      H().Click(p.X, p.Y);
      if (mods & hkShift) H().KeyUp(VK_SHIFT);
      if (mods & hkCtrl) H().KeyUp(VK_CONTROL);
      Pump();
    };
  };
  // Clicking the already selected item sends no selection change and asks for no drawing.
  const std::vector<TStep> steps = {
      {"click 2", click(2), 1, {"2 2 1", "0 4 0", "2 4 17"}},
      {"click 2 again", click(2), 0, {}},
      {"down", [this] { Press(VK_DOWN); }, 1, {"2 2 16", "3 2 1", "2 4 0", "3 4 17"}},
      {"drag 3 to 1",
       [this] {
         Clock().Advance(1000);
         TPoint a = List->ClientToScreen(ItemPoint(3)), b = List->ClientToScreen(ItemPoint(1));
         H().MouseDown(a.X, a.Y);
         H().MouseMove(b.X, b.Y);
         H().MouseUp(b.X, b.Y);
         Pump();
       },
       1,
       {"3 2 16", "1 2 1", "3 4 0", "1 4 17"}},
  };
  for (const TStep& st : steps) {
    Form->Notes.clear();
    Form->Draws.clear();
    Clicks = 0;
    st.Do();
    // Notification codes the form received from this list's window.
    const Codes codes = Form->Codes(h);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), LBN_SELCHANGE), st.SelChanges) << st.Name;
    // OnClick fires once for each selection change, not for each click.
    EXPECT_EQ(Clicks, st.SelChanges) << st.Name;
    EXPECT_EQ(Form->Draws, st.Draws) << st.Name;
  }
  EXPECT_EQ(List->ItemIndex(), 1);

  // Extended selection: Shift from the anchor, Ctrl toggles.
  List->SetMultiSelect(true);
  // Switching multi-select re-creates the window, and its items carry over.
  EXPECT_EQ(List->Count(), 5) << "re-created with its items";
  List->SetFocus();
  Pump();
  Clicks = 0;
  // Click 1 sets the anchor and Shift+click 3 selects 1 to 3. Ctrl+click 2 deselects it and moves
  // the anchor to 2, so Shift+End then selects 2 to 4.
  click(1)();
  click(3, hkShift)();
  EXPECT_EQ(List->SelCount(), 3);
  click(2, hkCtrl)();
  EXPECT_EQ(List->SelCount(), 2);
  EXPECT_FALSE(List->Selected(2));
  EXPECT_EQ(Clicks, 3);
  Press(VK_END, hkShift);
  EXPECT_EQ(List->SelCount(), 3) << "anchor 2 to 4";
  EXPECT_EQ(Clicks, 4);
}

// A list box freed by its own OnClick, fired by the window's handling of a
// press or of a drag over the items: the control's mouse handling touches
// nothing of it after (ASan), the mouse is free and the form takes keys.
TEST_F(StdListBox, OnClickFreeingTheListEndsTheMouseMessage) {
  const struct {
    const char* What;
    bool Drag;
  } cases[] = {{"press", false}, {"drag", true}};
  for (const auto& c : cases) {
    // The previous case freed the list, so a fresh one is made, without an OnClick.
    if (List == nullptr) {
      List = new TLoggingListBox(Form.get());
      List->SetParent(Form.get());
      List->SetBounds(10, 10, 150, 100);
      Pump();
    }
    Fill(5);
    Clock().Advance(1000);
    const TPoint a = List->ClientToScreen(ItemPoint(0)), b = List->ClientToScreen(ItemPoint(2));
    int32_t frees = 0;
    // std::exchange nulls the fixture's pointer before the delete runs, so nothing reaches the
    // list through it during destruction.
    auto arm = [&] {
      List->OnClick = [&](TObject*) {
        ++frees;
        delete std::exchange(List, nullptr);
      };
    };
    // A press arms the handler before pressing on item 2. A drag first presses item 0 unarmed and
    // pumps that press through, then arms it so only the move onto item 2 fires it.
    if (!c.Drag) arm();
    H().MouseDown(c.Drag ? a.X : b.X, c.Drag ? a.Y : b.Y);
    if (c.Drag) {
      Pump();
      arm();
      H().MouseMove(b.X, b.Y);
    }
    H().MouseUp(b.X, b.Y);
    Pump();
    EXPECT_EQ(frees, 1) << c.What;
    EXPECT_EQ(List, nullptr) << c.What;
    EXPECT_EQ(Form->ControlCount(), 0) << c.What;
    EXPECT_EQ(GetCapture(), nullptr) << c.What;
    int32_t keys = 0;
    // With no control left to take focus, key preview lets the form's OnKeyDown see the key.
    Form->SetKeyPreview(true);
    Form->OnKeyDown = [&](TObject*, uint16_t&, TShiftState) { ++keys; };
    Press('A');
    EXPECT_EQ(keys, 1) << c.What;
    Form->OnKeyDown = nullptr;
  }
}

TEST_F(StdListBox, SortedToggleRestoresTextsAndDataInOrder) {
  List->Items()->AddObject("zeta", reinterpret_cast<void*>(uintptr_t(26)));
  List->Items()->AddObject("alpha", reinterpret_cast<void*>(uintptr_t(1)));
  List->Items()->Add("mid");
  List->SetItemIndex(1);
  List->Log.clear();
  List->SetSorted(true);
  // The items go back in their old order into the sorted list: zeta at 0, alpha then at 0 above
  // it, and mid at 1 with data 0.
  EXPECT_EQ(List->Log, (Lines{"set 0 26", "set 0 1", "set 1 0"})) << "in item order, data 0 included";
  EXPECT_EQ(List->Items()->Text(), "alpha\r\nmid\r\nzeta\r\n");
  EXPECT_EQ(reinterpret_cast<uintptr_t>(List->Items()->Objects(2)), 26u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(List->Items()->Objects(0)), 1u);
  // The selected index stays the number 1, which now names mid rather than alpha.
  EXPECT_EQ(List->ItemIndex(), 1);
  EXPECT_EQ(Clicks, 0);
}

TEST_F(StdListBox, ItemAtPosAndDoubleClick) {
  Fill(3);
  struct TCase {
    TPoint P;
    bool Existing;
    int32_t Expected;
  };
  const TCase cases[] = {
      {{5, 1}, true, 0},
      {{5, LineHeight + 1}, true, 1},
      {{5, 3 * LineHeight + 2}, true, -1},
      {{5, 3 * LineHeight + 2}, false, 3},
      {{500, 1}, true, -1},
  };
  // Below the last item, Existing true gives -1 while false gives 3, one past the end; x = 500
  // lies outside the list.
  for (const TCase& c : cases) EXPECT_EQ(List->ItemAtPos(c.P, c.Existing), c.Expected) << c.P.Y;
  int dbl = 0;
  List->OnDblClick = [&](TObject*) { ++dbl; };
  Clock().Advance(1000);
  TPoint p = List->ClientToScreen(ItemPoint(1));
  H().DoubleClick(p.X, p.Y);
  Pump();
  EXPECT_EQ(dbl, 1);
  EXPECT_EQ(List->ItemIndex(), 1);
}

TEST_F(StdListBox, AutoCompleteWithinHalfASecond) {
  for (const char* s : {"alpha", "beta", "bingo", "gamma", "bet"}) List->Items()->Add(s);
  List->SetFocus();
  Pump();
  struct TStep {
    uint64_t Wait;
    const char* Typed;
    int32_t Index;
  };
  const TStep steps[] = {
      {0, "b", 1}, {100, "i", 2}, {400, "x", 2}, {600, "g", 3}, {499, "a", 3}, {501, "be", 1},
  };
  // Waits under 500 ms extend the typed prefix and longer ones restart it. "b" finds beta and "bi"
  // bingo; "bix" matches nothing and leaves 2. After 600 ms "g" finds gamma and "ga" keeps it;
  // after 501 ms "be" restarts at beta.
  for (const TStep& st : steps) {
    Clock().Advance(st.Wait);
    H().TypeText(st.Typed);
    Pump();
    EXPECT_EQ(List->ItemIndex(), st.Index) << st.Typed;
  }
  // The six found prefixes are b, bi, g, ga, b and be; bix found nothing.
  EXPECT_EQ(Clicks, 6) << "OnClick for each typed prefix found";
  // Without AutoComplete a letter cycles through the items starting with it.
  List->SetAutoComplete(false);
  List->SetItemIndex(0);
  std::vector<int32_t> seen;
  for (int i = 0; i < 4; ++i) {
    Press('B');
    seen.push_back(List->ItemIndex());
  }
  // From alpha, B moves to beta, bingo and bet, then wraps to beta.
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 4, 1}));
}

}  // namespace
