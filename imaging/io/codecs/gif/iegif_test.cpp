#include "imaging/io/codecs/gif/iegif.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include "imaging/io/codecs/gif/gif_testing.h"
#include "imaging/io/codecs/gif/lzw/giflzw_testing.h"
#include "imaging/io/contract/iecodec.h"
#include "imaging/io/core/testsupport/allocpeak.h"
#include "imaging/io/core/testsupport/conformance.h"
#include "imaging/io/core/testsupport/pam.h"
#include "imaging/io/core/testsupport/xcheck.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"

using namespace giftest;

namespace {

const std::vector<TRgb3> kColors4 = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
const std::vector<TRgb3> kBlackWhite = {{0, 0, 0}, {255, 255, 255}};

Bytes Ramp(int32_t Width, int32_t Height, int32_t Modulo) {
  Bytes v(static_cast<size_t>(Width) * Height);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>((i * 7 + i / 5) % static_cast<size_t>(Modulo));
  return v;
}

TRGB Px(TIEBitmap& B, int32_t X, int32_t Y) { return static_cast<const TRGB*>(B.ScanLine(Y))[X]; }
TRGB Rgb(const TRgb3& C) { return TRGB{C.b, C.g, C.r}; }
bool Bit(TIEBitmap& B, int32_t X, int32_t Y) {
  return (static_cast<const uint8_t*>(B.ScanLine(Y))[X >> 3] >> (7 - (X & 7))) & 1;
}

// ---- Conformance ------------------------------------------------------------------

TIECodecConformanceCase ColourCase(bool Interlaced) {
  TIECodecConformanceCase c;
  c.Name = Interlaced ? "Gif4ColoursInterlaced" : "Gif4Colours";
  c.Read = ReadGifForSuite;
  const Bytes idx = Ramp(7, 5, 4);
  c.Valid = TGifBuilder(7, 5, kColors4).Control(0, 0, 0).Image(0, 0, 7, 5, idx, Interlaced).Done();
  c.Width = 7;
  c.Height = 5;
  c.BitsPerSample = 2;
  c.SamplesPerPixel = 1;
  c.CheckFull = [idx](TIEBitmap& B, TIOParamsVals&) {
    ASSERT_EQ(B.PixelFormat(), TIEPixelFormat::ie24RGB);
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 7; ++x) EXPECT_EQ(Px(B, x, y), Rgb(kColors4[idx[static_cast<size_t>(y * 7 + x)]]));
  };
  return c;
}

TIECodecConformanceCase BlackWhiteCase() {
  TIECodecConformanceCase c;
  c.Name = "Gif1Bit";
  c.Read = ReadGifForSuite;
  const Bytes idx = Ramp(9, 3, 2);
  c.Valid = TGifBuilder(9, 3, kBlackWhite).Image(0, 0, 9, 3, idx, false, {}, 1).Done();
  c.Width = 9;
  c.Height = 3;
  c.BitsPerSample = 1;
  c.SamplesPerPixel = 1;
  c.CheckFull = [idx](TIEBitmap& B, TIOParamsVals&) {
    ASSERT_EQ(B.PixelFormat(), TIEPixelFormat::ie1g);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 9; ++x) EXPECT_EQ(Bit(B, x, y), idx[static_cast<size_t>(y * 9 + x)] != 0);
  };
  return c;
}

INSTANTIATE_TEST_SUITE_P(Gif, TIECodecConformance,
                         ::testing::Values(ColourCase(false), ColourCase(true), BlackWhiteCase()),
                         IECodecConformanceName);

// ---- Reader ---------------------------------------------------------------------------

// Three frames: 0 global table with a control extension and a comment, 1
// with a local table and a transparent index in use, 2 interlaced.
Bytes ThreeFrames() {
  const std::vector<TRgb3> local = {{10, 20, 30}, {40, 50, 60}};
  return TGifBuilder(8, 6, kColors4, "GIF89a", 2)
      .Control(0x04, 10, 3)
      .Comment({"first", std::string("\0z", 2), "two"})  // text up to a zero byte
      .Image(0, 0, 4, 3, Ramp(4, 3, 4))
      .Control(0x09, 20, 1)
      .Image(2, 1, 3, 2, {0, 1, 0, 1, 1, 0}, false, local)
      .Comment({"last"})
      .Image(1, 2, 2, 5, Ramp(2, 5, 4), true)
      .Done();
}

TEST(GifReader, FrameSelection) {
  const Bytes file = ThreeFrames();
  const struct {
    int32_t Index;
    int32_t Width, Height, XPos, YPos, Delay, Disposal;
    bool Interlaced;
    bool MaskExpected;
  } cases[] = {
      {0, 4, 3, 0, 0, 10, 1, false, false},
      {1, 3, 2, 2, 1, 20, 2, false, true},
      {2, 2, 5, 1, 2, 0, 0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Index);
    TIEBitmap bitmap;
    TIOParamsVals params;
    params.GIFImageIndex = c.Index;
    const TReadResult r = ReadGif(file, bitmap, params);
    EXPECT_FALSE(r.Aborted);
    EXPECT_EQ(r.FrameCount, 3);
    EXPECT_EQ(params.GIFImageCount, 3);
    EXPECT_EQ(bitmap.Width(), c.Width);
    EXPECT_EQ(bitmap.Height(), c.Height);
    EXPECT_EQ(params.GIFXPos, c.XPos);
    EXPECT_EQ(params.GIFYPos, c.YPos);
    EXPECT_EQ(params.GIFDelayTime, c.Delay);
    EXPECT_EQ(params.GIFDisposal, c.Disposal);
    EXPECT_EQ(params.GIFInterlaced, c.Interlaced);
    EXPECT_FALSE(params.GIFTransparent);  // the mask carries it
    EXPECT_EQ(r.Mask != nullptr, c.MaskExpected);
    EXPECT_EQ(params.GIFScreenWidth, 8);
    EXPECT_EQ(params.GIFScreenHeight, 6);
    EXPECT_EQ(params.GIFBackground, Rgb(kColors4[2]));
    // Comments of every frame, empty sub-blocks left out.
    ASSERT_EQ(params.GIFComments.Count(), 3);
    EXPECT_EQ(params.GIFComments.Strings(2), "last");
  }

  // Frame 1: its local table and its mask.
  TIEBitmap bitmap;
  TIOParamsVals params;
  params.GIFImageIndex = 1;
  TReadResult r = ReadGif(file, bitmap, params);
  EXPECT_EQ(Px(bitmap, 0, 0), (TRGB{30, 20, 10}));
  EXPECT_EQ(params.GIFTransparentColor, (TRGB{60, 50, 40}));
  ASSERT_TRUE(r.Mask);
  EXPECT_EQ(r.Mask->GetPixel(0, 0), 255);
  EXPECT_EQ(r.Mask->GetPixel(1, 0), 0);
  EXPECT_EQ(r.Mask->GetPixel(0, 1), 0);

  // Past the last frame: no pixels, no flag, the counts set.
  TIEBitmap untouched;
  TIOParamsVals past;
  past.GIFImageIndex = 5;
  r = ReadGif(file, untouched, past);
  EXPECT_FALSE(r.Aborted);
  EXPECT_TRUE(untouched.IsEmpty());
  EXPECT_EQ(r.FrameCount, 3);
  EXPECT_EQ(past.GIFImageCount, 3);
}

TEST(GifReader, PaletteRulesAndPixelFormats) {
  const std::vector<TRgb3> whiteBlack = {{255, 255, 255}, {0, 0, 0}};
  const std::vector<TRgb3> nearBlack = {{0, 0, 1}, {255, 255, 255}};
  const struct {
    const char* Name;
    std::vector<TRgb3> Table;
    bool Native;
    TIEPixelFormat Format;
  } cases[] = {
      {"black white", kBlackWhite, false, TIEPixelFormat::ie1g},
      {"black white native", kBlackWhite, true, TIEPixelFormat::ie1g},
      {"white black", whiteBlack, false, TIEPixelFormat::ie24RGB},
      {"almost black", nearBlack, false, TIEPixelFormat::ie24RGB},
      {"white black native", whiteBlack, true, TIEPixelFormat::ie8p},
      {"four colours native", kColors4, true, TIEPixelFormat::ie8p},
  };
  const Bytes idx = Ramp(9, 2, 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TIEBitmap bitmap;
    TIOParamsVals params;
    params.NativePixelFormat = c.Native;
    ReadGif(TGifBuilder(9, 2, c.Table).Image(0, 0, 9, 2, idx).Done(), bitmap, params);
    ASSERT_EQ(bitmap.PixelFormat(), c.Format);
    EXPECT_EQ(params.PaletteCount(), static_cast<int32_t>(c.Table.size()));
    EXPECT_EQ(params.BitsPerSample, c.Table.size() == 2 ? 1 : 2);
    for (int32_t x = 0; x < 9; ++x) {
      const uint8_t i = idx[static_cast<size_t>(x)];
      if (c.Format == TIEPixelFormat::ie1g) {
        EXPECT_EQ(Bit(bitmap, x, 0), i == 1) << x;  // the ninth pixel too
      } else if (c.Format == TIEPixelFormat::ie8p) {
        EXPECT_EQ(bitmap.GetPixel8(x, 0), i);
      } else {
        EXPECT_EQ(Px(bitmap, x, 0), Rgb(c.Table[i]));
      }
    }
    if (c.Format == TIEPixelFormat::ie8p) {
      TRGB entry;
      bitmap.GetPaletteColor(1, entry);
      EXPECT_EQ(entry, Rgb(c.Table[1]));
      EXPECT_EQ(bitmap.QuantizeColors(), static_cast<int32_t>(c.Table.size()));
    }
  }

  // Indexes past a two-entry table take its last entry; without any table
  // every colour is black.
  TIEBitmap bitmap;
  TIOParamsVals params;
  ReadGif(TGifBuilder(3, 1, whiteBlack).Image(0, 0, 3, 1, {0, 1, 200}).Done(), bitmap, params);
  EXPECT_EQ(Px(bitmap, 2, 0), (TRGB{0, 0, 0}));
  EXPECT_EQ(Px(bitmap, 0, 0), (TRGB{255, 255, 255}));
  TIEBitmap untabled;
  TIOParamsVals p2;
  const TReadResult r = ReadGif(TGifBuilder(3, 1, {}).Image(0, 0, 3, 1, {0, 1, 7}).Done(), untabled, p2);
  EXPECT_FALSE(r.Aborted);
  for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(Px(untabled, x, 0), (TRGB{0, 0, 0}));
}

TEST(GifReader, MaskRules) {
  const Bytes idx = {0, 1, 2, 3, 0, 1};
  const struct {
    const char* Name;
    bool HasControl;
    uint8_t Flags;
    uint8_t TransIndex;
    bool NoMask;
    int32_t TransparentPixels;  // -1: no mask
  } cases[] = {
      {"no control extension", false, 0, 0, false, -1},
      {"transparent index used", true, 1, 1, false, 2},
      {"transparent index unused", true, 1, 3 + 4, false, -1},
      {"flag clear", true, 0, 1, false, -1},
      {"no mask asked", true, 1, 1, true, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TGifBuilder b(3, 2, kColors4);
    if (c.HasControl) b.Control(c.Flags, 0, c.TransIndex);
    TIEBitmap bitmap;
    TIOParamsVals params;
    const TReadResult r = ReadGif(b.Image(0, 0, 3, 2, idx).Done(), bitmap, params, false, c.NoMask);
    EXPECT_FALSE(params.GIFTransparent);
    if (c.TransparentPixels < 0) {
      EXPECT_FALSE(r.Mask);
      continue;
    }
    ASSERT_TRUE(r.Mask);
    int32_t zeros = 0;
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 3; ++x) zeros += r.Mask->GetPixel(x, y) == 0;
    EXPECT_EQ(zeros, c.TransparentPixels);
  }
}

TEST(GifReader, DamagedStreamsSetTheFlag) {
  const Bytes good = TGifBuilder(4, 2, kColors4).Image(0, 0, 4, 2, Ramp(4, 2, 4)).Done();
  Bytes badCode = good;
  badCode[13 + 12 + 10] = 12;  // code size past 9
  const std::string cut = "the GIF file is cut short";
  const struct {
    const char* Name;
    Bytes Data;
    std::string Failure;
  } cases[] = {
      // The file ends before a frame: cut short, wherever in its head.
      {"header cut", Bytes(good.begin(), good.begin() + 10), cut},
      {"header only", Bytes(good.begin(), good.begin() + 13), cut},
      {"table cut", Bytes(good.begin(), good.begin() + 13 + 5), cut},
      {"header and table only", Bytes(good.begin(), good.begin() + 13 + 12), cut},
      {"descriptor cut", Bytes(good.begin(), good.begin() + 13 + 12 + 4), cut},
      {"no frame at all", TGifBuilder(4, 2, kColors4).Comment({"x"}).Done(), ""},
      {"bad code size", badCode, ""},
      {"empty frame", TGifBuilder(4, 2, kColors4).Image(0, 0, 0, 0, {}).Done(), ""},
      // A code size and the terminator: no LZW data at all.
      {"frame without image data", TGifBuilder(4, 2, kColors4).Raw({0x2C, 0, 0, 0, 0, 4, 0, 2, 0, 0, 2, 0}).Done(), ""},
  };
  for (const auto& c : cases) {
    TIEBitmap bitmap;
    TIOParamsVals params;
    EXPECT_TRUE(ReadGif(c.Data, bitmap, params).Aborted) << c.Name;
    EXPECT_EQ(params.LoadFailure, c.Failure) << c.Name;
  }
  // A decoder hook that fails.
  TIEBitmap bitmap;
  TIOParamsVals params;
  params.GIFLZWDecoder = [](TStream*, int32_t, int32_t, bool, uint8_t*) { return TIEGIFLZWEnd::geWhole; };
  EXPECT_TRUE(ReadGif(good, bitmap, params).Aborted);
}

// A file cut anywhere in its image data gives the pixels decoded before the
// cut and says the picture was cut short, also when only its terminator is
// lost; the whole file says nothing.
TEST(GifReader, ImageDataCutShortIsAPartPicture) {
  const Bytes idx = Ramp(64, 48, 4);
  const Bytes whole = TGifBuilder(64, 48, kColors4).Image(0, 0, 64, 48, idx).Done();
  const size_t data = 13 + 12 + 10 + 1;     // header, table, descriptor, code size
  const size_t dataEnd = whole.size() - 2;  // before the terminator and the trailer
  const struct {
    size_t Size;
    TIELoadDamage Damage;
    int32_t RowsDecoded;  // at least
  } cases[] = {
      {data + 8, TIELoadDamage::ldCutShort, 0},
      {(data + dataEnd) / 2, TIELoadDamage::ldCutShort, 1},
      {dataEnd - 3, TIELoadDamage::ldCutShort, 40},
      {dataEnd, TIELoadDamage::ldCutShort, 48},  // only the terminator and trailer lost
      {whole.size(), TIELoadDamage::ldNone, 48},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Size);
    TIEBitmap bitmap;
    TIOParamsVals params;
    ASSERT_FALSE(ReadGif(Bytes(whole.begin(), whole.begin() + long(c.Size)), bitmap, params).Aborted);
    EXPECT_EQ(params.LoadDamage, c.Damage);
    ASSERT_EQ(bitmap.Width(), 64);
    EXPECT_EQ(Px(bitmap, 0, 0), Rgb(kColors4[idx[0]]));
    for (int32_t y = 0; y < c.RowsDecoded; ++y)
      for (int32_t x = 0; x < 64; ++x)
        ASSERT_EQ(Px(bitmap, x, y), Rgb(kColors4[idx[size_t(y * 64 + x)]])) << x << "," << y;
  }
}

// A file cut inside its blocks, or after a control extension: the frames
// whose data begins in it are counted and read as in the whole file, and the
// reader says that pages may be missing after them. Cut where a frame ends
// it is a file without its trailer, whole as far as anything can tell; cut
// in the data of its first frame, it is that picture cut short.
TEST(GifReader, ACutFileCountsItsFramesAndSaysPagesAreMissing) {
  const Bytes netscape = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
  TGifBuilder b(6, 4, kColors4);
  b.Control(0x04, 5, 0).Image(0, 0, 6, 4, Ramp(6, 4, 4));
  const size_t end0 = b.Current().size();
  b.Raw(netscape);
  const size_t app = end0 + 5;  // inside the application extension
  const size_t control1 = b.Current().size();
  b.Control(0x01, 5, 2).Comment({"one", "two"});
  const size_t comment = b.Current().size() - 6;
  const size_t desc1 = b.Current().size();
  b.Image(1, 1, 3, 2, {0, 1, 2, 3, 2, 1});
  const size_t desc2 = b.Current().size();
  b.Image(0, 0, 6, 4, Ramp(6, 4, 3), false, {}, 2);
  const size_t end2 = b.Current().size();
  b.Image(2, 0, 2, 2, {3, 3, 3, 3});
  const Bytes whole = b.Done();
  const struct {
    const char* Name;
    size_t Size;
    int32_t Frames;
    bool Missing;
    int32_t Partial = -1;  // the frame cut in its data
  } cases[] = {
      {"whole", whole.size(), 4, false},
      {"without its trailer", whole.size() - 1, 4, false},
      {"in the first frame's data", end0 - 3, 1, false, 0},
      {"before the first frame's terminator", end0 - 1, 1, false, 0},
      {"at a frame's end", end0, 1, false},
      {"in an application extension", app, 1, true},
      {"in a control extension", control1 + 4, 1, true},
      {"in a comment", comment, 1, true},
      {"before a descriptor", desc1, 1, true},
      {"in a descriptor", desc1 + 4, 1, true},
      {"after a code size", desc2 + 11, 2, true},
      {"in image data", desc2 + 16, 3, true, 2},
      {"after a frame's data", end2, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const Bytes cut(whole.begin(), whole.begin() + long(c.Size));
    for (const bool preview : {true, false}) {
      TIEBitmap bitmap;
      TIOParamsVals params;
      const TReadResult r = ReadGif(cut, bitmap, params, preview);
      EXPECT_FALSE(r.Aborted);
      EXPECT_EQ(r.FrameCount, c.Frames);
      EXPECT_EQ(params.ImageCount, c.Frames);
      EXPECT_EQ(params.LoadPagesMissing, c.Missing);
      if (c.Partial == 0) {
        EXPECT_EQ(params.LoadDamage, TIELoadDamage::ldCutShort);
      }
    }
    for (int32_t k = 0; k < c.Frames; ++k) {
      SCOPED_TRACE(k);
      TIEBitmap ours, theirs;
      TIOParamsVals params, wholeParams;
      params.GIFImageIndex = wholeParams.GIFImageIndex = k;
      ASSERT_FALSE(ReadGif(cut, ours, params).Aborted);
      ASSERT_FALSE(ReadGif(whole, theirs, wholeParams).Aborted);
      EXPECT_EQ(params.LoadPagesMissing, c.Missing);
      // The frame cut in its data keeps the rows decoded before the cut.
      const bool partial = k == c.Partial;
      EXPECT_EQ(params.LoadDamage, partial ? TIELoadDamage::ldCutShort : TIELoadDamage::ldNone);
      ASSERT_EQ(ours.Width(), theirs.Width());
      ASSERT_EQ(ours.Height(), theirs.Height());
      const int32_t rows = partial ? 0 : ours.Height();
      for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < ours.Width(); ++x) ASSERT_EQ(Px(ours, x, y), Px(theirs, x, y)) << x << "," << y;
    }
  }
}

// Whole frames and then no trailer: the end of the stream, other bytes where
// a block should begin, or extensions that close no frame followed by either
// end the frames whole, as other readers take them. Only a control extension
// (the head of a frame to come) or a block cut short says pages are missing.
TEST(GifReader, FramesFollowedByNoTrailerAreWhole) {
  const Bytes netscape = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
  // What stands where the trailer belongs: introducers whose heads do not
  // parse (a frame of width 0, an extension of no known label). A head the
  // end cuts is a block cut short (GifReader.BytesBetweenFramesArePassedOver).
  const Bytes garbage = {0x00, 0x2C, 0x21, 0x13, 0x37, 0, 0, 0, 0, 0, 0, 0x21, 0x13, 0x37};
  const auto frames = [&](int32_t Count) {
    TGifBuilder b(6, 4, kColors4);
    b.Raw(netscape);
    for (int32_t k = 0; k < Count; ++k) b.Control(0x04, 5, 0).Image(0, 0, 6, 4, Ramp(6, 4, 4 - k));
    return b;
  };
  const auto with = [](TGifBuilder B, const Bytes& Tail) { return B.Raw(Tail).Current(); };
  const auto cat = [](Bytes A, const Bytes& B) {
    A.insert(A.end(), B.begin(), B.end());
    return A;
  };
  const Bytes commentOnly = {0x21, 0xFE, 7, 't', 'h', 'e', ' ', 'e', 'n', 'd', 0};
  const Bytes control = {0x21, 0xF9, 4, 0x04, 5, 0, 0, 0};
  const struct {
    const char* Name;
    Bytes File;
    int32_t Frames;
    bool Missing;
  } cases[] = {
      {"one frame, no trailer", frames(1).Current(), 1, false},
      {"three frames, no trailer", frames(3).Current(), 3, false},
      {"one frame, other bytes for the trailer", with(frames(1), garbage), 1, false},
      {"three frames, other bytes for the trailer", with(frames(3), garbage), 3, false},
      {"a zero byte for the trailer", with(frames(2), {0}), 2, false},
      {"a comment after the last frame", with(frames(2), commentOnly), 2, false},
      {"a comment, then other bytes", with(frames(2), cat(commentOnly, garbage)), 2, false},
      {"an application extension after the last frame", with(frames(2), netscape), 2, false},
      {"an application extension, then other bytes", with(frames(2), cat(netscape, garbage)), 2, false},
      {"a control extension after the last frame", with(frames(2), control), 2, true},
      {"a control extension, then other bytes", with(frames(2), cat(control, garbage)), 2, true},
      {"a comment cut short", with(frames(2), Bytes(commentOnly.begin(), commentOnly.end() - 2)), 2, true},
      {"a descriptor cut short", with(frames(2), {0x2C, 0, 0, 0}), 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const bool preview : {true, false}) {
      TIEBitmap bitmap;
      TIOParamsVals params;
      params.GIFImageIndex = c.Frames - 1;
      const TReadResult r = ReadGif(c.File, bitmap, params, preview);
      EXPECT_FALSE(r.Aborted);
      EXPECT_EQ(r.FrameCount, c.Frames);
      EXPECT_EQ(params.LoadPagesMissing, c.Missing);
      EXPECT_EQ(params.LoadDamage, TIELoadDamage::ldNone);
      if (!preview) {
        EXPECT_EQ(Px(bitmap, 5, 3), Rgb(kColors4[Ramp(6, 4, 4 - (c.Frames - 1))[23]]));
      }
    }
    // The frame counter agrees.
    TIETempDir dir;
    const std::string path = dir.File("frames.gif");
    ASSERT_TRUE(IEWriteBytesFile(path, c.File));
    EXPECT_EQ(IEScanGIFFrames(path, -1, false), c.Frames);
  }
}

// How the frames after the first stand: after a control extension or
// right after the bytes before them, on the logical screen or off it
// (wholly, or reaching past its edge).
struct TShape {
  const char* Name;
  bool Control;
  bool OffScreen;
};
const TShape kShapes[] = {
    {"after control extensions", true, false},
    {"without control extensions", false, false},
    {"off the screen", false, true},
};

// Count frames on a 6 x 4 screen, the first after its control extension,
// with Between before every frame but the first; and the same frames
// without it.
Bytes FramesWithBetween(const Bytes& Between, int32_t Count, const TShape& Shape = kShapes[0], bool Trailer = true) {
  TGifBuilder b(6, 4, kColors4);
  for (int32_t k = 0; k < Count; ++k) {
    if (k > 0) b.Raw(Between);
    if (k == 0 || Shape.Control) b.Control(0x04, 5 + k, 0);
    const int32_t left = Shape.OffScreen && k > 0 ? 3 + 2 * k : k % 2;
    b.Image(left, Shape.OffScreen ? k : 0, 5, 4, Ramp(5, 4, 2 + k % 3));
  }
  return Trailer ? b.Done() : b.Current();
}

// What may stand between frames: bytes that begin no block, a second header
// and table as files joined together hold, and stray introducers whose
// blocks begin as no writer's do (after other bytes: right after a block,
// an introducer begins the next).
struct TBetween {
  const char* Name;
  Bytes Between;
  bool ToolsAgree;  // other readers take stray introducers as blocks
};
const TBetween kBetween[] = {
    {"a zero byte", {0}, true},
    {"other bytes", {0x13, 0x37, 0xFF, 0x80}, true},
    {"a second header",
     {'G', 'I', 'F', '8', '9', 'a', 6, 0, 4, 0, 0x81, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255},
     true},
    {"stray introducers", {0x13, 0x2C, 0x00, 0x21, 0x37, 0x21, 0xFE, 0x00}, false},
    {"a second header whose table holds introducers",
     {'G', 'I', 'F', '8', '9', 'a', 6, 0, 4, 0, 0x81, 0, 0, 0x21, 0x2C, 1, 0, 255, 0, 0, 0, 255, 255, 255, 255},
     false},
};

bool SamePixels(TIEBitmap& A, TIEBitmap& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height() || A.PixelFormat() != B.PixelFormat()) return false;
  for (int32_t y = 0; y < A.Height(); ++y)
    for (int32_t x = 0; x < A.Width(); ++x)
      if (!(Px(A, x, y) == Px(B, x, y))) return false;
  return true;
}

// The frame counter on File (at Path) counts Count frames, and its copy
// without the second frame holds every other one, each as the frame of
// Plain it was.
void ExpectTheDropKeepsEveryOtherFrame(const std::string& Path, const Bytes& File, const Bytes& Plain, int32_t Count) {
  ASSERT_TRUE(IEWriteBytesFile(Path, File));
  EXPECT_EQ(IEScanGIFFrames(Path, -1, false), Count);
  EXPECT_EQ(IEScanGIFFrames(Path, 1, true), Count - 1);
  Bytes rewritten;
  ASSERT_TRUE(IEReadBytesFile(Path, rewritten));
  for (int32_t k = 0; k + 1 < Count; ++k) {
    TIEBitmap ours, theirs;
    TIOParamsVals params, plainParams;
    params.GIFImageIndex = k;
    plainParams.GIFImageIndex = k < 1 ? k : k + 1;
    const TReadResult r = ReadGif(rewritten, ours, params);
    ASSERT_FALSE(ReadGif(Plain, theirs, plainParams).Aborted);
    ASSERT_FALSE(r.Aborted) << k;
    EXPECT_EQ(r.FrameCount, Count - 1);
    EXPECT_FALSE(params.LoadPagesMissing);
    EXPECT_EQ(params.GIFDelayTime, plainParams.GIFDelayTime);
    EXPECT_EQ(params.GIFXPos, plainParams.GIFXPos);
    EXPECT_TRUE(SamePixels(ours, theirs)) << k;
  }
}

// Bytes between frames are passed over: every frame is read as in the file
// without them, wherever it lies, the count and the frame counter agree,
// nothing says a page is missing, and the copy that drops a frame keeps
// every other one. A block that the end cuts after such bytes still says
// pages are missing: a frame's head cut at any of its bytes too (its control
// extension's introducer alone among them), as it does right after a block.
TEST(GifReader, BytesBetweenFramesArePassedOver) {
  TIETempDir dir;
  const std::string path = dir.File("joined.gif");
  for (const TBetween& between : kBetween) {
    for (const TShape& shape : kShapes) {
      for (const int32_t count : {2, 3, 10}) {
        SCOPED_TRACE(std::string(between.Name) + ", " + shape.Name + ", " + std::to_string(count) + " frames");
        const Bytes file = FramesWithBetween(between.Between, count, shape);
        const Bytes plain = FramesWithBetween({}, count, shape);
        for (int32_t k = 0; k < count; ++k) {
          TIEBitmap ours, theirs;
          TIOParamsVals params, plainParams;
          params.GIFImageIndex = plainParams.GIFImageIndex = k;
          const TReadResult r = ReadGif(file, ours, params);
          ASSERT_FALSE(ReadGif(plain, theirs, plainParams).Aborted);
          ASSERT_FALSE(r.Aborted) << k;
          EXPECT_EQ(r.FrameCount, count);
          EXPECT_FALSE(params.LoadPagesMissing) << k;
          EXPECT_EQ(params.LoadDamage, TIELoadDamage::ldNone) << k;
          EXPECT_EQ(params.GIFDelayTime, plainParams.GIFDelayTime);
          EXPECT_EQ(params.GIFXPos, plainParams.GIFXPos);
          EXPECT_EQ(params.GIFYPos, plainParams.GIFYPos);
          EXPECT_TRUE(SamePixels(ours, theirs)) << k;
        }
        ExpectTheDropKeepsEveryOtherFrame(path, file, plain, count);
      }
      // Two whole frames, the bytes, then a third frame's head (with a
      // local table) cut at each of its bytes: control extension,
      // introducer, descriptor, table, code size, its data not begun.
      SCOPED_TRACE(std::string(between.Name) + ", " + shape.Name + ", a head cut");
      const Bytes plain = FramesWithBetween({}, 2, shape);
      const Bytes two = FramesWithBetween(between.Between, 2, shape, false);
      TGifBuilder third(6, 4, {});
      if (shape.Control) third.Control(0x04, 7, 0);
      third.Image(shape.OffScreen ? 9 : 1, 0, 5, 4, Ramp(5, 4, 3), false, kColors4);
      const Bytes thirdFile = third.Current();
      const Bytes head(thirdFile.begin() + 13, thirdFile.end());
      const size_t introducer = shape.Control ? 8 : 0;
      for (size_t n = 1; n <= introducer + 1 + 9 + 12 + 1; ++n) {
        Bytes cut = two;
        cut.insert(cut.end(), between.Between.begin(), between.Between.end());
        cut.insert(cut.end(), head.begin(), head.begin() + ptrdiff_t(n));
        TIEBitmap bitmap;
        TIOParamsVals params;
        const TReadResult r = ReadGif(cut, bitmap, params, true);
        EXPECT_FALSE(r.Aborted) << n;
        EXPECT_EQ(r.FrameCount, 2) << n;
        EXPECT_TRUE(params.LoadPagesMissing) << n;
        // The copy's rewrite is slow to repeat: once in each part of the head.
        const size_t part = n > introducer ? n - introducer : 0;
        if (n == 1 || part == 1 || part == 6 || part == 16 || part == 23)
          ExpectTheDropKeepsEveryOtherFrame(path, cut, plain, 2);
      }
    }
    // Cut in the last frame's data, or after a comment's first sub-block.
    SCOPED_TRACE(between.Name);
    const Bytes file = FramesWithBetween(between.Between, 3);
    const Bytes comment = {0x21, 0xFE, 4, 'n', 'o', 't', 'e'};
    Bytes commented = FramesWithBetween(between.Between, 2, kShapes[0], false);
    commented.insert(commented.end(), between.Between.begin(), between.Between.end());
    commented.insert(commented.end(), comment.begin(), comment.end());
    for (const auto& [cut, frames] : {std::pair{Bytes(file.begin(), file.end() - 6), 3}, std::pair{commented, 2}}) {
      TIEBitmap bitmap;
      TIOParamsVals params;
      const TReadResult r = ReadGif(cut, bitmap, params, true);
      EXPECT_FALSE(r.Aborted);
      EXPECT_EQ(r.FrameCount, frames);
      EXPECT_TRUE(params.LoadPagesMissing);
    }
  }
}

TEST(GifReader, AFrameTooLargeForTheBitmapIsRefusedBeforeItsIndexes) {
  // One 46340 x 46340 frame: its indexes would fit the limit, its 24-bit
  // bitmap would not. 200 KB of data could fill the indexes at LZW's ratio.
  // It is refused in the words every reader uses.
  TGifBuilder b(46340, 46340, kColors4);
  b.Raw({0x2C, 0, 0, 0, 0, 0x04, 0xB5, 0x04, 0xB5, 0, 8});
  for (int i = 0; i < 800; ++i) {
    b.Raw({255});
    b.Raw(Bytes(255, 0xFF));
  }
  b.Raw({0});
  TIEBitmap bitmap;
  TIOParamsVals params;
  TIEAllocPeak peak;
  EXPECT_TRUE(ReadGif(b.Done(), bitmap, params).Aborted);
  EXPECT_LT(peak.Largest(), size_t(16) << 20);
  EXPECT_EQ(params.LoadFailure, IETooLargeText("GIF", 46340, 46340));
}

// ---- Writer ---------------------------------------------------------------------------

void Picture(TIEBitmap& B, int32_t W, int32_t H, int32_t Colours) {
  B.Allocate(W, H, TIEPixelFormat::ie24RGB);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      const int32_t k = (x + y * 3) % Colours;
      static_cast<TRGB*>(B.ScanLine(y))[x] =
          TRGB{static_cast<uint8_t>(k * 13), static_cast<uint8_t>(255 - k), static_cast<uint8_t>(k * 101)};
    }
}

TEST(GifWriter, HeaderAndTableByDepth) {
  const struct {
    int32_t Bits;
    uint8_t Packed;
    size_t TableEntries;
  } cases[] = {{1, 0x80, 2}, {4, 0xB3, 16}, {8, 0xF7, 256}, {0, 0x80, 2}, {12, 0xF7, 256}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Bits);
    TIEBitmap bitmap;
    Picture(bitmap, 6, 4, 2);
    TIOParamsVals params;
    params.BitsPerSample = c.Bits;
    bool aborted = true;
    const Bytes out = WriteGif(bitmap, params, &aborted);
    ASSERT_FALSE(aborted);
    ASSERT_GT(out.size(), 13 + c.TableEntries * 3);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 6), "GIF89a");
    EXPECT_EQ(out[10], c.Packed);
    EXPECT_EQ(out[13 + c.TableEntries * 3], 0x2C);  // no control extension
    EXPECT_EQ(out.back(), 0x3B);
    // Read back: the same two colours.
    TIEBitmap back;
    TIOParamsVals p2;
    ASSERT_FALSE(ReadGif(out, back, p2).Aborted);
    ASSERT_EQ(back.PixelFormat(), TIEPixelFormat::ie24RGB);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(Px(back, x, y), Px(bitmap, x, y));
  }
}

TEST(GifWriter, AlphaReservesTheLastIndex) {
  TIEBitmap bitmap;
  Picture(bitmap, 40, 30, 1000);  // more colours than the table
  TIEBitmap* alpha = bitmap.AlphaChannel();
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) alpha->SetPixel8(x, y, x < 5 ? 0 : (x < 7 ? 254 : 255));
  TIOParamsVals params;
  params.BitsPerSample = 8;
  params.GIFDelayTime = 0x12345;
  const Bytes out = WriteGif(bitmap, params);
  EXPECT_TRUE(params.GIFTransparent);
  const size_t gce = 13 + 256 * 3;
  ASSERT_GT(out.size(), gce + 8);
  const Bytes expect = {0x21, 0xF9, 4, 9, 0x45, 0x23, 255, 0};
  EXPECT_EQ(Bytes(out.begin() + gce, out.begin() + gce + 8), expect);

  TIEBitmap back;
  TIOParamsVals p2;
  p2.NativePixelFormat = true;
  const TReadResult r = ReadGif(out, back, p2);
  ASSERT_TRUE(r.Mask);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      ASSERT_EQ(back.GetPixel8(x, y) == 255, x < 7) << x << "," << y;
      ASSERT_EQ(r.Mask->GetPixel(x, y) == 0, x < 7);
    }
}

TEST(GifWriter, VersionCommentsInterlaceAndColourIndexes) {
  // A version 87a file read and written again stays 87a.
  TIEBitmap bitmap;
  TIOParamsVals params;
  ReadGif(TGifBuilder(4, 3, kColors4, "GIF87a").Image(0, 0, 4, 3, Ramp(4, 3, 4)).Done(), bitmap, params);
  EXPECT_EQ(params.GIFVersion, "GIF87a");
  params.GIFComments.Clear();
  params.GIFComments.Add("short");
  params.GIFComments.Add("");
  params.GIFComments.Add(std::string(300, 'x'));
  params.GIFInterlaced = true;
  params.GIFTransparent = true;
  params.GIFTransparentColor = TRGB{1, 2, 3};  // not in the image: no control extension
  params.GIFBackground = TRGB{250, 1, 1};      // near blue
  const Bytes out = WriteGif(bitmap, params);
  ASSERT_GT(out.size(), 30u);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 6), "GIF87a");
  const size_t descriptor = 13 + 4 * 3;
  EXPECT_EQ(out[11], 2);  // blue's index
  EXPECT_EQ(out[descriptor], 0x2C);
  EXPECT_EQ(out[descriptor + 9], 0x40);

  TIEBitmap back;
  TIOParamsVals p2;
  ReadGif(out, back, p2);
  EXPECT_TRUE(p2.GIFInterlaced);
  ASSERT_EQ(p2.GIFComments.Count(), 3);
  EXPECT_EQ(p2.GIFComments.Strings(0), "short");
  EXPECT_EQ(p2.GIFComments.Strings(1), std::string(255, 'x'));
  EXPECT_EQ(p2.GIFComments.Strings(2), std::string(45, 'x'));
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(Px(back, x, y), Px(bitmap, x, y));
}

TEST(GifWriter, OtherFormatsAndTwoColours) {
  // Gray 8 and 16 bits go through a 24-bit copy; the source is not changed.
  for (const TIEPixelFormat f : {TIEPixelFormat::ie8g, TIEPixelFormat::ie16g}) {
    TIEBitmap gray;
    gray.Allocate(5, 2, f);
    gray.Fill(0);
    TIOParamsVals params;
    params.BitsPerSample = 8;
    bool aborted = true;
    const Bytes out = WriteGif(gray, params, &aborted);
    EXPECT_FALSE(aborted);
    EXPECT_EQ(gray.PixelFormat(), f);
    TIEBitmap back;
    TIOParamsVals p2;
    EXPECT_FALSE(ReadGif(out, back, p2).Aborted);
    EXPECT_EQ(back.Width(), 5);
  }
  // A 1-bit source at 8 bits goes through a 24-bit copy.
  TIEBitmap bw;
  bw.Allocate(9, 1, TIEPixelFormat::ie1g);
  static_cast<uint8_t*>(bw.ScanLine(0))[0] = 0x80;
  TIOParamsVals params;
  params.BitsPerSample = 8;
  const Bytes out = WriteGif(bw, params);
  ASSERT_GT(out.size(), 19u);
  TIEBitmap bwBack;
  TIOParamsVals bwParams;
  ASSERT_FALSE(ReadGif(out, bwBack, bwParams).Aborted);
  EXPECT_EQ(Px(bwBack, 0, 0), (TRGB{255, 255, 255}));
  for (int32_t x = 1; x < 9; ++x) EXPECT_EQ(Px(bwBack, x, 0), (TRGB{0, 0, 0}));
  // Two colours at 1 bit keep their colours (darker first).
  TIEBitmap two;
  Picture(two, 5, 3, 2);
  TIOParamsVals p1;
  p1.BitsPerSample = 1;
  TIEBitmap back;
  TIOParamsVals p2;
  ReadGif(WriteGif(two, p1), back, p2);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(Px(back, x, y), Px(two, x, y));
}

TEST(GifWriter, FileIsReplacedOnlyWhenComplete) {
  TIETempDir dir;
  const std::string path = dir.File("out.gif");
  ASSERT_TRUE(IEWriteBytesFile(path, {1, 2, 3}));
  TIEBitmap bitmap;
  Picture(bitmap, 3, 3, 3);
  std::atomic<bool> abort{false};
  TIECodecProgress progress;
  progress.AbortFlag = &abort;
  TIOParamsVals params;
  params.GIFLZWEncoder = nullptr;
  const auto saved = IEGIFLZWEncoderHook;
  IEGIFLZWEncoderHook = nullptr;
  IEEncodeGIFFile(path, &bitmap, params, progress);
  IEGIFLZWEncoderHook = saved;
  EXPECT_TRUE(abort.load());
  Bytes kept;
  ASSERT_TRUE(IEReadBytesFile(path, kept));
  EXPECT_EQ(kept, (Bytes{1, 2, 3}));

  abort = false;
  InstallGifLZW();
  IEEncodeGIFFile(path, &bitmap, params, progress);
  EXPECT_FALSE(abort.load());
  ASSERT_TRUE(IEReadBytesFile(path, kept));
  EXPECT_EQ(std::string(kept.begin(), kept.begin() + 3), "GIF");
}

// Noise of 256 colours packs badly: the encoder writes many times.
void Noise(TIEBitmap& Bitmap) {
  Bitmap.Allocate(1024, 512, TIEPixelFormat::ie24RGB);
  uint32_t state = 1;
  for (int32_t y = 0; y < Bitmap.Height(); ++y)
    for (int32_t x = 0; x < Bitmap.Width(); ++x) {
      state = state * 1664525u + 1013904223u;
      const auto v = static_cast<uint8_t>(state >> 24);
      static_cast<TRGB*>(Bitmap.ScanLine(y))[x] = TRGB{v, static_cast<uint8_t>(v * 7), static_cast<uint8_t>(v * 13)};
    }
}

// The compressed data goes out as it is made, between the reports of 70 to
// 99 %: a Cancel during the write-out of a large picture is seen while it
// lasts, not after the whole file was written.
TEST(GifWriter, WritesItsDataOutBetweenItsReports) {
  InstallGifLZW();
  TIEBitmap bitmap;
  Noise(bitmap);
  TIOParamsVals params;
  params.BitsPerSample = 8;
  TMemoryStream out;
  std::vector<int64_t> written;  // at each report of 71 to 99 %
  std::atomic<bool> abort{false};
  TIECodecProgress progress;
  progress.AbortFlag = &abort;
  progress.Event = [&](TObject*, int32_t Per) {
    if (Per > 70 && Per < 100) written.push_back(out.Size());
  };
  IEEncodeGIF(&out, &bitmap, params, progress);
  ASSERT_FALSE(abort.load());
  ASSERT_GE(written.size(), 5u);
  EXPECT_TRUE(std::is_sorted(written.begin(), written.end()));
  EXPECT_GT(written.back() - written.front(), out.Size() / 2);
}

// A large picture reports while its pixels are mapped to the table (up to
// 30 %) and while they are compressed (70 to 99 %), and stops in either
// when the flag goes up there: the file it would replace stays as it was.
TEST(GifWriter, StopsWhileMappingOrCompressing) {
  InstallGifLZW();
  TIETempDir dir;
  const std::string path = dir.File("out.gif");
  TIEBitmap bitmap;
  Noise(bitmap);
  TIOParamsVals params;
  params.BitsPerSample = 8;
  std::atomic<bool> abort{false};
  std::vector<int32_t> reports;
  int32_t stopFrom = 101, stopTo = 101;
  TIECodecProgress progress;
  progress.AbortFlag = &abort;
  progress.Event = [&](TObject*, int32_t Per) {
    reports.push_back(Per);
    if (Per >= stopFrom && Per <= stopTo) abort = true;
  };
  IEEncodeGIFFile(path, &bitmap, params, progress);
  ASSERT_FALSE(abort.load());
  const auto within = [&](int32_t From, int32_t To) {
    return std::count_if(reports.begin(), reports.end(), [&](int32_t P) { return P >= From && P <= To; });
  };
  EXPECT_GE(within(0, 29), 8);
  EXPECT_GE(within(71, 99), 5);
  for (const auto& [from, to] : {std::pair{1, 29}, std::pair{71, 99}}) {
    SCOPED_TRACE(from);
    ASSERT_TRUE(IEWriteBytesFile(path, {1, 2, 3}));
    abort = false;
    reports.clear();
    stopFrom = from;
    stopTo = to;
    IEEncodeGIFFile(path, &bitmap, params, progress);
    EXPECT_TRUE(abort.load());
    EXPECT_EQ(within(from, 100), 1) << "no report after the stop";
    Bytes kept;
    ASSERT_TRUE(IEReadBytesFile(path, kept));
    EXPECT_EQ(kept, (Bytes{1, 2, 3}));
  }
}

// ---- Frame scan -------------------------------------------------------------------

TEST(GifScan, CountsAndDropsFrames) {
  TIETempDir dir;
  const std::string path = dir.File("a.gif");
  Bytes file = ThreeFrames();
  file[4] = '7';  // 87a: the copy is 89a
  ASSERT_TRUE(IEWriteBytesFile(path, file));
  EXPECT_EQ(IEScanGIFFrames(path, -1, false), 3);
  EXPECT_EQ(IEScanGIFFrames(path, 1, false), 2);
  Bytes unchanged;
  ASSERT_TRUE(IEReadBytesFile(path, unchanged));
  EXPECT_EQ(unchanged, file);

  EXPECT_EQ(IEScanGIFFrames(path, 1, true), 2);
  Bytes rewritten;
  ASSERT_TRUE(IEReadBytesFile(path, rewritten));
  EXPECT_EQ(std::string(rewritten.begin(), rewritten.begin() + 6), "GIF89a");
  TIEBitmap bitmap;
  TIOParamsVals params;
  params.GIFImageIndex = 1;  // was frame 2
  TReadResult r = ReadGif(rewritten, bitmap, params);
  EXPECT_EQ(r.FrameCount, 2);
  EXPECT_EQ(bitmap.Width(), 2);
  EXPECT_EQ(params.GIFDelayTime, 0);  // the dropped frame's control extension went with it
  EXPECT_EQ(params.GIFComments.Count(), 3);

  // Cut inside frame 2's data: the scan ends there.
  ASSERT_TRUE(IEWriteBytesFile(path, Bytes(file.begin(), file.end() - 4)));
  EXPECT_EQ(IEScanGIFFrames(path, -1, false), 2);
  ASSERT_TRUE(IEWriteBytesFile(path, {'P', 'N', 'G', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(IEScanGIFFrames(path, -1, false), 0);
  EXPECT_THROW(IEScanGIFFrames(dir.File("missing.gif"), -1, false), Exception);
}

// ---- Cross-checks ---------------------------------------------------------------------

TPamImage Sample(int32_t W, int32_t H, int32_t Colours) {
  TPamImage img = MakePam("RGB", W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      const int32_t k = (x * 5 + y * 3 + (x * y) % 7) % Colours;
      img.At(x, y, 0) = static_cast<uint16_t>(k * 37 % 256);
      img.At(x, y, 1) = static_cast<uint16_t>(k * 91 % 256);
      img.At(x, y, 2) = static_cast<uint16_t>(255 - k);
    }
  return img;
}

// Our decode of File against giftopnm's.
void ExpectSameAsGiftopnm(const std::string& File, TIOParamsVals& Params) {
  const TIEToolRun ref = IERunTool({"giftopnm", File});
  ASSERT_EQ(ref.ExitStatus, 0);
  TPamImage expect;
  ASSERT_TRUE(ParsePam(ref.Output, expect));
  Bytes data;
  ASSERT_TRUE(IEReadBytesFile(File, data));
  TIEBitmap bitmap;
  ASSERT_FALSE(ReadGif(data, bitmap, Params).Aborted);
  bitmap.ConvertFormat(TIEPixelFormat::ie24RGB);
  if (expect.TupleType != "RGB") {
    TIEBitmap tmp;
    PamToBitmap(expect, tmp);
    tmp.ConvertFormat(TIEPixelFormat::ie24RGB);
    expect = BitmapToPam(tmp);
  }
  EXPECT_EQ(PamMaxDifference(bitmap, expect), 0);
}

TEST(GifXcheck, DecodesEqualGiftopnm) {
  IE_REQUIRE_TOOL("pamtogif", "netpbm");
  IE_REQUIRE_TOOL("giftopnm", "netpbm");
  IE_REQUIRE_TOOL("gifsicle", "gifsicle");
  TIETempDir dir;
  ASSERT_TRUE(WritePamFile(dir.File("src.pam"), Sample(61, 37, 200)));
  ASSERT_TRUE(WritePamFile(dir.File("few.pam"), Sample(33, 9, 3)));
  for (const auto& args : std::vector<std::vector<std::string>>{{"pamtogif", dir.File("src.pam")},
                                                                {"pamtogif", "-nolzw", dir.File("src.pam")},
                                                                {"pamtogif", "-interlace", dir.File("few.pam")}}) {
    const TIEToolRun run = IERunTool(args);
    ASSERT_EQ(run.ExitStatus, 0);
    ASSERT_TRUE(IEWriteBytesFile(dir.File("t.gif"), run.Output));
    SCOPED_TRACE(args[1]);
    TIOParamsVals params;
    ExpectSameAsGiftopnm(dir.File("t.gif"), params);
  }

  const TIEToolRun plain = IERunTool({"pamtogif", dir.File("src.pam")});
  ASSERT_TRUE(IEWriteBytesFile(dir.File("p.gif"), plain.Output));
  const TIEToolRun sic = IERunTool({"gifsicle", "--disposal", "background", "--delay", "10", "--comment", "TXT", "-i",
                                    "--transparent", "0", dir.File("p.gif")});
  ASSERT_EQ(sic.ExitStatus, 0);
  ASSERT_TRUE(IEWriteBytesFile(dir.File("s.gif"), sic.Output));
  TIOParamsVals params;
  ExpectSameAsGiftopnm(dir.File("s.gif"), params);
  EXPECT_EQ(params.GIFDelayTime, 10);
  EXPECT_EQ(params.GIFDisposal, 2);
  EXPECT_TRUE(params.GIFInterlaced);
  ASSERT_EQ(params.GIFComments.Count(), 1);
  EXPECT_EQ(params.GIFComments.Strings(0), "TXT");
  // The transparent index becomes a mask.
  Bytes data;
  ASSERT_TRUE(IEReadBytesFile(dir.File("s.gif"), data));
  TIEBitmap bitmap;
  TIOParamsVals p2;
  EXPECT_TRUE(ReadGif(data, bitmap, p2).Mask);
}

// A frame that goes on with 12-bit codes once the table is full, without a
// clear code (a deferred clear): literals only, so every code adds an entry
// until the table is full.
TEST(GifXcheck, DeferredClearDecodesAsGiftopnm) {
  IE_REQUIRE_TOOL("giftopnm", "netpbm");
  TIETempDir dir;
  const int32_t w = 64, h = 72;
  giflzwtest::TCodeWriter codes(2);
  codes.Clear();
  for (int32_t i = 0; i < w * h; ++i) codes.Data((i / 7 + i / 300) % 4);
  codes.End();
  ASSERT_EQ(codes.Next(), 4096);
  TGifBuilder gif(w, h, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}});
  gif.Raw({0x2C, 0, 0, 0, 0, uint8_t(w), 0, uint8_t(h), 0, 0}).Raw(codes.Bytes());
  ASSERT_TRUE(IEWriteBytesFile(dir.File("d.gif"), gif.Done()));
  TIOParamsVals params;
  ExpectSameAsGiftopnm(dir.File("d.gif"), params);
}

// Files with bytes between their frames count as many frames as identify
// counts, frames off the screen among them.
TEST(GifXcheck, BytesBetweenFramesCountAsIdentifyCounts) {
  IE_REQUIRE_TOOL("identify", "imagemagick");
  TIETempDir dir;
  for (const TBetween& between : kBetween) {
    if (!between.ToolsAgree) continue;
    for (const auto& [shape, count] :
         {std::pair{kShapes[0], 2}, std::pair{kShapes[0], 10}, std::pair{kShapes[1], 3}, std::pair{kShapes[2], 3}}) {
      SCOPED_TRACE(std::string(between.Name) + ", " + shape.Name + ", " + std::to_string(count) + " frames");
      const Bytes file = FramesWithBetween(between.Between, count, shape);
      ASSERT_TRUE(IEWriteBytesFile(dir.File("j.gif"), file));
      const TIEToolRun run = IERunTool({"identify", dir.File("j.gif")});
      ASSERT_EQ(run.ExitStatus, 0);
      const int32_t listed = int32_t(std::count(run.Output.begin(), run.Output.end(), '\n'));
      TIEBitmap bitmap;
      TIOParamsVals params;
      EXPECT_EQ(ReadGif(file, bitmap, params, true).FrameCount, listed);
      EXPECT_EQ(listed, count);
    }
  }
}

TEST(GifXcheck, ToolsReadOurOutput) {
  IE_REQUIRE_TOOL("giftopnm", "netpbm");
  IE_REQUIRE_TOOL("gifsicle", "gifsicle");
  TIETempDir dir;
  const TPamImage src = Sample(45, 23, 12);
  for (const int32_t bits : {1, 4, 8}) {
    for (const bool interlaced : {false, true}) {
      SCOPED_TRACE(std::to_string(bits) + (interlaced ? " interlaced" : ""));
      TIEBitmap bitmap;
      if (bits == 1) {
        TPamImage bw = MakePam("BLACKANDWHITE", 45, 23, 1);
        for (int32_t y = 0; y < 23; ++y)
          for (int32_t x = 0; x < 45; ++x) bw.At(x, y) = static_cast<uint16_t>((x * y + x) % 3 == 0);
        PamToBitmap(bw, bitmap);
      } else {
        PamToBitmap(src, bitmap);
      }
      TIOParamsVals params;
      params.BitsPerSample = bits;
      params.GIFInterlaced = interlaced;
      params.GIFComments.Add("made here");
      params.GIFComments.Add(std::string(600, 'c'));
      const Bytes out = WriteGif(bitmap, params);
      ASSERT_TRUE(IEWriteBytesFile(dir.File("o.gif"), out));

      const TIEToolRun pnm = IERunTool({"giftopnm", dir.File("o.gif")});
      ASSERT_EQ(pnm.ExitStatus, 0);
      TPamImage back;
      ASSERT_TRUE(ParsePam(pnm.Output, back));
      TIEBitmap backBitmap;
      PamToBitmap(back, backBitmap);
      backBitmap.ConvertFormat(TIEPixelFormat::ie24RGB);
      TIEBitmap expect;
      expect.Assign(&bitmap);
      expect.ConvertFormat(TIEPixelFormat::ie24RGB);
      EXPECT_EQ(PamMaxDifference(backBitmap, BitmapToPam(expect)), 0);

      const TIEToolRun info = IERunTool({"gifsicle", "--info", dir.File("o.gif")});
      ASSERT_EQ(info.ExitStatus, 0);
      const std::string text(info.Output.begin(), info.Output.end());
      EXPECT_NE(text.find("logical screen 45x23"), std::string::npos) << text;
      EXPECT_NE(text.find("made here"), std::string::npos) << text;
      EXPECT_EQ(text.find("interlaced") != std::string::npos, interlaced) << text;
    }
  }

  // Alpha: the control extension's flags and index.
  TIEBitmap bitmap;
  PamToBitmap(src, bitmap);
  bitmap.AlphaChannel()->SetPixel8(0, 0, 0);
  TIOParamsVals params;
  params.BitsPerSample = 4;
  ASSERT_TRUE(IEWriteBytesFile(dir.File("a.gif"), WriteGif(bitmap, params)));
  const TIEToolRun info = IERunTool({"gifsicle", "--info", dir.File("a.gif")});
  const std::string text(info.Output.begin(), info.Output.end());
  EXPECT_NE(text.find("transparent 15"), std::string::npos) << text;
  EXPECT_NE(text.find("disposal background"), std::string::npos) << text;
}

}  // namespace
