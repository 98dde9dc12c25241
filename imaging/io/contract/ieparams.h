// The per-image parameter record every reader and writer receives: what a
// reader found in a file (size, depth, resolution, format options, metadata)
// and what a writer is to produce. Fields are grouped by format; a codec
// touches its own group, the common group, the metadata and the palette.
// A few related fields are kept equal by setters (resolution and its EXIF
// mirror, the orientation pair, the image indexes and counts, the thumbnail
// switches); write those through the setters.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/io/contract/ieformatcode.h"
#include "imaging/io/contract/ielzwhooks.h"
#include "imaging/model/containers/ieiptcinfo.h"
#include "imaging/model/containers/iemarkers.h"
#include "imaging/model/containers/ietagshandler.h"
#include "imaging/model/pixels/iedefs.h"
#include "platform/rtl/object.h"
#include "platform/rtl/sets.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/types.h"

class TBitmap;
class TIEBitmap;
class TIEICC;
class TIEImagingAnnot;
class TIEView;

// What the record needs of the component that owns it (the image I/O
// component): the size of its platform bitmap for the defaults, and the view
// that is told about resolution changes.
class TIEIOParamsOwner {
 public:
  virtual ~TIEIOParamsOwner() = default;
  // Nil when the owner has no platform bitmap.
  virtual TBitmap* GetPlatformBitmap() = 0;
  // Nil when no view is attached.
  virtual TIEView* GetAttachedView() = 0;
};

// ---- Enumerations of the record (byte-sized, documented values) --------------
enum class TIETIFFCompression : uint8_t {
  tcNone = 0,
  tcHuffman = 1,
  tcG3Fax1D = 2,
  tcG3Fax2D = 3,
  tcG4Fax = 4,
  tcLZW = 5,
  tcOldJPEG = 6,
  tcJPEG = 7,
  tcPackBits = 8,
  // The TIFF reader stores 9 for compressions it does not know; there is no
  // name and no display word for it.
};

enum class TIETIFFPhotometric : uint8_t {
  tpWhiteIsZero = 0,
  tpBlackIsZero = 1,
  tpRGB = 2,
  tpPalette = 3,
  tpMask = 4,
  tpCMYK = 5,
  tpYCbCr = 6,
  tpCIELab = 7,  // stored in the file as 8
};

enum class TIEJPEGColorSpace : uint8_t { jcRGB = 0, jcGray = 1, jcYCbCr = 2, jcCMYK = 3, jcYCbCrK = 4 };

enum class TIEJPEGDCTMethod : uint8_t { jdIntSlow = 0, jdIntFast = 1, jdFloat = 2 };

// The metadata the JPEG writer puts into the file.
enum class TIEJPEGMetadata : uint8_t {
  jmRecord = 0,  // the record's kept markers and its EXIF and IPTC fields
  jmNone = 1,    // none: the picture with a plain JFIF header
  // The source's own, for a record read from a JPEG (IEKeptJPEGSegments, the
  // filter the lossless crop uses too): its raw EXIF block, found among the
  // APP1 markers wherever it stands (maker notes included), with the
  // resolution and size of the picture written and, when the reader turned
  // the picture upright, orientation 1, and without its thumbnail and SubIFDs
  // previews once the picture was turned or changed (left out whole when it
  // cannot be made true or is cut); then the source's ICC profile when its chunks make
  // one whole profile, its IPTC block (without Photoshop's thumbnails once
  // the picture was turned or changed) and comments, and none of its other
  // markers (XMP repeats what only the EXIF block is patched for). A record
  // of another format is written as jmRecord writes it.
  jmSource = 2,
};

// What a JPEG save left out, and why: a block whole because no segment
// holds it (more than IEMaxJPEGMarkerPayload bytes), it is cut, or it
// cannot be made true; or a part of a kept EXIF block that was untrue.
enum class TIEJPEGLeftOut : uint8_t {
  jlEXIF = 0,                    // the EXIF block (an APP1 that starts with "Exif"): too long
  jlIPTC = 1,                    // the IPTC block (APP13): too long
  jlMarker = 2,                  // another kept marker: too long
  jlEXIFCut = 3,                 // the EXIF block: its first directory runs past its bytes
  jlEXIFNotTrue = 4,             // the EXIF block: it cannot be made true to the picture
  jlEXIFPictureOnStructure = 5,  // the EXIF block: a picture of the source lies on its directories
  jlEXIFPictureEndUnknown = 6,   // the EXIF block: a picture of the source whose end cannot be told
  jlEXIFThumbnail = 7,           // of the kept EXIF block: the thumbnail, which lay past its bytes or was damaged
  jlEXIFDirectory = 8,           // of the kept EXIF block: a directory whose link named past its bytes or no directory
  jlEXIFValues = 9,              // of the kept EXIF block: values that lay past its bytes
  jlEXIFResolution = 10,         // the resolution: the kept EXIF block has no room for it, nor has a JFIF header
  jlEXIFPictures = 11,           // of the kept EXIF block: the thumbnail and previews of a picture only turned upright
  jlJFIFExtras = 12,             // the JFIF thumbnail, JFXX segments and later JFIF headers of a changed picture
  jlEXIFDirectoryDamaged = 13,   // of the kept EXIF block: a directory running past its bytes or lying on other data
  jlEXIFValuesAstray = 14,       // of the kept EXIF block: values whose pointers went astray onto other data
  jlEXIFValuesOnPicture = 15,    // of the kept EXIF block: values on a picture that went with the picture's change
  jlEXIFValuesUnknownType = 16,  // of the kept EXIF block: values of a type no reader knows, where the block changed
  jlEXIFValuesKept = 17,         // of the kept EXIF block: values left as stored that must change, under other data
  jlAPP13 = 18,                  // an APP13 segment that is no Photoshop resource list, of a changed picture
  jlSegments = 19,               // XMP and the other segments no JPEG written carries (an APPn of another kind)
};

// Metadata blocks a JPEG read passed over unkept: they stood past the
// IEJPEGMaxSavedMarkers segments the reader keeps. Known by their
// identifiers: APP1 "Exif\0\0", APP2 "ICC_PROFILE\0", APP1
// "http://ns.adobe.com/xap/1.0/\0", APP13 "Photoshop 3.0\0".
enum class TIEJPEGSkipped : uint8_t { jskEXIF = 0, jskICC = 1, jskXMP = 2, jskIPTC = 3 };

// A JFIF header's resolution: units 0 (an aspect ratio only), 1 (dots per
// inch), 2 (dots per centimetre), and its two densities; and its version.
struct TIEJFIFDensity {
  bool Present = false;
  uint8_t Unit = 0;
  uint16_t X = 0, Y = 0;
  uint8_t Major = 1, Minor = 1;
  bool operator==(const TIEJFIFDensity&) const = default;
};

// jsAuto: the largest reduction of 1/8, 1/4, 1/2 (tried in that order) that
// still gives at least Width × Height; full size when Width or Height is not
// positive.
enum class TIEJPEGScale : uint8_t { jsAuto = 0, jsFull = 1, jsHalf = 2, jsQuarter = 3, jsEighth = 4 };

enum class TIEPNGFilter : uint8_t { pfNone = 0, pfSub = 1, pfPaeth = 2 };

// Display words (with their leading space) used by IEFormatDescription.
// Values without a word, the TIFF reader's 9 included, give an empty text.
String IETIFFCompressionWord(TIETIFFCompression Value);
String IEJPEGColorSpaceWord(TIEJPEGColorSpace Value);  // jcRGB has none

// ---- Small records -----------------------------------------------------------
// Camera RAW decoding options. No reader of this system interprets them; only
// RAWCamera (shown in the format description) and RAWThumbnailOnly (set with
// the other thumbnail switches) are used.
struct TIERAWOptions {
  bool Switch1 = false;
  std::array<double, 4> Values{0.6, 1.0, 1.0, 1.0};
  bool Switch2 = true;
  std::array<bool, 3> Switches3{false, false, false};
  String RAWCamera;
  bool RAWThumbnailOnly = false;
  std::array<bool, 3> Switches4{false, false, false};
  int32_t Level1 = 8;
  int32_t Level2 = 0;
  friend bool operator==(const TIERAWOptions&, const TIERAWOptions&) = default;
};

// Library warnings of the last JPEG read.
struct TIEJPEGWarnings {
  int32_t Count = 0;      // number of warnings
  int32_t LastCode = 0;   // code of the last one
  bool CutShort = false;  // the data ended before the image did
};

// How the last load's picture falls short of its file: a reader that runs
// out of data, or meets data it cannot decode, keeps what it read and says
// so here, so that no caller takes a part picture for the whole one. The
// others name the damage: scans of a JPEG that never came (the data and
// its end are there, a component is never sent), pixels whose index lies
// past the file's colour table (they take its last colour), a file that
// ends without its end marker where that cannot be told from a cut, a
// progressive JPEG whose scans send some band of coefficients never (which
// a deliberate script may do as well as a writer stopped between scans),
// tiles of a grid that the file does not hold (black; LoadTilesMissing of
// LoadTileCount), tiles it holds only some of the parts of (LoadTilesPartial
// of LoadTileCount, read as far as they go).
enum class TIELoadDamage : uint8_t {
  ldNone,
  ldCutShort,
  ldDamaged,
  ldScansMissing,
  ldPastColourTable,
  ldEndMissing,
  ldDetailLeftOut,
  ldTilesMissing,
  ldTilesPartial
};

// Metadata of a TIFF page whose value runs past the end of its file: the
// reader leaves it out of the record and names it in LoadValuesCut.
// vcText: a text tag other than the image description (document or page
// name, make, model, software, artist, date, copyright, the XP texts).
enum class TIEValueCut : uint8_t { vcICC = 0, vcXMP = 1, vcIPTC = 2, vcAnnotations = 3, vcDescription = 4, vcText = 5 };

// One size of the images an icon file is written with.
struct TIEICOSize {
  int32_t Width = 0;
  int32_t Height = 0;
  friend bool operator==(const TIEICOSize&, const TIEICOSize&) = default;
};

// Number of entries of the icon-layout arrays.
inline constexpr int32_t IEMaxICOImages = 16;

// A value of the EXIF group that knows whether it was stored: a reader sets
// it only from a tag its source holds, a caller by assigning it, and the
// writers write only stored values, so that no value of a shot is made up
// (an unstored value reads as 0, a stored 0 is still written). Copying a
// record copies the marks; Clear forgets the value.
template <typename T>
class TIEEXIFValue {
 public:
  TIEEXIFValue() = default;
  TIEEXIFValue& operator=(T Value) {
    FValue = Value;
    FStored = true;
    return *this;
  }
  operator T() const { return FValue; }
  T Value() const { return FValue; }
  bool Stored() const { return FStored; }
  void Clear() { *this = TIEEXIFValue(); }
  friend bool operator==(const TIEEXIFValue&, const TIEEXIFValue&) = default;

 private:
  T FValue{};
  bool FStored = false;
};

// The same for an array of values: Count is how many of them the source
// stored (ISOSpeedRatings holds one or two), 0 for none. Setting an item
// stores every item up to it.
template <typename T, size_t N>
class TIEEXIFArray {
 public:
  TIEEXIFArray() = default;
  TIEEXIFArray& operator=(const std::array<T, N>& Values) {
    FValues = Values;
    FCount = N;
    return *this;
  }
  T operator[](size_t Index) const { return Index < N ? FValues[Index] : T{}; }
  void Set(size_t Index, T Value) {
    if (Index >= N) return;
    FValues[Index] = Value;
    FCount = std::max(FCount, Index + 1);
  }
  // The first Count values, the others cleared.
  void Assign(const T* Values, size_t Count) {
    Clear();
    for (size_t i = 0; i < std::min(Count, N); ++i) Set(i, Values[i]);
  }
  const T* data() const { return FValues.data(); }
  static constexpr size_t size() { return N; }
  size_t Count() const { return FCount; }
  bool Stored() const { return FCount > 0; }
  void Clear() { *this = TIEEXIFArray(); }
  friend bool operator==(const TIEEXIFArray&, const TIEEXIFArray&) = default;
  friend bool operator==(const TIEEXIFArray& A, const std::array<T, N>& B) { return A.FValues == B; }

 private:
  std::array<T, N> FValues{};
  size_t FCount = 0;
};

// A TObject, so that a routine taking any object (AssignParams) can be
// given a parameter record.
class TIOParamsVals : public TObject {
 public:
  // Creates the owned lists, leaves the optional objects nil, then SetDefaults.
  // SetDefaults already asks the owner for its bitmap and view, so an owner
  // creates its record only once it can answer.
  explicit TIOParamsVals(TIEIOParamsOwner* AOwner = nullptr);
  ~TIOParamsVals() override;
  const char* ClassName() const override { return "TIOParamsVals"; }
  TIOParamsVals(const TIOParamsVals&) = delete;
  TIOParamsVals& operator=(const TIOParamsVals&) = delete;

  // ---- Operations ---------------------------------------------------------------
  // Every field to its default, in the documented order (the resolution setters
  // run before ClearEXIF, so an owned record ends with DpiX 300 and
  // EXIFXResolution 0). Leaves Owner, JPEGWarnings, JPEGLeftOut,
  // TIFFMadeBlackAndWhite, MediaFrameCount and MediaFrameDelay alone.
  void SetDefaults();
  // Clears what a reader fills as metadata and LoadFailure (before every
  // load); sizes,
  // resolution, palette, FileType, TGADate and encoding options stay.
  void ResetMetadata();
  // Clears the EXIF group.
  void ClearEXIF();
  // Copies every field except Owner, JPEGWarnings, JPEGLeftOut,
  // TIFFMadeBlackAndWhite, MediaFrameCount, MediaFrameDelay, JPEGSkipMarkers and
  // NativePixelFormat. Kept on purpose: the six image indexes end equal to
  // the source's CURImageIndex; EXIFOrientation follows the source's
  // TIFFOrientation; a target keeps its own EXIFThumbnail when the source
  // has none; ImagingAnnot and the ICC objects are freed when the source has
  // none. Nothing for nil or self.
  void Assign(const TIOParamsVals* Source);
  // Copies only the encoding choices (compression, quality, depth, version).
  void AssignCompression(const TIOParamsVals* Source);

  // Resolution with its EXIF mirror and the attached view's resolution.
  void SetDpi(int32_t Value);
  void SetDpiX(int32_t Value);
  void SetDpiY(int32_t Value);
  // SetDpiX(Trunc(Value)): 72.9 gives DpiX 72 and EXIFXResolution 72.0.
  void SetEXIFXResolution(double Value);
  void SetEXIFYResolution(double Value);
  // ImageIndex, TIFFImageIndex, DCXImageIndex, GIFImageIndex, ICOImageIndex,
  // CURImageIndex.
  void SetImageIndex(int32_t Value);
  // ImageCount, TIFFImageCount, AVIFrameCount, GIFImageCount, MediaFrameCount.
  void SetImageCount(int32_t Value);
  // ThumbnailOnly, JPEGThumbnailOnly, RAWOptions.RAWThumbnailOnly.
  void SetThumbnailOnly(bool Value);
  // The orientation pair, the named one first.
  void SetTIFFOrientation(int32_t Value);
  void SetEXIFOrientation(int32_t Value);

  // EXIF arrays by index: a get outside the range answers 0, a set outside it
  // does nothing.
  int32_t GetEXIFISOSpeedRatings(int32_t Index) const;  // 0..1
  void SetEXIFISOSpeedRatings(int32_t Index, int32_t Value);
  double GetEXIFReferenceBlackWhite(int32_t Index) const;  // 0..5
  void SetEXIFReferenceBlackWhite(int32_t Index, double Value);
  double GetEXIFWhitePoint(int32_t Index) const;  // 0..1
  void SetEXIFWhitePoint(int32_t Index, double Value);
  double GetEXIFPrimaryChromaticities(int32_t Index) const;  // 0..5
  void SetEXIFPrimaryChromaticities(int32_t Index, double Value);
  double GetEXIFYCbCrCoefficients(int32_t Index) const;  // 0..2
  void SetEXIFYCbCrCoefficients(int32_t Index, double Value);

  // The optional objects, created on first use: the input profile empty (not
  // valid until a reader fills it), the output profile as sRGB.
  TIEICC* GetInputICC();
  TIEICC* GetOutputICC();
  TIEImagingAnnot* GetImagingAnnot();

  // Entries of Palette.
  int32_t PaletteCount() const { return static_cast<int32_t>(Palette.size()); }

  // ---- Common group ---------------------------------------------------------------
  TIEIOParamsOwner* Owner = nullptr;  // back reference, never owned
  int32_t BitsPerSample = 8;
  String FileName;
  int32_t SamplesPerPixel = 3;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t DpiX = 0;      // written through SetDpiX
  int32_t DpiY = 0;      // written through SetDpiY
  int32_t FileType = 0;  // a TIEFormatCode value
  // Why the last load failed, in words for the user, when its reader could
  // name what it does not decode ("TIFF compression 8 (Deflate) is not
  // supported"); empty otherwise. Cleared before every load; meaningful
  // only while the load's abort flag is set.
  String LoadFailure;
  // Set by a reader whose picture is only part of what the file promised;
  // cleared before every load.
  TIELoadDamage LoadDamage = TIELoadDamage::ldNone;
  // With ldTilesMissing or ldTilesPartial: how many tiles of how many the
  // file lacks, and how many it holds only in part.
  int32_t LoadTilesMissing = 0;
  int32_t LoadTilesPartial = 0;
  int32_t LoadTileCount = 0;
  // Set by a reader that left out a colour profile it could not use (damaged,
  // cut, or of colours the picture does not have) and read the picture
  // without it; cleared before every load.
  bool LoadProfileLeftOut = false;
  // Set by a reader of a multi-page file whose pages end before the file
  // says they do (a page's link or header cut off or damaged): the page
  // count holds the pages that are there. Cleared before every load.
  bool LoadPagesMissing = false;
  // Set by a reader that left out metadata its file no longer holds in
  // full; cleared before every load.
  Set<TIEValueCut> LoadValuesCut;
  int32_t ImageIndex = 0;
  int32_t ImageCount = 0;
  bool ThumbnailOnly = false;

  // ---- TIFF group -------------------------------------------------------------------
  TIETIFFCompression TIFFCompression = TIETIFFCompression::tcNone;
  int32_t TIFFImageIndex = 0;
  TIETIFFPhotometric TIFFPhotometric = TIETIFFPhotometric::tpRGB;
  int32_t TIFFPlanarConfig = 1;
  int32_t TIFFXPos = 0;
  int32_t TIFFYPos = 0;
  String TIFFDocumentName;
  String TIFFImageDescription;
  String TIFFPageName;
  int32_t TIFFPageNumber = 0;
  int32_t TIFFPageCount = 0;
  int32_t TIFFOrientation = 1;  // written through SetTIFFOrientation
  TIETIFFLZWDecoderFunc TIFFLZWDecoder = nullptr;
  TIETIFFLZWEncoderFunc TIFFLZWEncoder = nullptr;
  bool TIFFAdjustOrientation = false;
  int32_t TIFFJPEGQuality = 80;
  TIEJPEGColorSpace TIFFJPEGColorSpace = TIEJPEGColorSpace::jcYCbCr;
  int32_t TIFFImageCount = 0;
  int32_t TIFFFillOrder = 1;
  // The last TIFF page written turned a picture of colours other than black
  // and white into black and white, as a fax compression holds only those;
  // the TIFF writer sets it.
  bool TIFFMadeBlackAndWhite = false;
  int32_t DCXImageIndex = 0;

  // ---- GIF group ----------------------------------------------------------------------
  String GIFVersion = "GIF89a";
  int32_t GIFImageIndex = 0;
  int32_t GIFXPos = 0;
  int32_t GIFYPos = 0;
  int32_t GIFDelayTime = 0;
  bool GIFTransparent = false;
  TRGB GIFTransparentColor{};
  bool GIFInterlaced = false;
  int32_t GIFScreenWidth = 0;
  int32_t GIFScreenHeight = 0;
  TRGB GIFBackground{};
  int32_t GIFAspectRatio = 0;
  TStringList GIFComments;
  uint8_t GIFDisposal = 0;
  TIEGIFLZWDecoderFunc GIFLZWDecoder = nullptr;
  TIEGIFLZWEncoderFunc GIFLZWEncoder = nullptr;
  int32_t GIFImageCount = 0;

  // ---- JPEG group -------------------------------------------------------------------------
  TIEJPEGColorSpace JPEGColorSpace = TIEJPEGColorSpace::jcYCbCr;
  int32_t JPEGQuality = 80;
  TIEJPEGDCTMethod JPEGDCTMethod = TIEJPEGDCTMethod::jdIntSlow;
  uint8_t JPEGSubSampling = 2;  // 0 none, 1 horizontal, 2 horizontal and vertical
  bool JPEGOptimalHuffman = true;
  int32_t JPEGSmoothing = 0;
  bool JPEGProgressive = false;
  TIEJPEGScale JPEGScale = TIEJPEGScale::jsFull;
  TIEMarkerList JPEGMarkers;
  int32_t JPEGScaleUsed = 1;
  TIEJPEGWarnings JPEGWarnings;
  // What the last JPEG write left out of JPEGMarkers (or of the markers it
  // was given) and why; the JPEG writer sets it.
  Set<TIEJPEGLeftOut> JPEGLeftOut;
  // The blocks the last JPEG read skipped: JPEGMarkers lacks them. Cleared
  // with the markers.
  Set<TIEJPEGSkipped> JPEGSkipped;
  int32_t JPEGOriginalWidth = 0;
  int32_t JPEGOriginalHeight = 0;
  bool JPEGAdjustOrientation = false;
  bool JPEGThumbnailOnly = false;
  TIEJPEGMetadata JPEGMetadata = TIEJPEGMetadata::jmRecord;
  // Set by whoever changes the picture after its load beyond a lossless
  // copy (crop, turn, resize, drawing, colours): the source's EXIF
  // thumbnail would show what is no longer there, so jmSource leaves it out.
  // A load clears it.
  bool PictureChanged = false;
  // Set by whoever gives the picture the resolution it is to be written
  // with after its load (the resolution option, a print size): jmSource
  // writes it into every header it keeps, as it does a resolution a caller
  // gave the record other than the one read. Without it the resolution is the
  // one the source's headers told (IEToldResolution), and jmSource keeps
  // each header as it was, even where they disagree; where none told one,
  // the copy's headers tell none either. A load clears it.
  bool DpiChanged = false;
  // Set by a load that found no resolution and gave the record the default;
  // every resolution setter clears it. So a caller's value equal to the
  // default counts as set, where the default the load gave does not.
  bool DpiDefaulted = false;
  // The JFIF header of the JPEG read, when it had one; written back as it
  // was where no resolution was set since (jmSource). A load clears it.
  TIEJFIFDensity JPEGDensity;
  // The payload of the JPEG read's first APP0 segment as stored (a JFIF
  // header with its thumbnail, say), which JPEGMarkers leave out; written
  // back where the picture keeps its geometry (jmSource). A load clears it.
  String JPEGFirstAPP0;

  // ---- JPEG 2000, PCX, BMP, ICO, CUR groups --------------------------------------------------
  uint8_t J2000ColorSpace = 1;  // 0 gray, 1 RGB, 2 YCbCr
  double J2000Rate = 1.0;
  uint8_t J2000Progression = 0;
  int32_t PCXVersion = 5;
  bool PCXCompression = true;
  uint8_t BMPVersion = 1;      // 0 version 1, 1 version 3, 2 OS/2 version 1, 3 OS/2 version 2
  uint8_t BMPCompression = 0;  // 0 none, 1 run-length
  int32_t ICOImageIndex = 0;
  TRGB ICOBackground = MakeTRGB(255, 255, 255);
  int32_t CURImageIndex = 0;
  int32_t CURXHotSpot = 0;
  int32_t CURYHotSpot = 0;
  TRGB CURBackground = MakeTRGB(255, 255, 255);

  // ---- PNG and TGA groups -------------------------------------------------------------------
  bool PNGInterlaced = false;
  TRGB PNGBackground{};
  TIEPNGFilter PNGFilter = TIEPNGFilter::pfNone;
  int32_t PNGCompression = 9;
  TStringList PNGTextKeys;
  TStringList PNGTextValues;
  int32_t TGAXPos = 0;
  int32_t TGAYPos = 0;
  bool TGACompressed = true;
  String TGAIdentifier;
  String TGAAuthor;
  TDateTime TGADate = 0;  // today's date from the program clock
  String TGAJobName;
  TRGB TGAKeyColor{};
  double TGAAspectRatio = 1.0;
  double TGAGamma = 2.2;
  bool TGAGrayLevel = false;

  // ---- Metadata and EXIF groups ---------------------------------------------------------------
  TIEIPTCInfoList IPTCInfo;
  std::unique_ptr<TIEImagingAnnot> ImagingAnnot;  // nil until GetImagingAnnot
  TStringList PXMComments;
  bool HasEXIFData = false;
  std::unique_ptr<TIEBitmap> EXIFThumbnail;
  String EXIFImageDescription;
  String EXIFMake;
  String EXIFModel;
  int32_t EXIFOrientation = 0;  // written through SetEXIFOrientation
  double EXIFXResolution = 0;
  double EXIFYResolution = 0;
  int32_t EXIFResolutionUnit = 0;
  String EXIFSoftware;
  String EXIFArtist;
  String EXIFDateTime;
  TIEEXIFArray<double, 2> EXIFWhitePoint;
  TIEEXIFArray<double, 6> EXIFPrimaryChromaticities;
  TIEEXIFArray<double, 3> EXIFYCbCrCoefficients;
  TIEEXIFValue<int32_t> EXIFYCbCrPositioning;
  TIEEXIFArray<double, 6> EXIFReferenceBlackWhite;
  String EXIFCopyright;
  TIEEXIFValue<double> EXIFExposureTime;
  TIEEXIFValue<double> EXIFFNumber;
  TIEEXIFValue<int32_t> EXIFExposureProgram;
  TIEEXIFArray<int32_t, 2> EXIFISOSpeedRatings;
  String EXIFVersion;
  String EXIFDateTimeOriginal;
  String EXIFDateTimeDigitized;
  TIEEXIFValue<double> EXIFCompressedBitsPerPixel;
  TIEEXIFValue<double> EXIFShutterSpeedValue;
  TIEEXIFValue<double> EXIFApertureValue;
  TIEEXIFValue<double> EXIFBrightnessValue;
  TIEEXIFValue<double> EXIFExposureBiasValue;
  TIEEXIFValue<double> EXIFMaxApertureValue;
  TIEEXIFValue<double> EXIFSubjectDistance;
  TIEEXIFValue<int32_t> EXIFMeteringMode;
  TIEEXIFValue<int32_t> EXIFLightSource;
  TIEEXIFValue<int32_t> EXIFFlash;
  TIEEXIFValue<double> EXIFFocalLength;
  String EXIFSubsecTime;
  String EXIFSubsecTimeOriginal;
  String EXIFSubsecTimeDigitized;
  String EXIFFlashPixVersion;
  TIEEXIFValue<int32_t> EXIFColorSpace;
  TIEEXIFValue<int32_t> EXIFImageWidth;
  TIEEXIFValue<int32_t> EXIFImageHeight;
  String EXIFRelatedSoundFile;
  TIEEXIFValue<double> EXIFFocalPlaneXResolution;
  TIEEXIFValue<double> EXIFFocalPlaneYResolution;
  TIEEXIFValue<int32_t> EXIFFocalPlaneResolutionUnit;
  TIEEXIFValue<double> EXIFExposureIndex;
  TIEEXIFValue<int32_t> EXIFSensingMethod;
  TIEEXIFValue<int32_t> EXIFFileSource;
  TIEEXIFValue<int32_t> EXIFSceneType;
  String EXIFUserComment;      // UserComment without its first 8 characters
  String EXIFUserCommentCode;  // those 8 characters (the character-code identifier)
  TIETagsHandler EXIFMakerNote;
  WideString EXIFXPTitle;
  WideString EXIFXPComment;
  WideString EXIFXPAuthor;
  WideString EXIFXPKeywords;
  WideString EXIFXPSubject;

  // ---- Video, PostScript, PDF and RAW groups -------------------------------------------------
  int32_t AVIFrameCount = 0;
  int32_t AVIFrameDelay = 0;
  int32_t MediaFrameCount = 0;
  int32_t MediaFrameDelay = 0;  // hundredths of a second
  int32_t PSPaperWidth = 595;
  int32_t PSPaperHeight = 842;
  uint8_t PSCompression = 1;
  String PSTitle = "No Title";
  int32_t PDFPaperWidth = 595;
  int32_t PDFPaperHeight = 842;
  uint8_t PDFCompression = 2;
  String PDFTitle;
  String PDFAuthor;
  String PDFSubject;
  String PDFKeywords;
  String PDFCreator;
  String PDFProducer;
  TIERAWOptions RAWOptions;
  String XMPPacket;

  // ---- Reader switches, palette, icon layout, colour profiles ---------------------------------
  bool JPEGSkipMarkers = false;
  bool NativePixelFormat = false;
  // The palette of the image read, as RGB triples; empty for other images.
  std::vector<TRGB> Palette;
  std::array<TIEICOSize, IEMaxICOImages> ICOSizes{};  // the list ends at the first width of 0
  std::array<int32_t, IEMaxICOImages> ICOBitCounts{};
  std::unique_ptr<TIEICC> InputICC;   // nil until GetInputICC
  std::unique_ptr<TIEICC> OutputICC;  // nil until GetOutputICC

 private:
  TIEView* AttachedView() const;
};
