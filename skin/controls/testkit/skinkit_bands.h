// The kit's "controlbar" description for the band containers, on a picture
// of its own: solid blocks of known colours.
#pragma once

#include "skin/controls/testkit/skinkit.h"

namespace SkinKit {

// Frame: nine-part (0, 0, 30, 30), 3-pixel BandBarEdge edges round a
// BandBarFace client part.
inline constexpr TColor BandBarEdge = Rgb(40, 40, 110);
inline constexpr TColor BandBarFace = Rgb(235, 225, 200);
inline constexpr int32_t BandBarEdgeSize = 3;
// Band frame "itemrect" (40, 0, 70, 24): the 11-pixel grabber strip at its
// left BandGrab, 2-pixel BandItemEdge edges elsewhere, its middle white.
inline constexpr TColor BandGrab = Rgb(180, 60, 60);
inline constexpr TColor BandItemEdge = Rgb(60, 120, 60);
// Grips: "vgriprect" (80, 0, 84, 20) and "hgriprect" (90, 0, 110, 4), 2-pixel
// GripCap caps round a GripMiddle middle.
inline constexpr TColor GripCap = Rgb(0, 90, 90);
inline constexpr TColor GripMiddle = Rgb(250, 170, 0);

void AddBandDescriptions(TbsSkinData* Skin);

}  // namespace SkinKit
