// The metadata a JPEG written of a JPEG source keeps from it ("keep the EXIF
// and IPTC data"): one filter for every road that writes such a file, the
// re-encoding save (jmSource) and the lossless crop. What it keeps is made
// true to the picture written, and a changed picture keeps no embedded
// picture of the source in any segment.
#pragma once

#include <string>
#include <string_view>

#include "imaging/io/codecs/exif/ieexifpatch.h"
#include "imaging/io/contract/ieparams.h"

class TIEMarkerList;

// The source's segments, as the JPEG reader keeps them (every APPn and COM
// marker but the first APP0), that a JPEG written of it carries, in the order
// they are written:
// - the EXIF block: the first APP1 that holds one, wherever it stands among
//   the APP1 markers, patched by Patch (IEPatchEXIFBlock); left out when it
//   cannot be made true (it is cut, or a picture on it cannot be cleared),
//   and what it lost as untrue is named, the pictures it lost where Patch
//   tells them (jlEXIFPictures), and the resolution it has no room for
//   (jlEXIFResolution);
// - the ICC profile, only when its chunks form one whole profile as the
//   reader joins it (numbered 1..n of n, the first of each number, the
//   profile's own size field equal to the bytes joined), its chunks in
//   number order; no profile otherwise;
// - every APP13, in its order, each on its own (a resource list cut inside
//   a resource ends with its last whole one where another list follows it,
//   which readers would otherwise take as its rest; a list longer than one
//   segment holds, as the reader joins it, goes over as many APP13 segments
//   as it needs, each with its header, split after whole resources where
//   one fits and inside a resource larger than a segment); when Patch drops the
//   thumbnail, a Photoshop resource list loses the resources that embed a picture of the source or a copy of
//   another block (thumbnails 0x0409 and 0x040C, EXIF 0x0422 and 0x0423, XMP
//   0x0424) or hold a JPEG picture, and the IPTC resource 0x0404 the datasets
//   that hold a picture (IEIPTCWithoutPictures), keeping the rest (a list
//   damaged part-way keeps the whole resources before the damage), and an
//   APP13 that is no resource list is left out, named (jlAPP13); its resolution resources
//   (0x03ED) tell Patch's resolution, their displayed units kept (one that
//   tells it already stays as it is where Patch has it as read; one too
//   short for its values, or past damage, keeps its bytes; one of a
//   resolution its 16.16 values cannot hold goes);
// - every COM, without the JPEG pictures it holds when Patch drops the
//   thumbnail (one left empty by that goes);
// - the source's JFIF headers (its first APP0 FirstAPP0, which the reader
//   keeps aside, then later ones) and JFIF extensions (JFXX), as stored,
//   last, where the picture keeps its geometry (Patch drops no thumbnail);
//   a changed picture keeps none, and its thumbnails, extensions and later
//   headers are named (jlJFIFExtras).
// XMP (an APP1 without EXIF), the source's Adobe header and every
// other marker are left behind, named (jlSegments) but the Adobe header,
// which tells how the source's samples were coded. The EXIF block, or an APP13 that is no
// resource list, that no segment holds once made true (the reader joins a
// block stored over several segments) is left out whole; with LeftOut given, every block left out is named there
// with why, and what the EXIF block lost. The pictures of the EXIF block
// and the comments are measured within one budget for their bytes.
void IEKeptJPEGSegments(const TIEMarkerList& Source, const TIEEXIFPatch& Patch, TIEMarkerList& Kept,
                        Set<TIEJPEGLeftOut>* LeftOut = nullptr, std::string_view FirstAPP0 = {});

// Jpeg, as an encoder wrote it, with Kept as its metadata: SOI; the JFIF
// headers and extensions Kept holds, as stored, where the first changes no
// colour a decoder reads (not on samples coded as RGB), else, where none is
// kept, Jpeg's own JFIF APP0 when it has one and Kept starts with no EXIF
// APP1; the rest of Kept; then Jpeg's segments without any other APPn or
// COM segment (its Adobe APP14, which tells how the samples are coded,
// stays), and everything from its first scan on. The copies of the source's
// markers that jpegtran -copy all leaves in its output go that way.
// With DpiX x DpiY set (AsStored nil) every JFIF header written tells it
// (none where its 16-bit fields cannot hold it), and the file must tell it
// by its JFIF or EXIF headers as exiftool and identify read them: where the
// EXIF block kept has no room for it, a JFIF header carries it, Jpeg's own
// or a new one (never on samples coded as RGB or on four components, which
// JFIF does not know); without an EXIF block kept and where no JFIF header
// may go, an EXIF block of the resolution alone; else LeftOut names it
// (jlEXIFResolution). With AsStored (a road that set no resolution: the
// source's JFIF header, Present false where it had none) the file's JFIF
// header is the source's, version, units and densities as they were,
// beside an EXIF block too, where it changes no colour; where the source
// had none, one the file carries (no EXIF block kept) tells none: units 0,
// 1 x 1. There DpiX x DpiY is the resolution the source's headers told (0
// for none): where the file would tell another (the EXIF block that told
// it left out), a JFIF header carries it in dots per inch, else an EXIF
// block of it alone where none is kept, else LeftOut names it. False, with
// Out empty, when Jpeg's segments cannot be walked to its first scan.
bool IEJPEGWithKeptSegments(std::string_view Jpeg, const TIEMarkerList& Kept, std::string& Out,
                            Set<TIEJPEGLeftOut>* LeftOut = nullptr, int32_t DpiX = 0, int32_t DpiY = 0,
                            const TIEJFIFDensity* AsStored = nullptr);
