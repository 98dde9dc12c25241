// Test support (included by *_test.cpp only): the order in which Tab reaches
// the convert tab's controls from the page tabs, the way they stand: the
// file side, the input list and its buttons, the output settings, the run
// buttons, and the page tabs again.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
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

// The Tab presses from one control of the convert tab to another, in the
// order a keyboard user walks it; Extra for controls a case's content shows
// between them. A name not in the order walks from the first.
inline std::vector<std::string> ConvertTabs(const String& From, const String& To, int32_t Extra = 0) {
  const std::vector<String> order = ConvertTabOrder();
  const auto at = [&](const String& Name) { return std::find(order.begin(), order.end(), Name) - order.begin(); };
  const auto n = static_cast<std::ptrdiff_t>(order.size());
  return std::vector<std::string>(size_t((at(To) - at(From) + n) % n + Extra), "Tab");
}
