// A button description drawn at any size: the rect of its state and the
// nine-part image of a rect grown by the difference between the wanted size
// and its skin rect (drop-down cells, tabs drawn as buttons).
#pragma once

#include <cstdint>

#include "platform/gui/graphics.h"
#include "skin/engine/data/skincontroldata.h"

// The down rect when Down (the active rect when it has none), the active
// rect when Active; the skin rect when the chosen rect is empty.
TRect ButtonStateRect(const TbsDataSkinButtonControl& D, bool Down, bool Active);
// B becomes W x H: Source of Picture with D's corner points, client rect and
// stretch settings, every part past the corners grown by the size difference.
void BuildGrownSkinImage(const TbsDataSkinCustomControl& D, TBitmap* Picture, const TRect& Source, int32_t W, int32_t H,
                         TBitmap* B);
