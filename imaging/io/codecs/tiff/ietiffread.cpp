// The TIFF reader: header, IFD chain, tags, metadata and the parameter
// record; the pixel data goes to the strip and tile decoding
// (ietiffdecode.cpp).
#include "imaging/io/codecs/tiff/ietiffread.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include "imaging/io/contract/iecodec.h"
#include "imaging/io/contract/ieresolution.h"
#include "imaging/io/contract/ieparams.h"
#include "imaging/model/containers/ieannot.h"
#include "imaging/model/containers/ieicc.h"
#include "imaging/model/containers/iemask.h"
#include "imaging/model/pixels/ieaccessscope.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/processing/iegeometry.h"
#include "imaging/model/processing/ieview.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/byteorder.h"

namespace {

// Reads up to Count bytes at Position; answers how many were read.
int64_t ReadAt(TStream* Stream, int64_t Position, void* Buffer, int64_t Count) {
  if (Position < 0 || Count <= 0) return 0;
  Stream->SetPosition(Position);
  return Stream->Read(Buffer, static_cast<int32_t>(std::min<int64_t>(Count, INT32_MAX)));
}

// Count x type-size bytes of a tag's value (from the value field when they
// fit in it), bounded by the stream.
std::vector<uint8_t> ReadTagBlock(const TIEIFDReader& Reader, int32_t Tag) {
  std::vector<uint8_t> out;
  const int32_t i = IEIFDFindTag(Tag, Reader);
  if (i < 0) return out;
  const TIFDEntry& e = Reader.Entries[static_cast<size_t>(i)];
  const int64_t size = int64_t(e.DataNum) * IEIFDTypeSize(e.DataType);
  if (size <= 0) return out;
  if (size <= 4) {
    uint8_t field[4];
    const uint32_t v = e.DataPos;
    // The value field in file order.
    if (Reader.LittleEndian) {
      for (int k = 0; k < 4; ++k) field[k] = static_cast<uint8_t>(v >> (8 * k));
    } else {
      for (int k = 0; k < 4; ++k) field[k] = static_cast<uint8_t>(v >> (24 - 8 * k));
    }
    out.assign(field, field + size);
    return out;
  }
  const int64_t at = Reader.Base + e.DataPos;
  const int64_t available = Reader.Stream->Size() - at;
  if (available <= 0) return out;
  out.resize(static_cast<size_t>(std::min(size, available)));
  out.resize(static_cast<size_t>(ReadAt(Reader.Stream, at, out.data(), static_cast<int64_t>(out.size()))));
  return out;
}

// "II" or "MM", version 43 and 8-byte offsets: the 64-bit variant, whose
// directories this reader does not read.
bool IsBigTIFF(const uint8_t Header[8]) {
  const bool little = Header[0] == 'I';
  return GetOrdered16(Header + 2, little) == 43 && GetOrdered16(Header + 4, little) == 8 &&
         GetOrdered16(Header + 6, little) == 0;
}

int32_t TruncDpi(double Value) {
  if (!(Value > -2147483648.0 && Value < 2147483648.0)) return 0;
  return static_cast<int32_t>(std::trunc(Value));
}

TIETIFFCompression MapCompression(int32_t Compression, int32_t T4Options) {
  switch (Compression) {
    case 1: return TIETIFFCompression::tcNone;
    case 2: return TIETIFFCompression::tcHuffman;
    case 3: return (T4Options & 1) ? TIETIFFCompression::tcG3Fax2D : TIETIFFCompression::tcG3Fax1D;
    case 4: return TIETIFFCompression::tcG4Fax;
    case 5: return TIETIFFCompression::tcLZW;
    case 6: return TIETIFFCompression::tcOldJPEG;
    case 7: return TIETIFFCompression::tcJPEG;
    case 32773: return TIETIFFCompression::tcPackBits;
    default: return static_cast<TIETIFFCompression>(9);
  }
}

// The tags of the page into Vars (the table of defaults).
bool ReadVars(const TIEIFDReader& r, TTIFFVars& v) {
  v.ImageWidth = IEIFDScalar(r, 256, 0);
  v.ImageLength = IEIFDScalar(r, 257, 0);
  v.SamplesPerPixel = IEIFDScalar(r, 277, 1);
  int32_t bits = 1;
  const bool sameBits = IEIFDReadBitsPerSample(r, v.SamplesPerPixel, bits);
  v.BitsPerSample = bits;
  const int64_t rps = static_cast<uint32_t>(IEIFDScalar(r, 278, v.ImageLength));
  v.RowsPerStrip = (rps <= 0 || rps >= v.ImageLength) ? v.ImageLength : static_cast<int32_t>(rps);
  v.TileWidth = IEIFDScalar(r, 322, -1);
  v.TileLength = IEIFDScalar(r, 323, -1);
  v.PhotometricInterpretation = static_cast<uint16_t>(IEIFDScalar(r, 262, 2));
  v.PlanarConfiguration = static_cast<uint16_t>(IEIFDScalar(r, 284, 1));
  v.Orientation = static_cast<uint16_t>(IEIFDScalar(r, 274, 1));
  v.Compression = static_cast<uint16_t>(IEIFDScalar(r, 259, 1));
  v.Predictor = IEIFDScalar(r, 317, 1);
  v.ResolutionUnit = IEIFDScalar(r, 296, 2);
  v.XResolution = IEIFDRational(r, 282);
  v.YResolution = IEIFDRational(r, 283);
  v.T4Options = IEIFDScalar(r, 292, 0);
  v.FillOrder = IEIFDScalar(r, 266, 1);
  v.XPosition = IEIFDRational(r, 286);
  v.YPosition = IEIFDRational(r, 287);
  IEIFDReadString(r, 269, v.DocumentName);
  IEIFDReadString(r, 270, v.ImageDescription);
  IEIFDReadString(r, 285, v.PageName);
  v.PageNumber[0] = IEIFDArrayItem(r, 297, 0);
  v.PageNumber[1] = IEIFDArrayItem(r, 297, 1);
  IEIFDReadString(r, 305, v.Software);
  IEIFDReadString(r, 315, v.Artist);
  v.JPEGProc = IEIFDScalar(r, 512, 0);
  v.JPEGInterchangeFormat = IEIFDScalar(r, 513, 0);
  v.ExtraSamples = IEIFDScalar(r, 338, 0);
  IEIFDReadIntArray(r, v.StripOffsets, 273);
  IEIFDReadIntArray(r, v.StripByteCounts, 279);
  IEIFDReadIntArray(r, v.TileOffsets, 324);
  IEIFDReadIntArray(r, v.TileByteCounts, 325);
  int32_t length = 0;
  v.JPEGTables = IEIFDReadBytes(r, 347, length);
  if (v.BitsPerSample >= 0 && v.BitsPerSample <= 16) IEIFDReadColorMap(r, v.BitsPerSample, v.ColorMap, v.ColorMapCount);
  // A bilevel page marked RGB (or without the tag) is WhiteIsZero.
  if (v.SamplesPerPixel == 1 && v.BitsPerSample == 1 && v.Compression >= 1 && v.Compression <= 4 &&
      v.PhotometricInterpretation == 2)
    v.PhotometricInterpretation = 0;
  return sameBits;
}

void ReadMetadataBlocks(const TIEIFDReader& r, TIOParamsVals& p) {
  // IPTC: count x type size bytes.
  if (IEIFDFindTag(33723, r) >= 0) {
    const std::vector<uint8_t> iptc = ReadTagBlock(r, 33723);
    p.IPTCInfo.LoadFromBuffer(iptc.data(), static_cast<int64_t>(iptc.size()));
  } else {
    p.IPTCInfo.Clear();
  }
  // XMP, only as bytes.
  p.XMPPacket.clear();
  const int32_t xmp = IEIFDFindTag(700, r);
  if (xmp >= 0) {
    const uint16_t type = r.Entries[static_cast<size_t>(xmp)].DataType;
    if (type == IEIFD_BYTE || type == IEIFD_UNDEFINED) {
      int32_t length = 0;
      const std::vector<uint8_t> bytes = IEIFDReadBytes(r, 700, length);
      p.XMPPacket.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
  }
  if (IEIFDFindTag(32932, r) >= 0) {
    int32_t length = 0;
    const std::vector<uint8_t> bytes = IEIFDReadBytes(r, 32932, length);
    p.GetImagingAnnot()->LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  if (IEIFDFindTag(34675, r) >= 0) {
    int32_t length = 0;
    const std::vector<uint8_t> bytes = IEIFDReadBytes(r, 34675, length);
    p.GetInputICC()->LoadFromBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  }
}

// Fields of the EXIF group, stored only where the directory holds their tag
// with a value, so that a writer makes up none the source did not hold.
// A rational of 0/0 is stored as no number (NaN), so that it is written back
// as 0/0 ("unknown") and not as a made-up 0.
void ReadRational(const TIEIFDReader& r, int32_t Tag, TIEEXIFValue<double>& Field) {
  Field.Clear();
  if (IEIFDTagCount(r, Tag) <= 0) return;
  const TIFDEntry& e = r.Entries[size_t(IEIFDFindTag(Tag, r))];
  uint8_t value[8] = {1};
  if ((e.DataType == IEIFD_RATIONAL || e.DataType == IEIFD_SRATIONAL) && r.Stream != nullptr) {
    const int64_t at = r.Stream->Position();
    r.Stream->SetPosition(r.Base + int64_t(e.DataPos));
    if (r.Stream->Read(value, 8) != 8) value[0] = 1;
    r.Stream->SetPosition(at);
  }
  if (std::all_of(std::begin(value), std::end(value), [](uint8_t b) { return b == 0; }))
    Field = std::numeric_limits<double>::quiet_NaN();
  else
    Field = IEIFDRational(r, Tag);
}

void ReadScalar(const TIEIFDReader& r, int32_t Tag, TIEEXIFValue<int32_t>& Field) {
  Field.Clear();
  if (IEIFDTagCount(r, Tag) > 0) Field = IEIFDScalar(r, Tag, 0);
}

template <size_t N>
void ReadRationals(const TIEIFDReader& r, int32_t Tag, TIEEXIFArray<double, N>& Field) {
  Field.Clear();
  const int32_t count = std::min<int32_t>(IEIFDTagCount(r, Tag), int32_t(N));
  for (int32_t i = 0; i < count; ++i) Field.Set(size_t(i), IEIFDRationalItem(r, Tag, i));
}

void FillParams(const TIEIFDReader& r, const TIEIFDReader& exif, const TTIFFVars& v, int32_t PageCount,
                TIOParamsVals& p) {
  p.BitsPerSample = v.BitsPerSample;
  p.SamplesPerPixel = v.SamplesPerPixel;
  p.Width = v.ImageWidth;
  p.Height = v.ImageLength;
  p.SetImageCount(PageCount);
  p.SetTIFFOrientation(v.Orientation);
  p.TIFFCompression = MapCompression(v.Compression, v.T4Options);
  if (v.PhotometricInterpretation <= 6)
    p.TIFFPhotometric = static_cast<TIETIFFPhotometric>(v.PhotometricInterpretation);
  else if (v.PhotometricInterpretation == 8)
    p.TIFFPhotometric = TIETIFFPhotometric::tpCIELab;
  p.TIFFPlanarConfig = v.PlanarConfiguration;
  p.TIFFDocumentName = v.DocumentName;
  p.TIFFImageDescription = v.ImageDescription;
  p.TIFFPageName = v.PageName;
  p.TIFFPageNumber = v.PageNumber[0];
  p.TIFFPageCount = v.PageNumber[1];
  p.TIFFFillOrder = v.FillOrder;
  IEIFDReadString(r, 271, p.EXIFMake);
  IEIFDReadString(r, 272, p.EXIFModel);
  IEIFDReadString(r, 306, p.EXIFDateTime);
  p.SetEXIFOrientation(v.Orientation);
  p.EXIFResolutionUnit = v.ResolutionUnit;
  p.EXIFSoftware = v.Software;
  IEIFDReadWideString(r, 40091, p.EXIFXPTitle);
  IEIFDReadWideString(r, 40092, p.EXIFXPComment);
  IEIFDReadWideString(r, 40093, p.EXIFXPAuthor);
  IEIFDReadWideString(r, 40094, p.EXIFXPKeywords);
  IEIFDReadWideString(r, 40095, p.EXIFXPSubject);
  p.EXIFArtist = v.Artist;
  ReadRationals(r, 318, p.EXIFWhitePoint);
  ReadScalar(r, 531, p.EXIFYCbCrPositioning);
  ReadRationals(r, 319, p.EXIFPrimaryChromaticities);
  ReadRationals(r, 529, p.EXIFYCbCrCoefficients);
  ReadRationals(r, 532, p.EXIFReferenceBlackWhite);
  IEIFDReadString(r, 33432, p.EXIFCopyright);

  // The EXIF sub-IFD (an empty reader when there is none gives 0 and empty).
  ReadRational(exif, 33434, p.EXIFExposureTime);
  ReadRational(exif, 33437, p.EXIFFNumber);
  ReadScalar(exif, 34850, p.EXIFExposureProgram);
  p.EXIFISOSpeedRatings.Clear();
  for (int32_t i = 0; i < std::min(IEIFDTagCount(exif, 34855), 2); ++i)
    p.SetEXIFISOSpeedRatings(i, IEIFDArrayItem(exif, 34855, i));
  p.EXIFVersion.clear();
  IEIFDReadInlineBytes(exif, 36864, p.EXIFVersion);
  IEIFDReadString(exif, 36867, p.EXIFDateTimeOriginal);
  IEIFDReadString(exif, 36868, p.EXIFDateTimeDigitized);
  ReadRational(exif, 37122, p.EXIFCompressedBitsPerPixel);
  ReadRational(exif, 37377, p.EXIFShutterSpeedValue);
  ReadRational(exif, 37378, p.EXIFApertureValue);
  ReadRational(exif, 37379, p.EXIFBrightnessValue);
  ReadRational(exif, 37380, p.EXIFExposureBiasValue);
  ReadRational(exif, 37381, p.EXIFMaxApertureValue);
  ReadRational(exif, 37382, p.EXIFSubjectDistance);
  ReadScalar(exif, 37383, p.EXIFMeteringMode);
  ReadScalar(exif, 37384, p.EXIFLightSource);
  ReadScalar(exif, 37385, p.EXIFFlash);
  ReadRational(exif, 37386, p.EXIFFocalLength);
  IEIFDReadString(exif, 37520, p.EXIFSubsecTime);
  IEIFDReadString(exif, 37521, p.EXIFSubsecTimeOriginal);
  IEIFDReadString(exif, 37522, p.EXIFSubsecTimeDigitized);
  p.EXIFFlashPixVersion.clear();
  IEIFDReadInlineBytes(exif, 40960, p.EXIFFlashPixVersion);
  ReadScalar(exif, 40961, p.EXIFColorSpace);
  ReadScalar(exif, 40962, p.EXIFImageWidth);
  ReadScalar(exif, 40963, p.EXIFImageHeight);
  IEIFDReadString(exif, 40964, p.EXIFRelatedSoundFile);
  ReadRational(exif, 41486, p.EXIFFocalPlaneXResolution);
  ReadRational(exif, 41487, p.EXIFFocalPlaneYResolution);
  ReadScalar(exif, 41488, p.EXIFFocalPlaneResolutionUnit);
  ReadRational(exif, 41493, p.EXIFExposureIndex);
  ReadScalar(exif, 41495, p.EXIFSensingMethod);
  ReadScalar(exif, 41728, p.EXIFFileSource);
  ReadScalar(exif, 41729, p.EXIFSceneType);
  String comment;
  IEIFDReadString(exif, 37510, comment);
  // The character code is 8 bytes whatever follows: a code of NULs and
  // ones padded with them keep it whole when the text after is all NULs.
  if (IEIFDTagCount(exif, 37510) >= 8 && comment.size() < 8) comment.resize(8, '\0');
  p.EXIFUserCommentCode = comment.substr(0, std::min<size_t>(8, comment.size()));
  p.EXIFUserComment = comment.size() > 8 ? comment.substr(8) : String();
  IEIFDReadMakerNote(exif, IEIFDTag_MakerNote, p.EXIFMakerNote);

  p.Palette.assign(
      v.ColorMap.begin(),
      v.ColorMap.begin() + std::min<size_t>(v.ColorMap.size(), static_cast<size_t>(std::max(0, v.ColorMapCount))));

  const double f = v.ResolutionUnit == 3 ? 2.54 : 1.0;
  // The resolution by the one rule of the EXIF headers: to the nearest dot;
  // none without an absolute unit.
  const bool unit = IEExifUnitTells(v.ResolutionUnit);
  const int32_t dpiX = unit ? IEDpiOf(v.XResolution, v.ResolutionUnit == 3) : 0;
  const int32_t dpiY = unit ? IEDpiOf(v.YResolution, v.ResolutionUnit == 3) : 0;
  p.SetDpiX(dpiX != 0 ? dpiX : IEDefaultDpiX);
  p.SetDpiY(dpiY != 0 ? dpiY : IEDefaultDpiY);
  p.TIFFXPos = TruncDpi(v.XPosition * f);
  p.TIFFYPos = TruncDpi(v.YPosition * f);
}

// The pixel format of the page (first matching row).
TIEPixelFormat ChoosePixelFormat(const TTIFFVars& v, const TIOParamsVals& p) {
  const int32_t b = v.BitsPerSample, s = v.SamplesPerPixel, ph = v.PhotometricInterpretation;
  if (b == 1 && s == 1 && ph != 3) return TIEPixelFormat::ie1g;
  if (!p.NativePixelFormat) return TIEPixelFormat::ie24RGB;
  if (b == 8 && s == 1 && ph == 3) return TIEPixelFormat::ie8p;
  if (b == 8 && s == 1 && ph == 1) return TIEPixelFormat::ie8g;
  if (b == 16 && s == 1 && ph == 1) return TIEPixelFormat::ie16g;
  if (b == 8 && s > 3 && ph == 5) return TIEPixelFormat::ieCMYK;
  if (b == 16 && s == 4 && ph == 5) return TIEPixelFormat::ieCMYK;
  if (b == 16 && s == 3 && ph == 2) return TIEPixelFormat::ieRGB48;
  return TIEPixelFormat::ie24RGB;
}

// Turns the mask like the bitmap, so that the two still match.
void OrientMask(TIEMask* Mask, int32_t Orientation) {
  if (Mask == nullptr || Mask->Width() == 0 || Orientation < 2 || Orientation > 8) return;
  TIEBitmap tmp;
  tmp.CopyFromMask(Mask);
  IEApplyOrientation(&tmp, Orientation);
  tmp.CopyToMask(Mask);
}

// Whether Tag's value lies out of the directory and runs past the stream's
// end.
bool ValueCut(const TIEIFDReader& r, int32_t Tag) {
  const int32_t i = IEIFDFindTag(Tag, r);
  if (i < 0) return false;
  const TIFDEntry& e = r.Entries[static_cast<size_t>(i)];
  const int64_t size = int64_t(e.DataNum) * std::max(IEIFDTypeSize(e.DataType), 1);
  return size > 4 && r.Base + int64_t(e.DataPos) + size > r.Stream->Size();
}

// The metadata of the page whose values run past the end of the file: a
// part of a profile, a packet or a text is no value to keep. Left out of
// the record, and named there.
void LeaveOutCutValues(const TIEIFDReader& r, TIOParamsVals& p) {
  using Clear = void (*)(TIOParamsVals&);
  struct TCutTag {
    int32_t Tag;
    TIEValueCut Kind;
    Clear Drop;
  };
  static const TCutTag kTags[] = {
      {34675, TIEValueCut::vcICC, [](TIOParamsVals& q) { q.InputICC.reset(); }},
      {700, TIEValueCut::vcXMP, [](TIOParamsVals& q) { q.XMPPacket.clear(); }},
      {33723, TIEValueCut::vcIPTC, [](TIOParamsVals& q) { q.IPTCInfo.Clear(); }},
      {32932, TIEValueCut::vcAnnotations, [](TIOParamsVals& q) { q.ImagingAnnot.reset(); }},
      {270, TIEValueCut::vcDescription, [](TIOParamsVals& q) { q.TIFFImageDescription.clear(); }},
      {269, TIEValueCut::vcText, [](TIOParamsVals& q) { q.TIFFDocumentName.clear(); }},
      {285, TIEValueCut::vcText, [](TIOParamsVals& q) { q.TIFFPageName.clear(); }},
      {271, TIEValueCut::vcText, [](TIOParamsVals& q) { q.EXIFMake.clear(); }},
      {272, TIEValueCut::vcText, [](TIOParamsVals& q) { q.EXIFModel.clear(); }},
      {305, TIEValueCut::vcText, [](TIOParamsVals& q) { q.EXIFSoftware.clear(); }},
      {306, TIEValueCut::vcText, [](TIOParamsVals& q) { q.EXIFDateTime.clear(); }},
      {315, TIEValueCut::vcText, [](TIOParamsVals& q) { q.EXIFArtist.clear(); }},
      {33432, TIEValueCut::vcText, [](TIOParamsVals& q) { q.EXIFCopyright.clear(); }},
      {40091, TIEValueCut::vcText, [](TIOParamsVals& q) { q.EXIFXPTitle.clear(); }},
      {40092, TIEValueCut::vcText, [](TIOParamsVals& q) { q.EXIFXPComment.clear(); }},
      {40093, TIEValueCut::vcText, [](TIOParamsVals& q) { q.EXIFXPAuthor.clear(); }},
      {40094, TIEValueCut::vcText, [](TIOParamsVals& q) { q.EXIFXPKeywords.clear(); }},
      {40095, TIEValueCut::vcText, [](TIOParamsVals& q) { q.EXIFXPSubject.clear(); }},
  };
  for (const TCutTag& t : kTags) {
    if (!ValueCut(r, t.Tag)) continue;
    t.Drop(p);
    p.LoadValuesCut.Include(t.Kind);
  }
}

// True when the page's bitmap is within the library's limit.
bool PageFits(const TTIFFVars& v, const TIOParamsVals& p) {
  if (v.ImageWidth <= 0 || v.ImageLength <= 0) return false;
  const int64_t rowBytes = (int64_t(v.ImageWidth) * IEBitsPerPixel(ChoosePixelFormat(v, p)) + 31) / 32 * 4;
  return rowBytes <= IEMaxImageBytes / v.ImageLength;
}

// Refuses by name a page of a size whose bitmap, or with WithMask its 8-bit
// mask, the library cannot hold; true when it did.
bool RefusedTooLarge(const TTIFFVars& v, TIOParamsVals& p, TIECodecProgress& Progress, bool WithMask) {
  if (v.ImageWidth <= 0 || v.ImageLength <= 0) return false;
  if (PageFits(v, p) && !(WithMask && int64_t(v.ImageWidth) * v.ImageLength > IEMaxImageBytes)) return false;
  IETooLarge(p, Progress, "TIFF", v.ImageWidth, v.ImageLength);
  return true;
}

// The most pixels one bit of two-dimensional fax data may stand for. A row
// the same as the one above costs one bit whatever its width, so a blank
// page is bounded only by this: wide enough for a blank A3 page at 1200 dpi.
constexpr int64_t kFaxPixelsPerBit = 16384;

// The fewest bits a one-dimensional fax row of Width pixels takes: no code
// stands for more pixels a bit than the 2560-pixel make-up code (12 bits).
int64_t Fax1DRowBits(int64_t Width) { return std::max<int64_t>(1, Width * 12 / 2560); }

// The bytes the page's strips (or tiles) hold, as the decoding reads them: a
// chunk without a count, or whose count runs past the end, up to the next
// chunk or the end. Never more than the stream: chunks that share their
// bytes hold no more between them.
int64_t PageDataBytes(const TIEIFDReader& Reader, const TTIFFVars& v) {
  const bool tiled = (v.TileWidth > 0 || v.TileLength > 0) && !v.TileOffsets.empty();
  const std::vector<int32_t>& offsets = tiled ? v.TileOffsets : v.StripOffsets;
  const std::vector<int32_t>& counts = tiled ? v.TileByteCounts : v.StripByteCounts;
  const int64_t size = Reader.Stream->Size();
  std::vector<uint32_t> sorted(offsets.begin(), offsets.end());
  std::sort(sorted.begin(), sorted.end());
  int64_t total = 0;
  for (size_t i = 0; i < offsets.size() && total < size; ++i) {
    const auto offset = static_cast<uint32_t>(offsets[i]);
    const int64_t available = size - (Reader.Base + offset);
    if (Reader.Base + offset < 0 || available <= 0) continue;
    int64_t n = i < counts.size() ? static_cast<uint32_t>(counts[i]) : 0;
    if (n == 0 || n > available) {
      const auto next = std::upper_bound(sorted.begin(), sorted.end(), offset);
      n = next != sorted.end() ? std::min<int64_t>(available, int64_t(*next) - offset) : available;
    }
    total += n;
  }
  return std::min(total, size);
}

// True unless the data could never fill the page. Fax rows take at least a
// bit each of the page's own data, a one-dimensional row at least
// Fax1DRowBits, and a bit covers at most kFaxPixelsPerBit pixels; other
// compressions give no more than 4096 bytes from one byte of the stream,
// and uncompressed data below 1/64 of the rows is no cut file of this page.
bool DataCanFillPage(const TIEIFDReader& Reader, const TTIFFVars& v) {
  const int64_t streamBytes = Reader.Stream->Size();
  // In doubles: the product of hostile tags runs past 64 bits (exact for
  // any real page).
  const double rows =
      std::floor((double(v.ImageWidth) * std::max(v.SamplesPerPixel, 1) * std::max(v.BitsPerSample, 1) + 7) / 8) *
      v.ImageLength;
  const int64_t raw = rows >= 9.0e18 ? std::numeric_limits<int64_t>::max() : int64_t(rows);
  if (v.Compression >= 2 && v.Compression <= 4) {
    const bool oneDimensional = v.Compression == 2 || (v.Compression == 3 && (v.T4Options & 1) == 0);
    const int64_t rowBits = oneDimensional ? Fax1DRowBits(v.ImageWidth) : 1;
    const int64_t dataBytes = PageDataBytes(Reader, v);
    return !IEDataCannotFill(dataBytes, int64_t(v.ImageLength) * rowBits, 8) &&
           !IEDataCannotFill(dataBytes, int64_t(v.ImageWidth) * v.ImageLength, 8 * kFaxPixelsPerBit);
  }
  return !IEDataCannotFill(streamBytes, raw, v.Compression == 1 ? 64 : 4096);
}

void DecodePage(TIEBitmap* Bitmap, TIEIFDReader& Reader, TTIFFVars& v, TIOParamsVals& p, TIECodecProgress& Progress,
                std::unique_ptr<TIEMask>& Mask, bool IgnoreAlpha, bool Thumbnail) {
  const int32_t s = v.SamplesPerPixel, b = v.BitsPerSample, ph = v.PhotometricInterpretation;
  const bool oldJPEG = (v.Compression == 6 || v.JPEGInterchangeFormat != 0) && v.JPEGProc < 2;
  const bool tiled = v.TileWidth > 0 || v.TileLength > 0;
  // A page the decoding would leave undone fails by name before anything
  // is allocated for it.
  if (!oldJPEG) {
    p.LoadFailure = IETIFFUndecodedReason(v, ChoosePixelFormat(v, p), tiled);
    if (!p.LoadFailure.empty()) {
      IESetAborting(Progress);
      return;
    }
  }
  // The tables JPEG strips decode against, or the palette, cut off: the
  // rows would come out wrong without a word.
  if ((v.Compression == 7 && ValueCut(Reader, 347)) || (ph == 3 && ValueCut(Reader, IEIFDTag_ColorMap))) {
    p.LoadFailure = "the TIFF file is cut short";
    p.LoadDamage = TIELoadDamage::ldCutShort;
    IESetAborting(Progress);
    return;
  }
  if (!IgnoreAlpha) {
    if ((s == 4 && v.ExtraSamples == 2) || (s == 2 && b == 8) || (s == 4 && ph == 2)) {
      if (!Mask) Mask = std::make_unique<TIEMask>();
    }
    if (Mask) {
      // The bitmap's size is refused before the mask is allocated.
      const int64_t w = std::max(v.ImageWidth, 0), h = std::max(v.ImageLength, 0);
      if (RefusedTooLarge(v, p, Progress, true) || !PageFits(v, p)) {
        IESetAborting(Progress);
        return;
      }
      Mask->Allocate(static_cast<int32_t>(w), static_cast<int32_t>(h), 8);
      Mask->Fill(255);
      v.Mask = Mask.get();
    }
  }

  {
    TIEAccessScope access(Bitmap, TIEDataAccess{TIEDataAccessItem::iedWrite});
    if (Thumbnail && (v.ImageWidth > 400 || v.ImageLength > 400)) {
      IESetAborting(Progress);
      return;
    }
    if (oldJPEG) {
      IETIFFDecodeOldJPEG(Reader, v, Bitmap, Progress, Thumbnail);
    } else {
      if (RefusedTooLarge(v, p, Progress, false) || !PageFits(v, p) || !DataCanFillPage(Reader, v)) {
        IESetAborting(Progress);
        return;
      }
      const TIEPixelFormat format = ChoosePixelFormat(v, p);
      Bitmap->Allocate(v.ImageWidth, v.ImageLength, format);
      if (format == TIEPixelFormat::ie8p)
        for (int32_t i = 0; i < std::min(p.PaletteCount(), 256); ++i)
          Bitmap->SetPaletteColor(i, p.Palette[static_cast<size_t>(i)]);
      if (Thumbnail) Bitmap->Fill(0);

      if (tiled) {
        if (v.TileOffsets.empty() && !v.StripOffsets.empty()) {
          v.TileOffsets = v.StripOffsets;
          v.TileByteCounts = v.StripByteCounts;
        }
        if (!v.TileOffsets.empty())
          IETIFFDecodeTiles(Reader, v, Bitmap, Progress);
        else
          IESetAborting(Progress);  // nothing to decode: no pixels
      } else if (!v.StripOffsets.empty()) {
        IETIFFDecodeStrips(Reader, v, Bitmap, Progress);
      } else {
        IESetAborting(Progress);
      }
      // Where the offsets or counts of the blocks run past the end, those the
      // file holds may not be the page's: a block without its count reaches
      // to the next one, which the end may have taken.
      const bool layoutCut =
          ValueCut(Reader, 273) || ValueCut(Reader, 279) || ValueCut(Reader, 324) || ValueCut(Reader, 325);
      if (layoutCut && !IEAborting(Progress) && p.LoadDamage == TIELoadDamage::ldNone)
        p.LoadDamage = TIELoadDamage::ldCutShort;
    }
    Bitmap->FreeRowBuffers();
  }
  if (p.TIFFAdjustOrientation && !Bitmap->IsEmpty()) {
    IEApplyOrientation(Bitmap, v.Orientation);
    OrientMask(v.Mask, v.Orientation);
  }
}

}  // namespace

void IEDecodeTIFF(TIEBitmap* Bitmap, TStream* Stream, int32_t& PageCount, TIOParamsVals* Params,
                  TIECodecProgress& Progress, bool ParamsOnly, std::unique_ptr<TIEMask>& Mask, bool BaseAtPosition,
                  bool IgnoreAlpha, bool Thumbnail) {
  TTIFFVars v;
  TIEIFDReader reader;
  TIEIFDReader exif;
  try {
    const int64_t base = BaseAtPosition ? Stream->Position() : 0;
    uint8_t header[8];
    if (Stream->Read(header, 8) != 8 ||
        !((header[0] == 'I' && header[1] == 'I') || (header[0] == 'M' && header[1] == 'M'))) {
      IESetAborting(Progress);
      return;
    }
    const bool little = header[0] == 'I';
    if (IsBigTIFF(header)) {
      if (Params != nullptr) {
        Params->LoadFailure = "BigTIFF files (64-bit offsets) are not supported";
        IESetAborting(Progress);
      }
      return;
    }
    const uint32_t first = GetOrdered32(header + 4, little);
    // A file without an image directory is a failed load (a page count
    // asks for no image).
    if (first == 0) {
      if (Params != nullptr) {
        Params->LoadFailure = "the TIFF file holds no page";
        IESetAborting(Progress);
      }
      return;
    }
    reader.LittleEndian = little ? 1 : 0;
    reader.Stream = Stream;
    reader.Base = base;
    const int32_t wanted = Params != nullptr ? Params->TIFFImageIndex : -1;
    bool chainCut = false;
    const bool found = IEIFDLoad(wanted, first, reader, PageCount, &chainCut);
    if (Params == nullptr) return;
    // An EXIF block's chain is no list of pages.
    if (!Thumbnail) Params->LoadPagesMissing = chainCut && PageCount > 0;
    if (!found) {
      // No page where the header points (a copy cut before its directory,
      // or a damaged header) is a failed load, as is a first page that is
      // not there; a later page past the end only leaves the picture as it
      // was.
      if (PageCount == 0 || wanted == 0) {
        Params->LoadFailure = PageCount == 0 ? "the TIFF file ends before its first page"
                                             : "the TIFF file's first page is damaged or cut short";
        IESetAborting(Progress);
      }
      return;
    }
    TIOParamsVals& p = *Params;

    v.LittleEndian = little;
    v.Params = Params;
    v.IgnoreAlpha = IgnoreAlpha;
    const int32_t exifOffset = IEIFDScalar(reader, 34665, 0);
    exif.LittleEndian = reader.LittleEndian;
    exif.Stream = Stream;
    exif.Base = base;
    if (exifOffset > 0) {
      p.HasEXIFData = true;
      int32_t exifPages = 0;
      IEIFDLoad(0, exifOffset, exif, exifPages);
    }
    const bool sameBits = ReadVars(reader, v);
    ReadMetadataBlocks(reader, p);
    FillParams(reader, exif, v, PageCount, p);
    // An EXIF block's values past its end are its reader's to tell.
    if (!Thumbnail) LeaveOutCutValues(reader, p);
    // Samples of differing bits are no page this reader decodes; the texts
    // and values of the directory are still the file's (an EXIF block's
    // IFD0 is read for them alone). A width or height past 2^31 - 1 is no
    // size a page can have: an old-style JPEG stream would come out at a
    // size of its own that the record does not tell.
    if (!sameBits || ((p.Width <= 0 || p.Height <= 0) && !Thumbnail)) {
      IESetAborting(Progress);
    } else {
      if (v.Compression == 5) {
        v.LZWDecoder = p.TIFFLZWDecoder != nullptr ? p.TIFFLZWDecoder : IETIFFLZWDecoderHook;
        if (v.LZWDecoder == nullptr) IESetAborting(Progress);
      }
      if (!IEAborting(Progress) && !ParamsOnly && Bitmap != nullptr)
        DecodePage(Bitmap, reader, v, p, Progress, Mask, IgnoreAlpha, Thumbnail);
    }
    if (p.InputICC && p.InputICC->CachedTransform() != nullptr) p.InputICC->FreeTransform();
  } catch (...) {
    // Allocation failures and stream errors of a hostile file.
    IESetAborting(Progress);
  }
}

int32_t IETIFFPageCount(TStream* Stream) {
  std::atomic<bool> abort{false};
  TIECodecProgress progress;
  progress.AbortFlag = &abort;
  int32_t count = 0;
  std::unique_ptr<TIEMask> mask;
  IEDecodeTIFF(nullptr, Stream, count, nullptr, progress, false, mask, true, true, false);
  return count;
}

bool IETestTIFF(TStream* Stream) {
  const int64_t size = Stream->Size();
  if (size <= 8) return false;
  const int64_t pos = Stream->Position();
  uint8_t header[8] = {};
  uint8_t byte8 = 0;
  const bool read = Stream->Read(header, 8) == 8;
  Stream->SetPosition(8);
  const bool read8 = Stream->Read(&byte8, 1) == 1;
  Stream->SetPosition(pos);
  if (!read) return false;
  // A BigTIFF is taken, so that its reader says why it reads none.
  if (((header[0] == 'I' && header[1] == 'I') || (header[0] == 'M' && header[1] == 'M')) && IsBigTIFF(header))
    return true;
  if (header[0] == 'I' && header[1] == 'I') return int64_t(GetOrdered32(header + 4, true)) < size;
  if (header[0] == 'M' && header[1] == 'M')
    return int64_t(GetOrdered32(header + 4, false)) < size && !(read8 && byte8 == 0xBA);
  return false;
}

bool IETestDNG(TStream* Stream) {
  const int64_t pos = Stream->Position();
  bool result = false;
  try {
    uint8_t header[8];
    if (Stream->Read(header, 8) == 8 &&
        ((header[0] == 'I' && header[1] == 'I') || (header[0] == 'M' && header[1] == 'M'))) {
      TIEIFDReader r;
      r.LittleEndian = header[0] == 'I' ? 1 : 0;
      r.Stream = Stream;
      r.Base = 0;
      int32_t count = 0;
      if (IEIFDLoad(0, GetOrdered32(header + 4, r.LittleEndian != 0), r, count)) {
        const int32_t i = IEIFDFindTag(50706, r);
        result = i >= 0 && r.Entries[static_cast<size_t>(i)].DataType == IEIFD_BYTE &&
                 r.Entries[static_cast<size_t>(i)].DataNum == 4;
      }
    }
  } catch (...) {
    result = false;
  }
  Stream->SetPosition(pos);
  return result;
}
