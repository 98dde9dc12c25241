// Painting of the image view: the back buffer (background, layers, selection
// marks, pixel grid), its blit to the window and the timer's countdowns.
#include <algorithm>
#include <cstring>

#include "imaging/model/containers/ierenderfiltered.h"
#include "imaging/views/view/imgview.h"
#include "platform/gui/canvas.h"
#include "platform/gui/gdi.h"
#include "platform/gui/win_paint.h"

namespace {

bool IsDesigning(const TComponent* C) { return C->ComponentState().Contains(TComponentStateItem::csDesigning); }

// The entries 0 .. Count - 1 of a table window, as the renderer takes them.
TIEIndexTable WindowEntries(const TIECoordWindow& Window, int32_t Count) {
  TIEIndexTable t(static_cast<size_t>(std::max(Count, 0)));
  // Indices past the window's own count repeat its last entry: Count 5 over a window of 3 gives
  // At(0), At(1), At(2), At(2), At(2). A Count of 0 or less gives an empty table.
  const int32_t n = std::min(Count, Window.Count);
  for (int32_t i = 0; i < Count; ++i) t[static_cast<size_t>(i)] = Window.At(std::min(i, n - 1));
  return t;
}

}  // namespace

// ---- Paint and blit ------------------------------------------------------------------------

void TImgView::Paint() {
  // A zero-sized view has nothing to paint, and the back buffer is then never sized.
  if (!HasParentWindow() || GetViewWidth() == 0 || GetViewHeight() == 0) return;
  TCanvas* canvas = Canvas();
  try {
    if (IsDesigning(this)) {
      IEDrawBackground(ComponentState(), canvas, nullptr, FBackgroundStyle, Background(), 0, 0, Width(), Height(), 0, 0,
                       0, 0, ChessboardSize, ChessboardBrushStyle, GradientEndColor, FWallPaper.get(), FWallPaperStyle);
    } else {
      if (PaintLock == 0) {
        // A full repaint blits the whole client area; otherwise only the clip is blitted. A zero
        // right or bottom edge stands for the view's size.
        TRect area = FullRepaint ? ClientRect() : canvas->ClipRect();
        if (area.Right == 0) area.Right = GetViewWidth();
        if (area.Bottom == 0) area.Bottom = GetViewHeight();
        // A false result from Blit or from the event ends the paint without touching the view.
        if (!Blit(area)) return;
        if (!FireEvent(OnDrawCanvas, this, canvas, ClientRect())) return;
      }
      // This is cleared even under a paint lock, so a locked paint uses up the full-repaint
      // request.
      FullRepaint = false;
      // The overlay's countdown may update the view, whose handlers run.
      if (!RectangleMoving && !Survives([this] { DrawSelectionOverlay(this, false); })) return;
      if (!FireEvent(OnPaint, this)) return;
    }
  } catch (const std::exception&) {
    // A failing paint leaves the window as it was; the next one tries again.
  }
  if (FDrawVersion) PaintVersion(canvas);
}

bool TImgView::Blit(const TRect& Area) {
  // Without a back buffer there is nothing to copy, and that still counts as success.
  if (!HasParentWindow() || !BackBuffer) return true;
  const int32_t w = GetViewWidth(), h = GetViewHeight();
  // A size change reallocates the buffer, caches one scan-line pointer per row for the renderer
  // and forces a rebuild.
  if (BackBuffer->Width() != w || BackBuffer->Height() != h) {
    BackBuffer->SetSize(w, h);
    BackBufferRows.resize(static_cast<size_t>(h));
    for (int32_t y = 0; y < h; ++y)
      BackBufferRows[static_cast<size_t>(y)] = static_cast<uint8_t*>(BackBuffer->ScanLine(y));
    BackBufferDirty = true;
  }
  if (BackBufferDirty) {
    // An override may fire events of its own: the rebuild as a whole is asked.
    if (!Survives([&] { PaintBackBuffer(BackBuffer.get(), BackBufferRows, Area); })) return false;
    if (!FireEvent(OnDrawBackBuffer, this)) return false;
    // The flag is cleared only after the rebuild and its event both return, so an interrupted
    // rebuild is redone on the next paint.
    BackBufferDirty = false;
  }
  FillDibHeader();
  // Example: {-5, 0, 500, 300} on a 400 × 300 buffer copies {0, 0, 400, 300}.
  const TRect r{std::max(Area.Left, 0), std::max(Area.Top, 0), std::min(Area.Right, w), std::min(Area.Bottom, h)};
  if (r.Right > r.Left && r.Bottom > r.Top) Canvas()->CopyRect(r, BackBuffer->Canvas(), r);
  // The band is drawn after the copy, which would otherwise overwrite it.
  DrawRubberBand();
  return true;
}

void TImgView::FillDibHeader() {
  // Only width, height and bit count are set; the header is copied to the front of DibHeader,
  // which is zeroed first.
  BITMAPINFOHEADER header;
  header.biWidth = GetViewWidth();
  header.biHeight = GetViewHeight();
  header.biBitCount = BackBuffer->PixelFormat() == TPixelFormat::pf1bit ? 1 : 24;
  std::memset(DibHeader, 0, sizeof DibHeader);
  std::memcpy(DibHeader, &header, sizeof header);
  // In 1-bit mode the palette follows the header: entry 0 stays zero, and the first three bytes of
  // entry 1 become 0xFF.
  if (header.biBitCount == 1) std::memset(DibHeader + sizeof header + 4, 0xFF, 3);
}

void TImgView::PaintVersion(TCanvas* ACanvas) {
  const String text = String("Img Version ") + IEImgVersion + " - 4/9/2005";
  ACanvas->Font()->SetName("Arial");
  ACanvas->Font()->SetHeight(13);
  ACanvas->Font()->SetColor(clBlack);
  ACanvas->Brush()->SetColor(clWhite);
  ACanvas->Brush()->SetStyle(TBrushStyle::bsSolid);
  const TRect r = ClientRect();
  ACanvas->TextOut(r.Right - ACanvas->TextWidth(text), r.Bottom - ACanvas->TextHeight(text), text);
}

// ---- The back buffer -----------------------------------------------------------------------

void TImgView::PaintBackBuffer(TBitmap* ABitmap, std::vector<uint8_t*>& Rows, const TRect& ClipRect) {
  // Layers, the display rect and the coordinate tables are brought up to date first, even at
  // design time, when nothing is drawn.
  SyncLayers();
  UpdateDisplayRect();
  BuildCoordinateTables();
  const int32_t w = Bitmap->Width(), h = Bitmap->Height();
  if (IsDesigning(this)) return;
  // An empty view shows its background, not whatever the buffer held (a
  // new buffer is black).
  if (w == 0 || h == 0) {
    DrawBackBufferBackground(ABitmap, &ClipRect, true, nullptr);
    return;
  }
  // An alpha channel of another size waits for Update to repair it.
  if (Bitmap->HasAlphaChannel() && (Bitmap->AlphaChannel()->Width() != w || Bitmap->AlphaChannel()->Height() != h))
    return;
  bool needBackground = true;
  for (const auto& layer : Layers) {
    // With no paint area the loop stops, and the forced background below covers the buffer.
    if (PaintWidth == 0 || PaintHeight == 0) break;
    if (!LayerDrawable(*layer)) continue;
    // The background goes only under the first drawable layer, which may skip it when the layer
    // covers everything. A false return ends the rebuild at once.
    if (needBackground && !DrawBackBufferBackground(ABitmap, &ClipRect, false, layer.get())) return;
    RenderLayer(ABitmap, Rows, *layer, ClipRect, needBackground);
    DrawLayerFrame(ABitmap, *layer);
    needBackground = false;
  }
  if (needBackground && !DrawBackBufferBackground(ABitmap, &ClipRect, true, nullptr)) return;
  // Selection fill, outer marks and the pixel grid sit on top of the layers inside the buffer.
  DrawSelectionMarks(ABitmap);
  DrawPixelGrid(ABitmap);
}

bool TImgView::LayerDrawable(const TIELayer& Layer) const {
  return Layer.Visible && Layer.Bitmap &&
         (Layer.Bitmap->Width() >= MinDrawnLayerSize || Layer.Bitmap->Height() >= MinDrawnLayerSize);
}

TResampleFilter TImgView::LayerFilter(const TIELayer& Layer) const {
  // While the countdown runs after the view moved, layers render unfiltered. So do zoom-ins with
  // NoZoomFileterWhenZoomIn set, and a sizeless layer at 100 %.
  if (ZoomFilterCountdown >= 1) return TResampleFilter::rfNone;
  if (NoZoomFileterWhenZoomIn && FZoom > 100) return TResampleFilter::rfNone;
  if (Layer.Width == 0 && Layer.Height == 0 && FZoom == 100) return TResampleFilter::rfNone;
  return Layer.UseResampleFilter ? Layer.ResampleFilter : FZoomFilter;
}

void TImgView::RenderLayer(TBitmap* Target, std::vector<uint8_t*>& Rows, TIELayer& Layer, const TRect& Clip,
                           bool FirstDrawn) {
  // The view's own tables are used when layers follow the view's extent, or for a first layer at
  // the origin with no size of its own. Other layers position themselves.
  const bool throughView = SyncLayerExtent || (&Layer == Layers[0].get() && Layer.Width == 0 && Layer.Height == 0 &&
                                               Layer.PosX == 0 && Layer.PosY == 0);
  if (!throughView) {
    RenderPositionedLayer(Target, Rows, Layer, Clip, FirstDrawn);
    return;
  }
  TIEIndexTable cols = WindowEntries(ScreenToBitmapXTable, PaintWidth);
  TIEIndexTable rowTable = WindowEntries(ScreenToBitmapYTable, PaintHeight);
  // A solid background under the first drawn layer is passed as a hint.
  const bool solidHint = FBackgroundStyle == TIEBackgroundStyle::iebsSolid && FirstDrawn;
  RenderToTBitmap(Layer.Bitmap, Target, Rows, cols, rowTable, &Clip, OffsetX, OffsetY, PaintWidth, PaintHeight,
                  VisibleBitmapX, VisibleBitmapY, VisibleBitmapWidth, VisibleBitmapHeight, FEnableAlphaChannel,
                  solidHint, static_cast<uint8_t>(std::clamp(Layer.Transparency, 0, 255)), LayerFilter(Layer), true,
                  static_cast<TIEBlendOperation>(Layer.BlendOperation));
  Layer.BoxLeft = OffsetX, Layer.BoxTop = OffsetY;
  Layer.BoxRight = OffsetX + PaintWidth, Layer.BoxBottom = OffsetY + PaintHeight;
}

bool TImgView::DrawBackBufferBackground(TBitmap* Target, const TRect* Clip, bool Force, const TIELayer* Next) {
  // Skipped only under an opaque layer covering the whole buffer: anything
  // less would leave trails of a dragged image.
  if (!Force && Next && OffsetX < 1 && OffsetY < 1 && PaintWidth >= Target->Width() &&
      PaintHeight >= Target->Height()) {
    TIEBitmap* b = Next->Bitmap;
    // A layer counts as opaque when alpha is disabled, absent or full. With Transparency 255 it
    // then hides the whole buffer.
    const bool opaque = !FEnableAlphaChannel || !b->HasAlphaChannel() || b->AlphaChannel()->Full();
    if (opaque && Next->Transparency > 254) return true;
  }
  TCanvas* canvas = Target->Canvas();
  // IntersectClipRect leaves out the right and bottom edges, so the +1 takes Clip's edges as
  // inclusive.
  if (Clip) IntersectClipRect(canvas->Handle(), Clip->Left, Clip->Top, Clip->Right + 1, Clip->Bottom + 1);
  const TRect whole{0, 0, Target->Width(), Target->Height()};
  bool handled = false;
  // A handler may draw the background itself by setting handled. A false return ends the rebuild.
  if (!FireEvent(OnDrawBackground, this, canvas, whole, handled)) return false;
  if (!handled)
    IEDrawBackground(ComponentState(), canvas, Target, FBackgroundStyle, Background(), 0, 0, whole.Right, whole.Bottom,
                     OffsetX, OffsetY, OffsetX + PaintWidth, OffsetY + PaintHeight, ChessboardSize,
                     ChessboardBrushStyle, GradientEndColor, FWallPaper.get(), FWallPaperStyle);
  if (Clip) SelectClipRgn(canvas->Handle(), nullptr);
  return true;
}

void TImgView::DrawSelectionMarks(TBitmap* Target) {
  // Only the view's own selection is marked into the buffer, and only when it is selected and
  // visible; its ants are drawn on the window instead.
  if (!Selected || !PolygonRecords[0]->Visible) return;
  if (SelectionOptions.Contains(TIESelectionOptionsItem::iesoFilled))
    Mask->DrawFilled(Target->Canvas(), OffsetX, OffsetY, PaintWidth, PaintHeight, VisibleBitmapX, VisibleBitmapY,
                     VisibleBitmapWidth, VisibleBitmapHeight);
  if (SelectionOptions.Contains(TIESelectionOptionsItem::iesoMarkOuter))
    Mask->DrawOuter(Target, OffsetX, OffsetY, PaintWidth, PaintHeight, VisibleBitmapX, VisibleBitmapY,
                    VisibleBitmapWidth, VisibleBitmapHeight);
}

// One line per visible bitmap row and column, including the one after the
// last, in an inverting pen.
void TImgView::DrawPixelGrid(TBitmap* Target) {
  // The grid is drawn only from 400 % zoom, and not when the extent is one pixel in both
  // directions.
  if (!ShowPixelGrid || FZoom < 400 || (ExtentWidth <= 1 && ExtentHeight <= 1)) return;
  TCanvas* canvas = Target->Canvas();
  canvas->Pen()->SetStyle(TPenStyle::psSolid);
  canvas->Pen()->SetMode(TPenMode::pmNot);
  canvas->Pen()->SetWidth(1);
  const int32_t x1 = OffsetX, x2 = OffsetX + PaintWidth, y1 = OffsetY, y2 = OffsetY + PaintHeight;
  // VisibleBitmapY 0 with height 20 draws 21 lines, the last along the bottom of the last row.
  for (int32_t by = VisibleBitmapY; by <= VisibleBitmapY + VisibleBitmapHeight; ++by) {
    const int32_t y = BitmapToScreenY(by);
    canvas->MoveTo(x1, y);
    canvas->LineTo(x2, y);
  }
  for (int32_t bx = VisibleBitmapX; bx <= VisibleBitmapX + VisibleBitmapWidth; ++bx) {
    const int32_t x = BitmapToScreenX(bx);
    canvas->MoveTo(x, y1);
    canvas->LineTo(x, y2);
  }
  canvas->Pen()->SetMode(TPenMode::pmCopy);
}

// This only stores the values; nothing is repainted here.
void TImgView::SetChessboardStyle(int32_t Size, TBrushStyle BrushStyle) {
  ChessboardSize = Size;
  ChessboardBrushStyle = BrushStyle;
}

void InvalidateViewRect(TImgView* View, const TRect& Rect) {
  // The buffer is marked for rebuild even without a handle. The invalidation asks for no
  // background erase.
  View->BackBufferDirty = true;
  if (View->HandleAllocated()) InvalidateRect(View->Handle(), &Rect, false);
}
