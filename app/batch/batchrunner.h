// The traversal of a conversion run: the job's input list in its order, with
// output subfolders when the structure is kept, the naming counter by its
// rules, and every file handed to the conversion road.
#pragma once

#include <cstdint>

#include "app/batch/convertjob.h"
#include "platform/rtl/types.h"

class TConvertRoad;

class TBatchRunner {
 public:
  explicit TBatchRunner(TConvertRoad& Road) : FRoad(Road) {}

  // The whole run over the job's inputs. Never raises.
  void RunBatch(const TConvertJob& Job);
  // Where a run of Job would write Source (the first file of its inputs
  // with that path), by the same walk and counter, converting nothing and
  // making no folder; empty when the inputs do not hold it.
  String PlannedDestination(const TConvertJob& Job, const String& Source);

  int32_t Counter() const { return FCounter; }

 private:
  void Walk();
  void EnterFolder(const TJobInput& Entry);
  void ConvertFileEntry(const TJobInput& Entry);
  void ReportUnconverted(const TJobInput& Entry);
  // Where a file of the folder RelPath goes (the counter moves on by rename).
  String DestinationOf(const TJobInput& Entry);
  void ResetCounter();
  void Start(const TConvertJob& Job);
  // Cancelled, or the planned file found.
  bool Cancelled() const;

  TConvertRoad& FRoad;
  const TConvertJob* FJob = nullptr;
  // The output folder of the run, ending in "/" (empty beside the sources).
  String FOutputFolder;
  int32_t FCounter = 0;
  // The folder of the entry before, and the folder below which nothing could
  // be made (empty: none).
  String FFolder;
  String FUnwritable;
  // While a destination is planned: the source looked for, and what it got.
  const String* FPlanFor = nullptr;
  String FPlanned;
};

// True when Folder is Parent or lies below it.
bool FolderWithin(const String& Folder, const String& Parent);
