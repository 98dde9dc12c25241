// The shell browsing panel on the left of an input tab: the folder edit and
// its button, the tool buttons (up, refresh, view modes), the shell file list
// with its menu and counts, and the file-type filter below it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/vcl/controls.h"

class TInputTabBase;
class TMenuItem;
class TPanel;
class TPopupMenu;
class TTimer;
class TZavShellLink;
class TZavShellList;
class TbsSkinButton;
class TbsSkinComboBox;
class TbsSkinCustomEdit;
class TbsSkinPanel;
class TbsSkinSpeedButton;
class TbsSkinStdLabel;

class TInputBrowser {
 public:
  // Builds the controls on Panel; the tab owns them, as it owns every
  // control of its page.
  TInputBrowser(TInputTabBase& Tab, TbsSkinPanel* Panel);
  TInputBrowser(const TInputBrowser&) = delete;
  TInputBrowser& operator=(const TInputBrowser&) = delete;
  void BindEvents();

  // The folder the list shows, and going to another with the edit following.
  String Path();
  void OpenFolder(const String& Folder);
  // The edit shows the list's folder and completes folder names.
  void FinishLoading();
  // The files of the list's selection, in list order.
  std::vector<String> SelectedPaths();
  // The list's filter and the tree's known extensions from the chosen type.
  void ApplyFileTypeFilter();

  void ShellListClick(TObject* Sender);
  void ShellListKeyUp(TObject* Sender, uint16_t& Key, TShiftState Shift);
  void ShellListKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
  void ShellListDblClick(TObject* Sender);
  // The focused item (a folder, a link) opened by the default verb; the
  // selection without a focused item.
  void OpenFocusedItem();
  void ShellListMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  void ShellListPopulated(TObject* Sender);
  void ShellListChange(TObject* Sender);
  void LVMenuPopup(TObject* Sender);
  void OpenWindowsExplorer1Click(TObject* Sender);
  void Properties1Click(TObject* Sender);
  void Refresh1Click(TObject* Sender);
  void ParentButtonClick(TObject* Sender);
  void IconListButtonClick(TObject* Sender);
  void DetailsButtonClick(TObject* Sender);
  void TumbnailsButtonClick(TObject* Sender);
  void SourceFolderKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
  void SourceFolderKeyUp(TObject* Sender, uint16_t& Key, TShiftState Shift);
  void BntSourceFolderClick(TObject* Sender);
  void FiletypeListChange(TObject* Sender);
  void PosTimerTimer(TObject* Sender);
  void FolderChanged();
  void FolderChangeTimerTimer(TObject* Sender);
  // The list's folder removed outside: the list goes to the nearest folder
  // still there and says so; false while the folder is there.
  bool LeaveAVanishedFolder();
  void PP1Resize(TObject* Sender);

  TbsSkinPanel* PP1 = nullptr;
  TZavShellList* ShellList = nullptr;
  TZavShellLink* ZavShellLink1 = nullptr;
  TbsSkinCustomEdit* SourceFolder = nullptr;
  TbsSkinButton* BntSourceFolder = nullptr;
  TbsSkinSpeedButton* ParentButton = nullptr;
  TbsSkinSpeedButton* DetailsButton = nullptr;
  TbsSkinSpeedButton* IconListButton = nullptr;
  TbsSkinSpeedButton* TumbnailsButton = nullptr;
  TbsSkinSpeedButton* RefreshButton = nullptr;
  TbsSkinComboBox* FiletypeList = nullptr;
  TbsSkinStdLabel* SourceFileCount = nullptr;
  TPanel* NoFilesMessage = nullptr;
  TPopupMenu* LVMenu = nullptr;
  TMenuItem* AddtoInputList1 = nullptr;
  TMenuItem* Open1 = nullptr;
  TMenuItem* OpenWindowsExplorer1 = nullptr;
  TMenuItem* Properties1 = nullptr;
  TMenuItem* Refresh1 = nullptr;
  TTimer* PosTimer = nullptr;
  TTimer* FolderChangeTimer = nullptr;

 private:
  void ScrollFolderIntoView(int32_t Index);
  void FitColumnsToThePane();

  TInputTabBase& FTab;
  TPoint FLastScreenPos{-1234, -1234};
};
