#include "skin/engine/form/xvfb_tray/tray_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

Display* D(void* P) { return static_cast<Display*>(P); }

}  // namespace

bool TTrayProbe::Open(const std::string& display) {
  Close();
  FDisplay = XOpenDisplay(display.c_str());
  return FDisplay != nullptr;
}

void TTrayProbe::Close() {
  if (FDisplay != nullptr) XCloseDisplay(D(FDisplay));
  FDisplay = nullptr;
}

long TTrayProbe::HolderPid(unsigned long window) {
  Display* d = D(FDisplay);
  Window w = window, root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  // Up from its parent to the first window that names its process (a
  // window manager's frame round the tray names none).
  for (;;) {
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
    if (children != nullptr) XFree(children);
    if (parent == root || parent == 0) return 0;
    w = parent;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr && count == 1 && format == 32)
      pid = *reinterpret_cast<long*>(data);
    if (data != nullptr) XFree(data);
    if (pid != 0) return pid;
  }
}

bool TTrayProbe::Viewable(unsigned long window) {
  XWindowAttributes a;
  return XGetWindowAttributes(D(FDisplay), window, &a) && a.map_state == IsViewable;
}

bool TTrayProbe::Exists(unsigned long window) {
  Display* d = D(FDisplay);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  const bool there = XQueryTree(d, window, &root, &parent, &children, &n) != 0;
  if (children != nullptr) XFree(children);
  return there;
}
