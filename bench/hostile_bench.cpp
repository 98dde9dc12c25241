// What hostile option files and crafted photos cost in the conversion road:
// the cases of the hostile-input tests (app/batch/pipeline_hostile_test.cpp)
// on a 500 x 375 camera photo, long texts on an 8000 x 6000 one, and
// endless or huge files of zeros as the input and as the watermark, each
// converted in a process of its own with options read from an option file. It prints each case's wall time, the
// peak memory it added to what the process held before it, and the result
// of the file's row; the crafted JPEG 2000 files come from testdata; photos
// turned by their EXIF orientation whose kept block embeds pictures that
// cost their measure much work for their bytes are converted to JPEG, and
// the measures of three such shapes are timed alone with what they spend
// of their budget, which each reaches. TIFF files of a few hundred bytes
// that entries of no field type, or fax data read as more than it holds,
// would make pages of 150,016 x 586 are converted too (the worst of each
// table of types on one line). A case that takes more than two minutes or
// 6 GiB of address space is stopped and reported.
//
//   hostile_bench [FOLDER]    (FOLDER: where the inputs are made; a
//                              temporary folder when none is given)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "bench/hostileroad.h"
#include "bench/peakmemory.h"
#include "imaging/io/codecs/exif/ieexifpatch.h"
#include "imaging/io/codecs/exif/iepictures.h"
#include "imaging/io/codecs/exif/pictures_testing.h"
#include "imaging/io/codecs/tiff/tiffread_testing.h"
#include "imaging/io/core/ieformats.h"
#include "imaging/io/metadata/exif_testing.h"

namespace fs = std::filesystem;
using namespace hostileroad;
using namespace peakmemory;

namespace {

constexpr int32_t kWidth = 500, kHeight = 375;
// Each case runs in a process limited to this address space and time.
constexpr rlim_t kMemoryLimit = rlim_t(6) << 30;
constexpr unsigned kTimeLimitSeconds = 120;

struct TCase {
  const char* Name;
  String Source;
  std::function<void(TOptionsInfo&)> Set;
  int32_t Output = ofPNG;
};

struct TMeasure {
  double Seconds = 0;
  int64_t PeakBytes = 0;
  int32_t Kind = 0;
};

// Runs the case in a child process: its time, the peak memory it added (the
// peak is reset when it starts) and the result kind of its row.
bool Measure(const TCase& C, const String& Folder, TMeasure& M) {
  return RunInChild(
      [&] {
        // A case that runs away is stopped rather than taking the machine.
        const rlimit memory{kMemoryLimit, kMemoryLimit};
        ::setrlimit(RLIMIT_AS, &memory);
        ::alarm(kTimeLimitSeconds);
        ResetPeak();
        const int64_t start = ResidentBytes();
        THostileRoad road;
        road.OutputFormat = C.Output;
        TOptionsInfo o;
        C.Set(o);
        const auto t0 = std::chrono::steady_clock::now();
        TMeasure m;
        m.Kind = road.Convert(C.Source, o, Folder + "/options.ccf", Folder + "/out.png");
        m.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        m.PeakBytes = PeakBytes() - start;
        return m;
      },
      M);
}

const char* KindName(int32_t Kind) {
  switch (Kind) {
    case crNewFile: return "converted";
    case crReplaced: return "replaced";
    case crSkippedOrFailed: return "skipped";
    case crFailed: return "failed";
    case crUnknownFormat: return "not a picture";
    case 0: return "option file refused";
    default: return "other";
  }
}

// A file of Size bytes that starts with Head and holds zeros after it, made
// sparse: it takes no room on the disk. False when it could not be made.
bool MakeSparse(const String& Path, const std::string& Head, int64_t Size) {
  const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  const bool ok = ::write(fd, Head.data(), Head.size()) == static_cast<ssize_t>(Head.size()) &&
                  ::ftruncate(fd, static_cast<off_t>(Size)) == 0;
  return ::close(fd) == 0 && ok;
}

// The EXIF APP1 segment of a photo of orientation Orientation (6: the
// conversion turns it, a changed picture that keeps none of the pictures its
// metadata embeds) whose block holds what Add puts in (at At, its trailer).
using TAddToExif = std::function<void(exiftest::TTiffBuilder&, int Ifd0, int Exif, uint32_t At)>;
String EmbeddingExif(const TAddToExif& Add, uint16_t Orientation = 6) {
  const auto make = [&Add, Orientation](uint32_t At) {
    exiftest::TTiffBuilder t(false);
    const int ifd0 = t.AddIfd(), exif = t.AddIfd();
    t.Ascii(ifd0, 0x010F, "Camera maker");
    t.Short(ifd0, 274, Orientation);
    Add(t, ifd0, exif, At);
    t.Link(ifd0, 0x8769, exif);
    const String tiff = t.Build();
    return std::make_pair(tiff, t.TrailerOffset());
  };
  return exiftest::ExifApp1(make(make(0).second).first);
}

// A photo of W x H with that EXIF block, followed by the segments After.
// False when it could not be written.
bool MakeEmbeddingPhoto(const String& Path, const TAddToExif& Add, uint16_t Orientation = 6, const String& After = "",
                        int32_t W = kWidth, int32_t H = kHeight) {
  TIEBitmap bitmap;
  jpegtest::MakePicture(bitmap, W, H);
  const jpegtest::Bytes plain =
      jpegtest::Encode(bitmap, [](TIOParamsVals& P) { P.JPEGMetadata = TIEJPEGMetadata::jmNone; }).Data;
  const String app1 = EmbeddingExif(Add, Orientation);
  String bytes(plain.begin(), plain.end());
  bytes.insert(2, app1 + After);
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return app1.size() <= 65537 && out.good();
}

// An old-layout maker note whose one directory names Picture, which follows
// it, by each of its Entries: entry k from Apart * k bytes into it on.
void NoteNaming(exiftest::TTiffBuilder& t, int Exif, uint32_t At, const String& Picture, uint32_t Entries,
                uint32_t Apart = 0) {
  const exiftest::TOrder o{false};
  const uint32_t pictureAt = At + 8 + 2 + 12 * Entries + 4;
  String note = String("OLYMP\0\x01\0", 8) + o.U16(Entries);
  for (uint32_t k = 0; k < Entries; ++k)
    note += o.U16(0x1000 + k) + o.U16(7) + o.U32(uint32_t(Picture.size()) - Apart * k) + o.U32(pictureAt + Apart * k);
  note += o.U32(0) + Picture;
  t.RawOffset(Exif, 0x927C, 7, uint32_t(note.size()), At);
  t.Trailer(note);
}

// A thumbnail with its offset and length.
void WithThumbnail(exiftest::TTiffBuilder& t, int Ifd0, uint32_t At, const String& Picture) {
  const int ifd1 = t.AddIfd();
  t.Short(ifd1, 259, 6);
  t.Long(ifd1, 513, At);
  t.Long(ifd1, 514, uint32_t(Picture.size()));
  t.Next(Ifd0, ifd1);
  t.Trailer(Picture);
}

// Count JPEG starts kNestedApart bytes apart, each an SOI and an APP0 whose
// length skips to one shared tail: Picture after its SOI. To a measure each
// start is a picture of its own, and each has all of Picture's scans.
constexpr uint32_t kNestedApart = 6;
String NestedPictures(uint32_t Count, const String& Picture) {
  String out;
  for (uint32_t k = 0; k < Count; ++k) {
    const uint32_t length = kNestedApart * (Count - k) - 4;  // from the length field to the tail
    out += {'\xFF', '\xD8', '\xFF', '\xE0', char(length >> 8), char(length & 0xFF)};
  }
  return out + Picture.substr(2);
}

// Entries of IFD0 that a conversion to a new size removes one a round: sizes
// of a type no size is written as.
void SizesToRemove(exiftest::TTiffBuilder& t, int Ifd0, int32_t Count) {
  for (int32_t k = 0; k < Count; ++k) t.Rational(Ifd0, 256, kWidth, 1);
}

// A picture of W x H of many scans (picturetest::ManyScans), as many as
// keep it within Bytes.
String ManyScansWithin(int32_t W, int32_t H, size_t Bytes) {
  const size_t none = picturetest::ManyScans(W, H, 0).size();
  const size_t scan = picturetest::ManyScans(W, H, 1).size() - none;
  return picturetest::ManyScans(W, H, int32_t((Bytes - none) / scan));
}

// The most starts of pictures a kept block may hold.
constexpr uint32_t kMostStarts = 16;

// IFD0 names kMostStarts starts of Tail (NestedPictures), each by a SubIFDs
// directory of its own, and holds 31 sizes to remove.
TAddToExif MostPreviews(const String& Tail) {
  return [Tail](exiftest::TTiffBuilder& t, int Ifd0, int, uint32_t At) {
    SizesToRemove(t, Ifd0, 31);
    std::vector<int> subs;
    for (uint32_t k = 0; k < kMostStarts; ++k) {
      subs.push_back(t.AddIfd());
      t.Short(subs.back(), 259, 6);
      t.Long(subs.back(), 513, At + kNestedApart * k);
    }
    t.Links(Ifd0, 330, subs);
    t.Trailer(NestedPictures(kMostStarts, Tail));
  };
}

// kMostStarts starts that nothing names of a picture of an 8 x 8 frame
// whose scans pass over one block each, in a block of about 1.5 KB.
TAddToExif OneBlockScans() {
  const String tiny = ManyScansWithin(8, 8, 1400);
  return [tiny](exiftest::TTiffBuilder& t, int, int, uint32_t) { t.Trailer(NestedPictures(kMostStarts, tiny)); };
}

// An EXIF APP1 segment and COM segments, measured as the road measures a
// turned photo's kept metadata: with one budget for their bytes.
struct TBudgetCase {
  const char* Name;
  String Exif, Comments;
};

void PrintBudget(const TBudgetCase& C) {
  std::vector<uint8_t> payload(C.Exif.begin() + 4, C.Exif.end());
  std::vector<String> texts;
  for (size_t at = 0; at + 4 <= C.Comments.size();) {
    const size_t length = size_t(uint8_t(C.Comments[at + 2])) << 8 | uint8_t(C.Comments[at + 3]);
    texts.push_back(C.Comments.substr(at + 4, length - 2));
    at += 2 + length;
  }
  int64_t bytes = int64_t(payload.size());
  for (const String& t : texts) bytes += int64_t(t.size());
  TIEMeasureBudget budget(bytes);
  TIEEXIFPatch patch;
  patch.Width = kHeight, patch.Height = kWidth, patch.Upright = patch.DropThumbnail = true;
  const auto t0 = std::chrono::steady_clock::now();
  IEPatchEXIFBlock(payload, patch, budget);
  for (const String& t : texts) IEWithoutJPEGPictures(t, budget);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%-36s %9.3f %9lld  %lld of %lld blocks\n", C.Name, seconds, static_cast<long long>(bytes),
              static_cast<long long>(budget.Spent()), static_cast<long long>(IEMeasureBudgetBlocks(bytes)));
}

// Values the option windows limit, far outside their ranges (the frames have
// a case of their own).
void OutOfRange(TOptionsInfo& O, const String& Water) {
  O.UseRotate = O.Rotate = true, O.RotateIndex = INT_MIN;
  TextOnly(O, u"($A) x ($B)");
  O.TextPosition = 3, O.TextX = INT_MAX, O.TextY = INT_MIN, O.TextTrans = INT_MAX, O.TextSize = INT_MAX;
  O.UseWatermark = true, O.ImageFilename = UTF8ToUTF16(Water);
  O.WaterX = INT_MAX, O.WaterY = INT_MIN, O.WaterTrans = INT_MAX;
  O.UseBorder = O.InFrame = true, O.Frame1 = false;
  O.InFD = INT_MAX, O.InFW = INT_MAX, O.InFO = INT_MIN;
  O.RadiusEdit = INT_MAX, O.DepthEdit = INT_MIN;
  O.UseEffects = true, O.brightness = INT_MAX, O.contrast = INT_MIN, O.Sharpen = INT_MIN, O.gamma = 1e300;
}

// Photo with Count empty segments of each code in Codes, one code after the
// other, after its first segment (its EXIF block). False when it could not
// be written.
bool WithEmptySegments(const String& Photo, const String& Path, const std::vector<uint8_t>& Codes, int32_t Count) {
  std::ifstream in(Photo, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 6) return false;
  const size_t at = 4 + (size_t(uint8_t(bytes[4])) << 8 | uint8_t(bytes[5]));
  std::string segments;
  for (const uint8_t code : Codes)
    for (int32_t i = 0; i < Count; ++i) segments += {'\xFF', char(code), 0, 2};
  bytes.insert(std::min(at, bytes.size()), segments);
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  return bool(out.write(bytes.data(), std::streamsize(bytes.size())));
}

// A fax page of Width x Height whose strip holds its rows blank (a bit a
// row, then the end of the page), with Entry, an entry of no field type, or
// whatever else Extra holds, before the page's own entries.
std::vector<uint8_t> BlankFaxTiff(uint32_t Width, uint32_t Height, const std::vector<tiffread::TTag>& Extra,
                                  uint32_t Compression = 4) {
  using namespace tiffread;
  TPage page;
  page.Tags = Extra;
  for (const TTag& t : PageTags(int32_t(Width), int32_t(Height), 1, 1, 0, int32_t(Compression))) page.Tags.push_back(t);
  std::vector<uint8_t> strip(size_t(Height + 7) / 8, 0xFF);
  for (const uint8_t b : {0x00, 0x10, 0x01}) strip.push_back(b);
  page.Blocks = {strip};
  return TBuilder(false).Build({page});
}

bool WriteBytes(const String& Path, const std::vector<uint8_t>& Bytes) {
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
  return out.good();
}

// The TIFF files whose entries of no field type (0, 14 to 255) stand before
// the page's own entry of Tag and, were they taken, would make the page
// huge: a compression that makes an uncompressed page of 150,016 x 586 a
// blank fax page, a width of 150,016 for a fax page 64 wide, a strip byte
// count past the end. Written as Folder/Name-TYPE.tif.
std::vector<String> NoTypeTiffs(const String& Folder, const char* Name, uint16_t Tag) {
  std::vector<String> files;
  std::vector<uint16_t> types = {0};
  for (uint16_t t = 14; t <= 255; ++t) types.push_back(t);
  for (const uint16_t type : types) {
    const String path = Folder + "/" + Name + "-" + std::to_string(type) + ".tif";
    std::vector<uint8_t> bytes;
    if (Tag == 259) bytes = BlankFaxTiff(150016, 586, {tiffread::TTag{259, type, {4}, {}}}, 1);
    if (Tag == 256) bytes = BlankFaxTiff(64, 586, {tiffread::TTag{256, type, {150016}, {}}});
    if (Tag == 279) bytes = BlankFaxTiff(64, 586, {tiffread::TTag{279, type, {0x7FFFFFF0}, {}}});
    if (!WriteBytes(path, bytes)) return {};
    files.push_back(path);
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    std::fprintf(stderr, "usage: hostile_bench [FOLDER]\n");
    return 2;
  }
  String folder;
  if (argc == 2) {
    folder = argv[1];
    fs::create_directories(folder);
  } else {
    const char* tmp = std::getenv("TMPDIR");
    String pattern = String(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/hostile_bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return 2;
    folder = pattern;
  }
  IEInitImageIO();
  const String photo = folder + "/photo.jpg", longMake = folder + "/longmake.jpg", named = folder + "/named.jpg";
  const String zeros = folder + "/zeros.png", water = folder + "/water.png";
  String make, selfNaming, selfNaming2;
  while (make.size() < 60000) make += "Maker ";
  while (selfNaming.size() < 30000) selfNaming += "($F)($G)($A)", selfNaming2 += "($E)($H1)($I)";
  if (!MakeCameraPhoto(photo, kWidth, kHeight, "Camera maker", "Model 1") ||
      !MakeCameraPhoto(longMake, kWidth, kHeight, make, "Model") ||
      !MakeCameraPhoto(named, kWidth, kHeight, selfNaming, selfNaming2) || !MakeCameraPhoto(water, 40, 30, "", "")) {
    std::fprintf(stderr, "hostile_bench: cannot write the photos in %s\n", folder.c_str());
    return 2;
  }
  WriteZeros(zeros, size_t(12) << 20);
  // A picture far larger than any text on it can show, and texts that ask
  // for far more than it can: 500,000 short lines, and lines of 60 KB.
  const String large = folder + "/large.jpg", largeLines = folder + "/largelines.jpg";
  String lines;
  while (lines.size() < 21660) lines += "a\n";
  if (!MakeCameraPhoto(large, 8000, 6000, make, "Model", "", make) ||
      !MakeCameraPhoto(largeLines, 8000, 6000, "Camera maker", "Model 1", lines)) {
    std::fprintf(stderr, "hostile_bench: cannot write the large photos in %s\n", folder.c_str());
    return 2;
  }
  std::u16string software;
  for (int32_t i = 0; i < 47; ++i) software += u"($G)";
  const auto largeText = [](const std::u16string& Text) {
    return [Text](TOptionsInfo& O) { TextOnly(O, Text), O.TextSize = 1638; };
  };
  // A gigabyte of zeros, bare and after a PNG signature (with a header too),
  // sparse, and the device that never ends.
  const String zeros1g = folder + "/zeros1g.png", signature1g = folder + "/signature1g.png";
  const String header1g = folder + "/header1g.png", device = "/dev/zero";
  const std::string signature("\x89PNG\r\n\x1a\n", 8);
  // The header chunk of a 1 x 1 colour picture, with its CRC.
  const std::string header =
      signature + std::string("\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0\x90\x77\x53\xde", 25);
  if (!MakeSparse(zeros1g, "", int64_t(1) << 30) || !MakeSparse(signature1g, signature, int64_t(1) << 30) ||
      !MakeSparse(header1g, header, int64_t(1) << 30)) {
    std::fprintf(stderr, "hostile_bench: cannot make the sparse files in %s\n", folder.c_str());
    return 2;
  }
  const auto asWatermark = [](const String& File) {
    return [File](TOptionsInfo& O) { O.UseWatermark = true, O.ImageFilename = UTF8ToUTF16(File); };
  };
  std::u16string words;
  while (words.size() < 100000) words += u"word ";
  // 22 bytes declaring a map of 300,000,000 x 2.
  const String hugeMap = folder + "/hugemap.ppm";
  if (!MakeSparse(hugeMap, "P6 300000000 2 255\n\x07\x07\x07", 22)) {
    std::fprintf(stderr, "hostile_bench: cannot write %s\n", hugeMap.c_str());
    return 2;
  }
  // A canvas 100,266 wide with frames and a shadow, for a format that holds
  // 65,500.
  const auto wideCanvas = [](TOptionsInfo& O) {
    O.UseCanvasResize = O.canvasInPixel = O.canvasExpand = true, O.canvasW = 99766, O.canvasH = 0;
    O.canvasWAlign = 2;
    O.UseBorder = O.Frame1 = O.Frame2 = O.BorderShadow = true, O.F1W = O.F2W = 20, O.RadiusEdit = 10;
    O.DepthEdit = 10;
  };

  // Pictures of a flat 1024 x 1024 and 1024 x 768 frame, each scan after
  // the first few one run of empty bands, a few bytes long.
  const String noted = folder + "/noted.jpg", thumbnailed = folder + "/thumbnailed.jpg";
  const String manyScans = picturetest::ManyScans(1024, 1024, 1000),
               thumbnail = picturetest::ManyScans(1024, 768, 2300);
  if (!MakeEmbeddingPhoto(noted, [&](exiftest::TTiffBuilder& t, int, int exif,
                                     uint32_t At) { NoteNaming(t, exif, At, manyScans, 512); }) ||
      !MakeEmbeddingPhoto(thumbnailed, [&](exiftest::TTiffBuilder& t, int ifd0, int, uint32_t At) {
        WithThumbnail(t, ifd0, At, thumbnail);
      })) {
    std::fprintf(stderr, "hostile_bench: cannot write the photos with embedded pictures in %s\n", folder.c_str());
    return 2;
  }
  // Many starts of one costly picture, each named or found on its own, in
  // blocks whose patch takes many rounds: 16 SubIFDs previews (the most
  // starts a kept block may hold) and 31 sizes to remove, a turned photo; 8
  // maker-note previews and 31 sizes to remove, a photo converted as it is
  // (orientation 1); an 8 x 8 photo of 1.7 KB whose block holds 16 starts of
  // a picture of many one-block scans; and 20 comments of 60 KB, each such a
  // picture, a turned photo.
  const String subIFDs = folder + "/subifds.jpg", notePreviews = folder + "/note-previews.jpg";
  const String tinyScans = folder + "/tiny-scans.jpg", comments = folder + "/comments.jpg";
  const String tail = ManyScansWithin(1024, 1024, 56000), costly = ManyScansWithin(1024, 1024, 59900);
  String costlyComments;
  for (int32_t k = 0; k < 20; ++k) costlyComments += exiftest::Comment("Comment " + costly);
  const TAddToExif noAdd = [](exiftest::TTiffBuilder&, int, int, uint32_t) {};
  if (!MakeEmbeddingPhoto(subIFDs, MostPreviews(tail)) ||
      !MakeEmbeddingPhoto(
          notePreviews,
          [&](exiftest::TTiffBuilder& t, int ifd0, int exif, uint32_t At) {
            SizesToRemove(t, ifd0, 31);
            NoteNaming(t, exif, At, NestedPictures(8, tail), 8, kNestedApart);
          },
          1) ||
      !MakeEmbeddingPhoto(tinyScans, OneBlockScans(), 6, "", 8, 8) ||
      !MakeEmbeddingPhoto(comments, noAdd, 6, costlyComments)) {
    std::fprintf(stderr, "hostile_bench: cannot write the photos of many costly pictures in %s\n", folder.c_str());
    return 2;
  }
  const std::vector<TBudgetCase> budgetCases = {
      {"16 starts, 31 rounds", EmbeddingExif(MostPreviews(tail)), ""},
      {"16 starts of one-block scans", EmbeddingExif(OneBlockScans()), ""},
      {"20 comments of a 60 KB picture", EmbeddingExif(noAdd), costlyComments},
  };
  // Empty segments by the hundred thousand after the EXIF block, read with
  // the metadata kept.
  const String manyCOM = folder + "/many-com.jpg", manyAPP1 = folder + "/many-app1-com.jpg";
  if (!WithEmptySegments(photo, manyCOM, {0xFE}, 100000) || !WithEmptySegments(photo, manyAPP1, {0xE1, 0xFE}, 100000)) {
    std::fprintf(stderr, "hostile_bench: cannot write the photos of many segments in %s\n", folder.c_str());
    return 2;
  }

  // The fax page of 150,016 x 586, filled to 1,307 bytes by a description.
  const String noTypeFax = folder + "/no-type-fax.tif", wideFax = folder + "/wide-fax.tif";
  const auto filled = [](std::vector<tiffread::TTag> Extra, uint32_t Compression) {
    const size_t bare = BlankFaxTiff(150016, 586, Extra, Compression).size();
    Extra.push_back(tiffread::Ascii(270, std::string(1306 - bare - 12, 'd'), false));
    std::vector<uint8_t> bytes = BlankFaxTiff(150016, 586, Extra, Compression);
    bytes.resize(1307, 0);
    return bytes;
  };
  if (!WriteBytes(noTypeFax, filled({tiffread::TTag{259, 0, {4}, {}}}, 1)) || !WriteBytes(wideFax, filled({}, 4))) {
    std::fprintf(stderr, "hostile_bench: cannot write the TIFF files in %s\n", folder.c_str());
    return 2;
  }

  const String jpeg2000 = String(PROJECT_TESTDATA_DIR) + "/jpeg2000";
  const std::vector<TCase> cases = {
      {"every option off", photo, [](TOptionsInfo&) {}},
      {"canvas 60000 x 60000", photo,
       [](TOptionsInfo& O) { O.UseCanvasResize = O.canvasInPixel = true, O.canvasW = O.canvasH = 60000; }},
      {"frames of 100000 (read as 1000)", photo,
       [](TOptionsInfo& O) { O.UseBorder = O.Frame1 = O.Frame2 = O.Frame3 = true, O.F1W = O.F2W = O.F3W = 100000; }},
      {"text of 100,000 characters", photo, [&](TOptionsInfo& O) { TextOnly(O, words); }},
      {"EXIF make of 60 KB as text", longMake, [](TOptionsInfo& O) { TextOnly(O, u"($E)"); }},
      {"EXIF values naming variables", named, [](TOptionsInfo& O) { TextOnly(O, u"($E)($F)($E)($F)"); }},
      {"12 MB of zeros as the input", zeros, [](TOptionsInfo&) {}},
      {"12 MB of zeros as the watermark", photo,
       [&](TOptionsInfo& O) { O.UseWatermark = true, O.ImageFilename = UTF8ToUTF16(zeros); }},
      {"values out of range", photo, [&](TOptionsInfo& O) { OutOfRange(O, water); }},
      {"enlarged to 10000 x 375", photo,
       [](TOptionsInfo& O) {
         O.UseResize = true, O.PreserveAspectRatio = false, O.resizeWidth = 10000, O.resizeHeight = 375;
       }},
      {"enlarged to 10000 x 7500", photo,
       [](TOptionsInfo& O) { O.UseResize = true, O.resizeWidth = 10000, O.resizeHeight = 7500; }},
      {"5000 x 5000, shadow of radius 50", photo,
       [](TOptionsInfo& O) {
         O.UseResize = true, O.PreserveAspectRatio = false, O.resizeWidth = O.resizeHeight = 5000;
         O.UseBorder = O.BorderShadow = true, O.RadiusEdit = 50, O.DepthEdit = 10;
       }},
      {"8000 x 6000: every option off", large, [](TOptionsInfo&) {}},
      {"8000 x 6000: ($G) 500,000 lines", largeLines, largeText(software)},
      {"8000 x 6000: ($E) make of 60 KB", large, largeText(u"($E)")},
      {"8000 x 6000: ($I) comment of 60 KB", large, largeText(u"($I)")},
      {"/dev/zero as the input", device, [](TOptionsInfo&) {}},
      {"/dev/zero as the watermark", photo, asWatermark(device)},
      {"1 GiB of zeros as the input", zeros1g, [](TOptionsInfo&) {}},
      {"1 GiB of zeros as the watermark", photo, asWatermark(zeros1g)},
      {"PNG signature, 1 GiB of zeros", signature1g, [](TOptionsInfo&) {}},
      {"the same as the watermark", photo, asWatermark(signature1g)},
      {"PNG header, 1 GiB of zeros", header1g, [](TOptionsInfo&) {}},
      {"the same as the watermark", photo, asWatermark(header1g)},
      {"P6 of 22 bytes, 300,000,000 x 2", hugeMap, [](TOptionsInfo&) {}},
      {"100,266-wide canvas, frames as JPEG", photo, wideCanvas, ofJPEG},
      // Kept EXIF blocks; each picture is measured before it is cleared.
      {"note names a 1,000-scan picture 512x", noted, [](TOptionsInfo&) {}, ofJPEG},
      {"thumbnail of 2,300 scans", thumbnailed, [](TOptionsInfo&) {}, ofJPEG},
      {"18 directories, 16 starts, 31 rounds", subIFDs, [](TOptionsInfo&) {}, ofJPEG},
      {"8 note previews, 31 rounds, unturned", notePreviews, [](TOptionsInfo&) {}, ofJPEG},
      {"8 x 8, 16 starts of one-block scans", tinyScans, [](TOptionsInfo&) {}, ofJPEG},
      {"20 comments of a 60 KB picture", comments, [](TOptionsInfo&) {}, ofJPEG},
      // JPEG 2000 code streams declaring more than their bytes hold
      // (testdata/jpeg2000/README.md).
      {"J2K 2x2 precincts on 8192^2 (86 B)", jpeg2000 + "/gray-8192-precincts-2x2.j2k", [](TOptionsInfo&) {}},
      {"J2K flat 20000 x 20000 (102 B)", jpeg2000 + "/gray-20000-flat.j2k", [](TOptionsInfo&) {}},
      {"J2K 16,384 components (65 KB)", jpeg2000 + "/128-by-16384-components.j2k", [](TOptionsInfo&) {}},
      // An empty tile-part, then one asking for 2 x 2 precincts.
      {"J2K empty tile-part, 4096^2 (128 B)", jpeg2000 + "/empty-tile-part-then-precincts-2x2.j2k",
       [](TOptionsInfo&) {}},
      {"J2K empty tile-part, 8192^2 (700 B)", jpeg2000 + "/empty-tile-part-then-precincts-2x2-on-8192.j2k",
       [](TOptionsInfo&) {}},
      // A fax page of 150,016 x 586 from 1,307 bytes: behind a first
      // compression entry of type 0 (a valid one says uncompressed), and
      // marked G4 outright.
      {"TIFF 1,307 B, compression of type 0", noTypeFax, [](TOptionsInfo&) {}},
      {"TIFF 1,307 B, G4 150016 x 586", wideFax, [](TOptionsInfo&) {}},
      // Segments by the hundred thousand, kept as JPEG (434 KB and 834 KB).
      {"100,000 empty COM, kept as JPEG", manyCOM, [](TOptionsInfo&) {}, ofJPEG},
      {"100,000 empty APP1 + COM, kept", manyAPP1, [](TOptionsInfo&) {}, ofJPEG},
  };
  std::printf("%-36s %9s %10s  %s\n", "case (500 x 375 photo unless named)", "seconds", "peak MiB", "row");
  int failed = 0;
  for (const TCase& c : cases) {
    TMeasure m;
    if (!Measure(c, folder, m)) {
      std::printf("%-36s did not finish in %u s and %d GiB\n", c.Name, kTimeLimitSeconds, int(kMemoryLimit >> 30));
      ++failed;
      continue;
    }
    std::printf("%-36s %9.3f %10.1f  %s\n", c.Name, m.Seconds, static_cast<double>(m.PeakBytes) / (1 << 20),
                KindName(m.Kind));
  }
  // TIFF entries of no field type: the page is read as without them, or
  // refused (the worst of the 243 types of each tag).
  std::printf("\n%-36s %9s %10s  %s\n", "TIFF entries of no type (0, 14-255)", "seconds", "peak MiB", "rows");
  const struct {
    const char* Name;
    uint16_t Tag;
  } noTypes[] = {{"before the compression", 259}, {"before the width", 256}, {"before the strip byte count", 279}};
  for (const auto& n : noTypes) {
    const std::vector<String> files = NoTypeTiffs(folder, "no-type", n.Tag);
    TMeasure worst;
    std::vector<int32_t> kinds;
    bool finished = !files.empty();
    for (const String& file : files) {
      TMeasure m;
      finished = finished && Measure({n.Name, file, [](TOptionsInfo&) {}}, folder, m);
      worst.Seconds = std::max(worst.Seconds, m.Seconds);
      worst.PeakBytes = std::max(worst.PeakBytes, m.PeakBytes);
      if (std::find(kinds.begin(), kinds.end(), m.Kind) == kinds.end()) kinds.push_back(m.Kind);
    }
    String rows;
    for (const int32_t k : kinds) rows += String(rows.empty() ? "" : ", ") + KindName(k);
    if (!finished) ++failed;
    std::printf("%-36s %9.3f %10.1f  %s\n", n.Name, worst.Seconds, static_cast<double>(worst.PeakBytes) / (1 << 20),
                finished ? rows.c_str() : "did not finish");
  }
  std::printf("\n%-36s %9s %9s  %s\n", "kept metadata measured alone", "seconds", "bytes", "budget spent");
  for (const TBudgetCase& c : budgetCases) PrintBudget(c);
  if (argc < 2) fs::remove_all(folder);
  return failed > 0 ? 1 : 0;
}
