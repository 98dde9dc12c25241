// The four LZW coder hooks: process-wide procedure variables set once by the
// I/O start-up (IEInitImageIO) and copied into every parameter record by its
// defaults. The GIF codec and the TIFF codec call a record's hook when it is
// set, else the global one, and fail when neither is set.
#pragma once

#include <cstdint>

class TStream;

struct TIELZWDecoderState;
struct TIELZWEncoderState;

// The shapes of the TIFF coder's hooks (IETIFFLZWDecode, IETIFFLZWEncode): the
// decoder takes the strip's byte count, so that no read leaves the strip, and
// sets EndedEarly (when given) once the strip's end code has come before the
// rows asked for were filled.
using TIETIFFLZWDecoderFunc = const uint8_t* (*)(const uint8_t* Source, int64_t SourceBytes, int32_t RowLength,
                                                 TIELZWDecoderState*& State, bool* EndedEarly);
using TIETIFFLZWEncoderFunc = void (*)(const uint8_t* Data, int32_t Count, TStream* Stream, TIELZWEncoderState*& State);

// Nil until IEInstallTIFFLZWHooks runs; written only at start-up.
extern TIETIFFLZWDecoderFunc IETIFFLZWDecoderHook;
extern TIETIFFLZWEncoderFunc IETIFFLZWEncoderHook;

// How a GIF frame's image data ended: with every pixel decoded, with the
// data run out before the last pixel, or at a code that cannot be decoded
// (or an end code before the last pixel). The pixels decoded before stay.
enum class TIEGIFLZWEnd : uint8_t { geWhole, geCutShort, geDamaged };

// Decodes one GIF frame's image data from the stream's position (the LZW
// minimum code size byte) into Data, Width × Height palette indexes, rows
// from the top, and tells how the data ended. Failure, where no pixel could
// be decoded, puts the stream back where it started.
using TIEGIFLZWDecoderFunc = TIEGIFLZWEnd (*)(TStream* Stream, int32_t Height, int32_t Width, bool Interlaced,
                                              uint8_t* Data);
// Writes one GIF frame's image data: Width × Height palette indexes, each
// below 2^BitsPerPixel (below 4 when BitsPerPixel is 1).
using TIEGIFLZWEncoderFunc = void (*)(TStream* Stream, int32_t Height, int32_t Width, bool Interlaced,
                                      const uint8_t* Data, int32_t BitsPerPixel);

// Nil until the GIF coder is installed at start-up.
extern TIEGIFLZWDecoderFunc IEGIFLZWDecoderHook;
extern TIEGIFLZWEncoderFunc IEGIFLZWEncoderHook;
