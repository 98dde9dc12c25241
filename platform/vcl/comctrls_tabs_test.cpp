/*
 * Tests the tab control in two layers. First come the native "SysTabControl32" window and its
 * messages: tab and display geometry for each position and row count, tab sizes measured from text
 * and images, horizontal scrolling with its up-down scroller, and selection notifications. Then
 * come the framework's TPageControl and TTabControl built on it. The ComTabTest fixture wraps the
 * form's window procedure so that each TCN_SELCHANGING and TCN_SELCHANGE a child sends is appended
 * to Log. While Refuse is set, a TCN_SELCHANGING is answered 1. Native() makes a child tab control
 * with fixed 60 x 20 tabs, and the static helpers query it only through messages.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/gui/text.h"
#include "platform/gui/win_paint.h"
#include "platform/vcl/drawframe.h"
#include "platform/gui/win_scrollbars.h"
#include "platform/vcl/barctrls.h"
#include "platform/vcl/comctrls_common.h"
#include "platform/vcl/comctrls_tabs.h"
#include "platform/vcl/stdctrls_testing.h"

namespace {

// A form logging the tab notifications its children send it.
class ComTabTest : public TStdTest {
 public:
  // The form gets its bounds before the wrapper goes in. Inner keeps the procedure that was there,
  // so every message still reaches it unless a change is refused.
  void SetUp() override {
    TStdTest::SetUp();
    Form->SetBounds(50, 50, 400, 300);
    Inner = Form->WindowProc;
    Form->WindowProc = [this](TMessage& M) {
      // Both codes are logged before the refusal check, so a refused change still leaves
      // "SELCHANGING" in Log. Returning with Result 1 skips Inner, and that answer is what vetoes
      // the change.
      if (M.Msg == WM_NOTIFY) {
        const auto* nm = reinterpret_cast<const NMHDR*>(M.LParam);
        if (nm->code == TCN_SELCHANGING) Log.push_back("SELCHANGING");
        if (nm->code == TCN_SELCHANGE) Log.push_back("SELCHANGE");
        if (nm->code == TCN_SELCHANGING && Refuse) {
          M.Result = 1;
          return;
        }
      }
      Inner(M);
    };
  }
  // The saved procedure goes back before the base teardown, because the lambda captures this
  // fixture and must not run after it.
  void TearDown() override {
    Form->WindowProc = Inner;
    TStdTest::TearDown();
  }
  // A native tab control of fixed 60 x 20 tabs.
  HWND Native(uint32_t Style, int32_t Count, int32_t W = 300, int32_t Ht = 200) {
    // The class is registered before CreateWindowEx so that the class name resolves.
    RegisterTabControlClass();
    // TCS_FIXEDWIDTH together with TCM_SETITEMSIZE makes every tab exactly 60 x 20, which gives
    // the round numbers the geometry expectations below are built on.
    HWND h = CreateWindowEx(0, "SysTabControl32", "", WS_CHILD | WS_VISIBLE | TCS_FIXEDWIDTH | Style, 10, 10, W, Ht,
                            Form->Handle(), reinterpret_cast<HMENU>(intptr_t(900)), nullptr, nullptr);
    SendMessage(h, TCM_SETITEMSIZE, 0, MAKELPARAM(60, 20));
    for (int32_t i = 0; i < Count; ++i) Insert(h, i, "Tab " + std::to_string(i));
    // Pending messages are processed before the caller starts measuring.
    Pump();
    return h;
  }
  static void Insert(HWND h, int32_t Index, const String& Text) {
    TCITEM ti;
    ti.mask = TCIF_TEXT;
    // TCITEM's pszText is a non-const pointer; the text is only read while the item is inserted.
    ti.pszText = const_cast<char*>(Text.c_str());
    SendMessage(h, TCM_INSERTITEM, WPARAM(Index), reinterpret_cast<LPARAM>(&ti));
  }
  static TRect ItemRect(HWND h, int32_t i) {
    // Starting from an empty rectangle makes a failed TCM_GETITEMRECT compare as all zeros.
    TRect r{0, 0, 0, 0};
    SendMessage(h, TCM_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&r));
    return r;
  }
  // With Larger false, a window rectangle shrinks to the display area. With true, a display area
  // grows back to the window rectangle, so calling both in turn must give back the input.
  static TRect Adjust(HWND h, bool Larger, TRect r) {
    SendMessage(h, TCM_ADJUSTRECT, Larger ? 1 : 0, reinterpret_cast<LPARAM>(&r));
    return r;
  }
  // Walks the control's child windows and returns the first whose class is the up-down control, or
  // nullptr when there is none.
  static HWND Scroller(HWND h) {
    for (HWND c = GetWindow(h, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
      if (GetClassNameString(c) == "msctls_updown32") return c;
    return nullptr;
  }
  // GetWindowRect gives screen coordinates. Only the top-left corner is converted into the
  // parent's client space, and the size is kept.
  static TRect ChildRect(HWND parent, HWND child) {
    TRect r;
    GetWindowRect(child, &r);
    TPoint tl{r.Left, r.Top};
    ScreenToClient(parent, &tl);
    return TRect{tl.X, tl.Y, tl.X + r.Width(), tl.Y + r.Height()};
  }

  // The form's window procedure as it was before SetUp wrapped it; TearDown restores it.
  TWndMethod Inner;
  // Notification names in the order the form received them; each step clears it.
  std::vector<String> Log;
  // Read at each TCN_SELCHANGING; when true, the form refuses the change.
  bool Refuse = false;
};

// ---- Native geometry ----------------------------------------------------------------------

TEST_F(ComTabTest, GeometryPerPositionAndRows) {
  ShowForm();
  struct TCase {
    const char* Name;
    uint32_t Style;
    int32_t Count;
    int32_t Probe;
    TRect Tab;      // TCM_GETITEMRECT of tab Probe (unselected)
    TRect Display;  // TCM_ADJUSTRECT FALSE of the 300 x 200 client area
    int32_t Rows;
  };
  // Top case: tabs start 2 pixels in, so tab 1 spans 2 + 60 = 62 to 122 on the row y 2..22, and
  // the display area starts 4 below the row at 26. Bottom mirrors this with tabs at 178..198 and
  // the display ending at 174. With two rows, the display top is 2 + 20 + 20 + 4 = 46.
  const TCase cases[] = {
      {"top", 0, 3, 1, {62, 2, 122, 22}, {4, 26, 296, 196}, 1},
      {"bottom", TCS_BOTTOM, 3, 1, {62, 178, 122, 198}, {4, 4, 296, 174}, 1},
      {"left", TCS_VERTICAL, 3, 1, {2, 62, 22, 122}, {26, 4, 296, 196}, 1},
      {"right", TCS_VERTICAL | TCS_RIGHT, 3, 1, {278, 62, 298, 122}, {4, 4, 274, 196}, 1},
      // Four 60-pixel tabs fit in a row of 296: the second row (tabs 4, 5)
      // stacks above the selected tab's row, which stays next to the display.
      {"two rows, far row", TCS_MULTILINE, 6, 4, {2, 2, 62, 22}, {4, 46, 296, 196}, 2},
      {"two rows, near row", TCS_MULTILINE, 6, 1, {62, 22, 122, 42}, {4, 46, 296, 196}, 2},
      {"two rows at the bottom", TCS_MULTILINE | TCS_BOTTOM, 6, 4, {2, 178, 62, 198}, {4, 4, 296, 154}, 2},
  };
  // Each case builds and destroys its own control, so no style carries over into the next case.
  for (const TCase& c : cases) {
    HWND h = Native(c.Style, c.Count);
    const TRect client{0, 0, 300, 200};
    EXPECT_EQ(ItemRect(h, c.Probe), c.Tab) << c.Name;
    EXPECT_EQ(Adjust(h, false, client), c.Display) << c.Name;
    // Growing the expected display area must give back the whole 300 x 200 client, which proves
    // the two TCM_ADJUSTRECT directions are inverse.
    EXPECT_EQ(Adjust(h, true, c.Display), client) << c.Name;
    EXPECT_EQ(SendMessage(h, TCM_GETROWCOUNT, 0, 0), c.Rows) << c.Name;
    DestroyWindow(h);
  }
}

// Selecting tab 4 swaps the rows. Tab 4's row moves next to the display (y 22..42), and tab 0's
// row goes to the far row (y 2..22).
TEST_F(ComTabTest, SelectingATabOfTheFarRowBringsItsRowNextToTheDisplay) {
  ShowForm();
  HWND h = Native(TCS_MULTILINE, 6);
  SendMessage(h, TCM_SETCURSEL, 4, 0);
  EXPECT_EQ(ItemRect(h, 4), (TRect{2, 22, 62, 42}));
  EXPECT_EQ(ItemRect(h, 0), (TRect{2, 2, 62, 22}));
}

TEST_F(ComTabTest, MeasuredTabSizeFromTextAndImage) {
  ShowForm();
  RegisterTabControlClass();
  // Without TCS_FIXEDWIDTH each tab is measured: width is text width + 12 and height is text
  // height + 6. Tab 1 therefore starts right after tab 0, at 2 + abc.cx + 12.
  HWND h = CreateWindowEx(0, "SysTabControl32", "", WS_CHILD | WS_VISIBLE, 10, 10, 300, 200, Form->Handle(), nullptr,
                          nullptr, nullptr);
  // The control measures with the font it was given, so the same font is also selected into the DC
  // used for GetTextExtentPoint32.
  SendMessage(h, WM_SETFONT, reinterpret_cast<WPARAM>(Form->Font()->Handle()), 0);
  Insert(h, 0, "Abc");
  Insert(h, 1, "Wide tab");
  const int32_t textH = StdFontHeight(Form->Font()->Handle());
  HDC dc = GetDC(h);
  SelectObject(dc, Form->Font()->Handle());
  TSize abc, wide;
  GetTextExtentPoint32(dc, "Abc", 3, &abc);
  GetTextExtentPoint32(dc, "Wide tab", 8, &wide);
  ReleaseDC(h, dc);
  EXPECT_EQ(ItemRect(h, 1), (TRect{2 + abc.cx + 12, 2, 2 + abc.cx + 12 + wide.cx + 12, 2 + textH + 6}));

  // A 24-pixel image list: the image is taller than the text and adds its width + 3.
  HIMAGELIST il = ImageList_Create(24, 24, ILC_COLOR32, 2, 0);
  TBitmap bmp;
  bmp.SetSize(48, 24);
  // A 48 x 24 bitmap gives the 24-pixel list two images, so image index 1 exists.
  ImageList_Add(il, bmp.Handle(), nullptr);
  SendMessage(h, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(il));
  TCITEM ti;
  ti.mask = TCIF_IMAGE;
  ti.iImage = 1;
  SendMessage(h, TCM_SETITEM, 0, reinterpret_cast<LPARAM>(&ti));
  // The image adds 24 + 3 to tab 0's width, and the row height becomes the larger of text height
  // and 24, plus 6.
  EXPECT_EQ(ItemRect(h, 0), (TRect{2, 2, 2 + abc.cx + 24 + 3 + 12, 2 + std::max(textH, 24) + 6}));
  // TCM_SETITEMSIZE's height wins over the measured one.
  SendMessage(h, TCM_SETITEMSIZE, 0, MAKELPARAM(0, 30));
  EXPECT_EQ(ItemRect(h, 0).Height(), 30);
  DestroyWindow(h);
  // The image list is destroyed only after the control that used it.
  ImageList_Destroy(il);
}

// ---- Scrolling and the scroller -------------------------------------------------------------

TEST_F(ComTabTest, ScrolledTabsEndAtOrBeforeZero) {
  ShowForm();
  // Eight 60-pixel tabs starting at 2 end at 482, which is beyond 300, so the row can scroll.
  HWND h = Native(0, 8);  // 8 x 60 in 300 pixels
  // Position 2 puts tab 2 at x 0, and the two tabs before it go to negative x: -120..-60 and
  // -60..0.
  SendMessage(h, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 2), 0);
  EXPECT_EQ(ItemRect(h, 0), (TRect{-120, 2, -60, 22}));
  EXPECT_EQ(ItemRect(h, 1), (TRect{-60, 2, 0, 22}));
  EXPECT_EQ(ItemRect(h, 2), (TRect{0, 2, 60, 22}));
  EXPECT_GT(ItemRect(h, 7).Right, 300);
  // Back at the start the first tab is 2 pixels in again.
  SendMessage(h, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 0);
  EXPECT_EQ(ItemRect(h, 0), (TRect{2, 2, 62, 22}));
  // A hit test follows the scroll.
  SendMessage(h, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 3), 0);
  TCHITTESTINFO ht;
  ht.pt = TPoint{10, 10};
  EXPECT_EQ(SendMessage(h, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht)), 3);
  EXPECT_EQ(ht.flags, TCHT_ONITEMLABEL);
}

TEST_F(ComTabTest, ScrollerMadeAtLayoutAndMayBeDestroyedFromOutside) {
  ShowForm();
  // Four tabs end at 242, inside 300, so no scroller is made.
  HWND h = Native(0, 4);  // 4 x 60 fits
  EXPECT_EQ(Scroller(h), nullptr);
  Insert(h, 4, "five");
  Insert(h, 5, "six");  // 362 > 300: the scroller appears at the row's right end
  HWND ud = Scroller(h);
  ASSERT_NE(ud, nullptr);
  // The scroller is 40 x 20 at the row's right end: 300 - 40 = 260, on the same y as the tabs.
  EXPECT_EQ(ChildRect(h, ud), (TRect{260, 2, 300, 22}));
  EXPECT_NE(uint32_t(GetWindowLong(ud, GWL_STYLE)) & UDS_HORZ, 0u);

  // A click on its right half scrolls one tab through WM_HSCROLL.
  TPoint p{30, 10};
  // x 30 lies in the right half of the 40-wide scroller, the half that scrolls forward.
  ClientToScreen(ud, &p);
  Clock().Advance(1000);
  H().Click(p.X, p.Y);
  Pump();
  // One step moved tab 1 to x 0.
  EXPECT_EQ(ItemRect(h, 1).Left, 0);

  // Destroyed by somebody else: forgotten without error, scrolling goes on.
  DestroyWindow(ud);
  Pump();
  EXPECT_EQ(Scroller(h), nullptr);
  SendMessage(h, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 2), 0);
  EXPECT_EQ(ItemRect(h, 2).Left, 0);
  InvalidateRect(h, nullptr, true);
  UpdateWindow(h);
  EXPECT_EQ(Scroller(h), nullptr);  // painting is no layout
  // The next layout that needs one makes it again.
  SetWindowPos(h, nullptr, 0, 0, 280, 200, SWP_NOMOVE | SWP_NOZORDER);
  Pump();
  ud = Scroller(h);
  ASSERT_NE(ud, nullptr);
  EXPECT_EQ(ChildRect(h, ud), (TRect{240, 2, 280, 22}));
  EXPECT_EQ(SendMessage(ud, UDM_GETPOS32, 0, 0), 2);
  // Wide enough again: the scroller goes and the tabs start at 2.
  SetWindowPos(h, nullptr, 0, 0, 390, 200, SWP_NOMOVE | SWP_NOZORDER);
  Pump();
  EXPECT_EQ(Scroller(h), nullptr);
  EXPECT_EQ(ItemRect(h, 0).Left, 2);
}

// ---- Native selection ------------------------------------------------------------------------

TEST_F(ComTabTest, UserSelectionNotifiesAndMayBeRefusedCodeDoesNot) {
  ShowForm();
  HWND h = Native(0, 3);
  EXPECT_EQ(SendMessage(h, TCM_GETCURSEL, 0, 0), 0);
  struct TStep {
    const char* Name;
    std::function<void()> Act;
    bool Refuse;
    int32_t Sel;
    std::vector<String> Log;
  };
  // Click points are in form coordinates and the control sits at 10,10. So 10 + 92 hits tab 1
  // (62..122) and 10 + 152 hits tab 2 (122..182).
  const TStep steps[] = {
      {"click",
       [&] { ClickAt(FindControl(Form->Handle()), 10 + 92, 10 + 10); },
       false,
       1,
       {"SELCHANGING", "SELCHANGE"}},
      {"refused click", [&] { ClickAt(FindControl(Form->Handle()), 10 + 152, 10 + 10); }, true, 1, {"SELCHANGING"}},
      {"TCM_SETCURSEL", [&] { SendMessage(h, TCM_SETCURSEL, 2, 0); }, false, 2, {}},
      {"Left key",
       [&] {
         // The control needs focus to take the key; Left moves from 2 to 1 and notifies as a click
         // does.
         SetFocus(h);
         Press(VK_LEFT);
       },
       false,
       1,
       {"SELCHANGING", "SELCHANGE"}},
  };
  // Steps run in order, each starting from the selection the previous one left. Log and Refuse are
  // reset before every action so each log belongs to its step alone.
  for (const TStep& s : steps) {
    Log.clear();
    Refuse = s.Refuse;
    s.Act();
    EXPECT_EQ(Log, s.Log) << s.Name;
    EXPECT_EQ(SendMessage(h, TCM_GETCURSEL, 0, 0), s.Sel) << s.Name;
  }
}

TEST_F(ComTabTest, NativeLookRaisedTabsOnButtonFace) {
  ShowForm();
  HWND h = Native(0, 3);
  // Inside an unselected tab and inside the display area: the button face;
  // the frame's outer top-left edge is the light edge.
  EXPECT_EQ(PixelOf(h, 112, 8), Rgb(clBtnFace));
  EXPECT_EQ(PixelOf(h, 150, 120), Rgb(clBtnFace));
  EXPECT_EQ(PixelOf(h, 150, 22), Rgb(cl3DLight));
  EXPECT_EQ(PixelOf(h, 299, 120), Rgb(cl3DDkShadow));
}

// ---- Framework ----------------------------------------------------------------------------

TPageControl* MakePages(TComponent* Owner, TWinControl* Parent, std::vector<TTabSheet*>& Sheets, int32_t Count) {
  // The 60 x 20 tab size matches Native(), so the native geometry numbers hold for pages too.
  // Sheets join through SetPageControl in creation order, so page order equals index.
  auto* pc = new TPageControl(Owner);
  pc->SetParent(Parent);
  pc->SetBounds(10, 10, 300, 200);
  pc->SetTabHeight(20);
  pc->SetTabWidth(60);
  for (int32_t i = 0; i < Count; ++i) {
    auto* sheet = new TTabSheet(Owner);
    sheet->SetCaption("Page " + std::to_string(i));
    sheet->SetPageControl(pc);
    Sheets.push_back(sheet);
  }
  return pc;
}

TEST_F(ComTabTest, ActiveSheetTakesTheDisplayRectAndFollowsACorrectingSubclass) {
  std::vector<TTabSheet*> sheets;
  TPageControl* pc = MakePages(Form.get(), Form.get(), sheets, 3);
  ShowForm();
  EXPECT_EQ(pc->ActivePage(), sheets[0]);
  // The same display rectangle as the native top case, and the active sheet fills it.
  EXPECT_EQ(pc->DisplayRect(), (TRect{4, 26, 296, 196}));
  EXPECT_EQ(sheets[0]->BoundsRect(), (TRect{4, 26, 296, 196}));
  EXPECT_TRUE(sheets[0]->Visible());
  EXPECT_FALSE(sheets[1]->Visible());
  EXPECT_EQ(pc->TabRect(1), (TRect{62, 2, 122, 22}));

  // A skin-like subclass moves the display area and the tabs: the sheets follow.
  TWndMethod inner = pc->WindowProc;
  // The subclass runs the inner procedure first and then edits its answers: the display top moves
  // up 5 and every tab rect moves up 2. The expectations below only hold if the page control asks
  // through WindowProc.
  pc->WindowProc = [&](TMessage& M) {
    inner(M);
    if (M.Msg == TCM_ADJUSTRECT && M.WParam == 0) reinterpret_cast<TRect*>(M.LParam)->Top -= 5;
    if (M.Msg == TCM_GETITEMRECT) OffsetRect(*reinterpret_cast<TRect*>(M.LParam), 0, -2);
  };
  // Realign re-places the active sheet at 26 - 5 = 21, and tab 1's rect becomes 2 - 2 = 0 to 20.
  pc->Realign();
  EXPECT_EQ(sheets[0]->BoundsRect(), (TRect{4, 21, 296, 196}));
  EXPECT_EQ(pc->TabRect(1), (TRect{62, 0, 122, 20}));
  // A sheet activated later gets the corrected rectangle too.
  pc->SetActivePage(sheets[2]);
  EXPECT_EQ(sheets[2]->BoundsRect(), (TRect{4, 21, 296, 196}));
  pc->WindowProc = inner;
}

TEST_F(ComTabTest, UserChangesFireEventsCodeChangesDoNot) {
  std::vector<TTabSheet*> sheets;
  TPageControl* pc = MakePages(Form.get(), Form.get(), sheets, 3);
  auto* tc = new TTabControl(Form.get());
  tc->SetParent(Form.get());
  tc->SetBounds(10, 215, 300, 60);
  tc->Tabs()->Add("one");
  tc->Tabs()->Add("two");
  tc->Tabs()->Add("three");
  std::vector<String> log;
  bool allow = true;
  // Both controls share one pair of handlers, labelled by name. OnChanging answers with whatever
  // allow holds when the step runs.
  for (auto* c : std::vector<TCustomTabControl*>{pc, tc}) {
    const String n = c == pc ? "pc" : "tc";
    c->OnChanging = [&log, &allow, n](TObject*, bool& Allow) {
      log.push_back(n + " changing");
      Allow = allow;
    };
    c->OnChange = [&log, n](TObject*) { log.push_back(n + " change"); };
  }
  for (TTabSheet* s : sheets) {
    s->OnShow = [&log, s](TObject*) { log.push_back("show " + s->Caption()); };
    s->OnHide = [&log, s](TObject*) { log.push_back("hide " + s->Caption()); };
  }
  ShowForm();
  log.clear();
  struct TStep {
    const char* Name;
    std::function<void()> Act;
    bool Allow;
    std::vector<String> Log;
  };
  const TStep steps[] = {
      {"click a page tab",
       [&] { ClickAt(pc, 92, 10); },
       true,
       {"pc changing", "hide Page 0", "show Page 1", "pc change"}},
      {"refused click", [&] { ClickAt(pc, 152, 10); }, false, {"pc changing"}},
      {"ActivePage", [&] { pc->SetActivePage(sheets[2]); }, true, {"hide Page 1", "show Page 2"}},
      {"ActivePageIndex", [&] { pc->SetActivePageIndex(0); }, true, {"hide Page 2", "show Page 0"}},
      {"Ctrl+Tab",
       [&] {
         // Ctrl+Tab and SelectNextPage count as user changes and fire the full sequence.
         pc->SetFocus();
         Press(VK_TAB, hkCtrl);
       },
       true,
       {"pc changing", "hide Page 0", "show Page 1", "pc change"}},
      {"SelectNextPage back",
       [&] { pc->SelectNextPage(false); },
       true,
       {"pc changing", "hide Page 1", "show Page 0", "pc change"}},
      {"tab control TabIndex", [&] { tc->SetTabIndex(2); }, true, {}},
      {"tab control click", [&] { ClickAt(tc, 10, 10); }, true, {"tc changing", "tc change"}},
      {"tab control Right key",
       [&] {
         tc->SetFocus();
         Press(VK_RIGHT);
       },
       true,
       {"tc changing", "tc change"}},
  };
  for (const TStep& s : steps) {
    log.clear();
    allow = s.Allow;
    s.Act();
    EXPECT_EQ(log, s.Log) << s.Name;
  }
  // Final state after the steps: the pages are back on sheet 0 and the tab control's Right key
  // left it on tab 1.
  EXPECT_EQ(pc->ActivePage(), sheets[0]);
  EXPECT_EQ(pc->TabIndex(), 0);
  EXPECT_EQ(tc->TabIndex(), 1);
}

TEST_F(ComTabTest, HiddenTabsAreSkippedAndTheActivePageMovesOn) {
  std::vector<TTabSheet*> sheets;
  TPageControl* pc = MakePages(Form.get(), Form.get(), sheets, 4);
  ShowForm();
  pc->SetActivePage(sheets[1]);
  // Hiding the active sheet's tab moves activation to the next visible sheet. Tab indexes close
  // up, so sheet 2 has tab 1 while its page index stays 2.
  sheets[1]->SetTabVisible(false);
  EXPECT_EQ(pc->Tabs()->Count(), 3);
  EXPECT_EQ(pc->ActivePage(), sheets[2]);
  EXPECT_EQ(sheets[1]->TabIndex(), -1);
  EXPECT_EQ(sheets[2]->TabIndex(), 1);
  EXPECT_EQ(sheets[2]->PageIndex(), 2);
  EXPECT_EQ(pc->TabIndex(), 1);
  EXPECT_EQ(pc->Tabs()->Strings(1), "Page 2");
  EXPECT_FALSE(sheets[1]->Visible());
  // Searching forward from sheet 0 skips the hidden sheet 1.
  EXPECT_EQ(pc->FindNextPage(sheets[0], true, true), sheets[2]);
  // Back in place, in page order.
  sheets[1]->SetTabVisible(true);
  EXPECT_EQ(pc->Tabs()->Strings(1), "Page 1");
  EXPECT_EQ(pc->ActivePage(), sheets[2]);
  EXPECT_EQ(pc->TabIndex(), 2);
  // A caption change reaches the tab; deleting a sheet removes its tab.
  sheets[3]->SetCaption("Last");
  EXPECT_EQ(pc->Tabs()->Strings(3), "Last");
  // Deleting the active sheet activates the next one, and the page and tab counts both drop to 3.
  delete sheets[2];
  EXPECT_EQ(pc->PageCount(), 3);
  EXPECT_EQ(pc->Tabs()->Count(), 3);
  EXPECT_EQ(pc->ActivePage(), sheets[3]);
}

TEST_F(ComTabTest, TabsSurviveRecreationAndKeepTheirSelection) {
  auto* tc = new TTabControl(Form.get());
  tc->SetParent(Form.get());
  tc->SetBounds(10, 10, 300, 100);
  tc->Tabs()->Add("a");
  tc->Tabs()->AddObject("b", tc);
  tc->SetTabIndex(1);  // kept before a window exists
  ShowForm();
  EXPECT_EQ(tc->TabIndex(), 1);
  // The position change must keep the strings, their objects and the selection, and set TCS_BOTTOM
  // on the window.
  tc->SetTabPosition(TTabPosition::tpBottom);
  EXPECT_EQ(tc->Tabs()->Count(), 2);
  EXPECT_EQ(tc->Tabs()->Objects(1), tc);
  EXPECT_EQ(tc->TabIndex(), 1);
  EXPECT_NE(uint32_t(GetWindowLong(tc->Handle(), GWL_STYLE)) & TCS_BOTTOM, 0u);
  // Child controls are placed in the display area.
  auto* inner = new TTabControl(Form.get());
  inner->SetParent(tc);
  inner->SetAlign(TAlign::alClient);
  // An alClient child fills exactly DisplayRect, not the whole control.
  EXPECT_EQ(inner->BoundsRect(), tc->DisplayRect());
}

// A descendant that paints the whole control itself.
class TRedTabs : public TTabControl {
 public:
  using TTabControl::TTabControl;

 protected:
  // Fills the whole client red and deletes the brush once drawn.
  void PaintWindow(HDC DC) override {
    HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
    TRect r{0, 0, Width(), Height()};
    FillRect(DC, r, b);
    DeleteObject(b);
  }
};

TEST_F(ComTabTest, PaintWindowReplacesTheNativeLook) {
  auto* tc = new TRedTabs(Form.get());
  tc->SetParent(Form.get());
  tc->SetBounds(10, 10, 200, 100);
  tc->Tabs()->Add("a");
  ShowForm();
  // Both a point in the tab row and a point in the display area are red, so nothing native is
  // drawn over the override.
  EXPECT_EQ(PixelOf(tc->Handle(), 10, 10), TColor(RGB(255, 0, 0)));
  EXPECT_EQ(PixelOf(tc->Handle(), 100, 60), TColor(RGB(255, 0, 0)));
}

TEST_F(ComTabTest, OwnerDrawnTabsAndSheetImages) {
  std::vector<TTabSheet*> sheets;
  TPageControl* pc = MakePages(Form.get(), Form.get(), sheets, 2);
  pc->SetOwnerDraw(true);
  std::vector<String> draws;
  // Records each call as index plus " active", checks that R matches TabRect, and fills the tab
  // blue.
  pc->OnDrawTab = [&](TCustomTabControl* C, int32_t Index, const TRect& R, bool Active) {
    draws.push_back(std::to_string(Index) + (Active ? " active" : ""));
    EXPECT_EQ(R, C->TabRect(Index));
    C->Canvas()->Brush()->SetColor(clBlue);
    C->Canvas()->FillRect(R);
  };
  sheets[1]->SetImageIndex(3);
  ShowForm();
  // Tab 1 is drawn first and the active tab 0 last.
  EXPECT_EQ(draws, (std::vector<String>{"1", "0 active"}));
  // (90, 12) lies in tab 1 (62..122, 2..22), which the handler filled blue.
  EXPECT_EQ(PixelOf(pc->Handle(), 90, 12), Rgb(clBlue));
  TCITEM ti;
  ti.mask = TCIF_IMAGE | TCIF_PARAM;
  // Each native item carries its sheet's ImageIndex and the sheet pointer as lParam.
  pc->Perform(TCM_GETITEM, 1, reinterpret_cast<LPARAM>(&ti));
  EXPECT_EQ(ti.iImage, 3);
  EXPECT_EQ(reinterpret_cast<TTabSheet*>(ti.lParam), sheets[1]);
}

// A handler that frees the tabs (or the page about to show) ends the work it
// came from: nothing freed is touched after it (ASan), and the form goes on.
TEST_F(ComTabTest, AHandlerFreeingTheTabsEndsTheWorkItCameFrom) {
  struct TCase {
    const char* What;
    // Builds the controls and arms the handler; answers the component it frees.
    std::function<TComponent*()> Arm;
    std::function<void()> Act;
  };
  std::vector<TTabSheet*> sheets;
  TPageControl* pc = nullptr;
  TTabControl* tabs = nullptr;
  // Set for each case only after Arm, so handlers reach the current victim through it.
  std::function<void()> free;
  const TCase cases[] = {
      {"OnGetImageIndex of a page's image change",
       [&]() -> TComponent* {
         pc = MakePages(Form.get(), Form.get(), sheets, 2);
         pc->OnGetImageIndex = [&](TObject*, int32_t, int32_t&) { free(); };
         return pc;
       },
       [&] { sheets[0]->SetImageIndex(1); }},
      {"a page's OnHide freeing the page shown next",
       [&]() -> TComponent* {
         pc = MakePages(Form.get(), Form.get(), sheets, 2);
         // Page 0's OnHide frees page 1 while SetActivePage is in the middle of switching to it.
         sheets[0]->OnHide = [&](TObject*) { free(); };
         return sheets[1];
       },
       [&] { pc->SetActivePage(sheets[1]); }},
      {"an owner-drawn tab's OnDrawTab freeing the control mid-paint",
       [&]() -> TComponent* {
         tabs = new TTabControl(Form.get());
         TTabControl* tc = tabs;
         tc->SetParent(Form.get());
         tc->SetBounds(10, 10, 300, 100);
         tc->Tabs()->Add("a");
         tc->Tabs()->Add("b");
         tc->SetOwnerDraw(true);
         // free is empty while Arm's Pump paints, so the check keeps those early draws from
         // calling an empty function.
         tc->OnDrawTab = [&](TCustomTabControl*, int32_t, const TRect&, bool) {
           if (free) free();
         };
         return tc;
       },
       [&] { tabs->Repaint(); }},
  };
  ShowForm();
  for (const TCase& c : cases) {
    sheets.clear();
    TComponent* victim = c.Arm();
    Pump();
    int32_t frees = 0;
    // victim is cleared before delete, so events fired by the destruction call free again
    // harmlessly. frees counts the real deletions, and the case expects exactly one.
    free = [&] {
      if (victim == nullptr) return;
      ++frees;
      TComponent* gone = victim;
      victim = nullptr;  // its own destruction may fire events too
      delete gone;
    };
    c.Act();
    Pump();
    EXPECT_EQ(frees, 1) << c.What;
    // The rest goes with the form's other controls.
    free = nullptr;
    while (Form->ComponentCount() > 0) delete Form->Components(Form->ComponentCount() - 1);
    pc = nullptr;
  }
}

}  // namespace
