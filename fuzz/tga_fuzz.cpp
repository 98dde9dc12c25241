// Fuzz target for the TGA reader and its header test: every input through
// the full and the header-only read, with alpha and with alpha ignored; a
// cut picture is never taken for the whole one, and cut anywhere past its
// header it says why when it fails. A picture of two colours written with
// one bit keeps them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/fuzz_reader.h"
#include "imaging/io/codecs/tga/ietga.h"
#include "imaging/model/containers/iemask.h"
#include "platform/rtl/byteorder.h"

namespace {

void ReadTga(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIECodecProgress& Progress, bool Preview) {
  const int64_t start = Stream->Position();
  IETestTGA(Stream);
  fuzzreader::Check(Stream->Position() == start);
  std::unique_ptr<TIEMask> mask;
  IEDecodeTGA(Stream, Bitmap, Params, Progress, Preview, mask, false);
  if (mask) fuzzreader::Check(mask->Width() == Bitmap->Width() && mask->Height() == Bitmap->Height());
}

void ReadTgaNoAlpha(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIECodecProgress& Progress,
                    bool Preview) {
  std::unique_ptr<TIEMask> mask;
  IEDecodeTGA(Stream, Bitmap, Params, Progress, Preview, mask, true);
  fuzzreader::Check(mask == nullptr);
}

// An input that reads whole, cut where its pixels begin (after the header,
// the ID and the colour map) or past that at a point its bytes choose,
// fails only saying why (it is cut short), never as bytes of no known
// format.
void CutPastTheHeaderIsNamed(const uint8_t* Data, size_t Size) {
  using namespace fuzzreader;
  constexpr size_t kHeader = 18;
  if (Size <= kHeader) return;
  const size_t map = Data[1] == 1 ? size_t(GetLE16(Data + 5)) * ((Data[7] + 7u) / 8) : 0;
  const size_t pixels = kHeader + Data[0] + map;
  if (pixels >= Size) return;
  const std::vector<uint8_t> bytes(Data, Data + Size);
  TIEBitmap scratch, whole;
  TIOParamsVals header, params;
  if (Run(ReadTgaNoAlpha, bytes, scratch, header, true).Aborted ||
      int64_t(header.Width) * header.Height > (int64_t(1) << 22))
    return;
  if (Run(ReadTgaNoAlpha, bytes, whole, params, false).Aborted) return;
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < Size; ++i) h = (h ^ Data[i]) * 16777619u;
  for (const size_t cut : {pixels, pixels + h % (Size - pixels)}) {
    const std::vector<uint8_t> head(Data, Data + cut);
    TIEBitmap bitmap;
    TIOParamsVals cutParams;
    if (Run(ReadTgaNoAlpha, head, bitmap, cutParams, false).Aborted) Check(!cutParams.LoadFailure.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IEFuzzReadProc(ReadTga, data, size);
  IEFuzzReadProc(ReadTgaNoAlpha, data, size);
  IEFuzzCutIsNamed(ReadTgaNoAlpha, data, size);
  CutPastTheHeaderIsNamed(data, size);
  IEFuzzOneBitKeepsItsColours(ReadTgaNoAlpha, IEEncodeTGA, data, size);
  return 0;
}
