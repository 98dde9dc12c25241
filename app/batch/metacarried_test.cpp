// What a conversion to TIFF or PNG carries of a JPEG source's metadata and
// what its row names: every group the output leaves out is named once, and
// nothing where the source had nothing of the kind. Every real JPEG at hand
// through a TIFF output reads, with exiftool, as its source: no EXIF tag
// the source did not hold, every field of the record the source held with
// its value, the same ICC profile and IPTC datasets, and every other tag
// that went in a group the row names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch/convert_testing.h"
#include "app/batch/convertroad.h"
#include "app/batch/metacarried.h"
#include "app/batch/outputformat.h"
#include "app/settings/commonclass.h"
#include "imaging/io/codecs/exif/exifblock_testing.h"
#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/io/core/testsupport/iccprofile.h"
#include "imaging/io/metadata/exif_testing.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/views/view/imgview_testing.h"
#include "platform/rtl/byteorder.h"
#include "platform/rtl/streams.h"

namespace {

String Text(TCustomMemoryStream& S) { return String(static_cast<const char*>(S.Memory()), size_t(S.Size())); }

// A JPEG of W x H without metadata.
String PlainJpeg(int32_t W, int32_t H) {
  TImgIO io;
  io.IEBitmap()->Allocate(W, H, TIEPixelFormat::ie24RGB);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      *io.IEBitmap()->PixelRGB(x, y) = TRGB{uint8_t(x * 7), uint8_t(y * 3), uint8_t(x ^ y)};
  io.Params().JPEGMetadata = TIEJPEGMetadata::jmNone;
  TMemoryStream s;
  io.SaveJPEGStream(&s);
  return Text(s);
}

// One segment: marker, length, payload.
String Segment(uint8_t Marker, const String& Payload) {
  const size_t n = Payload.size() + 2;
  return String("\xFF", 1) + char(Marker) + char(n >> 8) + char(n & 0xFF) + Payload;
}

// The photo with Segments right after SOI.
String Photo(const String& Segments) {
  String bytes = PlainJpeg(64, 48);
  bytes.insert(2, Segments);
  return bytes;
}

class ConvertMetadataCarried : public TImgViewTest, public TQuietRoadHost {
 public:
  void SetUp() override {
    TImgViewTest::SetUp();
    IEInitImageIO();
    Road = std::make_unique<TConvertRoad>(
        this, [](int32_t Slot) { return Slot >= ctNotImage ? ConvertRunText(Slot) : std::to_string(Slot); });
    Road->Progress = this;
  }
  void TearDown() override {
    Road.reset();
    TImgViewTest::TearDown();
  }

  // Source converted to Format on default settings; the row's status.
  String Convert(const String& Source, const String& Target, int32_t Format) {
    TConvertSwitches switches;
    switches.AskOverwrite = false;
    LastKind = 0;
    EXPECT_TRUE(Road->ConvertFile(MakeConvertJob(Format, TIOParas(), TOptionsInfo(), switches), Source, Target, false,
                                  nullptr, nullptr));
    EXPECT_EQ(LastKind, crNewFile) << LastStatus;
    return LastStatus;
  }

  std::unique_ptr<TConvertRoad> Road;
  TIETempDir Dir;
};

// The row's names of what went, in order, without the "Done".
std::vector<int32_t> NamedSlots(const String& Status) {
  std::vector<int32_t> slots;
  for (int32_t slot = ctEXIFNotCarried; slot <= ctSegmentsNotCarried; ++slot) {
    const String text = ConvertRunText(slot);
    const size_t at = Status.find(text);
    if (at == String::npos) continue;
    EXPECT_EQ(Status.find(text, at + 1), String::npos) << "named twice: " << text;
    slots.push_back(slot);
  }
  return slots;
}

// An EXIF block with GPS, an interoperability directory, a tag outside the
// record's set and a thumbnail directory.
String RichExif() {
  exiftest::TTiffBuilder t(false);
  const int ifd0 = t.AddIfd();
  const int exif = t.AddIfd();
  const int gps = t.AddIfd();
  const int interop = t.AddIfd();
  const int ifd1 = t.AddIfd();
  t.Ascii(ifd0, 271, "Maker");
  t.Link(ifd0, 34665, exif);
  t.Link(ifd0, 34853, gps);
  t.Short(exif, 41987, 1);  // WhiteBalance: outside the record's set
  t.Rational(exif, 33437, 56, 10);
  t.Link(exif, 40965, interop);
  t.Ascii(interop, 1, "R98");
  t.Short(gps, 0, 2);
  t.Short(ifd1, 259, 6);
  t.Next(ifd0, ifd1);
  return String("Exif\0\0", 6) + t.Build();
}

TEST_F(ConvertMetadataCarried, TheRowNamesEachGroupTheOutputLeavesOutOnce) {
  const std::vector<uint8_t> profile = IEProfileBytes(cmsCreate_sRGBProfile());
  const String icc = String("ICC_PROFILE\0\x01\x01", 14) + String(profile.begin(), profile.end());
  const String iptc = String("Photoshop 3.0\0", 14) + "8BIM" + String("\x04\x04\0\0\0\0\0\x08", 8) +
                      String(
                          "\x1C\x02\x05\0\x03"
                          "abc",
                          8) +
                      "8BIM" + String("\x04\x0C\0\0\0\0\0\x02", 8) + "tt";
  const String xmp = String("http://ns.adobe.com/xap/1.0/\0", 29) + "<x:xmpmeta/>";
  const String source = Dir.File("rich.jpg");
  exiftest::WriteFile(source, Photo(Segment(0xE1, RichExif()) + Segment(0xE2, icc) + Segment(0xED, iptc) +
                                    Segment(0xE1, xmp) + Segment(0xFE, "a comment") + Segment(0xE7, "camera")));
  struct TCase {
    int32_t Format;
    const char* Ext;
    std::vector<int32_t> Named;
  };
  const TCase cases[] = {
      {ofTIFF,
       "tif",
       {ctEXIFTagsNotCarried, ctGPSNotCarried, ctInteropNotCarried, ctEXIFThumbnailNotCarried, ctPhotoshopNotCarried,
        ctXMPNotCarried, ctCommentNotCarried, ctSegmentsNotCarried}},
      {ofPNG,
       "png",
       {ctEXIFNotCarried, ctICCNotCarried, ctPhotoshopNotCarried, ctIPTCNotCarried, ctXMPNotCarried,
        ctCommentNotCarried, ctSegmentsNotCarried}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Ext);
    const String status = Convert(source, Dir.File(String("rich.") + c.Ext), c.Format);
    EXPECT_EQ(NamedSlots(status), c.Named) << status;
    EXPECT_EQ(status.rfind(std::to_string(ctDone), 0), 0u) << status;
    // Nothing to lose, nothing named.
    const String plain = Dir.File("plain.jpg");
    exiftest::WriteFile(plain, PlainJpeg(32, 24));
    EXPECT_EQ(Convert(plain, Dir.File(String("plain.") + c.Ext), c.Format), std::to_string(ctDone));
  }
}

// ---- Every real photo through a TIFF output, read by exiftool ----------------------------------

class ConvertXcheckMetadataCarried : public ConvertMetadataCarried {};

std::string GroupOf(const std::string& Line) {
  const size_t close = Line.find(']');
  return Line.empty() || Line[0] != '[' || close == std::string::npos ? std::string() : Line.substr(1, close - 1);
}

std::string TagOf(const std::string& Line) {
  const size_t close = Line.find(']'), colon = Line.find(':', close == std::string::npos ? 0 : close);
  if (close == std::string::npos || colon == std::string::npos) return std::string();
  std::string tag = Line.substr(close + 1, colon - close - 1);
  tag.erase(0, tag.find_first_not_of(' '));
  tag.erase(tag.find_last_not_of(' ') + 1);
  return tag;
}

std::string ValueOf(const std::string& Line) {
  const size_t close = Line.find(']'), colon = Line.find(':', close == std::string::npos ? 0 : close);
  return colon == std::string::npos ? std::string() : Line.substr(colon + 2);
}

// exiftool's lines ("[family 0:family 1] tag: value", numbers as stored) of
// several files in one run, by file.
std::map<std::string, std::vector<std::string>> ExiftoolLinesOf(const std::vector<std::string>& Paths) {
  std::vector<std::string> argv{"exiftool", "-a", "-u", "-G0:1", "-s", "-n", "-all"};
  argv.insert(argv.end(), Paths.begin(), Paths.end());
  std::map<std::string, std::vector<std::string>> lines;
  std::istringstream text(ToolText(argv));
  std::vector<std::string>* file = Paths.size() == 1 ? &lines[Paths[0]] : nullptr;
  for (std::string line; std::getline(text, line);) {
    if (line.rfind("======== ", 0) == 0)
      file = &lines[line.substr(9)];
    else if (file != nullptr && line.rfind("[", 0) == 0)
      file->push_back(line);
  }
  return lines;
}

// The real JPEGs at hand, by name: the goexif samples, the imaging
// package's photos, the camera photos of testdata/cameras and the photos of
// testdata/metadata; a sample cut after its head gives its head segments to
// a made photo.
std::vector<std::pair<std::string, String>> RealPhotos() {
  const std::vector<std::string> files = RealJpegFiles(PROJECT_TESTDATA_DIR);
  std::vector<std::pair<std::string, String>> photos;
  for (const std::string& file : files) {
    String bytes = exiftest::ReadFile(file);
    TImgIO io;
    io.LoadFromFile(file);
    if (io.AbortFlag) bytes = Photo(HeadSegments(bytes));
    const std::filesystem::path path(file);
    photos.emplace_back(path.parent_path().filename().string() + "/" + path.filename().string(), bytes);
  }
  return photos;
}

// The tags of the record's EXIF set as exiftool names them, in IFD0 and in
// the EXIF directory.
const std::set<std::string> kMainRecordTags = {"ImageDescription",
                                               "Make",
                                               "Model",
                                               "Orientation",
                                               "XResolution",
                                               "YResolution",
                                               "ResolutionUnit",
                                               "Software",
                                               "ModifyDate",
                                               "Artist",
                                               "WhitePoint",
                                               "PrimaryChromaticities",
                                               "YCbCrCoefficients",
                                               "YCbCrPositioning",
                                               "ReferenceBlackWhite",
                                               "Copyright",
                                               "XPTitle",
                                               "XPComment",
                                               "XPAuthor",
                                               "XPKeywords",
                                               "XPSubject"};
const std::set<std::string> kSubRecordTags = {"ExposureTime",
                                              "FNumber",
                                              "ExposureProgram",
                                              "ISO",
                                              "ExifVersion",
                                              "DateTimeOriginal",
                                              "CreateDate",
                                              "CompressedBitsPerPixel",
                                              "ShutterSpeedValue",
                                              "ApertureValue",
                                              "BrightnessValue",
                                              "ExposureCompensation",
                                              "MaxApertureValue",
                                              "SubjectDistance",
                                              "MeteringMode",
                                              "LightSource",
                                              "Flash",
                                              "FocalLength",
                                              "SubSecTime",
                                              "SubSecTimeOriginal",
                                              "SubSecTimeDigitized",
                                              "FlashpixVersion",
                                              "ColorSpace",
                                              "ExifImageWidth",
                                              "ExifImageHeight",
                                              "RelatedSoundFile",
                                              "FocalPlaneXResolution",
                                              "FocalPlaneYResolution",
                                              "FocalPlaneResolutionUnit",
                                              "ExposureIndex",
                                              "SensingMethod",
                                              "FileSource",
                                              "SceneType",
                                              "UserComment"};

bool RecordTag(const std::string& Group, const std::string& Tag) {
  return (Group == "EXIF:IFD0" && kMainRecordTags.count(Tag)) || (Group == "EXIF:ExifIFD" && kSubRecordTags.count(Tag));
}

// The tags a TIFF output writes for its picture, and the record's fields
// the road sets: the picture's own sizes, its orientation (the road turns it
// upright), its resolution (whole dots per inch).
const std::set<std::string> kPictureTags = {"SubfileType",     "ImageWidth",          "ImageHeight",
                                            "BitsPerSample",   "Compression",         "PhotometricInterpretation",
                                            "StripOffsets",    "SamplesPerPixel",     "RowsPerStrip",
                                            "StripByteCounts", "PlanarConfiguration", "PageNumber",
                                            "Predictor",       "XResolution",         "YResolution",
                                            "ResolutionUnit",  "Orientation",         "ExifImageWidth",
                                            "ExifImageHeight", "ExifOffset",          "ICC_Profile",
                                            "IPTC-NAA",        "ApplicationNotes"};

// The row's slot for a source's line gone from the output; 0 where no slot
// names it.
int32_t SlotOf(const std::string& Line) {
  const std::string group = GroupOf(Line), tag = TagOf(Line);
  // PrintIM: an IFD0 tag exiftool reads as a group of its own.
  if (group == "EXIF:IFD0" || group == "EXIF:ExifIFD" || group == "PrintIM") return ctEXIFTagsNotCarried;
  if (group == "EXIF:GPS") return ctGPSNotCarried;
  if (group == "EXIF:InteropIFD") return ctInteropNotCarried;
  if (group == "EXIF:IFD1") return ctEXIFThumbnailNotCarried;
  if (group.rfind("MakerNotes:", 0) == 0 && group != "MakerNotes:CIFF") return ctMakerNoteNotCarried;
  if (group.rfind("Photoshop", 0) == 0) return ctPhotoshopNotCarried;
  if (group.rfind("XMP", 0) == 0) return ctXMPNotCarried;
  if (group.rfind("ICC_Profile", 0) == 0) return ctICCNotCarried;
  if (group.rfind("IPTC", 0) == 0) return ctIPTCNotCarried;
  if (group == "File" && tag == "Comment") return ctCommentNotCarried;
  return ctSegmentsNotCarried;
}

// The groups a TIFF is no place for or reads otherwise whatever the source
// held: the file's own description, the JPEG's coding and JFIF header, what
// exiftool works out.
bool OwnGroup(const std::string& Line) {
  const std::string group = GroupOf(Line);
  if (group == "File") return TagOf(Line) != "Comment";
  for (const char* own : {"ExifTool", "Composite", "JFIF", "APP14", "Adobe", "File"})
    if (group.rfind(own, 0) == 0) return true;
  return false;
}

// Whether two of exiftool's numbers (lists of them) agree within the
// rational encoder's precision.
bool SameNumbers(const std::string& A, const std::string& B) {
  if (A == B) return true;
  std::istringstream a(A), b(B);
  double x = 0, y = 0;
  int count = 0;
  while (a >> x) {
    if (!(b >> y)) return false;
    if (std::fabs(x - y) > 1e-6 * std::max(1.0, std::fabs(x))) return false;
    ++count;
  }
  std::string rest;
  return count > 0 && !(b >> rest);
}

// A real photo's difference on the TIFF road that no slot names, with why.
struct TTiffDifference {
  const char* Photo;
  const char* Group;  // by its start
  const char* Tag;    // "": every tag of the group
  const char* Why;
};

const TTiffDifference kTiffDifferences[] = {
    // IPTC written after the picture's end (a trailer): no reader of the
    // program reads past it.
    {"cameras/AFCP.jpg", "IPTC", "", "IPTC in the file's trailer"},
    {"cameras/FotoStation.jpg", "IPTC", "", "IPTC in the file's trailer"},
    {"cameras/FotoStation.jpg", "FotoStation", "", "the file's trailer"},
    {"cameras/PhotoMechanic.jpg", "PhotoMechanic", "", "the file's trailer"},
    // Stored as a text of one byte where the standard has UNDEFINED: the
    // byte is written as the standard has it, which exiftool prints as a
    // number.
    {"cameras/Sigma.jpg", "EXIF:ExifIFD", "FileSource", "the same byte, of the standard's type"},
};

// Photos whose directories exiftool does not read in the source (an
// interoperability directory over IFD1 with entries of no type): the row
// names what the road leaves of them, which exiftool cannot see go.
const char* const kUnseenLosses[] = {"metadata/d70_interop_over_ifd1.jpg"};

// Whether a real photo's difference is one of those, by its group, or by its
// tag where Tag is given.
bool Excused(const std::string& Photo, const std::string& Line, bool Group = false) {
  for (const TTiffDifference& d : kTiffDifferences)
    if (Photo == d.Photo && GroupOf(Line).rfind(d.Group, 0) == 0 && (*d.Tag == '\0' ? Group : TagOf(Line) == d.Tag))
      return true;
  return false;
}

bool ExcusedGroup(const std::string& Photo, const std::string& Line) { return Excused(Photo, Line, true); }

TEST_F(ConvertXcheckMetadataCarried, EveryRealPhotoReadsAsItsSourceInATiffOrTheRowNamesWhatWent) {
  IE_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl");
  REQUIRE_FIXTURE(std::string(kGoexifDir) + "/samples", "golang-github-rwcarlsen-goexif-dev");
  REQUIRE_FIXTURE(std::string(kImagingDir), "golang-github-disintegration-imaging-dev");
  const std::vector<std::pair<std::string, String>> photos = RealPhotos();
  ASSERT_GE(photos.size(), 100u);
  std::vector<std::string> sources, outs, statuses;
  for (size_t k = 0; k < photos.size(); ++k) {
    SCOPED_TRACE(photos[k].first);
    sources.push_back(Dir.File("real" + std::to_string(k) + ".jpg"));
    exiftest::WriteFile(sources.back(), photos[k].second);
    outs.push_back(Dir.File("real" + std::to_string(k) + ".tif"));
    statuses.push_back(Convert(sources.back(), outs.back(), ofTIFF));
  }
  std::map<std::string, std::vector<std::string>> read = ExiftoolLinesOf(sources);
  for (auto& [path, lines] : ExiftoolLinesOf(outs)) read[path] = std::move(lines);
  for (size_t k = 0; k < photos.size(); ++k) {
    const std::string& name = photos[k].first;
    SCOPED_TRACE(name + ": " + statuses[k]);
    const std::vector<std::string>& before = read[sources[k]];
    const std::vector<std::string>& after = read[outs[k]];
    ASSERT_FALSE(after.empty());
    // A tag may stand more than once (a maker note's unknown ones): by
    // group and name, every value read.
    std::map<std::string, std::vector<std::string>> was, is;
    for (const std::string& line : before) was[GroupOf(line) + ":" + TagOf(line)].push_back(ValueOf(line));
    for (const std::string& line : after) is[GroupOf(line) + ":" + TagOf(line)].push_back(ValueOf(line));
    const auto among = [](const std::vector<std::string>& Values, const std::string& Value) {
      return std::any_of(Values.begin(), Values.end(), [&](const std::string& V) { return SameNumbers(Value, V); });
    };
    const std::vector<int32_t> named = NamedSlots(statuses[k]);
    std::set<int32_t> lost;
    for (const std::string& line : before) {
      if (OwnGroup(line) || ExcusedGroup(name, line)) continue;
      const std::string group = GroupOf(line), tag = TagOf(line), key = group + ":" + tag;
      const bool own = group == "EXIF:IFD0" || group == "EXIF:ExifIFD";
      if (own && kPictureTags.count(tag)) continue;
      const auto now = is.find(key);
      if (RecordTag(group, tag)) {
        // A field of the record the source held reads as the source's; an
        // empty text tells nothing and is not written.
        if (now == is.end()) {
          EXPECT_TRUE(ValueOf(line).find_first_not_of(' ') == std::string::npos) << "lost: " << line;
        } else {
          EXPECT_TRUE(among(now->second, ValueOf(line)) || Excused(name, line)) << line << " now " << now->second[0];
        }
        continue;
      }
      if (now != is.end() && among(now->second, ValueOf(line))) continue;
      const int32_t slot = SlotOf(line);
      const auto isNamed = [&](int32_t Slot) { return std::find(named.begin(), named.end(), Slot) != named.end(); };
      lost.insert(slot);
      // A maker's record outside the EXIF block (an APP7 segment of its own)
      // goes with the other segments.
      EXPECT_TRUE(isNamed(slot) || (slot == ctMakerNoteNotCarried && isNamed(ctSegmentsNotCarried)))
          << "gone unnamed: " << line;
    }
    // No EXIF tag the source did not hold, but the picture's own.
    for (const std::string& line : after) {
      const std::string group = GroupOf(line), tag = TagOf(line);
      if ((group == "EXIF:IFD0" || group == "EXIF:ExifIFD") && !kPictureTags.count(tag)) {
        EXPECT_TRUE(was.count(group + ":" + tag)) << "made up: " << line;
      }
      // The version the IPTC standard asks for, where the source's datasets
      // had none.
      const bool version = group == "IPTC" && tag == "ApplicationRecordVersion" && ValueOf(line) == "2";
      if ((group.rfind("ICC_Profile", 0) == 0 || group.rfind("IPTC", 0) == 0) && !version) {
        EXPECT_TRUE(was.count(group + ":" + tag)) << "new: " << line;
      }
    }
    // A name only where something went.
    const bool unseen = std::find(std::begin(kUnseenLosses), std::end(kUnseenLosses), name) != std::end(kUnseenLosses);
    for (const int32_t slot : named)
      if (!unseen && slot != ctMakerNoteNotCarried && slot != ctSegmentsNotCarried) {
        EXPECT_TRUE(lost.count(slot)) << "named, nothing went: " << ConvertRunText(slot);
      }
  }
}

}  // namespace
