// Metadata blocks stored over several segments: joined as far as their own
// data goes on, and never with a segment that is not theirs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/io/codecs/exif/exifblock_testing.h"
#include "imaging/io/codecs/jpeg/iejpeg.h"
#include "imaging/model/containers/iemarkers.h"

namespace {

struct TMarker {
  int Code;
  std::string Payload;
  bool operator==(const TMarker&) const = default;
};

std::vector<TMarker> Joined(const std::vector<TMarker>& In) {
  TIEMarkerList list;
  for (const TMarker& m : In) list.AddMarker(uint8_t(m.Code), m.Payload.data(), int32_t(m.Payload.size()));
  IEJPEGJoinContinuedBlocks(list);
  std::vector<TMarker> out;
  for (int32_t i = 0; i < list.Count(); ++i)
    out.push_back({list.MarkerType(i),
                   std::string(reinterpret_cast<const char*>(list.MarkerData(i)), size_t(list.MarkerLength(i)))});
  return out;
}

// The payloads of a block cut into parts of at most Chunk bytes.
std::vector<TMarker> Parts(int Code, const std::string& Header, const std::string& Body, size_t Chunk, bool Repeat) {
  const std::string segments = exiftest::SegmentsOf(Code, Header, Body, Chunk, Repeat);
  std::vector<TMarker> parts;
  for (size_t pos = 0; pos + 4 <= segments.size();) {
    const size_t n = size_t(uint8_t(segments[pos + 2])) << 8 | uint8_t(segments[pos + 3]);
    parts.push_back({Code, segments.substr(pos + 4, n - 2)});
    pos += 2 + n;
  }
  return parts;
}

std::vector<TMarker> operator+(std::vector<TMarker> A, const std::vector<TMarker>& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

const std::string kExif("Exif\0\0", 6), kPhotoshop("Photoshop 3.0\0", 14);
const std::string kXmp = std::string("http://ns.adobe.com/xap/1.0/\0", 29) + "<x:xmpmeta/>";

TEST(JpegJoin, ABlockIsJoinedAsFarAsItsOwnDataGoesOn) {
  const exiftest::TBytes exifBytes = exiftest::ExifWithComment(3000, "in the last part");
  const std::string exif(exifBytes.begin(), exifBytes.end()), tiff = exif.substr(6);
  const std::string resources = exiftest::ResourcesWithKeyword(3000, "harbour");
  const std::vector<TMarker> exifParts = Parts(0xE1, kExif, tiff, 1200, false);
  const std::vector<TMarker> psParts = Parts(0xED, kPhotoshop, resources, 1200, true);
  ASSERT_EQ(exifParts.size(), 3u);
  ASSERT_EQ(psParts.size(), 3u);
  const TMarker app13{0xED, kPhotoshop + resources}, other{0xE1, std::string("FLIR\0", 5) + tiff};
  // An EXIF block whose structure ends in its first segment.
  const exiftest::TBytes smallBytes = exiftest::ExifWithComment(10, "c");
  const TMarker small{0xE1, std::string(smallBytes.begin(), smallBytes.end())};
  const TMarker com{0xFE, "comment"}, app2{0xE2, "ICC_PROFILE"};
  struct TCase {
    const char* Name;
    std::vector<TMarker> In, Out;
  };
  const TCase cases[] = {
      {"EXIF over three APP1", exifParts, {{0xE1, exif}}},
      {"EXIF after XMP, then a comment",
       std::vector<TMarker>{{0xE1, kXmp}} + exifParts + std::vector<TMarker>{com},
       {{0xE1, kXmp}, {0xE1, exif}, com}},
      {"APP13 over three", psParts, {app13}},
      {"both, one after the other", exifParts + psParts, {{0xE1, exif}, app13}},
      // Only as far as the structure reaches: a further APP1 is not its.
      {"a whole EXIF block and another APP1", {small, other}, {small, other}},
      {"EXIF and more APP1 than it needs", exifParts + std::vector<TMarker>{other}, {{0xE1, exif}, other}},
      {"XMP after a whole EXIF block", {small, {0xE1, kXmp}}, {small, {0xE1, kXmp}}},
      {"a second EXIF block", {exifParts[0], small}, {exifParts[0], small}},
      {"a part after another marker", {exifParts[0], app2, exifParts[1]}, {exifParts[0], app2, exifParts[1]}},
      {"a whole APP13 and a second one", {app13, app13}, {app13, app13}},
      {"an APP13 part without Photoshop's header",
       {psParts[0], {0xED, psParts[1].Payload.substr(14)}},
       {psParts[0], {0xED, psParts[1].Payload.substr(14)}}},
      {"a part after a comment", {psParts[0], com, psParts[1]}, {psParts[0], com, psParts[1]}},
      // A block whose last part is missing: what there is of it is joined.
      {"the last part missing", {exifParts[0], exifParts[1]}, {{0xE1, exifParts[0].Payload + exifParts[1].Payload}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<TMarker> out = Joined(c.In);
    ASSERT_EQ(out.size(), c.Out.size());
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].Code, c.Out[i].Code) << i;
      EXPECT_TRUE(out[i].Payload == c.Out[i].Payload) << i << ": " << out[i].Payload.size() << " bytes";
    }
  }
}

}  // namespace
