#include "imaging/io/codecs/exif/iekeptsegments.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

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
constexpr TIEJPEGLeftOut kDropped[] = {TIEJPEGLeftOut::jlEXIFThumbnail, TIEJPEGLeftOut::jlEXIFDirectory,
                                       TIEJPEGLeftOut::jlEXIFValues, TIEJPEGLeftOut::jlEXIFPictures};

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
    if (!Patch.DropThumbnail)
      block.assign(Payload(Source, i));
    else if (!StripResources(Payload(Source, i), block))
      continue;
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

// A comment of a changed picture without the pictures it holds.
void KeepComment(std::string_view Comment, bool Changed, TIEMeasureBudget& Budget, TIEMarkerList& Kept) {
  if (!Changed) return Add(Kept, kCOM, Comment);
  const std::string text = IEWithoutJPEGPictures(Comment, Budget);
  if (!text.empty() || Comment.empty()) Add(Kept, kCOM, text);
}

bool IsJFIF(std::string_view Payload) { return StartsWith(Payload, std::string_view("JFIF\0", 5)); }
bool IsAdobe(std::string_view Payload) { return StartsWith(Payload, "Adobe"); }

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
// without one, their identifiers spell it.
bool JfifHarmless(std::string_view Jpeg, const std::vector<TSeg>& Segs) {
  const auto frame = std::find_if(Segs.begin(), Segs.end(), [](const TSeg& s) {
    return s.Marker >= 0xC0 && s.Marker <= 0xCF && s.Marker != 0xC4 && s.Marker != 0xC8 && s.Marker != 0xCC;
  });
  if (frame == Segs.end()) return false;
  const std::string_view sof = SegPayload(Jpeg, *frame);
  if (sof.size() < 6) return false;
  const size_t components = uint8_t(sof[5]);
  if (components == 1 || components == 4) return true;
  if (components != 3 || sof.size() < 6 + 3 * 3) return false;
  for (const TSeg& s : Segs) {
    const std::string_view adobe = SegPayload(Jpeg, s);
    if (s.Marker == kAPP14 && IsAdobe(adobe)) return adobe.size() >= 12 && adobe[11] != 0;  // transform 0: RGB
  }
  return !(sof[6] == 'R' && sof[9] == 'G' && sof[12] == 'B');
}

// A JFIF header of Unit and X x Y where Jpeg's samples allow one: Jpeg's
// own (Jfif) with its density set, else a new one; empty where none can
// hold it.
std::string JfifOf(std::string_view Jpeg, const std::vector<TSeg>& Segs, const TSeg* Jfif, uint8_t Unit, uint16_t X,
                   uint16_t Y) {
  if (!JfifHarmless(Jpeg, Segs)) return std::string();
  constexpr size_t kWithDensity = 18;  // the marker, its length, "JFIF", version, units, densities, thumbnail
  std::string head = Jfif != nullptr && Jfif->End - Jfif->Start >= kWithDensity
                         ? std::string(Jpeg.substr(Jfif->Start, Jfif->End - Jfif->Start))
                         : std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", kWithDensity);
  const char density[] = {char(Unit), char(X >> 8), char(X), char(Y >> 8), char(Y)};
  head.replace(11, sizeof density, density, sizeof density);
  return head;
}

// A JFIF header of X x Y dots per inch, where the values fit its fields.
std::string CarriedJfif(std::string_view Jpeg, const std::vector<TSeg>& Segs, const TSeg* Jfif, int32_t X, int32_t Y) {
  if (X <= 0 || Y <= 0 || X > 0xFFFF || Y > 0xFFFF) return std::string();
  return JfifOf(Jpeg, Segs, Jfif, 1, uint16_t(X), uint16_t(Y));
}

// The JFIF header of a road that set no resolution: the source's as it was
// (its version too), beside an EXIF block as well; where it had none, Jpeg's
// own where no EXIF block goes, telling none.
std::string StoredJfif(std::string_view Jpeg, const std::vector<TSeg>& Segs, const TSeg* Jfif, bool Exif,
                       const TIEJFIFDensity& Source) {
  if (!Source.Present) return Exif || Jfif == nullptr ? std::string() : JfifOf(Jpeg, Segs, Jfif, 0, 1, 1);
  std::string head = JfifOf(Jpeg, Segs, Jfif, Source.Unit, Source.X, Source.Y);
  if (!head.empty()) head.replace(9, 2, {char(Source.Major), char(Source.Minor)});
  return head;
}

// Whether the file of the JFIF header Jfif (empty for none) and the
// segments of Kept a length field holds tells X x Y as the reader takes it.
bool WrittenTells(const TIEMarkerList& Kept, std::string_view Jfif, int32_t X, int32_t Y) {
  TIEJFIFDensity density;
  if (Jfif.size() >= 16) {
    const auto* d = reinterpret_cast<const uint8_t*>(Jfif.data());
    density = {true, d[11], GetBE16(d + 12), GetBE16(d + 14)};
  }
  TIEMarkerList written;
  for (int32_t i = 0; i < Kept.Count(); ++i)
    if (Kept.MarkerLength(i) <= IEMaxJPEGMarkerPayload)
      written.AddMarker(Kept.MarkerType(i), Kept.MarkerData(i), Kept.MarkerLength(i));
  IEJPEGJoinContinuedBlocks(written);  // as the reader does
  int32_t x = 0, y = 0;
  return IEJPEGToldResolution(written, density, x, y) && x == X && y == Y;
}

// The JFIF header of a road that set no resolution (StoredJfif), but where
// the source told DpiX x DpiY through a header the file lost (an EXIF block
// left out) one in dots per inch carries it, the stored header's version
// kept; the resolution is named as not written where none can.
std::string JfifAsStored(std::string_view Jpeg, const std::vector<TSeg>& Segs, const TSeg* Own,
                         const TIEMarkerList& Kept, const TIEJFIFDensity& Source, int32_t DpiX, int32_t DpiY,
                         Set<TIEJPEGLeftOut>* LeftOut) {
  const bool exif = Kept.Count() > 0 && Kept.MarkerType(0) == kAPP1;
  std::string head = StoredJfif(Jpeg, Segs, Own, exif, Source);
  if (DpiX <= 0 || DpiY <= 0 || WrittenTells(Kept, head, DpiX, DpiY)) return head;
  std::string carried = CarriedJfif(Jpeg, Segs, Own, DpiX, DpiY);
  if (carried.empty()) {
    if (LeftOut != nullptr) LeftOut->Include(TIEJPEGLeftOut::jlEXIFResolution);
    return head;
  }
  if (head.size() >= 11) carried.replace(9, 2, head, 9, 2);
  return carried;
}

}  // namespace

void IEKeptJPEGSegments(const TIEMarkerList& Source, const TIEEXIFPatch& Patch, TIEMarkerList& Kept,
                        Set<TIEJPEGLeftOut>* LeftOut) {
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
}

bool IEJPEGWithKeptSegments(std::string_view Jpeg, const TIEMarkerList& Kept, std::string& Out,
                            Set<TIEJPEGLeftOut>* LeftOut, int32_t DpiX, int32_t DpiY, const TIEJFIFDensity* AsStored) {
  Out.clear();
  std::vector<TSeg> segs;
  size_t scan = 0;
  if (!HeadSegments(Jpeg, segs, scan)) return false;
  const bool exif = Kept.Count() > 0 && Kept.MarkerType(0) == kAPP1;
  std::string head("\xFF\xD8", 2);
  const auto segment = [&head](uint8_t Code, std::string_view Bytes) {
    const size_t n = Bytes.size() + 2;
    head += {'\xFF', char(Code), char(n >> 8), char(n & 0xFF)};
    head.append(Bytes);
  };
  const auto jfif = std::find_if(segs.begin(), segs.end(),
                                 [&](const TSeg& s) { return s.Marker == kAPP0 && IsJFIF(SegPayload(Jpeg, s)); });
  const TSeg* own = jfif == segs.end() ? nullptr : &*jfif;
  if (AsStored != nullptr)
    head += JfifAsStored(Jpeg, segs, own, Kept, *AsStored, DpiX, DpiY, LeftOut);
  else if (!exif && own)
    head.append(Jpeg.substr(own->Start, own->End - own->Start));
  // The resolution the EXIF block has no room for goes into a JFIF header.
  if (AsStored == nullptr && exif && LeftOut != nullptr && LeftOut->Contains(TIEJPEGLeftOut::jlEXIFResolution)) {
    const std::string carried = CarriedJfif(Jpeg, segs, own, DpiX, DpiY);
    head += carried;
    if (!carried.empty()) LeftOut->Exclude(TIEJPEGLeftOut::jlEXIFResolution);
  }
  for (int32_t i = 0; i < Kept.Count(); ++i) {
    if (Kept.MarkerLength(i) > IEMaxJPEGMarkerPayload) continue;  // no length field holds it
    segment(Kept.MarkerType(i), Payload(Kept, i));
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

void IEJPEGSetJfifDensity(std::string& Jpeg, uint8_t Unit, uint16_t X, uint16_t Y) {
  constexpr size_t kWithDensity = 18;  // SOI, the marker, its length, "JFIF", version, units, densities
  if (Jpeg.size() < kWithDensity || Jpeg.compare(0, 4, "\xFF\xD8\xFF\xE0", 4) != 0 ||
      Jpeg.compare(6, 5, "JFIF\0", 5) != 0 || GetBE16(reinterpret_cast<const uint8_t*>(Jpeg.data()) + 4) < 16)
    return;
  const char density[] = {char(Unit), char(X >> 8), char(X), char(Y >> 8), char(Y)};
  Jpeg.replace(13, sizeof density, density, sizeof density);
}
