// Colour adjustments of the advanced options and the sepia tint. A neutral
// value makes no library call, so it leaves no undo entry and no rounding.
#include <algorithm>
#include <cstdint>

#include "app/batch/pipeline.h"
#include "app/settings/commonclass.h"
#include "app/settings/guarded.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/pixels/iedefs.h"
#include "imaging/model/processing/imgproc.h"
#include "imaging/views/view/imgview.h"

namespace {

// Red, green and blue of GammaCorrect's channel set.
constexpr uint8_t kAllChannels = 7;
// ApplyAdjustments runs the adjustments in a fixed order, and each wraps its library calls in
// Guarded, so a failing one stops only itself. Sepia widens the picture to 24-bit and hands all of
// it to TintBitmap, which recolours each pixel in place from its gray level, then shifts every
// channel by an offset.
constexpr int32_t kSepiaHue = 40, kSepiaSaturation = 40, kSepiaOffset = 8;

uint8_t AddClamped(uint8_t Channel, int32_t Offset) {
  // The sum is an int, so it cannot wrap before the clamp: 250 + 8 gives 255, 3 - 8 gives 0.
  return static_cast<uint8_t>(std::clamp(Channel + Offset, 0, 255));
}

}  // namespace

void AdjustBrightnessContrastGamma(TImgView& View, int32_t Brightness, int32_t Contrast, double Gamma) {
  Guarded([&] {
    TImgProc* proc = View.GetImageProc();
    // One brightness value shifts all three channels alike.
    if (Brightness != 0) proc->IntensityRGBall(Brightness, Brightness, Brightness);
    if (Contrast != 0) proc->Contrast(Contrast);
    // Only exactly 1.0 counts as neutral; 1.0001 still calls the library.
    if (Gamma != 1.0) proc->GammaCorrect(Gamma, kAllChannels);
  });
}

void AdjustHSL(TImgView& View, int32_t Hue, int32_t Saturation, int32_t Lightness) {
  if (Hue == 0 && Saturation == 0 && Lightness == 0) return;
  Guarded([&] { View.GetImageProc()->HSLvar(Hue, Saturation, Lightness); });
}

void AdjustRGB(TImgView& View, int32_t Red, int32_t Green, int32_t Blue) {
  if (Red == 0 && Green == 0 && Blue == 0) return;
  Guarded([&] { View.GetImageProc()->IntensityRGBall(Red, Green, Blue); });
}

void SharpenOrBlur(TImgView& View, int32_t Amount) {
  if (Amount == 0) return;
  Guarded([&] {
    const TIEBitmap* b = View.GetIEBitmap();
    // Pictures smaller than 5 x 5 are left unchanged.
    if (b->Width() < 5 || b->Height() < 5) return;
    if (Amount > 0)
      View.GetImageProc()->Sharpen(Amount, 4);
    else
      View.GetImageProc()->Blur(-double(Amount));
  });
}

void ConvertToGrayscale(TImgView& View) {
  Guarded([&] { View.GetImageProc()->ConvertToGray(); });
}

void ConvertToNegative(TImgView& View) {
  Guarded([&] { View.GetImageProc()->Negative(); });
}

void ApplySepia(TImgView& View) {
  Guarded([&] {
    TIEBitmap* b = View.GetIEBitmap();
    // The tint works on three bytes a pixel: a 1-bit or palette picture (a
    // fax TIFF) is widened first rather than written past its rows.
    if (b->PixelFormat() != TIEPixelFormat::ie24RGB) b->SetPixelFormat(TIEPixelFormat::ie24RGB);
    // The empty callback tests false in TintBitmap, so no progress is reported.
    TintBitmap(b, 0, 0, b->Width(), b->Height(), kSepiaHue, kSepiaSaturation, kSepiaOffset, {});
    View.Update();
  });
}

// Grayscale, negative and sepia come after the tonal steps, and sepia comes last, so it tints
// whatever the earlier conversions left.
void ApplyAdjustments(TImgView& View, const TOptionsInfo& O) {
  AdjustBrightnessContrastGamma(View, O.brightness, O.contrast, O.gamma);
  AdjustHSL(View, O.hue, O.saturation, O.lightness);
  AdjustRGB(View, O.red, O.green, O.blue);
  SharpenOrBlur(View, O.Sharpen);
  if (O.grayScale) ConvertToGrayscale(View);
  if (O.Negative) ConvertToNegative(View);
  if (O.Sepia) ApplySepia(View);
}

void TintBitmap(TIEBitmap* Bitmap, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, int32_t Hue,
                int32_t Saturation, int32_t Offset, const TTintProgress& Progress) {
  // Pictures of any other layout are skipped without a change.
  if (Bitmap == nullptr || Bitmap->PixelFormat() != TIEPixelFormat::ie24RGB) return;
  Left = std::max(Left, 0);
  Top = std::max(Top, 0);
  // Right is exclusive and clipped: Right 10 on a width of 8 gives lastCol 7.
  const int32_t lastCol = std::min(Right, Bitmap->Width()) - 1;
  const int32_t lastRow = std::min(Bottom, Bitmap->Height()) - 1;
  if (lastRow < Top) return;
  const int32_t rows = lastRow - Top + 1;
  for (int32_t y = Top; y <= lastRow; ++y) {
    auto* px = static_cast<TRGB*>(Bitmap->ScanLine(y));
    for (int32_t x = Left; x <= lastCol; ++x) {
      TRGB& p = px[x];
      // 0..99: the gray weights sum to 100.
      const int32_t v = (IEGrayWeightRed * p.r + IEGrayWeightGreen * p.g + IEGrayWeightBlue * p.b) >> 8;
      // The pixel is overwritten with the fixed hue and saturation, keeping only its gray level as
      // the value.
      HSVToRGB(p, Hue, Saturation, v);
      p.r = AddClamped(p.r, Offset);
      p.g = AddClamped(p.g, Offset);
      p.b = AddClamped(p.b, Offset);
    }
    // Dividing by rows - 0.5 overshoots on the last rows and the clamp caps it: with 4 rows, row 3
    // gives 85 and row 4 gives 114, reported as 100.
    if (Progress) Progress(std::clamp(int32_t((y - Top + 1) * 100 / (rows - 0.5)), 0, 100));
  }
}
