// Metadata blocks stored over several segments: joined as far as their own
// data goes on, and never with a segment that is not theirs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/io/codecs/exif/exifblock_testing.h"
#include "imaging/io/codecs/exif/ieexifblock.h"
#include "imaging/io/codecs/jpeg/iejpeg.h"
#include "imaging/io/codecs/jpeg/jpeg_testing.h"
#include "imaging/io/contract/ieparams.h"
#include "imaging/io/core/testsupport/xcheck.h"
#include "imaging/model/containers/iemarkers.h"
#include "imaging/model/pixels/iebitmap.h"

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
constexpr size_t kFull = IEMaxJPEGMarkerPayload;

// A whole 38-byte EXIF block, its make in IFD 0, whose link to IFD 1 points
// far past its end (0x20000).
std::string ExifWithBadLink() {
  const std::string tiff(
      "II*\0\x08\0\0\0"                     // header, IFD 0 at 8
      "\x01\0"                              // one entry:
      "\x0F\x01\x02\0\x06\0\0\0\x1A\0\0\0"  // Make, 6 characters at 26
      "\0\0\x02\0"                          // IFD 1 at 0x20000
      "Maker\0",
      32);
  return kExif + tiff;
}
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
  // EXIF over 64 KB as some writers store it: each further segment opens
  // with EXIF's header again, the first one full.
  const exiftest::TBytes longBytes = exiftest::ExifWithComment(70000, "in the last part");
  const std::string longExif(longBytes.begin(), longBytes.end());
  const std::vector<TMarker> repeated = Parts(0xE1, kExif, longExif.substr(6), kFull, true);
  const std::vector<TMarker> repeatedSmall = Parts(0xE1, kExif, tiff, 1200, true);
  EXPECT_EQ(repeated.size(), 2u);
  EXPECT_EQ(repeated[0].Payload.size(), kFull);
  // A whole EXIF block whose link points far past it, then another maker's
  // segments, or segments without identifier, that it does not run into.
  const TMarker badLink{0xE1, ExifWithBadLink()};
  ASSERT_EQ(badLink.Payload.size(), 38u);
  const TMarker flir{0xE1, std::string("FLIR\0\x01", 6) + std::string(60000, '\x02')};
  const TMarker bare{0xE1, std::string(60000, '\x03')};
  // The first part of the long block, full, then a part of another kind.
  const TMarker fullOther{0xE1, repeated[0].Payload};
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
      // Editors write one list to a segment: a later list goes on as the
      // first does.
      {"a whole APP13, then one over three", std::vector<TMarker>{app13} + psParts, {app13, app13}},
      {"one over three after a comment", std::vector<TMarker>{app13, com} + psParts, {app13, com, app13}},
      // A block whose last part is missing: what there is of it is joined.
      {"the last part missing", {exifParts[0], exifParts[1]}, {{0xE1, exifParts[0].Payload + exifParts[1].Payload}}},
      // Each part opening with EXIF's header again: joined without it.
      {"EXIF's header again after a full segment", repeated, {{0xE1, longExif}}},
      {"EXIF's header again after a value runs on", repeatedSmall, {{0xE1, exif}}},
      {"EXIF's header again, then XMP",
       repeated + std::vector<TMarker>{{0xE1, kXmp}},
       {{0xE1, longExif}, {0xE1, kXmp}}},
      // Reaching past its bytes is not enough: nothing runs on into them.
      {"a bad link, then another maker's segments", {badLink, flir, flir, flir}, {badLink, flir, flir, flir}},
      {"a bad link, then segments without identifier", {badLink, bare, bare}, {badLink, bare, bare}},
      {"a full segment, then another maker's", {fullOther, flir}, {fullOther, flir}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<TMarker> out = Joined(c.In);
    EXPECT_EQ(out.size(), c.Out.size());
    if (out.size() != c.Out.size()) continue;
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].Code, c.Out[i].Code) << i;
      EXPECT_TRUE(out[i].Payload == c.Out[i].Payload) << i << ": " << out[i].Payload.size() << " bytes";
    }
  }
}

// EXIF over 64 KB as exiftool itself stores it, each segment opening with
// EXIF's header again: read back whole, the comment in the second segment.
TEST(JpegJoin, ExiftoolsOwnSplitIsReadWhole) {
  IE_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl");
  TIETempDir dir;
  TIEBitmap picture;
  jpegtest::MakePicture(picture, 16, 16);
  const std::string in = dir.File("in.jpg"), out = dir.File("split.jpg");
  ASSERT_TRUE(IEWriteBytesFile(in, jpegtest::Encode(picture).Data));
  const std::string comment = std::string(69990, 'c') + "in the end";
  ASSERT_EQ(IERunTool({"exiftool", "-m", "-o", out, "-Make=Maker", "-UserComment=" + comment, in}).ExitStatus, 0);
  jpegtest::Bytes split;
  ASSERT_TRUE(IEReadBytesFile(out, split));
  std::vector<jpegtest::Bytes> app1;
  for (const jpegtest::TSegment& s : jpegtest::Segments(split))
    if (s.Marker == 0xE1) app1.push_back(jpegtest::PayloadOf(split, s));
  ASSERT_EQ(app1.size(), 2u) << "exiftool no longer splits the block";
  ASSERT_EQ(std::string(app1[1].begin(), app1[1].begin() + 6), kExif);
  IELoadEXIFFromBlockHook = IELoadEXIFFromBlock;  // as the I/O layer's start-up installs it
  TIOParamsVals params;
  TIEBitmap bitmap;
  ASSERT_FALSE(jpegtest::Decode(split, bitmap, params));
  EXPECT_EQ(params.EXIFMake, "Maker");
  EXPECT_TRUE(params.EXIFUserComment == comment) << params.EXIFUserComment.size() << " characters";
  const TIEMarkerList& m = params.JPEGMarkers;
  ASSERT_EQ(IEJPEGExifMarker(m), 0);
  EXPECT_EQ(size_t(m.MarkerLength(0)), app1[0].size() + app1[1].size() - 6);
}

}  // namespace
