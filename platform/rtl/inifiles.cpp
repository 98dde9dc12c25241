/*
 * Reads and writes INI-style settings: TCustomIniFile turns integers, booleans, floats and dates
 * into text over ReadString and WriteString, TMemIniFile holds a whole file in memory, and
 * TIniFile saves the file after every change. TMemIniFile keeps every section name, key and value
 * in the one string FText and refers to them by offset and length; each value lies directly after
 * its key, and a line without '=' has ValueLen kNoValue. Sections, and the keys of each section,
 * have open-addressing hash indexes holding position + 1 with 0 as an empty slot, and names match
 * with ASCII case folding unless case-sensitive. Edits append to FText and count the bytes they
 * abandon, which Discard compacts once they outweigh the rest, and removals rebuild the affected
 * index. Loading reads the file whole and Parse indexes it in place.
 */
#include "platform/rtl/inifiles.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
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
  // Hours and minutes are required with one or two digits each; milliseconds keep their digits as
  // written, so ".5" is 5 ms, not 500.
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
  // Any text left over rejects the whole string.
  if (pos != s.size()) return false;
  // Ranges are checked by TryEncodeTime; every value fits a Word since none exceeds 999.
  return TryEncodeTime(static_cast<Word>(h), static_cast<Word>(n), static_cast<Word>(sec), static_cast<Word>(ms), time);
}

bool ParseDateTime(const String& s, TDateTime& value) {
  size_t pos = 0;
  int32_t y, m, d;
  // A date is tried only when up to four digits are followed by '-'; otherwise the whole string is
  // read as a time alone, on day 0.
  if (TakeNumber(s, pos, 4, y) && pos < s.size() && s[pos] == '-') {
    ++pos;
    if (!TakeNumber(s, pos, 2, m) || pos >= s.size() || s[pos++] != '-' || !TakeNumber(s, pos, 2, d)) return false;
    TDateTime date;
    if (!TryEncodeDate(static_cast<Word>(y), static_cast<Word>(m), static_cast<Word>(d), date)) return false;
    if (pos == s.size()) {
      value = date;
      return true;
    }
    // Date and time are joined by one space or a 'T'.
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
  // A missing key reads as empty and, like any text that is not a number, leaves the choice to
  // StrToIntDef with Default.
  const String s = Trim(ReadString(Section, Ident, String()));
  return StrToIntDef(s, Default);
}

void TCustomIniFile::WriteInteger(const String& Section, const String& Ident, int32_t Value) {
  WriteString(Section, Ident, IntToStr(Value));
}

bool TCustomIniFile::ReadBool(const String& Section, const String& Ident, bool Default) {
  // Any nonzero integer is true; Default goes in as 1 or 0, so it comes back out as itself.
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const String& Section, const String& Ident, bool Value) {
  WriteString(Section, Ident, Value ? "1" : "0");
}

double TCustomIniFile::ReadFloat(const String& Section, const String& Ident, double Default) {
  String s = Trim(ReadString(Section, Ident, String()));
  // from_chars takes no leading '+', so one is dropped; "+-1" keeps it and fails instead of
  // reading as -1.
  if (s.size() > 1 && s[0] == '+' && s[1] != '-') s.erase(0, 1);
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // A partial parse, a range error, or "inf" and "nan" (which from_chars accepts) all give
  // Default.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return Default;
  return v;
}

void TCustomIniFile::WriteFloat(const String& Section, const String& Ident, double Value) {
  char buf[64];
  // to_chars with no precision writes the shortest text that reads back to the same double, so
  // ReadFloat recovers it exactly.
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

// Folds ASCII only; other bytes, UTF-8 ones included, compare exactly.
char FoldChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Calls Take for every line of Text that is neither blank nor a comment,
// trimmed of its blanks.
template <class TTake>
void ForEachLine(std::string_view Text, TTake Take) {
  // A UTF-8 byte order mark at the very start is skipped.
  size_t pos = Text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  while (pos < Text.size()) {
    size_t end = Text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = Text.size();
    const std::string_view line = TrimView(Text.substr(pos, end - pos));
    pos = end;
    // A line ends at CR, LF or CRLF, and CRLF counts as one break.
    if (pos < Text.size()) pos += Text.compare(pos, 2, "\r\n") == 0 ? 2 : 1;
    // Only a ';' first after trimming marks a comment.
    if (!line.empty() && line[0] != ';') Take(line);
  }
}

// "[]" counts as a header too, naming a section with an empty name.
bool IsHeader(std::string_view Line) { return Line.size() >= 2 && Line[0] == '[' && Line.back() == ']'; }

std::string_view HeaderName(std::string_view Line) { return TrimView(Line.substr(1, Line.size() - 2)); }

}  // namespace

String TMemIniFile::LineText(const TLine& Line) const {
  String text(NameOf(Line));
  // Keyed lines come back as name=value with no blanks around '='; lines without '=' come back as
  // they were.
  if (Line.ValueLen != kNoValue) (text += '=') += ValueOf(Line);
  return text;
}

uint32_t TMemIniFile::Store(std::string_view Name, std::string_view Value) {
  // Offsets are 32-bit and kNoValue is reserved, so the text must stay below it.
  if (FText.size() + Name.size() + Value.size() >= kNoValue) throw EOutOfMemory("Ini text over 4 GiB");
  const auto at = static_cast<uint32_t>(FText.size());
  (FText += Name) += Value;
  return at;
}

size_t TMemIniFile::Hash(std::string_view Name) const {
  uint64_t h = 1469598103934665603u;
  // Folding the same way SameName does keeps names that compare equal on the same slot.
  for (char c : Name) h = (h ^ static_cast<uint8_t>(FCaseSensitive ? c : FoldChar(c))) * 1099511628211u;
  return static_cast<size_t>((h ^ (h >> 29)) * 0x9E3779B97F4A7C15u);
}

bool TMemIniFile::SameName(std::string_view A, std::string_view B) const {
  if (A.size() != B.size()) return false;
  if (FCaseSensitive) return A == B;
  for (size_t i = 0; i < A.size(); ++i)
    if (FoldChar(A[i]) != FoldChar(B[i])) return false;
  return true;
}

namespace {

// The slot a hash starts at: its high bits scaled to the table, which need
// not be a power of two.
size_t FirstSlot(size_t Hash, size_t Slots) { return static_cast<size_t>(((uint64_t(Hash) >> 32) * Slots) >> 32); }

// Linear probing wraps from the last slot to slot 0.
size_t NextSlot(size_t Slot, size_t Slots) { return Slot + 1 == Slots ? 0 : Slot + 1; }

}  // namespace

// Makes an empty index room for Count names at once.
void TMemIniFile::Reserve(TIndex& Index, size_t Count) {
  // About 4/3 of Count plus one keeps the load under the 3/4 at which Insert grows; e.g. 30 names
  // get 30 + 10 + 1 = 41 slots.
  const size_t slots = std::max<size_t>(8, Count + Count / 3 + 1);
  // Only an empty index is resized, since filled slots would have to be rehashed.
  if (Index.Count == 0 && slots > Index.Slots.size()) Index.Slots.assign(slots, 0);
}

// Position + 1 of the entry named Name (Names gives an entry's name), or 0.
template <class NameAt>
uint32_t TMemIniFile::Lookup(const TIndex& Index, std::string_view Name, NameAt Names) const {
  const size_t slots = Index.Slots.size();
  // A table with no slots yet holds nothing.
  if (slots == 0) return 0;
  for (size_t i = FirstSlot(Hash(Name), slots);; i = NextSlot(i, slots)) {
    const uint32_t v = Index.Slots[i];
    // Probing ends at an empty slot, so the table must always keep one free; Insert grows it
    // before the load passes three quarters.
    if (v == 0 || SameName(Names(v - 1), Name)) return v;
  }
}

// Adds Position under its name unless an entry of that name is there.
template <class NameAt>
bool TMemIniFile::Insert(TIndex& Index, uint32_t Position, NameAt Names) const {
  // A name that is there already is refused, so the first entry of a name wins.
  if (Lookup(Index, Names(Position), Names) != 0) return false;
  // E.g. 8 slots take 6 entries; the 7th makes 28 > 24, so the table doubles to 16 and every entry
  // is placed again.
  if ((size_t(Index.Count) + 1) * 4 > Index.Slots.size() * 3) {
    std::vector<uint32_t> old(std::max<size_t>(8, Index.Slots.size() * 2), 0);
    // After the swap, old holds the previous slots to be rehashed into the new ones.
    old.swap(Index.Slots);
    for (uint32_t v : old) {
      if (v == 0) continue;
      size_t i = FirstSlot(Hash(Names(v - 1)), Index.Slots.size());
      while (Index.Slots[i] != 0) i = NextSlot(i, Index.Slots.size());
      Index.Slots[i] = v;
    }
  }
  size_t i = FirstSlot(Hash(Names(Position)), Index.Slots.size());
  while (Index.Slots[i] != 0) i = NextSlot(i, Index.Slots.size());
  Index.Slots[i] = Position + 1;
  ++Index.Count;
  return true;
}

TMemIniFile::TBody& TMemIniFile::MakeBody(TSection& Section) {
  // kNoValue means the section has no body yet; bodies are made on first use and leave FBodies
  // only through Clear.
  if (Section.Body == kNoValue) {
    Section.Body = static_cast<uint32_t>(FBodies.size());
    FBodies.emplace_back();
  }
  return FBodies[Section.Body];
}

TMemIniFile::TSection* TMemIniFile::FindSection(std::string_view Name) {
  // Lookup returns position + 1, or 0 when the name is absent.
  const uint32_t v = Lookup(FSectionIndex, Name, [this](uint32_t i) { return NameOf(FSections[i]); });
  return v == 0 ? nullptr : &FSections[v - 1];
}

TMemIniFile::TLine* TMemIniFile::FindKey(std::string_view Section, std::string_view Ident) {
  TSection* section = FindSection(Section);
  TBody* body = section == nullptr ? nullptr : BodyOf(*section);
  if (body == nullptr) return nullptr;
  const uint32_t v = Lookup(body->Keys, Ident, [&](uint32_t i) { return NameOf(body->Lines[i]); });
  return v == 0 ? nullptr : &body->Lines[v - 1];
}

// The section named by the span, added when there is none of that name.
TMemIniFile::TSection& TMemIniFile::SectionAt(uint32_t At, uint32_t Length) {
  // A repeated header finds the earlier section, so its lines join it.
  if (TSection* existing = FindSection(Span(At, Length))) return *existing;
  // The cap keeps every position + 1 below kNoValue.
  if (FSections.size() >= kNoValue - 1) throw EOutOfMemory("Too many ini sections");
  // The span is used as given: Parse points it into the loaded text, AddSection into freshly
  // stored bytes.
  FSections.push_back(TSection{At, Length, kNoValue});
  Insert(FSectionIndex, static_cast<uint32_t>(FSections.size() - 1),
         [this](uint32_t i) { return NameOf(FSections[i]); });
  return FSections.back();
}

TMemIniFile::TSection& TMemIniFile::AddSection(std::string_view Name) {
  if (TSection* existing = FindSection(Name)) return *existing;
  // The name is stored only once the lookup has missed, so repeats add no text.
  return SectionAt(Store(Name), static_cast<uint32_t>(Name.size()));
}

bool TMemIniFile::KeyTaken(TBody& Body, std::string_view Name) const {
  return Lookup(Body.Keys, Name, [&](uint32_t i) { return NameOf(Body.Lines[i]); }) != 0;
}

// Appends a key; a key that is there already is dropped (the first wins).
void TMemIniFile::AddLine(TSection& Section, std::string_view Name, std::string_view Value) {
  TBody& body = MakeBody(Section);
  // Checked before storing, so a dropped duplicate costs no text.
  if (KeyTaken(body, Name)) return;
  // The cap keeps line positions + 1 below kNoValue.
  if (body.Lines.size() >= kNoValue - 1) throw EOutOfMemory("Too many ini lines");
  const uint32_t at = Store(Name, Value);
  body.Lines.push_back(TLine{at, static_cast<uint32_t>(Name.size()), static_cast<uint32_t>(Value.size())});
  Insert(body.Keys, static_cast<uint32_t>(body.Lines.size() - 1), [&](uint32_t i) { return NameOf(body.Lines[i]); });
}

// Rebuilt whole after a line is removed, because later positions shift; lines without a value stay
// out of the index and are never found as keys.
void TMemIniFile::IndexSection(TSection& Section) {
  TBody* body = BodyOf(Section);
  if (body == nullptr) return;
  body->Keys = TIndex{};
  Reserve(body->Keys, body->Lines.size());
  for (size_t i = 0; i < body->Lines.size(); ++i)
    if (body->Lines[i].ValueLen != kNoValue)
      Insert(body->Keys, static_cast<uint32_t>(i), [&](uint32_t k) { return NameOf(body->Lines[k]); });
}

// Needed after a case change or an erased section, since hashes or positions are then stale.
void TMemIniFile::Reindex() {
  FSectionIndex = TIndex{};
  Reserve(FSectionIndex, FSections.size());
  for (size_t i = 0; i < FSections.size(); ++i) {
    Insert(FSectionIndex, static_cast<uint32_t>(i), [this](uint32_t k) { return NameOf(FSections[k]); });
    IndexSection(FSections[i]);
  }
}

// Bytes of FText nothing uses any more; when they outweigh the rest, the
// text is copied afresh without them.
void TMemIniFile::Discard(size_t Bytes) {
  FGarbage += Bytes;
  // E.g. 70000 bytes of garbage compact a 120000-byte text but not a 150000-byte one; below 64 KiB
  // nothing happens.
  if (FGarbage < 65536 || FGarbage * 2 < FText.size()) return;
  String text;
  text.reserve(FText.size() - FGarbage);
  // Copies one span into the new text and points its offset there; for a line the span LineBytes
  // gives holds name and value together.
  const auto keep = [&](uint32_t& At, uint32_t Length) {
    const std::string_view old = Span(At, Length);
    At = static_cast<uint32_t>(text.size());
    text += old;
  };
  // Only spans reached from sections are copied, so everything else is dropped.
  for (TSection& section : FSections) {
    keep(section.NameAt, section.NameLen);
    if (TBody* body = BodyOf(section))
      for (TLine& line : body->Lines) keep(line.NameAt, LineBytes(line));
  }
  FText.swap(text);
  FGarbage = 0;
}

void TMemIniFile::Clear() {
  FSections.clear();
  // shrink_to_fit gives the memory back as well.
  FSections.shrink_to_fit();
  FBodies.clear();
  FBodies.shrink_to_fit();
  FSectionIndex = TIndex{};
  FText.clear();
  FText.shrink_to_fit();
  FGarbage = 0;
}

void TMemIniFile::SetText(const String& Text) { SetText(String(Text)); }

void TMemIniFile::SetText(String&& Text) {
  Clear();
  // Checked while the object is already empty, so oversized text leaves it empty.
  if (Text.size() >= kNoValue) throw EOutOfMemory("Ini text over 4 GiB");
  FText = std::move(Text);
  Parse();
}

// Indexes FText where it lies: a first pass finds the sections and counts
// their lines, so that every list and index is made once at its size; the
// second moves each value up against its key.
void TMemIniFile::Parse() {
  const std::string_view text(FText);
  // Views into FText stay valid throughout, since Parse never resizes the string, only moves bytes
  // inside it.
  const auto offset = [&](std::string_view Part) { return static_cast<uint32_t>(Part.data() - text.data()); };
  size_t headers = 0;
  // Repeated headers are each counted, so this may reserve more than needed.
  ForEachLine(text, [&](std::string_view Line) { headers += IsHeader(Line) ? 1 : 0; });
  FSections.reserve(headers);
  Reserve(FSectionIndex, headers);
  TSection* section = nullptr;
  ForEachLine(text, [&](std::string_view Line) {
    if (IsHeader(Line)) {
      const std::string_view name = HeaderName(Line);
      section = &SectionAt(offset(name), static_cast<uint32_t>(name.size()));
    } else if (section != nullptr) {
      // Lines before the first header belong to no section and are not counted.
      section->Body = section->Body == kNoValue ? 1 : section->Body + 1;  // a count for now
    }
  });
  size_t used = 0, bodies = 0;
  for (const TSection& s : FSections) bodies += s.Body == kNoValue ? 0 : 1;
  FBodies.reserve(bodies);
  // Each count is turned into a real body, reserved at that size; Body goes back to kNoValue first
  // so that MakeBody creates it.
  for (TSection& s : FSections) {
    // Header names stay where they lie and count as used bytes.
    used += s.NameLen;
    if (s.Body == kNoValue) continue;
    const uint32_t count = s.Body;
    s.Body = kNoValue;
    TBody& body = MakeBody(s);
    body.Lines.reserve(count);
    Reserve(body.Keys, count);
  }
  // A header is looked up again only when a line follows it.
  section = nullptr;
  std::string_view header;
  bool headerPending = false;
  ForEachLine(text, [&](std::string_view Line) {
    if (IsHeader(Line)) {
      header = HeaderName(Line);
      headerPending = true;
      return;
    }
    // Finding the section by name again merges repeated headers, as counting did.
    if (headerPending) section = FindSection(header);
    headerPending = false;
    if (section == nullptr) return;  // before the first section
    // A section reached here has a body, since counting saw this line.
    TBody& body = FBodies[section->Body];
    const size_t eq = Line.find('=');
    if (eq == std::string_view::npos) {
      // A line without '=' keeps all its bytes in place.
      body.Lines.push_back(TLine{offset(Line), static_cast<uint32_t>(Line.size()), kNoValue});
      used += Line.size();
      return;
    }
    const std::string_view name = TrimView(Line.substr(0, eq));
    const std::string_view value = TrimView(Line.substr(eq + 1));
    // A later duplicate is dropped and its bytes end up as garbage.
    if (KeyTaken(body, name)) return;
    const uint32_t at = offset(name);
    // The value moves left against the name over the '=' and blanks, never past its own line; e.g.
    // "key = v" at 10 moves v from 16 to 13.
    std::memmove(FText.data() + at + name.size(), value.data(), value.size());
    body.Lines.push_back(TLine{at, static_cast<uint32_t>(name.size()), static_cast<uint32_t>(value.size())});
    Insert(body.Keys, static_cast<uint32_t>(body.Lines.size() - 1), [&](uint32_t i) { return NameOf(body.Lines[i]); });
    used += name.size() + value.size();
  });
  // Everything not used, such as comments, blanks, line breaks and dropped lines, counts toward
  // Discard's threshold.
  FGarbage = FText.size() - used;
}

void TMemIniFile::LoadValues() {
  Clear();
  // No name or no file leaves the object empty.
  if (FFileName.empty() || !FileExists(FFileName)) return;
  TFileStream file(FFileName, fmOpenRead | fmShareDenyWrite);
  String text(static_cast<size_t>(file.Size()), '\0');
  // The whole file is read at once into a buffer of its size.
  file.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
  SetText(std::move(text));
}

void TMemIniFile::SetStrings(TStrings* List) {
  String text;
  // Each string becomes one line of the text.
  for (int32_t i = 0; i < List->Count(); ++i) {
    text += List->Strings(i);
    text += '\n';
  }
  SetText(text);
}

void TMemIniFile::GetStrings(TStrings* List) {
  auto update = UpdateScope(List);
  for (const TSection& section : FSections) {
    // Output is rebuilt, not copied: a header, then each line, then a blank line, so comments and
    // the source layout are gone.
    List->Add("[" + String(NameOf(section)) + "]");
    if (section.Body != kNoValue)
      for (const TLine& line : FBodies[section.Body].Lines) List->Add(LineText(line));
    List->Add(String());
  }
}

String TMemIniFile::GetText() const {
  String text;
  for (const TSection& section : FSections) {
    ((text += '[') += NameOf(section)) += "]\r\n";
    if (section.Body != kNoValue)
      for (const TLine& line : FBodies[section.Body].Lines) (text += LineText(line)) += "\r\n";
    text += "\r\n";
  }
  return text;
}

void TMemIniFile::Rename(const String& FileName, bool Reload) {
  FFileName = FileName;
  // Without a reload the values stay and are saved under the new name.
  if (Reload) LoadValues();
}

void TMemIniFile::SetCaseSensitive(bool Value) {
  if (Value == FCaseSensitive) return;
  FCaseSensitive = Value;
  // Hash and SameName both depend on FCaseSensitive, so every index is rebuilt.
  Reindex();
}

String TMemIniFile::ReadString(const String& Section, const String& Ident, const String& Default) {
  const TLine* line = FindKey(Section, Ident);
  return line == nullptr ? Default : String(ValueOf(*line));
}

void TMemIniFile::WriteString(const String& Section, const String& Ident, const String& Value) {
  // AddSection first, so the section exists before the key is looked for in it.
  TSection& section = AddSection(Section);
  if (TLine* line = FindKey(Section, Ident)) {
    // The value goes to the end of the text, the key with it.
    const size_t old = LineBytes(*line);
    // The name is copied because Store appends to FText, which may move and leave the old view
    // dangling.
    const String name(NameOf(*line));
    line->NameAt = Store(name, Value);
    line->ValueLen = static_cast<uint32_t>(Value.size());
    // The old bytes are counted only after the new ones are stored, as Discard may rebuild the
    // whole text.
    Discard(old);
    return;
  }
  // A new key goes to the end of its section.
  AddLine(section, Ident, Value);
}

void TMemIniFile::ReadSection(const String& Section, TStrings* Strings) {
  auto update = UpdateScope(Strings);
  Strings->Clear();
  // Only lines with a value are keys; lines without '=' are skipped.
  if (TSection* section = FindSection(Section); section != nullptr && BodyOf(*section))
    for (const TLine& line : BodyOf(*section)->Lines)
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
  // Lines without '=' are listed too, as they were.
  if (TSection* section = FindSection(Section); section != nullptr && BodyOf(*section))
    for (const TLine& line : BodyOf(*section)->Lines) Strings->Add(LineText(line));
}

bool TMemIniFile::SectionExists(const String& Section) { return FindSection(Section) != nullptr; }

int32_t TMemIniFile::SectionLineCount(const String& Section) {
  const TSection* section = FindSection(Section);
  const TBody* body = section == nullptr ? nullptr : BodyOf(*section);
  // The count is clamped to the int32_t range.
  return body == nullptr ? 0 : static_cast<int32_t>(std::min<size_t>(body->Lines.size(), INT32_MAX));
}

bool TMemIniFile::ValueExists(const String& Section, const String& Ident) { return FindKey(Section, Ident) != nullptr; }

void TMemIniFile::EraseSection(const String& Section) {
  TSection* section = FindSection(Section);
  if (section == nullptr) return;
  // The section name and every line count as freed bytes.
  size_t bytes = section->NameLen;
  if (TBody* body = BodyOf(*section)) {
    for (const TLine& line : body->Lines) bytes += LineBytes(line);
    *body = TBody{};
  }
  // Erasing shifts later sections, so the index is rebuilt; the emptied body stays in FBodies.
  FSections.erase(FSections.begin() + (section - FSections.data()));
  Reindex();
  Discard(bytes);
}

void TMemIniFile::DeleteKey(const String& Section, const String& Ident) {
  TLine* line = FindKey(Section, Ident);
  if (line == nullptr) return;
  // The section exists, since FindKey found a line in it.
  TSection& section = *FindSection(Section);
  std::vector<TLine>& lines = BodyOf(section)->Lines;
  const size_t bytes = LineBytes(*line);
  lines.erase(lines.begin() + (line - lines.data()));
  // Lines after the erased one moved, so the key index is rebuilt.
  IndexSection(section);
  Discard(bytes);
}

void TMemIniFile::UpdateFile() {
  if (FFileName.empty()) return;
  const String text = GetText();
  // The whole rebuilt text is written, so comments in the file are lost.
  SaveBytesToFile(FFileName, text.data(), text.size(), true);
}

// ---------------------------------------------------------------------------
// TIniFile

void TIniFile::WriteString(const String& Section, const String& Ident, const String& Value) {
  // Each change rewrites the whole file, so many writes in a row each save it again.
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
