/*
 * Lets a tray test ask the X server about docked icon windows, and run a small tray of its own,
 * each on its own connection. TTrayProbe and TOwnTray keep their Display as an untyped pointer,
 * which D turns back into a Display. Open or Start must succeed before the other calls, since most
 * of them use that pointer unchecked. The two free functions peek at another client's socket for a
 * given X event type without reading anything from it.
 */
#include "skin/engine/form/xvfb_tray/tray_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

Display* D(void* P) { return static_cast<Display*>(P); }

}  // namespace

bool TTrayProbe::Open(const std::string& display) {
  // Closing first means a second Open does not leak the earlier connection.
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
    // A failed query means the window, or an ancestor, is gone, so there is no holder.
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
    if (children != nullptr) XFree(children);
    if (parent == root || parent == 0) return 0;
    w = parent;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    // Xlib hands back format-32 data as longs, so the single value is read as a long.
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
  // XQueryTree needs a reply from the server, so the answer reflects every request sent before it.
  const bool there = XQueryTree(d, window, &root, &parent, &children, &n) != 0;
  if (children != nullptr) XFree(children);
  return there;
}

void TTrayProbe::ExposeAll(unsigned long window) {
  // Zero width and height reach to the window's edges, and True makes the server send Expose
  // events. XSync means they are queued before this returns.
  XClearArea(D(FDisplay), window, 0, 0, 0, 0, True);
  XSync(D(FDisplay), False);
}

bool SocketHoldsEvent(int socket, int type) {
  char bytes[4096];
  // A peek of up to 4096 bytes sees at most 128 events. With nothing waiting, n is -1 and the loop
  // does not run. With n = 70, it checks offsets 0 and 32 and stops, because 64 + 32 > 70.
  const ssize_t n = recv(socket, bytes, sizeof bytes, MSG_PEEK | MSG_DONTWAIT);
  // Only events are waiting: each is 32 bytes, its type in the first.
  for (ssize_t at = 0; at + 32 <= n; at += 32)
    if ((bytes[at] & 0x7F) == type) return true;
  return false;
}

bool WaitSocketEvent(int socket, int type, int CeilingMs) {
  const int poller = epoll_create1(EPOLL_CLOEXEC);
  if (poller < 0) return false;
  // Edge-triggered: bytes already waiting do not wake it again, new ones do.
  epoll_event watch{};
  watch.events = EPOLLIN | EPOLLET;
  bool held = epoll_ctl(poller, EPOLL_CTL_ADD, socket, &watch) == 0;
  epoll_event woke{};
  while (held && !SocketHoldsEvent(socket, type)) held = epoll_wait(poller, &woke, 1, CeilingMs) > 0;
  close(poller);
  return held;
}

// ---- The test's own tray ----------------------------------------------------------------------

namespace {

constexpr long kRequestDock = 0;
constexpr long kEmbeddedNotify = 0;

Atom TraySelection(Display* d) {
  // On screen 0 this gives _NET_SYSTEM_TRAY_S0.
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(d));
  return XInternAtom(d, name.c_str(), False);
}

}  // namespace

bool TOwnTray::Start(const std::string& display) {
  Stop();
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return false;
  FDisplay = d;
  const Window root = DefaultRootWindow(d);
  // A panel strip at the top left, which no window manager frames.
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = 0x404040;
  FWindow = XCreateWindow(d, root, 0, 0, 160, 24, 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWBackPixel, &a);
  const long pid = getpid();
  // The test's own PID lets HolderPid find this process above a docked icon.
  XChangeProperty(d, FWindow, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XMapRaised(d, FWindow);
  const Atom selection = TraySelection(d);
  XSetSelectionOwner(d, selection, FWindow, CurrentTime);
  // If another client owns the selection, this tray does not start.
  if (XGetSelectionOwner(d, selection) != FWindow) {
    Stop();
    return false;
  }
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = root;
  e.xclient.message_type = XInternAtom(d, "MANAGER", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = CurrentTime;
  e.xclient.data.l[1] = long(selection);
  e.xclient.data.l[2] = long(FWindow);
  // The MANAGER broadcast on the root tells clients that wait for a tray that one has come.
  XSendEvent(d, root, False, StructureNotifyMask, &e);
  XFlush(d);
  return true;
}

// The selection and the window go with the connection; docked icons go
// back to the root (the save-set).
void TOwnTray::Stop() {
  if (FDisplay != nullptr) XCloseDisplay(D(FDisplay));
  FDisplay = nullptr;
  FWindow = 0;
  // Resetting the count makes the next Start place its first icon at x = 2 again.
  FDocked = 0;
}

void TOwnTray::Serve() {
  Display* d = D(FDisplay);
  if (d == nullptr) return;
  const Atom opcode = XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);
  // This handles only what is already queued, so Serve never blocks.
  while (XPending(d) > 0) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == ClientMessage && e.xclient.message_type == opcode && e.xclient.data.l[1] == kRequestDock)
      Dock(static_cast<unsigned long>(e.xclient.data.l[2]));
  }
}

void TOwnTray::Dock(unsigned long icon) {
  Display* d = D(FDisplay);
  XAddToSaveSet(d, icon);
  // Icons sit 24 px apart: the third one (FDocked 2) goes to x = 50.
  XReparentWindow(d, icon, FWindow, 2 + 24 * FDocked++, 1);
  XMapWindow(d, icon);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = icon;
  e.xclient.message_type = XInternAtom(d, "_XEMBED", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = CurrentTime;
  e.xclient.data.l[1] = kEmbeddedNotify;
  e.xclient.data.l[3] = long(FWindow);
  // The embedder window goes in l[3], which the embedded window reads on this notify.
  XSendEvent(d, icon, False, NoEventMask, &e);
  XFlush(d);
}

// As an embedder gives up a client: unmapped and reparented to the root,
// done by the server when this returns.
void TOwnTray::HandBack(unsigned long icon) {
  Display* d = D(FDisplay);
  if (d == nullptr) return;
  XUnmapWindow(d, icon);
  // The icon leaves the save-set so that a later Stop does not reparent it a second time.
  XRemoveFromSaveSet(d, icon);
  XReparentWindow(d, icon, DefaultRootWindow(d), 0, 0);
  XSync(d, False);
}
