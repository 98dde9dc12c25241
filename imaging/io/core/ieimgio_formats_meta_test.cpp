// The JPEG writer with the source's own metadata, on EXIF blocks of every
// shape the reader accepts: the orientation the reader turned the picture by
// is written as 1 whatever its form, no patch writes over the TIFF
// structure, a changed picture loses the source's thumbnail, the kept
// segments are found wherever they stood, and the ICC profile goes with the
// unconverted pixels.
#include <lcms2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/io/core/testsupport/xcheck.h"
#include "imaging/io/metadata/exif_testing.h"
#include "imaging/model/pixels/iebitmap.h"
#include "platform/rtl/byteorder.h"
#include "platform/rtl/streams.h"

namespace {

using exiftest::TTiffBuilder;

// The stored picture of every source; turned by orientation 6 it is 4 x 8.
constexpr int32_t kStoredW = 8, kStoredH = 4;

String StreamText(TCustomMemoryStream& S) { return String(static_cast<const char*>(S.Memory()), size_t(S.Size())); }

void Fill(TIEBitmap* B, int32_t W, int32_t H) {
  B->Allocate(W, H, TIEPixelFormat::ie24RGB);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) *B->PixelRGB(x, y) = TRGB{uint8_t(20 + 25 * x), uint8_t(50 * y), uint8_t(90)};
}

String PlainJpeg(int32_t W = kStoredW, int32_t H = kStoredH) {
  TImgIO io;
  Fill(io.IEBitmap(), W, H);
  io.Params().JPEGMetadata = TIEJPEGMetadata::jmNone;
  TMemoryStream s;
  io.SaveJPEGStream(&s);
  return StreamText(s);
}

// A source JPEG: Segments right after SOI, then the encoder's JFIF header.
String Source(const String& Segments) {
  String bytes = PlainJpeg();
  bytes.insert(2, Segments);
  return bytes;
}

std::unique_ptr<TImgIO> Load(const String& Jpeg) {
  auto io = std::make_unique<TImgIO>();
  io->Params().JPEGAdjustOrientation = true;
  TMemoryStream s;
  s.WriteBuffer(Jpeg.data(), int64_t(Jpeg.size()));
  s.SetPosition(0);
  io->LoadJPEGStream(&s);
  EXPECT_FALSE(io->AbortFlag);
  return io;
}

// Loaded upright and written with the source's metadata at 150 dpi; Change
// runs on the loaded component first.
String Convert(const String& Jpeg, const std::function<void(TImgIO&)>& Change = {}) {
  const auto io = Load(Jpeg);
  if (Change) Change(*io);
  io->Params().SetDpi(150);
  io->Params().JPEGMetadata = TIEJPEGMetadata::jmSource;
  TMemoryStream s;
  io->SaveJPEGStream(&s);
  return StreamText(s);
}

// The payloads of a JPEG's segments before the first scan, by marker.
std::vector<String> Payloads(const String& Jpeg, int Marker) {
  std::vector<String> found;
  size_t pos = 2;
  while (pos + 4 <= Jpeg.size() && uint8_t(Jpeg[pos]) == 0xFF && uint8_t(Jpeg[pos + 1]) != 0xDA) {
    const size_t length = GetBE16(reinterpret_cast<const uint8_t*>(Jpeg.data()) + pos + 2);
    if (uint8_t(Jpeg[pos + 1]) == Marker) found.push_back(Jpeg.substr(pos + 4, length - 2));
    pos += 2 + length;
  }
  return found;
}

// The TIFF structure of the first APP1, empty when it holds no EXIF block.
String TiffOf(const String& Jpeg) {
  const std::vector<String> app1 = Payloads(Jpeg, 0xE1);
  if (app1.empty() || app1[0].compare(0, 6, String("Exif\0\0", 6)) != 0) return String();
  return app1[0].substr(6);
}

// Where each directory is, its count and its link: the chain from the
// header, then the EXIF directory the first one points to.
struct TDirShape {
  uint32_t Offset, Count, Next;
  bool operator==(const TDirShape&) const = default;
};

std::vector<TDirShape> Shape(const String& Tiff) {
  std::vector<TDirShape> dirs;
  if (Tiff.size() < 8) return dirs;
  const auto* d = reinterpret_cast<const uint8_t*>(Tiff.data());
  const bool little = d[0] == 'I';
  const auto u16 = [&](size_t p) { return p + 2 <= Tiff.size() ? GetOrdered16(d + p, little) : 0u; };
  const auto u32 = [&](size_t p) { return p + 4 <= Tiff.size() ? GetOrdered32(d + p, little) : 0u; };
  uint32_t exif = 0;
  for (uint32_t at = u32(4); at != 0 && at < Tiff.size() && dirs.size() < 4;) {
    const uint32_t count = u16(at);
    for (uint32_t i = 0; i < count && dirs.empty() && at + 14 + 12 * i <= Tiff.size(); ++i)
      if (u16(at + 2 + 12 * i) == 0x8769) exif = u32(at + 10 + 12 * i);
    dirs.push_back({at, count, u32(at + 2 + 12 * count)});
    at = dirs.back().Next;
  }
  if (exif != 0) dirs.push_back({exif, u16(exif), u32(exif + 2 + 12 * u16(exif))});
  return dirs;
}

class ImgIOMethodsKeptMetadata : public ::testing::Test {
 protected:
  void SetUp() override { IEInitImageIO(); }
};
class ImgIOMethodsKeptMetadataXcheck : public ImgIOMethodsKeptMetadata {};

// One form of an orientation the reader applies, or a resolution whose
// value lies on the structure. Removed: entries the first directory loses.
struct TForm {
  const char* Name;
  bool Turned;
  int32_t Removed;
  std::function<String()> Tiff;
};

String Build(TTiffBuilder& T) { return T.Build(); }

std::vector<TForm> Forms() {
  // The first directory with a maker, the row's entries and, unless the row
  // places its own, a resolution of 72 dpi.
  const auto with = [](bool Big, const std::function<void(TTiffBuilder&, int)>& Add, bool Resolution = true) {
    return [Big, Add, Resolution] {
      TTiffBuilder t(Big);
      const int ifd0 = t.AddIfd();
      t.Ascii(ifd0, 0x010F, "Maker");
      Add(t, ifd0);
      if (Resolution) {
        t.Rational(ifd0, 282, 72, 1);
        t.Rational(ifd0, 283, 72, 1);
      }
      return Build(t);
    };
  };
  return {
      {"SHORT", true, 0, with(true, [](TTiffBuilder& t, int d) { t.Short(d, 274, 6); })},
      {"BYTE", true, 0, with(false, [](TTiffBuilder& t, int d) { t.Add(d, 274, ttByte, 1, "\x06"); })},
      {"UNDEFINED", true, 0, with(true, [](TTiffBuilder& t, int d) { t.Add(d, 274, ttUndefined, 1, "\x06"); })},
      {"SHORT count 0", true, 0, with(false, [](TTiffBuilder& t, int d) { t.Add(d, 274, ttShort, 0, t.O.U16(6)); })},
      {"ASCII", true, 0, with(true, [](TTiffBuilder& t, int d) { t.Add(d, 274, ttAscii, 1, t.O.U32(6)); })},
      {"RATIONAL", true, 0, with(false, [](TTiffBuilder& t, int d) { t.RawOffset(d, 274, ttRational, 1, 6); })},
      {"SHORT x3 in the header", true, 0,
       with(false, [](TTiffBuilder& t, int d) { t.RawOffset(d, 274, ttShort, 3, 6); })},
      {"EXIF directory first", true, 0,
       with(true,
            [](TTiffBuilder& t, int d) {
              const int exif = t.AddIfd();
              t.Link(d, 0x8769, exif);
              t.Short(exif, 274, 6);
              t.Short(d, 274, 6);
            })},
      {"after six values of 60,000 bytes", true, 0,
       with(false,
            [](TTiffBuilder& t, int d) {
              // The first directory ends at 8 + 2 + 12 * 8 + 4.
              for (uint16_t i = 0; i < 6; ++i) t.RawOffset(d, uint16_t(0xC000 + i), ttUndefined, 60000, 110);
              t.Short(d, 274, 6);
              t.Trailer(String(60000, 'v'));
            })},
      {"65,535 entries", true, 0,
       [] {
         TTiffBuilder t(false);
         t.Short(t.AddIfd(), 274, 6);
         t.Trailer(String(400, '\0'));
         String tiff = Build(t);
         tiff[8] = tiff[9] = '\xFF';
         return tiff;
       }},
      {"resolution on the next-directory link", false, 2,
       with(true,
            [](TTiffBuilder& t, int d) {
              // The link at 8 + 2 + 12 * 5.
              t.Short(d, 274, 1);
              t.RawOffset(d, 282, ttRational, 1, 70);
              t.RawOffset(d, 283, ttRational, 1, 70);
              t.Short(d, 296, 2);
              const int next = t.AddIfd();
              t.Short(next, 259, 6);
              t.Next(d, next);
            })},
      {"resolution in the header", false, 1,
       with(false,
            [](TTiffBuilder& t, int d) {
              t.Short(d, 274, 1);
              t.RawOffset(d, 282, ttRational, 1, 0);
              t.Rational(d, 283, 72, 1);
            })},
  };
}

TEST_F(ImgIOMethodsKeptMetadata, EveryOrientationFormIsWrittenUprightOverTheSameStructure) {
  for (const TForm& form : Forms()) {
    SCOPED_TRACE(form.Name);
    const String tiff = form.Tiff();
    const String source = Source(exiftest::ExifApp1(tiff));
    const int32_t w = form.Turned ? kStoredH : kStoredW, h = form.Turned ? kStoredW : kStoredH;
    ASSERT_EQ(Load(source)->IEBitmap()->Width(), w) << "the reader applies the form";

    const String written = Convert(source);
    const auto back = Load(written);
    EXPECT_TRUE(back->Params().HasEXIFData);
    EXPECT_LE(back->Params().EXIFOrientation, 1);
    EXPECT_EQ(back->IEBitmap()->Width(), w) << "turned again";
    EXPECT_EQ(back->IEBitmap()->Height(), h);
    if (form.Removed == 0 && form.Name != std::string("65,535 entries")) {
      EXPECT_EQ(back->Params().DpiX, 150);
    }

    const String out = TiffOf(written);
    ASSERT_EQ(out.size(), tiff.size());
    EXPECT_EQ(out.substr(0, 8), tiff.substr(0, 8)) << "the header";
    std::vector<TDirShape> expected = Shape(tiff);
    ASSERT_FALSE(expected.empty());
    expected[0].Count -= uint32_t(form.Removed);
    EXPECT_EQ(Shape(out), expected);
  }
}

// exiftool's warnings and errors of a file, one line each.
std::vector<std::string> Validate(const std::string& Path) {
  const TIEToolRun run = IERunTool({"exiftool", "-validate", "-warning", "-error", "-a", "-s", "-s", Path});
  std::vector<std::string> lines;
  std::string line;
  for (const uint8_t c : run.Output) {
    if (c != '\n') {
      line += char(c);
    } else if (!line.empty()) {
      lines.push_back(line);
      line.clear();
    }
  }
  return lines;
}

std::string ExifToolValue(const std::string& Path, const std::string& Tag) {
  const TIEToolRun run = IERunTool({"exiftool", "-n", "-s3", "-" + Tag, Path});
  std::string value(run.Output.begin(), run.Output.end());
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
  return value;
}

TEST_F(ImgIOMethodsKeptMetadataXcheck, ExiftoolFindsEveryOrientationFormWrittenUprightAndNoNewFault) {
  IE_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl");
  TIETempDir dir;
  for (const TForm& form : Forms()) {
    SCOPED_TRACE(form.Name);
    const String source = Source(exiftest::ExifApp1(form.Tiff()));
    const std::string in = dir.File("in.jpg"), out = dir.File("out.jpg");
    exiftest::WriteFile(in, source);
    exiftest::WriteFile(out, Convert(source));
    const std::string orientation = ExifToolValue(out, "IFD0:Orientation");
    EXPECT_TRUE(orientation == "1" || orientation.empty()) << orientation;
    const std::vector<std::string> before = Validate(in);
    for (const std::string& line : Validate(out)) {
      if (line.rfind("Validate", 0) == 0 || line.find("Orientation") != std::string::npos ||
          line.find("Missing required") != std::string::npos)
        continue;  // the source's wrong orientation is gone; a lying resolution was removed
      EXPECT_NE(std::find(before.begin(), before.end(), line), before.end()) << "new: " << line;
    }
  }
}

// An EXIF block whose second directory holds a JPEG thumbnail at its end.
String ThumbnailTiff(uint16_t Orientation, const String& Thumbnail) {
  const auto make = [&](uint32_t At, uint32_t* TrailerAt) {
    TTiffBuilder t(false);
    const int first = t.AddIfd();
    t.Short(first, 274, Orientation);
    const int second = t.AddIfd();
    t.Short(second, 259, 6);
    t.Long(second, 513, At);
    t.Long(second, 514, uint32_t(Thumbnail.size()));
    t.Next(first, second);
    t.Trailer(Thumbnail);
    const String tiff = t.Build();
    if (TrailerAt != nullptr) *TrailerAt = t.TrailerOffset();
    return tiff;
  };
  uint32_t at = 0;
  make(0, &at);
  return make(at, nullptr);
}

bool NoThumbnail(TImgIO& Io) { return !Io.Params().EXIFThumbnail || Io.Params().EXIFThumbnail->IsEmpty(); }

// What the crop step leaves: a smaller picture, marked changed.
void CropTo4x4(TImgIO& Io) {
  Fill(Io.IEBitmap(), 4, 4);
  Io.Params().PictureChanged = true;
}

TEST_F(ImgIOMethodsKeptMetadata, AChangedPictureLosesTheSourcesThumbnail) {
  const String thumbnail = PlainJpeg(16, 8);
  const String source = Source(exiftest::ExifApp1(ThumbnailTiff(1, thumbnail)));
  ASSERT_FALSE(NoThumbnail(*Load(source)));

  // Only the format changes: the thumbnail still shows the picture.
  const String copied = Convert(source);
  EXPECT_NE(copied.find(thumbnail), String::npos);
  EXPECT_FALSE(NoThumbnail(*Load(copied)));

  const String cropped = Convert(source, CropTo4x4);
  EXPECT_EQ(cropped.find(thumbnail), String::npos) << "what was cut away is still in the file";
  EXPECT_TRUE(NoThumbnail(*Load(cropped)));
  EXPECT_EQ(Shape(TiffOf(cropped)).at(0).Next, 0u);
  EXPECT_EQ(TiffOf(cropped).size(), TiffOf(source).size());

  // Turned upright when read, the stored thumbnail would lie on its side.
  const String turned = Convert(Source(exiftest::ExifApp1(ThumbnailTiff(6, thumbnail))));
  EXPECT_EQ(turned.find(thumbnail), String::npos);
  EXPECT_TRUE(NoThumbnail(*Load(turned)));
}

TEST_F(ImgIOMethodsKeptMetadata, TheEXIFBlockIsKeptWhereverItStands) {
  TTiffBuilder t(true);
  t.Short(t.AddIfd(), 274, 6);
  const String app1 = exiftest::ExifApp1(t.Build());
  String comments, others;
  std::vector<String> texts;
  for (int i = 0; i < 5; ++i) {
    texts.push_back("comment " + std::to_string(i));
    comments += exiftest::Comment(texts.back());
  }
  for (int i = 0; i < 30; ++i) others += exiftest::Segment(0xE2, String("MPF\0", 4) + std::to_string(i));
  for (const String& before : {comments, others}) {
    const String source = Source(before + app1);
    ASSERT_EQ(Load(source)->IEBitmap()->Width(), kStoredH) << "the reader applies the block";
    const String written = Convert(source);
    const auto back = Load(written);
    EXPECT_TRUE(back->Params().HasEXIFData);
    EXPECT_EQ(back->Params().EXIFOrientation, 1);
    EXPECT_EQ(back->IEBitmap()->Width(), kStoredH);
  }
  EXPECT_EQ(Payloads(Convert(Source(comments + app1)), 0xFE), texts);
}

// A profile of wider primaries than sRGB, with its description.
String WideGamutProfile() {
  const cmsCIExyY white = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsMLU* text = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(text, "en", "US", "Kept wide gamut");
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  String bytes(size, '\0');
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsMLUfree(text);
  cmsCloseProfile(profile);
  cmsFreeToneCurve(gamma);
  return bytes;
}

String ICCPayload(int Sequence, int Count, const String& Part) {
  return String("ICC_PROFILE\0", 12) + char(Sequence) + char(Count) + Part;
}

TEST_F(ImgIOMethodsKeptMetadata, TheICCProfileGoesWithThePixelsInItsOrder) {
  const String profile = WideGamutProfile();
  const size_t half = profile.size() / 2;
  const std::vector<String> icc = {ICCPayload(1, 2, profile.substr(0, half)), ICCPayload(2, 2, profile.substr(half))};
  TTiffBuilder t(false);
  t.Short(t.AddIfd(), 274, 1);
  const String source = Source(exiftest::ExifApp1(t.Build()) + exiftest::Segment(0xE2, icc[0]) +
                               exiftest::Segment(0xE2, String("MPF\0", 4)) + exiftest::Segment(0xE2, icc[1]));
  const String written = Convert(source);
  EXPECT_EQ(Payloads(written, 0xE2), icc) << "the profile, and no other APP2";
  EXPECT_FALSE(TiffOf(written).empty());
}

std::string ThumbnailBytes(const std::string& Path) {
  const TIEToolRun run = IERunTool({"exiftool", "-b", "-ThumbnailImage", Path});
  return std::string(run.Output.begin(), run.Output.end());
}

TEST_F(ImgIOMethodsKeptMetadataXcheck, ExiftoolReadsTheKeptProfileAndNoThumbnailOfACrop) {
  IE_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl");
  TIETempDir dir;
  const String source = Source(exiftest::ExifApp1(ThumbnailTiff(1, PlainJpeg(16, 8))) +
                               exiftest::Segment(0xE2, ICCPayload(1, 1, WideGamutProfile())));
  const std::string in = dir.File("in.jpg"), copied = dir.File("copied.jpg"), cropped = dir.File("cropped.jpg");
  exiftest::WriteFile(in, source);
  exiftest::WriteFile(copied, Convert(source));
  exiftest::WriteFile(cropped, Convert(source, CropTo4x4));
  EXPECT_EQ(ExifToolValue(copied, "ICC_Profile:ProfileDescription"), "Kept wide gamut");
  EXPECT_EQ(ExifToolValue(cropped, "ICC_Profile:ProfileDescription"), "Kept wide gamut");
  ASSERT_FALSE(ThumbnailBytes(in).empty());
  EXPECT_EQ(ThumbnailBytes(copied), ThumbnailBytes(in));
  EXPECT_EQ(ThumbnailBytes(cropped), "");
}

// A TIFF turned upright when read carries its orientation in the record;
// the JPEG written of it says 1.
TEST_F(ImgIOMethodsKeptMetadata, ATurnedTIFFIsWrittenAsJPEGWithOrientation1) {
  TIETempDir dir;
  const std::string tiff = dir.File("turned.tif"), jpeg = dir.File("turned.jpg");
  {
    TImgIO io;
    Fill(io.IEBitmap(), 60, 40);
    io.Params().SetTIFFOrientation(6);
    io.Params().HasEXIFData = true;
    io.Params().EXIFMake = "Maker";
    io.SaveTIFFFile(tiff);
  }
  TImgIO io;
  io.Params().TIFFAdjustOrientation = true;
  io.LoadTIFFFile(tiff);
  ASSERT_EQ(io.IEBitmap()->Width(), 40);
  ASSERT_EQ(io.Params().EXIFOrientation, 6);
  io.Params().JPEGMetadata = TIEJPEGMetadata::jmSource;
  io.SaveJPEGFile(jpeg);
  const auto back = Load(exiftest::ReadFile(jpeg));
  EXPECT_EQ(back->Params().EXIFMake, "Maker");
  EXPECT_EQ(back->Params().EXIFOrientation, 1);
  EXPECT_EQ(back->IEBitmap()->Width(), 40);
  EXPECT_EQ(back->IEBitmap()->Height(), 60);
  if (exiftest::HaveTool("exiftool")) {
    EXPECT_EQ(ExifToolValue(jpeg, "Orientation"), "1");
  }
}

}  // namespace
