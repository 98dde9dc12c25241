/*
 * Helpers for pages drawn from live windows. PumpLive delivers queued messages, and the readback
 * functions turn a window into a raster, masking what its region leaves out. TEffectsSwitch sets
 * skin effects for a scope and puts them back afterwards. The pointer helpers inject input on the
 * headless desktop and then call Settle, which pumps, advances the virtual clock by kSettleMs and
 * pumps again, so hover and leave states are drawn before the caller reads pixels.
 */
#include "skins/gen/sheets_live.h"

#include "platform/gui/headless.h"
#include "platform/gui/win_paint.h"
#include "platform/gui/win_readback.h"
#include "platform/vcl/forms.h"
#include "skin/engine/data/skindata.h"
#include "skins/gen/lint.h"
#include "skins/gen/sheets.h"
#include "skins/gen/specimen.h"

namespace {

// Long enough for hover and leave timers to have fired.
constexpr uint64_t kSettleMs = 300;
// The point where HoverAway and ReleaseAway park the pointer; those calls count on no shown window
// covering it.
constexpr int32_t kAwayX = 1275, kAwayY = 1020;

// Screen position of C's client centre, by integer halving: a control at screen (66, 66) of 75 x
// 25 gives (103, 78).
TPoint Centre(TControl* C) {
  const TPoint p = C->ClientToScreen(TPoint{0, 0});
  return TPoint{p.X + C->Width() / 2, p.Y + C->Height() / 2};
}

// The first pump lets the injected input be handled, and the clock jump makes the hover timers
// due. The second pump delivers what those timers queue.
void Settle() {
  PumpLive();
  Headless().AdvanceClock(kSettleMs);
  PumpLive();
}

}  // namespace

void PumpLive() {
  if (Application != nullptr) Application->ProcessMessages();
}

TRaster LiveWindowRaster(HWND Wnd, bool WithFrame) {
  // With the frame, every pixel that lies outside the window's region becomes paper.
  if (WithFrame) return WindowInRegion(Wnd, [](int32_t, int32_t) { return kPaper; });
  auto b = WindowPixels(Wnd, false);
  return b ? BitmapToRaster(*b) : TRaster(1, 1);
}

TRaster WindowInRegion(HWND Wnd, const std::function<TRgb(int32_t X, int32_t Y)>& Outside) {
  // When the pixels cannot be read, the result is 1 x 1 and no region is looked at.
  auto b = WindowPixels(Wnd, true);
  if (!b) return TRaster(1, 1);
  TRaster r = BitmapToRaster(*b);
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  // GetWindowRgn answers ERROR when the window has no region, and then every pixel is kept. Region
  // coordinates start at the window's top-left, the same origin as the raster read with its frame.
  if (GetWindowRgn(Wnd, rgn) != ERROR)
    for (int32_t y = 0; y < r.Height(); ++y)
      for (int32_t x = 0; x < r.Width(); ++x)
        if (!PtInRegion(rgn, x, y)) r.Set(x, y, Outside(x, y));
  DeleteObject(rgn);
  return r;
}

// The current setting is read in the initialiser, before it is changed, so the destructor can put
// it back.
TEffectsSwitch::TEffectsSwitch(TbsSkinData& Skin, bool On) : FSkin(Skin), FWas(Skin.EnableSkinEffects()) {
  FSkin.SetEnableSkinEffects(On);
}
TEffectsSwitch::~TEffectsSwitch() {
  FSkin.SetEnableSkinEffects(FWas);
  // Pumping here lets the repaints caused by restoring the setting happen before the next
  // readback.
  PumpLive();
}

std::unique_ptr<TSpecimenForm> MakeSpecimen(TbsSkinData& Skin) {
  auto f = std::make_unique<TSpecimenForm>(nullptr, StoredSkinCaptions());
  f->SetSkin(&Skin);
  f->Show();
  PumpLive();
  return f;
}

// The form is made active so its frame is drawn in the active look. RDW_FRAME is needed so the
// frame is repainted together with the client area.
TRaster SpecimenPixels(TSpecimenForm& Form, TbsSkinData& Skin, bool SkinnedFrame) {
  Skin.SetSkinnableForm(SkinnedFrame);
  PumpLive();
  SetActiveWindow(Form.Handle());
  RedrawWindow(Form.Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  PumpLive();
  return LiveWindowRaster(Form.Handle(), true);
}

void HoverCentre(TControl* C) {
  const TPoint p = Centre(C);
  Headless().MouseMove(p.X, p.Y);
  Settle();
}

void HoverAway() {
  Headless().MouseMove(kAwayX, kAwayY);
  Settle();
}

void PressCentre(TControl* C) {
  const TPoint p = Centre(C);
  // The pointer moves before the button goes down, so the control sees the pointer over it first,
  // as a real press would give.
  Headless().MouseMove(p.X, p.Y);
  Headless().MouseDown(p.X, p.Y);
  Settle();
}

void ReleaseAway() {
  // The button comes up at the parking point, so the control is left neither pressed nor hot.
  Headless().MouseMove(kAwayX, kAwayY);
  Headless().MouseUp(kAwayX, kAwayY);
  Settle();
}
