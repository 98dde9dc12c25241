// Resize, crop, rotation and canvas of the advanced options. Every size from
// a real value is rounded halves to even; halving truncates.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

#include "app/batch/pipeline.h"
#include "app/settings/commonclass.h"
#include "app/settings/guarded.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/processing/imgproc.h"
#include "imaging/views/view/imgview.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/format.h"
#include "platform/rtl/scopeguard.h"

namespace {

// Sizes past 32 bits saturate: the bitmap refuses them whole instead of
// taking a wrapped-around size.
int32_t RoundSize(double Value) {
  return static_cast<int32_t>(std::clamp<int64_t>(Round(Value), INT32_MIN, INT32_MAX));
}

// The requested box turned against the picture is turned with it.
bool Turned(int32_t iw, int32_t ih, double W, double H) { return (iw >= ih && H > W) || (iw < ih && H <= W); }

// The canvas option's side of growth as the library's alignment: growing on
// the left puts the picture at the right.
int32_t AlignOfGrowth(int32_t Side) { return Side == 0 ? 2 : (Side == 1 ? 0 : 1); }

// True when the picture has the size asked for: a size the library refuses
// leaves it as it was.
bool HasSize(TImgView& View, int64_t W, int64_t H) {
  const TIEBitmap* b = View.GetIEBitmap();
  return b->Width() == W && b->Height() == H;
}

bool Resample(TImgView& View, int32_t W, int32_t H, TResampleFilter Filter) {
  View.GetImageProc()->Resample(W, H, Filter);
  return HasSize(View, W, H);
}

}  // namespace

namespace {

// The size ResizeToPixels gives an iw x ih picture.
TSize PixelsSize(int32_t iw, int32_t ih, int32_t W, int32_t H, bool Switch, bool KeepAspect, bool OnlyLarger) {
  if (Switch && Turned(iw, ih, W, H)) std::swap(W, H);
  iw = std::max(iw, 2);
  ih = std::max(ih, 2);
  if (KeepAspect) {
    if (double(W) / iw > double(H) / ih)
      W = RoundSize(double(iw) * H / ih);
    else
      H = RoundSize(double(ih) * W / iw);
  }
  if (OnlyLarger && iw < W && ih < H) W = iw, H = ih;
  return TSize{std::max(W, 5), std::max(H, 5)};
}

TSize PercentSize(int32_t iw, int32_t ih, double Percentage) {
  const double p = Percentage / 1000;
  return PixelsSize(iw, ih, RoundSize(iw * p / 100), RoundSize(ih * p / 100), false, true, false);
}

// The box of a smart crop, turned with the picture, and the size the picture
// is scaled to before it is cut to the box.
void SmartCropSizes(int32_t iw, int32_t ih, int32_t& W, int32_t& H, bool Switch, TSize& Scaled) {
  if (Switch && Turned(iw, ih, W, H)) std::swap(W, H);
  iw = std::max(iw, 2);
  ih = std::max(ih, 2);
  const bool byWidth = double(W) / iw >= double(H) / ih;
  const int32_t nw = byWidth ? W : RoundSize(double(iw) * H / ih);
  const int32_t nh = byWidth ? RoundSize(double(ih) * W / iw) : H;
  Scaled = TSize{std::max(nw, 5), std::max(nh, 5)};
}

// The size ResizeOneSide gives; the picture's own when no side is named.
TSize OneSideSize(int32_t iw, int32_t ih, int32_t SideNo, int32_t Size) {
  const bool width = SideNo == 0 || (SideNo == 2 && iw >= ih) || (SideNo == 3 && iw <= ih);
  const bool height = SideNo == 1 || (SideNo == 2 && iw < ih) || (SideNo == 3 && iw > ih);
  if (width) return TSize{Size, RoundSize(double(ih) * Size / iw)};
  if (height) return TSize{RoundSize(double(iw) * Size / ih), Size};
  return TSize{iw, ih};
}

}  // namespace

bool ResizeToPixels(TImgView& View, int32_t W, int32_t H, bool Switch, bool KeepAspect, bool OnlyLarger,
                    TResampleFilter Filter) {
  bool done = false;
  Guarded([&] {
    const TIEBitmap* b = View.GetIEBitmap();
    const TSize s = PixelsSize(b->Width(), b->Height(), W, H, Switch, KeepAspect, OnlyLarger);
    done = Resample(View, s.cx, s.cy, Filter);
  });
  return done;
}

bool ResizeToPercent(TImgView& View, TResampleFilter Filter, double Percentage) {
  bool done = false;
  Guarded([&] {
    const TIEBitmap* b = View.GetIEBitmap();
    const TSize s = PercentSize(b->Width(), b->Height(), Percentage);
    done = Resample(View, s.cx, s.cy, Filter);
  });
  return done;
}

bool ResizeSmartCrop(TImgView& View, int32_t W, int32_t H, bool Switch, TResampleFilter Filter) {
  bool done = false;
  Guarded([&] {
    const TIEBitmap* b = View.GetIEBitmap();
    TSize scaled;
    SmartCropSizes(b->Width(), b->Height(), W, H, Switch, scaled);
    if (!Resample(View, scaled.cx, scaled.cy, Filter)) return;
    done = HasSize(View, W, H) || ResizeCanvas(View, true, W, H, clWhite, false, 0, 0, false);
  });
  return done;
}

bool ResizeOneSide(TImgView& View, int32_t SideNo, int32_t Size, TResampleFilter Filter) {
  bool done = true;
  Guarded([&] {
    done = false;
    const TIEBitmap* b = View.GetIEBitmap();
    const int32_t iw = b->Width(), ih = b->Height();
    if (iw <= 0 || ih <= 0) return;
    if (SideNo < 0 || SideNo > 3) {
      done = true;  // no side: nothing was asked
      return;
    }
    const TSize s = OneSideSize(iw, ih, SideNo, Size);
    done = Resample(View, s.cx, s.cy, Filter);
  });
  return done;
}

namespace {

TCropRect PixelCropRect(const TOptionsInfo& O, int32_t iw, int32_t ih) {
  TCropRect r{0, 0, std::min(iw, O.CropW), std::min(ih, O.CropH)};
  // A square picture never switches.
  if (O.CropSwitchWH && ((iw > ih && O.CropW <= O.CropH) || (iw < ih && O.CropW >= O.CropH)))
    r.Width = std::min(iw, O.CropH), r.Height = std::min(ih, O.CropW);
  if (O.CropUseXY) {
    r.X = O.CropX;
    r.Y = O.CropY;
  } else {
    r.X = static_cast<int32_t>((int64_t{iw} - r.Width) / 2);
    r.Y = static_cast<int32_t>((int64_t{ih} - r.Height) / 2);
  }
  return r;
}

// Print size and ratio: the largest rectangle of the ratio, centred; a
// print size also gives the resolution that prints it at that size (Dpi,
// 0 when none).
TCropRect RatioCropRect(const TOptionsInfo& O, int32_t iw, int32_t ih, int32_t& Dpi) {
  const bool print = O.CropMethod == 1;
  double rw = StrToFloatDef(print ? O.CropPW : O.CropRW, 0);
  double rh = StrToFloatDef(print ? O.CropPH : O.CropRH, 0);
  if (O.CropSwitchWH && ((iw > ih && rw <= rh) || (iw < ih && rw >= rh))) std::swap(rw, rh);
  if (rw == 0) rw = 1;
  if (rh == 0) rh = 1;
  TCropRect r;
  if (double(ih) * rw > double(iw) * rh)
    r.Width = iw, r.Height = std::min(RoundSize(iw * rh / rw), ih);
  else
    r.Height = ih, r.Width = std::min(RoundSize(ih * rw / rh), iw);
  r.X = (iw - r.Width) / 2;
  r.Y = (ih - r.Height) / 2;
  const double pw = O.CropUnit == 1 ? rw / 2.54 : rw;
  Dpi = print && pw > 0 && iw / pw < 5000 ? RoundSize(r.Width / pw) : 0;
  return r;
}

TCropRect CropRectOf(const TOptionsInfo& O, int32_t iw, int32_t ih, int32_t& Dpi) {
  Dpi = 0;
  return O.CropMethod == 0 ? PixelCropRect(O, iw, ih) : RatioCropRect(O, iw, ih, Dpi);
}

}  // namespace

TCropRect GetCropRect(const TOptionsInfo& O, TImgView& View) {
  TCropRect r;
  Guarded([&] {
    const TIEBitmap* b = View.GetIEBitmap();
    int32_t dpi = 0;
    r = CropRectOf(O, b->Width(), b->Height(), dpi);
    if (dpi == 0) return;
    TIOParamsVals& p = View.GetImageIO()->Params();
    p.SetDpi(dpi);
    p.SetDpiX(dpi);
    p.SetDpiY(dpi);
    p.DpiChanged = true;
  });
  return r;
}

bool CropKeeps(const TOptionsInfo& O, const TCropRect& R, int32_t W, int32_t H, TStepMiss& Miss) {
  Miss = TStepMiss::Crop;
  const TCropRect kept = ClipCropRect(R, W, H);
  if (R.Width > 0 && R.Height > 0 && kept.Width <= 0) {
    Miss = TStepMiss::CropOutside;
    return false;
  }
  // A pixel crop that keeps the whole picture asked for more than it has,
  // unless it asked for just its size (either way round).
  const bool ownSize = (O.CropW == W && O.CropH == H) || (O.CropW == H && O.CropH == W);
  if (O.CropMethod == 0 && !ownSize && kept == TCropRect{0, 0, W, H}) {
    Miss = TStepMiss::CropLarger;
    return false;
  }
  return true;
}

TCropRect ClipCropRect(const TCropRect& R, int32_t W, int32_t H) {
  const int64_t x1 = std::max<int64_t>(R.X, 0), y1 = std::max<int64_t>(R.Y, 0);
  const int64_t x2 = std::min<int64_t>(int64_t{R.X} + std::max(R.Width, 0), W);
  const int64_t y2 = std::min<int64_t>(int64_t{R.Y} + std::max(R.Height, 0), H);
  if (x2 <= x1 || y2 <= y1) return TCropRect{};
  return TCropRect{int32_t(x1), int32_t(y1), int32_t(x2 - x1), int32_t(y2 - y1)};
}

bool CropToRect(TImgView& View, const TCropRect& R) {
  if (R.Width <= 0 || R.Height <= 0) return true;
  bool done = false;
  Guarded([&] {
    const TIEBitmap* b = View.GetIEBitmap();
    // An explicit position may lie partly or wholly outside the picture: the
    // selection would clamp that to a sliver at the edge.
    const TCropRect c = ClipCropRect(R, b->Width(), b->Height());
    if (c.Width <= 0) return;
    const TIESelectionBase base = View.SelectionBase;
    View.SelectionBase = TIESelectionBase::iesbBitmap;
    // The selection goes with the crop: later steps work on the whole picture.
    auto restore = ScopeExit([&] {
      View.ClearSelection();
      View.SelectionBase = base;
    });
    View.SelectRect(c.X, c.Y, c.X + c.Width, c.Y + c.Height, 0);
    View.GetImageProc()->CropSel();
    done = HasSize(View, c.Width, c.Height);
  });
  return done;
}

void RotateAndFlip(TImgView& View, bool FlipHorizontal, bool FlipVertical, int32_t Angle) {
  Guarded([&] {
    TImgProc* proc = View.GetImageProc();
    if (FlipHorizontal) proc->Flip(0);
    if (FlipVertical) proc->Flip(1);
    // The library turns counter-clockwise for positive angles.
    if (Angle != 0) proc->Rotate(-double(Angle), true, 0, clWhite);
  });
}

namespace {

// The canvas of ResizeCanvas on an iw x ih picture: its size (past 32 bits
// when the margins ask for that) and the library's alignments.
struct TCanvasPlan {
  int64_t Width = 0, Height = 0;
  int32_t HAlign = 1, VAlign = 1;
};

TCanvasPlan CanvasPlan(int32_t iw, int32_t ih, bool InPixels, int32_t W, int32_t H, bool Expand, int32_t WAlign,
                       int32_t HAlign, bool BasePortrait) {
  const bool portrait = BasePortrait && iw < ih;
  if (InPixels && portrait) std::swap(W, H);
  if (!InPixels) {
    const double pw = W / 1000.0, ph = H / 1000.0;
    W = RoundSize(iw * (portrait ? ph : pw) / 100);
    H = RoundSize(ih * (portrait ? pw : ph) / 100);
  }
  TCanvasPlan c{std::max(W, 3), std::max(H, 3)};
  if (Expand) {
    c.HAlign = AlignOfGrowth(portrait ? HAlign : WAlign);
    c.VAlign = AlignOfGrowth(portrait ? WAlign : HAlign);
    c.Width = iw + int64_t{W} * (c.HAlign == 1 ? 2 : 1);
    c.Height = ih + int64_t{H} * (c.VAlign == 1 ? 2 : 1);
  }
  return c;
}

}  // namespace

bool ResizeCanvas(TImgView& View, bool InPixels, int32_t W, int32_t H, TColor Background, bool Expand, int32_t WAlign,
                  int32_t HAlign, bool BasePortrait) {
  bool done = false;
  Guarded([&] {
    const TIEBitmap* b = View.GetIEBitmap();
    const TCanvasPlan c = CanvasPlan(b->Width(), b->Height(), InPixels, W, H, Expand, WAlign, HAlign, BasePortrait);
    Guarded([&] { View.SetBackground(Background); });
    // Margins beyond any size the library takes are refused by it, not
    // wrapped; negative margins that leave nothing do nothing.
    auto side = [](int64_t V) { return static_cast<int32_t>(std::clamp<int64_t>(V, 0, INT32_MAX)); };
    View.GetImageProc()->ImageResize(side(c.Width), side(c.Height), c.HAlign, c.VAlign);
    done = HasSize(View, c.Width, c.Height);
  });
  return done;
}

// ---- The chain's size ----

namespace {

// A step to W x H: the picture takes it when the library holds it, and
// stays as it was otherwise, as the steps do.
void Take(TSize& Picture, int64_t W, int64_t H) {
  if (W > 0 && H > 0 && PictureSizeFits(W, H)) Picture = TSize{int32_t(W), int32_t(H)};
}

void PlanResize(TSize& P, const TOptionsInfo& O) {
  if (O.InPixel && O.SmartCropping) {
    int32_t w = O.resizeWidth, h = O.resizeHeight;
    TSize scaled;
    SmartCropSizes(P.cx, P.cy, w, h, O.SwitchWH, scaled);
    if (!PictureSizeFits(scaled.cx, scaled.cy)) return;
    P = scaled;
    if (scaled.cx != w || scaled.cy != h) Take(P, std::max(w, 3), std::max(h, 3));
  } else if (O.InPixel) {
    const TSize s = PixelsSize(P.cx, P.cy, O.resizeWidth, O.resizeHeight, O.SwitchWH, O.PreserveAspectRatio,
                               O.ResizeOnlyLargerThan);
    Take(P, s.cx, s.cy);
  } else if (O.InPercentage) {
    const TSize s = PercentSize(P.cx, P.cy, O.ResizePercentage);
    Take(P, s.cx, s.cy);
  } else if (O.BasedSideNo >= 0 && O.BasedSideNo <= 3) {
    const TSize s = OneSideSize(P.cx, P.cy, O.BasedSideNo, O.BasedSize);
    Take(P, s.cx, s.cy);
  }
}

}  // namespace

bool PlannedChainSize(int32_t W, int32_t H, const TOptionsInfo& O, TSize& Size) {
  TSize p{W, H};
  if (W <= 0 || H <= 0) return false;
  if (O.UseCrop) {
    int32_t dpi = 0;
    TStepMiss miss;
    const TCropRect r = CropRectOf(O, W, H, dpi);
    if (r.Width > 0 && r.Height > 0 && CropKeeps(O, r, W, H, miss)) {
      const TCropRect kept = ClipCropRect(r, W, H);
      p = TSize{kept.Width, kept.Height};
    }
  }
  if (O.UseRotate && O.Rotate && O.RotateIndex % 90 != 0) return false;  // the library's own geometry
  if (O.UseRotate && O.Rotate && (O.RotateIndex / 90) % 2 != 0) std::swap(p.cx, p.cy);
  if (O.UseResize) PlanResize(p, O);
  if (O.UseCanvasResize) {
    const bool px = O.canvasInPixel;
    const TCanvasPlan c = CanvasPlan(p.cx, p.cy, px, px ? O.canvasW : O.canvasW2, px ? O.canvasH : O.canvasH2,
                                     O.canvasExpand, O.canvasWAlign, O.canvasHAlign, O.canvasBasePortrait);
    Take(p, c.Width, c.Height);
  }
  // The frames from the picture outward; the shadow only adds to them.
  if (O.UseBorder)
    for (const auto& [on, width] : {std::pair{O.Frame3, O.F3W}, std::pair{O.Frame2, O.F2W}, std::pair{O.Frame1, O.F1W}})
      if (on && width > 0) Take(p, p.cx + 2 * int64_t{width}, p.cy + 2 * int64_t{width});
  Size = p;
  return true;
}
