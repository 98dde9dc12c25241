/*
 * Implements the graphic classes on top of a GDI-style layer. TGraphic carries the shared change,
 * progress and file plumbing. TBitmap owns one bitmap handle and caches its pixel address, stride
 * and row order, and its image changes go through ReplaceImage, which first frees the canvas DC
 * and the cached palette. TIcon owns an icon handle and reads and writes .ico data itself.
 * TPicture owns one graphic, chosen by file extension from a process-wide registry under a lock,
 * and passes that graphic's OnChange and OnProgress on as its own.
 */
#include "platform/gui/graphics.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/gui/bmpfile.h"
#include "platform/gui/gdi_internal.h"
#include "platform/gui/guiresources.h"
#include "platform/gui/syscolors.h"
#include "platform/rtl/resources.h"
#include "platform/rtl/safewriter.h"
#include "platform/rtl/byteorder.h"

namespace {

// Raised wherever a GDI create or copy call hands back a null handle.
[[noreturn]] void OutOfResources() { throw EOutOfResources("Out of system resources"); }

// pfDevice, pf32bit and pfCustom are not listed, so they fall to the default and all get 32-bit
// pixels.
TGdiPixelFormat FormatFor(TPixelFormat pf) {
  switch (pf) {
    case TPixelFormat::pf1bit: return GdiFormat1;
    case TPixelFormat::pf4bit: return GdiFormat4;
    case TPixelFormat::pf8bit: return GdiFormat8;
    case TPixelFormat::pf15bit: return GdiFormat15;
    case TPixelFormat::pf16bit: return GdiFormat16;
    case TPixelFormat::pf24bit: return GdiFormat24;
    default: return GdiFormat32;
  }
}

// Maps back by layout. A 32-bit BGR bitmap is pf32bit only when it is a DIB and pfDevice
// otherwise. Any layout outside the list, such as 16 bits with 4-4-4 masks, is pfCustom.
TPixelFormat PixelFormatOf(const TGdiBitmap& b) {
  switch (b.Layout) {
    case TGdiLayout::Index1: return TPixelFormat::pf1bit;
    case TGdiLayout::Index4: return TPixelFormat::pf4bit;
    case TGdiLayout::Index8: return TPixelFormat::pf8bit;
    case TGdiLayout::Rgb555: return TPixelFormat::pf15bit;
    case TGdiLayout::Rgb565: return TPixelFormat::pf16bit;
    case TGdiLayout::Bgr24: return TPixelFormat::pf24bit;
    case TGdiLayout::Bgr32: return b.IsDIB ? TPixelFormat::pf32bit : TPixelFormat::pfDevice;
    default: return TPixelFormat::pfCustom;
  }
}

// Bgr32 is the result whenever GdiLayoutOf leaves the out-parameter unchanged.
TGdiLayout LayoutOf(const TGdiPixelFormat& f) {
  TGdiLayout l = TGdiLayout::Bgr32;
  GdiLayoutOf(f, l);
  return l;
}

// A copy of src at the given size and format. A monochrome source (no colour
// table) keeps black and white.
HBITMAP CopyBitmap(HBITMAP src, int32_t w, int32_t h, const TGdiPixelFormat& format) {
  const TGdiBitmap* b = GdiBitmap(src);
  // A monochrome source being copied to 1 bit is given the default black-and-white table. Every
  // other case passes no table to GdiCopyDIB.
  if (b && b->Monochrome && format.BitCount == 1) {
    const std::vector<RGBQUAD> bw = GdiDefaultColorTable(1);
    return GdiCopyDIB(src, w, h, format, bw.data(), int32_t(bw.size()));
  }
  return GdiCopyDIB(src, w, h, format, nullptr, 0);
}

HBITMAP NewBitmap(int32_t w, int32_t h, const TGdiPixelFormat& format) {
  // Depths that have no default table get an empty vector, which is passed as null with a count of
  // zero.
  const std::vector<RGBQUAD> table = GdiDefaultColorTable(format.BitCount);
  return GdiCreateDIB(w, h, format, table.empty() ? nullptr : table.data(), int32_t(table.size()));
}

String LowerAscii(String s) {
  // The cast to unsigned char keeps the argument of std::tolower in range for bytes above 127.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// ================================================================================
// TGraphic
// ================================================================================

void TGraphic::SetSize(int32_t AWidth, int32_t AHeight) {
  // The width is set first and then the height, each through its own virtual setter.
  SetWidth(AWidth);
  SetHeight(AHeight);
}

void TGraphic::SetTransparent(bool Value) {
  // An equal value returns early, so OnChange fires only on a real change.
  if (Value == FTransparent) return;
  FTransparent = Value;
  Changed(this);
}

void TGraphic::SetModified(bool Value) {
  // Setting true goes through Changed, which also raises OnChange. Clearing only resets the flag
  // and raises nothing.
  if (Value)
    Changed(this);
  else
    FModified = false;
}

void TGraphic::LoadFromFile(const String& FileName) {
  // The file stays open with write-sharing denied while it loads. It closes when the stream leaves
  // scope, whether LoadFromStream returns or throws.
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

void TGraphic::SaveToFile(const String& FileName) {
  TSafeFileWriter writer(FileName);
  // Commit is reached only if SaveToStream returned without throwing.
  SaveToStream(&writer.Stream());
  writer.Commit(true);
}

void TGraphic::Changed(TObject*) {
  // The flag is set before the handler runs, so an OnChange handler that reads Modified sees true.
  FModified = true;
  if (OnChange) OnChange(this);
}

void TGraphic::Progress(TObject* Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow, const TRect& R,
                        const String& Msg) {
  if (OnProgress) OnProgress(Sender, Stage, PercentDone, RedrawNow, R, Msg);
}

// ================================================================================
// TBitmap
// ================================================================================

// The bitmap's canvas: a memory DC with the bitmap selected, made when first
// needed and let go whenever the bitmap changes its image.
class TBitmapCanvas : public TCanvas {
 public:
  explicit TBitmapCanvas(TBitmap* bitmap) : FBitmap(bitmap) {}
  ~TBitmapCanvas() override { FreeContext(); }
  const char* ClassName() const override { return "TBitmapCanvas"; }

  // Under the canvas lock, this clears the canvas handle, selects the DC's original object back in
  // and deletes the DC. Afterwards the bitmap handle is selected nowhere and can be deleted or
  // given away. With no DC there is nothing to do.
  void FreeContext() {
    if (!FDC) return;
    Lock();
    SetHandle(nullptr);
    if (FOldBitmap) SelectObject(FDC, FOldBitmap);
    DeleteDC(FDC);
    FDC = nullptr;
    FOldBitmap = nullptr;
    Unlock();
  }

 protected:
  void CreateHandle() override {
    // The DC is compatible with the screen. The bitmap is selected in only if one exists, and the
    // object it displaces is kept so FreeContext can restore it. If CreateCompatibleDC fails, no
    // handle is set.
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return;
    if (FBitmap->FHandle) FOldBitmap = SelectObject(dc, FBitmap->FHandle);
    FDC = dc;
    SetHandle(dc);
  }

 private:
  // Not owned. The bitmap owns this canvas through FCanvas and outlives it.
  TBitmap* FBitmap;
  HDC FDC = nullptr;
  // The object the DC held before the bitmap was selected into it.
  HGDIOBJ FOldBitmap = nullptr;
};

TBitmap::TBitmap() = default;

TBitmap::~TBitmap() {
  // The canvas is destroyed first, so its DC lets go of FHandle before the handle is deleted.
  FCanvas.reset();
  FreePalette();
  if (FHandle) DeleteObject(FHandle);
}

void TBitmap::FreePalette() {
  if (FPalette) DeleteObject(FPalette);
  FPalette = nullptr;
}

void TBitmap::ReplaceImage(HBITMAP NewHandle, int32_t AWidth, int32_t AHeight) {
  // Image changes come through here. It drops the canvas DC and the cached palette, and deletes
  // the old handle unless it is the new one. It then reloads the pixel pointer, stride and row
  // order from the new raster. A null handle leaves FBits null, which ScanLine rejects. No
  // OnChange is raised here; callers raise it.
  if (FCanvas) FCanvas->FreeContext();
  FreePalette();
  if (FHandle && FHandle != NewHandle) DeleteObject(FHandle);
  FHandle = NewHandle;
  FWidth = AWidth;
  FHeight = AHeight;
  FBits = nullptr;
  FStride = 0;
  FTopDown = false;
  if (FHandle) {
    const TGdiRaster r = GdiBitmapRaster(FHandle);
    FBits = r.Bits;
    FStride = r.Stride;
    FTopDown = r.TopDown;
  }
}

void TBitmap::Adopt(HBITMAP NewHandle) {
  // Takes ownership of NewHandle and derives the pixel format and the DIB/DDB type from it. A
  // handle GdiBitmap does not know, such as a brush, throws before the current image is touched.
  const TGdiBitmap* b = GdiBitmap(NewHandle);
  if (!b) throw EInvalidGraphic("Bitmap image is not valid");
  const TPixelFormat pf = PixelFormatOf(*b);
  const bool dib = b->IsDIB;
  ReplaceImage(NewHandle, b->Width, b->Height);
  FPixelFormat = pf;
  FHandleType = dib ? TBitmapHandleType::bmDIB : TBitmapHandleType::bmDDB;
}

void TBitmap::Assign(TPersistent* Source) {
  // Null empties the bitmap. Assigning a bitmap to itself does nothing. Sources that are not
  // bitmaps go to TGraphic::Assign.
  if (Source == nullptr) {
    ReplaceImage(nullptr, 0, 0);
    Changed(this);
    return;
  }
  if (auto* src = dynamic_cast<TBitmap*>(Source)) {
    if (src == this) return;
    HBITMAP copy = nullptr;
    if (src->FHandle) {
      // The copy has the same size and GDI format, so the two bitmaps never share pixel memory.
      copy = CopyBitmap(src->FHandle, src->FWidth, src->FHeight, GdiBitmap(src->FHandle)->Format);
      if (!copy) OutOfResources();
    }
    ReplaceImage(copy, src->FWidth, src->FHeight);
    FPixelFormat = src->FPixelFormat;
    FHandleType = src->FHandleType;
    FTransparent = src->FTransparent;
    FTransparentColor = src->FTransparentColor;
    FTransparentMode = src->FTransparentMode;
    Changed(this);
    return;
  }
  TGraphic::Assign(Source);
}

void TBitmap::SetSize(int32_t AWidth, int32_t AHeight) {
  // Negative sizes clamp to zero. With both sides positive, an existing image is copied into the
  // new size; otherwise a fresh DIB is made in the recorded format. A zero side leaves no handle
  // but still records both sizes. For example, SetWidth(0) on a 2 x 1 bitmap gives width 0, height
  // 1, no handle, and keeps the format.
  AWidth = std::max(AWidth, 0);
  AHeight = std::max(AHeight, 0);
  if (AWidth == FWidth && AHeight == FHeight) return;
  HBITMAP h = nullptr;
  if (AWidth > 0 && AHeight > 0) {
    if (FHandle)
      h = CopyBitmap(FHandle, AWidth, AHeight, GdiBitmap(FHandle)->Format);
    else
      h = NewBitmap(AWidth, AHeight, FormatFor(FPixelFormat));
    if (!h) OutOfResources();
    // A bitmap made from nothing while pfCustom got 32-bit pixels from FormatFor, so the recorded
    // format is set to match.
    if (!FHandle && FPixelFormat == TPixelFormat::pfCustom) FPixelFormat = TPixelFormat::pf32bit;
  }
  ReplaceImage(h, AWidth, AHeight);
  Changed(this);
}

void TBitmap::SetPixelFormat(TPixelFormat Value) {
  // pfCustom has no GDI format to convert to.
  if (Value == TPixelFormat::pfCustom) throw EInvalidGraphic("Invalid pixel format");
  if (Value == FPixelFormat) return;
  const TGdiPixelFormat format = FormatFor(Value);
  // Pixels are converted only when the layout differs or the bitmap is flagged monochrome. For
  // example, pf32bit to pfDevice maps to Bgr32 both times, keeps the handle, and only changes the
  // recorded format. Without an image, only the format is recorded, ready for the next SetSize.
  if (FHandle) {
    const TGdiBitmap* b = GdiBitmap(FHandle);
    if (!b || b->Layout != LayoutOf(format) || b->Monochrome) {
      HBITMAP h = CopyBitmap(FHandle, FWidth, FHeight, format);
      if (!h) OutOfResources();
      ReplaceImage(h, FWidth, FHeight);
    }
  }
  FPixelFormat = Value;
  Changed(this);
}

bool TBitmap::Monochrome() const {
  // With an image, any 1-bit bitmap counts as monochrome, whatever its colour table holds. Without
  // one, the recorded format decides.
  if (FHandle) {
    const TGdiBitmap* b = GdiBitmap(FHandle);
    return b && b->Format.BitCount == 1;
  }
  return FPixelFormat == TPixelFormat::pf1bit;
}

void TBitmap::SetMonochrome(bool Value) {
  if (Value == Monochrome()) return;
  // Turning monochrome off goes to pfDevice, that is 32 bits, not back to the earlier format.
  SetPixelFormat(Value ? TPixelFormat::pf1bit : TPixelFormat::pfDevice);
}

uint8_t* TBitmap::ScanLine(int32_t Row) {
  // Row 0 is the top row. In a bottom-up raster it lies at the highest address: with 3 rows and
  // stride 16, row 0 is FBits + 32 and row 2 is FBits. A missing image, or a row outside
  // 0..Height-1, throws.
  if (!FBits || Row < 0 || Row >= FHeight) throw EInvalidGraphicOperation("Scan line index out of range");
  return FBits + size_t(FStride) * size_t(FTopDown ? Row : FHeight - 1 - Row);
}

// Delegates to the non-const overload, which changes no state.
const uint8_t* TBitmap::ScanLine(int32_t Row) const { return const_cast<TBitmap*>(this)->ScanLine(Row); }

TCanvas* TBitmap::Canvas() {
  // Made on first use and kept. When the canvas raises OnChange, this bitmap is marked changed
  // too.
  if (!FCanvas) {
    FCanvas = std::make_unique<TBitmapCanvas>(this);
    FCanvas->OnChange = [this](TObject*) { Changed(this); };
  }
  return FCanvas.get();
}

void TBitmap::SetHandle(HBITMAP Value) {
  // The bitmap takes ownership of Value, and ReplaceImage deletes the previous handle. Null
  // empties the bitmap. A handle Adopt rejects throws and leaves the current image in place.
  if (Value == FHandle) return;
  if (Value == nullptr)
    ReplaceImage(nullptr, 0, 0);
  else
    Adopt(Value);
  Changed(this);
}

HBITMAP TBitmap::ReleaseHandle() {
  // Hands the current handle to the caller and goes on with a copy, so the bitmap stays usable.
  // ReplaceImage still frees the canvas DC, so the released handle is not left selected in it.
  HBITMAP old = FHandle;
  if (!old) return nullptr;
  HBITMAP copy = CopyBitmap(old, FWidth, FHeight, GdiBitmap(old)->Format);
  if (!copy) OutOfResources();
  FHandle = nullptr;  // ReplaceImage must not delete what the caller now owns
  ReplaceImage(copy, FWidth, FHeight);
  return old;
}

HPALETTE TBitmap::Palette() {
  // Built from the colour table of an image with at most 8 bits, and cached until the image
  // changes or SetPalette replaces it. An empty table falls back to the default one for that
  // depth. Deeper images, or no image, give null.
  if (FPalette || !FHandle) return FPalette;
  const TGdiBitmap* b = GdiBitmap(FHandle);
  if (!b || b->Format.BitCount > 8) return nullptr;
  std::vector<RGBQUAD> table = b->ColorTable;
  if (table.empty()) table = GdiDefaultColorTable(b->Format.BitCount);
  std::vector<uint8_t> mem(sizeof(LOGPALETTE) + table.size() * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(mem.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = uint16_t(table.size());
  for (size_t i = 0; i < table.size(); ++i)
    lp->palPalEntry[i] = PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
  FPalette = CreatePalette(lp);
  return FPalette;
}

void TBitmap::SetPalette(HPALETTE Value) {
  // For an image with at most 8 bits, the palette's entries overwrite the colour table from index
  // 0, as many as both hold. For example, a 2-entry palette on a 4-bit image changes indexes 0 and
  // 1 and leaves 2..15. The bitmap then deletes the palette it held and owns Value.
  if (Value == FPalette) return;
  if (Value && FHandle) {
    TGdiBitmap* b = GdiBitmap(FHandle);
    if (b && b->Format.BitCount <= 8) {
      const uint32_t n = GetPaletteEntries(Value, 0, 0, nullptr);
      std::vector<PALETTEENTRY> entries(n);
      if (n) GetPaletteEntries(Value, 0, n, entries.data());
      if (b->ColorTable.empty()) b->ColorTable = GdiDefaultColorTable(b->Format.BitCount);
      const size_t count = std::min(b->ColorTable.size(), entries.size());
      for (size_t i = 0; i < count; ++i)
        b->ColorTable[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
      // Cleared so later copies keep this table, rather than the black-and-white one CopyBitmap
      // gives monochrome sources.
      b->Monochrome = false;
    }
  }
  FreePalette();
  FPalette = Value;
  Changed(this);
}

TColor TBitmap::TransparentColor() const {
  // In auto mode (clDefault) the bottom-left pixel decides, which is row Height-1 in top-down
  // coordinates; with no image the colour is 0. In fixed mode, ColorToRGB resolves the stored
  // colour, so system colours become RGB. Only the low 24 bits are kept, and 0x02000000 is set
  // over them.
  uint32_t c = 0;
  if (FTransparentColor == clDefault) {
    if (FHandle) {
      const TGdiRaster r = GdiBitmapRaster(FHandle);
      if (r.Valid()) c = GdiValueToColor(r, GdiReadPixel(r, 0, r.Height - 1));
    }
  } else {
    c = ColorToRGB(FTransparentColor);
  }
  return static_cast<TColor>((c & 0x00FFFFFFu) | 0x02000000u);
}

void TBitmap::SetTransparentColor(TColor Value) {
  if (Value == FTransparentColor) return;
  // clDefault switches back to auto mode, and any other colour fixes the mode.
  FTransparentMode = Value == clDefault ? TTransparentMode::tmAuto : TTransparentMode::tmFixed;
  FTransparentColor = Value;
  Changed(this);
}

void TBitmap::SetTransparentMode(TTransparentMode Value) {
  if (Value == FTransparentMode) return;
  // Switching to fixed stores the colour as it resolves right now, so later changes to the
  // bottom-left pixel no longer move it.
  if (Value == TTransparentMode::tmAuto)
    SetTransparentColor(clDefault);
  else
    SetTransparentColor(TransparentColor());
}

void TBitmap::Mask(TColor TransparentColor) {
  // Replaces the image with a 1-bit mask of the same size. Pixels equal to the key colour get
  // index 1, white in the black-and-white table; all others keep index 0. For example, red, green,
  // red masked by green gives black, white, black.
  if (!FHandle) return;
  const COLORREF key = ColorToRGB(TransparentColor) & 0x00FFFFFFu;
  const std::vector<RGBQUAD> bw = GdiDefaultColorTable(1);
  HBITMAP h = GdiCreateDIB(FWidth, FHeight, GdiFormat1, bw.data(), int32_t(bw.size()));
  if (!h) OutOfResources();
  const TGdiRaster s = GdiBitmapRaster(FHandle);
  const TGdiRaster d = GdiBitmapRaster(h);
  for (int32_t y = 0; y < FHeight; ++y)
    for (int32_t x = 0; x < FWidth; ++x)
      if (GdiValueToColor(s, GdiReadPixel(s, x, y)) == key) GdiWritePixel(d, x, y, 1);
  ReplaceImage(h, FWidth, FHeight);
  FPixelFormat = TPixelFormat::pf1bit;
  Changed(this);
}

void TBitmap::LoadFromStream(TStream* Stream) {
  // A stream already at or past its end empties the bitmap instead of failing.
  if (Stream->Position() >= Stream->Size()) {
    ReplaceImage(nullptr, 0, 0);
    Changed(this);
    return;
  }
  Adopt(ReadBmpFile(*Stream));
  Changed(this);
}

void TBitmap::SaveToStream(TStream* Stream) {
  // With no image, nothing is written.
  if (FHandle) WriteBmpFile(*Stream, FHandle);
}

void TBitmap::LoadFromResourceName(const void*, const String& ResName) {
  // The name is looked up as given, then again with .bmp appended. Data starting with BM is read
  // as a whole BMP file; anything else is read as a packed DIB. The module argument is not used.
  InitGuiResources();
  const EmbeddedResource* res = FindEmbeddedResource(ResName.c_str());
  if (!res) res = FindEmbeddedResource((ResName + ".bmp").c_str());
  if (!res) throw EResNotFound("Resource %s not found", {ResName});
  if (res->Size >= 2 && res->Data[0] == 'B' && res->Data[1] == 'M') {
    TCustomMemoryStream stream;
    stream.SetPointer(res->Data, int64_t(res->Size));
    Adopt(ReadBmpFile(stream));
  } else {
    Adopt(ReadPackedDib(res->Data, res->Size));
  }
  Changed(this);
}

void TBitmap::Draw(TCanvas* ACanvas, const TRect& Rect) {
  // Transparent drawing stretches straight from the handle, keyed on the resolved colour. Opaque
  // drawing blits from this bitmap's own canvas DC.
  if (!FHandle) return;
  HDC dst = ACanvas->Handle();
  if (Transparent()) {
    // The high byte is dropped, so only the RGB value reaches TransparentStretchBlt.
    const COLORREF key = uint32_t(TransparentColor()) & 0x00FFFFFFu;
    TransparentStretchBlt(dst, Rect.Left, Rect.Top, Rect.Width(), Rect.Height(), FHandle, 0, 0, FWidth, FHeight, key,
                          ACanvas->CopyMode());
    return;
  }
  StretchBlt(dst, Rect.Left, Rect.Top, Rect.Width(), Rect.Height(), Canvas()->Handle(), 0, 0, FWidth, FHeight,
             ACanvas->CopyMode());
}

// ================================================================================
// TIcon
// ================================================================================

namespace {

[[noreturn]] void InvalidIcon() { throw EInvalidGraphic("Icon image is not valid"); }

// Deletes the bitmap it holds when it leaves scope, so the early throws from InvalidIcon do not
// leak it. It cannot be copied, so each handle has one deleter.
class TBitmapHolder {
 public:
  TBitmapHolder() = default;
  explicit TBitmapHolder(HBITMAP h) : H(h) {}
  ~TBitmapHolder() {
    if (H) DeleteObject(H);
  }
  TBitmapHolder(const TBitmapHolder&) = delete;
  TBitmapHolder& operator=(const TBitmapHolder&) = delete;
  HBITMAP H = nullptr;
};

// Reads an .ico/.cur file from the stream's position into a new icon handle.
HICON ReadIconFile(TStream& stream) {
  // avail counts bytes from the current position, so icon data embedded in a larger stream is read
  // relative to where it starts.
  const int64_t start = stream.Position();
  const int64_t avail = stream.Size() - start;
  if (avail < 6) InvalidIcon();
  uint8_t dir[6];
  stream.ReadBuffer(dir, 6);
  const uint16_t type = GetLE16(dir + 2);
  const uint32_t count = GetLE16(dir + 4);
  // The reserved word must be 0, the type must be 1 (icon) or 2 (cursor), and there must be at
  // least one image.
  if (GetLE16(dir) != 0 || (type != 1 && type != 2) || count == 0) InvalidIcon();
  // The directory of 16-byte entries must fit in the rest of the stream.
  if (6 + int64_t(count) * 16 > avail) InvalidIcon();
  std::vector<uint8_t> entries(size_t(count) * 16);
  stream.ReadBuffer(entries.data(), int64_t(entries.size()));
  // end grows to the last byte any entry claims, skipping entries that run past the stream. For
  // example, entries at offset 38 with 100 bytes and at 138 with 200 bytes give end 338. The file
  // is then read into one buffer, and the stream can be left just after it.
  int64_t end = 6 + int64_t(count) * 16;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = entries.data() + i * 16;
    const int64_t last = int64_t(GetLE32(e + 12)) + int64_t(GetLE32(e + 8));
    if (last <= avail) end = std::max(end, last);
  }
  std::vector<uint8_t> data(static_cast<size_t>(end));
  stream.SetPosition(start);
  stream.ReadBuffer(data.data(), end);

  // The image nearest to 32 x 32, then the one with the most bits per pixel.
  int best = -1;
  int64_t bestScore = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = entries.data() + i * 16;
    const uint32_t size = GetLE32(e + 8), offset = GetLE32(e + 12);
    // Skipped: entries too small for a 40-byte header, entries outside the buffer, PNG images, and
    // headers whose size is below 40 or larger than the entry.
    if (size < 40 || int64_t(offset) + size > end) continue;
    const uint8_t* img = data.data() + offset;
    if (img[0] == 0x89 && img[1] == 'P' && img[2] == 'N' && img[3] == 'G') continue;
    const uint32_t hdr = GetLE32(img);
    if (hdr < 40 || hdr > size) continue;
    // The height is halved because the header counts the colour rows and the mask rows together.
    const int64_t w = int32_t(GetLE32(img + 4)), h = int32_t(GetLE32(img + 8)) / 2;
    const int64_t bits = GetLE16(img + 14);
    // Each pixel of distance from 32 x 32 weighs 256, and bit depth only subtracts, so size wins
    // over depth. For example, 32 x 32 at 1 bit scores -1, while 16 x 16 at 32 bits scores 8160.
    // On a tie the earlier entry stays, since only a strictly lower score replaces it.
    const int64_t score = (std::abs(w - 32) + std::abs(h - 32)) * 256 - bits;
    if (best < 0 || score < bestScore) {
      best = int(i);
      bestScore = score;
    }
  }
  if (best < 0) InvalidIcon();
  const uint8_t* e = entries.data() + best * 16;
  const uint32_t size = GetLE32(e + 8), offset = GetLE32(e + 12);
  const uint8_t* img = data.data() + offset;

  size_t used = 0;
  TBitmapHolder color;
  try {
    color.H = ReadPackedDib(img, size, true, &used);
  } catch (const EInvalidGraphic&) {
    InvalidIcon();
  }
  const TGdiRaster cr = GdiBitmapRaster(color.H);
  const int32_t w = cr.Width, h = cr.Height;
  // The AND mask follows the colour rows, bottom-up, 32-bit padded; a
  // missing mask leaves every pixel opaque.
  const size_t maskStride = size_t(GdiDibStride(w, 1));
  // The mask counts as present only if all its rows fit inside the entry's size.
  const bool hasMask = used + maskStride * size_t(h) <= size;
  // CreateBitmap takes rows padded to 16 bits, so the file's 32-bit-padded rows are repacked and
  // flipped to top-down. For example, width 40 gives 6-byte rows here, 8-byte rows in the file,
  // and 5 bytes copied per row.
  const size_t rowBytes = (size_t(w) + 15) / 16 * 2;
  std::vector<uint8_t> maskBits(rowBytes * size_t(h), 0);
  if (hasMask)
    for (int32_t y = 0; y < h; ++y)
      std::memcpy(maskBits.data() + size_t(y) * rowBytes, img + used + size_t(h - 1 - y) * maskStride,
                  (size_t(w) + 7) / 8);
  // Both holders delete their bitmaps when the function leaves, whether it returns or throws.
  TBitmapHolder mask(CreateBitmap(w, h, 1, 1, maskBits.data()));
  if (!mask.H) InvalidIcon();
  ICONINFO ii;
  ii.fIcon = type == 1;
  // Only cursors read a hotspot, taken from entry bytes 4 and 6.
  if (type == 2) {
    ii.xHotspot = GetLE16(e + 4);
    ii.yHotspot = GetLE16(e + 6);
  }
  ii.hbmMask = mask.H;
  ii.hbmColor = color.H;
  HICON icon = CreateIconIndirect(ii);
  if (!icon) InvalidIcon();
  // The stream is left just after the last image the directory claims, so any trailing data stays
  // unread.
  stream.SetPosition(start + end);
  return icon;
}

}  // namespace

TIcon::TIcon() = default;

TIcon::~TIcon() {
  // The icon handle is owned and destroyed with the object.
  if (FHandle) DestroyIcon(FHandle);
}

void TIcon::Assign(TPersistent* Source) {
  // Null clears the icon. Another TIcon is duplicated with CopyImage, so each object owns its own
  // handle.
  if (Source == nullptr) {
    SetHandle(nullptr);
    return;
  }
  if (auto* src = dynamic_cast<TIcon*>(Source)) {
    if (src == this) return;
    HICON copy = nullptr;
    if (src->FHandle) {
      copy = static_cast<HICON>(CopyImage(src->FHandle, IMAGE_ICON, 0, 0, 0));
      if (!copy) OutOfResources();
    }
    SetHandle(copy);
    return;
  }
  TGraphic::Assign(Source);
}

int32_t TIcon::Width() const {
  // A null or unknown handle gives 0.
  const TGdiIcon* i = GdiIcon(FHandle);
  return i ? i->Width : 0;
}

int32_t TIcon::Height() const {
  const TGdiIcon* i = GdiIcon(FHandle);
  return i ? i->Height : 0;
}

// The size comes from the icon handle, so both setters throw.
void TIcon::SetWidth(int32_t) { throw EInvalidGraphicOperation("Cannot change the size of an icon"); }
void TIcon::SetHeight(int32_t) { throw EInvalidGraphicOperation("Cannot change the size of an icon"); }

void TIcon::SetHandle(HICON Value) {
  // Takes ownership of Value and destroys the previous icon.
  if (Value == FHandle) return;
  if (FHandle) DestroyIcon(FHandle);
  FHandle = Value;
  Changed(this);
}

// ReadIconFile throws before SetHandle runs, so bad data leaves the current icon as it was.
void TIcon::LoadFromStream(TStream* Stream) { SetHandle(ReadIconFile(*Stream)); }

void TIcon::SaveToStream(TStream* Stream) {
  // Writes a one-image .ico: a 6-byte header, one 16-byte entry pointing at offset 22, a 40-byte
  // info header, an optional colour table, then the XOR rows and the AND rows, both bottom-up. A
  // null handle writes nothing.
  if (!FHandle) return;
  ICONINFO ii;
  if (!GetIconInfo(FHandle, &ii)) InvalidIcon();
  // The holders delete the two bitmaps GetIconInfo returned.
  TBitmapHolder maskHolder(ii.hbmMask), colorHolder(ii.hbmColor);
  const TGdiRaster m = GdiBitmapRaster(ii.hbmMask);
  if (!m.Valid()) InvalidIcon();
  const int32_t w = m.Width;
  // Without a colour bitmap, the mask is twice the height: the AND mask on top and the image below
  // it.
  const int32_t h = ii.hbmColor ? m.Height : m.Height / 2;
  if (h <= 0) InvalidIcon();

  // The colour rows: 32 bits when there is alpha, else 24 (or 1 for a
  // monochrome icon, whose mask carries the image in its lower half).
  int32_t bits = 24;
  TBitmapHolder xorImage;
  std::vector<RGBQUAD> table;
  if (ii.hbmColor) {
    const TGdiRaster c = GdiBitmapRaster(ii.hbmColor);
    if (!c.Valid()) InvalidIcon();
    const TGdiIcon* info = GdiIcon(FHandle);
    bits = info && info->HasAlpha ? 32 : 24;
    xorImage.H = GdiCreateDIB(w, h, bits == 32 ? GdiFormat32 : GdiFormat24, nullptr, 0);
    if (!xorImage.H) OutOfResources();
    GdiConvertPixels(c, 0, 0, GdiBitmapRaster(xorImage.H), 0, 0, w, h);
  } else {
    bits = 1;
    table = GdiDefaultColorTable(1);
    xorImage.H = GdiCreateDIB(w, h, GdiFormat1, table.data(), 2);
    if (!xorImage.H) OutOfResources();
    // Takes the mask's lower half, starting at row h, as the image.
    GdiConvertPixels(m, 0, h, GdiBitmapRaster(xorImage.H), 0, 0, w, h);
  }
  const TGdiRaster x = GdiBitmapRaster(xorImage.H);
  const size_t maskStride = size_t(GdiDibStride(w, 1));
  // For example, a 32 x 32 icon at 24 bits has stride 96 and mask stride 4, which gives 40 + 3072
  // + 128 = 3240 bytes.
  const size_t imageBytes = 40 + table.size() * 4 + size_t(x.Stride) * h + maskStride * h;

  std::vector<uint8_t> out;
  AppendLE16(out, 0);
  AppendLE16(out, 1);
  AppendLE16(out, 1);
  // A 0 byte stands for a width or height of 256 or more.
  out.push_back(uint8_t(w >= 256 ? 0 : w));
  out.push_back(uint8_t(h >= 256 ? 0 : h));
  out.push_back(uint8_t(bits == 1 ? 2 : 0));
  out.push_back(0);
  AppendLE16(out, 1);
  AppendLE16(out, uint32_t(bits));
  AppendLE32(out, uint32_t(imageBytes));
  AppendLE32(out, 22);
  AppendLE32(out, 40);
  AppendLE32(out, uint32_t(w));
  // The header height is doubled to cover the mask rows, matching the halving in ReadIconFile.
  AppendLE32(out, uint32_t(2 * h));
  AppendLE16(out, 1);
  AppendLE16(out, uint32_t(bits));
  AppendLE32(out, BI_RGB);
  // The image-size field excludes the header and the colour table.
  AppendLE32(out, uint32_t(imageBytes - 40 - table.size() * 4));
  for (int i = 0; i < 4; ++i) AppendLE32(out, 0);
  for (const RGBQUAD& q : table) {
    out.push_back(q.rgbBlue);
    out.push_back(q.rgbGreen);
    out.push_back(q.rgbRed);
    out.push_back(0);
  }
  // Rows go out from the bottom row up, the order the file stores them.
  for (int32_t y = h - 1; y >= 0; --y) out.insert(out.end(), x.Row(y), x.Row(y) + x.Stride);
  for (int32_t y = h - 1; y >= 0; --y) {
    std::vector<uint8_t> row(maskStride, 0);
    for (int32_t i = 0; i < w; ++i)
      if ((GdiValueToColor(m, GdiReadPixel(m, i, y)) & 0xFFFFFF) == 0xFFFFFF)
        row[size_t(i) / 8] |= uint8_t(0x80 >> (i & 7));
    out.insert(out.end(), row.begin(), row.end());
  }
  Stream->WriteBuffer(out.data(), int64_t(out.size()));
}

void TIcon::Draw(TCanvas* ACanvas, const TRect& Rect) {
  if (!FHandle) return;
  // DI_NORMAL applies both the mask and the image, stretched to the rectangle.
  DrawIconEx(ACanvas->Handle(), Rect.Left, Rect.Top, FHandle, Rect.Width(), Rect.Height(), 0, nullptr, DI_NORMAL);
}

HICON LoadIcon(const void*, uint32_t IconId) {
  // Only the five listed ids load; any other id gives null. Each icon is cached per id under the
  // mutex and returned as a shared handle. A cached handle GdiIcon no longer knows is loaded
  // again. A missing resource or unreadable data gives null, not an exception.
  static const std::map<uint32_t, const char*> kNames = {{IDI_APPLICATION, "stdicons/application.ico"},
                                                         {IDI_HAND, "stdicons/hand.ico"},
                                                         {IDI_QUESTION, "stdicons/question.ico"},
                                                         {IDI_EXCLAMATION, "stdicons/exclamation.ico"},
                                                         {IDI_ASTERISK, "stdicons/asterisk.ico"}};
  static std::mutex lock;
  static std::map<uint32_t, HICON> cache;
  const auto name = kNames.find(IconId);
  if (name == kNames.end()) return nullptr;
  std::lock_guard<std::mutex> guard(lock);
  auto it = cache.find(IconId);
  if (it != cache.end() && GdiIcon(it->second)) return it->second;
  InitGuiResources();
  const EmbeddedResource* res = FindEmbeddedResource(name->second);
  if (!res) return nullptr;
  TCustomMemoryStream stream;
  stream.SetPointer(res->Data, int64_t(res->Size));
  HICON icon = nullptr;
  try {
    icon = ReadIconFile(stream);
  } catch (const Exception&) {
    return nullptr;
  }
  cache[IconId] = icon;
  return icon;
}

// ================================================================================
// TPicture
// ================================================================================

namespace {

struct TFileFormat {
  String Extension;  // lower case, without the dot
  String Description;
  // Makes an empty graphic of the registered class. It is also the key UnregisterGraphicClass
  // matches on.
  TGraphicClass GraphicClass;
};

// The lock and the list are never destroyed: a list of formats made before
// them unregisters its classes from its own static destructor, which runs
// after theirs when the process ends by exit() (the X server gone, say).
std::mutex& FormatsLock() {
  static auto* m = new std::mutex;
  return *m;
}

// Newest first.
std::vector<TFileFormat>& FileFormats() {
  static auto* formats =
      new std::vector<TFileFormat>{{"bmp", "Bitmaps", &NewGraphic<TBitmap>}, {"ico", "Icons", &NewGraphic<TIcon>}};
  return *formats;
}

}  // namespace

void TPicture::RegisterFileFormat(const String& AExtension, const String& ADescription, TGraphicClass AGraphicClass) {
  // Null classes are ignored. The extension is lower-cased and a leading dot dropped, so ".BMP"
  // and "bmp" give the same key. Duplicates are kept, and the newest, being first, wins the lookup
  // in LoadFromFile.
  if (AGraphicClass == nullptr) return;
  String ext = LowerAscii(AExtension);
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  std::lock_guard<std::mutex> guard(FormatsLock());
  auto& formats = FileFormats();
  formats.insert(formats.begin(), TFileFormat{ext, ADescription, AGraphicClass});
}

void TPicture::UnregisterGraphicClass(TGraphicClass AClass) {
  // Removes each entry with that class, built-in ones included.
  std::lock_guard<std::mutex> guard(FormatsLock());
  auto& formats = FileFormats();
  formats.erase(
      std::remove_if(formats.begin(), formats.end(), [&](const TFileFormat& f) { return f.GraphicClass == AClass; }),
      formats.end());
}

TPicture::~TPicture() = default;

void TPicture::Install(TGraphic* NewGraphic) {
  // Takes ownership and deletes the previous graphic, then routes the new graphic's change and
  // progress events to this picture.
  FGraphic.reset(NewGraphic);
  if (FGraphic) {
    FGraphic->OnChange = [this](TObject*) { Changed(this); };
    FGraphic->OnProgress = [this](TObject* Sender, TProgressStage Stage, uint8_t Percent, bool Redraw, const TRect& R,
                                  const String& Msg) {
      if (OnProgress) OnProgress(Sender, Stage, Percent, Redraw, R, Msg);
    };
  }
}

void TPicture::SetGraphic(TGraphic* Value) {
  // The graphic already held returns without a change. SetGraphic(nullptr) on an empty picture
  // still raises OnChange.
  if (Value == FGraphic.get() && Value != nullptr) return;
  std::unique_ptr<TGraphic> copy;
  if (Value) {
    // The picture stores a copy made through CreateNew and Assign, never Value itself, so the
    // caller keeps Value.
    copy.reset(Value->CreateNew());
    copy->Assign(Value);
  }
  Install(copy.release());
  Changed(this);
}

TBitmap* TPicture::Bitmap() {
  // A graphic of another kind, or none, is replaced by an empty TBitmap without raising OnChange,
  // and the old graphic is deleted.
  if (!dynamic_cast<TBitmap*>(FGraphic.get())) Install(new TBitmap());
  return static_cast<TBitmap*>(FGraphic.get());
}

TIcon* TPicture::Icon() {
  if (!dynamic_cast<TIcon*>(FGraphic.get())) Install(new TIcon());
  return static_cast<TIcon*>(FGraphic.get());
}

void TPicture::Assign(TPersistent* Source) {
  if (Source == nullptr) {
    SetGraphic(nullptr);
  } else if (auto* p = dynamic_cast<TPicture*>(Source)) {
    // Another picture's graphic is copied; assigning a picture to itself does nothing.
    if (p != this) SetGraphic(p->Graphic());
  } else if (auto* g = dynamic_cast<TGraphic*>(Source)) {
    SetGraphic(g);
  } else {
    TPersistent::Assign(Source);
  }
}

void TPicture::AssignTo(TPersistent* Dest) {
  // With a graphic held and a TGraphic destination, the destination assigns from the graphic held
  // here.
  if (FGraphic && dynamic_cast<TGraphic*>(Dest)) {
    Dest->Assign(FGraphic.get());
    return;
  }
  TPersistent::AssignTo(Dest);
}

void TPicture::Changed(TObject*) {
  // Unlike TGraphic::Changed, there is no modified flag here; it only forwards.
  if (OnChange) OnChange(this);
}

void TPicture::LoadFromFile(const String& FileName) {
  // The extension is whatever follows the last dot after the last slash. For example,
  // "/tmp/a.b/pic.BMP" gives "BMP", looked up as "bmp". A name with no such dot gives an empty
  // extension, which matches only if an empty one was registered.
  const size_t slash = FileName.find_last_of('/');
  const size_t dot = FileName.find_last_of('.');
  String ext;
  if (dot != String::npos && (slash == String::npos || dot > slash)) ext = FileName.substr(dot + 1);
  TGraphicClass graphicClass = nullptr;
  {
    std::lock_guard<std::mutex> guard(FormatsLock());
    const String key = LowerAscii(ext);
    for (const TFileFormat& f : FileFormats())
      if (f.Extension == key) {
        graphicClass = f.GraphicClass;
        break;
      }
  }
  // The lock is released by now, so the graphic loads outside it.
  if (!graphicClass) throw EInvalidGraphic("Unknown picture file extension (.%s)", {ext});
  std::unique_ptr<TGraphic> graphic(graphicClass());
  // Wired before loading, since Install would wire progress too late to report the load.
  graphic->OnProgress = [this](TObject* Sender, TProgressStage Stage, uint8_t Percent, bool Redraw, const TRect& R,
                               const String& Msg) {
    if (OnProgress) OnProgress(Sender, Stage, Percent, Redraw, R, Msg);
  };
  graphic->LoadFromFile(FileName);
  // Installed only after a successful load, so a failure keeps the current graphic.
  Install(graphic.release());
  Changed(this);
}

void TPicture::SaveToFile(const String& FileName) {
  // An empty picture writes no file.
  if (FGraphic) FGraphic->SaveToFile(FileName);
}
