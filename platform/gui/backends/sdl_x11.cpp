#include "platform/gui/backends/sdl_x11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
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
