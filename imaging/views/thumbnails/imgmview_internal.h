// Shared by the sources of the thumbnail view (not part of its interface).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "imaging/io/core/ieimgio.h"
#include "imaging/model/containers/ieresample.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/pixels/iedefs.h"
#include "imaging/views/thumbnails/imgmview.h"
#include "platform/rtl/components.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/threads.h"

// Holds the process-wide thumbnail lock for its scope.
class TThumbLock {
 public:
  TThumbLock() { IEThumbnailLock().Enter(); }
  ~TThumbLock() { IEThumbnailLock().Leave(); }
  TThumbLock(const TThumbLock&) = delete;
  TThumbLock& operator=(const TThumbLock&) = delete;
};

// Sets a flag of Owner to Value now and puts its old value back when the
// scope is left, unless a handler freed the owner in between.
[[nodiscard]] inline auto OwnFlagScope(TComponent* Owner, bool& Flag, bool Value = true) {
  const bool old = std::exchange(Flag, Value);
  return ScopeExit([self = TComponentRef<TComponent>(Owner), &Flag, old] {
    if (self) Flag = old;
  });
}

// The fit of W x H into CellW x CellH, each side at least 1; the cell itself
// for an image with a zero side.
void IEThumbnailFit(int32_t W, int32_t H, int32_t CellW, int32_t CellH, int32_t& OutW, int32_t& OutH);
// A new ie24RGB bitmap of W x H from Source (which is not changed): 1-bit
// sources averaged, 24-bit ones through Filter (nearest for rfNone), others
// nearest; the alpha channel resampled alike, keeping its Full flag.
std::unique_ptr<TIEBitmap> IEMakeThumbnail(TIEBitmap* Source, int32_t W, int32_t H, TResampleFilter Filter);
// The picture list keeps only these formats.
inline bool IEStorableFormat(const TIEBitmap* Bitmap) {
  return Bitmap->PixelFormat() == TIEPixelFormat::ie1g || Bitmap->PixelFormat() == TIEPixelFormat::ie24RGB;
}

// One background load: an I/O component without owner working on its own
// picture. Its Tag holds the image index, -1 once stored, -2 once cancelled
// (written under the thumbnail lock only).
struct TImgMView::TLoader {
  std::unique_ptr<TIEBitmap> Picture;
  // Made on the worker from Picture when the view keeps thumbnails.
  std::unique_ptr<TIEBitmap> Thumb;
  // Declared after the pictures so that it goes first: its destructor waits
  // for the worker that still writes into Picture.
  std::unique_ptr<TImgIO> IO;
  uint64_t Serial = 0;
  String FileName;
  bool MakeThumb = false;
  int32_t ThumbW = 0, ThumbH = 0;
  TResampleFilter Filter = TResampleFilter::rfFastLinear;
  HWND Window = nullptr;
  // Set once the finish handler ran (or the starter finished the loader
  // itself); after that only the main thread touches Picture and Thumb.
  std::atomic<bool> Finished{false};
  // Set (under the lock) while the main thread draws its placeholder without
  // the lock: the starter neither cancels nor frees it meanwhile.
  bool Held = false;
};

// Dispatches queued loads to the pool: one thread per view, waiting on the
// view's wake event while there is nothing to start.
class TImgMView::TStarter : public TThread {
 public:
  explicit TStarter(TImgMView* AView) : TThread(true), FView(AView) {}
  ~TStarter() override;

 protected:
  void Execute() override;

 private:
  TImgMView* FView;
};
