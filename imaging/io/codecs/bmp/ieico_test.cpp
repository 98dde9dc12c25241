/*
 * Tests the ICO and CUR codec by building small icon files byte by byte, decoding them through a
 * memory stream and checking the bitmap, mask and parameters that come back. MakeIco lays out the
 * 6-byte directory, one 16-byte entry per image and then each image's 40-byte header and body,
 * filled by the OneBit and ThirtyTwo builders. Read and Write run IEDecodeICO or IEDecodeCUR and
 * IEEncodeICO with a fresh abort flag, reporting success as "flag not set". The tests cover
 * reading, hostile input, writing and round trips, then a shared conformance suite and, where the
 * command-line tools are installed, cross-checks against netpbm, icoutils and ImageMagick.
 */
#include "imaging/io/codecs/bmp/ieico.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "imaging/io/contract/iecodec.h"
#include "imaging/io/contract/ieparams.h"
#include "imaging/io/core/testsupport/conformance.h"
#include "imaging/io/core/testsupport/pam.h"
#include "imaging/io/core/testsupport/xcheck.h"
#include "imaging/model/containers/iemask.h"
#include "imaging/model/pixels/iebitmap.h"
#include "platform/rtl/streams.h"

using enum TIEPixelFormat;

namespace {

using Bytes = std::vector<uint8_t>;

// Appends V little-endian, low byte first; bits above 16 are dropped by the casts.
void P16(Bytes& O, uint32_t V) {
  O.push_back(uint8_t(V));
  O.push_back(uint8_t(V >> 8));
}
// Little-endian 32-bit: the low half goes first, so 0x00010203 becomes 03 02 01 00.
void P32(Bytes& O, uint32_t V) {
  P16(O, V & 0xFFFF);
  P16(O, V >> 16);
}
// Only meaningful on a 24-bit bitmap, because it indexes the row as TRGB triples.
TRGB Px(TIEBitmap& B, int32_t X, int32_t Y) { return static_cast<const TRGB*>(B.ScanLine(Y))[X]; }
// Bits are packed most significant first, so pixel 9 is bit 0x40 of byte 1.
bool Bit(TIEBitmap& B, int32_t X, int32_t Y) {
  return (static_cast<const uint8_t*>(B.ScanLine(Y))[X >> 3] & (0x80 >> (X & 7))) != 0;
}

// One image of a hand-made icon: header fields, the table, XOR and AND rows
// (stored bottom-up as given).
struct TImg {
  // Directory entry bytes: width, height and colour count, where a width or height of 0 stands for
  // 256.
  uint8_t EW, EH, EColors = 0;
  // Entry planes and bit count; in a cursor (type 2) these two fields are read as the hot spot x
  // and y.
  uint16_t EPlanes = 1, EBitCount = 0;
  // Width and height of the image header; the height covers the XOR and AND rows together, hence
  // twice the picture height.
  int32_t BW, BH;
  uint16_t Bits;
  Bytes Body;  // table + XOR + AND
  // Written into the header's size field only; MakeIco always writes a 40-byte header whatever
  // this says.
  uint32_t HeaderSize = 40;
};

// Images are laid out in order after the directory, each entry's size being 40 plus its body. For
// one image the first offset is 6 + 16 = 22.
Bytes MakeIco(const std::vector<TImg>& Images, uint16_t Type = 1) {
  Bytes o;
  P16(o, 0);
  P16(o, Type);
  P16(o, static_cast<uint32_t>(Images.size()));
  uint32_t at = 6 + 16 * static_cast<uint32_t>(Images.size());
  for (const TImg& i : Images) {
    o.push_back(i.EW);
    o.push_back(i.EH);
    o.push_back(i.EColors);
    o.push_back(0);
    P16(o, i.EPlanes);
    P16(o, i.EBitCount);
    // Size in the entry counts the 40 header bytes, never HeaderSize, so a smaller HeaderSize
    // leaves the entry and the data disagreeing.
    P32(o, 40 + static_cast<uint32_t>(i.Body.size()));
    P32(o, at);
    at += 40 + static_cast<uint32_t>(i.Body.size());
  }
  for (const TImg& i : Images) {
    P32(o, i.HeaderSize);
    P32(o, static_cast<uint32_t>(i.BW));
    P32(o, static_cast<uint32_t>(i.BH));
    P16(o, 1);
    P16(o, i.Bits);
    // Compression, image size, both resolutions and both colour counts, all zero, bringing the
    // header to 40 bytes.
    for (int32_t k = 0; k < 6; ++k) P32(o, 0);
    o.insert(o.end(), i.Body.begin(), i.Body.end());
  }
  return o;
}

// A 1-bit 2 × 2 image: XOR rows bottom-up then AND rows bottom-up.
TImg OneBit(uint8_t XorTop, uint8_t XorBottom, uint8_t AndTop, uint8_t AndBottom) {
  // Entry 2 × 2 with 2 colours, 1 plane and 1 bit; header 2 × 4 at 1 bit.
  TImg i{2, 2, 2, 1, 1, 2, 4, 1, {}};
  // Two-entry table in blue, green, red, reserved order: index 0 black, index 1 white.
  Bytes b{0, 0, 0, 0, 255, 255, 255, 0};
  // Each 1-bit row of two pixels takes one byte, padded to four, so the body is 8 + 4 × 4 = 24
  // bytes.
  for (uint8_t v : {XorBottom, XorTop, AndBottom, AndTop}) {
    b.push_back(v);
    b.insert(b.end(), 3, 0);
  }
  i.Body = b;
  return i;
}

// A 32-bit W × H image, every pixel (1, 2, 3) with alpha A; no AND mask.
TImg ThirtyTwo(int32_t W, int32_t H, uint8_t A, uint8_t EW, uint8_t EH) {
  // Entry colour count 0, 1 plane and 32 bits; header height 2 × H although the body holds only
  // the W × H pixels and no AND rows.
  TImg i{EW, EH, 0, 1, 32, W, 2 * H, 32, {}};
  for (int32_t p = 0; p < W * H; ++p) i.Body.insert(i.Body.end(), {1, 2, 3, A});
  return i;
}

struct TResult {
  bool Ok;
  std::unique_ptr<TIEMask> Mask;
};

// Ok is true unless the decoder raised the abort flag; the bitmap, P and the returned mask carry
// everything else.
TResult Read(const Bytes& Data, TIEBitmap& B, TIOParamsVals& P, bool Cursor = false, bool Preview = false) {
  TCustomMemoryStream s;
  s.SetPointer(Data.data(), static_cast<int64_t>(Data.size()));
  std::atomic<bool> abort{false};
  TIECodecProgress progress;
  progress.AbortFlag = &abort;
  TResult r;
  if (Cursor) {
    IEDecodeCUR(&s, &B, P, Preview, progress, r.Mask, false);
  } else {
    IEDecodeICO(&s, &B, P, Preview, progress, r.Mask, false);
  }
  r.Ok = !abort.load();
  return r;
}

// Sizes and Bits go to the encoder as given, so an index of one names the size and depth of one
// written image.
Bytes Write(TIEBitmap& B, TIOParamsVals& P, const std::vector<TIEICOSize>& Sizes, const std::vector<int32_t>& Bits) {
  TMemoryStream s;
  std::atomic<bool> abort{false};
  TIECodecProgress progress;
  progress.AbortFlag = &abort;
  IEEncodeICO(&s, &B, P, progress, Sizes, Bits);
  EXPECT_FALSE(abort.load());
  const auto* p = static_cast<const uint8_t*>(s.Memory());
  return Bytes(p, p + s.Size());
}

void MakeRGB(TIEBitmap& B, int32_t W, int32_t H) {
  B.Allocate(W, H, ie24RGB);
  // First component splits on the column half, second on the row half, third on the checkerboard
  // parity, giving 2 × 2 × 2 = 8 colours.
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      *B.PixelRGB(x, y) = TRGB{static_cast<uint8_t>(x < W / 2 ? 200 : 10), static_cast<uint8_t>(y < H / 2 ? 30 : 220),
                               static_cast<uint8_t>((x + y) % 2 ? 90 : 160)};
}

// ---- Reading ------------------------------------------------------------------------------
TEST(Ico, SizeFromEntryOrHeader) {
  const struct {
    uint8_t EW, EH;
    int32_t BW, BH;
    int32_t W, H;
  } cases[] = {{32, 32, 48, 96, 48, 48},   {0, 0, 256, 512, 256, 256}, {16, 16, 16, 32, 16, 16},
               {32, 32, 4096, 64, 32, 32}, {16, 16, 16, 64, 16, 32},   {32, 32, 24, 48, 24, 24}};
  for (const auto& c : cases) {
    TIEBitmap b;
    TIOParamsVals p;
    // The unmodified image is read first, in preview mode, as a baseline that must succeed.
    ASSERT_TRUE(Read(MakeIco({ThirtyTwo(1, 1, 255, c.EW, c.EH)}), b, p, false, true).Ok);
    TImg img = ThirtyTwo(1, 1, 255, c.EW, c.EH);
    img.BW = c.BW;
    img.BH = c.BH;
    ASSERT_TRUE(Read(MakeIco({img}), b, p, false, true).Ok);
    EXPECT_EQ(p.Width, c.W);
    EXPECT_EQ(p.Height, c.H);
    EXPECT_EQ(p.BitsPerSample, 8);
    EXPECT_EQ(p.SamplesPerPixel, 4);
  }
}

TEST(Ico, OneBitTransparencyDependsOnBackground) {
  // Top row: XOR 0 and 1, both transparent; bottom row opaque XOR 1, 0.
  const Bytes ico = MakeIco({OneBit(0x40, 0x80, 0xC0, 0x00)});
  TIEBitmap b;
  TIOParamsVals p;
  TResult r = Read(ico, b, p);
  ASSERT_TRUE(r.Ok);
  // A 1-bit icon stays 1-bit, with transparency given separately as a mask.
  ASSERT_EQ(b.PixelFormat(), ie1g);
  EXPECT_TRUE(Bit(b, 0, 0));   // transparent, XOR 0: white
  EXPECT_FALSE(Bit(b, 1, 0));  // transparent, XOR 1: black
  EXPECT_TRUE(Bit(b, 0, 1));
  EXPECT_FALSE(Bit(b, 1, 1));
  ASSERT_TRUE(r.Mask);
  EXPECT_EQ(r.Mask->GetPixel(0, 0), 0);
  EXPECT_EQ(r.Mask->GetPixel(0, 1), 255);

  // With another background the transparent pixels come out with the other value: XOR 0 reads
  // black and XOR 1 reads white.
  p.ICOBackground = TRGB{0, 0, 255};
  ASSERT_TRUE(Read(ico, b, p).Ok);
  EXPECT_FALSE(Bit(b, 0, 0));
  EXPECT_TRUE(Bit(b, 1, 0));
}

TEST(Ico, FullAlphaDropsTheIconMaskButNotTheCursors) {
  const Bytes opaque = MakeIco({ThirtyTwo(2, 2, 255, 2, 2)});
  TIEBitmap b;
  TIOParamsVals p;
  TResult r = Read(opaque, b, p);
  ASSERT_TRUE(r.Ok);
  EXPECT_FALSE(r.Mask);
  EXPECT_EQ(Px(b, 1, 1), (TRGB{1, 2, 3}));
  // Any alpha below 255 keeps the mask, whose values are the alpha bytes themselves.
  r = Read(MakeIco({ThirtyTwo(2, 2, 7, 2, 2)}), b, p);
  ASSERT_TRUE(r.Mask);
  EXPECT_EQ(r.Mask->GetPixel(1, 0), 7);

  // The same opaque 1-bit image as a cursor keeps its mask, with the hot spot.
  TImg cur = OneBit(0, 0, 0, 0);
  // Planes 5 and bit count 9 are not a real depth here; the cursor reader returns them as the hot
  // spot.
  cur.EPlanes = 5;
  cur.EBitCount = 9;
  r = Read(MakeIco({cur}, 2), b, p, true);
  ASSERT_TRUE(r.Ok);
  ASSERT_TRUE(r.Mask);
  EXPECT_EQ(p.CURXHotSpot, 5);
  EXPECT_EQ(p.CURYHotSpot, 9);
}

// A 32-bit cursor (hot spot 0, 0) reads like a 32-bit icon, keeping its mask.
TEST(Ico, ThirtyTwoBitCursor) {
  TImg cur = ThirtyTwo(2, 2, 7, 2, 2);
  cur.EPlanes = 0;
  cur.EBitCount = 0;
  TIEBitmap b;
  TIOParamsVals p;
  TResult r = Read(MakeIco({cur}, 2), b, p, true);
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(Px(b, 1, 1), (TRGB{1, 2, 3}));
  ASSERT_TRUE(r.Mask);
  EXPECT_EQ(r.Mask->GetPixel(1, 0), 7);
  EXPECT_EQ(p.CURXHotSpot, 0);
  EXPECT_EQ(p.CURYHotSpot, 0);
  EXPECT_EQ(p.SamplesPerPixel, 4);
}

TEST(Ico, TwentyImagesFillSixteenSizes) {
  std::vector<TImg> images;
  // Entry widths 1 to 20 tell the images apart; the header width stays 1.
  for (int32_t i = 0; i < 20; ++i) images.push_back(ThirtyTwo(1, 1, 255, static_cast<uint8_t>(i + 1), 1));
  images[18] = ThirtyTwo(3, 1, 255, 3, 1);
  // A zero entry bit count with a zero colour count is expected to be reported as 24.
  images[15].EBitCount = 0;
  TIEBitmap b;
  TIOParamsVals p;
  p.ICOImageIndex = 18;
  ASSERT_TRUE(Read(MakeIco(images), b, p).Ok);
  EXPECT_EQ(b.Width(), 3);
  EXPECT_EQ(p.ICOSizes[15].Width, 16);
  EXPECT_EQ(p.ICOBitCounts[15], 24);  // entry bit count 0, colour count 0
  p.ICOImageIndex = 20;               // no such image: a failed load
  TIEBitmap untouched;
  // An index one past the last image must fail and leave the bitmap empty.
  EXPECT_FALSE(Read(MakeIco(images), untouched, p).Ok);
  EXPECT_TRUE(untouched.IsEmpty());
}

TEST(Ico, HostileEntriesSetTheFlag) {
  const Bytes good = MakeIco({OneBit(0, 0, 0, 0)});
  struct TCase {
    const char* Name;
    Bytes Data;
    bool Cursor;
  };
  std::vector<TCase> cases;
  Bytes far = good;
  // Byte 18 is the low byte of the first entry's image offset; 255 lies beyond the 86-byte file
  // (22 + 40 + 24).
  far[18] = 0xFF;  // offset far past the end
  cases.push_back({"offset", far, false});
  Bytes cut(good.begin(), good.end() - 3);
  cases.push_back({"truncated", cut, false});
  TImg core = OneBit(0, 0, 0, 0);
  // The header claims 12 bytes while 40 are written, so its fields and the data no longer match.
  core.HeaderSize = 12;
  cases.push_back({"header size", MakeIco({core}), false});
  TImg nobits = OneBit(0, 0, 0, 0);
  nobits.Bits = 0;
  nobits.EColors = 0;
  nobits.EBitCount = 0;
  cases.push_back({"no bit count", MakeIco({nobits}), false});
  TImg sixteen = ThirtyTwo(2, 2, 0, 2, 2);
  sixteen.Bits = 16;
  cases.push_back({"16 bits", MakeIco({sixteen}), false});
  // A cursor directory with a count of 0 and nothing after it.
  cases.push_back({"cursor without images", MakeIco({}, 2), true});
  // A size its few bytes could never fill, refused before the mask is made.
  TImg tall = OneBit(0, 0, 0, 0);
  tall.EW = 1;
  tall.EH = 0;
  tall.BW = 1;
  // Entry height 0 defers to the header, whose height halves to 343932930 rows of one pixel, far
  // more than the body's bytes.
  tall.BH = 2 * 343932930;
  cases.push_back({"cursor taller than its data", MakeIco({tall}, 2), true});
  cases.push_back({"empty", Bytes{}, false});
  for (const auto& c : cases) {
    TIEBitmap b;
    TIOParamsVals p;
    EXPECT_FALSE(Read(c.Data, b, p, c.Cursor).Ok) << c.Name;
  }
  // A size too large to hold is refused in the words every reader uses.
  TImg wide = tall;
  wide.EW = 0;
  // 100000 × 30000 must fail with the same too-large message text that IETooLargeText builds for
  // "CUR".
  wide.BW = 100000;
  wide.BH = 2 * 30000;
  TIEBitmap b;
  TIOParamsVals p;
  EXPECT_FALSE(Read(MakeIco({wide}, 2), b, p, true).Ok);
  EXPECT_EQ(p.LoadFailure, IETooLargeText("CUR", 100000, 30000));
}

TEST(Ico, CursorColourCountsAreBounded) {
  // A 4-bit cursor whose entry claims 2 colours: a table of 2 entries, the
  // other 14 indexes black; 255 means 256 but is cut to 2^4.
  for (uint8_t claimed : {2, 255}) {
    // Entry 2 × 1 with the claimed colour count and hot spot 0, 0; header 2 × 2 at 4 bits.
    TImg i{2, 1, claimed, 0, 0, 2, 2, 4, {}};
    // For 255 a full table of 16 entries is stored, each entry c having c × 10 in its first
    // component.
    const int32_t stored = claimed == 2 ? 2 : 16;
    for (int32_t c = 0; c < stored; ++c) i.Body.insert(i.Body.end(), {uint8_t(c * 10), 0, 0, 0});
    i.Body.insert(i.Body.end(), {0x1F, 0, 0, 0, 0, 0, 0, 0});  // pixels 1 and 15, then the AND row
    TIEBitmap b;
    TIOParamsVals p;
    ASSERT_TRUE(Read(MakeIco({i}, 2), b, p, true).Ok) << int(claimed);
    EXPECT_EQ(p.PaletteCount(), 16);
    EXPECT_EQ(Px(b, 0, 0), (TRGB{10, 0, 0}));
    // Index 15 lies past a 2-entry table and is expected black; with 16 stored entries it reads 15
    // × 10 = 150.
    EXPECT_EQ(Px(b, 1, 0), (claimed == 2 ? TRGB{} : TRGB{150, 0, 0}));
  }
}

// ---- Writing -------------------------------------------------------------------------------
TEST(Ico, WriterEntryBytes) {
  TIEBitmap src;
  MakeRGB(src, 100, 50);
  TIOParamsVals p;
  // The 256 size is written as 0 in the entry; the 8-bit entry carries 255 in its colour-count
  // byte.
  const Bytes ico = Write(src, p, {{64, 64}, {256, 256}, {16, 16}}, {8, 32, 24});
  EXPECT_EQ(Bytes(ico.begin(), ico.begin() + 6), (Bytes{0, 0, 1, 0, 3, 0}));
  const uint8_t* e = &ico[6];
  EXPECT_EQ(Bytes(e, e + 8), (Bytes{64, 64, 255, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Bytes(e + 16, e + 24), (Bytes{0, 0, 0, 0, 1, 0, 32, 0}));
  EXPECT_EQ(Bytes(e + 32, e + 40), (Bytes{16, 16, 0, 0, 1, 0, 24, 0}));
  // Low 16 bits of the first image's offset, enough in a file this small to find its header.
  const uint32_t at = e[12] | (e[13] << 8);
  EXPECT_EQ(ico[at + 8], 128);  // biHeight = 2 × 64
  TCustomMemoryStream s;
  s.SetPointer(ico.data(), static_cast<int64_t>(ico.size()));
  EXPECT_TRUE(IETestICO(&s));
  EXPECT_FALSE(IETestCUR(&s));
  EXPECT_EQ(IEICOImageCount(&s), 3);
  TIEBitmap b;
  for (int32_t i = 0; i < 3; ++i) {
    p.ICOImageIndex = i;
    ASSERT_TRUE(Read(ico, b, p).Ok);
  }
  EXPECT_EQ(b.Width(), 16);
}

TEST(Ico, RoundTripsKeepPixelsAndTransparency) {
  TIEBitmap src;
  MakeRGB(src, 6, 4);  // 8 colours: exact in 4 and 8 bits
  src.AlphaChannel()->Fill(255);
  src.SetAlpha(5, 0, 0);
  for (int32_t depth : {4, 8, 24, 32}) {
    SCOPED_TRACE(depth);
    TIOParamsVals p;
    const Bytes ico = Write(src, p, {{6, 4}}, {depth});
    TIEBitmap b;
    TResult r = Read(ico, b, p);
    ASSERT_TRUE(r.Ok);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 6; ++x) {
        // The fully transparent pixel's colour is only checked at 24 and 32 bits.
        if (x == 5 && y == 0 && depth != 24 && depth != 32) continue;
        ASSERT_EQ(Px(b, x, y), Px(src, x, y)) << x << "," << y;
      }
    if (depth == 24) {
      // A 24-bit write is expected to come back without any mask.
      EXPECT_FALSE(r.Mask);
    } else {
      ASSERT_TRUE(r.Mask);
      EXPECT_EQ(r.Mask->GetPixel(5, 0), 0);
      EXPECT_EQ(r.Mask->GetPixel(4, 0), 255);
    }
  }
  // 1 bit from a 24-bit image: converted first.
  TIOParamsVals p;
  TIEBitmap bw;
  bw.Allocate(9, 2, ie1g);
  // 0xA0 sets bits 0x80 and 0x20, pixels 0 and 2 of the top row.
  static_cast<uint8_t*>(bw.ScanLine(0))[0] = 0xA0;
  const Bytes ico = Write(bw, p, {{9, 2}}, {1});
  TIEBitmap b;
  ASSERT_TRUE(Read(ico, b, p).Ok);
  ASSERT_EQ(b.PixelFormat(), ie1g);
  for (int32_t x = 0; x < 9; ++x) EXPECT_EQ(Bit(b, x, 0), x == 0 || x == 2);
}

// Another size is resampled from a copy: the resampler paints transparent
// pixels grey, which the caller's picture, and the next file written from
// it, must not get.
TEST(Ico, ResamplingLeavesTheCallersPictureAlone) {
  const TRGB red{0, 0, 255};
  TIEBitmap src;
  MakeRGB(src, 8, 8);
  src.AlphaChannel()->Fill(255);
  *src.PixelRGB(2, 3) = red;
  src.SetAlpha(2, 3, 0);
  TIOParamsVals p;
  // An 8 × 8 source written at 64 × 64 goes through the resampler; the source's colour and alpha
  // at 2, 3 are checked afterwards.
  Write(src, p, {{64, 64}}, {32});
  EXPECT_EQ(Px(src, 2, 3), red);
  EXPECT_EQ(src.GetAlpha(2, 3), 0);
  TIEBitmap b;
  // Written at its own size, the transparent red pixel must read back red.
  ASSERT_TRUE(Read(Write(src, p, {{8, 8}}, {32}), b, p).Ok);
  EXPECT_EQ(Px(b, 2, 3), red);
}

// ---- Conformance ---------------------------------------------------------------------------
void ReadIcoForSuite(TStream* S, TIEBitmap* B, TIOParamsVals& P, TIECodecProgress& Pr, bool Preview) {
  std::unique_ptr<TIEMask> mask;
  // The suite's preview flag is passed to the decoder both as its preview flag and as its last
  // argument.
  IEDecodeICO(S, B, P, Preview, Pr, mask, Preview);
}
void ReadCurForSuite(TStream* S, TIEBitmap* B, TIOParamsVals& P, TIECodecProgress& Pr, bool Preview) {
  std::unique_ptr<TIEMask> mask;
  IEDecodeCUR(S, B, P, Preview, Pr, mask, Preview);
}

TIECodecConformanceCase IcoCase(bool Cursor) {
  TIECodecConformanceCase c;
  c.Name = Cursor ? "Cur" : "Ico";
  c.Read = Cursor ? ReadCurForSuite : ReadIcoForSuite;
  // Entry 4 × 3 with planes 0 and bit count 8, which a cursor takes as hot spot 0, 8; header 4 × 6
  // at 8 bits.
  TImg i{4, 3, 0, 0, 8, 4, 6, 8, {}};
  // A full 256-entry table, entry k being (k, 255 − k, 7).
  for (int32_t k = 0; k < 256; ++k) i.Body.insert(i.Body.end(), {uint8_t(k), uint8_t(255 - k), 7, 0});
  // Four 8-bit indexes per row need no padding: 12 bytes for the 3 rows.
  for (int32_t k = 0; k < 12; ++k) i.Body.push_back(uint8_t(k * 20));
  // Three AND rows of 4 zero bytes each, so every pixel is opaque.
  i.Body.insert(i.Body.end(), 12, 0);
  c.Valid = MakeIco({i}, Cursor ? 2 : 1);
  c.Width = 4;
  c.Height = 3;
  c.BitsPerSample = 8;
  c.SamplesPerPixel = 1;
  // A file cut short may either abort or yield a partial image.
  c.CutOutcome = TIECutOutcome::AbortOrPartial;
  return c;
}

INSTANTIATE_TEST_SUITE_P(Ico, TIECodecConformance, ::testing::Values(IcoCase(false), IcoCase(true)),
                         IECodecConformanceName);

// ---- Cross-checks ------------------------------------------------------------------------------
TEST(IcoXcheck, ToolsReadOursAndWeReadTheirs) {
  IE_REQUIRE_TOOL("winicontopam", "netpbm");
  IE_REQUIRE_TOOL("pamtowinicon", "netpbm");
  IE_REQUIRE_TOOL("icotool", "icoutils");
  IE_REQUIRE_TOOL("convert", "imagemagick");
  TIETempDir dir;
  TIEBitmap src;
  MakeRGB(src, 32, 32);
  src.AlphaChannel()->Fill(255);
  // Row 3 is made fully transparent to show up in the other tools' AND plane.
  for (int32_t x = 0; x < 32; ++x) src.SetAlpha(x, 3, 0);
  TIOParamsVals p;
  const std::string ours = dir.File("ours.ico");
  // Two 32 × 32 images, at 32 and at 8 bits, so the listing must show both depths.
  ASSERT_TRUE(IEWriteBytesFile(ours, Write(src, p, {{32, 32}, {32, 32}}, {32, 8})));

  const TIEToolRun list = IERunTool({"icotool", "-l", ours});
  ASSERT_EQ(list.ExitStatus, 0);
  const std::string text(list.Output.begin(), list.Output.end());
  EXPECT_NE(text.find("--width=32 --height=32 --bit-depth=32"), std::string::npos) << text;
  EXPECT_NE(text.find("--bit-depth=8"), std::string::npos) << text;

  const TIEToolRun pam = IERunTool({"winicontopam", "-andmasks", ours});
  ASSERT_EQ(pam.ExitStatus, 0);
  TPamImage img;
  ASSERT_TRUE(ParsePam(pam.Output, img));
  ASSERT_EQ(img.Width, 32);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) {
      const TRGB s = Px(src, x, y);
      ASSERT_EQ(img.At(x, y, 0), s.r);
      ASSERT_EQ(img.At(x, y, 2), s.b);
      // In the PAM output the last plane is the AND mask, and only row 3 may be 0.
      ASSERT_EQ(img.At(x, y, img.Depth - 1) == 0, y == 3) << x << "," << y;  // AND plane: 0 = transparent
    }

  // Theirs: pamtowinicon and a multi-size icon whose 256-pixel entry is PNG.
  TIEBitmap opaque;
  MakeRGB(opaque, 32, 32);
  const std::string ppm = dir.File("src.ppm");
  ASSERT_TRUE(IEWriteBytesFile(ppm, FormatPnmOf(BitmapToPam(opaque))));
  const TIEToolRun win = IERunTool({"pamtowinicon"}, ppm);
  ASSERT_EQ(win.ExitStatus, 0);
  TIEBitmap b;
  TIOParamsVals q;
  ASSERT_TRUE(Read(win.Output, b, q).Ok);
  // Compared with src, which MakeRGB filled with the same 32 × 32 pattern as opaque.
  EXPECT_EQ(Px(b, 7, 9), Px(src, 7, 9));

  const std::string png = dir.File("src.png");
  ASSERT_EQ(IERunTool({"convert", ppm, png}).ExitStatus, 0);
  const std::string multi = dir.File("multi.ico");
  // Writes four sizes into one icon; index 3 is the 256 size, whose width the last read checks.
  ASSERT_EQ(IERunTool({"convert", png, "-define", "icon:auto-resize=16,32,48,256", multi}).ExitStatus, 0);
  Bytes data;
  ASSERT_TRUE(IEReadBytesFile(multi, data));
  for (int32_t i = 0; i < 4; ++i) {
    TIOParamsVals r;
    r.ICOImageIndex = i;
    ASSERT_TRUE(Read(data, b, r).Ok) << i;
    EXPECT_GT(b.Width(), 0);
  }
  EXPECT_EQ(b.Width(), 256);
}

}  // namespace
