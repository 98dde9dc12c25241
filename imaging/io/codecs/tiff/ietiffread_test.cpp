// The TIFF reader on small hand-built files: the conformance suite, the
// reader's rules for tags, pages and metadata blocks, the row decoding and
// conversions, and hostile offsets and counts.
#include "imaging/io/codecs/tiff/ietiffread.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include "imaging/io/codecs/jpeg/jpeg_testing.h"
#include "imaging/io/codecs/tiff/tiff_testing.h"
#include "imaging/io/codecs/tiff/tiffread_testing.h"
#include "imaging/io/core/testsupport/allocpeak.h"
#include "imaging/io/core/testsupport/conformance.h"
#include "imaging/io/core/testsupport/iccprofile.h"
#include "imaging/model/containers/ieannot.h"
#include "imaging/model/containers/ieicc.h"
#include "imaging/model/containers/iemask.h"
#include "platform/rtl/byteorder.h"

using namespace tiffread;

namespace {

void ReadForSuite(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIECodecProgress& Progress, bool Preview) {
  int32_t pages = 0;
  std::unique_ptr<TIEMask> mask;
  IEDecodeTIFF(Bitmap, Stream, pages, &Params, Progress, Preview, mask, true, Preview, false);
}

// 5 x 4 RGB, one row per strip, the directory after the strips.
TBytes RgbFile(bool big, int32_t compression = 1) {
  TPage p;
  p.Tags = PageTags(5, 4, 8, 3, 2, compression);
  p.Tags.push_back(Long(278, {1}));
  for (int32_t y = 0; y < 4; ++y) {
    TBytes row;
    for (int32_t x = 0; x < 5; ++x)
      row.insert(row.end(), {uint8_t(10 * x + 1), uint8_t(40 * y + 2), uint8_t(x * y + 3)});
    p.Blocks.push_back(row);
  }
  return TBuilder(big).Build({p});
}

TIECodecConformanceCase RgbCase() {
  TIECodecConformanceCase c;
  c.Name = "Rgb8Strips";
  c.Read = ReadForSuite;
  c.Valid = RgbFile(false);
  c.Width = 5;
  c.Height = 4;
  c.BitsPerSample = 8;
  c.SamplesPerPixel = 3;
  c.CheckFull = [](TIEBitmap& b, TIOParamsVals&) {
    ASSERT_EQ(b.PixelFormat(), TIEPixelFormat::ie24RGB);
    TRGB px;
    b.GetPixelAsRGB(4, 3, px);
    EXPECT_EQ(px, MakeTRGB(41, 122, 15));
  };
  return c;
}

INSTANTIATE_TEST_SUITE_P(Tiff, TIECodecConformance, ::testing::Values(RgbCase()), IECodecConformanceName);

// ---- Pages, header and tags -------------------------------------------------------------------

TEST(TiffReader, PagesHeaderAndFailuresFollowTheReaderRules) {
  TPage gray;
  gray.Tags = PageTags(2, 2, 8, 1, 1);
  gray.Blocks = {{1, 2, 3, 4}};
  const TBytes three = TBuilder(false).Build({gray, gray, gray});

  {  // a page index past the end: the count, no failure, nothing touched
    TIEBitmap b;
    b.Allocate(1, 1, TIEPixelFormat::ie24RGB);
    TIOParamsVals p;
    p.TIFFImageIndex = 3;
    p.Width = 77;
    const TResult r = ReadTiff(three, b, p);
    EXPECT_FALSE(r.Aborted);
    EXPECT_EQ(r.Pages, 3);
    EXPECT_EQ(p.Width, 77);
    EXPECT_EQ(b.Width(), 1);
  }
  {  // page 2 of 3, and the counter
    TIEBitmap b;
    TIOParamsVals p;
    p.TIFFImageIndex = 2;
    const TResult r = ReadTiff(three, b, p);
    EXPECT_FALSE(r.Aborted);
    EXPECT_EQ(p.TIFFImageCount, 3);
    EXPECT_EQ(p.ImageCount, 3);
    TCustomMemoryStream s;
    s.SetPointer(three.data(), static_cast<int64_t>(three.size()));
    EXPECT_EQ(IETIFFPageCount(&s), 3);
  }
  {  // a first-IFD offset of 0: no image, a failed load
    TBytes empty = {'I', 'I', 42, 0, 0, 0, 0, 0, 0, 0};
    TIEBitmap b;
    TIOParamsVals p;
    const TResult r = ReadTiff(empty, b, p);
    EXPECT_TRUE(r.Aborted);
    EXPECT_EQ(r.Pages, 0);
  }
  struct TFail {
    const char* Name;
    std::vector<TTag> Tags;
    bool ParamsOnly;
  };
  const std::vector<TFail> fails = {
      {"differing bits", {Long(256, {2}), Long(257, {2}), Short(258, {8, 8, 16}), Short(277, {3})}, true},
      {"no width", {Long(257, {2}), Short(258, {8}), Short(262, {1})}, true},
      {"unknown compression", PageTags(2, 2, 8, 1, 1, 32946), false},
      {"uncompressed YCbCr", PageTags(2, 2, 8, 3, 6), false},
      {"planar 16-bit",
       [] {
         auto t = PageTags(2, 2, 16, 3, 2);
         t.push_back(Short(284, {2}));
         return t;
       }(),
       false},
      {"zero tile width",
       [] {
         auto t = PageTags(2, 2, 8, 1, 1);
         t.push_back(Long(322, {0}));
         t.push_back(Long(323, {16}));
         return t;
       }(),
       false},
      {"CCITT of 8 bits", PageTags(2, 2, 8, 1, 1, 4), false},
      {"tiled planar",
       [] {
         auto t = PageTags(2, 2, 8, 3, 2);
         t.push_back(Short(284, {2}));
         t.push_back(Long(322, {16}));
         t.push_back(Long(323, {16}));
         return t;
       }(),
       false},
  };
  for (const TFail& f : fails) {
    TPage p;
    p.Tags = f.Tags;
    p.Blocks = {TBytes(64, 0x55), TBytes(64, 0x55), TBytes(64, 0x55)};
    TIEBitmap b;
    TIOParamsVals params;
    TReadOptions o;
    o.ParamsOnly = f.ParamsOnly;
    const TResult r = ReadTiff(TBuilder(false).Build({p}), b, params, nullptr, o);
    EXPECT_TRUE(r.Aborted) << f.Name;
  }
}

TEST(TiffReader, FieldsResolutionAndExifFillTheRecord) {
  for (const bool big : {false, true}) {
    SCOPED_TRACE(big ? "MM" : "II");
    struct TRes {
      uint32_t Unit, Num, Den;
      int32_t Dpi;
    };
    for (const TRes res :
         {TRes{3, 11812, 100, 300}, TRes{3, 11811, 100, 300}, TRes{3, 11790, 100, 299}, TRes{2, 72, 1, 72},
          TRes{2, 29999, 100, 300}, TRes{2, 0, 1, 300}, TRes{2, 2400000000u, 10000000, 240}, TRes{1, 72, 1, 300}}) {
      TPage p;
      p.Tags = PageTags(2, 1, 8, 1, 1, 32773);
      p.Tags.push_back(Short(296, {res.Unit}));
      p.Tags.push_back(Rational(282, res.Num, res.Den));
      p.Tags.push_back(Rational(283, res.Num, res.Den));
      p.Tags.push_back(Ascii(269, "document"));
      p.Tags.push_back(Ascii(305, "Writer 1.0\0\0", false));
      p.Tags.push_back(Short(297, {2, 5}));
      p.Tags.push_back(Short(274, {6}));
      p.Tags.push_back(Bytes(700, 7, {'<', 'x', '/', '>'}));
      p.Blocks = {{1, 7, 9}};
      p.Exif = {Bytes(36864, 7, {'0', '2', '1', '0'}),
                Bytes(37510, 7, {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'h', 'e', 'l', 'l', 'o'}), Short(37383, {5}),
                Rational(33434, 1, 250), Short(34855, {400})};
      TIEBitmap b;
      TIOParamsVals params;
      const TResult r = ReadTiff(TBuilder(big).Build({p}), b, params);
      ASSERT_FALSE(r.Aborted);
      EXPECT_EQ(params.DpiX, res.Dpi);
      EXPECT_EQ(params.DpiY, res.Dpi);
      EXPECT_EQ(params.TIFFCompression, TIETIFFCompression::tcPackBits);
      EXPECT_EQ(params.TIFFPhotometric, TIETIFFPhotometric::tpBlackIsZero);
      EXPECT_EQ(params.TIFFDocumentName, "document");
      EXPECT_EQ(params.EXIFSoftware, "Writer 1.0");
      EXPECT_EQ(params.TIFFPageNumber, 2);
      EXPECT_EQ(params.TIFFPageCount, 5);
      EXPECT_EQ(params.TIFFOrientation, 6);
      EXPECT_EQ(params.EXIFOrientation, 6);
      EXPECT_EQ(params.XMPPacket, "<x/>");
      EXPECT_TRUE(params.HasEXIFData);
      EXPECT_EQ(params.EXIFVersion, "0210");
      EXPECT_EQ(params.EXIFUserCommentCode, String("ASCII\0\0\0", 8));
      EXPECT_EQ(params.EXIFUserComment, "hello");
      EXPECT_EQ(params.EXIFMeteringMode, 5);
      EXPECT_DOUBLE_EQ(params.EXIFExposureTime, 1.0 / 250);
      EXPECT_EQ(params.GetEXIFISOSpeedRatings(0), 400);
      // Orientation is not applied unless asked for.
      EXPECT_EQ(b.Width(), 2);
    }
  }
  TPage p;
  p.Tags = PageTags(2, 1, 8, 1, 1, 32946);
  TIEBitmap b;
  TIOParamsVals params;
  TReadOptions o;
  o.ParamsOnly = true;
  EXPECT_FALSE(ReadTiff(TBuilder(false).Build({p}), b, params, nullptr, o).Aborted);
  EXPECT_EQ(static_cast<int>(params.TIFFCompression), 9);
}

TEST(TiffReader, ContentTestsRestoreThePosition) {
  TPage p;
  p.Tags = PageTags(1, 1, 8, 1, 1);
  p.Tags.push_back(Bytes(50706, 1, {1, 4, 0, 0}));
  p.Blocks = {{0}};
  for (const bool big : {false, true}) {
    const TBytes f = TBuilder(big).Build({p});
    TCustomMemoryStream s;
    s.SetPointer(f.data(), static_cast<int64_t>(f.size()));
    s.SetPosition(0);
    EXPECT_TRUE(IETestTIFF(&s));
    EXPECT_EQ(s.Position(), 0);
    EXPECT_TRUE(IETestDNG(&s));
    EXPECT_EQ(s.Position(), 0);
    TBytes g = f;
    g[8] = 0xBA;
    s.SetPointer(g.data(), static_cast<int64_t>(g.size()));
    EXPECT_EQ(IETestTIFF(&s), !big);
  }
  const TBytes shortFile = {'I', 'I', 42, 0, 8, 0, 0, 0};
  TCustomMemoryStream s;
  s.SetPointer(shortFile.data(), 8);
  EXPECT_FALSE(IETestTIFF(&s));
  EXPECT_FALSE(IETestDNG(&s));
}

// ---- Rows and conversions ---------------------------------------------------------------------

struct TPixelCase {
  const char* Name;
  std::vector<TTag> Tags;
  std::vector<TBytes> Blocks;
  TBytes Expected;  // RGB of every pixel, top row first
  bool Native = false;
  TIEPixelFormat Format = TIEPixelFormat::ie24RGB;
};

TBytes Gray(std::initializer_list<uint8_t> levels) {
  TBytes out;
  for (uint8_t g : levels) out.insert(out.end(), {g, g, g});
  return out;
}

std::vector<TTag> With(std::vector<TTag> tags, const std::vector<TTag>& more) {
  tags.insert(tags.end(), more.begin(), more.end());
  return tags;
}

TEST(TiffReader, RowsDecodeAndConvertByTheTable) {
  const std::vector<TTag> map2 = {
      Short(320, {0xFFFF, 0x0000, 0x1000, 0x0000, 0x2000, 0x0000})};  // red, then green, then blue
  const std::vector<TPixelCase> cases = {
      {"bilevel without photometric is WhiteIsZero",
       {Long(256, {4}), Long(257, {1})},
       {{0x50}},
       Gray({255, 0, 255, 0})},
      {"bilevel BlackIsZero", PageTags(4, 1, 1, 1, 1), {{0x50}}, Gray({0, 255, 0, 255}), false, TIEPixelFormat::ie1g},
      {"4-bit gray levels x 17", PageTags(3, 1, 4, 1, 1), {{0x0F, 0x80}}, Gray({0, 255, 136})},
      {"2-bit gray", PageTags(4, 1, 2, 1, 1), {{0x1B}}, Gray({0, 85, 170, 255})},
      {"2-bit gray WhiteIsZero", PageTags(4, 1, 2, 1, 0), {{0x1B}}, Gray({255, 170, 85, 0})},
      {"8-bit WhiteIsZero", PageTags(2, 1, 8, 1, 0), {{0, 200}}, Gray({255, 55})},
      {"16-bit gray high byte", PageTags(2, 1, 16, 1, 1), {{0x34, 0x12, 0xFF, 0xAB}}, Gray({0x12, 0xAB})},
      {"16-bit gray of Look@Molli",
       With(PageTags(2, 1, 16, 1, 1), {Ascii(305, "Look@Molli v1.1 beta")}),
       {{0x34, 0x12, 0xFF, 0x0A}},
       Gray({0x23, 0xAF})},
      {"16-bit gray native", PageTags(1, 1, 16, 1, 1), {{0x00, 0x80}}, Gray({0x80}), true, TIEPixelFormat::ie16g},
      {"1-bit palette, indexes clamped to the map",
       With(PageTags(3, 1, 1, 1, 3), map2),
       {{0xA0}},
       {0, 0, 0, 0xFF, 0x10, 0x20, 0, 0, 0}},
      {"2-bit palette of width 3 beyond a 4-entry map",
       With(PageTags(3, 1, 2, 1, 3), {Short(320, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120})}),
       {{0x1F}},
       {10, 50, 90, 20, 60, 100, 40, 80, 120}},
      {"palette native keeps indexes",
       With(PageTags(2, 1, 8, 1, 3), {Short(320, std::vector<uint32_t>(768, 7))}),
       {{0, 255}},
       {7, 7, 7, 7, 7, 7},
       true,
       TIEPixelFormat::ie8p},
      {"RGB555", PageTags(1, 1, 16, 1, 2), {{0x1F, 0x7C}}, {248, 0, 248}},
      {"RGB 16-bit big words", PageTags(1, 1, 16, 3, 2), {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}}, {0x34, 0x78, 0xBC}},
      {"CMYK", PageTags(1, 1, 8, 4, 5), {{0, 0, 0, 0}}, {255, 255, 255}},
      {"PackBits run longer than the row",
       With(PageTags(3, 2, 8, 1, 1, 32773), {Long(278, {2})}),
       {{0xFC, 9, 0x02, 1, 2, 3}},
       Gray({9, 9, 9, 1, 2, 3})},
      {"PackBits no-op control", PageTags(2, 1, 8, 1, 1, 32773), {{0x80, 0x01, 5, 6}}, Gray({5, 6})},
      {"strip count of 0 reads to the end",
       With(PageTags(2, 2, 8, 1, 1), {Long(279, {0})}),
       {{1, 2, 3, 4}},
       Gray({1, 2, 3, 4})},
  };
  for (const TPixelCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPage p;
    p.Tags = c.Tags;
    p.Blocks = c.Blocks;
    for (const TTag& t : c.Tags)
      if (t.Tag == 279) p.NoCounts = true;
    TIEBitmap b;
    TIOParamsVals params;
    TReadOptions o;
    o.Native = c.Native;
    const TResult r = ReadTiff(TBuilder(false).Build({p}), b, params, nullptr, o);
    ASSERT_FALSE(r.Aborted);
    if (c.Native || c.Format == TIEPixelFormat::ie1g) {
      EXPECT_EQ(b.PixelFormat(), c.Format);
    }
    EXPECT_EQ(RgbPixels(b), c.Expected);
  }
}

TEST(TiffReader, LzwPredictorUndoesDifferencesPerSample) {
  // 16-bit gray with one sample (the generalised rule) and 8-bit RGB, in both
  // byte orders: LZW with predictor 2 gives the pixels of the plain page.
  for (const bool big : {false, true}) {
    const std::vector<uint16_t> gray = {1000, 1500, 65535, 3};
    TBytes plain16, diff16;
    for (size_t i = 0; i < gray.size(); ++i) {
      const uint16_t d = static_cast<uint16_t>(gray[i] - (i ? gray[i - 1] : 0));
      auto put = [&](TBytes& t, uint16_t v) {
        t.push_back(big ? uint8_t(v >> 8) : uint8_t(v));
        t.push_back(big ? uint8_t(v) : uint8_t(v >> 8));
      };
      put(plain16, gray[i]);
      put(diff16, d);
    }
    TPage plain;
    plain.Tags = PageTags(4, 1, 16, 1, 1);
    plain.Blocks = {plain16};
    TPage lzw = plain;
    lzw.Tags = With(PageTags(4, 1, 16, 1, 1, 5), {Short(317, {2})});
    lzw.Blocks = {LzwStrip({diff16})};
    TIEBitmap a, b;
    TIOParamsVals pa, pb;
    TReadOptions o;
    o.Native = true;
    ASSERT_FALSE(ReadTiff(TBuilder(big).Build({plain}), a, pa, nullptr, o).Aborted);
    ASSERT_FALSE(ReadTiff(TBuilder(big).Build({lzw}), b, pb, nullptr, o).Aborted);
    ASSERT_EQ(b.PixelFormat(), TIEPixelFormat::ie16g);
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(b.GetPixel16(x, 0), gray[size_t(x)]);
    EXPECT_EQ(RgbPixels(a), RgbPixels(b));
  }
}

TEST(TiffReader, AlphaSamplesGoToTheMask) {
  struct TCase {
    const char* Name;
    std::vector<TTag> Tags;
    TBytes Strip;
    TBytes Alpha;
  };
  const std::vector<TCase> cases = {
      {"RGBA", With(PageTags(2, 1, 8, 4, 2), {Short(338, {2})}), {1, 2, 3, 40, 4, 5, 6, 250}, {40, 250}},
      {"gray and alpha", PageTags(2, 1, 8, 2, 1), {9, 0, 9, 128}, {0, 128}},
      {"palette and alpha",
       With(PageTags(2, 1, 8, 2, 3), {Short(320, std::vector<uint32_t>(768, 1))}),
       {0, 5, 0, 255},
       {5, 255}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPage p;
    p.Tags = c.Tags;
    p.Blocks = {c.Strip};
    TIEBitmap b;
    TIOParamsVals params;
    std::unique_ptr<TIEMask> mask;
    ASSERT_FALSE(ReadTiff(TBuilder(false).Build({p}), b, params, &mask).Aborted);
    ASSERT_TRUE(mask);
    ASSERT_EQ(mask->Width(), 2);
    EXPECT_EQ(mask->GetPixel(0, 0), c.Alpha[0]);
    EXPECT_EQ(mask->GetPixel(1, 0), c.Alpha[1]);
    std::unique_ptr<TIEMask> none;
    TReadOptions o;
    o.IgnoreAlpha = true;
    ASSERT_FALSE(ReadTiff(TBuilder(false).Build({p}), b, params, &none, o).Aborted);
    EXPECT_FALSE(none);
  }
}

TEST(TiffReader, TilesWrapAndTheBitmapEndsAtTheImageSize) {
  // 5 x 3 gray in tiles of 4 x 2: a 2 x 2 grid whose last column and row
  // stick out.
  auto tile = [](uint8_t base) {
    TBytes t;
    for (int i = 0; i < 8; ++i) t.push_back(uint8_t(base + i));
    return t;
  };
  for (const bool big : {false, true}) {
    TPage p;
    p.Tags = With(PageTags(5, 3, 8, 1, 1), {Long(322, {4}), Long(323, {2})});
    p.Tiled = true;
    p.Blocks = {tile(0), tile(100), tile(50), tile(150)};
    TIEBitmap b;
    TIOParamsVals params;
    ASSERT_FALSE(ReadTiff(TBuilder(big).Build({p}), b, params).Aborted);
    ASSERT_EQ(b.Width(), 5);
    ASSERT_EQ(b.Height(), 3);
    EXPECT_EQ(RgbRow(b, 0), Gray({0, 1, 2, 3, 100}));
    EXPECT_EQ(RgbRow(b, 1), Gray({4, 5, 6, 7, 104}));
    EXPECT_EQ(RgbRow(b, 2), Gray({50, 51, 52, 53, 150}));
  }
}

TEST(TiffReader, OrientationTurnsBitmapAndMask) {
  TPage p;
  p.Tags = With(PageTags(2, 1, 8, 2, 1), {Short(274, {6})});
  p.Blocks = {{10, 1, 20, 2}};
  TIEBitmap b;
  TIOParamsVals params;
  params.TIFFAdjustOrientation = true;
  std::unique_ptr<TIEMask> mask;
  ASSERT_FALSE(ReadTiff(TBuilder(false).Build({p}), b, params, &mask).Aborted);
  ASSERT_EQ(b.Width(), 1);
  ASSERT_EQ(b.Height(), 2);
  EXPECT_EQ(RgbPixels(b), Gray({10, 20}));
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->Width(), 1);
  EXPECT_EQ(mask->GetPixel(0, 1), 2);
}

TEST(TiffReader, IptcAnnotationsAndProfileFillTheRecord) {
  TIEIPTCInfoList iptc;
  iptc.AddItem(2, 5, 6, "Object");
  iptc.AddItem(2, 25, 3, "one");
  iptc.AddItem(2, 25, 3, "two");
  TBytes iptcBlock;
  iptc.SaveToBuffer(iptcBlock, false);
  iptcBlock.resize((iptcBlock.size() + 3) / 4 * 4, 0);  // whole LONGs

  TIEImagingAnnot annot;
  annot.Objects().push_back(std::make_unique<TIEImagingObject>());
  annot.Objects().back()->SetMarkType(3);
  annot.Objects().back()->Points = {{1, 2}, {30, -4}};
  annot.Objects().push_back(std::make_unique<TIEImagingObject>());
  annot.Objects().back()->SetMarkType(7);
  annot.Objects().back()->Text = "a note";
  TBytes annotBlock;
  annot.SaveToBuffer(annotBlock);

  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(srgb, nullptr, &size);
  TBytes profile(size);
  cmsSaveProfileToMem(srgb, profile.data(), &size);
  cmsCloseProfile(srgb);

  // The IPTC tag is read as count x type size bytes, whatever its type.
  for (const bool big : {false, true}) {
    std::vector<uint32_t> words;
    for (size_t i = 0; i < iptcBlock.size(); i += 4) {
      // As LONGs in the file's byte order, so that the bytes stay in place.
      const uint32_t le = uint32_t(iptcBlock[i]) | uint32_t(iptcBlock[i + 1]) << 8 | uint32_t(iptcBlock[i + 2]) << 16 |
                          uint32_t(iptcBlock[i + 3]) << 24;
      const uint32_t be = uint32_t(iptcBlock[i]) << 24 | uint32_t(iptcBlock[i + 1]) << 16 |
                          uint32_t(iptcBlock[i + 2]) << 8 | uint32_t(iptcBlock[i + 3]);
      words.push_back(big ? be : le);
    }
    for (const TTag& iptcTag : {Long(33723, words), Bytes(33723, 7, iptcBlock)}) {
      SCOPED_TRACE(std::string(big ? "MM" : "II") + (iptcTag.Type == 4 ? " LONG" : " UNDEFINED"));
      TPage p;
      p.Tags = With(PageTags(2, 1, 8, 1, 1), {iptcTag, Bytes(32932, 1, annotBlock), Bytes(34675, 7, profile)});
      p.Blocks = {{1, 2}};
      TPage plain;
      plain.Tags = PageTags(2, 1, 8, 1, 1);
      plain.Blocks = {{1, 2}};
      const TBytes file = TBuilder(big).Build({p, plain});
      TIEBitmap b;
      TIOParamsVals params;
      ASSERT_FALSE(ReadTiff(file, b, params).Aborted);

      std::vector<std::string> keywords;
      std::string object;
      for (int32_t i = 0; i < params.IPTCInfo.Count(); ++i) {
        const std::string data(params.IPTCInfo.Data(i), params.IPTCInfo.Data(i) + params.IPTCInfo.Length(i));
        if (params.IPTCInfo.RecordNumber(i) == 2 && params.IPTCInfo.DataSet(i) == 25) keywords.push_back(data);
        if (params.IPTCInfo.RecordNumber(i) == 2 && params.IPTCInfo.DataSet(i) == 5) object = data;
      }
      EXPECT_EQ(object, "Object");
      EXPECT_EQ(keywords, (std::vector<std::string>{"one", "two"}));

      TIEImagingAnnot* read = params.GetImagingAnnot();
      ASSERT_EQ(read->Count(), 2);
      EXPECT_EQ(read->Objects()[0]->MarkType(), 3);
      EXPECT_EQ(read->Objects()[0]->Points, annot.Objects()[0]->Points);
      EXPECT_EQ(read->Objects()[1]->MarkType(), 7);
      EXPECT_EQ(read->Objects()[1]->Text, "a note");

      ASSERT_TRUE(params.InputICC);
      EXPECT_TRUE(params.InputICC->IsValid());
      EXPECT_EQ(TBytes(params.InputICC->Raw(), params.InputICC->Raw() + params.InputICC->RawSize()), profile);
      EXPECT_EQ(params.InputICC->CachedTransform(), nullptr);

      // The next page has no IPTC tag: the list is emptied.
      params.TIFFImageIndex = 1;
      ASSERT_FALSE(ReadTiff(file, b, params).Aborted);
      EXPECT_EQ(params.IPTCInfo.Count(), 0);
    }
  }
}

// ---- Hostile data -------------------------------------------------------------------------------

TEST(TiffReader, HostileOffsetsAndCountsStayInsideTheData) {
  struct THostile {
    const char* Name;
    std::vector<TTag> Tags;
    std::vector<TBytes> Blocks;
    std::vector<uint32_t> Counts;
    bool Fails;
  };
  const std::vector<THostile> cases = {
      {"strip offset past the end", With(PageTags(4, 2, 8, 1, 1), {Long(273, {0x7FFFFFF0})}), {}, {}, true},
      {"count larger than the stream", PageTags(4, 2, 8, 1, 1), {TBytes(8, 9)}, {0xFFFFFFF0}, false},
      {"truncated strip", PageTags(4, 200, 8, 1, 1), {TBytes(5, 9)}, {800}, true},
      {"truncated LZW", PageTags(16, 16, 8, 1, 1, 5), {TBytes(6, 0x00)}, {}, true},
      {"huge size", PageTags(0x7FFFFFFF, 0x7FFFFFFF, 8, 3, 2), {TBytes(8, 0)}, {}, true},
      {"LZW data that could never fill the page", PageTags(20000, 20000, 8, 1, 1, 5), {TBytes(8, 0)}, {}, true},
      {"absurd tile",
       With(PageTags(4, 4, 8, 1, 1), {Long(322, {0x7FFFFFF0}), Long(323, {0x7FFFFFF0})}),
       {TBytes(8, 0)},
       {},
       true},
      {"planar with two strips",
       With(PageTags(2, 2, 8, 3, 2), {Short(284, {2})}),
       {TBytes(4, 1), TBytes(4, 2)},
       {},
       true},
      {"planar counts missing",
       With(PageTags(2, 1, 8, 3, 2), {Short(284, {2})}),
       {TBytes(2, 1), TBytes(2, 2), TBytes(2, 3)},
       {2},
       false},
      {"many samples", PageTags(4, 1, 8, 60000, 3), {TBytes(64, 0)}, {}, true},
      // A blank fax row costs one bit whatever its width, yet no bit stands
      // for millions of pixels.
      {"fax page wider than its data could fill", PageTags(16908289, 586, 1, 1, 0, 4), {TBytes(8, 0xFF)}, {}, true},
      {"blank fax rows of one bit each", PageTags(4096, 8, 1, 1, 0, 4), {TBytes{0xFF, 0x00, 0x10, 0x01}}, {}, false},
  };
  for (const THostile& c : cases) {
    SCOPED_TRACE(c.Name);
    TPage p;
    p.Tags = c.Tags;
    p.Blocks = c.Blocks;
    p.Counts = c.Counts;
    TBytes f = TBuilder(false).Build({p});
    TIEBitmap b;
    TIOParamsVals params;
    const TResult r = ReadTiff(f, b, params);
    EXPECT_EQ(r.Aborted, c.Fails);
  }
  // A truncated strip leaves the unreached rows zero.
  TPage p;
  p.Tags = PageTags(2, 300, 8, 1, 1);
  p.Blocks = {TBytes{7, 7, 7, 7, 7}};
  p.Counts = {6};
  TIEBitmap b;
  TIOParamsVals params;
  EXPECT_TRUE(ReadTiff(TBuilder(false).Build({p}), b, params).Aborted);
  ASSERT_EQ(b.Height(), 300);
  EXPECT_EQ(RgbRow(b, 0), Gray({7, 7}));
  EXPECT_EQ(RgbRow(b, 2), Gray({7, 0}));
  EXPECT_EQ(RgbRow(b, 3), Gray({0, 0}));
  EXPECT_EQ(RgbRow(b, 299), Gray({0, 0}));
}

// An entry whose type is no TIFF field type holds no value a reader can
// know: it is passed over, and a later entry of the same tag stands. A bad
// compression, width or strip count before the page's own leaves the page
// read as without it, in either byte order; a width only of such an entry
// is no width.
TEST(TiffReader, EntriesOfNoFieldTypeAreNotTakenAsValues) {
  const int32_t w = 64, h = 16;
  const tifftest::TRows rows = tifftest::PatternRows(w, h, 3);
  const TBytes strip = tifftest::EncodeStrip(tifftest::TMode::G4, rows, w, 1);
  std::vector<uint16_t> types = {0, 0xFFFF};
  for (uint16_t t = 14; t <= 255; ++t) types.push_back(t);
  const struct {
    const char* Name;
    uint16_t Tag;
    uint32_t Value;  // what the entry would say, were it taken
  } bad[] = {{"compression", 259, 1}, {"width", 256, 150016}, {"strip byte count", 279, 1}};
  for (const bool big : {false, true}) {
    for (const auto& b : bad) {
      for (const uint16_t type : types) {
        SCOPED_TRACE(std::string(b.Name) + " of type " + std::to_string(type) + (big ? ", MM" : ", II"));
        TPage page;
        page.Tags = {TTag{b.Tag, type, {b.Value}, {}}};
        for (const TTag& t : PageTags(w, h, 1, 1, 0, 4)) page.Tags.push_back(t);
        page.Blocks = {strip};
        TIEBitmap bitmap;
        TIOParamsVals params;
        ASSERT_FALSE(ReadTiff(TBuilder(big).Build({page}), bitmap, params).Aborted);
        EXPECT_EQ(params.LoadDamage, TIELoadDamage::ldNone);
        EXPECT_EQ(params.TIFFCompression, TIETIFFCompression::tcG4Fax);
        ASSERT_EQ(bitmap.Width(), w);
        for (int32_t y = 0; y < h; ++y) {
          const auto* row = static_cast<const uint8_t*>(bitmap.ScanLine(y));
          ASSERT_TRUE(std::equal(row, row + tifftest::RowBytes(w), rows[size_t(y)].begin())) << y;
        }
      }
    }
  }
  // The width only of an entry of no type: no width, a failed read.
  for (const uint16_t type : {uint16_t(0), uint16_t(14), uint16_t(255)}) {
    TPage page;
    page.Tags = PageTags(w, h, 1, 1, 0, 4);
    page.Tags[0].Type = type;
    page.Blocks = {strip};
    TIEBitmap bitmap;
    TIOParamsVals params;
    EXPECT_TRUE(ReadTiff(TBuilder(false).Build({page}), bitmap, params, nullptr, {.ParamsOnly = true}).Aborted) << type;
  }
}

// The bytes of a blank G4 page of Rows rows: one bit a row, then the end of
// the page.
TBytes BlankG4(int32_t Rows) {
  TBytes strip(size_t(Rows + 7) / 8, 0xFF);
  strip.insert(strip.end(), {0x00, 0x10, 0x01});
  return strip;
}

// A fax page is no larger than its own data can hold: a row takes a bit of
// it at least, a one-dimensional row at least the bits of its widest
// make-up codes, and no bit stands for more than a blank row of a large
// sheet at a high resolution. A page beyond that is refused before its
// bitmap is allocated, whatever else the file holds: the 1,307-byte file
// whose first compression entry has no type and would make it a fax page
// of 150,016 x 586, the same page marked G4 by a valid entry, and rows too
// wide for their one-dimensional codes. Blank pages of real sheets and rows
// of real codes read.
TEST(TiffReader, AFaxPageIsBoundedByItsOwnData) {
  const auto file = [](uint32_t Width, uint32_t Height, std::vector<TTag> Compression, TBytes Strip, size_t Size) {
    TPage page;
    page.Tags = std::move(Compression);
    for (const TTag& t : PageTags(int32_t(Width), int32_t(Height), 1, 1, 0, 0))
      if (t.Tag != 259) page.Tags.push_back(t);
    page.Blocks = {std::move(Strip)};
    TBytes f = TBuilder(false).Build({page});
    // A description fills the file to Size, as other values would.
    if (Size == 0) return f;
    page.Tags.push_back(Ascii(270, std::string(Size - f.size() - 12, 'd'), false));
    f = TBuilder(false).Build({page});
    page.Tags.back().Raw.resize(page.Tags.back().Raw.size() + (Size & ~size_t(1)) - f.size());
    f = TBuilder(false).Build({page});
    f.resize(Size, 0);  // the builder ends on an even byte
    return f;
  };
  const TTag noType{259, 0, {4}, {}};
  const TBytes mhRows = tifftest::EncodeStrip(tifftest::TMode::MH, tifftest::PatternRows(2480, 6, 9), 2480, 1);
  const struct {
    const char* Name;
    TBytes File;
    bool Refused;
  } cases[] = {
      {"first compression of no type", file(150016, 586, {noType, Short(259, {1})}, BlankG4(586), 1307), true},
      {"G4 page wider than its strip could fill", file(150016, 586, {Short(259, {4})}, BlankG4(586), 1307), true},
      {"MH rows wider than their codes could be", file(150016, 64, {Short(259, {2})}, TBytes(1200, 0x35), 0), true},
      {"G3 rows wider than their codes could be",
       file(150016, 64, {Short(259, {3}), Long(292, {0})}, TBytes(1200, 0x35), 0), true},
      {"blank G4 A4 page at 600 dpi", file(4960, 7016, {Short(259, {4})}, BlankG4(7016), 0), false},
      {"MH rows of an A4 page at 300 dpi", file(2480, 6, {Short(259, {2})}, mhRows, 0), false},
  };
  EXPECT_EQ(cases[0].File.size(), 1307u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TIEBitmap bitmap;
    TIOParamsVals params;
    TIEAllocPeak peak;
    const TResult r = ReadTiff(c.File, bitmap, params);
    EXPECT_EQ(r.Aborted, c.Refused);
    if (c.Refused) {
      EXPECT_TRUE(bitmap.IsEmpty());
      EXPECT_LT(peak.Largest(), size_t(1) << 20);
    } else {
      EXPECT_EQ(params.LoadDamage, TIELoadDamage::ldNone);
    }
  }
}

// An old-style JPEG page (Compression 6) takes the size its tags give only
// where its data could fill it, as every strip page: a page of millions of
// rows from a few hundred bytes fails by name before anything is allocated
// for it, and so does one too large to hold.
TEST(TiffReader, AnOldStyleJPEGPageIsBoundedByItsData) {
  TIEBitmap small;
  jpegtest::MakePicture(small, 64, 16);
  const jpegtest::Bytes jpeg = jpegtest::Encode(small).Data;
  const struct {
    uint32_t Width, Height;
    std::string Failure;  // empty: read at the tags' size
  } cases[] = {
      {126, 4194352, "the TIFF file's image data is damaged"},
      {70000, 70000, IETooLargeText("TIFF", 70000, 70000)},
      {64, 16, ""},
      {66, 20, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Width << " x " << c.Height);
    TPage page;
    page.Tags = PageTags(int32_t(c.Width), int32_t(c.Height), 8, 3, 6, 6);
    page.Blocks = {TBytes(jpeg.begin(), jpeg.end())};
    const TBytes file = TBuilder(false).Build({page});
    TIEBitmap bitmap;
    TIOParamsVals params;
    TIEAllocPeak peak;
    const TResult r = ReadTiff(file, bitmap, params);
    EXPECT_EQ(r.Aborted, !c.Failure.empty());
    EXPECT_EQ(params.LoadFailure, c.Failure);
    if (r.Aborted) {
      EXPECT_TRUE(bitmap.IsEmpty());
      EXPECT_LT(peak.Largest(), size_t(1) << 20);
    } else {
      EXPECT_EQ(bitmap.Width(), int32_t(c.Width));
      EXPECT_EQ(bitmap.Height(), int32_t(c.Height));
    }
  }
}

// A file that holds less than its header and directory promise: no page
// where the header points fails with its reason; strips past the end fail
// as cut short; strips that stop before the last row leave a picture
// marked damaged; the whole page is no damage at all.
TEST(TiffReader, AFileShortOfItsPageFailsOrIsMarkedDamaged) {
  TPage gray;
  gray.Tags = With(PageTags(2, 4, 8, 1, 1), {Long(278, {1})});
  gray.Blocks = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
  const TBytes whole = TBuilder(false).Build({gray});
  TBytes pastTheEnd = whole;
  pastTheEnd[4] = uint8_t(whole.size() + 16);
  pastTheEnd[5] = pastTheEnd[6] = pastTheEnd[7] = 0;
  const TBytes headerOnly(whole.begin(), whole.begin() + 8);
  // Strips 0 and 1 at 8 and 10 as the builder puts them, 2 and 3 far away.
  TPage cut = gray;
  cut.Tags = With(gray.Tags, {Long(273, {8, 10, 0x7FFF0000, 0x7FFF0002}), Long(279, {2, 2, 2, 2})});
  TPage fewer = gray;
  fewer.Blocks = {{1, 2}, {3, 4}};
  // LZW strips, the last one's codes ending after its first byte.
  TPage lzw = gray;
  lzw.Tags = With(PageTags(2, 4, 8, 1, 1, 5), {Long(278, {1})});
  lzw.Blocks = {LzwStrip({{1, 2}}), LzwStrip({{3, 4}}), LzwStrip({{5, 6}}), LzwStrip({{7, 8}})};
  TPage lzwEarly = lzw;
  lzwEarly.Blocks[3] = LzwStrip({{7}});
  // A palette and JPEG tables whose values the file no longer holds.
  const auto valuePastTheEnd = [](TPage Page, uint16_t Tag) {
    TBytes f = TBuilder(false).Build({Page});
    const size_t dir = f[4] | f[5] << 8;
    for (size_t e = dir + 2; e + 12 <= f.size(); e += 12)
      if ((f[e] | f[e + 1] << 8) == Tag) f[e + 9] = 0x70;  // its offset, 0x70nn
    return f;
  };
  TPage palette = gray;
  palette.Tags = With(PageTags(2, 4, 8, 1, 3), {Long(278, {1}), Short(320, std::vector<uint32_t>(768, 9))});
  TPage tables = gray;
  tables.Tags = With(PageTags(2, 4, 8, 3, 6, 7), {Long(278, {1}), Bytes(347, 7, TBytes(64, 0xFF))});
  // II, version 43, 8-byte offsets, the first directory at 16.
  const TBytes bigTiff = {'I', 'I', 43, 0, 8, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  struct TCase {
    const char* Name;
    TBytes File;
    bool Aborted;
    const char* Failure;
    TIELoadDamage Damage;
  };
  const TCase cases[] = {
      {"whole", whole, false, "", TIELoadDamage::ldNone},
      {"first directory past the end", pastTheEnd, true, "the TIFF file ends before its first page",
       TIELoadDamage::ldNone},
      {"only the header", headerOnly, true, "the TIFF file ends before its first page", TIELoadDamage::ldNone},
      {"strips past the end", TBuilder(false).Build({cut}), true, "the TIFF file is cut short",
       TIELoadDamage::ldCutShort},
      {"fewer strips than rows", TBuilder(false).Build({fewer}), false, "", TIELoadDamage::ldDamaged},
      {"LZW strips whole", TBuilder(false).Build({lzw}), false, "", TIELoadDamage::ldNone},
      {"LZW codes that end before the strip's rows", TBuilder(false).Build({lzwEarly}), false, "",
       TIELoadDamage::ldDamaged},
      {"BigTIFF", bigTiff, true, "BigTIFF files (64-bit offsets) are not supported", TIELoadDamage::ldNone},
      {"palette past the end", valuePastTheEnd(palette, 320), true, "the TIFF file is cut short",
       TIELoadDamage::ldCutShort},
      {"JPEG tables past the end", valuePastTheEnd(tables, 347), true, "the TIFF file is cut short",
       TIELoadDamage::ldCutShort},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TIEBitmap b;
    TIOParamsVals params;
    EXPECT_EQ(ReadTiff(c.File, b, params).Aborted, c.Aborted);
    EXPECT_EQ(params.LoadFailure, c.Failure);
    EXPECT_EQ(params.LoadDamage, c.Damage);
    if (!c.Aborted) {
      EXPECT_EQ(RgbRow(b, 1), Gray({3, 4}));
    }
  }
  // A page past the last of a file that has pages stays no failure.
  TIEBitmap b;
  TIOParamsVals params;
  params.TIFFImageIndex = 1;
  EXPECT_FALSE(ReadTiff(whole, b, params).Aborted);
  EXPECT_EQ(params.LoadFailure, "");
  // A BigTIFF is taken for a TIFF, in either byte order, so that its reader
  // says why it reads none.
  TBytes bigEndian = {'M', 'M', 0, 43, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16};
  bigEndian.resize(24, 0);
  for (const TBytes& f : {bigTiff, bigEndian}) {
    TCustomMemoryStream s;
    s.SetPointer(f.data(), static_cast<int64_t>(f.size()));
    EXPECT_TRUE(IETestTIFF(&s));
    EXPECT_EQ(IETIFFPageCount(&s), 0);
  }
}

// A fax strip whose data ends before its rows keeps the rows it holds, the
// rest white, and marks the page damaged, as LZW codes that end early do;
// the whole strip says nothing.
TEST(TiffReader, FaxDataThatEndsBeforeItsRowsMarksThePageDamaged) {
  const struct {
    tifftest::TMode Mode;
    uint32_t Compression, T4Options;
  } modes[] = {{tifftest::TMode::G3_1D, 3, 0}, {tifftest::TMode::G3_2D, 3, 1}, {tifftest::TMode::G4, 4, 0}};
  const int32_t w = 64, h = 16;
  const tifftest::TRows rows = tifftest::PatternRows(w, h, 5);
  for (const auto& m : modes) {
    SCOPED_TRACE(tifftest::ModeName(m.Mode));
    const TBytes strip = tifftest::EncodeStrip(m.Mode, rows, w, 1);
    TPage page;
    // WhiteIsZero: the bitmap holds the rows as decoded.
    page.Tags = With(PageTags(w, h, 1, 1, 0, int32_t(m.Compression)), {Long(292, {m.T4Options})});
    for (const size_t size : {strip.size(), strip.size() / 2}) {
      SCOPED_TRACE(size);
      page.Blocks = {TBytes(strip.begin(), strip.begin() + std::ptrdiff_t(size))};
      TIEBitmap b;
      TIOParamsVals p;
      ASSERT_FALSE(ReadTiff(TBuilder(false).Build({page}), b, p).Aborted);
      const bool whole = size == strip.size();
      EXPECT_EQ(p.LoadDamage, whole ? TIELoadDamage::ldNone : TIELoadDamage::ldDamaged);
      ASSERT_EQ(b.PixelFormat(), TIEPixelFormat::ie1g);
      int32_t same = 0;
      for (int32_t y = 0; y < h; ++y) {
        const auto* row = static_cast<const uint8_t*>(b.ScanLine(y));
        same += std::equal(row, row + tifftest::RowBytes(w), rows[size_t(y)].begin());
      }
      if (whole) {
        EXPECT_EQ(same, h);
      } else {
        EXPECT_GE(same, 2);
        EXPECT_EQ(RgbRow(b, h - 1), TBytes(size_t(w) * 3, 255));  // past the data: white
      }
    }
  }
}

// A value of the page's metadata that runs past the end of the file is left
// out and named; the picture and the other values are read as in the whole
// file.
TEST(TiffReader, MetadataPastTheEndIsLeftOutAndNamed) {
  const TBytes profile = IEProfileBytes(cmsCreate_sRGBProfile());
  const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"></x:xmpmeta>";
  TPage page;
  page.Tags = With(PageTags(2, 1, 8, 1, 1),
                   {Ascii(270, "a description of the page"), Bytes(700, 1, TBytes(xmp.begin(), xmp.end())),
                    Bytes(34675, 7, profile), Ascii(315, "the artist's name")});
  page.Blocks = {{1, 2}};
  const TBytes whole = TBuilder(false).Build({page});
  const struct {
    uint16_t Tag;
    TIEValueCut Kind;
  } cases[] = {{0, TIEValueCut::vcText},
               {34675, TIEValueCut::vcICC},
               {700, TIEValueCut::vcXMP},
               {270, TIEValueCut::vcDescription},
               {315, TIEValueCut::vcText}};
  for (const auto& c : cases)
    for (const bool moved : {true, false}) {
      SCOPED_TRACE(std::to_string(c.Tag) + (moved ? " moved" : " running"));
      TIEBitmap b;
      TIOParamsVals p;
      ASSERT_FALSE(ReadTiff(c.Tag == 0 ? whole : ValuePastTheEnd(whole, c.Tag, moved), b, p).Aborted);
      EXPECT_EQ(p.LoadDamage, TIELoadDamage::ldNone);
      EXPECT_FALSE(p.LoadPagesMissing);
      EXPECT_EQ(p.LoadValuesCut, c.Tag == 0 ? Set<TIEValueCut>{} : Set<TIEValueCut>{c.Kind});
      EXPECT_EQ(RgbRow(b, 0), Gray({1, 2}));
      EXPECT_EQ(p.TIFFImageDescription, c.Tag == 270 ? "" : "a description of the page");
      EXPECT_EQ(p.EXIFArtist, c.Tag == 315 ? "" : "the artist's name");
      EXPECT_EQ(p.XMPPacket, c.Tag == 700 ? "" : xmp);
      EXPECT_EQ(p.InputICC != nullptr, c.Tag != 34675);
    }
}

// Samples of differing bits fail the page, but the directory's texts and
// values are read all the same: an EXIF block's IFD0 is read for them.
TEST(TiffReader, DifferingBitsFailThePageButKeepItsTexts) {
  TPage page;
  page.Tags = With(PageTags(2, 1, 8, 3, 2), {Ascii(270, "the description"), Ascii(271, "the maker"),
                                             Ascii(306, "2020:05:06 07:08:09"), Rational(282, 300, 1)});
  page.Tags[2] = Short(258, {8, 8, 16});
  page.Blocks = {TBytes(6, 7)};
  for (const bool paramsOnly : {true, false}) {
    TIEBitmap bitmap;
    TIOParamsVals params;
    EXPECT_TRUE(ReadTiff(TBuilder(false).Build({page}), bitmap, params, nullptr, {.ParamsOnly = paramsOnly}).Aborted);
    EXPECT_TRUE(bitmap.IsEmpty());
    EXPECT_EQ(params.TIFFImageDescription, "the description");
    EXPECT_EQ(params.EXIFMake, "the maker");
    EXPECT_EQ(params.EXIFDateTime, "2020:05:06 07:08:09");
    EXPECT_EQ(params.DpiX, 300);
  }
}

// A width or height past 2^31 - 1 is no size a page can have: an old-style
// JPEG page that says one fails, though its stream has a size of its own,
// rather than give a picture of another size than its record tells.
TEST(TiffReader, ASizePastTheLargestIsNoSize) {
  TIEBitmap picture;
  jpegtest::MakeFlat(picture, 64, 16, 200, 10, 10);
  const TBytes jpeg = jpegtest::Encode(picture).Data;
  const struct { uint32_t Width, Height; } sizes[] = {{64, 16}, {0xF9000040, 16}, {64, 0x80000010}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.Width) + " x " + std::to_string(size.Height));
    TPage page;
    page.Tags = {Long(256, {size.Width}), Long(257, {size.Height}), Short(258, {8, 8, 8}),
                 Short(259, {6}),         Short(262, {2}),          Short(277, {3})};
    page.Blocks = {jpeg};
    const bool valid = size.Width == 64 && size.Height == 16;
    for (const bool paramsOnly : {true, false}) {
      TIEBitmap bitmap;
      TIOParamsVals params;
      EXPECT_EQ(ReadTiff(TBuilder(false).Build({page}), bitmap, params, nullptr, {.ParamsOnly = paramsOnly}).Aborted,
                !valid);
      if (!paramsOnly && valid) {
        EXPECT_EQ(bitmap.Width(), 64);
        EXPECT_EQ(bitmap.Height(), 16);
      }
    }
  }
}

// A PackBits literal that the strip's data cuts off, in a row that needs no
// more of it, gives that row as any other: its 4-bit levels spread over
// 0..255.
TEST(TiffReader, APackBitsRowOfALiteralCutOffIsUnpackedAsAnyOther) {
  TPage page;
  page.Tags = PageTags(4, 2, 4, 1, 1, 32773);
  page.Blocks = {{0x01, 0x12, 0x34, 0x02, 0x56, 0x78}};
  TIEBitmap b;
  TIOParamsVals p;
  ASSERT_FALSE(ReadTiff(TBuilder(false).Build({page}), b, p).Aborted);
  EXPECT_EQ(RgbRow(b, 0), Gray({17, 34, 51, 68}));
  EXPECT_EQ(RgbRow(b, 1), Gray({85, 102, 119, 136}));
}

// Strip offsets or counts that run past the end of the file: the strips it
// holds are read, and the page is named cut short, since a strip without
// its count reaches to the next one, which the end may have taken.
TEST(TiffReader, StripTablesPastTheEndMarkThePageCutShort) {
  TPage page;
  page.Tags = With(PageTags(2, 2, 8, 1, 1), {Long(278, {1})});
  page.Blocks = {{1, 2}, {3, 4}};
  const TBytes whole = TBuilder(false).Build({page});
  for (const uint16_t tag : {uint16_t(0), uint16_t(273), uint16_t(279)}) {
    SCOPED_TRACE(tag);
    TIEBitmap b;
    TIOParamsVals p;
    ASSERT_FALSE(ReadTiff(tag == 0 ? whole : ValuePastTheEnd(whole, tag, false), b, p).Aborted);
    EXPECT_EQ(p.LoadDamage, tag == 0 ? TIELoadDamage::ldNone : TIELoadDamage::ldCutShort);
    EXPECT_EQ(RgbRow(b, 1), Gray({3, 4}));
  }
}

// Every cut of a file of three pages, each directory after its strips: the
// pages whose directories are whole are counted and read as in the whole
// file, and the pages after them are named missing, unless the copy ends
// right where a directory's link begins: a file whose last directory's link
// is left out, whole as far as anything can tell.
TEST(TiffReader, ACutChainKeepsItsWholePagesAndNamesTheRestMissing) {
  std::vector<TPage> pages(3);
  for (uint8_t k = 0; k < 3; ++k) {
    pages[k].Tags = With(PageTags(3, 4, 8, 1, 1), {Long(278, {2})});
    pages[k].Blocks = {TBytes(6, uint8_t(10 + k)), TBytes(6, uint8_t(20 + k))};
  }
  for (const bool big : {false, true}) {
    SCOPED_TRACE(big ? "MM" : "II");
    const TBytes whole = TBuilder(big).Build(pages);
    std::vector<TBytes> pixels;
    for (int32_t k = 0; k < 3; ++k) {
      TIEBitmap b;
      TIOParamsVals p;
      p.TIFFImageIndex = k;
      ASSERT_FALSE(ReadTiff(whole, b, p).Aborted);
      EXPECT_FALSE(p.LoadPagesMissing);
      pixels.push_back(RgbPixels(b));
    }
    std::vector<size_t> links;
    const auto at32 = [&](size_t At) { return GetOrdered32(whole.data() + At, !big); };
    for (size_t ifd = at32(4); ifd != 0; ifd = at32(links.back()))
      links.push_back(ifd + 2 + 12 * size_t(GetOrdered16(whole.data() + ifd, !big)));
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links.back() + 4, whole.size());
    int32_t last = 0;
    for (size_t size = 8; size < whole.size(); ++size) {
      SCOPED_TRACE(size);
      const TBytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(size));
      TIEBitmap b;
      TIOParamsVals p;
      const TResult r = ReadTiff(cut, b, p);
      ASSERT_GE(r.Pages, last);
      last = r.Pages;
      if (r.Pages == 0) continue;  // no first page: its own failure
      EXPECT_EQ(p.LoadPagesMissing, std::count(links.begin(), links.end(), size) == 0);
      for (int32_t k = 0; k < r.Pages; ++k) {
        TIEBitmap page;
        TIOParamsVals q;
        q.TIFFImageIndex = k;
        ASSERT_FALSE(ReadTiff(cut, page, q).Aborted) << k;
        EXPECT_EQ(q.TIFFImageCount, r.Pages);
        EXPECT_EQ(q.LoadDamage, TIELoadDamage::ldNone);
        EXPECT_EQ(RgbPixels(page), pixels[size_t(k)]) << k;
      }
    }
    EXPECT_EQ(last, 3);
  }
}

// A memory stream that counts the bytes read from it.
class TCountingStream : public TCustomMemoryStream {
 public:
  int32_t Read(void* Buffer, int32_t Count) override {
    const int32_t got = TCustomMemoryStream::Read(Buffer, Count);
    BytesRead += got;
    return got;
  }
  int64_t BytesRead = 0;
};

TEST(TiffReader, StripsWithoutCountsReadEachByteAboutOnce) {
  // One-row strips without byte counts: each strip reads its own span, not
  // the rest of the file, uncompressed and compressed alike.
  for (const int32_t compression : {1, 32773}) {
    SCOPED_TRACE(compression);
    TPage p;
    p.Tags = With(PageTags(64, 2000, 8, 1, 1, compression), {Long(278, {1})});
    for (int32_t y = 0; y < 2000; ++y)
      p.Blocks.push_back(compression == 1 ? TBytes(64, uint8_t(y)) : TBytes{uint8_t(256 - 63), uint8_t(y)});
    p.NoCounts = true;
    const TBytes f = TBuilder(false).Build({p});
    IEInstallTIFFLZWHooks();
    TCountingStream stream;
    stream.SetPointer(f.data(), static_cast<int64_t>(f.size()));
    std::atomic<bool> abort{false};
    TIECodecProgress progress;
    progress.AbortFlag = &abort;
    TIEBitmap b;
    TIOParamsVals params;
    std::unique_ptr<TIEMask> mask;
    int32_t pages = 0;
    IEDecodeTIFF(&b, &stream, pages, &params, progress, false, mask, true, false, false);
    EXPECT_FALSE(abort.load());
    EXPECT_LT(stream.BytesRead, 3 * static_cast<int64_t>(f.size()));
    ASSERT_EQ(b.Height(), 2000);
    EXPECT_EQ(RgbRow(b, 1999), TBytes(64 * 3, uint8_t(1999)));
  }
}

// Refused in the words every reader uses, before its mask, and an RGB
// page of 40000 x 20000 without one too.
TEST(TiffReader, AnRGBAPageTooLargeIsRefusedBeforeItsMask) {
  TPage p;
  p.Tags = With(PageTags(46340, 46340, 8, 4, 2), {Short(338, {2})});
  p.Blocks = {TBytes(16, 0)};
  const TBytes f = TBuilder(false).Build({p});
  TIEBitmap b;
  TIOParamsVals params;
  std::unique_ptr<TIEMask> mask;
  TIEAllocPeak peak;
  EXPECT_TRUE(ReadTiff(f, b, params, &mask).Aborted);
  EXPECT_LT(peak.Largest(), size_t(16) << 20);
  EXPECT_EQ(params.LoadFailure, IETooLargeText("TIFF", 46340, 46340));
  TPage rgb;
  rgb.Tags = PageTags(40000, 20000, 8, 3, 2);
  rgb.Blocks = {TBytes(16, 0)};
  TIOParamsVals rgbParams;
  EXPECT_TRUE(ReadTiff(TBuilder(false).Build({rgb}), b, rgbParams).Aborted);
  EXPECT_EQ(rgbParams.LoadFailure, IETooLargeText("TIFF", 40000, 20000));
}

}  // namespace
