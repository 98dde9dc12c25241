// The resolution a full EXIF block has no room for is carried by a JFIF
// header only where a decoder still reads the samples' colours as before,
// whatever other segments the encoder's head holds.
#include "imaging/io/codecs/exif/iekeptsegments.h"

#include <gtest/gtest.h>

#include <string>

#include "imaging/model/containers/iemarkers.h"

namespace {

std::string Segment(uint8_t Marker, const std::string& Payload) {
  const size_t n = Payload.size() + 2;
  return std::string{'\xFF', char(Marker), char(n >> 8), char(n)} + Payload;
}

// A frame of three components with these identifiers.
std::string Frame(char A, char B, char C) {
  return Segment(
      0xC0, std::string("\x08\x00\x02\x00\x02\x03", 6) + A + "\x11" + '\0' + B + "\x11" + '\0' + C + "\x11" + '\0');
}

std::string Adobe(char Transform) { return Segment(0xEE, std::string("Adobe\0\x64\0\0\0\0", 11) + Transform); }

TEST(IoKeptSegments, AResolutionGoesIntoAJFIFHeaderOnlyWhereItChangesNoColour) {
  const std::string tem("\xFF\x01", 2), restart("\xFF\xD0", 2), scan("\xFF\xDA\x00\x02\x12\x34\xFF\xD9", 8);
  const std::string jfif = Segment(0xE0, std::string("JFIF\0\x01\x02\x00\x00\x01\x00\x01\x00\x00", 14));
  // Lead: what gives way to the kept metadata; Coding: the segments that
  // tell how to decode, which stay in their order.
  const struct {
    const char* Name;
    std::string Lead, Coding;
    bool Carried;
  } cases[] = {
      {"YCbCr, markers without a length", "", tem + Frame(1, 2, 3) + restart, true},
      {"its own JFIF header", jfif, Frame(1, 2, 3), true},
      {"RGB by its identifiers", "", tem + Frame('R', 'G', 'B'), false},
      {"an Adobe header says YCbCr", Segment(0xEE, "Other"), Adobe(1) + Frame('R', 'G', 'B') + tem, true},
      {"an Adobe header says RGB", "", tem + Adobe(0) + Frame(1, 2, 3), false},
      {"an Adobe header cut short", "", Segment(0xEE, "Adobe") + Frame(1, 2, 3), false},
  };
  TIEMarkerList kept;
  kept.AddMarker(0xE1, "Exif\0\0", 6);
  const std::string exif = Segment(0xE1, std::string("Exif\0\0", 6));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Set<TIEJPEGLeftOut> left;
    left.Include(TIEJPEGLeftOut::jlEXIFResolution);
    std::string out;
    ASSERT_TRUE(IEJPEGWithKeptSegments("\xFF\xD8" + c.Lead + c.Coding + scan, kept, out, &left, 150, 300));
    EXPECT_EQ(left.Contains(TIEJPEGLeftOut::jlEXIFResolution), !c.Carried);
    std::string header;
    if (c.Carried) {
      header = out.substr(2, 18);
      EXPECT_EQ(header.substr(0, 9), std::string("\xFF\xE0\x00\x10JFIF\0", 9));
      EXPECT_EQ(header.substr(11, 5), std::string("\x01\x00\x96\x01\x2C", 5)) << "150 x 300 dots per inch";
    }
    EXPECT_EQ(out, "\xFF\xD8" + header + exif + c.Coding + scan);
  }
}

}  // namespace
