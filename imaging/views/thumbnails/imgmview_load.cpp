// Pictures of the thumbnail view: loaded on the calling thread, or by a pool of
// asynchronous I/O components that a starter thread feeds from a queue. The
// workers only decode and fit their own picture; the view stores it on its
// own thread when the worker's IEM_LOADERDONE arrives.
#include <algorithm>
#include <cmath>

#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgmio.h"
#include "imaging/views/thumbnails/imgmview.h"
#include "imaging/views/thumbnails/imgmview_internal.h"
#include "platform/gui/canvas.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/files.h"
#include "platform/rtl/strings.h"

// ---- Fitting ---------------------------------------------------------------------------------

void IEThumbnailFit(int32_t W, int32_t H, int32_t CellW, int32_t CellH, int32_t& OutW, int32_t& OutH) {
  if (W <= 0 || H <= 0) {
    OutW = CellW;
    OutH = CellH;
    return;
  }
  const double s = std::min(static_cast<double>(CellW) / W, static_cast<double>(CellH) / H);
  OutW = std::max(1, static_cast<int32_t>(Trunc(W * s)));
  OutH = std::max(1, static_cast<int32_t>(Trunc(H * s)));
}

std::unique_ptr<TIEBitmap> IEMakeThumbnail(TIEBitmap* Source, int32_t W, int32_t H, TResampleFilter Filter) {
  TIEBitmap* src = Source;
  // Fully transparent pixels turn grey in a copy: the caller's picture stays.
  TIEBitmap greyed;
  if (Source->HasAlphaChannel() && Source->PixelFormat() == TIEPixelFormat::ie24RGB) {
    greyed.Assign(Source);
    FillTransparentPixels(&greyed, TRGB{128, 128, 128});
    src = &greyed;
  }
  auto dest = std::make_unique<TIEBitmap>();
  dest->Allocate(W, H, TIEPixelFormat::ie24RGB);
  if (src->PixelFormat() == TIEPixelFormat::ie1g)
    Stretch1BitToGray(src, 0, 0, src->Width() - 1, src->Height() - 1, dest.get());
  else if (src->PixelFormat() == TIEPixelFormat::ie24RGB && Filter != TResampleFilter::rfNone)
    ResampleFiltered(src, dest.get(), Filter);
  else
    StretchNearest(src, dest.get());
  if (dest->PixelFormat() != TIEPixelFormat::ie24RGB) dest->ConvertFormat(TIEPixelFormat::ie24RGB);
  if (src->HasAlphaChannel()) {
    const TResampleFilter alphaFilter = Filter == TResampleFilter::rfNone ? TResampleFilter::rfFastLinear : Filter;
    ResampleAlpha(src->AlphaChannel(), dest->AlphaChannel(), alphaFilter);
    dest->AlphaChannel()->SetFull(src->AlphaChannel()->Full());
  }
  return dest;
}

// ---- Placeholder -----------------------------------------------------------------------------

bool TImgMView::DrawWrongImage(TIEBitmap* Bitmap, int32_t Index) {
  if (OnWrongImage) {
    Bitmap->Allocate(FThumbWidth, FThumbHeight, TIEPixelFormat::ie24RGB);
    bool handled = false;
    if (!FireEvent(OnWrongImage, this, Bitmap, Index, handled)) return false;
    if (handled) return true;
  }
  TBitmap picture;
  picture.SetPixelFormat(TPixelFormat::pf24bit);
  picture.SetSize(std::max(1, FThumbWidth), std::max(1, FThumbHeight));
  TCanvas* c = picture.Canvas();
  c->Brush()->SetColor(clWhite);
  c->FillRect(Rect(0, 0, picture.Width(), picture.Height()));
  c->Font()->SetName("Arial");
  c->Font()->SetStyle(TFontStyles{TFontStyle::fsBold});
  c->Font()->SetSize(FThumbHeight);
  c->Brush()->SetStyle(TBrushStyle::bsClear);
  const TSize t = c->TextExtent("?");
  const int32_t x = (picture.Width() - t.cx) / 2, y = (picture.Height() - t.cy) / 2;
  c->Font()->SetColor(TColor(0x808080));
  c->TextOut(x + 3, y + 3, "?");
  c->Font()->SetColor(TColor(0xFF0000));
  c->TextOut(x, y, "?");
  Bitmap->RemoveAlphaChannel();
  Bitmap->CopyFromTBitmap(&picture);
  return true;
}

// ---- Loading on the calling thread -----------------------------------------------------------

void TImgMView::SetLoaderParams(TImgIO* IO, TColor Background) {
  TIOParamsVals& p = IO->Params();
  if (FStoreType == TIEStoreType::ietThumb) {
    p.JPEGScale = TIEJPEGScale::jsAuto;
    p.Width = FThumbWidth;
    p.Height = FThumbHeight;
    p.SetThumbnailOnly(FThumbWidth <= 200 && FThumbHeight <= 150 && FUseEmbeddedThumbnail);
  } else {
    p.JPEGScale = TIEJPEGScale::jsFull;
  }
  p.JPEGAdjustOrientation = false;
  p.TIFFAdjustOrientation = false;
  IO->SetBackground(Background);
}

TImgIO* TImgMView::GetFileIO(const String& Name, int32_t& Page) {
  const size_t sep = Name.find("::");
  const String file = Name.substr(0, sep);
  Page = 0;
  if (sep != String::npos) Page = std::max(0, StrToIntDef(Name.substr(sep + 2), 0));
  for (TComponent* c : FMultiIO) {
    auto* io = static_cast<TImgIO*>(c);
    if (io->Params().FileName == file) return io;
  }
  auto* io = new TImgIO(this);
  io->Params().FileName = file;
  FMultiIO.push_back(io);
  return io;
}

void TImgMView::FreeFileIOs() {
  std::vector<TComponent*> ios = std::move(FMultiIO);
  FMultiIO.clear();
  for (TComponent* io : ios) delete io;
}

int32_t TImgMView::LoadPage(TImgIO* IO, int32_t Page) {
  const String file = IO->Params().FileName;
  const TIEFormatRecord* entry = IEFindFormatByExtension(ExtractFileExt(file));
  if (entry != nullptr && entry->FileType != 0 && entry->FileType != fcAVI) {
    IO->Params().SetImageIndex(Page);
    IO->LoadFromFile(file);
    // The load keeps the name in Params: the component stays this file's.
    IO->Params().FileName = file;
    return entry->FileType == fcGIF ? IO->Params().GIFDelayTime * 10 : 0;
  }
  if (!IO->IsMediaFileOpen()) IO->OpenMediaFile(file);
  IO->AbortFlag = false;
  IO->LoadMediaFrame(Page);
  IO->Params().FileName = file;
  return IO->Params().MediaFrameDelay * 10;
}

void TImgMView::StoreLoaded(int32_t Index, TImgIO* IO, TIEBitmap* Picture) {
  TIEImageInfo* r = Info(Index);
  if (r == nullptr) return;
  GetImageMIO()->GetParams(Index)->Assign(&IO->Params());
  r->BackgroundColor = IO->GetBackground();
  SetImageBitmap(Index, Picture);
  const TIOParamsVals& p = IO->Params();
  const bool jpeg = p.FileType == fcJPEG;
  SetImageOriginalWidth(Index, jpeg ? p.JPEGOriginalWidth : p.Width);
  SetImageOriginalHeight(Index, jpeg ? p.JPEGOriginalHeight : p.Height);
}

bool TImgMView::LoadFileNow(int32_t Index, TIEImageInfo& Record) {
  const String name = Record.FileName;
  int32_t page = -1;
  TImgIO* io = name.find("::") == String::npos ? FImageIO : GetFileIO(name, page);
  TIEBitmap picture;
  io->SetIEBitmap(&picture);
  // The component is the view's: a progress handler freeing the view frees it.
  const TComponentRef<TImgIO> held = io;
  auto detach = ScopeExit([&held] {
    if (held) held->SetIEBitmap(nullptr);
  });
  io->SetBackground(Record.BackgroundColor);
  io->OnProgress = OnIOProgress;
  SetLoaderParams(io, Record.BackgroundColor);
  if (FImageMIO != nullptr) io->AutoAdjustDPI = FImageMIO->AutoAdjustDPI;
  bool failed = false;
  int32_t delay = Record.DelayTime;
  if (!Survives([&] {
        try {
          if (page < 0)
            io->LoadFromFileByContent(name);
          else
            delay = LoadPage(io, page);
        } catch (const std::exception&) {
          failed = true;
        }
      }))
    return false;
  if (page >= 0) Record.DelayTime = delay;
  if (failed) io->AbortFlag = true;
  const bool ok = !io->AbortFlag && !picture.IsEmpty();
  if (!ok && !DrawWrongImage(&picture, Index)) return false;
  StoreLoaded(Index, io, &picture);
  return ok;
}

bool TImgMView::LoadImageNow(int32_t Index) {
  TIEImageInfo* r = nullptr;
  {
    TThumbLock lock;
    r = Info(Index);
  }
  if (r == nullptr) return true;
  // The handlers (the load's too) run without the lock: one that frees the
  // view waits there for the starter, which takes it. A handler that frees
  // the view ends the load there.
  if (r->ID >= 0 && OnImageIDRequest) {
    TBitmap* bitmap = nullptr;
    if (FireEvent(OnImageIDRequest, this, r->ID, bitmap)) SetImage(Index, bitmap);
    return true;
  }
  if (r->ID >= 0 && OnImageIDRequestEx) {
    TIEBitmap* bitmap = nullptr;
    if (FireEvent(OnImageIDRequestEx, this, r->ID, bitmap)) SetImageBitmap(Index, bitmap);
    return true;
  }
  if (!r->HasFileName) return true;
  return LoadFileNow(Index, *r);
}

// ---- The queue -------------------------------------------------------------------------------

bool TImgMView::InQueue(int32_t Index) const { return std::find(FQueue.begin(), FQueue.end(), Index) != FQueue.end(); }

void TImgMView::DropInvisibleQueued() {
  std::erase_if(FQueue, [this](int32_t i) { return !IsImageVisible(i); });
}

void TImgMView::DropLoaders(std::vector<std::unique_ptr<TLoader>>* Freed) {
  for (auto it = FLoaders.begin(); it != FLoaders.end();) {
    TLoader& l = **it;
    const intptr_t tag = l.IO->Tag();
    // A cancelled loader whose worker is done has nothing left to store; its
    // notice, if still on its way, finds no loader of that serial.
    const bool done = !l.Held && (tag == -1 || (tag == -2 && l.Finished));
    if (done && Freed != nullptr) {
      Freed->push_back(std::move(*it));
      it = FLoaders.erase(it);
      continue;
    }
    if (tag >= 0 && !l.Held && !IsImageVisible(static_cast<int32_t>(tag))) {
      l.IO->SetTag(-2);
      l.IO->AbortFlag = true;
    }
    ++it;
  }
}

bool TImgMView::QueueImage(int32_t Index) {
  TIEImageInfo* r = Info(Index);
  if (r == nullptr) return true;
  if (r->FileName.find("::") != String::npos) return false;
  if (!HandleAllocated()) return false;
  TThumbLock lock;
  auto wake = ScopeExit([this] { Wake(); });
  if (r->Image != nullptr) return true;
  DropInvisibleQueued();
  if (InQueue(Index)) return true;
  for (const auto& l : FLoaders)
    if (l->IO->Tag() == Index) return true;
  // Finished loaders are freed by the starter, the only thread that may be
  // inside a loader's call.
  DropLoaders(nullptr);
  if (r->ID >= 0 && (OnImageIDRequest || OnImageIDRequestEx)) return false;
  if (!r->HasFileName) return false;
  if (FThreadPoolSize <= 0) return false;
  FQueue.push_back(Index);
  EnsureStarter();
  return true;
}

bool TImgMView::IsQueued(int32_t Index) {
  TThumbLock lock;
  return InQueue(Index);
}

int32_t TImgMView::QueuedCount() {
  TThumbLock lock;
  return static_cast<int32_t>(FQueue.size());
}

int32_t TImgMView::RunningLoaderCount() {
  TThumbLock lock;
  return static_cast<int32_t>(FLoaders.size());
}

// ---- The starter -----------------------------------------------------------------------------

void TImgMView::EnsureStarter() {
  FPostWindow = Handle();
  if (FStarter) return;
  FStarter = std::make_unique<TStarter>(this);
  FStarter->Start();
}

void TImgMView::Wake() { FWake.SetEvent(); }

void TImgMView::StopStarter() {
  if (!FStarter) return;
  FStarter->Terminate();
  Wake();
  FStarter->WaitFor();
  FStarter.reset();
}

void TImgMView::FreeLoaders() {
  std::vector<std::unique_ptr<TLoader>> loaders;
  {
    TThumbLock lock;
    loaders = std::move(FLoaders);
    FLoaders.clear();
  }
  // Each component waits for its worker: never under the lock.
  loaders.clear();
}

TImgMView::TLoader* TImgMView::NextLoader() {
  TThumbLock lock;
  DropInvisibleQueued();
  if (FStarter->Terminated() || FQueue.empty() || static_cast<int32_t>(FLoaders.size()) >= FThreadPoolSize)
    return nullptr;
  const int32_t index = FQueue.front();
  FQueue.pop_front();
  TIEImageInfo* r = Info(index);
  if (r == nullptr) return nullptr;
  auto l = std::make_unique<TLoader>();
  l->Serial = FNextSerial++;
  l->Picture = std::make_unique<TIEBitmap>();
  l->IO = std::make_unique<TImgIO>(nullptr);
  l->IO->SetTag(index);
  l->IO->SetIEBitmap(l->Picture.get());
  SetLoaderParams(l->IO.get(), r->BackgroundColor);
  l->IO->Asynchronous = true;
  l->FileName = r->FileName;
  l->MakeThumb = FStoreType == TIEStoreType::ietThumb;
  l->ThumbW = FThumbWidth;
  l->ThumbH = FThumbHeight;
  l->Filter = FThumbnailResampleFilter;
  l->Window = FPostWindow;
  TLoader* raw = l.get();
  l->IO->OnFinishWork = [this, raw](TObject*) { LoaderFinished(raw); };
  FLoaders.push_back(std::move(l));
  return raw;
}

void TImgMView::Launch(TLoader* Loader) {
  TImgIO* io = Loader->IO.get();
  io->LoadFromFileByContent(Loader->FileName);
  // A load that ended without any event (a name no reader claims) or that ran
  // here without a worker and still saw no finish is finished here as failed.
  if (io->RunningThreads() == 0 && !Loader->Finished) {
    io->AbortFlag = true;
    LoaderFinished(Loader);
  }
}

TImgMView::TStarter::~TStarter() {
  Terminate();
  WaitFor();
}

void TImgMView::TStarter::Execute() {
  while (!Terminated()) {
    std::vector<std::unique_ptr<TLoader>> freed;
    {
      TThumbLock lock;
      FView->DropLoaders(&freed);
      FView->DropInvisibleQueued();
    }
    freed.clear();
    while (TLoader* l = FView->NextLoader()) FView->Launch(l);
    // Every change that lets a round do more sets the event: a queued image,
    // a finished load, destruction.
    FView->FWake.WaitFor();
    if (!Terminated()) Sleep(50);
  }
}

// ---- Finishing -------------------------------------------------------------------------------

void TImgMView::LoaderFinished(TLoader* Loader) {
  TImgIO* io = Loader->IO.get();
  if (!io->AbortFlag && Loader->MakeThumb && !Loader->Picture->IsEmpty()) {
    int32_t w = 0, h = 0;
    IEThumbnailFit(Loader->Picture->Width(), Loader->Picture->Height(), Loader->ThumbW, Loader->ThumbH, w, h);
    if (w != Loader->Picture->Width() || h != Loader->Picture->Height())
      Loader->Thumb = IEMakeThumbnail(Loader->Picture.get(), w, h, Loader->Filter);
  }
  const uint64_t serial = Loader->Serial;
  const HWND window = Loader->Window;
  Loader->Finished = true;
  // From here on the loader may be freed: only copies are used.
  PostMessage(window, IEM_LOADERDONE, 0, static_cast<LPARAM>(serial));
  Wake();
}

void TImgMView::WMLoaderDone(TMessage& Message) {
  if (FDestroying) return;
  const auto serial = static_cast<uint64_t>(Message.LParam);
  TLoader* found = nullptr;
  {
    TThumbLock lock;
    for (auto& l : FLoaders)
      if (l->Serial == serial) {
        found = l.get();
        break;
      }
  }
  if (found != nullptr && !FinishLoader(*found)) return;
  Wake();
}

bool TImgMView::FinishLoader(TLoader& Loader) {
  intptr_t tag = -1;
  bool placeholder = false;
  {
    TThumbLock lock;
    tag = Loader.IO->Tag();
    const TIEBitmap* picture = Loader.Thumb ? Loader.Thumb.get() : Loader.Picture.get();
    placeholder = tag >= 0 && Loader.Finished && (Loader.IO->AbortFlag || picture->IsEmpty());
    Loader.Held = placeholder;
  }
  // Drawn without the lock: a handler freeing the view waits there for the
  // starter, which takes the lock. The loader is the view's, freed with it.
  if (placeholder && !DrawWrongImage(Loader.Picture.get(), static_cast<int32_t>(tag))) return false;
  TThumbLock lock;
  Loader.Held = false;
  // A handler may have cancelled the load (a list edit): nothing is stored.
  if (Loader.IO->Tag() != tag) tag = Loader.IO->Tag();
  if (tag >= 0 && Loader.Finished) {
    TIEBitmap* picture = placeholder || !Loader.Thumb ? Loader.Picture.get() : Loader.Thumb.get();
    StoreLoaded(static_cast<int32_t>(tag), Loader.IO.get(), picture);
    Invalidate();
  }
  Loader.Thumb.reset();
  if (tag >= 0 || tag == -2) Loader.IO->SetTag(-1);
  return true;
}

void TImgMView::StopAll() {
  {
    TThumbLock lock;
    FQueue.clear();
    for (auto& l : FLoaders)
      if (l->IO->Tag() >= 0) {
        l->IO->SetTag(-2);
        l->IO->AbortFlag = true;
      }
  }
  auto busy = [this] {
    TThumbLock lock;
    return std::any_of(FLoaders.begin(), FLoaders.end(), [](const auto& l) { return !l->Finished; });
  };
  for (int32_t round = 0; round < 10 && busy(); ++round) Sleep(100);
}

void TImgMView::CreateWnd() {
  TIEViewControl::CreateWnd();
  FPostWindow = Handle();
}

void TImgMView::DestroyWnd() {
  // Notices of running loads die with the window: cancel what they carry.
  StopAll();
  FPostWindow = nullptr;
  TIEViewControl::DestroyWnd();
}
