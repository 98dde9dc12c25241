/*
 * Tests the IFD accessors in two ways: on small TIFFs built byte by byte, each run once
 * little-endian and once big-endian, and on files made by netpbm and libtiff tools, whose entries
 * are checked against what libtiff's tiffdump prints. TFile holds one file in a memory stream and
 * a TIEIFDReader over it, and its Load runs IEIFDLoad for a page. Every check of tag values first
 * loads a page through Load, because the accessors read only the entries of the page loaded last.
 * The tiffdump helpers turn the tool's text into pages of entries that CheckAgainstDump walks in
 * step with the reader.
 */
#include "imaging/model/containers/ieifd.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "imaging/model/containers/ielists.h"
#include "imaging/model/containers/iemeta_testing.h"

using namespace metatest;

namespace {

// A reader over bytes held by the test (an exact-size copy, so that a read
// past the end is seen).
class TFile {
 public:
  // The buffer has one spare byte, but the stream is told only bytes.size(), so a read past the
  // last byte leaves the stream and is never served from the copy.
  TFile(const TBytes& bytes, bool big, int64_t base = 0) : FBytes(new uint8_t[bytes.size() + 1]) {
    std::copy(bytes.begin(), bytes.end(), FBytes.get());
    FStream = std::make_unique<TIEMemStream>(FBytes.get(), static_cast<int64_t>(bytes.size()));
    // "MM" (big) files set LittleEndian to 0, as TIEIFDReader expects.
    Reader.LittleEndian = big ? 0 : 1;
    Reader.Stream = FStream.get();
    Reader.Base = base;
  }
  // The count starts at -1, so an expectation sees it if IEIFDLoad leaves PageCount unwritten;
  // IEIFDLoad's result goes to found, and a null cut asks nothing about the chain.
  int32_t Load(int32_t page, int64_t first, bool* found = nullptr, bool* cut = nullptr) {
    int32_t count = -1;
    const bool ok = IEIFDLoad(page, first, Reader, count, cut);
    if (found) *found = ok;
    return count;
  }
  TIEIFDReader Reader;

 private:
  std::unique_ptr<uint8_t[]> FBytes;
  std::unique_ptr<TIEMemStream> FStream;
};

// ---- The chain walk -------------------------------------------------------------------------

class ModelIfdOrder : public ::testing::TestWithParam<bool> {};

// A chain that ends where it says it does, or loops, is whole; one whose
// link leads where the stream cannot follow is cut after its last IFD.
TEST_P(ModelIfdOrder, ChainEndsOnBadOrRepeatedNextOffsets) {
  // The parameter is true for big-endian ("MM") and false for "II", as the suite's names show.
  const TOrder o{GetParam()};
  // Each IFD: one entry (18 bytes with count and next offset).
  auto ifd = [&](uint32_t next) { return o.Ifd({o.Entry(256, IEIFD_SHORT, 1, o.U16(7))}, next); };
  struct TCase {
    const char* Name;
    std::vector<uint32_t> Nexts;  // the IFDs at 8, 26, 44 ... and their next offsets
    int32_t Pages;
    bool Cut;
  } cases[] = {
      {"end of chain", {26, 44, 0}, 3, false},
      {"points at itself", {8}, 1, false},
      {"loop through two", {26, 8}, 2, false},
      {"loop back into the middle", {26, 44, 26}, 3, false},
      {"into the header", {4}, 1, true},
      {"negative", {0x80000010u}, 1, true},
      {"at the stream's end", {26, 80}, 2, true},
      {"beyond the stream's end", {1000}, 1, true},
      {"to an IFD whose entries run past the end", {26, 74}, 2, true},
  };
  // "loop back into the middle" links 44 back to 26, already visited, so 3 pages and a whole
  // chain; "negative" has its top bit set; 74 holds a count at 74..75 but its entry would run from
  // 76 to 88, past the 80-byte stream.
  for (const TCase& c : cases) {
    TBytes file = o.Header(8);
    for (uint32_t next : c.Nexts) file = file + ifd(next);
    // Padding with 0xEE to exactly 80 bytes fixes the stream's end for the "at" and "beyond"
    // cases, and gives the 74 case bytes to read as a count.
    file.resize(80, 0xEE);
    TFile f(file, o.Big);
    // cut starts opposite to what is expected, so the check proves IEIFDLoad wrote it.
    bool found = false, cut = !c.Cut;
    // Page -1 only counts, so found stays false even for a good chain.
    EXPECT_EQ(f.Load(-1, 8, &found, &cut), c.Pages) << c.Name;
    EXPECT_FALSE(found) << c.Name;
    EXPECT_EQ(cut, c.Cut) << c.Name;
    // The last counted page loads, and every IFD holds tag 256 with value 7.
    EXPECT_EQ(f.Load(c.Pages - 1, 8, &found), c.Pages) << c.Name;
    EXPECT_TRUE(found) << c.Name;
    EXPECT_EQ(IEIFDScalar(f.Reader, 256, 0), 7) << c.Name;
    // One past the last page is never found; for the 74 case that page is the IFD cut in its
    // entries, loaded but with no whole entry, so still not found.
    f.Load(c.Pages, 8, &found);
    EXPECT_FALSE(found) << c.Name;
  }
}

// A copy cut in an IFD's next link keeps that IFD, whose entries are whole,
// and is a cut chain; one that ends right after its entries is whole, its
// link left out; one cut in its entries leaves it uncounted, but asked for
// it is still read.
TEST_P(ModelIfdOrder, AnIfdCutShortEndsTheChainCut) {
  const TOrder o{GetParam()};
  // Layout: first IFD at 8 (count 8..9, entry 10..21, link 22..25), second at 26 (count 26..27,
  // entries 28..39 and 40..51, link 52..55), 56 bytes in all.
  const TBytes whole = o.Header(8) + o.Ifd({o.Entry(256, IEIFD_SHORT, 1, o.U16(1))}, 26) +
                       o.Ifd({o.Entry(256, IEIFD_SHORT, 1, o.U16(2)), o.Entry(257, IEIFD_SHORT, 1, o.U16(3))}, 0);
  // The second IFD: its count at 26, entries at 28 and 40, its link at 52.
  struct TCase {
    size_t Size;
    int32_t Pages;
    bool Cut;
  } cases[] = {{56, 2, false}, {54, 2, true}, {52, 2, false}, {48, 1, true},
               {40, 1, true},  {27, 1, true}, {24, 1, true},  {22, 1, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Size);
    TFile f(TBytes(whole.begin(), whole.begin() + std::ptrdiff_t(c.Size)), o.Big);
    bool found = false, cut = !c.Cut;
    EXPECT_EQ(f.Load(-1, 8, nullptr, &cut), c.Pages);
    EXPECT_EQ(cut, c.Cut);
    EXPECT_EQ(f.Load(1, 8, &found), c.Pages);
    // Page 1 is found only when its first entry (28..39) is whole, that is from 40 bytes on; it is
    // then loaded even though it is not counted.
    EXPECT_EQ(found, c.Size >= 40);
    if (found) {
      EXPECT_EQ(IEIFDScalar(f.Reader, 256, 0), 2);
    }
  }
}

// A one-value entry reads as its value in every integer type it may be
// stored in; a signed one keeps its sign.
TEST_P(ModelIfdOrder, AScalarIsReadInEveryIntegerType) {
  // The signed types keep their sign: SBYTE 200 reads as 200 - 256 = -56, SSHORT 0xFFFE as -2 and
  // SLONG 0xFFFFFFFF as -1.
  const TOrder o{GetParam()};
  struct TCase {
    uint16_t Type;
    TBytes Field;
    int32_t Value;
  } cases[] = {
      {IEIFD_BYTE, Bytes({200}), 200},    {IEIFD_SBYTE, Bytes({200}), -56},   {IEIFD_SBYTE, Bytes({6}), 6},
      {IEIFD_SHORT, o.U16(60000), 60000}, {IEIFD_SSHORT, o.U16(6), 6},        {IEIFD_SSHORT, o.U16(0xFFFE), -2},
      {IEIFD_LONG, o.U32(70000), 70000},  {IEIFD_SLONG, o.U32(70000), 70000}, {IEIFD_SLONG, o.U32(0xFFFFFFFFu), -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.Type << " value " << c.Value);
    TFile f(o.Header(8) + o.Ifd({o.Entry(274, c.Type, 1, c.Field)}, 0), o.Big);
    bool found = false;
    f.Load(0, 8, &found);
    ASSERT_TRUE(found);
    EXPECT_EQ(IEIFDScalar(f.Reader, 274, 0), c.Value);
  }
}

// Writers store a resolution as a rational or as an integer of any width
// and sign: each is read by its own type (a RATIONAL's parts unsigned),
// never as a rational at the bytes of its value field.
TEST_P(ModelIfdOrder, ANumberIsReadByItsType) {
  const TOrder o{GetParam()};
  // Header 8, count 2, one entry 12 and link 4: the Behind bytes start at 26, which is where each
  // offset field points.
  const uint32_t values = 8 + 2 + 12 + 4;
  struct TCase {
    uint16_t Type;
    uint32_t Count;
    TBytes Field, Behind;
    double Value;
  } cases[] = {
      {IEIFD_RATIONAL, 1, o.U32(values), o.U32(29999) + o.U32(100), 299.99},
      {IEIFD_RATIONAL, 1, o.U32(values), o.U32(2400000000u) + o.U32(10000000), 240},
      {IEIFD_RATIONAL, 1, o.U32(values), o.U32(72) + o.U32(0x80000000u), 72.0 / 2147483648.0},
      {IEIFD_SRATIONAL, 1, o.U32(values), o.U32(uint32_t(-144)) + o.U32(2), -72},
      {IEIFD_SHORT, 1, o.U16(72) + o.U16(0), {}, 72},
      {IEIFD_SHORT, 3, o.U32(values), o.U16(180) + o.U16(1) + o.U16(2), 180},
      {IEIFD_SSHORT, 1, o.U16(0xFFFE) + o.U16(0), {}, -2},
      {IEIFD_LONG, 1, o.U32(70000), {}, 70000},
      {IEIFD_SLONG, 1, o.U32(300), {}, 300},
      {IEIFD_SLONG, 2, o.U32(values), o.U32(uint32_t(-5)) + o.U32(1), -5},
      {IEIFD_ASCII, 4, Text("100") + Bytes({0}), {}, 0},
      {IEIFD_FLOAT, 1, o.U32(0x43960000), {}, 0},
      {IEIFD_RATIONAL, 0, o.U32(values), o.U32(3) + o.U32(1), 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.Type << " count " << c.Count);
    TFile f(o.Header(8) + o.Ifd({o.Entry(282, c.Type, c.Count, c.Field)}, 0) + c.Behind, o.Big);
    bool found = false;
    f.Load(0, 8, &found);
    ASSERT_TRUE(found);
    EXPECT_DOUBLE_EQ(IEIFDRational(f.Reader, 282), c.Value);
  }
}

// An entry whose type is no field type is no entry of its tag: the next of
// the same tag stands, and alone it is absent. Type 13 (an IFD's offset) is
// a field type.
TEST_P(ModelIfdOrder, EntriesOfNoFieldTypeAreAbsent) {
  // Types 0, 14 to 255 and 0xFFFF are no field types; 13 is, so entry 34665 keeps its value 1234.
  const TOrder o{GetParam()};
  std::vector<uint16_t> types = {0, 0xFFFF};
  for (uint16_t t = 14; t <= 255; ++t) types.push_back(t);
  for (const uint16_t type : types) {
    SCOPED_TRACE(type);
    TFile f(o.Header(8) + o.Ifd({o.Entry(259, type, 1, o.U32(4)), o.Entry(259, IEIFD_SHORT, 1, o.U16(1)),
                                 o.Entry(279, type, 2, o.U32(8)), o.Entry(34665, 13, 1, o.U32(1234))},
                                0),
            o.Big);
    ASSERT_EQ(f.Load(0, 8), 1);
    // The first 259 has no field type, so the second, at index 1, stands with value 1; 279 appears
    // only with no field type and so is absent everywhere.
    EXPECT_EQ(IEIFDFindTag(259, f.Reader), 1);
    EXPECT_EQ(IEIFDScalar(f.Reader, 259, 7), 1);
    EXPECT_EQ(IEIFDFindTag(279, f.Reader), -1);
    EXPECT_EQ(IEIFDTagCount(f.Reader, 279), 0);
    std::vector<int32_t> counts;
    EXPECT_EQ(IEIFDReadIntArray(f.Reader, counts, 279), 0);
    EXPECT_EQ(IEIFDScalar(f.Reader, 34665, 0), 1234);
  }
}

TEST_P(ModelIfdOrder, PagesAreLoadedByIndex) {
  const TOrder o{GetParam()};
  // IFDs at 8 (18 bytes, link 26), 26 (no entries, 6 bytes, link 32) and 32 (two entries, 30
  // bytes, ending at 62).
  TBytes file = o.Header(8) + o.Ifd({o.Entry(256, IEIFD_SHORT, 1, o.U16(10))}, 26) + o.Ifd({}, 32) +
                o.Ifd({o.Entry(256, IEIFD_SHORT, 1, o.U16(30)), o.Entry(257, IEIFD_LONG, 1, o.U32(31))}, 0);
  TFile f(file, o.Big);
  bool found = false;
  EXPECT_EQ(f.Load(2, 8, &found), 3);
  ASSERT_TRUE(found);
  EXPECT_EQ(f.Reader.EntryCount, 2);
  EXPECT_EQ(IEIFDScalar(f.Reader, 257, 0), 31);
  // A page without entries counts as not found.
  EXPECT_EQ(f.Load(1, 8, &found), 3);
  EXPECT_FALSE(found);
  EXPECT_EQ(f.Reader.EntryCount, 0);
  // Entries that run past the stream are not loaded.
  file.resize(file.size() - 10);
  TFile cut(file, o.Big);
  EXPECT_EQ(cut.Load(2, 8, &found), 2);
  EXPECT_TRUE(found);
  EXPECT_EQ(cut.Reader.EntryCount, 1);
}

// ---- Values ---------------------------------------------------------------------------------

TEST_P(ModelIfdOrder, ValuesAreReadInTheFileByteOrder) {
  const TOrder o{GetParam()};
  // 16 entries: 8 + 2 + 192 + 4 = 206 is where the values behind the IFD start.
  const uint32_t data = 8 + 2 + 12 * 16 + 4;                                    // values behind the IFD
  const TBytes values = o.U16(100) + o.U16(200) + o.U16(300) +                  // data + 0: SHORT[3]
                        o.U32(70000) + o.U32(5) + o.U32(0xFFFFFFFF) +           // data + 6: LONG[3]
                        Text("abc") + Bytes({0, 0, 0, 0, 0}) +                  // data + 18: ASCII[8]
                        o.U32(3) + o.U32(2) + o.U32(uint32_t(-9)) + o.U32(0) +  // data + 26: RATIONAL[2]
                        Bytes({'H', 0, 'i', 0, '!', 0, 0, 0});                  // data + 42: UTF-16
  const TBytes file =
      o.Header(8) +
      o.Ifd({o.Entry(1, IEIFD_SHORT, 1, o.U16(1)), o.Entry(2, IEIFD_UNDEFINED, 1, Bytes({3})),
             o.Entry(3, IEIFD_BYTE, 2, Bytes({9, 8})), o.Entry(4, IEIFD_LONG, 1, o.U32(123456)),
             o.Entry(5, IEIFD_SHORT, 2, o.U16(5) + o.U16(7)), o.Entry(6, IEIFD_SHORT, 3, data),
             o.Entry(7, IEIFD_LONG, 3, data + 6), o.Entry(8, IEIFD_ASCII, 4, Text("abc") + Bytes({0})),
             o.Entry(9, IEIFD_ASCII, 8, data + 18), o.Entry(10, IEIFD_RATIONAL, 2, data + 26),
             o.Entry(11, IEIFD_SRATIONAL, 1, data + 34), o.Entry(12, IEIFD_BYTE, 8, data + 42),
             o.Entry(13, IEIFD_BYTE, 4, Bytes({'W', 0, 0, 0})), o.Entry(1, IEIFD_SHORT, 1, o.U16(99)),
             o.Entry(14, IEIFD_UNDEFINED, 3, Bytes({1, 2, 3})), o.Entry(15, IEIFD_UNDEFINED, 6, data + 18)},
            0) +
      values;
  TFile f(file, o.Big);
  ASSERT_EQ(f.Load(0, 8), 1);

  // Tag 1 appears twice; the first, with value 1, is found, not the later 99.
  EXPECT_EQ(IEIFDFindTag(1, f.Reader), 0);  // the first of two
  EXPECT_EQ(IEIFDFindTag(99, f.Reader), -1);
  EXPECT_EQ(IEIFDScalar(f.Reader, 1, -1), 1);
  EXPECT_EQ(IEIFDScalar(f.Reader, 2, -1), 3);
  EXPECT_EQ(IEIFDScalar(f.Reader, 3, -1), 9);
  EXPECT_EQ(IEIFDScalar(f.Reader, 4, -1), 123456);
  EXPECT_EQ(IEIFDScalar(f.Reader, 99, -1), -1);
  EXPECT_EQ(IEIFDTagCount(f.Reader, 7), 3);
  EXPECT_EQ(IEIFDTagCount(f.Reader, 99), 0);

  struct TItem {
    int32_t Tag, N, Value;
  } items[] = {{1, 0, 1},     {4, 0, 123456}, {5, 0, 5}, {5, 1, 7},  {5, 2, 0}, {6, 2, 300},
               {7, 0, 70000}, {7, 2, -1},     {7, 3, 0}, {7, -1, 0}, {9, 0, 0}, {99, 0, 0}};
  // {7, 2} reads 0xFFFFFFFF as int32 -1; N past the count or negative gives 0, as do the ASCII tag
  // 9 and the absent 99.
  for (const TItem& i : items) EXPECT_EQ(IEIFDArrayItem(f.Reader, i.Tag, i.N), i.Value) << i.Tag << "/" << i.N;

  std::vector<int32_t> array;
  EXPECT_EQ(IEIFDReadIntArray(f.Reader, array, 6), 3);
  EXPECT_EQ(array, (std::vector<int32_t>{100, 200, 300}));
  EXPECT_EQ(IEIFDReadIntArray(f.Reader, array, 5), 2);
  EXPECT_EQ(array, (std::vector<int32_t>{5, 7}));
  EXPECT_EQ(IEIFDReadIntArray(f.Reader, array, 4), 1);
  EXPECT_EQ(array, (std::vector<int32_t>{123456}));
  EXPECT_EQ(IEIFDReadIntArray(f.Reader, array, 99), 0);
  EXPECT_TRUE(array.empty());

  // text starts non-empty so that each call is seen to replace it, and an absent tag to clear it.
  String text = "old";
  IEIFDReadString(f.Reader, 8, text);
  EXPECT_EQ(text, "abc");  // inline, its NUL cut
  IEIFDReadString(f.Reader, 9, text);
  EXPECT_EQ(text, "abc");
  // Tag 3 is BYTE of count 2, so its two bytes 9 and 8 come from the value field in file order.
  IEIFDReadInlineBytes(f.Reader, 3, text);
  EXPECT_EQ(text, "\x09\x08");
  IEIFDReadString(f.Reader, 99, text);
  EXPECT_EQ(text, "");

  // Tag 10's first rational is 3 / 2; its second is uint32(-9) = 4294967287 over 0, and 0 counts
  // as 1.
  EXPECT_DOUBLE_EQ(IEIFDRational(f.Reader, 10), 1.5);
  // Denominator 0 counts as 1; a RATIONAL is unsigned, the SRATIONAL of the
  // same bytes signed.
  EXPECT_DOUBLE_EQ(IEIFDRationalItem(f.Reader, 10, 1), 4294967287.0);
  EXPECT_DOUBLE_EQ(IEIFDRationalItem(f.Reader, 10, 2), 0.0);
  // Tag 11 points at the same bytes as tag 10's second rational, read signed: -9 / 1.
  EXPECT_DOUBLE_EQ(IEIFDRational(f.Reader, 11), -9.0);
  EXPECT_DOUBLE_EQ(IEIFDRational(f.Reader, 99), 0.0);

  WideString wide;
  // Count 8 gives (8 - 2) / 2 = 3 characters, "Hi!"; tag 13's count of 4 gives one character from
  // 'W', 0.
  IEIFDReadWideString(f.Reader, 12, wide);
  EXPECT_EQ(wide, u"Hi!");
  IEIFDReadWideString(f.Reader, 13, wide);
  EXPECT_EQ(wide, u"W");

  int32_t length = -1;
  // Three bytes fit in the value field; tag 15's six bytes are read at data + 18.
  EXPECT_EQ(IEIFDReadBytes(f.Reader, 14, length), Bytes({1, 2, 3}));
  EXPECT_EQ(length, 3);
  EXPECT_EQ(IEIFDReadBytes(f.Reader, 15, length), Text("abc") + Bytes({0, 0, 0}));
  EXPECT_TRUE(IEIFDReadBytes(f.Reader, 99, length).empty());
  EXPECT_EQ(length, 0);
}

TEST_P(ModelIfdOrder, ColorMapAndBitsPerSample) {
  const TOrder o{GetParam()};
  // A map of 1 bit per sample needs 2 × 3 = 6 SHORTs; with n entries in the IFD they start at 8 +
  // 2 + 12n + 4 = 14 + 12n.
  auto file = [&](uint32_t top, const std::vector<TBytes>& extra) {
    // 1 bit per sample: two entries, red 0 and top, green 1 and 2, blue 3 and 4.
    std::vector<TBytes> entries = {o.Entry(IEIFDTag_ColorMap, IEIFD_SHORT, 6, 14 + 12 * uint32_t(extra.size() + 1))};
    entries.insert(entries.end(), extra.begin(), extra.end());
    return o.Header(8) + o.Ifd(entries, 0) + o.U16(0) + o.U16(top) + o.U16(1) + o.U16(2) + o.U16(3) + o.U16(4);
  };
  std::vector<TRGB> map;
  int32_t entries = -1;
  {
    // With top 255 the largest value is below 256, so values are used as they are: entries (0, 1,
    // 3) and (255, 2, 4). No tag 258 is present, so the bits read as 1.
    TFile f(file(255, {}), o.Big);
    f.Load(0, 8);
    IEIFDReadColorMap(f.Reader, 1, map, entries);
    EXPECT_EQ(entries, 2);
    EXPECT_EQ(map, (std::vector<TRGB>{MakeTRGB(0, 1, 3), MakeTRGB(255, 2, 4)}));
    int32_t bits = 0;
    EXPECT_TRUE(IEIFDReadBitsPerSample(f.Reader, 1, bits));
    EXPECT_EQ(bits, 1);
    // Not all 3N values, or an impossible depth: no map.
    for (int32_t depth : {2, 17, -1}) {
      IEIFDReadColorMap(f.Reader, depth, map, entries);
      EXPECT_EQ(entries, 0) << depth;
      EXPECT_TRUE(map.empty()) << depth;
    }
  }
  {
    // Top 256 makes the largest value 256, so each value gives its high byte: 256 >> 8 = 1 and
    // every other value 0.
    TFile f(file(256, {o.Entry(IEIFDTag_BitsPerSample, IEIFD_SHORT, 1, o.U16(8))}), o.Big);
    f.Load(0, 8);
    IEIFDReadColorMap(f.Reader, 1, map, entries);
    EXPECT_EQ(map, (std::vector<TRGB>{MakeTRGB(0, 0, 0), MakeTRGB(1, 0, 0)}));
    int32_t bits = 0;
    EXPECT_TRUE(IEIFDReadBitsPerSample(f.Reader, 1, bits));
    EXPECT_EQ(bits, 8);
  }
  // Only the values of the samples there are count (a writer may list one
  // more than it has samples).
  struct TCase {
    std::vector<uint16_t> Values;
    int32_t Samples;
    bool Same;
    int32_t Bits;
  } cases[] = {{{8, 8}, 2, true, 8},      {{8, 8, 8}, 3, true, 8},    {{8, 8, 16}, 3, false, 16},
               {{16, 8, 8}, 3, false, 8}, {{8, 8, 8, 0}, 3, true, 8}, {{8, 8, 8, 16}, 3, true, 8},
               {{8, 8, 16}, 2, true, 8},  {{8, 16}, 3, false, 16},    {{8, 8, 8, 0}, 4, false, 0}};
  for (const TCase& c : cases) {
    TBytes values;
    for (uint16_t v : c.Values) values = values + o.U16(v);
    const auto n = static_cast<uint32_t>(c.Values.size());
    // Two SHORTs fit in the value field; any other count is read at 26, where the values follow
    // the single-entry IFD.
    TBytes field = n == 2 ? values : o.U32(26);
    TFile f(o.Header(8) + o.Ifd({o.Entry(IEIFDTag_BitsPerSample, IEIFD_SHORT, n, field)}, 0) + values, o.Big);
    f.Load(0, 8);
    int32_t bits = 0;
    EXPECT_EQ(IEIFDReadBitsPerSample(f.Reader, c.Samples, bits), c.Same) << n << " " << c.Samples;
    EXPECT_EQ(bits, c.Bits) << n << " " << c.Samples;
  }
}

// Counts and offsets from the file never make a read leave the stream or an
// allocation outgrow it.
TEST_P(ModelIfdOrder, CountsAreBoundedByTheStream) {
  const TOrder o{GetParam()};
  // Each count far exceeds the 114-byte file; offsets 8, 60 and 70 leave 106, 54 and 44 bytes, and
  // 0xFFFFFFF0 lies beyond the stream.
  const TBytes file =
      o.Header(8) +
      o.Ifd({o.Entry(1, IEIFD_LONG, 0x40000000, 8), o.Entry(2, IEIFD_UNDEFINED, 0xFFFFFFFF, 8),
             o.Entry(3, IEIFD_ASCII, 1048575, 60), o.Entry(4, IEIFD_ASCII, 1048576, 8),
             o.Entry(5, IEIFD_BYTE, 0x7FFFFFFF, 8), o.Entry(6, IEIFD_RATIONAL, 4, 0xFFFFFFF0u),
             o.Entry(7, IEIFD_SHORT, 1000, 70), o.Entry(IEIFDTag_BitsPerSample, IEIFD_SHORT, 0x10000000, 8)},
            0) +
      Text("tail");
  ASSERT_EQ(file.size(), 8u + 2 + 8 * 12 + 4 + 4);
  TFile f(file, o.Big);
  ASSERT_EQ(f.Load(0, 8), 1);
  std::vector<int32_t> array;
  // 106 bytes hold 106 / 4 = 26 LONGs, and the 44 bytes from 70 hold 22 SHORTs.
  EXPECT_EQ(IEIFDReadIntArray(f.Reader, array, 1), (114 - 8) / 4);
  EXPECT_EQ(IEIFDReadIntArray(f.Reader, array, 7), (114 - 70) / 2);
  int32_t length = 0;
  EXPECT_EQ(IEIFDReadBytes(f.Reader, 2, length).size(), 114u - 8);
  EXPECT_EQ(length, 114 - 8);
  String text;
  IEIFDReadString(f.Reader, 3, text);
  EXPECT_EQ(text.size(), 114u - 60);
  text = "x";
  // Count 1,048,576 is past the string limit, so ReadString empties the text while ReadInlineBytes
  // leaves "x".
  IEIFDReadString(f.Reader, 4, text);
  EXPECT_EQ(text, "");
  text = "x";
  IEIFDReadInlineBytes(f.Reader, 4, text);
  EXPECT_EQ(text, "x");
  WideString wide;
  // Count 0x7FFFFFFF is past the limit; tag 3's 1,048,575 is within it, and its 54 remaining bytes
  // give 27 characters.
  IEIFDReadWideString(f.Reader, 5, wide);
  EXPECT_TRUE(wide.empty());
  IEIFDReadWideString(f.Reader, 3, wide);
  EXPECT_EQ(wide.size(), (114u - 60) / 2);
  EXPECT_DOUBLE_EQ(IEIFDRationalItem(f.Reader, 6, 3), 0.0);
  int32_t bits = 0;
  // 0x10000000 SHORTs at 8 cannot all be in the stream, so the values are not all there.
  EXPECT_FALSE(IEIFDReadBitsPerSample(f.Reader, INT32_MAX, bits));
}

// A TIFF inside a larger stream: offsets count from Base.
TEST_P(ModelIfdOrder, OffsetsCountFromTheBase) {
  const TOrder o{GetParam()};
  // The TIFF's offsets are its own: IFD at 8 with a LONG[2] at 26 and link 34, the two LONGs at
  // 26..33, a second IFD at 34.
  const TBytes tiff = o.Header(8) + o.Ifd({o.Entry(7, IEIFD_LONG, 2, 26)}, 34) + o.U32(11) + o.U32(22) +
                      o.Ifd({o.Entry(8, IEIFD_SHORT, 1, o.U16(3))}, 0);
  // A 12-byte prefix moves the TIFF, so with Base 12 each offset is read 12 bytes further on.
  TFile f(Text(std::string("Exif\0\0 prefi", 12)) + tiff, o.Big, 12);
  bool found = false;
  EXPECT_EQ(f.Load(0, 8, &found), 2);
  ASSERT_TRUE(found);
  EXPECT_EQ(IEIFDArrayItem(f.Reader, 7, 1), 22);
  EXPECT_EQ(f.Load(1, 8, &found), 2);
  EXPECT_EQ(IEIFDScalar(f.Reader, 8, 0), 3);
}

// true runs as "MM" and false as "II", naming each test's two runs.
INSTANTIATE_TEST_SUITE_P(ModelIfd, ModelIfdOrder, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "MM" : "II"; });

// ---- Cross-check with libtiff's tiffdump ----------------------------------------------------

struct TDumpEntry {
  int32_t Tag;
  std::string Type;
  int64_t Count;
  std::string Values;
};

struct TDumpPage {
  std::vector<TDumpEntry> Entries;
};

// "Name (tag) TYPE (type) count<values>"
bool ParseDumpEntry(const std::string& line, TDumpEntry& e) {
  std::istringstream in(line);
  std::string name, tag, type, typeNumber, rest;
  if (!(in >> name >> tag >> type >> typeNumber) || tag.size() < 3 || tag.front() != '(') return false;
  std::getline(in, rest);
  const size_t open = rest.find('<');
  if (rest.size() < 2 || open == std::string::npos || rest.back() != '>') return false;
  // stoi reads "258)" up to the bracket, giving 258.
  e.Tag = std::stoi(tag.substr(1));
  e.Type = type;
  e.Count = std::stoll(rest.substr(1, open - 1));
  e.Values = rest.substr(open + 1, rest.size() - open - 2);
  return true;
}

std::vector<TDumpPage> TiffDump(const std::string& path) {
  std::vector<TDumpPage> pages;
  // "-m 100000" raises how many values tiffdump prints per tag, so long arrays such as a color map
  // come out whole.
  std::istringstream in(ToolOutput({"tiffdump", "-m", "100000", path}));
  std::string line;
  while (std::getline(in, line)) {
    TDumpEntry e;
    // Each "Directory " line opens a page; entry lines before the first one are dropped.
    if (line.rfind("Directory ", 0) == 0)
      pages.emplace_back();
    else if (!pages.empty() && ParseDumpEntry(line, e))
      pages.back().Entries.push_back(e);
  }
  return pages;
}

void CheckAgainstDump(const std::string& path, size_t expectedPages) {
  const TBytes bytes = ReadFileBytes(path);
  ASSERT_GT(bytes.size(), 8u);
  // An "MM" file starts with 'M'; the first IFD's offset is bytes 4..7 in that order.
  const bool big = bytes[0] == 'M';
  const std::vector<TDumpPage> dump = TiffDump(path);
  ASSERT_EQ(dump.size(), expectedPages) << path;
  TFile f(bytes, big);
  const TBytes first(bytes.begin() + 4, bytes.begin() + 8);
  const uint32_t firstIfd = big ? (uint32_t(first[0]) << 24) | (first[1] << 16) | (first[2] << 8) | first[3]
                                : (uint32_t(first[3]) << 24) | (first[2] << 16) | (first[1] << 8) | first[0];
  for (size_t page = 0; page < dump.size(); ++page) {
    bool found = false;
    // Every page load returns the whole chain's count and must find the page.
    EXPECT_EQ(f.Load(static_cast<int32_t>(page), firstIfd, &found), static_cast<int32_t>(expectedPages));
    ASSERT_TRUE(found);
    ASSERT_EQ(f.Reader.EntryCount, dump[page].Entries.size());
    for (const TDumpEntry& e : dump[page].Entries) {
      SCOPED_TRACE(path + " page " + std::to_string(page) + " tag " + std::to_string(e.Tag));
      EXPECT_EQ(IEIFDTagCount(f.Reader, e.Tag), e.Count);
      if (e.Type == "SHORT" || e.Type == "LONG") {
        std::vector<int32_t> values;
        EXPECT_EQ(IEIFDReadIntArray(f.Reader, values, e.Tag), e.Count);
        std::ostringstream text;
        // Values print unsigned, as tiffdump writes them, so a LONG above INT32_MAX still matches.
        for (size_t i = 0; i < values.size(); ++i) text << (i ? " " : "") << static_cast<uint32_t>(values[i]);
        EXPECT_EQ(text.str(), e.Values);
      } else if (e.Type == "ASCII") {
        String s;
        IEIFDReadString(f.Reader, e.Tag, s);
        // tiffdump prints an ASCII value's final NUL as the two characters "\0", which the cut
        // string lacks.
        EXPECT_EQ(s + "\\0", e.Values);
      } else if (e.Type == "RATIONAL") {
        EXPECT_DOUBLE_EQ(IEIFDRational(f.Reader, e.Tag), std::stod(e.Values));
      }
    }
    // The map is read at the page's own depth; 256 entries means 8 bits, and entry 1 takes index 1
    // of each 256-value block (1, 257, 513), as high bytes, which needs the palette's largest
    // value to be at least 256.
    if (IEIFDFindTag(IEIFDTag_ColorMap, f.Reader) >= 0) {
      std::vector<int32_t> values;
      IEIFDReadIntArray(f.Reader, values, IEIFDTag_ColorMap);
      std::vector<TRGB> map;
      int32_t entries = 0;
      IEIFDReadColorMap(f.Reader, IEIFDScalar(f.Reader, IEIFDTag_BitsPerSample, 1), map, entries);
      ASSERT_EQ(entries, 256);
      EXPECT_EQ(map[1], MakeTRGB(uint8_t(values[1] >> 8), uint8_t(values[257] >> 8), uint8_t(values[513] >> 8)));
    }
  }
}

TEST(ModelIfd, AgreesWithTiffdump) {
  // The test is skipped unless the three tools are installed, from netpbm and libtiff-tools.
  for (const char* tool : {"pamtotiff", "tiffcp", "tiffdump"})
    IE_REQUIRE_TOOL(tool, std::string(tool) == "pamtotiff" ? "netpbm" : "libtiff-tools");
  const std::string ppm = HomeFile("ifd.ppm"), few = HomeFile("ifd-few.ppm");
  WriteTestPpm(ppm, 21, 13);
  // A 4 × 2 P6 image with samples i × 29 mod 256 is given to pamtotiff without -truecolor, written
  // as "ifd-pal.tif".
  TPnmImage small = MakePnm('6', 4, 2);
  for (size_t i = 0; i < small.Samples.size(); ++i) small.Samples[i] = static_cast<uint16_t>(i * 29 % 256);
  WritePnmFile(few, small);
  const std::string rgb = HomeFile("ifd-rgb.tif"), palette = HomeFile("ifd-pal.tif"), big = HomeFile("ifd-mm.tif"),
                    pages = HomeFile("ifd-pages.tif");
  ASSERT_EQ(RunTool({"pamtotiff", "-truecolor", "-lzw", ppm}, rgb), 0);
  ASSERT_EQ(RunTool({"pamtotiff", few}, palette), 0);
  // -B makes tiffcp write big-endian, so the RGB image is also checked as "MM".
  ASSERT_EQ(RunTool({"tiffcp", "-B", rgb, big}), 0);
  // tiffcp joins the three files into one of three pages, checked against tiffdump's three
  // directories.
  ASSERT_EQ(RunTool({"tiffcp", rgb, palette, big, pages}), 0);
  CheckAgainstDump(rgb, 1);
  CheckAgainstDump(palette, 1);
  CheckAgainstDump(big, 1);
  CheckAgainstDump(pages, 3);
}

}  // namespace
