#include "imaging/io/codecs/exif/iepictures.h"

#include <algorithm>
#include <cstring>

#include "imaging/io/codecs/jpeg/iejpeg.h"
#include "platform/rtl/byteorder.h"
#include "platform/rtl/streams.h"

namespace {

constexpr uint8_t kSOS = 0xDA;
// A picture's header holds its tables and a few APPn segments; a walk that
// meets more is no picture, and stays short on hostile bytes.
constexpr int32_t kMaxHeaderSegments = 128;
// Datasets of the object preview: its format, its version, its data.
constexpr uint8_t kFirstPreviewDataSet = 200, kLastPreviewDataSet = 202;

// Markers a JPEG's header holds before its first scan: SOFn, DHT, DAC,
// DQT, DNL, DRI, DHP, EXP, APPn and COM.
bool HeaderMarker(uint8_t M) { return (M >= 0xC0 && M <= 0xCF) || (M >= 0xDB && M <= 0xEF) || M == 0xFE; }

// Where the first scan of a JPEG header at Data starts, -1 when the bytes
// do not walk as one.
int64_t FirstScan(const uint8_t* Data, int64_t Size) {
  if (Size < 4 || Data[0] != 0xFF || Data[1] != 0xD8 || Data[2] != 0xFF) return -1;
  int64_t pos = 2;
  for (int32_t segments = 0; segments <= kMaxHeaderSegments; ++segments) {
    if (pos >= Size || Data[pos] != 0xFF) return -1;
    while (pos + 1 < Size && Data[pos + 1] == 0xFF) ++pos;  // fill bytes
    if (pos + 4 > Size) return -1;
    const uint8_t marker = Data[pos + 1];
    if (marker == kSOS) return pos;
    if (!HeaderMarker(marker)) return -1;
    const int64_t length = GetBE16(Data + pos + 2);
    if (length < 2 || pos + 2 + length > Size) return -1;
    pos += 2 + length;
  }
  return -1;
}

// Bytes from Pos of Data through EOI or to the end, as the codec measures a
// JPEG stream.
int64_t StreamLength(const uint8_t* Data, int64_t Size, int64_t Pos) {
  TCustomMemoryStream stream;
  stream.SetPointer(Data + Pos, Size - Pos);
  return Pos + IEJPEGStreamLength(&stream);
}

}  // namespace

int64_t IEFindJPEGPicture(const uint8_t* Data, int64_t Size, int64_t From, int64_t& Length) {
  Length = 0;
  for (int64_t p = std::max<int64_t>(From, 0); p + 3 <= Size; ++p) {
    const void* hit = std::memchr(Data + p, 0xFF, size_t(Size - p - 2));
    if (!hit) break;
    p = static_cast<const uint8_t*>(hit) - Data;
    const int64_t scan = FirstScan(Data + p, Size - p);
    if (scan < 0) continue;
    Length = StreamLength(Data + p, Size - p, scan);
    return p;
  }
  return -1;
}

bool IEStartsJPEGPicture(const uint8_t* Data, int64_t Size) { return FirstScan(Data, Size) >= 0; }

int64_t IEJPEGLengthAt(const uint8_t* Data, int64_t Size) {
  if (Size < 2 || Data[0] != 0xFF || Data[1] != 0xD8) return 0;
  return StreamLength(Data, Size, 0);
}

bool IEHoldsJPEGPicture(std::string_view Bytes) {
  int64_t length = 0;
  return IEFindJPEGPicture(reinterpret_cast<const uint8_t*>(Bytes.data()), int64_t(Bytes.size()), 0, length) >= 0;
}

std::string IEWithoutJPEGPictures(std::string_view Bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(Bytes.data());
  const int64_t size = int64_t(Bytes.size());
  std::string out;
  int64_t from = 0, length = 0;
  for (int64_t at; (at = IEFindJPEGPicture(p, size, from, length)) >= 0; from = at + length)
    out.append(Bytes.substr(size_t(from), size_t(at - from)));
  out.append(Bytes.substr(size_t(from)));
  return out;
}

bool IEIPTCWithoutPictures(std::string_view Iptc, std::string& Kept) {
  const auto* p = reinterpret_cast<const uint8_t*>(Iptc.data());
  Kept.clear();
  bool dropped = false;
  size_t pos = 0;
  while (pos + 5 <= Iptc.size() && p[pos] == 0x1C) {
    size_t start = pos + 5;
    uint64_t length = GetBE16(p + pos + 3);
    if (length & 0x8000) {  // extended: the length's own size, then the length
      const size_t bytes = length & 0x7FFF;
      if (bytes < 1 || bytes > 4 || start + bytes > Iptc.size()) break;
      length = 0;
      for (size_t k = 0; k < bytes; ++k) length = (length << 8) | p[start + k];
      start += bytes;
    }
    if (length > Iptc.size() - start) break;
    const size_t next = start + size_t(length);
    const bool preview = p[pos + 2] >= kFirstPreviewDataSet && p[pos + 2] <= kLastPreviewDataSet;
    if (preview || IEHoldsJPEGPicture(Iptc.substr(start, size_t(length))))
      dropped = true;
    else
      Kept.append(Iptc.substr(pos, next - pos));
    pos = next;
  }
  return dropped;
}
