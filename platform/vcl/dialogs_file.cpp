// TOpenDialog and TSaveDialog over the flat file dialog.
#include "platform/vcl/dialogs_file.h"

#include <algorithm>

#include "platform/rtl/files.h"

// ofOldStyleDialog maps to 0 because OpenOptionsToFlags always adds OFN_EXPLORER. A value outside
// the switch also gives 0.
uint32_t OpenOptionFlag(TOpenOption Option) {
  switch (Option) {
    case TOpenOption::ofReadOnly: return OFN_READONLY;
    case TOpenOption::ofOverwritePrompt: return OFN_OVERWRITEPROMPT;
    case TOpenOption::ofHideReadOnly: return OFN_HIDEREADONLY;
    case TOpenOption::ofNoChangeDir: return OFN_NOCHANGEDIR;
    case TOpenOption::ofShowHelp: return OFN_SHOWHELP;
    case TOpenOption::ofNoValidate: return OFN_NOVALIDATE;
    case TOpenOption::ofAllowMultiSelect: return OFN_ALLOWMULTISELECT;
    case TOpenOption::ofExtensionDifferent: return OFN_EXTENSIONDIFFERENT;
    case TOpenOption::ofPathMustExist: return OFN_PATHMUSTEXIST;
    case TOpenOption::ofFileMustExist: return OFN_FILEMUSTEXIST;
    case TOpenOption::ofCreatePrompt: return OFN_CREATEPROMPT;
    case TOpenOption::ofShareAware: return OFN_SHAREAWARE;
    case TOpenOption::ofNoReadOnlyReturn: return OFN_NOREADONLYRETURN;
    case TOpenOption::ofNoTestFileCreate: return OFN_NOTESTFILECREATE;
    case TOpenOption::ofNoNetworkButton: return OFN_NONETWORKBUTTON;
    case TOpenOption::ofNoLongNames: return OFN_NOLONGNAMES;
    case TOpenOption::ofOldStyleDialog: return 0;
    case TOpenOption::ofNoDereferenceLinks: return OFN_NODEREFERENCELINKS;
    case TOpenOption::ofEnableIncludeNotify: return OFN_ENABLEINCLUDENOTIFY;
    case TOpenOption::ofEnableSizing: return OFN_ENABLESIZING;
    case TOpenOption::ofDontAddToRecent: return OFN_DONTADDTORECENT;
    case TOpenOption::ofForceShowHidden: return OFN_FORCESHOWHIDDEN;
  }
  return 0;
}

// Example: {ofFileMustExist, ofOldStyleDialog} gives OFN_EXPLORER | OFN_FILEMUSTEXIST.
uint32_t OpenOptionsToFlags(const TOpenOptions& Options) {
  uint32_t flags = OFN_EXPLORER;
  for (TOpenOption o : Options) flags |= OpenOptionFlag(o);
  return flags;
}

TOpenDialog::TOpenDialog(TComponent* AOwner) : TCommonDialog(AOwner), FFiles(std::make_unique<TStringList>()) {}

TOpenDialog::~TOpenDialog() = default;

bool TOpenDialog::Execute(HWND ParentWnd) { return DoExecute(false, ParentWnd); }

// TSaveDialog shares DoExecute with TOpenDialog, differing only in Save being true.
bool TSaveDialog::Execute(HWND ParentWnd) { return DoExecute(true, ParentWnd); }

String TOpenDialog::FileName() const {
  if (Handle() != nullptr) {
    String s;
    // While the dialog is open, Handle is the child of the Explorer-style dialog, so the path is
    // asked of its parent. A positive answer means a path is there; otherwise the stored name is
    // used.
    if (CommDlg_OpenSave_GetFilePath(GetParent(Handle()), &s) > 0) return s;
  }
  return FFileName;
}

bool TOpenDialog::DoExecute(bool Save, HWND ParentWnd) {
  OPENFILENAME ofn;
  ofn.hwndOwner = ParentWnd;
  String filter = FFilter;
  // The '|'-separated pairs become nul-separated, and a double nul ends the list. Example:
  // "Text|*.txt" becomes "Text\0*.txt\0\0". An empty filter stays empty.
  for (char& c : filter)
    if (c == '|') c = '\0';
  if (!filter.empty()) filter.append(2, '\0');
  ofn.lpstrFilter = filter;
  // A negative index is passed as 0.
  ofn.nFilterIndex = uint32_t(std::max(0, FFilterIndex));
  ofn.lpstrFile = FFileName;
  ofn.lpstrInitialDir = FInitialDir;
  ofn.lpstrTitle = FTitle;
  ofn.lpstrDefExt = FDefaultExt;
  // OFN_ENABLEHOOK is always set, so HookProc can attach the component at WM_INITDIALOG.
  ofn.Flags = OpenOptionsToFlags(FOptions) | OFN_ENABLEHOOK;
  if (!Template().empty()) {
    ofn.Flags |= OFN_ENABLETEMPLATE;
    ofn.lpTemplateName = Template();
  }
  if (FOptionsEx.Contains(TOpenOptionEx::ofExNoPlacesBar)) ofn.FlagsEx |= OFN_EX_NOPLACESBAR;
  ofn.lpfnHook = &HookProc;
  ofn.lCustData = reinterpret_cast<LPARAM>(this);
  FFiles->Clear();
  bool ok = false;
  // A handler run meanwhile may free the component: nothing of it is touched then.
  if (!Survives([&] { ok = TaskModalDialog([&] { return Save ? GetSaveFileName(&ofn) : GetOpenFileName(&ofn); }); }))
    return false;
  // The filter index is read back even when the dialog was cancelled.
  FFilterIndex = int32_t(ofn.nFilterIndex);
  if (ok) {
    ReadResults(ofn);
    // The states of the read-only box and of the extension check are written back into FOptions.
    if (ofn.Flags & OFN_READONLY)
      FOptions.Include(TOpenOption::ofReadOnly);
    else
      FOptions.Exclude(TOpenOption::ofReadOnly);
    if (ofn.Flags & OFN_EXTENSIONDIFFERENT)
      FOptions.Include(TOpenOption::ofExtensionDifferent);
    else
      FOptions.Exclude(TOpenOption::ofExtensionDifferent);
  }
  return ok;
}

// lpstrFile holds either one name with no nul in it, or a folder followed by names, each ended by
// a nul, with an empty name closing the list. Example: "/home/u\0a.txt\0b.txt\0\0" gives
// "/home/u/a.txt" and "/home/u/b.txt", and FileName becomes the first.
void TOpenDialog::ReadResults(const OPENFILENAME& ofn) {
  FFiles->Clear();
  const String& r = ofn.lpstrFile;
  const size_t nul = r.find('\0');
  if (nul == String::npos) {
    FFileName = r;
    FFiles->Add(r);
    return;
  }
  // The folder, then each name (an absolute name stands as it is).
  const String folder = r.substr(0, nul);
  size_t p = nul + 1;
  // The loop stops at the empty name or at the end of the string, so name is never empty.
  while (p < r.size() && r[p] != '\0') {
    const size_t e = r.find('\0', p);
    const String name = r.substr(p, e == String::npos ? String::npos : e - p);
    FFiles->Add(name.front() == '/' ? name : IncludeTrailingPathDelimiter(folder) + name);
    if (e == String::npos) break;
    p = e + 1;
  }
  FFileName = FFiles->Count() > 0 ? FFiles->Strings(0) : String();
}

// Only WM_INITDIALOG is handled. Its lParam is the OPENFILENAME, whose lCustData carries the
// component.
intptr_t TOpenDialog::HookProc(HWND hdlg, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_INITDIALOG) return 0;
  const auto* ofn = reinterpret_cast<const OPENFILENAME*>(lParam);
  auto* self = ofn != nullptr ? reinterpret_cast<TOpenDialog*>(ofn->lCustData) : nullptr;
  return self != nullptr ? self->AttachDialog(hdlg, msg, wParam, lParam) : 0;
}

bool TOpenDialog::DoCanClose() {
  bool canClose = true;
  // A handler refuses the close by setting canClose to false.
  FireEvent(OnCanClose, this, canClose);
  return canClose;
}

void TOpenDialog::DoFolderChange() { FireEvent(OnFolderChange, this); }

void TOpenDialog::DoSelectionChange() { FireEvent(OnSelectionChange, this); }

void TOpenDialog::DoTypeChange() { FireEvent(OnTypeChange, this); }

void TOpenDialog::DoIncludeItem(const OFNOTIFYEX& OFN, bool& Include) { FireEvent(OnIncludeItem, this, OFN, Include); }

void TOpenDialog::WndProc(TMessage& Message) {
  // Answered without the base class, so Dress and DoShow do not run here.
  if (Message.Msg == WM_INITDIALOG) {
    // The child of an Explorer-style dialog: shown at CDN_INITDONE, once laid out.
    Message.Result = 0;
    return;
  }
  // The handlers may free the component: the message ends there.
  if (Message.Msg == WM_NOTIFY && Message.LParam != 0) {
    const auto* n = reinterpret_cast<const OFNOTIFY*>(Message.LParam);
    switch (n->hdr.code) {
      case CDN_FILEOK: {
        // The results are read before OnCanClose, so the handler sees the chosen names.
        if (n->lpOFN != nullptr) ReadResults(*n->lpOFN);
        bool canClose = true;
        if (!Survives([&] { canClose = DoCanClose(); })) return;  // the dialog ends as asked
        if (!canClose) {
          // Answering 1, also through DWLP_MSGRESULT, refuses the OK and keeps the dialog open.
          Message.Result = 1;
          SetWindowLong(Handle(), DWLP_MSGRESULT, 1);
          return;
        }
        break;
      }
      case CDN_INITDONE:
        if (!Survives([this] { DoShow(); })) return;
        break;
      case CDN_SELCHANGE:
        if (!Survives([this] { DoSelectionChange(); })) return;
        break;
      case CDN_FOLDERCHANGE:
        if (!Survives([this] { DoFolderChange(); })) return;
        break;
      case CDN_TYPECHANGE:
        // The new filter index is stored before OnTypeChange runs, so the handler sees it.
        if (n->lpOFN != nullptr) FFilterIndex = int32_t(n->lpOFN->nFilterIndex);
        if (!Survives([this] { DoTypeChange(); })) return;
        break;
      case CDN_INCLUDEITEM: {
        bool include = true;
        DoIncludeItem(*reinterpret_cast<const OFNOTIFYEX*>(Message.LParam), include);
        // The handler's choice is the answer, and the base class is not called.
        Message.Result = include ? 1 : 0;
        return;
      }
      default: break;
    }
  }
  // All other messages, and notifications whose handlers left the component alive, go on to the
  // base class for the frame and destroy handling.
  TCommonDialog::WndProc(Message);
}
