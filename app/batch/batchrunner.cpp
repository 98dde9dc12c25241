#include "app/batch/batchrunner.h"

#include "app/batch/convertroad.h"
#include "app/batch/outputformat.h"
#include "app/batch/outputnaming.h"
#include "app/settings/guarded.h"
#include "app/settings/marloutils.h"
#include "platform/rtl/files.h"
#include "platform/rtl/power.h"
#include "platform/rtl/strings.h"

bool FolderWithin(const String& Folder, const String& Parent) {
  return Folder.size() >= Parent.size() && Folder.compare(0, Parent.size(), Parent) == 0 &&
         (Folder.size() == Parent.size() || Folder[Parent.size()] == '/');
}

bool TBatchRunner::Cancelled() const {
  if (FPlanFor != nullptr) return !FPlanned.empty();
  return FRoad.Progress != nullptr && FRoad.Progress->Cancelled();
}

void TBatchRunner::ResetCounter() {
  if (!FJob->Output.ContinueSN) FCounter = FJob->Output.StartFromNO - 1;
}

void TBatchRunner::Start(const TConvertJob& Job) {
  FJob = &Job;
  FCounter = Job.Output.StartFromNO - 1;
  FOutputFolder = Job.Output.BesideSource ? String() : AddTrailingBackslash(Job.Output.OutputFolder);
  FFolder.clear();
  FUnwritable.clear();
  // The folder checked at the start is the run's to its end, wherever it is
  // moved and whatever takes its path meanwhile.
  if (FPlanFor == nullptr) FRoad.HoldOutputFolder(FOutputFolder);
}

void TBatchRunner::RunBatch(const TConvertJob& Job) {
  // The system stays awake while the run goes, and sleeps again once it
  // ended, was cancelled or failed. The lock is asked for in the background:
  // the run waits for no bus, and goes on without the lock where none answers.
  TSystemAwake awake;
  FRoad.BeginRun(Job.Inputs);
  Guarded([&] {
    Start(Job);
    Walk();
  });
  FRoad.EndRun();
  FJob = nullptr;
}

String TBatchRunner::PlannedDestination(const TConvertJob& Job, const String& Source) {
  const int32_t counter = FCounter;
  FPlanFor = &Source;
  FPlanned.clear();
  Guarded([&] {
    Start(Job);
    Walk();
  });
  // The run's own state is the run's: a plan made between runs leaves it.
  FPlanFor = nullptr;
  FJob = nullptr;
  FCounter = counter;
  return FPlanned;
}

// Numbering starts again around a folder whose outputs are kept apart (the
// structure, or beside the sources); into one flat folder it runs on. The
// files below a folder that could not be made are reported as one block.
void TBatchRunner::Walk() {
  const TRunOutput& o = FJob->Output;
  const bool apart = o.BesideSource || o.FolderStructure;
  for (const TJobInput& e : FJob->Inputs) {
    if (Cancelled()) return;
    if (FPlanFor == nullptr && FRoad.Progress != nullptr) FRoad.Progress->KeepResponsive();
    const bool stillUnwritable = !FUnwritable.empty() && FolderWithin(e.Folder, FUnwritable);
    if (e.Folder != FFolder && apart && !(stillUnwritable && FolderWithin(FFolder, FUnwritable))) ResetCounter();
    FFolder = e.Folder;
    if (!stillUnwritable) FUnwritable.clear();
    if (e.IsFolder) {
      if (!stillUnwritable) EnterFolder(e);
    } else if (stillUnwritable) {
      ReportUnconverted(e);
    } else {
      ConvertFileEntry(e);
    }
  }
}

void TBatchRunner::EnterFolder(const TJobInput& Entry) {
  if (FJob->Output.BesideSource || !FJob->Output.FolderStructure || FPlanFor != nullptr) return;
  if (!FRoad.MakeOutputFolder(FOutputFolder + Entry.Folder)) FUnwritable = Entry.Folder;
}

String TBatchRunner::DestinationOf(const TJobInput& Entry) {
  const TRunOutput& o = FJob->Output;
  const TOutputFormat& format = FJob->Format != nullptr ? *FJob->Format : OutputFormatRow(ofJPEG);
  const String name = o.Rename ? BuildOutputName(Entry.Path, o.Pattern, FCounter, format, o.CaseIndex)
                               : PlainOutputName(ExtractFileName(Entry.Path), format);
  const bool below = !o.BesideSource && o.FolderStructure && !Entry.Folder.empty();
  return FOutputFolder + (below ? Entry.Folder + "/" : String()) + name;
}

void TBatchRunner::ConvertFileEntry(const TJobInput& Entry) {
  const String destination = DestinationOf(Entry);
  if (FPlanFor != nullptr) {
    if (Entry.Path == *FPlanFor) FPlanned = destination;
    return;
  }
  Guarded([&] { FRoad.ConvertFile(*FJob, Entry.Path, destination, false, nullptr, nullptr); });
}

// The files of a folder that could not be made are reported as failed, so
// the rows, the gauge and the totals account for every file.
void TBatchRunner::ReportUnconverted(const TJobInput& Entry) {
  IConvertProgress* d = FRoad.Progress;
  if (d == nullptr) return;
  const String status = FRoad.Text(ctFailed) + ": " + FRoad.Text(ctFolderUnwritable);
  const String destination = DestinationOf(Entry);
  d->AddFileRow(crSkippedOrFailed, Entry.Path, destination, FRoad.Text(ctProcessing));
  d->ReportFileResult(crFailed, Entry.Path, destination, status, Entry.Size, 0);
}
