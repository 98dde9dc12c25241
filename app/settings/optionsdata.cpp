#include "app/settings/optionsdata.h"

#include "app/settings/commonclass.h"
#include "platform/rtl/typinfo.h"

namespace {

void CopyProps(const TClassInfo& Info, TPersistent& To, const TPersistent& From) {
  // The getters take no const record, but only read it.
  auto* from = const_cast<TPersistent*>(&From);
  const std::vector<TPropInfo>& props = Info.Props();
  for (size_t i = ComponentClassInfo().Props().size(); i < props.size(); ++i) {
    const TPropInfo& p = props[i];
    switch (p.Kind) {
      case TPropKind::pkFloat: p.SetFloat(&To, p.GetFloat(from)); break;
      case TPropKind::pkString: p.SetStr(&To, p.GetStr(from)); break;
      case TPropKind::pkWideString: p.SetWStr(&To, p.GetWStr(from)); break;
      default: p.SetOrd(&To, p.GetOrd(from)); break;
    }
  }
}

}  // namespace

void CopyPublished(TIOParas& To, const TIOParas& From) { CopyProps(IOParasClass(), To, From); }

void CopyPublished(TOptionsInfo& To, const TOptionsInfo& From) { CopyProps(OptionsInfoClass(), To, From); }

const TBindingTable& OptionsInfoBindings() {
  using enum TBindKind;
  static const TBindingTable table{
      &OptionsInfoClass(),
      {
          // Resize
          {"UseResize", bkCheck, {"ChkApplyResize"}},
          {"InPixel", bkCheck, {"ChkInPixel"}},
          {"InPercentage", bkCheck, {"ChkInPercentage"}},
          {"BasedOneSide", bkCheck, {"ChkSmartResize"}},
          {"resizeWidth", bkSpin, {"ResizeWidth"}},
          {"resizeHeight", bkSpin, {"ResizeHeight"}},
          {"ResizePercentage", bkSpin, {"ResizePercentage"}, {}, 1000},
          {"PreserveAspectRatio", bkCheck, {"ResizeChkAspect"}},
          {"SwitchWH", bkCheck, {"ResizeChkSwitchWH"}},
          {"SmartCropping", bkCheck, {"ResizeChkSmartCropping"}},
          {"ResizeOnlyLargerThan", bkCheck, {"ResizeChkLarger"}},
          {"BasedSideNo", bkCombo, {"SmartNo"}},
          {"BasedSize", bkSpin, {"SmartSize"}},
          {"ResizeFilter", bkCombo, {"ResizeFilterList"}},
          // Flip and rotate
          {"UseRotate", bkCheck, {"ChkApplyFlip"}},
          {"FlipHorizontal", bkCheck, {"ChkFlipH"}},
          {"FlipVertical", bkCheck, {"ChkFlipV"}},
          {"Rotate", bkCheck, {"ChkRotate"}},
          {"RotateIndex", bkRadio, {"Chk90", "Chk180", "Chk270"}, {90, 180, 270}, 1, 2},
          // Crop
          {"UseCrop", bkCheck, {"ChkApplyCrop"}},
          {"CropMethod", bkRadio, {"ChkCropInPixels", "ChkCropInPaper", "ChkCropInRatio"}, {0, 1, 2}, 1, 0},
          {"CropW", bkSpin, {"CropW"}},
          {"CropH", bkSpin, {"CropH"}},
          {"CropUseXY", bkCheck, {"CropUseXY"}},
          {"CropX", bkSpin, {"CropX"}},
          {"CropY", bkSpin, {"CropY"}},
          {"CropPW", bkNumberText, {"CropPW"}},
          {"CropPH", bkNumberText, {"CropPH"}},
          {"CropRW", bkNumberText, {"CropRW"}},
          {"CropRH", bkNumberText, {"CropRH"}},
          {"CropUnit", bkCombo, {"CropUnit"}},
          {"CropSwitchWH", bkCheck, {"CropChkSwitchWH"}},
          {"CropLossless", bkCheck, {"CropLossless"}},
          // Canvas
          {"UseCanvasResize", bkCheck, {"ChkApplyReCanvas"}},
          {"canvasInPixel", bkRadio, {"ChkCanvasPixels", "ChkCanvasPercentage"}, {1, 0}, 1, 1},
          {"canvasW", bkSpin, {"ReCanvasW"}},
          {"canvasH", bkSpin, {"ReCanvasH"}},
          {"canvasW2", bkSpin, {"ReCanvasW2"}, {}, 1000},
          {"canvasH2", bkSpin, {"ReCanvasH2"}, {}, 1000},
          {"canvasBackgroundColor", bkColor, {"ReCanvasBackgroundColor"}},
          {"canvasExpand", bkCheck, {"ChkExpand"}},
          {"canvasWAlign", bkCombo, {"CanWAlign"}},
          {"canvasHAlign", bkCombo, {"CanHAlign"}},
          {"canvasBasePortrait", bkCheck, {"ChkPortrait"}},
          // Colour depth, adjustments and resolution
          {"UseColorDepth", bkCheck, {"ChkApplyColorDepth"}},
          {"colorDepthIndex",
           bkRadio,
           {"ChkColor167", "ChkColor256", "ChkColor128", "ChkColor64", "ChkColor32", "ChkColor16", "ChkColor8",
            "ChkColor4", "ChkColor2"},
           {167, 256, 128, 64, 32, 16, 8, 4, 2},
           1,
           0},
          {"UseEffects", bkCheck, {"ChkApplyColorEffects"}},
          {"brightness", bkSpin, {"BrightEdit"}},
          {"contrast", bkSpin, {"ContrastEdit"}},
          {"gamma", bkReal, {"GammaEdit"}},
          {"hue", bkSpin, {"HueEdit"}},
          {"saturation", bkSpin, {"SaturationEdit"}},
          {"lightness", bkSpin, {"LightnessEdit"}},
          {"red", bkSpin, {"RedEdit"}},
          {"green", bkSpin, {"GreenEdit"}},
          {"blue", bkSpin, {"BlueEdit"}},
          {"Sharpen", bkSpin, {"SharpEdit"}},
          {"grayScale", bkCheck, {"ChkGrayScale"}},
          {"Negative", bkCheck, {"ChkNegative"}},
          {"Sepia", bkCheck, {"ChkSepia"}},
          {"AdjustBeforeResize", bkCheck, {"ChkAdjustBeforeResize"}},
          {"UseDPI", bkCheck, {"ChkApplyDPI"}},
          {"DPIX", bkSpin, {"DPIX"}},
          {"DPIY", bkSpin, {"DPIY"}},
          // Text
          {"UseText", bkCheck, {"ChkApplyText"}},
          {"Text", bkText, {"MemoText"}},
          {"TextAlign", bkAlign, {"MemoText"}},
          {"TextFont", bkFontName, {"MemoText1"}},
          {"TextStyle", bkFontStyle, {"MemoText1"}},
          {"TextSize", bkFontSize, {"MemoText1"}},
          {"TextColor", bkColor, {"TextColor"}},
          {"TextPosition", bkCombo, {"TextPositionList"}},
          {"TextX", bkSpin, {"TextX"}},
          {"TextY", bkSpin, {"TextY"}},
          {"TextShadow", bkCheck, {"ChkTextShadow"}},
          {"TextBackground", bkCheck, {"ChkTextUseBackGround"}},
          {"TextBackgroundColor", bkColor, {"TextBackground"}},
          {"TextRound", bkCheck, {"ChkTextRound"}},
          {"TextTrans", bkSpin, {"TextTransparentSlide"}, {}, 1, -1, false},
          {"TextTrans", bkSpin, {"TextTransparentEdit"}},
          // Watermark: its file before the apply box, which an empty name clears
          {"ImageFilename", bkText, {"ImageFileName"}},
          {"WaterPosition", bkCombo, {"WaterPositionList"}},
          {"WaterX", bkSpin, {"WaterX"}},
          {"WaterY", bkSpin, {"WaterY"}},
          {"WaterShadow", bkCheck, {"ChkWaterShadow"}},
          {"WaterBackground", bkCheck, {"ChkWaterBackGround"}},
          {"WaterRound", bkCheck, {"ChkWaterRound"}},
          {"WaterTrans", bkSpin, {"WaterTransparentSlide"}, {}, 1, -1, false},
          {"WaterTrans", bkSpin, {"WaterTransparentEdit"}},
          {"UseWatermark", bkCheck, {"ChkApplyWatermark"}},
          // Border: the apply box last
          {"Frame1", bkCheck, {"Frame1"}},
          {"F1W", bkSpin, {"F1W"}},
          {"F1C", bkColor, {"F1C"}},
          {"Frame2", bkCheck, {"Frame2"}},
          {"F2W", bkSpin, {"F2W"}},
          {"F2C", bkColor, {"F2C"}},
          {"Frame3", bkCheck, {"Frame3"}},
          {"F3W", bkSpin, {"F3W"}},
          {"F3C", bkColor, {"F3C"}},
          {"InFrame", bkCheck, {"InFrame"}},
          {"InFD", bkSpin, {"InFD"}},
          {"InFW", bkSpin, {"InFW"}},
          {"InFC", bkColor, {"InFC"}},
          {"InFFC", bkColor, {"InFFC"}},
          {"InFO", bkSpin, {"InFO"}},
          {"BorderShadow", bkCheck, {"BorderShadow"}},
          {"RadiusEdit", bkSpin, {"RadiusEdit"}},
          {"DepthEdit", bkSpin, {"DepthEdit"}},
          {"ShadowBK", bkColor, {"ShadowBK"}},
          {"ShadowColor", bkColor, {"ShadowColor"}},
          {"UseBorder", bkCheck, {"ChkApplyBorder"}},
      },
      {"FastResize"}};
  return table;
}

const TBindingTable& IOParasBindings() {
  using enum TBindKind;
  static const TBindingTable table{
      &IOParasClass(),
      {
          // JPEG: the slider's quality is the stored one
          {"JPEGQuality", bkSpin, {"JPEGSlide"}},
          {"JPEGQuality", bkSpin, {"JPEGEdit"}, {}, 1, -1, false},
          {"JPEGUseOriginalQuality", bkCheck, {"ChkUseOriginalJPEGQuality"}},
          {"JPEGSmoothing", bkSpin, {"JPEGSmoothing"}},
          {"JPEGPhotometric", bkCombo, {"JPEGPhotometric"}},
          {"JPEGSubSampling", bkCombo, {"JPEGSubSampling"}},
          {"JPEGOptimalHuffman", bkCheck, {"JPEGOptimalHuffman"}},
          {"JPEGProgressive", bkCheck, {"JPEGProgressive"}},
          {"JPEGKeepEXIF", bkCheck, {"JPEGKeepEXIF"}},
          // BMP, GIF, PNG
          {"BMPCompression", bkRadio, {"BMPUncompr", "BMPRLE"}, {0, 1}, 1, 1},
          {"BMPColor", bkCombo, {"BMPColor"}},
          {"GIFColor", bkCombo, {"GifColor"}},
          {"GIFTransparent", bkCheck, {"ChkGIFTransparent"}},
          {"GIFTransColor", bkColor, {"GifTransparentColor"}},
          {"GIFInterlaced", bkCheck, {"GIFInterlaced"}},
          {"PNGColor", bkCombo, {"PNGColor"}},
          {"PNGCompression", bkCombo, {"PNGCompression"}},
          {"PNGFilter", bkRadio, {"PNGNone", "PNGSub", "PNGPaeth"}, {0, 1, 2}, 1, 2},
          {"PNGInterlaced", bkCheck, {"PNGInterlaced"}},
          {"PNGBackground", bkColor, {"PNGBackgroundColor"}},
          // JPEG 2000: the slider's rate is the stored one
          {"JPEG2000Rate", bkSpin, {"JPEG2000Slide"}},
          {"JPEG2000Rate", bkSpin, {"JPEG2000Edit"}, {}, 1, -1, false},
          {"JPEG2000Photometric", bkRadio, {"JPEG2000RGB", "JPEG2000GrayScale"}, {0, 1}, 1, 1},
          // TIFF: a compression outside the list checks no box, and is kept
          {"TIFFCompression",
           bkRadio,
           {"TIFFCommpress0", "TIFFCommpress1", "TIFFCommpress2", "TIFFCommpress3", "TIFFCommpress4", "TIFFCommpress5",
            "TIFFCommpress6"},
           {0, 1, 2, 3, 4, 5, 6}},
          {"TIFFPhotometric", bkCombo, {"TIFFPhotometric"}},
      },
      {"JPEGDCT"}};
  return table;
}
