#include "platform/rtl/inifiles.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <system_error>

#include "platform/rtl/dates.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/safewriter.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/scopeguard.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A run of 1..maxDigits decimal digits at s[pos]; false when there is none.
bool TakeNumber(const String& s, size_t& pos, size_t maxDigits, int32_t& value) {
  size_t start = pos;
  value = 0;
  while (pos < s.size() && IsDigit(s[pos]) && pos - start < maxDigits) value = value * 10 + (s[pos++] - '0');
  return pos > start;
}

// "hh:nn[:ss[.zzz]]" from pos to the end of s.
bool ParseTime(const String& s, size_t pos, TDateTime& time) {
  int32_t h, n, sec = 0, ms = 0;
  if (!TakeNumber(s, pos, 2, h) || pos >= s.size() || s[pos++] != ':' || !TakeNumber(s, pos, 2, n)) return false;
  if (pos < s.size() && s[pos] == ':') {
    ++pos;
    if (!TakeNumber(s, pos, 2, sec)) return false;
    if (pos < s.size() && s[pos] == '.') {
      ++pos;
      if (!TakeNumber(s, pos, 3, ms)) return false;
    }
  }
  if (pos != s.size()) return false;
  return TryEncodeTime(static_cast<Word>(h), static_cast<Word>(n), static_cast<Word>(sec), static_cast<Word>(ms), time);
}

bool ParseDateTime(const String& s, TDateTime& value) {
  size_t pos = 0;
  int32_t y, m, d;
  if (TakeNumber(s, pos, 4, y) && pos < s.size() && s[pos] == '-') {
    ++pos;
    if (!TakeNumber(s, pos, 2, m) || pos >= s.size() || s[pos++] != '-' || !TakeNumber(s, pos, 2, d)) return false;
    TDateTime date;
    if (!TryEncodeDate(static_cast<Word>(y), static_cast<Word>(m), static_cast<Word>(d), date)) return false;
    if (pos == s.size()) {
      value = date;
      return true;
    }
    if (s[pos] != ' ' && s[pos] != 'T') return false;
    TDateTime time;
    if (!ParseTime(s, pos + 1, time)) return false;
    // Before 1899-12-30 the day is negative and the time counts away from it.
    value = date < 0 ? date - time : date + time;
    return true;
  }
  return ParseTime(s, 0, value);
}

}  // namespace

// ---------------------------------------------------------------------------
// TCustomIniFile

int32_t TCustomIniFile::ReadInteger(const String& Section, const String& Ident, int32_t Default) {
  const String s = Trim(ReadString(Section, Ident, String()));
  return StrToIntDef(s, Default);
}

void TCustomIniFile::WriteInteger(const String& Section, const String& Ident, int32_t Value) {
  WriteString(Section, Ident, IntToStr(Value));
}

bool TCustomIniFile::ReadBool(const String& Section, const String& Ident, bool Default) {
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const String& Section, const String& Ident, bool Value) {
  WriteString(Section, Ident, Value ? "1" : "0");
}

double TCustomIniFile::ReadFloat(const String& Section, const String& Ident, double Default) {
  String s = Trim(ReadString(Section, Ident, String()));
  if (s.size() > 1 && s[0] == '+' && s[1] != '-') s.erase(0, 1);
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return Default;
  return v;
}

void TCustomIniFile::WriteFloat(const String& Section, const String& Ident, double Value) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, Value);
  WriteString(Section, Ident, String(buf, r.ptr));
}

TDateTime TCustomIniFile::ReadDateTime(const String& Section, const String& Ident, TDateTime Default) {
  TDateTime value;
  return ParseDateTime(Trim(ReadString(Section, Ident, String())), value) ? value : Default;
}

// ---------------------------------------------------------------------------
// TMemIniFile

TMemIniFile::TMemIniFile(const String& FileName) : TCustomIniFile(FileName) { LoadValues(); }

TMemIniFile::~TMemIniFile() = default;

namespace {

char FoldChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

String TMemIniFile::LineText(const TLine& Line) const {
  String text(NameOf(Line));
  if (Line.ValueLen != kNoValue) (text += '=') += Span(Line.ValueAt, Line.ValueLen);
  return text;
}

uint32_t TMemIniFile::Store(std::string_view Text) {
  if (FText.size() + Text.size() >= kNoValue) throw EOutOfMemory("Ini text over 4 GiB");
  const auto at = static_cast<uint32_t>(FText.size());
  FText += Text;
  return at;
}

size_t TMemIniFile::Hash(std::string_view Name) const {
  size_t h = 1469598103934665603u;
  for (char c : Name) h = (h ^ static_cast<uint8_t>(FCaseSensitive ? c : FoldChar(c))) * 1099511628211u;
  return h;
}

bool TMemIniFile::SameName(std::string_view A, std::string_view B) const {
  if (A.size() != B.size()) return false;
  if (FCaseSensitive) return A == B;
  for (size_t i = 0; i < A.size(); ++i)
    if (FoldChar(A[i]) != FoldChar(B[i])) return false;
  return true;
}

// Position + 1 of the entry named Name (Names gives an entry's name), or 0.
template <class NameAt>
uint32_t TMemIniFile::Lookup(const TIndex& Index, std::string_view Name, NameAt Names) const {
  if (Index.Slots.empty()) return 0;
  const size_t mask = Index.Slots.size() - 1;
  for (size_t i = Hash(Name) & mask;; i = (i + 1) & mask) {
    const uint32_t v = Index.Slots[i];
    if (v == 0 || SameName(Names(v - 1), Name)) return v;
  }
}

// Adds Position under its name unless an entry of that name is there.
template <class NameAt>
bool TMemIniFile::Insert(TIndex& Index, uint32_t Position, NameAt Names) const {
  if (Lookup(Index, Names(Position), Names) != 0) return false;
  if ((size_t(Index.Count) + 1) * 2 > Index.Slots.size()) {
    std::vector<uint32_t> old(std::max<size_t>(8, Index.Slots.size() * 2), 0);
    old.swap(Index.Slots);
    const size_t mask = Index.Slots.size() - 1;
    for (uint32_t v : old) {
      if (v == 0) continue;
      size_t i = Hash(Names(v - 1)) & mask;
      while (Index.Slots[i] != 0) i = (i + 1) & mask;
      Index.Slots[i] = v;
    }
  }
  const size_t mask = Index.Slots.size() - 1;
  size_t i = Hash(Names(Position)) & mask;
  while (Index.Slots[i] != 0) i = (i + 1) & mask;
  Index.Slots[i] = Position + 1;
  ++Index.Count;
  return true;
}

TMemIniFile::TSection* TMemIniFile::FindSection(std::string_view Name) {
  const uint32_t v = Lookup(FSectionIndex, Name, [this](uint32_t i) { return NameOf(FSections[i]); });
  return v == 0 ? nullptr : &FSections[v - 1];
}

TMemIniFile::TLine* TMemIniFile::FindKey(std::string_view Section, std::string_view Ident) {
  TSection* section = FindSection(Section);
  if (section == nullptr || !section->Body) return nullptr;
  TBody& body = *section->Body;
  const uint32_t v = Lookup(body.Keys, Ident, [&](uint32_t i) { return NameOf(body.Lines[i]); });
  return v == 0 ? nullptr : &body.Lines[v - 1];
}

TMemIniFile::TSection& TMemIniFile::AddSection(std::string_view Name) {
  if (TSection* existing = FindSection(Name)) return *existing;
  if (FSections.size() >= kNoValue - 1) throw EOutOfMemory("Too many ini sections");
  const uint32_t at = Store(Name);
  FSections.push_back(TSection{at, static_cast<uint32_t>(Name.size()), nullptr});
  Insert(FSectionIndex, static_cast<uint32_t>(FSections.size() - 1),
         [this](uint32_t i) { return NameOf(FSections[i]); });
  return FSections.back();
}

// Appends a line; a key that is there already is dropped (the first wins).
void TMemIniFile::AddLine(TSection& Section, std::string_view Name, std::string_view Value, bool HasValue) {
  if (!Section.Body) Section.Body = std::make_unique<TBody>();
  TBody& body = *Section.Body;
  const auto names = [&](uint32_t i) { return NameOf(body.Lines[i]); };
  if (HasValue && Lookup(body.Keys, Name, names) != 0) return;
  if (body.Lines.size() >= kNoValue - 1) throw EOutOfMemory("Too many ini lines");
  const uint32_t nameAt = Store(Name);
  const uint32_t valueAt = HasValue ? Store(Value) : 0;
  body.Lines.push_back(TLine{nameAt, static_cast<uint32_t>(Name.size()), valueAt,
                             HasValue ? static_cast<uint32_t>(Value.size()) : kNoValue});
  if (HasValue) Insert(body.Keys, static_cast<uint32_t>(body.Lines.size() - 1), names);
}

void TMemIniFile::IndexSection(TSection& Section) const {
  if (!Section.Body) return;
  TBody& body = *Section.Body;
  body.Keys = TIndex{};
  for (size_t i = 0; i < body.Lines.size(); ++i)
    if (body.Lines[i].ValueLen != kNoValue)
      Insert(body.Keys, static_cast<uint32_t>(i), [&](uint32_t k) { return NameOf(body.Lines[k]); });
}

void TMemIniFile::Reindex() {
  FSectionIndex = TIndex{};
  for (size_t i = 0; i < FSections.size(); ++i) {
    Insert(FSectionIndex, static_cast<uint32_t>(i), [this](uint32_t k) { return NameOf(FSections[k]); });
    IndexSection(FSections[i]);
  }
}

// Bytes of FText nothing uses any more; when they outweigh the rest, the
// text is copied afresh without them.
void TMemIniFile::Discard(size_t Bytes) {
  FGarbage += Bytes;
  if (FGarbage < 65536 || FGarbage * 2 < FText.size()) return;
  String text;
  text.reserve(FText.size() - FGarbage);
  const auto keep = [&](uint32_t& At, uint32_t Length) {
    const std::string_view old = Span(At, Length);
    At = static_cast<uint32_t>(text.size());
    text += old;
  };
  for (TSection& section : FSections) {
    keep(section.NameAt, section.NameLen);
    if (!section.Body) continue;
    for (TLine& line : section.Body->Lines) {
      keep(line.NameAt, line.NameLen);
      if (line.ValueLen != kNoValue) keep(line.ValueAt, line.ValueLen);
    }
  }
  FText.swap(text);
  FGarbage = 0;
}

void TMemIniFile::Clear() {
  FSections.clear();
  FSectionIndex = TIndex{};
  FText.clear();
  FText.shrink_to_fit();
  FGarbage = 0;
}

void TMemIniFile::SetText(const String& Text) {
  Clear();
  FText.reserve(std::min<size_t>(Text.size(), kNoValue));  // what is kept is never longer
  TSection* section = nullptr;
  size_t pos = Text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (pos < Text.size()) {
    size_t end = Text.find_first_of("\r\n", pos);
    if (end == String::npos) end = Text.size();
    const std::string_view line = TrimView(std::string_view(Text).substr(pos, end - pos));
    pos = end;
    if (pos < Text.size()) pos += Text.compare(pos, 2, "\r\n") == 0 ? 2 : 1;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[' && line.back() == ']' && line.size() >= 2) {
      section = &AddSection(TrimView(line.substr(1, line.size() - 2)));
      continue;
    }
    if (section == nullptr) continue;  // before the first section
    const size_t eq = line.find('=');
    if (eq == String::npos)
      AddLine(*section, line, {}, false);
    else
      AddLine(*section, TrimView(line.substr(0, eq)), TrimView(line.substr(eq + 1)), true);
  }
}

void TMemIniFile::LoadValues() {
  Clear();
  if (FFileName.empty() || !FileExists(FFileName)) return;
  TMemoryStream data;
  data.LoadFromFile(FFileName);
  SetText(String(static_cast<const char*>(data.Memory()), static_cast<size_t>(data.Size())));
}

void TMemIniFile::SetStrings(TStrings* List) {
  String text;
  for (int32_t i = 0; i < List->Count(); ++i) {
    text += List->Strings(i);
    text += '\n';
  }
  SetText(text);
}

void TMemIniFile::GetStrings(TStrings* List) {
  auto update = UpdateScope(List);
  for (const TSection& section : FSections) {
    List->Add("[" + String(NameOf(section)) + "]");
    if (section.Body)
      for (const TLine& line : section.Body->Lines) List->Add(LineText(line));
    List->Add(String());
  }
}

String TMemIniFile::GetText() const {
  String text;
  for (const TSection& section : FSections) {
    ((text += '[') += NameOf(section)) += "]\r\n";
    if (section.Body)
      for (const TLine& line : section.Body->Lines) (text += LineText(line)) += "\r\n";
    text += "\r\n";
  }
  return text;
}

void TMemIniFile::Rename(const String& FileName, bool Reload) {
  FFileName = FileName;
  if (Reload) LoadValues();
}

void TMemIniFile::SetCaseSensitive(bool Value) {
  if (Value == FCaseSensitive) return;
  FCaseSensitive = Value;
  Reindex();
}

String TMemIniFile::ReadString(const String& Section, const String& Ident, const String& Default) {
  const TLine* line = FindKey(Section, Ident);
  return line == nullptr ? Default : String(Span(line->ValueAt, line->ValueLen));
}

void TMemIniFile::WriteString(const String& Section, const String& Ident, const String& Value) {
  TSection& section = AddSection(Section);
  if (TLine* line = FindKey(Section, Ident)) {
    const size_t old = line->ValueLen;
    const uint32_t at = Store(Value);
    line->ValueAt = at;
    line->ValueLen = static_cast<uint32_t>(Value.size());
    Discard(old);
    return;
  }
  AddLine(section, Ident, Value, true);
}

void TMemIniFile::ReadSection(const String& Section, TStrings* Strings) {
  auto update = UpdateScope(Strings);
  Strings->Clear();
  if (TSection* section = FindSection(Section); section != nullptr && section->Body)
    for (const TLine& line : section->Body->Lines)
      if (line.ValueLen != kNoValue) Strings->Add(String(NameOf(line)));
}

void TMemIniFile::ReadSections(TStrings* Strings) {
  auto update = UpdateScope(Strings);
  Strings->Clear();
  for (const TSection& section : FSections) Strings->Add(String(NameOf(section)));
}

void TMemIniFile::ReadSectionValues(const String& Section, TStrings* Strings) {
  auto update = UpdateScope(Strings);
  Strings->Clear();
  if (TSection* section = FindSection(Section); section != nullptr && section->Body)
    for (const TLine& line : section->Body->Lines) Strings->Add(LineText(line));
}

bool TMemIniFile::SectionExists(const String& Section) { return FindSection(Section) != nullptr; }

int32_t TMemIniFile::SectionLineCount(const String& Section) {
  const TSection* section = FindSection(Section);
  if (section == nullptr || !section->Body) return 0;
  return static_cast<int32_t>(std::min<size_t>(section->Body->Lines.size(), INT32_MAX));
}

bool TMemIniFile::ValueExists(const String& Section, const String& Ident) { return FindKey(Section, Ident) != nullptr; }

void TMemIniFile::EraseSection(const String& Section) {
  TSection* section = FindSection(Section);
  if (section == nullptr) return;
  size_t bytes = section->NameLen;
  if (section->Body)
    for (const TLine& line : section->Body->Lines)
      bytes += line.NameLen + (line.ValueLen == kNoValue ? 0 : line.ValueLen);
  FSections.erase(FSections.begin() + (section - FSections.data()));
  Reindex();
  Discard(bytes);
}

void TMemIniFile::DeleteKey(const String& Section, const String& Ident) {
  TLine* line = FindKey(Section, Ident);
  if (line == nullptr) return;
  TSection& section = *FindSection(Section);
  std::vector<TLine>& lines = section.Body->Lines;
  const size_t bytes = line->NameLen + line->ValueLen;
  lines.erase(lines.begin() + (line - lines.data()));
  IndexSection(section);
  Discard(bytes);
}

void TMemIniFile::UpdateFile() {
  if (FFileName.empty()) return;
  const String text = GetText();
  SaveBytesToFile(FFileName, text.data(), text.size(), true);
}

// ---------------------------------------------------------------------------
// TIniFile

void TIniFile::WriteString(const String& Section, const String& Ident, const String& Value) {
  TMemIniFile::WriteString(Section, Ident, Value);
  UpdateFile();
}

void TIniFile::EraseSection(const String& Section) {
  TMemIniFile::EraseSection(Section);
  UpdateFile();
}

void TIniFile::DeleteKey(const String& Section, const String& Ident) {
  TMemIniFile::DeleteKey(Section, Ident);
  UpdateFile();
}
