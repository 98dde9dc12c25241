// The PCX reader with a DataSize taken from the input (so that it may lie
// about the bytes present), as a Preview read and in full. An 8-bit picture
// read whole, cut where its pixel data ends or within the 769 bytes of its
// closing map, fails: no pixel's colour is known without the map. A cut
// picture is never taken for the whole one.
#include <atomic>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_reader.h"
#include "imaging/io/codecs/pcx/iepcx.h"

namespace {

int64_t GDataSize = 0;

void ReadPcx(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIECodecProgress& Progress, bool Preview) {
  IEDecodePCX(Stream, Bitmap, Params, GDataSize, Progress, Preview);
}

struct TPicture {
  bool Aborted = true;
  TIEBitmap Bitmap;
};

// The full read of Size bytes (DataSize the same), of pictures up to 2^22
// pixels (larger ones count as refused).
void Decode(const uint8_t* Data, size_t Size, TPicture& P) {
  TCustomMemoryStream s;
  s.SetPointer(Data, int64_t(Size));
  std::atomic<bool> abort{false};
  TIECodecProgress progress;
  progress.AbortFlag = &abort;
  TIOParamsVals params;
  IEDecodePCX(&s, &P.Bitmap, params, int64_t(Size), progress, true);
  if (abort || int64_t(params.Width) * params.Height > (int64_t(1) << 22)) return;
  s.SetPosition(0);
  IEDecodePCX(&s, &P.Bitmap, params, int64_t(Size), progress, false);
  P.Aborted = abort.load();
}

// Where the pixel data of an 8-bit picture of one plane ends (counted from
// the header's end), as its run-length coding says; -1 when it runs out.
int64_t PixelDataEnd(const uint8_t* Data, size_t Size) {
  const int64_t width = int64_t(Data[8] | Data[9] << 8) - (Data[4] | Data[5] << 8) + 1;
  const int64_t height = int64_t(Data[10] | Data[11] << 8) - (Data[6] | Data[7] << 8) + 1;
  const int64_t need = height * (Data[66] | Data[67] << 8);
  if (width <= 0 || height <= 0) return -1;
  const int64_t bytes = int64_t(Size) - 128;
  if (Data[2] == 0) return need <= bytes ? need : -1;
  int64_t pos = 0;
  for (int64_t made = 0; made < need;) {
    if (pos >= bytes) return -1;
    const uint8_t b = Data[128 + pos++];
    if (b < 192) {
      ++made;
    } else {
      if (pos >= bytes) return -1;
      ++pos;
      made += b & 63;
    }
  }
  return pos;
}

void NoMapNoPicture(const uint8_t* Data, size_t Size) {
  if (Size <= 128 || Data[0] != 10 || Data[3] != 8 || Data[65] != 1 || Data[2] > 1) return;
  TPicture whole;
  Decode(Data, Size, whole);
  if (whole.Aborted) return;
  const int64_t end = PixelDataEnd(Data, Size);
  fuzzreader::Check(end >= 0);
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < Size; ++i) h = (h ^ Data[i]) * 16777619u;
  for (const int64_t cut : {int64_t(128) + end, 128 + end + 1 + int64_t(h % 768)}) {
    if (cut >= int64_t(Size)) continue;
    TPicture less;
    Decode(Data, size_t(cut), less);
    fuzzreader::Check(less.Aborted);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  int32_t claimed = 0;
  std::memcpy(&claimed, data, 4);
  // Mostly the real size, sometimes any value at all.
  GDataSize = (claimed & 1) ? static_cast<int64_t>(claimed) : static_cast<int64_t>(size - 4);
  IEFuzzReadProc(ReadPcx, data + 4, size - 4);
  const std::vector<uint8_t> exact(data + 4, data + size);  // exact size, for ASan
  NoMapNoPicture(exact.data(), exact.size());
  // An 8-bit picture of one plane takes its colours from a closing map
  // found by its mark (NoMapNoPicture checks it): a cut in the bytes
  // before the map may meet another mark 769 bytes from the new end.
  const bool closingMap = exact.size() > 65 && exact[3] == 8 && exact[65] == 1;
  GDataSize = int64_t(exact.size());
  if (!closingMap) IEFuzzCutIsNamed(ReadPcx, exact.data(), exact.size());
  return 0;
}
