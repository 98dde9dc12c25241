// The resolution a crop to a print size, or the resolution option, sets is
// what the JPEG written tells, on both crop roads, whatever headers of the
// source told one: an EXIF block without resolution entries gets them (and
// stays valid), one with them has them rewritten, a JFIF header has its
// density rewritten. A road that sets none writes the resolution as the
// source told it, and every Photoshop segment of the source is kept. Read
// back with exiftool and identify.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch/convert_testing.h"
#include "app/batch/convertroad.h"
#include "app/batch/outputformat.h"
#include "app/settings/commonclass.h"
#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/io/core/testsupport/xcheck.h"
#include "imaging/io/metadata/exif_testing.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/views/view/imgview_testing.h"
#include "platform/rtl/streams.h"

namespace {

using exiftest::TTiffBuilder;

// 6 x 4 in of the 640 x 400 picture is 600 x 400 pixels at 100 dpi.
constexpr int32_t kW = 640, kH = 400;

// A JPEG of the picture with a JFIF header of 96 dpi and nothing else.
String JfifJpeg() {
  TImgIO io;
  io.IEBitmap()->Allocate(kW, kH, TIEPixelFormat::ie24RGB);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x)
      *io.IEBitmap()->PixelRGB(x, y) = TRGB{uint8_t(x * 5), uint8_t(y * 3), uint8_t(x ^ y)};
  io.Params().JPEGMetadata = TIEJPEGMetadata::jmNone;
  io.Params().SetDpiX(96);
  io.Params().SetDpiY(96);
  TMemoryStream s;
  io.SaveJPEGStream(&s);
  return String(static_cast<const char*>(s.Memory()), size_t(s.Size()));
}

// The picture coded as Space with no header but the encoder's Adobe
// header, as editors write RGB and CMYK files.
String CodedJpeg(TIEJPEGColorSpace Space) {
  TImgIO io;
  io.IEBitmap()->Allocate(kW, kH, TIEPixelFormat::ie24RGB);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) *io.IEBitmap()->PixelRGB(x, y) = TRGB{uint8_t(x * 5), uint8_t(y * 3), 90};
  io.Params().JPEGMetadata = TIEJPEGMetadata::jmNone;
  io.Params().JPEGColorSpace = Space;
  TMemoryStream s;
  io.SaveJPEGStream(&s);
  String jpeg(static_cast<const char*>(s.Memory()), size_t(s.Size()));
  if (jpeg.compare(2, 2, "\xFF\xE0") == 0) jpeg.erase(2, 2 + ((size_t(uint8_t(jpeg[4])) << 8) | uint8_t(jpeg[5])));
  return jpeg;
}

String Segment(uint8_t Marker, const String& Payload) {
  const size_t n = Payload.size() + 2;
  return String{'\xFF', char(Marker), char(n >> 8), char(n & 0xFF)} + Payload;
}

// An EXIF block whose IFD0 holds Make and, with Resolution, 72 dpi; or no
// entries at all.
String ExifBlock(bool Resolution, bool Entries) {
  TTiffBuilder t(false);
  const int ifd0 = t.AddIfd();
  if (Entries) t.Ascii(ifd0, 0x010F, "Kept camera");
  if (Resolution) {
    t.Rational(ifd0, 282, 72, 1);
    t.Rational(ifd0, 283, 72, 1);
    t.Short(ifd0, 296, 2);
  }
  return Segment(0xE1, String("Exif\0\0", 6) + t.Build());
}

// The source's headers: JFIF first where it has one, as cameras and
// editors write both.
// A crop to the middle 320 x 200, lossless or re-encoded.
void CropTo320x200(TOptionsInfo& O, bool Lossless) {
  O.UseCrop = true;
  O.CropLossless = Lossless;
  O.CropUseXY = false;
  O.CropW = 320;
  O.CropH = 200;
}

struct TSource {
  const char* Name;
  bool Jfif;
  String Exif;  // the APP1 segment, or none
  const char* Make;
};

String SourceBytes(const TSource& S) {
  String jpeg = JfifJpeg();
  const size_t jfif = 2 + 2 + ((size_t(uint8_t(jpeg[4])) << 8) | uint8_t(jpeg[5]));
  const String head = S.Jfif ? jpeg.substr(2, jfif - 2) : String();
  return jpeg.substr(0, 2) + head + S.Exif + jpeg.substr(jfif);
}

// exiftool's lines "[group] tag: value" of the resolution tags (and of
// Extra), its validation and its warnings.
std::vector<std::string> ToolLines(const std::string& Path, const std::vector<std::string>& Extra = {}) {
  std::vector<std::string> lines;
  std::vector<std::string> argv = {"exiftool",  "-a",       "-G1",          "-s",           "-n",
                                   "-validate", "-warning", "-XResolution", "-YResolution", "-ResolutionUnit",
                                   "-Make"};
  for (const std::string& tag : Extra) argv.push_back("-" + tag);
  argv.push_back(Path);
  std::istringstream text(ToolText(argv));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

// The value of "[Group] Tag"; empty when exiftool did not print it.
std::string Value(const std::vector<std::string>& Lines, const std::string& Group, const std::string& Tag) {
  for (const std::string& line : Lines) {
    if (line.rfind("[" + Group + "]", 0) != 0) continue;
    const size_t colon = line.find(" : ");
    std::string tag = line.substr(Group.size() + 2, colon - Group.size() - 2);
    tag.erase(0, tag.find_first_not_of(' '));
    tag.erase(tag.find_last_not_of(' ') + 1);
    if (tag == Tag && colon != std::string::npos) return line.substr(colon + 3);
  }
  return std::string();
}

std::vector<std::string> Warnings(const std::vector<std::string>& Lines) {
  std::vector<std::string> warnings;
  for (const std::string& line : Lines)
    if (line.find(" Warning ") != std::string::npos) warnings.push_back(line.substr(line.find(" : ") + 3));
  return warnings;
}

// exiftool's resolution of Group in Lines: its X and Y and unit.
std::string Told(const std::vector<std::string>& Lines, const std::string& Group) {
  const std::string unit = Group == "Photoshop" ? "DisplayedUnitsX" : "ResolutionUnit";
  return Value(Lines, Group, "XResolution") + " x " + Value(Lines, Group, "YResolution") + " " +
         Value(Lines, Group, unit);
}

class PipelineXcheckCropResolution : public TImgViewTest, public TQuietRoadHost {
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

  void Convert(const String& Source, const String& Target, const TOptionsInfo& O, bool Lossless, bool Advanced = true,
               int32_t Format = ofJPEG) {
    TConvertSwitches switches;
    switches.AdvancedOptions = Advanced;
    switches.AskOverwrite = false;
    TConvertJob job = MakeConvertJob(Format, TIOParas(), O, switches);
    ASSERT_EQ(job.Lossless, Lossless);
    LastKind = 0;
    ASSERT_TRUE(Road->ConvertFile(job, Source, Target, false, nullptr, nullptr));
    ASSERT_EQ(LastKind, crNewFile) << LastStatus;
  }

  std::unique_ptr<TConvertRoad> Road;
  TIETempDir Dir;
};

// The crop and resolution table: {EXIF with resolution, EXIF without
// resolution entries, JFIF only, JFIF and an EXIF block of no entries} x
// {the re-encoding crop, the lossless crop} x {a crop to 6 x 4 in, a pixel
// crop with the resolution set to 300 x 240}.
TEST_F(PipelineXcheckCropResolution, TheFileWrittenTellsTheResolutionTheRunSet) {
  IE_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl");
  IE_REQUIRE_TOOL("identify", "imagemagick");
  IE_REQUIRE_TOOL("jpegtran", "libjpeg-turbo-progs");
  const TSource sources[] = {
      {"EXIF with resolution", false, ExifBlock(true, true), "Kept camera"},
      {"EXIF without resolution entries", false, ExifBlock(false, true), "Kept camera"},
      {"JFIF only", true, String(), ""},
      {"JFIF and an EXIF block of no entries", true, ExifBlock(false, false), ""},
  };
  struct TRun {
    const char* Name;
    bool Print;
    int32_t X, Y, Width, Height;
  };
  const TRun runs[] = {{"6 x 4 in", true, 100, 100, 600, 400}, {"300 x 240 dpi", false, 300, 240, 320, 200}};
  int n = 0;
  for (const TSource& s : sources) {
    SCOPED_TRACE(s.Name);
    const String source = Dir.File("s" + std::to_string(n++) + ".jpg");
    exiftest::WriteFile(source, SourceBytes(s));
    const std::vector<std::string> before = Warnings(ToolLines(source));
    for (const TRun& r : runs)
      for (const bool lossless : {false, true}) {
        SCOPED_TRACE(std::string(r.Name) + (lossless ? ", lossless" : ", re-encoded"));
        TOptionsInfo o;
        o.UseCrop = true;
        o.CropLossless = lossless;
        if (r.Print) {
          o.CropMethod = 1;
          o.CropPW = "6";
          o.CropPH = "4";
          o.CropUnit = 0;
        } else {
          o.CropUseXY = false;
          o.CropW = r.Width;
          o.CropH = r.Height;
          o.UseDPI = true;
          o.DPIX = r.X;
          o.DPIY = r.Y;
        }
        const String out = Dir.File("c" + std::to_string(n++) + ".jpg");
        Convert(source, out, o, lossless);
        EXPECT_EQ(Identify(out), "JPEG " + std::to_string(r.Width) + " " + std::to_string(r.Height));
        EXPECT_EQ(ToolText({"identify", "-format", "%x %y %U", out}),
                  std::to_string(r.X) + " " + std::to_string(r.Y) + " PixelsPerInch");
        const std::vector<std::string> lines = ToolLines(out);
        const bool exif = !s.Exif.empty();
        // The EXIF block, where the source had one, and the JFIF header,
        // where the file has one, tell the run's resolution.
        EXPECT_EQ(Value(lines, "IFD0", "XResolution"), exif ? std::to_string(r.X) : "");
        EXPECT_EQ(Value(lines, "IFD0", "YResolution"), exif ? std::to_string(r.Y) : "");
        EXPECT_EQ(Value(lines, "IFD0", "ResolutionUnit"), exif ? "2" : "");
        if (!exif) {
          EXPECT_EQ(Value(lines, "JFIF", "XResolution"), std::to_string(r.X));
        }
        if (!Value(lines, "JFIF", "XResolution").empty()) {
          EXPECT_EQ(Value(lines, "JFIF", "XResolution"), std::to_string(r.X));
          EXPECT_EQ(Value(lines, "JFIF", "YResolution"), std::to_string(r.Y));
          EXPECT_EQ(Value(lines, "JFIF", "ResolutionUnit"), "1");
        }
        EXPECT_EQ(Value(lines, "IFD0", "Make"), s.Make);
        // No warning the source did not have; those of the missing
        // resolution went.
        for (const std::string& w : Warnings(lines)) {
          EXPECT_NE(std::find(before.begin(), before.end(), w), before.end()) << "new: " << w;
          EXPECT_EQ(w.find("Resolution"), std::string::npos) << w;
        }
      }
  }
}

// An EXIF block whose IFD0 holds what Fill puts there.
String ExifOf(const std::function<void(TTiffBuilder&, int)>& Fill) {
  TTiffBuilder t(false);
  Fill(t, t.AddIfd());
  return Segment(0xE1, String("Exif\0\0", 6) + t.Build());
}

// The resolution table: a source's EXIF block telling {centimetres without
// values, centimetres with values, centimetres with values of a wrong type,
// inches, values without a unit, centimetres in a block one segment cannot
// hold grown} through {both crop roads to 6 x 4 in, the plain road with the
// resolution set, a plain copy}: identify and exiftool read the run's
// resolution in inches; a copy keeps the block's own entries, whether they
// told one or none.
// The full block's unit becomes inches and a JFIF header carries the
// values; the row is a plain "Done" throughout.
TEST_F(PipelineXcheckCropResolution, ThePrintSizeTheRunSetIsReadInEveryUnit) {
  IE_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl");
  IE_REQUIRE_TOOL("identify", "imagemagick");
  IE_REQUIRE_TOOL("jpegtran", "libjpeg-turbo-progs");
  const auto make = [](TTiffBuilder& t, int d) { t.Ascii(d, 0x010F, "Kept camera"); };
  const auto values = [](TTiffBuilder& t, int d, uint32_t V) {
    t.Rational(d, 282, V, 1);
    t.Rational(d, 283, V, 1);
  };
  const struct {
    const char* Name;
    String Exif;
    bool Room;
  } sources[] = {
      {"centimetres without values", ExifOf([&](TTiffBuilder& t, int d) {
         make(t, d);
         t.Short(d, 296, 3);
       }),
       true},
      {"centimetres with values", ExifOf([&](TTiffBuilder& t, int d) {
         make(t, d);
         values(t, d, 100);
         t.Short(d, 296, 3);
       }),
       true},
      {"centimetres with values of a wrong type", ExifOf([&](TTiffBuilder& t, int d) {
         make(t, d);
         t.Ascii(d, 282, "100");
         t.Ascii(d, 283, "100");
         t.Short(d, 296, 3);
       }),
       true},
      {"inches", ExifOf([&](TTiffBuilder& t, int d) {
         make(t, d);
         values(t, d, 72);
         t.Short(d, 296, 2);
       }),
       true},
      {"no unit", ExifOf([&](TTiffBuilder& t, int d) {
         make(t, d);
         values(t, d, 72);
       }),
       true},
      {"a block that cannot grow", ExifOf([&](TTiffBuilder& t, int d) {
         t.Ascii(d, 0x010E, String(65459, 'd'));
         make(t, d);
         t.Short(d, 296, 3);
       }),
       false},
  };
  // The full block's payload in one segment, and past it with the two
  // values and their directory written anew.
  const size_t full = sources[5].Exif.size() - 4;
  ASSERT_LE(full, 65533u);
  ASSERT_GT(full + 2 + 12 * 5 + 4 + 16, 65533u);
  enum TRoad { rCrop, rLossless, rResolution, rCopy };
  int n = 0;
  for (const auto& s : sources) {
    SCOPED_TRACE(s.Name);
    const String source = Dir.File("u" + std::to_string(n++) + ".jpg");
    exiftest::WriteFile(source, SourceBytes({s.Name, false, s.Exif, "Kept camera"}));
    const std::vector<std::string> sourceLines = ToolLines(source), before = Warnings(sourceLines);
    for (const TRoad road : {rCrop, rLossless, rResolution, rCopy}) {
      SCOPED_TRACE(road);
      TOptionsInfo o;
      int32_t x = 100, y = 100, w = 600, h = 400;
      if (road == rCrop || road == rLossless) {
        o.UseCrop = true;
        o.CropLossless = road == rLossless;
        o.CropMethod = 1;
        o.CropPW = "6";
        o.CropPH = "4";
        o.CropUnit = 0;
      } else {
        o.UseDPI = road == rResolution;
        o.DPIX = x = 300;
        o.DPIY = y = 240;
        w = kW;
      }
      const String out = Dir.File("u" + std::to_string(n++) + ".jpg");
      Convert(source, out, o, road == rLossless, road != rCopy);
      EXPECT_EQ(LastStatus, std::to_string(ctDone));
      EXPECT_EQ(Identify(out), "JPEG " + std::to_string(w) + " " + std::to_string(h));
      const std::vector<std::string> lines = ToolLines(out);
      if (road == rCopy) {
        // A copy keeps the entries as they are, whether they tell the
        // resolution read or none.
        EXPECT_EQ(Told(lines, "IFD0"), Told(sourceLines, "IFD0"));
        EXPECT_EQ(Value(lines, "IFD0", "Make"), "Kept camera");
        continue;
      }
      EXPECT_EQ(ToolText({"identify", "-format", "%x %y %U", out}),
                std::to_string(x) + " " + std::to_string(y) + " PixelsPerInch");
      EXPECT_EQ(Value(lines, "IFD0", "ResolutionUnit"), "2");
      EXPECT_EQ(Value(lines, "IFD0", "XResolution"), s.Room ? std::to_string(x) : "");
      EXPECT_EQ(Value(lines, "IFD0", "YResolution"), s.Room ? std::to_string(y) : "");
      if (!s.Room) {
        EXPECT_EQ(Value(lines, "JFIF", "XResolution"), std::to_string(x));
      }
      if (!Value(lines, "JFIF", "XResolution").empty()) {
        EXPECT_EQ(Value(lines, "JFIF", "XResolution"), std::to_string(x));
        EXPECT_EQ(Value(lines, "JFIF", "YResolution"), std::to_string(y));
        EXPECT_EQ(Value(lines, "JFIF", "ResolutionUnit"), "1");
      }
      EXPECT_EQ(Value(lines, "IFD0", "Make"), "Kept camera");
      for (const std::string& warning : Warnings(lines))
        EXPECT_NE(std::find(before.begin(), before.end(), warning), before.end()) << "new: " << warning;
    }
  }
}

// A Photoshop resource list (APP13) of a keyword and a resolution of Dpi
// shown in Unit (1 inches, 2 centimetres); its values count per inch.
String PhotoshopBlock(uint32_t Dpi, uint16_t Unit) {
  const auto resource = [](uint16_t Id, const String& Data) {
    const size_t n = Data.size();
    return String("8BIM") + String{char(Id >> 8), char(Id), 0, 0, char(n >> 24), char(n >> 16), char(n >> 8), char(n)} +
           Data + (n % 2 ? String(1, '\0') : String());
  };
  const String fixed{char(Dpi >> 8), char(Dpi), 0, 0};
  const String units{0, char(Unit), 0, char(Unit)};
  return Segment(0xED, String("Photoshop 3.0\0", 14) + resource(0x0404, String("\x1C\x02\x19\x00\x02kw", 7)) +
                           resource(0x03ED, fixed + units + fixed + units));
}

// The Photoshop table: a source whose Photoshop resources tell {72 dpi in
// inches beside EXIF, 96 dpi shown in centimetres beside EXIF, 72 dpi in
// inches beside a JFIF header alone} through {the re-encoding crop, the
// lossless crop (a pixel crop with the resolution set to 300 x 240), the
// plain road with the resolution set to 320 x 400}: identify and exiftool's
// EXIF, JFIF and Photoshop groups all read the run's resolution, the
// resources keep their units and the keyword beside them.
TEST_F(PipelineXcheckCropResolution, APhotoshopResolutionTellsTheRunsResolution) {
  IE_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl");
  IE_REQUIRE_TOOL("identify", "imagemagick");
  IE_REQUIRE_TOOL("jpegtran", "libjpeg-turbo-progs");
  const struct {
    const char* Name;
    bool Jfif, Exif;
    uint32_t Dpi;
    uint16_t Unit;
  } sources[] = {{"inches beside EXIF", true, true, 72, 1},
                 {"centimetres beside EXIF", false, true, 96, 2},
                 {"inches beside JFIF", true, false, 72, 1}};
  enum TRoad { rCrop, rLossless, rPlain };
  int n = 0;
  for (const auto& s : sources) {
    SCOPED_TRACE(s.Name);
    const String source = Dir.File("p" + std::to_string(n++) + ".jpg");
    const String exif = s.Exif ? ExifBlock(true, true) : String();
    exiftest::WriteFile(source, SourceBytes({s.Name, s.Jfif, exif + PhotoshopBlock(s.Dpi, s.Unit), ""}));
    const std::vector<std::string> read = ToolLines(source), before = Warnings(read);
    ASSERT_EQ(Value(read, "Photoshop", "XResolution"), std::to_string(s.Dpi));
    for (const TRoad road : {rCrop, rLossless, rPlain}) {
      SCOPED_TRACE(road);
      TOptionsInfo o;
      o.UseDPI = true;
      o.DPIX = road == rPlain ? 320 : 300;
      o.DPIY = road == rPlain ? 400 : 240;
      if (road != rPlain) CropTo320x200(o, road == rLossless);
      const String out = Dir.File("p" + std::to_string(n++) + ".jpg");
      Convert(source, out, o, road == rLossless);
      EXPECT_EQ(LastStatus, std::to_string(ctDone));
      const std::string x = std::to_string(o.DPIX), y = std::to_string(o.DPIY);
      EXPECT_EQ(ToolText({"identify", "-format", "%x %y %U", out}), x + " " + y + " PixelsPerInch");
      const std::vector<std::string> lines = ToolLines(out, {"DisplayedUnitsX", "DisplayedUnitsY", "Keywords"});
      EXPECT_EQ(Value(lines, "Photoshop", "XResolution"), x);
      EXPECT_EQ(Value(lines, "Photoshop", "YResolution"), y);
      EXPECT_EQ(Value(lines, "Photoshop", "DisplayedUnitsX"), std::to_string(s.Unit));
      EXPECT_EQ(Value(lines, "Photoshop", "DisplayedUnitsY"), std::to_string(s.Unit));
      EXPECT_EQ(Value(lines, "IPTC", "Keywords"), "kw");
      EXPECT_EQ(Value(lines, "IFD0", "XResolution"), s.Exif ? x : "");
      EXPECT_EQ(Value(lines, "IFD0", "YResolution"), s.Exif ? y : "");
      if (!s.Exif) {
        EXPECT_EQ(Value(lines, "JFIF", "XResolution"), x);
      }
      if (!Value(lines, "JFIF", "XResolution").empty()) {
        EXPECT_EQ(Value(lines, "JFIF", "XResolution"), x);
        EXPECT_EQ(Value(lines, "JFIF", "YResolution"), y);
      }
      for (const std::string& warning : Warnings(lines))
        EXPECT_NE(std::find(before.begin(), before.end(), warning), before.end()) << "new: " << warning;
    }
  }
}

// The source's JFIF header with units Unit and densities X x Y.
String WithJfif(const String& Jpeg, uint8_t Unit, uint16_t X, uint16_t Y) {
  String j = Jpeg;
  j[13] = char(Unit);
  j[14] = char(X >> 8), j[15] = char(X);
  j[16] = char(Y >> 8), j[17] = char(Y);
  return j;
}

// An EXIF block whose IFD0 holds Make, XResolution and YResolution of Type
// (their values' bytes in the builder's order) and, when Unit is not 0,
// a ResolutionUnit.
String ExifTyped(uint16_t Type, const std::function<String(const exiftest::TOrder&)>& X,
                 const std::function<String(const exiftest::TOrder&)>& Y, uint16_t Unit) {
  TTiffBuilder t(false);
  const int d = t.AddIfd();
  t.Ascii(d, 0x010F, "Kept camera");
  t.Add(d, 282, Type, 1, X(t.O));
  t.Add(d, 283, Type, 1, Y(t.O));
  if (Unit != 0) t.Short(d, 296, Unit);
  return Segment(0xE1, String("Exif\0\0", 6) + t.Build());
}

// exiftool's lines (-a -G1 -s -n) of Path's EXIF, JFIF, Photoshop and IPTC
// groups.
std::vector<std::string> GroupLines(const std::string& Path) {
  std::istringstream text(
      ToolText({"exiftool", "-a", "-G1", "-s", "-n", "-EXIF:all", "-JFIF:all", "-Photoshop:all", "-IPTC:all", Path}));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

// The lines of Lines in Group.
std::vector<std::string> InGroup(const std::vector<std::string>& Lines, const std::string& Group) {
  std::vector<std::string> in;
  for (const std::string& line : Lines)
    if (line.rfind("[" + Group + "]", 0) == 0) in.push_back(line);
  return in;
}

// A source of the resolution tables.
struct TNamedSource {
  const char* Name;
  String File;
};

// The kodak photo whose JFIF header tells 72 dpi and EXIF 216.
const std::string kDc210 = std::string(PROJECT_TESTDATA_DIR) + "/metadata/dc210_jfif72_exif216.jpg";

// Sources telling a resolution in headers that agree, that disagree (JFIF in
// inches or centimetres beside EXIF, EXIF beside Photoshop, a JFIF aspect
// ratio beside EXIF, a camera's JFIF beside its EXIF), in EXIF of every type
// a number is stored in, of a RATIONAL past 2^31, of no absolute unit, or in
// Photoshop alone, or telling none (a JFIF aspect ratio, no header at all).
std::vector<TNamedSource> ResolutionSources() {
  using exiftest::TOrder;
  const auto rational = [](uint32_t N, uint32_t D) { return [=](const TOrder& o) { return o.Rational(N, D); }; };
  const auto short16 = [](uint16_t V) { return [=](const TOrder& o) { return o.U16(V) + String(2, '\0'); }; };
  const auto long32 = [](uint32_t V) { return [=](const TOrder& o) { return o.U32(V); }; };
  const auto exif150 = [&](uint16_t Unit) { return ExifTyped(5, rational(150, 1), rational(150, 1), Unit); };
  const String jpeg = JfifJpeg();
  const String noJfif = SourceBytes({"", false, String(), ""});
  const auto withSegments = [](const String& J, const String& Segments) {
    return J.substr(0, 20) + Segments + J.substr(20);
  };
  const auto bare = [&](const String& Segments) { return noJfif.substr(0, 2) + Segments + noJfif.substr(2); };
  return {
      {"JFIF 96 dpi beside EXIF 150", withSegments(WithJfif(jpeg, 1, 96, 96), exif150(2))},
      {"JFIF 40 dpcm beside EXIF 150", withSegments(WithJfif(jpeg, 2, 40, 40), exif150(2))},
      {"EXIF 150 beside Photoshop 200", bare(exif150(2) + PhotoshopBlock(200, 1))},
      {"a JFIF aspect ratio beside EXIF 150", withSegments(WithJfif(jpeg, 0, 1, 1), exif150(2))},
      {"a camera's JFIF 72 beside its EXIF 216", exiftest::ReadFile(kDc210)},
      {"no header at all", noJfif},
      {"a fractional EXIF RATIONAL", bare(ExifTyped(5, rational(439999974, 10000000), rational(29999, 100), 2))},
      {"EXIF SRATIONAL", bare(ExifTyped(10, rational(600, 2), rational(600, 2), 2))},
      {"EXIF SHORT", bare(ExifTyped(3, short16(72), short16(72), 2))},
      {"EXIF LONG", bare(ExifTyped(4, long32(150), long32(150), 0))},
      {"EXIF SSHORT", bare(ExifTyped(8, short16(96), short16(96), 2))},
      {"EXIF SLONG in centimetres", bare(ExifTyped(9, long32(118), long32(118), 3))},
      {"EXIF of the IFD type", bare(ExifTyped(13, long32(150), long32(150), 2))},
      {"EXIF RATIONAL past 2^31",
       bare(ExifTyped(5, rational(2400000000u, 10000000), rational(2400000000u, 10000000), 2))},
      {"EXIF of no absolute unit beside Photoshop", bare(exif150(1) + PhotoshopBlock(200, 1))},
      {"JFIF in centimetres", WithJfif(jpeg, 2, 118, 118)},
      {"JFIF in inches", WithJfif(jpeg, 1, 96, 96)},
      {"Photoshop alone", bare(PhotoshopBlock(200, 1))},
      {"Photoshop beside a JFIF aspect ratio", withSegments(WithJfif(jpeg, 0, 1, 1), PhotoshopBlock(150, 2))},
      {"all three alike", withSegments(WithJfif(jpeg, 1, 72, 72), ExifBlock(true, true) + PhotoshopBlock(72, 1))},
      {"a JFIF aspect ratio alone", WithJfif(jpeg, 0, 100, 100)},
      {"samples coded as RGB, no header", CodedJpeg(TIEJPEGColorSpace::jcRGB)},
      {"Adobe CMYK, no header", CodedJpeg(TIEJPEGColorSpace::jcCMYK)},
      {"samples coded as RGB beside EXIF 150",
       String("\xFF\xD8", 2) + exif150(2) + CodedJpeg(TIEJPEGColorSpace::jcRGB).substr(2)},
  };
}

// Lines without the picture's sizes, which a crop makes the cut's.
std::vector<std::string> WithoutSizes(std::vector<std::string> Lines) {
  std::erase_if(Lines, [](const std::string& Line) {
    for (const char* size : {"] ImageWidth ", "] ImageHeight ", "] ExifImageWidth ", "] ExifImageHeight "})
      if (Line.find(size) != std::string::npos) return true;
    return false;
  });
  return Lines;
}

// The middle half of the picture in each direction, lossless or re-encoded.
void CropToHalf(TOptionsInfo& O, TImgIO& Read, bool Lossless) {
  O.UseCrop = true;
  O.CropLossless = Lossless;
  O.CropUseXY = false;
  O.CropW = Read.Params().Width / 2;
  O.CropH = Read.Params().Height / 2;
}

// The resolution table on the roads that set none, through {a plain copy,
// the re-encoding crop, the lossless crop}: exiftool reads the file's EXIF,
// JFIF, Photoshop and IPTC groups as the source's (but the sizes of a cut),
// each header as stored; where the source had no JFIF header the file has
// none or one that tells none (units 0, 1 x 1); the program reads the
// source's resolution back.
TEST_F(PipelineXcheckCropResolution, ARoadThatSetsNoResolutionWritesItAsTheSourceToldIt) {
  IE_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl");
  IE_REQUIRE_TOOL("jpegtran", "libjpeg-turbo-progs");
  IE_REQUIRE_SAMPLE(kDc210);
  const std::vector<std::string> noneTold = {
      "[JFIF]          JFIFVersion                     : 1 1", "[JFIF]          ResolutionUnit                  : 0",
      "[JFIF]          XResolution                     : 1", "[JFIF]          YResolution                     : 1"};
  enum TRoad { rCopy, rCrop, rLossless };
  int n = 0;
  for (const TNamedSource& s : ResolutionSources()) {
    SCOPED_TRACE(s.Name);
    const String source = Dir.File("t" + std::to_string(n++) + ".jpg");
    exiftest::WriteFile(source, s.File);
    const std::vector<std::string> before = WithoutSizes(GroupLines(source)), had = Warnings(ToolLines(source));
    TImgIO read;
    read.ReadParamsFromFile(source);
    ASSERT_FALSE(read.AbortFlag);
    for (const TRoad road : {rCopy, rCrop, rLossless}) {
      SCOPED_TRACE(road);
      TOptionsInfo o;
      if (road != rCopy) CropToHalf(o, read, road == rLossless);
      const String out = Dir.File("t" + std::to_string(n++) + ".jpg");
      Convert(source, out, o, road == rLossless, road != rCopy);
      EXPECT_EQ(LastStatus, std::to_string(ctDone));
      const std::vector<std::string> lines = WithoutSizes(GroupLines(out));
      for (const char* group : {"IFD0", "ExifIFD", "Photoshop", "IPTC"}) {
        EXPECT_EQ(InGroup(lines, group), InGroup(before, group)) << group;
      }
      if (InGroup(before, "JFIF").empty() && !InGroup(lines, "JFIF").empty()) {
        EXPECT_EQ(InGroup(lines, "JFIF"), noneTold);
      } else {
        EXPECT_EQ(InGroup(lines, "JFIF"), InGroup(before, "JFIF"));
      }
      TImgIO back;
      back.ReadParamsFromFile(out);
      EXPECT_EQ(back.Params().DpiX, read.Params().DpiX);
      EXPECT_EQ(back.Params().DpiY, read.Params().DpiY);
      for (const std::string& warning : Warnings(ToolLines(out)))
        EXPECT_NE(std::find(had.begin(), had.end(), warning), had.end()) << "new: " << warning;
    }
  }
}

// The same table through the roads that set a resolution {the plain road at
// 320 x 400 dpi, the re-encoding crop at 300 x 240, the lossless crop to a
// print size}: identify reads the run's resolution, and every resolution
// header the file has (IFD0's, where the source had an EXIF block or where
// no JFIF header may go on its samples; JFIF; every Photoshop resource)
// tells that one value in inches, the JFIF or EXIF one at least.
TEST_F(PipelineXcheckCropResolution, ARoadThatSetsAResolutionWritesItInEveryHeader) {
  IE_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl");
  IE_REQUIRE_TOOL("identify", "imagemagick");
  IE_REQUIRE_TOOL("jpegtran", "libjpeg-turbo-progs");
  IE_REQUIRE_SAMPLE(kDc210);
  enum TRoad { rPlain, rCrop, rPrintSize };
  int n = 0;
  for (const TNamedSource& s : ResolutionSources()) {
    SCOPED_TRACE(s.Name);
    const String source = Dir.File("d" + std::to_string(n++) + ".jpg");
    exiftest::WriteFile(source, s.File);
    const std::vector<std::string> had = Warnings(ToolLines(source));
    TImgIO read;
    read.ReadParamsFromFile(source);
    ASSERT_FALSE(read.AbortFlag);
    const bool exif = !Value(ToolLines(source), "IFD0", "Make").empty();
    for (const TRoad road : {rPlain, rCrop, rPrintSize}) {
      SCOPED_TRACE(road);
      TOptionsInfo o;
      int32_t x = road == rPlain ? 320 : 300, y = road == rPlain ? 400 : 240;
      if (road == rPrintSize) {
        // The largest square of the picture to 1 x 1 in: its side in dpi.
        o.UseCrop = true;
        o.CropLossless = true;
        o.CropMethod = 1;
        o.CropPW = "1";
        o.CropPH = "1";
        o.CropUnit = 0;
        x = y = std::min(read.Params().Width, read.Params().Height);
      } else {
        if (road == rCrop) CropToHalf(o, read, false);
        o.UseDPI = true;
        o.DPIX = x;
        o.DPIY = y;
      }
      const String out = Dir.File("d" + std::to_string(n++) + ".jpg");
      Convert(source, out, o, road == rPrintSize);
      EXPECT_EQ(LastStatus, std::to_string(ctDone));
      EXPECT_EQ(ToolText({"identify", "-format", "%x %y %U", out}),
                std::to_string(x) + " " + std::to_string(y) + " PixelsPerInch");
      const std::vector<std::string> lines = ToolLines(out, {"DisplayedUnitsX"});
      const std::string inches = std::to_string(x) + " x " + std::to_string(y) + " ";
      const bool jfif = !Value(lines, "JFIF", "ResolutionUnit").empty();
      EXPECT_EQ(Told(lines, "IFD0"), exif || !jfif ? inches + "2" : " x  ");
      if (jfif) {
        EXPECT_EQ(Told(lines, "JFIF"), inches + "1");
      }
      if (!Value(lines, "Photoshop", "XResolution").empty()) {
        EXPECT_EQ(Value(lines, "Photoshop", "XResolution") + " x " + Value(lines, "Photoshop", "YResolution") + " ",
                  inches);
      }
      for (const std::string& warning : Warnings(lines)) {
        EXPECT_NE(std::find(had.begin(), had.end(), warning), had.end()) << "new: " << warning;
      }
    }
  }
}

// A Photoshop resource of Id and Data.
String PhotoshopResource(uint16_t Id, const String& Data) {
  const size_t n = Data.size();
  return String("8BIM") + String{char(Id >> 8), char(Id), 0, 0, char(n >> 24), char(n >> 16), char(n >> 8), char(n)} +
         Data + (n % 2 ? String(1, '\0') : String());
}

// A resource list longer than a segment as its writers store it: full APP13
// segments, each with the list's header, cut wherever the bytes fall.
String FullSegments(const String& List) {
  String segments;
  for (size_t at = 14; at < List.size(); at += 65519)
    segments += Segment(0xED, List.substr(0, 14) + List.substr(at, 65519));
  return segments;
}

// exiftool's IPTC and Photoshop lines of Path ("[group] tag : value"),
// without those of Photoshop's thumbnail with Thumbnail false.
std::vector<std::string> IptcAndPhotoshop(const std::string& Path, bool Thumbnail) {
  std::istringstream text(ToolText({"exiftool", "-a", "-G1", "-s", "-IPTC:all", "-Photoshop:all", Path}));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);)
    if (Thumbnail || line.find("PhotoshopThumbnail") == std::string::npos) lines.push_back(line);
  return lines;
}

// exiftool's IPTC datasets of Path, one value a line, sorted (it joins a
// tag's values within one block, and a JPEG may hold several blocks), but
// the record version, which the TIFF form of the block opens with.
std::vector<std::string> IptcOf(const std::string& Path) {
  std::istringstream text(ToolText({"exiftool", "-a", "-s", "-sep", "|", "-IPTC:all", Path}));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) {
    const std::string tag = line.substr(0, line.find(' '));
    std::istringstream values(line.substr(std::min(line.find(" : ") + 3, line.size())));
    for (std::string value; tag != "ApplicationRecordVersion" && std::getline(values, value, '|');)
      lines.push_back(tag + ": " + value);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The segments table: two and three APP13 segments, each a whole resource
// list (IPTC in the first, in the second, in both, in the first and the
// third, a comment between two), one list continued over two and three
// full segments (IPTC with paths; large layer comps and XMP), and lists
// whose IPTC comes after a resource of each signature editors write but
// Photoshop's own, through {a plain copy, the re-encoding crop, the lossless
// crop}: the program reads every dataset of the source, every IPTC dataset
// and every resource exiftool reads of the source it reads of the file
// written, but Photoshop's thumbnail of each on a crop, and the program reads
// every dataset back; a TIFF written of the copy and of the re-encoding crop
// holds every dataset as exiftool reads it.
TEST_F(PipelineXcheckCropResolution, EveryPhotoshopSegmentIsKeptOnEveryRoad) {
  IE_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl");
  IE_REQUIRE_TOOL("jpegtran", "libjpeg-turbo-progs");
  const auto dataset = [](uint8_t Tag, const String& Text) {
    return String{'\x1C', '\x02', char(Tag), '\0', char(Text.size())} + Text;
  };
  const String head("Photoshop 3.0\0", 14);
  const String iptcA = PhotoshopResource(0x0404, dataset(25, "alpha") + dataset(90, "Gent"));
  const String iptcB = PhotoshopResource(0x0404, dataset(25, "beta") + dataset(80, "Ann"));
  // The resolution the picture's JFIF header tells.
  const String res96 = PhotoshopResource(0x03ED, String("\0\x60\0\0\0\1\0\1\0\x60\0\0\0\1\0\1", 16));
  const String flag = PhotoshopResource(0x040A, String(1, '\1'));
  String small;
  {
    TImgIO io;
    io.IEBitmap()->Allocate(16, 8, TIEPixelFormat::ie24RGB);
    io.Params().JPEGMetadata = TIEJPEGMetadata::jmNone;
    TMemoryStream m;
    io.SaveJPEGStream(&m);
    small.assign(static_cast<const char*>(m.Memory()), size_t(m.Size()));
  }
  const String thumb = PhotoshopResource(0x040C, String(28, '\0') + small);
  const String between = Segment(0xFE, "between");
  const String paths = PhotoshopResource(0x07D0, String(40000, 'p')) + PhotoshopResource(0x07D1, String(40000, 'q'));
  const String url = PhotoshopResource(0x040B, "http://example.org/big");
  const String comps = PhotoshopResource(0x0429, String(80000, 'c'));
  const String xmp =
      PhotoshopResource(0x0424, "<x:xmpmeta xmlns:x='adobe:ns:meta/'>" + String(60000, ' ') + "</x:xmpmeta>");
  // A resource of another signature, holding 0x1C bytes of its own.
  const auto signed_ = [](const char* Signature) {
    String r = PhotoshopResource(0x0FA0, String("\x1C\x1C\x1C\x02", 4));
    return r.replace(0, 4, Signature);
  };
  const struct {
    const char* Name;
    String Segments;
    int32_t Datasets;
  } sources[] = {
      {"two, IPTC in the first", Segment(0xED, head + iptcA + res96) + Segment(0xED, head + thumb + flag), 2},
      {"two, IPTC in the second", Segment(0xED, head + res96 + thumb) + Segment(0xED, head + iptcB), 2},
      {"two, IPTC in both, a comment between",
       Segment(0xED, head + iptcA + thumb) + between + Segment(0xED, head + iptcB + res96), 4},
      {"three, IPTC in the first and third",
       Segment(0xED, head + iptcA) + Segment(0xED, head + res96 + flag) + Segment(0xED, head + thumb + iptcB), 4},
      {"one list over two full segments", FullSegments(head + iptcA + paths + res96 + url), 2},
      {"one list over three full segments", FullSegments(head + iptcB + comps + thumb + xmp + res96), 2},
      {"IPTC after a MeSa resource", Segment(0xED, head + signed_("MeSa") + iptcA + res96), 2},
      {"IPTC after a PHUT resource", Segment(0xED, head + signed_("PHUT") + thumb + iptcB), 2},
      {"IPTC after AgHg and DCSR resources", Segment(0xED, head + signed_("AgHg") + signed_("DCSR") + iptcA), 2},
  };
  enum TRoad { rCopy, rCrop, rLossless };
  const String jpeg = JfifJpeg();
  int n = 0;
  for (const auto& s : sources) {
    SCOPED_TRACE(s.Name);
    const String source = Dir.File("m" + std::to_string(n++) + ".jpg");
    exiftest::WriteFile(source, jpeg.substr(0, 20) + s.Segments + jpeg.substr(20));
    TImgIO read;
    read.ReadParamsFromFile(source);
    ASSERT_EQ(read.Params().IPTCInfo.Count(), s.Datasets);
    const std::vector<std::string> warnings = Warnings(ToolLines(source));
    for (const TRoad road : {rCopy, rCrop, rLossless}) {
      SCOPED_TRACE(road);
      TOptionsInfo o;
      if (road != rCopy) CropTo320x200(o, road == rLossless);
      const String out = Dir.File("m" + std::to_string(n++) + ".jpg");
      Convert(source, out, o, road == rLossless, road != rCopy);
      EXPECT_EQ(LastStatus, std::to_string(ctDone));
      EXPECT_EQ(IptcAndPhotoshop(out, true), IptcAndPhotoshop(source, road == rCopy));
      TImgIO back;
      back.ReadParamsFromFile(out);
      ASSERT_EQ(back.Params().IPTCInfo.Count(), read.Params().IPTCInfo.Count());
      for (int32_t i = 0; i < back.Params().IPTCInfo.Count(); ++i)
        EXPECT_EQ(back.Params().IPTCInfo.DataSet(i), read.Params().IPTCInfo.DataSet(i));
      for (const std::string& warning : Warnings(ToolLines(out)))
        EXPECT_NE(std::find(warnings.begin(), warnings.end(), warning), warnings.end()) << "new: " << warning;
      if (road == rLossless) continue;
      const String tiff = Dir.File("m" + std::to_string(n++) + ".tif");
      Convert(source, tiff, o, false, road != rCopy, ofTIFF);
      EXPECT_EQ(IptcOf(tiff), IptcOf(source));
    }
  }
}

}  // namespace

namespace {

// The APP0 segments of Jpeg's head, whole, in their order.
std::vector<String> App0Segments(const String& Jpeg) {
  std::vector<String> found;
  for (size_t at = 2; at + 4 <= Jpeg.size() && uint8_t(Jpeg[at]) == 0xFF && uint8_t(Jpeg[at + 1]) != 0xDA;) {
    const size_t length = (size_t(uint8_t(Jpeg[at + 2])) << 8) | uint8_t(Jpeg[at + 3]);
    if (uint8_t(Jpeg[at + 1]) == 0xE0) found.push_back(Jpeg.substr(at, 2 + length));
    at += 2 + length;
  }
  return found;
}

// The JFIF table: a JFIF header holding a thumbnail, one followed by a JFXX
// extension, and two JFIF headers, through {a plain copy, a resize}: the copy
// keeps every APP0 segment as stored and reads as the source in exiftool's
// JFIF group under a plain "Done"; the resize keeps one JFIF header of the
// source's resolution, without thumbnail, and its row names what went.
TEST_F(PipelineXcheckCropResolution, AJfifThumbnailAndExtensionGoOnlyWithThePicture) {
  IE_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl");
  const String jpeg = JfifJpeg();  // SOI, its JFIF header of 96 dpi (18 bytes), the rest
  const auto jfif = [](char Minor, char Unit, uint16_t X, const String& Thumbnail) {
    return Segment(
        0xE0, String("JFIF\0\1", 6) + String{Minor, Unit, char(X >> 8), char(X), char(X >> 8), char(X)} + Thumbnail);
  };
  const String pixels = String("\x02\x01", 2) + String(6, '\x7F');  // 2 x 1 RGB
  const String jfxx = Segment(0xE0, String("JFXX\0\x13", 6) + pixels);
  const struct {
    const char* Name;
    String App0;
  } sources[] = {
      {"a JFIF thumbnail", jfif(2, 1, 72, pixels)},
      {"a JFXX extension", jfif(2, 1, 72, String(2, '\0')) + jfxx},
      {"two JFIF headers", jfif(1, 1, 150, String(2, '\0')) + jfif(2, 2, 40, String(2, '\0'))},
  };
  int n = 0;
  for (const auto& s : sources) {
    SCOPED_TRACE(s.Name);
    const String source = Dir.File("f" + std::to_string(n++) + ".jpg");
    exiftest::WriteFile(source, jpeg.substr(0, 2) + s.App0 + jpeg.substr(20));
    const std::vector<std::string> before = InGroup(GroupLines(source), "JFIF");
    for (const bool resize : {false, true}) {
      SCOPED_TRACE(resize ? "resize" : "copy");
      TOptionsInfo o;
      o.UseResize = resize;
      o.resizeWidth = kW / 2;
      o.resizeHeight = kH / 2;
      const String out = Dir.File("f" + std::to_string(n++) + ".jpg");
      Convert(source, out, o, false, resize);
      const String written = exiftest::ReadFile(out);
      if (!resize) {
        EXPECT_EQ(LastStatus, std::to_string(ctDone));
        EXPECT_EQ(App0Segments(written), App0Segments(jpeg.substr(0, 2) + s.App0));
        EXPECT_EQ(InGroup(GroupLines(out), "JFIF"), before);
        continue;
      }
      EXPECT_EQ(LastStatus, std::to_string(ctDone) + "; " + ConvertRunText(ctJFIFExtrasLeftOut));
      const std::vector<String> app0 = App0Segments(written);
      ASSERT_EQ(app0.size(), 1u);
      EXPECT_EQ(app0[0].size(), 18u);
      TImgIO read, back;
      read.ReadParamsFromFile(source);
      back.ReadParamsFromFile(out);
      EXPECT_EQ(back.Params().DpiX, read.Params().DpiX);
    }
  }
}

}  // namespace
