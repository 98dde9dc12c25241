// The JPEG 2000 reader (JP2 files and code streams), as a Preview read and in
// full. A picture read whole, cut short (at its EOC, or where the bytes'
// hash says), is refused, is named damaged, or is still that same picture:
// never a part of it taken for the whole.
#include <atomic>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_reader.h"
#include "imaging/io/codecs/jpeg2000/iej2k.h"

namespace {

struct TPicture {
  bool Aborted = true;
  bool Named = false;
  TIEBitmap Bitmap;
};

// A full read of the first Size bytes, of pictures up to 2^22 pixels
// (larger ones count as refused).
void Decode(const std::vector<uint8_t>& Bytes, size_t Size, TPicture& P) {
  TCustomMemoryStream s;
  s.SetPointer(Size == 0 ? nullptr : Bytes.data(), int64_t(Size));
  std::atomic<bool> abort{false};
  TIECodecProgress progress;
  progress.AbortFlag = &abort;
  TIOParamsVals params;
  IEDecodeJ2000(&s, &P.Bitmap, params, progress, true);
  if (abort || int64_t(params.Width) * params.Height > (int64_t(1) << 22)) return;
  s.SetPosition(0);
  IEDecodeJ2000(&s, &P.Bitmap, params, progress, false);
  P.Aborted = abort.load();
  P.Named = params.LoadDamage != TIELoadDamage::ldNone;
}

bool SameRows(TIEBitmap& A, TIEBitmap& B) {
  return fuzzreader::SameRows(A, B) && A.HasAlphaChannel() == B.HasAlphaChannel();
}

void CutsAreRefusedOrWhole(const std::vector<uint8_t>& Bytes) {
  if (Bytes.size() < 16) return;
  TPicture whole;
  Decode(Bytes, Bytes.size(), whole);
  if (whole.Aborted || whole.Named) return;
  uint32_t h = 2166136261u;
  for (const uint8_t b : Bytes) h = (h ^ b) * 16777619u;
  for (const size_t cut : {Bytes.size() - 2, size_t(12 + (Bytes.size() - 12) * (h % 997) / 997)}) {
    TPicture head;
    Decode(Bytes, cut, head);
    if (!head.Aborted && !head.Named) fuzzreader::Check(SameRows(head.Bitmap, whole.Bitmap));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IEFuzzReadProc(IEDecodeJ2000, data, size);
  CutsAreRefusedOrWhole(std::vector<uint8_t>(data, data + size));
  return 0;
}
