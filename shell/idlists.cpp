/*
 * Keeps one process-wide record of shell objects and builds the shell helpers on it. The first
 * call to ShellObjects starts OLE, takes the shell allocator and desktop folder, reads the
 * platform version and registers their release at exit. The item-ID list routines allocate through
 * that allocator and resolve paths and special folders against that desktop folder; most of them
 * answer null, zero or an empty string for a null list instead of failing. Two tables map folder
 * ordinals to CSIDL values and give the default details columns. The path and file helpers beside
 * them use the record only for auto-complete.
 */
#include "shell/idlists.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/rtl/files.h"
#include "platform/rtl/version.h"
#include "platform/rtl/winerror.h"
#include "platform/shellapi/shellui.h"
#include "platform/shellapi/shellvolumes.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/dialogs_msgbox.h"
#include "platform/vcl/forms.h"

// By ordinal of TZavShellFolder.
const int32_t ZavShellFolderCSIDL[ZavShellFolderCount] = {
    CSIDL_DRIVES,
    CSIDL_BITBUCKET,
    CSIDL_CONTROLS,
    CSIDL_DESKTOP,
    CSIDL_DESKTOPDIRECTORY,
    CSIDL_DRIVES,
    CSIDL_FONTS,
    CSIDL_NETHOOD,
    CSIDL_NETWORK,
    CSIDL_PERSONAL,
    CSIDL_PRINTERS,
    CSIDL_PROGRAMS,
    CSIDL_RECENT,
    CSIDL_SENDTO,
    CSIDL_STARTMENU,
    CSIDL_STARTUP,
    CSIDL_TEMPLATES,
    CSIDL_FAVORITES,
    CSIDL_COMMON_STARTMENU,
    CSIDL_COMMON_STARTUP,
    CSIDL_COMMON_DESKTOPDIRECTORY,
    CSIDL_APPDATA,
    CSIDL_PRINTHOOD,
    CSIDL_COMMON_FAVORITES,
    CSIDL_INTERNET_CACHE,
    CSIDL_COOKIES,
    CSIDL_HISTORY,
    CSIDL_COMMON_PROGRAMS,
    CSIDL_ALTSTARTUP,
    CSIDL_COMMON_APPDATA,
    CSIDL_COMMON_DOCUMENTS,
    CSIDL_INTERNET,
    CSIDL_LOCAL_APPDATA,
    CSIDL_MYPICTURES,
    CSIDL_PROGRAM_FILES,
    CSIDL_SYSTEM,
    CSIDL_PROGRAM_FILES_COMMON,
};

// Caption, alignment and width in pixels for each default column, in display order.
const TZavDetailsColumn DefaultDetailsColumns[DefaultDetailsColumnCount] = {
    {"Name", TAlignment::taLeftJustify, 150},
    {"Size", TAlignment::taRightJustify, 60},
    {"Type", TAlignment::taLeftJustify, 120},
    {"Changed", TAlignment::taLeftJustify, 100},
};

// ---- Start-up and close-down ------------------------------------------------------------------

namespace {

// Guards StartUp so that concurrent first callers of ShellObjects all wait for one initialisation
// and then get the same record.
std::once_flag gStartOnce;
// Set only at the end of StartUp, so it points at the static record once call_once has returned.
TShellObjects* gObjects = nullptr;
// A 16-bit zero read as an item count ends a list at once, so EmptyIDList is a list of no items
// whose size is 2, the terminator alone.
const uint16_t kEmptyIDList = 0;

// Releases the shell objects at exit; the record stays, so code that runs
// later finds no folder instead of a dangling one.
void CloseDown() {
  // Runs after main through atexit; clearing the interfaces here rather than in the static
  // record's destructor releases them before OleUninitialize.
  gObjects->AutoComplete = nullptr;
  gObjects->DesktopFolder.Reset();
  gObjects->Allocator.Reset();
  OleUninitialize();
}

void ReadPlatformVersion(TShellObjects& o) {
  OSVERSIONINFO info{};
  info.dwOSVersionInfoSize = sizeof info;
  // On failure the fields keep their defaults.
  if (!GetVersionEx(info)) return;
  o.MajorVersion = int32_t(info.dwMajorVersion);
  o.NTFamily = info.dwPlatformId == VER_PLATFORM_WIN32_NT;
  // The old shell is major version 4 with a minor version below 11: 4.0 counts as old, 4.11 does
  // not.
  o.OldShell = info.dwMajorVersion == 4 && info.dwMinorVersion < 11;
}

void StartUp() {
  OleInitialize(nullptr);
  static TShellObjects objects;
  // Both interfaces are requested even if one fails, and the record is still published below, so
  // callers must expect a null Allocator or DesktopFolder.
  const bool haveMalloc = SUCCEEDED(SHGetMalloc(objects.Allocator.ReleaseAndGetAddressOf()));
  if (!haveMalloc || FAILED(SHGetDesktopFolder(objects.DesktopFolder.ReleaseAndGetAddressOf()))) {
    ShowMessage("Cannot find Shell!");
    if (Application) Application->Terminate();
  }
  objects.EmptyIDList = reinterpret_cast<LPCITEMIDLIST>(&kEmptyIDList);
  objects.AutoComplete = &SHAutoComplete;
  ReadPlatformVersion(objects);
  gObjects = &objects;
  std::atexit(CloseDown);
}

// Null when the desktop folder could not be obtained; every caller below checks for that.
IShellFolder* Desktop() { return ShellObjects().DesktopFolder.Get(); }

// Whether the list names the same object as the special folder's own list.
bool IsSpecialFolder(IShellFolder* desktop, LPCITEMIDLIST List, int32_t csidl) {
  PIDLIST_ABSOLUTE own = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &own))) return false;
  // CompareIDs carries its ordering in the HRESULT code, which CompareIDsResult extracts; zero
  // means both lists name the same object. The special folder's own list is freed before either
  // result is returned.
  const HRESULT hr = desktop->CompareIDs(0, own, List);
  ILFree(own);
  return SUCCEEDED(hr) && CompareIDsResult(hr) == 0;
}

}  // namespace

const TShellObjects& ShellObjects() {
  // Every public entry point goes through here, so the first one to run, on any thread, starts the
  // shell.
  std::call_once(gStartOnce, StartUp);
  return *gObjects;
}

// ---- Item-ID lists --------------------------------------------------------------------------------

LPITEMIDLIST AllocIDList(uint32_t Size) {
  // The block is zero-filled, so a request for 2 bytes already is a valid empty list. The result
  // is null when there is no allocator or the allocation fails.
  IMalloc* allocator = ShellObjects().Allocator.Get();
  void* block = allocator ? allocator->Alloc(Size) : nullptr;
  if (block) std::memset(block, 0, Size);
  return static_cast<LPITEMIDLIST>(block);
}

void FreeIDList(LPITEMIDLIST List) {
  if (List) ILFree(List);
}

uint32_t IDListSize(LPCITEMIDLIST List) { return List ? ILGetSize(List) : 0; }

LPITEMIDLIST CopyIDList(LPCITEMIDLIST List) { return List ? ILClone(List) : nullptr; }

LPITEMIDLIST ConcatIDLists(LPCITEMIDLIST First, LPCITEMIDLIST Second) { return ILCombine(First, Second); }

int32_t IDListCount(LPCITEMIDLIST List) {
  // A malformed list counts as empty: nothing past its bad count is read.
  return List ? std::max(ILCount(List), 0) : 0;
}

LPITEMIDLIST IDListItem(LPCITEMIDLIST List, int32_t Index) {
  // A malformed list counts as zero items, so this bound check also rejects it. For three items
  // and Index 1 the loop steps once and clones the second item alone as a one-item list.
  if (Index < 0 || Index >= IDListCount(List)) return nullptr;
  LPCITEMIDLIST item = List;
  for (int32_t i = 0; i < Index && item; ++i) item = ILGetNext(item);
  return item ? ILCloneFirst(item) : nullptr;
}

LPITEMIDLIST IDListFromPath(IShellFolder* Folder, const String& Name) {
  // Without a folder the name is parsed against the desktop and the list is absolute; with a
  // folder it is relative to that folder and must be joined to the folder's own list to name the
  // object fully. The caller owns the result.
  IShellFolder* folder = Folder ? Folder : Desktop();
  if (!folder) return nullptr;
  PIDLIST_RELATIVE list = nullptr;
  uint32_t eaten = 0;
  if (FAILED(folder->ParseDisplayName(nullptr, nullptr, Name, &eaten, &list, nullptr))) return nullptr;
  return list;
}

int32_t IDListSpecialFolder(LPCITEMIDLIST List) {
  IShellFolder* desktop = Desktop();
  if (!List || !desktop) return 0;
  // Ordinal 0 is the answer for no match, so its table entry is never tried; the search runs in
  // ordinal order and the first folder that matches wins.
  for (int32_t ordinal = 1; ordinal < ZavShellFolderCount; ++ordinal)
    if (IsSpecialFolder(desktop, List, ZavShellFolderCSIDL[ordinal])) return ordinal;
  return 0;
}

bool IDListInNetwork(LPCITEMIDLIST List) {
  IShellFolder* desktop = Desktop();
  if (!List || !desktop || IDListCount(List) == 0) return false;
  // Only the top-level item decides: the list lies in the network when its first item is the
  // network root itself.
  LPITEMIDLIST first = ILCloneFirst(List);
  const bool inNetwork = first && IsSpecialFolder(desktop, first, CSIDL_NETWORK);
  FreeIDList(first);
  return inNetwork;
}

bool IDListIsSpecialFolder(LPCITEMIDLIST List, int32_t CSIDL) {
  IShellFolder* desktop = Desktop();
  return List && desktop && IsSpecialFolder(desktop, List, CSIDL);
}

String PathFromIDList(LPCITEMIDLIST List) {
  IShellFolder* desktop = Desktop();
  if (!List || !desktop) return String();
  // Top-level objects without find data (the desktop, Computer, Trash) are
  // virtual: they have no path. Home has one.
  if (IDListCount(List) < 2 && !IsSpecialFolder(desktop, List, CSIDL_PERSONAL)) {
    WIN32_FIND_DATA data;
    // Lists of two or more items skip this check and go straight to path conversion.
    if (FAILED(SHGetDataFromIDList(desktop, List, SHGDFIL_FINDDATA, &data, int32_t(sizeof data)))) return String();
  }
  String path;
  return SHGetPathFromIDList(List, path) ? path : String();
}

String StrRetToString(LPCITEMIDLIST List, STRRET& StrRet) {
  String text;
  return SUCCEEDED(StrRetToStr(&StrRet, List, text)) ? text : String();
}

void FreeStrRet(STRRET& StrRet) {
  // Only a UTF-16 string is owned by the record; clearing the pointer makes a second call do
  // nothing.
  if (StrRet.uType != STRRET_WSTR || !StrRet.pOleStr) return;
  CoTaskMemFree(StrRet.pOleStr);
  StrRet.pOleStr = nullptr;
}

// Every name whole, the list read once.
std::unique_ptr<TStringList> DropHandleToList(HDROP Drop) {
  // A missing handle and a drop with no names both give null, so a list is returned only when it
  // holds at least one name.
  if (!Drop) return nullptr;
  const std::vector<String> names = DragQueryFiles(Drop);
  if (names.empty()) return nullptr;
  auto list = std::make_unique<TStringList>();
  for (const String& name : names) list->Add(name);
  return list;
}

// ---- Strings and files ----------------------------------------------------------------------------

String GetSystemErrorText(uint32_t ErrorCode) {
  String text;
  FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ErrorCode, 0, text);
  return text;
}

String AddBackslash(const String& Path) {
  // An empty path stays empty rather than becoming the root; "/data" gives "/data/", and "/data/"
  // is returned unchanged.
  if (Path.empty() || Path.back() == '/') return Path;
  return Path + "/";
}

bool IsDriveRoot(const String& Path) { return PathIsRoot(Path); }

namespace {

// The entry FindFirst finds for the path itself (not following a final link).
bool FindEntry(const String& Path, TSearchRec& Rec) {
  const bool found = !Path.empty() && FindFirst(Path, faAnyFile, Rec) == 0;
  // FindClose is called whether or not the search found anything.
  FindClose(Rec);
  return found;
}

}  // namespace

bool PathExists(const String& Path) {
  TSearchRec rec;
  // The root is tested first and counts as existing even though FindEntry gives it no entry.
  return IsDriveRoot(Path) || FindEntry(Path, rec);
}

int64_t FindFileSize(const String& Path) {
  TSearchRec rec;
  // -1 when there is no entry, which includes the root; a directory reports the size its entry
  // holds.
  return FindEntry(Path, rec) ? rec.Size : -1;
}

String RelativePath(const String& Base, const String& Path) {
  String base = Base;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base.empty() || Path.compare(0, base.size(), base) != 0) return String();
  String rest = Path.substr(base.size());
  // The shared run must end at a folder boundary: "/data" is no base of "/database".
  if (!rest.empty() && base.back() != '/') {
    if (rest.front() != '/') return String();
    rest.erase(0, 1);
  }
  // Path equal to the base, with or without a trailing slash, gives "."; with base "/" and path
  // "/etc/x" the rest is "etc/x" and needs no boundary check.
  return rest.empty() ? String(".") : rest;
}

bool EnableFolderAutoComplete(TWinControl* Edit) {
  const TShellObjects& o = ShellObjects();
  // Auto-complete needs the hook, the NT family and major version 5 or later; only an exact S_OK
  // counts as success.
  if (!Edit || !o.AutoComplete || !o.NTFamily || o.MajorVersion < 5) return false;
  return o.AutoComplete(Edit->Handle(), SHACF_FILESYS_DIRS | SHACF_AUTOSUGGEST_FORCE_ON | SHACF_AUTOAPPEND_FORCE_OFF) ==
         S_OK;
}
