// Fuzz target for the JPEG codec: arbitrary bytes through the reader (a
// parameters-only and a full read, then an automatically scaled read with a
// wanted size), and through the quality estimate, the stream length and the
// ICC profile scan, which must leave the stream where they found it. A
// picture read whole without a word is the same picture without its EOI;
// cut among its scans (with an EOI put after the cut, or not) it fails, is
// named cut short or damaged, or is still that same picture (see
// CutsAreNamedOrWhole for the scripts that stop short).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_reader.h"
#include "imaging/io/codecs/jpeg/jpeg_testing.h"
#include "imaging/io/codecs/jpeg/iejpeg.h"
#include "imaging/io/contract/ieparams.h"
#include "imaging/model/pixels/iebitmap.h"
#include "platform/rtl/streams.h"

namespace {

void ReadJpeg(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIECodecProgress& Progress, bool Preview) {
  IEDecodeJPEG(Stream, nullptr, Bitmap, Params, Progress, Preview, false, true, false, true);
}

// Small images only: a full read of a large one proves nothing more and
// would slow the run down.
constexpr int64_t kMaxPixels = int64_t(1) << 18;

struct TPicture {
  bool Aborted = true;
  bool Named = false;  // warnings, or damage named
  TIEBitmap Bitmap;
};

void Decode(const std::vector<uint8_t>& Bytes, TPicture& P) {
  TCustomMemoryStream s;
  s.SetPointer(Bytes.empty() ? nullptr : Bytes.data(), int64_t(Bytes.size()));
  std::atomic<bool> abort{false};
  TIECodecProgress progress;
  progress.AbortFlag = &abort;
  TIOParamsVals params;
  IEDecodeJPEG(&s, nullptr, &P.Bitmap, params, progress, true, false, false, false, false);
  if (abort || int64_t(params.Width) * params.Height > kMaxPixels) return;
  s.SetPosition(0);
  IEDecodeJPEG(&s, nullptr, &P.Bitmap, params, progress, false, false, false, false, false);
  P.Aborted = abort.load();
  P.Named = params.JPEGWarnings.Count > 0 || params.LoadDamage != TIELoadDamage::ldNone;
  if (params.JPEGWarnings.CutShort) fuzzreader::Check(params.JPEGWarnings.Count > 0);
}

// Whether the first frame header is of arithmetic coding, whose decoder
// runs into the next marker as a matter of course: a missing EOI cannot be
// told from a cut there.
bool Arithmetic(const std::vector<jpegtest::TSegment>& Segments) {
  for (const jpegtest::TSegment& s : Segments) {
    const uint8_t m = s.Marker;
    if (m == 0xDA) return false;
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) return m >= 0xC9;
  }
  return false;
}

// A picture read whole without a word: without its EOI it is the same
// picture, named only where its scans leave coefficients short of their
// last bit (a cut cannot be told from such a script there) or it is coded
// arithmetically. Cut among its scans, it fails, is named, or is the same
// picture; given an EOI after the cut it may also be a picture whose scans
// send every band, which a script may stop at.
void CutsAreNamedOrWhole(const std::vector<uint8_t>& Bytes) {
  TPicture whole;
  Decode(Bytes, whole);
  if (whole.Aborted || whole.Named) return;
  const std::vector<jpegtest::TSegment> segments = jpegtest::AllSegments(Bytes);
  std::vector<size_t> scans;  // where each SOS marker stands
  for (const jpegtest::TSegment& s : segments)
    if (s.Marker == 0xDA) scans.push_back(s.Offset);
  if (scans.empty()) return;
  const bool arithmetic = Arithmetic(segments);
  const size_t n = Bytes.size();
  if (n >= 2 && Bytes[n - 2] == 0xFF && Bytes[n - 1] == 0xD9) {
    TPicture ended;
    Decode(std::vector<uint8_t>(Bytes.begin(), Bytes.end() - 2), ended);
    fuzzreader::Check(!ended.Aborted);
    fuzzreader::Check(fuzzreader::SameRows(ended.Bitmap, whole.Bitmap));
    if (!arithmetic && jpegtest::ScriptSent(Bytes).EveryBit) fuzzreader::Check(!ended.Named);
  }
  uint32_t h = 2166136261u;
  for (const uint8_t b : Bytes) h = (h ^ b) * 16777619u;
  // Among the scans where the hash says, and before the last scan (a
  // writer stopped between scans).
  const size_t among = scans.front() + (n - scans.front()) * (h % 997) / 997;
  for (const size_t cut : {among, scans.back()}) {
    std::vector<uint8_t> head(Bytes.begin(), Bytes.begin() + std::ptrdiff_t(cut));
    for (const bool eoi : {false, true}) {
      // (An arithmetic-coded scan cut and given an EOI reads as one that
      // ends there: its decoder meets the marker as a matter of course.)
      if (eoi && cut == among && arithmetic) break;
      if (eoi) head.insert(head.end(), {0xFF, 0xD9});
      TPicture part;
      Decode(head, part);
      if (part.Aborted || part.Named || (eoi && jpegtest::ScriptSent(head).EveryBand)) continue;
      fuzzreader::Check(fuzzreader::SameRows(part.Bitmap, whole.Bitmap));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IEFuzzReadProc(ReadJpeg, data, size, kMaxPixels);
  CutsAreNamedOrWhole(std::vector<uint8_t>(data, data + size));

  TCustomMemoryStream stream;
  stream.SetPointer(data, static_cast<int64_t>(size));

  // Automatic scale with a wanted size: the delivered size is the record's.
  {
    TIOParamsVals header;
    std::atomic<bool> abort{false};
    TIECodecProgress progress;
    progress.AbortFlag = &abort;
    TIEBitmap bitmap;
    IEDecodeJPEG(&stream, nullptr, &bitmap, header, progress, true, false, false, false, true);
    if (!abort && int64_t(header.JPEGOriginalWidth) * header.JPEGOriginalHeight <= kMaxPixels * 16) {
      TIOParamsVals params;
      params.JPEGScale = TIEJPEGScale::jsAuto;
      params.Width = header.JPEGOriginalWidth / 5 + 1;
      params.Height = header.JPEGOriginalHeight / 3 + 1;
      stream.SetPosition(0);
      abort = false;
      IEDecodeJPEG(&stream, nullptr, &bitmap, params, progress, false, false, true, false, true);
      if (!abort) fuzzreader::Check(bitmap.Width() == params.Width && bitmap.Height() == params.Height);
    }
  }

  stream.SetPosition(1);
  std::vector<int32_t> qualities;
  const int32_t count = IEJPEGTableQualities(&stream, qualities);
  fuzzreader::Check(count >= 0 && count <= 15 && count == static_cast<int32_t>(qualities.size()));
  fuzzreader::Check(stream.Position() == 1);

  stream.SetPosition(0);
  const int64_t length = IEJPEGStreamLength(&stream);
  fuzzreader::Check(length >= 0 && length <= static_cast<int64_t>(size));
  fuzzreader::Check(stream.Position() == 0);

  TIOParamsVals params;
  IEReadJPEGICCProfile(&stream, params);
  fuzzreader::Check(stream.Position() == 0);
  return 0;
}
