/*
 * Builds shell thumbnails with the program's own image readers. PSD files go through the PSD
 * graphic class, and every other file is read by its content. The decoded picture is flattened to
 * top-down B, G, R rows with any alpha laid over white, then fitted into the requested box.
 * InstallReaderThumbnails wraps ReaderThumbnail in a provider that returns an HBITMAP, or nullptr
 * on failure.
 */
#include "shell/readerthumbs.h"

#include <cstring>
#include <memory>

#include "imaging/io/codecs/psd/graphicex.h"
#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/pixels/ieconvert24.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/files.h"

namespace {

// The decoded picture, or nullptr. The first frame or page is what a reader
// gives when no index is asked for.
std::unique_ptr<TIEBitmap> Decode(const String& Path) {
  auto bitmap = std::make_unique<TIEBitmap>();
  // PSD is chosen by its extension alone, compared in lower case.
  if (LowerCase(ExtractFileExt(Path)) == ".psd") {
    TPSDGraphic psd;
    psd.LoadFromFile(Path);
    if (psd.Empty()) return nullptr;
    bitmap->CopyFromTBitmap(&psd);
    return bitmap;
  }
  TImgIO io;
  io.SetIEBitmap(bitmap.get());
  io.LoadFromFileByContent(Path);
  // fcNone means the content matched no reader, so the empty bitmap is not returned as a picture.
  if (io.AbortFlag || io.Params().FileType == fcNone) return nullptr;
  return bitmap;
}

// Rows top-down as B, G, R; transparent parts over white, as the shell's
// own PNG thumbnails are.
void ToThumbImage(TIEBitmap& Source, TThumbImage& Out) {
  std::unique_ptr<TIEBitmap> rgb = IEConvertTo24RGB(&Source);
  TIEBitmap* alpha = Source.HasAlphaChannel() ? Source.AlphaChannel() : nullptr;
  Out.Width = rgb->Width();
  Out.Height = rgb->Height();
  // Sized in size_t so that Width times Height times 3 cannot overflow int32.
  Out.Bgr.assign(size_t(Out.Width) * size_t(Out.Height) * 3, 0);
  for (int32_t y = 0; y < Out.Height; ++y) {
    uint8_t* dst = Out.Bgr.data() + size_t(y) * size_t(Out.Width) * 3;
    std::memcpy(dst, rgb->ScanLine(y), size_t(Out.Width) * 3);
    if (alpha == nullptr) continue;
    const auto* a = static_cast<const uint8_t*>(alpha->ScanLine(y));
    for (int32_t x = 0; x < Out.Width; ++x)
      for (int32_t c = 0; c < 3; ++c) {
        uint8_t& v = dst[x * 3 + c];
        // Rounded blend over white: at a=128, v=0 gives (0+32385+127)/255 = 127; a=0 gives 255;
        // a=255 keeps v.
        v = uint8_t((v * a[x] + 255 * (255 - a[x]) + 127) / 255);
      }
  }
}

}  // namespace

bool ReaderThumbnail(const String& Path, int32_t BoxWidth, int32_t BoxHeight, TThumbImage& Out) {
  // Reset first, so a false result leaves an empty image.
  Out = TThumbImage();
  if (BoxWidth <= 0 || BoxHeight <= 0) return false;
  IEInitImageIO();
  std::unique_ptr<TIEBitmap> picture;
  try {
    picture = Decode(Path);
  } catch (const std::exception&) {
    return false;
  }
  // The pixel cap is checked in 64 bits; for example, 50000 by 50000 would overflow int32.
  if (!picture || picture->Width() <= 0 || picture->Height() <= 0 ||
      int64_t(picture->Width()) * picture->Height() > ThumbnailMaxPixels)
    return false;
  TThumbImage full;
  ToThumbImage(*picture, full);
  int32_t w = 0, h = 0;
  ThumbnailFitSize(full.Width, full.Height, BoxWidth, BoxHeight, w, h);
  return ThumbnailBoxScale(full, w, h, Out);
}

void InstallReaderThumbnails() {
  IEInitImageIO();
  const TThumbnailProvider provider = [](const String& Path, int32_t BoxWidth, int32_t BoxHeight) -> HBITMAP {
    TThumbImage image;
    return ReaderThumbnail(Path, BoxWidth, BoxHeight, image) ? ThumbImageToBitmap(image) : nullptr;
  };
  String extensions = "psd";
  for (const auto& row : IEFormatRegistry())
    if (row->ReadProc != nullptr) extensions += ";" + row->Extensions;
  RegisterThumbnailProvider(extensions, provider);
}
