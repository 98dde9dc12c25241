// Test support (included by *_test.cpp only): the order in which Tab reaches
// the convert tab's controls from the page tabs, the way they stand: the
// file side, the input list and its buttons, the output settings, the run
// buttons, and the page tabs again.
#pragma once

#include <vector>

#include "platform/rtl/types.h"

inline std::vector<String> ConvertTabOrder() {
  return {"SourceFolder",
          "BntSourceFolder",
          "ShellList",
          "FiletypeList",
          "SortList",
          "TreeView",
          "BntAdd",
          "BntAddAll",
          "BntRemove",
          "BntClear",
          "OutputFormat",
          "bsSkinButton3",
          "ChkSaveInSameFolder",
          "OutputFolder",
          "BntSelectFolder",
          "ChkAdvancedOptions",
          "ChkRename",
          "ChkKeepDataTime",
          "BntAsk",
          "ChkPreview",
          "BntPreview",
          "BntClose",
          "BntStart",
          "Pages"};
}
