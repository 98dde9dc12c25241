/*
 * Copies published properties between two option records through their class info, and defines the
 * tables that tie each option key to controls of the option windows. Each row carries a key, a
 * binding kind and one or more control names. Numeric rows add a minimum, maximum and scale, radio
 * rows add a value for each box and a fallback, and ShownOnly clears a row's stored flag.
 * BoundRange looks up a control's range in a table, and BoundRows cuts out the rows from one key
 * to another. Both tables are built once in function-local statics.
 */
#include "app/settings/optionsdata.h"

#include <algorithm>
#include <utility>

#include "app/settings/commonclass.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/typinfo.h"

namespace {

// The loop starts at the count of ComponentClassInfo's properties, so the entries of Info before
// that index are not copied and only the ones after them are.
void CopyProps(const TClassInfo& Info, TPersistent& To, const TPersistent& From) {
  // The getters take no const record, but only read it.
  auto* from = const_cast<TPersistent*>(&From);
  const std::vector<TPropInfo>& props = Info.Props();
  for (size_t i = ComponentClassInfo().Props().size(); i < props.size(); ++i) {
    const TPropInfo& p = props[i];
    // Floats, strings and wide strings have their own accessors. Every other kind goes through the
    // ordinal getter and setter.
    switch (p.Kind) {
      case TPropKind::pkFloat: p.SetFloat(&To, p.GetFloat(from)); break;
      case TPropKind::pkString: p.SetStr(&To, p.GetStr(from)); break;
      case TPropKind::pkWideString: p.SetWStr(&To, p.GetWStr(from)); break;
      default: p.SetOrd(&To, p.GetOrd(from)); break;
    }
  }
}

// Rows by kind.
TOptionBinding Row(const char* Key, TBindKind Kind, const char* Control) {
  // The row starts with a single control. Ranged and Radio fill in the numeric and radio fields
  // afterwards.
  return TOptionBinding{Key, Kind, {Control}};
}
TOptionBinding Check(const char* Key, const char* Control) { return Row(Key, TBindKind::bkCheck, Control); }
TOptionBinding Combo(const char* Key, const char* Control) { return Row(Key, TBindKind::bkCombo, Control); }
TOptionBinding Colour(const char* Key, const char* Control) { return Row(Key, TBindKind::bkColor, Control); }
TOptionBinding Text(const char* Key, const char* Control) { return Row(Key, TBindKind::bkText, Control); }
TOptionBinding Align(const char* Key, const char* Control) { return Row(Key, TBindKind::bkAlign, Control); }
// Font rows name their kind explicitly, so the font name, style and size of MemoText1 are bound as
// three rows of one control.
TOptionBinding Font(const char* Key, TBindKind Kind, const char* Control) { return Row(Key, Kind, Control); }

// Scale defaults to 1. ResizePercentage, canvasW2 and canvasH2 are the rows that pass 1000.
TOptionBinding Ranged(TOptionBinding B, double Min, double Max, double Scale = 1) {
  B.Min = Min;
  B.Max = Max;
  B.Scale = Scale;
  return B;
}
// Spin, Real and NumberText differ only in kind. Real and NumberText keep the scale at 1.
TOptionBinding Spin(const char* Key, const char* Control, double Min, double Max, double Scale = 1) {
  return Ranged(Row(Key, TBindKind::bkSpin, Control), Min, Max, Scale);
}
TOptionBinding Real(const char* Key, const char* Control, double Min, double Max) {
  return Ranged(Row(Key, TBindKind::bkReal, Control), Min, Max);
}
TOptionBinding NumberText(const char* Key, const char* Control, double Min, double Max) {
  return Ranged(Row(Key, TBindKind::bkNumberText, Control), Min, Max);
}
// Used where a second control mirrors a stored value, so the key appears twice: once in a stored
// row and once in a row that only shows it.
TOptionBinding ShownOnly(TOptionBinding B) {
  B.Stored = false;
  return B;
}
// Controls and Values pair up by position, so the box at position i stands for Values[i]. Fallback
// is kept in the row exactly as given.
TOptionBinding Radio(const char* Key, std::vector<const char*> Controls, std::vector<int32_t> Values,
                     int32_t Fallback) {
  TOptionBinding b{Key, TBindKind::bkRadio, std::move(Controls), std::move(Values)};
  b.Fallback = Fallback;
  return b;
}

}  // namespace

// Copies the published properties of the IOParas class from From into To, one property at a time.
void CopyPublished(TIOParas& To, const TIOParas& From) { CopyProps(IOParasClass(), To, From); }

void CopyPublished(TOptionsInfo& To, const TOptionsInfo& From) { CopyProps(OptionsInfoClass(), To, From); }

// The first row that lists the control and has Max above Min wins. Rows with Max not above Min are
// passed over, and when no row matches, false is returned with Min and Max untouched. For example,
// JPEGEdit finds 1..100 from its shown-only row, while JPEGSlide finds 0..100.
bool BoundRange(const TBindingTable& Table, const String& Control, double& Min, double& Max) {
  for (const TOptionBinding& b : Table.Rows)
    if (b.Max > b.Min && std::find(b.Controls.begin(), b.Controls.end(), Control) != b.Controls.end()) {
      Min = b.Min;
      Max = b.Max;
      return true;
    }
  return false;
}

TBindingTable BoundRows(const TBindingTable& Table, const String& FirstKey, const String& LastKey) {
  // keyed returns a predicate that holds a reference to the key, and both keys outlive the
  // searches below.
  const auto keyed = [](const String& Key) { return [&Key](const TOptionBinding& B) { return B.Key == Key; }; };
  const auto first = std::find_if(Table.Rows.begin(), Table.Rows.end(), keyed(FirstKey));
  // The search for LastKey starts at the first match, so the slice never runs backwards. A missing
  // FirstKey makes first the end, which also ends in the throw. With a repeated key,
  // BoundRows(IOParasBindings(), "JPEGQuality", "JPEGQuality") stops at the slider row, because
  // the search for LastKey matches FirstKey's own row first.
  const auto last = std::find_if(first, Table.Rows.end(), keyed(LastKey));
  if (last == Table.Rows.end()) throw Exception("No rows %s to %s", {FirstKey, LastKey});
  // last + 1 includes the LastKey row itself. The slice keeps the table's class info and leaves
  // the third list empty.
  return TBindingTable{Table.Info, {first, last + 1}, {}};
}

// Not const: a test narrows a row to see that every window takes its range
// from here.
const TBindingTable& OptionsInfoBindings() {
  // Built on the first call. TextTrans and WaterTrans each have two rows, one stored and one shown
  // only. MemoText serves both the text and its alignment, and MemoText1 serves three font rows.
  static TBindingTable table{
      &OptionsInfoClass(),
      {
          // Resize
          Check("UseResize", "ChkApplyResize"),
          Check("InPixel", "ChkInPixel"),
          Check("InPercentage", "ChkInPercentage"),
          Check("BasedOneSide", "ChkSmartResize"),
          Spin("resizeWidth", "ResizeWidth", 0, 100000),
          Spin("resizeHeight", "ResizeHeight", 0, 100000),
          Spin("ResizePercentage", "ResizePercentage", 0, 5000, 1000),
          Check("PreserveAspectRatio", "ResizeChkAspect"),
          Check("SwitchWH", "ResizeChkSwitchWH"),
          Check("SmartCropping", "ResizeChkSmartCropping"),
          Check("ResizeOnlyLargerThan", "ResizeChkLarger"),
          Combo("BasedSideNo", "SmartNo"),
          Spin("BasedSize", "SmartSize", 0, 5000),
          Combo("ResizeFilter", "ResizeFilterList"),
          // Flip and rotate
          Check("UseRotate", "ChkApplyFlip"),
          Check("FlipHorizontal", "ChkFlipH"),
          Check("FlipVertical", "ChkFlipV"),
          Check("Rotate", "ChkRotate"),
          Radio("RotateIndex", {"Chk90", "Chk180", "Chk270"}, {90, 180, 270}, 2),
          // Crop
          Check("UseCrop", "ChkApplyCrop"),
          Radio("CropMethod", {"ChkCropInPixels", "ChkCropInPaper", "ChkCropInRatio"}, {0, 1, 2}, 0),
          Spin("CropW", "CropW", 0, 100000),
          Spin("CropH", "CropH", 0, 100000),
          Check("CropUseXY", "CropUseXY"),
          Spin("CropX", "CropX", 0, 100000),
          Spin("CropY", "CropY", 0, 100000),
          NumberText("CropPW", "CropPW", 0, 100000),
          NumberText("CropPH", "CropPH", 0, 100000),
          NumberText("CropRW", "CropRW", 0, 100000),
          NumberText("CropRH", "CropRH", 0, 100000),
          Combo("CropUnit", "CropUnit"),
          Check("CropSwitchWH", "CropChkSwitchWH"),
          Check("CropLossless", "CropLossless"),
          // Canvas
          Check("UseCanvasResize", "ChkApplyReCanvas"),
          Radio("canvasInPixel", {"ChkCanvasPixels", "ChkCanvasPercentage"}, {1, 0}, 1),
          Spin("canvasW", "ReCanvasW", 0, 100000),
          Spin("canvasH", "ReCanvasH", 0, 100000),
          Spin("canvasW2", "ReCanvasW2", 0, 100000, 1000),
          Spin("canvasH2", "ReCanvasH2", 0, 100000, 1000),
          Colour("canvasBackgroundColor", "ReCanvasBackgroundColor"),
          Check("canvasExpand", "ChkExpand"),
          Combo("canvasWAlign", "CanWAlign"),
          Combo("canvasHAlign", "CanHAlign"),
          Check("canvasBasePortrait", "ChkPortrait"),
          // Colour depth, adjustments and resolution
          Check("UseColorDepth", "ChkApplyColorDepth"),
          Radio("colorDepthIndex",
                {"ChkColor167", "ChkColor256", "ChkColor128", "ChkColor64", "ChkColor32", "ChkColor16", "ChkColor8",
                 "ChkColor4", "ChkColor2"},
                {167, 256, 128, 64, 32, 16, 8, 4, 2}, 0),
          Check("UseEffects", "ChkApplyColorEffects"),
          Spin("brightness", "BrightEdit", -255, 255),
          Spin("contrast", "ContrastEdit", -100, 100),
          Real("gamma", "GammaEdit", 0.1, 10),
          Spin("hue", "HueEdit", -100, 100),
          Spin("saturation", "SaturationEdit", -100, 100),
          Spin("lightness", "LightnessEdit", -100, 100),
          Spin("red", "RedEdit", -255, 255),
          Spin("green", "GreenEdit", -255, 255),
          Spin("blue", "BlueEdit", -255, 255),
          Spin("Sharpen", "SharpEdit", -20, 20),
          Check("grayScale", "ChkGrayScale"),
          Check("Negative", "ChkNegative"),
          Check("Sepia", "ChkSepia"),
          Check("AdjustBeforeResize", "ChkAdjustBeforeResize"),
          Check("UseDPI", "ChkApplyDPI"),
          Spin("DPIX", "DPIX", 0, 5000),
          Spin("DPIY", "DPIY", 0, 5000),
          // Text
          Check("UseText", "ChkApplyText"),
          Text("Text", "MemoText"),
          Align("TextAlign", "MemoText"),
          Font("TextFont", TBindKind::bkFontName, "MemoText1"),
          Font("TextStyle", TBindKind::bkFontStyle, "MemoText1"),
          Font("TextSize", TBindKind::bkFontSize, "MemoText1"),
          Colour("TextColor", "TextColor"),
          Combo("TextPosition", "TextPositionList"),
          Spin("TextX", "TextX", -1000, 1000),
          Spin("TextY", "TextY", -1000, 1000),
          Check("TextShadow", "ChkTextShadow"),
          Check("TextBackground", "ChkTextUseBackGround"),
          Colour("TextBackgroundColor", "TextBackground"),
          Check("TextRound", "ChkTextRound"),
          ShownOnly(Spin("TextTrans", "TextTransparentSlide", 0, 100)),
          Spin("TextTrans", "TextTransparentEdit", 0, 100),
          // Watermark: its file before the apply box, which an empty name clears
          Text("ImageFilename", "ImageFileName"),
          Combo("WaterPosition", "WaterPositionList"),
          Spin("WaterX", "WaterX", -1000, 1000),
          Spin("WaterY", "WaterY", -1000, 1000),
          Check("WaterShadow", "ChkWaterShadow"),
          Check("WaterBackground", "ChkWaterBackGround"),
          Check("WaterRound", "ChkWaterRound"),
          ShownOnly(Spin("WaterTrans", "WaterTransparentSlide", 0, 100)),
          Spin("WaterTrans", "WaterTransparentEdit", 0, 100),
          Check("UseWatermark", "ChkApplyWatermark"),
          // Border: the apply box last
          Check("Frame1", "Frame1"),
          Spin("F1W", "F1W", 0, 1000),
          Colour("F1C", "F1C"),
          Check("Frame2", "Frame2"),
          Spin("F2W", "F2W", 0, 1000),
          Colour("F2C", "F2C"),
          Check("Frame3", "Frame3"),
          Spin("F3W", "F3W", 0, 1000),
          Colour("F3C", "F3C"),
          Check("InFrame", "InFrame"),
          Spin("InFD", "InFD", 0, 1000),
          Spin("InFW", "InFW", 0, 50),
          Colour("InFC", "InFC"),
          Colour("InFFC", "InFFC"),
          Spin("InFO", "InFO", 0, 100),
          Check("BorderShadow", "BorderShadow"),
          Spin("RadiusEdit", "RadiusEdit", 1, 50),
          Spin("DepthEdit", "DepthEdit", -50, 50),
          Colour("ShadowBK", "ShadowBK"),
          Colour("ShadowColor", "ShadowColor"),
          Check("UseBorder", "ChkApplyBorder"),
      },
      {"FastResize"}};
  // The table is a function-local static, so the returned reference stays valid after the call.
  return table;
}

const TBindingTable& IOParasBindings() {
  // Unlike the options table, this one is const. The JPEG 2000 slider and edit share the range
  // 0..1000, while the JPEG edit stops at 1. The TIFF radio row passes -1 as its fallback.
  static const TBindingTable table{&IOParasClass(),
                                   {
                                       // JPEG: the slider's quality is the stored one. The
                                       // writer knows no quality 0: the edit stops at 1 and
                                       // pulls the slider, so what shows is what is written.
                                       Spin("JPEGQuality", "JPEGSlide", 0, 100),
                                       ShownOnly(Spin("JPEGQuality", "JPEGEdit", 1, 100)),
                                       Check("JPEGUseOriginalQuality", "ChkUseOriginalJPEGQuality"),
                                       Spin("JPEGSmoothing", "JPEGSmoothing", 0, 100),
                                       Combo("JPEGPhotometric", "JPEGPhotometric"),
                                       Combo("JPEGSubSampling", "JPEGSubSampling"),
                                       Check("JPEGOptimalHuffman", "JPEGOptimalHuffman"),
                                       Check("JPEGProgressive", "JPEGProgressive"),
                                       Check("JPEGKeepEXIF", "JPEGKeepEXIF"),
                                       // BMP, GIF, PNG
                                       Radio("BMPCompression", {"BMPUncompr", "BMPRLE"}, {0, 1}, 1),
                                       Combo("BMPColor", "BMPColor"),
                                       Combo("GIFColor", "GifColor"),
                                       Check("GIFTransparent", "ChkGIFTransparent"),
                                       Colour("GIFTransColor", "GifTransparentColor"),
                                       Check("GIFInterlaced", "GIFInterlaced"),
                                       Combo("PNGColor", "PNGColor"),
                                       Combo("PNGCompression", "PNGCompression"),
                                       Radio("PNGFilter", {"PNGNone", "PNGSub", "PNGPaeth"}, {0, 1, 2}, 2),
                                       Check("PNGInterlaced", "PNGInterlaced"),
                                       Colour("PNGBackground", "PNGBackgroundColor"),
                                       // JPEG 2000: the slider's rate is the stored one
                                       Spin("JPEG2000Rate", "JPEG2000Slide", 0, 1000),
                                       ShownOnly(Spin("JPEG2000Rate", "JPEG2000Edit", 0, 1000)),
                                       Radio("JPEG2000Photometric", {"JPEG2000RGB", "JPEG2000GrayScale"}, {0, 1}, 1),
                                       // TIFF: a compression outside the list checks no box, and is kept
                                       Radio("TIFFCompression",
                                             {"TIFFCommpress0", "TIFFCommpress1", "TIFFCommpress2", "TIFFCommpress3",
                                              "TIFFCommpress4", "TIFFCommpress5", "TIFFCommpress6"},
                                             {0, 1, 2, 3, 4, 5, 6}, -1),
                                       Combo("TIFFPhotometric", "TIFFPhotometric"),
                                   },
                                   {"JPEGDCT"}};
  return table;
}
