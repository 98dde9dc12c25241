// JPEG 2000 reader, writer and signature tests over OpenJPEG: JP2 files and
// bare code streams, read and written through callbacks on our TStream (no
// temporary file).
//
// OpenJPEG reports its errors through message handlers and return values;
// every callback we give it catches C++ exceptions and answers the library's
// failure value, so no exception passes through its frames. Every failure,
// the library's included, sets the abort flag.
#pragma once

#include <cstdint>
#include <string>

class TStream;
class TIEBitmap;
class TIOParamsVals;
struct TIECodecProgress;

// The 12-byte JP2 signature box (length 12, "jP  ", 0D 0A 87 0A) at the
// stream's position; the position is restored.
bool IETestJP2(TStream* Stream);
// A code stream starting with SOC (FF 4F) and SIZ (FF 51); the position is
// restored.
bool IETestJ2K(TStream* Stream);

// Reads a JP2 file or a code stream from the stream's position. Gray images
// give BitsPerSample = the precision and ie1g for 1 bit, ie24RGB otherwise;
// RGB and YCbCr give ie24RGB. A colour box with an ICC profile is read as
// the profile's colour space (gray or RGB; others are refused) and the
// profile is kept as the input profile, when the components fit it (gray
// one or two, RGB three or more). A profile the picture cannot use (cut,
// shorter than its header, unreadable, gray or RGB where the components
// are not, or of more channels than they are) is left out and named
// (Params.LoadProfileLeftOut): the components decide the picture. Alpha is the component a JP2 file's channel
// definitions mark as alpha, or in a code stream the one after the colour
// components. CMYK is refused, and so are a component sampled every more
// than 4,096 grid points (dx × dy), a picture over 2,147,483,647 bytes, and
// a picture over 16 times its finest component's samples whose data is
// below a 1,024th of its bytes, before anything is decoded; these refusals
// say why in Params.LoadFailure.
// What the code stream declares is weighed against its bytes
// (iej2kstream.h), before OpenJPEG reads the header and before it decodes,
// with ParamsOnly too, each refusal saying why: at most a tile per 14
// bytes, and 8 tile-components and 8 packets (precincts of each resolution,
// times layers, counted for every tile with the coding of its own tile-part
// headers) a byte, since each packet takes a bit at least; then at most
// 131,072 decoded samples and 256 code-blocks a byte. Only the components
// the picture reads (its colours and alpha) are decoded, the JP2 header's
// colour box and channel definitions applied here as OpenJPEG applies them;
// when the tiles use the multiple component transform or a JP2 palette maps
// the components, all are decoded, and those the picture does not read may
// take no more samples than those it reads.
// Samples are reduced to their top 8 bits. The picture spans the image's
// extent and a component sampled more coarsely than the grid fills it by
// nearest sample; only components of a code stream that are separate
// pictures show the first at its own size. A code stream that ends right
// after its last tile-part, every tile holding the tile-parts it declares,
// is read as whole without its EOC marker; one whose tiles do not declare
// their counts is named (Params.LoadDamage). Whatever ends the stream,
// every tile of the grid that holds a sample is weighed: tiles it does not
// hold stay black and are counted (ldTilesMissing, LoadTilesMissing of
// LoadTileCount), tiles short of the tile-parts they declare are cut short
// without an EOC and counted before one (ldTilesPartial, LoadTilesPartial),
// and a stream holding none of its tiles is refused. A tile at the grid's
// edge whose area holds no sample of any component is written by no
// encoder and is not counted. With ParamsOnly only
// the header is read and the bitmap is left alone.
void IEDecodeJ2000(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIECodecProgress& Progress,
                   bool ParamsOnly);

// Writes Bitmap as JP2 (Format 0) or as a code stream (Format 1), one
// quality layer, gray (J2000ColorSpace 0) or RGB (1, or 2 with the codec's
// colour transform), precision BitsPerSample (1..16), rate and progression
// from Params, in tiles of at most 1024 × 1024 filled from the bitmap's
// rows one at a time (the encoder never holds the whole picture in its
// 32-bit samples). An ie1g bitmap sets BitsPerSample 1 and J2000ColorSpace 0 in
// Params. Transparent pixels are blended onto white in a copy; the caller's
// bitmap is never changed.
void IEEncodeJ2000(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIECodecProgress& Progress,
                   int32_t Format);

// The encoder options as text, "rate=0.05 prg=rlcp": the rate as the
// shortest decimal with a point (no locale), the progression when it is 0
// (lrcp) or 1 (rlcp).
std::string IEJ2000OptionText(const TIOParamsVals& Params);

// The YCbCr-to-RGB tables of the reader, for i = 0..255.
struct TIEJ2000YCbCrTables {
  int32_t CrToR[256];
  int32_t CbToB[256];
  int32_t CrToG[256];
  int32_t CbToG[256];
};
const TIEJ2000YCbCrTables& IEJ2000YCbCr();
