/*
 * Converts header resolution values to whole dots per inch and picks which of a photo's JFIF, IFD0
 * and Photoshop headers gives the resolution. IEDpiOf is the one conversion every other function
 * goes through, so reading a resolution (IEToldResolution) and checking a written file (the Tells
 * functions and IEEveryHeaderTells) round it the same way. IEPhotoshopResolution pulls the
 * per-inch values out of an APP13 resource list to fill the Photoshop fields.
 */
#include "imaging/io/contract/ieresolution.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/rtl/arith.h"
#include "platform/rtl/byteorder.h"

namespace {

// Centimetres per inch: a density of 118 per centimetre becomes 118 × 2.54 = 299.72, which rounds
// to 300.
constexpr double kInch = 2.54;
// Below 2 dots per inch a header tells none: writers put 1 x 1 for none, and
// the component takes less than 2 as none.
constexpr int32_t kLeast = 2;

}  // namespace

int32_t IEDpiOf(double Value, bool Centimetres) {
  const double dpi = Centimetres ? Value * kInch : Value;
  // The negated test also rejects NaN, because every comparison with NaN is false. It also keeps
  // the cast below in range. A small positive value such as 0.4 passes here but rounds to 0.
  if (!(dpi > 0 && dpi < 2147483647.0)) return 0;
  return static_cast<int32_t>(Round(dpi));
}

bool IEJfifTells(uint8_t Unit, uint16_t DensityX, uint16_t DensityY, int32_t X, int32_t Y) {
  if (Unit != 1 && Unit != 2) return false;
  // Values are compared after rounding, so density 118 in unit 2 matches X = 300.
  return X >= kLeast && Y >= kLeast && IEDpiOf(DensityX, Unit == 2) == X && IEDpiOf(DensityY, Unit == 2) == Y;
}

bool IEExifTells(double ValueX, double ValueY, int32_t Unit, int32_t X, int32_t Y) {
  return IEExifUnitTells(Unit) && X >= kLeast && Y >= kLeast && IEDpiOf(ValueX, Unit == 3) == X &&
         IEDpiOf(ValueY, Unit == 3) == Y;
}

bool IEPhotoshopTells(double ValueX, double ValueY, int32_t X, int32_t Y) {
  return X >= kLeast && Y >= kLeast && IEDpiOf(ValueX, false) == X && IEDpiOf(ValueY, false) == Y;
}

bool IEToldResolution(const TIEResolutionHeaders& H, int32_t& X, int32_t& Y) {
  // Writes X and Y only when both directions reach kLeast, so a false result leaves the caller's
  // values as they were.
  const auto both = [&](int32_t TX, int32_t TY) {
    if (TX < kLeast || TY < kLeast) return false;
    X = TX;
    Y = TY;
    return true;
  };
  const bool cm = H.JfifUnit == 2;
  // The || chain stops at the first header that tells a size. JFIF 72 × 0 fails both(), so the
  // EXIF values are tried, then Photoshop's.
  return (H.Jfif && (H.JfifUnit == 1 || cm) && both(IEDpiOf(H.JfifX, cm), IEDpiOf(H.JfifY, cm))) ||
         (IEExifUnitTells(H.ExifUnit) && both(IEDpiOf(H.ExifX, H.ExifUnit == 3), IEDpiOf(H.ExifY, H.ExifUnit == 3))) ||
         both(IEDpiOf(H.PhotoshopX, false), IEDpiOf(H.PhotoshopY, false));
}

bool IEEveryHeaderTells(const TIEResolutionHeaders& H, int32_t X, int32_t Y, bool Photoshop) {
  bool told = false;
  const auto tells = [&](bool Present, double HX, double HY, bool Centimetres) {
    // An absent header, or one at or below 0 in both directions, is skipped. One above 0 in either
    // direction must match exactly, with no kLeast floor, so 1 × 1 can be checked.
    if (!Present || (HX <= 0 && HY <= 0)) return true;
    told = true;
    return IEDpiOf(HX, Centimetres) == X && IEDpiOf(HY, Centimetres) == Y;
  };
  // Each tells() call runs before told is read at the end. told stays false when no header took
  // part, so the result is false.
  return tells(H.Jfif && (H.JfifUnit == 1 || H.JfifUnit == 2), H.JfifX, H.JfifY, H.JfifUnit == 2) &&
         tells(IEExifUnitTells(H.ExifUnit), H.ExifX, H.ExifY, H.ExifUnit == 3) &&
         tells(Photoshop, H.PhotoshopX, H.PhotoshopY, false) && told;
}

bool IEPhotoshopResolution(std::string_view Block, double& X, double& Y) {
  bool found = false;
  IEForEachPhotoshopResource(Block, [&](const TIEPhotoshopResource& r) {
    // Only the first ResolutionInfo of at least 16 bytes is used; a shorter one is passed over and
    // a later one can still match.
    if (found || r.Id != IEPhotoshopResolutionInfo || r.Size < IEPhotoshopResolutionSize) return;
    const auto* values = reinterpret_cast<const uint8_t*>(Block.data() + r.Data);
    // hRes is at offset 0 and vRes at offset 8, both 16.16 fixed point. For example, 0x00C7FD71 /
    // 65536 ≈ 199.99.
    X = GetBE32(values) / 65536.0;
    Y = GetBE32(values + 8) / 65536.0;
    found = true;
  });
  return found;
}
