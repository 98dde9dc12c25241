// Every skinned control in each of its states, as the "controls" page shows
// them; the skin-look probes measure the same renders.
#pragma once

#include <vector>

#include "platform/gui/text.h"
#include "platform/rtl/strings.h"
#include "skins/gen/raster.h"
#include "skins/gen/readability.h"

class TbsSkinData;

// The host's margin around the control in each picture.
inline constexpr int32_t kStateMargin = 6;

struct TStateShot {
  String Name;  // "normal", "hot", "pressed", "focused", "checked", "grayed", "disabled"
  TRaster Pixels;
  std::vector<TTextInk> Inks;  // the text drawn for the picture
};

// The names of the kinds of control on the page, in its order.
std::vector<String> ControlKinds();
// One kind at its designed size (or a larger one) in each of its states,
// normal first, each with kStateMargin of the host around it. Needs a
// headless session with an application.
std::vector<TStateShot> ControlStates(TbsSkinData& Skin, const String& Kind, bool Larger);
// Every text of every control on the page (or of one kind), each state at
// both sizes, that does not stand off its ground; named "kind W x H, state".
std::vector<TReadabilityFault> ControlsReadability(TbsSkinData& Skin, const String& Kind = "");
