// Fuzz target for the PNG reader: every input through the full and the
// header-only read, with a mask and with transparency composited away, and
// once in the file's own 8-bit layout. An input read whole is the same
// picture without what follows its image data (the IEND chunk, later
// chunks), and cut inside its image data it fails, is still that same
// picture, or is named cut short, its rows those of the whole picture as
// far as they go and black after them (an interlaced one shows its passes
// read): never a part of it taken for the whole. Its image data stopped
// inside whole chunks (closed by IEND, or damaged under a sound CRC) is
// named cut short or damaged with those rows, or fails saying why; without
// any image data it fails saying why. A picture of two colours written with
// one bit keeps them.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_reader.h"
#include "imaging/io/codecs/png/iepng.h"
#include "imaging/io/codecs/png/png_testing.h"
#include "imaging/model/containers/iemask.h"
#include "platform/rtl/byteorder.h"

namespace {

void ReadPng(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIECodecProgress& Progress, bool Preview) {
  std::unique_ptr<TIEMask> mask;
  IEDecodePNG(Stream, Bitmap, Params, Progress, Preview, mask, Preview);
  if (mask) fuzzreader::Check(mask->Width() == Bitmap->Width() && mask->Height() == Bitmap->Height());
}

void ReadPngFlat(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIECodecProgress& Progress, bool Preview) {
  Params.NativePixelFormat = true;
  std::unique_ptr<TIEMask> mask;
  IEDecodePNG(Stream, Bitmap, Params, Progress, Preview, mask, true);
  fuzzreader::Check(mask == nullptr);
}

struct TPicture {
  bool Aborted = true;
  String Failure;
  TIELoadDamage Damage = TIELoadDamage::ldNone;
  bool Interlaced = false;
  TIEBitmap Bitmap;
  std::unique_ptr<TIEMask> Mask;
};

// A full read of the first Size bytes, of pictures up to 2^22 pixels (larger
// ones count as refused: they prove nothing more here).
void Decode(const std::vector<uint8_t>& Bytes, size_t Size, TPicture& P) {
  TCustomMemoryStream s;
  s.SetPointer(Size == 0 ? nullptr : Bytes.data(), int64_t(Size));
  std::atomic<bool> abort{false};
  TIECodecProgress progress;
  progress.AbortFlag = &abort;
  TIOParamsVals params;
  IEDecodePNG(&s, &P.Bitmap, params, progress, true, P.Mask, true);
  P.Failure = params.LoadFailure;
  if (abort || int64_t(params.Width) * params.Height > (int64_t(1) << 22)) return;
  s.SetPosition(0);
  IEDecodePNG(&s, &P.Bitmap, params, progress, false, P.Mask, false);
  P.Aborted = abort.load();
  P.Failure = params.LoadFailure;
  P.Damage = params.LoadDamage;
  P.Interlaced = params.PNGInterlaced;
}

// The rows of a picture cut short: those of the whole one, then black.
bool WholeRowsThenBlack(TIEBitmap& Cut, TIEBitmap& Whole) {
  if (Cut.Width() != Whole.Width() || Cut.Height() != Whole.Height() || Cut.PixelFormat() != Whole.PixelFormat())
    return false;
  const size_t bytes = size_t(IEBitmapRowLen(Cut.Width(), IEBitsPerPixel(Cut.PixelFormat()), 8));
  const std::vector<uint8_t> black(bytes, 0);
  bool ended = false;
  for (int32_t y = 0; y < Cut.Height(); ++y) {
    ended = ended || std::memcmp(Cut.ScanLine(y), Whole.ScanLine(y), bytes) != 0;
    if (ended && std::memcmp(Cut.ScanLine(y), black.data(), bytes) != 0) return false;
  }
  return true;
}

bool SamePicture(TPicture& A, TPicture& B) {
  if (!fuzzreader::SameRows(A.Bitmap, B.Bitmap) || (A.Mask == nullptr) != (B.Mask == nullptr)) return false;
  if (A.Mask == nullptr) return true;
  for (int32_t y = 0; y < A.Mask->Height(); ++y)
    if (std::memcmp(A.Mask->ScanLine(y), B.Mask->ScanLine(y), size_t(A.Mask->Width())) != 0) return false;
  return true;
}

// Where the image data begins (the first IDAT's data) and ends (after the
// last IDAT chunk); false when the chunks do not lead to one.
bool ImageData(const std::vector<uint8_t>& B, size_t& First, size_t& End) {
  First = End = 0;
  for (size_t at = 8; at + 12 <= B.size();) {
    const uint64_t next = at + 12 + uint64_t(GetBE32(&B[at]));
    if (next > B.size()) break;
    if (std::memcmp(&B[at + 4], "IDAT", 4) == 0) {
      if (First == 0) First = at + 8;
      End = size_t(next);
    } else if (First != 0) {
      break;
    }
    at = size_t(next);
  }
  return First != 0;
}

void EndsAfterTheImageDataChangeNothing(const std::vector<uint8_t>& Bytes) {
  size_t first, end;
  if (Bytes.size() < 8 || !ImageData(Bytes, first, end)) return;
  TPicture whole;
  Decode(Bytes, Bytes.size(), whole);
  if (whole.Aborted || whole.Damage != TIELoadDamage::ldNone) return;
  uint32_t h = 2166136261u;
  for (const uint8_t b : Bytes) h = (h ^ b) * 16777619u;
  for (const size_t cut : {end, end + (Bytes.size() - end) * (h % 7) / 7, first + (end - first) * (h % 101) / 101}) {
    if (cut >= Bytes.size()) continue;
    TPicture head;
    Decode(Bytes, cut, head);
    if (cut >= end) fuzzreader::Check(!head.Aborted && head.Damage == TIELoadDamage::ldNone);
    if (head.Aborted) continue;
    if (head.Damage == TIELoadDamage::ldNone) {
      fuzzreader::Check(SamePicture(head, whole));
    } else {
      fuzzreader::Check(head.Damage == TIELoadDamage::ldCutShort);
      fuzzreader::Check(head.Interlaced || WholeRowsThenBlack(head.Bitmap, whole.Bitmap));
    }
  }
}

// The bytes of filtered rows a plain (not interlaced) picture's image data
// inflates to, from IHDR; 0 for an interlaced one or another header.
size_t RowBytes(const std::vector<uint8_t>& B) {
  if (B.size() < 33 || std::memcmp(&B[12], "IHDR", 4) != 0 || B[28] != 0) return 0;
  const uint8_t channels[] = {1, 0, 3, 1, 2, 0, 4};
  const uint64_t bits = uint64_t(GetBE32(&B[16])) * B[24] * (B[25] < 7 ? channels[B[25]] : 0);
  return size_t(uint64_t(GetBE32(&B[20])) * (1 + (bits + 7) / 8));
}

void ImageDataEndedInsideChunksKeepsItsRows(const std::vector<uint8_t>& Bytes) {
  const size_t rows = RowBytes(Bytes);
  if (rows == 0 || rows > (size_t(1) << 22)) return;
  TPicture whole;
  Decode(Bytes, Bytes.size(), whole);
  if (whole.Aborted || whole.Damage != TIELoadDamage::ldNone) return;
  uint32_t h = 2166136261u;
  for (const uint8_t b : Bytes) h = (h ^ b) * 16777619u;
  const bool damaged = (h & 1) != 0;
  const std::vector<uint8_t> ended = pngtest::ImageDataEndedAt(Bytes, (h >> 1) % rows, damaged);
  TPicture head;
  Decode(ended, ended.size(), head);
  if (head.Aborted) {
    fuzzreader::Check(!head.Failure.empty());
    return;
  }
  fuzzreader::Check(head.Damage == (damaged ? TIELoadDamage::ldDamaged : TIELoadDamage::ldCutShort));
  fuzzreader::Check(WholeRowsThenBlack(head.Bitmap, whole.Bitmap));
}

// An input read whole, its image data taken out (IEND right after the
// chunks before it), fails saying why: a file of no image data is never
// refused without a word.
void NoImageDataIsNamed(const std::vector<uint8_t>& Bytes) {
  TPicture whole;
  Decode(Bytes, Bytes.size(), whole);
  if (whole.Aborted) return;
  std::vector<uint8_t> data;
  const size_t first = pngtest::ImageData(Bytes, data);
  if (first < 8) return;
  std::vector<uint8_t> empty(Bytes.begin(), Bytes.begin() + std::ptrdiff_t(first));
  pngtest::PutChunk(empty, "IEND", {});
  TPicture none;
  Decode(empty, empty.size(), none);
  fuzzreader::Check(none.Aborted && !none.Failure.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IEFuzzReadProc(ReadPng, data, size);
  IEFuzzReadProc(ReadPngFlat, data, size);
  const std::vector<uint8_t> bytes(data, data + size);
  EndsAfterTheImageDataChangeNothing(bytes);
  ImageDataEndedInsideChunksKeepsItsRows(bytes);
  NoImageDataIsNamed(bytes);
  IEFuzzOneBitKeepsItsColours(ReadPng, IEEncodePNG, data, size);
  return 0;
}
