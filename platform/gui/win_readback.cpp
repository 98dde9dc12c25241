// Read-back of surfaces and the composed desktop, and PNG writing through
// libpng (errors come back through setjmp/longjmp inside one plain C frame).
#include "platform/gui/win_readback.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "platform/gui/gdi_internal.h"
#include "platform/gui/syscolors.h"
#include "platform/gui/win_paint.h"
#include "platform/gui/win_paint_internal.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/safewriter.h"

HBITMAP WinComposeDesktop(TRect* bounds);

namespace {

// Mixes each of the three low colour bytes separately as (f*a + b*(255-a) + 127)/255, rounded to
// nearest. The loop stops before the top byte, so the result's top byte is always zero. With
// f=255, b=0 and a=128 the channel comes out (32640+127)/255 = 128.
uint32_t Blend(uint32_t fg, uint32_t bg, uint32_t a) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t f = (fg >> shift) & 0xFF, b = (bg >> shift) & 0xFF;
    out |= ((f * a + b * (255 - a) + 127) / 255) << shift;
  }
  return out;
}

// Hands the DIB to a new TBitmap through SetHandle and marks it pf32bit. A null handle, which the
// pixel readers answer on failure, passes through as nullptr without making a bitmap.
std::unique_ptr<TBitmap> Wrap(HBITMAP dib) {
  if (!dib) return nullptr;
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetHandle(dib);
  bmp->SetPixelFormat(TPixelFormat::pf32bit);
  return bmp;
}

}  // namespace

// Surface pixels are 0x00RRGGBB values (the top byte is not looked at).
HBITMAP WinComposeDesktop(TRect* bounds) {
  // The virtual screen in screen coordinates. Every window rectangle below is shifted by its
  // Left/Top, so pixel (0,0) of the result is the virtual screen's top-left corner. It is handed
  // out through bounds even when composition then fails for an empty size.
  const TRect v{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  if (bounds) *bounds = v;
  if (v.Width() <= 0 || v.Height() <= 0) return nullptr;
  HBITMAP bmp = GdiCreateDIB(v.Width(), v.Height(), GdiFormat32, nullptr, 0, false);
  if (!bmp) return nullptr;
  const TGdiRaster dst = GdiBitmapRaster(bmp);
  const COLORREF desk = GetSysColor(COLOR_DESKTOP);
  // COLORREF keeps red in its low byte, so red and blue are swapped into the surface layout. A
  // desktop colour with red 0x10 and blue 0x30 is stored as 0x00300010 and becomes 0x00100030.
  const uint32_t deskValue = ((desk & 0xFF) << 16) | (desk & 0xFF00) | ((desk >> 16) & 0xFF);
  for (int32_t y = 0; y < dst.Height; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(dst.Row(y));
    std::fill(row, row + dst.Width, deskValue);
  }
  // The desktop's child list holds the top of the z-order first. Reversing it paints from the
  // bottom up, so each later window covers the ones below it.
  std::vector<TWndRecord*> tops(WinDesktop().Children.begin(), WinDesktop().Children.end());
  std::reverse(tops.begin(), tops.end());  // bottom first
  const TRegion screen(TRect{0, 0, v.Width(), v.Height()});
  for (TWndRecord* w : tops) {
    // Dead, hidden and minimized windows leave no pixels, and so do windows without a surface
    // image.
    if (!w->Alive() || !(w->Style & WS_VISIBLE) || (w->Style & WS_MINIMIZE)) continue;
    std::shared_ptr<TSurfaceImage> image = WinSurfaceOf(*w);
    if (!image) continue;
    const TGdiRaster src = GdiBitmapRaster(image->Bitmap);
    // The window rectangle, moved into result coordinates, is narrowed by the window region and
    // then by the screen. The region is kept relative to the window's top-left, so it takes the
    // same offset. The copy loop therefore never writes outside the destination.
    TRegion shape(TRect{w->WindowRect.Left - v.Left, w->WindowRect.Top - v.Top, w->WindowRect.Right - v.Left,
                        w->WindowRect.Bottom - v.Top});
    if (w->WindowRgn) {
      TRegion r = *w->WindowRgn;
      r.Offset(w->WindowRect.Left - v.Left, w->WindowRect.Top - v.Top);
      TRegion::Combine(shape, shape, r, RGN_AND);
    }
    TRegion::Combine(shape, shape, screen, RGN_AND);
    const bool layered = (w->ExStyle & WS_EX_LAYERED) != 0;
    // Only layered windows with LWA_ALPHA use their LayeredAlpha; every other window is copied at
    // full opacity.
    const uint32_t alpha = layered && (w->LayeredFlags & LWA_ALPHA) ? w->LayeredAlpha : 255;
    const bool keyed = layered && (w->LayeredFlags & LWA_COLORKEY);
    const COLORREF k = w->LayeredKey;
    const uint32_t keyValue = ((k & 0xFF) << 16) | (k & 0xFF00) | ((k >> 16) & 0xFF);
    // Surface pixel (0,0) is placed at the window's top-left corner. Destination pixels whose
    // surface coordinate falls outside the surface are skipped and keep what lay beneath.
    const int32_t ox = w->WindowRect.Left - v.Left, oy = w->WindowRect.Top - v.Top;
    for (const TRect& r : shape.Rects()) {
      for (int32_t y = r.Top; y < r.Bottom; ++y) {
        const int32_t sy = y - oy;
        if (sy < 0 || sy >= src.Height) continue;
        uint32_t* d = reinterpret_cast<uint32_t*>(dst.Row(y));
        const uint32_t* s = reinterpret_cast<const uint32_t*>(src.Row(sy));
        for (int32_t x = r.Left; x < r.Right; ++x) {
          const int32_t sx = x - ox;
          if (sx < 0 || sx >= src.Width) continue;
          const uint32_t p = s[sx] & 0x00FFFFFF;
          // The colour key is compared with the unblended surface value; matching pixels keep what
          // was painted below.
          if (keyed && p == keyValue) continue;
          // At alpha 255 the pixel is copied as is; otherwise it is blended over what the
          // destination already holds.
          d[x] = alpha == 255 ? p : Blend(p, d[x], alpha);
        }
      }
    }
  }
  return bmp;
}

namespace {

// The surface holding the window and where its rectangle (with or without
// the frame) starts on it, with its size; nullptr when there is nothing to
// read.
std::shared_ptr<TSurfaceImage> SurfaceOfWindow(HWND hwnd, bool withFrame, TPoint& from, TPoint& size) {
  // from is the chosen rectangle relative to the surface origin: a client rectangle starting at
  // x=108 on a surface whose origin is x=100 gives from.X=8. Empty rectangles and windows without
  // a surface answer nullptr and leave from and size untouched.
  TWndRecord* w = WinFind(hwnd);
  if (!w) return nullptr;
  std::shared_ptr<TSurfaceImage> image = WinSurfaceOf(*w);
  const TRect r = withFrame ? w->WindowRect : w->ClientRect;
  if (!image || r.Width() <= 0 || r.Height() <= 0) return nullptr;
  const TPoint s = WinSurfaceOrigin(*w);
  from = TPoint{r.Left - s.X, r.Top - s.Y};
  size = TPoint{r.Width(), r.Height()};
  return image;
}

}  // namespace

HBITMAP WindowPixelsDib(HWND hwnd, bool withFrame) {
  TPoint from, size;
  std::shared_ptr<TSurfaceImage> image = SurfaceOfWindow(hwnd, withFrame, from, size);
  if (!image) return nullptr;
  HBITMAP dib = GdiCreateDIB(size.X, size.Y, GdiFormat32, nullptr, 0, false);
  if (!dib) return nullptr;
  // Copies exactly the window's rectangle out of its surface; GdiConvertPixels brings the surface
  // format to the 32-bit DIB's.
  GdiConvertPixels(GdiBitmapRaster(image->Bitmap), from.X, from.Y, GdiBitmapRaster(dib), 0, 0, size.X, size.Y);
  return dib;
}

bool WindowPixelsInto(HWND hwnd, bool withFrame, TBitmap& into) {
  TPoint from, size;
  std::shared_ptr<TSurfaceImage> image = SurfaceOfWindow(hwnd, withFrame, from, size);
  if (!image) return false;
  // The bitmap is reshaped only when its format or size differ, so repeated reads of a same-sized
  // window keep its buffer.
  if (into.PixelFormat() != TPixelFormat::pf32bit || into.Width() != size.X || into.Height() != size.Y) {
    into.SetPixelFormat(TPixelFormat::pf32bit);
    into.SetSize(size.X, size.Y);
  }
  GdiConvertPixels(GdiBitmapRaster(image->Bitmap), from.X, from.Y, GdiBitmapRaster(into.Handle()), 0, 0, size.X,
                   size.Y);
  return true;
}

HBITMAP DesktopPixelsDib() { return WinComposeDesktop(nullptr); }

std::unique_ptr<TBitmap> WindowPixels(HWND hwnd, bool withFrame) { return Wrap(WindowPixelsDib(hwnd, withFrame)); }

std::unique_ptr<TBitmap> DesktopPixels() { return Wrap(DesktopPixelsDib()); }

// ---- PNG writing ---------------------------------------------------------------------

namespace {

// Shared by the write callback, which appends to Out, and the error callback, which records
// libpng's message in Error.
struct TPngSink {
  std::vector<uint8_t>* Out = nullptr;
  const char* Error = nullptr;
};

// Appending can throw. The exception is caught here so it never unwinds through libpng's C frames,
// and is turned into png_error, which reaches PngError and jumps back to WritePngRows.
void PngWriteData(png_structp png, png_bytep data, size_t length) {
  TPngSink* sink = static_cast<TPngSink*>(png_get_io_ptr(png));
  bool ok = true;
  try {
    sink->Out->insert(sink->Out->end(), data, data + length);
  } catch (...) {
    ok = false;
  }
  if (!ok) png_error(png, "out of memory");
}

// Output goes to memory, so there is nothing to flush.
void PngFlush(png_structp) {}

void PngError(png_structp png, png_const_charp message) {
  TPngSink* sink = static_cast<TPngSink*>(png_get_error_ptr(png));
  if (sink) sink->Error = message;
  // Never returns: control goes to the setjmp point in WritePngRows.
  png_longjmp(png, 1);
}

// Warnings are dropped.
void PngWarning(png_structp, png_const_charp) {}

// Encodes rows (RGB, 3 bytes a pixel, top row first) into *out. Only plain
// data lives in this frame, so the longjmp of an error skips no destructor.
bool WritePngRows(const uint8_t* const* rows, uint32_t width, uint32_t height, TPngSink* sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, PngError, PngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // The setjmp comes after both structures exist, so the error branch can always free both. A
  // nonzero return means PngError jumped back here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, sink, PngWriteData, PngFlush);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // rows must hold height pointers, each to width*3 bytes.
  for (uint32_t y = 0; y < height; ++y) png_write_row(png, rows[y]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool EncodePng(HBITMAP bitmap, std::vector<uint8_t>& out) {
  // Cleared first so every failure answers an empty vector.
  out.clear();
  const TGdiRaster src = GdiBitmapRaster(bitmap);
  if (!src.Valid()) return false;
  // Through a 24-bit top-down copy: every source format becomes plain RGB.
  const int32_t w = src.Width, h = src.Height;
  const size_t stride = size_t(w) * 3;
  std::vector<uint8_t> pixels(stride * size_t(h));
  std::vector<const uint8_t*> rows(static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* d = pixels.data() + stride * size_t(y);
    rows[size_t(y)] = d;
    for (int32_t x = 0; x < w; ++x) {
      // Each pixel is read in the raster's own format and turned into a COLORREF, whose low byte
      // is red, so the three bytes land in the R, G, B order the PNG header declares.
      const COLORREF c = GdiValueToColor(src, GdiReadPixel(src, x, y));
      d[3 * x] = static_cast<uint8_t>(c & 0xFF);
      d[3 * x + 1] = static_cast<uint8_t>((c >> 8) & 0xFF);
      d[3 * x + 2] = static_cast<uint8_t>((c >> 16) & 0xFF);
    }
  }
  TPngSink sink;
  sink.Out = &out;
  // rows points into pixels, and both live until this call returns; any partial output of a failed
  // encoding is dropped.
  if (!WritePngRows(rows.data(), uint32_t(w), uint32_t(h), &sink)) {
    out.clear();
    return false;
  }
  return true;
}

bool SavePng(HBITMAP bitmap, const String& fileName) {
  std::vector<uint8_t> bytes;
  if (!EncodePng(bitmap, bytes)) return false;
  try {
    // A failing write raises Exception, which is turned into false.
    SaveBytesToFile(fileName, bytes.data(), bytes.size(), true);
  } catch (const Exception&) {
    return false;
  }
  return true;
}

bool SavePng(const TBitmap& bitmap, const String& fileName) {
  // A bitmap without a handle is refused before any encoding.
  return bitmap.Handle() != nullptr && SavePng(bitmap.Handle(), fileName);
}
