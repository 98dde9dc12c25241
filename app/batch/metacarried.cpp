#include "app/batch/metacarried.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "imaging/io/codecs/tiff/ietiffwrite.h"
#include "imaging/io/contract/ieformatcode.h"
#include "imaging/io/contract/ieparams.h"
#include "imaging/model/containers/ieifd.h"
#include "imaging/model/containers/iephotoshop.h"
#include "platform/rtl/byteorder.h"
#include "platform/rtl/streams.h"

namespace {

constexpr std::string_view kExif("Exif\0", 5);
constexpr std::string_view kXmp("http://ns.adobe.com/xap/1.0/\0", 29);
constexpr std::string_view kXmpExtension("http://ns.adobe.com/xmp/extension/\0", 35);
constexpr std::string_view kICC("ICC_PROFILE\0", 12);
constexpr std::string_view kJFIF("JFIF\0", 5);
// A JFIF header without a thumbnail.
constexpr size_t kJFIFHeaderSize = 14;

constexpr uint16_t kExifIFD = 34665, kGPSIFD = 34853, kInteropIFD = 40965, kMakerNote = 37500;

// The tags of an EXIF block's first directory a TIFF output writes: those of
// the record, and those it writes for the picture itself.
constexpr uint16_t kMainCarried[] = {254, 256, 257, 258, 259,   262,      270,   271,   272,   273,   274,
                                     277, 278, 279, 282, 283,   284,      296,   305,   306,   315,   318,
                                     319, 529, 531, 532, 33432, kExifIFD, 40091, 40092, 40093, 40094, 40095};
// And those of its EXIF directory.
constexpr uint16_t kSubCarried[] = {33434, 33437, 34850, 34855, 36864, 36867, 36868, 37122,     37377,
                                    37378, 37379, 37380, 37381, 37382, 37383, 37384, 37385,     37386,
                                    37510, 37520, 37521, 37522, 40960, 40961, 40962, 40963,     40964,
                                    41486, 41487, 41488, 41493, 41495, 41728, 41729, kMakerNote};

template <size_t N>
bool Among(const uint16_t (&Tags)[N], uint16_t Tag) {
  return std::find(std::begin(Tags), std::end(Tags), Tag) != std::end(Tags);
}

std::string_view Payload(const TIEMarkerList& Markers, int32_t i) {
  return {reinterpret_cast<const char*>(Markers.MarkerData(i)), size_t(Markers.MarkerLength(i))};
}

// Directory Page of the chain at Offset (0: none).
TIEIFDReader Directory(TStream& Stream, bool Little, int64_t Offset, int32_t Page = 0) {
  TIEIFDReader r;
  r.LittleEndian = Little ? 1 : 0;
  r.Stream = &Stream;
  int32_t pages = 0;
  if (Offset > 0 && !IEIFDLoad(Page, Offset, r, pages)) r.Entries.clear();
  return r;
}

// Whether the maker note, written again from the record's tag block with its
// offsets made file positions, reads as its camera wrote it: only a bare
// directory of little-endian values, with no maker's header before it, whose
// every entry the block holds with the same values.
bool NoteKept(const TIOParamsVals& P, std::string_view Tiff, const TIEIFDReader& Sub) {
  const int32_t i = IEIFDFindTag(kMakerNote, Sub);
  if (i < 0 || !Sub.LittleEndian) return false;
  TMemoryStream* stream = const_cast<TIOParamsVals&>(P).EXIFMakerNote.Data();
  const std::string_view block(static_cast<const char*>(stream->Memory()), size_t(stream->Size()));
  const TIFDEntry& e = Sub.Entries[size_t(i)];
  if (block.size() < 14 || e.DataPos >= Tiff.size()) return false;
  const std::string_view note = Tiff.substr(e.DataPos);
  const auto u16 = [](std::string_view S, size_t At) {
    return GetLE16(reinterpret_cast<const uint8_t*>(S.data()) + At);
  };
  const auto u32 = [](std::string_view S, size_t At) {
    return GetLE32(reinterpret_cast<const uint8_t*>(S.data()) + At);
  };
  if (note.size() < 2 || u16(note, 0) != u16(block, 0)) return false;
  const size_t n = u16(block, 0);
  if (note.size() < 2 + 12 * n || block.size() < 2 + 12 * n) return false;
  for (size_t k = 0; k < n; ++k) {
    const size_t at = 2 + 12 * k;
    if (note.substr(at, 8) != block.substr(at, 8)) return false;
    const uint64_t bytes = uint64_t(u32(note, at + 4)) * uint64_t(IEIFDTypeSize(u16(note, at + 2)));
    if (bytes <= 4) {
      if (note.substr(at + 8, 4) != block.substr(at + 8, 4)) return false;
      continue;
    }
    const uint64_t from = u32(note, at + 8), to = u32(block, at + 8);
    if (from + bytes > Tiff.size() || to + bytes > block.size()) return false;
    if (Tiff.substr(from, bytes) != block.substr(to, bytes)) return false;
  }
  return true;
}

// The groups of an EXIF block a TIFF output does not carry.
void ExifGroups(const TIOParamsVals& P, std::string_view Block, Set<TIENotCarried>& Out) {
  const std::string_view tiff = Block.substr(6);
  if (tiff.size() < 8 || (tiff.substr(0, 2) != "II" && tiff.substr(0, 2) != "MM")) return;
  const bool little = tiff[0] == 'I';
  const auto* b = reinterpret_cast<const uint8_t*>(tiff.data());
  const int64_t first = little ? GetLE32(b + 4) : GetBE32(b + 4);
  TCustomMemoryStream stream;
  stream.SetPointer(tiff.data(), int64_t(tiff.size()));
  const TIEIFDReader main = Directory(stream, little, first);
  for (const TIFDEntry& e : main.Entries) {
    if (e.Tag == kGPSIFD)
      Out.Include(TIENotCarried::ncGPS);
    else if (!Among(kMainCarried, e.Tag))
      Out.Include(TIENotCarried::ncEXIFTags);
  }
  const int32_t exif = IEIFDFindTag(kExifIFD, main);
  const TIEIFDReader sub = Directory(stream, little, exif >= 0 ? IEIFDScalar(main, kExifIFD, 0) : 0);
  for (const TIFDEntry& e : sub.Entries) {
    if (e.Tag == kInteropIFD)
      Out.Include(TIENotCarried::ncInterop);
    else if (!Among(kSubCarried, e.Tag))
      Out.Include(TIENotCarried::ncEXIFTags);
  }
  if (IEIFDFindTag(kMakerNote, sub) >= 0 && !NoteKept(P, tiff, sub)) Out.Include(TIENotCarried::ncMakerNote);
  if (!Directory(stream, little, first, 1).Entries.empty()) Out.Include(TIENotCarried::ncEXIFThumbnail);
}

void PhotoshopGroups(std::string_view Block, Set<TIENotCarried>& Out) {
  bool iptc = false, other = false;
  const bool list = IEForEachPhotoshopResource(
      Block, [&](const TIEPhotoshopResource& r) { (r.Id == IEPhotoshopIPTC ? iptc : other) = true; });
  if (!list) {
    Out.Include(TIENotCarried::ncSegments);
    return;
  }
  if (iptc) Out.Include(TIENotCarried::ncIPTC);
  if (other) Out.Include(TIENotCarried::ncPhotoshop);
}

// What the source's kept JPEG segments hold, group by group; the EXIF block
// by its parts where Parts is set.
Set<TIENotCarried> SegmentGroups(const TIOParamsVals& P, bool Parts) {
  Set<TIENotCarried> held;
  const TIEMarkerList& m = P.JPEGMarkers;
  for (int32_t i = 0; i < m.Count(); ++i) {
    const std::string_view data = Payload(m, i);
    switch (m.MarkerType(i)) {
      case 0xE1:
        if (data.starts_with(kExif)) {
          held.Include(TIENotCarried::ncEXIF);
          if (Parts) ExifGroups(P, data, held);
        } else if (data.starts_with(kXmp) || data.starts_with(kXmpExtension)) {
          held.Include(TIENotCarried::ncXMP);
        } else {
          held.Include(TIENotCarried::ncSegments);
        }
        break;
      case 0xE2: held.Include(data.starts_with(kICC) ? TIENotCarried::ncICC : TIENotCarried::ncSegments); break;
      case 0xED: PhotoshopGroups(data, held); break;
      case 0xEE: break;  // Adobe's coding of the JPEG's colours, no metadata of the picture
      case 0xFE: held.Include(TIENotCarried::ncComment); break;
      default:
        if (m.MarkerType(i) >= 0xE0 && m.MarkerType(i) <= 0xEF) held.Include(TIENotCarried::ncSegments);
        break;
    }
  }
  // A first APP0 that is more than a JFIF header: a JFIF thumbnail, or a
  // camera's own record in its place.
  const String& app0 = P.JPEGFirstAPP0;
  if (!app0.empty() && (!std::string_view(app0).starts_with(kJFIF) || app0.size() > kJFIFHeaderSize))
    held.Include(TIENotCarried::ncSegments);
  return held;
}

bool ProfileHeld(const TIOParamsVals& P) { return !IETIFFSourceProfile(P).empty(); }

}  // namespace

Set<TIENotCarried> IENotCarried(const TIOParamsVals& P, int32_t FileType) {
  Set<TIENotCarried> out;
  if (FileType == fcTIFF) {
    out = SegmentGroups(P, true);
    // The TIFF writes the record's EXIF set, its IPTC and its profile.
    out.Exclude(TIENotCarried::ncEXIF);
    out.Exclude(TIENotCarried::ncIPTC);
    if (ProfileHeld(P)) out.Exclude(TIENotCarried::ncICC);
  } else if (FileType == fcPNG) {
    out = SegmentGroups(P, false);
    if (P.HasEXIFData) out.Include(TIENotCarried::ncEXIF);
    if (ProfileHeld(P)) out.Include(TIENotCarried::ncICC);
    if (P.IPTCInfo.Count() > 0) out.Include(TIENotCarried::ncIPTC);
    if (!P.XMPPacket.empty()) out.Include(TIENotCarried::ncXMP);
  }
  return out;
}
