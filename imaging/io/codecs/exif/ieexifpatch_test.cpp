// What the patch keeps of a block that names bytes it does not hold: only a
// block whose own directories run past its bytes is cut; a value, a link or
// a chain that names bytes past them is untrue, and goes alone, named.
#include "imaging/io/codecs/exif/ieexifpatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/io/codecs/exif/exifblock_testing.h"
#include "imaging/io/codecs/exif/ieexifblock.h"
#include "imaging/io/codecs/exif/iepictures.h"
#include "imaging/io/metadata/exif_testing.h"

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
       {D::edDirectory},
       "Maker"},
      {"the EXIF link naming the last 6 bytes",
       ExifLinkedTo(exif, tiffSize - 6),
       TIEEXIFRefused::erNone,
       {D::edDirectory},
       "Maker"},
      // Its count there is the model's, 8: its entries lie on IFD 0's.
      {"the EXIF link naming the middle of IFD 0's entries",
       ExifLinkedTo(exif, 8 + 2 + 12 * 2 + 4),
       TIEEXIFRefused::erNone,
       {D::edDirectory},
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

}  // namespace
