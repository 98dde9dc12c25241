#include "app/input/inputtabbase.h"

#include "app/input/inputbrowser.h"
#include "app/input/inputtree.h"
#include "app/input/previewopener.h"
#include "app/input/smallpreview.h"
#include "app/input/tabcontrols.h"
#include "app/settings/commonclass.h"
#include "app/settings/fileobject.h"
#include "app/settings/guarded.h"
#include "app/main/bconvert.h"
#include "app/main/droptarget.h"
#include "app/settings/marloutils.h"
#include "platform/gui/graphics.h"
#include "platform/gui/win_menus.h"
#include "platform/vcl/comctrls_treeview.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/filectrl.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/timers.h"
#include "shell/shelllist.h"
#include "skin/engine/controlbase/plainpanes.h"
#include "skin/engine/controlbase/skinintf.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skinmessage.h"
#include "skin/controls/skinpagecontrol.h"
#include "skin/controls/skinpanel.h"
#include "skin/controls/skinprogressdialog.h"

const TDropRefusedText kDropRefusedTexts[kDropRefusals] = {
    {"Nothing was added to the input list: \"%1%\" does not exist.",
     "Not added to the input list: %1% of the dropped items. The first, \"%2%\", does not exist."},
    {"Nothing was added to the input list: \"%1%\" is neither a folder nor a picture of a known type.",
     "Not added to the input list: %1% of the dropped items. The first, \"%2%\", is neither a folder nor a "
     "picture of a known type."},
    {"Nothing was added to the input list: more than 65,536 files were dropped at once.", nullptr},
    {"Nothing was added to the input list: the list of dropped files is longer than 64 MiB.", nullptr},
    {"Nothing was added to the input list: \"%1%\" is on another computer.",
     "Not added to the input list: %1% of the dropped items. The first, \"%2%\", is on another computer."},
    {"Nothing was added to the input list: \"%1%\" is not a file.",
     "Not added to the input list: %1% of the dropped items. The first, \"%2%\", is not a file."},
    {"Nothing was added to the input list: \"%1%\" is not a full path.",
     "Not added to the input list: %1% of the dropped items. The first, \"%2%\", is not a full path."},
    {"Nothing was added to the input list: \"%1%\" holds a zero byte in its name.",
     "Not added to the input list: %1% of the dropped items. The first, \"%2%\", holds a zero byte in its "
     "name."}};

// The portable maps are one format by their content (the reader reads all
// four kinds), so every extension of theirs is listed with .ppm.
const char* const kAllFormatsFilter =
    "*.jpg;*.jpe;*.jpeg;*.bmp;*.gif;*.tif;*.tiff;*.cur;*.ico;*.png;*.pcx;*.jp2;*.j2k;*.tga;*.ppm;*.pgm;*.pbm;*.pxm;"
    "*.wmf;*.psd";

std::vector<String> ConvertKnownExtensions() {
  return {".JPG", ".JPEG", ".BMP", ".GIF", ".TIF", ".TIFF", ".PNG",
          ".PCX", ".WMF",  ".ICO", ".JP2", ".J2K", ".TGA",  ".PSD"};
}

std::vector<String> FileTypeItems() {
  return {String("All supported formats (") + kAllFormatsFilter + ")",
          "BMP (*.bmp)",
          "CUR (*.cur)",
          "GIF (*.gif)",
          "ICO (*.ico)",
          "JPEG (*.jpg;*.jpeg;*.jpe)",
          "JPEG2000 (*.jp2;*.j2k)",
          "PCX (*.pcx)",
          "PNG (*.png)",
          "PPM (*.ppm;*.pgm;*.pbm;*.pxm)",
          "PSD (*.psd)",
          "TGA (*.tga)",
          "TIFF (*.tif;*.tiff)",
          "WMF (*.wmf)"};
}

TInputTabBase::TInputTabBase(TComponent* AOwner, TWinControl* AParent, TInputTabSwitches Switches)
    : TMainTabFrame(AOwner), FSwitches(std::move(Switches)) {
  SetParent(AParent);
  BuildSharedControls();
}

TInputTabBase::~TInputTabBase() {
  // The tree fires no deletion event while its owner goes, so the records are
  // freed here, while the tree and its handler still exist.
  Guarded([&] { FBrowser->ShellList->StopThumbnailThread(); });
  Guarded([&] { FInputTree->TreeView->Items()->Clear(); });
}

void TInputTabBase::SetMainForm(TForm* MainForm, TWinControl* Pages) {
  FMainForm = MainForm;
  FPages = Pages;
  FBrowser->ShellList->SetHostPageControl(Pages);
}

void TInputTabBase::SetMainForm(TBatchConvert* Form) {
  SetMainForm(Form, Form->Pages);
  FSettings = Form->Settings();
  SetSkinData(Form->bsSkinData1);
  FollowSkinNumber();
}

int32_t TInputTabBase::SkinNumber() const {
  auto* main = dynamic_cast<TBatchConvert*>(FMainForm);
  return main != nullptr ? main->ProgramSettings().SkinNewNo : 1;
}

void TInputTabBase::SaveSettings() {
  if (auto* main = dynamic_cast<TBatchConvert*>(FMainForm)) main->SaveSettings();
}

String TInputTabBase::ShellListPath() { return FBrowser->Path(); }

void TInputTabBase::OpenFolder(const String& Folder) { FBrowser->OpenFolder(Folder); }

void TInputTabBase::FinishLoading() { FBrowser->FinishLoading(); }

void TInputTabBase::ShowInformation(const String& Text) {
  Messager->MessageDlg(Text, TMsgDlgType::mtInformation, TMsgDlgButtons{TMsgDlgBtn::mbOK}, 0);
}

TDropFileTarget* TInputTabBase::PageDropTarget() { return FInputTree->DropFileTarget; }

TWinControl* TInputTabBase::PageTree() { return FInputTree->TreeView; }

void TInputTabBase::RegisterDropTarget() { FInputTree->DropFileTarget->Register(FInputTree->TreeView); }

void TInputTabBase::RevokeDropTarget() { FInputTree->DropFileTarget->Revoke(); }

void TInputTabBase::SetSkinData(TbsSkinData* Skin) {
  for (int32_t i = 0; i < ComponentCount(); ++i)
    if (auto* aware = dynamic_cast<IbsSkinAware*>(Components(i))) aware->SetSkinData(Skin);
  // The empty-folder note sits on the file list in the list's own colours.
  for (TWinControl* pane :
       std::initializer_list<TWinControl*>{FBrowser->ShellList, FBrowser->NoFilesMessage, FInputTree->TreeView})
    FollowSkinColors(pane, Skin);
  Messager->SetSkinData(Skin);
  Messager->SetCtrlSkinData(Skin);
  ProgressDialog->SetSkinData(Skin);
  ProgressDialog->SetCtrlSkinData(Skin);
}

void TInputTabBase::BuildSharedControls() {
  using namespace tabcontrols;
  SetBounds(0, 0, 850, 467);
  PP1 = Make<TbsSkinPanel>(this, this, "PP1", 0, 0, 350, 467);
  PP0 = Make<TbsSkinPanel>(this, this, "PP0", 350, 0, 500, 467);
  PP3 = Make<TbsSkinPanel>(this, PP0, "PP3", 0, 0, 500, 254);
  PP2 = Make<TbsSkinPanel>(this, PP0, "PP2", 0, 254, 500, 213);
  // The file list keeps its width; the rest takes what the page gives.
  PP1->SetAlign(TAlign::alLeft);
  PP0->SetAlign(TAlign::alClient);
  PP2->SetAlign(TAlign::alBottom);
  PP3->SetAlign(TAlign::alClient);

  MyStringCollection = new TMyStringCollection99(this);
  MyStringCollection->SetName("MyStringCollection");
  Messager = new TbsSkinMessage(this);
  Messager->SetName("Messager");
  ProgressDialog = new TbsSkinProgressDialog(this);
  ProgressDialog->SetName("ProgressDialog");
  ProgressDialog->ShowType = TbsPDShowType::stStayOnTop;
  ProgressDialog->ShowCancelButton = true;

  FBrowser = std::make_unique<TInputBrowser>(*this, PP1);
  FInputTree = std::make_unique<TInputTree>(*this, PP3);
  FSmallPreview = std::make_unique<TSmallPreview>(*this, PP2);
  // wide enough for "Preview" with a margin in the widest skin font
  BntPreview = MakeButton(this, PP2, "BntPreview", "Preview", 372, 150, 56, 24);
  BntClose = MakeButton(this, PP2, "BntClose", "Close", 431, 150, 56, 24);
  BntStart = MakeButton(this, PP2, "BntStart", "Start", 372, 179, 115, 28);
  for (TControl* c : std::initializer_list<TControl*>{BntPreview, BntClose, BntStart})
    c->SetAnchors(TAnchors{TAnchorKind::akTop, TAnchorKind::akRight});
  DisplayFileNumberTimer = MakeTimer(this, "DisplayFileNumberTimer", 1000, true);
  FBrowser->ShellList->Font()->Assign(FInputTree->TreeView->Font());
}

// The file list side needs its 353 pixels and the input side its 500; the
// input list keeps room for its four buttons, and a gap under them, above
// the output settings, whatever edge its panel has.
TPoint TInputTabBase::MinimumSize() const {
  constexpr int32_t kListSide = 353, kInputSide = 500, kGap = 12;
  const int32_t inputList = FInputTree->BntClear->BoundsRect().Bottom + kGap + PP3->Height() - PP3->ClientHeight();
  return TPoint{kListSide + kInputSide, PP2->Height() + inputList};
}

// The tab's own controls are built after these on the same panel; the
// preview box and the run buttons stand at its bottom right, so Tab reaches
// them last.
void TInputTabBase::PutRunControlsLast() {
  for (TWinControl* c : std::initializer_list<TWinControl*>{FSmallPreview->ChkPreview, BntPreview, BntClose, BntStart})
    c->SetTabOrder(PP2->ControlCount());
}

void TInputTabBase::BindSharedEvents() {
  FBrowser->BindEvents();
  FInputTree->BindEvents();
  FSmallPreview->BindEvents();
  BntClose->OnClick = [this](TObject* s) { BntCloseClick(s); };
  ProgressDialog->OnShow = [this](TObject* s) { ProgressDialogShow(s); };
  ProgressDialog->OnCancel = [this](TObject* s) { ProgressDialogCancel(s); };
  DisplayFileNumberTimer->SetOnTimer([this](TObject* s) { DisplayFileNumberTimerTimer(s); });
}

void TInputTabBase::FollowRename(const String& OldPath, const String& NewPath) {
  FInputTree->FollowRename(OldPath, NewPath);
}

// A path in a message gives way in its middle, so that the box fits the
// screen however long the path.
String TInputTabBase::FitForMessage(const String& Arg) const {
  TBitmap measure;
  measure.Canvas()->Font()->Assign(Messager->DefaultFont());
  return MinimizeName(Arg, measure.Canvas(), Screen != nullptr ? Screen->Width() / 2 : 512);
}

int32_t TInputTabBase::Ask(int32_t Slot, const String& Arg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                           const String& Arg2) {
  const String text = FormatMessageArgs(MyStringCollection->S(Slot), FitForMessage(Arg), FitForMessage(Arg2));
  return Messager->MessageDlg(text, DlgType, Buttons, 0);
}

void TInputTabBase::SetSharedTexts() {
  MyStringCollection->SetS(FSwitches.MissingFolderText, "The folder \"%1%\" does not exist.");
  for (int32_t i = 0; i < kDropRefusals; ++i) {
    MyStringCollection->SetS(FSwitches.MissingDropText + i, kDropRefusedTexts[i].Nothing);
    if (kDropRefusedTexts[i].Some != nullptr)
      MyStringCollection->SetS(FSwitches.MissingDropText + kDropRefusals + i, kDropRefusedTexts[i].Some);
  }
}

String TInputTabBase::FileCountText(int32_t Count) const {
  const int32_t slot = Count == 1 ? FSwitches.FileText : FSwitches.FilesText;
  return FormatMessageArgs(MyStringCollection->S(slot), IntToStr(Count));
}

String TInputTabBase::FolderCountText(int32_t Count) const {
  const int32_t slot = Count == 1 ? FSwitches.FolderText : FSwitches.FoldersText;
  return FormatMessageArgs(MyStringCollection->S(slot), IntToStr(Count));
}

bool TInputTabBase::PageShown() { return Parent() != nullptr && Showing(); }

void TInputTabBase::AddPathsToInputList(std::vector<String> Paths, uint32_t DelayMs) {
  FInputTree->AddPathsToInputList(std::move(Paths), DelayMs);
}

void TInputTabBase::BntClearClick(TObject* Sender) { FInputTree->BntClearClick(Sender); }

int32_t TInputTabBase::FileCount() const { return FInputTree->FileCount(); }

int32_t TInputTabBase::FolderCount() const { return FInputTree->FolderCount(); }

const std::vector<String>& TInputTabBase::KnownExtensions() const { return FInputTree->KnownExtensions(); }

bool TInputTabBase::IsKnownExtension(const String& Path) const { return FInputTree->IsKnownExtension(Path); }

bool TInputTabBase::LoadSelectedPreview(const String& Path, int32_t N) {
  return FSmallPreview->LoadSelectedPreview(Path, N);
}

bool TInputTabBase::LoadPsdIntoView(TImgView* View, const String& Path) {
  return TSmallPreview::LoadPsdIntoView(View, Path);
}

TMyFileObject* TInputTabBase::Record(TTreeNode* Node) { return TInputTree::Record(Node); }

int32_t TInputTabBase::InputCount() const { return FInputTree->TreeView->Items()->Count(); }

int32_t TInputTabBase::SelectedInputIndex() const {
  TTreeNode* node = FInputTree->SelectedNode();
  return node != nullptr ? node->AbsoluteIndex() : -1;
}

String TInputTabBase::SelectedOrFirstFile() const {
  TTreeView* tree = FInputTree->TreeView;
  auto fileOf = [](TTreeNode* Node) {
    const TMyFileObject* r = Node != nullptr ? Record(Node) : nullptr;
    return r != nullptr && !r->IsFolder && FastFileExists(r->Path) ? r->Path : String();
  };
  if (const String selected = fileOf(FInputTree->SelectedNode()); !selected.empty()) return selected;
  for (int32_t i = 0; i < tree->Items()->Count(); ++i)
    if (const String file = fileOf(tree->Items()->Item(i)); !file.empty()) return file;
  return String();
}

void TInputTabBase::DisplayFileNumberTimerTimer(TObject*) {
  Guarded([&] { FInputTree->ShowCounts(); });
}

void TInputTabBase::ProgressDialogShow(TObject*) { ProgressDialog->SetTag(0); }

void TInputTabBase::ProgressDialogCancel(TObject*) { ProgressDialog->SetTag(1); }

void TInputTabBase::BntCloseClick(TObject*) {
  Guarded([&] {
    if (FMainForm != nullptr) FMainForm->Close();
  });
}

// The focused item, the one Enter, a double click or the menu's right press
// was on: the first selected one may be another (Ctrl with the arrows moves
// the focus alone). A folder there is entered.
void TInputTabBase::Open1Click(TObject*) {
  Guarded([&] {
    TZavShellList* list = FBrowser->ShellList;
    // The item the key or the click was on; with no focus in the list, the
    // selection's first.
    TListItem* item = list->ItemFocused();
    if (item == nullptr) item = list->Selected();
    if (item == nullptr || list->SelCount() == 0) return;
    if (!FastFileExists(list->GetItemPath(item))) return FBrowser->OpenFocusedItem();
    TPreviewRequest request;
    request.ConversionMode = false;
    request.Caption = StripHotkey(FBrowser->Open1->Caption());
    request.ViewerIndex = list->Items()->IndexOf(item);
    request.ViewerPath = list->GetItemPath(item);
    request.Memory = FPreviewMemory;
    OpenPreviewWindow(FMainForm, request);
  });
}
