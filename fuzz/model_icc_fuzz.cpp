// Fuzz target for the ICC profile holder: arbitrary bytes through
// TIEICC::LoadFromBuffer. The bytes are kept whether or not the colour
// library can open them, and a copy opens exactly when the original did. A
// profile that opens converts a row to sRGB in each row format the readers
// hand over, as an image's embedded profile does while it loads.
#include <lcms2.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/model/containers/ieicc.h"

namespace {

inline void Check(bool condition) {
  if (!condition) __builtin_trap();
}

struct TRowFormat {
  int32_t Format;
  size_t Bytes;
};

void TransformRows(TIEICC& Icc, const uint8_t* Data, size_t Size) {
  static TIEICC srgb;
  if (!srgb.IsValid()) srgb.AssignStandardRGB();
  constexpr int32_t kPixels = 4;
  for (const TRowFormat f :
       {TRowFormat{TYPE_RGB_8, 3}, {TYPE_CMYK_8_REV, 4}, {TYPE_Lab_8, 3}, {TYPE_GRAY_8, 1}, {TYPE_RGB_16, 6}}) {
    std::vector<uint8_t> in(f.Bytes * kPixels);
    for (size_t i = 0; i < in.size(); ++i) in[i] = Data[i % Size];
    std::vector<uint8_t> out(3 * kPixels, 0xA5);
    if (!Icc.Transform(&srgb, f.Format, TYPE_BGR_8, INTENT_PERCEPTUAL, 0, in.data(), out.data(), kPixels))
      Check(!Icc.CachedTransform());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::vector<uint8_t> bytes(data, data + size);
  TIEICC icc;
  icc.LoadFromBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  Check(icc.RawSize() == static_cast<int32_t>(size));
  Check(size == 0 || std::memcmp(icc.Raw(), bytes.data(), size) == 0);
  TIEICC copy;
  copy.Assign(&icc);
  Check(copy.IsValid() == icc.IsValid() && copy.RawSize() == icc.RawSize());
  if (icc.IsValid()) TransformRows(icc, data, size);
  icc.Clear();
  Check(!icc.IsValid() && icc.RawSize() == 0 && !icc.Applied());
  return 0;
}
