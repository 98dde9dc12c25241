/*
 * Turns a naming pattern into a file name in a fixed order. First the star becomes the source
 * name, then date tokens take the picture date, then $P becomes the folder name, and finally the
 * first run of # becomes the zero-padded counter, with the text after it bounded. Each step works
 * on the previous step's result, so text brought in by the source name is seen by the later steps.
 * The date check alone looks at the pattern.
 */
#include "app/batch/outputnaming.h"

#include "app/batch/outputformat.h"
#include "app/settings/picturedate.h"
#include "app/settings/marloutils.h"
#include "platform/rtl/dates.h"
#include "platform/rtl/files.h"
#include "platform/rtl/strings.h"

namespace {

constexpr int32_t kMaxTailCharacters = 100;

// The first Count code points of Text; a cut never splits a character.
String FirstCodePoints(const String& Text, int32_t Count) {
  // Counts lead bytes (those not of the form 10xxxxxx) and stops at the lead byte of code point
  // Count + 1. For example, 99 letters followed by euro signs, with Count 100, are cut after 102
  // bytes.
  size_t i = 0;
  for (int32_t seen = 0; i < Text.size(); ++i) {
    const bool starts = (static_cast<uint8_t>(Text[i]) & 0xC0) != 0x80;
    if (starts && seen++ == Count) break;
  }
  return Text.substr(0, i);
}

bool HasDateToken(const String& UpperPattern) {
  for (const char* token : {"$Y", "$M", "$D", "$H", "$N", "$S"})
    if (UpperPattern.find(token) != String::npos) return true;
  return false;
}

String ReplaceDateTokens(const String& Work, const String& Source) {
  const String digits = FormatDateTime("yyyymmddhhnnss", GetPictureDate(Source));
  const TReplaceFlags flags{TReplaceFlag::rfReplaceAll, TReplaceFlag::rfIgnoreCase};
  struct Token {
    const char* Name;
    size_t Start, Count;
  };
  // The 14 digits are in yyyymmddhhnnss order: $Y reads positions 0..3, $M positions 4 and 5, and
  // $S the last two. Each token is replaced in any case.
  static const Token tokens[] = {{"$Y", 0, 4}, {"$M", 4, 2}, {"$D", 6, 2}, {"$H", 8, 2}, {"$N", 10, 2}, {"$S", 12, 2}};
  String result = Work;
  for (const Token& t : tokens) result = StringReplace(result, t.Name, digits.substr(t.Start, t.Count), flags);
  return result;
}

// The first run of "#" becomes the counter; the tail after it is bounded.
String NumberFirstRun(const String& Work, int32_t Counter) {
  const size_t b = Work.find('#');
  if (b == String::npos) return Work;
  size_t e = b;
  while (e + 1 < Work.size() && Work[e + 1] == '#') ++e;
  // The run's length is only the minimum width; a longer number is not cut, so "#" with counter
  // 123 gives "123".
  const int32_t width = static_cast<int32_t>(e - b + 1);
  return Work.substr(0, b) + ZeroPad(Counter, width) + FirstCodePoints(Work.substr(e + 1), kMaxTailCharacters);
}

}  // namespace

String BuildOutputName(const String& Source, const String& Pattern, int32_t& Counter, const TOutputFormat& Format,
                       int32_t CaseIndex) {
  ++Counter;
  const String upper = AnsiUpperCase(Pattern);
  String work = StringReplace(Pattern, "*", NameWithoutExtension(Source), TReplaceFlags{TReplaceFlag::rfReplaceAll});
  // The test uses the upper-cased pattern, so $y counts, but a token brought in only by "*" does
  // not. If the source is missing, the tokens stay as written.
  if (HasDateToken(upper) && FastFileExists(Source)) work = ReplaceDateTokens(work, Source);
  work = StringReplace(work, "$P", ParentFolderName(Source),
                       TReplaceFlags{TReplaceFlag::rfReplaceAll, TReplaceFlag::rfIgnoreCase});
  const String ext = Format.Extension;
  return NumberFirstRun(work, Counter) + (CaseIndex == 1 ? UpperCase(ext) : ext);
}

String PlainOutputName(const String& Source, const TOutputFormat& Format) {
  return NameWithoutExtension(Source) + Format.Extension;
}
