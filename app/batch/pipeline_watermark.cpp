// The watermark step of the advanced options: a picture file placed at one
// of seven positions plus an offset, with a colour key or its own alpha, a
// rounded outline, a shadow and an opacity, composed through layers.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/batch/pipeline.h"
#include "app/settings/commonclass.h"
#include "app/settings/guarded.h"
#include "app/settings/marloutils.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/pixels/iedefs.h"
#include "imaging/model/processing/imgproc.h"
#include "imaging/views/view/imgview.h"
#include "platform/gui/gdi.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/strings.h"

namespace {

// The area outside a rounded outline; it becomes transparent.
constexpr TColor kOutsideKey = RGB(1, 11, 111);

int32_t ShadowMargin(bool Shadow) { return Shadow ? 3 : 0; }

// Layer operations through a processing component of their own.
void WithProc(TIEBitmap* B, const std::function<void(TImgProc&)>& Fn) {
  TImgProc proc(nullptr);
  proc.SetAutoUndo(false);
  proc.SetAttachedBitmap(B);
  Fn(proc);
}

// The watermark on the key colour K, cut to a rounded outline when Round.
void KeyedCopy(TIEBitmap* Layer, TIEBitmap* Water, TRGB K, bool Round) {
  const int32_t ww = Water->Width(), wh = Water->Height();
  for (int32_t y = 0; y < Layer->Height(); ++y)
    for (int32_t x = 0; x < Layer->Width(); ++x) *Layer->PixelRGB(x, y) = K;
  HRGN clip = Round ? CreateRoundRectRgn(0, 0, ww + 1, wh + 1, 5, 5) : nullptr;
  auto freeClip = ScopeExit([clip] {
    if (clip != nullptr) DeleteObject(clip);
  });
  for (int32_t y = 0; y < wh; ++y)
    for (int32_t x = 0; x < ww; ++x)
      if (clip == nullptr || PtInRegion(clip, x, y)) *Layer->PixelRGB(x, y) = *Water->PixelRGB(x, y);
}

// The layer of the box: the watermark with its own alpha, or keyed.
void PrepareLayer(TIEBitmap* Layer, const TIEBitmap& Water, const TOptionsInfo& O) {
  TIEBitmap water;
  water.Assign(const_cast<TIEBitmap*>(&Water));
  if (water.PixelFormat() != TIEPixelFormat::ie24RGB) water.SetPixelFormat(TIEPixelFormat::ie24RGB);
  const int32_t s = ShadowMargin(O.WaterShadow);
  if (water.HasAlphaChannel()) {
    Layer->Assign(&water);
  } else {
    Layer->Allocate(water.Width() + s, water.Height() + s, TIEPixelFormat::ie24RGB);
    const TRGB k =
        O.WaterBackground ? ColorToTRGB(kOutsideKey) : *water.PixelRGB(water.Width() - 1, water.Height() - 1);
    KeyedCopy(Layer, &water, k, O.WaterBackground && O.WaterRound);
    WithProc(Layer, [&](TImgProc& p) { p.SetTransparentColors(k, k, 0); });
  }
  if (O.WaterShadow) WithProc(Layer, [](TImgProc& p) { p.AddSoftShadow(1, 1, 1, false, clBlack, 100, false); });
}

int32_t Opacity(const TOptionsInfo& O) {
  return static_cast<int32_t>(std::clamp<int64_t>(Round(O.WaterTrans * 255 / 100.0), 0, 255));
}

// The box on a picture without alpha: the part under it is composed in the
// scratch view and copied back; the picture keeps its place and size.
void DrawWatermark(TImgView& Img, TPipelineState& State, const TOptionsInfo& O) {
  TIEBitmap* image = Img.GetIEBitmap();
  const TIEBitmap& water = State.WaterImage();
  const int32_t s = ShadowMargin(O.WaterShadow);
  const int32_t bw = water.Width() + s, bh = water.Height() + s;
  const TPoint at = PlaceOverlay(image->Width(), image->Height(), bw, bh, O.WaterPosition, O.WaterX, O.WaterY);
  const int32_t x0 = std::max(0, at.X), y0 = std::max(0, at.Y);
  const int32_t x1 = std::min<int64_t>(image->Width(), int64_t{at.X} + bw);
  const int32_t y1 = std::min<int64_t>(image->Height(), int64_t{at.Y} + bh);
  if (water.Width() <= 0 || x1 <= x0 || y1 <= y0) return;
  // The part is composed in colour: a gray or palette picture is widened.
  if (image->PixelFormat() != TIEPixelFormat::ie24RGB) image->SetPixelFormat(TIEPixelFormat::ie24RGB);
  TImgView& scratch = State.Scratch();
  auto clear = ScopeExit([&] {
    scratch.SetEnableAlphaChannel(false);
    scratch.SetSyncLayerExtent(true);
    while (scratch.GetLayerCount() > 1) scratch.RemoveLayer(scratch.GetLayerCount() - 1);
    scratch.ClearImage();
  });
  scratch.SetEnableAlphaChannel(true);
  scratch.SetSyncLayerExtent(false);
  TIEBitmap* part = scratch.GetIEBitmap();
  part->Allocate(x1 - x0, y1 - y0, TIEPixelFormat::ie24RGB);
  image->CopyRectTo(part, x0, y0, 0, 0, x1 - x0, y1 - y0);
  // Only the visible part of the box goes on the layer, at the part's origin.
  TIEBitmap box;
  PrepareLayer(&box, water, O);
  const int32_t layer = scratch.AddLayer();
  TIEBitmap* top = scratch.GetLayer(layer)->Bitmap;
  top->Allocate(x1 - x0, y1 - y0, TIEPixelFormat::ie24RGB);
  box.CopyRectTo(top, x0 - at.X, y0 - at.Y, 0, 0, x1 - x0, y1 - y0);
  if (box.HasAlphaChannel()) {
    top->AlphaChannel()->Fill(0);
    box.MergeAlphaRectTo(top, x0 - at.X, y0 - at.Y, 0, 0, x1 - x0, y1 - y0);
  }
  scratch.GetLayer(layer)->Transparency = Opacity(O);
  scratch.MergeLayers(0, layer, true);
  scratch.GetIEBitmap()->CopyRectTo(image, 0, 0, x0, y0, x1 - x0, y1 - y0);
  Img.Update();
}

// The box on a picture with alpha: merged as a layer of the working view;
// what reached outside is cut back to the picture's frame.
void DrawWatermarkAlpha(TImgView& Img, TPipelineState& State, const TOptionsInfo& O) {
  const TIEBitmap& water = State.WaterImage();
  if (water.Width() <= 0) return;
  const int32_t w = Img.GetIEBitmap()->Width(), h = Img.GetIEBitmap()->Height();
  const int32_t s = ShadowMargin(O.WaterShadow);
  const int32_t bw = water.Width() + s, bh = water.Height() + s;
  const TPoint at = PlaceOverlay(w, h, bw, bh, O.WaterPosition, O.WaterX, O.WaterY);
  Img.SetEnableAlphaChannel(true);
  Img.SetSyncLayerExtent(false);
  auto restore = ScopeExit([&] {
    Img.SetEnableAlphaChannel(false);
    Img.SetSyncLayerExtent(true);
  });
  const int32_t layer = Img.AddLayer();
  TIELayer* l = Img.GetLayer(layer);
  PrepareLayer(l->Bitmap, water, O);
  l->PosX = at.X;
  l->PosY = at.Y;
  l->Transparency = Opacity(O);
  Img.MergeLayers(0, layer, true);
  if (at.X < 0 || at.Y < 0 || int64_t{at.X} + bw > w || int64_t{at.Y} + bh > h)
    CropToRect(Img, TCropRect{std::max(0, -at.X), std::max(0, -at.Y), w, h});
}

}  // namespace

TPipelineState::TPipelineState() = default;
TPipelineState::~TPipelineState() = default;

TImgView& TPipelineState::Scratch() {
  if (!FScratch) {
    FScratch = std::make_unique<TImgView>(nullptr);
    FScratch->SetVisible(false);
    FScratch->SetLegacyBitmap(false);
    FScratch->GetImageProc()->SetAutoUndo(false);
    FScratch->SelectionBase = TIESelectionBase::iesbBitmap;
  }
  return *FScratch;
}

TIEBitmap& TPipelineState::WaterImage() {
  if (!FWaterImage) FWaterImage = std::make_unique<TIEBitmap>();
  return *FWaterImage;
}

TPoint PlaceOverlay(int32_t W, int32_t H, int32_t BoxWidth, int32_t BoxHeight, int32_t Position, int32_t OffsetX,
                    int32_t OffsetY) {
  const int32_t middle = W / 2 - BoxWidth / 2, right = W - BoxWidth, bottom = H - BoxHeight;
  TPoint p{0, 0};
  switch (Position) {
    case 1: p = {middle, 0}; break;
    case 2: p = {right, 0}; break;
    case 3: p = {middle, H / 2 - BoxHeight / 2}; break;
    case 4: p = {0, bottom}; break;
    case 5: p = {middle, bottom}; break;
    case 6: p = {right, bottom}; break;
    default: break;
  }
  return {p.X + OffsetX, p.Y + OffsetY};
}

void LoadWatermarkImage(TPipelineState& State, const String& FileName) {
  Guarded([&] {
    // A missing or unreadable file keeps the picture of the files before.
    if (!FastFileExists(FileName)) return;
    TImgView& scratch = State.Scratch();
    auto clear = ScopeExit([&] { scratch.ClearImage(); });
    TImgIO* io = scratch.GetImageIO();
    io->Params().JPEGAdjustOrientation = true;
    io->Params().TIFFAdjustOrientation = true;
    scratch.SetEnableAlphaChannel(true);
    io->LoadFromFileByContent(FileName);
    if (io->AbortFlag || scratch.GetIEBitmap()->Width() <= 0) return;
    TIEBitmap& water = State.WaterImage();
    water.RemoveAlphaChannel();
    water.Assign(scratch.GetIEBitmap());
    // An alpha channel the view made for a picture without one is opaque
    // everywhere: such a picture is keyed by its colour.
    if (water.HasAlphaChannel()) {
      water.AlphaChannel()->SyncFull();
      if (water.AlphaChannel()->Full()) water.RemoveAlphaChannel();
    }
  });
}

void AddWatermark(TImgView& Img, TPipelineState& State, const TOptionsInfo& O) {
  LoadWatermarkImage(State, UTF16ToUTF8(O.ImageFilename));
  Guarded([&] {
    if (Img.GetIEBitmap()->HasAlphaChannel())
      DrawWatermarkAlpha(Img, State, O);
    else
      DrawWatermark(Img, State, O);
  });
}
