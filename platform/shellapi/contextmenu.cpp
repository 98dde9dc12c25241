// The verbs of items and folder backgrounds: the context menu over the menu
// handles, and the clipboard transfer of file lists.
#include <sys/stat.h>

#include <cstring>

#include "platform/gui/win_clipboard.h"
#include "platform/gui/win_menus.h"
#include "platform/gui/win_msgbox.h"
#include "platform/rtl/strings.h"
#include "platform/shellapi/shell_internal.h"
#include "platform/shellapi/shellapi.h"
#include "platform/shellapi/shellui.h"

namespace {

// Each verb number is also the offset of its menu command from idCmdFirst, and the index into the
// three tables below. vCount serves three ways: as the table size, as the "no verb" value in
// InvokeCommand, and as the separator marker in a menu layout.
enum TVerb : uint32_t { vOpen = 0, vCut, vCopy, vPaste, vDelete, vRename, vProperties, vCount };

// These three tables must stay in the order of TVerb, because each of them is indexed by the verb
// number.
const char* const kVerbs[vCount] = {"open", "cut", "copy", "paste", "delete", "rename", "properties"};
const char* const kCaptions[vCount] = {"&Open", "Cu&t", "&Copy", "&Paste", "&Delete", "Rena&me", "P&roperties"};
const char* const kHelp[vCount] = {"Opens the selected items.",
                                   "Removes the selected items and puts them on the clipboard.",
                                   "Copies the selected items to the clipboard.",
                                   "Puts the files of the clipboard into this folder.",
                                   "Moves the selected items to the Trash.",
                                   "Renames the selected item.",
                                   "Shows the properties of the selected items."};

// Built over the items of one folder. With no items it acts as the folder's background menu,
// offering Paste and Properties. With items it acts as the menu for the selection. The constructor
// resolves the folder items into FFolder once, and each later check reads that location.
class TShellContextMenu final : public TComObject<IContextMenu, IID_IContextMenu> {
 public:
  TShellContextMenu(HWND owner, TItems folder, TItems items)
      : FOwner(owner), FFolderItems(std::move(folder)), FItems(std::move(items)) {
    ResolveItems(FFolderItems, FFolder);
  }

  HRESULT QueryContextMenu(HMENU menu, uint32_t index, uint32_t idCmdFirst, uint32_t idCmdLast,
                           uint32_t flags) override;
  HRESULT InvokeCommand(CMINVOKECOMMANDINFO* info) override;
  // Any id below vCount passes GCS_VALIDATEA. Other ids, and string types other than the three
  // ANSI ones, are refused with E_INVALIDARG.
  HRESULT GetCommandString(uintptr_t idCmd, uint32_t type, uint32_t*, String& name) override {
    if (idCmd >= vCount) return E_INVALIDARG;
    switch (type) {
      case GCS_VERBA: name = kVerbs[idCmd]; return S_OK;
      case GCS_HELPTEXTA: name = kHelp[idCmd]; return S_OK;
      case GCS_VALIDATEA: return S_OK;
      default: return E_INVALIDARG;
    }
  }

 private:
  ~TShellContextMenu() = default;
  bool Background() const { return FItems.empty(); }
  // The mask narrows item by item: each item is asked only for the bits still set, so one item
  // lacking SFGAO_CANMOVE zeroes the result. With no items the asked mask comes back unchanged,
  // which is why callers test FItems first.
  SFGAOF Attributes(SFGAOF asked) const {
    SFGAOF a = asked;
    for (const TItem& it : FItems) a &= ItemAttributes(FFolder, it, a);
    return a;
  }
  // Items without a file-system path, and items in the Trash, are left out. Callers compare the
  // count with FItems.size() to tell whether every item has a usable path.
  std::vector<String> ItemPaths() const {
    std::vector<String> out;
    for (const TItem& it : FItems) {
      TLocation l;
      if (ChildLocation(FFolder, it, l) && !l.Path.empty() && l.Kind != TLocKind::Trash) out.push_back(l.Path);
    }
    return out;
  }
  // The folder a paste goes into: the background's folder or the one item.
  String PasteFolder() const {
    // On the Desktop the background's folder is the desktop directory, not FFolder.Path.
    if (Background()) return FFolder.Kind == TLocKind::Desktop ? DesktopDirectory() : FFolder.Path;
    if (FItems.size() != 1) return String();
    TLocation l;
    // A single item can take a paste only when it is itself a folder.
    if (!ChildLocation(FFolder, FItems[0], l) || !IsFolderLocation(l)) return String();
    return l.Path;
  }
  bool Enabled(uint32_t verb) const;
  bool PasteAvailable() const;

  HWND FOwner;
  TItems FFolderItems;
  TLocation FFolder;
  TItems FItems;
};

bool TShellContextMenu::PasteAvailable() const {
  const String dir = PasteFolder();
  // The cheap checks on the location run before the clipboard is queried. Nothing can be pasted
  // inside the Trash or into the Computer view.
  if (dir.empty() || FFolder.InTrash || FFolder.Kind == TLocKind::Computer || !PathWritable(dir)) return false;
  return IsClipboardFormatAvailable(CF_HDROP);
}

bool TShellContextMenu::Enabled(uint32_t verb) const {
  switch (verb) {
    case vOpen: return !FItems.empty();
    case vCut: return !FItems.empty() && Attributes(SFGAO_CANMOVE) != 0;
    case vCopy:
      // Copy needs every item to have a path, because the clipboard gets file paths. One item in
      // the Trash or without a path disables Copy for the whole selection.
      return !FItems.empty() && !ItemPaths().empty() && ItemPaths().size() == FItems.size() &&
             Attributes(SFGAO_CANCOPY) != 0;
    case vPaste: return PasteAvailable();
    case vDelete: return !FItems.empty() && Attributes(SFGAO_CANDELETE) != 0;
    case vRename: return FItems.size() == 1 && Attributes(SFGAO_CANRENAME) != 0;
    case vProperties:
      // A background has properties when its folder has a path or is the Desktop.
      if (Background()) return !FFolder.Path.empty() || FFolder.Kind == TLocKind::Desktop;
      return Attributes(SFGAO_HASPROPSHEET) != 0;
    default: return false;
  }
}

HRESULT TShellContextMenu::QueryContextMenu(HMENU menu, uint32_t index, uint32_t idCmdFirst, uint32_t idCmdLast,
                                            uint32_t flags) {
  // Menu building only runs on the main thread; any other caller gets RPC_E_WRONG_THREAD and
  // nothing is inserted.
  if (!OnMainThread()) return RPC_E_WRONG_THREAD;
  if (!IsMenu(menu)) return E_INVALIDARG;
  // The layout: verb numbers, with vCount standing for a separator.
  std::vector<uint32_t> layout;
  // A default-only query wants just the default command, so a background adds nothing at all.
  if (flags & CMF_DEFAULTONLY) {
    if (!Background()) layout = {vOpen};
  } else if (Background()) {
    layout = {vPaste, vCount, vProperties};
  } else {
    layout = {vOpen, vCount, vCut, vCopy};
    // For items, Paste is offered only on a single folder item, which is what PasteFolder accepts.
    if (FItems.size() == 1 && !PasteFolder().empty()) layout.push_back(vPaste);
    layout.push_back(vCount);
    layout.push_back(vDelete);
    if (flags & CMF_CANRENAME) layout.push_back(vRename);
    layout.push_back(vCount);
    layout.push_back(vProperties);
  }
  uint32_t pos = index;
  uint32_t used = 0;
  for (uint32_t v : layout) {
    MENUITEMINFO mi;
    if (v == vCount) {
      mi.fMask = MIIM_FTYPE;
      mi.fType = MFT_SEPARATOR;
    } else {
      // A verb whose command id would pass idCmdLast is left out. Separators are still inserted.
      if (idCmdFirst + v > idCmdLast) continue;
      mi.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE | MIIM_FTYPE;
      mi.fType = MFT_STRING;
      mi.wID = idCmdFirst + v;
      mi.dwTypeData = kCaptions[v];
      // Disabled verbs are still shown, greyed. Open is marked as the default command.
      mi.fState = (Enabled(v) ? MFS_ENABLED : MFS_DISABLED) | (v == vOpen ? MFS_DEFAULT : 0);
      used = std::max(used, v + 1);
    }
    if (!InsertMenuItem(menu, pos, true, mi)) return E_FAIL;
    ++pos;
  }
  // The return value is the highest offset used plus one. For example, a layout ending in
  // Properties, which is 6, returns 7, which reserves ids idCmdFirst to idCmdFirst+6.
  return MAKE_HRESULT(0, 0, used);
}

HRESULT TShellContextMenu::InvokeCommand(CMINVOKECOMMANDINFO* info) {
  if (!info) return E_INVALIDARG;
  if (!OnMainThread()) return RPC_E_WRONG_THREAD;
  uint32_t verb = vCount;
  // A numeric verb is the command offset handed out by QueryContextMenu. A text verb is matched
  // case-insensitively against kVerbs, with "explore" taken as Open.
  if (IS_INTRESOURCE(info->lpVerb)) {
    verb = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info->lpVerb));
  } else {
    const String text = info->lpVerb;
    if (SameText(text, "explore")) verb = vOpen;
    for (uint32_t v = 0; v < vCount; ++v)
      if (SameText(text, kVerbs[v])) verb = v;
  }
  if (verb >= vCount) return E_INVALIDARG;
  // Whether Paste is offered and the files it takes are one read: another
  // program holding the clipboard is waited for once.
  TClipboardReadHold hold;
  // Every verb is checked against Enabled before it runs, except Rename. Rename does nothing here,
  // so the check is skipped for it.
  if (verb != vRename && !Enabled(verb)) return E_ACCESSDENIED;
  // The invoking window, when given, takes precedence over the owner passed at creation.
  const HWND owner = info->hwnd ? info->hwnd : FOwner;
  switch (verb) {
    case vOpen: {
      const std::vector<String> paths = ItemPaths();
      if (paths.size() != FItems.size()) return E_FAIL;
      for (const String& p : paths) {
        const uintptr_t r = ShellExecuteResult(
            ShellExecute(owner, "open", p.c_str(), info->lpParameters, info->lpDirectory, info->nShow));
        // ShellExecute results of 32 or less are error codes. A missing association is mapped to
        // ERROR_NO_ASSOCIATION, and any other code is passed through as a Win32 error.
        if (r <= 32) return HRESULT_FROM_WIN32(r == SE_ERR_NOASSOC ? ERROR_NO_ASSOCIATION : uint32_t(r));
      }
      return S_OK;
    }
    case vCut:
    case vCopy: {
      if (!OpenClipboard(owner)) return E_FAIL;
      // Emptying the clipboard makes this window its owner, and the three formats below then
      // replace whatever was there.
      EmptyClipboard();
      const std::vector<String> paths = ItemPaths();
      SetClipboardData(CF_HDROP, CreateDropFilesBlock(paths));
      if (HGLOBAL e = GlobalAlloc(GHND, sizeof(uint32_t))) {
        // Cut asks the paste to move; Copy allows either a copy or a link. Paste reads this value
        // back through ClipboardFiles.
        const uint32_t effect = verb == vCut ? DROPEFFECT_MOVE : DROPEFFECT_COPY | DROPEFFECT_LINK;
        std::memcpy(GlobalLock(e), &effect, sizeof effect);
        GlobalUnlock(e);
        SetClipboardData(RegisterClipboardFormat(CFSTR_PREFERREDDROPEFFECT), e);
      }
      String text;
      // A plain-text list, one path per line, goes with the files so that text editors can paste
      // the paths too.
      for (const String& p : paths) text += p + "\n";
      if (HGLOBAL t = GlobalAlloc(GHND, text.size() + 1)) {
        std::memcpy(GlobalLock(t), text.c_str(), text.size() + 1);
        GlobalUnlock(t);
        SetClipboardData(CF_TEXT, t);
      }
      CloseClipboard();
      return S_OK;
    }
    case vPaste: {
      std::vector<String> files;
      uint32_t effect = DROPEFFECT_COPY;
      if (!ClipboardFiles(files, effect) || files.empty()) return E_FAIL;
      SHFILEOPSTRUCT op;
      op.hwnd = owner;
      // The preferred effect stored by Cut turns this paste into a move; anything without the move
      // bit becomes a copy.
      op.wFunc = (effect & DROPEFFECT_MOVE) ? FO_MOVE : FO_COPY;
      op.pFrom = files;
      op.pTo = {PasteFolder()};
      op.fFlags = FOF_NOCONFIRMATION;
      if (const int32_t e = SHFileOperation(&op)) return HRESULT_FROM_WIN32(uint32_t(e));
      // After a move the sources are gone, so the clipboard is emptied. This stops a second paste
      // from naming files that no longer exist.
      if (op.wFunc == FO_MOVE && OpenClipboard(owner)) {
        EmptyClipboard();
        CloseClipboard();
      }
      return S_OK;
    }
    case vDelete: {
      const std::vector<String> paths = ItemPaths();
      if (paths.size() != FItems.size()) return E_FAIL;
      // The confirmation is asked here unless the caller wants no UI. The file operation is then
      // told not to ask again.
      if (!(info->fMask & CMIC_MASK_FLAG_NO_UI) && !ConfirmTrash(owner, paths.size()))
        return HRESULT_FROM_WIN32(ERROR_CANCELLED);
      SHFILEOPSTRUCT op;
      op.hwnd = owner;
      op.wFunc = FO_DELETE;
      op.pFrom = paths;
      op.fFlags = FOF_NOCONFIRMATION | FOF_ALLOWUNDO;
      const int32_t e = SHFileOperation(&op);
      return e ? HRESULT_FROM_WIN32(uint32_t(e)) : S_OK;
    }
    case vRename: return S_OK;  // the caller renames in place
    case vProperties: {
      TShellUI& ui = ShellUI();
      if (!ui.ShowProperties) return E_NOTIMPL;
      // A background shows the properties of its own folder. A selection shows those of its item
      // paths.
      std::vector<String> paths = Background() ? std::vector<String>{PasteFolder()} : ItemPaths();
      return ui.ShowProperties(owner, paths);
    }
    default: return E_INVALIDARG;
  }
}

}  // namespace

IContextMenu* CreateShellContextMenu(HWND owner, const TItems& folder, const TItems& items) {
  return new TShellContextMenu(owner, folder, items);
}

// Puts the paths in as CF_HDROP, plus an optional preferred drop effect. Each SetData passes
// fRelease as true, so the object takes the memory when the call succeeds; when a call fails the
// block is freed here. If the file list cannot be stored, the object is released and nullptr
// returned. A failure with the effect alone still returns the object.
IDataObject* CreateShellDataObject(const std::vector<String>& paths, uint32_t effect) {
  IDataObject* data = CreateDataObject();
  if (!data) return nullptr;
  FORMATETC f;
  f.cfFormat = CF_HDROP;
  STGMEDIUM m;
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = CreateDropFilesBlock(paths);
  if (!m.hGlobal || FAILED(data->SetData(&f, &m, true))) {
    if (m.hGlobal) GlobalFree(m.hGlobal);
    data->Release();
    return nullptr;
  }
  if (effect != DROPEFFECT_NONE) {
    FORMATETC fe;
    fe.cfFormat = static_cast<CLIPFORMAT>(RegisterClipboardFormat(CFSTR_PREFERREDDROPEFFECT));
    STGMEDIUM me;
    me.tymed = TYMED_HGLOBAL;
    me.hGlobal = GlobalAlloc(GHND, sizeof(uint32_t));
    if (me.hGlobal) {
      std::memcpy(GlobalLock(me.hGlobal), &effect, sizeof effect);
      GlobalUnlock(me.hGlobal);
      if (FAILED(data->SetData(&fe, &me, true))) GlobalFree(me.hGlobal);
    }
  }
  return data;
}

// Both outputs are reset first, so a failed open leaves an empty list and a copy effect. The
// effect is read only when the block holds at least four bytes. The function answers true only
// when at least one file was found.
bool ClipboardFiles(std::vector<String>& paths, uint32_t& effect) {
  paths.clear();
  effect = DROPEFFECT_COPY;
  if (!OpenClipboard(nullptr)) return false;
  if (HGLOBAL h = GetClipboardData(CF_HDROP)) paths = DragQueryFiles(h);
  if (HGLOBAL e = GetClipboardData(RegisterClipboardFormat(CFSTR_PREFERREDDROPEFFECT))) {
    if (GlobalSize(e) >= sizeof(uint32_t)) {
      std::memcpy(&effect, GlobalLock(e), sizeof effect);
      GlobalUnlock(e);
    }
  }
  CloseClipboard();
  return !paths.empty();
}

bool ConfirmTrash(HWND owner, size_t count) {
  // Off the main thread no box is shown, and the answer counts as No, which callers treat as a
  // cancel.
  if (!OnMainThread()) return false;
  const String text = "Move " + std::to_string(count) + " item(s) to the Trash?";
  const uint32_t flags = MB_YESNO | MB_ICONQUESTION;
  return MessageBox(owner, text, "Delete", flags) == IDYES;
}
