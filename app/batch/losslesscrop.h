// The lossless JPEG crop: when the only advanced option is a crop (with at
// most a new resolution) and JPEG is written as JPEG, the source's JPEG data
// is cut by jpegtran without decoding, into a temporary file beside the
// target, which gets the new resolution and is then renamed into place.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/io/contract/ieparams.h"
#include "platform/rtl/graphtypes.h"
#include "platform/rtl/sets.h"
#include "platform/rtl/types.h"

class TImgView;
class TOptionsInfo;
class TSaveTarget;

// True when a run takes the lossless road: JPEG output (format index 0),
// the advanced options on, a lossless crop that is not a pixel crop at an
// explicit position, and no other operation but the resolution.
bool CheckLosslessOnly(const TOptionsInfo& O, int32_t OutputFormat, bool AdvancedOptions);

// R (inclusive) on the upright picture of Width x Height as the rectangle on
// the picture as stored with EXIF Orientation, its start moved to a multiple
// of 16 (halves to the even block) where the crop still fits, else down to
// one and cut at the edge.
TRect MapCropRectToOrientation(const TRect& R, int32_t Width, int32_t Height, int32_t Orientation);

// R (inclusive) on the upright picture of Width x Height as the rectangle
// jpegtran crops from the picture it turns upright from Orientation, whose
// iMCU as stored is BlockW x BlockH. jpegtran cannot mirror the partial iMCU
// at a stored edge that turning brings to the left or the top: it leaves that
// strip out and its picture starts that much further on, so R moves by it
// and a crop reaching into the strip starts past it, its size kept. Starts
// then move to blocks of 16 as MapCropRectToOrientation's do.
TRect MapCropRectToUpright(const TRect& R, int32_t Width, int32_t Height, int32_t Orientation, int32_t BlockW,
                           int32_t BlockH);

// jpegtran's switches that turn a picture stored with EXIF Orientation
// upright; none for 1 and unknown values.
std::vector<String> UprightArguments(int32_t Orientation);

// The tool's argument vector for the rectangle R (inclusive) of the picture
// as stored, or as turned by Turn (UprightArguments).
std::vector<String> JpegtranArguments(const TRect& R, const String& Source, const String& Output,
                                      const std::vector<String>& Turn = {});

// Writes the resolution X, Y in dots per inch into the JFIF header within the
// file's first 50 bytes; a file without one there is left alone. False when
// the file cannot be read or written.
bool WriteJfifDensity(const String& FileName, int32_t X, int32_t Y);

// Writes Cut (the tool's output of Source, which copied all of its markers)
// as Target, through a temporary file of its own, with what the re-encoding
// save keeps of Source (IEKeptJPEGSegments; none without Keep), made true to
// the cut: its EXIF block gets the cut's stored size and the resolution X, Y
// (0 leaves it, and every header stays as Source stored it, its JFIF
// header too; without a kept EXIF block, or where the block has no room
// for it, it goes into the JFIF header, or where none may go into an EXIF
// block of it alone, as IEJPEGWithKeptSegments writes it), and
// no embedded picture of the whole source stays in any segment. Hold: the
// target as checked (TSaveTarget). A kept block no segment holds (or an
// EXIF block that is cut or cannot be made true) is left out whole and,
// with LeftOut given, named there with why. False when the cut cannot
// be read or rebuilt; a failed store raises as TSafeFileWriter does.
bool WriteCutWithSourceSegments(const String& Source, const String& Cut, const String& Target, int32_t X, int32_t Y,
                                bool Keep = true, TSaveTarget* Hold = nullptr, Set<TIEJPEGLeftOut>* LeftOut = nullptr);

struct TLosslessCrop {
  String Source, Target;
  TRect Rect;                     // inclusive, on the upright picture
  int32_t Width = 0, Height = 0;  // the upright picture
  int32_t Orientation = 1;        // the source's EXIF orientation
  // A print size in inches (both above 0) gives the resolution; an explicit
  // one (both above 0) overrides it.
  double PrintWidth = -1, PrintHeight = -1;
  int32_t DpiX = 0, DpiY = 0;
  // The target dated just after the source, unless Hold already carries a
  // date for it.
  bool SetDate = true;
  // The source's metadata kept as the re-encoding save keeps it
  // ("keep the EXIF and IPTC data"); none without, and then a picture stored
  // turned is turned upright, as no tag is left to say how it stands.
  bool KeepMetadata = true;
  // The target as checked (TSaveTarget); nil: as it stands when the crop
  // starts.
  TSaveTarget* Hold = nullptr;
  // Where the metadata left out is named, with why; nil: nowhere.
  Set<TIEJPEGLeftOut>* LeftOut = nullptr;
};

// Crops C.Source into C.Target. False, with the target untouched, when the
// tool is missing or fails, or the result cannot be patched or stored (Error,
// when given, then gets the system's words for a failed store, if any).
bool LosslessCropJpeg(const TLosslessCrop& C, String* Error = nullptr);

// The road's crop of one loaded JPEG (Img holds it upright) with the crop and
// resolution options of O into the target Hold (nil: by its path). False when
// the file was not written; Error as LosslessCropJpeg's; LeftOut as
// TLosslessCrop's.
bool LosslessCropFile(TImgView& Img, const TOptionsInfo& O, const String& Source, const String& Target,
                      TSaveTarget* Hold = nullptr, String* Error = nullptr, Set<TIEJPEGLeftOut>* LeftOut = nullptr);
