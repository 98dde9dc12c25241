// The file list side: its clicks, keys and menu, going up a folder, the view
// modes, the folder edit, the counts of the shown folder and the layout.
#include <algorithm>

#include "app/input/inputtabbase.h"
#include "app/main/bconvert.h"
#include "app/main/browseforfolder.h"
#include "app/settings/guarded.h"
#include "app/settings/marloutils.h"
#include "platform/gui/win_scrollbars.h"
#include "platform/rtl/files.h"
#include "platform/rtl/strings.h"
#include "platform/shellapi/shellapi.h"
#include "platform/vcl/comctrls_treeview.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/menus.h"
#include "shell/shelllist.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinedit.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinpanel.h"
#include "skin/controls/skinspeedbutton.h"

namespace {

// Gives the shell list record kept in an item's Data, or null when there is no item, so callers
// test only the result before reading IsFolder.
TZavShellListItem* ListRecord(TListItem* Item) {
  return Item != nullptr ? static_cast<TZavShellListItem*>(Item->Data()) : nullptr;
}

}  // namespace

void TInputTabBase::ShellListKeyUp(TObject* Sender, uint16_t& Key, TShiftState) {
  // After a navigation key is released, the same handler a mouse click runs is called, so moving
  // with the keys has the same effect as clicking.
  if (IsNavigationKey(Key)) ShellListClick(Sender);
}

void TInputTabBase::ShellListKeyDown(TObject*, uint16_t& Key, TShiftState) {
  // Only Enter is handled here; every other key passes through untouched.
  if (Key != VK_RETURN) return;
  Guarded([&] {
    DiscardKeyboardMessages();
    TListItem* focused = ShellList->ItemFocused();
    // Only a focused item whose path is an existing file goes to Open1Click. A folder, a path that
    // is gone, or no focused item at all falls back to the shell's default verb.
    if (focused != nullptr && FastFileExists(ShellList->GetItemPath(focused)))
      Open1Click(this);
    else
      ShellList->ExecuteVerb("default");
  });
}

void TInputTabBase::ShellListDblClick(TObject*) {
  Guarded([&] {
    TListItem* focused = ShellList->ItemFocused();
    TZavShellListItem* rec = ListRecord(focused);
    // An item with no record does nothing here, while Enter in ShellListKeyDown would still run
    // the default verb.
    if (rec == nullptr) return;
    if (rec->IsFolder)
      ShellList->ExecuteVerb("default");
    else if (FastFileExists(ShellList->GetItemPath(focused)))
      Open1Click(this);
  });
}

void TInputTabBase::ShellListMouseDown(TObject*, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // The menu opens only for a plain right click: Shift must be exactly {ssRight}, so any held
  // modifier or second button stops it.
  if (Button != TMouseButton::mbRight || Shift != TShiftState{ssRight}) return;
  Guarded([&] {
    // X and Y are client coordinates of the list, and Popup expects screen coordinates.
    const TPoint p = ShellList->ClientToScreen(TPoint{X, Y});
    LVMenu->Popup(p.X, p.Y);
  });
}

void TInputTabBase::LVMenuPopup(TObject*) {
  // The entries that act on the selection are disabled when nothing is selected. The other entries
  // keep their state.
  const bool any = ShellList->SelCount() > 0;
  AddtoInputList1->SetEnabled(any);
  Open1->SetEnabled(any);
  Properties1->SetEnabled(any);
}

void TInputTabBase::OpenWindowsExplorer1Click(TObject*) {
  Guarded([&] {
    TListItem* focused = ShellList->ItemFocused();
    TZavShellListItem* rec = ListRecord(focused);
    String folder = ShellList->GetPath();
    // The folder to open is the list's current folder. The only exception is a focused folder that
    // is also the selected item; then that subfolder is opened instead.
    if (rec != nullptr && rec->IsFolder && focused == ShellList->Selected()) folder = ShellList->GetItemPath(focused);
    // A path that is not an existing folder opens nothing.
    if (DirectoryExists(folder)) ShellExecute(Handle(), "open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  });
}

void TInputTabBase::Properties1Click(TObject*) {
  Guarded([&] { ShellList->ExecuteVerb("Properties"); });
}

void TInputTabBase::Refresh1Click(TObject*) {
  Guarded([&] { ShellList->Populate(); });
}

void TInputTabBase::ShellListPopulated(TObject*) {
  Guarded([&] {
    // The empty-list message shows only when the list has no items at all.
    NoFilesMessage->SetVisible(ShellList->Items()->Count() == 0);
    String text;
    // With no folders the folder part and its comma are left out. For example, 0 folders and 3
    // files gives just the files text, while 2 folders and 3 files gives the folders text, a
    // comma, then the files text.
    if (ShellList->FolderCount() > 0)
      text = FormatMessageArgs(MyStringCollection->S(FSwitches.FoldersText), IntToStr(ShellList->FolderCount())) + ", ";
    text += FormatMessageArgs(MyStringCollection->S(FSwitches.FilesText), IntToStr(ShellList->FileCount()));
    SourceFileCount->SetCaption(text);
  });
}

void TInputTabBase::ShellListChange(TObject*) {
  Guarded([&] {
    const String path = ShellList->GetPath();
    // Writes only when the text differs, so the edit is not reset when it already matches.
    if (SourceFolder->Text() != path) SourceFolder->SetText(path);
  });
}

// ---- Going up and the view modes ------------------------------------------------

void TInputTabBase::ParentButtonClick(TObject*) {
  Guarded([&] {
    // The folder being left is kept so it can be found and selected among the parent's items after
    // GoUp.
    const String left = ShellList->GetPath();
    ShellList->GoUp();
    int32_t index = -1;
    // The loop stops at the first match, because index stops being negative.
    for (int32_t i = 0; i < ShellList->Items()->Count() && index < 0; ++i)
      if (SameFolder(ShellList->GetItemPath(ShellList->Items()->Item(i)), left)) index = i;
    if (index >= 0) {
      TListItem* item = ShellList->Items()->Item(index);
      ShellList->SetSelected(item);
      ShellList->SetItemFocused(item);
      ScrollFolderIntoView(index);
    }
    // Focus returns to the list whether or not the old folder was found.
    SafeFocus(ShellList);
  });
}

// Scrolls the item at Index into view so that it stands near the middle.
void TInputTabBase::ScrollFolderIntoView(int32_t Index) {
  TListItems* items = ShellList->Items();
  const int32_t last = items->Count() - 1;
  const TViewStyle style = ShellList->ViewStyle();
  int32_t show = Index;
  // In report view with more than 2 visible rows, the item half a screen below is made visible,
  // clamped to the last item, so Index lands near the middle. For example, Index 10 with 20 rows
  // and 50 items shows item 20.
  if (style == TViewStyle::vsReport && ShellList->VisibleRowCount() > 2) {
    show = std::min(Index + ShellList->VisibleRowCount() / 2, last);
  } else if (style == TViewStyle::vsIcon && Index < last && ShellList->Height() > 300) {
    const int32_t top = items->Item(Index)->Position().Y;
    for (int32_t i = Index + 1; i <= last; ++i)
      if (items->Item(i)->Position().Y - top < ShellList->Height() / 2) show = i;
  }
  // Any other style, or a short list, shows Index itself. Index must be a valid item.
  items->Item(show)->MakeVisible(false);
}

void TInputTabBase::IconListButtonClick(TObject*) {
  Guarded([&] {
    ShellList->SetThumbnails(false);
    // Each view button switches the style, clears the hover look of the other two buttons and
    // repaints the list.
    ShellList->SetViewStyle(TViewStyle::vsList);
    DetailsButton->ResetHotState();
    TumbnailsButton->ResetHotState();
    ShellList->Invalidate();
  });
}

void TInputTabBase::DetailsButtonClick(TObject*) {
  Guarded([&] {
    ShellList->SetThumbnails(false);
    ShellList->SetViewStyle(TViewStyle::vsReport);
    IconListButton->ResetHotState();
    TumbnailsButton->ResetHotState();
    ShellList->Invalidate();
  });
}

void TInputTabBase::TumbnailsButtonClick(TObject*) {
  Guarded([&] {
    // The spacing is set before thumbnails are turned on. The view style is left as it is.
    SetIconSpacing(ShellList, 105, 135);
    ShellList->SetThumbnails(true);
    DetailsButton->ResetHotState();
    IconListButton->ResetHotState();
    ShellList->Invalidate();
  });
}

// ---- The folder edit ----------------------------------------------------------------

void TInputTabBase::SourceFolderKeyDown(TObject*, uint16_t& Key, TShiftState Shift) {
  Guarded([&] {
    if (Key == VK_RETURN) {
      const String folder = Trim(SourceFolder->Text());
      // A folder that does not exist leaves the list where it is, but focus still moves to the
      // list.
      if (DirectoryExists(folder)) ShellList->SetPath(AddTrailingBackslash(folder));
      SafeFocus(ShellList);
      DiscardKeyboardMessages();
    } else if (Shift == TShiftState{ssCtrl} && Key == 'A') {
      SourceFolder->SelectAll();
      DiscardKeyboardMessages();
    }
  });
}

void TInputTabBase::BntSourceFolderClick(TObject*) {
  Guarded([&] {
    const String current = Trim(ShellList->GetPath());
    // The current folder is offered as the start only if it still exists; otherwise an empty start
    // is passed.
    const String chosen = ChooseFolder(BntSourceFolder->Hint(), DirectoryExists(current) ? current : String(), false);
    // An empty result means the choice was cancelled, and nothing changes.
    if (chosen.empty()) return;
    Application->ProcessMessages();
    SourceFolder->SetText(AddTrailingBackslash(chosen));
    // Enter is simulated so the edit's own navigation runs. Key is taken by reference, so it needs
    // a variable.
    uint16_t enter = VK_RETURN;
    SourceFolderKeyDown(SourceFolder, enter, TShiftState());
  });
}

// ---- Timers and layout ----------------------------------------------------------------

void TInputTabBase::PosTimerTimer(TObject*) {
  Guarded([&] {
    // Nothing is done while the tab has no window handle or is hidden.
    if (!HandleAllocated() || !Showing()) return;
    // The tool buttons above the list lose a hover the mouse left unseen.
    TBatchConvert::ClearPanelButtonHover(PP1, ShellList->Top());
    const TPoint pos = ClientToScreen(TPoint{0, 0});
    // The hover clearing above runs on every tick, but the bars are redrawn only once the tab's
    // screen position has moved.
    if (pos.X == FLastScreenPos.X && pos.Y == FLastScreenPos.Y) return;
    // Shown again so that the bars are drawn at the new place.
    const intptr_t style = GetWindowLong(ShellList->Handle(), GWL_STYLE);
    // Each bar the list currently has is hidden and shown again. A bar it lacks is left off.
    for (auto [bit, bar] : {std::pair{WS_VSCROLL, SB_VERT}, std::pair{WS_HSCROLL, SB_HORZ}})
      if ((style & bit) != 0) {
        ShowScrollBar(ShellList->Handle(), bar, false);
        ShowScrollBar(ShellList->Handle(), bar, true);
      }
    if ((GetWindowLong(TreeView->Handle(), GWL_STYLE) & WS_VSCROLL) != 0) {
      ShowScrollBar(TreeView->Handle(), SB_VERT, false);
      ShowScrollBar(TreeView->Handle(), SB_VERT, true);
    }
    // The new position is stored only after the redraw, so a tick that returns early does not skip
    // a move.
    FLastScreenPos = pos;
  });
}

void TInputTabBase::PP1Resize(TObject*) {
  Guarded([&] {
    // The tool buttons sit at fixed offsets from the right edge. For example, a width of 600 puts
    // TumbnailsButton at 573 and ParentButton at 473.
    const int32_t w = PP1->Width(), h = PP1->Height();
    TumbnailsButton->SetLeft(w - 27);
    IconListButton->SetLeft(w - 52);
    DetailsButton->SetLeft(w - 77);
    RefreshButton->SetLeft(w - 102);
    ParentButton->SetLeft(w - 127);
    BntSourceFolder->SetLeft(w - 154);
    // The lower bound of 30 keeps sizes positive when the panel is very narrow or short.
    SourceFolder->SetWidth(std::max(30, w - 162));
    ShellList->SetWidth(std::max(30, w - 7));
    // The list's height leaves room for the file-type list plus 58 pixels.
    ShellList->SetHeight(std::max(30, h - FiletypeList->Height() - 58));
    NoFilesMessage->SetLeft(ShellList->Left() + (ShellList->Width() - NoFilesMessage->Width()) / 2);
    // Brought to front so the list does not cover the centred message.
    NoFilesMessage->BringToFront();
    FiletypeList->SetWidth(ShellList->Width());
    FiletypeList->SetTop(h - FiletypeList->Height() - 8);
    // The count label sits 3 pixels below the list's bottom edge.
    SourceFileCount->SetTop(ShellList->Top() + ShellList->Height() + 3);
  });
}
