#include "app/batch/batchrunner.h"

#include "app/batch/convertroad.h"
#include "app/batch/outputformat.h"
#include "app/batch/outputnaming.h"
#include "app/settings/fileobject.h"
#include "app/settings/guarded.h"
#include "app/settings/marloutils.h"
#include "platform/rtl/files.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/comctrls_treeview.h"

bool TBatchRunner::Cancelled() const {
  if (FPlanFor != nullptr) return !FPlanned.empty();
  return FRoad.Progress != nullptr && FRoad.Progress->Cancelled();
}

void TBatchRunner::ResetCounter() {
  if (!FOptions.ContinueSN) FCounter = FOptions.StartFromNO - 1;
}

void TBatchRunner::Start(const TBatchRunOptions& Options) {
  FOptions = Options;
  FCounter = Options.StartFromNO - 1;
  FOptions.OutputFolder = Options.BesideSource ? String() : AddTrailingBackslash(Options.OutputFolder);
}

void TBatchRunner::RunBatch(TTreeView* Tree, const TBatchRunOptions& Options) {
  Guarded([&] {
    Start(Options);
    FRoad.OverwriteAnswer = 0;
    FRoad.BesideSource = Options.BesideSource;
    FRoad.Lossless = CheckLosslessOnly ? CheckLosslessOnly() : false;
    ConvertLevel(Tree->Items()->GetFirstNode(), String());
  });
}

String TBatchRunner::PlannedDestination(TTreeView* Tree, const TBatchRunOptions& Options, const String& Source) {
  const TBatchRunOptions kept = FOptions;
  const int32_t counter = FCounter;
  FPlanFor = &Source;
  FPlanned.clear();
  Guarded([&] {
    Start(Options);
    ConvertLevel(Tree->Items()->GetFirstNode(), String());
  });
  // The run's own state is the run's: a plan made between runs leaves it.
  FPlanFor = nullptr;
  FOptions = kept;
  FCounter = counter;
  return FPlanned;
}

void TBatchRunner::ConvertFolderNode(TTreeNode* Node, const String& RelPath) {
  ConvertLevel(Node->GetFirstChild(), RelPath);
}

void TBatchRunner::ConvertLevel(TTreeNode* First, const String& RelPath) {
  for (TTreeNode* n = First; n != nullptr; n = n->GetNextSibling()) {
    if (Cancelled()) return;
    if (FPlanFor == nullptr && FRoad.Progress != nullptr) FRoad.Progress->KeepResponsive();
    const auto* r = static_cast<const TMyFileObject*>(n->Data());
    if (r == nullptr) continue;
    if (r->IsFolder)
      ConvertFolderEntry(n, RelPath.empty() ? r->Name : RelPath + "/" + r->Name);
    else
      ConvertFileEntry(r, RelPath);
  }
}

// Numbering starts again around a folder whose outputs are kept apart (the
// structure, or beside the sources); into one flat folder it runs on.
void TBatchRunner::ConvertFolderEntry(TTreeNode* Node, const String& RelPath) {
  if (FOptions.BesideSource || !FOptions.FolderStructure) {
    if (FOptions.BesideSource) ResetCounter();
    ConvertFolderNode(Node, RelPath);
    if (FOptions.BesideSource) ResetCounter();
    return;
  }
  const String folder = FOptions.OutputFolder + RelPath;
  if (FPlanFor == nullptr) ForceDirectories(folder);
  ResetCounter();
  if (FPlanFor != nullptr || DirectoryExists(folder))
    ConvertFolderNode(Node, RelPath);
  else
    ReportUnconverted(Node, RelPath);
  ResetCounter();
}

String TBatchRunner::DestinationOf(const TMyFileObject* Record, const String& RelPath) {
  const TOutputFormat& format = FOptions.Format != nullptr ? *FOptions.Format : OutputFormatRow(ofJPEG);
  const String name = FOptions.Rename
                          ? BuildOutputName(Record->Path, FOptions.Pattern, FCounter, format, FOptions.CaseIndex)
                          : PlainOutputName(Record->Name, format);
  const bool below = !FOptions.BesideSource && FOptions.FolderStructure && !RelPath.empty();
  return FOptions.OutputFolder + (below ? RelPath + "/" : String()) + name;
}

void TBatchRunner::ConvertFileEntry(const TMyFileObject* Record, const String& RelPath) {
  const String destination = DestinationOf(Record, RelPath);
  if (FPlanFor != nullptr) {
    if (Record->Path == *FPlanFor) FPlanned = destination;
    return;
  }
  Guarded([&] {
    if (ConvertFile)
      ConvertFile(Record->Path, destination);
    else
      FRoad.ConvertFile(Record->Path, destination, false, nullptr, nullptr);
  });
}

// The files of a folder that could not be made are reported as failed, so
// the rows, the gauge and the totals account for every file.
void TBatchRunner::ReportUnconverted(TTreeNode* Node, const String& RelPath) {
  IConvertProgress* d = FRoad.Progress;
  const String status = FRoad.Text(ctFailed) + ": " + FRoad.Text(ctFolderUnwritable);
  for (TTreeNode* n = Node->GetFirstChild(); n != nullptr && d != nullptr; n = n->GetNextSibling()) {
    const auto* r = static_cast<const TMyFileObject*>(n->Data());
    if (r == nullptr) continue;
    if (r->IsFolder) {
      ReportUnconverted(n, RelPath + "/" + r->Name);
      continue;
    }
    const String destination = DestinationOf(r, RelPath);
    d->AddFileRow(crSkippedOrFailed, r->Path, destination, FRoad.Text(ctProcessing));
    d->ReportFileResult(crSkippedOrFailed, r->Path, destination, status, r->Size, 0);
  }
}
