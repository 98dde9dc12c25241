/*
 * Implements the multi-picture thumbnail view as an owned vector of per-picture records (captions,
 * file name, ID, delay, grid position). The pictures live in a virtual image list, with a second
 * list for cached copies. Inserts and deletes first stop playback and in-flight loads, then fix up
 * the selection and report the operation to bitmap-change listeners. The selected picture is
 * fetched on demand and held in FSelectedBitmap until released, which must happen before its
 * record's picture is dropped or replaced. Calls that run caller handlers are wrapped in Survives,
 * and the method stops when it reports false.
 */
#include "imaging/views/thumbnails/imgmview.h"

#include <algorithm>

#include "imaging/io/core/iecounts.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/io/core/ieimgmio.h"
#include "imaging/model/processing/imgproc.h"
#include "imaging/views/thumbnails/iepresetim.h"
#include "imaging/views/thumbnails/imgmview_internal.h"
#include "platform/rtl/strings.h"

// ---- Captions ---------------------------------------------------------------------------------

TIEMText::TIEMText(TImgMView* AOwner, uint8_t APosition)
    : Font(std::make_unique<TFont>()), Owner(AOwner), Position(APosition) {
  // Without an owner, the caption's font and background are left as constructed.
  if (AOwner != nullptr) {
    Font->Assign(AOwner->Font());
    BackgroundColor = AOwner->Background();
  }
}

// ---- Construction ----------------------------------------------------------------------------

TImgMView::TImgMView(TComponent* AOwner) : TIEViewControl(AOwner) {
  // Frames are registered before the view could use one; after the first call this does nothing.
  IEInitPresetImages();
  // Default size is 180 x 90, keeping the current position.
  SetBounds(Left(), Top(), 180, 90);
  FBackBuffer = std::make_unique<TIEBitmap>();
  FBackBuffer->SetLocation(TIELocation::ieTBitmap);
  FHSVScrollBar = std::make_unique<TIEScrollBarParams>();
  FVSVScrollBar = std::make_unique<TIEScrollBarParams>();
  FImageList = std::make_unique<TIEVirtualImageList>("ILIST");
  // The picture list keeps at most FImageCacheSize pictures mapped. SetImageCacheSize and Clear
  // apply the same limit.
  FImageList->SetMaxMapped(FImageCacheSize);
  FCacheList = std::make_unique<TIEVirtualImageList>("ICACHE");
  // The IO is a component owned by the view, so Notification nulls this pointer if it is removed
  // elsewhere.
  FImageIO = new TImgIO(this);
  FTransitionEffects = std::make_unique<TIETransitionEffects>(this);
  FWallPaper = std::make_unique<TPicture>();
}

TImgMView::~TImgMView() {
  // Set first so deselect handlers aren't asked and DeleteImage doesn't pick a new selection while
  // the records go.
  FDestroying = true;
  ClearSelection();
  // Loaders and the starter stop before the records and lists they fill are freed.
  StopAll();
  StopStarter();
  FreeLoaders();
  FreeFileIOs();
  // These helpers are made on demand. They are null when never made, or when Notification saw them
  // removed.
  delete FImageMIO;
  delete FImageProc;
  while (GetImageCount() > 0) DeleteImage(GetImageCount() - 1);
  FWallPaper.reset();
  FTransitionEffects.reset();
  FImageList.reset();
  FCacheList.reset();
  delete FImageIO;
  FImageIO = nullptr;
  FFrameNormal.reset();
  FFrameSelected.reset();
  FBackBuffer.reset();
}

// Forgets components being removed, so the destructor never deletes one twice; every matching
// FMultiIO entry goes as well.
void TImgMView::Notification(TComponent* AComponent, TOperation Operation) {
  TIEViewControl::Notification(AComponent, Operation);
  if (Operation != TOperation::opRemove) return;
  if (AComponent == FImageMIO) FImageMIO = nullptr;
  if (AComponent == FImageProc) FImageProc = nullptr;
  if (AComponent == FImageIO) FImageIO = nullptr;
  std::erase(FMultiIO, AComponent);
}

// ---- Components ------------------------------------------------------------------------------

TImgMIO* TImgMView::GetImageMIO() {
  // Made on first use, owned by and attached to the view, and given the current progress handler.
  if (FImageMIO == nullptr) {
    FImageMIO = new TImgMIO(this);
    FImageMIO->SetAttachedMView(this);
    FImageMIO->OnProgress = FOnProgress;
  }
  return FImageMIO;
}

TImgProc* TImgMView::GetImageProc() {
  if (FImageProc == nullptr) {
    FImageProc = new TImgProc(this);
    FImageProc->SetAttachedImg(this);
    FImageProc->OnProgress = FOnProgress;
  }
  return FImageProc;
}

// Stored for helpers made later and passed on to those already made.
void TImgMView::SetOnProgress(const TIEProgressEvent& Handler) {
  FOnProgress = Handler;
  if (FImageMIO != nullptr) FImageMIO->OnProgress = Handler;
  if (FImageProc != nullptr) FImageProc->OnProgress = Handler;
}

// ---- View services ---------------------------------------------------------------------------

int32_t TImgMView::UnlockPaint() {
  // The count never drops below zero. Painting happens only on reaching zero: a count of 2 returns
  // 1 without painting, and 1 paints and returns 0. It also returns 0 when the paint didn't
  // survive.
  if (FPaintLock > 0) --FPaintLock;
  // The layout paints at once, running the cells' handlers.
  if (FPaintLock == 0 && !Survives([this] { Update(); })) return 0;
  return FPaintLock;
}

// Same count without a repaint, for callers that paint on their own.
int32_t TImgMView::UnlockPaintNoUpdate() {
  if (FPaintLock > 0) --FPaintLock;
  return FPaintLock;
}

void TImgMView::SetBackground(TColor Value) {
  TIEViewControl::SetBackground(Value);
  Update();
}

// Listeners called by the base still see the kind RecordOperation set. Afterwards it returns to
// none, so a later plain change is never taken for the last insert or delete.
void TImgMView::CallBitmapChangeListeners() {
  TIEViewControl::CallBitmapChangeListeners();
  FLastOp = IEMV_OP_NONE;
}

void TImgMView::RecordOperation(int32_t Kind, int32_t Index) {
  FLastOp = Kind;
  FLastOpIdx = Index;
  CallBitmapChangeListeners();
}

// ---- Records ---------------------------------------------------------------------------------

TIEImageInfo* TImgMView::Info(int32_t Index) const {
  // Any index below 0 or past the end gives null; every per-index getter and setter builds on
  // this.
  if (Index < 0 || Index >= static_cast<int32_t>(FImageInfo.size())) return nullptr;
  return FImageInfo[static_cast<size_t>(Index)].get();
}

const TIEImageInfo* TImgMView::ImageInfo(int32_t Index) const { return Info(Index); }

// Gives both the picture and its cached copy back to their lists and nulls the handles, so the
// record can be erased or given a new picture.
void TImgMView::DropPicture(TIEImageInfo& Record) {
  if (Record.Image != nullptr) FImageList->DeleteImage(Record.Image);
  if (Record.Cached != nullptr) FCacheList->DeleteImage(Record.Cached);
  Record.Image = nullptr;
  Record.Cached = nullptr;
}

void TImgMView::InsertImage(int32_t Index) {
  // The end of a playback lays out and paints, running the caller's handlers.
  if (!Survives([this] { SetPlaying(false); })) return;
  // Loads in flight are tied to indexes that are about to move.
  StopAll();
  // Each record starts with the view's background and three captions at positions 0, 1 and 2.
  auto record = std::make_unique<TIEImageInfo>();
  record->Owner = this;
  record->BackgroundColor = Background();
  record->TopText = std::make_unique<TIEMText>(this, 0);
  record->InfoText = std::make_unique<TIEMText>(this, 1);
  record->BottomText = std::make_unique<TIEMText>(this, 2);
  // Listeners mirror the list: they hear the position the record really took.
  const int32_t at = std::clamp(Index, 0, GetImageCount());
  {
    // The vector changes under the thumbnail lock, so code reading the records under the same lock
    // never sees it half-inserted.
    TThumbLock lock;
    FImageInfo.insert(FImageInfo.begin() + at, std::move(record));
  }
  // The clamped index is reported: Index 10 on a 3-picture list inserts at 3 and reports 3, and -2
  // inserts at 0.
  RecordOperation(IEMV_OP_INSERT, at);
  UpdateLayout(false);
}

// Returns false when ending playback didn't survive, for a bad index, or when a deselect or select
// handler refuses. The selection is cleared before the record goes and set again after.
bool TImgMView::DeleteImage(int32_t Index) {
  if (!Survives([this] { SetPlaying(false); })) return false;
  if (Index < 0 || Index >= GetImageCount()) return false;
  StopAll();
  // Read before the selection is cleared, so the selection can follow the deleted record.
  const int32_t selected = FSelectedItem;
  const bool wasLast = selected == GetImageCount() - 1;
  if (!ClearSelection()) return false;
  {
    TThumbLock lock;
    DropPicture(*FImageInfo[static_cast<size_t>(Index)]);
    FImageInfo.erase(FImageInfo.begin() + Index);
  }
  if (!FDestroying && selected >= 0) {
    // Deleting before the selection shifts it down (delete 1 with 3 selected gives 2). Deleting
    // the selected last picture moves to the new last. Deleting the selected one elsewhere keeps
    // the index, now on the next picture. When the only picture goes, next is -1,
    // SelectImageInternal accepts it, and the selection stays empty.
    const int32_t next = Index < selected               ? selected - 1
                         : Index == selected && wasLast ? GetImageCount() - 1
                                                        : selected;
    if (!SelectImageInternal(next)) return false;
  }
  RecordOperation(IEMV_OP_DELETE, Index);
  return true;
}

// Deselects, then deletes from the end one picture at a time, stopping when Survives reports
// false. The image lists are then replaced by new empty ones with the constructor's names and
// limit.
void TImgMView::Clear() {
  if (!Survives([this] { DeselectAll(); })) return;
  StopAll();
  while (GetImageCount() > 0)
    if (!Survives([this] { DeleteImage(GetImageCount() - 1); })) return;
  FImageList = std::make_unique<TIEVirtualImageList>("ILIST");
  FImageList->SetMaxMapped(FImageCacheSize);
  FreeFileIOs();
  FCacheList = std::make_unique<TIEVirtualImageList>("ICACHE");
  Update();
}

void TImgMView::SetImageFileName(int32_t Index, const String& Name) {
  // Giving a name resets the ID to -1, the same value GetImageID returns for a bad index.
  TThumbLock lock;
  TIEImageInfo* r = Info(Index);
  if (r == nullptr) return;
  r->FileName = Name;
  r->HasFileName = true;
  r->ID = -1;
}

String TImgMView::GetImageFileName(int32_t Index) const {
  const TIEImageInfo* r = Info(Index);
  return r != nullptr ? r->FileName : String();
}

void TImgMView::SetImageDelayTime(int32_t Index, int32_t Milliseconds) {
  // Setters ignore bad indexes; getters give 0, an ID of -1 or an empty string.
  if (TIEImageInfo* r = Info(Index)) r->DelayTime = Milliseconds;
}

int32_t TImgMView::GetImageDelayTime(int32_t Index) const {
  const TIEImageInfo* r = Info(Index);
  return r != nullptr ? r->DelayTime : 0;
}

void TImgMView::SetImageID(int32_t Index, int32_t ID) {
  if (TIEImageInfo* r = Info(Index)) r->ID = ID;
}

int32_t TImgMView::GetImageID(int32_t Index) const {
  const TIEImageInfo* r = Info(Index);
  return r != nullptr ? r->ID : -1;
}

// Stored without calling Update.
void TImgMView::SetChessboardStyle(int32_t Size, TBrushStyle BrushStyle) {
  FChessboardSize = Size;
  FChessboardBrushStyle = BrushStyle;
}

void TImgMView::SetFillThumbnail(bool Value) { SetAndUpdate(FFillThumbnail, Value); }

// Original sizes are kept in the image list, so they can be set only once a picture is stored.
// Otherwise the call is ignored and the getters give 0.
void TImgMView::SetImageOriginalWidth(int32_t Index, int32_t Value) {
  TIEImageInfo* r = Info(Index);
  if (r != nullptr && r->Image != nullptr) FImageList->SetImageOriginalWidth(r->Image, Value);
}

void TImgMView::SetImageOriginalHeight(int32_t Index, int32_t Value) {
  TIEImageInfo* r = Info(Index);
  if (r != nullptr && r->Image != nullptr) FImageList->SetImageOriginalHeight(r->Image, Value);
}

int32_t TImgMView::GetImageOriginalWidth(int32_t Index) const {
  const TIEImageInfo* r = Info(Index);
  return r != nullptr && r->Image != nullptr ? FImageList->GetImageOriginalWidth(r->Image) : 0;
}

int32_t TImgMView::GetImageOriginalHeight(int32_t Index) const {
  const TIEImageInfo* r = Info(Index);
  return r != nullptr && r->Image != nullptr ? FImageList->GetImageOriginalHeight(r->Image) : 0;
}

int32_t TImgMView::GetImageRow(int32_t Index) const {
  const TIEImageInfo* r = Info(Index);
  return r != nullptr ? r->Row : 0;
}

int32_t TImgMView::GetImageCol(int32_t Index) const {
  const TIEImageInfo* r = Info(Index);
  return r != nullptr ? r->Col : 0;
}

bool TImgMView::HasImagePicture(int32_t Index) const {
  const TIEImageInfo* r = Info(Index);
  return r != nullptr && r->Image != nullptr;
}

TIEMText* TImgMView::GetImageTopText(int32_t Index) {
  TIEImageInfo* r = Info(Index);
  return r != nullptr ? r->TopText.get() : nullptr;
}

TIEMText* TImgMView::GetImageInfoText(int32_t Index) {
  TIEImageInfo* r = Info(Index);
  return r != nullptr ? r->InfoText.get() : nullptr;
}

TIEMText* TImgMView::GetImageBottomText(int32_t Index) {
  TIEImageInfo* r = Info(Index);
  return r != nullptr ? r->BottomText.get() : nullptr;
}

// Replaces the contents with one empty record per frame, named after the file plus "::" and the
// frame number. A 3-frame a.tif gives a.tif::0 to a.tif::2, so pictures load only when asked for.
// A negative count is taken as 0, and painting waits until all records are in.
void TImgMView::LoadFromFileOnDemand(const String& FileName) {
  if (!Survives([this] { Clear(); })) return;
  const int32_t n = std::max(0, IECountFileImages(FileName));
  LockPaint();
  for (int32_t i = 0; i < n; ++i) {
    InsertImage(i);
    SetImageFileName(i, FileName + "::" + IntToStr(i));
  }
  UnlockPaint();
}

// ---- Storing pictures ------------------------------------------------------------------------

void TImgMView::SetImage(int32_t Index, TBitmap* Bitmap) {
  // A null bitmap is ignored; the local copy is destroyed when the call returns.
  if (Bitmap == nullptr) return;
  TIEBitmap copy;
  copy.CopyFromTBitmap(Bitmap);
  SetImageBitmap(Index, &copy);
}

// Picks the bitmap to store. In thumbnail mode it is a resized copy when the fitted size differs;
// otherwise it is the input itself if its format can be stored, else a 24-bit RGB copy. Any copy
// is held in Owned, which must outlive the use of the result.
TIEBitmap* TImgMView::StorableBitmap(TIEBitmap* Bitmap, std::unique_ptr<TIEBitmap>& Owned) {
  if (FStoreType == TIEStoreType::ietThumb) {
    int32_t w = 0, h = 0;
    IEThumbnailFit(Bitmap->Width(), Bitmap->Height(), FThumbWidth, FThumbHeight, w, h);
    if (Bitmap->Width() != w || Bitmap->Height() != h) {
      Owned = IEMakeThumbnail(Bitmap, w, h, FThumbnailResampleFilter);
      return Owned.get();
    }
  }
  if (IEStorableFormat(Bitmap)) return Bitmap;
  Owned = std::make_unique<TIEBitmap>();
  Owned->Assign(Bitmap);
  Owned->ConvertFormat(TIEPixelFormat::ie24RGB);
  return Owned.get();
}

// The original size is taken from the input rather than the stored copy, so a thumbnail still
// reports its source's dimensions. An empty bitmap is stored as it is.
void TImgMView::SetImageBitmap(int32_t Index, TIEBitmap* Bitmap) {
  if (Bitmap == nullptr) return;
  TIEImageInfo* r = Info(Index);
  if (r != nullptr) {
    // The picture handed out for the selection is about to be replaced.
    if (Index == FSelectedItem) ReleaseSelectedBitmap(false);
    DropPicture(*r);
    std::unique_ptr<TIEBitmap> owned;
    TIEBitmap* stored = Bitmap->IsEmpty() ? Bitmap : StorableBitmap(Bitmap, owned);
    r->Image = FImageList->AddBitmap(stored);
    if (r->Image != nullptr) {
      FImageList->SetImageOriginalWidth(r->Image, Bitmap->Width());
      FImageList->SetImageOriginalHeight(r->Image, Bitmap->Height());
    }
  }
  // Listeners are told only when the selected picture was replaced.
  if (Index == FSelectedItem) {
    ReleaseSelectedBitmap(false);
    CallBitmapChangeListeners();
  }
}

// A record without a picture is loaded at once. The result is null for a bad index, a load that
// didn't survive, or a load that stored nothing. The bitmap comes from the image list and is given
// back through ReleaseImageBitmap.
TIEBitmap* TImgMView::GetImageBitmap(int32_t Index) {
  TIEImageInfo* r = Info(Index);
  if (r == nullptr) return nullptr;
  if (r->Image == nullptr && !Survives([&] { LoadImageNow(Index); })) return nullptr;
  if (r->Image == nullptr) return nullptr;
  return FImageList->GetBitmap(r->Image);
}

void TImgMView::ReleaseImageBitmap(TIEBitmap* Bitmap, bool SaveChanges) {
  FImageList->ReleaseBitmap(Bitmap, SaveChanges);
}

// ---- Selected picture ------------------------------------------------------------------------

void TImgMView::ReleaseSelectedBitmap(bool Save) {
  // Nothing to give back when no picture is held; Save is passed on to decide whether changes go
  // back to the list.
  if (FSelectedBitmap == nullptr) return;
  FImageList->ReleaseBitmap(FSelectedBitmap, Save);
  FSelectedBitmap = nullptr;
}

// Fetched once and held until the selection moves or its picture is replaced; null with no
// selection.
TIEBitmap* TImgMView::GetIEBitmap() {
  if (FSelectedItem < 0) return nullptr;
  if (FSelectedBitmap == nullptr) FSelectedBitmap = GetImageBitmap(FSelectedItem);
  return FSelectedBitmap;
}

TBitmap* TImgMView::GetBitmap() {
  TIEBitmap* b = GetIEBitmap();
  return b != nullptr ? b->GetTBitmap() : nullptr;
}

// ---- Selection -------------------------------------------------------------------------------

void TImgMView::SetSelectedImage(int32_t Index) {
  // Ignored while playing or for a bad index. Reselecting the current picture does nothing unless
  // multi-add mode is on, where it toggles that picture.
  if (FPlaying || Info(Index) == nullptr) return;
  if (Index == FSelectedItem && !FMultiAdd) return;
  if (!SelectImageInternal(Index)) return;
  UpdateLayout(false);
}

// Returns false only when a handler refuses. Playing, or a bad index, returns true with nothing
// changed, which DeleteImage relies on once the list is empty. The held picture is saved back
// before switching.
bool TImgMView::SelectImageInternal(int32_t Index) {
  FSelectionChanged = false;
  if (FPlaying || Info(Index) == nullptr) return true;
  ReleaseSelectedBitmap(true);
  if (FEnableMultiSelect) {
    if (!FMultiAdd) {
      // Moved out first, so handlers see an empty multi-selection while the old indexes are
      // deselected.
      const std::vector<int32_t> old = std::move(FMultiSelectedImages);
      FMultiSelectedImages.clear();
      for (int32_t i : old)
        if (!DoImageDeselect(i)) return false;
    } else if (IsImageSelected(Index)) {
      if (!DoImageDeselect(Index)) return false;
      std::erase(FMultiSelectedImages, Index);
      if (!FKeepOnReclick) {
        FSelectedItem = -1;
        FSelectionChanged = true;
        return true;
      }
    }
    // With add mode on and 2 and 5 selected, selecting 5 again gives [2] with no current picture.
    // When FKeepOnReclick is set, it gives [2, 5] with 5 current.
    FMultiSelectedImages.push_back(Index);
  }
  FSelectedItem = Index;
  FSelectionChanged = true;
  CallBitmapChangeListeners();
  return DoImageSelect(Index);
}

// Saves back the held picture, deselects each selected index, then clears FSelectedItem. When a
// handler refuses, it returns false with FSelectedItem unchanged.
bool TImgMView::ClearSelection() {
  ReleaseSelectedBitmap(true);
  if (FEnableMultiSelect) {
    const std::vector<int32_t> old = std::move(FMultiSelectedImages);
    FMultiSelectedImages.clear();
    for (int32_t i : old)
      if (!DoImageDeselect(i)) return false;
  } else if (FSelectedItem >= 0 && !DoImageDeselect(FSelectedItem)) {
    return false;
  }
  FSelectedItem = -1;
  return true;
}

void TImgMView::DeselectAll() {
  if (!ClearSelection()) return;
  UpdateLayout(false);
}

bool TImgMView::IsImageSelected(int32_t Index) const {
  return std::find(FMultiSelectedImages.begin(), FMultiSelectedImages.end(), Index) != FMultiSelectedImages.end();
}

int32_t TImgMView::MultiSelectedImages(int32_t Index) const {
  if (Index < 0 || Index >= MultiSelectedImagesCount()) return -1;
  return FMultiSelectedImages[static_cast<size_t>(Index)];
}

// Handlers are asked only during user actions; other changes pass without them. A deselect also
// passes during destruction.
bool TImgMView::DoImageSelect(int32_t Index) { return !FUserAction || FireEvent(OnImageSelect, this, Index); }

bool TImgMView::DoImageDeselect(int32_t Index) {
  return !FUserAction || FDestroying || FireEvent(OnImageDeselect, this, Index);
}

bool TImgMView::DoViewChange(int32_t Change) { return !FUserAction || FireEvent(OnViewChange, this, Change); }

// ---- Properties ------------------------------------------------------------------------------

// The starter reads what a loader needs under the thumbnail lock: these
// writes take it too.
void TImgMView::SetStoreType(TIEStoreType Value) {
  TThumbLock lock;
  FStoreType = Value;
}

void TImgMView::SetThreadPoolSize(int32_t Value) {
  TThumbLock lock;
  FThreadPoolSize = Value;
}

void TImgMView::SetThumbnailResampleFilter(TResampleFilter Value) {
  TThumbLock lock;
  FThumbnailResampleFilter = Value;
}

// A new size makes cached thumbnails stale, so they are cleared before the repaint.
void TImgMView::SetThumbWidth(int32_t Value) {
  {
    TThumbLock lock;
    FThumbWidth = Value;
  }
  ClearCachedThumbnails();
  Update();
}

void TImgMView::SetThumbHeight(int32_t Value) {
  {
    TThumbLock lock;
    FThumbHeight = Value;
  }
  ClearCachedThumbnails();
  Update();
}

// While playing, the mode is only kept in FSavedDisplayMode and not applied.
void TImgMView::SetDisplayMode(TIEMDisplayMode Value) {
  if (FPlaying) {
    FSavedDisplayMode = Value;
    return;
  }
  FDisplayMode = Value;
  Update();
}

// Applies the new limit to the picture list at once.
void TImgMView::SetImageCacheSize(int32_t Value) {
  FImageCacheSize = Value;
  FImageList->SetMaxMapped(Value);
}

void TImgMView::SetWallPaper(TPicture* Value) {
  FWallPaper->Assign(Value);
  Update();
}

// ---- Messages --------------------------------------------------------------------------------

void TImgMView::Dispatch(TMessage& Message) {
  // Routes the messages the view handles itself and passes the rest to the base. Erase requests
  // get 0 and nothing is erased. DLGC_WANTARROWS lets arrow keys reach the view inside a dialog.
  switch (Message.Msg) {
    case IEM_LOADERDONE: WMLoaderDone(Message); return;
    case WM_SIZE: WMSize(Message); return;
    case WM_ERASEBKGND: Message.Result = 0; return;
    case WM_VSCROLL: WMVScroll(Message); return;
    case WM_HSCROLL: WMHScroll(Message); return;
    case WM_MOUSEWHEEL: WMMouseWheel(Message); return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: WMFocus(Message); return;
    case WM_TIMER: WMTimer(Message); return;
    case WM_LBUTTONDBLCLK: WMLButtonDblClk(Message); return;
    case CM_WANTSPECIALKEY: CMWantSpecialKey(Message); return;
    case WM_GETDLGCODE: Message.Result = DLGC_WANTARROWS; return;
    default: TIEViewControl::Dispatch(Message); return;
  }
}

// The base handles the resize first, so the layout uses the new client size.
void TImgMView::WMSize(TMessage& Message) {
  TIEViewControl::Dispatch(Message);
  UpdateLayout(false);
}

// Redraws on gaining or losing focus.
void TImgMView::WMFocus(TMessage& Message) {
  TIEViewControl::Dispatch(Message);
  Invalidate();
}
