// The input tree: scanning folders, the duplicate question, adding, removing,
// the new-folder item and its rename, the file-type filter and drops.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "app/input/inputtabbase.h"
#include "app/settings/fileobject.h"
#include "app/settings/guarded.h"
#include "app/settings/marloutils.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/files.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/comctrls_treeview.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/timers.h"
#include "shell/shelllist.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinprogressdialog.h"

namespace {

// The base name for a new folder item; UniqueNewFolderName adds "(n)" to it when the name is
// taken.
const char* const kNewFolder = "New Folder";

// The node's children, or the top-level nodes for nil.
std::vector<TTreeNode*> Level(TTreeView* Tree, TTreeNode* Node) {
  std::vector<TTreeNode*> out;
  TTreeNode* n = Node != nullptr ? Node->GetFirstChild() : Tree->Items()->GetFirstNode();
  for (; n != nullptr; n = n->GetNextSibling()) out.push_back(n);
  return out;
}

bool NameTaken(const std::vector<TTreeNode*>& Nodes, const String& Name, TTreeNode* Except) {
  // The comparison ignores case because both sides are upper-cased. Except lets a node being
  // renamed skip itself; a null Except checks every node.
  const String upper = UpperCase(Name);
  return std::any_of(Nodes.begin(), Nodes.end(),
                     [&](TTreeNode* n) { return n != Except && UpperCase(n->Text()) == upper; });
}

// The display name of a path: its last part; the first character of the
// trimmed path when it has none (the root "/" is "/").
String DisplayName(const String& Path) {
  String name = ExtractFileName(RemoveTrailingBackslash(Path));
  const String trimmed = Trim(Path);
  if (name.empty() && !trimmed.empty()) name = trimmed.substr(0, 1);
  return name;
}

// Turns CompareByName's three-way result into the less-than test that the sorts need.
bool SortByName(const TMyFileObject* A, const TMyFileObject* B) { return CompareByName(A, B) < 0; }

}  // namespace

// Tag 1 is set by ProgressDialogCancel. It is reset to 0 when the dialog is shown and before each
// add.
bool TInputTabBase::Cancelled() const { return ProgressDialog->Tag() == 1; }

void TInputTabBase::SetProgress(int32_t Value) {
  if (ProgressDialog->Shown()) ProgressDialog->SetValue(Value);
}

// The entries come from SetKnownExtensionsFromPattern, and the match ignores case. For example,
// the pattern "*.mp3" stores ".mp3", which matches "SONG.MP3".
bool TInputTabBase::IsKnownExtension(const String& Path) const {
  const String ext = UpperCase(ExtractFileExt(Path));
  // A file with no extension is never accepted.
  if (ext.empty()) return false;
  return std::any_of(FKnownExtensions.begin(), FKnownExtensions.end(),
                     [&](const String& e) { return UpperCase(e) == ext; });
}

void TInputTabBase::ScanFolderNode(TTreeNode* Node) {
  std::vector<TDirId> chain;
  // Each top-level scan starts with an empty chain.
  ScanFolder(Node, chain);
}

// Lists a folder's subfolders and accepted files under Node, subfolders
// scanned at once. Chain holds the folders from the added root down to this
// one: a folder met again through a link is listed but not entered, so a
// link to an ancestor cannot loop.
void TInputTabBase::ScanFolder(TTreeNode* Node, std::vector<TDirId>& Chain) {
  TMyFileObject* rec = Record(Node);
  if (rec == nullptr) return;
  // The trailing backslash lets entry names be appended directly.
  const String folder = AddTrailingBackslash(rec->Path);
  struct stat self {};
  if (::stat(folder.c_str(), &self) != 0 || !S_ISDIR(self.st_mode)) return;
  // A folder is identified by its device and inode, so the same folder reached through two paths
  // compares equal.
  const TDirId id{uint64_t(self.st_dev), uint64_t(self.st_ino)};
  if (std::find(Chain.begin(), Chain.end(), id) != Chain.end()) return;
  Chain.push_back(id);
  // The pop runs on every return, including a cancel, so the caller's chain stays as it was.
  auto pop = ScopeExit([&] { Chain.pop_back(); });
  // Handles pending messages, which is how a Cancel click can set the tag that Cancelled checks
  // below.
  Application->ProcessMessages();

  // The records are owned by vectors until they are added, so any left unadded after a cancel are
  // freed.
  std::vector<std::unique_ptr<TMyFileObject>> folders, files;
  if (DIR* dir = ::opendir(folder.c_str())) {
    auto close = ScopeExit([&] { ::closedir(dir); });
    while (dirent* e = ::readdir(dir)) {
      const String name = e->d_name;
      if (name == "." || name == "..") continue;
      const String path = folder + name;
      struct stat st {};
      // lstat is used first so that links can be told apart from their targets.
      if (::lstat(path.c_str(), &st) != 0) continue;
      // After a link is followed, st describes the target, so a link to a folder is scanned as a
      // folder.
      if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0) continue;  // a dangling link
      auto item = std::make_unique<TMyFileObject>();
      item->Path = path;
      item->Name = name;
      // Folders are always kept; other entries are kept only when their extension is known.
      if (S_ISDIR(st.st_mode)) {
        item->IsFolder = true;
        folders.push_back(std::move(item));
      } else if (IsKnownExtension(name)) {
        item->Size = int64_t(st.st_size);
        item->FileDate = GetFileDate(path);
        files.push_back(std::move(item));
      }
    }
  }
  auto byName = [](const auto& A, const auto& B) { return SortByName(A.get(), B.get()); };
  // Folders come first and files second, each sorted by name. The stable sort keeps readdir order
  // among equal names.
  std::stable_sort(folders.begin(), folders.end(), byName);
  std::stable_sort(files.begin(), files.end(), byName);
  for (auto& f : folders) {
    if (Cancelled()) return;
    // The record is handed to the tree; TreeViewDeletion deletes it when the node goes.
    TTreeNode* child = AddRecordNode(Node, f.release());
    ScanFolder(child, Chain);
    // A folder is counted only after its whole subtree has been scanned.
    ++FFolderCount;
  }
  for (auto& f : files) {
    if (Cancelled()) return;
    AddRecordNode(Node, f.release());
    ++FFileCount;
  }
}

bool TInputTabBase::ResolveDuplicates(TTreeNode* Node, std::vector<String>& Paths) {
  // Names are checked against the target level only; a null Node means the top level.
  const std::vector<TTreeNode*> existing = Level(TreeView, Node);
  std::vector<TTreeNode*> remove;
  std::vector<String> kept;
  // The answer carries over from path to path, so after Yes to All no further question is asked.
  int32_t answer = 0;
  for (const String& path : Paths) {
    const String name = DisplayName(path);
    const String upper = UpperCase(name);
    auto it =
        std::find_if(existing.begin(), existing.end(), [&](TTreeNode* n) { return UpperCase(n->Text()) == upper; });
    // A name with no match is kept. So is a name whose match is already marked for removal; in
    // that case both added paths with that name are kept.
    if (it == existing.end() || std::find(remove.begin(), remove.end(), *it) != remove.end()) {
      kept.push_back(path);
      continue;
    }
    if (answer != mrYesToAll) {
      if (FMainForm != nullptr && FMainForm->HandleAllocated()) ForceForegroundWindow(FMainForm->Handle());
      answer = Ask(FSwitches.DuplicateText, name, TMsgDlgType::mtConfirmation,
                   TMsgDlgButtons{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel, TMsgDlgBtn::mbYesToAll});
      // Cancel aborts the whole add. No node is removed, Paths is left unchanged, and the result
      // is false.
      if (answer == mrCancel) return false;
    }
    // Yes replaces the old entry: its node is marked and the path is kept. No keeps the old node
    // and drops the path. For example, adding {A, B} over an existing A with Yes gives {A, B} and
    // removes the old A.
    if (answer == mrYes || answer == mrYesToAll) {
      remove.push_back(*it);
      kept.push_back(path);
    }
  }
  Paths = std::move(kept);
  // Nodes are deleted only after the loop, so the pointers in existing stay valid while it runs.
  for (TTreeNode* n : remove) Guarded([&] { n->Delete(); });
  return true;
}

TTreeNode* TInputTabBase::AddTarget() {
  TTreeNode* sel = TreeView->Selected();
  if (sel == nullptr) return nullptr;
  TMyFileObject* rec = Record(sel);
  // The target is the selected folder itself, or the selected file's parent, which is null for a
  // top-level file. With no selection it is null, meaning the top level.
  return rec != nullptr && rec->IsFolder ? sel : sel->Parent();
}

void TInputTabBase::AddPathsToInputList(std::vector<String> Paths, uint32_t DelayMs) {
  const TTVChangedEvent change = TreeView->OnChange;
  // The OnChange handler is kept and detached while adding, so tree changes do not fire it on each
  // node.
  if (FSwitches.QuietTreeWhileAdding) TreeView->OnChange = nullptr;
  ProgressDialog->ShowPercent = true;
  ProgressDialog->LabelCaption = MyStringCollection->S(FSwitches.AddingText);
  ProgressDialog->MinValue = 0;
  ProgressDialog->MaxValue = 100;
  ProgressDialog->SetTag(0);
  bool sort = false;
  {
    TreeView->Items()->BeginUpdate();
    bool resolved = false;
    // Runs on every exit, exceptions included. The full bar and the optional pause happen only if
    // duplicates were resolved; the rest always clears the selection, ends the update and restores
    // OnChange.
    auto finish = ScopeExit([&] {
      if (resolved) {
        ProgressDialog->SetValue(ProgressDialog->MaxValue);
        if (DelayMs > 0) Sleep(DelayMs);
      }
      TreeView->ClearSelection();
      TreeView->Items()->EndUpdate();
      if (FSwitches.QuietTreeWhileAdding) TreeView->OnChange = change;
    });
    FTargetNode = AddTarget();
    resolved = ResolveDuplicates(FTargetNode, Paths);
    if (resolved && !Paths.empty()) {
      AddPaths(Paths);
      // Sorting happens only when SortList picks an entry past index 0 and the add was not
      // cancelled.
      sort = SortList->ItemIndex() > 0 && !Cancelled();
    }
  }
  // Sorting runs after the scope, once EndUpdate and the OnChange restore have already happened.
  if (sort) SortListClick(SortList);
}

void TInputTabBase::AddPaths(const std::vector<String>& Paths) {
  ProgressDialog->SetTag(0);
  ProgressDialog->SetValue(0);
  ProgressDialog->Execute(true);
  // Pending messages are handled before the loop starts, while the dialog is showing.
  Application->ProcessMessages();
  Application->ProcessMessages();
  const size_t n = Paths.size();
  for (size_t i = 0; i < n; ++i) {
    const String& path = Paths[i];
    auto item = std::make_unique<TMyFileObject>();
    item->Path = path;
    item->Name = DisplayName(path);
    if (DirectoryExists(path)) {
      // Folders are stored without the trailing backslash and scanned recursively at once.
      item->Path = RemoveTrailingBackslash(path);
      item->IsFolder = true;
      TTreeNode* node = AddRecordNode(FTargetNode, item.release());
      ScanFolderNode(node);
      ++FFolderCount;
    } else if (FastFileExists(path)) {
      item->Size = GetFileSize64(path);
      item->FileDate = GetFileDate(path);
      AddRecordNode(FTargetNode, item.release());
      ++FFileCount;
    }
    // The percent uses i before it is counted. For n = 4 it shows 0, 25, 50 and 75; the caller
    // sets the full value at the end.
    SetProgress(int32_t(i * 100 / n));
    if (Cancelled()) break;
  }
  // The target node is expanded so the new entries can be seen. At the top level there is no node
  // to expand.
  if (FTargetNode != nullptr) FTargetNode->Expand(false);
}

void TInputTabBase::SelectAllNodes() {
  {
    auto update = UpdateScope(TreeView->Items());
    TreeView->ClearSelection();
    std::vector<TTreeNode*> all;
    // GetNext walks the tree depth first, so nodes at every level are collected.
    for (TTreeNode* n = TreeView->Items()->GetFirstNode(); n != nullptr; n = n->GetNext()) all.push_back(n);
    TreeView->Select(all);
  }
  // The counts are refreshed after the update scope has ended.
  DisplayFileNumberTimerTimer(this);
}

void TInputTabBase::ClearNodeSelection() {
  auto update = UpdateScope(TreeView->Items());
  TreeView->ClearSelection();
}

void TInputTabBase::RemoveNodes(std::vector<TTreeNode*> Nodes) {
  if (Nodes.empty()) return;
  TreeView->ClearSelection();
  auto update = UpdateScope(TreeView->Items());
  // Deletion runs from the last node back to the first. Each node's delete is guarded, so one
  // failure does not stop the rest.
  for (auto it = Nodes.rbegin(); it != Nodes.rend(); ++it) Guarded([&] { (*it)->Delete(); });
}

void TInputTabBase::ClearInputList() {
  TreeView->ClearSelection();
  {
    auto update = UpdateScope(TreeView->Items());
    TreeView->Items()->Clear();
  }
  DisplayFileNumberTimerTimer(this);
}

String TInputTabBase::UniqueNewFolderName(TTreeNode* Node) {
  const std::vector<TTreeNode*> level = Level(TreeView, Node);
  // For example, if "New Folder" and "New Folder(1)" are both taken, the result is "New
  // Folder(2)".
  if (!NameTaken(level, kNewFolder, nullptr)) return kNewFolder;
  for (int32_t n = 1;; ++n) {
    const String name = String(kNewFolder) + "(" + IntToStr(n) + ")";
    if (!NameTaken(level, name, nullptr)) return name;
  }
}

bool TInputTabBase::IsNameFreeAtLevel(TTreeNode* Node, const String& Name) {
  // Node itself is excluded, so keeping its own name passes. A null parent checks the top level.
  return !NameTaken(Level(TreeView, Node->Parent()), Name, Node);
}

void TInputTabBase::SetKnownExtensionsFromPattern(const String& Pattern) {
  // A '*' starts a new entry and drops any text gathered before it; a ';' ends the entry. For
  // example, "*.mp3;*.wav" gives ".mp3" and ".wav", "*.a;b" gives only ".a", and "*.*" gives
  // nothing.
  FKnownExtensions.clear();
  String current;
  bool open = false;
  for (size_t i = 0; i < Pattern.size(); ++i) {
    const char c = Pattern[i];
    if (c == '*') {
      current.clear();
      open = true;
    } else if (c == ';') {
      if (open && !current.empty()) FKnownExtensions.push_back(current);
      current.clear();
      open = false;
    } else {
      current += c;
    }
  }
  if (open && !current.empty()) FKnownExtensions.push_back(current);
}

void TInputTabBase::ApplyFileTypeFilter() {
  const int32_t i = FiletypeList->ItemIndex();
  if (i < 0) return;
  const String text = FiletypeList->Items()->Strings(i);
  const size_t a = text.find('(');
  const size_t b = text.find(')');
  // Both parentheses must be present with at least two characters between them. For example,
  // "Audio (*.mp3)" yields "*.mp3".
  if (a == String::npos || b == String::npos || a + 2 >= b) return;
  const String pattern = text.substr(a + 1, b - a - 1);
  // A pattern of three characters or fewer, such as "*.*", leaves the filter and the known
  // extensions unchanged.
  if (pattern.size() <= 3) return;
  ShellList->SetFilter(pattern);
  ShellList->Refresh();
  // The shell list's filter and the scan's accepted extensions come from the same pattern.
  SetKnownExtensionsFromPattern(pattern);
}

void TInputTabBase::FiletypeListChange(TObject*) {
  // A nonzero Tag on the combo box suppresses the filter change.
  if (FiletypeList->Tag() != 0) return;
  Guarded([&] { ApplyFileTypeFilter(); });
}

// ---- Tree events ---------------------------------------------------------------

void TInputTabBase::TreeViewDeletion(TObject*, TTreeNode* Node) {
  FInputChanged = true;
  TMyFileObject* rec = Record(Node);
  if (rec == nullptr) return;
  // The counts never drop below zero.
  if (rec->IsFolder)
    FFolderCount = std::max(0, FFolderCount - 1);
  else
    FFileCount = std::max(0, FFileCount - 1);
  // The target is forgotten so a deleted node is never used for adding.
  if (FTargetNode == Node) FTargetNode = nullptr;
  // Data is cleared before the record is freed, so the node no longer points at freed memory.
  Node->SetData(nullptr);
  delete rec;
}

void TInputTabBase::TreeViewAddition(TObject*, TTreeNode*) { FInputChanged = true; }

void TInputTabBase::TreeViewEditing(TObject*, TTreeNode* Node, bool& AllowEdit) {
  TMyFileObject* rec = Record(Node);
  // Only folder entries can be renamed, and only while FolderEditing is on.
  AllowEdit = FSwitches.FolderEditing && rec != nullptr && rec->IsFolder;
}

void TInputTabBase::TreeViewEdited(TObject*, TTreeNode* Node, String& S) {
  Guarded([&] {
    FInputChanged = true;
    TMyFileObject* rec = Record(Node);
    if (rec == nullptr) {
      S = Node->Text();
      return;
    }
    const String name = Trim(S);
    // A new name must be non-empty and contain no slash or backslash. Its extension must match the
    // old one, ignoring case, and no sibling may have it. For example, renaming "Music" to
    // "Music.old" is refused because the extension changes.
    const bool ok = !name.empty() && name.find('/') == String::npos && name.find('\\') == String::npos &&
                    UpperCase(ExtractFileExt(name)) == UpperCase(ExtractFileExt(rec->Name)) &&
                    IsNameFreeAtLevel(Node, name);
    if (!ok) {
      // On refusal the old text is put back and the user is told.
      S = Node->Text();
      Ask(FSwitches.RenameRefusedText, String(), TMsgDlgType::mtInformation, TMsgDlgButtons{TMsgDlgBtn::mbOK});
      return;
    }
    // The trimmed name is stored both as the node's text and in the record.
    S = name;
    rec->Name = name;
  });
}

void TInputTabBase::TreeViewKeyDown(TObject*, uint16_t& Key, TShiftState Shift) {
  Guarded([&] {
    // Keys are ignored during an in-place edit, so Delete and Ctrl+A reach the editor instead.
    if (TreeView->IsEditing()) return;
    if (Key == VK_DELETE) {
      BntRemoveClick(this);
    } else if (Shift == TShiftState{ssCtrl} && Key == 'A') {
      DiscardKeyboardMessages();
      SelectAllNodes();
    } else if (Shift == TShiftState{ssCtrl} && Key == 'D') {
      DiscardKeyboardMessages();
      ClearNodeSelection();
    }
  });
}

void TInputTabBase::TreeViewKeyUp(TObject* Sender, uint16_t& Key, TShiftState) {
  if (IsNavigationKey(Key)) TreeViewClick(Sender);
}

void TInputTabBase::TreeViewMouseDown(TObject*, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  Guarded([&] {
    TTreeNode* hit = TreeView->GetNodeAt(X, Y);
    if (Button == TMouseButton::mbLeft && Shift == TShiftState{ssLeft}) {
      // A plain left click on empty space, or on a node other than the selected one, clears the
      // selection. A click on the selected node keeps it.
      if (hit == nullptr || (TreeView->Selected() != nullptr && TreeView->Selected() != hit))
        TreeView->ClearSelection();
    } else if (Button == TMouseButton::mbRight && Shift == TShiftState{ssRight}) {
      // A right click first selects the node under the pointer, so the menu acts on it.
      if (hit != nullptr)
        TreeView->Select(hit);
      else
        TreeView->ClearSelection();
      const TPoint p = TreeView->ClientToScreen(TPoint{X, Y});
      TreeViewMenu->Popup(p.X, p.Y);
    }
  });
}

void TInputTabBase::TreeViewMenuPopup(TObject*) {
  // Remmove1 needs a selected node; Remove1 needs the tree to have any node at all.
  Remmove1->SetEnabled(TreeView->Selected() != nullptr);
  Remove1->SetEnabled(TreeView->Items()->Count() > 0);
}

// ---- Buttons -------------------------------------------------------------------

std::vector<String> TInputTabBase::SelectedListPaths() {
  std::vector<String> paths;
  for (int32_t i = 0; i < ShellList->Items()->Count(); ++i) {
    TListItem* item = ShellList->Items()->Item(i);
    // Paths are collected in the list's item order.
    if (item->Selected()) paths.push_back(ShellList->GetItemPath(item));
  }
  return paths;
}

void TInputTabBase::BntAddClick(TObject* Sender) {
  Guarded([&] {
    std::vector<String> paths = SelectedListPaths();
    if (paths.empty()) {
      Ask(FSwitches.NoSelectionText, String(), TMsgDlgType::mtInformation, TMsgDlgButtons{TMsgDlgBtn::mbOK});
      return;
    }
    // A null Sender keeps the tree's selection and uses a 100 ms hold instead of 50.
    if (Sender != nullptr) TreeView->ClearSelection();
    AddPathsToInputList(std::move(paths), Sender != nullptr ? 50 : 100);
    DisplayFileNumberTimerTimer(this);
  });
}

void TInputTabBase::BntAddAllClick(TObject*) {
  Guarded([&] {
    for (int32_t i = 0; i < ShellList->Items()->Count(); ++i) ShellList->Items()->Item(i)->SetSelected(true);
  });
  // Called after the guarded block, so the add still runs even if selecting the items failed.
  BntAddClick(BntAddAll);
}

void TInputTabBase::BntRemoveClick(TObject*) {
  Guarded([&] {
    std::vector<TTreeNode*> nodes;
    for (int32_t i = 0; i < TreeView->SelectionCount(); ++i) nodes.push_back(TreeView->Selections(i));
    // Children of a removed folder go with it.
    std::erase_if(nodes, [&](TTreeNode* n) {
      return std::any_of(nodes.begin(), nodes.end(), [&](TTreeNode* p) { return p != n && n->HasAsParent(p); });
    });
    // The nodes are sorted by position in the tree; RemoveNodes then deletes from the last one
    // back.
    std::sort(nodes.begin(), nodes.end(),
              [](TTreeNode* A, TTreeNode* B) { return A->AbsoluteIndex() < B->AbsoluteIndex(); });
    RemoveNodes(std::move(nodes));
    DisplayFileNumberTimerTimer(this);
  });
}

void TInputTabBase::BntClearClick(TObject*) {
  Guarded([&] { ClearInputList(); });
}

// A Tag of 0 means running and 1 means cancelled; Cancelled reads it.
void TInputTabBase::ProgressDialogShow(TObject*) { ProgressDialog->SetTag(0); }
void TInputTabBase::ProgressDialogCancel(TObject*) { ProgressDialog->SetTag(1); }
void TInputTabBase::BeforeDelete(TObject*) { SetEnabled(false); }
void TInputTabBase::AfterDelete(TObject*) { SetEnabled(true); }

// ---- Drops ---------------------------------------------------------------------

void TInputTabBase::DropFileTargetDragOver(const TPoint& Client) {
  Guarded([&] {
    // A folder under the pointer is targeted only when DropIntoFolder is on.
    TTreeNode* node = FSwitches.DropIntoFolder ? TreeView->GetNodeAt(Client.X, Client.Y) : nullptr;
    TMyFileObject* rec = Record(node);
    if (rec != nullptr && rec->IsFolder) {
      const TRect text = node->DisplayRect(true);
      // The folder is selected only while the pointer is over its text. Otherwise the selection is
      // cleared, so AddTarget picks the top level.
      if (Client.X >= text.Left && Client.X < text.Right) {
        TreeView->ClearSelection();
        TreeView->Select(node);
        SafeFocus(TreeView);
        return;
      }
    }
    TreeView->ClearSelection();
  });
}

void TInputTabBase::DropFileTargetDrop(const std::vector<String>& Paths) {
  Guarded([&] {
    const int32_t os = GetOSVersionCode();
    // For OS version codes 0 to 5 the dropped paths are ignored; the add button's handler runs on
    // the shell list's selection instead.
    if (os >= 0 && os <= 5) {
      BntAddClick(this);
      return;
    }
    // Folders are always taken, and put first. Files are taken only when their extension is known.
    std::vector<String> names;
    for (const String& p : Paths)
      if (DirectoryExists(p)) names.push_back(p);
    for (const String& p : Paths)
      if (!DirectoryExists(p) && IsKnownExtension(p)) names.push_back(p);
    // The add runs later from HandleDropTimerTimer rather than inside the drop call.
    FDroppedNames = std::make_unique<std::vector<String>>(std::move(names));
    HandleDropTimer->SetInterval(100);
    HandleDropTimer->SetEnabled(true);
  });
}

void TInputTabBase::HandleDropTimerTimer(TObject*) {
  // The timer is disabled first, so each drop is handled once.
  HandleDropTimer->SetEnabled(false);
  Guarded([&] {
    if (FDroppedNames) AddPathsToInputList(*FDroppedNames, 50);
  });
  // The dropped names are released even if the add failed.
  FDroppedNames.reset();
  DisplayFileNumberTimerTimer(this);
}
