// Fuzz target for the JPEG writer that keeps the source's own metadata: the
// input is a JPEG's head (the segments after SOI), put before a small
// picture. The file is read with its orientation applied, written with the
// source's metadata as it is and as a changed picture, and read again: the
// written file must read, hold the picture at the size written, never be
// turned a second time, tell the resolution written (as other programs read
// it) unless the write named it as not written, and in every Photoshop
// resolution resource it keeps, and a changed picture's
// file must hold no EXIF thumbnail of the source. An input that starts as a
// TIFF does is read as one and written as a JPEG that keeps its metadata,
// whatever size its blocks have: the JPEG must be written and read at the
// size written.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "imaging/io/codecs/exif/resolution_testing.h"
#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/model/pixels/iebitmap.h"
#include "platform/rtl/streams.h"

namespace {

inline void Check(bool condition) {
  if (!condition) __builtin_trap();
}

std::string Text(TCustomMemoryStream& S) { return std::string(static_cast<const char*>(S.Memory()), size_t(S.Size())); }

// An 8 x 4 picture encoded once without metadata: SOI, a JFIF header, the image.
const std::string& Picture() {
  static const std::string bytes = [] {
    IEInitImageIO();  // the JPEG reader's EXIF parser, as in the program
    TImgIO io;
    io.IEBitmap()->Allocate(8, 4, TIEPixelFormat::ie24RGB);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 8; ++x) *io.IEBitmap()->PixelRGB(x, y) = TRGB{uint8_t(30 * x), uint8_t(60 * y), 90};
    io.Params().JPEGMetadata = TIEJPEGMetadata::jmNone;
    TMemoryStream s;
    io.SaveJPEGStream(&s);
    return Text(s);
  }();
  return bytes;
}

void Read(TImgIO& Io, const std::string& Jpeg) {
  Io.Params().JPEGAdjustOrientation = true;
  TMemoryStream s;
  s.WriteBuffer(Jpeg.data(), int64_t(Jpeg.size()));
  s.SetPosition(0);
  Io.LoadJPEGStream(&s);
}

// Writes Io's picture with the metadata it keeps and reads the file into
// Back: it must read, at the size written; with Dpi, it must tell that
// resolution unless the write named it as not written.
void WriteAndReadBack(TImgIO& Io, TImgIO& Back, int32_t Dpi = 0) {
  const int32_t width = Io.IEBitmap()->Width(), height = Io.IEBitmap()->Height();
  Io.Params().JPEGMetadata = TIEJPEGMetadata::jmSource;
  TMemoryStream written;
  Io.SaveJPEGStream(&written);
  Check(!Io.AbortFlag);
  Check(Dpi == 0 || Io.Params().JPEGLeftOut.Contains(TIEJPEGLeftOut::jlEXIFResolution) ||
        restest::JpegTellsDpi(Text(written), Dpi));
  Check(Dpi == 0 || restest::PhotoshopTellsDpi(Text(written), Dpi));
  Read(Back, Text(written));
  Check(!Back.AbortFlag);
  Check(Back.IEBitmap()->Width() == width && Back.IEBitmap()->Height() == height);
}

bool IsTIFF(const uint8_t* Data, size_t Size) {
  return Size >= 4 && (std::memcmp(Data, "II*\0", 4) == 0 || std::memcmp(Data, "MM\0*", 4) == 0);
}

void KeepFromTIFF(const uint8_t* Data, size_t Size) {
  TImgIO io;
  io.Params().TIFFAdjustOrientation = true;
  TMemoryStream s;
  s.WriteBuffer(Data, int64_t(Size));
  s.SetPosition(0);
  io.LoadTIFFStream(&s);
  const int32_t width = io.IEBitmap()->Width(), height = io.IEBitmap()->Height();
  // Sides past libjpeg's limit fail the write by design.
  if (io.AbortFlag || width == 0 || height == 0 || width > 65500 || height > 65500) return;
  TImgIO back;
  WriteAndReadBack(io, back);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > (1u << 20)) return 0;
  if (IsTIFF(Data, Size)) {
    KeepFromTIFF(Data, Size);
    return 0;
  }
  std::string source = Picture();
  source.insert(2, reinterpret_cast<const char*>(Data), Size);
  for (const bool changed : {false, true}) {
    TImgIO io;
    Read(io, source);
    const int32_t width = io.IEBitmap()->Width(), height = io.IEBitmap()->Height();
    if (io.AbortFlag || width == 0 || height == 0) return 0;
    io.Params().SetDpi(150);
    io.Params().PictureChanged = changed;
    TImgIO back;
    WriteAndReadBack(io, back, 150);
    if (changed) Check(!back.Params().EXIFThumbnail || back.Params().EXIFThumbnail->IsEmpty());
  }
  return 0;
}
