/*
 * Formats byte counts, shows a properties window for one or more paths, and attaches a path
 * auto-complete list to edit controls. ShowShellProperties reads each path with
 * SHGetPropertiesInfo, turns the results into label/value rows with ShellPropertiesRows, and
 * builds a modal dialog template of label and read-only value pairs that PropertiesProc also hands
 * to SetDialogInfo. AttachAutoComplete puts a TAutoComplete in front of an edit's window
 * procedure: for a framework control through its WindowProc, otherwise through GWL_WNDPROC. Each
 * edit is recorded in FrameworkEdits or NativeEdits, and each popup list in Popups. TAutoComplete
 * watches text-changing messages, fills a non-activating topmost ListBox under the edit with
 * candidates, and takes the arrow, Return, Tab and Escape keys while that list is shown.
 * InstallShellDialogs plugs both features into ShellUI().
 */
#include "platform/vcl/dialogs_shell.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <memory>

#include "platform/rtl/dates.h"
#include "platform/rtl/files.h"
#include "platform/rtl/strings.h"
#include "platform/shellapi/xdgdirs.h"
#include "platform/gui/colorscheme.h"
#include "platform/vcl/controls.h"
#include "platform/gui/win_paint.h"
#include "platform/vcl/dialogs_common.h"
#include "platform/vcl/dialogs_manager.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/messages.h"
#include "platform/vcl/stdctrls_native.h"

// ================================================================================
// Sizes
// ================================================================================

String FormatThousands(int64_t Value) {
  const bool negative = Value < 0;
  // The magnitude is computed in unsigned arithmetic, so the smallest int64_t value also gets its
  // digits even though its negation does not fit in int64_t.
  uint64_t v = negative ? uint64_t(0) - uint64_t(Value) : uint64_t(Value);
  String digits = std::to_string(v);
  String out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before digit i when the number of digits from i to the end is a multiple of 3.
    // For "1234567" (7 digits) that is before i=1 (6 left) and i=4 (3 left), giving "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

String FormatSizeBytesKB(int64_t Bytes) {
  // Rounds up to whole kilobytes, and zero or negative sizes show 0 KB. For example, 1024 gives
  // 1023/1024+1 = 1 and 1025 gives 1024/1024+1 = 2.
  const int64_t kb = Bytes <= 0 ? 0 : (Bytes - 1) / 1024 + 1;
  // Only exactly 1 takes the singular "byte"; 0 reads "0 bytes".
  return FormatThousands(kb) + " KB (" + FormatThousands(Bytes) + (Bytes == 1 ? " byte)" : " bytes)");
}

// ================================================================================
// The properties window
// ================================================================================

namespace {

// Only n == 1 takes the singular form, so 0 gives "0 items".
String Plural(int64_t n, const char* one, const char* many) { return FormatThousands(n) + " " + (n == 1 ? one : many); }

}  // namespace

// Returns no rows for no items. One item gets detail rows. Several items get a summary: counts,
// total size, and a location only when every item shares the first item's Location.
std::vector<std::pair<String, String>> ShellPropertiesRows(const std::vector<TShellPropertiesInfo>& Items) {
  std::vector<std::pair<String, String>> rows;
  if (Items.empty()) return rows;
  if (Items.size() == 1) {
    const TShellPropertiesInfo& i = Items[0];
    rows.emplace_back("Name:", i.Name);
    rows.emplace_back("Type:", i.TypeName);
    rows.emplace_back("Location:", DisplayText(i.Location));
    // A folder shows how many entries it holds instead of a size.
    if (i.IsFolder)
      rows.emplace_back("Contains:", Plural(i.EntryCount, "item", "items"));
    else
      rows.emplace_back("Size:", FormatSizeBytesKB(i.Size));
    rows.emplace_back("Modified:", FormatDateTime("yyyy-mm-dd hh:nn:ss", i.Modified));
    rows.emplace_back("Permissions:", i.ModeString);
    rows.emplace_back("Owner:", i.Owner);
    // The row appears only when the mode string starts with 'l', the ls-style mark of a symbolic
    // link.
    if (!i.ModeString.empty() && i.ModeString[0] == 'l') rows.emplace_back("Link target:", DisplayText(i.LinkTarget));
    return rows;
  }
  int64_t files = 0, folders = 0, total = 0;
  bool oneFolder = true;
  for (const TShellPropertiesInfo& i : Items) {
    if (i.IsFolder)
      ++folders;
    else
      ++files;
    // Every item's Size is added, folders included. For example, 1,234,567 + 2,048 = 1,236,615
    // bytes gives (1,236,614)/1024+1 = 1,208 KB.
    total += i.Size;
    // This stays true only while each item's Location equals the first item's.
    oneFolder = oneFolder && i.Location == Items[0].Location;
  }
  String count = FormatThousands(int64_t(Items.size())) + " (" + Plural(files, "file", "files") + ", " +
                 Plural(folders, "folder", "folders") + ")";
  rows.emplace_back("Items:", count);
  rows.emplace_back("Size:", FormatSizeBytesKB(total));
  if (oneFolder) rows.emplace_back("Location:", DisplayText(Items[0].Location));
  return rows;
}

namespace {

// All labels share this one id. Values get consecutive ids from kPropFirstValueId in row order, so
// row i's value can be found with GetDlgItem(kPropFirstValueId + i).
inline constexpr int32_t kPropLabelId = 0xFFFF;
inline constexpr int32_t kPropFirstValueId = 1000;

// Passed by address as the dialog's init parameter. It lives on ShowShellProperties' stack for the
// whole modal run.
struct TPropertiesRun {
  String Caption;
  std::vector<std::pair<String, String>> Rows;
};

intptr_t PropertiesProc(HWND h, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // lParam is the TPropertiesRun passed to DialogBoxIndirectParam. Its rows are also given to
    // SetDialogInfo as one "label value" line each.
    case WM_INITDIALOG: {
      const auto* run = reinterpret_cast<const TPropertiesRun*>(lParam);
      TDialogInfo info;
      info.Kind = TDialogKind::dkProperties;
      info.Caption = run->Caption;
      for (const auto& [label, value] : run->Rows) info.Text += label + " " + value + "\n";
      info.Buttons = {"OK"};
      SetDialogInfo(h, info);
      return 1;
    }
    case WM_COMMAND:
      // OK and Cancel (which Escape sends) both end the dialog with IDOK, so the caller sees the
      // same result either way.
      if (HIWORD(wParam) == BN_CLICKED && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(h, IDOK);
        return 1;
      }
      return 0;
    default: return 0;
  }
}

}  // namespace

// Returns E_INVALIDARG for no paths. It stops at the first path whose information cannot be read,
// before any window is made.
HRESULT ShowShellProperties(HWND Owner, const std::vector<String>& Paths) {
  if (Paths.empty()) return E_INVALIDARG;
  std::vector<TShellPropertiesInfo> items(Paths.size());
  for (size_t i = 0; i < Paths.size(); ++i)
    if (!SHGetPropertiesInfo(Paths[i], items[i])) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  TPropertiesRun run;
  run.Caption = items.size() == 1 ? items[0].Name + " Properties" : String("Properties");
  run.Rows = ShellPropertiesRows(items);

  // Dialog units: a label column and a value column, OK below.
  constexpr int32_t kMargin = 7, kLabelW = 50, kValueW = 190, kRowH = 12, kButtonW = 50, kButtonH = 14;
  TDialogTemplate t;
  t.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;  // on the owner's monitor
  t.Title = run.Caption;
  // The width is one label column, a 4-unit gap and one value column between margins: 7*2+50+4+190
  // = 258 dialog units.
  t.CX = kMargin * 2 + kLabelW + 4 + kValueW;
  int32_t y = kMargin;
  // Each row's label and value share the same y, and rows sit 12 dialog units apart.
  for (size_t i = 0; i < run.Rows.size(); ++i, y += kRowH) {
    t.Items.push_back(TDialogItemTemplate{"Static", kPropLabelId, run.Rows[i].first,
                                          WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, kMargin, y, kLabelW, 9});
    // Read-only edits: a value can be selected and copied.
    t.Items.push_back(TDialogItemTemplate{"Edit", kPropFirstValueId + int32_t(i), run.Rows[i].second,
                                          WS_CHILD | WS_VISIBLE | ES_READONLY | ES_AUTOHSCROLL, 0,
                                          kMargin + kLabelW + 4, y, kValueW, 10});
  }
  y += 6;
  t.Items.push_back(TDialogItemTemplate{"Button", IDOK, "OK",
                                        WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0,
                                        t.CX - kMargin - kButtonW, y, kButtonW, kButtonH});
  // For the 7 rows of a single file, y runs 7 → 91 after the loop, then 97 after the gap, so CY =
  // 97+14+7 = 118.
  t.CY = y + kButtonH + kMargin;
  // The top-level window containing Owner owns the modal dialog, so that whole window is disabled
  // while the dialog runs.
  HWND owner = Owner != nullptr ? GetAncestor(Owner, GA_ROOT) : nullptr;
  const intptr_t r = DialogBoxIndirectParam(nullptr, t, owner, PropertiesProc, reinterpret_cast<LPARAM>(&run));
  // A negative result means the dialog could not run. Any button gives S_OK.
  return r < 0 ? E_FAIL : S_OK;
}

// ================================================================================
// The auto-complete popup
// ================================================================================

namespace {

// The popup's height is capped at this many rows; further candidates scroll.
inline constexpr int32_t kPopupRows = 8;

// Sits in front of one edit's window procedure: Next passes messages on and Edit yields the edit's
// handle (nullptr for a framework control without one). It owns the popup ListBox, whose rows
// match FNames index for index.
class TAutoComplete {
 public:
  uint32_t Flags = 0;
  // The next procedure of the edit (its own, or what was there before).
  std::function<LRESULT(uint32_t, WPARAM, LPARAM)> Next;
  std::function<HWND()> Edit;

  ~TAutoComplete() { DestroyPopup(); }

  LRESULT Handle(uint32_t msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
      // For WM_GETDLGCODE, wParam is the virtual key and lParam points to the message being
      // checked. A non-zero lParam means a specific key is being asked about.
      case WM_GETDLGCODE: {
        LRESULT r = Next(msg, wParam, lParam);
        // Return or Tab with no candidate chosen is the dialog's (its default
        // button opens what was typed; Tab moves on): the list goes and
        // leaves the key.
        if (Shown() && lParam != 0 && LeavesKey(uint32_t(wParam))) {
          Hide();
          return r;
        }
        // While the list is shown, the edit claims all keys and arrows, and claims Tab only when a
        // row is chosen, so Tab with nothing chosen still moves the focus.
        if (Shown()) r |= DLGC_WANTALLKEYS | DLGC_WANTARROWS | (Chosen() >= 0 ? DLGC_WANTTAB : 0);
        return r;
      }
      case CM_WANTSPECIALKEY:
        // A form moves on by Tab when nothing is chosen; Return still goes
        // to the edit, whose own handler opens what was typed.
        if (Shown() && IsPopupKey(uint32_t(wParam)) && !(wParam == VK_TAB && Chosen() < 0)) return 1;
        return Next(msg, wParam, lParam);
      case WM_KEYDOWN:
        // This is checked before IsPopupKey because Return and Tab are popup keys too. With no row
        // chosen they hide the list and go on to the edit.
        if (Shown() && LeavesKey(uint32_t(wParam))) {
          Hide();
          return Next(msg, wParam, lParam);
        }
        // Popup keys are consumed here and never reach the edit while the list is shown.
        if (Shown() && IsPopupKey(uint32_t(wParam))) {
          PopupKey(uint32_t(wParam));
          return 0;
        }
        return WatchText(msg, wParam, lParam);
      case WM_CHAR:
        // PopupKey sets this flag, so the WM_CHAR that follows a consumed Return, Tab or Escape
        // keydown is dropped. Any other character only clears the flag and passes on.
        if (FSwallowChar) {
          FSwallowChar = false;
          if (wParam == '\r' || wParam == '\t' || wParam == 0x1B) return 0;
        }
        return WatchText(msg, wParam, lParam);
      case WM_PASTE:
      case WM_CUT:
      case WM_CLEAR:
      case WM_UNDO: return WatchText(msg, wParam, lParam);
      // Losing the focus hides the list; the list window itself is kept for reuse.
      case WM_KILLFOCUS: Hide(); return Next(msg, wParam, lParam);
      case CM_CANCELMODE:
        // A press on another control of the form, one that takes no focus
        // (a panel, a label) included.
        if (!IsEditItself(reinterpret_cast<TControl*>(lParam))) Hide();
        return Next(msg, wParam, lParam);
      // The list window is destroyed together with its edit, before the edit's own procedure sees
      // WM_DESTROY.
      case WM_DESTROY: DestroyPopup(); return Next(msg, wParam, lParam);
      default: return Next(msg, wParam, lParam);
    }
  }

  // A list that exists but is hidden counts as not shown.
  bool Shown() const { return FPopup != nullptr && IsWindowVisible(FPopup); }
  bool IsEditItself(TControl* Sender) const {
    auto* w = dynamic_cast<TWinControl*>(Sender);
    return w != nullptr && w->HandleAllocated() && w->Handle() == Edit();
  }
  // LB_GETCURSEL returns a negative value (LB_ERR) when no row is chosen.
  int32_t Chosen() const { return int32_t(SendMessage(FPopup, LB_GETCURSEL, 0, 0)); }
  // Keys the shown list leaves to the edit and its window: Return and Tab
  // with no candidate chosen.
  bool LeavesKey(uint32_t vk) const { return (vk == VK_RETURN || vk == VK_TAB) && Chosen() < 0; }
  HWND Popup() const { return Shown() ? FPopup : nullptr; }
  // Also called from the destructor, so it returns early when there is no list.
  void DestroyPopup() {
    if (FPopup == nullptr) return;
    // The list's own procedure must see its destruction to free its items.
    if (IsWindow(FPopup)) DestroyWindow(FPopup);
    // Erasing the handle makes PopupProc stop routing that handle to this object.
    Popups().erase(FPopup);
    FPopup = nullptr;
  }

  // Clicking an item chooses it; the popup never takes the focus.
  static LRESULT PopupProc(HWND h, uint32_t msg, WPARAM wParam, LPARAM lParam) {
    auto it = Popups().find(h);
    if (it == Popups().end()) return DefWindowProc(h, msg, wParam, lParam);
    TAutoComplete* self = it->second;
    // Refusing activation keeps the focus and caret in the edit while the list is clicked.
    if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
    if (msg == WM_LBUTTONDOWN) {
      // The original ListBox procedure answers LB_ITEMFROMPOINT. A non-zero high word means the
      // point lies outside every item.
      const LRESULT hit = CallWindowProc(self->FListProc, h, LB_ITEMFROMPOINT, 0, lParam);
      if (HIWORD(uintptr_t(hit)) == 0) self->Choose(int32_t(LOWORD(uintptr_t(hit))));
      // The press is consumed whether or not it hit an item, so the ListBox never starts its own
      // selection or capture.
      return 0;
    }
    return CallWindowProc(self->FListProc, h, msg, wParam, lParam);
  }

 private:
  // Maps each popup window to its TAutoComplete; entries are added in Show and removed in
  // DestroyPopup.
  static std::map<HWND, TAutoComplete*>& Popups() {
    static auto* popups = new std::map<HWND, TAutoComplete*>;  // never torn down at exit
    return *popups;
  }

  static bool IsPopupKey(uint32_t vk) {
    return vk == VK_UP || vk == VK_DOWN || vk == VK_RETURN || vk == VK_TAB || vk == VK_ESCAPE;
  }

  String Text() const {
    HWND e = Edit();
    const int32_t n = GetWindowTextLength(e);
    // The buffer holds the terminator, then is cut to the count actually copied. A failed or
    // negative count leaves an empty string.
    String s(size_t(std::max(n, 0)) + 1, '\0');
    s.resize(size_t(std::max(GetWindowText(e, s.data(), n + 1), 0)));
    return s;
  }

  // Passes a message that may change the text on; a change shows the
  // candidates for the new text.
  LRESULT WatchText(uint32_t msg, WPARAM wParam, LPARAM lParam) {
    // Only a real change of text calls Update, so caret moves and selection keys do not reopen or
    // refill the list.
    const String before = Text();
    const LRESULT r = Next(msg, wParam, lParam);
    // The edit may be gone after Next (for example, a key that closed its dialog), so the text is
    // only read again while it exists.
    if (IsWindow(Edit())) {
      const String after = Text();
      if (after != before) Update(after);
    }
    return r;
  }

  void PopupKey(uint32_t vk) {
    const int32_t count = int32_t(FNames.size());
    const int32_t sel = int32_t(SendMessage(FPopup, LB_GETCURSEL, 0, 0));
    switch (vk) {
      // Down from no choice (-1) picks row 0 and stops at the last row. For example, with 2 rows,
      // row 1 stays 1.
      case VK_DOWN: SendMessage(FPopup, LB_SETCURSEL, WPARAM(sel + 1 < count ? sel + 1 : count - 1), 0); break;
      // Up from row 0 or from no choice stays on row 0.
      case VK_UP: SendMessage(FPopup, LB_SETCURSEL, WPARAM(sel > 0 ? sel - 1 : 0), 0); break;
      case VK_RETURN:
      case VK_TAB:
        // Set before Choose or Hide so the matching WM_CHAR is eaten even if the list is gone by
        // then.
        FSwallowChar = true;
        if (sel >= 0)
          Choose(sel);
        else
          Hide();
        break;
      // Escape: hides without touching the text.
      default:
        FSwallowChar = true;
        Hide();
        break;
    }
  }

  // Replaces what follows the last '/' with the chosen name and keeps the rest as typed. For
  // example, "~/Pic" with "Pictures/" gives "~/Pictures/". Text with no '/' is replaced whole.
  void Choose(int32_t index) {
    if (index < 0 || size_t(index) >= FNames.size()) return;
    // Ignores indexes outside FNames, such as a click result past the end.
    const String name = FNames[size_t(index)];
    Hide();
    const String text = Text();
    const size_t slash = text.rfind('/');
    const String done = (slash == String::npos ? String() : text.substr(0, slash + 1)) + name;
    HWND e = Edit();
    // This reaches the edit as WM_SETTEXT, which Handle passes straight to Next rather than
    // through WatchText, so completing does not open the list again.
    SetWindowText(e, done.c_str());
    // Puts the caret at the end with nothing selected.
    SendMessage(e, EM_SETSEL, WPARAM(done.size()), LPARAM(done.size()));
  }

  void Update(const String& typed) {
    // A later AttachAutoComplete may set this flag on an existing attachment; each text change
    // then just hides the list.
    if (Flags & SHACF_AUTOSUGGEST_FORCE_OFF) {  // turned off by a later attach
      Hide();
      return;
    }
    String path = typed;
    // Only "~" alone or "~/…" is expanded; "~name" stays as typed and then gets no candidates as a
    // relative path.
    if (!path.empty() && path[0] == '~' && (path.size() == 1 || path[1] == '/')) {
      String home = XdgDirs()->Home;
      while (home.size() > 1 && home.back() == '/') home.pop_back();
      // Trailing slashes of the home folder are dropped (a bare "/" is kept), so a home of "/h/"
      // and "~/Pic" give "/h/Pic".
      path = home + path.substr(1);
    }
    FNames.clear();
    if (path.empty() || path[0] != '/') {  // only absolute paths have candidates
      Hide();
      return;
    }
    // With the folders-only flag every candidate counts as a folder without a stat call.
    const bool foldersOnly = (Flags & SHACF_FILESYS_DIRS) != 0;
    for (const String& c : AutoCompleteCandidates(path, foldersOnly)) {
      struct stat st;
      // stat follows symbolic links, so a link to a folder also gets a trailing '/'.
      const bool folder = foldersOnly || (::stat(c.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
      FNames.push_back(ExtractFileName(c) + (folder ? "/" : ""));
    }
    if (FNames.empty()) {
      Hide();
      return;
    }
    Show();
  }

  // Creates the ListBox on first use, or again if its window was destroyed; a stale handle is
  // dropped from Popups first. The list is owned by the edit's top-level window.
  void Show() {
    HWND e = Edit();
    const bool shown = Shown();
    if (FPopup == nullptr || !IsWindow(FPopup)) {
      // Erasing a null key is harmless when no list existed yet.
      Popups().erase(FPopup);
      RegisterStdControlClasses();
      FPopup = CreateWindowEx(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, "ListBox", "",
                              WS_POPUP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 0, 0, 10, 10,
                              GetAncestor(e, GA_ROOT), nullptr, nullptr, nullptr);
      if (FPopup == nullptr) return;
      SendMessage(FPopup, WM_SETFONT, WPARAM(SendMessage(e, WM_GETFONT, 0, 0)), 0);
      // Keeps the ListBox's own procedure so PopupProc can pass everything else on, including
      // destruction, which frees the list's items.
      FListProc = reinterpret_cast<WNDPROC>(GetWindowLong(FPopup, GWL_WNDPROC));
      SetWindowLong(FPopup, GWL_WNDPROC, reinterpret_cast<intptr_t>(&PopupProc));
      Popups()[FPopup] = this;
    }
    // Redrawing is off while the rows are refilled, and is turned back on before the list is
    // placed.
    SendMessage(FPopup, WM_SETREDRAW, 0, 0);
    SendMessage(FPopup, LB_RESETCONTENT, 0, 0);
    for (const String& n : FNames) {
      const String shown = DisplayText(n);
      SendMessage(FPopup, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    }
    // No row starts chosen, so Return and Tab belong to the dialog until an arrow key picks a row.
    SendMessage(FPopup, LB_SETCURSEL, WPARAM(-1), 0);
    SendMessage(FPopup, WM_SETREDRAW, 1, 0);
    TRect er;
    GetWindowRect(e, &er);
    // The item height is at least 1. The height is the visible rows plus the frame. For example, 3
    // rows of 15 pixels with a frame 2 pixels taller than the client area give 47.
    const int32_t itemH = std::max<int32_t>(int32_t(SendMessage(FPopup, LB_GETITEMHEIGHT, 0, 0)), 1);
    const int32_t rows = std::min<int32_t>(int32_t(FNames.size()), kPopupRows);
    TRect wr, cr;
    GetWindowRect(FPopup, &wr);
    GetClientRect(FPopup, &cr);
    const int32_t h = rows * itemH + (wr.Height() - cr.Height());
    // Colours are taken only when the list goes from hidden to shown, not on each refill.
    if (!shown) TakeColours(e);
    // Placed flush under the edit, with the same left edge and width, shown without activation.
    SetWindowPos(FPopup, HWND_TOPMOST, er.Left, er.Bottom, er.Width(), h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(FPopup, nullptr, true);
  }

  void Hide() {
    if (Shown()) ShowWindow(FPopup, SW_HIDE);
  }

  // The list takes the colours the window it opens over gives its dialogs
  // (a skinned window's skin), asked each time it shows.
  void TakeColours(HWND e) {
    TCommonDialogDress dress;
    dress.FrameWanted = false;
    // Without an owner's dress, a null scheme is passed.
    SetWindowColorScheme(FPopup, DressLikeOwner(e, dress) ? &dress.Scheme : nullptr);
  }

  HWND FPopup = nullptr;
  // The ListBox's original procedure, saved before PopupProc replaced it.
  WNDPROC FListProc = nullptr;
  // Candidate names as completed into the edit, with a trailing '/' for folders; row i of the list
  // shows DisplayText of entry i.
  std::vector<String> FNames;
  // Set when a consumed key's following WM_CHAR must be dropped.
  bool FSwallowChar = false;
};

// Edits subclassed through GWL_WNDPROC, with their earlier procedures.
struct TNativeAttachment {
  // The edit's procedure before NativeEditProc replaced it; it is restored at WM_NCDESTROY.
  WNDPROC Old = nullptr;
  std::shared_ptr<TAutoComplete> Popup;  // shared: a handler may destroy the edit meanwhile
};
// Keyed by edit handle; an entry lives from AttachAutoComplete until the edit's WM_NCDESTROY.
std::map<HWND, TNativeAttachment>& NativeEdits() {
  static auto* edits = new std::map<HWND, TNativeAttachment>;  // never torn down at exit
  return *edits;
}
// Framework edits: the control (gone once freed) and its popup.
struct TFrameworkAttachment {
  // Reads as null once the control is freed, which is how stale entries are found.
  TComponentRef<TWinControl> Control;
  std::unique_ptr<TAutoComplete> Popup;
};
// Each access first drops entries whose control has been freed, which also destroys their
// TAutoComplete and its list.
std::vector<TFrameworkAttachment>& FrameworkEdits() {
  static auto& edits = *new std::vector<TFrameworkAttachment>;  // never torn down at exit
  std::erase_if(edits, [](const TFrameworkAttachment& a) { return a.Control.Get() == nullptr; });
  return edits;
}
TFrameworkAttachment* FindFramework(TWinControl* control) {
  for (TFrameworkAttachment& a : FrameworkEdits())
    if (a.Control.Get() == control) return &a;
  return nullptr;
}

// Edits not in NativeEdits fall back to DefWindowProc.
LRESULT NativeEditProc(HWND h, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  auto it = NativeEdits().find(h);
  if (it == NativeEdits().end()) return DefWindowProc(h, msg, wParam, lParam);
  // WM_NCDESTROY: the entry is erased and the old procedure restored before that procedure handles
  // the message, so nothing of this hook runs after the window is gone.
  if (msg == WM_NCDESTROY) {
    const WNDPROC old = it->second.Old;
    NativeEdits().erase(it);
    SetWindowLong(h, GWL_WNDPROC, reinterpret_cast<intptr_t>(old));
    return CallWindowProc(old, h, msg, wParam, lParam);
  }
  // The copy keeps the object alive for the whole call even if the entry is erased while it runs.
  const std::shared_ptr<TAutoComplete> popup = it->second.Popup;
  return popup->Handle(msg, wParam, lParam);
}

}  // namespace

// Fails on a null or dead window. A framework control found by FindControl takes precedence over
// subclassing. A repeated attach only replaces Flags, and a first attach with the force-off flag
// does nothing.
HRESULT AttachAutoComplete(HWND Edit, uint32_t Flags) {
  if (Edit == nullptr || !IsWindow(Edit)) return E_INVALIDARG;
  if (TWinControl* control = FindControl(Edit)) {
    if (TFrameworkAttachment* a = FindFramework(control)) {
      a->Popup->Flags = Flags;
      return S_OK;
    }
    if (Flags & SHACF_AUTOSUGGEST_FORCE_OFF) return S_OK;
    auto popup = std::make_unique<TAutoComplete>();
    popup->Flags = Flags;
    // The control's current WindowProc becomes Next, and the control's WindowProc then calls the
    // TAutoComplete, owned by its FrameworkEdits entry, through a raw pointer.
    TWndMethod previous = control->WindowProc;
    popup->Next = [previous](uint32_t msg, WPARAM w, LPARAM l) {
      TMessage m{msg, w, l, 0};
      previous(m);
      return m.Result;
    };
    // Gives nullptr while the control has no window handle.
    popup->Edit = [control] { return control->HandleAllocated() ? control->Handle() : nullptr; };
    TAutoComplete* raw = popup.get();
    FrameworkEdits().push_back(TFrameworkAttachment{TComponentRef<TWinControl>(control), std::move(popup)});
    control->WindowProc = [raw](TMessage& m) { m.Result = raw->Handle(m.Msg, m.WParam, m.LParam); };
    return S_OK;
  }
  auto& edits = NativeEdits();
  if (auto it = edits.find(Edit); it != edits.end()) {
    it->second.Popup->Flags = Flags;
    return S_OK;
  }
  if (Flags & SHACF_AUTOSUGGEST_FORCE_OFF) return S_OK;
  // The native path: the entry is created here, then filled in before the edit's procedure is
  // replaced.
  TNativeAttachment& a = edits[Edit];
  a.Old = reinterpret_cast<WNDPROC>(GetWindowLong(Edit, GWL_WNDPROC));
  a.Popup = std::make_shared<TAutoComplete>();
  a.Popup->Flags = Flags;
  const WNDPROC old = a.Old;
  // Next calls the saved procedure with the edit's handle, so the edit keeps its own behaviour
  // behind the hook.
  a.Popup->Next = [Edit, old](uint32_t msg, WPARAM w, LPARAM l) { return CallWindowProc(old, Edit, msg, w, l); };
  a.Popup->Edit = [Edit] { return Edit; };
  SetWindowLong(Edit, GWL_WNDPROC, reinterpret_cast<intptr_t>(&NativeEditProc));
  return S_OK;
}

// Returns the list only while it is shown, so a null result also means the list is hidden. Native
// attachments are checked first.
HWND AutoCompletePopup(HWND Edit) {
  if (auto it = NativeEdits().find(Edit); it != NativeEdits().end()) return it->second.Popup->Popup();
  if (TWinControl* control = FindControl(Edit))
    if (TFrameworkAttachment* a = FindFramework(control)) return a->Popup->Popup();
  return nullptr;
}

// After this, ShellUI's properties and auto-complete entries go to this file's functions.
void InstallShellDialogs() {
  TShellUI& ui = ShellUI();
  ui.ShowProperties = [](HWND Owner, const std::vector<String>& Paths) { return ShowShellProperties(Owner, Paths); };
  ui.AutoComplete = [](HWND Edit, uint32_t Flags) { return AttachAutoComplete(Edit, Flags); };
}
