// The resolution a full EXIF block has no room for is carried by a JFIF
// header only where a decoder still reads the samples' colours as before,
// whatever other segments the encoder's head holds; a road that set none
// writes the source's JFIF header as stored; a kept Photoshop resource list
// tells the resolution written.
#include "imaging/io/codecs/exif/iekeptsegments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/io/codecs/exif/exifblock_testing.h"
#include "imaging/io/codecs/exif/ieexifpatch.h"
#include "imaging/io/codecs/jpeg/iejpeg.h"
#include "imaging/io/contract/ieresolution.h"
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

// One image resource: "8BIM", its id, its Pascal name padded to even, its
// size and its data padded to even.
std::string Resource(uint16_t Id, const std::string& Data, const std::string& Name = "") {
  std::string r = "8BIM" + std::string{char(Id >> 8), char(Id), char(Name.size())} + Name;
  if (r.size() % 2) r += '\0';
  const size_t n = Data.size();
  r += std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} + Data;
  if (n % 2) r += '\0';
  return r;
}

// ResolutionInfo of H and V (16.16 per inch) shown in these units (1
// inches, 2 centimetres), its width and height shown in inches (1) and
// centimetres (2).
std::string Resolution(uint32_t H, uint16_t HUnit, uint32_t V, uint16_t VUnit) {
  const auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  const auto be16 = [](uint16_t v) { return std::string{char(v >> 8), char(v)}; };
  return be32(H) + be16(HUnit) + be16(1) + be32(V) + be16(VUnit) + be16(2);
}

// An EXIF block whose IFD0 tells Dpi x Dpi in inches.
std::string ExifOf(uint32_t Dpi) {
  exiftest::TExifLayout l;
  l.IFD0 = {exiftest::Rational(282, Dpi, 1), exiftest::Rational(283, Dpi, 1)};
  const exiftest::TBytes block = exiftest::TExifBuilder(false).Block(l);
  return std::string(block.begin(), block.end());
}

std::string JfifOf(char Major, char Minor, char Unit, uint16_t X, uint16_t Y) {
  return Segment(0xE0, std::string("JFIF\0", 5) + Major + Minor + Unit + char(X >> 8) + char(X) + char(Y >> 8) +
                           char(Y) + std::string(2, '\0'));
}

// The EXIF block of a resolution alone that a file gets where no JFIF
// header may go, big-endian: IFD0 of XResolution, YResolution (Dpi / 1),
// ResolutionUnit (inches) and YCbCrPositioning (centred), written after the
// directory of the last alone that it was made from.
std::string ResolutionExif(uint32_t Dpi) {
  const std::string positioning("\x02\x13\x00\x03\x00\x00\x00\x01\x00\x01\x00\x00", 12);
  const std::string entries = std::string(
                                  "\x01\x1A\x00\x05\x00\x00\x00\x01\x00\x00\x00\x50"
                                  "\x01\x1B\x00\x05\x00\x00\x00\x01\x00\x00\x00\x58"
                                  "\x01\x28\x00\x03\x00\x00\x00\x01\x00\x02\x00\x00",
                                  36) +
                              positioning;
  const std::string rational =
      std::string{char(Dpi >> 24), char(Dpi >> 16), char(Dpi >> 8), char(Dpi)} + std::string("\0\0\0\1", 4);
  return Segment(0xE1, std::string("Exif\0\0MM\0*\0\0\0\x1A\0\x01", 16) + positioning + std::string(4, '\0') +
                           std::string("\0\x04", 2) + entries + std::string(4, '\0') + rational + rational);
}

// A road that set no resolution: the source's JFIF header (Source) is
// written as stored, beside a kept EXIF block too; where the source had
// none the file tells none; where the header that told the resolution
// (Told) was left out, a JFIF header carries it, the stored version kept,
// or, where none may go on the samples, an EXIF block of it alone.
TEST(IoKeptSegments, ARoadThatSetsNoResolutionWritesTheJFIFHeaderAsStored) {
  const std::string scan("\xFF\xDA\x00\x02\x12\x34\xFF\xD9", 8), ycc = Frame(1, 2, 3);
  const std::string own = JfifOf(1, 1, 1, 300, 300), exif = ExifOf(150);
  const std::string photoshop =
      std::string("Photoshop 3.0\0", 14) + Resource(0x03ED, Resolution(200 << 16, 1, 200 << 16, 1));
  const struct {
    const char* Name;
    TIEJFIFDensity Source;
    std::string Kept;  // the APP1 or APP13 payload kept, or none
    int32_t Told;
    std::string Coding, Jfif;
  } cases[] = {
      {"beside EXIF", {true, 1, 96, 96, 1, 2}, exif, 96, ycc, JfifOf(1, 2, 1, 96, 96)},
      {"none beside EXIF telling it", {}, exif, 150, ycc, ""},
      {"an aspect ratio beside EXIF", {true, 0, 3, 2, 1, 2}, exif, 150, ycc, JfifOf(1, 2, 0, 3, 2)},
      {"centimetres, none kept", {true, 2, 40, 40, 1, 1}, "", 102, ycc, JfifOf(1, 1, 2, 40, 40)},
      {"none, none kept", {}, "", 0, ycc, JfifOf(1, 1, 0, 1, 1)},
      {"none beside Photoshop telling it", {}, photoshop, 200, ycc, JfifOf(1, 1, 0, 1, 1)},
      {"an aspect ratio, the EXIF block that told it left out",
       {true, 0, 1, 1, 1, 2},
       "",
       150,
       ycc,
       JfifOf(1, 2, 1, 150, 150)},
      {"none, the EXIF block that told it left out, Photoshop telling another",
       {},
       photoshop,
       150,
       ycc,
       JfifOf(1, 1, 1, 150, 150)},
      {"none, the EXIF block that told it left out, RGB", {}, "", 150, Frame('R', 'G', 'B'), ResolutionExif(150)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TIEMarkerList kept;
    const uint8_t marker = c.Kept.rfind("Exif", 0) == 0 ? 0xE1 : 0xED;
    if (!c.Kept.empty()) kept.AddMarker(marker, c.Kept.data(), int32_t(c.Kept.size()));
    Set<TIEJPEGLeftOut> left;
    std::string out;
    ASSERT_TRUE(
        IEJPEGWithKeptSegments("\xFF\xD8" + own + c.Coding + scan, kept, out, &left, c.Told, c.Told, &c.Source));
    const std::string segment = c.Kept.empty() ? "" : Segment(marker, c.Kept);
    EXPECT_EQ(out, "\xFF\xD8" + c.Jfif + segment + c.Coding + scan);
    EXPECT_FALSE(left.Contains(TIEJPEGLeftOut::jlEXIFResolution));
  }
}

// A road that sets a resolution without an EXIF block kept: the file's JFIF
// header tells it, Jpeg's own or a new one, where one may go on its samples
// (one or three components read as YCbCr), else an EXIF block of it alone;
// a JFIF header whose fields cannot hold it tells none beside that block.
TEST(IoKeptSegments, ASetResolutionReachesAHeaderWhateverTheSamples) {
  const std::string scan("\xFF\xDA\x00\x02\x12\x34\xFF\xD9", 8), ycc = Frame(1, 2, 3);
  const std::string own = JfifOf(1, 1, 1, 300, 300);
  const std::string cmyk =
      Segment(0xC0, std::string("\x08\x00\x02\x00\x02\x04\x01\x11\0\x02\x11\0\x03\x11\0\x04\x11\0", 18));
  const struct {
    const char* Name;
    std::string Lead, Coding;
    int32_t Dpi;
    std::string Head;
  } cases[] = {
      {"YCbCr, its own JFIF header", own, ycc, 150, JfifOf(1, 1, 1, 150, 150)},
      {"YCbCr, none of its own", "", ycc, 150, JfifOf(1, 1, 1, 150, 150)},
      {"RGB by its Adobe header", "", Adobe(0) + ycc, 150, ResolutionExif(150)},
      {"RGB by its identifiers", "", Frame('R', 'G', 'B'), 150, ResolutionExif(150)},
      {"Adobe CMYK", "", Adobe(0) + cmyk, 150, ResolutionExif(150)},
      {"CMYK with its own JFIF header", own, Adobe(0) + cmyk, 150, JfifOf(1, 1, 1, 150, 150)},
      {"past what JFIF's fields hold", own, ycc, 70000, JfifOf(1, 1, 0, 1, 1) + ResolutionExif(70000)},
      {"1 dpi, its own JFIF header", own, ycc, 1, JfifOf(1, 1, 1, 1, 1)},
      {"1 dpi, RGB by its identifiers", "", Frame('R', 'G', 'B'), 1, ResolutionExif(1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TIEMarkerList kept;
    Set<TIEJPEGLeftOut> left;
    std::string out;
    ASSERT_TRUE(IEJPEGWithKeptSegments("\xFF\xD8" + c.Lead + c.Coding + scan, kept, out, &left, c.Dpi, c.Dpi));
    EXPECT_EQ(out, "\xFF\xD8" + c.Head + c.Coding + scan);
    EXPECT_TRUE(left.Empty());
  }
}

// A set resolution of any size, 1 dpi too, is told as written by every
// header; the row names it only where a header the copy keeps tells
// another, a JFIF header carrying it beside.
TEST(IoKeptSegments, ASetResolutionIsNamedOnlyWhereAKeptHeaderTellsAnother) {
  const std::string scan("\xFF\xDA\x00\x02\x12\x34\xFF\xD9", 8), ycc = Frame(1, 2, 3);
  const struct {
    const char* Name;
    std::string Exif;
    int32_t Dpi;
    bool Named;
  } cases[] = {
      {"1 dpi, the EXIF block telling it", ExifOf(1), 1, false},
      {"300 dpi, the EXIF block telling it", ExifOf(300), 300, false},
      {"1 dpi, the EXIF block telling 72", ExifOf(72), 1, true},
      {"300 dpi, the EXIF block telling 72", ExifOf(72), 300, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TIEMarkerList kept;
    kept.AddMarker(0xE1, c.Exif.data(), int32_t(c.Exif.size()));
    Set<TIEJPEGLeftOut> left;
    std::string out;
    ASSERT_TRUE(
        IEJPEGWithKeptSegments("\xFF\xD8" + JfifOf(1, 1, 1, 300, 300) + ycc + scan, kept, out, &left, c.Dpi, c.Dpi));
    EXPECT_EQ(left.Contains(TIEJPEGLeftOut::jlEXIFResolution), c.Named);
    const std::string carried = c.Named ? JfifOf(1, 1, 1, uint16_t(c.Dpi), uint16_t(c.Dpi)) : "";
    EXPECT_EQ(out, "\xFF\xD8" + carried + Segment(0xE1, c.Exif) + ycc + scan);
  }
}

TEST(IoKeptSegments, APhotoshopResolutionTellsTheResolutionWritten) {
  const std::string head("Photoshop 3.0\0", 14);
  const std::string iptc = Resource(0x0404, std::string("\x1C\x02\x00\x00\x02\x00\x04", 7));
  const std::string guides = Resource(0x0408, std::string(12, 'g'), "Guides");
  const std::string thumb = Resource(0x040C, std::string(9, 't'));
  const std::string at72 = Resource(0x03ED, Resolution(72 << 16, 1, 72 << 16, 1));
  const std::string at199 = Resource(0x03ED, Resolution(0x00C7FD71, 1, 0x00C80CCD, 1));  // 199.99 x 200.05
  const std::string at200 = Resource(0x03ED, Resolution(200 << 16, 1, 200 << 16, 1));
  const std::string cm96 = Resource(0x03ED, Resolution(96 << 16, 2, 96 << 16, 2), "cm");
  const std::string short03ED = Resource(0x03ED, Resolution(72 << 16, 1, 72 << 16, 1).substr(0, 12));
  // A resource whose size runs past the block: the list is damaged there.
  const std::string cut = at72.substr(0, at72.size() - 4);
  const struct {
    const char* Name;
    std::string Block;
    int32_t X, Y;
    bool Changed;
    std::string Kept;
    bool AsRead = false;
  } cases[] = {
      {"inches", head + iptc + at72 + guides, 320, 320, false,
       head + iptc + Resource(0x03ED, Resolution(320 << 16, 1, 320 << 16, 1)) + guides},
      {"shown in centimetres, stored per inch", head + cm96 + iptc, 400, 300, false,
       head + Resource(0x03ED, Resolution(400 << 16, 2, 300 << 16, 2), "cm") + iptc},
      {"a changed picture loses its thumbnail", head + thumb + at72 + iptc, 150, 150, true,
       head + Resource(0x03ED, Resolution(150 << 16, 1, 150 << 16, 1)) + iptc},
      {"the largest 16.16 value", head + at72, 65535, 1, false,
       head + Resource(0x03ED, Resolution(0xFFFF0000u, 1, 1 << 16, 1))},
      {"no resolution asked", head + at72 + iptc, 0, 0, false, head + at72 + iptc},
      {"too short for its values", head + short03ED + iptc, 320, 320, false, head + short03ED + iptc},
      {"cut by the block's end", head + iptc + cut, 320, 320, false, head + iptc + cut},
      {"after damage", head + iptc + "XXXX" + at72, 320, 320, false, head + iptc + "XXXX" + at72},
      {"beyond 16.16", head + iptc + at72 + guides, 70000, 300, false, head + iptc + guides},
      {"as read, one that tells it", head + iptc + at199 + guides, 200, 200, false, head + iptc + at199 + guides, true},
      {"as read, one that tells another", head + at199 + at72, 200, 200, true, head + at199 + at200, true},
      {"set, one that tells it", head + at199, 200, 200, false, head + at200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TIEMarkerList source, kept;
    source.AddMarker(0xED, c.Block.data(), int32_t(c.Block.size()));
    TIEEXIFPatch patch;
    patch.DpiX = c.X;
    patch.DpiY = c.Y;
    patch.DropThumbnail = c.Changed;
    patch.DpiAsRead = c.AsRead;
    IEKeptJPEGSegments(source, patch, kept);
    ASSERT_EQ(kept.Count(), 1);
    EXPECT_EQ(kept.MarkerType(0), 0xED);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept.MarkerData(0)), size_t(kept.MarkerLength(0))), c.Kept);
  }
}

// Editors write one resource list to an APP13 segment: each is kept in its
// order and made true as the first is, a changed picture's losing the
// thumbnails of each and a resolution the run set going into each; an
// APP13 too long for a segment that is no resource list is left out alone
// and named.
TEST(IoKeptSegments, EveryPhotoshopSegmentIsKeptInItsOrder) {
  const std::string head("Photoshop 3.0\0", 14);
  const auto dataset = [](char Tag, const std::string& Text) {
    return std::string{'\x1C', '\x02', Tag, '\0', char(Text.size())} + Text;
  };
  const std::string iptcA = Resource(0x0404, dataset('\x19', "a"));
  const std::string iptcB = Resource(0x0404, dataset('\x19', "b") + dataset('\x5A', "Gent"));
  const std::string thumb = Resource(0x040C, std::string(9, 't'));
  const auto at = [](uint32_t Dpi) { return Resource(0x03ED, Resolution(Dpi << 16, 1, Dpi << 16, 1)); };
  const std::string first = head + iptcA + thumb + at(72), second = head + thumb + iptcB + at(72),
                    third = head + at(96);
  const std::string tooLong(70000, 'x');
  const std::string cut = head + iptcA + at(72).substr(0, 20);
  const struct {
    const char* Name;
    std::vector<std::string> Lists;
    bool Changed;
    int32_t Dpi;
    std::vector<std::string> Kept;
    bool LeftOut;
  } cases[] = {
      {"a copy keeps each as it is", {first, second}, false, 0, {first, second}, false},
      {"a copy at the resolution read", {first, second, third}, false, 72, {first, second, head + at(72)}, false},
      {"a crop strips each",
       {first, second, third},
       true,
       0,
       {head + iptcA + at(72), head + iptcB + at(72), third},
       false},
      {"a crop at a resolution set",
       {first, second},
       true,
       300,
       {head + iptcA + at(300), head + iptcB + at(300)},
       false},
      {"one too long that is no resource list goes alone", {first, tooLong, second}, false, 0, {first, second}, true},
      // Readers would take the list after one cut inside a resource as its rest.
      {"one cut inside a resource before another", {cut, second, cut}, false, 0, {head + iptcA, second, cut}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TIEMarkerList source, kept;
    for (const std::string& l : c.Lists) {
      source.AddMarker(0xED, l.data(), int32_t(l.size()));
      source.AddMarker(0xFE, "between", 7);
    }
    TIEEXIFPatch patch;
    patch.DpiX = patch.DpiY = c.Dpi;
    patch.DpiAsRead = c.Dpi == 72;
    patch.DropThumbnail = c.Changed;
    Set<TIEJPEGLeftOut> left;
    IEKeptJPEGSegments(source, patch, kept, &left);
    std::vector<std::string> lists;
    for (int32_t i = 0; i < kept.Count(); ++i)
      if (kept.MarkerType(i) == 0xED)
        lists.emplace_back(reinterpret_cast<const char*>(kept.MarkerData(i)), size_t(kept.MarkerLength(i)));
    EXPECT_EQ(lists, c.Kept);
    EXPECT_EQ(left.Contains(TIEJPEGLeftOut::jlIPTC), c.LeftOut);
  }
}

}  // namespace

namespace {

std::vector<std::string> App13Payloads(const TIEMarkerList& Markers) {
  std::vector<std::string> lists;
  for (int32_t i = 0; i < Markers.Count(); ++i)
    if (Markers.MarkerType(i) == 0xED)
      lists.emplace_back(reinterpret_cast<const char*>(Markers.MarkerData(i)), size_t(Markers.MarkerLength(i)));
  return lists;
}

// A resource list longer than a segment holds (joined by the reader from
// several) goes over as many segments as it needs, each with its header:
// after whole resources where one fits, inside one larger than a segment
// (never between its data and its padding byte, where a reader would take
// the list as ended); the reader joins them back into the list kept.
TEST(IoKeptSegments, AListLongerThanASegmentGoesOverAsManyAsItNeeds) {
  const std::string head("Photoshop 3.0\0", 14);
  const std::string iptc = Resource(0x0404, std::string("\x1C\x02\x19\x00\x01k", 6));
  const std::string pathA = Resource(0x07D0, std::string(40000, 'a')),
                    pathB = Resource(0x07D1, std::string(40000, 'b'));
  const std::string xmp = Resource(0x0424, std::string(100000, 'x'));
  const std::string thumb = Resource(0x040C, std::string(30000, 't'));
  // Data ending where the first segment's room does, its padding byte after.
  const std::string odd = Resource(0x07D2, std::string(65519 - 12, 'o'));
  const std::string at72 = Resource(0x03ED, Resolution(72 << 16, 1, 72 << 16, 1));
  const struct {
    const char* Name;
    std::string List;
    bool Changed;
    std::vector<size_t> Sizes;  // of each segment's resources, its header not counted
    std::string Joined;         // the list the reader joins of them
  } cases[] = {
      {"two segments, after whole resources",
       head + iptc + pathA + pathB + at72,
       false,
       {iptc.size() + pathA.size(), pathB.size() + at72.size()},
       head + iptc + pathA + pathB + at72},
      {"three segments, a resource larger than one split inside it",
       head + iptc + xmp + at72,
       false,
       {iptc.size(), 65519, xmp.size() - 65519 + at72.size()},
       head + iptc + xmp + at72},
      {"not between the data and its padding", head + odd + at72, false, {65518, 2 + at72.size()}, head + odd + at72},
      {"a crop drops the thumbnail and the XMP first",
       head + thumb + pathA + xmp + pathB + at72,
       true,
       {pathA.size(), pathB.size() + at72.size()},
       head + pathA + pathB + at72},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TIEMarkerList source, kept;
    source.AddMarker(0xED, c.List.data(), int32_t(c.List.size()));
    TIEEXIFPatch patch;
    patch.DropThumbnail = c.Changed;
    Set<TIEJPEGLeftOut> left;
    IEKeptJPEGSegments(source, patch, kept, &left);
    EXPECT_FALSE(left.Contains(TIEJPEGLeftOut::jlIPTC));
    std::vector<size_t> sizes;
    for (const std::string& segment : App13Payloads(kept)) {
      EXPECT_EQ(segment.substr(0, 14), head);
      sizes.push_back(segment.size() - 14);
    }
    EXPECT_EQ(sizes, c.Sizes);
    IEJPEGJoinContinuedBlocks(kept);
    std::string joined;
    for (const std::string& list : App13Payloads(kept)) {
      size_t end = 14;
      IEForEachPhotoshopResource(list, [&](const TIEPhotoshopResource& r) { end = r.Next; });
      EXPECT_EQ(end, list.size()) << "every list the reader joins is whole resources";
      joined += joined.empty() ? list : list.substr(14);
    }
    EXPECT_EQ(joined, c.Joined);
  }
}

}  // namespace

namespace {

// The source's JFIF headers and extensions (its first APP0, which the reader
// keeps aside, then those among its markers): a picture that keeps its
// geometry keeps them as stored, right after SOI, whatever EXIF block goes
// with them; a changed one keeps none, its header then written from the
// density read, and names what went unless a lone header without thumbnail.
// What a JPEG written leaves out of its source's segments is named: an
// APP13 that is no resource list where the picture changed (kept where it
// did not), and every segment of a kind no JPEG written carries, but the
// Adobe header, which tells how the source's samples were coded.
TEST(IoKeptSegments, WhatIsLeftOutOfTheSourcesSegmentsIsNamed) {
  using L = TIEJPEGLeftOut;
  const struct {
    const char* Name;
    uint8_t Marker;
    std::string Payload;
    bool KeptUnchanged;
    Set<L> Unchanged, Changed;  // named
  } cases[] = {
      {"an Adobe_CM APP13", 0xED, std::string("Adobe_CM\0\x01\x02", 11), true, {}, {L::jlAPP13}},
      {"XMP", 0xE1, std::string("http://ns.adobe.com/xap/1.0/\0<x/>", 33), false, {L::jlSegments}, {L::jlSegments}},
      {"a maker's APP7 record", 0xE7, "Qualcomm Camera Attributes", false, {L::jlSegments}, {L::jlSegments}},
      {"a record in an APP0 of its own",
       0xE0,
       std::string("II\x1a\0\0\0HEAPCCDR", 14),
       false,
       {L::jlSegments},
       {L::jlSegments}},
      {"a second EXIF block", 0xE1, ExifOf(72), false, {L::jlSegments}, {L::jlSegments}},
      {"the Adobe header", 0xEE, std::string("Adobe\0\x64\0\0\0\0\x01", 12), false, {}, {}},
  };
  const std::string exif = ExifOf(300);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TIEMarkerList source;
    source.AddMarker(0xE1, exif.data(), int32_t(exif.size()));
    source.AddMarker(c.Marker, c.Payload.data(), int32_t(c.Payload.size()));
    for (const bool changed : {false, true}) {
      SCOPED_TRACE(changed ? "changed" : "kept");
      TIEEXIFPatch patch;
      patch.DropThumbnail = changed;
      TIEMarkerList kept;
      Set<L> left;
      IEKeptJPEGSegments(source, patch, kept, &left);
      EXPECT_EQ(left, changed ? c.Changed : c.Unchanged);
      ASSERT_EQ(kept.Count(), !changed && c.KeptUnchanged ? 2 : 1);
      if (kept.Count() == 2) {
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept.MarkerData(1)), size_t(kept.MarkerLength(1))),
                  c.Payload);
      }
    }
  }
}

TEST(IoKeptSegments, JfifThumbnailsAndExtensionsGoOnlyWithThePicture) {
  const std::string scan("\xFF\xDA\x00\x02\x12\x34\xFF\xD9", 8), ycc = Frame(1, 2, 3);
  const std::string thumbnail = std::string("JFIF\0\1\2\1\0\x48\0\x48\2\1", 14) + std::string(6, '\x7F');
  const std::string plain = std::string("JFIF\0\1\2\1\0\x48\0\x48\0\0", 14);
  const std::string jfxx = std::string("JFXX\0\x13\2\1", 8) + std::string(6, '\x7F');
  const std::string second = std::string("JFIF\0\1\1\2\0\x28\0\x28\0\0", 14);
  const std::string exif = ExifOf(72);
  // Read: the density the reader takes, the last header's; Told its dpi.
  const TIEJFIFDensity at72{true, 1, 72, 72, 1, 2}, at40cm{true, 2, 40, 40, 1, 1};
  const struct {
    const char* Name;
    std::string First;
    std::vector<std::string> Later;
    bool Named;
    TIEJFIFDensity Read;
    int32_t Told;
  } cases[] = {
      {"a thumbnail", thumbnail, {}, true, at72, 72},
      {"an extension", plain, {jfxx}, true, at72, 72},
      {"two headers", plain, {second}, true, at40cm, 102},
      {"a lone header", plain, {}, false, at72, 72},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TIEMarkerList source;
    source.AddMarker(0xE1, exif.data(), int32_t(exif.size()));
    for (const std::string& l : c.Later) source.AddMarker(0xE0, l.data(), int32_t(l.size()));
    std::string stored = "\xFF\xD8" + Segment(0xE0, c.First);
    for (const std::string& l : c.Later) stored += Segment(0xE0, l);
    for (const bool changed : {false, true}) {
      SCOPED_TRACE(changed ? "changed" : "kept");
      TIEEXIFPatch patch;
      patch.DropThumbnail = changed;
      TIEMarkerList kept;
      Set<TIEJPEGLeftOut> left;
      IEKeptJPEGSegments(source, patch, kept, &left, c.First);
      std::string out;
      ASSERT_TRUE(IEJPEGWithKeptSegments("\xFF\xD8" + ycc + scan, kept, out, &left, c.Told, c.Told, &c.Read));
      EXPECT_EQ(left.Contains(TIEJPEGLeftOut::jlJFIFExtras), changed && c.Named);
      const TIEJFIFDensity& r = c.Read;
      const std::string head =
          changed ? "\xFF\xD8" + JfifOf(char(r.Major), char(r.Minor), char(r.Unit), r.X, r.Y) : stored;
      EXPECT_EQ(out.substr(0, head.size()), head);
      EXPECT_EQ(out.substr(head.size(), 4), std::string("\xFF\xE1", 2) + out.substr(head.size() + 2, 2));
    }
  }
}

}  // namespace
