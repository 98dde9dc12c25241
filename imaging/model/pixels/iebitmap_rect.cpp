// TIEBitmap rectangle operations: clipped copies between bitmaps, moving a
// region, changing width and height, the canvas resize with alignment, and the
// recomputation of Full.
#include <climits>
#include <cstring>
#include <memory>

#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/pixels/iebitrun.h"
#include "platform/rtl/arith.h"
#include "imaging/model/pixels/ieaccessscope.h"

namespace {

// The rectangle of a copy after clipping.
struct TClippedRect {
  int32_t SrcX, SrcY, DstX, DstY, Width, Height;
};

// The clipping of CopyRectTo, in its order, computed in 64 bits so that no
// argument can overflow. False when nothing is left.
bool ClipCopyRect(int32_t SourceWidth, int32_t SourceHeight, int32_t DestWidth, int32_t DestHeight, int64_t SrcX,
                  int64_t SrcY, int64_t DstX, int64_t DstY, int64_t Width, int64_t Height, TClippedRect& R) {
  if (SourceWidth < 1 || SourceHeight < 1 || DestWidth < 1 || DestHeight < 1) return false;
  if (DstX < 0) {
    SrcX -= DstX;
    Width += DstX;
    DstX = 0;
  }
  if (DstY < 0) {
    SrcY -= DstY;
    Height += DstY;
    DstY = 0;
  }
  DstX = Min(DstX, int64_t{DestWidth} - 1);
  DstY = Min(DstY, int64_t{DestHeight} - 1);
  // A negative source coordinate is clamped without moving the destination.
  SrcX = Min(Max(SrcX, int64_t{0}), int64_t{SourceWidth} - 1);
  SrcY = Min(Max(SrcY, int64_t{0}), int64_t{SourceHeight} - 1);
  Width = Min(Min(Width, SourceWidth - SrcX), DestWidth - DstX);
  Height = Min(Min(Height, SourceHeight - SrcY), DestHeight - DstY);
  if (Width < 1 || Height < 1) return false;
  R = TClippedRect{static_cast<int32_t>(SrcX), static_cast<int32_t>(SrcY),  static_cast<int32_t>(DstX),
                   static_cast<int32_t>(DstY), static_cast<int32_t>(Width), static_cast<int32_t>(Height)};
  return true;
}

// Bytes per pixel of the formats copied bytewise; 0 for ie1g and ienull.
size_t BytesPerPixel(TIEPixelFormat Format) {
  const int32_t bits = IEBitsPerPixel(Format);
  return bits >= 8 ? static_cast<size_t>(bits / 8) : 0;
}

bool AllBytes255(const uint8_t* P, size_t Count) {
  size_t i = 0;
  for (; i + 8 <= Count; i += 8) {
    uint64_t v;
    std::memcpy(&v, P + i, 8);
    if (v != ~uint64_t{0}) return false;
  }
  for (; i < Count; ++i)
    if (P[i] != 255) return false;
  return true;
}

// Where the kept part of one side is read in the old image (From) and where it
// lands in the new one (To), by the alignment: 0 keeps the start, 1 centres,
// 2 keeps the end; any other value acts as 0.
void SideOffsets(int32_t Old, int32_t New, int32_t Align, int32_t& From, int32_t& To) {
  From = To = 0;
  const int32_t d = New < Old ? Old - New : New - Old;
  const int32_t shift = Align == 1 ? d / 2 : (Align == 2 ? d : 0);
  (New < Old ? From : To) = shift;
}

}  // namespace

void TIEBitmap::ReleaseCurrentRow() {
  if (FLocation == TIELocation::ieFile && FCurrentRow) {
    void* current = FCurrentRow;
    FCurrentRow = nullptr;
    FFileBuffer->Unmap(current);
  }
}

// ---- Copies ------------------------------------------------------------------------

void TIEBitmap::CopyRectTo(TIEBitmap* Dest, int32_t SrcX, int32_t SrcY, int32_t DstX, int32_t DstY, int32_t RectWidth,
                           int32_t RectHeight) {
  if (!Dest || IsEmpty() || Dest->IsEmpty()) return;
  const TIEPixelFormat sf = FPixelFormat, df = Dest->FPixelFormat;
  const bool bits = sf == TIEPixelFormat::ie1g && df == TIEPixelFormat::ie1g;
  const bool bitsToRGB = sf == TIEPixelFormat::ie1g && df == TIEPixelFormat::ie24RGB;
  const size_t pixelBytes = sf == df ? BytesPerPixel(sf) : 0;
  if (!bits && !bitsToRGB && pixelBytes == 0) return;
  TClippedRect r;
  if (!ClipCopyRect(FWidth, FHeight, Dest->FWidth, Dest->FHeight, SrcX, SrcY, DstX, DstY, RectWidth, RectHeight, r))
    return;

  TIERowPair rows(this, Dest);
  const size_t count = pixelBytes * static_cast<size_t>(r.Width);
  for (int32_t i = 0; i < r.Height; ++i) {
    rows.Fetch(r.SrcY + i, r.DstY + i);
    if (bits) {
      CopyBitRun(rows.Dest, rows.Source, r.DstX, FRowLen, r.Width, r.SrcX);
    } else if (bitsToRGB) {
      auto* d = reinterpret_cast<TRGB*>(rows.Dest) + r.DstX;
      for (int32_t x = 0; x < r.Width; ++x) {
        const uint8_t v = GetBit(rows.Source, r.SrcX + x) ? 255 : 0;
        d[x] = TRGB{v, v, v};
      }
    } else {
      // memmove: a bitmap copied onto itself in memory may overlap its row.
      std::memmove(rows.Dest + pixelBytes * static_cast<size_t>(r.DstX),
                   rows.Source + pixelBytes * static_cast<size_t>(r.SrcX), count);
    }
  }
  Dest->ReleaseCurrentRow();
}

void TIEBitmap::MergeAlphaRectTo(TIEBitmap* Dest, int32_t SrcX, int32_t SrcY, int32_t DstX, int32_t DstY,
                                 int32_t RectWidth, int32_t RectHeight) {
  if (!Dest) return;
  TIEBitmap* sa = AlphaChannel();
  TIEBitmap* da = Dest->AlphaChannel();
  // An alpha channel has none of its own.
  if (!sa || !da) return;
  if (sa->FPixelFormat != TIEPixelFormat::ie8g || da->FPixelFormat != TIEPixelFormat::ie8g) return;
  if (sa->IsEmpty() || da->IsEmpty()) return;
  TClippedRect r;
  if (!ClipCopyRect(sa->FWidth, sa->FHeight, da->FWidth, da->FHeight, SrcX, SrcY, DstX, DstY, RectWidth, RectHeight, r))
    return;
  TIERowPair rows(sa, da);
  for (int32_t i = 0; i < r.Height; ++i) {
    rows.Fetch(r.SrcY + i, r.DstY + i);
    const uint8_t* s = rows.Source + r.SrcX;
    uint8_t* d = rows.Dest + r.DstX;
    for (int32_t x = 0; x < r.Width; ++x)
      if (s[x] > d[x]) d[x] = s[x];
  }
  da->ReleaseCurrentRow();
}

void TIEBitmap::MoveRegion(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t DstX, int32_t DstY,
                           double FillValue) {
  // Sides beyond 32 bits are refused by Allocate as too large.
  auto side = [](int32_t A, int32_t B) { return static_cast<int32_t>(Min(int64_t{B} - A + 1, int64_t{INT32_MAX})); };
  TIEBitmap region;
  region.Allocate(side(X1, X2), side(Y1, Y2), FPixelFormat);
  CopyRectTo(&region, X1, Y1, 0, 0, region.Width(), region.Height());
  FillRect(X1, Y1, X2, Y2, FillValue);
  region.CopyRectTo(this, 0, 0, DstX, DstY, region.Width(), region.Height());
}

// ---- Width and height --------------------------------------------------------------

std::unique_ptr<TIEBitmap> TIEBitmap::ResizedCopy(int32_t NewWidth, int32_t NewHeight, double FillValue, int32_t HAlign,
                                                  int32_t VAlign) {
  auto next = std::make_unique<TIEBitmap>();
  next->FLocation = FLocation == TIELocation::ieTBitmap ? TIELocation::ieMemory : FLocation;
  next->FMemoryThreshold = FMemoryThreshold;
  next->FRowAlignment = FRowAlignment;
  next->FIsAlphaChannel = FIsAlphaChannel;
  next->FBWConversion = FBWConversion;
  next->Allocate(NewWidth, NewHeight, FPixelFormat);
  for (int32_t i = 0; i < next->FPaletteLength; ++i) GetPaletteColor(i, next->FPalette[static_cast<size_t>(i)]);
  if (next->IsEmpty()) return next;
  int32_t sx, dx, sy, dy;
  SideOffsets(FWidth, NewWidth, HAlign, sx, dx);
  SideOffsets(FHeight, NewHeight, VAlign, sy, dy);
  const int32_t w = Max(Min(FWidth, NewWidth), 0), h = Max(Min(FHeight, NewHeight), 0);
  // The area the old image does not cover, in up to four bands.
  if (dy > 0) next->FillRect(0, 0, NewWidth - 1, dy - 1, FillValue);
  if (dy + h < NewHeight) next->FillRect(0, dy + h, NewWidth - 1, NewHeight - 1, FillValue);
  if (h > 0 && dx > 0) next->FillRect(0, dy, dx - 1, dy + h - 1, FillValue);
  if (h > 0 && dx + w < NewWidth) next->FillRect(dx + w, dy, NewWidth - 1, dy + h - 1, FillValue);
  FreeRowBuffers();  // rows still held in buffers reach the file first
  CopyRectTo(next.get(), sx, sy, dx, dy, w, h);
  next->FreeRowBuffers();
  return next;
}

void TIEBitmap::ChangeSize(int32_t NewWidth, int32_t NewHeight, double FillValue, double AlphaFillValue, int32_t HAlign,
                           int32_t VAlign) {
  // Everything new is made first: a size that cannot be had raises here and
  // leaves the image, its alpha channel and its platform bitmap as they were.
  std::unique_ptr<TIEBitmap> next = ResizedCopy(NewWidth, NewHeight, FillValue, HAlign, VAlign);
  std::unique_ptr<TIEBitmap> alpha;
  if (FAlphaChannel) {
    TIEBitmap* a = FAlphaChannel.get();
    // A side that does not change keeps the channel's own length.
    alpha = a->ResizedCopy(NewWidth == FWidth ? a->FWidth : NewWidth, NewHeight == FHeight ? a->FHeight : NewHeight,
                           AlphaFillValue, HAlign, VAlign);
  }
  if (FLocation == TIELocation::ieTBitmap) {
    // The platform bitmap takes its new size in one step (it keeps its
    // handle, which a caller may hold) and then the pixels.
    SetTBitmapSize(NewWidth, NewHeight);
    CopyPixelsFrom(next.get());
  } else {
    next->MoveTo(this);
  }
  FAlphaChannel = std::move(alpha);
  FFull = false;
}

void TIEBitmap::SetWidth(int32_t NewWidth) {
  SyncTBitmapShape();
  if (NewWidth == FWidth) return;
  ChangeSize(NewWidth, FHeight, 0, 0, 0, 0);
}

void TIEBitmap::SetHeight(int32_t NewHeight) {
  SyncTBitmapShape();
  if (NewHeight == FHeight) return;
  ChangeSize(FWidth, NewHeight, 0, 0, 0, 0);
}

void TIEBitmap::Resize(int32_t NewWidth, int32_t NewHeight, double FillValue, double AlphaFillValue, int32_t HAlign,
                       int32_t VAlign) {
  SyncTBitmapShape();
  if (NewWidth == FWidth && NewHeight == FHeight) return;
  ChangeSize(NewWidth, NewHeight, FillValue, AlphaFillValue, HAlign, VAlign);
}

// ---- Full --------------------------------------------------------------------------

void TIEBitmap::SyncFull() {
  if (IsEmpty()) {
    FFull = true;  // no pixel below the maximum
    return;
  }
  if (FLocation == TIELocation::ieMemory) {
    FFull = AllBytes255(FMemory, static_cast<size_t>(FRowLen) * static_cast<size_t>(FHeight));
    return;
  }
  TIEAccessScope readOnly(this, kIEReadOnly);
  bool full = true;
  for (int32_t y = 0; y < FHeight && full; ++y)
    full = AllBytes255(static_cast<const uint8_t*>(ScanLine(y)), static_cast<size_t>(FRowLen));
  FFull = full;
}
