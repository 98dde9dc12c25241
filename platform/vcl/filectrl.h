// Names of files and folders fitted to the room a control or a message has.
#pragma once

#include <cstdint>

#include "platform/rtl/types.h"

class TCanvas;

// FileName as it fits in MaxLen pixels of the canvas's font: whole when it
// fits; else its middle gives way to "...", as the shell shortens a path,
// keeping the start and the last name whole where there is room for it, and
// otherwise as much of the start and of the end as fits. However long the
// name, the work is bounded by MaxLen.
String MinimizeName(const String& FileName, TCanvas* Canvas, int32_t MaxLen);
