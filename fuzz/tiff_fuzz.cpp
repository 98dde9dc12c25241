// The TIFF reader over arbitrary bytes: the page count, both content tests,
// a parameters-only read and a full decode of the page chosen by the first
// byte, natively and as 24-bit, with the alpha mask. Nothing may throw, read
// outside the bytes, or deliver a bitmap of another size than the record's.
// A copy cut where the last two bytes say counts no more pages than the
// whole, names the pages it lost (unless it ends right where its last
// directory's link would begin: a file whose final link is left out), and a
// page
// it reads without failure or damage is the whole file's page (EXIF
// thumbnails aside: a thumbnail's damage is its JPEG reader's to tell).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_reader.h"
#include "imaging/io/codecs/tiff/ietiffread.h"
#include "imaging/io/contract/iecodec.h"
#include "imaging/io/contract/ieparams.h"
#include "imaging/model/containers/iemask.h"
#include "imaging/model/pixels/iebitmap.h"
#include "platform/rtl/streams.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

bool Read(const std::vector<uint8_t>& bytes, int32_t page, bool paramsOnly, bool native, bool thumbnail,
          TIOParamsVals& params, TIEBitmap& bitmap, std::unique_ptr<TIEMask>& mask) {
  if (bytes.empty()) return true;
  TCustomMemoryStream stream;
  stream.SetPointer(bytes.data(), static_cast<int64_t>(bytes.size()));
  std::atomic<bool> abort{false};
  TIECodecProgress progress;
  progress.AbortFlag = &abort;
  progress.Event = [](TObject*, int32_t per) { Check(per >= 0 && per <= 100); };
  params.TIFFImageIndex = page;
  params.NativePixelFormat = native;
  params.TIFFAdjustOrientation = native;
  int32_t pages = 0;
  try {
    IEDecodeTIFF(&bitmap, &stream, pages, &params, progress, paramsOnly, mask, true, false, thumbnail);
  } catch (...) {
    Check(false);
  }
  return abort.load();
}

int32_t PageCount(const std::vector<uint8_t>& bytes) {
  TCustomMemoryStream stream;
  stream.SetPointer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return IETIFFPageCount(&stream);
}

bool SamePixels(TIEBitmap& a, TIEBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat()) return false;
  const auto bytes = static_cast<size_t>((int64_t(a.Width()) * IEBitsPerPixel(a.PixelFormat()) + 7) / 8);
  for (int32_t y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), bytes) != 0) return false;
  return true;
}

// Where the entries of the Pages-th directory of the chain end, as the header
// and the links before it lead (0 where they leave the bytes).
size_t EntriesEnd(const std::vector<uint8_t>& b, int32_t Pages) {
  const bool little = !b.empty() && b[0] == 'I';
  const auto at = [&](size_t At, int Bytes) {
    uint32_t v = 0;
    for (int k = 0; k < Bytes; ++k) {
      if (At + size_t(k) >= b.size()) return uint32_t(0);
      v |= uint32_t(b[At + size_t(k)]) << (8 * (little ? k : Bytes - 1 - k));
    }
    return v;
  };
  size_t ifd = at(4, 4);
  for (int32_t k = 1; k < Pages; ++k) ifd = at(ifd + 2 + 12 * size_t(at(ifd, 2)), 4);
  return ifd == 0 ? 0 : ifd + 2 + 12 * size_t(at(ifd, 2));
}

// Whole: the page as the whole file gave it, nil when it did not read.
void CheckCut(const std::vector<uint8_t>& bytes, int32_t page, bool native, bool thumbnail, TIEBitmap* Whole) {
  if (bytes.size() < 2) return;
  const size_t at = (size_t(bytes[bytes.size() - 2]) << 8 | bytes.back()) % bytes.size();
  const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(at));
  const int32_t pages = PageCount(cut), wholePages = PageCount(bytes);
  Check(pages <= wholePages);
  TIOParamsVals params;
  TIEBitmap bitmap;
  std::unique_ptr<TIEMask> mask;
  if (pages > 0 && pages < wholePages) {
    Read(cut, 0, true, false, false, params, bitmap, mask);
    Check(params.LoadPagesMissing || EntriesEnd(cut, pages) == cut.size());
  }
  if (page >= pages || Whole == nullptr || thumbnail) return;
  TIOParamsVals cutParams;
  if (Read(cut, page, false, native, thumbnail, cutParams, bitmap, mask) ||
      cutParams.LoadDamage != TIELoadDamage::ldNone)
    return;
  Check(SamePixels(bitmap, *Whole));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  IEInstallTIFFLZWHooks();
  const int32_t page = data[0] & 3;
  const uint8_t mode = data[0] >> 2;
  const std::vector<uint8_t> bytes(data + 1, data + size);
  {
    TCustomMemoryStream stream;
    stream.SetPointer(bytes.data(), static_cast<int64_t>(bytes.size()));
    const int32_t pages = IETIFFPageCount(&stream);
    Check(pages >= 0);
    stream.SetPosition(0);
    IETestTIFF(&stream);
    Check(stream.Position() == 0);
    IETestDNG(&stream);
    Check(stream.Position() == 0);
  }
  TIOParamsVals header;
  TIEBitmap none;
  std::unique_ptr<TIEMask> noMask;
  const bool thumbnail = (mode & 4) != 0;
  if (Read(bytes, page, true, false, thumbnail, header, none, noMask)) return 0;
  Check(none.IsEmpty());
  // Keep most runs fast; the inputs IEFuzzUncapped chooses read any size.
  if (int64_t(header.Width) * header.Height > (int64_t(1) << 22) && !IEFuzzUncapped(data, size)) return 0;

  TIOParamsVals params;
  TIEBitmap bitmap;
  std::unique_ptr<TIEMask> mask;
  const bool native = (mode & 1) != 0;
  const bool aborted = Read(bytes, page, false, native, thumbnail, params, bitmap, mask);
  if (!aborted && !bitmap.IsEmpty() && !thumbnail && !params.TIFFAdjustOrientation)
    Check(bitmap.Width() == params.Width && bitmap.Height() == params.Height);
  if (!aborted && mask && !bitmap.IsEmpty() && !thumbnail)
    Check(mask->Width() == bitmap.Width() && mask->Height() == bitmap.Height());
  CheckCut(bytes, page, native, thumbnail, aborted ? nullptr : &bitmap);
  return 0;
}
