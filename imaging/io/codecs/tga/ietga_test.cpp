// The TGA header test, reader and writer.
#include "imaging/io/codecs/tga/ietga.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "imaging/io/codecs/bmp/raster_testing.h"
#include "imaging/io/contract/iecodec.h"
#include "imaging/io/contract/ieparams.h"
#include "imaging/io/core/testsupport/conformance.h"
#include "imaging/model/containers/iemask.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/processing/iemodelinit.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/dates.h"

using namespace rastertest;

namespace {

// Components are given in TRGB's member order, which is also the byte order of a stored 24-bit
// pixel: CaseRaw's first stored bytes 1, 14, 27 read back as TRGB{1, 14, 27}.
const TRGB Red{0, 0, 255}, Green{0, 255, 0}, Blue{255, 0, 0}, White{255, 255, 255}, Black{0, 0, 0};

// Header fields and the data that follows them. The defaults give a 2 x 2, 24-bit, uncompressed
// true-colour image (type 2), bottom-up, with no identifier and no colour map. The member order
// matters because the failure cases below initialise the struct by position.
struct TTgaSpec {
  uint8_t Type = 2;
  uint8_t Depth = 24;
  uint8_t Descriptor = 0;
  uint16_t Width = 2;
  uint16_t Height = 2;
  Bytes Id;
  uint8_t MapType = 0;
  uint16_t MapFirst = 0;
  uint16_t MapLength = 0;
  uint8_t MapEntrySize = 24;
  Bytes Map;
  Bytes Pixels;  // as stored
};

// Lays out the 18-byte header with every 16-bit field little-endian, leaves bytes 8 to 11 (the
// origin) zero, then appends Id, Map and Pixels unchanged. The map is never sized from MapLength,
// so a case can give a map shorter than its header claims. No footer is written, so every file
// built here lacks an extension area.
Bytes MakeTga(const TTgaSpec& S) {
  Bytes b(18, 0);
  b[0] = static_cast<uint8_t>(S.Id.size());
  b[1] = S.MapType;
  b[2] = S.Type;
  // Low byte first: a MapFirst of 250 stores 250 in b[3] and 0 in b[4].
  b[3] = static_cast<uint8_t>(S.MapFirst), b[4] = static_cast<uint8_t>(S.MapFirst >> 8);
  b[5] = static_cast<uint8_t>(S.MapLength), b[6] = static_cast<uint8_t>(S.MapLength >> 8);
  b[7] = S.MapEntrySize;
  b[12] = static_cast<uint8_t>(S.Width), b[13] = static_cast<uint8_t>(S.Width >> 8);
  b[14] = static_cast<uint8_t>(S.Height), b[15] = static_cast<uint8_t>(S.Height >> 8);
  b[16] = S.Depth;
  b[17] = S.Descriptor;
  b.insert(b.end(), S.Id.begin(), S.Id.end());
  b.insert(b.end(), S.Map.begin(), S.Map.end());
  b.insert(b.end(), S.Pixels.begin(), S.Pixels.end());
  return b;
}

// Owns the bitmap, parameters and mask a read produces, so they outlive the stream that ReadWith
// uses during the call.
struct TTgaRead {
  bool Aborted = false;
  TIEBitmap Bitmap;
  TIOParamsVals Params;
  std::unique_ptr<TIEMask> Mask;
};

// Decodes with alpha kept (IgnoreAlpha false). Aborted is whatever ReadWith reports for the run.
std::unique_ptr<TTgaRead> Read(const Bytes& Data, bool ParamsOnly = false) {
  auto r = std::make_unique<TTgaRead>();
  r->Aborted = ReadWith(Data, [&](TStream* S, TIECodecProgress& P) {
    IEDecodeTGA(S, &r->Bitmap, r->Params, P, ParamsOnly, r->Mask, false);
  });
  return r;
}

// Returns the bytes the encoder wrote. When Aborted is given, it receives the abort flag.
Bytes Encode(TIEBitmap& Bitmap, TIOParamsVals& Params, TIEMask* Mask = nullptr, bool* Aborted = nullptr) {
  return WriteWith([&](TStream* S, TIECodecProgress& P) { IEEncodeTGA(S, &Bitmap, Params, P, Mask); }, Aborted);
}

// Adapts the decoder to the conformance suite's signature. Preview both limits the read to
// parameters and ignores alpha, and the mask is dropped on return.
void ReadForSuite(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIECodecProgress& Progress, bool Preview) {
  std::unique_ptr<TIEMask> mask;
  IEDecodeTGA(Stream, Bitmap, Params, Progress, Preview, mask, Preview);
}

// 3 x 2, 24 bits, bottom-up: rows of 9 bytes after the 18-byte header.
TIECodecConformanceCase CaseRaw() {
  TIECodecConformanceCase c;
  c.Name = "Tga24";
  c.Read = ReadForSuite;
  TTgaSpec s;
  s.Width = 3;
  s.Height = 2;
  // Bytes 1, 14, 27, … 222 (i * 13 + 1), all distinct, so any misplaced byte changes a checked
  // pixel.
  for (int i = 0; i < 18; ++i) s.Pixels.push_back(static_cast<uint8_t>(i * 13 + 1));
  c.Valid = MakeTga(s);
  c.Width = 3;
  c.Height = 2;
  c.BitsPerSample = 8;
  c.SamplesPerPixel = 3;
  // Cut in its rows, those read (bottom-up) are the picture, named cut
  // short; cut before them it fails saying so.
  c.CutOutcome = TIECutOutcome::AbortOrPartial;
  // Bottom-up, so row 1 is stored first. Row 1 is reached once the cut passes the 18-byte header,
  // and row 0 once it passes 18 + 9 = 27 bytes.
  c.RowReached = [](int32_t Row, size_t Cut) { return Cut > 18 + 9 * size_t(1 - Row); };
  c.CheckCut = IENamedCut("TGA", 18);
  c.DefaultForeign = false;  // no signature: a header is all it can check
  // Five zero bytes are shorter than a header. The other two are full headers of type 7 and of
  // depth 12, which the reader must not take.
  c.Foreign = {Bytes(5, 0), Bytes{0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0},
               Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 12, 0}};
  c.CheckFull = [](TIEBitmap& B, TIOParamsVals&) {
    EXPECT_EQ(*B.PixelRGB(0, 1), (TRGB{1, 14, 27}));  // first stored row is the bottom one
    // The top row is the second stored row. Its third pixel holds bytes 15 to 17: 15 * 13 + 1 =
    // 196, then 209 and 222.
    EXPECT_EQ(*B.PixelRGB(2, 0), (TRGB{196, 209, 222}));
  };
  return c;
}

// 4 x 2 RLE with a run packet carried into the second row.
TIECodecConformanceCase CaseRle() {
  TIECodecConformanceCase c;
  c.Name = "TgaRle";
  c.Read = ReadForSuite;
  TTgaSpec s;
  s.Type = 10;
  s.Width = 4;
  s.Height = 2;
  // Bit 0x20 puts the first stored row at the top.
  s.Descriptor = 0x20;
  // 0x85 has its high bit set, so it is a run of (5 & 0x7F) + 1 = 6 copies of (1, 2, 3). This
  // fills row 0 and the first two pixels of row 1. 0x01 is a raw packet of 2 pixels, which ends
  // row 1.
  s.Pixels = {0x85, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9};  // run of 6, raw of 2
  c.Valid = MakeTga(s);
  c.Width = 4;
  c.Height = 2;
  c.BitsPerSample = 8;
  c.SamplesPerPixel = 3;
  c.CutOutcome = TIECutOutcome::AbortOrPartial;
  c.CheckCut = IENamedCut("TGA", 18);
  c.DefaultForeign = false;
  c.CheckFull = [](TIEBitmap& B, TIOParamsVals& P) {
    EXPECT_TRUE(P.TGACompressed);
    EXPECT_EQ(*B.PixelRGB(3, 0), (TRGB{1, 2, 3}));
    EXPECT_EQ(*B.PixelRGB(1, 1), (TRGB{1, 2, 3}));
    EXPECT_EQ(*B.PixelRGB(2, 1), (TRGB{4, 5, 6}));
    EXPECT_EQ(*B.PixelRGB(3, 1), (TRGB{7, 8, 9}));
  };
  return c;
}

// Runs the shared conformance suite on both files, with names taken from each case's Name.
INSTANTIATE_TEST_SUITE_P(Tga, TIECodecConformance, ::testing::Values(CaseRaw(), CaseRle()), IECodecConformanceName);

}  // namespace

TEST(TgaTest, PlausibleHeadersOnly) {
  int64_t position = -1;
  // The header test must leave the stream where it found it, here at 0.
  ReadWith(MakeTga(TTgaSpec{}), [&](TStream* S, TIECodecProgress&) {
    IETestTGA(S);
    position = S->Position();
  });
  EXPECT_EQ(position, 0);
  // Each case changes one field of the default header. Types 2 and 11 at depths 24 and 8 are
  // taken. Type 4, depth 12, map type 2 and width 0 are refused.
  struct {
    uint8_t Type, Depth, MapType;
    uint16_t W;
    bool Ok;
  } cases[] = {{2, 24, 0, 2, true},  {11, 8, 0, 2, true},  {4, 24, 0, 2, false},
               {2, 12, 0, 2, false}, {2, 24, 2, 2, false}, {2, 24, 0, 0, false}};
  for (const auto& c : cases) {
    TTgaSpec t;
    t.Type = c.Type;
    t.Depth = c.Depth;
    t.MapType = c.MapType;
    t.Width = c.W;
    bool answer = false;
    ReadWith(MakeTga(t), [&](TStream* S, TIECodecProgress&) { answer = IETestTGA(S); });
    // The type and depth are streamed so that a failure names its case.
    EXPECT_EQ(answer, c.Ok) << int(c.Type) << " " << int(c.Depth);
  }
}

TEST(TgaRead, DescriptorBitsOrderRowsAndColumns) {
  // Stored pixels A B / C D (first stored row first).
  const Bytes stored = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
  struct {
    uint8_t Descriptor;
    uint8_t TopLeft, TopRight, BottomLeft;
  } cases[] = {{0x00, 3, 4, 1}, {0x10, 4, 3, 2}, {0x20, 1, 2, 3}, {0x30, 2, 1, 4}};
  for (const auto& c : cases) {
    TTgaSpec s;
    s.Descriptor = c.Descriptor;
    s.Pixels = stored;
    auto r = Read(MakeTga(s));
    ASSERT_FALSE(r->Aborted);
    EXPECT_EQ(r->Bitmap.PixelRGB(0, 0)->r, c.TopLeft) << int(c.Descriptor);
    EXPECT_EQ(r->Bitmap.PixelRGB(1, 0)->r, c.TopRight) << int(c.Descriptor);
    EXPECT_EQ(r->Bitmap.PixelRGB(0, 1)->r, c.BottomLeft) << int(c.Descriptor);
  }
}

TEST(TgaRead, PixelDepthsAndColourMaps) {
  // 16 bits: 0x7FFF is white, each 5-bit channel spread over 0..255.
  {
    TTgaSpec s;
    s.Depth = 16;
    s.Width = 2;
    s.Height = 1;
    // The words are 0x7FFF and 0x0010. In 0x7FFF every 5-bit field is 31, which spreads to 255. In
    // 0x0010 only the low field is set, to 16, which gives the first component 16 * 255 / 31 = 131
    // (rounded down) and leaves the others 0.
    s.Pixels = {0xFF, 0x7F, 0x10, 0x00};
    auto r = Read(MakeTga(s));
    EXPECT_EQ(*r->Bitmap.PixelRGB(0, 0), (TRGB{255, 255, 255}));
    EXPECT_EQ(*r->Bitmap.PixelRGB(1, 0), (TRGB{131, 0, 0}));
    // Sixteen-bit pixels report 5 bits per sample.
    EXPECT_EQ(r->Params.BitsPerSample, 5);
  }
  // 16-bit gray (plain and run-length) is a gray byte and an alpha byte.
  for (const uint8_t type : {uint8_t(3), uint8_t(11)}) {
    TTgaSpec s;
    s.Type = type;
    s.Depth = 16;
    s.Width = 2;
    s.Height = 1;
    // Each pixel is a gray byte followed by an alpha byte. For type 11 the same four bytes follow
    // a raw packet header of two pixels (0x01). The alpha values are 0 and 128, so a mask is kept.
    s.Pixels = type == 3 ? Bytes{200, 0, 77, 128} : Bytes{0x01, 200, 0, 77, 128};
    auto r = Read(MakeTga(s));
    ASSERT_FALSE(r->Aborted);
    EXPECT_EQ(*r->Bitmap.PixelRGB(0, 0), (TRGB{200, 200, 200}));
    EXPECT_EQ(*r->Bitmap.PixelRGB(1, 0), (TRGB{77, 77, 77}));
    ASSERT_NE(r->Mask, nullptr);
    EXPECT_EQ(r->Mask->GetPixel(0, 0), 0);
    EXPECT_EQ(r->Mask->GetPixel(1, 0), 128);
    EXPECT_TRUE(r->Params.TGAGrayLevel);
  }
  // A colour map longer than 256 entries is consumed but only 256 are kept.
  {
    TTgaSpec s;
    s.Type = 1;
    s.Depth = 8;
    s.Width = 2;
    s.Height = 1;
    s.MapType = 1;
    s.MapFirst = 250;
    s.MapLength = 10;
    for (int i = 0; i < 10; ++i) s.Map.insert(s.Map.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
    // Entries cover indexes 250 to 259. Index 255 is entry 5, whose bytes are 5, 5, 5. Index 10
    // lies below MapFirst, so the map does not cover it.
    s.Pixels = {255, 10};
    auto r = Read(MakeTga(s));
    ASSERT_FALSE(r->Aborted);
    EXPECT_EQ(*r->Bitmap.PixelRGB(0, 0), (TRGB{5, 5, 5}));
    EXPECT_EQ(*r->Bitmap.PixelRGB(1, 0), (TRGB{188, 92, 28}));  // outside the map: the 3-3-2 cube
    // PaletteCount reports the header's map length of 10.
    EXPECT_EQ(r->Params.PaletteCount(), 10);
    EXPECT_FALSE(r->Params.TGAGrayLevel);
  }
  // 8 bits without a map are gray.
  {
    TTgaSpec s;
    s.Type = 3;
    s.Depth = 8;
    s.Width = 2;
    s.Height = 1;
    s.Pixels = {0, 200};
    auto r = Read(MakeTga(s));
    EXPECT_EQ(*r->Bitmap.PixelRGB(1, 0), (TRGB{200, 200, 200}));
    EXPECT_TRUE(r->Params.TGAGrayLevel);
  }
  // 4 bits: two indexes per byte, high nibble first.
  {
    TTgaSpec s;
    s.Type = 1;
    s.Depth = 4;
    s.Width = 3;
    s.Height = 1;
    s.MapType = 1;
    s.MapLength = 3;
    s.Map = {0, 0, 0, 0, 0, 255, 0, 255, 0};
    // 0x21 is read high nibble first. Index 2 is the entry (0, 255, 0), which is Green, and index
    // 1 is (0, 0, 255), which is Red. The second byte's high nibble 0 is the black entry, and its
    // low nibble lies past the width.
    s.Pixels = {0x21, 0x00};
    auto r = Read(MakeTga(s));
    ASSERT_FALSE(r->Aborted);
    EXPECT_EQ(*r->Bitmap.PixelRGB(0, 0), Green);
    EXPECT_EQ(*r->Bitmap.PixelRGB(1, 0), Red);
    EXPECT_EQ(*r->Bitmap.PixelRGB(2, 0), Black);
  }
  // 1 bit: rows as they are.
  {
    TTgaSpec s;
    s.Type = 3;
    s.Depth = 1;
    s.Width = 3;
    s.Height = 1;
    // 0xA0 sets the top three bits to 1 0 1. Only those bits are compared, since the bits past
    // width 3 are not fixed.
    s.Pixels = {0xA0};
    auto r = Read(MakeTga(s));
    ASSERT_EQ(r->Bitmap.PixelFormat(), TIEPixelFormat::ie1g);
    EXPECT_EQ(static_cast<uint8_t*>(r->Bitmap.ScanLine(0))[0] & 0xE0, 0xA0);
  }
}

TEST(TgaRead, AlphaMaskOnlyWhenItHoldsSomething) {
  for (const uint8_t a : {uint8_t(0), uint8_t(128)}) {
    TTgaSpec s;
    s.Depth = 32;
    // Eight attribute bits. Bit 0x20 is clear, so the first stored pixel is the bottom one (y 1)
    // and carries alpha a.
    s.Descriptor = 0x08;
    s.Width = 1;
    s.Height = 2;
    // The second pixel's alpha is always 0. With a = 0 no alpha is non-zero, so the reader must
    // hand back no mask.
    s.Pixels = {1, 2, 3, a, 4, 5, 6, 0};
    auto r = Read(MakeTga(s));
    ASSERT_FALSE(r->Aborted);
    if (a == 0) {
      EXPECT_EQ(r->Mask, nullptr);
    } else {
      ASSERT_NE(r->Mask, nullptr);
      EXPECT_EQ(r->Mask->GetPixel(0, 1), 128);
      EXPECT_EQ(r->Mask->GetPixel(0, 0), 0);
    }
  }
}

TEST(TgaRead, UndecodableOrShortDataSetsTheFlag) {
  const char* const cut = "the TGA file is cut short";
  // The expected message for a 40000 x 20000 picture.
  const std::string tooLarge = IETooLargeText("TGA", 40000, 20000);
  // A case with no Failure text expects the reader to abort while leaving LoadFailure empty.
  struct {
    const char* Name;
    TTgaSpec Spec;
    const char* Failure = "";
  } cases[] = {
      {"1-bit run-length", TTgaSpec{11, 1, 0, 8, 1, {}, 0, 0, 0, 24, {}, {0x80, 0xFF}}},
      {"4-bit run-length", TTgaSpec{9, 4, 0, 2, 1, {}, 1, 0, 2, 24, Bytes(6, 0), {0x81, 0x01}}},
      {"bad type", TTgaSpec{5, 24, 0, 1, 1, {}, 0, 0, 0, 24, {}, {1, 2, 3}}},
      {"short raw row", TTgaSpec{2, 24, 0, 2, 2, {}, 0, 0, 0, 24, {}, {1, 2, 3, 4}}, cut},
      {"packet header missing", TTgaSpec{10, 24, 0, 2, 2, {}, 0, 0, 0, 24, {}, {0x80, 1, 2, 3}}, cut},
      {"colour map cut", TTgaSpec{1, 8, 0, 2, 2, {}, 1, 0, 200, 24, Bytes(30, 0), {}}, cut},
      {"zero width", TTgaSpec{2, 24, 0, 0, 2, {}, 0, 0, 0, 24, {}, {}}},
      // Cut right after their header: no row is reached.
      {"header alone", TTgaSpec{2, 24, 0, 64, 48, {}, 0, 0, 0, 24, {}, {}}, cut},
      {"run-length header alone", TTgaSpec{10, 24, 0, 64, 48, {}, 0, 0, 0, 24, {}, {}}, cut},
      {"size far beyond the data", TTgaSpec{2, 24, 0, 20000, 20000, {}, 0, 0, 0, 24, {}, Bytes(64, 1)}, cut},
      {"too large to hold", TTgaSpec{2, 24, 0, 40000, 20000, {}, 0, 0, 0, 24, {}, Bytes(64, 1)}, tooLarge.c_str()},
  };
  // A 2 x 2, 24-bit image needs 6 bytes per row, so 4 bytes reach no row and the read fails as cut
  // short. The cut colour map claims 200 three-byte entries but supplies 30 bytes. A 20000 x 20000
  // picture is cut short by far against 64 bytes, while 40000 x 20000 fails as too large.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto r = Read(MakeTga(c.Spec));
    EXPECT_TRUE(r->Aborted);
    EXPECT_EQ(r->Params.LoadFailure, c.Failure);
  }
  // Cut after a whole row, what the file did reach is kept and named cut
  // short; the rest is zero.
  TTgaSpec s;
  s.Descriptor = 0x20;
  // Top-down, 7 bytes: row 0 is complete ((1, 2, 3) and (4, 5, 6)), and row 1 gets only one byte,
  // so its pixels stay zero.
  s.Pixels = {1, 2, 3, 4, 5, 6, 7};
  auto r = Read(MakeTga(s));
  EXPECT_FALSE(r->Aborted);
  EXPECT_EQ(r->Params.LoadDamage, TIELoadDamage::ldCutShort);
  EXPECT_EQ(*r->Bitmap.PixelRGB(1, 0), (TRGB{4, 5, 6}));
  EXPECT_EQ(*r->Bitmap.PixelRGB(0, 1), Black);
}

TEST(TgaRead, FooterlessFileKeepsTheDefaults) {
  VirtualClock clock;
  // With no footer the date comes from the clock. Only the day survives: the expected value is
  // EncodeDate, without the time.
  clock.SetNow(EncodeDateTime(2024, 5, 6, 7, 8, 9, 0));
  SetClock(&clock);
  TTgaSpec s;
  s.Pixels = Bytes(12, 7);
  auto r = Read(MakeTga(s));
  // The virtual clock is unset right after the read, since only the read needs it.
  SetClock(nullptr);
  EXPECT_DOUBLE_EQ(r->Params.TGADate, EncodeDate(2024, 5, 6));
  // The defaults when no extension area exists are an aspect ratio of 1.0 and a gamma of 2.2.
  EXPECT_DOUBLE_EQ(r->Params.TGAAspectRatio, 1.0);
  EXPECT_DOUBLE_EQ(r->Params.TGAGamma, 2.2);
  EXPECT_TRUE(r->Params.TGAAuthor.empty());
}

// ---- Writing ---------------------------------------------------------------------------------

TEST(TgaWrite, RunLengthPacketsStayInTheirRow) {
  TIEBitmap picture;
  picture.Allocate(4, 2, TIEPixelFormat::ie24RGB);
  const TRGB a{1, 1, 1}, b{2, 2, 2}, c{3, 3, 3};
  // Row 0 is a b c c and row 1 is c c c c, so six c pixels touch across the row boundary.
  const TRGB rows[2][4] = {{a, b, c, c}, {c, c, c, c}};
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x) *picture.PixelRGB(x, y) = rows[y][x];
  TIOParamsVals params;
  params.TGACompressed = true;
  // The identifier is written with a trailing zero byte: its length is 4 (file[0]) and it reads
  // back as "abc\0".
  params.TGAIdentifier = "abc";
  const Bytes file = Encode(picture, params);
  ASSERT_GT(file.size(), 18u + 4);
  EXPECT_EQ(file[0], 4);
  EXPECT_EQ(file[2], 10);
  // Type 10 is run-length true colour. Descriptor 0x20 means rows are written top-down.
  EXPECT_EQ(file[17], 0x20);
  EXPECT_EQ(Bytes(file.begin() + 18, file.begin() + 22), (Bytes{'a', 'b', 'c', 0}));
  const Bytes packets(file.begin() + 22, file.begin() + 22 + 15);
  // Row 0 gives a raw packet of two pixels (0x01, a then b) and a run of two c (0x81). Row 1 gives
  // a run of four c (0x83). The six touching c pixels are not joined into one packet across the
  // row boundary.
  EXPECT_EQ(packets, (Bytes{0x01, 1, 1, 1, 2, 2, 2, 0x81, 3, 3, 3, 0x83, 3, 3, 3}));
  auto r = Read(file);
  ASSERT_FALSE(r->Aborted);
  EXPECT_EQ(RgbOf(r->Bitmap), RgbOf(picture));
  EXPECT_EQ(r->Params.TGAIdentifier, String("abc\0", 4));
}

TEST(TgaWrite, RawPacketsHoldAtMost127PixelsUnlessTheyEndTheRow) {
  for (const int32_t width : {127, 128, 129, 300}) {
    TIEBitmap picture;
    picture.Allocate(width, 1, TIEPixelFormat::ie24RGB);
    // Neighbouring pixels always differ, so every packet is raw.
    for (int32_t x = 0; x < width; ++x) *picture.PixelRGB(x, 0) = TRGB{uint8_t(x), uint8_t(x >> 8), 9};
    TIOParamsVals params;
    params.TGACompressed = true;
    const Bytes file = Encode(picture, params);
    // The test reads the first packet header at offset 19, one byte past the 18-byte header.
    const uint8_t first = file[19];
    // A raw packet holds at most 127 pixels (header 126), except that a row of exactly 128 fits
    // one packet (127). Widths 127, 129 and 300 all start with 126.
    EXPECT_EQ(first, width == 128 ? 127 : std::min(width, 127) - 1) << width;
    auto r = Read(file);
    ASSERT_FALSE(r->Aborted);
    EXPECT_EQ(RgbOf(r->Bitmap), RgbOf(picture));
  }
}

TEST(TgaWrite, RoundTripsEveryDepth) {
  struct {
    int32_t Bps, Spp;
    bool Compressed, Gray, WithMask;
    int32_t Colours;
  } cases[] = {{8, 3, false, false, false, 64}, {8, 3, true, false, false, 64}, {8, 1, true, false, false, 50},
               {8, 1, false, true, false, 40},  {4, 1, true, false, false, 16}, {1, 1, true, false, false, 2},
               {8, 3, true, false, true, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Bps) + "x" + std::to_string(c.Spp) + (c.Compressed ? " rle" : "") +
                 (c.Gray ? " gray" : "") + (c.WithMask ? " mask" : ""));
    TIEBitmap picture;
    MakePicture(picture, 21, 5, c.Colours);
    if (c.Gray)
      for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 21; ++x) {
          TRGB* p = picture.PixelRGB(x, y);
          p->g = p->b = p->r;
        }
    TIEMask mask;
    if (c.WithMask) {
      // Every mask value is 255 except one 77, so the mask is not Full and is written as alpha.
      mask.Allocate(21, 5, 8);
      mask.Fill(255);
      mask.SetPixel(3, 2, 77);
    }
    TIOParamsVals params;
    params.BitsPerSample = c.Bps;
    params.SamplesPerPixel = c.Spp;
    params.TGACompressed = c.Compressed;
    params.TGAGrayLevel = c.Gray;
    // Fifty characters are given but forty come back (see the check on TGAAuthor below).
    params.TGAAuthor = std::string(50, 'x');
    params.TGAJobName = "job";
    params.TGADate = EncodeDateTime(2020, 2, 29, 13, 14, 15, 0);
    params.TGAKeyColor = TRGB{1, 2, 3};
    params.TGAAspectRatio = 0.5;
    params.TGAGamma = 1.8;
    // It starts true, so the assertion passes only when the run reports no abort.
    bool aborted = true;
    const Bytes file = Encode(picture, params, c.WithMask ? &mask : nullptr, &aborted);
    ASSERT_FALSE(aborted);
    auto r = Read(file);
    ASSERT_FALSE(r->Aborted);
    EXPECT_EQ(RgbOf(r->Bitmap), RgbOf(picture));
    // 1- and 4-bit images are written with an 8-bit colour map (1-bit maps
    // are no format other readers take).
    EXPECT_EQ(r->Params.TGACompressed, c.Compressed && !c.WithMask);
    if (c.Bps == 4 || c.Bps == 1) {
      EXPECT_EQ(r->Params.BitsPerSample, 8);
    }
    EXPECT_EQ(r->Params.TGAAuthor, std::string(40, 'x'));
    EXPECT_EQ(r->Params.TGAJobName, "job");
    EXPECT_DOUBLE_EQ(r->Params.TGADate, EncodeDateTime(2020, 2, 29, 13, 14, 15, 0));
    EXPECT_EQ(r->Params.TGAKeyColor, (TRGB{1, 2, 3}));
    EXPECT_DOUBLE_EQ(r->Params.TGAAspectRatio, 0.5);
    EXPECT_DOUBLE_EQ(r->Params.TGAGamma, 1.8);
    if (c.WithMask) {
      ASSERT_NE(r->Mask, nullptr);
      EXPECT_EQ(r->Mask->GetPixel(3, 2), 77);
      EXPECT_EQ(r->Mask->GetPixel(4, 2), 255);
    }
  }
}

// At 4 bits a picture of more colours is reduced to 16, kept in an 8-bit
// colour map; Palette holds those 16. At 8 bits its colours stay.
TEST(TgaWrite, FourBitsReduceToSixteenColours) {
  // Packs r, g and b into one 24-bit key per distinct colour.
  const auto colourCount = [](TIEBitmap& Bitmap) {
    std::set<uint32_t> colours;
    for (int32_t y = 0; y < Bitmap.Height(); ++y)
      for (int32_t x = 0; x < Bitmap.Width(); ++x) {
        const TRGB c = *Bitmap.PixelRGB(x, y);
        colours.insert(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
      }
    return colours.size();
  };
  TIEBitmap picture;
  MakePicture(picture, 21, 5, 40);
  // A precondition: the picture must hold more than 16 colours, so 4 bits has to reduce it.
  ASSERT_GT(colourCount(picture), 16u);
  for (const int32_t bps : {4, 8}) {
    SCOPED_TRACE(bps);
    TIOParamsVals params;
    params.BitsPerSample = bps;
    params.SamplesPerPixel = 1;
    auto r = Read(Encode(picture, params));
    ASSERT_FALSE(r->Aborted);
    // The encoder fills the caller's Palette: 16 entries at 4 bits, 256 at 8.
    EXPECT_EQ(params.Palette.size(), bps == 4 ? 16u : 256u);
    if (bps == 4)
      EXPECT_LE(colourCount(r->Bitmap), 16u);
    else
      EXPECT_EQ(RgbOf(r->Bitmap), RgbOf(picture));
    EXPECT_EQ(r->Params.BitsPerSample, 8) << "an 8-bit colour map";
  }
}

// A picture of one or two colours written with one bit keeps them as the
// first two entries of its colour map, darker first, raw and run-length;
// more colours are reduced to black and white.
TEST(TgaWrite, OneBitKeepsTheTwoColoursInItsMap) {
  IEInitImageModel();  // more colours are reduced through the colour-depth routines
  std::vector<TOneBitCase> cases = OneBitCases();
  // Three colours are reduced, and the map must then hold black followed by white.
  cases.push_back({"three colours", {TRGB{0, 0, 255}, TRGB{255, 0, 0}, TRGB{9, 9, 9}}, {TRGB{}, TRGB{255, 255, 255}}});
  for (const TOneBitCase& c : cases)
    for (const bool compressed : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (compressed ? ", rle" : ""));
      TIEBitmap picture;
      MakePictureOf(picture, 13, 5, c.Colours);
      TIOParamsVals params;
      params.BitsPerSample = 1;
      params.SamplesPerPixel = 1;
      params.TGACompressed = compressed;
      bool aborted = true;
      const Bytes file = Encode(picture, params, nullptr, &aborted);
      ASSERT_FALSE(aborted);
      // The file must cover the header, the identifier (file[0] bytes) and two 3-byte map entries.
      ASSERT_GT(file.size(), 18u + file[0] + 6);
      EXPECT_EQ(file[1], 1) << "a colour map";
      // The map follows the header and identifier directly. Each entry is compared in TRGB's
      // member order.
      const uint8_t* map = &file[18 + file[0]];
      for (size_t i = 0; i < 2; ++i) EXPECT_EQ((TRGB{map[3 * i], map[3 * i + 1], map[3 * i + 2]}), c.Entries[i]) << i;
      auto r = Read(file);
      ASSERT_FALSE(r->Aborted);
      // Only pictures of one or two colours round-trip exactly, since a third colour is reduced.
      if (c.Colours.size() <= 2) {
        EXPECT_EQ(RgbOf(r->Bitmap), RgbOf(picture));
      }
    }
}

TEST(TgaWrite, OneBitImagesAtMoreBitsAreBlackAndWhite) {
  TIEBitmap bits;
  bits.Allocate(9, 1, TIEPixelFormat::ie1g);
  // 0xA0 sets bits 0 and 2, which read back white, and bit 1 is clear, which reads back black.
  static_cast<uint8_t*>(bits.ScanLine(0))[0] = 0xA0;
  for (const int32_t bps : {8, 4}) {
    TIOParamsVals params;
    params.BitsPerSample = bps;
    // Eight bits are written as true colour (3 samples), four bits through a map (1 sample).
    params.SamplesPerPixel = bps == 8 ? 3 : 1;
    auto r = Read(Encode(bits, params));
    ASSERT_FALSE(r->Aborted);
    EXPECT_EQ(*r->Bitmap.PixelRGB(0, 0), White);
    EXPECT_EQ(*r->Bitmap.PixelRGB(1, 0), Black);
    EXPECT_EQ(*r->Bitmap.PixelRGB(2, 0), White);
  }
}

TEST(TgaWrite, OtherPixelFormatsWriteNothingAndSetTheFlag) {
  TIEBitmap gray;
  // An ie8g bitmap is neither ie24RGB nor ie1g, so the encoder must abort and write no byte.
  gray.Allocate(2, 2, TIEPixelFormat::ie8g);
  TIOParamsVals params;
  bool aborted = false;
  const Bytes file = Encode(gray, params, nullptr, &aborted);
  EXPECT_TRUE(aborted);
  EXPECT_TRUE(file.empty());
}

// The image's own alpha is written as 32 bits, also when a palette depth is
// asked for; alpha the image does not carry itself (a full mask given) is
// blended onto white on a copy.
TEST(TgaWrite, TransparentImageKeepsItsAlphaOrIsBlendedOntoWhiteOnACopy) {
  TIEBitmap picture;
  picture.Allocate(2, 1, TIEPixelFormat::ie24RGB);
  *picture.PixelRGB(0, 0) = Blue;
  *picture.PixelRGB(1, 0) = Blue;
  // Alpha values are 0 and 90. With default parameters the image is written with 4 samples.
  picture.AlphaChannel()->SetPixel8(0, 0, 0);
  picture.AlphaChannel()->SetPixel8(1, 0, 90);
  TIOParamsVals params;
  auto r = Read(Encode(picture, params));
  EXPECT_EQ(r->Params.SamplesPerPixel, 4);
  EXPECT_EQ(*r->Bitmap.PixelRGB(0, 0), Blue);
  ASSERT_NE(r->Mask, nullptr);
  EXPECT_EQ(r->Mask->GetPixel(0, 0), 0);
  EXPECT_EQ(r->Mask->GetPixel(1, 0), 90);
  params.BitsPerSample = 8;
  // A palette depth is asked for, yet the image's own alpha still forces 32 bits.
  params.SamplesPerPixel = 1;
  r = Read(Encode(picture, params));
  EXPECT_EQ(r->Params.SamplesPerPixel, 4);
  ASSERT_NE(r->Mask, nullptr);
  EXPECT_EQ(r->Mask->GetPixel(1, 0), 90);
  TIEMask full;
  full.Allocate(2, 1, 8);
  full.Fill(255);
  // Given a full mask, the picture is blended onto white: pixel 0, with alpha 0, becomes White.
  // The checks that follow show that the caller's pixel and alpha are unchanged.
  r = Read(Encode(picture, params, &full));
  EXPECT_EQ(*r->Bitmap.PixelRGB(0, 0), White);
  EXPECT_EQ(*picture.PixelRGB(0, 0), Blue);
  EXPECT_EQ(picture.GetAlpha(0, 0), 0);
}
