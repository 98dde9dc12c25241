// Metadata blocks stored over several JPEG segments, joined back into one:
// an EXIF block over 64 KB goes on in the APP1 segments that follow it, and
// Photoshop's resource list goes on in further APP13 segments. A block is
// joined only as far as its own data says it goes on, so an unrelated
// segment after a whole block stays a segment of its own.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/io/codecs/jpeg/iejpeg.h"
#include "imaging/model/containers/iemarkers.h"
#include "platform/rtl/byteorder.h"

namespace {

using namespace std::string_view_literals;

constexpr uint8_t kAPP1 = 0xE1, kAPP13 = 0xED;
constexpr std::string_view kExifHeader("Exif\0\0", 6);
constexpr std::string_view kXmpNamespaces = "http://ns.adobe.com/";  // XMP and its extension
constexpr std::string_view kPhotoshop("Photoshop 3.0\0", 14);
constexpr std::string_view kResourceSignatures[] = {"8BIM", "PHUT", "AgHg", "DCSR", "MeSa"};
constexpr size_t kMaxDirectories = 64;
constexpr uint64_t kMaxBlock = std::numeric_limits<int32_t>::max();  // a marker's length

std::string_view Payload(const TIEMarkerList& M, int32_t I) {
  return {reinterpret_cast<const char*>(M.MarkerData(I)), size_t(M.MarkerLength(I))};
}

// How far a TIFF structure reaches: the end of the furthest directory, value
// or thumbnail it names, walked over the bytes at hand. A directory that
// lies past them counts as reaching there.
class TTiffReach {
 public:
  explicit TTiffReach(std::string_view Tiff) : P(reinterpret_cast<const uint8_t*>(Tiff.data())), Size(Tiff.size()) {}

  uint64_t Run() {
    if (Size < 8) return 8;
    Little = P[0] == 'I';
    if (!(P[0] == P[1] && (P[0] == 'I' || P[0] == 'M') && U16(2) == 42)) return Size;  // no TIFF structure
    Queue(U32(4));
    for (size_t i = 0; i < Todo.size(); ++i) Directory(Todo[i]);
    return Reach;
  }

 private:
  uint32_t U16(uint64_t At) const { return At + 2 <= Size ? GetOrdered16(P + At, Little) : 0; }
  uint32_t U32(uint64_t At) const { return At + 4 <= Size ? GetOrdered32(P + At, Little) : 0; }
  void Note(uint64_t End) { Reach = std::max(Reach, End); }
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
    Note(At + 2);
    if (At + 2 > Size) return;
    const uint64_t count = U16(At), end = At + 2 + 12 * count + 4;
    Note(end);
    uint64_t thumbAt = 0, thumbLength = 0;
    for (uint64_t e = At + 2; e + 12 <= std::min(end - 4, Size); e += 12) Entry(e, thumbAt, thumbLength);
    if (thumbAt != 0) Note(thumbAt + thumbLength);
    if (end <= Size) Queue(U32(end - 4));
  }

  void Entry(uint64_t E, uint64_t& ThumbAt, uint64_t& ThumbLength) {
    const uint32_t tag = U16(E), type = U16(E + 2);
    const uint64_t count = U32(E + 4), bytes = count * TypeSize(type);
    const uint64_t value = bytes > 4 ? U32(E + 8) : E + 8;
    if (bytes > 4) Note(value + bytes);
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
  bool Little = true;
  uint64_t Reach = 8;
  std::vector<uint64_t> Todo;
};

// An APP1 that goes on with the EXIF block before it: neither an EXIF block
// of its own nor XMP.
bool ExifContinuation(std::string_view P) { return !P.starts_with("Exif\0"sv) && !P.starts_with(kXmpNamespaces); }

// Replaces markers First..Last by one with Block.
void Replace(TIEMarkerList& M, int32_t First, int32_t Last, uint8_t Code, std::string_view Block) {
  M.SetMarker(First, Code, Block.data(), int32_t(Block.size()));
  for (int32_t i = Last; i > First; --i) M.DeleteMarker(i);
}

void JoinExif(TIEMarkerList& M) {
  const int32_t first = IEJPEGExifMarker(M);
  if (first < 0) return;
  // Every APP1 that may go on with it, then only as many as its structure
  // reaches into.
  std::string block(Payload(M, first));
  int32_t last = first;
  while (last + 1 < M.Count() && M.MarkerType(last + 1) == kAPP1 && ExifContinuation(Payload(M, last + 1)) &&
         block.size() + size_t(M.MarkerLength(last + 1)) <= kMaxBlock)
    block.append(Payload(M, ++last));
  if (last == first || block.size() < kExifHeader.size()) return;
  const uint64_t reach = kExifHeader.size() + TTiffReach(std::string_view(block).substr(kExifHeader.size())).Run();
  size_t size = size_t(M.MarkerLength(first));
  int32_t used = first;
  while (used < last && size < reach) size += size_t(M.MarkerLength(++used));
  if (used > first) Replace(M, first, used, kAPP1, std::string_view(block).substr(0, size));
}

// Walks Photoshop's resources from Pos over whole resources; true when the
// data ends inside one (its signature, header or data cut off).
bool EndsInsideResource(std::string_view Block, size_t& Pos) {
  while (Pos < Block.size()) {
    const std::string_view rest = Block.substr(Pos), signature = rest.substr(0, 4);
    if (std::none_of(std::begin(kResourceSignatures), std::end(kResourceSignatures),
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

void JoinPhotoshop(TIEMarkerList& M) {
  const int32_t first = M.IndexOf(kAPP13);
  if (first < 0 || !Payload(M, first).starts_with(kPhotoshop)) return;
  std::string block(Payload(M, first));
  size_t pos = kPhotoshop.size();
  int32_t last = first;
  while (last + 1 < M.Count() && M.MarkerType(last + 1) == kAPP13 && Payload(M, last + 1).starts_with(kPhotoshop) &&
         block.size() + size_t(M.MarkerLength(last + 1)) <= kMaxBlock && EndsInsideResource(block, pos))
    block.append(Payload(M, ++last).substr(kPhotoshop.size()));
  if (last > first) Replace(M, first, last, kAPP13, block);
}

}  // namespace

void IEJPEGJoinContinuedBlocks(TIEMarkerList& Markers) {
  JoinExif(Markers);
  JoinPhotoshop(Markers);
}
