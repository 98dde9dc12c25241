// The checks the patch's fuzz target makes each fail on a patch result made
// wrong on purpose, and pass on the patch's own result.
#include "imaging/io/codecs/exif/patchchecks_testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "imaging/io/codecs/jpeg/jpeg_testing.h"
#include "imaging/io/metadata/exif_testing.h"

namespace {

using patchcheck::TFault;

// A photo's thumbnail the decoder cannot read whole: its last bytes cut.
std::string CutThumbnail() {
  TIEBitmap bitmap;
  jpegtest::MakePicture(bitmap, 96, 64);
  const jpegtest::Bytes data =
      jpegtest::Encode(bitmap, [](TIOParamsVals& P) { P.JPEGMetadata = TIEJPEGMetadata::jmNone; }).Data;
  return std::string(data.begin(), data.end() - 40);
}

constexpr char kNoteValue[] = "Note value of the camera";

// A camera's block: make, artist and date in IFD0, turned by orientation 6;
// a date and an old-layout maker note with one value in the EXIF
// directory; a cut JPEG thumbnail in IFD1. The note and the thumbnail
// follow the directories.
struct TFixture {
  std::string Tiff;
  uint32_t Thumbnail = 0, ThumbnailSize = 0, NoteValueAt = 0;
};

TFixture Camera() {
  const std::string thumbnail = CutThumbnail();
  const exiftest::TOrder o{false};
  TFixture f;
  const auto build = [&](uint32_t At) {
    exiftest::TTiffBuilder t(false);
    const int ifd0 = t.AddIfd(), exif = t.AddIfd(), ifd1 = t.AddIfd();
    t.Ascii(ifd0, 271, "Camera maker");
    t.Short(ifd0, 274, 6);
    t.Ascii(ifd0, 306, "2026:12:15 10:00:00");
    t.Ascii(ifd0, 315, "Someone");
    t.Link(ifd0, 0x8769, exif);
    t.Next(ifd0, ifd1);
    t.Ascii(exif, 36867, "2026:12:15 09:59:58");
    // "OLYMP" notes count their offsets from the block's TIFF header.
    f.NoteValueAt = At + 8 + 2 + 12 + 4;
    std::string note = std::string("OLYMP\0\x01\0", 8) + o.U16(1);
    note += o.U16(0x0207) + o.U16(2) + o.U32(sizeof kNoteValue) + o.U32(f.NoteValueAt) + o.U32(0);
    note += std::string(kNoteValue, sizeof kNoteValue);
    t.RawOffset(exif, patchcheck::kMakerNote, 7, uint32_t(note.size()), At);
    f.Thumbnail = At + uint32_t(note.size());
    f.ThumbnailSize = uint32_t(thumbnail.size());
    t.Short(ifd1, 259, 6);
    t.Long(ifd1, 513, f.Thumbnail);
    t.Long(ifd1, 514, f.ThumbnailSize);
    t.Trailer(note + thumbnail);
    const std::string tiff = t.Build();
    return std::make_pair(tiff, t.TrailerOffset());
  };
  f.Tiff = build(build(0).second).first;
  return f;
}

TIEEXIFPatch Road(bool Crop) {
  TIEEXIFPatch p;
  p.Width = Crop ? 120 : 640, p.Height = Crop ? 120 : 480, p.DpiX = p.DpiY = 300;
  p.Upright = true, p.DropThumbnail = Crop;
  return p;
}

uint32_t U16(const std::string& B, size_t At) { return uint8_t(B[At]) | uint32_t(uint8_t(B[At + 1])) << 8; }
uint32_t U32(const std::string& B, size_t At) { return U16(B, At) | U16(B, At + 2) << 16; }

// IFD0's entry of Tag taken out, the rest moved up over it.
void RemoveFromIfd0(std::string& Tiff, uint16_t Tag) {
  const size_t dir = U32(Tiff, 4), count = U16(Tiff, dir), end = dir + 2 + 12 * count + 4;
  for (size_t e = dir + 2; e < end - 4; e += 12)
    if (U16(Tiff, e) == Tag) {
      Tiff.erase(e, 12);
      Tiff.insert(end - 12, 12, '\0');
      Tiff[dir] = char(count - 1);
      return;
    }
  FAIL() << "no tag " << Tag;
}

// The value field of Tag's entry in IFD0, or in IFD1.
size_t ValueField(const std::string& Tiff, bool Ifd1, uint16_t Tag) {
  size_t dir = U32(Tiff, 4);
  if (Ifd1) dir = U32(Tiff, dir + 2 + 12 * U16(Tiff, dir));
  for (size_t e = dir + 2; e < dir + 2 + 12 * U16(Tiff, dir); e += 12)
    if (U16(Tiff, e) == Tag) return e + 8;
  ADD_FAILURE() << "no tag " << Tag;
  return 0;
}

TEST(IoExifPatchChecks, EachCheckFailsOnAResultMadeWrong) {
  const TFixture f = Camera();
  // The thumbnail is a picture of the source only as far as its markers
  // reach: the decoder does not read it whole.
  const std::vector<patchcheck::TPicture> pictures = patchcheck::SourcePictures(f.Tiff);
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_FALSE(pictures[0].Whole);
  const patchcheck::TCharges charges{1024, 128};
  using TWrong = std::function<void(patchcheck::TResult&, std::string & Out)>;
  const struct {
    const char* Name;
    bool Crop;
    TWrong Wrong;
    TFault Expected;
  } cases[] = {
      {"the patch's own, copied", false, nullptr, TFault::fNone},
      {"the patch's own, cropped", true, nullptr, TFault::fNone},
      {"a cut picture left in place", true,
       [&](patchcheck::TResult&, std::string& Out) {
         Out.resize(std::max<size_t>(Out.size(), f.Thumbnail + f.ThumbnailSize));
         Out.replace(f.Thumbnail, f.ThumbnailSize, f.Tiff, f.Thumbnail, f.ThumbnailSize);
       },
       TFault::fPictureLeft},
      {"make lost beside a named thumbnail drop", false,
       [](patchcheck::TResult& R, std::string& Out) {
         RemoveFromIfd0(Out, 271);
         R.Outcome.Dropped.Include(TIEEXIFDropped::edThumbnail);
       },
       TFault::fValueLost},
      {"the thumbnail's compression changed", false,
       [](patchcheck::TResult&, std::string& Out) { Out[ValueField(Out, true, 259)] = 7; }, TFault::fValueChanged},
      {"a note value changed, copied", false, [&](patchcheck::TResult&, std::string& Out) { Out[f.NoteValueAt] = 'n'; },
       TFault::fNoteChanged},
      {"a note value changed, cropped", true,
       [&](patchcheck::TResult&, std::string& Out) { Out[f.NoteValueAt + 5] = '-'; }, TFault::fNoteChanged},
      {"scans that overran the budget", true,
       [&](patchcheck::TResult& R, std::string&) {
         R.Work = {1, 3, R.Spent / charges.Scan, 0};
       },
       TFault::fWorkUncharged},
      {"decodes that overran the budget", false,
       [&](patchcheck::TResult& R, std::string&) {
         R.Work = {R.Spent / charges.Decode + 1, 0, 0, 0};
       },
       TFault::fWorkUncharged},
      {"read back turned again", true,
       [](patchcheck::TResult&, std::string& Out) { Out[ValueField(Out, false, 274)] = 6; }, TFault::fReadBack},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    patchcheck::TResult r;
    r.Patch = Road(c.Crop);
    std::vector<uint8_t> payload{'E', 'x', 'i', 'f', 0, 0};
    payload.insert(payload.end(), f.Tiff.begin(), f.Tiff.end());
    TIEMeasureBudget budget(int64_t(payload.size()));
    r.Kept = IEPatchEXIFBlock(payload, r.Patch, budget, &r.Outcome);
    ASSERT_TRUE(r.Kept);
    ASSERT_TRUE(r.Outcome.Dropped.Empty());
    r.Spent = budget.Spent();
    std::string out(payload.begin() + 6, payload.end());
    if (c.Wrong) c.Wrong(r, out);
    r.Source = f.Tiff, r.Out = out;
    EXPECT_EQ(int(patchcheck::Check(r, charges)), int(c.Expected));
  }
}

}  // namespace
