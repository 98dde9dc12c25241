// The file dialog of GetOpenFileName / GetSaveFileName: its window and
// standard controls, the name box, the OK sequence with its prompts, the
// CDM_* messages and the hook and template protocol.
#include "platform/vcl/dialogs_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <vector>

#include "platform/rtl/files.h"
#include "platform/rtl/kernelsync.h"
#include "platform/rtl/strings.h"
#include "platform/shellapi/shellapi.h"
#include "platform/shellapi/shellui.h"
#include "platform/vcl/comctrls_listview.h"
#include "platform/vcl/controls_internal.h"
#include "platform/vcl/dialogs_file_internal.h"
#include "platform/vcl/dialogs_msgbox.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls_native.h"

namespace {

using namespace filedlg;

uint32_t& LastError() {
  thread_local uint32_t error = 0;
  return error;
}

// Private messages of the dialog window.
constexpr uint32_t kMsgSelChange = WM_APP + 0x301;  // posted: the list's selection changed
// Posted after a successful rename, so the relist runs only once the list view has finished
// closing its label edit.
constexpr uint32_t kMsgRelist = WM_APP + 0x302;     // posted: list again after a rename
// Timer id and period of the folder poll: each tick checks the change-notification handle from
// Watch without waiting on it.
constexpr uintptr_t kWatchTimer = 0x4654;
constexpr uint32_t kWatchMs = 500;

// The child dialog's procedure: the caller's hook, whose answers to
// notifications are kept (a refusal may come by return value alone).
intptr_t ChildProc(HWND h, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  // The hook's window is a child of the main dialog, so the state is found through the parent.
  // Without an enabled hook every message answers 0. The answer to WM_NOTIFY is kept in
  // LastHookAnswer because SendNotify falls back on it when the hook refuses by return value alone
  // and leaves DWLP_MSGRESULT at 0.
  TFileDlg* d = StateOf(GetParent(h));
  if (d == nullptr || d->Ofn->lpfnHook == nullptr || (d->Ofn->Flags & OFN_ENABLEHOOK) == 0) return 0;
  const intptr_t r = d->Ofn->lpfnHook(h, msg, wParam, lParam);
  if (msg == WM_NOTIFY) d->LastHookAnswer = r;
  return r;
}

// ---- The name box and OK -------------------------------------------------------------

// The names of the box: a quoted list, or the text as one name.
std::vector<String> BoxNames(TFileDlg* d, const String& text) {
  // While the box still shows the text SelectionChanged wrote, the remembered parsing names are
  // returned instead of the shown ones, which can differ. Otherwise text not starting with a quote
  // is one name, spaces included, and a quoted list is split: "a b" "c" gives a b and c, an empty
  // pair "" is skipped, and an unclosed last quote takes the rest. Blank text gives no names.
  if (!d->SelBoxText.empty() && text == d->SelBoxText) return d->SelNames;
  std::vector<String> r;
  const String t = Trim(text);
  if (t.empty()) return r;
  if (t.front() != '"') {
    r.push_back(t);
    return r;
  }
  size_t p = 0;
  while (p < t.size()) {
    const size_t a = t.find('"', p);
    if (a == String::npos) break;
    const size_t b = t.find('"', a + 1);
    if (b == String::npos) {
      r.push_back(t.substr(a + 1));
      break;
    }
    if (b > a + 1) r.push_back(t.substr(a + 1, b - a - 1));
    p = b + 1;
  }
  return r;
}

// A typed name as a full path ("" in a virtual folder for a relative name).
String FullName(TFileDlg* d, const String& name) {
  // "~" is the home folder and "~/x" is x under it; an absolute name is expanded against "/" and a
  // relative one against FolderPath. In a virtual folder FolderPath is empty, so a relative name
  // gives "" and OnOk looks it up among the listed items instead.
  if (name == "~") return HomeDir();
  if (name.compare(0, 2, "~/") == 0) return ExpandFileName(JoinPath(HomeDir(), name.substr(2)), "/");
  if (!name.empty() && name.front() == '/') return ExpandFileName(name, "/");
  if (d->FolderPath.empty()) return String();
  return ExpandFileName(name, d->FolderPath);
}

// Only a name without an extension gains one, and only when DefExt is set; in an open dialog a
// file that exists as typed is kept. The current type's first pattern wins over DefExt when it is
// "*." plus a plain extension: with DefExt "txt" and patterns "*.md;*.txt", "notes" becomes
// "notes.md", while a first pattern of "*.*" leaves "notes.txt". TypedFilter is not consulted.
String WithDefaultExt(TFileDlg* d, const String& full) {
  if (d->DefExt.empty() || !ExtractFileExt(NamePart(full)).empty()) return full;
  if (!d->Save && PathExists(full)) return full;
  String ext = d->DefExt;
  if (d->Type >= 0 && size_t(d->Type) < d->Types.size()) {
    const std::vector<String> pats = SplitPatterns(d->Types[size_t(d->Type)].Patterns);
    if (!pats.empty() && pats[0].size() > 2 && pats[0].compare(0, 2, "*.") == 0 && !HasWildcard(pats[0].substr(2)))
      ext = pats[0].substr(2);
  }
  return full + "." + ext;
}

// True only for a Yes answer; both helpers own their box by the dialog and use its current title
// as the caption.
bool Ask(TFileDlg* d, const String& text, uint32_t type) {
  return PlainMessageBox(d->Dlg, text, GetWindowTextString(d->Dlg), type) == IDYES;
}
void Tell(TFileDlg* d, const String& text) {
  PlainMessageBox(d->Dlg, text, GetWindowTextString(d->Dlg), MB_OK | MB_ICONEXCLAMATION);
}

// The checks of one name, in the dialog's order; false when refused.
bool CheckName(TFileDlg* d, const String& full) {
  // The checks run in a fixed order and the first to fail shows its message and refuses, so a name
  // in a missing folder reports the folder before any prompt. A prompt answered No refuses too,
  // and the dialog stays open.
  const uint32_t flags = d->Ofn->Flags;
  const String shown = DisplayText(full);
  const String name = DisplayText(NamePart(full));
  if ((flags & OFN_NOVALIDATE) == 0 && !ValidFileName(full)) {
    Tell(d, shown + "\nThe file name is not valid.");
    return false;
  }
  const String dir = ParentDir(full);
  struct stat st;
  const bool exists = PathExists(full, &st);
  if ((flags & OFN_PATHMUSTEXIST) != 0 && !IsDir(dir)) {
    Tell(d, shown + "\nThe folder does not exist.\nCheck the path and try again.");
    return false;
  }
  if (!d->Save && (flags & OFN_FILEMUSTEXIST) != 0 && !exists) {
    Tell(d, name + "\nThe file was not found.\nCheck the file name and try again.");
    return false;
  }
  // An existing file must be writable itself; a new one needs a writable folder to be created in.
  if ((flags & OFN_NOREADONLYRETURN) != 0 &&
      ((exists && ::access(full.c_str(), W_OK) != 0) || (!exists && ::access(dir.c_str(), W_OK) != 0))) {
    Tell(d, name + "\nThe file or its folder is read-only.\nUse a different name.");
    return false;
  }
  if ((flags & OFN_CREATEPROMPT) != 0 && !exists &&
      !Ask(d, name + " does not exist.\nDo you want to create it?", MB_YESNO | MB_ICONQUESTION))
    return false;
  // Checked for every save, whatever the flags, and before the overwrite question, which therefore
  // only comes up for a writable folder.
  if (d->Save && ::access(dir.c_str(), W_OK) != 0) {
    Tell(d, DisplayText(dir) + "\nYou cannot save in this folder.\nChoose another folder.");
    return false;
  }
  // MB_DEFBUTTON2 makes No the default, so Enter keeps the existing file.
  if (d->Save && (flags & OFN_OVERWRITEPROMPT) != 0 && exists &&
      !Ask(d, name + " already exists.\nDo you want to replace it?", MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2))
    return false;
  return true;
}

// One name gives its full path, nFileOffset just past the last slash and nFileExtension just past
// the last dot of the name part: "/home/u/a.txt" gives 8 and 10, "/tmp/a." gives extension 0 and
// "/tmp/a" its length 6. Several names give the folder, a NUL, each name with its NUL and a
// closing NUL: "/tmp" with a and b is "/tmp\0a\0b\0\0" with nFileOffset 5. Offsets are clamped to
// 0xFFFF.
void WriteResult(TFileDlg* d, const std::vector<String>& fulls, const std::vector<String>& names) {
  OPENFILENAME* o = d->Ofn;
  const String& first = fulls.front();
  if (fulls.size() == 1) {
    o->lpstrFile = first;
    const size_t slash = first.find_last_of('/');
    const size_t off = slash == String::npos ? 0 : slash + 1;
    o->nFileOffset = uint16_t(std::min<size_t>(off, 0xFFFF));
    const size_t dot = first.find_last_of('.');
    size_t ext = first.size();
    if (dot != String::npos && dot >= off) ext = dot + 1 == first.size() ? 0 : dot + 1;
    o->nFileExtension = uint16_t(std::min<size_t>(ext, 0xFFFF));
    o->lpstrFileTitle = first.substr(off);
  } else {
    String r = d->FolderPath;
    r += '\0';
    for (const String& n : names) {
      r += n;
      r += '\0';
    }
    r += '\0';
    o->lpstrFile = r;
    o->nFileOffset = uint16_t(std::min<size_t>(d->FolderPath.size() + 1, 0xFFFF));
    o->nFileExtension = 0;
    o->lpstrFileTitle = names.front();
  }
  // The first name's extension without its dot is compared to DefExt, ignoring case; no extension
  // counts as different, and an empty DefExt clears the flag.
  const String ext = ExtractFileExt(NamePart(first));
  if (!d->DefExt.empty() && !SameText(ext.empty() ? ext : ext.substr(1), d->DefExt))
    o->Flags |= OFN_EXTENSIONDIFFERENT;
  else
    o->Flags &= ~OFN_EXTENSIONDIFFERENT;
  // The read-only answer is written only while the check box is visible; with OFN_HIDEREADONLY the
  // caller's OFN_READONLY bit stays as it came in.
  if (Shown(d, chx1)) {
    if (IsDlgButtonChecked(d->Dlg, chx1) == BST_CHECKED)
      o->Flags |= OFN_READONLY;
    else
      o->Flags &= ~OFN_READONLY;
  }
  // nFilterIndex counts from 1 while Type counts from 0.
  o->nFilterIndex = uint32_t(d->Type + 1);
}

// Enter goes first to a single selected folder-like row when the list has focus or the box is
// blank, and opens it. Otherwise the box's names decide: none beeps, several need
// OFN_ALLOWMULTISELECT, a wildcard becomes the filter, a folder or folder link is entered, and a
// file name is completed, checked and written to the OPENFILENAME. The result is written before
// CDN_FILEOK so the hook can read it through lpOFN; a nonzero answer keeps the dialog open.
void OnOk(TFileDlg* d) {
  HWND list = Item(d, lst1);
  const std::vector<int32_t> rows = SelectedRows(d);
  const String text = BoxText(d);
  const bool listFocused = GetFocus() == list;
  if ((listFocused || Trim(text).empty()) && rows.size() == 1) {
    if (TFileItem* item = RowItem(d, rows[0]); item != nullptr && item->FolderLike) {
      OpenItem(d, *item);
      return;
    }
  }
  std::vector<String> names = BoxNames(d, text);
  if (names.empty()) {
    MessageBeep(0);
    return;
  }
  if (names.size() > 1 && (d->Ofn->Flags & OFN_ALLOWMULTISELECT) == 0) {
    Tell(d, DisplayText(Trim(text)) + "\nThe file name is not valid.");
    return;
  }
  if (names.size() == 1) {
    const String& n = names[0];
    if (HasWildcard(n)) {
      const size_t slash = n.find_last_of('/');
      if (slash != String::npos) {
        const String dir = FullName(d, n.substr(0, slash + 1));
        if (dir.empty() || !IsDir(dir)) {
          Tell(d, DisplayText(n) + "\nThe folder does not exist.\nCheck the path and try again.");
          return;
        }
        d->TypedFilter = n.substr(slash + 1);
        NavigatePath(d, dir);
      } else {
        d->TypedFilter = n;
        Refill(d);
      }
      SetBoxText(d, String());
      return;
    }
    String full = FullName(d, n);
    if (full.empty()) {
      // A virtual folder: its items by name.
      for (const TFileItem& item : d->Items)
        if (item.Name == n || item.Shown == n) {
          // The first listed item whose parsing or shown name matches is opened, and the box is
          // emptied.
          OpenItem(d, item);
          SetBoxText(d, String());
          return;
        }
      Tell(d, DisplayText(n) + "\nThe file was not found.\nCheck the file name and try again.");
      return;
    }
    if (IsDir(full)) {
      if (NavigatePath(d, full)) SetBoxText(d, String());
      return;
    }
    // A ".desktop" link that exists is followed unless OFN_NODEREFERENCELINKS is set: a link to a
    // folder enters it, a link to a file puts its target in place of the name, and a link that
    // cannot be resolved is checked as the file itself.
    if ((d->Ofn->Flags & OFN_NODEREFERENCELINKS) == 0 && EndsWithDesktop(full) && PathExists(full)) {
      String target;
      bool dir = false;
      if (ResolveLink(full, target, dir)) {
        if (dir) {
          if (NavigatePath(d, target)) SetBoxText(d, String());
          return;
        }
        full = target;
      }
    }
    full = WithDefaultExt(d, full);
    if (!CheckName(d, full)) return;
    WriteResult(d, {full}, {NamePart(full)});
  } else {
    // Several names are returned as a folder followed by names, which needs a file system folder,
    // so a virtual folder only beeps.
    if (d->FolderPath.empty()) {
      MessageBeep(0);
      return;
    }
    std::vector<String> fulls, out;
    for (const String& n : names) {
      String full = WithDefaultExt(d, FullName(d, n));
      // One refused name ends the whole OK with nothing written, even when earlier names passed.
      if (!CheckName(d, full)) return;
      fulls.push_back(full);
      // A name in the current folder typed without a leading slash is stored bare, any other as
      // its full path. With FolderPath "/tmp/" and "a", ParentDir gives "/tmp", which equals the
      // folder without its trailing slash, so the bare name is stored.
      out.push_back(ParentDir(full) == ExcludeTrailingPathDelimiter(d->FolderPath) && n.front() != '/' ? NamePart(full)
                                                                                                       : full);
    }
    WriteResult(d, fulls, out);
  }
  if (Notify(d, CDN_FILEOK) != 0) return;
  EndDialog(d->Dlg, IDOK);
}

// ---- Selection -----------------------------------------------------------------------

void SelectionChanged(TFileDlg* d) {
  // Cleared first, so any later change posts a new message.
  d->SelPending = false;
  std::vector<const TFileItem*> files;
  for (int32_t row : SelectedRows(d))
    if (TFileItem* item = RowItem(d, row); item != nullptr && !item->FolderLike) files.push_back(item);
  // Only non-folder rows fill the box; selecting only folders leaves its text alone. One file is
  // shown bare, several quoted and separated by spaces, and the parsing names are remembered
  // beside that text so BoxNames returns them while it is unchanged. CDN_SELCHANGE goes out in
  // every case.
  if (!files.empty()) {
    String text;
    std::vector<String> names;
    if (files.size() == 1) {
      text = files[0]->Shown;
    } else {
      for (const TFileItem* f : files) {
        if (!text.empty()) text += ' ';
        text += "\"" + f->Shown + "\"";
      }
    }
    for (const TFileItem* f : files) names.push_back(f->Name);
    SetWindowText(Item(d, edt1), text.c_str());
    d->SelBoxText = text;
    d->SelNames = names;
  }
  Notify(d, CDN_SELCHANGE);
}

// ---- CDM_* ---------------------------------------------------------------------------

LRESULT PutString(HWND h, LPARAM lParam, const String& s) {
  // The string goes to the String that lParam points to, when there is one, and the answer is its
  // length plus one, so a null lParam asks for the size alone.
  if (auto* out = reinterpret_cast<String*>(lParam)) *out = s;
  return Answer(h, LRESULT(s.size() + 1));
}

// Each case answers through Answer, which puts the value in DWLP_MSGRESULT and returns 1; a code
// of the range not handled here returns 0.
intptr_t ControlMessage(TFileDlg* d, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  HWND h = d->Dlg;
  switch (msg) {
    case CDM_GETSPEC: return PutString(h, lParam, BoxText(d));
    case CDM_GETFILEPATH: {
      // The box's first name decides: an absolute name comes back as typed, a relative one joined
      // to FolderPath ("/tmp" and "a.txt" give "/tmp/a.txt"), and an empty box gives the folder
      // with a trailing slash. In a virtual folder a name comes back bare and an empty box answers
      // -1.
      const std::vector<String> names = BoxNames(d, BoxText(d));
      const String first = names.empty() ? String() : names.front();
      if (!first.empty() && first.front() == '/') return PutString(h, lParam, first);
      if (d->FolderPath.empty()) return first.empty() ? Answer(h, -1) : PutString(h, lParam, first);
      return PutString(h, lParam,
                       first.empty() ? IncludeTrailingPathDelimiter(d->FolderPath) : JoinPath(d->FolderPath, first));
    }
    case CDM_GETFOLDERPATH:
      if (d->FolderPath.empty()) return Answer(h, -1);
      return PutString(h, lParam, d->FolderPath);
    case CDM_GETFOLDERIDLIST: {
      // The caller owns the clone written through lParam; without an out pointer it is freed at
      // once. The answer is the byte size of the folder's ID list, or -1 when the clone failed.
      PIDLIST_ABSOLUTE copy = ILClone(d->Folder);
      if (auto* out = reinterpret_cast<PIDLIST_ABSOLUTE*>(lParam))
        *out = copy;
      else
        ILFree(copy);
      return Answer(h, copy != nullptr ? LRESULT(ILGetSize(d->Folder)) : -1);
    }
    case CDM_SETCONTROLTEXT: {
      const auto* text = reinterpret_cast<const String*>(lParam);
      const String t = text != nullptr ? *text : String();
      const int32_t id = int32_t(wParam);
      // edt1 and cmb13 both name the one name box and go through SetBoxText, so remembered
      // selection names are dropped when the text changes; any other id sets its own control's
      // text.
      if (id == edt1 || id == cmb13)
        SetBoxText(d, t);
      else if (HWND c = Item(d, id))
        SetWindowText(c, t.c_str());
      return Answer(h, 0);
    }
    case CDM_HIDECONTROL:
      if (HWND c = Item(d, int32_t(wParam))) {
        // Disabled as well as hidden so Tab and its mnemonic skip it; Shown then reports it
        // hidden, which Layout reads when it decides whether the check box and Help row takes
        // room.
        ShowWindow(c, SW_HIDE);
        EnableWindow(c, false);
      }
      return Answer(h, 0);
    case CDM_SETDEFEXT: {
      const auto* text = reinterpret_cast<const String*>(lParam);
      String e = text != nullptr ? *text : String();
      while (!e.empty() && e.front() == '.') e.erase(0, 1);
      d->DefExt = e;
      return Answer(h, 0);
    }
    default: return 0;
  }
}

// ---- Keys of the list and the name box -----------------------------------------------

std::map<HWND, WNDPROC>& SubclassedControls() {
  // Maps each subclassed control to the procedure it had before, for every file dialog on any
  // thread of the process; ControlProc uses it to pass messages on and to undo the subclass.
  static std::map<HWND, WNDPROC> m;
  return m;
}

LRESULT ControlProc(HWND h, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  auto it = SubclassedControls().find(h);
  if (it == SubclassedControls().end()) return DefWindowProc(h, msg, wParam, lParam);
  const WNDPROC old = it->second;
  // Ctrl+H in the list or the name box toggles hidden files and relists, keeping the selected rows
  // selected by name.
  if (msg == WM_KEYDOWN && wParam == 'H' && (GetKeyState(VK_CONTROL) & 0x8000) != 0) {
    if (TFileDlg* d = StateOf(GetParent(h))) {
      d->ShowHidden = !d->ShowHidden;
      std::vector<String> keep;
      for (int32_t row : SelectedRows(d))
        if (TFileItem* item = RowItem(d, row)) keep.push_back(item->Name);
      Refill(d, keep);
      return 0;
    }
  }
  // On WM_NCDESTROY the entry is removed and the old procedure restored before that procedure gets
  // the message, so the map drops the window as it goes.
  if (msg == WM_NCDESTROY) {
    SubclassedControls().erase(it);
    SetWindowLong(h, GWL_WNDPROC, reinterpret_cast<intptr_t>(old));
  }
  return CallWindowProc(old, h, msg, wParam, lParam);
}

void SubclassControl(HWND c) {
  if (c == nullptr) return;
  // SetWindowLong returns the procedure it replaces, which is kept for ControlProc; a missing
  // control is skipped.
  SubclassedControls()[c] =
      reinterpret_cast<WNDPROC>(SetWindowLong(c, GWL_WNDPROC, reinterpret_cast<intptr_t>(&ControlProc)));
}

// ---- The dialog ----------------------------------------------------------------------

const char* const kPlaces[] = {"Home", "Desktop", "Pictures", "Documents", "Computer"};

// The index is the row of the places list, in kPlaces order. Navigate owns the ID list it is
// given; an unknown index, or a place that cannot be found or bound, beeps.
void GoToPlace(TFileDlg* d, int32_t index) {
  PIDLIST_ABSOLUTE p = nullptr;
  switch (index) {
    case 0: p = ParsePath("::Home"); break;
    case 1: SHGetSpecialFolderLocation(d->Dlg, CSIDL_DESKTOP, &p); break;
    case 2: SHGetSpecialFolderLocation(d->Dlg, CSIDL_MYPICTURES, &p); break;
    case 3: SHGetSpecialFolderLocation(d->Dlg, CSIDL_PERSONAL, &p); break;
    case 4: SHGetSpecialFolderLocation(d->Dlg, CSIDL_DRIVES, &p); break;
    default: break;
  }
  if (p == nullptr || !Navigate(d, p, true)) MessageBeep(0);
}

void InitControls(TFileDlg* d) {
  const OPENFILENAME* o = d->Ofn;
  HWND h = d->Dlg;
  SetDlgItemText(h, IDOK, d->Save ? "Save" : "Open");
  if ((o->Flags & OFN_HIDEREADONLY) != 0) ShowWindow(Item(d, chx1), SW_HIDE);
  // The check box takes OFN_READONLY's state even when it is hidden.
  CheckDlgButton(h, chx1, (o->Flags & OFN_READONLY) != 0 ? BST_CHECKED : BST_UNCHECKED);
  if ((o->Flags & OFN_SHOWHELP) == 0) ShowWindow(Item(d, pshHelp), SW_HIDE);
  HWND places = Item(d, ctl1);
  if (!PlacesShown(d)) {
    ShowWindow(places, SW_HIDE);
  } else {
    for (const char* p : kPlaces) SendMessage(places, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p));
  }
  HWND list = Item(d, lst1);
  SendMessage(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(ShellSystemImageList(true)));
  SendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  struct {
    const char* Text;
    int32_t Width;
    int32_t Fmt;
  } const cols[] = {{"Name", 150, LVCFMT_LEFT},
                    {"Size", 60, LVCFMT_RIGHT},
                    {"Type", 90, LVCFMT_LEFT},
                    {"Modified", 100, LVCFMT_LEFT}};
  // Four columns; subitems 1 to 3 are the ones InsertRow fills with size, type and date.
  for (int32_t i = 0; i < 4; ++i) {
    LVCOLUMN c;
    c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
    c.pszText = const_cast<char*>(cols[i].Text);
    c.cx = cols[i].Width;
    c.fmt = cols[i].Fmt;
    c.iSubItem = i;
    SendMessage(list, LVM_INSERTCOLUMN, WPARAM(i), reinterpret_cast<LPARAM>(&c));
  }
  HWND types = Item(d, cmb1);
  // Descriptions are added in Types order so the combo's index equals Type.
  for (const TFilterType& t : d->Types)
    SendMessage(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.Description.c_str()));
  SendMessage(types, CB_SETCURSEL, WPARAM(d->Type), 0);
  // The list and the name box are subclassed so ControlProc sees Ctrl+H.
  SubclassControl(list);
  SubclassControl(Item(d, edt1));
  if (ShellUI().AutoComplete) SHAutoComplete(Item(d, edt1), SHACF_FILESYSTEM);
}

// The first folder and name from lpstrFile, lpstrInitialDir and the current folder.
void InitialFolder(TFileDlg* d, String& name) {
  // Only an absolute or "~" name moves the folder: an existing folder is entered with the box left
  // empty, and otherwise an existing parent is entered with the last part as the name, so
  // "/tmp/a.txt" opens /tmp showing "a.txt". FullName runs before any folder is set, so a relative
  // name gives "" and stays whole in the box. lpstrInitialDir and then the current folder come
  // next, and the desktop is the last resort when parsing or binding fails.
  String file = d->Ofn->lpstrFile.substr(0, d->Ofn->lpstrFile.find('\0'));
  name = file;
  String folder;
  if (!file.empty()) {
    const String full = FullName(d, file);
    if (file.front() == '/' || file.compare(0, 1, "~") == 0) {
      if (IsDir(full)) {
        folder = full;
        name.clear();
      } else if (IsDir(ParentDir(full))) {
        folder = ParentDir(full);
        name = NamePart(full);
      }
    }
  }
  if (folder.empty() && !d->Ofn->lpstrInitialDir.empty()) {
    const String dir = ExpandFileName(d->Ofn->lpstrInitialDir);
    if (IsDir(dir)) folder = dir;
  }
  if (folder.empty()) folder = GetCurrentDir();
  if (!Navigate(d, ParsePath(folder), false)) {
    PIDLIST_ABSOLUTE p = nullptr;
    SHGetSpecialFolderLocation(d->Dlg, CSIDL_DESKTOP, &p);
    Navigate(d, p, false);
  }
}

bool InitDialog(TFileDlg* d) {
  // Controls first, then the hook's child dialog, a layout that needs the child, the first folder
  // without CDN_FOLDERCHANGE, the name box, and centring once the size is final. The hook may end
  // the dialog while handling CDN_INITDONE, so the window is checked before CDN_FOLDERCHANGE and
  // the focus go out; false means initialisation failed.
  InitControls(d);
  // The child dialog: the caller's template (or an empty one) run by the hook.
  const uint32_t flags = d->Ofn->Flags;
  if ((flags & (OFN_ENABLEHOOK | OFN_ENABLETEMPLATE)) != 0) {
    TDialogTemplate t;
    // The caller's template, or an empty one for a hook alone, loses its popup frame styles and
    // becomes a visible control child at 0,0; for a hook without a template its size and items are
    // cleared. The child receives the OPENFILENAME pointer as its creation parameter.
    if ((flags & OFN_ENABLETEMPLATE) != 0 && d->ChildTemplate != nullptr) t = *d->ChildTemplate;
    t.Style &= ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_THICKFRAME | DS_CENTER);
    t.Style |= WS_CHILD | WS_VISIBLE | DS_CONTROL | WS_CLIPSIBLINGS;
    if ((flags & OFN_ENABLETEMPLATE) == 0) {
      t.CX = 0;
      t.CY = 0;
      t.Items.clear();
    }
    t.X = 0;
    t.Y = 0;
    d->Child = CreateDialogIndirectParam(nullptr, t, d->Dlg, ChildProc, reinterpret_cast<LPARAM>(d->Ofn));
    if (d->Child == nullptr) return false;
  }
  InitialLayout(d);
  String name;
  InitialFolder(d, name);
  SetBoxText(d, name);
  CenterDialog(d);
  TDialogInfo info;
  info.Kind = d->Save ? TDialogKind::dkSave : TDialogKind::dkOpen;
  info.Caption = GetWindowTextString(d->Dlg);
  info.Buttons = {d->Save ? "Save" : "Open", "Cancel"};
  SetDialogInfo(d->Dlg, info);
  Notify(d, CDN_INITDONE);
  if (!IsWindow(d->Dlg)) return false;
  Notify(d, CDN_FOLDERCHANGE);
  SetFocus(Item(d, edt1));
  return true;
}

intptr_t FileDlgProc(HWND h, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    auto* d = reinterpret_cast<TFileDlg*>(lParam);
    // The state pointer lives in DWLP_USER; 0 is returned because InitDialog sets the focus
    // itself.
    SetWindowLong(h, DWLP_USER, reinterpret_cast<intptr_t>(d));
    d->Dlg = h;
    if (!InitDialog(d)) {
      LastError() = CDERR_INITIALIZATION;
      EndDialog(h, -1);
    }
    return 0;
  }
  TFileDlg* d = StateOf(h);
  if (d == nullptr) return 0;
  // The whole CDM_* range goes to ControlMessage.
  if (msg >= CDM_FIRST && msg <= CDM_SETDEFEXT) return ControlMessage(d, msg, wParam, lParam);
  switch (msg) {
    case WM_COMMAND: {
      const int32_t id = LOWORD(wParam);
      const uint32_t code = HIWORD(wParam);
      if (id == IDOK && code == BN_CLICKED) {
        OnOk(d);
      } else if (id == IDCANCEL && code == BN_CLICKED) {
        EndDialog(h, IDCANCEL);
      } else if (id == pshHelp && code == BN_CLICKED) {
        Notify(d, CDN_HELP);
        // CDN_HELP goes to the hook first, then the registered HELPMSGSTRING message to the owner
        // with the child dialog's handle and the OPENFILENAME.
        if (d->Ofn->hwndOwner != nullptr)
          SendMessage(d->Ofn->hwndOwner, RegisterWindowMessage(HELPMSGSTRING), reinterpret_cast<WPARAM>(d->Child),
                      reinterpret_cast<LPARAM>(d->Ofn));
      } else if (id == pshUpFolder && code == BN_CLICKED) {
        Up(d);
      } else if (id == pshNewFolder && code == BN_CLICKED) {
        NewFolder(d);
      } else if (id == cmb1 && code == CBN_SELCHANGE) {
        const LRESULT sel = SendMessage(Item(d, cmb1), CB_GETCURSEL, 0, 0);
        // Only a real change counts: the typed filter is dropped so the new type's patterns apply,
        // nFilterIndex follows at once, and the hook is told after the relist.
        if (sel >= 0 && int32_t(sel) != d->Type) {
          d->Type = int32_t(sel);
          d->Ofn->nFilterIndex = uint32_t(sel + 1);
          d->TypedFilter.clear();
          Refill(d);
          Notify(d, CDN_TYPECHANGE);
        }
      } else if (id == cmb2 && code == CBN_SELCHANGE) {
        const LRESULT sel = SendMessage(Item(d, cmb2), CB_GETCURSEL, 0, 0);
        if (sel >= 0) {
          // Each Look in row stores how many IDs of the folder it keeps, so the clone is cut to
          // that depth: in a 3-ID folder, row data 1 keeps the first ID. The same folder frees the
          // clone; another one goes to Navigate, which owns it.
          const int32_t keep = int32_t(SendMessage(Item(d, cmb2), CB_GETITEMDATA, WPARAM(sel), 0));
          PIDLIST_ABSOLUTE p = ILClone(d->Folder);
          while (ILCount(p) > keep) ILRemoveLastID(p);
          if (ILIsEqual(p, d->Folder))
            ILFree(p);
          else
            Navigate(d, p, true);
        }
      } else if (id == ctl1 && code == LBN_SELCHANGE) {
        const LRESULT sel = SendMessage(Item(d, ctl1), LB_GETCURSEL, 0, 0);
        if (sel >= 0) GoToPlace(d, int32_t(sel));
      }
      return 1;
    }
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      if (hdr == nullptr || hdr->hwndFrom != Item(d, lst1)) return 0;
      if (hdr->code == LVN_ITEMCHANGED) {
        const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
        // Row changes during Refill are ignored, and one kMsgSelChange is posted only while none
        // is pending, so a run of changes such as a shift-click is read once after the list
        // settles.
        if (!d->Listing && (nm->uChanged & LVIF_STATE) != 0 && ((nm->uOldState ^ nm->uNewState) & LVIS_SELECTED) != 0 &&
            !d->SelPending) {
          d->SelPending = true;
          PostMessage(h, kMsgSelChange, 0, 0);
        }
      } else if (hdr->code == LVN_ITEMACTIVATE) {
        const auto* nm = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
        // Activating a folder-like row enters it; a file is accepted as if OK were pressed.
        if (TFileItem* item = RowItem(d, nm->iItem)) {
          if (item->FolderLike)
            OpenItem(d, *item);
          else
            OnOk(d);
        }
      } else if (hdr->code == LVN_ENDLABELEDIT) {
        const auto* nm = reinterpret_cast<const NMLVDISPINFO*>(lParam);
        TFileItem* item = RowItem(d, nm->item.iItem);
        if (item != nullptr && nm->item.pszText != nullptr && *nm->item.pszText != 0) {
          const String name = nm->item.pszText;
          PITEMID_CHILD renamed = nullptr;
          // The rename goes through the shell folder. The relist is posted because relisting now
          // would destroy the edit the list is still closing, and Renamed keeps the typed name for
          // reselection. Answering 0 leaves the label to the relist, which shows the name as the
          // folder now lists it.
          if (SUCCEEDED(d->FolderObj->SetNameOf(d->Dlg, item->Pidl, name, SHGDN_INFOLDER, &renamed))) {
            ILFree(renamed);
            // Listed again once the list is done with its edit.
            d->Renamed = name;
            PostMessage(h, kMsgRelist, 0, 0);
          } else {
            Tell(d, DisplayText(name) + "\nThe name cannot be given: it is taken or not valid.");
          }
        }
        return Answer(h, 0);
      }
      return 0;
    }
    case WM_TIMER:
      // A name being edited in the list waits: listing again would end the edit.
      if (wParam == kWatchTimer && d->Watch != INVALID_HANDLE_VALUE &&
          SendMessage(Item(d, lst1), LVM_GETEDITCONTROL, 0, 0) == 0 &&
          WaitForSingleObject(d->Watch, 0) == WAIT_OBJECT_0) {
        // FindNextChangeNotification rearms the handle before the relist, and the selected rows
        // stay selected by name.
        FindNextChangeNotification(d->Watch);
        std::vector<String> keep;
        for (int32_t row : SelectedRows(d))
          if (TFileItem* item = RowItem(d, row)) keep.push_back(item->Name);
        Refill(d, keep);
      }
      return 1;
    case WM_DRAWITEM: {
      const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (di == nullptr || di->CtlID != uint32_t(cmb2)) return 0;
      DrawLookInItem(d, *di);
      return 1;
    }
    case WM_SIZE:
      // Sizing is only set on the first WM_SHOWWINDOW, so the resizes InitialLayout makes with
      // SetClientSize do not reach Resized.
      if (d->Sizing && wParam != SIZE_MINIMIZED) Resized(d, LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam)));
      return 0;
    case WM_SHOWWINDOW:
      if (wParam != 0) {
        // On showing, the folder poll starts, sizing follows OFN_ENABLESIZING, and the opened
        // window rectangle becomes the least size.
        SetTimer(h, kWatchTimer, kWatchMs, nullptr);
        d->Sizing = (d->Ofn->Flags & OFN_ENABLESIZING) != 0;
        GetWindowRect(h, &d->LeastWindow);
      }
      return 0;
    case WM_GETMINMAXINFO:
      // Never smaller than it opens: the size its controls were laid out for.
      if (d->Sizing && lParam != 0) {
        auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
        mmi->ptMinTrackSize = TPoint{d->LeastWindow.Width(), d->LeastWindow.Height()};
      }
      return 0;
    case WM_DESTROY: KillTimer(h, kWatchTimer); return 0;
    default: break;
  }
  if (msg == kMsgRelist) {
    // Reselects the row whose parsing name equals the typed name; if the folder lists it under
    // another name, nothing is selected.
    Refill(d, {d->Renamed});
    return 1;
  }
  if (msg == kMsgSelChange) {
    // Checked again so only a change still pending reaches SelectionChanged.
    if (d->SelPending) SelectionChanged(d);
    return 1;
  }
  return 0;
}

// Every control starts at 0,0 sized 10 by 10 units and Layout gives it its real place. A thick
// frame comes only with OFN_ENABLESIZING, the title defaults to "Save As" or "Open", and the list
// allows several rows only with OFN_ALLOWMULTISELECT.
TDialogTemplate FileDialogTemplate(const OPENFILENAME& o, bool save) {
  TDialogTemplate t;
  t.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | WS_CLIPCHILDREN;
  if ((o.Flags & OFN_ENABLESIZING) != 0) t.Style |= WS_THICKFRAME;
  t.Title = !o.lpstrTitle.empty() ? o.lpstrTitle : String(save ? "Save As" : "Open");
  t.FontName = "MS Shell Dlg";
  t.PointSize = 8;
  t.CX = kStdW;
  t.CY = kStdH;
  const uint32_t vis = WS_CHILD | WS_VISIBLE;
  const uint32_t tab = vis | WS_TABSTOP;
  const bool multi = (o.Flags & OFN_ALLOWMULTISELECT) != 0;
  // In reading order, which Tab follows: the "Look in" row, the places
  // below it on the left, the file list, then the rows under the list.
  t.Items = {
      {"Static", stc4, "Look &in:", vis | SS_LEFT, 0, 0, 0, 10, 10},
      {"ComboBox", cmb2, "", tab | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 0, 0, 0, 10, 10},
      {"Button", pshUpFolder, "^", tab | BS_PUSHBUTTON, 0, 0, 0, 10, 10},
      {"Button", pshNewFolder, "+", tab | BS_PUSHBUTTON, 0, 0, 0, 10, 10},
      {"ListBox", ctl1, "", tab | WS_BORDER | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 0, 0, 0, 10, 10},
      {"SysListView32", lst1, "",
       tab | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS | LVS_EDITLABELS |
           (multi ? 0 : LVS_SINGLESEL),
       0, 0, 0, 10, 10},
      {"Static", stc3, "File &name:", vis | SS_LEFT, 0, 0, 0, 10, 10},
      {"Edit", edt1, "", tab | WS_BORDER | ES_AUTOHSCROLL, 0, 0, 0, 10, 10},
      {"Static", stc2, save ? "Save as &type:" : "Files of &type:", vis | SS_LEFT, 0, 0, 0, 10, 10},
      {"ComboBox", cmb1, "", tab | CBS_DROPDOWNLIST, 0, 0, 0, 10, 10},
      {"Button", chx1, "Open as &read-only", tab | BS_AUTOCHECKBOX, 0, 0, 0, 10, 10},
      {"Button", IDOK, save ? "Save" : "Open", tab | BS_DEFPUSHBUTTON, 0, 0, 0, 10, 10},
      {"Button", IDCANCEL, "Cancel", tab | BS_PUSHBUTTON, 0, 0, 0, 10, 10},
      {"Button", pshHelp, "&Help", tab | BS_PUSHBUTTON, 0, 0, 0, 10, 10},
  };
  return t;
}

bool RunFileDialog(OPENFILENAME* ofn, bool save) {
  // Each check before the window fails with its own extended error and shows nothing: a null or
  // wrongly sized structure, a hook flag without a hook, a template that cannot be found and an
  // invalid initial name. The dialog then runs modally with d on this stack, and only IDOK returns
  // true.
  VclCheckThread(save ? "GetSaveFileName" : "GetOpenFileName");
  LastError() = 0;
  if (ofn == nullptr) {
    LastError() = CDERR_INITIALIZATION;
    return false;
  }
  if (ofn->lStructSize != OPENFILENAME_SIZE && ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400) {
    LastError() = CDERR_STRUCTSIZE;
    return false;
  }
  if ((ofn->Flags & OFN_ENABLEHOOK) != 0 && ofn->lpfnHook == nullptr) {
    LastError() = CDERR_NOHOOK;
    return false;
  }
  TFileDlg d;
  d.Ofn = ofn;
  d.Save = save;
  if ((ofn->Flags & OFN_ENABLETEMPLATE) != 0) {
    d.ChildTemplate = FindDialogTemplate(ofn->lpTemplateName);
    if (d.ChildTemplate == nullptr) {
      LastError() = CDERR_FINDRESFAILURE;
      return false;
    }
  }
  const String initial = ofn->lpstrFile.substr(0, ofn->lpstrFile.find('\0'));
  if (!initial.empty() && !ValidFileName(initial)) {
    LastError() = FNERR_INVALIDFILENAME;
    return false;
  }
  RegisterStdControlClasses();
  RegisterListViewClass();
  d.Types = ParseFilter(ofn->lpstrFilter);
  // An index of 0 or past the last filter selects the first, and the choice is written back: with
  // three filters, 2 gives Type 1 and 5 gives Type 0.
  d.Type = ofn->nFilterIndex == 0 || ofn->nFilterIndex > d.Types.size() ? 0 : int32_t(ofn->nFilterIndex - 1);
  ofn->nFilterIndex = uint32_t(d.Type + 1);
  d.DefExt = ofn->lpstrDefExt;
  while (!d.DefExt.empty() && d.DefExt.front() == '.') d.DefExt.erase(0, 1);
  d.ShowHidden = (ofn->Flags & OFN_FORCESHOWHIDDEN) != 0;
  // A hidden or message-only owner counts as none.
  HWND owner = ofn->hwndOwner != nullptr ? GetAncestor(ofn->hwndOwner, GA_ROOT) : nullptr;
  if (owner != nullptr && !IsWindowVisible(owner)) owner = nullptr;
  d.PlacementWindow = owner;
  // PlacementWindow is used only for centring; the active form it falls back to does not become
  // the owner.
  if (d.PlacementWindow == nullptr && Screen != nullptr && Screen->ActiveForm() != nullptr &&
      Screen->ActiveForm()->HandleAllocated())
    d.PlacementWindow = Screen->ActiveForm()->Handle();
  const TDialogTemplate t = FileDialogTemplate(*ofn, save);
  const intptr_t r = DialogBoxIndirectParam(nullptr, t, owner, FileDlgProc, reinterpret_cast<LPARAM>(&d));
  // -1 with no error recorded becomes CDERR_INITIALIZATION.
  if (r == -1 && LastError() == 0) LastError() = CDERR_INITIALIZATION;
  return r == IDOK;
}

}  // namespace

// 0 after a success or a cancel, since each run clears the calling thread's code first.
uint32_t CommDlgExtendedError() { return LastError(); }

bool GetOpenFileName(OPENFILENAME* ofn) { return RunFileDialog(ofn, false); }
bool GetSaveFileName(OPENFILENAME* ofn) { return RunFileDialog(ofn, true); }
