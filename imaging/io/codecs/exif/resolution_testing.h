// The resolution a JPEG or a kept EXIF block tells, as readers of other
// programs read it (included by tests and fuzz targets only): IFD0's
// resolution entries, every one of them (a hostile block may repeat a tag,
// and readers differ in which they take), and the JFIF header, which they
// read where IFD0 tells no values.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/io/codecs/exif/patchchecks_testing.h"
#include "platform/rtl/byteorder.h"

namespace restest {

// What IFD0 of a TIFF structure tells of the resolution.
struct TTold {
  bool X = false, Y = false;  // an XResolution, a YResolution entry
  bool AllDpi = true;         // each of them tells Dpi, and each ResolutionUnit inches
};

// An integer (signed or not) or the first rational of V; -1 for other
// types, a negative integer, or a rational that is no whole number.
inline int64_t Whole(const patchcheck::TValue& V, bool Little) {
  const auto* b = reinterpret_cast<const uint8_t*>(V.Bytes.data());
  if (V.Type == 3 && V.Bytes.size() >= 2) return GetOrdered16(b, Little);
  if (V.Type == 4 && V.Bytes.size() >= 4) return GetOrdered32(b, Little);
  if (V.Type == 8 && V.Bytes.size() >= 2) return std::max<int64_t>(int16_t(GetOrdered16(b, Little)), -1);
  if (V.Type == 9 && V.Bytes.size() >= 4) return std::max<int64_t>(int32_t(GetOrdered32(b, Little)), -1);
  if ((V.Type != 5 && V.Type != 10) || V.Bytes.size() < 8) return -1;
  const int64_t num = GetOrdered32(b, Little), den = GetOrdered32(b + 4, Little);
  return den != 0 && num % den == 0 ? num / den : -1;
}

// IFD0's XResolution, YResolution and ResolutionUnit entries of View, in
// their order.
inline std::vector<patchcheck::TValue> IFD0ResolutionEntries(const patchcheck::TBlockView& View) {
  std::vector<patchcheck::TValue> entries;
  const patchcheck::TDirectories dirs = View.Directories(false);
  const auto ifd0 = dirs.find("");
  if (ifd0 == dirs.end()) return entries;
  for (const patchcheck::TValue& v : ifd0->second)
    if (v.Tag == 282 || v.Tag == 283 || v.Tag == 296) entries.push_back(v);
  return entries;
}

inline TTold IFD0Resolution(std::string_view Tiff, int32_t Dpi) {
  TTold told;
  const patchcheck::TBlockView view(Tiff);
  for (const patchcheck::TValue& v : IFD0ResolutionEntries(view)) {
    told.X = told.X || v.Tag == 282;
    told.Y = told.Y || v.Tag == 283;
    told.AllDpi = told.AllDpi && !v.Past && Whole(v, view.IsLittle()) == (v.Tag == 296 ? 2 : Dpi);
  }
  return told;
}

// Whether Jpeg tells Dpi in both directions, by IFD0 of its first EXIF
// block or, where IFD0 lacks a value, by its JFIF header.
inline bool JpegTellsDpi(std::string_view Jpeg, int32_t Dpi) {
  const auto* p = reinterpret_cast<const uint8_t*>(Jpeg.data());
  std::string_view exif, jfif;
  for (size_t at = 2; at + 4 <= Jpeg.size() && p[at] == 0xFF && p[at + 1] != 0xDA;) {
    const size_t length = GetBE16(p + at + 2);
    if (length < 2 || at + 2 + length > Jpeg.size()) break;
    const std::string_view payload = Jpeg.substr(at + 4, length - 2);
    if (p[at + 1] == 0xE1 && exif.empty() && payload.substr(0, 6) == std::string_view("Exif\0\0", 6)) exif = payload;
    if (p[at + 1] == 0xE0 && jfif.empty() && payload.substr(0, 5) == std::string_view("JFIF\0", 5)) jfif = payload;
    at += 2 + length;
  }
  const TTold told = IFD0Resolution(exif.size() > 6 ? exif.substr(6) : std::string_view(), Dpi);
  if (!told.AllDpi) return false;
  if (told.X && told.Y) return true;
  if (jfif.size() < 12) return false;
  const auto* j = reinterpret_cast<const uint8_t*>(jfif.data());
  return j[7] == 1 && GetBE16(j + 8) == Dpi && GetBE16(j + 10) == Dpi;
}

// Whether every Photoshop resolution resource (0x03ED, whole and long
// enough for its values, in a resource list of an APP13 segment of Jpeg's
// head, before any damage) tells Dpi per inch in both directions.
inline bool PhotoshopTellsDpi(std::string_view Jpeg, int32_t Dpi) {
  const auto* p = reinterpret_cast<const uint8_t*>(Jpeg.data());
  const std::string_view head("Photoshop 3.0\0", 14);
  for (size_t at = 2; at + 4 <= Jpeg.size() && p[at] == 0xFF && p[at + 1] != 0xDA;) {
    const size_t length = GetBE16(p + at + 2);
    if (length < 2 || at + 2 + length > Jpeg.size()) break;
    const uint8_t marker = p[at + 1];
    const std::string_view block = Jpeg.substr(at + 4, length - 2);
    at += 2 + length;
    if (marker != 0xED || block.substr(0, head.size()) != head) continue;
    const auto* b = reinterpret_cast<const uint8_t*>(block.data());
    for (size_t pos = head.size(); pos + 7 <= block.size() && block.substr(pos, 4) == "8BIM";) {
      const size_t sizeAt = pos + 6 + ((size_t(1) + b[pos + 6] + 1) & ~size_t(1));
      if (sizeAt + 4 > block.size()) break;
      const uint64_t size = GetBE32(b + sizeAt);
      if (sizeAt + 4 + size > block.size()) break;
      const uint8_t* data = b + sizeAt + 4;
      if (GetBE16(b + pos + 4) == 0x03ED && size >= 16 &&
          (GetBE32(data) != uint32_t(Dpi) << 16 || GetBE32(data + 8) != uint32_t(Dpi) << 16))
        return false;
      pos = sizeAt + 4 + size + (size & 1);
    }
  }
  return true;
}

}  // namespace restest
