/*
 * Walks the resources after the header, reading each one's big-endian number and size and passing
 * its byte ranges to Visit, until a bad signature or the block's end stops it.
 */
#include "imaging/model/containers/iephotoshop.h"

#include <algorithm>
#include <iterator>

#include "platform/rtl/byteorder.h"

bool IEForEachPhotoshopResource(std::string_view Block, const std::function<void(const TIEPhotoshopResource&)>& Visit,
                                bool Cut) {
  if (!Block.starts_with(IEPhotoshopHeader)) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(Block.data());
  const size_t end = Block.size();
  // Seven bytes cover the signature, the number and the name's length byte.
  for (size_t pos = IEPhotoshopHeader.size(); pos + 7 <= end;) {
    if (std::find(std::begin(IEPhotoshopSignatures), std::end(IEPhotoshopSignatures), Block.substr(pos, 4)) ==
        std::end(IEPhotoshopSignatures))
      break;
    // A name length of 3 takes 1 + 3 = 4 bytes, and a length of 0 takes 1, padded to 2.
    const size_t name = (size_t(1) + p[pos + 6] + 1) & ~size_t(1);  // the Pascal name, padded to even
    const size_t sizeAt = pos + 6 + name;
    if (sizeAt + 4 > end) break;
    // Held in 64 bits so that adding a size near 2^32 cannot wrap.
    const uint64_t size = GetBE32(p + sizeAt);
    const uint64_t dataEnd = sizeAt + 4 + size;
    if (dataEnd > end) {
      if (Cut) Visit(TIEPhotoshopResource{GetBE16(p + pos + 4), pos, sizeAt + 4, end - sizeAt - 4, end});
      break;
    }
    // The padding byte of the last resource may be missing.
    const size_t next = size_t(std::min<uint64_t>(dataEnd + (size & 1), end));
    Visit(TIEPhotoshopResource{GetBE16(p + pos + 4), pos, sizeAt + 4, size_t(size), next});
    pos = next;
  }
  return true;
}
