// What the conversion preview and the picture viewer keep between their
// showings. The main window owns one for the whole run and stores the zoom
// choices with the settings; it hands it to its tabs, which hand it to the
// windows they open, so the windows never read it from the main window.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/rtl/graphtypes.h"

struct TPreviewMemory {
  // One mode of the window: the viewer or the conversion preview.
  struct TMode {
    // The next picture opens at 100 % rather than fitted.
    bool At100 = false;
    // 100 % was chosen with a button or a key, not reached by fitting.
    bool Force100 = false;
    // The first picture at 100 % is centred; later ones keep Origin.
    bool First = true;
    TPoint Origin{0, 0};
  };

  TMode Viewer;
  TMode Conversion{true, true};
  // The conversion preview's zoom over 100 % at its close; 0 for none.
  double ConversionZoom = 0;
  // The input-list index the conversion preview steps forward from: one
  // before the entry it shows first.
  int32_t ItemIndex = 0;

  // The conversion preview is to show entry Index of a list of Count (> 0)
  // entries first, limited to the list.
  void ShowFirst(int32_t Index, int32_t Count) { ItemIndex = std::clamp(Index, 0, Count - 1) - 1; }
};
