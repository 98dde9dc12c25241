#include "imaging/io/codecs/exif/iemakernote.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>

#include "imaging/io/codecs/exif/iepictures.h"
#include "imaging/model/containers/ieifd.h"
#include "platform/rtl/byteorder.h"

namespace {

// A real note has a few dozen entries a directory and a preview or two; one
// with more is not read by its layout.
constexpr int64_t kMaxEntries = 512;
constexpr size_t kMaxPictures = 8;
constexpr size_t kMaxDirs = 16;
constexpr uint32_t kTypeIFD = 13;

// Where a note that can hold a preview keeps its directory, and which of
// its entries name the preview.
struct TLayout {
  std::string_view Header;
  int8_t OrderAt;          // "II" or "MM" there gives the order; else the block's
  int8_t TiffAt;           // a TIFF header there names the directory and is the base; -1: none
  int8_t DirAt;            // the directory's offset in a note without a TIFF header
  int8_t BaseAt;           // offsets count from here in the note; -1: from the block's TIFF header
  uint16_t SubDir;         // the entry naming the directory that holds the pair; 0: the first
  uint16_t Start, Length;  // the preview's offset and length; 0: no such pair
  // Entries of the first directory that name sub-directories besides, as a
  // LONG as often as by the IFD type.
  std::span<const uint16_t> SubDirs;
};

using namespace std::string_view_literals;

constexpr uint16_t kOlympusSubDirs[] = {0x2010, 0x2030, 0x2031, 0x2040, 0x2050, 0x2100, 0x2200, 0x2300, 0x2400,
                                        0x2500, 0x2600, 0x2700, 0x2800, 0x2900, 0x3000, 0x4000, 0x5000};

constexpr TLayout kLayouts[] = {
    {"Nikon\0\x02"sv, 10, 10, 0, 10, 0x0011, 0x0201, 0x0202, {}},
    {"OLYMPUS\0"sv, 8, -1, 12, 0, 0x2020, 0x0101, 0x0102, kOlympusSubDirs},
    {"OM SYSTEM\0\0\0"sv, 12, -1, 16, 0, 0x2020, 0x0101, 0x0102, kOlympusSubDirs},
    {"OLYMP\0"sv, -1, -1, 8, -1, 0x2020, 0x0101, 0x0102, kOlympusSubDirs},
    {"AOC\0"sv, 4, -1, 6, -1, 0, 0x0004, 0x0003, {}},
    {"PENTAX \0"sv, 8, -1, 10, 0, 0, 0x0004, 0x0003, {}},
    {"QVC\0\0\0"sv, -1, -1, 6, -1, 0, 0x0004, 0x0003, {}},
    // No header: the directory starts the note (the older notes of several
    // makers, whose previews sit where these two entries say).
    {""sv, -1, -1, 0, -1, 0, 0x0088, 0x0089, {}},
};

class TNoteReader {
 public:
  TNoteReader(const uint8_t* Tiff, int64_t Size, bool Little, int64_t At, int64_t Length, TIEPictureMeasure* Measure)
      : D(Tiff), N(Size), FAt(At), FEnd(std::min(At + Length, Size)), FMeasure(Measure) {
    Note.Little = Little;
  }
  void Read();
  TIEMakerNote Note;

 private:
  const uint8_t* D;
  int64_t N, FAt, FEnd;
  int64_t FBase = 0;
  TIEPictureMeasure* FMeasure;
  bool FTooMany = false;  // more previews than a note holds: none is measured after

  uint32_t U16(int64_t P) const { return GetOrdered16(D + P, Note.Little); }
  uint32_t U32(int64_t P) const { return GetOrdered32(D + P, Note.Little); }
  const TLayout* Match() const;
  bool Place(const TLayout& L, int64_t& Dir);
  bool AddDir(int64_t Offset);
  bool OnDirs(int64_t First, int64_t Last, const TIENoteDir* Except) const;
  void SubDirs(const TLayout& L);
  void Beyond(int64_t Entry, int64_t Offset);
  void NextLinks();
  int64_t Find(const TIENoteDir& Dir, uint16_t Tag) const;
  int64_t Number(int64_t Entry) const;
  void AddPicture(int64_t At, int64_t Told);
  void Values(size_t Dir);
  void Pair(size_t Dir, const TLayout& L);
};

const TLayout* TNoteReader::Match() const {
  const std::string_view note(reinterpret_cast<const char*>(D + FAt), size_t(FEnd - FAt));
  for (const TLayout& l : kLayouts)
    if (note.substr(0, l.Header.size()) == l.Header) return &l;
  return nullptr;
}

// The byte order, the base and the first directory of layout L.
bool TNoteReader::Place(const TLayout& L, int64_t& Dir) {
  const auto order = [this](int64_t P) -> int {
    if (P < 0 || P + 2 > FEnd) return -1;
    if (D[P] == 'I' && D[P + 1] == 'I') return 1;
    return D[P] == 'M' && D[P + 1] == 'M' ? 0 : -1;
  };
  if (L.OrderAt >= 0 && order(FAt + L.OrderAt) >= 0) Note.Little = order(FAt + L.OrderAt) == 1;
  FBase = L.BaseAt < 0 ? 0 : FAt + L.BaseAt;
  if (L.TiffAt < 0) {
    Dir = FAt + L.DirAt;
    Note.Header = {FAt, Dir};
    return true;
  }
  const int64_t tiff = FAt + L.TiffAt;
  if (order(tiff) < 0 || tiff + 8 > FEnd || U16(tiff + 2) != 42) return false;
  Dir = FBase + U32(tiff + 4);
  Note.Header = {FAt, tiff + 8};
  return true;
}

// A directory whose entries lie in the note, once, read as strictly as the
// block's own: a count of real size, entries of the known types, and no
// byte on the note's header or on another of its directories (a value that
// only happens to point into the note is no directory).
bool TNoteReader::AddDir(int64_t Offset) {
  if (Offset < FAt || Offset + 2 > FEnd || Note.Dirs.size() == kMaxDirs) return false;
  for (const TIENoteDir& d : Note.Dirs)
    if (d.Offset == Offset) return true;
  TIENoteDir d{Offset, U16(Offset)};
  if (d.Count < 1 || d.Count > kMaxEntries || d.End() > FEnd) return false;
  if (OnDirs(d.Offset, d.End(), nullptr) || (Offset < Note.Header.second && Note.Header.first < d.End())) return false;
  for (int64_t i = 0; i < d.Count; ++i) {
    const uint32_t type = U16(d.Entry(i) + 2);
    if (type < IEIFD_BYTE || type > kTypeIFD) return false;
  }
  Note.Dirs.push_back(d);
  return true;
}

// Whether [First, Last) touches the count or entries of a directory of the
// note other than Except.
bool TNoteReader::OnDirs(int64_t First, int64_t Last, const TIENoteDir* Except) const {
  for (const TIENoteDir& d : Note.Dirs)
    if (&d != Except && First < d.End() && d.Offset < Last) return true;
  return false;
}

int64_t TNoteReader::Find(const TIENoteDir& Dir, uint16_t Tag) const {
  for (int64_t i = 0; Tag != 0 && i < Dir.Count; ++i)
    if (U16(Dir.Entry(i)) == Tag) return Dir.Entry(i);
  return -1;
}

// The value of a one-number SHORT, LONG (signed or not) or IFD entry; -1
// for another entry, and for a negative number, which is no offset.
int64_t TNoteReader::Number(int64_t Entry) const {
  const uint32_t type = U16(Entry + 2);
  if (U32(Entry + 4) != 1) return -1;
  switch (type) {
    case IEIFD_SHORT: return U16(Entry + 8);
    case IEIFD_SSHORT: return int16_t(U16(Entry + 8)) < 0 ? -1 : int64_t(U16(Entry + 8));
    case IEIFD_LONG:
    case kTypeIFD: return U32(Entry + 8);
    case IEIFD_SLONG: return int32_t(U32(Entry + 8)) < 0 ? -1 : int64_t(U32(Entry + 8));
    default: return -1;
  }
}

// An entry naming a directory of the note at Offset beyond the block: a
// value the written block does not hold.
void TNoteReader::Beyond(int64_t Entry, int64_t Offset) {
  std::vector<int64_t>& beyond = Note.ValuesBeyond;
  if (Offset + 2 > N && std::find(beyond.begin(), beyond.end(), Entry) == beyond.end()) beyond.push_back(Entry);
}

// The directories the note's IFD entries point to inside it, and those the
// layout's own entries of the first directory name: structures of the note
// that keep their bytes whatever picture's reach takes them in. Another
// LONG is a number as often as an offset (an exposure time, a serial), and
// no directory. An entry naming a directory beyond the block names one it
// does not hold.
void TNoteReader::SubDirs(const TLayout& L) {
  for (size_t k = 0; k < Note.Dirs.size(); ++k) {
    const TIENoteDir d = Note.Dirs[k];
    for (int64_t i = 0; i < d.Count; ++i) {
      const int64_t e = d.Entry(i), offset = Number(e);
      const bool named = k == 0 && std::find(L.SubDirs.begin(), L.SubDirs.end(), U16(e)) != L.SubDirs.end();
      const uint32_t type = U16(e + 2);
      if (offset < 0 || !(type == kTypeIFD || (named && (type == IEIFD_LONG || type == IEIFD_SLONG)))) continue;
      Beyond(e, FBase + offset);
      AddDir(FBase + offset);
    }
  }
}

// Next links of the note's directories that name bytes beyond the block.
// Four bytes that start another of its directories are that directory's:
// the one before it has no link.
void TNoteReader::NextLinks() {
  for (const TIENoteDir& d : Note.Dirs) {
    if (d.End() + 4 > FEnd || OnDirs(d.End(), d.End() + 4, &d)) continue;
    const uint32_t next = U32(d.End());
    if (next != 0 && FBase + int64_t(next) >= N) Note.NextBeyond.push_back(d.End());
  }
}

// The preview at At: its own bytes where the decoder confirms them, else
// the Told ones (-1: not told).
void TNoteReader::AddPicture(int64_t At, int64_t Told) {
  FTooMany = FTooMany || Note.Pictures.size() == kMaxPictures;
  if (FTooMany) return;
  const TIEPictureExtent e = FMeasure != nullptr ? FMeasure->Extent(D, N, At) : TIEPictureExtent{};
  if (e.End == TIEPictureEnd::peWhole)
    Note.Pictures.push_back({At, At + e.Length, true});
  else
    Note.Pictures.push_back({At, Told, false, e.Reach > 0 ? At + e.Reach : 0});
}

// The values of a directory's entries; a value that starts a picture holds
// a preview, and its entry goes with it. The preview is the picture's own
// bytes where they are known: the rest of the value stays.
void TNoteReader::Values(size_t Dir) {
  const TIENoteDir& d = Note.Dirs[Dir];
  for (int64_t i = 0; i < d.Count; ++i) {
    const int64_t e = d.Entry(i);
    const int64_t bytes = int64_t(U32(e + 4)) * IEIFDTypeSize(U16(e + 2));
    if (bytes <= 4 || U16(e + 2) > IEIFD_DOUBLE) continue;
    const int64_t at = FBase + U32(e + 8);
    // A value beyond the block is cleared from its entry on every road: its
    // bytes in the block hold nothing.
    if (at + bytes > N) Note.ValuesBeyond.push_back(e);
    if (at >= N) continue;
    const TIEByteRange value{at, std::min(at + bytes, N)};
    if (IEStartsJPEGPicture(D + at, value.second - at)) {
      AddPicture(at, value.second);
      Note.Links.push_back(e);
    } else if (at + bytes <= N) {
      Note.Values.push_back(value);
    }
  }
}

// The preview named by the layout's offset and length entries: the JPEG
// picture where the offset points, as far as its own bytes reach; a length
// that says more takes in bytes that are not the picture's, but tells
// where a picture the decoder cannot read whole ends. An offset or a
// length beyond the block names bytes of the file around it, which a
// picture written anew does not keep: its entries go too. Bytes in the
// block where no picture starts are left to whatever else they may be.
void TNoteReader::Pair(size_t Dir, const TLayout& L) {
  const int64_t start = Find(Note.Dirs[Dir], L.Start), length = Find(Note.Dirs[Dir], L.Length);
  const int64_t offset = start < 0 ? -1 : Number(start);
  if (offset < 0) return;
  const int64_t at = FBase + offset;
  if (at < N && !IEStartsJPEGPicture(D + at, N - at)) return;
  const int64_t told = length < 0 ? -1 : Number(length);
  if (at < N) AddPicture(at, told > 0 ? std::min(at + told, N) : -1);
  const bool beyond = at >= N || (told > 0 && at + told > N);
  for (const int64_t e : {start, length}) {
    if (e < 0) continue;
    Note.Links.push_back(e);
    if (beyond) Note.LinksBeyond.push_back(e);
  }
}

void TNoteReader::Read() {
  const TLayout* l = Match();
  int64_t first = 0;
  if (!l || !Place(*l, first) || !AddDir(first)) return;
  Note.Known = true;
  bool pair = l->Start != 0;
  size_t pairDir = 0;
  if (l->SubDir != 0) {
    const int64_t sub = Find(Note.Dirs[0], l->SubDir);
    const int64_t offset = sub < 0 ? -1 : Number(sub);
    if (offset >= 0) Beyond(sub, FBase + offset);
    pair = pair && offset >= 0 && AddDir(FBase + offset);
    for (size_t k = 0; pair && k < Note.Dirs.size(); ++k)
      if (Note.Dirs[k].Offset == FBase + offset) pairDir = k;
  }
  SubDirs(*l);
  NextLinks();
  for (size_t k = 0; k < Note.Dirs.size(); ++k) Values(k);
  if (pair) Pair(pairDir, *l);
  if (FTooMany) Note = TIEMakerNote{};
}

}  // namespace

TIEMakerNote IEReadMakerNote(const uint8_t* Tiff, int64_t Size, bool Little, int64_t At, int64_t Length,
                             TIEPictureMeasure* Measure) {
  if (Tiff == nullptr || At < 0 || Length <= 0 || At >= Size) return {};
  TNoteReader reader(Tiff, Size, Little, At, Length, Measure);
  reader.Read();
  return reader.Note;
}

void IEClearNoteEntry(uint8_t* Tiff, int64_t Entry) { std::memset(Tiff + Entry + 4, 0, 8); }
