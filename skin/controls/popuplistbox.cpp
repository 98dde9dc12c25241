/*
 * Shows and hides the combo box's drop-down window without activating it, and fades it in when the
 * owning box asks. Show reads the owner's settings through ApplyAlpha, places the window at the
 * point, and hands a liveness check to FadeIn, which raises the opacity while pumping messages.
 * FAlphaApplied and FAlphaValue remember what was last set on the window, so the layered style and
 * the opacity are written only when they differ from the owner's settings.
 */
#include "skin/controls/popuplistbox.h"

#include <algorithm>

#include "platform/gui/windows.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/components.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/messages.h"
#include "skin/engine/data/skindraw.h"

namespace {

constexpr uint32_t kHideFlags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW;
// Each step raises the opacity by 10, at most once every 5 ms of tick time, so a target of 200
// takes 20 steps.
constexpr int32_t kFadeStep = 10;
constexpr uint64_t kFadeInterval = 5;

}  // namespace

TbsPopupListBox::TbsPopupListBox(TComponent* AOwner, TListFactory MakeList) : TbsSkinListBox(AOwner, MakeList) {
  TControlStyle style = ControlStyle();
  style.Include(TControlStyleItem::csAcceptsControls);
  style.Include(TControlStyleItem::csNoDesignVisible);
  style.Include(TControlStyleItem::csReplicatable);
  SetControlStyle(style);
  // The list starts hidden; Show makes it visible.
  SetVisible(false);
}

void TbsPopupListBox::CreateParams(TCreateParams& Params) {
  TbsSkinListBox::CreateParams(Params);
  // Replaces the inherited styles outright: a borderless popup that clips its children, in a tool
  // window.
  Params.Style = WS_POPUP | WS_CLIPCHILDREN;
  Params.ExStyle = WS_EX_TOOLWINDOW;
  Params.WindowClass.style |= CS_SAVEBITS;
  if (IsWindowsXP()) Params.WindowClass.style |= CS_DROPSHADOW;
}

void TbsPopupListBox::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    // A click in the list does not activate its window, so the box keeps the focus.
    case WM_MOUSEACTIVATE: Message.Result = MA_NOACTIVATE; break;
    default: TbsSkinListBox::Dispatch(Message); break;
  }
}

void TbsPopupListBox::Hide() {
  // Hides the window without moving it, resizing it, changing its order or activating anything,
  // then brings Visible into line.
  SetWindowPos(Handle(), nullptr, 0, 0, 0, 0, kHideFlags);
  SetVisible(false);
}

bool TbsPopupListBox::ApplyAlpha(IbsPopupListOwner* Owner) {
  const bool blend = Owner->AlphaBlend();
  if (blend != FAlphaApplied) {
    const uint32_t ex = uint32_t(GetWindowLong(Handle(), GWL_EXSTYLE));
    // The layered style is switched only when the blend setting has changed since the last call.
    SetWindowLong(Handle(), GWL_EXSTYLE, intptr_t(blend ? ex | WS_EX_LAYERED : ex & ~WS_EX_LAYERED));
    FAlphaApplied = blend;
  }
  if (!blend) return false;
  const uint8_t value = Owner->AlphaBlendValue();
  if (FAlphaValue != value) {
    // With the animation every drop-down starts transparent.
    FAlphaValue = Owner->AlphaBlendAnimation() ? 0 : value;
    SetWindowAlpha(Handle(), FAlphaValue);
  }
  return Owner->AlphaBlendAnimation();
}

// The fade-in pumps messages, and a handler may close or free the list or
// its owner: both are re-checked after every pump, and nothing of this
// object is touched once it is gone.
void TbsPopupListBox::Show(const TPoint& Pos) {
  // The owner is read only on Windows 2000 or later, and only if it implements IbsPopupListOwner;
  // otherwise the list shows without any fade.
  auto* owner = IsWindows2000OrLater() ? dynamic_cast<IbsPopupListOwner*>(Owner()) : nullptr;
  const bool fade = owner != nullptr && ApplyAlpha(owner);
  SetWindowPos(Handle(), HWND_TOP, Pos.X, Pos.Y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  SetVisible(true);
  if (!fade) return;
  // These references let Alive tell whether the list or its owner was freed during a pump.
  TComponentRef<TbsPopupListBox> self(this);
  TComponentRef<TComponent> ownerRef(Owner());
  const HWND wnd = Handle();
  // The handle is copied first so the check never reads it from a freed object.
  FadeIn(wnd, owner->AlphaBlendValue(), [&] { return self && ownerRef && self->Visible() && IsWindowVisible(wnd); });
}

// Touches nothing of this object: a pumped handler may free it.
void TbsPopupListBox::FadeIn(HWND Wnd, int32_t Target, const std::function<bool()>& Alive) {
  // The first pump lets the newly shown window handle its pending messages before the first step.
  Application->ProcessMessages();
  int32_t opacity = 0;
  bool stepped = false;
  uint64_t last = 0;
  while (Alive() && opacity < Target) {
    const uint64_t now = GetTickCount64();
    // The first step comes at once; each later one waits until more than kFadeInterval ms have
    // passed.
    if (!stepped || now - last > kFadeInterval) {
      stepped = true;
      last = now;
      // FAlphaValue stays 0, so the next drop-down starts transparent again.
      opacity = std::min(opacity + kFadeStep, Target);
      SetWindowAlpha(Wnd, uint8_t(opacity));
    }
    Application->ProcessMessages();
    // Sleeps 1 ms between pumps only while there is more to fade and the list is still alive.
    if (opacity < Target && Alive()) Sleep(1);
  }
}
