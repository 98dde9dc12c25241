// The framework's tab and page controls over the native "SysTabControl32".
#include "platform/vcl/comctrls_tabs.h"

#include <algorithm>

#include "platform/gui/dcscope.h"
#include "platform/vcl/imglist.h"

// ================================================================================
// TCustomTabControl
// ================================================================================

// The tabs of the window; kept in the control while there is none.
class TTabControlStrings : public TStrings {
 public:
  // Every member branches on HandleAllocated. Without a window the tabs live in FSaved and the
  // selection in FSavedIndex; with one, they are read and written by tab control messages.
  explicit TTabControlStrings(TCustomTabControl* Control) : FControl(Control) {}
  const char* ClassName() const override { return "TTabControlStrings"; }

  void Put(int32_t Index, const String& S) override {
    Check(Index, GetCount());
    if (!FControl->HandleAllocated()) {
      FControl->FSaved[size_t(Index)].Text = S;
      return;
    }
    TCITEM ti;
    ti.mask = TCIF_TEXT;
    ti.pszText = const_cast<char*>(S.c_str());
    FControl->Perform(TCM_SETITEM, WPARAM(Index), reinterpret_cast<LPARAM>(&ti));
    // A new caption can change tab widths and the number of rows, which moves the display area.
    FControl->TabsChanged();
  }
  void PutObject(int32_t Index, void* AObject) override {
    Check(Index, GetCount());
    if (!FControl->HandleAllocated()) {
      FControl->FSaved[size_t(Index)].Object = AObject;
      return;
    }
    TCITEM ti;
    ti.mask = TCIF_PARAM;
    ti.lParam = reinterpret_cast<LPARAM>(AObject);
    FControl->Perform(TCM_SETITEM, WPARAM(Index), reinterpret_cast<LPARAM>(&ti));
  }
  void Insert(int32_t Index, const String& S) override { InsertObject(Index, S, nullptr); }
  void InsertObject(int32_t Index, const String& S, void* AObject) override {
    // The limit is Count + 1 so a tab can be appended at the end.
    Check(Index, GetCount() + 1);
    if (!FControl->HandleAllocated()) {
      FControl->FSaved.insert(FControl->FSaved.begin() + Index, TCustomTabControl::TSavedTab{S, AObject});
      // Inserting at or before the selected tab shifts the selection right: with the selection at
      // 2, inserting at 1 makes it 3.
      if (FControl->FSavedIndex >= Index) ++FControl->FSavedIndex;
      // The first tab added to an empty list becomes selected; in a non-empty list a missing
      // selection stays -1.
      if (FControl->FSavedIndex < 0 && FControl->FSaved.size() == 1) FControl->FSavedIndex = 0;
      return;
    }
    TCITEM ti;
    ti.mask = TCIF_TEXT | TCIF_PARAM | TCIF_IMAGE;
    ti.pszText = const_cast<char*>(S.c_str());
    ti.lParam = reinterpret_cast<LPARAM>(AObject);
    // GetImageIndex fires a user event that may free the control. When Survives returns false,
    // nothing more may be touched.
    if (!FControl->Survives([&] { ti.iImage = FControl->GetImageIndex(Index); })) return;
    if (FControl->Perform(TCM_INSERTITEM, WPARAM(Index), reinterpret_cast<LPARAM>(&ti)) < 0)
      Error("Failed to insert tab %d", Index);
    FControl->TabsChanged();
  }
  void Delete(int32_t Index) override {
    Check(Index, GetCount());
    if (!FControl->HandleAllocated()) {
      FControl->FSaved.erase(FControl->FSaved.begin() + Index);
      // Deleting the selected tab leaves no selection; deleting one before it moves the selection
      // left.
      if (FControl->FSavedIndex == Index)
        FControl->FSavedIndex = -1;
      else if (FControl->FSavedIndex > Index)
        --FControl->FSavedIndex;
      return;
    }
    FControl->Perform(TCM_DELETEITEM, WPARAM(Index), 0);
    FControl->TabsChanged();
  }
  void Clear() override {
    if (!FControl->HandleAllocated()) {
      FControl->FSaved.clear();
      FControl->FSavedIndex = -1;
      return;
    }
    FControl->Perform(TCM_DELETEALLITEMS, 0, 0);
    FControl->TabsChanged();
  }

 protected:
  String Get(int32_t Index) const override {
    Check(Index, GetCount());
    if (!FControl->HandleAllocated()) return FControl->FSaved[size_t(Index)].Text;
    char buf[4096];
    TCITEM ti;
    ti.mask = TCIF_TEXT;
    ti.pszText = buf;
    // The buffer size is passed as the limit, so at most 4096 characters including the terminator
    // come back.
    ti.cchTextMax = int32_t(sizeof buf);
    buf[0] = 0;
    FControl->Perform(TCM_GETITEM, WPARAM(Index), reinterpret_cast<LPARAM>(&ti));
    return buf;
  }
  void* GetObject(int32_t Index) const override {
    Check(Index, GetCount());
    if (!FControl->HandleAllocated()) return FControl->FSaved[size_t(Index)].Object;
    TCITEM ti;
    ti.mask = TCIF_PARAM;
    FControl->Perform(TCM_GETITEM, WPARAM(Index), reinterpret_cast<LPARAM>(&ti));
    return reinterpret_cast<void*>(ti.lParam);
  }
  int32_t GetCount() const override {
    if (!FControl->HandleAllocated()) return int32_t(FControl->FSaved.size());
    return int32_t(FControl->Perform(TCM_GETITEMCOUNT, 0, 0));
  }

 private:
  void Check(int32_t Index, int32_t Limit) const {
    // Out-of-range indices go to Error with the index in the message.
    if (Index < 0 || Index >= Limit) Error("List index out of bounds (%d)", Index);
  }
  TCustomTabControl* FControl;
};

TCustomTabControl::TCustomTabControl(TComponent* AOwner) : TWinControl(AOwner) {
  // Default size is 289 x 193.
  SetBounds(0, 0, 289, 193);
  SetTabStop(true);
  SetControlStyle(TControlStyle{TControlStyleItem::csAcceptsControls, TControlStyleItem::csDoubleClicks});
  // WM_PAINT always goes through PaintWindow, children or not.
  FControlState.Include(TControlStateItem::csCustomPaint);
  FTabs = std::make_unique<TTabControlStrings>(this);
  FCanvas = std::make_unique<TControlCanvas>();
  FCanvas->SetControl(this);
  FImageChangeLink = std::make_unique<TChangeLink>();
  // The image list calls this link when its images change, which refreshes the tab images.
  FImageChangeLink->OnChange = [this](TObject* Sender) { ImageListChange(Sender); };
}

TCustomTabControl::~TCustomTabControl() {
  // Unregisters so the image list keeps no link into a destroyed control.
  if (FImages != nullptr) FImages->UnRegisterChanges(FImageChangeLink.get());
}

void TCustomTabControl::CreateParams(TCreateParams& Params) {
  RegisterTabControlClass();
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, "SysTabControl32");
  // The pages are excluded when the control paints.
  Params.Style |= WS_CLIPCHILDREN;
  if (FMultiLine) Params.Style |= TCS_MULTILINE;
  if (FTabWidth > 0) Params.Style |= TCS_FIXEDWIDTH;
  if (FHotTrack) Params.Style |= TCS_HOTTRACK;
  if (FRaggedRight) Params.Style |= TCS_RAGGEDRIGHT;
  if (FScrollOpposite) Params.Style |= TCS_SCROLLOPPOSITE;
  if (FOwnerDraw) Params.Style |= TCS_OWNERDRAWFIXED;
  switch (FStyle) {
    case TTabStyle::tsButtons: Params.Style |= TCS_BUTTONS; break;
    case TTabStyle::tsFlatButtons: Params.Style |= TCS_BUTTONS | TCS_FLATBUTTONS; break;
    default: break;
  }
  switch (FTabPosition) {
    case TTabPosition::tpBottom: Params.Style |= TCS_BOTTOM; break;
    // Side tabs are always given several rows. SetMultiLine and SetTabPosition keep FMultiLine
    // matching this.
    case TTabPosition::tpLeft: Params.Style |= TCS_VERTICAL | TCS_MULTILINE; break;
    case TTabPosition::tpRight: Params.Style |= TCS_VERTICAL | TCS_RIGHT | TCS_MULTILINE; break;
    default: break;
  }
}

void TCustomTabControl::CreateWnd() {
  TWinControl::CreateWnd();
  // The image list is attached before the tabs are restored, so their image indices apply at once.
  if (FImages != nullptr) Perform(TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(FImages->Handle()));
  ApplyItemSize();
  std::vector<TSavedTab> saved;
  // Swapped out because the tabs now go to the window; DestroyWnd refills FSaved.
  saved.swap(FSaved);
  for (size_t i = 0; i < saved.size(); ++i) {
    TCITEM ti;
    ti.mask = TCIF_TEXT | TCIF_PARAM | TCIF_IMAGE;
    ti.pszText = const_cast<char*>(saved[i].Text.c_str());
    ti.lParam = reinterpret_cast<LPARAM>(saved[i].Object);
    // If the OnGetImageIndex handler frees the control, restoring stops at once.
    if (!Survives([&] { ti.iImage = GetImageIndex(int32_t(i)); })) return;
    Perform(TCM_INSERTITEM, WPARAM(i), reinterpret_cast<LPARAM>(&ti));
  }
  // Restores the selection kept while there was no window, then resets FSavedIndex because the
  // window now holds the selection.
  Perform(TCM_SETCURSEL, WPARAM(FSavedIndex), 0);
  FSavedIndex = -1;
  TabsChanged();
}

void TCustomTabControl::DestroyWnd() {
  // Tabs and selection are copied out before the window goes, so Tabs keeps working without a
  // handle and CreateWnd, for example after RecreateWnd, puts them back. Image indices are not
  // kept; CreateWnd asks GetImageIndex again.
  FSaved.clear();
  const int32_t n = int32_t(Perform(TCM_GETITEMCOUNT, 0, 0));
  for (int32_t i = 0; i < n; ++i) {
    char buf[4096];
    TCITEM ti;
    ti.mask = TCIF_TEXT | TCIF_PARAM;
    ti.pszText = buf;
    ti.cchTextMax = int32_t(sizeof buf);
    buf[0] = 0;
    Perform(TCM_GETITEM, WPARAM(i), reinterpret_cast<LPARAM>(&ti));
    FSaved.push_back(TSavedTab{buf, reinterpret_cast<void*>(ti.lParam)});
  }
  FSavedIndex = int32_t(Perform(TCM_GETCURSEL, 0, 0));
  TWinControl::DestroyWnd();
}

void TCustomTabControl::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  // A list that is being freed must not stay referenced.
  if (Operation == TOperation::opRemove && AComponent == FImages) SetImages(nullptr);
}

int32_t TCustomTabControl::TabIndex() {
  if (!HandleAllocated()) return FSavedIndex;
  return int32_t(Perform(TCM_GETCURSEL, 0, 0));
}

void TCustomTabControl::SetTabIndex(int32_t Value) {
  if (!HandleAllocated()) {
    // Without a window, only -1 (no tab) up to Count - 1 is accepted; other values are ignored.
    if (Value >= -1 && Value < int32_t(FSaved.size())) FSavedIndex = Value;
    return;
  }
  // This path only sends the selection and realigns; OnChanging and OnChange are not fired here.
  Perform(TCM_SETCURSEL, WPARAM(Value), 0);
  TabsChanged();
}

void TCustomTabControl::SetMultiLine(bool Value) {
  if (Value == FMultiLine) return;
  FMultiLine = Value;
  // Side tabs go with multiline, so turning multiline off moves them to the top.
  if (!Value && (FTabPosition == TTabPosition::tpLeft || FTabPosition == TTabPosition::tpRight))
    FTabPosition = TTabPosition::tpTop;
  RecreateWnd();
}

void TCustomTabControl::SetTabPosition(TTabPosition Value) {
  if (Value == FTabPosition) return;
  FTabPosition = Value;
  if (Value == TTabPosition::tpLeft || Value == TTabPosition::tpRight) FMultiLine = true;
  RecreateWnd();
}

void TCustomTabControl::ApplyItemSize() {
  // Negative widths are sent as 0. Width 80 and height 20 give MAKELPARAM(80, 20).
  if (HandleAllocated()) Perform(TCM_SETITEMSIZE, 0, MAKELPARAM(std::max<int16_t>(FTabWidth, 0), FTabHeight));
}

void TCustomTabControl::SetTabHeight(int16_t Value) {
  if (Value == FTabHeight) return;
  FTabHeight = Value;
  ApplyItemSize();
  TabsChanged();
}

void TCustomTabControl::SetTabWidth(int16_t Value) {
  if (Value == FTabWidth) return;
  // TCS_FIXEDWIDTH follows FTabWidth > 0 and is only set at creation. Going from 0 to 80 rebuilds
  // the window; going from 80 to 100 only resizes the tabs.
  const bool fixed = (FTabWidth > 0) != (Value > 0);
  FTabWidth = Value;
  if (fixed) {
    RecreateWnd();
  } else {
    ApplyItemSize();
    TabsChanged();
  }
}

void TCustomTabControl::SetImages(TCustomImageList* Value) {
  // Nothing else is done when ReplaceImageList returns false.
  if (!ReplaceImageList(this, FImages, Value, FImageChangeLink.get())) return;
  if (HandleAllocated()) {
    Perform(TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(Value != nullptr ? Value->Handle() : nullptr));
    TabsChanged();
  }
}

void TCustomTabControl::ImageListChange(TObject*) {
  if (!HandleAllocated() || FImages == nullptr) return;
  Perform(TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(FImages->Handle()));
  TabsChanged();
}

void TCustomTabControl::SetStyle(TTabStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  RecreateWnd();
}

void TCustomTabControl::SetOwnerDraw(bool Value) {
  if (Value == FOwnerDraw) return;
  FOwnerDraw = Value;
  RecreateWnd();
}

void TCustomTabControl::SetHotTrack(bool Value) {
  if (Value == FHotTrack) return;
  FHotTrack = Value;
  RecreateWnd();
}

void TCustomTabControl::SetRaggedRight(bool Value) {
  if (Value == FRaggedRight) return;
  FRaggedRight = Value;
  RecreateWnd();
}

void TCustomTabControl::SetScrollOpposite(bool Value) {
  if (Value == FScrollOpposite) return;
  FScrollOpposite = Value;
  RecreateWnd();
}

TRect TCustomTabControl::DisplayRect() {
  TRect r = ClientRect();
  // wParam 0 asks for the display area inside the given rectangle: the client area less the tabs.
  Perform(TCM_ADJUSTRECT, 0, reinterpret_cast<LPARAM>(&r));
  return r;
}

TRect TCustomTabControl::TabRect(int32_t Index) {
  // Zeroed, so the result is empty whenever the control leaves it untouched.
  TRect r{0, 0, 0, 0};
  Perform(TCM_GETITEMRECT, WPARAM(Index), reinterpret_cast<LPARAM>(&r));
  return r;
}

int32_t TCustomTabControl::IndexOfTabAt(int32_t X, int32_t Y) {
  if (!HandleAllocated()) return -1;
  TCHITTESTINFO ht;
  ht.pt = TPoint{X, Y};
  return int32_t(Perform(TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht)));
}

int32_t TCustomTabControl::RowCount() { return int32_t(Perform(TCM_GETROWCOUNT, 0, 0)); }

void TCustomTabControl::AdjustClientRect(TRect& Rect) {
  // Aligned children, such as the alClient tab sheets, are laid out in the display area rather
  // than over the tabs.
  Rect = DisplayRect();
  TWinControl::AdjustClientRect(Rect);
}

bool TCustomTabControl::CanChange() {
  bool allow = true;
  // An OnChanging handler vetoes the change by setting allow to false.
  FireEvent(OnChanging, this, allow);
  return allow;
}

void TCustomTabControl::Change() { FireEvent(OnChange, this); }

void TCustomTabControl::TabsChanged() {
  // The display area may have grown or shrunk with the rows.
  if (HandleAllocated()) Realign();
}

int32_t TCustomTabControl::GetImageIndex(int32_t TabIndex) {
  // Without a handler, the image index equals the tab index.
  int32_t index = TabIndex;
  FireEvent(OnGetImageIndex, this, TabIndex, index);
  return index;
}

void TCustomTabControl::UpdateTabImages() {
  if (!HandleAllocated()) return;
  const int32_t n = int32_t(Perform(TCM_GETITEMCOUNT, 0, 0));
  for (int32_t i = 0; i < n; ++i) {
    TCITEM ti;
    ti.mask = TCIF_IMAGE;
    // Same guard as InsertObject: stop if the handler freed the control.
    if (!Survives([&] { ti.iImage = GetImageIndex(i); })) return;
    Perform(TCM_SETITEM, WPARAM(i), reinterpret_cast<LPARAM>(&ti));
  }
  TabsChanged();
}

void TCustomTabControl::DrawTab(int32_t TabIndex, const TRect& Rect, bool Active) {
  // A handler replaces the default drawing completely.
  if (OnDrawTab) {
    FireEvent(OnDrawTab, this, TabIndex, Rect, Active);
    return;
  }
  // The default fills with the canvas brush (the control's, set in Dispatch) and writes the
  // caption 4 pixels in and 2 down.
  FCanvas->FillRect(Rect);
  FCanvas->TextOut(Rect.Left + 4, Rect.Top + 2, FTabs->Strings(TabIndex));
}

bool TCustomTabControl::UserSelect(int32_t Index) {
  // Out-of-range indices and the tab already selected are rejected without firing any event.
  if (!HandleAllocated() || Index < 0 || Index >= FTabs->Count() || Index == TabIndex()) return false;
  // OnChanging may free the control; the reference shows whether it is still alive afterwards.
  TComponentRef<TCustomTabControl> self(this);
  if (!CanChange() || !self) return false;
  Perform(TCM_SETCURSEL, WPARAM(Index), 0);
  Change();
  return true;
}

void TCustomTabControl::SelectNextTab(bool GoForward) {
  const int32_t n = FTabs->Count();
  if (n == 0) return;
  const int32_t cur = TabIndex();
  // Wraps both ways. With 3 tabs, forward from 2 gives 0 and backward from 0 gives (0 + 2) % 3 =
  // 2; with no selection it starts at 0.
  const int32_t next = cur < 0 ? 0 : (cur + (GoForward ? 1 : n - 1)) % n;
  UserSelect(next);
}

void TCustomTabControl::CMDialogKey(TMessage& Message) {
  // Ctrl+Tab and Ctrl+Shift+Tab switch tabs while the focus is in the control.
  if (Message.WParam == VK_TAB && GetKeyState(VK_CONTROL) < 0 && HandleAllocated()) {
    const HWND focus = GetFocus();
    // Only when the focus is on this control or inside it, such as an edit on a page.
    if (focus == Handle() || IsChild(Handle(), focus)) {
      // Holding Shift means backward; a result of 1 marks the key as handled.
      SelectNextTab(GetKeyState(VK_SHIFT) >= 0);
      Message.Result = 1;
      return;
    }
  }
  TWinControl::Dispatch(Message);
}

void TCustomTabControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CN_NOTIFY: {
      const auto* nm = reinterpret_cast<const NMHDR*>(Message.LParam);
      if (nm == nullptr) break;
      if (nm->code == TCN_SELCHANGING) {
        // A non-zero result stops the native control from changing the selection.
        Message.Result = CanChange() ? 0 : 1;
        return;
      }
      if (nm->code == TCN_SELCHANGE) {
        Change();
        Message.Result = 0;
        return;
      }
      break;
    }
    case CN_DRAWITEM: {
      const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(Message.LParam);
      if (d == nullptr) break;
      {
        // The scope binds FCanvas to the item's DC for the drawing.
        TDCCanvasScope canvas(FCanvas.get(), d->hDC);
        FCanvas->Font()->Assign(Font());
        FCanvas->Brush()->Assign(Brush());
        // If DrawTab frees the control, the scope must not touch the canvas on its way out, so it
        // is told to forget it.
        if (!Survives([&] { DrawTab(int32_t(d->itemID), d->rcItem, (d->itemState & ODS_SELECTED) != 0); })) {
          canvas.Forget();
          return;
        }
      }
      // Non-zero reports the item as drawn.
      Message.Result = 1;
      return;
    }
    case CM_DIALOGKEY: CMDialogKey(Message); return;
    case CM_FONTCHANGED:
      TWinControl::Dispatch(Message);
      TabsChanged();
      return;
    default: break;
  }
  TWinControl::Dispatch(Message);
}

// ================================================================================
// TTabSheet
// ================================================================================

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) {
  // Starts hidden and aligned to the client area; ChangeActivePage shows the active sheet.
  SetControlStyle(TControlStyle{TControlStyleItem::csAcceptsControls});
  SetAlign(TAlign::alClient);
  SetColor(clBtnFace);
  FVisible = false;
}

// Detaches from its page control so the page list keeps no freed sheet.
TTabSheet::~TTabSheet() { SetPageControl(nullptr); }

void TTabSheet::SetPageControl(TPageControl* Value) {
  if (Value == FPageControl) return;
  // The old control drops the page and its tab before the reparent; the new control then appends
  // it at the end.
  if (FPageControl != nullptr) FPageControl->RemovePage(this);
  SetParent(Value);
  if (Value != nullptr) Value->InsertPage(this);
}

int32_t TTabSheet::PageIndex() const {
  if (FPageControl == nullptr) return -1;
  const auto& pages = FPageControl->FPages;
  // Position in the owner's page list, counting pages whose tab is hidden.
  return int32_t(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int32_t Value) {
  if (FPageControl != nullptr) FPageControl->MovePage(this, Value);
}

// Counts only earlier pages whose tab is showing. With pages A, B (tab hidden) and C, sheet C has
// page index 2 and tab index 1.
int32_t TTabSheet::TabIndex() const {
  if (FPageControl == nullptr || !FTabShowing) return -1;
  int32_t n = 0;
  for (TTabSheet* p : FPageControl->FPages) {
    if (p == this) return n;
    if (p->FTabShowing) ++n;
  }
  return -1;
}

void TTabSheet::SetImageIndex(int32_t Value) {
  if (Value == FImageIndex) return;
  FImageIndex = Value;
  // Every tab's image is asked for again, not just this one.
  if (FPageControl != nullptr) FPageControl->UpdateTabImages();
}

void TTabSheet::SetTabVisible(bool Value) {
  if (Value == FTabVisible) return;
  FTabVisible = Value;
  // UpdateTab adds or removes the tab to match the new value.
  if (FPageControl != nullptr) FPageControl->UpdateTab(this);
}

void TTabSheet::DoShow() { FireEvent(OnShow, this); }

void TTabSheet::DoHide() { FireEvent(OnHide, this); }

void TTabSheet::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_TEXTCHANGED:
      TWinControl::Dispatch(Message);
      // The tab caption follows the sheet's Caption while its tab is showing.
      if (FPageControl != nullptr && FTabShowing) {
        const int32_t i = TabIndex();
        if (i >= 0) FPageControl->Tabs()->Put(i, Caption());
      }
      return;
    case CM_SHOWINGCHANGED: {
      TWinControl::Dispatch(Message);
      // Fired after the base handler has updated Showing.
      if (Showing())
        DoShow();
      else
        DoHide();
      return;
    }
    default: TWinControl::Dispatch(Message); return;
  }
}

// ================================================================================
// TPageControl
// ================================================================================

TPageControl::TPageControl(TComponent* AOwner) : TCustomTabControl(AOwner) {
  SetControlStyle(TControlStyle{TControlStyleItem::csDoubleClicks});
}

TPageControl::~TPageControl() {
  // Pages that outlive the control are unlinked, so SetPageControl(nullptr) in their destructor
  // finds nothing to remove.
  for (TTabSheet* p : FPages) p->FPageControl = nullptr;
  FPages.clear();
  FActivePage = nullptr;
}

TTabSheet* TPageControl::Pages(int32_t Index) const {
  if (Index < 0 || Index >= int32_t(FPages.size()))
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FPages[size_t(Index)];
}

int32_t TPageControl::ActivePageIndex() const { return FActivePage != nullptr ? FActivePage->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(int32_t Value) {
  // An out-of-range index clears the active page.
  SetActivePage(Value >= 0 && Value < int32_t(FPages.size()) ? FPages[size_t(Value)] : nullptr);
}

void TPageControl::InsertPage(TTabSheet* Page) {
  // Pages are appended; UpdateTab adds a tab if the page's tab is visible.
  FPages.push_back(Page);
  Page->FPageControl = this;
  UpdateTab(Page);
  // The first page with a visible tab becomes active.
  if (FActivePage == nullptr && Page->FTabVisible) SetActivePage(Page);
}

void TPageControl::RemovePage(TTabSheet* Page) {
  TTabSheet* next = nullptr;
  if (Page == FActivePage) {
    // The successor is chosen while the page is still in the list. Getting the page itself back
    // means no other page has a visible tab.
    next = FindNextPage(Page, true, true);
    if (next == Page) next = nullptr;
  }
  if (Page->FTabShowing) {
    // Read while FTabShowing is still true, because TabIndex returns -1 otherwise.
    const int32_t i = Page->TabIndex();
    Page->FTabShowing = false;
    if (i >= 0) Tabs()->Delete(i);
  }
  FPages.erase(std::remove(FPages.begin(), FPages.end(), Page), FPages.end());
  Page->FPageControl = nullptr;
  if (Page == FActivePage) {
    // Cleared first so ChangeActivePage has no old page to hide or take the focus from.
    FActivePage = nullptr;
    SetActivePage(next);
  }
  SyncTabIndex();
}

void TPageControl::MovePage(TTabSheet* Page, int32_t NewIndex) {
  const int32_t old = Page->PageIndex();
  // Targets are clamped: with 3 pages, 10 becomes 2 and -4 becomes 0.
  NewIndex = std::clamp<int32_t>(NewIndex, 0, int32_t(FPages.size()) - 1);
  if (old < 0 || old == NewIndex) return;
  // The tab is removed here, and UpdateTab adds it again at the tab position of the new place.
  if (Page->FTabShowing) {
    Tabs()->Delete(Page->TabIndex());
    Page->FTabShowing = false;
  }
  FPages.erase(FPages.begin() + old);
  FPages.insert(FPages.begin() + NewIndex, Page);
  UpdateTab(Page);
  SyncTabIndex();
}

void TPageControl::UpdateTab(TTabSheet* Page) {
  // FTabShowing records whether the tab exists; nothing is done when it already matches
  // FTabVisible.
  if (Page->FTabVisible == Page->FTabShowing) return;
  if (Page->FTabVisible) {
    // Set before TabIndex is read so the page counts itself, giving the number of showing tabs
    // before it. The tab's object is the page, which Change uses to find the sheet.
    Page->FTabShowing = true;
    Tabs()->InsertObject(Page->TabIndex(), Page->Caption(), Page);
    SyncTabIndex();
    return;
  }
  // Read before FTabShowing is cleared, for the same reason as in RemovePage.
  const int32_t i = Page->TabIndex();
  Page->FTabShowing = false;
  Tabs()->Delete(i);
  if (Page == FActivePage) {
    // A hidden tab cannot stay selected: its neighbour takes over.
    TTabSheet* next = FindNextPage(Page, true, true);
    SetActivePage(next != Page ? next : nullptr);
  }
  SyncTabIndex();
}

int32_t TPageControl::GetImageIndex(int32_t TabIndex) {
  int32_t index = TabIndex;
  int32_t n = 0;
  for (TTabSheet* p : FPages)
    if (p->FTabShowing && n++ == TabIndex) {
      index = p->FImageIndex;
      break;
    }
  FireEvent(OnGetImageIndex, this, TabIndex, index);
  return index;
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* CurrentPage, bool GoForward, bool CheckTabVisible) const {
  const int32_t n = int32_t(FPages.size());
  if (n == 0) return nullptr;
  int32_t start = -1;
  for (int32_t i = 0; i < n; ++i)
    if (FPages[size_t(i)] == CurrentPage) start = i;
  // A page not in the list, or nullptr, starts the search at the first page going forward or at
  // the last going backward.
  if (start < 0) start = GoForward ? n - 1 : 0;
  int32_t i = start;
  // n steps visit every other page and then the current one last, so the current page comes back
  // when it is the only candidate. The result is nullptr when no page qualifies.
  for (int32_t k = 0; k < n; ++k) {
    i = GoForward ? (i + 1) % n : (i + n - 1) % n;
    TTabSheet* p = FPages[size_t(i)];
    if (!CheckTabVisible || p->FTabVisible) return p;
  }
  return nullptr;
}

void TPageControl::SelectNextPage(bool GoForward, bool CheckTabVisible) {
  TTabSheet* page = FindNextPage(FActivePage, GoForward, CheckTabVisible);
  if (page == nullptr || page == FActivePage) return;
  TComponentRef<TPageControl> self(this);
  // Same guard as UserSelect: OnChanging may free the control.
  if (!CanChange() || !self) return;
  ChangeActivePage(page);
  if (self) TCustomTabControl::Change();
}

void TPageControl::SyncTabIndex() {
  // The selected tab follows the active page: -1 when there is none or its tab is hidden.
  const int32_t i = FActivePage != nullptr ? FActivePage->TabIndex() : -1;
  if (TabIndex() != i) TCustomTabControl::SetTabIndex(i);
}

void TPageControl::ChangeActivePage(TTabSheet* Page) {
  if (Page == FActivePage) {
    SyncTabIndex();
    return;
  }
  TComponentRef<TPageControl> self(this);
  TTabSheet* old = FActivePage;
  // Set before the old page hides, so its OnHide handler already sees the new active page.
  FActivePage = Page;
  // A focus inside the old page moves to the tabs before the page hides, so it
  // is not lost to the form (Ctrl+Tab from a control on the page goes on working).
  if (old != nullptr && old->HandleAllocated() && CanFocus() &&
      (GetFocus() == old->Handle() || IsChild(old->Handle(), GetFocus())))
    SetFocus();
  if (!self) return;
  // The old page hides first, then the new one shows (unless the old one's
  // OnHide freed it).
  TComponentRef<TTabSheet> page(Page);
  if (old != nullptr) old->SetVisible(false);
  // Stops if the old page's OnHide freed the control or the new page.
  if (!self || (Page != nullptr && !page)) return;
  if (Page != nullptr) {
    // Brought to the front before showing so it covers the other sheets.
    Page->BringToFront();
    Page->SetVisible(true);
  }
  if (!self) return;
  SyncTabIndex();
}

void TPageControl::SetActivePage(TTabSheet* Page) {
  // Pages of other controls are ignored; nullptr clears the active page.
  if (Page != nullptr && Page->FPageControl != this) return;
  ChangeActivePage(Page);
}

void TPageControl::Change() {
  // The user picked a tab: its sheet becomes the active page.
  const int32_t i = TabIndex();
  TTabSheet* page = nullptr;
  // Each tab's object is its sheet, as set by UpdateTab.
  if (i >= 0) page = static_cast<TTabSheet*>(Tabs()->Objects(i));
  TComponentRef<TPageControl> self(this);
  ChangeActivePage(page);
  // OnChange fires only if the control survived the page switch.
  if (self) TCustomTabControl::Change();
}
