/*
 * Reads and writes PCX images and DCX page containers. IEDecodePCX checks the 128-byte header,
 * picks one of five pixel layouts, loads the bytes after the header into memory and turns them
 * into rows through TLineDecoder, whose run state carries from one scan line to the next. For
 * 8-bit pictures a first pass with a second decoder finds where the pixel data ends, so that
 * FindClosingMap can locate the 256-colour map. IEEncodePCX reduces the bitmap to depth 1, 4, 8 or
 * 24, builds the header and sends each line through TPCXOutput, which run-length codes and
 * buffers. The DCX functions read a table of absolute page offsets after the signature: decoding
 * hands the chosen page and its size to IEDecodePCX, while encoding rebuilds the whole container
 * in memory with the new page inserted and then writes it over the stream.
 */
#include "imaging/io/codecs/pcx/iepcx.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/io/contract/iecodec.h"
#include "imaging/io/contract/ieparams.h"
#include "imaging/model/containers/iegeom.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/processing/iecolordepth.h"
#include "imaging/model/processing/iequantizer.h"
#include "imaging/model/processing/ieview.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/byteorder.h"

namespace {

// Size of the fixed header every PCX image starts with; pixel data begins right after it.
constexpr int32_t kHeaderSize = 128;
// 256 entries of three bytes: the size of an 8-bit picture's closing colour map.
constexpr int32_t kMapSize = 768;

// Run-length decoding of one scan line after another; a run may continue
// into the next line. Past the end of the data lines are filled with zeros.
class TLineDecoder {
 public:
  // Data and Size are the bytes after the header, only pointed to, so they must outlive the
  // decoder; Encoded selects run-length decoding (header byte 2 equal to 1) over plain copying.
  TLineDecoder(const uint8_t* Data, size_t Size, bool Encoded) : FData(Data), FSize(Size), FEncoded(Encoded) {}

  // Decodes one line into Line, or only passes over it when Line is nil.
  void Decode(uint8_t* Line, int32_t Length) {
    int32_t at = 0;
    if (!FEncoded) {
      // Plain data: as many bytes as remain, at most Length; with 3 bytes left for a 4-byte line,
      // 3 are copied and the fourth is zero-filled below.
      const auto n = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(Length), FSize - FPos));
      if (Line != nullptr) std::memcpy(Line, FData + FPos, static_cast<size_t>(n));
      FPos += static_cast<size_t>(n);
      at = n;
    } else {
      while (at < Length) {
        // A run left over from an earlier count byte is spent first, up to the line's end.
        // Whatever does not fit stays in FRun for the next line: a run of 6 over 4-byte lines
        // gives 4 now and 2 at the start of the next.
        if (FRun > 0) {
          const int32_t n = std::min(FRun, Length - at);
          if (Line != nullptr) std::memset(Line + at, FRunValue, static_cast<size_t>(n));
          at += n;
          FRun -= n;
          continue;
        }
        // Out of data: the loop ends and the rest of the line is zero-filled below.
        if (FPos >= FSize) break;
        const uint8_t b = FData[FPos++];
        // Bytes below 192 are literal pixels; 192 and above carry a count of 0 to 63 in their low
        // six bits, for the value byte that follows.
        if (b < 192) {
          if (Line != nullptr) Line[at] = b;
          ++at;
        } else {
          // A count byte with nothing after it ends the data, the count byte still consumed.
          if (FPos >= FSize) break;
          // Byte 192 gives a count of 0, an empty run, so the loop just reads on.
          FRun = b & 63;
          FRunValue = FData[FPos++];
        }
      }
    }
    // Reached only when the data ran out: the line is completed with zeros and Short stays true
    // from then on, which the callers use to recognise a cut file.
    if (at < Length) {
      if (Line != nullptr) std::memset(Line + at, 0, static_cast<size_t>(Length - at));
      FShort = true;
    }
  }
  // True once a line ran past the end of the data (a truncated file).
  bool Short() const { return FShort; }
  // Where the next line's data begins.
  size_t Position() const { return FPos; }

 private:
  const uint8_t* FData;
  size_t FSize;
  bool FEncoded;
  // FPos is the next unread byte; FRun and FRunValue hold the part of a run not yet written, kept
  // between calls.
  size_t FPos = 0;
  int32_t FRun = 0;
  uint8_t FRunValue = 0;
  bool FShort = false;
};

// Count must not exceed the three-byte entries Raw holds: 16 for the header map at byte 16, 256
// for the closing map. Each entry is read in the order the encoder writes r, g, b, and the TRGB
// initializer takes those bytes last first.
void ReadColorMap(const uint8_t* Raw, int32_t Count, std::vector<TRGB>& Palette) {
  Palette.resize(static_cast<size_t>(Count));
  for (int32_t i = 0; i < Count; ++i)
    Palette[static_cast<size_t>(i)] = TRGB{Raw[i * 3 + 2], Raw[i * 3 + 1], Raw[i * 3]};
}

// The closing colour map of an 8-bit picture is a byte 12 and 768 bytes.
constexpr uint8_t kMapMark = 0x0C;
// The mark byte plus the map: 769 bytes.
constexpr size_t kMarkedMap = 1 + kMapSize;

// Where Data (the bytes after the header) holds the closing colour map of
// a picture whose pixel data ends at End: marked right after it, or marked
// as the last 769 bytes (a writer may leave bytes between), or else
// exactly where and as long as a map would be, its mark damaged. nullptr
// when none is there, and then Why says what is missing.
const uint8_t* FindClosingMap(const std::vector<uint8_t>& Data, size_t End, String& Why) {
  // Bytes past the pixel data; 0 when End lies at or beyond the end of Data.
  const size_t after = End < Data.size() ? Data.size() - End : 0;
  // First choice: a marked map right where the pixel data ends.
  if (after >= kMarkedMap && Data[End] == kMapMark) return Data.data() + End + 1;
  // Second choice: a marked map as the last 769 bytes. For example, 100 stray bytes and then the
  // map give after = 869, with the mark at Data.size() - 769.
  if (after >= kMarkedMap && Data[Data.size() - kMarkedMap] == kMapMark) return Data.data() + Data.size() - kMapSize;
  // Third choice: exactly 769 bytes follow the pixels and neither check found a mark, so they are
  // taken as the map with the damaged mark skipped.
  if (after == kMarkedMap) return Data.data() + End + 1;
  // Here after exceeds 769 (exactly 769 returned above), so there is room for a map but no marked
  // one.
  if (after >= kMarkedMap)
    Why = "the PCX file has no 256-colour palette after its pixels";
  else if (after > 0 && Data[End] == kMapMark)
    Why = "the PCX file's 256-colour palette is cut short";
  else
    Why = "the PCX file ends without its 256-colour palette";
  return nullptr;
}

}  // namespace

void IEDecodePCX(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, int64_t DataSize,
                 TIECodecProgress& Progress, bool Preview) {
  try {
    const int64_t start = Stream->Position();
    const int64_t streamSize = Stream->Size();
    uint8_t h[kHeaderSize];
    // A short read, a manufacturer byte other than 10, more than 8 bits per plane or an encoding
    // above 1 is refused before anything in IOParams is set.
    if (Stream->Read(h, kHeaderSize) != kHeaderSize || h[0] != 10 || h[3] > 8 || h[2] > 1) {
      IESetAborting(Progress);
      return;
    }
    const int32_t bits = h[3];
    const int32_t planes = h[65];
    // Bounds are inclusive: xmin 0 and xmax 6 give width 7. An xmin past xmax gives 0 or less,
    // which is refused below.
    const int32_t width = int32_t{GetLE16(h + 8)} - GetLE16(h + 4) + 1;
    const int32_t height = int32_t{GetLE16(h + 10)} - GetLE16(h + 6) + 1;
    const int32_t lineLength = GetLE16(h + 66);
    int32_t dpiX = GetLE16(h + 12);
    int32_t dpiY = GetLE16(h + 14);
    // A zero in either field replaces both, so the pair stays consistent.
    if (dpiX == 0 || dpiY == 0) {
      dpiX = IEDefaultDpiX;
      dpiY = IEDefaultDpiY;
    }
    IOParams.SetDpiX(dpiX);
    IOParams.SetDpiY(dpiY);

    // The closing colour map as the last 768 bytes, where they lie inside
    // the stream after the header (a preview's guess: a full read looks
    // for the map where the pixel data ends).
    std::vector<uint8_t> endMap(kMapSize, 0);
    // Only one-plane pictures of 5 to 8 bits look for the end map, and only the 8-bit ones keep a
    // layout. The seek afterwards puts the stream back at the pixel data, whatever was read.
    if (planes == 1 && bits > 4) {
      const int64_t mapAt = start + DataSize - kMapSize;
      // Read only when DataSize covers a header and a map and the last 768 bytes lie inside the
      // stream; otherwise endMap stays zeros.
      if (DataSize >= kHeaderSize + kMapSize && mapAt + kMapSize <= streamSize) {
        Stream->Seek(mapAt, soBeginning);
        Stream->Read(endMap.data(), kMapSize);
      }
      Stream->Seek(start + kHeaderSize, soBeginning);
    }

    IOParams.BitsPerSample = bits;
    IOParams.SamplesPerPixel = planes;
    IOParams.Width = width;
    IOParams.Height = height;
    IOParams.PCXVersion = h[1];
    IOParams.Palette.clear();
    // Bits8 uses the closing map; Bits4 and Bits1 are one plane with the header map; Planes3 is
    // red, green and blue lines of 8 bits; Planes4 is four 1-bit lines forming a 4-bit index. Any
    // other combination stays None and is refused.
    enum class TLayout : uint8_t { Bits8, Bits4, Bits1, Planes3, Planes4, None } layout = TLayout::None;
    if (planes == 1 && bits == 8) {
      layout = TLayout::Bits8;
      ReadColorMap(endMap.data(), 256, IOParams.Palette);
    } else if (planes == 4 && bits == 1) {
      // Reported as one 4-bit sample, since the four plane bits together index the header map.
      layout = TLayout::Planes4;
      ReadColorMap(h + 16, 16, IOParams.Palette);
      IOParams.BitsPerSample = 4;
      IOParams.SamplesPerPixel = 1;
    } else if (planes == 3 && bits == 8) {
      layout = TLayout::Planes3;
    } else if (bits < 8 && bits > 0) {
      // 2 entries for 1 bit and 16 for 4 bits, capped at 16 because the header holds no more;
      // depths such as 2 get their entries but leave the layout None.
      ReadColorMap(h + 16, std::min(1 << bits, 16), IOParams.Palette);
      if (planes == 1 && bits == 4) layout = TLayout::Bits4;
      if (planes == 1 && bits == 1) layout = TLayout::Bits1;
    }
    if (width <= 0 || height <= 0 || layout == TLayout::None) {
      IESetAborting(Progress);
      return;
    }
    // A preview stops with IOParams filled and the bitmap untouched; neither the pixels nor the
    // real closing map are read.
    if (Preview) return;
    // Only 1-bit pictures keep one bit per pixel; every other layout is expanded to 24-bit RGB
    // through its palette or planes.
    const TIEPixelFormat format = layout == TLayout::Bits1 ? TIEPixelFormat::ie1g : TIEPixelFormat::ie24RGB;
    // Weighed on the bitmap's own row length before any data is read, so an oversized header fails
    // with the shared too-large message.
    if (IEBitmapRowLen(width, IEBitsPerPixel(format), 32) * height > IEMaxImageBytes) {
      IETooLarge(IOParams, Progress, "PCX", width, height);
      return;
    }

    // The data after the header, bounded by the bytes the stream holds.
    const int64_t want = std::min(DataSize, streamSize - start) - kHeaderSize;
    std::vector<uint8_t> data(static_cast<size_t>(std::max<int64_t>(want, 0)));
    if (!data.empty())
      data.resize(static_cast<size_t>(std::max(Stream->Read(data.data(), static_cast<int32_t>(data.size())), 0)));
    TLineDecoder decoder(data.data(), data.size(), h[2] == 1);

    // Room for every pixel the width needs, whatever the line length says:
    // bytes past the line length stay 0.
    int32_t need = width;
    // need is the bytes a row's pixels use: width 20 at 1 bit needs 3, width 3 at 4 bits needs 2.
    // room covers both need and lineLength, so the pixel loops never index past a line buffer.
    if (layout == TLayout::Bits1 || layout == TLayout::Planes4) need = (width + 7) / 8;
    if (layout == TLayout::Bits4) need = (width + 1) / 2;
    const int32_t room = std::max(lineLength, need);
    // A picture the data could never fill, even at the longest runs (two
    // bytes for 63), is refused before a few bytes allocate gigabytes.
    const int64_t linesPerRow = layout == TLayout::Planes3 ? 3 : layout == TLayout::Planes4 ? 4 : 1;
    // The most line bytes the data could yield: one per byte uncoded, or 63 per byte pair plus 63
    // for a final run when coded. Forty coded bytes give 20 × 63 + 63 = 1323.
    const int64_t capacity =
        h[2] == 1 ? static_cast<int64_t>(data.size()) / 2 * 63 + 63 : static_cast<int64_t>(data.size());
    if (static_cast<int64_t>(height - 1) * linesPerRow * room >= capacity) {
      IECutShort(IOParams, Progress, false, "PCX");
      return;
    }

    // An 8-bit picture's colours are those of the closing map; without it
    // no pixel's colour is known.
    if (layout == TLayout::Bits8) {
      // A separate decoder passes over every line without storing it, to learn where the pixel
      // data ends; the main decoder still starts from the first byte.
      TLineDecoder probe(data.data(), data.size(), h[2] == 1);
      for (int32_t y = 0; y < height && !probe.Short(); ++y) probe.Decode(nullptr, lineLength);
      // Cut in its pixels, it lost its colours too.
      if (probe.Short()) {
        IECutShort(IOParams, Progress, false, "PCX");
        return;
      }
      String why;
      // The search starts at the first byte after the last pixel line.
      const uint8_t* map = FindClosingMap(data, probe.Position(), why);
      if (!why.empty()) {
        IOParams.LoadFailure = why;
        IESetAborting(Progress);
        return;
      }
      // Replaces the preview's guess from the last 768 bytes.
      if (map != nullptr) ReadColorMap(map, 256, IOParams.Palette);
    }

    Bitmap->Allocate(width, height, format);
    // Four zeroed buffers of room bytes. Decode writes only lineLength bytes, so anything beyond
    // reads as 0 (palette index 0) on every row.
    std::vector<uint8_t> lines(static_cast<size_t>(room) * 4, 0);
    uint8_t* line[4];
    for (int32_t p = 0; p < 4; ++p) line[p] = lines.data() + static_cast<size_t>(room) * p;

    // The 16 header entries, used by Bits4 and Planes4 whatever palette size IOParams got.
    TRGB headerMap[16];
    for (int32_t i = 0; i < 16; ++i) headerMap[i] = TRGB{h[16 + i * 3 + 2], h[16 + i * 3 + 1], h[16 + i * 3]};
    // Used only by Bits8, whose palette has 256 entries, so every byte value indexes it.
    const TRGB* endColors = IOParams.Palette.data();

    IEProgressStart(Progress, height);
    int32_t rowsRead = 0;  // before the data ran short
    for (int32_t y = 0; y < height; ++y) {
      if (IEProgressRow(Progress, y)) return;
      // rowsRead follows y only while the decoder is whole, so it ends as the number of rows
      // finished before the data ran short; data ending inside row 1 leaves it at 1.
      if (!decoder.Short()) rowsRead = y;
      void* row = Bitmap->ScanLine(y);
      switch (layout) {
        case TLayout::Bits8: {
          decoder.Decode(line[0], lineLength);
          auto* d = static_cast<TRGB*>(row);
          for (int32_t x = 0; x < width; ++x) d[x] = endColors[line[0][x]];
          break;
        }
        case TLayout::Bits4: {
          decoder.Decode(line[0], lineLength);
          auto* d = static_cast<TRGB*>(row);
          for (int32_t x = 0; x < width; ++x) {
            // Two pixels per byte, high nibble first: 0x12 0x3F at width 3 gives indices 1, 2 and
            // 3.
            const uint8_t b = line[0][x >> 1];
            d[x] = headerMap[(x & 1) ? (b & 15) : (b >> 4)];
          }
          break;
        }
        case TLayout::Bits1:
          decoder.Decode(line[0], lineLength);
          // Copied as packed bits, need bytes only; bits past the width in the last byte come from
          // the file as they are.
          std::memcpy(row, line[0], static_cast<size_t>(need));
          break;
        case TLayout::Planes3: {
          // A row's plane lines follow one another: red, green, blue. The TRGB initializer takes
          // them last first, like the palette entries.
          for (int32_t p = 0; p < 3; ++p) decoder.Decode(line[p], lineLength);
          auto* d = static_cast<TRGB*>(row);
          for (int32_t x = 0; x < width; ++x) d[x] = TRGB{line[2][x], line[1][x], line[0][x]};
          break;
        }
        case TLayout::Planes4: {
          for (int32_t p = 0; p < 4; ++p) decoder.Decode(line[p], lineLength);
          auto* d = static_cast<TRGB*>(row);
          for (int32_t x = 0; x < width; ++x) {
            // Bit 7 of each byte is the leftmost pixel, and plane p supplies bit p of the index.
            // Plane bytes 0x80, 0x40, 0x80, 0xC0 give 1 + 4 + 8 = 13 for x 0 and 2 + 8 = 10 for x
            // 1.
            const int32_t byte = x >> 3;
            const int32_t shift = 7 - (x & 7);
            const int32_t index = ((line[0][byte] >> shift) & 1) | (((line[1][byte] >> shift) & 1) << 1) |
                                  (((line[2][byte] >> shift) & 1) << 2) | (((line[3][byte] >> shift) & 1) << 3);
            d[x] = headerMap[index];
          }
          break;
        }
        case TLayout::None: break;
      }
    }
    if (!decoder.Short()) return;
    // With at least one whole row this is a partial load marked cut short; with none it fails.
    IECutShort(IOParams, Progress, rowsRead > 0, "PCX");
  } catch (const std::exception&) {
    IESetAborting(Progress);
  }
}

namespace {

// Output gathered in memory and handed to the stream in large checked writes.
class TPCXOutput {
 public:
  // Output collects in FBuffer. PutLine flushes once it holds 64 KiB or more, and the caller must
  // end with Flush to write the rest.
  TPCXOutput(TStream* Stream) : FStream(Stream) { FBuffer.reserve(1 << 16); }
  void Put(const uint8_t* Data, size_t Count) { FBuffer.insert(FBuffer.end(), Data, Data + Count); }
  void PutByte(uint8_t B) { FBuffer.push_back(B); }
  // Run-length codes Count bytes as one line; an odd count gets a literal 0.
  void PutEncodedLine(const uint8_t* Data, int32_t Count) {
    int32_t i = 0;
    while (i < Count) {
      const uint8_t b = Data[i];
      int32_t run = 1;
      while (run < 63 && i + run < Count && Data[i + run] == b) ++run;
      // A count byte is written for runs and for a lone byte of 192 or more, which would otherwise
      // read as a count; five equal bytes become 0xC5 and the value.
      if (run > 1 || b >= 192) PutByte(static_cast<uint8_t>(192 + run));
      PutByte(b);
      i += run;
    }
    // The header's line length is the count rounded up to even, so an odd line gets its padding
    // byte as a literal.
    if (Count & 1) PutByte(0);
  }
  void PutLine(const uint8_t* Data, int32_t Count, int32_t LineLength, bool Encode) {
    if (Encode) {
      PutEncodedLine(Data, Count);
    } else {
      Put(Data, static_cast<size_t>(Count));
      // Uncoded lines are padded with zeros to LineLength, which must not be below Count.
      FBuffer.insert(FBuffer.end(), static_cast<size_t>(LineLength - Count), 0);
    }
    if (FBuffer.size() >= (1u << 16)) Flush();
  }
  // False after a short write.
  bool Flush() {
    // After one short write nothing more is written, though the buffer is still emptied.
    if (!FBuffer.empty() && !FAborting)
      IEStreamWriteChecked(FStream, FAborting, FBuffer.data(), static_cast<int32_t>(FBuffer.size()));
    FBuffer.clear();
    return !FAborting;
  }
  bool Aborting() const { return FAborting; }

 private:
  TStream* FStream;
  std::vector<uint8_t> FBuffer;
  bool FAborting = false;
};

}  // namespace

void IEEncodePCX(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TIECodecProgress& Progress) {
  try {
    const int32_t width = Bitmap->Width();
    const int32_t height = Bitmap->Height();
    // The header stores each dimension minus 1 in 16 bits, so 65536 is the largest that fits.
    if (width <= 0 || height <= 0 || width > 65536 || height > 65536) {
      IESetAborting(Progress);
      return;
    }
    // Transparency is flattened onto white on a copy; the caller's image
    // stays as it is.
    std::unique_ptr<TIEBitmap> flattened;
    TIEBitmap* source = Bitmap;
    if (Bitmap->PixelFormat() == TIEPixelFormat::ie24RGB && Bitmap->HasAlphaChannel() && IEHasTransparency(Bitmap)) {
      flattened = std::make_unique<TIEBitmap>();
      flattened->Assign(Bitmap);
      IEMergeAlphaWithBackground(flattened.get(), 0xFFFFFF);
      source = flattened.get();
    }

    // 8 bits × 3 samples gives 24; 16 × 1 gives 16, which is not a PCX depth and becomes 24 below.
    int32_t depth = IOParams.BitsPerSample == 1 ? 1 : IOParams.BitsPerSample * IOParams.SamplesPerPixel;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24) depth = 24;

    std::unique_ptr<TIEBitmap> owned;
    TIEBitmap* work = source;
    TRGB map[256] = {};
    // IEOneBitPicture supplies the bits and the header colours; owned keeps any bitmap it made
    // alive while work is in use.
    if (depth == 1) {
      TIEOneBitPicture one = IEOneBitPicture(source);
      std::copy(one.Colours.begin(), one.Colours.end(), map);
      owned = std::move(one.Own);
      work = one.Bits;
    } else if (source->PixelFormat() != TIEPixelFormat::ie24RGB) {
      owned = std::make_unique<TIEBitmap>();
      owned->Assign(source);
      owned->ConvertFormat(TIEPixelFormat::ie24RGB);
      work = owned.get();
    }
    std::unique_ptr<TIEQuantizer> quantizer;
    // map goes to the quantizer and is then what the header map (depth 4) or closing map (depth 8)
    // carries; RGBIndex gives each pixel's entry in it.
    if (depth == 4) quantizer = std::make_unique<TIEQuantizer>(work, map, 15, 16, -1, 0);
    if (depth == 8) quantizer = std::make_unique<TIEQuantizer>(work, map, 255, 256, -1, 0);

    int32_t count = width;  // data bytes per line
    if (depth == 1) count = (width + 7) / 8;
    if (depth == 4) count = (width + 1) / 2;
    // Rounded up to even: width 5 at 24 bits gives count 5 and line length 6.
    const int32_t lineLength = count + (count & 1);
    const bool encode = IOParams.PCXCompression;

    // Unset fields stay 0, including the minimum coordinates, so the bounds are 0 to width - 1 and
    // 0 to height - 1.
    uint8_t h[kHeaderSize] = {};
    h[0] = 10;
    h[1] = static_cast<uint8_t>(IOParams.PCXVersion);
    h[2] = encode ? 1 : 0;
    h[3] = static_cast<uint8_t>(depth == 24 ? 8 : depth);
    PutLE16(h + 8, static_cast<uint16_t>(width - 1));
    PutLE16(h + 10, static_cast<uint16_t>(height - 1));
    PutLE16(h + 12, static_cast<uint16_t>(IOParams.DpiX));
    PutLE16(h + 14, static_cast<uint16_t>(IOParams.DpiY));
    if (depth == 1 || depth == 4) {
      for (int32_t i = 0; i < 16; ++i) {
        h[16 + i * 3] = map[i].r;
        h[16 + i * 3 + 1] = map[i].g;
        h[16 + i * 3 + 2] = map[i].b;
      }
    }
    h[65] = depth == 24 ? 3 : 1;
    PutLE16(h + 66, static_cast<uint16_t>(lineLength));
    // 1 for the paletted depths, 0 for 24-bit.
    PutLE16(h + 68, static_cast<uint16_t>(depth == 24 ? 0 : 1));

    TPCXOutput out(Stream);
    out.Put(h, kHeaderSize);
    // Room for the three plane lines of a 24-bit row; the paletted depths use only the front.
    std::vector<uint8_t> line(static_cast<size_t>(width) * 3 + 2, 0);
    IEProgressStart(Progress, height);
    for (int32_t y = 0; y < height; ++y) {
      if (IEProgressRow(Progress, y)) return;
      const void* row = work->ScanLine(y);
      switch (depth) {
        case 1: out.PutLine(static_cast<const uint8_t*>(row), count, lineLength, encode); break;
        case 4: {
          const auto* s = static_cast<const TRGB*>(row);
          // Cleared first because nibbles are OR-ed in.
          std::fill_n(line.begin(), count, 0);
          for (int32_t x = 0; x < width; ++x) {
            const auto index = static_cast<uint8_t>(quantizer->RGBIndex(s[x]) & 15);
            // Even x fills the high nibble and odd x the low one, the order the reader expects.
            line[static_cast<size_t>(x >> 1)] |= (x & 1) ? index : static_cast<uint8_t>(index << 4);
          }
          out.PutLine(line.data(), count, lineLength, encode);
          break;
        }
        case 8: {
          const auto* s = static_cast<const TRGB*>(row);
          for (int32_t x = 0; x < width; ++x)
            line[static_cast<size_t>(x)] = static_cast<uint8_t>(quantizer->RGBIndex(s[x]));
          out.PutLine(line.data(), count, lineLength, encode);
          break;
        }
        default: {
          const auto* s = static_cast<const TRGB*>(row);
          uint8_t* r = line.data();
          uint8_t* g = r + width;
          uint8_t* b = g + width;
          for (int32_t x = 0; x < width; ++x) {
            r[x] = s[x].r;
            g[x] = s[x].g;
            b[x] = s[x].b;
          }
          // Each plane line is coded on its own.
          out.PutLine(r, count, lineLength, encode);
          out.PutLine(g, count, lineLength, encode);
          out.PutLine(b, count, lineLength, encode);
          break;
        }
      }
      if (out.Aborting()) break;
    }
    // Mark 12 and then 256 entries in red, green, blue order: the layout FindClosingMap tries
    // first.
    if (depth == 8 && !out.Aborting()) {
      out.PutByte(12);
      for (int32_t i = 0; i < 256; ++i) {
        out.PutByte(map[i].r);
        out.PutByte(map[i].g);
        out.PutByte(map[i].b);
      }
    }
    // Writes the last partial buffer; a short write in any flush sets the abort flag.
    if (!out.Flush()) IESetAborting(Progress);
  } catch (const std::exception&) {
    IESetAborting(Progress);
  }
}

namespace {

// The page offsets of the table after the signature (the stream is at the
// table): up to the 0 entry, the stream's end or IEDCXMaxPages entries.
std::vector<int64_t> ReadDCXTable(TStream* Stream) {
  std::vector<int64_t> offsets;
  uint8_t raw[4];
  // Entries are unsigned 32-bit little-endian values, later used as positions from the stream's
  // start.
  while (static_cast<int32_t>(offsets.size()) < IEDCXMaxPages && Stream->Read(raw, 4) == 4) {
    const uint32_t v = GetLE32(raw);
    // A zero entry ends the table; a stream that ends mid-table ends it too, without failing.
    if (v == 0) break;
    offsets.push_back(v);
  }
  return offsets;
}

bool ReadSignature(TStream* Stream) {
  uint8_t raw[4];
  if (Stream->Read(raw, 4) != 4) return false;
  const uint32_t v = GetLE32(raw);
  return v == IEDCXSignature;
}

// The size of page Index: up to the next larger offset of any page, or the end.
int64_t PageSize(const std::vector<int64_t>& Offsets, size_t Index, int64_t StreamSize) {
  int64_t end = StreamSize;
  for (const int64_t o : Offsets)
    if (o > Offsets[Index] && o < end) end = o;
  return end - Offsets[Index];
}

}  // namespace

bool IETestDCX(TStream* Stream) {
  const int64_t pos = Stream->Position();
  bool ok = false;
  try {
    // Reads from the current position, yet the offsets are compared with the size of the whole
    // stream.
    if (ReadSignature(Stream)) {
      const int64_t size = Stream->Size();
      const std::vector<int64_t> offsets = ReadDCXTable(Stream);
      // An empty table passes, so a container with no pages is still recognised.
      ok = std::all_of(offsets.begin(), offsets.end(), [&](int64_t o) { return o < size; });
    }
  } catch (const std::exception&) {
    ok = false;
  }
  // Restored whether the check passed, failed or threw.
  Stream->Seek(pos, soBeginning);
  return ok;
}

int32_t IEDCXPageCount(TStream* Stream) {
  const int64_t pos = Stream->Position();
  // The signature is skipped without being checked.
  Stream->Seek(4, soCurrent);
  const auto count = static_cast<int32_t>(ReadDCXTable(Stream).size());
  Stream->Seek(pos, soBeginning);
  return count;
}

void IEDecodeDCX(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TIECodecProgress& Progress,
                 bool Preview) {
  try {
    if (!IETestDCX(Stream)) {
      IESetAborting(Progress);
      return;
    }
    // IETestDCX restored the position, so the signature is skipped again before the table is read.
    Stream->Seek(4, soCurrent);
    const std::vector<int64_t> offsets = ReadDCXTable(Stream);
    if (offsets.empty()) {
      IESetAborting(Progress);
      return;
    }
    // Clamped: with three pages, 7 reads page 2 and -3 reads page 0.
    const int32_t index = std::clamp(IOParams.DCXImageIndex, 0, static_cast<int32_t>(offsets.size()) - 1);
    IOParams.SetImageIndex(index);
    const size_t i = static_cast<size_t>(index);
    Stream->Seek(offsets[i], soBeginning);
    // The page size bounds what IEDecodePCX reads, so it stays inside this page.
    IEDecodePCX(Stream, Bitmap, IOParams, PageSize(offsets, i, Stream->Size()), Progress, Preview);
  } catch (const std::exception&) {
    IESetAborting(Progress);
  }
}

void IEEncodeDCX(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TIECodecProgress& Progress) {
  try {
    const int64_t size = Stream->Size();
    std::vector<int64_t> offsets;
    // An empty stream starts a new container; a nonempty one must be a DCX from its first byte.
    if (size > 0) {
      Stream->Seek(0, soBeginning);
      if (!IETestDCX(Stream)) {
        IESetAborting(Progress);
        return;
      }
      Stream->Seek(4, soBeginning);
      offsets = ReadDCXTable(Stream);
    }
    const int32_t pages = static_cast<int32_t>(offsets.size());
    // The table read stops at IEDCXMaxPages, so a full table takes no further entry.
    if (pages >= IEDCXMaxPages) {  // no room for another entry
      IESetAborting(Progress);
      return;
    }
    // index may equal pages, which puts the new page after the last.
    const int32_t index = std::clamp(IOParams.DCXImageIndex, 0, pages);

    TMemoryStream built;
    // Signature, pages + 1 entries and the closing zero: two pages make 4 + 12 + 4 = 20 bytes.
    // Written now to reserve room, and again once the offsets are known.
    std::vector<uint8_t> table(static_cast<size_t>(pages + 2) * 4 + 4, 0);
    const uint32_t sig = IEDCXSignature;
    for (int32_t b = 0; b < 4; ++b) table[static_cast<size_t>(b)] = static_cast<uint8_t>(sig >> (8 * b));
    built.WriteBuffer(table.data(), static_cast<int64_t>(table.size()));
    int32_t entry = 0;
    // Records where the next page starts in built as the next entry, so entries follow the order
    // in which pages are written.
    auto note = [&] {
      const auto at = static_cast<uint32_t>(built.Position());
      for (int32_t b = 0; b < 4; ++b)
        table[static_cast<size_t>(4 + entry * 4 + b)] = static_cast<uint8_t>(at >> (8 * b));
      ++entry;
    };
    std::vector<uint8_t> page;
    for (int32_t p = 0;; ++p) {
      // The new page goes in before old page index, moving the old pages from index onward one
      // place later.
      if (p == index) {
        note();
        IEEncodePCX(&built, Bitmap, IOParams, Progress);
        // Returning here leaves Stream unwritten, with its old content.
        if (IEAborting(Progress)) return;
      }
      if (p == pages) break;
      note();
      const size_t i = static_cast<size_t>(p);
      // Old pages are copied byte for byte, their sizes taken from the old offsets.
      const int64_t n = std::max<int64_t>(PageSize(offsets, i, size), 0);
      page.resize(static_cast<size_t>(n));
      Stream->Seek(offsets[i], soBeginning);
      const int32_t got = n > 0 ? Stream->Read(page.data(), static_cast<int32_t>(n)) : 0;
      built.WriteBuffer(page.data(), std::max(got, 0));
    }
    built.Seek(0, soBeginning);
    // The table again, now with every offset filled in.
    built.WriteBuffer(table.data(), static_cast<int64_t>(table.size()));

    bool aborting = false;
    Stream->Seek(0, soBeginning);
    IEStreamWriteChecked(Stream, aborting, built.Memory(), static_cast<int32_t>(built.Size()));
    // A container that shrank leaves none of its old bytes after its end.
    if (!aborting && Stream->Size() > built.Size()) Stream->SetSize(built.Size());
    if (aborting) IESetAborting(Progress);
  } catch (const std::exception&) {
    IESetAborting(Progress);
  }
}
