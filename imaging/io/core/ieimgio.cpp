/*
 * Loads and saves images for TImgIO by choosing, per file type or extension, either a built-in
 * method from the IEFormatMethods table or a read/write procedure registered at run time. Every
 * operation works on FIEBitmap, which is either owned, the attached view's bitmap, or an owned
 * wrapper around a platform bitmap; the attach setters keep that pointer, its ownership flag and
 * the view listener consistent. Public calls pass through AsyncGate, which can hand the same call
 * (the reissue) to a worker thread. A background load into an attached view reads into a private
 * TViewLoad picture, and TakeViewLoad gives it to the view on the main thread. The frame helpers
 * share one order: prepare the bitmap, open the stream with AbortFlag raised, read or write, then
 * finish the parameters and update the view.
 */
#include "imaging/io/core/ieimgio.h"

#include <atomic>
#include <utility>
#include <vector>

#include "imaging/io/contract/iecodec.h"
#include "imaging/io/core/iedetect.h"
#include "imaging/model/containers/ielists.h"
#include "imaging/model/containers/iemask.h"
#include "imaging/model/containers/ieresample.h"
#include "platform/gui/canvas.h"
#include "platform/gui/graphics.h"
#include "platform/gui/windows.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/files.h"
#include "platform/rtl/safewriter.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/rtl/scopeguard.h"

// Set from outside; when it is empty or returns no dialog, DoPreviews returns false.
TIEPreviewsDialogFactory IEPreviewsDialogFactory;

// A background load into the attached view: the picture the worker reads
// into, and the view's own, which it takes at the end.
struct TImgIO::TViewLoad {
  // The bitmap FIEBitmap pointed at before the load. TakeViewLoad and DropViewLoad point FIEBitmap
  // back at it.
  TIEBitmap* Shown = nullptr;
  // FIEBitmap points here while the worker runs, so the view's own bitmap stays unchanged until
  // the hand-over.
  TIEBitmap Picture;
  // What the view is told with the picture, in the order the load asked.
  std::vector<std::function<void(TIEView*)>> ViewCalls;
  // Set only when the reissued call returned without raising and AbortFlag stayed low. Only then
  // does TakeViewLoad copy the picture into the view.
  bool Loaded = false;
  // Written by the worker's end guard and read on the main thread, hence atomic.
  std::atomic<bool> Ended{false};
};

// ---- Owned settings ----------------------------------------------------------------------

TIETWainParams::TIETWainParams(bool MultiImageOwner) : FMultiImageOwner(MultiImageOwner) { Reset(); }

void TIETWainParams::Reset() {
  Capabilities.clear();
  for (auto& list : RealLists) list.clear();
  for (auto& list : IntLists) list.clear();
  Gamma = 2.2;
  // A multi-image owner starts with multiple acquisition, auto feed and the feeder on; any other
  // owner starts with all three off.
  AcquireMultiple = AutoFeed = FeederEnabled = FMultiImageOwner;
  ShowSettings = ProgressIndicators = BufferedTransfer = true;
  for (auto& text : Texts) text.clear();
}

// ---- Dispatch tables ----------------------------------------------------------------------

TIEFormatMethods& IEFormatMethods(int32_t FileType) {
  // One slot per code up to fcRAW, plus a shared slot at fcRAW + 1 for codes outside
  // fcTIFF..fcRAW.
  static TIEFormatMethods table[fcRAW + 2];
  if (FileType < fcTIFF || FileType > fcRAW) {
    // The shared slot is reset on every out-of-range call, so anything stored through an earlier
    // returned reference is gone.
    table[fcRAW + 1] = TIEFormatMethods();  // the shared slot stays empty
    return table[fcRAW + 1];
  }
  return table[FileType];
}

TIEImgIOExtensions& IEImgIOExtensions() {
  static TIEImgIOExtensions hooks;
  return hooks;
}

namespace {

// SaveToFile's own extension list (independent of the registry's rows: TGA
// takes ".win" here, the registry lists "PIX").
struct TSaveExtension {
  const char* Ext;
  int32_t FileType;
};
// Scanned in order by exact comparison, so the extension must already be lowercase and include its
// dot.
constexpr TSaveExtension SaveExtensions[] = {
    {".jpg", fcJPEG},  {".jpeg", fcJPEG}, {".jpe", fcJPEG},  {".jp2", fcJP2}, {".j2k", fcJ2K},  {".jpc", fcJ2K},
    {".j2c", fcJ2K},   {".pcx", fcPCX},   {".dcx", fcDCX},   {".gif", fcGIF}, {".tif", fcTIFF}, {".tiff", fcTIFF},
    {".fax", fcTIFF},  {".g3f", fcTIFF},  {".g3n", fcTIFF},  {".png", fcPNG}, {".bmp", fcBMP},  {".dib", fcBMP},
    {".rle", fcBMP},   {".tga", fcTGA},   {".targa", fcTGA}, {".vda", fcTGA}, {".icb", fcTGA},  {".vst", fcTGA},
    {".win", fcTGA},   {".pxm", fcPXM},   {".pbm", fcPXM},   {".pgm", fcPXM}, {".ppm", fcPXM},  {".ico", fcICO},
    {".wbmp", fcWBMP}, {".ps", fcPS},     {".eps", fcPS},    {".pdf", fcPDF},
};

int32_t SaveCodeOfExtension(const String& LowerExt) {
  for (const TSaveExtension& e : SaveExtensions)
    if (LowerExt == e.Ext) return e.FileType;
  return fcNone;
}

// These codes are saved to a stream only through their SaveStream method, never through a registry
// row.
bool HasStreamSaver(int32_t FileType) {
  switch (FileType) {
    case fcTIFF:
    case fcGIF:
    case fcJPEG:
    case fcPCX:
    case fcBMP:
    case fcICO:
    case fcPNG:
    case fcTGA:
    case fcPXM:
    case fcJP2:
    case fcJ2K:
    case fcWBMP:
    case fcPS:
    case fcPDF:
    case fcDCX: return true;
    default: return false;
  }
}

// Built-in codes that go the registry's way in LoadFromFile (no file
// loader of their own).
bool BuiltinWithoutFileLoader(int32_t FileType) { return FileType == fcAVI || FileType == fcPS || FileType == fcPDF; }

// The built-in rows' procedures only mark availability (they do nothing):
// only a row registered at run time has procedures worth calling.
TIEReadProc UsableReadProc(const TIEFormatRecord& Row) { return Row.Internal ? nullptr : Row.ReadProc; }
TIEWriteProc UsableWriteProc(const TIEFormatRecord& Row) { return Row.Internal ? nullptr : Row.WriteProc; }

// Run-time writers get either 24-bit RGB or 1-bit gray; any other format is converted in place on
// the caller's bitmap.
void ConvertForCustomWriter(TIEBitmap* Bitmap) {
  const TIEPixelFormat f = Bitmap->PixelFormat();
  if (f != TIEPixelFormat::ie24RGB && f != TIEPixelFormat::ie1g) Bitmap->ConvertFormat(TIEPixelFormat::ie24RGB);
}

// The square-pixel decision shared by AdjustDPI and IEAdjustDPIBitmap: the
// new size by the record's size and resolutions; false when nothing changes.
bool SquarePixelSize(const TIOParamsVals& P, int32_t& NewW, int32_t& NewH, bool& KeepX) {
  // Uses the record's Width and Height, not the bitmap's. Example: 300×200 at DpiX 100, DpiY 200;
  // since h < w, NewH = Trunc(200 / 200 × 100) = 100 and DpiY becomes 100.
  const int32_t w = P.Width, h = P.Height;
  if (h < w) {
    NewW = w;
    NewH = static_cast<int32_t>(Trunc(static_cast<double>(h) / P.DpiY * P.DpiX));
    KeepX = true;  // DpiY := DpiX
  } else {
    NewW = static_cast<int32_t>(Trunc(static_cast<double>(w) / P.DpiX * P.DpiY));
    NewH = h;
    KeepX = false;  // DpiX := DpiY
  }
  // A record without a size gives nothing to resample to: keep the image.
  return NewW > 0 && NewH > 0;
}

// A filtered result is always 24-bit RGB; an unfiltered one keeps the source format. The caller
// owns the returned bitmap.
std::unique_ptr<TIEBitmap> ResampleTo(TIEBitmap* Source, int32_t W, int32_t H, bool Filtered) {
  auto out = std::make_unique<TIEBitmap>();
  if (Filtered) {
    out->Allocate(W, H, TIEPixelFormat::ie24RGB);
    ResampleFastLinear(Source, out.get());
  } else {
    out->Allocate(W, H, Source->PixelFormat());
    StretchNearest(Source, out.get());
  }
  return out;
}

}  // namespace

// ---- Construction -----------------------------------------------------------------------

TImgIO::TImgIO(TComponent* AOwner) : TComponent(AOwner), FThreads([this] { AbortFlag = true; }) {
  // Starts with an owned, empty bitmap and no view listener (-1). The thread list's constructor
  // hook raises AbortFlag.
  IEInitImageIO();
  FIEBitmap = new TIEBitmap();
  FIEBitmapOwned = true;
  FListenerHandle = -1;
  FParams = std::make_unique<TIOParamsVals>(this);
  FTWainParams = std::make_unique<TIETWainParams>(false);
  FPreviewFont = std::make_unique<TFont>();
  FPrintPreviewParams = std::make_unique<TIOPrintPreviewParams>();
}

TImgIO::~TImgIO() {
  // Workers are stopped before anything they might read is closed or freed.
  StopWorkers();
  DestroyComponents();  // forms of the options dialog still waiting for release
  CloseMediaFile();
  CloseAVIFile();
  ClosePSFile();
  ClosePDFFile();
  RemoveViewListener();
  FParams.reset();
  FTWainParams.reset();
  FPrintPreviewParams.reset();
  FPreviewFont.reset();
  FreeOwnBitmap();
  WIAParams.reset();
  DShowParams.reset();
}

// DropViewLoad then discards an unfinished background load, so its picture never reaches the view.
void TImgIO::StopWorkers() {
  // A download can take minutes; the flag is raised only while no save
  // runs, which it would stop with its file unwritten.
  FThreads.Wait([this] { AbortFlag = true; }, true);
  DropViewLoad();
}

// Closes an open AVI file and releases it; with none open, nothing happens. The three functions
// below do the same for media, PS and PDF.
void TImgIO::CloseAVIFile() {
  if (AVIFile) AVIFile->Close();
  AVIFile.reset();
}
void TImgIO::CloseMediaFile() {
  if (MediaFile) MediaFile->Close();
  MediaFile.reset();
}
void TImgIO::ClosePSFile() {
  if (PSDocument) PSDocument->Close();
  PSDocument.reset();
}
void TImgIO::ClosePDFFile() {
  if (PDFDocument) PDFDocument->Close();
  PDFDocument.reset();
}

// ---- Small operations ---------------------------------------------------------------------

void TImgIO::DoFinishWork() {
  // The finish event always comes after a final progress of 100.
  if (OnProgress) OnProgress(this, 100);
  if (OnFinishWork) OnFinishWork(this);
}

// Returns false once AbortFlag is raised, so a caller's loop can stop.
bool TImgIO::DoProgress(int32_t Percent) {
  IEDoProgress(OnProgress, this, Percent);
  return !AbortFlag;
}

// The codec reads AbortFlag through the pointer. On the main thread the event is wrapped so that
// the handler freeing this component is noticed.
TIECodecProgress TImgIO::MakeProgress() {
  TIECodecProgress p;
  p.Event = OnProgress;
  // A synchronous operation's handler may free this component (or its
  // owner): the codec hears it and stops without reading the flag.
  if (OnProgress && !InWorkerThread())
    p.Event = [self = TComponentRef<TImgIO>(this), event = OnProgress](TObject* Sender, int32_t Per) {
      event(Sender, Per);
      if (!self) IEProgressCallerFreed();
    };
  p.Sender = this;
  p.AbortFlag = &AbortFlag;
  return p;
}

// Copies parameters from another TImgIO or from a parameters record; any other source is ignored.
void TImgIO::AssignParams(TObject* Source) {
  if (auto* io = dynamic_cast<TImgIO*>(Source))
    FParams->Assign(io->FParams.get());
  else if (auto* params = dynamic_cast<TIOParamsVals*>(Source))
    AssignParams(params);
}

void TImgIO::AssignParams(const TIOParamsVals* Source) {
  if (Source != nullptr) FParams->Assign(Source);
}

// Also stored, so a bitmap created later (SetAttachedImg(nullptr)) gets the same conversion.
void TImgIO::SetMonoConversion(uint8_t Value) {
  if (FIEBitmap) FIEBitmap->SetBWConversion(Value);
  FMonoConversion = Value;
}

void TImgIO::SetPreviewFont(TFont* Value) {
  if (Value) FPreviewFont->Assign(Value);
}

// FAsyncBackground is the background AsyncGate captured before starting the worker.
TColor TImgIO::GetBackground() const {
  if (!FAttachedImg) return FOwnBackground;
  // A worker never asks the view, which may be going away meanwhile.
  return FThreads.InWorkerThread() ? FAsyncBackground : FAttachedImg->Background();
}

// Ignored while a view is attached: the view's background is the one reported.
void TImgIO::SetBackground(TColor Value) {
  if (!FAttachedImg) FOwnBackground = Value;
}

// A bitmap stored as a platform bitmap gives that bitmap; otherwise FBitmap, which may be null.
TBitmap* TImgIO::GetPlatformBitmap() {
  if (FIEBitmap && FIEBitmap->Location() == TIELocation::ieTBitmap) return FIEBitmap->GetTBitmap();
  return FBitmap;
}

TIEView* TImgIO::GetAttachedView() {
  // A worker never calls the view: the frame hands the final resolution to
  // the main thread instead.
  if (FAttachedImg && InWorkerThread()) return nullptr;
  return FAttachedImg;
}

void TImgIO::DoAcquireBitmap(TIEBitmap* ABitmap, bool& Handled) {
  if (OnAcquireBitmap) OnAcquireBitmap(this, ABitmap, Handled);
}

// ParamsOut is left as it was when the bitmap is not ready or a handler took the bitmap.
void TImgIO::AcquiredBitmap(TIEBitmap* ABitmap, TIOParamsVals*& ParamsOut) {
  if (!PrepareBitmap({})) return;
  bool handled = false;
  DoAcquireBitmap(ABitmap, handled);
  if (handled) return;
  ParamsOut = FParams.get();
  FIEBitmap->Assign(ABitmap);
  if (AutoAdjustDPI) AdjustDPI();
  UpdateAttached();
}

// ---- Attachment ------------------------------------------------------------------------------

void TImgIO::FreeOwnBitmap() {
  // Deletes the bitmap only when it is owned, and always leaves the pointer null, so every caller
  // must set a new one.
  if (FIEBitmapOwned) delete FIEBitmap;
  FIEBitmap = nullptr;
  FIEBitmapOwned = false;
}

void TImgIO::RemoveViewListener() {
  if (FAttachedImg && FListenerHandle >= 0) FAttachedImg->RemoveBitmapChangeListener(FListenerHandle);
  FListenerHandle = -1;
}

// Does nothing on a worker, or when no worker runs and no view load waits; otherwise stops workers
// and drops a pending view load.
void TImgIO::SettleWorkers() {
  if (InWorkerThread() || (FThreads.Count() == 0 && !FViewLoad)) return;
  StopWorkers();
}

// Workers are settled and the old view's listener removed before FAttachedImg changes, so no
// worker or listener sees a half-swapped bitmap.
void TImgIO::SetAttachedImg(TIEView* View) {
  SettleWorkers();
  RemoveViewListener();
  const bool hadView = FAttachedImg != nullptr;
  FAttachedImg = View;
  FAttachedComponent = nullptr;
  FAttachedRef = nullptr;
  if (!View) {
    FreeOwnBitmap();  // an own bitmap is replaced, not leaked
    // The platform bitmap was the view's.
    if (hadView && !FAttachedTImage) FBitmap = nullptr;
    FIEBitmap = new TIEBitmap();
    FIEBitmapOwned = true;
    FIEBitmap->SetBWConversion(FMonoConversion);
    return;
  }
  FreeOwnBitmap();
  // A view that exposes a TIEBitmap is used directly (not owned); otherwise its platform bitmap is
  // wrapped in an owned TIEBitmap.
  FBitmap = View->GetBitmap();
  FIEBitmap = View->GetIEBitmap();
  if (FIEBitmap) {
    FBitmap = nullptr;
  } else {
    FIEBitmap = new TIEBitmap();
    FIEBitmap->EncapsulateTBitmap(FBitmap, true);
    FIEBitmapOwned = true;
  }
  FAttachedComponent = View->ViewComponent();
  FAttachedRef = FAttachedComponent;
  // Notification then hears when the view's component is removed.
  if (FAttachedComponent) FAttachedComponent->FreeNotification(this);
  FAttachedTImage = nullptr;
  FListenerHandle = View->AddBitmapChangeListener(
      [this](TObject* Sender, bool Destroying) { ViewBitmapChanged(Sender, Destroying); });
}

// Keeps FIEBitmap in step when the view swaps its bitmap, and detaches completely when the view is
// being destroyed.
void TImgIO::ViewBitmapChanged(TObject* Sender, bool Destroying) {
  (void)Sender;
  SettleWorkers();
  if (Destroying) {
    SetAttachedImg(nullptr);
    return;
  }
  if (!FAttachedImg) return;
  FBitmap = FAttachedImg->GetBitmap();
  if (TIEBitmap* viewBitmap = FAttachedImg->GetIEBitmap()) {
    // The same pointer is kept as is; freeing it first would delete the view's current bitmap when
    // it is owned.
    if (viewBitmap != FIEBitmap) {
      FreeOwnBitmap();
      FIEBitmap = viewBitmap;
    }
    FBitmap = nullptr;
  } else {
    // An owned wrapper is reused; a new one is made only when FIEBitmap was the view's.
    if (!FIEBitmapOwned) {
      FIEBitmap = new TIEBitmap();
      FIEBitmapOwned = true;
    }
    FIEBitmap->EncapsulateTBitmap(FBitmap, true);
  }
  // The record takes the view's resolution after every bitmap change.
  FParams->SetDpiX(FAttachedImg->GetDpiX());
  FParams->SetDpiY(FAttachedImg->GetDpiY());
}

// Attaching a TImage wraps its platform bitmap in the current FIEBitmap, whose ownership flag is
// unchanged, and forgets any view.
void TImgIO::SetAttachedTImage(TImage* Image) {
  SettleWorkers();
  RemoveViewListener();
  FAttachedTImage = Image;
  if (Image) {
    FBitmap = Image->Picture()->Bitmap();
    if (FIEBitmap) FIEBitmap->EncapsulateTBitmap(FBitmap, true);
    Image->FreeNotification(this);
    FAttachedImg = nullptr;
    FAttachedComponent = nullptr;
    FAttachedRef = nullptr;
  } else {
    // The platform bitmap was the image's: neither keep nor wrap it.
    FBitmap = nullptr;
    if (FIEBitmap) FIEBitmap->FreeImage(true);
  }
}

// A null bitmap is ignored while a view or TImage is attached, so they keep theirs; a non-null
// bitmap detaches both.
void TImgIO::SetIEBitmap(TIEBitmap* Bitmap) {
  SettleWorkers();
  RemoveViewListener();
  if (!Bitmap && (FAttachedImg || FAttachedTImage)) return;
  SetBitmapDirect(Bitmap);
  if (Bitmap) {
    FAttachedImg = nullptr;
    FAttachedComponent = nullptr;
    FAttachedRef = nullptr;
    FAttachedTImage = nullptr;
  }
}

// The caller keeps ownership of Bitmap: it is never deleted here.
void TImgIO::SetBitmapDirect(TIEBitmap* Bitmap) {
  SettleWorkers();
  FBitmap = nullptr;
  FreeOwnBitmap();
  FIEBitmapOwned = false;
  FIEBitmap = Bitmap;
}

// Only a removal of the attached view's component or TImage matters here.
void TImgIO::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != TOperation::opRemove || AComponent == nullptr) return;
  if (FAttachedComponent && AComponent == FAttachedComponent) {
    SettleWorkers();
    // Only the component part of the view is left: drop the listener handle
    // without calling it.
    FListenerHandle = -1;
    // With the handle already -1, RemoveViewListener inside does not call the dying view.
    SetAttachedImg(nullptr);
  } else if (FAttachedTImage && AComponent == static_cast<TComponent*>(FAttachedTImage)) {
    SetAttachedTImage(nullptr);  // settles the workers first
  }
}

// ---- Bitmap preparation and view updates ----------------------------------------------------

bool TImgIO::PrepareBitmap(const TIEPixelFormatSet& Allowed) {
  // The platform bitmap is wrapped again on every call, so changes made to it meanwhile are seen.
  // An empty Allowed set accepts any pixel format.
  if (!FIEBitmap) return false;
  if (FBitmap) FIEBitmap->EncapsulateTBitmap(FBitmap, false);
  if (!Allowed.Empty() && !Allowed.Contains(FIEBitmap->PixelFormat())) return false;
  return true;
}

// On the main thread the call runs now. On a worker during a view load it waits for the hand-over;
// on any other worker it is queued to the main thread.
void TImgIO::ViewCall(const std::function<void(TIEView*)>& Call) {
  if (!FAttachedImg) return;
  if (InWorkerThread()) {
    if (FViewLoad) {
      FViewLoad->ViewCalls.push_back(Call);  // told once the view has the picture
      return;
    }
    // Run on the main thread, and only while the view lives.
    TThread::Queue(nullptr, [ref = FAttachedRef, view = FAttachedImg, Call] {
      // The reference is checked when the queued call runs, not when it was queued, since the view
      // may be freed in between.
      if (ref.Get()) Call(view);
    });
    return;
  }
  Call(FAttachedImg);
}

// The resolution is copied now, so a queued or deferred call uses the values from the time of the
// call.
void TImgIO::ViewSetDpi() {
  const int32_t x = FParams->DpiX, y = FParams->DpiY;
  ViewCall([x, y](TIEView* v) { v->SetDpi(x, y); });
}

// With a platform bitmap wrapped, the alpha channel is removed first. A worker without a view load
// posts IEM_UPDATE to the window handle taken in AsyncGate instead of queuing Update.
void TImgIO::UpdateAttached() {
  if (FBitmap && FIEBitmap) FIEBitmap->RemoveAlphaChannel();
  if (FAttachedImg) {
    if (InWorkerThread() && !FViewLoad)
      PostMessage(FAsyncViewHandle, IEM_UPDATE, 0, 0);
    else
      ViewCall([](TIEView* v) { v->Update(); });
    ViewCall([](TIEView* v) { v->ImageChange(); });
  } else if (FBitmap) {
    FBitmap->SetModified(true);
  }
}

// Values below 2 count as missing. Example: DpiX 1 and DpiY 300 set only DpiX to IEDefaultDpiX,
// and mark the record defaulted.
void TImgIO::DefaultDpiIfMissing() {
  const bool x = FParams->DpiX < 2, y = FParams->DpiY < 2;
  if (x) FParams->SetDpiX(IEDefaultDpiX);
  if (y) FParams->SetDpiY(IEDefaultDpiY);
  if (x || y) FParams->DpiDefaulted = true;
}

// Makes pixels square by resampling along one axis, sizing from the record. The fields are set
// directly, and the alpha channel is saved before the resample and stretched by nearest neighbour
// to the new size afterwards.
void TImgIO::AdjustDPI() {
  if (!PrepareBitmap({})) return;
  TIOParamsVals& p = *FParams;
  if (p.DpiX == p.DpiY || p.DpiX <= 0 || p.DpiY <= 0) return;
  if (FIEBitmap->Width() <= 0 || FIEBitmap->Height() <= 0) return;
  int32_t w, h;
  bool keepX;
  if (!SquarePixelSize(p, w, h, keepX)) return;
  if (keepX) {
    p.DpiY = p.DpiX;  // directly: no EXIF mirror, no view notification
    p.Height = h;
  } else {
    p.DpiX = p.DpiY;
    p.Width = w;
  }
  std::unique_ptr<TIEBitmap> alpha;
  if (FIEBitmap->HasAlphaChannel()) {
    alpha = std::make_unique<TIEBitmap>();
    alpha->Assign(FIEBitmap->AlphaChannel());
  }
  if (FilteredAdjustDPI && FIEBitmap->PixelFormat() != TIEPixelFormat::ie24RGB)
    FIEBitmap->ConvertFormat(TIEPixelFormat::ie24RGB);
  std::unique_ptr<TIEBitmap> resized = ResampleTo(FIEBitmap, w, h, FilteredAdjustDPI);
  FIEBitmap->Assign(resized.get());
  if (alpha) {
    FIEBitmap->RemoveAlphaChannel();
    StretchNearest(alpha.get(), FIEBitmap->AlphaChannel());
  }
}

// Returns Bitmap itself when nothing changes, otherwise a new bitmap owned by the caller, who must
// compare pointers before freeing. Unlike AdjustDPI, it goes through the record's setters and
// carries no alpha channel.
TIEBitmap* IEAdjustDPIBitmap(TIEBitmap* Bitmap, TIOParamsVals& Params, bool Filtered) {
  if (!Bitmap || Bitmap->IsEmpty()) return Bitmap;
  if (Params.DpiX == Params.DpiY || Params.DpiX <= 0 || Params.DpiY <= 0) return Bitmap;
  int32_t w, h;
  bool keepX;
  if (!SquarePixelSize(Params, w, h, keepX)) return Bitmap;
  if (keepX) {
    Params.SetDpiY(Params.DpiX);
    Params.Height = h;
  } else {
    Params.SetDpiX(Params.DpiY);
    Params.Width = w;
  }
  TIEBitmap* source = Bitmap;
  std::unique_ptr<TIEBitmap> converted;
  if (Filtered && Bitmap->PixelFormat() != TIEPixelFormat::ie24RGB) {
    // The caller's bitmap stays as it is.
    converted = std::make_unique<TIEBitmap>();
    converted->Assign(Bitmap);
    converted->ConvertFormat(TIEPixelFormat::ie24RGB);
    source = converted.get();
  }
  return ResampleTo(source, w, h, Filtered).release();
}

// ---- Options dialog ------------------------------------------------------------------------

bool TImgIO::DoPreviews(TIEPreviewPages Pages) {
  // A handler that reports handled skips the dialog, and the result is true.
  if (OnDoPreviews) {
    bool handled = false;
    OnDoPreviews(this, handled);
    if (handled) return true;
  }
  if (!PrepareBitmap({})) return false;
  // The working bitmap itself is converted before the dialog shows it.
  ConvertForCustomWriter(FIEBitmap);
  if (!IEPreviewsDialogFactory) return false;
  TIEPreviewsDialog* dialog = IEPreviewsDialogFactory(this);
  if (!dialog) return false;
  bool result = false;
  auto done = [&] {
    // Release is deferred until the modal run has returned.
    dialog->FirstView()->SetExternalBitmap(nullptr);
    dialog->Release();
    UpdateAttached();
  };
  {
    // done runs when this scope ends, also on an exception from the dialog, so the external bitmap
    // is detached and the form released.
    auto cleanup = ScopeExit([&] { done(); });
    dialog->SetLockPreview(FPreviewsParams.Contains(TIOPreviewsParamsItem::ioppDefaultLockPreview));
    dialog->SetParams(FParams.get());
    dialog->SetSimplified(SimplifiedParamsDialogs);
    if (SimplifiedParamsDialogs) {
      const int32_t ppi = Screen ? Screen->PixelsPerInch() : 96;
      // The heights scale with screen density; at 96 ppi the form is Trunc(96 × 3.75) = 360.
      dialog->SetPageControlHeight(static_cast<int32_t>(Trunc(ppi * 1.2708333333333333)));
      dialog->SetFormHeight(static_cast<int32_t>(Trunc(ppi * 3.75)));
    }
    dialog->SetMonoConversion(FMonoConversion);
    dialog->SetPreviewFont(FPreviewFont.get());
    dialog->FirstView()->SetExternalBitmap(FIEBitmap);
    dialog->FirstViewBase()->Update();
    dialog->SecondView()->ClearImage();
    if (dialog->SelectPages(Pages)) {
      if (OnIOPreview) OnIOPreview(this, dialog->Form());
      // Only a modal result of 1 counts as accepted.
      result = dialog->ShowModal() == 1;
    }
  }
  return result;
}

// ---- Worker threads -----------------------------------------------------------------------------

bool TImgIO::InWorkerThread() { return FThreads.InWorkerThread(); }

// After the wait, a finished background load is handed to the view; TakeViewLoad does that only on
// the main thread.
void TImgIO::WaitThreads(bool Abort) {
  if (Abort)
    FThreads.Wait([this] { AbortFlag = true; });
  else
    FThreads.Wait({});
  TakeViewLoad();
}

// True means the caller must return at once: the call went to a worker, no thread was available,
// or the component was freed. False means the caller runs the operation here and now.
bool TImgIO::AsyncGate(const TIEReissue& Reissue, TIEAsyncKind Kind) {
  if (InWorkerThread()) return false;
  // Every next operation, here or on a worker, starts from the picture the
  // last background load brought: the view has it, with its resolution,
  // before this one reads or writes the view's bitmap. The hand-over runs
  // the view's handlers, which may free this component.
  if (FViewLoad) {
    const TComponentRef<TImgIO> self(this);
    WaitThreads(false);
    if (!self) return true;
  }
  // Runs synchronously without a reissue, with an owned bitmap, when not asynchronous, or inside
  // LoadFromBuffer (FSyncDepth > 0).
  if (!Reissue || FIEBitmapOwned || !Asynchronous || FSyncDepth > 0) return false;
  // With no thread available, the call ends here and nothing runs.
  if (!ThreadAvailable()) return true;
  // The worker posts to the window and paints over the background known
  // now; it never asks the view.
  FAsyncViewHandle = FAttachedImg ? FAttachedImg->Handle() : nullptr;
  FAsyncBackground = FAttachedImg ? FAttachedImg->Background() : FOwnBackground;
  // Only a load into an attached view goes through a private picture; every other operation starts
  // a plain worker.
  if (Kind == TIEAsyncKind::Load && FAttachedImg && FIEBitmap)
    StartViewLoad(Reissue);
  else
    FThreads.Start(Reissue, Kind == TIEAsyncKind::Load);
  return true;
}

// FIEBitmap is redirected to the copy before the worker starts, so every read the reissued call
// makes lands in the picture.
void TImgIO::StartViewLoad(const TIEReissue& Reissue) {
  auto load = std::make_unique<TViewLoad>();
  load->Shown = FIEBitmap;
  // A reader finds what it would find in the view's picture: its pixels and
  // where it keeps them (a platform bitmap refuses some formats).
  load->Picture.SetMemoryThreshold(FIEBitmap->MemoryThreshold());
  load->Picture.SetLocation(FIEBitmap->Location());
  load->Picture.Assign(FIEBitmap);
  FIEBitmap = &load->Picture;
  TViewLoad* running = load.get();
  FViewLoad = std::move(load);
  const TComponentRef<TImgIO> self(this);
  FThreads.Start(
      [this, Reissue, running, self] {
        // raised becomes false only when Reissue returns, so an exception leaves Loaded false. The
        // guard runs during unwinding too.
        bool raised = true;
        auto ended = ScopeExit([&] {
          running->Loaded = !raised && !AbortFlag;
          running->Ended = true;
          // The hand-over is queued through a reference, so it is skipped when the component was
          // freed.
          TThread::Queue(nullptr, [self] {
            if (TImgIO* io = self.Get()) io->TakeViewLoad();
          });
        });
        Reissue();
        raised = false;
      },
      true);
}

// Hands a finished load to the view: it restores FIEBitmap, copies the picture into it, and then
// replays the deferred view calls in order.
void TImgIO::TakeViewLoad() {
  // The view is the main thread's; the queued call hands over elsewhere.
  if (!FViewLoad || !FViewLoad->Ended || !IsMainThread()) return;
  // Its worker is past the end events and about to leave the list: nothing
  // the view's handlers do below may find it running (and stop it).
  FThreads.Wait({});
  // The picture is used only if FIEBitmap still points at it.
  const bool here = FIEBitmap == &FViewLoad->Picture;
  const std::unique_ptr<TViewLoad> load = std::move(FViewLoad);
  if (!here) return;  // the view's bitmap changed meanwhile: it has no use for this one
  FIEBitmap = load->Shown;
  if (!load->Loaded || !FAttachedImg) return;
  FIEBitmap->Assign(&load->Picture);
  const TComponentRef<TImgIO> self(this);
  for (const auto& call : load->ViewCalls) {
    if (!self || !FAttachedRef) return;  // a handler freed the component or the view
    call(FAttachedImg);
  }
}

// Restores the view's bitmap pointer only if it still points at the picture, then frees the load
// unfinished.
void TImgIO::DropViewLoad() {
  if (!FViewLoad) return;
  if (FIEBitmap == &FViewLoad->Picture) FIEBitmap = FViewLoad->Shown;
  FViewLoad.reset();
}

// ---- Frames -------------------------------------------------------------------------------------

void TImgIO::LoadTail(std::unique_ptr<TIEMask>& Mask, const String& FileName, int32_t FileType,
                      const TIELoadSteps& Steps) {
  // Default resolutions come first, because AdjustDPI needs both to be positive. The mask becomes
  // the alpha channel before AdjustDPI, so it is resampled with the picture.
  DefaultDpiIfMissing();
  // A failed reader may leave a mask of another size, or an empty bitmap:
  // its mask is then no alpha channel of this picture.
  if (Mask && !FIEBitmap->IsEmpty() && Mask->Width() == FIEBitmap->Width() && Mask->Height() == FIEBitmap->Height())
    FIEBitmap->AlphaChannel()->CopyFromMask(Mask.get());
  Mask.reset();
  if (AutoAdjustDPI && Steps.AdjustDPI) AdjustDPI();
  FParams->FileName = FileName;
  FParams->FileType = FileType;
  if (Steps.ViewDpi) ViewSetDpi();
  UpdateAttached();
}

// Returns false when AsyncGate took the call. AbortFlag is raised while the file opens and lowered
// only after, so a failed open leaves it raised.
bool TImgIO::LoadFileFrame(const String& FileName, int32_t FileType, const TIEFrameRead& Read,
                           const TIEReissue& Reissue, const TIELoadSteps& Steps) {
  if (AsyncGate(Reissue, TIEAsyncKind::Load)) return false;
  AbortFlag = true;
  Framed([&] {
    if (!PrepareBitmap({})) return;
    FParams->ResetMetadata();
    TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
    AbortFlag = false;
    TIECodecProgress progress = MakeProgress();
    FIEBitmap->RemoveAlphaChannel();
    std::unique_ptr<TIEMask> mask;
    Read(&stream, FIEBitmap, *FParams, progress, mask);
    if (IECallerFreed(progress)) return;
    LoadTail(mask, FileName, FileType, Steps);
  });
  return true;
}

// A Read that returns false skips the tail: no defaults, no mask, no view update.
void TImgIO::ReadColumn(const String& FileName, int32_t FileType, const TIELoadSteps& Steps,
                        const TIEColumnRead& Read) {
  AbortFlag = false;
  Framed([&] {
    if (!PrepareBitmap({})) return;
    FParams->ResetMetadata();
    TIECodecProgress progress = MakeProgress();
    FIEBitmap->RemoveAlphaChannel();
    std::unique_ptr<TIEMask> mask;
    if (!Read(progress, mask) || IECallerFreed(progress)) return;
    LoadTail(mask, FileName, FileType, Steps);
  });
}

bool TImgIO::LoadStreamFrame(TStream* Stream, int32_t FileType, const TIEFrameRead& Read, const TIEReissue& Reissue,
                             const TIELoadSteps& Steps) {
  if (AsyncGate(Reissue, TIEAsyncKind::Load)) return false;
  // Stream loads record an empty file name.
  ReadColumn(String(), FileType, Steps, [&](TIECodecProgress& Progress, std::unique_ptr<TIEMask>& Mask) {
    Read(Stream, FIEBitmap, *FParams, Progress, Mask);
    return true;
  });
  return true;
}

// Commit happens only when the caller was not freed and the flag stayed low; otherwise the old
// file is left as it was.
bool TImgIO::SaveFileFrame(const String& FileName, const TIEFrameConvert& Convert, const TIEFrameWrite& Write,
                           const TIEReissue& Reissue) {
  if (AsyncGate(Reissue)) return false;
  AbortFlag = true;
  Framed([&] {
    if (!PrepareBitmap({})) return;
    if (Convert) Convert(FIEBitmap);
    // The old file stays untouched until the new one is complete.
    TSafeFileWriter writer(FileName, SaveTarget);
    AbortFlag = false;
    TIECodecProgress progress = MakeProgress();
    Write(&writer.Stream(), FIEBitmap, *FParams, progress);
    if (!IECallerFreed(progress) && !AbortFlag) writer.Commit(true);
  });
  return true;
}

bool TImgIO::SaveStreamFrame(TStream* Stream, const TIEFrameConvert& Convert, const TIEFrameWrite& Write,
                             const TIEReissue& Reissue) {
  if (AsyncGate(Reissue)) return false;
  // No safe writer here: an aborted write leaves whatever reached the caller's stream.
  AbortFlag = false;
  Framed([&] {
    if (!PrepareBitmap({})) return;
    if (Convert) Convert(FIEBitmap);
    TIECodecProgress progress = MakeProgress();
    Write(Stream, FIEBitmap, *FParams, progress);
  });
  return true;
}

// ---- Load dispatch ------------------------------------------------------------------------------

void TImgIO::LoadFromFile(const String& FileName) {
  // Without a bitmap nothing happens, not even the finish event.
  if (!FIEBitmap) return;
  try {
    if (FileName.empty()) {
      AbortFlag = true;
      DoFinishWork();
      return;
    }
    if (LowerCase(FileName.substr(0, 7)) == "http://") {
      if (TIEFileMethod load = IEImgIOExtensions().LoadFromURL) {
        load(*this, FileName);
      } else {
        AbortFlag = true;
        DoFinishWork();
      }
      return;
    }
    const String ext = LowerCase(ExtractFileExt(FileName));
    if (ext == ".avi") {
      if (TIEFileMethod load = IEImgIOExtensions().LoadAVIFirstFrame) {
        load(*this, FileName);
      } else {
        AbortFlag = true;
        DoFinishWork();
      }
      // File name and type are recorded even when no AVI loader is set.
      FParams->FileName = FileName;
      FParams->FileType = fcAVI;
      return;
    }
    const TIEFormatRecord* row = IEFindFormatByExtension(ext);
    // An unknown extension ends silently, with no event and no flag change.
    if (!row) return;
    // Built-in rows without a file loader, and custom rows, go to CustomLoadFile. For a built-in
    // row, UsableReadProc gives null there, so the flag is raised and the finish event comes.
    if (row->Internal && !BuiltinWithoutFileLoader(row->FileType)) {
      if (TIEFileMethod load = IEFormatMethods(row->FileType).LoadFile) {
        load(*this, FileName);
        return;
      }
    }
    CustomLoadFile(FileName, *row, false);
  } catch (...) {
    // A failed load is reported through AbortFlag.
  }
}

void TImgIO::LoadFromFileAs(const String& FileName, int32_t FileType) {
  try {
    const TIEFormatRecord* row = IEFindFormatByType(FileType);
    if (!row) return;
    if (row->Internal && !BuiltinWithoutFileLoader(row->FileType)) {
      if (TIEFileMethod load = IEFormatMethods(row->FileType).LoadFile) {
        load(*this, FileName);
        return;
      }
    }
    CustomLoadFile(FileName, *row, true);
  } catch (...) {
    // A failed load is reported through AbortFlag.
  }
}

// Returns the detected code even when the load then fails; fcNone means the load went by
// extension.
int32_t TImgIO::LoadFromFileByContent(const String& FileName) {
  int32_t fileType = fcNone;
  try {
    fileType = IEDetectFileFormat(FileName, false);
    if (fileType != fcNone)
      LoadFromFileAs(FileName, fileType);
    else
      LoadFromFile(FileName);
  } catch (...) {
    // Detection never raises; both loads report a failure through AbortFlag.
  }
  return fileType;
}

// The reissue repeats the public call, so on the worker the whole dispatch runs again and
// AsyncGate returns false there. In the plain mode a read that throws raises the flag and skips
// the resolution steps; the As mode catches nothing.
void TImgIO::CustomLoadFile(const String& FileName, const TIEFormatRecord& Row, bool As) {
  const int32_t code = Row.FileType;
  const TIEReadProc read = UsableReadProc(Row);
  FParams->FileName.clear();
  FParams->FileType = fcNone;
  FParams->ResetMetadata();
  if (!read) {
    AbortFlag = true;
    DoFinishWork();
    return;
  }
  const TIEReissue reissue = As ? TIEReissue([this, FileName, code] { LoadFromFileAs(FileName, code); })
                                : TIEReissue([this, FileName] { LoadFromFile(FileName); });
  if (AsyncGate(reissue, TIEAsyncKind::Load)) return;
  AbortFlag = true;
  Framed([&] {
    if (!PrepareBitmap({})) return;
    TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
    AbortFlag = false;
    TIECodecProgress progress = MakeProgress();
    FParams->FileName = FileName;
    FParams->FileType = code;
    if (!As) {
      try {
        read(&stream, FIEBitmap, *FParams, progress, false);
      } catch (...) {
        AbortFlag = true;
      }
      if (IECallerFreed(progress)) return;
      if (!AbortFlag) {
        if (AutoAdjustDPI) AdjustDPI();
        ViewSetDpi();
      }
    } else {
      read(&stream, FIEBitmap, *FParams, progress, false);
      if (IECallerFreed(progress)) return;
      if (AutoAdjustDPI) AdjustDPI();
      ViewSetDpi();
    }
    UpdateAttached();
  });
}

// Detection may read from the stream, so its position is restored. An undetected type returns
// without restoring it and without an event.
void TImgIO::LoadFromStream(TStream* Stream) {
  const int64_t pos = Stream->Position();
  const int32_t fileType = IEDetectStreamFormat(Stream);
  if (!IEFindFormatByType(fileType)) return;
  Stream->SetPosition(pos);
  LoadStreamCode(Stream, fileType, false);
}

void TImgIO::LoadFromStreamAs(TStream* Stream, int32_t FileType) { LoadStreamCode(Stream, FileType, true); }

// Custom rows always load. Built-in ones need a LoadStream method, and WBMP only when the type is
// given, since detection never reports it.
bool IEStreamLoads(int32_t FileType, bool As) {
  const TIEFormatRecord* row = IEFindFormatByType(FileType);
  if (!row) return false;
  if (!row->Internal) return true;
  switch (FileType) {
    case fcWMF:
    case fcEMF:
    case fcAVI:
    case fcPS:
    case fcPDF: return false;  // no stream loader
    case fcWBMP:
      if (!As) return false;  // not detected
      break;
    default: break;
  }
  return IEFormatMethods(FileType).LoadStream != nullptr;
}

void TImgIO::LoadStreamCode(TStream* Stream, int32_t FileType, bool As) {
  // No event comes, and AbortFlag is left as it was.
  if (!IEStreamLoads(FileType, As)) return;  // nothing happens
  const TIEFormatRecord* row = IEFindFormatByType(FileType);
  if (!row->Internal)
    CustomLoadStream(Stream, *row, As);
  else
    IEFormatMethods(FileType).LoadStream(*this, Stream);
}

// The gate comes first here; the reissued call on the worker clears the parameters itself.
void TImgIO::CustomLoadStream(TStream* Stream, const TIEFormatRecord& Row, bool As) {
  const int32_t code = Row.FileType;
  const TIEReadProc read = UsableReadProc(Row);
  const TIEReissue reissue = As ? TIEReissue([this, Stream, code] { LoadFromStreamAs(Stream, code); })
                                : TIEReissue([this, Stream] { LoadFromStream(Stream); });
  if (AsyncGate(reissue, TIEAsyncKind::Load)) return;
  FParams->ResetMetadata();
  FParams->FileName.clear();
  FParams->FileType = fcNone;
  if (!read) {
    AbortFlag = true;
    DoFinishWork();
    return;
  }
  AbortFlag = false;
  Framed([&] {
    if (!PrepareBitmap({})) return;
    TIECodecProgress progress = MakeProgress();
    FParams->FileType = code;
    read(Stream, FIEBitmap, *FParams, progress, false);
    if (IECallerFreed(progress)) return;
    if (AutoAdjustDPI) AdjustDPI();
    ViewSetDpi();
    UpdateAttached();
  });
}

// The stream wraps the caller's buffer only for this call. FSyncDepth makes AsyncGate return
// false, so the read happens before it ends.
void TImgIO::LoadFromBuffer(const void* Buffer, int64_t Size, int32_t FileType) {
  if (FViewLoad && !InWorkerThread()) {
    // The last background load's picture goes to the view first (its
    // handlers may free this component).
    const TComponentRef<TImgIO> self(this);
    WaitThreads(false);
    if (!self) return;
  }
  TIEMemStream stream(Buffer, Size);
  // The wrapper dies with this call, so no worker may read it later.
  ++FSyncDepth;
  auto cleanup = ScopeExit([&] { --FSyncDepth; });
  if (FileType != fcNone)
    LoadFromStreamAs(&stream, FileType);
  else
    LoadFromStream(&stream);
}

// ---- Save dispatch ------------------------------------------------------------------------------

void TImgIO::SaveToFile(const String& FileName) {
  // An empty name does nothing: no event, and AbortFlag is unchanged.
  if (FileName.empty()) return;
  const String ext = LowerCase(ExtractFileExt(FileName));
  // The extension table takes precedence: a listed code without a SaveFile method raises the flag
  // and never reaches the registry.
  if (const int32_t code = SaveCodeOfExtension(ext)) {
    if (TIEFileMethod save = IEFormatMethods(code).SaveFile)
      save(*this, FileName);
    else
      AbortFlag = true;
    return;
  }
  const TIEFormatRecord* row = IEFindFormatByExtension(ext);
  if (!row || !UsableWriteProc(*row)) {
    // Nobody writes it: no file and no event.
    AbortFlag = true;
    return;
  }
  CustomSaveFile(FileName, *row);
}

void TImgIO::CustomSaveFile(const String& FileName, const TIEFormatRecord& Row) {
  const int32_t code = Row.FileType;
  const TIEWriteProc write = UsableWriteProc(Row);
  // The reissue repeats SaveToFile, so a worker redoes the extension dispatch.
  SaveFileFrame(
      FileName, ConvertForCustomWriter,
      [&](TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& P, TIECodecProgress& Progress) {
        P.FileName = FileName;
        P.FileType = code;
        write(Stream, Bitmap, P, Progress);
      },
      [this, FileName] { SaveToFile(FileName); });
}

void TImgIO::SaveToStream(TStream* Stream, int32_t FileType) {
  // These codes never reach a registry row, even when their SaveStream method is missing.
  if (HasStreamSaver(FileType)) {
    if (TIEStreamMethod save = IEFormatMethods(FileType).SaveStream)
      save(*this, Stream);
    else
      AbortFlag = true;
    return;
  }
  const TIEFormatRecord* row = IEFindFormatByType(FileType);
  // Checked before the gate: a worker could only report the same failure,
  // and no end event would tell the caller.
  if (!row || !UsableWriteProc(*row)) {
    AbortFlag = true;
    return;
  }
  CustomSaveStream(Stream, *row);
}

void TImgIO::CustomSaveStream(TStream* Stream, const TIEFormatRecord& Row) {
  const int32_t code = Row.FileType;
  const TIEWriteProc write = UsableWriteProc(Row);
  SaveStreamFrame(
      Stream, ConvertForCustomWriter,
      [&](TStream* S, TIEBitmap* Bitmap, TIOParamsVals& P, TIECodecProgress& Progress) {
        P.FileType = code;
        write(S, Bitmap, P, Progress);
      },
      [this, Stream, code] { SaveToStream(Stream, code); });
}

// ---- Header-only reads ------------------------------------------------------------------------

void TImgIO::ReadHeader(TStream* Stream, int32_t FileType) {
  TIECodecProgress progress;  // no event, no sender: only the flag
  progress.AbortFlag = &AbortFlag;
  if (TIEHeaderMethod read = IEFormatMethods(FileType).ReadHeader) {
    read(*this, Stream, progress);
    return;
  }
  const TIEFormatRecord* row = IEFindFormatByType(FileType);
  const TIEReadProc read = row ? UsableReadProc(*row) : nullptr;
  if (!read) {
    // Nothing can read this header: a failed read, not an empty success.
    AbortFlag = true;
    return;
  }
  TIEBitmap scratch;  // a preview read never touches the working bitmap
  read(Stream, &scratch, *FParams, progress, true);
}

// FileType is set before the read and reset to fcNone when the flag ends raised. FileName is
// always recorded, and the finish event always comes.
void TImgIO::ReadParamsFromFileAs(const String& FileName, int32_t FileType) {
  FParams->FileType = FileType;
  try {
    FParams->ResetMetadata();
    AbortFlag = true;
    TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
    AbortFlag = false;
    ReadHeader(&stream, FileType);
  } catch (...) {
    AbortFlag = true;
  }
  if (AbortFlag) FParams->FileType = fcNone;
  FParams->FileName = FileName;
  DoFinishWork();
}

void TImgIO::ReadParamsFromFile(const String& FileName) {
  int32_t fileType = fcNone;
  try {
    // A detection error counts as an unknown type (fcNone).
    fileType = IEDetectFileFormat(FileName, false);
  } catch (...) {
    fileType = fcNone;
  }
  ReadParamsFromFileAs(FileName, fileType);
}

// Unlike the file version, this leaves FileName unchanged.
void TImgIO::ReadParamsFromStreamAs(TStream* Stream, int32_t FileType) {
  FParams->FileType = FileType;
  try {
    FParams->ResetMetadata();
    AbortFlag = false;
    ReadHeader(Stream, FileType);
  } catch (...) {
    AbortFlag = true;
  }
  if (AbortFlag) FParams->FileType = fcNone;
  DoFinishWork();
}

void TImgIO::ReadParamsFromStream(TStream* Stream) {
  int32_t fileType = fcNone;
  try {
    fileType = IEDetectStreamFormat(Stream);
  } catch (...) {
    fileType = fcNone;
  }
  ReadParamsFromStreamAs(Stream, fileType);
}
