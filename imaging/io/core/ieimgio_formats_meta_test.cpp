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
#include <utility>
#include <vector>

#include "imaging/io/codecs/exif/exifblock_testing.h"
#include "imaging/io/codecs/jpeg/iejpeg.h"
#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/io/core/testsupport/xcheck.h"
#include "imaging/io/metadata/exif_testing.h"
#include "imaging/model/containers/ieicc.h"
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

// Whether the first directory of a TIFF structure holds the tag.
bool FirstDirHas(const String& Tiff, uint16_t Tag) {
  if (Tiff.size() < 8) return false;
  const auto* d = reinterpret_cast<const uint8_t*>(Tiff.data());
  const bool little = d[0] == 'I';
  const uint32_t first = GetOrdered32(d + 4, little);
  if (first + 2 > Tiff.size()) return false;
  for (uint32_t i = 0, n = GetOrdered16(d + first, little); i < n && first + 14 + 12 * i <= Tiff.size(); ++i)
    if (GetOrdered16(d + first + 2 + 12 * i, little) == Tag) return true;
  return false;
}

class ImgIOMethodsKeptMetadata : public ::testing::Test {
 protected:
  void SetUp() override { IEInitImageIO(); }
};
class ImgIOMethodsKeptMetadataXcheck : public ImgIOMethodsKeptMetadata {};

// One form of an orientation the reader applies, or a resolution whose
// value lies on the structure. Moved: values written to fresh bytes at the
// block's end (8 bytes each), off the bytes the structure owns.
struct TForm {
  const char* Name;
  bool Turned;
  int32_t Moved;
  std::function<String()> Tiff;
  // The first directory runs past the block: the block is cut, and left out.
  bool Cut = false;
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
       with(
           false,
           [](TTiffBuilder& t, int d) {
             // The first directory ends at 8 + 2 + 12 * 8 + 4.
             for (uint16_t i = 0; i < 6; ++i) t.RawOffset(d, uint16_t(0xC000 + i), ttUndefined, 60000, 110);
             t.Short(d, 274, 6);
             t.Trailer(String(60000, 'v'));
           },
           false)},
      {"65,535 entries", true, 0,
       [] {
         TTiffBuilder t(false);
         t.Short(t.AddIfd(), 274, 6);
         t.Trailer(String(400, '\0'));
         String tiff = Build(t);
         tiff[8] = tiff[9] = '\xFF';
         return tiff;
       },
       true},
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
    EXPECT_LE(back->Params().EXIFOrientation, 1);
    EXPECT_EQ(back->IEBitmap()->Width(), w) << "turned again";
    EXPECT_EQ(back->IEBitmap()->Height(), h);
    EXPECT_EQ(back->Params().HasEXIFData, !form.Cut);
    if (form.Cut) continue;
    // A block that tells no resolution is given the one written, in a first
    // directory of its own at the block's end: its structure is not the
    // source's.
    const bool told = FirstDirHas(tiff, 282) && FirstDirHas(tiff, 283) && FirstDirHas(tiff, 296);
    if (FirstDirHas(tiff, 282) || !told) {
      EXPECT_EQ(back->Params().DpiX, 150);
      EXPECT_EQ(back->Params().EXIFXResolution, 150);
    }
    if (!told) continue;

    const String out = TiffOf(written);
    ASSERT_EQ(tiff.size() % 2, 0u);
    ASSERT_EQ(out.size(), tiff.size() + 8 * size_t(form.Moved));
    EXPECT_EQ(out.substr(0, 8), tiff.substr(0, 8)) << "the header";
    EXPECT_EQ(Shape(out), Shape(tiff));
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
        continue;  // the source's wrong orientation is gone
      EXPECT_NE(std::find(before.begin(), before.end(), line), before.end()) << "new: " << line;
    }
  }
}

// The resolution the picture is written with, told as a camera tells it, so
// that the written block needs no entries it lacked.
void TellResolution(TTiffBuilder& T, int Ifd) {
  T.Rational(Ifd, 282, 150, 1);
  T.Rational(Ifd, 283, 150, 1);
  T.Short(Ifd, 296, 2);
}

// An EXIF block whose second directory holds a JPEG thumbnail at its end.
String ThumbnailTiff(uint16_t Orientation, const String& Thumbnail) {
  const auto make = [&](uint32_t At, uint32_t* TrailerAt) {
    TTiffBuilder t(false);
    const int first = t.AddIfd();
    t.Short(first, 274, Orientation);
    TellResolution(t, first);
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
  EXPECT_LE(TiffOf(cropped).size() + thumbnail.size(), TiffOf(source).size()) << "the thumbnail at the end is cut off";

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

namespace {

// ---- Chunks of an ICC profile: written only when they make one whole profile

TEST_F(ImgIOMethodsKeptMetadata, AnICCProfileIsWrittenOnlyWhole) {
  const String profile = WideGamutProfile();
  const size_t third = profile.size() / 3;
  const String part[] = {profile.substr(0, third), profile.substr(third, third), profile.substr(2 * third)};
  const auto chunk = [&](int Number, int Count, int Part) { return ICCPayload(Number, Count, part[Part - 1]); };
  String other = part[0];
  other[40] = char(other[40] ^ 0x55);
  String grown = profile;
  PutBE32(reinterpret_cast<uint8_t*>(grown.data()), uint32_t(profile.size() + 1));
  const struct {
    const char* Name;
    std::vector<String> Chunks;  // the source's APP2 payloads in file order
    std::vector<int> Written;    // the parts written, in order; none: no profile
  } sets[] = {
      {"whole, in order", {chunk(1, 3, 1), chunk(2, 3, 2), chunk(3, 3, 3)}, {1, 2, 3}},
      {"out of order", {chunk(3, 3, 3), chunk(1, 3, 1), chunk(2, 3, 2)}, {1, 2, 3}},
      {"a number twice, the first holds",
       {chunk(1, 3, 1), ICCPayload(1, 3, other), chunk(2, 3, 2), chunk(3, 3, 3)},
       {1, 2, 3}},
      {"the set twice", {chunk(1, 3, 1), chunk(2, 3, 2), chunk(3, 3, 3), chunk(1, 3, 1), chunk(2, 3, 2)}, {1, 2, 3}},
      {"a chunk missing", {chunk(1, 3, 1), chunk(3, 3, 3)}, {}},
      {"the last chunk cut", {chunk(1, 3, 1), chunk(2, 3, 2), ICCPayload(3, 3, part[2].substr(0, 100))}, {}},
      {"a chunk of another count",
       {chunk(1, 3, 1), ICCPayload(2, 4, part[1]), chunk(2, 3, 2), chunk(3, 3, 3)},
       {1, 2, 3}},
      {"numbers 0 and past the count",
       {ICCPayload(0, 3, other), chunk(1, 3, 1), chunk(2, 3, 2), ICCPayload(4, 3, other), chunk(3, 3, 3)},
       {1, 2, 3}},
      {"a size field that lies", {ICCPayload(1, 2, grown.substr(0, third)), ICCPayload(2, 2, grown.substr(third))}, {}},
      {"a count of 0", {ICCPayload(1, 0, profile)}, {}},
  };
  for (const auto& set : sets) {
    SCOPED_TRACE(set.Name);
    String segments;
    for (const String& c : set.Chunks) segments += exiftest::Segment(0xE2, c);
    for (const bool exif : {true, false}) {
      SCOPED_TRACE(exif ? "with EXIF" : "without EXIF");
      TTiffBuilder t(false);
      t.Short(t.AddIfd(), 274, 1);
      const String written = Convert(Source((exif ? exiftest::ExifApp1(t.Build()) : String()) + segments));
      std::vector<String> expected;
      for (const int k : set.Written) expected.push_back(chunk(k, 3, k));
      EXPECT_EQ(Payloads(written, 0xE2), expected);
      // The program's reader joins the profile, or finds none.
      TIOParamsVals params;
      TMemoryStream stream;
      stream.WriteBuffer(written.data(), int64_t(written.size()));
      stream.SetPosition(0);
      IEReadJPEGICCProfile(&stream, params);
      const TIEICC* icc = params.InputICC.get();
      const String read =
          icc && icc->Raw() ? String(reinterpret_cast<const char*>(icc->Raw()), size_t(icc->RawSize())) : String();
      EXPECT_EQ(read, set.Written.empty() ? String() : profile);
    }
  }
}

TEST_F(ImgIOMethodsKeptMetadataXcheck, ExiftoolReadsAnICCProfileWrittenWholeOrNone) {
  IE_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl");
  TIETempDir dir;
  const String profile = WideGamutProfile();
  const size_t half = profile.size() / 2;
  const String first = exiftest::Segment(0xE2, ICCPayload(1, 2, profile.substr(0, half)));
  const String second = exiftest::Segment(0xE2, ICCPayload(2, 2, profile.substr(half)));
  const struct {
    const char* Name;
    String Segments;
    bool Whole;
  } sets[] = {
      {"out of order", second + first, true},
      {"twice", first + second + first, true},
      {"missing", second, false},
      {"cut", first + exiftest::Segment(0xE2, ICCPayload(2, 2, profile.substr(half, 60))), false},
  };
  for (const auto& set : sets) {
    SCOPED_TRACE(set.Name);
    const std::string out = dir.File("icc.jpg");
    exiftest::WriteFile(out, Convert(Source(set.Segments)));
    EXPECT_EQ(ExifToolValue(out, "ICC_Profile:ProfileDescription"), set.Whole ? "Kept wide gamut" : "");
    for (const std::string& line : Validate(out)) EXPECT_EQ(line.find("ICC"), std::string::npos) << line;
  }
}

// ---- Values that share their bytes with others (crafted blocks)

const String kMake = "NIKON CORP";

// A block whose first directory holds Make, the orientation, both
// resolutions and their unit, the EXIF directory (the picture's size) and,
// for the rows that say so, a value running past the block's end; IFD1's
// thumbnail, where the row has one, spans the 64-byte region after every
// directory. Offsets of values are counted from the region's start; Make
// -1 lies on the orientation's entry.
struct TOverlap {
  const char* Name;
  bool Thumbnail;
  int32_t MakeAt, XAt, YAt;
  uint16_t Orientation;
  bool PastTheEnd;  // a value runs from the region's end past the block: it goes alone
  bool Kept;        // the block is written
  int32_t Moved;    // values moved to fresh bytes (crop, copy)
  int32_t MovedOnCopy;
  uint32_t X;  // XResolution written (0: the tag is gone)
};

constexpr uint32_t kRegionSize = 64;

String OverlapTiff(const TOverlap& Row, uint32_t* RegionAt = nullptr) {
  const auto make = [&Row](uint32_t R) {
    TTiffBuilder t(false);
    const int ifd0 = t.AddIfd();
    const auto at = [R](int32_t Offset) { return R + uint32_t(Offset); };
    t.RawOffset(ifd0, 0x010F, ttAscii, uint32_t(kMake.size() + 1), Row.MakeAt < 0 ? 8 + 2 + 12 : at(Row.MakeAt));
    t.Short(ifd0, 274, Row.Orientation);
    t.RawOffset(ifd0, 282, ttRational, 1, at(Row.XAt));
    t.RawOffset(ifd0, 283, ttRational, 1, at(Row.YAt));
    t.Short(ifd0, 296, 2);
    if (Row.PastTheEnd) t.RawOffset(ifd0, 0xC001, ttUndefined, 100, at(kRegionSize - 8));
    const int exif = t.AddIfd();
    t.Link(ifd0, 0x8769, exif);
    t.Short(exif, 0xA002, kStoredW);
    t.Short(exif, 0xA003, kStoredH);
    if (Row.Thumbnail) {
      const int ifd1 = t.AddIfd();
      t.Short(ifd1, 259, 6);
      t.Long(ifd1, 513, R);
      t.Long(ifd1, 514, kRegionSize);
      t.Next(ifd0, ifd1);
    }
    // Bytes of a picture (a JPEG's first and last marker around them), Make
    // and the resolutions where the row puts them.
    String region(kRegionSize, '\xA5');
    region.replace(0, 4, "\xFF\xD8\xFF\xDB");
    region.replace(kRegionSize - 2, 2, "\xFF\xD9");
    const exiftest::TOrder o{false};
    if (Row.MakeAt >= 0) region.replace(size_t(Row.MakeAt), kMake.size() + 1, kMake + String(1, '\0'));
    for (const int32_t v : {Row.XAt, Row.YAt})
      if (v >= 12 && v + 8 <= int32_t(kRegionSize)) region.replace(size_t(v), 8, o.Rational(72, 1));
    t.Trailer(region);
    const String tiff = t.Build();
    return std::make_pair(tiff, t.TrailerOffset());
  };
  const uint32_t region = make(0).second;
  if (RegionAt != nullptr) *RegionAt = region;
  return make(region).first;
}

std::vector<TOverlap> Overlaps() {
  return {
      {"the thumbnail over Make and both resolutions", true, 4, 16, 24, 1, false, true, 0, 2, 150},
      {"a resolution over Make", false, 4, 4, 24, 1, false, true, 1, 1, 150},
      {"both resolutions on one value", false, 4, 16, 16, 1, false, true, 1, 1, 150},
      {"a resolution over Make, a value past the block", false, 4, 4, 24, 1, true, true, 1, 1, 150},
      {"Make over the orientation's entry", false, -1, 16, 24, 6, false, false, 0, 0, 0},
  };
}

String RegionOf(const String& Tiff, uint32_t At) { return Tiff.substr(At, kRegionSize); }

TEST_F(ImgIOMethodsKeptMetadata, APatchWritesOnlyBytesNoOtherValueOwns) {
  for (const TOverlap& row : Overlaps()) {
    SCOPED_TRACE(row.Name);
    uint32_t region = 0;
    const String tiff = OverlapTiff(row, &region);
    const String source = Source(exiftest::ExifApp1(tiff));
    for (const bool crop : {true, false}) {
      SCOPED_TRACE(crop ? "cropped" : "copied");
      const String written = crop ? Convert(source, CropTo4x4) : Convert(source);
      const String out = TiffOf(written);
      const auto back = Load(written);
      if (!row.Kept) {
        EXPECT_TRUE(out.empty()) << "the block cannot be made true, or points past its end";
        EXPECT_FALSE(back->Params().HasEXIFData);
        EXPECT_EQ(back->IEBitmap()->Width(), crop                   ? 4
                                             : row.Orientation == 6 ? kStoredH
                                                                    : kStoredW)
            << "read upright, written upright";
        continue;
      }
      ASSERT_FALSE(out.empty());
      // A cropped picture's thumbnail ends the block: what follows the
      // values it shared is cut off.
      const size_t shared = size_t(std::max({row.MakeAt + int32_t(kMake.size()) + 1, row.XAt + 8, row.YAt + 8}));
      const size_t cut = crop && row.Thumbnail ? kRegionSize - shared : 0;
      EXPECT_EQ(out.size(), tiff.size() + 8 * size_t(crop ? row.Moved : row.MovedOnCopy) - cut);
      EXPECT_EQ(back->Params().EXIFMake, kMake);
      // Without the tag the reader gives its default.
      if (row.X != 0) {
        EXPECT_EQ(back->Params().EXIFXResolution, double(row.X));
      }
      EXPECT_EQ(back->Params().EXIFYResolution, 150.0);
      EXPECT_EQ(back->Params().EXIFImageWidth, crop ? 4 : kStoredW);
      EXPECT_EQ(FirstDirHas(out, 282), row.X != 0);
      EXPECT_EQ(out.substr(region + uint32_t(row.MakeAt), kMake.size() + 1), kMake + String(1, '\0'))
          << "Make keeps its bytes";
      if (!row.Thumbnail) continue;
      String expected = RegionOf(tiff, region);
      if (crop) {
        // The thumbnail goes but for the bytes of the values it shared.
        const exiftest::TOrder o{false};
        expected = String(kRegionSize, '\0');
        expected.replace(size_t(row.MakeAt), kMake.size() + 1, kMake + String(1, '\0'));
        expected.replace(size_t(row.XAt), 8, o.Rational(150, 1));
        expected.replace(size_t(row.YAt), 8, o.Rational(150, 1));
        expected.resize(shared);
        EXPECT_EQ(Shape(out).at(0).Next, 0u);
      } else {
        EXPECT_NE(Shape(out).at(0).Next, 0u) << "a copy keeps it";
      }
      EXPECT_EQ(RegionOf(out, region), expected);
    }
  }
}

TEST_F(ImgIOMethodsKeptMetadataXcheck, ExiftoolFindsMakeKeptAndNoNewFaultWhereValuesOverlap) {
  IE_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl");
  TIETempDir dir;
  for (const TOverlap& row : Overlaps()) {
    if (!row.Kept) continue;
    SCOPED_TRACE(row.Name);
    const String source = Source(exiftest::ExifApp1(OverlapTiff(row)));
    const std::string in = dir.File("in.jpg");
    exiftest::WriteFile(in, source);
    ASSERT_EQ(ExifToolValue(in, "IFD0:Make"), kMake);
    const std::vector<std::string> before = Validate(in);
    for (const bool crop : {true, false}) {
      SCOPED_TRACE(crop ? "cropped" : "copied");
      const std::string out = dir.File(crop ? "cropped.jpg" : "copied.jpg");
      exiftest::WriteFile(out, crop ? Convert(source, CropTo4x4) : Convert(source));
      EXPECT_EQ(ExifToolValue(out, "IFD0:Make"), kMake);
      EXPECT_EQ(ExifToolValue(out, "IFD0:XResolution"), row.X ? std::to_string(row.X) : "");
      EXPECT_EQ(ExifToolValue(out, "IFD0:YResolution"), "150");
      EXPECT_EQ(ThumbnailBytes(out).empty(), crop || !row.Thumbnail);
      for (const std::string& line : Validate(out)) {
        if (line.rfind("Validate", 0) == 0) continue;
        if (row.X == 0 && line.find("Missing required JPEG IFD0 tag 0x011a XResolution") != std::string::npos)
          continue;  // the row whose resolution has no bytes of its own
        EXPECT_NE(std::find(before.begin(), before.end(), line), before.end()) << "new: " << line;
      }
    }
  }
}

}  // namespace

namespace {

// ---- Embedded pictures of the source in other segments and directories

// The resource numbers of an APP13 payload's Photoshop resources, in order.
std::vector<uint16_t> ResourceIds(const String& Payload) {
  std::vector<uint16_t> ids;
  const auto* p = reinterpret_cast<const uint8_t*>(Payload.data());
  size_t pos = 14;
  while (pos + 12 <= Payload.size() && Payload.compare(pos, 4, "8BIM") == 0) {
    ids.push_back(GetBE16(p + pos + 4));
    const size_t name = (1 + size_t(p[pos + 6]) + 1) & ~size_t(1);
    const size_t size = GetBE32(p + pos + 6 + name);
    pos += 6 + name + 4 + size + (size & 1);
  }
  return ids;
}

String PhotoshopSegment(const String& Thumbnail) {
  return exiftest::PhotoshopApp13({
      exiftest::PhotoshopResource(0x0404,
                                  exiftest::IptcDataset(2, 5, "Kept title") + exiftest::IptcDataset(2, 202, Thumbnail)),
      exiftest::PhotoshopResource(0x040C, exiftest::PhotoshopThumbnail(Thumbnail, 16, 8)),
      // The resolution the copy is written with (150 dpi), so that it is kept byte for byte.
      exiftest::PhotoshopResource(0x03ED, String("\0\x96\0\0\0\x01\0\x01\0\x96\0\0\0\x01\0\x01", 16)),
      exiftest::PhotoshopResource(0x0409, exiftest::PhotoshopThumbnail(Thumbnail, 16, 8)),
      exiftest::PhotoshopResource(0x0422, String("MM\0*\0\0\0\x08\0\0\0\0\0\0", 14)),
  });
}

TEST_F(ImgIOMethodsKeptMetadata, PhotoshopsThumbnailsGoWithAChangedPicture) {
  const String thumbnail = PlainJpeg(16, 8);
  TTiffBuilder t(false);
  t.Short(t.AddIfd(), 274, 1);
  for (const bool exif : {false, true}) {
    SCOPED_TRACE(exif ? "with EXIF" : "without EXIF");
    const String app13 = PhotoshopSegment(thumbnail);
    const String source = Source((exif ? exiftest::ExifApp1(t.Build()) : String()) + app13);
    const String copied = Convert(source);
    EXPECT_EQ(Payloads(copied, 0xED), std::vector<String>{app13.substr(4)}) << "an unchanged picture keeps it whole";
    const String cropped = Convert(source, CropTo4x4);
    const std::vector<String> kept = Payloads(cropped, 0xED);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ResourceIds(kept[0]), (std::vector<uint16_t>{0x0404, 0x03ED}));
    EXPECT_EQ(cropped.find(thumbnail), String::npos) << "what was cut away is still in the file";
    const auto back = Load(cropped);
    EXPECT_EQ(back->Params().IPTCInfo.Count(), 1) << "the IPTC resource stays";
  }
}

// XMP before the EXIF block, as many programs write them: the reader takes
// the EXIF block where it stands, and the writer patches that one.
TEST_F(ImgIOMethodsKeptMetadata, AnEXIFBlockAfterXMPIsReadAndMadeTrue) {
  const String thumbnail = PlainJpeg(16, 8);
  const auto make = [&thumbnail](uint32_t At) {
    TTiffBuilder t(false);
    const int ifd0 = t.AddIfd();
    t.Short(ifd0, 274, 6);
    const int exif = t.AddIfd();
    t.Link(ifd0, 0x8769, exif);
    t.Short(exif, 0xA002, kStoredW);
    t.Short(exif, 0xA003, kStoredH);
    const int ifd1 = t.AddIfd();
    t.Short(ifd1, 259, 6);
    t.Long(ifd1, 513, At);
    t.Long(ifd1, 514, uint32_t(thumbnail.size()));
    t.Next(ifd0, ifd1);
    t.Trailer(thumbnail);
    const String tiff = t.Build();
    return std::make_pair(tiff, t.TrailerOffset());
  };
  const String tiff = make(make(0).second).first;
  const String xmp = exiftest::XmpApp1("<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
  const String source = Source(xmp + exiftest::ExifApp1(tiff));
  const auto loaded = Load(source);
  ASSERT_TRUE(loaded->Params().HasEXIFData);
  EXPECT_EQ(loaded->IEBitmap()->Width(), kStoredH) << "turned by the EXIF block after the XMP";
  EXPECT_FALSE(NoThumbnail(*loaded));

  const String cropped = Convert(source, CropTo4x4);
  const std::vector<String> app1 = Payloads(cropped, 0xE1);
  ASSERT_EQ(app1.size(), 1u) << "the EXIF block alone";
  EXPECT_EQ(cropped.find(thumbnail), String::npos);
  const auto back = Load(cropped);
  EXPECT_TRUE(NoThumbnail(*back));
  EXPECT_EQ(back->Params().EXIFOrientation, 1);
  EXPECT_EQ(back->Params().EXIFImageWidth, 4);
  EXPECT_EQ(back->Params().EXIFImageHeight, 4);
}

// A preview directory reached through IFD0's SubIFDs: kept with its own
// size while the picture is the same, gone with its bytes once it changed.
String SubIFDsTiff(const String& Preview, uint32_t* PreviewAt = nullptr) {
  const auto make = [&Preview](uint32_t At) {
    TTiffBuilder t(false);
    const int ifd0 = t.AddIfd();
    t.Short(ifd0, 274, 1);
    TellResolution(t, ifd0);
    const int sub = t.AddIfd();
    t.Link(ifd0, 330, sub);
    const int exif = t.AddIfd();
    t.Link(ifd0, 0x8769, exif);
    t.Short(exif, 0xA002, kStoredW);
    t.Short(exif, 0xA003, kStoredH);
    t.Long(sub, 254, 1);
    t.Short(sub, 256, 16);
    t.Short(sub, 257, 8);
    t.Short(sub, 259, 6);
    t.Long(sub, 513, At);
    t.Long(sub, 514, uint32_t(Preview.size()));
    t.Trailer(Preview);
    const String tiff = t.Build();
    return std::make_pair(tiff, t.TrailerOffset());
  };
  const uint32_t at = make(0).second;
  if (PreviewAt != nullptr) *PreviewAt = at;
  return make(at).first;
}

// The values of the SubIFDs entries of a TIFF structure's first directory.
int SubIFDsEntries(const String& Tiff) {
  if (Tiff.size() < 10) return 0;
  const auto* d = reinterpret_cast<const uint8_t*>(Tiff.data());
  const uint32_t first = GetLE32(d + 4);
  int n = 0;
  for (uint32_t i = 0; i < GetLE16(d + first); ++i)
    if (GetLE16(d + first + 2 + 12 * i) == 330) ++n;
  return n;
}

TEST_F(ImgIOMethodsKeptMetadata, SubIFDsPreviewsGoWithAChangedPicture) {
  const String preview = PlainJpeg(16, 8);
  const String source = Source(exiftest::ExifApp1(SubIFDsTiff(preview)));
  const String copied = Convert(source);
  EXPECT_NE(copied.find(preview), String::npos);
  EXPECT_EQ(SubIFDsEntries(TiffOf(copied)), 1);
  EXPECT_EQ(TiffOf(copied), TiffOf(source)) << "the preview keeps its own size";

  const String cropped = Convert(source, CropTo4x4);
  EXPECT_EQ(cropped.find(preview), String::npos) << "what was cut away is still in the file";
  EXPECT_EQ(SubIFDsEntries(TiffOf(cropped)), 0);
  const auto back = Load(cropped);
  EXPECT_TRUE(back->Params().HasEXIFData);
  EXPECT_EQ(back->Params().EXIFImageWidth, 4);
}

}  // namespace

namespace {

// ---- Blocks stored over several segments

// A source's EXIF block or Photoshop resources stored over several
// segments, the UserComment or the IPTC keyword in the last: read whole,
// written as the same block stored whole is, or, when no segment holds the
// whole, an EXIF block left out and named, a resource list written over as
// many segments as it needs. Never cut.
TEST_F(ImgIOMethodsKeptMetadata, ABlockOverSeveralSegmentsIsReadWholeAndWrittenWholeOrLeftOut) {
  struct TCase {
    const char* Name;
    bool Exif;       // else Photoshop's APP13
    size_t Padding;  // bytes of the block before what the last part holds
    size_t Chunk;    // the source writer's longest payload
  };
  const TCase cases[] = {{"EXIF", true, 3000, 1200},
                         {"EXIF over 64 KB", true, 70000, 65533},
                         {"IPTC", false, 3000, 1200},
                         {"IPTC over 64 KB", false, 70000, 65533}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const exiftest::TBytes exif = exiftest::ExifWithComment(c.Padding, "in the last part");
    const String header = c.Exif ? String("Exif\0\0", 6) : String("Photoshop 3.0\0", 14);
    const String body =
        c.Exif ? String(exif.begin() + 6, exif.end()) : exiftest::ResourcesWithKeyword(c.Padding, "harbour");
    const int marker = c.Exif ? 0xE1 : 0xED;
    const String source = Source(exiftest::SegmentsOf(marker, header, body, c.Chunk, !c.Exif));
    ASSERT_GT(Payloads(source, marker).size(), 1u);
    const auto io = Load(source);
    if (c.Exif) {
      EXPECT_EQ(io->Params().EXIFUserComment, "in the last part");
    } else {
      ASSERT_EQ(io->Params().IPTCInfo.Count(), 1);
      const TIEIPTCInfoList& iptc = io->Params().IPTCInfo;
      EXPECT_EQ(String(reinterpret_cast<const char*>(iptc.Data(0)), size_t(iptc.Length(0))), "harbour");
    }
    io->Params().SetDpi(150);
    io->Params().JPEGMetadata = TIEJPEGMetadata::jmSource;
    TMemoryStream s;
    io->SaveJPEGStream(&s);
    const String out = StreamText(s);
    const bool fits = header.size() + body.size() <= size_t(IEMaxJPEGMarkerPayload);
    EXPECT_EQ(io->Params().JPEGLeftOut.Contains(c.Exif ? TIEJPEGLeftOut::jlEXIF : TIEJPEGLeftOut::jlIPTC),
              !fits && c.Exif);
    if (fits) {
      EXPECT_TRUE(out == Convert(Source(exiftest::Segment(marker, header + body)))) << "as the whole block is written";
    } else if (c.Exif) {
      EXPECT_TRUE(Payloads(out, marker).empty()) << "a cut block";
    } else {
      String joined = header;
      for (const String& p : Payloads(out, marker)) {
        EXPECT_EQ(p.substr(0, header.size()), header);
        joined += p.substr(header.size());
      }
      EXPECT_TRUE(joined == header + body) << "the list over several segments";
      const auto back = Load(out);
      const TIEIPTCInfoList& iptc = back->Params().IPTCInfo;
      ASSERT_EQ(iptc.Count(), 1);
      EXPECT_EQ(String(reinterpret_cast<const char*>(iptc.Data(0)), size_t(iptc.Length(0))), "harbour");
    }
  }
}

// An EXIF block that names bytes it does not hold loses only that, named:
// a value cut short, IFD1 far past it (a changed picture loses the link
// anyway). One whose first directory runs past its bytes is cut, and one
// that cannot be made true is left out whole, named with why.
TEST_F(ImgIOMethodsKeptMetadata, AnEXIFBlockLosesWhatIsUntrueOrIsLeftOutAndNamed) {
  TTiffBuilder t(false);
  const int ifd0 = t.AddIfd();
  t.Rational(ifd0, 282, 72, 1);
  t.Ascii(ifd0, 0x010F, "Maker of the camera");  // its value last
  const String whole = t.Build();
  String farLink = whole;  // IFD1 at 0x20000, past the 60-odd bytes
  auto* d = reinterpret_cast<uint8_t*>(farLink.data());
  const uint32_t first = GetLE32(d + 4);
  PutLE32(d + first + 2 + 12 * GetLE16(d + first), 0x20000);
  String overrun = whole;  // IFD0 declares more entries than the block holds
  PutLE16(reinterpret_cast<uint8_t*>(overrun.data()) + first, 40);
  const std::vector<TOverlap> overlaps = Overlaps();
  const auto notTrue = std::find_if(overlaps.begin(), overlaps.end(), [](const TOverlap& o) {
    return String(o.Name) == "Make over the orientation's entry";
  });
  ASSERT_NE(notTrue, overlaps.end());
  using L = TIEJPEGLeftOut;
  struct TCase {
    const char* Name;
    String Tiff;
    bool Changed;
    bool Kept;
    Set<TIEJPEGLeftOut> Named;
    const char* Make;
  };
  const TCase cases[] = {
      {"whole", whole, false, true, {}, "Maker of the camera"},
      {"cut short in IFD0's values", whole.substr(0, whole.size() - 6), false, true, {L::jlEXIFValues}, ""},
      {"IFD1 far past it", farLink, false, true, {L::jlEXIFThumbnail}, "Maker of the camera"},
      {"IFD1 far past it, the picture changed", farLink, true, true, {}, "Maker of the camera"},
      {"IFD0 running past it", overrun, false, false, {L::jlEXIFCut}, ""},
      {"Make on the orientation's entry", OverlapTiff(*notTrue), false, false, {L::jlEXIFNotTrue}, ""}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto io = Load(Source(exiftest::ExifApp1(c.Tiff)));
    if (c.Changed) CropTo4x4(*io);
    io->Params().JPEGMetadata = TIEJPEGMetadata::jmSource;
    TMemoryStream s;
    io->SaveJPEGStream(&s);
    const String out = StreamText(s);
    EXPECT_EQ(io->Params().JPEGLeftOut, c.Named);
    EXPECT_EQ(TiffOf(out).empty(), !c.Kept);
    if (c.Kept) {
      EXPECT_EQ(Load(out)->Params().EXIFMake, c.Make);
      EXPECT_EQ(Shape(TiffOf(out)).at(0).Next, 0u) << "the link past the block";
    }
  }
}

// A block one segment cannot hold grown by the resolution entries it lacks
// gets its unit in inches, and a JFIF header before it carries the
// resolution: the encoder's own on gray, YCbCr and CMYK pictures. On samples
// coded as RGB a JFIF header would change their colour: the resolution is
// named as not written.
TEST_F(ImgIOMethodsKeptMetadata, AResolutionAFullBlockHasNoRoomForGoesIntoAJFIFHeaderOrIsNamed) {
  TTiffBuilder t(false);
  const int ifd0 = t.AddIfd();
  t.Ascii(ifd0, 0x010E, String(65479, 'd'));
  t.Short(ifd0, 296, 3);  // centimetres, no values
  const String tiff = t.Build();
  ASSERT_LE(6 + tiff.size(), 65533u);
  ASSERT_GT(6 + tiff.size() + 2 + 12 * 4 + 4 + 16, 65533u);
  const struct {
    TIEJPEGColorSpace Space;
    bool Carried;
  } cases[] = {{TIEJPEGColorSpace::jcYCbCr, true},
               {TIEJPEGColorSpace::jcGray, true},
               {TIEJPEGColorSpace::jcCMYK, true},
               {TIEJPEGColorSpace::jcRGB, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Space));
    const auto io = Load(Source(exiftest::ExifApp1(tiff)));
    io->Params().SetDpi(150);
    io->Params().JPEGColorSpace = c.Space;
    io->Params().JPEGMetadata = TIEJPEGMetadata::jmSource;
    TMemoryStream s;
    io->SaveJPEGStream(&s);
    const String out = StreamText(s);
    EXPECT_EQ(io->Params().JPEGLeftOut.Contains(TIEJPEGLeftOut::jlEXIFResolution), !c.Carried);
    const auto back = Load(out);
    const std::vector<String> jfif = Payloads(out, 0xE0);
    ASSERT_EQ(jfif.size(), c.Carried ? 1u : 0u);
    if (c.Carried) {
      EXPECT_EQ(out.substr(2, 2), "\xFF\xE0") << "the JFIF header first";
      EXPECT_EQ(jfif[0].substr(7, 5), String("\x01\x00\x96\x00\x96", 5)) << "150 x 150 dots per inch";
      EXPECT_EQ(back->Params().DpiX, 150);
    }
    const String kept = TiffOf(out);
    ASSERT_EQ(kept.size(), tiff.size());
    EXPECT_EQ(GetLE16(reinterpret_cast<const uint8_t*>(kept.data()) + 8 + 2 + 12 + 8), 2u) << "the unit in inches";
  }
}

// A photo whose headers tell no resolution is copied telling none, unless a
// caller set one since its load: also the very value the load gave it as
// the default.
TEST_F(ImgIOMethodsKeptMetadata, ACallersResolutionCountsEvenWhenItIsTheDefault) {
  const auto density = [](int Unit, int32_t X, int32_t Y) {
    return String{char(Unit), char(X >> 8), char(X & 255), char(Y >> 8), char(Y & 255)};
  };
  String none = PlainJpeg();
  ASSERT_EQ(none.substr(2, 2), "\xFF\xE0");
  none.replace(13, 5, density(0, 1, 1));
  const struct {
    const char* Name;
    int32_t Set;  // 0: none
    String Written;
  } cases[] = {{"nothing set", 0, density(0, 1, 1)},
               {"the default", IEDefaultDpiX, density(1, IEDefaultDpiX, IEDefaultDpiX)},
               {"another", 150, density(1, 150, 150)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto io = Load(none);
    ASSERT_EQ(io->Params().DpiX, IEDefaultDpiX) << "none told reads as the default";
    if (c.Set != 0) io->Params().SetDpi(c.Set);
    io->Params().JPEGMetadata = TIEJPEGMetadata::jmSource;
    TMemoryStream s;
    io->SaveJPEGStream(&s);
    const std::vector<String> jfif = Payloads(StreamText(s), 0xE0);
    ASSERT_EQ(jfif.size(), 1u);
    EXPECT_EQ(jfif[0].substr(7, 5), c.Written);
  }
}

// IPTC read from every Photoshop segment and then changed is written once,
// into the first segment: the later ones lose their IPTC resource (one left
// empty goes) and keep their other resources, so no dataset is read twice.
TEST_F(ImgIOMethodsKeptMetadata, ChangedIPTCIsWrittenOnceOverEveryPhotoshopSegment) {
  using exiftest::IptcDataset;
  using exiftest::PhotoshopResource;
  const String resolution = PhotoshopResource(0x03ED, String("\0\x96\0\0\0\x01\0\x01\0\x96\0\0\0\x01\0\x01", 16));
  const String first = exiftest::PhotoshopApp13({PhotoshopResource(0x0404, IptcDataset(2, 25, "a"))});
  const String second = exiftest::PhotoshopApp13({PhotoshopResource(0x0404, IptcDataset(2, 25, "b")), resolution});
  const String third = exiftest::PhotoshopApp13({PhotoshopResource(0x0404, IptcDataset(2, 25, "c"))});
  const auto io = Load(Source(first + second + third));
  ASSERT_EQ(io->Params().IPTCInfo.Count(), 3);
  io->Params().IPTCInfo.AddItem(2, 25, 1, "d");
  TMemoryStream s;
  io->SaveJPEGStream(&s);
  const String out = StreamText(s);
  const std::vector<String> lists = Payloads(out, 0xED);
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[1], String("Photoshop 3.0\0", 14) + resolution);
  const auto back = Load(out);
  std::vector<String> read;
  for (int32_t i = 0; i < back->Params().IPTCInfo.Count(); ++i)
    read.emplace_back(reinterpret_cast<const char*>(back->Params().IPTCInfo.Data(i)),
                      size_t(back->Params().IPTCInfo.Length(i)));
  EXPECT_EQ(read, (std::vector<String>{"a", "b", "c", "d"}));
}

}  // namespace
