// Layers of the image view: the list operations, hit tests and grips,
// resizing by grip, merging two layers, and painting layers placed by their
// own position and display size (magnifiers included).
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "imaging/model/containers/ierenderfiltered.h"
#include "imaging/model/containers/ieresample.h"
#include "imaging/model/pixels/ieblend.h"
#include "imaging/views/view/imgview.h"
#include "imaging/views/view/imgview_internal.h"
#include "platform/gui/canvas.h"
#include "platform/rtl/arith.h"

namespace {

// Half the side of a grip square: LayerGripAt accepts points within 4 pixels of a grip on each
// axis, and DrawLayerFrame draws each grip over the same area.
constexpr int32_t kLayerGripHalf = 4;

// Rounds before clamping, so 255.6 becomes 255 and -0.4 becomes 0.
uint8_t ClampByte(double V) { return static_cast<uint8_t>(std::clamp<double>(Round(V), 0, 255)); }

// A 24-bit bitmap of the layer at its display size: the layer's own bitmap
// when it is one already, else a resampled or converted copy in Holder (the
// layer's bitmap is left as it was).
TIEBitmap* MergeSource(TIELayer& Layer, TResampleFilter Filter, std::unique_ptr<TIEBitmap>& Holder) {
  TIEBitmap* b = Layer.Bitmap;
  // True when the layer is shown at a size other than its bitmap's size, as with a 200x100 bitmap
  // shown at 100x50.
  const bool resized = Layer.DisplayWidth() != b->Width() || Layer.DisplayHeight() != b->Height();
  // The layer's own bitmap goes back without a copy, so callers must only read from it.
  if (!resized && b->PixelFormat() == TIEPixelFormat::ie24RGB) return b;
  Holder = std::make_unique<TIEBitmap>();
  if (resized) {
    // The resampler greys the transparent pixels of its source: it reads a
    // copy, so the layer keeps its bitmap.
    TIEBitmap copy;
    TIEBitmap* source = b;
    // Only a source with an alpha channel is copied before resampling. A source without one is
    // read directly.
    if (b->HasAlphaChannel()) {
      copy.Assign(b);
      source = &copy;
    }
    // Holder is sized to the display size in the source's format, and the resampler writes into
    // it.
    Holder->Allocate(Layer.DisplayWidth(), Layer.DisplayHeight(), b->PixelFormat());
    ResampleBitmap(source, Holder.get(), Filter);
  } else {
    Holder->Assign(b);
  }
  // Conversion comes after resampling, so the resampler works in the layer's own format.
  if (Holder->PixelFormat() != TIEPixelFormat::ie24RGB) Holder->ConvertFormat(TIEPixelFormat::ie24RGB);
  return Holder.get();
}

// One layer as placed on the merge canvas: its 24-bit bitmap, its offset after MergeLayers shifts
// the origin, and its Transparency, which caps its opacity.
struct TMergeSide {
  TIEBitmap* Bitmap;
  int32_t X, Y, Transparency;
  // The test is half-open, so a side at X=10 with width 5 covers canvas columns 10 to 14.
  bool Contains(int32_t DX, int32_t DY) const {
    return DX >= X && DY >= Y && DX < X + Bitmap->Width() && DY < Y + Bitmap->Height();
  }
  // Maps canvas coordinates to bitmap coordinates. Callers test Contains first.
  TRGB Colour(int32_t DX, int32_t DY) const { return *Bitmap->PixelRGB(DX - X, DY - Y); }
  // min(alpha, Transparency); no alpha channel counts 255.
  int32_t Opacity(int32_t DX, int32_t DY) const {
    const int32_t a = Bitmap->HasAlphaChannel() ? Bitmap->AlphaChannel()->GetPixel8(DX - X, DY - Y) : 255;
    return std::min(a, Transparency);
  }
};

// Upper over lower with the upper's blend and both opacities; the result's
// alpha is their union.
void MergePixel(const TMergeSide& Lower, const TMergeSide& Upper, int32_t X, int32_t Y, TIEBlendOperation Op, TRGB& Out,
                uint8_t& Alpha) {
  // f and g are the lower and upper opacities, from 0 to 255.
  const double f = Lower.Opacity(X, Y), g = Upper.Opacity(X, Y);
  // The upper layer weighs j, the lower weighs what the upper leaves uncovered, and l is the
  // combined coverage. For example, g=128 and f=255 give j≈0.502, k≈0.498 and l=1.
  const double j = g / 255, k = (1 - j) * f / 255, l = j + k;
  const TRGB lower = Lower.Colour(X, Y);
  TRGB c = lower;
  // c starts as the lower colour and is passed to IEBlendPixel with the upper colour, so
  // afterwards it holds the blend, not a plain overlay.
  IEBlendPixel(Upper.Colour(X, Y), c, Op);
  Out = c;
  // When both sides are fully transparent, l is 0. The weighted average is then skipped, and the
  // pixel keeps the blended colour with alpha 0.
  if (l != 0) {
    Out.r = ClampByte((c.r * j + lower.r * k) / l);
    Out.g = ClampByte((c.g * j + lower.g * k) / l);
    Out.b = ClampByte((c.b * j + lower.b * k) / l);
  }
  // In the example, l=1 gives alpha 255. The blended colour and the lower colour are mixed about
  // half and half.
  Alpha = ClampByte(l * 255);
}

void MergeInto(TIEBitmap* Dest, const TMergeSide& Lower, const TMergeSide& Upper, TIEBlendOperation Op,
               TColor Background) {
  // The canvas runs from 0 to the farthest right and bottom edges. A lower side at (0,0) sized
  // 100x80 and an upper side at (50,20) sized 100x100 give 150x120.
  const int32_t w = std::max(Lower.X + Lower.Bitmap->Width(), Upper.X + Upper.Bitmap->Width());
  const int32_t h = std::max(Lower.Y + Lower.Bitmap->Height(), Upper.Y + Upper.Bitmap->Height());
  Dest->Allocate(w, h, TIEPixelFormat::ie24RGB);
  TIEBitmap* alpha = Dest->AlphaChannel();
  // The alpha channel is marked not full before the loop writes a value for every pixel.
  alpha->SetFull(false);
  const TRGB back = ColorToTRGB(Background);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const bool inLower = Lower.Contains(x, y), inUpper = Upper.Contains(x, y);
      // Pixels covered by neither side get the background colour at alpha 0.
      TRGB c = back;
      uint8_t a = 0;
      if (inLower && inUpper) {
        MergePixel(Lower, Upper, x, y, Op, c, a);
      } else if (inLower || inUpper) {
        // Where only one side covers a pixel, its colour and opacity are taken as they are, with
        // no blend.
        const TMergeSide& s = inLower ? Lower : Upper;
        c = s.Colour(x, y);
        a = static_cast<uint8_t>(s.Opacity(x, y));
      }
      *Dest->PixelRGB(x, y) = c;
      alpha->SetPixel8(x, y, a);
    }
  }
  alpha->SyncFull();
  // If every pixel came out opaque, the alpha channel is dropped and the result is a plain 24-bit
  // bitmap.
  if (alpha->Full()) Dest->RemoveAlphaChannel();
}

// The alpha channel of a round lens: opaque inside the ellipse over the
// whole bitmap, transparent outside, as the platform rasteriser draws it.
void DrawLensAlpha(TIEBitmap* B) {
  const int32_t w = B->Width(), h = B->Height();
  TBitmap shape;
  shape.SetPixelFormat(TPixelFormat::pf24bit);
  shape.SetSize(w, h);
  TCanvas* c = shape.Canvas();
  // A black background becomes alpha 0, and the white filled ellipse becomes alpha 255.
  c->Brush()->SetColor(clBlack);
  c->FillRect(TRect{0, 0, w, h});
  c->Pen()->SetColor(clWhite);
  c->Brush()->SetColor(clWhite);
  c->Ellipse(0, 0, w, h);
  TIEBitmap* alpha = B->AlphaChannel();
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = shape.ScanLine(y);
    // Takes the first byte of each 3-byte pixel. Only black and white are drawn, so that byte
    // stands for the whole pixel.
    for (int32_t x = 0; x < w; ++x) alpha->SetPixel8(x, y, row[x * 3]);
  }
  alpha->SyncFull();
}

}  // namespace

// ---- The layer record ------------------------------------------------------------------------

int32_t TIELayer::ClientToLayerX(int32_t X) const {
  // Removes the layer's screen offset (PosX times the zoom), then converts the rest from screen to
  // bitmap units.
  const int32_t bx = Owner->ScreenToBitmapX(X - Trunc(PosX * Owner->ZoomFactor));
  // Scales from display size to bitmap size. A 200-pixel bitmap shown 100 wide maps 30 to 60. The
  // max guards against a display width of 0.
  return static_cast<int32_t>(Trunc(static_cast<double>(bx) * Bitmap->Width() / std::max(DisplayWidth(), 1)));
}

int32_t TIELayer::ClientToLayerY(int32_t Y) const {
  const int32_t by = Owner->ScreenToBitmapY(Y - Trunc(PosY * Owner->ZoomFactor));
  return static_cast<int32_t>(Trunc(static_cast<double>(by) * Bitmap->Height() / std::max(DisplayHeight(), 1)));
}

// ---- The list --------------------------------------------------------------------------------

void TImgView::SetCurrentLayer(int32_t Index) {
  // Out-of-range indices and the index already current are ignored, so nothing is notified or
  // repainted.
  if (Index < 0 || Index >= GetLayerCount() || Index == CurrentLayer) return;
  // Stores the view's working Bitmap back into the outgoing layer, so anything done through Bitmap
  // stays with that layer.
  if (TIELayer* current = CurrentLayerObject()) current->Bitmap = Bitmap;
  CurrentLayer = Index;
  Bitmap = Layers[static_cast<size_t>(Index)]->Bitmap;
  // LegacyTBitmap is set only for a bitmap stored as a TBitmap. Otherwise it is cleared.
  LegacyTBitmap = Bitmap->Location() == TIELocation::ieTBitmap ? Bitmap->GetTBitmap() : nullptr;
  CallBitmapChangeListeners();
  // When the notify call reports false, the repaint is skipped.
  if (!DoLayerNotify(Index, 0)) return;
  Update();
}

int32_t TImgView::AddLayer() {
  // The new layer goes on top of the stack, the highest index.
  Layers.push_back(std::make_unique<TIELayer>(this, Bitmap, false));
  const int32_t index = GetLayerCount() - 1;
  // If Survives reports false, the index is returned without filling or repainting.
  if (!Survives([&] { SetCurrentLayer(index); })) return index;
  // Runs after the switch, so it fills the new layer's bitmap, which Bitmap now points to.
  FillWithBackground();
  Update();
  return index;
}

void TImgView::RemoveLayer(int32_t Index) {
  // The last remaining layer is never removed, and bad indices are ignored.
  if (GetLayerCount() < 2 || Index < 0 || Index >= GetLayerCount()) return;
  if (TIELayer* current = CurrentLayerObject()) current->Bitmap = Bitmap;
  const int32_t current = CurrentLayer;
  Layers.erase(Layers.begin() + Index);
  // Removing a layer above the current one leaves the current index valid, so only a repaint is
  // needed.
  if (Index > current) {
    Update();
    return;
  }
  // Removing the current layer selects the one now at its index, or the last one. With 3 layers
  // and layer 2 current, removing layer 2 selects layer 1. Removing a lower layer moves the
  // current index down by one.
  const int32_t next = Index == current ? std::min(Index, GetLayerCount() - 1) : current - 1;
  // Setting -1 gets past SetCurrentLayer's same-index check. Without it, the view could keep
  // pointing at the removed layer's bitmap.
  CurrentLayer = -1;
  SetCurrentLayer(next);
}

void TImgView::MergeLayers(int32_t A, int32_t B, bool RemoveUpper) {
  const int32_t count = GetLayerCount();
  if (A == B || A < 0 || B < 0 || A >= count || B >= count) return;
  if (TIELayer* current = CurrentLayerObject()) current->Bitmap = Bitmap;
  // Order is by index, not argument order. A higher index is painted above a lower one, and
  // LayerAt tests it first.
  const int32_t lowerIndex = std::min(A, B), upperIndex = std::max(A, B);
  TIELayer& lower = *Layers[static_cast<size_t>(lowerIndex)];
  TIELayer& upper = *Layers[static_cast<size_t>(upperIndex)];
  // MergeInto reallocates this layer's bitmap to the merged canvas.
  auto merged = std::make_unique<TIELayer>(this, Layers[static_cast<size_t>(A)]->Bitmap, false);
  {
    // The holders own any resampled or converted copies, and the block frees them once the merge
    // is written.
    std::unique_ptr<TIEBitmap> lowerHold, upperHold;
    TMergeSide l{MergeSource(lower, FZoomFilter, lowerHold), lower.PosX, lower.PosY, lower.Transparency};
    TMergeSide u{MergeSource(upper, FZoomFilter, upperHold), upper.PosX, upper.PosY, upper.Transparency};
    // Including 0 keeps the image origin in the canvas. Sides at x=-10 and x=5 give sx=-10, so
    // they land at 0 and 15.
    const int32_t sx = std::min({l.X, u.X, 0}), sy = std::min({l.Y, u.Y, 0});
    l.X -= sx, u.X -= sx, l.Y -= sy, u.Y -= sy;
    // Only the upper layer's blend operation is applied.
    MergeInto(merged->Bitmap, l, u, upper.BlendOperation, Background());
  }
  merged->Locked = lower.Locked;
  merged->Framed = lower.Framed;
  // The view drops its pointers before the old layer records are destroyed, and -1 gets past
  // SetCurrentLayer's same-index check.
  CurrentLayer = -1;
  Bitmap = nullptr;
  LegacyTBitmap = nullptr;
  // The upper layer is erased first. Its index is above lowerIndex, so lowerIndex still names the
  // lower layer.
  if (RemoveUpper) Layers.erase(Layers.begin() + upperIndex);
  Layers[static_cast<size_t>(lowerIndex)] = std::move(merged);
  SetCurrentLayer(lowerIndex);
}

void TImgView::SetSyncLayerExtent(bool Value) {
  if (Value == SyncLayerExtent) return;
  SyncLayerExtent = Value;
  // Turning the option off only clears the flag. Turning it on syncs the layers and repaints.
  if (!Value) return;
  SyncLayers();
  Update();
}

bool TImgView::DoLayerNotify(int32_t Layer, TIELayerEvent Event) {
  if (!OnLayerNotify) return true;
  // The handler is copied to a local, so the call uses the handler set at entry even if
  // OnLayerNotify changes meanwhile.
  const TIELayerNotify handler = OnLayerNotify;
  return WithOwnSelectionBase([&] { handler(this, Layer, Event); });
}

// ---- Hit tests -------------------------------------------------------------------------------

int32_t TImgView::LayerAt(int32_t X, int32_t Y) {
  // With this option, a hit inside a layer's box is enough, whatever the alpha there.
  const bool anyPixel = SelectionOptions.Contains(TIESelectionOptionsItem::iesoSelectTranspLayers);
  // Searches from the top layer down, so the topmost hit wins.
  for (int32_t i = GetLayerCount() - 1; i >= 0; --i) {
    const TIELayer& layer = *Layers[static_cast<size_t>(i)];
    // The box is inclusive on all four edges here.
    if (X < layer.BoxLeft || X > layer.BoxRight || Y < layer.BoxTop || Y > layer.BoxBottom) continue;
    TIEBitmap* b = layer.Bitmap;
    if (anyPixel || !b->HasAlphaChannel()) return i;
    // Clamping keeps edge hits inside the bitmap. At the inclusive right edge, the mapping can
    // reach Width.
    const int32_t lx = std::clamp(layer.ClientToLayerX(X), 0, std::max(b->Width() - 1, 0));
    const int32_t ly = std::clamp(layer.ClientToLayerY(Y), 0, std::max(b->Height() - 1, 0));
    // A fully transparent pixel lets the search go on to the layers below.
    if (b->AlphaChannel()->GetPixel8(lx, ly) != 0) return i;
  }
  // No layer is under the point.
  return -1;
}

namespace {

// Grip points of a box, in grip order 1 .. 8.
std::array<TPoint, 8> GripPoints(int32_t L, int32_t T, int32_t R, int32_t B) {
  // Corners 1 to 4 run clockwise from top-left, then 5 left-middle, 6 right-middle, 7 top-middle
  // and 8 bottom-middle. Middles use integer division, so L=0 and R=11 give mx=5.
  const int32_t mx = (L + R) / 2, my = (T + B) / 2;
  return {TPoint{L, T},  TPoint{R, T},  TPoint{R, B},  TPoint{L, B},
          TPoint{L, my}, TPoint{R, my}, TPoint{mx, T}, TPoint{mx, B}};
}

}  // namespace

int32_t TImgView::LayerGripAt(int32_t X, int32_t Y) {
  const TIELayer* layer = CurrentLayerObject();
  if (!layer) return 0;
  const auto points = GripPoints(layer->BoxLeft, layer->BoxTop, layer->BoxRight, layer->BoxBottom);
  // On a small box the grips overlap, and the first in grip order wins. The result is 0 when no
  // grip is hit.
  for (size_t i = 0; i < points.size(); ++i)
    if (std::abs(X - points[i].X) <= kLayerGripHalf && std::abs(Y - points[i].Y) <= kLayerGripHalf)
      return static_cast<int32_t>(i) + 1;
  return 0;
}

// ---- Moving and resizing ---------------------------------------------------------------------

void TImgView::ConstrainLayerGrip(int32_t& G, int32_t X, int32_t Y, int32_t& BX, int32_t& BY, const TIELayer& Layer) {
  // r is the bitmap's height per unit of width. It ties one drag coordinate to the other so the
  // aspect ratio holds.
  const double r = static_cast<double>(Layer.Bitmap->Height()) / std::max(Layer.Bitmap->Width(), 1);
  const TRect& box = LayerRectAtGrip;
  switch (G) {
    case 1:
    // BY comes from X. With r=0.5, box.Left=100, box.Top=50 and X=140, BY is the bitmap row for
    // screen y 70.
    case 3: BY = ScreenToBitmapY(Trunc(r * (X - box.Left)) + box.Top); break;
    case 2: BY = ScreenToBitmapY(Trunc(r * (box.Right - X)) + box.Top); break;
    case 4:
    // Grip 5 is turned into corner 4, with its height derived from X.
    case 5: BY = ScreenToBitmapY(Trunc(r * (box.Left - X)) + box.Bottom), G = 4; break;
    // Grip 6 becomes corner 3 with no coordinate derived.
    case 6: G = 3; break;
    case 7:
    // Grips 7 and 8 become corners 1 and 3, with BX derived from Y divided by r.
    case 8: BX = ScreenToBitmapX(Trunc((Y - box.Top) / r) + box.Left), G = G == 7 ? 1 : 3; break;
    default: break;
  }
}

void TImgView::ResizeLayerByGrip(int32_t X, int32_t Y, bool Constrain) {
  TIELayer* layer = CurrentLayerObject();
  // Nothing happens without a current layer or an active grip.
  if (!layer || LayerGrip == 0) return;
  const int32_t dw = layer->DisplayWidth(), dh = layer->DisplayHeight();
  int32_t bx = ScreenToBitmapX(X), by = ScreenToBitmapY(Y);
  // Grips 5 and 8 resize by the cursor's movement since the previous position, not by its absolute
  // place.
  const int32_t px = ScreenToBitmapX(PrevRawX), py = ScreenToBitmapY(PrevRawY);
  int32_t g = LayerGrip;
  if (Constrain) ConstrainLayerGrip(g, X, Y, bx, by, *layer);
  // The box's left and top edges at grip time are the fixed edges for grips 3, 4 and 6.
  const int32_t left = ScreenToBitmapX(LayerRectAtGrip.Left), top = ScreenToBitmapY(LayerRectAtGrip.Top);
  int32_t& w = layer->Width;
  int32_t& h = layer->Height;
  // Width and height never drop below 1.
  const auto atLeast1 = [](int32_t V) { return std::max(V, 1); };
  switch (g) {
    case 1:
      w = atLeast1(layer->PosX + dw - bx), h = atLeast1(layer->PosY + dh - by);
      // The edge follows the cursor only while the size is above 1. With PosX=10 and dw=50, bx=20
      // gives w=40 and PosX=20, while bx=70 gives w=1 and PosX stays 10.
      if (w > 1) layer->PosX = bx;
      if (h > 1) layer->PosY = by;
      break;
    case 2:
      w = atLeast1(bx - layer->PosX), h = atLeast1(layer->PosY + dh - by);
      if (h > 1) layer->PosY = by;
      break;
    case 3: w = atLeast1(bx - left), h = atLeast1(by - top); break;
    case 4:
      w = atLeast1(layer->PosX + dw - bx), h = atLeast1(by - top);
      if (w > 1) layer->PosX = bx;
      break;
    case 5:
      // Moving the cursor 5 pixels left widens the layer by 5 and moves PosX 5 to the left.
      w = atLeast1(dw + px - bx);
      if (w > 1) layer->PosX += bx - px;
      break;
    case 6: w = atLeast1(bx - left); break;
    case 7:
      h = atLeast1(layer->PosY + dh - by);
      if (h > 1) layer->PosY = by;
      break;
    // The height grows by the cursor's downward movement since the previous position.
    case 8: h = atLeast1(dh + by - py); break;
    default: break;
  }
}

// ---- Painting positioned layers --------------------------------------------------------------

void TImgView::FillMagnifier(TBitmap* Target, TIELayer& Layer) {
  // When no grip drag is active, the bitmap is reallocated to Width and Height, and a value of 0
  // or less keeps the bitmap's size. During a drag, the old bitmap is stretched instead.
  if (LayerGrip == 0) {
    TIEBitmap* b = Layer.Bitmap;
    const int32_t w = Layer.Width > 0 ? Layer.Width : b->Width(), h = Layer.Height > 0 ? Layer.Height : b->Height();
    if (w != b->Width() || h != b->Height()) b->Allocate(w, h, TIEPixelFormat::ie24RGB);
  }
  TIEBitmap* b = Layer.Bitmap;
  const int32_t x = BitmapToScreenX(Layer.PosX), y = BitmapToScreenY(Layer.PosY);
  const int32_t cx = (x + BitmapToScreenX(Layer.PosX + Layer.DisplayWidth())) / 2;
  const int32_t cy = (y + BitmapToScreenY(Layer.PosY + Layer.DisplayHeight())) / 2;
  // The sampled screen area is the bitmap size divided by scale. A 200x100 bitmap at MagnifyFactor
  // 2 and zoom 1 samples 100x50 around the layer's centre.
  const double scale = Layer.MagnifyFactor / ZoomFactor;
  const int32_t sw = Trunc(b->Width() / scale), sh = Trunc(b->Height() / scale);
  const int32_t sx = cx - sw / 2, sy = cy - sh / 2;
  // When the area is too small, the bitmap keeps its previous content.
  if (sw < 1 || sh < 1) return;
  TIEBitmap area;
  // Source 0 samples layer 0's bitmap. If the area is partly outside the image, nothing is
  // refreshed.
  if (Layer.MagnifierSource == 0) {
    TIEBitmap* image = Layers[0]->Bitmap;
    const int32_t bx1 = ScreenToBitmapX(sx), by1 = ScreenToBitmapY(sy);
    const int32_t bx2 = ScreenToBitmapX(sx + sw), by2 = ScreenToBitmapY(sy + sh);
    if (bx1 < 0 || by1 < 0 || bx2 > image->Width() || by2 > image->Height() || bx2 <= bx1 || by2 <= by1) return;
    area.Allocate(bx2 - bx1, by2 - by1, image->PixelFormat());
    image->CopyRectTo(&area, bx1, by1, 0, 0, bx2 - bx1, by2 - by1);
  } else {
    // Any other source samples what is already painted on Target. Coordinates are clamped, so edge
    // pixels repeat past the border.
    area.Allocate(sw, sh, TIEPixelFormat::ie24RGB);
    for (int32_t row = 0; row < sh; ++row)
      for (int32_t col = 0; col < sw; ++col) {
        const int32_t tx = std::clamp(sx + col, 0, Target->Width() - 1),
                      ty = std::clamp(sy + row, 0, Target->Height() - 1);
        // Copies 3 bytes per pixel from the Target scanline.
        std::memcpy(area.PixelRGB(col, row), Target->ScanLine(ty) + tx * 3, 3);
      }
  }
  b->RemoveAlphaChannel();
  ResampleBitmap(&area, b, LayerFilter(Layer));
  b->RemoveAlphaChannel();
  // Shape 1 cuts a round lens. Any other shape leaves the whole bitmap opaque.
  if (Layer.MagnifierShape == 1) {
    DrawLensAlpha(b);
  } else {
    b->AlphaChannel()->Fill(255);
    b->AlphaChannel()->SetFull(true);
  }
}

void TImgView::RenderPositionedLayer(TBitmap* Target, std::vector<uint8_t*>& Rows, TIELayer& Layer, const TRect& Clip,
                                     bool FirstDrawn) {
  // Layer 0 is never magnified, and neither is any layer with a factor below 1.
  if (Layer.Magnifier && &Layer != Layers[0].get() && Layer.MagnifyFactor >= 1) FillMagnifier(Target, Layer);
  TIEBitmap* b = Layer.Bitmap;
  const int32_t x = BitmapToScreenX(Layer.PosX), y = BitmapToScreenY(Layer.PosY);
  const int32_t w = BitmapToScreenX(Layer.PosX + Layer.DisplayWidth()) - x;
  const int32_t h = BitmapToScreenY(Layer.PosY + Layer.DisplayHeight()) - y;
  // The box is stored in screen coordinates, and LayerAt, LayerGripAt and DrawLayerFrame read it,
  // so they reflect the last paint.
  Layer.BoxLeft = x, Layer.BoxTop = y, Layer.BoxRight = x + w, Layer.BoxBottom = y + h;
  TRect dst{x, y, x + w, y + h}, src{0, 0, b->Width(), b->Height()};
  if (Layer.Cropped) CropToImage(Layer, dst, src);
  // An empty rectangle after cropping draws nothing, but the box above is still updated.
  if (dst.Right <= dst.Left || dst.Bottom <= dst.Top || src.Right <= src.Left || src.Bottom <= src.Top) return;
  TIEIndexTable cols, rowTable;
  // The solid-background hint is passed only for the first layer drawn.
  const bool solidHint = FBackgroundStyle == TIEBackgroundStyle::iebsSolid && FirstDrawn;
  RenderToTBitmap(b, Target, Rows, cols, rowTable, &Clip, dst.Left, dst.Top, dst.Right - dst.Left, dst.Bottom - dst.Top,
                  src.Left, src.Top, src.Right - src.Left, src.Bottom - src.Top, FEnableAlphaChannel, solidHint,
                  static_cast<uint8_t>(std::clamp(Layer.Transparency, 0, 255)), LayerFilter(Layer), true,
                  static_cast<TIEBlendOperation>(Layer.BlendOperation));
}

// The parts of a layer outside layer 0 are not drawn.
void TImgView::CropToImage(const TIELayer& Layer, TRect& Dst, TRect& Src) {
  // The number of bitmap pixels per display unit on each axis.
  const double perX = static_cast<double>(Layer.Bitmap->Width()) / std::max(Layer.DisplayWidth(), 1);
  const double perY = static_cast<double>(Layer.Bitmap->Height()) / std::max(Layer.DisplayHeight(), 1);
  const TIEBitmap* image = Layers[0]->Bitmap;
  // A layer starting left of the image loses its left part. A bitmap 200 wide shown 100 wide at
  // PosX=-10 starts at source column 20.
  if (Layer.PosX < 0) Src.Left = Trunc(perX * -Layer.PosX), Dst.Left = BitmapToScreenX(0);
  if (Layer.PosY < 0) Src.Top = Trunc(perY * -Layer.PosY), Dst.Top = BitmapToScreenY(0);
  const int32_t right = BitmapToScreenX(image->Width()), bottom = BitmapToScreenY(image->Height());
  // The right overhang is cut from the source in proportion. A destination 300 wide with 60 past
  // the edge and a source 200 wide drops 40 source columns.
  if (Dst.Right > right && Dst.Right > Dst.Left) {
    const int32_t cut = Dst.Right - right;
    Src.Right -= Trunc(static_cast<double>(cut) * (Src.Right - Src.Left) / (Dst.Right - Dst.Left));
    Dst.Right = right;
  }
  if (Dst.Bottom > bottom && Dst.Bottom > Dst.Top) {
    const int32_t cut = Dst.Bottom - bottom;
    Src.Bottom -= Trunc(static_cast<double>(cut) * (Src.Bottom - Src.Top) / (Dst.Bottom - Dst.Top));
    Dst.Bottom = bottom;
  }
}

void TImgView::DrawLayerFrame(TBitmap* Target, const TIELayer& Layer) {
  if (!Layer.Framed) return;
  const bool current = &Layer == CurrentLayerObject();
  const bool editing = FMouseInteract.Contains(TIEMouseInteractItems::miMoveLayers) ||
                       FMouseInteract.Contains(TIEMouseInteractItems::miResizeLayers);
  // The current layer is framed only while moving or resizing is enabled. Other framed layers show
  // only with ShowAllLayerFrames.
  if (current ? !editing : !ShowAllLayerFrames) return;
  TCanvas* c = Target->Canvas();
  c->Pen()->SetStyle(TPenStyle::psDot);
  // The not mode inverts the pixels under the frame, so the dotted frame shows on any content. The
  // pen is set back to solid copy for the grips.
  c->Pen()->SetMode(TPenMode::pmNot);
  c->Pen()->SetWidth(1);
  c->Brush()->SetStyle(TBrushStyle::bsClear);
  c->Rectangle(Layer.BoxLeft, Layer.BoxTop, Layer.BoxRight, Layer.BoxBottom);
  c->Pen()->SetStyle(TPenStyle::psSolid);
  c->Pen()->SetMode(TPenMode::pmCopy);
  // Grips are drawn only for the current, unlocked layer while resizing is enabled.
  if (!current || Layer.Locked || !FMouseInteract.Contains(TIEMouseInteractItems::miResizeLayers)) return;
  c->Pen()->SetColor(clBlack);
  c->Brush()->SetStyle(TBrushStyle::bsSolid);
  c->Brush()->SetColor(clWhite);
  // Each grip is drawn over the area that LayerGripAt accepts around the same point.
  for (const TPoint p : GripPoints(Layer.BoxLeft, Layer.BoxTop, Layer.BoxRight, Layer.BoxBottom))
    c->Rectangle(p.X - kLayerGripHalf, p.Y - kLayerGripHalf, p.X + kLayerGripHalf + 1, p.Y + kLayerGripHalf + 1);
}
