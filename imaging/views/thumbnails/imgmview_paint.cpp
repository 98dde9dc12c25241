// Layout, scrolling and painting of the thumbnail view. The client area is
// painted into a 24-bit back buffer, copied to the window 1:1; each cell draws
// its fitted picture from "ICACHE" once it has been resampled.
#include <algorithm>
#include <vector>

#include "imaging/model/transitions/iewindowroutines.h"
#include "imaging/views/thumbnails/imgmview.h"
#include "imaging/views/thumbnails/imgmview_internal.h"
#include "platform/gui/canvas.h"
#include "platform/gui/syscolors.h"
#include "platform/gui/win_paint.h"
#include "platform/gui/win_scrollbars.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/messages.h"

namespace {

// Source over the 24-bit Dest at (X, Y), weighted by Source's alpha.
void BlendOnto(TIEBitmap* Source, TIEBitmap* Dest, int32_t X, int32_t Y) {
  // Each source row y lands on Dest row Y + y, and its alpha row has the same index; rows and
  // columns that fall outside Dest are skipped, so a picture partly off the target is clipped, not
  // shifted.
  TIEBitmap* alpha = Source->AlphaChannel();
  for (int32_t sy = 0; sy < Source->Height(); ++sy) {
    const int32_t dy = Y + sy;
    if (dy < 0 || dy >= Dest->Height()) continue;
    const auto* s = static_cast<const TRGB*>(Source->ScanLine(sy));
    const auto* a = static_cast<const uint8_t*>(alpha->ScanLine(sy));
    auto* d = static_cast<TRGB*>(Dest->ScanLine(dy));
    for (int32_t sx = 0; sx < Source->Width(); ++sx) {
      const int32_t dx = X + sx;
      if (dx < 0 || dx >= Dest->Width()) continue;
      // The alpha byte weighs source against what is already there; +127 rounds to nearest.
      // Example: source 200, dest 100, alpha 128 gives (25600 + 12700 + 127) / 255 = 150.
      const int32_t w = a[sx];
      TRGB& o = d[dx];
      o.r = uint8_t((s[sx].r * w + o.r * (255 - w) + 127) / 255);
      o.g = uint8_t((s[sx].g * w + o.g * (255 - w) + 127) / 255);
      o.b = uint8_t((s[sx].b * w + o.b * (255 - w) + 127) / 255);
    }
  }
}

}  // namespace

// ---- Layout ----------------------------------------------------------------------------------

int32_t TImgMView::GridColumns() {
  // -1 means as many columns as fit the client width after the leading border. Example: client
  // 500, border 10, thumb 110 gives (500 - 10) / 120 = 4; a narrower client can give 0.
  if (FGridWidth == -1) return (ClientWidth() - FHorizBorder) / (FHorizBorder + FThumbWidth);
  return FGridWidth;
}

void TImgMView::LayoutThumbnails() {
  // The starter reads positions and the size for its visibility test.
  TThumbLock lock;
  // The whole control size is kept, not the client size; IsImageVisible tests against it, and the
  // starter reads it under the same lock.
  FLayoutWidth = Width();
  FLayoutHeight = Height();
  const int32_t columns = GridColumns();
  FContentWidth = 0;
  FContentHeight = 0;
  int32_t col = 0, row = 0;
  const bool grid = FDisplayMode == TIEMDisplayMode::mdGrid;
  for (auto& r : FImageInfo) {
    // Cell origin is col * (thumb + border) + border. Example: thumb 110, border 10, col 2 gives X
    // = 250. Outside grid mode every record sits at 0, 0 on row 0.
    r->X = grid ? col * (FThumbWidth + FHorizBorder) + FHorizBorder : 0;
    r->Y = grid ? row * (FThumbHeight + FVertBorder) + FVertBorder : 0;
    r->Row = row;
    r->Col = col;
    // Only the largest origin is tracked here; the size of one cell plus a trailing border is
    // added after the loop.
    FContentWidth = std::max(FContentWidth, r->X);
    FContentHeight = std::max(FContentHeight, r->Y);
    ++col;
    // With 0 columns the incremented col never equals columns, so every cell stays on row 0 with a
    // growing col.
    if (!grid || col == columns) {
      col = 0;
      if (grid) ++row;
    }
  }
  // Example: last column origin 370 plus 110 + 10 gives a content width of 490.
  FContentWidth += FThumbWidth + FHorizBorder;
  FContentHeight += FThumbHeight + FVertBorder;
}

void TImgMView::GetMaxViewOrigin(int32_t& MaxX, int32_t& MaxY) {
  // Content that fits the client gives 0, so the origin can never go negative.
  MaxX = std::max(FContentWidth - ClientWidth(), 0);
  MaxY = std::max(FContentHeight - ClientHeight(), 0);
}

bool TImgMView::HasParentWindow() const { return Parent() != nullptr || ParentWindow() != nullptr; }

void TImgMView::SetBar(int32_t Bar, int32_t ClientSize, int32_t MaxOrigin, int32_t Origin, double& Factor) {
  const HWND h = Handle();
  if (MaxOrigin < 1) {
    IEShowScrollBar(h, Bar, false, FFlatScrollBars);
    return;
  }
  // The bar always spans 0..65535 and Factor turns positions back into pixels. Example: client
  // 400, max origin 1200 gives Factor 1599 / 65536, about 0.0244, a page of about 16394 and, for
  // origin 600, a position of about 24590.
  Factor = static_cast<double>(ClientSize + MaxOrigin - 1) / 65536;
  IESetScrollRange(h, Bar, 0, 65535, false, FFlatScrollBars);
  IESetScrollPage(h, Bar, static_cast<int32_t>(Trunc(ClientSize / Factor)), false, FFlatScrollBars);
  IESetScrollPos(h, Bar, static_cast<int32_t>(Trunc(Origin / Factor)), true, FFlatScrollBars);
  IEEnableScrollBar(h, static_cast<uint32_t>(Bar), ESB_ENABLE_BOTH, FFlatScrollBars);
  IEShowScrollBar(h, Bar, true, FFlatScrollBars);
}

bool TImgMView::HasHorzBar() const {
  return FScrollBars == TScrollStyle::ssHorizontal || FScrollBars == TScrollStyle::ssBoth;
}

bool TImgMView::HasVertBar() const {
  return FScrollBars == TScrollStyle::ssVertical || FScrollBars == TScrollStyle::ssBoth;
}

bool TImgMView::LayoutRound() {
  int32_t maxX = 0, maxY = 0;
  GetMaxViewOrigin(maxX, maxY);
  // Content that shrank (fewer images, larger client) would leave the origin past the end; it is
  // pulled back under the lock, and a false from DoViewChange stops the round and makes the caller
  // stop.
  if (FViewX > maxX || FViewY > maxY) {
    {
      TThumbLock lock;
      FViewX = std::min(FViewX, maxX);
      FViewY = std::min(FViewY, maxY);
    }
    if (!DoViewChange(0)) return false;
  }
  if (!HandleAllocated()) return true;
  try {
    if (HasHorzBar()) SetBar(SB_HORZ, ClientWidth(), maxX, FViewX, FHScrollFactor);
    if (HasVertBar()) SetBar(SB_VERT, ClientHeight(), maxY, FViewY, FVScrollFactor);
  } catch (const std::exception&) {
    // The bars are decoration: the layout holds without them.
  }
  return true;
}

void TImgMView::UpdateLayout(bool ClearCache) {
  // FLayoutInProgress keeps a layout triggered from inside this one (a resize from a bar showing)
  // from recursing.
  if (FPaintLock > 0 || FLayoutInProgress || FDestroying || !HasParentWindow()) return;
  FLayoutInProgress = true;
  if (ClearCache) ClearCachedThumbnails();
  LayoutThumbnails();
  // A bar that appears or goes changes the client size: lay out again.
  for (int32_t round = 0; round < 9; ++round) {
    // The client size is read before the bars are set so the loop can tell whether showing or
    // hiding a bar changed it; at most 9 rounds are run.
    const int32_t w = ClientWidth(), h = ClientHeight();
    if (!LayoutRound()) return;
    if (ClientWidth() == w && ClientHeight() == h) break;
    LayoutThumbnails();
  }
  CallBitmapChangeListeners();
  FLayoutInProgress = false;
  if (HandleAllocated()) {
    Invalidate();
    UpdateWindow(Handle());
  }
}

void TImgMView::ClearCachedThumbnails() {
  // The cache entries are shared with painting; the lock keeps a concurrent reader from meeting a
  // deleted entry.
  TThumbLock lock;
  for (auto& r : FImageInfo)
    if (r->Cached != nullptr) {
      FCacheList->DeleteImage(r->Cached);
      r->Cached = nullptr;
    }
}

// ---- Scrolling -------------------------------------------------------------------------------

void TImgMView::SetViewX(int32_t X) { SetViewXY(X, FViewY); }
void TImgMView::SetViewY(int32_t Y) { SetViewXY(FViewX, Y); }

void TImgMView::SetViewXY(int32_t X, int32_t Y) {
  int32_t maxX = 0, maxY = 0;
  GetMaxViewOrigin(maxX, maxY);
  // Out-of-range requests are clamped, so a line up at origin 0 simply stays at 0 and returns
  // early without a repaint.
  X = std::clamp(X, 0, maxX);
  Y = std::clamp(Y, 0, maxY);
  if (X == FViewX && Y == FViewY) return;
  {
    TThumbLock lock;
    FViewX = X;
    FViewY = Y;
  }
  Invalidate();
  if (!HandleAllocated()) return;
  if (HasHorzBar())
    IESetScrollPos(Handle(), SB_HORZ, static_cast<int32_t>(Trunc(FViewX / FHScrollFactor)), true, FFlatScrollBars);
  if (HasVertBar())
    IESetScrollPos(Handle(), SB_VERT, static_cast<int32_t>(Trunc(FViewY / FVScrollFactor)), true, FFlatScrollBars);
}

int32_t TImgMView::ScrollTarget(const TMessage& Message, int32_t Origin, int32_t ClientSize, int32_t Line,
                                int32_t MaxOrigin, double Factor, const TIEScrollBarParams& Params) {
  // -1 in the bar's params means the default: one cell row or column per line, one client size per
  // page.
  const int32_t line = Params.LineStep == -1 ? Line : Params.LineStep;
  const int32_t page = Params.PageStep == -1 ? ClientSize : Params.PageStep;
  // The 16-bit thumb position is scaled back to pixels. Example: position 24590 with Factor 0.0244
  // gives about 600.
  const auto position = static_cast<int32_t>(Trunc(HIWORD(Message.WParam) * Factor));
  switch (LOWORD(Message.WParam)) {
    case SB_LINEUP: return Origin - line;
    case SB_LINEDOWN: return Origin + line;
    case SB_PAGEUP: return Origin - page;
    case SB_PAGEDOWN: return Origin + page;
    case SB_THUMBPOSITION: return position;
    // Without tracking the origin stays put while dragging and moves only on the final
    // SB_THUMBPOSITION.
    case SB_THUMBTRACK: return Params.Tracking ? position : Origin;
    case SB_TOP: return 0;
    case SB_BOTTOM: return MaxOrigin;
    default: return Origin;
  }
}

void TImgMView::WMVScroll(TMessage& Message) {
  int32_t maxX = 0, maxY = 0;
  GetMaxViewOrigin(maxX, maxY);
  // SetViewY clamps whatever ScrollTarget returns, so page steps past either end land on 0 or
  // maxY.
  SetViewY(
      ScrollTarget(Message, FViewY, ClientHeight(), FThumbHeight + FVertBorder, maxY, FVScrollFactor, *FVSVScrollBar));
  DoViewChange(0);
}

void TImgMView::WMHScroll(TMessage& Message) {
  int32_t maxX = 0, maxY = 0;
  GetMaxViewOrigin(maxX, maxY);
  SetViewX(
      ScrollTarget(Message, FViewX, ClientWidth(), FThumbWidth + FHorizBorder, maxX, FHScrollFactor, *FHSVScrollBar));
  DoViewChange(0);
}

void TImgMView::WMMouseWheel(TMessage& Message) {
  // The base handler runs first; if it freed the view nothing below may touch it.
  if (!Survives([&] { TIEViewControl::Dispatch(Message); })) return;
  // FUserAction is true for the rest of this handler and put back afterwards unless the view was
  // freed.
  auto user = OwnFlagScope(this, FUserAction);
  // Only the sign of the wheel delta is used: each message moves exactly one row, up for a
  // positive delta.
  const auto delta = static_cast<int16_t>(HIWORD(Message.WParam));
  const int32_t row = FThumbHeight + FVertBorder;
  SetViewY(delta > 0 ? FViewY - row : FViewY + row);
  DoViewChange(0);
}

void TImgMView::SetScrollBars(TScrollStyle Value) {
  FScrollBars = Value;
  if (HasParentWindow() && HandleAllocated()) {
    // Bars no longer allowed are hidden at once; the layout then shows the allowed ones only if
    // the content needs them.
    if (!HasHorzBar()) IEShowScrollBar(Handle(), SB_HORZ, false, FFlatScrollBars);
    if (!HasVertBar()) IEShowScrollBar(Handle(), SB_VERT, false, FFlatScrollBars);
  }
  UpdateLayout(false);
}

void TImgMView::SetFlatScrollBars(bool Value) {
  if (Value == FFlatScrollBars) return;
  FFlatScrollBars = Value;
  if (!HandleAllocated()) return;
  const HWND h = Handle();
  if (!Value) {
    UninitializeFlatSB(h);
    return;
  }
  // The standard bars get the same 0..65535 range the flat ones use before the flat bars take
  // over.
  SetScrollRange(h, SB_HORZ, 0, 65535, false);
  SetScrollRange(h, SB_VERT, 0, 65535, false);
  InitializeFlatSB(h);
  // The next layout shows the bars the content needs.
  FlatSB_ShowScrollBar(h, SB_HORZ, false);
  FlatSB_ShowScrollBar(h, SB_VERT, false);
}

// ---- Hit tests -------------------------------------------------------------------------------

bool TImgMView::IsImageVisible(int32_t Index) const {
  const TIEImageInfo* r = Info(Index);
  if (r == nullptr) return false;
  // Bounds are inclusive: a cell covers x .. x + FThumbWidth - 1, so one shared pixel with the
  // layout area counts as visible.
  const int32_t x = r->X - FViewX, y = r->Y - FViewY;
  return x <= FLayoutWidth - 1 && x + FThumbWidth - 1 >= 0 && y <= FLayoutHeight - 1 && y + FThumbHeight - 1 >= 0;
}

// Returns 0 when the cell is outside the client area, 2 when it lies wholly inside, 1 when partly
// cut. Example: client 400 wide, cell x1 = 350, thumb 110 gives x2 = 459, so 1.
int32_t TImgMView::GetImageVisibility(int32_t Index) {
  const TIEImageInfo* r = Info(Index);
  if (r == nullptr) return 0;
  const int32_t x1 = r->X - FViewX, y1 = r->Y - FViewY;
  const int32_t x2 = x1 + FThumbWidth - 1, y2 = y1 + FThumbHeight - 1;
  const int32_t cw = ClientWidth(), ch = ClientHeight();
  if (x2 < 0 || y2 < 0 || x1 > cw - 1 || y1 > ch - 1) return 0;
  if (x1 >= 0 && y1 >= 0 && x2 <= cw - 1 && y2 <= ch - 1) return 2;
  return 1;
}

// Row-major index with no range check; callers check it through Info.
int32_t TImgMView::ImageAtGridCell(int32_t Row, int32_t Col) { return Col + Row * GridColumns(); }

int32_t TImgMView::ImageAtPos(int32_t X, int32_t Y) {
  // Example: X = 125, origin 0, border 10, thumb 110 gives column 125 / 120 = 1, but that cell
  // starts at 130, so the click is in the gap and -1 is returned.
  const int32_t index =
      ImageAtGridCell((Y + FViewY) / (FVertBorder + FThumbHeight), (X + FViewX) / (FHorizBorder + FThumbWidth));
  const TIEImageInfo* r = Info(index);
  if (r == nullptr) return -1;
  const int32_t x = r->X - FViewX, y = r->Y - FViewY;
  if (X < x || Y < y || X > x + FThumbWidth - 1 || Y > y + FThumbHeight - 1) return -1;
  return index;
}

// ---- Painting --------------------------------------------------------------------------------

void TImgMView::Paint() {
  // A locked paint or an empty client leaves the window as it is.
  if (FPaintLock > 0 || ClientWidth() == 0 || ClientHeight() == 0) return;
  // The back buffer is reallocated only when the client size changed.
  if (FBackBuffer->Width() != ClientWidth() || FBackBuffer->Height() != ClientHeight())
    FBackBuffer->Allocate(ClientWidth(), ClientHeight(), TIEPixelFormat::ie24RGB);
  // False means the view was freed or a progress handler stopped the paint; the buffer is then not
  // copied.
  if (!PaintVisibleThumbnails(FBackBuffer->GetTBitmap())) return;
  const TRect r = ClientRect();
  Canvas()->CopyRect(r, FBackBuffer->Canvas(), r);
}

bool TImgMView::PaintVisibleThumbnails(TBitmap* Target) {
  TCanvas* c = Target->Canvas();
  IEDrawBackground(ComponentState(), c, Target, FBackgroundStyle, Background(), 0, 0, Target->Width(), Target->Height(),
                   0, 0, 0, 0, FChessboardSize, FChessboardBrushStyle, FGradientEndColor, FWallPaper.get(),
                   FWallPaperStyle);
  int32_t first = -1, last = -1, n = 0;
  // A cell's handler may free the view: the pass then ends, touching nothing.
  if (!Survives([&] {
        // PaintCells returns false after the image list changed under it; the pass is then simply
        // run again from the start.
        while (!PaintCells(Target, first, last, n)) {
        }
      }))
    return false;
  DropFarPictures(first, last);
  // The closing 100 percent notice is sent only when more than one cell was reported; its result
  // decides whether the buffer is shown.
  return !OnDrawProgress || n <= 1 || FireEvent(OnDrawProgress, this, 100, 0);
}

bool TImgMView::PaintCells(TBitmap* Target, int32_t& FirstVisible, int32_t& LastVisible, int32_t& N) {
  const int32_t count = GetImageCount();
  const bool single = FDisplayMode == TIEMDisplayMode::mdSingle;
  // Single mode draws one cell, the play frame; otherwise every image is walked, starting at the
  // play frame while playing.
  N = single && count > 0 ? 1 : count;
  const int32_t start = (FPlaying || single) && count > 0 ? std::clamp(FPlayFrame, 0, count - 1) : 0;
  bool wasComplete = FAllDisplayed;
  FAllDisplayed = true;
  FirstVisible = -1;
  LastVisible = count - 1;
  for (int32_t i = 0; i < N; ++i) {
    // The walk wraps around. Example: 10 images, start 7, step 4 gives index 1.
    const int32_t index = (start + i) % count;
    // A handler that declines the progress notice ends the pass as finished.
    if (N > 1 && !FireEvent(OnDrawProgress, this, static_cast<int32_t>(Trunc(double(i) / N * 100)), index)) return true;
    if (!IsImageVisible(index)) {
      // The first invisible index after the visible run fixes the last visible one; later
      // invisible cells leave it alone.
      if (FirstVisible >= 0 && LastVisible == count - 1) LastVisible = index - 1;
      continue;
    }
    if (FirstVisible < 0) FirstVisible = index;
    TIEImageInfo& r = *FImageInfo[static_cast<size_t>(index)];
    if (r.Image == nullptr && r.Cached == nullptr) {
      wasComplete = false;
      // The selected image, a view without a pool, or one the queue refuses (pages, ID requests,
      // no window) loads here; the rest are queued and drawn empty for now.
      const bool now = index == FSelectedItem || FThreadPoolSize == 0 || !QueueImage(index);
      // The load's handlers may free the view: the pass ends.
      bool loaded = true;
      if (now && !Survives([&] { loaded = LoadImageNow(index); })) return true;
      // They may also have changed the list (the record may be gone): the
      // passes start again.
      if (now && (GetImageCount() != count || FImageInfo[static_cast<size_t>(index)].get() != &r)) return false;
      // A failed load with FRemoveCorrupted deletes the record and restarts the passes on the
      // shorter list.
      if (now && !loaded && FRemoveCorrupted) {
        // Each restart follows a deletion: the passes end.
        DeleteImage(index);
        return false;
      }
    }
    const bool selected = (index == FSelectedItem || (FEnableMultiSelect && IsImageSelected(index))) &&
                          FVisibleSelection && FDisplayMode == TIEMDisplayMode::mdGrid;
    // Still no picture after queueing: this pass does not count as complete.
    if (r.Image == nullptr && r.Cached == nullptr) FAllDisplayed = false;
    if (!DrawThumbnail(Target, r, index, selected)) return true;
  }
  // Once: in the first pass where every visible cell has its picture.
  if (OnAllDisplayed && FAllDisplayed && !wasComplete) OnAllDisplayed(this);
  return true;
}

void TImgMView::DropFarPictures(int32_t FirstVisible, int32_t LastVisible) {
  // No visible cell (an empty list, or nothing in view) keeps every picture.
  if (FirstVisible < 0) return;
  TThumbLock lock;
  const bool byId = OnImageIDRequest || OnImageIDRequestEx;
  for (int32_t i = 0; i < GetImageCount(); ++i) {
    // Pictures within FKeepDistance indices of the visible range stay. Example: visible 20..35,
    // distance 10 keeps 10..45.
    if (i >= FirstVisible - FKeepDistance && i <= LastVisible + FKeepDistance) continue;
    TIEImageInfo& r = *FImageInfo[static_cast<size_t>(i)];
    if (r.Image == nullptr || i == FSelectedItem) continue;
    // Only pictures that can be fetched again, from a file or by ID through a handler, are freed;
    // the selected one always stays.
    if (!r.HasFileName && !(r.ID >= 0 && byId)) continue;
    FImageList->DeleteImage(r.Image);
    r.Image = nullptr;
  }
}

// ---- One cell --------------------------------------------------------------------------------

TColor TImgMView::CellColor(const TIEImageInfo& Record, bool Selected) const {
  // The ACD selection style shows selection by filling the cell with the selection color.
  if (Selected && FSelectionStyle == TIESStyle::iessACD) return FSelectionColor;
  return FDrawImageBackground ? Record.BackgroundColor : FThumbnailsBackground;
}

void TImgMView::DrawPicture(TIEBitmap* Target, TIEImageInfo& Record, const TRect& Area, TRect& Placed) {
  TIEBitmap shown;
  // A cached fitted picture is reused; otherwise the stored picture is fitted into Area, resampled
  // and, when caching is on, cached for later paints.
  if (Record.Cached == nullptr && Record.Image != nullptr) {
    TIEBitmap source;
    FImageList->CopyToBitmap(Record.Image, &source);
    // An empty picture draws nothing and leaves Placed empty, which DrawCell reads as no picture.
    if (source.Width() < 1 || source.Height() < 1) return;
    int32_t dw = 0, dh = 0;
    IEThumbnailFit(source.Width(), source.Height(), Area.Width(), Area.Height(), dw, dh);
    // A 1-bit picture being shrunk becomes 24-bit with a linear filter so that its detail averages
    // to grey.
    const bool reduce1Bit = source.PixelFormat() == TIEPixelFormat::ie1g && dw < source.Width();
    shown.Allocate(dw, dh, reduce1Bit ? TIEPixelFormat::ie24RGB : source.PixelFormat());
    if (dw == source.Width() && dh == source.Height())
      shown.Assign(&source);
    else
      ResampleBitmap(&source, &shown, reduce1Bit ? TResampleFilter::rfFastLinear : FThumbnailDisplayFilter);
    // PictureRect covers the whole fitted picture and later places the internal border.
    Record.PictureRect = Rect(0, 0, dw, dh);
    if (FCacheThumbnails) {
      Record.Cached = FCacheList->AddBitmap(&shown);
      if (Record.Cached != nullptr) {
        Record.Cached->OriginalWidth = FImageList->GetImageOriginalWidth(Record.Image);
        Record.Cached->OriginalHeight = FImageList->GetImageOriginalHeight(Record.Image);
      }
    }
  } else if (Record.Cached != nullptr) {
    FCacheList->CopyToBitmap(Record.Cached, &shown);
  } else {
    return;
  }
  const int32_t dw = shown.Width(), dh = shown.Height();
  // Centering within Area. Example: area 110 x 90, picture 110 x 73 gives offsets 0 and (90 - 73)
  // / 2 = 8.
  Placed = Rect(Area.Left + std::abs(Area.Width() - dw) / 2, Area.Top + std::abs(Area.Height() - dh) / 2, 0, 0);
  Placed.Right = Placed.Left + dw;
  Placed.Bottom = Placed.Top + dh;
  // Only 24-bit pictures with alpha are blended onto the background; everything else is copied
  // over it.
  if (FEnableAlphaChannel && shown.HasAlphaChannel() && shown.PixelFormat() == TIEPixelFormat::ie24RGB)
    BlendOnto(&shown, Target, Placed.Left, Placed.Top);
  else
    shown.CopyRectTo(Target, 0, 0, Placed.Left, Placed.Top, dw, dh);
}

// Shortened by whole characters: a cut inside one would leave bytes that are
// no text.
String TImgMView::FitCaption(TCanvas* Canvas, const TIEMText& Caption, int32_t Width) {
  const String whole = UTF16ToUTF8(Caption.Text);
  std::vector<size_t> starts;  // of each character, then the end
  for (size_t i = 0; i < whole.size(); ++i)
    if ((static_cast<uint8_t>(whole[i]) & 0xC0) != 0x80) starts.push_back(i);
  const auto len = static_cast<int32_t>(starts.size());
  // starts now holds len + 1 offsets, so starts[len] ends the last character.
  starts.push_back(whole.size());
  String text = whole;
  // Each round drops one more character: side 0 keeps characters 0 .. len - n and appends dots,
  // otherwise characters n - 1 .. len follow leading dots. Example: "Holiday" gives "Holid..." or
  // "...oliday" at n = 2.
  for (int32_t n = 2; Canvas->TextWidth(text) > Width && (n > 2 || len >= 2); ++n) {
    const int32_t from = Caption.TruncateSide == 0 ? 0 : n - 1;
    const int32_t to = Caption.TruncateSide == 0 ? len - n : len;
    // When nothing is left to cut, the last text tried is returned even if still too wide.
    if (from >= to) break;
    const String piece = whole.substr(starts[size_t(from)], starts[size_t(to)] - starts[size_t(from)]);
    text = Caption.TruncateSide == 0 ? piece + "..." : "..." + piece;
  }
  return text;
}

int32_t TImgMView::DrawCaption(TCanvas* Canvas, const TIEMText& Caption, const TRect& Cell, bool Selected) {
  // An empty caption draws nothing and takes no height.
  if (Caption.Text.empty()) return 0;
  Canvas->Font()->Assign(Caption.Font.get());
  Canvas->Brush()->SetStyle(TBrushStyle::bsSolid);
  if (Selected && FSelectionStyle == TIESStyle::iessACD) {
    Canvas->Font()->SetColor(clHighlightText);
    Canvas->Brush()->SetColor(clHighlight);
  } else {
    Canvas->Brush()->SetColor(Caption.BackgroundColor);
  }
  const String text = FitCaption(Canvas, Caption, Cell.Width());
  const TSize size = Canvas->TextExtent(text);
  const int32_t x = Cell.Left, w = Cell.Width(), h = Cell.Height();
  int32_t top = Cell.Top, left = x + (w - size.cx) / 2;
  const int32_t bh = size.cy;
  // Position 0 is the top line, 2 sits above FBottomGap at the bottom, any other value is the info
  // band at the very bottom.
  if (Caption.Position == 0) {
    if (FStyle == TIEMStyle::iemsFlat) Canvas->FillRect(Rect(x, top, x + w, top + size.cy));
  } else if (Caption.Position == 2) {
    // Example: cell top 100, height 120, bottom gap 4, text 16 high gives top 200.
    top = Cell.Top + h - FBottomGap - bh;
    if (FStyle == TIEMStyle::iemsFlat) Canvas->FillRect(Rect(x, top, x + w, Cell.Top + h - FBottomGap));
  } else {
    top = Cell.Top + h - size.cy - 1;
    left = x + (w - size.cx - 2) / 2 + 1;
    // The info band is filled in every style; top and bottom captions are filled only in the flat
    // style.
    Canvas->FillRect(Rect(x, top, x + w, Cell.Top + h));
  }
  Canvas->TextOut(left, top, text);
  return size.cy;
}

// Left and top edges take TopLeft, right and bottom take BottomRight.
void TImgMView::Frame3D(TCanvas* Canvas, const TRect& R, TColor TopLeft, TColor BottomRight) {
  Canvas->Pen()->SetWidth(1);
  Canvas->Pen()->SetColor(TopLeft);
  Canvas->MoveTo(R.Left, R.Bottom);
  Canvas->LineTo(R.Left, R.Top);
  Canvas->LineTo(R.Right, R.Top);
  Canvas->Pen()->SetColor(BottomRight);
  Canvas->MoveTo(R.Right, R.Top);
  Canvas->LineTo(R.Right, R.Bottom);
  // LineTo leaves out its end point, so going one pixel past Left also fills the bottom-left
  // corner.
  Canvas->LineTo(R.Left - 1, R.Bottom);
}

void TImgMView::DrawRectangles(TCanvas* Canvas, const TRect& Cell, int32_t Count, TColor Color) {
  Canvas->Pen()->SetWidth(1);
  Canvas->Pen()->SetColor(Color);
  Canvas->Brush()->SetStyle(TBrushStyle::bsClear);
  // Ring i lies i pixels outside the cell; a Count of 0 draws nothing.
  for (int32_t i = 1; i <= Count; ++i) Canvas->Rectangle(Cell.Left - i, Cell.Top - i, Cell.Right + i, Cell.Bottom + i);
}

// The cell's background, picture, captions and frames, under the lock.
void TImgMView::DrawCell(TBitmap* Target, TIEBitmap* Dest, TIEImageInfo& Record, const TRect& Cell, bool Selected) {
  // The lock keeps the loader's store (FinishLoader) from changing the record's picture or cache
  // entry while it is drawn.
  TThumbLock lock;
  TCanvas* c = Target->Canvas();
  const int32_t x = Cell.Left, y = Cell.Top, w = Cell.Width(), h = Cell.Height();
  const TRect& cell = Cell;
  c->Font()->Assign(Record.BottomText->Font.get());
  const int32_t bh = Record.BottomText->Text.empty() ? 0 : c->TextHeight("Ag");
  // The picture area is what is left after both gaps and the bottom caption. Example: height 120,
  // gaps 4 and 2, caption 16 gives 98.
  const int32_t ah = h - FBottomGap - FUpperGap - bh;
  const TColor color = CellColor(Record, Selected);
  if (FFillThumbnail)
    IEDrawBackground(ComponentState(), c, Target, FThumbnailsBackgroundStyle, color, x, y, w, h, x, y, x + w, y + h,
                     FChessboardSize, FChessboardBrushStyle, FGradientEndColor, nullptr, FWallPaperStyle);
  TRect placed{0, 0, 0, 0};
  DrawPicture(Dest, Record, Rect(x, y + FUpperGap, x + w, y + FUpperGap + ah), placed);
  // DrawPicture leaves Placed empty when there was nothing to draw.
  const bool shows = placed.Right > placed.Left;
  if (shows) {
    if (FThumbnailsInternalBorder) {
      c->Pen()->SetColor(FThumbnailsInternalBorderColor);
      c->Brush()->SetStyle(TBrushStyle::bsClear);
      c->Rectangle(placed.Left + Record.PictureRect.Left, placed.Top + Record.PictureRect.Top,
                   placed.Left + Record.PictureRect.Right, placed.Top + Record.PictureRect.Bottom);
    }
    if (FFillThumbnail) {
      c->Brush()->SetStyle(TBrushStyle::bsSolid);
      c->Brush()->SetColor(color);
      // The four fills paint the cell color around the placed picture, over whatever background
      // style was drawn before.
      c->FillRect(Rect(x, y, placed.Left, y + h));
      c->FillRect(Rect(placed.Right, y, x + w, y + h));
      c->FillRect(Rect(placed.Left, y, placed.Right, placed.Top));
      c->FillRect(Rect(placed.Left, placed.Bottom, placed.Right, y + h));
    }
  }
  DrawCaption(c, *Record.TopText, cell, Selected);
  DrawCaption(c, *Record.BottomText, cell, Selected);
  const int32_t ih = DrawCaption(c, *Record.InfoText, cell, Selected);
  // The info band takes its caption height plus 3; the outer ACD frame stops above it.
  const int32_t band = Record.InfoText->Text.empty() ? 0 : ih + 3;
  if (FStyle == TIEMStyle::iemsACD) {
    if (shows)
      Frame3D(c, Rect(placed.Left, placed.Top, placed.Right - 1, placed.Bottom - 1), TColor(0x808080), clWhite);
    if (FUpperGap + FBottomGap > 0 || !Record.BottomText->Text.empty())
      Frame3D(c, Rect(x, y, x + w - 1, y + h - band - 1), clWhite, clBlack);
    if (!Record.InfoText->Text.empty())
      Frame3D(c, Rect(x, y + h - band + 2, x + w - 1, y + h - 1), TColor(0x808080), clWhite);
  }
}

bool TImgMView::DrawThumbnail(TBitmap* Target, TIEImageInfo& Record, int32_t Index, bool Selected) {
  // The handlers run without the lock: one that frees the view waits there
  // for the starter, which takes it.
  TCanvas* c = Target->Canvas();
  // Cell positions are in content coordinates; subtracting the origin gives client ones.
  int32_t x = Record.X - FViewX, y = Record.Y - FViewY, w = FThumbWidth, h = FThumbHeight;
  if (!FireEvent(OnBeforeImageDraw, this, Index, x, y, c)) return false;
  // Frame bitmaps are used only when both are set; the content then shrinks to FFrameRect inside
  // the stretched frame.
  const bool framed = FFrameNormal && FFrameSelected;
  if (framed) {
    c->StretchDraw(Rect(x, y, x + w, y + h), (Index == FSelectedItem ? FFrameSelected : FFrameNormal)->GetTBitmap());
    x += FFrameRect.Left;
    y += FFrameRect.Top;
    w = FFrameRect.Width();
    h = FFrameRect.Height();
  }
  // The caller's bitmap as an image, for the picture and the handler.
  TIEBitmap wrapped;
  TIEBitmap* dest = FBackBuffer.get();
  // When Target is the back buffer's own bitmap the buffer is used directly; any other target is
  // wrapped.
  if (FBackBuffer->Location() != TIELocation::ieTBitmap || FBackBuffer->GetTBitmap() != Target) {
    wrapped.EncapsulateTBitmap(Target, false);
    dest = &wrapped;
  }
  if (OnBeforeImageDrawEx) {
    TRect thumb = Rect(0, 0, w, h);
    // The handler may move or shrink the thumbnail rectangle, which becomes the cell for
    // everything drawn after.
    if (!FireEvent(OnBeforeImageDrawEx, this, Index, x, y, dest, thumb)) return false;
    x += thumb.Left;
    y += thumb.Top;
    w = thumb.Width();
    h = thumb.Height();
  }
  const TRect cell = Rect(x, y, x + w, y + h);
  DrawCell(Target, dest, Record, cell, Selected);
  if (!FireEvent(OnImageDraw, this, Index, x, y, c)) return false;
  DrawRectangles(c, cell, FThumbnailsBorderWidth, FThumbnailsBorderColor);
  // Selection rings are skipped for the ACD style, which fills the cell instead, and when a
  // handler or frame bitmaps draw the cell; unfocused views draw one ring.
  if (Selected && FSelectionStyle != TIESStyle::iessACD && !OnBeforeImageDrawEx && !framed)
    DrawRectangles(c, cell, Focused() ? FSelectionWidth : 1, FSelectionColor);
  return true;
}
