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
  if (O.InFO > 0) AlphaBand(b, O.InFD, uint8_t(std::clamp<int64_t>(Round((100.0 - O.InFO) / 100 * 255), 0, 255)));
  // Without a band a transparent picture still leaves this step over the
  // band's colour, not over the colour of a frame drawn after it.
  if (b->HasAlphaChannel()) View.RemoveAlphaChannel(true);
}

// False when the library refused the larger picture.
bool Frame(TImgView& View, int32_t Width, TColor Colour) {
  View.SetBackground(Colour);
  const TIEBitmap* b = View.GetIEBitmap();
  const int64_t w = b->Width() + 2 * int64_t{Width}, h = b->Height() + 2 * int64_t{Width};
  if (w > INT32_MAX || h > INT32_MAX) return false;
  View.GetImageProc()->ImageResize(int32_t(w), int32_t(h), 1, 1);
  return b->Width() == w && b->Height() == h;
}

// The shadow always falls downward; the sign of the depth picks the side.
// False when the canvas could not grow to hold it.
bool Shadow(TImgView& View, const TOptionsInfo& O) {
  View.SetBackground(O.ShadowBK);
  const TIEBitmap* b = View.GetIEBitmap();
  const int64_t before = int64_t{b->Width()} * b->Height();
  const auto down = static_cast<int32_t>(std::min<int64_t>(std::abs(int64_t{O.DepthEdit}), INT32_MAX));
  View.GetImageProc()->AddSoftShadow(double(Round(O.RadiusEdit)), O.DepthEdit, down, true, O.ShadowColor,
                                     kShadowIntensity, false);
  return int64_t{b->Width()} * b->Height() > before;
}

}  // namespace

bool DrawBorder(TImgView& View, const TOptionsInfo& O) {
  const TColor saved = View.Background();
  bool done = true;
  // Each part runs even when one before it failed.
  auto part = [&](auto&& Fn) {
    bool ok = false;
    if (!Guarded([&] { ok = Fn(); }) || !ok) done = false;
  };
  if (O.InFrame)
    part([&] {
      InnerFrame(View, O);
      return true;
    });
  // The frame next to the picture first, the outer one last.
  if (O.Frame3 && O.F3W > 0) part([&] { return Frame(View, O.F3W, O.F3C); });
  if (O.Frame2 && O.F2W > 0) part([&] { return Frame(View, O.F2W, O.F2C); });
  if (O.Frame1 && O.F1W > 0) part([&] { return Frame(View, O.F1W, O.F1C); });
  if (O.BorderShadow) part([&] { return Shadow(View, O); });
  Guarded([&] {
    if (View.GetIEBitmap()->HasAlphaChannel()) View.RemoveAlphaChannel(true);
  });
  Guarded([&] {
    View.SetBackground(saved);
    View.Update();
  });
  return done;
}

bool AddBorder(TImgView& View, const TOptionsInfo& O) {
  bool done = false;
  Guarded([&] { done = View.IsEmpty() || DrawBorder(View, O); });
  return done;
}
