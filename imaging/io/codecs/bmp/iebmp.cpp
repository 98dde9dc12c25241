/*
 * Reads and writes BMP files. IEDecodeBMP reads the 14-byte file header (unless NoFileHeader),
 * then a 12-byte core header or a longer info header, any bit-field masks and a colour table. The
 * table is copied into a 256-entry table, and the sizes are checked before the bitmap is
 * allocated. Rows are then decoded by bit count: plain 1/4/8/24-bit rows, run-length 4/8-bit data
 * through DecodeRle, and 16/32-bit bit fields with an optional alpha mask. Cut data is reported
 * through IECutShort, and indexes past the colour table through LoadDamage. IEEncodeBMP writes
 * header placeholders first, then bottom-up rows, then seeks back to fill in the sizes and the
 * pixel offset, so its stream must be seekable.
 */
#include "imaging/io/codecs/bmp/iebmp.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "imaging/io/contract/iecodec.h"
#include "imaging/io/contract/ieparams.h"
#include "imaging/model/containers/iegeom.h"
#include "imaging/model/containers/iemask.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/pixels/ieroutines.h"
#include "imaging/model/processing/iecolordepth.h"
#include "imaging/model/processing/iequantizer.h"
#include "imaging/model/processing/ieview.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/byteorder.h"

namespace {

// Up to Count bytes; a failing stream read counts as the end of the data.
int64_t ReadSome(TStream* Stream, void* Buffer, int64_t Count) {
  // done counts the bytes stored so far; the loop ends on the first read that gives nothing, so a
  // stream that stalls cannot spin forever.
  int64_t done = 0;
  try {
    while (done < Count) {
      // Each request is capped at 2^30 bytes so the count fits the int32 that Stream->Read takes.
      const auto chunk = static_cast<int32_t>(std::min<int64_t>(Count - done, int64_t(1) << 30));
      const int32_t got = Stream->Read(static_cast<uint8_t*>(Buffer) + done, chunk);
      if (got <= 0) break;
      done += got;
    }
  } catch (const std::exception&) {
    // The bytes read before the failure are the answer.
  }
  return done;
}

// Bytes from the current position to the end, never negative; a stream that throws counts as
// holding nothing.
int64_t Remaining(TStream* Stream) {
  try {
    return std::max<int64_t>(0, Stream->Size() - Stream->Position());
  } catch (const std::exception&) {
    return 0;
  }
}

// One channel of a bit-field pixel: its mask, where the mask starts and the
// largest value it holds. An empty mask has Max 0.
struct TBitField {
  uint32_t Mask = 0;
  int32_t Shift = 0;
  uint32_t Max = 0;
};

// Shift is the lowest set bit and Max is the mask shifted down to bit 0. For example, 0xF800 gives
// Shift 11 and Max 31, and 0x03E0 gives Shift 5 and Max 31.
TBitField MakeBitField(uint32_t Mask) {
  if (Mask == 0) return {};
  const int32_t shift = std::countr_zero(Mask);
  return {Mask, shift, Mask >> shift};
}

// The channel's value spread over 0..255 as netpbm spreads it (a 5-bit 31 is
// 255, not 248).
uint8_t FieldValue(uint32_t Pixel, const TBitField& F) {
  // v never exceeds Max because it is masked by the same bits before the shift, so the result
  // below stays within 0..255.
  const uint64_t v = (Pixel & F.Mask) >> F.Shift;
  // The sum is done in 64 bits because a full 32-bit field times 255 would overflow 32 bits.
  // Example: a 5-bit value of 16 gives 16 * 255 / 31 = 131. Callers must skip fields whose Max is
  // 0.
  return static_cast<uint8_t>(v * 255 / F.Max);
}

// ---- Run-length decoding ----------------------------------------------------------------

// Highest, when given, receives the largest index the codes set.
template <bool Rle8, bool Native>
bool DecodeRle(TIEBitmap* Bitmap, const uint8_t* Data, int64_t Length, int32_t RowOrigin, TIECodecProgress& Progress,
               const TRGB* Palette, uint8_t* Highest = nullptr) {
  // An empty bitmap or missing data counts as incomplete, and nothing is written.
  const int32_t w = Bitmap->Width();
  const int32_t h = Bitmap->Height();
  if (w <= 0 || h <= 0 || Data == nullptr) return false;
  // Stored row k goes to internal (bottom-up) row |RowOrigin - k|.
  const auto rowOf = [&](int32_t k) {
    // RowOrigin is 0 for bottom-up files and h - 1 for top-down ones. With h = 4 bottom-up, stored
    // row 0 maps to internal row 0, which is ScanLine(3). Top-down, stored row 0 maps to internal
    // row 3, which is ScanLine(0). The clamp keeps any k on a real row.
    const int64_t internal = std::clamp<int64_t>(std::abs(int64_t(RowOrigin) - k), 0, h - 1);
    return static_cast<uint8_t*>(Bitmap->ScanLine(static_cast<int32_t>(h - 1 - internal)));
  };
  // Pixels the codes skip (delta, end of line) hold index 0.
  if constexpr (!Native)
    for (int32_t y = 0; y < h; ++y) std::fill_n(static_cast<TRGB*>(Bitmap->ScanLine(y)), w, Palette[0]);
  int32_t k = 0;
  int32_t x = 0;
  uint8_t* row = rowOf(0);
  // Pixels past the right edge are dropped. Palette is indexed by any byte value, so it must have
  // 256 entries, as the decoder's table does.
  const auto put = [&](uint8_t Index) {
    if (x >= w) return;
    if (Highest != nullptr && Index > *Highest) *Highest = Index;
    if constexpr (Native) {
      row[x] = Index;
    } else {
      reinterpret_cast<TRGB*>(row)[x] = Palette[Index];
    }
    ++x;
  };
  int64_t i = 0;
  // Codes come in byte pairs; a single byte left at the end is never read.
  while (i + 1 < Length) {
    const uint8_t n = Data[i];
    const uint8_t v = Data[i + 1];
    i += 2;
    // An encoded run repeats v n times, clipped at the row end. In RLE4 the two nibbles alternate,
    // starting with the high one: n = 5 with v = 0x12 gives 1,2,1,2,1.
    if (n > 0) {
      const int32_t count = std::min<int32_t>(n, w - x);
      for (int32_t j = 0; j < count; ++j) put(Rle8 ? v : static_cast<uint8_t>((j & 1) ? v & 0x0F : v >> 4));
      continue;
    }
    switch (v) {
      case 0:  // end of line
        // End of line moves to the next stored row. Ending the last row counts as a complete
        // picture even without an end-of-bitmap code.
        if (++k >= h) return true;
        // A progress abort stops decoding as incomplete.
        if (IEProgressRow(Progress, k)) return false;
        x = 0;
        row = rowOf(k);
        break;
      case 1:  // end of bitmap
        return true;
      case 2: {  // delta
        // A delta code needs two more bytes; without them the data is incomplete.
        if (i + 1 >= Length) return false;
        // The column moves right by the first byte (stopping at w) and the row moves forward by
        // the second. A move past the last row ends the picture as complete.
        x = static_cast<int32_t>(std::min<int64_t>(w, int64_t(x) + Data[i]));
        const uint8_t dy = Data[i + 1];
        i += 2;
        if (dy > 0) {
          if (int64_t(k) + dy >= h) return true;
          k += dy;
          row = rowOf(k);
        }
        break;
      }
      // Values 3 and up start an absolute block of v literal pixels; 0, 1 and 2 are taken by the
      // cases above.
      default: {  // absolute block of v pixels, padded to a word
        // The block's length in data bytes: v for RLE8, half of v rounded up for RLE4.
        const int64_t bytes = Rle8 ? v : (v + 1) / 2;
        for (int32_t j = 0; j < v && x < w; ++j) {
          const int64_t at = i + (Rle8 ? j : j / 2);
          // A block that runs off the end of the data is incomplete.
          if (at >= Length) return false;
          put(Rle8 ? Data[at] : static_cast<uint8_t>((j & 1) ? Data[at] & 0x0F : Data[at] >> 4));
        }
        // Blocks are padded to an even byte count, whatever was drawn. Example: RLE4 with v = 5
        // takes 3 data bytes plus 1 pad byte, so 4 in all.
        i += bytes + (bytes & 1);
        break;
      }
    }
  }
  // The data ran out with rows still to go and no end code; the caller decides whether that was a
  // cut or bad data.
  return false;
}

// ---- Run-length encoding ------------------------------------------------------------------

template <bool Rle8>
int32_t EncodeRleRow(const uint8_t* In, int32_t Count, uint8_t* Out) {
  // o is the output length, pos the scan position, and lit the start of the pixels not yet written
  // as literals. Out must hold the worst case, which the encoder sizes with IEBMPRLERowBound.
  int32_t o = 0;
  int32_t pos = 0;
  int32_t lit = 0;
  // flush writes In[lit..End) as literals. A literal code needs at least 3 pixels, because 0,1 and
  // 0,2 mean end of bitmap and delta. So 1 pixel becomes a run of one, and 2 pixels become two
  // runs in RLE8 or one alternating-nibble run in RLE4.
  const auto flush = [&](int32_t End) {
    while (End > lit) {
      // Literal stretches are split into blocks of at most 255, the largest count a byte holds.
      const int32_t n = std::min(End - lit, 255);
      if (n == 1) {
        Out[o++] = 1;
        Out[o++] = Rle8 ? In[lit] : static_cast<uint8_t>(In[lit] << 4);
      } else if (n == 2) {
        if (Rle8) {
          Out[o++] = 1;
          Out[o++] = In[lit];
          Out[o++] = 1;
          Out[o++] = In[lit + 1];
        } else {
          Out[o++] = 2;
          Out[o++] = static_cast<uint8_t>(In[lit] << 4 | (In[lit + 1] & 0x0F));
        }
      } else {
        Out[o++] = 0;
        Out[o++] = static_cast<uint8_t>(n);
        int32_t bytes = 0;
        if (Rle8) {
          std::memcpy(Out + o, In + lit, static_cast<size_t>(n));
          bytes = n;
        } else {
          // RLE4 packs two pixels per byte, high nibble first; an odd last pixel leaves the low
          // nibble 0.
          for (int32_t j = 0; j < n; j += 2) {
            const uint8_t lo = j + 1 < n ? In[lit + j + 1] & 0x0F : 0;
            Out[o + bytes++] = static_cast<uint8_t>(In[lit + j] << 4 | lo);
          }
        }
        o += bytes;
        // Each absolute block is padded to an even byte count, as DecodeRle expects.
        if (bytes & 1) Out[o++] = 0;
      }
      lit += n;
    }
  };
  while (pos < Count) {
    if (pos - lit > 255) flush(pos);
    // Two equal neighbours start a run: the pending literals go out first, then a run of up to 255
    // equal pixels.
    if (pos + 1 < Count && In[pos] == In[pos + 1]) {
      flush(pos);
      int32_t run = 2;
      while (pos + run < Count && run < 255 && In[pos + run] == In[pos]) ++run;
      Out[o++] = static_cast<uint8_t>(run);
      // An RLE4 run repeats one index, so that nibble fills both halves of the byte.
      Out[o++] = Rle8 ? In[pos] : static_cast<uint8_t>(In[pos] << 4 | (In[pos] & 0x0F));
      pos += run;
      lit = pos;
    } else {
      ++pos;
    }
  }
  flush(Count);
  // Every row ends with the end-of-line pair 0,0; the encoder adds end of bitmap after the last
  // row. Example: RLE8 {7,7,7,3} gives 3,7 then 1,3 then 0,0, so 6 bytes.
  Out[o++] = 0;
  Out[o++] = 0;
  return o;
}

// ---- Reading ----------------------------------------------------------------------------

struct TBmpHeader {
  // Height is always stored positive; TopDown records whether the file gave it negative.
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BitCount = 0;
  uint32_t Compression = 0;
  uint32_t SizeImage = 0;
  bool TopDown = false;
  bool HasMasks = false;
  uint32_t Masks[4] = {};  // red, green, blue, alpha
};

// Records the file's depth: 16-bit files are reported as 5 bits x 3 samples whatever their masks,
// and 32-bit files as 8 bits x 4.
void SetSamples(TIOParamsVals& P, int32_t Bits) {
  switch (Bits) {
    case 16: P.BitsPerSample = 5, P.SamplesPerPixel = 3; break;
    case 24: P.BitsPerSample = 8, P.SamplesPerPixel = 3; break;
    case 32: P.BitsPerSample = 8, P.SamplesPerPixel = 4; break;
    default: P.BitsPerSample = Bits, P.SamplesPerPixel = 1; break;
  }
}

// The masks of a file without bit fields.
void DefaultMasks(TBmpHeader& H) {
  // 16-bit files without bit fields are 5-5-5 with no alpha. 32-bit files get an alpha field in
  // their fourth byte, so a varying fourth byte becomes a mask even without bit fields.
  static const uint32_t m16[4] = {0x7C00, 0x03E0, 0x001F, 0};
  static const uint32_t m32[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  std::memcpy(H.Masks, H.BitCount == 32 ? m32 : m16, sizeof H.Masks);
}

// Only a black-and-white 1-bit file stays 1-bit, and 4/8-bit files stay paletted only when native
// format is asked for. Everything else, a 4-bit file read as RGB for example, becomes 24-bit RGB.
TIEPixelFormat FormatFor(int32_t Bits, bool Native, bool Coloured1Bit = false) {
  if (Bits == 1 && !Coloured1Bit) return TIEPixelFormat::ie1g;
  if ((Bits == 4 || Bits == 8) && Native) return TIEPixelFormat::ie8p;
  return TIEPixelFormat::ie24RGB;
}

}  // namespace

// These entry points pass no Highest, so they do not track the largest index.
bool IEDecodeBMPRLE8(TIEBitmap* Bitmap, const uint8_t* Data, int64_t Length, int32_t RowOrigin,
                     TIECodecProgress& Progress, const TRGB* Palette) {
  return DecodeRle<true, false>(Bitmap, Data, Length, RowOrigin, Progress, Palette);
}
bool IEDecodeBMPRLE8Native(TIEBitmap* Bitmap, const uint8_t* Data, int64_t Length, int32_t RowOrigin,
                           TIECodecProgress& Progress, const TRGB* Palette) {
  return DecodeRle<true, true>(Bitmap, Data, Length, RowOrigin, Progress, Palette);
}
bool IEDecodeBMPRLE4(TIEBitmap* Bitmap, const uint8_t* Data, int64_t Length, int32_t RowOrigin,
                     TIECodecProgress& Progress, const TRGB* Palette) {
  return DecodeRle<false, false>(Bitmap, Data, Length, RowOrigin, Progress, Palette);
}
bool IEDecodeBMPRLE4Native(TIEBitmap* Bitmap, const uint8_t* Data, int64_t Length, int32_t RowOrigin,
                           TIECodecProgress& Progress, const TRGB* Palette) {
  return DecodeRle<false, true>(Bitmap, Data, Length, RowOrigin, Progress, Palette);
}

int32_t IEEncodeBMPRLE8Row(const uint8_t* Indices, int32_t Count, uint8_t* Output) {
  // A negative count is treated as 0, which writes only the end-of-line pair.
  return EncodeRleRow<true>(Indices, std::max(Count, 0), Output);
}
int32_t IEEncodeBMPRLE4Row(const uint8_t* Indices, int32_t Count, uint8_t* Output) {
  return EncodeRleRow<false>(Indices, std::max(Count, 0), Output);
}

void IEDecodeBMP(TStream* Stream, TIEBitmap* Bitmap, int32_t DataSize, TIOParamsVals& IOParams,
                 TIECodecProgress& Progress, bool Preview, bool NoFileHeader, std::unique_ptr<TIEMask>& AlphaMask,
                 bool IgnoreAlpha) {
  // Positions are taken relative to start, so a BMP embedded further into a stream reads the same
  // way.
  int64_t start = 0;
  int64_t streamSize = 0;
  try {
    start = Stream->Position();
    streamSize = Stream->Size();
  } catch (const std::exception&) {
    IESetAborting(Progress);
    return;
  }
  uint32_t bfSize = 0;
  uint32_t bfOffBits = 0;
  // Without a file header the data size is the rest of the stream. bfOffBits stays 0, so pixels
  // are read straight after the colour table.
  if (NoFileHeader) {
    bfSize = static_cast<uint32_t>(std::clamp<int64_t>(streamSize - start, 0, INT32_MAX));
  } else {
    uint8_t fh[14] = {};
    if (ReadSome(Stream, fh, 14) < 14 || fh[0] != 'B' || fh[1] != 'M') {
      IESetAborting(Progress);
      return;
    }
    bfSize = GetLE32(fh + 2);
    bfOffBits = GetLE32(fh + 10);
  }
  int64_t dataSize = DataSize;
  // The caller's DataSize wins; otherwise the header's file size bounds the run-length data.
  if (bfSize > 0 && dataSize < 1) dataSize = bfSize;
  // Past its signature a file that ends early was cut short.
  const auto Cut = [&](bool RowsRead) { IECutShort(IOParams, Progress, RowsRead, "BMP"); };

  uint8_t sizeBytes[4];
  // The header size is only peeked at, then the stream steps back so the header read below starts
  // with it.
  if (ReadSome(Stream, sizeBytes, 4) < 4) {
    Cut(false);
    return;
  }
  const uint32_t biSize = GetLE32(sizeBytes);
  Stream->Seek(-4, soCurrent);
  // Clearing the palette stops a palette from an earlier read from surviving into a file without
  // one.
  IOParams.Palette.clear();

  // Indexes look up a table of 256 whatever the file's colour count; those
  // past the file's colours take its last (ClampTable), and the picture is
  // named damaged.
  std::array<TRGB, 256> table{};
  size_t tableColours = 0;
  // Example: Count 2 fills entries 2..255 with copies of entry 1. Count is also kept as
  // tableColours for the damage check at the end.
  const auto ClampTable = [&table, &tableColours](size_t Count) {
    tableColours = Count;
    if (Count > 0) std::fill(table.begin() + static_cast<std::ptrdiff_t>(Count), table.end(), table[Count - 1]);
  };
  TBmpHeader hd;
  // The 12-byte core header has 16-bit sizes, no resolution (so default DPI), and 3-byte table
  // entries. Its table always has 1 << BitCount entries.
  if (biSize == 12) {
    uint8_t h[12];
    if (ReadSome(Stream, h, 12) < 12) {
      Cut(false);
      return;
    }
    IOParams.BMPVersion = 2;
    hd.Width = GetLE16(h + 4);
    hd.Height = GetLE16(h + 6);
    hd.BitCount = GetLE16(h + 10);
    IOParams.SetDpiX(IEDefaultDpiX);
    IOParams.SetDpiY(IEDefaultDpiY);
    if (hd.BitCount <= 8) {
      const int32_t count = 1 << hd.BitCount;
      uint8_t raw[256 * 3] = {};
      if (ReadSome(Stream, raw, count * 3) < count * 3) {
        Cut(false);
        return;
      }
      for (int32_t i = 0; i < count; ++i)
        table[static_cast<size_t>(i)] = TRGB{raw[3 * i], raw[3 * i + 1], raw[3 * i + 2]};
      IOParams.Palette.assign(table.begin(), table.begin() + count);
      ClampTable(static_cast<size_t>(count));
    }
  } else {
    uint8_t h[64] = {};
    // Only the first 64 bytes are kept; a size under 16 cannot hold the fields read below.
    if (biSize < 16 || ReadSome(Stream, h, std::min<uint32_t>(64, biSize)) < std::min<uint32_t>(64, biSize)) {
      Cut(false);
      return;
    }
    if (biSize > 64) {
      // Header bytes past 64 are skipped, but only if the stream holds them.
      if (int64_t(biSize) - 64 > Remaining(Stream)) {
        Cut(false);
        return;
      }
      Stream->Seek(int64_t(biSize) - 64, soCurrent);
    }
    IOParams.BMPVersion = biSize == 64 ? 3 : biSize == 40 ? 1 : 0;
    const auto width = static_cast<int32_t>(GetLE32(h + 4));
    // The height is read signed: a negative one means the rows are stored top-down. Negating the
    // smallest int32 would not fit, so that value is refused.
    int64_t height = static_cast<int32_t>(GetLE32(h + 8));
    if (width < 0) {
      IESetAborting(Progress);
      return;
    }
    if (height < 0) {
      height = -height;
      hd.TopDown = true;
      if (height > INT32_MAX) {
        IESetAborting(Progress);
        return;
      }
    }
    hd.Width = width;
    hd.Height = static_cast<int32_t>(height);
    hd.BitCount = GetLE16(h + 14);
    hd.Compression = GetLE32(h + 16);
    hd.SizeImage = GetLE32(h + 20);
    // Pixels per metre to dots per inch: 2835 * 0.0254 rounds to 72. A zero falls back to the
    // default.
    const auto dpi = [](int32_t Ppm) { return static_cast<int32_t>(Round(Ppm / 100.0 * 2.54)); };
    IOParams.SetDpiX(dpi(static_cast<int32_t>(GetLE32(h + 24))));
    if (IOParams.DpiX == 0) IOParams.SetDpiX(IEDefaultDpiX);
    IOParams.SetDpiY(dpi(static_cast<int32_t>(GetLE32(h + 28))));
    if (IOParams.DpiY == 0) IOParams.SetDpiY(IEDefaultDpiY);
    if (hd.Compression == 3) {
      // Headers of 52 bytes and more carry the masks at bytes 40..51 (56 and
      // more the alpha mask at 52); the 40- and 64-byte headers are followed
      // by them, before any colour table.
      const bool inHeader = biSize == 52 || biSize == 56 || biSize == 108 || biSize == 124;
      uint8_t m[12];
      if (inHeader) {
        std::memcpy(m, h + 40, 12);
        if (biSize >= 56) hd.Masks[3] = GetLE32(h + 52);
      } else if (ReadSome(Stream, m, 12) < 12) {
        Cut(false);
        return;
      }
      for (int i = 0; i < 3; ++i) hd.Masks[i] = GetLE32(m + 4 * i);
      hd.HasMasks = true;
    }
    // A declared count over 256 is ignored. With no count, files of 8 bits or fewer get the full 1
    // << bits entries. A 16/24/32-bit file with a count still has its table read.
    uint32_t colours = GetLE32(h + 32);
    if (colours > 256) colours = 0;
    if (colours == 0 && hd.BitCount <= 8) colours = 1u << hd.BitCount;
    if (colours > 0) {
      uint8_t raw[256 * 4] = {};
      if (ReadSome(Stream, raw, colours * 4) < colours * 4) {
        Cut(false);
        return;
      }
      for (uint32_t i = 0; i < colours; ++i) table[i] = TRGB{raw[4 * i], raw[4 * i + 1], raw[4 * i + 2]};
      IOParams.Palette.assign(table.begin(), table.begin() + colours);
      ClampTable(colours);
    }
  }
  // Only codes 0 to 3 set BMPCompression; any other code leaves it as it was.
  if (hd.Compression == 0 || hd.Compression == 3) IOParams.BMPCompression = 0;
  if (hd.Compression == 1 || hd.Compression == 2) IOParams.BMPCompression = 1;

  // The file header's pixel offset wins over the position after the table.
  if (bfOffBits > 0) Stream->Seek(start + bfOffBits, soBeginning);
  // Run-length bytes run from here to the declared end of the data. Example: file size 1000 with
  // pixels at 118 leaves 882. Without a size, the header's image size is used.
  int64_t rleLength = dataSize > 0 ? dataSize - (Stream->Position() - start) : int64_t(hd.SizeImage);

  IOParams.Width = hd.Width;
  IOParams.Height = hd.Height;
  // A zero width or height sets only the parameters, as a preview does.
  if (hd.Width == 0 || hd.Height == 0) Preview = true;

  const int64_t pixels = int64_t(hd.Width) * hd.Height;
  // Run-length data holds at most 255 pixels in a two-byte run.
  const bool rleShort = IOParams.BMPCompression == 1 && IEDataCannotFill(Remaining(Stream), pixels * 2, 255);
  // Uncompressed data needs at least one bit per pixel: a 1000 x 1000 picture needs 125000 bytes,
  // so a smaller stream cannot hold it.
  const bool tooShort = (IOParams.BMPCompression == 0 && pixels / 8 > streamSize) || rleShort;
  const bool impossible = pixels > 200000000 || (streamSize > 30000 && pixels * 5 < streamSize) || tooShort;
  // Rows are padded to 4 bytes: 3 pixels of 24 bits are 9 bytes, stored as 12.
  const int64_t rowBytes = (int64_t(hd.Width) * hd.BitCount + 31) / 32 * 4;
  const bool tooLarge = rowBytes * hd.Height > IEMaxImageBytes || pixels * 3 > IEMaxImageBytes;
  // A refused picture is reported as 1x1; a 1x1 bitmap is allocated unless only parameters were
  // asked for, and progress is set to 100 before aborting.
  if (impossible || tooLarge) {
    IOParams.Width = IOParams.Height = 1;
    SetSamples(IOParams, hd.BitCount);
    if (!Preview) {
      try {
        Bitmap->Allocate(1, 1, FormatFor(hd.BitCount, IOParams.NativePixelFormat));
      } catch (const std::exception&) {
        // The load is refused below either way.
      }
    }
    Progress.Per1 = 100;
    // Data too short for a picture that the file's own size would hold: the
    // file was cut. A picture too large to hold is that, whatever its data.
    if (tooLarge) {
      IETooLarge(IOParams, Progress, "BMP", hd.Width, hd.Height);
    } else if (tooShort && !NoFileHeader && bfSize > streamSize - start) {
      Cut(false);
    }
    IESetAborting(Progress);
    return;
  }
  SetSamples(IOParams, hd.BitCount);
  // A preview stops with the parameters set, before any bitmap is allocated.
  if (Preview) return;
  if (!hd.HasMasks) DefaultMasks(hd);

  const int32_t w = hd.Width;
  const int32_t ht = hd.Height;
  // Native format matters only for 4- and 8-bit files; 1-bit and deeper files have their own
  // formats.
  const bool native = IOParams.NativePixelFormat && (hd.BitCount == 4 || hd.BitCount == 8);
  // Two colours other than black and white are kept as colours.
  const TRGB black{0, 0, 0}, white{255, 255, 255};
  // The table starts zeroed, so entries a file does not set are black.
  const bool blackWhite = (table[0] == black && table[1] == white) || (table[0] == white && table[1] == black);
  const bool coloured1Bit = hd.BitCount == 1 && !blackWhite;
  try {
    Bitmap->Allocate(w, ht, FormatFor(hd.BitCount, IOParams.NativePixelFormat, coloured1Bit));
  } catch (const std::exception&) {
    IESetAborting(Progress);
    return;
  }
  if (native) {
    // All 256 entries are copied, including the clamped ones, so native indexes past the file's
    // colours show its last colour.
    for (int32_t i = 0; i < 256; ++i) Bitmap->SetPaletteColor(i, table[static_cast<size_t>(i)]);
    Bitmap->SetQuantizeColors(hd.BitCount == 4 ? 16 : 256);
  }
  IEProgressStart(Progress, ht);

  // Bottom-up files store the last row first. With ht = 3, stored row 0 goes to bitmap row 2.
  const auto bitmapRow = [&](int32_t k) { return hd.TopDown ? k : ht - 1 - k; };
  const int32_t rowOrigin = hd.TopDown ? ht - 1 : 0;

  // Run-length data: read whole (bounded by what the stream holds), decoded
  // into the rows; data that ends before the image does (no end of bitmap,
  // a block cut short) is a truncated file.
  // The largest index the pixels hold, where the table has fewer colours
  // than the bit count can name.
  uint8_t highest = 0;
  const auto decodeRle = [&](bool Rle8) {
    // With no size known, all the rest of the stream is taken as run-length data.
    if (rleLength <= 0) rleLength = Remaining(Stream);
    const int64_t avail = std::min(rleLength, Remaining(Stream));
    std::vector<uint8_t> data(static_cast<size_t>(avail));
    const int64_t got = ReadSome(Stream, data.data(), avail);
    const TRGB* p = table.data();
    bool complete;
    if (Rle8) {
      complete = native ? DecodeRle<true, true>(Bitmap, data.data(), got, rowOrigin, Progress, p, &highest)
                        : DecodeRle<true, false>(Bitmap, data.data(), got, rowOrigin, Progress, p, &highest);
    } else {
      complete = native ? DecodeRle<false, true>(Bitmap, data.data(), got, rowOrigin, Progress, p, &highest)
                        : DecodeRle<false, false>(Bitmap, data.data(), got, rowOrigin, Progress, p, &highest);
    }
    // Run-length data that stops where the file does, short of what it
    // declares, was cut.
    if (complete) return;
    // The stream held less than the declared length, so the file was cut; rows count as read if
    // any byte arrived. Otherwise the codes themselves ran out, and the load is aborted.
    if (avail < rleLength) {
      Cut(got > 0);
    } else {
      IESetAborting(Progress);
    }
  };

  // One stored row into Dest (RowBytes bytes); a short read zeroes the rest
  // of it and reports the truncation.
  // Bit counts without a decoder leave the bitmap as allocated: no row buffer
  // for them (an absurd count would ask for a huge one).
  const int32_t b = hd.BitCount;
  // Only these bit counts get a row buffer; for any other count the vector stays empty.
  const bool decodable = b == 1 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32;
  std::vector<uint8_t> rowBuffer(decodable ? static_cast<size_t>(rowBytes) : 0);
  bool truncated = false;
  bool anyRead = false;  // a whole row
  // Row loops stop after the first short row. That row is still decoded, with its missing bytes as
  // zeros.
  const auto readRow = [&](uint8_t* Dest) {
    const int64_t got = ReadSome(Stream, Dest, rowBytes);
    anyRead = anyRead || got == rowBytes;
    if (got < rowBytes) {
      std::memset(Dest + got, 0, static_cast<size_t>(rowBytes - got));
      truncated = true;
    }
    return got;
  };
  // When a bitmap row holds a whole stored row, rows are read straight into the bitmap with no
  // copy.
  const bool direct = Bitmap->RowLen() >= rowBytes;

  // A bit count or compression without a decoder (embedded JPEG or PNG data
  // among them) is not an image read.
  const uint32_t c = hd.Compression;
  // 24-bit rows are read as plain rows under any compression code except 4 and 5; other depths
  // need a code they can decode.
  const bool supported = (b == 1 && c == 0) || (b == 4 && (c == 0 || c == 2)) || (b == 8 && (c == 0 || c == 1)) ||
                         ((b == 16 || b == 32) && (c == 0 || c == 3)) || (b == 24 && c != 4 && c != 5);
  if (!supported) {
    IESetAborting(Progress);
    return;
  }
  switch (hd.BitCount) {
    case 1: {
      if (hd.Compression != 0) break;
      if (coloured1Bit) {
        for (int32_t k = 0; k < ht && !truncated; ++k) {
          if (IEProgressRow(Progress, k)) return;
          readRow(rowBuffer.data());
          auto* rgb = static_cast<TRGB*>(Bitmap->ScanLine(bitmapRow(k)));
          for (int32_t x = 0; x < w; ++x) {
            // Bit 7 of each byte is the leftmost pixel.
            const uint8_t index = (rowBuffer[static_cast<size_t>(x >> 3)] >> (7 - (x & 7))) & 1;
            highest = std::max(highest, index);
            rgb[x] = table[index];
          }
        }
        break;
      }
      // The 1-bit bitmap uses 1 for white, so a file whose entry 0 is white and entry 1 black has
      // its bits flipped.
      const bool invert = IOParams.PaletteCount() == 2 && table[0] == TRGB{255, 255, 255} && table[1] == TRGB{0, 0, 0};
      // bytes is the packed width, (w + 7) / 8; only that much is copied out of the row buffer.
      const auto bytes = static_cast<size_t>((w + 7) / 8);
      for (int32_t k = 0; k < ht && !truncated; ++k) {
        if (IEProgressRow(Progress, k)) return;
        auto* dst = static_cast<uint8_t*>(Bitmap->ScanLine(bitmapRow(k)));
        int64_t got;
        if (direct) {
          got = readRow(dst);
        } else {
          got = readRow(rowBuffer.data());
          std::memcpy(dst, rowBuffer.data(), bytes);
        }
        // 1 stands for white in the bitmap: a (white, black) table is inverted
        // as far as data was read.
        if (invert)
          for (int64_t i = 0; i < std::min<int64_t>(got, Bitmap->RowLen()); ++i) dst[i] = static_cast<uint8_t>(~dst[i]);
      }
      break;
    }
    case 4:
      if (hd.Compression == 2) {
        decodeRle(false);
      } else if (hd.Compression == 0) {
        for (int32_t k = 0; k < ht && !truncated; ++k) {
          if (IEProgressRow(Progress, k)) return;
          readRow(rowBuffer.data());
          auto* dst = static_cast<uint8_t*>(Bitmap->ScanLine(bitmapRow(k)));
          for (int32_t x = 0; x < w; ++x) {
            // The high nibble holds the even, left pixel.
            const uint8_t b = rowBuffer[static_cast<size_t>(x >> 1)];
            const uint8_t index = (x & 1) ? b & 0x0F : b >> 4;
            highest = std::max(highest, index);
            if (native)
              dst[x] = index;
            else
              reinterpret_cast<TRGB*>(dst)[x] = table[index];
          }
        }
      }
      break;
    case 8:
      if (hd.Compression == 1) {
        decodeRle(true);
      } else if (hd.Compression == 0) {
        for (int32_t k = 0; k < ht && !truncated; ++k) {
          if (IEProgressRow(Progress, k)) return;
          auto* dst = static_cast<uint8_t*>(Bitmap->ScanLine(bitmapRow(k)));
          if (native && direct) {
            readRow(dst);
            // The largest index is needed only when the table has fewer than 256 colours; only
            // then can an index fall past it.
            if (tableColours < 256) highest = std::max(highest, *std::max_element(dst, dst + w));
            continue;
          }
          readRow(rowBuffer.data());
          if (native) {
            std::memcpy(dst, rowBuffer.data(), static_cast<size_t>(w));
            if (tableColours < 256) highest = std::max(highest, *std::max_element(dst, dst + w));
          } else {
            auto* rgb = reinterpret_cast<TRGB*>(dst);
            for (int32_t x = 0; x < w; ++x) {
              const uint8_t index = rowBuffer[static_cast<size_t>(x)];
              highest = std::max(highest, index);
              rgb[x] = table[index];
            }
          }
        }
      }
      break;
    case 24:
      for (int32_t k = 0; k < ht && !truncated; ++k) {
        if (IEProgressRow(Progress, k)) return;
        auto* dst = static_cast<uint8_t*>(Bitmap->ScanLine(bitmapRow(k)));
        if (direct) {
          readRow(dst);
        } else {
          readRow(rowBuffer.data());
          std::memcpy(dst, rowBuffer.data(), static_cast<size_t>(w) * 3);
        }
      }
      break;
    case 16:
    case 32: {
      const TBitField fields[4] = {MakeBitField(hd.Masks[0]), MakeBitField(hd.Masks[1]), MakeBitField(hd.Masks[2]),
                                   MakeBitField(hd.Masks[3])};
      TIEMask* mask = nullptr;
      // The mask starts fully opaque, so pixels a short file never reaches count as opaque.
      if (!IgnoreAlpha && fields[3].Max != 0) {
        if (!AlphaMask) AlphaMask = std::make_unique<TIEMask>();
        AlphaMask->Allocate(w, ht, 8);
        AlphaMask->Fill(255);
        mask = AlphaMask.get();
      }
      const int32_t bytes = hd.BitCount / 8;
      bool allZero = true;
      bool allOpaque = true;
      for (int32_t k = 0; k < ht && !truncated; ++k) {
        if (IEProgressRow(Progress, k)) return;
        const int64_t got = readRow(rowBuffer.data());
        const int32_t y = bitmapRow(k);
        auto* rgb = static_cast<TRGB*>(Bitmap->ScanLine(y));
        uint8_t* alpha = mask ? mask->ScanLine(y) : nullptr;
        // A short row decodes only the whole pixels that arrived; the rest of the row keeps what
        // allocation left.
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(w, got / bytes));
        for (int32_t x = 0; x < n; ++x) {
          const uint8_t* p = &rowBuffer[static_cast<size_t>(bytes * x)];
          const uint32_t v = bytes == 4 ? GetLE32(p) : GetLE16(p);
          // An empty field gives 0, as for the missing alpha of a 2-3-1 file.
          const auto at = [&](int i) { return fields[i].Max ? FieldValue(v, fields[i]) : uint8_t(0); };
          rgb[x] = TRGB{at(2), at(1), at(0)};
          if (!alpha) continue;
          alpha[x] = at(3);
          allZero = allZero && alpha[x] == 0;
          allOpaque = allOpaque && alpha[x] == 255;
        }
      }
      // A fourth byte of 0 everywhere is padding, not transparency.
      if (mask) {
        // A mask that is all 0 or all 255 is dropped. A 32-bit file with default masks and a zero
        // fourth byte therefore gets no mask.
        if (allZero || allOpaque) {
          AlphaMask.reset();
        } else {
          mask->SyncBoundingBox();
          mask->SetFull(false);
        }
      }
      break;
    }
    default: break;
  }
  // Cut data takes precedence over the past-table damage. Damage is recorded only for indexed
  // depths, only when not aborting, and only when nothing else was already recorded.
  if (truncated) {
    Cut(anyRead);
  } else if (hd.BitCount <= 8 && highest >= tableColours && !IEAborting(Progress) &&
             IOParams.LoadDamage == TIELoadDamage::ldNone) {
    IOParams.LoadDamage = TIELoadDamage::ldPastColourTable;
  }
}

// ---- Writing ------------------------------------------------------------------------------

namespace {

// Copies Source and converts the copy to Format if it is in any other format.
std::unique_ptr<TIEBitmap> CopyAs(TIEBitmap* Source, TIEPixelFormat Format) {
  auto copy = std::make_unique<TIEBitmap>();
  copy->Assign(Source);
  if (copy->PixelFormat() != Format) copy->ConvertFormat(Format);
  return copy;
}

}  // namespace

void IEEncodeBMP(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TIECodecProgress& Progress) {
  bool failed = false;
  // Once a write fails, later writes are skipped, and the rest of the encoding runs without
  // output.
  const auto put = [&](const void* Buffer, int64_t Count) {
    if (!failed && Count > 0) IEStreamWriteChecked(Stream, failed, Buffer, static_cast<int32_t>(Count));
  };
  const int32_t w = Bitmap->Width();
  const int32_t h = Bitmap->Height();
  const bool core = IOParams.BMPVersion == 2;
  // The core header stores sizes in 16 bits, so larger pictures cannot be written in it.
  if (Bitmap->IsEmpty() || (core && (w > 65535 || h > 65535))) {
    IESetAborting(Progress);
    return;
  }

  // Work on copies: the caller's bitmap stays as it is.
  TIEBitmap* src = Bitmap;
  std::unique_ptr<TIEBitmap> work;
  const TIEPixelFormat format = Bitmap->PixelFormat();
  // Pixel formats other than 1-bit, paletted and RGB are written from an RGB copy.
  if (format != TIEPixelFormat::ie1g && format != TIEPixelFormat::ie8p && format != TIEPixelFormat::ie24RGB) {
    work = CopyAs(Bitmap, TIEPixelFormat::ie24RGB);
    src = work.get();
  }
  // An RGB picture with visible transparency is blended over white on a copy before a depth is
  // chosen.
  if (src->PixelFormat() == TIEPixelFormat::ie24RGB && src->HasAlphaChannel() && IEHasTransparency(src)) {
    if (!work) {
      work = CopyAs(Bitmap, TIEPixelFormat::ie24RGB);
      src = work.get();
    }
    IEMergeAlphaWithBackground(src, clWhite);
  }

  const int32_t bps = IOParams.BitsPerSample;
  const int32_t spp = IOParams.SamplesPerPixel;
  // The depth follows the parameters: 1 or 4 bits per sample keep that depth, one sample gives 8
  // bits, 8 bits x 4 samples with an alpha channel gives 32, and anything else gives 24. Example:
  // 8 x 3 gives 24.
  int32_t bits = 24;
  if (bps == 1 || bps == 4)
    bits = bps;
  else if (spp == 1)
    bits = 8;
  else if (IEAlphaCovers(src) && spp == 4 && bps == 8)
    bits = 32;
  // Run-length coding is only written for 4 and 8 bits in non-core headers: code 2 for 4 bits,
  // code 1 for 8.
  const bool rle = !core && IOParams.BMPCompression == 1 && (bits == 4 || bits == 8);
  const int64_t rowBytes = (int64_t(w) * bits + 31) / 32 * 4;
  if (rowBytes * h > IEMaxImageBytes) {
    IESetAborting(Progress);
    return;
  }

  // The file header is written now with zero sizes and rewritten once the pixel offset and end are
  // known.
  int64_t start = Stream->Position();
  uint8_t fileHeader[14] = {'B', 'M'};
  put(fileHeader, 14);
  const uint32_t infoSize = core ? 12 : IOParams.BMPVersion == 3 ? 64 : 40;
  uint8_t info[64] = {};
  PutLE32(info, infoSize);
  if (core) {
    PutLE16(info + 4, static_cast<uint32_t>(w));
    PutLE16(info + 6, static_cast<uint32_t>(h));
    PutLE16(info + 8, 1);
    PutLE16(info + 10, static_cast<uint32_t>(bits));
  } else {
    PutLE32(info + 4, static_cast<uint32_t>(w));
    PutLE32(info + 8, static_cast<uint32_t>(h));
    PutLE16(info + 12, 1);
    PutLE16(info + 14, static_cast<uint32_t>(bits));
    PutLE32(info + 16, rle ? (bits == 4 ? 2 : 1) : 0);
    // Dots per inch to pixels per metre: 72 / 2.54 * 100 rounds to 2835.
    PutLE32(info + 24, static_cast<uint32_t>(Round(IOParams.DpiX / 2.54 * 100)));
    PutLE32(info + 28, static_cast<uint32_t>(Round(IOParams.DpiY / 2.54 * 100)));
    PutLE32(info + 32, bits <= 8 ? 1u << bits : 0);
    PutLE32(info + 36, 1u << (bits % 32));
  }
  // infoPos lets the image size be filled in after the pixels are written.
  const int64_t infoPos = Stream->Position();
  put(info, infoSize);
  IEProgressStart(Progress, h);

  // Table entries are written in the order b, g, r, with a fourth zero byte except in core files.
  const auto writeTable = [&](const std::vector<TRGB>& Table) {
    std::vector<uint8_t> bytes;
    for (const TRGB& c : Table) {
      bytes.insert(bytes.end(), {c.b, c.g, c.r});
      if (!core) bytes.push_back(0);
    }
    put(bytes.data(), static_cast<int64_t>(bytes.size()));
  };
  static const uint8_t zeros[4] = {};
  int64_t pixelPos = 0;
  bool stopped = false;

  if (bits == 4 || bits == 8) {
    std::unique_ptr<TIEBitmap> rgbCopy;
    TIEBitmap* qsrc = src;
    // A 1-bit source is turned into RGB so the quantizer can work on colours.
    if (src->PixelFormat() == TIEPixelFormat::ie1g) {
      rgbCopy = CopyAs(src, TIEPixelFormat::ie24RGB);
      qsrc = rgbCopy.get();
    }
    const int32_t colours = 1 << bits;
    std::vector<TRGB> map(static_cast<size_t>(colours));
    // The quantizer builds a table of 1 << bits colours, which is both written and recorded as the
    // Palette.
    TIEQuantizer quantizer(qsrc, map.data(), colours - 1, colours, 0, 0);
    IOParams.Palette = map;
    writeTable(map);
    pixelPos = Stream->Position();
    const bool paletted = qsrc->PixelFormat() == TIEPixelFormat::ie8p;
    std::array<TRGB, 256> sourcePalette{};
    if (paletted)
      for (int32_t i = 0; i < std::min(256, qsrc->PaletteLength()); ++i)
        qsrc->GetPaletteColor(i, sourcePalette[static_cast<size_t>(i)]);
    std::vector<uint8_t> indices(static_cast<size_t>(w));
    // The row buffer fits whichever is larger, a worst-case run-length row or a padded plain row.
    std::vector<uint8_t> out(static_cast<size_t>(std::max<int64_t>(IEBMPRLERowBound(w), rowBytes)));
    for (int32_t r = 0; r < h; ++r) {
      if (IEProgressRow(Progress, r) || failed) {
        stopped = true;
        break;
      }
      // Rows go out bottom-up: r = 0 is the bitmap's last row.
      const void* row = qsrc->ScanLine(h - 1 - r);
      if (paletted) {
        const auto* in = static_cast<const uint8_t*>(row);
        // 4 bits cannot hold indexes above 15: those map through their colour.
        if (bits == 8)
          std::memcpy(indices.data(), in, static_cast<size_t>(w));
        else
          for (int32_t x = 0; x < w; ++x)
            indices[static_cast<size_t>(x)] = static_cast<uint8_t>(quantizer.RGBIndex(sourcePalette[in[x]]));
      } else {
        const auto* in = static_cast<const TRGB*>(row);
        for (int32_t x = 0; x < w; ++x)
          indices[static_cast<size_t>(x)] = static_cast<uint8_t>(quantizer.RGBIndex(in[x]));
      }
      if (rle) {
        const int32_t n = bits == 8 ? IEEncodeBMPRLE8Row(indices.data(), w, out.data())
                                    : IEEncodeBMPRLE4Row(indices.data(), w, out.data());
        put(out.data(), n);
      } else if (bits == 8) {
        // The whole padded row is zeroed first, so pad bytes are 0.
        std::fill(out.begin(), out.begin() + rowBytes, 0);
        std::memcpy(out.data(), indices.data(), static_cast<size_t>(w));
        put(out.data(), rowBytes);
      } else {
        std::fill(out.begin(), out.begin() + rowBytes, 0);
        // The even, left pixel takes the high nibble.
        for (int32_t x = 0; x < w; ++x)
          out[static_cast<size_t>(x >> 1)] |=
              static_cast<uint8_t>((indices[static_cast<size_t>(x)] & 0x0F) << ((x & 1) ? 0 : 4));
        put(out.data(), rowBytes);
      }
    }
    // An end-of-bitmap code closes run-length data only when all rows were written.
    if (rle && !stopped) {
      const uint8_t eob[2] = {0, 1};
      put(eob, 2);
    }
  } else if (bits == 1) {
    // The 1-bit path writes the packed rows from IEOneBitPicture, and its two colours become the
    // table.
    const TIEOneBitPicture picture = IEOneBitPicture(src);
    TIEBitmap* one = picture.Bits;
    const std::vector<TRGB> table(picture.Colours.begin(), picture.Colours.end());
    IOParams.Palette = table;
    writeTable(table);
    pixelPos = Stream->Position();
    const int64_t bytes = (int64_t(w) + 7) / 8;
    for (int32_t r = 0; r < h; ++r) {
      if (IEProgressRow(Progress, r) || failed) {
        stopped = true;
        break;
      }
      // Each row is its (w + 7) / 8 packed bytes, followed by zero padding to the 4-byte row size.
      put(one->ScanLine(h - 1 - r), bytes);
      put(zeros, rowBytes - bytes);
    }
  } else {
    std::unique_ptr<TIEBitmap> rgbCopy;
    TIEBitmap* rgb = src;
    if (src->PixelFormat() != TIEPixelFormat::ie24RGB) {
      rgbCopy = CopyAs(src, TIEPixelFormat::ie24RGB);
      rgb = rgbCopy.get();
    }
    pixelPos = Stream->Position();
    TIEBitmap* alpha = bits == 32 ? rgb->AlphaChannel() : nullptr;
    std::vector<uint8_t> out(static_cast<size_t>(rowBytes));
    for (int32_t r = 0; r < h; ++r) {
      if (IEProgressRow(Progress, r) || failed) {
        stopped = true;
        break;
      }
      const int32_t y = h - 1 - r;
      if (bits == 24) {
        // RGB rows are written as they lie, followed by zero padding.
        put(rgb->ScanLine(y), int64_t(w) * 3);
        put(zeros, rowBytes - int64_t(w) * 3);
      } else {
        const auto* in = static_cast<const TRGB*>(rgb->ScanLine(y));
        const auto* a = static_cast<const uint8_t*>(alpha->ScanLine(y));
        for (int32_t x = 0; x < w; ++x) {
          uint8_t* d = &out[static_cast<size_t>(4 * x)];
          d[0] = in[x].b;
          d[1] = in[x].g;
          d[2] = in[x].r;
          // 32-bit pixels are written as b, g, r, then alpha from the alpha channel.
          d[3] = a[x];
        }
        put(out.data(), rowBytes);
      }
    }
  }

  if (failed) IESetAborting(Progress);
  // On failure or abort the placeholder headers stay unpatched.
  if (IEAborting(Progress)) return;
  const int64_t end = Stream->Position();
  // The file size counts from start; the pixel offset is where the rows began, after the table.
  PutLE32(fileHeader + 2, static_cast<uint32_t>(end - start));
  PutLE32(fileHeader + 10, static_cast<uint32_t>(pixelPos - start));
  Stream->Seek(start, soBeginning);
  put(fileHeader, 14);
  // Only the longer headers hold an image size, so the core header is not rewritten.
  if (!core) {
    PutLE32(info + 20, static_cast<uint32_t>(end - pixelPos));
    Stream->Seek(infoPos, soBeginning);
    put(info, infoSize);
  }
  // The stream is left positioned after the file, not after the rewritten header.
  Stream->Seek(end, soBeginning);
  if (failed) IESetAborting(Progress);
}
