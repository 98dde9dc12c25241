// THeaderControl over the native "SysHeader32".
#include "platform/vcl/comctrls_header.h"

#include <algorithm>
#include <cstring>

#include "platform/gui/dcscope.h"
#include "platform/vcl/imglist.h"

// ================================================================================
// THeaderControl
// ================================================================================

void THeaderSection::SetText(const String& Value) {
  FText = Value;
  FHeader->UpdateSection(NativeIndex());
}

int32_t THeaderSection::Width() const {
  if (FHeader->HandleAllocated()) {
    HDITEM it;
    it.mask = HDI_WIDTH;
    if (SendMessage(FHeader->WindowHandle(), HDM_GETITEM, WPARAM(NativeIndex()), reinterpret_cast<LPARAM>(&it)) != 0)
      return it.cxy;
  }
  return FWidth;
}

void THeaderSection::SetWidth(int32_t Value) {
  // The upper bound is max(FMinWidth, FMaxWidth) so std::clamp never gets a range whose top is
  // below its bottom; with min 20, max 10 and Value 50 the width becomes 20. Passing true also
  // pushes the width to the window, which the other setters leave alone.
  FWidth = std::clamp(Value, FMinWidth, std::max(FMinWidth, FMaxWidth));
  FHeader->UpdateSection(NativeIndex(), true);
}

void THeaderSection::SetMinWidth(int32_t Value) {
  // A negative minimum becomes 0; a stored width now under the minimum is raised through SetWidth
  // so the window follows.
  FMinWidth = std::max<int32_t>(0, Value);
  if (FWidth < FMinWidth) SetWidth(FMinWidth);
}

void THeaderSection::SetMaxWidth(int32_t Value) {
  // The maximum is never allowed below the current minimum, and a wider stored width is cut back
  // to it.
  FMaxWidth = std::max<int32_t>(FMinWidth, Value);
  if (FWidth > FMaxWidth) SetWidth(FMaxWidth);
}

void THeaderSection::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  FHeader->UpdateSection(NativeIndex());
}

void THeaderSection::SetImageIndex(int32_t Value) {
  FImageIndex = Value;
  FHeader->UpdateSection(NativeIndex());
}

void THeaderSection::SetStyle(THeaderSectionStyle Value) {
  FStyle = Value;
  FHeader->UpdateSection(NativeIndex());
}

// The position in FItems, found by a linear scan; it equals the native item index because
// InsertNative inserts at the same position. It answers -1 for a section no longer in the list,
// which UpdateSection ignores.
int32_t THeaderSection::NativeIndex() const {
  const auto& v = FHeader->FSections->FItems;
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i].get() == this) return int32_t(i);
  return -1;
}

// The display position, which differs from NativeIndex once the user has dragged sections: it is
// where the native index appears in the window's order array. Without a handle, or when the order
// cannot be read, the storage position is answered.
int32_t THeaderSection::Index() const {
  const int32_t i = NativeIndex();
  if (!FHeader->HandleAllocated() || i < 0) return i;
  std::vector<int32_t> order(FHeader->FSections->FItems.size());
  if (SendMessage(FHeader->WindowHandle(), HDM_GETORDERARRAY, WPARAM(order.size()),
                  reinterpret_cast<LPARAM>(order.data())) == 0)
    return i;
  return int32_t(std::find(order.begin(), order.end(), i) - order.begin());
}

// With a handle the window's item rectangle gives the left edge, so drag order is honoured.
// Without one the stored widths of the sections before this one in FItems are summed; DestroyWnd
// leaves FItems in display order, so this matches what was last shown.
int32_t THeaderSection::Left() const {
  if (FHeader->HandleAllocated()) {
    TRect r{0, 0, 0, 0};
    SendMessage(FHeader->WindowHandle(), HDM_GETITEMRECT, WPARAM(NativeIndex()), reinterpret_cast<LPARAM>(&r));
    return r.Left;
  }
  int32_t x = 0;
  for (const auto& s : FHeader->FSections->FItems) {
    if (s.get() == this) break;
    x += s->FWidth;
  }
  return x;
}

THeaderSection* THeaderSections::Add() { return Insert(Count()); }

THeaderSection* THeaderSections::Insert(int32_t Index) {
  // An out-of-range Index is clamped, so Insert(-5) inserts first and Insert(Count() + 3) appends.
  // The vector and the window get the same position, which keeps storage and native indices
  // aligned.
  Index = std::clamp<int32_t>(Index, 0, Count());
  FItems.insert(FItems.begin() + Index, std::make_unique<THeaderSection>(FHeader));
  FHeader->InsertNative(Index);
  return FItems[size_t(Index)].get();
}

void THeaderSections::Delete(int32_t Index) {
  // Index is a display position; Items maps it to the section, whose storage index is then used
  // for both the window and the vector.
  const int32_t i = Items(Index)->NativeIndex();
  if (FHeader->HandleAllocated()) FHeader->Perform(HDM_DELETEITEM, WPARAM(i), 0);
  FItems.erase(FItems.begin() + i);
}

void THeaderSections::Clear() {
  while (Count() > 0) Delete(Count() - 1);
}

THeaderSection* THeaderSections::Items(int32_t Index) const {
  // Index is a display position. HDM_ORDERTOINDEX turns it into a native index; if the answer is
  // out of range, Index is used as a storage index directly.
  if (Index < 0 || Index >= Count()) throw EListError("List index out of bounds (%d)", {Index});
  if (FHeader->HandleAllocated()) {
    const int32_t i = int32_t(SendMessage(FHeader->WindowHandle(), HDM_ORDERTOINDEX, WPARAM(Index), 0));
    if (i >= 0 && i < Count()) return FItems[size_t(i)].get();
  }
  return FItems[size_t(Index)].get();
}

// New controls are 250 by 17 and aligned to the top. The change link re-sends the list's handle
// whenever the image list reports a change.
THeaderControl::THeaderControl(TComponent* AOwner) : TWinControl(AOwner) {
  SetControlStyle(TControlStyle{TControlStyleItem::csDoubleClicks, TControlStyleItem::csOpaque});
  SetBounds(0, 0, 250, 17);
  SetAlign(TAlign::alTop);
  FSections = std::make_unique<THeaderSections>(this);
  FCanvas = std::make_unique<TControlCanvas>();
  FCanvas->SetControl(this);
  FImageLink = std::make_unique<TChangeLink>();
  FImageLink->OnChange = [this](TObject*) {
    if (HandleAllocated())
      Perform(HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(FImages ? FImages->Handle() : nullptr));
  };
}

THeaderControl::~THeaderControl() {
  // Unregistering stops the image list from calling a link owned by a destroyed control.
  if (FImages != nullptr) FImages->UnRegisterChanges(FImageLink.get());
  FCanvas->FreeHandle();
}

void THeaderControl::CreateParams(TCreateParams& Params) {
  RegisterHeaderClass();
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, "SysHeader32");
  // Style bits are only read here, so the setters for style, drag reorder and full drag call
  // RecreateWnd.
  Params.Style |= HDS_FULLDRAG * (FFullDrag ? 1 : 0);
  if (FStyle == THeaderStyle::hsButtons) Params.Style |= HDS_BUTTONS;
  if (FStyle == THeaderStyle::hsFlat) Params.Style |= HDS_FLAT;
  if (FDragReorder) Params.Style |= HDS_DRAGDROP;
}

void THeaderControl::CreateWnd() {
  TWinControl::CreateWnd();
  if (FImages != nullptr) Perform(HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(FImages->Handle()));
  // Sections added before the handle existed reach the window here, in storage order, each with
  // its stored width.
  for (int32_t i = 0; i < FSections->Count(); ++i) InsertNative(i);
}

void THeaderControl::DestroyWnd() {
  // The widths and the order live in the window; keep them for the next one.
  for (auto& s : FSections->FItems) s->FWidth = s->Width();
  // Widths are read before FItems is reordered, because Width() finds its native index by position
  // in FItems. FItems is then rebuilt in display order: order {2,0,1} gives [old 2, old 0, old 1].
  // The next window's native order therefore reproduces the user's arrangement; without this step
  // a recreate would lose dragged positions.
  std::vector<std::unique_ptr<THeaderSection>> ordered;
  std::vector<int32_t> order(FSections->FItems.size());
  if (!order.empty() && Perform(HDM_GETORDERARRAY, WPARAM(order.size()), reinterpret_cast<LPARAM>(order.data())) != 0) {
    for (int32_t i : order) ordered.push_back(std::move(FSections->FItems[size_t(i)]));
    FSections->FItems = std::move(ordered);
  }
  FCanvas->FreeHandle();
  TWinControl::DestroyWnd();
}

void THeaderControl::PaintWindow(HDC DC) { TWinControl::PaintWindow(DC); }

void THeaderControl::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  // Dropping an image list that is being destroyed keeps FImages from pointing at it.
  if (Operation == TOperation::opRemove && AComponent == FImages) SetImages(nullptr);
}

namespace {

// pszText points into the section's own String and is only valid until that text changes, so the
// item is sent straight away. HDF_IMAGE is set only when the control has a list and the index is
// not negative. Left alignment adds no flag. Callers fill cxy.
HDITEM SectionItem(THeaderSection* s, bool owner, bool haveImages) {
  HDITEM it;
  it.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT | HDI_IMAGE;
  it.pszText = const_cast<char*>(s->Text().c_str());
  int32_t fmt = HDF_STRING;
  if (s->Alignment() == TAlignment::taRightJustify) fmt |= HDF_RIGHT;
  if (s->Alignment() == TAlignment::taCenter) fmt |= HDF_CENTER;
  if (owner) fmt |= HDF_OWNERDRAW;
  if (haveImages && s->ImageIndex() >= 0) fmt |= HDF_IMAGE;
  it.fmt = fmt;
  it.iImage = s->ImageIndex();
  return it;
}

}  // namespace

void THeaderControl::InsertNative(int32_t Index) {
  // Without a handle nothing is sent; CreateWnd inserts every section later.
  if (!HandleAllocated()) return;
  THeaderSection* s = FSections->FItems[size_t(Index)].get();
  HDITEM it = SectionItem(s, s->Style() == THeaderSectionStyle::hsOwnerDraw, FImages != nullptr);
  it.cxy = s->FWidth;
  Perform(HDM_INSERTITEM, WPARAM(Index), reinterpret_cast<LPARAM>(&it));
}

void THeaderControl::UpdateSection(int32_t Index, bool Width) {
  if (!HandleAllocated() || Index < 0) return;
  THeaderSection* s = FSections->FItems[size_t(Index)].get();
  HDITEM it = SectionItem(s, s->Style() == THeaderSectionStyle::hsOwnerDraw, FImages != nullptr);
  it.cxy = s->FWidth;
  // A false Width clears HDI_WIDTH, so a text, alignment or image update never overwrites a width
  // the user has dragged.
  if (!Width) it.mask &= ~HDI_WIDTH;
  Perform(HDM_SETITEM, WPARAM(Index), reinterpret_cast<LPARAM>(&it));
}

void THeaderControl::SetStyle(THeaderStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  RecreateWnd();
}

void THeaderControl::SetDragReorder(bool Value) {
  if (FDragReorder == Value) return;
  FDragReorder = Value;
  RecreateWnd();
}

void THeaderControl::SetFullDrag(bool Value) {
  if (FFullDrag == Value) return;
  FFullDrag = Value;
  RecreateWnd();
}

void THeaderControl::SetImages(TCustomImageList* Value) {
  // After a change every section is re-sent, since whether HDF_IMAGE is set depends on FImages
  // being present.
  if (!ReplaceImageList(this, FImages, Value, FImageLink.get())) return;
  if (HandleAllocated()) {
    Perform(HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(FImages ? FImages->Handle() : nullptr));
    for (int32_t i = 0; i < FSections->Count(); ++i) UpdateSection(i);
  }
}

void THeaderControl::DrawSection(THeaderSection* Section, const TRect& Rect, bool Pressed) {
  if (OnDrawSection) {
    FireEvent(OnDrawSection, this, Section, Rect, Pressed);
    return;
  }
  // Without a handler the rectangle is filled with the canvas brush; Dispatch sets that brush to
  // clBtnFace before calling.
  FCanvas->FillRect(Rect);
}

void THeaderControl::SectionClick(THeaderSection* Section) { FireEvent(OnSectionClick, this, Section); }

void THeaderControl::SectionResize(THeaderSection* Section) { FireEvent(OnSectionResize, this, Section); }

void THeaderControl::SectionTrack(THeaderSection* Section, int32_t Width, TSectionTrackState State) {
  FireEvent(OnSectionTrack, this, Section, Width, State);
}

bool THeaderControl::SectionDrag(THeaderSection* FromSection, THeaderSection* ToSection) {
  // A handler may set allow to false to refuse the move.
  bool allow = true;
  FireEvent(OnSectionDrag, this, FromSection, ToSection, allow);
  return allow;
}

void THeaderControl::SectionEndDrag() { FireEvent(OnSectionEndDrag, this); }

void THeaderControl::CNNotify(TMessage& Message) {
  auto* nm = reinterpret_cast<NMHEADER*>(Message.LParam);
  const int32_t i = nm->iItem;
  // iItem is a native index, so FItems is indexed directly rather than through Items, which
  // expects a display position.
  THeaderSection* section = i >= 0 && i < FSections->Count() ? FSections->FItems[size_t(i)].get() : nullptr;
  switch (nm->hdr.code) {
    case HDN_ITEMCLICK:
      if (section != nullptr) SectionClick(section);
      break;
    case HDN_BEGINTRACK:
      if (section != nullptr) SectionTrack(section, section->Width(), TSectionTrackState::tsTrackBegin);
      break;
    case HDN_TRACK:
    case HDN_ITEMCHANGING:
      if (section != nullptr && nm->pitem != nullptr && (nm->pitem->mask & HDI_WIDTH) != 0) {
        // The proposed width is clamped and written back into pitem, so the window uses the
        // clamped value. With min 30 and max 200, a drag to 10 stays at 30. Only HDN_TRACK reports
        // the move to OnSectionTrack.
        int32_t w = std::clamp(nm->pitem->cxy, section->FMinWidth, std::max(section->FMinWidth, section->FMaxWidth));
        if (nm->hdr.code == HDN_TRACK) SectionTrack(section, w, TSectionTrackState::tsTrackMove);
        nm->pitem->cxy = w;
      }
      break;
    case HDN_ITEMCHANGED:
      if (section != nullptr && nm->pitem != nullptr && (nm->pitem->mask & HDI_WIDTH) != 0) {
        // The stored width follows the window, so Left() and a later recreate see the final size.
        section->FWidth = nm->pitem->cxy;
        SectionResize(section);
      }
      break;
    case HDN_ENDTRACK:
      if (section != nullptr) SectionTrack(section, section->Width(), TSectionTrackState::tsTrackEnd);
      break;
    // Answering 0 lets the window start the drag.
    case HDN_BEGINDRAG: Message.Result = 0; return;
    case HDN_ENDDRAG: {
      // The window moves the section in its order when the answer is 0.
      if (section == nullptr || nm->pitem == nullptr) break;
      const int32_t to = nm->pitem->iOrder;
      // iOrder is the target display position, which Items maps to the section now shown there.
      // When Survives answers false the method returns at once, leaving Message.Result untouched.
      THeaderSection* target = to >= 0 && to < FSections->Count() ? FSections->Items(to) : nullptr;
      bool allow = true;
      if (!Survives([&] { allow = SectionDrag(section, target); })) return;
      if (!allow) {
        // A result of 1 makes the window keep its order.
        Message.Result = 1;
        return;
      }
      SectionEndDrag();
      break;
    }
    default: break;
  }
  Message.Result = 0;
}

void THeaderControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CN_NOTIFY: CNNotify(Message); return;
    case WM_PAINT: PaintHandler(Message); return;
    case CN_DRAWITEM: {
      auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(Message.LParam);
      // itemID is a native index. The canvas borrows the item's DC for the scope, with the
      // control's font and a button-face brush. If Survives answers false, the scope is told to
      // Forget and no result is set; otherwise the result is 1.
      const int32_t i = int32_t(d->itemID);
      if (i < 0 || i >= FSections->Count()) return;
      {
        TDCCanvasScope canvas(FCanvas.get(), d->hDC);
        FCanvas->SetFont(Font());
        FCanvas->Brush()->SetColor(clBtnFace);
        THeaderSection* section = FSections->FItems[size_t(i)].get();
        if (!Survives([&] { DrawSection(section, d->rcItem, (d->itemState & ODS_SELECTED) != 0); })) {
          canvas.Forget();
          return;
        }
      }
      Message.Result = 1;
      return;
    }
    default: TWinControl::Dispatch(Message); return;
  }
}
