// The native "Edit" class: single- and multi-line text editing with
// selection, one level of undo, the clipboard, and colours from the parent.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/gui/syscolors.h"
#include "platform/gui/text.h"
#include "platform/gui/win_caret.h"
#include "platform/gui/win_clipboard.h"
#include "platform/gui/win_menus.h"
#include "platform/gui/win_paint.h"
#include "platform/gui/win_scrollbars.h"
#include "platform/vcl/messages.h"
#include "platform/vcl/stdctrls_internal.h"
#include "platform/vcl/stdctrls_native.h"
#include "platform/rtl/strings.h"
#include "platform/gui/dcscope.h"

namespace {

// Runs the window procedure of a text edit control that keeps its whole text as UTF-8 bytes in a
// TEditState, allocated on WM_NCCREATE and deleted on WM_NCDESTROY. After creation, WM_SETTEXT,
// ReplaceSelection and DoUndo change the text through ChangeText, which re-runs Layout, scrolls
// the caret into view, repaints and sends EN_UPDATE then EN_CHANGE. Layout fills X with per-byte
// pixel offsets and Lines with byte ranges, and hit-testing, caret placement, scrolling and Paint
// read only those two. So Layout has to run after any change of text, font, style, margins or
// format rectangle before they are used. Keys, mouse, clipboard and EM_ messages turn into
// selection moves through SetSel or MoveCaret, or into ReplaceSelection.
constexpr int32_t kMaxLimit = 0x7FFFFFFE;

// ukTyping lets a run of typed keys and deletions share one undo snapshot, because SaveUndo skips
// saving while the kind stays ukTyping. ukClosed makes the next edit take a fresh snapshot.
// ukOther marks a snapshot taken for a cut, paste, clear or replace, and it is closed once that
// change is done.
enum TUndoKind { ukClosed, ukTyping, ukOther };

// One displayed line as the byte range [Start, End) of Text. Lines wrapped out of one paragraph
// follow each other with no gap (the next Start equals this End). A hard break leaves its CR
// and/or LF bytes between two lines, in neither of them.
struct TEditLine {
  int32_t Start = 0;
  int32_t End = 0;  // excludes the line break
  // Its paragraph is no valid UTF-8 and shows byte by byte in Windows-1252.
  bool Cp1252 = false;
};

// All state of one window, reached through window long 0. Anchor and Caret are byte offsets at
// character starts, and the selection lies between them in either order. The Undo fields hold one
// snapshot that DoUndo swaps with the current text, so a second undo redoes. Creating silences
// notifications until WM_CREATE has finished.
struct TEditState {
  String Text;
  int32_t Anchor = 0;
  int32_t Caret = 0;
  bool CanUndo = false;
  TUndoKind UndoKind = ukClosed;
  String UndoText;
  int32_t UndoAnchor = 0;
  int32_t UndoCaret = 0;
  // A limit on the text's size in bytes. EM_LIMITTEXT with 0 restores this maximum.
  int32_t Limit = kMaxLimit;
  // The margins in pixels inset the client rectangle only while HasRect is false, that is, while
  // no EM_SETRECT rectangle is set.
  int32_t LeftMargin = 1;
  int32_t RightMargin = 1;
  bool HasRect = false;
  TRect Rect;
  HFONT Font = nullptr;
  bool Focused = false;
  bool Modified = false;
  bool Captured = false;
  bool Creating = true;
  char32_t PasswordChar = U'*';
  // A caret at a soft break shows at the end of the line before rather
  // than at the start of the next: End, a click past a line's end and a
  // key typed there leave it on the line the user was on.
  bool CaretAtLineEnd = false;
  // ScrollX is the horizontal scroll in pixels. FirstLine is the index of the top visible line.
  int32_t ScrollX = 0;
  int32_t FirstLine = 0;
  std::vector<TEditLine> Lines;
  // The x of every byte position from the start of its paragraph, as the
  // text shows in the font (password characters too), measured once per
  // layout; a byte inside a character has the x of the character's end.
  // Placing the caret, hit-testing and painting read it rather than
  // measuring the text again.
  std::vector<int32_t> X;
};

// ---- UTF-8 positions ----
bool IsTrail(char c) { return (uint8_t(c) & 0xC0) == 0x80; }
// Clamps p into [0, size] and then backs up over UTF-8 continuation bytes, so the result is a
// character start. For a two-byte character at bytes 1 and 2, p = 2 snaps back to 1. The end of
// the text (p == size) is kept as it is.
int32_t Snap(const String& t, int32_t p) {
  p = std::clamp<int32_t>(p, 0, int32_t(t.size()));
  while (p > 0 && p < int32_t(t.size()) && IsTrail(t[size_t(p)])) --p;
  return p;
}
// Steps over one whole character: the lead byte, then any continuation bytes. At or past the end
// it answers the size.
int32_t NextPos(const String& t, int32_t p) {
  if (p >= int32_t(t.size())) return int32_t(t.size());
  ++p;
  while (p < int32_t(t.size()) && IsTrail(t[size_t(p)])) ++p;
  return p;
}
// Steps back over one whole character to its lead byte, stopping at 0.
int32_t PrevPos(const String& t, int32_t p) {
  if (p <= 0) return 0;
  --p;
  while (p > 0 && IsTrail(t[size_t(p)])) --p;
  return p;
}
String EncodeUtf8(char32_t c) {
  String s;
  AppendUTF8(s, c);
  return s;
}
// Word movement and word selection treat CR and LF as blanks, so a word never runs across a line
// break.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The style is read on every call, so a style change made with SetWindowLong takes effect at once,
// with nothing cached to refresh.
uint32_t Style(HWND h) { return uint32_t(GetWindowLong(h, GWL_STYLE)); }
bool Multi(HWND h) { return (Style(h) & ES_MULTILINE) != 0; }
bool ReadOnly(HWND h) { return (Style(h) & ES_READONLY) != 0; }
// A multi-line edit is never masked, even when ES_PASSWORD is set.
bool Password(HWND h) { return (Style(h) & ES_PASSWORD) != 0 && !Multi(h); }

// A screen DC with the edit's font selected.
class TMeasureDC {
 public:
  // Saves the DC's state before selecting the font and restores it before the release, so the
  // window's DC keeps no font change after a measurement.
  TMeasureDC(HWND h, HFONT font) : FWnd(h) {
    FDC = GetDC(h);
    FSaved = SaveDC(FDC);
    if (font != nullptr) SelectObject(FDC, font);
  }
  ~TMeasureDC() {
    RestoreDC(FDC, FSaved);
    ReleaseDC(FWnd, FDC);
  }
  HDC DC() const { return FDC; }

 private:
  HWND FWnd;
  HDC FDC;
  int32_t FSaved;
};

// At least 1, so VisibleLines and PosFromPoint can divide by the result without dividing by zero.
// Each call opens and releases a DC.
int32_t LineHeight(HWND h, TEditState* s) {
  TMeasureDC m(h, s->Font);
  TEXTMETRIC tm;
  GetTextMetrics(m.DC(), &tm);
  return std::max<int32_t>(1, tm.tmHeight);
}

// What is shown for text[a, b): password characters per character.
String Shown(HWND h, TEditState* s, int32_t a, int32_t b) {
  // In a password edit the mask is repeated once per character, not once per byte, so a three-byte
  // character shows as one mask.
  String part = s->Text.substr(size_t(a), size_t(b - a));
  if (!Password(h)) return part;
  String mask = EncodeUtf8(s->PasswordChar), r;
  for (int32_t p = 0; p < int32_t(part.size()); p = NextPos(part, p)) r += mask;
  return r;
}

int32_t Width(HDC dc, const String& text) {
  if (text.empty()) return 0;
  TSize sz;
  GetTextExtentPoint32(dc, text.c_str(), int32_t(text.size()), &sz);
  return sz.cx;
}

// An EM_SETRECT rectangle wins. Otherwise the client rectangle is inset by the margins, and Right
// is clamped so the width is never negative. For example, a client area 100 wide with margins 1
// and 1 gives Left 1 and Right 99.
TRect FormatRect(HWND h, TEditState* s) {
  if (s->HasRect) return s->Rect;
  TRect r;
  GetClientRect(h, &r);
  r.Left += s->LeftMargin;
  r.Right -= s->RightMargin;
  if (r.Right < r.Left) r.Right = r.Left;
  return r;
}

// s->X over the paragraph [p, e) in one pass of advances.
void MeasureParagraph(HWND h, TEditState* s, HDC dc, int32_t p, int32_t e) {
  // x[0] is 0, and x[k] becomes the extent of the paragraph's first k bytes. For plain text,
  // GetTextExtentExPoint writes these cumulative extents into x[1..e-p]. For a password edit, each
  // lead byte adds one mask width and continuation bytes repeat the same value; the product is
  // capped at INT32_MAX. With a mask 8 wide, "ab" gives 0, 8, 16.
  int32_t* x = s->X.data() + p;
  x[0] = 0;
  if (e == p) return;
  if (!Password(h)) {
    GetTextExtentExPoint(dc, s->Text.data() + p, e - p, 0, nullptr, x + 1, nullptr);
    return;
  }
  const int64_t mask = Width(dc, EncodeUtf8(s->PasswordChar));
  int64_t chars = 0;
  for (int32_t q = p; q < e; ++q) {
    if (!IsTrail(s->Text[size_t(q)])) ++chars;
    x[q - p + 1] = int32_t(std::min<int64_t>(chars * mask, INT32_MAX));
  }
}

// The last position in [a, e] whose x from a is at most Room.
int32_t LastWithin(const TEditState* s, int32_t a, int32_t e, int64_t Room) {
  // upper_bound finds the first position whose x exceeds X[a] + Room, and one before it is the
  // last that fits. This relies on X being non-decreasing within [a, e]. With Room of 0 or more
  // the answer is at least a.
  const int64_t limit = int64_t(s->X[size_t(a)]) + Room;
  const auto first = s->X.begin() + a, last = s->X.begin() + e + 1;
  return int32_t(std::upper_bound(first, last, limit, [](int64_t v, int32_t x) { return v < x; }) - s->X.begin()) - 1;
}

// Breaks the paragraph [p, e) into lines of at most Width pixels, each
// after the last blank that fits, else after the most characters that fit
// (at least one).
void WrapParagraph(TEditState* s, int32_t p, int32_t e, int32_t Width, bool Cp1252) {
  // Keeps cutting lines while the rest of the paragraph is wider than Width. fit is at least one
  // character past a, so a glyph wider than the rectangle still moves on. Only a space counts as a
  // break point, and the space stays at the end of the earlier line. Example with 10-pixel
  // characters, "aa bb" and Width 35: the rest is 50 wide, LastWithin gives 3, t[2] is a space, so
  // the lines are [0,3) and [3,5).
  const String& t = s->Text;
  int32_t a = p;
  while (a < e && s->X[size_t(e)] - s->X[size_t(a)] > Width) {
    const int32_t fit = std::max(Snap(t, LastWithin(s, a, e, Width)), NextPos(t, a));
    int32_t brk = fit;
    for (int32_t q = fit; q > a; --q)
      if (t[size_t(q - 1)] == ' ') {
        brk = q;
        break;
      }
    s->Lines.push_back(TEditLine{a, brk, Cp1252});
    a = brk;
  }
  s->Lines.push_back(TEditLine{a, e, Cp1252});
}

// Breaks the text into lines. The text is measured again unless only the
// width changed (Remeasure false) and it was measured already.
void Layout(HWND h, TEditState* s, bool Remeasure = true) {
  // X holds one entry per byte plus one for the end of the text.
  s->Lines.clear();
  const String& t = s->Text;
  const int32_t n = int32_t(t.size());
  // Remeasuring is forced whenever X's size no longer matches the text, since a changed text
  // invalidates every offset.
  const bool measure = Remeasure || s->X.size() != size_t(n) + 1;
  if (measure) s->X.assign(size_t(n) + 1, 0);
  TMeasureDC m(h, s->Font);
  const uint32_t style = Style(h);
  // Only a multi-line edit wraps, and only when it has neither ES_AUTOHSCROLL nor a horizontal
  // scroll bar.
  const bool wrap = Multi(h) && (style & (ES_AUTOHSCROLL | WS_HSCROLL)) == 0;
  const int32_t width = FormatRect(h, s).Width();
  int32_t p = 0;
  for (;;) {
    int32_t e = p;
    if (Multi(h))
      while (e < n && t[size_t(e)] != '\r' && t[size_t(e)] != '\n') ++e;
    else
      e = n;
    if (measure) MeasureParagraph(h, s, m.DC(), p, e);
    // Each paragraph is checked on its own, so one byte sequence that is not valid UTF-8 switches
    // only its own paragraph's lines to Windows-1252 display.
    const bool cp1252 = !IsValidUTF8(std::string_view(t).substr(size_t(p), size_t(e - p)));
    // A zero-width rectangle leaves paragraphs unwrapped, so WrapParagraph always gets a positive
    // width.
    if (wrap && width > 0)
      WrapParagraph(s, p, e, width, cp1252);
    else
      s->Lines.push_back(TEditLine{p, e, cp1252});
    if (e >= n) break;
    // CR LF counts as one break of two bytes. A lone CR or a lone LF counts as a break of one
    // byte.
    p = e + ((t[size_t(e)] == '\r' && e + 1 < n && t[size_t(e + 1)] == '\n') ? 2 : 1);
    // The break bytes take the x of the paragraph's end, so clamping a position to a line's End
    // and measuring a break byte give the same x. X starts over at 0 for each paragraph; it is not
    // monotone across the whole text, only within a line.
    for (int32_t q = e + 1; q < p; ++q) s->X[size_t(q)] = s->X[size_t(e)];
    // Text ending with a break gets an empty last line at n, so a caret after the final break has
    // a line. For "a\r\n", the lines are [0,1) and [3,3). Empty text gets the single line [0,0),
    // so Layout always leaves at least one line.
    if (p >= n) {
      s->Lines.push_back(TEditLine{n, n});
      break;
    }
  }
}

// Lines start after one another: a position belongs to the last line that
// starts at or before it (a soft break's position begins the next line).
int32_t LineOf(TEditState* s, int32_t pos) {
  const auto after = std::upper_bound(s->Lines.begin(), s->Lines.end(), pos,
                                      [](int32_t p, const TEditLine& l) { return p < l.Start; });
  return std::max<int32_t>(0, int32_t(after - s->Lines.begin()) - 1);
}

// The line ends where the next one starts: a soft break of a wrapped paragraph.
bool EndsSoftly(const TEditState* s, int32_t line) {
  return line + 1 < int32_t(s->Lines.size()) && s->Lines[size_t(line + 1)].Start == s->Lines[size_t(line)].End;
}

// Whether pos, found on the line, shows at the line's end (a soft break)
// rather than at the next line's start.
bool AtSoftEnd(const TEditState* s, int32_t line, int32_t pos) {
  return pos == s->Lines[size_t(line)].End && EndsSoftly(s, line);
}

// The line the caret shows on.
int32_t CaretLine(TEditState* s) {
  // With CaretAtLineEnd set, a caret equal to the End of the line before, which wraps softly into
  // this one, shows on that earlier line.
  const int32_t line = LineOf(s, s->Caret);
  return s->CaretAtLineEnd && line > 0 && AtSoftEnd(s, line - 1, s->Caret) ? line - 1 : line;
}

// Both ends lie in one paragraph, so the difference of their X values is the pixel width.
int32_t LineWidth(const TEditState* s, int32_t line) {
  const TEditLine& l = s->Lines[size_t(line)];
  return s->X[size_t(l.End)] - s->X[size_t(l.Start)];
}

// The x of the line's first character relative to the format rectangle.
int32_t LineX0(HWND h, TEditState* s, int32_t line) {
  // The low two style bits hold the alignment. A right-aligned line gets all the free space and a
  // centred line half of it. For example, a width of 100 and a line of 40, centred, starts at 30.
  // A line wider than the rectangle gets negative free space and shifts left.
  const uint32_t align = Style(h) & 3;
  if (align == ES_LEFT) return 0;
  const int32_t free = FormatRect(h, s).Width() - LineWidth(s, line);
  return align == ES_CENTER ? free / 2 : free;
}

// The x of a position of the line relative to the format rectangle.
int32_t XInLine(HWND h, TEditState* s, int32_t line, int32_t pos) {
  const TEditLine& l = s->Lines[size_t(line)];
  // pos is clamped to the line's End, so break bytes and a soft-break position measure as the
  // line's end.
  return LineX0(h, s, line) + s->X[size_t(std::min(pos, l.End))] - s->X[size_t(l.Start)];
}

int32_t XOf(HWND h, TEditState* s, int32_t pos) { return XInLine(h, s, LineOf(s, pos), pos); }
int32_t CaretX(HWND h, TEditState* s) { return XInLine(h, s, CaretLine(s), s->Caret); }

// The first position of the line whose character's middle lies right of
// x, else the line's end: a binary search over the measured positions.
int32_t PosFromX(HWND h, TEditState* s, int32_t line, int32_t x) {
  const TEditLine& l = s->Lines[size_t(line)];
  int32_t lo = l.Start, hi = l.End;
  while (lo < hi) {
    const int32_t q = Snap(s->Text, lo + (hi - lo) / 2), nq = NextPos(s->Text, q);
    if (x < (XInLine(h, s, line, q) + XInLine(h, s, line, nq)) / 2)
      hi = q;
    else
      lo = nq;
  }
  return lo;
}

int32_t VisibleLines(HWND h, TEditState* s) {
  return std::max<int32_t>(1, FormatRect(h, s).Height() / LineHeight(h, s));
}

// A position found on a line and whether it shows at that line's end.
struct TLinePos {
  int32_t Pos;
  bool AtLineEnd;
};
// Pairs a hit on a line with the flag that keeps the caret on that line when the hit lands on a
// soft break.
TLinePos OnLine(HWND h, TEditState* s, int32_t line, int32_t x) {
  const int32_t pos = PosFromX(h, s, line, x);
  return TLinePos{pos, AtSoftEnd(s, line, pos)};
}

// A single-line edit always hits line FirstLine. Integer division truncates toward zero, so a
// point above the rectangle subtracts 1: y = -5 lands on the line above FirstLine. ScrollX turns
// the client x back into unscrolled line coordinates.
TLinePos PosFromPoint(HWND h, TEditState* s, TPoint p) {
  TRect r = FormatRect(h, s);
  int32_t line = s->FirstLine;
  if (Multi(h)) line = s->FirstLine + (p.Y - r.Top) / LineHeight(h, s) - (p.Y < r.Top ? 1 : 0);
  line = std::clamp<int32_t>(line, 0, int32_t(s->Lines.size()) - 1);
  return OnLine(h, s, line, p.X - r.Left + s->ScrollX);
}

// Only a multi-line edit has scroll bars. The vertical range counts lines with a page of visible
// lines. The horizontal range is the widest line in pixels with a page of the rectangle's width. A
// host may add its own flags to fMask. The widest line is recomputed over all lines on every call.
void UpdateScrollInfo(HWND h, TEditState* s) {
  if (!Multi(h)) return;
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  if (TEditHost* host = StdEditHost(h)) si.fMask |= host->EditScrollFlags(h);
  si.nMin = 0;
  si.nMax = int32_t(s->Lines.size()) - 1;
  si.nPage = uint32_t(VisibleLines(h, s));
  si.nPos = s->FirstLine;
  SetScrollInfo(h, SB_VERT, &si, true);
  int32_t widest = 0;
  for (size_t i = 0; i < s->Lines.size(); ++i) widest = std::max(widest, LineWidth(s, int32_t(i)));
  si.nMax = std::max<int32_t>(0, widest - 1);
  si.nPage = uint32_t(std::max<int32_t>(0, FormatRect(h, s).Width()));
  si.nPos = s->ScrollX;
  SetScrollInfo(h, SB_HORZ, &si, true);
}

// The caret exists only between WM_SETFOCUS and WM_KILLFOCUS, so nothing is moved without focus.
void UpdateCaret(HWND h, TEditState* s) {
  if (!s->Focused) return;
  TRect r = FormatRect(h, s);
  const int32_t line = CaretLine(s);
  SetCaretPos(r.Left + CaretX(h, s) - s->ScrollX, r.Top + (line - s->FirstLine) * LineHeight(h, s));
}

// Scrolls by as little as shows the caret, then refreshes the scroll bars and the caret.
// Repainting is the caller's.
void ScrollToCaret(HWND h, TEditState* s) {
  TRect r = FormatRect(h, s);
  const int32_t width = r.Width();
  const uint32_t style = Style(h);
  if (Multi(h)) {
    const int32_t line = CaretLine(s), vis = VisibleLines(h, s);
    // Vertically, a caret above the view becomes the top line and a caret below it becomes the
    // bottom line.
    if (line < s->FirstLine) s->FirstLine = line;
    if (line >= s->FirstLine + vis) s->FirstLine = line - vis + 1;
    // The box stays filled: a layout with fewer lines (a long paste
    // rewrapped wider) leaves no empty rows below the last line while
    // lines above it are hidden.
    s->FirstLine = std::clamp<int32_t>(s->FirstLine, 0, std::max<int32_t>(0, int32_t(s->Lines.size()) - vis));
  }
  // Horizontal scrolling jumps by a quarter of the width, so typing does not scroll at every
  // character. With width 200, ScrollX 0 and the caret at 250, ScrollX becomes 250 - 200 + 50 =
  // 100, leaving the caret at 150. A caret at 80 with ScrollX 100 gives max(0, 30) = 30.
  if ((style & ES_AUTOHSCROLL) != 0 || (Multi(h) && (style & WS_HSCROLL) != 0)) {
    const int32_t x = CaretX(h, s);
    if (x < s->ScrollX) s->ScrollX = std::max<int32_t>(0, x - width / 4);
    if (x >= s->ScrollX + width) s->ScrollX = x - width + std::max<int32_t>(1, width / 4);
  } else {
    // Without horizontal scrolling the offset is reset, so nothing stays scrolled after a style
    // change.
    s->ScrollX = 0;
  }
  UpdateScrollInfo(h, s);
  UpdateCaret(h, s);
}

// The whole client area is invalidated with its background erased.
void Redraw(HWND h) { InvalidateRect(h, nullptr, true); }

// Nothing is sent while Creating. A host can refuse each code separately.
void Notify(HWND h, TEditState* s, uint32_t code) {
  TEditHost* host = StdEditHost(h);
  if (!s->Creating && (host == nullptr || host->EditNotifies(h, code))) StdNotifyParent(h, code);
}

// The background brush with the DC's colours set: the host's, else the parent's.
HBRUSH EditColors(HWND h, bool readOnly, HDC dc) {
  // A read-only or disabled edit asks with WM_CTLCOLORSTATIC, so its parent can colour it apart. A
  // null brush makes Paint fall back to system colours.
  if (TEditHost* host = StdEditHost(h)) return host->EditColors(h, dc);
  return StdCtlColor(h, readOnly ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, dc);
}

// Snaps both ends to character starts. It neither closes the typing undo nor notifies; MoveCaret
// and EM_SETSEL close the undo themselves.
void SetSel(HWND h, TEditState* s, int32_t anchor, int32_t caret, bool atLineEnd = false) {
  s->Anchor = Snap(s->Text, anchor);
  s->Caret = Snap(s->Text, caret);
  s->CaretAtLineEnd = atLineEnd;
  ScrollToCaret(h, s);
  Redraw(h);
}

// Replaces the whole text (undo and notifications are the caller's). A caret
// after inserted text (AfterInsert) stays on the line of its last character.
// A handler of the notifications may destroy the window, the state with it:
// false then, and the caller touches neither.
bool ChangeText(HWND h, TEditState* s, String text, int32_t anchor, int32_t caret, bool AfterInsert = false) {
  // Modified is set here. WM_SETTEXT clears it again only if the window survives the
  // notifications.
  s->Text = std::move(text);
  s->Modified = true;
  Layout(h, s);
  s->Anchor = Snap(s->Text, anchor);
  s->Caret = Snap(s->Text, caret);
  s->CaretAtLineEnd = AfterInsert;
  ScrollToCaret(h, s);
  Redraw(h);
  Notify(h, s, EN_UPDATE);
  if (!IsWindow(h)) return false;
  Notify(h, s, EN_CHANGE);
  return IsWindow(h);
}

// Within a typing run only the first edit saves a snapshot. Typing "abc" saves before 'a', so an
// undo restores the text from before 'a'. A move, click or selection change closes the run.
void SaveUndo(TEditState* s, TUndoKind kind) {
  if (kind == ukTyping && s->UndoKind == ukTyping) return;
  s->UndoText = s->Text;
  s->UndoAnchor = s->Anchor;
  s->UndoCaret = s->Caret;
  s->CanUndo = true;
  s->UndoKind = kind;
}

// Replaces the selection with text, within the limit. Answers whether anything changed.
bool ReplaceSelection(HWND h, TEditState* s, String text, TUndoKind undo, bool canUndo = true) {
  // A single-line edit keeps only what comes before the first line break of the new text.
  if (!Multi(h)) {
    const size_t br = text.find_first_of("\r\n");
    if (br != String::npos) text.resize(br);
  }
  const uint32_t style = Style(h);
  // Only ASCII bytes change case, so the bytes of multi-byte characters stay untouched.
  if ((style & (ES_UPPERCASE | ES_LOWERCASE)) != 0)
    for (char& c : text)
      if (uint8_t(c) < 0x80)
        c = char((style & ES_UPPERCASE) != 0 ? std::toupper(uint8_t(c)) : std::tolower(uint8_t(c)));
  const int32_t a = std::min(s->Anchor, s->Caret), b = std::max(s->Anchor, s->Caret);
  // room is the limit minus the text that stays after the selection goes. With a limit of 10, 8
  // bytes of text and 2 selected, room is 4, and 6 pasted bytes are cut to 4 (snapped back to a
  // character start).
  const int32_t room = s->Limit - (int32_t(s->Text.size()) - (b - a));
  if (int32_t(text.size()) > room) {
    text.resize(size_t(Snap(text, std::max<int32_t>(0, room))));
    Notify(h, s, EN_MAXTEXT);
    // If the cut leaves nothing to insert and there is no selection, nothing changes. With a
    // selection, the selection is still deleted.
    if (!IsWindow(h) || (text.empty() && a == b)) return false;
  }
  if (text.empty() && a == b) return false;
  // A replace that may not be undone (EM_REPLACESEL with wParam 0) also drops the earlier
  // snapshot.
  if (canUndo)
    SaveUndo(s, undo);
  else
    s->CanUndo = false, s->UndoKind = ukClosed;
  String t = s->Text.substr(0, size_t(a)) + text + s->Text.substr(size_t(b));
  const int32_t caret = a + int32_t(text.size());
  // The caret goes after the inserted text, kept on the line it was typed on when that ends at a
  // soft break. A ukOther snapshot is closed afterwards, but only if the window still exists, so
  // the next key takes its own snapshot.
  if (ChangeText(h, s, std::move(t), caret, caret, !text.empty()) && undo == ukOther) s->UndoKind = ukClosed;
  return true;
}

String SelectedText(TEditState* s) {
  const int32_t a = std::min(s->Anchor, s->Caret), b = std::max(s->Anchor, s->Caret);
  return s->Text.substr(size_t(a), size_t(b - a));
}

// Puts the UTF-8 bytes with their terminator on the clipboard as CF_TEXT. After SetClipboardData
// the system owns the memory block, so it is not freed here.
void ClipboardPut(HWND h, const String& text) {
  if (!OpenClipboard(h)) return;
  EmptyClipboard();
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  if (mem != 0) {
    std::memcpy(GlobalLock(mem), text.c_str(), text.size() + 1);
    GlobalUnlock(mem);
    SetClipboardData(CF_TEXT, mem);
  }
  CloseClipboard();
}

// The length is bounded by the block's size, so a block without a terminator ends at the block's
// end.
String ClipboardGet(HWND h) {
  String r;
  if (!OpenClipboard(h)) return r;
  if (HGLOBAL mem = GetClipboardData(CF_TEXT)) {
    const char* p = static_cast<const char*>(GlobalLock(mem));
    if (p != nullptr) r.assign(p, strnlen(p, GlobalSize(mem)));
    GlobalUnlock(mem);
  }
  CloseClipboard();
  return r;
}

// A password edit never copies. An empty selection leaves the clipboard as it was.
void DoCopy(HWND h, TEditState* s) {
  if (Password(h) || s->Anchor == s->Caret) return;
  ClipboardPut(h, SelectedText(s));
}

void DoCut(HWND h, TEditState* s) {
  if (Password(h) || ReadOnly(h) || s->Anchor == s->Caret) return;
  ClipboardPut(h, SelectedText(s));
  ReplaceSelection(h, s, String(), ukOther);
}

// A clipboard without text (a picture, nothing, another program's copy that
// is no text) has nothing to paste: the selection stays, as the menu's
// greyed Paste says.
void DoPaste(HWND h, TEditState* s) {
  if (ReadOnly(h)) return;
  const String text = ClipboardGet(h);
  if (text.empty()) return;
  ReplaceSelection(h, s, text, ukOther);
}

// With an empty selection, ReplaceSelection has nothing to do and answers false.
void DoClear(HWND h, TEditState* s) {
  if (ReadOnly(h)) return;
  ReplaceSelection(h, s, String(), ukOther);
}

// Swaps the snapshot with the current text, so a second undo redoes, and CanUndo stays true. The
// typing run is closed, so the next key saves a fresh snapshot.
void DoUndo(HWND h, TEditState* s) {
  if (!s->CanUndo || ReadOnly(h)) return;
  String text = s->UndoText;
  const int32_t anchor = s->UndoAnchor, caret = s->UndoCaret;
  s->UndoText = s->Text;
  s->UndoAnchor = s->Anchor;
  s->UndoCaret = s->Caret;
  s->UndoKind = ukClosed;
  ChangeText(h, s, std::move(text), anchor, caret);
}

// Skips the blanks to the left, then the word, and lands at the word's start. In "ab cd", position
// 5 goes to 3 and position 3 goes to 0.
int32_t WordLeft(const String& t, int32_t p) {
  while (p > 0 && IsBlank(t[size_t(p - 1)])) --p;
  while (p > 0 && !IsBlank(t[size_t(p - 1)])) --p;
  return p;
}
// Skips the rest of the word, then the blanks, landing at the next word's start or at the end of
// the text.
int32_t WordRight(const String& t, int32_t p) {
  const int32_t n = int32_t(t.size());
  while (p < n && !IsBlank(t[size_t(p)])) ++p;
  while (p < n && IsBlank(t[size_t(p)])) ++p;
  return p;
}

// Moves the caret (extending the selection with Shift); a move closes the typing undo.
void MoveCaret(HWND h, TEditState* s, int32_t pos, bool extend, bool atLineEnd = false) {
  // Any caret move ends a typing run, so the next typing takes a new undo snapshot.
  s->UndoKind = ukClosed;
  SetSel(h, s, extend ? s->Anchor : pos, pos, atLineEnd);
}
void MoveCaret(HWND h, TEditState* s, TLinePos to, bool extend) { MoveCaret(h, s, to.Pos, extend, to.AtLineEnd); }

void KeyDown(HWND h, TEditState* s, uint32_t vk) {
  // Shift and Ctrl are read from the key state at the time this message is handled.
  const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  const String& t = s->Text;
  const int32_t a = std::min(s->Anchor, s->Caret), b = std::max(s->Anchor, s->Caret);
  const int32_t line = CaretLine(s);
  // Up, Down and paging keep the caret's current x and clamp the target line into the existing
  // lines.
  auto lineMove = [&](int32_t delta) {
    const int32_t target = std::clamp<int32_t>(line + delta, 0, int32_t(s->Lines.size()) - 1);
    return OnLine(h, s, target, CaretX(h, s));
  };
  switch (vk) {
    // With a selection and no Shift, Left collapses to the selection's left end. At the start of a
    // line after a hard break, it jumps to the earlier line's End, crossing CR LF in one step. In
    // "ab\r\ncd", a caret at 4 goes to 2.
    case VK_LEFT:
      if (ctrl)
        MoveCaret(h, s, WordLeft(t, s->Caret), shift);
      else if (!shift && a != b)
        MoveCaret(h, s, a, false);
      else
        MoveCaret(h, s,
                  s->Caret > 0 && line > 0 && s->Caret == s->Lines[size_t(line)].Start &&
                          s->Lines[size_t(line - 1)].End < s->Caret
                      ? s->Lines[size_t(line - 1)].End
                      : PrevPos(t, s->Caret),
                  shift);
      break;
    // At the End of a line with a hard break, Right jumps to the next line's Start, crossing the
    // break bytes. At a soft break it steps one character, as elsewhere.
    case VK_RIGHT:
      if (ctrl)
        MoveCaret(h, s, WordRight(t, s->Caret), shift);
      else if (!shift && a != b)
        MoveCaret(h, s, b, false);
      else if (line + 1 < int32_t(s->Lines.size()) && s->Caret == s->Lines[size_t(line)].End && !EndsSoftly(s, line))
        MoveCaret(h, s, s->Lines[size_t(line + 1)].Start, shift);
      else
        MoveCaret(h, s, NextPos(t, s->Caret), shift);
      break;
    case VK_UP:
      if (Multi(h)) MoveCaret(h, s, lineMove(-1), shift);
      break;
    case VK_DOWN:
      if (Multi(h)) MoveCaret(h, s, lineMove(1), shift);
      break;
    case VK_PRIOR:
      if (Multi(h)) MoveCaret(h, s, lineMove(-VisibleLines(h, s)), shift);
      break;
    case VK_NEXT:
      if (Multi(h)) MoveCaret(h, s, lineMove(VisibleLines(h, s)), shift);
      break;
    case VK_HOME: MoveCaret(h, s, ctrl || !Multi(h) ? 0 : s->Lines[size_t(line)].Start, shift); break;
    // On a softly wrapped line, End equals the next line's Start, so the flag keeps the caret
    // shown on the line the user was on.
    case VK_END:
      if (ctrl || !Multi(h))
        MoveCaret(h, s, int32_t(t.size()), shift);
      else
        MoveCaret(h, s, s->Lines[size_t(line)].End, shift, EndsSoftly(s, line));
      break;
    // Shift with Delete cuts by a message to the window. Without a selection, the next character
    // is selected first, with CR LF as one unit; at the end of the text there is nothing to
    // delete. The typing kind joins deletions to the typing run.
    case VK_DELETE:
      if (shift) {
        SendMessage(h, WM_CUT, 0, 0);
      } else if (!ReadOnly(h)) {
        if (a == b) {
          if (b >= int32_t(t.size())) break;
          int32_t e = NextPos(t, b);
          if (t[size_t(b)] == '\r' && e < int32_t(t.size()) && t[size_t(e)] == '\n') ++e;
          s->Anchor = a;
          s->Caret = e;
        }
        ReplaceSelection(h, s, String(), ukTyping);
      }
      break;
    case VK_INSERT:
      // Keyboard clipboard commands go through the window, so a subclass can refuse them.
      if (ctrl) SendMessage(h, WM_COPY, 0, 0);
      if (shift) SendMessage(h, WM_PASTE, 0, 0);
      break;
    default: break;
  }
}

// Code 1 selects all. Codes 3, 22, 24 and 26 send copy, paste, cut and undo to the window, so a
// subclass sees them. Code 8 deletes backward, 13 inserts CR LF and 9 a tab, the last two only in
// a writable multi-line edit.
void Char(HWND h, TEditState* s, char32_t c) {
  switch (c) {
    case 1: SetSel(h, s, 0, int32_t(s->Text.size())); return;
    case 3: SendMessage(h, WM_COPY, 0, 0); return;
    case 22: SendMessage(h, WM_PASTE, 0, 0); return;
    case 24: SendMessage(h, WM_CUT, 0, 0); return;
    case 26: SendMessage(h, WM_UNDO, 0, 0); return;
    case 8: {
      if (ReadOnly(h)) return;
      if (s->Anchor == s->Caret) {
        if (s->Caret == 0) return;
        int32_t p = PrevPos(s->Text, s->Caret);
        // Backspace over an LF preceded by CR deletes both bytes, so no lone CR is left.
        if (s->Text[size_t(p)] == '\n' && p > 0 && s->Text[size_t(p - 1)] == '\r') --p;
        s->Anchor = p;
      }
      ReplaceSelection(h, s, String(), ukTyping);
      return;
    }
    case 13:
      if (!Multi(h) || ReadOnly(h)) return;
      ReplaceSelection(h, s, "\r\n", ukTyping);
      return;
    case 9:
      if (!Multi(h) || ReadOnly(h)) return;
      ReplaceSelection(h, s, "\t", ukTyping);
      return;
    default: break;
  }
  // Other control characters and DEL are dropped. With ES_NUMBER, only typed digits are accepted
  // and anything else beeps.
  if (c < 0x20 || c == 0x7F || ReadOnly(h)) return;
  if ((Style(h) & ES_NUMBER) != 0 && (c < '0' || c > '9')) {
    MessageBeep(0);
    return;
  }
  ReplaceSelection(h, s, EncodeUtf8(c), ukTyping);
}

// Selects the run of non-blanks around pos plus the spaces after it, so in "ab cd" a hit at 1
// selects [0,3).
void SelectWordAt(HWND h, TEditState* s, int32_t pos) {
  const String& t = s->Text;
  int32_t a = pos, b = pos;
  while (a > 0 && !IsBlank(t[size_t(a - 1)])) --a;
  while (b < int32_t(t.size()) && !IsBlank(t[size_t(b)])) ++b;
  while (b < int32_t(t.size()) && t[size_t(b)] == ' ') ++b;
  SetSel(h, s, a, b);
}

// Text of [a, b) of the line as it shows: password characters, or its
// paragraph's bytes read as Windows-1252 when they are no UTF-8.
String ShownPart(HWND h, TEditState* s, const TEditLine& l, int32_t a, int32_t b) {
  // The Windows-1252 conversion is skipped for a password edit, whose masks are already UTF-8.
  String part = Shown(h, s, a, b);
  return l.Cp1252 && !Password(h) ? CP1252ToUTF8(part) : part;
}

// The positions [From, To) of the line whose characters can reach the
// paragraph's x range [Left, Right]: a long line is drawn as far as it shows.
struct TSpan {
  int32_t From, To;
};
// from is the last position whose x is at most Left, not before Start, snapped to a character
// start. to is the first position whose x reaches Right, moved past continuation bytes and clamped
// to End. Left and Right are in the paragraph's X coordinates.
TSpan SpanWithin(const TEditState* s, const TEditLine& l, int64_t Left, int64_t Right) {
  const auto first = s->X.begin() + l.Start, last = s->X.begin() + l.End + 1;
  const auto below = [](int64_t v, int32_t x) { return v < x; };
  const auto above = [](int32_t x, int64_t v) { return x < v; };
  const int32_t from =
      Snap(s->Text, std::max(l.Start, int32_t(std::upper_bound(first, last, Left, below) - s->X.begin()) - 1));
  int32_t to = int32_t(std::lower_bound(first, last, Right, above) - s->X.begin());
  while (to < l.End && IsTrail(s->Text[size_t(to)])) ++to;
  return TSpan{from, std::max(from, std::min(to, l.End))};
}

// Hides the caret and saves the DC while drawing; both are restored on every exit. The colours
// come from the host or parent, else from the system, with grey text when disabled. The whole
// client area is filled, then drawing is clipped to the format rectangle.
void Paint(HWND h, HDC dc, TEditState* s) {
  HideCaret(h);
  auto caret = ScopeExit([&] { ShowCaret(h); });
  auto dcState = SavedDCScope(dc);
  if (s->Font != nullptr) SelectObject(dc, s->Font);
  const bool enabled = IsWindowEnabled(h);
  const bool ro = ReadOnly(h) || !enabled;
  HBRUSH brush = EditColors(h, ro, dc);
  if (brush == nullptr) {
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(ro ? COLOR_BTNFACE : COLOR_WINDOW));
    brush = GetSysColorBrush(ro ? COLOR_BTNFACE : COLOR_WINDOW);
  }
  if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  TRect client;
  GetClientRect(h, &client);
  if (!StdIsNullBrush(brush)) FillRect(dc, client, brush);
  const TRect r = FormatRect(h, s);
  IntersectClipRect(dc, r.Left, r.Top, r.Right, r.Bottom);
  const int32_t lh = LineHeight(h, s);
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  // Room for glyphs reaching out of their cells at the rectangle's sides.
  const int64_t reach = 2 * int64_t(std::max(tm.tmHeight, tm.tmMaxCharWidth)) + 2;
  // The selection shows only with focus, or always with ES_NOHIDESEL.
  const bool showSel = s->Anchor != s->Caret && (s->Focused || (Style(h) & ES_NOHIDESEL) != 0);
  const int32_t sa = std::min(s->Anchor, s->Caret), sb = std::max(s->Anchor, s->Caret);
  // Rows run down from FirstLine and stop at the first row below the rectangle.
  for (int32_t i = s->FirstLine; i < int32_t(s->Lines.size()); ++i) {
    const int32_t y = r.Top + (i - s->FirstLine) * lh;
    if (y >= r.Bottom) break;
    const TEditLine& l = s->Lines[size_t(i)];
    // A position q of the line is drawn at base + X[q].
    const int64_t base = int64_t(r.Left) + LineX0(h, s, i) - s->ScrollX - s->X[size_t(l.Start)];
    const auto xAt = [&](int32_t q) { return int32_t(base + s->X[size_t(q)]); };
    // reach widens the span so that glyphs partly visible at either side are still drawn.
    const TSpan span = SpanWithin(s, l, r.Left - reach - base, r.Right + reach - base);
    const String shown = ShownPart(h, s, l, span.From, span.To);
    TextOut(dc, xAt(span.From), y, shown.c_str(), int32_t(shown.size()));
    if (!showSel) continue;
    // The highlight covers only the selection's part within the drawn span. Break bytes lie in no
    // line and are never highlighted.
    const int32_t a = std::max(sa, span.From), b = std::min(sb, span.To);
    if (a >= b) continue;
    const String part = ShownPart(h, s, l, a, b);
    // The selected part is filled and drawn again in highlight colours over the normal text. The
    // old mode and colours are restored for the next line.
    const int32_t oldMode = SetBkMode(dc, OPAQUE);
    const COLORREF oldText = SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    const COLORREF oldBk = SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
    TRect sel{xAt(a), y, xAt(b), y + lh};
    FillRect(dc, sel, GetSysColorBrush(COLOR_HIGHLIGHT));
    TextOut(dc, xAt(a), y, part.c_str(), int32_t(part.size()));
    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBk);
  }
}

// A point of (-1, -1) comes from the keyboard, so the menu opens at the client area's centre. The
// item ids are message codes, and the chosen one is sent back to this window. With TPM_RETURNCMD
// the choice is returned rather than posted. The window may be destroyed while the menu runs,
// hence the check. Select All is greyed when the text is empty or already wholly selected, and it
// sends EM_SETSEL with 0 and -1, which selects everything.
void ContextMenu(HWND h, TEditState* s, LPARAM lParam) {
  TPoint p = LParamToPoint(lParam);
  if (p.X == -1 && p.Y == -1) {
    TRect c;
    GetClientRect(h, &c);
    p = TPoint{c.Width() / 2, c.Height() / 2};
    ClientToScreen(h, &p);
  }
  const bool ro = ReadOnly(h), sel = s->Anchor != s->Caret, pw = Password(h);
  const bool paste = IsClipboardFormatAvailable(CF_TEXT);
  HMENU menu = CreatePopupMenu();
  auto item = [&](uint32_t id, const char* text, bool enabled) {
    AppendMenu(menu, MF_STRING | (enabled ? 0 : MF_GRAYED), id, text);
  };
  item(WM_UNDO, "&Undo", s->CanUndo && !ro);
  AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
  item(WM_CUT, "Cu&t", sel && !ro && !pw);
  item(WM_COPY, "&Copy", sel && !pw);
  item(WM_PASTE, "&Paste", paste && !ro);
  item(WM_CLEAR, "&Delete", sel && !ro);
  AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
  item(EM_SETSEL, "Select &All",
       !s->Text.empty() &&
           !(sel && std::min(s->Anchor, s->Caret) == 0 && std::max(s->Anchor, s->Caret) == int32_t(s->Text.size())));
  const int32_t cmd = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_RIGHTBUTTON, p.X, p.Y, 0, h, nullptr);
  DestroyMenu(menu);
  if (cmd == 0 || !IsWindow(h)) return;
  if (uint32_t(cmd) == EM_SETSEL)
    SendMessage(h, EM_SETSEL, 0, -1);
  else
    SendMessage(h, uint32_t(cmd), 0, 0);
}

}  // namespace

// Messages before WM_NCCREATE or after WM_NCDESTROY find no state and go to DefWindowProc.
LRESULT StdEditWndProc(HWND h, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  TEditState* s = StdState<TEditState>(h);
  if (s == nullptr && msg != WM_NCCREATE) return DefWindowProc(h, msg, wParam, lParam);
  switch (msg) {
    case WM_NCCREATE: {
      // The initial text comes from the creation name, cut at the first break for a single-line
      // edit. Layout waits for WM_CREATE.
      s = new TEditState;
      SetWindowLong(h, 0, reinterpret_cast<intptr_t>(s));
      if (auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam); cs != nullptr && cs->lpszName != nullptr)
        s->Text = cs->lpszName;
      if (!Multi(h)) {
        const size_t br = s->Text.find_first_of("\r\n");
        if (br != String::npos) s->Text.resize(br);
      }
      return DefWindowProc(h, msg, wParam, lParam);
    }
    // Creating is cleared only after the first layout, so changes from then on notify.
    case WM_CREATE:
      Layout(h, s);
      UpdateScrollInfo(h, s);
      s->Creating = false;
      return 0;
    // The slot is cleared before the delete, so a later message finds no state.
    case WM_NCDESTROY:
      SetWindowLong(h, 0, 0);
      delete s;
      return DefWindowProc(h, msg, wParam, lParam);
    // A size change keeps the measured widths and only rewraps. A style change remeasures, since
    // password and multi-line styles change what shows.
    case WM_SIZE:
    case WM_STYLECHANGED:
      Layout(h, s, msg == WM_STYLECHANGED);
      ScrollToCaret(h, s);
      Redraw(h);
      return 0;
    // A multi-line edit takes every key, Enter and Tab included. A single-line edit leaves them to
    // the dialog.
    case WM_GETDLGCODE: {
      LRESULT r = DLGC_WANTARROWS | DLGC_HASSETSEL | DLGC_WANTCHARS;
      if (Multi(h)) r |= DLGC_WANTALLKEYS;
      return r;
    }
    // New text drops the undo snapshot, resets scrolling and puts the caret at 0. It always
    // answers 1.
    case WM_SETTEXT: {
      String t = lParam != 0 ? String(reinterpret_cast<const char*>(lParam)) : String();
      if (!Multi(h)) {
        const size_t br = t.find_first_of("\r\n");
        if (br != String::npos) t.resize(br);
      }
      s->CanUndo = false;
      s->UndoKind = ukClosed;
      s->FirstLine = 0;
      s->ScrollX = 0;
      if (ChangeText(h, s, std::move(t), 0, 0)) s->Modified = false;
      return 1;
    }
    // wParam is the buffer's size including the terminator. At most wParam - 1 bytes are copied,
    // snapped so that no partial character is copied: with a two-byte character at bytes 1 and 2
    // and wParam 3, one byte is copied. The answer excludes the terminator.
    case WM_GETTEXT: {
      if (wParam == 0 || lParam == 0) return 0;
      char* buf = reinterpret_cast<char*>(lParam);
      const int32_t n = Snap(s->Text, std::min<int32_t>(int32_t(wParam) - 1, int32_t(s->Text.size())));
      std::memcpy(buf, s->Text.data(), size_t(n));
      buf[n] = 0;
      return n;
    }
    case WM_GETTEXTLENGTH: return LRESULT(s->Text.size());
    // New widths need a full layout. While focused, the caret is recreated at the new line height.
    // The state only stores the handle, and nothing here deletes it. A nonzero lParam asks for a
    // repaint.
    case WM_SETFONT:
      s->Font = reinterpret_cast<HFONT>(wParam);
      Layout(h, s);
      ScrollToCaret(h, s);
      if (s->Focused) {
        CreateCaret(h, nullptr, 1, LineHeight(h, s));
        UpdateCaret(h, s);
        ShowCaret(h);
      }
      if (lParam != 0) Redraw(h);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->Font);
    // Uses the same colours as Paint and answers 1, so the background counts as erased.
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      const bool ro = ReadOnly(h) || !IsWindowEnabled(h);
      HBRUSH brush = EditColors(h, ro, dc);
      if (brush == nullptr) brush = GetSysColorBrush(ro ? COLOR_BTNFACE : COLOR_WINDOW);
      TRect c;
      GetClientRect(h, &c);
      if (!StdIsNullBrush(brush)) FillRect(dc, c, brush);
      return 1;
    }
    // A DC passed in wParam is painted directly, without BeginPaint.
    case WM_PAINT:
      if (wParam != 0) {
        Paint(h, reinterpret_cast<HDC>(wParam), s);
      } else {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        Paint(h, dc, s);
        EndPaint(h, &ps);
      }
      return 0;
    case WM_ENABLE: Redraw(h); return 0;
    // The caret is created one pixel wide and one line high before it is placed. The repaint shows
    // the selection.
    case WM_SETFOCUS:
      s->Focused = true;
      CreateCaret(h, nullptr, 1, LineHeight(h, s));
      UpdateCaret(h, s);
      ShowCaret(h);
      Redraw(h);
      Notify(h, s, EN_SETFOCUS);
      return 0;
    // Releasing capture ends a drag. The repaint hides the selection unless ES_NOHIDESEL is set.
    case WM_KILLFOCUS:
      s->Focused = false;
      if (s->Captured) ReleaseCapture();
      DestroyCaret();
      Redraw(h);
      Notify(h, s, EN_KILLFOCUS);
      return 0;
    // Focus comes first, so the caret exists when MoveCaret places it. Capture lets a drag go on
    // outside the window.
    case WM_LBUTTONDOWN: {
      if (GetFocus() != h) SetFocus(h);
      MoveCaret(h, s, PosFromPoint(h, s, LParamToPoint(lParam)), (wParam & MK_SHIFT) != 0);
      SetCapture(h);
      s->Captured = true;
      return 0;
    }
    // SetSel leaves the typing run open, so it is closed here.
    case WM_LBUTTONDBLCLK:
      SelectWordAt(h, s, PosFromPoint(h, s, LParamToPoint(lParam)).Pos);
      s->UndoKind = ukClosed;
      return 0;
    // A drag keeps the anchor from the click and moves only the caret.
    case WM_MOUSEMOVE:
      if (s->Captured) {
        const TLinePos to = PosFromPoint(h, s, LParamToPoint(lParam));
        SetSel(h, s, s->Anchor, to.Pos, to.AtLineEnd);
      }
      return 0;
    case WM_LBUTTONUP:
      if (s->Captured) ReleaseCapture();
      return 0;
    // Captured is cleared here, both for ReleaseCapture and when another window takes the capture.
    case WM_CAPTURECHANGED: s->Captured = false; return 0;
    // The number of lines is 3 unless the system setting overwrites it. One notch forward, a delta
    // of WHEEL_DELTA, gives -3: three lines up.
    case WM_MOUSEWHEEL:
      if (Multi(h)) {
        uint32_t lines = 3;
        SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
        const int32_t delta = -GET_WHEEL_DELTA_WPARAM(wParam) * int32_t(lines) / WHEEL_DELTA;
        SendMessage(h, EM_LINESCROLL, 0, delta);
      }
      return 0;
    // Vertical units are lines, and horizontal units are pixels with half a line height per line
    // step. Thumb positions are read as signed 16 bits. A vertical scroll goes through
    // EM_LINESCROLL, which clamps SB_BOTTOM's large value. A horizontal one sets ScrollX, bounded
    // only below by 0.
    case WM_VSCROLL:
    case WM_HSCROLL: {
      const bool vert = msg == WM_VSCROLL;
      const int32_t code = LOWORD(wParam);
      const int32_t page = vert ? VisibleLines(h, s) : FormatRect(h, s).Width();
      const int32_t unit = vert ? 1 : std::max<int32_t>(1, LineHeight(h, s) / 2);
      int32_t pos = vert ? s->FirstLine : s->ScrollX;
      switch (code) {
        case SB_LINEUP: pos -= unit; break;
        case SB_LINEDOWN: pos += unit; break;
        case SB_PAGEUP: pos -= page; break;
        case SB_PAGEDOWN: pos += page; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: pos = int16_t(HIWORD(wParam)); break;
        case SB_TOP: pos = 0; break;
        case SB_BOTTOM: pos = 0x7FFFFFFF; break;
        default: return 0;
      }
      if (vert)
        SendMessage(h, EM_LINESCROLL, 0, pos - s->FirstLine);
      else
        SendMessage(h, EM_LINESCROLL, 0, 0), s->ScrollX = std::max<int32_t>(0, pos), UpdateScrollInfo(h, s),
                                             UpdateCaret(h, s), Redraw(h);
      return 0;
    }
    case WM_KEYDOWN: KeyDown(h, s, uint32_t(wParam)); return 0;
    case WM_CHAR: Char(h, s, char32_t(wParam)); return 0;
    case WM_CONTEXTMENU: ContextMenu(h, s, lParam); return 0;
    case WM_CUT: DoCut(h, s); return 0;
    case WM_COPY: DoCopy(h, s); return 0;
    case WM_PASTE: DoPaste(h, s); return 0;
    case WM_CLEAR: DoClear(h, s); return 0;
    // Answers whether an undo was available before the call.
    case WM_UNDO:
    case EM_UNDO: {
      const bool could = s->CanUndo;
      DoUndo(h, s);
      return could ? 1 : 0;
    }
    case EM_CANUNDO: return s->CanUndo ? 1 : 0;
    case EM_EMPTYUNDOBUFFER:
      s->CanUndo = false;
      s->UndoKind = ukClosed;
      return 0;
    // Full 32-bit offsets go through the pointers, while the packed answer caps each end at
    // 0xFFFF.
    case EM_GETSEL: {
      const int32_t a = std::min(s->Anchor, s->Caret), b = std::max(s->Anchor, s->Caret);
      if (wParam != 0) *reinterpret_cast<int32_t*>(wParam) = a;
      if (lParam != 0) *reinterpret_cast<int32_t*>(lParam) = b;
      return LRESULT(MAKELONG(uint16_t(std::min(a, 0xFFFF)), uint16_t(std::min(b, 0xFFFF))));
    }
    // A start of -1 collapses the selection at the caret. An end below 0 or past the text means
    // the end, so (0, -1) selects all. The caret goes to the end given second.
    case EM_SETSEL: {
      int32_t a = int32_t(intptr_t(wParam)), b = int32_t(lParam);
      const int32_t n = int32_t(s->Text.size());
      if (a == -1) {
        a = b = s->Caret;
      } else {
        if (b < 0 || b > n) b = n;
        if (a > n) a = n;
      }
      s->UndoKind = ukClosed;
      SetSel(h, s, a, b);
      return 0;
    }
    // A nonzero wParam keeps the replace undoable.
    case EM_REPLACESEL: {
      const char* text = reinterpret_cast<const char*>(lParam);
      ReplaceSelection(h, s, text != nullptr ? String(text) : String(), ukOther, wParam != 0);
      return 0;
    }
    case EM_GETRECT:
      if (lParam != 0) *reinterpret_cast<TRect*>(lParam) = FormatRect(h, s);
      return 0;
    // A null rectangle returns to the margins. Only the width changes, so Layout skips
    // remeasuring. EM_SETRECTNP does not repaint.
    case EM_SETRECT:
    case EM_SETRECTNP:
      if (lParam == 0) {
        s->HasRect = false;
      } else {
        s->HasRect = true;
        s->Rect = *reinterpret_cast<const TRect*>(lParam);
      }
      Layout(h, s, false);
      ScrollToCaret(h, s);
      if (msg == EM_SETRECT) Redraw(h);
      return 0;
    // Each margin is a signed 16-bit half of lParam.
    case EM_SETMARGINS:
      if ((wParam & EC_LEFTMARGIN) != 0) s->LeftMargin = int16_t(LOWORD(lParam));
      if ((wParam & EC_RIGHTMARGIN) != 0) s->RightMargin = int16_t(HIWORD(lParam));
      Layout(h, s, false);
      ScrollToCaret(h, s);
      Redraw(h);
      return 0;
    case EM_GETMARGINS: return LRESULT(MAKELONG(uint16_t(s->LeftMargin), uint16_t(s->RightMargin)));
    case EM_GETMODIFY: return s->Modified ? 1 : 0;
    case EM_SETMODIFY: s->Modified = wParam != 0; return 0;
    case EM_GETLINECOUNT: return LRESULT(s->Lines.size());
    // -1 means the caret's line. A line out of range answers -1.
    case EM_LINEINDEX: {
      int32_t line = int32_t(intptr_t(wParam));
      if (line == -1) line = CaretLine(s);
      if (line < 0 || line >= int32_t(s->Lines.size())) return -1;
      return s->Lines[size_t(line)].Start;
    }
    case EM_LINEFROMCHAR: {
      const int32_t pos = int32_t(intptr_t(wParam));
      return pos == -1 ? CaretLine(s) : LineOf(s, Snap(s->Text, pos));
    }
    // The length in bytes of the line holding pos, without its break.
    case EM_LINELENGTH: {
      int32_t pos = int32_t(intptr_t(wParam));
      if (pos == -1) pos = s->Caret;
      const TEditLine& l = s->Lines[size_t(LineOf(s, Snap(s->Text, pos)))];
      return l.End - l.Start;
    }
    // The first two bytes of the buffer hold its capacity. The copy overwrites them, adds no
    // terminator and answers the number of bytes copied.
    case EM_GETLINE: {
      const int32_t line = int32_t(wParam);
      if (line < 0 || line >= int32_t(s->Lines.size()) || lParam == 0) return 0;
      char* buf = reinterpret_cast<char*>(lParam);
      uint16_t size = 0;
      std::memcpy(&size, buf, sizeof(size));
      const TEditLine& l = s->Lines[size_t(line)];
      const int32_t n = std::min<int32_t>(size, l.End - l.Start);
      std::memcpy(buf, s->Text.data() + l.Start, size_t(n));
      return n;
    }
    // 0 restores the maximum, and larger values are capped at it. Text already longer than the
    // limit stays as it is.
    case EM_LIMITTEXT: s->Limit = wParam == 0 ? kMaxLimit : int32_t(std::min<WPARAM>(wParam, kMaxLimit)); return 0;
    case EM_GETLIMITTEXT: return s->Limit;
    // A character of 0 turns the password style off. The relayout remeasures, because masks and
    // text differ in width.
    case EM_SETPASSWORDCHAR:
      s->PasswordChar = char32_t(wParam);
      SetWindowLong(h, GWL_STYLE, intptr_t(wParam != 0 ? Style(h) | ES_PASSWORD : Style(h) & ~ES_PASSWORD));
      Layout(h, s);
      Redraw(h);
      return 0;
    case EM_GETPASSWORDCHAR: return Password(h) ? LRESULT(s->PasswordChar) : 0;
    case EM_SETREADONLY:
      SetWindowLong(h, GWL_STYLE, intptr_t(wParam != 0 ? Style(h) | ES_READONLY : Style(h) & ~ES_READONLY));
      Redraw(h);
      return 1;
    case EM_GETFIRSTVISIBLELINE: return s->FirstLine;
    // Scrolls lines only, in a multi-line edit, clamped so that the last page stays filled.
    case EM_LINESCROLL: {
      if (!Multi(h)) return 0;
      const int32_t maxFirst = std::max<int32_t>(0, int32_t(s->Lines.size()) - VisibleLines(h, s));
      s->FirstLine = std::clamp<int32_t>(s->FirstLine + int32_t(lParam), 0, maxFirst);
      UpdateScrollInfo(h, s);
      UpdateCaret(h, s);
      Redraw(h);
      return 1;
    }
    // Codes other than line and page steps give a step of 0. The low word of the answer holds the
    // requested step's size.
    case EM_SCROLL: {
      const int32_t step = wParam == SB_LINEUP     ? -1
                           : wParam == SB_LINEDOWN ? 1
                           : wParam == SB_PAGEUP   ? -VisibleLines(h, s)
                           : wParam == SB_PAGEDOWN ? VisibleLines(h, s)
                                                   : 0;
      SendMessage(h, EM_LINESCROLL, 0, step);
      return LRESULT(MAKELONG(uint16_t(std::abs(step)), 1));
    }
    case EM_SCROLLCARET:
      ScrollToCaret(h, s);
      Redraw(h);
      return 1;
    // Uses LineOf rather than CaretLine, so a position at a soft break reports the next line's
    // start. Both coordinates are truncated to signed 16 bits.
    case EM_POSFROMCHAR: {
      const int32_t pos = Snap(s->Text, int32_t(wParam));
      TRect r = FormatRect(h, s);
      const int32_t x = r.Left + XOf(h, s, pos) - s->ScrollX;
      const int32_t y = r.Top + (LineOf(s, pos) - s->FirstLine) * LineHeight(h, s);
      return LRESULT(MAKELONG(uint16_t(int16_t(x)), uint16_t(int16_t(y))));
    }
    case EM_CHARFROMPOS: {
      const int32_t pos = PosFromPoint(h, s, LParamToPoint(lParam)).Pos;
      return LRESULT(MAKELONG(uint16_t(std::min(pos, 0xFFFF)), uint16_t(LineOf(s, pos))));
    }
    // These messages are accepted and do nothing, answering 0.
    case EM_FMTLINES:
    case EM_SETTABSTOPS:
    case EM_SETWORDBREAKPROC:
    case EM_GETWORDBREAKPROC:
    case EM_GETHANDLE:
    case EM_GETTHUMB: return 0;
    default: return DefWindowProc(h, msg, wParam, lParam);
  }
}
