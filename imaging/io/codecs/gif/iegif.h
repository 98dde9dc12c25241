// GIF reader and writer: one chosen frame of a GIF87a/GIF89a stream into a
// TIEBitmap (with a transparency mask), one image as a single-frame GIF, and
// the frame scanner behind the multi-image counter. The LZW data goes
// through the record's coder hooks, else the global ones (ielzwhooks.h).
// Composition of animated frames on the logical screen is the I/O
// component's.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/model/pixels/iedefs.h"
#include "platform/rtl/types.h"

class TStream;
class TIEBitmap;
class TIEMask;
class TIOParamsVals;
struct TIECodecProgress;

// Reads the stream from its position and decodes frame GIFImageIndex
// (0-based) into Bitmap: ie1g for a black-and-white two-entry table, else
// ie8p with NativePixelFormat, else ie24RGB. FrameCount receives the number
// of image descriptors seen, also stored with SetImageCount. Comments of
// every frame are appended to GIFComments; the graphic control extension of
// the selected frame fills the delay, disposal and transparent colour.
// Unless NoMask, Mask (created when nil) receives 0 for pixels of the
// transparent index and 255 elsewhere, and is reset to nil when no pixel is
// transparent. GIFTransparent is false on return: the mask carries it.
// Preview fills IOParams only. A selected index past the last frame gives no
// pixels and no flag; a stream without any frame, a bad signature or image
// data of which no pixel can be decoded set the abort flag (a stream cut
// before its first frame's data saying it is cut short), and a frame too
// large to hold sets it saying so (IETooLarge). A frame whose
// data runs out, or meets a code it cannot decode, before its last pixel
// keeps the pixels decoded and sets LoadDamage (never lowering it). A stream
// that ends inside a block, or after a control extension that waits for its
// frame, sets LoadPagesMissing: the frames counted are those whose image
// data begins in it. One that ends inside the image data of its only frame
// is that picture cut short (LoadDamage) instead. A stream that ends after
// whole blocks without its trailer is whole. Other bytes where a block
// should begin are passed over (see IEGIFWalkFrame): bytes after the last
// whole frame in which no block parses end the stream whole, while a block
// there that the stream's end cuts still sets LoadPagesMissing.
void IEDecodeGIF(TStream* Stream, TIEBitmap* Bitmap, int32_t& FrameCount, TIOParamsVals& IOParams,
                 TIECodecProgress& Progress, bool Preview, std::unique_ptr<TIEMask>& Mask, bool NoMask);

// Where a walk through the blocks of a GIF stream stands between frames. A
// caller that reads the frames of one stream in order keeps it from call to
// call (with the stream unchanged), so that each frame is decoded once and
// no block is read twice.
struct TIEGIFWalk {
  int64_t Size = 0;          // the stream's size when the walk began
  int64_t Next = 0;          // the block after the frames walked
  int32_t Frames = 0;        // the frames walked
  bool Ended = false;        // no frame follows: the trailer or the end met
  bool Cut = false;          // pages may be missing after the frames walked (see IEDecodeGIF)
  int64_t LastData = 0;      // where the last frame's image data begins
  bool KeepComments = true;  // comments are appended to GIFComments
  uint8_t Header[13] = {};
  int32_t GlobalBits = 1;
  std::vector<TRGB> GlobalTable;  // empty without a global table
};

// How IEGIFWalkFrame takes the frame it meets: passed over, read for its
// fields only (as a Preview read), or decoded.
enum class TIEGIFFrameRead : uint8_t { frSkip, frParams, frDecode };

// Starts a walk at the stream's position: the header and the global table
// into Walk and IOParams. False with the abort flag set without the "GIF"
// signature, or saying the file is cut short (IECutShort) when the stream
// ends inside the header or the table or right after them.
bool IEGIFWalkStart(TStream* Stream, TIEGIFWalk& Walk, TIOParamsVals& IOParams, TIECodecProgress& Progress);
// A walk that ended without any frame fails: cut short (IECutShort) when
// the stream ended inside a block, without words after whole blocks.
void IEGIFNoFrame(const TIEGIFWalk& Walk, TIOParamsVals& IOParams, TIECodecProgress& Progress);
// The header's fields of Walk into IOParams again: version, logical screen,
// aspect ratio, background colour, the default resolution, one sample.
void IEGIFPutHeader(const TIEGIFWalk& Walk, TIOParamsVals& IOParams);
// Walks on from Walk.Next through the next frame: the extensions before it
// (comments kept as Walk says; the control data for a frame that is read),
// its descriptor and its image data, taken as Read says, as IEDecodeGIF
// takes its selected frame. A frame is there when its descriptor, local
// table, code size and a byte of its data are. Bytes that begin no block
// are passed over, and after them so is an introducer whose block does not
// begin as a writer's would: an extension is taken there only with a label
// and first sub-block that go together (control data of 4 bytes, an
// application name of 11, plain text of 12, a comment), a frame only with a
// size that fits the 16-bit plane of positions (wherever it lies there), a
// code size of 2 to 8 and a first sub-block of data; a head the end cuts is
// taken by the fields it holds, and then ends the walk cut. False when no
// frame follows (Walk.Ended; Walk.Cut when pages may be missing after the
// frames walked, as IEDecodeGIF tells, LoadDamage when its only frame is cut
// short) or the frame could not be decoded (the abort flag set).
bool IEGIFWalkFrame(TStream* Stream, TIEGIFWalk& Walk, TIEGIFFrameRead Read, TIEBitmap* Bitmap, TIOParamsVals& IOParams,
                    TIECodecProgress& Progress, std::unique_ptr<TIEMask>& Mask, bool NoMask);

// Writes Bitmap as a complete one-frame GIF at the stream position with
// BitsPerSample (1..8) bits per pixel: a global table, a graphic control
// extension when some pixels are transparent, the image, the comments of
// GIFComments and the trailer. An alpha channel with values below 255
// reserves the last table entry for those pixels and sets GIFTransparent;
// at 1 bit the table then has four entries, so that neither colour of the
// picture turns transparent. Otherwise (an alpha channel opaque all over
// counts as none), with
// GIFTransparent, exactly the pixels of GIFTransparentColor are transparent,
// through an entry of their own (the last one when the table would merge
// near colours into theirs); a picture without that colour, or one made
// black and white that merges near colours into it, gets no control
// extension.
void IEEncodeGIF(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TIECodecProgress& Progress);

// IEEncodeGIF into FileName through a temporary file renamed into place
// only when the image is complete; an existing file stays untouched on
// failure (abort flag).
void IEEncodeGIFFile(const String& FileName, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TIECodecProgress& Progress);

// The number of frames of a GIF file (0 without the signature). With
// DropIndex >= 0 that frame (and its control extension) is left out of a
// copy with version "89a"; with Rewrite the copy replaces the file (through
// a temporary file). Errors of file access raise.
int32_t IEScanGIFFrames(const String& FileName, int32_t DropIndex, bool Rewrite);
