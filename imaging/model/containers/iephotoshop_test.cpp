/*
 * Builds resource lists byte by byte and checks which resources a walk visits, with and without
 * Cut, for each signature and each kind of damage, and that a block without the header is refused.
 */
#include "imaging/model/containers/iephotoshop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Name includes its length byte and is padded to even, as odd data is; the default name therefore
// takes 2 bytes, and the size is written big-endian.
std::string Resource(const std::string& Signature, uint16_t Id, const std::string& Data,
                     const std::string& Name = std::string(1, '\0')) {
  const size_t n = Data.size();
  std::string name = Name;
  if (name.size() % 2) name += '\0';
  return Signature + std::string{char(Id >> 8), char(Id)} + name +
         std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} + Data + (n % 2 ? std::string(1, '\0') : "");
}

// What a walk visits: each resource's number and data.
std::vector<std::string> Walk(const std::string& Block, bool Cut, bool* List = nullptr) {
  std::vector<std::string> seen;
  const bool list = IEForEachPhotoshopResource(
      Block,
      [&](const TIEPhotoshopResource& r) {
        // Every visited range, a cut one included, must stay inside its resource and the block.
        EXPECT_LE(r.Data + r.Size, r.Next);
        EXPECT_LE(r.Next, Block.size());
        seen.push_back(std::to_string(r.Id) + ":" + Block.substr(r.Data, r.Size));
      },
      Cut);
  if (List != nullptr) *List = list;
  return seen;
}

// Resources of every signature editors write are walked alike, whatever
// their names; the walk ends at an unknown signature or at a resource the
// block's end cuts, which a walk asked for it visits with what is there.
TEST(ModelPhotoshop, EverySignatureIsWalkedUpToDamage) {
  const std::string head(IEPhotoshopHeader);
  const std::string datasets("\x1C\x02\x19\x00\x02kw", 7), kw = "1028:" + datasets;
  const std::string iptc = Resource("8BIM", 0x0404, datasets);
  std::string signatures;
  for (const char* s : {"8BIM", "PHUT", "AgHg", "DCSR", "MeSa"}) signatures += Resource(s, 7, "odd", "\3abc");
  // 14 header bytes + 20 for the IPTC resource (4 + 2 + 2 + 4 + 7 + 1 pad) + 12 up to the second
  // resource's data + 4, so the cut data reads 0123.
  const std::string cut = (head + iptc + Resource("8BIM", 9, "0123456789")).substr(0, 14 + 20 + 12 + 4);
  // In the cut-size case only 2 of the 4 size bytes remain (14 + 4 + 2 + 2 + 2), so nothing is
  // visited even with Cut.
  struct TCase {
    const char* Name;
    std::string Block;
    std::vector<std::string> Whole, WithCut;
  } cases[] = {
      {"every signature, then IPTC",
       head + signatures + iptc,
       {"7:odd", "7:odd", "7:odd", "7:odd", "7:odd", kw},
       {"7:odd", "7:odd", "7:odd", "7:odd", "7:odd", kw}},
      {"an unknown signature ends it", head + iptc + Resource("8BIX", 9, "x") + iptc, {kw}, {kw}},
      {"data cut by the block's end", cut, {kw}, {kw, "9:0123"}},
      {"a size field cut", (head + Resource("MeSa", 9, "x")).substr(0, 14 + 10), {}, {}},
      {"the last padding byte missing", head + Resource("AgHg", 9, "x").substr(0, 13), {"9:x"}, {"9:x"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    bool list = false;
    EXPECT_EQ(Walk(c.Block, false, &list), c.Whole);
    EXPECT_TRUE(list);
    EXPECT_EQ(Walk(c.Block, true), c.WithCut);
  }
  bool list = true;
  // Without the header the block is no list, so the walk returns false.
  EXPECT_TRUE(Walk(iptc, true, &list).empty());
  EXPECT_FALSE(list);
}

}  // namespace
