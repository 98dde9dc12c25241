// The kept EXIF block's patch over arbitrary TIFF blocks. The first byte
// chooses the road: bit 0 a crop (the embedded pictures go, the picture is
// turned upright, its sizes and resolution change), else a plain conversion
// (its sizes and resolution set; bit 1: turned upright). The rest is the
// TIFF block that follows "Exif" and two zero bytes. What a user relies on
// is checked by patchcheck::Check: no run of a picture of the source left
// after a crop, every value kept unless a drop names it, no directory of the
// picture's own gone whose link and bytes were sound, nothing named past
// the block, the decoder's decodes and scans (as it counts them) and every
// scan's passes charged to the block's budget, no decode past its bound,
// and the block reading back; besides, the block stays within one JPEG
// segment, and every resolution entry of a kept block tells the one the
// road set, in inches, and both are there unless the block says it has no
// room for them (or left one as stored under another value, named).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/io/codecs/exif/patchchecks_testing.h"
#include "imaging/io/codecs/exif/resolution_testing.h"
#include "imaging/io/core/ieformats.h"

// After <cstdio>: it uses FILE.
#include <jpeglib.h>

// The target is linked with --wrap for these three: every decode starts
// with the first and is given its bytes by the second, and the third clears
// the coefficient blocks of its frame and passes over the blocks of each
// scan.
extern "C" void __real_jpeg_CreateDecompress(j_decompress_ptr Info, int Version, size_t Size);
extern "C" void __real_jpeg_mem_src(j_decompress_ptr Info, const unsigned char* Buffer, unsigned long Size);
extern "C" jvirt_barray_ptr* __real_jpeg_read_coefficients(j_decompress_ptr Info);

namespace {

using patchcheck::TFault;

// What the decoder did for one patch, and for the decode under way: its
// bytes, its frame and the blocks its scans passed over.
struct TLedger {
  patchcheck::TWork Work;
  bool Counting = false;
  int64_t Bytes = 0, Frame = 0, Passed = 0;
  // The decode under way is done: how far it went past its bound.
  void EndDecode() {
    Work.Overrun = std::max(Work.Overrun, Passed - patchcheck::DecodeBound(Bytes, Frame));
    Bytes = Frame = Passed = 0;
  }
};
TLedger gLedger;

// The decode's own progress monitor, with the scans counted after it lets
// them go on (one it stops did not pass over its blocks).
struct TScanCounter {
  jpeg_progress_mgr Pub;
  jpeg_progress_mgr* Inner;
  int Scan;
};
TScanCounter gCounter;

void CountScans(j_common_ptr Common) {
  auto* info = reinterpret_cast<j_decompress_ptr>(Common);
  gCounter.Inner->pass_counter = gCounter.Pub.pass_counter;
  gCounter.Inner->pass_limit = gCounter.Pub.pass_limit;
  gCounter.Inner->progress_monitor(Common);
  if (!gLedger.Counting || info->input_scan_number == gCounter.Scan) return;
  gCounter.Scan = info->input_scan_number;
  ++gLedger.Work.Scans;
  for (int k = 0; k < info->comps_in_scan; ++k) {
    const int64_t blocks = int64_t(info->cur_comp_info[k]->width_in_blocks) * info->cur_comp_info[k]->height_in_blocks;
    gLedger.Work.ScanBlocks += blocks;
    gLedger.Passed += blocks;
  }
}

inline void Check(bool Condition) {
  if (!Condition) __builtin_trap();
}

constexpr size_t kExifHeader = 6;
constexpr size_t kMaxPayload = 65533;  // one JPEG segment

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
  if (gLedger.Counting) {
    gLedger.EndDecode();
    ++gLedger.Work.Decodes;
  }
  __real_jpeg_CreateDecompress(Info, Version, Size);
}

extern "C" void __wrap_jpeg_mem_src(j_decompress_ptr Info, const unsigned char* Buffer, unsigned long Size) {
  gLedger.Bytes = int64_t(Size);
  __real_jpeg_mem_src(Info, Buffer, Size);
}

extern "C" jvirt_barray_ptr* __wrap_jpeg_read_coefficients(j_decompress_ptr Info) {
  for (int k = 0; gLedger.Counting && k < Info->num_components; ++k) {
    const int64_t blocks = int64_t(Info->comp_info[k].width_in_blocks) * Info->comp_info[k].height_in_blocks;
    gLedger.Work.FrameBlocks += blocks;
    gLedger.Frame += blocks;
  }
  if (Info->progress == nullptr) return __real_jpeg_read_coefficients(Info);
  gCounter = TScanCounter{*Info->progress, Info->progress, 0};
  gCounter.Pub.progress_monitor = CountScans;
  Info->progress = &gCounter.Pub;
  jvirt_barray_ptr* coefficients = __real_jpeg_read_coefficients(Info);
  Info->progress = gCounter.Inner;
  return coefficients;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  IEInitImageIO();  // the LZW hooks of the read-back, as in the program
  if (Size < 1 || kExifHeader + Size - 1 > kMaxPayload) return 0;
  patchcheck::TResult r;
  r.Patch = Road(Data[0]);
  std::vector<uint8_t> payload{'E', 'x', 'i', 'f', 0, 0};
  payload.insert(payload.end(), Data + 1, Data + Size);
  const std::string source(payload.begin() + kExifHeader, payload.end());
  TIEMeasureBudget budget(int64_t(payload.size()));
  gLedger = TLedger{{}, true};
  r.Kept = IEPatchEXIFBlock(payload, r.Patch, budget, &r.Outcome);
  gLedger.EndDecode();
  gLedger.Counting = false;
  Check(!r.Kept || payload.size() <= kMaxPayload);
  r.Source = source;
  r.Out = std::string_view(reinterpret_cast<const char*>(payload.data()) + kExifHeader, payload.size() - kExifHeader);
  r.Spent = budget.Spent();
  r.Work = gLedger.Work;
  const TFault fault = patchcheck::Check(r, patchcheck::TCharges());
  if (fault != TFault::fNone) std::fprintf(stderr, "exifpatch: fault %d\n", int(fault));
  Check(fault == TFault::fNone);
  // Every resolution entry of a kept block tells the one written, in inches
  // (but one left as stored under another value, named), and both are
  // there unless the block says it has no room for them.
  const restest::TTold told = restest::IFD0Resolution(r.Out, r.Patch.DpiX);
  const bool stays = r.Outcome.Dropped.Contains(TIEEXIFDropped::edValueKept);
  Check(!r.Kept || ((told.AllDpi || stays) && (r.Outcome.NoResolution || stays || (told.X && told.Y))));
  return 0;
}
