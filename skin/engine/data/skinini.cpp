/*
 * Converts typed values to and from a skin's ini text, both ways: rects, points, flags, font
 * styles, string lists, enumeration words and counts. Enumeration words go through one read and
 * one write template that index a word table by ordinal. ReadKeyValue and WriteKeyValue dispatch
 * on the pointer type held in a TbsKeyValue, so a key table entry reaches the matching reader or
 * writer. Counts pass CheckSkinIniCount, and for lists the section's line count, before any loop
 * uses them. FirstOfSectionKind keeps the set that the description-list loader uses to skip
 * repeated entries.
 */
#include "skin/engine/data/skinini.h"

#include <array>
#include <type_traits>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/strings.h"

// Readers and writers index these tables by static_cast of the enumeration value, so each word
// must sit at its value's ordinal, and a reordered enumeration needs a reordered table.
const char* const bsAlignmentWords[3] = {"taleftjustify", "tarightjustify", "tacenter"};
const char* const bsStretchTypeWords[3] = {"stfull", "sthorz", "stvert"};
const char* const bsMorphKindWords[7] = {"mkdefault",   "mkgradient",   "mkleftgradient", "mkrightgradient",
                                         "mkleftslide", "mkrightslide", "mkpush"};
const char* const bsSkinEffectWords[6] = {"iebrightness", "iedarkness",  "iegrayscale",
                                          "ienoise",      "iesplitblur", "ieinvert"};
const char* const bsStdCommandWords[7] = {"cmclose",   "cmmaximize", "cmminimize",      "cmsysmenu",
                                          "cmdefault", "cmrollup",   "cmminimizetotray"};

namespace {

// Indexed by TFontStyle ordinal, both by the font-style reader and by the writer.
const char* const kFontStyleWords[4] = {"fsbold", "fsitalic", "fsunderline", "fsstrikeout"};

// Splits at commas into at most N fields of digits; the text after the N-th
// comma is never looked at.
template <size_t N>
std::array<int32_t, N> ParseFields(const String& S) {
  std::array<String, N> fields;
  size_t field = 0;
  // Anything but digits and commas is dropped, so "-5" gives 5 and " 12 " gives 12. Example:
  // "1,2,3,4,5" with N = 4 stops at the fourth comma, with fields 1, 2, 3 and 4.
  for (char c : S) {
    if (c == ',') {
      if (++field == N) break;
    } else if (c >= '0' && c <= '9') {
      fields[field] += c;
    }
  }
  std::array<int32_t, N> values{};
  for (size_t i = 0; i < N; ++i) values[i] = StrToInt(fields[i]);
  return values;
}

// The word read with MissingWord as the default; a word of no ordinal gives
// Unknown. Words compare exactly.
template <class E, size_t N>
E ReadIniWord(TMemIniFile* IniFile, const String& Section, const String& Ident, const char* const (&Words)[N],
              E Missing, E Unknown) {
  // A missing key reads as the Missing word and so returns Missing. Any text that no word equals
  // exactly, including another letter case, returns Unknown.
  const String word = IniFile->ReadString(Section, Ident, Words[static_cast<size_t>(Missing)]);
  for (size_t i = 0; i < N; ++i)
    if (word == Words[i]) return static_cast<E>(i);
  return Unknown;
}

template <class E, size_t N>
void WriteIniWord(TCustomIniFile* IniFile, const String& Section, const String& Ident, const char* const (&Words)[N],
                  E Value) {
  const size_t i = static_cast<size_t>(Value);
  // An ordinal past the table writes an empty value, which reads back as the reader's Unknown.
  IniFile->WriteString(Section, Ident, i < N ? Words[i] : "");
}

}  // namespace

int32_t CheckSkinIniCount(int32_t Count, const String& Section, const String& Ident) {
  // Example: 10001 throws, 10000 passes, and -3 is answered 0.
  if (Count > bsMaxSkinIniCount)
    throw EConvertError("'" + IntToStr(Count) + "' is not a valid count of [" + Section + "] " + Ident);
  return Count < 0 ? 0 : Count;
}

int32_t CheckSkinIniListCount(TMemIniFile* IniFile, const String& Section, const String& Ident) {
  // A missing count key reads as 0. Each item is a line of Section, so a count above the section's
  // line count throws.
  const int32_t count = CheckSkinIniCount(IniFile->ReadInteger(Section, Ident, 0), Section, Ident);
  if (count > IniFile->SectionLineCount(Section))
    throw EConvertError("'" + IntToStr(count) + "' is not a valid count of [" + Section + "] " + Ident);
  return count;
}

bool FirstOfSectionKind(std::set<String>& Seen, const String& Section, const String& Kind) {
  // Only the section is lowercased; the kind compares exactly. insert reports true when
  // "section:kind" was not there yet, so "Main:x" after "main:x" gives false.
  return Seen.insert(LowerCase(Section) + ":" + Kind).second;
}

TRect ParseRectValue(const String& S) {
  const auto f = ParseFields<4>(S);
  // Fields are taken in left, top, right, bottom order, the order WriteIniRect writes.
  return Rect(f[0], f[1], f[2], f[3]);
}

TPoint ParsePointValue(const String& S) {
  const auto f = ParseFields<2>(S);
  return Point(f[0], f[1]);
}

TRect ReadIniRect(TMemIniFile* IniFile, const String& Section, const String& Ident) {
  // A missing key parses as the zero rect. A negative coordinate written by WriteIniRect reads
  // back without its sign.
  return ParseRectValue(IniFile->ReadString(Section, Ident, "0,0,0,0"));
}

TPoint ReadIniPoint(TMemIniFile* IniFile, const String& Section, const String& Ident) {
  // A missing key gives (0, 0), a point that IsNullPoint treats as unset.
  return ParsePointValue(IniFile->ReadString(Section, Ident, "0,0"));
}

bool ReadIniBoolean(TMemIniFile* IniFile, const String& Section, const String& Ident) {
  // Only exactly 1 is true; 2 or -1 read as false.
  return IniFile->ReadInteger(Section, Ident, 0) == 1;
}

TFontStyles ReadIniFontStyle(TMemIniFile* IniFile, const String& Section, const String& Ident) {
  const String s = IniFile->ReadString(Section, Ident, "");
  TFontStyles styles;
  for (size_t i = 0; i < 4; ++i)
    if (s.find(kFontStyleWords[i]) != String::npos) styles.Include(static_cast<TFontStyle>(i));
  return styles;
}

void ReadIniStrings(TMemIniFile* IniFile, const String& Section, const String& Ident, TStrings* S) {
  // For Ident "items" the count key is "itemscount", but the items are read from keys "0", "1",
  // ... whatever Ident is. S is appended to, not cleared.
  const String countKey = Ident + "count";
  const int32_t count = CheckSkinIniListCount(IniFile, Section, countKey);
  for (int32_t i = 0; i < count; ++i) S->Add(IniFile->ReadString(Section, IntToStr(i), ""));
}

TAlignment ReadIniAlignment(TMemIniFile* IniFile, const String& Section, const String& Ident) {
  // A missing key gives taCenter, and an unknown word gives taRightJustify.
  return ReadIniWord(IniFile, Section, Ident, bsAlignmentWords, TAlignment::taCenter, TAlignment::taRightJustify);
}

TbsStretchType ReadIniStretchType(TMemIniFile* IniFile, const String& Section, const String& Ident) {
  // A missing key gives stFull, and an unknown word gives stHorz.
  return ReadIniWord(IniFile, Section, Ident, bsStretchTypeWords, TbsStretchType::stFull, TbsStretchType::stHorz);
}

TbsMorphKind ReadIniMorphKind(TMemIniFile* IniFile, const String& Section, const String& Ident) {
  // Both fallbacks are mkDefault.
  return ReadIniWord(IniFile, Section, Ident, bsMorphKindWords, TbsMorphKind::mkDefault, TbsMorphKind::mkDefault);
}

TbsSkinEffect ReadIniEffect(TMemIniFile* IniFile, const String& Section, const String& Ident) {
  // A missing key gives ieBrightness, and an unknown word gives ieGrayScale.
  return ReadIniWord(IniFile, Section, Ident, bsSkinEffectWords, TbsSkinEffect::ieBrightness,
                     TbsSkinEffect::ieGrayScale);
}

// A missing key gives cmDefault, and an unknown word gives cmMinimizeToTray.
TbsStdCommand ReadIniStdCommand(TMemIniFile* IniFile, const String& Section, const String& Ident) {
  return ReadIniWord(IniFile, Section, Ident, bsStdCommandWords, TbsStdCommand::cmDefault,
                     TbsStdCommand::cmMinimizeToTray);
}

bool CheckSkinIni(TMemIniFile* IniFile) {
  // Returns false at the first of the five sections that is absent.
  for (const char* section : {"VERSION", "PICTURES", "FORMINFO", "SKINOBJECTS", "SKINCONTROLS"})
    if (!IniFile->SectionExists(section)) return false;
  return true;
}

void WriteIniRect(TCustomIniFile* IniFile, const String& Section, const String& Ident, const TRect& R) {
  IniFile->WriteString(Section, Ident,
                       IntToStr(R.Left) + "," + IntToStr(R.Top) + "," + IntToStr(R.Right) + "," + IntToStr(R.Bottom));
}

void WriteIniPoint(TCustomIniFile* IniFile, const String& Section, const String& Ident, const TPoint& P) {
  IniFile->WriteString(Section, Ident, IntToStr(P.X) + "," + IntToStr(P.Y));
}

void WriteIniBoolean(TCustomIniFile* IniFile, const String& Section, const String& Ident, bool B) {
  // Writes 1 and 0, so that ReadIniBoolean's exactly-1 test reads the value back.
  IniFile->WriteInteger(Section, Ident, B ? 1 : 0);
}

void WriteIniFontStyle(TCustomIniFile* IniFile, const String& Section, const String& Ident, TFontStyles FS) {
  String s;
  // Words are joined by commas in ordinal order. With no style the value is empty, which reads
  // back as no style.
  for (size_t i = 0; i < 4; ++i) {
    if (!FS.Contains(static_cast<TFontStyle>(i))) continue;
    if (!s.empty()) s += ",";
    s += kFontStyleWords[i];
  }
  IniFile->WriteString(Section, Ident, s);
}

void WriteIniAlignment(TCustomIniFile* IniFile, const String& Section, const String& Ident, TAlignment A) {
  WriteIniWord(IniFile, Section, Ident, bsAlignmentWords, A);
}

void WriteIniStretchType(TCustomIniFile* IniFile, const String& Section, const String& Ident, TbsStretchType ST) {
  WriteIniWord(IniFile, Section, Ident, bsStretchTypeWords, ST);
}

void WriteIniMorphKind(TCustomIniFile* IniFile, const String& Section, const String& Ident, TbsMorphKind MK) {
  WriteIniWord(IniFile, Section, Ident, bsMorphKindWords, MK);
}

void WriteIniEffect(TCustomIniFile* IniFile, const String& Section, const String& Ident, TbsSkinEffect E) {
  WriteIniWord(IniFile, Section, Ident, bsSkinEffectWords, E);
}

void WriteIniStdCommand(TCustomIniFile* IniFile, const String& Section, const String& Ident, TbsStdCommand C) {
  WriteIniWord(IniFile, Section, Ident, bsStdCommandWords, C);
}

void ReadKeyValue(TMemIniFile* IniFile, const String& Section, const TbsKeyInfo& Info, const TbsKeyValue& Value) {
  // Dispatch follows the pointer type in Value, not Info.Form. A colour key holds an int32_t
  // member, so it reads through ReadInteger with IntDefault like any integer. Only integers and
  // strings use Info's defaults.
  const String key = Info.Key;
  std::visit(
      [&](auto* v) {
        using V = std::remove_pointer_t<decltype(v)>;
        if constexpr (std::is_same_v<V, TRect>)
          *v = ReadIniRect(IniFile, Section, key);
        else if constexpr (std::is_same_v<V, TPoint>)
          *v = ReadIniPoint(IniFile, Section, key);
        else if constexpr (std::is_same_v<V, int32_t>)
          *v = IniFile->ReadInteger(Section, key, Info.IntDefault);
        else if constexpr (std::is_same_v<V, bool>)
          *v = ReadIniBoolean(IniFile, Section, key);
        else if constexpr (std::is_same_v<V, TFontStyles>)
          *v = ReadIniFontStyle(IniFile, Section, key);
        else if constexpr (std::is_same_v<V, String>)
          *v = IniFile->ReadString(Section, key, Info.StrDefault);
        else if constexpr (std::is_same_v<V, TAlignment>)
          *v = ReadIniAlignment(IniFile, Section, key);
        else if constexpr (std::is_same_v<V, TbsStretchType>)
          *v = ReadIniStretchType(IniFile, Section, key);
        else if constexpr (std::is_same_v<V, TbsMorphKind>)
          *v = ReadIniMorphKind(IniFile, Section, key);
        else if constexpr (std::is_same_v<V, TbsSkinEffect>)
          *v = ReadIniEffect(IniFile, Section, key);
        else
          *v = ReadIniStdCommand(IniFile, Section, key);
      },
      Value);
}

void WriteKeyValue(TCustomIniFile* IniFile, const String& Section, const TbsKeyInfo& Info, const TbsKeyValue& Value) {
  const String key = Info.Key;
  std::visit(
      [&](auto* v) {
        using V = std::remove_pointer_t<decltype(v)>;
        // Mirrors ReadKeyValue branch for branch. The final else takes the one alternative left,
        // TbsStdCommand, so a new variant alternative needs a branch in both functions.
        if constexpr (std::is_same_v<V, TRect>)
          WriteIniRect(IniFile, Section, key, *v);
        else if constexpr (std::is_same_v<V, TPoint>)
          WriteIniPoint(IniFile, Section, key, *v);
        else if constexpr (std::is_same_v<V, int32_t>)
          IniFile->WriteInteger(Section, key, *v);
        else if constexpr (std::is_same_v<V, bool>)
          WriteIniBoolean(IniFile, Section, key, *v);
        else if constexpr (std::is_same_v<V, TFontStyles>)
          WriteIniFontStyle(IniFile, Section, key, *v);
        else if constexpr (std::is_same_v<V, String>)
          IniFile->WriteString(Section, key, *v);
        else if constexpr (std::is_same_v<V, TAlignment>)
          WriteIniAlignment(IniFile, Section, key, *v);
        else if constexpr (std::is_same_v<V, TbsStretchType>)
          WriteIniStretchType(IniFile, Section, key, *v);
        else if constexpr (std::is_same_v<V, TbsMorphKind>)
          WriteIniMorphKind(IniFile, Section, key, *v);
        else if constexpr (std::is_same_v<V, TbsSkinEffect>)
          WriteIniEffect(IniFile, Section, key, *v);
        else
          WriteIniStdCommand(IniFile, Section, key, *v);
      },
      Value);
}

void SplitSectionKind(const String& Value, String& Section, String& Kind) {
  // Splits at the first colon: "frame:button:x" gives section "frame" and kind "button:x", and
  // ":x" gives an empty section.
  const size_t colon = Value.find(':');
  if (colon == String::npos) {
    Section.clear();
    Kind.clear();
    return;
  }
  Section = Value.substr(0, colon);
  Kind = Value.substr(colon + 1);
}
