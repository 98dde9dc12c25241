// The traversal of a conversion run: the input tree in its displayed order,
// depth first, with output subfolders when the structure is kept, the naming
// counter by its rules, and every file handed to the conversion road.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/rtl/types.h"

class TConvertRoad;
struct TOutputFormat;
class TMyFileObject;
class TTreeNode;
class TTreeView;

// The tab's settings as one run reads them.
struct TBatchRunOptions {
  bool BesideSource = false;
  String OutputFolder;  // ignored beside the sources
  bool FolderStructure = true;
  bool ContinueSN = false;
  int32_t StartFromNO = 1;
  bool Rename = false;
  String Pattern;
  int32_t CaseIndex = 0;
  const TOutputFormat* Format = nullptr;  // nil: JPEG
};

class TBatchRunner {
 public:
  explicit TBatchRunner(TConvertRoad& Road) : FRoad(Road) {}

  // The whole run over the tree's top level. Never raises.
  void RunBatch(TTreeView* Tree, const TBatchRunOptions& Options);
  // Where a run with Options would write Source (the first file of the tree
  // with that path), by the same walk and counter, converting nothing and
  // making no folder; empty when the tree does not hold it.
  String PlannedDestination(TTreeView* Tree, const TBatchRunOptions& Options, const String& Source);
  // The children of Node; RelPath is the folder's path below the output
  // folder, without leading or trailing "/".
  void ConvertFolderNode(TTreeNode* Node, const String& RelPath);

  int32_t Counter() const { return FCounter; }
  // The output folder of the run, ending in "/" (empty beside the sources).
  const String& OutputFolder() const { return FOptions.OutputFolder; }
  // Decides the lossless road for the run; empty: never.
  std::function<bool()> CheckLosslessOnly;
  // The conversion of one file; empty: the road's own.
  std::function<void(const String& Source, const String& Destination)> ConvertFile;

 private:
  void ConvertLevel(TTreeNode* First, const String& RelPath);
  void ConvertFolderEntry(TTreeNode* Node, const String& RelPath);
  void ConvertFileEntry(const TMyFileObject* Record, const String& RelPath);
  void ReportUnconverted(TTreeNode* Node, const String& RelPath);
  // Where a file of the folder RelPath goes (the counter moves on by rename).
  String DestinationOf(const TMyFileObject* Record, const String& RelPath);
  void ResetCounter();
  void Start(const TBatchRunOptions& Options);
  // Cancelled, or the planned file found.
  bool Cancelled() const;

  TConvertRoad& FRoad;
  TBatchRunOptions FOptions;
  int32_t FCounter = 0;
  // While a destination is planned: the source looked for, and what it got.
  const String* FPlanFor = nullptr;
  String FPlanned;
};
