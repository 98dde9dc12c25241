// The shell tree with the user and other programs: verbs on the selected
// folder, keys, the shell menu, check boxes, renaming, and drag and drop
// with hover expansion.
#include <optional>
#include <vector>

#include "platform/gui/win_clipboard.h"
#include "platform/gui/win_scrollbars.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls_native.h"
#include "shell/shellbrowser_internal.h"
#include "shell/shelltree.h"

namespace {

// Milliseconds a drag must rest on one collapsed node before DragOver expands it, measured from
// FHoverTick, which ChangeDropNode resets on each node change.
constexpr uint64_t kHoverExpand = 1500;
// A drop of the tree's own drag within this many milliseconds of BeginDragOut's start is taken as
// a click by Drop.
constexpr uint64_t kDropAsClick = 250;
// Minimum milliseconds between two line scrolls by AutoScroll, so a held drag scrolls at a steady
// pace.
constexpr uint64_t kScrollInterval = 100;
// Height in pixels of the bands at the top and bottom of the client area where a drag scrolls:
// with a 300-pixel client, Y below 20 scrolls up and Y above 280 scrolls down.
constexpr int32_t kScrollZone = 20;
// The effects a drag out may offer; BeginDragOut asks the browser which of these the object
// allows.
constexpr uint32_t kDropEffects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;

// Case-insensitive, so a verb reported as "Delete" matches "delete".
bool IsVerb(const String& Verb, const char* Name) { return SameText(Verb, Name); }

// Wraps one path in a new list, the form DoOperation reports.
std::unique_ptr<TStringList> OnePath(const String& Path) {
  auto list = std::make_unique<TStringList>();
  list->Add(Path);
  return list;
}

}  // namespace

// Nothing is reported for a null or empty list or without a handler.
void TZavShellTree::DoOperation(int32_t Operation, std::unique_ptr<TStringList> Files, const String& Destination) {
  if (!Files || Files->Count() == 0 || !OnOperation) return;
  // The handler is copied, so a handler that reassigns OnOperation does not destroy the function
  // object while it runs.
  const TOnOperation handler = OnOperation;
  handler(this, Operation, Files.get(), Destination);
}

// ---- Verbs -------------------------------------------------------------------------------------------

void TZavShellTree::SetBrowserRename() {
  // Runs before each verb and menu so the browser's rename follows the current ReadOnly: a
  // read-only tree gives it no handler, otherwise its rename opens the tree's own edit.
  if (ReadOnly())
    FBrowser->OnRename = nullptr;
  else
    FBrowser->OnRename = [this](TObject*) { EditSelectedText(); };
}

// Asked to rename a folder that lies in one taking no changes, the tree
// says why instead of opening no edit without a word (what the user typed
// next would go to the type-ahead).
void TZavShellTree::EditSelectedText() {
  TTreeNode* node = Selected();
  // EditText returns false when no edit opened; only then is a reason looked up from the node's
  // path, and an empty reason says nothing.
  if (node == nullptr || node->EditText()) return;
  const String why = RenameImpossibleText(NodePath(node));
  if (!why.empty()) TellRenameRefused(this, OnRenameRefused, why);
}

bool TZavShellTree::ExecuteVerb(const String& Verb) {
  TTreeNode* node = Selected();
  if (node == nullptr) return false;
  SetBrowserRename();
  // The path is read before the verb runs, as a delete removes the node.
  const String folder = SelectedFolder();
  // The files reported and the shell's paste are one read of the clipboard.
  std::optional<TClipboardReadHold> hold;
  // The hold is taken before the list is read, so the reported files and the shell's paste come
  // from one clipboard read.
  if (IsVerb(Verb, "paste")) hold.emplace();
  std::unique_ptr<TStringList> files = IsVerb(Verb, "paste") ? ClipboardFileList() : OnePath(folder);
  // Verbs can pump messages and destroy the tree; self turns false then and every later step is
  // skipped.
  TComponentRef<TZavShellTree> self(this);
  // A node without a record runs no verb and ran stays true.
  bool ran = true;
  if (TZavShellTreeItem* data = Record(node)) {
    FBrowser->SelectAbsoluteIDList(data->AbsoluteIDList);
    ran = FBrowser->ExecuteVerb(Verb);
  }
  if (!self || !ran) return ran;
  if (IsVerb(Verb, "delete")) {
    // Set before the node is deleted, as the deletion moves the selection.
    FImmediateChange = true;
    if (StillANode(node)) node->Delete();
    DoOperation(ZavOperationDelete, std::move(files), String());
  } else if (IsVerb(Verb, "paste")) {
    // Lets the shell's paste land before the node is refreshed; this can destroy the tree, hence
    // the check after it.
    if (Application != nullptr) Application->ProcessMessages();
    if (!self) return ran;
    RefreshSelected();
    // Maps the paste kind into the tree's range: if PasteOperation gives ZavOperationPasteCopied +
    // 1, the code is ZavOperationTreePaste + 2.
    DoOperation(PasteOperation(files.get()) - ZavOperationPasteCopied + ZavOperationTreePaste + 1, std::move(files),
                SelectedFolder());
  } else if (IsVerb(Verb, "cut")) {
    // The verb may have refreshed the node away, so it is looked up before being shown as cut.
    if (StillANode(node)) node->SetCut(true);
  }
  return ran;
}

void TZavShellTree::ShowShellMenu(const TPoint& Point, String& Verb) {
  // Cleared first, so without a selection or record the caller gets an empty verb.
  Verb.clear();
  TTreeNode* node = Selected();
  TZavShellTreeItem* data = Record(node);
  if (data == nullptr) return;
  FBrowser->SelectAbsoluteIDList(data->AbsoluteIDList);
  SetBrowserRename();
  // The menu's Paste, offered or not, and its paste read the clipboard once.
  TClipboardReadHold hold;
  std::unique_ptr<TStringList> clipboard = ClipboardFileList();
  // The browser gets the tree's read-only state before its menu is built.
  FBrowser->SetReadOnly(ReadOnly());
  TComponentRef<TZavShellTree> self(this);
  FBrowser->PopupShellMenu(Point, PopupMenu(), Verb);
  // Runs only while the tree survives the menu, whose verbs can destroy it.
  if (self) AfterMenuVerb(Verb, std::move(clipboard));
}

void TZavShellTree::AfterMenuVerb(const String& Verb, std::unique_ptr<TStringList> Clipboard) {
  TTreeNode* node = Selected();
  // Unlike ExecuteVerb, the delete is reported before the node goes; the path is read while the
  // node is still selected.
  if (IsVerb(Verb, "delete")) {
    FImmediateChange = true;
    const String folder = SelectedFolder();
    TComponentRef<TZavShellTree> self(this);
    DoOperation(ZavOperationDelete, OnePath(folder), String());
    // The handler may destroy the tree or refresh the node away, so both are checked before
    // deleting it.
    if (self && StillANode(node)) node->Delete();
  } else if (IsVerb(Verb, "cut")) {
    if (node != nullptr) node->SetCut(true);
  } else if (IsVerb(Verb, "paste")) {
    TComponentRef<TZavShellTree> self(this);
    if (Application != nullptr) Application->ProcessMessages();
    if (!self) return;
    RefreshSelected();
    // With no files read the code is ZavOperationPasteCopied; otherwise it is mapped as in
    // ExecuteVerb.
    const int32_t code = Clipboard->Count() == 0
                             ? ZavOperationPasteCopied
                             : PasteOperation(Clipboard.get()) - ZavOperationPasteCopied + ZavOperationTreePaste + 1;
    DoOperation(code, std::move(Clipboard), SelectedFolder());
  }
}

void TZavShellTree::ContextMenu(TMessage& Message) {
  // Without a selection, or with the shell menu off, the base tree view handles the message.
  if (Selected() == nullptr || !FShellContextMenu) {
    TCustomTreeView::Dispatch(Message);
    return;
  }
  TPoint point = LParamToPoint(Message.LParam);
  // A menu opened from the keyboard carries -1 coordinates; any X at or below zero takes
  // KeyboardPopupPoint instead.
  if (point.X <= 0) point = KeyboardPopupPoint();
  String verb;
  ShowShellMenu(point, verb);
  // Marks the message handled, so no other menu follows.
  Message.Result = 1;
}

// ---- Keys and mouse ----------------------------------------------------------------------------------

void TZavShellTree::KeyDown(uint16_t& Key, TShiftState Shift) {
  TComponentRef<TZavShellTree> self(this);
  // While a label is being edited, keys go to the edit box; a consumed key becomes 0 so the base
  // handler ignores it.
  if (!IsEditing() && HandleKey(Key, Shift)) Key = 0;
  if (!self) return;
  // Any key sets the 800 ms key delay, so arrowing through the tree passes on only where it stops.
  SetSelectionDelay(ZavTreeKeyDelay);
  TCustomTreeView::KeyDown(Key, Shift);
}

// True when the key is consumed.
bool TZavShellTree::HandleKey(uint16_t Key, TShiftState Shift) {
  const bool ctrl = Shift.Contains(ssCtrl);
  switch (Key) {
    case VK_RETURN:
      // Only Alt+Enter opens properties; plain Enter passes on.
      if (!Shift.Contains(ssAlt)) return false;
      ExecuteVerb("properties");
      return true;
    case VK_DELETE:
      // Not consumed: the base tree view still gets Delete after the verb.
      if (!ReadOnly()) ExecuteVerb("delete");
      return false;
    case 'A':
      if (ctrl && FShellLink != nullptr) FShellLink->SelectAllOthers(this);
      // Plain letters return false and reach the tree's type-ahead; with Ctrl they are consumed.
      return ctrl;
    case 'C':
      if (ctrl) ExecuteVerb("copy");
      return ctrl;
    case 'V':
      if (ctrl && !ReadOnly()) PasteByKey();
      return ctrl;
    case 'X':
      if (ctrl && !ReadOnly()) ExecuteVerb("cut");
      return ctrl;
    case VK_F2:
      if (Selected() != nullptr) ExecuteVerb("rename");
      return false;
    case VK_F5: {
      TComponentRef<TZavShellTree> self(this);
      // The tree is refreshed first, then the other linked lists, unless the refresh destroyed the
      // tree.
      RefreshTree();
      if (self && FShellLink != nullptr) FShellLink->RepopulateOthers(this);
      return false;
    }
    // Any other Ctrl combination is consumed; other keys pass on.
    default: return ctrl;
  }
}

// The paste verb reports what it did; the key reports the list again with
// the node's path, as the host has always been told.
void TZavShellTree::PasteByKey() {
  // The list is read under the hold before the verb, so it matches what the verb pastes.
  TClipboardReadHold hold;
  std::unique_ptr<TStringList> files = ClipboardFileList();
  TComponentRef<TZavShellTree> self(this);
  ExecuteVerb("paste");
  if (self) DoOperation(ZavOperationTreePaste, std::move(files), NodePath(Selected()));
}

void TZavShellTree::KeyPress(char32_t& Key) {
  // These three character codes are cleared before the base handler sees them; the key delay is
  // set as in KeyDown.
  if (Key == 3 || Key == 22 || Key == 24) Key = 0;
  SetSelectionDelay(ZavTreeKeyDelay);
  TCustomTreeView::KeyPress(Key);
}

void TZavShellTree::DblClick() {
  // Without FLeftDouble, or with a handler set on an owned tree, the base double click runs;
  // otherwise only a file shown with ShowFiles gets its default verb, and a folder gets none here.
  if (!FLeftDouble || (OnDblClick && Owner() != nullptr)) {
    TCustomTreeView::DblClick();
    return;
  }
  TZavShellTreeItem* data = Record(Selected());
  if (data == nullptr) return;
  FBrowser->SelectAbsoluteIDList(data->AbsoluteIDList);
  if (ShowFiles() && !data->IsFolder) ExecuteVerb("default");
}

void TZavShellTree::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TComponentRef<TZavShellTree> self(this);
  TCustomTreeView::MouseDown(Button, Shift, X, Y);
  // The base handler runs first; double clicks are ignored so one double click does not toggle
  // twice.
  if (!self || Button != TMouseButton::mbLeft || Shift.Contains(ssDouble)) return;
  if (FShellLink == nullptr || !FCheckBoxes) return;
  TTreeNode* node = GetNodeAt(X, Y);
  if (node != nullptr && InCheckZone(node, X, Y)) ToggleCheck(node);
}

bool TZavShellTree::InCheckZone(TTreeNode* Node, int32_t X, int32_t Y) {
  if (Record(Node) == nullptr || StateImages() == nullptr) return false;
  const TRect row = Node->DisplayRect(false);
  // The box sits one indent per level, plus one when ShowRoot: at level 2 with ShowRoot and Indent
  // 19, left is row.Left + 57.
  const int32_t left = row.Left + (Node->Level() + (ShowRoot() ? 1 : 0)) * Indent();
  return X >= left && X < left + StateImages()->Width() && Y >= row.Top && Y < row.Top + StateImages()->Height();
}

void TZavShellTree::ToggleCheck(TTreeNode* Node) {
  THourglass hourglass;
  TZavSelectionList* selection = FShellLink->Selection();
  LPCITEMIDLIST absolute = Record(Node)->AbsoluteIDList;
  bool viaAncestor = false;
  // A checked folder is removed; a partly or unchecked one is added.
  if (selection->GetStateOfIDList(absolute, viaAncestor) == ZavCheckChecked) {
    selection->RemoveIDList(absolute);
  } else {
    selection->AddIDList(absolute);
    // When adding completes an ancestor, the selection reports it and it is added as well.
    TOwnedIDList highest = Own(selection->GetFullyCheckedAncestor(absolute));
    if (highest) selection->AddIDList(highest.get());
  }
  // Ancestors show the new partial or full state, and every expanded descendant shows it too.
  UpdateAncestorStates(Node);
  UpdateExpandedStates(Node);
  TComponentRef<TZavShellTree> self(this);
  RefreshSelected();
  if (self && FShellLink != nullptr) FShellLink->RefreshOthers(this);
}

void TZavShellTree::UpdateExpandedStates(TTreeNode* Node) {
  // Collapsed branches are not walked; only expanded children are shown.
  if (!Node->Expanded()) return;
  for (TTreeNode* c = Node->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
    UpdateStateImage(c);
    UpdateExpandedStates(c);
  }
}

// ---- Renaming ----------------------------------------------------------------------------------------

bool TZavShellTree::CanEdit(TTreeNode* Node) {
  // A refusal by the base tree view wins; a node without a record stays editable, the root never
  // is, and otherwise the browser decides.
  if (!TCustomTreeView::CanEdit(Node)) return false;
  TZavShellTreeItem* data = Record(Node);
  if (data == nullptr) return true;
  if (Node->Parent() == nullptr) return false;
  FBrowser->SelectAbsoluteIDList(data->AbsoluteIDList);
  return FBrowser->CanRename();
}

void TZavShellTree::Edit(const TVITEM& Item) {
  // The tree view keeps the node in the item's lParam.
  TTreeNode* node = reinterpret_cast<TTreeNode*>(Item.lParam);
  TZavShellTreeItem* data = Record(node);
  // A null text means the edit was cancelled.
  if (Item.pszText == nullptr || data == nullptr || node->Parent() == nullptr) return;
  FBrowser->SelectAbsoluteIDList(data->AbsoluteIDList);
  const String oldName = FBrowser->GetObjectName();
  String name = Item.pszText;
  const HRESULT result = FBrowser->Rename(name);
  // Refused: the node keeps its text and its lists, and the user is told.
  if (FAILED(result)) return RefuseName(node, Item.pszText, result);
  // The shell accepted a name giving the same object name: text and lists stay.
  if (FBrowser->GetObjectName() == oldName) return;
  node->SetText(name);
  FreeIDList(data->IDList);
  FreeIDList(data->AbsoluteIDList);
  // The browser's current list is taken as it is, while its absolute list is copied.
  data->IDList = FBrowser->GetCurrentIDList();
  data->AbsoluteIDList = CopyIDList(FBrowser->GetAbsoluteIDList());
  const bool expanded = node->Expanded();
  const bool hasChildren = node->HasChildren();
  // Children are rebuilt because their lists were made under the old name; the plus sign and the
  // expanded state are kept.
  node->DeleteChildren();
  node->SetHasChildren(hasChildren);
  if (expanded) node->Expand(false);
  RefreshNode(node, true);
  // Linked lists learn the folder under its new list.
  if (FShellLink != nullptr) FShellLink->NotifyFolderChange(this, data->AbsoluteIDList);
}

// The user is told once the refused edit has gone and whatever ended it
// (a key, a press on another control) is over; then the edit opens again
// where another name may do, else the next key (Escape) is the window's.
void TZavShellTree::RefuseName(TTreeNode* Node, const String& Name, HRESULT Result) {
  // Nothing is posted once the tree is being destroyed or has no window.
  if (FDestroying || !HandleAllocated()) return;
  FEditAgainNode = Node;
  FEditAgainText = Name;
  FEditAgainWhy = RenameRefusalText(Node->Text(), Name, Result, NodePath(Node));
  FEditAgainOpens = AnotherNameMayDo(Result);
  // Posting defers the message and the reopened edit until the refused edit has closed.
  PostMessage(Handle(), ZST_EDITAGAIN, 0, 0);
}

// Runs on the posted ZST_EDITAGAIN; a second post finds FEditAgainNode cleared and does nothing.
void TZavShellTree::EditAgain() {
  if (FEditAgainNode == nullptr) return;
  TComponentRef<TZavShellTree> self(this);
  // The handler may destroy the tree, so it is checked before the node is used.
  TellRenameRefused(this, OnRenameRefused, FEditAgainWhy);
  if (!self) return;
  TTreeNode* node = FEditAgainNode;
  FEditAgainNode = nullptr;
  // The edit reopens only when another name may succeed, the tree is showing and no other edit is
  // open.
  if (node == nullptr || !FEditAgainOpens || !Showing() || IsEditing()) return;
  SetSelected(node);
  if (!node->EditText()) return;
  if (const auto edit = reinterpret_cast<HWND>(Perform(TVM_GETEDITCONTROL, 0, 0))) {
    // The edit gets the name the user typed, fully selected, so it can be corrected or replaced.
    SetWindowText(edit, FEditAgainText.c_str());
    SendMessage(edit, EM_SETSEL, 0, -1);
  }
}

// ---- Drag out ----------------------------------------------------------------------------------------

void TZavShellTree::SetOleDragDrop(bool Value) {
  FOleDragDrop = Value;
  if (!ComponentState().Contains(TComponentStateItem::csDesigning) && HandleAllocated()) {
    // Revoked first so the window is never registered twice; a failed registration turns the
    // option off.
    RevokeDragDrop(WindowHandle());
    if (Value && !RegisterShellDropTarget(WindowHandle(), this, this)) FOleDragDrop = false;
  }
  // Drag mode follows the final value, including a failed registration.
  SetDragMode(FOleDragDrop ? TDragMode::dmAutomatic : TDragMode::dmManual);
}

void TZavShellTree::BeginDragOut(NMTREEVIEW* Info, bool Right) {
  TTreeNode* node = Items()->GetNode(Info->itemNew.hItem);
  TZavShellTreeItem* data = Record(node);
  // The root cannot be dragged.
  if (!FOleDragDrop || data == nullptr || node->Parent() == nullptr) return;
  // Drop compares against this tick to tell a click from a drag.
  FDragStartTick = GetTickCount64();
  FBrowser->SelectAbsoluteIDList(data->AbsoluteIDList);
  const uint32_t allowed = FBrowser->GetAttributes(kDropEffects);
  TOwnedIDList object = Own(FBrowser->GetCurrentIDList());
  if (!object || FBrowser->ShellFolder() == nullptr) return;
  const PCUITEMID_CHILD items[1] = {object.get()};
  void* found = nullptr;
  // The data object comes from the node's parent folder, which the browser holds after
  // SelectAbsoluteIDList.
  if (FAILED(FBrowser->ShellFolder()->GetUIObjectOf(Handle(), 1, items, IID_IDataObject, nullptr, &found)) ||
      found == nullptr)
    return;
  auto* dataObject = static_cast<IDataObject*>(found);
  // A nonzero FDragButton tells Drop that the drag started in this tree.
  FDragButton = Right ? MK_RBUTTON : MK_LBUTTON;
  FDragNode = node;
  auto* source = new TShellDropSource(FDragButton);
  uint32_t effect = DROPEFFECT_NONE;
  TComponentRef<TZavShellTree> self(this);
  // DoDragDrop blocks until the drop or cancel, pumping messages meanwhile; the tree may be gone
  // after it.
  DoDragDrop(dataObject, source, allowed, &effect);
  source->Release();
  dataObject->Release();
  if (!self) return;
  // Cleared so later drags from elsewhere are not taken for the tree's own.
  FDragButton = 0;
  FDragNode = nullptr;
  if (Application != nullptr) Application->ProcessMessages();
}

// ---- Drop target ---------------------------------------------------------------------------------------

// Whether the node is still one of the tree's (the pumps of a drop may have
// refreshed it away).
bool TZavShellTree::StillANode(TTreeNode* Node) {
  // Walks every node, so the cost grows with the tree's size.
  if (Node == nullptr) return false;
  for (TTreeNode* n = Items()->GetFirstNode(); n != nullptr; n = n->GetNext())
    if (n == Node) return true;
  return false;
}

HRESULT TZavShellTree::DragEnter(IDataObject* Data, uint32_t, POINTL, uint32_t* Effect) {
  // Leftover state from an unfinished drag is dropped first, and the effect stays none until
  // DragOver finds a node target.
  ClearDrop(true);
  *Effect = DROPEFFECT_NONE;
  FDropData = Data;
  // The data object is held until ClearDrop releases it.
  if (FDropData != nullptr) FDropData->AddRef();
  FLastEffect = 0;
  // The first scroll waits a full interval after the drag enters.
  FLastScrollTick = GetTickCount64();
  return S_OK;
}

HRESULT TZavShellTree::DragOver(uint32_t KeyState, POINTL Point, uint32_t* Effect) {
  if (ReadOnly()) {
    *Effect = DROPEFFECT_NONE;
    return S_OK;
  }
  // Forces the key state as if Alt were held, on every DragOver and on the drop.
  if (FCreateLinkOnDrop) KeyState |= MK_ALT;
  FDropKeyState = KeyState & ZavDropButtons;
  const TPoint client = ScreenToClient(TPoint{Point.x, Point.y});
  // The allowed effects are kept before the node target overwrites Effect.
  const uint32_t allowed = *Effect;
  TTreeNode* node = GetNodeAt(client.X, client.Y);
  if (node != FDropNode) ChangeDropNode(node, KeyState, Point, allowed);
  AutoScroll(client);
  // A node hovered over more than 1500 ms expands: entered at tick 10000, it expands at the first
  // DragOver after 11500.
  if (FDropNode != nullptr && !FDropNode->Expanded() && GetTickCount64() - FHoverTick > kHoverExpand)
    FDropNode->Expand(false);
  HRESULT hr = E_FAIL;
  if (FNodeTarget != nullptr)
    hr = FNodeTarget->DragOver(KeyState, Point, Effect);
  else
    *Effect = DROPEFFECT_NONE;
  // The window system takes the effect whatever the answer.
  if (*Effect != FLastEffect) {
    // Drop later refuses when this last effect is none.
    FLastEffect = *Effect;
    return E_FAIL;
  }
  return hr;
}

void TZavShellTree::ChangeDropNode(TTreeNode* Node, uint32_t KeyState, POINTL Point, uint32_t Effect) {
  auto endUpdate = UpdateScope(Items());
  // The old highlight goes and the old target is told it was left before it is released.
  SetDropTarget(nullptr);
  if (FNodeTarget != nullptr) FNodeTarget->DragLeave();
  ReleaseRef(FNodeTarget);
  FDropNode = Node;
  // Hovering restarts on each node change, so expansion needs 1500 ms on one node.
  FHoverTick = GetTickCount64();
  TZavShellTreeItem* data = Record(Node);
  // An empty area or a node without a record gets no target, so DragOver answers none.
  if (data == nullptr) return;
  FBrowser->SelectAbsoluteIDList(data->AbsoluteIDList);
  TOwnedIDList object = Own(FBrowser->GetCurrentIDList());
  void* found = nullptr;
  if (object && FBrowser->ShellFolder() != nullptr) {
    const PCUITEMID_CHILD items[1] = {object.get()};
    if (SUCCEEDED(FBrowser->ShellFolder()->GetUIObjectOf(Handle(), 1, items, IID_IDropTarget, nullptr, &found)))
      FNodeTarget = static_cast<IDropTarget*>(found);
  }
  // DragEnter works on a copy; the effect used is the one DragOver returns.
  uint32_t effect = Effect;
  // A target refusing DragEnter is released, leaving the node without one.
  if (FNodeTarget != nullptr && FAILED(FNodeTarget->DragEnter(FDropData, KeyState, Point, &effect)))
    ReleaseRef(FNodeTarget);
  SetDropTarget(Node);
}

void TZavShellTree::AutoScroll(const TPoint& Client) {
  const uint64_t now = GetTickCount64();
  if (now - FLastScrollTick < kScrollInterval) return;
  // Scrolls at most one line per interval and restarts the interval only when it scrolled.
  if (Client.Y < kScrollZone)
    Perform(WM_VSCROLL, SB_LINEUP, 0);
  else if (Client.Y > ClientHeight() - kScrollZone)
    Perform(WM_VSCROLL, SB_LINEDOWN, 0);
  else
    return;
  FLastScrollTick = now;
}

HRESULT TZavShellTree::DragLeave() {
  ClearDrop(true);
  return S_OK;
}

void TZavShellTree::ClearDrop(bool TellTarget) {
  // The highlight is touched only while the window exists and is not being destroyed.
  if (!FDestroying && HandleAllocated()) SetDropTarget(nullptr);
  // After a drop TellTarget is false: the target already got Drop and DropOnNode released it.
  if (TellTarget && FNodeTarget != nullptr) FNodeTarget->DragLeave();
  ReleaseRef(FNodeTarget);
  ReleaseRef(FDropData);
  FDropNode = nullptr;
  FDropKeyState = 0;
}

HRESULT TZavShellTree::Drop(IDataObject* Data, uint32_t KeyState, POINTL Point, uint32_t* Effect) {
  if (FCreateLinkOnDrop) KeyState |= MK_ALT;
  const TPoint client = ScreenToClient(TPoint{Point.x, Point.y});
  TTreeNode* node = GetNodeAt(client.X, client.Y);
  // A node let go on itself, or at once, was clicked, not dragged.
  if (FDragButton != 0 && (node == FDragNode || GetTickCount64() - FDragStartTick < kDropAsClick)) {
    *Effect = DROPEFFECT_NONE;
    ClearDrop(true);
    if (node != nullptr) SetSelected(node);
    return E_UNEXPECTED;
  }
  // Without a target, with none as the last effect or without a node, the drop is refused.
  if (FNodeTarget == nullptr || FLastEffect == DROPEFFECT_NONE || FDropNode == nullptr) {
    *Effect = DROPEFFECT_NONE;
    ClearDrop(true);
    return E_UNEXPECTED;
  }
  TComponentRef<TZavShellTree> self(this);
  // The start handler is copied, and the end event fires only when a start handler ran.
  const TNotifyEvent started = OnMarloDropStart;
  if (started) started(this);
  if (!self) return E_UNEXPECTED;
  HRESULT hr = E_UNEXPECTED;
  try {
    // An exception leaves hr at E_UNEXPECTED and the drop still ends with ClearDrop.
    hr = DropOnNode(FDropNode, Data, KeyState, Point, Effect);
  } catch (const Exception&) {
    // A shell failure ends the drop like any refused one.
  }
  if (!self) return hr;
  ClearDrop(false);
  if (started && OnMarloDropEnd) OnMarloDropEnd(this);
  return hr;
}

HRESULT TZavShellTree::DropOnNode(TTreeNode* Node, IDataObject* Data, uint32_t KeyState, POINTL Point,
                                  uint32_t* Effect) {
  // The path is read before the drop, whose pumps may refresh the node away.
  const String destination = NodePath(Node);
  IDropTarget* target = FNodeTarget;
  // The target is taken out of FNodeTarget first, so a ClearDrop during the drop's pumps cannot
  // release it again.
  FNodeTarget = nullptr;
  TComponentRef<TZavShellTree> self(this);
  const HRESULT hr = target->Drop(Data, KeyState, Point, Effect);
  target->Release();
  // Lets the shell finish its work before files are checked.
  if (Application != nullptr) Application->ProcessMessages();
  if (!self || FAILED(hr)) return hr;
  std::unique_ptr<TStringList> files = DataObjectFileList(Data);
  // Nothing answered, yet the first file left: the files were moved.
  if (*Effect == DROPEFFECT_NONE && files->Count() > 0 && !ShellPathExists(files->Strings(0)))
    *Effect = DROPEFFECT_MOVE;
  // A zero code reports nothing.
  if (const int32_t code = DropOperation(*Effect)) DoOperation(code, std::move(files), destination);
  // Only a node whose children are loaded is refreshed; an unfilled one shows the new folders when
  // next expanded.
  if (self && StillANode(Node) && Node->GetFirstChild() != nullptr) RefreshNode(Node, true);
  return hr;
}
