// Embedded pictures that cost their measure much work for their bytes: for
// the tests of the measure and the benchmarks of the conversion road.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/io/codecs/jpeg/jpeg_testing.h"

namespace picturetest {

// The picture with its frame marked as coded arithmetically: no decoder
// here reads it, so its end is not known.
inline std::string Arithmetic(std::string Bytes) {
  for (size_t p = 2; p + 4 <= Bytes.size(); p += 2 + (size_t(uint8_t(Bytes[p + 2])) << 8 | uint8_t(Bytes[p + 3])))
    if (Bytes[p + 1] == '\xC0' || Bytes[p + 1] == '\xC2') {
      Bytes[p + 1] = Bytes[p + 1] == '\xC0' ? '\xC9' : '\xCA';
      break;
    }
  return Bytes;
}

// A flat progressive JPEG of W x H whose last scan follows Copies more times
// before EOI: each copy a few bytes (one run of empty bands) over which the
// decoder passes every block of the frame.
inline std::string ManyScans(int32_t W, int32_t H, int32_t Copies) {
  TIEBitmap bitmap;
  jpegtest::MakeFlat(bitmap, W, H, 90, 120, 150);
  const jpegtest::Bytes data = jpegtest::Encode(bitmap, [](TIOParamsVals& P) {
                                 P.JPEGProgressive = true;
                                 P.JPEGMetadata = TIEJPEGMetadata::jmNone;
                               }).Data;
  std::string bytes(data.begin(), data.end());
  // In coded data an FF is followed by a zero or a restart: this is a marker.
  const size_t last = bytes.rfind("\xFF\xDA");
  const std::string scan = bytes.substr(last, bytes.size() - 2 - last);
  std::string copies;
  for (int32_t k = 0; k < Copies; ++k) copies += scan;
  return bytes.insert(bytes.size() - 2, copies);
}

}  // namespace picturetest
