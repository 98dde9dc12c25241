// The border step of the advanced options: an inner frame with a band
// blended toward a colour, up to three solid frames and a soft shadow.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "app/batch/pipeline.h"
#include "app/settings/commonclass.h"
#include "app/settings/guarded.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/pixels/iedefs.h"
#include "imaging/model/processing/imgproc.h"
#include "imaging/views/view/imgview.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/scopeguard.h"

namespace {

constexpr int32_t kShadowIntensity = 95;

// The outline from (A, A) to (W - A, H - A), right and bottom exclusive.
void Outline(TIEBitmap* B, int32_t A, TRGB C) {
  const int32_t w = B->Width(), h = B->Height();
  for (int32_t x = A; x < w - A; ++x) *B->PixelRGB(x, A) = *B->PixelRGB(x, h - 1 - A) = C;
  for (int32_t y = A; y < h - A; ++y) *B->PixelRGB(A, y) = *B->PixelRGB(w - 1 - A, y) = C;
}

// The band of Depth pixels along the edges at Alpha; a band deeper than
// the picture covers what there is.
void AlphaBand(TIEBitmap* B, int32_t Depth, uint8_t Alpha) {
  const int32_t w = B->Width(), h = B->Height();
  TIEBitmap* a = B->AlphaChannel();
  for (int32_t i = 0; i < Depth && i < h; ++i)
    for (int32_t x = 0; x < w; ++x) a->SetPixel8(x, i, Alpha), a->SetPixel8(x, h - 1 - i, Alpha);
  for (int32_t i = 0; i < Depth && i < w; ++i)
    for (int32_t y = 0; y < h; ++y) a->SetPixel8(i, y, Alpha), a->SetPixel8(w - 1 - i, y, Alpha);
}

void InnerFrame(TImgView& View, const TOptionsInfo& O) {
  View.SetBackground(O.InFFC);
  TIEBitmap* b = View.GetIEBitmap();
  // Lines and the blend are drawn in colour.
  if (b->PixelFormat() != TIEPixelFormat::ie24RGB) b->SetPixelFormat(TIEPixelFormat::ie24RGB);
  const TRGB line = ColorToTRGB(O.InFC);
  // Insets grow with n: past half the shorter side no more lines are drawn.
  const int64_t last = std::min<int64_t>(int64_t{O.InFD} + O.InFW, (std::min(b->Width(), b->Height()) + 1) / 2);
  for (int64_t a = std::max<int64_t>(O.InFD, 0); a < last; ++a) Outline(b, static_cast<int32_t>(a), line);
  if (O.InFO > 0) {
    AlphaBand(b, O.InFD, uint8_t(std::clamp<int64_t>(Round((100.0 - O.InFO) / 100 * 255), 0, 255)));
    View.RemoveAlphaChannel(true);
  }
}

void Frame(TImgView& View, int32_t Width, TColor Colour) {
  View.SetBackground(Colour);
  const TIEBitmap* b = View.GetIEBitmap();
  // A frame past any size the bitmap takes is refused by it, not wrapped.
  auto side = [&](int32_t S) { return static_cast<int32_t>(std::min<int64_t>(S + 2 * int64_t{Width}, INT32_MAX)); };
  View.GetImageProc()->ImageResize(side(b->Width()), side(b->Height()), 1, 1);
}

}  // namespace

void DrawBorder(TImgView& View, const TOptionsInfo& O) {
  const TColor saved = View.Background();
  if (O.InFrame) Guarded([&] { InnerFrame(View, O); });
  // The frame next to the picture first, the outer one last.
  if (O.Frame3 && O.F3W > 0) Guarded([&] { Frame(View, O.F3W, O.F3C); });
  if (O.Frame2 && O.F2W > 0) Guarded([&] { Frame(View, O.F2W, O.F2C); });
  if (O.Frame1 && O.F1W > 0) Guarded([&] { Frame(View, O.F1W, O.F1C); });
  if (O.BorderShadow)
    Guarded([&] {
      View.SetBackground(O.ShadowBK);
      // Always downward; the sign of the depth picks the side.
      const auto down = static_cast<int32_t>(std::min<int64_t>(std::abs(int64_t{O.DepthEdit}), INT32_MAX));
      View.GetImageProc()->AddSoftShadow(double(Round(O.RadiusEdit)), O.DepthEdit, down, true, O.ShadowColor,
                                         kShadowIntensity, false);
    });
  Guarded([&] {
    if (View.GetIEBitmap()->HasAlphaChannel()) View.RemoveAlphaChannel(true);
  });
  Guarded([&] {
    View.SetBackground(saved);
    View.Update();
  });
}

void AddBorder(TImgView& View, const TOptionsInfo& O) {
  Guarded([&] {
    if (!View.IsEmpty()) DrawBorder(View, O);
  });
}
