// Shared by the contact-sheet pages drawn from live windows: pumping, reading
// windows back, effects switched for a page, the specimen window and input
// injected on the headless desktop.
#pragma once

#include <functional>
#include <memory>

#include "platform/gui/windows.h"
#include "skins/gen/raster.h"

class TbsSkinData;
class TControl;
class TSpecimenForm;

// Delivers what is queued, when an application runs.
void PumpLive();
// The window's pixels (with or without its frame); 1 x 1 when it has none.
// With its frame, what the window's region leaves out of its rectangle is the
// sheet's paper, as the desktop shows what lies under a shaped window.
TRaster LiveWindowRaster(HWND Wnd, bool WithFrame);
// The window's pixels with its frame inside its region and Outside(X, Y)
// where the region leaves its rectangle: the surface there holds whatever
// was painted before the region was set (or nothing).
TRaster WindowInRegion(HWND Wnd, const std::function<TRgb(int32_t X, int32_t Y)>& Outside);

// Skin effects off (or on) for a scope, restored at its end.
class TEffectsSwitch {
 public:
  TEffectsSwitch(TbsSkinData& Skin, bool On);
  ~TEffectsSwitch();
  TEffectsSwitch(const TEffectsSwitch&) = delete;
  TEffectsSwitch& operator=(const TEffectsSwitch&) = delete;

 private:
  TbsSkinData& FSkin;
  bool FWas;
};
struct TEffectsOff : TEffectsSwitch {
  explicit TEffectsOff(TbsSkinData& Skin) : TEffectsSwitch(Skin, false) {}
};
struct TEffectsOn : TEffectsSwitch {
  explicit TEffectsOn(TbsSkinData& Skin) : TEffectsSwitch(Skin, true) {}
};

// The specimen in the skin, shown at its place on the desktop.
std::unique_ptr<TSpecimenForm> MakeSpecimen(TbsSkinData& Skin);
// The whole specimen window with the skinned frame or the native one.
TRaster SpecimenPixels(TSpecimenForm& Form, TbsSkinData& Skin, bool SkinnedFrame);

// The pointer moved onto the middle of C (or well away from every window),
// with the virtual clock advanced past hover delays.
void HoverCentre(TControl* C);
void HoverAway();
// A press (and its release) of the left button in the middle of C.
void PressCentre(TControl* C);
void ReleaseAway();
