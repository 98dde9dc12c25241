// The conversion road as the convert benchmark drives it (load by content,
// Lanczos-3 resample to a longer side as the advanced options, JPEG or PNG
// save) pinned to the byte: a table of checksums of its outputs for a fixed
// folder of generated photos. A speed change in the road, the decoder's rows,
// the bitmaps or the resampler that alters one pixel changes a checksum. The
// table holds for Debian 12's libjpeg-turbo, libpng and zlib.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch/convert_testing.h"
#include "app/batch/outputformat.h"
#include "bench/benchroad.h"
#include "imaging/io/codecs/bmp/bmp_testing.h"
#include "imaging/io/codecs/exif/exifblock_testing.h"
#include "imaging/io/codecs/jpeg/jpeg_testing.h"
#include "imaging/io/codecs/jpeg2000/j2k_testing.h"
#include "imaging/io/codecs/png/png_testing.h"
#include "imaging/io/codecs/psd/fileformats.h"
#include "imaging/io/codecs/tiff/tiff_testing.h"
#include "imaging/io/codecs/tiff/tiffread_testing.h"
#include "imaging/io/contract/iecodec.h"
#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/io/core/testsupport/iccprofile.h"
#include "imaging/io/core/testsupport/xcheck.h"
#include "imaging/io/metadata/exif_testing.h"
#include "imaging/model/containers/ieresample.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/processing/imgproc.h"
#include "imaging/views/view/imgview_testing.h"
#include "platform/rtl/byteorder.h"
#include "platform/rtl/streams.h"

namespace {

// FNV-1a, 64 bits.
uint64_t Checksum(const std::vector<uint8_t>& Bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint8_t b : Bytes) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

// A photo-like picture from integers only: smooth gradients and a bright
// blob, with noise from a fixed generator, saved as JPEG quality 92 4:2:0.
void MakePhoto(const std::string& Path, int32_t W, int32_t H, uint32_t Seed) {
  TImgIO io(nullptr);
  TIEBitmap* b = io.IEBitmap();
  b->Allocate(W, H, TIEPixelFormat::ie24RGB);
  uint32_t state = Seed;
  for (int32_t y = 0; y < H; ++y) {
    auto* row = static_cast<uint8_t*>(b->ScanLine(y));
    for (int32_t x = 0; x < W; ++x) {
      state = state * 1664525u + 1013904223u;
      const int32_t noise = static_cast<int32_t>(state >> 27) - 16;
      const int32_t dx = x - W / 3, dy = y - H / 2;
      const int32_t blob = 90 - (dx * dx + dy * dy) * 90 / (W * W / 9 + 1);
      const int32_t base[3] = {x * 200 / W + 20, y * 180 / H + 40, (x + y) * 120 / (W + H) + 60};
      for (int c = 0; c < 3; ++c) {
        const int32_t v = base[c] + (blob > 0 ? blob : 0) + noise * (c + 1) / 2;
        row[3 * x + c] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
    }
  }
  io.Params().JPEGQuality = 92;
  io.Params().JPEGSubSampling = 2;
  io.SaveJPEGFile(Path);
  ASSERT_FALSE(io.AbortFlag) << Path;
}

struct TRoadCase {
  const char* Name;
  int32_t Width, Height, LongSide;
  bool Png;
  uint64_t Expected;
};

// Wide, tall and odd sizes reduced, one enlarged, and PNG output, where the
// resampled pixels reach the file unchanged.
const TRoadCase kRoad[] = {
    {"wide", 640, 480, 200, false, 0xe32463072b5e2f7bull}, {"tall", 360, 540, 128, false, 0x6e44be5f2ad0f0c5ull},
    {"odd", 333, 251, 97, false, 0xf64b58e6a1ad6050ull},   {"enlarged", 257, 193, 400, false, 0x90808caa755de5b9ull},
    {"png", 480, 320, 150, true, 0x64bd31da339bf688ull},   {"narrow", 1200, 90, 301, false, 0x5b7add94480a56bfull},
};

TEST(ConvertRoad, OutputsKeepTheirChecksums) {
  IEInitImageIO();
  TIETempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  uint32_t seed = 1;
  for (const TRoadCase& c : kRoad) {
    SCOPED_TRACE(c.Name);
    const std::string input = dir.File(std::string(c.Name) + ".jpg");
    MakePhoto(input, c.Width, c.Height, seed++);
    benchroad::TRoadOptions o;
    o.LongSide = c.LongSide;
    o.Png = c.Png;
    const std::string output = dir.File(std::string(c.Name) + (c.Png ? ".out.png" : ".out.jpg"));
    benchroad::TRoadTimes times;
    benchroad::TResult r;
    benchroad::TBenchRoad road(o);
    ASSERT_EQ(road.ConvertFile(input, output, r, times), nullptr);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(IEReadBytesFile(output, bytes));
    char hex[20];
    std::snprintf(hex, sizeof hex, "0x%016llx", static_cast<unsigned long long>(Checksum(bytes)));
    EXPECT_EQ(Checksum(bytes), c.Expected) << c.Name << " " << r.Width << "x" << r.Height << " now " << hex;
  }
}

// The one JPEG save of the run and of the preview: a JPEG source's raw EXIF
// block kept with the picture's new size and resolution and orientation 1,
// or no metadata at all; the preview's stream is the file the run writes.
class JpegSave : public TImgViewTest, public TQuietRoadHost {
 public:
  void SetUp() override {
    TImgViewTest::SetUp();
    IEInitImageIO();
    Road = std::make_unique<TConvertRoad>(
        this, [](int32_t Slot) { return Slot >= ctNotImage ? ConvertRunText(Slot) : std::to_string(Slot); });
    Road->Progress = this;
    // Half the size at 150 dpi: what a kept block must be patched to.
    Road->ApplyAdvancedOptions = [](TImgView& Img, TStepNotes&) {
      const TIEBitmap* b = Img.GetIEBitmap();
      Img.GetImageProc()->Resample(b->Width() / 2, b->Height() / 2, TResampleFilter::rfBilinear);
      Img.GetImageIO()->Params().SetDpi(150);
    };
  }
  void TearDown() override {
    Road.reset();
    TImgViewTest::TearDown();
  }

  // Progressive JPEG with the EXIF kept or not, through the advanced options.
  static TConvertJob Job(bool Keep) {
    TIOParas paras;
    paras.JPEGKeepEXIF = Keep;
    paras.JPEGProgressive = true;
    TConvertSwitches switches;
    switches.AdvancedOptions = true;
    switches.AskOverwrite = false;
    return MakeConvertJob(ofJPEG, paras, TOptionsInfo(), switches);
  }

  // Runs Source into Target and into a preview stream; the stream's bytes
  // must be the file's.
  void Convert(const std::string& Source, const std::string& Target, bool Keep) {
    const TConvertJob job = Job(Keep);
    LastKind = 0;
    Road->ConvertFile(job, Source, Target, false, nullptr, nullptr);
    ASSERT_EQ(LastKind, crNewFile);
    TMemoryStream stream;
    Road->ConvertFile(job, Source, String(), true, &stream, nullptr);
    std::vector<uint8_t> written;
    ASSERT_TRUE(IEReadBytesFile(Target, written));
    const auto* bytes = static_cast<const uint8_t*>(stream.Memory());
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + stream.Size()), written) << "the preview's stream";
  }

  std::unique_ptr<TConvertRoad> Road;
  TIETempDir Dir;
};

TEST_F(JpegSave, CameraExifKeptWithNewSizeAndOrientationOne) {
  IE_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl");
  IE_REQUIRE_TOOL("identify", "imagemagick");
  const std::string camera = std::string(kGoexifDir) + "/sample1.jpg";
  const std::string phone = std::string(kGoexifDir) + "/samples/has-lens-info.jpg";
  REQUIRE_FIXTURE(camera, "golang-github-rwcarlsen-goexif-dev");
  // The camera photo turned by its tag: it loads 375 x 500.
  const std::string turned = Dir.File("turned.jpg");
  std::filesystem::copy_file(camera, turned);
  ASSERT_EQ(ToolText({"exiftool", "-q", "-overwrite_original", "-Orientation=6", "-n", turned}), "");
  // A JPEG is one by its content, whatever its name.
  const std::string unnamed = Dir.File("camera");
  std::filesystem::copy_file(camera, unnamed);
  struct TCase {
    std::string Source, Make, Model;
    int32_t Width, Height;
  };
  const TCase cases[] = {{camera, "NIKON CORPORATION", "NIKON D2H", 250, 187},
                         {turned, "NIKON CORPORATION", "NIKON D2H", 187, 250},
                         {phone, "Apple", "iPhone 4S", 51, 102},
                         {unnamed, "NIKON CORPORATION", "NIKON D2H", 250, 187}};
  int32_t n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Source);
    const std::string out = Dir.File("out" + std::to_string(n++) + ".jpg");
    Convert(c.Source, out, true);
    const std::string size = std::to_string(c.Width) + " " + std::to_string(c.Height);
    EXPECT_EQ(Identify(out), "JPEG " + size);
    EXPECT_EQ(ExifTag(out, "Make"), c.Make);
    EXPECT_EQ(ExifTag(out, "Model"), c.Model);
    EXPECT_EQ(ExifTag(out, "Orientation"), "1");
    EXPECT_EQ(ExifTag(out, "ExifImageWidth") + " " + ExifTag(out, "ExifImageHeight"), size);
    EXPECT_EQ(ExifTag(out, "XResolution") + " " + ExifTag(out, "YResolution"), "150 150");
    // The row's options reach the kept-EXIF save.
    EXPECT_EQ(ExifTag(out, "EncodingProcess"), "2");
  }
  // The raw block travels whole (GPS, the phone's maker notes, every other
  // tag): only the patched fields differ from the source's, and the
  // thumbnail's directory is gone with the picture it showed.
  auto tags = [](const std::string& Path) {
    std::string kept;
    std::istringstream lines(ToolText({"exiftool", "-s", "-G1", "-u", "-n", "-EXIF:all", "-MakerNotes:all", Path}));
    for (std::string line; std::getline(lines, line);)
      if (line.find("Resolution") == std::string::npos && line.find("Orientation") == std::string::npos &&
          line.find("ExifImage") == std::string::npos && line.find("Thumbnail") == std::string::npos &&
          line.rfind("[IFD1]", 0) != 0)
        kept += line + "\n";
    return kept;
  };
  EXPECT_NE(ToolText({"exiftool", "-s", "-G1", "-IFD1:all", phone}), "");
  EXPECT_EQ(ToolText({"exiftool", "-s", "-G1", "-IFD1:all", Dir.File("out2.jpg")}), "");
  EXPECT_EQ(tags(Dir.File("out0.jpg")), tags(camera));
  EXPECT_EQ(tags(Dir.File("out2.jpg")), tags(phone));
  EXPECT_NE(tags(camera).find("GPSDateStamp"), std::string::npos);
  EXPECT_NE(tags(phone).find("[Apple]"), std::string::npos);
}

TEST_F(JpegSave, WithoutKeepExifTheMetadataIsGone) {
  IE_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl");
  const std::string camera = std::string(kGoexifDir) + "/sample1.jpg";
  REQUIRE_FIXTURE(camera, "golang-github-rwcarlsen-goexif-dev");
  const std::string out = Dir.File("plain.jpg");
  Convert(camera, out, false);
  EXPECT_EQ(ExifTag(out, "Make"), "");
  EXPECT_EQ(ExifTag(out, "Model"), "");
  EXPECT_EQ(ExifTag(out, "ImageWidth") + " " + ExifTag(out, "ImageHeight"), "250 187");
}

// A TIFF whose IPTC block or EXIF comment is larger than one JPEG segment:
// the JPEG is written without that block but with the one that fits, and
// the row names what was left out. The preview's stream, made by the same
// rule, is the file.
TEST_F(JpegSave, ABlockNoSegmentHoldsIsLeftOutAndNamed) {
  IE_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl");
  IE_REQUIRE_TOOL("identify", "imagemagick");
  struct TCase {
    const char* Name;
    bool LongIPTC;  // else a long EXIF comment
    int32_t LeftOut;
    const char* Validate;  // our EXIF set carries no ComponentsConfiguration
  };
  const TCase cases[] = {
      {"iptc", true, ctIPTCLeftOut, "1 Warning\nMissing required JPEG ExifIFD tag 0x9101 ComponentsConfiguration"},
      {"exif", false, ctEXIFLeftOut, "OK"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string source = Dir.File(std::string(c.Name) + ".tif"), out = Dir.File(std::string(c.Name) + ".jpg");
    {
      TImgIO io;
      io.IEBitmap()->Allocate(40, 30, TIEPixelFormat::ie24RGB);
      TIOParamsVals& p = io.Params();
      exiftest::CameraFields(p);
      p.SetEXIFOrientation(1);
      p.EXIFUserComment = std::string(c.LongIPTC ? 20 : 70000, 'u');
      const std::string title = "Harbour at dawn", caption(c.LongIPTC ? 70000 : 20, 'c');
      p.IPTCInfo.AddItem(2, 5, int32_t(title.size()), title.data());
      p.IPTCInfo.AddItem(2, 120, int32_t(caption.size()), caption.data());
      io.SaveTIFFFile(source);
      ASSERT_FALSE(io.AbortFlag);
    }
    LastKind = 0;
    Road->ConvertFile(Job(true), source, out, false, nullptr, nullptr);
    EXPECT_EQ(LastKind, crNewFile);
    EXPECT_EQ(LastStatus, "19; " + ConvertRunText(c.LeftOut));
    EXPECT_EQ(Identify(out), "JPEG 20 15");
    EXPECT_EQ(ToolText({"exiftool", "-validate", "-warning", "-a", "-s3", out}), c.Validate);
    TImgIO back;
    back.LoadFromFile(out);
    EXPECT_FALSE(back.AbortFlag);
    EXPECT_EQ(back.IEBitmap()->Width(), 20);
    // The block that fits is kept.
    EXPECT_EQ(ExifTag(out, "ObjectName"), c.LongIPTC ? "" : "Harbour at dawn");
    EXPECT_EQ(ExifTag(out, "Model"), c.LongIPTC ? "Model 7" : "");
    // The preview is written too, as the file is.
    TMemoryStream preview;
    Road->ConvertFile(Job(true), source, String(), true, &preview, nullptr);
    EXPECT_EQ(Road->Failure, "");
    std::vector<uint8_t> written;
    ASSERT_TRUE(IEReadBytesFile(out, written));
    const auto* bytes = static_cast<const uint8_t*>(preview.Memory());
    EXPECT_TRUE(std::vector<uint8_t>(bytes, bytes + preview.Size()) == written) << "the preview's stream";
  }
}

// A JPEG source whose EXIF block or Photoshop resources go on over a second
// segment, the UserComment or the IPTC keyword in the second: kept whole
// where one segment holds the whole (exiftool finds no more than in the file
// made of the block stored whole); an EXIF block larger is left out whole and
// named in the row, a Photoshop list larger goes on over as many segments as
// it needs.
TEST_F(JpegSave, ABlockOverTwoSegmentsOfAJPEGSourceIsKeptWholeOrLeftOutAndNamed) {
  IE_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl");
  const auto plain = [] {
    TImgIO io;
    io.IEBitmap()->Allocate(40, 30, TIEPixelFormat::ie24RGB);
    io.Params().JPEGMetadata = TIEJPEGMetadata::jmNone;
    TMemoryStream s;
    io.SaveJPEGStream(&s);
    return std::string(static_cast<const char*>(s.Memory()), size_t(s.Size()));
  };
  const auto source = [&](const std::string& Name, const std::string& Segments) {
    std::string bytes = plain();
    bytes.insert(2, Segments);
    const std::string path = Dir.File(Name);
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
  };
  const auto warnings = [](const std::string& Path) {
    return ToolText({"exiftool", "-validate", "-warning", "-a", "-s3", Path});
  };
  struct TCase {
    const char* Name;
    bool Exif;       // else Photoshop's APP13
    size_t Padding;  // bytes of the block before what the second part holds
    size_t Chunk;    // the source writer's longest payload
    const char* Tag;
    const char* Value;
  };
  const TCase cases[] = {{"exif", true, 3000, 2000, "UserComment", "in the second part"},
                         {"exif-64k", true, 70000, 65533, "UserComment", "in the second part"},
                         {"iptc", false, 3000, 2000, "Keywords", "harbour"},
                         {"iptc-64k", false, 70000, 65533, "Keywords", "harbour"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const exiftest::TBytes exif = exiftest::ExifWithComment(c.Padding, "in the second part");
    const std::string header = c.Exif ? std::string("Exif\0\0", 6) : std::string("Photoshop 3.0\0", 14);
    const std::string body =
        c.Exif ? std::string(exif.begin() + 6, exif.end()) : exiftest::ResourcesWithKeyword(c.Padding, "harbour");
    const int marker = c.Exif ? 0xE1 : 0xED;
    const std::string split = exiftest::SegmentsOf(marker, header, body, c.Chunk, !c.Exif);
    ASSERT_EQ(split.size(), header.size() * (c.Exif ? 1 : 2) + body.size() + 8) << "two segments";
    const bool fits = header.size() + body.size() <= size_t(IEMaxJPEGMarkerPayload);
    const bool kept = fits || !c.Exif;
    // What the row must match: the block stored whole, the list over full
    // segments, or no block at all.
    const std::string reference = Dir.File(std::string(c.Name) + "-ref.jpg");
    const std::string whole = fits   ? exiftest::SegmentsOf(marker, header, body, 65533, false)
                              : kept ? exiftest::SegmentsOf(marker, header, body, 65533, true)
                                     : "";
    Convert(source(std::string(c.Name) + "-ref", whole), reference, true);
    const std::string out = Dir.File(std::string(c.Name) + ".jpg");
    Convert(source(c.Name, split), out, true);
    EXPECT_EQ(LastStatus, kept ? "19" : "19; " + ConvertRunText(ctEXIFLeftOut));
    EXPECT_EQ(ExifTag(out, c.Tag), kept ? c.Value : "");
    EXPECT_EQ(warnings(out), warnings(reference));
    std::vector<uint8_t> a, b;
    ASSERT_TRUE(IEReadBytesFile(out, a));
    ASSERT_TRUE(IEReadBytesFile(reference, b));
    EXPECT_TRUE(a == b) << "the file made of the block stored whole, over full segments, or of none";
  }
}

// EXIF over 64 KB as exiftool stores it, each segment opening with EXIF's
// header again, through the road with the default settings: no segment
// holds the whole, so it is left out and named, never written cut.
TEST_F(JpegSave, ExiftoolsSplitEXIFIsLeftOutWholeAndNamed) {
  IE_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl");
  const std::string plain = Dir.File("plain.jpg"), split = Dir.File("split.jpg"), out = Dir.File("split-out.jpg");
  TImgIO io;
  io.IEBitmap()->Allocate(40, 30, TIEPixelFormat::ie24RGB);
  io.Params().JPEGMetadata = TIEJPEGMetadata::jmNone;
  io.SaveJPEGFile(plain);
  const std::string comment(70000, 'c');
  ASSERT_EQ(ToolText({"exiftool", "-q", "-m", "-o", split, "-Make=Maker", "-UserComment=" + comment, plain}), "");
  ASSERT_EQ(ExifTag(split, "UserComment"), comment) << "exiftool reads its own split back";
  TConvertSwitches switches;
  switches.AskOverwrite = false;
  LastKind = 0;
  Road->ConvertFile(MakeConvertJob(ofJPEG, TIOParas(), TOptionsInfo(), switches), split, out, false, nullptr, nullptr);
  ASSERT_EQ(LastKind, crNewFile);
  EXPECT_EQ(LastStatus, "19; " + ConvertRunText(ctEXIFLeftOut));
  EXPECT_EQ(ExifTag(out, "UserComment"), "");
  EXPECT_EQ(ExifTag(out, "Make"), "");
  EXPECT_EQ(ToolText({"exiftool", "-validate", "-warning", "-a", "-s3", out}), "OK");
}

// A JPEG source whose EXIF block names bytes past its own with nothing going
// on with it (exiftool's split that lost its second segment, a block cut
// short inside IFD0's values) keeps the rest, what went named; one that
// cannot be made true (Make lies on the orientation's entry the patch must
// write) is left out whole and named with why. exiftool finds no fault the
// source did not have.
TEST_F(JpegSave, AnEXIFBlockLosesWhatIsUntrueOrIsLeftOutAndNamed) {
  IE_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl");
  TImgIO io;
  io.IEBitmap()->Allocate(40, 30, TIEPixelFormat::ie24RGB);
  io.Params().JPEGMetadata = TIEJPEGMetadata::jmNone;
  const std::string plain = Dir.File("plain.jpg"), split = Dir.File("split.jpg");
  io.SaveJPEGFile(plain);
  ASSERT_EQ(
      ToolText({"exiftool", "-q", "-m", "-o", split, "-Make=Maker", "-UserComment=" + std::string(70000, 'c'), plain}),
      "");
  std::string lost = exiftest::ReadFile(split);
  // Every segment but the second APP1.
  for (size_t pos = 2, app1 = 0; pos + 4 <= lost.size() && uint8_t(lost[pos + 1]) != 0xDA;) {
    const size_t end = pos + 2 + GetBE16(reinterpret_cast<const uint8_t*>(lost.data()) + pos + 2);
    if (uint8_t(lost[pos + 1]) == 0xE1 && ++app1 == 2) {
      lost.erase(pos, end - pos);
      break;
    }
    pos = end;
  }
  const exiftest::TBytes described = exiftest::ExifWithComment(3000, "after the description");
  std::string onOrientation("Exif\0\0II*\0\x08\0\0\0\x02\0", 16);
  onOrientation += std::string("\x12\x01\x03\0\x01\0\0\0\x06\0\0\0", 12);  // orientation 6
  onOrientation += std::string("\x0F\x01\x02\0\x0C\0\0\0\x0A\0\0\0", 12);  // Make, 12 bytes at 10
  onOrientation += std::string(4, '\0');
  const std::string bytes = exiftest::ReadFile(plain);
  const auto withApp1 = [&bytes](const std::string& Payload) {
    return std::string(bytes).insert(2, exiftest::Segment(0xE1, Payload));
  };
  struct TCase {
    const char* Name;
    std::string Source;
    std::string Named;
    std::string Make;  // as exiftool reads it back
  };
  const TCase cases[] = {
      {"exiftool's split without its second segment", lost, ConvertRunText(ctEXIFValuesLeftOut), "Maker"},
      // Make's value lies after the description's.
      {"cut short in IFD0's values", withApp1(std::string(described.begin(), described.begin() + 1500)),
       ConvertRunText(ctEXIFDirectoryLeftOut) + "; " + ConvertRunText(ctEXIFValuesLeftOut), ""},
      {"Make on the orientation's entry", withApp1(onOrientation), ConvertRunText(ctEXIFNotTrueLeftOut), ""}};
  const auto warnings = [](const std::string& Path) {
    std::vector<std::string> lines;
    std::istringstream text(ToolText({"exiftool", "-validate", "-warning", "-a", "-s3", Path}));
    for (std::string line; std::getline(text, line);)
      if (line != "OK" && line.find("Warning") == std::string::npos) lines.push_back(line);
    return lines;
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string source = Dir.File(std::string(c.Name) + ".jpg"), out = Dir.File(std::string(c.Name) + "-out.jpg");
    exiftest::WriteFile(source, c.Source);
    Convert(source, out, true);
    EXPECT_EQ(LastStatus, "19; " + c.Named);
    EXPECT_EQ(ToolText({"exiftool", "-a", "-s3", "-EXIF:Make", out}), c.Make);
    const std::vector<std::string> before = warnings(source);
    for (const std::string& line : warnings(out))
      EXPECT_NE(std::find(before.begin(), before.end(), line), before.end()) << "new: " << line;
  }
}

// A JPEG source whose EXIF block and ICC profile stand past the segments its
// reader keeps: the row names both as skipped; the next source's row, by the
// same road, names nothing.
TEST_F(JpegSave, MetadataPastTheKeptSegmentsIsNamedInTheRow) {
  TImgIO io;
  io.IEBitmap()->Allocate(40, 30, TIEPixelFormat::ie24RGB);
  io.Params().JPEGMetadata = TIEJPEGMetadata::jmNone;
  TMemoryStream plain;
  io.SaveJPEGStream(&plain);
  const auto* start = static_cast<const uint8_t*>(plain.Memory());
  const jpegtest::Bytes bytes(start, start + plain.Size());
  const jpegtest::Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0};
  const jpegtest::Bytes blocks =
      jpegtest::Join({jpegtest::Segment(0xE1, jpegtest::Join({jpegtest::Text(std::string("Exif\0\0", 6)), tiff})),
                      jpegtest::Segment(0xE2, jpegtest::Text(std::string("ICC_PROFILE\0\x01\x01", 14) + "profile"))});
  const std::string source = Dir.File("past.jpg"), next = Dir.File("plain.jpg");
  ASSERT_TRUE(IEWriteBytesFile(source, jpegtest::PastTheKept(bytes, blocks)));
  ASSERT_TRUE(IEWriteBytesFile(next, bytes));
  Convert(source, Dir.File("past-out.jpg"), true);
  EXPECT_EQ(LastStatus, "19; " + ConvertRunText(ctEXIFSkipped) + "; " + ConvertRunText(ctICCSkipped));
  Convert(next, Dir.File("plain-out.jpg"), true);
  EXPECT_EQ(LastStatus, "19");
}

// A block past the kept segments is named where the file written would have
// carried it, by output format and the keep option; the EXIF block, whose
// orientation the load would have turned the picture by, on every road.
TEST_F(JpegSave, SkippedMetadataIsNamedWhereItWouldHaveBeenUsed) {
  TImgIO io;
  io.IEBitmap()->Allocate(40, 30, TIEPixelFormat::ie24RGB);
  io.Params().JPEGMetadata = TIEJPEGMetadata::jmNone;
  TMemoryStream plain;
  io.SaveJPEGStream(&plain);
  const auto* start = static_cast<const uint8_t*>(plain.Memory());
  const jpegtest::Bytes bytes(start, start + plain.Size());
  const jpegtest::Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  const std::string iptc("\x1C\x02\x05\x00\x04Kept", 9);
  const std::string resources = std::string("8BIM\x04\x04\0\0\0\0\0", 11) + char(iptc.size()) + iptc + '\0';
  const jpegtest::Bytes blocks =
      jpegtest::Join({jpegtest::Segment(0xE1, jpegtest::Join({jpegtest::Text(std::string("Exif\0\0", 6)), tiff})),
                      jpegtest::Segment(0xE2, jpegtest::Text(std::string("ICC_PROFILE\0\x01\x01", 14) + "profile")),
                      jpegtest::Segment(0xE1, jpegtest::Text(std::string("http://ns.adobe.com/xap/1.0/\0<x/>", 33))),
                      jpegtest::Segment(0xED, jpegtest::Text(std::string("Photoshop 3.0\0", 14) + resources))});
  const std::string source = Dir.File("past.jpg");
  ASSERT_TRUE(IEWriteBytesFile(source, jpegtest::PastTheKept(bytes, blocks)));
  struct TCase {
    const char* Name;
    int32_t Format;
    bool Keep;
    std::vector<int32_t> Named;
  };
  const TCase cases[] = {
      {"JPEG keeping the metadata", ofJPEG, true, {ctEXIFSkipped, ctICCSkipped, ctIPTCSkipped}},
      {"JPEG without it", ofJPEG, false, {ctEXIFSkipped}},
      // The comments a plain copy keeps: neither format carries them.
      {"PNG", ofPNG, true, {ctCommentNotCarried, ctEXIFSkipped}},
      {"TIFF", ofTIFF, true, {ctCommentNotCarried, ctEXIFSkipped, ctIPTCSkipped}},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TIOParas paras;
    paras.JPEGKeepEXIF = c.Keep;
    TConvertSwitches switches;
    switches.AskOverwrite = false;
    const TConvertJob job = MakeConvertJob(c.Format, paras, TOptionsInfo(), switches);
    LastKind = 0;
    Road->ConvertFile(job, source, Dir.File("out" + std::to_string(n++) + OutputFormatRow(c.Format).Extension), false,
                      nullptr, nullptr);
    ASSERT_EQ(LastKind, crNewFile) << LastStatus;
    std::string expected = "19";
    for (const int32_t slot : c.Named) expected += "; " + ConvertRunText(slot);
    EXPECT_EQ(LastStatus, expected);
  }
}

TEST_F(JpegSave, AFailedWriteIsReportedAsFailed) {
  const std::string camera = std::string(kGoexifDir) + "/sample1.jpg";
  REQUIRE_FIXTURE(camera, "golang-github-rwcarlsen-goexif-dev");
  TIOParas paras;
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    paras.JPEGKeepEXIF = keep;
    const TConvertJob job = MakeConvertJob(ofJPEG, paras, TOptionsInfo(), TConvertSwitches());
    LastKind = 0;
    // A folder that does not exist: nothing can be written.
    Road->ConvertFile(job, camera, Dir.File("missing/x.jpg"), false, nullptr, nullptr);
    EXPECT_EQ(LastKind, crFailed);
  }
}

// ---- Sources short of what they promise ---------------------------------------------------------

using TBytes = std::vector<uint8_t>;

// Where one page of a laid-out TIFF lies: all its bytes, its directory and
// each strip.
struct TPageAt {
  size_t Begin = 0, End = 0, Directory = 0;
  std::vector<size_t> Strips;
};

// A little-endian TIFF of W x H pages of Samples 8-bit samples (one sample
// of Bits bits) in strips of Rps rows (the strips given per page), each
// page's directory and values before its strips, as writers that stream
// their pages lay them out, or after them, as most writers do. At receives
// where each page lies.
TBytes LaidOutTiff(int32_t W, int32_t H, int32_t Rps, int32_t Samples, int32_t Compression, int32_t Photometric,
                   const std::vector<std::vector<TBytes>>& Pages, bool DirectoryFirst, std::vector<TPageAt>* At,
                   int32_t Bits = 8) {
  TBytes f = {'I', 'I', 42, 0, 0, 0, 0, 0};
  const auto put16 = [&f](uint32_t v) { f.insert(f.end(), {uint8_t(v), uint8_t(v >> 8)}); };
  const auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  const auto patch32 = [&f](size_t At, uint32_t v) {
    for (int k = 0; k < 4; ++k) f[At + size_t(k)] = uint8_t(v >> (8 * k));
  };
  size_t link = 4;
  for (const std::vector<TBytes>& strips : Pages) {
    TPageAt page;
    page.Begin = f.size();
    const auto n = uint32_t(strips.size());
    const auto putStrips = [&] {
      for (const TBytes& s : strips) {
        page.Strips.push_back(f.size());
        f.insert(f.end(), s.begin(), s.end());
      }
    };
    if (!DirectoryFirst) putStrips();
    // The directory, then the values that do not fit in it.
    const size_t entries = 9, dir = f.size(), values = dir + 2 + entries * 12 + 4;
    const size_t bitsAt = values, offsetsAt = bitsAt + (Samples > 2 ? 2 * size_t(Samples) : 0);
    const size_t countsAt = offsetsAt + (n > 1 ? 4 * size_t(n) : 0), stripsAt = countsAt + (n > 1 ? 4 * size_t(n) : 0);
    size_t stripAt = DirectoryFirst ? stripsAt : 0;
    std::vector<uint32_t> offsets, counts;
    for (size_t i = 0; i < strips.size(); ++i) {
      offsets.push_back(uint32_t(DirectoryFirst ? stripAt : page.Strips[i]));
      counts.push_back(uint32_t(strips[i].size()));
      stripAt += strips[i].size();
    }
    const auto entry = [&](uint16_t Tag, uint16_t Type, uint32_t Count, uint32_t Value) {
      put16(Tag);
      put16(Type);
      put32(Count);
      put32(Value);
    };
    patch32(link, uint32_t(dir));
    page.Directory = dir;
    put16(entries);
    entry(256, 4, 1, uint32_t(W));
    entry(257, 4, 1, uint32_t(H));
    entry(258, 3, uint32_t(Samples), Samples > 2 ? uint32_t(bitsAt) : (Samples == 2 ? 8 | 8 << 16 : uint32_t(Bits)));
    entry(259, 3, 1, uint32_t(Compression));
    entry(262, 3, 1, uint32_t(Photometric));
    entry(273, 4, n, n > 1 ? uint32_t(offsetsAt) : offsets[0]);
    entry(277, 3, 1, uint32_t(Samples));
    entry(278, 4, 1, uint32_t(Rps));
    entry(279, 4, n, n > 1 ? uint32_t(countsAt) : counts[0]);
    link = f.size();
    put32(0);
    if (Samples > 2)
      for (int32_t i = 0; i < Samples; ++i) put16(8);
    if (n > 1) {
      for (uint32_t o : offsets) put32(o);
      for (uint32_t c : counts) put32(c);
    }
    if (DirectoryFirst) putStrips();
    page.End = f.size();
    if (At != nullptr) At->push_back(page);
  }
  return f;
}

// The uncompressed strips of eight rows of an RGB page, a pattern that
// differs from page to page.
std::vector<TBytes> RgbStrips(int32_t W, int32_t H, int32_t Page) {
  std::vector<TBytes> strips;
  for (int32_t y = 0; y < H; ++y) {
    if (y % 8 == 0) strips.emplace_back();
    for (int32_t x = 0; x < W; ++x)
      strips.back().insert(strips.back().end(), {uint8_t(x * 4 + Page * 50), uint8_t(y * 5), uint8_t(x + y + Page)});
  }
  return strips;
}

// An uncompressed RGB TIFF whose directory comes first and its strips of
// eight rows last, as scanners that stream their pages write it: a copy
// cut short keeps its directory and loses rows. Answers where the strips
// begin and how long each is.
TBytes IfdFirstTiff(int32_t W, int32_t H, size_t& DataStart, size_t& StripBytes) {
  std::vector<TPageAt> at;
  const TBytes f = LaidOutTiff(W, H, 8, 3, 1, 2, {RgbStrips(W, H, 0)}, true, &at);
  DataStart = at[0].Strips[0];
  StripBytes = size_t(W) * 3 * 8;
  return f;
}

// The file of page Index (0-based, past the first) of a source of pages.
std::string PageFile(const std::string& First, int32_t Index) {
  const std::filesystem::path p(First);
  return (p.parent_path() / (p.stem().string() + "_(" + std::to_string(Index + 1) + ")" + p.extension().string()))
      .string();
}

// A picture file's pixels as our reader decodes them, in RGB and alpha
// (opaque without one); empty when it does not read.
TBytes PixelsOf(const std::string& Path) {
  TImgIO io(nullptr);
  io.LoadFromFile(Path);
  if (io.AbortFlag) return {};
  TIEBitmap& b = *io.IEBitmap();
  TBytes out = tiffread::RgbPixels(b);
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x)
      out.push_back(b.HasAlphaChannel() ? b.AlphaChannel()->GetPixel8(x, y) : 255);
  return out;
}

TBytes Head(const TBytes& B, size_t N) { return TBytes(B.begin(), B.begin() + std::ptrdiff_t(std::min(N, B.size()))); }

// Where a marker's bytes first appear; the size when they do not.
size_t Find(const TBytes& B, const std::string& Marker) {
  const TBytes m(Marker.begin(), Marker.end());
  return size_t(std::search(B.begin(), B.end(), m.begin(), m.end()) - B.begin());
}

// Where each frame of a GIF lies: its first extension (its descriptor when
// it has none), its descriptor, its image data (past the descriptor's 9
// bytes, its table and the LZW code size) and its end.
struct TGifFrameAt {
  size_t Extension, Descriptor, Data, End;
};

std::vector<TGifFrameAt> GifFrames(const TBytes& B) {
  const auto subBlocks = [&B](size_t At) {
    while (At < B.size() && B[At] != 0) At += size_t(B[At]) + 1;
    return At + 1;
  };
  std::vector<TGifFrameAt> frames;
  size_t at = 13 + ((B[10] & 0x80) ? 3u << ((B[10] & 7) + 1) : 0);
  size_t first = at;
  while (at < B.size() && B[at] != 0x3B) {
    if (B[at] == 0x21) {  // label, then sub-blocks
      at = subBlocks(at + 2);
      continue;
    }
    const uint8_t flags = B[at + 9];
    const size_t data = at + 10 + ((flags & 0x80) ? 3u << ((flags & 7) + 1) : 0) + 1;
    frames.push_back({first, at, data, subBlocks(data)});
    at = first = frames.back().End;
  }
  return frames;
}

size_t GifData(const TBytes& B) { return GifFrames(B).at(0).Data; }

// A G4 fax page of 64 x 48 (WhiteIsZero) in three strips of 16 rows, the
// directory first.
TBytes FaxTiff(std::vector<TPageAt>& At) {
  const tifftest::TRows rows = tifftest::PatternRows(64, 48, 3);
  std::vector<TBytes> strips;
  for (std::ptrdiff_t k = 0; k < 3; ++k)
    strips.push_back(tifftest::EncodeStrip(tifftest::TMode::G4,
                                           tifftest::TRows(rows.begin() + 16 * k, rows.begin() + 16 * (k + 1)), 64, 1));
  return LaidOutTiff(64, 48, 16, 1, 4, 0, {strips}, true, &At, 1);
}

// A source made whole, and the bytes of it that a user meets.
struct TShortSource {
  const char* Name;
  const char* Ext;  // the source's own extension
  std::function<TBytes()> Whole;
  std::function<TBytes(const TBytes&)> Cut;
  int32_t Format;  // the output format; the source's own where it has a writer
  String Status;   // the row of the cut source
  // The pages written, each the whole source's: those of a TIFF, or a file
  // of each page otherwise (0: no page is looked at).
  int32_t Pages = 0;
  // Status is how the row begins (the rest names offsets in the file).
  bool StatusBegins = false;
};

// A page of a TIFF as our reader decodes it, in RGB, with the page count and
// whether later pages are missing; empty when it does not read.
struct TTiffPage {
  TBytes Pixels;
  int32_t Pages = 0;
  bool Missing = false;
};

TTiffPage ReadTiffPage(const TBytes& File, int32_t Page) {
  TIEBitmap b;
  TIOParamsVals p;
  p.TIFFImageIndex = Page;
  TTiffPage page;
  const tiffread::TResult r = tiffread::ReadTiff(File, b, p);
  page.Pages = r.Pages;
  page.Missing = p.LoadPagesMissing;
  if (!r.Aborted) page.Pixels = tiffread::RgbPixels(b);
  return page;
}

class ShortSources : public TImgViewTest, public TQuietRoadHost {
 public:
  void SetUp() override {
    TImgViewTest::SetUp();
    IEInitImageIO();
    GraphicExInitialize();
    Road = std::make_unique<TConvertRoad>(
        this, [](int32_t Slot) { return Slot >= ctNotImage ? ConvertRunText(Slot) : std::to_string(Slot); });
    Road->Progress = this;
  }
  void TearDown() override {
    Road.reset();
    GraphicExFinalize();
    TImgViewTest::TearDown();
  }

  // A 64 x 48 picture of ImageMagick's in the format of the extension.
  TBytes Magick(const std::string& Ext, std::vector<std::string> More = {}) {
    const std::string path = Dir.File("magick" + Ext);
    std::vector<std::string> argv = {"convert", "-seed", "7", "-size", "64x48", "plasma:"};
    argv.insert(argv.end(), More.begin(), More.end());
    argv.push_back(path);
    EXPECT_EQ(IERunTool(argv).ExitStatus, 0) << path;
    TBytes b;
    EXPECT_TRUE(IEReadBytesFile(path, b));
    std::filesystem::remove(path);
    return b;
  }

  // Source converted into Target with the overwrite question answered Yes:
  // the row's status.
  String Convert(const std::string& Source, const std::string& Target, int32_t Format,
                 const TIOParas& Paras = TIOParas()) {
    TConvertSwitches switches;
    switches.AskOverwrite = true;
    LastKind = 0;
    LastStatus.clear();
    Road->ConvertFile(MakeConvertJob(Format, Paras, TOptionsInfo(), switches), Source, Target, false, nullptr, nullptr);
    return LastStatus;
  }

  std::unique_ptr<TConvertRoad> Road;
  TIETempDir Dir;
};

// Each source cut short, converted over its own file (or over a file of
// the output format that is there already): a failed row that says why and
// leaves the file as it was, or a written one that names the damage, never
// a plain "done"; a source of pages writes every page it still holds whole
// and names the pages after them. The whole source still converts as it
// did.
TEST_F(ShortSources, ACutSourceIsAFailedRowOrNamedDamagedAndReplacesNothing) {
  IE_REQUIRE_TOOL("convert", "imagemagick");
  IE_REQUIRE_TOOL("tiffinfo", "libtiff-tools");
  IE_REQUIRE_TOOL("opj_compress", "libopenjp2-tools");
  size_t dataStart = 0, stripBytes = 0;
  const auto ifdFirst = [&] { return IfdFirstTiff(64, 48, dataStart, stripBytes); };
  const auto fraction = [](size_t Num, size_t Den) {
    return [=](const TBytes& B) { return Head(B, B.size() * Num / Den); };
  };
  const String damaged = "the image data is damaged or cut short";
  const String unknown = std::to_string(ctUnknownFormat) + ": " + damaged;
  const String failed = std::to_string(ctFailed) + ": ";
  const String noPage = failed + "the TIFF file ends before its first page";
  const String cutShort = std::to_string(ctReplaced) + ", " + ConvertRunText(ctCutShort);
  const String tiffCut = failed + "the TIFF file is cut short";
  const auto missing = [](int32_t Page) {
    return "damaged input: the pages after page " + std::to_string(Page) + " are missing";
  };
  const String replaced = std::to_string(ctReplaced) + ", ";
  // Three pages of 64 x 48, each directory after its strips or before them.
  std::vector<TPageAt> after, first;
  const auto threePages = [](bool DirectoryFirst, std::vector<TPageAt>& At) {
    return [DirectoryFirst, &At] {
      At.clear();
      return LaidOutTiff(64, 48, 8, 3, 1, 2, {RgbStrips(64, 48, 0), RgbStrips(64, 48, 1), RgbStrips(64, 48, 2)},
                         DirectoryFirst, &At);
    };
  };
  const auto cutAt = [](std::function<size_t()> At) { return [At](const TBytes& B) { return Head(B, At()); }; };
  // A PNG whose image data stops at half its rows, closed by IEND or damaged.
  const auto pngHalf = [](bool Damaged) {
    return
        [Damaged](const TBytes& B) { return pngtest::ImageDataEndedAt(B, pngtest::Inflated(B).size() / 2, Damaged); };
  };
  // Three JPEG strips of 64 x 16, the directory first.
  std::vector<TPageAt> jpegAt;
  const auto jpegTiff = [&] {
    const std::string pattern = Dir.File("strip-%d.jpg");
    EXPECT_EQ(IERunTool({"convert", "-seed", "7", "-size", "64x48", "plasma:", "-crop", "64x16", "+repage", pattern})
                  .ExitStatus,
              0);
    std::vector<TBytes> strips(3);
    for (int k = 0; k < 3; ++k)
      EXPECT_TRUE(IEReadBytesFile(Dir.File("strip-" + std::to_string(k) + ".jpg"), strips[k]));
    jpegAt.clear();
    return LaidOutTiff(64, 48, 16, 3, 7, 6, {strips}, true, &jpegAt);
  };
  // A G4 fax page in three strips of 16 rows, the directory first.
  std::vector<TPageAt> faxAt;
  const auto faxTiff = [&] {
    faxAt.clear();
    return FaxTiff(faxAt);
  };
  // Gray LZW strips of eight rows; the last one's codes end after its third
  // row.
  const auto lzwTiff = [](bool EndEarly) {
    return [EndEarly] {
      std::vector<TBytes> strips;
      for (int32_t s = 0; s < 6; ++s) {
        std::vector<TBytes> rows;
        for (int32_t y = 0; y < (EndEarly && s == 5 ? 3 : 8); ++y) {
          rows.emplace_back(64);
          for (int32_t x = 0; x < 64; ++x) rows.back()[size_t(x)] = uint8_t(x * 3 + (s * 8 + y) * 5);
        }
        strips.push_back(tiffread::LzwStrip(rows));
      }
      return LaidOutTiff(64, 48, 8, 1, 5, 1, {strips}, false, nullptr);
    };
  };
  // Three frames, each after a graphic control extension: a whole screen,
  // then two boxes over it.
  std::vector<TGifFrameAt> frames;
  const auto animation = [&] {
    const std::string path = Dir.File("animation.gif");
    EXPECT_EQ(IERunTool({"convert",   "-seed",   "7",       "-delay",  "10",    "-size", "64x48", "plasma:", "(",
                         "-size",     "32x24",   "xc:blue", "-repage", "+8+6",  ")",     "(",     "-size",   "20x20",
                         "gradient:", "-repage", "+30+20",  ")",       "-loop", "0",     path})
                  .ExitStatus,
              0);
    TBytes b;
    EXPECT_TRUE(IEReadBytesFile(path, b));
    frames = GifFrames(b);
    EXPECT_EQ(frames.size(), 3u);
    for (const TGifFrameAt& f : frames) EXPECT_LT(f.Extension, f.Descriptor);
    return b;
  };
  const auto gifCut = [&](int32_t Frame, size_t TGifFrameAt::*Field, size_t Past) {
    return [&frames, Frame, Field, Past](const TBytes& B) { return Head(B, frames.at(size_t(Frame)).*Field + Past); };
  };
  // A JP2 of opj_compress in tiles of 32 x 24: a grid of 2 x 2, each tile
  // in one tile-part or in one for each of its three resolutions.
  const auto tiledJp2Of = [&](bool Parts) {
    const std::string ppm = Dir.File("tiles.ppm"), jp2 = Dir.File("tiles.jp2");
    EXPECT_EQ(IERunTool({"convert", "-seed", "7", "-size", "64x48", "plasma:", ppm}).ExitStatus, 0);
    std::vector<std::string> argv = {"opj_compress", "-i", ppm, "-o", jp2, "-t", "32,24", "-n", "3"};
    if (Parts) argv.insert(argv.end(), {"-TP", "R"});
    EXPECT_EQ(IERunTool(argv).ExitStatus, 0);
    TBytes b;
    EXPECT_TRUE(IEReadBytesFile(jp2, b));
    EXPECT_EQ(j2ktest::TilePartsOf(b).size(), Parts ? 12u : 4u);
    std::filesystem::remove(ppm);
    std::filesystem::remove(jp2);
    return b;
  };
  const auto tiledJp2 = [&] { return tiledJp2Of(false); };
  const auto tilePartsJp2 = [&] { return tiledJp2Of(true); };
  const auto withoutParts = [](std::function<bool(const j2ktest::TTilePartAt&)> Gone, bool Eoc) {
    return [Gone, Eoc](const TBytes& B) { return j2ktest::WithoutTileParts(B, Gone, Eoc); };
  };
  const std::vector<TShortSource> cases = {
      {"TIFF whose first directory lies past its end", ".tif", [&] { return Magick(".tif"); },
       [](const TBytes& B) {
         TBytes b = B;
         const auto past = uint32_t(B.size() + 4096);
         for (int k = 0; k < 4; ++k) b[4 + size_t(k)] = uint8_t(past >> (8 * k));
         return b;
       },
       ofTIFF, noPage},
      {"TIFF holding only its header", ".tif", [&] { return Magick(".tif"); },
       [](const TBytes& B) { return Head(B, 8); }, ofTIFF, noPage},
      {"TIFF cut before its directory", ".tif", [&] { return Magick(".tif"); }, fraction(1, 2), ofTIFF, noPage},
      {"TIFF cut in a strip", ".tif", ifdFirst,
       [&](const TBytes& B) { return Head(B, dataStart + stripBytes * 5 / 2); }, ofTIFF,
       failed + "the TIFF file is cut short"},
      {"TIFF cut between strips", ".tif", ifdFirst,
       [&](const TBytes& B) { return Head(B, dataStart + stripBytes * 3); }, ofTIFF,
       failed + "the TIFF file is cut short"},
      // Its directory lists strips for half its rows, and the file ends there.
      {"TIFF whose strips stop before its last row", ".tif", ifdFirst,
       [&](const TBytes& B) {
         TBytes b = Head(B, dataStart + stripBytes * 3);
         for (const size_t entry : {5, 8}) b[8 + 2 + entry * 12 + 4] = 3;  // StripOffsets, StripByteCounts
         return b;
       },
       ofTIFF, std::to_string(ctReplaced) + ", " + ConvertRunText(ctDamaged)},
      // Cut in their pixels, the rows read are written; cut before them, or
      // where an 8-bit PCX loses its colours with its closing palette, the
      // row says the file is cut short.
      {"PNG cut in IDAT", ".png", [&] { return Magick(".png"); },
       [](const TBytes& B) { return Head(B, Find(B, "IDAT") + 4 + 2000); }, ofPNG, cutShort},
      {"interlaced PNG cut in IDAT", ".png",
       [&] {
         return Magick(".png", {"-interlace", "PNG"});
       },
       [](const TBytes& B) { return Head(B, Find(B, "IDAT") + 4 + 2000); }, ofPNG, cutShort},
      {"PNG cut in its header", ".png", [&] { return Magick(".png"); }, [](const TBytes& B) { return Head(B, 20); },
       ofPNG, failed + "the PNG file is cut short"},
      // Image data that ends inside whole chunks: closed at half by IEND, or
      // damaged there under a sound CRC (the rows read are written), or
      // damaged before its first row.
      {"PNG whose image data is closed at half", ".png", [&] { return Magick(".png"); }, pngHalf(false), ofPNG,
       cutShort},
      {"interlaced PNG whose image data is closed at half", ".png",
       [&] {
         return Magick(".png", {"-interlace", "PNG"});
       },
       pngHalf(false), ofPNG, cutShort},
      {"PNG whose image data is damaged at half", ".png", [&] { return Magick(".png"); }, pngHalf(true), ofPNG,
       replaced + ConvertRunText(ctDamaged)},
      {"interlaced PNG whose image data is damaged at half", ".png",
       [&] {
         return Magick(".png", {"-interlace", "PNG"});
       },
       pngHalf(true), ofPNG, replaced + ConvertRunText(ctDamaged)},
      {"PNG whose image data is damaged before its first row", ".png", [&] { return Magick(".png"); },
       [](const TBytes& B) { return pngtest::ImageDataEndedAt(B, 0, true); }, ofPNG,
       failed + "the PNG file's image data is damaged"},
      {"BMP cut in its pixels", ".bmp", [&] { return Magick(".bmp"); }, fraction(1, 2), ofBMP, cutShort},
      {"BMP cut in its header", ".bmp", [&] { return Magick(".bmp"); }, [](const TBytes& B) { return Head(B, 30); },
       ofBMP, failed + "the BMP file is cut short"},
      {"TGA cut in its pixels", ".tga", [&] { return Magick(".tga"); }, fraction(1, 2), ofPNG, cutShort},
      {"TGA cut right after its header", ".tga", [&] { return Magick(".tga"); },
       [](const TBytes& B) { return Head(B, 18); }, ofPNG, failed + "the TGA file is cut short"},
      {"run-length TGA cut right after its header", ".tga",
       [&] {
         return Magick(".tga", {"-compress", "RLE"});
       },
       [](const TBytes& B) { return Head(B, 18); }, ofPNG, failed + "the TGA file is cut short"},
      {"PCX cut in its pixels", ".pcx", [&] { return Magick(".pcx"); }, fraction(1, 2), ofPNG, cutShort},
      {"8-bit PCX cut in its pixels", ".pcx",
       [&] {
         return Magick(".pcx", {"-colors", "200"});
       },
       fraction(1, 2), ofPNG, failed + "the PCX file is cut short"},
      // Tiles taken out of a grid of 2 x 2, its EOC kept or not.
      {"JPEG 2000 missing two of its tiles", ".jp2", tiledJp2,
       [](const TBytes& B) {
         return j2ktest::WithoutTiles(B, {1, 2}, true);
       },
       ofJPEG2000, replaced + "damaged input: 2 of 4 tiles are missing"},
      {"JPEG 2000 missing its last tile and its EOC", ".jp2", tiledJp2,
       [](const TBytes& B) { return j2ktest::WithoutTiles(B, {3}, false); }, ofJPEG2000,
       replaced + "damaged input: 1 of 4 tiles are missing"},
      // Tiles short of some of their tile-parts, before the EOC or at the
      // end of a stream without it.
      {"JPEG 2000 whose tile lacks two of its three tile-parts", ".jp2", tilePartsJp2,
       withoutParts([](const auto& P) { return P.Tile == 1 && P.Index > 0; }, true), ofJPEG2000,
       replaced + "damaged input: 1 of 4 tiles are incomplete"},
      {"JPEG 2000 missing a tile, another lacking a tile-part", ".jp2", tilePartsJp2,
       withoutParts([](const auto& P) { return P.Tile == 2 || (P.Tile == 0 && P.Index == 2); }, true), ofJPEG2000,
       replaced + "damaged input: 1 of 4 tiles are missing; damaged input: 1 of 4 tiles are incomplete"},
      {"JPEG 2000 ending without its EOC after its last tile's first part", ".jp2", tilePartsJp2,
       withoutParts([](const auto& P) { return P.Tile == 3 && P.Index > 0; }, false), ofJPEG2000, cutShort},
      {"JPEG 2000 cut in a tile", ".jp2", [&] { return Magick(".jp2"); },
       [](const TBytes& B) {
         const size_t data = Find(B, "\xFF\x93");  // the tile's data begins
         return Head(B, data + (B.size() - data) / 2);
       },
       ofJPEG2000, failed + "JPEG 2000 code stream of ", 0, true},
      {"PSD cut in its pixels", ".psd", [&] { return Magick(".psd"); }, fraction(3, 4), ofPNG,
       failed + "the PSD file is cut short"},
      // The image data begins after the descriptor's ",", its 9 bytes and
      // the code size: cut early, midway and near its end.
      {"GIF cut early in its image data", ".gif", [&] { return Magick(".gif"); },
       [&](const TBytes& B) { return Head(B, GifData(B) + 40); }, ofGIF, cutShort},
      {"GIF cut midway in its image data", ".gif", [&] { return Magick(".gif"); },
       [&](const TBytes& B) { return Head(B, GifData(B) + (B.size() - GifData(B)) / 2); }, ofGIF, cutShort},
      {"GIF cut near the end of its image data", ".gif", [&] { return Magick(".gif"); },
       [&](const TBytes& B) { return Head(B, B.size() - 40); }, ofGIF, cutShort},
      {"JPEG cut in its scan", ".jpg", [&] { return Magick(".jpg"); }, fraction(2, 3), ofJPEG, cutShort},
      // An animation cut in the extension before a frame or in its
      // descriptor: a page for each frame still whole. (Cut where a frame
      // ends, it is an animation without its trailer: see
      // SourcesWholeButForTheirEndsAreDone.)
      {"animated GIF cut in its first descriptor", ".gif", animation, gifCut(0, &TGifFrameAt::Descriptor, 5), ofPNG,
       failed + "the GIF file is cut short"},
      {"animated GIF cut in frame 2's extension", ".gif", animation, gifCut(1, &TGifFrameAt::Extension, 3), ofPNG,
       replaced + missing(1), 1},
      {"animated GIF cut in frame 3's extension", ".gif", animation, gifCut(2, &TGifFrameAt::Extension, 3), ofPNG,
       replaced + missing(2), 2},
      {"animated GIF cut in frame 2's descriptor", ".gif", animation, gifCut(1, &TGifFrameAt::Descriptor, 5), ofPNG,
       replaced + missing(1), 1},
      {"animated GIF cut in frame 3's descriptor", ".gif", animation, gifCut(2, &TGifFrameAt::Descriptor, 5), ofPNG,
       replaced + missing(2), 2},
      // Bytes that begin no block after frame 1, then the introducer of
      // frame 2's extension, where the end comes before its label.
      {"animated GIF cut after an introducer that follows stray bytes", ".gif", animation,
       [&](const TBytes& B) {
         TBytes b = Head(B, frames.at(1).Extension);
         b.insert(b.end(), {0x13, 0x37, 0x21});
         return b;
       },
       ofPNG, replaced + missing(1), 1},
      // Cut between pages and inside them: the pages whose directories and
      // strips are whole are written, and the row names those after them.
      {"TIFF of directories after strips, cut between pages 1 and 2", ".tif", threePages(false, after),
       cutAt([&] { return after[0].End; }), ofTIFF, replaced + missing(1), 1},
      {"TIFF of directories after strips, cut between pages 2 and 3", ".tif", threePages(false, after),
       cutAt([&] { return after[1].End; }), ofTIFF, replaced + missing(2), 2},
      {"TIFF of directories after strips, cut in page 1", ".tif", threePages(false, after),
       cutAt([&] { return after[0].Strips[3]; }), ofTIFF, noPage},
      {"TIFF of directories after strips, cut in page 2's strips", ".tif", threePages(false, after),
       cutAt([&] { return after[1].Strips[2] + 100; }), ofTIFF, replaced + missing(1), 1},
      {"TIFF of directories after strips, cut in page 3's directory", ".tif", threePages(false, after),
       cutAt([&] { return after[2].Directory + 40; }), ofTIFF, replaced + missing(2), 2},
      {"TIFF of directories first, cut between pages 1 and 2", ".tif", threePages(true, first),
       cutAt([&] { return first[0].End; }), ofTIFF, replaced + missing(1), 1},
      {"TIFF of directories first, cut between pages 2 and 3", ".tif", threePages(true, first),
       cutAt([&] { return first[1].End; }), ofTIFF, replaced + missing(2), 2},
      {"TIFF of directories first, cut in page 1's strips", ".tif", threePages(true, first),
       cutAt([&] { return first[0].Strips[3] + 100; }), ofTIFF, tiffCut},
      {"TIFF of directories first, cut in page 2's strips", ".tif", threePages(true, first),
       cutAt([&] { return first[1].Strips[3] + 100; }), ofTIFF,
       ConvertRunText(ctPartlyDone) + ", 1 of 2 pages written; page 2 failed: the TIFF file is cut short; " +
           missing(2),
       1},
      {"TIFF of directories first, cut in page 3's directory", ".tif", threePages(true, first),
       cutAt([&] { return first[2].Directory + 40; }), ofTIFF, replaced + missing(2), 2},
      // Past its tables, in the scan (cut in its tables, the strip fails).
      {"JPEG-compressed TIFF cut in its last strip", ".tif", jpegTiff,
       cutAt([&] { return jpegAt[0].Strips[2] + (jpegAt[0].End - jpegAt[0].Strips[2]) * 3 / 4; }), ofTIFF,
       replaced + ConvertRunText(ctCutShort)},
      {"LZW-compressed TIFF whose last strip's codes end early", ".tif", lzwTiff(false),
       [&](const TBytes&) { return lzwTiff(true)(); }, ofTIFF, replaced + ConvertRunText(ctDamaged)},
      {"fax TIFF cut in its last strip", ".tif", faxTiff,
       cutAt([&] { return faxAt[0].Strips[2] + (faxAt[0].End - faxAt[0].Strips[2]) / 2; }), ofTIFF,
       replaced + ConvertRunText(ctCutShort)},
  };
  const char* const outExt[] = {".jpg", ".bmp", ".gif", ".png", ".jp2", ".tif"};
  for (const TShortSource& c : cases) {
    SCOPED_TRACE(c.Name);
    const TBytes whole = c.Whole();
    ASSERT_FALSE(whole.empty());
    const std::string source = Dir.File(std::string("source") + c.Ext);
    ASSERT_TRUE(IEWriteBytesFile(source, whole));
    EXPECT_EQ(Convert(source, Dir.File("whole.png"), ofPNG), std::to_string(ctDone));
    EXPECT_EQ(LastKind, crNewFile);

    const TBytes cut = c.Cut(whole);
    ASSERT_NE(cut, whole);
    ASSERT_TRUE(IEWriteBytesFile(source, cut));
    // Over the source itself, or over a file that stands for it.
    const std::string target = Dir.File(std::string("source") + outExt[c.Format]);
    const TBytes there = target == source ? cut : TBytes{'o', 'l', 'd'};
    if (target != source) {
      ASSERT_TRUE(IEWriteBytesFile(target, there));
    }
    const String row = Convert(source, target, c.Format);
    if (c.StatusBegins) {
      EXPECT_EQ(row.rfind(c.Status, 0), 0u) << row;
    } else {
      EXPECT_EQ(row, c.Status);
    }
    EXPECT_NE(row, std::to_string(ctDone));
    EXPECT_NE(row, std::to_string(ctReplaced));
    TBytes written;
    ASSERT_TRUE(IEReadBytesFile(target, written));
    if (LastKind == crFailed || LastKind == crUnknownFormat) {
      EXPECT_EQ(written, there) << "a failed row wrote over the file";
    }
    for (int32_t k = 0; k < c.Pages && c.Format == ofTIFF; ++k) {
      const TTiffPage page = ReadTiffPage(written, k);
      EXPECT_EQ(page.Pages, c.Pages);
      EXPECT_FALSE(page.Missing);
      EXPECT_EQ(page.Pixels, ReadTiffPage(whole, k).Pixels) << "page " << k + 1;
    }
    // A file a page, as the whole source's, and none past them.
    for (int32_t k = 0; c.Pages > 0 && k < c.Pages + 1 && c.Format != ofTIFF; ++k) {
      const std::string page = k == 0 ? target : PageFile(target, k);
      EXPECT_EQ(std::filesystem::exists(page), k < c.Pages) << page;
      if (k < c.Pages) {
        const TBytes theirs = PixelsOf(k == 0 ? Dir.File("whole.png") : PageFile(Dir.File("whole.png"), k));
        ASSERT_FALSE(theirs.empty());
        EXPECT_EQ(PixelsOf(page), theirs) << page;
      }
    }
    // libtiff lists the directories we count, and fails where we name pages
    // missing.
    if (std::string(c.Ext) == ".tif" && c.Format == ofTIFF) {
      ASSERT_TRUE(IEWriteBytesFile(source, cut));
      const TTiffPage ours = ReadTiffPage(cut, 0);
      const TIEToolRun info = IERunTool({"tiffinfo", source});
      const std::string listed(info.Output.begin(), info.Output.end());
      int32_t directories = 0;
      for (size_t at = listed.find("TIFF Directory at"); at != std::string::npos;
           at = listed.find("TIFF Directory at", at + 1))
        ++directories;
      EXPECT_EQ(directories, ours.Pages);
      if (ours.Pages > 0) {
        EXPECT_EQ(info.ExitStatus != 0, ours.Missing);
      }
    }
    for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(Dir.Path()))
      std::filesystem::remove(e.path());
  }
}

// A picture too large to hold, its file as long as its data would be at the
// least: a failed row in the words of every reader, nothing written, never
// an unknown format or damaged input.
TEST_F(ShortSources, APictureTooLargeToHoldIsAFailedRowSayingSo) {
  TBytes png;
  pngtest::PutChunk(png, "IHDR", {0, 0, 0x9C, 0x40, 0, 0, 0x4E, 0x20, 8, 2, 0, 0, 0});  // 40000 x 20000 RGB
  png.insert(png.begin(), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
  pngtest::PutChunk(png, "IDAT", TBytes(size_t(20000) * (1 + 40000 * 3) / IEDeflateMaxRatio + 1, 0));
  pngtest::PutChunk(png, "IEND", {});
  std::string ppm = "P6\n40000 20000\n255\n";
  const struct {
    const char* Ext;
    TBytes File;
    std::string Words;
  } cases[] = {
      {".png", png, IETooLargeText("PNG", 40000, 20000)},
      {".ppm", TBytes(ppm.begin(), ppm.end()), IETooLargeText("PXM", 40000, 20000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Ext);
    const std::string source = Dir.File(std::string("huge") + c.Ext), target = Dir.File("huge-out.png");
    ASSERT_TRUE(IEWriteBytesFile(source, c.File));
    EXPECT_EQ(Convert(source, target, ofPNG), std::to_string(ctFailed) + ": " + c.Words);
    EXPECT_EQ(LastKind, crFailed);
    EXPECT_FALSE(std::filesystem::exists(target));
  }
}

// A source whole but for what its format lets a writer leave off its end (a
// GIF's trailer, a TIFF's last zero link), or with other bytes there, or
// with extensions after its last frame: "done", each page written as from
// the file made whole, as ImageMagick and libtiff read it. A TIFF whose
// metadata runs past its end: "done", naming what was left out.
TEST_F(ShortSources, SourcesWholeButForTheirEndsAreDone) {
  IE_REQUIRE_TOOL("convert", "imagemagick");
  IE_REQUIRE_TOOL("identify", "imagemagick");
  IE_REQUIRE_TOOL("tiffinfo", "libtiff-tools");
  const auto animation = [&] {
    const std::string path = Dir.File("animation.gif");
    EXPECT_EQ(IERunTool({"convert",   "-seed",   "7",       "-delay",  "10",    "-size", "64x48", "plasma:", "(",
                         "-size",     "32x24",   "xc:blue", "-repage", "+8+6",  ")",     "(",     "-size",   "20x20",
                         "gradient:", "-repage", "+30+20",  ")",       "-loop", "0",     path})
                  .ExitStatus,
              0);
    TBytes b;
    EXPECT_TRUE(IEReadBytesFile(path, b));
    std::filesystem::remove(path);
    return b;
  };
  const auto gif = [&] { return Magick(".gif"); };
  // The trailer left off, and Tail put in its place.
  const auto instead = [](const TBytes& Tail) {
    return [Tail](const TBytes& B) {
      TBytes b(B.begin(), B.end() - 1);
      b.insert(b.end(), Tail.begin(), Tail.end());
      return b;
    };
  };
  const TBytes garbage = {0x00, 0x13, 0x37};
  const TBytes comment = {0x21, 0xFE, 4, 'd', 'o', 'n', 'e', 0};
  const TBytes application = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
  const auto frameEnd = [](size_t Frame) {
    return [Frame](const TBytes& B) { return Head(B, GifFrames(B).at(Frame).End); };
  };
  const auto cat = [](TBytes A, const TBytes& B) {
    A.insert(A.end(), B.begin(), B.end());
    return A;
  };
  // Gray pages of one strip each, every directory after its strip, so that
  // the last link ends the file.
  const auto grayTiff = [](int32_t Pages) {
    return [Pages] {
      std::vector<std::vector<TBytes>> pages;
      for (int32_t k = 0; k < Pages; ++k) {
        TBytes strip(64 * 48);
        for (size_t i = 0; i < strip.size(); ++i) strip[i] = uint8_t(i * 7 + size_t(k) * 60);
        pages.push_back({strip});
      }
      return LaidOutTiff(64, 48, 48, 1, 1, 1, pages, false, nullptr);
    };
  };
  const auto withoutLink = [](const TBytes& B) {
    EXPECT_EQ(GetLE32(B.data() + B.size() - 4), 0u);
    return Head(B, B.size() - 4);
  };
  // An RGB page with an ICC profile, an XMP packet and a description.
  const auto metadataTiff = [] {
    tiffread::TPage page;
    const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"></x:xmpmeta>";
    page.Tags = tiffread::PageTags(64, 48, 8, 3, 2);
    page.Tags.push_back(tiffread::Ascii(270, "a description"));
    page.Tags.push_back(tiffread::Bytes(700, 1, TBytes(xmp.begin(), xmp.end())));
    page.Tags.push_back(tiffread::Bytes(34675, 7, IEProfileBytes(cmsCreate_sRGBProfile())));
    for (const TBytes& s : RgbStrips(64, 48, 0)) page.Blocks.push_back(s);
    page.Tags.push_back(tiffread::Long(278, {8}));
    return tiffread::TBuilder(false).Build({page});
  };
  const auto runsPast = [](uint16_t Tag) {
    return [Tag](const TBytes& B) { return tiffread::ValuePastTheEnd(B, Tag, false); };
  };
  const String done = std::to_string(ctDone);
  const String icc = "; " + ConvertRunText(ctICCNotCarried), xmp = "; " + ConvertRunText(ctXMPNotCarried);
  const struct {
    const char* Name;
    const char* Ext;
    std::function<TBytes()> Intact;
    std::function<TBytes(const TBytes&)> Ended;
    String Status;
    int32_t Pages;
    // What a PNG does not carry of the intact source's metadata.
    String Lost;
  } cases[] = {
      {"GIF without its trailer", ".gif", gif, instead({}), done, 1, ""},
      {"animated GIF without its trailer", ".gif", animation, instead({}), done, 3, ""},
      {"GIF with other bytes for its trailer", ".gif", gif, instead(garbage), done, 1, ""},
      {"animated GIF with other bytes for its trailer", ".gif", animation, instead(garbage), done, 3, ""},
      {"animated GIF with a comment after its last frame", ".gif", animation, instead(comment), done, 3, ""},
      {"GIF with an application extension and other bytes after its frame", ".gif", gif,
       instead(cat(application, garbage)), done, 1, ""},
      {"animated GIF ending where frame 1 ends", ".gif", animation, frameEnd(0), done, 1, ""},
      {"animated GIF ending where frame 2 ends", ".gif", animation, frameEnd(1), done, 2, ""},
      {"TIFF whose directory lacks its final link", ".tif", grayTiff(1), withoutLink, done, 1, ""},
      {"TIFF whose last directory lacks its final link", ".tif", grayTiff(3), withoutLink, done, 3, ""},
      {"TIFF whose ICC profile runs past its end", ".tif", metadataTiff, runsPast(34675),
       done + ", " + ConvertRunText(ctICCCut) + xmp, 1, icc + xmp},
      {"TIFF whose XMP data run past its end", ".tif", metadataTiff, runsPast(700),
       done + ", " + ConvertRunText(ctXMPCut) + icc, 1, icc + xmp},
      {"TIFF whose description runs past its end", ".tif", metadataTiff, runsPast(270),
       done + ", " + ConvertRunText(ctDescriptionCut) + icc + xmp, 1, icc + xmp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TBytes intact = c.Intact();
    ASSERT_FALSE(intact.empty());
    const std::string source = Dir.File(std::string("source") + c.Ext);
    ASSERT_TRUE(IEWriteBytesFile(source, intact));
    EXPECT_EQ(Convert(source, Dir.File("intact.png"), ofPNG), done + c.Lost);
    const TBytes ended = c.Ended(intact);
    ASSERT_NE(ended, intact);
    ASSERT_TRUE(IEWriteBytesFile(source, ended));
    const std::string target = Dir.File("ended.png");
    EXPECT_EQ(Convert(source, target, ofPNG), c.Status);
    EXPECT_EQ(LastKind, crNewFile);
    for (int32_t k = 0; k < c.Pages + 1; ++k) {
      const std::string page = k == 0 ? target : PageFile(target, k);
      EXPECT_EQ(std::filesystem::exists(page), k < c.Pages) << page;
      if (k < c.Pages) {
        const TBytes theirs = PixelsOf(k == 0 ? Dir.File("intact.png") : PageFile(Dir.File("intact.png"), k));
        ASSERT_FALSE(theirs.empty());
        EXPECT_EQ(PixelsOf(page), theirs) << page;
      }
    }
    // Other readers read as many pages of the whole ones without complaint.
    if (c.Status == done) {
      const TIEToolRun magick = IERunTool({"identify", "-format", "p", source});
      EXPECT_EQ(magick.ExitStatus, 0);
      EXPECT_EQ(magick.Output.size(), size_t(c.Pages));
      if (std::string(c.Ext) == ".tif") {
        EXPECT_EQ(IERunTool({"tiffinfo", source}).ExitStatus, 0);
      }
    }
    for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(Dir.Path()))
      std::filesystem::remove(e.path());
  }
}

// TIFFs other writers make: one listing a bits value more than it has
// samples (GIMP writes four for RGB) converts to the pixels ImageMagick
// reads; a BigTIFF is a failed row that says why.
TEST_F(ShortSources, TiffsOfOtherWritersConvertOrFailByName) {
  IE_REQUIRE_TOOL("convert", "imagemagick");
  std::vector<TBytes> strips = RgbStrips(64, 48, 1);
  TBytes strip;
  for (const TBytes& s : strips) strip.insert(strip.end(), s.begin(), s.end());
  std::vector<TPageAt> at;
  // One strip, the directory last, its three bits values at the file's end.
  const TBytes rgb = LaidOutTiff(64, 48, 48, 3, 1, 2, {{strip}}, false, &at);
  const size_t countAt = at[0].Strips[0] + strip.size() + 2 + 2 * 12 + 4;
  const std::string source = Dir.File("listed.tif"), ours = Dir.File("listed.png");
  for (const uint8_t fourth : {uint8_t(0), uint8_t(16)}) {
    SCOPED_TRACE(int(fourth));
    TBytes listed = rgb;
    listed[countAt] = 4;
    listed.insert(listed.end(), {fourth, 0});
    ASSERT_TRUE(IEWriteBytesFile(source, listed));
    EXPECT_EQ(Convert(source, ours, ofPNG), std::to_string(ctDone));
    const std::string magick = ToolText({"convert", source, "-depth", "8", "ppm:-"});
    ASSERT_FALSE(magick.empty());
    EXPECT_EQ(ToolText({"convert", ours, "-depth", "8", "ppm:-"}), magick);
    std::filesystem::remove(ours);
  }
  const std::string big = Dir.File("big.tif");
  ASSERT_EQ(IERunTool({"convert", "-size", "8x8", "xc:red", "TIFF64:" + big}).ExitStatus, 0);
  EXPECT_EQ(Convert(big, Dir.File("big.png"), ofPNG),
            std::to_string(ctFailed) + ": BigTIFF files (64-bit offsets) are not supported");
  EXPECT_EQ(LastKind, crFailed);
  EXPECT_FALSE(std::filesystem::exists(Dir.File("big.png")));
}

// Where each scan of a JPEG starts (its SOS marker).
std::vector<size_t> JpegScans(const TBytes& B) {
  std::vector<size_t> at;
  for (size_t i = 0; i + 1 < B.size(); ++i)
    if (B[i] == 0xFF && B[i + 1] == 0xDA) at.push_back(i);
  return at;
}

// A source whose every pixel is there but whose end marker is missing or
// cut (a PNG's IEND, or a chunk after its image data; a JPEG 2000 code
// stream's EOC; a JPEG's EOI) converts to the page of the whole file with a
// plain "done"; cut in its pixel data it is never a plain "done".
TEST_F(ShortSources, PicturesWholeButForTheirEndMarkersAreDone) {
  IE_REQUIRE_TOOL("convert", "imagemagick");
  const auto drop = [](size_t N) { return [N](const TBytes& B) { return Head(B, B.size() - N); }; };
  const auto fraction = [](size_t Num, size_t Den) {
    return [=](const TBytes& B) { return Head(B, B.size() * Num / Den); };
  };
  // A text chunk after the image data, cut in its middle.
  const auto textCut = [](const TBytes& B) {
    TBytes b = Head(B, B.size() - 12);
    b.insert(b.end(), {0, 0, 0, 40, 't', 'E', 'X', 't', 'n', 'o', 't', 'e', 0, 'c', 'u', 't'});
    return b;
  };
  const auto inIdat = [](const TBytes& B) { return Head(B, Find(B, "IDAT") + 4 + 300); };
  const auto inTile = [](const TBytes& B) {
    const size_t data = Find(B, "\xFF\x93");
    return Head(B, data + (B.size() - data) / 2);
  };
  const auto inLastScan = [](const TBytes& B) {
    const size_t last = JpegScans(B).back();
    return Head(B, last + (B.size() - last) / 2);
  };
  const struct {
    const char* Name;
    const char* Ext;
    std::vector<std::string> Options;
    std::function<TBytes(const TBytes&)> Ended, Cut;
    int32_t Format;
  } cases[] = {
      {"PNG without IEND", ".png", {}, drop(12), inIdat, ofPNG},
      {"PNG with IEND cut", ".png", {}, drop(5), inIdat, ofPNG},
      {"PNG with a chunk after its image data cut", ".png", {}, textCut, inIdat, ofPNG},
      {"interlaced PNG without IEND", ".png", {"-interlace", "PNG"}, drop(12), inIdat, ofPNG},
      {"JPEG 2000 code stream without EOC", ".j2k", {}, drop(2), inTile, ofJPEG2000},
      {"JP2 without EOC", ".jp2", {}, drop(2), inTile, ofJPEG2000},
      {"baseline JPEG without EOI", ".jpg", {}, drop(2), fraction(2, 3), ofJPEG},
      {"progressive JPEG without EOI", ".jpg", {"-interlace", "JPEG"}, drop(2), inLastScan, ofJPEG},
  };
  const String done = std::to_string(ctDone);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TBytes whole = Magick(c.Ext, c.Options);
    ASSERT_FALSE(whole.empty());
    const std::string source = Dir.File(std::string("source") + c.Ext);
    ASSERT_TRUE(IEWriteBytesFile(source, whole));
    ASSERT_EQ(Convert(source, Dir.File("whole.png"), ofPNG), done);
    const TBytes theirs = PixelsOf(Dir.File("whole.png"));
    ASSERT_FALSE(theirs.empty());

    ASSERT_TRUE(IEWriteBytesFile(source, c.Ended(whole)));
    EXPECT_EQ(Convert(source, Dir.File("ended.png"), ofPNG), done);
    EXPECT_EQ(LastKind, crNewFile);
    EXPECT_EQ(PixelsOf(Dir.File("ended.png")), theirs);

    ASSERT_TRUE(IEWriteBytesFile(source, c.Cut(whole)));
    const std::string target = Dir.File(std::string("cut") + (c.Format == ofPNG ? ".png" : c.Ext));
    const String row = Convert(source, target, c.Format);
    EXPECT_NE(row, done);
    EXPECT_TRUE(row.find("damaged") != String::npos || row.find("cut short") != String::npos) << row;
    for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(Dir.Path()))
      std::filesystem::remove(e.path());
  }
}

// Pixels a source cannot give their own colours are never a plain "done":
// an 8-bit PCX without its closing palette, or with it cut, fails saying
// so (bytes after a palette that is there change nothing); a BMP whose
// pixels point past its colour table is written naming it; a PSD whose
// compression is none the reader knows fails by name; a progressive JPEG
// whose writer stopped after its first scan names the scans missing.
TEST_F(ShortSources, PixelsTheSourceCannotGiveAreNamed) {
  IE_REQUIRE_TOOL("convert", "imagemagick");
  const auto pcx = [&] {
    const TBytes b = Magick(".pcx", {"-colors", "200"});
    EXPECT_TRUE(b.size() > 128 && b[3] == 8 && b[65] == 1) << "not an 8-bit PCX of one plane";
    return b;
  };
  const auto psd = [&] { return Magick(".psd"); };
  const auto progressive = [&] { return Magick(".jpg", {"-interlace", "JPEG"}); };
  // A 4 x 1 BMP of Bits whose table holds two colours and whose third
  // pixel's index is 5.
  const auto pastTable = [](int32_t Bits, uint32_t Compression) {
    return [=] {
      rastertest::TBmpSpec s;
      s.Width = 4;
      s.Height = 1;
      s.Bits = Bits;
      s.Compression = Compression;
      s.Palette = {TRGB{0, 0, 255}, TRGB{255, 0, 0}};
      s.ClrUsed = 2;
      if (Bits == 1) {
        s.Palette.resize(1);
        s.ClrUsed = 1;
        s.Rows = {{0x20}};
      } else if (Bits == 4) {
        s.Rows = {{0x01, 0x50}};
      } else if (Compression == 1) {
        s.Raw = {1, 0, 1, 1, 1, 5, 1, 0, 0, 1};
      } else {
        s.Rows = {{0, 1, 5, 0}};
      }
      return s;
    };
  };
  const auto bmp = [](std::function<rastertest::TBmpSpec()> Spec) {
    return [Spec] {
      const rastertest::Bytes b = rastertest::MakeBmp(Spec());
      return TBytes(b.begin(), b.end());
    };
  };
  const auto same = [](const TBytes& B) { return B; };
  const auto drop = [](size_t N) { return [N](const TBytes& B) { return Head(B, B.size() - N); }; };
  const auto append = [](size_t N) {
    return [N](const TBytes& B) {
      TBytes b = B;
      b.insert(b.end(), N, 0x5A);
      return b;
    };
  };
  // The compression word of the merged image, after the three sections.
  const auto compression = [](uint16_t Word) {
    return [Word](const TBytes& B) {
      TBytes b = B;
      size_t at = 26;
      for (int k = 0; k < 3; ++k) at += 4 + GetBE32(&b[at]);
      b[at] = uint8_t(Word >> 8);
      b[at + 1] = uint8_t(Word);
      return b;
    };
  };
  const auto firstScan = [](const TBytes& B) {
    TBytes b = Head(B, JpegScans(B).at(1));
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
  };
  const String failed = std::to_string(ctFailed) + ": ";
  const String done = std::to_string(ctDone);
  const String pastText = done + ", " + ConvertRunText(ctPastColourTable);
  const auto unknownCompression = [&](const char* Word) {
    return failed + "PSD compression " + Word + " is unknown: the pixel data cannot be read";
  };
  const struct {
    const char* Name;
    const char* Ext;
    std::function<TBytes()> Make;
    std::function<TBytes(const TBytes&)> Damage;
    String Status;
    bool Written;  // the source's own pixels: the picture as it was made
  } cases[] = {
      {"PCX without its palette", ".pcx", pcx, drop(769), failed + "the PCX file ends without its 256-colour palette",
       false},
      {"PCX with its palette cut", ".pcx", pcx, drop(300), failed + "the PCX file's 256-colour palette is cut short",
       false},
      {"PCX with bytes after its palette", ".pcx", pcx, append(1000), done, true},
      {"1-bit BMP past its colour table", ".bmp", bmp(pastTable(1, 0)), same, pastText, false},
      {"4-bit BMP past its colour table", ".bmp", bmp(pastTable(4, 0)), same, pastText, false},
      {"8-bit BMP past its colour table", ".bmp", bmp(pastTable(8, 0)), same, pastText, false},
      {"run-length 8-bit BMP past its colour table", ".bmp", bmp(pastTable(8, 1)), same, pastText, false},
      {"PSD of compression 2", ".psd", psd, compression(2), failed + "Zip-compressed PSD images are not supported",
       false},
      {"PSD of compression 3", ".psd", psd, compression(3), failed + "Zip-compressed PSD images are not supported",
       false},
      {"PSD of compression 4", ".psd", psd, compression(4), unknownCompression("4"), false},
      {"PSD of compression 49210", ".psd", psd, compression(49210), unknownCompression("49210"), false},
      {"progressive JPEG of its first scan", ".jpg", progressive, firstScan,
       done + ", " + ConvertRunText(ctDetailLeftOut), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TBytes made = c.Make();
    ASSERT_FALSE(made.empty());
    const std::string source = Dir.File(std::string("source") + c.Ext);
    ASSERT_TRUE(IEWriteBytesFile(source, made));
    const TBytes damaged = c.Damage(made);
    if (c.Written) {
      ASSERT_EQ(Convert(source, Dir.File("made.png"), ofPNG), done);
    }
    ASSERT_TRUE(IEWriteBytesFile(source, damaged));
    const std::string target = Dir.File("damaged.png");
    EXPECT_EQ(Convert(source, target, ofPNG), c.Status);
    EXPECT_EQ(std::filesystem::exists(target), c.Status.rfind(done, 0) == 0);
    if (c.Written) {
      EXPECT_EQ(PixelsOf(target), PixelsOf(Dir.File("made.png")));
    }
    for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(Dir.Path()))
      std::filesystem::remove(e.path());
  }
}

// The colour table of a 1-bit PNG, BMP or GIF of ImageMagick's with its
// first two entries swapped (the picture's colours with them); the PNG's
// chunk CRC made anew.
TBytes SwapFirstTwoColours(TBytes B, const std::string& Ext) {
  size_t at = 0, size = 0;
  if (Ext == ".png") {
    at = Find(B, "PLTE") + 4;
    size = 3;
  } else if (Ext == ".bmp") {
    at = 14 + GetLE32(&B[14]);
    size = 4;
  } else {
    at = 13;
    size = 3;
  }
  EXPECT_LE(at + 2 * size, B.size());
  std::swap_ranges(B.begin() + std::ptrdiff_t(at), B.begin() + std::ptrdiff_t(at + size),
                   B.begin() + std::ptrdiff_t(at + size));
  if (Ext == ".png") {
    const size_t type = at - 4, length = GetBE32(&B[type - 4]);
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = type; i < at + length; ++i) {
      crc ^= B[i];
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    PutBE32(&B[at + length], ~crc);
  }
  return B;
}

// 1-bit sources of two colours (one: a table of one or two entries) in PNG,
// BMP and GIF, made by ImageMagick.
struct TOneBitSource {
  const char* Name;
  const char* Ground;
  const char* Ink;
  bool Swapped;  // its table's first two entries swapped
  bool BlackAndWhite;
};
const TOneBitSource kOneBitSources[] = {
    {"black and white", "white", "black", false, true}, {"white and black", "white", "black", true, true},
    {"red and blue", "red", "blue", false, false},      {"blue and red", "red", "blue", true, false},
    {"red alone", "red", "red", false, false},
};
const char* const kOneBitTypes[] = {".png", ".bmp", ".gif"};

void MakeOneBitSource(const TOneBitSource& Picture, const std::string& Ext, const std::string& Source) {
  std::vector<std::string> argv = {"convert", "-size",     "16x16", std::string("xc:") + Picture.Ground,
                                   "-fill",   Picture.Ink, "-draw", "rectangle 0,0 6,15",
                                   "-draw",   "point 12,3"};
  if (Ext == ".png")
    argv.insert(argv.end(),
                {"-colors", "2", "-depth", "1", "-define", "png:bit-depth=1", "-define", "png:color-type=3"});
  if (Ext == ".bmp") argv.insert(argv.end(), {"-type", "palette"});
  argv.push_back((Ext == ".png" ? "PNG8:" : Ext == ".bmp" ? "BMP3:" : "") + Source);
  ASSERT_EQ(IERunTool(argv).ExitStatus, 0);
  TBytes b;
  ASSERT_TRUE(IEReadBytesFile(Source, b));
  // One bit a pixel: the PNG's bit depth, the BMP's bit count, a GIF's
  // table of two.
  ASSERT_EQ(Ext == ".png" ? b.at(24) : Ext == ".bmp" ? b.at(28) : (b.at(10) & 7) + 1, 1);
  if (Picture.Swapped) {
    ASSERT_TRUE(IEWriteBytesFile(Source, SwapFirstTwoColours(b, Ext)));
  }
}

// The 1-bit sources converted to TIFF with every photometric choice: every
// output is the source's picture as ImageMagick reads both (CIELab within
// one level). Without a choice ("no change") the page stays 1-bit: black
// and white as BlackIsZero, other colours as a palette of two. A fax
// compression holds black and white only: the row says so of the others.
TEST_F(ShortSources, TwoColourSourcesOfOneBitKeepTheirColoursInTiff) {
  IE_REQUIRE_TOOL("convert", "imagemagick");
  IE_REQUIRE_TOOL("tiffinfo", "libtiff-tools");
  IE_REQUIRE_TOOL("tiff2rgba", "libtiff-tools");
  const auto difference = [&](const std::string& Source, const std::string& Target, const char* Fuzz) {
    return ToolText({"convert", Source, "(", Target, "-colorspace", "sRGB", ")", "-fuzz", Fuzz, "-metric", "AE",
                     "-compare", "-format", "%[distortion]", "info:"});
  };
  for (const TOneBitSource& picture : kOneBitSources)
    for (const std::string ext : kOneBitTypes) {
      const std::string source = Dir.File("source" + ext);
      ASSERT_NO_FATAL_FAILURE(MakeOneBitSource(picture, ext, source));
      const std::string target = Dir.File("out.tif");
      for (int32_t choice = 0; choice <= 5; ++choice) {
        SCOPED_TRACE(std::string(picture.Name) + ext + ", photometric choice " + std::to_string(choice));
        TIOParas paras;
        paras.TIFFPhotometric = choice;
        ASSERT_EQ(Convert(source, target, ofTIFF, paras), std::to_string(ctDone));
        // CMYK is compared in RGB. CIELab, as libtiff reads it, to a level
        // (the most its bytes keep of some colours): ImageMagick's a* and b*
        // are half a unit off the standard's, 13 levels on saturated blue.
        if (choice == 5) {
          ASSERT_EQ(IERunTool({"tiff2rgba", "-c", "none", target, Dir.File("rgba.tif")}).ExitStatus, 0);
          EXPECT_EQ(difference(source, Dir.File("rgba.tif"), "0.7%"), "0");
        } else {
          EXPECT_EQ(difference(source, target, "0"), "0");
        }
        if (choice == 0) {
          const std::string info = ToolText({"tiffinfo", target});
          EXPECT_NE(info.find("Bits/Sample: 1"), std::string::npos) << info;
          EXPECT_NE(info.find(picture.BlackAndWhite ? "Photometric Interpretation: min-is-black"
                                                    : "Photometric Interpretation: palette color"),
                    std::string::npos)
              << info;
        }
        std::filesystem::remove(target);
      }
      for (int32_t compression = 4; compression <= 6; ++compression) {
        SCOPED_TRACE(std::string(picture.Name) + ext + ", fax compression choice " + std::to_string(compression));
        TIOParas paras;
        paras.TIFFCompression = compression;
        EXPECT_EQ(
            Convert(source, target, ofTIFF, paras),
            std::to_string(ctDone) + (picture.BlackAndWhite ? String() : "; " + ConvertRunText(ctMadeBlackAndWhite)));
        if (picture.BlackAndWhite) {
          EXPECT_EQ(difference(source, target, "0"), "0");
        }
        std::filesystem::remove(target);
      }
    }
}

// The 1-bit sources converted to PNG, BMP and GIF with each one's choice of
// one bit (and to PNG with its options as they are, RGB): each output is the
// source's picture as ImageMagick reads both. A 1-bit PNG of colours other
// than black and white is a palette of two, one of black and white gray.
TEST_F(ShortSources, TwoColourSourcesOfOneBitKeepTheirColoursInPaletteWriters) {
  IE_REQUIRE_TOOL("convert", "imagemagick");
  TIOParas plain, png1, bmp1, gif1;
  png1.PNGColor = 2;
  bmp1.BMPColor = 4;
  gif1.GIFColor = 7;
  const struct {
    int32_t Format;
    const char* Ext;
    const TIOParas* Paras;
    const char* Choice;
  } outputs[] = {{ofPNG, ".png", &plain, "as it is"},
                 {ofPNG, ".png", &png1, "1 bit"},
                 {ofBMP, ".bmp", &bmp1, "1 bit"},
                 {ofGIF, ".gif", &gif1, "1 bit"}};
  for (const TOneBitSource& picture : kOneBitSources)
    for (const std::string ext : kOneBitTypes) {
      const std::string source = Dir.File("source" + ext);
      ASSERT_NO_FATAL_FAILURE(MakeOneBitSource(picture, ext, source));
      for (const auto& out : outputs) {
        SCOPED_TRACE(std::string(picture.Name) + ext + " to " + out.Ext + ", " + out.Choice);
        const std::string target = Dir.File(std::string("out") + out.Ext);
        ASSERT_EQ(Convert(source, target, out.Format, *out.Paras), std::to_string(ctDone));
        EXPECT_EQ(
            ToolText({"convert", source, target, "-metric", "AE", "-compare", "-format", "%[distortion]", "info:"}),
            "0");
        TBytes b;
        ASSERT_TRUE(IEReadBytesFile(target, b));
        if (out.Format == ofPNG && out.Paras == &png1) {
          EXPECT_EQ(b.at(24), 1) << "bit depth";
          EXPECT_EQ(b.at(25), picture.BlackAndWhite ? 0 : 3) << "colour type";
        }
        std::filesystem::remove(target);
      }
    }
}

// Other projects' test images (testdata/fidelity) convert with the row
// their reference readers give them: every one whole ("done"), but the BMP
// whose pixels point past its colour table, which ImageMagick refuses for
// them. (The JPEG 2000 streams whose components are sampled more coarsely
// than their tiles hold no tile-part for the edge tiles that hold no sample.)
TEST_F(ShortSources, OtherProjectsFilesConvertWithTheRowsTheirReadersGive) {
  const std::filesystem::path folder = std::filesystem::path(IEFidelitySample("")).parent_path();
  IE_REQUIRE_SAMPLE(folder.string());
  int32_t files = 0;
  for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (e.path().extension() == ".md") continue;
    SCOPED_TRACE(name);
    ++files;
    const std::string source = Dir.File("source" + e.path().extension().string());
    std::filesystem::copy_file(e.path(), source, std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(Convert(source, Dir.File("out.png"), ofPNG),
              std::to_string(ctDone) +
                  (name == "pillow_bmp_b_pal8badindex.bmp" ? ", " + ConvertRunText(ctPastColourTable) : String()));
    for (const std::filesystem::directory_entry& f : std::filesystem::directory_iterator(Dir.Path()))
      std::filesystem::remove(f.path());
  }
  EXPECT_GE(files, 25);
}

}  // namespace
