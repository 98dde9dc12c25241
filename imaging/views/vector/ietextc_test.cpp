/*
 * Unit tests for the rich-text memo editor, its single-line edit and the fixed-size per-character
 * format record. Byte-level tests write a record with WriteTo and read it back with ReadFrom.
 * Editor tests put text and per-character formats into the editor through the fixture's Load, or
 * type into it, then drive it with key presses, mouse input, clipboard blocks and scripted
 * dialogs. They then check the text, each character's record and the shared-record use counts.
 * Each editor test starts from a fresh form and editor.
 */
#include "imaging/views/vector/ietextc.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include <cstring>

#include "imaging/views/vector/ietextc_testing.h"
#include "imaging/views/vector/marloclipbrd.h"
#include "imaging/views/vector/textlocale.h"
#include "platform/gui/win_clipboard.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/dialog_script_testing.h"

namespace {

class IETextControl : public TTextTest {};

// Serializes one record into a buffer of exactly kSize bytes, so tests can index its fields by
// offset.
std::vector<uint8_t> Bytes(const TIETextFormat& f) {
  std::vector<uint8_t> b(TIETextFormat::kSize);
  f.WriteTo(b.data());
  return b;
}

// Puts text (UTF-8) and a block of raw memo bytes on the clipboard.
void PutClipboard(const String& Text, const std::vector<uint8_t>& Records) {
  // ASSERT_TRUE here ends only this helper, not the calling test, if the clipboard cannot be
  // opened.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // Size plus one also copies the terminating NUL of the text.
  PutClipboardBlock(CF_TEXT, Text.c_str(), Text.size() + 1);
  // An empty record vector puts no memo block at all, so the paste has only plain text to read.
  if (!Records.empty()) PutClipboardBlock(IETextMemoClipboardFormat(), Records.data(), Records.size());
  CloseClipboard();
}

// Returns the whole global block for Format, or an empty vector if the clipboard cannot be opened
// or holds no such format.
std::vector<uint8_t> ClipboardBlock(uint32_t Format) {
  std::vector<uint8_t> r;
  if (!OpenClipboard(nullptr)) return r;
  if (HGLOBAL h = GetClipboardData(Format)) {
    const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
    r.assign(p, p + GlobalSize(h));
    GlobalUnlock(h);
  }
  CloseClipboard();
  return r;
}

// Checks the on-wire layout. The use count is at offset 0 and the name's length byte at 4, with
// the name bytes after it. Height is a little-endian int32 at 260, style at 264, colour at 268,
// back colour at 272, brush style at 276 and alignment at 277. The remaining bytes are zero
// padding.
TEST(IETextFormat, RecordLayoutAndSameness) {
  TIETextFormat f;
  f.UseCount = 7;
  f.SetName("Arial");
  f.Height = -13;
  f.Style = 5;
  f.Color = 0x112233;
  f.BackColor = 0x445566;
  f.BrushStyle = 1;
  f.Alignment = 3;
  const std::vector<uint8_t> b = Bytes(f);
  EXPECT_EQ(b[0], 7);
  EXPECT_EQ(b[4], 5);
  EXPECT_EQ(std::memcmp(&b[5], "Arial", 5), 0);
  EXPECT_EQ(b[10], 0);  // the name's tail is zero
  // A height of -13 is 0xFFFFFFF3, so the low byte at 260 is 0xF3 and the high byte at 263 is
  // 0xFF.
  EXPECT_EQ(b[260], 0xF3);
  EXPECT_EQ(b[263], 0xFF);
  EXPECT_EQ(b[264], 5);
  EXPECT_EQ(b[265] | b[266] | b[267] | b[278] | b[279], 0);  // padding
  EXPECT_EQ(b[268], 0x33);
  EXPECT_EQ(b[272], 0x66);
  EXPECT_EQ(b[276], 1);
  EXPECT_EQ(b[277], 3);
  // A read followed by a write must give back the same bytes.
  EXPECT_EQ(Bytes(TIETextFormat::ReadFrom(b.data())), b);

  TIETextFormat g = f;
  g.UseCount = 0;
  EXPECT_TRUE(f.SameFormat(g));  // the use count is not compared
  g.SetName("Arial Black");
  g.SetName("Arial");  // a longer name before leaves no trace
  EXPECT_TRUE(f.SameFormat(g));
  g.Alignment = 0;
  EXPECT_FALSE(f.SameFormat(g));
}

// Every byte is 0xFF except a name length of 2 followed by "AB" and an out-of-range alignment.
// ReadFrom must clamp each field to its allowed range.
TEST(IETextFormat, HostileRecordIsClamped) {
  std::vector<uint8_t> b(TIETextFormat::kSize, 0xFF);
  b[4] = 2;
  b[5] = 'A';
  b[6] = 'B';
  b[277] = 9;
  const TIETextFormat f = TIETextFormat::ReadFrom(b.data());
  EXPECT_EQ(f.Name(), "AB");
  EXPECT_EQ(f.FontName[3], 0);  // garbage after the name is dropped
  EXPECT_EQ(f.Style, 0x0F);
  EXPECT_EQ(f.Alignment, 3);
  EXPECT_EQ(f.BrushStyle, static_cast<uint8_t>(TBrushStyle::bsDiagCross));
  // The four 0xFF height bytes read as -1, which is in range and kept as it is.
  EXPECT_EQ(f.Height, -1);
  b[260] = b[261] = b[262] = 0;
  b[263] = 0x40;
  // With bytes 00 00 00 40 the height reads as 0x40000000, which is far above the limit and is
  // clamped to 2000.
  EXPECT_EQ(TIETextFormat::ReadFrom(b.data()).Height, 2000);
}

// Five typed characters share one record made from the fixture's font, so its use count is 5.
// Deleting all of them drops the count to 0 but keeps the record until CompactFormats removes it.
TEST_F(IETextControl, TypingMakesOneRecordAndDeletingThenCompactingEmptiesIt) {
  Type("hello");
  EXPECT_EQ(Editor->Text(), "hello");
  ASSERT_EQ(Editor->Formats().size(), 1u);
  EXPECT_EQ(Editor->Formats()[0].UseCount, 5);
  EXPECT_EQ(Editor->Formats()[0].Name(), "DejaVu Sans Mono");
  EXPECT_EQ(Editor->FormatIndex(), std::vector<int32_t>(5, 0));
  EXPECT_EQ(Editor->Caret(), 5);

  Press('A', hkCtrl);
  Press(VK_BACK);
  EXPECT_EQ(Editor->Text(), "");
  ASSERT_EQ(Editor->Formats().size(), 1u);
  EXPECT_EQ(Editor->Formats()[0].UseCount, 0);
  Editor->CompactFormats();
  EXPECT_TRUE(Editor->Formats().empty());
}

// Load gives "abcd" one record per character, at index 0..3. Deleting 'c' and then 'a' empties
// records 2 and 0. Compaction then moves the surviving records for heights -11 and -13 down to
// indexes 0 and 1.
TEST_F(IETextControl, CompactRenumbersTheIndexAboveRemovedRecords) {
  Load("abcd", {Format(-10), Format(-11), Format(-12), Format(-13)});
  Editor->DeleteChar(2);  // the only user of record 2
  Editor->DeleteChar(0);  // and of record 0
  Editor->CompactFormats();
  ASSERT_EQ(Editor->Formats().size(), 2u);
  EXPECT_EQ(Editor->Text(), "bd");
  EXPECT_EQ(Editor->FormatIndex(), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(FormatAt(0).Height, -11);
  EXPECT_EQ(FormatAt(1).Height, -13);
}

// The lent content has text but no formats, so the editor builds one record from its own font. The
// ScopeExit hands the content back even if an ASSERT leaves the block early. After that the editor
// is left empty.
TEST_F(IETextControl, LoanMovesInAndBackOut) {
  TIETextContent lent;
  lent.Text = "memo";
  {
    Editor->Lend(std::move(lent));
    auto back = ScopeExit([&] { lent = Editor->TakeBack(); });
    ASSERT_EQ(Editor->Formats().size(), 1u);  // made from the control's font
    EXPECT_EQ(Editor->Formats()[0].UseCount, 4);
    Editor->SetCaret(4);
    Type("!");
  }
  EXPECT_EQ(lent.Text, "memo!");
  EXPECT_EQ(lent.FormatIndex.size(), 5u);
  EXPECT_EQ(lent.Formats[0].UseCount, 5);
  EXPECT_EQ(Editor->Length(), 0);
  EXPECT_TRUE(Editor->Formats().empty());
}

// Typed UTF-8 is converted to the editor's single-byte code page. A character with no byte in that
// page is stored as '?'.
TEST_F(IETextControl, TypedCharactersOutsideTheCodePageBecomeQuestionMarks) {
  Type("\xC3\xA9\xE2\x82\xAC\xE6\x97\xA5");  // é, euro sign, a CJK character
  EXPECT_EQ(Editor->Text(), "\xE9\x80?");
}

// Four records cover "ab\r\nc". The CR takes none, so 'a', 'b', the newline and 'c' get heights
// -10 to -13 in order.
TEST_F(IETextControl, PasteTakesOneRecordPerByteExceptCR) {
  std::vector<uint8_t> block;
  for (int32_t h : {-10, -11, -12, -13}) {
    const std::vector<uint8_t> r = Bytes(Format(h));
    block.insert(block.end(), r.begin(), r.end());
  }
  PutClipboard("ab\r\nc", block);
  Press('V', hkCtrl);
  ASSERT_EQ(Editor->Text(), "ab\nc");
  EXPECT_EQ(FormatAt(0).Height, -10);
  EXPECT_EQ(FormatAt(1).Height, -11);
  EXPECT_EQ(FormatAt(2).Height, -12);
  EXPECT_EQ(FormatAt(3).Height, -13);
}

// A block whose size is not a whole multiple of kSize is ignored as a whole. The pasted "x" then
// takes the current format with the fixture's height of -16.
TEST_F(IETextControl, PasteRefusesBlocksOfPartRecordsAndClampsFields) {
  std::vector<uint8_t> record = Bytes(Format(-20));
  record[277] = 9;
  record[264] = 0xFF;
  std::vector<uint8_t> ragged = record;
  ragged.push_back(0);
  PutClipboard("x", ragged);
  Editor->Paste();
  EXPECT_EQ(FormatAt(0).Height, -16);  // the current format, not the record

  // A whole record is accepted, but its alignment of 9 is clamped to 3 and its style of 0xFF is
  // clamped to 0x0F.
  PutClipboard("y", record);
  Editor->Paste();
  EXPECT_EQ(Editor->Text(), "xy");
  EXPECT_EQ(FormatAt(1).Height, -20);
  EXPECT_EQ(FormatAt(1).Alignment, 3);
  EXPECT_EQ(FormatAt(1).Style, 0x0F);
}

// Load cycles the two formats, so 'a' and the newline get the first and the other two characters
// get the second. CF_TEXT holds UTF-8 with CRLF and a NUL. CF_UNICODETEXT holds 5 UTF-16 units
// plus a terminator, which is 12 bytes. There are 4 records, one per stored character.
TEST_F(IETextControl, CopyPutsTextWideTextAndRecordsAsOneChange) {
  Load("a\xE9\nb", {Format(-10, 1), Format(-12, 0, clRed)});
  Press('A', hkCtrl);
  Press('C', hkCtrl);
  const std::vector<uint8_t> text = ClipboardBlock(CF_TEXT);
  EXPECT_EQ(String(text.begin(), text.end()), String("a\xC3\xA9\r\nb", 6) + '\0');
  const std::vector<uint8_t> wide = ClipboardBlock(CF_UNICODETEXT);
  ASSERT_EQ(wide.size(), 12u);
  EXPECT_EQ(WideString(reinterpret_cast<const char16_t*>(wide.data()), 5), u"a\u00E9\r\nb");
  const std::vector<uint8_t> records = ClipboardBlock(IETextMemoClipboardFormat());
  ASSERT_EQ(records.size(), 4 * TIETextFormat::kSize);
  for (int32_t i = 0; i < 4; ++i)
    EXPECT_TRUE(TIETextFormat::ReadFrom(&records[size_t(i) * TIETextFormat::kSize]).SameFormat(FormatAt(i))) << i;

  // Cut and paste back gives the same characters and formats.
  Press('X', hkCtrl);
  // Ctrl+X removes everything that was copied. The following paste must rebuild the same bytes and
  // per-character records.
  EXPECT_EQ(Editor->Text(), "");
  Press('V', hkCtrl);
  EXPECT_EQ(Editor->Text(), "a\xE9\nb");
  EXPECT_EQ(FormatAt(1).Height, -12);
  EXPECT_EQ(FormatAt(1).Color, clRed);
}

// Lead-byte test used while it is installed: only 0x81 starts a two-byte character.
bool LeadIs81(uint8_t b) { return b == 0x81; }

TEST_F(IETextControl, DoubleByteCharactersMoveAndDeleteAsOne) {
  // The previous predicate is restored on exit, so later tests see the normal code-page rules
  // again.
  const TLeadBytePredicate previous = SetLeadBytePredicate(LeadIs81);
  auto restore = ScopeExit([previous] { SetLeadBytePredicate(previous); });
  Load(
      "a\x81\x40"
      "b\x81\x41",
      {Format(-16)});
  // Caret positions inside a pair snap back to the pair's lead byte, so 2 becomes 1.
  Editor->SetCaret(2);  // inside the pair
  EXPECT_EQ(Editor->Caret(), 1);
  Editor->SetCaret(3);
  Press(VK_LEFT);
  EXPECT_EQ(Editor->Caret(), 1);
  Press(VK_RIGHT);
  EXPECT_EQ(Editor->Caret(), 3);
  // From 3, Backspace removes the whole pair at 1..2 and leaves the caret at 1.
  Press(VK_BACK);
  EXPECT_EQ(Editor->Text(), "ab\x81\x41");
  EXPECT_EQ(Editor->Caret(), 1);
  Editor->SetCaret(2);
  Press(VK_DELETE);
  EXPECT_EQ(Editor->Text(), "ab");
  Load("\x81\x40\x81\x40", {Format(-16)});
  Editor->SetCaret(4);
  // Shift+Left steps over one whole pair at a time, from 4 to 2 to 0, and the selection grows to
  // 0..4.
  for (int32_t expected : {2, 0}) {
    Press(VK_LEFT, hkShift);
    EXPECT_EQ(Editor->Caret(), expected);
  }
  EXPECT_EQ(Editor->SelStart(), 0);
  EXPECT_EQ(Editor->SelEnd(), 4);
}

// The first three key codes grow the selected character's height by one in magnitude, keeping its
// sign. The last three shrink it. As the table shows, the result never goes below a magnitude of
// 1: shrinking -1 or 1 gives 1, and 0 becomes 1 either way.
TEST_F(IETextControl, GrowAndShrinkKeys) {
  struct Row {
    int32_t Height, Grown, Shrunk;
  };
  const Row rows[] = {{-12, -13, -11}, {12, 13, 11}, {-1, -2, 1}, {1, 2, 1}, {0, 1, 1}};
  for (const Row& r : rows)
    for (uint16_t key : {107, 113, 187, 109, 112, 189}) {
      const bool grow = key == 107 || key == 113 || key == 187;
      Load("ab", {Format(r.Height)});
      Editor->SetSelection(0, 1);
      Editor->CurrentFormat() = Format(r.Height);
      Press(key, hkCtrl);
      const int32_t expected = grow ? r.Grown : r.Shrunk;
      EXPECT_EQ(FormatAt(0).Height, expected) << r.Height << " key " << key;
      EXPECT_EQ(FormatAt(1).Height, r.Height);  // not selected
      EXPECT_EQ(Editor->CurrentFormat().Height, expected);
    }
}

TEST_F(IETextControl, StyleToggleFollowsTheFirstSelectedCharacter) {
  Load("abc", {Format(-16, 1), Format(-16, 0), Format(-16, 1)});
  Editor->SetSelection(0, 3);
  Press('B', hkCtrl);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(FormatAt(i).Style & 1, 0) << i;
  Editor->SetSelection(1, 3);
  Press('I', hkCtrl);
  EXPECT_EQ(FormatAt(0).Style, 0);
  EXPECT_EQ(FormatAt(1).Style, 2);
  EXPECT_EQ(FormatAt(2).Style, 2);
  // The same formats share their records.
  EXPECT_EQ(Editor->FormatIndex()[1], Editor->FormatIndex()[2]);

  // With no selection the style keys change only the current format used for the next typed
  // character.
  Press('D', hkCtrl);
  Press('U', hkCtrl);  // no selection: the current format
  EXPECT_EQ(Editor->CurrentFormat().Style & 4, 4);
}

// Caret 4 is inside "cd", which is characters 3 and 4. Only that paragraph takes the alignment;
// characters 1 and 6 in the other paragraphs stay at 0.
TEST_F(IETextControl, AlignmentKeysSetTheCaretsParagraph) {
  Load("ab\ncd\nef", {Format(-16)});
  Editor->SetCaret(4);
  struct Row {
    uint16_t Key;
    uint8_t Alignment;
  };
  for (const Row r : {Row{'E', 2}, Row{'R', 1}, Row{'J', 3}, Row{'L', 0}}) {
    Press(r.Key, hkCtrl);
    EXPECT_EQ(FormatAt(3).Alignment, r.Alignment);
    EXPECT_EQ(FormatAt(4).Alignment, r.Alignment);
    EXPECT_EQ(FormatAt(1).Alignment, 0);
    EXPECT_EQ(FormatAt(6).Alignment, 0);
    EXPECT_EQ(Editor->CurrentFormat().Alignment, r.Alignment);
  }
}

// On an empty line amid the text the caret stands where the next typed
// character will go.
TEST_F(IETextControl, CaretOnAnEmptyLineFollowsTheAlignment) {
  // Caret 3 sits on the empty line between the two newlines.
  Load("ab\n\ncd", {Format(-16)});
  Editor->SetCaret(3);
  Press('R', hkCtrl);
  const int32_t right = Editor->CaretX();
  // Right alignment puts the caret in the right half of the client area.
  EXPECT_GT(right, Editor->ClientWidth() / 2);
  Type("x");
  // Right-aligned text grows to the left, so the caret keeps its x position after typing.
  EXPECT_EQ(Editor->CaretX(), right);
}

// Cut deletes only what reached the clipboard; paste replaces the selection
// only with text it inserts. The editor has no undo.
TEST_F(IETextControl, CutAndPasteKeepTheSelectionWhenTheClipboardFails) {
  // The "held" cases keep the test's own clipboard open while the editor acts, so the editor's
  // attempt to open it fails. The "empty" cases close it first, leaving an empty but openable
  // clipboard.
  enum TClip { cEmpty, cHeld };
  struct Case {
    const char* What;
    uint32_t Msg;  // 0: the key
    uint16_t Key;
    TClip Clip;
    const char* After;
  } cases[] = {
      {"Ctrl+X, empty", 0, 'X', cEmpty, "hello "},           {"Ctrl+X, held", 0, 'X', cHeld, "hello world"},
      {"WM_CUT, held", WM_CUT, 0, cHeld, "hello world"},     {"Ctrl+V, empty", 0, 'V', cEmpty, "hello world"},
      {"Ctrl+V, held", 0, 'V', cHeld, "hello world"},        {"WM_PASTE, empty", WM_PASTE, 0, cEmpty, "hello world"},
      {"WM_PASTE, held", WM_PASTE, 0, cHeld, "hello world"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Load("hello world", {Format(-16)});
    Editor->SetSelection(6, 11);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // Closing here makes the clipboard openable and empty for the editor. A held clipboard is
    // closed only after the action.
    if (c.Clip == cEmpty) CloseClipboard();
    if (c.Msg != 0)
      Editor->Perform(c.Msg, 0, 0);
    else
      Press(c.Key, hkCtrl);
    if (c.Clip == cHeld) CloseClipboard();
    EXPECT_EQ(Editor->Text(), c.After);
  }
}

// Each TDialogScript answers the dialogs it expects and fails on any other. The font dialog
// changes only the selected characters 0..1, and it also changes the current format.
TEST_F(IETextControl, FontAndColourDialogsChangeTheSelection) {
  Load("abc", {Format(-16)});
  Editor->SetSelection(0, 2);
  {
    TDialogScript script;
    script.Expect(TScriptKind::Font).PickFont("DejaVu Serif", "Bold").Press(IDOK);
    Press('F', hkCtrl);
  }
  EXPECT_EQ(FormatAt(0).Name(), "DejaVu Serif");
  EXPECT_EQ(FormatAt(1).Style & 1, 1);
  EXPECT_EQ(FormatAt(2).Name(), "DejaVu Sans Mono");
  EXPECT_EQ(Editor->CurrentFormat().Name(), "DejaVu Serif");
  {
    TDialogScript script;
    script.Expect(TScriptKind::Color).PickColor(RGB(10, 20, 30)).Press(IDOK);
    Press('G', hkCtrl);
  }
  EXPECT_EQ(FormatAt(1).BackColor, RGB(10, 20, 30));
  EXPECT_EQ(FormatAt(2).BackColor, clWhite);

  // Single-format mode opens neither (an unexpected dialog fails the script).
  Editor->SetSingleFormat(true);
  // An empty script: any dialog opening now fails the test.
  TDialogScript script;
  Press('F', hkCtrl);
  Press('G', hkCtrl);
  EXPECT_EQ(FormatAt(2).Name(), "DejaVu Sans Mono");
}

TEST_F(IETextControl, NavigationKeysAndSelection) {
  // Positions in "one two\nthree": End stops at 7, before the newline. Ctrl+Shift+Left goes back
  // to the start of "two" at 4. Down keeps column 4 on the next line, which is 8 + 4 = 12.
  // Ctrl+End reaches the text's end at 13.
  Load("one two\nthree", {Format(-16)});
  Pump();
  struct Row {
    uint16_t Key;
    uint32_t Mods;
    int32_t Caret, SelStart, SelEnd;
  };
  const Row rows[] = {
      {VK_END, 0, 7, 0, 0},       {VK_LEFT, hkCtrl | hkShift, 4, 4, 7},
      {VK_HOME, 0, 0, 0, 0},      {VK_RIGHT, hkCtrl, 4, 0, 0},
      {VK_DOWN, 0, 12, 0, 0},     {VK_UP, hkShift, 4, 4, 12},
      {VK_END, hkCtrl, 13, 0, 0}, {VK_HOME, hkCtrl | hkShift, 0, 0, 13},
  };
  for (const Row& r : rows) {
    Press(r.Key, r.Mods);
    EXPECT_EQ(Editor->Caret(), r.Caret) << r.Key;
    EXPECT_EQ(Editor->SelStart(), r.SelStart) << r.Key;
    EXPECT_EQ(Editor->SelEnd(), r.SelEnd) << r.Key;
  }
  // Tab and the arrows stay with the editor instead of moving the focus.
  for (WPARAM key : {WPARAM(VK_TAB), WPARAM(VK_LEFT), WPARAM(VK_NEXT)})
    EXPECT_EQ(Editor->Perform(CM_WANTSPECIALKEY, key, 0), 1) << key;
  // Return is not claimed, so it can still reach the form.
  EXPECT_EQ(Editor->Perform(CM_WANTSPECIALKEY, VK_RETURN, 0), 0);
}

TEST_F(IETextControl, MouseSelectsAndDoubleClickSelectsAWord) {
  // Pump lays the text out so CharX and CharY give real positions.
  Load("alpha beta gamma", {Format(-16)});
  Pump();
  int32_t moved = 0;
  Editor->OnCursorMoved = [&](TObject*) { ++moved; };
  const int32_t y = Editor->CharY(0) + 4;
  ClickAt(Editor, Editor->CharX(6) + 1, y);
  EXPECT_EQ(Editor->Caret(), 6);
  const TPoint p = At(Editor, Editor->CharX(8) + 1, y);
  // The clock is moved past the double-click interval so this double click is not merged with the
  // earlier click.
  Clock().Advance(GetDoubleClickTime() + 1);
  H().DoubleClick(p.X, p.Y);
  Pump();
  EXPECT_EQ(Editor->SelStart(), 6);
  EXPECT_EQ(Editor->SelEnd(), 10);
  // Shift-click extends from the last press's point.
  Clock().Advance(GetDoubleClickTime() + 1);
  const TPoint q = At(Editor, Editor->CharX(13) + 1, y);
  H().KeyDown(VK_SHIFT);
  H().Click(q.X, q.Y);
  H().KeyUp(VK_SHIFT);
  Pump();
  // The shift-click extends from the double click's press point at 8, not from the word's start at
  // 6.
  EXPECT_EQ(Editor->SelStart(), 8);
  EXPECT_EQ(Editor->SelEnd(), 13);
  EXPECT_GE(moved, 3);
}

// A handler that frees the editor on the way of a click, a drag, a double
// click or its growth ends there: nothing of the editor is touched after it
// (ASan), and the form goes on. Driven at screen points taken before.
TEST_F(IETextControl, AHandlerFreeingTheEditorEndsThere) {
  // Each case frees the editor from inside one of its own handlers, on call number Call. The test
  // then checks that the event sequence stops there and that the form still works.
  struct TCase {
    const char* Name;
    bool Grows;    // OnGrow of a layout too short for the text, else OnCursorMoved
    int32_t Call;  // the call that frees: the move's, the double click's own
    std::function<void(IETextControl*, TIETextControl*, TPoint)> Drive;
  };
  const TCase cases[] = {
      {"a click", false, 1, [](IETextControl* T, TIETextControl*, TPoint P) { T->H().Click(P.X, P.Y); }},
      {"a drag", false, 2,
       [](IETextControl* T, TIETextControl*, TPoint P) {
         T->H().MouseDown(P.X, P.Y);
         T->H().MouseMove(P.X + 30, P.Y);
         T->H().MouseUp(P.X + 30, P.Y);
       }},
      {"a double click", false, 2, [](IETextControl* T, TIETextControl*, TPoint P) { T->H().DoubleClick(P.X, P.Y); }},
      // Laid out directly: the window's own paint is the platform's.
      {"the growth", true, 1,
       [](IETextControl*, TIETextControl* E, TPoint) {
         TBitmap b;
         b.SetSize(400, 40);
         EXPECT_FALSE(E->PaintText(b.Canvas(), 0, 0, 400, 40, true));
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The previous case deleted the editor, so a fresh one is built with the fixture's bounds and
    // font.
    if (Editor == nullptr) {
      Editor = new TIETextControl(Form.get());
      Editor->SetParent(Form.get());
      Editor->SetBounds(10, 10, 400, 200);
      Editor->Font()->SetName("DejaVu Sans Mono");
    }
    Load("one\ntwo\nthree\nfour", {Format(-16)});
    Pump();
    // The screen point is taken while the editor still exists, because Drive may run after it has
    // been freed.
    const TPoint p = At(Editor, Editor->CharX(1) + 1, Editor->CharY(1) + 4);
    int32_t calls = 0;
    const auto free = [this, &calls, &c] {
      // std::exchange clears Editor before the delete, so the test never holds a dangling pointer.
      if (++calls == c.Call) delete std::exchange(Editor, nullptr);
    };
    if (c.Grows) {
      // A 40-pixel height is too short for four lines, which makes the layout call OnGrow.
      Editor->SetHeight(40);
      Editor->OnGrow = [free](int32_t) { free(); };
    } else {
      Editor->OnCursorMoved = [free](TObject*) { free(); };
    }
    Clock().Advance(GetDoubleClickTime() + 1);
    c.Drive(this, Editor, p);
    Pump();
    EXPECT_EQ(calls, c.Call);
    // The editor was the form's only control, so a count of 0 shows it was really freed.
    EXPECT_EQ(Form->ControlCount(), 0);
    // The click on the form checks that the form still handles input after the editor is gone.
    ClickAt(Form.get(), 5, 5);
  }
}

class IEEdit : public TTextTest {};

// Tab is neither inserted as a character nor used to move the focus. Home moves the caret to 0, so
// "c" lands before "ab".
TEST_F(IEEdit, TabNeitherMovesTheFocusNorInserts) {
  auto* edit = new TIEEdit(Form.get());
  edit->SetParent(Form.get());
  edit->SetBounds(10, 220, 200, 22);
  edit->SetFocus();
  Pump();
  Type("ab");
  Press(VK_TAB);
  Type("\t");
  Press(VK_HOME);  // a navigation key stays too
  Type("c");
  EXPECT_EQ(edit->Text(), "cab");
  EXPECT_TRUE(edit->Focused());
  EXPECT_EQ(edit->Perform(CM_WANTSPECIALKEY, VK_RETURN, 0), 0);
}

}  // namespace
