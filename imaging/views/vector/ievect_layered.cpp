// Drawing all objects: directly on the target, or each through a scratch
// layer with an alpha channel that is blended onto the target. The layer
// gives opacity, soft shadows, shapes filled with the image beneath them and
// (drawn twice as large and scaled down) antialiased edges.
#include <algorithm>
#include <cmath>

#include "imaging/model/containers/ierenderfiltered.h"
#include "imaging/model/processing/iefilters.h"
#include "imaging/views/vector/ievect_draw.h"
#include "platform/gui/gdi.h"
#include "platform/gui/graphics.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/strings.h"

namespace {
// Compares the extension after the last dot, without regard to case; no name, or a name without a
// dot, gives false.
bool HasAlphaExtension(const std::optional<String>& Name) {
  if (!Name) return false;
  const size_t dot = Name->rfind('.');
  if (dot == String::npos) return false;
  const String ext = UpperCase(Name->substr(dot));
  return ext == ".PNG" || ext == ".GIF" || ext == ".WMF" || ext == ".EMF";
}

bool IsClearMemo(const TIEVectObject& O) { return O.Kind == vokMemo && O.BrushStyle == TBrushStyle::bsClear; }

// Shapes whose edges gain from drawing at twice the size.
bool Supersampled(const TIEVectObject& O) {
  switch (O.Kind) {
    case vokEllipse:
    case vokArc:
    case vokLine:
    case vokLabelLine:
    case vokText:
    case vokRuler:
    case vokAngle: return true;
    // A box is supersampled only when it has no image fill and its NameText is exactly "Round".
    case vokBox: return !O.ImageFill && O.NameText && *O.NameText == "Round";
    case vokPolyline: return !O.ImageFill;
    default: return false;
  }
}
}  // namespace

// The base view paints first, and if the view does not survive that, nothing else is touched.
// HideObjects skips the objects, but CoverDrawnAreas still runs.
void TImgVect::PaintBackBuffer(TBitmap* ABitmap, std::vector<uint8_t*>& Rows, const TRect& ClipRect) {
  if (!Survives([&] { TImgView::PaintBackBuffer(ABitmap, Rows, ClipRect); })) return;
  if (!HideObjects) DrawLayer(ABitmap);
  CoverDrawnAreas(ClipRect);
}

// Grips are drawn after the objects so they lie above them; polyline points follow only while
// polylines are being edited.
void TImgVect::DrawLayer(TBitmap* Target) {
  DrawObjects(GetIEBitmap(), false, -1, FObjAntialias, Target);
  TCanvas* canvas = Target->Canvas();
  DrawSelectionGrips(canvas);
  if (VectInteract.Contains(TIEVectInteractItem::viEditPolyline)) DrawPolylinePoints(canvas);
}

// A Handle of -1 draws every object and any other handle draws only that one, in FZOrder, so later
// objects cover earlier ones. BitmapCoords false means view coordinates.
void TImgVect::DrawObjects(TIEBitmap* Source, bool BitmapCoords, hobj Handle, bool Antialias, TBitmap* Target) {
  // Layered drawing that is turned off, or an empty object list, falls back to direct drawing.
  if (!FLayeredDrawing || FObjects.empty()) return DrawObjectsDirect(BitmapCoords, Handle, Target);
  // Layers are blended onto a 24-bit target, so other formats are converted first.
  if (Target->PixelFormat() != TPixelFormat::pf24bit) Target->SetPixelFormat(TPixelFormat::pf24bit);
  for (hobj h : FZOrder)
    if (Handle == -1 || h == Handle)
      DrawObjectLayered(Source, FObjects[static_cast<size_t>(h)], h, Antialias, !BitmapCoords, Target);
}

void TImgVect::DrawObjectsDirect(bool BitmapCoords, hobj Handle, TBitmap* Target) {
  for (hobj h : FZOrder)
    if (Handle == -1 || h == Handle)
      DrawObject(FObjects[static_cast<size_t>(h)], h, false, false, 1, nullptr, !BitmapCoords, !BitmapCoords, Target);
}

// Two passes are needed only for a shadowed clear memo, or for a shadowed bitmap that is fully
// opaque, has a pool image, is not being dragged, and is image-filled or named with one of the
// alpha-capable extensions. The first pass draws the shadow and the second draws the object over
// the target.
int32_t TImgVect::PassCount(const TIEVectObject& O) const {
  if (!O.Shadow.Enabled) return 1;
  if (IsClearMemo(O)) return 2;
  const bool alphaImage = O.ImageFill || HasAlphaExtension(O.NameText);
  return O.Kind == vokBitmap && O.Opacity == 255 && PoolImage(O.BitmapIndex) != nullptr && !Dragging && alphaImage ? 2
                                                                                                                   : 1;
}

void TImgVect::DrawObjectLayered(TIEBitmap* Source, TIEVectObject& O, hobj Handle, bool Antialias, bool ToView,
                                 TBitmap* Target) {
  // Supersampled shapes use FLayer1 at twice the target size; all other objects use FLayer2 at the
  // target size.
  const int32_t scale = Antialias && Supersampled(O) ? 2 : 1;
  TIEBitmap* layer = scale == 2 ? FLayer1.get() : FLayer2.get();
  const int32_t passes = PassCount(O);
  const bool clearMemoOnly = IsClearMemo(O) && !O.Shadow.Enabled;
  for (int32_t pass = 1; pass <= passes; ++pass) {
    // With two passes the layer is reallocated for each pass.
    PrepareLayer(layer, Target->Width() * scale, Target->Height() * scale, passes == 2);
    TIEBitmap* alpha = layer->AlphaChannel();
    // A pass over the target starts the layer as a copy of the target, with alpha at the object's
    // opacity. Such a pass is used for the second pass and for a clear memo without a shadow.
    const bool overTarget = clearMemoOnly || pass == 2;
    if (overTarget) {
      alpha->Fill(std::clamp(O.Opacity, 0, 255));
      layer->GetTBitmap()->Canvas()->Draw(0, 0, Target);
    } else {
      // Otherwise the layer holds the pen colour (its low 24 bits) and any image fill, with alpha
      // 0, so only what the mask pass paints into alpha will show.
      layer->Fill(O.PenColor & 0xFFFFFF);
      if (O.ImageFill) FillImageFill(Source, O, layer, scale, ToView);
      alpha->Fill(0);
    }
    // The scope guard clears the flag on every exit, the early return included.
    FFirstOfTwoPasses = passes == 2 && pass == 1;
    auto endPass = ScopeExit([&] { FFirstOfTwoPasses = false; });
    // A false result from DrawObject ends all passes without blending.
    if (!DrawObject(O, Handle, Antialias, false, scale, layer, ToView, ToView, layer->GetTBitmap())) return;
    if (!overTarget && O.Kind != vokBitmap) DrawMaskPass(O, Handle, Antialias, scale, layer, ToView);
    TRect area = LayerArea(O, layer);
    // Only the first pass draws the shadow, and the blended area grows by the shadow's margin.
    if (pass == 1 && O.Shadow.Enabled && !clearMemoOnly) area = DrawShadow(O, layer, scale, passes, area);
    BlendLayer(layer, area, scale, Target);
  }
}

// A layer of the right size that already has alpha is reused unless Recreate is set. Otherwise it
// becomes 24-bit RGB with an 8-bit gray alpha channel of the same size.
void TImgVect::PrepareLayer(TIEBitmap* Layer, int32_t Width, int32_t Height, bool Recreate) {
  if (!Recreate && Layer->Width() == Width && Layer->Height() == Height && Layer->HasAlphaChannel()) return;
  Layer->SetLocation(TIELocation::ieTBitmap);
  Layer->Allocate(Width, Height, TIEPixelFormat::ie24RGB);
  TIEBitmap* alpha = Layer->AlphaChannel();
  alpha->SetLocation(TIELocation::ieTBitmap);
  alpha->Allocate(Width, Height, TIEPixelFormat::ie8g);
}

// The part of the image under the object, at the object's place in the layer.
void TImgVect::FillImageFill(TIEBitmap* Source, TIEVectObject& O, TIEBitmap* Layer, int32_t Scale, bool ToView) {
  if (Source == nullptr || Source->IsEmpty()) return;
  // The object box is clipped to the source. Corners are inclusive, hence the + 1: X1 = 10 and X2
  // = 49 copy 40 columns.
  const int32_t x1 = std::max(std::min(O.X1, O.X2), 0), y1 = std::max(std::min(O.Y1, O.Y2), 0);
  const int32_t x2 = std::min(std::max(O.X1, O.X2) + 1, Source->Width());
  const int32_t y2 = std::min(std::max(O.Y1, O.Y2) + 1, Source->Height());
  if (x2 <= x1 || y2 <= y1) return;
  // The clipped rectangle is mapped into layer coordinates, with the scale applied.
  const int32_t dx = MapX(x1, ToView, Scale), dy = MapY(y1, ToView, Scale);
  const int32_t dw = MapX(x2, ToView, Scale) - dx, dh = MapY(y2, ToView, Scale) - dy;
  if (dw <= 0 || dh <= 0) return;
  TIEBitmap part;
  part.Allocate(x2 - x1, y2 - y1, Source->PixelFormat());
  Source->CopyRectTo(&part, x1, y1, 0, 0, x2 - x1, y2 - y1);
  // EndShape 2 blurs the copied part before stretching, for 24-bit RGB only.
  if (O.EndShape == 2 && part.PixelFormat() == TIEPixelFormat::ie24RGB) GaussianBlur(&part, nullptr, {}, 3.2);
  StretchRectTo(&part, Layer, dx, dy, dw, dh, 0, 0, part.Width(), part.Height(), ZoomFilter(), 255);
}

// The object again into the alpha channel, every colour the gray of its
// opacity.
void TImgVect::DrawMaskPass(TIEVectObject& O, hobj Handle, bool Antialias, int32_t Scale, TIEBitmap* Layer,
                            bool ToView) {
  // The four colours are saved, and the scope guard restores them on every exit, so the mask pass
  // leaves the object as it was.
  const TColor saved[4] = {O.PenColor, O.BrushColor, static_cast<TColor>(O.LabelBackColor), O.BorderColor};
  auto restore = ScopeExit([&] {
    O.PenColor = saved[0], O.BrushColor = saved[1], O.LabelBackColor = static_cast<int32_t>(saved[2]);
    O.BorderColor = saved[3];
  });
  const auto level = static_cast<uint8_t>(std::clamp(O.Opacity, 0, 255));
  // An opacity of 128 gives gray 128, so every pixel of the object becomes half transparent when
  // blended.
  const TColor gray = static_cast<TColor>(PALETTERGB(level, level, level));
  O.PenColor = O.BrushColor = O.BorderColor = gray;
  O.LabelBackColor = static_cast<int32_t>(gray);
  DrawObject(O, Handle, Antialias, true, Scale, Layer, ToView, ToView, Layer->AlphaChannel()->GetTBitmap());
}

// The area is the PaintBox, ordered and grown by PaintMargin, then clamped to inclusive layer
// pixels.
TRect TImgVect::LayerArea(const TIEVectObject& O, TIEBitmap* Layer) const {
  const TRect& b = O.PaintBox;
  const int32_t m = O.PaintMargin;
  TRect r{std::min(b.Left, b.Right) - m, std::min(b.Top, b.Bottom) - m, std::max(b.Left, b.Right) + m,
          std::max(b.Top, b.Bottom) + m};
  r.Left = std::clamp(r.Left, 0, Layer->Width() - 1), r.Right = std::clamp(r.Right, 0, Layer->Width() - 1);
  r.Top = std::clamp(r.Top, 0, Layer->Height() - 1), r.Bottom = std::clamp(r.Bottom, 0, Layer->Height() - 1);
  return r;
}

// The shadow under the drawn area; the area grows by the margin it needed.
TRect TImgVect::DrawShadow(const TIEVectObject& O, TIEBitmap* Layer, int32_t Scale, int32_t Passes, TRect Area) {
  const TIEVSoftShadow& sh = O.Shadow;
  // The shadow gray is the share of 255 that Intensity leaves: an Intensity of 60 gives 102.
  const auto gray = static_cast<uint8_t>(std::clamp<int64_t>(Round((100 - sh.Intensity) / 100.0 * 255), 0, 255));
  // A bitmap with opacity from 101 to 254 gets the plain rectangle shadow; all other objects go
  // through DrawRectShadowMasked, which is told whether two passes are used.
  const bool plain = O.Kind == vokBitmap && O.Opacity > 100 && O.Opacity < 255;
  // Offsets and radius grow with the layer's scale.
  const int32_t ox = sh.OffsetX * Scale, oy = sh.OffsetY * Scale;
  const double radius = sh.Radius * Scale;
  const int32_t m = plain ? DrawRectShadow(Layer, ox, oy, gray, Area.Left, Area.Top, Area.Right, Area.Bottom, radius)
                          : DrawRectShadowMasked(Layer, ox, oy, Passes == 2, gray, Area.Left, Area.Top, Area.Right,
                                                 Area.Bottom, radius);
  return TRect{std::max(Area.Left - m, 0), std::max(Area.Top - m, 0), std::min(Area.Right + m, Layer->Width() - 1),
               std::min(Area.Bottom + m, Layer->Height() - 1)};
}

// The inclusive area of the layer, through its alpha, onto the target; a
// supersampled layer is scaled down on the way.
void TImgVect::BlendLayer(TIEBitmap* Layer, const TRect& Area, int32_t Scale, TBitmap* Target) {
  // An empty or inverted area has nothing to blend.
  if (Area.Right < Area.Left || Area.Bottom < Area.Top) return;
  int32_t sx = Area.Left, sy = Area.Top, sw = Area.Right - Area.Left + 1, sh = Area.Bottom - Area.Top + 1;
  // The start is rounded down and the end rounded up to multiples of Scale. The area 3 to 8 at
  // scale 2 reads source columns 2 to 9 into 4 target columns starting at 1.
  if (Scale > 1) {
    // Whole target pixels only.
    sx -= sx % Scale, sy -= sy % Scale;
    sw = std::min((Area.Right + Scale) / Scale * Scale, Layer->Width()) - sx;
    sh = std::min((Area.Bottom + Scale) / Scale * Scale, Layer->Height()) - sy;
  }
  const int32_t dx = sx / Scale, dy = sy / Scale;
  // The copy is clipped to the target's size.
  const int32_t dw = std::min(sw / Scale, Target->Width() - dx), dh = std::min(sh / Scale, Target->Height() - dy);
  if (dw <= 0 || dh <= 0) return;
  TIEDestRowTable rows;
  TIEIndexTable cols, rowTable;
  // Lanczos3 reduces a supersampled layer, and no filter is used at 1:1.
  RenderToTBitmap(Layer, Target, rows, cols, rowTable, nullptr, dx, dy, dw, dh, sx, sy, dw * Scale, dh * Scale, true,
                  false, 255, Scale > 1 ? TResampleFilter::rfLanczos3 : TResampleFilter::rfNone, true, 0);
}
