#include "imaging/io/codecs/exif/ieexifresolution.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <utility>

#include "imaging/model/containers/iemarkers.h"
#include "platform/rtl/byteorder.h"

namespace {

constexpr size_t kExifHeader = 6;  // "Exif" and two zero bytes
constexpr size_t kTiffHeader = 8;
constexpr size_t kEntrySize = 12;
constexpr uint16_t kTypeShort = 3, kTypeRational = 5;
// SHORT, LONG, SSHORT, SLONG and the IFD type.
constexpr uint16_t kIntegerTypes[] = {3, 4, 8, 9, 13};
constexpr uint16_t kTagXResolution = 282, kTagYResolution = 283, kTagResolutionUnit = 296;
constexpr uint16_t kInches = 2;

using TEntry = std::array<uint8_t, kEntrySize>;

// The first directory's entries and next link, in the block's byte order.
struct TFirstDirectory {
  bool Little = true;
  std::vector<TEntry> Entries;
  uint32_t Link = 0;
  // Entries added: XResolution and YResolution first, then their values.
  std::vector<TEntry> Added;
  std::vector<uint32_t> Rationals;

  uint16_t TagOf(const TEntry& E) const { return GetOrdered16(E.data(), Little); }
  bool Has(uint16_t Tag) const {
    return std::any_of(Entries.begin(), Entries.end(), [&](const TEntry& e) { return TagOf(e) == Tag; });
  }
  void Put16(uint8_t* P, uint32_t V) const { Little ? PutLE16(P, uint16_t(V)) : PutBE16(P, uint16_t(V)); }
  void Put32(uint8_t* P, uint32_t V) const { Little ? PutLE32(P, V) : PutBE32(P, V); }
  void Add(uint16_t Tag, uint16_t Type, uint16_t Value) {
    TEntry e{};
    Put16(e.data(), Tag);
    Put16(e.data() + 2, Type);
    Put32(e.data() + 4, 1);
    Put16(e.data() + 8, Value);  // a rational's offset follows once the directory's place is known
    Added.push_back(e);
  }
};

// False when the header names a first directory that does not lie in the
// block; none (offset 0) has no entries.
bool ReadFirst(const uint8_t* Tiff, size_t Size, TFirstDirectory& Dir) {
  Dir.Little = Tiff[0] == 'I';
  const uint32_t first = GetOrdered32(Tiff + 4, Dir.Little);
  if (first == 0) return true;
  if (first < kTiffHeader || first > Size - 2) return false;
  const size_t count = GetOrdered16(Tiff + first, Dir.Little);
  if (first + 2 + kEntrySize * count + 4 > Size) return false;
  Dir.Entries.resize(count);
  for (size_t i = 0; i < count; ++i) std::memcpy(Dir.Entries[i].data(), Tiff + first + 2 + kEntrySize * i, kEntrySize);
  Dir.Link = GetOrdered32(Tiff + first + 2 + kEntrySize * count, Dir.Little);
  return true;
}

// A resolution of an integer type: readers that take the standard's
// RATIONAL alone read it as none.
bool IntegerResolution(const TFirstDirectory& Dir, const TEntry& E) {
  const uint16_t type = GetOrdered16(E.data() + 2, Dir.Little);
  return std::find(std::begin(kIntegerTypes), std::end(kIntegerTypes), type) != std::end(kIntegerTypes);
}

// An entry of no values (one made to name nothing in place) tells none.
bool Empty(const TFirstDirectory& Dir, const TEntry& E) {
  return (Dir.Little ? GetLE32(E.data() + 4) : GetBE32(E.data() + 4)) == 0;
}

void AddMissing(TFirstDirectory& Dir, int32_t DpiX, int32_t DpiY) {
  std::erase_if(Dir.Entries, [&](const TEntry& e) {
    const uint16_t tag = Dir.TagOf(e);
    return (tag == kTagXResolution || tag == kTagYResolution || tag == kTagResolutionUnit) && Empty(Dir, e);
  });
  for (const auto& [tag, value] : {std::pair<uint16_t, int32_t>{kTagXResolution, DpiX}, {kTagYResolution, DpiY}}) {
    if (value <= 0) continue;
    const uint16_t resolution = tag;
    std::erase_if(Dir.Entries,
                  [&](const TEntry& e) { return Dir.TagOf(e) == resolution && IntegerResolution(Dir, e); });
    if (!Dir.Has(tag)) {
      Dir.Add(tag, kTypeRational, 0);
      Dir.Rationals.push_back(uint32_t(value));
    }
  }
  if (!Dir.Has(kTagResolutionUnit)) Dir.Add(kTagResolutionUnit, kTypeShort, kInches);
}

// Writes the directory with its added entries at At of Tiff, the values
// after it, and leads the header to it.
void WriteAt(uint8_t* Tiff, size_t At, TFirstDirectory& Dir) {
  const size_t count = Dir.Entries.size() + Dir.Added.size();
  const size_t values = At + 2 + kEntrySize * count + 4;
  for (size_t i = 0; i < Dir.Rationals.size(); ++i) {
    Dir.Put32(Dir.Added[i].data() + 8, uint32_t(values + 8 * i));
    Dir.Put32(Tiff + values + 8 * i, Dir.Rationals[i]);
    Dir.Put32(Tiff + values + 8 * i + 4, 1);
  }
  // Each new entry goes before the first one of a higher tag.
  for (const TEntry& e : Dir.Added)
    Dir.Entries.insert(std::find_if(Dir.Entries.begin(), Dir.Entries.end(),
                                    [&](const TEntry& k) { return Dir.TagOf(k) > Dir.TagOf(e); }),
                       e);
  Dir.Put16(Tiff + At, uint32_t(count));
  for (size_t i = 0; i < count; ++i) std::memcpy(Tiff + At + 2 + kEntrySize * i, Dir.Entries[i].data(), kEntrySize);
  Dir.Put32(Tiff + At + 2 + kEntrySize * count, Dir.Link);
  Dir.Put32(Tiff + 4, uint32_t(At));
}

}  // namespace

bool IEAddMissingResolution(std::vector<uint8_t>& Payload, int32_t DpiX, int32_t DpiY) {
  if (DpiX <= 0 && DpiY <= 0) return true;
  if (Payload.size() < kExifHeader + kTiffHeader) return false;
  const size_t size = Payload.size() - kExifHeader;
  TFirstDirectory dir;
  if (!ReadFirst(Payload.data() + kExifHeader, size, dir)) return false;
  AddMissing(dir, DpiX, DpiY);
  if (dir.Added.empty()) return true;
  const size_t at = (size + 1) & ~size_t(1);
  const size_t count = dir.Entries.size() + dir.Added.size();
  const size_t grown = at + 2 + kEntrySize * count + 4 + 8 * dir.Rationals.size();
  if (count > 0xFFFF || kExifHeader + grown > size_t(IEMaxJPEGMarkerPayload)) return false;
  Payload.resize(kExifHeader + grown, 0);
  WriteAt(Payload.data() + kExifHeader, at, dir);
  return true;
}
