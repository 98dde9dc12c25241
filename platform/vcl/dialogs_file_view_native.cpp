// The file dialog's layout, listing and navigation.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "platform/gui/text.h"
#include "platform/rtl/files.h"
#include "platform/rtl/filetime.h"
#include "platform/rtl/strings.h"
#include "platform/shellapi/shellapi.h"
#include "platform/vcl/comctrls_listview.h"
#include "platform/vcl/dialogs_file_internal.h"
#include "platform/vcl/dialogs_msgbox.h"
#include "platform/vcl/stdctrls_native.h"

namespace filedlg {

// ---- Small helpers -------------------------------------------------------------------

std::vector<TFilterType> ParseFilter(const String& f) {
  // Description and pattern pairs, each ending in a NUL, closed by an empty description:
  // "Text\0*.txt\0All\0*.*\0\0" gives two types. A last pattern without its NUL runs to the end of
  // the string.
  std::vector<TFilterType> r;
  size_t p = 0;
  while (p < f.size()) {
    const size_t e1 = f.find('\0', p);
    if (e1 == String::npos || e1 == p) break;
    const size_t e2 = f.find('\0', e1 + 1);
    const String desc = f.substr(p, e1 - p);
    const String pat = f.substr(e1 + 1, e2 == String::npos ? String::npos : e2 - e1 - 1);
    r.push_back(TFilterType{desc, pat});
    if (e2 == String::npos) break;
    p = e2 + 1;
  }
  return r;
}

// Split at ';', trimmed, with empty parts dropped: " *.c; ;*.h" gives "*.c" and "*.h". The loop
// runs to p equal to the size so the text after the last ';' is read; "" gives nothing.
std::vector<String> SplitPatterns(const String& patterns) {
  std::vector<String> r;
  size_t p = 0;
  while (p <= patterns.size()) {
    size_t e = patterns.find(';', p);
    if (e == String::npos) e = patterns.size();
    String one = Trim(patterns.substr(p, e - p));
    if (!one.empty()) r.push_back(one);
    p = e + 1;
  }
  return r;
}

// An empty pattern list matches no name.
static bool MatchesAny(const String& name, const String& patterns) {
  for (const String& m : SplitPatterns(patterns))
    if (MatchesMask(name, m)) return true;
  return false;
}

bool HasWildcard(const String& s) { return s.find_first_of("*?") != String::npos; }

// An empty folder gives the name alone, and a folder ending in '/' gets no second slash.
String JoinPath(const String& dir, const String& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// An unset or empty HOME gives "/".
String HomeDir() {
  const char* h = std::getenv("HOME");
  return h != nullptr && *h != 0 ? String(h) : String("/");
}

bool PathExists(const String& p, struct stat* st) {
  struct stat s;
  // stat follows symbolic links, so a link whose target is gone counts as missing; st is written
  // only on success.
  if (::stat(p.c_str(), &s) != 0) return false;
  if (st != nullptr) *st = s;
  return true;
}

bool IsDir(const String& p) {
  struct stat s;
  return PathExists(p, &s) && S_ISDIR(s.st_mode);
}

// "/a/b" gives "/a", "/a" gives "/", and a name without a slash gives "".
String ParentDir(const String& p) {
  const size_t slash = p.find_last_of('/');
  if (slash == String::npos) return String();
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

// "/a/b" gives "b", "/a/" gives "", and a name without a slash comes back whole.
String NamePart(const String& p) {
  const size_t slash = p.find_last_of('/');
  return slash == String::npos ? p : p.substr(slash + 1);
}

// Compared without case, and the name must be longer than the suffix, so ".desktop" alone does not
// count.
bool EndsWithDesktop(const String& p) { return p.size() > 8 && LowerCase(p.substr(p.size() - 8)) == ".desktop"; }

// A name that no file can have: empty, a NUL, or a segment over NAME_MAX.
bool ValidFileName(const String& full) {
  if (full.empty() || full.find('\0') != String::npos) return false;
  // Each segment between slashes is measured, including the one after the last slash since the
  // loop runs to p equal to the size; a segment of NAME_MAX + 1 bytes fails.
  size_t p = 0;
  while (p <= full.size()) {
    size_t e = full.find('/', p);
    if (e == String::npos) e = full.size();
    if (e - p > NAME_MAX) return false;
    p = e + 1;
  }
  return true;
}

// Parsed from the desktop, so the result is absolute; null on failure, otherwise the caller owns
// it.
PIDLIST_ABSOLUTE ParsePath(const String& path) {
  ComPtr<IShellFolder> desk;
  SHGetDesktopFolder(desk.ReleaseAndGetAddressOf());
  PIDLIST_RELATIVE pidl = nullptr;
  if (FAILED(desk->ParseDisplayName(nullptr, nullptr, path, nullptr, &pidl, nullptr))) return nullptr;
  return pidl;
}

// "" when the folder cannot name the item.
static String NameOf(IShellFolder* folder, PCUITEMID_CHILD item, uint32_t flags) {
  STRRET s;
  if (FAILED(folder->GetDisplayNameOf(item, flags, &s))) return String();
  String out;
  StrRetToStr(&s, item, out);
  return out;
}

// The target of a ".desktop" link: false when it has none.
bool ResolveLink(const String& path, String& target, bool& isDir) {
  ComPtr<IShellLinkA> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(link.ReleaseAndGetAddressOf()))))
    return false;
  ComPtr<IPersistFile> file;
  if (FAILED(link.As(IID_IPersistFile, file)) || FAILED(file->Load(path, 0))) return false;
  WIN32_FIND_DATA fd;
  // Only S_OK with a non-empty target counts, and isDir is set only on success.
  if (link->GetPath(target, &fd, 0) != S_OK || target.empty()) return false;
  isDir = IsDir(target);
  return true;
}

// Groups digits by threes from the right: 1234567 has 7 digits, so commas go before positions 1
// and 4, giving "1,234,567"; 999 gets none.
static String Thousands(uint64_t v) {
  String digits = std::to_string(v);
  String r;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    if (i != 0 && (n - i) % 3 == 0) r += ',';
    r += digits[i];
  }
  return r;
}

// The answer goes in DWLP_MSGRESULT and 1 is returned, so the dialog's result is read from the
// slot rather than from the procedure's return.
LRESULT Answer(HWND h, LRESULT value) {
  SetWindowLong(h, DWLP_MSGRESULT, value);
  return 1;
}

// ---- Notifications to the hook -------------------------------------------------------

static intptr_t SendNotify(TFileDlg* d, NMHDR* hdr) {
  // Without a live child there is no hook and the answer is 0. The slot and LastHookAnswer are
  // cleared first so no earlier answer counts. A nonzero send result wins, then the child's
  // DWLP_MSGRESULT, then the hook's return kept by ChildProc; the hook may destroy the child, so
  // the window is checked before the slot is read.
  if (d->Child == nullptr || !IsWindow(d->Child)) return 0;
  d->LastHookAnswer = 0;
  SetWindowLong(d->Child, DWLP_MSGRESULT, 0);
  const LRESULT r = SendMessage(d->Child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(hdr));
  if (r != 0) return r;
  if (!IsWindow(d->Child)) return 0;
  const intptr_t slot = GetWindowLong(d->Child, DWLP_MSGRESULT);
  return slot != 0 ? slot : d->LastHookAnswer;
}

intptr_t Notify(TFileDlg* d, uint32_t code) {
  OFNOTIFY nm;
  nm.hdr.hwndFrom = d->Dlg;
  nm.hdr.idFrom = 0;
  nm.hdr.code = code;
  // lpOFN lets the hook read and change the caller's structure while it handles the notification.
  nm.lpOFN = d->Ofn;
  return SendNotify(d, &nm.hdr);
}

// ---- Controls ------------------------------------------------------------------------

HWND Item(TFileDlg* d, int32_t id) { return GetDlgItem(d->Dlg, id == cmb13 ? edt1 : id); }

String BoxText(TFileDlg* d) { return GetWindowTextString(Item(d, edt1)); }

void SetBoxText(TFileDlg* d, const String& text) {
  SetWindowText(Item(d, edt1), text.c_str());
  // Text that differs from what SelectionChanged wrote forgets the parsing names, so BoxNames
  // parses what is shown.
  if (text != d->SelBoxText) {
    d->SelBoxText.clear();
    d->SelNames.clear();
  }
}

// Px and Py convert a width or height in dialog units to this dialog's pixels through
// MapDialogRect.
static int32_t Px(TFileDlg* d, int32_t v) {
  TRect r{0, 0, v, 0};
  MapDialogRect(d->Dlg, &r);
  return r.Right;
}
static int32_t Py(TFileDlg* d, int32_t v) {
  TRect r{0, 0, 0, v};
  MapDialogRect(d->Dlg, &r);
  return r.Bottom;
}

bool PlacesShown(TFileDlg* d) {
  // Places hide only for a full-size structure with OFN_EX_NOPLACESBAR; with the older size
  // FlagsEx is not read.
  return !(d->Ofn->lStructSize >= OPENFILENAME_SIZE && (d->Ofn->FlagsEx & OFN_EX_NOPLACESBAR) != 0);
}

// Without places the width loses the places column and the 4-unit margin after it.
static TSize MinStdSize(TFileDlg* d) {
  return TSize{Px(d, PlacesShown(d) ? kMinW : kMinW - kPlacesW - 4), Py(d, kMinH)};
}
static TSize DefaultStdSize(TFileDlg* d) {
  return TSize{Px(d, PlacesShown(d) ? kStdW : kStdW - kPlacesW - 4), Py(d, kStdH)};
}

// Negative sizes from a cramped area become 0, and an id with no control is skipped.
static void Place(TFileDlg* d, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (HWND c = Item(d, id))
    SetWindowPos(c, nullptr, x, y, std::max(0, w), std::max(0, h), SWP_NOZORDER | SWP_NOACTIVATE);
}

// Reads the control's own WS_VISIBLE bit, so it answers correctly before the dialog itself is
// shown.
bool Shown(TFileDlg* d, int32_t id) {
  HWND c = Item(d, id);
  return c != nullptr && (GetWindowLong(c, GWL_STYLE) & WS_VISIBLE) != 0;
}

// The standard controls in the area a (client pixels of the dialog).
static void Layout(TFileDlg* d, const TRect& a) {
  const int32_t m = Px(d, 4), gap = Py(d, 4);
  const int32_t bw = Px(d, 50), bh = Py(d, 14), eh = Py(d, 12), sq = Px(d, 16);
  const int32_t right = a.Right - m;
  int32_t y = a.Top + gap;
  Place(d, stc4, a.Left + m, y + Py(d, 2), Px(d, 36), Py(d, 8));
  Place(d, pshNewFolder, right - sq, y, sq, Py(d, 13));
  Place(d, pshUpFolder, right - 2 * sq - Px(d, 2), y, sq, Py(d, 13));
  const int32_t lookX = a.Left + Px(d, 42);
  Place(d, cmb2, lookX, y, right - 2 * sq - Px(d, 6) - lookX, eh);
  const int32_t top = a.Top + Py(d, 20);
  int32_t bottom = a.Bottom - gap;
  const bool places = PlacesShown(d);
  const int32_t cx = places ? a.Left + m + Px(d, kPlacesW) + m : a.Left + m;
  if (places) Place(d, ctl1, a.Left + m, top, Px(d, kPlacesW), bottom - top);
  const bool row3 = Shown(d, chx1) || Shown(d, pshHelp);
  const int32_t y3 = bottom - bh;
  const int32_t y2 = (row3 ? y3 - gap : bottom) - bh;
  const int32_t y1 = y2 - gap - bh;
  Place(d, lst1, cx, top, right - cx, y1 - gap - top);
  const int32_t labelW = Px(d, 50), boxX = cx + labelW + Px(d, 2), boxW = right - bw - Px(d, 6) - boxX;
  Place(d, stc3, cx, y1 + Py(d, 3), labelW, Py(d, 8));
  Place(d, edt1, boxX, y1 + Py(d, 1), boxW, eh);
  Place(d, IDOK, right - bw, y1, bw, bh);
  Place(d, stc2, cx, y2 + Py(d, 3), labelW, Py(d, 8));
  Place(d, cmb1, boxX, y2 + Py(d, 1), boxW, eh);
  Place(d, IDCANCEL, right - bw, y2, bw, bh);
  Place(d, chx1, boxX, y3 + Py(d, 2), boxW, Py(d, 10));
  Place(d, pshHelp, right - bw, y3, bw, bh);
  d->StdArea = a;
}

// The control's rectangle in its parent's client coordinates.
static TRect ChildRect(HWND parent, HWND c) {
  TRect r;
  GetWindowRect(c, &r);
  MapWindowPoints(nullptr, parent, &r);
  return r;
}

// The window-minus-client difference is added so the frame and caption keep their room; Client
// records the new size for Resized.
static void SetClientSize(TFileDlg* d, int32_t w, int32_t h) {
  TRect wr, cr;
  GetWindowRect(d->Dlg, &wr);
  GetClientRect(d->Dlg, &cr);
  SetWindowPos(d->Dlg, nullptr, 0, 0, w + wr.Width() - cr.Width(), h + wr.Height() - cr.Height(),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  d->Client = TSize{w, h};
}

// Moves the child's controls right of (below) the standard area by dx (dy).
static void ShiftChildControls(TFileDlg* d, const TRect& area, int32_t dx, int32_t dy) {
  // stc32 grows by dx and dy instead of moving; a control at or past the area's right edge moves
  // by dx, one at or below its bottom by dy, and one left of or above it stays.
  for (HWND c = GetWindow(d->Child, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    TRect r = ChildRect(d->Child, c);
    if (GetDlgCtrlID(c) == stc32) {
      SetWindowPos(c, nullptr, r.Left, r.Top, r.Width() + dx, r.Height() + dy, SWP_NOZORDER | SWP_NOACTIVATE);
      continue;
    }
    const int32_t x = r.Left >= area.Right ? r.Left + dx : r.Left;
    const int32_t y = r.Top >= area.Bottom ? r.Top + dy : r.Top;
    if (x != r.Left || y != r.Top) SetWindowPos(c, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// The first layout: the standard area in stc32's rectangle (enlarged to its
// least size), or top-left with the template's controls below it.
void InitialLayout(TFileDlg* d) {
  TRect area;
  if (d->Child == nullptr) {
    const TSize s = DefaultStdSize(d);
    area = TRect{0, 0, s.cx, s.cy};
    SetClientSize(d, s.cx, s.cy);
  } else {
    TRect cr;
    GetClientRect(d->Child, &cr);
    HWND place = GetDlgItem(d->Child, stc32);
    int32_t w = cr.Width(), h = cr.Height();
    if (place != nullptr) {
      const TRect r = ChildRect(d->Child, place);
      const TSize least = MinStdSize(d);
      // With stc32 at 100 by 80 pixels and a least size of 300 by 200, dx is 200 and dy 120; the
      // controls beyond it move that far and the child grows to hold the enlarged area.
      const int32_t dx = std::max(0, least.cx - r.Width()), dy = std::max(0, least.cy - r.Height());
      ShiftChildControls(d, r, dx, dy);
      area = TRect{r.Left, r.Top, r.Right + dx, r.Bottom + dy};
      w = std::max(w + dx, area.Right);
      h = std::max(h + dy, area.Bottom);
    } else {
      const TSize s = DefaultStdSize(d);
      // Without stc32 every template control moves down by the standard height, and the child
      // grows by it.
      for (HWND c = GetWindow(d->Child, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
        const TRect r = ChildRect(d->Child, c);
        SetWindowPos(c, nullptr, r.Left, r.Top + s.cy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      area = TRect{0, 0, s.cx, s.cy};
      w = std::max(w, s.cx);
      h += s.cy;
    }
    // HWND_BOTTOM keeps the child under its sibling standard controls so it does not cover them.
    SetWindowPos(d->Child, HWND_BOTTOM, 0, 0, w, h, SWP_NOACTIVATE);
    SetClientSize(d, w, h);
  }
  Layout(d, area);
}

// OFN_ENABLESIZING: the standard area and the child take the change; the
// template's controls right of and below the area keep their margins.
void Resized(TFileDlg* d, int32_t w, int32_t h) {
  // Nothing happens before the first SetClientSize or when the size is unchanged.
  if (d->Client.cx == 0 || (w == d->Client.cx && h == d->Client.cy)) return;
  const int32_t dx = w - d->Client.cx, dy = h - d->Client.cy;
  d->Client = TSize{w, h};
  TRect area = d->StdArea;
  if (d->Child != nullptr) {
    // Controls are judged against the old area edges before the area grows by the same dx and dy:
    // widening by 40 pixels moves controls right of it by 40 and the area's right edge by 40.
    ShiftChildControls(d, area, dx, dy);
    SetWindowPos(d->Child, nullptr, 0, 0, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  area.Right += dx;
  area.Bottom += dy;
  Layout(d, area);
}

void CenterDialog(TFileDlg* d) {
  TRect r;
  GetWindowRect(d->Dlg, &r);
  HWND ref = d->PlacementWindow;
  MONITORINFO mi;
  // Centred in the work area of the placement window's monitor, or of the primary one; max keeps
  // the top-left corner inside, so a 1200-pixel dialog in a 1000-pixel area starting at 0 goes to
  // x 0.
  HMONITOR mon = ref != nullptr ? MonitorFromWindow(ref, MONITOR_DEFAULTTONEAREST)
                                : MonitorFromPoint(TPoint{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  if (!GetMonitorInfo(mon, &mi)) return;
  const TRect& w = mi.rcWork;
  const int32_t x = std::max(w.Left, w.Left + (w.Width() - r.Width()) / 2);
  const int32_t y = std::max(w.Top, w.Top + (w.Height() - r.Height()) / 2);
  SetWindowPos(d->Dlg, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- Listing -------------------------------------------------------------------------

static String CurrentPatterns(TFileDlg* d) {
  // A typed filter wins over the chosen type; with no types the pattern is "*.*".
  if (!d->TypedFilter.empty()) return d->TypedFilter;
  if (d->Type >= 0 && size_t(d->Type) < d->Types.size()) return d->Types[size_t(d->Type)].Patterns;
  return "*.*";
}

static bool IncludeItem(TFileDlg* d, PCUITEMID_CHILD pidl) {
  // Without OFN_ENABLEINCLUDENOTIFY or a child every item is included; otherwise the hook keeps an
  // item with a nonzero answer.
  if ((d->Ofn->Flags & OFN_ENABLEINCLUDENOTIFY) == 0 || d->Child == nullptr) return true;
  OFNOTIFYEX nm;
  nm.hdr.hwndFrom = d->Dlg;
  nm.hdr.code = CDN_INCLUDEITEM;
  nm.lpOFN = d->Ofn;
  nm.psf = d->FolderObj.Get();
  nm.pidl = const_cast<ITEMIDLIST*>(pidl);
  return SendNotify(d, &nm.hdr) != 0;
}

static void SetSubItem(HWND list, int32_t index, int32_t sub, const String& text) {
  LVITEM it;
  it.iSubItem = sub;
  it.pszText = const_cast<char*>(text.c_str());
  SendMessage(list, LVM_SETITEMTEXT, WPARAM(index), reinterpret_cast<LPARAM>(&it));
}

static void InsertRow(TFileDlg* d, HWND list, size_t k) {
  const TFileItem& item = d->Items[k];
  PIDLIST_ABSOLUTE full = ILCombine(d->Folder, item.Pidl);
  SHFILEINFO info;
  SHGetFileInfo(full, 0, &info, sizeof(info), SHGFI_PIDL | SHGFI_TYPENAME | SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
  LVITEM it;
  it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
  it.iItem = int32_t(k);
  it.pszText = const_cast<char*>(item.Shown.c_str());
  it.iImage = info.iIcon;
  // lParam is the item's index in Items, which RowItem reads back.
  it.lParam = LPARAM(k);
  const int32_t row = int32_t(SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&it)));
  String size, modified;
  // Only file system items get a size and date; folders get no size. Sizes round up to whole KB: 1
  // and 1024 bytes give "1 KB", 1025 give "2 KB", 0 gives "0 KB". The date is local time as
  // YYYY-MM-DD HH:MM.
  if ((item.Attrs & SFGAO_FILESYSTEM) != 0 && d->FolderObj) {
    WIN32_FIND_DATA fd;
    if (SUCCEEDED(SHGetDataFromIDList(d->FolderObj.Get(), item.Pidl, SHGDFIL_FINDDATA, &fd, sizeof(fd)))) {
      if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        const uint64_t bytes = (uint64_t(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
        size = Thousands((bytes + 1023) / 1024) + " KB";
      }
      const struct timespec ts = FileTimeToTimespec(fd.ftLastWriteTime);
      struct tm tm;
      const time_t t = ts.tv_sec;
      if (localtime_r(&t, &tm) != nullptr) {
        char buf[64];  // room for any int in every field: never cut
        std::snprintf(buf, sizeof(buf), "%04d-%02d-%02d %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                      tm.tm_hour, tm.tm_min);
        modified = buf;
      }
    }
  }
  SetSubItem(list, row, 1, size);
  SetSubItem(list, row, 2, info.szTypeName);
  SetSubItem(list, row, 3, modified);
  ILFree(full);
}

std::vector<int32_t> SelectedRows(TFileDlg* d) {
  std::vector<int32_t> r;
  HWND list = Item(d, lst1);
  int32_t i = -1;
  while ((i = int32_t(SendMessage(list, LVM_GETNEXTITEM, WPARAM(i), LVNI_SELECTED))) >= 0) r.push_back(i);
  return r;
}

TFileItem* RowItem(TFileDlg* d, int32_t row) {
  LVITEM it;
  it.mask = LVIF_PARAM;
  it.iItem = row;
  // null when the row does not exist or its index is past Items.
  if (!SendMessage(Item(d, lst1), LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it))) return nullptr;
  const size_t k = size_t(it.lParam);
  return k < d->Items.size() ? &d->Items[k] : nullptr;
}

// Lists the folder again; the rows whose names are in keep stay selected.
void Refill(TFileDlg* d, const std::vector<String>& keep) {
  HWND list = Item(d, lst1);
  // Listing makes FileDlgProc ignore the row changes the relist causes; rows go before the items
  // they index are cleared.
  d->Listing = true;
  SendMessage(list, LVM_DELETEALLITEMS, 0, 0);
  d->ClearItems();
  if (d->FolderObj) {
    ComPtr<IEnumIDList> e;
    const uint32_t flags = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | (d->ShowHidden ? SHCONTF_INCLUDEHIDDEN : 0);
    if (SUCCEEDED(d->FolderObj->EnumObjects(d->Dlg, flags, e.ReleaseAndGetAddressOf())) && e) {
      const String patterns = CurrentPatterns(d);
      PITEMID_CHILD child = nullptr;
      uint32_t got = 0;
      while (e->Next(1, &child, &got) == S_OK && got == 1) {
        TFileItem item;
        item.Pidl = child;
        // The attributes wanted go in; if the query fails, none are assumed.
        item.Attrs = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_HIDDEN | SFGAO_LINK | SFGAO_READONLY;
        PCUITEMID_CHILD one = child;
        if (FAILED(d->FolderObj->GetAttributesOf(1, &one, &item.Attrs))) item.Attrs = 0;
        item.Name = NameOf(d->FolderObj.Get(), child, SHGDN_INFOLDER | SHGDN_FORPARSING);
        item.Shown = NameOf(d->FolderObj.Get(), child, SHGDN_INFOLDER);
        if (item.Shown.empty()) item.Shown = DisplayText(item.Name);
        bool keepIt = true;
        // A hidden item is dropped while hidden files are off, even if the enumeration returned
        // it.
        if ((item.Attrs & SFGAO_HIDDEN) != 0 && !d->ShowHidden) keepIt = false;
        item.FolderLike = (item.Attrs & SFGAO_FOLDER) != 0;
        // A .desktop link to a folder counts as a folder, so the patterns do not hide it.
        if (keepIt && !item.FolderLike && (item.Attrs & SFGAO_LINK) != 0 && EndsWithDesktop(item.Name) &&
            (d->Ofn->Flags & OFN_NODEREFERENCELINKS) == 0 && !d->FolderPath.empty()) {
          String target;
          bool dir = false;
          if (ResolveLink(JoinPath(d->FolderPath, item.Name), target, dir) && dir) item.FolderLike = true;
        }
        // Folder-like items are never held to the patterns; CDN_INCLUDEITEM is asked last and only
        // for items still kept.
        if (keepIt && !item.FolderLike && !MatchesAny(item.Name, patterns)) keepIt = false;
        if (keepIt && !IncludeItem(d, child)) keepIt = false;
        if (keepIt)
          d->Items.push_back(std::move(item));
        else
          ILFree(child);
        child = nullptr;
      }
    }
    IShellFolder* f = d->FolderObj.Get();
    // Sorted in the folder's own order for column 0; stable, so equal items keep their enumeration
    // order.
    std::stable_sort(d->Items.begin(), d->Items.end(), [f](const TFileItem& a, const TFileItem& b) {
      return CompareIDsResult(f->CompareIDs(0, a.Pidl, b.Pidl)) < 0;
    });
  }
  for (size_t k = 0; k < d->Items.size(); ++k) InsertRow(d, list, k);
  bool focused = false;
  // Every listed name found in keep is selected; only the first of them also gets the focus.
  for (size_t k = 0; k < d->Items.size() && !keep.empty(); ++k) {
    if (std::find(keep.begin(), keep.end(), d->Items[k].Name) == keep.end()) continue;
    LVITEM st;
    st.stateMask = LVIS_SELECTED | (focused ? 0 : LVIS_FOCUSED);
    st.state = st.stateMask;
    focused = true;
    SendMessage(list, LVM_SETITEMSTATE, WPARAM(k), reinterpret_cast<LPARAM>(&st));
  }
  d->Listing = false;
}

static void FillLookIn(TFileDlg* d) {
  HWND combo = Item(d, cmb2);
  SendMessage(combo, CB_RESETCONTENT, 0, 0);
  ComPtr<IShellFolder> desk;
  SHGetDesktopFolder(desk.ReleaseAndGetAddressOf());
  const int32_t n = std::max(0, ILCount(d->Folder));
  // Row 0 is the desktop with data 0; row k names the first k IDs of the folder with data k, so a
  // 2-ID folder gives three rows and selects row 2. The data serves as the depth for indenting in
  // DrawLookInItem and for the cut in FileDlgProc.
  SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Desktop"));
  SendMessage(combo, CB_SETITEMDATA, 0, 0);
  for (int32_t k = 1; k <= n; ++k) {
    PIDLIST_ABSOLUTE prefix = ILClone(d->Folder);
    while (ILCount(prefix) > k) ILRemoveLastID(prefix);
    const String name = NameOf(desk.Get(), prefix, SHGDN_NORMAL);
    ILFree(prefix);
    const LRESULT i = SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    SendMessage(combo, CB_SETITEMDATA, WPARAM(i), LPARAM(k));
  }
  SendMessage(combo, CB_SETCURSEL, WPARAM(n), 0);
}

void DrawLookInItem(TFileDlg* d, const DRAWITEMSTRUCT& di) {
  const bool selected = (di.itemState & ODS_SELECTED) != 0;
  // The background is filled first, so an empty combo (negative itemID) still paints.
  FillRect(di.hDC, di.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  if (int32_t(di.itemID) < 0) return;
  HWND combo = Item(d, cmb2);
  const LRESULT len = SendMessage(combo, CB_GETLBTEXTLEN, WPARAM(di.itemID), 0);
  if (len < 0) return;
  String text(size_t(len) + 1, '\0');
  SendMessage(combo, CB_GETLBTEXT, WPARAM(di.itemID), reinterpret_cast<LPARAM>(text.data()));
  text.resize(size_t(len));
  const int32_t colour = (di.itemState & ODS_DISABLED) != 0 ? COLOR_GRAYTEXT
                         : selected                         ? COLOR_HIGHLIGHTTEXT
                                                            : COLOR_WINDOWTEXT;
  SetTextColor(di.hDC, GetSysColor(colour));
  SetBkMode(di.hDC, TRANSPARENT);
  TRect r = di.rcItem;
  // Dropdown rows indent 4 units per depth; the closed box's own field draws at depth 0.
  const int32_t depth = (di.itemState & ODS_COMBOBOXEDIT) != 0 ? 0 : int32_t(di.itemData);
  r.Left += 2 + depth * Px(d, 4);
  DrawText(di.hDC, text, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  if ((di.itemState & ODS_FOCUS) != 0) DrawFocusRect(di.hDC, di.rcItem);
}

static void Watch(TFileDlg* d) {
  // Any earlier handle is closed first, and a virtual folder gets none. Only the folder itself is
  // watched, not its subfolders; FileDlgProc polls the handle on its timer.
  if (d->Watch != INVALID_HANDLE_VALUE) FindCloseChangeNotification(d->Watch);
  d->Watch = INVALID_HANDLE_VALUE;
  if (d->FolderPath.empty()) return;
  d->Watch = FindFirstChangeNotification(d->FolderPath, false,
                                         FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                             FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SIZE |
                                             FILE_NOTIFY_CHANGE_LAST_WRITE);
}

// Shows the folder of the absolute list (taken over); false when it cannot
// be bound.
bool Navigate(TFileDlg* d, PIDLIST_ABSOLUTE pidl, bool notify) {
  if (pidl == nullptr) return false;
  ComPtr<IShellFolder> desk;
  SHGetDesktopFolder(desk.ReleaseAndGetAddressOf());
  ComPtr<IShellFolder> folder;
  // An empty list is the desktop itself and needs no binding.
  if (ILIsEmpty(pidl)) {
    folder = desk;
  } else if (FAILED(desk->BindToObject(pidl, nullptr, IID_IShellFolder,
                                       reinterpret_cast<void**>(folder.ReleaseAndGetAddressOf()))) ||
             !folder) {
    // A list that cannot be bound is freed here, since Navigate owns it either way.
    ILFree(pidl);
    return false;
  }
  // The old list is freed only after the new one has bound, so a failed navigation keeps the
  // current folder.
  ILFree(d->Folder);
  d->Folder = pidl;
  d->FolderObj = folder;
  String path;
  d->FolderPath = SHGetPathFromIDList(pidl, path) ? path : String();
  Refill(d);
  FillLookIn(d);
  // Up is off at the desktop and New folder off in a virtual folder.
  EnableWindow(Item(d, pshUpFolder), !ILIsEmpty(d->Folder));
  EnableWindow(Item(d, pshNewFolder), !d->FolderPath.empty());
  Watch(d);
  if (notify) Notify(d, CDN_FOLDERCHANGE);
  return true;
}

bool NavigatePath(TFileDlg* d, const String& path) { return Navigate(d, ParsePath(path), true); }

void OpenItem(TFileDlg* d, const TFileItem& item) {
  // A non-folder item in a file system folder is tried first as a link to a folder; otherwise its
  // ID is joined to the folder's and that new list goes to Navigate.
  if ((item.Attrs & SFGAO_FOLDER) == 0 && !d->FolderPath.empty()) {
    String target;
    bool dir = false;
    if (ResolveLink(JoinPath(d->FolderPath, item.Name), target, dir) && dir) {
      NavigatePath(d, target);
      return;
    }
  }
  Navigate(d, ILCombine(d->Folder, item.Pidl), true);
}

void Up(TFileDlg* d) {
  // Nothing at the desktop; the parent is a shortened clone, which Navigate owns.
  if (ILIsEmpty(d->Folder)) return;
  PIDLIST_ABSOLUTE p = ILClone(d->Folder);
  ILRemoveLastID(p);
  Navigate(d, p, true);
}

void NewFolder(TFileDlg* d) {
  if (d->FolderPath.empty()) return;
  String name;
  // Tries "New Folder", then "New Folder (2)" up to "(999)": an existing name moves on, any other
  // mkdir error shows a message and stops, and with every name taken nothing happens.
  for (int32_t n = 1; n < 1000; ++n) {
    name = n == 1 ? String("New Folder") : "New Folder (" + std::to_string(n) + ")";
    if (::mkdir(JoinPath(d->FolderPath, name).c_str(), 0777) == 0) break;
    if (errno != EEXIST) {
      PlainMessageBox(d->Dlg, "The folder cannot be made here.", GetWindowTextString(d->Dlg),
                      MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    name.clear();
  }
  if (name.empty()) return;
  // The new folder is listed, selected and put into label editing, whose end renames it through
  // LVN_ENDLABELEDIT.
  Refill(d, {name});
  HWND list = Item(d, lst1);
  const int32_t row = int32_t(SendMessage(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
  if (row >= 0) {
    SetFocus(list);
    SendMessage(list, LVM_EDITLABEL, WPARAM(row), 0);
  }
}

}  // namespace filedlg
