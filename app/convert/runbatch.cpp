/*
 * Handles the Start button of the batch convert tab. CheckStart checks the input list, the output
 * folder and the rename pattern; it can expand a relative folder against the shell list's path and
 * offer to create a missing folder. BntStartClick then takes a job from the controls, adds the
 * checked folder, and shows the modal progress dialog. The dialog's RunBatch callback passes that
 * job to a runner made on first use. After the dialog closes, the dialog, the job and the road's
 * progress pointer are cleared, so each click starts fresh. RunOutput works out the same folder
 * without asking anything or changing the edit.
 */
#include <cctype>
#include <cerrno>
#include <cstring>

#include "app/batch/batchrunner.h"
#include "app/batch/outputformat.h"
#include "app/convert/batchconverttab.h"
#include "app/convert/convertdialog.h"
#include "app/input/inputbrowser.h"
#include "app/input/inputtree.h"
#include "app/input/stringcollection.h"
#include "app/main/bconvert.h"
#include "app/settings/guarded.h"
#include "app/settings/marloutils.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/files.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/forms.h"
#include "shell/shelllist.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinedit.h"
#include "skin/controls/skingauge.h"
#include "skin/controls/skinmessage.h"
#include "skin/controls/skinspinedit.h"

TBatchRunner& TBatchConvertTab::Runner() {
  // The runner is built once with the road and reused by every later run and preview.
  if (!FRunner) FRunner = std::make_unique<TBatchRunner>(Road());
  return *FRunner;
}

// The folder as Start would take it, without its questions.
TRunOutput TBatchConvertTab::RunOutput() const {
  TRunOutput o;
  // A checked box sends outputs to the output folder; an unchecked one writes them beside each
  // source.
  o.BesideSource = !ChkSaveInSameFolder->Checked();
  o.OutputFolder = Trim(OutputFolder->Text());
  const String listFolder = Browser().ShellList->GetPath();
  if (!o.BesideSource && !o.OutputFolder.empty() && !listFolder.empty() && DirectoryExists(listFolder))
    o.OutputFolder = ExpandRelativeFolder(listFolder, o.OutputFolder);
  o.FolderStructure = ChkFolderStructure->Checked();
  o.ContinueSN = ContinueSN->Checked();
  // The spin value is rounded to the nearest whole number.
  o.StartFromNO = int32_t(Round(StartFromNO->Value()));
  o.Rename = ChkRename->Checked();
  o.Pattern = NameEdit->Text();
  o.CaseIndex = CaseList->ItemIndex();
  return o;
}

void TBatchConvertTab::RunBatch() {
  // Without a job made by Start, the dialog's callback does nothing.
  if (!FJob) return;
  // The runner reports to the dialog; BntStartClick clears this pointer once the dialog is gone.
  Road().Progress = FConvertDialog;
  Runner().RunBatch(*FJob);
}

String TBatchConvertTab::PlannedDestination(const TConvertJob& Job, const String& Source) {
  const String name = Runner().PlannedDestination(Job, Source);
  // For outputs beside the source, the runner's bare name is joined to the source's folder; an
  // empty name is returned as it is.
  return Job.Output.BesideSource && !name.empty() ? AddTrailingBackslash(ExtractFilePath(Source)) + name : name;
}

namespace {

// Indexes into the tab's message table, which Ask looks up.
constexpr int32_t kEmptyList = 6, kNoOutputFolder = 7, kCreateFolder = 8, kCreateFailed = 9, kPatternNeeds = 10,
                  kPatternSeparator = 25;

// Why a folder could not be made, from the system's error, in the words of
// the program's messages.
String CreateFailureReason(int Error) {
  switch (Error) {
    case ENAMETOOLONG: return "the name is too long";
    case EACCES:
    case EPERM: return "you may not write in the folder it goes into";
    case EROFS: return "the disk is read-only";
    case ENOSPC:
    case EDQUOT: return "the disk is full";
    case EEXIST:
    case ENOTDIR: return "a file of that name is in the way";
    case ENOENT: return "a folder of its path is missing";
    case ELOOP: return "its path runs round in links";
    default: break;
  }
  // CreateOutputFolder clears errno first, so zero means the failure set no error code.
  if (Error == 0) return "the system did not say why";
  String said = std::strerror(Error);
  // Lowercased so the system's text reads mid-sentence after the message's colon.
  said[0] = char(std::tolower(uint8_t(said[0])));
  return said;
}

}  // namespace

// The checks of the Start button; false stops with the focus on the control
// to correct.
bool TBatchConvertTab::CheckStart() {
  const TMsgDlgButtons ok{TMsgDlgBtn::mbOK};
  // Kept so BntStartClick can copy the checked choice into the job.
  FBesideSource = !ChkSaveInSameFolder->Checked();
  if (FileCount() <= 0) {
    Ask(kEmptyList, String(), TMsgDlgType::mtInformation, ok);
    return false;
  }
  FOutputFolder = Trim(OutputFolder->Text());
  if (!FBesideSource) {
    if (FOutputFolder.empty()) {
      Ask(kNoOutputFolder, String(), TMsgDlgType::mtInformation, ok);
      SafeFocus(OutputFolder);
      return false;
    }
    const String listFolder = Browser().ShellList->GetPath();
    if (!listFolder.empty() && DirectoryExists(listFolder)) {
      FOutputFolder = ExpandRelativeFolder(listFolder, FOutputFolder);
      // The edit shows the expanded folder, so the job and later clicks use it.
      OutputFolder->SetText(FOutputFolder);
    }
    // Only a missing folder prompts; a refusal or a failed creation stops the start.
    if (!DirectoryExists(FOutputFolder) && !CreateOutputFolder()) {
      SafeFocus(OutputFolder);
      return false;
    }
  }
  if (!ChkRename->Checked()) return true;
  const String pattern = NameEdit->Text();
  // A separator would write outside the output folder.
  if (pattern.find_first_of("/\\") != String::npos) {
    Ask(kPatternSeparator, String(), TMsgDlgType::mtInformation, ok);
    SafeFocus(NameEdit);
    return false;
  }
  // The pattern needs at least one # or * counter, so "plain" is refused.
  if (pattern.find_first_of("#*") == String::npos) {
    Ask(kPatternNeeds, String(), TMsgDlgType::mtInformation, ok);
    if (NameEdit->Visible()) SafeFocus(NameEdit);
    return false;
  }
  return true;
}

bool TBatchConvertTab::CreateOutputFolder() {
  if (Ask(kCreateFolder, FOutputFolder, TMsgDlgType::mtConfirmation,
          TMsgDlgButtons{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
    return false;
  // Cleared so a stale code cannot be reported as the reason.
  errno = 0;
  if (ForceDirectories(FOutputFolder)) return true;
  Ask(kCreateFailed, FOutputFolder, TMsgDlgType::mtError, TMsgDlgButtons{TMsgDlgBtn::mbOK}, CreateFailureReason(errno));
  return false;
}

void TBatchConvertTab::ShowConvertDialog() {
  if (FConvertDialog == nullptr) {
    FConvertDialog = new TBatchConvertDialog(FMainForm);
    FConvertDialog->RunBatch = [this] { RunBatch(); };
    // A skin is applied only when the main form is a TBatchConvert.
    if (auto* main = dynamic_cast<TBatchConvert*>(FMainForm)) FConvertDialog->SetSkinData(main->bsSkinData1);
  }
  // The gauge is reset to 0..FileCount on each run.
  FConvertDialog->FileCount = FileCount();
  FConvertDialog->PBar->SetMinValue(0);
  FConvertDialog->PBar->SetMaxValue(FileCount());
  FConvertDialog->PBar->SetValue(0);
  const String title = Application->Title();
  // The run may change the application title; it is restored on every exit, including a throw from
  // ShowModal.
  auto restore = ScopeExit([&] { Application->SetTitle(title); });
  FConvertDialog->ShowModal();
  if (FMainForm != nullptr) ForceForegroundWindow(FMainForm->Handle());
}

void TBatchConvertTab::BntStartClick(TObject*) {
  Guarded([&] {
    // A failed check saves nothing and shows no dialog.
    if (!CheckStart()) return;
    SaveSettings();
    // Everything the run reads, taken now: the checked folder and the
    // inputs as listed.
    auto job = std::make_unique<TConvertJob>(MakeJob());
    job->Output.BesideSource = FBesideSource;
    job->Output.OutputFolder = FOutputFolder;
    FJob = std::move(job);
    Repaint();
    ShowConvertDialog();
    // The shell list is refreshed only when outputs may have landed in the folder it shows.
    if (FBesideSource || SameFolder(Browser().ShellList->GetPath(), FOutputFolder)) Browser().ShellList->Populate();
    Repaint();
  });
  // Runs after Guarded whatever happened inside it, so a stale dialog or job never reaches the
  // next click.
  delete FConvertDialog;
  FConvertDialog = nullptr;
  FJob.reset();
  if (FRoad) FRoad->Progress = nullptr;
}
