/*
 * Holds the parameter record's operations and the two display-word helpers. The coupled setters
 * keep mirrored fields equal: resolution with its EXIF mirror and the attached view, the
 * orientation pair, the six image indexes, the five counts and the three thumbnail switches.
 * SetDefaults resets every group and copies the current global LZW hooks into the record.
 * ResetMetadata clears what a reader fills before a load. Assign copies a whole record and
 * AssignCompression only its encoding choices. The colour profiles and the annotation object are
 * created on first use by their getters and freed again by resets and copies.
 */
#include "imaging/io/contract/ieparams.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "imaging/model/containers/ieannot.h"
#include "imaging/model/containers/ieicc.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/processing/ieview.h"
#include "platform/gui/graphics.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/dates.h"

// The LZW hooks every parameter record copies; the I/O start-up fills them.
TIEGIFLZWDecoderFunc IEGIFLZWDecoderHook = nullptr;
TIEGIFLZWEncoderFunc IEGIFLZWEncoderHook = nullptr;
// A record made before the TIFF hooks are installed keeps nil coders until its SetDefaults runs
// again, since the record copies the hook value and does not read the global on each use.
TIETIFFLZWDecoderFunc IETIFFLZWDecoderHook = nullptr;
TIETIFFLZWEncoderFunc IETIFFLZWEncoderHook = nullptr;

// Looks the enum's byte value up in the table: tcLZW (5) gives " LZW". Any value from 9 up, the
// TIFF reader's 9 included, falls past the table and gives an empty String.
String IETIFFCompressionWord(TIETIFFCompression Value) {
  static const char* const kWords[] = {" Uncompressed", " Huffman",  " Group 3 Fax", " Group 3 Fax 2D", " Group 4 Fax",
                                       " LZW",          " Jpeg v.5", " Jpeg",        " PackBits RLE"};
  const auto i = static_cast<uint8_t>(Value);
  return i < std::size(kWords) ? String(kWords[i]) : String();
}

// The first entry is empty, so jcRGB (0) has no word. jcCMYK (3) gives " CMYK", and values past 4
// give an empty String.
String IEJPEGColorSpaceWord(TIEJPEGColorSpace Value) {
  static const char* const kWords[] = {"", " Gray level", " YCbCr", " CMYK", " YCbCrK"};
  const auto i = static_cast<uint8_t>(Value);
  return i < std::size(kWords) ? String(kWords[i]) : String();
}

namespace {

// Trunc for resolutions taken from files: NaN gives 0 and values beyond the
// 32-bit range are held at its ends, where the rtl Trunc would raise.
int32_t TruncResolution(double Value) {
  // NaN fails both range comparisons below, so it has to be caught before them or it would reach
  // the cast.
  if (std::isnan(Value)) return 0;
  // Clamps at the ends: 3e9 gives 2147483647 and -1e12 gives the int32 minimum. A value exactly at
  // the maximum also takes this branch.
  if (Value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (Value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  // Inside the range Trunc drops the fraction toward zero: 72.9 gives 72 and -0.5 gives 0.
  return static_cast<int32_t>(Trunc(Value));
}

// A negative Index would wrap to a huge size_t, so it answers T{} here. An index of N or more is
// answered T{} by the array's own operator[], so every out-of-range read gives 0.
template <typename T, size_t N>
T GetChecked(const TIEEXIFArray<T, N>& A, int32_t Index) {
  return Index >= 0 ? A[static_cast<size_t>(Index)] : T{};
}

// A negative index is dropped here and one of N or more by Set. An in-range Set raises Count to
// Index + 1, so setting ISO item 1 marks both items stored.
template <typename T, size_t N>
void SetChecked(TIEEXIFArray<T, N>& A, int32_t Index, T Value) {
  if (Index >= 0) A.Set(static_cast<size_t>(Index), Value);
}

// Copies the maker note byte for byte through the handlers' memory streams, then calls
// Dest.Update, as ClearEXIF does after emptying the stream. The const_cast is there because Data()
// is reached through a non-const handler.
void CopyTagsHandler(TIETagsHandler& Dest, const TIETagsHandler& Source) {
  TMemoryStream* d = Dest.Data();
  TMemoryStream* s = const_cast<TIETagsHandler&>(Source).Data();
  // Dest is emptied first, so an empty Source skips the copy and leaves Dest empty.
  d->Clear();
  if (s->Size() > 0) {
    d->SetSize(s->Size());
    std::memcpy(d->Memory(), s->Memory(), static_cast<size_t>(s->Size()));
  }
  Dest.Update();
}

// Dest becomes a copy of Source, or nil when Source is nil. The library's
// built-in sRGB profile has no bytes to copy, so it is made again.
void CopyProfile(std::unique_ptr<TIEICC>& Dest, const TIEICC* Source) {
  if (Source == nullptr) {
    Dest.reset();
    return;
  }
  // An existing Dest object is reused; one is created only when Dest is nil. A Source that is
  // invalid and has no bytes still goes through Assign.
  if (!Dest) Dest = std::make_unique<TIEICC>();
  if (Source->IsValid() && Source->RawSize() == 0) {
    Dest->AssignStandardRGB();
  } else {
    Dest->Assign(Source);
  }
}

}  // namespace

// Owner is set in the initializer before SetDefaults runs, so the defaults can read the owner's
// bitmap size and notify its view.
TIOParamsVals::TIOParamsVals(TIEIOParamsOwner* AOwner) : Owner(AOwner) { SetDefaults(); }

TIOParamsVals::~TIOParamsVals() = default;

// Nil for a standalone record or when the owner has no view; the DPI setters then update only the
// record.
TIEView* TIOParamsVals::AttachedView() const { return Owner != nullptr ? Owner->GetAttachedView() : nullptr; }

// ---- Resolution and the coupled setters -------------------------------------------

void TIOParamsVals::SetDpiX(int32_t Value) {
  // Clearing DpiDefaulted here makes a caller's value count as set even when it equals the
  // default. The EXIF mirror takes the same value as a double: SetDpiX(96) gives DpiX 96 and
  // EXIFXResolution 96.0.
  DpiX = Value;
  DpiDefaulted = false;
  EXIFXResolution = Value;
  if (TIEView* view = AttachedView()) view->SetDpiX(Value);
}

void TIOParamsVals::SetDpiY(int32_t Value) {
  DpiY = Value;
  DpiDefaulted = false;
  EXIFYResolution = Value;
  if (TIEView* view = AttachedView()) view->SetDpiY(Value);
}

// Goes through both single-axis setters, so both mirrors and the view's two axes change and
// DpiDefaulted is cleared.
void TIOParamsVals::SetDpi(int32_t Value) {
  SetDpiX(Value);
  SetDpiY(Value);
}

// A NaN resolution from a file gives DpiX 0 and EXIFXResolution 0. The mirror always ends as the
// truncated whole value, never the fraction given.
void TIOParamsVals::SetEXIFXResolution(double Value) { SetDpiX(TruncResolution(Value)); }
void TIOParamsVals::SetEXIFYResolution(double Value) { SetDpiY(TruncResolution(Value)); }

// Only the six index fields change; ImageCount and the per-format counts are left as they are.
void TIOParamsVals::SetImageIndex(int32_t Value) {
  ImageIndex = Value;
  TIFFImageIndex = Value;
  DCXImageIndex = Value;
  GIFImageIndex = Value;
  ICOImageIndex = Value;
  CURImageIndex = Value;
}

// Writes five counts. There is no DCX, ICO or CUR count to keep in step.
void TIOParamsVals::SetImageCount(int32_t Value) {
  ImageCount = Value;
  TIFFImageCount = Value;
  AVIFrameCount = Value;
  GIFImageCount = Value;
  MediaFrameCount = Value;
}

void TIOParamsVals::SetThumbnailOnly(bool Value) {
  ThumbnailOnly = Value;
  JPEGThumbnailOnly = Value;
  RAWOptions.RAWThumbnailOnly = Value;
}

// Both orientation setters write the same pair and differ only in order. Neither checks the
// value's range.
void TIOParamsVals::SetTIFFOrientation(int32_t Value) {
  TIFFOrientation = Value;
  EXIFOrientation = Value;
}

void TIOParamsVals::SetEXIFOrientation(int32_t Value) {
  EXIFOrientation = Value;
  TIFFOrientation = Value;
}

// ---- EXIF arrays ------------------------------------------------------------------------

int32_t TIOParamsVals::GetEXIFISOSpeedRatings(int32_t Index) const { return GetChecked(EXIFISOSpeedRatings, Index); }
// Like every indexed EXIF accessor here, it routes through SetChecked: SetEXIFISOSpeedRatings(-1,
// 100) changes nothing, and GetEXIFWhitePoint(2) answers 0.
void TIOParamsVals::SetEXIFISOSpeedRatings(int32_t Index, int32_t Value) {
  SetChecked(EXIFISOSpeedRatings, Index, Value);
}
double TIOParamsVals::GetEXIFReferenceBlackWhite(int32_t Index) const {
  return GetChecked(EXIFReferenceBlackWhite, Index);
}
void TIOParamsVals::SetEXIFReferenceBlackWhite(int32_t Index, double Value) {
  SetChecked(EXIFReferenceBlackWhite, Index, Value);
}
double TIOParamsVals::GetEXIFWhitePoint(int32_t Index) const { return GetChecked(EXIFWhitePoint, Index); }
void TIOParamsVals::SetEXIFWhitePoint(int32_t Index, double Value) { SetChecked(EXIFWhitePoint, Index, Value); }
double TIOParamsVals::GetEXIFPrimaryChromaticities(int32_t Index) const {
  return GetChecked(EXIFPrimaryChromaticities, Index);
}
void TIOParamsVals::SetEXIFPrimaryChromaticities(int32_t Index, double Value) {
  SetChecked(EXIFPrimaryChromaticities, Index, Value);
}
double TIOParamsVals::GetEXIFYCbCrCoefficients(int32_t Index) const { return GetChecked(EXIFYCbCrCoefficients, Index); }
void TIOParamsVals::SetEXIFYCbCrCoefficients(int32_t Index, double Value) {
  SetChecked(EXIFYCbCrCoefficients, Index, Value);
}

// ---- Optional objects ------------------------------------------------------------------

TIEICC* TIOParamsVals::GetInputICC() {
  // Later calls return the same object. SetDefaults and ResetMetadata free it, so the next call
  // makes a new empty profile.
  if (!InputICC) InputICC = std::make_unique<TIEICC>();
  return InputICC.get();
}

// sRGB is assigned only when the object is created, so a profile a caller changed stays as
// changed. SetDefaults frees it and ResetMetadata does not.
TIEICC* TIOParamsVals::GetOutputICC() {
  if (!OutputICC) {
    OutputICC = std::make_unique<TIEICC>();
    OutputICC->AssignStandardRGB();
  }
  return OutputICC.get();
}

TIEImagingAnnot* TIOParamsVals::GetImagingAnnot() {
  // Assign goes through this getter, so a target without an annotation gets one before copying the
  // source's.
  if (!ImagingAnnot) ImagingAnnot = std::make_unique<TIEImagingAnnot>();
  return ImagingAnnot.get();
}

// ---- Defaults and clearing ----------------------------------------------------------------

void TIOParamsVals::SetDefaults() {
  // Common fields that do not depend on the owner.
  Palette.clear();
  FileName.clear();
  FileType = 0;
  BitsPerSample = 8;
  SamplesPerPixel = 3;
  NativePixelFormat = false;
  JPEGSkipMarkers = false;

  // Size and resolution come from the owner; a standalone record keeps its own.
  if (Owner != nullptr) {
    // Size is taken only when the owner has a bitmap; otherwise Width and Height keep their
    // earlier values. A standalone record also keeps its resolution.
    if (TBitmap* bitmap = Owner->GetPlatformBitmap()) {
      Width = bitmap->Width();
      Height = bitmap->Height();
    }
    // Through the setters, so the view is told and DpiDefaulted ends false. The EXIF mirrors
    // written here are zeroed again by the later ClearEXIF.
    SetDpiX(IEDefaultDpiX);
    SetDpiY(IEDefaultDpiY);
  }

  // Every group field.
  SetImageIndex(0);
  // A plain write rather than SetImageCount, so MediaFrameCount keeps its value. The TIFF, GIF and
  // AVI counts are zeroed one by one further down.
  ImageCount = 0;
  SetThumbnailOnly(false);

  TIFFCompression = TIETIFFCompression::tcNone;
  TIFFPhotometric = TIETIFFPhotometric::tpRGB;
  TIFFPlanarConfig = 1;
  TIFFXPos = 0;
  TIFFYPos = 0;
  TIFFDocumentName.clear();
  TIFFImageDescription.clear();
  TIFFPageName.clear();
  TIFFPageNumber = 0;
  TIFFPageCount = 0;
  // This also sets EXIFOrientation to 1, but the later ClearEXIF writes 0 to it directly. Every
  // record ends with TIFFOrientation 1 and EXIFOrientation 0.
  SetTIFFOrientation(1);
  // Copies the global hooks as they stand at this call; they stay nil here when start-up has not
  // installed them yet.
  TIFFLZWDecoder = IETIFFLZWDecoderHook;
  TIFFLZWEncoder = IETIFFLZWEncoderHook;
  TIFFAdjustOrientation = false;
  TIFFJPEGQuality = 80;
  TIFFJPEGColorSpace = TIEJPEGColorSpace::jcYCbCr;
  TIFFImageCount = 0;
  TIFFFillOrder = 1;

  GIFVersion = "GIF89a";
  GIFXPos = 0;
  GIFYPos = 0;
  GIFDelayTime = 0;
  GIFTransparent = false;
  GIFTransparentColor = TRGB{};
  GIFInterlaced = false;
  GIFScreenWidth = 0;
  GIFScreenHeight = 0;
  GIFBackground = TRGB{};
  GIFAspectRatio = 0;
  GIFDisposal = 0;
  // Same as the TIFF hooks: the GIF coders the record will call are fixed at this point.
  GIFLZWDecoder = IEGIFLZWDecoderHook;
  GIFLZWEncoder = IEGIFLZWEncoderHook;
  GIFImageCount = 0;

  JPEGColorSpace = TIEJPEGColorSpace::jcYCbCr;
  JPEGQuality = 80;
  JPEGDCTMethod = TIEJPEGDCTMethod::jdIntSlow;
  JPEGSubSampling = 2;
  JPEGOptimalHuffman = true;
  JPEGSmoothing = 0;
  JPEGProgressive = false;
  JPEGScale = TIEJPEGScale::jsFull;
  JPEGScaleUsed = 1;
  JPEGOriginalWidth = 0;
  JPEGOriginalHeight = 0;
  JPEGAdjustOrientation = false;
  JPEGMetadata = TIEJPEGMetadata::jmRecord;
  PictureChanged = false;
  DpiChanged = false;
  JPEGDensity = TIEJFIFDensity{};
  JPEGFirstAPP0.clear();

  J2000ColorSpace = 1;
  J2000Rate = 1.0;
  J2000Progression = 0;
  PCXVersion = 5;
  PCXCompression = true;
  BMPVersion = 1;
  BMPCompression = 0;
  ICOBackground = MakeTRGB(255, 255, 255);
  CURXHotSpot = 0;
  CURYHotSpot = 0;
  CURBackground = MakeTRGB(255, 255, 255);

  PNGInterlaced = false;
  PNGBackground = TRGB{};
  PNGFilter = TIEPNGFilter::pfNone;
  PNGCompression = 9;
  TGAXPos = 0;
  TGAYPos = 0;
  TGACompressed = true;
  TGAIdentifier.clear();
  TGAAuthor.clear();
  // Takes the date at each SetDefaults call, so two resets on different days give different
  // TGADate values.
  TGADate = Date();
  TGAJobName.clear();
  TGAKeyColor = TRGB{};
  TGAAspectRatio = 1.0;
  TGAGamma = 2.2;
  TGAGrayLevel = false;

  AVIFrameCount = 0;
  AVIFrameDelay = 0;

  // Every entry is cleared and then only the first is set to 64 × 64 at 8 bits. Since the layout
  // list ends at the first width of 0, it holds one size.
  ICOSizes.fill(TIEICOSize{});
  ICOSizes[0] = TIEICOSize{64, 64};
  ICOBitCounts.fill(0);
  ICOBitCounts[0] = 8;

  // Lists.
  JPEGMarkers.Clear();
  JPEGSkipped.Clear();
  GIFComments.Clear();
  PNGTextKeys.Clear();
  PNGTextValues.Clear();
  IPTCInfo.Clear();
  PXMComments.Clear();

  // After the resolution setters, so the EXIF mirrors end at 0.
  ClearEXIF();

  // PostScript, PDF, the optional objects, RAW and XMP.
  PSPaperWidth = 595;
  PSPaperHeight = 842;
  PSCompression = 1;
  PSTitle = "No Title";
  PDFPaperWidth = 595;
  PDFPaperHeight = 842;
  PDFCompression = 2;
  PDFTitle.clear();
  PDFAuthor.clear();
  PDFSubject.clear();
  PDFKeywords.clear();
  PDFCreator.clear();
  PDFProducer.clear();
  // Frees the optional objects; the getters recreate them on demand, the output profile as sRGB
  // again.
  ImagingAnnot.reset();
  InputICC.reset();
  OutputICC.reset();
  // Member defaults again, which also leaves RAWThumbnailOnly false, as SetThumbnailOnly(false)
  // already did.
  RAWOptions = TIERAWOptions{};
  XMPPacket.clear();
  LoadFailure.clear();
  LoadDamage = TIELoadDamage::ldNone;
  // The load-result fields are cleared the same way ResetMetadata clears them.
  LoadTilesMissing = LoadTilesPartial = LoadTileCount = 0;
  LoadProfileLeftOut = false;
  LoadPagesMissing = false;
  LoadValuesCut.Clear();
}

void TIOParamsVals::ClearEXIF() {
  // EXIFOrientation and the two resolution mirrors are written directly, not through setters.
  // TIFFOrientation, DpiX and DpiY keep their values, so the pairs can differ afterwards. Each
  // Clear marks its value unstored, so the writers skip it.
  HasEXIFData = false;
  // The thumbnail object is freed, not emptied; Assign creates a new one when a source has one.
  EXIFThumbnail.reset();
  EXIFImageDescription.clear();
  EXIFMake.clear();
  EXIFModel.clear();
  EXIFOrientation = 0;
  EXIFXResolution = 0;
  EXIFYResolution = 0;
  EXIFResolutionUnit = 0;
  EXIFSoftware.clear();
  EXIFArtist.clear();
  EXIFDateTime.clear();
  EXIFWhitePoint.Clear();
  EXIFPrimaryChromaticities.Clear();
  EXIFYCbCrCoefficients.Clear();
  EXIFYCbCrPositioning.Clear();
  EXIFReferenceBlackWhite.Clear();
  EXIFCopyright.clear();
  EXIFExposureTime.Clear();
  EXIFFNumber.Clear();
  EXIFExposureProgram.Clear();
  EXIFISOSpeedRatings.Clear();
  EXIFVersion.clear();
  EXIFDateTimeOriginal.clear();
  EXIFDateTimeDigitized.clear();
  EXIFCompressedBitsPerPixel.Clear();
  EXIFShutterSpeedValue.Clear();
  EXIFApertureValue.Clear();
  EXIFBrightnessValue.Clear();
  EXIFExposureBiasValue.Clear();
  EXIFMaxApertureValue.Clear();
  EXIFSubjectDistance.Clear();
  EXIFMeteringMode.Clear();
  EXIFLightSource.Clear();
  EXIFFlash.Clear();
  EXIFFocalLength.Clear();
  EXIFSubsecTime.clear();
  EXIFSubsecTimeOriginal.clear();
  EXIFSubsecTimeDigitized.clear();
  EXIFFlashPixVersion.clear();
  EXIFColorSpace.Clear();
  EXIFImageWidth.Clear();
  EXIFImageHeight.Clear();
  EXIFRelatedSoundFile.clear();
  EXIFFocalPlaneXResolution.Clear();
  EXIFFocalPlaneYResolution.Clear();
  EXIFFocalPlaneResolutionUnit.Clear();
  EXIFExposureIndex.Clear();
  EXIFSensingMethod.Clear();
  EXIFFileSource.Clear();
  EXIFSceneType.Clear();
  EXIFUserComment.clear();
  EXIFUserCommentCode.clear();
  // The maker note is emptied through its stream and then Update runs, as in CopyTagsHandler.
  EXIFMakerNote.Data()->Clear();
  EXIFMakerNote.Update();
  EXIFXPTitle.clear();
  EXIFXPComment.clear();
  EXIFXPAuthor.clear();
  EXIFXPKeywords.clear();
  EXIFXPSubject.clear();
}

// Unlike SetDefaults, this keeps OutputICC, the encoding options, TGADate, the PostScript and PDF
// fields and the indexes. InputICC is freed. Through ClearEXIF, EXIFOrientation and the EXIF
// resolution mirrors become 0 while TIFFOrientation and DpiX/DpiY stay.
void TIOParamsVals::ResetMetadata() {
  PictureChanged = false;
  DpiChanged = false;
  JPEGDensity = TIEJFIFDensity{};
  JPEGFirstAPP0.clear();
  IPTCInfo.Clear();
  ImagingAnnot.reset();
  JPEGMarkers.Clear();
  JPEGSkipped.Clear();
  ClearEXIF();
  GIFComments.Clear();
  PNGTextKeys.Clear();
  PNGTextValues.Clear();
  TIFFDocumentName.clear();
  TIFFImageDescription.clear();
  TIFFPageName.clear();
  TGAIdentifier.clear();
  TGAAuthor.clear();
  TGAJobName.clear();
  XMPPacket.clear();
  PXMComments.Clear();
  InputICC.reset();
  LoadFailure.clear();
  LoadDamage = TIELoadDamage::ldNone;
  LoadTilesMissing = LoadTilesPartial = LoadTileCount = 0;
  LoadProfileLeftOut = false;
  LoadPagesMissing = false;
  LoadValuesCut.Clear();
}

// ---- Copies ----------------------------------------------------------------------------------

void TIOParamsVals::Assign(const TIOParamsVals* Source) {
  // Without the self check, the copies below would reset or reassign the record's own objects from
  // themselves.
  if (Source == nullptr || Source == this) return;
  const TIOParamsVals& s = *Source;
  auto& src = const_cast<TIOParamsVals&>(s);  // the model's Assign operations take non-const sources

  // Common group; the resolution through its setters (view notification), the
  // EXIF mirrors are copied further down as plain values.
  BitsPerSample = s.BitsPerSample;
  FileName = s.FileName;
  SamplesPerPixel = s.SamplesPerPixel;
  Width = s.Width;
  Height = s.Height;
  // SetDpiX clears DpiDefaulted and fills the mirror; both are then overwritten from the source
  // further down. A source with DpiX 300 and EXIFXResolution 0 gives a target with the same two
  // values.
  SetDpiX(s.DpiX);
  SetDpiY(s.DpiY);
  FileType = s.FileType;
  LoadFailure = s.LoadFailure;
  LoadDamage = s.LoadDamage;
  LoadTilesMissing = s.LoadTilesMissing;
  LoadTilesPartial = s.LoadTilesPartial;
  LoadTileCount = s.LoadTileCount;
  LoadProfileLeftOut = s.LoadProfileLeftOut;
  LoadPagesMissing = s.LoadPagesMissing;
  LoadValuesCut = s.LoadValuesCut;
  // ImageIndex is overwritten by the SetImageIndex calls at the end. ThumbnailOnly,
  // JPEGThumbnailOnly and RAWOptions are copied separately, so the three switches take the
  // source's values even where they differ.
  ImageIndex = s.ImageIndex;
  ImageCount = s.ImageCount;
  ThumbnailOnly = s.ThumbnailOnly;

  // TIFF group.
  TIFFCompression = s.TIFFCompression;
  TIFFPhotometric = s.TIFFPhotometric;
  TIFFPlanarConfig = s.TIFFPlanarConfig;
  TIFFXPos = s.TIFFXPos;
  TIFFYPos = s.TIFFYPos;
  TIFFDocumentName = s.TIFFDocumentName;
  TIFFImageDescription = s.TIFFImageDescription;
  TIFFPageName = s.TIFFPageName;
  TIFFPageNumber = s.TIFFPageNumber;
  TIFFPageCount = s.TIFFPageCount;
  // The target takes the source's coder pointers, not the current global hooks.
  TIFFLZWDecoder = s.TIFFLZWDecoder;
  TIFFLZWEncoder = s.TIFFLZWEncoder;
  TIFFAdjustOrientation = s.TIFFAdjustOrientation;
  TIFFJPEGQuality = s.TIFFJPEGQuality;
  TIFFJPEGColorSpace = s.TIFFJPEGColorSpace;
  TIFFImageCount = s.TIFFImageCount;
  TIFFFillOrder = s.TIFFFillOrder;

  // GIF group.
  GIFVersion = s.GIFVersion;
  GIFXPos = s.GIFXPos;
  GIFYPos = s.GIFYPos;
  GIFDelayTime = s.GIFDelayTime;
  GIFTransparent = s.GIFTransparent;
  GIFTransparentColor = s.GIFTransparentColor;
  GIFInterlaced = s.GIFInterlaced;
  GIFScreenWidth = s.GIFScreenWidth;
  GIFScreenHeight = s.GIFScreenHeight;
  GIFBackground = s.GIFBackground;
  GIFAspectRatio = s.GIFAspectRatio;
  // The string lists go through Assign with the non-const alias src.
  GIFComments.Assign(&src.GIFComments);
  GIFDisposal = s.GIFDisposal;
  GIFLZWDecoder = s.GIFLZWDecoder;
  GIFLZWEncoder = s.GIFLZWEncoder;
  GIFImageCount = s.GIFImageCount;

  // JPEG group.
  JPEGColorSpace = s.JPEGColorSpace;
  JPEGQuality = s.JPEGQuality;
  JPEGDCTMethod = s.JPEGDCTMethod;
  JPEGSubSampling = s.JPEGSubSampling;
  JPEGOptimalHuffman = s.JPEGOptimalHuffman;
  JPEGSmoothing = s.JPEGSmoothing;
  JPEGProgressive = s.JPEGProgressive;
  JPEGScale = s.JPEGScale;
  JPEGMarkers.Assign(&s.JPEGMarkers);
  JPEGSkipped = s.JPEGSkipped;
  JPEGScaleUsed = s.JPEGScaleUsed;
  JPEGOriginalWidth = s.JPEGOriginalWidth;
  JPEGOriginalHeight = s.JPEGOriginalHeight;
  JPEGAdjustOrientation = s.JPEGAdjustOrientation;
  JPEGThumbnailOnly = s.JPEGThumbnailOnly;
  JPEGMetadata = s.JPEGMetadata;
  PictureChanged = s.PictureChanged;
  DpiChanged = s.DpiChanged;
  // Restores the source's flag after the SetDpiX and SetDpiY calls above had cleared it.
  DpiDefaulted = s.DpiDefaulted;
  JPEGDensity = s.JPEGDensity;
  JPEGFirstAPP0 = s.JPEGFirstAPP0;

  // JPEG 2000, PCX, BMP, ICO, CUR.
  J2000ColorSpace = s.J2000ColorSpace;
  J2000Rate = s.J2000Rate;
  J2000Progression = s.J2000Progression;
  PCXVersion = s.PCXVersion;
  PCXCompression = s.PCXCompression;
  BMPVersion = s.BMPVersion;
  BMPCompression = s.BMPCompression;
  ICOBackground = s.ICOBackground;
  CURXHotSpot = s.CURXHotSpot;
  CURYHotSpot = s.CURYHotSpot;
  CURBackground = s.CURBackground;

  // PNG and TGA.
  PNGInterlaced = s.PNGInterlaced;
  PNGBackground = s.PNGBackground;
  PNGFilter = s.PNGFilter;
  PNGCompression = s.PNGCompression;
  PNGTextKeys.Assign(&src.PNGTextKeys);
  PNGTextValues.Assign(&src.PNGTextValues);
  TGAXPos = s.TGAXPos;
  TGAYPos = s.TGAYPos;
  TGACompressed = s.TGACompressed;
  TGAIdentifier = s.TGAIdentifier;
  TGAAuthor = s.TGAAuthor;
  TGADate = s.TGADate;
  TGAJobName = s.TGAJobName;
  TGAKeyColor = s.TGAKeyColor;
  TGAAspectRatio = s.TGAAspectRatio;
  TGAGamma = s.TGAGamma;
  TGAGrayLevel = s.TGAGrayLevel;

  // Metadata.
  IPTCInfo.Assign(&s.IPTCInfo);
  // A source without an annotation frees the target's, rather than leaving the old one in place.
  if (s.ImagingAnnot) {
    GetImagingAnnot()->Assign(s.ImagingAnnot.get());
  } else {
    ImagingAnnot.reset();
  }
  PXMComments.Assign(&src.PXMComments);

  // EXIF. A target keeps its own thumbnail when the source has none.
  HasEXIFData = s.HasEXIFData;
  if (s.EXIFThumbnail) {
    // The target's bitmap object is reused or created and then assigned from the source's; the two
    // records never share one object.
    if (!EXIFThumbnail) EXIFThumbnail = std::make_unique<TIEBitmap>();
    EXIFThumbnail->Assign(s.EXIFThumbnail.get());
  }
  EXIFImageDescription = s.EXIFImageDescription;
  EXIFMake = s.EXIFMake;
  EXIFModel = s.EXIFModel;
  // Replaces the mirrors the SetDpiX and SetDpiY calls wrote with the source's own values.
  EXIFXResolution = s.EXIFXResolution;
  EXIFYResolution = s.EXIFYResolution;
  EXIFResolutionUnit = s.EXIFResolutionUnit;
  EXIFSoftware = s.EXIFSoftware;
  EXIFArtist = s.EXIFArtist;
  EXIFDateTime = s.EXIFDateTime;
  EXIFWhitePoint = s.EXIFWhitePoint;
  EXIFPrimaryChromaticities = s.EXIFPrimaryChromaticities;
  EXIFYCbCrCoefficients = s.EXIFYCbCrCoefficients;
  EXIFYCbCrPositioning = s.EXIFYCbCrPositioning;
  EXIFReferenceBlackWhite = s.EXIFReferenceBlackWhite;
  EXIFCopyright = s.EXIFCopyright;
  EXIFExposureTime = s.EXIFExposureTime;
  EXIFFNumber = s.EXIFFNumber;
  EXIFExposureProgram = s.EXIFExposureProgram;
  EXIFISOSpeedRatings = s.EXIFISOSpeedRatings;
  EXIFVersion = s.EXIFVersion;
  EXIFDateTimeOriginal = s.EXIFDateTimeOriginal;
  EXIFDateTimeDigitized = s.EXIFDateTimeDigitized;
  EXIFCompressedBitsPerPixel = s.EXIFCompressedBitsPerPixel;
  EXIFShutterSpeedValue = s.EXIFShutterSpeedValue;
  EXIFApertureValue = s.EXIFApertureValue;
  EXIFBrightnessValue = s.EXIFBrightnessValue;
  EXIFExposureBiasValue = s.EXIFExposureBiasValue;
  EXIFMaxApertureValue = s.EXIFMaxApertureValue;
  EXIFSubjectDistance = s.EXIFSubjectDistance;
  EXIFMeteringMode = s.EXIFMeteringMode;
  EXIFLightSource = s.EXIFLightSource;
  EXIFFlash = s.EXIFFlash;
  EXIFFocalLength = s.EXIFFocalLength;
  EXIFSubsecTime = s.EXIFSubsecTime;
  EXIFSubsecTimeOriginal = s.EXIFSubsecTimeOriginal;
  EXIFSubsecTimeDigitized = s.EXIFSubsecTimeDigitized;
  EXIFFlashPixVersion = s.EXIFFlashPixVersion;
  EXIFColorSpace = s.EXIFColorSpace;
  EXIFImageWidth = s.EXIFImageWidth;
  EXIFImageHeight = s.EXIFImageHeight;
  EXIFRelatedSoundFile = s.EXIFRelatedSoundFile;
  EXIFFocalPlaneXResolution = s.EXIFFocalPlaneXResolution;
  EXIFFocalPlaneYResolution = s.EXIFFocalPlaneYResolution;
  EXIFFocalPlaneResolutionUnit = s.EXIFFocalPlaneResolutionUnit;
  EXIFExposureIndex = s.EXIFExposureIndex;
  EXIFSensingMethod = s.EXIFSensingMethod;
  EXIFFileSource = s.EXIFFileSource;
  EXIFSceneType = s.EXIFSceneType;
  EXIFUserComment = s.EXIFUserComment;
  EXIFUserCommentCode = s.EXIFUserCommentCode;
  // The maker note goes through CopyTagsHandler, which copies its raw bytes.
  CopyTagsHandler(EXIFMakerNote, s.EXIFMakerNote);
  EXIFXPTitle = s.EXIFXPTitle;
  EXIFXPComment = s.EXIFXPComment;
  EXIFXPAuthor = s.EXIFXPAuthor;
  EXIFXPKeywords = s.EXIFXPKeywords;
  EXIFXPSubject = s.EXIFXPSubject;

  // Video, PostScript, PDF, RAW.
  AVIFrameCount = s.AVIFrameCount;
  AVIFrameDelay = s.AVIFrameDelay;
  PSPaperWidth = s.PSPaperWidth;
  PSPaperHeight = s.PSPaperHeight;
  PSCompression = s.PSCompression;
  PSTitle = s.PSTitle;
  PDFPaperWidth = s.PDFPaperWidth;
  PDFPaperHeight = s.PDFPaperHeight;
  PDFCompression = s.PDFCompression;
  PDFTitle = s.PDFTitle;
  PDFAuthor = s.PDFAuthor;
  PDFSubject = s.PDFSubject;
  PDFKeywords = s.PDFKeywords;
  PDFCreator = s.PDFCreator;
  PDFProducer = s.PDFProducer;
  RAWOptions = s.RAWOptions;
  XMPPacket = s.XMPPacket;

  // Palette (deep), icon layout, profiles.
  Palette = s.Palette;
  ICOSizes = s.ICOSizes;
  ICOBitCounts = s.ICOBitCounts;
  // A nil source profile frees the target's; the built-in sRGB profile is rebuilt, not copied.
  CopyProfile(InputICC, s.InputICC.get());
  CopyProfile(OutputICC, s.OutputICC.get());

  // The six indexes, once per source index: all end equal to CURImageIndex.
  // The orientation pair follows the source's TIFFOrientation.
  SetImageIndex(s.TIFFImageIndex);
  SetImageIndex(s.GIFImageIndex);
  SetImageIndex(s.DCXImageIndex);
  SetImageIndex(s.ICOImageIndex);
  SetImageIndex(s.CURImageIndex);
  SetTIFFOrientation(s.TIFFOrientation);
}

// Nothing happens for nil or self. Size, resolution, metadata, indexes, palette and reading
// options such as JPEGScale are left as they are.
void TIOParamsVals::AssignCompression(const TIOParamsVals* Source) {
  if (Source == nullptr || Source == this) return;
  const TIOParamsVals& s = *Source;
  BitsPerSample = s.BitsPerSample;
  SamplesPerPixel = s.SamplesPerPixel;
  TIFFCompression = s.TIFFCompression;
  TIFFPhotometric = s.TIFFPhotometric;
  TIFFPlanarConfig = s.TIFFPlanarConfig;
  // Through the setter, so the target's EXIFOrientation also becomes the source's TIFFOrientation.
  SetTIFFOrientation(s.TIFFOrientation);
  TIFFLZWDecoder = s.TIFFLZWDecoder;
  TIFFLZWEncoder = s.TIFFLZWEncoder;
  TIFFAdjustOrientation = s.TIFFAdjustOrientation;
  TIFFJPEGQuality = s.TIFFJPEGQuality;
  TIFFJPEGColorSpace = s.TIFFJPEGColorSpace;
  TIFFFillOrder = s.TIFFFillOrder;
  GIFInterlaced = s.GIFInterlaced;
  // The GIF coder pointers are copied like the TIFF ones above, so the target calls the source's
  // coders.
  GIFLZWDecoder = s.GIFLZWDecoder;
  GIFLZWEncoder = s.GIFLZWEncoder;
  JPEGColorSpace = s.JPEGColorSpace;
  JPEGQuality = s.JPEGQuality;
  JPEGDCTMethod = s.JPEGDCTMethod;
  JPEGSubSampling = s.JPEGSubSampling;
  JPEGOptimalHuffman = s.JPEGOptimalHuffman;
  JPEGSmoothing = s.JPEGSmoothing;
  JPEGProgressive = s.JPEGProgressive;
  J2000ColorSpace = s.J2000ColorSpace;
  J2000Rate = s.J2000Rate;
  J2000Progression = s.J2000Progression;
  PCXVersion = s.PCXVersion;
  PCXCompression = s.PCXCompression;
  BMPVersion = s.BMPVersion;
  BMPCompression = s.BMPCompression;
  PNGInterlaced = s.PNGInterlaced;
  PNGFilter = s.PNGFilter;
  PNGCompression = s.PNGCompression;
  TGACompressed = s.TGACompressed;
  TGAGrayLevel = s.TGAGrayLevel;
}
