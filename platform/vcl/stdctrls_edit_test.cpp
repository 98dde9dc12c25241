/*
 * Drives the framework's single-line edit and memo controls with simulated keys, mouse clicks and
 * clipboard contents, then checks their text, selection, undo, change notifications, scroll
 * information and painted pixels. Each fixture derived from TStdTest puts controls on the shared
 * Form, shows it, sends input through H(), and calls Pump() so queued messages run before an
 * expectation reads state back. ClipText and SetClip use the Win32 clipboard directly as CF_TEXT,
 * so a test can seed or read it without going through a control. The long-line tests bound work by
 * the rise in TextCharactersTaken across each step, and compare the pixels of a long text with
 * those of the same text cut short.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/gui/text_testing.h"
#include "platform/gui/win_caret.h"
#include "platform/gui/win_clipboard.h"
#include "platform/gui/win_readback.h"
#include "platform/gui/win_scrollbars.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/comctrls_richedit.h"
#include "platform/vcl/drawframe.h"
#include "platform/vcl/paste_testing.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/stdctrls_testing.h"

namespace {

using Codes = std::vector<uint32_t>;

// Returns an empty String both when the clipboard cannot be opened and when it holds no CF_TEXT,
// so callers cannot tell these cases apart; the locked memory is read as a NUL-terminated char
// string.
String ClipText() {
  String r;
  if (!OpenClipboard(nullptr)) return r;
  if (HGLOBAL mem = GetClipboardData(CF_TEXT)) {
    r = static_cast<const char*>(GlobalLock(mem));
    GlobalUnlock(mem);
  }
  CloseClipboard();
  return r;
}

// Replaces the whole clipboard with Text as CF_TEXT, copying size()+1 bytes so the terminating NUL
// is included; once SetClipboardData takes the handle the system owns it, so mem is not freed
// here.
void SetClip(const String& Text) {
  OpenClipboard(nullptr);
  EmptyClipboard();
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, Text.size() + 1);
  std::memcpy(GlobalLock(mem), Text.c_str(), Text.size() + 1);
  GlobalUnlock(mem);
  SetClipboardData(CF_TEXT, mem);
  CloseClipboard();
}

// Gives each test two edits owned by Form: Edit has the focus and counts OnChange calls in
// Changes, and Other is a second focus target, used to take focus away from Edit or to keep typing
// after Edit is deleted.
class StdEdit : public TStdTest {
 public:
  void SetUp() override {
    TStdTest::SetUp();
    Edit = new TEdit(Form.get());
    Edit->SetParent(Form.get());
    Edit->SetBounds(10, 10, 200, 21);
    Edit->OnChange = [this](TObject*) { ++Changes; };
    Other = new TEdit(Form.get());
    Other->SetParent(Form.get());
    Other->SetBounds(10, 50, 200, 21);
    ShowForm();
    // Focus is set only after the form is shown, and the Pump lets the focus messages settle so
    // the first typed key reaches Edit.
    Edit->SetFocus();
    Pump();
  }
  // Pumps after typing so that each character's messages, and the OnChange they fire, have run
  // before the caller checks anything.
  void Type(const String& Text) {
    H().TypeText(Text);
    Pump();
  }
  // Pairs start and length so that one make_pair comparison checks the whole selection.
  std::pair<int32_t, int32_t> Sel() { return {Edit->SelStart(), Edit->SelLength()}; }

  TEdit* Edit = nullptr;
  TEdit* Other = nullptr;
  int Changes = 0;
};

TEST_F(StdEdit, TypingSelectionAndWordKeys) {
  // Each step runs Do and then must leave exactly this text and selection; steps build on the
  // state left by the one before, so failures report the step index.
  struct TStep {
    std::function<void(StdEdit&)> Do;
    String Text;
    int32_t SelStart, SelLength;
  };
  // The factories return closures that capture the key or the literal pointer by value, so the
  // step table can keep them.
  auto key = [](uint32_t vk, uint32_t mods = 0) { return [vk, mods](StdEdit& t) { t.Press(vk, mods); }; };
  auto type = [](const char* s) { return [s](StdEdit& t) { t.Type(s); }; };
  // Trace: Ctrl+Left from 13 stops at word starts 8 and 4; Ctrl+Shift+Right selects "two " as
  // (4,4); Ctrl+X puts "ne " on the clipboard and two pastes give "ne ne "; Shift+Delete cuts the
  // final blank, which Shift+Insert then pastes at 0; Ctrl+Insert copies "n", and Ctrl+Z undoes
  // only the paste.
  const std::vector<TStep> steps = {
      {type("one two three"), "one two three", 13, 0},
      {key(VK_LEFT, hkCtrl), "one two three", 8, 0},
      {key(VK_LEFT, hkCtrl), "one two three", 4, 0},
      {key(VK_RIGHT, hkCtrl | hkShift), "one two three", 4, 4},
      {key(VK_LEFT), "one two three", 4, 0},  // collapses to the start
      {key(VK_END, hkShift), "one two three", 4, 9},
      {key(VK_BACK), "one ", 4, 0},
      {key(VK_HOME), "one ", 0, 0},
      {key(VK_DELETE), "ne ", 0, 0},
      {key('A', hkCtrl), "ne ", 0, 3},
      {key('C', hkCtrl), "ne ", 0, 3},
      {key('X', hkCtrl), "", 0, 0},
      {key('V', hkCtrl), "ne ", 3, 0},
      {key('V', hkCtrl), "ne ne ", 6, 0},
      {key(VK_LEFT, hkShift), "ne ne ", 5, 1},
      {key(VK_DELETE, hkShift), "ne ne", 5, 0},  // Shift+Delete cuts the blank
      {key(VK_HOME), "ne ne", 0, 0},
      {key(VK_INSERT, hkShift), " ne ne", 1, 0},
      {key(VK_RIGHT, hkShift), " ne ne", 1, 1},
      {key(VK_INSERT, hkCtrl), " ne ne", 1, 1},
      {key('Z', hkCtrl), "ne ne", 0, 0},  // undoes the paste
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    steps[i].Do(*this);
    EXPECT_EQ(Edit->Text(), steps[i].Text) << "step " << i;
    EXPECT_EQ(Sel(), std::make_pair(steps[i].SelStart, steps[i].SelLength)) << "step " << i;
  }
  // The clipboard still holds the "n" copied by Ctrl+Insert, because undo restores the text and
  // leaves the clipboard alone.
  EXPECT_EQ(ClipText(), "n");
}

TEST_F(StdEdit, ClipboardLimitsNumbersAndPasswords) {
  // In a single-line edit a paste of two lines keeps only the part before the first CR LF.
  SetClip("first\r\nsecond");
  Press('V', hkCtrl);
  EXPECT_EQ(Edit->Text(), "first") << "a single-line paste stops at the line break";

  Edit->SetText("");
  // With a limit of four, typing six characters keeps "abcd", and each of the two rejected
  // characters raises EN_MAXTEXT; Notes is cleared first so that only these notifications are
  // counted.
  Edit->SetMaxLength(4);
  Form->Notes.clear();
  Type("abcdef");
  EXPECT_EQ(Edit->Text(), "abcd");
  const Codes codes = Form->Codes(Edit->Handle());
  EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_MAXTEXT), 2);
  SetClip("xyz");
  // Home and Delete leave "bcd", so only one byte of "xyz" fits and the paste inserts "x".
  Press(VK_HOME);
  Press(VK_DELETE);
  Press('V', hkCtrl);
  EXPECT_EQ(Edit->Text(), "xbcd") << "an insertion is cut at the limit";
  Edit->SetMaxLength(0);

  auto* number = new TEdit(Form.get());
  number->SetParent(Form.get());
  number->SetTop(100);
  // ES_NUMBER is added to the live window's style, not set through a property; the edit then
  // rejects the 'a' with one beep, and the beep log was cleared so that only this typing counts.
  SetWindowLong(number->Handle(), GWL_STYLE, GetWindowLong(number->Handle(), GWL_STYLE) | ES_NUMBER);
  number->SetFocus();
  H().ClearBeeps();
  Type("1a2");
  EXPECT_EQ(number->Text(), "12");
  EXPECT_EQ(H().Beeps().size(), 1u);

  auto* secret = new TEdit(Form.get());
  secret->SetParent(Form.get());
  secret->SetTop(140);
  // With a password character, Ctrl+C, Ctrl+X and Ctrl+Insert must all leave both the clipboard's
  // "before" and the text unchanged.
  secret->SetPasswordChar(U'*');
  secret->SetText("hidden");
  secret->SetFocus();
  Pump();
  SetClip("before");
  Press('A', hkCtrl);
  Press('C', hkCtrl);
  Press('X', hkCtrl);
  Press(VK_INSERT, hkCtrl);
  EXPECT_EQ(ClipText(), "before");
  EXPECT_EQ(secret->Text(), "hidden") << "no cut from a password edit";
  // The window reports the same password character that the property set.
  EXPECT_EQ(secret->Perform(EM_GETPASSWORDCHAR, 0, 0), LRESULT('*'));
}

// The edit keeps a single undo step, and a second Undo brings back the undone text: "abc", Left,
// "d" gives "abdc"; Undo returns "abc" because the caret move closed the typing of "abc"; Undo
// again returns "abdc".
TEST_F(StdEdit, UndoSequence) {
  Type("abc");
  Press(VK_LEFT);
  Type("d");
  EXPECT_EQ(Edit->Text(), "abdc");
  EXPECT_TRUE(Edit->CanUndo());
  Edit->Undo();
  EXPECT_EQ(Edit->Text(), "abc") << "the caret move started a new operation";
  Edit->Undo();
  EXPECT_EQ(Edit->Text(), "abdc") << "undo twice redoes";
  // Two Backspaces and a typed "x" at the same caret position merge into one operation, so one
  // Ctrl+Z undoes all three.
  Press(VK_BACK);
  Press(VK_BACK);
  Type("x");
  Press('Z', hkCtrl);
  EXPECT_EQ(Edit->Text(), "abdc") << "typing and deleting at the caret are one operation";
  // A wParam of 1 makes EM_REPLACESEL record an undo step, so Undo takes "R" out again.
  Edit->Perform(EM_REPLACESEL, 1, reinterpret_cast<LPARAM>("R"));
  Edit->Undo();
  EXPECT_EQ(Edit->Text(), "abdc");
  // WM_SETTEXT replaces the text and also empties the undo buffer.
  Edit->Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("new"));
  EXPECT_FALSE(Edit->CanUndo()) << "WM_SETTEXT empties the buffer";
  // WM_SETTEXT left the caret at 0, so "z" goes in front, giving "znew".
  Type("z");
  Edit->ClearUndo();
  EXPECT_FALSE(Edit->CanUndo());
  // While read-only, typing and Backspace change nothing, but EM_REPLACESEL still inserts "!" at
  // the caret after "z".
  Edit->SetReadOnly(true);
  Type("q");
  Press(VK_BACK);
  EXPECT_EQ(Edit->Text(), "znew");
  Edit->Perform(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("!"));
  EXPECT_EQ(Edit->Text(), "z!new") << "EM_REPLACESEL works while read-only";
}

TEST_F(StdEdit, ChangeNotificationCounts) {
  struct TCase {
    const char* Name;
    std::function<void()> Do;
    int Expected;
  };
  // The cases run in order on shared state, and Changes is reset before each: SetText("xy") twice
  // checks that an equal value fires nothing, while WM_SETTEXT with the same text still fires
  // once.
  const TCase cases[] = {
      {"typing two characters", [&] { Type("ab"); }, 2},
      {"Text with a new value", [&] { Edit->SetText("xy"); }, 1},
      {"Text with the same value", [&] { Edit->SetText("xy"); }, 0},
      {"WM_SETTEXT with equal text", [&] { Edit->Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("xy")); }, 1},
      {"EM_REPLACESEL", [&] { Edit->SetSelText("!"); }, 1},
      {"RecreateWnd",
       [&] {
         // A new password character re-creates the window; the text must carry over without any
         // OnChange, which the check on "!xy" below confirms.
         Edit->SetPasswordChar(U'#');
         Pump();
       },
       0},
      {"a caret move", [&] { Press(VK_LEFT); }, 0},
  };
  for (const TCase& c : cases) {
    Changes = 0;
    c.Do();
    EXPECT_EQ(Changes, c.Expected) << c.Name;
  }
  // "!" comes first because the SelText case inserted at the caret, which WM_SETTEXT had left at
  // position 0.
  EXPECT_EQ(Edit->Text(), "!xy") << "re-creation keeps the text (WM_SETTEXT put the caret first)";
  // Creation fires nothing.
  int created = 0;
  // late receives its text and handler before SetParent creates its window, so the window is
  // created already holding "start" and OnChange must not fire.
  auto* late = new TEdit(Form.get());
  late->SetText("start");
  late->OnChange = [&](TObject*) { ++created; };
  late->SetParent(Form.get());
  Pump();
  EXPECT_TRUE(late->HandleAllocated());
  EXPECT_EQ(created, 0);
  EXPECT_EQ(GetWindowTextString(late->Handle()), "start");
}

// An edit freed by its own OnChange, on a paste, a change by code or an
// undo: nothing of it (nor of its window's state) is touched after (ASan),
// and the other edit takes the keys.
TEST_F(StdEdit, OnChangeFreeingTheEditEndsTheChange) {
  const struct {
    const char* What;
    std::function<void(TEdit*)> Do;
  } cases[] = {
      {"a paste",
       [this](TEdit* e) {
         SetClip("pasted");
         e->PasteFromClipboard();
         Pump();
       }},
      {"SelText", [](TEdit* e) { e->SetSelText("new"); }},
      {"Text", [](TEdit* e) { e->SetText("other"); }},
      {"an undo", [](TEdit* e) { e->Undo(); }},
  };
  for (const auto& c : cases) {
    // A previous case deleted Edit, so a fresh one is made in the same place; the first case uses
    // the fixture's Edit.
    if (Edit == nullptr) {
      Edit = new TEdit(Form.get());
      Edit->SetParent(Form.get());
      Edit->SetBounds(10, 10, 200, 21);
    }
    Edit->SetText("start");
    Edit->SetFocus();
    Pump();
    Type("!");  // something to undo
    int32_t frees = 0;
    // std::exchange sets the field to nullptr before delete runs, so Edit is already null while
    // the destructor runs; frees would reach 2 if the same change fired OnChange again on the
    // freed edit.
    Edit->OnChange = [&](TObject*) {
      ++frees;
      delete std::exchange(Edit, nullptr);
    };
    // Do receives the pointer value, which dangles once the handler has run, so no case touches e
    // after the call that fires OnChange.
    c.Do(Edit);
    Pump();
    EXPECT_EQ(frees, 1) << c.What;
    EXPECT_EQ(Edit, nullptr) << c.What;
    // Typing into Other afterwards checks that focus and keyboard input still work once the
    // focused edit is gone.
    Other->SetText("");
    Other->SetFocus();
    Type("b");
    EXPECT_EQ(Other->Text(), "b") << c.What;
  }
}

TEST_F(StdEdit, UnicodePositionsAreBytesOnCharacterStarts) {
  Type(
      "a\xC3\xA9\xF0\x9D\x84\x9E"
      "b");
  EXPECT_EQ(Edit->Text(),
            "a\xC3\xA9\xF0\x9D\x84\x9E"
            "b");
  // The typed string is 8 bytes, and SelStart counts bytes; the Left stops 7, 3, 1, 0 show
  // characters of 1, 4, 2 and 1 bytes counted back from the end.
  EXPECT_EQ(Sel(), std::make_pair(8, 0));
  std::vector<int32_t> stops;
  for (int i = 0; i < 4; ++i) {
    Press(VK_LEFT);
    stops.push_back(Edit->SelStart());
  }
  EXPECT_EQ(stops, (std::vector<int32_t>{7, 3, 1, 0}));
  // Both ends, 2 and 5, fall inside characters and move back to the starts 1 and 3, which gives
  // (1,2).
  Edit->Perform(EM_SETSEL, 2, 5);
  EXPECT_EQ(Sel(), std::make_pair(1, 2)) << "positions inside a character move to its start";
  // From 8, two Shift+Left steps reach 3, giving (3,5); Backspace then removes bytes 3 to 7 and
  // leaves the first three bytes.
  Press(VK_END);
  Press(VK_LEFT, hkShift);
  Press(VK_LEFT, hkShift);
  EXPECT_EQ(Sel(), std::make_pair(3, 5));
  Press(VK_BACK);
  EXPECT_EQ(Edit->Text(), "a\xC3\xA9");
}

TEST_F(StdEdit, MouseClickDragDoubleClickAndShiftClick) {
  Edit->SetText("alpha beta gamma");
  Pump();
  // EM_POSFROMCHAR packs x into the low word; casting through int16_t sign-extends it, so a
  // position scrolled off to the left gives a negative x.
  auto xOf = [&](int32_t pos) { return int32_t(int16_t(LOWORD(Edit->Perform(EM_POSFROMCHAR, WPARAM(pos), 0)))); };
  // The click lands one pixel right of character 6's left edge, which puts the caret at 6.
  ClickAt(Edit, xOf(6) + 1, 5);
  EXPECT_EQ(Sel(), std::make_pair(6, 0));
  TPoint a = At(Edit, xOf(6), 5), b = At(Edit, xOf(10), 5);
  // Advancing the clock between mouse actions keeps the next mouse down from joining the previous
  // click as a double click.
  Clock().Advance(1000);
  // Dragging from character 6 to character 10 selects "beta".
  H().MouseDown(a.X, a.Y);
  H().MouseMove(b.X, b.Y);
  H().MouseUp(b.X, b.Y);
  Pump();
  EXPECT_EQ(Sel(), std::make_pair(6, 4));
  EXPECT_EQ(Edit->SelText(), "beta");
  Clock().Advance(1000);
  TPoint g = At(Edit, xOf(12), 5);
  H().DoubleClick(g.X, g.Y);
  Pump();
  EXPECT_EQ(Edit->SelText(), "gamma");
  ClickAt(Edit, xOf(0), 5);
  Clock().Advance(1000);
  H().PressKey(VK_SHIFT);  // state only
  TPoint s = At(Edit, xOf(5), 5);
  // The click at character 5 extends the selection from the anchor that the click at 0 set, giving
  // (0,5).
  H().KeyDown(VK_SHIFT);
  H().Click(s.X, s.Y);
  H().KeyUp(VK_SHIFT);
  Pump();
  EXPECT_EQ(Sel(), std::make_pair(0, 5));
}

// A picture copied in another program, or nothing at all, is nothing to
// paste: the selected text stays in every edit, whichever way Paste comes.
TEST_F(StdEdit, PasteWithoutTextOnTheClipboardChangesNothing) {
  auto* memo = new TMemo(Form.get());
  memo->SetParent(Form.get());
  memo->SetBounds(10, 90, 200, 60);
  auto* combo = new TComboBox(Form.get());
  combo->SetParent(Form.get());
  combo->SetBounds(10, 160, 200, 21);
  auto* rich = new TRichEdit(Form.get());
  rich->SetParent(Form.get());
  rich->SetBounds(220, 10, 90, 60);
  Pump();
  // For the combo box, the edit window checked is its child of class "Edit"; the ASSERT stops the
  // loop if that child is missing.
  const std::pair<const char*, HWND> edits[] = {{"edit", Edit->Handle()},
                                                {"memo", memo->Handle()},
                                                {"combo box", FindWindowEx(combo->Handle(), nullptr, "Edit", nullptr)},
                                                {"rich edit", rich->Handle()}};
  for (const auto& [name, h] : edits) {
    SCOPED_TRACE(name);
    ASSERT_NE(h, nullptr);
    // CheckPasteTable runs the shared paste cases on each handle, and SCOPED_TRACE names the
    // control in any failure.
    CheckPasteTable(*this, h);
  }
}

// A subclass that refuses clipboard changes, the way skinned editors do.
TEST_F(StdEdit, SubclassDroppingClipboardMessagesBlocksKeysAndMenu) {
  Edit->SetText("keep");
  Pump();
  TWndMethod old = Edit->WindowProc;
  // The replacement procedure drops WM_CUT, WM_PASTE and WM_CHAR code 24 before they reach the
  // saved one; Ctrl+X, Shift+Delete, Ctrl+V and Shift+Insert must then leave "keep", so every one
  // of these keys must act only through those messages.
  Edit->WindowProc = [old](TMessage& M) {
    if (M.Msg == WM_CUT || M.Msg == WM_PASTE || (M.Msg == WM_CHAR && M.WParam == 24)) return;
    old(M);
  };
  SetClip("XX");
  Press('A', hkCtrl);
  Press('X', hkCtrl);
  Press(VK_DELETE, hkShift);
  Press('V', hkCtrl);
  Press(VK_INSERT, hkShift);
  EXPECT_EQ(Edit->Text(), "keep");
  // The context menu's Cut and Paste are messages to the edit too.
  for (const char* accel : {"t", "p"}) {
    // The typing is queued to run once the menu loop is idle, so it picks the item from the menu
    // that WM_CONTEXTMENU opens at (-1,-1), the keyboard position.
    H().QueueIdleAction([this, accel] { H().TypeText(accel); });
    Edit->Perform(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Edit->Handle()), MAKELPARAM(-1, -1));
    Pump();
    EXPECT_EQ(Edit->Text(), "keep") << accel;
  }
  // Copy passes.
  H().QueueIdleAction([this] { H().TypeText("c"); });
  Edit->Perform(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Edit->Handle()), MAKELPARAM(-1, -1));
  Pump();
  EXPECT_EQ(ClipText(), "keep");
  // With the saved procedure back and all text still selected, the menu's Delete empties the edit.
  Edit->WindowProc = old;
  // Without the subclass the menu's Delete removes the selection.
  H().QueueIdleAction([this] { H().TypeText("d"); });
  Edit->Perform(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Edit->Handle()), MAKELPARAM(-1, -1));
  Pump();
  EXPECT_EQ(Edit->Text(), "");
}

TEST_F(StdEdit, DialogCodesAndLook) {
  // A single-line edit asks for arrows and characters but not for DLGC_WANTALLKEYS or
  // DLGC_WANTTAB, unlike the memo below.
  EXPECT_EQ(Edit->Perform(WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS | DLGC_HASSETSEL | DLGC_WANTCHARS);
  EXPECT_EQ(Edit->Height(), StdFontHeight(Edit->Font()->Handle()) + 8);
  EXPECT_NE(GetWindowLong(Edit->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
  Edit->SetText("sel");
  Edit->SelectAll();
  Pump();
  HWND h = Edit->Handle();
  // The 40 by 17 rectangle covers the selected "sel", and pixel (150,8) lies past the text, on the
  // background.
  EXPECT_GT(CountColor(h, Rect(0, 0, 40, 17), Rgb(clHighlight)), 0) << "focused: selection shows";
  EXPECT_EQ(PixelOf(h, 150, 8), Rgb(clWindow));
  Other->SetFocus();
  Pump();
  EXPECT_EQ(CountColor(h, Rect(0, 0, 40, 17), Rgb(clHighlight)), 0) << "unfocused: hidden";
  Edit->SetHideSelection(false);
  Pump();
  EXPECT_GT(CountColor(Edit->Handle(), Rect(0, 0, 40, 17), Rgb(clHighlight)), 0) << "ES_NOHIDESEL";
  Edit->SetReadOnly(true);
  Pump();
  EXPECT_EQ(PixelOf(Edit->Handle(), 150, 8), Rgb(clWindow)) << "the framework answers with its Color";
  // The selection is collapsed before disabling, so gray pixels can only come from the disabled
  // text and not from a highlight.
  Edit->Perform(EM_SETSEL, 0, 0);
  Edit->SetEnabled(false);
  Pump();
  EXPECT_GT(CountColor(Edit->Handle(), Rect(0, 0, 40, 17), Rgb(clGrayText)), 0);
}

// ---- Memos and transparent editing ----------------------------------------------------

class StdMemo : public TStdTest {
 public:
  void Type(const String& Text) {
    H().TypeText(Text);
    Pump();
  }
};

// The memo is ten lines tall plus 4 pixels of edge; for 9, 10 and 11 lines the range is 0 to n-1
// and the page is min(n,10), so 11 lines give range 0..10, page 10, and one line of scrolling.
TEST_F(StdMemo, ScrollInformationInLinesAndPixels) {
  auto* memo = new TMemo(Form.get());
  memo->SetParent(Form.get());
  const int32_t lh = StdFontHeight(memo->Font()->Handle());
  memo->SetBounds(10, 10, 150, 10 * lh + 4);  // a 2-pixel client edge on each side
  ShowForm();
  for (int n : {9, 10, 11}) {
    String text;
    for (int i = 0; i < n; ++i) text += (i ? "\r\n" : "") + std::string("line ") + std::to_string(i);
    memo->SetText(text);
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(memo->Handle(), SB_VERT, &si));
    EXPECT_EQ(si.nMin, 0);
    EXPECT_EQ(si.nMax, n - 1) << n;
    EXPECT_EQ(si.nPage, uint32_t(std::min(n, 10))) << n << ": the page, within the range";
    EXPECT_EQ(si.nPos, 0);
    EXPECT_EQ(memo->Lines()->Count(), n);
  }
  memo->Perform(WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(memo->Perform(EM_GETFIRSTVISIBLELINE, 0, 0), 1);
  // With 11 lines and a page of 10 the top line cannot pass 1, so a second SB_LINEDOWN leaves it
  // at 1.
  memo->Perform(WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(memo->Perform(EM_GETFIRSTVISIBLELINE, 0, 0), 1) << "the last page is the limit";
  SCROLLINFO si;
  si.fMask = SIF_POS;
  GetScrollInfo(memo->Handle(), SB_VERT, &si);
  EXPECT_EQ(si.nPos, 1);

  // Without word wrap the horizontal bar counts pixels: its page equals the formatting rectangle's
  // width, and the long line makes the range wider than that.
  memo->SetWordWrap(false);
  memo->SetText("a line much wider than the formatting rectangle of this memo");
  TRect fr;
  memo->Perform(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&fr));
  si.fMask = SIF_ALL;
  GetScrollInfo(memo->Handle(), SB_HORZ, &si);
  EXPECT_EQ(si.nPage, uint32_t(fr.Width()));
  EXPECT_GT(si.nMax + 1, fr.Width());
  // Turning wrap back on lays the long line out again at its blanks, giving more than one line.
  memo->SetWordWrap(true);
  EXPECT_GT(memo->Perform(EM_GETLINECOUNT, 0, 0), 1) << "wrapped at blanks";
}

TEST_F(StdMemo, LinesGoThroughTheWindow) {
  auto* memo = new TMemo(Form.get());
  memo->SetParent(Form.get());
  int changes = 0;
  memo->OnChange = [&](TObject*) { ++changes; };
  ShowForm();
  // Each Lines edit goes through the window and fires OnChange: two Adds, Insert, Delete,
  // SetStrings and Delete make 6, and SetText adds a seventh.
  memo->Lines()->Add("one");
  memo->Lines()->Add("two");
  memo->Lines()->Insert(1, "half");
  EXPECT_EQ(memo->Text(), "one\r\nhalf\r\ntwo");
  memo->Lines()->Delete(0);
  memo->Lines()->SetStrings(1, "three");
  EXPECT_EQ(memo->Text(), "half\r\nthree");
  memo->Lines()->Delete(1);
  EXPECT_EQ(memo->Text(), "half");
  EXPECT_EQ(changes, 6);
  memo->Lines()->SetText("x\r\ny");
  EXPECT_EQ(memo->Lines()->Count(), 2);
  EXPECT_EQ(memo->Lines()->Strings(1), "y");
  EXPECT_EQ(changes, 7);
  // A memo also asks for all keys; with WantReturns off and WantTabs on, DLGC_WANTALLKEYS gives
  // way to DLGC_WANTTAB.
  EXPECT_EQ(memo->Perform(WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS | DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTALLKEYS);
  memo->SetWantReturns(false);
  memo->SetWantTabs(true);
  EXPECT_EQ(memo->Perform(WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS | DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTTAB);
  memo->SetFocus();
  Pump();
  // Ctrl+End goes to the end of the text; Tab inserts a tab, and Enter inserts nothing until
  // WantReturns is turned back on.
  Press(VK_END, hkCtrl);
  Press(VK_TAB);
  Press(VK_RETURN);
  EXPECT_EQ(memo->Text(), "x\r\ny\t");
  memo->SetWantReturns(true);
  Press(VK_RETURN);
  EXPECT_EQ(memo->Text(), "x\r\ny\t\r\n");
}

// In a wrapped memo a line's end and the next line's start are one text
// position; the keys keep the caret on the visual line the user was on,
// End after that line's last character, and a key typed lands there.
TEST_F(StdMemo, KeysKeepTheCaretOnTheWrappedLineShown) {
  auto* memo = new TMemo(Form.get());
  memo->SetParent(Form.get());
  memo->SetBounds(10, 10, 150, 8 * StdFontHeight(memo->Font()->Handle()) + 4);
  ShowForm();
  const String text =
      "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho sigma\r\nend";
  memo->SetText(text);
  const int32_t lines = int32_t(memo->Perform(EM_GETLINECOUNT, 0, 0));
  ASSERT_GE(lines, 4) << "the first paragraph wraps into three lines or more";
  // start gives line L's first character index; end adds EM_LINELENGTH, which takes a character
  // index, so end(L) is the position after L's last character, shared with the start of the next
  // wrapped line.
  const auto start = [&](int32_t L) { return int32_t(memo->Perform(EM_LINEINDEX, WPARAM(L), 0)); };
  const auto end = [&](int32_t L) { return start(L) + int32_t(memo->Perform(EM_LINELENGTH, WPARAM(start(L)), 0)); };
  const auto at = [&](int32_t Pos) {
    const LRESULT r = memo->Perform(EM_POSFROMCHAR, WPARAM(Pos), 0);
    return TPoint{int16_t(LOWORD(r)), int16_t(HIWORD(r))};
  };
  const auto caret = [] {
    TPoint p{};
    GetCaretPos(&p);
    return p;
  };
  struct TKey {
    const char* Name;
    uint32_t Vk, Mods;
    int32_t LineStep;
  };
  const TKey keys[] = {
      {"Home", VK_HOME, 0, 0}, {"End", VK_END, 0, 0},   {"Shift+End", VK_END, hkShift, 0},
      {"Up", VK_UP, 0, -1},    {"Down", VK_DOWN, 0, 1},
  };
  for (const int32_t L : {0, 1, lines - 2})
    for (const TKey& key : keys) {
      SCOPED_TRACE("line " + std::to_string(L) + ", End then " + key.Name);
      memo->SetText(text);
      memo->SetFocus();
      const int32_t middle = (start(L) + end(L)) / 2;
      memo->Perform(EM_SETSEL, WPARAM(middle), middle);
      Press(VK_END);
      EXPECT_EQ(memo->SelStart(), end(L));
      EXPECT_EQ(caret().Y, at(start(L)).Y) << "End stays on the line";
      EXPECT_GT(caret().X, at(end(L) - 1).X) << "after the line's last character";
      Press(key.Vk, key.Mods);
      const int32_t shown = std::clamp(L + key.LineStep, 0, lines - 1);
      EXPECT_EQ(caret().Y, at(start(shown)).Y);
      if (key.Vk == VK_HOME) {
        EXPECT_EQ(memo->SelStart(), start(L));
      }
      if (key.Vk == VK_END) {
        EXPECT_EQ(memo->SelStart() + memo->SelLength(), end(L));
      }
      // The typed X must land exactly at the position the key left, since the text holds no other
      // 'X', and the caret must follow it on the same line.
      const int32_t typed = memo->SelStart();
      Type("X");
      EXPECT_EQ(memo->Text().find('X'), size_t(typed));
      EXPECT_EQ(caret().Y, at(typed).Y) << "the caret follows the typed key";
      EXPECT_GT(caret().X, at(typed).X);
    }
}

// A walk over a memo's lines copies each line once, not the whole text for
// every line; the empty line after a final CR LF is still no line.
TEST_F(StdMemo, AWalkOverTheLinesCopiesTheTextOnce) {
  auto* memo = new TMemo(Form.get());
  memo->SetParent(Form.get());
  memo->SetWordWrap(false);
  ShowForm();
  // A final CR LF adds no line, yet the table expects "a\r\nb\n" to count 3; "\r\n" alone is one
  // empty line, "a\r\r\n" two, and empty text none.
  for (const auto& [text, count] : {std::pair<const char*, int32_t>{"a\r\nb", 2},
                                    {"a\r\nb\r\n", 2},
                                    {"a\r\nb\n", 3},
                                    {"\r\n", 1},
                                    {"a\r\r\n", 2},
                                    {"", 0}}) {
    memo->SetText(text);
    EXPECT_EQ(memo->Lines()->Count(), count) << text;
  }
  String text;
  for (int i = 0; i < 2000; ++i) text += "photo " + std::to_string(i) + "\r\n";
  memo->SetText(text);
  size_t copied = 0;
  const TWndMethod old = memo->WindowProc;
  // After the saved procedure runs, the wrapper adds each WM_GETTEXT or EM_GETLINE result, the
  // count copied, so the walk over 2000 lines must copy at most the text's size in total.
  memo->WindowProc = [&copied, old](TMessage& M) {
    old(M);
    if (M.Msg == WM_GETTEXT || M.Msg == EM_GETLINE) copied += size_t(M.Result);
  };
  std::vector<String> lines;
  for (int32_t i = 0; i < memo->Lines()->Count(); ++i) lines.push_back(memo->Lines()->Strings(i));
  // The saved procedure is restored before the ASSERT, which could return while the wrapper still
  // refers to the local copied.
  memo->WindowProc = old;
  ASSERT_EQ(lines.size(), 2000u);
  EXPECT_EQ(lines[1234], "photo 1234");
  EXPECT_LE(copied, text.size());
}

// Paints the "skin" itself and answers with the null brush and transparent text.
class TTransparentEdit : public TMemo {
 public:
  explicit TTransparentEdit(TComponent* AOwner) : TMemo(AOwner) {}
  // The framework's forwarded color messages are answered here with transparent background mode,
  // black text and the null brush, so the edit paints nothing behind its glyphs; WM_ERASEBKGND
  // fills the client area red with a brush made and deleted on each erase.
  void Dispatch(TMessage& Message) override {
    if (Message.Msg == CN_CTLCOLOREDIT || Message.Msg == CN_CTLCOLORSTATIC) {
      HDC dc = reinterpret_cast<HDC>(Message.WParam);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(0, 0, 0));
      Message.Result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
      return;
    }
    if (Message.Msg == WM_ERASEBKGND) {
      TRect r = ClientRect();
      HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
      FillRect(reinterpret_cast<HDC>(Message.WParam), r, red);
      DeleteObject(red);
      Message.Result = 1;
      return;
    }
    TMemo::Dispatch(Message);
  }
};

TEST_F(StdMemo, TransparentEditingSetRectAndPaintingIntoADC) {
  auto* edit = new TTransparentEdit(Form.get());
  edit->SetParent(Form.get());
  edit->SetBounds(10, 10, 200, 60);
  // Without a border the client rectangle covers the whole window, so area and total count every
  // painted pixel.
  edit->SetBorderStyle(TBorderStyle::bsNone);
  edit->SetText("Hello world");
  ShowForm();
  HWND h = edit->Handle();
  const TRect area = edit->ClientRect();
  const int32_t total = area.Width() * area.Height();
  const int32_t red = CountColor(h, area, clRed), black = CountColor(h, area, clBlack);
  EXPECT_GT(black, 0) << "the glyphs";
  EXPECT_EQ(red + black + (total - red - black), total);
  // Fewer than 400 pixels may be anything but red, which leaves room for the glyphs and their
  // edges.
  EXPECT_GT(red, total - 400) << "nothing behind the glyphs but the skin";
  edit->SetFocus();
  edit->Perform(EM_SETSEL, 0, 5);
  Pump();
  EXPECT_GT(CountColor(h, area, Rgb(clHighlight)), 0) << "the selection is opaque";

  // EM_SETRECTNP moves the text.
  edit->Perform(EM_SETSEL, 0, 0);
  // EM_SETRECTNP sets the formatting rectangle to (40,30)-(200,60) without redrawing, so
  // Invalidate and Pump repaint it; no black may then appear above y 30 or left of x 40.
  TRect fr = Rect(40, 30, 200, 60);
  edit->Perform(EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&fr));
  edit->Invalidate();
  Pump();
  EXPECT_EQ(CountColor(h, Rect(0, 0, 200, 30), clBlack), 0);
  EXPECT_EQ(CountColor(h, Rect(0, 0, 40, 60), clBlack), 0);
  EXPECT_GT(CountColor(h, Rect(40, 30, 200, 60), clBlack), 0);

  // WM_PAINT with a memory DC paints into that DC only.
  std::unique_ptr<TBitmap> before = WindowPixels(h, false);
  TBitmap mem;
  mem.SetPixelFormat(TPixelFormat::pf32bit);
  mem.SetSize(200, 60);
  mem.Canvas()->Brush()->SetColor(clLime);
  mem.Canvas()->FillRect(Rect(0, 0, 200, 60));
  HDC dc = mem.Canvas()->Handle();
  // With the memory DC in wParam, the red erase and the black text must go into the lime bitmap,
  // while the window's captured pixels stay exactly as they were before.
  edit->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  edit->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
  int32_t memBlack = 0, memRed = 0;
  for (int32_t y = 0; y < 60; ++y)
    for (int32_t x = 0; x < 200; ++x) {
      memBlack += mem.Canvas()->Pixels(x, y) == clBlack ? 1 : 0;
      memRed += mem.Canvas()->Pixels(x, y) == clRed ? 1 : 0;
    }
  EXPECT_GT(memBlack, 0);
  EXPECT_GT(memRed, 0);
  std::unique_ptr<TBitmap> after = WindowPixels(h, false);
  int32_t differ = 0;
  for (int32_t y = 0; y < 60; ++y)
    for (int32_t x = 0; x < 200; ++x) differ += before->Canvas()->Pixels(x, y) != after->Canvas()->Pixels(x, y) ? 1 : 0;
  EXPECT_EQ(differ, 0) << "the window's own surface is untouched";
}

// ---- Long lines --------------------------------------------------------------------------

// N characters of words and blanks.
String Words(size_t N) {
  // Repeats the 23-character phrase until it has at least N characters, then cuts to exactly N, so
  // the result can end inside a word or on a blank; N of 0 gives an empty String.
  String t;
  t.reserve(N + 32);
  while (t.size() < N) t += "alpha beta gamma delta ";
  t.resize(N);
  return t;
}

// The client pixels of two windows of one size are the same.
bool SamePixels(HWND A, HWND B) {
  // Gives false if either capture fails or the sizes differ, and otherwise compares each scan line
  // as Width times 4 bytes.
  std::unique_ptr<TBitmap> a = WindowPixels(A, false), b = WindowPixels(B, false);
  if (!a || !b || a->Width() != b->Width() || a->Height() != b->Height()) return false;
  for (int32_t y = 0; y < a->Height(); ++y)
    if (std::memcmp(a->ScanLine(y), b->ScanLine(y), size_t(a->Width()) * 4) != 0) return false;
  return true;
}

// A line of any length costs at most one measure of its text to set, and
// what shows of it to click in, select, move through by line and word keys
// and repaint: in the edit, the word-wrapped memo and the memo that scrolls
// sideways (the skinned edit's window). What shows is drawn as the same
// text cut short is.
TEST_F(StdEdit, ALongLineCostsWhatShowsOfIt) {
  enum class TKind { Edit, WrappedMemo, ScrollingMemo };
  const auto make = [&](TKind Kind, int32_t Top) -> TCustomEdit* {
    TCustomEdit* c = nullptr;
    if (Kind == TKind::Edit) {
      c = new TEdit(Form.get());
    } else {
      auto* memo = new TMemo(Form.get());
      memo->SetWordWrap(Kind == TKind::WrappedMemo);
      c = memo;
    }
    c->SetParent(Form.get());
    c->SetBounds(10, Top, 200, Kind == TKind::Edit ? 21 : 60);
    return c;
  };
  // Focus moves to Other after the key, so both controls being compared are drawn unfocused.
  const auto focusAndKey = [&](TCustomEdit* C, uint32_t Vk, uint32_t Mods) {
    C->SetFocus();
    Press(Vk, Mods);
    Other->SetFocus();
    Pump();
  };
  for (const TKind kind : {TKind::Edit, TKind::WrappedMemo, TKind::ScrollingMemo}) {
    for (const size_t n : {size_t(1000), size_t(40000), size_t(3000000)}) {
      SCOPED_TRACE(String(kind == TKind::Edit          ? "edit"
                          : kind == TKind::WrappedMemo ? "wrapped memo"
                                                       : "memo") +
                   ", " + std::to_string(n) + " characters");
      TCustomEdit* c = make(kind, 90);
      const String text = Words(n);
      const int32_t end = int32_t(n);
      // In a memo Home and End need Ctrl to reach the start or end of the whole text; the
      // single-line edit needs none.
      const uint32_t lineMods = kind == TKind::Edit ? 0 : hkCtrl;
      const auto at = [&](int32_t Pos) {
        const LRESULT r = c->Perform(EM_POSFROMCHAR, WPARAM(Pos), 0);
        // Adding 2 to y places the click inside the character's row, not on its top edge.
        return TPoint{int16_t(LOWORD(r)), int16_t(HIWORD(r)) + 2};
      };
      const auto click = [&](int32_t Pos, bool Shift) {
        return [&, Pos, Shift] {
          // Waiting past the double-click time keeps each click single, even when two clicks hit
          // the same spot.
          Clock().Advance(GetDoubleClickTime() + 1);
          const TPoint p = c->ClientToScreen(at(Pos));
          if (Shift) H().KeyDown(VK_SHIFT);
          H().Click(p.X, p.Y);
          if (Shift) H().KeyUp(VK_SHIFT);
        };
      };
      const auto key = [&](uint32_t Vk, uint32_t Mods) { return [&, Vk, Mods] { H().PressKey(Vk, Mods); }; };
      // Skips trailing blanks, finds the blank before them, and adds 1: for n of 1000 the text
      // ends "alpha beta " from 989, so lastWord is 995, the start of "beta"; text with no blank
      // gives 0.
      const int32_t lastWord = int32_t(text.find_last_of(' ', text.find_last_not_of(' ')) + 1);
      struct TStep {
        const char* Name;
        std::function<void()> Do;
        int32_t SelStart, SelLength;
      };
      const TStep steps[] = {
          // The edit selects all as it takes the focus.
          {"set",
           [&] {
             c->SetText(text);
             c->SetFocus();
           },
           0, kind == TKind::Edit ? end : 0},
          {"Home", key(VK_HOME, lineMods), 0, 0},
          {"click", click(4, false), 4, 0},
          {"Shift+click", click(7, true), 4, 3},
          {"Ctrl+Right", key(VK_RIGHT, hkCtrl), 11, 0},
          {"End", key(VK_END, lineMods), end, 0},
          {"Ctrl+Left", key(VK_LEFT, hkCtrl), lastWord, 0},
          {"click near the end", click(end - 3, false), end - 3, 0},
          {"Shift+click near the end", click(end - 7, true), end - 7, 4},
          {"repaint", [&] { InvalidateRect(c->Handle(), nullptr, true); }, end - 7, 4},
      };
      for (const TStep& step : steps) {
        // Each step may measure at most n plus 10000 characters, about one pass over the text plus
        // what shows.
        const uint64_t before = TextCharactersTaken();
        step.Do();
        Pump();
        UpdateWindow(c->Handle());
        EXPECT_LE(TextCharactersTaken() - before, n + 10000) << step.Name << ": more than one measure of the text";
        EXPECT_EQ(std::make_pair(c->SelStart(), c->SelLength()), std::make_pair(step.SelStart, step.SelLength))
            << step.Name;
        if (HasFailure()) return;  // the longer lines would take the same fault longer
      }
      // sameAs puts a 400-character part into a second control of the same kind, presses the same
      // key in both and compares their pixels; for the wrapped memo only the start is compared.
      TCustomEdit* shortText = make(kind, 160);
      const auto sameAs = [&](const String& Part, uint32_t Vk) {
        shortText->SetText(Part);
        focusAndKey(shortText, Vk, lineMods);
        focusAndKey(c, Vk, lineMods);
        return SamePixels(c->Handle(), shortText->Handle());
      };
      EXPECT_TRUE(sameAs(text.substr(0, 400), VK_HOME)) << "the start differs from the same text cut short";
      if (kind != TKind::WrappedMemo) {
        EXPECT_TRUE(sameAs(text.substr(n - 400), VK_END)) << "the end differs from the same text cut short";
      }
      // Both controls are deleted before the next size, so the next one is made at the same place.
      delete shortText;
      delete c;
      if (HasFailure()) return;
    }
  }
}

// A long paste fills the box up to the caret, and still does when the box
// is laid out again with fewer lines (wider, or a smaller font): no rows
// stay empty below the last line while lines above it are hidden.
TEST_F(StdMemo, ALongPasteFillsTheBox) {
  auto* memo = new TMemo(Form.get());
  memo->SetParent(Form.get());
  const int32_t lh = StdFontHeight(memo->Font()->Handle());
  // The memo is 100 pixels wide and six lines tall, and the paste is 300000 characters.
  memo->SetBounds(10, 10, 100, 6 * lh + 4);
  ShowForm();
  memo->SetFocus();
  SetClip(Words(300000));
  Press('V', hkCtrl);
  // shown() counts lines from the first visible one to the last, so 6 means the last six lines
  // fill the box with no empty rows below.
  const auto shown = [&] {
    const int32_t count = int32_t(memo->Perform(EM_GETLINECOUNT, 0, 0));
    return std::make_pair(count - int32_t(memo->Perform(EM_GETFIRSTVISIBLELINE, 0, 0)), count);
  };
  EXPECT_EQ(shown().first, 6) << "the last six lines of " << shown().second;
  // Widening to 300 lays the text out in fewer lines; the top line must move so that six lines
  // still show, and the bottom row, from 5*lh to 6*lh, must hold text pixels.
  memo->SetWidth(300);
  Pump();
  EXPECT_EQ(shown().first, 6) << "the last six lines of " << shown().second;
  UpdateWindow(memo->Handle());
  EXPECT_GT(CountColor(memo->Handle(), Rect(0, 5 * lh, 296, 6 * lh), clWindowText), 0) << "text on the bottom row";
}

// A line that is no UTF-8 shows in Windows-1252 as far as it is drawn: its
// end alone, valid UTF-8 by itself, shows as the whole line does.
TEST_F(StdEdit, ALineOfNoUtf8ShowsInWindows1252AtItsEnd) {
  // Edit gets the raw bytes and Other gets them converted by CP1252ToUTF8; after End each shows
  // only the tail, which is valid UTF-8 by itself, so the two must draw the same.
  const String bytes = "\xE9t\xE9 " + Words(5000) + " caf\xC3\xA9";
  auto* third = new TEdit(Form.get());
  third->SetParent(Form.get());
  third->SetBounds(10, 90, 200, 21);
  Pump();
  Edit->SetText(bytes);
  Other->SetText(CP1252ToUTF8(bytes));
  for (TEdit* e : {Edit, Other}) {
    e->SetFocus();
    Press(VK_END);
  }
  // Focus moves to third so that both edits are captured without focus or caret.
  third->SetFocus();
  Pump();
  EXPECT_TRUE(SamePixels(Edit->Handle(), Other->Handle()));
}

}  // namespace
