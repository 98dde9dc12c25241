/*
 * Provides 1-based string helpers, trimming, quoting, replacing, case mapping and case-insensitive
 * comparison, conversion between UTF-8, UTF-16 and Windows-1252, and integer formatting and
 * parsing. DecodeUTF8 is the shared core: conversion, validation, case mapping and folded
 * comparison all step through text with it. A malformed subpart becomes kBad, and each caller then
 * replaces it, keeps its raw bytes or orders it above every code point. Case mapping beyond ASCII
 * uses one lazily created UTF-8 C locale shared by the whole process. Index-taking functions clamp
 * or ignore out-of-range arguments; StrToInt and StrToInt64 throw EConvertError when parsing
 * fails.
 */
#include "platform/rtl/strings.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/varrec.h"

// Keeps the original UTF-16 in ws and its UTF-8 form in s, so narrow readers see converted text;
// lone surrogates appear as U+FFFD in s.
TVarRec::TVarRec(const WideString& v) : kind(Kind::WideString), s(UTF16ToUTF8(v)), ws(v) {}

namespace {

// ---- UTF-8 / UTF-16 primitives ---------------------------------------------

constexpr char32_t kBad = 0xFFFFFFFFu;  // marks a malformed subpart (not U+FFFD itself)
// UTF8ToUTF16 emits this once per malformed subpart, and UTF16ToUTF8 emits it once per lone
// surrogate.
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point from p[0 .. n-1] (n >= 1). Returns the bytes used. On
// malformed input cp is kBad and the count is the maximal ill-formed subpart:
// the longest prefix that could still have begun a well-formed sequence, at
// least one byte.
inline size_t DecodeUTF8(const unsigned char* p, size_t n, char32_t& cp) {
  const unsigned b0 = p[0];
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  unsigned need;
  char32_t c;
  // Only the second byte has lead-specific limits; the loop resets them to 0x80..0xBF once that
  // byte has been checked.
  unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    c = b0 & 0x0F;
    if (b0 == 0xE0)
      lo = 0xA0;  // overlong
    else if (b0 == 0xED)
      hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    c = b0 & 0x07;
    if (b0 == 0xF0)
      lo = 0x90;  // overlong
    else if (b0 == 0xF4)
      hi = 0x8F;  // above U+10FFFF
  } else {
    // Lead bytes 0x80..0xC1 and 0xF5..0xFF can begin no sequence, so each is one bad item on its
    // own.
    cp = kBad;
    return 1;
  }
  size_t i = 1;
  for (; i <= need; ++i) {
    // Truncated input: for E2 82 at the end of the buffer, i reaches 2 and both bytes form one
    // ill-formed subpart.
    if (i >= n) {
      cp = kBad;
      return i;
    }
    const unsigned b = p[i];
    // For E0 80 the second byte is below lo (0xA0), so 1 is returned and the 80 is examined next
    // as a separate bad item.
    if (b < lo || b > hi) {
      cp = kBad;
      return i;
    }
    lo = 0x80;
    hi = 0xBF;
    c = (c << 6) | (b & 0x3F);
  }
  // i is now need + 1, the full length of the sequence.
  cp = c;
  return i;
}

inline void AppendUTF16(WideString& out, char32_t c) {
  // Example: U+1F600 gives c = 0xF600, high unit 0xD800 + 0x3D = 0xD83D and low unit 0xDC00 +
  // 0x200 = 0xDE00.
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

inline bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

inline const unsigned char* Bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

inline bool AllASCII(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// ---- Case mapping ------------------------------------------------------------

inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
inline unsigned AsciiLowerU(unsigned c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
inline unsigned AsciiUpperU(unsigned c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// The UTF-8 C locale, created once and never freed; null if the system lacks
// it, in which case only ASCII letters change case.
locale_t Utf8Locale() {
  // Function-local static: the lambda runs once, and its initialization is thread-safe under
  // C++11.
  static const locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!l) l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
    return l;
  }();
  return loc;
}

char32_t UpperCP(char32_t c) {
  if (c < 0x80) return AsciiUpperU(c);
  locale_t l = Utf8Locale();
  // Non-ASCII code points pass through unchanged when no UTF-8 locale exists.
  return l ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), l)) : c;
}

char32_t LowerCP(char32_t c) {
  if (c < 0x80) return AsciiLowerU(c);
  locale_t l = Utf8Locale();
  return l ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), l)) : c;
}

// Lower case of the upper case: one key for every case variant (Σ σ ς, K k
// and the Kelvin sign ...). Comparing lower-case keys orders '_' and the other
// ASCII punctuation between 'Z' and 'a' before letters.
char32_t FoldCP(char32_t c) {
  if (c < 0x80) return AsciiLowerU(c);
  return LowerCP(UpperCP(c));
}

// Folded key of the item at s[i], returning the bytes used. A malformed byte
// is one item whose key lies above every code point, so the order stays total.
inline size_t NextFolded(std::string_view s, size_t i, char32_t& key) {
  // ASCII bytes skip the decoder.
  const unsigned char b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    key = AsciiLowerU(b);
    return 1;
  }
  char32_t cp;
  const size_t len = DecodeUTF8(Bytes(s) + i, s.size() - i, cp);
  if (cp == kBad) {
    // 0x110000 is above U+10FFFF, and adding b keeps distinct bad bytes distinct, e.g. 0xFF gives
    // 0x1100FF. Only one byte is used, so the next byte is examined again.
    key = 0x110000u + b;
    return 1;
  }
  key = FoldCP(cp);
  return len;
}

template <char32_t (*Map)(char32_t), char (*MapAscii)(char)>
String MapUTF8(std::string_view s) {
  // Starts as a copy so the all-ASCII path maps in place without building a new string.
  String r(s);
  if (AllASCII(s)) {
    for (char& c : r) c = MapAscii(c);
    return r;
  }
  r.clear();
  // A mapped code point can encode to a different number of bytes, so the output length may differ
  // from the input; the reserve is only a hint.
  r.reserve(s.size() + 4);
  const unsigned char* p = Bytes(s);
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      r.push_back(MapAscii(s[i]));
      ++i;
      continue;
    }
    char32_t cp;
    const size_t len = DecodeUTF8(p + i, n - i, cp);
    if (cp == kBad)
      r.append(s.data() + i, len);  // keep bytes that are not text
    else
      AppendUTF8(r, Map(cp));
    i += len;
  }
  return r;
}

template <char32_t (*Map)(char32_t)>
WideString MapUTF16(std::u16string_view s) {
  WideString r;
  r.reserve(s.size());
  const size_t n = s.size();
  for (size_t i = 0; i < n; ++i) {
    const char32_t u = s[i];
    // A valid pair is mapped as one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600.
    if (IsHighSurrogate(u) && i + 1 < n && IsLowSurrogate(s[i + 1])) {
      const char32_t cp = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      AppendUTF16(r, Map(cp));
      ++i;
    } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
      r.push_back(static_cast<char16_t>(u));  // a lone surrogate has no case
    } else {
      AppendUTF16(r, Map(u));
    }
  }
  return r;
}

// Reduces any comparison result to -1, 0 or 1.
inline int32_t Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// ---- 1-based helpers shared by the narrow and wide overloads ------------------

template <class Ch>
std::basic_string<Ch> CopyImpl(std::basic_string_view<Ch> s, int32_t index, int32_t count) {
  // 64-bit arithmetic keeps index - 1 and len - start from overflowing near the int32 limits.
  const int64_t len = static_cast<int64_t>(s.size());
  // An index below 1 counts as 1. Copy("hello", 0, 3) gives "hel"; Copy("hello", 4, 10) gives
  // start 3, n = min(10, 2) = 2, so "lo".
  const int64_t start = index < 1 ? 0 : static_cast<int64_t>(index) - 1;
  if (count <= 0 || start >= len) return {};
  const int64_t n = std::min<int64_t>(count, len - start);
  return std::basic_string<Ch>(s.substr(static_cast<size_t>(start), static_cast<size_t>(n)));
}

template <class Ch>
int32_t PosExImpl(std::basic_string_view<Ch> substr, std::basic_string_view<Ch> s, int32_t offset) {
  // Returns 0 for an empty substr or an offset outside 1..size.
  if (substr.empty() || offset < 1 || static_cast<size_t>(offset) > s.size()) return 0;
  // find is 0-based; adding 1 makes the result 1-based, with 0 meaning not found.
  const size_t at = s.find(substr, static_cast<size_t>(offset) - 1);
  return at == std::basic_string_view<Ch>::npos ? 0 : static_cast<int32_t>(at + 1);
}

template <class Ch>
void DeleteImpl(std::basic_string<Ch>& s, int32_t index, int32_t count) {
  const int64_t len = static_cast<int64_t>(s.size());
  // Unlike Copy, an out-of-range index does nothing. Delete on "hello" with index 2 and count 100
  // gives n = min(100, 4) = 4, leaving "h".
  if (index < 1 || index > len || count <= 0) return;
  const int64_t n = std::min<int64_t>(count, len - index + 1);
  s.erase(static_cast<size_t>(index) - 1, static_cast<size_t>(n));
}

template <class Ch>
void InsertImpl(std::basic_string_view<Ch> source, std::basic_string<Ch>& s, int32_t index) {
  if (source.empty()) return;
  const int64_t len = static_cast<int64_t>(s.size());
  // The index is clamped to 0..len, so a large index appends: inserting "X" into "abc" at 10 gives
  // at = 3 and "abcX".
  const int64_t at = index < 1 ? 0 : std::min<int64_t>(static_cast<int64_t>(index) - 1, len);
  // source may be a view into s itself: copy it before s changes.
  const Ch* b = s.data();
  if (source.data() >= b && source.data() <= b + s.size()) {
    // insert may reallocate s and move its bytes, which would leave source pointing at freed
    // memory.
    const std::basic_string<Ch> copy(source);
    s.insert(static_cast<size_t>(at), copy);
  } else {
    s.insert(static_cast<size_t>(at), source);
  }
}

}  // namespace

// Encodes by length class. Example: U+00E9 gives 0xC0 | (0xE9 >> 6) = C3 and 0x80 | 0x29 = A9.
void AppendUTF8(String& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    const char b[2] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    out.append(b, 2);
  } else if (c < 0x10000) {
    const char b[3] = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                       static_cast<char>(0x80 | (c & 0x3F))};
    out.append(b, 3);
  } else {
    const char b[4] = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                       static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    out.append(b, 4);
  }
}

// ---- Length, Copy, Pos, Delete, Insert ----------------------------------------

String Copy(std::string_view s, int32_t index, int32_t count) { return CopyImpl(s, index, count); }
WideString Copy(std::u16string_view s, int32_t index, int32_t count) { return CopyImpl(s, index, count); }

int32_t Pos(std::string_view substr, std::string_view s) { return PosExImpl(substr, s, 1); }
int32_t Pos(char c, std::string_view s) {
  const size_t at = s.find(c);
  return at == std::string_view::npos ? 0 : static_cast<int32_t>(at + 1);
}
int32_t Pos(std::u16string_view substr, std::u16string_view s) { return PosExImpl(substr, s, 1); }
int32_t Pos(char16_t c, std::u16string_view s) {
  const size_t at = s.find(c);
  return at == std::u16string_view::npos ? 0 : static_cast<int32_t>(at + 1);
}
int32_t PosEx(std::string_view substr, std::string_view s, int32_t offset) { return PosExImpl(substr, s, offset); }
int32_t PosEx(std::u16string_view substr, std::u16string_view s, int32_t offset) {
  return PosExImpl(substr, s, offset);
}

void Delete(String& s, int32_t index, int32_t count) { DeleteImpl(s, index, count); }
void Delete(WideString& s, int32_t index, int32_t count) { DeleteImpl(s, index, count); }
void Insert(std::string_view source, String& s, int32_t index) { InsertImpl(source, s, index); }
void Insert(std::u16string_view source, WideString& s, int32_t index) { InsertImpl(source, s, index); }

// A count of zero or less gives an empty string.
String StringOfChar(char c, int32_t count) { return count <= 0 ? String() : String(static_cast<size_t>(count), c); }

// ---- Trimming -------------------------------------------------------------------

namespace {
// Every byte up to 0x20 counts, including tab, CR, LF and NUL. Bytes at or above 0x80 are never
// trimmed, so UTF-8 sequences stay whole.
inline bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }
}  // namespace

// The result views s, so s must outlive it.
std::string_view TrimView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsTrimmed(s[b])) ++b;
  while (e > b && IsTrimmed(s[e - 1])) --e;
  return s.substr(b, e - b);
}

String Trim(std::string_view s) { return String(TrimView(s)); }

String TrimLeft(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && IsTrimmed(s[b])) ++b;
  return String(s.substr(b));
}

String TrimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && IsTrimmed(s[e - 1])) --e;
  return String(s.substr(0, e));
}

// ---- ASCII case -----------------------------------------------------------------

String UpperCase(std::string_view s) {
  // Only ASCII letters change; bytes at or above 0x80, and so all UTF-8 multibyte text, pass
  // through unchanged.
  String r(s);
  for (char& c : r) c = AsciiUpper(c);
  return r;
}

String LowerCase(std::string_view s) {
  String r(s);
  for (char& c : r) c = AsciiLower(c);
  return r;
}

// Compares upper-case forms, unlike AnsiCompareText, which compares lower-case forms. For "a_"
// against "aB", this compares '_' (0x5F) with 'B' (0x42) and returns 1. AnsiCompareText compares
// '_' with 'b' (0x62) and returns -1.
int32_t CompareText(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned x = AsciiUpperU(static_cast<unsigned char>(a[i]));
    const unsigned y = AsciiUpperU(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // If the common prefix is equal, the shorter string sorts first.
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

// ---- Unicode case ----------------------------------------------------------------

String AnsiUpperCase(std::string_view s) { return MapUTF8<UpperCP, AsciiUpper>(s); }
String AnsiLowerCase(std::string_view s) { return MapUTF8<LowerCP, AsciiLower>(s); }
WideString WideUpperCase(std::u16string_view s) { return MapUTF16<UpperCP>(s); }
WideString WideLowerCase(std::u16string_view s) { return MapUTF16<LowerCP>(s); }

int32_t AnsiCompareText(std::string_view a, std::string_view b) {
  // Separate indices are needed because equal folded keys can use different byte counts in a and
  // b.
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const unsigned ca = static_cast<unsigned char>(a[i]);
    const unsigned cb = static_cast<unsigned char>(b[j]);
    // If both bytes are ASCII, a single lower-casing comparison is enough.
    if ((ca | cb) < 0x80) {
      const unsigned x = AsciiLowerU(ca), y = AsciiLowerU(cb);
      if (x != y) return x < y ? -1 : 1;
      ++i;
      ++j;
      continue;
    }
    char32_t x, y;
    i += NextFolded(a, i, x);
    j += NextFolded(b, j, y);
    if (x != y) return x < y ? -1 : 1;
  }
  const bool restA = i < a.size(), restB = j < b.size();
  // Whichever string has items left sorts after the other. Two strings can compare equal even when
  // their byte lengths differ.
  return restA == restB ? 0 : (restA ? 1 : -1);
}

bool AnsiSameText(std::string_view a, std::string_view b) { return AnsiCompareText(a, b) == 0; }

// compare's sign follows unsigned byte order, which for valid UTF-8 matches code point order.
int32_t AnsiCompareStr(std::string_view a, std::string_view b) {
  // UTF-8 byte order is code point order.
  return Sign(a.compare(b));
}

// ---- Replacing and quoting ---------------------------------------------------------

namespace {

// Bytes of s from i that match pattern under case folding, or npos.
size_t FoldedMatchAt(std::string_view s, size_t i, std::string_view pattern) {
  // k walks s and j walks pattern; they can advance by different byte counts for one folded item.
  size_t k = i, j = 0;
  while (j < pattern.size()) {
    // If s runs out before the pattern does, there is no match.
    if (k >= s.size()) return String::npos;
    char32_t x, y;
    k += NextFolded(s, k, x);
    j += NextFolded(pattern, j, y);
    if (x != y) return String::npos;
  }
  return k - i;
}

// Step from one item of s to the next: a whole code point, or one malformed byte.
size_t ItemLength(std::string_view s, size_t i) {
  // Moving one whole code point at a time keeps match attempts on item boundaries and never inside
  // a multibyte sequence.
  if (static_cast<unsigned char>(s[i]) < 0x80) return 1;
  char32_t cp;
  const size_t len = DecodeUTF8(Bytes(s) + i, s.size() - i, cp);
  return cp == kBad ? 1 : len;
}

}  // namespace

String StringReplace(std::string_view s, std::string_view oldPattern, std::string_view newPattern,
                     TReplaceFlags flags) {
  // An empty pattern would match everywhere without consuming input, so s is returned as is.
  if (oldPattern.empty()) return String(s);
  const bool all = flags.Contains(TReplaceFlag::rfReplaceAll);
  String r;
  r.reserve(s.size());
  size_t i = 0;
  if (!flags.Contains(TReplaceFlag::rfIgnoreCase)) {
    while (i <= s.size()) {
      const size_t at = s.find(oldPattern, i);
      if (at == std::string_view::npos) break;
      r.append(s.data() + i, at - i);
      r.append(newPattern);
      // Searching resumes after the match, so replaced text is never rescanned and matches never
      // overlap: replacing all "aa" with "b" in "aaa" gives "ba".
      i = at + oldPattern.size();
      if (!all) break;
    }
    r.append(s.substr(std::min(i, s.size())));
    return r;
  }
  // copied trails i across unmatched items, so each unmatched stretch is appended in one piece
  // when a match is found or at the end.
  size_t copied = 0;  // s[copied .. i) is still to be appended
  while (i < s.size()) {
    const size_t len = FoldedMatchAt(s, i, oldPattern);
    if (len == String::npos) {
      i += ItemLength(s, i);
      continue;
    }
    r.append(s.data() + copied, i - copied);
    r.append(newPattern);
    i += len;
    copied = i;
    // Without rfReplaceAll only the first match is replaced.
    if (!all) break;
  }
  r.append(s.substr(copied));
  return r;
}

String QuotedStr(std::string_view s) { return AnsiQuotedStr(s, '\''); }

// Each quote inside s is doubled: it's becomes 'it''s'.
String AnsiQuotedStr(std::string_view s, char quote) {
  String r;
  r.reserve(s.size() + 2);
  r.push_back(quote);
  for (char c : s) {
    r.push_back(c);
    if (c == quote) r.push_back(quote);
  }
  r.push_back(quote);
  return r;
}

String AnsiDequotedStr(std::string_view s, char quote) {
  // Input that does not start with quote is returned unchanged. For 'it''s'x the result is it's,
  // and the x after the closing quote is lost. Without a closing quote, everything after the
  // opening quote is kept.
  if (s.empty() || s[0] != quote) return String(s);
  String r;
  r.reserve(s.size());
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] == quote) {
      if (i + 1 < s.size() && s[i + 1] == quote) {
        r.push_back(quote);
        ++i;
      } else {
        break;  // closing quote; anything after it is dropped
      }
    } else {
      r.push_back(s[i]);
    }
  }
  return r;
}

// ---- Encodings ----------------------------------------------------------------------

WideString UTF8ToUTF16(std::string_view s) {
  WideString r;
  // The output never has more UTF-16 units than the input has bytes, so this reserve is enough.
  r.reserve(s.size());
  const unsigned char* p = Bytes(s);
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      r.push_back(p[i]);
      ++i;
      continue;
    }
    char32_t cp;
    i += DecodeUTF8(p + i, n - i, cp);
    // Each maximal ill-formed subpart becomes one U+FFFD.
    AppendUTF16(r, cp == kBad ? kReplacement : cp);
  }
  return r;
}

String UTF16ToUTF8(std::u16string_view s) {
  String r;
  // Non-ASCII units need two to four bytes, so this reserve is only a starting size.
  r.reserve(s.size());
  const size_t n = s.size();
  for (size_t i = 0; i < n; ++i) {
    const char32_t u = s[i];
    if (u < 0x80) {
      r.push_back(static_cast<char>(u));
    } else if (IsHighSurrogate(u) && i + 1 < n && IsLowSurrogate(s[i + 1])) {
      AppendUTF8(r, 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00));
      ++i;
    } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
      AppendUTF8(r, kReplacement);
    } else {
      AppendUTF8(r, u);
    }
  }
  return r;
}

namespace {
// Windows-1252 0x80..0x9F; the unassigned positions keep their C1 value.
constexpr char16_t kCP1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
}  // namespace

// Bytes 0xA0..0xFF map to the code point of the same value and take two UTF-8 bytes each.
String CP1252ToUTF8(std::string_view s) {
  String r;
  r.reserve(s.size() + s.size() / 2);
  for (char ch : s) {
    const unsigned char b = static_cast<unsigned char>(ch);
    if (b < 0x80)
      r.push_back(ch);
    else if (b < 0xA0)
      AppendUTF8(r, kCP1252High[b - 0x80]);
    else
      AppendUTF8(r, b);
  }
  return r;
}

char CharToCP1252(char32_t c) {
  // Code points 0x80..0x9F fall through to the table search, so only the positions where the table
  // keeps the C1 value map back to themselves.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i)
    if (kCP1252High[i] == c) return static_cast<char>(0x80 + i);
  // Anything the table cannot represent becomes '?'.
  return '?';
}

String UTF8ToCP1252(std::string_view s) {
  String r;
  r.reserve(s.size());
  const unsigned char* p = Bytes(s);
  for (size_t i = 0, n = s.size(); i < n;) {
    char32_t cp;
    // Each decoded item produces exactly one output byte, and a malformed subpart becomes '?'.
    // ASCII also goes through DecodeUTF8, which uses 1 byte for it.
    i += DecodeUTF8(p + i, n - i, cp);
    r.push_back(cp == kBad ? '?' : CharToCP1252(cp));
  }
  return r;
}

String UTF16ToCP1252(std::u16string_view s) {
  String r;
  r.reserve(s.size());
  for (size_t i = 0, n = s.size(); i < n; ++i) {
    const char32_t u = s[i];
    // A valid surrogate pair is skipped as a unit and yields one '?', and each lone surrogate also
    // yields '?'.
    if (IsHighSurrogate(u) && i + 1 < n && IsLowSurrogate(s[i + 1])) ++i;
    r.push_back(IsHighSurrogate(u) || IsLowSurrogate(u) ? '?' : CharToCP1252(u));
  }
  return r;
}

bool IsValidUTF8(std::string_view s) {
  const unsigned char* p = Bytes(s);
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    char32_t cp;
    i += DecodeUTF8(p + i, n - i, cp);
    // Stops at the first malformed subpart; an empty string counts as valid.
    if (cp == kBad) return false;
  }
  return true;
}

// Valid UTF-8, including pure ASCII, is returned as is; otherwise the whole string is read as
// Windows-1252.
String DisplayText(const String& bytes) { return IsValidUTF8(bytes) ? bytes : CP1252ToUTF8(bytes); }

// ---- Integers in text -----------------------------------------------------------------

namespace {

template <class T>
String ToDecimal(T value) {
  // 24 bytes hold any 64-bit integer in decimal, which needs at most 20 characters including the
  // sign.
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  return String(buf, res.ptr);
}

// Digits fill buf from its end, and 16 slots fit any 64-bit value. ToHex(255, 4) builds "FF", len
// 2, then pads to "00FF". A digits value below len never truncates.
String ToHex(uint64_t value, int32_t digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  char buf[16];
  int len = 0;
  // The do-while writes "0" for zero.
  do {
    buf[15 - len++] = kHex[value & 15u];
    value >>= 4;
  } while (value != 0);
  String r;
  if (digits > len) r.assign(static_cast<size_t>(digits - len), '0');
  r.append(buf + 16 - len, static_cast<size_t>(len));
  return r;
}

// Parses the framework's integer syntax into a signed type S.
template <class S>
bool ParseInteger(std::string_view s, S& out) {
  using U = std::make_unsigned_t<S>;
  size_t i = 0;
  const size_t n = s.size();
  while (i < n && s[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  bool hex = false;
  // A hex prefix ($ or 0x) may follow the sign, so "-$10" parses as -16.
  if (i < n && s[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Rejects empty input, a lone sign and a prefix with no digits.
  if (i >= n) return false;
  U acc = 0;
  if (hex) {
    for (; i < n; ++i) {
      const char c = s[i];
      unsigned d;
      if (c >= '0' && c <= '9')
        d = static_cast<unsigned>(c - '0');
      else if (c >= 'A' && c <= 'F')
        d = static_cast<unsigned>(c - 'A' + 10);
      else if (c >= 'a' && c <= 'f')
        d = static_cast<unsigned>(c - 'a' + 10);
      else
        return false;
      // The hex limit is the full unsigned width, so "$FFFFFFFF" is accepted for int32 and the
      // conversion at the end turns it into -1.
      if (acc > (std::numeric_limits<U>::max() >> 4)) return false;
      acc = static_cast<U>((acc << 4) | d);
    }
  } else {
    // The magnitude of the most negative value is one more than the maximum.
    const U limit = static_cast<U>(std::numeric_limits<S>::max()) + (negative ? 1u : 0u);
    for (; i < n; ++i) {
      const char c = s[i];
      if (c < '0' || c > '9') return false;
      const unsigned d = static_cast<unsigned>(c - '0');
      // acc * 10 + d stays within limit exactly when acc <= (limit - d) / 10. For int32, with acc
      // 214748364, a digit 7 gives (2147483647 - 7) / 10 = 214748364 and is accepted, while a
      // digit 8 gives 214748363 and is rejected.
      if (acc > (limit - d) / 10) return false;
      acc = static_cast<U>(acc * 10 + d);
    }
  }
  // Negating in the unsigned type avoids signed overflow for the most negative value, such as
  // 2147483648 for int32.
  out = static_cast<S>(negative ? static_cast<U>(U(0) - acc) : acc);
  return true;
}

// The message quotes the rejected input.
[[noreturn]] void RaiseNotInteger(std::string_view s) {
  String msg;
  msg.reserve(s.size() + 32);
  msg += '\'';
  msg += s;
  msg += "' is not a valid integer value";
  throw EConvertError(msg);
}

}  // namespace

String IntToStr(int32_t value) { return ToDecimal(value); }
String IntToStr(int64_t value) { return ToDecimal(value); }
String rtl_detail::UInt64ToStr(uint64_t value) { return ToDecimal(value); }

// Negative values print as two's complement at their own width: -1 gives "FFFFFFFF" for int32 and
// 16 F's for int64.
String IntToHex(int32_t value, int32_t digits) { return ToHex(static_cast<uint32_t>(value), digits); }
String IntToHex(int64_t value, int32_t digits) { return ToHex(static_cast<uint64_t>(value), digits); }

bool TryStrToInt(std::string_view s, int32_t& value) { return ParseInteger(s, value); }

int32_t StrToInt(std::string_view s) {
  int32_t v;
  // Throws EConvertError for anything ParseInteger rejects, including overflow.
  if (!ParseInteger(s, v)) RaiseNotInteger(s);
  return v;
}

int32_t StrToIntDef(std::string_view s, int32_t defaultValue) {
  int32_t v;
  return ParseInteger(s, v) ? v : defaultValue;
}

bool TryStrToInt64(std::string_view s, int64_t& value) { return ParseInteger(s, value); }

int64_t StrToInt64(std::string_view s) {
  int64_t v;
  if (!ParseInteger(s, v)) RaiseNotInteger(s);
  return v;
}

// Returns defaultValue on any parse failure and never throws.
int64_t StrToInt64Def(std::string_view s, int64_t defaultValue) {
  int64_t v;
  return ParseInteger(s, v) ? v : defaultValue;
}
