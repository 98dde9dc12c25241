/*
 * Converts bitmaps between colour depths. It quantizes 24-bit colour to a palette and reduces
 * images to 1 bit by ordered dither, by a fixed, mean or maximum-entropy threshold, or by finding
 * exactly two colours. It also expands 1 bit back to 24 and converts single rows between 1, 4, 8,
 * 24 and 32 bits. Whole-bitmap routines hold a TIEAccessScope, fill the target row by row, report
 * progress per row through StartProgress and RowProgress, then free row buffers. In-place routines
 * build the result in a temporary bitmap and copy it over the source. TGrayRows gives thresholding
 * and the histogram one 8-bit gray row for any source format.
 */
#include "imaging/model/processing/iecolordepth.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/model/pixels/ieaccessscope.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/pixels/iehash.h"
#include "imaging/model/processing/imgproc.h"
#include "imaging/model/processing/iequantizer.h"
#include "platform/gui/graphics.h"
#include "platform/rtl/arith.h"

// DitherTo1Bit indexes this as [column within an 8-pixel byte][row modulo 8] and compares each
// entry with a gray level scaled to 0..64.
const int32_t IEDitherMatrix[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                                      {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                                      {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                                      {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

namespace {

// Maps each byte of 1-bit pixels to 24 bytes of RGB, high bit first, a set bit giving 255 in all
// three channels. For example, 0x80 gives 255, 255, 255 followed by 21 zeros.
constexpr std::array<std::array<uint8_t, 24>, 256> Build1BitExpansionTable() {
  std::array<std::array<uint8_t, 24>, 256> table{};
  for (int32_t v = 0; v < 256; ++v)
    for (int32_t j = 0; j < 8; ++j) {
      const uint8_t level = (v & (0x80 >> j)) ? 255 : 0;
      for (int32_t k = 0; k < 3; ++k) table[static_cast<size_t>(v)][static_cast<size_t>(j * 3 + k)] = level;
    }
  return table;
}

// Access flags for routines that change a bitmap in place.
const TIEDataAccess kReadWrite{TIEDataAccessItem::iedRead, TIEDataAccessItem::iedWrite};

// Per1 is the percentage per row, and the extra 0.5 keeps the last report below 100. For example,
// 10 rows give Per1 9.52, and the last row reports Trunc(95.2) = 95.
void StartProgress(TIECodecProgress& Progress, int32_t Height) { Progress.Per1 = 100.0 / (Height + 0.5); }
// Nothing is reported when the progress record has no event.
void RowProgress(const TIECodecProgress& Progress, int32_t Y) {
  if (Progress.Event) IEDoProgress(Progress, Trunc((Y + 1) * Progress.Per1));
}

inline uint8_t Gray(const TRGB& C) { return static_cast<uint8_t>(IEGray8(C.r, C.g, C.b)); }

template <class T>
T Load(const uint8_t* Row, int32_t X) {
  T v;
  std::memcpy(&v, Row + sizeof(T) * static_cast<size_t>(X), sizeof(T));
  return v;
}

// Gray levels of the rows of one bitmap, by its format (not ie1g).
class TGrayRows {
 public:
  // Palette grays are computed once here, so Read maps each ie8p index with one table lookup. Only
  // the format and width are kept, not the bitmap.
  explicit TGrayRows(TIEBitmap* Bitmap) : FFormat(Bitmap->PixelFormat()), FWidth(Bitmap->Width()) {
    if (FFormat == TIEPixelFormat::ie8p)
      for (int32_t i = 0; i < 256; ++i) {
        TRGB c;
        Bitmap->GetPaletteColor(i, c);
        FPaletteGray[i] = Gray(c);
      }
  }
  // Out must hold the width given at construction. Formats without a case, such as ie1g, give a
  // row of zeros.
  void Read(const uint8_t* S, uint8_t* Out) const {
    switch (FFormat) {
      case TIEPixelFormat::ie8p:
        for (int32_t x = 0; x < FWidth; ++x) Out[x] = FPaletteGray[S[x]];
        break;
      case TIEPixelFormat::ie8g: std::memcpy(Out, S, static_cast<size_t>(FWidth)); break;
      case TIEPixelFormat::ie16g:
        for (int32_t x = 0; x < FWidth; ++x) Out[x] = S[2 * x + 1];  // the high byte
        break;
      case TIEPixelFormat::ie24RGB: {
        const auto* p = reinterpret_cast<const TRGB*>(S);
        for (int32_t x = 0; x < FWidth; ++x) Out[x] = Gray(p[x]);
        break;
      }
      case TIEPixelFormat::ie32f:
      case TIEPixelFormat::ieCMYK:
      case TIEPixelFormat::ieRGB48: {
        // The colours GetPixelAsRGB gives (ie32f limited to 0..1).
        FRgb.resize(static_cast<size_t>(FWidth));
        TIEBitmap::ConvertRowToRGB(FFormat, S, FWidth, nullptr, FRgb.data());
        for (int32_t x = 0; x < FWidth; ++x) Out[x] = Gray(FRgb[static_cast<size_t>(x)]);
        break;
      }
      default: std::memset(Out, 0, static_cast<size_t>(FWidth)); break;
    }
  }

 private:
  TIEPixelFormat FFormat;
  int32_t FWidth;
  uint8_t FPaletteGray[256] = {};
  // Mutable so that Read can stay const while reusing one conversion buffer across rows.
  mutable std::vector<TRGB> FRgb;
};

// The maximum-entropy level of a histogram; -2 when no level gives a
// positive sum of the two classes' entropies.
int32_t MaximumEntropyLevel(const std::array<int64_t, 256>& Counts, int64_t Total) {
  double p[256];
  double ht = 0;
  for (int32_t i = 0; i < 256; ++i) {
    p[i] = static_cast<double>(Counts[static_cast<size_t>(i)]) / static_cast<double>(Total);
    if (p[i] != 0) ht -= p[i] * std::log(p[i]);
  }
  int32_t level = -2;
  double best = 0, phi = 0, cumP = 0, cumH = 0;
  // For each t the two classes are the levels below t and the levels from t up, which matches the
  // gray >= Level test in ThresholdConvertTo1Bit.
  for (int32_t t = 1; t <= 255; ++t) {
    cumP += p[t - 1];
    if (p[t - 1] > 0) cumH -= p[t - 1] * std::log(p[t - 1]);
    // When all the mass lies on one side of t, phi keeps its previous value, so such a t cannot
    // beat the level already found.
    if (cumP > 0 && cumP < 1) phi = std::log(cumP - cumP * cumP) + cumH / cumP + (ht - cumH) / (1 - cumP);
    // Only a strictly larger phi replaces the best, so ties keep the lowest t, and a phi that
    // never rises above 0 leaves -2.
    if (phi > best) {
      best = phi;
      level = t;
    }
  }
  return level;
}

// The weights are 21, 71 and 8 per hundred, so an average colour of (100, 100, 100) gives 100.
int32_t MeanGrayLevel(TIEBitmap* Bitmap) {
  int32_t r, g, b;
  AverageColor(Bitmap, r, g, b);
  return (21 * r + 71 * g + 8 * b) / 100;
}

// The hooks of the pixel-format conversion.
void QuantizeInto(TIEBitmap* Source, TIEBitmap* Dest, int32_t NColors) {
  TRGB map[256] = {};
  TIEQuantizer quantizer(Source, map, 255, NColors, -1, 0);
  // All 256 entries are copied, and any the quantizer did not fill keep their zero start.
  for (int32_t i = 0; i < 256; ++i) Dest->SetPaletteColor(i, map[i]);
  const int32_t width = Source->Width(), height = Source->Height();
  TIEAccessScope readOnly(Source, kIEReadOnly);
  TIEAccessScope writeOnly(Dest, kIEWriteOnly);
  for (int32_t y = 0; y < height; ++y) {
    const auto* s = static_cast<const TRGB*>(Source->ScanLine(y));
    auto* d = static_cast<uint8_t*>(Dest->ScanLine(y));
    // Source rows are read as ie24RGB pixels and Dest rows as one index byte per pixel, both of
    // Source's width.
    for (int32_t x = 0; x < width; ++x) d[x] = static_cast<uint8_t>(quantizer.RGBIndex(s[x]));
  }
  Dest->FreeRowBuffers();
}
// Dest must already be an ie1g bitmap of Source's size, or ThresholdConvertTo1Bit writes nothing.
void ThresholdHook(TIEBitmap* Source, TIEBitmap* Dest, int32_t Level) {
  TIECodecProgress none;
  ThresholdConvertTo1Bit(Source, Dest, Level, none);
}
void DitherHook(TIEBitmap* Bitmap) {
  TIECodecProgress none;
  DitherTo1Bit(Bitmap, none);
}

}  // namespace

const std::array<std::array<uint8_t, 24>, 256> IE1BitExpansionTable = Build1BitExpansionTable();

// ---- Quantizing -----------------------------------------------------------------------

void QuantizeBitmap(TIEBitmap* Bitmap, int32_t Colors, TRGB* Palette, TObject* Sender,
                    const TIEProgressEvent& OnProgress) {
  // Only ie24RGB bitmaps with at least one colour are quantized; anything else returns silently.
  if (!Bitmap || Bitmap->PixelFormat() != TIEPixelFormat::ie24RGB || Colors < 1) return;
  std::vector<TRGB> own;
  // Without a caller palette, a local one receives the colours and is discarded on return, so only
  // the pixels change.
  if (!Palette) {
    own.resize(static_cast<size_t>(Colors));
    Palette = own.data();
  }
  TIEQuantizer quantizer(Bitmap, Palette, Colors - 1, Colors, -1, 0);
  const int32_t width = Bitmap->Width(), height = Bitmap->Height();
  const double per = 100.0 / (height + 0.5);
  // With the exact list every pixel is its own entry: nothing changes.
  const bool unchanged = quantizer.ExactColors() != nullptr;
  TIEAccessScope access(Bitmap, kReadWrite);
  for (int32_t y = 0; y < height; ++y) {
    if (!unchanged) {
      auto* p = static_cast<TRGB*>(Bitmap->ScanLine(y));
      // Each pixel is replaced by its palette entry, so the bitmap stays 24-bit but holds only
      // palette colours.
      for (int32_t x = 0; x < width; ++x) p[x] = Palette[quantizer.RGBIndex(p[x])];
    }
    // Progress is still reported row by row when the pixels are left unchanged.
    if (OnProgress) IEDoProgress(OnProgress, Sender, Trunc(per * (y + 1)));
  }
  Bitmap->FreeRowBuffers();
}

// ---- To 1 bit -------------------------------------------------------------------------

void DitherTo1Bit(TIEBitmap* Bitmap, TIECodecProgress& Progress) {
  // Only non-empty ie24RGB bitmaps are dithered, and the result replaces the bitmap's contents as
  // ie1g.
  if (!Bitmap || Bitmap->PixelFormat() != TIEPixelFormat::ie24RGB || Bitmap->IsEmpty()) return;
  const int32_t width = Bitmap->Width(), height = Bitmap->Height();
  TIEBitmap bw;
  bw.Allocate(width, height, TIEPixelFormat::ie1g);
  StartProgress(Progress, height);
  {
    TIEAccessScope readOnly(Bitmap, kIEReadOnly);
    TIEAccessScope writeOnly(&bw, kIEWriteOnly);
    for (int32_t y = 0; y < height; ++y) {
      const auto* s = static_cast<const TRGB*>(Bitmap->ScanLine(y));
      auto* d = static_cast<uint8_t*>(bw.ScanLine(y));
      // Indexing the matrix by k works because x0 is a multiple of 8, so k equals x modulo 8.
      const int32_t row = y & 7;
      for (int32_t x0 = 0; x0 < width; x0 += 8) {
        const int32_t n = width - x0 < 8 ? width - x0 : 8;
        uint8_t byte = 0;
        for (int32_t k = 0; k < n; ++k) {
          const TRGB& c = s[x0 + k];
          // Gray >> 2 gives 0..63. Near-white pixels get 64 instead, above every matrix entry, so
          // they always set their bit. Gray 255 alone gives 63, which would leave the pixel under
          // entry 63 unset in each 8x8 tile.
          const int32_t f = (c.r >= 251 && c.g >= 251 && c.b >= 251) ? 64 : Gray(c) >> 2;
          if (IEDitherMatrix[k][row] < f) byte = static_cast<uint8_t>(byte | (0x80u >> k));
        }
        // Bits past the width in the last byte of a row stay 0.
        d[x0 >> 3] = byte;
      }
      RowProgress(Progress, y);
    }
    bw.FreeRowBuffers();
  }
  // The ie1g result is built in a separate bitmap, then copied over the source, which changes the
  // source's format.
  Bitmap->CopyFromTIEBitmap(&bw);
}

void ThresholdTo1Bit(TIEBitmap* Bitmap, int32_t Level, TIECodecProgress& Progress) {
  if (!Bitmap || Bitmap->PixelFormat() != TIEPixelFormat::ie24RGB || Bitmap->IsEmpty()) return;
  TIEBitmap bw;
  bw.Allocate(Bitmap->Width(), Bitmap->Height(), TIEPixelFormat::ie1g);
  // bw is allocated here with the source's size and ie1g format, which ThresholdConvertTo1Bit
  // requires.
  ThresholdConvertTo1Bit(Bitmap, &bw, Level, Progress);
  Bitmap->CopyFromTIEBitmap(&bw);
}

void ThresholdConvertTo1Bit(TIEBitmap* Source, TIEBitmap* Dest, int32_t Level, TIECodecProgress& Progress) {
  // Converting a bitmap onto itself is refused. A 1-bit source is copied as it is, with no
  // threshold applied.
  if (!Source || !Dest || Source == Dest) return;
  if (Source->PixelFormat() == TIEPixelFormat::ie1g) {
    Dest->CopyFromTIEBitmap(Source);
    return;
  }
  const int32_t width = Source->Width(), height = Source->Height();
  // Dest must be allocated beforehand as ie1g with the source's size; otherwise nothing is
  // written.
  if (Source->IsEmpty() || Dest->PixelFormat() != TIEPixelFormat::ie1g || Dest->Width() != width ||
      Dest->Height() != height)
    return;
  // Level -2 asks for the maximum-entropy level of the gray histogram and -1 for the mean gray
  // level. Other values are used directly, and a gray at or above the level sets the bit.
  if (Level == -2) {
    std::array<int64_t, 256> counts;
    GrayHistogram(Source, counts);
    Level = MaximumEntropyLevel(counts, int64_t{width} * height);
    // Two gray levels (or one) leave no level of positive entropy: the mean
    // colour's level still splits them.
  }
  if (Level == -1 || Level == -2) Level = MeanGrayLevel(Source);

  StartProgress(Progress, height);
  const TGrayRows grays(Source);
  std::vector<uint8_t> gray(static_cast<size_t>(width));
  TIEAccessScope readOnly(Source, kIEReadOnly);
  TIEAccessScope writeOnly(Dest, kIEWriteOnly);
  for (int32_t y = 0; y < height; ++y) {
    grays.Read(static_cast<const uint8_t*>(Source->ScanLine(y)), gray.data());
    auto* d = static_cast<uint8_t*>(Dest->ScanLine(y));
    for (int32_t x0 = 0; x0 < width; x0 += 8) {
      const int32_t n = width - x0 < 8 ? width - x0 : 8;
      uint8_t byte = 0;
      for (int32_t k = 0; k < n; ++k)
        if (gray[static_cast<size_t>(x0 + k)] >= Level) byte = static_cast<uint8_t>(byte | (0x80u >> k));
      d[x0 >> 3] = byte;
    }
    RowProgress(Progress, y);
  }
  Dest->FreeRowBuffers();
}

// Counts is always cleared first, so a null or empty bitmap gives all zeros.
void GrayHistogram(TIEBitmap* Bitmap, std::array<int64_t, 256>& Counts) {
  Counts.fill(0);
  if (!Bitmap || Bitmap->IsEmpty()) return;
  const int32_t width = Bitmap->Width(), height = Bitmap->Height();
  TIEAccessScope readOnly(Bitmap, kIEReadOnly);
  // For ie1g only bins 0 and 1 are used: clear bits count in bin 0 and set bits in bin 1, not in
  // bin 255.
  if (Bitmap->PixelFormat() == TIEPixelFormat::ie1g) {
    for (int32_t y = 0; y < height; ++y) {
      const auto* s = static_cast<const uint8_t*>(Bitmap->ScanLine(y));
      int64_t ones = 0;
      for (int32_t x = 0; x < width; ++x) ones += (s[x >> 3] >> (7 - (x & 7))) & 1;
      Counts[1] += ones;
      Counts[0] += width - ones;
    }
    return;
  }
  const TGrayRows grays(Bitmap);
  std::vector<uint8_t> gray(static_cast<size_t>(width));
  for (int32_t y = 0; y < height; ++y) {
    grays.Read(static_cast<const uint8_t*>(Bitmap->ScanLine(y)), gray.data());
    for (uint8_t g : gray) ++Counts[g];
  }
}

// Returns null when the bitmap is empty or holds more than two colours. Otherwise Colour1 is the
// darker colour by rounded gray level and maps to bit 0, and Colour2 is the lighter and maps to
// bit 1. Equal levels keep the first colour met as Colour1.
std::unique_ptr<TIEBitmap> TwoColorsTo1Bit(TIEBitmap* Bitmap, TRGB& Colour1, TRGB& Colour2) {
  if (!Bitmap || Bitmap->IsEmpty()) return nullptr;
  const int32_t width = Bitmap->Width(), height = Bitmap->Height();
  const TIEPixelFormat format = Bitmap->PixelFormat();
  THash1 colours(13);
  auto bw = std::make_unique<TIEBitmap>();
  bw->Allocate(width, height, TIEPixelFormat::ie1g);
  TRGB palette[256];
  // Palette entries are fetched only for ie8p. Other formats that are not 24-bit convert their
  // rows without a palette.
  if (format == TIEPixelFormat::ie8p)
    for (int32_t i = 0; i < 256; ++i) Bitmap->GetPaletteColor(i, palette[i]);
  // ie24RGB rows are read in place, so the conversion buffer stays empty for them.
  std::vector<TRGB> rgb(format == TIEPixelFormat::ie24RGB ? 0 : static_cast<size_t>(width));
  bool have1 = false, have2 = false;
  {
    TIEAccessScope readOnly(Bitmap, kIEReadOnly);
    TIEAccessScope writeOnly(bw.get(), kIEWriteOnly);
    // Stops after the row in which a third colour appeared.
    for (int32_t y = 0; y < height && colours.Count() <= 2; ++y) {
      const void* row = Bitmap->ScanLine(y);
      const TRGB* p = static_cast<const TRGB*>(row);
      if (format != TIEPixelFormat::ie24RGB) {
        TIEBitmap::ConvertRowToRGB(format, row, width, palette, rgb.data());
        p = rgb.data();
      }
      auto* d = static_cast<uint8_t*>(bw->ScanLine(y));
      for (int32_t x0 = 0; x0 < width; x0 += 8) {
        const int32_t n = width - x0 < 8 ? width - x0 : 8;
        uint8_t byte = 0;
        for (int32_t k = 0; k < n; ++k) {
          const TRGB& c = p[x0 + k];
          // The first colour met becomes Colour1 and writes bit 0. Every other colour writes bit
          // 1, and the next new colour becomes Colour2.
          if (have1 && c == Colour1) continue;  // bit 0
          // Colours are keyed as 0xRRGGBB in the hash, whose Count ends the scan once it passes
          // two.
          if (!(have2 && c == Colour2) && colours.AddKey(uint32_t{c.r} * 65536u + uint32_t{c.g} * 256u + c.b)) {
            if (!have1) {
              Colour1 = c;
              have1 = true;
              continue;
            }
            Colour2 = c;
            have2 = true;
          }
          byte = static_cast<uint8_t>(byte | (0x80u >> k));
        }
        d[x0 >> 3] = byte;
      }
    }
    bw->FreeRowBuffers();
  }
  auto level = [](const TRGB& C) {
    return static_cast<uint8_t>(
        Round((C.r * IEGrayWeightRed + C.g * IEGrayWeightGreen + C.b * IEGrayWeightBlue) / 100.0));
  };
  // One colour keeps its own entry, on the side of black or white it is
  // nearer to, so that a writer of a palette keeps the colour and one of
  // black and white the nearer of the two.
  if (colours.Count() == 1) Colour2 = level(Colour1) < 128 ? TRGB{255, 255, 255} : TRGB{0, 0, 0};
  if (colours.Count() > 2 || colours.Count() == 0) return nullptr;
  // Swaps the pair so that Colour1 is the darker, and inverts the bits so each pixel keeps its
  // colour. A lone light colour therefore ends up as Colour2 over a black Colour1, with every bit
  // set.
  if (level(Colour2) < level(Colour1)) {
    InvertBits(bw.get());
    std::swap(Colour1, Colour2);
  }
  return bw;
}

// A null or ie1g bitmap is used as it is, without Own, so it must outlive the result. Otherwise
// the two-colour conversion is tried and keeps the two colours. When that fails, a copy converted
// by ConvertFormat is used and marked Thresholded.
TIEOneBitPicture IEOneBitPicture(TIEBitmap* Bitmap) {
  TIEOneBitPicture one;
  one.Bits = Bitmap;
  if (!Bitmap || Bitmap->PixelFormat() == TIEPixelFormat::ie1g) return one;
  TRGB dark, light;
  one.Own = TwoColorsTo1Bit(Bitmap, dark, light);
  if (one.Own) {
    one.Colours = {dark, light};
  } else {
    one.Own = std::make_unique<TIEBitmap>();
    one.Own->Assign(Bitmap);
    one.Own->ConvertFormat(TIEPixelFormat::ie1g);
    one.Thresholded = true;
  }
  one.Bits = one.Own.get();
  return one;
}

// ---- 1 bit to 24 bits -----------------------------------------------------------------

void Expand1BitRowTo24Bit(const uint8_t* Row, uint8_t* Dest, int32_t Count) {
  // Dest must hold 3 x Count bytes. A partial last byte copies only the triplets of its leading
  // bits, so Count 10 writes 24 + 6 = 30 bytes.
  if (Count <= 0) return;
  const int32_t whole = Count / 8, rest = Count % 8;
  for (int32_t i = 0; i < whole; ++i) std::memcpy(Dest + 24 * i, IE1BitExpansionTable[Row[i]].data(), 24);
  if (rest) std::memcpy(Dest + 24 * whole, IE1BitExpansionTable[Row[whole]].data(), static_cast<size_t>(rest) * 3);
}

void Convert1BitTo24Bit(TIEBitmap* Source, TIEBitmap* Dest, TIECodecProgress& Progress) {
  if (!Source || !Dest || Source == Dest || Source->PixelFormat() != TIEPixelFormat::ie1g) return;
  const int32_t width = Source->Width(), height = Source->Height();
  // Dest is reallocated as ie24RGB with the source's size. An empty source leaves it empty and
  // stops here.
  Dest->Allocate(width, height, TIEPixelFormat::ie24RGB);
  if (Dest->IsEmpty()) return;
  StartProgress(Progress, height);
  TIEAccessScope readOnly(Source, kIEReadOnly);
  TIEAccessScope writeOnly(Dest, kIEWriteOnly);
  for (int32_t y = 0; y < height; ++y) {
    const auto* s = static_cast<const uint8_t*>(Source->ScanLine(y));  // fetched first
    Expand1BitRowTo24Bit(s, static_cast<uint8_t*>(Dest->ScanLine(y)), width);
    RowProgress(Progress, y);
  }
  Dest->FreeRowBuffers();
}

// Converting a bitmap onto itself works on a copy, because resizing Dest below would otherwise
// discard the source pixels before they are read.
void Convert1BitTBitmapTo24Bit(TBitmap* Source, TBitmap* Dest, TIECodecProgress& Progress) {
  if (!Source || !Dest || Source->PixelFormat() != TPixelFormat::pf1bit) return;
  std::unique_ptr<TBitmap> copy;
  if (Source == Dest) {
    copy = std::make_unique<TBitmap>();
    copy->Assign(Source);
    Source = copy.get();
  }
  const int32_t width = Source->Width(), height = Source->Height();
  Dest->SetSize(1, 1);
  Dest->SetPixelFormat(TPixelFormat::pf24bit);
  Dest->SetSize(width, height);
  // An empty source still leaves Dest as an empty 24-bit bitmap.
  if (width <= 0 || height <= 0) return;
  StartProgress(Progress, height);
  for (int32_t y = 0; y < height; ++y) {
    Expand1BitRowTo24Bit(Source->ScanLine(y), Dest->ScanLine(y), width);
    RowProgress(Progress, y);
  }
}

// ---- Rows -----------------------------------------------------------------------------

int32_t ConvertRowPixelDepth(const uint8_t* Source, uint8_t* Dest, int32_t SourceBits, const TIEQuantizer* Quantizer,
                             const TRGB* Palette, int32_t PaletteCount, int32_t Count, int32_t DestBits) {
  // A negative Count is treated as 0, so nothing is written and 0 is returned.
  if (Count < 0) Count = 0;
  // An out-of-range index takes the last entry, so index 9 with 4 entries reads entry 3. A missing
  // palette gives black.
  const auto entry = [Palette, PaletteCount](int32_t I) {
    if (!Palette || PaletteCount < 1) return TRGB{};
    return Palette[I < PaletteCount ? I : PaletteCount - 1];
  };
  auto* rgbOut = reinterpret_cast<TRGB*>(Dest);
  const auto* rgbIn = reinterpret_cast<const TRGB*>(Source);
  const auto bit = [Source](int32_t X) { return (Source[X >> 3] >> (7 - (X & 7))) & 1; };
  const auto nibble = [Source](int32_t X) { return (X & 1) ? Source[X >> 1] & 0x0F : Source[X >> 1] >> 4; };
  // The case key joins both depths, so 8 to 24 bits is 824. Unsupported pairs write nothing but
  // still return the byte count for DestBits.
  switch (SourceBits * 100 + DestBits) {
    // The 4-bit indices are ORed into Dest, high nibble first, so Dest must start zeroed. Without
    // a quantizer nothing is written.
    case 2404:
      if (Quantizer)
        for (int32_t x = 0; x < Count; ++x)
          Dest[x >> 1] =
              static_cast<uint8_t>(Dest[x >> 1] | ((Quantizer->RGBIndex(rgbIn[x]) & 0x0F) << ((x & 1) ? 0 : 4)));
      break;
    case 2408:
      if (Quantizer)
        for (int32_t x = 0; x < Count; ++x) Dest[x] = static_cast<uint8_t>(Quantizer->RGBIndex(rgbIn[x]));
      break;
    case 2424: std::memcpy(Dest, Source, static_cast<size_t>(Count) * 3); break;
    // Each 32-bit pixel loses its fourth byte.
    case 3224:
      for (int32_t x = 0; x < Count; ++x) std::memcpy(Dest + 3 * x, Source + 4 * x, 3);
      break;
    // Keeps the low bit of each source byte, packed high bit first.
    case 801:
      std::memset(Dest, 0, static_cast<size_t>((Count + 7) / 8));
      for (int32_t x = 0; x < Count; ++x)
        Dest[x >> 3] = static_cast<uint8_t>(Dest[x >> 3] | ((Source[x] & 1) << (7 - (x & 7))));
      break;
    case 808: std::memcpy(Dest, Source, static_cast<size_t>(Count)); break;
    case 824:
      for (int32_t x = 0; x < Count; ++x) rgbOut[x] = entry(Source[x]);
      break;
    case 101: std::memcpy(Dest, Source, static_cast<size_t>((Count + 7) / 8)); break;
    // As with 2404, the bits are ORed into Dest, which must start zeroed.
    case 104:
      for (int32_t x = 0; x < Count; ++x)
        Dest[x >> 1] = static_cast<uint8_t>(Dest[x >> 1] | (bit(x) << ((x & 1) ? 0 : 4)));
      break;
    case 108:
      for (int32_t x = 0; x < Count; ++x) Dest[x] = static_cast<uint8_t>(bit(x));
      break;
    case 124:
      for (int32_t x = 0; x < Count; ++x) rgbOut[x] = entry(bit(x));
      break;
    case 404: std::memcpy(Dest, Source, static_cast<size_t>((Count + 1) / 2)); break;
    case 408:
      for (int32_t x = 0; x < Count; ++x) Dest[x] = static_cast<uint8_t>(nibble(x));
      break;
    case 424:
      for (int32_t x = 0; x < Count; ++x) rgbOut[x] = entry(nibble(x));
      break;
    default: break;
  }
  // Returns the bytes written for DestBits, with partial bytes rounded up, so 10 pixels at 4 bits
  // give 5.
  switch (DestBits) {
    case 1: return (Count + 7) / 8;
    case 4: return (Count + 1) / 2;
    case 8: return Count;
    case 24: return 3 * Count;
    default: return 0;
  }
}

// ---- Small routines -------------------------------------------------------------------

void InvertBits(TIEBitmap* Bitmap) {
  if (!Bitmap || Bitmap->IsEmpty()) return;
  const int32_t height = Bitmap->Height();
  // Every byte of each row up to RowLen is inverted, whatever the format. For ie1g this flips
  // every pixel bit, padding included.
  const auto rowLen = static_cast<size_t>(Bitmap->RowLen());
  TIEAccessScope access(Bitmap, kReadWrite);
  for (int32_t y = 0; y < height; ++y) {
    auto* p = static_cast<uint8_t*>(Bitmap->ScanLine(y));
    for (size_t i = 0; i < rowLen; ++i) p[i] = static_cast<uint8_t>(~p[i]);
  }
  Bitmap->FreeRowBuffers();
}

// Distance is the sum of absolute channel differences. The starting 1000 exceeds the largest
// possible 765, so entry 0 is always a candidate. Ties keep the lower index, and a Count of 0
// returns 0.
int32_t NearestPaletteIndex(const TRGB* Palette, int32_t Count, const TRGB& Colour) {
  int32_t best = 0, bestDistance = 1000;
  for (int32_t i = 0; i < Count; ++i) {
    const TRGB& e = Palette[i];
    const int32_t d = std::abs(e.r - Colour.r) + std::abs(e.g - Colour.g) + std::abs(e.b - Colour.b);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

// Colour is read as 0xRRGGBB, and its top byte is ignored.
int32_t NearestPaletteIndex(const TRGB* Palette, int32_t Count, int32_t Colour) {
  return NearestPaletteIndex(
      Palette, Count,
      MakeTRGB(static_cast<uint8_t>(Colour >> 16), static_cast<uint8_t>(Colour >> 8), static_cast<uint8_t>(Colour)));
}

// ---- Start-up -------------------------------------------------------------------------

void IEInstallColorDepthHooks() {
  // Puts the local wrappers into TIEBitmap's shared hook table. The threshold and dither wrappers
  // pass a local TIECodecProgress of their own.
  TIEBitmap::ColorDepthHooks.Quantize = QuantizeInto;
  TIEBitmap::ColorDepthHooks.Threshold = ThresholdHook;
  TIEBitmap::ColorDepthHooks.Dither = DitherHook;
}
