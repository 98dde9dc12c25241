/*
 * Exercises the geometry routines of iegeometry.h, and the TImgProc operations built on them, with
 * GoogleTest. The rotation tests check result sizes on each road, exact whole and quarter turns,
 * the thousandth-of-a-degree angle rule on near-quarter, huge and undefined angles, the direction
 * of turn, transparent corners, format-specific fills, bicubic undershoot and file-backed bitmaps.
 * Orientation codes are compared with netpbm's pamflip and quarter turns with ImageMagick's
 * convert; both run in a per-test temporary directory made by GeometryTempDir. Random pictures
 * come from mt19937 generators with fixed seeds, so every run sees the same pixels. The last tests
 * cover flips, resampling, canvas resize and cropping to a selection.
 */
#include "imaging/model/processing/iegeometry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "imaging/model/containers/iemask.h"
#include "imaging/model/pixels/testsupport/pnm.h"
#include "imaging/model/processing/iesmallroutines.h"
#include "imaging/model/processing/ieview_testing.h"
#include "imaging/model/processing/imgproc.h"

namespace {

using PF = TIEPixelFormat;

// An ie24RGB image whose pixel (x, y) is (x, y, x + y) modulo 256.
void MakePattern(TIEBitmap& B, int32_t W, int32_t H) {
  // The uint8_t casts give the modulo: pixel (300, 10) holds (44, 10, 54).
  B.Allocate(W, H, PF::ie24RGB);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) *B.PixelRGB(x, y) = MakeTRGB(uint8_t(x), uint8_t(y), uint8_t(x + y));
}

// Random pixel bytes in every format (ie1g and ie8p included); the padding
// stays zero, so that whole rows can be compared.
void FillRandom(TIEBitmap& B, std::mt19937& Rng) {
  // bits is the width of one row in pixel bits, so whole bytes are filled first and a partial last
  // byte is handled separately.
  const int32_t bits = IEBitsPerPixel(B.PixelFormat()) * B.Width();
  for (int32_t y = 0; y < B.Height(); ++y) {
    auto* row = static_cast<uint8_t*>(B.ScanLine(y));
    for (int32_t i = 0; i < bits / 8; ++i) row[i] = uint8_t(Rng());
    // The mask keeps only the high bits of the last byte that belong to pixels: ie1g at width 13
    // gives 13 % 8 = 5 and 0xFF00 >> 5 = 0x7F8, which the uint8_t cast cuts to 0xF8.
    if (bits % 8) row[bits / 8] = uint8_t(Rng() & (0xFF00u >> (bits % 8)));
  }
}

// Returns true when the caller should skip. When the CI environment variable is set, an absent
// tool is also recorded as a failure; ADD_FAILURE does not stop the test, so the caller still
// reaches its GTEST_SKIP.
bool ToolMissing(const char* Tool) {
  if (HaveTool(Tool)) return false;
  if (std::getenv("CI")) ADD_FAILURE() << Tool << " (netpbm) is required in CI";
  return true;
}

// Gives each test a fresh directory and removes it with all its contents afterwards.
class GeometryTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so it gets the string's writable buffer through
    // data(), and Dir takes the changed name.
    std::string templ = (std::filesystem::temp_directory_path() / "geometry-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    Dir = templ;
  }
  void TearDown() override {
    // The error_code overload keeps remove_all from throwing in TearDown when the directory is
    // already gone.
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }
  std::string Dir;
};

// ---- Rotation ---------------------------------------------------------------------------

TEST(GeometryRotate, SizesOfEachRoad) {
  // One rotation request and the size it must give: format, angle, anti-aliasing, the
  // TImgProc::Rotate mode, and the expected width and height.
  struct Case {
    PF format;
    double angle;
    bool antiAlias;
    uint8_t mode;
    int32_t width, height;
  };
  // On 100 x 50 at 30 degrees the shear and interpolated roads give 112 x 94 and the 1-bit road
  // 111 x 93. A quarter turn swaps the sides to 50 x 100, whole turns keep 100 x 50, and mode 7
  // falls back to the three shears.
  const Case cases[] = {
      {PF::ie24RGB, 30, true, 0, 112, 94},  {PF::ie24RGB, -30, true, 0, 112, 94}, {PF::ie24RGB, 30, false, 0, 112, 94},
      {PF::ie24RGB, 45, true, 0, 108, 105}, {PF::ie24RGB, 90, true, 0, 50, 100},  {PF::ie24RGB, 360, true, 0, 100, 50},
      {PF::ie24RGB, 720, true, 0, 100, 50}, {PF::ie24RGB, 30, true, 1, 112, 94},  {PF::ie24RGB, 30, true, 2, 112, 94},
      {PF::ie24RGB, 30, true, 7, 112, 94},  {PF::ie1g, 30, true, 0, 111, 93},     {PF::ie1g, 90, true, 0, 50, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << int(c.format) << " angle " << c.angle << " mode " << int(c.mode));
    TIEBitmap b;
    // Only sizes and format are checked, so the pixel values do not matter here.
    b.Allocate(100, 50, c.format);
    TImgProc proc(nullptr);
    proc.SetAttachedBitmap(&b);
    proc.Rotate(c.angle, c.antiAlias, c.mode, clWhite);
    EXPECT_EQ(b.Width(), c.width);
    EXPECT_EQ(b.Height(), c.height);
    EXPECT_EQ(b.PixelFormat(), c.format);
  }
}

TEST(GeometryRotate, WholeTurnsAndQuarterTurnsAreExact) {
  TIEBitmap original, b, turned;
  MakePattern(original, 13, 7);
  for (double angle : {360.0, 720.0, -360.0}) {
    b.Assign(&original);
    // A whole turn in either sign must return the picture bit for bit, with no resampling.
    RotateBitmap24(&b, true, nullptr, {}, MakeTRGB(255, 255, 255), angle);
    EXPECT_TRUE(BitmapsEqual(&b, &original)) << angle;
  }
  // 90 is one counter-clockwise turn on every road, anti-aliased or not; 450
  // the same; -90 and 270 clockwise.
  Rotate90CounterClockwise24(&original, &turned);
  ASSERT_EQ(turned.Width(), 7);
  // For a counter-clockwise turn with W = 13, source (x, y) lands at (y, W - 1 - x), so (0, 0)
  // goes to (0, 12).
  EXPECT_EQ(*turned.PixelRGB(0, 12), *original.PixelRGB(0, 0));  // the top-left corner goes down
  for (double angle : {90.0, 450.0}) {
    // All three modes must give the exact turn, including bilinear and bicubic, which would
    // otherwise blur it.
    for (uint8_t mode : {0, 1, 2}) {
      b.Assign(&original);
      TImgProc proc(nullptr);
      proc.SetAttachedBitmap(&b);
      proc.Rotate(angle, true, mode, clWhite);
      EXPECT_TRUE(BitmapsEqual(&b, &turned)) << angle << " mode " << int(mode);
    }
  }
  Rotate90Clockwise24(&original, &turned);
  for (double angle : {-90.0, 270.0}) {
    b.Assign(&original);
    RotateBitmap24(&b, true, nullptr, {}, TRGB{}, angle);
    EXPECT_TRUE(BitmapsEqual(&b, &turned)) << angle;
  }
}

using TRotate = std::function<void(TIEBitmap*, double)>;

// A rotation routine, the formats it takes, and whether it turns an alpha
// channel too.
struct TRotationRoutine {
  // Name labels failures; Rotate binds every argument but the bitmap and the angle; Formats lists
  // what the routine takes; Alpha marks the routines that also turn an alpha channel, which the
  // tests then fill and compare.
  const char* Name;
  TRotate Rotate;
  std::vector<PF> Formats;
  bool Alpha;
};

// Every routine that turns by any angle, and TImgProc::Rotate on each road.
std::vector<TRotationRoutine> RotationRoutines() {
  // Each lambda fixes the routine's fill, anti-aliasing and progress arguments, so every routine
  // can be called the same way.
  const TRotate shear = [](TIEBitmap* B, double A) { RotateBitmap24(B, true, nullptr, {}, MakeTRGB(9, 9, 9), A); };
  const TRotate shearPlain = [](TIEBitmap* B, double A) { RotateBitmap24(B, false, nullptr, {}, TRGB{}, A); };
  const TRotate shear8 = [](TIEBitmap* B, double A) { RotateBitmap8(B, true, 7, nullptr, {}, A); };
  const TRotate bits = [](TIEBitmap* B, double A) { RotateBitmap1Bit(B, 1, TIECodecProgress(), A); };
  const TRotate nearest8 = [](TIEBitmap* B, double A) { RotateBitmap8Nearest(B, 7, A); };
  const TRotate nearest = [](TIEBitmap* B, double A) {
    // RotateBitmapNearest reads its fill as one pixel of the bitmap's format from these bytes.
    const uint8_t fill[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    RotateBitmapNearest(B, fill, A);
  };
  const TRotate bilinear = [](TIEBitmap* B, double A) { RotateInterpolated24(B, clWhite, 1, nullptr, {}, A); };
  const TRotate bicubic = [](TIEBitmap* B, double A) { RotateInterpolated24(B, clWhite, 2, nullptr, {}, A); };
  const TRotate bilinear8 = [](TIEBitmap* B, double A) { RotateInterpolated8(B, 7, 1, A); };
  const TRotate bicubic8 = [](TIEBitmap* B, double A) { RotateInterpolated8(B, 7, 2, A); };
  // Returns a closure that rotates through TImgProc with anti-aliasing and a white background for
  // the given mode; this is the road that also turns the alpha channel.
  const auto operation = [](uint8_t Mode) {
    return [Mode](TIEBitmap* B, double A) {
      TImgProc proc(nullptr);
      proc.SetAttachedBitmap(B);
      proc.Rotate(A, true, Mode, clWhite);
    };
  };
  const PF all[] = {PF::ie1g, PF::ie8p, PF::ie8g, PF::ie16g, PF::ie24RGB, PF::ie32f, PF::ieCMYK, PF::ieRGB48};
  // The same as all without ie1g, because RotateBitmapNearest takes only byte-aligned formats.
  const PF bytes[] = {PF::ie8p, PF::ie8g, PF::ie16g, PF::ie24RGB, PF::ie32f, PF::ieCMYK, PF::ieRGB48};
  return {
      {"RotateBitmap24", shear, {std::begin(all), std::end(all)}, false},
      {"RotateBitmap24 without anti-aliasing", shearPlain, {PF::ie24RGB, PF::ie8g}, false},
      {"RotateBitmap8", shear8, {PF::ie8g, PF::ie8p}, false},
      {"RotateBitmap1Bit", bits, {PF::ie1g}, false},
      {"RotateBitmap8Nearest", nearest8, {PF::ie8g, PF::ie8p}, false},
      {"RotateBitmapNearest", nearest, {std::begin(bytes), std::end(bytes)}, false},
      {"RotateInterpolated24 bilinear", bilinear, {PF::ie24RGB}, false},
      {"RotateInterpolated24 bicubic", bicubic, {PF::ie24RGB}, false},
      {"RotateInterpolated8 bilinear", bilinear8, {PF::ie8g, PF::ie8p}, false},
      {"RotateInterpolated8 bicubic", bicubic8, {PF::ie8g, PF::ie8p}, false},
      {"Rotate mode 0", operation(0), {std::begin(all), std::end(all)}, true},
      {"Rotate mode 1", operation(1), {PF::ie24RGB}, true},
      {"Rotate mode 2", operation(2), {PF::ie24RGB}, true},
  };
}

// An angle a hair off a quarter turn (a sum of angles, a value read back from
// text) is that quarter turn on every routine and in every format, pixel for
// pixel: a routine that samples it through its general formula repeats a row
// and loses another, or one more row and column.
TEST(GeometryRotate, NearQuarterTurnsAreExactTurns) {
  const std::vector<TRotationRoutine> routines = RotationRoutines();
  // Counter-clockwise quarter turns first, then clockwise ones.
  const double ccw[] = {90 + 1e-7, 90 - 1e-7, 89.99999, 90.0004, 450 - 1e-7};
  const double cw[] = {270 + 1e-7, 270 - 1e-7, -90 + 1e-7, -90 - 1e-7, -89.9996};
  // The fixed seed makes a failing case repeat on the next run.
  std::mt19937 rng(5);
  for (const auto& r : routines)
    for (const PF format : r.Formats) {
      SCOPED_TRACE(testing::Message() << r.Name << ", format " << int(format));
      TIEBitmap original, left, right, b;
      original.Allocate(13, 7, format);
      FillRandom(original, rng);
      if (r.Alpha) FillRandom(*original.AlphaChannel(), rng);
      // The exact quarter-turn routines supply the expected pictures; they handle every format but
      // do not copy alpha, hence the separate 8-bit turns below.
      Rotate90CounterClockwise24(&original, &left);
      Rotate90Clockwise24(&original, &right);
      if (r.Alpha) {
        Rotate90CounterClockwise8(original.AlphaChannel(), left.AlphaChannel());
        Rotate90Clockwise8(original.AlphaChannel(), right.AlphaChannel());
      }
      for (const bool clockwise : {false, true})
        for (const double angle : clockwise ? cw : ccw) {
          // Assign restores the original, with its alpha channel, before each angle, because the
          // routines work in place.
          b.Assign(&original);
          r.Rotate(&b, angle);
          // With the alpha channel, when there is one.
          EXPECT_TRUE(BitmapsEqual(&b, clockwise ? &right : &left))
              << std::setprecision(12) << angle << ": " << b.Width() << " x " << b.Height();
        }
    }
}

// An angle far past a turn turns by what is left of it over whole turns
// (its thousandths would overflow); NaN and infinity turn nothing.
TEST(GeometryRotate, HugeAnglesTurnByTheirRestAndUndefinedOnesNotAtAll) {
  // 36000000000030.5 is 100000000000 whole turns plus 30.5. Multiplying 1e306 by 1000 to round it
  // would overflow the double range, so the whole turns must come off before the rounding.
  const struct { double Angle, Rest; } huge[] = {{1e306, 288}, {-1e306, -288}, {36000000000030.5, 30.5}};
  const double undefined[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity()};
  std::mt19937 rng(7);
  for (const auto& r : RotationRoutines())
    for (const PF format : r.Formats) {
      SCOPED_TRACE(testing::Message() << r.Name << ", format " << int(format));
      TIEBitmap original, expected, b;
      original.Allocate(13, 7, format);
      FillRandom(original, rng);
      if (r.Alpha) FillRandom(*original.AlphaChannel(), rng);
      for (const auto& h : huge) {
        expected.Assign(&original);
        // The expected result comes from the same routine at the remaining angle, so the
        // comparison is pixel for pixel.
        r.Rotate(&expected, h.Rest);
        b.Assign(&original);
        r.Rotate(&b, h.Angle);
        EXPECT_TRUE(BitmapsEqual(&b, &expected)) << h.Angle << ": " << b.Width() << " x " << b.Height();
      }
      for (const double angle : undefined) {
        b.Assign(&original);
        r.Rotate(&b, angle);
        // NaN and infinity must leave pixels and size untouched on every routine.
        EXPECT_TRUE(BitmapsEqual(&b, &original)) << angle;
      }
    }
}

TEST(GeometryRotate, TurnsCounterClockwiseOnEveryRoad) {
  // A red dot right of the centre must end above it (the picture turns
  // counter-clockwise as displayed) on the shear, interpolated and 1-bit roads.
  for (uint8_t mode : {0, 1, 2}) {
    TIEBitmap b;
    // The 3 x 3 red dot is centred on (34, 20), 14 pixels right of the centre (20, 20). Turned 60
    // degrees counter-clockwise it moves by (14 cos 60, -14 sin 60) = (7, -12.1).
    b.Allocate(41, 41, PF::ie24RGB);
    // The background is black, and the rotation fills with clBlack, so uncovered corners do not
    // pass the red > 128 test.
    b.Fill(0);
    for (int32_t y = 19; y <= 21; ++y)
      for (int32_t x = 33; x <= 35; ++x) *b.PixelRGB(x, y) = MakeTRGB(255, 0, 0);
    TImgProc proc(nullptr);
    proc.SetAttachedBitmap(&b);
    proc.Rotate(60, true, mode, clBlack);
    // The centroid of all pixels with red above 128 tolerates the blur of interpolation; the 1.5
    // allowance covers rounding of the new size.
    int64_t sx = 0, sy = 0, n = 0;
    for (int32_t y = 0; y < b.Height(); ++y)
      for (int32_t x = 0; x < b.Width(); ++x)
        if (b.PixelRGB(x, y)->r > 128) sx += x, sy += y, ++n;
    ASSERT_GT(n, 0);
    // 14 pixels from the centre at 60 degrees: (+7, -12).
    EXPECT_NEAR(double(sx) / n - (b.Width() - 1) / 2.0, 7, 1.5) << int(mode);
    EXPECT_NEAR(double(sy) / n - (b.Height() - 1) / 2.0, -12.1, 1.5) << int(mode);
  }
  TIEBitmap bw;
  bw.Allocate(41, 41, PF::ie1g);
  // The 1-bit case uses a single set bit at (34, 20) and fill bit 0, so nothing outside the
  // picture is set and the found bit is the moved dot.
  SetBit(static_cast<uint8_t*>(bw.ScanLine(20)), 34, true);
  RotateBitmap1Bit(&bw, 0, TIECodecProgress(), 60);
  int32_t fx = -1, fy = -1;
  for (int32_t y = 0; y < bw.Height(); ++y)
    for (int32_t x = 0; x < bw.Width(); ++x)
      if (GetBit(static_cast<uint8_t*>(bw.ScanLine(y)), x)) fx = x, fy = y;
  EXPECT_NEAR(fx - (bw.Width() - 1) / 2.0, 7, 1.5);
  EXPECT_NEAR(fy - (bw.Height() - 1) / 2.0, -12.1, 1.5);
}

TEST(GeometryRotate, UncoveredCornersAreTransparent) {
  for (uint8_t mode : {0, 2}) {
    TIEBitmap b;
    MakePattern(b, 100, 50);
    // An opaque alpha channel makes the transparent corners come only from the rotation's fill.
    b.AlphaChannel()->Fill(255);
    TImgProc proc(nullptr);
    proc.SetAttachedBitmap(&b);
    int32_t completions = 0;
    // Every report must be a percentage; only reports of exactly 100 are counted.
    proc.OnProgress = [&](TObject*, int32_t per) {
      EXPECT_TRUE(per >= 0 && per <= 100);
      completions += per == 100;
    };
    proc.Rotate(30, true, mode, clWhite);
    if (mode == 0) {
      // Mode 0 runs the shears twice, first on the alpha channel and then on the picture, and each
      // run ends with 100.
      EXPECT_EQ(completions, 2);  // the alpha channel, then the image
    }
    ASSERT_TRUE(b.HasAlphaChannel());
    TIEBitmap* a = b.AlphaChannel();
    ASSERT_EQ(a->Width(), b.Width());
    ASSERT_EQ(a->Height(), b.Height());
    const int32_t w = b.Width(), h = b.Height();
    // The four corners lie outside the turned 100 x 50 picture: each must be transparent and
    // white.
    for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}}) {
      EXPECT_EQ(a->GetPixel8(x, y), 0) << x << "," << y << " mode " << int(mode);
      EXPECT_EQ(*b.PixelRGB(x, y), MakeTRGB(255, 255, 255));
    }
    // A point near the middle stays inside the picture and keeps full opacity.
    EXPECT_EQ(a->GetPixel8(w / 2 + 8, h / 2), 255);
    EXPECT_FALSE(a->Full());
  }
}

TEST(GeometryRotate, OtherFormatsGiveTheirOwnKindWithoutNoise) {
  // A uniform picture of value V on a white background: every pixel is V or
  // the background (ie8g is anti-aliased at the edges).
  struct Case {
    PF format;
    int32_t width, height;
  };
  for (const Case c :
       {Case{PF::ie8g, 112, 94}, Case{PF::ie8p, 112, 94}, Case{PF::ie16g, 111, 93}, Case{PF::ieCMYK, 111, 93}}) {
    SCOPED_TRACE(int(c.format));
    TIEBitmap b;
    b.Allocate(100, 50, c.format);
    // value and background hold one pixel's raw bytes, compared below with the bytes copied from
    // each pixel into a zeroed uint32_t.
    uint32_t value = 0, background = 0;
    switch (c.format) {
      case PF::ie8g:
        b.Fill(60);
        value = 60, background = 255;
        break;
      case PF::ie8p:
        b.SetPaletteColor(5, MakeTRGB(10, 20, 30));
        // Entry 9 is the closest to white, so it is the expected background index. Entry 200 is
        // checked at the end to show that the palette survives the rotation.
        b.SetPaletteColor(9, MakeTRGB(250, 250, 240));  // nearest to white
        b.SetPaletteColor(200, MakeTRGB(255, 0, 255));
        b.Fill(5);
        value = 5, background = 9;
        break;
      case PF::ie16g:
        b.Fill(40000);
        value = 40000, background = 65535;
        break;
      default: {
        const TCMYK v = IERGBToCMYK(MakeTRGB(10, 20, 30)), w = IERGBToCMYK(MakeTRGB(255, 255, 255));
        std::memcpy(&value, &v, 4);
        std::memcpy(&background, &w, 4);
        // TColor keeps red in the low byte, so 0x1E140A is red 10, green 20, blue 30.
        b.Fill(0x1E140A);  // TColor of (10, 20, 30)
        break;
      }
    }
    TImgProc proc(nullptr);
    proc.SetAttachedBitmap(&b);
    proc.Rotate(30, true, 0, clWhite);
    ASSERT_EQ(b.PixelFormat(), c.format);
    EXPECT_EQ(b.Width(), c.width);
    EXPECT_EQ(b.Height(), c.height);
    int32_t others = 0, values = 0;
    for (int32_t y = 0; y < b.Height(); ++y) {
      const auto* row = static_cast<const uint8_t*>(b.ScanLine(y));
      for (int32_t x = 0; x < b.Width(); ++x) {
        uint32_t p = 0;
        // Copies IEBitsPerPixel / 8 bytes: one for the 8-bit formats, two for ie16g and four for
        // ieCMYK.
        std::memcpy(&p, row + x * (IEBitsPerPixel(c.format) / 8), size_t(IEBitsPerPixel(c.format) / 8));
        if (p == value)
          ++values;
        else if (p != background && c.format != PF::ie8g)
          ++others;  // ie8g mixes at the edges
      }
    }
    EXPECT_EQ(others, 0);
    // The source has 100 x 50 = 5000 pixels; at least 4000 must keep the exact value.
    EXPECT_GT(values, 4000);  // most of the 5000 pixels survive
    if (c.format == PF::ie8p) {
      TRGB pal;
      b.GetPaletteColor(200, pal);
      EXPECT_EQ(pal, MakeTRGB(255, 0, 255));
    }
  }
}

TEST(GeometryRotate, BicubicLeavesNoBrightFringeOnTheDarkSide) {
  // A vertical black/white edge turned by a hundredth of a degree: every
  // result pixel samples half-way between two source pixels, where the
  // bicubic weight of the pixel two steps away is negative. On the dark side
  // that undershoot must stay black.
  for (PF format : {PF::ie24RGB, PF::ie8g}) {
    TIEBitmap b;
    b.Allocate(20, 20, format);
    b.Fill(0);
    // Columns 0..9 are black and 10..19 white (0xFFFFFF in the colour format).
    b.FillRect(10, 0, 19, 19, format == PF::ie8g ? 255 : 0xFFFFFF);
    if (format == PF::ie24RGB)
      RotateInterpolated24(&b, clBlack, 2, nullptr, {}, 0.01);
    else
      RotateInterpolated8(&b, 0, 2, 0.01);
    // With the asserted 19 columns, columns 0..8 lie on the dark side and 14 on the bright side;
    // the first and last rows are left out of the check.
    ASSERT_EQ(b.Width(), 19);
    for (int32_t y = 1; y < b.Height() - 1; ++y) {
      const auto* row = static_cast<const uint8_t*>(b.ScanLine(y));
      const int32_t bpp = format == PF::ie8g ? 1 : 3;
      for (int32_t x = 0; x <= 8; ++x) EXPECT_EQ(row[x * bpp], 0) << x << "," << y;
      EXPECT_EQ(row[14 * bpp], 255);
    }
  }
}

TEST(GeometryRotate, FileImagesRotateLikeMemoryImages) {
  TIEBitmap mem, file;
  MakePattern(mem, 37, 23);
  // A threshold of 0 makes Assign place the copy in a file, which the next line asserts.
  file.SetMemoryThreshold(0);
  file.Assign(&mem);
  ASSERT_EQ(file.Location(), TIELocation::ieFile);
  // Both bitmaps carry each result into the next angle, so the sizes grow. The last angle is an
  // exact quarter turn.
  for (double angle : {33.3, -120.5, 90.0}) {
    RotateBitmap24(&mem, true, nullptr, {}, MakeTRGB(1, 2, 3), angle);
    RotateBitmap24(&file, true, nullptr, {}, MakeTRGB(1, 2, 3), angle);
    ASSERT_EQ(file.Width(), mem.Width());
    ASSERT_EQ(file.Height(), mem.Height());
    int32_t diff = 0;
    for (int32_t y = 0; y < mem.Height(); ++y) {
      // Only Width * 3 bytes of each row are compared, so padding at the row end is ignored.
      std::vector<uint8_t> a(static_cast<const uint8_t*>(mem.ScanLine(y)),
                             static_cast<const uint8_t*>(mem.ScanLine(y)) + mem.Width() * 3);
      if (std::memcmp(a.data(), file.ScanLine(y), a.size()) != 0) ++diff;
    }
    EXPECT_EQ(diff, 0) << angle;
  }
}

TEST(GeometryRotate, AnAngleThatTurnsNothingStoresNoUndo) {
  TIEBitmap b;
  MakePattern(b, 8, 8);
  TImgProc proc(nullptr);
  proc.SetAttachedBitmap(&b);
  // 0, NaN and infinity turn nothing and must leave no undo entry.
  for (const double angle : {0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    proc.Rotate(angle, true, 0, clWhite);
  EXPECT_EQ(proc.UndoCount(), 0);
  proc.Rotate(12.5, true, 0, -1);
  ASSERT_EQ(proc.UndoCount(), 1);
  // The caption carries the angle as given.
  EXPECT_EQ(proc.UndoCaptions(0), "Rotate 12.5");
}

// ---- Orientation, flips and quarter turns ------------------------------------------------

TEST_F(GeometryTempDir, OrientationsMatchPamflip) {
  if (ToolMissing("pamflip")) GTEST_SKIP() << "pamflip (netpbm) is not installed";
  std::mt19937 rng(7);
  std::vector<TPnmImage> fixtures;
  auto add = [&](char kind, int32_t w, int32_t h, int32_t maxval) {
    TPnmImage p = MakePnm(kind, w, h, maxval);
    for (auto& s : p.Samples) s = uint16_t(rng() % (maxval + 1));
    fixtures.push_back(p);
  };
  add('6', 5, 3, 255);    // odd width
  add('5', 7, 4, 255);    // 8-bit gray
  add('5', 3, 5, 65535);  // 16-bit gray
  // A 13-pixel 1-bit row leaves three unused bits in its second byte.
  add('4', 13, 3, 1);     // a 13-pixel 1-bit row
  add('4', 16, 9, 1);
  // Indexed by orientation code; entries 0 and 1 are never used because the loop starts at 2. Code
  // 7, the transverse, is spelled as a transpose followed by both flips.
  const char* options[] = {
      nullptr, nullptr, "-lr", "-r180", "-tb", "-transpose", "-cw", "-xform=transpose,leftright,topbottom", "-ccw"};
  for (size_t f = 0; f < fixtures.size(); ++f) {
    const std::string input = Dir + "/in" + std::to_string(f) + ".pnm";
    ASSERT_TRUE(WritePnmFile(input, fixtures[f]));
    for (int32_t o = 2; o <= 8; ++o) {
      // Each fixture runs once in memory and once file-backed, since the routines accept either
      // location.
      for (bool inFile : {false, true}) {
        SCOPED_TRACE(testing::Message() << "fixture " << f << " orientation " << o << (inFile ? " file" : ""));
        const std::string output = Dir + "/out.pnm";
        ASSERT_EQ(RunTool({"pamflip", options[o], input}, output), 0);
        TPnmImage expected;
        ASSERT_TRUE(ReadPnmFile(output, expected));
        TIEBitmap b;
        if (inFile) b.SetMemoryThreshold(0);
        PnmToBitmap(fixtures[f], b);
        // The alpha channel follows: a copy of the gray picture.
        const bool gray8 = b.PixelFormat() == PF::ie8g;
        // For 8-bit gray the alpha channel is a copy of the picture, so pamflip's output is the
        // expected result for both.
        if (gray8) b.AlphaChannel()->Assign(&b);
        IEApplyOrientation(&b, o);
        EXPECT_TRUE(BitmapToPnm(b) == expected);
        if (gray8) {
          ASSERT_TRUE(b.HasAlphaChannel());
          TIEBitmap alpha;
          alpha.Assign(b.AlphaChannel());
          EXPECT_TRUE(BitmapToPnm(alpha) == expected);
        }
      }
    }
  }
}

// Every angle the options and the library take for a quarter or half turn,
// in every pixel format, odd and even sizes, on the batch's road (anti-aliased
// three shears, white background), the alpha channel along: pixel for pixel
// ImageMagick's -rotate. The library's positive angle turns counter-clockwise,
// ImageMagick's clockwise: library A is -rotate -A.
TEST_F(GeometryTempDir, QuarterAndHalfTurnsMatchImageMagick) {
  IE_REQUIRE_TOOL("convert", "imagemagick");
  struct Format {
    PF format;
    bool alpha;
  };
  const Format formats[] = {{PF::ie1g, false},    {PF::ie8p, false},   {PF::ie8g, false},   {PF::ie16g, false},
                            {PF::ie24RGB, false}, {PF::ie24RGB, true}, {PF::ieRGB48, false}};
  const std::pair<int32_t, int32_t> sizes[] = {{13, 7}, {14, 10}};
  // Library angles, counter-clockwise positive; convert receives the negated value because its
  // -rotate turns clockwise.
  const double angles[] = {90, -90, 270, -270, 180, -180, 360, -360, 450};
  constexpr size_t kAngles = std::size(angles);
  std::mt19937 rng(11);
  // ImageMagick's turns of a picture by every angle, from one run.
  const auto magick = [&](const TPnmImage& In, std::vector<TPnmImage>& Out) {
    // The extension follows the PNM kind: 4 is a bitmap, 5 gray, anything else colour.
    const std::string ext = In.Kind == '4' ? ".pbm" : In.Kind == '5' ? ".pgm" : ".ppm";
    const std::string input = Dir + "/in" + ext;
    ASSERT_TRUE(WritePnmFile(input, In));
    std::vector<std::string> argv = {"convert", input};
    for (size_t i = 0; i < kAngles; ++i)
      argv.insert(argv.end(), {"(", "-clone", "0", "-rotate", std::to_string(int(-angles[i])), "-write",
                               Dir + "/out" + std::to_string(i) + ext, ")"});
    argv.push_back("null:");
    ASSERT_EQ(RunTool(argv), 0);
    Out.resize(kAngles);
    for (size_t i = 0; i < kAngles; ++i) ASSERT_TRUE(ReadPnmFile(Dir + "/out" + std::to_string(i) + ext, Out[i]));
  };
  for (const Format& f : formats)
    for (const auto& [w, h] : sizes) {
      SCOPED_TRACE(testing::Message() << "format " << int(f.format) << (f.alpha ? " with alpha " : " ") << w << " x "
                                      << h);
      TIEBitmap original, originalAlpha;
      original.Allocate(w, h, f.format);
      FillRandom(original, rng);
      // The palette is set before BitmapToPnm, so the expected images are made from it.
      if (f.format == PF::ie8p)
        for (int32_t i = 0; i < 256; ++i) original.SetPaletteColor(i, MakeTRGB(uint8_t(rng()), uint8_t(rng()), 7));
      std::vector<TPnmImage> expected, expectedAlpha;
      magick(BitmapToPnm(original), expected);
      if (f.alpha) {
        // The alpha channel is added after the picture's expected images are made, and ImageMagick
        // turns it as a separate gray image.
        FillRandom(*original.AlphaChannel(), rng);
        originalAlpha.Assign(original.AlphaChannel());
        magick(BitmapToPnm(originalAlpha), expectedAlpha);
      }
      for (size_t i = 0; i < kAngles; ++i) {
        SCOPED_TRACE(testing::Message() << "angle " << angles[i]);
        TIEBitmap b;
        b.Assign(&original);
        TImgProc proc(nullptr);
        proc.SetAttachedBitmap(&b);
        proc.Rotate(angles[i], true, 0, clWhite);
        EXPECT_TRUE(BitmapToPnm(b) == expected[i]);
        if (!f.alpha) continue;
        ASSERT_TRUE(b.HasAlphaChannel());
        TIEBitmap alpha;
        alpha.Assign(b.AlphaChannel());
        EXPECT_TRUE(BitmapToPnm(alpha) == expectedAlpha[i]);
      }
    }
}

TEST(GeometryFlip, TwiceIsTheIdentityForEveryFormat) {
  std::mt19937 rng(3);
  for (PF format : {PF::ie1g, PF::ie8p, PF::ie8g, PF::ie16g, PF::ie24RGB, PF::ie32f, PF::ieCMYK, PF::ieRGB48}) {
    TIEBitmap b, original;
    b.Allocate(13, 5, format);
    FillRandom(b, rng);
    FillRandom(*b.AlphaChannel(), rng);
    if (format == PF::ie8p) b.SetPaletteColor(3, MakeTRGB(1, 2, 3));
    // Assign keeps the alpha channel and palette, which the double flip must return exactly.
    original.Assign(&b);
    TImgProc proc(nullptr);
    proc.SetAttachedBitmap(&b);
    for (int32_t direction : {0, 1}) {
      proc.Flip(direction);
      // A single flip must change the random 13 x 5 picture; a second flip in the same direction
      // must restore it.
      EXPECT_FALSE(BitmapsEqual(&b, &original)) << int(format) << " direction " << direction;
      proc.Flip(direction);
      EXPECT_TRUE(BitmapsEqual(&b, &original)) << int(format) << " direction " << direction;
    }
    // Left-right moves whole pixels.
    FlipBitmap(&b, 0);
    std::vector<uint8_t> first(8), last(8);
    const int32_t bits = IEBitsPerPixel(format);
    if (bits >= 8) {
      std::memcpy(first.data(), original.ScanLine(2), size_t(bits / 8));
      std::memcpy(last.data(), static_cast<uint8_t*>(b.ScanLine(2)) + 12 * (bits / 8), size_t(bits / 8));
    } else {
      first[0] = GetBit(static_cast<uint8_t*>(original.ScanLine(2)), 0);
      last[0] = GetBit(static_cast<uint8_t*>(b.ScanLine(2)), 12);
    }
    EXPECT_EQ(first, last) << int(format);
  }
}

// ---- Sizes and crops ----------------------------------------------------------------------

TEST(GeometryResample, ResampleToSizes) {
  struct Case {
    // Requested width and height, then the expected size. On 100 x 50, -1 follows the aspect
    // ratio: a height of 25 gives width 50, and a width of 40 gives height 20.
    int32_t w, h, width, height;
  };
  for (const Case c : {Case{-1, 25, 50, 25}, Case{40, -1, 40, 20}, Case{0, -1, 100, 50}, Case{-1, 0, 1, 50},
                       Case{-30, 20, 30, 20}, Case{0, 0, 100, 50}}) {
    SCOPED_TRACE(testing::Message() << c.w << "," << c.h);
    TIEBitmap b, dest;
    MakePattern(b, 100, 50);
    TImgProc proc(nullptr);
    proc.SetAttachedBitmap(&b);
    proc.ResampleTo(&dest, c.w, c.h, TResampleFilter::rfNone);
    EXPECT_EQ(dest.Width(), c.width);
    EXPECT_EQ(dest.Height(), c.height);
    // ResampleTo writes into dest and must leave the source at 100 wide.
    EXPECT_EQ(b.Width(), 100);
  }
  // Both negative: nothing; into the working image itself: a real resample.
  TIEBitmap b, dest;
  MakePattern(b, 100, 50);
  TImgProc proc(nullptr);
  proc.SetAttachedBitmap(&b);
  proc.ResampleTo(&dest, -1, -1, TResampleFilter::rfNone);
  EXPECT_TRUE(dest.IsEmpty());
  // Resampling into the attached image itself gives 10 x 5. With rfNone, result (1, 1) reads
  // source (10, 10), which the pattern sets to (10, 10, 20).
  proc.ResampleTo(&b, 10, -1, TResampleFilter::rfNone);
  EXPECT_EQ(b.Width(), 10);
  EXPECT_EQ(b.Height(), 5);
  EXPECT_EQ(*b.PixelRGB(1, 1), MakeTRGB(10, 10, 20));
  // From 10 x 5, a width of 20 with height 0 gives 20 x 5.
  proc.Resample(20, 0, TResampleFilter::rfTriangle);
  EXPECT_EQ(b.Width(), 20);
  EXPECT_EQ(b.Height(), 5);
}

TEST(GeometryResize, OneByOneBecomesAPlainOpaqueCanvas) {
  TIEBitmap b;
  b.Allocate(1, 1, PF::ie24RGB);
  *b.PixelRGB(0, 0) = MakeTRGB(9, 9, 9);
  // The single pixel is made fully transparent before the resize.
  b.SetAlpha(0, 0, 0);
  TImgProc proc(nullptr);
  proc.SetAttachedBitmap(&b);
  // TColor keeps red in its low byte, so 0xFF8000 is red 0, green 128, blue 255.
  proc.SetBackground(0xFF8000);  // TColor: blue 255, green 128
  proc.ImageResize(4, 3, 1, 1);
  ASSERT_EQ(b.Width(), 4);
  int32_t opaque = 0;
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) {
      // Every pixel, the old one included, must read the background colour.
      EXPECT_EQ(*b.PixelRGB(x, y), MakeTRGB(0, 128, 255));
      opaque += b.GetAlpha(x, y) == 255;
    }
  // 4 x 3 = 12 pixels; only the old one keeps alpha 0.
  EXPECT_EQ(opaque, 11);  // all but the old pixel
  // A gray image takes the gray of the background, not its red byte.
  b.Allocate(3, 3, PF::ie8g);
  proc.SetBackground(0x00FF00);
  proc.ImageResize(5, 3, 0, 0);
  // Column 4 is new, so it holds the gray computed from the background's red, green and blue.
  EXPECT_EQ(b.GetPixel8(4, 0), IEGray8(0, 255, 0));
}

TEST(GeometryCrop, CropsToTheSelectionWithTransparentOutside) {
  TIEFakeView view;
  MakePattern(view.Own, 20, 10);
  TImgProc proc(nullptr);
  proc.SetAttachedImg(&view);
  proc.SetBackground(clWhite);
  // No selection: the undo entry is stored, the image is unchanged.
  proc.CropSel();
  EXPECT_EQ(proc.UndoCount(), 1);
  EXPECT_EQ(view.Own.Width(), 20);
  view.SelectPolygon({{4, 2}, {14, 2}, {4, 8}});
  const TIEMask& m = view.Mask;
  // The mask's bounds are inclusive, hence the + 1 in width and height.
  const int32_t x1 = m.X1(), y1 = m.Y1(), w = m.X2() - x1 + 1, h = m.Y2() - y1 + 1;
  proc.CropSel();
  ASSERT_EQ(view.Own.Width(), w);
  ASSERT_EQ(view.Own.Height(), h);
  ASSERT_TRUE(view.Own.HasAlphaChannel());
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Inside the triangle, pixels keep the pattern at their old coordinates (x + x1, y + y1) and
      // are opaque; outside they are transparent.
      if (m.IsPointInside(x + x1, y + y1)) {
        EXPECT_EQ(*view.Own.PixelRGB(x, y), MakeTRGB(uint8_t(x + x1), uint8_t(y + y1), uint8_t(x + x1 + y + y1)));
        EXPECT_EQ(view.Own.GetAlpha(x, y), 255);
      } else {
        EXPECT_EQ(view.Own.GetAlpha(x, y), 0) << x << "," << y;
      }
    }
  // A rectangular selection leaves no alpha channel.
  MakePattern(view.Own, 20, 10);
  // A four-corner rectangle fills its whole bounding box, so the crop needs no alpha channel.
  view.SelectPolygon({{2, 2}, {12, 2}, {12, 7}, {2, 7}});
  proc.CropSel();
  EXPECT_FALSE(view.Own.HasAlphaChannel());
  // A selection moved wholly out of the picture (cut at the borders) selects
  // nothing: the picture stays whole.
  MakePattern(view.Own, 10, 10);
  view.SelectPolygon({{2, 2}, {8, 2}, {2, 6}});
  int32_t dx = 0, dy = 12;
  // A shift of 12 rows moves the 10 x 10 picture's selection wholly below its bottom edge.
  view.Mask.Translate(dx, dy, true);
  proc.CropSel();
  EXPECT_EQ(view.Own.Width(), 10);
  EXPECT_EQ(view.Own.Height(), 10);
}

}  // namespace
