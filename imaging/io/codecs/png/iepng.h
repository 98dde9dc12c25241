// PNG reader, writer and signature test over libpng 1.6.
//
// libpng reports its errors by a jump back into our code; no C++ exception
// ever passes through its frames. The reader turns a library error before
// the rows into the abort flag; what follows the last row may be missing or
// damaged. Image data that ends before the last row (the file cut, or its
// chunks or deflate stream closed early) or that cannot be inflated keeps
// the rows read as the picture, named cut short or damaged, and with none
// read the load fails saying so (IECutShort, IEDamagedData); rows whose
// deflate checksum disowns them are named damaged. A picture over
// 2,147,483,647 bytes is refused as too large (IETooLarge). An interlaced
// picture cut in a later pass shows the passes read over the whole picture,
// each pixel of a pass filling the block later passes would refine. The
// writer raises EInvalidGraphic "Error on creating PNG" for a library error
// and sets the abort flag on a short write.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/model/pixels/ieprogress.h"

class TStream;
class TIEBitmap;
class TIEMask;
class TIOParamsVals;

// Reads one PNG at the stream's position. Unless IgnoreAlpha (or ParamsOnly)
// Mask is created when nil, sized to the image and filled with 255 before any
// pixel, and receives the alpha of images that have it. With IgnoreAlpha
// transparency is composited onto the file's bKGD colour, or else onto
// PNGBackground.
void IEDecodePNG(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIECodecProgress& Progress, bool ParamsOnly,
                 std::unique_ptr<TIEMask>& Mask, bool IgnoreAlpha);

// Writes Bitmap at the stream's position; Mask (nil for none) is the alpha to
// write. Params.BitsPerSample may be adjusted to what is written. At one bit
// a picture of two colours keeps them: gray for black and white, else a
// palette of two (more colours are reduced to black and white). The
// caller's bitmap is never changed.
void IEEncodePNG(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIECodecProgress& Progress, TIEMask* Mask);

// True when the stream starts with 0x89 "PNG"; the bytes read are given back.
bool IETestPNG(TStream* Stream);
