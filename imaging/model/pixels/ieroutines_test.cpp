/*
 * Unit tests for the pixel-model helper routines: bit masks and bit order, power and angle maths,
 * Bezier sampling, rectangle tests, placeholder and float parsing, CIE L*a*b* conversion, folder
 * creation, file size, zeroed allocation and the Base64 writer. Each test calls the routines
 * directly and checks them against literal tables. The Lab test also sweeps the colour cube, and
 * the Base64 test compares against the coreutils base64 tool. The file and Base64 tests write
 * under the home folder, so they need it to be writable.
 */
#include "imaging/model/pixels/ieroutines.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/forcedirs_testing.h"
#include "platform/rtl/format.h"
#include "platform/rtl/streams.h"

namespace {
// The folders the tests write into go under the path given by HOME.
std::string Home() { return std::getenv("HOME"); }

// The input stream is rewound before encoding because the encoder reads from the current position.
// Empty input writes nothing, so the encoder sees an empty stream.
std::string Encode(const std::vector<uint8_t>& Bytes, int32_t LineLength) {
  TMemoryStream in, out;
  if (!Bytes.empty()) in.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  in.SetPosition(0);
  IEBase64EncodeStream(&in, &out, LineLength);
  return std::string(static_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
}
}  // namespace

TEST(ModelRoutines, EdgeValues) {
  struct MaskCase {
    uint32_t mask;
    int32_t width, top;
  };
  // Each case pairs a mask with the width and top the routines must report. The zero mask and the
  // all-ones mask pin the two ends, and zero gives a top of -1.
  for (const MaskCase& c : {MaskCase{0, 0, -1}, MaskCase{0x07E0, 6, 11}, MaskCase{0xF800, 5, 16},
                            MaskCase{0x0020, 1, 5}, MaskCase{0x0001, 1, 0}, MaskCase{0x001F, 5, 5},
                            MaskCase{0x0F0F, 4, 12}, MaskCase{0x80000000u, 1, 31}, MaskCase{0xFFFFFFFFu, 32, 32}}) {
    EXPECT_EQ(IEBitMaskWidth(c.mask), c.width) << std::hex << c.mask;
    EXPECT_EQ(IEBitMaskTop(c.mask), c.top) << std::hex << c.mask;
  }

  // Bit order is mirrored within the byte, bit 0 becoming bit 7, so 1 becomes 128 and 0x0F becomes
  // 0xF0.
  for (auto [in, out] : {std::pair<uint8_t, uint8_t>{1, 128}, {0x0F, 0xF0}, {0xA0, 0x05}, {0, 0}}) {
    uint8_t b = in;
    IEReverseByteBits(b);
    EXPECT_EQ(b, out);
  }
  for (auto [in, out] : {std::pair<uint32_t, uint32_t>{1, 0x80000000u}, {0x12345678u, 0x1E6A2C48u}}) {
    uint32_t d = in;
    IEReverseDWordBits(d);
    EXPECT_EQ(d, out);
  }
  EXPECT_EQ(IESwapWord(0x1234), 0x3412);
  EXPECT_EQ(IESwapDWord(0x12345678u), 0x78563412u);
  EXPECT_EQ(IESwapWordIf(0x1234, false), 0x1234);
  EXPECT_EQ(IESwapDWordIf(0x12345678u, true), 0x78563412u);

  struct PowerCase {
    double base, exponent, expected;
  };
  // A negative base is accepted only with an integral exponent: -2 ^ 3 gives -8 and -1 ^
  // -2147483647 gives -1, while 0 ^ 0 gives 1.
  for (const PowerCase& c :
       {PowerCase{2, 0.5, std::numbers::sqrt2}, PowerCase{0, 0, 1}, PowerCase{0, 3, 0}, PowerCase{-2, 3, -8},
        PowerCase{2, -1, 0.5}, PowerCase{9, 1.5, 27}, PowerCase{-1, -2147483647.0, -1}})
    EXPECT_DOUBLE_EQ(IEPower(c.base, c.exponent), c.expected) << c.base << " ^ " << c.exponent;
  EXPECT_THROW(IEPower(-2, 0.5), EInvalidOp);
  EXPECT_THROW(IEPower(-1, -2147483648.0), EInvalidOp);  // beyond the integral path
  EXPECT_DOUBLE_EQ(IEIntPower(2, -2), 0.25);
  // -2147483648 is even, so -1 raised to it is 1. Its negation does not fit in int32, which makes
  // it the edge case for negative exponents.
  EXPECT_DOUBLE_EQ(IEIntPower(-1, -2147483647 - 1), 1);
  EXPECT_DOUBLE_EQ(IEIntPower(3, 5), 243);

  const double pi = std::numbers::pi;
  EXPECT_DOUBLE_EQ(IEArcCos(0), pi / 2);
  EXPECT_DOUBLE_EQ(IEArcCos(1), 0);
  EXPECT_DOUBLE_EQ(IEArcCos(-1), pi);
  EXPECT_DOUBLE_EQ(IEArcCos(0.5), pi / 3);
  struct AngleCase {
    double x1, y1, x2, y2, x3, y3, expected;
  };
  // The angle is the turn from segment (x1,y1)->(x2,y2) to segment (x2,y2)->(x3,y3). Going
  // straight on gives 0, a right-angle turn pi/2 and going back pi; a zero-length first segment
  // gives 0.
  for (const AngleCase& c :
       {AngleCase{0, 0, 1, 0, 2, 0, 0}, AngleCase{0, 0, 1, 0, 1, 1, pi / 2}, AngleCase{0, 0, 1, 0, 0, 0, pi},
        AngleCase{0, 0, 1, 1, 0, 0, pi}, AngleCase{0, 0, 1, 2, 0, 0, pi}, AngleCase{5, 5, 5, 5, 9, 9, 0}})
    EXPECT_DOUBLE_EQ(IEAngleBetween(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3), c.expected)
        << c.x2 << "," << c.y2 << " -> " << c.x3 << "," << c.y3;

  TPoint one[1];
  // Samples fall at t = i / Count for i from 1 to Count, so a single sample is the end point and
  // the start point is never returned.
  IEBezierPoints({0, 0}, {5, 50}, {50, 5}, {7, 9}, one, 1);
  EXPECT_EQ(one[0], (TPoint{7, 9}));
  // Collinear, evenly spaced control points give x = 30 t; 7.5 and 22.5 round to even.
  TPoint four[4];
  IEBezierPoints({0, 0}, {10, 0}, {20, 0}, {30, 0}, four, 4);
  EXPECT_EQ(four[0], (TPoint{8, 0}));
  EXPECT_EQ(four[1], (TPoint{15, 0}));
  EXPECT_EQ(four[2], (TPoint{22, 0}));
  EXPECT_EQ(four[3], (TPoint{30, 0}));

  struct ConstrainCase {
    int32_t x1, y1, ex, ey;
  };
  // Each case moves the end point of a line from the origin in place and states where it must
  // land, covering all four quadrants and both axes.
  for (const ConstrainCase& c :
       {ConstrainCase{10, 100, 0, 100}, ConstrainCase{100, 10, 100, 0}, ConstrainCase{50, 60, 60, 60},
        ConstrainCase{-50, -60, -50, -50}, ConstrainCase{-50, 60, -60, 60}, ConstrainCase{50, -60, 60, -60},
        ConstrainCase{-20, 0, -20, 20}, ConstrainCase{20, 0, 20, 0}, ConstrainCase{0, 20, 0, 20}}) {
    int32_t x = c.x1, y = c.y1;
    IEConstrainLine(0, 0, x, y);
    EXPECT_EQ(x, c.ex) << c.x1 << "," << c.y1;
    EXPECT_EQ(y, c.ey) << c.x1 << "," << c.y1;
  }

  // The relation is 2 when the second rectangle lies inside the first, 1 when the two overlap and
  // 0 when they are apart.
  EXPECT_EQ(IERectRelation(0, 0, 10, 10, 2, 2, 5, 5), 2);
  EXPECT_EQ(IERectRelation(0, 0, 10, 10, 5, 5, 20, 20), 1);
  EXPECT_EQ(IERectRelation(0, 0, 10, 10, 20, 20, 30, 30), 0);
  EXPECT_EQ(IERectRelation(0, 0, 10, 10, -5, -5, 20, 20), 0);  // encloses it
  // The normalized check takes the rectangle's corners in reversed order and still counts a point
  // on its edge as inside. Rectangles that share only a corner count as intersecting.
  EXPECT_TRUE(IEPointInRectNormalized(10, 0, 10, 10, 0, 0));
  EXPECT_FALSE(IEPointInRect(11, 0, 0, 0, 10, 10));
  EXPECT_TRUE(IERectsIntersect(20, 20, 10, 10, 0, 0, 10, 10));  // touching corner
  // The rectangle widens only toward the point: x 2 moves the left edge and y 9 the bottom edge,
  // and the other two edges stay at 5.
  TRect r{5, 5, 5, 5};
  IEExtendRect(r, 2, 9);
  EXPECT_EQ(r, (TRect{2, 5, 5, 9}));

  String out;
  IEReplacePlaceholders("%1%|%2%|%3%|%4%|%1%", "", "", "c", "d", out);
  EXPECT_EQ(out, "|%2%|c|d|");
  // Every occurrence of a placeholder is replaced, including ones that repeat back to back.
  IEReplacePlaceholders("%2%%2%-%1%", "a", "b", "", "", out);
  EXPECT_EQ(out, "bb-a");

  struct FloatCase {
    const char* text;
    double expected;
  };
  // A comma is read as a decimal point too. Text that does not parse as one number returns the
  // default 7.
  for (const FloatCase& c : {FloatCase{"1.5", 1.5}, FloatCase{"1,5", 1.5}, FloatCase{"abc", 7}, FloatCase{"1.2.3", 7},
                             FloatCase{"-0.25", -0.25}})
    EXPECT_DOUBLE_EQ(IEStrToFloatDef(c.text, 7), c.expected) << c.text;
  // "1.5" still reads as 1.5 when the decimal separator is ",".
  FormatSettings().DecimalSeparator = ',';
  const double swapped = IEStrToFloatDef("1.5", 7);
  // The separator is restored before the check, so later tests run with the usual "." separator.
  FormatSettings().DecimalSeparator = '.';
  EXPECT_DOUBLE_EQ(swapped, 1.5);

  EXPECT_TRUE(IEIsWindows2000OrMe());
  EXPECT_FALSE(IEIsRemoteSession());
  EXPECT_FALSE(IECenterWindowHook);
}

TEST(ModelRoutines, LabConversions) {
  // CIE L*a*b* (D65) of sRGB colours as published; stored as the byte below
  // or above each (L scaled to 0..255), and read back within a level.
  struct TCase {
    uint32_t Colour;
    double L, A, B;
  };
  for (const TCase& c :
       {TCase{0xFFFFFF, 100, 0, 0}, TCase{0x000000, 0, 0, 0}, TCase{0xFF0000, 53.2408, 80.0925, 67.2032},
        TCase{0x00FF00, 87.7347, -86.1827, 83.1793}, TCase{0x0000FF, 32.2970, 79.1875, -107.8602},
        TCase{0xFF8000, 67.0548, 42.8280, 74.0225}, TCase{0x808080, 53.5850, 0, 0}, TCase{0x111111, 5.0633, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.Colour);
    TCIELab lab;
    IERGBToCIELab(lab, c.Colour);
    // L is compared after scaling the published 0..100 value to 0..255, so red's 53.24 becomes
    // 135.76. The a and b values are compared unscaled.
    EXPECT_LT(std::abs(lab.l - c.L * 255 / 100), 1);
    EXPECT_LT(std::abs(lab.a - c.A), 1);
    EXPECT_LT(std::abs(lab.b - c.B), 1);
    TRGB back;
    IECIELabToRGB(back, lab);
    // Converting back must give each channel within one level of the original.
    EXPECT_LE(std::abs(back.r - int32_t((c.Colour >> 16) & 0xFF)), 1);
    EXPECT_LE(std::abs(back.g - int32_t((c.Colour >> 8) & 0xFF)), 1);
    EXPECT_LE(std::abs(back.b - int32_t(c.Colour & 0xFF)), 1);
  }
  TCIELab white;
  IERGBToCIELab(white, 0xFFFFFF);
  EXPECT_EQ(white, (TCIELab{255, 0, 0}));

  // Eight bits of L*a*b* hold every sRGB colour to within a few levels.
  int32_t worst = 0;
  // Channels step by 15 from 0 to 255, so the sweep checks 18 values per channel, 5832 colours in
  // all.
  for (uint32_t r = 0; r < 256; r += 15)
    for (uint32_t g = 0; g < 256; g += 15)
      for (uint32_t b = 0; b < 256; b += 15) {
        TCIELab lab;
        IERGBToCIELab(lab, (r << 16) | (g << 8) | b);
        TRGB back;
        IECIELabToRGB(back, lab);
        worst = std::max(
            {worst, std::abs(back.r - int32_t(r)), std::abs(back.g - int32_t(g)), std::abs(back.b - int32_t(b))});
      }
  EXPECT_LE(worst, 6);

  // The reading honours a white other than D65 (D50: the paper white of
  // print looks yellow on an sRGB screen); no white at all reads as D65.
  struct TRead {
    TCIELab Lab;
    double WhiteX, WhiteY;
    TRGB Rgb;
  };
  for (const TRead& c :
       {TRead{{255, 0, 0}, 0.3457, 0.3585, MakeTRGB(255, 252, 221)}, TRead{{255, 0, 0}, 0, 0, MakeTRGB(255, 255, 255)},
        TRead{{128, -128, 127}, IED65WhiteX, IED65WhiteY, MakeTRGB(0, 153, 0)},
        TRead{{0, 127, -128}, IED65WhiteX, IED65WhiteY, MakeTRGB(0, 0, 195)}}) {
    TRGB rgb;
    // The two extra arguments are the chromaticity of the white the Lab value is read against.
    IECIELabToRGB(rgb, c.Lab, c.WhiteX, c.WhiteY);
    EXPECT_EQ(rgb, c.Rgb) << int(c.Lab.l) << " " << int(c.Lab.a) << " " << int(c.Lab.b) << " " << c.WhiteX;
  }
}

TEST(ModelRoutines, FilesAndMemory) {
  const std::string base = Home() + "/force";
  // Doubled and trailing slashes are accepted, and the root, which already exists, reports
  // success.
  EXPECT_TRUE(IEForceDirectories(base + "/a/b/c//"));
  EXPECT_TRUE(IEDirectoryExists(base + "/a/b/c"));
  EXPECT_TRUE(IEForceDirectories("/"));
  ExpectWholePathOrNothing(IEForceDirectories);
  ExpectOnlyItsOwnFoldersTakenBack(IEForceDirectories);
  // An empty path raises an Exception with this message rather than returning false.
  try {
    IEForceDirectories("");
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Cannot Create Directory");
  }

  const std::string file = base + "/ten.bin";
  std::ofstream(file, std::ios::binary) << "0123456789";
  // The size is -1 for a missing path, for a folder, and for any size that does not fit in int32.
  EXPECT_EQ(IEGetFileSize(file), 10);
  EXPECT_EQ(IEGetFileSize(base + "/missing"), -1);
  EXPECT_EQ(IEGetFileSize(base), -1);  // a folder
  // A sparse file of 3 GB does not fit the int32 answer.
  const std::string big = base + "/big.bin";
  std::ofstream(big).close();
  // truncate extends the empty file to 3 GiB without writing any data.
  ASSERT_EQ(::truncate(big.c_str(), int64_t{3} << 30), 0);
  EXPECT_EQ(IEGetFileSize(big), -1);
  std::filesystem::remove(big);

  void* p = IEVirtualAlloc(4096);
  ASSERT_NE(p, nullptr);
  const auto* bytes = static_cast<const uint8_t*>(p);
  // The block must come back zero-filled.
  EXPECT_EQ(std::count(bytes, bytes + 4096, 0), 4096);
  // IEVirtualFree takes the pointer by reference and sets it to null.
  IEVirtualFree(p);
  EXPECT_EQ(p, nullptr);
  // A zero or negative size yields null instead of a block.
  EXPECT_EQ(IEVirtualAlloc(0), nullptr);
  EXPECT_EQ(IEVirtualAlloc(-1), nullptr);
}

TEST(ModelRoutines, Base64Units) {
  char out[4];
  const uint8_t man[] = {'M', 'a', 'n'};
  // Count is the number of real bytes in the triplet, and the missing ones become '=' padding. So
  // two bytes give one '=' and one byte gives two.
  for (auto [count, expected] : {std::pair<int32_t, const char*>{3, "TWFu"}, {2, "TWE="}, {1, "TQ=="}}) {
    IEBase64EncodeTriplet(man, out, count);
    EXPECT_EQ(std::string(out, 4), expected);
  }
  // Empty input yields no text at all, not even a line break, while any other output ends its last
  // line with CR LF.
  EXPECT_EQ(Encode({}, 76), "");
  EXPECT_EQ(Encode({'M', 'a', 'n'}, 76), "TWFu\r\n");
  // Encoding starts at the stream's position.
  TMemoryStream in, text;
  in.WriteBuffer("xxMan", 5);
  in.SetPosition(2);
  IEBase64EncodeStream(&in, &text, 76);
  EXPECT_EQ(std::string(static_cast<const char*>(text.Memory()), 6), "TWFu\r\n");
  // Line length 8: two units per line.
  EXPECT_EQ(Encode({1, 2, 3, 4, 5, 6, 7}, 8), "AQIDBAUG\r\nBw==\r\n");
}

// The writer against coreutils' base64 on random streams of 0 to 200 bytes.
TEST(ModelRoutines, Base64MatchesCoreutils) {
  const std::string dir = Home() + "/b64";
  std::filesystem::create_directories(dir);
  // A fixed seed keeps the inputs the same on every run.
  std::mt19937 rng(20240611);
  std::vector<std::vector<uint8_t>> inputs;
  for (int len = 0; len <= 200; ++len) {
    std::vector<uint8_t> bytes(static_cast<size_t>(len));
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    std::ofstream(dir + "/" + std::to_string(len) + ".bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), len);
    inputs.push_back(std::move(bytes));
  }
  // Line width 76 matches what the encoder is given. A failing base64 run makes the shell exit
  // non-zero, and the test is then skipped.
  const std::string cmd = "cd '" + dir + "' && for f in *.bin; do base64 -w 76 \"$f\" > \"$f.b64\" || exit 1; done";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "base64 (coreutils) is not available";
  for (int len = 0; len <= 200; ++len) {
    std::ifstream f(dir + "/" + std::to_string(len) + ".bin.b64", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    std::string ours = Encode(inputs[static_cast<size_t>(len)], 76);
    // coreutils ends each line with LF alone, so carriage returns are removed before comparing.
    std::string lf;
    for (char c : ours)
      if (c != '\r') lf += c;
    EXPECT_EQ(lf, ss.str()) << len << " bytes";
    // Every line ends with CR LF.
    EXPECT_EQ(ours.size() - lf.size(), static_cast<size_t>(std::count(lf.begin(), lf.end(), '\n')));
  }
}
