// The checks the patch's fuzz target makes each fail on a patch result made
// wrong on purpose, and pass on the patch's own result.
#include "imaging/io/codecs/exif/patchchecks_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "imaging/io/codecs/jpeg/jpeg_testing.h"
#include "imaging/io/core/testsupport/xcheck.h"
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
// a date and an old-layout maker note with one value and one number in the
// EXIF directory; a cut JPEG thumbnail in IFD1, with an orientation of its
// own. The note and the thumbnail follow the directories.
struct TFixture {
  std::string Tiff;
  uint32_t Thumbnail = 0, ThumbnailSize = 0, NoteValueAt = 0, NoteNumber = 0;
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
    f.NoteValueAt = At + 8 + 2 + 2 * 12 + 4;
    f.NoteNumber = At + 8 + 2 + 12;
    std::string note = std::string("OLYMP\0\x01\0", 8) + o.U16(2);
    note += o.U16(0x0207) + o.U16(2) + o.U32(sizeof kNoteValue) + o.U32(f.NoteValueAt);
    note += o.U16(0x0208) + o.U16(4) + o.U32(1) + o.U32(1562) + o.U32(0);
    note += std::string(kNoteValue, sizeof kNoteValue);
    t.RawOffset(exif, patchcheck::kMakerNote, 7, uint32_t(note.size()), At);
    f.Thumbnail = At + uint32_t(note.size());
    f.ThumbnailSize = uint32_t(thumbnail.size());
    t.Short(ifd1, 259, 6);
    t.Short(ifd1, 274, 6);
    t.Long(ifd1, 513, f.Thumbnail);
    t.Long(ifd1, 514, f.ThumbnailSize);
    t.Trailer(note + thumbnail);
    const std::string tiff = t.Build();
    return std::make_pair(tiff, t.TrailerOffset());
  };
  f.Tiff = build(build(0).second).first;
  return f;
}

// Make lying on the TIFF header: its bytes take in the link to IFD0, which
// the patch writes anew at the block's end to add the resolution IFD0 lacks.
std::string MakeOnHeader() {
  exiftest::TTiffBuilder t(false);
  const int ifd0 = t.AddIfd();
  t.RawOffset(ifd0, 271, 2, 12, 0);
  t.Short(ifd0, 274, 1);
  return t.Build();
}

// An old-layout note with a value kept and one whose count runs past the
// block, over zero bytes after the note that nothing else names: a crop
// makes its entry name nothing, names the drop and cuts those bytes off.
std::string NoteValuePast() {
  const exiftest::TOrder o{false};
  const auto build = [&](uint32_t At) {
    exiftest::TTiffBuilder t(false);
    const int ifd0 = t.AddIfd(), exif = t.AddIfd();
    t.Rational(ifd0, 282, 72, 1);
    t.Rational(ifd0, 283, 72, 1);
    t.Short(ifd0, 296, 2);
    t.Link(ifd0, 0x8769, exif);
    const uint32_t kept = At + 8 + 2 + 2 * 12 + 4, past = kept + sizeof kNoteValue;
    std::string note = std::string("OLYMP\0\x01\0", 8) + o.U16(2);
    note += o.U16(0x0207) + o.U16(7) + o.U32(sizeof kNoteValue) + o.U32(kept);
    note += o.U16(0x0208) + o.U16(7) + o.U32(1u << 24) + o.U32(past);
    note += o.U32(0) + std::string(kNoteValue, sizeof kNoteValue) + "PAST";
    t.RawOffset(exif, patchcheck::kMakerNote, 7, uint32_t(note.size()), At);
    t.Trailer(note + std::string(64, '\0'));
    const std::string tiff = t.Build();
    return std::make_pair(tiff, t.TrailerOffset());
  };
  return build(build(0).second).first;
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

// The next link of the EXIF directory.
size_t ExifNextLink(const std::string& Tiff);

// The value field of Tag's entry in IFD0, or in IFD1.
size_t ValueField(const std::string& Tiff, bool Ifd1, uint16_t Tag) {
  size_t dir = U32(Tiff, 4);
  if (Ifd1) dir = U32(Tiff, dir + 2 + 12 * U16(Tiff, dir));
  for (size_t e = dir + 2; e < dir + 2 + 12 * U16(Tiff, dir); e += 12)
    if (U16(Tiff, e) == Tag) return e + 8;
  ADD_FAILURE() << "no tag " << Tag;
  return 0;
}

size_t ExifNextLink(const std::string& Tiff) {
  const size_t exif = U32(Tiff, ValueField(Tiff, false, 0x8769));
  return exif + 2 + 12 * U16(Tiff, exif);
}

TEST(IoExifPatchChecks, EachCheckFailsOnAResultMadeWrong) {
  const TFixture f = Camera();
  // The thumbnail is a picture of the source only as far as its markers
  // reach: the decoder does not read it whole.
  const std::vector<patchcheck::TPicture> pictures = patchcheck::SourcePictures(f.Tiff);
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_FALSE(pictures[0].Whole);
  const patchcheck::TCharges charges;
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
      // Past the source's end nothing is the source's own bytes in place.
      {"a cut picture appended past the source's end", true,
       [&](patchcheck::TResult&, std::string& Out) { Out += f.Tiff.substr(f.Thumbnail, f.ThumbnailSize); },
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
      {"the thumbnail turned upright too", false,
       [](patchcheck::TResult&, std::string& Out) { Out[ValueField(Out, true, 274)] = 1; }, TFault::fValueChanged},
      {"a note's number cleared as a pointer past the block, a drop named", false,
       [&](patchcheck::TResult& R, std::string& Out) {
         std::fill(Out.begin() + f.NoteNumber + 4, Out.begin() + f.NoteNumber + 12, '\0');
         R.Outcome.Dropped.Include(TIEEXIFDropped::edValue);
       },
       TFault::fNoteChanged},
      {"the EXIF directory linking past the block", false,
       [](patchcheck::TResult&, std::string& Out) { Out.replace(ExifNextLink(Out), 4, "\xF0\xFF\xFF\x7F"); },
       TFault::fPastBlock},
      {"the EXIF directory linking past the block, cropped", true,
       [](patchcheck::TResult&, std::string& Out) { Out.replace(ExifNextLink(Out), 4, "\xFF\xFF\xFF\xFF"); },
       TFault::fPastBlock},
      {"a decode past its bound", true, [](patchcheck::TResult& R, std::string&) { R.Work.Overrun = 1; },
       TFault::fWorkUnbounded},
      {"the thumbnail's offset of the IFD type naming past the block", false,
       [](patchcheck::TResult&, std::string& Out) {
         const size_t field = ValueField(Out, true, 513);
         Out.replace(field - 6, 10, std::string("\x0D\0\x01\0\0\0\xF0\xFF\xFF\x7F", 10));
       },
       TFault::fPastBlock},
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

// The camera's block whose EXIF directory's date is of type 14, which no
// reader knows.
std::string DateOfUnknownType() {
  std::string tiff = Camera().Tiff;
  const size_t exif = U32(tiff, ValueField(tiff, false, 0x8769));
  for (size_t e = exif + 2; e < exif + 2 + 12 * U16(tiff, exif); e += 12)
    if (U16(tiff, e) == 36867) tiff[e + 2] = 14;
  return tiff;
}

// A directory with an entry of a type no reader knows is checked as any
// other: it may not go where it lies alone, whatever drop is named; its
// entry of an unknown type may.
TEST(IoExifPatchChecks, ADirectoryWithAnEntryOfAnUnknownTypeIsChecked) {
  const std::string source = DateOfUnknownType();
  for (const bool crop : {false, true})
    for (const bool wrong : {false, true}) {
      SCOPED_TRACE(std::string(crop ? "cropped" : "copied") + (wrong ? ", the EXIF directory dropped" : ""));
      patchcheck::TResult r;
      r.Patch = Road(crop);
      std::vector<uint8_t> payload{'E', 'x', 'i', 'f', 0, 0};
      payload.insert(payload.end(), source.begin(), source.end());
      TIEMeasureBudget budget(int64_t(payload.size()));
      r.Kept = IEPatchEXIFBlock(payload, r.Patch, budget, &r.Outcome);
      ASSERT_TRUE(r.Kept);
      EXPECT_EQ(r.Outcome.Dropped,
                crop ? Set<TIEEXIFDropped>{TIEEXIFDropped::edValueUnknownType} : Set<TIEEXIFDropped>());
      r.Spent = budget.Spent();
      std::string out(payload.begin() + 6, payload.end());
      if (wrong) {
        RemoveFromIfd0(out, 0x8769);
        r.Outcome.Dropped.Include(TIEEXIFDropped::edDirectoryDamaged);
      }
      r.Source = source, r.Out = out;
      EXPECT_EQ(int(patchcheck::Check(r, patchcheck::TCharges())), int(wrong ? TFault::fDirectoryLost : TFault::fNone));
    }
}

// The camera's block with its EXIF pointer stored as Type, as some writers
// store it.
std::string SignedPointer(uint16_t Type) {
  std::string tiff = Camera().Tiff;
  const size_t at = ValueField(tiff, false, 0x8769) - 6;
  tiff[at] = char(Type);
  return tiff;
}

// A pointer stored as a signed number is followed as the readers follow
// it: the directory it names is checked value for value, and may not go
// when nothing about it was untrue, even with a drop named.
TEST(IoExifPatchChecks, ADirectoryASignedPointerNamesIsChecked) {
  const patchcheck::TCharges charges;
  using TWrong = std::function<void(patchcheck::TResult&, std::string & Out)>;
  const struct {
    const char* Name;
    uint16_t Type;
    bool Crop;
    TWrong Wrong;
    TFault Expected;
  } cases[] = {
      {"SLONG, the patch's own, copied", 9, false, nullptr, TFault::fNone},
      {"SSHORT, the patch's own, cropped", 8, true, nullptr, TFault::fNone},
      {"SLONG, a value of the maker note changed", 9, true,
       [](patchcheck::TResult&, std::string& Out) { Out[Camera().NoteValueAt] = 'n'; }, TFault::fNoteChanged},
      {"SLONG, the EXIF directory dropped, the drop named", 9, true,
       [](patchcheck::TResult& R, std::string& Out) {
         RemoveFromIfd0(Out, 0x8769);
         R.Outcome.Dropped.Include(TIEEXIFDropped::edDirectory);
       },
       TFault::fDirectoryLost},
      {"LONG, the EXIF directory dropped, the drop named", 4, false,
       [](patchcheck::TResult& R, std::string& Out) {
         RemoveFromIfd0(Out, 0x8769);
         R.Outcome.Dropped.Include(TIEEXIFDropped::edDirectory);
       },
       TFault::fDirectoryLost},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string source = SignedPointer(c.Type);
    patchcheck::TResult r;
    r.Patch = Road(c.Crop);
    std::vector<uint8_t> payload{'E', 'x', 'i', 'f', 0, 0};
    payload.insert(payload.end(), source.begin(), source.end());
    TIEMeasureBudget budget(int64_t(payload.size()));
    r.Kept = IEPatchEXIFBlock(payload, r.Patch, budget, &r.Outcome);
    ASSERT_TRUE(r.Kept);
    ASSERT_TRUE(r.Outcome.Dropped.Empty());
    r.Spent = budget.Spent();
    std::string out(payload.begin() + 6, payload.end());
    if (c.Wrong) c.Wrong(r, out);
    r.Source = source, r.Out = out;
    EXPECT_EQ(int(patchcheck::Check(r, charges)), int(c.Expected));
  }
}

// Where the patch has cause to change the bytes a value lies on (the
// header's link, a value past the block whose entry goes), the checks
// excuse those bytes and no others.
TEST(IoExifPatchChecks, ExcuseOnlyWhatThePatchMustChange) {
  const patchcheck::TCharges charges;
  const std::string header = MakeOnHeader(), note = NoteValuePast();
  using TWrong = std::function<void(patchcheck::TResult&, std::string & Out)>;
  const struct {
    const char* Name;
    const std::string& Source;
    TWrong Wrong;
    TFault Expected;
  } cases[] = {
      {"make on the header, relinked", header, nullptr, TFault::fNone},
      {"make on the header, another of its bytes changed", header,
       [](patchcheck::TResult&, std::string& Out) { Out[10] ^= 1; }, TFault::fValueChanged},
      {"note value past the block, its drop named", note, nullptr, TFault::fNone},
      {"note value past the block, its drop unnamed", note,
       [](patchcheck::TResult& R, std::string&) { R.Outcome.Dropped.Clear(); }, TFault::fNoteChanged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    patchcheck::TResult r;
    r.Patch = Road(true);
    std::vector<uint8_t> payload{'E', 'x', 'i', 'f', 0, 0};
    payload.insert(payload.end(), c.Source.begin(), c.Source.end());
    TIEMeasureBudget budget(int64_t(payload.size()));
    r.Kept = IEPatchEXIFBlock(payload, r.Patch, budget, &r.Outcome);
    ASSERT_TRUE(r.Kept);
    r.Spent = budget.Spent();
    std::string out(payload.begin() + 6, payload.end());
    // The patch did change those bytes: it relinked IFD0, or named the
    // value's drop and cut the block short.
    EXPECT_TRUE(&c.Source == &header ? U32(out, 4) != U32(header, 4)
                                     : r.Outcome.Dropped.Contains(TIEEXIFDropped::edValue) && out.size() < note.size());
    if (c.Wrong) c.Wrong(r, out);
    r.Source = c.Source, r.Out = out;
    EXPECT_EQ(int(patchcheck::Check(r, charges)), int(c.Expected));
  }
}

// The TIFF block of a JPEG file's whole EXIF APP1 segment; "" when it has
// none.
std::string ExifTiffOf(const std::vector<uint8_t>& File) {
  for (size_t at = 2; at + 4 <= File.size() && File[at] == 0xFF;) {
    const size_t length = size_t(File[at + 2]) << 8 | File[at + 3];
    if (File[at + 1] == 0xDA || at + 2 + length > File.size()) break;
    if (File[at + 1] == 0xE1 && length > 8 && std::memcmp(&File[at + 4], "Exif\0\0", 6) == 0)
      return std::string(File.begin() + long(at) + 10, File.begin() + long(at + 2 + length));
    at += 2 + length;
  }
  return std::string();
}

// The whole EXIF blocks of the goexif camera samples, by file.
std::vector<std::pair<std::string, std::string>> CameraBlocks() {
  std::vector<std::string> files{std::string(kGoexifDir) + "/sample1.jpg"};
  for (const auto& entry : std::filesystem::directory_iterator(std::string(kGoexifDir) + "/samples"))
    if (entry.path().extension() == ".jpg") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  std::vector<std::pair<std::string, std::string>> blocks;
  for (const std::string& file : files) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(IEReadBytesFile(file, bytes)) << file;
    const std::string tiff = ExifTiffOf(bytes);
    if (!tiff.empty()) blocks.emplace_back(file, tiff);
  }
  return blocks;
}

// One patch of a TIFF block, with what the checks compare (Out is the
// patched block).
struct TRun {
  TRun(const std::string& Tiff, bool Crop) {
    R.Patch = Road(Crop);
    std::vector<uint8_t> payload{'E', 'x', 'i', 'f', 0, 0};
    payload.insert(payload.end(), Tiff.begin(), Tiff.end());
    TIEMeasureBudget budget(int64_t(payload.size()));
    R.Kept = IEPatchEXIFBlock(payload, R.Patch, budget, &R.Outcome);
    R.Spent = budget.Spent();
    Out.assign(payload.begin() + 6, payload.end());
    R.Source = Tiff, R.Out = Out;
  }
  TRun(const TRun&) = delete;
  TRun& operator=(const TRun&) = delete;
  std::string Out;
  patchcheck::TResult R;
};

// Real cameras' blocks, maker notes of many makers among them, pass every
// check on both roads.
TEST(IoExifPatchChecks, RealCamerasPassEveryCheck) {
  REQUIRE_FIXTURE(std::string(kGoexifDir) + "/samples", "golang-github-rwcarlsen-goexif-dev");
  const auto blocks = CameraBlocks();
  for (const auto& [file, tiff] : blocks) {
    SCOPED_TRACE(file);
    for (const bool crop : {false, true}) {
      SCOPED_TRACE(crop ? "cropped" : "copied");
      const TRun run(tiff, crop);
      EXPECT_TRUE(run.R.Kept);
      EXPECT_EQ(int(patchcheck::Check(run.R, patchcheck::TCharges())), int(TFault::fNone));
    }
  }
  EXPECT_GE(blocks.size(), 50u);
}

// The number of Size bytes at At of a block in its own byte order.
uint32_t Ordered(const std::string& B, bool Little, size_t At, int Size) {
  const auto* p = reinterpret_cast<const uint8_t*>(B.data()) + At;
  return Size == 2 ? GetOrdered16(p, Little) : GetOrdered32(p, Little);
}

// Where in a camera's block a link is made to point.
struct TLinkAt {
  std::string Name;
  uint32_t At;
};

// Offsets on the TIFF header, and into IFD0's print-matching value (whose
// bytes a reader may take for a directory's).
std::vector<TLinkAt> LinkTargets(const std::string& Tiff, bool Little) {
  std::vector<TLinkAt> targets;
  for (uint32_t at = 1; at < 8; ++at) targets.push_back({"the header's byte " + std::to_string(at), at});
  const auto u16 = [&](size_t At) { return Ordered(Tiff, Little, At, 2); };
  const auto u32 = [&](size_t At) { return Ordered(Tiff, Little, At, 4); };
  const size_t ifd0 = u32(4);
  for (size_t e = ifd0 + 2; e < ifd0 + 2 + 12 * size_t(u16(ifd0)); e += 12)
    if (u16(e) == 0xC4A5 && u32(e + 4) > 16)
      for (const uint32_t in : {0u, 8u, 16u})
        targets.push_back({"PrintIM's byte " + std::to_string(in), u32(e + 8) + in});
  return targets;
}

// Which link of a camera's block is moved.
enum class TMoved { mExifNext, mIfd0Next, mExifPointer };

// A camera's link that points onto the TIFF header or into another value
// names no directory, on both roads: the EXIF directory's next link (which
// no reader follows) goes unnamed, the block patched as if it were not
// there; IFD0's ends the chain, the thumbnail named where the copy would
// have kept it; the EXIF pointer's directory goes alone, named. Every other
// directory stays with every entry.
TEST(IoExifPatchChecks, ALinkOntoTheHeaderOrIntoAValueNamesNoDirectory) {
  REQUIRE_FIXTURE(std::string(kGoexifDir) + "/samples", "golang-github-rwcarlsen-goexif-dev");
  using D = TIEEXIFDropped;
  int32_t cameras = 0;
  for (const auto& [file, tiff] : CameraBlocks()) {
    if (tiff.find("PrintIM") == std::string::npos) continue;
    ++cameras;
    const bool little = tiff[0] == 'I';
    const auto u16 = [&](size_t At) { return Ordered(tiff, little, At, 2); };
    const auto u32 = [&](size_t At) { return Ordered(tiff, little, At, 4); };
    const size_t ifd0 = u32(4);
    size_t pointer = 0;
    for (size_t e = ifd0 + 2; e < ifd0 + 2 + 12 * u16(ifd0); e += 12)
      if (u16(e) == 0x8769) pointer = e + 8;
    ASSERT_NE(pointer, 0u) << file;
    const size_t exif = u32(pointer);
    const struct {
      const char* Name;
      TMoved Moved;
      size_t At;
    } links[] = {{"the EXIF directory's next link", TMoved::mExifNext, exif + 2 + 12 * u16(exif)},
                 {"IFD0's next link", TMoved::mIfd0Next, ifd0 + 2 + 12 * u16(ifd0)},
                 {"the EXIF pointer", TMoved::mExifPointer, pointer}};
    for (const bool crop : {false, true}) {
      SCOPED_TRACE(file + (crop ? ", cropped" : ", copied"));
      const TRun sound(tiff, crop);
      ASSERT_TRUE(sound.R.Kept);
      const patchcheck::TDirectories was = patchcheck::TBlockView(sound.Out).Directories(false);
      for (const TLinkAt& target : LinkTargets(tiff, little))
        for (const auto& link : links) {
          // A directory a pointer names inside a value may be sound.
          if (link.Moved == TMoved::mExifPointer && target.At >= 8) continue;
          SCOPED_TRACE(std::string(link.Name) + " to " + target.Name);
          std::string source = tiff;
          uint8_t* at = reinterpret_cast<uint8_t*>(source.data()) + link.At;
          little ? PutLE32(at, target.At) : PutBE32(at, target.At);
          const TRun run(source, crop);
          ASSERT_TRUE(run.R.Kept) << int(run.R.Outcome.Refused);
          EXPECT_EQ(int(patchcheck::Check(run.R, patchcheck::TCharges())), int(TFault::fNone));
          Set<TIEEXIFDropped> named = sound.R.Outcome.Dropped;
          if (link.Moved == TMoved::mIfd0Next && !crop) named.Include(D::edThumbnail);
          if (link.Moved == TMoved::mExifPointer) named.Include(D::edDirectory);
          EXPECT_EQ(run.R.Outcome.Dropped, named);
          if (link.Moved == TMoved::mExifNext) {
            EXPECT_TRUE(run.Out == sound.Out) << "patched as the sound block";
            continue;
          }
          patchcheck::TDirectories is = patchcheck::TBlockView(run.Out).Directories(false);
          for (const auto& [path, entries] : was) {
            const bool gone = link.Moved == TMoved::mExifPointer;
            if (gone && path.rfind("/34665", 0) == 0) {
              EXPECT_EQ(is.count(path), 0u) << path;
              continue;
            }
            std::vector<patchcheck::TValue> kept = entries;
            if (gone && path.empty())
              kept.erase(std::remove_if(kept.begin(), kept.end(), [](const auto& V) { return V.Tag == 0x8769; }),
                         kept.end());
            EXPECT_TRUE(is[path] == kept) << path << ": every entry kept";
          }
        }
    }
  }
  EXPECT_GE(cameras, 10);
}

}  // namespace
