// The kept EXIF block's patch over arbitrary TIFF blocks. The first byte
// chooses the road: bit 0 a crop (the embedded pictures go, the picture is
// turned upright, its sizes and resolution change), else a plain conversion
// (its sizes and resolution set; bit 1: turned upright). The rest is the
// TIFF block that follows "Exif" and two zero bytes. What a user relies on
// is checked by patchcheck::Check: no run of a picture of the source left
// after a crop, every value kept unless a drop names it, the decoder's
// decodes and every scan's passes charged to the block's budget, and the
// block reading back; besides, the block stays within one JPEG segment, and
// every resolution entry of a kept block tells the one the road set, in
// inches, and both are there unless the block says it has no room for them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/io/codecs/exif/patchchecks_testing.h"
#include "imaging/io/codecs/exif/pictures_testing.h"
#include "imaging/io/codecs/exif/resolution_testing.h"
#include "imaging/io/core/ieformats.h"
#include "imaging/io/metadata/exif_testing.h"

// After <cstdio>: it uses FILE.
#include <jpeglib.h>

// The target is linked with --wrap for these two: every decode starts with
// the first, and the second clears the coefficient blocks of its frame and
// passes over the blocks of each scan.
extern "C" void __real_jpeg_CreateDecompress(j_decompress_ptr Info, int Version, size_t Size);
extern "C" jvirt_barray_ptr* __real_jpeg_read_coefficients(j_decompress_ptr Info);

namespace {

using patchcheck::TFault;

// What the decoder did for one patch.
struct TLedger {
  patchcheck::TWork Work;
  bool Counting = false;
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
  for (int k = 0; k < info->comps_in_scan; ++k)
    gLedger.Work.ScanBlocks +=
        int64_t(info->cur_comp_info[k]->width_in_blocks) * info->cur_comp_info[k]->height_in_blocks;
}

inline void Check(bool Condition) {
  if (!Condition) __builtin_trap();
}

constexpr size_t kExifHeader = 6;
constexpr size_t kMaxPayload = 65533;  // one JPEG segment

// What a budget draws at the least for a decode and for a scan besides
// their blocks: the first from a decode that stops at once (a header that
// walks to a scan but has no frame), the second from a small picture of
// several scans read whole.
patchcheck::TCharges Charges() {
  static const patchcheck::TCharges charges = [] {
    const auto spend = [](const std::string& Jpeg) {
      TIEMeasureBudget budget(0);
      gLedger = TLedger{{}, true};
      TIEPictureMeasure(budget).Extent(reinterpret_cast<const uint8_t*>(Jpeg.data()), int64_t(Jpeg.size()), 0);
      gLedger.Counting = false;
      return budget.Spent();
    };
    patchcheck::TCharges c;
    c.Decode = spend(exiftest::Jpeg({}));
    Check(gLedger.Work.Decodes == 1 && gLedger.Work.Scans == 0);
    const int64_t spent = spend(picturetest::ManyScans(16, 16, 8));
    const patchcheck::TWork& w = gLedger.Work;
    Check(w.Scans > 8);
    c.Scan = (spent - w.Decodes * c.Decode - w.FrameBlocks - w.ScanBlocks) / w.Scans;
    Check(c.Scan >= 0);
    return c;
  }();
  return charges;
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
  if (gLedger.Counting) ++gLedger.Work.Decodes;
  __real_jpeg_CreateDecompress(Info, Version, Size);
}

extern "C" jvirt_barray_ptr* __wrap_jpeg_read_coefficients(j_decompress_ptr Info) {
  for (int k = 0; gLedger.Counting && k < Info->num_components; ++k)
    gLedger.Work.FrameBlocks += int64_t(Info->comp_info[k].width_in_blocks) * Info->comp_info[k].height_in_blocks;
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
  const patchcheck::TCharges charges = Charges();
  patchcheck::TResult r;
  r.Patch = Road(Data[0]);
  std::vector<uint8_t> payload{'E', 'x', 'i', 'f', 0, 0};
  payload.insert(payload.end(), Data + 1, Data + Size);
  const std::string source(payload.begin() + kExifHeader, payload.end());
  TIEMeasureBudget budget(int64_t(payload.size()));
  gLedger = TLedger{{}, true};
  r.Kept = IEPatchEXIFBlock(payload, r.Patch, budget, &r.Outcome);
  gLedger.Counting = false;
  Check(!r.Kept || payload.size() <= kMaxPayload);
  r.Source = source;
  r.Out = std::string_view(reinterpret_cast<const char*>(payload.data()) + kExifHeader, payload.size() - kExifHeader);
  r.Spent = budget.Spent();
  r.Work = gLedger.Work;
  const TFault fault = patchcheck::Check(r, charges);
  if (fault != TFault::fNone) std::fprintf(stderr, "exifpatch: fault %d\n", int(fault));
  Check(fault == TFault::fNone);
  // Every resolution entry of a kept block tells the one written, in inches,
  // and both are there unless the block says it has no room for them.
  const restest::TTold told = restest::IFD0Resolution(r.Out, r.Patch.DpiX);
  Check(!r.Kept || (told.AllDpi && (r.Outcome.NoResolution || (told.X && told.Y))));
  return 0;
}
