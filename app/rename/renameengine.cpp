/*
 * Renames the files of an input tree, either on disk or as a list of the names they would get, for
 * the rename tab's Start and Preview buttons. StartClick reads and checks the settings, asks for
 * confirmation before a real run, builds the dialog, fills the preview rows or just shows the
 * dialog (which is handed the engine), and after a real run passes the renamed nodes on. RunRename
 * resets the counter and the preview's name sets, then walks each tree level in sibling order and
 * descends into folders. Each file gets its name from the template or the find-and-replace pairs,
 * then RenameOneFile either checks it against FTaken and FVacated for a preview row or renames it
 * through RealRename.
 */
#include "app/rename/renameengine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "app/settings/picturedate.h"
#include "app/rename/renamedialog.h"
#include "app/settings/fileobject.h"
#include "app/settings/guarded.h"
#include "app/settings/marloutils.h"
#include "platform/rtl/dates.h"
#include "platform/rtl/files.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/comctrls_listview.h"
#include "platform/vcl/comctrls_treeview.h"
#include "platform/vcl/forms.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skingauge.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinmessage.h"
#include "skin/controls/skinprogressdialog.h"

namespace {

// Characters kept after the counter run, counted in code points.
constexpr size_t kMaxTailCodePoints = 100;

// A null node gives null; otherwise the node's data is cast to a record unchecked.
TMyFileObject* RecordOf(TTreeNode* Node) {
  return Node != nullptr ? static_cast<TMyFileObject*>(Node->Data()) : nullptr;
}

// A renamed file's node shows its new name at once, so that the list agrees
// with the folder while the run's window is still up.
void FollowRename(TTreeNode* Node, const String& NewPath) {
  TMyFileObject* rec = RecordOf(Node);
  if (rec == nullptr) return;
  rec->Path = NewPath;
  rec->Name = ExtractFileName(NewPath);
  Node->SetText(DisplayText(rec->Name));
}

// The first Count code points of a UTF-8 text.
String FirstCodePoints(const String& Text, size_t Count) {
  // Only lead bytes (not 10xxxxxx continuation bytes) are counted, so a cut never splits a
  // character: with Count 1, "éx" (bytes C3 A9 78) is cut at byte 2, giving "é". A text of at most
  // Count code points comes back whole.
  size_t seen = 0;
  for (size_t i = 0; i < Text.size(); ++i) {
    const bool lead = (uint8_t(Text[i]) & 0xC0) != 0x80;
    if (lead && seen++ == Count) return Text.substr(0, i);
  }
  return Text;
}

// Any directory entry at the path, links not followed: a candidate name that
// a folder or a dangling link holds is taken too.
bool EntryExists(const String& Path) {
  struct stat st;
  // An empty path counts as no entry, without a system call.
  return !Path.empty() && lstat(Path.c_str(), &st) == 0;
}

String ReplaceAllIgnoringCase(const String& Text, const String& Token, const String& By) {
  return StringReplace(Text, Token, By, TReplaceFlags{TReplaceFlag::rfReplaceAll, TReplaceFlag::rfIgnoreCase});
}

String ReplaceDateTokens(String Name, const String& Path) {
  // The picture date as 14 digits; each token takes its slice: $Y the first four digits, $M the
  // next two, then $D, $H, $N and $S.
  const String s = FormatDateTime("yyyymmddhhnnss", GetPictureDate(Path));
  static const struct {
    const char* Token;
    size_t Start, Length;
  } kTokens[] = {{"$Y", 0, 4}, {"$M", 4, 2}, {"$D", 6, 2}, {"$H", 8, 2}, {"$N", 10, 2}, {"$S", 12, 2}};
  // Tokens are matched ignoring case, so "$y" is replaced too.
  for (const auto& t : kTokens) Name = ReplaceAllIgnoringCase(Name, t.Token, s.substr(t.Start, t.Length));
  return Name;
}

// The new name stays a name in the old file's folder, and keeps a name
// before the old file's extension.
bool IsNameInOwnFolder(const String& OldPath, const String& NewPath) {
  // The prefix test holds only when the new path begins with the exact folder of the old one; the
  // rest must then pass IsAcceptableNewName against the old extension.
  const String folder = ExtractFilePath(OldPath);
  return NewPath.compare(0, folder.size(), folder) == 0 &&
         IsAcceptableNewName(NewPath.substr(folder.size()), NameExtension(OldPath));
}

// Expects an upper-cased template, so that lower-case tokens count as well.
bool HasDateToken(const String& UpperTemplate) {
  for (const char* t : {"$Y", "$M", "$D", "$H", "$N", "$S"})
    if (UpperTemplate.find(t) != String::npos) return true;
  return false;
}

}  // namespace

bool SameFileOnDisk(const String& A, const String& B) {
  struct stat sa, sb;
  // stat follows links, so a link and its target compare equal; a missing path gives false.
  if (A.empty() || B.empty() || stat(A.c_str(), &sa) != 0 || stat(B.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsAcceptableNewName(const String& Name, const String& Extension) {
  // The length 3 keeps the NUL in the set; a plain literal would end before it.
  if (Name.find_first_of(String("/\\\0", 3)) != String::npos) return false;
  const size_t n = Extension.size();
  // The extension is compared ignoring case because CaseIndex may have changed it: "photo.PNG"
  // with ".png" leaves "photo" and passes, " .png" leaves " " and is refused.
  const bool withExtension = n > 0 && Name.size() >= n && AnsiSameText(Name.substr(Name.size() - n), Extension);
  const String part = withExtension ? Name.substr(0, Name.size() - n) : Name;
  return part.find_first_not_of(". \t") != String::npos;
}

String NameExtension(const String& Path) {
  const String name = ExtractFileName(Path);
  // The extension is whatever NameWithoutExtension leaves over.
  return name.substr(NameWithoutExtension(name).size());
}

String RenameFailureReason(const TRenameTexts& Texts, const String& NewPath, int Error) {
  // The target exists (as a file or a non-empty folder).
  if (Error == EEXIST || Error == ENOTEMPTY) return Texts.NameTaken;
  if (Error == EACCES || Error == EPERM || Error == EROFS) {
    const String folder = ExtractFilePath(NewPath);
    struct stat st;
    // EROFS always counts as an unwritable folder; for EACCES or EPERM the folder's owner write
    // bit or an access check must fail, else the system text is used.
    if (Error == EROFS || (::stat(folder.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0) ||
        ::access(folder.c_str(), W_OK) != 0)
      return Texts.FolderUnwritable;
  }
  return std::strerror(Error);
}

// The engine owns the dialog while the pointer is set.
TRenameEngine::~TRenameEngine() { delete FRenameDialog; }

int32_t TRenameEngine::FileCount() const {
  if (Host.Tree == nullptr) return 0;
  int32_t n = 0;
  // GetNext walks the whole tree depth-first, so files inside folders count too.
  for (TTreeNode* node = Host.Tree->Items()->GetFirstNode(); node != nullptr; node = node->GetNext()) {
    const TMyFileObject* rec = RecordOf(node);
    if (rec != nullptr && !rec->IsFolder) ++n;
  }
  return n;
}

bool TRenameEngine::Exists(const String& Path) const {
  // The probe, when set, replaces the file-system check everywhere the engine asks.
  return FileExistsProbe ? FileExistsProbe(Path) : FastFileExists(Path);
}

bool TRenameEngine::Cancelled() const {
  // The preview's cancel is the progress window's Tag set to 1 (FillPreview clears it to 0); a
  // real run asks the dialog.
  if (FPreviewRun) return Host.Progress != nullptr && Host.Progress->Tag() == 1;
  return FRenameDialog != nullptr && FRenameDialog->Cancelled();
}

// ---- Start --------------------------------------------------------------------------------

bool TRenameEngine::CheckSettings() {
  auto inform = [this](const String& Text) {
    if (Host.Messager != nullptr)
      Host.Messager->MessageDlg(Text, TMsgDlgType::mtInformation, TMsgDlgButtons{TMsgDlgBtn::mbOK}, 0);
  };
  // Checked in order: an empty list, then a template without "#" or "*", then find-and-replace
  // with no find text; each stops the start with a message.
  if (FileCount() == 0) {
    inform(Texts.S05);
    return false;
  }
  if (Settings.TemplateMode) {
    if (Settings.Template.find_first_of("#*") != String::npos) return true;
    inform(Texts.S06);
    if (Host.FocusTemplate) Host.FocusTemplate();
    return false;
  }
  if (!Settings.Find[0].empty() || !Settings.Find[1].empty() || !Settings.Find[2].empty()) return true;
  inform(Texts.S11);
  if (Host.FocusFind) Host.FocusFind();
  return false;
}

String TRenameEngine::ConfirmationText() const {
  if (Settings.TemplateMode) return Texts.S07;
  String pairs;
  // Only pairs with a find text are listed, each on its own indented line.
  for (int32_t i = 0; i < 3; ++i)
    if (!Settings.Find[i].empty())
      pairs +=
          "\r     " + FormatMessageArgs(Texts.S12, "\"" + Settings.Find[i] + "\"", "\"" + Settings.Replace[i] + "\"");
  return Texts.S07 + "\r" + pairs;
}

bool TRenameEngine::Confirmed() {
  // Without a message box the run counts as confirmed.
  const bool yes = Host.Messager == nullptr ||
                   Host.Messager->MessageDlg(ConfirmationText(), TMsgDlgType::mtConfirmation,
                                             TMsgDlgButtons{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, 0) == mrYes;
  if (Host.Repaint) Host.Repaint();
  return yes;
}

void TRenameEngine::CreateRunDialog() {
  // Any earlier dialog goes first, so only one exists.
  delete FRenameDialog;
  FRenameDialog = nullptr;
  TComponent* owner = Host.MainForm != nullptr ? static_cast<TComponent*>(Host.MainForm) : Application;
  FRenameDialog = new TBatchRenameDialog(owner);
  FRenameDialog->SetSkinData(Host.SkinData);
  FRenameDialog->SetMainForm(Host.MainForm);
  FRenameDialog->SetEngine(this);
  FRenameDialog->PBar->SetMinValue(0);
  // One gauge step per file record.
  FRenameDialog->PBar->SetMaxValue(FileCount());
  FRenameDialog->PBar->SetValue(0);
  FRenameDialog->SetDone(false);
  FRenameDialog->SetPreview(FPreviewRun);
}

// The run shows its percentage in the title; the title comes back after.
void TRenameEngine::ShowRunDialog() {
  const String title = Application != nullptr ? Application->Title() : String();
  // The title comes back even when ShowModal throws.
  auto restore = ScopeExit([&title] {
    if (Application != nullptr) Application->SetTitle(title);
  });
  FRenameDialog->ShowModal();
}

void TRenameEngine::AfterRealRun() {
  if (Host.Repaint) Host.Repaint();
  // Moved out and cleared before the hooks run, so FRenamed is empty for the next run whatever
  // they do.
  const std::vector<TTreeNode*> renamed = std::move(FRenamed);
  FRenamed.clear();
  if (Host.RemoveRenamed) Host.RemoveRenamed(renamed);
  if (!renamed.empty() && Host.RefreshList) Host.RefreshList();
}

void TRenameEngine::StartClick(bool Preview) {
  // Set first: Cancelled and RenameOneFile read it during the run.
  FPreviewRun = Preview;
  Guarded([&] {
    if (Host.ReadSettings) Settings = Host.ReadSettings();
    // Preview skips the confirmation.
    if (!CheckSettings() || (!Preview && !Confirmed())) return;
    // The dialog goes when the handler ends, however it ends.
    auto release = ScopeExit([this] {
      delete FRenameDialog;
      FRenameDialog = nullptr;
    });
    CreateRunDialog();
    // Preview rows are complete before the dialog appears; a real run adds its rows while the
    // dialog is up.
    if (Preview) FillPreview();
    ShowRunDialog();
    if (!Preview) AfterRealRun();
  });
}

void TRenameEngine::FillPreview() {
  TBatchRenameDialog* d = FRenameDialog;
  TbsSkinProgressDialog* p = Host.Progress;
  d->SetCaption(Host.PreviewCaption);
  d->ListView->Items()->BeginUpdate();
  // However the filling ends, the list update closes and the progress window is closed by reaching
  // its maximum, then reset to 0 of 100.
  auto finish = ScopeExit([d, p] {
    d->ListView->Items()->EndUpdate();
    if (p == nullptr) return;
    p->SetValue(p->MaxValue);  // closes it
    p->MaxValue = 100;
    p->SetValue(0);
  });
  if (p != nullptr) {
    p->ShowPercent = true;
    p->LabelCaption = Texts.S13;
    p->SetValue(0);
    // PreviewRow adds one per file, so the window reaches its maximum at the end.
    p->MaxValue = FileCount();
    p->SetTag(0);
    p->Execute(true);
  }
  // Lets the progress window paint before the walk.
  if (Application != nullptr) Application->ProcessMessages();
  RunRename();
  d->BntCancel->SetCaption("Close");
  const int32_t rows = d->ListView->Items()->Count();
  // One row reads "1 file"; three rows with one conflict read "3 files, 1 with a conflict".
  String count = FormatMessageArgs(rows == 1 ? Texts.OneFile : Texts.S08, IntToStr(rows));
  if (FConflicts > 0) count += ", " + FormatMessageArgs(Texts.Conflicts, IntToStr(FConflicts));
  d->LabelFiles->SetCaption(count);
}

// ---- Walk ---------------------------------------------------------------------------------

void TRenameEngine::RunRename() {
  // StartFrom - 1 because BuildTemplateName increments before use, so the first file gets
  // StartFrom.
  FCounter = Settings.StartFrom - 1;
  FTaken.clear();
  FVacated.clear();
  FConflicts = 0;
  FRenamed.clear();
  if (Host.Tree != nullptr) Guarded([this] { WalkLevel(Host.Tree->Items()->GetFirstNode()); });
}

void TRenameEngine::RenameFolderNode(TTreeNode* Folder) {
  if (Folder != nullptr) WalkLevel(Folder->GetFirstChild());
}

void TRenameEngine::WalkLevel(TTreeNode* First) {
  for (TTreeNode* node = First; node != nullptr; node = node->GetNextSibling()) {
    // Cancel is checked before each node, so a cancel stops the walk at the next sibling at every
    // level.
    if (Cancelled()) return;
    if (Application != nullptr) Application->ProcessMessages();
    TMyFileObject* rec = RecordOf(node);
    if (rec == nullptr) continue;
    if (!rec->IsFolder) {
      RenameFileNode(node);
      continue;
    }
    // Without ContinueSN the counter restarts entering and leaving a folder: StartFrom 1 with
    // files a, b, folder F holding c, then d gives 1, 2, 1, 1; with it, 1, 2, 3, 4.
    if (!Settings.ContinueSN) FCounter = Settings.StartFrom - 1;
    RenameFolderNode(node);
    if (!Settings.ContinueSN) FCounter = Settings.StartFrom - 1;
  }
}

void TRenameEngine::RenameFileNode(TTreeNode* Node) {
  const TMyFileObject* rec = RecordOf(Node);
  // Only template mode advances the counter.
  const String name =
      Settings.TemplateMode ? BuildTemplateName(rec->Path, Settings.Template) : BuildReplacedName(rec->Path);
  const String folder = ExtractFilePath(rec->Path);
  // The row shows the folder plus the record's Name; the rename itself uses the record's Path.
  RenameOneFile(Node, rec->Path, folder + rec->Name, folder + name);
}

// ---- Names --------------------------------------------------------------------------------

String TRenameEngine::BuildTemplateName(const String& Path, const String& Template) {
  // The counter moves for each file, even when the template has no "#".
  ++FCounter;
  const String upper = AnsiUpperCase(Template);
  String t = StringReplace(Template, "*", NameWithoutExtension(Path), TReplaceFlags{TReplaceFlag::rfReplaceAll});
  // Date tokens are filled only when the file exists, since its picture date is read; otherwise
  // they stay as typed.
  if (HasDateToken(upper) && Exists(Path)) t = ReplaceDateTokens(t, Path);
  t = ReplaceAllIgnoringCase(t, "$P", ParentFolderName(Path));
  String name = t;
  // Only the first run of "#" is the counter; its length k sets the ZeroPad width ("Image#####"
  // with counter 7 gives "Image" plus the counter padded to 5), and the text after it is cut to
  // kMaxTailCodePoints.
  const size_t p = t.find('#');
  if (p != String::npos) {
    const size_t end = t.find_first_not_of('#', p);
    const size_t k = (end == String::npos ? t.size() : end) - p;
    name = t.substr(0, p) + ZeroPad(FCounter, int32_t(k)) + FirstCodePoints(t.substr(p + k), kMaxTailCodePoints);
  }
  // The old extension is kept, with its case set by CaseIndex.
  String ext = NameExtension(Path);
  if (Settings.CaseIndex == 1) ext = AnsiLowerCase(ext);
  if (Settings.CaseIndex == 2) ext = AnsiUpperCase(ext);
  return name + ext;
}

String TRenameEngine::BuildReplacedName(const String& Path) {
  // Replacing only in the base name keeps the extension.
  String base = NameWithoutExtension(Path);
  TReplaceFlags flags{TReplaceFlag::rfReplaceAll};
  if (!Settings.MatchCase) flags.Include(TReplaceFlag::rfIgnoreCase);
  Guarded([&] {
    // Pairs apply in order, each to the previous one's result.
    for (int32_t i = 0; i < 3; ++i)
      if (!Settings.Find[i].empty()) base = StringReplace(base, Settings.Find[i], Settings.Replace[i], flags);
  });
  return base + NameExtension(Path);
}

// ---- One file -----------------------------------------------------------------------------

void TRenameEngine::AddRow(TRenameKind Kind, const String& Old, const String& New, const String& Status) {
  // Without a dialog the row is dropped.
  if (FRenameDialog != nullptr) FRenameDialog->AddResultRow(int32_t(Kind), Old, New, Status);
}

void TRenameEngine::RenameOneFile(TTreeNode* Node, const String& OldPath, const String& ShownOldPath,
                                  const String& NewPath) {
  Guarded([&] {
    if (FPreviewRun)
      PreviewRow(Node, OldPath, ShownOldPath, NewPath);
    else
      RealRename(Node, OldPath, ShownOldPath, NewPath);
  });
}

void TRenameEngine::PreviewRow(TTreeNode* Node, const String& OldPath, const String& ShownOldPath,
                               const String& NewPath) {
  // A cancelled preview adds no row, but the selection below is still followed.
  if (!Cancelled()) {
    if (Host.Progress != nullptr) Host.Progress->SetValue(Host.Progress->Value() + 1);
    const String conflict = PreviewConflict(Node, OldPath, NewPath);
    if (conflict.empty()) {
      AddRow(TRenameKind::Renamed, ShownOldPath, NewPath, String());
    } else {
      ++FConflicts;
      AddRow(TRenameKind::Failed, ShownOldPath, NewPath, FormatMessageArgs(Texts.Conflict, conflict));
    }
  }
  if (FRenameDialog == nullptr || Host.Tree == nullptr || Node == nullptr) return;
  TListItems* rows = FRenameDialog->ListView->Items();
  // When this node alone is selected in the tree, its row is selected and scrolled into view.
  if (Host.Tree->SelectionCount() != 1 || Host.Tree->Selections(0) != Node || rows->Count() == 0) return;
  TListItem* last = rows->Item(rows->Count() - 1);
  last->SetSelected(true);
  last->MakeVisible(false);
}

// The run's outcome, seen before it: a name another row takes first, or one
// that a file keeps which is neither renamed away earlier nor moved aside.
String TRenameEngine::PreviewConflict(TTreeNode* Node, const String& OldPath, const String& NewPath) {
  // An unchanged name is no conflict and takes no name in the sets.
  if (OldPath == NewPath) return String();
  if (!IsNameInOwnFolder(OldPath, NewPath)) return Texts.BadName;
  // A name is held when an earlier row took it, or a file is there that no earlier row vacated,
  // that is not this file under a case change, and that in template mode is not a later sibling
  // the real run would move aside.
  const bool held = FTaken.count(NewPath) != 0 ||
                    (Exists(NewPath) && FVacated.count(NewPath) == 0 && !TargetIsItself(OldPath, NewPath) &&
                     !(Settings.TemplateMode && LaterSiblingAt(Node, NewPath) != nullptr));
  if (held) return Texts.NameTaken;
  // The row takes the new name and frees the old one for later rows.
  FTaken.insert(NewPath);
  FVacated.insert(OldPath);
  return String();
}

// Only the case changes, and the target is this very file.
bool TRenameEngine::TargetIsItself(const String& OldPath, const String& NewPath) const {
  // Both tests are needed: on a case-sensitive disk two names differing in case are two files, and
  // SameFile tells them apart.
  return AnsiSameText(OldPath, NewPath) && SameFile(OldPath, NewPath);
}

void TRenameEngine::TellRenamed(const String& OldPath, const String& NewPath) {
  // Guarded, so a failing hook does not stop the run.
  if (Host.Renamed) Guarded([&] { Host.Renamed(OldPath, NewPath); });
}

bool TRenameEngine::DoRename(const String& OldPath, const String& NewPath) {
  return Rename ? Rename(OldPath, NewPath) : RenameFile(OldPath, NewPath);
}

void TRenameEngine::RealRename(TTreeNode* Node, const String& OldPath, const String& ShownOldPath,
                               const String& NewPath) {
  // A cancelled run adds no row.
  if (Cancelled()) return;
  if (OldPath == NewPath) return AddRow(TRenameKind::Skipped, ShownOldPath, NewPath, Texts.S16);
  // A vanished source file gets no row.
  if (!Exists(OldPath)) return;
  auto fail = [&](const String& Reason) {
    AddRow(TRenameKind::Failed, ShownOldPath, NewPath, Texts.S15 + ": " + Reason);
  };
  if (!IsNameInOwnFolder(OldPath, NewPath)) return fail(Texts.BadName);
  // Find-and-replace refuses a taken name; template mode first tries to move a later sibling out
  // of the way and skips the file with S17 if it cannot.
  if (Exists(NewPath) && !TargetIsItself(OldPath, NewPath)) {
    if (!Settings.TemplateMode) return fail(Texts.NameTaken);
    if (!MoveAsideBlockingFile(Node, NewPath)) return AddRow(TRenameKind::Skipped, ShownOldPath, NewPath, Texts.S17);
  }
  // errno is read right after the failed rename, before any other call can change it.
  if (!DoRename(OldPath, NewPath)) return fail(RenameFailureReason(Texts, NewPath, errno));
  // Told first: OldPath may be the node's own record, which follows next.
  TellRenamed(OldPath, NewPath);
  FollowRename(Node, NewPath);
  // AfterRealRun hands these nodes to RemoveRenamed.
  FRenamed.push_back(Node);
  AddRow(TRenameKind::Renamed, ShownOldPath, NewPath, Texts.S14);
}

// A later input file of the same level at the path; a name that differs in
// case only is another file on a case-sensitive disk.
TMyFileObject* TRenameEngine::LaterSiblingAt(TTreeNode* Node, const String& Path) const {
  // Only siblings after Node are searched, not earlier ones or children.
  for (TTreeNode* s = Node != nullptr ? Node->GetNextSibling() : nullptr; s != nullptr; s = s->GetNextSibling()) {
    TMyFileObject* rec = RecordOf(s);
    // A case-insensitive match filters first; then the path must match exactly or name the same
    // file on disk.
    if (rec == nullptr || rec->IsFolder || !AnsiSameText(rec->Path, Path)) continue;
    if (rec->Path == Path || SameFile(rec->Path, Path)) return rec;
  }
  return nullptr;
}

bool TRenameEngine::MoveAsideBlockingFile(TTreeNode* Node, const String& TargetPath) {
  bool moved = false;
  Guarded([&] {
    TMyFileObject* blocking = LaterSiblingAt(Node, TargetPath);
    if (blocking == nullptr) return;
    // Candidates run from "_2" upward; lstat skips names held by folders or dangling links: with
    // "b_2.jpg" taken, "b.jpg" becomes "b_3.jpg".
    const String stem = ExtractFilePath(blocking->Path) + NameWithoutExtension(blocking->Path) + "_";
    const String ext = NameExtension(blocking->Path);
    int64_t n = 2;
    while (EntryExists(stem + IntToStr(n) + ext)) ++n;
    const String candidate = stem + IntToStr(n) + ext;
    // The move calls RenameFile directly and counts only when the old entry is gone and the
    // candidate is there.
    if (!RenameFile(blocking->Path, candidate) || EntryExists(blocking->Path) || !EntryExists(candidate)) return;
    const String old = blocking->Path;
    // The sibling's record takes the new path, so its own turn later renames it from there.
    blocking->Path = candidate;
    moved = true;
    TellRenamed(old, candidate);
  });
  return moved;
}
