/*
 * Builds and drives the folder-browsing pane of an input tab: a folder edit with its chooser
 * button, tool buttons, a shell file list with its own popup menu, a count label and a file-type
 * combo. The constructor only makes and places the controls on the panel. BindEvents must run
 * afterwards to wire their handlers, and FinishLoading then copies the list's folder into the edit
 * and turns on folder completion. Handlers run inside Guarded and reach the rest of the tab
 * through FTab: viewing goes to the tab, adding to the input tree, previews to the small preview.
 * Folder-watch reports feed a one-shot timer, so a burst of changes refreshes the list once, and a
 * folder removed outside sends the list to the nearest existing parent.
 */
#include <algorithm>

#include "app/input/inputbrowser.h"

#include "app/input/inputtabbase.h"
#include "app/input/inputtree.h"
#include "app/input/smallpreview.h"
#include "app/input/tabcontrols.h"
#include "app/main/bconvert.h"
#include "app/main/browseforfolder.h"
#include "app/settings/guarded.h"
#include "app/settings/marloutils.h"
#include "platform/gui/win_scrollbars.h"
#include "platform/rtl/files.h"
#include "platform/rtl/strings.h"
#include "platform/shellapi/shellapi.h"
#include "platform/shellapi/shellui.h"
#include "platform/vcl/comctrls_treeview.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/menus.h"
#include "shell/shelllink.h"
#include "shell/shelllist.h"
#include "platform/vcl/timers.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinedit.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinpanel.h"
#include "skin/controls/skinspeedbutton.h"

namespace {

// The quiet time after the last change report before the list refreshes; each report restarts it
// (see FolderChanged).
constexpr uint32_t kFolderChangeDelayMs = 500;

// The list's record behind an item, read from its Data, or null when there is no item, so callers
// need only one null check.
TZavShellListItem* ListRecord(TListItem* Item) {
  return Item != nullptr ? static_cast<TZavShellListItem*>(Item->Data()) : nullptr;
}

}  // namespace

TInputBrowser::TInputBrowser(TInputTabBase& Tab, TbsSkinPanel* Panel) : PP1(Panel), FTab(Tab) {
  using namespace tabcontrols;
  ZavShellLink1 = new TZavShellLink(&Tab);
  ZavShellLink1->SetName("ZavShellLink1");
  SourceFolder = Make<TbsSkinCustomEdit>(&Tab, PP1, "SourceFolder", 4, 4, 188, 21);
  BntSourceFolder = MakeButton(&Tab, PP1, "BntSourceFolder", "...", 196, 4, 25, 21);
  BntSourceFolder->SetHint("Choose the folder to browse");
  ParentButton = MakeSpeedButton(&Tab, PP1, "ParentButton", TToolGlyph::Up, 223, 3, "Up one folder");
  RefreshButton = MakeSpeedButton(&Tab, PP1, "RefreshButton", TToolGlyph::Refresh, 248, 3, "");
  DetailsButton = MakeSpeedButton(&Tab, PP1, "DetailsButton", TToolGlyph::Details, 273, 3, "Details");
  IconListButton = MakeSpeedButton(&Tab, PP1, "IconListButton", TToolGlyph::List, 298, 3, "List");
  TumbnailsButton = MakeSpeedButton(&Tab, PP1, "TumbnailsButton", TToolGlyph::Thumbnails, 323, 3, "Thumbnails");
  // Positions here are only a start: PP1Resize moves the buttons, edit, list, label and combo to
  // follow the panel's size.
  ShellList = Make<TZavShellList>(&Tab, PP1, "ShellList", 4, 30, 343, 388);
  ShellList->SetShellLink(ZavShellLink1);
  // The shell's own context menu is off; a right press opens LVMenu through ShellListMouseDown
  // instead.
  ShellList->SetShellContextMenu(false);
  ShellList->SetFileSystemOnly(true);
  ShellList->SetViewStyle(TViewStyle::vsReport);
  ShellList->SetThumbnailWidth(100);
  ShellList->SetThumbnailHeight(90);
  ShellList->SetOleDragDrop(true);
  ShellList->SetReadOnly(true);
  ShellList->SetHideSelection(false);
  ShellList->SetMultiSelect(true);
  ShellList->SetDoubleBuffered(true);
  ShellList->SetFilter(kAllFormatsFilter);
  // Sits over the list in the list's colours; ShellListPopulated shows it only when the list is
  // empty, and PP1Resize centres it across the list.
  NoFilesMessage = Make<TPanel>(&Tab, PP1, "NoFilesMessage", 75, 150, 200, 40);
  NoFilesMessage->SetCaption("No supported files or folders");
  NoFilesMessage->SetColor(ShellList->Color());
  NoFilesMessage->Font()->SetColor(ShellList->Font()->Color());
  NoFilesMessage->Font()->SetStyle(TFontStyles{TFontStyle::fsBold});
  NoFilesMessage->SetVisible(false);
  SourceFileCount = MakeLabel(&Tab, PP1, "SourceFileCount", "", 6, 421);
  FiletypeList = Make<TbsSkinComboBox>(&Tab, PP1, "FiletypeList", 4, 438, 343, 22);
  for (const String& item : FileTypeItems()) FiletypeList->Items()->Add(item);

  LVMenu = new TPopupMenu(&Tab);
  LVMenu->SetName("LVMenu");
  AddtoInputList1 = AddMenuItem(&Tab, LVMenu, "AddtoInputList1", "Add to the input list");
  Open1 = AddMenuItem(&Tab, LVMenu, "Open1", "View");
  OpenWindowsExplorer1 = AddMenuItem(&Tab, LVMenu, "OpenWindowsExplorer1", "Open the folder");
  Properties1 = AddMenuItem(&Tab, LVMenu, "Properties1", "Properties");
  Refresh1 = AddMenuItem(&Tab, LVMenu, "Refresh1", "Refresh");
  RefreshButton->SetHint(Refresh1->Caption());
  PosTimer = MakeTimer(&Tab, "PosTimer", 3000, true);
  // Made with false, unlike PosTimer: only FolderChanged enables it and its own tick disables it
  // again.
  FolderChangeTimer = MakeTimer(&Tab, "FolderChangeTimer", kFolderChangeDelayMs, false);
  // A nonzero Tag makes FiletypeListChange return at once, so picking the first entry here changes
  // neither the list's filter (still kAllFormatsFilter) nor the input tree.
  FiletypeList->SetTag(1);
  FiletypeList->SetItemIndex(0);
  FiletypeList->SetTag(0);
}

// Whenever the list makes its columns, a name that would push the size and
// type out of the narrow pane takes only the room they leave, so that those
// two show whole (the list itself widens the name to 220 for every folder).
void TInputBrowser::FitColumnsToThePane() {
  // With fewer than three columns there are no size and type columns to make room for.
  if (ShellList->Columns()->Count() < 3) return;
  // The room the name must leave is the vertical scrollbar plus columns 1 and 2. Example: bar 17,
  // size 80, type 120 give 217; in a 343 px client a wider name drops to 126, but in a 300 px
  // client it would get 83, raised to the floor of 100.
  int32_t rest = GetSystemMetrics(SM_CXVSCROLL);
  for (int32_t i = 1; i < 3; ++i) rest += ShellList->Columns()->Items(i)->Width();
  TListColumn* name = ShellList->Columns()->Items(0);
  if (name->Width() + rest > ShellList->ClientWidth()) name->SetWidth(std::max(100, ShellList->ClientWidth() - rest));
}

void TInputBrowser::BindEvents() {
  // The tab stays disabled between the list's before-delete and after-delete events.
  ShellList->OnBeforeDelete = [this](TObject*) { FTab.SetEnabled(false); };
  ShellList->OnAfterDelete = [this](TObject*) { FTab.SetEnabled(true); };
  ShellList->OnClick = [this](TObject* s) { ShellListClick(s); };
  ShellList->OnDblClick = [this](TObject* s) { ShellListDblClick(s); };
  ShellList->OnKeyUp = [this](TObject* s, uint16_t& k, TShiftState sh) { ShellListKeyUp(s, k, sh); };
  ShellList->OnKeyDown = [this](TObject* s, uint16_t& k, TShiftState sh) { ShellListKeyDown(s, k, sh); };
  ShellList->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int32_t x, int32_t y) {
    ShellListMouseDown(s, b, sh, x, y);
  };
  ShellList->OnPopulated = [this](TObject* s) { ShellListPopulated(s); };
  ShellList->OnCreateColumns = [this](TObject*) { FitColumnsToThePane(); };
  FitColumnsToThePane();  // the list made its first columns as it was built
  ShellList->OnChange = [this](TObject* s, TListItem*, TItemChange) { ShellListChange(s); };
  LVMenu->OnPopup = [this](TObject* s) { LVMenuPopup(s); };
  tabcontrols::PopupFromKeyboard(ShellList, LVMenu);
  AddtoInputList1->OnClick = [this](TObject* s) { FTab.InputTree().BntAddClick(s); };
  Open1->OnClick = [this](TObject* s) { FTab.Open1Click(s); };
  OpenWindowsExplorer1->OnClick = [this](TObject* s) { OpenWindowsExplorer1Click(s); };
  Properties1->OnClick = [this](TObject* s) { Properties1Click(s); };
  Refresh1->OnClick = [this](TObject* s) { Refresh1Click(s); };
  // The tool button and the menu item share one handler.
  RefreshButton->OnClick = [this](TObject* s) { Refresh1Click(s); };
  ParentButton->OnClick = [this](TObject* s) { ParentButtonClick(s); };
  DetailsButton->OnClick = [this](TObject* s) { DetailsButtonClick(s); };
  IconListButton->OnClick = [this](TObject* s) { IconListButtonClick(s); };
  TumbnailsButton->OnClick = [this](TObject* s) { TumbnailsButtonClick(s); };
  SourceFolder->OnKeyDown = [this](TObject* s, uint16_t& k, TShiftState sh) { SourceFolderKeyDown(s, k, sh); };
  SourceFolder->OnKeyUp = [this](TObject* s, uint16_t& k, TShiftState sh) { SourceFolderKeyUp(s, k, sh); };
  BntSourceFolder->OnClick = [this](TObject* s) { BntSourceFolderClick(s); };
  FiletypeList->OnChange = [this](TObject* s) { FiletypeListChange(s); };
  PP1->OnResize = [this](TObject* s) { PP1Resize(s); };
  PosTimer->SetOnTimer([this](TObject* s) { PosTimerTimer(s); });
  FolderChangeTimer->SetOnTimer([this](TObject* s) { FolderChangeTimerTimer(s); });
  // The folder shown is watched: what appears in it or leaves it shows.
  ShellList->Browser()->SetOnFileChange([this](TObject*) { FolderChanged(); });
}

String TInputBrowser::Path() {
  const String path = ShellList->GetPath();
  // Empty both when the list has no path and when its folder no longer exists on disk.
  return !path.empty() && DirectoryExists(path) ? path : String();
}

void TInputBrowser::OpenFolder(const String& Folder) {
  ShellList->SetPath(Folder);
  // The edit takes the path back from the list, which may differ from Folder as passed in.
  SourceFolder->SetText(ShellList->GetPath());
}

void TInputBrowser::FinishLoading() {
  SourceFolder->SetText(ShellList->GetPath());
  // Completion offers file-system folders only, and needs the edit's window handle.
  SHAutoComplete(SourceFolder->Handle(), SHACF_FILESYS_DIRS);
}

std::vector<String> TInputBrowser::SelectedPaths() {
  std::vector<String> paths;
  for (int32_t i = 0; i < ShellList->Items()->Count(); ++i) {
    TListItem* item = ShellList->Items()->Item(i);
    // Paths come in item order; folders in the selection are included as well.
    if (item->Selected()) paths.push_back(ShellList->GetItemPath(item));
  }
  return paths;
}

void TInputBrowser::ApplyFileTypeFilter() {
  const int32_t i = FiletypeList->ItemIndex();
  if (i < 0) return;
  const String text = FiletypeList->Items()->Strings(i);
  // The pattern lies between the first '(' and the first ')'. Example: "JPEG (*.jpg;*.jpeg)" gives
  // "*.jpg;*.jpeg". A ')' before the '(' fails the a + 2 >= b test.
  const size_t a = text.find('(');
  const size_t b = text.find(')');
  if (a == String::npos || b == String::npos || a + 2 >= b) return;
  const String pattern = text.substr(a + 1, b - a - 1);
  // Patterns of three characters or fewer are rejected, so "All (*.*)" leaves the filter as it
  // was; this also covers the a + 2 >= b case, which lets at most one character through.
  if (pattern.size() <= 3) return;
  ShellList->SetFilter(pattern);
  ShellList->Refresh();
  // The input tree's known extensions follow the same pattern as the list.
  FTab.InputTree().SetKnownExtensionsFromPattern(pattern);
}

void TInputBrowser::FiletypeListChange(TObject*) {
  // Tag is nonzero only while the index is set in code (see the constructor).
  if (FiletypeList->Tag() != 0) return;
  Guarded([&] { ApplyFileTypeFilter(); });
}

void TInputBrowser::ShellListClick(TObject*) {
  Guarded([&] { FTab.SmallPreview().ShowListSelection(); });
}

void TInputBrowser::ShellListKeyUp(TObject* Sender, uint16_t& Key, TShiftState) {
  // Keys that TSmallPreview::FollowsKey accepts update the preview as a click does.
  if (TSmallPreview::FollowsKey(Key)) ShellListClick(Sender);
}

void TInputBrowser::ShellListKeyDown(TObject*, uint16_t& Key, TShiftState) {
  if (Key != VK_RETURN) return;
  Guarded([&] {
    DiscardKeyboardMessages();
    TListItem* focused = ShellList->ItemFocused();
    // An existing file under the focus goes to the tab's viewer. A folder, a link, a file gone
    // meanwhile or no focused item goes to the default verb instead.
    if (focused != nullptr && FastFileExists(ShellList->GetItemPath(focused)))
      FTab.Open1Click(&FTab);
    else
      OpenFocusedItem();
  });
}

// The list's verbs act on its selection, which need not hold the focused
// item: that item alone is selected first.
void TInputBrowser::OpenFocusedItem() {
  if (TListItem* focused = ShellList->ItemFocused()) ShellList->SetSelected(focused);
  ShellList->ExecuteVerb("default");
}

void TInputBrowser::ShellListDblClick(TObject*) {
  Guarded([&] {
    TListItem* focused = ShellList->ItemFocused();
    // No focused item means no record and nothing happens; folders are entered, and files are
    // viewed only if they still exist.
    TZavShellListItem* rec = ListRecord(focused);
    if (rec == nullptr) return;
    if (rec->IsFolder)
      OpenFocusedItem();
    else if (FastFileExists(ShellList->GetItemPath(focused)))
      FTab.Open1Click(&FTab);
  });
}

void TInputBrowser::ShellListMouseDown(TObject*, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // Only a right press with exactly ssRight in Shift opens the menu, so holding Shift or Ctrl
  // suppresses it.
  if (Button != TMouseButton::mbRight || Shift != TShiftState{ssRight}) return;
  Guarded([&] {
    // X and Y are client coordinates of the list; Popup wants screen ones.
    const TPoint p = ShellList->ClientToScreen(TPoint{X, Y});
    LVMenu->Popup(p.X, p.Y);
  });
}

void TInputBrowser::LVMenuPopup(TObject*) {
  // Items that act on files are disabled when nothing is selected; "Open the folder" and "Refresh"
  // stay enabled.
  const bool any = ShellList->SelCount() > 0;
  AddtoInputList1->SetEnabled(any);
  Open1->SetEnabled(any);
  Properties1->SetEnabled(any);
}

void TInputBrowser::OpenWindowsExplorer1Click(TObject*) {
  Guarded([&] {
    TListItem* focused = ShellList->ItemFocused();
    TZavShellListItem* rec = ListRecord(focused);
    String folder = ShellList->GetPath();
    // The list's own folder is used unless the focused item is a folder and is also the item
    // Selected() returns.
    if (rec != nullptr && rec->IsFolder && focused == ShellList->Selected()) folder = ShellList->GetItemPath(focused);
    // A folder that no longer exists opens nothing.
    if (DirectoryExists(folder)) ShellExecute(FTab.Handle(), "open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  });
}

void TInputBrowser::Properties1Click(TObject*) {
  Guarded([&] { ShellList->ExecuteVerb("Properties"); });
}

void TInputBrowser::Refresh1Click(TObject*) {
  Guarded([&] { ShellList->Populate(); });
}

// A burst of changes (a conversion writing into the folder shown) refreshes
// the list once, a moment after the last.
void TInputBrowser::FolderChanged() {
  // Disabling then enabling restarts the countdown. Example: reports at 0, 200 and 400 ms give one
  // refresh at about 900 ms.
  FolderChangeTimer->SetEnabled(false);
  FolderChangeTimer->SetEnabled(true);
}

void TInputBrowser::FolderChangeTimerTimer(TObject*) {
  // Disabled first, so each burst yields one refresh, until FolderChanged enables the timer again.
  FolderChangeTimer->SetEnabled(false);
  Guarded([&] {
    // When the folder is gone, LeaveAVanishedFolder has already moved the list and updated the
    // counts.
    if (LeaveAVanishedFolder()) return;
    ShellList->Refresh();
    // Counts, the empty message and the preview are updated here directly after the refresh.
    ShellListPopulated(ShellList);
  });
}

bool TInputBrowser::LeaveAVanishedFolder() {
  // The trailing separator is dropped so that each ExtractFileDir climbs one level. Example:
  // "/d/outer/inner/" with outer and inner both gone becomes "/d/outer/inner", then "/d/outer",
  // then "/d". The climb also stops at "/", even if that does not exist.
  const String shown = ExcludeTrailingPathDelimiter(ShellList->GetPath());
  if (shown.empty() || DirectoryExists(shown)) return false;
  String nearest = shown;
  while (!DirectoryExists(nearest) && nearest != "/") nearest = ExtractFileDir(nearest);
  // OpenFolder also sets the edit to the new folder.
  OpenFolder(nearest);
  // Counts are updated before the message is shown, so the list has moved on by the time the user
  // reads it.
  ShellListPopulated(ShellList);
  FTab.ShowInformation("The folder \"" + shown +
                       "\" is no longer there: it was removed or renamed outside. The list shows \"" + nearest +
                       "\" instead.");
  return true;
}

void TInputBrowser::ShellListPopulated(TObject*) {
  Guarded([&] {
    // Folders count as items, so a folder holding only subfolders shows no message.
    NoFilesMessage->SetVisible(ShellList->Items()->Count() == 0);
    String text;
    // The folder part and a comma come only when there are folders, for example "1 folder, 2
    // files" against "2 files".
    if (ShellList->FolderCount() > 0) text = FTab.FolderCountText(ShellList->FolderCount()) + ", ";
    text += FTab.FileCountText(ShellList->FileCount());
    SourceFileCount->SetCaption(text);
    FTab.SmallPreview().FollowList();
  });
}

void TInputBrowser::ShellListChange(TObject*) {
  Guarded([&] {
    const String path = ShellList->GetPath();
    // The edit is written only when its text differs from the list's path.
    if (SourceFolder->Text() != path) SourceFolder->SetText(path);
  });
}

// ---- Going up and the view modes ------------------------------------------------

void TInputBrowser::ParentButtonClick(TObject*) {
  Guarded([&] {
    // The folder being left is remembered so its entry can be found in the parent once GoUp has
    // run.
    const String left = ShellList->GetPath();
    ShellList->GoUp();
    int32_t index = -1;
    // The index < 0 test stops the scan at the first match.
    for (int32_t i = 0; i < ShellList->Items()->Count() && index < 0; ++i)
      if (SameFolder(ShellList->GetItemPath(ShellList->Items()->Item(i)), left)) index = i;
    if (index >= 0) {
      TListItem* item = ShellList->Items()->Item(index);
      ShellList->SetSelected(item);
      ShellList->SetItemFocused(item);
      ScrollFolderIntoView(index);
    }
    // The list gets the focus whether or not the folder was found.
    SafeFocus(ShellList);
  });
}

// Scrolls the item at Index into view so that it stands near the middle.
void TInputBrowser::ScrollFolderIntoView(int32_t Index) {
  TListItems* items = ShellList->Items();
  const int32_t last = items->Count() - 1;
  const TViewStyle style = ShellList->ViewStyle();
  int32_t show = Index;
  // Report view: aim at the row half a page below Index, capped at the last item. Example: Index
  // 10 with 20 visible rows makes item 20 visible, pulling Index towards the middle; with 15 items
  // the target is 14.
  if (style == TViewStyle::vsReport && ShellList->VisibleRowCount() > 2) {
    show = std::min(Index + ShellList->VisibleRowCount() / 2, last);
  } else if (style == TViewStyle::vsIcon && Index < last && ShellList->Height() > 300) {
    const int32_t top = items->Item(Index)->Position().Y;
    for (int32_t i = Index + 1; i <= last; ++i)
      if (items->Item(i)->Position().Y - top < ShellList->Height() / 2) show = i;
  }
  items->Item(show)->MakeVisible(false);
}

void TInputBrowser::IconListButtonClick(TObject*) {
  Guarded([&] {
    // Each view button turns thumbnails off or on and clears the hover on the other two view
    // buttons.
    ShellList->SetThumbnails(false);
    ShellList->SetViewStyle(TViewStyle::vsList);
    DetailsButton->ResetHotState();
    TumbnailsButton->ResetHotState();
    ShellList->Invalidate();
  });
}

void TInputBrowser::DetailsButtonClick(TObject*) {
  Guarded([&] {
    ShellList->SetThumbnails(false);
    ShellList->SetViewStyle(TViewStyle::vsReport);
    IconListButton->ResetHotState();
    TumbnailsButton->ResetHotState();
    ShellList->Invalidate();
  });
}

void TInputBrowser::TumbnailsButtonClick(TObject*) {
  Guarded([&] {
    // The icon spacing is set before thumbnails go on; the view style is left as it was.
    SetIconSpacing(ShellList, 105, 135);
    ShellList->SetThumbnails(true);
    DetailsButton->ResetHotState();
    IconListButton->ResetHotState();
    ShellList->Invalidate();
  });
}

// ---- The folder edit ----------------------------------------------------------------

void TInputBrowser::SourceFolderKeyDown(TObject*, uint16_t& Key, TShiftState Shift) {
  Guarded([&] {
    if (Key == VK_RETURN) {
      // Enter: the trimmed text is checked as a folder. The list goes there only if it exists,
      // with a trailing backslash added, and the focus moves to the list either way.
      const String folder = Trim(SourceFolder->Text());
      const bool exists = DirectoryExists(folder);
      if (exists) ShellList->SetPath(AddTrailingBackslash(folder));
      SafeFocus(ShellList);
      DiscardKeyboardMessages();
      // The list stays where it was; the user learns why.
      if (!exists && !folder.empty())
        FTab.Ask(FTab.Switches().MissingFolderText, folder, TMsgDlgType::mtInformation,
                 TMsgDlgButtons{TMsgDlgBtn::mbOK});
    } else if (Shift == TShiftState{ssCtrl} && Key == 'A') {
      // Ctrl+A selects the whole edit only when Ctrl is the sole modifier.
      SourceFolder->SelectAll();
      DiscardKeyboardMessages();
    }
  });
}

// The open auto-complete list takes the press of Enter to close itself (with
// the chosen name put in); the release then goes to the folder, so that one
// Enter always does. Without the list the press has gone there already and
// moved the focus away, so no release comes here.
void TInputBrowser::SourceFolderKeyUp(TObject* Sender, uint16_t& Key, TShiftState Shift) {
  if (Key == VK_RETURN) SourceFolderKeyDown(Sender, Key, Shift);
}

void TInputBrowser::BntSourceFolderClick(TObject*) {
  Guarded([&] {
    const String current = Trim(ShellList->GetPath());
    // The chooser starts at the list's folder if it exists, otherwise with no start folder.
    const String chosen = ChooseFolder(BntSourceFolder->Hint(), DirectoryExists(current) ? current : String(), false);
    // Cancelling leaves the edit and the list as they were.
    if (chosen.empty()) return;
    Application->ProcessMessages();
    SourceFolder->SetText(AddTrailingBackslash(chosen));
    uint16_t enter = VK_RETURN;
    // A simulated Enter sends the chosen folder through the same trimming, checking and moving as
    // a typed one.
    SourceFolderKeyDown(SourceFolder, enter, TShiftState());
  });
}

// ---- Timers and layout ----------------------------------------------------------------

void TInputBrowser::PosTimerTimer(TObject*) {
  Guarded([&] {
    // Nothing is done while the tab has no window or is not showing.
    if (!FTab.HandleAllocated() || !FTab.Showing()) return;
    // The tool buttons above the list lose a hover the mouse left unseen.
    TBatchConvert::ClearPanelButtonHover(PP1, ShellList->Top());
    const TPoint pos = FTab.ClientToScreen(TPoint{0, 0});
    // FLastScreenPos starts at (-1234, -1234), so the first tick while shown redraws unless the
    // tab sits exactly there.
    if (pos.X == FLastScreenPos.X && pos.Y == FLastScreenPos.Y) return;
    // Shown again so that the bars are drawn at the new place.
    const intptr_t style = GetWindowLong(ShellList->Handle(), GWL_STYLE);
    // Only the bars the list has at the moment (their style bits set) are hidden and shown again.
    for (auto [bit, bar] : {std::pair{WS_VSCROLL, SB_VERT}, std::pair{WS_HSCROLL, SB_HORZ}})
      if ((style & bit) != 0) {
        ShowScrollBar(ShellList->Handle(), bar, false);
        ShowScrollBar(ShellList->Handle(), bar, true);
      }
    // The input tree's vertical bar is redrawn in the same way.
    TTreeView* tree = FTab.InputTree().TreeView;
    if ((GetWindowLong(tree->Handle(), GWL_STYLE) & WS_VSCROLL) != 0) {
      ShowScrollBar(tree->Handle(), SB_VERT, false);
      ShowScrollBar(tree->Handle(), SB_VERT, true);
    }
    FLastScreenPos = pos;
  });
}

void TInputBrowser::PP1Resize(TObject*) {
  Guarded([&] {
    // The buttons hang from the right edge, 25 px apart. Example: width 400 puts the thumbnails
    // button at 373, the parent button at 273 and the chooser at 246, with an edit 238 wide and a
    // list 393 wide.
    const int32_t w = PP1->Width(), h = PP1->Height();
    TumbnailsButton->SetLeft(w - 27);
    IconListButton->SetLeft(w - 52);
    DetailsButton->SetLeft(w - 77);
    RefreshButton->SetLeft(w - 102);
    ParentButton->SetLeft(w - 127);
    BntSourceFolder->SetLeft(w - 154);
    SourceFolder->SetWidth(std::max(30, w - 162));
    ShellList->SetWidth(std::max(30, w - 7));
    // The list leaves 58 px plus the combo's height below it; each size has a floor of 30.
    ShellList->SetHeight(std::max(30, h - FiletypeList->Height() - 58));
    NoFilesMessage->SetLeft(ShellList->Left() + (ShellList->Width() - NoFilesMessage->Width()) / 2);
    NoFilesMessage->BringToFront();
    FiletypeList->SetWidth(ShellList->Width());
    FiletypeList->SetTop(h - FiletypeList->Height() - 8);
    // The count label sits 3 px below the list's bottom edge.
    SourceFileCount->SetTop(ShellList->Top() + ShellList->Height() + 3);
    FTab.FollowSkinNumber();
  });
}
