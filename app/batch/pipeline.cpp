#include "app/batch/pipeline.h"

#include <iterator>

#include "app/batch/outputformat.h"
#include "app/batch/outputparams.h"
#include "app/settings/commonclass.h"
#include "app/settings/guarded.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/views/view/imgview.h"

TResampleFilter ResizeFilterOf(int32_t Index) {
  using enum TResampleFilter;
  // By name: the enumerators' own order is not the list's.
  static constexpr TResampleFilter kByIndex[] = {rfNone,    rfBell,     rfBicubic, rfBilinear, rfBSpline, rfFastLinear,
                                                 rfHermite, rfLanczos3, rfLinear,  rfMitchell, rfNearest, rfTriangle};
  return Index >= 0 && Index < int32_t(std::size(kByIndex)) ? kByIndex[Index] : rfFastLinear;
}

namespace {

void Resize(TImgView& Img, const TOptionsInfo& O) {
  const TResampleFilter filter = ResizeFilterOf(O.ResizeFilter);
  if (O.InPixel && O.SmartCropping)
    ResizeSmartCrop(Img, O.resizeWidth, O.resizeHeight, O.SwitchWH, filter);
  else if (O.InPixel)
    ResizeToPixels(Img, O.resizeWidth, O.resizeHeight, O.SwitchWH, O.PreserveAspectRatio, O.ResizeOnlyLargerThan,
                   filter);
  else if (O.InPercentage)
    ResizeToPercent(Img, filter, O.ResizePercentage);
  else
    ResizeOneSide(Img, O.BasedSideNo, O.BasedSize, filter);
}

void Canvas(TImgView& Img, const TOptionsInfo& O) {
  const int32_t w = O.canvasInPixel ? O.canvasW : O.canvasW2;
  const int32_t h = O.canvasInPixel ? O.canvasH : O.canvasH2;
  ResizeCanvas(Img, O.canvasInPixel, w, h, O.canvasBackgroundColor, O.canvasExpand, O.canvasWAlign, O.canvasHAlign,
               O.canvasBasePortrait);
}

void Resolution(TImgView& Img, const TOptionsInfo& O) {
  TIOParamsVals& p = Img.GetImageIO()->Params();
  p.SetDpi(O.DPIX);
  p.SetDpiX(O.DPIX);
  p.SetDpiY(O.DPIY);
}

}  // namespace

void ApplyAdvancedOptions(TImgView& Img, const TOptionsInfo& O, const TOutputFormat& Format, TPipelineState* State) {
  // Each step is guarded on its own and the chain as a whole: what went
  // before a failure stays and is saved.
  Guarded([&] {
    if (O.UseCrop) CropToRect(Img, GetCropRect(O, Img));
    if (O.UseEffects && O.AdjustBeforeResize) ApplyAdjustments(Img, O);
    if (O.UseRotate) RotateAndFlip(Img, O.FlipHorizontal, O.FlipVertical, O.Rotate ? O.RotateIndex : 0);
    if (O.UseResize) Resize(Img, O);
    if (O.UseEffects && !O.AdjustBeforeResize) ApplyAdjustments(Img, O);
    if (O.UseCanvasResize) Canvas(Img, O);
    if (O.UseDPI && O.DPIX > 0 && O.DPIY > 0) Guarded([&] { Resolution(Img, O); });
    if (O.UseBorder) AddBorder(Img, O);
    if (O.UseWatermark) {
      TPipelineState own;
      AddWatermark(Img, State != nullptr ? *State : own, O);
    }
    if (O.UseColorDepth) ReduceColorDepth(Img, Format, O.colorDepthIndex);
  });
}
