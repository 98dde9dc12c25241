// The native "MDIClient" class: a plain child window of an MDI frame, painted
// in the workspace colour. Activation is the frame's: WM_MDIACTIVATE and
// WM_MDIGETACTIVE are answered by the framework side (forms_mdi.cpp).
#include "platform/gui/gdi.h"
#include "platform/gui/syscolors.h"
#include "platform/vcl/controls_internal.h"

namespace {

LRESULT MDIClientProc(HWND Wnd, uint32_t Msg, WPARAM wParam, LPARAM lParam) {
  switch (Msg) {
    case WM_MDIACTIVATE: MDIClientActivate(Wnd, reinterpret_cast<HWND>(wParam)); return 0;
    case WM_MDIGETACTIVE: return reinterpret_cast<LRESULT>(MDIClientActiveChild(Wnd));
    default: return DefWindowProc(Wnd, Msg, wParam, lParam);
  }
}

}  // namespace

void RegisterMDIClientClass() {
  WNDCLASS existing;
  if (GetClassInfo(nullptr, kMDIClientClass, &existing)) return;
  WNDCLASS wc;
  wc.lpfnWndProc = MDIClientProc;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(intptr_t(COLOR_APPWORKSPACE + 1));
  wc.lpszClassName = kMDIClientClass;
  if (RegisterClass(wc) == 0) throw EOutOfResources("Error creating window class");
}
