// The variables of the text overlay: sizes, the target's name and folder,
// the source's dates and the EXIF values of the picture, written as the
// text step shows them.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "app/batch/pipeline.h"
#include "app/settings/guarded.h"
#include "app/settings/marloutils.h"
#include "app/settings/picturedate.h"
#include "imaging/io/contract/ieformatcode.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/io/metadata/exifreader.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/views/view/imgview.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/dates.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/strings.h"

namespace {

// Builds the text of the overlay from a template: ExpandTextVariables gathers the picture's size,
// the source file's date, an optional JPEG comment and, when the picture has EXIF data, camera
// values into a TValues, and Replaced puts each in place of its ($X) variable. The helpers turn
// raw EXIF numbers into the words shown and give an empty string for codes they do not list.
// Lookups that read files or maker notes run inside Guarded, so one failing value stays empty
// while the rest still show. The output is capped by ExpandedTextCap, which grows with the
// picture's area.
constexpr uint8_t kComMarker = 0xFE;
// The Canon maker note's camera settings: the ISO is value 16 of at least 33.
constexpr int32_t kCanonSettingsTag = 1, kCanonSettingsCount = 33, kCanonIsoIndex = 16;

String Number(double Value) { return FormatFloatTrimmed(15, 2, Value); }

// Both sides are upper-cased, so "canon" and "Canon" both match "CANON"; a position above zero
// means found.
bool HasNoCase(const String& Text, const String& Part) { return Pos(UpperCase(Part), UpperCase(Text)) > 0; }

const char* Named(const std::pair<int32_t, const char*>* First, const std::pair<int32_t, const char*>* Last,
                  int32_t Value) {
  // A linear search of a small table; the first pair with the value wins, and a value not listed
  // gives an empty string.
  for (; First != Last; ++First)
    if (First->first == Value) return First->second;
  return "";
}

String ExposureProgram(int32_t Value) {
  static const std::pair<int32_t, const char*> kNames[] = {
      {1, "Manual"},           {2, "Normal"},   {3, "Aperture priority"},
      {4, "Shutter priority"}, {5, "Creative"}, {6, "Action(high speed)"},
      {7, "Portrait"},         {8, "Landscape"}};
  return Named(std::begin(kNames), std::end(kNames), Value);
}

String Flash(int32_t Value, bool Exposed) {
  static const std::pair<int32_t, const char*> kNames[] = {{1, "Flash fired"},
                                                           {9, "Flash fired [compulsory flash mode]"},
                                                           {15, "Flash fired [compulsory flash mode]"},
                                                           {16, "Flash did not fire [off]"},
                                                           {24, "Flash did not fire [auto]"},
                                                           {25, "Flash fired [auto]"},
                                                           {31, "Flash fired [auto]"},
                                                           {73, "Flash fired [red eye reduction]"},
                                                           {89, "Flash fired [auto, red eye reduction]"}};
  // Code 0 reads as "did not fire" only when an exposure time is known, so pictures without camera
  // data show nothing; codes missing from the table also give nothing.
  if (Value == 0) return Exposed ? "Flash did not fire" : "";
  return Named(std::begin(kNames), std::end(kNames), Value);
}

String Metering(int32_t Value) {
  static const std::pair<int32_t, const char*> kNames[] = {{1, "Average"},       {2, "Center weighted average"},
                                                           {3, "Spot"},          {4, " Multi-spot"},
                                                           {5, "Multi-segment"}, {6, "Partial"}};
  return Named(std::begin(kNames), std::end(kNames), Value);
}

String Exposure(double T) {
  if (T > 1) return Number(T) + " sec";
  // Times up to one second are shown as a fraction: 0.004 gives 1/250 sec. Zero or negative times
  // give an empty string.
  if (T > 0) return "1/" + std::to_string(Round(1 / T)) + " sec";
  return String();
}

// The camera settings of a Canon maker note, checked for their count.
String CanonIso(const TIOParamsVals& P) {
  // Reading index 16 is only done when the tag holds at least 33 values, so short maker notes give
  // no ISO instead of an out-of-range read.
  if (P.EXIFMakerNote.GetTagCount(kCanonSettingsTag) < kCanonSettingsCount) return String();
  const int32_t v = P.EXIFMakerNote.GetIntegerIndexed(kCanonSettingsTag, kCanonIsoIndex);
  if (v == 15) return "Auto";
  static const char* const kIso[] = {"ISO 50", "ISO 100", "ISO 200", "ISO 400"};
  // Codes 16 to 19 map in order onto the table, so 17 gives "ISO 100"; any other code gives an
  // empty string.
  return v >= 16 && v <= 19 ? String(kIso[v - 16]) : String();
}

String Iso(const TIOParamsVals& P) {
  // The standard EXIF rating wins; the maker note is only tried for cameras whose make contains
  // CANON.
  if (P.GetEXIFISOSpeedRatings(0) > 0) return "ISO " + std::to_string(P.GetEXIFISOSpeedRatings(0));
  if (!HasNoCase(P.EXIFMake, "CANON")) return String();
  String iso;
  Guarded([&] { iso = CanonIso(P); });
  return iso;
}

String FocalLength35(const TIOParamsVals& P, TimgData& Reader) {
  String value;
  Guarded([&] {
    // Only JPEG files still on disk are read again; the shared Reader then holds this file's data
    // until the next call.
    if (P.FileType != fcJPEG || !FastFileExists(P.FileName)) return;
    Reader.ReadFromFile(P.FileName);
    if (!Reader.ExifInfo) return;
    const String s = Trim(Reader.ExifInfo->TagValueByName("FocalLengthin35mmFilm"));
    double v = 0;
    if (!s.empty() && TryStrToFloat(s, v)) value = Number(v) + " mm";
  });
  return value;
}

String JpegComment(const TIOParamsVals& P) {
  String text;
  Guarded([&] {
    // Only the first comment marker is used; a missing or empty one leaves the text empty.
    const int32_t i = P.JPEGMarkers.IndexOf(kComMarker);
    if (i < 0 || P.JPEGMarkers.MarkerLength(i) <= 0) return;
    text = Trim(String(reinterpret_cast<const char*>(P.JPEGMarkers.MarkerData(i)), P.JPEGMarkers.MarkerLength(i)));
  });
  return text;
}

// Filled by ExpandTextVariables and ExifValues, then read by Replaced; an empty string or a zero
// date shows as nothing.
struct TValues {
  int32_t Width = 0, Height = 0;
  TDateTime FileDate = 0, ExifDate = 0;
  String Make, Model, Software, Exposure, Program, Bias, FNumber, MaxAperture, Iso, Flash, Focal, Focal35, Metering,
      Comment;
};

void ExifValues(const String& Template, const TIOParamsVals& P, const String& Source, TimgData& Reader, TValues& V) {
  V.Make = TrimWideNulls(P.EXIFMake);
  V.Model = TrimWideNulls(P.EXIFModel);
  V.Software = TrimWideNulls(P.EXIFSoftware);
  // The picture date is only looked up when the template uses an ($H variable; otherwise ExifDate
  // keeps the file date it was given.
  if (HasNoCase(Template, "($H")) {
    if (P.FileType == fcJPEG) {
      // For JPEG the looked-up date replaces the file date unconditionally.
      V.ExifDate = GetPictureDate(Source);
    } else {
      const String original = Trim(P.EXIFDateTimeOriginal);
      // Other formats keep the file date unless the EXIF text holds a full date and time that
      // parses to a value above zero.
      const TDateTime d = original.size() >= 19 ? ParseExifDateTime(original) : 0;
      if (d > 0) V.ExifDate = d;
    }
  }
  const double t = P.EXIFExposureTime;
  V.Exposure = Exposure(t);
  V.Program = ExposureProgram(P.EXIFExposureProgram);
  // A bias stored as 0/0 is unknown (no number).
  if (t > 0 && std::isfinite(P.EXIFExposureBiasValue.Value())) V.Bias = Number(P.EXIFExposureBiasValue) + " EV";
  if (P.EXIFFNumber > 0) V.FNumber = "F " + Number(P.EXIFFNumber);
  // The maximum aperture is stored in APEX steps of root two: a value of 2 gives 1.4142 squared,
  // about F 2.
  if (t > 0 && P.EXIFMaxApertureValue >= 0) V.MaxAperture = "F " + Number(std::pow(1.4142, P.EXIFMaxApertureValue));
  V.Iso = Iso(P);
  // Passing whether an exposure time is known lets Flash decide if code 0 is worth showing.
  V.Flash = Flash(P.EXIFFlash, t > 0);
  if (P.EXIFFocalLength > 0) {
    V.Focal = Number(P.EXIFFocalLength) + " mm";
    V.Focal35 = FocalLength35(P, Reader);
  }
  V.Metering = Metering(P.EXIFMeteringMode);
}

// Whether Text holds Name at At, letters in any case.
bool NameAt(const String& Text, size_t At, const String& Name) {
  // Names are stored in upper case, so only the template's letters are folded; At is always inside
  // Text, so the subtraction cannot wrap.
  if (Text.size() - At < Name.size()) return false;
  for (size_t i = 0; i < Name.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(Text[At + i])) != Name[i]) return false;
  return true;
}

// Text cut to at most Cap bytes on a character's start, with an ellipsis. A
// character has at most three bytes after its first: bytes that are no
// UTF-8 are cut where they stand.
void CutWithEllipsis(String& Text, size_t Cap) {
  size_t end = Cap;
  // Steps back over at most three UTF-8 continuation bytes so the cut lands on a character's first
  // byte; with Cap 10 and a two-byte character starting at byte 9, the cut is made at 9.
  for (int i = 0; i < 3 && end > 0 && (static_cast<unsigned char>(Text[end]) & 0xC0) == 0x80; ++i) --end;
  Text.resize(end);
  Text += "...";
}

// The template with each variable replaced by its value in one pass: a value
// is put in as it is and never read again for variables, so values that name
// variables (an EXIF make of "($F)") cannot make the text grow. The text is
// cut at Cap bytes.
String Replaced(const String& Template, const String& Target, const TValues& V, size_t Cap) {
  // No name is the start of another, so the first match found by the search below is the only one
  // possible.
  std::vector<std::pair<String, String>> table = {
      {"($A)", std::to_string(V.Width)},
      {"($B)", std::to_string(V.Height)},
      {"($C1)", ExtractFileName(Target)},
      {"($C2)", NameWithoutExtension(ExtractFileName(Target))},
      {"($C3)", Target.empty() ? String() : AddTrailingBackslash(ExtractFilePath(Target))}};
  for (int32_t k = 1; k <= 7; ++k) table.emplace_back("($D" + std::to_string(k) + ")", FormatDatePart(k, V.FileDate));
  table.insert(table.end(), {{"($E)", V.Make}, {"($F)", V.Model}, {"($G)", V.Software}});
  for (int32_t k = 1; k <= 7; ++k) table.emplace_back("($H" + std::to_string(k) + ")", FormatDatePart(k, V.ExifDate));
  table.insert(table.end(), {{"($J)", V.Exposure},
                             {"($K)", V.Program},
                             {"($L)", V.Bias},
                             {"($M)", V.FNumber},
                             {"($N)", V.MaxAperture},
                             {"($O)", V.Iso},
                             {"($P)", V.Flash},
                             {"($Q)", V.Focal},
                             {"($R)", V.Focal35},
                             {"($S)", V.Metering},
                             {"($I)", V.Comment}});
  String text;
  text.reserve(std::min(Template.size(), Cap) + 3);
  // The loop stops once the text passes Cap, so a long template is not copied in full before being
  // cut.
  for (size_t i = 0; i < Template.size() && text.size() <= Cap;) {
    const auto found =
        Template.compare(i, 2, "($") != 0
            ? table.end()
            : std::find_if(table.begin(), table.end(), [&](const auto& v) { return NameAt(Template, i, v.first); });
    if (found == table.end()) {
      text += Template[i++];
      continue;
    }
    // At most one byte past Cap is taken from a value, enough for the check below to see the
    // overflow and cut with an ellipsis.
    text.append(found->second, 0, Cap + 1 - text.size());
    i += found->first.size();
  }
  // After the cut the text holds at most Cap bytes plus the three dots, which the reserve above
  // allows for.
  if (text.size() > Cap) CutWithEllipsis(text, Cap);
  return text;
}

}  // namespace

// Trailing NULs are dropped and inner ones become spaces: "Canon\0\0" gives "Canon", "A\0B" gives
// "A B".
String TrimWideNulls(const String& Text) {
  String s = Text;
  while (!s.empty() && s.back() == '\0') s.pop_back();
  for (char& c : s)
    if (c == '\0') c = ' ';
  return s;
}

TDateTime ParseExifDateTime(const String& Text) {
  auto field = [&](size_t At, size_t Length, int32_t& Value) {
    // Each field has a fixed place in "YYYY:MM:DD HH:MM:SS"; the separators are not checked, only
    // that every field is all digits.
    if (Text.size() < At + Length) return false;
    Value = 0;
    for (size_t i = At; i < At + Length; ++i) {
      if (Text[i] < '0' || Text[i] > '9') return false;
      Value = Value * 10 + (Text[i] - '0');
    }
    return true;
  };
  int32_t y, mo, d, h, mi, s;
  TDateTime date = 0, time = 0;
  // Any short, non-digit or out-of-range field gives 0, which callers read as no date.
  if (!field(0, 4, y) || !field(5, 2, mo) || !field(8, 2, d) || !field(11, 2, h) || !field(14, 2, mi) ||
      !field(17, 2, s) || !TryEncodeDate(Word(y), Word(mo), Word(d), date) ||
      !TryEncodeTime(Word(h), Word(mi), Word(s), 0, time))
    return 0;
  return date + time;
}

String FormatDatePart(int32_t Kind, TDateTime Date) {
  static const char* const kFormats[] = {"yyyy-mm-dd hh:nn", "yyyy", "mm", "dd", "hh", "nn", "ss"};
  // Kind 1 is the full date and time and 2 to 7 are its single parts; a zero date gives an empty
  // string so unknown dates show as nothing.
  if (Date <= 0 || Kind < 1 || Kind > 7) return String();
  return FormatDateTime(kFormats[Kind - 1], Date);
}

size_t ExpandedTextCap(int32_t Width, int32_t Height) {
  // The bytes allowed grow with the area, one per 16 pixels: 640 by 480 gives 19200. Negative
  // sizes count as zero, and the result never falls below kMinExpandedText.
  const int64_t cells = std::max<int64_t>(Width, 0) * std::max<int64_t>(Height, 0) / 16;
  return static_cast<size_t>(std::max<int64_t>(cells, kMinExpandedText));
}

String ExpandTextVariables(const String& Template, TImgView& View, const String& Source, const String& Target,
                           TimgData& ExifReader) {
  String text;
  // Anything failing outside the guarded lookups leaves no text at all.
  Guarded([&] {
    TValues v;
    // Without a source file every value keeps its default, so sizes show as 0 and dates and EXIF
    // values as empty.
    if (FastFileExists(Source)) {
      const TIOParamsVals& p = View.GetImageIO()->Params();
      v.Width = View.GetIEBitmap()->Width();
      v.Height = View.GetIEBitmap()->Height();
      // The file date also seeds the EXIF date, so ($H) variables fall back to it when no picture
      // date is found.
      v.FileDate = v.ExifDate = GetFileDate(Source);
      if (HasNoCase(Template, "($I)")) v.Comment = JpegComment(p);
      if (p.HasEXIFData) ExifValues(Template, p, Source, ExifReader, v);
    }
    // The cap is taken from the picture even when the source file is gone.
    const TIEBitmap* picture = View.GetIEBitmap();
    text = Replaced(Template, Target, v, ExpandedTextCap(picture->Width(), picture->Height()));
  });
  return text;
}
