/*
 * Keeps the browser's two positions: a bound folder (its item-ID list, its IShellFolder and its
 * path) and one current object given by a child list relative to that folder. Binding a folder
 * clears the current object, the enumerator and the details interfaces, and retargets the
 * directory watch. Changing the object drops the cached absolute list, find data and subfolder
 * answer, which are rebuilt lazily on the next query. Next walks the folder through the wildcard
 * filter by making each item the current object in turn, so any query made during a walk reads
 * that item. Free functions turn the system errors of a rename into sentences for the user.
 */
#include "shell/shellbrowser.h"

#include <vector>

#include "platform/rtl/dates.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/strings.h"
#include "platform/shellapi/shellapi.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/dialogs_msgbox.h"
#include "platform/vcl/forms.h"
#include "shell/shellbrowser_internal.h"

namespace {

// Upper-cased text as code points, so that "?" takes one character. A byte
// that is no part of a valid sequence stands for itself, apart from every
// code point.
std::vector<uint32_t> FoldedCodePoints(const String& Text) {
  // Upper-casing before splitting makes the comparison case-blind; the byte count is an upper
  // bound on the code points, since each takes at least one byte.
  const String s = AnsiUpperCase(Text);
  std::vector<uint32_t> out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const uint8_t lead = uint8_t(s[i]);
    // The lead byte gives the sequence length: 0xC3 has top three bits 110, so 2 bytes; a stray
    // continuation byte or 0xF8 and above gives 0, which marks the byte invalid.
    const size_t len = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    // Example: upper-cased "é" is C3 89; the lead keeps 0x03, then the loop adds 0x89 & 0x3F,
    // giving (0x03 << 6) | 0x09 = 0xC9.
    uint32_t cp = len == 1 ? lead : len == 2 ? lead & 0x1Fu : len == 3 ? lead & 0x0Fu : lead & 0x07u;
    bool valid = len > 0 && i + len <= s.size();
    for (size_t k = 1; valid && k < len; ++k) {
      const uint8_t next = uint8_t(s[i + k]);
      valid = (next & 0xC0) == 0x80;
      cp = (cp << 6) | (next & 0x3Fu);
    }
    // Values from 0x110000 up lie past the last code point, so an invalid byte never equals a real
    // character, yet two equal invalid bytes still match each other.
    out.push_back(valid ? cp : 0x110000u + lead);
    // After an invalid lead, only that one byte is consumed, so a following valid sequence is
    // still decoded.
    i += valid ? len : 1;
  }
  return out;
}

// Both folded to code points. Greedy: a mismatch goes back to the last "*"
// and lets it take one more character, so the walk is linear in practice
// and never exponential.
bool MatchFolded(const std::vector<uint32_t>& name, const std::vector<uint32_t>& pattern) {
  constexpr size_t kNone = size_t(-1);
  // star is the pattern index of the last "*" seen, starName the name index that "*" currently
  // absorbs up to.
  size_t n = 0, p = 0, star = kNone, starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      starName = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (star != kNone) {
      // Example: name "ab.txt", pattern "*.txt": "." fails against "a" and then "b", each time the
      // star takes one more character, until "." meets "." and the rest matches.
      p = star + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

int32_t SmallIconIndex(LPCITEMIDLIST List, uint32_t Flags) {
  SHFILEINFO info;
  // Flags adds variants such as the open-folder icon to the small system icon lookup.
  SHGetFileInfo(List, 0, &info, uint32_t(sizeof info), SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | Flags);
  return info.iIcon;
}

}  // namespace

// ---- Life ------------------------------------------------------------------------------------

TShellBrowser::TShellBrowser(TComponent* AOwner)
    : TComponent(AOwner), FMultiObjects(std::make_unique<TStringList>()), FFilterList(std::make_unique<TStringList>()) {
  // Until SetFilter is called, the single "*" lets every object through.
  FFilterList->Add("*");
  // Binds to Computer; a failure here propagates out of the constructor.
  SetFolder(String());
}

TShellBrowser::~TShellBrowser() {
  // The watch goes first: nothing of it may reach a browser half taken down.
  delete FDirMon;
  FreeIDList(FAbsoluteIDList);
  FreeIDList(FObjectIDList);
  FreeIDList(FFolderIDList);
}

void TShellBrowser::Loaded() {
  TComponent::Loaded();
  // Until loading ends, the owner may not have a window handle worth using.
  FWasLoaded = true;
}

HWND TShellBrowser::OwnerWindow() {
  // Only a windowed owner gives a handle; otherwise the application's window, or null when there
  // is no application object.
  if (FWasLoaded)
    if (auto* owner = dynamic_cast<TWinControl*>(Owner())) return owner->Handle();
  return Application ? Application->Handle() : nullptr;
}

// ---- Folder ------------------------------------------------------------------------------------

void TShellBrowser::SetFolder(const String& Path) {
  // An empty path is never skipped, because Computer and every other folder outside the file
  // system share the empty FFolder.
  if (!Path.empty() && Path == FFolder) return;
  LPITEMIDLIST list = nullptr;
  // The locations need no window (the browser may live on a worker thread).
  if (Path.empty())
    SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &list);
  else
    list = IDListFromPath(nullptr, Path);
  if (!list) throw EShellBrowserError("Cannot Find Folder: " + Path);
  // Owns the parsed list so it is freed after SetFolderIDList copies it, or when either call
  // throws.
  TOwnedIDList owned = Own(list);
  SetFolderIDList(list);
}

void TShellBrowser::SetFolderIDList(LPCITEMIDLIST List) {
  if (!List) {
    ClearDetails();
    FreeIDList(FFolderIDList);
    FFolderIDList = nullptr;
    return;
  }
  // Bind first: a failure leaves the browser exactly as it was.
  const TShellObjects& shell = ShellObjects();
  IShellFolder* desktop = shell.DesktopFolder.Get();
  ComPtr<IShellFolder> folder;
  // The desktop is recognised by comparing with the empty list; it is reused rather than bound to
  // itself.
  const HRESULT order = desktop->CompareIDs(0, List, shell.EmptyIDList);
  const bool isDesktop = SUCCEEDED(order) && CompareIDsResult(order) == 0;
  if (isDesktop) {
    folder = ComPtr<IShellFolder>(desktop);
  } else {
    void* bound = nullptr;
    if (FAILED(desktop->BindToObject(List, nullptr, IID_IShellFolder, &bound)) || !bound)
      throw EShellBrowserError("ShellBrowser.SetFolderIDList: Desktop.BindToObject: Could not get Folder");
    folder = ComPtr<IShellFolder>::Adopt(static_cast<IShellFolder*>(bound));
  }
  // The desktop stores a copy of the shared empty list, not the caller's, so later lists build on
  // the canonical root.
  LPITEMIDLIST copy = CopyIDList(isDesktop ? shell.EmptyIDList : List);
  String path;
  // A folder outside the file system yields no path, so FFolder becomes empty.
  const bool hasPath = SHGetPathFromIDList(copy, path);

  // Nothing from here on can throw, so state changes only after binding succeeded.
  ClearDetails();
  FEnumList.Reset();
  FShellFolder = folder;
  FreeIDList(FFolderIDList);
  FFolderIDList = copy;
  // A new folder has no current object; this also drops the absolute list built on the old folder.
  SetCurrentIDList(nullptr);
  FFolder = hasPath ? AddBackslash(path) : String();
  // The watch follows the folder; an empty FFolder is passed as is.
  if (FDirMon) FDirMon->SetDirectory(FFolder);
}

LPITEMIDLIST TShellBrowser::GetFolderIDList() const { return CopyIDList(FFolderIDList); }

// Reports failure as false instead of letting EShellBrowserError escape.
bool TShellBrowser::SetSpecialFolder(TZavShellFolder Value) {
  PIDLIST_ABSOLUTE list = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, ShellFolderCSIDL(Value), &list)) || !list) return false;
  TOwnedIDList owned = Own(list);
  try {
    SetFolderIDList(list);
  } catch (const EShellBrowserError&) {
    return false;
  }
  return true;
}

bool TShellBrowser::GoUp() {
  // The folder's own list is passed; SelectAbsoluteIDList copies it before rebinding. At the
  // desktop the list has no items, so the desktop stays.
  SelectAbsoluteIDList(FFolderIDList);
  return true;
}

void TShellBrowser::SelectAbsoluteIDList(LPCITEMIDLIST List) {
  if (!List) return;
  // Copies first: the list may be the folder's own, which binding replaces.
  const int32_t count = IDListCount(List);
  // Example: [Computer, volume] becomes folder [Computer] and object [volume]; an empty list
  // leaves a folder copy and no object.
  TOwnedIDList parent = Own(CopyIDList(List));
  TOwnedIDList last = Own(count > 0 ? IDListItem(List, count - 1) : nullptr);
  if (count > 0) ILRemoveLastID(parent.get());
  SetFolderIDList(parent.get());
  SetCurrentIDList(last.get());
}

bool TShellBrowser::EnterFolder() {
  if (!FObjectIDList || !IsFolder()) return false;
  // The absolute list belongs to the browser and is freed when binding clears the object, so a
  // copy is bound.
  TOwnedIDList target = Own(CopyIDList(GetAbsoluteIDList()));
  SetFolderIDList(target.get());
  return FShellFolder.Get() != nullptr;
}

void TShellBrowser::ClearDetails() {
  // Resetting lets HasDetails probe the new folder afresh.
  FShellDetails.Reset();
  FShellFolder2.Reset();
  FNoDetails = false;
}

// ---- Current object --------------------------------------------------------------------------------

void TShellBrowser::SetCurrentIDList(LPCITEMIDLIST List) {
  // Passing the current list itself keeps it; otherwise the copy is made before the free, so a
  // list that aliases the old one is read in time.
  if (List != FObjectIDList) {
    LPITEMIDLIST copy = CopyIDList(List);
    FreeIDList(FObjectIDList);
    FObjectIDList = copy;
  }
  // Each call, even with the same list, drops the caches derived from the object.
  FreeIDList(FAbsoluteIDList);
  FAbsoluteIDList = nullptr;
  FFindDataValid = false;
  FHasSubFolders = -1;
}

LPITEMIDLIST TShellBrowser::GetCurrentIDList() const { return CopyIDList(FObjectIDList); }

LPCITEMIDLIST TShellBrowser::GetAbsoluteIDList() {
  // Built on first request and kept until the object or folder changes.
  if (!FAbsoluteIDList) FAbsoluteIDList = ConcatIDLists(FFolderIDList, FObjectIDList);
  return FAbsoluteIDList;
}

String TShellBrowser::GetObjectName() {
  if (!FFolderIDList || !FObjectIDList) return String();
  WIN32_FIND_DATA data;
  // The find data's file name comes first.
  if (SUCCEEDED(
          SHGetDataFromIDList(FShellFolder.Get(), FObjectIDList, SHGDFIL_FINDDATA, &data, int32_t(sizeof data))) &&
      !data.cFileName.empty())
    return data.cFileName;
  LPCITEMIDLIST absolute = GetAbsoluteIDList();
  String path;
  // A single-item list is a child of the desktop; only deeper lists are tried as paths.
  if (IDListCount(absolute) > 1 && SHGetPathFromIDList(absolute, path)) {
    if (IsDriveRoot(path)) return path;
    const String name = ExtractFileName(path);
    if (!name.empty()) return name;
  }
  // The last fallback, which is always empty here.
  return GetNetworkName();
}

void TShellBrowser::SetObjectName(const String& Name) {
  if (Name.empty()) {
    SetCurrentIDList(nullptr);
    return;
  }
  // A volume: Computer becomes the folder and the volume the object.
  if (Name.find('/') != String::npos && (IsDriveRoot(Name) || IsDriveRoot(AddBackslash(Name)))) {
    SetFolder(Name);
    GoUp();
    return;
  }
  String name = Name;
  // One trailing "/" is dropped, but a lone "/" is kept.
  if (name.size() > 1 && name.back() == '/') name.pop_back();
  // Example: "docs/a.txt" binds "docs" as the folder, then looks up "a.txt" in it.
  if (name.find('/') != String::npos) {
    SetFolder(ExtractFileDir(name));
    SetObjectName(ExtractFileName(name));
    return;
  }
  if (LPITEMIDLIST item = IDListFromPath(FShellFolder.Get(), name)) {
    TOwnedIDList owned = Own(item);
    SetCurrentIDList(item);
    return;
  }
  // Names the folder shows but does not parse; compared exactly, so that a
  // missing "a.jpg" never selects "A.jpg".
  FEnumList.Reset();
  bool found = false;
  while (!found && Next()) found = GetDisplayName() == name || GetObjectName() == name;
  FEnumList.Reset();
  if (!found) throw EShellBrowserError("Error! Cannot find Object \"" + name + "\" in Folder \"" + FFolder + "\"");
}

String TShellBrowser::GetDisplayName() {
  if (!FShellFolder || !FObjectIDList) return String();
  STRRET name;
  String text;
  if (SUCCEEDED(FShellFolder->GetDisplayNameOf(FObjectIDList, SHGDN_NORMAL, &name))) {
    text = StrRetToString(FObjectIDList, name);
    FreeStrRet(name);
  }
  return text.empty() ? GetObjectName() : text;
}

HRESULT TShellBrowser::Rename(String& Name) {
  if (!FShellFolder || !FObjectIDList) return E_FAIL;
  // The busy cursor lasts until Rename returns.
  THourglass hourglass;
  PITEMID_CHILD renamed = nullptr;
  constexpr uint32_t kRenameFlags = 0x20;
  const HRESULT result = FShellFolder->SetNameOf(OwnerWindow(), FObjectIDList, Name, kRenameFlags, &renamed);
  // The shell may return a new child list; it becomes the current object and the browser keeps its
  // own copy.
  if (SUCCEEDED(result) && renamed) {
    TOwnedIDList owned = Own(renamed);
    SetCurrentIDList(renamed);
  }
  // Name is overwritten even on failure, then with the unchanged object's display name.
  Name = GetDisplayName();
  return result;
}

uint32_t TShellBrowser::GetAttributes(uint32_t Mask) {
  if (!FShellFolder || !FObjectIDList) return 0;
  // Mask is in and out for GetAttributesOf; the answer is masked again so only requested bits
  // return.
  SFGAOF attributes = Mask;
  const PCUITEMID_CHILD items[1] = {FObjectIDList};
  return SUCCEEDED(FShellFolder->GetAttributesOf(1, items, &attributes)) ? attributes & Mask : 0;
}

bool TShellBrowser::HasSubFolders() {
  // No archive is a folder here, so every object asks the shell.
  if (FHasSubFolders < 0) FHasSubFolders = GetAttributes(SFGAO_HASSUBFOLDER) != 0 ? 1 : 0;
  return FHasSubFolders == 1;
}

// The platform has no network neighbourhood: no domain or server names.
String TShellBrowser::GetNetworkName() { return String(); }

int32_t TShellBrowser::GetFolderSpecialFolder() { return IDListSpecialFolder(FFolderIDList); }

// 0 when there is no current object.
int32_t TShellBrowser::GetObjectSpecialFolder() { return FObjectIDList ? IDListSpecialFolder(GetAbsoluteIDList()) : 0; }

// ---- Icons -----------------------------------------------------------------------------------------

int32_t TShellBrowser::GetIconIndex() { return FObjectIDList ? SmallIconIndex(GetAbsoluteIDList(), 0) : 0; }

int32_t TShellBrowser::GetOpenIconIndex() {
  return FObjectIDList ? SmallIconIndex(GetAbsoluteIDList(), SHGFI_OPENICON) : 0;
}

// The empty list stands for the desktop itself.
int32_t TShellBrowser::GetDesktopIconIndex() { return SmallIconIndex(ShellObjects().EmptyIDList, 0); }

String TShellBrowser::GetDesktopName() {
  SHFILEINFO info;
  SHGetFileInfo(ShellObjects().EmptyIDList, 0, &info, uint32_t(sizeof info), SHGFI_PIDL | SHGFI_DISPLAYNAME);
  return info.szDisplayName;
}

int32_t TShellBrowser::GetFolderImageIndex() {
  // Computed once, on first call, and shared by all browsers.
  static const int32_t index = [] {
    SHFILEINFO info;
    SHGetFileInfo(GetTempPath(), 0, &info, uint32_t(sizeof info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    return info.iIcon;
  }();
  return index;
}

// ---- Enumeration and filter -------------------------------------------------------------------------

bool TShellBrowser::Next() {
  if (!FEnumList) {
    IEnumIDList* walk = nullptr;
    // Hidden objects are walked too.
    constexpr uint32_t kEverything = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN;
    if (!FShellFolder || FAILED(FShellFolder->EnumObjects(nullptr, kEverything, &walk)) || !walk) return false;
    FEnumList = ComPtr<IEnumIDList>::Adopt(walk);
  }
  for (;;) {
    PITEMID_CHILD item = nullptr;
    uint32_t fetched = 0;
    const HRESULT hr = FEnumList->Next(1, &item, &fetched);
    // Owned so each fetched item is freed after SetCurrentIDList copies it.
    TOwnedIDList owned = Own(item);
    if (hr != S_OK || fetched == 0 || !item) {
      // Reset at the end, so the next call enumerates the folder again from the start.
      FEnumList.Reset();
      return false;
    }
    // The item must be current before the tests, since GetAttributes and MatchesFilter read the
    // current object.
    SetCurrentIDList(item);
    if (FFileSystemOnly && GetAttributes(SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR) == 0 && !KeepOutsideFileSystem())
      continue;
    if (MatchesFilter()) return true;
  }
}

// Trash and Computer stay in a file-system-only walk; the network folder
// has no place here.
bool TShellBrowser::KeepOutsideFileSystem() {
  LPCITEMIDLIST absolute = GetAbsoluteIDList();
  return IDListIsSpecialFolder(absolute, CSIDL_BITBUCKET) || IDListIsSpecialFolder(absolute, CSIDL_DRIVES);
}

String TShellBrowser::GetFilter() const {
  String text;
  // Joins the patterns with ";", the inverse of SetFilter.
  for (int32_t i = 0; i < FFilterList->Count(); ++i) text += (i > 0 ? ";" : "") + FFilterList->Strings(i);
  return text;
}

void TShellBrowser::SetFilter(const String& Text) {
  FFilterList->Clear();
  String text = Text.empty() ? String("*;") : Text;
  // A final ";" lets the loop take the last pattern: "*.jpg;*.png" gives "*.jpg" and "*.png";
  // "a;;b" yields an empty pattern, which matches only an empty name.
  if (text.back() != ';') text += ';';
  for (size_t start = 0, semi = text.find(';'); semi != String::npos; start = semi + 1, semi = text.find(';', start))
    FFilterList->Add(text.substr(start, semi - start));
}

bool TShellBrowser::MatchesFilter() {
  // Folders always pass, so filtered walks still reach subfolders.
  if (IsFolder()) return true;
  const String name = GetObjectName();
  for (int32_t i = 0; i < FFilterList->Count(); ++i)
    if (MatchWildcard(name, FFilterList->Strings(i))) return true;
  return false;
}

bool TShellBrowser::MatchWildcard(const String& Name, const String& Pattern) {
  // A lone "*" is answered without folding either string.
  if (Pattern == "*") return true;
  return MatchFolded(FoldedCodePoints(Name), FoldedCodePoints(Pattern));
}

// ---- Details columns ----------------------------------------------------------------------------------

bool TShellBrowser::HasDetails() {
  // Probes at most once per folder: FNoDetails records that neither interface was found.
  if (!FShellDetails && !FShellFolder2 && !FNoDetails && FShellFolder) {
    if (FAILED(FShellFolder.As(IID_IShellFolder2, FShellFolder2))) {
      void* details = nullptr;
      if (SUCCEEDED(FShellFolder->CreateViewObject(OwnerWindow(), IID_IShellDetails, &details)) && details)
        FShellDetails.Attach(static_cast<IUnknown*>(details));
      else
        FNoDetails = true;
    }
  }
  return FShellDetails || FShellFolder2;
}

String TShellBrowser::GetDetails(int32_t Column, bool Header) {
  // Column 0 of an object is its display name, whatever the folder offers.
  if (Column == 0 && !Header) return GetDisplayName();
  // The platform's folders refuse both details interfaces; one that offered
  // an interface without a way to ask it would answer nothing.
  if (HasDetails()) return String();
  const bool known = Column >= 0 && Column < DefaultDetailsColumnCount;
  if (Header) return known ? String(DefaultDetailsColumns[Column].Caption) : String();
  // Columns 1 to 3 need the object's find data.
  if (!FObjectIDList || !FetchFindData()) return String();
  switch (Column) {
    case 1: return SizeText();
    case 2: {
      SHFILEINFO info;
      SHGetFileInfo(GetAbsoluteIDList(), 0, &info, uint32_t(sizeof info), SHGFI_PIDL | SHGFI_TYPENAME);
      return info.szTypeName;
    }
    case 3: return FileTimeToText(FFindData.ftLastWriteTime);
    default: return String();
  }
}

TAlignment TShellBrowser::GetColumnInfo(int32_t Column, int32_t& Width) {
  Width = 120;
  // Unknown columns, and folders with their own details, get a left-aligned width of 120.
  if (HasDetails() || Column < 0 || Column >= DefaultDetailsColumnCount) return TAlignment::taLeftJustify;
  Width = DefaultDetailsColumns[Column].Width;
  return DefaultDetailsColumns[Column].Alignment;
}

bool TShellBrowser::FetchFindData() {
  if (!FFindDataValid) {
    // Zeroed first so a failed fetch leaves no stale data.
    FFindData = WIN32_FIND_DATA();
    FFindDataValid = SUCCEEDED(SHGetDataFromIDList(FShellFolder.Get(), FObjectIDList, SHGDFIL_FINDDATA, &FFindData,
                                                   int32_t(sizeof FFindData)));
  }
  return FFindDataValid;
}

// Kilobytes of the whole 64-bit size; any size below 1 KB but 0 shows as 1 KB.
String TShellBrowser::SizeText() {
  if (FFindData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return String();
  // Example: high 1, low 0 gives 4294967296 bytes, shown as 4194304 KB.
  uint64_t size = (uint64_t(FFindData.nFileSizeHigh) << 32) | FFindData.nFileSizeLow;
  // So 1 byte shows as 1 KB while 0 shows as 0 KB.
  if (size >= 1 && size < 1024) size = 1024;
  return Format("%1.0n %s", {double(size) / 1024.0, String("KB")});
}

String FileTimeToText(const FILETIME& Time) {
  // A zero high word counts as no time.
  if (Time.dwHighDateTime == 0) return String();
  FILETIME local;
  SYSTEMTIME st;
  if (!FileTimeToLocalFileTime(&Time, &local) || !FileTimeToSystemTime(&local, &st)) return String();
  // In the 2-second steps of a DOS time, which cannot itself hold dates
  // before 1980.
  TDateTime date = 0, time = 0;
  if (!TryEncodeDate(st.wYear, st.wMonth, st.wDay, date) ||
      !TryEncodeTime(st.wHour, st.wMinute, uint16_t(st.wSecond & ~1u), 0, time))
    return String();
  // A negative date carries its time of day as a further negative fraction, so the time is
  // subtracted there.
  return FormatDateTime("ddddd t", date >= 0 ? date + time : date - time);
}

namespace {

// The facility of results made from a system error code.
constexpr uint32_t kFacilityWin32 = 7;

// What refused to change: the object itself when it is immutable in a
// folder that takes changes, else the folder it lies in.
String RefusingSubject(uint32_t Code, const String& Path) {
  // The trailing delimiter is removed so ExtractFileDir gives the parent, not the object itself.
  const String object = ExcludeTrailingPathDelimiter(Path);
  if (Code == ERROR_ACCESS_DENIED && !object.empty() && PathImmutable(object) &&
      PathChangeRefusal(ExtractFileDir(object)) == ERROR_SUCCESS)
    return "it";
  return "the folder it lies in";
}

}  // namespace

String ChangeRefusalReason(uint32_t Code, const String& Subject) {
  switch (Code) {
    // Each text ends a sentence that begins "... cannot be renamed: ".
    case ERROR_ACCESS_DENIED: return "you may not change " + Subject + ".";
    case ERROR_WRITE_PROTECT: return Subject + " is on a read-only file system.";
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND: return Subject + " is no longer there.";
    case ERROR_DISK_FULL: return "there is no room left on the disk.";
    default: return GetSystemErrorText(Code);
  }
}

String RenameRefusalText(const String& OldName, const String& Name, HRESULT Result, const String& Path) {
  String why;
  // The invalid-name text depends on the typed name: a "/", an empty name, or else "." or "..".
  if (Result == HRESULT_FROM_WIN32(ERROR_INVALID_NAME))
    why = Name.find('/') != String::npos ? "a name cannot contain \"/\"."
          : Name.empty()                 ? "a name cannot be empty."
                                         : "\".\" and \"..\" are not names of their own.";
  else if (Result == HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS) || Result == HRESULT_FROM_WIN32(ERROR_FILE_EXISTS))
    why = "something of that name is already there.";
  else if (Result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
    why = "it is no longer there.";
  else if (HRESULT_FACILITY(Result) == kFacilityWin32)
    why = ChangeRefusalReason(HRESULT_CODE(Result), RefusingSubject(HRESULT_CODE(Result), Path));
  else
    why = GetSystemErrorText(uint32_t(Result));
  // Example: "a" to "b" with the name taken gives "a" cannot be renamed to "b": something of that
  // name is already there.
  return "\"" + OldName + "\" cannot be renamed to \"" + Name + "\": " + why;
}

bool AnotherNameMayDo(HRESULT Result) {
  for (const uint32_t code : {ERROR_INVALID_NAME, ERROR_ALREADY_EXISTS, ERROR_FILE_EXISTS, ERROR_FILENAME_EXCED_RANGE})
    if (Result == HRESULT_FROM_WIN32(code)) return true;
  return false;
}

String RenameImpossibleText(const String& Path) {
  const String object = ExcludeTrailingPathDelimiter(Path);
  const String folder = ExtractFileDir(object);
  // A root, or an object with no parent folder, gives no text.
  if (object.empty() || object == "/" || folder.empty()) return String();
  // The folder's refusal code is passed to ChangeRefusalReason, which names the folder as the
  // subject.
  const uint32_t refused = PathChangeRefusal(folder);
  if (refused == ERROR_SUCCESS) return String();
  return "\"" + ExtractFileName(object) +
         "\" cannot be renamed: " + ChangeRefusalReason(refused, "the folder it lies in");
}

void TellRenameRefused(TObject* Sender, const TOnRenameRefused& Handler, const String& Why) {
  // Without a handler the user sees a warning box with a single OK button.
  if (Handler)
    Handler(Sender, Why);
  else
    MessageDlg(Why, TMsgDlgType::mtWarning, TMsgDlgButtons{TMsgDlgBtn::mbOK}, 0);
}

// ---- Watching ------------------------------------------------------------------------------------------

void TShellBrowser::SetOnFileChange(TNotifyEvent Handler) {
  // Any previous watch is ended first, even when the same handler is assigned again.
  delete FDirMon;
  FDirMon = nullptr;
  FOnFileChange = std::move(Handler);
  if (!FOnFileChange) return;
  FDirMon = new TDirMon(this);
  // Only names of files and directories are watched, so a change to a file's content alone does
  // not notify.
  FDirMon->SetNotifyFilter(TDirMonType{TDirMonValue::dmcFileName, TDirMonValue::dmcDirName});
  // The watch is deleted in the destructor before anything else, so this capture never outlives
  // the browser.
  FDirMon->OnDirChange = [this](TObject*) { DoFileChange(); };
  FDirMon->SetDirectory(FFolder);
}

void TShellBrowser::DoFileChange() {
  if (FOnFileChange) FOnFileChange(this);
}
