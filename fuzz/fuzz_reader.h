// The body of a reader's fuzz target: arbitrary bytes through a reader in the
// registry's shape, once as a Preview read and once in full. A reader never
// throws for bad data, never reads outside the bytes (they are an
// exact-size copy), leaves the bitmap alone on a Preview read, reports
// percentages within 0..100, and, when it does not set the abort flag,
// delivers a bitmap of the size it states in the record.
//
//   extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
//     IEFuzzReadProc(ReadMyFormatForFuzz, data, size);
//     return 0;
//   }
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/io/contract/iecodec.h"
#include "imaging/io/contract/ieparams.h"
#include "imaging/model/containers/iemask.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/processing/iecolordepth.h"
#include "platform/rtl/streams.h"

namespace fuzzreader {

inline void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// Whether two bitmaps hold the same size, format and row bytes.
inline bool SameRows(TIEBitmap& A, TIEBitmap& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height() || A.PixelFormat() != B.PixelFormat()) return false;
  const size_t bytes = size_t(IEBitmapRowLen(A.Width(), IEBitsPerPixel(A.PixelFormat()), 8));
  for (int32_t y = 0; y < A.Height(); ++y)
    if (std::memcmp(A.ScanLine(y), B.ScanLine(y), bytes) != 0) return false;
  return true;
}

struct TRun {
  bool Aborted = false;
};

inline TRun Run(TIEReadProc Read, const std::vector<uint8_t>& Bytes, TIEBitmap& Bitmap, TIOParamsVals& Params,
                bool Preview) {
  TCustomMemoryStream stream;
  stream.SetPointer(Bytes.empty() ? nullptr : Bytes.data(), static_cast<int64_t>(Bytes.size()));
  std::atomic<bool> abort{false};
  TIECodecProgress progress;
  progress.AbortFlag = &abort;
  progress.Event = [](TObject*, int32_t Per) { Check(Per >= 0 && Per <= 100); };
  try {
    Read(&stream, &Bitmap, Params, progress, Preview);
  } catch (...) {
    Check(false);  // bad data is reported through the flag, never thrown
  }
  return TRun{abort.load()};
}

}  // namespace fuzzreader

// Whether an input makes its full read whatever size it declares: every
// input of a replay (FUZZ_FULL_READ set, as the corpus replay and
// scripts/fuzz --replay do), else one input in eight, chosen by a hash of its
// bytes. Those reach the library's own limit and the readers' checks of a
// size against their data; -rss_limit_mb bounds what they may cost.
inline bool IEFuzzUncapped(const uint8_t* Data, size_t Size) {
  static const bool replay = [] {
    const char* v = std::getenv("FUZZ_FULL_READ");
    return v != nullptr && v[0] != '\0' && v[0] != '0';
  }();
  if (replay) return true;
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < Size; ++i) h = (h ^ Data[i]) * 16777619u;
  return (h & 7) == 0;
}

// MaxPixels bounds the full read of most inputs by the size the Preview read
// announced, so that runs stay fast; the inputs IEFuzzUncapped chooses have
// no bound but the library's.
inline void IEFuzzReadProc(TIEReadProc Read, const uint8_t* Data, size_t Size, int64_t MaxPixels = int64_t(1) << 22) {
  using namespace fuzzreader;
  const std::vector<uint8_t> bytes(Data, Data + Size);

  TIEBitmap sentinel;
  sentinel.Allocate(1, 1, TIEPixelFormat::ie24RGB);
  std::memset(sentinel.ScanLine(0), 0x5A, 3);
  TIOParamsVals header;
  const TRun preview = Run(Read, bytes, sentinel, header, true);
  const auto* px = static_cast<const uint8_t*>(sentinel.ScanLine(0));
  Check(sentinel.Width() == 1 && sentinel.Height() == 1 && px[0] == 0x5A && px[1] == 0x5A && px[2] == 0x5A);
  if (preview.Aborted) return;
  if (header.Width <= 0 || header.Height <= 0) return;
  if (int64_t(header.Width) * header.Height > MaxPixels && !IEFuzzUncapped(Data, Size)) return;

  TIEBitmap bitmap;
  TIOParamsVals params;
  const TRun full = Run(Read, bytes, bitmap, params, false);
  if (!full.Aborted && !bitmap.IsEmpty()) Check(bitmap.Width() == params.Width && bitmap.Height() == params.Height);
}

// An input that reads whole, cut at a point its bytes choose, is never a
// part of its picture taken for the whole: the cut read fails, names some
// damage, or is the same picture (its cut fell past what the picture needs).
inline void IEFuzzCutIsNamed(TIEReadProc Read, const uint8_t* Data, size_t Size, int64_t MaxPixels = int64_t(1) << 22) {
  using namespace fuzzreader;
  if (Size < 2) return;
  const std::vector<uint8_t> bytes(Data, Data + Size);
  TIEBitmap scratch, whole;
  TIOParamsVals header, params;
  if (Run(Read, bytes, scratch, header, true).Aborted || int64_t(header.Width) * header.Height > MaxPixels) return;
  if (Run(Read, bytes, whole, params, false).Aborted || params.LoadDamage != TIELoadDamage::ldNone) return;
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < Size; ++i) h = (h ^ Data[i]) * 16777619u;
  const std::vector<uint8_t> head(Data, Data + (Size - 1 - h % (Size - 1 < 4096 ? Size - 1 : 4096)));
  TIEBitmap cut;
  TIOParamsVals cutParams;
  if (Run(Read, head, cut, cutParams, false).Aborted || cutParams.LoadDamage != TIELoadDamage::ldNone) return;
  Check(SameRows(cut, whole));
}

// A picture an input reads whole as, of one or two colours and no alpha,
// written with one bit by Write and read back by Read is the same picture:
// the writer keeps its two colours, whatever they are.
inline void IEFuzzOneBitKeepsItsColours(TIEReadProc Read,
                                        void (*Write)(TStream*, TIEBitmap*, TIOParamsVals&, TIECodecProgress&,
                                                      TIEMask*),
                                        const uint8_t* Data, size_t Size, int64_t MaxPixels = int64_t(1) << 16) {
  using namespace fuzzreader;
  const std::vector<uint8_t> bytes(Data, Data + Size);
  TIEBitmap scratch, whole;
  TIOParamsVals header, params;
  if (Run(Read, bytes, scratch, header, true).Aborted || int64_t(header.Width) * header.Height > MaxPixels) return;
  if (Run(Read, bytes, whole, params, false).Aborted || whole.IsEmpty() || whole.HasAlphaChannel() ||
      whole.PixelFormat() != TIEPixelFormat::ie24RGB)
    return;
  TRGB dark, light;
  if (!TwoColorsTo1Bit(&whole, dark, light)) return;
  TMemoryStream out;
  std::atomic<bool> abort{false};
  TIECodecProgress progress;
  progress.AbortFlag = &abort;
  TIOParamsVals oneBit;
  oneBit.BitsPerSample = 1;
  oneBit.SamplesPerPixel = 1;
  Write(&out, &whole, oneBit, progress, nullptr);
  Check(!abort);
  const auto* written = static_cast<const uint8_t*>(out.Memory());
  TIEBitmap back;
  TIOParamsVals backParams;
  Check(!Run(Read, std::vector<uint8_t>(written, written + out.Size()), back, backParams, false).Aborted);
  Check(back.Width() == whole.Width() && back.Height() == whole.Height());
  for (int32_t y = 0; y < whole.Height(); ++y)
    for (int32_t x = 0; x < whole.Width(); ++x) {
      TRGB got;
      back.GetPixelAsRGB(x, y, got);
      Check(got == *whole.PixelRGB(x, y));
    }
}
