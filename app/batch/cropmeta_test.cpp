// What the two crop roads keep of a JPEG source's metadata on default
// settings ("keep the EXIF and IPTC data"): the re-encoding crop and the
// lossless crop (jpegtran -copy all, then the same filter) of a 500 x 375
// photo to 120 x 120 keep no embedded picture of the source in any segment
// (Photoshop's thumbnails, an EXIF thumbnail behind an XMP block, a SubIFDs
// preview) and no size of the source. Read back with the program's reader
// and with exiftool.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch/convert_testing.h"
#include "app/batch/convertroad.h"
#include "app/batch/losslesscrop.h"
#include "app/batch/outputformat.h"
#include "app/settings/commonclass.h"
#include "app/settings/guarded_testing.h"
#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/io/metadata/exif_testing.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/views/view/imgview_testing.h"
#include "platform/rtl/streams.h"

namespace {

using exiftest::TTiffBuilder;

constexpr int32_t kW = 500, kH = 375, kCrop = 120;

String Text(TCustomMemoryStream& S) { return String(static_cast<const char*>(S.Memory()), size_t(S.Size())); }

// A JPEG of W x H without metadata; Seed tells the pictures apart.
String PlainJpeg(int32_t W, int32_t H, int Seed) {
  TImgIO io;
  io.IEBitmap()->Allocate(W, H, TIEPixelFormat::ie24RGB);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      *io.IEBitmap()->PixelRGB(x, y) = TRGB{uint8_t(x * 7 + Seed * 40), uint8_t(y * 3 + Seed), uint8_t((x ^ y) + Seed)};
  io.Params().JPEGMetadata = TIEJPEGMetadata::jmNone;
  io.Params().JPEGQuality = 90;
  TMemoryStream s;
  io.SaveJPEGStream(&s);
  return Text(s);
}

// The photo with Segments right after SOI.
String Photo(const String& Segments) {
  String bytes = PlainJpeg(kW, kH, 0);
  bytes.insert(2, Segments);
  return bytes;
}

// IFD0 (Make, orientation 1, 72 dpi), the EXIF directory with the photo's
// size, and what Add puts in; the builder's layout does not depend on the
// offsets Add is given (At: where the trailer lands).
String ExifTiff(const std::function<void(TTiffBuilder&, int, uint32_t)>& Add) {
  const auto make = [&Add](uint32_t At) {
    TTiffBuilder t(false);
    const int ifd0 = t.AddIfd();
    t.Ascii(ifd0, 0x010F, "Kept camera");
    t.Short(ifd0, 274, 1);
    t.Rational(ifd0, 282, 72, 1);
    t.Rational(ifd0, 283, 72, 1);
    t.Short(ifd0, 296, 2);
    const int exif = t.AddIfd();
    t.Link(ifd0, 0x8769, exif);
    t.Short(exif, 0xA002, kW);
    t.Short(exif, 0xA003, kH);
    Add(t, ifd0, At);
    const String tiff = t.Build();
    return std::make_pair(tiff, t.TrailerOffset());
  };
  return make(make(0).second).first;
}

// The embedded pictures: a thumbnail and a preview of the whole photo.
const String& Thumbnail() {
  static const String bytes = PlainJpeg(160, 120, 1);
  return bytes;
}
const String& Preview() {
  static const String bytes = PlainJpeg(200, 150, 2);
  return bytes;
}

void WithThumbnail(TTiffBuilder& t, int ifd0, uint32_t At) {
  const int ifd1 = t.AddIfd();
  t.Short(ifd1, 259, 6);
  t.Long(ifd1, 513, At);
  t.Long(ifd1, 514, uint32_t(Thumbnail().size()));
  t.Next(ifd0, ifd1);
  t.Trailer(Thumbnail());
}

struct TShape {
  const char* Name;
  std::function<String()> Segments;
  std::vector<String> Pictures;  // embedded in the source, in none of the outputs
  bool Iptc;                     // the IPTC block stays
};

std::vector<TShape> Shapes() {
  const auto photoshop = [] {
    return exiftest::PhotoshopApp13({
        exiftest::PhotoshopResource(
            0x0404, exiftest::IptcDataset(2, 5, "Kept title") + exiftest::IptcDataset(2, 202, Preview())),
        exiftest::PhotoshopResource(0x040C, exiftest::PhotoshopThumbnail(Thumbnail(), 160, 120)),
        exiftest::PhotoshopResource(0x0409, exiftest::PhotoshopThumbnail(Preview(), 200, 150)),
    });
  };
  const auto plainExif = [] { return exiftest::ExifApp1(ExifTiff([](TTiffBuilder&, int, uint32_t) {})); };
  return {
      {"Photoshop's thumbnails", [=] { return plainExif() + photoshop(); }, {Thumbnail(), Preview()}, true},
      {"Photoshop's thumbnails without EXIF", photoshop, {Thumbnail(), Preview()}, true},
      {"an EXIF thumbnail behind XMP",
       [] {
         const String xmp = exiftest::XmpApp1(
             "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
             "<rdf:Description xmlns:exif='http://ns.adobe.com/exif/1.0/' exif:PixelXDimension='500' "
             "exif:PixelYDimension='375'/></rdf:RDF></x:xmpmeta>");
         return xmp + exiftest::ExifApp1(
                          ExifTiff([](TTiffBuilder& t, int ifd0, uint32_t At) { WithThumbnail(t, ifd0, At); }));
       },
       {Thumbnail()},
       false},
      {"a SubIFDs preview",
       [] {
         return exiftest::ExifApp1(ExifTiff([](TTiffBuilder& t, int ifd0, uint32_t At) {
           const int sub = t.AddIfd();
           t.Link(ifd0, 330, sub);
           t.Long(sub, 254, 1);
           t.Short(sub, 256, 200);
           t.Short(sub, 257, 150);
           t.Short(sub, 259, 6);
           t.Long(sub, 513, At);
           t.Long(sub, 514, uint32_t(Preview().size()));
           t.Trailer(Preview());
         }));
       },
       {Preview()},
       false},
  };
}

class PipelineCropMetadata : public TImgViewTest, public TQuietRoadHost {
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

  // The centred 120 x 120 crop of Source on the road asked for, with the
  // default output settings (the EXIF and IPTC data kept).
  void Crop(const String& Source, const String& Target, bool Lossless) {
    TOptionsInfo o;
    o.UseCrop = true;
    o.CropLossless = Lossless;
    o.CropW = o.CropH = kCrop;
    TConvertSwitches switches;
    switches.AdvancedOptions = true;
    switches.AskOverwrite = false;
    TConvertJob job = MakeConvertJob(ofJPEG, TIOParas(), o, switches);
    job.Lossless = Lossless;
    LastKind = 0;
    ASSERT_TRUE(Road->ConvertFile(job, Source, Target, false, nullptr, nullptr));
    ASSERT_EQ(LastKind, crNewFile) << LastStatus;
  }

  // The program's reader finds the crop, no picture of the source and no
  // size of it.
  void CheckOwnReader(const TShape& Shape, const String& Out) {
    const String bytes = exiftest::ReadFile(Out);
    for (const String& picture : Shape.Pictures)
      EXPECT_EQ(bytes.find(picture.substr(picture.size() / 2, 200)), String::npos)
          << "a picture of the source is in the file";
    TImgIO io;
    io.LoadFromFile(Out);
    ASSERT_FALSE(io.AbortFlag);
    EXPECT_EQ(io.IEBitmap()->Width(), kCrop);
    EXPECT_EQ(io.IEBitmap()->Height(), kCrop);
    const TIOParamsVals& p = io.Params();
    EXPECT_TRUE(!p.EXIFThumbnail || p.EXIFThumbnail->IsEmpty());
    if (p.HasEXIFData) {
      EXPECT_EQ(p.EXIFMake, "Kept camera");
      EXPECT_EQ(p.EXIFImageWidth, kCrop);
      EXPECT_EQ(p.EXIFImageHeight, kCrop);
    }
    if (Shape.Iptc) {
      EXPECT_EQ(p.IPTCInfo.Count(), 1) << "the IPTC block stays";
    }
  }

  std::unique_ptr<TConvertRoad> Road;
  TIETempDir Dir;
  TGuardedRecorder Guard;
};

TEST_F(PipelineCropMetadata, TheReEncodingCropKeepsNoPictureOfTheSource) {
  int n = 0;
  for (const TShape& shape : Shapes()) {
    SCOPED_TRACE(shape.Name);
    const String source = Dir.File("s" + std::to_string(n) + ".jpg"), out = Dir.File("c" + std::to_string(n) + ".jpg");
    ++n;
    exiftest::WriteFile(source, Photo(shape.Segments()));
    Crop(source, out, false);
    CheckOwnReader(shape, out);
  }
}

class PipelineXcheckCropMetadata : public PipelineCropMetadata {};

// exiftool's lines of a file ("[group] tag: value"): every tag, its
// validation and its warnings.
std::vector<std::string> ExiftoolLines(const std::string& Path) {
  std::vector<std::string> lines;
  std::istringstream text(ToolText({"exiftool", "-a", "-G1", "-s", "-n", "-all", "-validate", "-warning", Path}));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

std::string TagOf(const std::string& Line) {
  const size_t close = Line.find(']'), colon = Line.find(':');
  if (close == std::string::npos || colon == std::string::npos || colon < close) return std::string();
  std::string tag = Line.substr(close + 1, colon - close - 1);
  tag.erase(0, tag.find_first_not_of(' '));
  tag.erase(tag.find_last_not_of(' ') + 1);
  return tag;
}

std::string ValueOf(const std::string& Line) {
  const size_t colon = Line.find(':');
  return colon == std::string::npos ? std::string() : Line.substr(colon + 2);
}

TEST_F(PipelineXcheckCropMetadata, BothRoadsKeepNoPictureOrSizeOfTheSource) {
  IE_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl");
  IE_REQUIRE_TOOL("jpegtran", "libjpeg-turbo-progs");
  int n = 0;
  for (const TShape& shape : Shapes()) {
    SCOPED_TRACE(shape.Name);
    const String source = Dir.File("s" + std::to_string(n++) + ".jpg");
    exiftest::WriteFile(source, Photo(shape.Segments()));
    // The source shows what the outputs must not.
    bool embedded = false;
    for (const std::string& line : ExiftoolLines(source)) {
      const std::string tag = TagOf(line);
      embedded = embedded || tag == "ThumbnailImage" || tag == "PhotoshopThumbnail" || tag == "PreviewImage" ||
                 tag == "JpgFromRaw" || tag == "OtherImage";
    }
    ASSERT_TRUE(embedded);
    std::vector<std::string> before;
    for (const std::string& line : ExiftoolLines(source))
      if (line.find("Warning") != std::string::npos) before.push_back(ValueOf(line));
    for (const bool lossless : {false, true}) {
      SCOPED_TRACE(lossless ? "lossless" : "re-encoded");
      const String out = Dir.File("c" + std::to_string(n++) + ".jpg");
      Crop(source, out, lossless);
      CheckOwnReader(shape, out);
      for (const std::string& line : ExiftoolLines(out)) {
        const std::string tag = TagOf(line), value = ValueOf(line);
        EXPECT_EQ(tag.find("Thumbnail"), std::string::npos) << line;
        EXPECT_EQ(tag.find("Preview"), std::string::npos) << line;
        EXPECT_EQ(tag.find("JpgFromRaw"), std::string::npos) << line;
        EXPECT_EQ(tag.find("OtherImage"), std::string::npos) << line;
        EXPECT_TRUE(value != "500" && value != "375" && value.find("500x375") == std::string::npos &&
                    value.find("500 375") == std::string::npos)
            << "a size of the source: " << line;
        if (tag.find("Warning") != std::string::npos) {
          EXPECT_NE(std::find(before.begin(), before.end(), value), before.end()) << "new: " << line;
        }
      }
      EXPECT_EQ(ExifTag(out, "ImageWidth") + " " + ExifTag(out, "ImageHeight"), "120 120");
      if (shape.Iptc) {
        EXPECT_EQ(ExifTag(out, "IPTC:ObjectName"), "Kept title");
      }
    }
  }
}

}  // namespace
