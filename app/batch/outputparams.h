// What the conversion copies from the output-format options into the writer's
// parameter record, the colour-depth step that overrides the bits afterwards,
// and the estimate of a JPEG source's quality.
#pragma once

#include <cstdint>

#include "app/batch/outputformat.h"
#include "platform/rtl/types.h"

class TIOParas;
class TIOParamsVals;
class TImgView;

// Writes the options of Format only; fields of the other formats stay.
// Out-of-range option values leave the field (bits, photometric) or fall to
// a safe default (subsampling 2, smoothing 0, filter Paeth, TIFF none).
// Never raises.
void ApplyOutputParams(const TIOParas& Paras, const TOutputFormat& Format, TIOParamsVals& Params);

// The options of one format into the writer's record (the rows' ApplyParams).
void ApplyJPEGOptions(const TIOParas& S, TIOParamsVals& P);
void ApplyBMPOptions(const TIOParas& S, TIOParamsVals& P);
void ApplyGIFOptions(const TIOParas& S, TIOParamsVals& P);
void ApplyPNGOptions(const TIOParas& S, TIOParamsVals& P);
void ApplyJPEG2000Options(const TIOParas& S, TIOParamsVals& P);
void ApplyTIFFOptions(const TIOParas& S, TIOParamsVals& P);

// The JPEG 2000 options choose a colour space but no bits, so a source's own
// layout (1 bit for a two-colour GIF) would reach the writer and turn a
// coloured picture black and white: the layout follows the colour space.
void SetJpeg2000Layout(TIOParamsVals& P);

// The colour-depth step, after every other option: an alpha channel is
// dropped without blending, 167 asks for 24 bits, any other count is reduced
// with ordered dithering; then the writer's bits are set for BMP, GIF, PNG and
// TIFF (JPEG and JPEG 2000 are quantised but keep their own layout).
// Never raises.
void ReduceColorDepth(TImgView& Img, const TOutputFormat& Format, int32_t Count);

// The quality 1..100 the JPEG file a record was read from was written with,
// estimated from its tables; -1 when the record was not read from a JPEG
// file or the file cannot be read.
int32_t EstimateSourceJpegQuality(const TIOParamsVals& Source);
