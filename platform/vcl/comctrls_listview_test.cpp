/*
 * Exercises the list view wrapper TListView through its notifications, text and image callbacks,
 * geometry and scrolling, label editing, drag start, custom drawing, header child window, keyboard
 * handling, painting and image-list helpers. Each ComListView test gets a borderless TLogForm
 * holding one list view; the form intercepts WM_NOTIFY before passing it on and records the
 * recognised codes as short strings, which tests drain with Take and compare with expected
 * sequences. Report sets up a two-column report view, shows the form and empties the log, so a
 * test's log holds only what its own actions caused. Helpers read item rectangles with
 * LVM_GETITEMRECT and click at the centre of an item's label. The ComImageList tests use the
 * image-list API directly and need no form.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "platform/gui/win_paint.h"
#include "platform/gui/win_scrollbars.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/drawframe.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/stdctrls_testing.h"

namespace {

// Maps a notification code to its log name. Unknown codes give an empty string, which Dispatch
// reads as "do not log", so LVN_GETDISPINFO and other codes pass through unrecorded.
String CodeName(uint32_t code) {
  // A function-local static, so the table is built once, on the first call, and shared by every
  // test.
  static const std::map<uint32_t, const char*> names = {
      {LVN_ITEMCHANGING, "changing"},
      {LVN_ITEMCHANGED, "changed"},
      {LVN_INSERTITEM, "insert"},
      {LVN_DELETEITEM, "delete"},
      {LVN_DELETEALLITEMS, "deleteall"},
      {LVN_COLUMNCLICK, "colclick"},
      {LVN_BEGINDRAG, "begindrag"},
      {LVN_BEGINRDRAG, "beginrdrag"},
      {LVN_ITEMACTIVATE, "activate"},
      {LVN_KEYDOWN, "keydown"},
      {LVN_BEGINLABELEDIT, "beginedit"},
      {LVN_ENDLABELEDIT, "endedit"},
      {NM_CLICK, "click"},
      {NM_DBLCLK, "dblclk"},
      {NM_RCLICK, "rclick"},
      {NM_RETURN, "return"},
  };
  auto it = names.find(code);
  return it == names.end() ? String() : String(it->second);
}

// A form that logs the list notifications it gets (before they are
// reflected): "name item" with the state change "old>new" for ITEMCHANGING/
// ITEMCHANGED of state.
class TLogForm : public TForm {
 public:
  explicit TLogForm(TComponent* AOwner) : TForm(AOwner) {}
  // Lines in arrival order; Take hands them out and leaves the log empty.
  std::vector<String> Log;
  // Counts LVN_GETDISPINFO requests separately, because CodeName gives that code no name and it
  // never reaches the log.
  int32_t DispInfo = 0;
  // When false, notifications still reach TForm::Dispatch but nothing is logged or counted.
  bool Recording = true;
  void Dispatch(TMessage& Message) override {
    if (Message.Msg == WM_NOTIFY && Recording) {
      // For WM_NOTIFY the LParam points at an NMHDR that is valid only during this dispatch, so
      // the code reads everything it needs here.
      const auto* hdr = reinterpret_cast<const NMHDR*>(Message.LParam);
      if (hdr->code == LVN_GETDISPINFO) ++DispInfo;
      const String name = CodeName(hdr->code);
      if (!name.empty()) {
        String line = name;
        // Read as NMLISTVIEW only for the list codes tested below, whose payload has that layout;
        // for the NM_ click codes only the name is logged.
        const auto* nm = reinterpret_cast<const NMLISTVIEW*>(Message.LParam);
        if (hdr->code == LVN_ITEMCHANGING || hdr->code == LVN_ITEMCHANGED || hdr->code == LVN_INSERTITEM ||
            hdr->code == LVN_DELETEITEM || hdr->code == LVN_BEGINDRAG)
          line += " " + std::to_string(nm->iItem);
        // The low two state bits are the standard focused (1) and selected (2) flags, so "0>3"
        // means an item went from neither to both. The "old>new" part is added only when uChanged
        // includes LVIF_STATE, so text-only changes log just "name item".
        if ((hdr->code == LVN_ITEMCHANGING || hdr->code == LVN_ITEMCHANGED) && (nm->uChanged & LVIF_STATE) != 0)
          line += " " + std::to_string(nm->uOldState & 3) + ">" + std::to_string(nm->uNewState & 3);
        // A column click logs the clicked column's index, for example "colclick 1" for the second
        // column.
        if (hdr->code == LVN_COLUMNCLICK) line += " " + std::to_string(nm->iSubItem);
        Log.push_back(line);
      }
    }
    // Forwarded after logging, whatever the code, so recording does not change how the form
    // handles the message.
    TForm::Dispatch(Message);
  }
  // Swapping with an empty vector returns the log and clears it in one step, so two Take calls in
  // a row see only what happened between them.
  std::vector<String> Take() {
    std::vector<String> r;
    r.swap(Log);
    return r;
  }
};

using Lines = std::vector<String>;

// Fixture that builds a fresh form and list view for each test and frees them afterwards.
class ComListView : public TVclTest {
 public:
  void SetUp() override {
    TVclTest::SetUp();
    // The form has no owner and belongs to the unique_ptr; the list view gets the form as its
    // owner, so resetting Form in TearDown also frees LV.
    Form = std::make_unique<TLogForm>(nullptr);
    Form->SetBorderStyle(TBorderStyle::bsNone);
    Form->SetBounds(50, 50, 400, 300);
    LV = new TListView(Form.get());
    LV->SetParent(Form.get());
    // A 300 by 200 list at (10, 10) in a 400 by 300 form; several tests pick pixel positions
    // inside these bounds.
    LV->SetBounds(10, 10, 300, 200);
  }
  void TearDown() override {
    Form.reset();
    TVclTest::TearDown();
  }
  void Show() {
    Form->Show();
    Pump();
  }
  // Report view with two columns and Count items "item0" .. with sub-item "s<i>".
  void Report(int32_t Count, bool MultiSelect = true) {
    // Any items and columns added before the call stay, and these two columns are appended to
    // them.
    LV->SetViewStyle(TViewStyle::vsReport);
    LV->SetMultiSelect(MultiSelect);
    // Widths 120 and 80 make the report 200 pixels wide, which the tests check as the item bounds'
    // Right and the horizontal range.
    LV->Columns()->Add()->SetCaption("Name");
    LV->Columns()->Items(0)->SetWidth(120);
    LV->Columns()->Add()->SetCaption("Size");
    LV->Columns()->Items(1)->SetWidth(80);
    // Items get captions "item0", "item1", … with one sub-item "s0", "s1", …, so tests can name
    // items by index.
    for (int32_t i = 0; i < Count; ++i) {
      TListItem* item = LV->Items()->Add();
      item->SetCaption("item" + std::to_string(i));
      item->SubItems()->Add("s" + std::to_string(i));
    }
    Show();
    // Drops the insert and other notifications caused by filling and showing the list.
    Form->Take();
  }
  HWND H() const { return LV->Handle(); }
  // LVM_GETITEMRECT reads the rectangle code from the Left field on input, which is why r starts
  // as {code, 0, 0, 0}; the result is in the list's client coordinates.
  TRect ItemRect(int32_t i, int32_t code) {
    TRect r{code, 0, 0, 0};
    SendMessage(LV->Handle(), LVM_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&r));
    return r;
  }
  // Integer midpoint; for a label from 7 to 120 the centre X is 63.
  TPoint Mid(const TRect& r) { return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }
  // Modifiers is a bit set: 1 holds Shift, 2 holds Control, and 3 both. The keys go down before
  // the click and come up after it, so the list sees them held during the press.
  void ClickItem(int32_t i, uint32_t Modifiers = 0, TRawButton Button = TRawButton::Left) {
    const TPoint p = Mid(ItemRect(i, LVIR_LABEL));
    if (Modifiers != 0) {
      if (Modifiers & 1) TVclTest::H().KeyDown(VK_SHIFT);
      if (Modifiers & 2) TVclTest::H().KeyDown(VK_CONTROL);
    }
    ClickAt(LV, p.X, p.Y, Button);
    if (Modifiers & 1) TVclTest::H().KeyUp(VK_SHIFT);
    if (Modifiers & 2) TVclTest::H().KeyUp(VK_CONTROL);
    // Pumps so that notifications posted by the click are in the log before the caller reads it.
    Pump();
  }
  // Distance between the tops of items 0 and 1, so the list needs at least two items.
  int32_t RowHeight() {
    const TRect a = ItemRect(0, LVIR_BOUNDS), b = ItemRect(1, LVIR_BOUNDS);
    return b.Top - a.Top;
  }
  // Reads the whole scroll information, SIF_ALL, for SB_VERT or SB_HORZ of the list window.
  SCROLLINFO Bar(int32_t Which) {
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    GetScrollInfo(LV->Handle(), Which, &si);
    return si;
  }

  // Owns the form; LV belongs to the form and is freed with it.
  std::unique_ptr<TLogForm> Form;
  // Raw pointer; a test that deletes the view sets it to null and builds a new one.
  TListView* LV = nullptr;
};

// ---- Notification sequences --------------------------------------------------------------

TEST_F(ComListView, InsertAndClearNotifyOncePerItemInIndexOrder) {
  std::vector<String> events;
  // The handlers record the index at insertion and the caption at deletion, so the order of the
  // items can be checked.
  LV->OnInsert = [&](TObject*, TListItem* Item) { events.push_back("insert " + std::to_string(Item->Index())); };
  LV->OnDeletion = [&](TObject*, TListItem* Item) { events.push_back("deletion " + Item->Caption()); };
  // With zero items, the Add calls below give the only inserts.
  Report(0);
  for (const char* c : {"a", "b", "c"}) LV->Items()->Add()->SetCaption(c);
  const Lines log = Form->Take();
  // Counted rather than compared in full, because adding and captioning can log more than the
  // insert lines.
  EXPECT_EQ(std::count(log.begin(), log.end(), "insert 0"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "insert 2"), 1);
  LV->Items()->Clear();
  // Clear gives one "deleteall" and then one "delete" per item, in index order.
  EXPECT_EQ(Form->Take(), (Lines{"deleteall", "delete 0", "delete 1", "delete 2"}));
  // OnDeletion still sees each item's caption, so the items are reported before they are freed.
  EXPECT_EQ(events, (Lines{"insert 0", "insert 1", "insert 2", "deletion a", "deletion b", "deletion c"}));
  EXPECT_EQ(LV->Items()->Count(), 0);
  // One item deleted by index: its own notification, the rest keep their places.
  for (const char* c : {"x", "y"}) LV->Items()->Add()->SetCaption(c);
  Form->Take();
  // Deleting by index logs only that item; no "deleteall" comes.
  LV->Items()->Delete(0);
  EXPECT_EQ(Form->Take(), (Lines{"delete 0"}));
  // The remaining item moves up from index 1 to index 0.
  EXPECT_EQ(LV->Items()->Item(0)->Caption(), "y");
}

// The cases run in order on one list, each starting from the state the previous case left, so
// their expectations depend on that order: after the click item 1 is 3, after Down item 2 is 3,
// and so on.
TEST_F(ComListView, StateChangesByMouseKeysAndCode) {
  Report(5);
  struct TCase {
    const char* What;
    std::function<void()> Act;
    Lines Expected;
  };
  // Toggled only by the "refused" case; the OnChanging handler reads it on every ITEMCHANGING.
  bool refuse = false;
  // Setting Allow to false vetoes the change, so that case logs "changing" with no "changed".
  LV->OnChanging = [&](TObject*, TListItem*, TItemChange, bool& Allow) { Allow = !refuse; };
  // A change implied by another (the old focus, the single selection) comes
  // between the item's ITEMCHANGING and ITEMCHANGED.
  const TCase cases[] = {
      {"click selects and focuses", [&] { ClickItem(1); }, {"changing 1 0>3", "changed 1 0>3", "click"}},
      {"Down moves both",
       [&] { Press(VK_DOWN); },
       {"keydown", "changing 1 3>1", "changed 1 3>1", "changing 2 0>3", "changing 1 1>0", "changed 1 1>0",
        "changed 2 0>3"}},
      {"ctrl click adds",
       [&] { ClickItem(4, 2); },
       {"keydown", "changing 4 0>2", "changed 4 0>2", "changing 4 2>3", "changing 2 3>2", "changed 2 3>2",
        "changed 4 2>3", "click"}},
      {"Selected := by code",
       [&] { LV->SetSelected(LV->Items()->Item(0)); },
       {"changing 2 2>0", "changed 2 2>0", "changing 4 3>1", "changed 4 3>1", "changing 0 0>2", "changed 0 0>2",
        "changing 0 2>3", "changing 4 1>0", "changed 4 1>0", "changed 0 2>3"}},
      {"refused by OnChanging",
       [&] {
         // Item 3 stays unselected here; the shift-click case later selects it as part of its
         // range.
         refuse = true;
         LV->Items()->Item(3)->SetSelected(true);
         refuse = false;
       },
       {"changing 3 0>2"}},
      {"shift click takes the range from the anchor (the last click)",
       [&] { ClickItem(2, 1); },
       {"keydown", "changing 0 3>1", "changed 0 3>1", "changing 2 0>2", "changed 2 0>2", "changing 3 0>2",
        "changed 3 0>2", "changing 4 0>2", "changed 4 0>2", "changing 2 2>3", "changing 0 1>0", "changed 0 1>0",
        "changed 2 2>3", "click"}},
      {"press on empty space clears",
       [&] { ClickAt(LV, 250, 180); },
       {"changing 2 3>1", "changed 2 3>1", "changing 3 2>0", "changed 3 2>0", "changing 4 2>0", "changed 4 2>0",
        "click"}},
  };
  // Take empties the log, the action runs, Pump delivers any posted messages, and the whole
  // sequence is compared.
  for (const TCase& c : cases) {
    Form->Take();
    c.Act();
    Pump();
    EXPECT_EQ(Form->Take(), c.Expected) << c.What;
  }
  // Item 3 was selected by the shift click and then cleared by the press on empty space, so it
  // ends unselected.
  EXPECT_FALSE(LV->Items()->Item(3)->Selected());
}

TEST_F(ComListView, SelectedAndChangeEventsComeFromItemChanged) {
  Report(3);
  std::vector<String> events;
  // The change kind is logged as an int: the state change reads 2 and the caption change 0.
  LV->OnChange = [&](TObject*, TListItem* Item, TItemChange Change) {
    events.push_back("change " + Item->Caption() + " " + std::to_string(int(Change)));
  };
  LV->OnSelectItem = [&](TObject*, TListItem* Item, bool Sel) {
    events.push_back("select " + Item->Caption() + (Sel ? " on" : " off"));
  };
  // Selecting gives one change event followed by a select event; the rename gives only a change
  // event.
  LV->Items()->Item(1)->SetSelected(true);
  LV->Items()->Item(1)->SetCaption("renamed");
  EXPECT_EQ(events, (Lines{"change item1 2", "select item1 on", "change renamed 0"}));
  // Selected and SelCount agree with the single item selected by code.
  EXPECT_EQ(LV->Selected(), LV->Items()->Item(1));
  EXPECT_EQ(LV->SelCount(), 1);
}

// ---- Callbacks ----------------------------------------------------------------------------------

// A descendant answering the text itself, as a shell list does: it keeps
// its answers with LVIF_DI_SETITEM while Store is set.
class TStoringListView : public TListView {
 public:
  using TListView::TListView;
  // Counts the text requests answered, and numbers each answer, so the test can tell one request
  // from the next.
  int32_t Asked = 0;
  // While set, answers carry LVIF_DI_SETITEM so that the control keeps the text.
  bool Store = true;
  void Dispatch(TMessage& Message) override {
    // CN_NOTIFY is the notification reflected back to the control, so this handler runs before
    // TListView's own.
    if (Message.Msg == CN_NOTIFY) {
      auto* di = reinterpret_cast<NMLVDISPINFO*>(Message.LParam);
      // Only requests for the main item's text are answered here; sub-item and image requests go
      // to TListView.
      if (di->hdr.code == LVN_GETDISPINFO && di->item.iSubItem == 0 && (di->item.mask & LVIF_TEXT) != 0) {
        ++Asked;
        ComCopyText("shell " + std::to_string(Asked), di->item.pszText, di->item.cchTextMax);
        // LVIF_DI_SETITEM asks the control to store the answer and stop asking for it.
        if (Store) di->item.mask |= LVIF_DI_SETITEM;
        // Returning skips TListView::Dispatch, so the framework's own answer does not overwrite
        // this one.
        return;
      }
    }
    TListView::Dispatch(Message);
  }
};

TEST_F(ComListView, DispInfoIsAskedUntilAnAnswerIsStoredAndAgainAfterCaption) {
  auto* lv = new TStoringListView(Form.get());
  lv->SetParent(Form.get());
  lv->SetBounds(10, 10, 300, 200);
  lv->SetViewStyle(TViewStyle::vsReport);
  lv->Columns()->Add()->SetWidth(150);
  // Off at first, so the requests made while painting during Show are answered but not stored.
  lv->Store = false;
  lv->Items()->Add();
  Show();
  // Reads item 0's text with LVM_GETITEMTEXT into a local buffer; an answer from the callback
  // lands in that buffer.
  auto text = [&] {
    char buf[64];
    LVITEM it;
    it.iSubItem = 0;
    it.pszText = buf;
    it.cchTextMax = 64;
    SendMessage(lv->Handle(), LVM_GETITEMTEXT, 0, reinterpret_cast<LPARAM>(&it));
    return String(buf);
  };
  // Without DI_SETITEM every use asks again.
  const int32_t before = lv->Asked;
  EXPECT_EQ(text(), "shell " + std::to_string(before + 1));
  EXPECT_EQ(text(), "shell " + std::to_string(before + 2));
  lv->Store = true;
  // This answer carries LVIF_DI_SETITEM, so it is the last one asked for until the caption
  // changes.
  EXPECT_EQ(text(), "shell " + std::to_string(before + 3));
  // Stored: neither reading nor painting asks again.
  lv->Invalidate();
  lv->Update();
  EXPECT_EQ(text(), "shell " + std::to_string(before + 3));
  EXPECT_EQ(lv->Asked, before + 3);
  // The framework puts the callback back when the caption is set.
  lv->Items()->Item(0)->SetCaption("x");
  EXPECT_EQ(text(), "shell " + std::to_string(before + 4));
}

TEST_F(ComListView, FrameworkAnswersCaptionSubItemsAndImageIndex) {
  Report(2);
  int32_t asked = 0;
  // Sets the image to index plus 3, so item 1 reads back as 4.
  LV->OnGetImageIndex = [&](TObject*, TListItem* Item) {
    ++asked;
    Item->SetImageIndex(Item->Index() + 3);
  };
  char buf[32];
  LVITEM it;
  // Asks for text and image together; iSubItem 1 reads the second column, the "s1" sub-item.
  it.mask = LVIF_TEXT | LVIF_IMAGE;
  it.iItem = 1;
  it.iSubItem = 1;
  it.pszText = buf;
  it.cchTextMax = 32;
  // Nonzero means the item was found and filled.
  ASSERT_NE(SendMessage(H(), LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it)), 0);
  EXPECT_STREQ(buf, "s1");
  it.iSubItem = 0;
  SendMessage(H(), LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it));
  EXPECT_STREQ(buf, "item1");
  EXPECT_EQ(it.iImage, 4);
  // At least once rather than exactly once, since painting can also ask for the image.
  EXPECT_GE(asked, 1);
}

// ---- Geometry and scrolling ----------------------------------------------------------------------

std::unique_ptr<TImageList> MakeImages(TComponent* Owner, int32_t W, int32_t H, int32_t Count, TColor Color) {
  // Builds a strip W * Count pixels wide in one colour and adds it as Count images of W by H; the
  // overlay test relies on this giving images 0 and 1 for Count 2.
  auto list = std::make_unique<TImageList>(Owner, W, H);
  TBitmap bmp;
  bmp.SetSize(W * Count, H);
  bmp.Canvas()->Brush()->SetColor(Color);
  bmp.Canvas()->FillRect(TRect{0, 0, W * Count, H});
  list->Add(&bmp, nullptr);
  return list;
}

TEST_F(ComListView, ReportRowsHeaderRectsAndHitTests) {
  // Two images 5 pixels wide and 18 high; their height sets the report's row height.
  auto small = MakeImages(nullptr, 5, 18, 2, clRed);
  LV->SetSmallImages(small.get());
  Report(30);
  HWND header = LV->HeaderHandle();
  ASSERT_NE(header, nullptr);
  TRect hr;
  GetWindowRect(header, &hr);
  const int32_t headerH = hr.Height();
  EXPECT_EQ(RowHeight(), 18) << "the 18-pixel images set the row";
  // The first row starts right under the header at x 0 and spans both columns: 120 + 80 = 200.
  EXPECT_EQ(ItemRect(0, LVIR_BOUNDS), (TRect{0, headerH, 200, headerH + 18}));
  // The 5-pixel icon runs from x 2 to 7, and item 2 sits two 18-pixel rows down.
  EXPECT_EQ(ItemRect(2, LVIR_ICON), (TRect{2, headerH + 36, 7, headerH + 54}));
  // The label runs from the icon's right edge to the end of the first column at 120.
  EXPECT_EQ(ItemRect(2, LVIR_LABEL), (TRect{7, headerH + 36, 120, headerH + 54}));
  struct THit {
    TPoint P;
    int32_t Item;
    uint32_t Flags;
  };
  // x 4 falls in the icon (2 to 7) and x 50 in the label; x 150 is in the second column, x 250
  // lies beyond both columns, and y 5 is inside the header.
  const THit hits[] = {
      {{4, headerH + 20}, 1, LVHT_ONITEMICON}, {{50, headerH + 20}, 1, LVHT_ONITEMLABEL},
      {{150, headerH + 20}, -1, LVHT_NOWHERE},                               // another column without full-row select
      {{250, headerH + 20}, -1, LVHT_NOWHERE}, {{50, 5}, -1, LVHT_NOWHERE},  // under the header
  };
  for (const THit& t : hits) {
    LVHITTESTINFO info;
    info.pt = t.P;
    EXPECT_EQ(SendMessage(H(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), t.Item) << t.P.X << "," << t.P.Y;
    EXPECT_EQ(info.flags, t.Flags) << t.P.X << "," << t.P.Y;
  }
  // With row select the second column counts as part of the item, so x 150 now hits item 1.
  LV->SetRowSelect(true);
  LVHITTESTINFO info;
  info.pt = TPoint{150, headerH + 20};
  EXPECT_EQ(SendMessage(H(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), 1);
  // Detaches the images before the unique_ptr frees them at the end of the scope.
  LV->SetSmallImages(nullptr);
}

TEST_F(ComListView, ReportScrollInformationInRowsAtPageBoundaries) {
  Report(0);
  // The number of rows that fit; the checks below need more than three.
  const int32_t perPage = int32_t(SendMessage(H(), LVM_GETCOUNTPERPAGE, 0, 0));
  ASSERT_GT(perPage, 3);
  struct TCase {
    int32_t Count;
    int32_t Max;
  };
  // One page of items gives nMax perPage - 1 (rows 0 to count - 1); one row more gives nMax
  // perPage. The page stays perPage in both cases.
  for (const TCase& c : {TCase{perPage, perPage - 1}, TCase{perPage + 1, perPage}}) {
    LV->Items()->Clear();
    for (int32_t i = 0; i < c.Count; ++i) LV->Items()->Add()->SetCaption("r" + std::to_string(i));
    const SCROLLINFO si = Bar(SB_VERT);
    EXPECT_EQ(si.nMax, c.Max);
    EXPECT_EQ(int32_t(si.nPage), perPage);
    EXPECT_EQ(si.nPos, 0);
  }
  // Rows move by WM_VSCROLL and by LVM_SCROLL in pixels rounded to rows;
  // the position is the top index.
  SendMessage(H(), WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(SendMessage(H(), LVM_GETTOPINDEX, 0, 0), 1);
  EXPECT_EQ(Bar(SB_VERT).nPos, 1) << "clamped at count - page";
  // Scrolls up by a little more than half a row, for example by -9 pixels with 16-pixel rows,
  // which rounds to one row and brings the top back to 0.
  SendMessage(H(), LVM_SCROLL, 0, -RowHeight() / 2 - 1);
  EXPECT_EQ(SendMessage(H(), LVM_GETTOPINDEX, 0, 0), 0);
  // Horizontal information in pixels: the columns are 200 wide.
  const SCROLLINFO hs = Bar(SB_HORZ);
  // The horizontal range is in pixels: 200 pixels of columns give positions 0 to 199.
  EXPECT_EQ(hs.nMax, 199);
  // The information stays when the bars leave the style.
  SetWindowLong(H(), GWL_STYLE, GetWindowLong(H(), GWL_STYLE) & ~(WS_VSCROLL | WS_HSCROLL));
  EXPECT_EQ(Bar(SB_VERT).nMax, perPage);
}

// A list that shows its last row keeps it in view when a column grows past
// the list's width and the horizontal bar takes room below the rows; a
// list scrolled elsewhere keeps its top row.
TEST_F(ComListView, TheLastRowStaysInViewWhenTheHorizontalBarComes) {
  Report(0);
  const int32_t perPage = int32_t(SendMessage(H(), LVM_GETCOUNTPERPAGE, 0, 0));
  ASSERT_GT(perPage, 3);
  struct TCase {
    const char* Name;
    int32_t Count;
    int32_t Shown;  // the row made visible before the column grows
  };
  // The "shown" row is made visible before the column grows: the last row of a full page, the last
  // row of a longer list, or row 0 of a longer list.
  const TCase cases[] = {{"filled exactly", perPage, perPage - 1},
                         {"scrolled to the end", perPage + 5, perPage + 4},
                         {"scrolled elsewhere", perPage + 5, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Resets the width that the previous case raised to 600, so each case starts without the
    // horizontal bar.
    LV->Columns()->Items(0)->SetWidth(120);
    Pump();
    LV->Items()->Clear();
    for (int32_t i = 0; i < c.Count; ++i) LV->Items()->Add()->SetCaption("r" + std::to_string(i));
    // MakeVisible(false) scrolls the row fully into view; top then records where the list stands.
    LV->Items()->Item(c.Shown)->MakeVisible(false);
    const int32_t top = int32_t(SendMessage(H(), LVM_GETTOPINDEX, 0, 0));
    // 600 is wider than the 300-pixel list, so the horizontal bar appears.
    LV->Columns()->Items(0)->SetWidth(600);
    Pump();
    // The bar takes the room of at least one row.
    ASSERT_LT(int32_t(SendMessage(H(), LVM_GETCOUNTPERPAGE, 0, 0)), perPage) << "the bar took a row";
    TRect client;
    GetClientRect(H(), &client);
    // When the last row was shown, it must still end inside the client area; otherwise the top row
    // must be unchanged.
    if (c.Shown == c.Count - 1) {
      EXPECT_LE(ItemRect(c.Count - 1, LVIR_BOUNDS).Bottom, client.Bottom);
    } else {
      EXPECT_EQ(SendMessage(H(), LVM_GETTOPINDEX, 0, 0), top);
    }
  }
}

TEST_F(ComListView, IconListAndSmallIconGeometry) {
  auto large = MakeImages(nullptr, 32, 32, 1, clBlue);
  // No view style is set, so the checks below treat the list's default style as the icon view.
  LV->SetLargeImages(large.get());
  for (int32_t i = 0; i < 40; ++i) LV->Items()->Add()->SetCaption("n" + std::to_string(i));
  Show();
  // Label text height in the list's own font, used to work out the cell height.
  const int32_t textH = StdFontHeight(reinterpret_cast<HFONT>(SendMessage(H(), WM_GETFONT, 0, 0)));
  // Icon view: cells of 32 + 43 by 32 + 2 lines + 10, left to right.
  const int32_t cx = 75, cy = 32 + 2 * textH + 10;
  EXPECT_EQ(SendMessage(H(), LVM_GETITEMSPACING, 0, 0), MAKELONG(cx, cy));
  const int32_t perRow = (300 - 4 - GetSystemMetrics(SM_CXVSCROLL)) / cx;
  TRect clientR;
  GetClientRect(H(), &clientR);
  // How many cells fit across the actual client width.
  const int32_t cols = clientR.Width() / cx;
  EXPECT_GE(cols, 1);
  (void)perRow;
  // The 36-pixel icon rectangle is centred in the 75-pixel cell: (75 - 36) / 2 = 19, so it runs
  // from 19 to 55.
  EXPECT_EQ(ItemRect(0, LVIR_ICON), (TRect{(cx - 36) / 2, 0, (cx - 36) / 2 + 36, 36}));
  EXPECT_EQ(ItemRect(1, LVIR_ICON).Left, cx + (cx - 36) / 2);
  // Item cols is the first item of the second row, which starts one cell height down.
  EXPECT_EQ(ItemRect(cols, LVIR_ICON).Top, cy) << "the next row";
  // The label begins right under the 36-pixel icon rectangle.
  EXPECT_EQ(ItemRect(0, LVIR_LABEL).Top, 36);
  // Scroll information in pixels; the position is the origin.
  const int32_t rows = (40 + cols - 1) / cols;
  // The vertical range is in pixels: 14 rows of 68 give nMax 951.
  EXPECT_EQ(Bar(SB_VERT).nMax, rows * cy - 1);
  SendMessage(H(), WM_VSCROLL, SB_LINEDOWN, 0);
  TPoint origin{0, 0};
  // LVM_GETORIGIN succeeds in icon view, and its Y equals the scroll position after the line step.
  EXPECT_NE(SendMessage(H(), LVM_GETORIGIN, 0, reinterpret_cast<LPARAM>(&origin)), 0);
  EXPECT_EQ(origin.Y, Bar(SB_VERT).nPos);
  EXPECT_GT(origin.Y, 0);
  // LVM_SETICONSPACING: cx low word, cy high word, -1 the default.
  SendMessage(H(), LVM_SETICONSPACING, 0, MAKELONG(100, 90));
  EXPECT_EQ(SendMessage(H(), LVM_GETITEMSPACING, 0, 0), MAKELONG(100, 90));
  // -1 restores the computed default of 75 by cy.
  SendMessage(H(), LVM_SETICONSPACING, 0, -1);
  EXPECT_EQ(SendMessage(H(), LVM_GETITEMSPACING, 0, 0), MAKELONG(cx, cy));

  // List view: columns of the widest item, SB_HORZ in columns (page: the
  // whole columns visible).
  LV->SetBounds(10, 10, 80, 200);
  LV->SetViewStyle(TViewStyle::vsList);
  // In list view LVM_GETCOLUMNWIDTH gives the width of each column of items.
  const int32_t colW = int32_t(SendMessage(H(), LVM_GETCOLUMNWIDTH, 0, 0));
  EXPECT_GT(colW, 10);
  const TRect r0 = ItemRect(0, LVIR_BOUNDS), r1 = ItemRect(1, LVIR_BOUNDS);
  EXPECT_EQ(r1.Top, r0.Bottom);
  GetClientRect(H(), &clientR);
  // Items per column: the client height divided by one row's height.
  const int32_t per = clientR.Height() / r0.Height();
  // Item per starts the second column at x colW.
  EXPECT_EQ(ItemRect(per, LVIR_BOUNDS).Left, colW);
  const SCROLLINFO hs = Bar(SB_HORZ);
  // The range counts columns: with 10 per column, 40 items make 4 columns, so nMax is 3.
  EXPECT_EQ(hs.nMax, (40 + per - 1) / per - 1);
  // The page is the number of whole columns visible, which is fewer than the columns in all.
  EXPECT_EQ(int32_t(hs.nPage), clientR.Width() / colW);
  EXPECT_LT(int32_t(hs.nPage), hs.nMax + 1);
  SendMessage(H(), WM_HSCROLL, SB_LINEDOWN, 0);
  // One line step moves one column; the top index becomes the first item of that column.
  EXPECT_EQ(Bar(SB_HORZ).nPos, 1);
  EXPECT_EQ(SendMessage(H(), LVM_GETTOPINDEX, 0, 0), per);
  // LVM_GETORIGIN fails in list view, which has no origin.
  EXPECT_FALSE(SendMessage(H(), LVM_GETORIGIN, 0, reinterpret_cast<LPARAM>(&origin)));

  // Small icons: one line each, arranged in rows.
  LV->SetViewStyle(TViewStyle::vsSmallIcon);
  // Small icons place item 1 beside item 0 on the same row.
  EXPECT_EQ(ItemRect(1, LVIR_BOUNDS).Top, ItemRect(0, LVIR_BOUNDS).Top);
  LV->SetLargeImages(nullptr);
}

TEST_F(ComListView, CustomSortIsStableAndKeepsSelection) {
  Report(0);
  const char* names[] = {"b1", "a1", "b2", "a2", "b3"};
  for (const char* n : names) LV->Items()->Add()->SetCaption(n);
  // Item 2 is "b2"; it is selected and focused before the sort.
  LV->Items()->Item(2)->SetSelected(true);
  LV->Items()->Item(2)->SetFocused(true);
  // Compare by the first letter only: equal items keep their order.
  LV->CustomSort(
      [](TListItem* A, TListItem* B, intptr_t) { return int32_t(A->Caption()[0]) - int32_t(B->Caption()[0]); }, 0);
  Lines order;
  for (int32_t i = 0; i < 5; ++i) order.push_back(LV->Items()->Item(i)->Caption());
  EXPECT_EQ(order, (Lines{"a1", "a2", "b1", "b2", "b3"}));
  // The selection and focus follow the item "b2" to its new index rather than staying at index 2.
  EXPECT_EQ(LV->Selected()->Caption(), "b2");
  EXPECT_EQ(LV->ItemFocused()->Caption(), "b2");
  // AlphaSort with OnCompare reversed.
  LV->OnCompare = [](TObject*, TListItem* A, TListItem* B, intptr_t, int32_t& C) {
    C = AnsiCompareText(B->Caption(), A->Caption());
  };
  LV->AlphaSort();
  EXPECT_EQ(LV->Items()->Item(0)->Caption(), "b3");
}

// ---- Label editing ---------------------------------------------------------------------------------

TEST_F(ComListView, LabelEditingEndsByEnterEscapeAndFocusLoss) {
  Report(3);
  // A second control to take the focus in the focus-loss case.
  auto* other = new TEdit(Form.get());
  other->SetParent(Form.get());
  other->SetBounds(320, 10, 60, 20);
  std::vector<String> events;
  LV->OnEditing = [&](TObject*, TListItem* Item, bool& Allow) {
    events.push_back("editing " + Item->Caption());
    // Editing is refused for item 2, which the final check relies on.
    Allow = Item->Index() != 2;
  };
  LV->OnEdited = [&](TObject*, TListItem* Item, String& S) {
    events.push_back("edited " + Item->Caption() + " " + S);
    // Answering "refused" with the current caption keeps the caption as it was.
    if (S == "refused") S = Item->Caption();
  };
  struct TCase {
    const char* What;
    int32_t Item;
    std::function<void(HWND Edit)> End;
    String Caption;
    Lines Events;
  };
  // The cases share the list: the first renames item 0 to "new0", so the last case's OnEditing
  // sees "new0" and its caption stays "new0".
  const TCase cases[] = {
      {"Enter", 0, [&](HWND) { Press(VK_RETURN); }, "new0", {"editing item0", "edited item0 new0"}},
      {"Escape", 1, [&](HWND) { Press(VK_ESCAPE); }, "item1", {"editing item1"}},
      {"focus loss inside SetFocus",
       1,
       [&](HWND) {
         other->SetFocus();
         // Two events already recorded means the edit ended synchronously inside SetFocus, not on
         // a later message.
         EXPECT_EQ(events.size(), 2u) << "ended before SetFocus returned";
       },
       "new1",
       {"editing item1", "edited item1 new1"}},
      {"refused by OnEdited", 0, [&](HWND) { Press(VK_RETURN); }, "new0", {"editing new0", "edited new0 refused"}},
  };
  for (const TCase& c : cases) {
    events.clear();
    // Returns the focus to the list, because the focus-loss case moved it to the other control.
    LV->SetFocus();
    Pump();
    // EditCaption returns true when editing starts.
    ASSERT_TRUE(LV->Items()->Item(c.Item)->EditCaption()) << c.What;
    HWND edit = reinterpret_cast<HWND>(SendMessage(H(), LVM_GETEDITCONTROL, 0, 0));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(GetFocus(), edit);
    // The last case types "refused" to trigger the OnEdited veto; the others type "new" plus the
    // item's index.
    String text = c.What == String("refused by OnEdited") ? "refused" : "new" + std::to_string(c.Item);
    SetWindowText(edit, text.c_str());
    c.End(edit);
    Pump();
    EXPECT_FALSE(LV->IsEditing()) << c.What;
    // The edit window is destroyed however the edit ends.
    EXPECT_FALSE(IsWindow(edit)) << c.What;
    EXPECT_EQ(LV->Items()->Item(c.Item)->Caption(), c.Caption) << c.What;
    EXPECT_EQ(events, c.Events) << c.What;
  }
  // OnEditing refuses item 2, so EditCaption returns false and no edit window exists.
  EXPECT_FALSE(LV->Items()->Item(2)->EditCaption()) << "refused by OnEditing";
  EXPECT_FALSE(LV->IsEditing());
}

TEST_F(ComListView, SlowSecondClickStartsEditingUnlessADoubleClickComes) {
  Report(3);
  // The first click only selects; a second click on the selected item starts editing once the
  // double-click time passes with no further click.
  ClickItem(1);
  EXPECT_FALSE(LV->IsEditing());
  ClickItem(1);
  EXPECT_FALSE(LV->IsEditing()) << "only after the double-click time";
  // Moving the clock past the double-click time lets the pending edit start when messages are
  // pumped.
  TVclTest::H().AdvanceClock(GetDoubleClickTime() + 1);
  Pump();
  EXPECT_TRUE(LV->IsEditing());
  // Escape ends the edit before the double-click part.
  Press(VK_ESCAPE);
  // A double click instead: activation, no editing.
  ClickItem(2);
  Form->Take();
  // The label centre of item 2, in the coordinates that the input helper's DoubleClick takes.
  const TPoint p = At(LV, Mid(ItemRect(2, LVIR_LABEL)).X, Mid(ItemRect(2, LVIR_LABEL)).Y);
  // Moving the clock past the double-click time before the double click keeps it from pairing with
  // the click just made.
  Clock().Advance(GetDoubleClickTime() + 1);
  TVclTest::H().DoubleClick(p.X, p.Y);
  Pump();
  // Past the double-click time again, to show that no delayed edit starts after the double click.
  TVclTest::H().AdvanceClock(GetDoubleClickTime() + 1);
  Pump();
  EXPECT_FALSE(LV->IsEditing());
  const Lines log = Form->Take();
  EXPECT_NE(std::find(log.begin(), log.end(), "dblclk"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "activate"), log.end());
}

// ---- Drag start ------------------------------------------------------------------------------------

TEST_F(ComListView, BeginDragAfterFourPixelsAndTheReleaseStillArrives) {
  Report(3);
  std::vector<String> mouse;
  // Counts mouse-ups, to show the release still reaches the control after a drag.
  LV->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int32_t, int32_t) { mouse.push_back("up"); };
  const TPoint p = At(LV, Mid(ItemRect(1, LVIR_LABEL)).X, Mid(ItemRect(1, LVIR_LABEL)).Y);
  TVclTest::H().MouseDown(p.X, p.Y);
  Pump();
  // Drops the notifications of the press itself.
  Form->Take();
  TVclTest::H().MouseMove(p.X + 3, p.Y);
  Pump();
  // A 3-pixel move is under the drag threshold.
  EXPECT_TRUE(Form->Take().empty()) << "3 pixels start nothing";
  TVclTest::H().MouseMove(p.X + 4, p.Y);
  Pump();
  // The fourth pixel starts the drag, reported once with the item's index.
  EXPECT_EQ(Form->Take(), (Lines{"begindrag 1"}));
  TVclTest::H().MouseMove(p.X + 9, p.Y);
  TVclTest::H().MouseUp(p.X + 9, p.Y);
  Pump();
  // Further movement gives no second begin-drag, and the release gives no click.
  EXPECT_TRUE(Form->Take().empty()) << "one start, no click after a drag";
  EXPECT_EQ(mouse, (Lines{"up"}));
  // Without the move: a click and the mouse-up.
  ClickItem(0);
  EXPECT_EQ(mouse.size(), 2u);
}

// ---- Custom draw ---------------------------------------------------------------------------------

TEST_F(ComListView, CustomDrawBrushShowsBehindTheLabelAndSkipKeepsTheHandlersPixels) {
  Report(3);
  // Item 0 only changes the brush and lets the default drawing go on; item 1 paints its own bounds
  // and switches the default drawing off; item 2 is left alone.
  LV->OnCustomDrawItem = [&](TCustomListView* Sender, TListItem* Item, TCustomDrawState, bool& DefaultDraw) {
    if (Item->Index() == 0) Sender->Canvas()->Brush()->SetColor(clLime);
    if (Item->Index() == 1) {
      const TRect r = Item->DisplayRect(TDisplayCode::drBounds);
      Sender->Canvas()->Brush()->SetColor(clFuchsia);
      Sender->Canvas()->FillRect(r);
      DefaultDraw = false;
    }
  };
  LV->Invalidate();
  Pump();
  std::unique_ptr<TBitmap> bmp = WindowPixels(H(), false);
  ASSERT_TRUE(bmp);
  const TRect l0 = ItemRect(0, LVIR_LABEL);
  // Sampled near the label's right end and top, away from the text, where only the background
  // brush shows.
  EXPECT_EQ(bmp->Canvas()->Pixels(l0.Right - 3, l0.Top + 1), TColor(ColorToRGB(clLime)));
  const TRect b1 = ItemRect(1, LVIR_LABEL);
  int32_t fuchsia = 0;
  // Every pixel along the label's middle line is fuchsia, so no default text was drawn over the
  // handler's fill.
  for (int32_t x = b1.Left; x < b1.Right; ++x)
    if (bmp->Canvas()->Pixels(x, (b1.Top + b1.Bottom) / 2) == TColor(ColorToRGB(clFuchsia))) ++fuchsia;
  EXPECT_EQ(fuchsia, b1.Width()) << "no default text over the handler's drawing";
  const TRect l2 = ItemRect(2, LVIR_LABEL);
  // Item 2 keeps the normal window colour.
  EXPECT_EQ(bmp->Canvas()->Pixels(l2.Right - 3, l2.Top + 1), TColor(ColorToRGB(clWindow)));
}

// ---- Header child ----------------------------------------------------------------------------------

// A skin-like hook: on WM_PARENTNOTIFY for a new "SysHeader32" it replaces
// the header's procedure; the header is then 4 pixels wider and red.
WNDPROC gOldHeaderProc = nullptr;
// Counts the headers hooked; a global that each test using it must reset.
int32_t gHooked = 0;

// The replacement header procedure: it widens every resize by 4 pixels, paints its whole client
// area red, and passes everything else to the old procedure.
LRESULT RedHeaderProc(HWND h, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_WINDOWPOSCHANGING) {
    auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
    // A clear SWP_NOSIZE means the move includes a size, so the requested width grows by 4.
    if ((wp->flags & SWP_NOSIZE) == 0) wp->cx += 4;
    return 0;
  }
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    // A nonzero wParam is a device context supplied by the caller; otherwise the window is painted
    // through BeginPaint.
    HDC dc = wParam != 0 ? reinterpret_cast<HDC>(wParam) : BeginPaint(h, &ps);
    TRect r;
    GetClientRect(h, &r);
    HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, r, b);
    DeleteObject(b);
    // EndPaint is called only when BeginPaint was.
    if (wParam == 0) EndPaint(h, &ps);
    return 0;
  }
  return CallWindowProc(gOldHeaderProc, h, msg, wParam, lParam);
}

TEST_F(ComListView, HeaderIsARealChildThatAHookCanSkinAcrossRecreation) {
  // Reset because the counter is global and outlives each test.
  gHooked = 0;
  TWndMethod old = LV->WindowProc;
  // Wraps the list's WindowProc with the old one captured by value, so the chain still ends in the
  // list's own handling.
  LV->WindowProc = [&, old](TMessage& M) {
    // WM_PARENTNOTIFY with WM_CREATE in the low word carries the new child's handle in LParam.
    if (M.Msg == WM_PARENTNOTIFY && LOWORD(M.WParam) == WM_CREATE) {
      HWND child = reinterpret_cast<HWND>(M.LParam);
      if (GetClassNameString(child) == "SysHeader32") {
        ++gHooked;
        // SetWindowLong returns the procedure it replaces, which RedHeaderProc chains to.
        gOldHeaderProc =
            reinterpret_cast<WNDPROC>(SetWindowLong(child, GWL_WNDPROC, reinterpret_cast<intptr_t>(&RedHeaderProc)));
      }
    }
    old(M);
  };
  std::vector<String> clicks;
  LV->OnColumnClick = [&](TObject*, TListColumn* C) {
    clicks.push_back(C->Caption());
    // Each column click sorts the items.
    LV->AlphaSort();
  };
  Report(3);
  // Report creates the header once, so it is hooked once.
  EXPECT_EQ(gHooked, 1);
  HWND header = LV->HeaderHandle();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(GetParent(header), H());
  TRect hr, cr;
  GetWindowRect(header, &hr);
  GetClientRect(H(), &cr);
  // The hooked header is 4 pixels wider than the list's client area.
  EXPECT_EQ(hr.Width(), cr.Width() + 4) << "the list tolerates the wider header";
  Pump();
  std::unique_ptr<TBitmap> bmp = WindowPixels(H(), false);
  // (5, 3) lies inside the header strip at the top of the list.
  EXPECT_EQ(bmp->Canvas()->Pixels(5, 3), TColor(ColorToRGB(clRed)));
  // Column clicks still sort.
  LV->Items()->Item(0)->SetCaption("zz");
  // x 150 is in the second column (120 to 200), so the click reports "Size".
  ClickAt(LV, 150, 5);
  EXPECT_EQ(clicks, (Lines{"Size"}));
  EXPECT_EQ(LV->Items()->Item(2)->Caption(), "zz");
  // A re-created list makes a new header, hooked again; the items stay.
  LV->Perform(CM_RECREATEWND, 0, 0);
  LV->HandleNeeded();
  Pump();
  EXPECT_EQ(gHooked, 2);
  EXPECT_EQ(LV->Items()->Count(), 3);
  EXPECT_EQ(LV->Items()->Item(2)->Caption(), "zz");
  bmp = WindowPixels(H(), false);
  EXPECT_EQ(bmp->Canvas()->Pixels(5, 3), TColor(ColorToRGB(clRed)));
}

TEST_F(ComListView, RecreationKeepsItemsWithoutEvents) {
  Report(3);
  int32_t inserted = 0, deleted = 0;
  // The handlers are set after Report, so only recreation could raise these counts.
  LV->OnInsert = [&](TObject*, TListItem*) { ++inserted; };
  LV->OnDeletion = [&](TObject*, TListItem*) { ++deleted; };
  LV->Items()->Item(1)->SetSelected(true);
  TListItem* second = LV->Items()->Item(1);
  // Switching away from report and back, then forcing recreation, must keep the item objects,
  // their state and the column widths.
  LV->SetViewStyle(TViewStyle::vsIcon);
  LV->SetViewStyle(TViewStyle::vsReport);
  LV->Perform(CM_RECREATEWND, 0, 0);
  LV->HandleNeeded();
  EXPECT_EQ(inserted, 0);
  EXPECT_EQ(deleted, 0);
  // The same TListItem object, not a copy, sits at index 1.
  EXPECT_EQ(LV->Items()->Item(1), second);
  EXPECT_TRUE(second->Selected());
  EXPECT_EQ(LV->Columns()->Items(0)->Width(), 120);
}

TEST_F(ComListView, KeysSearchCheckBoxesAndActivation) {
  Report(5);
  LV->SetCheckboxes(true);
  LV->SetFocus();
  Pump();
  Form->Take();
  // Incremental search ignores case: "ITEM3" finds "item3".
  TVclTest::H().TypeText("ITEM3");
  Pump();
  EXPECT_EQ(LV->ItemFocused()->Caption(), "item3");
  // A second later the typed search has ended, so "i" starts a new one.
  Clock().Advance(1000);
  TVclTest::H().TypeText("i");
  Pump();
  // The new search starts after the focused item 3, so "i" finds item 4.
  EXPECT_EQ(LV->ItemFocused()->Caption(), "item4") << "a new search starts after the focused item";
  EXPECT_FALSE(LV->Items()->Item(4)->Checked());
  // Space toggles the focused item's check box.
  Press(VK_SPACE);
  EXPECT_TRUE(LV->Items()->Item(4)->Checked());
  Form->Take();
  Press(VK_RETURN);
  // Return logs a key-down, then NM_RETURN, then the activation.
  EXPECT_EQ(Form->Take(), (Lines{"keydown", "return", "activate"}));
  Press(VK_HOME, hkCtrl);
  EXPECT_EQ(LV->ItemFocused()->Index(), 0);
  // Ctrl+Home moves only the focus; item 4 stays selected.
  EXPECT_TRUE(LV->Items()->Item(4)->Selected()) << "Ctrl moves the focus only";
}

// Page Down moves the focus to the last line (row, or the list view's
// column) shown whole, keeping its place in the line, and then a page on,
// the line it leaves staying in view; Page Up mirrors it. Pages are what the
// view shows, in every view, from the first, a middle and the last item.
TEST_F(ComListView, PageKeysMoveByWhatThePageShows) {
  struct TCase {
    const char* Name;
    TViewStyle Style;
    // The thumbnail case uses 100-pixel images with spacing 105 by 135.
    int32_t Image;               // size of the large images
    int32_t SpacingX, SpacingY;  // 0: the default
  };
  const TCase cases[] = {
      {"icon", TViewStyle::vsIcon, 32, 0, 0},
      {"thumbnail", TViewStyle::vsIcon, 100, 105, 135},
      {"small icon", TViewStyle::vsSmallIcon, 32, 0, 0},
      {"list", TViewStyle::vsList, 32, 0, 0},
      {"report", TViewStyle::vsReport, 32, 0, 0},
  };
  // Enough items that every view needs several pages.
  constexpr int32_t n = 400;
  // A taller form and list so that a page holds several lines.
  Form->SetBounds(50, 50, 400, 680);
  LV->SetBounds(10, 10, 330, 600);
  LV->Columns()->Add()->SetCaption("Name");
  LV->Columns()->Items(0)->SetWidth(150);
  for (int32_t i = 0; i < n; ++i) LV->Items()->Add()->SetCaption("item " + std::to_string(i));
  Show();
  LV->SetFocus();
  Pump();
  TRect client;
  GetClientRect(H(), &client);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto large = MakeImages(nullptr, c.Image, c.Image, 1, clBlue);
    LV->SetLargeImages(large.get());
    // A spacing of 0 in the table sends -1, which restores the default.
    SendMessage(H(), LVM_SETICONSPACING, 0, c.SpacingX > 0 ? MAKELONG(c.SpacingX, c.SpacingY) : -1);
    LV->SetViewStyle(c.Style);
    LV->SetFocus();
    Pump();
    GetClientRect(H(), &client);
    const bool columns = c.Style == TViewStyle::vsList;
    // The lines: items sharing item 0's top (the list view: its left).
    const auto along = [&](int32_t i) {
      const TRect r = ItemRect(i, LVIR_BOUNDS);
      return columns ? r.Left : r.Top;
    };
    int32_t perLine = 1;
    while (c.Style != TViewStyle::vsReport && perLine < n && along(perLine) == along(0)) ++perLine;
    // Report rows start below the header, so the first whole row's top is the top index item's
    // top; the other views start at 0.
    const int32_t areaTop = c.Style == TViewStyle::vsReport
                                ? ItemRect(int32_t(SendMessage(H(), LVM_GETTOPINDEX, 0, 0)), LVIR_BOUNDS).Top
                                : 0;
    // An icon is shown whole with two lines of its label, as many as an
    // unfocused label shows.
    const int32_t textH = StdFontHeight(reinterpret_cast<HFONT>(SendMessage(H(), WM_GETFONT, 0, 0)));
    // An item counts as shown whole if it lies inside the client area; for icons that means the
    // icon plus two label lines and 2 pixels, and report ignores the right edge since its columns
    // can be wider.
    const auto whole = [&](int32_t i) {
      if (i < 0 || i >= n) return false;
      TRect r = ItemRect(i, LVIR_BOUNDS);
      if (c.Style == TViewStyle::vsIcon) {
        r = ItemRect(i, LVIR_ICON);
        r.Bottom += 2 * textH + 2;
      }
      return r.Top >= areaTop && r.Bottom <= client.Bottom && r.Left >= 0 &&
             (r.Right <= client.Right || c.Style == TViewStyle::vsReport);
    };
    // The first item, one in the middle of the first page (in its second
    // place along the line, where a line has more), and the last.
    LV->Items()->Item(0)->MakeVisible(false);
    int32_t lines = 0;
    while (whole(lines * perLine)) ++lines;
    ASSERT_GE(lines, 4) << "a page of several lines";
    const int32_t middle = lines / 2 * perLine + (perLine > 1 ? 1 : 0);
    for (const int32_t start : {0, middle, n - 1}) {
      SCOPED_TRACE(start);
      LV->Items()->Item(start)->MakeVisible(false);
      LV->SetItemFocused(LV->Items()->Item(start));
      // Two Page Downs and then three Page Ups, so the last Page Up starts from a page above the
      // first position.
      for (const uint32_t vk : {VK_NEXT, VK_NEXT, VK_PRIOR, VK_PRIOR, VK_PRIOR}) {
        const bool down = vk == VK_NEXT;
        const int32_t step = down ? perLine : -perLine;
        const int32_t from = LV->ItemFocused()->Index();
        std::vector<bool> before(n);
        // Records which items were shown whole before the key, to compare with afterwards.
        for (int32_t i = 0; i < n; ++i) before[size_t(i)] = whole(i);
        // The farthest item of the line left shown whole, and beyond.
        int32_t farthest = from;
        // Walks from the focused item in steps of one line while items stay whole, to find the
        // last whole item in the same place along the line.
        for (int32_t i = from + step; i >= 0 && i < n && before[size_t(i)]; i += step) farthest = i;
        // Set if any whole item lies on a line beyond the focused one in the key's direction,
        // meaning the key only moves within the page.
        bool laterLine = false;
        for (int32_t i = 0; i < n; ++i)
          if (before[size_t(i)] && (down ? i / perLine > from / perLine : i / perLine < from / perLine))
            laterLine = true;
        Press(vk);
        const int32_t to = LV->ItemFocused()->Index();
        SCOPED_TRACE(String(down ? "down from " : "up from ") + std::to_string(from) + " to " + std::to_string(to));
        EXPECT_TRUE(whole(to));
        if (laterLine) {
          // Within the page: the view stays.
          EXPECT_EQ(to, farthest != from ? farthest : (down ? n - 1 : 0));
          // The set of whole items must not change, meaning the view did not scroll.
          for (int32_t i = 0; i < n; ++i) ASSERT_EQ(whole(i), before[size_t(i)]) << i;
          continue;
        }
        // At the end in the key's direction the focus stays where it is.
        if (from == (down ? n - 1 : 0)) {
          EXPECT_EQ(to, from);
          continue;
        }
        // A page on: the line left stays in view at the page's other end,
        // and the new focus ends the page (or the list).
        EXPECT_TRUE((to - from) % perLine == 0 || to == n - 1) << "its place in the line kept";
        EXPECT_TRUE(whole(from));
        // The new focus ends the list if it is on the last line (for Page Down) or the first line
        // (for Page Up).
        const bool ends = down ? to == n - 1 || to + perLine >= n : to < perLine;
        if (!ends) {
          // Otherwise the move is exactly a page: the line before the old focus has scrolled out,
          // and the line after the new focus is not yet whole.
          EXPECT_FALSE(whole(from - step));
          EXPECT_FALSE(whole(to + step));
        }
      }
    }
    LV->SetLargeImages(nullptr);
  }
}

TEST_F(ComListView, RightClickSelectsThenContextMenu) {
  Report(3);
  std::vector<String> events;
  // Reading SelCount inside the handler shows whether the right click selected the item before the
  // menu.
  LV->OnContextPopup = [&](TObject*, TPoint, bool& Handled) {
    events.push_back("popup " + std::to_string(LV->SelCount()));
    // Handled stops any further popup handling.
    Handled = true;
  };
  ClickItem(2, 0, TRawButton::Right);
  EXPECT_EQ(events, (Lines{"popup 1"}));
  EXPECT_TRUE(LV->Items()->Item(2)->Selected());
  const Lines log = Form->Take();
  EXPECT_NE(std::find(log.begin(), log.end(), "rclick"), log.end());
}

TEST_F(ComListView, SelectionLookFollowsFocusAndHideSelection) {
  Report(3);
  auto* other = new TEdit(Form.get());
  other->SetParent(Form.get());
  other->SetBounds(320, 10, 60, 20);
  ClickItem(1);
  const TRect l = ItemRect(1, LVIR_LABEL);
  // Pumps, then samples the label's right end at its top row of pixels, away from the text.
  auto at = [&] {
    Pump();
    return WindowPixels(H(), false)->Canvas()->Pixels(l.Right - 3, l.Top + 1);
  };
  // Focused list: the selection is drawn in the highlight colour.
  EXPECT_EQ(at(), TColor(ColorToRGB(clHighlight)));
  other->SetFocus();
  // With the focus elsewhere and HideSelection at its default the selection is not drawn.
  EXPECT_EQ(at(), TColor(ColorToRGB(clWindow))) << "hidden while unfocused";
  LV->SetHideSelection(false);
  // With HideSelection off an unfocused selection is drawn in the button face colour.
  EXPECT_EQ(at(), TColor(ColorToRGB(clBtnFace))) << "show-selection-always";
  // The drop highlight looks like a focused selection.
  LV->Items()->Item(2)->SetDropTarget(true);
  Pump();
  const TRect l2 = ItemRect(2, LVIR_LABEL);
  EXPECT_EQ(WindowPixels(H(), false)->Canvas()->Pixels(l2.Right - 3, l2.Top + 1), TColor(ColorToRGB(clHighlight)));
  // The header stays a hidden child in the other views.
  HWND header = LV->HeaderHandle();
  LV->SetViewStyle(TViewStyle::vsIcon);
  EXPECT_FALSE(IsWindowVisible(header));
  LV->SetViewStyle(TViewStyle::vsReport);
  EXPECT_EQ(LV->HeaderHandle(), header);
  EXPECT_TRUE(IsWindowVisible(header));
  // A drag image of the item's icon and label.
  TPoint origin{-1, -1};
  // Creates a drag image for item 1; origin receives the image's upper-left corner in list
  // coordinates.
  HIMAGELIST img =
      reinterpret_cast<HIMAGELIST>(SendMessage(H(), LVM_CREATEDRAGIMAGE, 1, reinterpret_cast<LPARAM>(&origin)));
  ASSERT_NE(img, nullptr);
  int32_t cx = 0, cy = 0;
  ImageList_GetIconSize(img, &cx, &cy);
  // The image matches item 1's selection bounds in size, and its origin matches their left edge.
  const TRect sel = ItemRect(1, LVIR_SELECTBOUNDS);
  EXPECT_EQ(cx, sel.Width());
  EXPECT_EQ(cy, sel.Height());
  EXPECT_EQ(origin.X, sel.Left);
  ImageList_Destroy(img);
}

// The control's colour fills the list behind its items, set before or after
// the window exists.
TEST_F(ComListView, ColourFillsTheList) {
  const TColor back = TColor(0x302824);
  // Set before Report creates and shows the window.
  LV->SetColor(back);
  Report(2);
  const TRect label = ItemRect(0, LVIR_LABEL), row1 = ItemRect(1, LVIR_BOUNDS);
  std::unique_ptr<TBitmap> shot = WindowPixels(H(), false);
  EXPECT_EQ(shot->Canvas()->Pixels(label.Right - 2, label.Top + 1), back) << "behind the label";
  // 20 pixels below the last row, where no item is drawn.
  EXPECT_EQ(shot->Canvas()->Pixels(10, row1.Bottom + 20), back) << "below the items";
  // Setting the colour back after the window exists repaints the empty area.
  LV->SetColor(clWindow);
  Pump();
  EXPECT_EQ(WindowPixels(H(), false)->Canvas()->Pixels(10, row1.Bottom + 20), TColor(ColorToRGB(clWindow)));
}

// Grid lines on the system's ground are the button face; on a ground of the
// list's own they are a shade of it, lighter on a dark one and darker on a
// light one, never a bright grid over dark rows.
TEST_F(ComListView, GridLinesAreAShadeOfTheListsGround) {
  LV->SetGridLines(true);
  Report(2);
  // y is half a row below the last item, in the empty area; x 119 is the last pixel of the
  // 120-pixel first column, where its divider is sampled.
  const int32_t below = ItemRect(1, LVIR_BOUNDS).Bottom + RowHeight() / 2, column = 119;
  const auto grid = [&] { return WindowPixels(H(), false)->Canvas()->Pixels(column, below); };
  EXPECT_EQ(grid(), TColor(ColorToRGB(clBtnFace)));
  // The sum of the three channels, from 0 to 765.
  const auto lightness = [](TColor C) { return GetRValue(C) + GetGValue(C) + GetBValue(C); };
  for (const TColor back : {TColor(0x302824), TColor(0xE0F0FF)}) {
    LV->SetColor(back);
    Pump();
    const TColor line = grid();
    // Five pixels left of the divider shows the ground itself.
    EXPECT_EQ(WindowPixels(H(), false)->Canvas()->Pixels(column - 5, below), back);
    EXPECT_NE(line, back) << "the grid shows";
    // The line differs from the ground by less than an average of 40 per channel.
    EXPECT_LT(std::abs(lightness(line) - lightness(back)), 3 * 40) << "but only a shade off the ground";
    // The line is lighter than the ground only when the ground is below the middle sum of 3 * 128
    // = 384.
    EXPECT_EQ(lightness(line) > lightness(back), lightness(back) < 3 * 128);
  }
}

TEST_F(ComListView, AnItemDeletedInsideANotificationAboutItIsFreedAfterwards) {
  Report(4);
  std::vector<String> events;
  LV->OnSelectItem = [&](TObject*, TListItem* Item, bool Sel) {
    // Deletes the item from inside its own select notification.
    if (Sel && Item->Caption() == "item1") Item->Delete();
  };
  LV->OnChange = [&](TObject*, TListItem* Item, TItemChange) { events.push_back(Item->Caption()); };
  LV->OnDeletion = [&](TObject*, TListItem* Item) { events.push_back("deleted " + Item->Caption()); };
  ClickItem(1);
  // The item is gone and item 2 has moved up to index 1.
  EXPECT_EQ(LV->Items()->Count(), 3);
  EXPECT_EQ(LV->Items()->Item(1)->Caption(), "item2");
  ASSERT_FALSE(events.empty());
  // The deletion is reported even though it came from inside a notification about the same item.
  EXPECT_NE(std::find(events.begin(), events.end(), "deleted item1"), events.end());
}

TEST_F(ComListView, CheckBoxesToggleOnTheStateImage) {
  Report(3);
  LV->SetCheckboxes(true);
  Pump();
  const TRect icon = ItemRect(1, LVIR_ICON);
  LVHITTESTINFO info;
  // 8 pixels left of the icon, inside the state image in front of it.
  info.pt = TPoint{icon.Left - 8, (icon.Top + icon.Bottom) / 2};
  ASSERT_EQ(SendMessage(H(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), 1);
  EXPECT_EQ(info.flags, LVHT_ONITEMSTATEICON);
  // StateIndex is one less than the stored state image, so the unchecked image 1 reads as 0.
  EXPECT_EQ(LV->Items()->Item(1)->StateIndex(), 0) << "stored as 1: unchecked";
  ClickAt(LV, info.pt.X, info.pt.Y);
  EXPECT_TRUE(LV->Items()->Item(1)->Checked());
  // A checked item stores state image 2 in the state bits.
  EXPECT_EQ(SendMessage(H(), LVM_GETITEMSTATE, 1, LVIS_STATEIMAGEMASK), LRESULT(INDEXTOSTATEIMAGEMASK(2)));
  LV->Items()->Item(1)->SetChecked(false);
  EXPECT_FALSE(LV->Items()->Item(1)->Checked());
}

// ---- Overlay and state images -----------------------------------------------------------------------

TEST(ComImageList, OverlayBitsDrawTheOverlayImage) {
  // An image list of 4 by 4 images with a mask, room for 2.
  HIMAGELIST list = ImageList_Create(4, 4, ILC_MASK | ILC_COLOR32, 2, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  // An 8 by 4 strip: blue on the left for image 0; magenta key on the right with a red 2 by 2
  // corner for image 1.
  HBITMAP bmp = CreateBitmap(8, 4, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255)), key = CreateSolidBrush(RGB(255, 0, 255)),
         red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, TRect{0, 0, 4, 4}, blue);
  FillRect(dc, TRect{4, 0, 8, 4}, key);
  FillRect(dc, TRect{4, 0, 6, 2}, red);  // the overlay: a red corner
  SelectObject(dc, old);
  // The magenta key colour becomes transparent; the call returns the first new index, 0.
  ASSERT_EQ(ImageList_AddMasked(list, bmp, RGB(255, 0, 255)), 0);
  // Overlay index 0 is rejected, and image 5 does not exist.
  EXPECT_FALSE(ImageList_SetOverlayImage(list, 1, 0));
  EXPECT_FALSE(ImageList_SetOverlayImage(list, 5, 1));
  // Image 1 becomes overlay 1.
  ASSERT_TRUE(ImageList_SetOverlayImage(list, 1, 1));
  HBITMAP target = CreateBitmap(4, 4, 1, 32, nullptr);
  SelectObject(dc, target);
  // INDEXTOOVERLAYMASK(1) draws overlay 1 over image 0: the red corner covers (0, 0) and the
  // transparent rest leaves (3, 3) blue.
  ImageList_Draw(list, 0, dc, 0, 0, ILD_TRANSPARENT | INDEXTOOVERLAYMASK(1));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 3, 3), RGB(0, 0, 255)) << "the overlay's transparent part shows the image";
  // Without the overlay bits the same pixel is plain blue.
  ImageList_Draw(list, 0, dc, 0, 0, ILD_TRANSPARENT);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255));
  // The strip is deselected before the bitmaps are deleted.
  SelectObject(dc, old);
  for (HGDIOBJ o : {HGDIOBJ(bmp), HGDIOBJ(target), HGDIOBJ(blue), HGDIOBJ(key), HGDIOBJ(red)}) DeleteObject(o);
  DeleteDC(dc);
  ImageList_Destroy(list);
}

TEST(ComImageList, ComponentOverlayIsTheHandlesOverlayPlusOne) {
  THeadlessSession session;
  // Two 4 by 4 images, indices 0 and 1.
  auto list = MakeImages(nullptr, 4, 4, 2, clBlue);
  // The component's overlay index is one less than the handle's, so 0 to 14 are accepted and 15 is
  // rejected.
  EXPECT_FALSE(list->Overlay(2, 0)) << "no image 2";
  EXPECT_FALSE(list->Overlay(1, 15));
  EXPECT_TRUE(list->Overlay(1, 0));
  EXPECT_TRUE(list->Overlay(1, 14));
}

TEST(ComImageList, StateAndOverlayBitsRoundTrip) {
  struct TCase {
    int32_t Index;
    uint32_t StateBits;
    uint32_t OverlayBits;
  };
  // State index i maps to (i + 1) << 12 and overlay index i to (i + 1) << 8, with -1 mapping to 0;
  // for example 4 gives 0x5000 and 0x500.
  for (const TCase& c : {TCase{-1, 0, 0}, TCase{0, 0x1000, 0x100}, TCase{1, 0x2000, 0x200}, TCase{4, 0x5000, 0x500}}) {
    EXPECT_EQ(ComStateIndexToBits(c.Index), c.StateBits);
    EXPECT_EQ(ComStateBitsToIndex(c.StateBits), c.Index);
    EXPECT_EQ(ComOverlayIndexToBits(c.Index), c.OverlayBits);
    EXPECT_EQ(ComOverlayBitsToIndex(c.OverlayBits), c.Index);
  }
  int32_t cx = 0, cy = 0;
  // The shared check-box state list exists and holds two images.
  ASSERT_TRUE(ImageList_GetIconSize(ComCheckBoxStateList(), &cx, &cy));
  EXPECT_EQ(ImageList_GetImageCount(ComCheckBoxStateList()), 2);
}

// A handler that frees the view ends its notification there: nothing of the
// view is touched after it (ASan), and the form goes on.
TEST_F(ComListView, AHandlerFreeingTheViewEndsItsNotification) {
  // Declared before the cases, so these images outlive the list that uses them in the
  // OnGetImageIndex case.
  TImageList images(nullptr);
  images.SetWidth(16);
  images.SetHeight(16);
  TBitmap strip;
  strip.SetSize(16, 16);
  images.Add(&strip, nullptr);
  struct TCase {
    const char* What;
    // Arm installs a handler that calls the given Free; Act then causes the event that runs it.
    std::function<void(std::function<void()>)> Arm;
    std::function<void()> Act;
  };
  const TCase cases[] = {
      {"OnChange of a selection by code",
       [&](std::function<void()> Free) { LV->OnChange = [Free](TObject*, TListItem*, TItemChange) { Free(); }; },
       [&] { LV->Items()->Item(1)->SetSelected(true); }},
      {"OnSelectItem of a selection by code",
       [&](std::function<void()> Free) { LV->OnSelectItem = [Free](TObject*, TListItem*, bool) { Free(); }; },
       [&] { LV->Items()->Item(1)->SetSelected(true); }},
      {"OnEdited of Enter",
       [&](std::function<void()> Free) { LV->OnEdited = [Free](TObject*, TListItem*, String&) { Free(); }; },
       [&] {
         LV->SetFocus();
         Pump();
         ASSERT_TRUE(LV->Items()->Item(0)->EditCaption());
         SetWindowText(reinterpret_cast<HWND>(SendMessage(H(), LVM_GETEDITCONTROL, 0, 0)), "new");
         Press(VK_RETURN);
       }},
      {"OnSelectItem of an item leaving the selection set by code",
       [&](std::function<void()> Free) {
         // Item 0 is selected first, so selecting item 2 by code takes item 0 out of the
         // selection.
         LV->Items()->Item(0)->SetSelected(true);
         LV->OnSelectItem = [Free](TObject*, TListItem*, bool) { Free(); };
       },
       [&] { LV->SetSelected(LV->Items()->Item(2)); }},
      {"OnInsert of an item added",
       [&](std::function<void()> Free) { LV->OnInsert = [Free](TObject*, TListItem*) { Free(); }; },
       [&] { LV->Items()->Add(); }},
      {"OnCustomDraw with an advanced handler after it",
       [&](std::function<void()> Free) {
         // An advanced handler is set too, so the paint has more to call after OnCustomDraw frees
         // the view.
         LV->OnCustomDraw = [Free](TCustomListView*, const TRect&, bool&) { Free(); };
         LV->OnAdvancedCustomDraw = [](TCustomListView*, const TRect&, TCustomDrawStage, bool&) {};
       },
       [&] { LV->Invalidate(); }},
      {"OnCustomDrawItem mid-paint",
       [&](std::function<void()> Free) {
         LV->OnCustomDrawItem = [Free](TCustomListView*, TListItem*, TCustomDrawState, bool&) { Free(); };
       },
       [&] { LV->Invalidate(); }},
      {"OnCustomDrawSubItem mid-paint",
       [&](std::function<void()> Free) {
         LV->OnCustomDrawSubItem = [Free](TCustomListView*, TListItem*, int32_t, TCustomDrawState, bool&) { Free(); };
       },
       [&] { LV->Invalidate(); }},
      {"OnGetImageIndex mid-paint",
       [&](std::function<void()> Free) {
         // With small images set, painting asks OnGetImageIndex for each item.
         LV->SetSmallImages(&images);
         LV->OnGetImageIndex = [Free](TObject*, TListItem*) { Free(); };
       },
       [&] { LV->Invalidate(); }},
      {"OnCompare of a sort",
       [&](std::function<void()> Free) {
         LV->OnCompare = [Free](TObject*, TListItem*, TListItem*, intptr_t, int32_t&) { Free(); };
       },
       [&] { LV->AlphaSort(); }},
  };
  for (const TCase& c : cases) {
    // The previous case freed the view and set LV to null, so a fresh one is made in the same
    // place.
    if (LV == nullptr) {
      LV = new TListView(Form.get());
      LV->SetParent(Form.get());
      LV->SetBounds(10, 10, 300, 200);
    }
    // Each case starts from a new view with three items and two columns.
    Report(3);
    int32_t frees = 0;
    c.Arm([&] {
      // Later calls, such as those from events raised during the view's own destruction, find LV
      // null and do nothing.
      if (LV == nullptr) return;
      ++frees;
      auto* gone = LV;
      LV = nullptr;  // its own destruction fires events too
      delete gone;
    });
    c.Act();
    Pump();
    // Exactly one free per case.
    EXPECT_EQ(frees, 1) << c.What;
    // The freed view is no longer among the form's controls.
    EXPECT_EQ(Form->ControlCount(), 0) << c.What;
  }
}

}  // namespace

TEST_F(ComListView, LeavingReportBeforeShowingHidesTheHeaderAndPaintsItsPlace) {
  Report(3);
  // Makes sure the window exists before the view leaves report style.
  LV->Handle();
  LV->SetViewStyle(TViewStyle::vsList);
  Show();
  const HWND header = LV->HeaderHandle();
  ASSERT_NE(header, nullptr);
  // The header stays as a child, with WS_VISIBLE cleared.
  EXPECT_EQ(uint32_t(GetWindowLong(header, GWL_STYLE)) & WS_VISIBLE, 0u);
  // The first row sits where the header was, painted over its face.
  EXPECT_EQ(LV->GetItemAt(20, 5), LV->Items()->Item(0));
  // Right of the first item's text, in that band, the window colour shows rather than the header's
  // face.
  EXPECT_EQ(WindowPixels(LV->Handle(), false)->Canvas()->Pixels(250, 5), TColor(ColorToRGB(clWindow)));
  // Going back to report shows it again.
  LV->SetViewStyle(TViewStyle::vsReport);
  // Returning to report sets WS_VISIBLE on the same header again.
  EXPECT_NE(uint32_t(GetWindowLong(header, GWL_STYLE)) & WS_VISIBLE, 0u);
}
