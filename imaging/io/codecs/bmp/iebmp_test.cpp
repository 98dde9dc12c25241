// The BMP reader, its run-length decoders, the writer and its row encoders.
#include "imaging/io/codecs/bmp/iebmp.h"
#include "imaging/io/codecs/bmp/bmp_testing.h"

#include <gtest/gtest.h>

#include <cstring>

#include "imaging/io/codecs/bmp/raster_testing.h"
#include "imaging/io/contract/iecodec.h"
#include "imaging/io/contract/ieparams.h"
#include "imaging/io/core/testsupport/conformance.h"
#include "imaging/model/containers/iemask.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/processing/iecolordepth.h"

using namespace rastertest;

namespace {

// Keeps together what one read leaves behind: the abort flag from ReadWith, the decoded bitmap,
// the parameters the reader filled in and the alpha mask, which stays null unless a file with
// transparency produced one.
struct TBmpRead {
  bool Aborted = false;
  TIEBitmap Bitmap;
  TIOParamsVals Params;
  std::unique_ptr<TIEMask> Mask;
};

// DataSize 0 makes the reader take the length from bfSize, and NoFileHeader false expects the
// 14-byte file header first. IgnoreAlpha false lets a 32-bit or alpha-masked file fill Mask.
// Native sets NativePixelFormat, which the tests below expect to give ie8p indices with the
// palette instead of ie24RGB.
std::unique_ptr<TBmpRead> Read(const Bytes& Data, bool Native = false, bool Preview = false) {
  auto r = std::make_unique<TBmpRead>();
  r->Params.NativePixelFormat = Native;
  r->Aborted = ReadWith(Data, [&](TStream* S, TIECodecProgress& P) {
    IEDecodeBMP(S, &r->Bitmap, 0, r->Params, P, Preview, false, r->Mask, false);
  });
  return r;
}

// Aborted is optional: callers that only need the bytes pass nothing.
Bytes Encode(TIEBitmap& Bitmap, TIOParamsVals& Params, bool* Aborted = nullptr) {
  return WriteWith([&](TStream* S, TIECodecProgress& P) { IEEncodeBMP(S, &Bitmap, Params, P); }, Aborted);
}

// TRGB braces list blue, green, then red, the order BMP stores a pixel's bytes, so Red has its 255
// last. Case24 bears this out: the stored bytes 41, 3, 196 come back as TRGB{41, 3, 196}.
const TRGB Red{0, 0, 255}, Green{0, 255, 0}, Blue{255, 0, 0}, White{255, 255, 255}, Black{0, 0, 0};

// Preview is passed again as IgnoreAlpha, so a preview read never builds a mask. The mask is local
// and is dropped on return, because the conformance suite only checks the bitmap and the
// parameters.
void ReadForSuite(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIECodecProgress& Progress, bool Preview) {
  std::unique_ptr<TIEMask> mask;
  IEDecodeBMP(Stream, Bitmap, 0, Params, Progress, Preview, false, mask, Preview);
}

// A 5 x 3 picture, rows stored bottom-up.
TIECodecConformanceCase Case24() {
  // Each stored pixel is {10x + 1, k + 1, 200 - x} for stored row k. Rows are stored bottom-up, so
  // k = 0 becomes image row 2 and k = 2 becomes image row 0.
  TIECodecConformanceCase c;
  c.Name = "Bmp24";
  c.Read = ReadForSuite;
  TBmpSpec s;
  s.Width = 5;
  s.Height = 3;
  for (int32_t k = 0; k < 3; ++k) {
    Bytes row;
    for (int32_t x = 0; x < 5; ++x) row.insert(row.end(), {uint8_t(10 * x + 1), uint8_t(k + 1), uint8_t(200 - x)});
    s.Rows.push_back(row);
  }
  c.Valid = MakeBmp(s);
  c.Width = 5;
  c.Height = 3;
  c.BitsPerSample = 8;
  c.SamplesPerPixel = 3;
  // Cut in its rows, those read (bottom-up) are the picture, named cut
  // short; cut before them it fails saying so.
  c.CutOutcome = TIECutOutcome::AbortOrPartial;
  // The pixel rows start at byte 54 (file header 14 plus info header 40), and each 15-byte row is
  // padded to 16. Image row 2 is stored first, so a row counts as reached once the cut passes its
  // first byte: row 2 needs a cut above 54, row 0 a cut above 86.
  c.RowReached = [](int32_t Row, size_t Cut) { return Cut > 54 + 16 * size_t(2 - Row); };
  c.CheckCut = IENamedCut("BMP", 14);
  c.CheckFull = [](TIEBitmap& B, TIOParamsVals&) {
    EXPECT_EQ(*B.PixelRGB(4, 0), (TRGB{41, 3, 196}));  // top row is the last stored
    EXPECT_EQ(*B.PixelRGB(0, 2), (TRGB{1, 1, 200}));
  };
  return c;
}

// An 8-bit run-length file of 4 x 3 with a delta and an absolute block.
TIECodecConformanceCase CaseRle8() {
  TIECodecConformanceCase c;
  c.Name = "BmpRle8";
  c.Read = ReadForSuite;
  TBmpSpec s;
  s.Width = 4;
  s.Height = 3;
  s.Bits = 8;
  s.Compression = 1;
  s.ClrUsed = 4;
  s.Palette = {Black, Red, Green, Blue};
  // The stream is read bottom row first. {4, 1} is a run of four red, then end of line {0, 0}. {0,
  // 3, 2, 3, 1, 0} is an absolute block of green, blue, red padded to an even length, then end of
  // line. {0, 2, 1, 0} is a delta one pixel right, {2, 2} is two green, and {0, 1} ends the
  // bitmap. Pixels never reached stay black.
  s.Raw = {4, 1, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 2, 1, 0, 2, 2, 0, 1};
  c.Valid = MakeBmp(s);
  c.Width = 4;
  c.Height = 3;
  c.BitsPerSample = 8;
  c.SamplesPerPixel = 1;
  c.CutOutcome = TIECutOutcome::AbortOrPartial;
  c.CheckCut = IENamedCut("BMP", 14);
  c.CheckFull = [](TIEBitmap& B, TIOParamsVals& P) {
    EXPECT_EQ(P.PaletteCount(), 4);
    // Top: a delta of one pixel, then a run of green; middle: an absolute
    // block; bottom: a run of red.
    EXPECT_EQ(RgbOf(B), (Bytes{0,   0,   0, 0,   255, 0,   0,   255, 0, 0,   0, 0,  //
                               0,   255, 0, 0,   0,   255, 255, 0,   0, 0,   0, 0,  //
                               255, 0,   0, 255, 0,   0,   255, 0,   0, 255, 0, 0}));
  };
  return c;
}

// Both cases go through the shared conformance checks (full read, cuts, preview), named by their
// Name field.
INSTANTIATE_TEST_SUITE_P(Bmp, TIECodecConformance, ::testing::Values(Case24(), CaseRle8()), IECodecConformanceName);

}  // namespace

// ---- Reading ---------------------------------------------------------------------------------

TEST(BmpRead, TopDownAndBottomUpFilesGiveTheSameImageAndAlpha) {
  // The 32-bit pass also checks that the alpha bytes follow the same row order as the colours.
  for (const int32_t bits : {24, 32}) {
    SCOPED_TRACE(bits);
    // Three colour bytes v, v + 1, v + 2, plus an alpha byte a in the 32-bit pass.
    const auto px = [bits](uint8_t v, uint8_t a) {
      Bytes p{v, uint8_t(v + 1), uint8_t(v + 2)};
      if (bits == 32) p.push_back(a);
      return p;
    };
    // Two pixels per row; the second adds 10 to the colour bytes and 1 to the alpha.
    const auto row = [&](uint8_t v, uint8_t a) {
      Bytes r = px(v, a);
      const Bytes q = px(uint8_t(v + 10), uint8_t(a + 1));
      r.insert(r.end(), q.begin(), q.end());
      return r;
    };
    TBmpSpec up;
    up.Bits = bits;
    up.Rows = {row(100, 10), row(50, 200)};  // bottom row first
    TBmpSpec down = up;
    // A negative height marks top-down storage, so the same picture is listed with its top row
    // first.
    down.Height = -2;
    down.Rows = {row(50, 200), row(100, 10)};
    auto a = Read(MakeBmp(up));
    auto b = Read(MakeBmp(down));
    ASSERT_FALSE(a->Aborted);
    ASSERT_FALSE(b->Aborted);
    EXPECT_EQ(RgbOf(a->Bitmap), RgbOf(b->Bitmap));
    // The top row is row(50, 200), whose first pixel's bytes 50, 51, 52 give TRGB{50, 51, 52}.
    EXPECT_EQ(*a->Bitmap.PixelRGB(0, 0), (TRGB{50, 51, 52}));
    // The reader reports the height as a positive 2 even though the header holds -2.
    EXPECT_EQ(b->Params.Height, 2);
    if (bits == 32) {
      ASSERT_TRUE(a->Mask && b->Mask);
      for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x) EXPECT_EQ(a->Mask->GetPixel(x, y), b->Mask->GetPixel(x, y));
      // Top row, second pixel: its alpha is 200 + 1.
      EXPECT_EQ(a->Mask->GetPixel(1, 0), 201);
      EXPECT_EQ(a->Mask->GetPixel(0, 1), 10);
    }
  }
}

TEST(BmpRead, OneBitPalettesDecideTheBits) {
  struct {
    TRGB C0, C1;
    uint8_t Expected;
  } cases[] = {{White, Black, 0x3F}, {Black, White, 0xC0}};
  for (const auto& c : cases) {
    TBmpSpec s;
    s.Width = 2;
    s.Height = 1;
    s.Bits = 1;
    s.Palette = {c.C0, c.C1};
    s.Rows = {{0xC0}};
    auto r = Read(MakeBmp(s));
    ASSERT_FALSE(r->Aborted);
    ASSERT_EQ(r->Bitmap.PixelFormat(), TIEPixelFormat::ie1g);
    EXPECT_EQ(static_cast<uint8_t*>(r->Bitmap.ScanLine(0))[0] & 0xC0, c.Expected & 0xC0);
  }
  // Any other two colours stay colours.
  TBmpSpec s;
  s.Width = 3;
  s.Height = 1;
  s.Bits = 1;
  s.Palette = {Red, Blue};
  // 0xA0 is the bits 1, 0, 1, which pick index 1 (Blue), index 0 (Red), then Blue again.
  s.Rows = {{0xA0}};
  auto r = Read(MakeBmp(s));
  ASSERT_FALSE(r->Aborted);
  ASSERT_EQ(r->Bitmap.PixelFormat(), TIEPixelFormat::ie24RGB);
  EXPECT_EQ(*r->Bitmap.PixelRGB(0, 0), Blue);
  EXPECT_EQ(*r->Bitmap.PixelRGB(1, 0), Red);
  EXPECT_EQ(*r->Bitmap.PixelRGB(2, 0), Blue);
}

TEST(BmpRead, AlphaWithoutTransparencyGivesNoMask) {
  // An alpha plane that is all 0 or all 255 holds no transparency, so no mask is made;
  // SamplesPerPixel still reports the file's 4 samples.
  for (const uint8_t a : {uint8_t(0), uint8_t(255)}) {
    TBmpSpec s;
    s.Bits = 32;
    s.Rows = {{1, 2, 3, a, 4, 5, 6, a}, {7, 8, 9, a, 1, 1, 1, a}};
    auto r = Read(MakeBmp(s));
    ASSERT_FALSE(r->Aborted);
    EXPECT_EQ(r->Mask, nullptr) << int(a);
    EXPECT_EQ(r->Params.SamplesPerPixel, 4);
  }
}

TEST(BmpRead, HeaderVariants) {
  // biClrUsed above 256 counts as 0: the whole table of 256 is read.
  {
    TBmpSpec s;
    s.Width = 1;
    s.Height = 1;
    s.Bits = 8;
    s.ClrUsed = 300;
    s.Palette.assign(256, Black);
    s.Palette[7] = Green;
    s.Rows = {{7}};
    auto r = Read(MakeBmp(s));
    ASSERT_FALSE(r->Aborted);
    EXPECT_EQ(r->Params.PaletteCount(), 256);
    EXPECT_EQ(*r->Bitmap.PixelRGB(0, 0), Green);
  }
  // The core header reads 256 entries of 3 bytes for 8 bits.
  {
    TBmpSpec s;
    // A 12-byte header is the OS/2 core header, which the reader reports as BMPVersion 2; its
    // colour entries take 3 bytes instead of 4.
    s.HeaderSize = 12;
    s.Width = 1;
    s.Height = 1;
    s.Bits = 8;
    s.Palette.assign(256, Black);
    s.Palette[255] = Red;
    s.Rows = {{255}};
    auto r = Read(MakeBmp(s));
    ASSERT_FALSE(r->Aborted);
    EXPECT_EQ(r->Params.BMPVersion, 2);
    EXPECT_EQ(r->Params.PaletteCount(), 256);
    EXPECT_EQ(*r->Bitmap.PixelRGB(0, 0), Red);
  }
  // V4 and V5 headers keep 5-6-5 masks inside the header; 64 bytes of them
  // are interpreted and BMPVersion is 0.
  for (const uint32_t size : {108u, 124u}) {
    TBmpSpec s;
    s.HeaderSize = size;
    s.Width = 2;
    s.Height = 1;
    s.Bits = 16;
    s.Compression = 3;
    s.HeaderMasks = {0xF800, 0x07E0, 0x001F};
    // Little-endian, 0xFF 0xFF is 0xFFFF (all channels full, white) and 0xE0 0x07 is 0x07E0 (only
    // the green mask, giving green 255).
    s.Rows = {{0xFF, 0xFF, 0xE0, 0x07}};
    auto r = Read(MakeBmp(s));
    ASSERT_FALSE(r->Aborted);
    EXPECT_EQ(r->Params.BMPVersion, 0);
    EXPECT_EQ(*r->Bitmap.PixelRGB(0, 0), (TRGB{255, 255, 255}));
    EXPECT_EQ(*r->Bitmap.PixelRGB(1, 0), (TRGB{0, 255, 0}));
  }
  // 16 bits without masks is 5-5-5, each channel spread over 0..255.
  {
    TBmpSpec s;
    s.Width = 1;
    s.Height = 1;
    s.Bits = 16;
    // The bytes 0xFF 0x7F are 0x7FFF, all 15 colour bits set, so every 5-bit channel is 31, which
    // maps to 255; BitsPerSample reports the 5 bits.
    s.Rows = {{0xFF, 0x7F}};
    auto r = Read(MakeBmp(s));
    EXPECT_EQ(*r->Bitmap.PixelRGB(0, 0), (TRGB{255, 255, 255}));
    EXPECT_EQ(r->Params.BitsPerSample, 5);
  }
  // 2835 pixels per metre is 72 dpi.
  {
    TBmpSpec s;
    // 2835 pixels per metre × 0.0254 metres per inch is about 72.01, read as 72.
    s.PelsPerMeter = 2835;
    s.Rows = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 1, 2, 3}};
    auto r = Read(MakeBmp(s));
    EXPECT_EQ(r->Params.DpiX, 72);
  }
}

TEST(BmpRead, MasksOfOddWidthsNeverShiftOutOfRange) {
  // Zero-width and over-wide masks must decode to something defined (UBSan
  // watches the shifts).
  const std::vector<std::vector<uint32_t>> masks = {
      {0, 0, 0}, {0xFFFF, 0, 0}, {0, 0xFFFF, 0xFFFF}, {0x8000, 0x4000, 0x0001}, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}};
  for (const auto& m : masks) {
    TBmpSpec s;
    s.Width = 2;
    s.Height = 1;
    s.Bits = 16;
    s.Compression = 3;
    s.TrailingMasks = m;
    // The row holds 0xFFFF and 0x1234 little-endian, so every mask meets both set and mixed bits.
    s.Rows = {{0xFF, 0xFF, 0x34, 0x12}};
    auto r = Read(MakeBmp(s));
    EXPECT_FALSE(r->Aborted);
  }
  TBmpSpec s;
  s.Width = 1;
  s.Height = 1;
  s.Bits = 16;
  s.Compression = 3;
  s.TrailingMasks = {0, 0xFFFF, 0};
  s.Rows = {{0xFF, 0xFF}};
  auto r = Read(MakeBmp(s));
  EXPECT_EQ(r->Bitmap.PixelRGB(0, 0)->r, 0);  // a zero-width channel is 0
}

TEST(BmpRead, SixteenBitAlphaMasksGiveTheMask) {
  struct {
    std::vector<uint32_t> Masks;
    uint32_t Pixel;
    TRGB Colour;
    uint8_t Alpha;
  } cases[] = {{{0x7C00, 0x03E0, 0x001F, 0x8000}, 0x7C1F, TRGB{255, 0, 255}, 0},
               {{0x7C00, 0x03E0, 0x001F, 0x8000}, 0x83E0, TRGB{0, 255, 0}, 255},
               {{0x0F00, 0x00F0, 0x000F, 0xF000}, 0x5A3C, TRGB{204, 51, 170}, 85}};
  for (const auto& c : cases) {
    TBmpSpec s;
    s.Width = 3;
    s.Height = 1;
    s.Bits = 16;
    s.Compression = 3;
    s.HeaderSize = 108;
    s.HeaderMasks = c.Masks;
    // The three pixels are c.Pixel, 0xFFFF and 0x0000. For the 4-4-4-4 case, 0x5A3C gives alpha 5
    // × 17 = 85, red 0xA × 17 = 170, green 3 × 17 = 51 and blue 0xC × 17 = 204. With a 1-bit alpha
    // mask, bit 15 alone decides 0 or 255.
    s.Rows = {{uint8_t(c.Pixel), uint8_t(c.Pixel >> 8), 0xFF, 0xFF, 0x00, 0x00}};
    auto r = Read(MakeBmp(s));
    ASSERT_FALSE(r->Aborted);
    EXPECT_EQ(*r->Bitmap.PixelRGB(0, 0), c.Colour);
    ASSERT_NE(r->Mask, nullptr);
    EXPECT_EQ(r->Mask->GetPixel(0, 0), c.Alpha);
    EXPECT_EQ(r->Mask->GetPixel(1, 0), 255);
    EXPECT_EQ(r->Mask->GetPixel(2, 0), 0);
  }
}

// Bit counts and compressions without a decoder are failed loads, not blank
// images.
TEST(BmpRead, UndecodedVariantsAreFailedLoads) {
  struct {
    int32_t Bits;
    uint32_t Compression;
  } cases[] = {{2, 0}, {30000, 0}, {0, 4}, {0, 5}, {24, 4}, {16, 1}, {1, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Bits) + " bits, compression " + std::to_string(c.Compression));
    TBmpSpec s;
    s.Width = 2;
    s.Height = 2;
    s.Bits = c.Bits;
    s.Compression = c.Compression;
    s.Raw = Bytes(64, 0x55);
    EXPECT_TRUE(Read(MakeBmp(s))->Aborted);
  }
}

TEST(BmpRead, PlausibilityOfTheHeaderAgainstTheStream) {
  // Only a picture too large to hold says why.
  const std::string tooLarge = IETooLargeText("BMP", 40000, 20000);
  struct {
    int32_t W, H;
    size_t StreamSize;
    bool Impossible;
    std::string Failure;
  } cases[] = {{3000, 3000, 40000, true, ""},
               {10, 10, 40000, true, ""},
               {10, 10, 20000, false, ""},
               {20000, 20000, 100000, true, ""},
               {40000, 20000, 100000, true, tooLarge}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H) + " in " + std::to_string(c.StreamSize));
    TBmpSpec s;
    s.Width = c.W;
    s.Height = c.H;
    Bytes file = MakeBmp(s);
    // resize either cuts the file or pads it with zeros up to StreamSize, so the header claims one
    // picture while the stream holds a different amount of data.
    file.resize(c.StreamSize, 0);
    auto r = Read(file);
    EXPECT_EQ(r->Aborted, c.Impossible);
    EXPECT_EQ(r->Params.LoadFailure, c.Failure);
    // An impossible header still leaves a 1 x 1 bitmap and reports width 1, so callers never see a
    // size that was never allocated.
    if (c.Impossible) {
      EXPECT_EQ(r->Params.Width, 1);
      EXPECT_EQ(r->Bitmap.Width(), 1);
      EXPECT_EQ(r->Bitmap.Height(), 1);
    } else {
      EXPECT_EQ(r->Bitmap.Width(), c.W);
    }
  }
}

TEST(BmpRead, RunLengthDataMustBeAbleToFillThePicture) {
  // Two bytes hold at most 255 pixels: a few dozen bytes never make a
  // 600 MB bitmap, while runs that can fill the picture load.
  struct {
    int32_t W, H;
    Bytes Data;
    bool Refused;
  } cases[] = {{20000, 10000, Bytes(96, 0), true}, {510, 2, {255, 1, 255, 1, 0, 0, 255, 1, 255, 1, 0, 1}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
    TBmpSpec s;
    s.Width = c.W;
    s.Height = c.H;
    s.Bits = 8;
    s.Compression = 1;
    s.Palette.assign(256, Black);
    s.Raw = c.Data;
    auto r = Read(MakeBmp(s));
    EXPECT_EQ(r->Aborted, c.Refused);
    EXPECT_EQ(r->Bitmap.Width(), c.Refused ? 1 : c.W);
  }
}

TEST(BmpRead, RefusedAndEmptyHeaders) {
  TBmpSpec negative;
  negative.Width = -2;
  // A negative width is refused; only the height may be negative, where it marks top-down rows.
  EXPECT_TRUE(Read(MakeBmp(negative))->Aborted);
  // A zero side is a header-only read.
  TBmpSpec empty;
  empty.Width = 0;
  auto r = Read(MakeBmp(empty));
  EXPECT_FALSE(r->Aborted);
  EXPECT_TRUE(r->Bitmap.IsEmpty());
  // A headerless DIB.
  TBmpSpec dib;
  dib.Rows = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
  const Bytes file = MakeBmp(dib);
  // Dropping the first 14 bytes removes the file header and leaves a packed DIB; NoFileHeader true
  // below reads it using the stream's size.
  const Bytes packed(file.begin() + 14, file.end());
  TIEBitmap bitmap;
  TIOParamsVals params;
  std::unique_ptr<TIEMask> mask;
  EXPECT_FALSE(ReadWith(packed, [&](TStream* S, TIECodecProgress& P) {
    IEDecodeBMP(S, &bitmap, 0, params, P, false, true, mask, false);
  }));
  // The first stored row is the bottom one, so its first pixel {1, 2, 3} lands at (0, 1).
  EXPECT_EQ(*bitmap.PixelRGB(0, 1), (TRGB{1, 2, 3}));
}

TEST(BmpRead, MalformedRunLengthDataStaysInsideTheImage) {
  struct {
    const char* Name;
    int32_t Bits;
    Bytes Data;
    bool Aborted;
  } cases[] = {
      {"delta past the last row", 8, {0, 2, 200, 200, 5, 1, 0, 1}, false},
      {"delta past the width", 8, {0, 2, 250, 0, 5, 1, 0, 0, 2, 2, 0, 1}, false},
      {"run past the width", 8, {255, 1, 255, 2, 0, 0, 0, 1}, false},
      {"absolute block past the width", 8, {0, 9, 1, 2, 3, 1, 2, 3, 1, 2, 3, 0, 0, 1}, false},
      {"end of line past the last row", 8, {0, 0, 0, 0, 0, 0, 0, 0, 3, 1}, false},
      {"absolute block cut by the data", 8, {0, 200, 1, 2}, true},
      {"delta cut by the data", 8, {0, 2, 1}, true},
      {"run-length 4 past the width", 4, {255, 0x12, 0, 7, 0x12, 0x34, 0x56, 0x70, 0, 1}, false},
      {"no end of bitmap", 8, {2, 1}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TBmpSpec s;
    s.Width = 3;
    s.Height = 2;
    s.Bits = c.Bits;
    s.Compression = c.Bits == 8 ? 1 : 2;
    // The palette is full size for the depth (2 to the power of Bits entries), so no index here
    // lies past it.
    s.Palette.assign(static_cast<size_t>(1) << c.Bits, Black);
    s.Palette[1] = Red;
    s.Raw = c.Data;
    for (const bool native : {false, true}) {
      auto r = Read(MakeBmp(s), native);
      EXPECT_EQ(r->Aborted, c.Aborted);
      EXPECT_EQ(r->Bitmap.Width(), 3);
    }
  }
}

// A file cut in its rows keeps those read, named cut short, and the rest
// stays zero; cut before a whole row, in its header or in its colour table
// it fails saying it is cut short.
TEST(BmpRead, ACutFileKeepsTheRowsReadNamedCutShort) {
  TBmpSpec s;
  s.Width = 2;
  s.Height = 3;
  s.Rows = {{1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2}, {3, 3, 3, 3, 3, 3}};
  Bytes file = MakeBmp(s);
  // Each 6-byte row is padded to 8. Erasing 12 bytes drops the last stored row (image row 0) and
  // the last 4 bytes of the middle row, leaving its first pixel and one byte of its second.
  file.erase(file.end() - 12, file.end());  // last row gone, the one before it half
  auto r = Read(file);
  EXPECT_FALSE(r->Aborted);
  EXPECT_EQ(r->Params.LoadDamage, TIELoadDamage::ldCutShort);
  EXPECT_EQ(*r->Bitmap.PixelRGB(0, 2), (TRGB{1, 1, 1}));
  EXPECT_EQ(*r->Bitmap.PixelRGB(0, 1), (TRGB{2, 2, 2}));
  EXPECT_EQ(*r->Bitmap.PixelRGB(1, 1), (TRGB{2, 0, 0}));  // one byte of it was there
  EXPECT_EQ(*r->Bitmap.PixelRGB(0, 0), (TRGB{0, 0, 0}));

  TBmpSpec indexed;
  indexed.Width = 4;
  indexed.Height = 2;
  indexed.Bits = 8;
  indexed.Palette = {Red, Green};
  indexed.ClrUsed = 2;
  indexed.Rows = {{0, 1, 0, 1}, {1, 1, 1, 1}};
  const Bytes whole = MakeBmp(indexed);
  // The two 4-byte rows need no padding, so the pixels are the last 8 bytes. The 8 bytes before
  // them are the two 4-byte colour entries, and the headers end at byte 54, so byte 30 lies inside
  // the info header.
  const size_t pixels = whole.size() - 8;
  for (const auto& [name, size] : {std::pair<const char*, size_t>{"in the first row", pixels + 3},
                                   {"in the colour table", pixels - 5},
                                   {"in the header", 30}}) {
    SCOPED_TRACE(name);
    auto cut = Read(Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(size)));
    EXPECT_TRUE(cut->Aborted);
    EXPECT_EQ(cut->Params.LoadFailure, "the BMP file is cut short");
  }
}

// Pixels whose index lies past the colour table take its last colour, and
// the picture is named damaged: its reader could not give them their own.
TEST(BmpRead, PixelsPastTheColourTableTakeItsLastColourAndAreNamed) {
  const struct {
    const char* Name;
    int32_t Bits;
    uint32_t Compression;
    std::vector<TRGB> Palette;
    Bytes Pixels;  // the one stored row, or the run-length data
    // The table holds three entries at most, and the middle pixel's index is the one under test.
    // For "1 bit", 0x40 gives indices 0, 1, 0 with only Red in the table. In the run-length cases,
    // runs of one pixel carry indices 0, 9, 0 before the end of bitmap.
    bool Past;
  } cases[] = {
      {"1 bit", 1, 0, {Red}, {0x40}, true},
      {"4 bits", 4, 0, {Black, Red, Green}, {0x05, 0x00}, true},
      {"8 bits", 8, 0, {Black, Red, Green}, {0, 200, 0}, true},
      {"8 bits within the table", 8, 0, {Black, Red, Green}, {0, 2, 0}, false},
      {"run-length 4 bits", 4, 2, {Black, Red, Green}, {1, 0x00, 1, 0x90, 1, 0x00, 0, 1}, true},
      {"run-length 8 bits", 8, 1, {Black, Red, Green}, {1, 0, 1, 9, 1, 0, 0, 1}, true},
      {"run-length 8 bits within the table", 8, 1, {Black, Red, Green}, {1, 0, 1, 2, 1, 0, 0, 1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TBmpSpec s;
    s.Width = 3;
    s.Height = 1;
    s.Bits = c.Bits;
    s.Compression = c.Compression;
    s.Palette = c.Palette;
    s.ClrUsed = static_cast<uint32_t>(c.Palette.size());
    if (c.Compression == 0) {
      s.Rows = {c.Pixels};
    } else {
      s.Raw = c.Pixels;
    }
    for (const bool native : {false, true}) {
      auto r = Read(MakeBmp(s), native);
      ASSERT_FALSE(r->Aborted);
      EXPECT_EQ(r->Params.LoadDamage, c.Past ? TIELoadDamage::ldPastColourTable : TIELoadDamage::ldNone);
      TRGB middle;
      // In native format the bitmap holds indices, so the colour is looked up through the bitmap's
      // own palette.
      if (r->Bitmap.PixelFormat() == TIEPixelFormat::ie8p) {
        r->Bitmap.GetPaletteColor(r->Bitmap.GetPixel8(1, 0), middle);
      } else {
        middle = *r->Bitmap.PixelRGB(1, 0);
      }
      // For the three-entry tables the last colour is Palette[2], so both outcomes expect Green;
      // the LoadDamage check is what tells them apart.
      EXPECT_EQ(middle, c.Past ? c.Palette.back() : TRGB(c.Palette[2]));
    }
  }
}

TEST(BmpRead, NativeFormatKeepsIndexesAndPalette) {
  TBmpSpec s;
  s.Width = 3;
  s.Height = 1;
  s.Bits = 4;
  s.Palette = {Black, Red, Green};
  s.ClrUsed = 3;
  // 0x21 is the nibbles 2 and 1 for the first two pixels, and 0x00 gives the third pixel index 0.
  s.Rows = {{0x21, 0x00}};
  auto r = Read(MakeBmp(s), true);
  ASSERT_EQ(r->Bitmap.PixelFormat(), TIEPixelFormat::ie8p);
  EXPECT_EQ(r->Bitmap.GetPixel8(0, 0), 2);
  EXPECT_EQ(r->Bitmap.GetPixel8(1, 0), 1);
  // The bitmap's palette is sized for 4 bits (16), while PaletteCount keeps the 3 entries the file
  // declared.
  EXPECT_EQ(r->Bitmap.QuantizeColors(), 16);
  TRGB c;
  r->Bitmap.GetPaletteColor(2, c);
  EXPECT_EQ(c, Green);
  EXPECT_EQ(r->Params.PaletteCount(), 3);
}

// ---- Run-length row encoders ---------------------------------------------------------------

TEST(BmpRle, RowEncodersGiveTheDocumentedBytes) {
  struct {
    const char* Name;
    bool Rle8;
    Bytes In, Out;
  } cases[] = {
      {"300 equal", true, Bytes(300, 9), {255, 9, 45, 9, 0, 0}},
      {"three literals", true, {1, 2, 3}, {0, 3, 1, 2, 3, 0, 0, 0}},
      {"two literals", true, {1, 2}, {1, 1, 1, 2, 0, 0}},
      {"literal then run", true, {5, 6, 7, 7, 7}, {1, 5, 1, 6, 3, 7, 0, 0}},
      {"4-bit five literals", false, {1, 2, 3, 4, 5}, {0, 5, 0x12, 0x34, 0x50, 0, 0, 0}},
      {"4-bit two literals", false, {1, 2}, {2, 0x12, 0, 0}},
      {"4-bit run", false, {3, 3, 3, 4}, {3, 0x33, 1, 0x40, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The buffer is exactly IEBMPRLERowBound of the input length (608 bytes for 300 pixels), the
    // size the encoders' contract requires.
    Bytes out(static_cast<size_t>(IEBMPRLERowBound(static_cast<int32_t>(c.In.size()))));
    const int32_t n = c.Rle8 ? IEEncodeBMPRLE8Row(c.In.data(), static_cast<int32_t>(c.In.size()), out.data())
                             : IEEncodeBMPRLE4Row(c.In.data(), static_cast<int32_t>(c.In.size()), out.data());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + n), c.Out);
  }
}

// ---- Writing ---------------------------------------------------------------------------------

TEST(BmpWrite, RoundTripsEveryDepthAndCompression) {
  struct {
    int32_t Bps, Spp;
    uint8_t Version, Compression;
    int32_t Colours;
  } cases[] = {{1, 1, 1, 0, 2},  {4, 1, 1, 0, 16}, {4, 1, 1, 1, 16}, {8, 1, 1, 0, 40}, {8, 1, 1, 1, 40},
               {8, 1, 2, 0, 40}, {8, 1, 3, 0, 40}, {8, 3, 1, 0, 64}, {8, 3, 2, 1, 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Bps) + "x" + std::to_string(c.Spp) + " v" + std::to_string(c.Version) + " c" +
                 std::to_string(c.Compression));
    TIEBitmap picture;
    MakePicture(picture, 37, 9, c.Colours);
    TIOParamsVals params;
    params.BitsPerSample = c.Bps;
    params.SamplesPerPixel = c.Spp;
    params.BMPVersion = c.Version;
    params.BMPCompression = c.Compression;
    params.SetDpiX(150);
    params.SetDpiY(150);
    bool aborted = true;
    const Bytes file = Encode(picture, params, &aborted);
    ASSERT_FALSE(aborted);
    auto r = Read(file);
    ASSERT_FALSE(r->Aborted);
    EXPECT_EQ(r->Params.BMPVersion, c.Version);
    // Version 2 files come back with compression 0, and their resolution is not compared, since
    // the core header has no fields for either.
    EXPECT_EQ(r->Params.BMPCompression, c.Version == 2 ? 0 : c.Compression);
    EXPECT_EQ(r->Params.DpiX, c.Version == 2 ? r->Params.DpiX : 150);
    EXPECT_EQ(RgbOf(r->Bitmap), RgbOf(picture));
  }
}

TEST(BmpWrite, CoreHeaderIgnoresRunLength) {
  TIEBitmap picture;
  MakePicture(picture, 8, 4, 4);
  TIOParamsVals params;
  params.BitsPerSample = 8;
  params.SamplesPerPixel = 1;
  params.BMPVersion = 2;
  params.BMPCompression = 1;
  const Bytes file = Encode(picture, params);
  // A 14-byte file header, the 12-byte core header, 256 colour entries of 3 bytes, and 8 x 4
  // uncompressed one-byte pixels (8 is already a multiple of 4, so no padding): run-length coding
  // was not applied.
  EXPECT_EQ(file.size(), 14u + 12 + 256 * 3 + 8 * 4);
}

TEST(BmpWrite, TransparentImageIsBlendedOntoWhiteOnACopy) {
  TIEBitmap picture;
  picture.Allocate(2, 1, TIEPixelFormat::ie24RGB);
  *picture.PixelRGB(0, 0) = Black;
  *picture.PixelRGB(1, 0) = Red;
  picture.AlphaChannel()->SetPixel8(0, 0, 0);
  picture.AlphaChannel()->SetPixel8(1, 0, 255);
  picture.SetFull(false);
  TIOParamsVals params;
  params.BitsPerSample = 8;
  params.SamplesPerPixel = 4;
  // Four samples are asked for, but the partly transparent picture comes back with 3: the
  // transparent black pixel is written as white and the opaque red pixel stays red.
  const Bytes file = Encode(picture, params);
  auto r = Read(file);
  EXPECT_EQ(r->Params.SamplesPerPixel, 3);
  EXPECT_EQ(*r->Bitmap.PixelRGB(0, 0), White);
  EXPECT_EQ(*r->Bitmap.PixelRGB(1, 0), Red);
  // The caller's picture keeps its alpha channel and its black pixel, so the blend was done on a
  // copy.
  ASSERT_TRUE(picture.HasAlphaChannel());
  EXPECT_EQ(picture.GetAlpha(0, 0), 0);
  EXPECT_EQ(*picture.PixelRGB(0, 0), Black);
}

TEST(BmpWrite, OpaqueAlphaWritesThirtyTwoBits) {
  TIEBitmap picture;
  MakePicture(picture, 3, 2, 6);
  // Calling AlphaChannel() gives the picture an alpha channel; the test expects it to be opaque,
  // in which case the file keeps four samples instead of being blended.
  picture.AlphaChannel();
  TIOParamsVals params;
  params.BitsPerSample = 8;
  params.SamplesPerPixel = 4;
  const Bytes file = Encode(picture, params);
  auto r = Read(file);
  EXPECT_EQ(r->Params.SamplesPerPixel, 4);
  EXPECT_EQ(RgbOf(r->Bitmap), RgbOf(picture));
}

TEST(BmpWrite, OtherPixelFormatsAreWrittenThroughACopy) {
  TIEBitmap gray;
  gray.Allocate(3, 2, TIEPixelFormat::ie8g);
  // Only row 1 is set; its third pixel is 80 × 2 = 160.
  for (int32_t x = 0; x < 3; ++x) gray.SetPixel8(x, 1, static_cast<uint8_t>(80 * x));
  TIOParamsVals params;
  params.BitsPerSample = 8;
  params.SamplesPerPixel = 3;
  const Bytes file = Encode(gray, params);
  EXPECT_EQ(gray.PixelFormat(), TIEPixelFormat::ie8g);
  auto r = Read(file);
  ASSERT_FALSE(r->Aborted);
  EXPECT_EQ(*r->Bitmap.PixelRGB(2, 1), (TRGB{160, 160, 160}));
}

TEST(BmpWrite, PaletteImageAtFourBitsMapsHighIndexesThroughTheirColour) {
  TIEBitmap indexed;
  indexed.Allocate(2, 1, TIEPixelFormat::ie8p);
  for (int32_t i = 0; i < 256; ++i) indexed.SetPaletteColor(i, TRGB{0, 0, uint8_t(i)});
  indexed.SetPaletteColor(200, Green);
  indexed.SetPixel8(0, 0, 200);
  indexed.SetPixel8(1, 0, 3);
  TIOParamsVals params;
  params.BitsPerSample = 4;
  params.SamplesPerPixel = 1;
  auto r = Read(Encode(indexed, params));
  ASSERT_FALSE(r->Aborted);
  EXPECT_EQ(*r->Bitmap.PixelRGB(1, 0), (TRGB{0, 0, 3}));
  // Pixel 1's index 3 fits in 4 bits and keeps its colour, blue 0, green 0, red 3. Pixel 0 must
  // not come out as the colour of index 8 (200 masked to 4 bits); the written palette has to carry
  // Green for it instead.
  EXPECT_NE(*r->Bitmap.PixelRGB(0, 0), (TRGB{0, 0, 8}));  // not index 200 & 15
}
