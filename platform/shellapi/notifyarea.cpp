// Shell_NotifyIcon over the installed notification area, and the area in
// memory that tests and headless sessions read.
#include <algorithm>
#include <cstring>

#include "platform/shellapi/shellapi.h"

namespace {

// The one backend every Shell_NotifyIcon call goes to. SetNotifyAreaBackend only stores the
// pointer, so the caller keeps the object alive until it sets nullptr. While it is null, every
// call fails.
TNotifyAreaBackend* gArea = nullptr;

// szTip may fill its array without a terminator; strnlen stops at the array's size.
String TipOf(const NOTIFYICONDATA& d) { return String(d.szTip, strnlen(d.szTip, sizeof d.szTip)); }

}  // namespace

void SetNotifyAreaBackend(TNotifyAreaBackend* backend) { gArea = backend; }

bool Shell_NotifyIcon(uint32_t message, const NOTIFYICONDATA* data) { return Shell_NotifyIcon(message, data, nullptr); }

// *serial is set to 0 first so that a caller sees 0 on every path that fails before the backend
// answers.
bool Shell_NotifyIcon(uint32_t message, const NOTIFYICONDATA* data, uint32_t* serial) {
  if (serial != nullptr) *serial = 0;
  if (gArea == nullptr || data == nullptr) return false;
  return gArea->NotifyIcon(message, *data, serial);
}

bool Shell_NotifyIconShown(HWND wnd, uint32_t id) { return gArea != nullptr && gArea->IconShown(wnd, id); }

uint32_t Shell_NotifyIconSerial(HWND wnd, uint32_t id) { return gArea != nullptr ? gArea->IconSerial(wnd, id) : 0; }

uint32_t TMemoryNotifyArea::IconSerial(HWND wnd, uint32_t id) {
  const TIcon* icon = Find(wnd, id);
  return icon != nullptr ? icon->Serial : 0;
}

const TMemoryNotifyArea::TIcon* TMemoryNotifyArea::Find(HWND wnd, uint32_t id) const {
  for (const TIcon& i : FIcons)
    if (i.Wnd == wnd && i.Id == id) return &i;
  return nullptr;
}

// The serial is reported whether or not the change succeeds. A refused second NIM_ADD still yields
// the existing icon's serial, while a delete yields 0 because the icon is gone.
bool TMemoryNotifyArea::NotifyIcon(uint32_t message, const NOTIFYICONDATA& d, uint32_t* serial) {
  const bool done = Change(message, d);
  if (serial != nullptr) *serial = IconSerial(d.hWnd, d.uID);
  return done;
}

// After End every change is refused until Restart.
bool TMemoryNotifyArea::Change(uint32_t message, const NOTIFYICONDATA& d) {
  if (FEnded) return false;
  auto it =
      std::find_if(FIcons.begin(), FIcons.end(), [&](const TIcon& i) { return i.Wnd == d.hWnd && i.Id == d.uID; });
  if (message == NIM_DELETE) {
    if (it == FIcons.end()) return false;
    FIcons.erase(it);
    return true;
  }
  if (message == NIM_ADD) {
    if (it != FIcons.end() || d.hWnd == nullptr) return false;
    // Serials come from a counter raised before use, so each new icon gets a new one. Message,
    // icon and tip start empty and are filled below only where the flags ask.
    FIcons.push_back(TIcon{d.hWnd, d.uID, 0, nullptr, String(), ++FLastSerial});
    it = FIcons.end() - 1;
  } else if (message != NIM_MODIFY || it == FIcons.end()) {
    return false;
  }
  // Fields whose flag is absent keep their earlier values, for NIM_MODIFY as for NIM_ADD.
  if (d.uFlags & NIF_MESSAGE) it->CallbackMessage = d.uCallbackMessage;
  if (d.uFlags & NIF_ICON) it->Icon = d.hIcon;
  if (d.uFlags & NIF_TIP) it->Tip = TipOf(d);
  return true;
}

// Fails without a callback message. Otherwise it posts one message per mouse event, with the id in
// wParam and the mouse message in lParam.
bool TMemoryNotifyArea::Post(HWND wnd, uint32_t id, std::initializer_list<uint32_t> mouse) {
  const TIcon* icon = Find(wnd, id);
  if (icon == nullptr || icon->CallbackMessage == 0) return false;
  for (uint32_t m : mouse) PostMessage(wnd, icon->CallbackMessage, WPARAM(id), LPARAM(m));
  return true;
}

bool TMemoryNotifyArea::Click(HWND wnd, uint32_t id, bool right) {
  return right ? Post(wnd, id, {WM_RBUTTONDOWN, WM_RBUTTONUP}) : Post(wnd, id, {WM_LBUTTONDOWN, WM_LBUTTONUP});
}

bool TMemoryNotifyArea::DoubleClick(HWND wnd, uint32_t id) {
  return Post(wnd, id, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP});
}

// Empties the area and broadcasts "TaskbarCreated" so that windows can add their icons again.
void TMemoryNotifyArea::Restart() {
  FEnded = false;
  FIcons.clear();
  PostMessage(HWND_BROADCAST, RegisterWindowMessage("TaskbarCreated"), 0, 0);
}

// Removes one icon and posts kNotifyIconGone to its window with the id and the removed icon's
// serial.
bool TMemoryNotifyArea::HandBack(HWND wnd, uint32_t id) {
  const auto it =
      std::find_if(FIcons.begin(), FIcons.end(), [&](const TIcon& i) { return i.Wnd == wnd && i.Id == id; });
  if (it == FIcons.end()) return false;
  const uint32_t serial = it->Serial;
  FIcons.erase(it);
  PostMessage(wnd, RegisterWindowMessage(kNotifyIconGone), WPARAM(id), LPARAM(serial));
  return true;
}

// Empties the area and refuses changes. kNotifyAreaGone is broadcast so that windows learn their
// icons are gone.
void TMemoryNotifyArea::End() {
  FEnded = true;
  FIcons.clear();
  PostMessage(HWND_BROADCAST, RegisterWindowMessage(kNotifyAreaGone), 0, 0);
}
