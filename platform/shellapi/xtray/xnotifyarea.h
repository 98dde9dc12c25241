// The notification area of an X11 desktop, by the freedesktop system tray
// protocol: each icon is a small X window of its own, which the tray (the
// owner of the screen's _NET_SYSTEM_TRAY_S<n> selection) embeds by XEmbed
// once asked to dock it. The icon's pointer input comes back as its
// callback message with the mouse message in lParam, posted to the icon's
// window; a tray that starts announces itself (MANAGER), which every window
// hears as "TaskbarCreated", and a tray that ends takes its icons with it,
// as a restarted task bar does (every window hears kNotifyAreaGone); an
// icon a tray hands back while it goes on is forgotten too (its window hears
// kNotifyIconGone). The tip shows beside the icon while the pointer is over
// it.
//
// The area keeps an X connection of its own, opened at the first call, and
// a thread that serves it: it needs nothing of the window system's backend
// and works under the headless one too. Calls come from the main thread.
// Xlib's headers stay inside xnotifyarea.cpp (their Bool, Status, None and
// Time clash with the window system's names).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/shellapi/shellapi.h"

class TX11NotifyArea : public TNotifyAreaBackend {
 public:
  TX11NotifyArea();
  ~TX11NotifyArea() override;
  TX11NotifyArea(const TX11NotifyArea&) = delete;
  TX11NotifyArea& operator=(const TX11NotifyArea&) = delete;

  // NIM_ADD fails where the display cannot be opened or no tray runs on it;
  // otherwise the icon asks the tray to dock it, and shows once the tray
  // has embedded it (the icon's window hears kNotifyIconShown then).
  bool NotifyIcon(uint32_t message, const NOTIFYICONDATA& data, uint32_t* serial) override;
  bool IconShown(HWND wnd, uint32_t id) override;
  uint32_t IconSerial(HWND wnd, uint32_t id) override;

  // The X window of an icon (0: not in the area), and the tip's window while
  // one shows (0: none).
  unsigned long IconWindow(HWND wnd, uint32_t id) const;
  unsigned long TipWindow() const;
  // Waits until the icon is no longer in the area, at most CeilingMs;
  // false when it still is.
  bool WaitIconGone(HWND wnd, uint32_t id, uint32_t CeilingMs) const;
  // For tests: called on the area's thread at two steps of each round, with
  // the connection's socket: "flush", Xlib's queue handled and the area
  // locked, before the flush that ends the round; "wait", the area unlocked,
  // before it waits on the socket. An empty function removes the hook.
  void SetServeHook(std::function<void(const char* Step, int Connection)> Hook);

  struct TState;

 private:
  std::unique_ptr<TState> F;
};

// The mouse messages of one icon from its X button events: a press of the
// button pressed last, within the double-click time of that press, is a
// double click, so a double click reports down, up, double-click, up; the
// press after it starts anew.
class TTrayClicks {
 public:
  explicit TTrayClicks(uint32_t DoubleClickMs) : FDoubleClickMs(DoubleClickMs) {}
  // Button: X's 1 (left), 2 (middle) or 3 (right); Time: the event's, in
  // the server's milliseconds. 0 for any other button (the wheel).
  uint32_t Press(unsigned Button, uint32_t Time);
  uint32_t Release(unsigned Button) const;

 private:
  uint32_t FDoubleClickMs;
  unsigned FLastButton = 0;
  uint32_t FLastTime = 0;
};

// An icon's 0xAARRGGBB pixels (top-down, Width x Height) fitted into a
// Size x Size square: averaged over the pixels each one covers, with their
// alpha, so a larger icon shrinks smoothly; a smaller one grows by a whole
// factor only and is centred.
std::vector<uint32_t> FitTrayIcon(const std::vector<uint32_t>& Argb, int32_t Width, int32_t Height, int32_t Size);
