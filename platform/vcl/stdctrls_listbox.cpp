// The framework's list box over the native "ListBox" class.
#include <algorithm>

#include "platform/gui/dcscope.h"
#include "platform/gui/syscolors.h"
#include "platform/gui/text.h"
#include "platform/rtl/clock.h"
#include "platform/vcl/stdctrls.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/strings.h"

// Implements TCustomListBox, a framework control that wraps a native "ListBox" window and reads or
// changes it only through LB_ messages sent with Perform. TListBoxStrings exposes the window's
// items as a TStrings, and each access first forces the handle into existence, so the items live
// only in the window. For that reason DestroyWnd copies texts, item data, selection and top index
// into FSaved, and CreateWnd replays them into the new window; setters for properties carried in
// the window style call RecreateWnd and depend on this round trip. Notifications come back through
// Dispatch as CN_COMMAND, CN_DRAWITEM and CN_MEASUREITEM and become Click, DblClick, DrawItem and
// MeasureItem. OwnerDrawStateFromBits converts the native ODS_ bits into the framework's state
// set.
TOwnerDrawState OwnerDrawStateFromBits(uint32_t Bits) {
  TOwnerDrawState r;
  if ((Bits & ODS_SELECTED) != 0) r.Include(TOwnerDrawStateItem::odSelected);
  if ((Bits & ODS_GRAYED) != 0) r.Include(TOwnerDrawStateItem::odGrayed);
  if ((Bits & ODS_DISABLED) != 0) r.Include(TOwnerDrawStateItem::odDisabled);
  if ((Bits & ODS_CHECKED) != 0) r.Include(TOwnerDrawStateItem::odChecked);
  if ((Bits & ODS_FOCUS) != 0) r.Include(TOwnerDrawStateItem::odFocused);
  if ((Bits & ODS_DEFAULT) != 0) r.Include(TOwnerDrawStateItem::odDefault);
  if ((Bits & ODS_HOTLIGHT) != 0) r.Include(TOwnerDrawStateItem::odHotLight);
  if ((Bits & ODS_NOACCEL) != 0) r.Include(TOwnerDrawStateItem::odNoAccel);
  if ((Bits & ODS_COMBOBOXEDIT) != 0) r.Include(TOwnerDrawStateItem::odComboBoxEdit);
  return r;
}

// The items of a list box, kept in its window.
class TListBoxStrings : public TStrings {
 public:
  // FListBox is not owned; the strings object lives inside the list box it points to.
  explicit TListBoxStrings(TCustomListBox* ListBox) : FListBox(ListBox) {}
  const char* ClassName() const override { return "TListBoxStrings"; }

  int32_t Add(const String& S) override {
    // A negative answer from the window means the string was not added; a non-negative one is the
    // item's position, which in a sorted list is not always the last.
    const LRESULT r = Send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(S.c_str()));
    if (r < 0) throw EOutOfResources("Insufficient memory for list box");
    return int32_t(r);
  }
  int32_t AddObject(const String& S, void* AObject) override {
    // The object is attached at the index Add returns, because sorting may have placed the string
    // somewhere other than the end.
    const int32_t i = Add(S);
    PutObject(i, AObject);
    return i;
  }
  void Insert(int32_t Index, const String& S) override {
    if (Send(LB_INSERTSTRING, WPARAM(Index), reinterpret_cast<LPARAM>(S.c_str())) < 0)
      Error("List index out of bounds (%d)", Index);
  }
  // The raw item data crosses the re-insert past the virtual accessors, so
  // a subclass that keeps its own object there keeps it.
  void Put(int32_t Index, const String& S) override {
    if (Index < 0 || Index >= GetCount()) Error("List index out of bounds (%d)", Index);
    // The selection is read before the delete, because deleting the selected item clears the
    // native selection.
    const int32_t selected = FListBox->ItemIndex();
    // The item data is copied raw and written back after the re-insert; LB_INSERTSTRING ignores
    // sorting, so the new string lands at the same Index.
    const LRESULT data = Send(LB_GETITEMDATA, WPARAM(Index), 0);
    Send(LB_SETITEMDATA, WPARAM(Index), 0);
    Delete(Index);
    Insert(Index, S);
    Send(LB_SETITEMDATA, WPARAM(Index), LPARAM(data));
    FListBox->SetItemIndex(selected);
  }
  void PutObject(int32_t Index, void* AObject) override {
    if (Index < 0 || Index >= GetCount()) Error("List index out of bounds (%d)", Index);
    // The object pointer is stored as pointer-sized item data, and GetObject casts it back.
    FListBox->SetItemData(Index, reinterpret_cast<uintptr_t>(AObject));
  }
  void Delete(int32_t Index) override { FListBox->DeleteString(Index); }
  void Clear() override { FListBox->ResetContent(); }
  int32_t IndexOf(const String& S) const override {
    // Passing -1 as the start makes the native search begin at the first item; it compares
    // case-insensitively and returns a negative value when nothing matches.
    return int32_t(Send(LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(S.c_str())));
  }

 protected:
  String Get(int32_t Index) const override {
    // The length comes first so the buffer can be sized. For "Second" (6 characters) the buffer
    // holds 7 so the native copy has room for its terminator, and it is then trimmed back to 6.
    const LRESULT len = Send(LB_GETTEXTLEN, WPARAM(Index), 0);
    if (len < 0) Error("List index out of bounds (%d)", Index);
    String s(size_t(len) + 1, '\0');
    Send(LB_GETTEXT, WPARAM(Index), reinterpret_cast<LPARAM>(s.data()));
    s.resize(size_t(len));
    return s;
  }
  int32_t GetCount() const override { return int32_t(Send(LB_GETCOUNT, 0, 0)); }
  void* GetObject(int32_t Index) const override {
    if (Index < 0 || Index >= GetCount()) Error("List index out of bounds (%d)", Index);
    return reinterpret_cast<void*>(FListBox->GetItemData(Index));
  }
  void SetUpdateState(bool Updating) override {
    // While updating, redraw is off so each change only edits the item list; when the update ends,
    // Refresh repaints once.
    Send(WM_SETREDRAW, Updating ? 0 : 1, 0);
    if (!Updating) FListBox->Refresh();
  }

 private:
  LRESULT Send(uint32_t Msg, WPARAM W, LPARAM L) const {
    // Creating the handle here lets item access work before the control is shown; if a handle was
    // destroyed earlier, this triggers CreateWnd, which first replays the saved items.
    FListBox->HandleNeeded();
    return FListBox->Perform(Msg, W, L);
  }
  TCustomListBox* FListBox;
};

TCustomListBox::TCustomListBox(TComponent* AOwner) : TWinControl(AOwner) {
  SetControlStyle(TControlStyle{TControlStyleItem::csSetCaption, TControlStyleItem::csDoubleClicks});
  // The default size is 121 by 97 pixels.
  SetBounds(0, 0, 121, 97);
  SetTabStop(true);
  FColor = clWindow;
  FParentColor = false;
  Brush()->SetColor(clWindow);
  FItems = std::make_unique<TListBoxStrings>(this);
  FCanvas = std::make_unique<TControlCanvas>();
  // The canvas is bound to the control here, but during owner drawing Dispatch gives it the item's
  // DC for each draw.
  FCanvas->SetControl(this);
}

// Only the canvas's DC is released here; the strings and canvas objects go with their unique_ptrs.
TCustomListBox::~TCustomListBox() { FCanvas->FreeHandle(); }

void TCustomListBox::CreateParams(TCreateParams& Params) {
  RegisterStdControlClasses();
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, "ListBox");
  // LBS_HASSTRINGS makes the native list keep each item's text. LBS_NOTIFY makes it send LBN_
  // notifications, which Dispatch needs for Click and DblClick.
  Params.Style |= WS_VSCROLL | WS_HSCROLL | LBS_HASSTRINGS | LBS_NOTIFY;
  Params.ExStyle |= WS_EX_CLIENTEDGE;
  if (FSorted) Params.Style |= LBS_SORT;
  // MultiSelect chooses extended selection (shift and ctrl ranges) when ExtendedSelect is set, and
  // otherwise simple click-to-toggle selection.
  if (FMultiSelect) Params.Style |= FExtendedSelect ? LBS_EXTENDEDSEL : LBS_MULTIPLESEL;
  if (FColumns > 0) Params.Style |= LBS_MULTICOLUMN;
  if (FStyle == TListBoxStyle::lbOwnerDrawFixed) Params.Style |= LBS_OWNERDRAWFIXED;
  if (FStyle == TListBoxStyle::lbOwnerDrawVariable) Params.Style |= LBS_OWNERDRAWVARIABLE;
  if (!FIntegralHeight) Params.Style |= LBS_NOINTEGRALHEIGHT;
  if (FTabWidth != 0) Params.Style |= LBS_USETABSTOPS;
}

void TCustomListBox::CreateWnd() {
  TWinControl::CreateWnd();
  // Column width is (Width + Columns - 3) / Columns; for Width 121 and 2 columns this is 120 / 2 =
  // 60 pixels.
  if (FColumns > 0) Perform(LB_SETCOLUMNWIDTH, WPARAM((Width() + FColumns - 3) / FColumns), 0);
  if (FScrollWidth > 0) Perform(LB_SETHORIZONTALEXTENT, WPARAM(FScrollWidth), 0);
  // The rest only runs after a DestroyWnd, which set FHasSaved and filled FSaved.
  if (!FHasSaved) return;
  FHasSaved = false;
  std::vector<TSavedItem> saved;
  // Swapping the items out leaves FSaved empty, so a later DestroyWnd starts from nothing.
  saved.swap(FSaved);
  // Redraw is off during the replay so adding items does not repaint once per item.
  Perform(WM_SETREDRAW, 0, 0);
  for (const TSavedItem& item : saved) {
    const LRESULT i = Perform(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.Text.c_str()));
    // The data goes to the index LB_ADDSTRING returns, so it stays with its text even when the new
    // window sorts the items.
    if (i >= 0) SetItemData(int32_t(i), item.Data);
  }
  Perform(WM_SETREDRAW, 1, 0);
  // Selection and top index are restored after all items exist, because both are item indices.
  SetItemIndex(FSavedIndex);
  SetTopIndex(FSavedTop);
}

void TCustomListBox::DestroyWnd() {
  const int32_t n = int32_t(Perform(LB_GETCOUNT, 0, 0));
  FSaved.clear();
  // Texts are read through FItems while the old window still exists; this has to happen before
  // TWinControl::DestroyWnd.
  for (int32_t i = 0; i < n; ++i) FSaved.push_back(TSavedItem{FItems->Strings(i), GetItemData(i)});
  FSavedIndex = ItemIndex();
  FSavedTop = TopIndex();
  FHasSaved = true;
  // The canvas lets go of its DC before the window is destroyed.
  FCanvas->FreeHandle();
  TWinControl::DestroyWnd();
}

int32_t TCustomListBox::ItemIndex() {
  HandleNeeded();
  // A multi-select list has no single current item, so the caret (focused item) stands in for it.
  // -1 is returned when the list is empty, because the native caret stays at 0 even with no items.
  if (FMultiSelect) return int32_t(Perform(LB_GETCOUNT, 0, 0)) == 0 ? -1 : int32_t(Perform(LB_GETCARETINDEX, 0, 0));
  return int32_t(Perform(LB_GETCURSEL, 0, 0));
}

void TCustomListBox::SetItemIndex(int32_t Value) {
  HandleNeeded();
  // In multi-select mode this only moves the caret; it neither selects nor deselects anything.
  if (FMultiSelect)
    Perform(LB_SETCARETINDEX, WPARAM(Value), 0);
  else
    Perform(LB_SETCURSEL, WPARAM(Value), 0);
}

bool TCustomListBox::Selected(int32_t Index) {
  HandleNeeded();
  const LRESULT r = Perform(LB_GETSEL, WPARAM(Index), 0);
  // A negative answer means the index is outside the list.
  if (r < 0) throw EListError("List index out of bounds (%d)", {Index});
  return r != 0;
}

void TCustomListBox::SetSelected(int32_t Index, bool Value) {
  HandleNeeded();
  if (FMultiSelect) {
    // LB_SETSEL takes the on/off flag in WParam and the item index in LParam.
    if (Perform(LB_SETSEL, Value ? 1 : 0, Index) < 0) throw EListError("List index out of bounds (%d)", {Index});
  } else if (Value) {
    SetItemIndex(Index);
  } else if (ItemIndex() == Index) {
    SetItemIndex(-1);
  }
}

int32_t TCustomListBox::SelCount() {
  HandleNeeded();
  return int32_t(Perform(LB_GETSELCOUNT, 0, 0));
}

void TCustomListBox::SelectAll() {
  // An index of -1 makes LB_SETSEL act on every item; single-select lists ignore this call.
  if (FMultiSelect) Perform(LB_SETSEL, 1, -1);
}

int32_t TCustomListBox::TopIndex() {
  HandleNeeded();
  return int32_t(Perform(LB_GETTOPINDEX, 0, 0));
}

void TCustomListBox::SetTopIndex(int32_t Value) {
  HandleNeeded();
  Perform(LB_SETTOPINDEX, WPARAM(Value), 0);
}

int32_t TCustomListBox::ItemHeight() {
  // A standard list reads the height the window worked out from its font; owner-drawn styles and
  // lists without a handle answer the stored value.
  if (HandleAllocated() && FStyle == TListBoxStyle::lbStandard) return int32_t(Perform(LB_GETITEMHEIGHT, 0, 0));
  return FItemHeight;
}

void TCustomListBox::SetItemHeight(int32_t Value) {
  if (Value <= 0 || FItemHeight == Value) return;
  FItemHeight = Value;
  // Owner-drawn lists get their item height from WM_MEASUREITEM when the window is created, so a
  // new height only takes effect through RecreateWnd; standard lists keep using their font height.
  if (FStyle != TListBoxStyle::lbStandard) RecreateWnd();
}

TRect TCustomListBox::ItemRect(int32_t Index) {
  HandleNeeded();
  TRect r{0, 0, 0, 0};
  const int32_t n = int32_t(Perform(LB_GETCOUNT, 0, 0));
  // Index 0 is accepted even when the list is empty, and then the native list gives the first
  // row's rectangle. A negative index gets LB_ERR from the native list and leaves r at zero.
  if (Index == 0 || Index < n) {
    Perform(LB_GETITEMRECT, WPARAM(Index), reinterpret_cast<LPARAM>(&r));
  } else if (Index == n) {
    // One past the end gives the rectangle below the last item: a last item spanning 34..51
    // becomes 51..68.
    Perform(LB_GETITEMRECT, WPARAM(Index - 1), reinterpret_cast<LPARAM>(&r));
    OffsetRect(r, 0, r.Height());
  }
  return r;
}

int32_t TCustomListBox::ItemAtPos(const TPoint& Pos, bool Existing) {
  HandleNeeded();
  const int32_t n = int32_t(Perform(LB_GETCOUNT, 0, 0));
  if (PtInRect(ClientRect(), Pos) && n > 0) {
    const LRESULT r = Perform(LB_ITEMFROMPOINT, 0, PointToLParam(Pos));
    // The native answer holds the index in the low word and an outside flag in the high word; only
    // a point on an actual item counts.
    if (HIWORD(uint32_t(r)) == 0) return int32_t(LOWORD(uint32_t(r)));
  }
  // With Existing false, a miss returns n, the position just after the last item.
  return Existing ? -1 : n;
}

void TCustomListBox::SetColumns(int32_t Value) {
  if (FColumns == Value) return;
  // Switching between zero and non-zero columns turns LBS_MULTICOLUMN on or off, which needs a new
  // window. A change between two non-zero counts only needs a new column width.
  if ((FColumns == 0) != (Value == 0)) {
    FColumns = Value;
    RecreateWnd();
    return;
  }
  FColumns = Value;
  if (HandleAllocated() && Value > 0) Perform(LB_SETCOLUMNWIDTH, WPARAM((Width() + Value - 3) / Value), 0);
}

void TCustomListBox::SetSorted(bool Value) {
  if (FSorted == Value) return;
  FSorted = Value;
  RecreateWnd();
}

void TCustomListBox::SetMultiSelect(bool Value) {
  if (FMultiSelect == Value) return;
  FMultiSelect = Value;
  RecreateWnd();
}

void TCustomListBox::SetExtendedSelect(bool Value) {
  if (FExtendedSelect == Value) return;
  FExtendedSelect = Value;
  RecreateWnd();
}

void TCustomListBox::SetStyle(TListBoxStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  RecreateWnd();
}

void TCustomListBox::SetIntegralHeight(bool Value) {
  if (FIntegralHeight == Value) return;
  FIntegralHeight = Value;
  RecreateWnd();
}

void TCustomListBox::SetScrollWidth(int32_t Value) {
  // Negative widths are stored as 0, which turns horizontal scrolling off.
  FScrollWidth = std::max<int32_t>(0, Value);
  if (HandleAllocated()) Perform(LB_SETHORIZONTALEXTENT, WPARAM(FScrollWidth), 0);
}

void TCustomListBox::SetTabWidth(int32_t Value) {
  if (FTabWidth == Value) return;
  FTabWidth = Value;
  RecreateWnd();
}

void TCustomListBox::DeleteString(int32_t Index) {
  HandleNeeded();
  if (Perform(LB_DELETESTRING, WPARAM(Index), 0) < 0) throw EListError("List index out of bounds (%d)", {Index});
}

void TCustomListBox::ResetContent() {
  HandleNeeded();
  Perform(LB_RESETCONTENT, 0, 0);
}

uintptr_t TCustomListBox::GetItemData(int32_t Index) {
  HandleNeeded();
  return uintptr_t(Perform(LB_GETITEMDATA, WPARAM(Index), 0));
}

void TCustomListBox::SetItemData(int32_t Index, uintptr_t AData) {
  HandleNeeded();
  Perform(LB_SETITEMDATA, WPARAM(Index), LPARAM(AData));
}

void TCustomListBox::KeyPress(char32_t& Key) {
  TWinControl::KeyPress(Key);
  if (!FAutoComplete || Key == 0) return;
  // Backspace removes the last UTF-8 character by stepping back over continuation bytes
  // (10xxxxxx). For the bytes n, C3, A9, position 2 is a continuation byte and position 1 is not,
  // so the filter becomes "n".
  if (Key == U'\b') {
    if (!FFilter.empty()) {
      size_t p = FFilter.size() - 1;
      while (p > 0 && (uint8_t(FFilter[p]) & 0xC0) == 0x80) --p;
      FFilter.resize(p);
    }
    // Backspace also restarts the typing timer and is consumed.
    FLastTime = GetTickCount64();
    Key = 0;
    return;
  }
  // Other control characters pass through unchanged.
  if (Key < 0x20) return;
  const uint64_t now = GetTickCount64();
  // A pause of 500 ms or more since the last key starts a new search prefix.
  if (now - FLastTime >= 500) FFilter.clear();
  FLastTime = now;
  AppendUTF8(FFilter, Key);
  // The search is a case-insensitive prefix match that starts from the first item.
  const LRESULT i = Perform(LB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(FFilter.c_str()));
  if (i >= 0) {
    if (FMultiSelect) {
      // In multi-select mode, everything is deselected and then the match is selected, because
      // SetItemIndex alone would only move the caret.
      Perform(LB_SETSEL, 0, -1);
      Perform(LB_SETSEL, 1, i);
    }
    SetItemIndex(int32_t(i));
    Click();
  }
  // The key is zeroed as consumed whether or not an item matched.
  Key = 0;
}

void TCustomListBox::DrawItem(int32_t Index, const TRect& Rect, TOwnerDrawState State) {
  // An assigned handler replaces the default drawing entirely.
  if (OnDrawItem) {
    FireEvent(OnDrawItem, this, Index, Rect, State);
    return;
  }
  FCanvas->FillRect(Rect);
  // The default drawing fills the rectangle and draws the text 2 pixels in, using the colors
  // Dispatch chose for the item's state.
  if (Index >= 0 && Index < Count()) FCanvas->TextOut(Rect.Left + 2, Rect.Top, FItems->Strings(Index));
}

// Dispatch calls this only for lbOwnerDrawVariable, once for each item.
void TCustomListBox::MeasureItem(int32_t Index, int32_t& Height) { FireEvent(OnMeasureItem, this, Index, Height); }

void TCustomListBox::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CN_COMMAND:
      // The notification code is in the high word of WParam.
      switch (HIWORD(Message.WParam)) {
        case LBN_SELCHANGE: Click(); break;
        case LBN_DBLCLK: DblClick(); break;
        default: break;
      }
      return;
    case CN_DRAWITEM: {
      auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(Message.LParam);
      TOwnerDrawState state = OwnerDrawStateFromBits(d->itemState);
      {
        // The draw handler may free the control, its canvas with it.
        TDCCanvasScope canvas(FCanvas.get(), d->hDC);
        FCanvas->SetFont(Font());
        FCanvas->Brush()->Assign(Brush());
        // Selection colors are set before drawing, so both the handler and the default drawing
        // pick them up.
        if (state.Contains(TOwnerDrawStateItem::odSelected)) {
          FCanvas->Brush()->SetColor(clHighlight);
          FCanvas->Font()->SetColor(clHighlightText);
        }
        // A negative itemID (no item, such as focus on an empty list) skips drawing. If the
        // control did not survive its handler, Forget stops the scope from touching the freed
        // canvas.
        if (int32_t(d->itemID) >= 0 && !Survives([&] { DrawItem(int32_t(d->itemID), d->rcItem, state); }))
          canvas.Forget();
      }
      // The focus rectangle uses only the native struct and its DC, so it is drawn even after the
      // control was freed.
      if (state.Contains(TOwnerDrawStateItem::odFocused)) DrawFocusRect(d->hDC, d->rcItem);
      Message.Result = 1;
      return;
    }
    case CN_MEASUREITEM: {
      auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(Message.LParam);
      // Fixed styles answer FItemHeight; the variable style lets MeasureItem adjust it for each
      // item. A zero or negative answer becomes 1.
      int32_t h = FItemHeight;
      if (FStyle == TListBoxStyle::lbOwnerDrawVariable) MeasureItem(int32_t(m->itemID), h);
      m->itemHeight = uint32_t(std::max<int32_t>(1, h));
      Message.Result = 1;
      return;
    }
    default: TWinControl::Dispatch(Message); return;
  }
}
