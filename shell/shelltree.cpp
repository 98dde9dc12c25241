/*
 * A tree view over the shell namespace. Each node's data is an owned record with its relative and
 * absolute ID lists and its shell folders, filled only when the node expands, from one shared
 * TShellBrowser that is moved to each folder it lists. A selection change reaches the linked
 * control either at once or after a restartable timer, and each change also adds a copy of the
 * node's absolute list to a bounded back/forward history. Refresh marks children unseen, lists the
 * folder again, deletes what was not seen and adds what is new. DestroyWnd saves the selected list
 * and CreateWnd selects it again without telling the link.
 */
#include "shell/shelltree.h"

#include <algorithm>
#include <vector>

#include "platform/rtl/files.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/forms.h"
#include "shell/shellbrowser_internal.h"
#include "shell/shellcontrolresources.h"

namespace {

// Gives true only when all three pointers are set and the folder's CompareIDs succeeds with a zero
// result; a failed comparison counts as different.
bool SameIDs(IShellFolder* Folder, LPCITEMIDLIST A, LPCITEMIDLIST B) {
  if (Folder == nullptr || A == nullptr || B == nullptr) return false;
  const HRESULT hr = Folder->CompareIDs(0, A, B);
  return SUCCEEDED(hr) && CompareIDsResult(hr) == 0;
}

// Tests pointer identity with the shared desktop list, not content; that list belongs to
// ShellObjects and must never be freed by a record.
bool IsSharedEmpty(LPCITEMIDLIST List) { return List != nullptr && List == ShellObjects().EmptyIDList; }

// Archive files counted as folders by other shells; a real directory with
// such a name is a folder like any other.
bool IsArchiveObject(TShellBrowser* Browser, bool Folder) {
  if (Folder) return false;
  // Upper-casing lets ".Zip" or ".cab" match; the name is that of the browser's current object.
  const String ext = AnsiUpperCase(ExtractFileExt(Browser->GetObjectName()));
  return ext == ".ZIP" || ext == ".CAB";
}

}  // namespace

// ---- History -----------------------------------------------------------------------------------

TPidlHistory::~TPidlHistory() { Clear(); }

// Every entry the list drops is freed here, so the history owns each list passed to Add.
void TPidlHistory::Notify(void* Ptr, TListNotification Action) {
  if (Action == lnDeleted) FreeIDList(static_cast<LPITEMIDLIST>(Ptr));
}

// Takes ownership of List. The first loop drops entries ahead of the current one through
// TList::Delete, which needs no index fix because they all lie above it. Example: 5 entries,
// current 2: entries 4 and 3 go, the new one lands at 3, current becomes 3.
void TPidlHistory::Add(LPITEMIDLIST List) {
  while (Count() > FCurrentIndex + 1) TList::Delete(Count() - 1);
  // After the append the current index is the newest entry; trimming the oldest goes through this
  // class's Delete so the index moves down with them.
  TList::Add(List);
  FCurrentIndex = Count() - 1;
  while (Count() > MaxEntries) Delete(0);
}

// Keeps FCurrentIndex on the same entry: it drops by one when an earlier entry goes, or when the
// current last entry was removed. Example: 3 entries, current 1, Delete(0) gives current 0;
// current 2, Delete(2) gives current 1.
void TPidlHistory::Delete(int32_t Index) {
  TList::Delete(Index);
  if (Index < FCurrentIndex || FCurrentIndex >= Count()) --FCurrentIndex;
}

void TPidlHistory::GoForward(int32_t Count) {
  // A negative count counts as zero; the result is clamped at the last entry, and an empty history
  // stays at -1.
  FCurrentIndex = std::min(FCurrentIndex + std::max(Count, 0), this->Count() - 1);
}

void TPidlHistory::GoBack(int32_t Count) {
  // An empty history (index -1) is left alone; otherwise the index stops at the oldest entry.
  if (FCurrentIndex >= 0) FCurrentIndex = std::max(FCurrentIndex - std::max(Count, 0), 0);
}

void TPidlHistory::Clear() {
  TList::Clear();
  // -1 means no current entry, which GoBack and Entry treat as empty.
  FCurrentIndex = -1;
}

// Returns the history's own list, not a copy; out-of-range indexes give nullptr.
LPCITEMIDLIST TPidlHistory::Entry(int32_t Index) const {
  return Index >= 0 && Index < Count() ? static_cast<LPCITEMIDLIST>(Get(Index)) : nullptr;
}

// ---- Node records --------------------------------------------------------------------------------

TZavShellTreeItem::~TZavShellTreeItem() {
  // The desktop root's record holds the shared empty list in both fields, so those are skipped.
  if (!IsSharedEmpty(IDList)) FreeIDList(IDList);
  if (!IsSharedEmpty(AbsoluteIDList)) FreeIDList(AbsoluteIDList);
}

// ---- Life ------------------------------------------------------------------------------------------

TZavShellTree::TZavShellTree(TComponent* AOwner) : TCustomTreeView(AOwner), FHistory(std::make_unique<TPidlHistory>()) {
  InitShellControlResources();
  // The one browser used for all listing, parsing and root building; FileSystemOnly is off so
  // virtual folders appear as well.
  FBrowser = new TShellBrowser(this);
  FBrowser->SetFileSystemOnly(false);
  FSmallImages = new TZavSystemImageList(this);
  SetImages(FSmallImages);
  // One-shot timer that tells the link of a selection some time after it changes; Change starts
  // it, SelectionDelayTick stops it.
  FSelectionDelayTimer = new TTimer(this);
  FSelectionDelayTimer->SetEnabled(false);
  FSelectionDelayTimer->SetInterval(ZavTreeMouseDelay);
  FSelectionDelayTimer->SetOnTimer([this](TObject*) { SelectionDelayTick(); });
  // Default size of 150 by 200 that keeps the current position.
  SetBounds(Left(), Top(), 150, 200);
  SetHideSelection(false);
  // The nodes are rebuilt when the window comes back.
  SetCreateWndRestores(false);
  SetDragMode(TDragMode::dmAutomatic);
}

TZavShellTree::~TZavShellTree() {
  // Raised first so Change ignores the selection changes that the teardown causes.
  FDestroying = true;
  FSelectionDelayTimer->SetEnabled(false);
  ClearDrop(false);
  // Unregistering needs the window handle, so it is done only while a window exists.
  if (FShellLink != nullptr && HandleAllocated()) FShellLink->UnregisterWindow(WindowHandle());
  // The base deletes the nodes without Delete reaching this class.
  FreeAllRecords();
  // The saved selection may still be set when DestroyWnd ran without a later CreateWnd.
  FreeIDList(FRecreateSelection);
}

void TZavShellTree::FreeAllRecords() {
  // Without a window there are no nodes to walk.
  if (!HandleAllocated()) return;
  // GetNext walks the whole tree depth first; only the records are freed, the nodes stay for the
  // base.
  for (TTreeNode* n = Items()->GetFirstNode(); n != nullptr; n = n->GetNext()) FreeRecord(n);
}

void TZavShellTree::FreeRecord(TTreeNode* Node) {
  TZavShellTreeItem* data = Record(Node);
  if (data == nullptr) return;
  // The data is cleared before the delete, so a second call on the same node finds nullptr and
  // does nothing.
  Node->SetData(nullptr);
  delete data;
}

void TZavShellTree::CreateWnd() {
  TCustomTreeView::CreateWnd();
  if (FOleDragDrop) SetOleDragDrop(true);
  // FCreatedOnce separates the first creation, which loads the font and the browser, from a
  // recreation, which registers with the link again after DestroyWnd unregistered it.
  const bool again = FCreatedOnce;
  if (!again) {
    LOGFONT icon;
    if (SystemParametersInfo(SPI_GETICONTITLELOGFONT, sizeof icon, &icon, 0))
      if (HFONT font = CreateFontIndirect(icon)) Font()->SetHandle(font);
    FBrowser->Loaded();
    SetRightClickSelect(true);
    FCreatedOnce = true;
  } else if (FShellLink != nullptr) {
    FShellLink->RegisterWindow(WindowHandle());
  }
  // Coming back, the tree returns to the folder that was selected and tells
  // nobody: nothing changed for the linked controls.
  const bool immediate = FImmediateChange;
  // While FRecreating is set, Change and SelectionChanged pass nothing to the link; the guard then
  // restores FImmediateChange and stops the timer so no notice from the restore fires later.
  FRecreating = again;
  auto quiet = ScopeExit([this, again, immediate] {
    if (!again) return;
    FRecreating = false;
    FImmediateChange = immediate;
    FSelectionDelayTimer->SetEnabled(false);
  });
  TTreeNode* first = Items()->GetFirstNode();
  try {
    // BuildRoot throws EShellBrowserError when the special folder cannot be found; the catch
    // leaves the tree empty.
    if (first == nullptr || !first->HasChildren()) BuildRoot();
  } catch (const EShellBrowserError&) {
    // A root folder that is gone leaves the tree empty.
  }
  if (!again) return;
  // On recreation the expanded tree is checked against the shell before the saved selection is
  // found again, expanding nodes on its way.
  RefreshNode(Items()->GetFirstNode(), true);
  if (FRecreateSelection != nullptr) SelectIDList(FRecreateSelection, false);
  // Freed whether or not it was found, and cleared so the destructor and the next DestroyWnd do
  // not free it twice.
  FreeIDList(FRecreateSelection);
  FRecreateSelection = nullptr;
}

void TZavShellTree::DestroyWnd() {
  if (FShellLink != nullptr) FShellLink->UnregisterWindow(WindowHandle());
  RevokeDragDrop(WindowHandle());
  // A list saved by an earlier DestroyWnd with no CreateWnd between is freed first.
  FreeIDList(FRecreateSelection);
  // A copy the tree owns until CreateWnd uses it; nullptr when nothing is selected.
  FRecreateSelection = GetSelectedIDList();
  // The base destroys the window under FlagScope on FRecreating, the flag that Change and
  // SelectionChanged test.
  auto done = FlagScope(FRecreating);
  TCustomTreeView::DestroyWnd();
}

void TZavShellTree::Loaded() {
  TCustomTreeView::Loaded();
  if (!FStoredSelectedFolder.empty()) {
    // A local copy is needed because the member is cleared before the call that would otherwise
    // receive a reference to it.
    const String stored = FStoredSelectedFolder;
    FStoredSelectedFolder.clear();
    SetSelectedFolder(stored);
  }
  // Tells the link of the selection once, now that loading is over and SelectionChanged no longer
  // returns early.
  SelectionChanged(Selected());
  TTreeNode* top = Items()->GetFirstNode();
  if (top == nullptr) return;
  // BuildRoot does not expand the root while loading, so it is done here.
  top->Expand(false);
  UpdateStateImage(top);
}

void TZavShellTree::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomTreeView::Notification(AComponent, Operation);
  // Pairs with FreeNotification in SetShellLink: a freed link leaves no dangling pointer.
  if (Operation == TOperation::opRemove && AComponent == FShellLink) FShellLink = nullptr;
}

// ---- Messages ----------------------------------------------------------------------------------------

void TZavShellTree::Dispatch(TMessage& Message) {
  // The link's messages and the re-edit message are handled here and never reach the base.
  switch (Message.Msg) {
    case ZSL_FOLDERCHANGE: LinkFolderChange(Message); return;
    case ZSL_REPOPULATE: RefreshTree(); return;
    case ZSL_REFRESH: RefreshSelected(); return;
    case ZSL_GOUP: LinkGoUp(Message); return;
    case ZST_EDITAGAIN: EditAgain(); return;
    // A mouse click sets the timer delay back to the mouse delay, then goes on to the base.
    case WM_LBUTTONDOWN: SetSelectionDelay(ZavTreeMouseDelay); break;
    case WM_CONTEXTMENU: ContextMenu(Message); return;
    case CN_NOTIFY:
      // Only drag starts are taken from CN_NOTIFY, and a right-button drag is flagged; other
      // notifications go to the base.
      if (const auto* hdr = reinterpret_cast<NMHDR*>(Message.LParam);
          hdr->code == TVN_BEGINDRAG || hdr->code == TVN_BEGINRDRAG) {
        BeginDragOut(reinterpret_cast<NMTREEVIEW*>(Message.LParam), hdr->code == TVN_BEGINRDRAG);
        return;
      }
      break;
    case WM_LBUTTONDBLCLK: {
      // FLeftDouble holds only while the base handles the double click; the guard clears it even
      // if that throws.
      FLeftDouble = true;
      auto done = ScopeExit([this] { FLeftDouble = false; });
      TCustomTreeView::Dispatch(Message);
      return;
    }
    default: break;
  }
  TCustomTreeView::Dispatch(Message);
}

void TZavShellTree::LinkFolderChange(TMessage& Message) {
  // WParam carries an absolute list that stays the sender's; it is neither kept nor freed.
  const auto list = reinterpret_cast<LPCITEMIDLIST>(Message.WParam);
  if (list == nullptr) return;
  // The desktop's empty list is selected as the desktop special folder rather than parsed.
  if (SameIDs(ShellObjects().DesktopFolder.Get(), list, ShellObjects().EmptyIDList)) {
    SetSpecialFolder(TZavShellFolder::SF_DESKTOP);
    return;
  }
  String path;
  try {
    FBrowser->SetFolderIDList(list);
    path = FBrowser->Folder();
  } catch (const EShellBrowserError&) {
    // No path: the tree stays where it is.
  }
  // A folder outside this tree's root is no error worth a message box here.
  if (!path.empty()) {
    // The path is parsed again through the top nodes so the list matches how the tree's own
    // folders parse it; no message box on failure.
    if (LPITEMIDLIST parsed = ParseWithTopNodes(path, false)) {
      TOwnedIDList owned = Own(parsed);
      // On success the parsed list is freed by owned on return; on failure the raw list is tried
      // below.
      if (SelectIDList(parsed, false)) return;
    }
  }
  SelectIDList(list, false);
}

void TZavShellTree::LinkGoUp(TMessage& Message) {
  GoUp();
  // A nonzero result tells the link the message was handled.
  Message.Result = 1;
}

// ---- Root --------------------------------------------------------------------------------------------

void TZavShellTree::SetRootedAt(TZavShellFolder Value) {
  FRootedAt = Value;
  // The file-system path is kept only while the root is a file-system folder.
  if (Value != TZavShellFolder::SF_FILESYSTEMFOLDER) FRootedAtFileSystemFolder.clear();
  // Without a window the tree is built when the window is made.
  if (HandleAllocated()) BuildRoot();
}

void TZavShellTree::SetRootedAtFileSystemFolder(const String& Value) {
  FRootedAtFileSystemFolder = Value;
  // A directory that does not exist only stores the path and leaves the root as it was.
  if (DirectoryExists(Value)) SetRootedAt(TZavShellFolder::SF_FILESYSTEMFOLDER);
}

void TZavShellTree::BuildRoot() {
  THourglass hourglass;
  auto endUpdate = UpdateScope(Items());
  // Selection is cleared before the nodes go, so no selection points into a cleared tree.
  SetSelected(nullptr);
  Items()->Clear();
  auto data = std::make_unique<TZavShellTreeItem>();
  TTreeNode* root = nullptr;
  if (FRootedAt == TZavShellFolder::SF_DESKTOP) {
    const TShellObjects& shell = ShellObjects();
    // Both lists are the shared empty list, which the record's destructor and IsDesktopRoot
    // recognise by pointer.
    data->IDList = data->AbsoluteIDList = const_cast<LPITEMIDLIST>(shell.EmptyIDList);
    data->IsFolder = true;
    data->ShellFolder = data->ParentFolder = shell.DesktopFolder;
    // release hands the record to the node.
    root = Items()->AddChildObject(nullptr, FBrowser->GetDesktopName(), data.release());
    root->SetImageIndex(FBrowser->GetDesktopIconIndex());
    root->SetSelectedIndex(FBrowser->GetDesktopIconIndex());
    root->SetHasChildren(true);
  } else {
    // Bound first: a folder that cannot be had leaves the tree empty.
    if (FRootedAt != TZavShellFolder::SF_FILESYSTEMFOLDER) {
      // Throws before any node is added, leaving the tree empty after the Clear above.
      if (!FBrowser->SetSpecialFolder(FRootedAt)) throw EShellBrowserError("Cannot Find Folder");
    } else {
      FBrowser->SetFolder(FRootedAtFileSystemFolder);
    }
    // The node gets the record first; FillRootRecord receives it released and fills it with the
    // browser still on the root folder.
    root = Items()->AddChildObject(nullptr, String(), data.get());
    FillRootRecord(root, data.release());
  }
  // While loading the root stays closed; Loaded expands it.
  if (!Loading()) root->Expand(false);
  SetSelected(root);
}

// The browser stands on the root's folder.
void TZavShellTree::FillRootRecord(TTreeNode* Root, TZavShellTreeItem* Data) {
  // The root is the top of the tree, so its relative and absolute lists both come from the
  // browser's folder.
  Data->IDList = FBrowser->GetFolderIDList();
  Data->AbsoluteIDList = FBrowser->GetFolderIDList();
  Data->IsFolder = true;
  Data->ShellFolder = ComPtr<IShellFolder>(FBrowser->ShellFolder());
  // The folder as an object of its parent, for its name and icons.
  FBrowser->GoUp();
  Data->ParentFolder = ComPtr<IShellFolder>(FBrowser->ShellFolder());
  Root->SetImageIndex(FBrowser->GetIconIndex());
  Root->SetSelectedIndex(FBrowser->GetOpenIconIndex());
  Root->SetText(FBrowser->GetDisplayName());
  // The root gets an expand button when it has subfolders, or whenever files are shown.
  Root->SetHasChildren(FBrowser->HasSubFolders() || ShowFiles());
}

bool TZavShellTree::IsDesktopRoot(TTreeNode* Node) {
  TZavShellTreeItem* data = Record(Node);
  // Only the desktop root holds the shared empty list.
  return data != nullptr && IsSharedEmpty(data->AbsoluteIDList);
}

// ---- Filling -------------------------------------------------------------------------------------------

bool TZavShellTree::CanExpand(TTreeNode* Node) {
  // Expands when the base allows and either expansion is permitted, which SelectIDList turns off
  // for refresh-only searches, or the node is a top node outside loading.
  const bool allowed =
      TCustomTreeView::CanExpand(Node) && (FExpandAllowed || (Node->Parent() == nullptr && !Loading()));
  FExpandFilled = true;
  // The children exist before the control expands the node.
  if (allowed) FillChildren(Node);
  return allowed;
}

void TZavShellTree::Expand(TTreeNode* Node) {
  // A direct Expand with no children fills them, since it may come without CanExpand.
  if (Node->GetFirstChild() == nullptr)
    FillChildren(Node);
  else
    FExpandFilled = false;
  TCustomTreeView::Expand(Node);
}

void TZavShellTree::FillChildren(TTreeNode* Node) {
  TZavShellTreeItem* data = Record(Node);
  // A node that already has children is not listed again; RefreshChildren deletes children so that
  // the next expansion refills.
  if (data == nullptr || Node->GetFirstChild() != nullptr) return;
  THourglass hourglass;
  auto endUpdate = UpdateScope(Items());
  try {
    FBrowser->SetFolderIDList(data->AbsoluteIDList);
    // Objects that are neither folders nor shown files are skipped here, and AddFolderNode may
    // still leave others out.
    while (FBrowser->Next())
      if (ShowFiles() || FBrowser->IsFolder()) AddFolderNode(Node);
  } catch (const Exception&) {
    // The children found so far stay.
  }
  // Children are put in the shell's order.
  SortChildren(Node);
  // A folder where nothing was added loses its expand button.
  Node->SetHasChildren(Node->GetFirstChild() != nullptr);
}

void TZavShellTree::SortChildren(TTreeNode* Node) {
  Node->CustomSort(
      [](TTreeNode* A, TTreeNode* B, LPARAM) -> int32_t {
        TZavShellTreeItem* a = Record(A);
        TZavShellTreeItem* b = Record(B);
        // Siblings share a parent folder, so the first node's ParentFolder compares both relative
        // lists; a missing record or folder, or a failed comparison, counts as equal.
        if (a == nullptr || b == nullptr || !a->ParentFolder) return 0;
        const HRESULT hr = a->ParentFolder->CompareIDs(0, a->IDList, b->IDList);
        return SUCCEEDED(hr) ? CompareIDsResult(hr) : 0;
      },
      0, false);
}

// Adds the browser's current object under Parent; nil when it is left out.
TTreeNode* TZavShellTree::AddFolderNode(TTreeNode* Parent) {
  // Links, archive files and hidden objects when ShowHidden is off get no node.
  const uint32_t attributes = FBrowser->GetAttributes(SFGAO_LINK | SFGAO_HIDDEN | SFGAO_FOLDER);
  const bool folder = (attributes & SFGAO_FOLDER) != 0;
  const bool hidden = (attributes & SFGAO_HIDDEN) != 0;
  if ((attributes & SFGAO_LINK) != 0 || IsArchiveObject(FBrowser, folder) || (hidden && !ShowHidden())) return nullptr;
  auto data = std::make_unique<TZavShellTreeItem>();
  // The relative list comes from the browser as it is; the absolute list is copied, and the record
  // owns both.
  data->IDList = FBrowser->GetCurrentIDList();
  data->AbsoluteIDList = CopyIDList(FBrowser->GetAbsoluteIDList());
  data->ParentFolder = ComPtr<IShellFolder>(FBrowser->ShellFolder());
  data->IsFolder = folder;
  TTreeNode* node = Items()->AddChildObject(Parent, FBrowser->GetDisplayName(), data.release());
  node->SetImageIndex(FBrowser->GetIconIndex());
  node->SetSelectedIndex(FBrowser->GetOpenIconIndex());
  // With files shown any folder is expandable because it may hold files; otherwise only one with
  // subfolders.
  node->SetHasChildren(ShowFiles() ? folder : FBrowser->HasSubFolders());
  // Hidden objects are shown as cut, which RefreshCutParents also sees.
  if (hidden) node->SetCut(true);
  node->SetOverlayIndex(FBrowser->GetOverlayImageIndex());
  if (OnAddFolder) {
    bool canAdd = true;
    // The handler may free the tree; then nothing is touched and nullptr is returned.
    TComponentRef<TZavShellTree> self(this);
    OnAddFolder(node, NodePath(node), canAdd);
    if (!self) return nullptr;
    if (!canAdd) {
      // A vetoed node is deleted again and nullptr returned.
      node->Delete();
      return nullptr;
    }
  }
  UpdateStateImage(node);
  return node;
}

void TZavShellTree::Delete(TTreeNode* Node) {
  // A node about to go must not be re-edited later.
  if (Node == FEditAgainNode) FEditAgainNode = nullptr;
  // The record is freed before the base deletes the node.
  FreeRecord(Node);
  TCustomTreeView::Delete(Node);
}

// ---- Finding and selecting ------------------------------------------------------------------------------

bool TZavShellTree::SelectIDList(LPCITEMIDLIST List, bool RefreshOnly) {
  if (List == nullptr) return false;
  // Nodes exist only with a window.
  HandleNeeded();
  THourglass hourglass;
  auto endUpdate = UpdateScope(Items());
  const bool wasAllowed = FExpandAllowed;
  // A refresh-only search must not open nodes; the guard below restores the old value even on a
  // throw.
  FExpandAllowed = !RefreshOnly;
  TTreeNode* answer = nullptr;
  {
    auto restore = ScopeExit([&] { FExpandAllowed = wasAllowed; });
    // Keeps the deepest match among top nodes by absolute list length and stops once one reaches
    // the full depth. Example: List of 3 items; top A matches to depth 2, top B to depth 3, so B
    // is kept and the loop ends. FindNode returns a top node it cannot go below, so true only
    // means some top node had a record.
    int32_t deepest = -1;
    for (TTreeNode* top = Items()->GetFirstNode(); top != nullptr; top = top->GetNextSibling()) {
      TTreeNode* found = FindNode(top, List, RefreshOnly);
      if (found == nullptr) continue;
      const int32_t level = IDListCount(Record(found)->AbsoluteIDList);
      if (level > deepest) {
        deepest = level;
        answer = found;
      }
      if (level >= IDListCount(List)) break;
    }
  }
  if (answer != nullptr) SelectFound(answer, RefreshOnly);
  return answer != nullptr;
}

// The deepest node below Top on the way to List; Top itself when nothing
// below it matches, nil when Top has no record.
TTreeNode* TZavShellTree::FindNode(TTreeNode* Top, LPCITEMIDLIST List, bool RefreshOnly) {
  TZavShellTreeItem* data = Record(Top);
  if (data == nullptr) return nullptr;
  // A list equal to the top node's own is the top node.
  if (SameIDs(ShellObjects().DesktopFolder.Get(), List, data->AbsoluteIDList)) return Top;
  TTreeNode* node = Top;
  const int32_t count = IDListCount(List);
  // Below a root other than the desktop the walk starts at the root's depth.
  for (int32_t level = IDListCount(data->AbsoluteIDList); level < count; ++level) {
    if (!RefreshOnly) {
      // Outside a refresh the node is forced expandable and expanded so CanExpand fills its
      // children before they are searched.
      node->SetHasChildren(true);
      node->Expand(false);
    }
    // A single item of List, freed after each step.
    TOwnedIDList item = Own(IDListItem(List, level));
    TTreeNode* match = MatchChild(node, item.get());
    if (match == nullptr) break;
    node = match;
  }
  return node;
}

TTreeNode* TZavShellTree::MatchChild(TTreeNode* Node, LPCITEMIDLIST Item) {
  for (TTreeNode* c = Node->GetFirstChild(); c != nullptr; c = c->GetNextSibling())
    if (TZavShellTreeItem* data = Record(c); data != nullptr && SameIDs(data->ParentFolder.Get(), Item, data->IDList))
      return c;
  return nullptr;
}

void TZavShellTree::SelectFound(TTreeNode* Node, bool RefreshOnly) {
  // A refresh-only search does not select: the found node's parent, or the node when it is a top
  // node, is refreshed instead.
  if (RefreshOnly) {
    TTreeNode* parent = Node->Parent();
    RefreshNode(parent != nullptr ? parent : Node, true);
    return;
  }
  // FImmediateChange makes Change notify the link now instead of waiting for the timer.
  FImmediateChange = true;
  SetSelected(Node);
  Node->MakeVisible();
}

String TZavShellTree::GetSelectedFolder() {
  // While loading the stored path is returned, before any node exists.
  if (Loading()) return FStoredSelectedFolder;
  return NodePath(Selected());
}

void TZavShellTree::SetSelectedFolder(const String& Path) {
  if (Loading()) {
    // Applied by Loaded.
    FStoredSelectedFolder = Path;
    return;
  }
  HandleNeeded();
  if (Path.empty()) {
    // With the desktop as root an empty path selects the drives folder; otherwise the first node.
    if (FRootedAt == TZavShellFolder::SF_DESKTOP)
      SetSpecialFolder(TZavShellFolder::SF_DRIVES);
    else if (TTreeNode* first = Items()->GetFirstNode())
      SetSelected(first);
    return;
  }
  // Parse failures show a message box; the parsed list is freed after the selection.
  if (LPITEMIDLIST list = ParseWithTopNodes(Path, true)) {
    TOwnedIDList owned = Own(list);
    SelectIDList(list, false);
  }
}

LPITEMIDLIST TZavShellTree::ParseWithTopNodes(const String& Path, bool ReportFailures) {
  for (TTreeNode* top = Items()->GetFirstNode(); top != nullptr; top = top->GetNextSibling()) {
    HRESULT result = S_OK;
    TComponentRef<TZavShellTree> self(this);
    // The first top node that parses the path wins, and the caller owns the list.
    if (LPITEMIDLIST list = ParseWithNode(top, Path, result)) return list;
    // Each failing top node shows its own message box with the system text of its error code.
    if (ReportFailures && Application != nullptr) Application->MessageBox(GetSystemErrorText(uint32_t(result)), "");
    // The modal box may run code that frees the tree.
    if (!self) return nullptr;
  }
  return nullptr;
}

// The absolute list of the path as the node's folder parses it, first
// whole, then relative to the node's own path.
LPITEMIDLIST TZavShellTree::ParseWithNode(TTreeNode* Node, const String& Path, HRESULT& Result) {
  TZavShellTreeItem* data = Record(Node);
  IShellFolder* folder = data != nullptr ? data->ShellFolder.Get() : nullptr;
  if (folder == nullptr) {
    Result = E_FAIL;
    return nullptr;
  }
  LPITEMIDLIST relative = nullptr;
  // First the whole path is given to the node's folder.
  Result = folder->ParseDisplayName(Handle(), nullptr, Path, nullptr, &relative, nullptr);
  if (FAILED(Result) || relative == nullptr) {
    // Then the path relative to the node's own path; "." means the path is the node's own.
    const String rest = RelativePath(NodePath(Node), Path);
    if (rest == ".") return CopyIDList(data->AbsoluteIDList);
    constexpr HRESULT kPathNotFound = HRESULT(0x800A004Cu);
    // An empty remainder, a path not below the node, sets the fixed error code without parsing.
    Result =
        rest.empty() ? kPathNotFound : folder->ParseDisplayName(Handle(), nullptr, rest, nullptr, &relative, nullptr);
    if (FAILED(Result) || relative == nullptr) return nullptr;
  }
  TOwnedIDList owned = Own(relative);
  // relative is freed by owned once joined to the node's absolute list; the caller owns the
  // result.
  return ConcatIDLists(data->AbsoluteIDList, relative);
}

LPITEMIDLIST TZavShellTree::GetSelectedIDList() {
  TZavShellTreeItem* data = Record(Selected());
  // A copy the caller frees; nullptr without a selection or record.
  return data != nullptr ? CopyIDList(data->AbsoluteIDList) : nullptr;
}

TZavShellFolder TZavShellTree::GetSpecialFolder() {
  TZavShellTreeItem* data = Record(Selected());
  if (data == nullptr) return TZavShellFolder::SF_FILESYSTEMFOLDER;
  const int32_t folder = IDListSpecialFolder(data->AbsoluteIDList);
  // The drives folder with a nonempty path counts as a file-system folder.
  if (folder == int32_t(TZavShellFolder::SF_DRIVES) && !GetSelectedFolder().empty())
    return TZavShellFolder::SF_FILESYSTEMFOLDER;
  // Numbers outside 1 to ZavShellFolderCount - 1 count as a file-system folder.
  return folder > 0 && folder < ZavShellFolderCount ? TZavShellFolder(folder) : TZavShellFolder::SF_FILESYSTEMFOLDER;
}

void TZavShellTree::SetSpecialFolder(TZavShellFolder Value) {
  // Cleared so Loaded does not later override this selection.
  FStoredSelectedFolder.clear();
  // A file-system folder has no special location, and a special folder the browser cannot reach
  // leaves the selection alone.
  if (Value == TZavShellFolder::SF_FILESYSTEMFOLDER || !FBrowser->SetSpecialFolder(Value)) return;
  TOwnedIDList list = Own(FBrowser->GetFolderIDList());
  SelectIDList(list.get(), false);
}

String TZavShellTree::NodePath(TTreeNode* Node) {
  TZavShellTreeItem* data = Record(Node);
  // Empty for no selection, a node without a record, and the desktop root.
  if (data == nullptr || IsDesktopRoot(Node)) return String();
  return PathFromIDList(data->AbsoluteIDList);
}

void TZavShellTree::GoUp() {
  TTreeNode* selected = Selected();
  TTreeNode* parent = selected != nullptr ? selected->Parent() : nullptr;
  // No selection or a top node has no parent to go to.
  if (parent == nullptr) return;
  // Through the timer: during a link round the link is disabled, and the
  // others hear of the parent once the round is over.
  FImmediateChange = false;
  // Only the interval changes here; Change starts the timer.
  SetSelectionDelay(ZavTreeMouseDelay);
  SetSelected(parent);
}

void TZavShellTree::SetSelectionDelay(uint32_t Milliseconds) { FSelectionDelayTimer->SetInterval(Milliseconds); }

// ---- Selection changes ------------------------------------------------------------------------------------

void TZavShellTree::Change(TTreeNode* Node) {
  if (Node != nullptr && !FRecreating && !FDestroying) {
    // Nothing reaches the link while the window is rebuilt or the tree destroyed.
    if (FImmediateChange) {
      // Passed on now; a change still waiting on the timer is this one.
      FImmediateChange = false;
      FSelectionDelayTimer->SetEnabled(false);
      SelectionChanged(Node);
    } else {
      // Disabling then enabling restarts the countdown, so a quick run of changes notifies the
      // link once, after the last.
      FSelectionDelayTimer->SetEnabled(false);
      FSelectionDelayTimer->SetEnabled(true);
    }
  }
  // The base's Change may run handlers that free the tree.
  TComponentRef<TZavShellTree> self(this);
  TCustomTreeView::Change(Node);
  // Nodes without a window item are skipped.
  if (!self || Node == nullptr || Node->ItemId() == nullptr) return;
  if (FExpandOnSelected) Node->Expand(false);
  // Every change of a node with a record adds a copy of its list to the history, recreations
  // included.
  if (TZavShellTreeItem* data = Record(Node)) FHistory->Add(CopyIDList(data->AbsoluteIDList));
}

void TZavShellTree::SelectionDelayTick() {
  // One-shot: the timer stops itself before notifying, and notifies only while a window exists.
  FSelectionDelayTimer->SetEnabled(false);
  if (HandleAllocated()) SelectionChanged(Selected());
}

void TZavShellTree::SelectionChanged(TTreeNode* Node) {
  TZavShellTreeItem* data = Record(Node);
  if (FShellLink == nullptr || data == nullptr || FRecreating) return;
  // The link learns whether the node has a parent even while loading.
  FShellLink->SetShowParentItem(Node->Parent() != nullptr);
  if (Loading()) return;
  TZavShellTreeItem* parent = Record(Node->Parent());
  // A file shown in the tree is reported as a selection inside its parent folder; anything else as
  // a folder change.
  if (ShowFiles() && !data->IsFolder && parent != nullptr)
    FShellLink->NotifySelection(this, parent->AbsoluteIDList, data->IDList);
  else
    FShellLink->NotifyFolderChange(this, data->AbsoluteIDList);
}

// ---- Refresh ------------------------------------------------------------------------------------------------

void TZavShellTree::RefreshNode(TTreeNode* Node, bool Recursive) {
  TZavShellTreeItem* data = Record(Node);
  // Skipped while loading, and for nodes without a record and for non-folders.
  if (Loading() || data == nullptr || !data->IsFolder) return;
  for (TTreeNode* c = Node->GetFirstChild(); c != nullptr; c = c->GetNextSibling())
    if (TZavShellTreeItem* child = Record(c)) child->Seen = false;
  bool added = false;
  try {
    FBrowser->SetFolderIDList(data->AbsoluteIDList);
    while (FBrowser->Next()) added = SeeObject(Node) || added;
  } catch (const Exception&) {
    // What was found so far counts; the rest is left as it was.
    for (TTreeNode* c = Node->GetFirstChild(); c != nullptr; c = c->GetNextSibling())
      if (TZavShellTreeItem* child = Record(c)) child->Seen = true;
  }
  // Unseen children go and expanded ones are refreshed in turn.
  RefreshChildren(Node, Recursive);
  // New nodes are added at the end, so sorting is only needed when something was added.
  if (added) SortChildren(Node);
}

// Marks the child of the browser's current object seen, or adds one; true
// when a node was added.
bool TZavShellTree::SeeObject(TTreeNode* Node) {
  // The same filters as AddFolderNode apply, except the archive test, which AddFolderNode runs on
  // a new object.
  const uint32_t attributes = FBrowser->GetAttributes(SFGAO_LINK | SFGAO_HIDDEN | SFGAO_FOLDER);
  const bool folder = (attributes & SFGAO_FOLDER) != 0;
  if ((attributes & SFGAO_LINK) != 0 || (!folder && !ShowFiles()) ||
      ((attributes & SFGAO_HIDDEN) != 0 && !ShowHidden()))
    return false;
  // Texts compare exactly: a folder renamed in letter case is a new node.
  const String name = FBrowser->GetDisplayName();
  // The first unseen child with the same text is taken, so several children with one name each
  // pair with one object.
  for (TTreeNode* c = Node->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
    TZavShellTreeItem* child = Record(c);
    if (child == nullptr || child->Seen || c->Text() != name) continue;
    child->Seen = true;
    // With files shown a node is expandable when it is a folder or has subfolders.
    c->SetHasChildren(ShowFiles() ? folder || FBrowser->HasSubFolders() : FBrowser->HasSubFolders());
    return false;
  }
  return AddFolderNode(Node) != nullptr;
}

void TZavShellTree::RefreshChildren(TTreeNode* Node, bool Recursive) {
  TTreeNode* c = Node->GetFirstChild();
  while (c != nullptr) {
    // Saved first because deleting c would end the sibling walk.
    TTreeNode* next = c->GetNextSibling();
    TZavShellTreeItem* child = Record(c);
    if (child == nullptr || !child->Seen) {
      // Children not seen in the last listing, or without a record, are deleted.
      c->Delete();
    } else if (Recursive && c->Expanded()) {
      RefreshNode(c, true);
      UpdateStateImage(c);
    } else {
      // A collapsed child that had been filled loses its children but keeps its button, and
      // FillChildren fills it again when next expanded.
      if (c->GetFirstChild() != nullptr) {
        // Filled again when next expanded.
        const bool hasChildren = c->HasChildren();
        if (c->Expanded()) c->Collapse(false);
        c->DeleteChildren();
        c->SetHasChildren(hasChildren);
      }
      UpdateStateImage(c);
    }
    c = next;
  }
}

void TZavShellTree::RefreshTree() {
  THourglass hourglass;
  TComponentRef<TZavShellTree> self(this);
  // Pending messages run first; they may free the tree or destroy its window, hence the checks
  // after.
  if (Application != nullptr) Application->ProcessMessages();
  if (!self || !HandleAllocated()) return;
  TTreeNode* root = Items()->GetFirstNode();
  // Only a root whose children were filled is refreshed.
  if (root != nullptr && root->GetFirstChild() != nullptr) RefreshNode(root, true);
}

void TZavShellTree::RefreshSelected() {
  if (Selected() == nullptr) return;
  TComponentRef<TZavShellTree> self(this);
  if (Application != nullptr) Application->ProcessMessages();
  if (!self || !HandleAllocated()) return;
  TTreeNode* selected = Selected();
  if (selected == nullptr) return;
  auto endUpdate = UpdateScope(Items());
  // A selected node with empty text is refreshed through its parent.
  RefreshNode(selected->Text().empty() && selected->Parent() != nullptr ? selected->Parent() : selected, true);
  // Folders cut to the clipboard and moved elsewhere vanish from their parents.
  RefreshCutParents();
  // The check states of the selection and its ancestors may have changed.
  UpdateAncestorStates(Selected());
}

void TZavShellTree::RefreshCutParents() {
  std::vector<TTreeNode*> done;
  for (;;) {
    TTreeNode* target = nullptr;
    // Finds the first node in tree order with a cut child and a parent not yet refreshed; nodes
    // shown cut because they are hidden count too.
    for (TTreeNode* n = Items()->GetFirstNode(); n != nullptr && target == nullptr; n = n->GetNext())
      if (TTreeNode* parent = n->Parent();
          parent != nullptr && n->Cut() && std::find(done.begin(), done.end(), parent) == done.end())
        target = parent;
    if (target == nullptr) return;
    // Each parent is refreshed once; the scan restarts because the refresh deletes nodes.
    done.push_back(target);
    RefreshNode(target, true);
  }
}

// ---- Check boxes -----------------------------------------------------------------------------------------------

void TZavShellTree::SetCheckBoxes(bool Value) {
  FCheckBoxes = Value;
  if (!Value) {
    // State images set by someone else stay attached; only this tree's own list is detached and
    // freed.
    if (StateImages() == FStateImages) SetStateImages(nullptr);
    delete FStateImages;
    FStateImages = nullptr;
  } else if (StateImages() == nullptr) {
    // Created only when no state images are set, so a list assigned elsewhere is kept.
    FStateImages = new TZavSelectionStateImageList(this);
    SetStateImages(FStateImages);
  }
  if (!HandleAllocated()) return;
  TTreeNode* top = Items()->GetFirstNode();
  if (top == nullptr) return;
  // Off: the pictures go with the state images.
  for (TTreeNode* n = top; !Value && n != nullptr; n = n->GetNext()) n->SetStateIndex(-1);
  UpdateStateImage(top);
  // The tree is refreshed so the state images reach the shown nodes.
  RefreshNode(top, true);
}

// The node's check state in the link's selection, as its state image.
void TZavShellTree::UpdateStateImage(TTreeNode* Node) {
  TZavShellTreeItem* data = Record(Node);
  // Needs a link, check boxes on and a record.
  if (FShellLink == nullptr || !FCheckBoxes || data == nullptr) return;
  bool viaAncestor = false;
  // The state image's index is the check state.
  Node->SetStateIndex(FShellLink->Selection()->GetStateOfIDList(data->AbsoluteIDList, viaAncestor));
}

void TZavShellTree::UpdateAncestorStates(TTreeNode* Node) {
  // From the node up to its top node.
  for (TTreeNode* n = Node; n != nullptr; n = n->Parent()) UpdateStateImage(n);
}

// ---- Properties ------------------------------------------------------------------------------------------------

void TZavShellTree::SetShellLink(TZavShellLink* Value) {
  // The same link again changes nothing.
  if (Value == FShellLink) return;
  if (FShellLink != nullptr) {
    // The old link loses the window and the free notice.
    if (HandleAllocated()) FShellLink->UnregisterWindow(WindowHandle());
    FShellLink->RemoveFreeNotification(this);
  }
  FShellLink = Value;
  if (FShellLink != nullptr) {
    // Notification clears the pointer when the new link is freed.
    FShellLink->FreeNotification(this);
    FShellLink->RegisterWindow(Handle());
  }
}

void TZavShellTree::SetShowOptions(TZavShellShowOptions Value) {
  // Unchanged options cause no refresh.
  if (Value == FShowOptions) return;
  FShowOptions = Value;
  FBrowser->SetShowErrorMessages(Value.Contains(TZavShellShowOption::soShowErrorMessages));
  // The refresh applies the new file and hidden filters to filled nodes.
  RefreshTree();
}

void TZavShellTree::SetShowOption(TZavShellShowOption Option, bool On) {
  // The change goes through SetShowOptions, so setting an option that is already on does not
  // refresh.
  TZavShellShowOptions options = FShowOptions;
  if (On)
    options.Include(Option);
  else
    options.Exclude(Option);
  SetShowOptions(options);
}

void TZavShellTree::SetFileSystemOnly(bool Value) {
  FBrowser->SetFileSystemOnly(Value);
  // The browser's new setting takes effect as the refresh lists filled nodes again.
  RefreshTree();
}

void TZavShellTree::SetFilter(const String& Value) {
  FBrowser->SetFilter(Value);
  // Filled nodes are listed again under the browser's new filter.
  RefreshTree();
}
