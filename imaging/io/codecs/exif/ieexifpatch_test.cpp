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

TEST(IoExifPatch, ABlockLosesOnlyWhatIsUntrue) {
  const TBytes exif = exiftest::ExifWithComment(3000, "in the last part");
  TBytes firstPast = ExifWithFarLink();
  firstPast[10] = 0x40;  // IFD 0 at 64, past the 38 bytes
  TBytes ifd0Cut = ExifWithFarLink();
  ifd0Cut[14] = 3;  // three entries declared, one held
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
    }
  }
}

}  // namespace
