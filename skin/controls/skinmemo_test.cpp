/*
 * Tests that drive real memo windows placed on the fixture's form. Skin scroll bars are linked to
 * a memo and checked against the native scroll state, which is read with GetScrollInfo. The
 * read-only test presses keys and opens the context menu. Disabled drawing is checked by scanning
 * window pixels, and colours are checked against the skin description. Pump() is called after each
 * change before anything is read back.
 */
#include "skin/controls/skinmemo.h"

#include <gtest/gtest.h>

#include "platform/gui/headless.h"
#include "platform/gui/win_scrollbars.h"
#include "platform/vcl/clipbrd.h"
#include "skin/controls/testkit/skinkit_edits.h"
#include "skin/controls/testkit/skinkit_testing.h"
#include "skin/engine/form/skinform.h"
#include "skin/engine/menus/skinpopupmenu.h"

namespace {

using namespace SkinKit;

String NumberedLines(int32_t N, const String& Prefix = "line ") {
  String text;
  for (int32_t i = 0; i < N; ++i) text += (i ? "\r\n" : "") + Prefix + std::to_string(i);
  return text;
}

class SkinMemo : public TSkinKitTest {
 public:
  // The form is shown first. The memo is owned and parented by the form, sized from R (150x100 by
  // default), and skinned only when Skinned is true.
  template <class TMemoClass>
  TMemoClass* Add(bool Skinned, const TRect& R = TRect{10, 10, 160, 110}) {
    ShowForm();
    auto* m = new TMemoClass(Form.get());
    m->SetParent(Form.get());
    m->SetBounds(R.Left, R.Top, R.Width(), R.Height());
    if (Skinned) m->SetSkinData(Skin.get());
    Pump();
    return m;
  }
  // A 19-pixel-thick bar, 100 pixels long, placed at x = 200 beside the default memo. It is not
  // linked to anything here.
  TbsSkinScrollBar* Bar(TScrollBarKind Kind) {
    auto* b = new TbsSkinScrollBar(Form.get());
    b->SetKind(Kind);
    b->SetParent(Form.get());
    b->SetBounds(200, 10, Kind == TScrollBarKind::sbVertical ? 19 : 100, Kind == TScrollBarKind::sbVertical ? 100 : 19);
    return b;
  }
  // SIF_ALL asks for the range, page, position and track position together.
  static SCROLLINFO Info(TWinControl* C, int32_t Kind) {
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    GetScrollInfo(C->Handle(), Kind, &si);
    return si;
  }
  // Sizes the memo until its native vertical page holds Page lines of a
  // longer text.
  static void FitPage(TbsSkinMemoBase* M, int32_t Page) {
    // The text is five lines longer than the page, so the vertical range always exceeds the page
    // being searched for. Heights are tried one pixel at a time, and the first height that gives
    // the page wins.
    M->SetText(NumberedLines(Page + 5));
    for (int32_t h = 20; h < 400; ++h) {
      M->SetHeight(h);
      if (int32_t(Info(M, SB_VERT).nPage) == Page) return;
    }
    FAIL() << "no height gives a page of " << Page;
  }
};

// Enabled with the native range while the page is below the limit: the
// line count vertically, the extent in pixels horizontally.
TEST_F(SkinMemo, BarsFollowTheNativeScrollState) {
  auto* m = Add<TbsSkinMemo2>(false);
  TbsSkinScrollBar* v = Bar(TScrollBarKind::sbVertical);
  m->SetVScrollBar(v);
  FitPage(m, 10);
  struct TCase {
    int32_t Lines;
    bool Enabled;
  } cases[] = {{9, false}, {10, false}, {11, true}, {12, true}};
  for (const TCase& c : cases) {
    m->SetText(NumberedLines(c.Lines));
    const SCROLLINFO si = Info(m, SB_VERT);
    // The native range runs from 0 to Lines-1, so Enabled is decided by comparing the page with
    // the line count.
    ASSERT_EQ(si.nMax, c.Lines - 1);
    EXPECT_EQ(v->Enabled(), c.Enabled) << c.Lines;
    EXPECT_EQ(v->Max(), c.Enabled ? c.Lines - 1 : 0) << c.Lines;
    EXPECT_EQ(v->PageSize(), c.Enabled ? 10 : 0) << c.Lines;
  }
  // Horizontally a page equal to the range's maximum is enough.
  TbsSkinScrollBar* h = Bar(TScrollBarKind::sbHorizontal);
  // Without word wrap the long line gives the memo a horizontal extent wider than the control.
  m->SetWordWrap(false);
  m->SetHScrollBar(h);
  m->SetText("a line much wider than the formatting rectangle of this memo");
  bool equal = false, below = false;
  // Widens the memo one pixel at a time until both a width with page == nMax and one with page ==
  // nMax-1 have been seen. Example: nMax 300 with page 300 disables the bar, and page 299 enables
  // it with PageSize 299.
  for (int32_t w = 60; w < 600 && !(equal && below); ++w) {
    m->SetWidth(w);
    const SCROLLINFO si = Info(m, SB_HORZ);
    if (int32_t(si.nPage) == si.nMax) {
      equal = true;
      EXPECT_FALSE(h->Enabled()) << w;
    } else if (int32_t(si.nPage) == si.nMax - 1) {
      below = true;
      EXPECT_TRUE(h->Enabled()) << w;
      EXPECT_EQ(h->PageSize(), int32_t(si.nPage));
    }
  }
  // Both cases must actually occur during the sweep, or the checks inside the loop never ran.
  EXPECT_TRUE(equal && below);
  // Disabling the memo disables both linked bars even though their ranges still exceed the page.
  m->SetEnabled(false);
  EXPECT_FALSE(v->Enabled());
  EXPECT_FALSE(h->Enabled());
}

// A linked bar follows the caret as lines are typed, and scrolls the memo.
TEST_F(SkinMemo, LinkedBarFollowsTypingAndScrolls) {
  auto* m = Add<TbsSkinMemo>(true);
  TbsSkinScrollBar* v = Bar(TScrollBarKind::sbVertical);
  m->SetVScrollBar(v);
  // An empty memo leaves the linked bar disabled.
  EXPECT_FALSE(v->Enabled());
  m->SetFocus();
  // Fifteen typed rows push the caret below the page, so the memo scrolls with it.
  for (int32_t i = 0; i < 15; ++i) {
    H().TypeText("row " + std::to_string(i));
    H().PressKey(VK_RETURN);
  }
  Pump();
  const SCROLLINFO si = Info(m, SB_VERT);
  ASSERT_GT(si.nPos, 0);
  EXPECT_TRUE(v->Enabled());
  EXPECT_EQ(v->Position(), si.nPos);
  EXPECT_EQ(v->Max(), si.nMax);
  // Moving the bar scrolls the memo back to its first line.
  v->SetPosition(0);
  EXPECT_EQ(m->Perform(EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  // One line per wheel notch.
  const TPoint p = At(m, 20, 20);
  // A single negative notch scrolls down by one line, and the bar follows it.
  H().Wheel(p.X, p.Y, -WHEEL_DELTA);
  Pump();
  EXPECT_EQ(m->Perform(EM_GETFIRSTVISIBLELINE, 0, 0), 1);
  EXPECT_EQ(v->Position(), 1);
}

// A linked bar reaches every line of a long text: past 32,767 a position
// carried in 16 bits reads back negative and shows the top.
TEST_F(SkinMemo, LinkedBarReachesLinesPast32767) {
  auto* m = Add<TbsSkinMemo>(false);
  m->SetWordWrap(false);
  TbsSkinScrollBar* v = Bar(TScrollBarKind::sbVertical);
  m->SetVScrollBar(v);
  // An empty prefix makes each line just its number. The 33,000 lines give Max 32999, and position
  // 32800 lies above 32,767.
  m->SetText(NumberedLines(33000, ""));
  ASSERT_EQ(v->Max(), 32999);
  v->SetPosition(32800);
  EXPECT_EQ(m->Perform(EM_GETFIRSTVISIBLELINE, 0, 0), 32800);
  EXPECT_EQ(v->Position(), 32800);
}

// The memo's own read-only flag refuses every edit, keyboard clipboard
// commands included, and lets copying through.
TEST_F(SkinMemo, ReadOnlyRefusesEditsButCopies) {
  auto* m = Add<TbsSkinMemo>(false);
  m->SetText("hello world");
  m->SetReadOnly(true);
  m->SetFocus();
  struct TCase {
    const char* Name;
    uint32_t Key, Modifiers;
  } refused[] = {{"Backspace", VK_BACK, 0}, {"Delete", VK_DELETE, 0}, {"Shift+Delete", VK_DELETE, hkShift},
                 {"Ctrl+X", 'X', hkCtrl},   {"Ctrl+V", 'V', hkCtrl},  {"Shift+Insert", VK_INSERT, hkShift},
                 {"Ctrl+Z", 'Z', hkCtrl},   {"Return", VK_RETURN, 0}};
  // Before each key the clipboard is refilled and all text is selected. A delete, cut, paste, undo
  // or new line would therefore change the text.
  for (const TCase& c : refused) {
    Clipboard()->SetAsText("pasted");
    m->SelectAll();
    Press(c.Key, c.Modifiers);
    EXPECT_EQ(m->Text(), "hello world") << c.Name;
  }
  H().TypeText("typed");
  Pump();
  EXPECT_EQ(m->Text(), "hello world") << "typing";
  // Pasting through the method the menu uses is refused as well.
  m->PasteFromClipboard();
  EXPECT_EQ(m->Text(), "hello world") << "the menu's paste";
  struct TCopy {
    const char* Name;
    uint32_t Key, Modifiers;
  } copies[] = {{"Ctrl+C", 'C', hkCtrl}, {"Ctrl+Insert", VK_INSERT, hkCtrl}};
  for (const TCopy& c : copies) {
    // The clipboard is emptied, so "world" can only arrive by copying. Selecting 5 characters from
    // 6 picks "world" out of "hello world".
    Clipboard()->SetAsText("");
    m->SetSelStart(6);
    m->SetSelLength(5);
    Press(c.Key, c.Modifiers);
    EXPECT_EQ(Clipboard()->AsText(), "world") << c.Name;
  }
  // The context menu: Cut, Paste and Delete off while read-only.
  auto* skinForm = new TbsSkinForm(Form.get());
  skinForm->SetSkinData(Skin.get());
  // Sends WM_CONTEXTMENU straight to the memo at screen point 100,100.
  SendMessage(m->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m->Handle()), MAKELPARAM(100, 100));
  Pump();
  ASSERT_NE(m->EditMenu(), nullptr);
  TMenuItem* root = m->EditMenu()->Items();
  std::vector<bool> enabled;
  // The first two items are skipped. The six that follow are the ones named in the failure
  // message: cut, copy, paste, delete, the separator and all.
  for (int32_t i = 2; i < root->Count(); ++i) enabled.push_back(root->Items(i)->Enabled());
  EXPECT_EQ(enabled, (std::vector<bool>{false, true, false, false, true, true})) << "cut copy paste delete - all";
  skinForm->SkinMenu()->CloseMenu();
  Pump();
}

// Disabled, the memo draws its lines itself in the disabled colour, from
// column 0.
TEST_F(SkinMemo, DisabledMemoDrawsGreyFromColumnZero) {
  // Runs once unskinned and once skinned. Each round deletes its memo, so the next one can take
  // the same rectangle.
  for (bool skinned : {false, true}) {
    auto* m = Add<TbsSkinMemo>(skinned, TRect{10, 10, 110, 110});
    m->SetWordWrap(false);
    // Forty W's are wider than the 100-pixel memo. The caret at the end of that line, position 40,
    // scrolls it horizontally.
    m->SetText("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW\r\nsecond");
    m->SetSelStart(40);
    Pump();
    ASSERT_GT(Info(m, SB_HORZ).nPos, 0);
    m->SetEnabled(false);
    Pump();
    // Disabling the memo returns the horizontal scroll position to 0.
    EXPECT_EQ(Info(m, SB_HORZ).nPos, 0) << skinned;
    const TColor grey = skinned ? EditDisabledFont : Rgb(clGrayText);
    const TRect T = m->TextRect();
    std::unique_ptr<TBitmap> shot = WindowPixels(m->Handle(), false);
    int32_t first = -1;
    // Scans columns from the left through the first 12 rows of the text rectangle for the first
    // disabled-colour pixel. That pixel must lie between T.Left and T.Left + 2.
    for (int32_t x = 0; x < shot->Width() && first < 0; ++x)
      for (int32_t y = T.Top; y < T.Top + 12; ++y)
        if (shot->Canvas()->Pixels(x, y) == grey) {
          first = x;
          break;
        }
    EXPECT_GE(first, T.Left) << skinned;
    EXPECT_LE(first, T.Left + 2) << skinned << ": the first W starts at the text rectangle";
    delete m;
  }
}

// Without the picture the memo takes the description's colours, and the
// active ones under the pointer; a skin change reaches it as any skinned
// control.
TEST_F(SkinMemo, ColoursFromTheDescription) {
  auto* m = Add<TbsSkinMemo>(false);
  m->SetBitMapBG(false);
  // The skin is given through the IbsSkinAware interface, the same route any skinned control gets
  // it by.
  auto* aware = dynamic_cast<IbsSkinAware*>(m);
  ASSERT_NE(aware, nullptr);
  aware->SetSkinData(Skin.get());
  Pump();
  EXPECT_EQ(m->Color(), MemoBG);
  EXPECT_EQ(m->Font()->Color(), MemoFont);
  // Point 20,20 lies in the background and point 1,1 lies on the frame.
  EXPECT_EQ(Probe(m, 20, 20), MemoBG);
  EXPECT_EQ(Probe(m, 1, 1), MemoFrame) << "the skinned frame";
  // Performing CM_MOUSEENTER directly switches the memo to the active colours and frame.
  // CM_MOUSELEAVE returns it to the normal ones.
  m->Perform(CM_MOUSEENTER, 0, 0);
  Pump();
  EXPECT_EQ(m->Color(), MemoActiveBG);
  EXPECT_EQ(m->Font()->Color(), MemoActiveFont);
  EXPECT_EQ(Probe(m, 1, 1), MemoActiveFrame);
  m->Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(m->Color(), MemoBG);
  // A TbsSkinMemo2 that is skinned on creation takes the same colours.
  auto* m2 = Add<TbsSkinMemo2>(true, TRect{170, 10, 300, 110});
  EXPECT_EQ(m2->Color(), MemoBG);
  EXPECT_EQ(m2->Font()->Color(), MemoFont);
}

}  // namespace
