/*
 * Reads and writes TGA images. Decoding first reads the footer and extension area through direct
 * seeks to fill metadata in Params, then rewinds to the image's start. It then reads the header,
 * identifier, colour map and pixel rows through a buffered sequential reader, producing a 1-bit
 * gray or 24-bit RGB bitmap with alpha in a separate 8-bit mask. Encoding picks 8-bit mapped or
 * gray, 24-bit or 32-bit output from the bitmap, the mask and Params. It writes header,
 * identifier, map and rows (optionally run-length per row), then an extension area and a footer
 * pointing back to it. Progress carries aborts and stop requests both ways.
 */
#include "imaging/io/codecs/tga/ietga.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "imaging/io/contract/iecodec.h"
#include "imaging/io/contract/ieparams.h"
#include "imaging/model/containers/iegeom.h"
#include "imaging/model/containers/iemask.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/processing/iecolordepth.h"
#include "imaging/model/processing/iequantizer.h"
#include "imaging/model/processing/ieview.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/dates.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/byteorder.h"

namespace {

// A 5-5-5 colour (blue in the low bits), each channel spread over 0..255.
TRGB Rgb555(uint16_t V) {
  // Scales a 5-bit value to 0..255 with truncation: 31 gives 255, 16 gives 16 * 255 / 31 = 131,
  // and 0 gives 0. Bit 15 of V is ignored.
  const auto spread = [](uint32_t C) { return static_cast<uint8_t>((C & 31) * 255 / 31); };
  return TRGB{spread(V), spread(V >> 5), spread(V >> 10)};
}

// Sizes of the header, footer and extension area; both reader and writer index into buffers of
// exactly these sizes.
constexpr int32_t HeaderSize = 18;
constexpr int32_t FooterSize = 26;
constexpr int32_t ExtensionSize = 495;
// Only these 16 characters are compared on reading and copied on writing; the writer adds the '.'
// itself and relies on a zeroed buffer for the NUL.
constexpr char Signature[] = "TRUEVISION-XFILE";  // then "." and NUL

// One stream read; a stream that fails counts as ended.
int32_t ReadChunk(TStream* Stream, void* Buffer, int32_t Count) {
  // Negative counts from Read are clamped to 0, so callers only ever see 0..Count and treat any
  // short count as the end of data.
  try {
    return std::max(Stream->Read(Buffer, Count), 0);
  } catch (const std::exception&) {
    return 0;
  }
}

// Types 1 to 3 are uncompressed and 9 to 11 are the same kinds run-length encoded, which is why
// the decoder derives rle as type >= 9.
bool ValidType(uint8_t Type) { return (Type >= 1 && Type <= 3) || (Type >= 9 && Type <= 11); }
bool ValidDepth(uint8_t Depth) {
  return Depth == 1 || Depth == 4 || Depth == 8 || Depth == 16 || Depth == 24 || Depth == 32;
}

// Bytes up to the first NUL of a fixed field, kept as they are.
String FieldText(const uint8_t* Field, size_t Size) {
  // With no NUL in the field, all Size bytes are kept, so a full 41-byte field yields 41
  // characters.
  const auto* end = static_cast<const uint8_t*>(std::memchr(Field, 0, Size));
  return String(reinterpret_cast<const char*>(Field), end ? static_cast<size_t>(end - Field) : Size);
}

// The read-ahead buffer the header, colour map and pixels are read through.
class TReadAhead {
 public:
  explicit TReadAhead(TStream* Stream) : FStream(Stream) {}
  // Refills the 8 KB buffer whenever it is drained. A failed or empty refill returns false and
  // leaves the bytes copied so far in Dest. A Count of 0 returns true without touching the stream.
  bool Read(uint8_t* Dest, int64_t Count) {
    while (Count > 0) {
      if (FIndex >= FFill) {
        FFill = ReadChunk(FStream, FBuffer.data(), static_cast<int32_t>(FBuffer.size()));
        FIndex = 0;
        if (FFill <= 0) return false;
      }
      // n is bounded by both the remaining request and the buffered bytes, so a request larger
      // than the buffer takes several refills.
      const auto n = static_cast<int32_t>(std::min<int64_t>(Count, FFill - FIndex));
      std::memcpy(Dest, FBuffer.data() + FIndex, static_cast<size_t>(n));
      FIndex += n;
      Dest += n;
      Count -= n;
    }
    return true;
  }
  bool Skip(int64_t Count) {
    uint8_t scratch[256];
    while (Count > 0) {
      const int64_t n = std::min<int64_t>(Count, sizeof scratch);
      if (!Read(scratch, n)) return false;
      Count -= n;
    }
    return true;
  }

 private:
  TStream* FStream;
  std::array<uint8_t, 8192> FBuffer{};
  // FFill counts the valid bytes in FBuffer and FIndex points at the next unread one; both start
  // at 0 so the first Read refills.
  int32_t FFill = 0;
  int32_t FIndex = 0;
};

// Resets the metadata to defaults (empty texts, default date, black key colour, aspect 1.0, gamma
// 2.2). It overwrites them only when the stream ends with a signed footer whose extension area
// lies inside the stream. It leaves the stream position moved.
void ReadFooter(TStream* Stream, int64_t Start, TIOParamsVals& Params) {
  Params.TGAAuthor.clear();
  Params.TGAJobName.clear();
  Params.TGADate = Date();
  Params.TGAKeyColor = TRGB{0, 0, 0};
  Params.TGAAspectRatio = 1.0;
  Params.TGAGamma = 2.2;
  const int64_t size = Stream->Size();
  if (size < FooterSize) return;
  uint8_t footer[FooterSize];
  Stream->Seek(size - FooterSize, soBeginning);
  if (ReadChunk(Stream, footer, FooterSize) < FooterSize || std::memcmp(footer + 8, Signature, 16) != 0) return;
  // The offset in the footer's first four bytes is relative to the image's start, matching how the
  // encoder stores it.
  const int64_t at = Start + GetLE32(footer);
  uint8_t ext[ExtensionSize];
  if (at + ExtensionSize > size) return;
  Stream->Seek(at, soBeginning);
  if (ReadChunk(Stream, ext, ExtensionSize) < ExtensionSize) return;
  Params.TGAAuthor = FieldText(ext + 2, 41);
  const uint16_t month = GetLE16(ext + 367), day = GetLE16(ext + 369), year = GetLE16(ext + 371);
  const uint16_t hour = GetLE16(ext + 373), minute = GetLE16(ext + 375), second = GetLE16(ext + 377);
  // The stamp is used only when every part is in range and the calendar accepts it, so an all-zero
  // stamp or 31 February keeps the default date.
  if (month != 0 && day != 0 && year != 0 && year < 2500 && month <= 12 && day < 32 && hour < 24 && minute < 60 &&
      second < 60) {
    TDateTime d = 0, t = 0;
    if (TryEncodeDate(year, month, day, d) && TryEncodeTime(hour, minute, second, 0, t)) Params.TGADate = d + t;
  }
  Params.TGAJobName = FieldText(ext + 379, 41);
  // Bytes are taken from 473 down to 471, mirroring the encoder, which stores r, g, b at 471, 472
  // and 473.
  Params.TGAKeyColor = TRGB{ext[473], ext[472], ext[471]};
  const uint16_t an = GetLE16(ext + 474), ad = GetLE16(ext + 476), gn = GetLE16(ext + 478), gd = GetLE16(ext + 480);
  // Each value is numerator over denominator, and a zero in either keeps the default; for example
  // 22000 / 10000 gives a gamma of 2.2.
  if (an != 0 && ad != 0) Params.TGAAspectRatio = double(an) / ad;
  if (gn != 0 && gd != 0) Params.TGAGamma = double(gn) / gd;
}

// Reverses the pixel order of a 1-bit row of Width pixels.
void Mirror1Bit(uint8_t* Row, int32_t Width) {
  // Works from a copy because bits are read from mirrored positions while the row is rewritten.
  // Bit 7 of each byte is the leftmost pixel, so with Width 3 the byte 0x80 becomes 0x20.
  std::vector<uint8_t> copy(Row, Row + (Width + 7) / 8);
  std::memset(Row, 0, copy.size());
  for (int32_t x = 0; x < Width; ++x) {
    const int32_t from = Width - 1 - x;
    if ((copy[static_cast<size_t>(from >> 3)] >> (7 - (from & 7))) & 1)
      Row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
  }
}

}  // namespace

// Seeks back to the starting position after reading, so the same stream can then be decoded from
// there. It accepts only a known type and depth, a map flag of 0 or 1, and nonzero sides.
bool IETestTGA(TStream* Stream) {
  uint8_t h[HeaderSize];
  int64_t pos = 0;
  try {
    pos = Stream->Position();
  } catch (const std::exception&) {
    return false;
  }
  const int32_t got = ReadChunk(Stream, h, HeaderSize);
  Stream->Seek(pos, soBeginning);
  return got == HeaderSize && ValidType(h[2]) && ValidDepth(h[16]) && h[1] <= 1 && GetLE16(h + 12) != 0 &&
         GetLE16(h + 14) != 0;
}

// Fills Params from header and extension area. Unless ParamsOnly is set, it decodes rows into
// Bitmap, which is 1-bit gray at depth 1 and 24-bit RGB otherwise. Alpha goes into Mask, which is
// created when null and released again if it ends up empty.
void IEDecodeTGA(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIECodecProgress& Progress, bool ParamsOnly,
                 std::unique_ptr<TIEMask>& Mask, bool IgnoreAlpha) {
  int64_t start = 0;
  try {
    start = Stream->Position();
    // The footer must be read before TReadAhead exists, because the reader consumes the stream
    // sequentially from the current position and would not follow these seeks.
    ReadFooter(Stream, start, Params);
    Stream->Seek(start, soBeginning);
  } catch (const std::exception&) {
    IESetAborting(Progress);
    return;
  }
  TReadAhead in(Stream);
  uint8_t h[HeaderSize];
  if (!in.Read(h, HeaderSize)) {
    IESetAborting(Progress);
    return;
  }
  const uint8_t idLength = h[0], mapType = h[1], type = h[2], mapEntrySize = h[7], depth = h[16], descriptor = h[17];
  const uint16_t mapFirst = GetLE16(h + 3), mapLength = GetLE16(h + 5);
  const int32_t w = GetLE16(h + 12), ht = GetLE16(h + 14);
  Params.TGAXPos = GetLE16(h + 8);
  Params.TGAYPos = GetLE16(h + 10);
  if (!ValidType(type) || !ValidDepth(depth)) {
    IESetAborting(Progress);
    return;
  }
  // Past the header, a file that ends early was cut short.
  const auto cut = [&](bool RowsRead) { IECutShort(Params, Progress, RowsRead, "TGA"); };
  std::vector<uint8_t> id(idLength);
  if (!in.Read(id.data(), idLength)) {
    cut(false);
    return;
  }
  Params.TGAIdentifier.assign(id.begin(), id.end());

  // The 3-3-2 colour cube, overwritten by the file's colour map.
  std::array<TRGB, 256> palette{};
  std::array<uint8_t, 256> paletteAlpha;
  paletteAlpha.fill(255);
  // Index bits 0-1, 2-4 and 5-7 fill TRGB's three members in order. For example, index 0 gives
  // (60, 28, 28) and index 255 gives (252, 252, 252).
  for (int32_t i = 0; i < 256; ++i)
    palette[static_cast<size_t>(i)] =
        TRGB{static_cast<uint8_t>((i & 3) * 64 + 60), static_cast<uint8_t>(((i >> 2) & 7) * 32 + 28),
             static_cast<uint8_t>((i >> 5) * 32 + 28)};
  bool paletteHasAlpha = false;
  Params.Palette.clear();
  if (mapType == 1) {
    // Entry sizes round up to whole bytes: 15 or 16 bits take 2, 24 take 3 and 32 take 4. Entries
    // of other sizes are consumed but leave the default colour.
    const int32_t entryBytes = (mapEntrySize + 7) / 8;  // up to 32 for a size byte of 255
    uint8_t e[32] = {};
    for (int32_t i = 0; i < mapLength; ++i) {
      if (!in.Read(e, entryBytes)) {
        cut(false);
        return;
      }
      const int32_t index = mapFirst + i;
      // Entries past index 255 must still be read so that the pixel data after the map starts at
      // the right byte.
      if (index >= 256) continue;  // consumed, not stored
      TRGB& c = palette[static_cast<size_t>(index)];
      if (mapEntrySize == 15 || mapEntrySize == 16) {
        c = Rgb555(GetLE16(e));
      } else if (mapEntrySize == 24 || mapEntrySize == 32) {
        c = TRGB{e[0], e[1], e[2]};
        if (mapEntrySize == 32) {
          paletteAlpha[static_cast<size_t>(index)] = e[3];
          paletteHasAlpha = true;
        }
      }
    }
    // Exposes min(mapLength, 256) entries counted from index 0, whatever mapFirst is.
    Params.Palette.assign(palette.begin(), palette.begin() + std::min<int32_t>(mapLength, 256));
    Params.TGAGrayLevel = false;
  } else if (depth == 8) {
    // An 8-bit image without a colour map is treated as gray, with index i shown as (i, i, i).
    for (int32_t i = 0; i < 256; ++i) palette[static_cast<size_t>(i)] = TRGB{uint8_t(i), uint8_t(i), uint8_t(i)};
    Params.TGAGrayLevel = true;
  } else if (depth == 1) {
    palette[0] = TRGB{0, 0, 0};
    palette[1] = TRGB{255, 255, 255};
  }
  const bool rle = type >= 9;
  Params.TGACompressed = rle;
  // 16-bit gray is a gray byte and an alpha byte.
  const bool grayAlpha = depth == 16 && (type == 3 || type == 11);
  if (grayAlpha) Params.TGAGrayLevel = true;

  Params.Width = w;
  Params.Height = ht;
  Params.SetDpiX(IEDefaultDpiX);
  Params.SetDpiY(IEDefaultDpiY);
  switch (depth) {
    case 1: Params.BitsPerSample = 1, Params.SamplesPerPixel = 1; break;
    case 4: Params.BitsPerSample = 4, Params.SamplesPerPixel = 1; break;
    case 8: Params.BitsPerSample = 8, Params.SamplesPerPixel = 1; break;
    // 16-bit colour is reported as three 5-bit samples; the gray-alpha case just below overrides
    // this with one 8-bit sample.
    case 16: Params.BitsPerSample = 5, Params.SamplesPerPixel = 3; break;
    case 24: Params.BitsPerSample = 8, Params.SamplesPerPixel = 3; break;
    default: Params.BitsPerSample = 8, Params.SamplesPerPixel = 4; break;
  }
  if (grayAlpha) Params.BitsPerSample = 8, Params.SamplesPerPixel = 1;
  // Run-length packets of 1- and 4-bit pixels have no defined meaning; a
  // zero side is no image.
  if (w == 0 || ht == 0 || (rle && depth < 8)) {
    IESetAborting(Progress);
    return;
  }
  if (ParamsOnly) return;

  // Only 1-bit images stay packed; every other depth, mapped and gray included, is expanded to
  // 24-bit RGB, with alpha kept in the mask.
  const TIEPixelFormat format = depth == 1 ? TIEPixelFormat::ie1g : TIEPixelFormat::ie24RGB;
  if (IEBitmapRowLen(w, IEBitsPerPixel(format), 32) * ht > IEMaxImageBytes) {
    IETooLarge(Params, Progress, "TGA", w, ht);
    return;
  }
  // No valid file packs more than 64 pixels into a byte (a run packet of 128
  // pixels takes at least 2): a larger claim is refused before allocating,
  // as a file whose data ends before its picture could (a header alone
  // among them).
  int64_t streamSize = 0;
  try {
    streamSize = Stream->Size();
  } catch (const std::exception&) {
    IESetAborting(Progress);
    return;
  }
  // For example, a 100-byte stream can back at most 6400 pixels, so a header claiming 10000 by
  // 10000 is cut short here before any allocation.
  if (int64_t(w) * ht > std::max<int64_t>(streamSize - start, 0) * 64) {
    cut(false);
    return;
  }
  try {
    Bitmap->Allocate(w, ht, format);
  } catch (const std::exception&) {
    IESetAborting(Progress);
    return;
  }
  // The fourth byte of a 32-bit pixel is alpha even when the descriptor
  // counts no attribute bits, as many writers leave it: a fourth byte that is
  // 0 everywhere (padding) still loads without a mask (below).
  const bool readAlpha = !IgnoreAlpha && (depth == 32 || (mapType == 1 && mapEntrySize == 32) || grayAlpha);
  TIEMask* mask = nullptr;
  if (readAlpha) {
    // A mask the caller already holds is reused; it is sized to the image, made opaque and marked
    // not full before any row arrives.
    if (!Mask) Mask = std::make_unique<TIEMask>();
    Mask->Allocate(w, ht, 8);
    Mask->Fill(255);
    Mask->SetFull(false);
    mask = Mask.get();
  }
  // Bit 5 means rows run top to bottom and bit 4 means pixels run right to left; without bit 5 the
  // first row read is the bottom one.
  const bool topDown = (descriptor & 0x20) != 0;
  const bool mirrored = (descriptor & 0x10) != 0;
  // Bytes per stored pixel at 8 bits and more; 1- and 4-bit rows are handled through packed
  // instead.
  const int32_t pixelBytes = depth / 8;
  IEProgressStart(Progress, ht);

  // One pixel value of 8 bits and more into colour and alpha.
  const auto decodePixel = [&](const uint8_t* p, TRGB& c, uint8_t& a) {
    switch (depth) {
      case 8:
        c = palette[p[0]];
        a = paletteHasAlpha ? paletteAlpha[p[0]] : 255;
        break;
      case 16:
        c = grayAlpha ? TRGB{p[0], p[0], p[0]} : Rgb555(GetLE16(p));
        a = grayAlpha ? p[1] : 255;
        break;
      case 24:
        c = TRGB{p[0], p[1], p[2]};
        a = 255;
        break;
      default:
        c = TRGB{p[0], p[1], p[2]};
        a = p[3];
        break;
    }
  };

  // The packet in progress, carried from one row into the next.
  int32_t packetLeft = 0;
  bool packetRun = false;
  TRGB runColour{};
  uint8_t runAlpha = 255;
  // Holds one packed 4-bit row; 1-bit rows use only its size, since they are read straight into
  // the bitmap's scan line.
  std::vector<uint8_t> packed(static_cast<size_t>(depth == 1 ? (w + 7) / 8 : (w + 1) / 2));
  bool truncated = false;
  int32_t rowsRead = 0;

  for (int32_t i = 0; i < ht && !truncated; ++i) {
    const int32_t y = topDown ? i : ht - 1 - i;
    auto* row = static_cast<uint8_t*>(Bitmap->ScanLine(y));
    uint8_t* alpha = mask ? mask->ScanLine(y) : nullptr;
    if (depth == 1) {
      truncated = !in.Read(row, static_cast<int64_t>(packed.size()));
      if (mirrored && !truncated) Mirror1Bit(row, w);
    } else if (depth == 4) {
      truncated = !in.Read(packed.data(), static_cast<int64_t>(packed.size()));
      if (!truncated) {
        auto* rgb = reinterpret_cast<TRGB*>(row);
        for (int32_t x = 0; x < w; ++x) {
          const uint8_t b = packed[static_cast<size_t>(x >> 1)];
          // The high nibble is the left pixel of each pair: byte 0x3A gives palette[3] and then
          // palette[10].
          rgb[x] = palette[(x & 1) ? b & 0x0F : b >> 4];
        }
        if (mirrored) std::reverse(rgb, rgb + w);
      }
    } else {
      auto* rgb = reinterpret_cast<TRGB*>(row);
      uint8_t value[4];
      uint8_t a = 255;
      int32_t x = 0;
      if (!rle) {
        for (; x < w; ++x) {
          if (!in.Read(value, pixelBytes)) {
            truncated = true;
            break;
          }
          decodePixel(value, rgb[x], a);
          if (alpha) alpha[x] = a;
        }
      } else {
        while (x < w) {
          if (packetLeft == 0) {
            uint8_t head;
            if (!in.Read(&head, 1)) {
              truncated = true;
              break;
            }
            // The low 7 bits hold the count minus 1, and the high bit marks a run. So 0x82 is 3
            // copies of the single value that follows, and 0x02 is 3 raw pixels.
            packetLeft = (head & 127) + 1;
            packetRun = head >= 128;
            if (packetRun) {
              if (!in.Read(value, pixelBytes)) {
                truncated = true;
                break;
              }
              decodePixel(value, runColour, runAlpha);
            }
          }
          // Only the part of the packet that fits this row is used now; the rest is carried into
          // the next row.
          const int32_t n = std::min(packetLeft, w - x);
          if (packetRun) {
            std::fill(rgb + x, rgb + x + n, runColour);
            if (alpha) std::memset(alpha + x, runAlpha, static_cast<size_t>(n));
            x += n;
            packetLeft -= n;
          } else {
            for (int32_t j = 0; j < n; ++j, ++x, --packetLeft) {
              if (!in.Read(value, pixelBytes)) {
                truncated = true;
                break;
              }
              decodePixel(value, rgb[x], a);
              if (alpha) alpha[x] = a;
            }
            if (truncated) break;
          }
        }
      }
      // Mirroring waits until the whole row is decoded and reverses colour and alpha together, so
      // they stay paired.
      if (mirrored && !truncated) {
        std::reverse(rgb, rgb + w);
        if (alpha) std::reverse(alpha, alpha + w);
      }
    }
    if (!truncated) ++rowsRead;
    // A true result from the progress step ends decoding early, leaving later rows undecoded.
    if (IEProgressStep(Progress, false)) break;
  }
  // Rows decoded before the data ran out are kept; rowsRead > 0 tells IECutShort whether any row
  // was complete.
  if (truncated) cut(rowsRead > 0);
  if (mask) {
    mask->SyncBoundingBox();
    // An empty mask is released through the caller's pointer; otherwise CheckFull decides whether
    // it counts as full.
    if (mask->IsEmpty()) {
      Mask.reset();
    } else {
      mask->CheckFull();
    }
  }
}

// ---- Writing ----------------------------------------------------------------------------

namespace {

// A row of Count pixels of PixelBytes each as packets that stay in the row:
// runs of 2 to 128 equal pixels, raw packets of up to 127 pixels (128 when
// the packet ends the row).
void EncodeRleRow(const uint8_t* Row, int32_t Count, int32_t PixelBytes, std::vector<uint8_t>& Out) {
  const auto same = [&](int32_t a, int32_t b) {
    return std::memcmp(Row + a * PixelBytes, Row + b * PixelBytes, static_cast<size_t>(PixelBytes)) == 0;
  };
  // Example with pixels A A A B C: the run of 3 gives header 0x82 and A once. B then opens a raw
  // packet that also takes C as the row's last pixel, giving 0x01, B, C.
  int32_t x = 0;
  while (x < Count) {
    int32_t run = 1;
    while (x + run < Count && run < 128 && same(x, x + run)) ++run;
    if (run >= 2) {
      Out.push_back(static_cast<uint8_t>(128 + run - 1));
      Out.insert(Out.end(), Row + x * PixelBytes, Row + (x + 1) * PixelBytes);
      x += run;
      continue;
    }
    int32_t n = 0;
    while (n < 128 && x + n < Count) {
      const int32_t i = x + n;
      if (i == Count - 1) {
        ++n;
        break;
      }
      // A raw packet stops before a pixel that equals its successor, so that pair can start a run,
      // and it stops at 127 pixels unless the next pixel ends the row.
      if (same(i, i + 1) || n == 127) break;
      ++n;
    }
    Out.push_back(static_cast<uint8_t>(n - 1));
    Out.insert(Out.end(), Row + x * PixelBytes, Row + (x + n) * PixelBytes);
    x += n;
  }
}

// Gives a separate bitmap, so alpha can be flattened without changing the caller's image.
std::unique_ptr<TIEBitmap> CopyOf(TIEBitmap* Source) {
  auto copy = std::make_unique<TIEBitmap>();
  copy->Assign(Source);
  return copy;
}

void PutField(uint8_t* Dest, const String& Text, size_t Max) {
  // Copies at most Max bytes and writes no terminator, so the destination must already be zeroed,
  // as the extension buffer is.
  std::memcpy(Dest, Text.data(), std::min(Text.size(), Max));
}

}  // namespace

// Accepts only 24-bit RGB or 1-bit bitmaps with sides up to 65535. Params chooses mapping, gray
// and compression and supplies metadata, and Params.Palette and TGACompressed are updated to match
// the output. Write failures set the abort state.
void IEEncodeTGA(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIECodecProgress& Progress, TIEMask* Mask) {
  const TIEPixelFormat format = Bitmap->PixelFormat();
  if ((format != TIEPixelFormat::ie24RGB && format != TIEPixelFormat::ie1g) || Bitmap->IsEmpty() ||
      Bitmap->Width() > 65535 || Bitmap->Height() > 65535) {
    IESetAborting(Progress);
    return;
  }
  bool failed = false;
  // After the first failure every later write is skipped, so the error is only checked once at the
  // end.
  const auto put = [&](const void* Buffer, int64_t Count) {
    if (!failed && Count > 0) IEStreamWriteChecked(Stream, failed, Buffer, static_cast<int32_t>(Count));
  };
  const int32_t w = Bitmap->Width();
  const int32_t h = Bitmap->Height();

  TIEBitmap* src = Bitmap;
  std::unique_ptr<TIEBitmap> work;
  // An image's own transparency is written as 32 bits, also where the loaded
  // file had a palette depth: a colour map would lose it.
  const bool transparent = format == TIEPixelFormat::ie24RGB && Bitmap->HasAlphaChannel() && IEHasTransparency(Bitmap);
  // A palette depth is kept only when Params describes one sample of 1, 4 or 8 bits and there is
  // neither image transparency nor a partial mask, since an 8-bit map here carries no alpha.
  const bool paletteDepth = Params.SamplesPerPixel == 1 && !transparent && !(Mask != nullptr && !Mask->Full()) &&
                            (Params.BitsPerSample == 1 || Params.BitsPerSample == 4 || Params.BitsPerSample == 8);
  std::unique_ptr<TIEMask> ownAlpha;
  // With no mask supplied, the bitmap's own alpha becomes an 8-bit mask that leads to 32-bit
  // output. With a mask supplied, the next branch flattens the bitmap's alpha onto white in a
  // copy, and the supplied mask gives the alpha.
  if (!Mask && !paletteDepth && format == TIEPixelFormat::ie24RGB && Bitmap->HasAlphaChannel() &&
      IEHasTransparency(Bitmap)) {
    ownAlpha = std::make_unique<TIEMask>();
    ownAlpha->Allocate(w, h, 8);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) ownAlpha->SetPixel(x, y, Bitmap->GetAlpha(x, y));
    ownAlpha->SetFull(false);
    Mask = ownAlpha.get();
  } else if (format == TIEPixelFormat::ie24RGB && Bitmap->HasAlphaChannel() && IEHasTransparency(Bitmap)) {
    work = CopyOf(Bitmap);
    IEMergeAlphaWithBackground(work.get(), clWhite);
    src = work.get();
  }

  const bool withAlpha = Mask != nullptr && !Mask->Full();
  int32_t depth = withAlpha ? 32 : 24;
  // 1- and 4-bit colour maps are written as 8-bit ones, which every reader
  // takes (a 1-bit image as its two colours' entries).
  if (paletteDepth) depth = 8;
  // Only 8- and 24-bit rows are run-length encoded; 32-bit output is always raw, and Params is
  // updated to say so.
  if (depth != 8 && depth != 24) Params.TGACompressed = false;

  const TRGB bw[2] = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
  TIEOneBitPicture oneBit;
  if (paletteDepth && Params.BitsPerSample == 1) {
    // A 1-bit source at palette depth is replaced by its one-bit picture, whose two colours become
    // the map's first two entries.
    oneBit = IEOneBitPicture(src);
    src = oneBit.Bits;
  }
  std::vector<TRGB> map;
  std::unique_ptr<TIEQuantizer> quantizer;
  if (depth == 4 || depth == 8) {
    map.assign(static_cast<size_t>(1) << depth, TRGB{});
    // A 4-bit image keeps its 16 colours in the 8-bit map's first entries.
    const int32_t colours = paletteDepth && Params.BitsPerSample == 4 ? 16 : static_cast<int32_t>(map.size());
    if (src->PixelFormat() == TIEPixelFormat::ie1g) {
      map[0] = oneBit.Colours[0];
      map[1] = oneBit.Colours[1];
    } else {
      quantizer = std::make_unique<TIEQuantizer>(src, map.data(), colours - 1, colours, 0, 0);
    }
    Params.Palette.assign(map.begin(), map.begin() + colours);
  }
  // Gray output stores luma instead of map indices and writes no colour map.
  const bool gray = depth == 8 && Params.TGAGrayLevel;
  const bool compressed = Params.TGACompressed;

  const int64_t start = Stream->Position();
  const String ident = Params.TGAIdentifier.substr(0, 254);
  uint8_t hd[HeaderSize] = {};
  // The stored length counts the NUL written after the identifier, and truncating to 254 keeps it
  // within one byte.
  hd[0] = static_cast<uint8_t>(ident.size() + 1);
  const bool colourMap = (depth == 4 || depth == 8) && !gray;
  if (depth == 1 || gray) {
    hd[2] = compressed ? 11 : 3;
  } else if (colourMap) {
    hd[1] = 1;
    hd[2] = compressed ? 9 : 1;
    PutLE16(hd + 5, static_cast<uint32_t>(map.size()));
    hd[7] = 24;
  } else {
    hd[2] = compressed ? 10 : 2;
  }
  PutLE16(hd + 8, static_cast<uint32_t>(Params.TGAXPos));
  PutLE16(hd + 10, static_cast<uint32_t>(Params.TGAYPos));
  PutLE16(hd + 12, static_cast<uint32_t>(w));
  PutLE16(hd + 14, static_cast<uint32_t>(h));
  hd[16] = static_cast<uint8_t>(depth);
  // Rows are always written top to bottom (bit 5), and 32-bit output declares 8 attribute bits.
  hd[17] = static_cast<uint8_t>(0x20 | (depth == 32 ? 0x08 : 0));
  put(hd, HeaderSize);
  put(ident.data(), static_cast<int64_t>(ident.size()));
  const uint8_t nul = 0;
  put(&nul, 1);
  if (colourMap) {
    std::vector<uint8_t> entries;
    // Each entry goes out as b, g, r, matching the 24-bit entry size set in the header.
    for (const TRGB& c : map) entries.insert(entries.end(), {c.b, c.g, c.r});
    put(entries.data(), static_cast<int64_t>(entries.size()));
  }

  IEProgressStart(Progress, h);
  const bool fromOneBit = src->PixelFormat() == TIEPixelFormat::ie1g;
  const int32_t sourceBits = fromOneBit ? 1 : 24;
  const int64_t rowBytes = depth == 1 ? (w + 7) / 8 : depth == 4 ? (w + 1) / 2 : int64_t(w) * (depth / 8);
  // Four spare zero bytes beyond the row data; only rowBytes are ever written raw.
  std::vector<uint8_t> row(static_cast<size_t>(rowBytes) + 4);
  std::vector<uint8_t> rgbRow(static_cast<size_t>(w) * 3);
  std::vector<uint8_t> packets;
  for (int32_t y = 0; y < h; ++y) {
    const auto* line = static_cast<const uint8_t*>(src->ScanLine(y));
    std::fill(row.begin(), row.end(), 0);
    if (depth == 32) {
      const uint8_t* rgb = line;
      if (fromOneBit) {
        ConvertRowPixelDepth(line, rgbRow.data(), 1, nullptr, bw, 2, w, 24);
        rgb = rgbRow.data();
      }
      const bool oneBitMask = Mask->BitsPerPixel() == 1;
      for (int32_t x = 0; x < w; ++x) {
        std::memcpy(&row[static_cast<size_t>(4 * x)], rgb + 3 * x, 3);
        const uint8_t a = Mask->GetPixel(x, y);
        // A 1-bit mask's nonzero values become 255 and zero stays 0; an 8-bit mask value is copied
        // as is.
        row[static_cast<size_t>(4 * x + 3)] = oneBitMask ? (a ? 255 : 0) : a;
      }
    } else {
      ConvertRowPixelDepth(line, row.data(), sourceBits, quantizer.get(), bw, 2, w, depth);
      if (gray)
        for (int32_t x = 0; x < w; ++x) {
          const TRGB& c = map[row[static_cast<size_t>(x)]];
          // The weights 21, 71 and 8 sum to 100, so white stays 255 and pure red becomes 255 * 21
          // / 100 = 53.
          row[static_cast<size_t>(x)] = static_cast<uint8_t>((c.r * 21 + c.g * 71 + c.b * 8) / 100);
        }
    }
    if (compressed) {
      packets.clear();
      // Each row is encoded on its own, so no packet crosses a row boundary, which the decoder
      // also accepts.
      EncodeRleRow(row.data(), w, depth / 8, packets);
      put(packets.data(), static_cast<int64_t>(packets.size()));
    } else {
      put(row.data(), rowBytes);
    }
    if (IEProgressStep(Progress, false) || failed) break;
  }

  // The extension area and footer follow only when every row went out; a stop or failure leaves
  // the file without them.
  if (!failed && !IEAborting(Progress)) {
    // The offset is relative to where this image started, which is how ReadFooter resolves it.
    const int64_t extensionAt = Stream->Position() - start;
    uint8_t ext[ExtensionSize] = {};
    PutLE16(ext, ExtensionSize);
    PutField(ext + 2, Params.TGAAuthor, 40);
    uint16_t year, month, day, hour, minute, second, ms;
    DecodeDateTime(Params.TGADate, year, month, day, hour, minute, second, ms);
    PutLE16(ext + 367, month);
    PutLE16(ext + 369, day);
    PutLE16(ext + 371, year);
    PutLE16(ext + 373, hour);
    PutLE16(ext + 375, minute);
    PutLE16(ext + 377, second);
    PutField(ext + 379, Params.TGAJobName, 40);
    ext[471] = Params.TGAKeyColor.r;
    ext[472] = Params.TGAKeyColor.g;
    ext[473] = Params.TGAKeyColor.b;
    const auto ratio = [](double V) {
      // Values are clamped to 0..7 and scaled by 10000 over a fixed denominator of 10000: 2.2
      // becomes 22000, and anything above 6.5535 saturates at 65535.
      return static_cast<uint32_t>(std::clamp<double>(Trunc(std::clamp(V, 0.0, 7.0) * 10000), 0, 65535));
    };
    PutLE16(ext + 474, ratio(Params.TGAAspectRatio));
    PutLE16(ext + 476, 10000);
    PutLE16(ext + 478, ratio(Params.TGAGamma));
    PutLE16(ext + 480, 10000);
    put(ext, ExtensionSize);
    uint8_t footer[FooterSize] = {};
    PutLE32(footer, static_cast<uint32_t>(extensionAt));
    std::memcpy(footer + 8, Signature, 16);
    footer[24] = '.';
    put(footer, FooterSize);
  }
  if (failed) IESetAborting(Progress);
}
