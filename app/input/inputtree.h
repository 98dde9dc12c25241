// The input tree on the right of an input tab: one TMyFileObject per node,
// owned by the node; adding with the duplicate question and the folder scan,
// removing, clearing, the new-folder item and its rename, drops, the sort
// and the counts.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "platform/gui/win_ole.h"
#include "platform/vcl/controls.h"

struct TJobInput;
class TDropFileTarget;
class TInputTabBase;
class TMenuItem;
class TMyFileObject;
class TPopupMenu;
class TTimer;
class TTreeNode;
class TTreeView;
class TZavSystemImageList;
class TbsSkinButton;
class TbsSkinComboBox;
class TbsSkinPanel;
class TbsSkinStdLabel;

class TInputTree {
 public:
  TInputTree(TInputTabBase& Tab, TbsSkinPanel* Panel);
  TInputTree(const TInputTree&) = delete;
  TInputTree& operator=(const TInputTree&) = delete;
  void BindEvents();

  void ScanFolderNode(TTreeNode* Node);
  bool ResolveDuplicates(TTreeNode* Node, std::vector<String>& Paths);
  // False when the duplicate question cancelled the addition.
  bool AddPathsToInputList(std::vector<String> Paths, uint32_t DelayMs);
  void SelectAllNodes();
  void ClearNodeSelection();
  // The selected node: the caret when it is selected, else the first of the
  // selection; nil without a selection.
  TTreeNode* SelectedNode() const;
  // The node additions go under: the selected folder, the parent of a
  // selected file, nil (top level) without a selection.
  TTreeNode* AddTarget();
  // A folder item with a free name where additions go, its name ready to edit.
  TTreeNode* AddNewFolder(int32_t Icon);
  void SortInputTree(TTreeNode* Node, int32_t Key);
  // Every node deleted.
  void ClearInputList();
  // The given file nodes deleted, with the folders they leave empty (the
  // after-run removal of the renamed files).
  void RemoveFiles(const std::vector<TTreeNode*>& Files);
  // Every file entry at OldPath takes NewPath and its name: the program
  // renamed the file, and the next run must find it.
  void FollowRename(const String& OldPath, const String& NewPath);
  String UniqueNewFolderName(TTreeNode* Node);
  bool IsNameFreeAtLevel(TTreeNode* Node, const String& Name);
  // The known extensions from a pattern such as "*.jpg;*.jpeg;*.jpe".
  void SetKnownExtensionsFromPattern(const String& Pattern);
  bool IsKnownExtension(const String& Path) const;
  const std::vector<String>& KnownExtensions() const { return FKnownExtensions; }
  int32_t FileCount() const { return FFileCount; }
  int32_t FolderCount() const { return FFolderCount; }
  bool InputChanged() const { return FInputChanged; }
  void SetInputChanged(bool Value) { FInputChanged = Value; }
  // The counts label, the root and the lines of the tree.
  void ShowCounts();
  int32_t IconOf(const String& Path);
  static TMyFileObject* Record(TTreeNode* Node);

  void TreeViewDeletion(TObject* Sender, TTreeNode* Node);
  void TreeViewAddition(TObject* Sender, TTreeNode* Node);
  void TreeViewEditing(TObject* Sender, TTreeNode* Node, bool& AllowEdit);
  void TreeViewEdited(TObject* Sender, TTreeNode* Node, String& S);
  void TreeViewKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
  void TreeViewKeyUp(TObject* Sender, uint16_t& Key, TShiftState Shift);
  void TreeViewMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  void TreeViewClick(TObject* Sender);
  void TreeViewMenuPopup(TObject* Sender);
  void BntAddClick(TObject* Sender);
  void BntAddAllClick(TObject* Sender);
  void BntRemoveClick(TObject* Sender);
  void BntClearClick(TObject* Sender);
  void SortListClick(TObject* Sender);
  // A drag over the tree at a client point of it, and its drop there: a
  // folder item under the point takes the drop. The drop of paths, false
  // when none is a folder or a picture file of a known type that exists.
  // The timer adds what it takes; a drop that left items out (its own
  // refusals and what the drag could not bring as files) then says how
  // many, naming the first in the list's order and why.
  void DropFileTargetDragOver(const TPoint& Client);
  bool DropFileTargetDrop(const std::vector<String>& Paths, const TDropLeftOut& LeftOut = {});
  void HandleDropTimerTimer(TObject* Sender);

  TZavSystemImageList* ZavSystemImageList = nullptr;
  TTreeView* TreeView = nullptr;
  TbsSkinButton* BntAdd = nullptr;
  TbsSkinButton* BntAddAll = nullptr;
  TbsSkinButton* BntRemove = nullptr;
  TbsSkinButton* BntClear = nullptr;
  TbsSkinStdLabel* Label1 = nullptr;
  TbsSkinStdLabel* LabelFileNumber = nullptr;
  TbsSkinStdLabel* TxtSort = nullptr;
  TbsSkinComboBox* SortList = nullptr;
  TPopupMenu* TreeViewMenu = nullptr;
  TMenuItem* Remmove1 = nullptr;  // remove the selection
  TMenuItem* Remove1 = nullptr;   // remove all
  TTimer* HandleDropTimer = nullptr;
  TDropFileTarget* DropFileTarget = nullptr;  // bound to TreeView by the host

 private:
  using TDirId = std::pair<uint64_t, uint64_t>;  // device and inode
  void ScanFolder(TTreeNode* Node, std::vector<TDirId>& Chain);
  // With the OneEntryPerFile switch, during an addition: false for a file
  // the tree already lists (by its folder's real path and its name), which
  // is then not added again; else the file counts as listed from now on.
  bool NotYetListed(const String& Path);
  void StartListedFiles();
  void AddPaths(const std::vector<String>& Paths);
  // A node for a record under Parent with the record's icon.
  TTreeNode* AddRecordNode(TTreeNode* Parent, TMyFileObject* Record);
  bool Cancelled() const;
  void SetProgress(int32_t Value);
  // A file found by the addition under way: the progress window counts
  // them, since its bar moves only from one added path to the next.
  void FileFound();
  void ShowFound();
  void RemoveNodes(std::vector<TTreeNode*> Nodes);
  // The counts shown again through the tab, which adds its own to them.
  void Recount();

  TInputTabBase& FTab;
  int32_t FFileCount = 0;
  int32_t FFolderCount = 0;
  int32_t FSortCount = 0;
  TTreeNode* FTargetNode = nullptr;
  // The files found by the addition under way, the count last shown, when,
  // and the progress window's label without it.
  int32_t FFound = 0;
  int32_t FFoundShown = 0;
  uint64_t FFoundShownAt = 0;
  String FAddingCaption;
  std::vector<String> FKnownExtensions;
  // What the last drop left out: the first item in the list's order, why
  // (kDropRefusedTexts' order) and how many items in all; the drag's own
  // left-out items joined to the paths refused here.
  void NoteDragLeftOut(size_t FirstRefused, const TDropLeftOut& LeftOut);
  std::unique_ptr<std::vector<String>> FDroppedNames;  // paths of the last drop
  int32_t FRefusal = 0;
  int64_t FRefusedCount = 0;
  String FRefusedName;
  // The files the tree lists, while an addition with OneEntryPerFile runs,
  // and the real paths of their folders.
  bool FCheckListed = false;
  std::set<String> FListedFiles;
  std::map<String, String> FRealFolders;
  bool FInputChanged = false;
};

// The tree's entries as a run's input list, depth first in displayed order:
// folders by their names below the output folder, files by their paths.
std::vector<TJobInput> JobInputsOf(TTreeView* Tree);
