/*
 * A list-view control that shows one shell folder's contents through a TShellBrowser, adding one
 * item per object the browser enumerates and giving each item a record with its ID list, folder
 * flag, generation number and optional thumbnail. Captions are set directly, while detail texts
 * and icons come through LVN_GETDISPINFO callbacks answered from the record in Dispatch. Populate
 * rebuilds items and columns, and Refresh matches small lists by caption instead; both refuse to
 * run while FBusy is set and stop any thumbnail worker first. An optional shell link is told of
 * folder and selection changes and sends ZSL_ messages back. The thumbnail worker gets a snapshot
 * of the items and a shared first-visible index; its pictures are matched back to items by
 * generation through FRecords.
 */
#include "shell/shelllist.h"

#include <algorithm>
#include <cstring>

#include "platform/gui/syscolors.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "shell/shellbrowser_internal.h"
#include "shell/shellcontrolresources.h"
#include "skin/engine/controlbase/plainpanes.h"

namespace {

// The incremental refresh finds items by a linear search per object.
constexpr int32_t kRefreshLimit = 300;
// Interval in milliseconds of the one-shot refresh timer that RefreshSoon restarts.
constexpr uint32_t kRefreshDelay = 500;
// Longest time, in milliseconds, that StopThumbnailThread pumps messages while it waits for the
// worker to end.
constexpr uint32_t kStopBound = 5000;
// Items drawn with their thumbnails from this far above the view on.
constexpr int32_t kDrawAbove = 200;
// Set on the sorted column's header item and cleared on every other column by SetHeaderArrow.
constexpr int32_t kHeaderArrowBits = HDF_BITMAP | HDF_BITMAP_ON_RIGHT;

// The 8 x 8 top-left block of the resource bitmap, its transparent colour
// left out, on the button face; nil when the resource cannot be had.
std::unique_ptr<TBitmap> SortArrow(const char* Resource) {
  TBitmap art;
  try {
    art.LoadFromResourceName(nullptr, Resource);
  } catch (const Exception&) {
    return nullptr;
  }
  // The result keeps the resource's full size, filled with the button face, but only pixels inside
  // the top-left 8 x 8 block are copied, so anything beyond that block stays button face.
  auto arrow = std::make_unique<TBitmap>();
  arrow->SetPixelFormat(TPixelFormat::pf24bit);
  arrow->SetSize(art.Width(), art.Height());
  arrow->Canvas()->Brush()->SetColor(clBtnFace);
  arrow->Canvas()->FillRect(TRect{0, 0, art.Width(), art.Height()});
  // Only the low 24 bits (the RGB part) are kept, so the colour can be compared with the values
  // read back from Pixels.
  const TColor transparent = art.TransparentColor() & 0xFFFFFF;
  for (int32_t y = 0; y < std::min(8, art.Height()); ++y)
    for (int32_t x = 0; x < std::min(8, art.Width()); ++x) {
      const TColor c = art.Canvas()->Pixels(x, y);
      if (c != transparent) arrow->Canvas()->SetPixels(x, y, c);
    }
  return arrow;
}

// Messages after which the top of the view may have moved, so Dispatch republishes the first
// visible index for the thumbnail worker.
bool TracksFirstVisible(uint32_t Msg) {
  switch (Msg) {
    case WM_PAINT:
    case WM_SIZE:
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_MOUSEWHEEL:
    case WM_KEYDOWN:
    case LVM_SCROLL:
    case LVM_ENSUREVISIBLE:
    case LVM_ARRANGE: return true;
    default: return false;
  }
}

}  // namespace

// ---- Life ------------------------------------------------------------------------------------

TZavShellList::TZavShellList(TComponent* AOwner)
    : TCustomListView(AOwner), FFirstVisible(std::make_shared<std::atomic<int32_t>>(0)) {
  InitShellControlResources();
  FBrowser = new TShellBrowser(this);
  FBrowser->SetShowErrorMessages(false);
  FSmallImages = new TZavSystemImageList(this);
  SetSmallImages(FSmallImages);
  FLargeImages = new TZavSystemImageList(this);
  FLargeImages->SetSize(TZavImageListSize::si_large);
  SetLargeImages(FLargeImages);
  // Square images of ThumbnailPictureWidth on each side. This list replaces the large images in
  // thumbnail mode, but AnswerImage gives no index there and DrawThumbnail paints the pictures.
  FThumbnailImages = new TCustomImageList(this, ThumbnailPictureWidth, ThumbnailPictureWidth);
  FThumbnailImages->SetMasked(false);
  FRefreshTimer = new TTimer(this);
  FRefreshTimer->SetEnabled(false);
  FRefreshTimer->SetInterval(kRefreshDelay);
  // The timer disables itself before refreshing, so one RefreshSoon call leads to at most one
  // Refresh.
  FRefreshTimer->SetOnTimer([this](TObject*) {
    FRefreshTimer->SetEnabled(false);
    Refresh();
  });
  // The base setter is called so that this class's SetViewStyle, which updates header arrows and
  // may switch thumbnails off, does not run during construction.
  TCustomListView::SetViewStyle(TViewStyle::vsReport);
  SetMultiSelect(true);
  SetAllocBy(32);
  IconOptions()->SetAutoArrange(true);
  // An item selected while the list has lost the focus stands off the list
  // and its text reads on it, in the system's colours until a skin's.
  FollowSkinColors(this, nullptr);
  FArrowUp = SortArrow("TZAVSHELLLIST_LV_ARROWUP");
  FArrowDown = SortArrow("TZAVSHELLLIST_LV_ARROWDOWN");
  // Both arrows or neither: UpdateHeaderArrows tests for both, so one missing resource turns the
  // sort arrows off entirely.
  if (!FArrowUp || !FArrowDown) {
    FArrowUp.reset();
    FArrowDown.reset();
  }
}

TZavShellList::~TZavShellList() {
  // Checked by StopThumbnailThread, which then forgets the worker instead of pumping messages.
  FDestroying = true;
  // No pump here: a message handled now would reach a control half taken
  // down. A thread still running is let go; it delivers nothing more.
  ForgetThumbnailThread();
  ClearDrop(false);
  if (FShellLink != nullptr && HandleAllocated()) FShellLink->UnregisterWindow(WindowHandle());
  // The base frees its items without Delete: the records go first.
  ClearRecords();
}

void TZavShellList::ClearRecords() {
  // Both branches free each item's record and remove it from FRecords, leaving every item with
  // null data.
  if (!HandleAllocated()) {
    for (int32_t i = 0; i < Items()->Count(); ++i) FreeRecord(Items()->Item(i));
    return;
  }
  const int32_t count = Items()->Count();
  for (int32_t i = 0; i < count; ++i) FreeRecord(Items()->Item(i));
}

void TZavShellList::Loaded() {
  TCustomListView::Loaded();
  // After streaming, a list without a link, or with a link but no items yet, fills itself.
  if (FShellLink == nullptr || Items()->Count() == 0) Populate();
}

void TZavShellList::CreateWnd() {
  TCustomListView::CreateWnd();
  if (FOleDragDrop) SetOleDragDrop(true);
  // On the first window, the font is taken from the system icon-title font and the browser is
  // finished, without a refill here. Later windows re-register with the link (DestroyWnd
  // unregistered the old handle) and fill again.
  if (!FCreatedOnce) {
    LOGFONT icon;
    if (SystemParametersInfo(SPI_GETICONTITLELOGFONT, sizeof icon, &icon, 0))
      if (HFONT font = CreateFontIndirect(icon)) Font()->SetHandle(font);
    FBrowser->Loaded();
    FCreatedOnce = true;
    // The drives folder unless a folder was chosen before the window.
    if (!FFolderChosen && GetPath().empty()) SetPath(String());
    return;
  }
  if (FShellLink != nullptr) FShellLink->RegisterWindow(WindowHandle());
  FBrowser->Loaded();
  Populate();
}

void TZavShellList::DestroyWnd() {
  // The link must not keep a handle that is about to be destroyed.
  if (FShellLink != nullptr) FShellLink->UnregisterWindow(WindowHandle());
  RevokeDragDrop(WindowHandle());
  TCustomListView::DestroyWnd();
}

void TZavShellList::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomListView::Notification(AComponent, Operation);
  // Drops references to components being freed; the setters asked for these notifications through
  // FreeNotification.
  if (Operation != TOperation::opRemove) return;
  if (AComponent == FShellLink) FShellLink = nullptr;
  if (AComponent == FHostPageControl) FHostPageControl = nullptr;
  if (AComponent == FBackgroundPopupMenu) FBackgroundPopupMenu = nullptr;
}

// ---- Messages ----------------------------------------------------------------------------------

void TZavShellList::Dispatch(TMessage& Message) {
  // A CN_NOTIFY is first tried as a display-info request, then as the start of a drag; any other
  // notify code goes on to the base class.
  switch (Message.Msg) {
    case CN_NOTIFY:
      if (AnswerDispInfo(reinterpret_cast<NMLVDISPINFO*>(Message.LParam))) return;
      if (const auto* hdr = reinterpret_cast<NMHDR*>(Message.LParam);
          hdr->code == LVN_BEGINDRAG || hdr->code == LVN_BEGINRDRAG) {
        BeginDragOut(reinterpret_cast<NMLISTVIEW*>(Message.LParam), hdr->code == LVN_BEGINRDRAG);
        return;
      }
      break;
    // Each of these messages is fully handled here and never reaches the base class or the
    // first-visible update.
    case WM_CONTEXTMENU: ContextMenu(Message); return;
    case ZSL_FOLDERCHANGE: LinkFolderChange(Message); return;
    case ZSL_SELECTALL: LinkSelectAll(Message); return;
    case ZSL_REPOPULATE: Populate(); return;
    case ZSL_REFRESH: Refresh(); return;
    case ZSL_GOUP: LinkGoUp(Message); return;
    case ZSL_EDITAGAIN: EditAgain(); return;
    default: break;
  }
  TCustomListView::Dispatch(Message);
  // Published after the base class has acted, so the hit test sees the view's new scroll position.
  if (TracksFirstVisible(Message.Msg)) PublishFirstVisible();
}

void TZavShellList::LinkFolderChange(TMessage& Message) {
  // WParam carries the new folder's ID list; zero means there is nothing to show.
  if (Message.WParam == 0) return;
  try {
    FBrowser->SetFolderIDList(reinterpret_cast<LPCITEMIDLIST>(Message.WParam));
    FFolderChosen = true;
    Populate();
  } catch (const Exception&) {
    StopThumbnailThread();
    Items()->Clear();
  }
}

void TZavShellList::LinkSelectAll(TMessage&) {
  for (int32_t i = 0; i < Items()->Count(); ++i) Items()->Item(i)->SetSelected(true);
  TakeFocus();
}

void TZavShellList::TakeFocus() {
  if (HandleAllocated() && IsWindowVisible(WindowHandle()) && CanFocus()) SetFocus();
}

void TZavShellList::LinkGoUp(TMessage& Message) {
  FBrowser->GoUp();
  Populate();
  TellLinkFolder();
  // A nonzero result tells the sender the request was handled.
  Message.Result = 1;
}

void TZavShellList::TellLinkFolder() {
  // Nothing is reported while the control is being streamed in.
  if (FShellLink == nullptr || Loading()) return;
  TOwnedIDList folder = Own(FBrowser->GetFolderIDList());
  FShellLink->NotifyFolderChange(this, folder.get());
}

// ---- Folder and properties ----------------------------------------------------------------------

void TZavShellList::SetPath(const String& Value) {
  // While loading, a desktop special folder takes priority over a stored path, and a stored path
  // that fails is ignored. At run time a failing SetFolder throws to the caller, and nothing after
  // it runs.
  if (Loading()) {
    if (GetSpecialFolder() == TZavShellFolder::SF_DESKTOP) return;
    try {
      FBrowser->SetFolder(Value);
    } catch (const EShellBrowserError&) {
      // A stored folder that is gone leaves the list where it is.
    }
  } else {
    FBrowser->SetFolder(Value);
  }
  FFolderChosen = true;
  TellLinkFolder();
  Populate();
}

void TZavShellList::SetFilter(const String& Value) {
  FBrowser->SetFilter(Value);
  Populate();
}

void TZavShellList::SetFileSystemOnly(bool Value) {
  FBrowser->SetFileSystemOnly(Value);
  Populate();
}

TZavShellFolder TZavShellList::GetSpecialFolder() {
  const int32_t folder = FBrowser->GetFolderSpecialFolder();
  // The drives folder with a non-empty path counts as a file-system folder. Any number outside the
  // enumeration also falls back to it; for example, -1 gives SF_FILESYSTEMFOLDER.
  if (folder == int32_t(TZavShellFolder::SF_DRIVES) && !GetPath().empty()) return TZavShellFolder::SF_FILESYSTEMFOLDER;
  return folder >= 0 && folder < ZavShellFolderCount ? TZavShellFolder(folder) : TZavShellFolder::SF_FILESYSTEMFOLDER;
}

void TZavShellList::SetSpecialFolder(TZavShellFolder Value) {
  // SF_FILESYSTEMFOLDER names no folder, so it only refills the current one. The folder counts as
  // chosen only when the browser accepts the new special folder.
  if (Value != TZavShellFolder::SF_FILESYSTEMFOLDER && FBrowser->SetSpecialFolder(Value)) FFolderChosen = true;
  Populate();
  TellLinkFolder();
}

void TZavShellList::SetViewStyle(TViewStyle Value) {
  TCustomListView::SetViewStyle(Value);
  if (!Loading()) UpdateHeaderArrows();
  // Thumbnails exist only in icon view, so any other style turns them off, which also refills the
  // list.
  if (Value != TViewStyle::vsIcon) SetThumbnails(false);
}

void TZavShellList::SetThumbnails(bool Value) {
  if (Value == FThumbnails) return;
  FThumbnails = Value;
  // The worker is stopped and items cleared before the image lists are swapped, so no picture is
  // delivered into a list built for the other mode.
  StopThumbnailThread();
  {
    auto endUpdate = UpdateScope(Items());
    Items()->Clear();
  }
  if (Value) {
    SetLargeImages(FThumbnailImages);
    // The base setter avoids re-entering this class's SetViewStyle from inside SetThumbnails.
    TCustomListView::SetViewStyle(TViewStyle::vsIcon);
    // Each item is passed to DrawThumbnail, which paints the picture and a frame.
    OnCustomDrawItem = [this](TCustomListView* Sender, TListItem* Item, TCustomDrawState State, bool& DefaultDraw) {
      DrawThumbnail(Sender, Item, State, DefaultDraw);
    };
  } else {
    SetLargeImages(FLargeImages);
    OnCustomDrawItem = nullptr;
  }
  Populate();
}

void TZavShellList::SetIconSpacing(int32_t X, int32_t Y) {
  // Forces the window to exist, so the spacing message reaches a real control even before it is
  // shown.
  HandleNeeded();
  Perform(LVM_SETICONSPACING, 0, MAKELPARAM(X, Y));
}

void TZavShellList::SetDetails(bool Value) {
  if (Value == FDetails) return;
  FDetails = Value;
  Populate();
}

void TZavShellList::SetShowFolders(bool Value) {
  if (Value == FShowFolders) return;
  FShowFolders = Value;
  Populate();
}

void TZavShellList::SetShowParentFolder(bool Value) {
  if (Value == FShowParentFolder) return;
  FShowParentFolder = Value;
  Populate();
}

void TZavShellList::SetShowOptions(TZavShellShowOptions Value) {
  if (Value == FShowOptions) return;
  FShowOptions = Value;
  FBrowser->SetShowErrorMessages(Value.Contains(TZavShellShowOption::soShowErrorMessages));
  Populate();
}

// Goes through SetShowOptions, so the unchanged-value check and the single refill apply there.
void TZavShellList::SetShowHidden(bool Value) {
  TZavShellShowOptions options = FShowOptions;
  if (Value)
    options.Include(TZavShellShowOption::soShowHidden);
  else
    options.Exclude(TZavShellShowOption::soShowHidden);
  SetShowOptions(options);
}

void TZavShellList::SetShellLink(TZavShellLink* Value) {
  if (Value == FShellLink) return;
  if (FShellLink != nullptr) {
    // The old link can only unregister a handle that exists. The new one is registered with
    // Handle(), which creates the window if there is none yet.
    if (HandleAllocated()) FShellLink->UnregisterWindow(WindowHandle());
    FShellLink->RemoveFreeNotification(this);
  }
  FShellLink = Value;
  if (FShellLink != nullptr) {
    FShellLink->FreeNotification(this);
    FShellLink->RegisterWindow(Handle());
  }
}

void TZavShellList::SetHostPageControl(TWinControl* Value) {
  if (FHostPageControl != nullptr) FHostPageControl->RemoveFreeNotification(this);
  FHostPageControl = Value;
  if (FHostPageControl != nullptr) FHostPageControl->FreeNotification(this);
}

void TZavShellList::GoUp() {
  // With a link, the link handles the move so that linked controls follow; without one, the
  // browser moves up and the list refills itself.
  if (FShellLink != nullptr) {
    FShellLink->GoUp(this);
    return;
  }
  FBrowser->GoUp();
  Populate();
}

String TZavShellList::GetItemPath(TListItem* Item) {
  TZavShellListItem* data = Record(Item);
  // An item without an ID list, such as the parent item, gives the folder's own path.
  if (data == nullptr || data->IDList == nullptr) return GetPath();
  // This changes the browser's current object as a side effect, so a caller in the middle of
  // enumerating must not rely on it afterwards.
  FBrowser->SetCurrentIDList(data->IDList);
  return GetPath() + FBrowser->GetObjectName();
}

// ---- Filling -------------------------------------------------------------------------------------

bool TZavShellList::Populate() {
  // Returns false without doing anything while streaming, while disabled, or during another fill,
  // refresh or thumbnail stop.
  if (Loading() || !Enabled() || FBusy) return false;
  FBusy = true;
  // self becomes null if an event handler frees the control during the fill. The exit guard then
  // skips writing FBusy into freed memory, and the result is false.
  TComponentRef<TZavShellList> self(this);
  auto idle = ScopeExit([&] {
    if (self) FBusy = false;
  });
  THourglass hourglass;
  try {
    return FillItems() && self;
  } catch (...) {
    // Every failure ends the fill; the items stay as far as they got.
    return false;
  }
}

bool TZavShellList::FillItems() {
  TComponentRef<TZavShellList> self(this);
  // Stopping the worker can pump messages, which may free the control, so self is checked straight
  // after.
  StopThumbnailThread();
  if (!self) return false;
  // Thumbnails are not painted while the items are being rebuilt; drawing is turned back on and
  // the view invalidated only once the list is complete.
  FCanDrawThumbnails = false;
  {
    auto endUpdate = UpdateScope(Items());
    Items()->Clear();
  }
  {
    auto endUpdate = UpdateScope(Items());
    Items()->Clear();
    FThumbnailImages->Clear();
    CreateColumns();
    if (OnCreateColumns) OnCreateColumns(this);
    FFileCount = 0;
    FFolderCount = 0;
    // Only what the list shows is counted: hidden objects, links and left
    // out folders are not among the files the user sees.
    while (FBrowser->Next())
      if (AddItem()) ++(FBrowser->IsFolder() ? FFolderCount : FFileCount);
    if (FShowParentFolder) AddParentItem();
    SortItems();
    UpdateHeaderArrows();
  }
  if (OnPopulated) OnPopulated(this);
  FCanDrawThumbnails = true;
  Invalidate();
  if (FThumbnails) StartThumbnailThread();
  return true;
}

void TZavShellList::CreateColumns() {
  // The previous columns' widths are saved only if that folder had a path, so widths the user set
  // in one file-system folder carry over by position to the next.
  if (FFolderHadPath)
    for (int32_t i = 0; i < std::min(Columns()->Count(), 256); ++i) FSavedWidths[i] = Columns()->Items(i)->Width();
  FFolderHadPath = !GetPath().empty();
  Columns()->Clear();
  String caption = FBrowser->GetDetails(0, true);
  // Column 0 is always tried. With details on, later shell columns are tried until the browser
  // returns an empty caption.
  for (int32_t c = 0;;) {
    AddColumn(c, caption);
    if (!FDetails) break;
    caption = FBrowser->GetDetails(++c, true);
    if (caption.empty()) break;
  }
  // This can be fewer than the shell's columns, because hidden ones are skipped; FColumnMap turns
  // each list column index back into its shell column.
  FColumnCount = Columns()->Count();
}

void TZavShellList::AddColumn(int32_t ShellColumn, const String& Caption) {
  int32_t width = 0;
  const TAlignment alignment = FBrowser->GetColumnInfo(ShellColumn, width);
  // A column the folder hides is left out; the map keeps the later ones right.
  if (width <= 0) return;
  const int32_t index = Columns()->Count();
  // A saved width replaces the shell's width, but the minimums below still apply. For example, a
  // left-aligned column of 100 becomes 120, a right-aligned column of 60 becomes 80, and the first
  // column is at least 220.
  if (FFolderHadPath && index < 255 && FSavedWidths[index] >= 1) width = FSavedWidths[index];
  if (index == 0)
    width = std::max(width, 220);
  else if (alignment == TAlignment::taLeftJustify && width <= 119)
    width = 120;
  else
    width = std::max(width, 80);
  TListColumn* column = Columns()->Add();
  column->SetCaption(Caption);
  column->SetAlignment(alignment);
  column->SetWidth(width);
  if (index < 256) FColumnMap[index] = ShellColumn;
}

bool TZavShellList::AddItem() {
  // Links are always left out; hidden objects are left out unless hidden ones are shown, and
  // folders unless folders are shown. False means no item was added.
  const uint32_t attributes = FBrowser->GetAttributes(SFGAO_LINK | SFGAO_HIDDEN | SFGAO_FOLDER);
  const bool folder = (attributes & SFGAO_FOLDER) != 0;
  const bool hidden = (attributes & SFGAO_HIDDEN) != 0;
  if ((attributes & SFGAO_LINK) != 0 || (hidden && !GetShowHidden()) || (folder && !FShowFolders)) return false;
  // No folder is left out for an extension such as .zip or .cab. A shell
  // that browses archives reports them as folders, and a list of pictures
  // would rather not open them; our shell namespace walks the file system
  // only, so an archive always comes here as a file (and a picture list
  // never shows it), while a folder named "x.zip" is a real folder whose
  // pictures the user may want. Leaving such names out would hide real
  // folders and keep out no archive.
  TListItem* item = Items()->Add();
  item->SetCaption(FBrowser->GetDisplayName());
  TZavShellListItem* data = NewRecord(item);
  data->IDList = FBrowser->GetCurrentIDList();
  data->IsFolder = folder;
  AskDetailsOnDemand(item);
  // A folder in thumbnail mode gets its icon as a picture at once, so the worker's snapshot marks
  // it done and never scans it.
  if (FThumbnails && folder) data->Thumbnail = FolderPicture();
  // Dimmed: the list asks no state by callback, so the state is set here.
  if (hidden) item->SetCut(true);
  UpdateCheckState(item);
  // Without an OnAddItem handler, detail texts are left to the display-info callbacks.
  if (!OnAddItem) return true;
  bool canAdd = true;
  // With a handler, detail texts are filled in directly so the handler can read them before it
  // decides.
  if (FDetails)
    for (int32_t c = 1; c < FColumnCount; ++c) item->SubItems()->Add(FBrowser->GetDetails(FColumnMap[c], false));
  OnAddItem(item, canAdd);
  // A refused item goes through this class's Delete, which frees its record.
  if (!canAdd) item->Delete();
  return canAdd;
}

// The details columns are callbacks too: the control asks for them when it
// shows them, and keeps the answers.
void TZavShellList::AskDetailsOnDemand(TListItem* Item) {
  if (!FDetails || FColumnCount < 2) return;
  const int32_t index = Item->Index();
  for (int32_t c = 1; c < FColumnCount; ++c) {
    LVITEM text;
    text.mask = LVIF_TEXT;
    text.iSubItem = c;
    text.pszText = LPSTR_TEXTCALLBACK;
    // The callback marker makes the control send LVN_GETDISPINFO for subitem c; AnswerText answers
    // it.
    Perform(LVM_SETITEMTEXT, WPARAM(index), reinterpret_cast<LPARAM>(&text));
  }
}

// Linked with check boxes: the item shows its object's state in the link's
// checked selection.
void TZavShellList::UpdateCheckState(TListItem* Item) {
  TZavShellListItem* data = Record(Item);
  // Only items with an object in a linked list with check boxes take a state from the link.
  if (FShellLink == nullptr || !Checkboxes() || data == nullptr || data->IDList == nullptr) return;
  FBrowser->SetCurrentIDList(data->IDList);
  bool viaAncestor = false;
  // The state image's index is the check state.
  Item->SetStateIndex(FShellLink->Selection()->GetStateOfIDList(FBrowser->GetAbsoluteIDList(), viaAncestor));
}

std::unique_ptr<TBitmap> TZavShellList::FolderPicture() {
  auto picture = std::make_unique<TBitmap>();
  picture->SetPixelFormat(TPixelFormat::pf24bit);
  picture->SetSize(ThumbnailPictureWidth, ThumbnailPictureHeight);
  picture->Canvas()->Brush()->SetColor(clWindow);
  picture->Canvas()->FillRect(TRect{0, 0, ThumbnailPictureWidth, ThumbnailPictureHeight});
  // The current object's icon is centred on the window colour. For example, a 32-pixel icon in a
  // 96-pixel-wide picture is placed at x = (96 - 32) / 2 = 32.
  FLargeImages->Draw(picture->Canvas(), (ThumbnailPictureWidth - FLargeImages->Width()) / 2,
                     (ThumbnailPictureHeight - FLargeImages->Height()) / 2, FBrowser->GetIconIndex());
  return picture;
}

void TZavShellList::AddParentItem(const String& Caption) {
  // Left out when the link refuses parent items, and at the desktop, which has no parent.
  if (FShellLink != nullptr && !FShellLink->ShowParentItem()) return;
  if (FBrowser->GetFolderSpecialFolder() == int32_t(TZavShellFolder::SF_DESKTOP)) return;
  TListItem* item = Items()->Add();
  item->SetCaption(Caption.empty() ? String(" .. ") : Caption);
  item->SetImageIndex(TShellBrowser::GetFolderImageIndex());
  TZavShellListItem* data = NewRecord(item);
  data->IsParentItem = true;
  data->IsFolder = true;
  item->SetStateIndex(1);
  item->SetOverlayIndex(-1);
}

TZavShellListItem* TZavShellList::NewRecord(TListItem* Item) {
  auto* data = new TZavShellListItem;
  // Generations only increase, so a picture meant for a deleted item finds no record, even if a
  // new item now sits at the same index.
  data->Generation = FNextGeneration++;
  Item->SetData(data);
  FRecords[data->Generation] = Item;
  return data;
}

void TZavShellList::FreeRecord(TListItem* Item) {
  TZavShellListItem* data = Record(Item);
  if (data == nullptr) return;
  // The generation is unmapped first, so any picture that arrives later for this item is dropped
  // by ThumbnailArrived.
  FRecords.erase(data->Generation);
  Item->SetData(nullptr);
  delete data;
}

void TZavShellList::Delete(TListItem* Item) {
  // Clears the pointer used by EditAgain so it does not outlive the item.
  if (Item == FEditAgainItem) FEditAgainItem = nullptr;
  FreeRecord(Item);
  TCustomListView::Delete(Item);
}

// ---- Sorting -------------------------------------------------------------------------------------

void TZavShellList::SortItems() {
  // A column beyond the list, or an OnCompare handler, falls back to AlphaSort. Otherwise the
  // shell folder compares the objects using FSortColumn.
  if (FSortColumn >= FColumnCount || OnCompare) {
    AlphaSort();
    return;
  }
  const int32_t direction = FSortDescending ? -1 : 1;
  CustomSort([this, direction](TListItem* A, TListItem* B, intptr_t) { return CompareItems(A, B, direction); }, 0);
}

int32_t TZavShellList::CompareItems(TListItem* A, TListItem* B, int32_t Direction) {
  TZavShellListItem* a = Record(A);
  TZavShellListItem* b = Record(B);
  const bool parentA = a != nullptr && a->IsParentItem;
  const bool parentB = b != nullptr && b->IsParentItem;
  // The parent item sorts first in both directions; two parent items compare equal.
  if (parentA || parentB) return parentA == parentB ? 0 : parentA ? -1 : 1;
  if (a == nullptr || b == nullptr || FBrowser->ShellFolder() == nullptr) return 0;
  const HRESULT hr = FBrowser->ShellFolder()->CompareIDs(LPARAM(FSortColumn), a->IDList, b->IDList);
  if (FAILED(hr)) return 0;
  // The shell's comparison code becomes a signed result, and a direction of -1 reverses it.
  return CompareIDsResult(hr) * Direction;
}

void TZavShellList::ColClick(TListColumn* Column) {
  const int32_t index = Column->Index();
  // Clicking the column already sorted ascending switches it to descending; any other click sorts
  // ascending. For example, clicking column 2 twice gives ascending, then descending.
  FSortDescending = index == FSortColumn && !FSortDescending;
  FSortColumn = index;
  SortItems();
  UpdateHeaderArrows();
  TCustomListView::ColClick(Column);
}

void TZavShellList::UpdateHeaderArrows() {
  if (!FArrowUp || !FArrowDown || !HandleAllocated()) return;
  for (int32_t c = 0; c < Columns()->Count(); ++c) SetHeaderArrow(c);
}

void TZavShellList::SetHeaderArrow(int32_t Column) {
  const HWND header = HeaderHandle();
  if (header == nullptr) return;
  HDITEM item;
  item.mask = HDI_FORMAT;
  // The current format is read first so only the arrow bits change; a column whose item cannot be
  // read is left alone.
  if (SendMessage(header, HDM_GETITEM, WPARAM(Column), reinterpret_cast<LPARAM>(&item)) == 0) return;
  item.mask = HDI_FORMAT | HDI_BITMAP;
  if (Column == FSortColumn) {
    item.fmt |= kHeaderArrowBits;
    item.hbm = (FSortDescending ? FArrowDown : FArrowUp)->Handle();
  } else {
    item.fmt &= ~kHeaderArrowBits;
    item.hbm = nullptr;
  }
  SendMessage(header, HDM_SETITEM, WPARAM(Column), reinterpret_cast<LPARAM>(&item));
}

// ---- Refresh -------------------------------------------------------------------------------------

void TZavShellList::RefreshSoon() {
  // Disabling and then enabling restarts the interval, so a burst of calls ends in a single
  // refresh about 500 ms after the last one.
  FRefreshTimer->SetEnabled(false);
  FRefreshTimer->SetEnabled(true);
}

void TZavShellList::Refresh() {
  if (Loading() || !Enabled() || FBusy) return;
  // Matching costs a caption search per object, so large lists are filled anew instead. For
  // example, 301 items lead to Populate.
  if (Items()->Count() > kRefreshLimit) {
    Populate();
    return;
  }
  FBusy = true;
  TComponentRef<TZavShellList> self(this);
  auto idle = ScopeExit([&] {
    if (self) FBusy = false;
  });
  try {
    RefreshItems();
  } catch (...) {
    // A refresh that fails leaves the list as far as it got.
  }
}

bool TZavShellList::RefreshItems() {
  TComponentRef<TZavShellList> self(this);
  StopThumbnailThread();
  if (!self) return false;
  FCanDrawThumbnails = false;
  for (int32_t i = 0; i < Items()->Count(); ++i)
    if (TZavShellListItem* data = Record(Items()->Item(i)); data != nullptr && !data->IsParentItem) data->Seen = 0;
  FFileCount = 0;
  FFolderCount = 0;
  while (FBrowser->Next()) {
    // Captions compare exactly: "A.jpg" and "a.jpg" are two objects.
    const String name = FBrowser->GetDisplayName();
    TListItem* found = nullptr;
    for (int32_t i = 0; i < Items()->Count() && found == nullptr; ++i)
      if (Items()->Item(i)->Caption() == name && Record(Items()->Item(i)) != nullptr) found = Items()->Item(i);
    bool shown = true;
    if (found != nullptr)
      Record(found)->Seen = 1;
    else
      shown = AddItem();
    if (shown) ++(FBrowser->IsFolder() ? FFolderCount : FFileCount);
  }
  auto vanished = std::make_unique<TStringList>();
  // Walked backwards so deleting an item does not shift the indexes still to be visited.
  for (int32_t i = Items()->Count() - 1; i >= 0; --i) {
    TListItem* item = Items()->Item(i);
    TZavShellListItem* data = Record(item);
    if (data == nullptr || data->IsParentItem) continue;
    if (data->Seen != 0) {
      UpdateCheckState(item);
      continue;
    }
    // Only dimmed (hidden) items that vanished are reported, each with its full path.
    if (item->Cut()) vanished->Add(GetPath() + item->Caption());
    item->Delete();
  }
  // Reported as every operation is, so that the link refreshes the others.
  if (vanished->Count() > 0) DoOperation(ZavOperationCutVanished, std::move(vanished), String());
  // DoOperation may run outside code that frees the control; past that point nothing touches it.
  if (!self) return false;
  FCanDrawThumbnails = true;
  Invalidate();
  if (FThumbnails) StartThumbnailThread();
  return true;
}

// ---- Text and images on demand ---------------------------------------------------------------------

bool TZavShellList::AnswerDispInfo(NMLVDISPINFO* Info) {
  if (Info == nullptr || Info->hdr.code != LVN_GETDISPINFO) return false;
  TListItem* item = ItemOf(Info->item.lParam);
  TZavShellListItem* data = Record(item);
  if (data == nullptr) return false;
  const bool text = (Info->item.mask & LVIF_TEXT) != 0;
  // Subitem text is left to the base class when details are off, for the parent item or an item
  // without an object, or for a column beyond the list.
  if (text && Info->item.iSubItem != 0 &&
      (!FDetails || data->IsParentItem || data->IDList == nullptr || Info->item.iSubItem >= FColumnCount))
    return false;
  if (text) AnswerText(item, data, Info);
  if ((Info->item.mask & LVIF_IMAGE) != 0 && Info->item.iSubItem == 0) AnswerImage(item, data, Info);
  // Kept by the control: the shell is asked once per item and column.
  Info->item.mask |= LVIF_DI_SETITEM;
  return true;
}

void TZavShellList::AnswerText(TListItem* Item, TZavShellListItem* Data, NMLVDISPINFO* Info) {
  const int32_t column = Info->item.iSubItem;
  if (column == 0) {
    // Column 0 is answered from the caption; each copy is limited by cchTextMax.
    ComCopyText(Item->Caption(), Info->item.pszText, Info->item.cchTextMax);
    return;
  }
  FBrowser->SetCurrentIDList(Data->IDList);
  ComCopyText(FBrowser->GetDetails(FColumnMap[column], false), Info->item.pszText, Info->item.cchTextMax);
}

void TZavShellList::AnswerImage(TListItem* Item, TZavShellListItem* Data, NMLVDISPINFO* Info) {
  if (FThumbnails && ViewStyle() == TViewStyle::vsIcon) {
    // In thumbnail icon view no image is given, because DrawThumbnail paints the picture instead.
    Info->item.iImage = I_IMAGENONE;
  } else if (Data->IsParentItem || Data->IDList == nullptr) {
    Info->item.iImage = Item->ImageIndex() < 0 ? I_IMAGENONE : Item->ImageIndex();
  } else {
    FBrowser->SetCurrentIDList(Data->IDList);
    Info->item.iImage = FBrowser->GetIconIndex();
  }
}

// ---- Changes and selection -------------------------------------------------------------------------

void TZavShellList::Change(TListItem* Item, uint32_t Change) {
  if ((Change & LVIF_STATE) != 0) {
    // Any state change not made by SetSelectedNames drops the cached names, so SelectedNames
    // rebuilds them.
    if (!FInSelectionChange) FSelectedNames.reset();
    TZavShellListItem* data = Record(Item);
    // The link hears of a selection only when something is selected and the changed item is a real
    // object.
    if (FShellLink != nullptr && SelCount() > 0 && data != nullptr && !data->IsParentItem && !Loading()) {
      TOwnedIDList folder = Own(FBrowser->GetFolderIDList());
      FShellLink->NotifySelection(this, folder.get(), data->IDList);
    }
  }
  TCustomListView::Change(Item, Change);
}

TStrings* TZavShellList::SelectedNames() {
  if (!FSelectedNames) FSelectedNames = std::make_unique<TStringList>();
  // A non-empty cache, or any cache before the window exists, is returned as is, so names set
  // before the window are read back unchanged. An empty cache is rebuilt on every call.
  if (FSelectedNames->Count() > 0 || !HandleAllocated()) return FSelectedNames.get();
  for (TListItem* item = GetNextItem(nullptr, LVNI_SELECTED); item != nullptr;
       item = GetNextItem(item, LVNI_SELECTED)) {
    TZavShellListItem* data = Record(item);
    if (data == nullptr || data->IsParentItem) continue;
    FBrowser->SetCurrentIDList(data->IDList);
    const String name = FBrowser->GetObjectName();
    // An object without a parsing name is listed under its display name.
    FSelectedNames->Add(name.empty() ? FBrowser->GetDisplayName() : name);
  }
  return FSelectedNames.get();
}

void TZavShellList::SetSelectedNames(TStrings* Value) {
  auto names = std::make_unique<TStringList>();
  if (Value != nullptr) names->Assign(Value);
  // Before the window exists the names are only stored; SelectedNames returns them until they can
  // be applied.
  if (!HandleAllocated()) {
    FSelectedNames = std::move(names);
    return;
  }
  // Keeps Change from dropping the cache while items are being selected here.
  FInSelectionChange = true;
  auto done = ScopeExit([this] { FInSelectionChange = false; });
  SetSelected(nullptr);
  for (int32_t i = 0; i < names->Count(); ++i) {
    try {
      // Names the browser cannot resolve are skipped.
      FBrowser->SetObjectName(names->Strings(i));
    } catch (const EShellBrowserError&) {
      continue;
    }
    const int32_t index = FindItemByIDList(FBrowser->GetCurrentIDList());
    if (index < 0) continue;
    TListItem* item = Items()->Item(index);
    item->SetSelected(true);
    item->SetFocused(true);
    item->MakeVisible(false);
  }
  FSelectedNames = std::move(names);
  TakeFocus();
}

int32_t TZavShellList::FindItemByIDList(LPITEMIDLIST List) {
  // Returns the index of the first item whose ID list the folder compares equal using column 0, or
  // -1.
  TOwnedIDList owned = Own(List);
  IShellFolder* folder = FBrowser->ShellFolder();
  if (List == nullptr || folder == nullptr) return -1;
  for (int32_t i = 0; i < Items()->Count(); ++i) {
    TZavShellListItem* data = Record(Items()->Item(i));
    if (data == nullptr || data->IDList == nullptr) continue;
    const HRESULT hr = folder->CompareIDs(0, data->IDList, List);
    if (SUCCEEDED(hr) && CompareIDsResult(hr) == 0) return i;
  }
  return -1;
}

TListItem* TZavShellList::FindItemByCaption(const String& Text) {
  for (int32_t i = 0; i < Items()->Count(); ++i)
    if (AnsiCompareText(Items()->Item(i)->Caption(), Text) == 0) return Items()->Item(i);
  return nullptr;
}

// ---- Thumbnails ------------------------------------------------------------------------------------

void TZavShellList::StartThumbnailThread() {
  // The worker gets a snapshot by index: each entry has the item's generation and its own copy of
  // the ID list, so the worker never reads records that the control may free.
  auto job = std::make_shared<TThumbnailJob>();
  job->FirstVisible = FFirstVisible;
  job->Folder = FBrowser->GetFolderIDList();
  const int32_t count = Items()->Count();
  job->Items.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    TZavShellListItem* data = Record(Items()->Item(i));
    TThumbnailSource source;
    // Items without a record, and those that already have a picture (folders), are marked done and
    // not scanned.
    source.Done = data == nullptr || data->Thumbnail != nullptr;
    if (data != nullptr) {
      source.Generation = data->Generation;
      if (data->IDList != nullptr) source.IDList = std::shared_ptr<ITEMIDLIST>(CopyIDList(data->IDList), FreeIDList);
    }
    job->Items.push_back(std::move(source));
  }
  // Published before the worker starts, so it can begin near the visible items.
  PublishFirstVisible();
  TScanThumbnailThread* thread = nullptr;
  try {
    // If construction throws, nothing has been installed yet and no job is kept.
    thread = new TScanThumbnailThread(job);
  } catch (const Exception&) {
    return;
  }
  // Each delivered picture carries its snapshot index and generation for ThumbnailArrived.
  job->Deliver = [this](int32_t Index, uint64_t Generation, std::unique_ptr<TBitmap> Picture) {
    ThumbnailArrived(Index, Generation, std::move(Picture));
  };
  TThumbnailJob* raw = job.get();
  // The raw pointer comparison lets only the current job reset FThumbnailJob, so an old job's end
  // cannot drop a newer one.
  job->OnEnded = [this, raw] {
    if (FThumbnailJob.get() == raw) FThumbnailJob.reset();
  };
  // The terminate handler holds the job by shared_ptr, so the job stays alive after the control
  // lets it go.
  thread->OnTerminate = [job](TThread*) {
    job->Ended = true;
    if (job->OnEnded) job->OnEnded();
  };
  thread->SetFreeOnTerminate(true);
  FThumbnailJob = job;
  try {
    thread->Start();
  } catch (const Exception&) {
    // A thread that never started is deleted here and its job dropped.
    FThumbnailJob.reset();
    delete thread;
  }
}

void TZavShellList::StopThumbnailThread() {
  if (!FThumbnailJob) return;
  // During destruction no messages are pumped; the worker is only told to stop and cut off.
  if (FDestroying) {
    ForgetThumbnailThread();
    return;
  }
  const std::shared_ptr<TThumbnailJob> job = FThumbnailJob;
  TComponentRef<TWinControl> host(FHostPageControl);
  // The host page control is disabled during the wait so its page cannot change; it is re-enabled
  // only if it still exists.
  const bool reenable = host && host->Enabled();
  if (reenable) host->SetEnabled(false);
  TComponentRef<TZavShellList> self(this);
  const bool wasBusy = FBusy;
  // FBusy makes Populate and Refresh refuse calls from pumped messages; the exit guard restores
  // the previous value, not false.
  FBusy = true;
  auto idle = ScopeExit([&] {
    if (self) FBusy = wasBusy;
  });
  job->Stop = true;
  const uint64_t start = GetTickCount64();
  // The pump runs the worker's queued pictures and its end; a click may
  // start a nested fill here, which the busy flag refuses.
  while (!job->Ended && GetTickCount64() - start < kStopBound) {
    if (Application != nullptr) Application->ProcessMessages();
    if (job->Ended) break;
    Sleep(10);
  }
  job->Deliver = nullptr;
  job->OnEnded = nullptr;
  // The pump may have freed the control or started a newer job, so only this job is reset, and
  // only on a live control.
  if (self && FThumbnailJob == job) FThumbnailJob.reset();
  if (reenable && host) host->SetEnabled(true);
}

void TZavShellList::ForgetThumbnailThread() {
  if (!FThumbnailJob) return;
  // The job lives on in the thread's handler; clearing its callbacks is what keeps it from calling
  // into this control.
  FThumbnailJob->Stop = true;
  FThumbnailJob->Deliver = nullptr;
  FThumbnailJob->OnEnded = nullptr;
  FThumbnailJob.reset();
}

void TZavShellList::ThumbnailArrived(int32_t Index, uint64_t Generation, std::unique_ptr<TBitmap> Picture) {
  // Looks up the item by generation; a picture for an item freed since then is dropped.
  auto found = FRecords.find(Generation);
  if (found == FRecords.end()) return;
  TListItem* item = found->second;
  TZavShellListItem* data = Record(item);
  // The first picture stays; a later one for the same item is dropped.
  if (data == nullptr || data->Thumbnail) return;
  data->Thumbnail = std::move(Picture);
  // The snapshot's index first: it holds unless the items were sorted since.
  const int32_t index = Index < Items()->Count() && Items()->Item(Index) == item ? Index : item->Index();
  if (index >= 0 && HandleAllocated()) Perform(LVM_REDRAWITEMS, WPARAM(index), LPARAM(index));
}

void TZavShellList::PublishFirstVisible() {
  if (!HandleAllocated()) return;
  int32_t first = -1;
  // Hit-tests x = 50 at y = 30, then at y = 80; the first item hit is published, or -1 if neither
  // point is on an item.
  for (int32_t y : {30, 80}) {
    LVHITTESTINFO info;
    info.pt = TPoint{50, y};
    const int32_t i = int32_t(Perform(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
    if (i >= 0 && (info.flags & LVHT_ONITEM) != 0) {
      first = i;
      break;
    }
  }
  FFirstVisible->store(first);
}

void TZavShellList::DrawThumbnail(TCustomListView*, TListItem* Item, TCustomDrawState State, bool& DefaultDraw) {
  // Left true so the control still draws the item itself; this handler only adds the picture and
  // frame.
  DefaultDraw = true;
  if (!FCanDrawThumbnails || !FThumbnails || ViewStyle() != TViewStyle::vsIcon) return;
  const TRect r = Item->DisplayRect(TDisplayCode::drIcon);
  // Items more than 200 pixels above the view, or starting below it, are skipped; those partly
  // above may still reach into view.
  if (r.Top < -kDrawAbove || r.Top > ClientHeight()) return;
  TCanvas* canvas = Canvas();
  canvas->Font()->SetName("Tahoma");
  canvas->Font()->SetSize(8);
  canvas->Font()->SetStyle(TFontStyles());
  TZavShellListItem* data = Record(Item);
  if (data != nullptr && data->Thumbnail)
    canvas->Draw(r.Left + 1 + (ThumbnailPictureWidth - data->Thumbnail->Width()) / 2,
                 r.Top + 9 + (ThumbnailPictureHeight - data->Thumbnail->Height()) / 2, data->Thumbnail.get());
  const bool selected = State.Contains(TCustomDrawStateItem::cdsSelected);
  // A selected item gets a 3-pixel blue frame with no inset; any other item gets a 1-pixel grey
  // frame inset by one pixel.
  const int32_t inset = selected ? 0 : 1;
  canvas->Pen()->SetColor(selected ? clBlue : TColor(0xC0C0C0));
  canvas->Pen()->SetWidth(selected ? 3 : 1);
  canvas->Brush()->SetStyle(TBrushStyle::bsClear);
  canvas->Rectangle(r.Left + 1, r.Top + 1 + inset, r.Right - 1 - inset, r.Bottom - 2 - inset);
}
