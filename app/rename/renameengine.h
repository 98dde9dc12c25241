// The rename engine behind the rename tab's Start and Preview buttons: checks
// the naming settings, asks for confirmation, walks the input tree in display
// order and renames every file in place (or only lists its new name), with the
// collision rules. Every rename goes through RenameFile, which never replaces
// an existing file, so a refused rename keeps both files.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "platform/rtl/types.h"

class TBatchRenameDialog;
class TbsSkinData;
class TbsSkinMessage;
class TbsSkinProgressDialog;
class TComponent;
class TCustomTreeView;
class TForm;
class TTreeNode;
class TMyFileObject;

// Outcome of one file, as the dialog counts it.
enum class TRenameKind : int32_t { Renamed = 1, Failed = 2, Skipped = 3 };

// The naming settings of a run, taken from the tab's controls.
struct TRenameSettings {
  bool TemplateMode = true;  // else find and replace
  String Template = "Image#####";
  int32_t StartFrom = 1;
  bool ContinueSN = false;
  int32_t CaseIndex = 0;  // extension case: 0 unchanged, 1 lower, 2 upper
  String Find[3];
  String Replace[3];
  bool MatchCase = false;
};

// The texts of the tab's message table that the engine shows.
struct TRenameTexts {
  String S05 = "The input list is empty. Add the files to rename first.";
  String S06 = "The name template must contain at least one \"#\" or \"*\".";
  String S07 = "Rename the files of the input list?";
  String S08 = "%1% files";
  String S11 = "Enter the text to find first.";
  String S12 = "Find %1% and replace it with %2%";
  String S13 = "Building the preview list...";
  String S14 = "Renamed";
  String S15 = "Failed";
  String S16 = "Unchanged";
  String S17 = "Exists, skipped";
  // Why a rename fails, after S15 and a colon; otherwise the system's words.
  String NameTaken = "another file has this name";
  String BadName = "the new name is not a valid file name";
  String FolderUnwritable = "the folder cannot be written";
  // A preview row whose rename would fail, and the preview's count of them.
  String Conflict = "Conflict: %1%";
  String Conflicts = "%1% with a conflict";
  // The preview's count of a single row (S08 counts several).
  String OneFile = "%1% file";
};

// Both paths name one file on disk (same device and inode). False when
// either cannot be read.
bool SameFileOnDisk(const String& A, const String& B);
// Whether Name may be a new file name in its folder: without "/", "\" or
// NUL, so no rename can leave the folder, and with a name part that holds
// more than dots and blanks: "", ".", "..", and for the extension ".png"
// the names ".png", " .png" and "...png" are refused, so no rename empties
// a name and leaves the file hidden behind its extension. The name part is
// what stands before Extension, the file's own extension that the naming
// appends (its case may have changed); without one, the whole name.
bool IsAcceptableNewName(const String& Name, const String& Extension = String());
// The extension with its dot; empty when the name has no dot or its only
// dot is its first character (".profile").
String NameExtension(const String& Path);

// The reason a failed rename gives after S15: the folder's write bit when the
// system refused access, else the system's own words for Error (an errno).
String RenameFailureReason(const TRenameTexts& Texts, const String& NewPath, int Error);

// What the run needs from its surroundings; the tab fills it in. Every hook
// may stay empty.
struct TRenameHost {
  TCustomTreeView* Tree = nullptr;            // the input tree; node data are TMyFileObject
  TForm* MainForm = nullptr;                  // owner of the dialog
  TbsSkinData* SkinData = nullptr;            // the main window's skin for the dialog
  TbsSkinMessage* Messager = nullptr;         // information and confirmation boxes
  TbsSkinProgressDialog* Progress = nullptr;  // the preview's progress window
  String PreviewCaption;                      // the Preview button's hint
  std::function<TRenameSettings()> ReadSettings;
  std::function<void()> FocusTemplate;  // after S06
  std::function<void()> FocusFind;      // after S11
  std::function<void()> Repaint;        // the tab repaints
  // After every real run: the renamed files leave the input tree; those that
  // failed, were skipped or were not reached stay for another try.
  std::function<void(const std::vector<TTreeNode*>& Renamed)> RemoveRenamed;
  std::function<void()> RefreshList;  // after a real run that renamed something
  // Every file the run moved to another name (its own rename, or a blocking
  // file moved aside), as it happens: other lists of the program follow it.
  std::function<void(const String& OldPath, const String& NewPath)> Renamed;
};

class TRenameEngine {
 public:
  TRenameEngine() = default;
  ~TRenameEngine();
  TRenameEngine(const TRenameEngine&) = delete;
  TRenameEngine& operator=(const TRenameEngine&) = delete;

  TRenameHost Host;
  TRenameTexts Texts;
  TRenameSettings Settings;  // read from Host.ReadSettings at each start
  // Whether two paths name one file; tests replace it to play a
  // case-insensitive mount.
  std::function<bool(const String& A, const String& B)> SameFile = SameFileOnDisk;
  // Whether a file (not a folder) is at the path; replaceable for the same
  // reason.
  std::function<bool(const String& Path)> FileExistsProbe;
  // The rename itself (errno tells why it failed); replaceable so that tests
  // can make it fail.
  std::function<bool(const String& OldPath, const String& NewPath)> Rename;

  // The Start (Preview false) and Preview buttons.
  void StartClick(bool Preview);

  // The walk: over the top-level nodes, and over one folder node's children.
  void RunRename();
  void RenameFolderNode(TTreeNode* Folder);
  // The new file name with extension from the template; advances the counter.
  String BuildTemplateName(const String& Path, const String& Template);
  // The new file name with extension from the find-and-replace pairs.
  String BuildReplacedName(const String& Path);
  // A preview row, or the real rename with the collision rules and its row.
  void RenameOneFile(TTreeNode* Node, const String& OldPath, const String& ShownOldPath, const String& NewPath);
  // Frees the target name when a later input file of the same level is the
  // file that holds it, by moving that file to "name_n.ext".
  bool MoveAsideBlockingFile(TTreeNode* Node, const String& TargetPath);

  // File records in the tree (folders not counted).
  int32_t FileCount() const;
  // The preview rows marked with a conflict.
  int32_t ConflictCount() const { return FConflicts; }

  int32_t Counter() const { return FCounter; }
  void SetCounter(int32_t Value) { FCounter = Value; }
  bool PreviewRun() const { return FPreviewRun; }
  void SetPreviewRun(bool Value) { FPreviewRun = Value; }
  // The dialog the rows go to (nil between runs).
  TBatchRenameDialog* RenameDialog() const { return FRenameDialog; }
  void SetRenameDialog(TBatchRenameDialog* Value) { FRenameDialog = Value; }

 private:
  bool Cancelled() const;
  bool Exists(const String& Path) const;
  void RenameFileNode(TTreeNode* Node);
  void WalkLevel(TTreeNode* First);
  bool CheckSettings();
  bool Confirmed();
  void CreateRunDialog();
  void ShowRunDialog();
  void AfterRealRun();
  String ConfirmationText() const;
  void FillPreview();
  void AddRow(TRenameKind Kind, const String& Old, const String& New, const String& Status);
  void RealRename(TTreeNode* Node, const String& OldPath, const String& ShownOldPath, const String& NewPath);
  void PreviewRow(TTreeNode* Node, const String& OldPath, const String& ShownOldPath, const String& NewPath);
  String PreviewConflict(TTreeNode* Node, const String& OldPath, const String& NewPath);
  TMyFileObject* LaterSiblingAt(TTreeNode* Node, const String& Path) const;
  bool TargetIsItself(const String& OldPath, const String& NewPath) const;
  bool DoRename(const String& OldPath, const String& NewPath);
  void TellRenamed(const String& OldPath, const String& NewPath);

  int32_t FCounter = 0;
  bool FPreviewRun = false;
  TBatchRenameDialog* FRenameDialog = nullptr;
  // The preview's own account of the names: those its rows take and those
  // they leave, so that it sees what the run will meet.
  std::set<String> FTaken, FVacated;
  int32_t FConflicts = 0;
  std::vector<TTreeNode*> FRenamed;  // nodes of the run's renamed files
};
