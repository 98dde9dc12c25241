// Placement rules of the SDL2 backend that need no display.
#pragma once

#include <cstdint>

#include "platform/rtl/graphtypes.h"

// The thicknesses of the frame a window manager draws round a window's
// client area.
struct TFrameBorders {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// A window in the window manager's frame given a client rectangle Client (on
// the screen) whose frame would not fit in the work area Work (a window
// manager giving back a "normal" size as large as the whole area, say) is
// made to fit: no larger than the area less the frame, and moved the least
// that puts the frame inside the area. A size that fits is returned as it
// is, wherever it stands (a user may keep a window partly off the screen).
TRect FitFramedInWorkArea(const TRect& Client, const TFrameBorders& Frame, const TRect& Work);
