#include "imaging/io/codecs/exif/ieexifpatch.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <iterator>
#include <set>
#include <utility>

#include "imaging/model/containers/ieifd.h"
#include "platform/rtl/byteorder.h"
#include "platform/rtl/streams.h"

namespace {

constexpr int64_t kExifHeader = 6;  // "Exif" and two zero bytes
constexpr int64_t kTiffHeader = 8;
// A real block has five or six directories; a hostile one gets no more
// attention than this.
constexpr size_t kMaxDirectories = 64;
// Entries one block may lose before it is given up.
constexpr int32_t kMaxRemovals = 32;
constexpr int64_t kEntrySize = 12;

constexpr uint16_t kTagOrientation = 274;
constexpr uint16_t kTagResolutionUnit = 296;
constexpr uint16_t kSubDirectoryTags[] = {0x8769, 0x8825, 0xA005, 330};
constexpr uint16_t kThumbnailData[][2] = {{513, 514}, {273, 279}};

// One directory of the block as it stands.
struct TDir {
  int64_t Offset = 0;
  int64_t Count = 0;       // as declared
  int64_t Whole = 0;       // entries that lie in the block
  bool Thumbnail = false;  // in the chain after the first directory, or below one there
  int64_t Entry(int64_t I) const { return Offset + 2 + kEntrySize * I; }
  int64_t Link() const { return Entry(Count); }
  int64_t End() const { return Link() + 4; }
};

// Bytes [First, Last) of the TIFF header or of a directory's structure.
using TRange = std::pair<int64_t, int64_t>;

struct TRemoval {
  int32_t Dir = -1;
  int64_t Index = -1;
};

class TTiffBlock {
 public:
  // Original: the structure as the source had it, which no value may be
  // written over after an entry was taken out.
  TTiffBlock(uint8_t* Data, int64_t Size, const std::vector<TRange>& Original)
      : D(Data), N(Size), Little(Data[0] == 'I'), FOriginal(Original) {
    Walk();
  }
  std::vector<TRange> Structure() const;

  // One pass of every patch. False when the block cannot be made true;
  // otherwise Removal names an entry to take out before the next pass.
  bool Pass(const TIEEXIFPatch& P, TRemoval& Removal);
  bool Remove(const TRemoval& R);

 private:
  uint8_t* D;
  int64_t N;
  bool Little;
  std::vector<TDir> Dirs;  // the header's first directory first
  const std::vector<TRange>& FOriginal;

  uint32_t U16(int64_t P) const { return GetOrdered16(D + P, Little); }
  uint32_t U32(int64_t P) const { return GetOrdered32(D + P, Little); }
  void Put16(int64_t P, uint32_t V) { Little ? PutLE16(D + P, uint16_t(V)) : PutBE16(D + P, uint16_t(V)); }
  void Put32(int64_t P, uint32_t V) { Little ? PutLE32(D + P, V) : PutBE32(D + P, V); }

  void Walk();
  void Follow(const TDir& Dir, std::deque<std::pair<int64_t, bool>>& Todo) const;
  bool Overlaps(int64_t Pos, int64_t Length, int32_t Own) const;
  bool ValueFree(int64_t Pos, int64_t Length) const;
  int64_t Find(const TDir& Dir, uint16_t Tag) const;
  bool SetInteger(int64_t Entry, uint32_t Value);
  bool OrientationUpright();
  bool PatchResolution(const TIEEXIFPatch& P, TRemoval& Removal);
  bool PatchSizes(const TIEEXIFPatch& P, TRemoval& Removal);
  bool DropThumbnail();
};

void TTiffBlock::Walk() {
  std::deque<std::pair<int64_t, bool>> todo{{U32(4), false}};
  std::set<int64_t> seen;
  while (!todo.empty() && Dirs.size() < kMaxDirectories) {
    const auto [offset, thumbnail] = todo.front();
    todo.pop_front();
    if (offset <= 0 || offset + 2 > N || !seen.insert(offset).second) continue;
    TDir d;
    d.Offset = offset;
    d.Count = U16(offset);
    d.Whole = std::min(d.Count, (N - offset - 2) / kEntrySize);
    d.Thumbnail = thumbnail;
    Dirs.push_back(d);
    Follow(d, todo);
  }
}

// Queues the directories a directory points to: its sub-directories, and
// the next one in the chain, which belongs to the thumbnail.
void TTiffBlock::Follow(const TDir& Dir, std::deque<std::pair<int64_t, bool>>& Todo) const {
  for (int64_t i = 0; i < Dir.Whole; ++i) {
    const int64_t e = Dir.Entry(i);
    const uint32_t tag = U16(e);
    if (std::find(std::begin(kSubDirectoryTags), std::end(kSubDirectoryTags), tag) == std::end(kSubDirectoryTags))
      continue;
    const int64_t count = U32(e + 4);
    if (count == 1) {
      Todo.emplace_back(U32(e + 8), Dir.Thumbnail);
      continue;
    }
    const int64_t at = U32(e + 8);
    for (int64_t k = 0; k < std::min<int64_t>(count, 8) && at + 4 * k + 4 <= N; ++k)
      Todo.emplace_back(U32(at + 4 * k), Dir.Thumbnail);
  }
  if (Dir.End() <= N && U32(Dir.Link()) != 0) Todo.emplace_back(U32(Dir.Link()), true);
}

// Whether the bytes touch the TIFF header or a directory's count, entries
// or link other than directory Own's.
bool TTiffBlock::Overlaps(int64_t Pos, int64_t Length, int32_t Own) const {
  if (Pos < kTiffHeader) return true;
  for (size_t k = 0; k < Dirs.size(); ++k) {
    if (int32_t(k) == Own) continue;
    if (Pos < std::min(Dirs[k].End(), N) && Dirs[k].Offset < Pos + Length) return true;
  }
  return false;
}

std::vector<TRange> TTiffBlock::Structure() const {
  std::vector<TRange> ranges{{0, kTiffHeader}};
  for (const TDir& d : Dirs) ranges.emplace_back(d.Offset, std::min(d.End(), N));
  return ranges;
}

bool TTiffBlock::ValueFree(int64_t Pos, int64_t Length) const {
  if (Pos < 0 || Length < 0 || Pos + Length > N || Overlaps(Pos, Length, -1)) return false;
  for (const auto& [first, last] : FOriginal)
    if (Pos < last && first < Pos + Length) return false;
  return true;
}

int64_t TTiffBlock::Find(const TDir& Dir, uint16_t Tag) const {
  for (int64_t i = 0; i < Dir.Whole; ++i)
    if (U16(Dir.Entry(i)) == Tag) return Dir.Entry(i);
  return -1;
}

// A one-value SHORT or LONG entry takes the value in its own field (a SHORT
// too small for it becomes a LONG); any other entry cannot.
bool TTiffBlock::SetInteger(int64_t Entry, uint32_t Value) {
  const uint32_t type = U16(Entry + 2);
  if (U32(Entry + 4) != 1 || (type != IEIFD_SHORT && type != IEIFD_LONG)) return false;
  if (type == IEIFD_SHORT && Value <= 0xFFFF) {
    Put16(Entry + 8, Value);
    Put16(Entry + 10, 0);
  } else {
    Put16(Entry + 2, IEIFD_LONG);
    Put32(Entry + 8, Value);
  }
  return true;
}

// The entry the reader turned the picture by, and every other orientation
// of the picture's directories, become SHORT, count 1, value 1.
bool TTiffBlock::OrientationUpright() {
  const int64_t read = IEEXIFOrientationEntry(D, N);
  for (size_t k = 0; k < Dirs.size(); ++k) {
    if (Dirs[k].Thumbnail) continue;
    for (int64_t i = 0; i < Dirs[k].Whole; ++i) {
      const int64_t e = Dirs[k].Entry(i);
      if (U16(e) != kTagOrientation) continue;
      if (Overlaps(e, kEntrySize, int32_t(k))) return false;
      Put16(e + 2, IEIFD_SHORT);
      Put32(e + 4, 1);
      Put16(e + 8, 1);
      Put16(e + 10, 0);
    }
  }
  // The reader's entry lies in the first directory, which the walk took too.
  return read < 0 || (!Dirs.empty() && U16(read) == kTagOrientation && U16(read + 8) == 1);
}

bool TTiffBlock::PatchResolution(const TIEEXIFPatch& P, TRemoval& Removal) {
  const TDir& d = Dirs.front();
  const std::pair<uint16_t, int32_t> wanted[] = {{282, P.DpiX}, {283, P.DpiY}};
  bool any = false;
  for (const auto& [tag, value] : wanted) {
    const int64_t e = value > 0 ? Find(d, tag) : -1;
    if (e < 0) continue;
    any = true;
    if (Overlaps(e, kEntrySize, 0)) return false;
    const uint32_t type = U16(e + 2);
    const int64_t at = U32(e + 8);
    if ((type == IEIFD_RATIONAL || type == IEIFD_SRATIONAL) && U32(e + 4) >= 1 && ValueFree(at, 8)) {
      Put32(at, uint32_t(value));
      Put32(at + 4, 1);
    } else if (!SetInteger(e, uint32_t(value))) {
      Removal = {0, (e - d.Entry(0)) / kEntrySize};
      return true;
    }
  }
  const int64_t unit = any ? Find(d, kTagResolutionUnit) : -1;
  if (unit < 0) return true;
  if (Overlaps(unit, kEntrySize, 0)) return false;
  // Without the tag the unit is inches, as written.
  if (!SetInteger(unit, 2)) Removal = {0, (unit - d.Entry(0)) / kEntrySize};
  return true;
}

bool TTiffBlock::PatchSizes(const TIEEXIFPatch& P, TRemoval& Removal) {
  if (P.Width <= 0 || P.Height <= 0) return true;
  const std::pair<uint16_t, int32_t> wanted[] = {
      {256, P.Width}, {257, P.Height}, {0xA002, P.Width}, {0xA003, P.Height}};
  for (size_t k = 0; k < Dirs.size(); ++k) {
    if (Dirs[k].Thumbnail) continue;
    for (const auto& [tag, value] : wanted) {
      const int64_t e = Find(Dirs[k], tag);
      if (e < 0) continue;
      if (Overlaps(e, kEntrySize, int32_t(k))) return false;
      if (!SetInteger(e, uint32_t(value))) {
        Removal = {int32_t(k), (e - Dirs[k].Entry(0)) / kEntrySize};
        return true;
      }
    }
  }
  return true;
}

// Clears the bytes of every picture the chain after the first directory
// holds, then ends the chain there.
bool TTiffBlock::DropThumbnail() {
  const TDir& d = Dirs.front();
  if (d.End() > N || U32(d.Link()) == 0) return true;
  if (Overlaps(d.Link(), 4, 0)) return false;
  for (const TDir& t : Dirs) {
    if (!t.Thumbnail) continue;
    for (const auto& tags : kThumbnailData) {
      const int64_t offset = Find(t, tags[0]), length = Find(t, tags[1]);
      if (offset < 0 || length < 0) continue;
      if (U32(offset + 4) != 1 || U32(length + 4) != 1) return false;
      const auto scalar = [this](int64_t e) { return U16(e + 2) == IEIFD_SHORT ? U16(e + 8) : U32(e + 8); };
      const int64_t at = scalar(offset);
      if (at >= N) continue;
      const int64_t bytes = std::min<int64_t>(scalar(length), N - at);
      if (!ValueFree(at, bytes)) return false;
      std::memset(D + at, 0, size_t(bytes));
    }
  }
  Put32(d.Link(), 0);
  return true;
}

bool TTiffBlock::Pass(const TIEEXIFPatch& P, TRemoval& Removal) {
  // Without the first directory the reader found no orientation to apply,
  // and there is no picture or thumbnail to patch.
  if (Dirs.empty()) return true;
  if (P.Upright && !OrientationUpright()) return false;
  if (!PatchResolution(P, Removal) || Removal.Dir >= 0) return Removal.Dir >= 0;
  if (!PatchSizes(P, Removal) || Removal.Dir >= 0) return Removal.Dir >= 0;
  return !P.DropThumbnail || DropThumbnail();
}

// Takes the entry out of its directory: the later entries and the link move
// up by one entry, the count drops by one, the freed bytes are cleared.
bool TTiffBlock::Remove(const TRemoval& R) {
  const TDir& d = Dirs[size_t(R.Dir)];
  if (d.End() > N || Overlaps(d.Offset, d.End() - d.Offset, R.Dir)) return false;
  const int64_t e = d.Entry(R.Index);
  std::memmove(D + e, D + e + kEntrySize, size_t(d.End() - e - kEntrySize));
  std::memset(D + d.End() - kEntrySize, 0, size_t(kEntrySize));
  Put16(d.Offset, uint32_t(d.Count - 1));
  return true;
}

}  // namespace

int64_t IEEXIFOrientationEntry(const uint8_t* Tiff, int64_t Size) {
  if (Tiff == nullptr || Size < kTiffHeader) return -1;
  const bool little = Tiff[0] == 'I' && Tiff[1] == 'I';
  if (!little && !(Tiff[0] == 'M' && Tiff[1] == 'M')) return -1;
  const uint32_t first = GetOrdered32(Tiff + 4, little);
  if (first == 0) return -1;
  TCustomMemoryStream stream;
  stream.SetPointer(Tiff, Size);
  TIEIFDReader reader;
  reader.LittleEndian = little ? 1 : 0;
  reader.Stream = &stream;
  reader.Base = 0;
  int32_t pages = 0;
  if (!IEIFDLoad(0, first, reader, pages)) return -1;
  const int32_t i = IEIFDFindTag(kTagOrientation, reader);
  return i < 0 ? -1 : int64_t(first) + 2 + kEntrySize * i;
}

bool IEPatchEXIFBlock(std::vector<uint8_t>& Payload, const TIEEXIFPatch& Patch) {
  const int64_t size = int64_t(Payload.size()) - kExifHeader;
  if (size < kTiffHeader || std::memcmp(Payload.data(), "Exif\0", 5) != 0) return false;
  uint8_t* tiff = Payload.data() + kExifHeader;
  if (!((tiff[0] == 'I' && tiff[1] == 'I') || (tiff[0] == 'M' && tiff[1] == 'M'))) return false;
  std::vector<TRange> original;
  for (int32_t round = 0; round <= kMaxRemovals; ++round) {
    TTiffBlock block(tiff, size, original);
    if (round == 0) original = block.Structure();
    TRemoval removal;
    if (!block.Pass(Patch, removal)) return false;
    if (removal.Dir < 0) return true;
    if (!block.Remove(removal)) return false;
  }
  return false;
}
