#include "app/batch/pipeline.h"

#include <algorithm>
#include <iterator>

#include "app/batch/outputformat.h"
#include "app/batch/outputparams.h"
#include "app/settings/commonclass.h"
#include "app/settings/guarded.h"
#include "app/settings/marloutils.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/pixels/iedefs.h"
#include "imaging/views/view/imgview.h"

TResampleFilter ResizeFilterOf(int32_t Index) {
  using enum TResampleFilter;
  // By name: the enumerators' own order is not the list's.
  static constexpr TResampleFilter kByIndex[] = {rfNone,    rfBell,     rfBicubic, rfBilinear, rfBSpline, rfFastLinear,
                                                 rfHermite, rfLanczos3, rfLinear,  rfMitchell, rfNearest, rfTriangle};
  return Index >= 0 && Index < int32_t(std::size(kByIndex)) ? kByIndex[Index] : rfFastLinear;
}

bool PictureSizeFits(int64_t W, int64_t H) {
  if (W <= 0 || H <= 0) return true;
  if (W > INT32_MAX || H > INT32_MAX) return false;
  const int64_t row = IEBitmapRowLen(W, 24, 32);
  return row <= IEMaxImageBytes && row * H <= IEMaxImageBytes;
}

int32_t LargestPictureSquare() {
  int64_t fits = 1, fails = INT32_MAX;
  while (fails - fits > 1) {
    const int64_t side = (fits + fails) / 2;
    (PictureSizeFits(side, side) ? fits : fails) = side;
  }
  return static_cast<int32_t>(fits);
}

bool IsReadablePicture(const String& FileName) {
  bool read = false;
  Guarded([&] {
    if (!FastFileExists(FileName)) return;
    TImgIO io(nullptr);
    io.LoadFromFileByContent(FileName);
    read = !io.AbortFlag && io.IEBitmap()->Width() > 0 && io.IEBitmap()->Height() > 0;
  });
  return read;
}

bool ApplyResize(TImgView& Img, const TOptionsInfo& O) {
  const TResampleFilter filter = ResizeFilterOf(O.ResizeFilter);
  if (O.InPixel && O.SmartCropping) return ResizeSmartCrop(Img, O.resizeWidth, O.resizeHeight, O.SwitchWH, filter);
  if (O.InPixel)
    return ResizeToPixels(Img, O.resizeWidth, O.resizeHeight, O.SwitchWH, O.PreserveAspectRatio, O.ResizeOnlyLargerThan,
                          filter);
  if (O.InPercentage) return ResizeToPercent(Img, filter, O.ResizePercentage);
  return ResizeOneSide(Img, O.BasedSideNo, O.BasedSize, filter);
}

namespace {

bool Canvas(TImgView& Img, const TOptionsInfo& O) {
  const int32_t w = O.canvasInPixel ? O.canvasW : O.canvasW2;
  const int32_t h = O.canvasInPixel ? O.canvasH : O.canvasH2;
  return ResizeCanvas(Img, O.canvasInPixel, w, h, O.canvasBackgroundColor, O.canvasExpand, O.canvasWAlign,
                      O.canvasHAlign, O.canvasBasePortrait);
}

// A crop whose rectangle lies outside the picture, and one that asks for
// more than the picture has and so cuts nothing, are told apart from one the
// library could not make.
bool Crop(TImgView& Img, const TOptionsInfo& O, TStepMiss& Miss) {
  const TCropRect r = GetCropRect(O, Img);
  const TIEBitmap* b = Img.GetIEBitmap();
  return CropKeeps(O, r, b->Width(), b->Height(), Miss) && CropToRect(Img, r);
}

void Resolution(TImgView& Img, const TOptionsInfo& O) {
  TIOParamsVals& p = Img.GetImageIO()->Params();
  p.SetDpi(O.DPIX);
  p.SetDpiX(O.DPIX);
  p.SetDpiY(O.DPIY);
  p.DpiChanged = true;
}

}  // namespace

namespace {

// The one order of the chain, whole or up to the text step.
enum class TChainEnd : uint8_t { BeforeText, Whole };

void RunChain(TImgView& Img, const TOptionsInfo& O, const TOutputFormat* Format, TPipelineState* State,
              TStepNotes* Notes, TChainEnd End) {
  // A step that did not apply is noted; the picture goes on as it was.
  auto note = [Notes](bool Applied, TStepMiss Miss) {
    if (!Applied && Notes != nullptr && std::find(Notes->begin(), Notes->end(), Miss) == Notes->end())
      Notes->push_back(Miss);
  };
  // Each step is guarded on its own and the chain as a whole: what went
  // before a failure stays and is saved.
  Guarded([&] {
    if (O.UseCrop) {
      TStepMiss miss = TStepMiss::Crop;
      const bool cropped = Crop(Img, O, miss);
      note(cropped, miss);
    }
    if (O.UseEffects && O.AdjustBeforeResize) ApplyAdjustments(Img, O);
    if (O.UseRotate) RotateAndFlip(Img, O.FlipHorizontal, O.FlipVertical, O.Rotate ? O.RotateIndex : 0);
    if (O.UseResize) note(ApplyResize(Img, O), TStepMiss::Resize);
    if (O.UseEffects && !O.AdjustBeforeResize) ApplyAdjustments(Img, O);
    if (O.UseCanvasResize) note(Canvas(Img, O), TStepMiss::Canvas);
    if (O.UseDPI && O.DPIX > 0 && O.DPIY > 0) Guarded([&] { Resolution(Img, O); });
    if (O.UseBorder) note(AddBorder(Img, O), TStepMiss::Border);
    TPipelineState own;
    TPipelineState& state = State != nullptr ? *State : own;
    bool outside = false;
    if (O.UseWatermark && !AddWatermark(Img, state, O, &outside))
      note(false, state.WaterImage().Width() <= 0 ? TStepMiss::WatermarkUnreadable
                  : outside                       ? TStepMiss::WatermarkOutside
                                                  : TStepMiss::Watermark);
    if (End == TChainEnd::BeforeText) return;
    if (O.UseText) note(DrawTextOverlay(Img, state, O), TStepMiss::TextOutside);
    if (O.UseColorDepth) ReduceColorDepth(Img, *Format, O.colorDepthIndex);
  });
}

// Whether the chain changes the picture beyond a lossless copy; a new
// resolution alone does not.
bool ChangesPicture(const TOptionsInfo& O) {
  return O.UseCrop || O.UseEffects || O.UseRotate || O.UseResize || O.UseCanvasResize || O.UseBorder ||
         O.UseWatermark || O.UseText || O.UseColorDepth;
}

}  // namespace

void ApplyAdvancedOptions(TImgView& Img, const TOptionsInfo& O, const TOutputFormat& Format, TPipelineState* State,
                          TStepNotes* Notes) {
  RunChain(Img, O, &Format, State, Notes, TChainEnd::Whole);
  // The writer then leaves out what describes the picture as it was read.
  if (ChangesPicture(O)) Img.GetImageIO()->Params().PictureChanged = true;
}

void ApplyStepsBeforeText(TImgView& Img, const TOptionsInfo& O, TPipelineState* State) {
  RunChain(Img, O, nullptr, State, nullptr, TChainEnd::BeforeText);
}
