// Every skinned control in each of its states, as the "controls" page shows
// them; the skin-look probes measure the same renders.
#pragma once

#include <vector>

#include "platform/rtl/strings.h"
#include "skins/gen/raster.h"

class TbsSkinData;

// The host's margin around the control in each picture.
inline constexpr int32_t kStateMargin = 6;

struct TStateShot {
  String Name;  // "normal", "hot", "pressed", "focused", "checked", "grayed", "disabled"
  TRaster Pixels;
};

// The names of the kinds of control on the page, in its order.
std::vector<String> ControlKinds();
// One kind at its designed size (or a larger one) in each of its states,
// normal first, each with kStateMargin of the host around it. Needs a
// headless session with an application.
std::vector<TStateShot> ControlStates(TbsSkinData& Skin, const String& Kind, bool Larger);
