// What the patch keeps of a block that names bytes it does not hold: only a
// block whose own directories run past its bytes is cut; a value, a link or
// a chain that names bytes past them is untrue, and goes alone, named.
#include "imaging/io/codecs/exif/ieexifpatch.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "imaging/io/codecs/exif/exifblock_testing.h"
#include "imaging/io/codecs/exif/ieexifblock.h"
#include "imaging/io/codecs/exif/iepictures.h"
#include "imaging/io/codecs/exif/patchchecks_testing.h"
#include "imaging/io/codecs/jpeg/jpeg_testing.h"
#include "imaging/io/metadata/exif_testing.h"
#include "platform/rtl/byteorder.h"

namespace {

using exiftest::TBytes;

// A whole EXIF block, its make in IFD 0, whose link to IFD 1 points far past
// its end (0x20000).
TBytes ExifWithFarLink() {
  const std::string tiff(
      "Exif\0\0"
      "II*\0\x08\0\0\0"                     // header, IFD 0 at 8
      "\x01\0"                              // one entry:
      "\x0F\x01\x02\0\x06\0\0\0\x1A\0\0\0"  // Make, 6 characters at 26
      "\0\0\x02\0"                          // IFD 1 at 0x20000
      "Maker\0",
      38);
  return TBytes(tiff.begin(), tiff.end());
}

TBytes Cut(TBytes B, size_t Size) {
  B.resize(Size);
  return B;
}

// The payload position of the entry of Tag in IFD 0 (little-endian).
size_t EntryOf(const TBytes& B, uint16_t Tag) {
  const size_t ifd0 = 6 + 8, count = B[ifd0] | size_t(B[ifd0 + 1]) << 8;
  for (size_t i = 0, e = ifd0 + 2; i < count; ++i, e += 12)
    if ((B[e] | B[e + 1] << 8) == Tag) return e;
  ADD_FAILURE() << "no tag " << Tag;
  return 0;
}

void Put32(TBytes& B, size_t At, uint32_t V) {
  for (int k = 0; k < 4; ++k) B[At + size_t(k)] = uint8_t(V >> (8 * k));
}

// The EXIF directory's pointer naming TIFF offset Offset instead.
TBytes ExifLinkedTo(TBytes B, uint32_t Offset) {
  Put32(B, EntryOf(B, 0x8769) + 8, Offset);
  return B;
}

// The payload position of the EXIF directory's next link.
size_t ExifNextLink(const TBytes& B) {
  const size_t at = EntryOf(B, 0x8769) + 8;
  const size_t exif = 6 + (B[at] | size_t(B[at + 1]) << 8 | size_t(B[at + 2]) << 16);
  return exif + 2 + 12 * (B[exif] | size_t(B[exif + 1]) << 8);
}

// One patch of a TIFF block on a road, with what the checks compare:
// Payload is the patched segment, Out its block, R views Out and the source.
struct TPatched {
  TPatched(const std::string& Source, const TIEEXIFPatch& Patch) : Payload{'E', 'x', 'i', 'f', 0, 0} {
    R.Patch = Patch;
    Payload.insert(Payload.end(), Source.begin(), Source.end());
    TIEMeasureBudget budget(int64_t(Payload.size()));
    R.Kept = IEPatchEXIFBlock(Payload, R.Patch, budget, &R.Outcome);
    Out.assign(Payload.begin() + 6, Payload.end());
    R.Source = Source, R.Out = Out, R.Spent = budget.Spent();
  }
  TPatched(const TPatched&) = delete;
  TPatched& operator=(const TPatched&) = delete;
  TBytes Payload;
  std::string Out;
  patchcheck::TResult R;
};

// A 640 x 480 photo at 300 dpi, turned upright: copied, or cropped to 120 x 90.
TIEEXIFPatch Road(bool Crop) {
  TIEEXIFPatch patch;
  patch.Width = Crop ? 120 : 640, patch.Height = Crop ? 90 : 480, patch.DpiX = patch.DpiY = 300;
  patch.Upright = true, patch.DropThumbnail = Crop;
  return patch;
}

// IFD 0 with Count values of 8 bytes whose offsets lie past the block.
TBytes ValuesPast(int Count) {
  exiftest::TExifLayout l;
  l.IFD0 = {exiftest::Ascii(0x010F, "Maker")};
  for (int k = 0; k < Count; ++k) l.IFD0.push_back(exiftest::Undefined(uint16_t(0xC100 + k), "8 bytes."));
  l.Exif = {exiftest::Undefined(0x9000, "0230")};
  TBytes b = exiftest::TExifBuilder(false).Block(l);
  for (int k = 0; k < Count; ++k) Put32(b, EntryOf(b, uint16_t(0xC100 + k)) + 8, 0x30000);
  return b;
}

TEST(IoExifPatch, ABlockLosesOnlyWhatIsUntrue) {
  const TBytes exif = exiftest::ExifWithComment(3000, "in the last part");
  TBytes firstPast = ExifWithFarLink();
  firstPast[10] = 0x40;  // IFD 0 at 64, past the 38 bytes
  TBytes ifd0Cut = ExifWithFarLink();
  ifd0Cut[14] = 3;  // three entries declared, one held
  const uint32_t tiffSize = uint32_t(exif.size() - 6);
  TBytes shortLink = exif;  // as some editors store it; the readers follow it
  const size_t link = EntryOf(exif, 0x8769);
  TBytes exifChained = exif;  // no thumbnail lies there, nor anything else
  Put32(exifChained, ExifNextLink(exif), 0xFFFFFFFF);
  shortLink[link + 2] = 3;
  ASSERT_LT(exif[link + 8] | exif[link + 9] << 8 | exif[link + 10] << 16, 0x10000);
  using D = TIEEXIFDropped;
  const struct {
    const char* Name;
    TBytes Block;
    TIEEXIFRefused Refused;
    Set<TIEEXIFDropped> Dropped;
    const char* Make;  // as read back
  } cases[] = {
      {"whole", exif, TIEEXIFRefused::erNone, {}, "Maker"},
      // The make's value lies after the description's.
      {"cut in IFD 0's description", Cut(exif, 1500), TIEEXIFRefused::erNone, {D::edValue, D::edDirectory}, ""},
      {"cut in the EXIF directory's comment",
       Cut(exif, exif.size() - 4),
       TIEEXIFRefused::erNone,
       {D::edValue},
       "Maker"},
      {"IFD 1 far past", ExifWithFarLink(), TIEEXIFRefused::erNone, {D::edThumbnail}, "Maker"},
      {"the EXIF link naming the last 2 bytes",
       ExifLinkedTo(exif, tiffSize - 2),
       TIEEXIFRefused::erNone,
       {D::edDirectoryDamaged},
       "Maker"},
      {"the EXIF link naming the last 6 bytes",
       ExifLinkedTo(exif, tiffSize - 6),
       TIEEXIFRefused::erNone,
       {D::edDirectoryDamaged},
       "Maker"},
      // Its count there is the model's, 8: its entries lie on IFD 0's.
      {"the EXIF link naming the middle of IFD 0's entries",
       ExifLinkedTo(exif, 8 + 2 + 12 * 2 + 4),
       TIEEXIFRefused::erNone,
       {D::edDirectoryDamaged},
       "Maker"},
      {"40 values past", ValuesPast(40), TIEEXIFRefused::erNone, {D::edValue}, "Maker"},
      {"the EXIF link a SHORT", shortLink, TIEEXIFRefused::erNone, {}, "Maker"},
      {"the EXIF directory's next link far past", exifChained, TIEEXIFRefused::erNone, {}, "Maker"},
      {"IFD 0 past", firstPast, TIEEXIFRefused::erCut, {}, ""},
      {"IFD 0 running past", ifd0Cut, TIEEXIFRefused::erCut, {}, ""},
      {"a header too short for TIFF's", Cut(exif, 9), TIEEXIFRefused::erNotTrue, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const bool crop : {false, true}) {
      SCOPED_TRACE(crop ? "cropped" : "copied");
      TIEEXIFPatch patch;
      patch.Width = 40, patch.Height = 30, patch.DropThumbnail = crop;
      TBytes block = c.Block;
      TIEEXIFPatchOutcome outcome;
      EXPECT_EQ(IEPatchEXIFBlock(block, patch, &outcome), c.Refused == TIEEXIFRefused::erNone);
      EXPECT_EQ(outcome.Refused, c.Refused);
      // What goes with a changed picture anyway is not named.
      Set<TIEEXIFDropped> dropped = c.Dropped;
      if (crop) dropped.Exclude(D::edThumbnail);
      if (c.Refused != TIEEXIFRefused::erNone) continue;
      EXPECT_EQ(outcome.Dropped, dropped);
      TIOParamsVals params;
      ASSERT_TRUE(IELoadEXIFFromBlock(block.data(), int32_t(block.size()), params));
      EXPECT_EQ(params.EXIFMake, c.Make);
      if (c.Block == exifChained) {
        const size_t next = ExifNextLink(exif);
        EXPECT_EQ(TBytes(block.begin() + long(next), block.begin() + long(next) + 4), TBytes(4, 0))
            << "the chain ended";
      }
      if (c.Block == shortLink) {
        EXPECT_EQ(params.EXIFVersion, "0230") << "the EXIF directory followed";
        EXPECT_EQ(block[link + 2], 4) << "written as a LONG";
      }
    }
  }
}

// A camera's note of the old Pentax layout whose exposure time, a LONG,
// happens to point into the note's own entries (PointerType: as written,
// or the IFD type), where the bytes read as a directory of one entry whose
// value would lie far past the block: over the entries after it.
struct TNumberIntoEntries {
  std::string Tiff;
  uint32_t Note = 0, NoteSize = 0;
};

TNumberIntoEntries NumberIntoEntries(uint16_t PointerType) {
  const exiftest::TOrder o{true};
  TNumberIntoEntries r;
  const auto build = [&](uint32_t At) {
    exiftest::TTiffBuilder t(true);
    const int ifd0 = t.AddIfd(), exif = t.AddIfd();
    t.Ascii(ifd0, 271, "PENTAX Corporation");
    t.Short(ifd0, 274, 6);
    t.Link(ifd0, 0x8769, exif);
    const uint32_t dir = At + 6, entry = dir + 2;
    // The third entry's count, 1, read as a directory's; its value and the
    // fourth's tag, type and count as that directory's entry.
    const uint32_t falseDir = entry + 2 * 12 + 6;
    const std::string value = "Kept lens data";
    std::string note = std::string("AOC\0MM", 6) + o.U16(5);
    note += o.U16(0x0001) + o.U16(3) + o.U32(1) + o.U16(1) + o.U16(0);
    note += o.U16(0x0012) + o.U16(PointerType) + o.U32(1) + o.U32(falseDir);
    note += o.U16(0x0020) + o.U16(4) + o.U32(1) + o.U16(0x0099) + o.U16(7);
    note += o.U16(0x0100) + o.U16(3) + o.U32(1) + o.U16(3) + o.U16(0);
    note += o.U16(0x0207) + o.U16(7) + o.U32(uint32_t(value.size())) + o.U32(entry + 5 * 12 + 4);
    note += o.U32(0) + value;
    t.RawOffset(exif, 0x927C, 7, uint32_t(note.size()), At);
    t.Trailer(note);
    r.Note = At;
    r.NoteSize = uint32_t(note.size());
    const std::string tiff = t.Build();
    return std::make_pair(tiff, t.TrailerOffset());
  };
  r.Tiff = build(build(0).second).first;
  return r;
}

// A number is no directory: the note keeps every byte, on both roads, and
// nothing is named as left out.
TEST(IoExifPatch, ANoteKeepsEntriesANumberPointsInto) {
  for (const uint16_t type : {uint16_t(4), uint16_t(13)}) {
    SCOPED_TRACE(type == 4 ? "a LONG" : "an IFD entry");
    const TNumberIntoEntries source = NumberIntoEntries(type);
    for (const bool crop : {false, true}) {
      SCOPED_TRACE(crop ? "cropped" : "copied");
      TIEEXIFPatch patch;
      patch.Width = 40, patch.Height = 30, patch.DpiX = patch.DpiY = 300;
      patch.Upright = true, patch.DropThumbnail = crop;
      TBytes block{'E', 'x', 'i', 'f', 0, 0};
      block.insert(block.end(), source.Tiff.begin(), source.Tiff.end());
      TIEEXIFPatchOutcome outcome;
      ASSERT_TRUE(IEPatchEXIFBlock(block, patch, &outcome));
      EXPECT_TRUE(outcome.Dropped.Empty());
      ASSERT_GE(block.size(), 6 + source.Note + source.NoteSize);
      EXPECT_EQ(std::string(block.begin() + 6 + source.Note, block.begin() + 6 + source.Note + source.NoteSize),
                source.Tiff.substr(source.Note, source.NoteSize));
    }
  }
}

// The entry of Tag, one LONG, in Tiff (in the order O) given Type instead,
// its value stored in that type.
std::string Retyped(std::string Tiff, const exiftest::TOrder& O, uint16_t Tag, uint16_t Type) {
  const size_t at = Tiff.find(O.U16(Tag) + O.U16(ttLong) + O.U32(1));
  EXPECT_NE(at, std::string::npos) << "no tag " << Tag;
  if (at == std::string::npos) return Tiff;
  const auto* value = reinterpret_cast<const uint8_t*>(Tiff.data() + at + 8);
  const uint32_t v = O.Big ? GetBE32(value) : GetLE32(value);
  Tiff.replace(at + 2, 10,
               O.U16(Type) + O.U32(1) + (Type == ttShort || Type == ttSShort ? O.U16(v) + O.U16(0) : O.U32(v)));
  return Tiff;
}

// A camera's block: IFD0 with the sizes, the EXIF directory with the sizes
// and a date, the GPS directory; the sizes stored as SizeType, the two
// pointers as PointerType, 640 x 480.
std::string SignedBlock(bool Big, uint16_t PointerType, uint16_t SizeType) {
  const exiftest::TOrder o{Big};
  exiftest::TTiffBuilder t(Big);
  const int ifd0 = t.AddIfd(), exif = t.AddIfd(), gps = t.AddIfd();
  const auto size = [&](int Dir, uint16_t Tag, uint32_t V) {
    t.Add(Dir, Tag, SizeType, 1, SizeType == ttShort || SizeType == ttSShort ? o.U16(V) : o.U32(V));
  };
  t.Ascii(ifd0, 271, "Camera maker");
  size(ifd0, 256, 640);
  size(ifd0, 257, 480);
  t.Short(ifd0, 274, 1);
  t.Link(ifd0, 0x8769, exif);
  t.Link(ifd0, 0x8825, gps);
  t.Rational(exif, 0x829A, 1, 250);
  t.Ascii(exif, 0x9003, "2026:12:16 07:00:00");
  size(exif, 0xA002, 640);
  size(exif, 0xA003, 480);
  t.Add(gps, 0, ttByte, 4, std::string("\x02\x03\0\0", 4));
  t.Ascii(gps, 1, "N");
  t.Add(gps, 2, ttRational, 3, o.Rational(47, 1) + o.Rational(30, 1) + o.Rational(0, 1));
  std::string tiff = t.Build();
  for (const uint16_t tag : {0x8769, 0x8825}) tiff = Retyped(tiff, o, tag, PointerType);
  return tiff;
}

// The sizes' entries of the picture's own directories in a view: by the
// directory's path and tag.
std::map<std::pair<std::string, uint16_t>, patchcheck::TValue> Sizes(const std::string& Tiff) {
  std::map<std::pair<std::string, uint16_t>, patchcheck::TValue> sizes;
  for (const auto& [path, entries] : patchcheck::TBlockView(Tiff).Directories(false))
    for (const patchcheck::TValue& v : entries)
      if (v.Tag == 256 || v.Tag == 257 || v.Tag == 0xA002 || v.Tag == 0xA003) sizes[{path, v.Tag}] = v;
  return sizes;
}

// A number is read in every type it may be stored in, signed or not: the
// EXIF and GPS directories a pointer stored so names stay with every value;
// a size stored so is kept as it is where it tells the picture written, and
// is written in place where it does not, as a LONG where its type cannot
// hold it.
TEST(IoExifPatch, ANumberIsReadInEveryTypeItMayBeStoredIn) {
  const uint16_t pointers[] = {ttLong, ttShort, ttSLong, ttSShort, 13},
                 sizes[] = {ttShort, ttLong, ttSShort, ttSLong, 13};
  const struct {
    const char* Name;
    int32_t Width, Height;
    bool Crop;
  } roads[] = {{"copied", 640, 480, false}, {"cropped", 120, 90, true}, {"cropped larger", 40000, 70000, true}};
  for (const bool big : {false, true})
    for (const uint16_t pointer : pointers)
      for (const uint16_t sizeType : sizes)
        for (const auto& road : roads) {
          SCOPED_TRACE(testing::Message() << (big ? "MM" : "II") << ", pointers of type " << pointer
                                          << ", sizes of type " << sizeType << ", " << road.Name);
          const std::string source = SignedBlock(big, pointer, sizeType);
          TIEEXIFPatch patch;
          patch.Width = road.Width, patch.Height = road.Height, patch.DropThumbnail = road.Crop;
          const TPatched run(source, patch);
          const patchcheck::TResult& r = run.R;
          const std::string& out = run.Out;
          ASSERT_TRUE(r.Kept);
          EXPECT_TRUE(r.Outcome.Dropped.Empty());
          EXPECT_EQ(int(patchcheck::Check(r, patchcheck::TCharges())), int(patchcheck::TFault::fNone));
          const patchcheck::TDirectories dirs = patchcheck::TBlockView(out).Directories(false);
          ASSERT_EQ(dirs.count("/34853"), 1u) << "the GPS directory kept";
          EXPECT_EQ(dirs.at("/34853").size(), 3u);
          const auto was = Sizes(source), is = Sizes(out);
          ASSERT_EQ(is.size(), 4u) << "every size kept";
          for (const auto& [key, v] : is) {
            SCOPED_TRACE(key.first + " " + std::to_string(key.second));
            const int32_t told = key.second == 256 || key.second == 0xA002 ? road.Width : road.Height;
            const uint32_t most = sizeType == ttShort ? 0xFFFF : sizeType == ttSShort ? 0x7FFF : 0x7FFFFFFF;
            EXPECT_EQ(v.Type, uint32_t(told) <= most ? sizeType : uint16_t(ttLong));
            EXPECT_EQ(patchcheck::LinkOf(reinterpret_cast<const uint8_t*>(out.data()) + v.Entry, !big), told);
            if (!road.Crop) {
              EXPECT_EQ(out.substr(size_t(v.Entry), 12), source.substr(size_t(was.at(key).Entry), 12)) << "as it was";
            }
          }
        }
}

constexpr char kNoteValue[] = "Note value of the camera";

// What a thumbnail directory does wrong.
// Over IFD0: besides, a value of its lies on IFD0's entries and link, as in
// a directory read from the wrong place.
enum class TDamage { dUnknownType, dUnknownTypeOverIfd0, dCountPast, dNextPast };

// A camera's block whose thumbnail directory is damaged: make, date and
// orientation in IFD0; exposure, date and an old-layout maker note with a
// value and a number in the EXIF directory; a GPS directory; IFD1 with the
// thumbnail's compression, resolution and JPEG after them.
std::string DamagedThumbnail(TDamage Damage) {
  const exiftest::TOrder o{false};
  const std::string thumbnail = "\xFF\xD8 not a picture the decoder reads, only bytes it names";
  const auto build = [&](uint32_t At) {
    exiftest::TTiffBuilder t(false);
    const int ifd0 = t.AddIfd(), exif = t.AddIfd(), gps = t.AddIfd(), ifd1 = t.AddIfd();
    t.Ascii(ifd0, 271, "NIKON CORPORATION");
    t.Ascii(ifd0, 272, "NIKON D70");
    t.Short(ifd0, 274, 1);
    t.Ascii(ifd0, 306, "2026:12:16 07:00:00");
    t.Link(ifd0, 0x8769, exif);
    t.Link(ifd0, 0x8825, gps);
    t.Next(ifd0, ifd1);
    t.Rational(exif, 0x829A, 1, 250);
    t.Ascii(exif, 0x9003, "2026:12:16 06:59:58");
    const uint32_t valueAt = At + 8 + 2 + 2 * 12 + 4;
    std::string note = std::string("OLYMP\0\x01\0", 8) + o.U16(2);
    note += o.U16(0x0207) + o.U16(2) + o.U32(sizeof kNoteValue) + o.U32(valueAt);
    note += o.U16(0x0208) + o.U16(4) + o.U32(1) + o.U32(1562) + o.U32(0);
    note += std::string(kNoteValue, sizeof kNoteValue);
    note += std::string(note.size() & 1, '\0');
    t.RawOffset(exif, 0x927C, ttUndefined, uint32_t(note.size()), At);
    t.Add(gps, 0, ttByte, 4, std::string("\x02\x02\0\0", 4));
    t.Ascii(gps, 1, "N");
    const bool unknown = Damage == TDamage::dUnknownType || Damage == TDamage::dUnknownTypeOverIfd0;
    t.Add(ifd1, 259, unknown ? 296 : ttShort, 1, o.U16(6));
    t.Add(ifd1, 282, ttRational, Damage == TDamage::dCountPast ? 0x01000000 : 1, o.Rational(72, 1));
    t.Long(ifd1, 513, At + uint32_t(note.size()));
    t.Long(ifd1, 514, uint32_t(thumbnail.size()));
    if (Damage == TDamage::dUnknownTypeOverIfd0) t.RawOffset(ifd1, 0xC000, ttByte, 2 + 6 * 12 + 4, 8);
    t.Trailer(note + thumbnail);
    std::string tiff = t.Build();
    if (Damage == TDamage::dNextPast) {
      const uint32_t dir = t.IfdOffset(ifd1);
      tiff.replace(dir + 2 + 12 * uint8_t(tiff[dir]), 4, o.U32(0x20000));
    }
    return std::make_pair(tiff, t.TrailerOffset());
  };
  return build(build(0).second).first;
}

// A thumbnail directory no reader can take whole goes, IFD0's link to it
// ended, named on the plain road; every value of IFD0, the EXIF and GPS
// directories and the maker note stays.
TEST(IoExifPatch, ADamagedThumbnailDirectoryGoesAlone) {
  const struct {
    const char* Name;
    TDamage Damage;
  } cases[] = {{"an entry of an unknown type", TDamage::dUnknownType},
               {"an entry of an unknown type, a value on IFD0", TDamage::dUnknownTypeOverIfd0},
               {"a count past the block", TDamage::dCountPast},
               {"its next link past the block", TDamage::dNextPast}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string source = DamagedThumbnail(c.Damage);
    for (const bool crop : {false, true}) {
      SCOPED_TRACE(crop ? "cropped" : "copied");
      const TPatched run(source, Road(crop));
      const patchcheck::TResult& r = run.R;
      const std::string& out = run.Out;
      ASSERT_TRUE(r.Kept) << int(r.Outcome.Refused);
      // A crop drops the thumbnail anyway: nothing to name.
      EXPECT_EQ(r.Outcome.Dropped, crop ? Set<TIEEXIFDropped>() : Set<TIEEXIFDropped>{TIEEXIFDropped::edThumbnail});
      EXPECT_EQ(int(patchcheck::Check(r, patchcheck::TCharges())), int(patchcheck::TFault::fNone));
      const patchcheck::TDirectories dirs = patchcheck::TBlockView(out).Directories(true);
      EXPECT_EQ(dirs.count(patchcheck::kIfd1), 0u) << "the thumbnail directory gone";
      for (const char* path : {"", "/34665", "/34853"}) EXPECT_EQ(dirs.count(path), 1u) << path;
      EXPECT_NE(out.find(kNoteValue), std::string::npos);
      TIOParamsVals params;
      ASSERT_TRUE(IELoadEXIFFromBlock(run.Payload.data(), int32_t(run.Payload.size()), params));
      EXPECT_EQ(params.EXIFModel, "NIKON D70");
      EXPECT_EQ(params.EXIFDateTimeOriginal, "2026:12:16 06:59:58");
    }
  }
}

// What is wrong with one of the picture's own sub-directories.
enum class TBroken {
  bNone,
  bInteropOnValue,        // the interoperability pointer names a directory inside the user comment
  bInteropOnValueNaming,  // ... whose second entry names bytes past the block
  bExifLinkOnValue,       // the EXIF directory's next link lies on its brightness (0xFFFFFFFF)
  bGpsLinkOnValue,        // the GPS directory's next link lies on its latitude (47: into IFD0)
  bGpsPast,               // the GPS directory's entries run past the block
  bInteropPast,           // the interoperability pointer names the block's last 6 bytes
  // The interoperability directory claims entries running over IFD1, of no
  // type, its first a list over IFD0's link (a photo manager's copy).
  bInteropOverIfd1,
  bNoteOnIfd0,      // the maker note's pointer names IFD0
  bNoteInIfd0,      // ... the middle of IFD0's second entry
  bNoteOnExposure,  // ... the exposure time's value, and what follows it
  bNotePast,        // ... bytes past the block
};

constexpr char kCommentText[] = "kept comment after the bytes a pointer names";

// A camera's block: make, model, orientation and date in IFD0; brightness,
// exposure, date, a user comment, an old-layout maker note and the
// interoperability directory in the EXIF directory; the GPS directory;
// IFD1 with its thumbnail. Broken as Broken says.
std::string CameraWithSubDirectories(TBroken Broken) {
  const exiftest::TOrder o{false};
  const std::string thumbnail = "\xFF\xD8 not a picture the decoder reads, only bytes it names";
  exiftest::TTiffBuilder t(false);
  const auto build = [&](uint32_t At) {
    t = exiftest::TTiffBuilder(false);
    const int ifd0 = t.AddIfd(), exif = t.AddIfd(), gps = t.AddIfd(), interop = t.AddIfd(), ifd1 = t.AddIfd();
    t.Ascii(ifd0, 271, "NIKON CORPORATION");
    t.Ascii(ifd0, 272, "NIKON D70");
    t.Short(ifd0, 274, 1);
    t.Ascii(ifd0, 306, "2026:12:16 07:00:00");
    t.Link(ifd0, 0x8769, exif);
    t.Link(ifd0, 0x8825, gps);
    t.Next(ifd0, ifd1);
    // Each directory's first value lies right after its next link.
    t.Add(exif, 0x9203, ttSRational, 1, o.U32(0xFFFFFFFF) + o.U32(1));
    t.Rational(exif, 0x829A, 1, 250);
    t.Ascii(exif, 0x9003, "2026:12:16 06:59:58");
    // Its first bytes after the code read as a directory of two entries.
    const bool naming = Broken == TBroken::bInteropOnValueNaming;
    const std::string copy = o.U16(2) + o.U16(1) + o.U16(ttAscii) + o.U32(4) + std::string("R98\0", 4) + o.U16(2) +
                             o.U16(ttUndefined) + o.U32(naming ? 8 : 4) + (naming ? o.U32(0x30000) : "0100");
    t.Add(exif, 0x9286, ttUndefined, uint32_t(8 + copy.size() + sizeof kCommentText),
          std::string("ASCII\0\0\0", 8) + copy + std::string(kCommentText, sizeof kCommentText));
    std::string note = std::string("OLYMP\0\x01\0", 8) + o.U16(2);
    note += o.U16(0x0207) + o.U16(2) + o.U32(sizeof kNoteValue) + o.U32(At + 8 + 2 + 2 * 12 + 4);
    note += o.U16(0x0208) + o.U16(4) + o.U32(1) + o.U32(1562) + o.U32(0);
    note += std::string(kNoteValue, sizeof kNoteValue);
    note += std::string(note.size() & 1, '\0');
    t.RawOffset(exif, 0x927C, ttUndefined, uint32_t(note.size()), At);
    t.Link(exif, 0xA005, interop);
    t.Add(gps, 2, ttRational, 3, o.Rational(47, 1) + o.Rational(30, 1) + o.Rational(0, 1));
    t.Add(gps, 0, ttByte, 4, std::string("\x02\x02\0\0", 4));
    t.Ascii(gps, 1, "N");
    t.Ascii(interop, 1, "R98");
    t.Add(interop, 2, ttUndefined, 4, "0100");
    t.Short(ifd1, 259, 6);
    t.Long(ifd1, 513, At + uint32_t(note.size()));
    t.Long(ifd1, 514, uint32_t(thumbnail.size()));
    t.Trailer(note + thumbnail);
    const std::string built = t.Build();
    return std::make_pair(built, t.TrailerOffset());
  };
  std::string tiff = build(build(0).second).first;
  const auto u32 = [&tiff](size_t At) { return GetLE32(reinterpret_cast<const uint8_t*>(tiff.data()) + At); };
  const auto entry = [&](int Dir, uint16_t Tag) {
    const size_t at = t.IfdOffset(Dir);
    for (size_t e = at + 2; e < at + 2 + 12 * uint8_t(tiff[at]); e += 12)
      if ((uint8_t(tiff[e]) | uint8_t(tiff[e + 1]) << 8) == Tag) return e;
    ADD_FAILURE() << "no tag " << Tag;
    return size_t(0);
  };
  // The value of Tag in Dir moved onto the directory's next link.
  const auto ontoLink = [&](int Dir, uint16_t Tag, size_t Bytes) {
    const size_t e = entry(Dir, Tag), link = t.IfdOffset(Dir) + 2 + 12 * uint8_t(tiff[t.IfdOffset(Dir)]);
    tiff.replace(link, Bytes, tiff.substr(u32(e + 8), Bytes));
    tiff.replace(e + 8, 4, o.U32(uint32_t(link)));
  };
  switch (Broken) {
    case TBroken::bNone: break;
    case TBroken::bInteropOnValue:
    case TBroken::bInteropOnValueNaming:
      tiff.replace(entry(1, 0xA005) + 8, 4, o.U32(u32(entry(1, 0x9286) + 8) + 8));
      break;
    case TBroken::bExifLinkOnValue: ontoLink(1, 0x9203, 8); break;
    case TBroken::bGpsLinkOnValue: ontoLink(2, 2, 24); break;
    case TBroken::bGpsPast: tiff.replace(t.IfdOffset(2), 2, o.U16(0x0FFF)); break;
    case TBroken::bInteropPast: tiff.replace(entry(1, 0xA005) + 8, 4, o.U32(uint32_t(tiff.size() - 6))); break;
    case TBroken::bInteropOverIfd1: {
      const size_t interop = t.IfdOffset(3), link = t.IfdOffset(0) + 2 + 12 * uint8_t(tiff[t.IfdOffset(0)]);
      tiff.replace(interop, 10, o.U16(5) + o.U16(1) + o.U16(ttSRational) + o.U32(uint32_t(link + 4 - 10) / 8 + 1));
      tiff.replace(interop + 10, 4, o.U32(10));
      break;
    }
    case TBroken::bNoteOnIfd0: tiff.replace(entry(1, 0x927C) + 8, 4, o.U32(8)); break;
    case TBroken::bNoteInIfd0: tiff.replace(entry(1, 0x927C) + 8, 4, o.U32(8 + 2 + 12 + 6)); break;
    case TBroken::bNoteOnExposure: tiff.replace(entry(1, 0x927C) + 8, 4, o.U32(u32(entry(1, 0x829A) + 8))); break;
    case TBroken::bNotePast: tiff.replace(entry(1, 0x927C) + 8, 4, o.U32(0x30000)); break;
  }
  return tiff;
}

// A sub-directory of the picture's own that is broken costs only itself:
// one whose next link lies on another value's bytes keeps it there (no
// reader follows it) and stays whole; one that names bytes past the block
// and cannot be changed, or runs past it, goes with its pointer, named.
// Every other directory and value stays, on both roads.
TEST(IoExifPatch, ABrokenSubDirectoryCostsOnlyItself) {
  const struct {
    const char* Name;
    TBroken Broken;
    const char* Lost;  // the directory's path; "" when none goes
  } cases[] = {
      {"sound", TBroken::bNone, ""},
      {"the interoperability pointer onto a comment's bytes", TBroken::bInteropOnValue, ""},
      {"the interoperability pointer onto a comment's bytes naming past the block", TBroken::bInteropOnValueNaming,
       "/34665/40965"},
      {"the EXIF directory's next link on its brightness", TBroken::bExifLinkOnValue, ""},
      {"the GPS directory's next link on its latitude", TBroken::bGpsLinkOnValue, ""},
      {"the GPS directory running past the block", TBroken::bGpsPast, "/34853"},
      {"the interoperability pointer naming the last 6 bytes", TBroken::bInteropPast, "/34665/40965"},
      {"the interoperability directory over IFD1, of no types, a value over IFD0's link", TBroken::bInteropOverIfd1,
       "/34665/40965"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string source = CameraWithSubDirectories(c.Broken);
    const patchcheck::TDirectories was = patchcheck::TBlockView(source).Directories(false);
    for (const bool crop : {false, true}) {
      SCOPED_TRACE(crop ? "cropped" : "copied");
      const TPatched run(source, Road(crop));
      const patchcheck::TResult& r = run.R;
      const std::string& out = run.Out;
      ASSERT_TRUE(r.Kept) << int(r.Outcome.Refused);
      const bool lost = *c.Lost != '\0';
      EXPECT_EQ(r.Outcome.Dropped,
                lost ? Set<TIEEXIFDropped>{TIEEXIFDropped::edDirectoryDamaged} : Set<TIEEXIFDropped>());
      EXPECT_EQ(int(patchcheck::Check(r, patchcheck::TCharges())), int(patchcheck::TFault::fNone));
      const patchcheck::TDirectories dirs = patchcheck::TBlockView(out).Directories(false);
      for (const std::string path : {"", "/34665", "/34853", "/34665/40965"}) {
        if (!was.count(path)) continue;
        const bool gone = lost && path == c.Lost;
        ASSERT_EQ(dirs.count(path), gone ? 0u : 1u) << path;
        // Every entry kept, but the pointer to the directory that went.
        const bool parent = lost && std::string(c.Lost).rfind('/') == path.size() &&
                            std::string(c.Lost).compare(0, path.size(), path) == 0;
        if (!gone && !path.empty()) {
          EXPECT_EQ(dirs.at(path).size(), was.at(path).size() - (parent ? 1 : 0)) << path;
        }
      }
      EXPECT_NE(out.find(kNoteValue), std::string::npos);
      EXPECT_NE(out.find(kCommentText), std::string::npos);
      TIOParamsVals params;
      ASSERT_TRUE(IELoadEXIFFromBlock(run.Payload.data(), int32_t(run.Payload.size()), params));
      EXPECT_EQ(params.EXIFModel, "NIKON D70");
      EXPECT_EQ(params.EXIFDateTimeOriginal, "2026:12:16 06:59:58");
    }
  }
}

// A maker note whose pointer went astray, onto IFD0, into its entries, onto
// another value or past the block, costs only the note: its entry goes,
// named, and every directory and other value stays, on both roads.
TEST(IoExifPatch, AMakerNotePointerGoneAstrayCostsOnlyTheNote) {
  const struct {
    const char* Name;
    TBroken Broken;
  } cases[] = {{"onto IFD0", TBroken::bNoteOnIfd0},
               {"into IFD0's entries", TBroken::bNoteInIfd0},
               {"onto the exposure time and on", TBroken::bNoteOnExposure},
               {"past the block", TBroken::bNotePast}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string source = CameraWithSubDirectories(c.Broken);
    const patchcheck::TDirectories was = patchcheck::TBlockView(source).Directories(false);
    for (const bool crop : {false, true}) {
      SCOPED_TRACE(crop ? "cropped" : "copied");
      const TPatched run(source, Road(crop));
      const patchcheck::TResult& r = run.R;
      ASSERT_TRUE(r.Kept) << int(r.Outcome.Refused);
      EXPECT_EQ(r.Outcome.Dropped, Set<TIEEXIFDropped>{c.Broken == TBroken::bNotePast ? TIEEXIFDropped::edValue
                                                                                      : TIEEXIFDropped::edValueAstray});
      EXPECT_EQ(int(patchcheck::Check(r, patchcheck::TCharges())), int(patchcheck::TFault::fNone));
      const patchcheck::TDirectories dirs = patchcheck::TBlockView(run.Out).Directories(false);
      for (const std::string path : {"", "/34665", "/34853", "/34665/40965"}) {
        ASSERT_EQ(dirs.count(path), 1u) << path;
        if (path.empty()) continue;  // the resolution was added
        EXPECT_EQ(dirs.at(path).size(), was.at(path).size() - (path == "/34665" ? 1 : 0)) << path;
      }
      for (const patchcheck::TValue& v : dirs.at("/34665")) EXPECT_NE(v.Tag, 0x927C);
      EXPECT_NE(run.Out.find(kCommentText), std::string::npos);
      TIOParamsVals params;
      ASSERT_TRUE(IELoadEXIFFromBlock(run.Payload.data(), int32_t(run.Payload.size()), params));
      EXPECT_EQ(params.EXIFModel, "NIKON D70");
      EXPECT_EQ(params.EXIFDateTimeOriginal, "2026:12:16 06:59:58");
      EXPECT_EQ(params.EXIFExposureTime, 1.0 / 250);
    }
  }
}

// A camera's block whose GPS directory, of values in its entries alone,
// lies last: the block ends with its next link, Cut bytes of it missing (a
// writer that ends the segment after the last entry).
std::string GpsLinkCut(size_t Cut) {
  exiftest::TTiffBuilder t(false);
  const int ifd0 = t.AddIfd(), exif = t.AddIfd(), gps = t.AddIfd();
  t.Ascii(ifd0, 271, "Camera maker");
  t.Link(ifd0, 0x8769, exif);
  t.Link(ifd0, 0x8825, gps);
  t.Ascii(exif, 0x9003, "2026:12:16 06:59:58");
  t.Add(gps, 0, ttByte, 4, std::string("\x02\x02\0\0", 4));
  t.Ascii(gps, 1, "N");
  t.Add(gps, 5, ttByte, 1, std::string(4, '\0'));
  const std::string tiff = t.Build();
  return tiff.substr(0, tiff.size() - Cut);
}

// A sub-directory whose next link the block's end cuts keeps every entry,
// on both roads, and is written with a whole link that ends its chain.
TEST(IoExifPatch, ASubDirectoryWhoseLinkTheBlockCutsKeepsItsEntries) {
  for (const size_t cut : {1, 2, 4})
    for (const bool crop : {false, true}) {
      SCOPED_TRACE(testing::Message() << cut << " bytes of the link cut" << (crop ? ", cropped" : ", copied"));
      const std::string source = GpsLinkCut(cut);
      const TPatched run(source, Road(crop));
      const patchcheck::TResult& r = run.R;
      ASSERT_TRUE(r.Kept) << int(r.Outcome.Refused);
      EXPECT_TRUE(r.Outcome.Dropped.Empty());
      EXPECT_EQ(int(patchcheck::Check(r, patchcheck::TCharges())), int(patchcheck::TFault::fNone));
      const patchcheck::TDirectories dirs = patchcheck::TBlockView(run.Out).Directories(false);
      ASSERT_EQ(dirs.count("/34853"), 1u);
      EXPECT_EQ(dirs.at("/34853"), patchcheck::TBlockView(GpsLinkCut(0)).Directories(false).at("/34853"));
      const size_t link = source.size() + cut - 4;
      ASSERT_GE(run.Out.size(), link + 4);
      EXPECT_EQ(run.Out.substr(link, 4), std::string(4, '\0'));
    }
}

// A block whose thumbnail's offset is stored as Type, naming the JPEG after
// the directories, or (Past) bytes past the block.
std::string ThumbnailOffsetOf(uint16_t Type, bool Past) {
  TIEBitmap bitmap;
  jpegtest::MakePicture(bitmap, 96, 64);
  const jpegtest::Bytes jpeg =
      jpegtest::Encode(bitmap, [](TIOParamsVals& P) { P.JPEGMetadata = TIEJPEGMetadata::jmNone; }).Data;
  const std::string thumbnail(jpeg.begin(), jpeg.end());
  const exiftest::TOrder o{false};
  const auto build = [&](uint32_t At) {
    exiftest::TTiffBuilder t(false);
    const int ifd0 = t.AddIfd(), exif = t.AddIfd(), ifd1 = t.AddIfd();
    t.Ascii(ifd0, 271, "Camera maker");
    t.Link(ifd0, 0x8769, exif);
    t.Next(ifd0, ifd1);
    t.Ascii(exif, 0x9003, "2026:12:16 06:59:58");
    t.Short(ifd1, 259, 6);
    t.Add(ifd1, 513, Type, 1, o.U32(Past ? 0x30000 : At));
    t.Long(ifd1, 514, uint32_t(thumbnail.size()));
    t.Trailer(thumbnail);
    const std::string built = t.Build();
    return std::make_pair(built, t.TrailerOffset());
  };
  return build(build(0).second).first;
}

// A thumbnail's offset stored as the IFD type is the number it holds: a
// crop clears the picture it names and keeps the block; one naming bytes
// past the block ends the chain on the plain road, named.
TEST(IoExifPatch, AThumbnailOffsetOfTheIFDTypeIsItsNumber) {
  for (const uint16_t type : {uint16_t(ttLong), uint16_t(13)})
    for (const bool past : {false, true})
      for (const bool crop : {false, true}) {
        SCOPED_TRACE(testing::Message() << "offset of type " << type << (past ? ", past the block" : "")
                                        << (crop ? ", cropped" : ", copied"));
        const std::string source = ThumbnailOffsetOf(type, past);
        TIEEXIFPatch patch;
        patch.Width = crop ? 120 : 640, patch.Height = crop ? 90 : 480, patch.DropThumbnail = crop;
        const TPatched run(source, patch);
        const patchcheck::TResult& r = run.R;
        const std::string& out = run.Out;
        ASSERT_TRUE(r.Kept) << int(r.Outcome.Refused);
        const bool named = past && !crop;
        EXPECT_EQ(r.Outcome.Dropped, named ? Set<TIEEXIFDropped>{TIEEXIFDropped::edThumbnail} : Set<TIEEXIFDropped>());
        EXPECT_EQ(int(patchcheck::Check(r, patchcheck::TCharges())), int(patchcheck::TFault::fNone));
        EXPECT_EQ(patchcheck::TBlockView(out).Directories(true).count(patchcheck::kIfd1), crop || past ? 0u : 1u);
        if (!crop && !past) {
          EXPECT_EQ(out, source) << "kept as it was";
        }
        if (crop) {
          EXPECT_EQ(out.find("\xFF\xD8\xFF"), std::string::npos) << "the thumbnail cleared";
        }
      }
}

// A private value holding a JPEG whose last scan runs on in coded data the
// decoder does not need (Tail), then text.
struct TPictureWithTail {
  std::string Tiff, Tail;
};

TPictureWithTail PictureWithTail() {
  TIEBitmap bitmap;
  jpegtest::MakePicture(bitmap, 96, 64);
  const jpegtest::Bytes jpeg =
      jpegtest::Encode(bitmap, [](TIOParamsVals& P) { P.JPEGMetadata = TIEJPEGMetadata::jmNone; }).Data;
  TPictureWithTail r;
  for (int k = 0; r.Tail.size() < 700; ++k) r.Tail += "coded data the decoder never needs " + std::to_string(k) + ' ';
  const std::string picture = std::string(jpeg.begin(), jpeg.end() - 2) + r.Tail + "\xFF\xD9";
  exiftest::TTiffBuilder t(false);
  const int ifd0 = t.AddIfd(), exif = t.AddIfd();
  t.Ascii(ifd0, 271, "Camera maker");
  t.Link(ifd0, 0x8769, exif);
  t.Ascii(exif, 0x9003, "2026:12:16 06:59:58");
  const std::string value = "kept before " + picture + " kept after the picture";
  t.Add(exif, 0xC000, ttUndefined, uint32_t(value.size()), value);
  r.Tiff = t.Build();
  return r;
}

// A crop clears a picture nothing names as far as its coded data reaches,
// past where the decoder stops: nothing of it is left, and what follows its
// end stays.
TEST(IoExifPatch, AFoundPictureGoesWithAllItsCodedData) {
  const TPictureWithTail source = PictureWithTail();
  ASSERT_NE(source.Tiff.find(source.Tail), std::string::npos);
  TIEEXIFPatch patch;
  patch.Width = patch.Height = 120, patch.DropThumbnail = patch.Upright = true;
  const TPatched run(source.Tiff, patch);
  const patchcheck::TResult& r = run.R;
  const std::string& out = run.Out;
  ASSERT_TRUE(r.Kept) << int(r.Outcome.Refused);
  EXPECT_EQ(int(patchcheck::Check(r, patchcheck::TCharges())), int(patchcheck::TFault::fNone));
  EXPECT_EQ(out.find("\xFF\xD8\xFF"), std::string::npos) << "the picture cleared";
  EXPECT_EQ(out.find("coded data the decoder never needs"), std::string::npos) << "its coded data cleared";
  EXPECT_NE(out.find(" kept after the picture"), std::string::npos);
  EXPECT_NE(out.find("kept before "), std::string::npos);
}

// A block whose thumbnail directory runs past its end, its one entry in the
// block an EXIF pointer (garbage, as in a directory read from the wrong
// place) naming two bytes before the EXIF directory: the last two zero
// bytes of the make, read as a directory of no entries whose next link
// would lie on the EXIF directory's count. The EXIF directory's comment
// names bytes past the block.
std::string PhantomBeforeExif() {
  return std::string(
      "II*\0\x08\0\0\0"                      // header, IFD 0 at 8
      "\x02\0"                               // IFD 0, two entries:
      "\x0F\x01\x02\0\x08\0\0\0\x26\0\0\0"   //   Make, 8 characters at 38
      "\x69\x87\x04\0\x01\0\0\0\x2E\0\0\0"   //   EXIF directory at 46
      "\x54\0\0\0"                           // IFD 1 at 84
      "Camera\0\0"                           // 38: the make
      "\x02\0"                               // 46: the EXIF directory, two entries:
      "\x9A\x82\x05\0\x01\0\0\0\x4C\0\0\0"   //   exposure time at 76
      "\x86\x92\x07\0\x40\0\0\0\0\0\x03\0"   //   user comment, 64 bytes at 0x30000
      "\0\0\0\0"                             //   no next directory
      "\x01\0\0\0\xFA\0\0\0"                 // 76: 1/250 s
      "\0\x01"                               // 84: IFD 1, 256 entries; the first:
      "\x69\x87\x04\0\x01\0\0\0\x2C\0\0\0",  //   an EXIF pointer to 44
      98);
}

// What a directory reached only through a damaged one holds of a sound
// directory's bytes is no link of its: the EXIF directory loses only the
// value past the block, on both roads.
TEST(IoExifPatch, APhantomDirectoryHoldsNoSoundDirectoryInPlace) {
  const std::string source = PhantomBeforeExif();
  for (const bool crop : {false, true}) {
    SCOPED_TRACE(crop ? "cropped" : "copied");
    const TPatched run(source, Road(crop));
    const patchcheck::TResult& r = run.R;
    const std::string& out = run.Out;
    ASSERT_TRUE(r.Kept) << int(r.Outcome.Refused);
    Set<TIEEXIFDropped> named{TIEEXIFDropped::edValue};
    if (!crop) named.Include(TIEEXIFDropped::edThumbnail);
    EXPECT_EQ(r.Outcome.Dropped, named);
    EXPECT_EQ(int(patchcheck::Check(r, patchcheck::TCharges())), int(patchcheck::TFault::fNone));
    const patchcheck::TDirectories dirs = patchcheck::TBlockView(out).Directories(false);
    ASSERT_EQ(dirs.count("/34665"), 1u);
    ASSERT_EQ(dirs.at("/34665").size(), 1u);
    EXPECT_EQ(dirs.at("/34665")[0].Tag, 0x829A);
  }
}

// A header of version 43 with 8-byte offsets reads to the TIFF reader as
// the 64-bit variant's, of which it reads nothing, while other readers take
// its first directory at offset 8: the patch writes that directory in
// place, but never leads the header elsewhere, which would make the reader
// read a block it did not. A block that lacks the resolution stays without
// it, and says so.
TEST(IoExifPatch, AHeaderReadAsTheSixtyFourBitVariantKeepsItsLink) {
  exiftest::TExifLayout l;
  l.IFD0 = {exiftest::Ascii(0x010F, "Maker"), exiftest::Short(274, {6})};
  l.Exif = {exiftest::Undefined(0x9000, "0230")};
  TBytes big = exiftest::TExifBuilder(false).Block(l);
  ASSERT_EQ(big[6 + 4], 8);
  big[6 + 2] = 43;
  const std::string source(big.begin() + 6, big.end());
  for (const bool crop : {false, true}) {
    SCOPED_TRACE(crop ? "cropped" : "copied");
    const TPatched run(source, Road(crop));
    ASSERT_TRUE(run.R.Kept) << int(run.R.Outcome.Refused);
    EXPECT_TRUE(run.R.Outcome.NoResolution);
    EXPECT_EQ(run.Out.substr(0, 8), source.substr(0, 8)) << "the header as it was";
    EXPECT_EQ(int(patchcheck::Check(run.R, patchcheck::TCharges())), int(patchcheck::TFault::fNone));
    TIOParamsVals params;
    ASSERT_TRUE(IELoadEXIFFromBlock(run.Payload.data(), int32_t(run.Payload.size()), params));
    EXPECT_EQ(params.EXIFMake, "") << "read as nothing, as the source is";
    const patchcheck::TDirectories dirs = patchcheck::TBlockView(run.Out).Directories(false);
    ASSERT_EQ(dirs.count(""), 1u);
    EXPECT_EQ(dirs.at("").size(), l.IFD0.size() + 1) << "every entry kept in place";
  }
}

// A camera's block whose brightness, a list of rationals, starts at the
// maker note's bytes and runs far past the block (damage a writer left): it
// goes, and holds no bytes while it does, so the maker note and the user
// comment after it are no values gone astray and stay, on both roads.
TEST(IoExifPatch, AValuePastTheBlockMakesNoValueItLiesOnAstray) {
  const exiftest::TOrder o{false};
  const std::string comment = std::string("ASCII\0\0\0", 8) + kCommentText;
  const auto build = [&](uint32_t At) {
    exiftest::TTiffBuilder t(false);
    const int ifd0 = t.AddIfd(), exif = t.AddIfd();
    t.Ascii(ifd0, 271, "NIKON CORPORATION");
    t.Link(ifd0, 0x8769, exif);
    t.Ascii(exif, 0x9003, "2026:12:16 06:59:58");
    t.RawOffset(exif, 0x9204, ttSRational, 0x10000, At);
    std::string note = std::string("OLYMP\0\x01\0", 8) + o.U16(1);
    note += o.U16(0x0207) + o.U16(2) + o.U32(sizeof kNoteValue) + o.U32(At + 8 + 2 + 12 + 4);
    note += o.U32(0) + std::string(kNoteValue, sizeof kNoteValue);
    note += std::string(note.size() & 1, '\0');
    t.RawOffset(exif, 0x927C, ttUndefined, uint32_t(note.size()), At);
    t.RawOffset(exif, 0x9286, ttUndefined, uint32_t(comment.size()), At + uint32_t(note.size()));
    t.Trailer(note + comment);
    const std::string built = t.Build();
    return std::make_pair(built, t.TrailerOffset());
  };
  const std::string source = build(build(0).second).first;
  for (const bool crop : {false, true}) {
    SCOPED_TRACE(crop ? "cropped" : "copied");
    const TPatched run(source, Road(crop));
    ASSERT_TRUE(run.R.Kept) << int(run.R.Outcome.Refused);
    EXPECT_EQ(run.R.Outcome.Dropped, Set<TIEEXIFDropped>{TIEEXIFDropped::edValue});
    EXPECT_EQ(int(patchcheck::Check(run.R, patchcheck::TCharges())), int(patchcheck::TFault::fNone));
    const patchcheck::TDirectories was = patchcheck::TBlockView(source).Directories(false),
                                   is = patchcheck::TBlockView(run.Out).Directories(false);
    ASSERT_EQ(is.count("/34665"), 1u);
    std::vector<patchcheck::TValue> kept;
    for (const patchcheck::TValue& v : was.at("/34665"))
      if (v.Tag != 0x9204) kept.push_back(v);
    EXPECT_TRUE(is.at("/34665") == kept) << "the note and the comment kept, byte for byte";
  }
}

}  // namespace
