#include "app/main/browseforfolder.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "app/main/bconvert.h"
#include "app/settings/guarded.h"
#include "app/settings/marloutils.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/files.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/winerror.h"
#include "platform/shellapi/shellapi.h"
#include "platform/vcl/dialogs_msgbox.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/timers.h"
#include "shell/dirmon.h"
#include "shell/shellbrowser.h"
#include "shell/shelltree.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinmessage.h"
#include "skin/engine/controlbase/plainpanes.h"
#include "skin/engine/form/skinform.h"

namespace {

// The pause that lets an open in-place edit of a folder name finish before
// OK reads the selection.
constexpr uint32_t kEditSettleMs = 150;
// How long the tree waits after a change made outside before reading the
// folders again.
constexpr uint32_t kOutsideChangeMs = 300;

bool NameTaken(const String& Path) { return FileExists(Path) || DirectoryExists(Path); }

String NewFolderCandidate(const String& Base, int32_t Number) {
  return Number <= 1 ? Base : Base + " (" + std::to_string(Number) + ")";
}

TbsSkinButton* MakeButton(TMyBrowseForFolder* Form, const String& Caption, int32_t Left, int32_t Width) {
  auto* b = new TbsSkinButton(Form);
  b->SetParent(Form);
  b->SetCaption(Caption);
  b->SetBounds(Left, 388, Width, 25);
  return b;
}

}  // namespace

TMyBrowseForFolder::TMyBrowseForFolder(TComponent* AOwner) : TForm(AOwner) {
  SetCaption("Browse for Folder");
  SetBorderIcons(TBorderIcons{TBorderIcon::biSystemMenu});
  SetBounds(0, 0, 458, 454);
  Font()->SetName("Tahoma");
  Font()->SetSize(8);
  SetKeyPreview(true);
  // FormResize fits every control to the client area: no scroll bars (a
  // range taken before the controls follow a new size would show them).
  SetAutoScroll(false);
  BuildControls();
  BuildMenu();
  BuildWatches();
  BuildSkin();
  OnShow = [this](TObject* Sender) { FormShow(Sender); };
  OnActivate = [this](TObject* Sender) { FormActivate(Sender); };
  OnResize = [this](TObject* Sender) { FormResize(Sender); };
  OnKeyDown = [this](TObject* Sender, uint16_t& Key, TShiftState Shift) { FormKeyDown(Sender, Key, Shift); };
  FormCreate(this);
}

void TMyBrowseForFolder::BuildControls() {
  TitleTxt = new TbsSkinStdLabel(this);
  TitleTxt->SetParent(this);
  TitleTxt->SetBounds(10, 9, 430, 14);
  TitleTxt->SetCaption("Choose a folder:");

  ShellTree = new TZavShellTree(this);
  ShellTree->SetParent(this);
  ShellTree->SetBounds(10, 28, 430, 355);
  ShellTree->SetFileSystemOnly(true);
  ShellTree->SetFilter("*");
  ShellTree->SetShowNetHood(true);
  ShellTree->SetOleDragDrop(true);
  ShellTree->SetShellContextMenu(false);
  ShellTree->SetRightClickSelect(true);
  ShellTree->SetHideSelection(false);
  ShellTree->OnCustomDraw = [this](TCustomTreeView* Sender, const TRect& R, bool& Default) {
    ShellTreeCustomDraw(Sender, R, Default);
  };
  ShellTree->OnCustomDrawItem = [this](TCustomTreeView* Sender, TTreeNode* Node, TCustomDrawState State,
                                       bool& Default) { ShellTreeCustomDrawItem(Sender, Node, State, Default); };

  BntCreate = MakeButton(this, "Make New Folder", 10, 110);
  BntCreate->OnClick = [this](TObject* Sender) { BntCreateClick(Sender); };
  BntOK = MakeButton(this, "OK", 280, 75);
  BntOK->SetDefault(true);
  BntOK->OnClick = [this](TObject* Sender) { BntOKClick(Sender); };
  BntCancel = MakeButton(this, "Cancel", 365, 75);
  BntCancel->SetCancel(true);
  BntCancel->OnClick = [this](TObject* Sender) { BntCancelClick(Sender); };
  SetActiveControl(ShellTree);
}

void TMyBrowseForFolder::BuildSkin() {
  IMainServices* main = MainServices();
  TbsSkinData* skin = main != nullptr ? main->SkinData() : nullptr;
  bsSkinForm1 = new TbsSkinForm(this);
  bsSkinForm1->SetBorderIcons(TbsBorderIcons{TbsBorderIcon::biSystemMenu});
  bsSkinForm1->SetSkinData(skin);
  TitleTxt->SetSkinData(skin);
  for (TbsSkinButton* b : {BntCreate, BntOK, BntCancel}) b->SetSkinData(skin);
  Messager = new TbsSkinMessage(this);
  Messager->SetSkinData(skin);
  Messager->SetCtrlSkinData(skin);
  ShellTree->OnRenameRefused = [this](TObject*, const String& Why) {
    Messager->MessageDlg(Why, TMsgDlgType::mtWarning, TMsgDlgButtons{TMsgDlgBtn::mbOK}, 0);
  };
  FollowSkinColors(ShellTree, skin);
}

void TMyBrowseForFolder::BuildMenu() {
  TreePopupMenu = new TPopupMenu(this);
  auto item = [this](const String& Caption, void (TMyBrowseForFolder::*Handler)(TObject*)) {
    auto* it = new TMenuItem(TreePopupMenu);
    it->SetCaption(Caption);
    it->OnClick = [this, Handler](TObject* Sender) { (this->*Handler)(Sender); };
    TreePopupMenu->Items()->Add(it);
    return it;
  };
  Refresh1 = item("&Refresh", &TMyBrowseForFolder::Refresh1Click);
  CreateFolder1 = item("", &TMyBrowseForFolder::BntCreateClick);
  Delete1 = item("&Delete", &TMyBrowseForFolder::Delete1Click);
  Rename1 = item("Re&name", &TMyBrowseForFolder::Rename1Click);
  TreePopupMenu->OnPopup = [this](TObject* Sender) { TreePopupMenuPopup(Sender); };
  ShellTree->SetPopupMenu(TreePopupMenu);
}

void TMyBrowseForFolder::BuildWatches() {
  for (TDirMon** watch : {&WatchSelected, &WatchParent}) {
    *watch = new TDirMon(this);
    (*watch)->SetNotifyFilter(TDirMonType{TDirMonValue::dmcDirName});
    (*watch)->OnDirChange = [this](TObject*) {
      OutsideChangeTimer->SetEnabled(false);
      OutsideChangeTimer->SetEnabled(true);
    };
  }
  OutsideChangeTimer = new TTimer(this);
  OutsideChangeTimer->SetEnabled(false);
  OutsideChangeTimer->SetInterval(kOutsideChangeMs);
  OutsideChangeTimer->SetOnTimer([this](TObject*) {
    OutsideChangeTimer->SetEnabled(false);
    Guarded([this] { FolderChangedOutside(); });
  });
  ShellTree->OnChange = [this](TObject*, TTreeNode*) { Guarded([this] { WatchSelection(); }); };
}

void TMyBrowseForFolder::WatchSelection() {
  TTreeNode* node = ShellTree->Selected();
  const String selected = node != nullptr ? ExcludeTrailingPathDelimiter(ShellTree->NodePath(node)) : String();
  const bool exists = !selected.empty() && DirectoryExists(selected);
  WatchSelected->SetDirectory(exists ? selected : String());
  WatchParent->SetDirectory(exists && selected != "/" ? ExtractFileDir(selected) : String());
}

// The node the selected one lies in, then the selected one when it is
// open, are read again: folders made outside appear, removed ones go.
void TMyBrowseForFolder::FolderChangedOutside() {
  TTreeNode* node = ShellTree->Selected();
  if (node == nullptr) return;
  TTreeNode* nearest = NearestExistingNode(node);
  if (nearest != node) ShellTree->SetSelected(nearest);
  if (TTreeNode* parent = nearest->Parent()) ShellTree->RefreshNode(parent, false);
  if (nearest->Expanded()) ShellTree->RefreshNode(nearest, false);
  WatchSelection();
}

TTreeNode* TMyBrowseForFolder::NearestExistingNode(TTreeNode* Node) {
  TTreeNode* n = Node;
  for (;;) {
    const String path = ShellTree->NodePath(n);
    if (path.empty() || DirectoryExists(path) || n->Parent() == nullptr) return n;
    n = n->Parent();
  }
}

void TMyBrowseForFolder::RefuseVanishedFolder(TTreeNode* Node, const String& Path) {
  TTreeNode* nearest = NearestExistingNode(Node);
  ShellTree->SetSelected(nearest);
  ShellTree->RefreshNode(nearest, false);
  WatchSelection();
  MessageDlg("The folder \"" + ExcludeTrailingPathDelimiter(Path) +
                 "\" is no longer there: it was removed or renamed outside. Choose another folder.",
             TMsgDlgType::mtWarning, TMsgDlgButtons{TMsgDlgBtn::mbOK}, 0);
}

void TMyBrowseForFolder::FormCreate(TObject*) {
  FPopupNode = nullptr;
  FNewFolderName = NewFolderName;
  CreateFolder1->SetCaption(BntCreate->Caption());
  FResultFolder.clear();
}

void TMyBrowseForFolder::Setup(const String& Title, const String& InitialFolder, bool ShowHidden) {
  if (!Title.empty()) TitleTxt->SetCaption(Title);
  ShellTree->SetShowHidden(ShowHidden);
  if (!InitialFolder.empty() && DirectoryExists(InitialFolder)) ShellTree->SetSelectedFolder(InitialFolder);
}

// The smallest client area in which nothing overlaps: the three buttons
// side by side with their gaps, and below the prompt a tree that still
// shows a few folders above them (the layout of FormResize).
TPoint TMyBrowseForFolder::MinimumClientSize() const {
  const int32_t w = BntCreate->Left() + BntCreate->Width() + kButtonGap + BntOK->Width() + 10 + BntCancel->Width() + 9;
  const int32_t h = ShellTree->Top() + kLeastTreeHeight + 65;
  return TPoint{w, h};
}

void TMyBrowseForFolder::FormShow(TObject*) {
  Guarded([&] {
    // The skin's button font may be wider than the design's: the caption
    // stays on one line.
    BntCreate->SetWidth(std::max(BntCreate->Width(), BntCreate->OneLineWidth()));
    TBatchConvert::SetClientSize(this, 450, 420);
    // The window's minimum is the client's plus the frame round it.
    const TPoint least = MinimumClientSize();
    Constraints()->SetMinWidth(least.X + Width() - ClientWidth());
    Constraints()->SetMinHeight(least.Y + Height() - ClientHeight());
    CenterOnMainMonitor(this);
  });
  Guarded([&] { WatchSelection(); });
}

void TMyBrowseForFolder::FormActivate(TObject*) {
  Guarded([&] {
    if (Application != nullptr) Application->BringToFront();
    BringToFront();
  });
}

void TMyBrowseForFolder::FormResize(TObject*) {
  const int32_t w = ClientWidth(), h = ClientHeight();
  TitleTxt->SetWidth(std::max(30, w - 20));
  ShellTree->SetBounds(ShellTree->Left(), ShellTree->Top(), std::max(30, w - 20), std::max(30, h - 65));
  for (TbsSkinButton* b : {BntCreate, BntOK, BntCancel}) b->SetTop(h - 32);
  BntCancel->SetLeft(w - BntCancel->Width() - 9);
  BntOK->SetLeft(BntCancel->Left() - BntOK->Width() - 10);
}

void TMyBrowseForFolder::FormKeyDown(TObject*, uint16_t& Key, TShiftState) {
  if (Key == VK_ESCAPE) Close();
}

String TMyBrowseForFolder::NodeFolder(TTreeNode* Node) {
  TZavShellTreeItem* data = TZavShellTree::Record(Node);
  if (data == nullptr) return String();
  TShellBrowser browser(nullptr);
  browser.SetFolderIDList(data->AbsoluteIDList);
  const String folder = browser.Folder();
  return !folder.empty() && DirectoryExists(folder) ? folder : String();
}

// OK first lets an open rename finish (the edit ends when the button takes
// the focus), then takes the selected folder; a node outside the file system
// keeps the dialog open.
void TMyBrowseForFolder::BntOKClick(TObject*) {
  Guarded([&] {
    SafeFocus(BntOK);
    Sleep(kEditSettleMs);
    SafeFocus(BntOK);
    Application->ProcessMessages();
  });
  Guarded([&] {
    TTreeNode* node = ShellTree->Selected();
    if (node == nullptr) return;
    const String path = ShellTree->NodePath(node);
    if (!path.empty() && !DirectoryExists(path)) return RefuseVanishedFolder(node, path);
    const String folder = NodeFolder(node);
    if (folder.empty()) return;
    FResultFolder = RemoveTrailingBackslash(folder);
    SetModalResult(mrOk);
  });
}

void TMyBrowseForFolder::BntCancelClick(TObject*) { Close(); }

// The first free name of "New Folder", "New Folder (2)" .. "(201)" is made
// (never over anything that exists) and opened for renaming; with all of
// them taken the last one is. A folder that takes no changes is explained,
// not left without a word.
void TMyBrowseForFolder::BntCreateClick(TObject*) {
  Guarded([&] {
    TTreeNode* node = ShellTree->Selected();
    if (node == nullptr) return;
    ShellTree->SetFocus();
    const String folder = NodeFolder(node);
    if (folder.empty()) return;
    if (const uint32_t refused = PathChangeRefusal(folder)) return RefuseNewFolder(folder, refused);
    String name;
    for (int32_t n = 1; n <= LastNewFolderNumber; ++n) {
      name = NewFolderCandidate(FNewFolderName, n);
      if (NameTaken(folder + name)) continue;
      if (!CreateDir(folder + name)) return RefuseNewFolder(folder, Win32ErrorFromErrno(errno));
      break;
    }
    node->Expand(false);
    ShellTree->RefreshNode(node);
    for (TTreeNode* c = node->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
      if (!SameText(c->Text(), name)) continue;
      ShellTree->SetSelected(c);
      c->EditText();
      return;
    }
  });
}

void TMyBrowseForFolder::RefuseNewFolder(const String& Folder, uint32_t Code) {
  Messager->MessageDlg("No new folder can be made in \"" + ExcludeTrailingPathDelimiter(Folder) +
                           "\": " + ChangeRefusalReason(Code, "it"),
                       TMsgDlgType::mtWarning, TMsgDlgButtons{TMsgDlgBtn::mbOK}, 0);
}

void TMyBrowseForFolder::TreePopupMenuPopup(TObject*) { FPopupNode = ShellTree->Selected(); }

bool TMyBrowseForFolder::IsNode(TTreeNode* Node) {
  for (TTreeNode* n = ShellTree->Items()->GetFirstNode(); n != nullptr; n = n->GetNext())
    if (n == Node) return true;
  return false;
}

// The shell tree's verbs: delete asks first and moves to the trash; rename
// opens the in-place edit, whose rename never replaces another folder, or
// says why the folder cannot be renamed.
void TMyBrowseForFolder::RunVerbOnPopupNode(const char* Verb) {
  Guarded([&] {
    if (FPopupNode == nullptr || !IsNode(FPopupNode)) return;
    ShellTree->SetSelected(FPopupNode);
    ShellTree->ExecuteVerb(Verb);
  });
}

void TMyBrowseForFolder::Delete1Click(TObject*) { RunVerbOnPopupNode("delete"); }

void TMyBrowseForFolder::Rename1Click(TObject*) { RunVerbOnPopupNode("rename"); }

void TMyBrowseForFolder::Refresh1Click(TObject*) {
  Guarded([&] {
    ShellTree->RefreshTree();
    ShellTree->RefreshTree();
  });
}

void TMyBrowseForFolder::ShellTreeCustomDraw(TCustomTreeView*, const TRect&, bool&) {
  FTreeFocused = ShellTree->Focused();
}

// The chosen folder stays plainly selected while a button has the focus, in
// the selection colours the tree has with the focus (its skin's).
void TMyBrowseForFolder::ShellTreeCustomDrawItem(TCustomTreeView* Sender, TTreeNode*, TCustomDrawState State, bool&) {
  if (FTreeFocused || !State.Contains(TCustomDrawStateItem::cdsSelected)) return;
  const TbsPaneColors colors = PaneColorsOf(bsSkinForm1->SkinData());
  Sender->Canvas()->Brush()->SetColor(colors.Selection);
  Sender->Canvas()->Font()->SetColor(colors.SelectionText);
}

String ChooseFolder(const String& Title, const String& InitialFolder, bool ShowHidden) {
  auto dialog = std::make_unique<TMyBrowseForFolder>(nullptr);
  dialog->Setup(Title, InitialFolder, ShowHidden);
  dialog->ShowModal();
  return dialog->ResultFolder();
}
