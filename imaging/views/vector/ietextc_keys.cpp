// Keyboard, mouse and window messages of the formatted text editor.
#include <algorithm>
#include <memory>

#include "imaging/views/vector/ietextc.h"
#include "imaging/views/vector/textlocale.h"
#include "platform/gui/win_caret.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/dialogs_color.h"
#include "platform/vcl/dialogs_font.h"
#include "platform/vcl/messages.h"

// ================================================================================
// Messages
// ================================================================================

void TIETextControl::Dispatch(TMessage& Message) {
  // Each message this editor handles itself goes to its own handler, and every other message goes
  // to the base class. WM_ERASEBKGND returns 1 without erasing, because Paint draws the whole
  // client area from the back buffer, which PaintBackground sizes to the client area.
  switch (Message.Msg) {
    case CN_CHAR: CNChar(Message); return;
    case CM_WANTSPECIALKEY: CMWantSpecialKey(Message); return;
    case WM_SETFOCUS: WMSetFocus(Message); return;
    case WM_KILLFOCUS: WMKillFocus(Message); return;
    case WM_ERASEBKGND: Message.Result = 1; return;
    case WM_SIZE: WMSize(Message); return;
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE: WMClipboard(Message); return;
    default: TCustomControl::Dispatch(Message); return;
  }
}

void TIETextControl::CNChar(TMessage& Message) {
  // The character code comes in WParam, and KeyPress takes it by reference. Setting Result to 1
  // marks the message as handled.
  char32_t key = char32_t(Message.WParam);
  KeyPress(key);
  Message.Result = 1;
}

void TIETextControl::CMWantSpecialKey(TMessage& Message) {
  // The base class answers first. Then Tab and the keys from VK_PRIOR to VK_DOWN (Page Up and Page
  // Down, End, Home and the four arrows) are claimed, so they reach KeyDown as keystrokes.
  TCustomControl::Dispatch(Message);
  const WPARAM key = Message.WParam;
  if (key == VK_TAB || (key >= VK_PRIOR && key <= VK_DOWN)) Message.Result = 1;
}

void TIETextControl::WMSetFocus(TMessage& Message) {
  TCustomControl::Dispatch(Message);
  Invalidate();  // the caret is made when painting
}

void TIETextControl::WMKillFocus(TMessage& Message) {
  TCustomControl::Dispatch(Message);
  // When the focus leaves, the caret is hidden and freed. While the control is focused,
  // ShowTextCaret creates it again on each Paint.
  HideCaret(Handle());
  DestroyCaret();
}

void TIETextControl::WMSize(TMessage& Message) {
  TCustomControl::Dispatch(Message);
  // A new size changes the width of the text area and so where lines wrap, so the text is laid out
  // again in Paint.
  Invalidate();
}

void TIETextControl::WMClipboard(TMessage& Message) {
  // kKeys maps each clipboard message to the Ctrl letter that does the same work, so WM_CUT,
  // WM_COPY and WM_PASTE share the CtrlKey path with Ctrl+X, Ctrl+C and Ctrl+V.
  static constexpr struct {
    uint32_t Msg;
    uint16_t Key;
  } kKeys[] = {{WM_CUT, 'X'}, {WM_COPY, 'C'}, {WM_PASTE, 'V'}};
  for (const auto& k : kKeys)
    if (k.Msg == Message.Msg) CtrlKey(k.Key);
  Invalidate();
}

// ================================================================================
// Keys
// ================================================================================

void TIETextControl::KeyPress(char32_t& Key) {
  // Bytes below 32 and 127 are dropped here; Return, Backspace and Delete reach the text through
  // KeyDown. A printable key first deletes any selection and is then stored as the single byte
  // CharToCP1252 gives.
  if (Key < 32 || Key == 127) return;
  if (FSelStart < FSelEnd) DeleteSelection();
  InsertChar(uint8_t(CharToCP1252(Key)));
  Invalidate();
}

void TIETextControl::KeyDown(uint16_t& Key, TShiftState Shift) {
  const bool ctrl = Shift.Contains(TShiftStateItem::ssCtrl);
  const bool extend = Shift.Contains(TShiftStateItem::ssShift);
  // CtrlKey runs only when Ctrl is held. When it consumes the key, the navigation switch is
  // skipped. Otherwise Ctrl turns Left and Right into word steps and Home and End into moves to
  // the whole text's start and end, and Shift extends the selection through MoveCaret.
  if (!(ctrl && CtrlKey(Key))) {
    switch (Key) {
      case VK_BACK: Backspace(); break;
      case VK_DELETE: DeleteForward(); break;
      case VK_RETURN: InsertChar('\n'); break;
      case VK_LEFT: MoveCaret(ctrl ? WordLeft(FCaret) : PreviousCharStart(FCaret), extend); break;
      case VK_RIGHT: MoveCaret(ctrl ? WordRight(FCaret) : NextCharStart(FCaret), extend); break;
      case VK_UP: MoveCaret(RowNeighbour(-1), extend); break;
      case VK_DOWN: MoveCaret(RowNeighbour(1), extend); break;
      case VK_HOME: MoveCaret(ctrl ? 0 : LineStart(FCaret), extend); break;
      case VK_END: MoveCaret(ctrl ? Length() : LineEnd(FCaret), extend); break;
      default: break;
    }
  }
  // The control is repainted after every key, handled or not, and the base KeyDown still runs
  // afterwards.
  Invalidate();
  TCustomControl::KeyDown(Key, Shift);
}

// Returns true when the key was consumed, which makes KeyDown skip its own handling; false lets
// Ctrl+arrow reach the word moves. 'D' clears the selection with the empty range 0..0, and 'X'
// deletes only when CopySelection returns true. The alignment codes match AlignOffset and Place: 1
// is right, 2 is centred, 3 is justified and 0 is left.
bool TIETextControl::CtrlKey(uint16_t Key) {
  switch (Key) {
    case 'A': SetSelection(0, Length()); return true;
    case 'D': SetSelection(0, 0); return true;
    case 'C': CopySelection(); return true;
    case 'X':
      if (CopySelection()) DeleteSelection();
      return true;
    case 'V': Paste(); return true;
    case 'B': ToggleStyle(TFontStyle::fsBold); return true;
    case 'I': ToggleStyle(TFontStyle::fsItalic); return true;
    case 'U': ToggleStyle(TFontStyle::fsUnderline); return true;
    case 'L': SetAlignment(0); return true;
    case 'R': SetAlignment(1); return true;
    case 'E': SetAlignment(2); return true;
    case 'J': SetAlignment(3); return true;
    case 'F': EditFontDialog(); return true;
    case 'G': EditColorDialog(); return true;
    case VK_ADD:
    case VK_F2:
    case VK_OEM_PLUS: GrowFont(); return true;
    case VK_SUBTRACT:
    case VK_F1:
    case VK_OEM_MINUS: ShrinkFont(); return true;
    default: return false;
  }
}

void TIETextControl::Backspace() {
  // A selection is deleted as a whole. Otherwise the character before the caret goes, which is two
  // bytes when it is a lead and trail pair. Bytes are deleted from the highest index down, so each
  // index stays valid; for example, caret 5 with a trail byte at 4 deletes 4 and then 3 and leaves
  // the caret at 3.
  if (FSelStart < FSelEnd) return DeleteSelection();
  if (FCaret == 0) return;
  const int32_t from = PreviousCharStart(FCaret);
  for (int32_t i = FCaret - 1; i >= from; --i) DeleteChar(i);
  FCaret = from;
}

void TIETextControl::DeleteForward() {
  if (FSelStart < FSelEnd) return DeleteSelection();
  // The bytes from NextCharStart(FCaret) - 1 down to the caret are deleted, and the caret stays
  // where it is. At the end of the text NextCharStart returns Length, so nothing is deleted.
  const int32_t to = NextCharStart(FCaret);
  for (int32_t i = to - 1; i >= FCaret; --i) DeleteChar(i);
}

void TIETextControl::MoveCaret(int32_t NewCaret, bool Extend) {
  // Without Shift the selection is cleared. With Shift and no selection, the old caret becomes the
  // other end, so moving from 3 to 7 selects 3..7. With an existing selection, the end that
  // equalled the old caret follows the caret. FormatFromCaret runs after every move.
  const int32_t old = FCaret;
  SetCaret(NewCaret);
  if (!Extend) {
    SetSelection(0, 0);
  } else if (FSelStart == FSelEnd) {
    SetSelection(old, FCaret);
  } else if (old == FSelStart) {
    SetSelection(FCaret, FSelEnd);
  } else {
    SetSelection(FSelStart, FCaret);
  }
  FormatFromCaret();
}

int32_t TIETextControl::PreviousCharStart(int32_t Index) const {
  // Steps back one byte, or two when the byte before Index is a trail byte, so the caret never
  // lands inside a pair; for example, Index 6 with a trail byte at 5 gives 4.
  if (Index <= 0) return 0;
  return IsTrailByte(Index - 1) ? Index - 2 : Index - 1;
}

int32_t TIETextControl::NextCharStart(int32_t Index) const {
  // Steps forward one byte, or two from a lead byte, and stops at Length.
  if (Index >= Length()) return Length();
  return IsLeadByteAt(Index) ? Index + 2 : Index + 1;
}

namespace {
// Any byte above 32 counts as a word byte, including bytes of 128 or more, so spaces, line feeds
// and control bytes are what separate words.
bool IsWordByte(char c) { return uint8_t(c) > 32; }
}  // namespace

int32_t TIETextControl::WordLeft(int32_t Index) const {
  // Skips the separators to the left first, then the word itself, and lands on the word's first
  // byte. In "ab  cd", moving from 4 passes the two spaces and then "ab", and returns 0.
  const String& t = FContent.Text;
  while (Index > 0 && !IsWordByte(t[size_t(Index) - 1])) --Index;
  while (Index > 0 && IsWordByte(t[size_t(Index) - 1])) --Index;
  return Index;
}

int32_t TIETextControl::WordRight(int32_t Index) const {
  // Skips the rest of the current word, then the separators after it, and lands on the start of
  // the next word. In "ab  cd", moving from 0 goes to 2 and then to 4.
  const String& t = FContent.Text;
  while (Index < Length() && IsWordByte(t[size_t(Index)])) ++Index;
  while (Index < Length() && !IsWordByte(t[size_t(Index)])) ++Index;
  return Index;
}

int32_t TIETextControl::LineStart(int32_t Index) const {
  while (Index > 0 && FContent.Text[size_t(Index) - 1] != '\n') --Index;
  return Index;
}

int32_t TIETextControl::LineEnd(int32_t Index) const {
  while (Index < Length() && FContent.Text[size_t(Index)] != '\n') ++Index;
  return Index;
}

int32_t TIETextControl::RowNeighbour(int32_t Direction) const {
  // The caret's row is the last row whose Start is at or before FCaret. When there are no rows or
  // the target row lies outside them, the caret stays put. In the target row, the position whose x
  // is nearest FCaretX wins; trail bytes are skipped, and ties keep the earlier position because
  // the comparison uses >=.
  size_t row = 0;
  for (size_t r = 0; r < FRows.size(); ++r)
    if (FRows[r].Start <= FCaret) row = r;
  const auto target = int64_t(row) + Direction;
  if (FRows.empty() || target < 0 || target >= int64_t(FRows.size())) return FCaret;
  const int32_t from = FRows[size_t(target)].Start;
  const int32_t to = size_t(target) + 1 < FRows.size() ? FRows[size_t(target) + 1].Start : Length();
  int32_t best = from, bestDistance = INT32_MAX;
  // The last row also offers the end of the text, i == Length. A position that was not laid out
  // takes the right edge of the character before it, or 0 at index 0.
  for (int32_t i = from; i < to || (i == to && to == Length()); ++i) {
    const int32_t x = i < Length() && FCharX[size_t(i)] >= 0 ? FCharX[size_t(i)]
                      : i > 0                                ? FCharX[size_t(i) - 1] + FCharWidth[size_t(i) - 1]
                                                             : 0;
    if (IsTrailByte(i) || std::abs(x - FCaretX) >= bestDistance) continue;
    best = i;
    bestDistance = std::abs(x - FCaretX);
  }
  return best;
}

void TIETextControl::EditFontDialog() {
  // In single-format mode every character uses FFont, so the dialog is not offered. The dialog
  // starts from the current format: the stored name converted from CP1252 to UTF-8, the height,
  // the style bits indexed by the TFontStyle ordinal, and the colour. ApplyFont runs only when
  // Execute returns true.
  if (FSingleFormat) return;
  auto dialog = std::make_unique<TFontDialog>(nullptr);
  TFont* font = dialog->Font();
  font->SetName(CP1252ToUTF8(FCurrentFormat.Name()));
  font->SetHeight(FCurrentFormat.Height);
  TFontStyles style;
  for (TFontStyle s : {TFontStyle::fsBold, TFontStyle::fsItalic, TFontStyle::fsUnderline, TFontStyle::fsStrikeOut})
    if ((FCurrentFormat.Style & (1u << static_cast<int>(s))) != 0) style.Include(s);
  font->SetStyle(style);
  font->SetColor(FCurrentFormat.Color);
  if (dialog->Execute()) ApplyFont(font);
}

void TIETextControl::EditColorDialog() {
  // As with the font dialog, this is skipped in single-format mode. SetBackground runs only when
  // the dialog is confirmed.
  if (FSingleFormat) return;
  auto dialog = std::make_unique<TColorDialog>(nullptr);
  dialog->SetColor(FCurrentFormat.BackColor);
  if (dialog->Execute()) SetBackground(dialog->Color());
}

void TIETextControl::SetSingleFormat(bool Value) {
  // The layout then takes FFont and FDefaultAlignment for every character, so the text is
  // repainted.
  FSingleFormat = Value;
  Invalidate();
}

// ================================================================================
// Mouse
// ================================================================================

void TIETextControl::CaretFromPoint(int32_t X, int32_t Y) {
  // With no rows laid out yet, the caret does not move. The row is the last one whose Top lies
  // above Y, so a point above the first row maps to row 0.
  if (FRows.empty()) return;
  size_t row = 0;
  for (size_t r = 0; r < FRows.size(); ++r)
    if (FRows[r].Top < Y) row = r;
  const int32_t from = FRows[row].Start;
  int32_t to = row + 1 < FRows.size() ? FRows[row + 1].Start : Length();
  if (to > from && to <= Length() && row + 1 < FRows.size()) --to;  // before the line feed or the wrap
  int32_t caret = to;
  // The caret goes before the first laid-out character whose horizontal middle lies right of X;
  // when there is none, it goes to `to`. For example, with a character at 12 of width 8, its
  // middle is 16, so X = 15 lands before it and X = 16 passes it.
  for (int32_t i = from; i < to; ++i)
    if (FCharX[size_t(i)] >= 0 && FCharX[size_t(i)] + FCharWidth[size_t(i)] / 2 > X) {
      caret = i;
      break;
    }
  caret = std::max(caret, 0);
  // A caret on a trail byte moves back to the pair's lead byte, and an unchanged caret skips
  // FormatFromCaret.
  if (IsTrailByte(caret)) --caret;
  if (caret == FCaret) return;
  FCaret = caret;
  FormatFromCaret();
}

void TIETextControl::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // OnEnter or OnExit of the focus may free the control.
  if (CanFocus() && !Survives([this] { SetFocus(); })) return;
  // A double click's press changes nothing here. Shift-click selects from the last plain press
  // point to the click: both points go through CaretFromPoint, so the anchor index is read after
  // the first call. A plain press records the anchor, clears the selection and places the caret.
  if (Shift.Contains(TShiftStateItem::ssDouble)) {
    // The press of a double click: DblClick has chosen the word already.
  } else if (Shift.Contains(TShiftStateItem::ssShift)) {
    CaretFromPoint(FAnchor.X, FAnchor.Y);
    const int32_t anchor = FCaret;
    CaretFromPoint(X, Y);
    SetSelection(anchor, FCaret);
  } else {
    FAnchor = TPoint{X, Y};
    SetSelection(0, 0);
    CaretFromPoint(X, Y);
  }
  // When CursorMoved returns false, the base handler is not called.
  if (!CursorMoved()) return;
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TIETextControl::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  if (Shift.Contains(TShiftStateItem::ssLeft)) {
    // While the left button is held, the selection is rebuilt from the stored press point to the
    // pointer on each move, just as with Shift-click.
    CaretFromPoint(FAnchor.X, FAnchor.Y);
    const int32_t anchor = FCaret;
    CaretFromPoint(X, Y);
    SetSelection(anchor, FCaret);
    if (!CursorMoved()) return;
  }
  TCustomControl::MouseMove(Shift, X, Y);
}

void TIETextControl::DblClick() {
  // The caret's word is widened both ways over word bytes and selected, with the caret placed at
  // its end. Between two separators the selection is empty.
  int32_t start = FCaret, end = FCaret;
  while (start > 0 && IsWordByte(FContent.Text[size_t(start) - 1])) --start;
  while (end < Length() && IsWordByte(FContent.Text[size_t(end)])) ++end;
  SetSelection(start, end);
  FCaret = end;
  if (!CursorMoved()) return;
  TCustomControl::DblClick();
}

bool TIETextControl::CursorMoved() {
  // Repaints the control, then returns FireEvent's result for OnCursorMoved; the mouse handlers
  // stop when it is false.
  Invalidate();
  return FireEvent(OnCursorMoved, this);
}
