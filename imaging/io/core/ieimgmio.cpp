/*
 * Keeps one parameter record per image of an attached thumbnail view and applies the view's list
 * edits to those records. SetAttachedMView checks the view's type, registers a bitmap-change
 * listener and a free notification, and adds records up to the view's image count. After that,
 * ViewChanged replays each insert, delete, move or swap the view reports, and Notification or a
 * destroying change drops the link. DoPreviews opens an options dialog on one record, or on record
 * 0 and then spreads it to all records when Index is negative. AcquiredBitmap inserts each scanned
 * bitmap into the view, whose listener creates the matching record before the bitmap is stored.
 */
#include "imaging/io/core/ieimgmio.h"

#include <algorithm>
#include <utility>

#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/processing/ieview.h"
#include "platform/gui/canvas.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/exceptions.h"
#include "platform/vcl/forms.h"
#include "platform/rtl/scopeguard.h"

TImgMIO::TImgMIO(TComponent* AOwner)
    : TComponent(AOwner),
      FTWainParams(std::make_unique<TIETWainParams>(true)),
      FPreviewFont(std::make_unique<TFont>()) {}

TImgMIO::~TImgMIO() {
  // Runs first so the view keeps no callback into an object that is being destroyed.
  RemoveListener();
  while (!FRecords.empty()) FRecords.pop_back();
  FTWainParams.reset();
  FWia.reset();
  FPreviewFont.reset();
}

TIEMViewServices* TImgMIO::Thumbnails() const {
  // Returns null when nothing is attached, but raises instead of returning null when the attached
  // view lacks the thumbnail interface.
  if (FView == nullptr) return nullptr;
  auto* thumbs = dynamic_cast<TIEMViewServices*>(FView);
  if (thumbs == nullptr) throw EInvalidCast("Invalid class typecast");
  return thumbs;
}

void TImgMIO::RemoveListener() {
  // The handle is -1 when no listener is registered; resetting it here makes a second call leave
  // the view alone.
  if (FView != nullptr && FListenerHandle >= 0) FView->RemoveBitmapChangeListener(FListenerHandle);
  FListenerHandle = -1;
  if (FViewComponent != nullptr) FViewComponent->RemoveFreeNotification(this);
  FViewComponent = nullptr;
}

void TImgMIO::SetAttachedMView(TIEView* View) {
  // A view that is no thumbnail view is refused before anything changes: a
  // listener left on it would raise out of the view's own notifications.
  auto* thumbs = dynamic_cast<TIEMViewServices*>(View);
  if (View != nullptr && thumbs == nullptr) throw EInvalidCast("Invalid class typecast");
  RemoveListener();
  FView = View;
  if (View == nullptr) return;
  FViewComponent = View->ViewComponent();
  if (FViewComponent != nullptr) FViewComponent->FreeNotification(this);
  // The loop below only appends, so surplus records are never trimmed. Each append is
  // InsertParams(count), which copies the current last record (defaults when there is none). With
  // 2 records and 5 images, records 2, 3 and 4 are added as copies of record 1.
  FListenerHandle =
      View->AddBitmapChangeListener([this](TObject* Sender, bool Destroying) { ViewChanged(Sender, Destroying); });
  while (GetParamsCount() < thumbs->GetImageCount()) InsertParams(GetParamsCount());
}

void TImgMIO::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // Only the component registered in SetAttachedMView clears the link; removals of other
  // components go to the base alone.
  if (Operation == TOperation::opRemove && AComponent != nullptr && AComponent == FViewComponent) {
    // The view is going: its listener list goes with it.
    FListenerHandle = -1;
    FViewComponent = nullptr;
    FView = nullptr;
  }
}

void TImgMIO::ViewChanged(TObject*, bool Destroying) {
  // The view drops its own listeners as it goes, so the handle is only forgotten and never passed
  // back to it.
  if (Destroying) {
    FListenerHandle = -1;
    if (FViewComponent != nullptr) FViewComponent->RemoveFreeNotification(this);
    FViewComponent = nullptr;
    FView = nullptr;
    return;
  }
  TIEMViewServices* thumbs = Thumbnails();
  if (thumbs == nullptr) return;
  // The view has already performed the operation, so index and target describe its list after the
  // change, and the records follow it.
  const int32_t index = thumbs->GetLastOperationIndex();
  const int32_t target = thumbs->GetLastOperationTarget();
  switch (thumbs->GetLastOperation()) {
    case IEMV_OP_INSERT: InsertParams(index); break;
    case IEMV_OP_DELETE: DeleteParams(index); break;
    case IEMV_OP_MOVE: MoveParams(index, target); break;
    case IEMV_OP_SWAP: SwapParams(index, target); break;
    default: break;
  }
}

TIOParamsVals* TImgMIO::GetParams(int32_t Index) {
  // Out of range gives nullptr rather than raising; AcquiredBitmap relies on this check.
  return Index >= 0 && Index < GetParamsCount() ? FRecords[size_t(Index)].get() : nullptr;
}

void TImgMIO::InsertParams(int32_t Index) {
  auto record = std::make_unique<TIOParamsVals>(nullptr);
  record->SetDefaults();
  const int32_t count = GetParamsCount();
  // The new record copies its neighbour at the clamped index. With 5 records, Index 0 copies
  // record 0, and Index 42 copies record 4 and is placed at 5. An empty list keeps the defaults.
  if (count > 0) record->Assign(FRecords[size_t(std::clamp(Index, 0, count - 1))].get());
  // Past the end appends (the list call had no range check).
  const int32_t at = std::clamp(Index, 0, count);
  FRecords.insert(FRecords.begin() + at, std::move(record));
}

void TImgMIO::DeleteParams(int32_t Index) {
  if (Index < 0 || Index >= GetParamsCount()) return;
  FRecords.erase(FRecords.begin() + Index);
}

void TImgMIO::MoveParams(int32_t Index, int32_t NewIndex) {
  const int32_t count = GetParamsCount();
  // A negative NewIndex is ignored, while one past the end is clamped below.
  if (Index < 0 || Index >= count || NewIndex < 0 || Index == NewIndex) return;
  std::unique_ptr<TIOParamsVals> record = std::move(FRecords[size_t(Index)]);
  FRecords.erase(FRecords.begin() + Index);
  // Clamped against the size after the erase. With 6 records, MoveParams(2, 99) leaves 5 after the
  // erase, so the record lands at 5, the end.
  const int32_t at = std::min(NewIndex, int32_t(FRecords.size()));
  FRecords.insert(FRecords.begin() + at, std::move(record));
}

void TImgMIO::SwapParams(int32_t Index1, int32_t Index2) {
  const int32_t count = GetParamsCount();
  if (Index1 < 0 || Index1 >= count || Index2 < 0 || Index2 >= count) return;
  // Swaps the owning pointers, so a pointer from GetParams keeps pointing at the same record.
  std::swap(FRecords[size_t(Index1)], FRecords[size_t(Index2)]);
}

void TImgMIO::SpreadFirstParams() {
  if (FRecords.empty()) return;
  TIOParamsVals first(nullptr);
  // Only the compression settings are spread; each record keeps its own size and resolution.
  first.AssignCompression(FRecords[0].get());
  for (size_t i = 1; i < FRecords.size(); ++i) FRecords[i]->AssignCompression(&first);
}

bool TImgMIO::DoPreviews(int32_t Index, TIEPreviewPages Pages) {
  if (FView == nullptr) return false;
  TIEMViewServices* thumbs = Thumbnails();
  // Selects the first image when none is selected so that the view has a bitmap to show in the
  // dialog.
  if (thumbs->GetImageCount() > 0 && thumbs->SelectedIndex() < 0) thumbs->SetSelectedImage(0);
  TIEBitmap* shown = FView->GetIEBitmap();
  if (shown == nullptr || !IEPreviewsDialogFactory) return false;
  TIEPreviewsDialog* dialog = IEPreviewsDialogFactory(this);
  if (dialog == nullptr) return false;
  TIEBitmap copy;
  // The dialog shows a copy, so edits made while previewing leave the view's bitmap alone. done
  // detaches it before the copy leaves scope.
  copy.Assign(shown);
  bool result = false;
  // Run by the scope guard whether ShowModal returns or raises. The dialog is always released, and
  // with a negative Index record 0 is spread even when the user cancels.
  auto done = [&] {
    dialog->FirstView()->SetExternalBitmap(nullptr);
    dialog->Release();
    if (Index < 0) SpreadFirstParams();
    UpdateView();
  };
  {
    auto cleanup = ScopeExit([&] { done(); });
    dialog->SetLockPreview(PreviewsParams.Contains(TIOPreviewsParamsItem::ioppDefaultLockPreview));
    dialog->SetSimplified(SimplifiedParamsDialogs);
    if (SimplifiedParamsDialogs) {
      const int32_t ppi = Screen ? Screen->PixelsPerInch() : 96;
      // The heights scale with the screen's pixels per inch: at 96, 96 * 1.2708333 truncates to
      // 122 and 96 * 3.4375 to 330.
      dialog->SetPageControlHeight(static_cast<int32_t>(Trunc(ppi * 1.2708333333333333)));
      dialog->SetFormHeight(static_cast<int32_t>(Trunc(ppi * 3.4375)));
    }
    dialog->SetMonoConversion(MonoConversion);
    // A negative Index edits record 0, which is spread afterwards.
    dialog->SetParams(GetParams(Index < 0 ? 0 : Index));
    dialog->SetPreviewFont(FPreviewFont.get());
    dialog->FirstView()->SetExternalBitmap(&copy);
    dialog->FirstViewBase()->Update();
    // True only for a modal result of 1; when SelectPages fails the dialog is never shown and the
    // result stays false.
    if (dialog->SelectPages(Pages)) result = dialog->ShowModal() == 1;
  }
  return result;
}

void TImgMIO::UpdateView() {
  if (FView == nullptr) return;
  FView->Update();
  FView->ImageChange();
}

void TImgMIO::DoFinishWork() {
  // Progress 100 is always reported before the finish event.
  if (OnProgress) OnProgress(this, 100);
  if (OnFinishWork) OnFinishWork(this);
}

TIEWia* TImgMIO::GetWIAParams() {
  // Created on first request and kept for the life of the component.
  if (!FWia) FWia = std::make_unique<TIEWia>(this);
  return FWia.get();
}

void TImgMIO::SetPreviewFont(TFont* Value) {
  // Copies the font's properties into the owned font; a null Value is ignored.
  if (Value != nullptr) FPreviewFont->Assign(Value);
}

void TImgMIO::AcquiredBitmap(TIEBitmap* Bitmap, TIOParamsVals*& ParamsOut) {
  bool handled = false;
  // A handler that sets handled keeps the bitmap out of the view, and ParamsOut is then left as
  // the caller passed it.
  if (OnAcquireBitmap) OnAcquireBitmap(this, Bitmap, handled);
  if (handled || FView == nullptr) return;
  TIEMViewServices* thumbs = Thumbnails();
  // Clamped to the range 0 to the image count: 9 with 2 images becomes 2, an append.
  AcquirePosition = std::max(0, std::min(AcquirePosition, thumbs->GetImageCount()));
  thumbs->InsertImage(AcquirePosition);  // the listener inserts the record
  ParamsOut = GetParams(AcquirePosition);
  TIEBitmap* stored = Bitmap;
  // IEAdjustDPIBitmap may return a new bitmap, for example 4 x 2 at 100 x 50 dpi becoming 4 x 4.
  // That bitmap is deleted once stored, and the caller's bitmap is never deleted.
  if (AutoAdjustDPI && ParamsOut != nullptr) stored = IEAdjustDPIBitmap(Bitmap, *ParamsOut, FilteredAdjustDPI);
  thumbs->SetImageBitmap(AcquirePosition, stored);
  if (stored != Bitmap) delete stored;
  thumbs->SetImageDelayTime(AcquirePosition, 100);
  // The next acquisition goes right after this one.
  ++AcquirePosition;
}
