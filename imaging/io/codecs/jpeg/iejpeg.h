// The JPEG reader and writer of the image library, on libjpeg-turbo's 6b API,
// and the small routines around them: the start-of-image search (the format
// test), the length of a JPEG stream, the quality estimate of the
// quantization tables and the joining of ICC profile chunks.
//
// Rows are exchanged in BGR (TRGB) through libjpeg-turbo's extended colour
// spaces, straight into the bitmap's rows where no conversion is needed.
// Every call keeps its state local, so calls may run in parallel on
// different streams. No C++ exception ever passes through libjpeg's frames:
// its errors jump back to a setjmp frame around each group of library calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "imaging/model/pixels/ieprogress.h"
#include "platform/rtl/exceptions.h"

class TStream;
class TIEBitmap;
class TIOParamsVals;
class TIEMarkerList;
struct TIEJFIFDensity;
struct TIEResolutionHeaders;

// A failure of libjpeg while writing; the message is the text of its code.
class EIEJpegException : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EIEJpegException"; }
};

// The text of a libjpeg message code: the fixed table for 0..72 (the "?"
// stands where libjpeg would format a parameter), empty for 73..123,
// "Corrupted" above 123 and for negative codes.
String IEJpegMessageText(int32_t Code);

// Reads one JPEG image from Stream, which may hold up to 99 leading bytes
// before the image. TablesStream is nil or an abbreviated table-only stream
// read first (TIFF JPEGTables). ParamsOnly: header and parameters only.
// KeepYCbCr: deliver the stored Y, Cb, Cr samples unconverted (a stream
// coded as RGB gives R, G, B in file order). ReadMetadata: fill IPTCInfo and
// the EXIF group from the kept markers. InvertCMYK: the stream's CMYK samples
// are not inverted (TIFF strips); invert them before the conversion to RGB.
// AllowColorManagement: drop the APP2 markers of a profile that was applied.
// A failed read leaves Progress's abort flag set and throws nothing.
void IEDecodeJPEG(TStream* Stream, TStream* TablesStream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                  TIECodecProgress& Progress, bool ParamsOnly, bool KeepYCbCr, bool ReadMetadata, bool InvertCMYK,
                  bool AllowColorManagement);

// Writes Bitmap (ie24RGB or ie1g) as one JPEG image at the stream's
// position with the record's JPEG choices and Markers (nil: the record's
// kept markers). A marker longer than a segment holds is left out whole,
// and Params.JPEGLeftOut says what was. Bitmap is never changed. A short write, an empty bitmap or
// another pixel format sets the abort flag; a failure of libjpeg raises
// EIEJpegException (after the flag).
void IEEncodeJPEG(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIECodecProgress& Progress,
                  const TIEMarkerList* Markers = nullptr);

// Position of the first FF D8 FF that starts at one of the 100 positions
// from the current one, or -1. The position is left unchanged.
int64_t IEFindJPEGStart(TStream* Stream);

// Bytes from the current position up to and including the EOI marker (or
// to the end of the stream). The position is left unchanged.
int64_t IEJPEGStreamLength(TStream* Stream);

// Quality estimates (1..100, or higher for unusual tables) of the
// luminance and chrominance tables of the first DQT segment, in file order,
// at most 15; answers their count. The position is left unchanged.
int32_t IEJPEGTableQualities(TStream* Stream, std::vector<int32_t>& Qualities);

// The pixel size of the picture's iMCU, the unit a lossless transform moves
// its data by: 8 times the largest sampling factors of a picture of several
// components, 8 x 8 for one. False when no frame header comes before the
// first scan. The position is left unchanged.
bool IEJPEGiMCUSize(TStream* Stream, int32_t& Width, int32_t& Height);

// Joins the ICC profile chunks of the stream's APP2 markers into
// Params.InputICC. Only a complete, consistent set of chunks is loaded. The
// position is left unchanged.
void IEReadJPEGICCProfile(TStream* Stream, TIOParamsVals& Params);

// The ICC profile chunks the reader joins, among the payloads of a JPEG's
// APP2 segments in file order: those that start with "ICC_PROFILE" and a
// zero byte, numbered 1..n of n with n taken from the first valid one, the
// first of each number; their indexes in Payloads, by number. Empty when
// some number is missing.
std::vector<size_t> IEJPEGICCChunks(const std::vector<std::string_view>& Payloads);

// Whether an APP1 payload is an EXIF block: it starts with "Exif" and a
// zero byte.
bool IEJPEGIsExifBlock(const uint8_t* Data, int32_t Length);

// Index in Markers of the EXIF block: the first APP1 whose payload starts
// with "Exif" and a zero byte, wherever it stands among the APP1 markers
// (an XMP APP1 often comes first); -1 when there is none.
int32_t IEJPEGExifMarker(const TIEMarkerList& Markers);

// The reader keeps at most this many APPn and COM segments of a file (real
// files carry a few dozen; an ICC profile is at most 255): the rest are
// skipped, not kept, and the picture is still read. Of those only the head
// is read: their JFIF and Adobe headers still count, and the metadata blocks
// among them are named in Params.JPEGSkipped.
constexpr int32_t IEJPEGMaxSavedMarkers = 4096;

// Joins each metadata block that a writer stored over several consecutive
// segments back into its first marker: the EXIF block with the APP1
// segments after it that have no identifier or EXIF's header again (not
// followed by a TIFF header of its own), each only while the segment
// before is full or has a directory or value running past its end, and the
// TIFF structure reaches further; each Photoshop APP13 with the Photoshop
// APP13 segments after it while its resource list runs on past a segment's
// end. Nothing else is joined; only the data present is.
void IEJPEGJoinContinuedBlocks(TIEMarkerList& Markers);
// The resolution a JPEG's headers tell by the one rule (IEToldResolution):
// its JFIF header, then the EXIF block and the first Photoshop
// ResolutionInfo among Markers, kept as the reader keeps them. False, with X
// and Y untouched, when none tells one.
bool IEJPEGToldResolution(const TIEMarkerList& Markers, const TIEJFIFDensity& Jfif, int32_t& X, int32_t& Y);
// The headers that rule reads, as stored, into Headers.
void IEJPEGResolutionHeaders(const TIEMarkerList& Markers, const TIEJFIFDensity& Jfif, TIEResolutionHeaders& Headers);

// Whether an APP13 payload is a Photoshop resource list that ends inside a
// resource: the join takes a Photoshop APP13 right after it as its rest.
bool IEJPEGPhotoshopRunsOn(std::string_view Block);

// Parses an EXIF APP1 block (starting with "Exif" and a zero byte) into the
// record's EXIF group and thumbnail; true on success.
using TIELoadEXIFFromBlockProc = bool (*)(const void* Block, int32_t Size, TIOParamsVals& Params);
// The EXIF block parser the reader uses for the first APP1 marker. It lives
// with the TIFF reader (which itself decodes JPEG strips through this
// codec), so its library installs it at start-up; while it is nil the APP1
// marker is kept but not parsed.
extern TIELoadEXIFFromBlockProc IELoadEXIFFromBlockHook;
