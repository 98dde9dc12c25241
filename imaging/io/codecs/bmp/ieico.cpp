/*
 * Reads and writes icon (ICO) and cursor (CUR) files made of a 6-byte header, a table of 16-byte
 * directory entries and one image per entry. TestDirectory checks that layout from the stream's
 * current position. Decode reads the directory, records every icon entry's size and bit count, and
 * passes the selected entry to DecodeEntry. DecodeEntry either hands embedded PNG data to the PNG
 * decoder or unpacks a 40-byte bitmap header, colour table, XOR rows and AND mask into the bitmap
 * and an optional alpha mask. Icon input starting with "BM" goes to the BMP decoder instead. The
 * encoder writes a zeroed directory first, then each resized and converted image, and finally
 * seeks back to fill in the directory.
 */
#include "imaging/io/codecs/bmp/ieico.h"

#include <algorithm>
#include <cstring>

#include "imaging/io/codecs/bmp/iebmp.h"
#include "imaging/io/codecs/png/iepng.h"
#include "imaging/io/contract/iecodec.h"
#include "imaging/model/containers/iegeom.h"
#include "imaging/model/containers/iemask.h"
#include "imaging/model/containers/ieresample.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/pixels/ieroutines.h"
#include "imaging/model/processing/iequantizer.h"
#include "imaging/model/processing/ieview.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/byteorder.h"

using enum TIEPixelFormat;

namespace {

// Upper bound on width * height * 3 for a decoded image; anything larger is reported through
// IETooLarge before any allocation.
constexpr int64_t kMaxImageBytes = 2147483647;

// Reads up to Count bytes at Offset from the start into Out.
int64_t ReadAt(TStream* Stream, int64_t Pos, uint8_t* Out, int64_t Count) {
  Stream->SetPosition(Pos);
  int64_t done = 0;
  while (done < Count) {
    // Each read is capped at 1 << 30 bytes so the count fits the int32 parameter. The loop stops
    // at the first read returning zero or less, so the result can fall short of Count and callers
    // compare it with the length they asked for.
    const int32_t n = Stream->Read(Out + done, static_cast<int32_t>(std::min<int64_t>(Count - done, 1 << 30)));
    if (n <= 0) break;
    done += n;
  }
  return done;
}

// Requires a zero reserved word, the given type word (1 for icons, 2 for cursors, per the callers
// below) and a nonzero count. Every entry needs a zero byte 3, a nonzero size, and an offset that
// lies past the entry itself and inside the stream. The position is restored on a normal return;
// an exception yields false.
bool TestDirectory(TStream* Stream, uint16_t Type) {
  try {
    const int64_t start = Stream->Position();
    const int64_t size = Stream->Size() - start;
    // 23 bytes is the smallest stream holding the header, one entry and one data byte at an offset
    // of at least 22.
    bool ok = size >= 23;
    uint8_t h[6];
    if (ok) ok = ReadAt(Stream, start, h, 6) == 6 && GetLE16(h) == 0 && GetLE16(h + 2) == Type && GetLE16(h + 4) != 0;
    for (int32_t i = 0; ok && i < GetLE16(h + 4); ++i) {
      uint8_t e[16];
      // Entry i starts at 6 + i * 16; entry 2, for example, sits at 38, so its data offset must be
      // at least 54.
      const int64_t at = 6 + int64_t(i) * 16;
      ok = ReadAt(Stream, start + at, e, 16) == 16 && e[3] == 0 && GetLE32(e + 8) != 0 && GetLE32(e + 12) >= at + 16 &&
           GetLE32(e + 12) < size;
    }
    Stream->SetPosition(start);
    return ok;
  } catch (...) {
    return false;
  }
}

// Mirrors one directory entry. For cursors, DecodeEntry reads Planes and BitCount as the hotspot X
// and Y.
struct TEntry {
  uint8_t Width, Height, Colors;
  uint16_t Planes, BitCount;
  uint32_t Size, Offset;
};

// Byte 3 is reserved and is not kept.
TEntry EntryOf(const uint8_t* E) {
  return TEntry{E[0], E[1], E[2], GetLE16(E + 4), GetLE16(E + 6), GetLE32(E + 8), GetLE32(E + 12)};
}

// The image of one entry: header, colour table, XOR rows and AND rows, bounded
// by the stream.
void DecodeEntry(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& P, bool Preview, TIECodecProgress& Progress,
                 std::unique_ptr<TIEMask>& AlphaMask, bool IgnoreAlpha, bool Cursor, int64_t Start, int64_t Avail,
                 const TEntry& E) {
  // Offsets are relative to Start, the position where the header begins; an offset at or past the
  // end of the data aborts.
  if (E.Offset >= Avail) {
    IESetAborting(Progress);
    return;
  }
  const int64_t dataAvail = Avail - E.Offset;
  uint8_t bi[40];
  const int64_t got = ReadAt(Stream, Start + E.Offset, bi, 40);
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // The PNG signature is only checked for icons; cursor entries are always read as bitmaps.
  if (!Cursor && got >= 8 && std::memcmp(bi, kPng, 8) == 0) {
    // A PNG image, read on a sub-stream bounded by the entry.
    const int64_t n = std::min<int64_t>(E.Size, dataAvail);
    std::vector<uint8_t> png(static_cast<size_t>(n));
    if (ReadAt(Stream, Start + E.Offset, png.data(), n) != n) {
      IESetAborting(Progress);
      return;
    }
    TCustomMemoryStream sub;
    sub.SetPointer(png.data(), n);
    IEDecodePNG(&sub, Bitmap, P, Progress, Preview, AlphaMask, IgnoreAlpha);
    // For icons, a mask that CheckFull marks as full is released, so the caller gets no mask.
    if (!Preview && !IgnoreAlpha && AlphaMask) {
      AlphaMask->CheckFull();
      if (AlphaMask->Full()) AlphaMask.reset();
    }
    return;
  }
  // Only a 40-byte bitmap info header is accepted.
  if (got < 40 || GetLE32(bi) != 40) {
    IESetAborting(Progress);
    return;
  }
  const auto biWidth = static_cast<int32_t>(GetLE32(bi + 4));
  const auto biHeight = static_cast<int32_t>(GetLE32(bi + 8));
  const uint16_t biBitCount = GetLE16(bi + 14);
  const auto xppm = static_cast<int32_t>(GetLE32(bi + 24));
  const auto yppm = static_cast<int32_t>(GetLE32(bi + 28));
  // Pixels per metre become dpi: 3780 / 100 * 2.54 = 96.012, rounded to 96. Zero or negative
  // values fall back to the default dpi.
  P.SetDpiX(xppm > 0 ? static_cast<int32_t>(Round(xppm / 100.0 * 2.54)) : IEDefaultDpiX);
  P.SetDpiY(yppm > 0 ? static_cast<int32_t>(Round(yppm / 100.0 * 2.54)) : IEDefaultDpiY);

  // Bit count comes from the bitmap header, then (icons only) the directory's BitCount, then from
  // the Colors byte through IEBitMaskTop.
  int32_t bits = biBitCount;
  if (bits == 0 && !Cursor) bits = E.BitCount;
  if (bits == 0 && E.Colors != 0) bits = IEBitMaskTop(E.Colors);
  if (bits <= 0 || bits > 32) {
    IESetAborting(Progress);
    return;
  }
  int32_t width = E.Width != 0 ? E.Width : biWidth;
  // The header height covers the XOR and AND images together, hence the halving: a 32x32 icon
  // stores 64.
  int32_t height = E.Height != 0 ? E.Height : biHeight / 2;
  // An icon's own bitmap header knows its size better than the directory.
  const bool headerSize = biWidth > 0 && biHeight > 1 && biWidth < 2048 && biHeight < 4096;
  if (!Cursor && headerSize && (biWidth != width || biHeight / 2 != height)) {
    width = biWidth;
    height = biHeight / 2;
  }
  if (width < 1 || height < 1) {
    IESetAborting(Progress);
    return;
  }
  // Computed in 64 bits: 30000 x 30000 x 3 is about 2.7e9, above the limit.
  if (int64_t(width) * height * 3 > kMaxImageBytes) {
    IETooLarge(P, Progress, Cursor ? "CUR" : "ICO", width, height);
    return;
  }
  if (Cursor) {
    P.Width = width;
    P.Height = height;
    // Palette depths give one sample, 32 bits gives four (with alpha), and other depths give
    // three.
    P.SamplesPerPixel = bits <= 8 ? 1 : bits == 32 ? 4 : 3;
    P.BitsPerSample = bits <= 8 ? bits : 8;
    // Cursors store the hotspot in the planes and bit-count fields of their directory entry.
    P.CURXHotSpot = E.Planes;
    P.CURYHotSpot = E.BitCount;
  } else {
    P.BitsPerSample = bits <= 8 ? bits : 8;
    P.SamplesPerPixel = bits <= 8 ? 1 : bits == 32 ? 4 : 3;
  }

  // Colour table: 2^bits entries (a cursor reads as many as its entry says,
  // at most 2^bits, the rest stay black).
  P.Palette.clear();
  int64_t at = 40;
  std::vector<uint8_t> data;
  if (bits <= 8) {
    const int32_t colours = 1 << bits;
    int32_t stored = colours;
    // A Colors byte of 255 is read as 256 colours. For example, 4 bits with Colors 2 reads two
    // entries and leaves fourteen black.
    if (Cursor && E.Colors != 0) stored = std::min(E.Colors == 255 ? 256 : int32_t(E.Colors), colours);
    P.Palette.assign(static_cast<size_t>(colours), TRGB{});
    std::vector<uint8_t> table(static_cast<size_t>(stored) * 4);
    const int64_t n = ReadAt(Stream, Start + E.Offset + at, table.data(), int64_t(table.size()));
    // Only entries read in full are copied; a short table still aborts just below.
    for (int32_t i = 0; i < stored && (i + 1) * 4 <= n; ++i)
      P.Palette[size_t(i)] = TRGB{table[size_t(i) * 4], table[size_t(i) * 4 + 1], table[size_t(i) * 4 + 2]};
    at += int64_t(table.size());
    if (n < int64_t(table.size())) {
      IESetAborting(Progress);
      return;
    }
  }
  P.Width = width;
  P.Height = height;
  // The rows are stored raw: data far short of them is no cut file of this
  // size, and a full read refuses it before the bitmap and mask are made.
  const int64_t xorLen = ((int64_t(width) * bits + 31) / 32) * 4;
  const int64_t maskLen = ((int64_t(width) + 31) / 32) * 4;
  // An AND mask is read only for palette depths; 24-bit entries get no transparency and 32-bit
  // entries take it from their alpha byte.
  const bool withMask = bits <= 8;
  const int64_t need = xorLen * height + (withMask ? maskLen * height : 0);
  // A preview stops here with dimensions, depth, dpi and palette filled in, and reads no rows.
  if (Preview) return;
  if (IEDataCannotFill(dataAvail - at, need, 64)) {
    IESetAborting(Progress);
    return;
  }

  // 1-bit images stay 1-bit grey; every other depth decodes to 24-bit RGB.
  Bitmap->Allocate(width, height, bits == 1 ? ie1g : ie24RGB);
  TIEMask* mask = nullptr;
  if (!IgnoreAlpha) {
    // A mask passed in by the caller is reused. It starts fully opaque (255), and transparent
    // pixels are cleared to 0 below.
    if (!AlphaMask) AlphaMask = std::make_unique<TIEMask>();
    AlphaMask->Allocate(width, height, 8);
    AlphaMask->Fill(255);
    AlphaMask->SetFull(false);
    mask = AlphaMask.get();
  }
  // Only these depths are unpacked; any other depth aborts after the bitmap has been allocated.
  const bool decoded = bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
  if (!decoded) {
    IESetAborting(Progress);
    return;
  }
  // The buffer holds the smaller of the needed bytes and the bytes left, and never a negative
  // count.
  data.assign(static_cast<size_t>(std::min<int64_t>(need, std::max<int64_t>(dataAvail - at, 0))), 0);
  const int64_t have = ReadAt(Stream, Start + E.Offset + at, data.data(), int64_t(data.size()));
  const TRGB background = Cursor ? P.CURBackground : P.ICOBackground;
  // The white-background case matters only for 1-bit images, whose transparent bits are inverted
  // below.
  const bool whiteBackground = background == TRGB{255, 255, 255};
  // Clamps palette indices: an index of 15 with a 2-entry palette uses entry 1.
  const int64_t palHigh = int64_t(P.Palette.size()) - 1;

  IEProgressStart(Progress, height);
  for (int32_t k = 0; k < height; ++k) {
    // Rows are stored bottom-up, so k = 0 fills the last scan line.
    const int32_t y = height - 1 - k;
    if (IEProgressRow(Progress, k)) return;
    const int64_t xorAt = int64_t(k) * xorLen;
    // All AND rows follow all XOR rows.
    const int64_t maskAt = xorLen * height + int64_t(k) * maskLen;
    if (xorAt + xorLen > have || (withMask && maskAt + maskLen > have)) {
      IESetAborting(Progress);  // truncated: the rest stays zero
      return;
    }
    const uint8_t* src = data.data() + xorAt;
    const uint8_t* andRow = withMask ? data.data() + maskAt : nullptr;
    // Mask bits run most significant bit first: x = 9 tests byte 1 with 0x40.
    const auto transparent = [&](int32_t X) { return (andRow[X >> 3] & (0x80 >> (X & 7))) != 0; };
    if (bits == 1) {
      auto* row = static_cast<uint8_t*>(Bitmap->ScanLine(y));
      std::memcpy(row, src, static_cast<size_t>((width + 7) / 8));
      for (int32_t x = 0; x < width; ++x) {
        if (!transparent(x)) continue;
        if (mask) mask->SetPixel(x, y, 0);
        // With a white background, a transparent pixel's bit is flipped.
        if (whiteBackground) row[x >> 3] ^= static_cast<uint8_t>(0x80 >> (x & 7));
      }
    } else if (bits <= 8) {
      auto* row = static_cast<TRGB*>(Bitmap->ScanLine(y));
      for (int32_t x = 0; x < width; ++x) {
        // At 4 bits, even x takes the high nibble and odd x the low one.
        const int32_t index = bits == 8 ? src[x] : (x & 1) == 0 ? src[x >> 1] >> 4 : src[x >> 1] & 0x0F;
        if (transparent(x)) {
          if (mask) mask->SetPixel(x, y, 0);
          row[x] = background;
        } else {
          row[x] = P.Palette[size_t(std::min<int64_t>(index, palHigh))];
        }
      }
    } else if (bits == 24) {
      // 24-bit rows are copied byte for byte; the mask stays opaque.
      std::memcpy(Bitmap->ScanLine(y), src, static_cast<size_t>(width) * 3);
    } else {
      auto* row = static_cast<TRGB*>(Bitmap->ScanLine(y));
      for (int32_t x = 0; x < width; ++x) {
        row[x] = TRGB{src[x * 4], src[x * 4 + 1], src[x * 4 + 2]};
        // The fourth byte of each 32-bit pixel becomes that pixel's mask value.
        if (mask) mask->SetPixel(x, y, src[x * 4 + 3]);
      }
    }
  }
  // Cursors keep their mask even when it is fully opaque.
  if (mask && !Cursor) {
    mask->CheckFull();
    if (mask->Full()) AlphaMask.reset();
  }
}

// Reads the header at the current position and chooses the entry from CURImageIndex or
// ICOImageIndex. Icon data starting with "BM" goes to the BMP decoder, with the byte count capped
// at the int32 maximum.
void Decode(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& P, bool Preview, TIECodecProgress& Progress,
            std::unique_ptr<TIEMask>& AlphaMask, bool IgnoreAlpha, bool Cursor) {
  const int64_t start = Stream->Position();
  const int64_t avail = Stream->Size() - start;
  uint8_t h[6];
  if (ReadAt(Stream, start, h, 6) != 6) {
    IESetAborting(Progress);
    return;
  }
  if (!Cursor && h[0] == 'B' && h[1] == 'M') {
    Stream->SetPosition(start);
    IEDecodeBMP(Stream, Bitmap, static_cast<int32_t>(std::min<int64_t>(avail, 0x7FFFFFFF)), P, Progress, Preview, false,
                AlphaMask, IgnoreAlpha);
    return;
  }
  const int32_t count = GetLE16(h + 4);
  const int32_t index = Cursor ? P.CURImageIndex : P.ICOImageIndex;
  // A count of zero makes every index invalid.
  if (index < 0 || index >= count) {
    IESetAborting(Progress);  // no such image (or none at all)
    return;
  }
  std::vector<uint8_t> dir(static_cast<size_t>(count) * 16);
  if (ReadAt(Stream, start + 6, dir.data(), int64_t(dir.size())) != int64_t(dir.size())) {
    IESetAborting(Progress);
    return;
  }
  if (!Cursor) {
    // Both tables are cleared and then filled for at most IEMaxICOImages entries. A zero bit count
    // falls back to the Colors byte, then to 24.
    P.ICOSizes.fill(TIEICOSize{});
    P.ICOBitCounts.fill(0);
    for (int32_t i = 0; i < std::min(count, IEMaxICOImages); ++i) {
      const TEntry e = EntryOf(&dir[size_t(i) * 16]);
      P.ICOSizes[size_t(i)] = TIEICOSize{e.Width, e.Height};
      P.ICOBitCounts[size_t(i)] = e.BitCount != 0 ? e.BitCount : e.Colors != 0 ? IEBitMaskTop(e.Colors) : 24;
    }
  }
  DecodeEntry(Stream, Bitmap, P, Preview, Progress, AlphaMask, IgnoreAlpha, Cursor, start, avail,
              EntryOf(&dir[size_t(index) * 16]));
}

}  // namespace

bool IETestICO(TStream* Stream) { return TestDirectory(Stream, 1); }
bool IETestCUR(TStream* Stream) { return TestDirectory(Stream, 2); }

// Returns the header's count word without checking the reserved or type words. A short read or an
// exception gives 0; the stream position is restored after a normal read.
int32_t IEICOImageCount(TStream* Stream) {
  try {
    const int64_t start = Stream->Position();
    uint8_t h[6];
    const bool ok = ReadAt(Stream, start, h, 6) == 6;
    Stream->SetPosition(start);
    return ok ? GetLE16(h + 4) : 0;
  } catch (...) {
    return 0;
  }
}

// Any exception thrown while decoding is turned into an abort on Progress.
void IEDecodeICO(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, bool Preview, TIECodecProgress& Progress,
                 std::unique_ptr<TIEMask>& AlphaMask, bool IgnoreAlpha) {
  try {
    Decode(Stream, Bitmap, IOParams, Preview, Progress, AlphaMask, IgnoreAlpha, false);
  } catch (...) {
    IESetAborting(Progress);
  }
}

// Same as IEDecodeICO, with the cursor rules selected.
void IEDecodeCUR(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, bool Preview, TIECodecProgress& Progress,
                 std::unique_ptr<TIEMask>& AlphaMask, bool IgnoreAlpha) {
  try {
    Decode(Stream, Bitmap, IOParams, Preview, Progress, AlphaMask, IgnoreAlpha, true);
  } catch (...) {
    IESetAborting(Progress);
  }
}

// ---- Writing ---------------------------------------------------------------------------

void IEEncodeICO(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TIECodecProgress& Progress,
                 const std::vector<TIEICOSize>& Sizes, const std::vector<int32_t>& BitCounts) {
  // Sizes beyond IEMaxICOImages are ignored, and each kept size must lie between 1 and 256.
  const auto n = static_cast<int32_t>(std::min<size_t>(Sizes.size(), IEMaxICOImages));
  if (n < 1 || Bitmap->Width() < 1 || Bitmap->Height() < 1) {
    IESetAborting(Progress);
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    if (Sizes[size_t(i)].Width < 1 || Sizes[size_t(i)].Height < 1 || Sizes[size_t(i)].Width > 256 ||
        Sizes[size_t(i)].Height > 256) {
      IESetAborting(Progress);
      return;
    }
  }
  bool failed = false;
  try {
    const int64_t start = Stream->Position();
    std::vector<uint8_t> head;
    AppendLE16(head, 0);
    AppendLE16(head, 1);
    AppendLE16(head, static_cast<uint32_t>(n));
    // The header is written with a zeroed directory, which is filled in at start + 6 once every
    // image's size and offset are known.
    head.resize(6 + size_t(n) * 16, 0);  // the directory is written last
    IEStreamWriteChecked(Stream, failed, head.data(), static_cast<int32_t>(head.size()));

    IOParams.Palette.clear();
    // When the source is not 24-bit RGB, entries with no requested bit count default to 1-bit.
    if (Bitmap->PixelFormat() != ie24RGB) {
      IOParams.BitsPerSample = 1;
      IOParams.SamplesPerPixel = 1;
    }
    std::vector<uint8_t> dir;
    // The resampler paints the transparent pixels of its source: it works
    // on a copy, never on the caller's picture.
    TIEBitmap source;
    IEProgressStart(Progress, n);
    for (int32_t i = 0; i < n && !failed; ++i) {
      if (IEProgressRow(Progress, i)) return;
      const int32_t w = Sizes[size_t(i)].Width;
      const int32_t h = Sizes[size_t(i)].Height;
      TIEBitmap copy;
      if (w == Bitmap->Width() && h == Bitmap->Height()) {
        copy.Assign(Bitmap);
      } else {
        // The source is copied once, when the first entry needs resizing, and then shared by all
        // later entries.
        if (source.Width() == 0) source.Assign(Bitmap);
        copy.Allocate(w, h, Bitmap->PixelFormat());
        // 1-bit sources are resized with no filter.
        ResampleBitmap(&source, &copy,
                       Bitmap->PixelFormat() == ie1g ? TResampleFilter::rfNone : TResampleFilter::rfFastLinear);
      }
      // A BitCounts list shorter than Sizes leaves 0, which uses the depth from IOParams. Unlisted
      // values keep 24.
      const int32_t bc = i < static_cast<int32_t>(BitCounts.size()) ? BitCounts[size_t(i)] : 0;
      int32_t samples = 3, bits = 8;
      switch (bc) {
        case 0:
          samples = IOParams.SamplesPerPixel;
          bits = IOParams.BitsPerSample;
          break;
        case 1: samples = 1, bits = 1; break;
        case 4: samples = 1, bits = 4; break;
        case 8: samples = 1, bits = 8; break;
        case 32: samples = 4, bits = 8; break;
        default: break;
      }
      // Any sample/bit combination not matched here is written at 8 bits.
      const int32_t depth = (samples == 3 && bits == 8)   ? 24
                            : (samples == 4 && bits == 8) ? 32
                            : (samples == 1 && bits == 1) ? 1
                            : (samples == 1 && bits == 4) ? 4
                                                          : 8;
      const TIEPixelFormat want = depth == 1 ? ie1g : ie24RGB;
      if (copy.PixelFormat() != want) copy.ConvertFormat(want);
      // Transparency comes from the alpha channel only when IEAlphaCovers accepts the copy.
      TIEBitmap* alpha = IEAlphaCovers(&copy) ? copy.AlphaChannel() : nullptr;
      const int64_t dataAt = Stream->Position();

      // Width 48 at 4 bits gives (192 + 31) / 32 * 4 = 24 bytes per row.
      const int32_t xorLen = ((w * depth + 31) / 32) * 4;
      const int32_t maskLen = ((w + 31) / 32) * 4;
      std::vector<uint8_t> out;
      AppendLE32(out, 40);
      AppendLE32(out, static_cast<uint32_t>(w));
      // The height is doubled to cover the XOR and AND images together.
      AppendLE32(out, static_cast<uint32_t>(2 * h));
      AppendLE16(out, 1);
      AppendLE16(out, static_cast<uint32_t>(depth));
      AppendLE32(out, 0);
      // The image size field is 0 for 24- and 32-bit entries.
      AppendLE32(out, depth >= 24 ? 0u : static_cast<uint32_t>(h * xorLen + w * h / 8));
      // Dpi becomes pixels per metre: 96 / 2.54 * 100 = 3779.5, rounded to 3780.
      AppendLE32(out, static_cast<uint32_t>(Round(IOParams.DpiX / 2.54 * 100)));
      AppendLE32(out, static_cast<uint32_t>(Round(IOParams.DpiY / 2.54 * 100)));
      AppendLE32(out, 0);
      AppendLE32(out, 0);

      std::unique_ptr<TIEQuantizer> quantizer;
      if (depth == 4 || depth == 8) {
        // The quantizer gets 15 or 255 colours, since table entry 0 is reserved for transparency
        // and quantized colours are written from entry 1 on.
        const int32_t colours = depth == 4 ? 15 : 255;
        std::vector<TRGB> map(size_t(colours) + 1);
        quantizer = std::make_unique<TIEQuantizer>(&copy, map.data(), colours - 1, colours, -1, 0);
        IOParams.Palette.assign(size_t(1) << depth, TRGB{});
        std::copy(map.begin(), map.begin() + colours, IOParams.Palette.begin());
        AppendLE32(out, 0);  // entry 0: transparent
        for (int32_t c = 0; c < colours; ++c) {
          out.push_back(map[size_t(c)].b);
          out.push_back(map[size_t(c)].g);
          out.push_back(map[size_t(c)].r);
          out.push_back(0);
        }
      } else if (depth == 1) {
        // The 1-bit table holds black followed by white.
        AppendLE32(out, 0);
        AppendLE32(out, 0x00FFFFFF);
      }
      const size_t rowsAt = out.size();
      out.resize(rowsAt + size_t(xorLen) * size_t(h) + (depth >= 24 && depth != 32 ? 0 : 0), 0);
      for (int32_t k = 0; k < h; ++k) {
        const int32_t y = h - 1 - k;
        uint8_t* o = out.data() + rowsAt + size_t(k) * size_t(xorLen);
        const auto* a = alpha ? static_cast<const uint8_t*>(alpha->ScanLine(y)) : nullptr;
        if (depth == 1) {
          std::memcpy(o, copy.ScanLine(y), size_t((w + 7) / 8));
        } else if (depth == 24) {
          std::memcpy(o, copy.ScanLine(y), size_t(w) * 3);
        } else {
          const auto* row = static_cast<const TRGB*>(copy.ScanLine(y));
          for (int32_t x = 0; x < w; ++x) {
            if (depth == 32) {
              o[x * 4] = row[x].b;
              o[x * 4 + 1] = row[x].g;
              o[x * 4 + 2] = row[x].r;
              o[x * 4 + 3] = a ? a[x] : 255;
              continue;
            }
            // Pixels with alpha below 255 get index 0; all others get the quantizer's index plus
            // one.
            const auto index = static_cast<uint8_t>(a && a[x] < 255 ? 0 : quantizer->RGBIndex(row[x]) + 1);
            if (depth == 8) {
              o[x] = index;
            } else {
              // Nibbles are OR-ed into bytes that the resize above set to zero, with even x in the
              // high nibble.
              o[x >> 1] |= static_cast<uint8_t>((x & 1) == 0 ? index << 4 : index);
            }
          }
        }
      }
      const size_t maskAt = out.size();
      out.resize(maskAt + size_t(maskLen) * size_t(h), 0);
      // AND bits are set where alpha is below 255. 24-bit entries and images with no alpha keep an
      // all-zero mask.
      if (alpha && depth != 24) {
        for (int32_t k = 0; k < h; ++k) {
          const auto* a = static_cast<const uint8_t*>(alpha->ScanLine(h - 1 - k));
          uint8_t* o = out.data() + maskAt + size_t(k) * size_t(maskLen);
          for (int32_t x = 0; x < w; ++x)
            if (a[x] < 255) o[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
      }
      IEStreamWriteChecked(Stream, failed, out.data(), static_cast<int32_t>(out.size()));

      // A width or height of 256 is stored as 0 by the & 0xFF.
      dir.push_back(static_cast<uint8_t>(w & 0xFF));
      dir.push_back(static_cast<uint8_t>(h & 0xFF));
      // The colour count byte is 2 for 1-bit, 16 for 4-bit and 255 (capped) for 8-bit.
      dir.push_back(static_cast<uint8_t>(depth >= 24 ? 0 : std::min(1 << depth, 255)));
      dir.push_back(0);
      AppendLE16(dir, depth >= 24 ? 1 : 0);
      AppendLE16(dir, depth >= 24 ? static_cast<uint32_t>(depth) : 0);
      AppendLE32(dir, static_cast<uint32_t>(out.size()));
      // The offset is relative to where the header was written.
      AppendLE32(dir, static_cast<uint32_t>(dataAt - start));
    }
    // The directory is written only when every image succeeded, and the position then returns to
    // the end of the data.
    if (!failed) {
      const int64_t end = Stream->Position();
      Stream->SetPosition(start + 6);
      IEStreamWriteChecked(Stream, failed, dir.data(), static_cast<int32_t>(dir.size()));
      Stream->SetPosition(end);
    }
  } catch (...) {
    failed = true;
  }
  // A failed write or any exception aborts Progress; the bytes already written stay in the stream.
  if (failed) IESetAborting(Progress);
}
