// GIF loading with frame composition: frame GIFImageIndex is shown as a
// viewer shows it, drawn over the frames before it on the logical screen.
// The composition is kept from one load to the next, so that the pages of
// one stream read in order decode each frame once.
#include <algorithm>
#include <limits>
#include <memory>

#include "imaging/io/codecs/gif/iegif.h"
#include "imaging/io/contract/iecodec.h"
#include "imaging/io/contract/ielzwhooks.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/model/containers/iemask.h"
#include "imaging/model/pixels/ierender.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/streams.h"

namespace {

TColor RGBToColor(const TRGB& C) { return static_cast<TColor>(C.r | C.g << 8 | C.b << 16); }

// The logical screen is composed whatever the file's size (a few bytes may
// set a large screen of background), up to what a picture may hold.
bool ScreenHeld(int64_t Width, int64_t Height) {
  return Width > 0 && Height > 0 && IEBitmapRowLen(Width, 24, 32) * Height <= IEMaxImageBytes;
}

// What is remembered of the frame drawn last.
struct TPrevious {
  int32_t X = 0, Y = 0, W = 0, H = 0;
  uint8_t Disposal = 0;
};

// What a frame to be undone ("restore to previous") covers of the canvas,
// pixels and alpha, kept to be put back before the next frame.
class TUnderFrame {
 public:
  void Keep(TIEBitmap& Canvas, int32_t X, int32_t Y, int32_t W, int32_t H) {
    FX = X;
    FY = Y;
    const int32_t w = std::min(W, Canvas.Width() - X), h = std::min(H, Canvas.Height() - Y);
    FHeld = w > 0 && h > 0;
    if (!FHeld) return;
    FPixels.Allocate(w, h, TIEPixelFormat::ie24RGB);
    Canvas.CopyRectTo(&FPixels, X, Y, 0, 0, w, h);
    Canvas.AlphaChannel()->CopyRectTo(FPixels.AlphaChannel(), X, Y, 0, 0, w, h);
  }
  void PutBack(TIEBitmap& Canvas) {
    if (!FHeld) return;
    FPixels.CopyRectTo(&Canvas, 0, 0, FX, FY, FPixels.Width(), FPixels.Height());
    FPixels.AlphaChannel()->CopyRectTo(Canvas.AlphaChannel(), 0, 0, FX, FY, FPixels.Width(), FPixels.Height());
    Canvas.AlphaChannel()->SetFull(false);
    FHeld = false;
  }

 private:
  TIEBitmap FPixels;
  int32_t FX = 0, FY = 0;
  bool FHeld = false;
};

// What a composition is tied to: the stream's bytes (by their serial; 0 for
// a stream that cannot name them, whose composition is never kept), where
// the GIF begins in them, and the settings that change what a frame
// decodes to.
struct TGIFKey {
  uint64_t Serial = 0;
  int64_t Start = 0;
  TIEGIFLZWDecoderFunc Decoder = nullptr;
  bool Native = false;
  bool operator==(const TGIFKey&) const = default;
};

}  // namespace

// The frames of one GIF composed so far: the canvas after the last of them,
// what that frame leaves to be undone, and where the walk through the
// stream stands.
class TGIFPages {
 public:
  explicit TGIFPages(const TGIFKey& AKey) : Key(AKey) {
    Canvas.SetMemoryThreshold(std::numeric_limits<int32_t>::max());
    Canvas.SetLocation(TIELocation::ieMemory);  // drawn into row by row
  }

  // True when the frames composed so far come before Wanted's (the last
  // frame for an index out of range): its load goes on from them.
  bool Serves(const TGIFKey& AKey, int32_t Wanted) const {
    const int32_t last = Wanted < 0 || Wanted >= Count ? Count - 1 : Wanted;
    return AKey.Serial != 0 && AKey == Key && Count > 1 && Walk.Frames > 0 && Walk.Frames <= last;
  }

  // Counts the frames (their comments into Params) and starts the walk
  // before the first; false with the abort flag set for a stream that is no
  // GIF or holds no frame.
  bool Start(TStream* Stream, TIOParamsVals& Params, TIECodecProgress& Progress) {
    TIEGIFWalk count;
    End = Key.Start;
    if (!IEGIFWalkStart(Stream, count, Params, Progress)) return false;
    Walk = count;
    Walk.KeepComments = false;
    std::unique_ptr<TIEMask> none;
    while (IEGIFWalkFrame(Stream, count, TIEGIFFrameRead::frSkip, nullptr, Params, Progress, none, true)) {
    }
    Count = count.Frames;
    Cut = count.Cut;
    End = Stream->Position();
    Comments.Assign(&Params.GIFComments);
    if (Count == 0) IEGIFNoFrame(count, Params, Progress);
    return !IEAborting(Progress);
  }

  // What the frames composed so far put into a fresh record.
  void Resume(TIOParamsVals& Params) {
    IEGIFPutHeader(Walk, Params);
    Params.GIFComments.Assign(&Comments);
    Params.LoadDamage = Damage;
  }

  // Draws the next frame over the canvas, after what the frame before it
  // leaves; false, saying so, when the logical screen is too large to hold.
  bool Draw(TIEBitmap& Frame, TIOParamsVals& Params, TIECodecProgress& Progress) {
    const int32_t fw = Frame.Width(), fh = Frame.Height();
    const int32_t sw = std::max(Params.GIFScreenWidth, fw);
    const int32_t sh = std::max(Params.GIFScreenHeight, fh);
    const TColor background = RGBToColor(Params.GIFBackground);
    Dispose(background);
    const auto refused = [&](int64_t W, int64_t H) {
      if (ScreenHeld(W, H)) return false;
      IETooLarge(Params, Progress, "GIF", W, H);
      return true;
    };
    if (Canvas.IsEmpty()) {
      if (refused(sw, sh)) return false;
      Canvas.Allocate(sw, sh, TIEPixelFormat::ie24RGB);
      Canvas.Fill(background);
      Canvas.AlphaChannel()->Fill(0);
    }
    if (Canvas.PixelFormat() != TIEPixelFormat::ie24RGB) Canvas.SetPixelFormat(TIEPixelFormat::ie24RGB);
    if (Canvas.Width() < sw || Canvas.Height() < sh) {
      // Grown, never cut: a side already larger keeps what it holds.
      const int32_t nw = std::max(Canvas.Width(), sw), nh = std::max(Canvas.Height(), sh);
      if (refused(nw, nh)) return false;
      Canvas.Resize(nw, nh, background, 255, 0, 0);
    }
    if (Params.GIFDisposal == 3) FUnder.Keep(Canvas, Params.GIFXPos, Params.GIFYPos, fw, fh);
    // Transparent frame pixels leave the canvas as it was.
    TIEDestRowTable rows;
    TIEIndexTable columns, sourceRows;
    RenderToTIEBitmap(&Frame, &Canvas, rows, columns, sourceRows, nullptr, Params.GIFXPos, Params.GIFYPos, fw, fh, 0, 0,
                      fw, fh, true, false, 255, true, 0);
    Frame.MergeAlphaRectTo(&Canvas, 0, 0, Params.GIFXPos, Params.GIFYPos, fw, fh);
    Canvas.AlphaChannel()->SetFull(false);
    FPrevious = TPrevious{Params.GIFXPos, Params.GIFYPos, fw, fh, Params.GIFDisposal};
    return true;
  }

  const TGIFKey Key;
  TIEGIFWalk Walk;  // after the frames composed
  int32_t Count = 0;
  bool Cut = false;
  int64_t End = 0;  // where the count left the stream
  TStringList Comments;
  TIELoadDamage Damage = TIELoadDamage::ldNone;
  TIEBitmap Canvas;
  TIEPixelFormat LastFormat = TIEPixelFormat::ienull;  // of the frame composed last

 private:
  // What the frame drawn last leaves: its area as the background,
  // transparent, or as it was before it.
  void Dispose(TColor Background) {
    if (FPrevious.Disposal == 2 && !Canvas.IsEmpty()) {
      const int32_t x2 = FPrevious.X + FPrevious.W - 1, y2 = FPrevious.Y + FPrevious.H - 1;
      Canvas.FillRect(FPrevious.X, FPrevious.Y, x2, y2, Background);
      Canvas.AlphaChannel()->FillRect(FPrevious.X, FPrevious.Y, x2, y2, 0);
    }
    if (FPrevious.Disposal == 3) FUnder.PutBack(Canvas);
  }

  TPrevious FPrevious;
  TUnderFrame FUnder;
};

int32_t TImgIO::ReadGIF(TStream* Stream, const String& FileName) {
  int32_t frameCount = 0;
  AbortFlag = false;
  Framed([&] {
    if (!PrepareBitmap({})) return;
    FParams->ResetMetadata();
    std::unique_ptr<TFileStream> file;
    Stream = OpenInFrame(Stream, FileName, file);
    TIECodecProgress full = MakeProgress();
    FIEBitmap->RemoveAlphaChannel();
    const int32_t wanted = FParams->GIFImageIndex;
    // Only a load of the first frame reports the reader's progress; the
    // others report once per frame.
    TIECodecProgress quiet;
    quiet.AbortFlag = &AbortFlag;
    TIECodecProgress& progress = wanted < 1 ? full : quiet;

    const TIEGIFLZWDecoderFunc decoder =
        FParams->GIFLZWDecoder != nullptr ? FParams->GIFLZWDecoder : IEGIFLZWDecoderHook;
    const TGIFKey key{Stream->ContentSerial(), Stream->Position(), decoder, FParams->NativePixelFormat};
    // Taken while it works: a load that fails keeps none.
    std::shared_ptr<TGIFPages> pages = std::move(FGIFPages);
    if (pages && pages->Serves(key, wanted)) {
      pages->Resume(*FParams);
    } else {
      pages = std::make_shared<TGIFPages>(key);
      pages->Start(Stream, *FParams, progress);
    }
    frameCount = pages->Count;
    // Going on from the frames composed before, the canvas is the page
    // before until the next frame is drawn.
    TIEBitmap* result = pages->Walk.Frames > 0 ? &pages->Canvas : nullptr;
    std::unique_ptr<TIEBitmap> single;  // the result when there is one frame
    for (int32_t i = pages->Walk.Frames; !AbortFlag && i < frameCount; ++i) {
      auto frame = std::make_unique<TIEBitmap>();
      std::unique_ptr<TIEMask> mask;
      IEDoProgress(progress, 0);
      const bool read =
          IEGIFWalkFrame(Stream, pages->Walk, TIEGIFFrameRead::frDecode, frame.get(), *FParams, progress, mask, false);
      FParams->GIFTransparent = false;
      DefaultDpiIfMissing();
      // A failed frame is not drawn: the result of the last complete one
      // stays.
      if (!read) AbortFlag = true;
      if (AbortFlag) break;
      IEDoProgress(progress, 100);
      if (mask) frame->AlphaChannel()->CopyFromMask(mask.get());
      const TIEPixelFormat format = frame->PixelFormat();
      if (frameCount > 1) {
        if (!pages->Draw(*frame, *FParams, progress)) {
          AbortFlag = true;
          break;
        }
        result = &pages->Canvas;
      } else {
        single = std::move(frame);
        result = single.get();
      }
      pages->LastFormat = format;
      if (OnProgress) IEDoProgress(OnProgress, this, Trunc(i * (100.0 / frameCount)));
      if (i == wanted) break;
    }

    if (result && frameCount > 0) {
      FIEBitmap->Assign(result);
      // A composed picture is in colour: made black and white again, as a
      // frame with a two-colour table would have it, it would be thresholded.
      if (!(result == &pages->Canvas && pages->LastFormat == TIEPixelFormat::ie1g))
        FIEBitmap->SetPixelFormat(pages->LastFormat);
    }
    FParams->SetImageCount(frameCount);
    if (pages->Cut) FParams->LoadPagesMissing = true;
    pages->Damage = FParams->LoadDamage;
    // Kept for the next page; the last one has none.
    if (!AbortFlag && key.Serial != 0 && frameCount > 1 && pages->Walk.Frames < frameCount) FGIFPages = pages;
    Stream->SetPosition(pages->End);
    FParams->SetImageIndex(wanted);
    if (AutoAdjustDPI) AdjustDPI();
    SetBackground(FParams->GIFTransparent ? RGBToColor(FParams->GIFTransparentColor)
                                          : RGBToColor(FParams->GIFBackground));
    FParams->FileType = fcGIF;
    FParams->FileName = FileName;
    UpdateAttached();
  });
  return frameCount;
}
