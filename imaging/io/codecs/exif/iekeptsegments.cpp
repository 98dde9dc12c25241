#include "imaging/io/codecs/exif/iekeptsegments.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "imaging/io/codecs/exif/ieexifresolution.h"
#include "imaging/io/codecs/exif/iepictures.h"
#include "imaging/io/codecs/jpeg/iejpeg.h"
#include "imaging/io/contract/ieresolution.h"
#include "imaging/model/containers/iemarkers.h"
#include "platform/rtl/byteorder.h"

namespace {

constexpr uint8_t kAPP0 = 0xE0, kAPP1 = 0xE1, kAPP2 = 0xE2, kAPP13 = 0xED, kAPP14 = 0xEE, kCOM = 0xFE;
constexpr uint8_t kSOS = 0xDA, kEOI = 0xD9;
constexpr size_t kICCHeader = 14;               // "ICC_PROFILE", a zero byte, the number and the count
constexpr char kPhotoshop[] = "Photoshop 3.0";  // with its zero byte
// An EXIF block whose first directory holds the YCbCrPositioning (centred)
// readers require of a JPEG's, which IEAddMissingResolution gives the
// resolution.
constexpr std::string_view kResolutionOnly("Exif\0\0MM\0*\0\0\0\x08\0\x01\x02\x13\0\x03\0\0\0\x01\0\x01\0\0\0\0\0\0",
                                           32);
// Resources that embed a picture of the source or a copy of a block written
// elsewhere: the thumbnails (old and new form), the EXIF copies, the XMP.
constexpr uint16_t kDroppedResources[] = {0x0409, 0x040C, 0x0422, 0x0423, 0x0424};
constexpr uint16_t kIptcResource = 0x0404;

std::string_view Payload(const TIEMarkerList& M, int32_t I) {
  return {reinterpret_cast<const char*>(M.MarkerData(I)), size_t(M.MarkerLength(I))};
}

bool StartsWith(std::string_view S, std::string_view Prefix) { return S.substr(0, Prefix.size()) == Prefix; }

void Add(TIEMarkerList& Kept, uint8_t Code, std::string_view Bytes) {
  Kept.AddMarker(Code, Bytes.data(), int32_t(Bytes.size()));
}

void KeepICC(const TIEMarkerList& Source, TIEMarkerList& Kept) {
  std::vector<int32_t> index;
  std::vector<std::string_view> app2;
  for (int32_t i = 0; i < Source.Count(); ++i)
    if (Source.MarkerType(i) == kAPP2) {
      index.push_back(i);
      app2.push_back(Payload(Source, i));
    }
  const std::vector<size_t> chunks = IEJPEGICCChunks(app2);
  if (chunks.empty()) return;
  // The profile's header gives its size: the chunks must add up to it.
  uint64_t joined = 0;
  uint8_t head[4] = {};
  size_t got = 0;
  for (const size_t c : chunks) {
    const std::string_view part = app2[c].substr(kICCHeader);
    for (size_t k = 0; k < part.size() && got < sizeof head; ++k) head[got++] = uint8_t(part[k]);
    joined += part.size();
  }
  if (got < sizeof head || GetBE32(head) != joined) return;
  for (const size_t c : chunks) Add(Kept, kAPP2, Payload(Source, index[c]));
}

// Photoshop's resources without those that embed the source or hold a
// picture; the whole resources before any damage. False when nothing of a
// resource list is left.
bool StripResources(std::string_view Block, std::string& Out) {
  Out.assign(Block.substr(0, sizeof kPhotoshop));
  const bool list = IEForEachPhotoshopResource(Block, [&](const TIEPhotoshopResource& r) {
    const std::string_view data = Block.substr(r.Data, r.Size);
    if (r.Id == kIptcResource) {
      std::string iptc;
      IEIPTCWithoutPictures(data, iptc);
      Out.append(Block.substr(r.Start, r.Data - 4 - r.Start));
      Out += {char(iptc.size() >> 24), char(iptc.size() >> 16), char(iptc.size() >> 8), char(iptc.size())};
      Out += iptc;
      if (iptc.size() & 1) Out += '\0';
    } else if (std::find(std::begin(kDroppedResources), std::end(kDroppedResources), r.Id) ==
                   std::end(kDroppedResources) &&
               !IEHoldsJPEGPicture(data)) {
      Out.append(Block.substr(r.Start, r.Next - r.Start));
    }
  });
  return list && Out.size() > sizeof kPhotoshop;
}

// The resolution resources (ResolutionInfo) of a resource list made to tell
// X x Y dots per inch, 0 leaving a direction as it is: their 16.16 values
// count per inch whatever unit they are shown in, and the units stay. With
// AsRead (X x Y is the resolution the source told) one that tells it
// already stays as it is. One too short for its values, and whatever lies
// from any damage on, keep their bytes; a resolution no 16.16 value holds
// takes the resource out rather than leave it telling another size.
void SetResolutionResources(std::string& Block, int32_t X, int32_t Y, bool AsRead) {
  if (X <= 0 && Y <= 0) return;
  std::vector<TIEPhotoshopResource> found;
  IEForEachPhotoshopResource(Block, [&](const TIEPhotoshopResource& r) {
    if (r.Id != IEPhotoshopResolutionInfo || r.Size < IEPhotoshopResolutionSize) return;
    const auto* values = reinterpret_cast<const uint8_t*>(Block.data() + r.Data);
    if (!AsRead || !IEPhotoshopTells(GetBE32(values) / 65536.0, GetBE32(values + 8) / 65536.0, X, Y))
      found.push_back(r);
  });
  const bool fits = X <= 0xFFFF && Y <= 0xFFFF;
  // From the last: taking one out moves those after it.
  for (auto r = found.rbegin(); r != found.rend(); ++r) {
    if (!fits) {
      Block.erase(r->Start, r->Next - r->Start);
      continue;
    }
    auto* values = reinterpret_cast<uint8_t*>(Block.data() + r->Data);
    if (X > 0) PutBE32(values, uint32_t(X) << 16);      // hRes, then hResUnit and widthUnit
    if (Y > 0) PutBE32(values + 8, uint32_t(Y) << 16);  // vRes, then vResUnit and heightUnit
  }
}

void Name(Set<TIEJPEGLeftOut>* LeftOut, TIEJPEGLeftOut Kind) {
  if (LeftOut != nullptr) LeftOut->Include(Kind);
}

// A block no segment holds is left out whole: a cut one would be damaged.
bool Fits(std::string_view Block, TIEJPEGLeftOut Kind, Set<TIEJPEGLeftOut>* LeftOut) {
  if (Block.size() <= size_t(IEMaxJPEGMarkerPayload)) return true;
  Name(LeftOut, Kind);
  return false;
}

// What the row tells of an EXIF block the patch refused, or of what a kept
// one lost.
constexpr TIEJPEGLeftOut kRefused[] = {TIEJPEGLeftOut::jlEXIFNotTrue, TIEJPEGLeftOut::jlEXIFNotTrue,
                                       TIEJPEGLeftOut::jlEXIFCut, TIEJPEGLeftOut::jlEXIFPictureOnStructure,
                                       TIEJPEGLeftOut::jlEXIFPictureEndUnknown};
constexpr TIEJPEGLeftOut kDropped[] = {
    TIEJPEGLeftOut::jlEXIFThumbnail,       TIEJPEGLeftOut::jlEXIFDirectory,         TIEJPEGLeftOut::jlEXIFValues,
    TIEJPEGLeftOut::jlEXIFPictures,        TIEJPEGLeftOut::jlEXIFDirectoryDamaged,  TIEJPEGLeftOut::jlEXIFValuesAstray,
    TIEJPEGLeftOut::jlEXIFValuesOnPicture, TIEJPEGLeftOut::jlEXIFValuesUnknownType, TIEJPEGLeftOut::jlEXIFValuesKept};

// The EXIF block (Source's marker Exif) made true, unless it cannot be (it
// is cut, a picture on it cannot be cleared), or no segment holds it; what
// it lost as untrue is named.
void KeepEXIF(const TIEMarkerList& Source, int32_t Exif, const TIEEXIFPatch& Patch, TIEMeasureBudget& Budget,
              TIEMarkerList& Kept, Set<TIEJPEGLeftOut>* LeftOut) {
  if (Exif < 0) return;
  std::vector<uint8_t> block(Source.MarkerData(Exif), Source.MarkerData(Exif) + Source.MarkerLength(Exif));
  TIEEXIFPatchOutcome outcome;
  if (!IEPatchEXIFBlock(block, Patch, Budget, &outcome)) return Name(LeftOut, kRefused[size_t(outcome.Refused)]);
  const std::string_view bytes(reinterpret_cast<const char*>(block.data()), block.size());
  if (!Fits(bytes, TIEJPEGLeftOut::jlEXIF, LeftOut)) return;
  Add(Kept, kAPP1, bytes);
  for (const TIEEXIFDropped d : outcome.Dropped) Name(LeftOut, kDropped[size_t(d)]);
  if (outcome.NoResolution) Name(LeftOut, TIEJPEGLeftOut::jlEXIFResolution);
}

// A list cut inside a resource, written right before another list, would be
// read as going on in it: it ends with its last whole resource instead.
void EndWhole(std::string& Block) {
  size_t end = sizeof kPhotoshop;
  IEForEachPhotoshopResource(Block, [&](const TIEPhotoshopResource& r) { end = r.Next; });
  Block.resize(end);
}

// A resource list over as many APP13 segments as it needs, each opening
// with the list's header. A segment ends after the last whole resource it
// has room for; only a resource larger than a segment holds (or damage past
// the last whole one) is split inside, filling each segment, and readers
// join a list that ends inside a resource with the segment after it.
void AddResourceList(TIEMarkerList& Kept, std::string_view Block) {
  constexpr size_t kRoom = size_t(IEMaxJPEGMarkerPayload) - sizeof kPhotoshop;
  std::vector<size_t> ends;  // where whole resources end, then the block's end
  // Where a resource's data ends before its padding byte: a segment ending
  // there reads as a whole list, the padding as the next one's damage.
  std::vector<size_t> padded;
  IEForEachPhotoshopResource(Block, [&](const TIEPhotoshopResource& r) {
    ends.push_back(r.Next);
    if (r.Next > r.Data + r.Size) padded.push_back(r.Data + r.Size);
  });
  ends.push_back(Block.size());
  const std::string_view head = Block.substr(0, sizeof kPhotoshop);
  std::string segment;
  for (size_t from = sizeof kPhotoshop; from < Block.size();) {
    size_t to = std::min(from + kRoom, Block.size());
    const auto whole = std::upper_bound(ends.begin(), ends.end(), to);
    if (whole != ends.begin() && *std::prev(whole) > from)
      to = *std::prev(whole);
    else if (std::binary_search(padded.begin(), padded.end(), to))
      --to;
    segment.assign(head).append(Block.substr(from, to - from));
    Add(Kept, kAPP13, segment);
    from = to;
  }
}

// Every APP13 in its order (editors write one resource list to a segment),
// each on its own; a resource list joined from several segments goes over
// as many again.
void KeepAPP13(const TIEMarkerList& Source, const TIEEXIFPatch& Patch, TIEMarkerList& Kept,
               Set<TIEJPEGLeftOut>* LeftOut) {
  const std::string_view header(kPhotoshop, sizeof kPhotoshop);
  std::vector<std::string> blocks;
  for (int32_t i = 0; i < Source.Count(); ++i) {
    if (Source.MarkerType(i) != kAPP13) continue;
    std::string block;
    if (!Patch.DropThumbnail) {
      block.assign(Payload(Source, i));
    } else if (!StripResources(Payload(Source, i), block)) {
      // One that is no resource list cannot be told free of pictures.
      if (!IEForEachPhotoshopResource(Payload(Source, i), [](const TIEPhotoshopResource&) {}))
        Name(LeftOut, TIEJPEGLeftOut::jlAPP13);
      continue;
    }
    SetResolutionResources(block, Patch.DpiX, Patch.DpiY, Patch.DpiAsRead);
    if (StartsWith(block, header) || Fits(block, TIEJPEGLeftOut::jlIPTC, LeftOut)) blocks.push_back(std::move(block));
  }
  for (size_t k = 0; k < blocks.size(); ++k) {
    if (k + 1 < blocks.size() && StartsWith(blocks[k + 1], header) && IEJPEGPhotoshopRunsOn(blocks[k]))
      EndWhole(blocks[k]);
    if (StartsWith(blocks[k], header) && blocks[k].size() > size_t(IEMaxJPEGMarkerPayload))
      AddResourceList(Kept, blocks[k]);
    else
      Add(Kept, kAPP13, blocks[k]);
  }
}

bool IsJFIF(std::string_view Payload) { return StartsWith(Payload, std::string_view("JFIF\0", 5)); }
bool IsJFXX(std::string_view Payload) { return StartsWith(Payload, std::string_view("JFXX\0", 5)); }
bool IsAdobe(std::string_view Payload) { return StartsWith(Payload, "Adobe"); }

// A JFIF header's payload holds its thumbnail past its 14 bytes of fields.
constexpr size_t kJfifFields = 14;

// The source's JFIF headers (its first APP0 First, then those among its
// markers) and extensions (JFXX), as stored, where the picture keeps its
// geometry. A changed picture keeps none of them: the header written then
// tells the resolution alone, and the thumbnails, the extensions and the
// later headers, which told of the picture before, are named.
void KeepJfif(const TIEMarkerList& Source, std::string_view First, bool Changed, TIEMarkerList& Kept,
              Set<TIEJPEGLeftOut>* LeftOut) {
  std::vector<std::string_view> app0;
  if (IsJFIF(First) || IsJFXX(First)) app0.push_back(First);
  for (int32_t i = 0; i < Source.Count(); ++i)
    if (Source.MarkerType(i) == kAPP0 && (IsJFIF(Payload(Source, i)) || IsJFXX(Payload(Source, i))))
      app0.push_back(Payload(Source, i));
  if (!Changed) {
    for (const std::string_view a : app0) Add(Kept, kAPP0, a);
    return;
  }
  const auto jfif = std::find_if(app0.begin(), app0.end(), IsJFIF);
  const bool extras = app0.size() > 1 || (jfif != app0.end() && jfif->size() > kJfifFields) || jfif == app0.end();
  if (!app0.empty() && extras) Name(LeftOut, TIEJPEGLeftOut::jlJFIFExtras);
}

// A comment of a changed picture without the pictures it holds.
void KeepComment(std::string_view Comment, bool Changed, TIEMeasureBudget& Budget, TIEMarkerList& Kept) {
  if (!Changed) return Add(Kept, kCOM, Comment);
  const std::string text = IEWithoutJPEGPictures(Comment, Budget);
  if (!text.empty() || Comment.empty()) Add(Kept, kCOM, text);
}

// One segment of a JPEG's head, [Start, End) with its marker.
struct TSeg {
  uint8_t Marker;
  size_t Start, End;
};

// The segments before Jpeg's first scan (or its end) and where that starts;
// false when they cannot be walked.
bool HeadSegments(std::string_view Jpeg, std::vector<TSeg>& Segs, size_t& Scan) {
  const auto* p = reinterpret_cast<const uint8_t*>(Jpeg.data());
  const size_t size = Jpeg.size();
  if (size < 4 || p[0] != 0xFF || p[1] != 0xD8) return false;
  for (size_t pos = 2;;) {
    if (pos >= size || p[pos] != 0xFF) return false;
    while (pos + 1 < size && p[pos + 1] == 0xFF) ++pos;  // fill bytes
    if (pos + 1 >= size) return false;
    const uint8_t marker = p[pos + 1];
    if (marker == kSOS || marker == kEOI) {
      Scan = pos;
      return true;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      Segs.push_back({marker, pos, pos + 2});
      pos += 2;
      continue;
    }
    if (pos + 4 > size) return false;
    const size_t length = GetBE16(p + pos + 2);
    if (length < 2 || pos + 2 + length > size) return false;
    Segs.push_back({marker, pos, pos + 2 + length});
    pos += 2 + length;
  }
}

// The bytes after a segment's length field; none for a marker without one.
std::string_view SegPayload(std::string_view Jpeg, const TSeg& S) {
  return S.End - S.Start < 4 ? std::string_view() : Jpeg.substr(S.Start + 4, S.End - S.Start - 4);
}

// Whether a JFIF header changes no colour a decoder reads of Jpeg's samples:
// one component or four (read by the Adobe header alone), or three it reads
// as YCbCr without one, as it does unless an Adobe header says RGB or,
// without one, their identifiers spell it. A New header (one the source did
// not store) goes on one or three components only: JFIF knows no other, and
// decoders that hold to it refuse four.
bool JfifHarmless(std::string_view Jpeg, const std::vector<TSeg>& Segs, bool New) {
  const auto frame = std::find_if(Segs.begin(), Segs.end(), [](const TSeg& s) {
    return s.Marker >= 0xC0 && s.Marker <= 0xCF && s.Marker != 0xC4 && s.Marker != 0xC8 && s.Marker != 0xCC;
  });
  if (frame == Segs.end()) return false;
  const std::string_view sof = SegPayload(Jpeg, *frame);
  if (sof.size() < 6) return false;
  const size_t components = uint8_t(sof[5]);
  if (components == 1 || (components == 4 && !New)) return true;
  if (components != 3 || sof.size() < 6 + 3 * 3) return false;
  for (const TSeg& s : Segs) {
    const std::string_view adobe = SegPayload(Jpeg, s);
    if (s.Marker == kAPP14 && IsAdobe(adobe)) return adobe.size() >= 12 && adobe[11] != 0;  // transform 0: RGB
  }
  return !(sof[6] == 'R' && sof[9] == 'G' && sof[12] == 'B');
}

// A whole segment of Code and Payload.
std::string Segment(uint8_t Code, std::string_view Payload) {
  const size_t n = Payload.size() + 2;
  return std::string{'\xFF', char(Code), char(n >> 8), char(n & 0xFF)}.append(Payload);
}

// The marker, its length, "JFIF", version, units, densities, thumbnail size.
constexpr size_t kWithDensity = 18;

// The JFIF header segment Jfif (whole, long enough) takes Unit and X x Y.
void SetDensity(std::string& Jfif, uint8_t Unit, uint16_t X, uint16_t Y) {
  const char density[] = {char(Unit), char(X >> 8), char(X), char(Y >> 8), char(Y)};
  Jfif.replace(11, sizeof density, density, sizeof density);
}

// A JFIF header of Unit and X x Y where Jpeg's samples allow one: Base (a
// whole header) with its density set, else a new one; empty where none can
// hold it.
std::string JfifOf(std::string_view Jpeg, const std::vector<TSeg>& Segs, std::string_view Base, uint8_t Unit,
                   uint16_t X, uint16_t Y, bool New) {
  if (!JfifHarmless(Jpeg, Segs, New)) return std::string();
  std::string head = Base.size() >= kWithDensity
                         ? std::string(Base)
                         : std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", kWithDensity);
  SetDensity(head, Unit, X, Y);
  return head;
}

// A new JFIF header of X x Y dots per inch from Base, where the values fit
// its fields.
std::string CarriedJfif(std::string_view Jpeg, const std::vector<TSeg>& Segs, std::string_view Base, int32_t X,
                        int32_t Y) {
  if (X <= 0 || Y <= 0 || X > 0xFFFF || Y > 0xFFFF) return std::string();
  return JfifOf(Jpeg, Segs, Base, 1, uint16_t(X), uint16_t(Y), true);
}

// The JFIF header of a road that set no resolution: the source's as it was
// (its version too), beside an EXIF block as well; where it had none, Jpeg's
// own (Own) where no EXIF block goes, telling none.
std::string StoredJfif(std::string_view Jpeg, const std::vector<TSeg>& Segs, std::string_view Own, bool Exif,
                       const TIEJFIFDensity& Source) {
  if (!Source.Present) return Exif || Own.empty() ? std::string() : JfifOf(Jpeg, Segs, Own, 0, 1, 1, false);
  std::string head = JfifOf(Jpeg, Segs, Own, Source.Unit, Source.X, Source.Y, false);
  if (!head.empty()) head.replace(9, 2, {char(Source.Major), char(Source.Minor)});
  return head;
}

// The JFIF part of a head: its header and the source's later headers and
// extensions, whole segments; the EXIF block written for a resolution that
// no other header can carry.
struct TJfifPart {
  std::string Header;
  std::vector<std::string> Rest;
  std::string Exif;
};

// Whether the file of Part and the segments of Kept a length field holds
// tells X x Y: the last JFIF header counts. A resolution Asked for is told
// as written by every header that tells one (without Photoshop's, which
// every resource tells already), whatever its size; the source's (not
// Asked) as the reader takes it.
bool WrittenTells(const TIEMarkerList& Kept, const TJfifPart& Part, int32_t X, int32_t Y, bool Asked) {
  const bool photoshop = !Asked;
  TIEJFIFDensity density;
  const auto take = [&density](const std::string& Jfif) {
    if (Jfif.size() < kWithDensity || !IsJFIF(std::string_view(Jfif).substr(4))) return;
    const auto* d = reinterpret_cast<const uint8_t*>(Jfif.data());
    density = {true, d[11], GetBE16(d + 12), GetBE16(d + 14)};
  };
  take(Part.Header);
  for (const std::string& r : Part.Rest) take(r);
  TIEMarkerList written;
  if (!Part.Exif.empty()) written.AddMarker(kAPP1, Part.Exif.data() + 4, int32_t(Part.Exif.size() - 4));
  for (int32_t i = 0; i < Kept.Count(); ++i)
    if (Kept.MarkerLength(i) <= IEMaxJPEGMarkerPayload && Kept.MarkerType(i) != kAPP0 &&
        (photoshop || Kept.MarkerType(i) != kAPP13))
      written.AddMarker(Kept.MarkerType(i), Kept.MarkerData(i), Kept.MarkerLength(i));
  IEJPEGJoinContinuedBlocks(written);  // as the reader does
  if (Asked) {
    TIEResolutionHeaders headers;
    IEJPEGResolutionHeaders(written, density, headers);
    return IEEveryHeaderTells(headers, X, Y, false);
  }
  int32_t x = 0, y = 0;
  return IEJPEGToldResolution(written, density, x, y) && x == X && y == Y;
}

// The source's JFIF headers and extensions Kept holds, as stored, where
// its first header changes no colour; else none, and the extras named.
TJfifPart StoredPart(std::string_view Jpeg, const std::vector<TSeg>& Segs, const TIEMarkerList& Kept,
                     Set<TIEJPEGLeftOut>* LeftOut) {
  TJfifPart part;
  std::vector<std::string_view> stored;
  for (int32_t i = 0; i < Kept.Count(); ++i)
    if (Kept.MarkerType(i) == kAPP0) stored.push_back(Payload(Kept, i));
  if (stored.empty()) return part;
  if (!IsJFIF(stored[0]) || stored[0].size() < kWithDensity - 4 || !JfifHarmless(Jpeg, Segs, false)) {
    if (stored.size() > 1 || stored[0].size() > kJfifFields || !IsJFIF(stored[0]))
      Name(LeftOut, TIEJPEGLeftOut::jlJFIFExtras);
    return part;
  }
  part.Header = Segment(kAPP0, stored[0]);
  for (size_t k = 1; k < stored.size(); ++k) part.Rest.push_back(Segment(kAPP0, stored[k]));
  return part;
}

// Every JFIF header of Part tells X x Y dots per inch, or none where its
// fields cannot hold them.
void SetEveryDensity(TJfifPart& Part, int32_t X, int32_t Y) {
  const bool fits = X > 0 && Y > 0 && X <= 0xFFFF && Y <= 0xFFFF;
  const auto set = [&](std::string& Jfif) {
    if (Jfif.size() >= kWithDensity && IsJFIF(std::string_view(Jfif).substr(4)))
      SetDensity(Jfif, fits ? 1 : 0, fits ? uint16_t(X) : 1, fits ? uint16_t(Y) : 1);
  };
  set(Part.Header);
  for (std::string& r : Part.Rest) set(r);
}

// Where the file of Part and Kept would not tell X x Y, a JFIF header
// carries it in dots per inch, the stored header's version kept; else,
// without an EXIF block kept, one of the resolution alone (as encoders write
// for samples no JFIF header may go on); else the resolution is named as
// not written.
void CarryResolution(std::string_view Jpeg, const std::vector<TSeg>& Segs, std::string_view Own,
                     const TIEMarkerList& Kept, TJfifPart& Part, int32_t X, int32_t Y, bool Asked,
                     Set<TIEJPEGLeftOut>* LeftOut) {
  if (X <= 0 || Y <= 0 || WrittenTells(Kept, Part, X, Y, Asked)) return;
  std::string carried = CarriedJfif(Jpeg, Segs, Part.Header.empty() ? Own : Part.Header, X, Y);
  if (!carried.empty()) {
    if (Part.Header.size() >= 11) carried.replace(9, 2, Part.Header, 9, 2);
    Part.Header = std::move(carried);
    SetEveryDensity(Part, X, Y);
    if (WrittenTells(Kept, Part, X, Y, Asked)) return;
  }
  const bool exif = Kept.Count() > 0 && Kept.MarkerType(0) == kAPP1;
  std::vector<uint8_t> block(kResolutionOnly.begin(), kResolutionOnly.end());
  if (!exif && IEAddMissingResolution(block, X, Y)) {
    Part.Exif = Segment(kAPP1, std::string_view(reinterpret_cast<const char*>(block.data()), block.size()));
    return;
  }
  Name(LeftOut, TIEJPEGLeftOut::jlEXIFResolution);
}

// Names the source's metadata segments no JPEG written carries: XMP and
// every APPn of a kind other than the EXIF block the reader used, the ICC
// profile, the APP13 segments, the JFIF headers and extensions, and the
// Adobe header (which tells how the samples are coded, the encoder's to
// write).
void NameOtherSegments(const TIEMarkerList& Source, int32_t Exif, std::string_view FirstAPP0,
                       Set<TIEJPEGLeftOut>* LeftOut) {
  const auto carried = [&](uint8_t Type, std::string_view P, bool IsExif) {
    switch (Type) {
      case kAPP0: return IsJFIF(P) || IsJFXX(P);
      case kAPP1: return IsExif;
      case kAPP2: return StartsWith(P, std::string_view("ICC_PROFILE\0", 12));
      case kAPP13:
      case kCOM: return true;
      case kAPP14: return IsAdobe(P);
      default: return Type < kAPP0 || Type > 0xEF;
    }
  };
  bool left = !FirstAPP0.empty() && !carried(kAPP0, FirstAPP0, false);
  for (int32_t i = 0; i < Source.Count() && !left; ++i)
    left = !carried(Source.MarkerType(i), Payload(Source, i), i == Exif);
  if (left) Name(LeftOut, TIEJPEGLeftOut::jlSegments);
}

}  // namespace

void IEKeptJPEGSegments(const TIEMarkerList& Source, const TIEEXIFPatch& Patch, TIEMarkerList& Kept,
                        Set<TIEJPEGLeftOut>* LeftOut, std::string_view FirstAPP0) {
  Kept.Clear();
  // The pictures of the EXIF block and the comments are measured at a cost
  // bounded by their bytes, whatever they hold.
  const int32_t exif = IEJPEGExifMarker(Source);
  int64_t measured = 0;
  for (int32_t i = 0; i < Source.Count(); ++i)
    if (Source.MarkerType(i) == kCOM || i == exif) measured += Source.MarkerLength(i);
  TIEMeasureBudget budget(measured);
  KeepEXIF(Source, exif, Patch, budget, Kept, LeftOut);
  KeepICC(Source, Kept);
  KeepAPP13(Source, Patch, Kept, LeftOut);
  for (int32_t i = 0; i < Source.Count(); ++i)
    if (Source.MarkerType(i) == kCOM) KeepComment(Payload(Source, i), Patch.DropThumbnail, budget, Kept);
  KeepJfif(Source, FirstAPP0, Patch.DropThumbnail, Kept, LeftOut);
  NameOtherSegments(Source, exif, FirstAPP0, LeftOut);
}

bool IEJPEGWithKeptSegments(std::string_view Jpeg, const TIEMarkerList& Kept, std::string& Out,
                            Set<TIEJPEGLeftOut>* LeftOut, int32_t DpiX, int32_t DpiY, const TIEJFIFDensity* AsStored) {
  Out.clear();
  std::vector<TSeg> segs;
  size_t scan = 0;
  if (!HeadSegments(Jpeg, segs, scan)) return false;
  const bool exif = Kept.Count() > 0 && Kept.MarkerType(0) == kAPP1;
  const auto jfif = std::find_if(segs.begin(), segs.end(),
                                 [&](const TSeg& s) { return s.Marker == kAPP0 && IsJFIF(SegPayload(Jpeg, s)); });
  const std::string_view own =
      jfif == segs.end() ? std::string_view() : Jpeg.substr(jfif->Start, jfif->End - jfif->Start);
  TJfifPart part = StoredPart(Jpeg, segs, Kept, LeftOut);
  if (AsStored != nullptr) {
    if (part.Header.empty()) part.Header = StoredJfif(Jpeg, segs, own, exif, *AsStored);
    CarryResolution(Jpeg, segs, own, Kept, part, DpiX, DpiY, false, LeftOut);
  } else {
    if (part.Header.empty() && !exif) part.Header = own;
    if (DpiX > 0 && DpiY > 0) {
      SetEveryDensity(part, DpiX, DpiY);
      // What the EXIF block had no room for is named only where no other
      // header carries it: exiftool and identify read JFIF and EXIF alone.
      if (LeftOut != nullptr) LeftOut->Exclude(TIEJPEGLeftOut::jlEXIFResolution);
      CarryResolution(Jpeg, segs, own, Kept, part, DpiX, DpiY, true, LeftOut);
    }
  }
  std::string head("\xFF\xD8", 2);
  head += part.Header;
  for (const std::string& r : part.Rest) head += r;
  head += part.Exif;
  for (int32_t i = 0; i < Kept.Count(); ++i) {
    // A block no length field holds goes nowhere; the JFIF part is written.
    if (Kept.MarkerLength(i) > IEMaxJPEGMarkerPayload || Kept.MarkerType(i) == kAPP0) continue;
    head += Segment(Kept.MarkerType(i), Payload(Kept, i));
  }
  for (const TSeg& s : segs) {
    const bool metadata = (s.Marker >= kAPP0 && s.Marker <= 0xEF) || s.Marker == kCOM;
    if (metadata && !(s.Marker == kAPP14 && IsAdobe(SegPayload(Jpeg, s)))) continue;
    head.append(Jpeg.substr(s.Start, s.End - s.Start));
  }
  Out = std::move(head);
  Out.append(Jpeg.substr(scan));
  return true;
}
