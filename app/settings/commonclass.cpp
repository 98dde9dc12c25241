// Class descriptions of the convert settings, in declaration order: the order
// is the stream order of the stored texts and of the option files.
#include "app/settings/commonclass.h"

#include <algorithm>
#include <cmath>

// Only the owner reaches TComponent. Every field keeps its in-class initializer, and both
// unique_ptr members start null. Reading a stream into such an object leaves them null too,
// because the setter of both Component properties is IgnoreReference.
TPictovalSettings::TPictovalSettings(TComponent* AOwner) : TComponent(AOwner) {}

// The unique_ptr members free the two option objects here. Members are destroyed in reverse
// declaration order, so AdvancedOptions goes before IOPara.
TPictovalSettings::~TPictovalSettings() = default;

// Creates the settings and both option objects with no owner, so each unique_ptr is the only thing
// that frees its object. The option objects start at their constructors' values. The first test
// checks that both pointers are set and that the advanced options describe exactly like a
// constructor-made TOptionsInfo.
std::unique_ptr<TPictovalSettings> NewPictovalSettings() {
  auto settings = std::make_unique<TPictovalSettings>();
  settings->IOPara = std::make_unique<TIOParas>();
  settings->AdvancedOptions = std::make_unique<TOptionsInfo>();
  return settings;
}

namespace {

// Values a file holds are read within the ranges the option windows give, as
// those windows' controls clamp what they are loaded with: a hand-made or
// damaged file cannot hand the conversion a size, offset or percentage that
// no window could, and sizes that multiply stay far inside 32 bits. A choice
// by index is read as one of its list's items, so the advanced-options window
// never shows an empty list and the conversion does what the window shows.
// The output-format parameters' choices are kept as they are: their dialog
// and writers map an index they do not know.
template <class T>
auto Within(int32_t T::*Field, int32_t Low, int32_t High) {
  // Returns the reader for one int32 property. The lambda copies the member pointer and both
  // bounds, and stores std::clamp of the value read. For example, Within(&T::JPEGQuality, 0, 100)
  // stores 100 for 150 and 0 for INT32_MIN, while 37 stays 37. Each call in this file passes Low
  // no greater than High, as std::clamp requires. Assignments made in code bypass the lambda; only
  // values read from a stream or text form pass through it.
  return [Field, Low, High](T& Object, int32_t Value) { Object.*Field = std::clamp(Value, Low, High); };
}

// The gamma edit's range, 0.1 to 10; what is no number is the neutral 1.
void ReadGamma(TOptionsInfo& Object, double Value) {
  // NaN is tested first because std::clamp compares with less-than, which is false for NaN, so
  // clamp would return the NaN unchanged. Traced: 0.01 becomes 0.1, 1e300 and infinity become 10,
  // 2.5 stays 2.5, and NaN becomes 1.0.
  Object.gamma = std::isnan(Value) ? 1.0 : std::clamp(Value, 0.1, 10.0);
}

}  // namespace

// Only four integers get a clamping reader here: quality and smoothing to 0..100, PNG compression
// to 0..9 and the JPEG 2000 rate to 0..1000. The other integers, the Booleans and both colours are
// read as stored, so TIFFCompression written as INT32_MAX reads back as INT32_MAX.
const TClassInfo& IOParasClass() {
  using T = TIOParas;
  // A function-local static is initialized once, even when first calls run concurrently, so the
  // builder chain runs a single time and later calls return the same object.
  static const TClassInfo info = TClassBuilder<T>("TIOParas")
                                     .Int("JPEGQuality", &T::JPEGQuality, Within(&T::JPEGQuality, 0, 100))
                                     .Int("JPEGDCT", &T::JPEGDCT)
                                     .Bool("JPEGUseOriginalQuality", &T::JPEGUseOriginalQuality)
                                     .Int("JPEGPhotometric", &T::JPEGPhotometric)
                                     .Int("JPEGSubSampling", &T::JPEGSubSampling)
                                     .Int("JPEGSmoothing", &T::JPEGSmoothing, Within(&T::JPEGSmoothing, 0, 100))
                                     .Bool("JPEGOptimalHuffman", &T::JPEGOptimalHuffman)
                                     .Bool("JPEGProgressive", &T::JPEGProgressive)
                                     .Bool("JPEGKeepEXIF", &T::JPEGKeepEXIF)
                                     .Int("BMPCompression", &T::BMPCompression)
                                     .Int("BMPColor", &T::BMPColor)
                                     .Int("GIFColor", &T::GIFColor)
                                     .Bool("GIFTransparent", &T::GIFTransparent)
                                     .Color("GIFTransColor", &T::GIFTransColor)
                                     .Bool("GIFInterlaced", &T::GIFInterlaced)
                                     .Int("PNGColor", &T::PNGColor)
                                     .Int("PNGCompression", &T::PNGCompression, Within(&T::PNGCompression, 0, 9))
                                     .Int("PNGFilter", &T::PNGFilter)
                                     .Bool("PNGInterlaced", &T::PNGInterlaced)
                                     .Color("PNGBackground", &T::PNGBackground)
                                     .Int("JPEG2000Rate", &T::JPEG2000Rate, Within(&T::JPEG2000Rate, 0, 1000))
                                     .Int("JPEG2000Photometric", &T::JPEG2000Photometric)
                                     .Int("TIFFCompression", &T::TIFFCompression)
                                     .Int("TIFFPhotometric", &T::TIFFPhotometric)
                                     .Build();
  // The reference stays valid for the rest of the program, so callers may keep its address, as
  // RegisterConvertSettingsClasses does.
  return info;
}

// Same build-once pattern. Every integer except RotateIndex and colorDepthIndex gets a Within
// reader; those two are read as stored, so the fixture's rotation of 128 survives a read. TextSize
// is bounded by kMaxTextSize, so the clamp follows that constant if it changes. Gamma, the only
// floating-point property, uses ReadGamma.
const TClassInfo& OptionsInfoClass() {
  using T = TOptionsInfo;
  // The first test compares this chain's order with kOptionsInfo line by line. Inserting or moving
  // a call therefore changes both the stored form and that expectation.
  static const TClassInfo info =
      TClassBuilder<T>("TOptionsInfo")
          .Bool("UseResize", &T::UseResize)
          .Bool("InPixel", &T::InPixel)
          .Bool("InPercentage", &T::InPercentage)
          .Int("resizeWidth", &T::resizeWidth, Within(&T::resizeWidth, 0, 100000))
          .Int("resizeHeight", &T::resizeHeight, Within(&T::resizeHeight, 0, 100000))
          .Int("ResizePercentage", &T::ResizePercentage, Within(&T::ResizePercentage, 0, 5000000))
          .Bool("PreserveAspectRatio", &T::PreserveAspectRatio)
          .Bool("SmartCropping", &T::SmartCropping)
          .Bool("ResizeOnlyLargerThan", &T::ResizeOnlyLargerThan)
          .Bool("BasedOneSide", &T::BasedOneSide)
          .Int("BasedSideNo", &T::BasedSideNo, Within(&T::BasedSideNo, 0, 3))
          .Int("BasedSize", &T::BasedSize, Within(&T::BasedSize, 0, 5000))
          .Bool("FastResize", &T::FastResize)
          .Int("ResizeFilter", &T::ResizeFilter, Within(&T::ResizeFilter, 0, 11))
          .Bool("SwitchWH", &T::SwitchWH)
          .Bool("UseRotate", &T::UseRotate)
          .Bool("FlipHorizontal", &T::FlipHorizontal)
          .Bool("FlipVertical", &T::FlipVertical)
          .Bool("Rotate", &T::Rotate)
          .Int("RotateIndex", &T::RotateIndex)
          .Bool("UseCrop", &T::UseCrop)
          .Int("CropMethod", &T::CropMethod, Within(&T::CropMethod, 0, 2))
          .Bool("CropUseXY", &T::CropUseXY)
          .Int("CropX", &T::CropX, Within(&T::CropX, 0, 100000))
          .Int("CropY", &T::CropY, Within(&T::CropY, 0, 100000))
          .Int("CropW", &T::CropW, Within(&T::CropW, 0, 100000))
          .Int("CropH", &T::CropH, Within(&T::CropH, 0, 100000))
          .String("CropRW", &T::CropRW)
          .String("CropRH", &T::CropRH)
          .String("CropPW", &T::CropPW)
          .String("CropPH", &T::CropPH)
          .Int("CropUnit", &T::CropUnit, Within(&T::CropUnit, 0, 1))
          .Bool("CropSwitchWH", &T::CropSwitchWH)
          .Bool("CropLossless", &T::CropLossless)
          .Bool("UseCanvasResize", &T::UseCanvasResize)
          .Bool("canvasInPixel", &T::canvasInPixel)
          .Int("canvasW", &T::canvasW, Within(&T::canvasW, 0, 100000))
          .Int("canvasH", &T::canvasH, Within(&T::canvasH, 0, 100000))
          .Int("canvasW2", &T::canvasW2, Within(&T::canvasW2, 0, 100000000))
          .Int("canvasH2", &T::canvasH2, Within(&T::canvasH2, 0, 100000000))
          .Color("canvasBackgroundColor", &T::canvasBackgroundColor)
          .Bool("canvasExpand", &T::canvasExpand)
          .Int("canvasWAlign", &T::canvasWAlign, Within(&T::canvasWAlign, 0, 2))
          .Int("canvasHAlign", &T::canvasHAlign, Within(&T::canvasHAlign, 0, 2))
          .Bool("canvasBasePortrait", &T::canvasBasePortrait)
          .Bool("UseColorDepth", &T::UseColorDepth)
          .Int("colorDepthIndex", &T::colorDepthIndex)
          .Bool("UseEffects", &T::UseEffects)
          .Int("brightness", &T::brightness, Within(&T::brightness, -255, 255))
          .Int("contrast", &T::contrast, Within(&T::contrast, -100, 100))
          .Float("gamma", &T::gamma, ReadGamma)
          .Int("hue", &T::hue, Within(&T::hue, -100, 100))
          .Int("saturation", &T::saturation, Within(&T::saturation, -100, 100))
          .Int("lightness", &T::lightness, Within(&T::lightness, -100, 100))
          .Int("red", &T::red, Within(&T::red, -255, 255))
          .Int("green", &T::green, Within(&T::green, -255, 255))
          .Int("blue", &T::blue, Within(&T::blue, -255, 255))
          .Int("Sharpen", &T::Sharpen, Within(&T::Sharpen, -20, 20))
          .Bool("grayScale", &T::grayScale)
          .Bool("Negative", &T::Negative)
          .Bool("Sepia", &T::Sepia)
          .Bool("AdjustBeforeResize", &T::AdjustBeforeResize)
          .Bool("UseDPI", &T::UseDPI)
          .Int("DPIX", &T::DPIX, Within(&T::DPIX, 0, 5000))
          .Int("DPIY", &T::DPIY, Within(&T::DPIY, 0, 5000))
          .Bool("UseText", &T::UseText)
          .WideString("Text", &T::Text)
          .Int("TextAlign", &T::TextAlign, Within(&T::TextAlign, 0, 2))
          .Int("TextPosition", &T::TextPosition, Within(&T::TextPosition, 0, 6))
          .Bool("TextShadow", &T::TextShadow)
          .Color("TextColor", &T::TextColor)
          .Int("TextX", &T::TextX, Within(&T::TextX, -1000, 1000))
          .Int("TextY", &T::TextY, Within(&T::TextY, -1000, 1000))
          .Bool("TextBackground", &T::TextBackground)
          .Color("TextBackgroundColor", &T::TextBackgroundColor)
          .Bool("TextRound", &T::TextRound)
          .WideString("TextFont", &T::TextFont)
          .Set("TextStyle", &T::TextStyle, TypeInfoTFontStyle())
          .Int("TextSize", &T::TextSize, Within(&T::TextSize, 1, kMaxTextSize))
          .Int("TextTrans", &T::TextTrans, Within(&T::TextTrans, 0, 100))
          .Bool("UseWatermark", &T::UseWatermark)
          .WideString("ImageFilename", &T::ImageFilename)
          .Int("WaterPosition", &T::WaterPosition, Within(&T::WaterPosition, 0, 6))
          .Int("WaterX", &T::WaterX, Within(&T::WaterX, -1000, 1000))
          .Int("WaterY", &T::WaterY, Within(&T::WaterY, -1000, 1000))
          .Bool("WaterShadow", &T::WaterShadow)
          .Bool("WaterBackground", &T::WaterBackground)
          .Bool("WaterRound", &T::WaterRound)
          .Int("WaterTrans", &T::WaterTrans, Within(&T::WaterTrans, 0, 100))
          .Bool("UseBorder", &T::UseBorder)
          .Bool("Frame1", &T::Frame1)
          .Int("F1W", &T::F1W, Within(&T::F1W, 0, 1000))
          .Color("F1C", &T::F1C)
          .Bool("Frame2", &T::Frame2)
          .Int("F2W", &T::F2W, Within(&T::F2W, 0, 1000))
          .Color("F2C", &T::F2C)
          .Bool("Frame3", &T::Frame3)
          .Int("F3W", &T::F3W, Within(&T::F3W, 0, 1000))
          .Color("F3C", &T::F3C)
          .Bool("InFrame", &T::InFrame)
          .Int("InFD", &T::InFD, Within(&T::InFD, 0, 1000))
          .Int("InFW", &T::InFW, Within(&T::InFW, 0, 50))
          .Color("InFC", &T::InFC)
          .Color("InFFC", &T::InFFC)
          .Int("InFO", &T::InFO, Within(&T::InFO, 0, 100))
          .Bool("BorderShadow", &T::BorderShadow)
          .Int("RadiusEdit", &T::RadiusEdit, Within(&T::RadiusEdit, 1, 50))
          .Int("DepthEdit", &T::DepthEdit, Within(&T::DepthEdit, -50, 50))
          .Color("ShadowBK", &T::ShadowBK)
          .Color("ShadowColor", &T::ShadowColor)
          .Build();
  return info;
}

namespace {

// The two option objects are owned here and stored in texts of their own.
// As references they are written only when they carry a name (they never
// do); a reference read from a stream is ignored, whatever it names, so a
// hostile text can neither fail the object nor hand it a component that
// something else owns.
template <class C>
auto OwnedReference(std::unique_ptr<C> TPictovalSettings::*Field) {
  // The getter hands out the owned pointer without releasing it, so writing a settings object
  // never moves ownership. With a constructor-made object the pointer is null, which the first
  // test sees as "o nil" for both properties.
  return [Field](TPictovalSettings& Settings) -> TComponent* { return (Settings.*Field).get(); };
}

// The setter does nothing with the pointer it is given. Reading a settings stream or text
// therefore never replaces, frees or fills IOPara and AdvancedOptions: a live object keeps its
// current option objects, and a constructor-made one keeps them null.
void IgnoreReference(TPictovalSettings&, TComponent*) {}

}  // namespace

// Same build-once pattern. No property here has a clamping reader, so OutputFormat, CaseNo and
// AdvancedPageNo come back exactly as stored. The two Component entries keep their fixed place
// between MainPreviewEnabled and RenameFormatString2.
const TClassInfo& PictovalSettingsClass() {
  using T = TPictovalSettings;
  static const TClassInfo info = TClassBuilder<T>("TPictovalSettings")
                                     .Int("OutputFormat", &T::OutputFormat)
                                     .String("OutputFolder", &T::OutputFolder)
                                     .Bool("SaveInSameFolder", &T::SaveInSameFolder)
                                     .Bool("UsefolderStructure", &T::UsefolderStructure)
                                     .Bool("UseAdvancedOptions", &T::UseAdvancedOptions)
                                     .Bool("UseRename", &T::UseRename)
                                     .WideString("RenameFormatString", &T::RenameFormatString)
                                     .Int("CaseNo", &T::CaseNo)
                                     .Bool("AskBeforeOverwrite", &T::AskBeforeOverwrite)
                                     .Bool("KeepOriginalDate", &T::KeepOriginalDate)
                                     .Bool("MainPreviewEnabled", &T::MainPreviewEnabled)
                                     .Component("IOPara", OwnedReference(&T::IOPara), IgnoreReference)
                                     .Component("AdvancedOptions", OwnedReference(&T::AdvancedOptions), IgnoreReference)
                                     .WideString("RenameFormatString2", &T::RenameFormatString2)
                                     .Bool("ContinueSN", &T::ContinueSN)
                                     .Int("CaseNo2", &T::CaseNo2)
                                     .Bool("MainPreviewEnabled2", &T::MainPreviewEnabled2)
                                     .Int("AdvancedPageNo", &T::AdvancedPageNo)
                                     .Bool("CompareMode", &T::CompareMode)
                                     .Bool("previewZ0_100", &T::previewZ0_100)
                                     .Bool("previewZ1_100", &T::previewZ1_100)
                                     .Bool("previewZ0_Force100", &T::previewZ0_Force100)
                                     .Bool("previewZ1_Force100", &T::previewZ1_Force100)
                                     .Build();
  return info;
}

// Calling each accessor here also forces the three class descriptions to be built before they are
// registered. The tests call this before any ReadComponent or TextToComponent call that must
// create the object itself.
void RegisterConvertSettingsClasses() {
  RegisterClasses({&PictovalSettingsClass(), &IOParasClass(), &OptionsInfoClass()});
}
