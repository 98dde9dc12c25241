// Zoom, view origin, fit rules, scroll bars and the mapping between client
// and bitmap coordinates through lookup tables.
#include <algorithm>
#include <cmath>

#include "imaging/model/transitions/iewindowroutines.h"
#include "imaging/views/view/imgview.h"
#include "imaging/views/view/imgview_internal.h"
#include "platform/rtl/arith.h"

namespace {

// Narrows a 64-bit value into [Low, High] before the cast, so out-of-range values saturate instead
// of wrapping; std::clamp needs Low not above High.
int32_t Clamp32(int64_t Value, int32_t Low, int32_t High) {
  return static_cast<int32_t>(std::clamp<int64_t>(Value, Low, High));
}

// Saturates to the full int32 range, for zoomed sizes and scroll positions whose 64-bit products
// may not fit.
int32_t ToInt32(int64_t Value) {
  return Clamp32(Value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

}  // namespace

// ---- Zoom ------------------------------------------------------------------------------------

double TImgView::LimitZoom(double Value) const {
  // The zoom is capped so that the longer extent side, once zoomed and rounded, stays within
  // IEMaxZoomedSide; an empty extent leaves the zoom unlimited.
  const int32_t side = std::max(ExtentWidth, ExtentHeight);
  if (side <= 0) return Value;
  // The division can round up by an ulp; the loop steps the limit down toward zero until the
  // rounded zoomed side fits.
  double limit = static_cast<double>(IEMaxZoomedSide) * 100.0 / side;
  while (Round(side * (limit / 100.0)) > IEMaxZoomedSide) limit = std::nextafter(limit, 0.0);
  return std::min(Value, limit);
}

// FZoom, ZoomFactor and InvZoomFactor must always change together, because every conversion below
// reads the factors rather than FZoom; Value must be nonzero.
void TImgView::SetZoomFields(double Value) {
  FZoom = Value;
  ZoomFactor = Value / 100.0;
  InvZoomFactor = 100.0 / Value;
}

void TImgView::SetZoom(double Value) {
  // `!(Value > 0)` rejects zero, negatives and NaN alike; an unchanged zoom does nothing.
  if (!(Value > 0) || Value == FZoom) return;
  Value = LimitZoom(Value);
  // Limiting can bring the value back to the current zoom, which is again a no-op.
  if (Value == FZoom) return;
  // FZoom here is still the old zoom; the countdown postpones the resampling filter while zooming
  // continues.
  if (DelayZoomFilter && FZoomFilter != TResampleFilter::rfNone && FZoom != 100)
    ZoomFilterCountdown = ZoomFilterDelayTicks;
  SelectionHideCountdown = SelectionHideTicks;
  // Painting stays locked from the origin change through the table rebuild. When Survives reports
  // false the method returns at once without touching members.
  LockPaint();
  ApplyZoom(Value);
  // The updates and the repaint run the caller's handlers.
  if (!Survives([this] { Update(); }) || !Survives([this] { Update(); })) return;
  // The display rectangle must come first: BuildCoordinateTables reads PaintWidth, PaintHeight and
  // VisibleBitmapX/Y that it sets.
  UpdateDisplayRect();
  BuildCoordinateTables();
  UnlockPaintNoUpdate();
  if (HasParentWindow() && HandleAllocated()) {
    Invalidate();
    if (!Survives([this] { TIEViewControl::Update(); })) return;
  }
  // Zoom changes report 1 to DoViewChange, while origin moves in MarkMoved report 0.
  DoViewChange(1);
}

// Keeps the bitmap point at the view centre fixed across the zoom. Example: view width 400 (half
// 200), origin 100, offset 0, old zoom 200 gives bx = Round(300 * 0.5) = 150; at new zoom 400 the
// origin becomes 150 * 4 - 200 = 400, then clamped to [0, mx].
void TImgView::ApplyZoom(double NewZoom) {
  NewZoom = LimitZoom(NewZoom);
  int32_t mx = 0, my = 0;
  MaxOrigin(mx, my);
  // The max with 0 keeps the unsigned shift a plain halving of a non-negative size.
  const int32_t halfX = static_cast<int32_t>(static_cast<uint32_t>(std::max(GetViewWidth(), 0)) >> 1);
  const int32_t halfY = static_cast<int32_t>(static_cast<uint32_t>(std::max(GetViewHeight(), 0)) >> 1);
  const int64_t bx = Round((FViewOriginX + halfX - OffsetX) * InvZoomFactor);
  const int64_t by = Round((FViewOriginY + halfY - OffsetY) * InvZoomFactor);
  // Trunc drops the fractional zoomed pixel; the max with 0 keeps the clamp range valid when
  // MaxOrigin reports nothing to scroll.
  FViewOriginX = Clamp32(Trunc(bx * NewZoom / 100.0 - halfX), 0, std::max(mx, 0));
  FViewOriginY = Clamp32(Trunc(by * NewZoom / 100.0 - halfY), 0, std::max(my, 0));
  SetZoomFields(NewZoom);
}

// Paint is locked across both the zoom and the origin change, so the two steps produce one repaint
// instead of two.
void TImgView::ZoomAroundPoint(int32_t X, int32_t Y, bool KeepCentre, double NewZoom) {
  LockPaint();
  int64_t ox = 0, oy = 0;
  // The new zoom's handlers may free the view.
  if (!ZoomKeepingPoint(X, Y, KeepCentre, NewZoom, ox, oy)) return;
  // SetViewOrigin clamps the computed origin; if either step frees the view, nothing after it may
  // run.
  if (!Survives([&] { SetViewOrigin(ToInt32(ox), ToInt32(oy)); }) || !Survives([this] { UnlockPaint(); })) return;
  UpdateDisplayRect();
  BuildCoordinateTables();
  DoViewChange(1);
}

// Records the bitmap point under (X, Y) and the old geometry before SetZoom overwrites them, then
// computes, without applying it, the origin that keeps either the centre or that point in place;
// returns false if the view did not survive.
bool TImgView::ZoomKeepingPoint(int32_t X, int32_t Y, bool KeepCentre, double NewZoom, int64_t& ox, int64_t& oy) {
  const int32_t vw = GetViewWidth(), vh = GetViewHeight();
  // Tiny images or zoomed sizes make the ratio-based centring too coarse, so they take the
  // per-pixel branch.
  const bool small = ZoomedWidth < 10 || ZoomedHeight < 10 || Bitmap->Width() < 10 || Bitmap->Height() < 10;
  const int32_t bx = ScreenToBitmapX(X), by = ScreenToBitmapY(Y);
  const int32_t oldOriginX = FViewOriginX, oldOriginY = FViewOriginY;
  const int32_t oldZW = ZoomedWidth, oldZH = ZoomedHeight, oldOffX = OffsetX, oldOffY = OffsetY;
  if (!Survives([&] { SetZoom(NewZoom); })) return false;
  if (KeepCentre && small) {
    const double z = FZoom / 100.0;
    // Centres on bitmap point bx, plus half a zoomed pixel. Example: bx 4, zoom 800 (z 8), view
    // width 100 gives Ceil(32 - 50) + 4 = -14, which SetViewOrigin later clamps to 0.
    ox = Ceil(bx * z - Div(vw, 2)) + Round(z / 2);
    oy = Ceil(by * z - Div(vh, 2)) + Round(z / 2);
  } else if (KeepCentre) {
    // The view centre's relative position within the old zoomed width; a zero width yields 0.
    const double rx = oldZW != 0 ? (Div(vw, 2) + oldOriginX) / static_cast<double>(oldZW) : 0;
    const double ry = oldZH != 0 ? (Div(vh, 2) + oldOriginY) / static_cast<double>(oldZH) : 0;
    // With no old centring offset, the image filled the view, so the same relative position is
    // kept; otherwise the image sat centred and the new zoomed image is simply centred.
    ox = oldOffX < 1 ? Round(ZoomedWidth * rx) - Div(vw, 2) : Div(ZoomedWidth, 2) - Div(vw, 2);
    oy = oldOffY < 1 ? Round(ZoomedHeight * ry) - Div(vh, 2) : Div(ZoomedHeight, 2) - Div(vh, 2);
  } else {
    // Otherwise the bitmap point under the mouse stays under the mouse, using the freshly built
    // tables of the new zoom.
    ox = OriginKeeping(bx, X, ZoomedToBitmapX, BitmapToZoomedX);
    oy = OriginKeeping(by, Y, ZoomedToBitmapY, BitmapToZoomedY);
  }
  return true;
}

// Returns the origin that puts bitmap column B under screen position X. Columns outside the table,
// or without a following entry, fall back to plain arithmetic with a half-pixel bias.
int64_t TImgView::OriginKeeping(int32_t B, int32_t X, const TIECoordTable& ZToB, const TIECoordTable& BToZ) {
  const double z = FZoom / 100.0;
  const int32_t zCount = static_cast<int32_t>(ZToB.size()), bCount = static_cast<int32_t>(BToZ.size());
  if (B < 0 || B + 1 >= bCount) return Trunc(B * z - X + z / 2);
  const int32_t start = BToZ[static_cast<size_t>(B)];
  // Below 100 % every zoomed column starts itself; the column's first bitmap
  // column is the one under the mouse.
  if (FZoom <= 100) return int64_t(start) - X;
  // The painted origin is where a bitmap column starts: pick the column whose
  // start puts the mouse inside B.
  const int32_t next = BToZ[static_cast<size_t>(B + 1)];
  // Example at zoom 300: B 10 starts at 30, next 33, X 5. The guess is 25, ZToB[25] is 8, and p
  // runs 7..10. p 9 gives 27 + 5 = 32, which lies in [30, 33), so origin 27 is returned.
  const int32_t guess = std::clamp(start - X, 0, zCount - 1);
  for (int32_t p = ZToB[static_cast<size_t>(guess)] - 1; p <= ZToB[static_cast<size_t>(guess)] + 2; ++p) {
    if (p < 0 || p >= bCount) continue;
    const int32_t at = BToZ[static_cast<size_t>(p)] + X;
    if (at >= start && at < next) return BToZ[static_cast<size_t>(p)];
  }
  // If no nearby column start fits, the unaligned origin is used.
  return int64_t(start) - X;
}

// The largest zoom showing the whole extent inside the control less a border on each side, taking
// the tighter axis. Example: control 500x300, border 2, extent 1000x400 gives min(296 / 4, 496 /
// 10) = 49.6.
double TImgView::GetFitZoom() {
  if (ExtentWidth == 0 || ExtentHeight == 0) return 100;
  int32_t bw = 0, bh = 0;
  // The border width depends on the background style first, and only then on the control's border
  // style and Ctl3D.
  if (FBackgroundStyle == TIEBackgroundStyle::iebsCropped) {
    bw = GetSystemMetrics(SM_CXEDGE), bh = GetSystemMetrics(SM_CYEDGE);
  } else if (FBackgroundStyle == TIEBackgroundStyle::iebsCropShadow) {
    bw = 5, bh = 5;
  } else if (BorderStyle() != TBorderStyle::bsNone) {
    bw = GetSystemMetrics(Ctl3D() ? SM_CXEDGE : SM_CXBORDER);
    bh = GetSystemMetrics(Ctl3D() ? SM_CYEDGE : SM_CYBORDER);
  }
  return std::min((Height() - 2 * bh) / (ExtentHeight / 100.0), (Width() - 2 * bw) / (ExtentWidth / 100.0));
}

// Same fit against the bare control size, with no border allowance.
double TImgView::GetControlFitZoom() {
  if (ExtentWidth == 0 || ExtentHeight == 0) return 100;
  return std::min(Height() / (ExtentHeight / 100.0), Width() / (ExtentWidth / 100.0));
}

void TImgView::FitToWindow() {
  // An empty extent leaves zoom and bars alone.
  if (ExtentWidth == 0 || ExtentHeight == 0) return;
  {
    // The size change of hiding a bar must not update at the old zoom, which
    // would show the bar again.
    TFlagScope hiding(this, InUpdate, true);
    HideScrollBar(SB_HORZ, HScrollShown);
    HideScrollBar(SB_VERT, VScrollShown);
  }
  // GetFitZoom runs only after both bars are hidden.
  SetZoom(GetFitZoom());
}

// Zoom chosen by the auto-shrink, auto-stretch and auto-fit flags: it fits only when the image is
// larger than the area and shrinking is on, or smaller and stretching is on; otherwise 100, and
// never below 1.
double TImgView::FitRuleZoom() {
  int32_t mx = 0, my = 0;
  const int32_t vw = GetViewWidth(), vh = GetViewHeight();
  if (FBackgroundStyle == TIEBackgroundStyle::iebsCropped) {
    mx = GetSystemMetrics(SM_CXEDGE), my = GetSystemMetrics(SM_CYEDGE);
  } else if (FBackgroundStyle == TIEBackgroundStyle::iebsCropShadow) {
    mx = 5, my = 5;
  } else {
    // Without a cropped style, the margin is half the difference between the control and the view
    // size.
    mx = Div(Width() - vw, 2), my = Div(Height() - vh, 2);
  }
  const int32_t aw = vw - 2 * mx, ah = vh - 2 * my;
  double zoom = 100;
  if (ExtentWidth > 1 || ExtentHeight > 1) {
    const bool shrink = FAutoShrink || FAutoFit, stretch = FAutoStretch || FAutoFit;
    if (ExtentWidth != 0 && ExtentHeight != 0 && aw != 0 && ah != 0) {
      const double fit = std::min(ah / (ExtentHeight / 100.0), aw / (ExtentWidth / 100.0));
      // The axis with the larger extent-to-space ratio decides. Example: extent 800x600 in 400x400
      // gives 2 > 1.5, so width limits; 400 < 800 with shrink on yields fit = min(66.7, 50) = 50.
      const bool widthLimits = ExtentWidth / static_cast<double>(aw) > ExtentHeight / static_cast<double>(ah);
      const int32_t avail = widthLimits ? aw : ah, extent = widthLimits ? ExtentWidth : ExtentHeight;
      if ((avail < extent && shrink) || (avail >= extent && stretch)) zoom = fit;
    }
  }
  return zoom < 1 ? 1 : zoom;
}

// ---- Origin ----------------------------------------------------------------------------------

void TImgView::MaxOrigin(int32_t& MX, int32_t& MY) {
  const int32_t vw = GetViewWidth(), vh = GetViewHeight();
  int64_t zw = Trunc(ExtentWidth * ZoomFactor), zh = Trunc(ExtentHeight * ZoomFactor);
  // One more bitmap pixel of room, so that the last one can be shown whole.
  if (FZoom > 100 && (zw > vw + 10 || zh > vh + 10)) {
    zw = Trunc((ExtentWidth + 1) * ZoomFactor);
    zh = Trunc((ExtentHeight + 1) * ZoomFactor);
  }
  MX = MY = 0;
  if (zw <= 0 || zh <= 0 || (zw <= vw && zh <= vh)) return;
  MX = ToInt32(zw - vw);
  MY = ToInt32(zh - vh);
  // A maximum that still maps to bitmap column 0 is less than one pixel of scrolling and counts as
  // none.
  if (MX < 0 || ScreenToBitmapX(MX) == 0) MX = 0;
  if (MY < 0 || ScreenToBitmapY(MY) == 0) MY = 0;
}

int32_t TImgView::MaxOriginX() {
  int32_t mx = 0, my = 0;
  MaxOrigin(mx, my);
  return mx;
}

int32_t TImgView::MaxOriginY() {
  int32_t mx = 0, my = 0;
  MaxOrigin(mx, my);
  return my;
}

// True when either axis has room to scroll.
bool TImgView::IsScrollable() {
  int32_t mx = 0, my = 0;
  MaxOrigin(mx, my);
  return mx > 0 || my > 0;
}

void TImgView::SetViewOrigin(int32_t X, int32_t Y) {
  // Tables are refreshed even when the origin stays put, so callers always see tables matching the
  // current geometry.
  UpdateDisplayTables();
  if (X == FViewOriginX && Y == FViewOriginY) return;
  int32_t mx = 0, my = 0;
  MaxOrigin(mx, my);
  // MaxOrigin never reports negatives, so the result lies in [0, max].
  X = std::max(0, std::min(X, mx));
  Y = std::max(0, std::min(Y, my));
  if (X == FViewOriginX && Y == FViewOriginY) return;
  FViewOriginX = X;
  FViewOriginY = Y;
  MarkMoved();
}

// Single-axis setters skip the upfront table refresh; MarkMoved rebuilds the tables once the value
// has changed.
void TImgView::SetViewOriginX(int32_t X) {
  X = std::max(0, std::min(X, MaxOriginX()));
  if (X == FViewOriginX) return;
  FViewOriginX = X;
  MarkMoved();
}

void TImgView::SetViewOriginY(int32_t Y) {
  Y = std::max(0, std::min(Y, MaxOriginY()));
  if (Y == FViewOriginY) return;
  FViewOriginY = Y;
  MarkMoved();
}

// Shared follow-up of every origin change: invalidates the back buffer, rebuilds tables, repaints,
// notifies, then moves the thumbs. Returns false when a handler freed the view.
bool TImgView::MarkMoved() {
  if (DelayZoomFilter && FZoomFilter != TResampleFilter::rfNone && FZoom != 100)
    ZoomFilterCountdown = ZoomFilterDelayTicks;
  SelectionHideCountdown = SelectionHideTicks;
  BackBufferDirty = true;
  FullRepaint = true;
  // The tables follow the origin at once, so that conversions made before
  // the next paint see the moved view.
  UpdateDisplayTables();
  if (HasParentWindow() && HandleAllocated()) {
    Invalidate();
    // MoveThumbs runs only if the view survived the repaint and the change handler.
    if (!Survives([this] { TIEViewControl::Update(); })) return false;
  }
  if (!Survives([this] { DoViewChange(0); })) return false;
  MoveThumbs();
  return true;
}

// Thumb positions are origins scaled into the 0..65535 range by the factors SetupScrollBar
// computes.
void TImgView::MoveThumbs() {
  if (!HasParentWindow()) return;
  if (BarAllowed(SB_HORZ))
    IESetScrollPos(Handle(), SB_HORZ, ToInt32(Trunc(FViewOriginX / HScrollFactor)), true, FFlatScrollBars);
  if (BarAllowed(SB_VERT))
    IESetScrollPos(Handle(), SB_VERT, ToInt32(Trunc(FViewOriginY / VScrollFactor)), true, FFlatScrollBars);
}

// Centres using the bitmap size minus the control size, unzoomed; SetViewOrigin clamps the result.
void TImgView::CenterView() { SetViewOrigin(Div(Bitmap->Width() - Width(), 2), Div(Bitmap->Height() - Height(), 2)); }

// ---- Scroll bars -----------------------------------------------------------------------------

bool TImgView::BarAllowed(int32_t Bar) const {
  // ssBoth allows either bar; any other style allows only its own bar, so ssNone allows none.
  if (FScrollBars == TScrollStyle::ssBoth) return true;
  return Bar == SB_HORZ ? FScrollBars == TScrollStyle::ssHorizontal : FScrollBars == TScrollStyle::ssVertical;
}

// Shown mirrors the bar's state, so a repeated hide makes no window call; the flag is cleared even
// without a parent window.
void TImgView::HideScrollBar(int32_t Bar, bool& Shown) {
  if (!Shown) return;
  Shown = false;
  if (HasParentWindow()) IEShowScrollBar(Handle(), Bar, false, FFlatScrollBars);
}

// Maps the pixel range onto a fixed 0..65535 thumb range. Example: view 400, max origin 600 gives
// a factor of 1000 / 65536, a page of 26214 and, for origin 300, a position of 19660.
void TImgView::SetupScrollBar(int32_t Bar, int32_t MaxOrigin, int32_t ViewSize, int32_t Origin, double& Factor,
                              bool& Shown) {
  HWND h = Handle();
  // Nothing to scroll: the bar is either shown disabled or hidden, and Factor keeps its old value.
  if (MaxOrigin < 1) {
    if (FScrollBarsAlwaysVisible) {
      Shown = true;
      IEEnableScrollBar(h, static_cast<uint32_t>(Bar), ESB_DISABLE_BOTH, FFlatScrollBars);
      IEShowScrollBar(h, Bar, true, FFlatScrollBars);
    } else {
      HideScrollBar(Bar, Shown);
    }
    return;
  }
  Shown = true;
  // Pixels per thumb unit, across the whole scrollable length of view plus maximum origin.
  Factor = (ViewSize + static_cast<double>(MaxOrigin)) / 65536.0;
  IESetScrollRange(h, Bar, 0, 65535, false, FFlatScrollBars);
  IESetScrollPage(h, Bar, ToInt32(Trunc(ViewSize / Factor)), false, FFlatScrollBars);
  IEEnableScrollBar(h, static_cast<uint32_t>(Bar), ESB_ENABLE_BOTH, FFlatScrollBars);
  IEShowScrollBar(h, Bar, true, FFlatScrollBars);
  IESetScrollPos(h, Bar, ToInt32(Trunc(Origin / Factor)), false, FFlatScrollBars);
}

// Bars no longer allowed are hidden at once; Update then lays out the allowed ones.
void TImgView::SetScrollBars(TScrollStyle Value) {
  FScrollBars = Value;
  if (Value != TScrollStyle::ssVertical && Value != TScrollStyle::ssBoth) HideScrollBar(SB_VERT, VScrollShown);
  if (Value != TScrollStyle::ssHorizontal && Value != TScrollStyle::ssBoth) HideScrollBar(SB_HORZ, HScrollShown);
  Update();
}

// Switching flat bars on resets both ranges and hides both bars, clearing the Shown flags so the
// next setup shows them again; switching off only uninitialises.
void TImgView::SetFlatScrollBars(bool Value) {
  if (Value == FFlatScrollBars) return;
  FFlatScrollBars = Value;
  if (!HasParentWindow()) return;
  HWND h = Handle();
  if (!Value) {
    UninitializeFlatSB(h);
    return;
  }
  IESetScrollRange(h, SB_HORZ, 0, 65535, false, true);
  IESetScrollRange(h, SB_VERT, 0, 65535, false, true);
  InitializeFlatSB(h);
  IEShowScrollBar(h, SB_BOTH, false, true);
  HScrollShown = VScrollShown = false;
}

// Returns the unclamped target origin; the setters clamp it. A line step is whole zoom factors, at
// least 1, so at zoom 350 with LineStep 5 one line is 15 pixels; a step of -1 means one unit, or
// one view for pages.
int32_t TImgView::ScrollTarget(uint32_t Code, int32_t Pos, int32_t Origin, int32_t ViewSize, int32_t Max,
                               const TIEScrollBarParams& Params, double Factor) {
  const int64_t u = std::max<int64_t>(1, Trunc(ZoomFactor));
  switch (Code) {
    case SB_LINEUP: return ToInt32(Params.LineStep == -1 ? Origin - u : Origin - u * Params.LineStep);
    case SB_LINEDOWN: return ToInt32(Params.LineStep == -1 ? Origin + u : Origin + u * Params.LineStep);
    case SB_PAGEUP: return ToInt32(Params.PageStep == -1 ? int64_t(Origin) - ViewSize : Origin - u * Params.PageStep);
    case SB_PAGEDOWN: return ToInt32(Params.PageStep == -1 ? int64_t(Origin) + ViewSize : Origin + u * Params.PageStep);
    case SB_THUMBPOSITION: return ToInt32(Trunc(Pos * Factor));
    // Without tracking the view stays put while the thumb drags and jumps on SB_THUMBPOSITION.
    case SB_THUMBTRACK: return Params.Tracking ? ToInt32(Trunc(Pos * Factor)) : Origin;
    case SB_TOP: return 0;
    case SB_BOTTOM: return Max;
    default: return Origin;
  }
}

// The base dispatch runs first; the low word holds the scroll code and the high word a 16-bit
// thumb position, which matches the 0..65535 range.
void TImgView::WMHScroll(TMessage& Message) {
  TIEViewControl::Dispatch(Message);
  const uint32_t code = Message.WParam & 0xFFFF;
  const int32_t pos = static_cast<int32_t>((Message.WParam >> 16) & 0xFFFF);
  SetViewOriginX(ScrollTarget(code, pos, FViewOriginX, GetViewWidth(), MaxOriginX(), HScrollParams, HScrollFactor));
}

void TImgView::WMVScroll(TMessage& Message) {
  TIEViewControl::Dispatch(Message);
  const uint32_t code = Message.WParam & 0xFFFF;
  const int32_t pos = static_cast<int32_t>((Message.WParam >> 16) & 0xFFFF);
  SetViewOriginY(ScrollTarget(code, pos, FViewOriginY, GetViewHeight(), MaxOriginY(), VScrollParams, VScrollFactor));
}

// ---- Extent and display rectangle -------------------------------------------------------------

void TImgView::UpdateExtent() {
  // A zoom set before the image grew may no longer fit the side limit.
  const double limited = LimitZoom(FZoom);
  if (limited != FZoom) SetZoomFields(limited);
  // Zoomed sizes round, while MaxOrigin truncates the same products.
  ZoomedWidth = ToInt32(Round(ExtentWidth * ZoomFactor));
  ZoomedHeight = ToInt32(Round(ExtentHeight * ZoomFactor));
  OffsetX = OffsetY = 0;
  // At design time the drawn size is bounded by the control and is never centred.
  if (ComponentState().Contains(TComponentStateItem::csDesigning)) {
    DrawnWidth = std::min(ZoomedWidth, Width());
    DrawnHeight = std::min(ZoomedHeight, Height());
    return;
  }
  const int32_t vw = GetViewWidth(), vh = GetViewHeight();
  DrawnWidth = std::min(ZoomedWidth, vw);
  DrawnHeight = std::min(ZoomedHeight, vh);
  // Centring splits the leftover view space evenly, putting an odd extra pixel on the far side.
  if (FCenter && DrawnWidth < vw) OffsetX = static_cast<int32_t>(static_cast<uint32_t>(vw - DrawnWidth) >> 1);
  if (FCenter && DrawnHeight < vh) OffsetY = static_cast<int32_t>(static_cast<uint32_t>(vh - DrawnHeight) >> 1);
}

// Derives the visible bitmap rectangle from the aligned origin, scaled by extent over zoomed size,
// and the painted size that covers the drawn area.
void TImgView::UpdateDisplayRect() {
  VisibleBitmapX = VisibleBitmapY = VisibleBitmapWidth = VisibleBitmapHeight = PaintWidth = PaintHeight = 0;
  if (ZoomedWidth != 0) {
    const double s = ExtentWidth / static_cast<double>(ZoomedWidth);
    VisibleBitmapX = ToInt32(Round(AlignX(FViewOriginX) * s));
    VisibleBitmapWidth = ToInt32(Round(s * DrawnWidth));
    // Rounding can overshoot the extent by one pixel, which is trimmed.
    if (VisibleBitmapX + VisibleBitmapWidth > ExtentWidth) --VisibleBitmapWidth;
  }
  if (ZoomedHeight != 0) {
    const double s = ExtentHeight / static_cast<double>(ZoomedHeight);
    VisibleBitmapY = ToInt32(Round(AlignY(FViewOriginY) * s));
    VisibleBitmapHeight = ToInt32(Round(s * DrawnHeight));
    if (VisibleBitmapY + VisibleBitmapHeight > ExtentHeight) --VisibleBitmapHeight;
  }
  // At or below 100 % the painted size is just the drawn size.
  if (FZoom <= 100) {
    PaintWidth = DrawnWidth;
    PaintHeight = DrawnHeight;
    return;
  }
  // A partly visible last pixel is painted too.
  PaintWidth = ToInt32(Trunc(VisibleBitmapWidth * ZoomFactor));
  // Example at zoom 300 with 100 drawn pixels: 33 bitmap pixels paint 99, so a 34th is added and
  // 102 pixels are painted.
  if (PaintWidth < DrawnWidth && VisibleBitmapX + VisibleBitmapWidth < ExtentWidth) {
    ++VisibleBitmapWidth;
    PaintWidth = ToInt32(Trunc(VisibleBitmapWidth * ZoomFactor));
  }
  PaintHeight = ToInt32(Trunc(VisibleBitmapHeight * ZoomFactor));
  if (PaintHeight < DrawnHeight && VisibleBitmapY + VisibleBitmapHeight < ExtentHeight) {
    ++VisibleBitmapHeight;
    PaintHeight = ToInt32(Trunc(VisibleBitmapHeight * ZoomFactor));
  }
}

// Only exceptions derived from Exception are swallowed; others propagate.
void TImgView::UpdateDisplayTables() {
  try {
    UpdateDisplayRect();
    BuildCoordinateTables();
  } catch (const Exception&) {
    // Stale tables only make one paint or hit test imprecise.
  }
}

// ---- Coordinate tables ------------------------------------------------------------------------

int32_t TImgView::AlignX(int32_t ZX) {
  // Snaps a zoomed coordinate to the start of its bitmap column's run. Example at zoom 300: 32
  // maps to column 10, which starts at 30; values outside the tables are only clamped at 0.
  if (ZX >= 0 && ZX < ZoomedWidth && ZX < static_cast<int32_t>(ZoomedToBitmapX.size()))
    return BitmapToZoomedX[static_cast<size_t>(ZoomedToBitmapX[static_cast<size_t>(ZX)])];
  return std::max(ZX, 0);
}

int32_t TImgView::AlignY(int32_t ZY) {
  if (ZY >= 0 && ZY < ZoomedHeight && ZY < static_cast<int32_t>(ZoomedToBitmapY.size()))
    return BitmapToZoomedY[static_cast<size_t>(ZoomedToBitmapY[static_cast<size_t>(ZY)])];
  return std::max(ZY, 0);
}

void TImgView::BuildAxisTables(int32_t Zoomed, int32_t Paint, int32_t Extent, TIECoordTable& ZToB,
                               TIECoordTable& BToZ) {
  // Tables span the zoomed size plus one painted width, so an origin plus any painted offset stays
  // inside. Example at zoom 200, Zoomed 10, Paint 10: j 20, k 10, giving tables of 22 and 12
  // entries.
  const int64_t j = int64_t(Zoomed) + Paint;
  const int64_t k = Trunc((j + 1) * InvZoomFactor);
  ZToB.assign(static_cast<size_t>(j + 2), 0);
  BToZ.assign(static_cast<size_t>(k + 2), 0);
  const int32_t last = std::max(Extent - 1, 0);
  if (FZoom > 100) {
    // Going down leaves the first zoomed column of each bitmap column.
    for (int64_t zx = j; zx >= 0; --zx) {
      const int64_t bx = Trunc(zx * InvZoomFactor);
      BToZ[static_cast<size_t>(bx)] = static_cast<int32_t>(zx);
      // Zoomed columns past the image map to its last column, never beyond.
      ZToB[static_cast<size_t>(zx)] = static_cast<int32_t>(std::min<int64_t>(bx, last));
    }
  } else {
    // The smallest bitmap column landing on a zoomed column wins.
    for (int64_t bx = k; bx >= 0; --bx) {
      const int64_t zx = Trunc(bx * ZoomFactor);
      BToZ[static_cast<size_t>(bx)] = static_cast<int32_t>(zx);
      // Example at zoom 50: columns 5 and 4 both land on zoomed 2, and 4, written last, is kept.
      ZToB[static_cast<size_t>(zx)] = static_cast<int32_t>(std::min<int64_t>(bx, last));
    }
  }
}

void TImgView::PlaceAxisWindows(int32_t Origin, int32_t VisibleStart, const TIECoordTable& ZToB,
                                const TIECoordTable& BToZ, int32_t PaintSize, TIECoordWindow& SToB,
                                TIECoordWindow& BToS) {
  const int32_t zCount = static_cast<int32_t>(ZToB.size()), bCount = static_cast<int32_t>(BToZ.size());
  // The screen-to-bitmap window starts at the aligned origin and spans the painted size, both
  // clamped to the table.
  const int32_t a = std::clamp(Origin, 0, zCount - 1);
  SToB = TIECoordWindow{&ZToB, a, std::clamp(PaintSize, 0, zCount - a), 0};
  // Zoomed columns are taken relative to the aligned origin, so that the two
  // directions agree at every zoom and origin, not only where the origin's
  // bitmap column starts on a whole multiple of the zoom.
  const int32_t b = std::clamp(VisibleStart, 0, bCount - 1);
  // The reverse window spans the painted size in bitmap columns from the visible start and carries
  // the aligned origin as its last field.
  BToS = TIECoordWindow{&BToZ, b, std::clamp(ToInt32(Trunc(PaintSize * InvZoomFactor)), 0, bCount - b), a};
}

void TImgView::BuildCoordinateTables() {
  const int32_t sizes[4] = {PaintWidth, PaintHeight, ExtentWidth, ExtentHeight};
  // Full tables depend only on zoom, painted size and extent, so origin moves merely re-place the
  // windows. TableZoom -1 marks them invalid, so a call that returns early will rebuild next time.
  if (TableZoom != FZoom || !std::equal(sizes, sizes + 4, TableSizes)) {
    for (TIECoordTable* t : {&ZoomedToBitmapX, &ZoomedToBitmapY, &BitmapToZoomedX, &BitmapToZoomedY}) t->clear();
    for (TIECoordWindow* w :
         {&ScreenToBitmapXTable, &ScreenToBitmapYTable, &BitmapToScreenXTable, &BitmapToScreenYTable})
      *w = TIECoordWindow();
    TableZoom = -1;
    // An empty paint area or bitmap leaves every table and window empty, and the conversions use
    // arithmetic.
    if (PaintWidth == 0 || PaintHeight == 0 || Bitmap->Width() == 0 || Bitmap->Height() == 0) return;
    BuildAxisTables(ZoomedWidth, PaintWidth, ExtentWidth, ZoomedToBitmapX, BitmapToZoomedX);
    BuildAxisTables(ZoomedHeight, PaintHeight, ExtentHeight, ZoomedToBitmapY, BitmapToZoomedY);
    TableZoom = FZoom;
    std::copy(sizes, sizes + 4, TableSizes);
  }
  if (ZoomedToBitmapX.empty() || ZoomedToBitmapY.empty()) return;
  PlaceAxisWindows(AlignX(FViewOriginX), VisibleBitmapX, ZoomedToBitmapX, BitmapToZoomedX, PaintWidth,
                   ScreenToBitmapXTable, BitmapToScreenXTable);
  PlaceAxisWindows(AlignY(FViewOriginY), VisibleBitmapY, ZoomedToBitmapY, BitmapToZoomedY, PaintHeight,
                   ScreenToBitmapYTable, BitmapToScreenYTable);
}

// ---- Conversions ----------------------------------------------------------------------------

int32_t TImgView::ScreenToBitmapX(int32_t X) {
  // Within the painted span the table answers; elsewhere a linear formula from the visible start
  // is used. Example at zoom 200: d = -10 gives VisibleBitmapX - 5.
  const int32_t d = X - OffsetX;
  if (d >= 0 && d < PaintWidth && d < ScreenToBitmapXTable.Count) return ScreenToBitmapXTable.At(d);
  return ToInt32(Trunc(d * InvZoomFactor + VisibleBitmapX));
}

int32_t TImgView::ScreenToBitmapY(int32_t Y) {
  const int32_t d = Y - OffsetY;
  if (d >= 0 && d < PaintHeight && d < ScreenToBitmapYTable.Count) return ScreenToBitmapYTable.At(d);
  return ToInt32(Trunc(d * InvZoomFactor + VisibleBitmapY));
}

// Clamped variants map left of the image to 0 and past the table to the bitmap's last pixel, using
// the bitmap size rather than the extent.
int32_t TImgView::ScreenToBitmapClampX(int32_t X) {
  const int32_t d = X - OffsetX;
  if (d < 0) return 0;
  if (d < ScreenToBitmapXTable.Count) return ScreenToBitmapXTable.At(d);
  return std::max(Bitmap->Width() - 1, 0);
}

int32_t TImgView::ScreenToBitmapClampY(int32_t Y) {
  const int32_t d = Y - OffsetY;
  if (d < 0) return 0;
  if (d < ScreenToBitmapYTable.Count) return ScreenToBitmapYTable.At(d);
  return std::max(Bitmap->Height() - 1, 0);
}

// Outside the table, the aligned origin in bitmap units is subtracted and the result scaled.
// Example at zoom 200 with aligned origin 40: BX 5 gives (5 - 20) * 2 = -30, plus OffsetX.
int32_t TImgView::BitmapToScreenX(int32_t BX) {
  const int32_t d = BX - VisibleBitmapX;
  if (d >= 0 && d < BitmapToScreenXTable.Count) return BitmapToScreenXTable.At(d) + OffsetX;
  return ToInt32(Round((BX + Round(-AlignX(FViewOriginX) * InvZoomFactor)) * ZoomFactor + OffsetX));
}

int32_t TImgView::BitmapToScreenY(int32_t BY) {
  const int32_t d = BY - VisibleBitmapY;
  if (d >= 0 && d < BitmapToScreenYTable.Count) return BitmapToScreenYTable.At(d) + OffsetY;
  return ToInt32(Round((BY + Round(-AlignY(FViewOriginY) * InvZoomFactor)) * ZoomFactor + OffsetY));
}
