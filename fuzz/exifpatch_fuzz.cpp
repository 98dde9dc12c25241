// The kept EXIF block's patch over arbitrary TIFF blocks. The first byte
// chooses the road: bit 0 a crop (the embedded pictures go, the picture is
// turned upright, its sizes and resolution change), else a plain conversion
// (its sizes and resolution set; bit 1: turned upright). The rest is the
// TIFF block that follows "Exif" and two zero bytes. What a user relies on:
// after a crop that keeps the block, no run of a picture of the source that
// the decoder reads whole is left in it; every value of the picture's own
// directories that the patch has no cause to touch keeps its bytes, unless
// the outcome names a drop; the measures stay within the block's budget and
// every decode draws from it; the block stays within one JPEG segment and
// reads back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "imaging/io/codecs/exif/ieexifblock.h"
#include "imaging/io/codecs/exif/ieexifpatch.h"
#include "imaging/io/codecs/exif/iepictures.h"
#include "imaging/io/contract/ieparams.h"
#include "imaging/io/core/ieformats.h"
#include "imaging/io/metadata/exif_testing.h"
#include "imaging/model/containers/ieifd.h"
#include "platform/rtl/byteorder.h"

// After <cstdio>: it uses FILE.
#include <jpeglib.h>

// The target is linked with --wrap for these two: every decode starts with
// the first, and the second clears the coefficient blocks of its frame.
extern "C" void __real_jpeg_CreateDecompress(j_decompress_ptr Info, int Version, size_t Size);
extern "C" jvirt_barray_ptr* __real_jpeg_read_coefficients(j_decompress_ptr Info);

namespace {

// The decodes of one patch, and the blocks of the frames they cleared.
struct TLedger {
  int64_t Decodes = 0, Blocks = 0;
  bool Counting = false;
};
TLedger gLedger;

inline void Check(bool condition) {
  if (!condition) __builtin_trap();
}

constexpr size_t kExifHeader = 6;
constexpr size_t kMaxPayload = 65533;  // one JPEG segment
// Runs of a picture this long left in a block would show it to a reader.
constexpr size_t kRun = 512;
constexpr size_t kMaxDirectories = 64;
constexpr uint16_t kOwnLinks[] = {0x8769, 0x8825, 0xA005};  // EXIF, GPS, interoperability
// What the patch rewrites or takes out: orientation, resolution and its
// unit, the sizes, the IPTC-NAA block, the maker note and what names or
// embeds pictures.
constexpr uint16_t kRewritten[] = {274, 282, 283, 296, 256, 257, 0xA002, 0xA003, 33723, 0x927C,
                                   273, 279, 324, 325, 513, 514, 330,    700,    0x8649};

template <size_t K>
bool OneOf(uint32_t Tag, const uint16_t (&Tags)[K]) {
  return std::find(std::begin(Tags), std::end(Tags), Tag) != std::end(Tags);
}

// One entry's value as a reader reads it: inline, or Bytes at Offset.
struct TValue {
  uint16_t Tag = 0, Type = 0;
  uint32_t Count = 0;
  int64_t First = -1, Last = -1;  // out of line: its bytes in the block
  std::string Bytes;
  bool Past = false;  // out of line, not wholly in the block
  bool operator==(const TValue& O) const {
    return Tag == O.Tag && Type == O.Type && Count == O.Count && Bytes == O.Bytes;
  }
};

class TBlockView {
 public:
  TBlockView(const uint8_t* Data, size_t Size) : D(Data), N(int64_t(Size)), Little(Size >= 2 && Data[0] == 'I') {}

  // The picture's own directories, each by the links that lead to it from
  // IFD0 ("", "/8769", "/8769/a005"...): their whole entries of the types a
  // reader reads.
  std::map<std::string, std::vector<TValue>> OwnDirectories() const {
    std::map<std::string, std::vector<TValue>> dirs;
    if (N < 8) return dirs;
    std::deque<std::pair<std::string, int64_t>> queue{{"", U32(4)}};
    std::set<int64_t> seen;
    while (!queue.empty() && dirs.size() < kMaxDirectories) {
      const auto [path, at] = queue.front();
      queue.pop_front();
      if (at <= 0 || at + 2 > N || !seen.insert(at).second) continue;
      std::vector<TValue>& entries = dirs[path];
      const int64_t count = U16(at);
      for (int64_t e = at + 2; e < at + 2 + 12 * count && e + 12 <= N; e += 12) {
        const TValue v = Value(e);
        if (OneOf(v.Tag, kOwnLinks) && (v.Type == 4 || v.Type == 13) && v.Count == 1)
          queue.emplace_back(path + "/" + std::to_string(v.Tag), U32(e + 8));
        if (v.Type >= 1 && v.Type <= 12) entries.push_back(v);
      }
    }
    return dirs;
  }

 private:
  const uint8_t* D;
  int64_t N;
  bool Little;

  uint32_t U16(int64_t P) const { return GetOrdered16(D + P, Little); }
  uint32_t U32(int64_t P) const { return GetOrdered32(D + P, Little); }

  TValue Value(int64_t Entry) const {
    TValue v;
    v.Tag = uint16_t(U16(Entry));
    v.Type = uint16_t(U16(Entry + 2));
    v.Count = U32(Entry + 4);
    const int64_t bytes = int64_t(v.Count) * IEIFDTypeSize(v.Type);
    const auto* p = reinterpret_cast<const char*>(D);
    if (bytes <= 4) {
      v.Bytes.assign(p + Entry + 8, size_t(bytes));
      return v;
    }
    v.First = U32(Entry + 8);
    v.Last = v.First + bytes;
    v.Past = v.Last > N;
    if (!v.Past) v.Bytes.assign(p + v.First, size_t(bytes));
    return v;
  }
};

// A JPEG picture of the source found by its markers: its own bytes where
// the decoder reads it whole (IEJPEGPictureLength), else as far as its
// markers and coded data reach.
struct TPicture {
  int64_t First = 0, Last = 0;
  bool Whole = false;
};

std::vector<TPicture> SourcePictures(const uint8_t* D, size_t N) {
  std::vector<TPicture> pictures;
  for (size_t p = 0; p + 3 <= N; ++p) {
    if (D[p] != 0xFF || !IEStartsJPEGPicture(D + p, int64_t(N - p))) continue;
    // IEJPEGPictureLength's measure, with where the picture reaches.
    TIEMeasureBudget budget(int64_t(N - p));
    const TIEPictureExtent e = TIEPictureMeasure(budget).Extent(D + p, int64_t(N - p), 0);
    const bool whole = e.End == TIEPictureEnd::peWhole;
    pictures.push_back({int64_t(p), int64_t(p) + (whole ? e.Length : e.Reach), whole});
  }
  return pictures;
}

// Whether a crop may clear bytes of V: a picture read whole lies on it, or
// one whose end is not known starts in it (such a picture ends before the
// next value, and keeps the values its length entries take in).
bool ClearedByCrop(const TValue& V, const std::vector<TPicture>& Pictures) {
  for (const TPicture& p : Pictures)
    if (V.First < p.Last && p.First < V.Last && (p.Whole || V.First <= p.First)) return true;
  return false;
}

// Whether Run also lies in the source where no picture read whole covers it
// all: a kept value may hold the same bytes.
bool ElsewhereInSource(std::string_view Source, std::string_view Run, const std::vector<TPicture>& Pictures) {
  for (size_t at = Source.find(Run); at != std::string_view::npos; at = Source.find(Run, at + 1)) {
    const auto covered = [&](const TPicture& p) {
      return p.Whole && p.First <= int64_t(at) && int64_t(at + Run.size()) <= p.Last;
    };
    if (std::none_of(Pictures.begin(), Pictures.end(), covered)) return true;
  }
  return false;
}

// Hashes of every kRun bytes of Bytes, rolled from one to the next.
std::vector<uint64_t> RunHashes(std::string_view Bytes) {
  constexpr uint64_t kBase = 1099511628211u;
  uint64_t first = 1;  // the weight of a run's first byte
  for (size_t k = 1; k < kRun; ++k) first *= kBase;
  std::vector<uint64_t> hashes;
  uint64_t h = 0;
  for (size_t at = 0; at < Bytes.size(); ++at) {
    if (at >= kRun) h -= first * uint8_t(Bytes[at - kRun]);
    h = h * kBase + uint8_t(Bytes[at]);
    if (at + 1 >= kRun) hashes.push_back(h);
  }
  return hashes;
}

// Whether Out's bytes at At are the source's own there, some cleared: not a
// picture's bytes moved, though clearing may make them read like a run of
// one.
bool SourcesOwnBytes(std::string_view Source, std::string_view Out, size_t At) {
  for (size_t i = 0; i < kRun; ++i)
    if (Out[At + i] != 0 && (At + i >= Source.size() || Out[At + i] != Source[At + i])) return false;
  return true;
}

// No kRun bytes of a picture read whole are left in Out, but for runs of one
// byte (cleared bytes are zeros), runs the source holds elsewhere too, and
// the source's own bytes elsewhere that clearing made read like the run.
void CheckNoPictureLeft(std::string_view Source, std::string_view Out, const std::vector<TPicture>& Pictures) {
  const std::vector<uint64_t> out = RunHashes(Out);
  const std::unordered_set<uint64_t> runs(out.begin(), out.end());
  for (const TPicture& p : Pictures) {
    if (!p.Whole) continue;
    const std::string_view picture = Source.substr(size_t(p.First), size_t(p.Last - p.First));
    const std::vector<uint64_t> hashes = RunHashes(picture);
    for (size_t k = 0; k < hashes.size(); ++k) {
      const std::string_view run = picture.substr(k, kRun);
      if (!runs.count(hashes[k])) continue;
      if (run.find_first_not_of(run[0]) == std::string_view::npos || ElsewhereInSource(Source, run, Pictures)) continue;
      for (size_t at = Out.find(run); at != std::string_view::npos; at = Out.find(run, at + 1))
        Check(at != size_t(p.First) + k && SourcesOwnBytes(Source, Out, at));  // a picture of the source is left
    }
  }
}

// Every value of the source's own directories that the patch has no cause to
// touch is in the same directory of Out at the same tag, byte for byte, or
// its entry went and a drop is named. A crop's pictures go whatever value
// lies on them.
void CheckValuesKept(const TBlockView& Source, const TBlockView& Out, const std::vector<TPicture>& Pictures,
                     bool Dropped) {
  auto out = Out.OwnDirectories();
  for (const auto& [path, entries] : Source.OwnDirectories()) {
    std::vector<TValue>& written = out[path];
    std::map<uint16_t, int32_t> excused;  // values of a tag that may differ
    std::vector<TValue> missing;
    for (const TValue& v : entries) {
      if (OneOf(v.Tag, kRewritten) || v.Past || (v.First >= 0 && ClearedByCrop(v, Pictures))) {
        ++excused[v.Tag];
        continue;
      }
      const auto at = std::find(written.begin(), written.end(), v);
      if (at == written.end())
        missing.push_back(v);
      else
        written.erase(at);
    }
    for (const TValue& v : written) Check(OneOf(v.Tag, kRewritten) || excused[v.Tag]-- > 0);  // a value changed
    Check(missing.empty() || Dropped);                                                        // a value lost
  }
}

// What a decode draws from a budget at the least, besides the blocks it
// clears: the charge of one that stops at once (a header that walks to a
// scan but has no frame).
int64_t DecodeCharge() {
  static const int64_t charge = [] {
    const std::string jpeg = exiftest::Jpeg({});
    TIEMeasureBudget budget(0);
    gLedger = TLedger{0, 0, true};
    TIEPictureMeasure(budget).Extent(reinterpret_cast<const uint8_t*>(jpeg.data()), int64_t(jpeg.size()), 0);
    gLedger.Counting = false;
    Check(gLedger.Decodes == 1 && gLedger.Blocks == 0);
    return budget.Spent();
  }();
  return charge;
}

TIEEXIFPatch Road(uint8_t Options) {
  TIEEXIFPatch patch;
  const bool crop = Options & 1;
  patch.DropThumbnail = crop;
  patch.Upright = crop || (Options & 2);
  patch.Width = crop ? 120 : 640;
  patch.Height = crop ? 120 : 480;
  patch.DpiX = patch.DpiY = 300;
  return patch;
}

}  // namespace

extern "C" void __wrap_jpeg_CreateDecompress(j_decompress_ptr Info, int Version, size_t Size) {
  if (gLedger.Counting) ++gLedger.Decodes;
  __real_jpeg_CreateDecompress(Info, Version, Size);
}

extern "C" jvirt_barray_ptr* __wrap_jpeg_read_coefficients(j_decompress_ptr Info) {
  for (int k = 0; gLedger.Counting && k < Info->num_components; ++k)
    gLedger.Blocks += int64_t(Info->comp_info[k].width_in_blocks) * Info->comp_info[k].height_in_blocks;
  return __real_jpeg_read_coefficients(Info);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  IEInitImageIO();  // the LZW hooks of the read-back, as in the program
  if (Size < 1 || kExifHeader + Size - 1 > kMaxPayload) return 0;
  const int64_t charge = DecodeCharge();
  const TIEEXIFPatch patch = Road(Data[0]);
  std::vector<uint8_t> payload{'E', 'x', 'i', 'f', 0, 0};
  payload.insert(payload.end(), Data + 1, Data + Size);
  const std::string source(payload.begin() + kExifHeader, payload.end());
  TIEMeasureBudget budget(int64_t(payload.size()));
  TIEEXIFPatchOutcome outcome;
  gLedger = TLedger{0, 0, true};
  const bool kept = IEPatchEXIFBlock(payload, patch, budget, &outcome);
  gLedger.Counting = false;
  Check(budget.Spent() <= IEMeasureBudgetBlocks(int64_t(Size - 1 + kExifHeader)));
  // Every decode drew from the budget: its charge and the blocks it cleared.
  Check(gLedger.Decodes * charge + gLedger.Blocks <= budget.Spent());
  if (!kept) return 0;
  Check(payload.size() <= kMaxPayload);
  const std::string_view out(reinterpret_cast<const char*>(payload.data()) + kExifHeader, payload.size() - kExifHeader);
  const auto* src = reinterpret_cast<const uint8_t*>(source.data());
  const std::vector<TPicture> pictures =
      patch.DropThumbnail ? SourcePictures(src, source.size()) : std::vector<TPicture>();
  if (patch.DropThumbnail) CheckNoPictureLeft(source, out, pictures);
  CheckValuesKept(TBlockView(src, source.size()), TBlockView(payload.data() + kExifHeader, out.size()), pictures,
                  !outcome.Dropped.Empty());
  TIOParamsVals params;
  IELoadEXIFFromBlock(payload.data(), int32_t(payload.size()), params);
  return 0;
}
