// Scanning folders, the duplicate question, adding, removing, the new-folder
// item and its rename, and drops.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <unordered_set>

#include "app/input/inputtree.h"

#include "app/batch/convertjob.h"

#include "app/input/inputbrowser.h"
#include "app/input/inputtabbase.h"
#include "app/input/smallpreview.h"
#include "app/input/tabcontrols.h"
#include "app/main/droptarget.h"
#include "shell/imagelists.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinpanel.h"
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
#include "skin/controls/skingauge.h"
#include "skin/controls/skinprogressdialog.h"

namespace {

// Base name for a new folder item; UniqueNewFolderName appends "(1)", "(2)" and so on while the
// name is taken at the level.
const char* const kNewFolder = "New Folder";
// How often an addition shows the count of the files it found.
constexpr int32_t kFoundStep = 500;
// Together with kFoundStep: FileFound refreshes the label once 500 more files have been found
// since the last refresh, or once 100 ms have passed since it, whichever comes first.
constexpr uint64_t kFoundEveryMs = 100;

// The node's children, or the top-level nodes for nil.
std::vector<TTreeNode*> Level(TTreeView* Tree, TTreeNode* Node) {
  std::vector<TTreeNode*> out;
  // A nil Node means the top level, so new-folder naming and duplicate checks for additions at the
  // root compare against the top-level nodes.
  TTreeNode* n = Node != nullptr ? Node->GetFirstChild() : Tree->Items()->GetFirstNode();
  for (; n != nullptr; n = n->GetNextSibling()) out.push_back(n);
  return out;
}

// Names are compared case-insensitively through UpperCase on both sides; Except is skipped so that
// a node being renamed never collides with its own current name. Each call walks the whole level.
bool NameTaken(const std::vector<TTreeNode*>& Nodes, const String& Name, TTreeNode* Except) {
  const String upper = UpperCase(Name);
  return std::any_of(Nodes.begin(), Nodes.end(),
                     [&](TTreeNode* n) { return n != Except && UpperCase(n->Text()) == upper; });
}

// The display name of a path: its last part; the first character of the
// trimmed path when it has none (the root "/" is "/").
String DisplayName(const String& Path) {
  String name = ExtractFileName(RemoveTrailingBackslash(Path));
  const String trimmed = Trim(Path);
  // An empty Path, or one of only spaces, gives an empty name.
  if (name.empty() && !trimmed.empty()) name = trimmed.substr(0, 1);
  return name;
}

// Turns CompareByName's three-way result into the strict less-than that std::stable_sort needs.
bool SortByName(const TMyFileObject* A, const TMyFileObject* B) { return CompareByName(A, B) < 0; }

// A dropped item as a message names it: a zero byte, which would end the
// text there, as "%00", bytes that are not UTF-8 read as Windows-1252; a
// long item (a line of a list may be megabytes) cut in its middle, between
// characters, to keep the message on the screen: its box grows with its one
// line.
String ShownDropItem(const String& Item) {
  // Texts up to 123 bytes (60 + 60 + the three dots) are shown whole, since cutting them would not
  // make them shorter.
  constexpr size_t kKept = 60;  // at each end
  const String s =
      DisplayText(StringReplace(Item, std::string_view("\0", 1), "%00", TReplaceFlags{TReplaceFlag::rfReplaceAll}));
  if (s.size() <= 2 * kKept + 3) return s;
  // A byte whose top two bits are 10 is a UTF-8 continuation byte. The head cut moves back off
  // such bytes and the tail cut moves forward, so no character is split. For a 200-byte text the
  // cuts start at 60 and 140; if byte 60 continues a character, head moves back to that
  // character's first byte, so the result may be a little shorter than 123 bytes.
  const auto inside = [&](size_t i) { return i < s.size() && (uint8_t(s[i]) & 0xC0) == 0x80; };
  size_t head = kKept, tail = s.size() - kKept;
  while (head > 0 && inside(head)) --head;
  while (inside(tail)) ++tail;
  return s.substr(0, head) + "..." + s.substr(tail);
}

}  // namespace

// Builds the tab's list controls on Panel and copies the known extensions from the switches. No
// handler is attached here; BindEvents wires them.
TInputTree::TInputTree(TInputTabBase& Tab, TbsSkinPanel* Panel)
    : FTab(Tab), FKnownExtensions(Tab.Switches().KnownExtensions) {
  using namespace tabcontrols;
  ZavSystemImageList = new TZavSystemImageList(&Tab);
  ZavSystemImageList->SetName("ZavSystemImageList");
  DropFileTarget = new TDropFileTarget(&Tab);
  DropFileTarget->SetName("DropFileTarget");
  // The drop target accepts both copy and move drags.
  DropFileTarget->SetDragtypes(TDragTypes{dtCopy, dtMove});
  DropFileTarget->SetGetDataOnEnter(true);
  DropFileTarget->SetShowImage(true);
  Label1 = MakeLabel(&Tab, Panel, "Label1", "Input list:", 8, 8);
  LabelFileNumber = MakeLabel(&Tab, Panel, "LabelFileNumber", "", 80, 8);
  TxtSort = MakeLabel(&Tab, Panel, "TxtSort", "Sort:", 212, 8);
  SortList = Make<TbsSkinComboBox>(&Tab, Panel, "SortList", 246, 4, 150, 22);
  for (const char* item :
       {"No sorting", "By file name", "By file size", "By date taken", "By file type", "By file name, descending",
        "By file size, descending", "By date taken, descending", "By file type, descending"})
    SortList->Items()->Add(item);
  TreeView = Make<TTreeView>(&Tab, Panel, "TreeView", 6, 30, 390, 204);
  TreeView->SetMultiSelect(true);
  TreeView->SetMultiSelectStyle(
      TMultiSelectStyle{TMultiSelectStyles::msControlSelect, TMultiSelectStyles::msShiftSelect});
  TreeView->SetHideSelection(false);
  TreeView->SetShowLines(false);
  TreeView->SetShowRoot(false);
  TreeView->SetImages(ZavSystemImageList);
  TreeView->SetIndent(19);
  // Editing stays off unless FolderEditing is set; TreeViewEditing applies the same switch and
  // also limits renames to folder items.
  TreeView->SetReadOnly(!Tab.Switches().FolderEditing);
  BntAdd = MakeButton(&Tab, Panel, "BntAdd", "Add", 402, 30, 92, 25);
  BntAddAll = MakeButton(&Tab, Panel, "BntAddAll", "Add all", 402, 60, 92, 25);
  BntRemove = MakeButton(&Tab, Panel, "BntRemove", "Remove", 402, 100, 92, 25);
  BntClear = MakeButton(&Tab, Panel, "BntClear", "Clear", 402, 130, 92, 25);
  TreeView->SetAnchors(TAnchors{TAnchorKind::akLeft, TAnchorKind::akTop, TAnchorKind::akRight});
  for (TControl* c : std::initializer_list<TControl*>{BntAdd, BntAddAll, BntRemove, BntClear, TxtSort, SortList})
    c->SetAnchors(TAnchors{TAnchorKind::akTop, TAnchorKind::akRight});

  TreeViewMenu = new TPopupMenu(&Tab);
  TreeViewMenu->SetName("TreeViewMenu");
  // Remmove1 is the "Remove" entry for the selection and Remove1 is "Remove all"; BindEvents
  // routes them to BntRemoveClick and BntClearClick.
  Remmove1 = AddMenuItem(&Tab, TreeViewMenu, "Remmove1", "Remove");
  Remove1 = AddMenuItem(&Tab, TreeViewMenu, "Remove1", "Remove all");
  // The timer is created disabled with a 100 ms interval. DropFileTargetDrop arms it, so the
  // addition and its dialogs run after the drop callback has returned.
  HandleDropTimer = MakeTimer(&Tab, "HandleDropTimer", 100, false);
  // Index 0 is "No sorting", so additions skip the re-sort until another order is chosen.
  SortList->SetItemIndex(0);
}

void TInputTree::BindEvents() {
  TreeView->OnDeletion = [this](TObject* s, TTreeNode* n) { TreeViewDeletion(s, n); };
  TreeView->OnAddition = [this](TObject* s, TTreeNode* n) { TreeViewAddition(s, n); };
  TreeView->OnEditing = [this](TObject* s, TTreeNode* n, bool& a) { TreeViewEditing(s, n, a); };
  TreeView->OnEdited = [this](TObject* s, TTreeNode* n, String& t) { TreeViewEdited(s, n, t); };
  TreeView->OnKeyDown = [this](TObject* s, uint16_t& k, TShiftState sh) { TreeViewKeyDown(s, k, sh); };
  TreeView->OnKeyUp = [this](TObject* s, uint16_t& k, TShiftState sh) { TreeViewKeyUp(s, k, sh); };
  TreeView->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int32_t x, int32_t y) {
    TreeViewMouseDown(s, b, sh, x, y);
  };
  TreeView->OnClick = [this](TObject* s) { TreeViewClick(s); };
  // Drags of the window framework are welcome over the tree.
  TreeView->OnDragOver = [](TObject*, TObject*, int32_t, int32_t, TDragState, bool& Accept) { Accept = true; };
  TreeViewMenu->OnPopup = [this](TObject* s) { TreeViewMenuPopup(s); };
  tabcontrols::PopupFromKeyboard(TreeView, TreeViewMenu);
  Remmove1->OnClick = [this](TObject* s) { BntRemoveClick(s); };
  Remove1->OnClick = [this](TObject* s) { BntClearClick(s); };
  BntAdd->OnClick = [this](TObject* s) { BntAddClick(s); };
  BntAddAll->OnClick = [this](TObject* s) { BntAddAllClick(s); };
  BntRemove->OnClick = [this](TObject* s) { BntRemoveClick(s); };
  BntClear->OnClick = [this](TObject* s) { BntClearClick(s); };
  SortList->OnChange = [this](TObject* s) { SortListClick(s); };
  HandleDropTimer->SetOnTimer([this](TObject* s) { HandleDropTimerTimer(s); });
  // Another program's drag may enter and drop at one position, with no
  // move between: the folder is chosen where it enters and where it drops.
  DropFileTarget->OnEnter = [this](TObject*, TShiftState, TPoint p, uint32_t&) { DropFileTargetDragOver(p); };
  DropFileTarget->OnDragOver = [this](TObject*, TShiftState, TPoint p, uint32_t&) { DropFileTargetDragOver(p); };
  // The target folder is chosen again at the exact drop point, then the dropped names are copied.
  // When DropFileTargetDrop takes nothing, the effect is set to none so the drag source learns the
  // drop was refused.
  DropFileTarget->OnDrop = [this](TObject*, TShiftState, TPoint p, uint32_t& Effect) {
    DropFileTargetDragOver(p);
    std::vector<String> paths;
    for (int32_t i = 0; i < DropFileTarget->Files()->Count(); ++i) paths.push_back(DropFileTarget->Files()->Strings(i));
    if (!DropFileTargetDrop(paths, DropFileTarget->LeftOut())) Effect = DROPEFFECT_NONE;
  };
}

// Each node's Data holds its TMyFileObject. The node owns it, and TreeViewDeletion frees it.
TMyFileObject* TInputTree::Record(TTreeNode* Node) {
  return Node != nullptr ? static_cast<TMyFileObject*>(Node->Data()) : nullptr;
}

int32_t TInputTree::IconOf(const String& Path) { return ZavSystemImageList->GetFileIconIndex(Path); }

TTreeNode* TInputTree::AddRecordNode(TTreeNode* Parent, TMyFileObject* Item) {
  // The tree shows DisplayText of the name, while Item->Name keeps the raw name that sorting and
  // job folder paths use.
  TTreeNode* node = TreeView->Items()->AddChildObject(Parent, DisplayText(Item->Name), Item);
  // Node creation happens before the icon lookup, so the node stays in the tree whatever the
  // lookup does under Guarded.
  Guarded([&] {
    const int32_t icon = IconOf(Item->Path);
    node->SetImageIndex(icon);
    node->SetSelectedIndex(icon);
  });
  return node;
}

void TInputTree::ShowCounts() {
  LabelFileNumber->SetCaption(FTab.FileCountText(FFileCount));
  // Expanders and lines are shown only while at least one folder is listed. Each property is set
  // only when it differs from its current value.
  const bool folders = FFolderCount > 0;
  if (TreeView->ShowRoot() != folders) TreeView->SetShowRoot(folders);
  if (TreeView->ShowLines() != folders) TreeView->SetShowLines(folders);
}

// The count label and the small preview are both refreshed through the tab.
void TInputTree::Recount() {
  FTab.DisplayFileNumberTimerTimer(&FTab);
  FTab.SmallPreview().FollowTree();
}

// A new folder item has no folder on disk: its Path is just its name, and the tree's only record
// of it is the node. The counts and the root display are updated directly here, not through
// ShowCounts.
TTreeNode* TInputTree::AddNewFolder(int32_t Icon) {
  FTargetNode = AddTarget();
  auto* rec = new TMyFileObject();
  rec->Name = UniqueNewFolderName(FTargetNode);
  rec->Path = rec->Name;
  rec->IsFolder = true;
  TTreeNode* node = TreeView->Items()->AddChildObject(FTargetNode, rec->Name, rec);
  node->SetImageIndex(Icon);
  node->SetSelectedIndex(Icon);
  if (FTargetNode != nullptr) FTargetNode->Expand(false);
  ++FFolderCount;
  TreeView->SetShowRoot(true);
  TreeView->SetShowLines(true);
  return node;
}

void TInputTree::TreeViewClick(TObject*) {
  Guarded([&] { FTab.SmallPreview().ShowTreeSelection(); });
}

// A Tag of 1 on the progress dialog signals a cancel; AddPathsToInputList and AddPaths reset the
// Tag to 0 before each addition.
bool TInputTree::Cancelled() const { return FTab.ProgressDialog->Tag() == 1; }

void TInputTree::SetProgress(int32_t Value) {
  // Progress is written only while the dialog is on screen.
  if (FTab.ProgressDialog->Shown()) FTab.ProgressDialog->SetValue(Value);
}

// The bar moves from one added file path to the next; a folder's walk shows
// no bar: the label counts the files found, every few hundred or a tenth of
// a second, and the window stays live meanwhile.
void TInputTree::FileFound() {
  ++FFound;
  // For example, after 499 files found within 100 ms, nothing is shown; the 500th file, or any
  // file found after 100 ms have passed, triggers ShowFound.
  if (FFound - FFoundShown >= kFoundStep || GetTickCount64() - FFoundShownAt >= kFoundEveryMs) ShowFound();
}

void TInputTree::ShowFound() {
  // Nothing is redrawn when no new file was found since the last refresh, or when the dialog is
  // hidden. ProcessMessages keeps the window live during the walk, and lets the dialog's cancel
  // set its Tag.
  if (FFound == FFoundShown || !FTab.ProgressDialog->Shown()) return;
  FFoundShown = FFound;
  FFoundShownAt = GetTickCount64();
  FTab.ProgressDialog->SetLabelCaption(FAddingCaption + " " + FTab.FileCountText(FFound));
  Application->ProcessMessages();
}

bool TInputTree::IsKnownExtension(const String& Path) const {
  // Entries hold whatever followed a '*' in the pattern given to SetKnownExtensionsFromPattern,
  // and they are compared case-insensitively. A name with no extension is never accepted.
  const String ext = UpperCase(ExtractFileExt(Path));
  if (ext.empty()) return false;
  return std::any_of(FKnownExtensions.begin(), FKnownExtensions.end(),
                     [&](const String& e) { return UpperCase(e) == ext; });
}

void TInputTree::ScanFolderNode(TTreeNode* Node) {
  // Each added root starts with an empty chain, so a folder reached again from a different root is
  // still scanned.
  std::vector<TDirId> chain;
  ScanFolder(Node, chain);
}

// Lists a folder's subfolders and accepted files under Node, subfolders
// scanned at once. Chain holds the folders from the added root down to this
// one: a folder met again through a link is listed but not entered, so a
// link to an ancestor cannot loop.
void TInputTree::ScanFolder(TTreeNode* Node, std::vector<TDirId>& Chain) {
  TMyFileObject* rec = Record(Node);
  if (rec == nullptr) return;
  const String folder = AddTrailingBackslash(rec->Path);
  struct stat self {};
  // stat follows links, so a linked folder gets its target's device and inode. A path that is not
  // a folder, or cannot be stat-ed, gets no children.
  if (::stat(folder.c_str(), &self) != 0 || !S_ISDIR(self.st_mode)) return;
  const TDirId id{uint64_t(self.st_dev), uint64_t(self.st_ino)};
  if (std::find(Chain.begin(), Chain.end(), id) != Chain.end()) return;
  Chain.push_back(id);
  // The chain is popped on every return, including a cancel, so it only ever holds the folders on
  // the current path down from the root.
  auto pop = ScopeExit([&] { Chain.pop_back(); });
  Application->ProcessMessages();

  std::vector<std::unique_ptr<TMyFileObject>> folders, files;
  if (DIR* dir = ::opendir(folder.c_str())) {
    auto close = ScopeExit([&] { ::closedir(dir); });
    while (dirent* e = ::readdir(dir)) {
      const String name = e->d_name;
      if (name == "." || name == "..") continue;
      const String path = folder + name;
      struct stat st {};
      // lstat is used first to recognise a link; a following stat then resolves it, so a link to a
      // folder is listed as a folder and a link to a file gets the target's size.
      if (::lstat(path.c_str(), &st) != 0) continue;
      if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0) continue;  // a dangling link
      auto item = std::make_unique<TMyFileObject>();
      item->Path = path;
      item->Name = name;
      if (S_ISDIR(st.st_mode)) {
        item->IsFolder = true;
        folders.push_back(std::move(item));
      } else if (IsKnownExtension(name)) {
        item->Size = int64_t(st.st_size);
        item->FileDate = GetFileDate(path);
        files.push_back(std::move(item));
        FileFound();
        // A cancel while the folder is being read returns before anything is added, and the
        // unique_ptrs free the records gathered so far.
        if (Cancelled()) return;
      }
    }
  }
  ShowFound();
  auto byName = [](const auto& A, const auto& B) { return SortByName(A.get(), B.get()); };
  // Stable sort keeps readdir order among equal names.
  std::stable_sort(folders.begin(), folders.end(), byName);
  std::stable_sort(files.begin(), files.end(), byName);
  for (auto& f : folders) {
    if (Cancelled()) return;
    // release hands the record to the node. Each subfolder is scanned fully before its next
    // sibling is added, so the walk is depth first, and it is counted after its own contents.
    TTreeNode* child = AddRecordNode(Node, f.release());
    ScanFolder(child, Chain);
    ++FFolderCount;
  }
  for (auto& f : files) {
    if (Cancelled()) return;
    // A file already listed elsewhere under OneEntryPerFile is skipped; its unique_ptr frees the
    // record at the end of the scope.
    if (!NotYetListed(f->Path)) continue;
    AddRecordNode(Node, f.release());
    ++FFileCount;
  }
}

void TInputTree::StartListedFiles() {
  // The set is seeded with every file already in the tree, so an addition skips files listed
  // before. With the switch off, NotYetListed accepts every path.
  FListedFiles.clear();
  FRealFolders.clear();
  FCheckListed = FTab.Switches().OneEntryPerFile;
  if (!FCheckListed) return;
  for (TTreeNode* n = TreeView->Items()->GetFirstNode(); n != nullptr; n = n->GetNext())
    if (const TMyFileObject* rec = Record(n); rec != nullptr && !rec->IsFolder) NotYetListed(rec->Path);
}

// One file however its folder was reached (a link to the folder, a path
// with "..": the folder's real path) and whatever its folder node.
bool TInputTree::NotYetListed(const String& Path) {
  if (!FCheckListed) return true;
  const size_t slash = Path.rfind('/');
  // The folder part is everything before the last '/'. A bare name has an empty folder, which
  // resolves as ".".
  const String folder = slash == String::npos ? String() : Path.substr(0, slash);
  auto real = FRealFolders.find(folder);
  if (real == FRealFolders.end()) {
    // realpath runs once per distinct folder text and is cached; when it fails, the text itself is
    // the key. For example, "/a/link/x.jpg" and "/a/real/x.jpg", where link points to real, both
    // become "/a/real/x.jpg", so the second one returns false.
    char* resolved = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    real = FRealFolders.emplace(folder, resolved != nullptr ? String(resolved) : folder).first;
    std::free(resolved);
  }
  return FListedFiles.insert(real->second + "/" + Path.substr(slash == String::npos ? 0 : slash + 1)).second;
}

// Existing items are looked up by name, so that a long list added to a long
// level costs no more than the two together.
bool TInputTree::ResolveDuplicates(TTreeNode* Node, std::vector<String>& Paths) {
  std::unordered_map<String, TTreeNode*> existing;
  // Matching uses the displayed name upper-cased. When a level holds two nodes of the same name,
  // the map keeps the first.
  for (TTreeNode* n : Level(TreeView, Node)) existing.emplace(UpperCase(n->Text()), n);  // the first of a name
  std::vector<TTreeNode*> remove;
  std::unordered_set<TTreeNode*> removed;
  std::vector<String> kept;
  // The answer carries over from path to path: once it is Yes to all, no further question is
  // asked.
  int32_t answer = 0;
  for (const String& path : Paths) {
    // As the level shows it.
    const String name = DisplayText(DisplayName(path));
    auto it = existing.find(UpperCase(name));
    // A path whose clash was already answered with Yes earlier in the same list is kept without
    // another question.
    if (it == existing.end() || removed.count(it->second) != 0) {
      kept.push_back(path);
      continue;
    }
    if (answer != mrYesToAll) {
      // The main window is brought forward so the question does not open behind another program's
      // window after a drop.
      if (TForm* main = FTab.MainForm(); main != nullptr && main->HandleAllocated())
        ForceForegroundWindow(main->Handle());
      answer =
          FTab.Ask(FTab.Switches().DuplicateText, name, TMsgDlgType::mtConfirmation,
                   TMsgDlgButtons{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel, TMsgDlgBtn::mbYesToAll});
      // Cancel aborts the whole addition: Paths is left as it was and no node is deleted.
      if (answer == mrCancel) return false;
    }
    // With Yes, the existing node is queued for deletion and the new path is kept. With No, the
    // path is dropped and the existing node stays.
    if (answer == mrYes || answer == mrYesToAll) {
      remove.push_back(it->second);
      removed.insert(it->second);
      kept.push_back(path);
    }
  }
  Paths = std::move(kept);
  // Deletion waits until after the loop so the node pointers in the map stay valid while it runs.
  for (TTreeNode* n : remove) Guarded([&] { n->Delete(); });
  return true;
}

// A multi-select tree keeps its caret on a node whose selection was
// cleared (a click on the empty area, the add buttons): that node is not
// selected and must not draw additions into it.
TTreeNode* TInputTree::SelectedNode() const {
  // For example, if the caret is on B but only A and C are selected, A is returned, so the
  // addition goes next to A rather than into B.
  const int32_t count = TreeView->SelectionCount();
  if (count == 0) return nullptr;
  TTreeNode* caret = TreeView->Selected();
  for (int32_t i = 0; i < count; ++i)
    if (TreeView->Selections(i) == caret) return caret;
  return TreeView->Selections(0);
}

// A selected folder receives the addition; a selected file sends it to its parent, which is nil at
// the top level; with no selection it goes to the top level.
TTreeNode* TInputTree::AddTarget() {
  TTreeNode* sel = SelectedNode();
  if (sel == nullptr) return nullptr;
  TMyFileObject* rec = Record(sel);
  return rec != nullptr && rec->IsFolder ? sel : sel->Parent();
}

bool TInputTree::AddPathsToInputList(std::vector<String> Paths, uint32_t DelayMs) {
  // OnChange is saved here and restored in the finish guard, which runs on every exit, including
  // exceptions.
  const TTVChangedEvent change = TreeView->OnChange;
  if (FTab.Switches().QuietTreeWhileAdding) TreeView->OnChange = nullptr;
  FTab.ProgressDialog->ShowPercent = true;
  FTab.ProgressDialog->LabelCaption = FTab.MyStringCollection->S(FTab.Switches().AddingText);
  FTab.ProgressDialog->MinValue = 0;
  FTab.ProgressDialog->MaxValue = 100;
  FTab.ProgressDialog->SetTag(0);
  bool sort = false;
  bool resolved = false;
  {
    TreeView->Items()->BeginUpdate();
    auto finish = ScopeExit([&] {
      // The bar is filled and held for DelayMs only when the duplicate question was not cancelled.
      if (resolved) {
        FTab.ProgressDialog->SetValue(FTab.ProgressDialog->MaxValue);
        if (DelayMs > 0) Sleep(DelayMs);
      }
      TreeView->ClearSelection();
      TreeView->Items()->EndUpdate();
      if (FTab.Switches().QuietTreeWhileAdding) TreeView->OnChange = change;
    });
    // The target must be chosen before ResolveDuplicates, which compares the paths against that
    // node's level.
    FTargetNode = AddTarget();
    resolved = ResolveDuplicates(FTargetNode, Paths);
    if (resolved && !Paths.empty()) {
      StartListedFiles();
      // Listing state is cleared when the addition ends, so a later single addition does not check
      // against stale files.
      auto done = ScopeExit([this] {
        FCheckListed = false;
        FListedFiles.clear();
        FRealFolders.clear();
      });
      AddPaths(Paths);
      // Sorting is decided here but run only after the update block has closed, and it is skipped
      // after a cancel.
      sort = SortList->ItemIndex() > 0 && !Cancelled();
    }
  }
  if (sort) SortListClick(SortList);
  // False only when the duplicate question was cancelled; an empty list or a cancel during the
  // walk still returns true.
  return resolved;
}

void TInputTree::AddPaths(const std::vector<String>& Paths) {
  FFound = FFoundShown = 0;
  FFoundShownAt = GetTickCount64();
  // The caption is kept so ShowFound can append the file count to it.
  FAddingCaption = FTab.ProgressDialog->LabelCaption;
  FTab.ProgressDialog->SetTag(0);
  FTab.ProgressDialog->SetValue(0);
  FTab.ProgressDialog->Execute(true);
  // A folder's walk has no size known ahead: a bar would stand still while
  // the label counts the files found, so the count alone moves then.
  if (std::any_of(Paths.begin(), Paths.end(), [](const String& P) { return DirectoryExists(P); }))
    if (TbsSkinGauge* bar = FTab.ProgressDialog->Gauge()) bar->SetVisible(false);
  Application->ProcessMessages();
  Application->ProcessMessages();
  const size_t n = Paths.size();
  for (size_t i = 0; i < n; ++i) {
    const String& path = Paths[i];
    auto item = std::make_unique<TMyFileObject>();
    item->Path = path;
    item->Name = DisplayName(path);
    // A folder is stored without a trailing separator (ScanFolder adds one back), and its whole
    // subtree is scanned before the next path is added.
    if (DirectoryExists(path)) {
      item->Path = RemoveTrailingBackslash(path);
      item->IsFolder = true;
      TTreeNode* node = AddRecordNode(FTargetNode, item.release());
      ScanFolderNode(node);
      ++FFolderCount;
    } else if (FastFileExists(path) && NotYetListed(path)) {
      item->Size = GetFileSize64(path);
      item->FileDate = GetFileDate(path);
      AddRecordNode(FTargetNode, item.release());
      ++FFileCount;
      FileFound();
    }
    // Progress reports the index before the current item finishes: four paths give 0, 25, 50 and
    // 75. The finish guard then sets the bar to its maximum.
    SetProgress(int32_t(i * 100 / n));
    if (Cancelled()) break;
  }
  // The target is expanded so the new items are visible.
  if (FTargetNode != nullptr) FTargetNode->Expand(false);
}

void TInputTree::SelectAllNodes() {
  {
    // The update scope ends before Recount, so the tree repaints once and the preview sees the
    // final selection.
    auto update = UpdateScope(TreeView->Items());
    TreeView->ClearSelection();
    std::vector<TTreeNode*> all;
    for (TTreeNode* n = TreeView->Items()->GetFirstNode(); n != nullptr; n = n->GetNext()) all.push_back(n);
    TreeView->Select(all);
  }
  Recount();
}

void TInputTree::ClearNodeSelection() {
  auto update = UpdateScope(TreeView->Items());
  TreeView->ClearSelection();
}

// Nodes are deleted last to first. Each Delete fires TreeViewDeletion, which frees the record and
// lowers the counts.
void TInputTree::RemoveNodes(std::vector<TTreeNode*> Nodes) {
  if (Nodes.empty()) return;
  TreeView->ClearSelection();
  auto update = UpdateScope(TreeView->Items());
  // Each deletion is guarded separately, so one failure does not stop the rest.
  for (auto it = Nodes.rbegin(); it != Nodes.rend(); ++it) Guarded([&] { (*it)->Delete(); });
}

void TInputTree::ClearInputList() {
  TreeView->ClearSelection();
  {
    auto update = UpdateScope(TreeView->Items());
    TreeView->Items()->Clear();
  }
  Recount();
}

// Removes the given nodes and every folder left with no remaining children, working upward. For
// example, removing both files of folder F removes F too, and F's parent as well if F was its only
// child. A folder that had no children to begin with is never treated as emptied.
void TInputTree::RemoveFiles(const std::vector<TTreeNode*>& Files) {
  std::set<TTreeNode*> gone(Files.begin(), Files.end());
  std::vector<TTreeNode*> all;
  for (TTreeNode* n = TreeView->Items()->GetFirstNode(); n != nullptr; n = n->GetNext()) all.push_back(n);
  // Deepest first, so that a folder sees its emptied sub-folders as gone.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    TTreeNode* first = (*it)->GetFirstChild();
    bool emptied = first != nullptr;
    for (TTreeNode* c = first; c != nullptr && emptied; c = c->GetNextSibling()) emptied = gone.count(c) != 0;
    if (emptied) gone.insert(*it);
  }
  // Only nodes whose parent is not also going are deleted; deleting a parent takes its children
  // with it.
  std::vector<TTreeNode*> topmost;
  for (TTreeNode* n : all)
    if (gone.count(n) != 0 && (n->Parent() == nullptr || gone.count(n->Parent()) == 0)) topmost.push_back(n);
  RemoveNodes(std::move(topmost));
  Recount();
}

void TInputTree::FollowRename(const String& OldPath, const String& NewPath) {
  // Every file record with OldPath is updated, since several nodes can share a path when
  // OneEntryPerFile is off. Folder records are left untouched.
  for (TTreeNode* n = TreeView->Items()->GetFirstNode(); n != nullptr; n = n->GetNext()) {
    TMyFileObject* rec = Record(n);
    if (rec == nullptr || rec->IsFolder || rec->Path != OldPath) continue;
    rec->Path = NewPath;
    rec->Name = ExtractFileName(NewPath);
    n->SetText(DisplayText(rec->Name));
    FInputChanged = true;
  }
}

String TInputTree::UniqueNewFolderName(TTreeNode* Node) {
  const std::vector<TTreeNode*> level = Level(TreeView, Node);
  if (!NameTaken(level, kNewFolder, nullptr)) return kNewFolder;
  for (int32_t n = 1;; ++n) {
    // The number follows the base name with no space, as in "New Folder(1)", and the checks are
    // case-insensitive.
    const String name = String(kNewFolder) + "(" + IntToStr(n) + ")";
    if (!NameTaken(level, name, nullptr)) return name;
  }
}

bool TInputTree::IsNameFreeAtLevel(TTreeNode* Node, const String& Name) {
  // The node itself is excluded, so renaming a folder to its own name in a different case is
  // allowed.
  return !NameTaken(Level(TreeView, Node->Parent()), Name, Node);
}

void TInputTree::SetKnownExtensionsFromPattern(const String& Pattern) {
  // For example, "*.jpg;*.png" yields ".jpg" and ".png". Text that does not follow a '*' is
  // dropped, a second '*' restarts the entry ("a*.b" yields ".b"), and empty entries are skipped.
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

// ---- Tree events ---------------------------------------------------------------

void TInputTree::TreeViewDeletion(TObject*, TTreeNode* Node) {
  FInputChanged = true;
  TMyFileObject* rec = Record(Node);
  if (rec == nullptr) return;
  if (rec->IsFolder)
    FFolderCount = std::max(0, FFolderCount - 1);
  else
    FFileCount = std::max(0, FFileCount - 1);
  // The target is cleared so a later addition does not use the deleted node; Data is set to nil
  // before the record is freed.
  if (FTargetNode == Node) FTargetNode = nullptr;
  Node->SetData(nullptr);
  delete rec;
}

void TInputTree::TreeViewAddition(TObject*, TTreeNode*) { FInputChanged = true; }

void TInputTree::TreeViewEditing(TObject*, TTreeNode* Node, bool& AllowEdit) {
  TMyFileObject* rec = Record(Node);
  // Only folder items can be renamed, and only when FolderEditing is set.
  AllowEdit = FTab.Switches().FolderEditing && rec != nullptr && rec->IsFolder;
}

void TInputTree::TreeViewEdited(TObject*, TTreeNode* Node, String& S) {
  Guarded([&] {
    FInputChanged = true;
    TMyFileObject* rec = Record(Node);
    if (rec == nullptr) {
      S = Node->Text();
      return;
    }
    const String name = Trim(S);
    // A new name must be non-empty after trimming, contain no '/' or '\', keep the old extension
    // (compared case-insensitively), and be free at its level. A refusal puts the old text back
    // through S.
    const bool ok = !name.empty() && name.find('/') == String::npos && name.find('\\') == String::npos &&
                    UpperCase(ExtractFileExt(name)) == UpperCase(ExtractFileExt(rec->Name)) &&
                    IsNameFreeAtLevel(Node, name);
    if (!ok) {
      S = Node->Text();
      FTab.Ask(FTab.Switches().RenameRefusedText, String(), TMsgDlgType::mtInformation,
               TMsgDlgButtons{TMsgDlgBtn::mbOK});
      return;
    }
    S = name;
    // Only the name changes, not the Path; CollectJobInputs builds job folder paths from folder
    // names, so a rename changes where the job places that folder's files.
    rec->Name = name;
  });
}

void TInputTree::TreeViewKeyDown(TObject*, uint16_t& Key, TShiftState Shift) {
  Guarded([&] {
    // While the label editor is open, keys belong to the editor.
    if (TreeView->IsEditing()) return;
    if (Key == VK_DELETE) {
      BntRemoveClick(&FTab);
    } else if (Shift == TShiftState{ssCtrl} && Key == 'A') {
      DiscardKeyboardMessages();
      SelectAllNodes();
    } else if (Shift == TShiftState{ssCtrl} && Key == 'D') {
      DiscardKeyboardMessages();
      ClearNodeSelection();
    }
  });
}

void TInputTree::TreeViewKeyUp(TObject* Sender, uint16_t& Key, TShiftState) {
  if (TSmallPreview::FollowsKey(Key)) TreeViewClick(Sender);
}

void TInputTree::TreeViewMouseDown(TObject*, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  Guarded([&] {
    TTreeNode* hit = TreeView->GetNodeAt(X, Y);
    if (Button == TMouseButton::mbLeft && Shift == TShiftState{ssLeft}) {
      // A plain left click on empty space, or on a node other than the caret, clears the
      // multi-selection; Ctrl and Shift clicks keep it.
      if (hit == nullptr || (TreeView->Selected() != nullptr && TreeView->Selected() != hit))
        TreeView->ClearSelection();
    } else if (Button == TMouseButton::mbRight && Shift == TShiftState{ssRight}) {
      // A right click selects only the node under it, or clears the selection on empty space, then
      // opens the menu at the click point in screen coordinates.
      if (hit != nullptr)
        TreeView->Select(hit);
      else
        TreeView->ClearSelection();
      const TPoint p = TreeView->ClientToScreen(TPoint{X, Y});
      TreeViewMenu->Popup(p.X, p.Y);
    }
  });
}

void TInputTree::TreeViewMenuPopup(TObject*) {
  Remmove1->SetEnabled(SelectedNode() != nullptr);
  // "Remove" needs a selected node; "Remove all" needs any node.
  Remove1->SetEnabled(TreeView->Items()->Count() > 0);
}

// ---- Buttons -------------------------------------------------------------------

void TInputTree::BntAddClick(TObject* Sender) {
  Guarded([&] {
    std::vector<String> paths = FTab.Browser().SelectedPaths();
    // With nothing selected in the browser, a notice is shown and nothing is added.
    if (paths.empty()) {
      FTab.Ask(FTab.Switches().NoSelectionText, String(), TMsgDlgType::mtInformation, TMsgDlgButtons{TMsgDlgBtn::mbOK});
      return;
    }
    // Any non-nil Sender clears the tree selection, so AddTarget picks the top level. A nil Sender
    // keeps the selection and gets a 100 ms pause instead of 50.
    if (Sender != nullptr) TreeView->ClearSelection();
    AddPathsToInputList(std::move(paths), Sender != nullptr ? 50 : 100);
    Recount();
  });
}

void TInputTree::BntAddAllClick(TObject*) {
  Guarded([&] {
    TZavShellList* list = FTab.Browser().ShellList;
    // Every item in the shell list is selected, then the normal add runs with BntAddAll as Sender.
    for (int32_t i = 0; i < list->Items()->Count(); ++i) list->Items()->Item(i)->SetSelected(true);
  });
  BntAddClick(BntAddAll);
}

void TInputTree::BntRemoveClick(TObject*) {
  Guarded([&] {
    std::vector<TTreeNode*> nodes;
    for (int32_t i = 0; i < TreeView->SelectionCount(); ++i) nodes.push_back(TreeView->Selections(i));
    // Children of a removed folder go with it.
    std::erase_if(nodes, [&](TTreeNode* n) {
      // A node is dropped from the list when any other selected node is its ancestor.
      return std::any_of(nodes.begin(), nodes.end(), [&](TTreeNode* p) { return p != n && n->HasAsParent(p); });
    });
    // Sorting by absolute index puts the nodes in tree order, which RemoveNodes then deletes in
    // reverse.
    std::sort(nodes.begin(), nodes.end(),
              [](TTreeNode* A, TTreeNode* B) { return A->AbsoluteIndex() < B->AbsoluteIndex(); });
    RemoveNodes(std::move(nodes));
    Recount();
  });
}

void TInputTree::BntClearClick(TObject*) {
  Guarded([&] { ClearInputList(); });
}

// ---- Drops ---------------------------------------------------------------------

void TInputTree::DropFileTargetDragOver(const TPoint& Client) {
  Guarded([&] {
    // With DropIntoFolder off, no node is hit, the selection is cleared, and drops go to the top
    // level.
    TTreeNode* node = FTab.Switches().DropIntoFolder ? TreeView->GetNodeAt(Client.X, Client.Y) : nullptr;
    TMyFileObject* rec = Record(node);
    if (rec != nullptr && rec->IsFolder) {
      const TRect text = node->DisplayRect(true);
      // Only a pointer over the folder's text selects it; anywhere else on its row, the drop goes
      // to the top level.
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

bool TInputTree::DropFileTargetDrop(const std::vector<String>& Paths, const TDropLeftOut& LeftOut) {
  bool taken = true;
  Guarded([&] {
    const int32_t os = GetOSVersionCode();
    if (os >= 0 && os <= 5) {
      // On this branch the dropped list is not used, and taken stays true.
      BntAddClick(&FTab);
      return;
    }
    std::vector<String> folders, files;
    FRefusedCount = 0;
    // Holds the index of the first path refused here, or Paths.size() when none was.
    size_t first = Paths.size();  // the first path refused here
    for (size_t i = 0; i < Paths.size(); ++i) {
      const String& p = Paths[i];
      if (DirectoryExists(p)) {
        folders.push_back(p);
      } else if (const bool exists = FastFileExists(p); exists && IsKnownExtension(p)) {
        files.push_back(p);
      } else if (FRefusedCount++ == 0) {
        first = i;
        FRefusal = exists ? kDropUnknown : kDropMissing;
        FRefusedName = p;
      }
    }
    NoteDragLeftOut(first, LeftOut);
    // Folders come first, then files, each group in drop order.
    folders.insert(folders.end(), files.begin(), files.end());
    taken = !folders.empty();
    // FDroppedNames is nil when nothing was taken, but the timer is still armed so the refusal can
    // be reported.
    FDroppedNames = taken ? std::make_unique<std::vector<String>>(std::move(folders)) : nullptr;
    HandleDropTimer->SetInterval(100);
    HandleDropTimer->SetEnabled(true);
  });
  return taken;
}

// The drag's first item left out stood before the file at its place: it
// is the first of all unless a path before that place was refused here.
void TInputTree::NoteDragLeftOut(size_t FirstRefused, const TDropLeftOut& LeftOut) {
  if (!LeftOut.Any()) return;
  // Before is where the first left-out item stood among the delivered paths. If no path at or
  // before that place was refused here, the left-out item was first and its reason replaces ours.
  // For example, a refusal here at index 3 and a left-out item before index 1 name the left-out
  // item.
  if (LeftOut.Before <= FirstRefused) {
    FRefusal = kDropUnknown + int32_t(LeftOut.Why);
    FRefusedName = LeftOut.Item;
  }
  // The total counts both the paths refused here and the items the drag left out.
  FRefusedCount += LeftOut.Count;
}

// The addition, then what the drop left out: with nothing added, why; with
// the rest added, how many were left out and why the first was. An
// addition cancelled at the duplicate question says nothing more.
void TInputTree::HandleDropTimerTimer(TObject*) {
  // The timer is disabled first so each drop is handled once.
  HandleDropTimer->SetEnabled(false);
  // Taking the list and the count resets both for the next drop.
  const std::unique_ptr<std::vector<String>> dropped = std::move(FDroppedNames);
  const int64_t refused = std::exchange(FRefusedCount, 0);
  bool added = false;
  Guarded([&] { added = dropped && AddPathsToInputList(*dropped, 50); });
  Recount();
  // No message appears when nothing was refused, or when the addition was cancelled at the
  // duplicate question.
  if (refused == 0 || (dropped && !added)) return;
  Guarded([&] {
    const TMsgDlgButtons ok{TMsgDlgBtn::mbOK};
    const String name = ShownDropItem(FRefusedName);
    // With something added, the message picks its refusal text by kDropRefusals plus FRefusal and
    // shows the refused count and the first name. With nothing added, it shows the reason text and
    // the name.
    if (dropped)
      FTab.Ask(FTab.Switches().MissingDropText + kDropRefusals + FRefusal, IntToStr(refused),
               TMsgDlgType::mtInformation, ok, name);
    else
      FTab.Ask(FTab.Switches().MissingDropText + FRefusal, name, TMsgDlgType::mtInformation, ok);
  });
}

namespace {

// Walks depth first in tree order. A file gets the relative folder built from its ancestor
// folders' names; a folder gets its own relative path, a true flag and size 0, ahead of its
// children. For example, folder "Trip" holding "Day1" holding a.jpg yields ("Trip", folder),
// ("Trip/Day1", folder), then a.jpg with "Trip/Day1". A top-level file gets an empty folder.
void CollectJobInputs(TTreeNode* First, const String& Folder, std::vector<TJobInput>& Inputs) {
  for (TTreeNode* n = First; n != nullptr; n = n->GetNextSibling()) {
    const auto* r = static_cast<const TMyFileObject*>(n->Data());
    // A node without a record is skipped along with its children.
    if (r == nullptr) continue;
    if (!r->IsFolder) {
      Inputs.push_back(TJobInput{r->Path, Folder, false, r->Size});
      continue;
    }
    const String below = Folder.empty() ? r->Name : Folder + "/" + r->Name;
    Inputs.push_back(TJobInput{r->Path, below, true, 0});
    CollectJobInputs(n->GetFirstChild(), below, Inputs);
  }
}

}  // namespace

std::vector<TJobInput> JobInputsOf(TTreeView* Tree) {
  std::vector<TJobInput> inputs;
  // A nil tree gives an empty list.
  if (Tree != nullptr) CollectJobInputs(Tree->Items()->GetFirstNode(), String(), inputs);
  return inputs;
}
