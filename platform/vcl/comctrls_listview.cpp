// TCustomListView over the native "SysListView32": items are inserted with
// text and image callbacks (lParam the TListItem) and answered from the
// objects; every change goes to the window by a message.
#include "platform/vcl/comctrls_listview.h"

#include <algorithm>

#include "platform/gui/syscolors.h"
#include "platform/vcl/imglist.h"
#include "platform/rtl/scopeguard.h"

namespace {

// Builds an LVITEM that sets column Sub's text to the text callback. The control then asks for it
// through LVN_GETDISPINFO, which GetDispInfo answers from the caption (Sub 0) or from sub-item
// string Sub-1.
LVITEM CallbackText(int32_t Sub) {
  LVITEM it;
  it.mask = LVIF_TEXT;
  it.iSubItem = Sub;
  it.pszText = LPSTR_TEXTCALLBACK;
  return it;
}

// Carries the sort choice by pointer through LVM_SORTITEMS to SortTrampoline. It lives on
// CustomSort's stack, which stays valid because the message finishes sorting before it returns.
struct TSortContext {
  TCustomListView* ListView;
  const TLVCompare* Proc;
  const TLVCompareEvent* Event;
  intptr_t Data;
};

// An assigned compare function wins. Otherwise the view's OnCompare event is used, and r stays 0
// (equal) if the handler leaves it. With neither, captions are compared with AnsiCompareText.
int32_t SortTrampoline(LPARAM A, LPARAM B, LPARAM Context) {
  auto* c = reinterpret_cast<TSortContext*>(Context);
  auto* a = reinterpret_cast<TListItem*>(A);
  auto* b = reinterpret_cast<TListItem*>(B);
  if (c->Proc != nullptr && *c->Proc) return (*c->Proc)(a, b, c->Data);
  if (c->Event != nullptr && *c->Event) {
    int32_t r = 0;
    c->ListView->FireEvent(*c->Event, c->ListView, a, b, c->Data, r);
    return r;
  }
  return AnsiCompareText(a->Caption(), b->Caption());
}

// Text wins over image, and image over state. For example, LVIF_TEXT | LVIF_STATE gives ctText,
// and a mask with neither text nor image bits gives ctState.
TItemChange ChangeKind(uint32_t Changed) {
  if (Changed & LVIF_TEXT) return TItemChange::ctText;
  if (Changed & LVIF_IMAGE) return TItemChange::ctImage;
  return TItemChange::ctState;
}

}  // namespace

// ================================================================================
// TListItem
// ================================================================================

TListItem::TListItem(TListItems* AOwner) : FOwner(AOwner), FSubItems(std::make_unique<TStringList>()) {
  // Any edit of the sub-item strings pushes the text callbacks to the item's row again.
  FSubItems->OnChange = [this](TObject*) { SubItemsChanged(); };
}

TCustomListView* TListItem::ListView() const { return FOwner->Owner(); }

// Without a window, the row is the item's place in FSavedItems, the snapshot DestroyWnd made, or
// -1 when the item is absent.
int32_t TListItem::Index() {
  TCustomListView* lv = ListView();
  if (!lv->HandleAllocated()) {
    const auto& saved = lv->FSavedItems;
    auto it = std::find(saved.begin(), saved.end(), this);
    return it == saved.end() ? -1 : int32_t(it - saved.begin());
  }
  // The last known index first: most calls come right after an insertion.
  LVITEM probe;
  // Reads the row at FIndexHint and accepts it only if its lParam is still this object. Rows shift
  // on insert, delete and sort, so the hint may be stale.
  probe.mask = LVIF_PARAM;
  probe.iItem = FIndexHint;
  if (FIndexHint >= 0 && lv->Perform(LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&probe)) != 0 &&
      probe.lParam == reinterpret_cast<LPARAM>(this))
    return FIndexHint;
  LVFINDINFO f;
  f.flags = LVFI_PARAM;
  f.lParam = reinterpret_cast<LPARAM>(this);
  // Falls back to searching by lParam from the start (-1). The result becomes the new hint, and it
  // is -1 when the item is not found.
  FIndexHint = int32_t(lv->Perform(LVM_FINDITEM, WPARAM(-1), reinterpret_cast<LPARAM>(&f)));
  return FIndexHint;
}

// The caption is stored first so the callback answers with the new text. With a window and a row,
// column 0 is reset to the callback so the control asks again. Otherwise the caption waits in
// FCaption.
void TListItem::SetCaption(const String& Value) {
  FCaption = Value;
  TCustomListView* lv = ListView();
  if (!lv->HandleAllocated()) return;
  const int32_t i = Index();
  if (i < 0) return;
  LVITEM it = CallbackText(0);
  lv->Perform(LVM_SETITEMTEXT, WPARAM(i), reinterpret_cast<LPARAM>(&it));
}

void TListItem::SubItemsChanged() {
  TCustomListView* lv = ListView();
  if (!lv->HandleAllocated()) return;
  const int32_t i = Index();
  if (i < 0) return;
  // Columns 1..Count map to sub-item strings 0..Count-1; column 0 is the caption.
  for (int32_t k = 1; k <= FSubItems->Count(); ++k) {
    LVITEM it = CallbackText(k);
    lv->Perform(LVM_SETITEMTEXT, WPARAM(i), reinterpret_cast<LPARAM>(&it));
  }
}

// Reloading the image callback makes GetDispInfo answer again. That fires OnGetImageIndex and
// turns a negative index into I_IMAGENONE.
void TListItem::SetImageIndex(int32_t Value) {
  FImageIndex = Value;
  TCustomListView* lv = ListView();
  if (!lv->HandleAllocated()) return;
  const int32_t i = Index();
  if (i < 0) return;
  LVITEM it;
  it.mask = LVIF_IMAGE;
  it.iItem = i;
  it.iImage = I_IMAGECALLBACK;
  lv->Perform(LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&it));
}

// Reads from the row when a window exists (false when the item has no row). Otherwise it reads
// FSavedState, the state saved when the window was destroyed.
bool TListItem::GetState(uint32_t Bit) {
  TCustomListView* lv = ListView();
  if (!lv->HandleAllocated()) return (FSavedState & Bit) != 0;
  const int32_t i = Index();
  return i >= 0 && lv->Perform(LVM_GETITEMSTATE, WPARAM(i), LPARAM(Bit)) != 0;
}

// State lives only in the row, so a window is created if needed. stateMask limits the change to
// Bit, leaving the other bits alone. The change passes through LVN_ITEMCHANGING, which OnChanging
// may veto.
void TListItem::SetState(uint32_t Bit, bool Value) {
  TCustomListView* lv = ListView();
  lv->HandleNeeded();
  const int32_t i = Index();
  if (i < 0) return;
  LVITEM it;
  it.stateMask = Bit;
  it.state = Value ? Bit : 0;
  lv->Perform(LVM_SETITEMSTATE, WPARAM(i), reinterpret_cast<LPARAM>(&it));
}

// The state-image index is kept in the LVIS_STATEIMAGEMASK bits of the state; the result is -1
// when the item has no row.
int32_t TListItem::StateIndex() {
  TCustomListView* lv = ListView();
  if (!lv->HandleAllocated()) return ComStateBitsToIndex(FSavedState);
  const int32_t i = Index();
  return i < 0 ? -1 : ComStateBitsToIndex(uint32_t(lv->Perform(LVM_GETITEMSTATE, WPARAM(i), LVIS_STATEIMAGEMASK)));
}

// Writes only the state-image bits, so selection, focus and overlay keep their values.
void TListItem::SetStateIndex(int32_t Value) {
  TCustomListView* lv = ListView();
  lv->HandleNeeded();
  const int32_t i = Index();
  if (i < 0) return;
  LVITEM it;
  it.stateMask = LVIS_STATEIMAGEMASK;
  it.state = ComStateIndexToBits(Value);
  lv->Perform(LVM_SETITEMSTATE, WPARAM(i), reinterpret_cast<LPARAM>(&it));
}

// Read like StateIndex, but from the LVIS_OVERLAYMASK bits.
int32_t TListItem::OverlayIndex() {
  TCustomListView* lv = ListView();
  if (!lv->HandleAllocated()) return ComOverlayBitsToIndex(FSavedState);
  const int32_t i = Index();
  return i < 0 ? -1 : ComOverlayBitsToIndex(uint32_t(lv->Perform(LVM_GETITEMSTATE, WPARAM(i), LVIS_OVERLAYMASK)));
}

void TListItem::SetOverlayIndex(int32_t Value) {
  TCustomListView* lv = ListView();
  lv->HandleNeeded();
  const int32_t i = Index();
  if (i < 0) return;
  LVITEM it;
  it.stateMask = LVIS_OVERLAYMASK;
  it.state = ComOverlayIndexToBits(Value);
  lv->Perform(LVM_SETITEMSTATE, WPARAM(i), reinterpret_cast<LPARAM>(&it));
}

bool TListItem::Checked() { return StateIndex() == 1; }

void TListItem::SetChecked(bool Value) { SetStateIndex(Value ? 1 : 0); }

// The position comes from the window, so one is created if needed. p stays (0,0) if the message
// fills nothing.
TPoint TListItem::Position() {
  TCustomListView* lv = ListView();
  lv->HandleNeeded();
  TPoint p{0, 0};
  lv->Perform(LVM_GETITEMPOSITION, WPARAM(Index()), reinterpret_cast<LPARAM>(&p));
  return p;
}

void TListItem::SetPosition(const TPoint& Value) {
  TCustomListView* lv = ListView();
  lv->HandleNeeded();
  // MAKELPARAM packs X and Y into 16 bits each, so coordinates are limited to that range.
  lv->Perform(LVM_SETITEMPOSITION, WPARAM(Index()), MAKELPARAM(Value.X, Value.Y));
}

// LVM_GETITEMRECT reads which part to measure from the rect's left field, so Code goes there. A
// failed call yields an empty rect.
TRect TListItem::DisplayRect(TDisplayCode Code) {
  TCustomListView* lv = ListView();
  lv->HandleNeeded();
  TRect r{int32_t(Code), 0, 0, 0};
  if (lv->Perform(LVM_GETITEMRECT, WPARAM(Index()), reinterpret_cast<LPARAM>(&r)) == 0) return TRect{0, 0, 0, 0};
  return r;
}

// Passing 1 lets a partly shown item count as visible, so no scroll happens for it.
void TListItem::MakeVisible(bool PartialOK) {
  TCustomListView* lv = ListView();
  lv->HandleNeeded();
  lv->Perform(LVM_ENSUREVISIBLE, WPARAM(Index()), PartialOK ? 1 : 0);
}

// True when a label edit started. LVN_BEGINLABELEDIT reaches CanEdit first, so OnEditing or an
// unknown item can refuse it. Without LVS_EDITLABELS (read-only) the control refuses too.
bool TListItem::EditCaption() {
  TCustomListView* lv = ListView();
  lv->HandleNeeded();
  return lv->Perform(LVM_EDITLABEL, WPARAM(Index()), 0) != 0;
}

// Row -1 to LVM_EDITLABEL ends any running label edit; with no window there is nothing to cancel.
void TListItem::CancelEdit() {
  TCustomListView* lv = ListView();
  if (lv->HandleAllocated()) lv->Perform(LVM_EDITLABEL, WPARAM(-1), 0);
}

// Asks the control to redraw the item's row; this does nothing without a window.
void TListItem::Update() {
  TCustomListView* lv = ListView();
  if (lv->HandleAllocated()) lv->Perform(LVM_UPDATE, WPARAM(Index()), 0);
}

// FDeleting stops a second delete of an item already being torn down, such as an OnDeletion
// handler calling Delete again. Without a window, the item leaves the snapshot, OnDeletion fires,
// and FreeItem frees it now or defers it.
void TListItem::Delete() {
  if (FDeleting) return;
  TCustomListView* lv = ListView();
  if (!lv->HandleAllocated()) {
    auto& saved = lv->FSavedItems;
    saved.erase(std::remove(saved.begin(), saved.end(), this), saved.end());
    lv->Delete(this);
    lv->FreeItem(this);
    return;
  }
  // LVN_DELETEITEM frees the object (after the notification returns).
  lv->Perform(LVM_DELETEITEM, WPARAM(Index()), 0);
}

// ================================================================================
// TListItems
// ================================================================================

TListItem* TListItems::Add() { return Insert(Count()); }

// Inserts a row whose text and image are callbacks and whose lParam is the new object. OnInsert
// fires from LVN_INSERTITEM during the insert. A null return means that handler freed the view. A
// failed insert (-1) frees the object and throws EOutOfResources.
TListItem* TListItems::Insert(int32_t Index) {
  FOwner->HandleNeeded();
  TListItem* item = FOwner->NewItem();
  LVITEM it;
  it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
  it.iItem = Index;
  it.pszText = LPSTR_TEXTCALLBACK;
  it.iImage = I_IMAGECALLBACK;
  it.lParam = reinterpret_cast<LPARAM>(item);
  LRESULT i = -1;
  // A view its OnInsert freed has freed the item too.
  if (!FOwner->Survives([&] { i = FOwner->Perform(LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&it)); })) return nullptr;
  if (i < 0) {
    FOwner->FreeItem(item);
    throw EOutOfResources("Unable to insert an item");
  }
  item->FIndexHint = int32_t(i);
  return item;
}

// Item throws EListError for a bad index before any delete happens.
void TListItems::Delete(int32_t Index) { Item(Index)->Delete(); }

// Without a window, the snapshot is swapped out first so handlers see an empty list. Each item
// then gets OnDeletion and is freed. With a window, CNNotify answers LVN_DELETEALLITEMS with 0, so
// every row still gets its LVN_DELETEITEM.
void TListItems::Clear() {
  if (!FOwner->HandleAllocated()) {
    std::vector<TListItem*> saved;
    saved.swap(FOwner->FSavedItems);
    for (TListItem* item : saved) {
      FOwner->Delete(item);
      FOwner->FreeItem(item);
    }
    return;
  }
  FOwner->Perform(LVM_DELETEALLITEMS, 0, 0);
}

// Calls nest and only the first turns redraw off. For example, Begin, Begin, End leaves the count
// at 1 with redraw still off; the last End turns redraw on and repaints.
void TListItems::BeginUpdate() {
  if (FUpdateCount++ == 0 && FOwner->HandleAllocated()) FOwner->Perform(WM_SETREDRAW, 0, 0);
}

void TListItems::EndUpdate() {
  // An EndUpdate without a BeginUpdate is ignored, so the count never goes below 0.
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0 && FOwner->HandleAllocated()) {
    FOwner->Perform(WM_SETREDRAW, 1, 0);
    FOwner->Invalidate();
  }
}

// Without a window, the count is the snapshot's length.
int32_t TListItems::Count() {
  if (!FOwner->HandleAllocated()) return int32_t(FOwner->FSavedItems.size());
  return int32_t(FOwner->Perform(LVM_GETITEMCOUNT, 0, 0));
}

// Without a window, this indexes the snapshot. With one, it reads the row's lParam and throws
// EListError when the row does not exist. A row whose lParam is not a live item yields nullptr.
TListItem* TListItems::Item(int32_t Index) {
  if (!FOwner->HandleAllocated()) {
    if (Index < 0 || Index >= int32_t(FOwner->FSavedItems.size()))
      throw EListError("List index out of bounds (%d)", {Index});
    return FOwner->FSavedItems[size_t(Index)];
  }
  LVITEM it;
  it.mask = LVIF_PARAM;
  it.iItem = Index;
  if (FOwner->Perform(LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it)) == 0)
    throw EListError("List index out of bounds (%d)", {Index});
  TListItem* item = FOwner->ItemOf(it.lParam);
  // Seeds the hint so a following Index() call hits at once.
  if (item != nullptr) item->FIndexHint = Index;
  return item;
}

// nullptr gives -1 instead of a call on a null item.
int32_t TListItems::IndexOf(TListItem* Value) { return Value != nullptr ? Value->Index() : -1; }

// ================================================================================
// Columns
// ================================================================================

int32_t TListColumn::Index() const {
  // Linear search of the owner's column list; -1 if this column is not in it.
  const auto& v = FOwner->FItems;
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i].get() == this) return int32_t(i);
  return -1;
}

void TListColumn::SetCaption(const String& Value) {
  FCaption = Value;
  // UpdateColumnNative sends caption and alignment together. It does nothing without a window or
  // for index -1.
  FOwner->Owner()->UpdateColumnNative(Index());
}

// Only report view keeps live widths in the window, where the user can drag them, so the window is
// asked there. Other views, or no window, return the stored FWidth.
int32_t TListColumn::Width() {
  TCustomListView* lv = FOwner->Owner();
  if (lv->HandleAllocated() && lv->ViewStyle() == TViewStyle::vsReport)
    return int32_t(lv->Perform(LVM_GETCOLUMNWIDTH, WPARAM(Index()), 0));
  return FWidth;
}

// FWidth is kept even when a window takes the width, so CreateWnd can insert the column with it
// later.
void TListColumn::SetWidth(int32_t Value) {
  FWidth = Value;
  TCustomListView* lv = FOwner->Owner();
  if (lv->HandleAllocated()) lv->Perform(LVM_SETCOLUMNWIDTH, WPARAM(Index()), LPARAM(Value));
}

void TListColumn::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  FOwner->Owner()->UpdateColumnNative(Index());
}

void TListColumn::SetImageIndex(int32_t Value) {
  FImageIndex = Value;
  FOwner->Owner()->UpdateColumnNative(Index());
}

// The object is appended before InsertColumnNative reads it back by its new index, Count()-1.
TListColumn* TListColumns::Add() {
  FItems.push_back(std::make_unique<TListColumn>(this));
  FOwner->InsertColumnNative(Count() - 1);
  return FItems.back().get();
}

// The window's column is deleted first, while Index still names the same column in both lists.
void TListColumns::Delete(int32_t Index) {
  if (Index < 0 || Index >= Count()) throw EListError("List index out of bounds (%d)", {Index});
  if (FOwner->HandleAllocated()) FOwner->Perform(LVM_DELETECOLUMN, WPARAM(Index), 0);
  FItems.erase(FItems.begin() + Index);
}

// Deleting from the end keeps every remaining index valid in both the window and the list.
void TListColumns::Clear() {
  while (Count() > 0) Delete(Count() - 1);
}

TListColumn* TListColumns::Items(int32_t Index) const {
  if (Index < 0 || Index >= Count()) throw EListError("List index out of bounds (%d)", {Index});
  return FItems[size_t(Index)].get();
}

void TIconOptions::SetArrangement(TIconArrangement Value) { FArrangement = Value; }

// Auto-arrange and label wrap are window style bits, so RecreateStyle rewrites them in place.
void TIconOptions::SetAutoArrange(bool Value) {
  FAutoArrange = Value;
  FOwner->RecreateStyle();
}

void TIconOptions::SetWrapText(bool Value) {
  FWrapText = Value;
  FOwner->RecreateStyle();
}

// ================================================================================
// TCustomListView
// ================================================================================

TCustomListView::TCustomListView(TComponent* AOwner) : TWinControl(AOwner) {
  // Defaults that hold before any window exists: 250x150, a tab stop, and the window colour.
  SetControlStyle(TControlStyle{TControlStyleItem::csDoubleClicks});
  SetBounds(0, 0, 250, 150);
  SetTabStop(true);
  FColor = clWindow;
  FParentColor = false;
  Brush()->SetColor(clWindow);
  FItems = std::make_unique<TListItems>(this);
  FColumns = std::make_unique<TListColumns>(this);
  FIconOptions = std::make_unique<TIconOptions>(this);
  FCanvas = std::make_unique<TControlCanvas>();
  FCanvas->SetControl(this);
  // Makes the change link for one image slot. It captures the field's address, so each change
  // sends whatever list the field holds at that time, or nullptr, to slot Which.
  auto link = [this](int32_t Which, TCustomImageList** Field) {
    auto l = std::make_unique<TChangeLink>();
    l->OnChange = [this, Which, Field](TObject*) {
      if (HandleAllocated())
        Perform(LVM_SETIMAGELIST, WPARAM(Which), reinterpret_cast<LPARAM>(*Field ? (*Field)->Handle() : nullptr));
    };
    return l;
  };
  FLargeLink = link(LVSIL_NORMAL, &FLargeImages);
  FSmallLink = link(LVSIL_SMALL, &FSmallImages);
  FStateLink = link(LVSIL_STATE, &FStateImages);
}

TCustomListView::~TCustomListView() {
  // The window goes first (its items hold pointers to the objects); the
  // objects then go without events.
  FRecreating = true;
  // DestroyHandle runs DestroyWnd. With FRecreating set, any LVN_DELETEITEM sent while the window
  // goes skips OnDeletion and FreeItem, so the objects stay in FAllItems for the loop below.
  DestroyHandle();
  // Detaches each assigned list from its change link and its free notification, so a list that
  // outlives the view stops calling into it.
  for (TCustomImageList* l : {FLargeImages, FSmallImages, FStateImages})
    if (l != nullptr) {
      l->UnRegisterChanges(l == FLargeImages   ? FLargeLink.get()
                           : l == FSmallImages ? FSmallLink.get()
                                               : FStateLink.get());
      l->RemoveFreeNotification(this);
    }
  // Deferred objects were already removed from FAllItems by FreeItem, so this loop and
  // FlushDeleted never free the same object twice.
  for (TListItem* item : FAllItems) delete item;
  FAllItems.clear();
  // Those of a notification whose handler freed the view.
  FlushDeleted();
  // The snapshot holds only pointers that were freed above.
  FSavedItems.clear();
  FCanvas->FreeHandle();
}

// Every item is registered in FAllItems; ItemOf relies on that set to tell a live item from a
// stale lParam.
TListItem* TCustomListView::NewItem() {
  auto* item = new TListItem(FItems.get());
  FAllItems.insert(item);
  return item;
}

// An unregistered or already freed pointer is ignored (erase returns 0). Inside a notification
// (FNotifyDepth > 0), callers up the stack may still use the object. It is therefore marked
// FDeleting and held in FDeferred until the outermost notification ends. Otherwise it is deleted
// now.
void TCustomListView::FreeItem(TListItem* Item) {
  if (FAllItems.erase(Item) == 0) return;
  if (FNotifyDepth > 0) {
    Item->FDeleting = true;
    FDeferred.push_back(Item);
  } else {
    delete Item;
  }
}

// Works on a swapped-out copy, so FDeferred is empty afterwards.
void TCustomListView::FlushDeleted() {
  std::vector<TListItem*> list;
  list.swap(FDeferred);
  for (TListItem* item : list) delete item;
}

// Turns a row's lParam into an item only if it is registered; any other value gives nullptr.
TListItem* TCustomListView::ItemOf(LPARAM Param) const {
  auto* item = reinterpret_cast<TListItem*>(Param);
  return FAllItems.count(item) != 0 ? item : nullptr;
}

// Any style not listed, vsIcon included, gives LVS_ICON.
uint32_t TCustomListView::ViewBits() const {
  switch (FViewStyle) {
    case TViewStyle::vsReport: return LVS_REPORT;
    case TViewStyle::vsSmallIcon: return LVS_SMALLICON;
    case TViewStyle::vsList: return LVS_LIST;
    default: return LVS_ICON;
  }
}

// Most flags add a bit when their property is off; for example, MultiSelect false adds
// LVS_SINGLESEL. Auto-arrange instead adds its bit when on. LVS_SHAREIMAGELISTS stops the control
// from destroying the image lists it is given.
void TCustomListView::CreateParams(TCreateParams& Params) {
  RegisterListViewClass();
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, "SysListView32");
  Params.Style |= WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL | LVS_SHAREIMAGELISTS | ViewBits();
  Params.ExStyle |= WS_EX_CLIENTEDGE;
  if (!FMultiSelect) Params.Style |= LVS_SINGLESEL;
  if (!FHideSelection) Params.Style |= LVS_SHOWSELALWAYS;
  if (!FReadOnly) Params.Style |= LVS_EDITLABELS;
  if (!FShowColumnHeaders) Params.Style |= LVS_NOCOLUMNHEADER;
  if (!FColumnClick) Params.Style |= LVS_NOSORTHEADER;
  if (FIconOptions->AutoArrange()) Params.Style |= LVS_AUTOARRANGE;
  if (!FIconOptions->WrapText()) Params.Style |= LVS_NOLABELWRAP;
}

// Order matters. Extended style, colours and image lists come first, then columns from the
// TListColumn objects, then the rows DestroyWnd saved.
void TCustomListView::CreateWnd() {
  TWinControl::CreateWnd();
  UpdateExStyle();
  UpdateColour();
  if (FLargeImages) Perform(LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(FLargeImages->Handle()));
  if (FSmallImages) Perform(LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(FSmallImages->Handle()));
  if (FStateImages) Perform(LVM_SETIMAGELIST, LVSIL_STATE, reinterpret_cast<LPARAM>(FStateImages->Handle()));
  for (int32_t i = 0; i < FColumns->Count(); ++i) InsertColumnNative(i);
  // FHasSaved is set only by DestroyWnd, so a first creation has nothing to restore.
  if (!FHasSaved) return;
  // The items come back without OnInsert.
  FHasSaved = false;
  std::vector<TListItem*> saved;
  saved.swap(FSavedItems);
  FRecreating = true;
  Perform(WM_SETREDRAW, 0, 0);
  for (size_t k = 0; k < saved.size(); ++k) {
    TListItem* item = saved[k];
    LVITEM it;
    it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE;
    it.iItem = int32_t(k);
    it.pszText = LPSTR_TEXTCALLBACK;
    it.iImage = I_IMAGECALLBACK;
    it.lParam = reinterpret_cast<LPARAM>(item);
    it.state = item->FSavedState;
    // Every state bit is restored from the snapshot, including selection, focus, state image and
    // overlay.
    it.stateMask = 0xFFFFFFFFu;
    const LRESULT i = Perform(LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&it));
    // The insert's result seeds the hint. Each sub-item column of that row then gets the text
    // callback.
    item->FIndexHint = int32_t(i);
    for (int32_t s = 1; s <= item->FSubItems->Count(); ++s) {
      LVITEM t = CallbackText(s);
      Perform(LVM_SETITEMTEXT, WPARAM(i), reinterpret_cast<LPARAM>(&t));
    }
  }
  Perform(WM_SETREDRAW, 1, 0);
  FRecreating = false;
}

// Before the window goes, every row whose lParam is a live item is saved in row order, with all
// its state bits, into FSavedItems. Count, Item and Index use that list until CreateWnd refills
// the window. Column widths are read back too, since in report view the user may have resized
// them.
void TCustomListView::DestroyWnd() {
  if (HandleAllocated()) {
    const int32_t n = int32_t(Perform(LVM_GETITEMCOUNT, 0, 0));
    FSavedItems.clear();
    for (int32_t i = 0; i < n; ++i) {
      LVITEM it;
      it.mask = LVIF_PARAM | LVIF_STATE;
      it.iItem = i;
      it.stateMask = 0xFFFFFFFFu;
      if (Perform(LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it)) == 0) continue;
      if (TListItem* item = ItemOf(it.lParam)) {
        item->FSavedState = it.state;
        FSavedItems.push_back(item);
      }
    }
    FHasSaved = true;
    for (auto& c : FColumns->FItems) c->FWidth = c->Width();
  }
  FCanvas->FreeHandle();
  TWinControl::DestroyWnd();
}

// A freed image list is dropped from its slot, so the view holds no pointer to it afterwards.
void TCustomListView::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (Operation != TOperation::opRemove) return;
  if (AComponent == FLargeImages) SetLargeImages(nullptr);
  if (AComponent == FSmallImages) SetSmallImages(nullptr);
  if (AComponent == FStateImages) SetStateImages(nullptr);
}

// Which picks the matching change link. When ReplaceImageList returns false the window is left as
// it is. Otherwise the window gets the new list's handle, or nullptr to clear the slot.
void TCustomListView::SetImageList(int32_t Which, TCustomImageList* Value, TCustomImageList*& Field) {
  TChangeLink* link = Which == LVSIL_NORMAL  ? FLargeLink.get()
                      : Which == LVSIL_SMALL ? FSmallLink.get()
                                             : FStateLink.get();
  if (!ReplaceImageList(this, Field, Value, link)) return;
  if (HandleAllocated())
    Perform(LVM_SETIMAGELIST, WPARAM(Which), reinterpret_cast<LPARAM>(Field ? Field->Handle() : nullptr));
}

void TCustomListView::SetLargeImages(TCustomImageList* Value) { SetImageList(LVSIL_NORMAL, Value, FLargeImages); }
void TCustomListView::SetSmallImages(TCustomImageList* Value) { SetImageList(LVSIL_SMALL, Value, FSmallImages); }
void TCustomListView::SetStateImages(TCustomImageList* Value) { SetImageList(LVSIL_STATE, Value, FStateImages); }

// Changes style bits on the live window without recreating it. It clears every bit the view
// controls, rebuilds them as CreateParams does, and writes only on a difference. For example,
// vsIcon to vsReport clears LVS_TYPEMASK and sets LVS_REPORT, leaving other bits unchanged.
void TCustomListView::RecreateStyle() {
  if (!HandleAllocated()) return;
  uint32_t style = uint32_t(GetWindowLong(WindowHandle(), GWL_STYLE));
  const uint32_t mine = LVS_TYPEMASK | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_EDITLABELS | LVS_NOCOLUMNHEADER |
                        LVS_NOSORTHEADER | LVS_AUTOARRANGE | LVS_NOLABELWRAP;
  style &= ~mine;
  style |= ViewBits();
  if (!FMultiSelect) style |= LVS_SINGLESEL;
  if (!FHideSelection) style |= LVS_SHOWSELALWAYS;
  if (!FReadOnly) style |= LVS_EDITLABELS;
  if (!FShowColumnHeaders) style |= LVS_NOCOLUMNHEADER;
  if (!FColumnClick) style |= LVS_NOSORTHEADER;
  if (FIconOptions->AutoArrange()) style |= LVS_AUTOARRANGE;
  if (!FIconOptions->WrapText()) style |= LVS_NOLABELWRAP;
  if (style != uint32_t(GetWindowLong(WindowHandle(), GWL_STYLE)))
    SetWindowLong(WindowHandle(), GWL_STYLE, intptr_t(style));
}

// The wParam mask limits the change to these four bits, so other extended styles stay. A flag that
// is off clears its bit.
void TCustomListView::UpdateExStyle() {
  if (!HandleAllocated()) return;
  uint32_t ex = 0;
  if (FRowSelect) ex |= LVS_EX_FULLROWSELECT;
  if (FGridLines) ex |= LVS_EX_GRIDLINES;
  if (FCheckboxes) ex |= LVS_EX_CHECKBOXES;
  if (FHeaderDragDrop) ex |= LVS_EX_HEADERDRAGDROP;
  Perform(LVM_SETEXTENDEDLISTVIEWSTYLE,
          LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_HEADERDRAGDROP, LPARAM(ex));
}

void TCustomListView::SetViewStyle(TViewStyle Value) {
  FViewStyle = Value;
  RecreateStyle();
}

void TCustomListView::SetMultiSelect(bool Value) {
  FMultiSelect = Value;
  RecreateStyle();
}

void TCustomListView::SetRowSelect(bool Value) {
  FRowSelect = Value;
  UpdateExStyle();
}

void TCustomListView::SetGridLines(bool Value) {
  FGridLines = Value;
  UpdateExStyle();
}

// Invalidate repaints so the selection shows or hides at once.
void TCustomListView::SetHideSelection(bool Value) {
  FHideSelection = Value;
  RecreateStyle();
  Invalidate();
}

void TCustomListView::SetReadOnly(bool Value) {
  FReadOnly = Value;
  RecreateStyle();
}

void TCustomListView::SetShowColumnHeaders(bool Value) {
  FShowColumnHeaders = Value;
  RecreateStyle();
}

void TCustomListView::SetColumnClick(bool Value) {
  FColumnClick = Value;
  RecreateStyle();
}

void TCustomListView::SetCheckboxes(bool Value) {
  FCheckboxes = Value;
  UpdateExStyle();
}

void TCustomListView::SetHeaderDragDrop(bool Value) {
  FHeaderDragDrop = Value;
  UpdateExStyle();
}

// The value is stored, and sent as LVM_SETITEMCOUNT when a window exists.
void TCustomListView::SetAllocBy(int32_t Value) {
  FAllocBy = Value;
  if (HandleAllocated()) Perform(LVM_SETITEMCOUNT, WPARAM(Value), 0);
}

// Any sort type other than stNone sorts at once; without a window nothing is sorted.
void TCustomListView::SetSortType(TSortType Value) {
  FSortType = Value;
  if (Value != TSortType::stNone && HandleAllocated()) AlphaSort();
}

// Column k gets iSubItem k, matching the callbacks, where column k shows sub-item string k-1.
// pszText points into FCaption, which stays alive while the message copies it.
void TCustomListView::InsertColumnNative(int32_t Index) {
  if (!HandleAllocated() || Index < 0) return;
  TListColumn* c = FColumns->FItems[size_t(Index)].get();
  LVCOLUMN col;
  col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
  // Any alignment other than right or center maps to left.
  col.fmt = c->FAlignment == TAlignment::taRightJustify ? LVCFMT_RIGHT
            : c->FAlignment == TAlignment::taCenter     ? LVCFMT_CENTER
                                                        : LVCFMT_LEFT;
  col.cx = c->FWidth;
  col.pszText = const_cast<char*>(c->FCaption.c_str());
  col.iSubItem = Index;
  Perform(LVM_INSERTCOLUMN, WPARAM(Index), reinterpret_cast<LPARAM>(&col));
}

// Only format and text are sent; the width is left to SetWidth.
void TCustomListView::UpdateColumnNative(int32_t Index) {
  if (!HandleAllocated() || Index < 0) return;
  TListColumn* c = FColumns->FItems[size_t(Index)].get();
  LVCOLUMN col;
  col.mask = LVCF_FMT | LVCF_TEXT;
  col.fmt = c->FAlignment == TAlignment::taRightJustify ? LVCFMT_RIGHT
            : c->FAlignment == TAlignment::taCenter     ? LVCFMT_CENTER
                                                        : LVCFMT_LEFT;
  col.pszText = const_cast<char*>(c->FCaption.c_str());
  Perform(LVM_SETCOLUMN, WPARAM(Index), reinterpret_cast<LPARAM>(&col));
}

// The first selected row, or nullptr when none is selected.
TListItem* TCustomListView::Selected() { return GetNextItem(nullptr, LVNI_SELECTED); }

// Deselects every other selected row one at a time, each with its change notifications and events.
// A handler that frees the view ends the loop. Deselecting does not shift rows, so the search
// continues from i. Then Value is selected and, if the view still exists, focused; nullptr only
// clears.
void TCustomListView::SetSelected(TListItem* Value) {
  HandleNeeded();
  LVITEM none;
  none.stateMask = LVIS_SELECTED;
  none.state = 0;
  // Every other selected item leaves the selection (each with its notifications).
  for (int32_t i = int32_t(Perform(LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); i >= 0;
       i = int32_t(Perform(LVM_GETNEXTITEM, WPARAM(i), LVNI_SELECTED))) {
    LVITEM probe;
    probe.mask = LVIF_PARAM;
    probe.iItem = i;
    Perform(LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&probe));
    if (ItemOf(probe.lParam) != Value &&
        !Survives([&] { Perform(LVM_SETITEMSTATE, WPARAM(i), reinterpret_cast<LPARAM>(&none)); }))
      return;
  }
  if (Value != nullptr && Survives([&] { Value->SetSelected(true); })) Value->SetFocused(true);
}

TListItem* TCustomListView::ItemFocused() { return GetNextItem(nullptr, LVNI_FOCUSED); }

// nullptr takes the focus from whichever row has it.
void TCustomListView::SetItemFocused(TListItem* Value) {
  if (Value != nullptr) {
    Value->SetFocused(true);
    return;
  }
  if (TListItem* f = ItemFocused()) f->SetFocused(false);
}

// A null start item, or one with no row, searches from -1, before the first row.
TListItem* TCustomListView::GetNextItem(TListItem* StartItem, uint32_t Flags) {
  HandleNeeded();
  const int32_t start = StartItem != nullptr ? StartItem->Index() : -1;
  const int32_t i = int32_t(Perform(LVM_GETNEXTITEM, WPARAM(start), LPARAM(Flags)));
  return i >= 0 ? FItems->Item(i) : nullptr;
}

int32_t TCustomListView::SelCount() {
  HandleNeeded();
  return int32_t(Perform(LVM_GETSELECTEDCOUNT, 0, 0));
}

// The top index is range-checked, so an empty list gives nullptr instead of an exception from
// Item.
TListItem* TCustomListView::TopItem() {
  HandleNeeded();
  const int32_t i = int32_t(Perform(LVM_GETTOPINDEX, 0, 0));
  return i >= 0 && i < FItems->Count() ? FItems->Item(i) : nullptr;
}

// A hit counts only on the item itself (LVHT_ONITEM); blank space beside an item gives nullptr.
TListItem* TCustomListView::GetItemAt(int32_t X, int32_t Y) {
  HandleNeeded();
  LVHITTESTINFO info;
  info.pt = TPoint{X, Y};
  const int32_t i = int32_t(Perform(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
  return i >= 0 && (info.flags & LVHT_ONITEM) != 0 ? FItems->Item(i) : nullptr;
}

int32_t TCustomListView::VisibleRowCount() {
  HandleNeeded();
  return int32_t(Perform(LVM_GETCOUNTPERPAGE, 0, 0));
}

// DX goes through intptr_t so a negative value keeps its sign in WPARAM.
void TCustomListView::Scroll(int32_t DX, int32_t DY) {
  HandleNeeded();
  Perform(LVM_SCROLL, WPARAM(intptr_t(DX)), LPARAM(DY));
}

// With no compare function, the trampoline uses OnCompare, or else compares captions.
bool TCustomListView::AlphaSort() { return CustomSort(nullptr, 0); }

// The function is passed only if assigned, and OnCompare's address always, so the trampoline
// chooses on each compare. The context goes as wParam and the callback as lParam.
bool TCustomListView::CustomSort(TLVCompare SortProc, intptr_t Data) {
  HandleNeeded();
  TSortContext context{this, SortProc ? &SortProc : nullptr, &OnCompare, Data};
  return Perform(LVM_SORTITEMS, WPARAM(reinterpret_cast<LPARAM>(&context)),
                 reinterpret_cast<LPARAM>(&SortTrampoline)) != 0;
}

// True only while a label edit control exists.
bool TCustomListView::IsEditing() { return HandleAllocated() && Perform(LVM_GETEDITCONTROL, 0, 0) != 0; }

HWND TCustomListView::HeaderHandle() {
  HandleNeeded();
  return reinterpret_cast<HWND>(Perform(LVM_GETHEADER, 0, 0));
}

// ---- Dynamic methods --------------------------------------------------------------------------

bool TCustomListView::CanChange(TListItem* Item, uint32_t Change) {
  // With no OnChanging handler, allow stays true and the change proceeds.
  bool allow = true;
  FireEvent(OnChanging, this, Item, ChangeKind(Change), allow);
  return allow;
}

void TCustomListView::Change(TListItem* Item, uint32_t Change) { FireEvent(OnChange, this, Item, ChangeKind(Change)); }

bool TCustomListView::CanEdit(TListItem* Item) {
  // With no OnEditing handler, editing is allowed.
  bool allow = true;
  FireEvent(OnEditing, this, Item, allow);
  return allow;
}

// A null text means a cancelled edit, and unknown items are ignored. The caption is set only if
// FireEvent reports true and the item is still live and not being deleted, since OnEdited may
// delete it. OnEdited may also change s.
void TCustomListView::Edit(const LVITEM& Item) {
  TListItem* item = ItemOf(Item.lParam);
  if (item == nullptr || Item.pszText == nullptr) return;
  String s = Item.pszText;
  if (!FireEvent(OnEdited, this, item, s)) return;
  if (FAllItems.count(item) != 0 && !item->FDeleting) item->SetCaption(s);
}

void TCustomListView::Delete(TListItem* Item) { FireEvent(OnDeletion, this, Item); }

void TCustomListView::InsertItem(TListItem* Item) { FireEvent(OnInsert, this, Item); }

void TCustomListView::ColClick(TListColumn* Column) { FireEvent(OnColumnClick, this, Column); }

void TCustomListView::GetImageIndex(TListItem* Item) { FireEvent(OnGetImageIndex, this, Item); }

// Plain handlers take part only at pre-paint; advanced handlers take part at any stage. Any target
// other than the control or an item is a sub-item.
bool TCustomListView::IsCustomDrawn(TCustomDrawTarget Target, TCustomDrawStage Stage) {
  switch (Target) {
    case TCustomDrawTarget::dtControl:
      return (Stage == TCustomDrawStage::cdPrePaint && OnCustomDraw) || bool(OnAdvancedCustomDraw);
    case TCustomDrawTarget::dtItem:
      return (Stage == TCustomDrawStage::cdPrePaint && OnCustomDrawItem) || bool(OnAdvancedCustomDrawItem);
    default: return (Stage == TCustomDrawStage::cdPrePaint && OnCustomDrawSubItem) || bool(OnAdvancedCustomDrawSubItem);
  }
}

// dd (default draw) starts true. At pre-paint the plain handler runs first, and when FireEvent
// reports false, dd is returned without the advanced handler. Otherwise the advanced handler may
// change dd as well.
bool TCustomListView::CustomDraw(const TRect& ARect, TCustomDrawStage Stage) {
  bool dd = true;
  if (Stage == TCustomDrawStage::cdPrePaint && !FireEvent(OnCustomDraw, this, ARect, dd)) return dd;
  FireEvent(OnAdvancedCustomDraw, this, ARect, Stage, dd);
  return dd;
}

// Same order as CustomDraw, for one item.
bool TCustomListView::CustomDrawItem(TListItem* Item, TCustomDrawState State, TCustomDrawStage Stage) {
  bool dd = true;
  if (Stage == TCustomDrawStage::cdPrePaint && !FireEvent(OnCustomDrawItem, this, Item, State, dd)) return dd;
  FireEvent(OnAdvancedCustomDrawItem, this, Item, State, Stage, dd);
  return dd;
}

bool TCustomListView::CustomDrawSubItem(TListItem* Item, int32_t SubItem, TCustomDrawState State,
                                        TCustomDrawStage Stage) {
  // Same order as CustomDraw, for one sub-item of Item.
  bool dd = true;
  if (Stage == TCustomDrawStage::cdPrePaint && !FireEvent(OnCustomDrawSubItem, this, Item, SubItem, State, dd))
    return dd;
  FireEvent(OnAdvancedCustomDrawSubItem, this, Item, SubItem, State, Stage, dd);
  return dd;
}

// ---- Notifications ----------------------------------------------------------------------------

void TCustomListView::GetDispInfo(NMLVDISPINFO* Info) {
  // Unknown items, and items being deleted, get no answer.
  TListItem* item = ItemOf(Info->item.lParam);
  if (item == nullptr || item->FDeleting) return;
  if ((Info->item.mask & LVIF_TEXT) != 0) {
    // Column 0 gets the caption and column k gets string k-1. A column past the last string gets
    // the cleared FDispBuffer: with two sub-items, column 3 asks for string 2, which does not
    // exist, so the text is empty. ComCopyText copies into the control's buffer of cchTextMax
    // chars.
    const int32_t sub = Info->item.iSubItem;
    const String& text = sub == 0                             ? item->FCaption
                         : sub - 1 < item->FSubItems->Count() ? item->FSubItems->Strings(sub - 1)
                                                              : FDispBuffer;
    if (sub != 0 && sub - 1 >= item->FSubItems->Count()) FDispBuffer.clear();
    ComCopyText(text, Info->item.pszText, Info->item.cchTextMax);
  }
  // The image is asked only for column 0. OnGetImageIndex may set FImageIndex first, and a
  // negative index shows no image. If the handler frees the view, Info is left untouched.
  if ((Info->item.mask & LVIF_IMAGE) != 0 && Info->item.iSubItem == 0) {
    if (!Survives([&] { GetImageIndex(item); })) return;
    Info->item.iImage = item->FImageIndex < 0 ? I_IMAGENONE : item->FImageIndex;
  }
}

// Runs a draw handler through Survives. The ScopeFail guard calls Finish with default drawing, if
// the view still exists, so a Begin is not left open.
template <class TCall>
bool TCustomListView::DrawSurvives(TCall&& Call) {
  TComponentRef<TCustomListView> self(this);
  auto cleanup = ScopeFail([&] {
    if (self) FDrawDriver.Finish(true, nullptr, nullptr);
  });
  return Survives(std::forward<TCall>(Call));
}

// Each handler runs between FDrawDriver.Begin and Finish, and Finish's flags become the answer.
// Later notifications are requested only when a handler would use them.
void TCustomListView::CustomDrawNotify(TMessage& Message) {
  auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(Message.LParam);
  const uint32_t stage = cd->nmcd.dwDrawStage;
  // CDRF_DODEFAULT lets the control draw normally and request nothing further for this paint.
  uint32_t result = CDRF_DODEFAULT;
  const TCustomDrawState state = ComCustomDrawState(cd->nmcd.uItemState);
  switch (stage) {
    case CDDS_PREPAINT:
      if (IsCustomDrawn(TCustomDrawTarget::dtControl, TCustomDrawStage::cdPrePaint)) {
        FDrawDriver.Begin(FCanvas.get(), cd->nmcd.hdc, Font(), Color());
        bool dd = true;
        // A view its handler freed ends the paint there (the native side stops too).
        if (!DrawSurvives([&] { dd = CustomDraw(cd->nmcd.rc, TCustomDrawStage::cdPrePaint); })) return;
        result = FDrawDriver.Finish(dd, nullptr, nullptr);
        // The handler turned default drawing off, so no item or post-paint notifications are
        // requested.
        if (!dd) break;
      }
      if (IsCustomDrawn(TCustomDrawTarget::dtItem, TCustomDrawStage::cdPrePaint) ||
          IsCustomDrawn(TCustomDrawTarget::dtItem, TCustomDrawStage::cdPostPaint) ||
          IsCustomDrawn(TCustomDrawTarget::dtSubItem, TCustomDrawStage::cdPrePaint))
        result |= CDRF_NOTIFYITEMDRAW;
      if (IsCustomDrawn(TCustomDrawTarget::dtControl, TCustomDrawStage::cdPostPaint)) result |= CDRF_NOTIFYPOSTPAINT;
      break;
    // Post-paint is requested only when a handler exists, so the driver starts here without a
    // check; the answer stays CDRF_DODEFAULT.
    case CDDS_POSTPAINT: {
      FDrawDriver.Begin(FCanvas.get(), cd->nmcd.hdc, Font(), Color());
      bool dd = true;
      if (!DrawSurvives([&] { dd = CustomDraw(cd->nmcd.rc, TCustomDrawStage::cdPostPaint); })) return;
      FDrawDriver.Finish(dd, nullptr, nullptr);
      break;
    }
    case CDDS_ITEMPREPAINT:
    case CDDS_ITEMPOSTPAINT:
    // Sub-item pre-paint arrives as item pre-paint with CDDS_SUBITEM set; sub-item post-paint is
    // not handled.
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
      TListItem* item = ItemOf(cd->nmcd.lItemlParam);
      if (item == nullptr) break;
      const bool post = stage == CDDS_ITEMPOSTPAINT;
      const bool sub = (stage & CDDS_SUBITEM) != 0;
      const TCustomDrawStage st = post ? TCustomDrawStage::cdPostPaint : TCustomDrawStage::cdPrePaint;
      if (IsCustomDrawn(sub ? TCustomDrawTarget::dtSubItem : TCustomDrawTarget::dtItem, st)) {
        FDrawDriver.Begin(FCanvas.get(), cd->nmcd.hdc, Font(), Color());
        bool dd = true;
        if (!DrawSurvives(
                [&] { dd = sub ? CustomDrawSubItem(item, cd->iSubItem, state, st) : CustomDrawItem(item, state, st); }))
          return;
        // At pre-paint, Finish gets the text and background colour fields, so colours set by the
        // handler can reach the control. Post-paint passes none.
        result = FDrawDriver.Finish(dd, post ? nullptr : &cd->clrText, post ? nullptr : &cd->clrTextBk);
        if (!dd) break;
      }
      // Sub-item and item post-paint notifications are requested in the item's pre-paint answer.
      if (!post && !sub) {
        if (IsCustomDrawn(TCustomDrawTarget::dtSubItem, TCustomDrawStage::cdPrePaint)) result |= CDRF_NOTIFYSUBITEMDRAW;
        if (IsCustomDrawn(TCustomDrawTarget::dtItem, TCustomDrawStage::cdPostPaint)) result |= CDRF_NOTIFYPOSTPAINT;
      }
      break;
    }
    default: break;
  }
  Message.Result = LRESULT(result);
}

// Result starts at 0, the answer most notification codes expect.
void TCustomListView::CNNotify(TMessage& Message) {
  auto* hdr = reinterpret_cast<NMHDR*>(Message.LParam);
  auto* nm = reinterpret_cast<NMLISTVIEW*>(Message.LParam);
  Message.Result = 0;
  switch (hdr->code) {
    case LVN_GETDISPINFO: GetDispInfo(reinterpret_cast<NMLVDISPINFO*>(Message.LParam)); return;
    case NM_CUSTOMDRAW: CustomDrawNotify(Message); return;
    case LVN_INSERTITEM:
      // Rows restored by CreateWnd or destroyed with the view fire no OnInsert.
      if (!FRecreating)
        if (TListItem* item = ItemOf(nm->lParam)) InsertItem(item);
      return;
    // Answering 0 makes the control send LVN_DELETEITEM for each row, so every item gets
    // OnDeletion and is freed.
    case LVN_DELETEALLITEMS: Message.Result = 0; return;
    // FDeleting is set first so that display, change and edit callbacks skip the item while
    // OnDeletion runs. FreeItem then defers the delete, since this runs inside a notification.
    // During recreation or destruction the object is kept.
    case LVN_DELETEITEM:
      if (TListItem* item = ItemOf(nm->lParam)) {
        if (FRecreating) return;
        item->FDeleting = true;
        // A view its OnDeletion freed has freed its items too.
        if (!Survives([&] { Delete(item); })) return;
        FreeItem(item);
      }
      return;
    // Returns 1 to veto the change when OnChanging refuses it. Items being deleted are never
    // vetoed.
    case LVN_ITEMCHANGING:
      if (TListItem* item = ItemOf(nm->lParam))
        if (!item->FDeleting && !CanChange(item, nm->uChanged)) Message.Result = 1;
      return;
    // After OnChange, OnSelectItem fires only if the view and item still exist and the selected
    // bit flipped. For example, old state 0 and new LVIS_SELECTED | LVIS_FOCUSED XOR to include
    // LVIS_SELECTED, so it fires with true.
    case LVN_ITEMCHANGED:
      if (TListItem* item = ItemOf(nm->lParam)) {
        if (item->FDeleting) return;
        if (!Survives([&] { Change(item, nm->uChanged); })) return;
        if ((nm->uChanged & LVIF_STATE) != 0 && ((nm->uOldState ^ nm->uNewState) & LVIS_SELECTED) != 0 &&
            FAllItems.count(item) != 0)
          FireEvent(OnSelectItem, this, item, (nm->uNewState & LVIS_SELECTED) != 0);
      }
      return;
    // Column indexes outside the column list are ignored.
    case LVN_COLUMNCLICK:
      if (nm->iSubItem >= 0 && nm->iSubItem < FColumns->Count()) ColClick(FColumns->Items(nm->iSubItem));
      return;
    // 1 cancels the edit; an unknown item is never edited.
    case LVN_BEGINLABELEDIT: {
      auto* di = reinterpret_cast<NMLVDISPINFO*>(Message.LParam);
      TListItem* item = ItemOf(di->item.lParam);
      Message.Result = item == nullptr || !CanEdit(item) ? 1 : 0;
      return;
    }
    // A null text means the user cancelled the edit, so nothing changes.
    case LVN_ENDLABELEDIT: {
      auto* di = reinterpret_cast<NMLVDISPINFO*>(Message.LParam);
      if (di->item.pszText != nullptr) Edit(di->item);
      return;
    }
    case NM_CLICK: Click(); return;
    case NM_DBLCLK: DblClick(); return;
    default: return;
  }
}

// The list shows the control's colour behind its items, as a tree view does;
// the window colour stays the list's default.
void TCustomListView::UpdateColour() {
  // A colour matching clWindow's RGB goes as CLR_DEFAULT, so the control uses its own system
  // colour. Any other colour goes as RGB to both the background and the text background.
  if (!HandleAllocated()) return;
  const COLORREF back = ColorToRGB(Color()) == ColorToRGB(clWindow) ? CLR_DEFAULT : COLORREF(ColorToRGB(Color()));
  Perform(LVM_SETBKCOLOR, 0, LPARAM(back));
  Perform(LVM_SETTEXTBKCOLOR, 0, LPARAM(back));
}

// CM_COLORCHANGED pushes the new colour after the base handling. CN_NOTIFY raises FNotifyDepth
// around CNNotify, so items freed by handlers are deferred and then freed together when the
// outermost notification ends.
void TCustomListView::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_COLORCHANGED) {
    TWinControl::Dispatch(Message);
    UpdateColour();
    return;
  }
  if (Message.Msg == CN_NOTIFY) {
    ++FNotifyDepth;
    {
      // A handler may free the view, the items it keeps for later with it.
      bool stands = true;
      auto cleanup = ScopeExit([&] {
        // If the view was freed inside, stands is false and the guard touches nothing, because the
        // destructor has already flushed the deferred items.
        if (stands && --FNotifyDepth == 0) FlushDeleted();
      });
      stands = Survives([&] { CNNotify(Message); });
    }
    return;
  }
  TWinControl::Dispatch(Message);
}
