// A kept block that tells no resolution, or only part of it, is given the
// entries it lacks: the program's reader then reads the resolution written
// and every value the block held before, in either byte order.
#include "imaging/io/codecs/exif/ieexifresolution.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/io/codecs/exif/exifblock_testing.h"
#include "imaging/io/codecs/exif/ieexifblock.h"
#include "imaging/io/codecs/exif/ieexifpatch.h"
#include "imaging/io/codecs/exif/resolution_testing.h"
#include "imaging/io/contract/ieparams.h"
#include "imaging/model/containers/ieifd.h"
#include "platform/rtl/byteorder.h"

namespace {

using exiftest::TBytes;
using exiftest::TExifLayout;

// What the program's reader finds in the block.
struct TRead {
  double X = 0, Y = 0;
  int32_t Unit = 0, Width = 0;
  String Make, Taken;
};

TRead Read(const TBytes& Block) {
  TIOParamsVals p;
  EXPECT_TRUE(IELoadEXIFFromBlock(Block.data(), int32_t(Block.size()), p));
  return {p.EXIFXResolution, p.EXIFYResolution, p.EXIFResolutionUnit,
          p.EXIFImageWidth,  p.EXIFMake,        p.EXIFDateTimeOriginal};
}

TEST(IoExifResolution, AMissingResolutionIsAddedAndTheRestKept) {
  using namespace exiftest;
  struct TCase {
    const char* Name;
    std::vector<TEntry> IFD0;
    bool Sub;  // with an EXIF directory
    int32_t X, Y;
    double ReadX, ReadY;  // what the reader finds (300 where the block tells none)
    size_t Added;         // entries added
    const char* Make;
  };
  const TCase cases[] = {
      {"no entries", {}, false, 400, 250, 400, 250, 3, ""},
      {"Make and Artist",
       {Ascii(271, "Kept camera"), Ascii(315, "Kept artist")},
       true,
       400,
       400,
       400,
       400,
       3,
       "Kept camera"},
      {"X alone", {Ascii(271, "Kept camera"), Rational(282, 72, 1)}, true, 400, 300, 72, 300, 2, "Kept camera"},
      {"all there", {Rational(282, 72, 1), Rational(283, 72, 1), Short(296, {2})}, true, 400, 400, 72, 72, 0, ""},
      {"nothing asked", {Ascii(271, "Kept camera")}, true, 0, 0, 300, 300, 0, "Kept camera"},
  };
  for (const bool big : {false, true})
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (big ? ", big-endian" : ""));
      TExifLayout layout;
      layout.IFD0 = c.IFD0;
      if (c.Sub) layout.Exif = {Short(0xA002, {640}), Ascii(0x9003, "2004:07:15 13:45:10")};
      TBytes block = TExifBuilder(big).Block(layout);
      const size_t size = block.size(), entries = c.IFD0.size() + (c.Sub ? 1 : 0) + c.Added;
      const size_t rationals = c.Added == 0 ? 0 : c.Added - 1;
      ASSERT_TRUE(IEAddMissingResolution(block, c.X, c.Y));
      EXPECT_EQ(block.size(), c.Added == 0 ? size : ((size + 1) & ~size_t(1)) + 2 + 12 * entries + 4 + 8 * rationals);
      const TRead r = Read(block);
      EXPECT_EQ(r.X, c.ReadX);
      EXPECT_EQ(r.Y, c.ReadY);
      EXPECT_EQ(r.Make, c.Make);
      EXPECT_EQ(r.Width, c.Sub ? 640 : 0);
      EXPECT_EQ(r.Taken, c.Sub ? "2004:07:15 13:45:10" : "");
    }
}

// A resolution of an integer type given a value becomes a RATIONAL of it,
// the type every reader takes; an entry not given one stays as it was.
TEST(IoExifResolution, AResolutionOfAnIntegerTypeBecomesARational) {
  using namespace exiftest;
  const TEntry signedShort{282, 8, {96}, {}}, signedLong{283, 9, {96}, {}};
  const struct {
    const char* Name;
    std::vector<TEntry> IFD0;
    int32_t X, Y;
    std::vector<uint16_t> Types;  // of XResolution, YResolution
  } cases[] = {
      {"SHORT", {Short(282, {72}), Short(283, {72}), Short(296, {2})}, 150, 240, {5, 5}},
      {"LONG", {Long(282, {72}), Long(283, {72})}, 150, 240, {5, 5}},
      {"SSHORT and SLONG", {signedShort, signedLong}, 150, 240, {5, 5}},
      {"one set", {Short(282, {72}), Long(283, {72})}, 150, 0, {5, 4}},
  };
  for (const bool big : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (big ? ", big-endian" : ""));
      TExifLayout layout;
      layout.IFD0 = c.IFD0;
      layout.IFD0.push_back(Ascii(271, "Kept camera"));
      TBytes block = TExifBuilder(big).Block(layout);
      ASSERT_TRUE(IEAddMissingResolution(block, c.X, c.Y));
      const std::string tiff(block.begin() + 6, block.end());
      std::vector<uint16_t> types;
      for (const patchcheck::TValue& v : restest::IFD0ResolutionEntries(patchcheck::TBlockView(tiff)))
        if (v.Tag != 296) types.push_back(v.Type);
      EXPECT_EQ(types, c.Types);
      const TRead r = Read(block);
      EXPECT_EQ(r.X, 150);
      EXPECT_EQ(r.Make, "Kept camera");
      if (c.Y > 0) {
        EXPECT_EQ(r.Y, c.Y);
      }
    }
}

// Without a first directory the block gets one of these entries alone; a
// block one segment cannot hold grown, or whose first directory lies past
// it, stays as it was.
TEST(IoExifResolution, ABlockThatCannotGrowStaysAsItWas) {
  TBytes none = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 0, 0, 0, 0};
  ASSERT_TRUE(IEAddMissingResolution(none, 240, 240));
  EXPECT_EQ(Read(none).X, 240);
  EXPECT_EQ(Read(none).Unit, 2);

  TExifLayout filled;
  filled.IFD0 = {exiftest::Ascii(0x010E, std::string(65473, 'd'))};
  TBytes full = exiftest::TExifBuilder(false).Block(filled);
  ASSERT_LE(full.size(), 65533u);
  ASSERT_GT(full.size() + 2 + 3 * 12 + 4 + 16, 65533u);
  const TBytes before = full;
  EXPECT_FALSE(IEAddMissingResolution(full, 240, 240));
  EXPECT_EQ(full, before);

  TBytes past = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 0x40, 0, 0, 0, 0, 0};
  const TBytes pastBefore = past;
  EXPECT_FALSE(IEAddMissingResolution(past, 240, 240));
  EXPECT_EQ(past, pastBefore);
}

// The patch adds them: a crop of a block without them tells the crop's
// resolution.
TEST(IoExifResolution, ThePatchTellsTheResolutionWritten) {
  TExifLayout layout;
  layout.IFD0 = {exiftest::Ascii(271, "Kept camera")};
  TBytes block = exiftest::TExifBuilder(false).Block(layout);
  TIEEXIFPatch patch;
  patch.DpiX = patch.DpiY = 400;
  patch.DropThumbnail = true;
  ASSERT_TRUE(IEPatchEXIFBlock(block, patch));
  const TRead r = Read(block);
  EXPECT_EQ(r.X, 400);
  EXPECT_EQ(r.Y, 400);
  EXPECT_EQ(r.Make, "Kept camera");
}

// Whatever unit the block told, the resolution written is read in inches:
// a unit of centimetres is rewritten with the values, also where the block
// lacks them or holds them of a wrong type (the IFD type, which no reader
// takes for a number, becomes a LONG, as does a unit of that type), and a
// block one segment cannot hold grown keeps its unit in inches and says it
// has no resolution.
// The value of IFD0's ResolutionUnit as stored (SHORT or LONG); 0 without
// one, or with one of another type.
uint32_t FirstUnit(const TBytes& Block) {
  const uint8_t* tiff = Block.data() + 6;
  const bool little = tiff[0] == 'I';
  const uint32_t first = GetOrdered32(tiff + 4, little);
  for (uint32_t i = 0, n = GetOrdered16(tiff + first, little); i < n; ++i) {
    const uint8_t* e = tiff + first + 2 + 12 * i;
    if (GetOrdered16(e, little) != 296) continue;
    const uint32_t type = GetOrdered16(e + 2, little);
    return type == 3 ? GetOrdered16(e + 8, little) : type == 4 ? GetOrdered32(e + 8, little) : 0;
  }
  return 0;
}

// The number IFD0's first entry of Tag stores, by its type.
double Stored(const TBytes& Block, uint16_t Tag) {
  const uint8_t* tiff = Block.data() + 6;
  const bool little = tiff[0] == 'I';
  const uint32_t first = GetOrdered32(tiff + 4, little);
  for (uint32_t i = 0, n = GetOrdered16(tiff + first, little); i < n; ++i) {
    const uint8_t* e = tiff + first + 2 + 12 * i;
    if (GetOrdered16(e, little) != Tag) continue;
    const uint32_t type = GetOrdered16(e + 2, little);
    const uint8_t* at = IEIFDTypeSize(type) <= 4 ? e + 8 : tiff + GetOrdered32(e + 8, little);
    return IEIFDNumber(at, type, little);
  }
  return 0;
}

TEST(IoExifResolution, TheResolutionWrittenIsInInchesWhateverUnitTheBlockTold) {
  using namespace exiftest;
  constexpr uint16_t kUnit = 296;
  const struct {
    const char* Name;
    std::vector<TEntry> IFD0;
    bool Room;
  } cases[] = {
      {"centimetres without values", {Ascii(271, "Kept camera"), Short(kUnit, {3})}, true},
      {"centimetres with values", {Rational(282, 100, 1), Rational(283, 100, 1), Short(kUnit, {3})}, true},
      {"centimetres, values of a wrong type", {Ascii(282, "100"), Ascii(283, "100"), Short(kUnit, {3})}, true},
      {"centimetres as a LONG", {Rational(282, 100, 1), Rational(283, 100, 1), Long(kUnit, {3})}, true},
      {"centimetres, values of the IFD type", {{282, 13, {100}, {}}, {283, 13, {100}, {}}, Short(kUnit, {3})}, true},
      {"inches", {Rational(282, 72, 1), Rational(283, 72, 1), Short(kUnit, {2})}, true},
      {"inches of the IFD type", {Rational(282, 72, 1), Rational(283, 72, 1), {kUnit, 13, {2}, {}}}, true},
      {"centimetres of the IFD type", {Rational(282, 72, 1), Rational(283, 72, 1), {kUnit, 13, {3}, {}}}, true},
      {"no unit", {Rational(282, 72, 1), Rational(283, 72, 1)}, true},
      {"full, centimetres without values", {Ascii(0x010E, std::string(65473, 'd')), Short(kUnit, {3})}, false},
  };
  for (const bool big : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (big ? ", big-endian" : ""));
      TExifLayout layout;
      layout.IFD0 = c.IFD0;
      TBytes block = TExifBuilder(big).Block(layout);
      ASSERT_LE(block.size(), 65533u);
      TIEEXIFPatch patch;
      patch.DpiX = 400;
      patch.DpiY = 250;
      TIEEXIFPatchOutcome outcome;
      ASSERT_TRUE(IEPatchEXIFBlock(block, patch, &outcome));
      EXPECT_EQ(outcome.NoResolution, !c.Room);
      TIOParamsVals p;
      ASSERT_TRUE(IELoadEXIFFromBlock(block.data(), int32_t(block.size()), p));
      // The reader converts centimetres to inches: 400 read as 1016 would
      // be a print 2.54 times too small. Without values it reads 300.
      EXPECT_EQ(p.EXIFXResolution, c.Room ? 400 : 300);
      EXPECT_EQ(p.EXIFYResolution, c.Room ? 250 : 300);
      EXPECT_EQ(FirstUnit(block), 2u);
    }
}

// A resolution as read (the run set none) keeps the entries that tell it
// byte for byte, in every type a number is stored in and in either unit:
// neither a fraction rewritten cut off nor a unit added. Entries that tell
// another resolution (a JFIF header told the one read) or none are written
// as they are for a resolution the run set, which rewrites even entries
// that tell it.
TEST(IoExifResolution, AResolutionAsReadKeepsTheEntriesThatTellIt) {
  using namespace exiftest;
  const TEntry make = Ascii(271, "Kept camera");
  const struct {
    const char* Name;
    std::vector<TEntry> IFD0;
    int32_t X, Y;
    bool Kept;
  } cases[] = {
      {"a fraction below", {make, Rational(282, 439999974, 10000000), Rational(283, 29999, 100)}, 44, 300, true},
      {"SHORT", {Short(282, {72}), Short(283, {72}), Short(296, {2}), make}, 72, 72, true},
      {"LONG", {Long(282, {72}), Long(283, {96}), make}, 72, 96, true},
      {"SSHORT", {{282, 8, {72}, {}}, {283, 8, {72}, {}}, make}, 72, 72, true},
      {"SLONG", {{282, 9, {200}, {}}, {283, 9, {200}, {}}, Short(296, {2})}, 200, 200, true},
      {"SRATIONAL", {SRational(282, 600, 2), SRational(283, 600, 2)}, 300, 300, true},
      {"centimetres", {Rational(282, 11811, 100), Rational(283, 11811, 100), Short(296, {3})}, 300, 300, true},
      {"centimetres as a LONG", {Rational(282, 11811, 100), Rational(283, 11811, 100), Long(296, {3})}, 300, 300, true},
      {"another resolution", {Rational(282, 72, 1), Rational(283, 72, 1), Short(296, {2})}, 96, 96, false},
      {"one direction", {make, Rational(282, 300, 1)}, 300, 300, false},
      {"a negative number", {{282, 8, {0xFFB8}, {}}, {283, 8, {0xFFB8}, {}}}, 300, 300, false},
      {"no number", {Ascii(282, "300"), Ascii(283, "300")}, 300, 300, false},
      {"two units that differ",
       {Rational(282, 300, 1), Rational(283, 300, 1), Short(296, {2}), Short(296, {3})},
       300,
       300,
       false},
  };
  for (const bool big : {false, true})
    for (const auto& c : cases)
      for (const bool asRead : {true, false}) {
        SCOPED_TRACE(std::string(c.Name) + (big ? ", big-endian" : "") + (asRead ? ", as read" : ", set"));
        TExifLayout layout;
        layout.IFD0 = c.IFD0;
        const TBytes source = TExifBuilder(big).Block(layout);
        TBytes block = source;
        TIEEXIFPatch patch;
        patch.DpiX = c.X;
        patch.DpiY = c.Y;
        patch.DpiAsRead = asRead;
        TIEEXIFPatchOutcome outcome;
        ASSERT_TRUE(IEPatchEXIFBlock(block, patch, &outcome));
        EXPECT_FALSE(outcome.NoResolution);
        if (asRead && c.Kept) {
          EXPECT_EQ(block, source);
          continue;
        }
        // Told exactly, in inches.
        EXPECT_DOUBLE_EQ(Stored(block, 282), c.X);
        EXPECT_DOUBLE_EQ(Stored(block, 283), c.Y);
        EXPECT_EQ(FirstUnit(block), 2u);
        const TRead r = Read(block);
        EXPECT_EQ(r.X, c.X);
        EXPECT_EQ(r.Y, c.Y);
      }
}

// IFD0's XResolution value lies on its own next link, as a photo editor
// wrote it, and the link leads to a thumbnail directory of a type no reader
// knows: on a crop a resolution as read that tells it still moves off the
// link, as a resolution written does, so that the chain can end there and
// the block stays.
TEST(IoExifResolution, AResolutionOnTheStructureMovesOffItAsRead) {
  const TBytes source = {
      'E', 'x',  'i', 'f', 0, 0,  'M', 'M', 0, 42, 0, 0,  0, 8,              // header, IFD0 at 8
      0,   3,                                                                // three entries
      1,   0x1A, 0,   5,   0, 0,  0,   1,   0, 0,  0, 46,                    // XResolution at 46: on the link
      1,   0x1B, 0,   5,   0, 0,  0,   1,   0, 0,  0, 54,                    // YResolution at 54
      1,   0x28, 0,   3,   0, 0,  0,   1,   0, 2,  0, 0,                     // inches
      0,   0,    0,   72,  0, 0,  0,   1,                                    // the link to 72, and 72 / 1
      0,   0,    0,   72,  0, 0,  0,   1,                                    // 72 / 1
      0,   0,    0,   0,   0, 0,  0,   0,   0, 0,                            //
      0,   1,    1,   0,   0, 20, 0,   0,   0, 1,  0, 0,  0, 0, 0, 0, 0, 0,  // IFD1: an entry of type 20
  };
  TBytes block = source;
  TIEEXIFPatch patch;
  patch.DpiX = patch.DpiY = 72;
  patch.DpiAsRead = true;
  patch.DropThumbnail = true;
  TIEEXIFPatchOutcome outcome;
  ASSERT_TRUE(IEPatchEXIFBlock(block, patch, &outcome));
  const TRead r = Read(block);
  EXPECT_EQ(r.X, 72);
  EXPECT_EQ(r.Y, 72);
}

}  // namespace
