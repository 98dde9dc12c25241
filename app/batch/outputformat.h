// The output formats of a conversion, one row each, in the order of the
// convert tab's list. The tab maps its list index to a row once; the road,
// the output parameters, the colour-depth step and the naming read the row.
#pragma once

#include <cstdint>

#include "platform/rtl/types.h"

class TImgIO;
class TIOParas;
class TIOParamsVals;
class TStream;

// Output formats in the order of the convert tab's list.
enum TOutputFormatIndex : int32_t {
  ofJPEG = 0,
  ofBMP = 1,
  ofGIF = 2,
  ofPNG = 3,
  ofJPEG2000 = 4,
  ofTIFF = 5,
};

// How the colour-depth step sets the writer's bits after reducing colours.
enum class TDepthBits : uint8_t {
  dbOwnLayout,  // quantised, but the writer keeps its own layout (JPEG, JPEG 2000)
  dbPerCount,   // log2 of the count, one sample (BMP, GIF, TIFF)
  dbPalette8,   // eight bits of palette index whatever the count (PNG)
};

// How the road writes the format.
enum class TWriterKind : uint8_t {
  wkPlain,  // the file or stream writer of the row
  wkTiff,   // pages appended to one file
};

struct TOutputFormat {
  TOutputFormatIndex Index;
  int32_t FileType;       // the library's file type
  const char* Extension;  // with its dot, lower case
  // Copies the format's options into the writer's record; nil where the
  // format has none.
  void (*ApplyParams)(const TIOParas& Paras, TIOParamsVals& Params);
  // Sets the layout the writer needs once the options are in; nil keeps the
  // loaded one.
  void (*SettleLayout)(TIOParamsVals& Params);
  TDepthBits Depth;
  TWriterKind Writer;
  void (TImgIO::*SaveFile)(const String& FileName);
  void (TImgIO::*SaveStream)(TStream* Stream);
  // The longest side the format holds; 0 when only the image library's
  // limit applies.
  int32_t MaxSide;
};

// The sides JPEG and GIF hold at most.
inline constexpr int32_t kJpegMaxSide = 65500, kGifMaxSide = 65535;

// The row of a list index; an index outside the list is JPEG, the list's
// first entry.
const TOutputFormat& OutputFormatRow(int32_t Index);
