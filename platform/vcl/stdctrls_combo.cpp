// The framework's combo box over the native "ComboBox" class.
#include <algorithm>

#include "platform/gui/dcscope.h"
#include "platform/vcl/drawframe.h"
#include "platform/vcl/stdctrls.h"
#include "platform/rtl/scopeguard.h"

// Exposes the items of the native combo list as TStrings. Every call goes through Send, which
// calls HandleNeeded before performing the message, so touching the items creates the window if
// needed.
class TComboBoxStrings : public TStrings {
 public:
  explicit TComboBoxStrings(TCustomComboBox* Combo) : FCombo(Combo) {}
  const char* ClassName() const override { return "TComboBoxStrings"; }

  int32_t Add(const String& S) override {
    // CB_ADDSTRING returns a negative code on failure and otherwise the new item's index, which
    // under CBS_SORT may not be the last position.
    const LRESULT r = Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(S.c_str()));
    if (r < 0) throw EOutOfResources("Insufficient memory for combo box");
    return int32_t(r);
  }
  void Insert(int32_t Index, const String& S) override {
    if (Send(CB_INSERTSTRING, WPARAM(Index), reinterpret_cast<LPARAM>(S.c_str())) < 0)
      Error("List index out of bounds (%d)", Index);
  }
  void PutObject(int32_t Index, void* AObject) override {
    if (Send(CB_SETITEMDATA, WPARAM(Index), reinterpret_cast<LPARAM>(AObject)) < 0)
      Error("List index out of bounds (%d)", Index);
  }
  void Delete(int32_t Index) override {
    if (Send(CB_DELETESTRING, WPARAM(Index), 0) < 0) Error("List index out of bounds (%d)", Index);
  }
  void Clear() override { Send(CB_RESETCONTENT, 0, 0); }
  int32_t IndexOf(const String& S) const override {
    // A start index of -1 searches the whole list; a miss returns -1.
    return int32_t(Send(CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(S.c_str())));
  }

 protected:
  String Get(int32_t Index) const override {
    // The length is read first, the buffer gets one extra byte for the terminating null, and the
    // string is trimmed back; for "abc" len is 3, the buffer holds 4, the result 3.
    const LRESULT len = Send(CB_GETLBTEXTLEN, WPARAM(Index), 0);
    if (len < 0) Error("List index out of bounds (%d)", Index);
    String s(size_t(len) + 1, '\0');
    Send(CB_GETLBTEXT, WPARAM(Index), reinterpret_cast<LPARAM>(s.data()));
    s.resize(size_t(len));
    return s;
  }
  int32_t GetCount() const override { return int32_t(Send(CB_GETCOUNT, 0, 0)); }
  void* GetObject(int32_t Index) const override {
    const LRESULT r = Send(CB_GETITEMDATA, WPARAM(Index), 0);
    // An index outside 0 to Count - 1 raises the list error instead of returning the fetched data.
    if (Index < 0 || Index >= GetCount()) Error("List index out of bounds (%d)", Index);
    return reinterpret_cast<void*>(r);
  }
  void SetUpdateState(bool Updating) override {
    // While updating, redraw is turned off; when the update ends it is turned back on and Refresh
    // repaints once.
    Send(WM_SETREDRAW, Updating ? 0 : 1, 0);
    if (!Updating) FCombo->Refresh();
  }

 private:
  LRESULT Send(uint32_t Msg, WPARAM W, LPARAM L) const {
    FCombo->HandleNeeded();
    return FCombo->Perform(Msg, W, L);
  }
  TCustomComboBox* FCombo;
};

// Defaults: 145 by 21 pixels, a tab stop and a window-coloured background. The items view and the
// canvas used for owner drawing are both bound to this control.
TCustomComboBox::TCustomComboBox(TComponent* AOwner) : TWinControl(AOwner) {
  SetControlStyle(TControlStyle{TControlStyleItem::csSetCaption, TControlStyleItem::csDoubleClicks});
  SetBounds(0, 0, 145, 21);
  SetTabStop(true);
  FColor = clWindow;
  FParentColor = false;
  Brush()->SetColor(clWindow);
  FItems = std::make_unique<TComboBoxStrings>(this);
  FCanvas = std::make_unique<TControlCanvas>();
  FCanvas->SetControl(this);
}

TCustomComboBox::~TCustomComboBox() { FCanvas->FreeHandle(); }

// CBS_HASSTRINGS is always set, so the native list keeps the item text even for owner-draw styles;
// both owner-draw styles are built as drop-down lists. These flags are read only here, so changing
// style or sorting recreates the window.
void TCustomComboBox::CreateParams(TCreateParams& Params) {
  RegisterStdControlClasses();
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, "ComboBox");
  Params.Style |= CBS_HASSTRINGS | CBS_AUTOHSCROLL;
  switch (FStyle) {
    case TComboBoxStyle::csDropDown: Params.Style |= CBS_DROPDOWN; break;
    case TComboBoxStyle::csSimple: Params.Style |= CBS_SIMPLE; break;
    case TComboBoxStyle::csDropDownList: Params.Style |= CBS_DROPDOWNLIST; break;
    case TComboBoxStyle::csOwnerDrawFixed: Params.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED; break;
    case TComboBoxStyle::csOwnerDrawVariable: Params.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE; break;
  }
  if (FSorted) Params.Style |= CBS_SORT;
}

// Finds the edit child by its control id; returns null when there is no window or the style has no
// edit part.
HWND TCustomComboBox::EditHandle() {
  if (!HandleAllocated()) return nullptr;
  for (HWND c = GetWindow(Handle(), GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
    if (GetWindowLong(c, GWL_ID) == kComboEditId) return c;
  return nullptr;
}

// The text is copied before the base class creates the window.
void TCustomComboBox::CreateWnd() {
  const String text = FText;
  TWinControl::CreateWnd();
  Perform(CB_SETMINVISIBLE, WPARAM(FDropDownCount), 0);
  if (FMaxLength > 0) Perform(CB_LIMITTEXT, WPARAM(FMaxLength), 0);
  // The edit child is made by the native combo, so the case style is added to its style
  // afterwards.
  if (HWND e = EditHandle(); e != nullptr && FCharCase != TEditCharCase::ecNormal)
    SetWindowLong(
        e, GWL_STYLE,
        GetWindowLong(e, GWL_STYLE) | (FCharCase == TEditCharCase::ecUpperCase ? ES_UPPERCASE : ES_LOWERCASE));
  // Restores the items, their data and the selection saved by DestroyWnd; swapping FSaved into a
  // local leaves it empty.
  if (FHasSaved) {
    FHasSaved = false;
    std::vector<TSavedItem> saved;
    saved.swap(FSaved);
    for (const TSavedItem& item : saved) {
      const LRESULT i = Perform(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.Text.c_str()));
      if (i >= 0) Perform(CB_SETITEMDATA, WPARAM(i), LPARAM(item.Data));
    }
    Perform(CB_SETCURSEL, WPARAM(FSavedIndex), 0);
  }
  // The stored text is written back only when no item is selected.
  if (FSavedIndex < 0 && !text.empty()) Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Before the base class destroys the window, every item's text and data and the current selection
// are saved for CreateWnd to restore, and the canvas releases its DC.
void TCustomComboBox::DestroyWnd() {
  const int32_t n = int32_t(Perform(CB_GETCOUNT, 0, 0));
  FSaved.clear();
  for (int32_t i = 0; i < n; ++i)
    FSaved.push_back(TSavedItem{FItems->Strings(i), uintptr_t(Perform(CB_GETITEMDATA, WPARAM(i), 0))});
  FSavedIndex = int32_t(Perform(CB_GETCURSEL, 0, 0));
  FHasSaved = true;
  FCanvas->FreeHandle();
  TWinControl::DestroyWnd();
}

int32_t TCustomComboBox::ItemIndex() {
  HandleNeeded();
  return int32_t(Perform(CB_GETCURSEL, 0, 0));
}

void TCustomComboBox::SetItemIndex(int32_t Value) {
  HandleNeeded();
  Perform(CB_SETCURSEL, WPARAM(Value), 0);
}

void TCustomComboBox::SetStyle(TComboBoxStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  RecreateWnd();
}

// Values below 1 become 1, so 0 gives a drop-down count of 1.
void TCustomComboBox::SetDropDownCount(int32_t Value) {
  FDropDownCount = std::max<int32_t>(1, Value);
  if (HandleAllocated()) Perform(CB_SETMINVISIBLE, WPARAM(FDropDownCount), 0);
}

bool TCustomComboBox::DroppedDown() { return HandleAllocated() && Perform(CB_GETDROPPEDSTATE, 0, 0) != 0; }
void TCustomComboBox::SetDroppedDown(bool Value) { Perform(CB_SHOWDROPDOWN, Value ? 1 : 0, 0); }

void TCustomComboBox::SetSorted(bool Value) {
  if (FSorted == Value) return;
  FSorted = Value;
  RecreateWnd();
}

void TCustomComboBox::SetCharCase(TEditCharCase Value) {
  if (FCharCase == Value) return;
  FCharCase = Value;
  RecreateWnd();
}

void TCustomComboBox::SetMaxLength(int32_t Value) {
  FMaxLength = std::max<int32_t>(0, Value);
  if (HandleAllocated()) Perform(CB_LIMITTEXT, WPARAM(FMaxLength), 0);
}

// Only the owner-draw styles use FItemHeight when items are measured, so only they are recreated.
void TCustomComboBox::SetItemHeight(int32_t Value) {
  if (Value <= 0 || FItemHeight == Value) return;
  FItemHeight = Value;
  if (FStyle == TComboBoxStyle::csOwnerDrawFixed || FStyle == TComboBoxStyle::csOwnerDrawVariable) RecreateWnd();
}

// CB_GETEDITSEL fills the start and end positions; SelLength is end minus start, so 2 and 5 give
// 3.
int32_t TCustomComboBox::SelStart() {
  int32_t a = 0, b = 0;
  Perform(CB_GETEDITSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  return a;
}

void TCustomComboBox::SetSelStart(int32_t Value) {
  // Passing Value as both ends collapses the selection to a caret at Value.
  if (HWND e = EditHandle()) SendMessage(e, EM_SETSEL, WPARAM(Value), Value);
}

int32_t TCustomComboBox::SelLength() {
  int32_t a = 0, b = 0;
  Perform(CB_GETEDITSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  return b - a;
}

// The start is kept and the end set to start + Value.
void TCustomComboBox::SetSelLength(int32_t Value) {
  const int32_t start = SelStart();
  if (HWND e = EditHandle()) SendMessage(e, EM_SETSEL, WPARAM(start), start + Value);
}

String TCustomComboBox::SelText() { return Text().substr(size_t(SelStart()), size_t(SelLength())); }

void TCustomComboBox::SetSelText(const String& Value) {
  if (HWND e = EditHandle()) SendMessage(e, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(Value.c_str()));
}

void TCustomComboBox::Change() { FireEvent(OnChange, this); }

// Without an OnSelect handler a selection fires OnChange instead.
void TCustomComboBox::Select() {
  if (OnSelect)
    FireEvent(OnSelect, this);
  else
    Change();
}

void TCustomComboBox::DropDown() { FireEvent(OnDropDown, this); }

void TCustomComboBox::CloseUp() { FireEvent(OnCloseUp, this); }

// With no handler the row is filled, then the item's text is drawn 2 pixels in; an index outside
// the list is only filled.
void TCustomComboBox::DrawItem(int32_t Index, const TRect& Rect, TOwnerDrawState State) {
  if (OnDrawItem) {
    FireEvent(OnDrawItem, this, Index, Rect, State);
    return;
  }
  FCanvas->FillRect(Rect);
  if (Index >= 0 && Index < FItems->Count()) FCanvas->TextOut(Rect.Left + 2, Rect.Top, FItems->Strings(Index));
}

void TCustomComboBox::MeasureItem(int32_t Index, int32_t& Height) { FireEvent(OnMeasureItem, this, Index, Height); }

void TCustomComboBox::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    // A selection copies the item's text into the edit part if there is one, then calls Click. The
    // reference lets Select be skipped if Click destroyed the control.
    case CN_COMMAND: {
      TComponentRef<TCustomComboBox> self(this);
      switch (HIWORD(Message.WParam)) {
        case CBN_SELCHANGE: {
          const int32_t i = int32_t(Perform(CB_GETCURSEL, 0, 0));
          if (i >= 0 && EditHandle() != nullptr) SetText(FItems->Strings(i));
          Click();
          if (self) Select();
          break;
        }
        case CBN_EDITCHANGE: Change(); break;
        case CBN_DROPDOWN: DropDown(); break;
        case CBN_CLOSEUP: CloseUp(); break;
        default: break;
      }
      return;
    }
    case CN_DRAWITEM: {
      auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(Message.LParam);
      TOwnerDrawState state = OwnerDrawStateFromBits(d->itemState);
      {
        // The draw handler may free the control, its canvas with it.
        TDCCanvasScope canvas(FCanvas.get(), d->hDC);
        FCanvas->SetFont(Font());
        FCanvas->Brush()->Assign(Brush());
        if (state.Contains(TOwnerDrawStateItem::odSelected)) {
          FCanvas->Brush()->SetColor(clHighlight);
          FCanvas->Font()->SetColor(clHighlightText);
        }
        if (!Survives([&] { DrawItem(int32_t(d->itemID), d->rcItem, state); })) canvas.Forget();
      }
      if (state.Contains(TOwnerDrawStateItem::odFocused)) DrawFocusRect(d->hDC, d->rcItem);
      Message.Result = 1;
      return;
    }
    case CN_MEASUREITEM: {
      auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(Message.LParam);
      // Rows start at FItemHeight; only the variable owner-draw style asks MeasureItem, and only
      // for non-negative item ids. Results below 1 become 1.
      int32_t h = FItemHeight;
      if (FStyle == TComboBoxStyle::csOwnerDrawVariable && int32_t(m->itemID) >= 0) MeasureItem(int32_t(m->itemID), h);
      m->itemHeight = uint32_t(std::max<int32_t>(1, h));
      Message.Result = 1;
      return;
    }
    default: TWinControl::Dispatch(Message); return;
  }
}
