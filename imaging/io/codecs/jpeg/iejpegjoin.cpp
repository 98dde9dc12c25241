// Metadata blocks stored over several JPEG segments, joined back into one:
// an EXIF block over 64 KB goes on in the APP1 segments that follow it
// (bare, or each opening with EXIF's header again), and Photoshop's
// resource list goes on in further APP13 segments. A block is joined only
// as far as its own data says it goes on, and never with a segment that
// carries an identifier of its own, so an unrelated segment after a whole
// block, or after a block that merely points past its end, stays as it was.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/io/codecs/jpeg/iejpeg.h"
#include "imaging/model/containers/iemarkers.h"
#include "imaging/model/containers/iephotoshop.h"
#include "platform/rtl/byteorder.h"

namespace {

using namespace std::string_view_literals;

constexpr uint8_t kAPP1 = 0xE1, kAPP13 = 0xED;
constexpr std::string_view kExifHeader("Exif\0\0", 6);
constexpr std::string_view kPhotoshop = IEPhotoshopHeader;
constexpr size_t kMaxDirectories = 64;
constexpr size_t kMaxIdentifier = 64;
constexpr uint64_t kMaxBlock = std::numeric_limits<int32_t>::max();  // a marker's length

std::string_view Payload(const TIEMarkerList& M, int32_t I) {
  return {reinterpret_cast<const char*>(M.MarkerData(I)), size_t(M.MarkerLength(I))};
}

// How far a TIFF structure reaches (the end of the furthest directory,
// value or thumbnail it names, walked over the bytes at hand; a directory
// past them counts as reaching there), and which of the given boundaries
// something of it runs across: a directory or value that starts before one
// and ends after it.
class TTiffReach {
 public:
  TTiffReach(std::string_view Tiff, const std::vector<uint64_t>& Boundaries)
      : P(reinterpret_cast<const uint8_t*>(Tiff.data())),
        Size(Tiff.size()),
        Cuts(Boundaries),
        Across(Boundaries.size() + 1) {}

  uint64_t Run() {
    if (Size < 8) return 8;
    Little = P[0] == 'I';
    if (!(P[0] == P[1] && (P[0] == 'I' || P[0] == 'M') && U16(2) == 42)) return Size;  // no TIFF structure
    Queue(U32(4));
    for (size_t i = 0; i < Todo.size(); ++i) Directory(Todo[i]);
    for (size_t i = 1; i < Across.size(); ++i) Across[i] += Across[i - 1];
    return Reach;
  }

  // After Run: whether something runs across boundary I.
  bool RunsAcross(size_t I) const { return Across[I] > 0; }

 private:
  uint32_t U16(uint64_t At) const { return At + 2 <= Size ? GetOrdered16(P + At, Little) : 0; }
  uint32_t U32(uint64_t At) const { return At + 4 <= Size ? GetOrdered32(P + At, Little) : 0; }
  // Start..End is part of the structure: counted in the reach and against
  // the boundaries strictly inside it (a difference array over them).
  void Note(uint64_t Start, uint64_t End) {
    Reach = std::max(Reach, End);
    const auto first = std::upper_bound(Cuts.begin(), Cuts.end(), Start);
    const auto last = std::lower_bound(first, Cuts.end(), End);
    if (first == last) return;
    ++Across[size_t(first - Cuts.begin())];
    --Across[size_t(last - Cuts.begin())];
  }
  void Queue(uint64_t At) {
    if (At == 0 || Todo.size() >= kMaxDirectories || std::find(Todo.begin(), Todo.end(), At) != Todo.end()) return;
    Todo.push_back(At);
  }

  static uint64_t TypeSize(uint32_t Type) {
    switch (Type) {
      case 1:
      case 2:
      case 6:
      case 7: return 1;
      case 3:
      case 8: return 2;
      case 4:
      case 9:
      case 11:
      case 13: return 4;
      case 5:
      case 10:
      case 12: return 8;
      default: return 0;
    }
  }

  void Directory(uint64_t At) {
    if (At + 2 > Size) return Note(At, At + 2);
    const uint64_t count = U16(At), end = At + 2 + 12 * count + 4;
    Note(At, end);
    uint64_t thumbAt = 0, thumbLength = 0;
    for (uint64_t e = At + 2; e + 12 <= std::min(end - 4, Size); e += 12) Entry(e, thumbAt, thumbLength);
    if (thumbAt != 0) Note(thumbAt, thumbAt + thumbLength);
    if (end <= Size) Queue(U32(end - 4));
  }

  void Entry(uint64_t E, uint64_t& ThumbAt, uint64_t& ThumbLength) {
    const uint32_t tag = U16(E), type = U16(E + 2);
    const uint64_t count = U32(E + 4), bytes = count * TypeSize(type);
    const uint64_t value = bytes > 4 ? U32(E + 8) : E + 8;
    if (bytes > 4) Note(value, value + bytes);
    switch (tag) {
      case 0x8769:  // EXIF, GPS and interoperability directories
      case 0x8825:
      case 0xA005:
        if (count == 1) Queue(U32(E + 8));
        break;
      case 0x014A:  // SubIFDs
        if (TypeSize(type) == 4)
          for (uint64_t i = 0; i < count && value + 4 * i + 4 <= Size; ++i) Queue(U32(value + 4 * i));
        break;
      case 0x0201: ThumbAt = U32(E + 8); break;  // the thumbnail's JPEG and its length
      case 0x0202: ThumbLength = U32(E + 8); break;
      default: break;
    }
  }

  const uint8_t* P;
  uint64_t Size;
  const std::vector<uint64_t>& Cuts;
  std::vector<int64_t> Across;
  bool Little = true;
  uint64_t Reach = 8;
  std::vector<uint64_t> Todo;
};

// Whether a payload opens with an identifier of its own: a short name of
// printable characters ended by a zero byte ("FLIR", XMP's namespace).
// Data that goes on with a block has none, or its block's.
bool HasIdentifier(std::string_view P) {
  const size_t nul = P.substr(0, kMaxIdentifier + 1).find('\0');
  return nul != std::string_view::npos && nul > 0 &&
         std::all_of(P.begin(), P.begin() + ptrdiff_t(nul), [](char c) { return c >= 0x20 && c < 0x7F; });
}

bool OpensTiff(std::string_view P) { return P.starts_with("II*\0"sv) || P.starts_with("MM\0*"sv); }

// What an APP1 adds to the EXIF block before it, if it may go on with it:
// a part without identifier whole, a part opening with EXIF's own header
// again (as some writers repeat it) after that header. An EXIF block of its
// own, XMP or another maker's segment goes on with nothing.
bool ExifContinuation(std::string_view P, std::string_view& Part) {
  if (P.starts_with(kExifHeader)) {
    Part = P.substr(kExifHeader.size());
    return !OpensTiff(Part);
  }
  Part = P;
  return !HasIdentifier(P);
}

// Replaces markers First..Last by one with Block.
void Replace(TIEMarkerList& M, int32_t First, int32_t Last, uint8_t Code, std::string_view Block) {
  M.SetMarker(First, Code, Block.data(), int32_t(Block.size()));
  M.DeleteMarkers(First + 1, Last - First);
}

// The EXIF block goes on in the APP1 segments after it only where it runs
// on: its segment is full, or a directory or value runs past its end, and
// its structure reaches past the bytes so far. Anything else ends it, and
// where its offsets still reach further the block is cut, not whole.
void JoinExif(TIEMarkerList& M) {
  const int32_t first = IEJPEGExifMarker(M);
  if (first < 0 || size_t(M.MarkerLength(first)) < kExifHeader.size()) return;
  std::string block(Payload(M, first));
  std::vector<uint64_t> cuts;  // where each further part starts, in the TIFF structure
  int32_t last = first;
  for (std::string_view part; last + 1 < M.Count() && M.MarkerType(last + 1) == kAPP1 &&
                              ExifContinuation(Payload(M, last + 1), part) && block.size() + part.size() <= kMaxBlock;
       ++last) {
    cuts.push_back(block.size() - kExifHeader.size());
    block.append(part);
  }
  if (last == first) return;
  TTiffReach tiff(std::string_view(block).substr(kExifHeader.size()), cuts);
  const uint64_t reach = tiff.Run();
  size_t used = 0;
  while (used < cuts.size() && reach > cuts[used] &&
         (M.MarkerLength(first + int32_t(used)) == IEMaxJPEGMarkerPayload || tiff.RunsAcross(used)))
    ++used;
  if (used == 0) return;
  const size_t size = used < cuts.size() ? size_t(cuts[used]) + kExifHeader.size() : block.size();
  Replace(M, first, first + int32_t(used), kAPP1, std::string_view(block).substr(0, size));
}

// Walks Photoshop's resources from Pos over whole resources; true when the
// data ends inside one (its signature, header or data cut off).
bool EndsInsideResource(std::string_view Block, size_t& Pos) {
  while (Pos < Block.size()) {
    const std::string_view rest = Block.substr(Pos), signature = rest.substr(0, 4);
    if (std::none_of(std::begin(IEPhotoshopSignatures), std::end(IEPhotoshopSignatures),
                     [&](std::string_view s) { return s.starts_with(signature); }))
      return false;  // padding or damage: the list ends here
    if (rest.size() < 7) return true;
    const size_t name = (size_t(1) + uint8_t(rest[6]) + 1) & ~size_t(1);  // the Pascal name, padded to even
    const size_t header = 6 + name + 4;
    if (rest.size() < header) return true;
    const uint64_t size = GetBE32(reinterpret_cast<const uint8_t*>(rest.data()) + 6 + name);
    if (rest.size() < header + size) return true;
    Pos += size_t(std::min<uint64_t>(header + size + (size & 1), rest.size()));
  }
  return false;
}

// Each resource list goes on in the APP13 segments after it while it ends
// inside a resource; a list that ends whole leaves the next segment a list
// of its own (editors write one list to a segment).
void JoinPhotoshop(TIEMarkerList& M) {
  for (int32_t first = 0; first < M.Count(); ++first) {
    if (M.MarkerType(first) != kAPP13 || !Payload(M, first).starts_with(kPhotoshop)) continue;
    std::string block(Payload(M, first));
    size_t pos = kPhotoshop.size();
    int32_t last = first;
    while (last + 1 < M.Count() && M.MarkerType(last + 1) == kAPP13 && Payload(M, last + 1).starts_with(kPhotoshop) &&
           block.size() + size_t(M.MarkerLength(last + 1)) <= kMaxBlock && EndsInsideResource(block, pos))
      block.append(Payload(M, ++last).substr(kPhotoshop.size()));
    if (last > first) Replace(M, first, last, kAPP13, block);
  }
}

}  // namespace

bool IEJPEGPhotoshopRunsOn(std::string_view Block) {
  size_t pos = kPhotoshop.size();
  return Block.starts_with(kPhotoshop) && EndsInsideResource(Block, pos);
}

void IEJPEGJoinContinuedBlocks(TIEMarkerList& Markers) {
  JoinExif(Markers);
  JoinPhotoshop(Markers);
}
