// The conversion preview and picture viewer window is made by a library above
// the tabs and the options dialog that open it: it registers one opener here
// at start-up, so the openers never include it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/rtl/strings.h"

class TComponent;
class TOptionsInfo;
struct TPreviewMemory;

struct TPreviewRequest {
  bool ConversionMode = true;
  String Caption;
  // Viewer mode: the file list's entry shown first.
  int32_t ViewerIndex = -1;
  String ViewerPath;
  // Conversion mode: the advanced options to convert with, a copy no one
  // edits; nil: the live options.
  std::shared_ptr<const TOptionsInfo> Options;
  // What the window keeps between showings, from the tab that opens it;
  // without one the window starts afresh.
  TPreviewMemory* Memory = nullptr;
};

// Makes the window owned by Owner (the main window), shows it modally and
// releases it.
using TPreviewOpener = std::function<void(TComponent* Owner, const TPreviewRequest& Request)>;

// A later registration replaces the earlier one; an empty opener removes it.
void RegisterPreviewOpener(TPreviewOpener Opener);
// Runs the registered opener; without one, nothing happens.
void OpenPreviewWindow(TComponent* Owner, const TPreviewRequest& Request);
