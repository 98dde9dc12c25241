// The JPEG reader.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "imaging/io/codecs/jpeg/iejpeg.h"
#include "imaging/io/codecs/jpeg/iejpegmgr.h"

#include <jerror.h>
#include "imaging/io/contract/iecodec.h"
#include "imaging/io/contract/iecolorrow.h"
#include "imaging/io/contract/ieparams.h"
#include "imaging/io/contract/ieresolution.h"
#include "imaging/model/containers/ieicc.h"
#include "imaging/model/containers/ieifd.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/processing/iegeometry.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/byteorder.h"
#include "platform/rtl/streams.h"

TIELoadEXIFFromBlockProc IELoadEXIFFromBlockHook = nullptr;

namespace {

// Rows handed to one jpeg_read_scanlines call when they can be written
// straight into a memory bitmap.
constexpr int32_t kRowBatch = 16;

// Real encoders write a few dozen scans at most. Each scan of a progressive
// file costs a pass over the whole image however few bytes it has, so a
// hostile file of many tiny scans would keep the reader busy for minutes.
constexpr int kMaxScans = 1000;

void NoteScan(j_decompress_ptr Info);

void LimitScans(j_common_ptr Info) {
  auto* d = reinterpret_cast<j_decompress_ptr>(Info);
  if (d->input_scan_number > kMaxScans) {
    Info->err->msg_code = JERR_BAD_SCAN_SCRIPT;
    Info->err->error_exit(Info);
  }
  NoteScan(d);
}

// The APPn and COM segments kept, in file order, up to
// IEJPEGMaxSavedMarkers: a hostile file of many tiny segments would cost
// time and memory for each. libjpeg's own list finds its end by a walk for
// each segment it adds, so the reader keeps its own.
struct TSavedMarkers {
  jpeg_saved_marker_ptr Head;
  jpeg_saved_marker_ptr Tail;
  int32_t Count;
};

// Everything one read keeps; libjpeg's state and the managers live on the
// heap (the source buffer is 64 KiB) and are reached by the trampoline
// bodies through this record.
struct TReadState {
  jpeg_decompress_struct Info;
  TIEJpegErrorMgr Err;
  TIEJpegSource Source;
  jpeg_progress_mgr Progress;
  TIEJpegCoefArrays CoefArrays;
  // Arguments of the library calls made through IEJpegCall.
  boolean RequireImage = TRUE;
  JSAMPROW Rows[kRowBatch];
  JDIMENSION RowCount = 0;
  JDIMENSION RowsRead = 0;
  TSavedMarkers Saved{};
  // Blocks known by their identifiers among the segments past the kept ones.
  Set<TIEJPEGSkipped> Skipped;
  // The components some scan has carried, one bit for each.
  uint32_t Scanned = 0;
};
// The marker reader reaches the state through Info, its first member.
static_assert(std::is_standard_layout_v<TReadState>);

// libjpeg calls the progress monitor at least once while it reads each scan.
void NoteScan(j_decompress_ptr Info) {
  TReadState& state = *reinterpret_cast<TReadState*>(Info);
  for (int i = 0; i < Info->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i)
    if (Info->cur_comp_info[i] != nullptr) state.Scanned |= 1u << (Info->cur_comp_info[i]->component_index & 31);
}

// How much of the picture the scans read sent. A progressive script may
// leave a band of coefficients out or stop short of their last bits (the
// standard asks only for every component's DC), so a picture is whole
// once every band is there at some precision. Less than every component is
// no script at all: a writer stopped between scans. Valid once the input is
// read and until the decompressor is finished (the image pool holds the
// state).
enum class TScansSent : uint8_t { ssSome, ssEveryComponent, ssEveryBand, ssEveryBit };

TScansSent ScansSent(const TReadState& State) {
  const jpeg_decompress_struct& d = State.Info;
  if (d.num_components < 1 || d.num_components > 31 || State.Scanned != (1u << d.num_components) - 1)
    return TScansSent::ssSome;
  if (!d.progressive_mode) return TScansSent::ssEveryBit;
  if (d.coef_bits == nullptr) return TScansSent::ssSome;
  for (int c = 0; c < d.num_components; ++c)
    if (d.coef_bits[c][0] < 0) return TScansSent::ssSome;
  TScansSent sent = TScansSent::ssEveryBit;
  for (int c = 0; c < d.num_components; ++c)
    for (int k = 0; k < DCTSIZE2; ++k) {
      if (d.coef_bits[c][k] < 0) return TScansSent::ssEveryComponent;
      if (d.coef_bits[c][k] != 0) sent = TScansSent::ssEveryBand;
    }
  return sent;
}

// One byte of the segment being read; the source never suspends.
unsigned NextByte(j_decompress_ptr Info) {
  jpeg_source_mgr* src = Info->src;
  if (src->bytes_in_buffer == 0) src->fill_input_buffer(Info);
  --src->bytes_in_buffer;
  return *src->next_input_byte++;
}

// What libjpeg takes from the JFIF and Adobe headers it would have read.
void ExamineHeader(j_decompress_ptr Info, const JOCTET* Data, size_t Length) {
  if (Info->unread_marker == JPEG_APP0 && Length >= 14 && std::memcmp(Data, "JFIF", 5) == 0) {
    Info->saw_JFIF_marker = TRUE;
    Info->JFIF_major_version = Data[5];
    Info->JFIF_minor_version = Data[6];
    Info->density_unit = Data[7];
    Info->X_density = UINT16(Data[8] << 8 | Data[9]);
    Info->Y_density = UINT16(Data[10] << 8 | Data[11]);
    if (Data[5] != 1) WARNMS2(Info, JWRN_JFIF_MAJOR, Data[5], Data[6]);
  } else if (Info->unread_marker == JPEG_APP0 + 14 && Length >= 12 && std::memcmp(Data, "Adobe", 5) == 0) {
    Info->saw_Adobe_marker = TRUE;
    Info->Adobe_transform = Data[11];
  }
}

// Size bytes of the segment being read into Data.
void ReadBytes(j_decompress_ptr Info, JOCTET* Data, size_t Size) {
  for (size_t got = 0; got < Size;) {
    if (Info->src->bytes_in_buffer == 0) Info->src->fill_input_buffer(Info);
    const size_t n = std::min(Size - got, Info->src->bytes_in_buffer);
    std::memcpy(Data + got, Info->src->next_input_byte, n);
    Info->src->next_input_byte += n;
    Info->src->bytes_in_buffer -= n;
    got += n;
  }
}

// The metadata blocks a skipped segment is named by.
struct TBlockId {
  int Marker;
  std::string_view Id;
  TIEJPEGSkipped Kind;
};
constexpr TBlockId kBlockIds[] = {
    {JPEG_APP0 + 1, std::string_view("Exif\0\0", 6), TIEJPEGSkipped::jskEXIF},
    {JPEG_APP0 + 2, std::string_view("ICC_PROFILE\0", 12), TIEJPEGSkipped::jskICC},
    {JPEG_APP0 + 1, std::string_view("http://ns.adobe.com/xap/1.0/\0", 29), TIEJPEGSkipped::jskXMP},
    {JPEG_APP0 + 13, std::string_view("Photoshop 3.0\0", 14), TIEJPEGSkipped::jskIPTC},
};
// Enough of a segment's start for every identifier (XMP's is the longest)
// and for the JFIF and Adobe headers.
constexpr size_t kHeadBytes = 29;

// A segment past the kept ones: only its head is read, for the JFIF and
// Adobe headers that decide the picture's colours and resolution and for
// the name of the block it holds; the rest is skipped unread.
void SkipMarker(TReadState& State, size_t Size) {
  j_decompress_ptr info = &State.Info;
  JOCTET head[kHeadBytes];
  const size_t n = std::min(Size, kHeadBytes);
  ReadBytes(info, head, n);
  ExamineHeader(info, head, n);
  for (const TBlockId& b : kBlockIds)
    if (info->unread_marker == b.Marker && n >= b.Id.size() && std::memcmp(head, b.Id.data(), b.Id.size()) == 0)
      State.Skipped.Include(b.Kind);
  if (Size > n) info->src->skip_input_data(info, long(Size - n));
}

// libjpeg's marker processor for APPn and COM: the segment appended to the
// reader's list, in the image pool, up to IEJPEGMaxSavedMarkers.
boolean SaveMarker(j_decompress_ptr Info) {
  TReadState& state = *reinterpret_cast<TReadState*>(Info);
  TSavedMarkers& saved = state.Saved;
  const unsigned high = NextByte(Info);
  const unsigned length = high << 8 | NextByte(Info);
  if (length < 2) return TRUE;  // a bogus length: nothing to read
  const size_t size = length - 2;
  if (saved.Count >= IEJPEGMaxSavedMarkers) {
    SkipMarker(state, size);
    return TRUE;
  }
  auto* m = static_cast<jpeg_saved_marker_ptr>(
      Info->mem->alloc_large(reinterpret_cast<j_common_ptr>(Info), JPOOL_IMAGE, sizeof(jpeg_marker_struct) + size));
  m->next = nullptr;
  m->marker = UINT8(Info->unread_marker);
  m->original_length = m->data_length = unsigned(size);
  m->data = reinterpret_cast<JOCTET*>(m + 1);
  ReadBytes(Info, m->data, size);
  (saved.Tail != nullptr ? saved.Tail->next : saved.Head) = m;
  saved.Tail = m;
  ++saved.Count;
  ExamineHeader(Info, m->data, size);
  return TRUE;
}

void CallCreate(void* p) { jpeg_create_decompress(&static_cast<TReadState*>(p)->Info); }
void CallReadHeader(void* p) {
  auto* s = static_cast<TReadState*>(p);
  jpeg_read_header(&s->Info, s->RequireImage);
}
void CallSaveMarkers(void* p) {
  auto* s = static_cast<TReadState*>(p);
  jpeg_set_marker_processor(&s->Info, JPEG_COM, SaveMarker);
  for (int m = 0; m < 16; ++m) jpeg_set_marker_processor(&s->Info, JPEG_APP0 + m, SaveMarker);
}
void CallCalcOutput(void* p) { jpeg_calc_output_dimensions(&static_cast<TReadState*>(p)->Info); }
void CallStart(void* p) { jpeg_start_decompress(&static_cast<TReadState*>(p)->Info); }
void CallReadRows(void* p) {
  auto* s = static_cast<TReadState*>(p);
  s->RowsRead = jpeg_read_scanlines(&s->Info, s->Rows, s->RowCount);
}
void CallFinish(void* p) { jpeg_finish_decompress(&static_cast<TReadState*>(p)->Info); }

// Destroys the decompressor on every way out of the read. The state starts
// zeroed, so a decompressor exists exactly when its memory manager does.
struct TReadStateHolder {
  std::unique_ptr<TReadState> State = std::make_unique<TReadState>();
  ~TReadStateHolder() {
    if (State->Info.mem != nullptr) jpeg_destroy_decompress(&State->Info);
  }
};

// The JFIF density as the resolution, where it tells one; 1 x 1 (no
// resolution, which the other headers or the default replace) otherwise.
// True when it tells one.
bool ApplyJFIFDensity(const jpeg_decompress_struct& Info, TIOParamsVals& Params) {
  if (Info.saw_JFIF_marker)
    Params.JPEGDensity = TIEJFIFDensity{true,           Info.density_unit,       Info.X_density,
                                        Info.Y_density, Info.JFIF_major_version, Info.JFIF_minor_version};
  TIEResolutionHeaders jfif;
  jfif.Jfif = Info.saw_JFIF_marker != FALSE;
  jfif.JfifUnit = Info.density_unit;
  jfif.JfifX = Info.X_density;
  jfif.JfifY = Info.Y_density;
  int32_t x = 1, y = 1;
  const bool told = IEToldResolution(jfif, x, y);
  Params.SetDpiX(x);
  Params.SetDpiY(y);
  return told;
}

// Whether an entry's values lie wholly in the block (Size bytes): in its
// field, or count values at its offset (one of the IFD type is a LONG).
bool ValuesHeld(const TIFDEntry& E, int64_t Size) {
  const int64_t bytes = int64_t(E.DataType == IEIFD_IFD ? 4 : IEIFDTypeSize(E.DataType)) * E.DataNum;
  return bytes <= 4 || int64_t(E.DataPos) + bytes <= Size;
}

// IFD0's resolution of the EXIF block of marker I, into Headers.
void ExifResolution(const TIEMarkerList& Markers, int32_t I, TIEResolutionHeaders& Headers) {
  constexpr int32_t kExifHeader = 6;
  const int32_t size = Markers.MarkerLength(I) - kExifHeader;
  if (size < 8) return;
  const uint8_t* tiff = Markers.MarkerData(I) + kExifHeader;
  const bool little = tiff[0] == 'I' && tiff[1] == 'I';
  if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return;
  TCustomMemoryStream stream;
  stream.SetPointer(tiff, size);
  TIEIFDReader reader;
  reader.LittleEndian = little ? 1 : 0;
  reader.Stream = &stream;
  int32_t pages = 0;
  if (!IEIFDLoad(0, GetOrdered32(tiff + 4, little), reader, pages)) return;
  // An entry whose values run past the block tells nothing a reader can
  // know, and a copy written of the block loses it: a later entry of its
  // tag (a hostile directory repeats one) stands, as it does in the copy.
  std::erase_if(reader.Entries, [size](const TIFDEntry& E) { return !ValuesHeld(E, size); });
  reader.EntryCount = uint16_t(reader.Entries.size());
  Headers.ExifX = IEIFDRational(reader, 282);
  Headers.ExifY = IEIFDRational(reader, 283);
  Headers.ExifUnit = IEIFDScalar(reader, 296, 2);
}

// The scale denominator for the record's JPEGScale; 0 leaves
// libjpeg's default.
uint32_t ScaleDenominator(const TIOParamsVals& Params, uint32_t StoredWidth, uint32_t StoredHeight) {
  switch (Params.JPEGScale) {
    case TIEJPEGScale::jsAuto: {
      if (Params.Width <= 0 || Params.Height <= 0) return 1;
      const auto w = static_cast<uint32_t>(Params.Width), h = static_cast<uint32_t>(Params.Height);
      for (int n = 3; n > 0; --n)
        if ((StoredWidth >> n) >= w && (StoredHeight >> n) >= h) return 1u << n;
      return 1;
    }
    case TIEJPEGScale::jsFull: return 1;
    case TIEJPEGScale::jsHalf: return 2;
    case TIEJPEGScale::jsQuarter: return 4;
    case TIEJPEGScale::jsEighth: return 8;
  }
  return 0;
}

// The saved markers into the record, in file order, without the
// file's first APP0 (libjpeg writes its own JFIF marker; the record keeps
// it aside as stored), with a block
// stored over several segments as one.
void StoreMarkers(const TSavedMarkers& Saved, TIOParamsVals& Params) {
  Params.JPEGMarkers.Clear();
  bool firstAPP0 = true;
  for (jpeg_saved_marker_ptr m = Saved.Head; m != nullptr; m = m->next) {
    if (m->marker == JPEG_APP0 && firstAPP0) {
      firstAPP0 = false;
      Params.JPEGFirstAPP0.assign(reinterpret_cast<const char*>(m->data), m->data_length);
      continue;
    }
    Params.JPEGMarkers.AddMarker(m->marker, m->data, static_cast<int32_t>(m->data_length));
  }
  IEJPEGJoinContinuedBlocks(Params.JPEGMarkers);
}

// IPTC from every APP13 in its order, EXIF from the first APP1 that holds
// an EXIF block (an XMP APP1 may stand before it), the resolution where the
// JFIF header told none (JFIFTold), and the orientation.
void ReadMetadataFromMarkers(TIEBitmap* Bitmap, TIOParamsVals& Params, bool PixelsDelivered, bool JFIFTold) {
  const TIEMarkerList& markers = Params.JPEGMarkers;
  bool first = true;
  for (int32_t i = 0; i < markers.Count(); ++i) {
    if (markers.MarkerType(i) != JPEG_APP0 + 13) continue;
    try {
      if (first)
        Params.IPTCInfo.LoadFromBuffer(markers.MarkerData(i), markers.MarkerLength(i));
      else
        Params.IPTCInfo.AppendFromBuffer(markers.MarkerData(i), markers.MarkerLength(i));
    } catch (...) {
      // A damaged IPTC block costs the IPTC data, not the image.
    }
    first = false;
  }
  const int32_t dpiX = Params.DpiX, dpiY = Params.DpiY;
  const int32_t exif = IEJPEGExifMarker(markers);
  if (exif >= 0 && IELoadEXIFFromBlockHook != nullptr) {
    try {
      IELoadEXIFFromBlockHook(markers.MarkerData(exif), markers.MarkerLength(exif), Params);
    } catch (...) {
      // The EXIF data is lost, not the image.
    }
  }
  // The parse sets the resolution it read; the one rule decides.
  int32_t x = dpiX, y = dpiY;
  if (!JFIFTold) IEJPEGToldResolution(markers, TIEJFIFDensity{}, x, y);
  Params.SetDpiX(x);
  Params.SetDpiY(y);
  if (Params.JPEGAdjustOrientation && PixelsDelivered) IEApplyOrientation(Bitmap, Params.EXIFOrientation);
}

void ReportRows(TIECodecProgress& Progress, int64_t Counter) {
  IEReportProgress(Progress, IEProgressPercent(static_cast<double>(Counter), Progress.Per1));
}

void DecodeJPEG(TStream* Stream, TStream* TablesStream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                TIECodecProgress& Progress, bool ParamsOnly, bool KeepYCbCr, bool ReadMetadata, bool InvertCMYK,
                bool AllowColorManagement) {
  // Warnings of an earlier read do not carry over. The image may start a
  // little past the stream's position (a short preamble), so it is found first.
  Params.JPEGWarnings = TIEJPEGWarnings{};
  Params.JPEGSkipped.Clear();
  const int64_t start = IEFindJPEGStart(Stream);
  if (start < 0) {
    IESetAborting(Progress);
    return;
  }
  Stream->SetPosition(start);

  // The ICC profile is read before the library so rows can be converted as
  // they come.
  if (IEColorManagement && !Params.JPEGSkipMarkers) IEReadJPEGICCProfile(Stream, Params);
  const bool useICC = IEColorManagement && Params.InputICC != nullptr;

  // The holder destroys the decompressor however the read below ends.
  TReadStateHolder holder;
  TReadState& s = *holder.State;
  IEJpegInitError(s.Err, Progress.AbortFlag);
  s.Info.err = &s.Err.Pub;
  bool pixels = false, jfifTold = false;
  TScansSent sent = TScansSent::ssSome;
  Params.JPEGDensity = TIEJFIFDensity{};
  Params.JPEGFirstAPP0.clear();
  [&] {
    if (!IEJpegCall(s.Err, CallCreate, &s)) return;
    s.Info.mem->max_memory_to_use = IEJpegMaxMemory;
    IEJpegKeepCoefficientsInBlocks(&s.Info, s.CoefArrays);
    s.Progress.progress_monitor = LimitScans;
    s.Info.progress = &s.Progress;
    if (TablesStream != nullptr && TablesStream != Stream) {
      IEJpegStreamSource(&s.Info, s.Source, TablesStream, Progress.AbortFlag);
      s.RequireImage = FALSE;
      if (!IEJpegCall(s.Err, CallReadHeader, &s)) return;
    }
    IEJpegStreamSource(&s.Info, s.Source, Stream, Progress.AbortFlag);
    if (IEAborting(Progress)) return;

    // Markers are kept for the metadata and for saving them again.
    if (!Params.JPEGSkipMarkers && !IEJpegCall(s.Err, CallSaveMarkers, &s)) return;
    s.RequireImage = TRUE;
    if (!IEJpegCall(s.Err, CallReadHeader, &s)) return;
    NoteScan(&s.Info);

    // Rows come out as TRGB through libjpeg-turbo's BGR output.
    Params.BitsPerSample = 8;
    J_COLOR_SPACE out = JCS_UNKNOWN;
    switch (s.Info.jpeg_color_space) {
      case JCS_GRAYSCALE:
        Params.JPEGColorSpace = TIEJPEGColorSpace::jcGray;
        Params.SamplesPerPixel = 1;
        // Gray is widened to TRGB by libjpeg unless ie8g is kept.
        out = Params.NativePixelFormat ? JCS_GRAYSCALE : JCS_EXT_BGR;
        break;
      case JCS_RGB:
        Params.JPEGColorSpace = TIEJPEGColorSpace::jcRGB;
        Params.SamplesPerPixel = 3;
        out = KeepYCbCr ? JCS_RGB : JCS_EXT_BGR;
        break;
      case JCS_YCbCr:
        Params.JPEGColorSpace = TIEJPEGColorSpace::jcYCbCr;
        Params.SamplesPerPixel = 3;
        out = KeepYCbCr ? JCS_YCbCr : JCS_EXT_BGR;
        break;
      case JCS_CMYK:
        Params.JPEGColorSpace = TIEJPEGColorSpace::jcCMYK;
        Params.SamplesPerPixel = 4;
        out = JCS_CMYK;
        break;
      case JCS_YCCK:
        Params.JPEGColorSpace = TIEJPEGColorSpace::jcYCbCrK;
        Params.SamplesPerPixel = 4;
        out = JCS_CMYK;
        break;
      default: break;
    }
    if (out == JCS_UNKNOWN) {
      // Two components, or more than four: nothing this reader can show.
      IESetAborting(Progress);
      return;
    }
    s.Info.out_color_space = out;

    // The caller's speed and precision trade-off for the inverse DCT.
    switch (Params.JPEGDCTMethod) {
      case TIEJPEGDCTMethod::jdIntSlow: s.Info.dct_method = JDCT_ISLOW; break;
      case TIEJPEGDCTMethod::jdIntFast: s.Info.dct_method = JDCT_IFAST; break;
      case TIEJPEGDCTMethod::jdFloat: s.Info.dct_method = JDCT_FLOAT; break;
    }

    // Resolution, the stored size and the scale the caller asked for.
    jfifTold = ApplyJFIFDensity(s.Info, Params);
    Params.Palette.clear();
    Params.JPEGProgressive = s.Info.progressive_mode != FALSE;
    Params.JPEGOriginalWidth = static_cast<int32_t>(s.Info.image_width);
    Params.JPEGOriginalHeight = static_cast<int32_t>(s.Info.image_height);
    const uint32_t denom = ScaleDenominator(Params, s.Info.image_width, s.Info.image_height);
    if (denom != 0) {
      s.Info.scale_num = 1;
      s.Info.scale_denom = denom;
    }
    Params.JPEGScaleUsed = static_cast<int32_t>(s.Info.scale_denom);

    // A parameters-only read needs the output size only; starting
    // the decompressor would read a progressive file whole.
    if (ParamsOnly) {
      if (IEJpegCall(s.Err, CallCalcOutput, &s)) {
        Params.Width = static_cast<int32_t>(s.Info.output_width);
        Params.Height = static_cast<int32_t>(s.Info.output_height);
      }
      return;
    }
    // A cut file still decodes what it holds, but data below 1/64 of one bit
    // for each 8 x 8 block is no picture of this size: a few hundred bytes
    // never make the decoder claim gigabytes.
    const int64_t blocks = (int64_t(s.Info.image_width) + 7) / 8 * ((int64_t(s.Info.image_height) + 7) / 8);
    if (IEDataCannotFill(Stream->Size() - start, blocks, 64 * 8)) {
      IESetAborting(Progress);
      return;
    }
    if (!IEJpegCall(s.Err, CallStart, &s)) return;
    const auto width = static_cast<int32_t>(s.Info.output_width);
    const auto height = static_cast<int32_t>(s.Info.output_height);
    Params.Width = width;
    Params.Height = height;

    // The bitmap is allocated before any row is decoded: a size it cannot
    // hold fails the read instead of the process.
    TIEPixelFormat format = TIEPixelFormat::ie24RGB;
    if (Params.NativePixelFormat) {
      if (out == JCS_GRAYSCALE) format = TIEPixelFormat::ie8g;
      if (out == JCS_CMYK) format = TIEPixelFormat::ieCMYK;
    }
    // The work row is needed only where a conversion follows the library.
    const bool viaICC = useICC && out == JCS_EXT_BGR && s.Info.jpeg_color_space != JCS_GRAYSCALE;
    const bool viaCMYK = out == JCS_CMYK && format == TIEPixelFormat::ie24RGB;
    if (IEBitmapRowLen(width, IEBitsPerPixel(format), 32) * height > IEMaxImageBytes) {
      IETooLarge(Params, Progress, "JPEG", width, height);
      return;
    }
    std::vector<uint8_t> work;
    try {
      Bitmap->Allocate(width, height, format);
      if (viaICC || viaCMYK) work.resize(static_cast<size_t>(width) * 4);
    } catch (...) {
      IESetAborting(Progress);
      return;
    }
    pixels = true;

    // Rows go straight into the bitmap when no conversion follows,
    // several at a time when it is in memory.
    IEProgressStart(Progress, height);
    const bool direct = !viaICC && !viaCMYK;
    const int32_t batch =
        direct && Bitmap->Location() == TIELocation::ieMemory ? std::min<int32_t>(kRowBatch, height) : 1;
    int32_t delivered = 0;
    try {
      while (s.Info.output_scanline < s.Info.output_height && delivered < Bitmap->Height()) {
        const int32_t n = std::min(batch, height - delivered);
        if (direct) {
          for (int32_t i = 0; i < n; ++i) s.Rows[i] = static_cast<JSAMPROW>(Bitmap->ScanLine(delivered + i));
        } else {
          s.Rows[0] = work.data();
        }
        s.RowCount = static_cast<JDIMENSION>(n);
        s.RowsRead = 0;
        if (!IEJpegCall(s.Err, CallReadRows, &s)) break;
        const auto got = static_cast<int32_t>(s.RowsRead);
        if (got == 0) break;  // cannot happen with a source that never suspends
        if (viaICC) {
          IEColorConvertHook(work.data(), TIEColorRowFormat::crfBGR, Bitmap->ScanLine(delivered),
                             TIEColorRowFormat::crfBGR, width, &Params);
        } else if (viaCMYK) {
          if (InvertCMYK) {
            for (auto& v : work) v = static_cast<uint8_t>(255 - v);
          }
          IEColorConvertHook(work.data(), TIEColorRowFormat::crfCMYK, Bitmap->ScanLine(delivered),
                             TIEColorRowFormat::crfBGR, width, &Params);
        }
        delivered += got;
        ReportRows(Progress, delivered);
        if (IEAborting(Progress)) break;
      }
      if (IECallerFreed(Progress)) return;
      Bitmap->FreeRowBuffers();
    } catch (...) {
      IESetAborting(Progress);
    }
    if (delivered < height) IESetAborting(Progress);
    // Every scan is read once the last row is out (a file of one scan
    // needs no more than its rows).
    if (!IEAborting(Progress)) sent = ScansSent(s);
  }();

  // The picture and the record may have gone with the caller.
  if (IECallerFreed(Progress)) return;
  // Markers, warnings and the profile are kept also after a failure.
  if (s.Info.mem != nullptr) {
    StoreMarkers(s.Saved, Params);
    Params.JPEGSkipped = s.Skipped;
    if (IEColorManagement && AllowColorManagement && Params.InputICC != nullptr && Params.InputICC->IsValid()) {
      Params.InputICC->FreeTransform();
      for (int32_t i = Params.JPEGMarkers.Count() - 1; i >= 0; --i)
        if (Params.JPEGMarkers.MarkerType(i) == JPEG_APP0 + 2) Params.JPEGMarkers.DeleteMarker(i);
      // The profile was read from the whole file and applied: nothing of it is missed.
      Params.JPEGSkipped.Exclude(TIEJPEGSkipped::jskICC);
    }
    const bool arithmetic = s.Info.arith_code != FALSE;
    const bool finished = !IEAborting(Progress) && !ParamsOnly && pixels;
    if (finished) {
      s.Err.AbortFlag = nullptr;  // failures past the last row do not fail the read
      IEJpegCall(s.Err, CallFinish, &s);
    }
    // A stream that ends where its EOI should stand lacks nothing else when
    // every block of every scan got the data it needed and every coefficient
    // its last bit: scans that stop short of them may be all a script sends,
    // or a cut before the scans that would have. (Arithmetic coding runs into
    // the next marker as a matter of course: there the end cannot be told
    // from a cut.)
    const bool whole = finished && sent == TScansSent::ssEveryBit && !s.Err.DataRanOut && !arithmetic;
    const bool cut = s.Source.EndInserted && !whole;
    int32_t warnings = s.Err.Warnings, last = s.Err.LastWarning;
    if (cut) {
      if (warnings == 0) last = JWRN_JPEG_EOF;
      ++warnings;
    }
    if (warnings != 0) Params.JPEGWarnings = TIEJPEGWarnings{warnings, last, cut};
    // Whole data and its end, yet some of the picture never came: a
    // component (a writer stopped between scans), or a band of it (a script
    // may leave one out as well).
    if (finished && sent < TScansSent::ssEveryBand && !s.Source.EndInserted && !s.Err.DataRanOut &&
        Params.LoadDamage == TIELoadDamage::ldNone)
      Params.LoadDamage = sent == TScansSent::ssSome ? TIELoadDamage::ldScansMissing : TIELoadDamage::ldDetailLeftOut;
  }

  // Metadata last: orientation and resolution apply to the finished image.
  if (ReadMetadata) ReadMetadataFromMarkers(Bitmap, Params, pixels, jfifTold);
}

}  // namespace

bool IEJPEGToldResolution(const TIEMarkerList& Markers, const TIEJFIFDensity& Jfif, int32_t& X, int32_t& Y) {
  TIEResolutionHeaders headers;
  IEJPEGResolutionHeaders(Markers, Jfif, headers);
  return IEToldResolution(headers, X, Y);
}

void IEJPEGResolutionHeaders(const TIEMarkerList& Markers, const TIEJFIFDensity& Jfif, TIEResolutionHeaders& Headers) {
  Headers = TIEResolutionHeaders{};
  Headers.Jfif = Jfif.Present;
  Headers.JfifUnit = Jfif.Unit;
  Headers.JfifX = Jfif.X;
  Headers.JfifY = Jfif.Y;
  const int32_t exif = IEJPEGExifMarker(Markers);
  if (exif >= 0) ExifResolution(Markers, exif, Headers);
  for (int32_t i = 0; i < Markers.Count(); ++i)
    if (Markers.MarkerType(i) == JPEG_APP0 + 13 &&
        IEPhotoshopResolution(
            std::string_view(reinterpret_cast<const char*>(Markers.MarkerData(i)), size_t(Markers.MarkerLength(i))),
            Headers.PhotoshopX, Headers.PhotoshopY))
      break;
}

void IEDecodeJPEG(TStream* Stream, TStream* TablesStream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                  TIECodecProgress& Progress, bool ParamsOnly, bool KeepYCbCr, bool ReadMetadata, bool InvertCMYK,
                  bool AllowColorManagement) {
  // The EXIF thumbnail instead of the image, when there is one.
  if (Params.JPEGThumbnailOnly) {
    if (Params.EXIFThumbnail) Params.EXIFThumbnail->FreeImage(true);
    Params.SetThumbnailOnly(false);
    // The read starts where the caller put the stream (a JPEG may follow a
    // header block), so that is where it goes back to.
    const int64_t start = Stream->Position();
    DecodeJPEG(Stream, TablesStream, Bitmap, Params, Progress, true, KeepYCbCr, true, InvertCMYK, AllowColorManagement);
    Stream->SetPosition(start);
    Params.SetThumbnailOnly(true);
    if (Params.EXIFThumbnail && !Params.EXIFThumbnail->IsEmpty()) {
      Bitmap->Assign(Params.EXIFThumbnail.get());
      return;
    }
  }
  DecodeJPEG(Stream, TablesStream, Bitmap, Params, Progress, ParamsOnly, KeepYCbCr, ReadMetadata, InvertCMYK,
             AllowColorManagement);
}
