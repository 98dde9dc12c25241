/*
 * Implements text measuring and drawing on device contexts. Byte and UTF-16 input is first decoded
 * into characters, together with the code unit where each one starts, and is then measured with
 * the DC's font or laid out and rendered. DrawText first runs a layout stage (prefix removal,
 * paragraph and word breaking, ellipses) that yields lines, which are then placed in the rectangle
 * and drawn one run per line. TextOut, ExtTextOut and TabbedTextOut each build a single run with
 * their own pens. Every run ends in DrawRun, which renders glyphs and decorations into a coverage
 * mask, blends it in the text colour and can report what it leaves to an ink watch.
 */
#include "platform/gui/text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/gui/fonts.h"
#include "platform/gui/gdi_internal.h"
#include "platform/gui/text_testing.h"
#include "platform/rtl/strings.h"

namespace {

// ---- Code units <-> characters -------------------------------------------------

// Characters of a string with the code unit where each starts (one entry more:
// the total).
struct TDecoded {
  // One entry per decoded code point.
  std::u32string Chars;
  // Start code unit of each character, plus a final entry equal to the total, so character i spans
  // Units[i] up to Units[i + 1].
  std::vector<uint32_t> Units;
};

// Replacement code points for bytes 0x80 through 0x9F, indexed by byte minus 0x80.
constexpr char16_t Cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes below 0x80 and from 0xA0 up map to the same code point; only the 0x80 to 0x9F block goes
// through the table.
char32_t FromCp1252(uint32_t b) { return b >= 0x80 && b < 0xA0 ? Cp1252High[b - 0x80] : b; }

// Length of the well-formed UTF-8 sequence at s[i], 0 when there is none.
size_t Utf8Sequence(const unsigned char* s, size_t n, size_t i, char32_t& cp) {
  unsigned char b = s[i];
  if (b < 0x80) {
    cp = b;
    return 1;
  }
  size_t len;
  char32_t min;
  // The lead byte fixes the length and its payload bits; min is the smallest code point that
  // length may carry, so overlong forms are rejected below.
  if ((b & 0xE0) == 0xC0) {
    len = 2, cp = b & 0x1F, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    len = 3, cp = b & 0x0F, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    len = 4, cp = b & 0x07, min = 0x10000;
  } else {
    // Continuation bytes and lead bytes from 0xF8 up start no sequence.
    return 0;
  }
  // A sequence cut off by the end of the text counts as malformed.
  if (i + len > n) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((s[i + k] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[i + k] & 0x3F);
  }
  // Rejects overlong forms, values past U+10FFFF and surrogates; e.g. C0 80 gives cp 0, below min
  // 0x80, so 0 is returned.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Every entry decodes what it measures or draws once: the count of that.
std::atomic<uint64_t> gCharactersTaken{0};

// UTF-8 when the whole text is well-formed, Windows-1252 otherwise.
TDecoded Decode(const char* text, size_t n) {
  // Adds the input length in code units, which TextCharactersTaken reads back.
  gCharactersTaken.fetch_add(n, std::memory_order_relaxed);
  TDecoded d;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  bool valid = true;
  // The first pass only checks well-formedness. One bad sequence anywhere switches the whole text
  // to single-byte decoding, so the two encodings are never mixed within one string.
  for (size_t i = 0; i < n && valid;) {
    char32_t cp;
    size_t len = Utf8Sequence(s, n, i, cp);
    if (len == 0) valid = false;
    i += len;
  }
  d.Chars.reserve(n);
  d.Units.reserve(n + 1);
  for (size_t i = 0; i < n;) {
    // In the fallback each byte is one character through FromCp1252; when the text is valid,
    // Utf8Sequence overwrites cp and supplies the length.
    char32_t cp = FromCp1252(s[i]);
    size_t len = valid ? Utf8Sequence(s, n, i, cp) : 1;
    d.Chars.push_back(cp);
    d.Units.push_back(static_cast<uint32_t>(i));
    i += len;
  }
  // Closing entry, so Units has one more element than Chars.
  d.Units.push_back(static_cast<uint32_t>(n));
  return d;
}

// Lone surrogates read as U+FFFD.
TDecoded Decode(const char16_t* s, size_t n) {
  gCharactersTaken.fetch_add(n, std::memory_order_relaxed);
  TDecoded d;
  d.Chars.reserve(n);
  d.Units.reserve(n + 1);
  for (size_t i = 0; i < n;) {
    char32_t cp = s[i];
    size_t len = 1;
    // A high surrogate followed by a low one forms one character taking two units; e.g. D83D DE00
    // gives 0x1F600.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      len = 2;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    d.Chars.push_back(cp);
    d.Units.push_back(static_cast<uint32_t>(i));
    i += len;
  }
  d.Units.push_back(static_cast<uint32_t>(n));
  return d;
}

String EncodeUtf8(std::u32string_view s) {
  String out;
  out.reserve(s.size());
  for (char32_t c : s) AppendUTF8(out, c);
  return out;
}

// Code points from 0x10000 up are split into a surrogate pair, so the output can outgrow the
// reserved character count.
WideString EncodeUtf16(std::u32string_view s) {
  WideString out;
  out.reserve(s.size());
  for (char32_t c : s) {
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
  }
  return out;
}

// Counts the elements before the first zero; the string must be terminated.
template <class C>
size_t TerminatedLength(const C* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// ---- Fonts of DCs -------------------------------------------------------------------

TFontInstancePtr FontOf(const LOGFONT& lf) {
  // Text is measured in bursts with one font; skip the cache lookup then.
  thread_local LOGFONT lastFont;
  // Last font handed out on this thread, paired with the LOGFONT it came from; the shortcut
  // compares only the fields that go into the request.
  thread_local TFontInstancePtr last;
  // Italic compares as a flag, so any two nonzero lfItalic values match; fields outside the
  // request, such as underline, do not force a new lookup.
  if (last && lf.lfHeight == lastFont.lfHeight && lf.lfWidth == lastFont.lfWidth && lf.lfWeight == lastFont.lfWeight &&
      (lf.lfItalic != 0) == (lastFont.lfItalic != 0) && lf.lfFaceName == lastFont.lfFaceName)
    return last;
  TFontRequest r;
  r.FaceName = lf.lfFaceName;
  r.Height = lf.lfHeight;
  // A negative width requests the same width as its magnitude.
  r.Width = lf.lfWidth < 0 ? -lf.lfWidth : lf.lfWidth;
  r.Weight = lf.lfWeight;
  r.Italic = lf.lfItalic != 0;
  // AcquireFont is consulted only when the thread's last font does not match.
  last = AcquireFont(r);
  lastFont = lf;
  return last;
}

// Advances with a small memo, for layouts that ask for the same characters
// over and over.
class TAdvanceMemo {
 public:
  // The -1 fill marks ASCII slots not yet measured. The memo holds a reference to the font, so the
  // font must outlive it.
  explicit TAdvanceMemo(const TFontInstance& font) : FFont(font) { FAscii.fill(-1); }
  int32_t operator()(char32_t c) {
    if (c < 128) {
      // Each ASCII advance is asked of the font once; other characters go to the font on every
      // call.
      if (FAscii[c] < 0) FAscii[c] = FFont.Advance(c);
      return FAscii[c];
    }
    return FFont.Advance(c);
  }

 private:
  const TFontInstance& FFont;
  std::array<int32_t, 128> FAscii;
};

}  // namespace

// ---- DrawText layout -----------------------------------------------------------

namespace {

// Drawn and measured as three separate full stops; EllipsisLength must match the character count.
constexpr char32_t Ellipsis[] = U"...";
constexpr size_t EllipsisLength = 3;

bool IsBlank(char32_t c) { return c == U' ' || c == U'\t'; }
// Separators that path ellipsis looks for.
bool IsSeparator(char32_t c) { return c == U'/' || c == U'\\'; }

// The characters shown, after prefix marks are taken out, with what produced
// each of them in the original text.
struct TShown {
  std::u32string Chars;
  // 1 where a prefix marked the character and prefixes are shown.
  std::vector<uint8_t> Underline;
  // Index in the original text of the first character that produced this one.
  std::vector<uint32_t> SrcBegin;
  // How many original characters produced it: 2 for a prefix pair, else 1.
  std::vector<uint8_t> SrcLen;

  void Add(char32_t c, bool underline, size_t begin, size_t len) {
    Chars.push_back(c);
    Underline.push_back(underline ? 1 : 0);
    SrcBegin.push_back(static_cast<uint32_t>(begin));
    SrcLen.push_back(static_cast<uint8_t>(len));
  }
};

TShown TakeOutPrefixes(std::u32string_view text, uint32_t format) {
  TShown s;
  // DT_NOPREFIX leaves '&' as ordinary text; DT_HIDEPREFIX still removes the marks but records no
  // underline.
  bool prefixes = !(format & DT_NOPREFIX);
  bool show = !(format & DT_HIDEPREFIX);
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (prefixes && c == U'&') {
      if (i + 1 >= text.size()) break;  // a mark with nothing after it
      // Before a line break only the mark is dropped; the break itself is handled on the next
      // iteration and splits the paragraph.
      char32_t next = text[i + 1];
      // '&&' shows a single '&' that is never underlined; e.g. "A&&B" shows "A&B".
      if (next == U'&') {
        s.Add(U'&', false, i, 2);
        ++i;
        continue;
      }
      if (next == U'\r' || next == U'\n') continue;  // nothing to underline
      // Otherwise the mark is dropped and the next character is shown underlined; e.g. "&File"
      // shows "File" with F marked and SrcLen 2.
      s.Add(next, show, i, 2);
      ++i;
      continue;
    }
    s.Add(c, false, i, 1);
  }
  return s;
}

// Pen positions with tab stops: x after character c placed at x.
int32_t Step(int32_t x, char32_t c, int32_t tabWidth, const TAdvanceFunc& advance) {
  // A tab with a positive tab width moves to the next multiple of it, so with tabWidth 8 the pen
  // goes from 20 to 24 and from 24 to 32. Anything else adds its advance.
  int64_t next = c == U'\t' && tabWidth > 0 ? (static_cast<int64_t>(x) / tabWidth + 1) * tabWidth
                                            : static_cast<int64_t>(x) + advance(c);
  // Caps pens at INT32_MAX / 2, about 2^30, which the reachability limit in the drawing code
  // relies on.
  return static_cast<int32_t>(std::min<int64_t>(next, INT32_MAX / 2));
}

int32_t Measure(const char32_t* s, size_t n, int32_t x, int32_t tabWidth, const TAdvanceFunc& advance) {
  for (size_t i = 0; i < n; ++i) x = Step(x, s[i], tabWidth, advance);
  return x;
}

struct TRange {
  size_t Begin;
  size_t End;
};

// Word breaking of one paragraph [begin, end) of shown characters: a line
// takes words while they fit; the blanks where it breaks are dropped; a word
// wider than the room stays whole on its own line unless DT_EDITCONTROL asks
// to break it between characters.
void BreakParagraph(const TShown& s, size_t begin, size_t end, const TTextLayoutParams& p, std::vector<TRange>& out) {
  const char32_t* c = s.Chars.data();
  const int32_t width = p.Width;
  const bool split = (p.Format & DT_EDITCONTROL) != 0;
  size_t lineStart = begin;
  while (true) {
    int32_t x = 0;               // pen after the last word placed
    size_t lineEnd = lineStart;  // end of the last word placed
    bool hasWord = false;
    while (true) {
      // Measure the blanks before the next word, then the word itself, both starting from the
      // current pen.
      size_t k = lineEnd;
      int32_t xb = x;
      while (k < end && IsBlank(c[k])) xb = Step(xb, c[k++], p.TabWidth, p.Advance);
      // Only blanks remain, so the line ends at the last word; a paragraph made only of blanks
      // gives one empty line.
      if (k >= end) {
        out.push_back({lineStart, lineEnd});  // trailing blanks dropped
        return;
      }
      size_t w = k;
      int32_t xw = xb;
      while (w < end && !IsBlank(c[w])) xw = Step(xw, c[w++], p.TabWidth, p.Advance);
      // The word fits together with the blanks before it, and both are taken.
      if (xw <= width) {
        x = xw;
        lineEnd = w;
        hasWord = true;
        continue;
      }
      // Break before this word; the next line starts at the word itself, so the blanks in front of
      // it are dropped.
      if (hasWord) {
        out.push_back({lineStart, lineEnd});
        lineStart = k;
        break;
      }
      // The word is too wide even for an empty line. With DT_EDITCONTROL the line takes as many
      // characters as fit, at least one (m > k), so the loop always advances.
      if (split) {
        size_t m = k;
        int32_t xm = xb;
        while (m < w) {
          int32_t next = Step(xm, c[m], p.TabWidth, p.Advance);
          if (next > width && m > k) break;
          xm = next;
          ++m;
        }
        out.push_back({lineStart, m});
        // The rest of the word begins the next line; no blanks are skipped because the break falls
        // inside the word.
        if (m >= end) return;
        lineStart = m;
        break;
      }
      // Without DT_EDITCONTROL the too-wide word fills its own line whole, and the blanks after it
      // are skipped.
      out.push_back({lineStart, w});
      while (w < end && IsBlank(c[w])) ++w;
      // Trailing blanks at the end of the paragraph add no further line.
      if (w >= end) return;
      lineStart = w;
      break;
    }
  }
}

TTextLayoutLine MakeLine(const TShown& s, TRange r, const TTextLayoutParams& p) {
  TTextLayoutLine line;
  line.Text.assign(s.Chars.begin() + r.Begin, s.Chars.begin() + r.End);
  line.Underline.assign(s.Underline.begin() + r.Begin, s.Underline.begin() + r.End);
  // Width is measured from pen 0 with the line's own tab stops, so tabs align to the start of the
  // line, not of the paragraph.
  line.Width = Measure(line.Text.data(), line.Text.size(), 0, p.TabWidth, p.Advance);
  return line;
}

// Cuts the end of a line so that it and "..." fit.
void EndEllipsis(TTextLayoutLine& line, const TTextLayoutParams& p) {
  // The dots hold no tab, so they are measured with tab width 0.
  int32_t dots = Measure(Ellipsis, EllipsisLength, 0, 0, p.Advance);
  size_t keep = 0;
  int32_t x = 0;
  // Keeps the longest head whose pen plus the dots stays within the room. When even the dots alone
  // do not fit, keep is 0 and only the dots remain, wider than the room.
  for (size_t i = 0; i < line.Text.size(); ++i) {
    int32_t next = Step(x, line.Text[i], p.TabWidth, p.Advance);
    if (next + dots > p.Width) break;
    x = next;
    keep = i + 1;
  }
  line.Text.resize(keep);
  line.Underline.resize(keep);
  line.Text.append(Ellipsis);
  line.Underline.insert(line.Underline.end(), EllipsisLength, 0);
  // The width is the kept pen plus the dots, with no new measurement.
  line.Width = x + dots;
  line.Ellipsized = true;
}

// Replaces the middle of a path so that the last component stays whole.
void PathEllipsis(TTextLayoutLine& line, const TTextLayoutParams& p) {
  // Scans back to the last separator; with none, the line falls back to an end ellipsis.
  size_t sep = line.Text.size();
  while (sep > 0 && !IsSeparator(line.Text[sep - 1])) --sep;
  if (sep == 0) {
    EndEllipsis(line, p);
    return;
  }
  --sep;  // the tail starts at the separator
  // Builds a head of keep characters, then the dots, then the tail from the separator on, carrying
  // the underline flags along with each part.
  auto build = [&](size_t keep, TTextLayoutLine& out) {
    out.Text = line.Text.substr(0, keep) + Ellipsis + line.Text.substr(sep);
    out.Underline.assign(line.Underline.begin(), line.Underline.begin() + keep);
    out.Underline.insert(out.Underline.end(), EllipsisLength, 0);
    out.Underline.insert(out.Underline.end(), line.Underline.begin() + sep, line.Underline.end());
    out.Width = Measure(out.Text.data(), out.Text.size(), 0, p.TabWidth, p.Advance);
  };
  // Widths grow with the head kept: search for the longest head that fits.
  size_t lo = 0, hi = sep;
  // best starts as the version with no head; if even that is too wide, it is kept as it is.
  TTextLayoutLine best = line, probe = line;
  build(0, best);
  if (best.Width <= p.Width) {
    while (lo < hi) {
      // Rounds up so that lo moves whenever the probe fits; e.g. lo 0 and hi 1 try mid 1, and the
      // loop cannot stall.
      size_t mid = lo + (hi - lo + 1) / 2;
      build(mid, probe);
      if (probe.Width <= p.Width)
        lo = mid;
      else
        hi = mid - 1;
    }
    // Rebuilt at the length found, since probe may hold a longer try that failed.
    build(lo, best);
  }
  uint32_t srcBegin = line.SourceBegin, srcEnd = line.SourceEnd;
  line = std::move(best);
  line.SourceBegin = srcBegin;
  line.SourceEnd = srcEnd;
  line.Ellipsized = true;
  // When the tail alone still overflows, DT_END_ELLIPSIS cuts the result again from its end, so
  // the line can end up with two ellipses.
  if (line.Width > p.Width && (p.Format & DT_END_ELLIPSIS)) EndEllipsis(line, p);
}

}  // namespace

// Pen before each character, with the final pen written to width when one is given; DrawText
// places glyphs with these so they match the widths that layout measured.
std::vector<int32_t> LinePens(std::u32string_view line, int32_t tabWidth, const TAdvanceFunc& advance, int32_t* width) {
  std::vector<int32_t> pens(line.size());
  int32_t x = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    pens[i] = x;
    x = Step(x, line[i], tabWidth, advance);
  }
  if (width) *width = x;
  return pens;
}

std::vector<TTextLayoutLine> LayoutDrawText(std::u32string_view text, const TTextLayoutParams& params) {
  std::vector<TTextLayoutLine> lines;
  // Empty text yields no lines, so DrawText then reports a height of zero.
  if (text.empty()) return lines;
  TShown shown = TakeOutPrefixes(text, params.Format);
  const bool single = (params.Format & DT_SINGLELINE) != 0;
  // DT_WORDBREAK has no effect under DT_SINGLELINE.
  const bool wrap = !single && (params.Format & DT_WORDBREAK);

  // Paragraphs: split at CR, LF and CR LF unless the text is one line.
  std::vector<TRange> paragraphs;
  size_t start = 0;
  const size_t n = shown.Chars.size();
  // Under DT_SINGLELINE, CR and LF stay in the one line as ordinary characters.
  for (size_t i = 0; i < n && !single; ++i) {
    char32_t c = shown.Chars[i];
    if (c != U'\r' && c != U'\n') continue;
    paragraphs.push_back({start, i});
    // CR LF counts as one break; e.g. "a\r\nb" gives paragraphs [0, 1) and [3, 4).
    if (c == U'\r' && i + 1 < n && shown.Chars[i + 1] == U'\n') ++i;
    start = i + 1;
  }
  // The last paragraph is always added, so text that ends in a break gets an empty last line.
  paragraphs.push_back({start, n});

  std::vector<TRange> ranges;
  for (const TRange& para : paragraphs) {
    // Empty paragraphs skip word breaking and stay as one empty line.
    if (wrap && para.End > para.Begin)
      BreakParagraph(shown, para.Begin, para.End, params, ranges);
    else
      ranges.push_back(para);
  }

  const bool ellipsis = params.Format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS);
  for (const TRange& r : ranges) {
    TTextLayoutLine line = MakeLine(shown, r, params);
    // SourceBegin..SourceEnd is the span of original text the line came from, prefix marks
    // included; ModifiedDrawText uses it to write ellipses back into the text.
    if (r.End > r.Begin) {
      line.SourceBegin = shown.SrcBegin[r.Begin];
      line.SourceEnd = shown.SrcBegin[r.End - 1] + shown.SrcLen[r.End - 1];
    } else {
      // An empty line gets an empty span at its own position, or at the end of the text when it
      // begins after the last shown character.
      uint32_t at = r.Begin < n ? shown.SrcBegin[r.Begin] : static_cast<uint32_t>(text.size());
      line.SourceBegin = line.SourceEnd = at;
    }
    // Only lines wider than the room get an ellipsis. Path ellipsis takes precedence when several
    // flags are set, and DT_WORD_ELLIPSIS is handled as an end ellipsis.
    if (ellipsis && !line.Text.empty() && line.Width > params.Width) {
      if (params.Format & DT_PATH_ELLIPSIS)
        PathEllipsis(line, params);
      else
        EndEllipsis(line, params);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// Rebuilds the caller's text. Stretches between ellipsized lines are copied from the original, and
// each ellipsized line replaces its source span with its shown characters.
std::u32string ModifiedDrawText(std::u32string_view text, const std::vector<TTextLayoutLine>& lines, uint32_t format) {
  std::u32string out;
  size_t at = 0;
  const bool prefixes = !(format & DT_NOPREFIX);
  for (const TTextLayoutLine& line : lines) {
    // Lines without an ellipsis keep their original text, prefix marks included.
    if (!line.Ellipsized) continue;
    out.append(text.substr(at, line.SourceBegin - at));
    for (size_t i = 0; i < line.Text.size(); ++i) {
      char32_t c = line.Text[i];
      // Prefix marks are written back: a shown '&' is doubled and an underlined character gets its
      // '&' again, so taking the prefixes out once more gives the shown characters.
      if (prefixes && (c == U'&' || line.Underline[i])) out.push_back(U'&');
      out.push_back(c);
    }
    at = line.SourceEnd;
  }
  // substr needs a start no greater than the text size.
  out.append(text.substr(std::min(at, text.size())));
  return out;
}

int32_t DrawTextTabWidth(uint32_t format, int32_t aveCharWidth, const DRAWTEXTPARAMS* params) {
  // Zero means tabs are measured as ordinary characters.
  if (!(format & DT_EXPANDTABS)) return 0;
  int32_t stops = 8;
  if (format & DT_TABSTOP) {
    // With DT_TABSTOP the count comes from iTabLength when that is positive, else from bits 8 to
    // 15 of the format; e.g. a second byte of 4 gives stops of 4 average widths.
    int32_t asked = params && params->iTabLength > 0 ? params->iTabLength : static_cast<int32_t>((format >> 8) & 0xFF);
    if (asked > 0) stops = asked;
  } else if (params && params->iTabLength > 0) {
    stops = params->iTabLength;
  }
  // Stops are counted in average character widths, taking at least 1 for that width; e.g. 8 stops
  // with a width of 7 give 56, and the result is clamped to 1..INT32_MAX / 4.
  int64_t width = static_cast<int64_t>(stops) * std::max(1, aveCharWidth);
  return static_cast<int32_t>(std::clamp<int64_t>(width, 1, INT32_MAX / 4));
}

namespace {

// ---- Drawing runs --------------------------------------------------------------

TRect Intersect(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
  // Returns a default-constructed rectangle when the two do not overlap.
  if (r.Right <= r.Left || r.Bottom <= r.Top) return TRect{};
  return r;
}

bool EmptyRect(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Logical to raster in 64 bits (TDC::RasterX/RasterY): coordinates near the
// ends of the range must not overflow.
TRect RasterRect(const TDC& dc, const TRect& r) {
  return TRect{Clamp32(dc.RasterX(r.Left)), Clamp32(dc.RasterY(r.Top)), Clamp32(dc.RasterX(r.Right)),
               Clamp32(dc.RasterY(r.Bottom))};
}

// Runs are at most about 2^30 pixels long (pens are clamped there); one whose
// reference point is further out than 2^29 cannot reach a raster, and
// skipping it keeps every raster coordinate inside 32 bits.
constexpr int64_t FarAway = int64_t(1) << 29;
bool Reachable(int64_t x, int64_t y) { return x > -FarAway && x < FarAway && y > -FarAway && y < FarAway; }

// A run of characters ready to draw: pens and the baseline in run space, the
// run starting at u = Start and Width long.
struct TRun {
  const char32_t* Chars = nullptr;
  size_t Count = 0;
  // Pen of each character in run space, already offset by the alignment start.
  const int32_t* Pens = nullptr;
  int32_t Start = 0;
  int32_t Width = 0;
  int32_t Baseline = 0;                // v of the baseline
  const uint8_t* Skip = nullptr;       // characters not drawn (expanded tabs)
  const uint8_t* Underline = nullptr;  // prefix underlines
  const int32_t* Advances = nullptr;   // for the prefix underlines
  bool Opaque = false;                 // fill the text cell with the background colour
};

// Text may be drawn on any thread; the watch sees one run at a time.
std::mutex& InkWatchLock() {
  // Function-local statics are built on first use, and the language makes that initialisation
  // thread-safe.
  static std::mutex lock;
  return lock;
}
// Lets DrawRun skip ShowInk without taking the lock while no watch is set.
std::atomic<bool> gWatchingInk{false};
TTextInkWatch& InkWatch() {
  static TTextInkWatch watch;
  return watch;
}

// What a run is about to leave on the target, for the ink watch.
void ShowInk(TDC& dc, const TFontInstance& font, const LOGFONT& lf, const TRunPlacement& place, const TRun& run,
             const TCoverageMask& mask, COLORREF color) {
  const TGdiRaster r = dc.Target();
  // Nothing is reported without a valid raster target.
  if (!r.Valid()) return;
  TTextInk ink;
  std::u32string shown;
  // Skipped characters, such as expanded tabs, are left out of the reported text.
  for (size_t i = 0; i < run.Count; ++i)
    if (!run.Skip || !run.Skip[i]) shown += run.Chars[i];
  ink.Text = EncodeUtf8(shown);
  ink.Color = color;
  ink.EmHeight = font.Metrics().EmHeight;
  ink.Weight = lf.lfWeight;
  ink.Origin = TPoint{place.RefX + run.Start, place.RefY + run.Baseline};
  ink.Target = r.Bits;
  const TRegion& vis = dc.Visible();
  // Ground collects the current colour of each target pixel that the mask covers at 128 or more
  // and the visible region contains, read before the blend.
  for (int32_t j = 0; j < mask.Height; ++j)
    for (int32_t i = 0; i < mask.Width; ++i) {
      const int32_t x = mask.Left + i, y = mask.Top + j;
      if (mask.Bits[size_t(j) * size_t(mask.Width) + size_t(i)] >= 128 && vis.Contains(x, y))
        ink.Ground.push_back(GdiValueToColor(r, GdiReadPixel(r, x, y)));
    }
  // Runs that would mark no visible pixel are not reported.
  if (ink.Ground.empty()) return;
  std::lock_guard<std::mutex> hold(InkWatchLock());
  // The watch is called while the lock is held, so it must not call SetTextInkWatch itself, which
  // takes the same lock.
  if (InkWatch()) InkWatch()(ink);
}

// Draws a run in the DC's text colour through the visible region and, when
// given, a clip rectangle (raster coordinates).
void DrawRun(TDC& dc, const TFontInstance& font, const LOGFONT& lf, const TRunPlacement& place, const TRun& run,
             const TRect* clip) {
  // All drawing is bounded by the box of the visible region, narrowed by the clip when one is
  // given.
  TRect box = dc.Visible().Box();
  if (clip) box = Intersect(box, *clip);
  if (EmptyRect(box)) return;
  const TFontMetrics& m = font.Metrics();
  const int32_t cellTop = run.Baseline - m.Ascent;
  // Escapements that are whole turns, multiples of 3600 tenths of a degree, take the axis-aligned
  // paths.
  const bool upright = place.Escapement % 3600 == 0;

  // Opaque mode fills the text cell, from the ascent down through the full height across the run
  // width, before the glyphs. Upright runs fill a rectangle; rotated ones blend a mask of the
  // rotated cell.
  if (run.Opaque && run.Width > 0) {
    COLORREF bk = dc.ResolveColor(dc.State.BkColor);
    if (upright) {
      TRect cell{place.RefX + run.Start, place.RefY + cellTop, place.RefX + run.Start + run.Width,
                 place.RefY + cellTop + m.Height};
      TRect r = Intersect(cell, box);
      if (!EmptyRect(r)) GdiFillRasterRect(dc, r, bk, false);
    } else {
      TDeviceBox b = RunRectBounds(place, run.Start, cellTop, run.Start + run.Width, cellTop + m.Height);
      TRect r = Intersect(TRect{b.Left, b.Top, b.Right, b.Bottom}, box);
      TCoverageMask cell;
      cell.Reset(r.Left, r.Top, r.Right, r.Bottom);
      FillRunRect(place, run.Start, cellTop, run.Start + run.Width, cellTop + m.Height, cell);
      if (!cell.Empty())
        GdiBlendCoverage(dc, cell.Left, cell.Top, cell.Width, cell.Height, cell.Bits.data(), cell.Width, bk);
    }
  }

  // Room for glyphs reaching out of their cell (italic overhangs, accents).
  int32_t margin = m.EmHeight / 2 + 2;
  // The mask spans the run and every pen, since dx can put pens outside [Start, Start + Width). It
  // also covers the widest glyph past the last pen, plus the margin on each side.
  int32_t u0 = std::min(run.Start, 0), u1 = run.Start + run.Width;
  for (size_t i = 0; i < run.Count; ++i) {
    u0 = std::min(u0, run.Pens[i]);
    u1 = std::max(u1, run.Pens[i]);
  }
  TDeviceBox b =
      RunRectBounds(place, u0 - margin, cellTop - margin, u1 + m.MaxCharWidth + margin, cellTop + m.Height + margin);
  // Limiting the mask to the box keeps glyph work to pixels that can change.
  TRect r = Intersect(TRect{b.Left, b.Top, b.Right, b.Bottom}, box);
  if (EmptyRect(r)) return;
  TCoverageMask mask;
  mask.Reset(r.Left, r.Top, r.Right, r.Bottom);

  // Only NONANTIALIASED_QUALITY turns smoothing off.
  const bool antialiased = lf.lfQuality != NONANTIALIASED_QUALITY;
  if (run.Skip) {
    // Draw the pieces between skipped characters.
    size_t i = 0;
    while (i < run.Count) {
      if (run.Skip[i]) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < run.Count && !run.Skip[j]) ++j;
      // Each piece keeps its own pens, so the gaps left by skipped tabs stay in place.
      font.Render(run.Chars + i, j - i, run.Pens + i, run.Baseline, place, antialiased, mask);
      i = j;
    }
  } else {
    font.Render(run.Chars, run.Count, run.Pens, run.Baseline, place, antialiased, mask);
  }

  // Font underline and strike-out span the run width and go into the same mask, so where they
  // overlap glyphs the pixels are blended once.
  if (lf.lfUnderline && run.Width > 0) {
    int32_t v = run.Baseline + m.UnderlineOffset;
    FillRunRect(place, run.Start, v, run.Start + run.Width, v + m.UnderlineThickness, mask);
  }
  if (lf.lfStrikeOut && run.Width > 0) {
    int32_t v = run.Baseline - m.StrikeOutOffset;
    FillRunRect(place, run.Start, v, run.Start + run.Width, v + m.StrikeOutThickness, mask);
  }
  // Prefix underlines cover each marked character from its pen across its advance.
  if (run.Underline && run.Advances) {
    int32_t v = run.Baseline + m.UnderlineOffset;
    for (size_t i = 0; i < run.Count; ++i)
      if (run.Underline[i])
        FillRunRect(place, run.Pens[i], v, run.Pens[i] + run.Advances[i], v + m.UnderlineThickness, mask);
  }
  const COLORREF color = dc.ResolveColor(dc.State.TextColor);
  // The watch sees the finished mask before it is blended, so Ground holds the colours that lie
  // under the text.
  if (gWatchingInk) ShowInk(dc, font, lf, place, run, mask, color);
  GdiBlendCoverage(dc, mask.Left, mask.Top, mask.Width, mask.Height, mask.Bits.data(), mask.Width, color);
}

// Where a run of the given width goes for the DC's text alignment: the
// placement, the run's start and its baseline in run space.
struct TAligned {
  TRunPlacement Place;
  // False when the reference point lies beyond FarAway; the run is then not drawn.
  bool Reachable = true;
  int32_t Start = 0;
  int32_t Baseline = 0;
};

TAligned Align(TDC& dc, int32_t x, int32_t y, int32_t width, const TFontMetrics& m, const LOGFONT& lf) {
  TAligned a;
  uint32_t align = dc.State.TextAlign;
  // With TA_UPDATECP the current position replaces the given point.
  TPoint ref = (align & TA_UPDATECP) ? dc.State.CurrentPos : TPoint{x, y};
  int64_t dx = dc.RasterX(ref.X), dy = dc.RasterY(ref.Y);
  a.Reachable = Reachable(dx, dy);
  a.Place.RefX = a.Reachable ? static_cast<int32_t>(dx) : 0;
  a.Place.RefY = a.Reachable ? static_cast<int32_t>(dy) : 0;
  a.Place.Escapement = lf.lfEscapement;
  // Masking with TA_CENTER picks out the horizontal choice; e.g. a run of width 101, centred,
  // starts at -50.
  switch (align & TA_CENTER) {
    case TA_CENTER: a.Start = -(width / 2); break;
    case TA_RIGHT: a.Start = -width; break;
    default: a.Start = 0;
  }
  // Baseline is the v offset from the reference point: 0 for TA_BASELINE, minus the descent for
  // TA_BOTTOM, and the ascent when the point is the top.
  switch (align & TA_BASELINE) {
    case TA_BASELINE: a.Baseline = 0; break;
    case TA_BOTTOM: a.Baseline = -m.Descent; break;
    default: a.Baseline = m.Ascent;
  }
  return a;
}

// With TA_UPDATECP the current position moves past the run (left aligned),
// back before it (right aligned) or stays (centred), along the escapement.
void UpdateCurrentPosition(TDC& dc, int32_t width, const LOGFONT& lf) {
  uint32_t align = dc.State.TextAlign;
  if (!(align & TA_UPDATECP)) return;
  int32_t along;
  switch (align & TA_CENTER) {
    case TA_CENTER: return;
    case TA_RIGHT: along = -width; break;
    default: along = width;
  }
  // Positions wrap around at 32 bits as the platform's do.
  TPoint& cp = dc.State.CurrentPos;
  if (lf.lfEscapement % 3600 == 0) {
    cp.X = static_cast<int32_t>(static_cast<int64_t>(cp.X) + along);
    return;
  }
  // Tenths of a degree to radians; e.g. an escapement of 900 changes Y by minus the width for a
  // left-aligned run and leaves X unchanged.
  double a = lf.lfEscapement * (3.14159265358979323846 / 1800.0);
  cp.X = static_cast<int32_t>(static_cast<int64_t>(cp.X) + std::llround(along * std::cos(a)));
  cp.Y = static_cast<int32_t>(static_cast<int64_t>(cp.Y) - std::llround(along * std::sin(a)));
}

// Pens of a run from per-unit advances (dx) or the font's.
std::vector<int32_t> RunPens(const TDecoded& d, const TFontInstance& font, const int32_t* dx, int32_t& width) {
  std::vector<int32_t> pens(d.Chars.size());
  int64_t x = 0;
  if (dx) {
    for (size_t i = 0; i < d.Chars.size(); ++i) {
      pens[i] = static_cast<int32_t>(x);
      // dx holds one advance per code unit, so a character taking two units adds both; e.g. a
      // surrogate pair with dx 5 and 0 advances 5.
      for (uint32_t u = d.Units[i]; u < d.Units[i + 1]; ++u) x += dx[u];
      // Clamped at both ends because dx entries may be negative.
      x = std::clamp<int64_t>(x, -(INT32_MAX / 2), INT32_MAX / 2);
    }
  } else {
    std::vector<int32_t> adv(d.Chars.size());
    // Without dx, the font gives the advances of all characters in one call.
    font.Advances(d.Chars.data(), d.Chars.size(), adv.data());
    for (size_t i = 0; i < d.Chars.size(); ++i) {
      pens[i] = static_cast<int32_t>(x);
      x = std::min<int64_t>(x + adv[i], INT32_MAX / 2);
    }
  }
  width = static_cast<int32_t>(x);
  return pens;
}

bool TextOutDecoded(HDC handle, int32_t x, int32_t y, uint32_t options, const TRect* rect, const TDecoded& d,
                    const int32_t* dx) {
  TDC* dc = GdiDC(handle);
  if (!dc) return false;
  const LOGFONT& lf = dc->LogFont();
  TRect clipRaster{};
  bool haveRect = false;
  if (rect) {
    // The clip is normalised after mapping, since a mapping can swap its sides.
    TRect d = RasterRect(*dc, *rect);
    clipRaster = TRect{std::min(d.Left, d.Right), std::min(d.Top, d.Bottom), std::max(d.Left, d.Right),
                       std::max(d.Top, d.Bottom)};
    haveRect = true;
  }
  // ETO_OPAQUE fills the rectangle even for empty text; ETO_CLIPPED, below, restricts the glyphs
  // to it.
  if (haveRect && (options & ETO_OPAQUE)) {
    TRect r = Intersect(clipRaster, dc->Visible().Box());
    if (!EmptyRect(r)) GdiFillRasterRect(*dc, r, dc->ResolveColor(dc->State.BkColor), false);
  }
  if (d.Chars.empty()) return true;
  TFontInstancePtr font = FontOf(lf);
  int32_t width = 0;
  std::vector<int32_t> pens = RunPens(d, *font, dx, width);
  TAligned a = Align(*dc, x, y, width, font->Metrics(), lf);
  // Pens are moved into run space so that Start and the pens share one origin.
  for (int32_t& p : pens) p += a.Start;
  TRun run;
  run.Chars = d.Chars.data();
  run.Count = d.Chars.size();
  run.Pens = pens.data();
  run.Start = a.Start;
  run.Width = width;
  run.Baseline = a.Baseline;
  run.Opaque = dc->State.BkMode == OPAQUE;
  // An unreachable run is not drawn, but the current position still moves.
  if (a.Reachable) DrawRun(*dc, *font, lf, a.Place, run, haveRect && (options & ETO_CLIPPED) ? &clipRaster : nullptr);
  UpdateCurrentPosition(*dc, width, lf);
  return true;
}

// Extent of characters [0, i] for every character.
bool ExtentEx(HDC handle, const TDecoded& d, int32_t maxExtent, int32_t* fit, int32_t* dx, TSize* size) {
  TDC* dc = GdiDC(handle);
  if (!dc) return false;
  TFontInstancePtr font = FontOf(dc->LogFont());
  std::vector<int32_t> adv(d.Chars.size());
  font->Advances(d.Chars.data(), d.Chars.size(), adv.data());
  int64_t x = 0;
  int32_t fitted = 0;
  bool fits = true;
  for (size_t i = 0; i < d.Chars.size(); ++i) {
    // Extents add up character by character and are capped at INT32_MAX.
    x = std::min<int64_t>(x + adv[i], INT32_MAX);
    if (dx)
      for (uint32_t u = d.Units[i]; u < d.Units[i + 1]; ++u) dx[u] = static_cast<int32_t>(x);
    // fit counts code units of the longest prefix within maxExtent, and no character counts once
    // one has overflowed; e.g. extents 4, 9 and 15 with maxExtent 10 give fit 2 for single-unit
    // text.
    if (fits && x <= maxExtent)
      fitted = static_cast<int32_t>(d.Units[i + 1]);
    else
      fits = false;
  }
  if (fit) *fit = fitted;
  // The height is the font's cell height, whatever the text.
  if (size) *size = TSize{static_cast<int32_t>(x), font->Metrics().Height};
  return true;
}

// Pens for TabbedTextOut: stops relative to tabOrigin (logical x), the run
// starting at logical x.
std::vector<int32_t> TabbedPens(const TDecoded& d, const TFontInstance& font, int32_t x, int32_t tabCount,
                                const int32_t* stops, int32_t tabOrigin, int32_t& width) {
  std::vector<int32_t> pens(d.Chars.size());
  const int32_t ave = std::max(1, font.Metrics().AveCharWidth);
  int32_t interval = 0;
  // No stops, or a null array, give stops every 8 average widths. A single stop gives a fixed
  // interval of its magnitude, where 0 again means 8 widths. Two or more stops are used as a list.
  if (tabCount <= 0 || !stops)
    interval = 8 * ave;
  else if (tabCount == 1)
    interval = stops[0] != 0 ? std::abs(stops[0]) : 8 * ave;
  TAdvanceMemo advance(font);
  int64_t pen = 0;
  for (size_t i = 0; i < d.Chars.size(); ++i) {
    pens[i] = static_cast<int32_t>(pen);
    if (d.Chars[i] != U'\t') {
      pen += advance(d.Chars[i]);
    } else {
      // Tab positions are measured from tabOrigin: the run's logical start plus the pen so far.
      int64_t abs = x + pen - static_cast<int64_t>(tabOrigin);  // position from the origin
      if (interval > 0) {
        // A tab before the origin goes to the origin; e.g. interval 40 and position 50 move to 80.
        int64_t next = abs < 0 ? 0 : (abs / interval + 1) * interval;
        pen += next - abs;
      } else {
        int64_t next = -1;
        for (int32_t k = 0; k < tabCount; ++k) {
          int64_t stop = std::abs(static_cast<int64_t>(stops[k]));
          // Picks the smallest listed stop past the current position, using magnitudes, so a
          // negative stop acts as its absolute value.
          if (stop > abs && (next < 0 || stop < next)) next = stop;
        }
        // Past the last stop a tab advances like a space.
        pen += next >= 0 ? next - abs : advance(U' ');
      }
    }
    // The pen stays between 0 and INT32_MAX / 2.
    pen = std::clamp<int64_t>(pen, 0, INT32_MAX / 2);
  }
  width = static_cast<int32_t>(pen);
  return pens;
}

int32_t TabbedTextOutDecoded(HDC handle, int32_t x, int32_t y, const TDecoded& d, int32_t tabCount,
                             const int32_t* stops, int32_t tabOrigin) {
  TDC* dc = GdiDC(handle);
  if (!dc) return 0;
  const LOGFONT& lf = dc->LogFont();
  TFontInstancePtr font = FontOf(lf);
  int32_t width = 0;
  // The tab stops are measured from where the text starts.
  TPoint start = (dc->State.TextAlign & TA_UPDATECP) ? dc->State.CurrentPos : TPoint{x, y};
  std::vector<int32_t> pens = TabbedPens(d, *font, start.X, tabCount, stops, tabOrigin, width);
  const TFontMetrics& m = font->Metrics();
  if (!d.Chars.empty()) {
    TAligned a = Align(*dc, x, y, width, m, lf);
    for (int32_t& p : pens) p += a.Start;
    std::vector<uint8_t> skip(d.Chars.size());
    // Tabs are not drawn; the pens already hold the gaps they leave.
    for (size_t i = 0; i < d.Chars.size(); ++i) skip[i] = d.Chars[i] == U'\t';
    TRun run;
    run.Chars = d.Chars.data();
    run.Count = d.Chars.size();
    run.Pens = pens.data();
    run.Start = a.Start;
    run.Width = width;
    run.Baseline = a.Baseline;
    run.Skip = skip.data();
    run.Opaque = dc->State.BkMode == OPAQUE;
    if (a.Reachable) DrawRun(*dc, *font, lf, a.Place, run, nullptr);
    UpdateCurrentPosition(*dc, width, lf);
  }
  // Packs the height into the high 16 bits and the width into the low 16, each truncated; e.g.
  // height 16 and width 300 give 0x0010012C. Empty text still reports the height.
  return static_cast<int32_t>((static_cast<uint32_t>(m.Height & 0xFFFF) << 16) |
                              (static_cast<uint32_t>(width) & 0xFFFF));
}

// DrawText over characters; modified (when given) receives the text with the
// ellipses written in, when one changed it.
int32_t DrawTextDecoded(HDC handle, std::u32string_view text, size_t units, TRect* rect, uint32_t format,
                        DRAWTEXTPARAMS* params, std::u32string* modified) {
  TDC* dc = GdiDC(handle);
  if (!dc || !rect) return 0;
  // A DRAWTEXTPARAMS with any other cbSize fails the whole call.
  if (params && params->cbSize != sizeof(DRAWTEXTPARAMS)) return 0;
  // asked keeps the tab stop byte for DrawTextTabWidth; every other use reads the masked format.
  const uint32_t asked = format;
  if (format & DT_TABSTOP) format &= ~0xFF00u;  // that byte is the tab stop count
  const LOGFONT& lf = dc->LogFont();
  TFontInstancePtr font = FontOf(lf);
  const TFontMetrics& m = font->Metrics();
  // DT_EXTERNALLEADING adds the font's external leading to every line.
  const int32_t lineHeight = m.Height + ((format & DT_EXTERNALLEADING) ? m.ExternalLeading : 0);
  // 64 bits: rectangles and margins may come from anywhere.
  const int64_t leftMargin = params ? params->iLeftMargin : 0;
  const int64_t rightMargin = params ? params->iRightMargin : 0;
  const int64_t left = rect->Left + leftMargin;
  const int64_t right = rect->Right - rightMargin;

  TAdvanceMemo memo(*font);
  TTextLayoutParams p;
  p.Format = format;
  // The room between the margins, clamped to plus or minus INT32_MAX / 2; it may be negative.
  p.Width = static_cast<int32_t>(std::clamp<int64_t>(right - left, -(INT32_MAX / 2), INT32_MAX / 2));
  p.TabWidth = DrawTextTabWidth(asked, m.AveCharWidth, params);
  // Layout and drawing share the memo, so within one call each ASCII advance is asked of the font
  // once.
  p.Advance = [&memo](char32_t c) { return memo(c); };
  std::vector<TTextLayoutLine> lines = LayoutDrawText(text, p);
  // Reports the full input length in code units.
  if (params) params->uiLengthDrawn = static_cast<uint32_t>(units);
  // modified is set only under DT_MODIFYSTRING and when some line was ellipsized, so an empty
  // result tells the callers to leave their text alone.
  if (modified && (format & DT_MODIFYSTRING) &&
      std::any_of(lines.begin(), lines.end(), [](const TTextLayoutLine& l) { return l.Ellipsized; }))
    *modified = ModifiedDrawText(text, lines, format);

  const int64_t total = static_cast<int64_t>(lines.size()) * lineHeight;
  const int32_t height = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
  if (format & DT_CALCRECT) {
    int32_t widest = 0;
    for (const TTextLayoutLine& l : lines) widest = std::max(widest, l.Width);
    // DT_CALCRECT only measures. The right edge moves to the widest line plus both margins, or to
    // the left edge when there are no lines, and the bottom moves to the total height.
    rect->Right = lines.empty() ? rect->Left : Clamp32(left + widest + rightMargin);
    rect->Bottom = Clamp32(static_cast<int64_t>(rect->Top) + height);
    return height;
  }
  if (lines.empty()) return 0;

  const bool single = (format & DT_SINGLELINE) != 0;
  int64_t y = rect->Top;
  // Vertical centring and bottom alignment apply only to single lines; e.g. a rectangle 100 high
  // with 16-high lines starts at Top + 42.
  if (single && (format & DT_VCENTER))
    y = rect->Top + (static_cast<int64_t>(rect->Bottom) - rect->Top - lineHeight) / 2;
  else if (single && (format & DT_BOTTOM))
    y = static_cast<int64_t>(rect->Bottom) - lineHeight;

  TRect clipRaster{};
  const bool clip = !(format & DT_NOCLIP);
  if (clip) {
    clipRaster = RasterRect(*dc, *rect);
    // A clip rectangle with no area draws nothing but still reports the height.
    if (EmptyRect(clipRaster)) return height;
  }
  const TRect visible = dc->Visible().Box();
  const bool opaque = dc->State.BkMode == OPAQUE;
  const bool upright = lf.lfEscapement % 3600 == 0;
  for (const TTextLayoutLine& line : lines) {
    const int64_t lineY = y;
    y += lineHeight;
    // Empty lines draw nothing but still take their height.
    if (line.Text.empty()) continue;
    int64_t x = left;
    // DT_CENTER takes precedence over DT_RIGHT; a line wider than the room can start left of the
    // left margin.
    if (format & DT_CENTER)
      x = left + (right - left - line.Width) / 2;
    else if (format & DT_RIGHT)
      x = right - line.Width;
    const int64_t rasterX = dc->RasterX(x), rasterY = dc->RasterY(lineY);
    if (!Reachable(rasterX, rasterY)) continue;
    // Lines that cannot show are skipped before any glyph work.
    if (upright && (rasterY - m.EmHeight > visible.Bottom || rasterY + lineHeight + m.EmHeight < visible.Top)) continue;
    std::vector<int32_t> pens = LinePens(line.Text, p.TabWidth, p.Advance);
    std::vector<uint8_t> skip(line.Text.size());
    std::vector<int32_t> adv(line.Text.size());
    bool anyUnderline = false;
    for (size_t i = 0; i < line.Text.size(); ++i) {
      // Tabs are skipped only when expanded; otherwise they are drawn as characters.
      skip[i] = p.TabWidth > 0 && line.Text[i] == U'\t';
      adv[i] = memo(line.Text[i]);
      anyUnderline = anyUnderline || line.Underline[i];
    }
    TRunPlacement place{static_cast<int32_t>(rasterX), static_cast<int32_t>(rasterY), lf.lfEscapement};
    TRun run;
    run.Chars = line.Text.data();
    run.Count = line.Text.size();
    run.Pens = pens.data();
    run.Start = 0;
    run.Width = line.Width;
    run.Baseline = m.Ascent;
    run.Skip = skip.data();
    // The underline pointer is passed only when some character is marked, so DrawRun otherwise
    // skips the per-character underline loop.
    run.Underline = anyUnderline ? line.Underline.data() : nullptr;
    run.Advances = adv.data();
    run.Opaque = opaque;
    DrawRun(*dc, *font, lf, place, run, clip ? &clipRaster : nullptr);
  }
  return height;
}

}  // namespace

// ================================================================================
// Measuring
// ================================================================================

bool GetTextMetrics(HDC handle, TEXTMETRIC* tm) {
  TDC* dc = GdiDC(handle);
  if (!dc || !tm) return false;
  const LOGFONT& lf = dc->LogFont();
  TFontInstancePtr font = FontOf(lf);
  const TFontMetrics& m = font->Metrics();
  TEXTMETRIC t;
  t.tmHeight = m.Height;
  t.tmAscent = m.Ascent;
  t.tmDescent = m.Descent;
  t.tmInternalLeading = m.InternalLeading;
  t.tmExternalLeading = m.ExternalLeading;
  t.tmAveCharWidth = m.AveCharWidth;
  t.tmMaxCharWidth = m.MaxCharWidth;
  t.tmWeight = m.Weight;
  // No overhang and a fixed 96 by 96 digitised aspect are reported.
  t.tmOverhang = 0;
  t.tmDigitizedAspectX = 96;
  t.tmDigitizedAspectY = 96;
  // Character codes above 0xFFFF are capped to fit the 16-bit fields.
  t.tmFirstChar = static_cast<char16_t>(std::min<uint32_t>(m.FirstChar, 0xFFFF));
  t.tmLastChar = static_cast<char16_t>(std::min<uint32_t>(m.LastChar, 0xFFFF));
  t.tmDefaultChar = static_cast<char16_t>(std::min<uint32_t>(m.DefaultChar, 0xFFFF));
  t.tmBreakChar = static_cast<char16_t>(m.BreakChar);
  t.tmItalic = lf.lfItalic ? 1 : 0;
  t.tmUnderlined = lf.lfUnderline ? 1 : 0;
  t.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
  t.tmPitchAndFamily = m.PitchAndFamily;
  // DEFAULT_CHARSET reports as ANSI_CHARSET; any other requested set passes through.
  t.tmCharSet = lf.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : lf.lfCharSet;
  *tm = t;
  return true;
}

bool GetTextExtentPoint32(HDC dc, const char* text, int32_t count, TSize* size) {
  return GetTextExtentExPoint(dc, text, count, 0, nullptr, nullptr, size);
}

bool GetTextExtentPoint32W(HDC dc, const char16_t* text, int32_t count, TSize* size) {
  return GetTextExtentExPointW(dc, text, count, 0, nullptr, nullptr, size);
}

bool GetTextExtentExPoint(HDC dc, const char* text, int32_t count, int32_t maxExtent, int32_t* fit, int32_t* dx,
                          TSize* size) {
  // Negative counts fail, and null text is accepted only with a count of 0.
  if (count < 0 || (count > 0 && !text)) return false;
  return ExtentEx(dc, Decode(text, static_cast<size_t>(count)), maxExtent, fit, dx, size);
}

bool GetTextExtentExPointW(HDC dc, const char16_t* text, int32_t count, int32_t maxExtent, int32_t* fit, int32_t* dx,
                           TSize* size) {
  if (count < 0 || (count > 0 && !text)) return false;
  return ExtentEx(dc, Decode(text, static_cast<size_t>(count)), maxExtent, fit, dx, size);
}

namespace {

bool CharWidths(HDC handle, uint32_t first, uint32_t last, int32_t* widths, bool cp1252) {
  TDC* dc = GdiDC(handle);
  // Fails on an inverted range or one past U+10FFFF; widths must hold last - first + 1 entries.
  if (!dc || !widths || last < first || last > 0x10FFFF) return false;
  TFontInstancePtr font = FontOf(dc->LogFont());
  // The byte variant maps codes below 0x100 through FromCp1252 first.
  for (uint32_t c = first; c <= last; ++c) widths[c - first] = font->Advance(cp1252 && c < 0x100 ? FromCp1252(c) : c);
  return true;
}

}  // namespace

bool GetCharWidth32(HDC dc, uint32_t first, uint32_t last, int32_t* widths) {
  return CharWidths(dc, first, last, widths, true);
}

bool GetCharWidth32W(HDC dc, uint32_t first, uint32_t last, int32_t* widths) {
  return CharWidths(dc, first, last, widths, false);
}

// ================================================================================
// Output
// ================================================================================

bool TextOut(HDC dc, int32_t x, int32_t y, const char* text, int32_t count) {
  if (count < 0 || (count > 0 && !text)) return false;
  return TextOutDecoded(dc, x, y, 0, nullptr, Decode(text, static_cast<size_t>(count)), nullptr);
}

bool TextOutW(HDC dc, int32_t x, int32_t y, const char16_t* text, int32_t count) {
  if (count < 0 || (count > 0 && !text)) return false;
  return TextOutDecoded(dc, x, y, 0, nullptr, Decode(text, static_cast<size_t>(count)), nullptr);
}

bool ExtTextOut(HDC dc, int32_t x, int32_t y, uint32_t options, const TRect* rect, const char* text, int32_t count,
                const int32_t* dx) {
  if (count < 0 || (count > 0 && !text)) return false;
  return TextOutDecoded(dc, x, y, options, rect, Decode(text, static_cast<size_t>(count)), dx);
}

bool ExtTextOutW(HDC dc, int32_t x, int32_t y, uint32_t options, const TRect* rect, const char16_t* text, int32_t count,
                 const int32_t* dx) {
  if (count < 0 || (count > 0 && !text)) return false;
  return TextOutDecoded(dc, x, y, options, rect, Decode(text, static_cast<size_t>(count)), dx);
}

int32_t TabbedTextOut(HDC dc, int32_t x, int32_t y, const char* text, int32_t count, int32_t tabCount,
                      const int32_t* tabStops, int32_t tabOrigin) {
  if (count < 0 || (count > 0 && !text)) return 0;
  return TabbedTextOutDecoded(dc, x, y, Decode(text, static_cast<size_t>(count)), tabCount, tabStops, tabOrigin);
}

int32_t TabbedTextOutW(HDC dc, int32_t x, int32_t y, const char16_t* text, int32_t count, int32_t tabCount,
                       const int32_t* tabStops, int32_t tabOrigin) {
  if (count < 0 || (count > 0 && !text)) return 0;
  return TabbedTextOutDecoded(dc, x, y, Decode(text, static_cast<size_t>(count)), tabCount, tabStops, tabOrigin);
}

int32_t DrawText(HDC dc, const char* text, int32_t count, TRect* rect, uint32_t format) {
  return DrawTextEx(dc, text, count, rect, format, nullptr);
}

int32_t DrawTextW(HDC dc, const char16_t* text, int32_t count, TRect* rect, uint32_t format) {
  return DrawTextExW(dc, text, count, rect, format, nullptr);
}

int32_t DrawText(HDC dc, String& text, TRect* rect, uint32_t format) {
  return DrawTextEx(dc, text, rect, format, nullptr);
}

int32_t DrawTextW(HDC dc, WideString& text, TRect* rect, uint32_t format) {
  return DrawTextExW(dc, text, rect, format, nullptr);
}

int32_t DrawTextEx(HDC dc, const char* text, int32_t count, TRect* rect, uint32_t format, DRAWTEXTPARAMS* params) {
  if (!text) return 0;
  // A negative count means the text is zero-terminated.
  size_t n = count < 0 ? std::strlen(text) : static_cast<size_t>(count);
  TDecoded d = Decode(text, n);
  // No modified pointer is passed, so DT_MODIFYSTRING has no effect through these overloads.
  return DrawTextDecoded(dc, d.Chars, n, rect, format, params, nullptr);
}

int32_t DrawTextExW(HDC dc, const char16_t* text, int32_t count, TRect* rect, uint32_t format, DRAWTEXTPARAMS* params) {
  if (!text) return 0;
  size_t n = count < 0 ? TerminatedLength(text) : static_cast<size_t>(count);
  TDecoded d = Decode(text, n);
  return DrawTextDecoded(dc, d.Chars, n, rect, format, params, nullptr);
}

int32_t DrawTextEx(HDC dc, String& text, TRect* rect, uint32_t format, DRAWTEXTPARAMS* params) {
  TDecoded d = Decode(text.data(), text.size());
  std::u32string modified;
  int32_t h = DrawTextDecoded(dc, d.Chars, text.size(), rect, format, params, &modified);
  // The text is rewritten only when an ellipsis changed it, and always as UTF-8, even when it had
  // been decoded as single-byte.
  if (!modified.empty()) text = EncodeUtf8(modified);
  return h;
}

int32_t DrawTextExW(HDC dc, WideString& text, TRect* rect, uint32_t format, DRAWTEXTPARAMS* params) {
  TDecoded d = Decode(text.data(), text.size());
  std::u32string modified;
  int32_t h = DrawTextDecoded(dc, d.Chars, text.size(), rect, format, params, &modified);
  if (!modified.empty()) text = EncodeUtf16(modified);
  return h;
}

void SetTextInkWatch(TTextInkWatch Watch) {
  std::lock_guard<std::mutex> hold(InkWatchLock());
  // The flag changes under the same lock that ShowInk takes, and ShowInk tests the watch again
  // under that lock, so a watch that has been emptied is never called.
  gWatchingInk = bool(Watch);
  InkWatch() = std::move(Watch);
}

// A relaxed read: the count is a statistic and is not ordered against other data.
uint64_t TextCharactersTaken() { return gCharactersTaken.load(std::memory_order_relaxed); }
