/*
 * Tests the IPTC list by saving and reloading blocks in both forms, by checking the exact bytes of
 * small blocks, by feeding cut and malformed blocks to the reader, and by building Photoshop
 * resource lists by hand. Items turns a list into comparable values through the public accessors.
 * Save and Load wrap the buffer calls, and Load parses from a heap copy of exactly the given
 * length. The last two tests cross-check with exiftool and cjpeg, writing files through the
 * metatest helpers and skipping or failing when a tool is absent.
 */
#include "imaging/model/containers/ieiptcinfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "imaging/model/containers/iemeta_testing.h"

using namespace metatest;

namespace {

// One dataset as plain values; the defaulted equality lets whole lists be compared with EXPECT_EQ.
struct TDataset {
  int32_t Record;
  int32_t DataSet;
  TBytes Data;
  friend bool operator==(const TDataset&, const TDataset&) = default;
};

std::vector<TDataset> Items(const TIEIPTCInfoList& list) {
  std::vector<TDataset> items;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const uint8_t* p = list.Data(i);
    // Data answers nullptr for an empty dataset, so that case becomes empty bytes rather than a
    // range built from a null pointer.
    items.push_back({list.RecordNumber(i), list.DataSet(i), p ? TBytes(p, p + list.Length(i)) : TBytes()});
  }
  return items;
}

TBytes Save(const TIEIPTCInfoList& list, bool withHeader) {
  TBytes b;
  list.SaveToBuffer(b, withHeader);
  return b;
}

// Parses from an exact-size heap copy, so that a read past the end is seen.
void Load(TIEIPTCInfoList& list, const TBytes& block, size_t length) {
  // At least one byte is allocated so that a zero-length prefix still gets a valid pointer; only
  // length bytes are copied, so any read beyond them falls outside the allocation.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[std::max<size_t>(length, 1)]);
  std::copy(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(length), copy.get());
  list.LoadFromBuffer(copy.get(), static_cast<int64_t>(length));
}

TEST(ModelIptcInfo, EmptyListSavesNothing) {
  TIEIPTCInfoList list;
  EXPECT_TRUE(Save(list, false).empty());
  EXPECT_TRUE(Save(list, true).empty());
}

TEST(ModelIptcInfo, OneItemBlocksAreByteExact) {
  TIEIPTCInfoList list;
  list.AddItem(2, 5, 3, "abc");
  // Tag form: the list holds no 2:0, so the record version 1C 02 00 00 02 00 02 (7 bytes) comes
  // first, then 5 header and 3 data bytes make 15 in all, padded to 16.
  EXPECT_EQ(Save(list, false), Bytes({0x1C, 2, 0, 0, 2, 0, 2, 0x1C, 2, 5, 0, 3, 'a', 'b', 'c', 0}));
  const TBytes headed = Save(list, true);
  // Resource form: 14 signature bytes, 8BIM, id 0404, the empty name and the size field make 26;
  // the size field holds 8 (one dataset of 5+3 bytes), and 26+8 = 34 is even, so there is no pad
  // byte.
  EXPECT_EQ(headed, Text("Photoshop 3.0") + Bytes({0}) + Text("8BIM") +
                        Bytes({4, 4, 0, 0, 0, 0, 0, 8, 0x1C, 2, 5, 0, 3, 'a', 'b', 'c'}));
  EXPECT_EQ(headed.size(), 34u);
}

TEST(ModelIptcInfo, LongItemUsesTheExtendedLength) {
  TIEIPTCInfoList list;
  TBytes data(40000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13);
  list.AddItem(2, 120, 40000, data.data());
  const TBytes block = Save(list, true);
  // 40000 is not below 32768, so the dataset header takes 9 bytes; 26+9+40000 = 40035 is odd and
  // gets one zero byte.
  ASSERT_EQ(block.size(), 26u + 9 + 40000 + 1);  // padded to an even size
  EXPECT_EQ(block.back(), 0);
  // From offset 22: the resource size 40009 = 0x9C49 (9 header bytes plus the data), then the tag,
  // 2:120, the extended marker 80 04 and the length 40000 = 0x9C40.
  EXPECT_EQ(TBytes(block.begin() + 22, block.begin() + 35),
            Bytes({0, 0, 0x9C, 0x49, 0x1C, 2, 120, 0x80, 4, 0, 0, 0x9C, 0x40}));
  TIEIPTCInfoList back;
  back.LoadFromBuffer(block.data(), static_cast<int64_t>(block.size()));
  EXPECT_EQ(Items(back), (std::vector<TDataset>{{2, 120, data}}));
}

TEST(ModelIptcInfo, TheTagFormKeepsEveryItemAsStoredAndTheResourceFormLeavesOutVersionAndEmptyItems) {
  TIEIPTCInfoList list;
  list.AddItem(2, 25, 0, nullptr);
  list.AddItem(1, 90, 3, "\x1B%G");
  list.AddItem(2, 0, 2, "\x00\x04");
  list.AddItem(2, 25, 4, "word");
  // 2:0 of another record is an ordinary item.
  list.AddItem(3, 0, 1, "x");
  TIEIPTCInfoList back;
  TBytes block = Save(list, false);
  back.LoadFromBuffer(block.data(), static_cast<int64_t>(block.size()));
  EXPECT_EQ(
      Items(back),
      (std::vector<TDataset>{
          {2, 25, {}}, {1, 90, Text("\x1B%G")}, {2, 0, Bytes({0, 4})}, {2, 25, Text("word")}, {3, 0, Text("x")}}));
  // The resource form writes neither the empty 2:25 nor the 2:0 version, so three items come back;
  // 3:0 stays because the version check matches record 2 only.
  block = Save(list, true);
  back.LoadFromBuffer(block.data(), static_cast<int64_t>(block.size()));
  EXPECT_EQ(Items(back), (std::vector<TDataset>{{1, 90, Text("\x1B%G")}, {2, 25, Text("word")}, {3, 0, Text("x")}}));
}

TEST(ModelIptcInfo, TheTagFormGivesAVersionOnlyWhereTheItemsHoldNone) {
  TIEIPTCInfoList list;
  list.AddItem(2, 5, 3, "abc");
  TIEIPTCInfoList back;
  TBytes block = Save(list, false);
  back.LoadFromBuffer(block.data(), static_cast<int64_t>(block.size()));
  // The list held no 2:0, so the reloaded tag block has the added version, value 0x0002, as its
  // first item.
  EXPECT_EQ(Items(back), (std::vector<TDataset>{{2, 0, Bytes({0, 2})}, {2, 5, Text("abc")}}));
}

TEST(ModelIptcInfo, ReaderStopsAtTheFirstItemThatDoesNotFit) {
  const TBytes good = Bytes({0x1C, 2, 5, 0, 2, 'h', 'i'});
  // Kept counts the items left: a cut header or a length past the end stops the reader with the
  // good item kept; a non-0x1C byte after an item ends the loop; bytes before the first tag are
  // skipped; an extended length of FFFFFFFE reads as -2 and is taken as 2, so 'ok' fits and a
  // second item is kept.
  struct TCase {
    const char* Name;
    TBytes Block;
    size_t Kept;
  } cases[] = {
      {"last item claims too much", good + Bytes({0x1C, 2, 25, 0, 9, 'a', 'b'}), 1},
      {"short header", good + Bytes({0x1C, 2, 25, 0}), 1},
      {"extended header cut", good + Bytes({0x1C, 2, 25, 0x80, 4, 0, 0, 0}), 1},
      {"extended length beyond", good + Bytes({0x1C, 2, 25, 0x80, 4, 0, 1, 0, 0, 'z'}), 1},
      {"no tag after an item", good + Bytes({0x00, 0x1C, 2, 25, 0, 1, 'z'}), 1},
      {"lead-in skipped", Bytes({'8', 'B', 'I', 'M', 0}) + good, 1},
      {"negative extended length is its magnitude",
       good + Bytes({0x1C, 2, 25, 0x80, 4, 0xFF, 0xFF, 0xFF, 0xFE, 'o', 'k'}), 2},
  };
  for (const TCase& c : cases) {
    TIEIPTCInfoList list;
    // This prior item must vanish, which shows that LoadFromBuffer clears the list before parsing.
    list.AddItem(9, 9, 1, "q");
    Load(list, c.Block, c.Block.size());
    ASSERT_EQ(static_cast<size_t>(list.Count()), c.Kept) << c.Name;
    EXPECT_EQ(Items(list)[0], (TDataset{2, 5, Text("hi")})) << c.Name;
    EXPECT_FALSE(list.Changed()) << c.Name;
  }
}

// Bytes of the resource header and of resources before the IPTC one may be
// 0x1C: the datasets are read from the IPTC resource itself.
TEST(ModelIptcInfo, ResourceBlockBytesAreNotReadAsDatasets) {
  TIEIPTCInfoList list;
  // 23 data bytes plus the 5-byte dataset header give a resource size of 28, whose low byte is the
  // last byte of the size field, at offset 25.
  list.AddItem(2, 5, 23, std::string(23, 'n').data());  // a resource size of 28 = 0x1C
  const TBytes saved = Save(list, true);
  ASSERT_EQ(saved[25], 0x1C);
  const TBytes payload = Bytes({0x1C, 2, 5, 0, 2, 'o', 'k'});
  // A resource with id 0x0425, the name abc and four 0x1C data bytes, placed ahead of the IPTC
  // one.
  const TBytes digest = Text("8BIM") + Bytes({4, 0x25, 3, 'a', 'b', 'c', 0, 0, 0, 4, 0x1C, 0x1C, 0x1C, 0x1C});
  // The IPTC resource holds 7 bytes, an odd count, so a zero pad byte follows its data.
  const TBytes withDigest = Text("Photoshop 3.0") + Bytes({0}) + digest + Text("8BIM") +
                            Bytes({4, 4, 0, 0, 0, 0, 0, 7}) + payload + Bytes({0});
  // Each block would mislead a scan for the first 0x1C: the saved one at its size field, the other
  // at the digest resource.
  for (const TBytes& block : {saved, withDigest}) {
    TIEIPTCInfoList back;
    Load(back, block, block.size());
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.RecordNumber(0), 2);
    EXPECT_EQ(back.DataSet(0), 5);
  }
  TIEIPTCInfoList back;
  Load(back, withDigest, withDigest.size());
  EXPECT_EQ(Items(back), (std::vector<TDataset>{{2, 5, Text("ok")}}));
  // A list without an IPTC resource (the rest of a list continued in the
  // next segment) holds none, whatever 0x1C bytes its resources have.
  const TBytes noIptc =
      Text("Photoshop 3.0") + Bytes({0}) + Text("8BIM") + Bytes({7, 0xD1, 0, 0, 0, 0, 0, 8}) + payload + Bytes({0});
  // Load clears the list first, so the dataset read before does not survive.
  Load(back, noIptc, noIptc.size());
  EXPECT_EQ(back.Count(), 0);
}

// The IPTC resource is found behind resources of every signature editors
// write, as the writers' walk finds it.
TEST(ModelIptcInfo, TheIptcResourceIsReadBehindEverySignature) {
  const TBytes datasets = Bytes({0x1C, 2, 25, 0, 2, 'k', '1', 0x1C, 2, 25, 0, 2, 'k', '2'});
  const TBytes iptc = Text("8BIM") + Bytes({4, 4, 0, 0, 0, 0, 0, 14}) + datasets;
  // The resource before the IPTC one has id 0x0FA0, a 3-character name and 3 data bytes plus a pad
  // byte.
  for (const char* signature : {"8BIM", "PHUT", "AgHg", "DCSR", "MeSa"}) {
    SCOPED_TRACE(signature);
    // A resource of 0x1C bytes, named, so that only a walk over it finds
    // the datasets.
    const TBytes before = Text(signature) + Bytes({0x0F, 0xA0, 3, 'a', 'b', 'c', 0, 0, 0, 3, 0x1C, 0x1C, 0x1C, 0});
    const TBytes block = Text("Photoshop 3.0") + Bytes({0}) + before + iptc;
    TIEIPTCInfoList list;
    Load(list, block, block.size());
    EXPECT_EQ(Items(list), (std::vector<TDataset>{{2, 25, Text("k1")}, {2, 25, Text("k2")}}));
  }
}

// A list may carry its datasets over several IPTC resources: each one's
// are read, in order, and nothing between them.
TEST(ModelIptcInfo, TheDatasetsOfEveryIptcResourceOfAListAreRead) {
  // The first IPTC resource has 7 data bytes, so a pad byte follows before the next resource.
  const TBytes first = Text("8BIM") + Bytes({4, 4, 0, 0, 0, 0, 0, 7, 0x1C, 2, 5, 0, 2, 't', '1', 0});
  const TBytes other = Text("8BIM") + Bytes({4, 0x25, 0, 0, 0, 0, 0, 4, 0x1C, 0x1C, 0x1C, 0x1C});
  // 12 data bytes: 2:80 with 2 bytes (7) and 2:25 with none (5); reading keeps the empty dataset,
  // which only the resource form of saving drops.
  const TBytes second = Text("8BIM") + Bytes({4, 4, 0, 0, 0, 0, 0, 12, 0x1C, 2, 80, 0, 2, 'b', 'y', 0x1C, 2, 25, 0, 0});
  const TBytes block = Text("Photoshop 3.0") + Bytes({0}) + first + other + second;
  TIEIPTCInfoList list;
  Load(list, block, block.size());
  EXPECT_EQ(Items(list), (std::vector<TDataset>{{2, 5, Text("t1")}, {2, 80, Text("by")}, {2, 25, {}}}));
}

TEST(ModelIptcInfo, EveryPrefixOfABlockParsesInsideIt) {
  TIEIPTCInfoList list;
  list.AddItem(2, 5, 5, "title");
  list.AddItem(2, 25, 2, "k1");
  list.AddItem(2, 120, 40000, std::string(40000, 'c').data());
  const TBytes block = Save(list, true);
  TIEIPTCInfoList full;
  full.LoadFromBuffer(block.data(), static_cast<int64_t>(block.size()));
  const std::vector<TDataset> all = Items(full);
  ASSERT_EQ(all.size(), 3u);
  // Every length up to 200 is tried, then steps of 997 through the 40000-byte caption, so cuts
  // fall inside the header, the short datasets and the long one.
  for (size_t length = 0; length <= block.size(); length += (length < 200 ? 1 : 997)) {
    TIEIPTCInfoList part;
    Load(part, block, length);
    const std::vector<TDataset> got = Items(part);
    ASSERT_LE(got.size(), all.size());
    // A cut block must give a leading part of the full result: only the datasets it holds whole,
    // never a cut or invented one.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin())) << length;
  }
}

TEST(ModelIptcInfo, ChangedFollowsEdits) {
  TIEIPTCInfoList list, other;
  EXPECT_FALSE(list.Changed());
  list.AddItem(2, 5, 1, "a");
  EXPECT_TRUE(list.Changed());
  const TBytes block = Save(list, false);
  // Loading resets the flag that AddItem set.
  list.LoadFromBuffer(block.data(), static_cast<int64_t>(block.size()));
  EXPECT_FALSE(list.Changed());
  // Assign sets the flag on the target even though its source is unchanged.
  other.Assign(&list);
  EXPECT_TRUE(other.Changed());
  EXPECT_EQ(Items(other), Items(list));
  list.Clear();
  EXPECT_TRUE(list.Changed());
  EXPECT_EQ(list.Count(), 0);
}

// ---- Cross-checks with exiftool ------------------------------------------------------------

// Stops the test when a tool is missing: a failure under CI, else a skip.
#define RequireJpegTools()                                 \
  do {                                                     \
    IE_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl"); \
    IE_REQUIRE_TOOL("cjpeg", "libjpeg-turbo-progs");       \
  } while (0)

TBytes SmallJpeg() {
  const std::string ppm = HomeFile("iptc.ppm");
  WriteTestPpm(ppm, 8, 8);
  // cjpeg writes the JPEG to standard output, which ToolOutput returns as a string.
  const std::string out = ToolOutput({"cjpeg", ppm});
  return TBytes(out.begin(), out.end());
}

// The payload of the first APP13 segment of a JPEG file.
TBytes App13Payload(const TBytes& jpeg) {
  // Segments start after the 2-byte SOI marker; each is FF, a code and a big-endian length that
  // counts its own 2 bytes but not FF and the code.
  size_t pos = 2;
  while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF) {
    const size_t length = (size_t(jpeg[pos + 2]) << 8) | jpeg[pos + 3];
    // 0xED is APP13; its payload is taken only when the whole segment lies inside the file.
    if (jpeg[pos + 1] == 0xED && pos + 2 + length <= jpeg.size())
      return TBytes(jpeg.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                    jpeg.begin() + static_cast<std::ptrdiff_t>(pos + 2 + length));
    // 0xDA (start of scan) ends the header segments, so the compressed data is never scanned.
    if (jpeg[pos + 1] == 0xDA) break;
    pos += 2 + length;
  }
  return {};
}

// exiftool's JSON spacing can vary, so the matches below compare text with all whitespace removed.
std::string WithoutSpace(std::string s) {
  s.erase(std::remove_if(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); }), s.end());
  return s;
}

TEST(ModelIptcInfo, ExiftoolReadsTheSavedApp13Block) {
  RequireJpegTools();
  TIEIPTCInfoList list;
  list.AddItem(2, 5, 5, "Tower");
  list.AddItem(2, 25, 5, "alpha");
  list.AddItem(2, 25, 4, "beta");
  list.AddItem(2, 120, 40000, std::string(40000, 'w').data());
  const TBytes payload = Save(list, true);
  const TBytes jpeg = SmallJpeg();
  ASSERT_GT(jpeg.size(), 2u);
  // The segment length counts its own 2 bytes; 26+10+10+9+40009 = 40064 payload bytes give 40066,
  // under the 16-bit limit.
  const size_t segment = payload.size() + 2;
  // The APP13 segment goes right after SOI, ahead of the segments cjpeg wrote.
  const TBytes file = TBytes(jpeg.begin(), jpeg.begin() + 2) +
                      Bytes({0xFF, 0xED, int(segment >> 8), int(segment & 0xFF)}) + payload +
                      TBytes(jpeg.begin() + 2, jpeg.end());
  const std::string path = HomeFile("saved-iptc.jpg");
  WriteFileBytes(path, file);
  // -D adds the dataset ids to the JSON, which the matches below check.
  const std::string json = WithoutSpace(ToolOutput({"exiftool", "-j", "-D", "-IPTC:All", path}));
  EXPECT_NE(json.find(R"("ObjectName":{"id":5,"val":"Tower"})"), std::string::npos) << json;
  // The two 2:25 items come back as one array, in the order they were added.
  EXPECT_NE(json.find(R"("Keywords":{"id":25,"val":["alpha","beta"]})"), std::string::npos) << json;
  // Only the start of the long caption is matched here; the full value is compared through the
  // binary output below.
  EXPECT_NE(json.find(R"("Caption-Abstract":{"id":120,"val":"www)"), std::string::npos) << json.substr(0, 300);
  const std::string caption = ToolOutput({"exiftool", "-b", "-IPTC:Caption-Abstract", path});
  EXPECT_EQ(caption, std::string(40000, 'w'));
}

TEST(ModelIptcInfo, LoadsTheApp13BlockExiftoolWrites) {
  RequireJpegTools();
  const std::string path = HomeFile("tagged.jpg");
  WriteFileBytes(path, SmallJpeg());
  int status = -1;
  // status receives the tool's exit code.
  ToolOutput({"exiftool", "-q", "-overwrite_original", "-IPTC:ObjectName=Bridge", "-IPTC:Keywords=river",
              "-IPTC:Keywords=stone", path},
             &status);
  ASSERT_EQ(status, 0);
  const TBytes payload = App13Payload(ReadFileBytes(path));
  ASSERT_FALSE(payload.empty());
  TIEIPTCInfoList list;
  list.LoadFromBuffer(payload.data(), static_cast<int64_t>(payload.size()));
  std::vector<TDataset> ours = Items(list);
  // exiftool adds the record version 2:0 itself.
  std::erase_if(ours, [](const TDataset& d) { return d.Record == 2 && d.DataSet == 0; });
  EXPECT_EQ(ours, (std::vector<TDataset>{{2, 5, Text("Bridge")}, {2, 25, Text("river")}, {2, 25, Text("stone")}}));
}

}  // namespace
