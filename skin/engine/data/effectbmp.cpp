/*
 * Holds a 24-bit top-down DIB section and applies pixel effects to it. Transitions move the image
 * toward a second bitmap of the same size by a fraction K. Colour effects change the image on its
 * own, and rotations or flips write into another bitmap. Pixels are stored as B, G, R bytes, and
 * rows are reached through ScanLine. Most row-wise effects go through ForEachLine, which copies a
 * row out, lets a lambda change it and writes it back. MorphByKind and ApplyInactiveEffect pick a
 * transition or effect by enum position. FlipBitmapVertical passes a TBitmap through the class and
 * back.
 */
#include "skin/engine/data/effectbmp.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/gui/graphics.h"
#include "platform/rtl/arith.h"

// Callers compute channels as int, so a result outside 0..255 is clamped here instead of wrapping
// when cast to uint8_t.
void ClampRGB(int32_t& R, int32_t& G, int32_t& B) {
  R = std::clamp(R, 0, 255);
  G = std::clamp(G, 0, 255);
  B = std::clamp(B, 0, 255);
}

namespace {

int32_t Nint(double V) { return int32_t(Round(V)); }

double Clamp01(double K) { return std::clamp(K, 0.0, 1.0); }

// Each channel of a pixel through F, clamped.
template <class F>
void MapPixel(uint8_t* P, F Fn) {
  // Fn gets the channel index (0 for B, 1 for G, 2 for R) so it can read the matching byte of
  // another pixel.
  int32_t b = Fn(P[0], 0), g = Fn(P[1], 1), r = Fn(P[2], 2);
  ClampRGB(r, g, b);
  P[0] = uint8_t(b);
  P[1] = uint8_t(g);
  P[2] = uint8_t(r);
}

// Own pixel o and other pixel t with weight D: D = 1 keeps o, 0 gives t.
void BlendPixel(uint8_t* Own, const uint8_t* Other, double D) {
  // For example, with D 0.25, own 200 and other 100, the result is 0.25 * 200 + 0.75 * 100 = 125.
  MapPixel(Own, [&](uint8_t o, int c) { return Nint(o * D + Other[c] * (1 - D)); });
}

// Columns From, From + Dir, ..., To blended with a weight growing from 0 by
// Step per column, capped at 1.
void BlendRun(uint8_t* Own, const uint8_t* Other, int32_t From, int32_t To, int32_t Dir, double Step) {
  double d = 0;
  // Comparing against To + Dir lets the loop run in either direction and still include To.
  for (int32_t x = From; x != To + Dir; x += Dir) {
    BlendPixel(Own + x * 3, Other + x * 3, d);
    // The first column gets weight 0 and so shows the other pixel fully. With Step 0.25 the
    // weights are 0, 0.25, 0.5, 0.75, 1, 1 and so on.
    d = std::min(1.0, d + Step);
  }
}

// memmove, because MorphPush copies between pixels of the same row.
void CopyPixel(uint8_t* Dst, const uint8_t* Src) { std::memmove(Dst, Src, 3); }

}  // namespace

// ---- Construction and output -------------------------------------------------------------

TbsEffectBmp::TbsEffectBmp(int32_t Width, int32_t Height) {
  PixWidth = Width;
  PixHeight = Height;
  DataSize = PixHeight * Stride();
  InfoHeader.biWidth = PixWidth;
  // A negative height makes the DIB top-down, so ScanLine(0) is the top row.
  InfoHeader.biHeight = -PixHeight;
  InfoHeader.biBitCount = 24;
  BitmapInfo.bmiHeader = InfoHeader;
  void* bits = nullptr;
  DibHandle = CreateDIBSection(nullptr, &BitmapInfo, DIB_RGB_COLORS, &bits, nullptr, 0);
  PixelData = static_cast<uint8_t*>(bits);
  // Zero sizes make every row and column loop run zero times on a failed allocation.
  if (DibHandle == nullptr || PixelData == nullptr) PixWidth = PixHeight = DataSize = 0;  // nothing to address
}

TbsEffectBmp::~TbsEffectBmp() {
  if (DibHandle != nullptr) DeleteObject(DibHandle);
}

std::unique_ptr<TbsEffectBmp> TbsEffectBmp::CreateFromHandle(HBITMAP Bmp) {
  BITMAP bm;
  // When GetObject fails, the zeroed BITMAP yields a 0 x 0 image and the pixel copy below is
  // skipped.
  if (GetObject(Bmp, sizeof(bm), &bm) == 0) bm = BITMAP{};
  auto result = std::make_unique<TbsEffectBmp>(bm.bmWidth, bm.bmHeight);
  if (result->PixHeight > 0) {
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info = result->BitmapInfo;
    // A copy of BitmapInfo is passed, so GetDIBits converts into this object's 24-bit layout
    // without touching the member.
    GetDIBits(dc, Bmp, 0, uint32_t(result->PixHeight), result->PixelData, &info, DIB_RGB_COLORS);
    DeleteDC(dc);
  }
  return result;
}

void TbsEffectBmp::Draw(HDC DC, int32_t X, int32_t Y) {
  SetDIBitsToDevice(DC, X, Y, uint32_t(PixWidth), uint32_t(PixHeight), 0, 0, 0, uint32_t(PixHeight), PixelData,
                    &BitmapInfo, DIB_RGB_COLORS);
}

// ---- Pixel and row access -------------------------------------------------------------------

uint8_t* TbsEffectBmp::ScanLine(int32_t Y) {
  assert(Y >= 0 && Y < PixHeight);
  // size_t arithmetic keeps row offsets of large bitmaps from overflowing int.
  return PixelData + size_t(Y) * size_t(Stride());
}

const uint8_t* TbsEffectBmp::ScanLine(int32_t Y) const {
  assert(Y >= 0 && Y < PixHeight);
  return PixelData + size_t(Y) * size_t(Stride());
}

void TbsEffectBmp::SetPixel(int32_t X, int32_t Y, int32_t Value) {
  assert(X >= 0 && X < PixWidth);
  uint8_t* p = ScanLine(Y) + X * 3;
  // Value is read as 0xRRGGBB: its low byte goes to the B position, and GetPixel packs the bytes
  // back the same way.
  p[0] = uint8_t(Value);
  p[1] = uint8_t(Value >> 8);
  p[2] = uint8_t(Value >> 16);
}

int32_t TbsEffectBmp::GetPixel(int32_t X, int32_t Y) const {
  assert(X >= 0 && X < PixWidth);
  const uint8_t* p = ScanLine(Y) + X * 3;
  return int32_t(p[0]) | (int32_t(p[1]) << 8) | (int32_t(p[2]) << 16);
}

// Copies exactly PixWidth * 3 bytes, so row padding is never touched.
void TbsEffectBmp::GetLine(int32_t Y, uint8_t* Line) const { std::memcpy(Line, ScanLine(Y), size_t(PixWidth) * 3); }

void TbsEffectBmp::SetLine(int32_t Y, const uint8_t* Line) { std::memcpy(ScanLine(Y), Line, size_t(PixWidth) * 3); }

bool TbsEffectBmp::SameSize(const TbsEffectBmp* BM) const {
  // A null or differently sized bitmap makes every transition return without change.
  return BM != nullptr && BM->PixWidth == PixWidth && BM->PixHeight == PixHeight;
}

template <class F>
void TbsEffectBmp::ForEachLine(const TbsEffectBmp* BM, F Fn) {
  // The row is changed in a separate buffer and written back afterwards; the other bitmap's row is
  // passed as null when no bitmap is given.
  std::vector<uint8_t> line(size_t(PixWidth) * 3);
  for (int32_t y = 0; y < PixHeight; ++y) {
    GetLine(y, line.data());
    Fn(line.data(), BM != nullptr ? BM->ScanLine(y) : nullptr);
    SetLine(y, line.data());
  }
}

// ---- Transitions -----------------------------------------------------------------------------

void TbsEffectBmp::Morph(const TbsEffectBmp* BM, double K) {
  if (!SameSize(BM)) return;
  // K is clamped, so K = 0 keeps the own image and K = 1 gives the other. For example, at K 0.5 a
  // channel of 200 against 100 becomes 150.
  const double k = Clamp01(K);
  ForEachLine(BM, [&](uint8_t* own, const uint8_t* other) {
    for (int32_t x = 0; x < PixWidth; ++x)
      MapPixel(own + x * 3, [&](uint8_t o, int c) { return Nint((1 - k) * o + k * other[x * 3 + c]); });
  });
}

void TbsEffectBmp::MorphGrad(const TbsEffectBmp* BM, double K) {
  // Bitmaps taller than wide fade by rows; square or wide ones fade by columns.
  if (PixWidth < PixHeight)
    MorphVGrad(BM, K);
  else
    MorphHGrad(BM, K);
}

void TbsEffectBmp::MorphHGrad(const TbsEffectBmp* BM, double K) {
  if (!SameSize(BM)) return;
  const int32_t a = Nint(PixWidth * Clamp01(K));  // outside 0..1 the run would leave the row
  const int32_t half = (PixWidth - a) / 2;
  // A half of 0 occurs when a fills the row; step 1 avoids dividing by zero.
  const double step = half == 0 ? 1.0 : 1.0 / half;
  // For width 100 and K 0.5: a = 50, half = 25, step = 0.04, lo = 25 and hi = 75. Columns 25..75
  // are copied, and each run fades outward so that column 0 and column 99 keep the own image.
  const int32_t lo = std::max(0, PixWidth / 2 - a / 2);
  const int32_t hi = std::min(PixWidth - 1, PixWidth / 2 + a / 2);
  ForEachLine(BM, [&](uint8_t* own, const uint8_t* other) {
    for (int32_t x = lo; x <= hi; ++x) CopyPixel(own + x * 3, other + x * 3);
    BlendRun(own, other, lo, 0, -1, step);
    BlendRun(own, other, hi, PixWidth - 1, 1, step);
  });
}

void TbsEffectBmp::MorphVGrad(const TbsEffectBmp* BM, double K) {
  if (!SameSize(BM) || PixWidth <= 0) return;
  // For height 40 and K 0.5: b = 20, half = (39 - 20) / 2 = 9, lo = 10 and hi = 30. Rows 10..30
  // are copied, and the rows above and below fade over 9 steps.
  const int32_t b = Nint(PixHeight * Clamp01(K));
  const int32_t half = ((PixHeight - 1) - b) / 2;
  // Unlike the column version, a half of 0 gives step 0, so every outer row keeps weight 0 and
  // shows the other bitmap.
  const double step = half == 0 ? 0.0 : 1.0 / half;
  const int32_t lo = std::max(0, PixHeight / 2 - b / 2);
  const int32_t hi = std::min(PixHeight - 1, PixHeight / 2 + b / 2);
  for (int32_t y = lo; y <= hi; ++y) SetLine(y, BM->ScanLine(y));
  std::vector<uint8_t> line(size_t(PixWidth) * 3);
  auto blendRow = [&](int32_t y, double d) {
    GetLine(y, line.data());
    for (int32_t x = 0; x < PixWidth; ++x) BlendPixel(line.data() + x * 3, BM->ScanLine(y) + x * 3, d);
    SetLine(y, line.data());
  };
  double d = 0;
  // The weight advances after each row, so row lo gets 0.
  for (int32_t y = lo; y >= 0; --y, d = std::min(1.0, d + step)) blendRow(y, d);
  d = 0;
  for (int32_t y = hi; y <= PixHeight - 1; ++y, d = std::min(1.0, d + step)) blendRow(y, d);
}

void TbsEffectBmp::MorphLeftGrad(const TbsEffectBmp* BM, double K) {
  if (!SameSize(BM)) return;
  // For width 100 and K 0.3: a = 30. Column 0 shows the other image fully, and the weight reaches
  // 1 at column 30, where the own image stays.
  const int32_t a = std::min(std::max(Nint(PixWidth * K), 1), PixWidth - 1);
  const double step = a <= 0 ? 1.0 : 1.0 / a;
  ForEachLine(BM, [&](uint8_t* own, const uint8_t* other) { BlendRun(own, other, 0, a, 1, step); });
}

void TbsEffectBmp::MorphRightGrad(const TbsEffectBmp* BM, double K) {
  if (!SameSize(BM) || PixWidth <= 0) return;
  // For width 100 and K 0.3: a = 70. The fade runs from column 99, which shows the other image,
  // back to column 70.
  const int32_t a = std::min(std::max(PixWidth - Nint(PixWidth * K), 0), PixWidth - 1);
  const double step = PixWidth - a <= 0 ? 1.0 : 1.0 / (PixWidth - a);
  ForEachLine(BM, [&](uint8_t* own, const uint8_t* other) { BlendRun(own, other, PixWidth - 1, a, -1, step); });
}

void TbsEffectBmp::MorphLeftSlide(const TbsEffectBmp* BM, double K) {
  if (!SameSize(BM)) return;
  const int32_t b = std::min(std::max(Nint(PixWidth * K), 1), PixWidth - 1);
  ForEachLine(BM, [&](uint8_t* own, const uint8_t* other) {
    // The left b columns take the other image's rightmost b columns. For width 100 and K 0.3,
    // columns 0..29 show its columns 70..99.
    for (int32_t x = 0; x < b; ++x) CopyPixel(own + x * 3, other + std::min(PixWidth - b + x, PixWidth - 1) * 3);
  });
}

void TbsEffectBmp::MorphRightSlide(const TbsEffectBmp* BM, double K) {
  if (!SameSize(BM)) return;
  const int32_t b = std::min(std::max(Nint(PixWidth * K), 1), PixWidth - 1);
  ForEachLine(BM, [&](uint8_t* own, const uint8_t* other) {
    // The right b columns take the other image's leftmost b columns. For width 100 and K 0.3,
    // columns 70..99 show its columns 0..29.
    for (int32_t x = 0; x < b; ++x) CopyPixel(own + (PixWidth - b + x) * 3, other + x * 3);
  });
}

void TbsEffectBmp::MorphPush(const TbsEffectBmp* BM, double K) {
  if (!SameSize(BM) || PixWidth <= 0) return;
  const int32_t a = std::min(std::max(Nint(PixWidth * K), 0), PixWidth - 1);
  ForEachLine(BM, [&](uint8_t* own, const uint8_t* other) {
    // The row is shifted right by a + 1, going from the right end down so that each source is read
    // before it is overwritten. For width 10 and K 0.3, a = 3, column 9 takes column 5, and
    // columns 4 and 3 both take column 0.
    for (int32_t j = PixWidth - 1; j >= a; --j) CopyPixel(own + j * 3, own + std::max(0, j - a - 1) * 3);
    int32_t s = std::max(0, PixWidth - a - 1);
    // Columns 0..a are then filled from the other image's right end; in the same example, columns
    // 0..3 take its columns 6..9.
    for (int32_t j = 0; j <= a; ++j, s = std::min(PixWidth - 1, s + 1)) CopyPixel(own + j * 3, other + s * 3);
  });
}

// ---- Colour effects ---------------------------------------------------------------------------

void TbsEffectBmp::ChangeBrightness(double K) {
  const double k = Clamp01(K);
  ForEachLine(nullptr, [&](uint8_t* own, const uint8_t*) {
    for (int32_t x = 0; x < PixWidth; ++x)
      MapPixel(own + x * 3, [&](uint8_t c, int) { return Nint((1 - k) * c + 255 * k); });
  });
}

void TbsEffectBmp::ChangeDarkness(double K) {
  const double k = Clamp01(K);
  ForEachLine(nullptr, [&](uint8_t* own, const uint8_t*) {
    // For example, at K 0.3 a channel of 200 becomes 140.
    for (int32_t x = 0; x < PixWidth; ++x) MapPixel(own + x * 3, [&](uint8_t c, int) { return Nint((1 - k) * c); });
  });
}

void TbsEffectBmp::GrayScale() {
  ForEachLine(nullptr, [&](uint8_t* own, const uint8_t*) {
    for (int32_t x = 0; x < PixWidth; ++x) {
      uint8_t* p = own + x * 3;
      // Weights 0.3, 0.59 and 0.11 are applied to R (p[2]), G and B (p[0]). They sum to 1, so
      // white stays 255.
      const int32_t g = Nint(0.3 * p[2] + 0.59 * p[1] + 0.11 * p[0]);
      MapPixel(p, [g](uint8_t, int) { return g; });
    }
  });
}

void TbsEffectBmp::Invert() {
  ForEachLine(nullptr, [&](uint8_t* own, const uint8_t*) {
    // Works byte by byte across the whole row, covering all three channels at once.
    for (int32_t x = 0; x < PixWidth * 3; ++x) own[x] = uint8_t(255 - own[x]);
  });
}

void TbsEffectBmp::AddMonoNoise(int32_t Amount) {
  if (Amount <= 0) return;
  ForEachLine(nullptr, [&](uint8_t* own, const uint8_t*) {
    for (int32_t x = 0; x < PixWidth; ++x) {
      // One offset per pixel is shared by all three channels, so the noise changes brightness
      // without tinting; subtracting Amount / 2 centres it around zero.
      const int32_t v = Random(Amount) - Amount / 2;
      MapPixel(own + x * 3, [v](uint8_t c, int) { return c + v; });
    }
  });
}

void TbsEffectBmp::SplitBlur(int32_t Amount) {
  if (Amount == 0 || PixWidth <= 0 || PixHeight <= 0) return;
  // The far index falls back to Size - i, which can leave the bitmap for
  // large amounts or a single row or column: every index is clamped into it.
  auto pick = [Amount](int32_t i, int32_t size, int32_t dir) {
    const int32_t moved = i + dir * Amount;
    // For example, with size 5 and Amount 1, i = 4 moving forward lands on 5 and falls back to 5 -
    // 4 = 1. With i = 0 moving back, the index stays at 0.
    const int32_t v = dir < 0 ? (moved >= 0 ? moved : i) : (moved < size ? moved : size - i);
    return std::clamp(v, 0, size - 1);
  };
  for (int32_t y = 0; y < PixHeight; ++y) {
    const uint8_t* r1 = ScanLine(pick(y, PixHeight, -1));
    const uint8_t* r2 = ScanLine(pick(y, PixHeight, 1));
    uint8_t* row = ScanLine(y);
    for (int32_t x = 0; x < PixWidth; ++x) {
      const int32_t x1 = pick(x, PixWidth, -1) * 3, x2 = pick(x, PixWidth, 1) * 3;
      // Averages the four diagonal neighbours at distance Amount. Their sum is at most 1020, which
      // fits easily before the division by 4.
      for (int32_t c = 0; c < 3; ++c) row[x * 3 + c] = uint8_t((r1[x1 + c] + r1[x2 + c] + r2[x1 + c] + r2[x2 + c]) / 4);
    }
  }
}

// ---- Geometry ------------------------------------------------------------------------------------

void TbsEffectBmp::Rotate90CCW(TbsEffectBmp* BM) const {
  // The target must have the transposed size; any other bitmap is left untouched.
  if (BM == nullptr || BM->PixWidth != PixHeight || BM->PixHeight != PixWidth) return;
  for (int32_t y = 0; y < PixHeight; ++y)
    for (int32_t x = 0; x < PixWidth; ++x) BM->SetPixel(y, PixWidth - 1 - x, GetPixel(x, y));
}

void TbsEffectBmp::Rotate90CW(TbsEffectBmp* BM) const {
  if (BM == nullptr || BM->PixWidth != PixHeight || BM->PixHeight != PixWidth) return;
  for (int32_t y = 0; y < PixHeight; ++y)
    for (int32_t x = 0; x < PixWidth; ++x) BM->SetPixel(PixHeight - 1 - y, x, GetPixel(x, y));
}

void TbsEffectBmp::FlipVertical(TbsEffectBmp* BM) const {
  if (!SameSize(BM)) return;
  for (int32_t y = 0; y < PixHeight; ++y)
    for (int32_t x = 0; x < PixWidth; ++x) BM->SetPixel(x, PixHeight - 1 - y, GetPixel(x, y));
}

// ---- Dispatch ----------------------------------------------------------------------------------------

void MorphByKind(TbsEffectBmp* Normal, const TbsEffectBmp* Hot, double K, TbsMorphKind Kind) {
  using TMorph = void (TbsEffectBmp::*)(const TbsEffectBmp*, double);
  // The array order must match the TbsMorphKind enumerators. A kind past the end of the array does
  // nothing.
  static constexpr TMorph Morphs[] = {&TbsEffectBmp::Morph,          &TbsEffectBmp::MorphGrad,
                                      &TbsEffectBmp::MorphLeftGrad,  &TbsEffectBmp::MorphRightGrad,
                                      &TbsEffectBmp::MorphLeftSlide, &TbsEffectBmp::MorphRightSlide,
                                      &TbsEffectBmp::MorphPush};
  const size_t i = size_t(Kind);
  if (Normal != nullptr && i < std::size(Morphs)) (Normal->*Morphs[i])(Hot, K);
}

void ApplyInactiveEffect(TbsEffectBmp* Bmp, TbsSkinEffect Effect) {
  using TEffect = void (*)(TbsEffectBmp*);
  // Captureless lambdas convert to plain function pointers. Their order must match TbsSkinEffect,
  // and each one fixes the strength its effect uses.
  static constexpr TEffect Effects[] = {
      [](TbsEffectBmp* B) { B->ChangeBrightness(0.5); }, [](TbsEffectBmp* B) { B->ChangeDarkness(0.3); },
      [](TbsEffectBmp* B) { B->GrayScale(); },           [](TbsEffectBmp* B) { B->AddMonoNoise(50); },
      [](TbsEffectBmp* B) { B->SplitBlur(1); },          [](TbsEffectBmp* B) { B->Invert(); }};
  const size_t i = size_t(Effect);
  if (Bmp != nullptr && i < std::size(Effects)) Effects[i](Bmp);
}

void FlipBitmapVertical(TBitmap* B) {
  // The bitmap is read into an effect bitmap, flipped into a second one of the same size and drawn
  // back over B at (0, 0).
  std::unique_ptr<TbsEffectBmp> src = TbsEffectBmp::CreateFromHandle(B->Handle());
  TbsEffectBmp flipped(B->Width(), B->Height());
  src->FlipVertical(&flipped);
  flipped.Draw(B->Canvas()->Handle(), 0, 0);
}
