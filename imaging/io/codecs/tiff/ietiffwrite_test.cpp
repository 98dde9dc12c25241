// The TIFF writer: Params normalisation as data, the structure of the
// written IFDs, pixel round trips through the reader for every compression,
// page insertion, the rational encoder, the EXIF set and short writes.
#include "imaging/io/codecs/tiff/ietiffwrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "imaging/io/codecs/tiff/tiffwrite_testing.h"
#include "imaging/io/contract/iecolorrow.h"
#include "imaging/model/containers/ieicc.h"
#include "imaging/model/containers/iemask.h"
#include "imaging/model/processing/iecolordepth.h"
#include "imaging/model/processing/iemodelinit.h"

using namespace tiffwrite;
using Co = TIETIFFCompression;
using Ph = TIETIFFPhotometric;

namespace {

// 9 x 5 pixels of two colours (TRGB is blue, green, red), the first where
// (x + y) mod 3 is not 0.
std::unique_ptr<TIEBitmap> TwoColourImage(TRGB A = TRGB{200, 220, 240}, TRGB B = TRGB{10, 20, 30}) {
  auto b = std::make_unique<TIEBitmap>();
  b->Allocate(9, 5, TIEPixelFormat::ie24RGB);
  // With the default colours, 15 of the 45 pixels take B. In each row exactly three of the nine x
  // values make x + y a multiple of 3, e.g. (0,0), (3,0), (6,0) in row 0 and (2,1), (5,1), (8,1)
  // in row 1.
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 9; ++x) *b->PixelRGB(x, y) = (x + y) % 3 ? A : B;
  return b;
}

// Builds an 11 x 6 ie8p bitmap. Entry i has the level 255 - i x 255 / (colours - 1), so the levels
// fall from 255 to 0; for 5 colours they are 255, 192, 128, 64, 0. With gray the entries are gray
// in falling order, not a ramp upward from 0. Otherwise that level is the first TRGB field, the
// second is i x 40 cut to 8 bits, and the third is 90.
std::unique_ptr<TIEBitmap> PaletteImage(int32_t colours, bool gray) {
  auto b = std::make_unique<TIEBitmap>();
  b->Allocate(11, 6, TIEPixelFormat::ie8p);
  for (int32_t i = 0; i < colours; ++i) {
    // std::max keeps the divisor at least 1, so a single colour gives entry 0 the level 255
    // instead of dividing by zero.
    const auto v = static_cast<uint8_t>(255 - i * 255 / std::max(1, colours - 1));
    b->SetPaletteColor(i, gray ? TRGB{v, v, v} : TRGB{v, static_cast<uint8_t>(i * 40), 90});
  }
  // Pixel (x, y) takes entry (x + 2y) mod colours. With 40 colours only entries 0 to 20 occur,
  // since x + 2y is at most 10 + 10.
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 11; ++x) b->SetPixel8(x, y, static_cast<uint8_t>((x + 2 * y) % colours));
  return b;
}

// ---- Normalisation: Params before -> Params after and the tags written ----------

struct TNormCase {
  // One normalisation case. Image builds the source, and the four fields after it are what Params
  // hold before the save. The Want fields are what Params must hold after it, and the Tag fields
  // are the numbers the single IFD must carry.
  const char* Name;
  std::function<std::unique_ptr<TIEBitmap>()> Image;
  Co Compression;
  int32_t Bits, Samples;
  Ph Photometric;
  // After.
  Co WantCompression;
  int32_t WantBits, WantSamples;
  Ph WantPhotometric;
  // These are the raw values of the Compression (259), PhotometricInterpretation (262) and
  // SamplesPerPixel (277) entries. Compression is 1 none, 3 and 4 fax, 5 LZW, 7 JPEG, 32773
  // PackBits. Photometric is 0 WhiteIsZero, 1 BlackIsZero, 2 RGB, 3 palette, 5 CMYK, 6 YCbCr, 8
  // CIELab.
  uint32_t TagCompression, TagPhotometric, TagSamples;
  // Holds one BitsPerSample (258) value per written sample, so its length must equal the entry's
  // count.
  std::vector<uint32_t> TagBits;
  uint32_t TagPredictor;  // 0: no tag
};

// Each case saves one page and checks Params and the written entries together. A rule that changes
// Params without changing the tags, or the tags without Params, fails here.
TEST(TiffWriteNormalise, ParamsAfterAndTagsFollowTheOrderOfTheRules) {
  IEInitImageModel();  // the writer converts through the colour-depth routines
  auto colour = [] { return ColourImage(13, 7); };
  // The gray picture is held in ie24RGB, so the writer must find from the pixels that one gray
  // sample is enough: the "8 bit gray" case asks for tpRGB and expects tpBlackIsZero.
  auto gray = [] { return GrayImage(13, 7, TIEPixelFormat::ie24RGB); };
  // In its case the 48-bit source overrides the request: 8 bits of one BlackIsZero sample come out
  // as three 16-bit RGB samples.
  auto rgb48 = [] {
    auto b = std::make_unique<TIEBitmap>();
    b->Allocate(5, 3, TIEPixelFormat::ieRGB48);
    b->Fill(0.5);
    return b;
  };
  const std::vector<TNormCase> cases = {
      // CCITT codes force one sample of one bit; a bilevel page is WhiteIsZero.
      {"g4 forces 1x1", colour, Co::tcG4Fax, 8, 3, Ph::tpRGB, Co::tcG4Fax, 1, 1, Ph::tpBlackIsZero, 4, 0, 1, {1}, 0},
      {"g3 2d",
       [] { return BilevelImage(20, 9); },
       Co::tcG3Fax2D,
       8,
       3,
       Ph::tpRGB,
       Co::tcG3Fax2D,
       1,
       1,
       Ph::tpBlackIsZero,
       3,
       0,
       1,
       {1},
       0},
      {"1 bit of black and white is black-is-zero",
       [] {
         // White where (x + y) mod 3 is not 0 and black elsewhere makes a true black and white
         // picture. Even a request of tpRGB stays one bit, tagged BlackIsZero (1), with no
         // palette.
         return TwoColourImage(TRGB{255, 255, 255}, TRGB{0, 0, 0});
       },
       Co::tcNone,
       1,
       1,
       Ph::tpRGB,
       Co::tcNone,
       1,
       1,
       Ph::tpBlackIsZero,
       1,
       1,
       1,
       {1},
       0},
      {"1 bit of two other colours is a palette",
       [] { return TwoColourImage(); },
       Co::tcPackBits,
       1,
       1,
       Ph::tpBlackIsZero,
       Co::tcPackBits,
       1,
       1,
       Ph::tpPalette,
       32773,
       3,
       1,
       {1},
       0},
      {"1 bit of two colours by fax is white-is-zero",
       [] { return TwoColourImage(); },
       Co::tcG4Fax,
       1,
       1,
       Ph::tpPalette,
       Co::tcG4Fax,
       1,
       1,
       Ph::tpBlackIsZero,
       4,
       0,
       1,
       {1},
       0},
      // One sample of 8 bits: gray when every pixel is gray, else a palette.
      {"8 bit gray", gray, Co::tcNone, 8, 1, Ph::tpRGB, Co::tcNone, 8, 1, Ph::tpBlackIsZero, 1, 1, 1, {8}, 0},
      {"8 bit palette",
       colour,
       Co::tcPackBits,
       8,
       1,
       Ph::tpRGB,
       Co::tcPackBits,
       8,
       1,
       Ph::tpPalette,
       32773,
       3,
       1,
       {8},
       0},
      {"6 bit colour becomes an 8-bit palette",
       colour,
       Co::tcNone,
       6,
       1,
       Ph::tpRGB,
       Co::tcNone,
       8,
       1,
       Ph::tpPalette,
       1,
       3,
       1,
       {8},
       0},
      {"4 bit palette", colour, Co::tcLZW, 4, 1, Ph::tpRGB, Co::tcLZW, 4, 1, Ph::tpPalette, 5, 3, 1, {4}, 0},
      {"jpeg with gray becomes none",
       gray,
       Co::tcJPEG,
       8,
       1,
       Ph::tpRGB,
       Co::tcNone,
       8,
       1,
       Ph::tpBlackIsZero,
       1,
       1,
       1,
       {8},
       0},
      {"jpeg with palette becomes none",
       colour,
       Co::tcJPEG,
       8,
       1,
       Ph::tpRGB,
       Co::tcNone,
       8,
       1,
       Ph::tpPalette,
       1,
       3,
       1,
       {8},
       0},
      {"ycbcr without jpeg is rgb",
       colour,
       Co::tcNone,
       8,
       3,
       Ph::tpYCbCr,
       Co::tcNone,
       8,
       3,
       Ph::tpRGB,
       1,
       2,
       3,
       {8, 8, 8},
       0},
      {"palette of 3 samples is rgb",
       colour,
       Co::tcNone,
       8,
       3,
       Ph::tpPalette,
       Co::tcNone,
       8,
       3,
       Ph::tpRGB,
       1,
       2,
       3,
       {8, 8, 8},
       0},
      {"gray of 3 samples is rgb",
       colour,
       Co::tcNone,
       8,
       3,
       Ph::tpBlackIsZero,
       Co::tcNone,
       8,
       3,
       Ph::tpRGB,
       1,
       2,
       3,
       {8, 8, 8},
       0},
      {"16 bits of 3 samples is 8",
       colour,
       Co::tcNone,
       16,
       3,
       Ph::tpRGB,
       Co::tcNone,
       8,
       3,
       Ph::tpRGB,
       1,
       2,
       3,
       {8, 8, 8},
       0},
      {"rgb48", rgb48, Co::tcNone, 8, 1, Ph::tpBlackIsZero, Co::tcNone, 16, 3, Ph::tpRGB, 1, 2, 3, {16, 16, 16}, 0},
      {"lzw rgb gets predictor 2",
       colour,
       Co::tcLZW,
       8,
       3,
       Ph::tpRGB,
       Co::tcLZW,
       8,
       3,
       Ph::tpRGB,
       5,
       2,
       3,
       {8, 8, 8},
       2},
      {"compression 6 writes none",
       colour,
       Co::tcOldJPEG,
       8,
       3,
       Ph::tpRGB,
       Co::tcNone,
       8,
       3,
       Ph::tpRGB,
       1,
       2,
       3,
       {8, 8, 8},
       0},
      {"jpeg ycbcr", colour, Co::tcJPEG, 8, 3, Ph::tpRGB, Co::tcJPEG, 8, 3, Ph::tpRGB, 7, 6, 3, {8, 8, 8}, 0},
      {"cmyk has four samples",
       colour,
       Co::tcNone,
       8,
       3,
       Ph::tpCMYK,
       Co::tcNone,
       8,
       4,
       Ph::tpCMYK,
       1,
       5,
       4,
       {8, 8, 8, 8},
       0},
      {"cielab is 8", colour, Co::tcNone, 8, 3, Ph::tpCIELab, Co::tcNone, 8, 3, Ph::tpCIELab, 1, 8, 3, {8, 8, 8}, 0},
      {"16-bit gray",
       [] { return GrayImage(13, 7, TIEPixelFormat::ie16g); },
       Co::tcNone,
       16,
       1,
       Ph::tpRGB,
       Co::tcNone,
       16,
       1,
       Ph::tpBlackIsZero,
       1,
       1,
       1,
       {16},
       0},
  };
  // Every case starts from a default TIOParamsVals with only the four choices and the JPEG colour
  // space set, so no case carries state into the next.
  for (const TNormCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto image = c.Image();
    TIOParamsVals p;
    p.TIFFCompression = c.Compression;
    p.BitsPerSample = c.Bits;
    p.SamplesPerPixel = c.Samples;
    p.TIFFPhotometric = c.Photometric;
    // Only the "jpeg ycbcr" case keeps JPEG. Its photometric tag is YCbCr (6) while Params still
    // say tpRGB; the other JPEG requests are turned to none.
    p.TIFFJPEGColorSpace = TIEJPEGColorSpace::jcYCbCr;
    const TSave s = Save(image.get(), p);
    ASSERT_FALSE(s.Aborted);
    // Result is the number of pages the file then has, and a new file has one.
    EXPECT_EQ(s.Result, 1);
    EXPECT_EQ(p.TIFFCompression, c.WantCompression);
    EXPECT_EQ(p.BitsPerSample, c.WantBits);
    EXPECT_EQ(p.SamplesPerPixel, c.WantSamples);
    EXPECT_EQ(p.TIFFPhotometric, c.WantPhotometric);
    // The chain parsed from the header's link must hold exactly one IFD, since a new file ends its
    // chain after its page.
    const auto chain = ParseChain(s.Bytes);
    ASSERT_EQ(chain.size(), 1u);
    const TIFD& d = chain[0];
    EXPECT_EQ(d.Value(259), c.TagCompression);
    EXPECT_EQ(d.Value(262), c.TagPhotometric);
    EXPECT_EQ(d.Value(277), c.TagSamples);
    const TTag* bits = d.Find(258);
    ASSERT_NE(bits, nullptr);
    ASSERT_EQ(bits->Count, c.TagBits.size());
    for (size_t i = 0; i < c.TagBits.size(); ++i) EXPECT_EQ(bits->Value(i), c.TagBits[i]);
    // Predictor (317) reads 0 when absent. Only LZW of 8-bit RGB expects 2, horizontal
    // differencing.
    EXPECT_EQ(d.Value(317), c.TagPredictor);
  }
}

// ---- Structure ---------------------------------------------------------------------

TEST(TiffWriteStructure, SortedEvenIfdInlineValuesAndMetadataTags) {
  // Odd-length metadata strings would put later values on odd positions without padding. This page
  // checks the word alignment of the IFD and of every out-of-line value.
  auto image = ColourImage(7, 3);
  TIOParamsVals p;
  p.TIFFCompression = Co::tcNone;
  p.TIFFDocumentName = "ab";  // 3 bytes with the NUL: held in the entry
  p.TIFFPageName = "a page name";
  p.TIFFImageDescription = "odd";  // odd lengths push the IFD to an odd place
  p.XMPPacket = "<x>xmp</x>";      // 10 bytes
  const uint8_t iptc[] = {'h', 'e', 'l', 'l', 'o'};
  // Adds one item in record 2, dataset 120, holding the 5 bytes of iptc.
  p.IPTCInfo.AddItem(2, 120, 5, iptc);
  // The two resolutions differ, so swapping X and Y would not go unnoticed.
  p.SetDpiX(150);
  p.SetDpiY(75);
  p.TIFFXPos = 3;
  const TSave s = Save(image.get(), p);
  ASSERT_FALSE(s.Aborted);
  const TBytes& f = s.Bytes;
  ASSERT_GE(f.size(), 8u);
  EXPECT_EQ(f[0], 'I');
  // Bytes 0-1 are the byte order and bytes 2-3 the TIFF magic number 42, little-endian.
  EXPECT_EQ(U16(f, 2), 42u);
  // The header's link at byte 4 is the first IFD's position in the stream.
  const uint32_t ifd = U32(f, 4);
  EXPECT_EQ(ifd % 2, 0u);
  const TIFD d = ParseIFD(f, ifd);
  EXPECT_EQ(d.Next, 0u);
  // The IFD is the last thing in the file: its 2-byte count, 12 bytes per entry and 4-byte next
  // link end exactly at the file's end. So every value and strip was written before it.
  EXPECT_EQ(ifd + 2 + 12 * d.Tags.size() + 4, f.size());
  // Entries must be in strictly ascending tag order, which also rules out a tag written twice.
  for (size_t i = 1; i < d.Tags.size(); ++i) EXPECT_LT(d.Tags[i - 1].Tag, d.Tags[i].Tag);
  for (const TTag& t : d.Tags)
    if (!t.Inline) {
      EXPECT_EQ(t.Where % 2, 0u) << t.Tag;
    }

  // DocumentName fits the entry's 4-byte value field, so it is held inline, NUL included.
  const TTag* doc = d.Find(269);
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->Inline);
  EXPECT_EQ(doc->Count, 3u);
  EXPECT_EQ(doc->Text(), std::string("ab\0", 3));
  // PageName's 12 bytes do not fit in the entry, so it is stored out of line, still ending in its
  // NUL.
  EXPECT_EQ(d.Find(285)->Text(), std::string("a page name\0", 12));
  // IPTC: the block (record version 2:0 first) in whole LONGs.
  const TTag* block = d.Find(33723);
  ASSERT_NE(block, nullptr);
  // Type 4 is LONG. A block of 13 bytes, for example, would be written as a count of 4 LONGs, with
  // its last 3 bytes as padding that the comparison below does not check.
  EXPECT_EQ(block->Type, 4);
  std::vector<uint8_t> saved;
  p.IPTCInfo.SaveToBuffer(saved, false);
  EXPECT_EQ(block->Count, (saved.size() + 3) / 4);
  EXPECT_TRUE(std::equal(saved.begin(), saved.end(), block->Data.begin()));
  const TTag* xmp = d.Find(700);
  ASSERT_NE(xmp, nullptr);
  EXPECT_EQ(xmp->Text(), p.XMPPacket);
  // The XMP packet is also out of line and must start on an even position.
  EXPECT_EQ(xmp->Where % 2, 0u);
  // Resolution as value/1, the position in ten-thousandths.
  EXPECT_EQ(d.Find(282)->Value(0), 150u);
  EXPECT_EQ(d.Find(282)->Value(1), 1u);
  EXPECT_EQ(d.Find(283)->Value(0), 75u);
  // ResolutionUnit 2 stands for inches.
  EXPECT_EQ(d.Find(296)->Value(), 2u);
  EXPECT_DOUBLE_EQ(d.Find(286)->Rational(), 3.0);
  // Only the X position was set, and no YPosition (287) entry is written along with it.
  EXPECT_FALSE(d.Has(287));
  // NewSubfileType 0 marks an ordinary full-resolution page.
  EXPECT_EQ(d.Value(254), 0u);
  // The fax coding options only on fax pages.
  EXPECT_FALSE(d.Has(292));
  EXPECT_FALSE(d.Has(293));
  // One strip: offsets and counts in the entries, the strip right after the header values.
  EXPECT_TRUE(d.Find(273)->Inline);
  // 7 pixels x 3 rows x 3 bytes gives 63 uncompressed bytes.
  EXPECT_EQ(d.Value(279), 7u * 3 * 3);
  // RowsPerStrip equals the height, so the one strip holds every row.
  EXPECT_EQ(d.Value(278), 3u);
}

// Pages count from 0 in every file: a single page (whatever the fields say
// while neither is above 1) is page 0 of 1.
TEST(TiffWriteStructure, PageNumberCountsFromZero) {
  // A 3 x 2 picture; each case looks only at the PageNumber entry (297).
  auto image = ColourImage(3, 2);
  struct TCase {
    int32_t Number, Count;
    uint32_t Written[2];
  };
  // When both fields are at most 1 the page is written as 0 of 1, e.g. {1, 0} and {1, 1}.
  // Otherwise the two values go out as given, even 2 of 0.
  const TCase cases[] = {{0, 0, {0, 1}}, {0, 1, {0, 1}}, {1, 1, {0, 1}}, {1, 0, {0, 1}},
                         {0, 4, {0, 4}}, {3, 4, {3, 4}}, {2, 0, {2, 0}}};
  for (const TCase& c : cases) {
    TIOParamsVals p;
    p.TIFFPageNumber = c.Number;
    p.TIFFPageCount = c.Count;
    const TSave s = Save(image.get(), p);
    ASSERT_FALSE(s.Aborted);
    const TIFD d = ParseChain(s.Bytes)[0];
    // Value(297, i) reads the i-th SHORT of the entry: the page number first, then the page count.
    EXPECT_EQ(d.Value(297, 0), c.Written[0]) << c.Number << " of " << c.Count;
    EXPECT_EQ(d.Value(297, 1), c.Written[1]) << c.Number << " of " << c.Count;
  }
}

// Four bits of one sample ask for a 16-entry palette. The page number and count follow, then the
// entries that a G4 page and the G3 pages add.
TEST(TiffWriteStructure, PageNumberColorMapAndFaxTags) {
  auto image = ColourImage(4, 3);  // 12 pixels: every colour gets its own entry
  TIOParamsVals p;
  p.BitsPerSample = 4;
  p.SamplesPerPixel = 1;
  p.TIFFPageNumber = 2;
  p.TIFFPageCount = 5;
  TSave s = Save(image.get(), p);
  ASSERT_FALSE(s.Aborted);
  TIFD d = ParseChain(s.Bytes)[0];
  EXPECT_EQ(d.Value(297, 0), 2u);
  EXPECT_EQ(d.Value(297, 1), 5u);
  const TTag* map = d.Find(320);
  ASSERT_NE(map, nullptr);
  // ColorMap holds 3 x 2^4 = 48 SHORTs: all reds, then all greens, then all blues.
  ASSERT_EQ(map->Count, 48u);
  // Every map value is an 8-bit value x 257, the colours of the image among them.
  for (size_t i = 0; i < 48; ++i) EXPECT_EQ(map->Value(i) % 257, 0u) << i;
  TIEBitmap back;
  TIOParamsVals q;
  ASSERT_FALSE(Load(s.Bytes, back, q).Aborted);
  // The 12 colours fit in the 16 entries, so the pixels read back exactly.
  EXPECT_EQ(Rgb(back), Rgb(*image));

  // The fax pages reuse one bilevel bitmap, written with fill order 2, least significant bit
  // first.
  auto bw = BilevelImage(30, 5);
  TIOParamsVals f;
  f.TIFFCompression = Co::tcG4Fax;
  f.TIFFFillOrder = 2;
  s = Save(bw.get(), f);
  d = ParseChain(s.Bytes)[0];
  // Photometric 0 is WhiteIsZero, which fax pages carry whatever Params held.
  EXPECT_EQ(d.Value(262), 0u);
  EXPECT_EQ(d.Value(266), 2u);
  // PlanarConfiguration 1 means the samples are interleaved.
  EXPECT_EQ(d.Value(284), 1u);
  EXPECT_TRUE(d.Has(327));
  // CleanFaxData is present on a fax page, with the value 0.
  EXPECT_EQ(d.Value(327), 0u);
  EXPECT_FALSE(d.Has(292));
  EXPECT_TRUE(d.Has(293));
  // T6Options is 0 on the G4 page; T4Options (292) belongs only to the G3 pages below.
  EXPECT_EQ(d.Value(293), 0u);
  for (Co c : {Co::tcG3Fax1D, Co::tcG3Fax2D}) {
    TIOParamsVals g3;
    g3.TIFFCompression = c;
    d = ParseChain(Save(bw.get(), g3).Bytes)[0];
    EXPECT_EQ(d.Value(259), 3u);
    ASSERT_TRUE(d.Has(292));
    // Both G3 codings are compression 3, and bit 0 of T4Options marks 2D coding: 1 for tcG3Fax2D,
    // 0 for tcG3Fax1D.
    EXPECT_EQ(d.Value(292), c == Co::tcG3Fax2D ? 1u : 0u);
    EXPECT_FALSE(d.Has(293));
  }
}

TEST(TiffWriteStructure, StripsHoldAbout512KBOfBitmapRows) {
  // 600 x 700 RGB: 1800 bytes a row, 1,260,000 bytes: two strips of 350 rows.
  auto image = ColourImage(600, 700);
  TIOParamsVals p;
  p.TIFFCompression = Co::tcPackBits;
  const TSave s = Save(image.get(), p);
  ASSERT_FALSE(s.Aborted);
  const TIFD d = ParseChain(s.Bytes)[0];
  const int64_t rowLen = image->RowLen();
  // Strips aim at 512 KiB (524288 bytes) of bitmap rows. The height is divided by the number of
  // such blocks the rows fill: 1,260,000 / 524288 = 2, so 350 rows. std::max keeps a picture under
  // 512 KiB from dividing by 0 and gives it a single strip.
  const uint32_t rows = static_cast<uint32_t>(700 / std::max<int64_t>(1, 700 * rowLen / 524288));
  EXPECT_EQ(d.Value(278), rows);
  const TTag* offsets = d.Find(273);
  const TTag* counts = d.Find(279);
  // A last partial strip is counted by rounding up.
  const uint32_t strips = (700 + rows - 1) / rows;
  ASSERT_EQ(offsets->Count, strips);
  ASSERT_EQ(counts->Count, strips);
  // Two offsets need 8 bytes, more than an entry holds, so they go out of line.
  EXPECT_FALSE(offsets->Inline);
  // Strips follow each other without gaps.
  for (uint32_t i = 1; i < strips; ++i) EXPECT_EQ(offsets->Value(i), offsets->Value(i - 1) + counts->Value(i - 1));
  TIEBitmap back;
  TIOParamsVals q;
  ASSERT_FALSE(Load(s.Bytes, back, q).Aborted);
  EXPECT_EQ(Rgb(back), Rgb(*image));

  // Bilevel: 1024-byte rows give two strips of 515 rows, each coded afresh.
  auto bw = BilevelImage(8192, 1030);
  for (Co c : {Co::tcG3Fax2D, Co::tcG4Fax}) {
    SCOPED_TRACE(static_cast<int>(c));
    TIOParamsVals f;
    f.TIFFCompression = c;
    const TSave fax = Save(bw.get(), f);
    ASSERT_FALSE(fax.Aborted);
    const TIFD fd = ParseChain(fax.Bytes)[0];
    // 1030 x 1024 / 524288 = 2 blocks, so each strip has 515 rows.
    EXPECT_EQ(fd.Value(278), 1030u / (1030u * 1024 / 524288));
    EXPECT_EQ(fd.Find(273)->Count, 2u);
    TIEBitmap bilevel;
    TIOParamsVals fq;
    ASSERT_FALSE(Load(fax.Bytes, bilevel, fq).Aborted);
    ASSERT_EQ(bilevel.PixelFormat(), TIEPixelFormat::ie1g);
    // Rows 514 and 515 sit on either side of the strip border. The second strip must decode
    // without the row before it, so carrying coder state from one strip into the next would show
    // at row 515.
    for (int32_t y : {0, 1, 514, 515, 1029}) EXPECT_EQ(std::memcmp(bilevel.ScanLine(y), bw->ScanLine(y), 1024), 0) << y;
  }
}

// ---- Pixel round trips through the reader -------------------------------------------

struct TTripCase {
  // Setup chooses the writer's options. Tolerance is the largest difference allowed in any 8-bit
  // channel after reading back.
  const char* Name;
  std::function<std::unique_ptr<TIEBitmap>()> Image;
  std::function<void(TIOParamsVals&)> Setup;
  int32_t Tolerance;
};

TEST(TiffWriteRoundTrip, EveryCompressionAndRowWriterReadsBack) {
  auto colour = [] { return ColourImage(37, 21); };
  // JPEG keeps smooth colours; the fixture's one-pixel lines are lost to chroma subsampling.
  auto smooth = [] {
    auto b = std::make_unique<TIEBitmap>();
    b->Allocate(32, 16, TIEPixelFormat::ie24RGB);
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 32; ++x)
        *b->PixelRGB(x, y) = TRGB{uint8_t(100 + 2 * y), uint8_t(60 + 3 * x), uint8_t(200 - 2 * x)};
    return b;
  };
  auto bilevel = [] { return BilevelImage(45, 19); };
  // set returns a Setup that writes the four choices; its defaults give 8-bit, three-sample RGB.
  auto set = [](Co c, int32_t bits = 8, int32_t samples = 3, Ph ph = Ph::tpRGB) {
    return [=](TIOParamsVals& p) {
      p.TIFFCompression = c;
      p.BitsPerSample = bits;
      p.SamplesPerPixel = samples;
      p.TIFFPhotometric = ph;
    };
  };
  const std::vector<TTripCase> cases = {
      {"rgb none", colour, set(Co::tcNone), 0},
      {"rgb lzw predictor", colour, set(Co::tcLZW), 0},
      {"rgb packbits", colour, set(Co::tcPackBits), 0},
      {"rgb jpeg ycbcr", smooth, set(Co::tcJPEG), 10},
      {"rgb jpeg rgb", smooth,
       [](TIOParamsVals& p) {
         p.TIFFCompression = Co::tcJPEG;
         p.TIFFJPEGColorSpace = TIEJPEGColorSpace::jcRGB;
         // A JPEG page in the RGB colour space at quality 95, beside the YCbCr case above, which
         // uses the default colour space.
         p.TIFFJPEGQuality = 95;
       },
       10},
      {"bilevel none", bilevel, set(Co::tcNone, 1, 1), 0},
      {"bilevel lzw", bilevel, set(Co::tcLZW, 1, 1), 0},
      {"bilevel packbits", bilevel, set(Co::tcPackBits, 1, 1), 0},
      {"bilevel huffman", bilevel, set(Co::tcHuffman, 1, 1), 0},
      {"bilevel g3", bilevel, set(Co::tcG3Fax1D, 1, 1), 0},
      {"bilevel g3 2d", bilevel, set(Co::tcG3Fax2D, 1, 1), 0},
      {"bilevel g4", bilevel, set(Co::tcG4Fax, 1, 1), 0},
      {"bilevel g4 lsb first", bilevel,
       [](TIOParamsVals& p) {
         p.TIFFCompression = Co::tcG4Fax;
         // Fill order 2 stores the G4 bits least significant first, and the reader must undo that
         // for an exact match.
         p.TIFFFillOrder = 2;
       },
       0},
      {"gray 8 from ie8g", [] { return GrayImage(23, 9); }, set(Co::tcLZW, 8, 1), 0},
      {"gray 16 from ie16g", [] { return GrayImage(23, 9, TIEPixelFormat::ie16g); }, set(Co::tcPackBits, 16, 1), 0},
      {"gray palette not a ramp", [] { return PaletteImage(5, true); }, set(Co::tcNone, 8, 1), 0},
      {"palette 8 bits", [] { return PaletteImage(40, false); }, set(Co::tcPackBits, 8, 1), 0},
      {"palette 4 bits", [] { return PaletteImage(12, false); }, set(Co::tcLZW, 4, 1), 0},
      {"rgb48",
       [] {
         auto b = std::make_unique<TIEBitmap>();
         b->Allocate(7, 4, TIEPixelFormat::ieRGB48);
         for (int32_t y = 0; y < 4; ++y)
           for (int32_t x = 0; x < 7; ++x)
             b->SetPixelRGB48(x, y, TRGB48{uint16_t(x * 9000 + 1), uint16_t(y * 15000 + 7), uint16_t(x * y * 999)});
         return b;
       },
       set(Co::tcLZW), 0},
      {"cmyk", colour, set(Co::tcPackBits, 8, 3, Ph::tpCMYK), 2},
      {"float source",
       [] {
         auto b = std::make_unique<TIEBitmap>();
         b->Allocate(6, 3, TIEPixelFormat::ie32f);
         for (int32_t y = 0; y < 3; ++y)
           for (int32_t x = 0; x < 6; ++x) b->SetPixelFloat(x, y, x * 0.4 - 0.5);  // clamped outside 0..1
         return b;
       },
       set(Co::tcLZW), 1},
      {"cmyk source",
       [] {
         auto b = std::make_unique<TIEBitmap>();
         b->Allocate(6, 3, TIEPixelFormat::ieCMYK);
         for (int32_t y = 0; y < 3; ++y)
           for (int32_t x = 0; x < 6; ++x)
             b->SetPixelCMYK(x, y, TCMYK{uint8_t(40 * x), uint8_t(255 - 60 * y), uint8_t(90), uint8_t(200)});
         return b;
       },
       set(Co::tcNone, 8, 3, Ph::tpCMYK), 2},
  };
  for (const TTripCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto image = c.Image();
    TIOParamsVals p;
    c.Setup(p);
    const TSave s = Save(image.get(), p);
    ASSERT_FALSE(s.Aborted);
    TIEBitmap back;
    TIOParamsVals q;
    // Only the RGB48 source asks for native pixels, because its check below wants ieRGB48 back.
    // The other sources are compared as 8-bit RGB.
    q.NativePixelFormat = image->PixelFormat() == TIEPixelFormat::ieRGB48;
    ASSERT_FALSE(Load(s.Bytes, back, q).Aborted);
    ASSERT_EQ(back.Width(), image->Width());
    ASSERT_EQ(back.Height(), image->Height());
    if (image->PixelFormat() == TIEPixelFormat::ieRGB48) {
      ASSERT_EQ(back.PixelFormat(), TIEPixelFormat::ieRGB48);
      // The bounds are the 7 x 4 size of the single RGB48 case.
      for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 7; ++x) EXPECT_EQ(back.GetPixelRGB48(x, y), image->GetPixelRGB48(x, y));
      continue;
    }
    const TBytes want = Rgb(*image), got = Rgb(back);
    ASSERT_EQ(want.size(), got.size());
    int32_t worst = 0;
    // worst is the largest absolute channel difference over all pixels, and it is held to the
    // case's tolerance.
    for (size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::abs(int32_t(want[i]) - int32_t(got[i])));
    EXPECT_LE(worst, c.Tolerance);
  }
}

// For each depth from 2 to 7, a gray picture asked for as one sample must stay gray at that depth.
// It must not widen to 8 bits or turn into a palette.
TEST(TiffWriteRoundTrip, GrayOfTwoToSevenBitsKeepsItsLevels) {
  for (int32_t bits : {2, 3, 4, 5, 6, 7}) {
    SCOPED_TRACE(bits);
    auto image = GrayImage(29, 5, TIEPixelFormat::ie24RGB);
    TIOParamsVals p;
    p.BitsPerSample = bits;
    p.SamplesPerPixel = 1;
    const TSave s = Save(image.get(), p);
    ASSERT_FALSE(s.Aborted);
    EXPECT_EQ(p.TIFFPhotometric, Ph::tpBlackIsZero);
    EXPECT_EQ(p.BitsPerSample, bits);
    const TIFD d = ParseChain(s.Bytes)[0];
    EXPECT_EQ(d.Value(258), uint32_t(bits));
    // Rows are padded to whole bytes. At 3 bits, 29 pixels take 87 bits, which is 11 bytes a row
    // and 55 for 5 rows.
    EXPECT_EQ(d.Value(279), uint32_t((29 * bits + 7) / 8 * 5));
    TIEBitmap back;
    TIOParamsVals q;
    ASSERT_FALSE(Load(s.Bytes, back, q).Aborted);
    // Each pixel is the level trunc(v x 2^bits / 256), read back scaled to 8 bits.
    const int32_t levels = 1 << bits;
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 29; ++x) {
        const int32_t v = image->PixelRGB(x, y)->r;
        TRGB c;
        back.GetPixelAsRGB(x, y, c);
        // Whatever the reader scales the levels to, their top bits are the level.
        EXPECT_EQ(c.r >> (8 - bits), v * levels / 256) << x << "," << y;
      }
  }
}

TEST(TiffWriteRoundTrip, AlphaIsAFourthSampleWithExtraSamples) {
  auto image = ColourImage(10, 6);
  // Alpha rises by 25 a column, from 0 to 225, and is the same in every row.
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 10; ++x) image->SetAlpha(x, y, static_cast<uint8_t>(x * 25));
  image->AlphaChannel()->SetFull(false);
  for (Co c : {Co::tcNone, Co::tcLZW, Co::tcPackBits}) {
    SCOPED_TRACE(static_cast<int>(c));
    TIOParamsVals p;
    p.TIFFCompression = c;
    const TSave s = Save(image.get(), p);
    ASSERT_FALSE(s.Aborted);
    const TIFD d = ParseChain(s.Bytes)[0];
    // The page has 4 samples instead of 3, and ExtraSamples 2 names the fourth one unassociated
    // alpha.
    EXPECT_EQ(d.Value(277), 4u);
    EXPECT_EQ(d.Value(338), 2u);
    EXPECT_FALSE(d.Has(317));  // no predictor with alpha
    TIEBitmap back;
    TIOParamsVals q;
    std::unique_ptr<TIEMask> mask;
    // Loads page 0 with a mask, into which the fourth sample is read.
    ASSERT_FALSE(Load(s.Bytes, back, q, 0, &mask).Aborted);
    EXPECT_EQ(Rgb(back), Rgb(*image));
    ASSERT_TRUE(mask);
    // Row 3 is arbitrary, since every row holds the same alpha.
    for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(mask->ScanLine(3)[x], x * 25);
  }
  // Alpha is not a sample of a JPEG page.
  TIOParamsVals p;
  p.TIFFCompression = Co::tcJPEG;
  const TIFD d = ParseChain(Save(image.get(), p).Bytes)[0];
  // The JPEG page keeps three samples and no ExtraSamples entry, so the alpha is not written
  // there.
  EXPECT_EQ(d.Value(277), 3u);
  EXPECT_FALSE(d.Has(338));
}

// The stored strip bytes of CMYK and CIELab pages must equal what IEConvertColorRow makes from the
// BGR rows, with CMYK inverted.
TEST(TiffWriteRoundTrip, CmykAndLabRowsComeFromTheColourHook) {
  auto image = ColourImage(6, 2);
  for (Ph ph : {Ph::tpCMYK, Ph::tpCIELab}) {
    SCOPED_TRACE(static_cast<int>(ph));
    TIOParamsVals p;
    p.TIFFPhotometric = ph;
    const TSave s = Save(image.get(), p);
    const TIFD d = ParseChain(s.Bytes)[0];
    const int32_t bytes = ph == Ph::tpCMYK ? 4 : 3;
    // Photometric is 5 for CMYK and 8 for CIELab.
    EXPECT_EQ(d.Value(262), ph == Ph::tpCMYK ? 5u : 8u);
    EXPECT_EQ(d.Value(277), uint32_t(bytes));
    // Uncompressed, this is 6 x 2 x 4 = 48 bytes for CMYK and 36 for Lab.
    ASSERT_EQ(d.Value(279), uint32_t(6 * 2 * bytes));
    // The strip offset is a stream position, so it indexes the saved bytes directly.
    const uint8_t* strip = s.Bytes.data() + d.Value(273);
    for (int32_t y = 0; y < 2; ++y) {
      TBytes want(6 * size_t(bytes));
      // crfBGR matches the byte order of the ie24RGB rows.
      IEConvertColorRow(image->ScanLine(y), TIEColorRowFormat::crfBGR, want.data(),
                        ph == Ph::tpCMYK ? TIEColorRowFormat::crfCMYK : TIEColorRowFormat::crfCIELab, 6, nullptr);
      // CMYK ink is stored as 0 = none.
      if (ph == Ph::tpCMYK)
        for (auto& v : want) v = static_cast<uint8_t>(~v);
      EXPECT_TRUE(std::equal(want.begin(), want.end(), strip + y * 6 * bytes)) << y;
    }
  }
}

// CIE L*a*b* pages hold the CIE values of sRGB against D65, which the page
// names as its white: L* 0..100 as 0..255, a* and b* signed. The values as
// published, and the program reads each colour back within a level.
TEST(TiffWriteRoundTrip, LabPagesHoldTheCIEValues) {
  // Each case pairs an sRGB colour with its L*, a* and b*.
  struct TCase {
    TRGB Colour;
    double L, A, B;
  };
  std::vector<TCase> cases = {{MakeTRGB(255, 255, 255), 100, 0, 0},
                              {MakeTRGB(0, 0, 0), 0, 0, 0},
                              {MakeTRGB(255, 0, 0), 53.2408, 80.0925, 67.2032},
                              {MakeTRGB(0, 255, 0), 87.7347, -86.1827, 83.1793},
                              {MakeTRGB(0, 0, 255), 32.2970, 79.1875, -107.8602},
                              {MakeTRGB(255, 128, 0), 67.0548, 42.8280, 74.0225}};
  // A gray ramp: L* from the luminance, no colour.
  for (int32_t v = 15; v < 255; v += 16) {
    // Linearises the sRGB value, then applies the CIE L* formula with the constants 216/24389 and
    // 24389/27. For example, v = 127 gives a luminance near 0.212 and L* near 53.2.
    double y = v / 255.0;
    y = y <= 0.04045 ? y / 12.92 : std::pow((y + 0.055) / 1.055, 2.4);
    const double l = y > 216.0 / 24389 ? 116 * std::cbrt(y) - 16 : 24389.0 / 27 * y;
    // Gray colours have a* and b* of 0.
    cases.push_back({MakeTRGB(uint8_t(v), uint8_t(v), uint8_t(v)), l, 0, 0});
  }
  TIEBitmap image;
  // One row, with one pixel per case in case order.
  image.Allocate(int32_t(cases.size()), 1, TIEPixelFormat::ie24RGB);
  for (size_t i = 0; i < cases.size(); ++i) *image.PixelRGB(int32_t(i), 0) = cases[i].Colour;
  TIOParamsVals p;
  p.TIFFPhotometric = Ph::tpCIELab;
  p.HasEXIFData = true;
  p.SetEXIFWhitePoint(0, 0.3457);  // the source's white is not the page's
  p.SetEXIFWhitePoint(1, 0.3585);
  const TSave s = Save(&image, p);
  ASSERT_FALSE(s.Aborted);
  const TIFD d = ParseChain(s.Bytes)[0];
  ASSERT_EQ(d.Value(262), 8u);
  const TTag* white = d.Find(318);
  ASSERT_NE(white, nullptr);
  EXPECT_EQ(white->Count, 2u);
  // WhitePoint holds the chromaticity of D65, 0.3127 and 0.3290, not the EXIF white point set
  // above.
  EXPECT_NEAR(white->Rational(0), 0.3127, 1e-4);
  EXPECT_NEAR(white->Rational(1), 0.3290, 1e-4);
  const uint8_t* strip = s.Bytes.data() + d.Value(273);
  TIEBitmap back;
  TIOParamsVals q;
  ASSERT_FALSE(Load(s.Bytes, back, q).Aborted);
  for (size_t i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    SCOPED_TRACE(testing::Message() << int(c.Colour.r) << "," << int(c.Colour.g) << "," << int(c.Colour.b));
    // Three bytes per pixel in one uncompressed strip.
    const uint8_t* lab = strip + 3 * i;
    // L* is scaled to 0..255, so L* 100 is 255 and 53.24 is about 135.8.
    EXPECT_LT(std::abs(lab[0] - c.L * 255 / 100), 1);
    // a* and b* are signed bytes, so blue's b* of -107.86 must read as -108.
    EXPECT_LT(std::abs(int8_t(lab[1]) - c.A), 1);
    EXPECT_LT(std::abs(int8_t(lab[2]) - c.B), 1);
    const TRGB got = *back.PixelRGB(int32_t(i), 0);
    // Read back, each channel is within one level of the source.
    EXPECT_LE(std::max({std::abs(got.r - c.Colour.r), std::abs(got.g - c.Colour.g), std::abs(got.b - c.Colour.b)}), 1);
  }
}

// A G4 save of an ie1g bitmap must leave its pixels and its format as they were.
TEST(TiffWriteRoundTrip, CallersBitmapIsNotChanged) {
  auto bw = BilevelImage(20, 6);
  const TBytes before = Rgb(*bw);
  TIOParamsVals p;
  p.TIFFCompression = Co::tcG4Fax;
  Save(bw.get(), p);
  EXPECT_EQ(Rgb(*bw), before);
  EXPECT_EQ(bw->PixelFormat(), TIEPixelFormat::ie1g);
}

// A picture of two colours written with one bit keeps them: black and
// white as BlackIsZero, any other pair (one colour: with black or white) as
// a two-entry ColorMap, darker colour first. Fax codings are black and
// white, the darker colour black.
TEST(TiffWriteRoundTrip, TwoColourImageKeepsItsColoursInOneBit) {
  IEInitImageModel();  // the fax codings threshold through the colour-depth routines
  const TRGB black{0, 0, 0}, white{255, 255, 255}, red{0, 0, 255}, blue{255, 0, 0};
  // "near black and white" is not pure black, so it gets a palette. A single colour other than
  // black or white is paired with white. White alone and black alone stay BlackIsZero.
  const struct {
    const char* Name;
    TRGB A, B;
    uint32_t Photometric;
    TRGB Map[2];  // darker, lighter
  } cases[] = {
      {"black and white", black, white, 1, {black, white}},
      {"white and black", white, black, 1, {black, white}},
      {"red and blue", red, blue, 3, {blue, red}},
      {"blue and red", blue, red, 3, {blue, red}},
      {"near black and white", TRGB{1, 0, 0}, white, 3, {TRGB{1, 0, 0}, white}},
      {"red alone", red, red, 3, {red, white}},
      {"white alone", white, white, 1, {black, white}},
      {"black alone", black, black, 1, {black, white}},
  };
  // 8 cases x 7 compressions gives 56 saves, each of them read back.
  for (const auto& c : cases)
    for (const Co compression :
         {Co::tcNone, Co::tcLZW, Co::tcPackBits, Co::tcHuffman, Co::tcG3Fax1D, Co::tcG3Fax2D, Co::tcG4Fax}) {
      SCOPED_TRACE(std::string(c.Name) + ", compression " + std::to_string(int32_t(compression)));
      auto image = TwoColourImage(c.A, c.B);
      TIOParamsVals p;
      p.TIFFCompression = compression;
      p.BitsPerSample = 1;
      p.SamplesPerPixel = 1;
      const TSave s = Save(image.get(), p);
      ASSERT_FALSE(s.Aborted);
      const TIFD d = ParseChain(s.Bytes).at(0);
      // Huffman, G3 1D, G3 2D and G4 count as the fax codings.
      const bool fax = compression == Co::tcHuffman || compression == Co::tcG3Fax1D || compression == Co::tcG3Fax2D ||
                       compression == Co::tcG4Fax;
      // Fax pages are WhiteIsZero (0); other pages take the case's 1 or 3.
      EXPECT_EQ(d.Value(262), fax ? 0 : c.Photometric);
      // The caller is told when the colours became black and white.
      EXPECT_EQ(p.TIFFMadeBlackAndWhite, fax && c.Photometric == 3);
      EXPECT_EQ(d.Value(258), 1u);
      // Params say tpPalette only for a non-fax palette page; fax pages and true black and white
      // leave tpBlackIsZero.
      EXPECT_EQ(p.TIFFPhotometric, !fax && c.Photometric == 3 ? Ph::tpPalette : Ph::tpBlackIsZero);
      const TTag* map = d.Find(320);
      ASSERT_EQ(map != nullptr, !fax && c.Photometric == 3);
      if (map) {
        // Two entries x 3 channels.
        ASSERT_EQ(map->Count, 6u);
        for (size_t i = 0; i < 2; ++i) {
          // Each 8-bit channel is widened by x 257, so 255 becomes 65535 and 0 stays 0.
          EXPECT_EQ(map->Value(i), c.Map[i].r * 257u);
          EXPECT_EQ(map->Value(2 + i), c.Map[i].g * 257u);
          EXPECT_EQ(map->Value(4 + i), c.Map[i].b * 257u);
        }
      }
      TIEBitmap back;
      TIOParamsVals q;
      ASSERT_FALSE(Load(s.Bytes, back, q).Aborted);
      for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 9; ++x) {
          TRGB got, want = *image->PixelRGB(x, y);
          back.GetPixelAsRGB(x, y, got);
          // On fax pages the darker colour reads back black and the other one white.
          if (fax) want = want == c.Map[0] ? black : white;
          ASSERT_EQ(got, want) << x << "," << y;
        }
    }
  // A picture of many colours is made black and white too; the next page of
  // black and white is not told so.
  TIOParamsVals p;
  p.TIFFCompression = Co::tcG4Fax;
  auto colour = ColourImage(9, 5);
  // The same p goes to both saves, so each save must set or clear the flag afresh.
  Save(colour.get(), p);
  EXPECT_TRUE(p.TIFFMadeBlackAndWhite);
  auto bw = BilevelImage(9, 5);
  Save(bw.get(), p);
  EXPECT_FALSE(p.TIFFMadeBlackAndWhite);
}

// ---- Insert --------------------------------------------------------------------------

// Three pages of 1 x 1 gray, levels 10, 20, 30, with big directories and
// odd sizes between them.
TBytes ThreePages() {
  // Pages are 1, 2 and 3 pixels wide, so PageWidths can tell them apart. Each later page is
  // inserted into the bytes saved before it.
  TBytes file;
  for (int32_t i = 0; i < 3; ++i) {
    TIEBitmap b;
    b.Allocate(1 + i, 1, TIEPixelFormat::ie8g);
    b.Fill(0);
    b.SetPixel8(0, 0, static_cast<uint8_t>(10 * (i + 1)));
    TIOParamsVals p;
    p.BitsPerSample = 8;
    p.SamplesPerPixel = 1;
    p.TIFFPageName = "p";
    p.TIFFImageIndex = i;  // appended
    // Page 0 starts a new file. Pages 1 and 2 are inserts whose index equals the page count so
    // far.
    const TSave s = i == 0 ? Save(&b, p) : Save(&b, p, file, true);
    // Result grows 1, 2, 3.
    EXPECT_EQ(s.Result, i + 1);
    file = s.Bytes;
  }
  return file;
}

// Collects the ImageWidth (256) values in chain order, which is page order.
std::vector<uint32_t> PageWidths(const TBytes& f) {
  std::vector<uint32_t> w;
  for (const TIFD& d : ParseChain(f)) w.push_back(d.Value(256));
  return w;
}

TEST(TiffWriteInsert, NewPageTakesTheIndexOrEndsTheFile) {
  const TBytes file = ThreePages();
  ASSERT_EQ(PageWidths(file), (std::vector<uint32_t>{1, 2, 3}));
  struct TCase {
    int32_t Index;
    std::vector<uint32_t> Order;
  };
  // Indexes 0 and -4 put the new page first and 1 puts it second. Indexes 3 and 7, at or past the
  // count, put it last.
  const std::vector<TCase> cases = {
      {0, {9, 1, 2, 3}}, {1, {1, 9, 2, 3}}, {3, {1, 2, 3, 9}}, {7, {1, 2, 3, 9}}, {-4, {9, 1, 2, 3}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Index);
    TIEBitmap b;
    // A width of 9 marks the new page.
    b.Allocate(9, 2, TIEPixelFormat::ie24RGB);
    b.Fill(0);
    TIOParamsVals p;
    p.TIFFImageIndex = c.Index;
    const TSave s = Save(&b, p, file, true);
    ASSERT_FALSE(s.Aborted);
    EXPECT_EQ(s.Result, 4);
    // The old bytes stay where they were: only a link changed.
    ASSERT_GT(s.Bytes.size(), file.size());
    // An insert writes the page after the old bytes and rewrites one 4-byte link: the header's for
    // index 0, a previous IFD's next link otherwise. So at most 4 old bytes differ.
    size_t changed = 0;
    for (size_t i = 0; i < file.size(); ++i) changed += s.Bytes[i] != file[i];
    EXPECT_LE(changed, 4u);
    // The byte order and the magic number stay untouched.
    EXPECT_EQ(std::equal(file.begin(), file.begin() + 4, s.Bytes.begin()), true);
    EXPECT_EQ(PageWidths(s.Bytes), c.Order);
    // The reader sees the same order.
    TIEBitmap back;
    TIOParamsVals q;
    const TLoad l =
        Load(s.Bytes, back, q, static_cast<int32_t>(std::find(c.Order.begin(), c.Order.end(), 9u) - c.Order.begin()));
    EXPECT_EQ(l.Pages, 4);
    EXPECT_EQ(back.Width(), 9);
  }
}

TEST(TiffWriteInsert, RefusesWhatIsNotALittleEndianTiffAndWalksBoundedChains) {
  TIEBitmap b;
  b.Allocate(2, 2, TIEPixelFormat::ie24RGB);
  b.Fill(0);
  // A big-endian (MM) header, refused because only II files are extended.
  TBytes bigEndian = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0};
  // The short one would have its header link land on the new page's data.
  for (const TBytes& f : {bigEndian, TBytes{'I', 'I'}, TBytes{}, TBytes{'G', 'I', 'F', '8', '9', 'a'},
                          TBytes{'I', 'I', 42, 0, 0x13, 0}, TBytes{'I', 'I', 43, 0, 8, 0, 0, 0, 0, 0}}) {
    TIOParamsVals p;
    const TSave s = Save(&b, p, f, true);
    // Each refusal answers 0 pages, sets the abort flag and leaves the bytes as given. The inputs
    // are too short, empty, another format, or carry a version other than 42.
    EXPECT_EQ(s.Result, 0);
    EXPECT_TRUE(s.Aborted);
    EXPECT_EQ(s.Bytes, f);
  }
  // A chain that comes back on itself, and one that leaves the file: the
  // walk ends there and the page is linked in at the end of what was met.
  TBytes loop = ThreePages();
  const auto chain = ParseChain(loop);
  // The next-link field of the third IFD: its start plus 2 count bytes plus 12 per entry.
  const uint64_t lastLink = chain[2].Offset + 2 + 12 * chain[2].Tags.size();
  // The targets are the first IFD again (a loop), 100 bytes past the end, and 2, which is inside
  // the header.
  for (uint32_t target : {U32(loop, 4), uint32_t(loop.size() + 100), 2u}) {
    SCOPED_TRACE(target);
    TBytes f = loop;
    for (int i = 0; i < 4; ++i) f[lastLink + i] = static_cast<uint8_t>(target >> (8 * i));
    TIOParamsVals p;
    // An index past the end puts the page after the last IFD the walk met.
    p.TIFFImageIndex = 50;
    const TSave s = Save(&b, p, f, true);
    ASSERT_FALSE(s.Aborted);
    EXPECT_EQ(s.Result, 4);
    // The inserted 2 x 2 bitmap comes fourth, with width 2.
    EXPECT_EQ(PageWidths(s.Bytes), (std::vector<uint32_t>{1, 2, 3, 2}));
    // The header is unchanged, since the link rewritten is the third IFD's.
    EXPECT_TRUE(std::equal(f.begin(), f.begin() + 8, s.Bytes.begin()));
  }
}

TEST(TiffWriteInsert, LinkInsideAnotherDirectoryIsRefused) {
  // Directory A at 10 (one entry) links to B at 8, whose table is empty and
  // whose own link is A's count and first tag: B's link ends the chain, and
  // rewriting it would give A another entry count.
  TBytes f = {'I', 'I', 42, 0, 10, 0, 0, 0, 0, 0, 1, 0};
  for (uint8_t v : {0, 1, 4, 0, 1, 0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0}) f.push_back(v);
  const auto pages = [](const TBytes& bytes) {
    TCustomMemoryStream stream;
    stream.SetPointer(bytes.data(), static_cast<int64_t>(bytes.size()));
    return IETIFFPageCount(&stream);
  };
  // Two pages: A, then B.
  ASSERT_EQ(pages(f), 2);
  TIEBitmap b;
  b.Allocate(3, 2, TIEPixelFormat::ie24RGB);
  b.Fill(0);
  struct TCase {
    int32_t Index;
    bool Refused;
  };
  // Index 0 rewrites the header's link and index 1 rewrites A's link at 24. Index 2 and beyond
  // would rewrite B's link, which overlaps A's count and entry, so they are refused.
  for (const TCase& c : {TCase{0, false}, TCase{1, false}, TCase{2, true}, TCase{9, true}}) {
    SCOPED_TRACE(c.Index);
    TIOParamsVals p;
    p.TIFFImageIndex = c.Index;
    const TSave s = Save(&b, p, f, true);
    EXPECT_EQ(s.Aborted, c.Refused);
    // Result counts the new page even when the insert is refused.
    EXPECT_EQ(s.Result, 3);
    if (c.Refused) {
      EXPECT_EQ(s.Bytes, f);
    } else {
      EXPECT_EQ(pages(s.Bytes), 3);
    }
  }
}

TEST(TiffWriteInsert, OffsetsCountFromTheStreamStart) {
  // A TIFF after a 12-byte block: its offsets include the block.
  const TBytes prefix(12, 0xAB);
  auto image = ColourImage(5, 4);
  TIOParamsVals p;
  TSave s = Save(image.get(), p, {}, false, prefix);
  ASSERT_FALSE(s.Aborted);
  EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), s.Bytes.begin()));
  EXPECT_EQ(s.Bytes[12], 'I');
  // The header starts at 12, so its IFD link sits at 16.
  const uint32_t ifd = U32(s.Bytes, 16);
  // The IFD lies past the 8-byte header, which ends at 20 counted from the stream's start.
  EXPECT_GT(ifd, 20u);
  const TIFD d = ParseIFD(s.Bytes, ifd);
  // Strip offsets also include the prefix.
  EXPECT_GE(d.Value(273), 20u);
  // The reader with base 0 from position 12.
  TCustomMemoryStream stream;
  stream.SetPointer(s.Bytes.data(), static_cast<int64_t>(s.Bytes.size()));
  stream.Seek(12, soBeginning);
  std::atomic<bool> abort{false};
  TIECodecProgress progress;
  progress.AbortFlag = &abort;
  TIEBitmap back;
  TIOParamsVals q;
  int32_t pages = 0;
  std::unique_ptr<TIEMask> mask;
  IEDecodeTIFF(&back, &stream, pages, &q, progress, false, mask, false, false, false);
  ASSERT_FALSE(abort.load());
  EXPECT_EQ(Rgb(back), Rgb(*image));

  // Inserting into that TIFF keeps the block and links after it.
  TIOParamsVals p2;
  // The TIFF alone, without the prefix, is given as the file to insert into, and the prefix is
  // written before it again.
  const TBytes tiff(s.Bytes.begin() + 12, s.Bytes.end());
  s = Save(image.get(), p2, tiff, true, prefix);
  ASSERT_FALSE(s.Aborted);
  EXPECT_EQ(s.Result, 2);
  EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), s.Bytes.begin()));
  // Parsing from base 12 finds both pages.
  EXPECT_EQ(ParseChain(s.Bytes, 12).size(), 2u);
}

// ---- Rational encoder ------------------------------------------------------------------

TEST(TiffWriteRational, VectorsAndUnsafeValues) {
  struct TCase {
    double Value;
    int32_t Num, Den;
  };
  // The denominator is the largest of 10^6, 10^5, ..., 1 that keeps |Value| x denominator within
  // 2,147,483,640. 2147.4837 x 10^6 = 2,147,483,700 is over, so 10^5 gives 214,748,370; -5000 also
  // needs 10^5.
  const std::vector<TCase> cases = {
      {0.5, 500000, 1000000},
      {1.0 / 3.0, 333333, 1000000},
      {2147.48, 2147480000, 1000000},  // just below the limit
      {2147.4837, 214748370, 100000},
      {-0.7, -700000, 1000000},
      {-5000, -500000000, 100000},
      {0, 0, 1000000},
      {0.0000025, 2, 1000000},  // 2.5 rounds half to even
      {0.0000035, 4, 1000000},
      {3e9, 2147483647, 1},
      {-3e9, std::numeric_limits<int32_t>::min(), 1},
      {std::nan(""), 0, 1},
      {std::numeric_limits<double>::infinity(), 0, 1},
      {-std::numeric_limits<double>::infinity(), 0, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Value);
    // n and d start at 7, so every case shows both outputs are written.
    int32_t n = 7, d = 7;
    IEDoubleToRational(c.Value, n, d);
    EXPECT_EQ(n, c.Num);
    EXPECT_EQ(d, c.Den);
  }
}

// ---- EXIF ----------------------------------------------------------------------------------

void FillExif(TIOParamsVals& p) {
  // Sets fields of every kind the EXIF writer handles: strings, positive and negative rationals,
  // an array of SHORTs, versions, a width too big for a SHORT, UTF-16 text and a maker note.
  p.HasEXIFData = true;
  p.EXIFImageDescription = "A description";
  p.SetEXIFXResolution(180.7);
  p.SetEXIFYResolution(180);
  p.SetTIFFOrientation(6);
  p.EXIFMake = "Maker";
  p.EXIFModel = "Model 1";
  p.EXIFDateTime = "2024:01:02 03:04:05";
  p.EXIFSoftware = "sw";
  p.EXIFExposureTime = 1.0 / 125;
  p.EXIFFNumber = 5.6;
  p.EXIFShutterSpeedValue = -1.5;
  p.EXIFBrightnessValue = -2.25;
  p.EXIFExposureBiasValue = -0.7;
  p.EXIFISOSpeedRatings = {200, 400};
  p.EXIFVersion = "0230";
  p.EXIFFlashPixVersion = "0100";
  // 70000 exceeds the 65535 that a SHORT holds.
  p.EXIFImageWidth = 70000;
  p.EXIFImageHeight = 480;
  // The 8-byte character code that comes before the user comment.
  p.EXIFUserCommentCode = std::string("ASCII\0\0\0", 8);
  p.EXIFUserComment = "hello";
  p.EXIFXPTitle = u"Title";
  p.EXIFFlash = 0x10019;  // written as its low 16 bits
  p.EXIFFileSource = 3;
  p.EXIFSceneType = 1;
  // A maker note of two entries: one inline, one 6-byte ASCII value at block offset 26.
  TMemoryStream* m = p.EXIFMakerNote.Data();
  // 2 count bytes plus 2 x 12 entry bytes put the ASCII value at 26, and the whole block is 32
  // bytes.
  const uint8_t note[] = {2,   0,                                         // two entries
                          1,   0,   3,   0,   1,   0, 0, 0, 7,  0, 0, 0,  // SHORT 7
                          2,   0,   2,   0,   6,   0, 0, 0, 26, 0, 0, 0,  // ASCII at 26
                          'n', 'o', 't', 'e', '!', 0};
  m->Write(note, sizeof note);
  p.EXIFMakerNote.Update();
}

TEST(TiffWriteExif, ExifSetSubIfdAndMakerNoteReadBack) {
  auto image = ColourImage(4, 3);
  TIOParamsVals p;
  FillExif(p);
  // Copies the 32 maker-note bytes before the save, to show afterwards that the save left Params'
  // note unchanged.
  const TBytes noteBefore(static_cast<const uint8_t*>(p.EXIFMakerNote.Data()->Memory()),
                          static_cast<const uint8_t*>(p.EXIFMakerNote.Data()->Memory()) + 32);
  const TSave s = Save(image.get(), p);
  ASSERT_FALSE(s.Aborted);
  const TIFD d = ParseChain(s.Bytes)[0];
  EXPECT_EQ(d.Find(282)->Value(0), 180u);
  EXPECT_EQ(d.Find(282)->Value(1), 1u);
  EXPECT_EQ(d.Value(274), 6u);
  // XPTitle is written as UTF-16: 5 characters and a terminator make 12 bytes.
  EXPECT_EQ(d.Find(40091)->Data.size(), 12u);
  ASSERT_TRUE(d.Has(34665));
  const uint32_t at = d.Value(34665);
  // The EXIF sub-IFD starts on an even position.
  EXPECT_EQ(at % 2, 0u);
  const TIFD sub = ParseIFD(s.Bytes, at);
  EXPECT_EQ(sub.Next, 0u);
  for (size_t i = 1; i < sub.Tags.size(); ++i) EXPECT_LT(sub.Tags[i - 1].Tag, sub.Tags[i].Tag);
  // Shutter speed, brightness and exposure bias are SRATIONAL (type 10), since they may be
  // negative.
  for (uint16_t tag : {37377, 37379, 37380}) EXPECT_EQ(sub.Find(tag)->Type, 10) << tag;
  EXPECT_FALSE(sub.Has(37378));  // never set: none made up
  EXPECT_DOUBLE_EQ(sub.Find(37380)->Rational(), -0.7);
  EXPECT_EQ(sub.Find(36864)->Text(), "0230");
  // "0230" is 4 bytes and fits inline.
  EXPECT_TRUE(sub.Find(36864)->Inline);
  EXPECT_EQ(sub.Find(40962)->Type, 4);  // 70000 does not fit a SHORT
  EXPECT_EQ(sub.Value(40962), 70000u);
  EXPECT_EQ(sub.Find(40963)->Type, 3);
  // Of 0x10019, only 0x0019 is kept.
  EXPECT_EQ(sub.Value(37385), 0x19u);
  EXPECT_EQ(sub.Find(41728)->Type, 7);
  // FileSource is a single UNDEFINED byte.
  EXPECT_EQ(sub.Find(41728)->Data, TBytes{3});
  // The maker note's out-of-line offset became a file position; Params keep theirs.
  const TTag* note = sub.Find(37500);
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->Count, 32u);
  // The first entry's inline SHORT 7 is unchanged.
  EXPECT_EQ(U32(note->Data, 2 + 8), 7u);
  // The ASCII entry's offset of 26 has become the note's own file position plus 26.
  EXPECT_EQ(U32(note->Data, 2 + 12 + 8), note->Where + 26);
  EXPECT_EQ(std::string(s.Bytes.begin() + note->Where + 26, s.Bytes.begin() + note->Where + 32),
            std::string("note!\0", 6));
  EXPECT_TRUE(
      std::equal(noteBefore.begin(), noteBefore.end(), static_cast<const uint8_t*>(p.EXIFMakerNote.Data()->Memory())));

  TIEBitmap back;
  TIOParamsVals q;
  ASSERT_FALSE(Load(s.Bytes, back, q).Aborted);
  EXPECT_EQ(q.EXIFMake, "Maker");
  EXPECT_EQ(q.EXIFModel, "Model 1");
  EXPECT_EQ(q.EXIFDateTime, "2024:01:02 03:04:05");
  EXPECT_NEAR(q.EXIFExposureTime, 0.008, 1e-9);
  EXPECT_NEAR(q.EXIFFNumber, 5.6, 1e-9);
  EXPECT_NEAR(q.EXIFExposureBiasValue, -0.7, 1e-9);
  EXPECT_NEAR(q.EXIFBrightnessValue, -2.25, 1e-9);
  EXPECT_NEAR(q.EXIFShutterSpeedValue, -1.5, 1e-9);
  EXPECT_EQ(q.GetEXIFISOSpeedRatings(1), 400);
  EXPECT_EQ(q.EXIFVersion, "0230");
  EXPECT_EQ(q.EXIFUserComment, "hello");
  EXPECT_EQ(q.EXIFXPTitle, u"Title");
  EXPECT_EQ(q.EXIFOrientation, 6);
  EXPECT_EQ(q.EXIFFileSource, 3);
  EXPECT_EQ(q.EXIFSceneType, 1);
  ASSERT_EQ(q.EXIFMakerNote.Data()->Size(), p.EXIFMakerNote.Data()->Size());
  EXPECT_EQ(std::memcmp(q.EXIFMakerNote.Data()->Memory(), p.EXIFMakerNote.Data()->Memory(), 32), 0);
  EXPECT_EQ(Rgb(back), Rgb(*image));
}

// A field is written where its source held it or a caller set it, a stored
// 0 too, and the ISO speed with as many values as were stored; one never
// stored is no value of the shot and is left out.
TEST(TiffWriteExif, OnlyStoredFieldsAreWrittenWithTheCountsStored) {
  auto image = ColourImage(4, 3);
  TIOParamsVals p;
  p.HasEXIFData = true;
  p.EXIFFNumber = 5.6;
  p.EXIFExposureBiasValue = 0;
  p.EXIFFlash = 0;
  p.SetEXIFISOSpeedRatings(0, 100);
  p.SetEXIFWhitePoint(1, 0.33);
  p.EXIFSubjectDistance = std::numeric_limits<double>::quiet_NaN();  // a source's 0/0, unknown
  const TSave s = Save(image.get(), p);
  ASSERT_FALSE(s.Aborted);
  const TIFD d = ParseChain(s.Bytes)[0];
  const TIFD sub = ParseIFD(s.Bytes, d.Value(34665));
  std::vector<uint16_t> tags;
  for (const auto& t : sub.Tags) tags.push_back(t.Tag);
  // FNumber, ISOSpeedRatings, ExposureBias, SubjectDistance and Flash. The stored zeros and the
  // NaN distance are written, and nothing else is.
  EXPECT_EQ(tags, (std::vector<uint16_t>{33437, 34855, 37380, 37382, 37385}));
  // An unknown distance goes out as 0/0.
  EXPECT_EQ(sub.Find(37382)->Value(0), 0u);
  EXPECT_EQ(sub.Find(37382)->Value(1), 0u);
  EXPECT_EQ(sub.Find(34855)->Count, 1u);
  EXPECT_EQ(sub.Value(34855), 100u);
  EXPECT_EQ(sub.Find(37380)->Rational(), 0.0);
  EXPECT_EQ(d.Find(318)->Count, 2u);  // setting an item stores those before it
  // No YCbCrPositioning, PrimaryChromaticities, YCbCrCoefficients or ReferenceBlackWhite is
  // written, since none was stored.
  for (uint16_t tag : {531, 319, 529, 532}) EXPECT_FALSE(d.Has(tag)) << tag;

  // Read back, the marks are the file's: written again, the same set.
  TIEBitmap back;
  TIOParamsVals q;
  ASSERT_FALSE(Load(s.Bytes, back, q).Aborted);
  EXPECT_TRUE(q.EXIFFlash.Stored());
  EXPECT_FALSE(q.EXIFApertureValue.Stored());
  EXPECT_TRUE(std::isnan(q.EXIFSubjectDistance.Value()));
  EXPECT_EQ(q.EXIFISOSpeedRatings.Count(), 1u);
  TIOParamsVals r;
  // Assign carries the stored marks over, so r writes the same tags again.
  r.Assign(&q);
  EXPECT_TRUE(r.EXIFExposureBiasValue.Stored());
  EXPECT_FALSE(r.EXIFFocalLength.Stored());
  const TSave again = Save(image.get(), r);
  const TIFD sub2 = ParseIFD(again.Bytes, ParseChain(again.Bytes)[0].Value(34665));
  std::vector<uint16_t> tags2;
  for (const auto& t : sub2.Tags) tags2.push_back(t.Tag);
  EXPECT_EQ(tags2, tags);
  r.ClearEXIF();
  EXPECT_FALSE(r.EXIFFlash.Stored());
  EXPECT_EQ(r.EXIFISOSpeedRatings.Count(), 0u);
}

// The source's colour profile goes with its pixels, byte for byte, and
// reads back as the profile it was; pixels already turned out of it take
// none.
TEST(TiffWriteMetadata, TheSourceProfileIsWrittenUnlessItsPixelsWereTurnedOutOfIt) {
  auto image = ColourImage(4, 3);
  TIOParamsVals p;
  std::vector<uint8_t> profile(301);
  // An odd-sized profile whose bytes differ from their neighbours; the entry must hold exactly
  // these 301 bytes.
  for (size_t i = 0; i < profile.size(); ++i) profile[i] = static_cast<uint8_t>(i * 7);
  p.GetInputICC()->LoadFromBuffer(profile.data(), int32_t(profile.size()));
  const TSave s = Save(image.get(), p);
  ASSERT_FALSE(s.Aborted);
  const TIFD d = ParseChain(s.Bytes)[0];
  const TTag* icc = d.Find(34675);
  ASSERT_NE(icc, nullptr);
  // Type 7, UNDEFINED.
  EXPECT_EQ(icc->Type, 7);
  EXPECT_EQ(icc->Data, profile);
  TIEBitmap back;
  TIOParamsVals q;
  ASSERT_FALSE(Load(s.Bytes, back, q).Aborted);
  ASSERT_NE(q.InputICC, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(q.InputICC->Raw(), q.InputICC->Raw() + q.InputICC->RawSize()), profile);
  TIOParamsVals none;
  // Without an input profile, no ICC entry is written.
  EXPECT_FALSE(ParseChain(Save(image.get(), none).Bytes)[0].Has(34675));
}

TEST(TiffWriteExif, MakerNoteEntriesThatCannotBeRebasedStayAsHeld) {
  TIOParamsVals p;
  p.HasEXIFData = true;
  TMemoryStream* m = p.EXIFMakerNote.Data();
  // Four entries: a type beyond the table, a value past the block, a count
  // whose size overflows 32 bits, and a good one; then more entries claimed
  // than the block holds.
  std::vector<uint8_t> note = {9, 0};
  // Writes each entry little-endian: tag and type in one 32-bit word, then the count and the
  // offset.
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t offset) {
    for (uint32_t v : {uint32_t(tag) | uint32_t(type) << 16, count, offset})
      for (int i = 0; i < 4; ++i) note.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // Type 99 has no size the writer knows.
  entry(1, 99, 100, 50);
  // 10 UNDEFINED bytes at 500, past the 60-byte block.
  entry(2, 7, 10, 500);
  // Type 12 is DOUBLE, and 8 bytes x 2^30 = 2^33 is beyond 32 bits.
  entry(3, 12, 0x40000000, 4);
  // 5 bytes at 50 end at 55, inside the block, so this is the only entry rebased.
  entry(4, 7, 5, 50);
  // The block is 60 bytes, fewer than the 2 + 9 x 12 = 110 its count claims.
  note.resize(60, 0);
  m->Write(note.data(), static_cast<int32_t>(note.size()));
  const TSave s = Save(nullptr, p);
  ASSERT_FALSE(s.Aborted);
  const TIFD sub = ParseIFD(s.Bytes, ParseChain(s.Bytes)[0].Value(34665));
  const TTag* t = sub.Find(37500);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->Data.size(), note.size());
  // Every byte except the fourth entry's offset field, bytes 46 to 49, is kept.
  for (size_t i = 0; i < note.size(); ++i)
    if (i < 2 + 36 + 8 || i >= 2 + 36 + 12) {
      EXPECT_EQ(t->Data[i], note[i]) << i;
    }
  // That field now holds the note's file position plus 50.
  EXPECT_EQ(U32(t->Data, 2 + 36 + 8), t->Where + 50);
}

TEST(TiffWriteExif, ExifOnlyModeWritesTheFieldsAlone) {
  TIOParamsVals p;
  FillExif(p);
  p.EXIFVersion = "023000";  // longer than an entry holds: out of line
  // Without a bitmap the EXIF-only mode writes a head IFD and the sub-IFD.
  const TSave s = Save(nullptr, p);
  ASSERT_FALSE(s.Aborted);
  EXPECT_EQ(s.Result, 1);
  const auto chain = ParseChain(s.Bytes);
  ASSERT_EQ(chain.size(), 1u);
  // No width, height, sample, compression, photometric, strip or page entry is written, since
  // there is no picture.
  for (uint16_t tag : {256, 257, 258, 259, 262, 273, 277, 278, 279, 297}) EXPECT_FALSE(chain[0].Has(tag)) << tag;
  EXPECT_EQ(chain[0].Find(271)->Text(), std::string("Maker\0", 6));
  const TIFD sub = ParseIFD(s.Bytes, chain[0].Value(34665));
  const TTag* version = sub.Find(36864);
  // 6 bytes do not fit in an entry, so the version goes out of line.
  EXPECT_FALSE(version->Inline);
  EXPECT_EQ(version->Text(), "023000");
  // A record that holds no field of the sub-IFD, no version either, gives
  // none: no empty version and no empty directory.
  TIOParamsVals e;
  e.HasEXIFData = true;
  e.EXIFMake = "Maker";
  const TSave s2 = Save(nullptr, e);
  EXPECT_FALSE(ParseChain(s2.Bytes)[0].Has(34665));
  EXPECT_TRUE(ParseChain(s2.Bytes)[0].Has(271));
  // Without the EXIF flag: the plain head only.
  TIOParamsVals plain;
  plain.TIFFImageDescription = "d";
  const TIFD head = ParseChain(Save(nullptr, plain).Bytes)[0];
  EXPECT_FALSE(head.Has(34665));
  // The description and the resolution are still written with no bitmap and no EXIF.
  EXPECT_TRUE(head.Has(270));
  EXPECT_TRUE(head.Has(282));
}

// ---- Failures ------------------------------------------------------------------------------

// Takes at most Limit bytes in all.
class TShortStream : public TMemoryStream {
 public:
  explicit TShortStream(int64_t Limit) : FLimit(Limit) {}
  // Writes only the bytes before Limit and returns how many it wrote, so the writer sees a short
  // count instead of an error.
  int32_t Write(const void* Buffer, int32_t Count) override {
    // room is 0 once Position reaches Limit.
    const int64_t room = std::max<int64_t>(0, FLimit - Position());
    return TMemoryStream::Write(Buffer, static_cast<int32_t>(std::min<int64_t>(Count, room)));
  }

 private:
  int64_t FLimit;
};

TEST(TiffWriteFailure, ShortWriteSetsTheFlagAndWritesNoIfd) {
  IEInitImageModel();  // the writer converts through the colour-depth routines
  IEInstallTIFFLZWHooks();
  auto image = ColourImage(64, 40);
  for (Co c : {Co::tcNone, Co::tcLZW, Co::tcJPEG, Co::tcG4Fax}) {
    TIOParamsVals full;
    full.TIFFCompression = c;
    // The full size of each compression's file gives the cut points relative to it.
    const int64_t size = static_cast<int64_t>(Save(image.get(), full).Bytes.size());
    // Cuts fall inside the header, early in the data, halfway, and one byte short of the end.
    for (int64_t limit : {int64_t(4), int64_t(100), size / 2, size - 1}) {
      SCOPED_TRACE(limit);
      TShortStream s(limit);
      TIOParamsVals p;
      p.TIFFCompression = c;
      std::atomic<bool> abort{false};
      TIECodecProgress progress;
      progress.AbortFlag = &abort;
      IEEncodeTIFF(&s, false, image.get(), p, progress);
      EXPECT_TRUE(abort.load());
      // The stream never grows past the cut.
      EXPECT_LE(s.Size(), limit);
      // The header's link was never written.
      if (s.Size() >= 8) {
        const auto* m = static_cast<const uint8_t*>(s.Memory());
        // The link at byte 4 still reads 0, so a truncated file names no directory.
        EXPECT_EQ(U32(TBytes(m, m + 8), 4), 0u);
      }
    }
  }
  // An empty bitmap is refused before anything is written.
  TIEBitmap empty;
  TIOParamsVals p;
  const TSave s = Save(&empty, p);
  EXPECT_TRUE(s.Aborted);
  EXPECT_TRUE(s.Bytes.empty());
}

}  // namespace
