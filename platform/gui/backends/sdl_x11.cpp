#include "platform/gui/backends/sdl_x11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

namespace {

// SDL's display connection, taken from a hidden window made for the purpose
// (SDL hands it out only through a window).
Display* SdlDisplay() {
  SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
  if (probe == nullptr) return nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  Display* d = nullptr;
  if (SDL_GetWindowWMInfo(probe, &info) && info.subsystem == SDL_SYSWM_X11) d = info.info.x11.display;
  SDL_DestroyWindow(probe);
  return d;
}

}  // namespace

TSdlX11Wait::TSdlX11Wait() {
  FDisplay = SdlDisplay();
  if (FDisplay != nullptr) FWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

TSdlX11Wait::~TSdlX11Wait() {
  if (FWakeFd >= 0) close(FWakeFd);
}

void TSdlX11Wait::Wait(int TimeoutMs) {
  auto* d = static_cast<Display*>(FDisplay);
  // Events Xlib has already read would not show on the descriptor.
  if (XEventsQueued(d, QueuedAfterFlush) > 0) return;
  pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {FWakeFd, POLLIN, 0}};
  if (poll(fds, 2, TimeoutMs) <= 0) return;
  if ((fds[1].revents & POLLIN) != 0) {
    uint64_t count = 0;
    while (read(FWakeFd, &count, sizeof count) < 0 && errno == EINTR) {
    }
  }
}

void TSdlX11Wait::Wake() {
  const uint64_t one = 1;
  while (write(FWakeFd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

bool TSdlX11Wait::Pointer(int& X, int& Y) const {
  auto* d = static_cast<Display*>(FDisplay);
  Window root = 0, child = 0;
  int wx = 0, wy = 0;
  unsigned int mask = 0;
  return XQueryPointer(d, DefaultRootWindow(d), &root, &child, &X, &Y, &wx, &wy, &mask) != 0;
}

void TSdlX11Wait::Sync() { XSync(static_cast<Display*>(FDisplay), False); }

// ---- What the window manager is told -------------------------------------------------

namespace {

bool X11Of(SDL_Window* Sdl, Display*& D, Window& W) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (Sdl == nullptr || !SDL_GetWindowWMInfo(Sdl, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  D = info.info.x11.display;
  W = info.info.x11.window;
  return D != nullptr && W != 0;
}

}  // namespace

void X11SetWindowOwner(SDL_Window* Sdl, SDL_Window* Owner, bool Utility) {
  Display* d = nullptr;
  Window w = 0, o = 0;
  if (!X11Of(Sdl, d, w)) return;
  if (Owner != nullptr && !X11Of(Owner, d, o)) return;
  if (o != 0)
    XSetTransientForHint(d, w, o);
  else
    XDeleteProperty(d, w, XA_WM_TRANSIENT_FOR);
  const char* type = o != 0    ? "_NET_WM_WINDOW_TYPE_DIALOG"
                     : Utility ? "_NET_WM_WINDOW_TYPE_UTILITY"
                               : "_NET_WM_WINDOW_TYPE_NORMAL";
  Atom value = XInternAtom(d, type, False);
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&value), 1);
  XFlush(d);
}

bool X11WindowManagerRunning(SDL_Window* Any) {
  Display* d = nullptr;
  Window w = 0;
  if (!X11Of(Any, d, w)) return false;
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), 0,
                                        1, False, XA_WINDOW, &type, &format, &n, &after, &data) == Success &&
                     n == 1 && type == XA_WINDOW;
  if (data) XFree(data);
  return found;
}

void X11SetSizeRange(SDL_Window* Sdl, int32_t MinW, int32_t MinH, int32_t MaxW, int32_t MaxH) {
  Display* d = nullptr;
  Window w = 0;
  if (!X11Of(Sdl, d, w)) return;
  XSizeHints* hints = XAllocSizeHints();
  if (hints == nullptr) return;
  long supplied = 0;
  XGetWMNormalHints(d, w, hints, &supplied);
  hints->flags |= PMinSize;
  hints->min_width = MinW;
  hints->min_height = MinH;
  if (MaxW > 0 && MaxH > 0) {
    hints->flags |= PMaxSize;
    hints->max_width = MaxW;
    hints->max_height = MaxH;
  } else {
    hints->flags &= ~PMaxSize;
  }
  XSetWMNormalHints(d, w, hints);
  XFree(hints);
  XFlush(d);
}

// ---- Errors ---------------------------------------------------------------------------

namespace {

std::mutex gErrorLock;
int gErrorInstalls = 0;
XErrorHandler gPreviousHandler = nullptr;
std::atomic<uint64_t> gErrorsLogged{0};

int LogXError(Display* d, XErrorEvent* e) {
  char text[160] = "";
  XGetErrorText(d, e->error_code, text, sizeof text);
  std::fprintf(stderr, "X error ignored: %s (request %u.%u, resource 0x%lx, serial %lu)\n", text,
               unsigned(e->request_code), unsigned(e->minor_code), e->resourceid, e->serial);
  gErrorsLogged.fetch_add(1);
  return 0;
}

}  // namespace

void InstallXErrorLog() {
  std::lock_guard<std::mutex> lock(gErrorLock);
  if (gErrorInstalls++ == 0) gPreviousHandler = XSetErrorHandler(LogXError);
}

void RemoveXErrorLog() {
  std::lock_guard<std::mutex> lock(gErrorLock);
  if (gErrorInstalls == 0 || --gErrorInstalls > 0) return;
  XSetErrorHandler(gPreviousHandler);
  gPreviousHandler = nullptr;
}

uint64_t XErrorsLogged() { return gErrorsLogged.load(); }
