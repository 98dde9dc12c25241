// The shell list with the user and other programs: verbs, keys, the shell
// menu, in-place renaming, check boxes, and drag and drop both ways.
#include <optional>
#include <vector>

#include "platform/gui/win_clipboard.h"
#include "platform/gui/win_scrollbars.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/files.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls_native.h"
#include "shell/shellbrowser_internal.h"
#include "shell/shelllist.h"

namespace {

// AutoScroll compares tick counts in milliseconds against this, so a drag held at an edge scrolls
// at most one line per 100 ms; kScrollZone is the band in pixels at the top and bottom of the
// client area where scrolling starts.
constexpr uint64_t kScrollInterval = 100;
constexpr int32_t kScrollZone = 20;
// BeginDragOut masks the shell's SFGAO_CAN* attributes with this; those flags have the same values
// as the matching DROPEFFECT ones, so the result can be offered to DoDragDrop as is.
constexpr uint32_t kDropEffects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;

// Verbs are matched without regard to case, so "Paste" and "paste" run the same branch.
bool IsVerb(const String& Verb, const char* Name) { return SameText(Verb, Name); }

}  // namespace

// ---- Operations ------------------------------------------------------------------------------

void TZavShellList::DoOperation(int32_t Operation, std::unique_ptr<TStringList> Files, const String& Destination) {
  // The handler may destroy the list; self turns null then, and nothing after the call touches a
  // member. The selection is removed before the handler hears of the operation. A null or empty
  // file list reports nothing but still lets the link refresh the other lists.
  TComponentRef<TZavShellList> self(this);
  if ((Operation & ZavOperationRemovesSelection) != 0) DeleteSelectedItems();
  if (Files && Files->Count() > 0 && OnOperation) {
    // The handler is called through a local copy, so the call does not run from the member that
    // the handler itself may replace.
    const TOnOperation handler = OnOperation;
    handler(this, Operation, Files.get(), Destination);
    if (!self) return;
  }
  if ((Operation & ZavOperationChangesFolders) != 0 && FShellLink != nullptr) FShellLink->RefreshOthers(this);
}

// The thumbnail thread holds copies of the records' lists; it stops all
// the same, so that no picture arrives for an item in the middle of going.
void TZavShellList::DeleteSelectedItems() {
  // Items are deleted from the last to the first, so a deletion never shifts an index the loop has
  // yet to visit; the update scope ends before the thread starts again.
  StopThumbnailThread();
  {
    auto endUpdate = UpdateScope(Items());
    for (int32_t i = Items()->Count() - 1; i >= 0; --i)
      if (Items()->Item(i)->Selected()) Items()->Item(i)->Delete();
  }
  if (FThumbnails) StartThumbnailThread();
}

// ---- Verbs ---------------------------------------------------------------------------------------

void TZavShellList::SetBrowserRename() {
  // A read-only list gives the browser no rename handler, so the shell's Rename verb opens no
  // in-place edit there.
  if (ReadOnly())
    FBrowser->OnRename = nullptr;
  else
    FBrowser->OnRename = [this](TObject*) { EditSelectedCaption(); };
}

// Asked to rename an object that lies in a folder taking no changes, the
// list says why instead of opening no edit without a word.
void TZavShellList::EditSelectedCaption() {
  // EditCaption returning true means the edit opened and there is nothing to tell; the parent item
  // is never renamed, and an empty reason keeps the list silent.
  TListItem* item = Selected();
  if (item == nullptr || item->EditCaption()) return;
  TZavShellListItem* data = Record(item);
  if (data == nullptr || data->IsParentItem) return;
  const String why = RenameImpossibleText(GetItemPath(item));
  if (!why.empty()) TellRenameRefused(this, OnRenameRefused, why);
}

// Paths come in the list's order of selected items; the parent item has no path and is skipped.
std::unique_ptr<TStringList> TZavShellList::SelectedPaths() {
  auto paths = std::make_unique<TStringList>();
  for (TListItem* item = GetNextItem(nullptr, LVNI_SELECTED); item != nullptr;
       item = GetNextItem(item, LVNI_SELECTED)) {
    TZavShellListItem* data = Record(item);
    if (data != nullptr && !data->IsParentItem) paths->Add(GetItemPath(item));
  }
  return paths;
}

// Each selected item is made the browser's current object in turn, so afterwards the current
// object is the last one selected. False means only the parent item, or nothing, was selected, and
// no verb should run.
bool TZavShellList::FillMultiObjects() {
  FBrowser->MultiObjects()->Clear();
  for (TListItem* item = GetNextItem(nullptr, LVNI_SELECTED); item != nullptr;
       item = GetNextItem(item, LVNI_SELECTED)) {
    TZavShellListItem* data = Record(item);
    if (data == nullptr || data->IsParentItem) continue;
    FBrowser->SetCurrentIDList(data->IDList);
    FBrowser->MultiObjects()->Add(FBrowser->GetObjectName());
  }
  return FBrowser->MultiObjects()->Count() > 0;
}

// The parent item alone takes only the default verb (it goes up); any other verb does nothing, yet
// true is returned as if it ran.
bool TZavShellList::ExecuteVerb(const String& Verb) {
  TListItem* selected = Selected();
  if (selected == nullptr) return false;
  TZavShellListItem* data = Record(selected);
  if (SelCount() == 1 && data != nullptr && data->IsParentItem) {
    if (AnsiUpperCase(Verb) == "DEFAULT") GoUp();
    return true;
  }
  SetBrowserRename();
  // The files reported and the shell's paste are one read of the clipboard.
  std::optional<TClipboardReadHold> hold;
  // The file lists are taken before the verb, because a delete removes the items and a paste may
  // change the clipboard.
  std::unique_ptr<TStringList> files;
  if (IsVerb(Verb, "paste")) {
    hold.emplace();
    files = ClipboardFileList();
  }
  if (IsVerb(Verb, "delete")) files = SelectedPaths();
  TComponentRef<TZavShellList> self(this);
  bool ran = false;
  if (SelCount() == 1 && data != nullptr) {
    FBrowser->SetCurrentIDList(data->IDList);
    if (IsVerb(Verb, "default") || IsVerb(Verb, "open")) {
      // A folder or a link to one is entered and reported as run, without AfterVerb; anything else
      // falls through to the shell's own open.
      if (OpenSelected()) return true;
    }
    ran = FBrowser->ExecuteVerb(Verb);
  } else {
    ran = FillMultiObjects() && FBrowser->ExecuteVerb(Verb);
  }
  // The verb may run a message loop that frees the list; then only the result is returned.
  if (!self) return ran;
  if (ran) AfterVerb(Verb, std::move(files), GetPath());
  return ran;
}

// A folder, or a link to one, is entered; false for anything else.
bool TZavShellList::OpenSelected() {
  // An empty ResolveLink means the object is no link. A link is followed only when its target is
  // an existing directory; a link to a file returns false, and the shell opens it.
  const String target = FBrowser->ResolveLink();
  if (target.empty() && FBrowser->IsFolder()) {
    if (!FBrowser->EnterFolder()) return false;
    TellLinkFolder();
    Populate();
    return true;
  }
  if (target.empty() || !DirectoryExists(target)) return false;
  FBrowser->SetFolder(target);
  Populate();
  TellLinkFolder();
  return true;
}

// Delete reports the paths taken before the verb with no destination and then asks for a refresh
// soon; paste reports the clipboard's files into Destination with the code PasteOperation picks;
// cut only dims the items and reports nothing.
void TZavShellList::AfterVerb(const String& Verb, std::unique_ptr<TStringList> Files, const String& Destination) {
  if (IsVerb(Verb, "delete")) {
    TComponentRef<TZavShellList> self(this);
    DoOperation(ZavOperationDelete, std::move(Files), String());
    if (self) RefreshSoon();
  } else if (IsVerb(Verb, "paste")) {
    const int32_t code = PasteOperation(Files.get());
    DoOperation(code, std::move(Files), Destination);
  } else if (IsVerb(Verb, "cut")) {
    CutSelected();
  }
}

void TZavShellList::CutSelected() {
  for (TListItem* item = GetNextItem(nullptr, LVNI_SELECTED); item != nullptr; item = GetNextItem(item, LVNI_SELECTED))
    item->SetCut(true);
}

// The browser is set to the list's folder and then goes up one level, so its current object is
// that folder as an item of its parent and the verb acts on the folder. Shell errors return false
// with nothing reported.
bool TZavShellList::PasteToFolder(const String& Verb) {
  // The hold covers both the read of the file list and the shell's paste, so both see the same
  // clipboard content.
  TClipboardReadHold hold;
  std::unique_ptr<TStringList> files;
  if (IsVerb(Verb, "paste")) files = ClipboardFileList();
  bool ran = false;
  {
    // The folder as the object of its parent: the verb acts on the folder.
    TShellBrowser browser(nullptr);
    browser.SetShowErrorMessages(false);
    TOwnedIDList folder = Own(FBrowser->GetFolderIDList());
    try {
      browser.SetFolderIDList(folder.get());
      browser.GoUp();
      TComponentRef<TZavShellList> self(this);
      ran = browser.ExecuteVerb(Verb);
      if (!self) return ran;
    } catch (const EShellBrowserError&) {
      return false;
    }
  }
  TComponentRef<TZavShellList> self(this);
  if (ran && IsVerb(Verb, "paste")) {
    const int32_t code = PasteOperation(files.get());
    DoOperation(code, std::move(files), GetPath());
  }
  // A refresh is asked for whether or not the verb ran, as long as the list still exists.
  if (self) RefreshSoon();
  return ran;
}

// Verb is cleared first, so a caller sees an empty verb when nothing selectable was under the
// menu. Paths and clipboard files are read before the menu, whose verb may change both.
void TZavShellList::ShowShellMenu(const TPoint& Point, String& Verb) {
  Verb.clear();
  if (!FillMultiObjects()) return;
  SetBrowserRename();
  // The menu's Paste, offered or not, and its paste read the clipboard once.
  TClipboardReadHold hold;
  std::unique_ptr<TStringList> clipboard = ClipboardFileList();
  std::unique_ptr<TStringList> paths = SelectedPaths();
  TListItem* selected = Selected();
  const String caption = selected != nullptr ? selected->Caption() : String();
  FBrowser->SetReadOnly(ReadOnly());
  TComponentRef<TZavShellList> self(this);
  FBrowser->PopupShellMenu(Point, PopupMenu(), Verb);
  if (!self) return;
  if (IsVerb(Verb, "delete"))
    DoOperation(ZavOperationDelete, std::move(paths), String());
  else if (IsVerb(Verb, "paste"))
    DoOperation(PasteOperation(clipboard.get()), std::move(clipboard), GetPath() + caption);
  else if (IsVerb(Verb, "cut"))
    CutSelected();
}

// The menu opened by key appears at the bottom right of the selected item's selection bounds, in
// screen coordinates; with no selection it is placed at screen point (1, 1).
TPoint TZavShellList::KeyboardPopupPoint() {
  TListItem* item = Selected();
  if (item == nullptr) return TPoint{1, 1};
  const TRect r = item->DisplayRect(TDisplayCode::drSelectBounds);
  return ClientToScreen(TPoint{r.Right, r.Bottom});
}

// An lParam of (-1, -1) marks a menu asked for by key (Shift+F10 or the menu key), so the selected
// item and KeyboardPopupPoint replace the mouse position. Result 1 tells the window the message
// was handled.
void TZavShellList::ContextMenu(TMessage& Message) {
  Message.Result = 1;
  TPoint point = LParamToPoint(Message.LParam);
  TListItem* item = nullptr;
  if (point.X == -1 && point.Y == -1) {
    item = Selected();
    point = KeyboardPopupPoint();
  } else {
    const TPoint client = ScreenToClient(point);
    item = GetItemAt(client.X, client.Y);
  }
  if (item == nullptr) {
    if (FBackgroundPopupMenu != nullptr) FBackgroundPopupMenu->Popup(point.X, point.Y);
    return;
  }
  if (FShellContextMenu) {
    String verb;
    ShowShellMenu(point, verb);
    return;
  }
  // Only when the shell menu is off does the default list view handling see the message; Result is
  // reset so the base code can set it, then marked handled again.
  Message.Result = 0;
  TCustomListView::Dispatch(Message);
  Message.Result = 1;
}

// ---- Keys and mouse --------------------------------------------------------------------------------

void TZavShellList::KeyDown(uint16_t& Key, TShiftState Shift) {
  // While a caption is being edited, every key belongs to the edit.
  if (IsEditing()) {
    TCustomListView::KeyDown(Key, Shift);
    return;
  }
  // Every handler and verb below may free the list; each later step checks self first.
  TComponentRef<TZavShellList> self(this);
  const bool ctrl = Shift.Contains(ssCtrl);
  bool consumed = false;
  switch (Key) {
    case VK_RETURN:
      if (Shift.Contains(ssAlt)) {
        ExecuteVerb("properties");
        consumed = true;
      }
      break;
    case VK_DELETE:
      // A read-only list ignores Delete entirely: neither event fires and no verb runs.
      if (ReadOnly()) break;
      if (OnBeforeDelete) OnBeforeDelete(this);
      if (self) ExecuteVerb("delete");
      if (self && OnAfterDelete) OnAfterDelete(this);
      break;
    case 'A':
      if (!ctrl) break;
      for (int32_t i = 0; i < Items()->Count(); ++i) Items()->Item(i)->SetSelected(true);
      consumed = true;
      break;
    case 'C':
      if (!ctrl) break;
      ExecuteVerb("copy");
      consumed = true;
      break;
    case 'V':
      if (!ctrl) break;
      consumed = true;
      // Ctrl+V is consumed even on a read-only list, so the base control never sees it; on a
      // writable list the paste goes into the list's own folder, framed by the same before and
      // after events as Delete.
      if (ReadOnly()) break;
      if (OnBeforeDelete) OnBeforeDelete(this);
      if (self) PasteToFolder("paste");
      if (self && OnAfterDelete) OnAfterDelete(this);
      break;
    case 'X':
      if (!ctrl) break;
      consumed = true;
      if (!ReadOnly()) ExecuteVerb("cut");
      break;
    case VK_F2:
      if (Selected() != nullptr) ExecuteVerb("rename");
      break;
    case VK_F5:
      Populate();
      if (self && FShellLink != nullptr) FShellLink->RepopulateOthers(this);
      break;
    default: break;
  }
  if (!self) return;
  // A consumed key is cleared so the base KeyDown does no default action for it.
  if (consumed) Key = 0;
  TCustomListView::KeyDown(Key, Shift);
}

// Backspace and Enter are cleared before acting, so the base control never handles them as well;
// during an edit they reach the edit unchanged.
void TZavShellList::KeyPress(char32_t& Key) {
  if (!IsEditing()) {
    if (Key == VK_BACK) {
      Key = 0;
      GoUp();
      return;
    }
    if (Key == VK_RETURN) {
      Key = 0;
      ExecuteVerb("default");
      return;
    }
  }
  TCustomListView::KeyPress(Key);
}

// A user's OnDblClick replaces the default verb only when the list has an owner.
void TZavShellList::DblClick() {
  if (OnDblClick && Owner() != nullptr) {
    TCustomListView::DblClick();
    return;
  }
  ExecuteVerb("default");
}

// The base handler runs first so the selection follows the click. Check boxes act only on a single
// left click, and only with a shell link, since the link holds the selection.
void TZavShellList::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TComponentRef<TZavShellList> self(this);
  TCustomListView::MouseDown(Button, Shift, X, Y);
  if (!self || Button != TMouseButton::mbLeft || Shift.Contains(ssDouble)) return;
  if (FShellLink == nullptr || !Checkboxes()) return;
  TListItem* item = GetItemAt(X, Y);
  if (item != nullptr && InCheckZone(item, X, Y)) ToggleCheck(item);
}

// The zone is left of the icon and within one state image height of its bottom. Example: icon Left
// 40, Bottom 80, image height 16: (30, 70) is in it, (30, 60) is not; in icon view the left limit
// moves to 46.
bool TZavShellList::InCheckZone(TListItem* Item, int32_t X, int32_t Y) {
  TZavShellListItem* data = Record(Item);
  if (data == nullptr || data->IDList == nullptr || StateImages() == nullptr) return false;
  TRect icon = Item->DisplayRect(TDisplayCode::drIcon);
  if (ViewStyle() == TViewStyle::vsIcon) icon.Left += 6;
  return X < icon.Left && Y >= icon.Bottom - StateImages()->Height();
}

// The item's absolute ID list is checked against the link's selection. A checked item is removed;
// otherwise the item is added, and the highest ancestor whose content is now fully checked, if
// any, is added as well.
void TZavShellList::ToggleCheck(TListItem* Item) {
  THourglass hourglass;
  TZavSelectionList* selection = FShellLink->Selection();
  FBrowser->SetCurrentIDList(Record(Item)->IDList);
  TOwnedIDList absolute = Own(CopyIDList(FBrowser->GetAbsoluteIDList()));
  bool viaAncestor = false;
  if (selection->GetStateOfIDList(absolute.get(), viaAncestor) == ZavCheckChecked) {
    selection->RemoveIDList(absolute.get());
  } else {
    selection->AddIDList(absolute.get());
    TOwnedIDList highest = Own(selection->GetFullyCheckedAncestor(absolute.get()));
    if (highest) selection->AddIDList(highest.get());
  }
  TComponentRef<TZavShellList> self(this);
  // The redraw shows the new states here, then the link tells the other windows.
  Refresh();
  if (self && FShellLink != nullptr) FShellLink->RefreshOthers(this);
}

void TZavShellList::SetCheckboxes(bool Value) {
  // Only a state image list of the list's own type is freed; it is unhooked before deletion so the
  // control never draws from freed memory, and any other list is just dropped.
  if (!Value) {
    if (auto* own = dynamic_cast<TZavSelectionStateImageList*>(StateImages())) {
      SetStateImages(nullptr);
      delete own;
    }
    SetStateImages(nullptr);
  } else if (StateImages() == nullptr && !ComponentState().Contains(TComponentStateItem::csDesigning)) {
    SetStateImages(new TZavSelectionStateImageList(this));
  }
  TCustomListView::SetCheckboxes(Value);
  // A full populate makes every item's state index match the new setting.
  Populate();
}

// ---- Renaming ----------------------------------------------------------------------------------------

bool TZavShellList::CanEdit(TListItem* Item) {
  // Beyond the base rule, only items with an ID list that the shell allows renaming may be edited.
  if (!TCustomListView::CanEdit(Item)) return false;
  TZavShellListItem* data = Record(Item);
  if (data == nullptr || data->IDList == nullptr) return false;
  FBrowser->SetCurrentIDList(data->IDList);
  return FBrowser->CanRename();
}

// A null pszText means the edit was cancelled, and nothing happens. The old path is recorded
// before the rename, for the report.
void TZavShellList::Edit(const LVITEM& Item) {
  TListItem* item = ItemOf(Item.lParam);
  TZavShellListItem* data = Record(item);
  if (data == nullptr || data->IDList == nullptr || Item.pszText == nullptr) return;
  FBrowser->SetCurrentIDList(data->IDList);
  const String oldName = FBrowser->GetObjectName();
  auto oldPath = std::make_unique<TStringList>();
  oldPath->Add(GetPath() + oldName);
  String name = Item.pszText;
  const HRESULT result = FBrowser->Rename(name);
  // Refused: the item keeps its caption and its list, and the user is told.
  if (FAILED(result)) return RefuseName(item, Item.pszText, result);
  // An unchanged object name means nothing was renamed, so nothing changes and nothing is
  // reported.
  if (FBrowser->GetObjectName() == oldName) return;
  item->SetCaption(name);
  // The thumbnail thread holds copies of the ID lists, so it stops before the old list is freed
  // and replaced by the renamed object's.
  StopThumbnailThread();
  FreeIDList(data->IDList);
  data->IDList = FBrowser->GetCurrentIDList();
  TComponentRef<TZavShellList> self(this);
  // The icon view fills again; the report view keeps its items and only redraws this one's text,
  // then restarts the thumbnails.
  if (ViewStyle() == TViewStyle::vsIcon) {
    Populate();
  } else {
    Change(item, LVIF_TEXT);
    if (self && FThumbnails) StartThumbnailThread();
  }
  if (self) DoOperation(ZavOperationRename, std::move(oldPath), name);
}

// The user is told once the refused edit has gone and whatever ended it
// (a key, a press on another control) is over; then the edit opens again
// where another name may do, else the next key (Escape) is the window's.
void TZavShellList::RefuseName(TListItem* Item, const String& Name, HRESULT Result) {
  // Posting needs a window handle, and a list being destroyed shows no message. A second refusal
  // before EditAgain runs replaces the first.
  if (FDestroying || !HandleAllocated()) return;
  FEditAgainItem = Item;
  FEditAgainText = Name;
  FEditAgainWhy = RenameRefusalText(Item->Caption(), Name, Result, GetItemPath(Item));
  FEditAgainOpens = AnotherNameMayDo(Result);
  // The message lets the failed edit end fully before the user is told and the edit reopens.
  PostMessage(Handle(), ZSL_EDITAGAIN, 0, 0);
}

// The pending item is cleared before the edit reopens, so a refusal of the reopened edit can store
// a new one.
void TZavShellList::EditAgain() {
  if (FEditAgainItem == nullptr) return;
  TComponentRef<TZavShellList> self(this);
  TellRenameRefused(this, OnRenameRefused, FEditAgainWhy);
  if (!self) return;
  TListItem* item = FEditAgainItem;
  FEditAgainItem = nullptr;
  if (item == nullptr || !FEditAgainOpens || !Showing() || IsEditing()) return;
  SetSelected(item);
  if (!item->EditCaption()) return;
  // The typed text goes back into the edit control, and EM_SETSEL from 0 to -1 selects all of it,
  // so the next typing replaces it.
  if (const auto edit = reinterpret_cast<HWND>(Perform(LVM_GETEDITCONTROL, 0, 0))) {
    SetWindowText(edit, FEditAgainText.c_str());
    SendMessage(edit, EM_SETSEL, 0, -1);
  }
}

// ---- Drag out ----------------------------------------------------------------------------------------------

void TZavShellList::SetOleDragDrop(bool Value) {
  // The flag is kept even at design time or without a handle. Revoking first keeps the window from
  // being registered twice; a failed registration leaves the flag false.
  FOleDragDrop = Value;
  if (ComponentState().Contains(TComponentStateItem::csDesigning) || !HandleAllocated()) return;
  RevokeDragDrop(WindowHandle());
  if (Value && !RegisterShellDropTarget(WindowHandle(), this, this)) FOleDragDrop = false;
}

// A fresh source for the button that started the drag answers, so the answer follows FDragButton:
// in a right drag, pressing the left button cancels.
HRESULT TZavShellList::QueryContinueDrag(bool EscapePressed, uint32_t KeyState) {
  auto* source = new TShellDropSource(FDragButton);
  const HRESULT hr = source->QueryContinueDrag(EscapePressed, KeyState);
  source->Release();
  return hr;
}

// Only real items with an ID list are dragged. GetAttributesOf narrows allowed to the operations
// all of them permit.
void TZavShellList::BeginDragOut(NMLISTVIEW*, bool Right) {
  if (!FOleDragDrop || Selected() == nullptr || FBrowser->ShellFolder() == nullptr) return;
  std::vector<PCUITEMID_CHILD> lists;
  for (TListItem* item = GetNextItem(nullptr, LVNI_SELECTED); item != nullptr; item = GetNextItem(item, LVNI_SELECTED))
    if (TZavShellListItem* data = Record(item); data != nullptr && !data->IsParentItem && data->IDList != nullptr)
      lists.push_back(data->IDList);
  if (lists.empty()) return;
  IShellFolder* folder = FBrowser->ShellFolder();
  SFGAOF allowed = SFGAO_CANCOPY | SFGAO_CANMOVE | SFGAO_CANLINK;
  if (FAILED(folder->GetAttributesOf(uint32_t(lists.size()), lists.data(), &allowed))) return;
  void* object = nullptr;
  if (FAILED(
          folder->GetUIObjectOf(Handle(), uint32_t(lists.size()), lists.data(), IID_IDataObject, nullptr, &object)) ||
      object == nullptr)
    return;
  auto* data = static_cast<IDataObject*>(object);
  // FDragButton stays set for the whole modal DoDragDrop, so QueryContinueDrag and DragOver of
  // this same list know the drag is its own.
  FDragButton = Right ? MK_RBUTTON : MK_LBUTTON;
  auto* source = new TShellDropSource(FDragButton);
  uint32_t effect = DROPEFFECT_NONE;
  TComponentRef<TZavShellList> self(this);
  DoDragDrop(data, source, allowed & kDropEffects, &effect);
  source->Release();
  // The file list is read from the data object before it is released, as the report needs it.
  std::unique_ptr<TStringList> files = DataObjectFileList(data);
  data->Release();
  // The drag loop ran every message: the list may be gone.
  if (!self) return;
  FDragButton = 0;
  if (effect == DROPEFFECT_NONE) return;
  // Example: DROPEFFECT_LINK, or any effect other than plain copy or move, is reported as
  // ZavOperationDragOther.
  const int32_t code = effect == DROPEFFECT_COPY   ? ZavOperationDragCopy
                       : effect == DROPEFFECT_MOVE ? ZavOperationDragMove
                                                   : ZavOperationDragOther;
  DoOperation(code, std::move(files), String());
}

// ---- Drop target -----------------------------------------------------------------------------------------

// The drop target of Folder's ancestor Ups levels up (0: Folder's own);
// nil when there is none (the desktop, Computer).
IDropTarget* TZavShellList::FolderDropTarget(LPCITEMIDLIST Folder, int32_t Ups) {
  // GoUp runs Ups + 1 times: the first makes Folder itself the current object in its parent, so
  // Ups 1 gives the parent folder's target. Shell errors return null.
  TShellBrowser browser(nullptr);
  browser.SetShowErrorMessages(false);
  try {
    browser.SetFolderIDList(Folder);
    for (int32_t i = 0; i <= Ups; ++i) browser.GoUp();
  } catch (const EShellBrowserError&) {
    return nullptr;
  }
  TOwnedIDList object = Own(browser.GetCurrentIDList());
  if (!object || browser.ShellFolder() == nullptr) return nullptr;
  const PCUITEMID_CHILD items[1] = {object.get()};
  void* target = nullptr;
  if (FAILED(browser.ShellFolder()->GetUIObjectOf(Handle(), 1, items, IID_IDropTarget, nullptr, &target)))
    return nullptr;
  return static_cast<IDropTarget*>(target);
}

// Leftovers of an earlier drag are cleared first. Effect is in and out: the offered effects are
// saved, so the answer never grows beyond them, and a refusing folder target or a read-only list
// answers DROPEFFECT_NONE. S_OK is always returned.
HRESULT TZavShellList::DragEnter(IDataObject* Data, uint32_t KeyState, POINTL Point, uint32_t* Effect) {
  ClearDrop(true);
  FDropData = Data;
  if (FDropData != nullptr) FDropData->AddRef();
  TOwnedIDList folder = Own(FBrowser->GetFolderIDList());
  FFolderTarget = FolderDropTarget(folder.get(), 0);
  const uint32_t allowed = *Effect;
  if (FFolderTarget == nullptr || FAILED(FFolderTarget->DragEnter(Data, KeyState, Point, Effect))) {
    ReleaseRef(FFolderTarget);
    *Effect = DROPEFFECT_NONE;
  }
  *Effect = ReadOnly() ? DROPEFFECT_NONE : *Effect & allowed;
  FDropStartTick = GetTickCount64();
  return S_OK;
}

HRESULT TZavShellList::DragOver(uint32_t KeyState, POINTL Point, uint32_t* Effect) {
  if (ReadOnly()) {
    *Effect = DROPEFFECT_NONE;
    return S_OK;
  }
  const TPoint client = ScreenToClient(TPoint{Point.x, Point.y});
  // CreateLinkOnDrop adds MK_ALT to the key state passed on, so the shell's target picks a link.
  FDropKeyState = KeyState & ZavDropButtons;
  if (FCreateLinkOnDrop) KeyState |= MK_ALT;
  const uint32_t allowed = *Effect;
  TListItem* item = GetItemAt(client.X, client.Y);
  // A new item under the cursor rebinds the item target before the effect is asked.
  if (item != FDropItem) ChangeDropItem(item, KeyState, Point, allowed);
  AutoScroll(client);
  if (FItemTarget != nullptr) return FItemTarget->DragOver(KeyState, Point, Effect);
  // The list does not drop onto its own folder from a left drag of its own.
  if (FFolderTarget != nullptr && FDragButton != MK_LBUTTON) return FFolderTarget->DragOver(KeyState, Point, Effect);
  *Effect = DROPEFFECT_NONE;
  return S_OK;
}

// The old item loses its highlight and its target hears that the drag left. The parent item takes
// the parent folder's target; other items take their own.
void TZavShellList::ChangeDropItem(TListItem* Item, uint32_t KeyState, POINTL Point, uint32_t Effect) {
  if (FDropItem != nullptr) FDropItem->SetDropTarget(false);
  if (FItemTarget != nullptr) FItemTarget->DragLeave();
  ReleaseRef(FItemTarget);
  FDropItem = Item;
  TZavShellListItem* data = Record(Item);
  if (data == nullptr) return;
  TOwnedIDList folder = Own(FBrowser->GetFolderIDList());
  if (data->IsParentItem) {
    FItemTarget = FolderDropTarget(folder.get(), 1);
  } else if (data->IDList != nullptr && FBrowser->ShellFolder() != nullptr) {
    const PCUITEMID_CHILD items[1] = {data->IDList};
    void* target = nullptr;
    if (SUCCEEDED(FBrowser->ShellFolder()->GetUIObjectOf(Handle(), 1, items, IID_IDropTarget, nullptr, &target)))
      FItemTarget = static_cast<IDropTarget*>(target);
  }
  // A copy of the effects is passed, so DragOver's Effect is untouched. The item lights up only
  // when its target accepts the drag; otherwise the target is released and the folder target takes
  // over.
  uint32_t effect = Effect;
  if (FItemTarget != nullptr && SUCCEEDED(FItemTarget->DragEnter(FDropData, KeyState, Point, &effect)))
    Item->SetDropTarget(true);
  else
    ReleaseRef(FItemTarget);
  Update();
}

// Example: client height 320 and a zone of 20: Y below 20 scrolls up, Y above 300 scrolls down.
// Outside both bands the tick is not updated.
void TZavShellList::AutoScroll(const TPoint& Client) {
  const uint64_t now = GetTickCount64();
  if (now - FLastScrollTick < kScrollInterval) return;
  if (Client.Y < kScrollZone) {
    Perform(WM_VSCROLL, SB_LINEUP, 0);
  } else if (Client.Y > ClientHeight() - kScrollZone) {
    Perform(WM_VSCROLL, SB_LINEDOWN, 0);
  } else {
    return;
  }
  FLastScrollTick = now;
}

HRESULT TZavShellList::DragLeave() {
  ClearDrop(true);
  return S_OK;
}

// While the list is being destroyed its items are not touched. TellTargets is false after a drop,
// since the target dropped on must not also hear DragLeave.
void TZavShellList::ClearDrop(bool TellTargets) {
  if (FDropItem != nullptr && !FDestroying) FDropItem->SetDropTarget(false);
  FDropItem = nullptr;
  if (TellTargets) {
    if (FItemTarget != nullptr) FItemTarget->DragLeave();
    if (FFolderTarget != nullptr) FFolderTarget->DragLeave();
  }
  ReleaseRef(FItemTarget);
  ReleaseRef(FFolderTarget);
  ReleaseRef(FDropData);
  FDropKeyState = 0;
}

// Without any target, or on a read-only list, the drop is refused with E_UNEXPECTED.
HRESULT TZavShellList::Drop(IDataObject* Data, uint32_t KeyState, POINTL Point, uint32_t* Effect) {
  if (FCreateLinkOnDrop) KeyState |= MK_ALT;
  IDropTarget* target = FItemTarget != nullptr ? FItemTarget : FFolderTarget;
  if (target == nullptr || ReadOnly()) {
    ClearDrop(true);
    *Effect = DROPEFFECT_NONE;
    return E_UNEXPECTED;
  }
  // A drop on a real item reports the list's path plus that item's caption; a drop on the parent
  // item or on empty space reports the list's own path.
  String destination = GetPath();
  if (FItemTarget != nullptr && FDropItem != nullptr && !Record(FDropItem)->IsParentItem)
    destination += FDropItem->Caption();
  // The other target hears that the drag left it; the one dropped on does not.
  IDropTarget* other = target == FItemTarget ? FFolderTarget : nullptr;
  if (other != nullptr) other->DragLeave();
  // The extra reference keeps the target alive through Drop, during which the list may be freed
  // and release it.
  target->AddRef();
  TComponentRef<TZavShellList> self(this);
  const HRESULT hr = target->Drop(Data, KeyState, Point, Effect);
  target->Release();
  if (!self) return hr;
  ClearDrop(false);
  if (FAILED(hr)) return hr;
  std::unique_ptr<TStringList> files = DataObjectFileList(Data);
  // Nothing answered, yet the first file left: the files were moved.
  if (*Effect == DROPEFFECT_NONE && files->Count() > 0 && !ShellPathExists(files->Strings(0)))
    *Effect = DROPEFFECT_MOVE;
  // DropOperation returning 0 means the effect is not reported.
  if (const int32_t code = DropOperation(*Effect)) DoOperation(code, std::move(files), destination);
  return hr;
}
