// Helpers of the JPEG 2000 tests: walk a file's tile-parts and take whole
// tiles, or some of their parts, out of it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/rtl/byteorder.h"

namespace j2ktest {

using Bytes = std::vector<uint8_t>;

// A tile-part: the tile it belongs to, its bytes (SOT to the next) and its
// index among the tile's parts (TPsot).
struct TTilePartAt {
  uint32_t Tile;
  size_t Begin, End;
  uint32_t Index = 0;
};

// The tile-parts of a code stream or JP2 file, by their SOT segments and
// lengths, from the main header's end on.
inline std::vector<TTilePartAt> TilePartsOf(const Bytes& File) {
  size_t at = 0;
  while (at + 4 <= File.size() && !(GetBE16(&File[at]) == 0xFF4F && GetBE16(&File[at + 2]) == 0xFF51)) ++at;
  for (at += 2; at + 4 <= File.size() && GetBE16(&File[at]) != 0xFF90;) at += 2 + GetBE16(&File[at + 2]);
  std::vector<TTilePartAt> parts;
  while (at + 12 <= File.size() && GetBE16(&File[at]) == 0xFF90) {
    const size_t end = at + GetBE32(&File[at + 6]);
    if (end <= at || end > File.size()) break;
    parts.push_back(TTilePartAt{GetBE16(&File[at + 4]), at, end, File[at + 10]});
    at = end;
  }
  return parts;
}

// File without the tile-parts Gone says, and without its EOC unless Eoc; a
// JP2 code stream box's length set to match.
inline Bytes WithoutTileParts(const Bytes& File, const std::function<bool(const TTilePartAt&)>& Gone, bool Eoc) {
  Bytes d = File;
  const std::vector<TTilePartAt> parts = TilePartsOf(File);
  for (auto p = parts.rbegin(); p != parts.rend(); ++p)
    if (Gone(*p)) d.erase(d.begin() + std::ptrdiff_t(p->Begin), d.begin() + std::ptrdiff_t(p->End));
  if (!Eoc) d.resize(d.size() - 2);
  for (size_t at = 0; at + 8 <= d.size() && GetBE32(&d[at]) >= 8; at += GetBE32(&d[at]))
    if (GetBE32(&d[at + 4]) == 0x6A703263u) {  // 'jp2c', the last box
      PutBE32(&d[at], static_cast<uint32_t>(d.size() - at));
      break;
    }
  return d;
}

// File without the tile-parts of the Gone tiles.
inline Bytes WithoutTiles(const Bytes& File, const std::vector<uint32_t>& Gone, bool Eoc) {
  return WithoutTileParts(
      File, [&](const TTilePartAt& P) { return std::find(Gone.begin(), Gone.end(), P.Tile) != Gone.end(); }, Eoc);
}

}  // namespace j2ktest
