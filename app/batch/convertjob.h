// One conversion run as data: what Start read from the tab, once. The run,
// the road and the preview take it whole and read nothing else, so a dialog
// edited while a run or a preview works changes only the next job.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/types.h"

struct TOutputFormat;
class TIOParas;
class TOptionsInfo;

// The tab's switches as one conversion reads them.
struct TConvertSwitches {
  bool AdvancedOptions = false;
  bool KeepDate = false;
  bool AskOverwrite = true;
};

// Where the outputs go and how they are named.
struct TRunOutput {
  bool BesideSource = false;
  String OutputFolder;  // ignored beside the sources
  bool FolderStructure = true;
  bool ContinueSN = false;
  int32_t StartFromNO = 1;
  bool Rename = false;
  String Pattern;
  int32_t CaseIndex = 0;
};

// One entry of the input list in its displayed order, depth first: a file,
// or a folder before its own entries. Folder is the entry's folder below
// the output folder ("" at the top, no leading or trailing "/"); a folder
// entry's Folder is its own.
struct TJobInput {
  String Path;
  String Folder;
  bool IsFolder = false;
  int64_t Size = 0;
};

struct TConvertJob {
  const TOutputFormat* Format = nullptr;  // never nil in a made job
  // Copies, so nothing the dialogs do reaches a job already made.
  std::shared_ptr<const TIOParas> Paras;
  std::shared_ptr<const TOptionsInfo> Options;
  TConvertSwitches Switches;
  // The lossless JPEG crop instead of the decoded road, decided once.
  bool Lossless = false;
  TRunOutput Output;
  std::vector<TJobInput> Inputs;
};

// A job of the format row FormatIndex with copies of Paras and Options; the
// lossless road follows from them.
TConvertJob MakeConvertJob(int32_t FormatIndex, const TIOParas& Paras, const TOptionsInfo& Options,
                           const TConvertSwitches& Switches, const TRunOutput& Output = {},
                           std::vector<TJobInput> Inputs = {});
