/*
 * Attaches TImgProc to a working image, frames each operation and keeps the undo and redo lists.
 * The working image FIEBitmap is either owned, and deleted when replaced or destroyed, or borrowed
 * from a view or a caller; ReplaceWorkingImage is where it is swapped. A view is followed through
 * a bitmap-change listener and a free notification on its component, a TImage through its free
 * notification, and a platform bitmap is wrapped again by CheckBitmap and GetSelection before each
 * use. BeginImageProcessing and EndImageProcessing surround a worker, cutting out the selection's
 * box and writing it back through the mask.
 */
#include "imaging/model/processing/imgproc.h"

#include "imaging/model/containers/iemask.h"
#include "platform/gui/canvas.h"
#include "platform/gui/graphics.h"
#include "platform/rtl/streams.h"
#include "platform/vcl/extctrls.h"

// RestoreEntry chooses by which of the two is set.
struct TImgProc::TUndoEntry {
  std::unique_ptr<TIEBitmap> Bitmap;      // kind 1
  std::unique_ptr<TMemoryStream> Stream;  // kind 2
};

TImgProc::TImgProc(TComponent* AOwner) : TComponent(AOwner), FPreviewFont(std::make_unique<TFont>()) {
  // A new component starts on an owned empty image, so FIEBitmap is never null.
  FIEBitmap = new TIEBitmap();
  FIEBitmapOwned = true;
}

// The listener is removed first so the view cannot call back into a half-destroyed object; the
// owned image goes last.
TImgProc::~TImgProc() {
  RemoveListener();
  if (FAttachedComponent) RemoveFreeNotification(FAttachedComponent);
  if (FAttachedTImage) RemoveFreeNotification(FAttachedTImage);
  ClearAllUndo();
  ClearAllRedo();
  if (FIEBitmapOwned) delete FIEBitmap;
}

// ---- Attachment -------------------------------------------------------------------

void TImgProc::RemoveListener() {
  // Only a live view with a handle is asked; the handle is reset either way, so a second call does
  // nothing.
  if (FAttachedImg && FListenerHandle >= 0) FAttachedImg->RemoveBitmapChangeListener(FListenerHandle);
  FListenerHandle = -1;
}

void TImgProc::ReplaceWorkingImage(TIEBitmap* Bitmap, bool Owned) {
  // Handing over the current bitmap again only changes ownership and deletes nothing.
  if (FIEBitmapOwned && FIEBitmap != Bitmap) delete FIEBitmap;
  FIEBitmap = Bitmap;
  FIEBitmapOwned = Owned;
}

void TImgProc::ForgetView() {
  if (FAttachedComponent) RemoveFreeNotification(FAttachedComponent);
  FAttachedComponent = nullptr;
  FAttachedImg = nullptr;
}

void TImgProc::ForgetTImage() {
  if (FAttachedTImage) RemoveFreeNotification(FAttachedTImage);
  FAttachedTImage = nullptr;
}

void TImgProc::DropDestroyedView() {
  // The view is going away: it is not called again, not even to remove the
  // listener, and the component goes on with an image of its own.
  FListenerHandle = -1;
  FAttachedImg = nullptr;
  FAttachedComponent = nullptr;
  FAttachedBitmap = nullptr;
  ReplaceWorkingImage(new TIEBitmap(), true);
}

// Every earlier attachment is dropped first. Null leaves a fresh owned image; otherwise the view's
// image is taken before the listener is added, and its handle is kept for RemoveListener.
void TImgProc::SetAttachedImg(TIEView* Value) {
  RemoveListener();
  ForgetView();
  ForgetTImage();
  FAttachedBitmap = nullptr;
  if (!Value) {
    ReplaceWorkingImage(new TIEBitmap(), true);
    return;
  }
  FAttachedImg = Value;
  FAttachedComponent = Value->ViewComponent();
  TakeViewImage();
  if (FAttachedComponent) FreeNotification(FAttachedComponent);
  // The lambda holds this, so only RemoveListener in the destructor or a later attach keeps the
  // view from calling a freed component.
  FListenerHandle = Value->AddBitmapChangeListener(
      [this](TObject* Sender, bool Destroying) { ViewBitmapChanged(Sender, Destroying); });
}

// The view's TIEBitmap is borrowed when it has one; otherwise its platform bitmap, if any, is
// wrapped and kept in FAttachedBitmap so each frame wraps it again.
void TImgProc::TakeViewImage() {
  FAttachedBitmap = nullptr;
  if (TIEBitmap* ie = FAttachedImg->GetIEBitmap()) {
    ReplaceWorkingImage(ie, false);
    return;
  }
  // A fresh wrapper: the one held so far may wrap a platform bitmap that is
  // gone already.
  ReplaceWorkingImage(new TIEBitmap(), true);
  if (TBitmap* bitmap = FAttachedImg->GetBitmap()) {
    FIEBitmap->EncapsulateTBitmap(bitmap, true);
    FAttachedBitmap = bitmap;
  }
}

void TImgProc::ViewBitmapChanged(TObject* /*Sender*/, bool Destroying) {
  // After DropDestroyedView FAttachedImg is null, so repeated notices are ignored.
  if (Destroying) {
    if (FAttachedImg) DropDestroyedView();
    return;
  }
  if (FAttachedImg) TakeViewImage();
}

void TImgProc::SetAttachedBitmap(TIEBitmap* Bitmap) {
  // No bitmap while a view or a TImage is attached: the component keeps
  // following it, listener and all.
  if (!Bitmap && (FAttachedImg || FAttachedTImage)) return;
  RemoveListener();
  FAttachedBitmap = nullptr;
  if (Bitmap) {
    ReplaceWorkingImage(Bitmap, false);
    // The view and TImage are forgotten only after the bitmap is taken; with the listener gone the
    // view no longer swaps the working image.
    ForgetView();
    ForgetTImage();
  } else {
    ReplaceWorkingImage(new TIEBitmap(), true);  // never without a working image
  }
}

void TImgProc::SetAttachedTImage(TImage* Value) {
  if (!Value) {
    DetachTImage();
    return;
  }
  RemoveListener();
  ForgetTImage();
  // Never wrap the picture into a view's or a caller's bitmap: that would
  // throw their pixels away.
  if (!FIEBitmapOwned) ReplaceWorkingImage(new TIEBitmap(), true);
  // With FAttachedBitmap set, CheckBitmap wraps the picture bitmap again before each operation.
  FAttachedTImage = Value;
  FAttachedBitmap = Value->Picture()->Bitmap();
  FIEBitmap->EncapsulateTBitmap(FAttachedBitmap, true);
  FreeNotification(Value);
  ForgetView();
}

void TImgProc::DetachTImage() {
  if (FAttachedTImage) {
    // The bitmap stays with the TImage.
    ForgetTImage();
    FAttachedBitmap = nullptr;
    ReplaceWorkingImage(new TIEBitmap(), true);
  } else if (FIEBitmapOwned && !FAttachedImg) {
    // With neither TImage nor view, an owned image is emptied in place rather than replaced.
    FIEBitmap->FreeImage(true);
  }
  // A view's or a caller's image is theirs: it stays, and so does the view.
}

void TImgProc::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != TOperation::opRemove || !AComponent) return;
  if (AComponent == FAttachedComponent) {
    DropDestroyedView();
  } else if (AComponent == FAttachedTImage) {
    // Its bitmap is already gone: drop the image that wrapped it unread.
    FAttachedTImage = nullptr;
    FAttachedBitmap = nullptr;
    ReplaceWorkingImage(new TIEBitmap(), true);
  }
}

TColor TImgProc::Background() const { return FAttachedImg ? FAttachedImg->Background() : FBackground; }

void TImgProc::SetBackground(TColor Value) {
  if (FAttachedImg)
    FAttachedImg->SetBackground(Value);
  else
    FBackground = Value;
}

void TImgProc::SetPreviewFont(TFont* Value) {
  if (Value) FPreviewFont->Assign(Value);
}

// Null when no view is attached or it offers no selection services; selections and selection undo
// need them.
TIEImgViewServices* TImgProc::ImgViewServices() const { return dynamic_cast<TIEImgViewServices*>(FAttachedImg); }

// ---- Frame ---------------------------------------------------------------------------

bool TImgProc::CheckBitmap(TIEPixelFormatSet Formats) {
  if (!FIEBitmap) return false;
  // Wrapping again picks up changes made to the platform bitmap since the last operation.
  if (FAttachedBitmap) FIEBitmap->EncapsulateTBitmap(FAttachedBitmap, false);
  if (Formats.Empty()) return true;
  const TIEPixelFormat pf = FIEBitmap->PixelFormat();
  // Format codes above 15 are refused even if the set holds them.
  return static_cast<uint8_t>(pf) <= 15 && Formats.Contains(pf);
}

void TImgProc::Update() {
  // A view is told of the change; a platform bitmap alone is marked modified.
  if (FAttachedBitmap) FIEBitmap->RemoveAlphaChannel();
  if (FAttachedImg) {
    FAttachedImg->Update();
    FAttachedImg->ImageChange();
  } else if (FAttachedBitmap) {
    FAttachedBitmap->SetModified(true);
  }
}

// Starts from the whole image with no mask or points. Returns true only when a selection-capable
// view has a selection, and Mask is filled in even when it then returns false. The mask's
// inclusive bounds turn exclusive: a mask over columns 10..19 gives X1 10 and X2 20.
bool TImgProc::GetSelection(int32_t& X1, int32_t& Y1, int32_t& X2, int32_t& Y2, TIEMask*& Mask, const TPoint*& Points,
                            int32_t& PointCount) {
  if (FAttachedBitmap) FIEBitmap->EncapsulateTBitmap(FAttachedBitmap, false);
  X1 = 0;
  Y1 = 0;
  X2 = FIEBitmap->Width();
  Y2 = FIEBitmap->Height();
  Mask = nullptr;
  Points = nullptr;
  PointCount = 0;
  TIEImgViewServices* view = ImgViewServices();
  if (!view) return false;
  Mask = view->SelectionMask();
  if (!view->HasSelection()) return false;
  if (Mask && !Mask->IsEmpty()) {
    X1 = Mask->X1();
    Y1 = Mask->Y1();
    X2 = Mask->X2() + 1;
    Y2 = Mask->Y2() + 1;
  }
  Points = view->GetSelectionPoints();
  PointCount = view->GetSelectionPointCount();
  return true;
}

bool TImgProc::BeginImageProcessing(TIEPixelFormatSet Formats, const String& Caption, int32_t& X1, int32_t& Y1,
                                    int32_t& X2, int32_t& Y2, TIEMask*& Mask, TIEBitmap*& Work) {
  if (!CheckBitmap(Formats)) return false;
  // The undo copy is taken before the selection is read, so it holds the whole image.
  if (FAutoUndo) SaveUndoCaptioned(Caption, ieuImage);
  const TPoint* points = nullptr;
  int32_t pointCount = 0;
  GetSelection(X1, Y1, X2, Y2, Mask, points, pointCount);
  if (!Mask || Mask->IsEmpty()) {
    Work = FIEBitmap;
    X1 = 0;
    Y1 = 0;
    X2 = FIEBitmap->Width();
    Y2 = FIEBitmap->Height();
    return true;
  }
  // Inclusive bounds: columns 10..19 give w 10.
  const int32_t w = Mask->X2() - Mask->X1() + 1, h = Mask->Y2() - Mask->Y1() + 1;
  auto work = std::make_unique<TIEBitmap>();
  work->Allocate(w, h, FIEBitmap->PixelFormat());
  // CopyRectTo leaves the palette behind; the worker needs it.
  if (FIEBitmap->PixelFormat() == TIEPixelFormat::ie8p) {
    TRGB c;
    for (int32_t i = 0; i < FIEBitmap->PaletteLength() && i < work->PaletteLength(); ++i) {
      FIEBitmap->GetPaletteColor(i, c);
      work->SetPaletteColor(i, c);
    }
  }
  FIEBitmap->CopyRectTo(work.get(), Mask->X1(), Mask->Y1(), 0, 0, w, h);
  X1 = 0;
  Y1 = 0;
  X2 = w;
  Y2 = h;
  // The caller owns Work now; EndImageProcessing deletes it because it differs from FIEBitmap.
  Work = work.release();
  return true;
}

void TImgProc::EndImageProcessing(TIEBitmap* Work, TIEMask* Mask) {
  // Only a separate copy is merged and freed; in-place work just updates.
  if (Work && Work != FIEBitmap) {
    if (Mask) {
      // A palette change (Negative on ie8p) is made on Work's copy of the
      // palette and belongs to the whole image.
      if (Work->PixelFormat() == TIEPixelFormat::ie8p && FIEBitmap->PixelFormat() == TIEPixelFormat::ie8p) {
        TRGB c;
        for (int32_t i = 0; i < Work->PaletteLength() && i < FIEBitmap->PaletteLength(); ++i) {
          Work->GetPaletteColor(i, c);
          FIEBitmap->SetPaletteColor(i, c);
        }
      }
      Mask->CopyBitmap(FIEBitmap, Work, false, true, false);
      // Alpha is merged only when Work's alpha is not full, and the image's alpha is then marked
      // not full.
      if (Work->HasAlphaChannel() && !Work->AlphaChannel()->Full()) {
        Mask->CopyBitmap(FIEBitmap->AlphaChannel(), Work->AlphaChannel(), false, true, false);
        FIEBitmap->AlphaChannel()->SetFull(false);
      }
    }
    delete Work;
  }
  Update();
}

// ---- Undo and redo -------------------------------------------------------------------

bool TImgProc::SaveEntry(TUndoList& List, TStringList& Captions, int32_t Kind) {
  auto entry = std::make_unique<TUndoEntry>();
  if (Kind == ieuImage) {
    // Refused formats and images below 2x2 store nothing and return false.
    if (!CheckBitmap({}) || FIEBitmap->Width() < 2 || FIEBitmap->Height() < 2) return false;
    entry->Bitmap = std::make_unique<TIEBitmap>();
    entry->Bitmap->SetMemoryThreshold(0);
    entry->Bitmap->SetLocation(UndoLocation);
    entry->Bitmap->Assign(FIEBitmap);
  } else if (Kind == ieuSelection) {
    TIEImgViewServices* view = ImgViewServices();
    if (!view) return false;
    entry->Stream = std::make_unique<TMemoryStream>();
    view->SaveSelectionToStream(entry->Stream.get());
  } else {
    return false;
  }
  // The oldest entries go until a slot is free, so with UndoLimit 1 each save replaces the only
  // entry; captions are trimmed alongside.
  while (static_cast<int32_t>(List.size()) >= FUndoLimit && !List.empty()) {
    List.erase(List.begin());
    if (Captions.Count() > 0) Captions.Delete(0);
  }
  List.push_back(std::move(entry));
  // The captioned saves overwrite this empty caption.
  Captions.Add("");
  return true;
}

void TImgProc::SaveUndo(int32_t Kind) { FLastSaveAdded = SaveEntry(FUndoList, FUndoCaptions, Kind); }
void TImgProc::SaveRedo(int32_t Kind) { FLastSaveAdded = SaveEntry(FRedoList, FRedoCaptions, Kind); }

void TImgProc::SaveUndoCaptioned(const String& Caption, int32_t Kind) {
  // Even a selection entry needs an image of at least 2x2 here.
  if (!CheckBitmap({}) || FIEBitmap->Width() < 2 || FIEBitmap->Height() < 2) return;
  // Reset so the caption is written only when this call added an entry.
  FLastSaveAdded = false;
  SaveUndo(Kind);
  if (FLastSaveAdded && FUndoCaptions.Count() > 0) FUndoCaptions.Put(FUndoCaptions.Count() - 1, Caption);
}

void TImgProc::SaveRedoCaptioned(const String& Caption, int32_t Kind) {
  if (!CheckBitmap({}) || FIEBitmap->Width() < 2 || FIEBitmap->Height() < 2) return;
  FLastSaveAdded = false;
  SaveRedo(Kind);
  if (FLastSaveAdded && FRedoCaptions.Count() > 0) FRedoCaptions.Put(FRedoCaptions.Count() - 1, Caption);
}

void TImgProc::RestoreEntry(TUndoList& List, int32_t Index) {
  if (!CheckBitmap({}) || Index < 0 || Index >= static_cast<int32_t>(List.size())) return;
  // Index counts from the newest: with three entries, Index 0 is List[2].
  TUndoEntry& e = *List[List.size() - 1 - static_cast<size_t>(Index)];
  if (e.Bitmap) {
    FIEBitmap->Assign(e.Bitmap.get());
    Update();
  } else if (e.Stream) {
    if (TIEImgViewServices* view = ImgViewServices()) {
      // Rewound since an earlier restore may have read it to the end.
      e.Stream->SetPosition(0);
      view->LoadSelectionFromStream(e.Stream.get());
    }
  }
}

void TImgProc::UndoAt(int32_t Index) { RestoreEntry(FUndoList, Index); }
void TImgProc::RedoAt(int32_t Index) { RestoreEntry(FRedoList, Index); }

void TImgProc::ClearRedo() {
  if (FRedoList.empty()) return;
  // Only the newest redo entry is removed.
  FRedoList.pop_back();
  if (FRedoCaptions.Count() > 0) FRedoCaptions.Delete(FRedoCaptions.Count() - 1);
}

void TImgProc::ClearAllUndo() {
  while (!FUndoList.empty()) {
    FUndoList.erase(FUndoList.begin());
    if (FUndoCaptions.Count() > 0) FUndoCaptions.Delete(0);
  }
}

void TImgProc::ClearAllRedo() {
  while (!FRedoList.empty()) {
    FRedoList.erase(FRedoList.begin());
    if (FRedoCaptions.Count() > 0) FRedoCaptions.Delete(0);
  }
}

String TImgProc::UndoCaptions(int32_t Index) const {
  // Index 0 is the oldest caption here, unlike UndoAt where 0 is the newest.
  return Index >= 0 && Index < FUndoCaptions.Count() ? FUndoCaptions.Strings(Index) : String();
}
String TImgProc::RedoCaptions(int32_t Index) const {
  return Index >= 0 && Index < FRedoCaptions.Count() ? FRedoCaptions.Strings(Index) : String();
}

TIEBitmap* TImgProc::UndoBitmap(int32_t Index) const {
  if (Index < 0 || Index >= static_cast<int32_t>(FUndoList.size())) return nullptr;
  // Counts from the newest like UndoAt; null out of range too.
  return FUndoList[FUndoList.size() - 1 - static_cast<size_t>(Index)]->Bitmap.get();
}
