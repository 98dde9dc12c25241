/*
 * Builds the batch-convert tab on the shared input-tab base. The constructor sets the numbered
 * message texts, creates the output controls on PP2 and binds their handlers. The handlers mostly
 * show, hide and move controls as the boxes, the rename pattern and the folder count change.
 * LoadControls and StoreControls move values between the controls and a settings record; its
 * address is kept for ContinueSNClick. Registration gives the main window a factory for page 0.
 */
#include "app/convert/batchconverttab.h"

#include "app/batch/pipeline.h"
#include "app/convert/advancedoptionshost.h"
#include "app/convert/convertfile.h"
#include "app/input/inputtree.h"
#include "app/input/smallpreview.h"
#include "app/input/tabcontrols.h"
#include "app/main/browseforfolder.h"
#include "app/main/tabregistry.h"
#include "app/settings/commonclass.h"
#include "app/settings/fileobject.h"
#include "app/settings/guarded.h"
#include "app/settings/marloutils.h"
#include "app/settings/settingsstore.h"
#include "imaging/io/codecs/gif/lzw/iegiflzw.h"
#include "imaging/io/codecs/tiff/ietifflzw.h"
#include "imaging/io/contract/ielzwhooks.h"
#include "imaging/io/metadata/exifreader.h"
#include "imaging/model/processing/imgproc.h"
#include "imaging/views/view/imgview.h"
#include "platform/rtl/files.h"
#include "platform/shellapi/shellui.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/comctrls_treeview.h"
#include "platform/vcl/menus.h"
#include "shell/imagelists.h"
#include "shell/shelllist.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinedit.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinpanel.h"
#include "skin/controls/skinspinedit.h"

namespace {

// The only switch set here is the list of known extensions; every other switch keeps its default.
TInputTabSwitches ConvertSwitches() {
  TInputTabSwitches s;
  s.KnownExtensions = ConvertKnownExtensions();
  return s;
}

// A format's position in this list is the OutputFormat index stored in the settings, so entries
// must keep their order; LoadControls accepts only an index inside the list.
const char* const kOutputFormats[] = {"JPEG (*.jpg)", "BMP (*.bmp)",       "GIF (*.gif)",
                                      "PNG (*.png)",  "JPEG 2000 (*.jp2)", "TIFF (*.tif)"};

}  // namespace

TBatchConvertTab::TBatchConvertTab(TComponent* AOwner, TWinControl* AParent)
    : TInputTabBase(AOwner, AParent, ConvertSwitches()) {
  // Texts come first because BuildOutputControls reads text 21 for the folder button's hint.
  // Events are bound last, once every control they name exists.
  Guarded([&] {
    SetTexts();
    BuildOutputControls();
    PutRunControlsLast();
    FExifReader = std::make_unique<TimgData>();
    // The library's start-up installed these already; the tab relies on them.
    IEGIFLZWDecoderHook = IEGIFLZWDecode;
    IEGIFLZWEncoderHook = IEGIFLZWEncode;
    IEInstallTIFFLZWHooks();
    FTextLines = std::make_unique<TStringList>();
    BindSharedEvents();
    BindOutputEvents();
  });
}

TBatchConvertTab::~TBatchConvertTab() = default;

void TBatchConvertTab::SetTexts() {
  static const char* const kTexts[] = {
      "The file \"%1%\" is already in the input list.\r\rReplace it?",
      "The name cannot be used: it may not contain \"/\" or \"\\\", repeat the name of another item or change "
      "the extension.",
      "Select one or more files or folders on the left first.",
      "Characters of the pattern:\r  #  one digit of the counter\r  *  the name of the source file\r  $P  the "
      "name of the parent folder\r  $Y $M $D  year, month and day\r  $H $N $S  hour, minute and second\r\r"
      "Examples:\r  Image#####  gives Image00032.jpg for the 32nd picture\r  $P_#####  gives ABC_00032.jpg in "
      "folder ABC\r  $Y-$M-$D_#####  gives 2004-09-30_00032.jpg for a picture taken 2004/09/30\r  *_tn  turns "
      "x.jpg into x_tn.jpg",
      "The file \"%1%\" exists.\r\rOverwrite it?",
      "The input list is empty.",
      "No output folder is given.",
      "The output folder \"%1%\" does not exist.\r\rCreate it?",
      "The folder \"%1%\" cannot be created: %2%.",
      "The pattern needs at least one \"#\" or \"*\".",
      "Convert the files of the input list?",
      "Adding to the input list...",
      "Processing",
      "Does not exist",
      "Cancelled",
      "Skipped",
      "Format not recognised",
      "Replaced",
      "Done",
      "%1% files",
      "Choose the output folder",
      "Failed",
      "%1% folders",
      "The outputs go to the folders of their sources.",
      "The naming pattern may not contain / or \\.",
      "%1% file",
      "%1% folder"};
  // Text i of the array gets number i + 1, so the first text is 1 and "Choose the output folder"
  // is 21. New texts must go at the end, or the numbers read elsewhere shift.
  for (int32_t i = 0; i < int32_t(std::size(kTexts)); ++i) MyStringCollection->SetS(i + 1, kTexts[i]);
  SetSharedTexts();
}

void TBatchConvertTab::BuildOutputControls() {
  using namespace tabcontrols;
  OutputFormat = Make<TbsSkinComboBox>(this, PP2, "OutputFormat", 8, 4, 150, 22);
  for (const char* f : kOutputFormats) OutputFormat->Items()->Add(f);
  // Index 0 is JPEG, which stays the choice until loaded settings pick another.
  OutputFormat->SetItemIndex(0);
  bsSkinButton3 = MakeButton(this, PP2, "bsSkinButton3", "Options...", 164, 3, 80, 23);
  // Checked means the outputs go to the folder in the edit; the settings store the opposite sense
  // as SaveInSameFolder.
  ChkSaveInSameFolder = MakeCheck(this, PP2, "ChkSaveInSameFolder", "Output folder:", 8, 28, 200);
  ChkSaveInSameFolder->SetChecked(true);
  OutputFolder = Make<TbsSkinCustomEdit>(this, PP2, "OutputFolder", 24, 49, 300, 21);
  BntSelectFolder = MakeButton(this, PP2, "BntSelectFolder", "...", 328, 49, 25, 21);
  BntSelectFolder->SetHint(MyStringCollection->S(21));
  // The tip sits over the place of the folder edit and its button. ChkSaveInSameFolderClick shows
  // either the tip or the edit and button, never both.
  OriFolderTips =
      MakeLabel(this, PP2, "OriFolderTips", "Outputs go beside their sources and may overwrite them.", 24, 52);
  OriFolderTips->SetVisible(false);
  ChkFolderStructure = MakeCheck(this, PP2, "ChkFolderStructure", "Keep the folder structure", 24, 72, 250);
  ChkFolderStructure->SetChecked(true);
  ChkAdvancedOptions = MakeCheck(this, PP2, "ChkAdvancedOptions", "Advanced options", 8, 93, 160);
  BntAdvancedOptions = MakeButton(this, PP2, "BntAdvancedOptions", "Edit...", 172, 92, 70, 22);
  BntAdvancedOptions->SetVisible(false);
  ChkRename = MakeCheck(this, PP2, "ChkRename", "Rename:", 8, 115, 76);
  NameEdit = Make<TbsSkinComboBox>(this, PP2, "NameEdit", 86, 115, 100, 22);
  // Edit style lets a pattern other than the four presets be typed.
  NameEdit->SetStyle(TbsSkinCustomComboBoxStyle::bscbEditStyle);
  for (const char* p : {"Image#####", "$P_#####", "$Y-$M-$D_#####", "*_tn"}) NameEdit->Items()->Add(p);
  NameEdit->SetText("Image#####");
  NameEdit->SetHint("The name pattern of the outputs");
  NameEdit->SetShowHint(true);
  // The counter start runs from 0 to 100000 and begins at 1.
  StartFromNO = Make<TbsSkinSpinEdit>(this, PP2, "StartFromNO", 190, 115, 54, 21);
  StartFromNO->SetMinValue(0);
  StartFromNO->SetMaxValue(100000);
  StartFromNO->SetValue(1);
  StartFromNO->SetHint("The first number of the counter");
  StartFromNO->SetShowHint(true);
  StartFromNO->SetVisible(false);
  BntRename = MakeButton(this, PP2, "BntRename", "?", 248, 115, 22, 21);
  CaseLabel = MakeLabel(this, PP2, "CaseLabel", "Ext.:", 276, 118);
  CaseList = Make<TbsSkinComboBox>(this, PP2, "CaseList", 306, 115, 70, 22);
  for (const char* c : {"lower", "UPPER"}) CaseList->Items()->Add(c);
  CaseList->SetItemIndex(0);
  // All four rename controls start hidden; ChkRenameClick shows or hides them together.
  for (TControl* c : std::initializer_list<TControl*>{NameEdit, BntRename, CaseLabel, CaseList}) c->SetVisible(false);
  ContinueSN = MakeCheck(this, PP2, "ContinueSN", "Count on across folders", 24, 139, 250);
  ContinueSN->SetVisible(false);
  ChkKeepDataTime = MakeCheck(this, PP2, "ChkKeepDataTime", "Keep the file date", 8, 139, 250);
  ChkKeepDataTime->SetChecked(true);
  BntAsk = MakeCheck(this, PP2, "BntAsk", "Ask before overwriting", 8, 163, 250);
  BntAsk->SetChecked(true);

  ImgViewTemp = Make<TImgView>(this, this, "ImgViewTemp", 0, 0, 64, 64);
  ImgViewTemp->SetVisible(false);

  TPopupMenu* menu = InputTree().TreeViewMenu;
  // The new items land wherever AddMenuItem puts them, so they are moved to the front below.
  Preview1 = AddMenuItem(this, menu, "Preview1", "Preview");
  CreateFolder1 = AddMenuItem(this, menu, "CreateFolder1", "New folder");
  // The menu reads: preview, new folder, then remove and remove all.
  menu->Items()->Remove(Preview1);
  menu->Items()->Remove(CreateFolder1);
  menu->Items()->Insert(0, Preview1);
  menu->Items()->Insert(1, CreateFolder1);
}

void TBatchConvertTab::BindOutputEvents() {
  ChkSaveInSameFolder->OnClick = [this](TObject* s) { ChkSaveInSameFolderClick(s); };
  ChkAdvancedOptions->OnClick = [this](TObject* s) { ChkAdvancedOptionsClick(s); };
  BntAdvancedOptions->OnClick = [this](TObject* s) { BntAdvancedOptionsClick(s); };
  ChkRename->OnClick = [this](TObject* s) { ChkRenameClick(s); };
  ContinueSN->OnClick = [this](TObject* s) { ContinueSNClick(s); };
  bsSkinButton3->OnClick = [this](TObject* s) { bsSkinButton3Click(s); };
  NameEdit->OnChange = [this](TObject* s) { NameEditChange(s); };
  BntRename->OnClick = [this](TObject* s) { BntRenameClick(s); };
  BntSelectFolder->OnClick = [this](TObject* s) { BntSelectFolderClick(s); };
  // BntStart and BntPreview come from the base, but their handlers are bound here.
  BntStart->OnClick = [this](TObject* s) { BntStartClick(s); };
  BntPreview->OnClick = [this](TObject* s) { BntPreviewClick(s); };
  Preview1->OnClick = [this](TObject* s) { Preview1Click(s); };
  CreateFolder1->OnClick = [this](TObject* s) { CreateFolder1Click(s); };
  InputTree().TreeView->OnDblClick = [this](TObject* s) { TreeViewDblClick(s); };
  PP3->OnResize = [this](TObject* s) { PP3Resize(s); };
}

// ---- Counts and what they show ------------------------------------------------------

void TBatchConvertTab::DisplayFileNumberTimerTimer(TObject*) {
  // Besides the timer, ChkRenameClick calls this directly. The structure box shows only when there
  // are folders in the list and a chosen output folder. The count-on box shows only when renaming
  // with a "#" in the pattern and folders in the list.
  Guarded([&] {
    InputTree().ShowCounts();
    ChkFolderStructure->SetVisible(FolderCount() > 0 && ChkSaveInSameFolder->Checked());
    ContinueSN->SetVisible(ChkRename->Checked() && FolderCount() > 0 && NameEdit->Text().find('#') != String::npos);
    // The date and overwrite boxes shift down when the count-on box shows. Shown, its top of 139
    // puts the date box at 163 and the overwrite box at 187. Hidden, the date box takes 139 and
    // the overwrite box 163.
    ChkKeepDataTime->SetTop(ContinueSN->Visible() ? ContinueSN->Top() + 24 : ContinueSN->Top());
    BntAsk->SetTop(ChkKeepDataTime->Top() + 24);
  });
}

void TBatchConvertTab::ChkSaveInSameFolderClick(TObject*) {
  Guarded([&] {
    // Checked shows the folder edit and its browse button and hides the beside-source tip;
    // unchecked does the reverse.
    const bool toFolder = ChkSaveInSameFolder->Checked();
    OutputFolder->SetVisible(toFolder);
    BntSelectFolder->SetVisible(toFolder);
    OriFolderTips->SetVisible(!toFolder);
    ChkFolderStructure->SetVisible(toFolder && FolderCount() > 0);
  });
}

void TBatchConvertTab::ChkRenameClick(TObject*) {
  Guarded([&] {
    const bool on = ChkRename->Checked();
    for (TControl* c : std::initializer_list<TControl*>{NameEdit, BntRename, CaseLabel, CaseList}) c->SetVisible(on);
    // The pattern handler and the layout run now, so the dependent controls follow the new state
    // without waiting for the timer.
    NameEditChange(this);
    DisplayFileNumberTimerTimer(this);
  });
}

void TBatchConvertTab::ContinueSNClick(TObject*) {
  // The value is written straight into the settings that LoadControls attached; a click before
  // that is not kept.
  if (FSettings != nullptr) FSettings->ContinueSN = ContinueSN->Checked();
}

void TBatchConvertTab::CreateFolder1Click(TObject*) {
  Guarded([&] {
    TInputTree& tree = InputTree();
    // The new folder takes the icon the tree gives the executable's folder, and its name opens for
    // editing at once.
    tree.AddNewFolder(tree.IconOf(ExecutableFolder()))->EditText();
  });
}

void TBatchConvertTab::TreeViewDblClick(TObject* Sender) {
  Guarded([&] {
    TTreeView* tree = InputTree().TreeView;
    TMyFileObject* rec = Record(tree->Selected());
    // An empty tree, no selection or a folder does nothing. A selected file opens the same preview
    // as the menu's Preview item.
    if (tree->Items()->Count() > 0 && rec != nullptr && !rec->IsFolder) Preview1Click(Sender);
  });
}

void TBatchConvertTab::BntSelectFolderClick(TObject*) {
  Guarded([&] {
    const String current = Trim(OutputFolder->Text());
    // The chooser starts at the edit's folder only if that folder exists, and it is given the
    // button's hint, text 21. An empty result means nothing was chosen and changes nothing; a
    // chosen folder is saved to the settings at once.
    const String chosen = ChooseFolder(BntSelectFolder->Hint(), DirectoryExists(current) ? current : String(), false);
    if (chosen.empty()) return;
    OutputFolder->SetText(chosen);
    SaveSettings();
  });
}

void TBatchConvertTab::PP3Resize(TObject*) {
  // The tree takes the panel's height less 50 pixels but never less than 30: a panel 200 high
  // gives 150, one 60 high gives 30.
  Guarded([&] { InputTree().TreeView->SetHeight(std::max(30, PP3->Height() - 50)); });
}

// ---- Settings --------------------------------------------------------------------------

void TBatchConvertTab::LoadControls(TPictovalSettings& S) {
  // The settings are kept so that ContinueSNClick can write to them directly.
  FSettings = &S;
  // An index outside the format list leaves the current choice in place.
  if (S.OutputFormat >= 0 && S.OutputFormat < OutputFormat->Items()->Count())
    OutputFormat->SetItemIndex(S.OutputFormat);
  // A stored folder that is empty or no longer exists is not shown; the edit keeps what it held.
  if (!S.OutputFolder.empty() && DirectoryExists(S.OutputFolder)) OutputFolder->SetText(S.OutputFolder);
  // The stored value is inverted here, because the checked box means a chosen folder rather than
  // the source's own folder.
  ChkSaveInSameFolder->SetChecked(!S.SaveInSameFolder);
  ChkFolderStructure->SetChecked(S.UsefolderStructure);
  ChkAdvancedOptions->SetChecked(S.UseAdvancedOptions);
  ChkRename->SetChecked(S.UseRename);
  NameEdit->SetText(UTF16ToUTF8(S.RenameFormatString));
  if (S.CaseNo >= 0 && S.CaseNo < CaseList->Items()->Count()) CaseList->SetItemIndex(S.CaseNo);
  BntAsk->SetChecked(S.AskBeforeOverwrite);
  ChkKeepDataTime->SetChecked(S.KeepOriginalDate);
  SmallPreview().ChkPreview->SetChecked(S.MainPreviewEnabled);
}

void TBatchConvertTab::StoreControls(TPictovalSettings& S) {
  S.OutputFormat = OutputFormat->ItemIndex();
  const String folder = Trim(OutputFolder->Text());
  // A folder that is empty or does not exist is stored as empty.
  S.OutputFolder = !folder.empty() && DirectoryExists(folder) ? folder : String();
  S.SaveInSameFolder = !ChkSaveInSameFolder->Checked();
  S.UsefolderStructure = ChkFolderStructure->Checked();
  S.UseAdvancedOptions = ChkAdvancedOptions->Checked();
  S.UseRename = ChkRename->Checked();
  S.RenameFormatString = UTF8ToUTF16(NameEdit->Text());
  S.CaseNo = CaseList->ItemIndex();
  S.AskBeforeOverwrite = BntAsk->Checked();
  S.KeepOriginalDate = ChkKeepDataTime->Checked();
  // The advanced page is stored only once its window has been made; otherwise the stored page is
  // left as it was.
  if (FAdvancedOptionsWindow != nullptr) S.AdvancedPageNo = FAdvancedOptionsWindow->ActivePageIndex();
}

// Called as the main window selects a skin, its number stored by then.
void TBatchConvertTab::SetPlainButtonsSkin(TbsSkinData* SkinData) {
  BntRename->SetSkinData(SkinData);
  FollowSkinNumber();
}

void TBatchConvertTab::FollowSkinNumber() {
  constexpr int32_t kSkinWithGreyEdits = 10;
  OutputFolder->SetColor(SkinNumber() == kSkinWithGreyEdits ? TColor(RGB(230, 230, 230)) : clWhite);
}

void TBatchConvertTab::FinishLoading() {
  TInputTabBase::FinishLoading();
  // Shell autocompletion of file-system folders is attached through the edit's window handle.
  SHAutoComplete(OutputFolder->Handle(), SHACF_FILESYS_DIRS);
}

void RegisterBatchConvertTab() {
  // Each call of the factory makes a new tab with the owner and parent the caller passes.
  RegisterTabFactory(
      0, [](TComponent* Owner, TWinControl* Parent) -> TFrame* { return new TBatchConvertTab(Owner, Parent); });
}
