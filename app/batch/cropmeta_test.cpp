// What the two crop roads keep of a JPEG source's metadata on default
// settings ("keep the EXIF and IPTC data"): the re-encoding crop and the
// lossless crop (jpegtran -copy all, then the same filter) of a 500 x 375
// photo to 120 x 120 keep no embedded picture of the source in any segment
// (Photoshop's thumbnails, IPTC previews of any record, an EXIF thumbnail
// behind an XMP block or without its length, SubIFDs previews, IFD0's tiles,
// an IPTC-NAA preview, the previews of maker notes of every known layout,
// told exactly, told longer than they are, with a value lying on them or
// cut short, and a picture in a note of an unknown one, with or without its
// end; a thumbnail cut short, told short, or holding another picture; a
// comment that walks as a JPEG header), no pointer to a preview beyond the
// block and no size of the source, while the maker note's other values
// stay byte for byte; a picture at the block's end is cut off. A block
// whose directories lie on a picture is left out whole and named. Read
// back with the program's reader and with exiftool. A plain conversion
// keeps a block that names bytes it does not hold, without what it names
// there. The shapes' EXIF blocks are the seeds of the patch's fuzz target
// (WriteSeeds). Real cameras' blocks keep their maker notes on every road,
// and every tag exiftool reads where a link of theirs names no directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/batch/convert_testing.h"
#include "app/batch/convertroad.h"
#include "app/batch/losslesscrop.h"
#include "app/batch/outputformat.h"
#include "app/settings/commonclass.h"
#include "app/settings/guarded_testing.h"
#include "imaging/io/codecs/exif/exifblock_testing.h"
#include "imaging/io/codecs/exif/pictures_testing.h"
#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/io/metadata/exif_testing.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/views/view/imgview_testing.h"
#include "platform/rtl/byteorder.h"
#include "platform/rtl/streams.h"

namespace {

using exiftest::TTiffBuilder;

constexpr int32_t kW = 500, kH = 375, kCrop = 120;

String Text(TCustomMemoryStream& S) { return String(static_cast<const char*>(S.Memory()), size_t(S.Size())); }

// A JPEG of W x H without metadata; Seed tells the pictures apart.
String PlainJpeg(int32_t W, int32_t H, int Seed) {
  TImgIO io;
  io.IEBitmap()->Allocate(W, H, TIEPixelFormat::ie24RGB);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      *io.IEBitmap()->PixelRGB(x, y) = TRGB{uint8_t(x * 7 + Seed * 40), uint8_t(y * 3 + Seed), uint8_t((x ^ y) + Seed)};
  io.Params().JPEGMetadata = TIEJPEGMetadata::jmNone;
  io.Params().JPEGQuality = 90;
  TMemoryStream s;
  io.SaveJPEGStream(&s);
  return Text(s);
}

// The photo with Segments right after SOI.
String Photo(const String& Segments) {
  String bytes = PlainJpeg(kW, kH, 0);
  bytes.insert(2, Segments);
  return bytes;
}

// Adds to the builder's directories (IFD0, the EXIF directory); At: where
// the trailer lands.
using TAddToExif = std::function<void(TTiffBuilder&, int, int, uint32_t)>;

// IFD0 (Make, orientation 1, 72 dpi), the EXIF directory with the photo's
// size, and what Add puts in (entries in tag order); the builder's layout
// does not depend on the offsets Add is given.
String ExifTiff(const TAddToExif& Add, const String& Make = "Kept camera") {
  const auto make = [&Add, &Make](uint32_t At) {
    TTiffBuilder t(false);
    const int ifd0 = t.AddIfd(), exif = t.AddIfd();
    t.Ascii(ifd0, 0x010F, Make);
    t.Short(ifd0, 274, 1);
    t.Rational(ifd0, 282, 72, 1);
    t.Rational(ifd0, 283, 72, 1);
    t.Short(ifd0, 296, 2);
    Add(t, ifd0, exif, At);
    t.Link(ifd0, 0x8769, exif);
    t.Short(exif, 0xA002, kW);
    t.Short(exif, 0xA003, kH);
    const String tiff = t.Build();
    return std::make_pair(tiff, t.TrailerOffset());
  };
  return make(make(0).second).first;
}

// The embedded pictures: a thumbnail and a preview of the whole photo.
const String& Thumbnail() {
  static const String bytes = PlainJpeg(160, 120, 1);
  return bytes;
}
const String& Preview() {
  static const String bytes = PlainJpeg(200, 150, 2);
  return bytes;
}

void WithThumbnail(TTiffBuilder& t, int ifd0, uint32_t At, bool Length = true) {
  const int ifd1 = t.AddIfd();
  t.Short(ifd1, 259, 6);
  t.Long(ifd1, 513, At);
  if (Length) t.Long(ifd1, 514, uint32_t(Thumbnail().size()));
  t.Next(ifd0, ifd1);
  t.Trailer(Thumbnail());
}

// A SubIFDs entry of Count directories, the last one a preview.
void WithSubIFDs(TTiffBuilder& t, int ifd0, uint32_t At, int Count) {
  std::vector<int> subs;
  for (int k = 0; k < Count; ++k) {
    subs.push_back(t.AddIfd());
    t.Long(subs.back(), 254, 1);
  }
  const int sub = subs.back();
  t.Short(sub, 256, 200);
  t.Short(sub, 257, 150);
  t.Short(sub, 259, 6);
  t.Long(sub, 513, At);
  t.Long(sub, 514, uint32_t(Preview().size()));
  t.Links(ifd0, 330, subs);
  t.Trailer(Preview());
}

constexpr char kKeptNoteValue[] = "Kept lens data";
constexpr char kKeptSerial[] = "Kept serial 0001";

// The preview without its end marker.
String PreviewWithoutEnd() { return Preview().substr(0, Preview().size() - 2); }
// Pictures cut inside their coded data: no decoder reads them whole, so only
// a length tells where they end.
String PreviewCutShort() { return Preview().substr(0, Preview().size() / 2); }
String ThumbnailCutShort() { return Thumbnail().substr(0, Thumbnail().size() / 2); }

constexpr char kKeptArtist[] = "Kept artist", kKeptCopyright[] = "Kept copyright";

// Artist and Copyright in IFD0, their values at At in the trailer: what
// follows Before there.
String ValuesAfter(TTiffBuilder& t, int ifd0, uint32_t At, const String& Before) {
  const String artist = String(kKeptArtist) + '\0', copyright = String(kKeptCopyright) + '\0';
  const String pad(Before.size() & 1, '\0');
  const uint32_t artistAt = At + uint32_t(Before.size() + pad.size());
  t.RawOffset(ifd0, 0x013B, ttAscii, uint32_t(artist.size()), artistAt);
  t.RawOffset(ifd0, 0x8298, ttAscii, uint32_t(copyright.size()), artistAt + uint32_t(artist.size()));
  return Before + pad + artist + copyright;
}

// A maker note of one maker's layout: its header (closed by a TIFF header
// where the layout has one), the byte order of its directories, where its
// offsets count from, the entries that name its preview: in a
// sub-directory or the first one, or a value that is the preview; and the
// entry of the first directory that names the directory of the serial
// number.
struct TNoteForm {
  const char* Name;
  String Make, Header;
  bool Big;
  int BaseAt;  // in the note; -1: the EXIF block's TIFF header
  uint16_t Sub, Start, Length, Inline, Serial;
};

// How a note tells its preview: by its bytes; by a length (or a count)
// that also takes in the serial number's directory after it; with a value
// of its own lying on the preview's second half; where the preview lies
// beyond the EXIF block, in the segment after it; by the length of a
// preview cut short; by half the length of a preview cut short, or of one
// coded arithmetically (no decoder here tells where either ends).
enum class TNoteTelling { ntExact, ntTooLong, ntOverlapped, ntBeyond, ntCutShort, ntCutToldShort, ntArithmeticHalf };

// The preview a note of Telling holds.
String NotePreview(TNoteTelling Telling) {
  if (Telling == TNoteTelling::ntCutShort || Telling == TNoteTelling::ntCutToldShort) return PreviewCutShort();
  return Telling == TNoteTelling::ntArithmeticHalf ? picturetest::Arithmetic(Preview()) : Preview();
}

// (tag, type, value bytes, count; 0: as the value's bytes give)
using TNoteEntries = std::vector<std::tuple<uint16_t, uint16_t, String, uint32_t>>;

// One directory at At (in the EXIF block) of the note's entries, the values
// longer than four bytes after it; Base: where offsets count from.
String NoteDirectory(const exiftest::TOrder& O, uint32_t At, uint32_t Base, TNoteEntries Entries, uint32_t Next = 0) {
  std::sort(Entries.begin(), Entries.end(),
            [](const auto& A, const auto& B) { return std::get<0>(A) < std::get<0>(B); });
  String head = O.U16(uint32_t(Entries.size())), values;
  const uint32_t data = At + 2 + 12 * uint32_t(Entries.size()) + 4;
  for (const auto& [tag, type, value, count] : Entries) {
    const uint32_t items = count != 0 ? count : uint32_t(type == ttLong ? value.size() / 4 : value.size());
    head += O.U16(tag) + O.U16(type) + O.U32(items);
    if (value.size() <= 4) {
      head += (value + String(4, '\0')).substr(0, 4);
      continue;
    }
    head += O.U32(data + uint32_t(values.size()) - Base);
    values += value + String(value.size() & 1, '\0');
  }
  return head + O.U32(Next) + values;
}

// The note of Form at At of the EXIF block: a kept value, the preview
// (unless it lies beyond the block), then the directory of the serial
// number. SubNext: the next link of the sub-directory.
String MakerNote(const TNoteForm& Form, uint32_t At, TNoteTelling Telling = TNoteTelling::ntExact,
                 uint32_t SubNext = 0) {
  const exiftest::TOrder o{Form.Big};
  const uint32_t base = Form.BaseAt < 0 ? 0 : At + uint32_t(Form.BaseAt);
  const uint32_t dir = At + uint32_t(Form.Header.size());
  const bool beyond = Telling == TNoteTelling::ntBeyond;
  const String picture = NotePreview(Telling);
  const uint32_t size = uint32_t(picture.size()), padded = beyond ? 0 : (size + 1) & ~1u;
  // The serial number's directory is named as Olympus's layout names its
  // sub-directories, by a LONG, or elsewhere by an entry of the IFD type.
  const uint16_t serialType = Form.Serial == 0x2010 ? uint16_t(ttLong) : uint16_t(13);
  const auto serial = [&](uint32_t SerialAt) {
    return NoteDirectory(o, SerialAt, base, {{0x0101, ttAscii, String(kKeptSerial) + '\0', 0}});
  };
  const bool toldHalf = Telling == TNoteTelling::ntCutToldShort || Telling == TNoteTelling::ntArithmeticHalf;
  const uint32_t told = Telling == TNoteTelling::ntTooLong ? padded + uint32_t(serial(0).size())
                        : toldHalf                         ? size / 2
                                                           : size;
  const uint32_t half = size / 2 - 64;
  // The main directory and the sub-directory; their sizes do not depend on
  // the offsets they hold. The preview lies at PreviewAt, or, beyond the
  // block, after the next segment's marker and length.
  const auto build = [&](uint32_t Second, uint32_t PreviewAt) {
    const uint32_t serialAt = PreviewAt + padded;
    const String at = o.U32((beyond ? serialAt + uint32_t(serial(0).size()) + 4 : PreviewAt) - base);
    TNoteEntries main{{0x0F00, ttUndefined, kKeptNoteValue, 0}, {Form.Serial, serialType, o.U32(serialAt - base), 1}};
    if (Form.Inline != 0) main.emplace_back(Form.Inline, ttUndefined, at, told);
    if (Telling == TNoteTelling::ntOverlapped)
      main.emplace_back(0x0F02, ttUndefined, o.U32(PreviewAt + half - base), size - half);
    const TNoteEntries pair{{Form.Start, ttLong, at, 0}, {Form.Length, ttLong, o.U32(told), 0}};
    if (Form.Start != 0 && Form.Sub == 0) main.insert(main.end(), pair.begin(), pair.end());
    if (Form.Start == 0 || Form.Sub == 0) return std::make_pair(NoteDirectory(o, dir, base, main), String());
    main.emplace_back(Form.Sub, ttLong, o.U32(Second - base), 0);
    return std::make_pair(NoteDirectory(o, dir, base, main), NoteDirectory(o, Second, base, pair, SubNext));
  };
  const auto sized = build(dir, dir);
  const uint32_t second = dir + uint32_t(sized.first.size());
  const uint32_t preview = second + uint32_t(sized.second.size());
  const auto [main, sub] = build(second, preview);
  const String inNote = beyond ? String() : picture + String(padded - size, '\0');
  return Form.Header + main + sub + inNote + serial(preview + padded);
}

// The entry of Form's sub-directory pointing far past the block, and Note
// with it.
String FarSubDirectoryEntry(const TNoteForm& Form) {
  const exiftest::TOrder o{Form.Big};
  return o.U16(Form.Sub) + o.U16(ttLong) + o.U32(1) + o.U32(0x40000);
}
String FarSubDirectory(const TNoteForm& Form, String Note) {
  const exiftest::TOrder o{Form.Big};
  const size_t at = Note.find(o.U16(Form.Sub) + o.U16(ttLong) + o.U32(1));
  EXPECT_NE(at, String::npos);
  if (at != String::npos) Note.replace(at, 12, FarSubDirectoryEntry(Form));
  return Note;
}

std::vector<TNoteForm> NoteForms() {
  using namespace std::string_literals;
  return {
      {"Nikon", "NIKON CORPORATION", "Nikon\0\x02\x10\0\0MM\0\x2A\0\0\0\x08"s, true, 10, 0x0011, 0x0201, 0x0202, 0,
       0x0F01},
      {"Olympus", "OLYMPUS CORPORATION", "OLYMPUS\0II\x03\0"s, false, 0, 0x2020, 0x0101, 0x0102, 0, 0x2010},
      {"OM System", "OM Digital Solutions", "OM SYSTEM\0\0\0II\x04\0"s, false, 0, 0x2020, 0x0101, 0x0102, 0, 0x2010},
      {"old Olympus", "OLYMPUS OPTICAL CO.,LTD", "OLYMP\0\x01\0"s, false, -1, 0x2020, 0x0101, 0x0102, 0, 0x2010},
      {"old Olympus thumbnail", "OLYMPUS OPTICAL CO.,LTD", "OLYMP\0\x01\0"s, false, -1, 0, 0, 0, 0x0100, 0x2010},
      {"Pentax", "PENTAX Corporation", "AOC\0MM"s, true, -1, 0, 0x0004, 0x0003, 0, 0x0F01},
      {"newer Pentax", "PENTAX", "PENTAX \0MM"s, true, 0, 0, 0x0004, 0x0003, 0, 0x0F01},
      {"Casio", "CASIO COMPUTER CO.,LTD.", "QVC\0\0\0"s, false, -1, 0, 0x0004, 0x0003, 0, 0x0F01},
      {"Casio inline", "CASIO COMPUTER CO.,LTD.", "QVC\0\0\0"s, false, -1, 0, 0, 0, 0x2000, 0x0F01},
      {"Minolta", "Minolta Co., Ltd.", ""s, false, -1, 0, 0x0088, 0x0089, 0, 0x0F01},
  };
}

// The note as the EXIF directory's MakerNote, at the end of the block, with
// After behind it (bytes the note's count leaves out).
String ExifWithNote(const std::function<String(uint32_t)>& Note, const String& Make, const String& After = "") {
  return exiftest::ExifApp1(ExifTiff(
      [&Note, &After](TTiffBuilder& t, int, int exif, uint32_t At) {
        const String note = Note(At);
        t.RawOffset(exif, 0x927C, ttUndefined, uint32_t(note.size()), At);
        t.Trailer(note + After);
      },
      Make));
}

// The EXIF APP1 segment App1 (little-endian) with IFD0's next link pointing
// at Offset.
String LinkedTo(String App1, uint32_t Offset) {
  constexpr size_t kTiff = 10;  // marker, length, "Exif" and two zero bytes
  const uint32_t count = uint8_t(App1[kTiff + 8]) | uint32_t(uint8_t(App1[kTiff + 9])) << 8;
  App1.replace(kTiff + 8 + 2 + 12 * count, 4, exiftest::TOrder{false}.U32(Offset));
  return App1;
}

struct TShape {
  String Name;
  std::function<String()> Segments;
  std::vector<String> Pictures;  // embedded in the source, in none of the outputs
  bool Iptc;                     // the IPTC block stays
  bool ToolSees = true;          // exiftool finds a picture in the source
  String Make = "Kept camera";
  std::vector<String> Kept = {};  // bytes that stay
  // The EXIF block is shorter by this much at least: a picture at its end
  // is cut off, not left cleared.
  size_t Shorter = 0;
  // Names the maker-note tag whose value lies on the preview: its bytes
  // there go with the picture's.
  String OnPicture = "";
  // The row's text of an EXIF block left out whole; 0: kept.
  int32_t LeftOut = 0;
  // Bytes the written EXIF block no longer holds, and the row's text of
  // what it lost (0: none asked for).
  String Gone = "";
  int32_t Named = 0;
};

// IFD0's entry count (little-endian) raised so that its declared entries
// and link take in the bytes from At, where a picture lies, to the block's
// end, as far as whole entries go.
String WithEntriesOver(String Tiff, uint32_t At) {
  const uint32_t first = GetLE32(reinterpret_cast<const uint8_t*>(Tiff.data()) + 4);
  const uint32_t count = (uint32_t(Tiff.size()) - first - 2 - 4) / 12;
  EXPECT_GT(first + 2 + 12 * count, At + 512) << "the entries take in the picture";
  Tiff.replace(first, 2, exiftest::TOrder{false}.U16(count));
  return Tiff;
}

std::vector<TShape> Shapes() {
  const auto photoshop = [] {
    return exiftest::PhotoshopApp13({
        exiftest::PhotoshopResource(
            0x0404, exiftest::IptcDataset(2, 5, "Kept title") + exiftest::IptcDataset(2, 202, Preview())),
        exiftest::PhotoshopResource(0x040C, exiftest::PhotoshopThumbnail(Thumbnail(), 160, 120)),
        exiftest::PhotoshopResource(0x0409, exiftest::PhotoshopThumbnail(Preview(), 200, 150)),
    });
  };
  const auto plainExif = [] { return exiftest::ExifApp1(ExifTiff([](TTiffBuilder&, int, int, uint32_t) {})); };
  const auto exifWith = [](const TAddToExif& Add) { return [Add] { return exiftest::ExifApp1(ExifTiff(Add)); }; };
  std::vector<TShape> shapes{
      {"Photoshop's thumbnails", [=] { return plainExif() + photoshop(); }, {Thumbnail(), Preview()}, true},
      {"Photoshop's thumbnails without EXIF", photoshop, {Thumbnail(), Preview()}, true},
      {"an EXIF thumbnail behind XMP",
       [] {
         const String xmp = exiftest::XmpApp1(
             "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
             "<rdf:Description xmlns:exif='http://ns.adobe.com/exif/1.0/' exif:PixelXDimension='500' "
             "exif:PixelYDimension='375'/></rdf:RDF></x:xmpmeta>");
         return xmp + exiftest::ExifApp1(
                          ExifTiff([](TTiffBuilder& t, int ifd0, int, uint32_t At) { WithThumbnail(t, ifd0, At); }));
       },
       {Thumbnail()},
       false,
       true,
       "Kept camera",
       {},
       Thumbnail().size()},
      {"a SubIFDs preview",
       exifWith([](TTiffBuilder& t, int ifd0, int, uint32_t At) { WithSubIFDs(t, ifd0, At, 1); }),
       {Preview()},
       false,
       true,
       "Kept camera",
       {},
       Preview().size()},
      {"a ninth SubIFD",
       exifWith([](TTiffBuilder& t, int ifd0, int, uint32_t At) { WithSubIFDs(t, ifd0, At, 9); }),
       {Preview()},
       false,
       true,
       "Kept camera",
       {},
       Preview().size()},
      // IFD0's next link points into a value: the text there ("OL") reads
      // as a directory of 19,535 entries. Its whole entries are read, and its
      // bytes keep nothing: the preview among them goes.
      {"a directory overrunning the block with a preview after it",
       [] {
         const TNoteForm olympus = NoteForms()[1];
         uint32_t note = 0;
         const String app1 = ExifWithNote(
             [&](uint32_t At) {
               note = At;
               return MakerNote(olympus, At);
             },
             olympus.Make);
         return LinkedTo(app1, note);
       },
       {Preview()},
       false,
       true,
       NoteForms()[1].Make,
       {kKeptNoteValue, kKeptSerial}},
      {"a thumbnail without its length",
       exifWith([](TTiffBuilder& t, int ifd0, int, uint32_t At) { WithThumbnail(t, ifd0, At, false); }),
       {Thumbnail()},
       false,
       false,
       "Kept camera",
       {},
       Thumbnail().size()},
      {"IFD0's tiles",
       exifWith([](TTiffBuilder& t, int ifd0, int, uint32_t At) {
         t.Short(ifd0, 322, 208);
         t.Short(ifd0, 323, 160);
         t.Long(ifd0, 324, At);
         t.Long(ifd0, 325, uint32_t(Preview().size()));
         t.Trailer(Preview());
       }),
       {Preview()},
       false,
       false,
       "Kept camera",
       {},
       Preview().size()},
      {"an IPTC-NAA preview",
       exifWith([](TTiffBuilder& t, int ifd0, int, uint32_t) {
         String iptc = exiftest::IptcDataset(2, 5, "Kept title") + exiftest::IptcDataset(2, 202, Preview());
         iptc.resize((iptc.size() + 3) & ~size_t(3), '\0');
         t.Add(ifd0, 33723, ttLong, uint32_t(iptc.size() / 4), iptc);
       }),
       {Preview()},
       false,
       true,
       "Kept camera",
       {"Kept title"}},
      {"IPTC previews in records 1 and 3",
       [=] {
         return plainExif() +
                exiftest::PhotoshopApp13({exiftest::PhotoshopResource(
                    0x0404, exiftest::IptcDataset(2, 5, "Kept title") + exiftest::IptcDataset(1, 202, Preview()) +
                                exiftest::IptcDataset(3, 202, Thumbnail()))});
       },
       {Preview(), Thumbnail()},
       true,
       false},
      {"pictures in a comment, an unknown resource and the IPTC object",
       [=] {
         return plainExif() + exiftest::Comment("Kept comment" + Preview()) +
                exiftest::PhotoshopApp13(
                    {exiftest::PhotoshopResource(
                         0x0404, exiftest::IptcDataset(2, 5, "Kept title") + exiftest::IptcDataset(8, 10, Thumbnail())),
                     exiftest::PhotoshopResource(0x0FA0, Preview())});
       },
       {Preview(), Thumbnail()},
       true,
       false,
       "Kept camera",
       {"Kept comment"}},
      {"a picture in a maker note of an unknown layout",
       [] {
         return ExifWithNote(
             [](uint32_t) { return String("Acme\0\0", 6) + kKeptNoteValue + Preview() + kKeptNoteValue; },
             "Kept camera");
       },
       {Preview()},
       false,
       false,
       "Kept camera",
       {kKeptNoteValue}},
      // Measured to its last coded byte, not to the block's end.
      {"a picture without its end in a maker note of an unknown layout",
       [] {
         return ExifWithNote(
             [](uint32_t) { return String("Acme\0\0", 6) + kKeptNoteValue + PreviewWithoutEnd() + "Kept tail"; },
             "Kept camera", "Kept after the note");
       },
       {Preview()},
       false,
       false,
       "Kept camera",
       {kKeptNoteValue, "Kept tail", "Kept after the note"}},
      // Its entries would name the written file's bytes.
      {"a Minolta-layout preview beyond the EXIF block",
       [] {
         const TNoteForm minolta = NoteForms().back();
         return ExifWithNote([&](uint32_t At) { return MakerNote(minolta, At, TNoteTelling::ntBeyond); },
                             minolta.Make) +
                exiftest::Segment(0xE6, Preview());
       },
       {Preview()},
       false,
       true,
       NoteForms().back().Make,
       {kKeptNoteValue, kKeptSerial}},
      // Told by its length, which the values after it lie beyond.
      {"a thumbnail cut mid-scan, values after it",
       exifWith([](TTiffBuilder& t, int ifd0, int, uint32_t At) {
         const String trailer = ValuesAfter(t, ifd0, At, ThumbnailCutShort());
         const int ifd1 = t.AddIfd();
         t.Short(ifd1, 259, 6);
         t.Long(ifd1, 513, At);
         t.Long(ifd1, 514, uint32_t(ThumbnailCutShort().size()));
         t.Next(ifd0, ifd1);
         t.Trailer(trailer);
       }),
       {ThumbnailCutShort()},
       false,
       true,
       "Kept camera",
       {kKeptArtist, kKeptCopyright}},
      // Told 100 bytes: the rest of its scan, up to the values after it, is
      // the picture's too.
      {"a thumbnail cut mid-scan, told short, values after it",
       exifWith([](TTiffBuilder& t, int ifd0, int, uint32_t At) {
         const String trailer = ValuesAfter(t, ifd0, At, ThumbnailCutShort());
         const int ifd1 = t.AddIfd();
         t.Short(ifd1, 259, 6);
         t.Long(ifd1, 513, At);
         t.Long(ifd1, 514, 100);
         t.Next(ifd0, ifd1);
         t.Trailer(trailer);
       }),
       {ThumbnailCutShort()},
       false,
       true,
       "Kept camera",
       {kKeptArtist, kKeptCopyright}},
      // A thumbnail cut mid-scan whose header holds the preview: both go,
      // though its length says 100 bytes.
      {"a thumbnail holding the preview, cut, told short",
       exifWith([](TTiffBuilder& t, int ifd0, int, uint32_t At) {
         const String nested = "\xFF\xD8" + exiftest::Segment(0xE5, Preview()) + ThumbnailCutShort().substr(2);
         const String trailer = ValuesAfter(t, ifd0, At, nested);
         const int ifd1 = t.AddIfd();
         t.Short(ifd1, 259, 6);
         t.Long(ifd1, 513, At);
         t.Long(ifd1, 514, 100);
         t.Next(ifd0, ifd1);
         t.Trailer(trailer);
       }),
       {Preview(), ThumbnailCutShort()},
       false,
       true,
       "Kept camera",
       {kKeptArtist, kKeptCopyright}},
      // IFD0's entries, as declared, lie over the thumbnail: no crop can
      // clear it, so the block is left out whole.
      {"a thumbnail inside IFD0's declared entries",
       [] {
         uint32_t at = 0;
         const String tiff = ExifTiff([&at](TTiffBuilder& t, int ifd0, int, uint32_t At) {
           at = At;
           WithThumbnail(t, ifd0, At);
         });
         return exiftest::ExifApp1(WithEntriesOver(tiff, at));
       },
       {Thumbnail()},
       false,
       false,
       "Kept camera",
       {},
       0,
       "",
       ctEXIFPictureOnStructureLeftOut},
      // Told 100 bytes, with Artist's value inside it further on: its coded
      // data reach on past that value, so where it ends cannot be told, and
      // the block is left out whole.
      {"a thumbnail cut mid-scan, told short, a value inside it",
       exifWith([](TTiffBuilder& t, int ifd0, int, uint32_t At) {
         t.RawOffset(ifd0, 0x013B, ttAscii, 12, At + 1024);
         const int ifd1 = t.AddIfd();
         t.Short(ifd1, 259, 6);
         t.Long(ifd1, 513, At);
         t.Long(ifd1, 514, 100);
         t.Next(ifd0, ifd1);
         t.Trailer(ThumbnailCutShort());
       }),
       {ThumbnailCutShort()},
       false,
       true,
       "Kept camera",
       {},
       0,
       "",
       ctEXIFPictureEndUnknownLeftOut},
      // Told 100 bytes, with its own directory's resolution inside it
      // further on: that directory goes with it, so the value ends nothing
      // and the rest of its scan goes too.
      {"a thumbnail cut mid-scan, told short, its own directory's value inside it",
       exifWith([](TTiffBuilder& t, int ifd0, int, uint32_t At) {
         const String trailer = ValuesAfter(t, ifd0, At, ThumbnailCutShort());
         const int ifd1 = t.AddIfd();
         t.Short(ifd1, 259, 6);
         t.RawOffset(ifd1, 282, ttRational, 1, At + 1024);
         t.Long(ifd1, 513, At);
         t.Long(ifd1, 514, 100);
         t.Next(ifd0, ifd1);
         t.Trailer(trailer);
       }),
       {ThumbnailCutShort()},
       false,
       true,
       "Kept camera",
       {kKeptArtist, kKeptCopyright}},
      // A private value runs from inside its coded data over the preview
      // after it: cut into anyway, that value ends nothing either.
      {"a thumbnail cut mid-scan, told short, a value inside it holding the preview",
       exifWith([](TTiffBuilder& t, int ifd0, int, uint32_t At) {
         const String trailer = ValuesAfter(t, ifd0, At, ThumbnailCutShort() + Preview());
         t.RawOffset(ifd0, 0xC4A5, ttUndefined, uint32_t(ThumbnailCutShort().size() + Preview().size() - 1024),
                     At + 1024);
         const int ifd1 = t.AddIfd();
         t.Short(ifd1, 259, 6);
         t.Long(ifd1, 513, At);
         t.Long(ifd1, 514, 100);
         t.Next(ifd0, ifd1);
         t.Trailer(trailer);
       }),
       {ThumbnailCutShort(), Preview()},
       false,
       true,
       "Kept camera",
       {kKeptArtist, kKeptCopyright}},
      // The pointer of the note's sub-directory names bytes of the file past
      // the block, which no written block holds: it names nothing.
      {"a maker note whose sub-directory lies beyond the block",
       [] {
         const TNoteForm olympus = NoteForms()[1];
         return ExifWithNote([&](uint32_t At) { return FarSubDirectory(olympus, MakerNote(olympus, At)); },
                             olympus.Make);
       },
       {Preview()},
       false,
       false,
       NoteForms()[1].Make,
       {kKeptNoteValue, kKeptSerial},
       0,
       "",
       0,
       FarSubDirectoryEntry(NoteForms()[1]),
       ctEXIFValuesLeftOut},
      {"a maker note whose sub-directory links to the block's end",
       [] {
         const TNoteForm olympus = NoteForms()[1];
         return ExifWithNote([&](uint32_t At) { return MakerNote(olympus, At, TNoteTelling::ntExact, 0xFFFFFFFF); },
                             olympus.Make);
       },
       {Preview()},
       false,
       true,
       NoteForms()[1].Make,
       {kKeptNoteValue, kKeptSerial},
       0,
       "",
       0,
       String(4, '\xFF')},
      // Its JPEG start goes; the values after the comment stay.
      {"a comment that walks as a JPEG header, values after it",
       exifWith([](TTiffBuilder& t, int ifd0, int exif, uint32_t At) {
         const String comment = String("ASCII\0\0\0Kept comment \xFF\xD8\xFF\xFE\0\x06note\xFF\xDA\0\x08 text", 40);
         t.RawOffset(exif, 0x9286, ttUndefined, uint32_t(comment.size()), At);
         t.Trailer(ValuesAfter(t, ifd0, At, comment));
       }),
       {},
       false,
       false,
       "Kept camera",
       {"Kept comment", kKeptArtist, kKeptCopyright}},
  };
  const std::pair<TNoteTelling, const char*> tellings[] = {
      {TNoteTelling::ntExact, ""},
      {TNoteTelling::ntTooLong, ", told longer than it is"},
      {TNoteTelling::ntOverlapped, ", a value lying on it"},
      {TNoteTelling::ntCutShort, ", cut short"},
      {TNoteTelling::ntCutToldShort, ", cut short and told half of that"},
      {TNoteTelling::ntArithmeticHalf, ", coded arithmetically and told half"}};
  for (const auto& [telling, how] : tellings)
    for (const TNoteForm& form : NoteForms())
      shapes.push_back({String("a maker-note preview of the ") + form.Name + " layout" + how,
                        [form, telling = telling] {
                          return ExifWithNote([&](uint32_t At) { return MakerNote(form, At, telling); }, form.Make);
                        },
                        {NotePreview(telling)},
                        false,
                        true,
                        form.Make,
                        {kKeptNoteValue, kKeptSerial},
                        0,
                        telling == TNoteTelling::ntOverlapped ? "_0x0f02" : ""});
  return shapes;
}

// The payload of a JPEG's EXIF APP1 segment ("Exif", two zero bytes, the
// TIFF block); empty when it has none.
String ExifPayload(const String& Jpeg) {
  for (size_t pos = 2; pos + 4 <= Jpeg.size() && uint8_t(Jpeg[pos]) == 0xFF;) {
    const uint8_t marker = uint8_t(Jpeg[pos + 1]);
    if (marker == 0xDA || marker == 0xD9) break;
    const size_t length = size_t(uint8_t(Jpeg[pos + 2])) << 8 | uint8_t(Jpeg[pos + 3]);
    if (marker == 0xE1 && Jpeg.compare(pos + 4, 6, String("Exif\0\0", 6)) == 0) return Jpeg.substr(pos + 4, length - 2);
    pos += 2 + length;
  }
  return String();
}

// The length of a JPEG's EXIF APP1 segment; 0 when it has none.
size_t ExifSegmentSize(const String& Jpeg) {
  const String payload = ExifPayload(Jpeg);
  return payload.empty() ? 0 : payload.size() + 2;
}

// With PICTOVAL_EXIFPATCH_SEEDS naming a folder, the source's EXIF block is
// written there as seeds of the patch's fuzz target (fuzz/exifpatch_fuzz.cpp):
// the road's byte (1: a crop, 0: a plain conversion), then the TIFF block;
// and, cropped, the block cut short by a quarter, whose directories or
// values then run past it. A block another shape wrote is left out.
void WriteSeeds(const String& Name, const String& Source) {
  static std::set<String> written;
  const char* folder = std::getenv("PICTOVAL_EXIFPATCH_SEEDS");
  const String payload = ExifPayload(Source);
  if (folder == nullptr || payload.size() <= 6 || !written.insert(payload).second) return;
  String file = String(folder) + "/";
  for (const char c : Name) file += std::isalnum(uint8_t(c)) ? char(std::tolower(uint8_t(c))) : '_';
  const String tiff = payload.substr(6);
  exiftest::WriteFile(file + "-crop", '\1' + tiff);
  exiftest::WriteFile(file + "-plain", '\0' + tiff);
  exiftest::WriteFile(file + "-cut", '\1' + tiff.substr(0, tiff.size() * 3 / 4));
}

class PipelineCropMetadata : public TImgViewTest, public TQuietRoadHost {
 public:
  void SetUp() override {
    TImgViewTest::SetUp();
    IEInitImageIO();
    Road = std::make_unique<TConvertRoad>(
        this, [](int32_t Slot) { return Slot >= ctNotImage ? ConvertRunText(Slot) : std::to_string(Slot); });
    Road->Progress = this;
  }
  void TearDown() override {
    Road.reset();
    TImgViewTest::TearDown();
  }

  // The centred 120 x 120 crop of Source on the road asked for, with the
  // default output settings (the EXIF and IPTC data kept).
  void Crop(const String& Source, const String& Target, bool Lossless, int32_t Size = kCrop) {
    TOptionsInfo o;
    o.UseCrop = true;
    o.CropLossless = Lossless;
    o.CropW = o.CropH = Size;
    TConvertSwitches switches;
    switches.AdvancedOptions = true;
    switches.AskOverwrite = false;
    TConvertJob job = MakeConvertJob(ofJPEG, TIOParas(), o, switches);
    job.Lossless = Lossless;
    LastKind = 0;
    ASSERT_TRUE(Road->ConvertFile(job, Source, Target, false, nullptr, nullptr));
    ASSERT_EQ(LastKind, crNewFile) << LastStatus;
  }

  // The program's reader finds the crop, no picture of the source and no
  // size of it; the file holds no JPEG but its own, and no run of 512 bytes
  // of a picture of the source. A block left out is named in the row.
  void CheckOwnReader(const TShape& Shape, const String& Source, const String& Out) {
    const String bytes = exiftest::ReadFile(Out);
    for (const String& picture : Shape.Pictures)
      for (size_t at = 0; at + 512 <= picture.size(); at += 128)
        ASSERT_EQ(bytes.find(picture.substr(at, 512)), String::npos) << "bytes of a picture of the source at " << at;
    EXPECT_EQ(bytes.find("\xFF\xD8\xFF", 1), String::npos) << "a second JPEG start";
    if (Shape.LeftOut != 0) {
      EXPECT_NE(LastStatus.find(ConvertRunText(Shape.LeftOut)), String::npos) << LastStatus;
      EXPECT_EQ(ExifSegmentSize(bytes), 0u) << "the block is left out whole";
    }
    for (const String& kept : Shape.Kept) EXPECT_NE(bytes.find(kept), String::npos) << "lost: " << kept;
    if (Shape.Named != 0) {
      EXPECT_NE(LastStatus.find(ConvertRunText(Shape.Named)), String::npos) << LastStatus;
    }
    if (!Shape.Gone.empty()) {
      EXPECT_EQ(ExifPayload(bytes).find(Shape.Gone), String::npos) << "still names bytes past the block";
    }
    if (Shape.Shorter > 0) {
      const size_t exif = ExifSegmentSize(bytes);
      EXPECT_GT(exif, 0u);
      EXPECT_LE(exif + Shape.Shorter, ExifSegmentSize(exiftest::ReadFile(Source))) << "a picture left cleared";
    }
    TImgIO io;
    io.LoadFromFile(Out);
    ASSERT_FALSE(io.AbortFlag);
    EXPECT_EQ(io.IEBitmap()->Width(), kCrop);
    EXPECT_EQ(io.IEBitmap()->Height(), kCrop);
    const TIOParamsVals& p = io.Params();
    EXPECT_TRUE(!p.EXIFThumbnail || p.EXIFThumbnail->IsEmpty());
    if (p.HasEXIFData) {
      EXPECT_EQ(p.EXIFMake, Shape.Make);
      EXPECT_EQ(p.EXIFImageWidth, kCrop);
      EXPECT_EQ(p.EXIFImageHeight, kCrop);
    }
    if (Shape.Iptc) {
      EXPECT_EQ(p.IPTCInfo.Count(), 1) << "the IPTC block stays";
    }
  }

  std::unique_ptr<TConvertRoad> Road;
  TIETempDir Dir;
  TGuardedRecorder Guard;
};

TEST_F(PipelineCropMetadata, TheReEncodingCropKeepsNoPictureOfTheSource) {
  int n = 0;
  for (const TShape& shape : Shapes()) {
    SCOPED_TRACE(shape.Name);
    const String source = Dir.File("s" + std::to_string(n) + ".jpg"), out = Dir.File("c" + std::to_string(n) + ".jpg");
    ++n;
    const String photo = Photo(shape.Segments());
    exiftest::WriteFile(source, photo);
    WriteSeeds(shape.Name, photo);
    Crop(source, out, false);
    CheckOwnReader(shape, source, out);
  }
}

// A kept block that no segment holds once joined is left out of the
// lossless cut whole, and the row names it as on the re-encoding road.
TEST_F(PipelineCropMetadata, TheLosslessCutNamesABlockNoSegmentHolds) {
  IE_REQUIRE_TOOL("jpegtran", "libjpeg-turbo-progs");
  const exiftest::TBytes exif = exiftest::ExifWithComment(70000, "in the second part");
  const String body(exif.begin() + 6, exif.end());
  const String source = Dir.File("big.jpg"), out = Dir.File("big-cut.jpg");
  exiftest::WriteFile(source, Photo(exiftest::SegmentsOf(0xE1, String("Exif\0\0", 6), body, 65533, false)));
  Crop(source, out, true);
  EXPECT_NE(LastStatus.find(ConvertRunText(ctEXIFLeftOut)), String::npos) << LastStatus;
  EXPECT_EQ(ExifSegmentSize(exiftest::ReadFile(out)), 0u) << "no cut block";
}

// An EXIF block whose second segment was lost keeps on both crop roads what
// its first holds; the values and the directory that lay in the lost part
// go, named in the row.
TEST_F(PipelineCropMetadata, BothCropsKeepWhatACutEXIFBlockHoldsAndNameWhatWent) {
  IE_REQUIRE_TOOL("jpegtran", "libjpeg-turbo-progs");
  const exiftest::TBytes exif = exiftest::ExifWithComment(70000, "in the lost part");
  const String split =
      exiftest::SegmentsOf(0xE1, String("Exif\0\0", 6), String(exif.begin() + 6, exif.end()), 65533, false);
  const String source = Dir.File("lost.jpg");
  exiftest::WriteFile(source, Photo(split.substr(0, 4 + 65533)));  // the first, full segment alone
  for (const bool lossless : {false, true}) {
    SCOPED_TRACE(lossless ? "lossless" : "re-encoded");
    const String out = Dir.File(lossless ? "lost-cut.jpg" : "lost-crop.jpg");
    Crop(source, out, lossless);
    EXPECT_NE(LastStatus.find(ConvertRunText(ctEXIFValuesLeftOut)), String::npos) << LastStatus;
    EXPECT_NE(LastStatus.find(ConvertRunText(ctEXIFDirectoryLeftOut)), String::npos) << LastStatus;
    TImgIO io;
    io.LoadFromFile(out);
    EXPECT_TRUE(io.Params().HasEXIFData);
    EXPECT_EQ(io.Params().EXIFUserComment, "") << "it lay in the lost part";
  }
}

class PipelineXcheckCropMetadata : public PipelineCropMetadata {};

// exiftool's lines of a file ("[family 0:family 1] tag: value"): every tag,
// unknown ones too, its validation and its warnings.
std::vector<std::string> ExiftoolLines(const std::string& Path) {
  std::vector<std::string> lines;
  std::istringstream text(
      ToolText({"exiftool", "-a", "-u", "-G0:1", "-s", "-n", "-all", "-validate", "-warning", Path}));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

std::string GroupOf(const std::string& Line) {
  const size_t close = Line.find(']');
  return Line.empty() || Line[0] != '[' || close == std::string::npos ? std::string() : Line.substr(1, close - 1);
}

std::string TagOf(const std::string& Line) {
  const size_t close = Line.find(']'), colon = Line.find(':', close == std::string::npos ? 0 : close);
  if (close == std::string::npos || colon == std::string::npos) return std::string();
  std::string tag = Line.substr(close + 1, colon - close - 1);
  tag.erase(0, tag.find_first_not_of(' '));
  tag.erase(tag.find_last_not_of(' ') + 1);
  return tag;
}

std::string ValueOf(const std::string& Line) {
  const size_t close = Line.find(']'), colon = Line.find(':', close == std::string::npos ? 0 : close);
  return colon == std::string::npos ? std::string() : Line.substr(colon + 2);
}

// The first value of Tag in a group whose name starts with Group.
std::string ValueIn(const std::vector<std::string>& Lines, const std::string& Group, const std::string& Tag) {
  for (const std::string& line : Lines)
    if (GroupOf(line).rfind(Group, 0) == 0 && TagOf(line) == Tag) return ValueOf(line);
  return std::string();
}

bool OffsetTag(const std::string& Tag) {
  const auto ends = [&Tag](const std::string& End) {
    return Tag.size() >= End.size() && Tag.compare(Tag.size() - End.size(), End.size(), End) == 0;
  };
  return ends("Offset") || ends("Offsets") || ends("Start");
}

// How far the EXIF block moved in the file from Source to Copy: exiftool
// tells offsets from the file's start, so a JFIF header written before a
// block the source had first moves each by its size.
int64_t ExifMoved(const String& Source, const String& Copy) {
  const std::string id("Exif\0\0", 6);
  const size_t from = exiftest::ReadFile(Source).find(id), to = exiftest::ReadFile(Copy).find(id);
  return from == std::string::npos || to == std::string::npos ? 0 : int64_t(to) - int64_t(from);
}

// Line as it reads once its offsets moved by Shift: an offset tag's
// numbers each moved (0, which names nothing, stays), any other line as it
// is.
std::string Moved(const std::string& Line, int64_t Shift) {
  if (Shift == 0 || !OffsetTag(TagOf(Line))) return Line;
  std::istringstream numbers(ValueOf(Line));
  std::string out = Line.substr(0, Line.size() - ValueOf(Line).size());
  const size_t bare = out.size();
  for (int64_t n = 0; numbers >> n;) out += (out.size() > bare ? " " : "") + std::to_string(n == 0 ? 0 : n + Shift);
  return out;
}

bool PictureTag(const std::string& Tag) {
  for (const char* name : {"Thumbnail", "Preview", "JpgFromRaw", "OtherImage"})
    if (Tag.find(name) != std::string::npos) return true;
  return false;
}

TEST_F(PipelineXcheckCropMetadata, BothRoadsKeepNoPictureOrSizeOfTheSource) {
  IE_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl");
  IE_REQUIRE_TOOL("jpegtran", "libjpeg-turbo-progs");
  int n = 0;
  for (const TShape& shape : Shapes()) {
    SCOPED_TRACE(shape.Name);
    const String source = Dir.File("s" + std::to_string(n++) + ".jpg");
    exiftest::WriteFile(source, Photo(shape.Segments()));
    // The source shows what the outputs must not, where exiftool finds it;
    // its warnings, and its maker note's values but the previews.
    bool embedded = false;
    std::vector<std::string> before, note;
    for (const std::string& line : ExiftoolLines(source)) {
      const std::string tag = TagOf(line);
      embedded = embedded || tag == "ThumbnailImage" || tag == "PhotoshopThumbnail" || tag == "PreviewImage" ||
                 tag == "JpgFromRaw" || tag == "OtherImage" || tag == "ObjectPreviewData";
      if (tag == "Warning") before.push_back(ValueOf(line));
      const bool onPicture = !shape.OnPicture.empty() && tag.find(shape.OnPicture) != std::string::npos;
      if (GroupOf(line).rfind("MakerNotes", 0) == 0 && !PictureTag(tag) && !onPicture) note.push_back(line);
    }
    ASSERT_EQ(embedded, shape.ToolSees);
    for (const bool lossless : {false, true}) {
      SCOPED_TRACE(lossless ? "lossless" : "re-encoded");
      const String out = Dir.File("c" + std::to_string(n++) + ".jpg");
      Crop(source, out, lossless);
      CheckOwnReader(shape, source, out);
      const std::vector<std::string> lines = ExiftoolLines(out);
      for (const std::string& line : lines) {
        const std::string tag = TagOf(line), value = ValueOf(line);
        // A maker note's preview entries may stay, naming nothing.
        EXPECT_TRUE(!PictureTag(tag) || value.empty() || value.rfind("(Binary data 0 bytes", 0) == 0) << line;
        EXPECT_TRUE(value != "500" && value != "375" && value.find("500x375") == std::string::npos &&
                    value.find("500 375") == std::string::npos)
            << "a size of the source: " << line;
        if (tag == "Warning") {
          EXPECT_NE(std::find(before.begin(), before.end(), value), before.end()) << "new: " << line;
        }
      }
      for (const std::string& line : note)
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << "lost: " << line;
      EXPECT_EQ(ValueIn(lines, "File", "ImageWidth") + " " + ValueIn(lines, "File", "ImageHeight"), "120 120");
      if (shape.Iptc) {
        EXPECT_EQ(ValueIn(lines, "IPTC", "ObjectName"), "Kept title");
      }
    }
  }
}

// A plain conversion (no crop, default settings) writes the EXIF block anew
// into a file without the segments after it, where a Minolta-layout note's
// preview lay: the note's entries that named it go, so none names bytes past
// the end of the file, while the note's other values stay.
TEST_F(PipelineXcheckCropMetadata, APlainConversionKeepsNoPointerPastTheFile) {
  IE_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl");
  const TNoteForm minolta = NoteForms().back();
  String exif = ExifWithNote([&](uint32_t At) { return MakerNote(minolta, At, TNoteTelling::ntBeyond); }, minolta.Make);
  // The preview is moved on past segments of filler, further than the
  // written file reaches.
  const String filler = exiftest::Segment(0xE9, String(65000, 'f'));
  const exiftest::TOrder o{minolta.Big};
  const uint32_t pointer = uint32_t(exif.size() - 6), moved = pointer + 4 * uint32_t(filler.size());
  const size_t at = exif.find(o.U32(pointer));
  ASSERT_NE(at, String::npos);
  ASSERT_EQ(exif.find(o.U32(pointer), at + 1), String::npos);
  exif.replace(at, 4, o.U32(moved));
  const String source = Dir.File("minolta.jpg"), out = Dir.File("minolta-out.jpg");
  exiftest::WriteFile(source, Photo(exif + filler + filler + filler + filler + exiftest::Segment(0xE6, Preview())));
  const std::vector<std::string> sourceLines = ExiftoolLines(source);
  ASSERT_NE(ValueIn(sourceLines, "MakerNotes", "PreviewImage"), "") << "the source's preview";
  std::vector<std::string> before, note;
  for (const std::string& line : sourceLines) {
    if (TagOf(line) == "Warning") before.push_back(ValueOf(line));
    if (GroupOf(line).rfind("MakerNotes", 0) == 0 && !PictureTag(TagOf(line))) note.push_back(line);
  }
  TConvertSwitches switches;
  switches.AskOverwrite = false;
  ASSERT_TRUE(Road->ConvertFile(MakeConvertJob(ofJPEG, TIOParas(), TOptionsInfo(), switches), source, out, false,
                                nullptr, nullptr));
  ASSERT_EQ(LastKind, crNewFile) << LastStatus;
  const String bytes = exiftest::ReadFile(out);
  ASSERT_LT(bytes.size(), moved) << "the pointer would name bytes of the file";
  const std::vector<std::string> lines = ExiftoolLines(out);
  for (const std::string& line : lines) {
    if (TagOf(line) == "Warning") {
      EXPECT_NE(std::find(before.begin(), before.end(), ValueOf(line)), before.end()) << "new: " << line;
    }
    EXPECT_TRUE(!PictureTag(TagOf(line)) || ValueOf(line).empty() || ValueOf(line) == "0") << line;
  }
  for (const std::string& line : note)
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << "lost: " << line;
  for (const char* kept : {kKeptNoteValue, kKeptSerial}) EXPECT_NE(bytes.find(kept), String::npos) << kept;
}

// The entry of Tag (little-endian) in Tiff given Type and Count instead:
// a pointer stored as some editors store it.
String Retyped(String Tiff, uint16_t Tag, uint16_t Type, uint32_t Count) {
  const exiftest::TOrder o{false};
  const size_t at = Tiff.find(o.U16(Tag) + o.U16(ttLong) + o.U32(1));
  EXPECT_NE(at, String::npos);
  if (at != String::npos) Tiff.replace(at + 2, 6, o.U16(Type) + o.U32(Count));
  return Tiff;
}

// Tiff (little-endian) with the value of the one-item LONG entry of Tag
// naming Offset instead.
String Pointed(String Tiff, uint16_t Tag, uint32_t Offset) {
  const exiftest::TOrder o{false};
  const size_t at = Tiff.find(o.U16(Tag) + o.U16(ttLong) + o.U32(1));
  EXPECT_NE(at, String::npos);
  if (at != String::npos) Tiff.replace(at + 8, 4, o.U32(Offset));
  return Tiff;
}

// The TIFF offset of the middle of IFD0's entries in Tiff (little-endian):
// the count of an entry, read as a directory's, whose entries lie on IFD0's.
uint32_t MiddleOfIfd0(const String& Tiff) {
  const auto* d = reinterpret_cast<const uint8_t*>(Tiff.data());
  const uint32_t first = GetLE32(d + 4);
  return first + 2 + 12 * (GetLE16(d + first) / 2) + 4;
}

constexpr char kKeptDate[] = "2024:05:01 10:20:30";

// A plain conversion writes the EXIF block anew, without the file around it:
// what the block names there is untrue, and only that goes, named in the
// row; Make, Artist, the dates and the other values stay, and exiftool finds
// no new fault.
TEST_F(PipelineXcheckCropMetadata, APlainConversionLosesOnlyWhatIsUntrue) {
  IE_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl");
  const auto withArtist = [](const std::function<void(TTiffBuilder&, int, int, uint32_t)>& More) {
    return ExifTiff([More](TTiffBuilder& t, int ifd0, int exif, uint32_t At) {
      t.Ascii(ifd0, 0x0132, kKeptDate);
      t.Ascii(ifd0, 0x013B, kKeptArtist);
      t.Add(exif, 0x9000, ttUndefined, 4, "0230");
      t.Ascii(exif, 0x9003, kKeptDate);
      t.Add(exif, 0x9101, ttUndefined, 4, String("\x01\x02\x03\0", 4));
      t.Add(exif, 0xA000, ttUndefined, 4, "0100");
      t.Short(exif, 0xA001, 1);
      More(t, ifd0, exif, At);
    });
  };
  const auto thumbnailTold = [&](uint32_t Past) {
    return exiftest::ExifApp1(withArtist([Past](TTiffBuilder& t, int ifd0, int, uint32_t At) {
      const int ifd1 = t.AddIfd();
      t.Short(ifd1, 259, 6);
      t.Long(ifd1, 513, At);
      t.Long(ifd1, 514, uint32_t(Thumbnail().size()) + Past);
      t.Next(ifd0, ifd1);
      t.Trailer(Thumbnail());
    }));
  };
  const String plain = exiftest::ExifApp1(withArtist([](TTiffBuilder&, int, int, uint32_t) {}));
  const String flir = exiftest::Segment(0xE1, String("FLIR\0\x01\x01\0", 8) + String(200, 'f'));
  // The pointed rows' blocks end in text, which reads as a directory running
  // past the block.
  const String gps = withArtist([](TTiffBuilder& t, int ifd0, int, uint32_t) {
    t.Trailer("no directory here");
    const int g = t.AddIfd();
    t.Add(g, 0, ttByte, 4, String("\x02\x03\0\0", 4));
    t.Link(ifd0, 0x8825, g);
  });
  const String interop = withArtist([](TTiffBuilder& t, int, int exif, uint32_t) {
    t.Trailer("no directory here");
    const int i = t.AddIfd();
    t.Add(i, 1, ttAscii, 4, String("R98\0", 4));
    t.Link(exif, 0xA005, i);
  });
  const String plainTiff = withArtist([](TTiffBuilder& t, int, int, uint32_t) { t.Trailer("no directory here"); });
  // A pointer naming the block's last Back bytes, or the middle of IFD0's
  // entries (Back 0).
  const auto pointed = [](const String& Tiff, uint16_t Tag, uint32_t Back) {
    return exiftest::ExifApp1(Pointed(Tiff, Tag, Back > 0 ? uint32_t(Tiff.size()) - Back : MiddleOfIfd0(Tiff)));
  };
  const String pastValues = exiftest::ExifApp1(withArtist([](TTiffBuilder& t, int ifd0, int, uint32_t) {
    for (uint16_t k = 0; k < 40; ++k) t.RawOffset(ifd0, uint16_t(0x4000 + k), ttAscii, 20, 0x30000 + 20 * k);
  }));
  const struct {
    const char* Name;
    String Segments;
    int32_t Named;
    const char* Gone;  // the tag exiftool no longer finds
  } cases[] = {
      {"a thumbnail told 1 byte past the block", thumbnailTold(1), ctEXIFThumbnailLeftOut, "ThumbnailImage"},
      {"a thumbnail told 16 bytes past the block", thumbnailTold(16), ctEXIFThumbnailLeftOut, "ThumbnailImage"},
      {"IFD1 linked past the block", LinkedTo(plain, 0x20000), ctEXIFThumbnailLeftOut, ""},
      {"IFD1 linked past the block, FLIR segments after it", LinkedTo(plain, 0x20000) + flir + flir + flir,
       ctEXIFThumbnailLeftOut, ""},
      {"a value past the block", exiftest::ExifApp1(withArtist([](TTiffBuilder& t, int ifd0, int, uint32_t) {
         t.RawOffset(ifd0, 0x8298, ttAscii, 20, 0x30000);
       })),
       ctEXIFValuesLeftOut, "Copyright"},
      {"the EXIF pointer a string",
       exiftest::ExifApp1(Retyped(withArtist([](TTiffBuilder&, int, int, uint32_t) {}), 0x8769, ttAscii, 4)),
       ctEXIFDirectoryLeftOut, "ExifImageWidth"},
      {"the GPS pointer a string", exiftest::ExifApp1(Retyped(gps, 0x8825, ttAscii, 4)), ctEXIFDirectoryLeftOut,
       "GPSVersionID"},
      {"the EXIF pointer naming the last 2 bytes", pointed(plainTiff, 0x8769, 2), ctEXIFDirectoryDamagedLeftOut,
       "ExifImageWidth"},
      {"the EXIF pointer naming the last 6 bytes", pointed(plainTiff, 0x8769, 6), ctEXIFDirectoryDamagedLeftOut,
       "ExifImageWidth"},
      {"the EXIF pointer naming the middle of IFD0's entries", pointed(plainTiff, 0x8769, 0),
       ctEXIFDirectoryDamagedLeftOut, "ExifImageWidth"},
      {"the GPS pointer naming the last 2 bytes", pointed(gps, 0x8825, 2), ctEXIFDirectoryDamagedLeftOut,
       "GPSVersionID"},
      {"the GPS pointer naming the last 6 bytes", pointed(gps, 0x8825, 6), ctEXIFDirectoryDamagedLeftOut,
       "GPSVersionID"},
      {"the GPS pointer naming the middle of IFD0's entries", pointed(gps, 0x8825, 0), ctEXIFDirectoryDamagedLeftOut,
       "GPSVersionID"},
      {"the interoperability pointer naming the last 2 bytes", pointed(interop, 0xA005, 2),
       ctEXIFDirectoryDamagedLeftOut, "InteropIndex"},
      {"the interoperability pointer naming the last 6 bytes", pointed(interop, 0xA005, 6),
       ctEXIFDirectoryDamagedLeftOut, "InteropIndex"},
      {"the interoperability pointer naming the middle of IFD0's entries", pointed(interop, 0xA005, 0),
       ctEXIFDirectoryDamagedLeftOut, "InteropIndex"},
      {"40 values past the block", pastValues, ctEXIFValuesLeftOut, ""},
      // Followed by the readers, and kept as the LONG it stands for.
      {"the EXIF pointer a SHORT", exiftest::ExifApp1(Retyped(plainTiff, 0x8769, ttShort, 1)), 0, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const String source = Dir.File("u" + std::to_string(n) + ".jpg"), out = Dir.File("v" + std::to_string(n) + ".jpg");
    ++n;
    exiftest::WriteFile(source, Photo(c.Segments));
    std::vector<std::string> before;
    for (const std::string& line : ExiftoolLines(source))
      if (TagOf(line) == "Warning") before.push_back(ValueOf(line));
    TConvertSwitches switches;
    switches.AskOverwrite = false;
    ASSERT_TRUE(Road->ConvertFile(MakeConvertJob(ofJPEG, TIOParas(), TOptionsInfo(), switches), source, out, false,
                                  nullptr, nullptr));
    ASSERT_EQ(LastKind, crNewFile) << LastStatus;
    if (c.Named != 0) {
      EXPECT_NE(LastStatus.find(ConvertRunText(c.Named)), String::npos) << LastStatus;
    } else {
      EXPECT_EQ(LastStatus.find(';'), String::npos) << LastStatus;
    }
    const std::vector<std::string> lines = ExiftoolLines(out);
    EXPECT_EQ(ValueIn(lines, "EXIF", "Make"), "Kept camera");
    EXPECT_EQ(ValueIn(lines, "EXIF", "Artist"), kKeptArtist);
    EXPECT_EQ(ValueIn(lines, "EXIF", "ModifyDate"), kKeptDate);
    EXPECT_EQ(ValueIn(lines, "EXIF", "XResolution"), "72");
    if (String(c.Gone) != "ExifImageWidth") {
      EXPECT_EQ(ValueIn(lines, "EXIF", "DateTimeOriginal"), kKeptDate);
      EXPECT_EQ(ValueIn(lines, "EXIF", "ExifImageWidth"), std::to_string(kW)) << "the EXIF directory kept";
    }
    if (*c.Gone != '\0') {
      EXPECT_EQ(ValueIn(lines, "EXIF", c.Gone), "") << "the untrue part is gone";
    }
    for (const std::string& line : lines)
      if (TagOf(line) == "Warning") {
        EXPECT_NE(std::find(before.begin(), before.end(), ValueOf(line)), before.end()) << "new: " << line;
      }
  }
}

// What is wrong with one of a camera's sub-directories.
enum class TBrokenDir {
  bNone,
  bInteropOnComment,        // the interoperability pointer names a directory in the user comment's bytes
  bInteropOnCommentNaming,  // ... one whose second entry names bytes past the block
  bExifLinkOnValue,         // the EXIF directory's next link lies on its exposure time (1: into the header)
  bGpsLinkOnValue,          // the GPS directory's next link lies on its latitude (47: into IFD0)
  bGpsPast,                 // the GPS directory's entries run past the block
  bInteropPast,             // the interoperability pointer names the block's last 6 bytes
  // The interoperability directory claims entries running over IFD1, of no
  // type, its first a list over IFD0's link (a photo manager's copy).
  bInteropOverIfd1,
  bNoteOnIfd0,      // the maker note's pointer names IFD0
  bNoteInIfd0,      // ... the middle of IFD0's second entry
  bNoteOnExposure,  // ... the exposure time's value, and what follows it
  bNotePast,        // ... bytes past the block
  // IFD0's print-matching value (the last before the EXIF directory) told 2
  // bytes too long, over the EXIF directory's count; beside it the maker
  // note's pointer names IFD0, or the interoperability pointer the block's
  // last 6 bytes.
  bPrintOverCountNoteOnIfd0,
  bPrintOverCountInteropPast,
  bInteropValueOverIfd1,  // the interoperability directory's text told long enough to hold IFD1
  bDescriptionOverNote,   // IFD0's description, right before the maker note, told 40 bytes into it
  bCommentShared,         // a second UNDEFINED entry of the EXIF directory names the user comment's bytes
  bNoteInThumbnail,       // the maker note's pointer names bytes inside the thumbnail
  // IFD0's print-matching value told long enough to run over the EXIF
  // directory's ExifImageWidth and ExifImageHeight entries (where Place
  // puts them).
  bPrintOverSizes,
  // IFD0's 6-byte description lying on the 5 bytes before IFD0's
  // Orientation entry (where Place puts it) and its first byte.
  bDescriptionIntoOrientation,
  // The maker note's pointer names the third byte of IFD0's date, so that
  // the note's bytes cover the EXIF directory that points to it.
  bNoteOverExif,
};

// Where an entry stands among its directory's entries.
enum class TPlace { pFirst, pMiddle, pLast };

// What a camera's block holds that some writers store otherwise.
struct TStored {
  uint16_t Pointers = ttLong;      // the EXIF and GPS pointers' type
  uint16_t Sizes = ttShort;        // the sizes' type, in IFD0 and the EXIF directory
  uint16_t Compression = ttShort;  // the type of the thumbnail directory's first entry
  uint16_t Orientation = 1;
  TBrokenDir Broken = TBrokenDir::bNone;
  // An entry of this type (a type no reader knows told as 125 items at
  // IFD0's offset) in directory OddIn: IFD0, EXIF, GPS, interop; -1: none.
  uint16_t OddType = 0;
  int OddIn = -1;
  // Where the odd entry, or the entries Broken is about, stand.
  TPlace Place = TPlace::pLast;
};

// The user comment of a camera's block: after its code, bytes that read as
// an interoperability directory of two entries (the second, with Naming,
// naming bytes past the block), then text.
String CommentWithDirectory(bool Naming) {
  const exiftest::TOrder o{false};
  const String dir = o.U16(2) + o.U16(1) + o.U16(ttAscii) + o.U32(4) + String("R98\0", 4) + o.U16(2) +
                     o.U16(ttUndefined) + o.U32(Naming ? 8 : 4) + (Naming ? o.U32(0x30000) : String("0100"));
  return String("ASCII\0\0\0", 8) + dir + "kept comment after the bytes a pointer names";
}

// Tiff (little-endian) broken as Broken says; Dirs: where IFD0, the EXIF,
// GPS and interoperability directories lie.
String BrokenAs(String Tiff, TBrokenDir Broken, const std::vector<uint32_t>& Dirs) {
  const exiftest::TOrder o{false};
  const auto d = [&Tiff] { return reinterpret_cast<const uint8_t*>(Tiff.data()); };
  const auto entry = [&](int Dir, uint16_t Tag) {
    const size_t at = Dirs[size_t(Dir)];
    for (size_t e = at + 2; e < at + 2 + 12 * GetLE16(d() + at); e += 12)
      if (GetLE16(d() + e) == Tag) return e;
    ADD_FAILURE() << "no tag " << Tag;
    return size_t(0);
  };
  // The value of Tag moved onto its directory's next link.
  const auto ontoLink = [&](int Dir, uint16_t Tag, size_t Bytes) {
    const size_t e = entry(Dir, Tag), link = Dirs[size_t(Dir)] + 2 + 12 * GetLE16(d() + Dirs[size_t(Dir)]);
    Tiff.replace(link, Bytes, Tiff.substr(GetLE32(d() + e + 8), Bytes));
    Tiff.replace(e + 8, 4, o.U32(uint32_t(link)));
  };
  switch (Broken) {
    case TBrokenDir::bNone: break;
    case TBrokenDir::bInteropOnComment:
    case TBrokenDir::bInteropOnCommentNaming:
      Tiff.replace(entry(1, 0xA005) + 8, 4, o.U32(GetLE32(d() + entry(1, 0x9286) + 8) + 8));
      break;
    case TBrokenDir::bExifLinkOnValue: ontoLink(1, 0x829A, 8); break;
    case TBrokenDir::bGpsLinkOnValue: ontoLink(2, 2, 24); break;
    case TBrokenDir::bGpsPast: Tiff.replace(Dirs[2], 2, o.U16(0x0FFF)); break;
    case TBrokenDir::bInteropPast: Tiff.replace(entry(1, 0xA005) + 8, 4, o.U32(uint32_t(Tiff.size() - 6))); break;
    case TBrokenDir::bInteropOverIfd1: {
      const uint32_t link = Dirs[0] + 2 + 12 * GetLE16(d() + Dirs[0]);
      Tiff.replace(Dirs[3], 10, o.U16(5) + o.U16(1) + o.U16(ttSRational) + o.U32((link + 4 - 10) / 8 + 1));
      Tiff.replace(Dirs[3] + 10, 4, o.U32(10));
      break;
    }
    case TBrokenDir::bNoteOnIfd0: Tiff.replace(entry(1, 0x927C) + 8, 4, o.U32(8)); break;
    case TBrokenDir::bNoteInIfd0: Tiff.replace(entry(1, 0x927C) + 8, 4, o.U32(8 + 2 + 12 + 6)); break;
    case TBrokenDir::bNoteOnExposure:
      Tiff.replace(entry(1, 0x927C) + 8, 4, o.U32(GetLE32(d() + entry(1, 0x829A) + 8)));
      break;
    case TBrokenDir::bNotePast: Tiff.replace(entry(1, 0x927C) + 8, 4, o.U32(0x30000)); break;
    case TBrokenDir::bPrintOverCountNoteOnIfd0:
    case TBrokenDir::bPrintOverCountInteropPast: {
      const size_t print = entry(0, 0xC4A5);
      EXPECT_EQ(GetLE32(d() + print + 8) + GetLE32(d() + print + 4), Dirs[1]);
      Tiff.replace(print + 4, 4, o.U32(GetLE32(d() + print + 4) + 2));
      return BrokenAs(
          Tiff, Broken == TBrokenDir::bPrintOverCountNoteOnIfd0 ? TBrokenDir::bNoteOnIfd0 : TBrokenDir::bInteropPast,
          Dirs);
    }
    case TBrokenDir::bInteropValueOverIfd1: {
      const size_t text = entry(3, 0x1000), ifd1End = Dirs[4] + 2 + 12 * GetLE16(d() + Dirs[4]) + 4;
      Tiff.replace(text + 4, 4, o.U32(uint32_t(ifd1End - GetLE32(d() + text + 8))));
      break;
    }
    case TBrokenDir::bPrintOverSizes: {
      const size_t print = entry(0, 0xC4A5), height = entry(1, 0xA003);
      EXPECT_EQ(GetLE32(d() + print + 8) + GetLE32(d() + print + 4), Dirs[1]);
      Tiff.replace(print + 4, 4, o.U32(uint32_t(height + 12 - GetLE32(d() + print + 8))));
      break;
    }
    case TBrokenDir::bDescriptionIntoOrientation:
      Tiff.replace(entry(0, 270) + 8, 4, o.U32(uint32_t(entry(0, 274) + 1 - 6)));
      break;
    case TBrokenDir::bNoteOverExif:
      Tiff.replace(entry(1, 0x927C) + 8, 4, o.U32(GetLE32(d() + entry(0, 306) + 8) + 2));
      break;
    case TBrokenDir::bDescriptionOverNote:
      Tiff.replace(entry(0, 270) + 4, 4, o.U32(GetLE32(d() + entry(0, 270) + 4) + 40));
      break;
    case TBrokenDir::bCommentShared: {
      const size_t comment = entry(1, 0x9286), shared = entry(1, 0x7001);
      Tiff.replace(shared + 4, 8, Tiff.substr(comment + 4, 8));
      break;
    }
    case TBrokenDir::bNoteInThumbnail: {
      const uint32_t thumb = GetLE32(d() + entry(4, 513) + 8), length = GetLE32(d() + entry(4, 514) + 8);
      Tiff.replace(entry(1, 0x927C) + 4, 8, o.U32(length / 2) + o.U32(thumb + length / 4));
      break;
    }
  }
  return Tiff;
}

// A camera's photo of kW x kH: IFD0 with the sizes, make, model,
// orientation, resolution and date; the EXIF directory with exposure,
// dates, a user comment, the sizes, a Nikon note (with a preview) and the
// interoperability directory; a GPS directory of eleven tags; the
// thumbnail's directory and its picture. The EXIF and GPS directories'
// first values (exposure time, latitude) lie right after their next links.
String StoredCamera(const TStored& S) {
  const TNoteForm nikon = NoteForms().front();
  const exiftest::TOrder o{false};
  std::vector<uint32_t> dirs;
  const auto make = [&](uint32_t At) {
    TTiffBuilder t(false);
    const int ifd0 = t.AddIfd(), exif = t.AddIfd(), gps = t.AddIfd(), interop = t.AddIfd(), ifd1 = t.AddIfd();
    const int dirOf[] = {ifd0, exif, gps, interop};
    const bool print = S.Broken == TBrokenDir::bPrintOverCountNoteOnIfd0 ||
                       S.Broken == TBrokenDir::bPrintOverCountInteropPast || S.Broken == TBrokenDir::bPrintOverSizes;
    // A description right before the maker note, where it says so.
    const String description = S.Broken == TBrokenDir::bDescriptionOverNote ? String("a description\0", 14) : "";
    const uint32_t noteAt = At + uint32_t(description.size());
    const auto size = [&](int Dir, uint16_t Tag, uint32_t V) {
      t.Add(Dir, Tag, S.Sizes, 1, S.Sizes == ttShort || S.Sizes == ttSShort ? o.U16(V) : o.U32(V));
    };
    // The odd entry, and the entries a broken shape is about, where Place
    // puts them in their directory.
    const auto placed = [&](int In, TPlace Where) {
      if (S.Place != Where) return;
      if (In == 0 && S.Broken == TBrokenDir::bDescriptionIntoOrientation) t.Short(ifd0, 274, S.Orientation);
      if (In == 1 && S.Broken == TBrokenDir::bPrintOverSizes) {
        size(exif, 0xA002, kW);
        size(exif, 0xA003, kH);
      }
      if (S.OddIn == In && S.OddType == 13) t.Add(dirOf[In], 0xFDE8, 13, 1, o.U32(0));
      if (S.OddIn == In && S.OddType != 13) t.RawOffset(dirOf[In], 0xFDE8, S.OddType, 125, 8);
    };
    placed(0, TPlace::pFirst);
    size(ifd0, 256, kW);
    size(ifd0, 257, kH);
    t.Ascii(ifd0, 271, nikon.Make);
    t.Ascii(ifd0, 272, "NIKON D70");
    placed(0, TPlace::pMiddle);
    if (S.Broken == TBrokenDir::bDescriptionIntoOrientation)
      t.RawOffset(ifd0, 270, ttAscii, 6, 0);
    else
      t.Short(ifd0, 274, S.Orientation);
    t.Rational(ifd0, 282, 72, 1);
    t.Rational(ifd0, 283, 72, 1);
    t.Short(ifd0, 296, 2);
    t.Ascii(ifd0, 306, kKeptDate);
    t.Link(ifd0, 0x8769, exif);
    t.Link(ifd0, 0x8825, gps);
    if (print)
      t.Add(ifd0, 0xC4A5, ttUndefined, 16,
            String("PrintIM\0"
                   "0300\0\0\0\0",
                   16));
    if (!description.empty()) t.RawOffset(ifd0, 270, ttAscii, uint32_t(description.size()), At);
    placed(0, TPlace::pLast);
    t.Next(ifd0, ifd1);
    placed(1, TPlace::pFirst);
    t.Rational(exif, 0x829A, 1, 250);
    t.Rational(exif, 0x829D, 56, 10);
    t.Add(exif, 0x9000, ttUndefined, 4, "0221");
    t.Ascii(exif, 0x9003, kKeptDate);
    placed(1, TPlace::pMiddle);
    const String comment = CommentWithDirectory(S.Broken == TBrokenDir::bInteropOnCommentNaming);
    t.Add(exif, 0x9286, ttUndefined, uint32_t(comment.size()), comment);
    if (S.Broken == TBrokenDir::bCommentShared) t.Add(exif, 0x7001, ttUndefined, 4, "none");
    const String note = MakerNote(nikon, noteAt);
    t.RawOffset(exif, 0x927C, ttUndefined, uint32_t(note.size()), noteAt);
    if (S.Broken != TBrokenDir::bPrintOverSizes) {
      size(exif, 0xA002, kW);
      size(exif, 0xA003, kH);
    }
    t.Link(exif, 0xA005, interop);
    placed(1, TPlace::pLast);
    placed(2, TPlace::pFirst);
    t.Add(gps, 0, ttByte, 4, String("\x02\x02\0\0", 4));
    t.Ascii(gps, 1, "N");
    t.Add(gps, 2, ttRational, 3, o.Rational(47, 1) + o.Rational(30, 1) + o.Rational(1234, 100));
    t.Ascii(gps, 3, "E");
    placed(2, TPlace::pMiddle);
    t.Add(gps, 4, ttRational, 3, o.Rational(8, 1) + o.Rational(15, 1) + o.Rational(0, 1));
    t.Add(gps, 5, ttByte, 1, String(1, '\0'));
    t.Rational(gps, 6, 512, 1);
    t.Add(gps, 7, ttRational, 3, o.Rational(10, 1) + o.Rational(20, 1) + o.Rational(30, 1));
    t.Ascii(gps, 0x10, "T");
    t.Ascii(gps, 0x12, "WGS-84");
    t.Ascii(gps, 0x1D, "2024:05:01");
    placed(2, TPlace::pLast);
    placed(3, TPlace::pFirst);
    t.Ascii(interop, 1, "R98");
    placed(3, TPlace::pMiddle);
    t.Add(interop, 2, ttUndefined, 4, "0100");
    if (S.Broken == TBrokenDir::bInteropValueOverIfd1) t.Ascii(interop, 0x1000, "Exif JPEG Ver. 2.2");
    placed(3, TPlace::pLast);
    t.Add(ifd1, 259, S.Compression, 1, o.U16(6));
    t.Rational(ifd1, 282, 72, 1);
    t.Rational(ifd1, 283, 72, 1);
    t.Short(ifd1, 296, 2);
    t.Long(ifd1, 513, noteAt + uint32_t(note.size() + (note.size() & 1)));
    t.Long(ifd1, 514, uint32_t(Thumbnail().size()));
    t.Trailer(description + note + String(note.size() & 1, '\0') + Thumbnail());
    const String tiff = t.Build();
    dirs = {t.IfdOffset(ifd0), t.IfdOffset(exif), t.IfdOffset(gps), t.IfdOffset(interop), t.IfdOffset(ifd1)};
    return std::make_pair(tiff, t.TrailerOffset());
  };
  String tiff = BrokenAs(make(make(0).second).first, S.Broken, dirs);
  for (const uint16_t tag : {0x8769, 0x8825}) tiff = Retyped(tiff, tag, S.Pointers, 1);
  return exiftest::ExifApp1(tiff);
}

// A number stored as a signed one, or as the IFD type, is read as its
// value: the EXIF and GPS directories a pointer stored so names stay, and
// so do sizes stored so, written where the picture changed. A thumbnail
// directory no reader can take whole goes alone, named. So does a broken
// EXIF, GPS or interoperability directory, on every road; one whose next
// link lies on another value's bytes keeps it there and stays; so does
// one that lies over IFD1 with entries of no type, and a maker note whose
// pointer went astray, over the directory that names it too. An entry
// that tells what the road writes already is not written, and one whose
// fields to write lie under another value stays as stored, named: neither
// costs its directory, wherever it stands in it. A photo turned upright
// on the plain road loses its thumbnail and previews, named there.
// exiftool finds every other tag of the source as it was, and no new
// warning, on every road.
TEST_F(PipelineXcheckCropMetadata, StoredNumbersAndDamagedDirectoriesKeepEveryTrueValue) {
  IE_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl");
  IE_REQUIRE_TOOL("jpegtran", "libjpeg-turbo-progs");
  const std::string d70 = std::string(PROJECT_TESTDATA_DIR) + "/metadata/d70_interop_over_ifd1.jpg";
  IE_REQUIRE_SAMPLE(d70);
  const std::string gps14 = std::string(PROJECT_TESTDATA_DIR) + "/metadata/gps_last_entry_type14.jpg";
  IE_REQUIRE_SAMPLE(gps14);
  using B = TBrokenDir;
  struct TCase {
    std::string Name;
    TStored Stored;
    int32_t Named;          // on the plain road; 0: no drop of EXIF data
    const char* Lost = "";  // exiftool's groups (by their start) that go on every road, named
    int32_t LostAs = ctEXIFDirectoryLeftOut;
    std::string File = "";      // a real photo instead
    int32_t CropNamed = 0;      // named on both crop roads besides
    const char* CropLost = "";  // a group that goes on both crop roads, named so
    // A warning exiftool gives the copy alone: a pointer that names nothing
    // in place, where its directory's count lies under another value, is
    // empty.
    const char* Warns = "";
  };
  std::vector<TCase> cases = {
      {"as the standard stores it", {}, 0},
      {"the pointers SLONG", {ttSLong}, 0},
      {"the pointers SSHORT", {ttSShort}, 0},
      {"the pointers and sizes of the IFD type", {13, 13}, 0},
      {"the sizes SSHORT", {ttLong, ttSShort}, 0},
      {"the sizes SLONG", {ttLong, ttSLong}, 0},
      {"the thumbnail's first entry of an unknown type", {ttLong, ttShort, 296}, ctEXIFThumbnailLeftOut},
      {"turned by its orientation", {ttSLong, ttSLong, ttShort, 6}, ctEXIFPicturesLeftOut},
      {"the interoperability pointer onto the user comment's bytes", {.Broken = B::bInteropOnComment}, 0},
      {"the interoperability pointer onto the user comment's bytes, naming past the block",
       {.Broken = B::bInteropOnCommentNaming},
       0,
       "EXIF:InteropIFD",
       ctEXIFDirectoryDamagedLeftOut},
      {"the EXIF directory's next link on its exposure time", {.Broken = B::bExifLinkOnValue}, 0},
      {"the GPS directory's next link on its latitude", {.Broken = B::bGpsLinkOnValue}, 0},
      {"the GPS directory running past the block",
       {.Broken = B::bGpsPast},
       0,
       "EXIF:GPS",
       ctEXIFDirectoryDamagedLeftOut},
      {"the interoperability pointer naming the block's last 6 bytes",
       {.Broken = B::bInteropPast},
       0,
       "EXIF:InteropIFD",
       ctEXIFDirectoryDamagedLeftOut},
      {"the interoperability directory over IFD1, of no types",
       {.Broken = B::bInteropOverIfd1},
       0,
       "EXIF:InteropIFD",
       ctEXIFDirectoryDamagedLeftOut},
      {"the maker note's pointer onto IFD0", {.Broken = B::bNoteOnIfd0}, 0, "MakerNotes", ctEXIFValuesAstrayLeftOut},
      {"the maker note's pointer into IFD0's entries",
       {.Broken = B::bNoteInIfd0},
       0,
       "MakerNotes",
       ctEXIFValuesAstrayLeftOut},
      {"the maker note's pointer onto the exposure time",
       {.Broken = B::bNoteOnExposure},
       0,
       "MakerNotes",
       ctEXIFValuesAstrayLeftOut},
      {"the maker note's pointer past the block", {.Broken = B::bNotePast}, 0, "MakerNotes", ctEXIFValuesLeftOut},
      {"a photo manager's NIKON D70 copy",
       {},
       ctEXIFThumbnailLeftOut,
       "EXIF:InteropIFD",
       ctEXIFDirectoryDamagedLeftOut,
       d70},
      // The EXIF directory keeps its place where its count lies under
      // another value: what must go from it names nothing in place.
      {"a print-matching value over the EXIF count, the maker note's pointer onto IFD0",
       {.Broken = B::bPrintOverCountNoteOnIfd0},
       0,
       "MakerNotes",
       ctEXIFValuesAstrayLeftOut},
      {"a print-matching value over the EXIF count, the interoperability directory past the block",
       {.Broken = B::bPrintOverCountInteropPast},
       0,
       "EXIF:InteropIFD",
       ctEXIFDirectoryDamagedLeftOut,
       "",
       0,
       "",
       "[minor] Empty InteropOffset data"},
      {"IFD1 inside the interoperability text's bytes", {.Broken = B::bInteropValueOverIfd1}, 0},
      {"the description told into the maker note", {.Broken = B::bDescriptionOverNote}, 0},
      {"two UNDEFINED entries sharing the user comment", {.Broken = B::bCommentShared}, 0},
      {"the maker note's pointer into the thumbnail",
       {.Broken = B::bNoteInThumbnail},
       0,
       "",
       0,
       "",
       ctEXIFValuesOnPictureLeftOut,
       "MakerNotes"},
      {"a GPS directory whose last entry is of type 14", {}, 0, "", 0, gps14, ctEXIFValuesUnknownTypeLeftOut},
      // An UNDEFINED value lying on the directory that names it is the one
      // astray, never that directory.
      {"the maker note's pointer into IFD0's date, the note over the EXIF directory",
       {.Broken = B::bNoteOverExif},
       0,
       "MakerNotes",
       ctEXIFValuesAstrayLeftOut},
      {"IFD0's description one byte into the orientation, turned",
       {.Orientation = 6, .Broken = B::bDescriptionIntoOrientation, .Place = TPlace::pMiddle},
       ctEXIFPicturesLeftOut},
  };
  const char* placeNames[] = {"first", "in the middle", "last"};
  for (const TPlace place : {TPlace::pFirst, TPlace::pMiddle, TPlace::pLast}) {
    const std::string where = std::string(", ") + placeNames[int(place)];
    // Entries that tell what the road writes already stay as they are; a
    // crop leaves the sizes under another value as stored, named.
    cases.push_back({"IFD0's print-matching value over the EXIF sizes" + where,
                     {.Broken = B::bPrintOverSizes, .Place = place},
                     0,
                     "",
                     0,
                     "",
                     ctEXIFValuesKeptLeftOut});
    cases.push_back({"IFD0's description one byte into the orientation" + where,
                     {.Broken = B::bDescriptionIntoOrientation, .Place = place},
                     0});
    // An entry of a type no reader knows goes alone, and only where the
    // block changes around it; the IFD type's is kept.
    const char* dirNames[] = {"IFD0", "the EXIF directory", "GPS", "the interoperability directory"};
    for (const uint16_t type : {0, 13, 14, 255})
      for (int in = 0; in < 4; ++in)
        cases.push_back({"an entry of type " + std::to_string(type) + " in " + dirNames[in] + where,
                         {.OddType = type, .OddIn = in, .Place = place},
                         0,
                         "",
                         0,
                         "",
                         type == 13 ? 0 : ctEXIFValuesUnknownTypeLeftOut});
  }
  const int32_t drops[] = {ctEXIFThumbnailLeftOut,    ctEXIFDirectoryLeftOut,       ctEXIFValuesLeftOut,
                           ctEXIFPicturesLeftOut,     ctEXIFNotTrueLeftOut,         ctEXIFDirectoryDamagedLeftOut,
                           ctEXIFValuesAstrayLeftOut, ctEXIFValuesOnPictureLeftOut, ctEXIFValuesUnknownTypeLeftOut,
                           ctEXIFValuesKeptLeftOut};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const String source = Dir.File("stored" + std::to_string(n++) + ".jpg");
    exiftest::WriteFile(source, c.File.empty() ? Photo(StoredCamera(c.Stored)) : exiftest::ReadFile(c.File));
    const std::vector<std::string> before = ExiftoolLines(source);
    const std::string lost = c.Lost;
    // exiftool reads no further in a directory than an entry of a type it
    // does not know: not to the map datum where that entry stands before it
    // in the GPS directory, or before the GPS pointer in IFD0.
    const bool odd = c.Stored.OddIn >= 0 && c.Stored.OddType != 13;
    const bool hidden = odd && (c.Stored.OddIn == 0 || c.Stored.OddIn == 2) && c.Stored.Place != TPlace::pLast;
    if (lost != "EXIF:GPS" && c.File.empty() && !hidden) {
      ASSERT_EQ(ValueIn(before, "EXIF", "GPSMapDatum"), "WGS-84");
    }
    // Once a crop took that entry out, exiftool reads on: the warnings of
    // the camera without it.
    std::vector<std::string> unhidden;
    if (odd) {
      TStored without = c.Stored;
      without.OddIn = -1;
      const String plain = Dir.File("stored" + std::to_string(n++) + ".jpg");
      exiftest::WriteFile(plain, Photo(StoredCamera(without)));
      unhidden = ExiftoolLines(plain);
    }
    for (const int road : {0, 1, 2}) {
      SCOPED_TRACE(road == 0 ? "plain" : road == 1 ? "re-encoding crop" : "lossless crop");
      const String out = Dir.File("stored" + std::to_string(n++) + ".jpg");
      if (road == 0) {
        TConvertSwitches switches;
        switches.AskOverwrite = false;
        ASSERT_TRUE(Road->ConvertFile(MakeConvertJob(ofJPEG, TIOParas(), TOptionsInfo(), switches), source, out, false,
                                      nullptr, nullptr));
        ASSERT_EQ(LastKind, crNewFile) << LastStatus;
      } else {
        Crop(source, out, road == 2);
      }
      const std::string cropLost = road == 0 ? "" : c.CropLost;
      const auto gone = [&](const std::string& Group) {
        return (!lost.empty() && Group.rfind(lost, 0) == 0) || (!cropLost.empty() && Group.rfind(cropLost, 0) == 0);
      };
      for (const int32_t slot : drops)
        EXPECT_EQ(LastStatus.find(ConvertRunText(slot)) != String::npos, (road == 0 && slot == c.Named) ||
                                                                             (!lost.empty() && slot == c.LostAs) ||
                                                                             (road != 0 && slot == c.CropNamed))
            << LastStatus;
      const std::vector<std::string> after = ExiftoolLines(out);
      const int64_t shift = ExifMoved(source, out);
      for (const std::string& line : after) EXPECT_FALSE(gone(GroupOf(line))) << "not gone: " << line;
      const bool crop = road != 0, turned = c.Stored.Orientation != 1, real = !c.File.empty();
      const bool thumbnailGoes = crop || turned || c.Named == ctEXIFThumbnailLeftOut;
      for (const std::string& line : before) {
        const std::string group = GroupOf(line), tag = TagOf(line);
        if ((group.rfind("EXIF", 0) != 0 && group.rfind("MakerNotes", 0) != 0) || gone(group)) continue;
        if ((thumbnailGoes && group == "EXIF:IFD1") || ((crop || turned) && PictureTag(tag))) continue;
        const bool size =
            tag == "ImageWidth" || tag == "ImageHeight" || tag == "ExifImageWidth" || tag == "ExifImageHeight";
        // The real photo's sizes are its camera's, not the picture's.
        if ((size && (crop || turned || real)) || (tag == "Orientation" && turned)) continue;
        EXPECT_NE(std::find(after.begin(), after.end(), Moved(line, shift)), after.end())
            << "lost or changed: " << line;
      }
      for (const std::string& line : after)
        if (TagOf(line) == "Warning" && ValueOf(line) != c.Warns &&
            std::find(unhidden.begin(), unhidden.end(), line) == unhidden.end()) {
          EXPECT_NE(std::find(before.begin(), before.end(), line), before.end()) << "new: " << line;
        }
      if (crop && !real) {
        // Sizes under another value tell the source's, named.
        const bool kept = c.Stored.Broken == B::bPrintOverSizes;
        for (const char* tag : {"ImageWidth", "ImageHeight"})
          EXPECT_EQ(ValueIn(after, "EXIF", tag), std::to_string(kCrop)) << tag;
        EXPECT_EQ(ValueIn(after, "EXIF", "ExifImageWidth"), std::to_string(kept ? kW : kCrop));
        EXPECT_EQ(ValueIn(after, "EXIF", "ExifImageHeight"), std::to_string(kept ? kH : kCrop));
      }
    }
  }
}

// The EXIF APP1 segments of the goexif camera samples (whole ones only),
// each by its file's name: the samples hold their EXIF data alone.
std::vector<std::pair<std::string, String>> CameraSegments() {
  std::vector<std::string> files{std::string(kGoexifDir) + "/sample1.jpg"};
  for (const auto& entry : std::filesystem::directory_iterator(std::string(kGoexifDir) + "/samples"))
    if (entry.path().extension() == ".jpg") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  std::vector<std::pair<std::string, String>> segments;
  for (const std::string& file : files) {
    const String payload = ExifPayload(exiftest::ReadFile(file));
    if (!payload.empty()) segments.emplace_back(std::filesystem::path(file).filename().string(), payload);
  }
  return segments;
}

// exiftool's lines (as ExiftoolLines) of several files in one run, by file.
std::map<std::string, std::vector<std::string>> ExiftoolLinesOf(const std::vector<std::string>& Paths) {
  std::vector<std::string> argv{"exiftool", "-a", "-u", "-G0:1", "-s", "-n", "-all", "-validate", "-warning"};
  argv.insert(argv.end(), Paths.begin(), Paths.end());
  std::map<std::string, std::vector<std::string>> lines;
  std::istringstream text(ToolText(argv));
  std::vector<std::string>* file = Paths.size() == 1 ? &lines[Paths[0]] : nullptr;
  for (std::string line; std::getline(text, line);) {
    if (line.rfind("======== ", 0) == 0)
      file = &lines[line.substr(9)];
    else if (file != nullptr && line.rfind("[", 0) == 0)
      file->push_back(line);
  }
  return lines;
}

bool MakerNoteLine(const std::string& Line) { return GroupOf(Line).rfind("MakerNotes", 0) == 0; }

// Every camera sample's EXIF block in the photo, through a plain conversion
// (the picture turned upright by its orientation) and both crop roads:
// exiftool reads every maker-note tag with its value as in the source, but
// the previews a crop drops; no warning it did not give the source; a drop
// of EXIF data named in the row where a tag of the source went, and only
// there.
TEST_F(PipelineXcheckCropMetadata, EveryCameraKeepsItsMakerNote) {
  IE_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl");
  IE_REQUIRE_TOOL("jpegtran", "libjpeg-turbo-progs");
  REQUIRE_FIXTURE(std::string(kGoexifDir) + "/samples", "golang-github-rwcarlsen-goexif-dev");
  const std::vector<std::pair<std::string, String>> cameras = CameraSegments();
  ASSERT_GE(cameras.size(), 50u);
  enum TRoad { rPlain, rCrop, rLosslessCrop };
  const char* roadNames[] = {"plain", "re-encoding crop", "lossless crop"};
  struct TRun {
    size_t Camera;
    TRoad Road;
    String Out, Status;
  };
  std::vector<TRun> runs;
  std::vector<std::string> sources, outs;
  for (size_t k = 0; k < cameras.size(); ++k) {
    SCOPED_TRACE(cameras[k].first);
    const String source = Dir.File("camera" + std::to_string(k) + ".jpg");
    exiftest::WriteFile(source, Photo(exiftest::Segment(0xE1, cameras[k].second)));
    sources.push_back(source);
    for (const TRoad road : {rPlain, rCrop, rLosslessCrop}) {
      const String out = Dir.File("camera" + std::to_string(k) + "-" + std::to_string(int(road)) + ".jpg");
      if (road == rPlain) {
        TConvertSwitches switches;
        switches.AskOverwrite = false;
        ASSERT_TRUE(Road->ConvertFile(MakeConvertJob(ofJPEG, TIOParas(), TOptionsInfo(), switches), source, out, false,
                                      nullptr, nullptr));
        ASSERT_EQ(LastKind, crNewFile) << LastStatus;
      } else {
        Crop(source, out, road == rLosslessCrop);
      }
      runs.push_back({k, road, out, LastStatus});
      outs.push_back(out);
    }
  }
  std::map<std::string, std::vector<std::string>> read = ExiftoolLinesOf(sources);
  for (auto& [path, lines] : ExiftoolLinesOf(outs)) read[path] = std::move(lines);
  int32_t notes = 0;
  for (const TRun& run : runs) {
    SCOPED_TRACE(cameras[run.Camera].first + ", " + roadNames[run.Road]);
    const std::vector<std::string>& before = read[sources[run.Camera]];
    const std::vector<std::string>& after = read[run.Out];
    ASSERT_FALSE(after.empty());
    const bool crop = run.Road != rPlain;
    const int64_t shift = ExifMoved(sources[run.Camera], run.Out);
    const auto has = [](const std::vector<std::string>& Lines, const std::string& Line) {
      return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
    };
    // A crop changes the picture, and so does the plain road that turns it:
    // the thumbnail and the previews go with the picture they show.
    const std::string orientation = ValueIn(before, "EXIF", "Orientation");
    const bool turned = orientation >= "2" && orientation <= "8", changed = crop || turned;
    std::set<std::string> tagsAfter;
    for (const std::string& line : after) tagsAfter.insert(GroupOf(line) + ":" + TagOf(line));
    bool noteKept = false, lost = false;
    for (const std::string& line : before) {
      const std::string tag = TagOf(line), group = GroupOf(line);
      const bool dropped = changed && (PictureTag(tag) || group == "EXIF:IFD1");
      if (MakerNoteLine(line) && !dropped) {
        EXPECT_TRUE(has(after, Moved(line, shift))) << "lost or changed: " << line;
        noteKept = true;
      }
      if ((group.rfind("EXIF", 0) == 0 || MakerNoteLine(line)) && !dropped)
        lost = lost || !tagsAfter.count(group + ":" + tag);
    }
    notes += noteKept ? 1 : 0;
    for (const std::string& line : after) {
      if (MakerNoteLine(line) && !has(before, Moved(line, -shift))) {
        EXPECT_TRUE(changed && PictureTag(TagOf(line))) << "new or changed: " << line;
      }
      if (TagOf(line) == "Warning") {
        EXPECT_TRUE(has(before, line)) << "new: " << line;
      }
    }
    const bool named = run.Status.find(ConvertRunText(ctEXIFValuesLeftOut)) != String::npos ||
                       run.Status.find(ConvertRunText(ctEXIFDirectoryLeftOut)) != String::npos ||
                       run.Status.find(ConvertRunText(ctEXIFThumbnailLeftOut)) != String::npos;
    EXPECT_EQ(named, lost) << run.Status;
    // The plain road and the re-encoding crop turn the picture upright; the
    // lossless one cuts it as stored, its orientation still true.
    const bool across = !crop && orientation >= "5" && orientation <= "8";
    const std::string size = crop ? "120 120" : across ? "375 500" : "500 375";
    EXPECT_EQ(ValueIn(after, "File", "ImageWidth") + " " + ValueIn(after, "File", "ImageHeight"), size);
    if (!orientation.empty()) {
      EXPECT_EQ(ValueIn(after, "EXIF", "Orientation"), run.Road == rLosslessCrop ? orientation : "1");
    }
  }
  EXPECT_GE(notes, 3 * 30) << "maker notes read";
}

// The real JPEGs at hand, by name: the goexif samples, the imaging
// package's photos, the camera photos of testdata/cameras and the photos
// whose metadata was once kept wrongly (testdata/metadata); a sample cut
// after its head (most goexif samples hold their metadata alone) gives its
// head segments, JFIF header and all, to the made photo.
std::vector<std::pair<std::string, String>> RealPhotos() {
  const std::vector<std::string> files = RealJpegFiles(PROJECT_TESTDATA_DIR);
  std::vector<std::pair<std::string, String>> photos;
  for (const std::string& file : files) {
    String bytes = exiftest::ReadFile(file);
    TImgIO io;
    io.LoadFromFile(file);
    if (io.AbortFlag) bytes = Photo(HeadSegments(bytes));
    const std::filesystem::path path(file);
    photos.emplace_back(path.parent_path().filename().string() + "/" + path.filename().string(), bytes);
  }
  return photos;
}

// Whether a JPEG written of a JPEG carries a source's segment of Marker
// and Payload: the EXIF block (the first APP1 that holds one), the ICC
// profile, the APP13 segments, the comments, the JFIF headers and
// extensions, and the Adobe header (which tells how the samples are coded).
bool CarriedSegment(uint8_t Marker, const std::string& Payload, bool& ExifSeen) {
  const auto starts = [&Payload](const std::string& Id) { return Payload.compare(0, Id.size(), Id) == 0; };
  switch (Marker) {
    case 0xE0: return starts(std::string("JFIF\0", 5)) || starts(std::string("JFXX\0", 5));
    case 0xE1: {
      const bool exif = !ExifSeen && starts(std::string("Exif\0", 5));
      ExifSeen = ExifSeen || exif;
      return exif;
    }
    case 0xE2: return starts(std::string("ICC_PROFILE\0", 12));
    case 0xED:
    case 0xFE: return true;
    case 0xEE: return starts("Adobe");
    default: return false;
  }
}

// Jpeg with only the metadata segments a JPEG written of it carries
// (CarriedSegment); Other tells whether any other went.
String CarriedOnly(const String& Jpeg, bool& Other) {
  Other = false;
  bool exif = false;
  size_t at = 2;
  String out = Jpeg.substr(0, at);
  while (at + 4 <= Jpeg.size() && uint8_t(Jpeg[at]) == 0xFF) {
    const uint8_t marker = uint8_t(Jpeg[at + 1]);
    const size_t length = GetBE16(reinterpret_cast<const uint8_t*>(Jpeg.data()) + at + 2);
    if (marker == 0xDA || marker == 0xD9 || length < 2 || at + 2 + length > Jpeg.size()) break;
    const bool metadata = (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
    if (!metadata || CarriedSegment(marker, Jpeg.substr(at + 4, length - 2), exif))
      out += Jpeg.substr(at, 2 + length);
    else
      Other = true;
    at += 2 + length;
  }
  return out + Jpeg.substr(at);
}

// What a real photo tells that a road may lose or change besides what every
// road must and what its row names, each with why.
struct TRealDifference {
  const char* Photo;  // by its folder and name
  const char* Road;   // "plain", "crop" (both) or "any"
  const char* Group;  // exiftool's group, by its start; "": a loss exiftool cannot see
  const char* Tag;    // "" for every tag of the group
  bool Named;         // a loss of EXIF data the row names
  const char* Why;
};

const TRealDifference kRealDifferences[] = {
    // IPTC written after the picture's EOI (a trailer): the roads keep the
    // metadata segments before the picture, not what follows it.
    {"cameras/AFCP.jpg", "any", "IPTC", "", false, "IPTC in the file's trailer"},
    {"cameras/FotoStation.jpg", "any", "IPTC", "", false, "IPTC in the file's trailer"},
    {"cameras/FotoStation.jpg", "any", "FotoStation", "", false, "a maker's record in the file's trailer"},
    {"cameras/PhotoMechanic.jpg", "any", "PhotoMechanic", "", false, "a maker's record in the file's trailer"},
    // The interoperability directory a photo manager's copy points to lies
    // over IFD1 with entries of no type, and IFD1 starts with one: both go,
    // named, and exiftool reads the tags of neither in the source either.
    {"metadata/d70_interop_over_ifd1.jpg", "any", "", "", true, "entries exiftool does not read"},
    // The GPS map datum of type 14 goes where the block changes; exiftool
    // does not read it in the source.
    {"metadata/gps_last_entry_type14.jpg", "crop", "", "", true, "an entry exiftool does not read"},
};

// Every real JPEG at hand through a plain copy and both crop roads without a
// print size: exiftool reads every tag of every group of the source in the
// file with its value (the ICC profile and the comment among them; not the
// file's own, composite or tool's lines), but those the road must change:
// the picture's own sizes (IFD0 and ExifIFD), made the picture's; offsets,
// each moved as far as the EXIF block moved in the file; where the picture
// was turned upright, its orientation (1); where it was turned or cropped,
// every thumbnail and preview; where it was coded anew, the Adobe header.
// Where the source had no JFIF header, the file has none or one that tells
// none. Any other tag lost or changed is one the row names, by its kind
// alone: of the EXIF block (or its maker note) where the row names a loss
// of EXIF data; of a segment no JPEG written carries (XMP, a maker's record
// in a segment of its own) where it names those; of an APP13 segment that
// is no resource list where a crop names it. No tag is new, no warning
// either; each name has its cause, and nothing else is named.
TEST_F(PipelineXcheckCropMetadata, EveryRealPhotoReadsAsItsSourceOnEveryRoad) {
  IE_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl");
  IE_REQUIRE_TOOL("jpegtran", "libjpeg-turbo-progs");
  REQUIRE_FIXTURE(std::string(kGoexifDir) + "/samples", "golang-github-rwcarlsen-goexif-dev");
  REQUIRE_FIXTURE(std::string(kImagingDir), "golang-github-disintegration-imaging-dev");
  const std::vector<std::pair<std::string, String>> photos = RealPhotos();
  ASSERT_GE(photos.size(), 100u);
  enum TRoad { rPlain, rCrop, rLosslessCrop };
  const char* roadNames[] = {"plain", "re-encoding crop", "lossless crop"};
  struct TRun {
    size_t Photo;
    TRoad Road;
    String Out, Status;
  };
  std::vector<TRun> runs;
  std::vector<std::string> sources, carried, outs;
  std::vector<bool> others;
  for (size_t k = 0; k < photos.size(); ++k) {
    SCOPED_TRACE(photos[k].first);
    sources.push_back(Dir.File("real" + std::to_string(k) + ".jpg"));
    exiftest::WriteFile(sources.back(), photos[k].second);
    bool other = false;
    carried.push_back(Dir.File("carried" + std::to_string(k) + ".jpg"));
    exiftest::WriteFile(carried.back(), CarriedOnly(photos[k].second, other));
    others.push_back(other);
    // Small enough for the smallest photo (some are cut down to a few pixels).
    TImgIO io;
    io.LoadFromFile(sources.back());
    const int32_t size = std::max(1, std::min({kCrop, io.IEBitmap()->Width() / 2, io.IEBitmap()->Height() / 2}));
    for (const TRoad road : {rPlain, rCrop, rLosslessCrop}) {
      const String out = Dir.File("real" + std::to_string(k) + "-" + std::to_string(int(road)) + ".jpg");
      if (road == rPlain) {
        TConvertSwitches switches;
        switches.AskOverwrite = false;
        ASSERT_TRUE(Road->ConvertFile(MakeConvertJob(ofJPEG, TIOParas(), TOptionsInfo(), switches), sources.back(), out,
                                      false, nullptr, nullptr));
        ASSERT_EQ(LastKind, crNewFile) << LastStatus;
      } else {
        Crop(sources.back(), out, road == rLosslessCrop, size);
      }
      runs.push_back({k, road, out, LastStatus});
      outs.push_back(out);
    }
  }
  std::vector<std::string> all = sources;
  all.insert(all.end(), carried.begin(), carried.end());
  all.insert(all.end(), outs.begin(), outs.end());
  std::map<std::string, std::vector<std::string>> read = ExiftoolLinesOf(all);
  const auto family = [](const std::string& Line) {
    const std::string group = GroupOf(Line);
    return group.substr(0, group.find(':'));
  };
  // Every group of the file's metadata: not the file's own lines but its
  // comment, nor the composite tags made of others, nor the tool's.
  const auto compared = [&](const std::string& Line) {
    const std::string f = family(Line);
    return f == "File" ? TagOf(Line) == "Comment" : f != "Composite" && f != "ExifTool" && !f.empty();
  };
  const auto exifFamily = [&](const std::string& Line) {
    const std::string f = family(Line);
    return f == "EXIF" || f == "MakerNotes" || f == "PrintIM";
  };
  const std::vector<std::string> noneTold = {"JFIFVersion: 1 1", "ResolutionUnit: 0", "XResolution: 1",
                                             "YResolution: 1"};
  const int32_t exifDrops[] = {ctEXIFLeftOut,
                               ctEXIFThumbnailLeftOut,
                               ctEXIFDirectoryLeftOut,
                               ctEXIFValuesLeftOut,
                               ctEXIFDirectoryDamagedLeftOut,
                               ctEXIFValuesAstrayLeftOut,
                               ctEXIFValuesOnPictureLeftOut,
                               ctEXIFValuesUnknownTypeLeftOut,
                               ctEXIFValuesKeptLeftOut,
                               ctEXIFNotTrueLeftOut,
                               ctEXIFCutLeftOut};
  for (const TRun& run : runs) {
    const std::string& name = photos[run.Photo].first;
    SCOPED_TRACE(name + ", " + roadNames[run.Road]);
    const std::vector<std::string>& before = read[sources[run.Photo]];
    const std::vector<std::string>& after = read[run.Out];
    ASSERT_FALSE(after.empty());
    // What exiftool reads of the segments a JPEG written carries.
    const std::vector<std::string>& carriedLines = read[carried[run.Photo]];
    const int64_t carriedShift = ExifMoved(sources[run.Photo], carried[run.Photo]);
    const auto ofCarried = [&](const std::string& Line) {
      return std::find(carriedLines.begin(), carriedLines.end(), Moved(Line, carriedShift)) != carriedLines.end();
    };
    const bool crop = run.Road != rPlain, recoded = run.Road != rLosslessCrop;
    const int64_t shift = ExifMoved(sources[run.Photo], run.Out);
    const std::string orientation = ValueIn(before, "EXIF", "Orientation");
    const bool turned = run.Road != rLosslessCrop && orientation >= "2" && orientation <= "8";
    const bool changed = crop || turned;
    const bool jfif = !ValueIn(before, "JFIF", "JFIFVersion").empty();
    const auto named = [&run](int32_t Slot) { return run.Status.find(ConvertRunText(Slot)) != String::npos; };
    bool exifNamed = false;
    for (const int32_t slot : exifDrops) exifNamed = exifNamed || named(slot);
    const auto onRoad = [&](const TRealDifference& D) {
      return name == D.Photo && (std::string(D.Road) == "any" || std::string(D.Road) == (crop ? "crop" : "plain"));
    };
    bool exifLost = false;  // an EXIF loss the row must name
    for (const TRealDifference& d : kRealDifferences) exifLost = exifLost || (onRoad(d) && !*d.Group && d.Named);
    const auto listed = [&](const std::string& Line) {
      for (const TRealDifference& d : kRealDifferences)
        if (onRoad(d) && *d.Group && GroupOf(Line).rfind(d.Group, 0) == 0 && (*d.Tag == '\0' || TagOf(Line) == d.Tag))
          return true;
      return false;
    };
    // What the road must change, and what it changes it to ("" where the
    // tag may go or take any value).
    const auto changes = [&](const std::string& Line, std::string& To) {
      const std::string tag = TagOf(Line), group = GroupOf(Line);
      const bool own = group == "EXIF:IFD0" || group == "EXIF:ExifIFD";
      const bool size =
          tag == "ImageWidth" || tag == "ImageHeight" || tag == "ExifImageWidth" || tag == "ExifImageHeight";
      To.clear();
      if (own && !crop && (tag == "ImageWidth" || tag == "ExifImageWidth")) To = ValueIn(after, "File", "ImageWidth");
      if (own && !crop && (tag == "ImageHeight" || tag == "ExifImageHeight"))
        To = ValueIn(after, "File", "ImageHeight");
      if (turned && own && tag == "Orientation") To = "1";
      return !To.empty() || (own && size && crop) || (changed && (PictureTag(tag) || group == "EXIF:IFD1")) ||
             (recoded && family(Line) == "APP14") ||
             (!jfif && group == "JFIF" &&
              std::find(noneTold.begin(), noneTold.end(), tag + ": " + ValueOf(Line)) != noneTold.end());
    };
    // Why a tag of the source may be lost or changed unless the road must:
    // the row names a loss of its kind.
    bool otherLost = false, app13Lost = false;
    std::string unnamed;
    const auto excused = [&](const std::string& Line) {
      if (listed(Line)) return true;
      if (!ofCarried(Line)) {
        otherLost = true;
        return named(ctSegmentsLeftOut);
      }
      // A changed picture's JFIF header tells the resolution the reader
      // took, of the last header, where later ones go.
      if (changed && family(Line) == "JFIF") return named(ctJFIFExtrasLeftOut);
      if (crop && family(Line) == "APP13") {
        app13Lost = true;
        return named(ctAPP13LeftOut);
      }
      if (exifFamily(Line)) {
        exifLost = true;
        return exifNamed;
      }
      return false;
    };
    std::set<std::string> tagsAfter, tagsBefore;
    for (const std::string& line : after) tagsAfter.insert(GroupOf(line) + ":" + TagOf(line));
    for (const std::string& line : before) tagsBefore.insert(GroupOf(line) + ":" + TagOf(line));
    for (const std::string& line : before) {
      std::string to;
      if (!compared(line)) continue;
      if (changes(line, to)) {
        if (!to.empty()) {
          EXPECT_EQ(ValueIn(after, GroupOf(line), TagOf(line)), to) << line;
        }
        continue;
      }
      const bool kept = std::find(after.begin(), after.end(), Moved(line, shift)) != after.end();
      if (!kept && !excused(line))
        unnamed += (tagsAfter.count(GroupOf(line) + ":" + TagOf(line)) ? "changed: " : "lost: ") + line + "\n";
    }
    EXPECT_EQ(unnamed, "") << run.Status;
    // No tag is new (a value changed is told above), no warning either.
    for (const std::string& line : after) {
      std::string to;
      const bool fresh = TagOf(line) == "Warning"
                             ? std::find(before.begin(), before.end(), Moved(line, -shift)) == before.end()
                             : !tagsBefore.count(GroupOf(line) + ":" + TagOf(line));
      if ((compared(line) || TagOf(line) == "Warning") && !listed(line) && fresh) {
        EXPECT_TRUE(compared(line) && changes(line, to)) << "new: " << line;
      }
    }
    // Each name has its cause.
    EXPECT_EQ(exifNamed, exifLost) << run.Status;
    EXPECT_EQ(named(ctSegmentsLeftOut), bool(others[run.Photo])) << run.Status;
    EXPECT_TRUE(named(ctSegmentsLeftOut) || !otherLost) << run.Status;
    EXPECT_EQ(named(ctAPP13LeftOut), app13Lost) << run.Status;
    // Nothing else is named but the pictures a plain copy turned lost and
    // the JFIF thumbnails and extensions of a changed picture.
    std::set<String> allowed{ConvertRunText(ctSegmentsLeftOut), ConvertRunText(ctAPP13LeftOut)};
    for (const int32_t slot : exifDrops) allowed.insert(ConvertRunText(slot));
    if (turned && !crop) allowed.insert(ConvertRunText(ctEXIFPicturesLeftOut));
    if (changed) allowed.insert(ConvertRunText(ctJFIFExtrasLeftOut));
    const String done = std::to_string(ctDone) + "; ";
    String rest = run.Status == std::to_string(ctDone) ? String() : run.Status;
    if (!rest.empty()) {
      ASSERT_EQ(rest.rfind(done, 0), 0u) << run.Status;
      rest = rest.substr(done.size());
      for (size_t from = 0; from <= rest.size();) {
        const size_t to = std::min(rest.find("; ", from), rest.size());
        EXPECT_TRUE(allowed.count(rest.substr(from, to - from))) << rest.substr(from, to - from);
        from = to + 2;
      }
    }
  }
}

// A camera's EXIF payload with the four bytes at TIFF offset At set to
// Value, in the block's byte order.
String WithLinkAt(String Payload, size_t At, uint32_t Value) {
  const exiftest::TOrder o{Payload[6] == 'M'};
  Payload.replace(6 + At, 4, o.U32(Value));
  return Payload;
}

// Where a camera's EXIF pointer's value, its EXIF directory's next link and
// IFD0's lie, and where its print-matching value starts; 0 for what it
// lacks.
struct TCameraLinks {
  size_t Pointer = 0, NextLink = 0, Ifd0Link = 0;
  uint32_t PrintIM = 0;
};

TCameraLinks CameraLinks(const String& Payload) {
  const auto* tiff = reinterpret_cast<const uint8_t*>(Payload.data()) + 6;
  const bool little = tiff[0] == 'I';
  const auto u16 = [&](size_t At) { return GetOrdered16(tiff + At, little); };
  const auto u32 = [&](size_t At) { return GetOrdered32(tiff + At, little); };
  TCameraLinks links;
  const size_t ifd0 = u32(4);
  links.Ifd0Link = ifd0 + 2 + 12 * size_t(u16(ifd0));
  for (size_t e = ifd0 + 2; e < links.Ifd0Link; e += 12) {
    if (u16(e) == 0x8769) links.Pointer = e + 8;
    if (u16(e) == 0xC4A5 && u32(e + 4) > 16) links.PrintIM = u32(e + 8);
  }
  if (links.Pointer != 0) links.NextLink = u32(links.Pointer) + 2 + 12 * size_t(u16(u32(links.Pointer)));
  return links;
}

// Cameras whose EXIF directory's next link (which no reader follows) or
// IFD0's points onto the TIFF header or into IFD0's print-matching value, or
// whose EXIF pointer points onto the header (exiftool finds no directory
// there), on every road: exiftool reads every EXIF and maker-note tag of the
// source with its value, but the sizes, the orientation, the resolution and
// what goes with a changed picture; no warning it did not give the source;
// the row names the pointer's loss, and the thumbnail's where a copy would
// have kept it, and nothing else.
TEST_F(PipelineXcheckCropMetadata, ALinkOntoTheHeaderOrIntoAValueCostsNoTagOfTheSource) {
  IE_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl");
  IE_REQUIRE_TOOL("jpegtran", "libjpeg-turbo-progs");
  REQUIRE_FIXTURE(std::string(kGoexifDir) + "/samples", "golang-github-rwcarlsen-goexif-dev");
  enum TRoad { rPlain, rCrop, rLosslessCrop };
  struct TRun {
    std::string Name, Source, Out;
    TRoad Road;
    int32_t Named;  // the row's text of what goes, 0 for none
    String Status;
  };
  std::vector<TRun> runs;
  std::vector<std::string> paths;
  int n = 0;
  for (const auto& [camera, payload] : CameraSegments()) {
    const TCameraLinks links = CameraLinks(payload);
    if (links.PrintIM == 0 || links.Pointer == 0) continue;
    const struct {
      const char* Name;
      size_t At;
      uint32_t To;
      int32_t Named;
    } variants[] = {{"the EXIF directory's next link onto the header", links.NextLink, 3, 0},
                    {"the EXIF directory's next link into PrintIM", links.NextLink, links.PrintIM + 8, 0},
                    {"IFD0's next link onto the header", links.Ifd0Link, 3, ctEXIFThumbnailLeftOut},
                    {"IFD0's next link into PrintIM", links.Ifd0Link, links.PrintIM + 8, ctEXIFThumbnailLeftOut},
                    {"the EXIF pointer onto the header", links.Pointer, 5, ctEXIFDirectoryLeftOut}};
    for (const auto& v : variants) {
      const std::string name = camera + ", " + v.Name;
      SCOPED_TRACE(name);
      const String source = Dir.File("linked" + std::to_string(n++) + ".jpg");
      exiftest::WriteFile(source, Photo(exiftest::Segment(0xE1, WithLinkAt(payload, v.At, v.To))));
      paths.push_back(source);
      for (const TRoad road : {rPlain, rCrop, rLosslessCrop}) {
        const String out = Dir.File("linked" + std::to_string(n++) + ".jpg");
        if (road == rPlain) {
          TConvertSwitches switches;
          switches.AskOverwrite = false;
          ASSERT_TRUE(Road->ConvertFile(MakeConvertJob(ofJPEG, TIOParas(), TOptionsInfo(), switches), source, out,
                                        false, nullptr, nullptr));
          ASSERT_EQ(LastKind, crNewFile) << LastStatus;
        } else {
          Crop(source, out, road == rLosslessCrop);
        }
        runs.push_back({name, source, out, road, v.Named, LastStatus});
        paths.push_back(out);
      }
    }
  }
  ASSERT_GE(runs.size(), 5u * 3 * 8) << "cameras with a print-matching value";
  const std::map<std::string, std::vector<std::string>> read = ExiftoolLinesOf(paths);
  const char* roadNames[] = {"plain", "re-encoding crop", "lossless crop"};
  // What every road may change: sizes and orientation; none sets a resolution.
  const std::set<std::string> rewritten{"ImageWidth", "ImageHeight", "ExifImageWidth", "ExifImageHeight",
                                        "Orientation"};
  for (const TRun& run : runs) {
    SCOPED_TRACE(run.Name + ", " + roadNames[run.Road]);
    const std::vector<std::string>& before = read.at(run.Source);
    const std::vector<std::string>& after = read.at(run.Out);
    ASSERT_FALSE(after.empty());
    const std::string orientation = ValueIn(before, "EXIF", "Orientation");
    const bool changed = run.Road != rPlain || (orientation >= "2" && orientation <= "8");
    const int64_t shift = ExifMoved(run.Source, run.Out);
    const auto has = [](const std::vector<std::string>& Lines, const std::string& Line) {
      return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
    };
    for (const std::string& line : before) {
      const std::string group = GroupOf(line), tag = TagOf(line);
      if (group.rfind("EXIF", 0) != 0 && group.rfind("MakerNotes", 0) != 0) continue;
      if (rewritten.count(tag) || (changed && (PictureTag(tag) || group == "EXIF:IFD1"))) continue;
      EXPECT_TRUE(has(after, Moved(line, shift))) << "lost or changed: " << line;
    }
    for (const std::string& line : after)
      if (TagOf(line) == "Warning") {
        EXPECT_TRUE(has(before, Moved(line, -shift))) << "new: " << line;
      }
    const auto named = [&run](int32_t Slot) { return run.Status.find(ConvertRunText(Slot)) != String::npos; };
    EXPECT_EQ(named(ctEXIFDirectoryLeftOut), run.Named == ctEXIFDirectoryLeftOut) << run.Status;
    EXPECT_EQ(named(ctEXIFThumbnailLeftOut), run.Named == ctEXIFThumbnailLeftOut && !changed) << run.Status;
    EXPECT_FALSE(named(ctEXIFValuesLeftOut)) << run.Status;
  }
}

}  // namespace
