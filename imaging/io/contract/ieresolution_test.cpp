/*
 * Table tests of the resolution rule and of Photoshop resource parsing. The first test fills
 * TIEResolutionHeaders by position and checks which header wins and how its values round. The
 * second builds APP13 blocks by hand with Resource and ResolutionInfo and checks which
 * ResolutionInfo IEPhotoshopResolution takes.
 */
#include "imaging/io/contract/ieresolution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// The rule as a table: which header tells the resolution, and to the
// nearest dot.
TEST(IoResolution, TheFirstHeaderThatTellsOneGivesIt) {
  // NaN shows that a value that is not a number tells no resolution.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct TCase {
    const char* Name;
    // Filled by aggregate order: Jfif, JfifUnit, JfifX, JfifY, ExifX, ExifY, ExifUnit, PhotoshopX,
    // PhotoshopY. Reordering the struct's fields silently changes every row.
    TIEResolutionHeaders Headers;
    bool Told;
    int32_t X, Y;
  } cases[] = {
      {"JFIF inches beat EXIF", {true, 1, 72, 96, 300, 300, 2, 200, 200}, true, 72, 96},
      {"JFIF centimetres, rounded", {true, 2, 118, 28, 0, 0, 2, 0, 0}, true, 300, 71},
      {"JFIF aspect ratio only: EXIF", {true, 0, 1, 1, 72, 72, 2, 0, 0}, true, 72, 72},
      {"JFIF aspect ratio alone", {true, 0, 72, 72, 0, 0, 2, 0, 0}, false, 0, 0},
      {"JFIF of an unknown unit: Photoshop", {true, 3, 72, 72, 0, 0, 2, 200, 200}, true, 200, 200},
      {"JFIF without density", {true, 1, 0, 0, 180, 180, 2, 0, 0}, true, 180, 180},
      {"JFIF of one direction", {true, 1, 72, 0, 0, 0, 2, 200, 200}, true, 200, 200},
      {"no JFIF header: its fields say nothing", {false, 1, 96, 96, 0, 0, 2, 0, 0}, false, 0, 0},
      {"EXIF fraction below", {false, 0, 0, 0, 43.99999738, 299.99, 2, 0, 0}, true, 44, 300},
      {"EXIF fraction above", {false, 0, 0, 0, 72.4, 72.6, 2, 0, 0}, true, 72, 73},
      {"EXIF centimetres", {false, 0, 0, 0, 180, 118.11, 3, 0, 0}, true, 457, 300},
      {"EXIF of an unknown unit counts in inches", {false, 0, 0, 0, 72, 72, 0, 0, 0}, true, 72, 72},
      {"EXIF of no absolute unit tells none: Photoshop", {false, 0, 0, 0, 72, 72, 1, 200, 200}, true, 200, 200},
      {"EXIF of no absolute unit alone", {false, 0, 0, 0, 72, 72, 1, 0, 0}, false, 0, 0},
      {"EXIF of one direction: Photoshop", {false, 0, 0, 0, 72, 0, 2, 200, 200}, true, 200, 200},
      {"EXIF negative: Photoshop", {false, 0, 0, 0, -2, -2, 2, 199.99, 200.2}, true, 200, 200},
      {"EXIF below half a dot", {false, 0, 0, 0, 0.4, 0.4, 2, 0, 0}, false, 0, 0},
      {"JFIF 1 x 1 says none: EXIF", {true, 1, 1, 1, 180, 180, 3, 0, 0}, true, 457, 457},
      {"EXIF 1 x 1 says none: Photoshop", {false, 0, 0, 0, 1.4, 1, 2, 200, 200}, true, 200, 200},
      {"EXIF not a number", {false, 0, 0, 0, nan, nan, 2, 0, 0}, false, 0, 0},
      {"EXIF past a 32-bit field", {false, 0, 0, 0, 3e9, 3e9, 2, 0, 0}, false, 0, 0},
      {"Photoshop alone", {false, 0, 0, 0, 0, 0, 2, 200, 200}, true, 200, 200},
      {"nothing", {}, false, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The -7 sentinel shows that a false result leaves X and Y untouched.
    int32_t x = -7, y = -7;
    EXPECT_EQ(IEToldResolution(c.Headers, x, y), c.Told);
    EXPECT_EQ(x, c.Told ? c.X : -7);
    EXPECT_EQ(y, c.Told ? c.Y : -7);
  }
  // One header by the same rule.
  EXPECT_TRUE(IEJfifTells(2, 118, 118, 300, 300));
  // Unit 0 is an aspect ratio only, so even densities equal to X and Y tell none.
  EXPECT_FALSE(IEJfifTells(0, 300, 300, 300, 300));
  EXPECT_TRUE(IEExifTells(43.99999738, 299.99, 2, 44, 300));
  // The match is exact after rounding: 43.99999738 rounds to 44, so 43 fails.
  EXPECT_FALSE(IEExifTells(43.99999738, 299.99, 2, 43, 299));
  EXPECT_FALSE(IEExifTells(72, 72, 1, 72, 72));
  EXPECT_TRUE(IEPhotoshopTells(199.99, 200, 200, 200));
  // 0 × 0 is below kLeast.
  EXPECT_FALSE(IEPhotoshopTells(0, 0, 0, 0));
}

// Builds one 8BIM resource: signature, big-endian id, a name padded to even length, a 32-bit
// big-endian size, then the data padded to even length. The default name is a single zero byte,
// which pads to two bytes.
std::string Resource(uint16_t Id, const std::string& Data, const std::string& Name = std::string(1, '\0')) {
  const size_t n = Data.size();
  std::string name = Name;
  if (name.size() % 2) name += '\0';
  return "8BIM" + std::string{char(Id >> 8), char(Id)} + name +
         std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} + Data + (n % 2 ? std::string(1, '\0') : "");
}

// Builds 16 bytes, the size IEPhotoshopResolutionSize requires: each 16.16 value followed by two
// 16-bit units of 1.
std::string ResolutionInfo(uint32_t X, uint32_t Y) {
  const auto fixed = [](uint32_t V) { return std::string{char(V >> 24), char(V >> 16), char(V >> 8), char(V)}; };
  return fixed(X) + std::string("\0\1\0\1", 4) + fixed(Y) + std::string("\0\1\0\1", 4);
}

// Photoshop's resolution: the first resource long enough for its values,
// among whole resources before any damage.
TEST(IoResolution, PhotoshopsResolutionIsItsFirstWholeResolutionInfo) {
  // The length argument keeps the trailing zero byte, giving 14 bytes.
  const std::string head("Photoshop 3.0\0", 14);
  // A resource of another id placed first, so the search has to pass over it.
  const std::string iptc = Resource(0x0404, "\x1C\x02\x19\x00\x02kw");
  struct TCase {
    const char* Name;
    std::string Block;
    bool Found;
    double X, Y;
  } cases[] = {
      {"after IPTC", head + iptc + Resource(0x03ED, ResolutionInfo(200 << 16, 0x00C7FD71)), true, 200, 199.99},
      {"a named resource", head + Resource(0x03ED, ResolutionInfo(72 << 16, 72 << 16), "\3res"), true, 72, 72},
      {"one too short, then one whole",
       head + Resource(0x03ED, "short") + Resource(0x03ED, ResolutionInfo(96 << 16, 96 << 16)), true, 96, 96},
      {"past damage", head + iptc + "8BIX" + Resource(0x03ED, ResolutionInfo(96 << 16, 96 << 16)), false, 0, 0},
      {"cut by the block's end", (head + Resource(0x03ED, ResolutionInfo(96 << 16, 96 << 16))).substr(0, 40), false, 0,
       0},
      {"no resource list", Resource(0x03ED, ResolutionInfo(96 << 16, 96 << 16)), false, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Outputs start at 0, so the not-found rows expecting 0 also show that X and Y are left unset.
    // In "cut by the block's end", the data runs from byte 26 to 42, past the cut at 40.
    double x = 0, y = 0;
    EXPECT_EQ(IEPhotoshopResolution(c.Block, x, y), c.Found);
    // The tolerance covers 16.16 fractions such as 199.99.
    EXPECT_NEAR(x, c.X, 1e-4);
    EXPECT_NEAR(y, c.Y, 1e-4);
  }
}

}  // namespace
