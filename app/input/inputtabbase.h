// What the convert tab and the rename tab share, composed of three parts: the
// shell browsing panel on the left (inputbrowser.h), the input tree on the
// right (inputtree.h) and the small preview with its file information
// (smallpreview.h). The base lays out the panels they sit on, holds what
// they share (the message box, the progress window, the message table, the
// counts timer) and answers the main window. The tabs differ only in the
// switches below and in their own controls.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/input/stringcollection.h"
#include "app/input/maintabframe.h"
#include "app/main/previewmemory.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/dialogs_msgbox.h"
#include "platform/vcl/forms.h"

class TImgView;
class TInputBrowser;
class TInputTree;
class TMyFileObject;
class TPictovalSettings;
class TSmallPreview;
class TTimer;
class TTreeNode;
class TbsSkinButton;
class TbsSkinData;
class TbsSkinMessage;
class TbsSkinPanel;
class TbsSkinProgressDialog;

// The switches a tab sets in its constructor.
struct TInputTabSwitches {
  // Extensions (with their dot) that folder scans and drops accept at start.
  std::vector<String> KnownExtensions;
  // Folder items can be renamed in place and the new-folder command exists.
  bool FolderEditing = true;
  // A drop over a folder node's text goes into that folder; otherwise every
  // drop goes to the top level.
  bool DropIntoFolder = true;
  // A real run empties the input list afterwards.
  bool ClearAfterRun = false;
  // The tree's change event is switched off while paths are added.
  bool QuietTreeWhileAdding = false;
  // A file stands in the tree once: a path added, or met in a folder's scan,
  // that names a file the tree already lists (under a folder added before,
  // or in the same addition) is not added again. Where the tree's folders
  // only group the files, as for a rename in place; the convert tab's
  // folders name output folders, so a file may be listed under two.
  bool OneEntryPerFile = false;
  // Message-table slots: the progress label of an addition, "%1% files"
  // and "%1% folders", and the two for a count of one.
  int32_t AddingText = 12;
  int32_t FilesText = 20;
  int32_t FoldersText = 23;
  int32_t FileText = 26;
  int32_t FolderText = 27;
  // Slots of the duplicate question and of "select items first".
  int32_t DuplicateText = 1;
  int32_t NoSelectionText = 3;
  int32_t RenameRefusedText = 2;
  // The first slot of the drop refusals (kDropRefusedTexts): their Nothing
  // texts from it on, their Some texts kDropRefusals slots further.
  int32_t MissingDropText = 28;
  // The slot of "the folder "%1%" does not exist", for a folder typed.
  int32_t MissingFolderText = 44;
};

// Why a drop leaves an item out, in the order of kDropRefusedTexts: "%1%"
// does not exist, or is neither a folder nor a picture of a known type; then
// one per reason of TDropLeftOut past None, in its order (too many files, a
// list too long, another computer, no file, no full path, a zero byte in a
// name).
inline constexpr int32_t kDropMissing = 0, kDropUnknown = 1;
inline constexpr int32_t kDropRefusals = 8;
// What a drop says of the first item it left out: Nothing when it added
// nothing ("%1%" the item), Some when it added the rest ("%1%" how many
// were left out, "%2%" the first); a whole list refused has no rest.
struct TDropRefusedText {
  const char* Nothing;
  const char* Some;
};
extern const TDropRefusedText kDropRefusedTexts[kDropRefusals];

// The 14 extensions the convert tab accepts at start.
std::vector<String> ConvertKnownExtensions();
// The items of the file-type list: all formats, then one per type.
std::vector<String> FileTypeItems();
// The file list's filter of all formats.
extern const char* const kAllFormatsFilter;

class TInputTabBase : public TMainTabFrame {
 public:
  // Built on its parent: the lists and the shell list need windows.
  TInputTabBase(TComponent* AOwner, TWinControl* AParent, TInputTabSwitches Switches);
  ~TInputTabBase() override;
  const char* ClassName() const override { return "TInputTabBase"; }

  // ---- Host (the main window through IMainTab) ----
  // The main window: its skin, its page control (disabled while the tree is
  // sorted or the list deletes) and its live convert settings.
  void SetMainForm(TBatchConvert* Form) override;
  // The same for a plain host form (tests).
  void SetMainForm(TForm* MainForm, TWinControl* Pages);
  String ShellListPath() override;
  void OpenFolder(const String& Folder) override;
  void FinishLoading() override;
  void ShowInformation(const String& Text) override;
  TPoint MinimumSize() const override;
  void FollowRename(const String& OldPath, const String& NewPath) override;
  void SetPreviewMemory(TPreviewMemory& Memory) override { FPreviewMemory = &Memory; }
  TForm* MainForm() const { return FMainForm; }
  // What the preview windows the tab opens keep between showings; the tab's
  // own until the main window hands it the one it keeps.
  TPreviewMemory& PreviewMemory() const { return *FPreviewMemory; }
  // The main window writes its settings now: the user confirmed a change on
  // the tab. Nothing with a plain host form.
  void SaveSettings();
  TWinControl* Pages() const { return FPages; }
  void SetLiveSettings(TPictovalSettings* Settings) { FSettings = Settings; }
  TPictovalSettings* LiveSettings() const { return FSettings; }
  // Skins every skinned control and dialog of the tab.
  virtual void SetSkinData(TbsSkinData* Skin);
  // The number of the skin chosen in the main window; 1 without it.
  int32_t SkinNumber() const;
  // The colours one skin's number asks for; again as the file list's panel
  // is laid out and when the main window changes the skin.
  virtual void FollowSkinNumber() {}
  const TInputTabSwitches& Switches() const { return FSwitches; }

  // ---- The three parts ----
  TInputBrowser& Browser() const { return *FBrowser; }
  TInputTree& InputTree() const { return *FInputTree; }
  TSmallPreview& SmallPreview() const { return *FSmallPreview; }

  // ---- Entry points kept on the tab ----
  void AddPathsToInputList(std::vector<String> Paths, uint32_t DelayMs);
  void BntClearClick(TObject* Sender);
  int32_t FileCount() const;
  int32_t FolderCount() const;
  // The entries (files and folders) of the input list, the index of the
  // selected one (-1 with none), and the selected file, else the first file
  // of the list that exists (empty without).
  int32_t InputCount() const;
  int32_t SelectedInputIndex() const;
  String SelectedOrFirstFile() const;
  const std::vector<String>& KnownExtensions() const;
  bool IsKnownExtension(const String& Path) const;
  bool LoadSelectedPreview(const String& Path, int32_t N);
  static bool LoadPsdIntoView(TImgView* View, const String& Path);
  static TMyFileObject* Record(TTreeNode* Node);
  // The drop target bound to the tree, and unbound.
  void RegisterDropTarget();
  void RevokeDropTarget();
  // The counts shown again; a tab adds what depends on them.
  virtual void DisplayFileNumberTimerTimer(TObject* Sender);
  // The picture viewer of the list's selected file, through the registered
  // preview opener.
  virtual void Open1Click(TObject* Sender);

  // ---- What the parts share ----
  // The message box of the tab: the text of a slot with "%1%" (and "%2%")
  // filled, each shortened in its middle to half the screen's width.
  int32_t Ask(int32_t Slot, const String& Arg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
              const String& Arg2 = String());
  String FitForMessage(const String& Arg) const;
  // "N files" or "N folders" by the message table, singular for one.
  String FileCountText(int32_t Count) const;
  String FolderCountText(int32_t Count) const;
  // Whether this tab's page is the one shown (its preview box then leads the
  // other tab's).
  bool PageShown();
  void ProgressDialogShow(TObject* Sender);
  void ProgressDialogCancel(TObject* Sender);
  void BntCloseClick(TObject* Sender);

  // ---- Controls ----
  TbsSkinPanel* PP0 = nullptr;  // right side
  TbsSkinPanel* PP1 = nullptr;  // left side: the file list
  TbsSkinPanel* PP2 = nullptr;  // right bottom: settings, preview, start
  TbsSkinPanel* PP3 = nullptr;  // right top: the input tree
  TbsSkinButton* BntStart = nullptr;
  TbsSkinButton* BntPreview = nullptr;
  TbsSkinButton* BntClose = nullptr;
  TbsSkinProgressDialog* ProgressDialog = nullptr;
  TTimer* DisplayFileNumberTimer = nullptr;
  TbsSkinMessage* Messager = nullptr;
  // The tab's texts; the convert tab's reach past 30.
  TMyStringCollection99* MyStringCollection = nullptr;

 protected:
  TDropFileTarget* PageDropTarget() override;
  TWinControl* PageTree() override;
  // The shared controls, their initial values, then their events (values
  // first, so that no handler runs while the tab is built).
  void BuildSharedControls();
  void PutRunControlsLast();
  // kDropRefusedTexts into the message table from the MissingDropText slot,
  // and the text of a missing folder typed.
  void SetSharedTexts();
  void BindSharedEvents();

  TInputTabSwitches FSwitches;
  TForm* FMainForm = nullptr;
  TWinControl* FPages = nullptr;
  TPictovalSettings* FSettings = nullptr;

 private:
  std::unique_ptr<TInputBrowser> FBrowser;
  std::unique_ptr<TInputTree> FInputTree;
  std::unique_ptr<TSmallPreview> FSmallPreview;
  TPreviewMemory FOwnPreviewMemory;
  TPreviewMemory* FPreviewMemory = &FOwnPreviewMemory;
};
