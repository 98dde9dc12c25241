// The PNG reader, writer and signature test.
#include "imaging/io/codecs/png/iepng.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "imaging/io/codecs/bmp/raster_testing.h"
#include "imaging/io/codecs/png/png_testing.h"
#include "imaging/io/contract/iecodec.h"
#include "imaging/io/contract/ieparams.h"
#include "imaging/io/core/testsupport/conformance.h"
#include "imaging/io/core/testsupport/endlessstream.h"
#include "imaging/model/containers/iemask.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/processing/iemodelinit.h"
#include "platform/gui/graphics.h"

using namespace rastertest;

namespace {

const TRGB Red{0, 0, 255}, Green{0, 255, 0}, Blue{255, 0, 0}, White{255, 255, 255}, Black{0, 0, 0};

void Be32(Bytes& B, uint32_t V) {
  B.insert(B.end(), {uint8_t(V >> 24), uint8_t(V >> 16), uint8_t(V >> 8), uint8_t(V)});
}

void Chunk(Bytes& File, const char* Type, const Bytes& Data) {
  Be32(File, static_cast<uint32_t>(Data.size()));
  Bytes body(Type, Type + 4);
  body.insert(body.end(), Data.begin(), Data.end());
  File.insert(File.end(), body.begin(), body.end());
  Be32(File, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// A non-interlaced PNG from packed rows (filter 0 is added here) and extra
// chunks placed before IDAT.
Bytes MakePng(uint32_t Width, uint32_t Height, uint8_t Depth, uint8_t ColourType, const std::vector<Bytes>& Rows,
              const std::vector<std::pair<std::string, Bytes>>& Extra = {}) {
  Bytes file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  Be32(ihdr, Width);
  Be32(ihdr, Height);
  ihdr.insert(ihdr.end(), {Depth, ColourType, 0, 0, 0});
  Chunk(file, "IHDR", ihdr);
  for (const auto& [type, data] : Extra) Chunk(file, type.c_str(), data);
  Bytes raw;
  for (const Bytes& row : Rows) {
    raw.push_back(0);
    raw.insert(raw.end(), row.begin(), row.end());
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(size);
  compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  packed.resize(size);
  Chunk(file, "IDAT", packed);
  Chunk(file, "IEND", {});
  return file;
}

Bytes Plte(std::initializer_list<TRGB> Colours) {
  Bytes b;
  for (const TRGB& c : Colours) b.insert(b.end(), {c.r, c.g, c.b});
  return b;
}

struct TPngRead {
  bool Aborted = false;
  TIEBitmap Bitmap;
  TIOParamsVals Params;
  std::unique_ptr<TIEMask> Mask;
};

std::unique_ptr<TPngRead> Read(const Bytes& Data, bool IgnoreAlpha = false, bool Native = false) {
  auto r = std::make_unique<TPngRead>();
  r->Params.NativePixelFormat = Native;
  r->Aborted = ReadWith(Data, [&](TStream* S, TIECodecProgress& P) {
    IEDecodePNG(S, &r->Bitmap, r->Params, P, false, r->Mask, IgnoreAlpha);
  });
  return r;
}

Bytes Encode(TIEBitmap& Bitmap, TIOParamsVals& Params, TIEMask* Mask = nullptr, bool* Aborted = nullptr) {
  return WriteWith([&](TStream* S, TIECodecProgress& P) { IEEncodePNG(S, &Bitmap, Params, P, Mask); }, Aborted);
}

// Rows of a picture read in part against the whole one: each row whole or
// black, or, interlaced, the first pixel read first and every row filled
// by the passes read. Answers how many rows are whole.
int32_t ExpectRowsReadThenBlack(TIEBitmap& Got, TIEBitmap& Whole, bool Interlaced) {
  const size_t row = size_t(Whole.Width()) * 3;
  const Bytes got = RgbOf(Got), whole = RgbOf(Whole), black(row, 0);
  EXPECT_EQ(got.size(), whole.size());
  if (got.size() != whole.size()) return 0;
  int32_t exact = 0;
  for (size_t y = 0; y < size_t(Whole.Height()); ++y) {
    const Bytes line(got.begin() + std::ptrdiff_t(y * row), got.begin() + std::ptrdiff_t((y + 1) * row));
    const Bytes wanted(whole.begin() + std::ptrdiff_t(y * row), whole.begin() + std::ptrdiff_t((y + 1) * row));
    if (!Interlaced) {
      EXPECT_TRUE(line == wanted || line == black) << "row " << y;
    } else if (y == 0) {
      EXPECT_EQ(Bytes(line.begin(), line.begin() + 3), Bytes(wanted.begin(), wanted.begin() + 3));
    } else {
      EXPECT_NE(line, black) << "row " << y;
    }
    exact += line == wanted ? 1 : 0;
  }
  return exact;
}

void ReadForSuite(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIECodecProgress& Progress, bool Preview) {
  std::unique_ptr<TIEMask> mask;
  IEDecodePNG(Stream, Bitmap, Params, Progress, Preview, mask, Preview);
}

TIECodecConformanceCase Case(const char* Name, bool Interlaced) {
  TIEBitmap picture;
  MakePicture(picture, 19, 6, 64);
  TIOParamsVals params;
  params.PNGInterlaced = Interlaced;
  params.PNGCompression = 0;  // stored: cut points land inside the rows
  TIECodecConformanceCase c;
  c.Name = Name;
  c.Read = ReadForSuite;
  c.Valid = Encode(picture, params);
  c.Width = 19;
  c.Height = 6;
  c.BitsPerSample = 8;
  c.SamplesPerPixel = 3;
  // Cut after the signature and before a row, the read fails saying the
  // file is cut short; cut in the rows, those read are the picture, named
  // cut short (the others black; an interlaced picture shows every pixel of
  // a pass read over the blocks later passes would refine); cut after them
  // (IEND missing or cut), it is the whole picture.
  const size_t n = c.Valid.size(), imageEnd = n - 12;
  c.CutSizes = {0, 1, 8, n / 4, n / 2, n * 3 / 4, imageEnd, imageEnd + 5, n - 1};
  c.CheckCut = [imageEnd, Interlaced, named = IENamedCut("PNG", 8)](size_t Cut, TIEBitmap& B, TIOParamsVals& P,
                                                                    bool Aborted) {
    TIEBitmap expected;
    MakePicture(expected, 19, 6, 64);
    if (Cut >= imageEnd) {
      EXPECT_FALSE(Aborted);
      EXPECT_EQ(RgbOf(B), RgbOf(expected));
      return;
    }
    named(Cut, B, P, Aborted);
    if (Aborted) return;
    const int32_t exact = ExpectRowsReadThenBlack(B, expected, Interlaced);
    EXPECT_TRUE(Interlaced || exact > 0);
  };
  c.CheckFull = [Interlaced](TIEBitmap& B, TIOParamsVals& P) {
    TIEBitmap expected;
    MakePicture(expected, 19, 6, 64);
    EXPECT_EQ(RgbOf(B), RgbOf(expected));
    EXPECT_EQ(P.PNGInterlaced, Interlaced);
  };
  return c;
}

INSTANTIATE_TEST_SUITE_P(Png, TIECodecConformance,
                         ::testing::Values(Case("Png24", false), Case("Png24Interlaced", true)),
                         IECodecConformanceName);

}  // namespace

TEST(PngTest, SignatureStartOnly) {
  struct {
    Bytes Data;
    bool Ok;
  } cases[] = {{{0x89, 'P', 'N', 'G'}, true},
               {{0x89, 'P', 'N', 'G', 0, 0, 0, 0, 9, 9}, true},
               {{0x89, 'P', 'N'}, false},
               {{'P', 'N', 'G', 0x89}, false},
               {{}, false}};
  for (const auto& c : cases) {
    bool answer = false;
    int64_t position = -1;
    ReadWith(c.Data, [&](TStream* S, TIECodecProgress&) {
      answer = IETestPNG(S);
      position = S->Position();
    });
    EXPECT_EQ(answer, c.Ok);
    EXPECT_EQ(position, 0);
  }
}

TEST(PngRead, AlphaOfEveryKindBecomesTheMask) {
  // 16-bit RGBA: the high bytes of colour and alpha.
  {
    auto r =
        Read(MakePng(2, 1, 16, 6, {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x80, 0x01, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}}));
    ASSERT_FALSE(r->Aborted);
    EXPECT_EQ(r->Bitmap.PixelFormat(), TIEPixelFormat::ie24RGB);
    EXPECT_EQ(*r->Bitmap.PixelRGB(0, 0), (TRGB{0x9A, 0x56, 0x12}));
    ASSERT_NE(r->Mask, nullptr);
    EXPECT_EQ(r->Mask->GetPixel(0, 0), 0x80);
    EXPECT_EQ(r->Mask->GetPixel(1, 0), 0xFF);
    EXPECT_EQ(r->Params.SamplesPerPixel, 4);
    EXPECT_EQ(r->Params.BitsPerSample, 16);
  }
  // A palette with tRNS.
  {
    auto r = Read(MakePng(2, 1, 8, 3, {{0, 1}}, {{"PLTE", Plte({Red, Green})}, {"tRNS", {40}}}));
    ASSERT_FALSE(r->Aborted);
    EXPECT_EQ(*r->Bitmap.PixelRGB(0, 0), Red);
    EXPECT_EQ(r->Mask->GetPixel(0, 0), 40);
    EXPECT_EQ(r->Mask->GetPixel(1, 0), 255);
    EXPECT_EQ(r->Params.PaletteCount(), 2);
  }
  // Gray with alpha.
  {
    auto r = Read(MakePng(1, 1, 8, 4, {{90, 7}}));
    EXPECT_EQ(*r->Bitmap.PixelRGB(0, 0), (TRGB{90, 90, 90}));
    EXPECT_EQ(r->Mask->GetPixel(0, 0), 7);
  }
  // An opaque image still gets a mask of 255.
  {
    auto r = Read(MakePng(1, 1, 8, 2, {{1, 2, 3}}));
    ASSERT_NE(r->Mask, nullptr);
    EXPECT_EQ(r->Mask->GetPixel(0, 0), 255);
    EXPECT_EQ(*r->Bitmap.PixelRGB(0, 0), (TRGB{3, 2, 1}));
  }
}

// A tRNS colour the bit depth cannot hold matches no pixel: the image reads
// as it does without the chunk (pngtopam and ImageMagick agree); libpng
// alone would keep the colour's low bits.
TEST(PngRead, TransparentColourPastTheBitDepthIsIgnored) {
  struct {
    const char* Name;
    uint8_t Depth, ColourType;
    Bytes Row, Trns;
  } cases[] = {{"1-bit gray, 255", 1, 0, {0xA5}, {0, 255}},
               {"1-bit gray, 2", 1, 0, {0xA5}, {0, 2}},
               {"4-bit gray, 16", 4, 0, {0x0F, 0x37}, {0, 16}},
               {"8-bit RGB, red 256", 8, 2, {1, 2, 3, 4, 5, 6}, {1, 0, 0, 2, 0, 3}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const uint32_t width = c.ColourType == 2 ? 2 : c.Depth == 1 ? 8 : 4;
    auto plain = Read(MakePng(width, 1, c.Depth, c.ColourType, {c.Row}));
    auto with = Read(MakePng(width, 1, c.Depth, c.ColourType, {c.Row}, {{"tRNS", c.Trns}}));
    ASSERT_FALSE(with->Aborted);
    EXPECT_EQ(with->Bitmap.PixelFormat(), plain->Bitmap.PixelFormat());
    for (uint32_t x = 0; x < width; ++x) {
      TRGB a, b;
      with->Bitmap.GetPixelAsRGB(x, 0, a);
      plain->Bitmap.GetPixelAsRGB(x, 0, b);
      EXPECT_EQ(a, b);
      if (with->Mask) {
        EXPECT_EQ(with->Mask->GetPixel(x, 0), 255);
      }
    }
  }
  // In range, the same 1-bit tRNS is alpha.
  auto r = Read(MakePng(8, 1, 1, 0, {{0xA5}}, {{"tRNS", {0, 1}}}));
  ASSERT_NE(r->Mask, nullptr);
  EXPECT_EQ(r->Mask->GetPixel(0, 0), 0);
  EXPECT_EQ(r->Mask->GetPixel(1, 0), 255);
}

TEST(PngRead, OneBitPalettesLoadWithTheirColours) {
  struct {
    const char* Name;
    Bytes Palette;
    Bytes Trns;
    TIEPixelFormat Format;
    TRGB First;
  } cases[] = {{"black, white", Plte({Black, White}), {}, TIEPixelFormat::ie1g, White},
               {"white, black", Plte({White, Black}), {}, TIEPixelFormat::ie1g, Black},
               {"red, blue", Plte({Red, Blue}), {}, TIEPixelFormat::ie24RGB, Blue},
               {"black, white with tRNS", Plte({Black, White}), {0}, TIEPixelFormat::ie24RGB, White}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::pair<std::string, Bytes>> extra{{"PLTE", c.Palette}};
    if (!c.Trns.empty()) extra.push_back({"tRNS", c.Trns});
    auto r = Read(MakePng(3, 1, 1, 3, {{0xA0}}, extra));  // indexes 1 0 1
    ASSERT_FALSE(r->Aborted);
    EXPECT_EQ(r->Bitmap.PixelFormat(), c.Format);
    TRGB first, second;
    r->Bitmap.GetPixelAsRGB(0, 0, first);
    r->Bitmap.GetPixelAsRGB(1, 0, second);
    EXPECT_EQ(first, c.First);
    EXPECT_NE(second, c.First);
    if (!c.Trns.empty()) {
      EXPECT_EQ(r->Mask->GetPixel(1, 0), 0);
    }
  }
  // Gray 1-bit rows are taken as they are.
  auto r = Read(MakePng(3, 1, 1, 0, {{0xA0}}));
  EXPECT_EQ(r->Bitmap.PixelFormat(), TIEPixelFormat::ie1g);
  EXPECT_EQ(static_cast<uint8_t*>(r->Bitmap.ScanLine(0))[0] & 0xE0, 0xA0);
}

TEST(PngRead, BackgroundResolutionAndNativeFormats) {
  // IgnoreAlpha composites onto bKGD and reports it in 8 bits.
  {
    Bytes bkgd;
    for (uint16_t v : {0x1234, 0x5678, 0x9ABC}) bkgd.insert(bkgd.end(), {uint8_t(v >> 8), uint8_t(v)});
    auto r = Read(MakePng(1, 1, 16, 6, {{0, 0, 0, 0, 0, 0, 0, 0}}, {{"bKGD", bkgd}}), true);
    ASSERT_FALSE(r->Aborted);
    EXPECT_EQ(r->Params.PNGBackground, (TRGB{0x9A, 0x56, 0x12}));
    EXPECT_EQ(r->Mask, nullptr);
    EXPECT_EQ(*r->Bitmap.PixelRGB(0, 0), (TRGB{0x9A, 0x56, 0x12}));
  }
  // Without bKGD, PNGBackground is the colour under transparent pixels.
  {
    auto r = std::make_unique<TPngRead>();
    r->Params.PNGBackground = Green;
    const Bytes file = MakePng(1, 1, 8, 6, {{9, 9, 9, 0}});
    ReadWith(file,
             [&](TStream* S, TIECodecProgress& P) { IEDecodePNG(S, &r->Bitmap, r->Params, P, false, r->Mask, true); });
    EXPECT_EQ(*r->Bitmap.PixelRGB(0, 0), Green);
  }
  // pHYs in metres: 11811 is 300 dpi; other units leave the default.
  {
    Bytes phys;
    Be32(phys, 11811);
    Be32(phys, 3937);
    phys.push_back(1);
    auto r = Read(MakePng(1, 1, 8, 0, {{0}}, {{"pHYs", phys}}));
    EXPECT_EQ(r->Params.DpiX, 300);
    EXPECT_EQ(r->Params.DpiY, 100);
  }
  // Native 8-bit gray and palette keep their layout.
  {
    auto r = Read(MakePng(2, 1, 8, 0, {{5, 250}}), false, true);
    ASSERT_EQ(r->Bitmap.PixelFormat(), TIEPixelFormat::ie8g);
    EXPECT_EQ(r->Bitmap.GetPixel8(1, 0), 250);
    auto p = Read(MakePng(2, 1, 8, 3, {{1, 0}}, {{"PLTE", Plte({Red, Green})}}), false, true);
    ASSERT_EQ(p->Bitmap.PixelFormat(), TIEPixelFormat::ie8p);
    EXPECT_EQ(p->Bitmap.GetPixel8(0, 0), 1);
    TRGB c;
    p->Bitmap.GetPaletteColor(1, c);
    EXPECT_EQ(c, Green);
  }
  // 2-bit gray is expanded.
  {
    auto r = Read(MakePng(4, 1, 2, 0, {{0x1B}}));
    EXPECT_EQ(RgbOf(r->Bitmap), (Bytes{0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}));
  }
}

TEST(PngRead, LibraryErrorsSetTheFlag) {
  Bytes good = MakePng(2, 2, 8, 2, {Bytes(6, 1), Bytes(6, 2)});
  Bytes badCrc = good;
  badCrc[29] ^= 0xFF;  // IHDR's CRC
  Bytes badPalette = MakePng(1, 1, 8, 3, {{5}}, {{"PLTE", Bytes(3 * 300, 1)}});
  Bytes huge = MakePng(1, 1, 8, 2, {{1, 2, 3}});
  huge[16] = 0x7F;  // width far past the library's limits
  for (const Bytes& file : {badCrc, badPalette, huge}) EXPECT_TRUE(Read(file)->Aborted);
}

// Image data that closes before the picture does (a short IDAT of a sound
// CRC, then IEND) or whose deflate stream is damaged under a sound CRC: the
// rows read are the picture, named cut short or damaged, plain and
// interlaced (stopped in passes 2, 4, 5, 6 and 7); with none read the load
// fails saying so.
TEST(PngRead, ImageDataEndedInsideWholeChunksKeepsTheRowsRead) {
  TIEBitmap whole;
  MakePicture(whole, 24, 16, 64);
  const size_t rowBytes = 1 + 24 * 3;
  for (const bool interlaced : {false, true}) {
    TIOParamsVals wp;
    wp.PNGInterlaced = interlaced;
    const Bytes png = Encode(whole, wp);
    // The passes of 24 x 16 take 20, 20, 38, 76, 148, 296 and 584 bytes.
    ASSERT_EQ(pngtest::Inflated(png).size(), interlaced ? 1182u : 16 * rowBytes);
    const std::vector<size_t> keeps =
        interlaced ? std::vector<size_t>{0, 23, 118, 236, 473, 827}
                   : std::vector<size_t>{0, rowBytes - 1, rowBytes + 1, rowBytes * 5 + 7, rowBytes * 15 + 1};
    for (const bool damaged : {false, true}) {
      for (const size_t keep : keeps) {
        SCOPED_TRACE(std::string(interlaced ? "interlaced, " : "plain, ") + (damaged ? "damaged" : "closed") +
                     " after " + std::to_string(keep) + " bytes");
        const auto r = Read(pngtest::ImageDataEndedAt(png, keep, damaged));
        if (keep < rowBytes && !(interlaced && keep > 0)) {
          EXPECT_TRUE(r->Aborted);
          EXPECT_EQ(r->Params.LoadFailure,
                    damaged ? "the PNG file's image data is damaged" : "the PNG file is cut short");
          continue;
        }
        ASSERT_FALSE(r->Aborted);
        EXPECT_EQ(r->Params.LoadDamage, damaged ? TIELoadDamage::ldDamaged : TIELoadDamage::ldCutShort);
        const int32_t exact = ExpectRowsReadThenBlack(r->Bitmap, whole, interlaced);
        if (!interlaced) {
          EXPECT_EQ(exact, int32_t(keep / rowBytes));
        } else if (keep > 20 + 20 + 38 + 76 + 148 + 296) {
          EXPECT_GE(exact, 8);  // the even rows are whole after pass 6
        }
      }
    }
  }
}

// A byte of the rows changed under a sound CRC, where deflate stores them as
// they are: only deflate's own checksum tells, and the picture, read, is
// named damaged.
TEST(PngRead, RowsTheirChecksumDisownsAreNamedDamaged) {
  TIEBitmap whole;
  MakePicture(whole, 24, 16, 64);
  TIOParamsVals wp;
  wp.PNGCompression = 0;
  const Bytes png = Encode(whole, wp);
  const Bytes raw = pngtest::Inflated(png);
  Bytes data;
  pngtest::ImageData(png, data);
  const size_t rowBytes = 1 + 24 * 3, at = 3 * rowBytes + 1;
  const auto found =
      std::search(data.begin(), data.end(), raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + 24));
  ASSERT_NE(found, data.end());
  found[10] ^= 0x40;
  const auto r = Read(pngtest::WithImageData(png, data));
  ASSERT_FALSE(r->Aborted);
  EXPECT_EQ(r->Params.LoadDamage, TIELoadDamage::ldDamaged);
  const Bytes got = RgbOf(r->Bitmap), wanted = RgbOf(whole);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 3 * 72, wanted.begin()));
  EXPECT_NE(got, wanted);
}

// IEDecodePNG of the stream into Bitmap; true when it set the abort flag.
bool DecodeAborts(TStream* Stream, TIEBitmap& Bitmap, TIOParamsVals* Params = nullptr) {
  std::atomic<bool> abort{false};
  TIECodecProgress progress;
  progress.AbortFlag = &abort;
  TIOParamsVals params;
  std::unique_ptr<TIEMask> mask;
  IEDecodePNG(Stream, &Bitmap, Params != nullptr ? *Params : params, progress, false, mask, false);
  return abort.load();
}

// A picture too large to hold is refused from its header in the words every
// reader uses, before anything is allocated or its image data read, however
// whole the file: 40000 x 20000 RGB with image data as long as its rows
// deflate to at the least.
TEST(PngRead, APictureTooLargeToHoldIsRefusedAsSuch) {
  Bytes head{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  Be32(ihdr, 40000);
  Be32(ihdr, 20000);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  pngtest::PutChunk(head, "IHDR", ihdr);
  const uint32_t idat = uint32_t(int64_t(20000) * (1 + 40000 * 3) / IEDeflateMaxRatio + 1);
  Be32(head, idat);
  head.insert(head.end(), {'I', 'D', 'A', 'T'});
  TEndlessStream stream(std::string(head.begin(), head.end()), std::string(1, '\0'),
                        int64_t(head.size()) + idat + 4 + 12);
  TIEBitmap bitmap;
  TIOParamsVals params;
  EXPECT_TRUE(DecodeAborts(&stream, bitmap, &params));
  EXPECT_EQ(params.LoadFailure, IETooLargeText("PNG", 40000, 20000));
  EXPECT_EQ(bitmap.Height(), 0);
  EXPECT_LE(stream.Delivered(), int64_t(1) << 20);
}

// A file of no image data, IHDR then IEND, is damaged, or too large where
// its size is; so is one whose data could never fill its size. Without IEND
// it is cut short.
TEST(PngRead, AFileOfNoImageDataIsNamedDamaged) {
  const auto file = [](uint32_t Width, uint32_t Height, bool Data, bool End) {
    Bytes f{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    Be32(ihdr, Width);
    Be32(ihdr, Height);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    pngtest::PutChunk(f, "IHDR", ihdr);
    if (Data) pngtest::PutChunk(f, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    if (End) pngtest::PutChunk(f, "IEND", {});
    return f;
  };
  const std::string damaged = "the PNG file's image data is damaged", cut = "the PNG file is cut short";
  const struct {
    const char* Name;
    Bytes Data;
    std::string Failure;
    bool HeadTells;  // a read of the parameters alone fails too
  } cases[] = {
      {"320 x 200, IHDR and IEND", file(320, 200, false, true), damaged, true},
      {"40000 x 20000, IHDR and IEND", file(40000, 20000, false, true), IETooLargeText("PNG", 40000, 20000), true},
      {"20000 x 20000, IHDR and IEND", file(20000, 20000, false, true), damaged, true},
      {"of the largest sides, IHDR and IEND", file(0xFFFFFFFF, 0xFFFFFFFF, false, true),
       IETooLargeText("PNG", 0xFFFFFFFF, 0xFFFFFFFF), true},
      {"20000 x 20000, an empty IDAT", file(20000, 20000, true, true), damaged, false},
      {"320 x 200, IHDR alone", file(320, 200, false, false), cut, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const bool paramsOnly : {false, true}) {
      if (paramsOnly && !c.HeadTells) continue;
      TCustomMemoryStream stream;
      stream.SetPointer(const_cast<uint8_t*>(c.Data.data()), int64_t(c.Data.size()));
      TIEBitmap bitmap;
      TIOParamsVals params;
      std::atomic<bool> abort{false};
      TIECodecProgress progress;
      progress.AbortFlag = &abort;
      std::unique_ptr<TIEMask> mask;
      IEDecodePNG(&stream, &bitmap, params, progress, paramsOnly, mask, false);
      EXPECT_TRUE(abort);
      EXPECT_EQ(params.LoadFailure, c.Failure);
      EXPECT_EQ(bitmap.Height(), 0);
    }
  }
}

// A memory stream that counts the reads made of it.
class TCountingStream : public TCustomMemoryStream {
 public:
  explicit TCountingStream(const Bytes& Data) { SetPointer(const_cast<uint8_t*>(Data.data()), int64_t(Data.size())); }
  int32_t Read(void* Buffer, int32_t Count) override {
    ++Reads;
    return TCustomMemoryStream::Read(Buffer, Count);
  }
  int32_t Reads = 0;
};

// Data that is no PNG is refused at its signature, and a file of many small
// chunks is read through a buffer: the stream is asked a few times, not once
// or twice a chunk. The stream is left after what was read.
TEST(PngRead, OtherDataIsRefusedAtOnceAndChunksComeThroughABuffer) {
  const Bytes zeros(size_t(12) << 20, 0);
  Bytes rows = MakePng(2, 2, 8, 2, {Bytes(6, 1), Bytes(6, 2)});
  Bytes badSignature = rows;
  badSignature[7] = 0;
  const Bytes chatty =
      MakePng(2, 2, 8, 2, {Bytes(6, 1), Bytes(6, 2)}, std::vector<std::pair<std::string, Bytes>>(20000, {"prVt", {}}));
  struct {
    const char* Name;
    const Bytes& Data;
    bool Aborted;
    int32_t MostReads;
  } cases[] = {{"zeros", zeros, true, 2},
               {"signature", badSignature, true, 2},
               {"many chunks", chatty, false, int32_t(chatty.size() / 32768) + 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TCountingStream stream(c.Data);
    TIEBitmap bitmap;
    EXPECT_EQ(DecodeAborts(&stream, bitmap), c.Aborted);
    EXPECT_LE(stream.Reads, c.MostReads);
    if (!c.Aborted) {
      EXPECT_EQ(RgbOf(bitmap), (Bytes{1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2}));
      EXPECT_EQ(stream.Position(), int64_t(c.Data.size()));
    }
  }
}

// After a valid signature, zeros or chunks without end are refused after a
// bounded walk: the rest of the stream is never read.
TEST(PngRead, TheWalkBeforeTheImageDataIsBounded) {
  const Bytes ihdr = MakePng(1, 1, 8, 2, {{1, 2, 3}});
  const std::string signature(ihdr.begin(), ihdr.begin() + 8), withHeader(ihdr.begin(), ihdr.begin() + 33);
  const std::string emptyChunk("\0\0\0\0prVt\0\0\0\0", 12);
  const struct {
    const char* Name;
    std::string Head, Pattern;
  } cases[] = {
      {"signature, then zeros", signature, std::string(1, '\0')},
      {"header, then zeros", withHeader, std::string(1, '\0')},
      {"header, then empty chunks", withHeader, emptyChunk},
      {"header, then huge chunks", withHeader, std::string("\x03\xff\xff\xf4prVt", 8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TEndlessStream stream(c.Head, c.Pattern, int64_t(1) << 40);
    TIEBitmap bitmap;
    EXPECT_TRUE(DecodeAborts(&stream, bitmap));
    EXPECT_LE(stream.Delivered(), int64_t(4) << 20);
  }
}

// ---- Writing ---------------------------------------------------------------------------------

TEST(PngWrite, RoundTripsColourTypes) {
  struct {
    const char* Name;
    int32_t Bps, Spp;
    bool Mask, Interlaced;
    int32_t Colours;
  } cases[] = {{"rgb", 8, 3, false, false, 64},
               {"rgba", 8, 4, true, false, 64},
               {"rgba interlaced", 8, 4, true, true, 64},
               {"palette", 8, 1, false, false, 40},
               {"palette four bits", 4, 1, false, false, 16},
               {"palette with alpha", 8, 1, true, true, 30},
               {"bilevel", 1, 1, false, false, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TIEBitmap picture;
    MakePicture(picture, 23, 7, c.Colours);
    TIEMask mask;
    if (c.Mask) {
      mask.Allocate(23, 7, 8);
      mask.Fill(255);
      mask.SetPixel(5, 3, 0);
      mask.SetPixel(6, 3, 100);
    }
    TIOParamsVals params;
    params.BitsPerSample = c.Bps;
    params.SamplesPerPixel = c.Spp;
    params.PNGInterlaced = c.Interlaced;
    params.PNGFilter = TIEPNGFilter::pfPaeth;
    params.SetDpiX(300);
    params.SetDpiY(300);
    bool aborted = true;
    const Bytes file = Encode(picture, params, c.Mask ? &mask : nullptr, &aborted);
    ASSERT_FALSE(aborted);
    EXPECT_EQ(params.BitsPerSample, c.Bps == 4 ? 8 : c.Bps);
    auto r = Read(file);
    ASSERT_FALSE(r->Aborted);
    EXPECT_EQ(r->Params.DpiX, 300);
    EXPECT_EQ(r->Params.PNGInterlaced, c.Interlaced);
    const bool paletteAlpha = c.Mask && c.Spp == 1;
    Bytes got = RgbOf(r->Bitmap), want = RgbOf(picture);
    if (paletteAlpha) {
      // Every pixel that is not opaque becomes the transparent entry 0.
      EXPECT_EQ(r->Mask->GetPixel(5, 3), 0);
      EXPECT_EQ(r->Mask->GetPixel(6, 3), 0);
      EXPECT_EQ(r->Mask->GetPixel(7, 3), 255);
      for (int32_t x : {5, 6}) {
        const size_t at = (3 * 23 + static_cast<size_t>(x)) * 3;
        std::fill(got.begin() + static_cast<std::ptrdiff_t>(at), got.begin() + static_cast<std::ptrdiff_t>(at) + 3, 0);
        std::fill(want.begin() + static_cast<std::ptrdiff_t>(at), want.begin() + static_cast<std::ptrdiff_t>(at) + 3,
                  0);
      }
    } else if (c.Mask) {
      EXPECT_EQ(r->Mask->GetPixel(5, 3), 0);
      EXPECT_EQ(r->Mask->GetPixel(6, 3), 100);
    }
    EXPECT_EQ(got, want);
  }
}

// A picture of one or two colours written with one bit keeps them: black
// and white as gray, any other pair as a palette of two, darker first. More
// colours are reduced to black and white, in gray.
TEST(PngWrite, OneBitKeepsTheTwoColours) {
  IEInitImageModel();  // more colours are reduced through the colour-depth routines
  std::vector<TOneBitCase> cases = OneBitCases();
  cases.push_back({"three colours", {TRGB{0, 0, 255}, TRGB{255, 0, 0}, TRGB{9, 9, 9}}, {TRGB{}, TRGB{255, 255, 255}}});
  for (const TOneBitCase& c : cases)
    for (const bool interlaced : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (interlaced ? ", interlaced" : ""));
      TIEBitmap picture;
      MakePictureOf(picture, 13, 5, c.Colours);
      TIOParamsVals params;
      params.BitsPerSample = 1;
      params.SamplesPerPixel = 1;
      params.PNGInterlaced = interlaced;
      bool aborted = true;
      const Bytes file = Encode(picture, params, nullptr, &aborted);
      ASSERT_FALSE(aborted);
      ASSERT_GT(file.size(), 26u);
      EXPECT_EQ(file[24], 1) << "bit depth";
      EXPECT_EQ(file[25], c.BlackAndWhite() ? 0 : 3) << "colour type";
      const std::string plteType = "PLTE";
      const auto plte = std::search(file.begin(), file.end(), plteType.begin(), plteType.end());
      ASSERT_EQ(plte == file.end(), c.BlackAndWhite());
      if (plte != file.end()) {
        EXPECT_EQ(plte[-1], 6) << "two entries";
        for (size_t i = 0; i < 2; ++i)
          EXPECT_EQ((TRGB{plte[4 + 3 * i + 2], plte[4 + 3 * i + 1], plte[4 + 3 * i]}), c.Entries[i]) << i;
      }
      auto r = Read(file);
      ASSERT_FALSE(r->Aborted);
      if (c.Colours.size() <= 2) {
        EXPECT_EQ(RgbOf(r->Bitmap), RgbOf(picture));
      }
    }
}

TEST(PngWrite, AOneBitMaskWritesItsSetPixelsOpaque) {
  for (const int32_t spp : {1, 4}) {
    SCOPED_TRACE(spp == 1 ? "palette with alpha" : "rgba");
    TIEBitmap picture;
    MakePicture(picture, 23, 7, 30);
    TIEMask mask;
    mask.Allocate(23, 7, 1);
    mask.Fill(255);
    mask.SetPixel(5, 3, 0);
    mask.CheckFull();
    TIOParamsVals params;
    params.BitsPerSample = 8;
    params.SamplesPerPixel = spp;
    bool aborted = true;
    const Bytes file = Encode(picture, params, &mask, &aborted);
    ASSERT_FALSE(aborted);
    auto r = Read(file);
    ASSERT_FALSE(r->Aborted);
    ASSERT_TRUE(r->Mask);
    EXPECT_EQ(r->Mask->GetPixel(5, 3), 0);
    EXPECT_EQ(r->Mask->GetPixel(7, 3), 255);
    EXPECT_EQ(r->Mask->GetPixel(0, 0), 255);
  }
}

TEST(PngWrite, GrayImagesAndConvertedFormats) {
  TIEBitmap gray;
  gray.Allocate(3, 1, TIEPixelFormat::ie8g);
  gray.SetPixel8(1, 0, 77);
  TIOParamsVals params;
  params.BitsPerSample = 8;
  params.SamplesPerPixel = 1;
  auto r = Read(Encode(gray, params), false, true);
  ASSERT_FALSE(r->Aborted);
  EXPECT_EQ(r->Bitmap.PixelFormat(), TIEPixelFormat::ie8g);  // written as a gray PNG
  EXPECT_EQ(r->Bitmap.GetPixel8(1, 0), 77);

  TIEBitmap deep;
  deep.Allocate(2, 1, TIEPixelFormat::ieRGB48);
  deep.SetPixelRGB48(0, 0, TRGB48{0xFFFF, 0, 0x8000});
  TIOParamsVals rgb;
  rgb.SamplesPerPixel = 3;
  auto d = Read(Encode(deep, rgb));
  ASSERT_FALSE(d->Aborted);
  EXPECT_EQ(d->Bitmap.PixelRGB(0, 0)->r, 255);
  EXPECT_EQ(deep.PixelFormat(), TIEPixelFormat::ieRGB48);
}

TEST(PngWrite, TextChunksKeepTheirBytes) {
  TIEBitmap picture;
  MakePicture(picture, 2, 2, 3);
  TIOParamsVals params;
  params.PNGTextKeys.Add("Title");
  params.PNGTextValues.Add("caf\xE9 \xC3\xA9");
  params.PNGTextKeys.Add("Unpaired");
  auto r = Read(Encode(picture, params));
  ASSERT_EQ(r->Params.PNGTextKeys.Count(), 1);
  EXPECT_EQ(r->Params.PNGTextKeys.Strings(0), "Title");
  EXPECT_EQ(r->Params.PNGTextValues.Strings(0), "caf\xE9 \xC3\xA9");
}

namespace {

// Takes Limit bytes, then accepts no more (or throws).
class TLimitedStream : public TMemoryStream {
 public:
  TLimitedStream(int64_t Limit, bool Throw) : FLimit(Limit), FThrow(Throw) {}
  int32_t Write(const void* Buffer, int32_t Count) override {
    if (Position() + Count > FLimit) {
      if (FThrow) throw EWriteError("disk full");
      return 0;
    }
    return TMemoryStream::Write(Buffer, Count);
  }

 private:
  int64_t FLimit;
  bool FThrow;
};

}  // namespace

TEST(PngWrite, ShortWriteSetsTheFlagAndStreamErrorsRaise) {
  TIEBitmap picture;
  MakePicture(picture, 40, 40, 64);
  TIOParamsVals params;
  params.PNGCompression = 0;
  {
    TLimitedStream stream(200, false);
    std::atomic<bool> abort{false};
    TIECodecProgress progress;
    progress.AbortFlag = &abort;
    EXPECT_NO_THROW(IEEncodePNG(&stream, &picture, params, progress, nullptr));
    EXPECT_TRUE(abort.load());
  }
  {
    TLimitedStream stream(200, true);
    std::atomic<bool> abort{false};
    TIECodecProgress progress;
    progress.AbortFlag = &abort;
    try {
      IEEncodePNG(&stream, &picture, params, progress, nullptr);
      ADD_FAILURE() << "no exception";
    } catch (const EInvalidGraphic& e) {
      EXPECT_STREQ(e.what(), "Error on creating PNG");
    }
  }
}
