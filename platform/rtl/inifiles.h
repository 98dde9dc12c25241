// Ini files: sections of Name=Value lines.
//
// Reading rules: names of sections and keys compare ignoring ASCII case;
// blanks around names and values are trimmed; lines starting with ";" and
// lines before the first section are dropped; CR LF and LF end lines. The
// first occurrence of a key wins, and a repeated section continues the first
// one. A value is everything after the first "=". Look-ups are hashed, so
// loading and reading stay linear in the size of the text, and the memory a
// small multiple of it. The text held is below 4 GiB (EOutOfMemory beyond).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/rtl/types.h"

class TStrings;

class TCustomIniFile {
 public:
  explicit TCustomIniFile(const String& FileName) : FFileName(FileName) {}
  TCustomIniFile(const TCustomIniFile&) = delete;
  TCustomIniFile& operator=(const TCustomIniFile&) = delete;
  virtual ~TCustomIniFile() = default;

  const String& FileName() const { return FFileName; }

  // Default only when the key is absent.
  virtual String ReadString(const String& Section, const String& Ident, const String& Default) = 0;
  virtual void WriteString(const String& Section, const String& Ident, const String& Value) = 0;
  // Decimal, or hexadecimal after "0x" or "$", with optional blanks and sign;
  // anything else gives Default.
  virtual int32_t ReadInteger(const String& Section, const String& Ident, int32_t Default);
  virtual void WriteInteger(const String& Section, const String& Ident, int32_t Value);
  // The integer value is not 0.
  virtual bool ReadBool(const String& Section, const String& Ident, bool Default);
  virtual void WriteBool(const String& Section, const String& Ident, bool Value);  // "1" / "0"
  // Decimal with "." (no locale); anything else gives Default.
  virtual double ReadFloat(const String& Section, const String& Ident, double Default);
  // The shortest text that reads back to the same value.
  virtual void WriteFloat(const String& Section, const String& Ident, double Value);
  // "yyyy-mm-dd", "yyyy-mm-dd hh:nn[:ss[.zzz]]" or "hh:nn[:ss[.zzz]]"; anything
  // else gives Default.
  virtual TDateTime ReadDateTime(const String& Section, const String& Ident, TDateTime Default);

  // Replace the contents of Strings with: the keys of Section / the section
  // names / the lines of Section as Name=Value.
  virtual void ReadSection(const String& Section, TStrings* Strings) = 0;
  virtual void ReadSections(TStrings* Strings) = 0;
  virtual void ReadSectionValues(const String& Section, TStrings* Strings) = 0;
  virtual bool SectionExists(const String& Section) = 0;
  virtual bool ValueExists(const String& Section, const String& Ident) = 0;
  virtual void EraseSection(const String& Section) = 0;
  virtual void DeleteKey(const String& Section, const String& Ident) = 0;
  // Writes the contents to FileName (through a temporary file renamed into
  // place); nothing to do without a file name.
  virtual void UpdateFile() = 0;

 protected:
  String FFileName;
};

// The whole ini text in memory, loaded from FileName when that file exists.
// Changes stay in memory until UpdateFile.
class TMemIniFile : public TCustomIniFile {
 public:
  explicit TMemIniFile(const String& FileName);
  ~TMemIniFile() override;

  String ReadString(const String& Section, const String& Ident, const String& Default) override;
  void WriteString(const String& Section, const String& Ident, const String& Value) override;
  void ReadSection(const String& Section, TStrings* Strings) override;
  void ReadSections(TStrings* Strings) override;
  void ReadSectionValues(const String& Section, TStrings* Strings) override;
  bool SectionExists(const String& Section) override;
  bool ValueExists(const String& Section, const String& Ident) override;
  void EraseSection(const String& Section) override;
  void DeleteKey(const String& Section, const String& Ident) override;
  void UpdateFile() override;

  void Clear();
  // Replaces the contents with the ini text of List / gives the contents as
  // lines: "[name]", the section's lines, a blank line, for every section.
  void SetStrings(TStrings* List);
  void GetStrings(TStrings* List);
  // Replaces the contents with the ini text Text (any line ends); the
  // second form keeps Text's own buffer rather than copying it.
  void SetText(const String& Text);
  void SetText(String&& Text);
  // The contents as UpdateFile writes them (lines end with CR LF).
  String GetText() const;
  // Takes a new file name; with Reload the contents are read from that file
  // (empty when it does not exist).
  void Rename(const String& FileName, bool Reload);

  // The lines of Section (keys and lines without "="); 0 when it is absent.
  int32_t SectionLineCount(const String& Section);

  bool CaseSensitive() const { return FCaseSensitive; }
  // Off by default. Changing it re-indexes the names (the first of names that
  // now compare equal wins).
  void SetCaseSensitive(bool Value);

 private:
  // Names and values are spans of FText, which on loading is the text
  // itself, so that memory stays a small multiple of the text: a line costs
  // 12 bytes and about 6 of index, a section 12.
  static constexpr uint32_t kNoValue = UINT32_MAX;
  struct TLine {
    uint32_t NameAt, NameLen;  // the key, or the whole line when it has no "="
    uint32_t ValueLen;         // the value follows the name; kNoValue: no "="
  };
  // Open addressing over index + 1 (0: free), at most three quarters full.
  struct TIndex {
    std::vector<uint32_t> Slots;
    uint32_t Count = 0;
  };
  struct TBody {
    std::vector<TLine> Lines;  // erased lines are taken out at once
    TIndex Keys;               // folded key -> first line with it
  };
  struct TSection {
    uint32_t NameAt, NameLen;
    uint32_t Body;  // index in FBodies, kNoValue until the section has a line
  };

  std::string_view Span(uint32_t At, uint32_t Length) const { return {FText.data() + At, Length}; }
  std::string_view NameOf(const TSection& Section) const { return Span(Section.NameAt, Section.NameLen); }
  std::string_view NameOf(const TLine& Line) const { return Span(Line.NameAt, Line.NameLen); }
  std::string_view ValueOf(const TLine& Line) const { return Span(Line.NameAt + Line.NameLen, Line.ValueLen); }
  static uint32_t LineBytes(const TLine& Line) {
    return Line.NameLen + (Line.ValueLen == kNoValue ? 0 : Line.ValueLen);
  }
  String LineText(const TLine& Line) const;
  uint32_t Store(std::string_view Name, std::string_view Value = {});
  size_t Hash(std::string_view Name) const;
  bool SameName(std::string_view A, std::string_view B) const;
  static void Reserve(TIndex& Index, size_t Count);
  template <class NameAt>
  uint32_t Lookup(const TIndex& Index, std::string_view Name, NameAt Names) const;
  template <class NameAt>
  bool Insert(TIndex& Index, uint32_t Position, NameAt Names) const;
  TBody* BodyOf(const TSection& Section) { return Section.Body == kNoValue ? nullptr : &FBodies[Section.Body]; }
  TBody& MakeBody(TSection& Section);
  TSection* FindSection(std::string_view Name);
  TLine* FindKey(std::string_view Section, std::string_view Ident);
  TSection& SectionAt(uint32_t At, uint32_t Length);
  TSection& AddSection(std::string_view Name);
  bool KeyTaken(TBody& Body, std::string_view Name) const;
  void AddLine(TSection& Section, std::string_view Name, std::string_view Value);
  void IndexSection(TSection& Section);
  void Reindex();
  void Discard(size_t Bytes);
  void Parse();
  void LoadValues();

  String FText;         // every name and value; a line's value right after its name
  size_t FGarbage = 0;  // bytes of FText no line or section uses any more
  std::vector<TSection> FSections;
  std::vector<TBody> FBodies;  // an erased section's body stays, emptied
  TIndex FSectionIndex;        // folded name -> FSections index
  bool FCaseSensitive = false;
};

// A TMemIniFile that writes its file after every change.
class TIniFile : public TMemIniFile {
 public:
  explicit TIniFile(const String& FileName) : TMemIniFile(FileName) {}

  void WriteString(const String& Section, const String& Ident, const String& Value) override;
  void EraseSection(const String& Section) override;
  void DeleteKey(const String& Section, const String& Ident) override;
};
