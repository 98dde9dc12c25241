// What of a source's metadata a TIFF or PNG output does not carry, so that
// the conversion's row names it: the JPEG roads keep the source's segments
// as they were, these formats write only what the parameter record holds.
#pragma once

#include <cstdint>

#include "platform/rtl/sets.h"

class TIOParamsVals;

// A group of the source's metadata an output leaves out, in the order the
// row names them.
enum class TIENotCarried : uint8_t {
  ncEXIF = 0,       // the whole EXIF block (PNG)
  ncEXIFTags,       // EXIF tags outside the record's set
  ncGPS,            // the GPS directory
  ncInterop,        // the interoperability directory
  ncMakerNote,      // the maker note as its camera wrote it (header and offsets)
  ncEXIFThumbnail,  // the EXIF thumbnail
  ncICC,            // the colour profile
  ncPhotoshop,      // Photoshop resources other than IPTC
  ncIPTC,           // the IPTC datasets
  ncXMP,            // the XMP packet
  ncComment,        // the JPEG comment
  ncSegments,       // other application segments (a camera's own records)
};

// The groups of the source whose record P holds (as its load left it) that
// an output of FileType (fcTIFF or fcPNG) does not carry; none for other
// formats, and none where the source had nothing of the kind.
Set<TIENotCarried> IENotCarried(const TIOParamsVals& P, int32_t FileType);
