#include "platform/gui/backends/sdl_x11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/gui/backends/sdl_x11_property.h"

// Xlib's hook on the conversion of events read from the connection (in
// Xlibint.h, whose min and max macros would break the standard library).
extern "C" Bool (*XESetWireToEvent(Display*, int, Bool (*)(Display*, XEvent*, xEvent*)))(Display*, XEvent*, xEvent*);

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
  // Events Xlib has already read would not show on the descriptor; nor
  // would drag messages it took aside as it read them.
  if (XEventsQueued(d, QueuedAfterFlush) > 0 || TSdlX11Dnd::Pending()) return;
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

namespace {

Display* gTrapped = nullptr;
bool gTrappedFailed = false;
XErrorHandler gBeforeTrap = nullptr;

int TrapXError(Display* d, XErrorEvent* e) {
  if (d == gTrapped) {
    gTrappedFailed = true;
    return 0;
  }
  return gBeforeTrap != nullptr ? gBeforeTrap(d, e) : 0;
}

// Errors of the connection's requests made in its scope are kept for
// Failed instead of being logged: a window another client named may be
// gone. Errors of other connections go to the handler installed before.
class TXErrorTrap {
 public:
  explicit TXErrorTrap(Display* D) : d(D), lock(gErrorLock) {
    XSync(d, False);  // earlier requests' errors are not ours
    gTrapped = d;
    gTrappedFailed = false;
    gBeforeTrap = XSetErrorHandler(TrapXError);
  }
  ~TXErrorTrap() {
    XSync(d, False);
    XSetErrorHandler(gBeforeTrap);
    gTrapped = nullptr;
  }
  TXErrorTrap(const TXErrorTrap&) = delete;
  TXErrorTrap& operator=(const TXErrorTrap&) = delete;
  bool Failed() {
    XSync(d, False);
    return gTrappedFailed;
  }

 private:
  Display* d;
  std::lock_guard<std::mutex> lock;
};

}  // namespace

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

namespace {

// The window a window's _NET_SUPPORTING_WM_CHECK names (0: none).
Window CheckWindowOf(Display* D, Window W) {
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  Window named = 0;
  if (XGetWindowProperty(D, W, XInternAtom(D, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False, XA_WINDOW, &type,
                         &format, &n, &after, &data) == Success &&
      data != nullptr && n == 1 && type == XA_WINDOW && format == 32)
    named = reinterpret_cast<Window*>(data)[0];
  if (data) XFree(data);
  return named;
}

// A window manager that keeps to the desktop conventions names a window of
// its own on the root window, and that window names itself. A window
// manager that ended leaves the root naming a window that is gone, or one
// whose number another client's window has taken since.
bool WindowManagerNamed(Display* D) {
  const Window named = CheckWindowOf(D, DefaultRootWindow(D));
  if (named == 0) return false;
  TXErrorTrap trap(D);
  const Window self = CheckWindowOf(D, named);
  return !trap.Failed() && self == named;
}

// One client at a time may redirect the root's children: a window manager,
// whether it names itself or not.
bool RootRedirected(Display* D) {
  XWindowAttributes a;
  return XGetWindowAttributes(D, DefaultRootWindow(D), &a) != 0 && (a.all_event_masks & SubstructureRedirectMask) != 0;
}

}  // namespace

bool X11WindowManagerRunning(SDL_Window* Any) {
  Display* d = nullptr;
  Window w = 0;
  return X11Of(Any, d, w) && WindowManagerNamed(d);
}

bool X11WithoutWindowManager(SDL_Window* Any) {
  Display* d = nullptr;
  Window w = 0;
  return X11Of(Any, d, w) && !WindowManagerNamed(d) && !RootRedirected(d);
}

namespace {

// The states a window's _NET_WM_STATE holds; none where it holds none.
std::vector<Atom> WmStates(Display* D, Window W) {
  std::vector<Atom> atoms;
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(D, W, XInternAtom(D, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format, &n,
                         &after, &data) == Success &&
      type == XA_ATOM && format == 32)
    atoms.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + n);
  if (data) XFree(data);
  return atoms;
}

}  // namespace

bool X11WindowPlace(SDL_Window* Sdl, int32_t& X, int32_t& Y) {
  Display* d = nullptr;
  Window w = 0, child = 0;
  int x = 0, y = 0;
  if (!X11Of(Sdl, d, w) || !XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child)) return false;
  X = x;
  Y = y;
  return true;
}

bool X11Mapped(SDL_Window* Sdl) {
  Display* d = nullptr;
  Window w = 0;
  if (!X11Of(Sdl, d, w)) return Sdl != nullptr && (SDL_GetWindowFlags(Sdl) & SDL_WINDOW_SHOWN) != 0;
  XWindowAttributes attributes;
  return XGetWindowAttributes(d, w, &attributes) != 0 && attributes.map_state != IsUnmapped;
}

void X11Withdraw(SDL_Window* Sdl) {
  Display* d = nullptr;
  Window w = 0;
  if (!X11Of(Sdl, d, w)) return;
  // Unmaps the window and tells the root window of it (a synthetic
  // UnmapNotify), which is all a window manager hears of a window that
  // no longer shows.
  XWithdrawWindow(d, w, DefaultScreen(d));
  XFlush(d);
}

bool X11ShownState(SDL_Window* Sdl, bool& Maximized, bool& Hidden) {
  Maximized = Hidden = false;
  Display* d = nullptr;
  Window w = 0;
  if (!X11Of(Sdl, d, w) || !X11WindowManagerRunning(Sdl)) return false;
  const std::vector<Atom> states = WmStates(d, w);
  const auto holds = [&](const char* Name) {
    return std::find(states.begin(), states.end(), XInternAtom(d, Name, False)) != states.end();
  };
  Maximized = holds("_NET_WM_STATE_MAXIMIZED_VERT") && holds("_NET_WM_STATE_MAXIMIZED_HORZ");
  Hidden = holds("_NET_WM_STATE_HIDDEN");
  return true;
}

bool X11Shown(SDL_Window* Sdl, TX11Shown& Shown) {
  Shown = TX11Shown{};
  Display* d = nullptr;
  Window w = 0, root = 0, child = 0;
  if (!X11Of(Sdl, d, w)) return false;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  XGrabServer(d);
  bool ok = XGetGeometry(d, w, &root, &x, &y, &width, &height, &border, &depth) &&
            XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  if (ok) Shown.StateKnown = X11ShownState(Sdl, Shown.Maximized, Shown.Hidden);
  XUngrabServer(d);
  XFlush(d);
  Shown.X = x;
  Shown.Y = y;
  Shown.Width = int32_t(width);
  Shown.Height = int32_t(height);
  return ok;
}

void X11SetMaximizedState(SDL_Window* Sdl, bool On) {
  Display* d = nullptr;
  Window w = 0;
  if (!X11Of(Sdl, d, w) || !X11WindowManagerRunning(Sdl)) return;
  const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
  const Atom both[2] = {XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                        XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False)};
  XWindowAttributes attributes;
  if (XGetWindowAttributes(d, w, &attributes) != 0 && attributes.map_state != IsUnmapped) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = state;
    e.xclient.format = 32;
    e.xclient.data.l[0] = On ? 1 : 0;  // _NET_WM_STATE_ADD / _REMOVE
    e.xclient.data.l[1] = long(both[0]);
    e.xclient.data.l[2] = long(both[1]);
    e.xclient.data.l[3] = 1;  // from an application
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(d);
    return;
  }
  // Not mapped: the property itself, keeping its other states.
  std::vector<Atom> atoms = WmStates(d, w);
  atoms.erase(std::remove_if(atoms.begin(), atoms.end(), [&both](Atom a) { return a == both[0] || a == both[1]; }),
              atoms.end());
  if (On) atoms.insert(atoms.end(), both, both + 2);
  XChangeProperty(d, w, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(atoms.data()),
                  int(atoms.size()));
  XFlush(d);
}

bool X11SetShape(SDL_Window* Sdl, const std::vector<uint32_t>& Mask, int32_t Width, int32_t Height) {
  Display* d = nullptr;
  Window w = 0;
  int event = 0, error = 0;
  if (!X11Of(Sdl, d, w) || !XShapeQueryExtension(d, &event, &error) || Width <= 0 || Height <= 0 ||
      Mask.size() < size_t(Width) * size_t(Height))
    return false;
  // One rectangle per run of shown pixels in a row; rows alike make one
  // band of taller rectangles.
  std::vector<XRectangle> runs;
  size_t band = 0;
  for (int32_t y = 0; y < Height; ++y) {
    const uint32_t* row = &Mask[size_t(y) * size_t(Width)];
    const size_t start = runs.size();
    for (int32_t x = 0; x < Width;) {
      if ((row[x] >> 24) < 128) {
        ++x;
        continue;
      }
      const int32_t from = x;
      while (x < Width && (row[x] >> 24) >= 128) ++x;
      runs.push_back(XRectangle{short(from), short(y), static_cast<unsigned short>(x - from), 1});
    }
    const size_t n = runs.size() - start;
    const bool alike = y > 0 && n == start - band &&
                       std::equal(runs.begin() + std::ptrdiff_t(band), runs.begin() + std::ptrdiff_t(start),
                                  runs.begin() + std::ptrdiff_t(start), [](const XRectangle& a, const XRectangle& b) {
                                    return a.x == b.x && a.width == b.width;
                                  });
    if (alike) {
      runs.resize(start);
      for (size_t i = band; i < start; ++i) ++runs[i].height;
    } else {
      band = start;
    }
  }
  for (const int kind : {ShapeBounding, ShapeInput})
    XShapeCombineRectangles(d, w, kind, 0, 0, runs.data(), int(runs.size()), ShapeSet, YXBanded);
  XFlush(d);
  return true;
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

// ---- Drags from other programs (XDND) ----------------------------------------------

namespace {

// The protocol's atoms, interned before the hooks are installed (a hook
// runs with the display locked and may not call Xlib).
struct TXdndAtoms {
  Atom Aware, Enter, Position, StatusMsg, Leave, Drop, Finished, Selection, TypeList, Copy, Move, Link, UriList,
      Property, Incr;
};

// Messages taken off the connection for TSdlX11Dnd::Process. Xlib may read
// on whatever thread asks it; the lock keeps the queue whole.
std::mutex gXdndLock;
std::deque<XEvent> gXdndQueue;
std::atomic<bool> gXdndPending{false};
Display* gXdndDisplay = nullptr;
TXdndAtoms gXdnd{};
Bool (*gPrevClientWire)(Display*, XEvent*, xEvent*) = nullptr;
Bool (*gPrevSelectionWire)(Display*, XEvent*, xEvent*) = nullptr;
Bool (*gPrevPropertyWire)(Display*, XEvent*, xEvent*) = nullptr;

void TakeAside(const XEvent& E) {
  std::lock_guard<std::mutex> lock(gXdndLock);
  gXdndQueue.push_back(E);
  gXdndPending = true;
}

// False keeps the event out of Xlib's queue, so SDL never sees it.
Bool ClientWire(Display* D, XEvent* Re, xEvent* Ev) {
  const Bool keep = gPrevClientWire(D, Re, Ev);
  if (!keep || D != gXdndDisplay || Re->type != ClientMessage) return keep;
  const Atom t = Re->xclient.message_type;
  if (t != gXdnd.Enter && t != gXdnd.Position && t != gXdnd.Leave && t != gXdnd.Drop) return keep;
  TakeAside(*Re);
  return False;
}

Bool SelectionWire(Display* D, XEvent* Re, xEvent* Ev) {
  const Bool keep = gPrevSelectionWire(D, Re, Ev);
  if (!keep || D != gXdndDisplay || Re->type != SelectionNotify || Re->xselection.selection != gXdnd.Selection)
    return keep;
  TakeAside(*Re);
  return False;
}

// The changes of the property the files come in: the increments of a list
// sent in parts are announced by them.
Bool PropertyWire(Display* D, XEvent* Re, xEvent* Ev) {
  const Bool keep = gPrevPropertyWire(D, Re, Ev);
  if (!keep || D != gXdndDisplay || Re->type != PropertyNotify || Re->xproperty.atom != gXdnd.Property) return keep;
  TakeAside(*Re);
  return False;
}

TXdndAction ActionOf(Atom A) {
  if (A == gXdnd.Copy) return TXdndAction::Copy;
  if (A == gXdnd.Move) return TXdndAction::Move;
  if (A == gXdnd.Link) return TXdndAction::Link;
  return TXdndAction::Refused;
}

Atom AtomOf(TXdndAction A) {
  switch (A) {
    case TXdndAction::Copy: return gXdnd.Copy;
    case TXdndAction::Move: return gXdnd.Move;
    case TXdndAction::Link: return gXdnd.Link;
    case TXdndAction::Refused: break;
  }
  return 0;
}

int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

std::string PercentDecoded(const std::string& S) {
  std::string out;
  out.reserve(S.size());
  for (size_t i = 0; i < S.size(); ++i) {
    const int hi = S[i] == '%' && i + 2 < S.size() ? HexValue(S[i + 1]) : -1;
    const int lo = hi >= 0 ? HexValue(S[i + 2]) : -1;
    if (lo >= 0) {
      out += char(hi * 16 + lo);
      i += 2;
    } else {
      out += S[i];
    }
  }
  return out;
}

}  // namespace

namespace {

std::string HostName() {
  char host[256] = "";
  if (gethostname(host, sizeof host - 1) != 0) host[0] = 0;
  return host;
}

// Why a line of a list names no file here; None when it does, with its
// path. Host: this computer's name.
TXdndFiles::TWhy PathOfUri(const std::string& Line, const std::string& Host, std::string& Path) {
  if (Line.compare(0, 5, "file:") != 0) return TXdndFiles::NotAFile;
  std::string rest = Line.substr(5);
  if (rest.compare(0, 2, "//") == 0) {
    const size_t slash = rest.find('/', 2);
    const std::string name = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    if (!name.empty() && name != "localhost" && name != Host) return TXdndFiles::OtherHost;
    rest = slash == std::string::npos ? std::string() : rest.substr(slash);
  }
  if (rest.empty() || rest[0] != '/') return TXdndFiles::NotAbsolute;
  // A zero cannot stand in a path; in the program's file lists it would
  // split the name, or end it at its folder.
  Path = PercentDecoded(rest);
  return Path.find('\0') != std::string::npos ? TXdndFiles::ZeroInName : TXdndFiles::NothingLeftOut;
}

}  // namespace

TXdndFiles TSdlX11Dnd::FilesOfUriList(const std::string& List) {
  const std::string host = HostName();
  TXdndFiles out;
  size_t start = 0;
  while (start < List.size()) {
    size_t end = List.find('\n', start);
    if (end == std::string::npos) end = List.size();
    std::string line = List.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\0')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::string path;
    const TXdndFiles::TWhy why = PathOfUri(line, host, path);
    if (why != TXdndFiles::NothingLeftOut) {
      if (out.Why == TXdndFiles::NothingLeftOut) {
        out.Why = why;
        out.Item = line;
        out.Before = uint32_t(out.Files.size());
      }
      ++out.Count;
      continue;
    }
    // Past the limit the list is refused whole, not cut.
    if (out.Files.size() == kMaxFiles) {
      out = TXdndFiles{};
      out.Why = TXdndFiles::TooManyNames;
      return out;
    }
    out.Files.push_back(std::move(path));
  }
  return out;
}

TXdndFiles TSdlX11Dnd::ListTooLarge() {
  TXdndFiles out;
  out.Why = TXdndFiles::TooLarge;
  return out;
}

// One drag at a time: its source and our window, what it offers, the files
// once they came, and a position or a drop that waits for them.
struct TSdlX11Dnd::TState {
  bool Active = false;
  Window Source = 0, Target = 0;
  int Version = 0;
  bool OffersFiles = false, Asked = false, Arrived = false;
  // The list comes in increments: what came of it so far.
  bool Incr = false;
  std::string Received;
  TXdndFiles Files;
  bool PositionWaits = false, DropWaits = false, Entered = false;
  int X = 0, Y = 0;
  Atom AskedAction = 0;
  TXdndAction Answer = TXdndAction::Refused;
};

TSdlX11Dnd::TSdlX11Dnd(TSdlX11Wait& Wait) : FDisplay(Wait.Connection()), FState(new TState) {
  auto* d = static_cast<Display*>(FDisplay);
  const char* names[] = {"XdndAware",      "XdndEnter",      "XdndPosition",  "XdndStatus",          "XdndLeave",
                         "XdndDrop",       "XdndFinished",   "XdndSelection", "XdndTypeList",        "XdndActionCopy",
                         "XdndActionMove", "XdndActionLink", "text/uri-list", "PICTOVAL_XDND_FILES", "INCR"};
  Atom atoms[15] = {};
  XInternAtoms(d, const_cast<char**>(names), 15, False, atoms);
  gXdnd = TXdndAtoms{atoms[0], atoms[1], atoms[2],  atoms[3],  atoms[4],  atoms[5],  atoms[6], atoms[7],
                     atoms[8], atoms[9], atoms[10], atoms[11], atoms[12], atoms[13], atoms[14]};
  gXdndDisplay = d;
  gPrevClientWire = XESetWireToEvent(d, ClientMessage, ClientWire);
  gPrevSelectionWire = XESetWireToEvent(d, SelectionNotify, SelectionWire);
  gPrevPropertyWire = XESetWireToEvent(d, PropertyNotify, PropertyWire);
}

TSdlX11Dnd::~TSdlX11Dnd() {
  auto* d = static_cast<Display*>(FDisplay);
  XESetWireToEvent(d, ClientMessage, gPrevClientWire);
  XESetWireToEvent(d, SelectionNotify, gPrevSelectionWire);
  XESetWireToEvent(d, PropertyNotify, gPrevPropertyWire);
  gXdndDisplay = nullptr;
  {
    std::lock_guard<std::mutex> lock(gXdndLock);
    gXdndQueue.clear();
    gXdndPending = false;
  }
  delete FState;
}

bool TSdlX11Dnd::Pending() { return gXdndPending.load(); }

namespace {

void SendToSource(Display* D, Window Source, Atom Type, long L1, long L2, long L3, long L4, Window Target) {
  XEvent e;
  std::memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.display = D;
  e.xclient.window = Source;
  e.xclient.message_type = Type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(Target);
  e.xclient.data.l[1] = L1;
  e.xclient.data.l[2] = L2;
  e.xclient.data.l[3] = L3;
  e.xclient.data.l[4] = L4;
  XSendEvent(D, Source, False, NoEventMask, &e);
  XFlush(D);
}

unsigned KeysHeld(Display* D) {
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(D, DefaultRootWindow(D), &root, &child, &rx, &ry, &wx, &wy, &mask)) return 0;
  unsigned keys = 0;
  if ((mask & ShiftMask) != 0) keys |= kXdndShift;
  if ((mask & ControlMask) != 0) keys |= kXdndControl;
  if ((mask & Mod1Mask) != 0) keys |= kXdndAlt;
  return keys;
}

// What is read of a list: a longer one brings no file rather than a part.
constexpr size_t kMaxUriListBytes = TSdlX11Dnd::kMaxListBytes;

// A part of a dropped list, of any 8-bit type, within the bound together
// with what came before.
TX11PropertyRead ReadProperty(Display* D, Window W, Atom Property, std::string& Out) {
  return ReadX11Property(D, W, Property, gXdnd.Incr, kMaxUriListBytes, {}, Out);
}

// Property changes of the window reach this client, so that increments are
// heard of (SDL asks for them on its windows; made sure of here).
void HearPropertyChanges(Display* D, Window W) {
  XWindowAttributes a;
  if (XGetWindowAttributes(D, W, &a) != 0 && (a.your_event_mask & PropertyChangeMask) == 0)
    XSelectInput(D, W, a.your_event_mask | PropertyChangeMask);
}

// One pass over the messages taken aside: each is answered from the
// program's drop targets through Target.
class TXdndAnswer {
 public:
  TXdndAnswer(Display* D, TSdlX11Dnd::TState& S, const TXdndTarget& Target) : d(D), s(S), target(Target) {}

  void Message(const XEvent& E) {
    if (E.type == SelectionNotify) return FilesCame(E.xselection);
    if (E.type == PropertyNotify) return IncrementCame(E.xproperty);
    const XClientMessageEvent& m = E.xclient;
    const auto source = Window(m.data.l[0]);
    if (m.message_type == gXdnd.Enter) return Enter(m);
    if (!s.Active || source != s.Source) return Stranger(m);
    if (m.message_type == gXdnd.Position) return Position(m);
    if (m.message_type == gXdnd.Leave) return Leave();
    if (m.message_type != gXdnd.Drop) return;
    if (s.Asked && !s.Arrived)
      s.DropWaits = true;
    else
      Drop();
  }

 private:
  Display* d;
  TSdlX11Dnd::TState& s;
  const TXdndTarget& target;

  // Bit 1: positions are wanted everywhere, since what lies under the
  // pointer changes within the window.
  void Tell(TXdndAction A) {
    s.Answer = A;
    SendToSource(d, s.Source, gXdnd.StatusMsg, (A != TXdndAction::Refused ? 1 : 0) | 2, 0, 0, long(AtomOf(A)),
                 s.Target);
  }
  void Answer() {
    s.PositionWaits = false;
    if (s.Files.Empty() || !target.Over) return Tell(TXdndAction::Refused);
    s.Entered = true;
    Tell(target.Over(s.Files, s.X, s.Y, KeysHeld(d), ActionOf(s.AskedAction)));
  }
  void Leave() {
    if (s.Entered && target.Leave) target.Leave();
    s = TSdlX11Dnd::TState{};
  }
  void Drop() {
    s.DropWaits = false;
    TXdndAction done = TXdndAction::Refused;
    if (s.Entered && s.Answer != TXdndAction::Refused && target.Drop) {
      done = target.Drop(KeysHeld(d));
      s.Entered = false;
    }
    SendToSource(d, s.Source, gXdnd.Finished, done != TXdndAction::Refused ? 1 : 0, long(AtomOf(done)), 0, 0, s.Target);
    Leave();
  }
  void FilesCame(const XSelectionEvent& E) {
    if (!s.Active || !s.Asked || s.Arrived || s.Incr || E.requestor != s.Target) return;
    const TX11PropertyRead read =
        E.property != 0 ? ReadProperty(d, s.Target, E.property, s.Received) : TX11PropertyRead::Failed;
    // Reading the announcement deleted it: the source sends the first part.
    if (read == TX11PropertyRead::Increments) {
      s.Incr = true;
      return;
    }
    ListCame(read);
  }
  // Each part is read (which asks for the next) until an empty one ends
  // the list.
  void IncrementCame(const XPropertyEvent& E) {
    if (!s.Active || !s.Incr || E.window != s.Target || E.state != PropertyNewValue) return;
    const size_t before = s.Received.size();
    const TX11PropertyRead read = ReadProperty(d, s.Target, gXdnd.Property, s.Received);
    if (read == TX11PropertyRead::Whole && s.Received.size() > before) return;
    s.Incr = false;
    ListCame(read);
  }
  void ListCame(TX11PropertyRead Read) {
    s.Arrived = true;
    if (Read == TX11PropertyRead::Whole) s.Files = TSdlX11Dnd::FilesOfUriList(s.Received);
    if (Read == TX11PropertyRead::TooLarge) s.Files = TSdlX11Dnd::ListTooLarge();
    s.Received = std::string();
    if (s.PositionWaits) Answer();
    if (s.DropWaits) Drop();
  }
  // The types come in the message, or in the source's list when it offers
  // more than three.
  std::vector<Atom> TypesOffered(const XClientMessageEvent& M) {
    std::vector<Atom> types;
    if ((M.data.l[1] & 1) == 0) {
      for (int i = 2; i < 5; ++i) types.push_back(Atom(M.data.l[i]));
      return types;
    }
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, Window(M.data.l[0]), gXdnd.TypeList, 0, 1024, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr && format == 32)
      types.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
    if (data != nullptr) XFree(data);
    return types;
  }
  void Enter(const XClientMessageEvent& M) {
    if (s.Active) Leave();
    s.Active = true;
    s.Source = Window(M.data.l[0]);
    s.Target = M.window;
    s.Version = int((unsigned long)(M.data.l[1]) >> 24);
    for (Atom t : TypesOffered(M)) s.OffersFiles = s.OffersFiles || t == gXdnd.UriList;
  }
  // A source this drag did not enter with still gets its answer.
  void Stranger(const XClientMessageEvent& M) {
    const auto source = Window(M.data.l[0]);
    if (M.message_type == gXdnd.Position)
      SendToSource(d, source, gXdnd.StatusMsg, 2, 0, 0, 0, M.window);
    else if (M.message_type == gXdnd.Drop)
      SendToSource(d, source, gXdnd.Finished, 0, 0, 0, 0, M.window);
  }
  void Position(const XClientMessageEvent& M) {
    s.X = int((unsigned long)(M.data.l[2]) >> 16);
    s.Y = int(M.data.l[2] & 0xFFFF);
    s.AskedAction = s.Version >= 2 ? Atom(M.data.l[4]) : gXdnd.Copy;
    if (!s.OffersFiles) return Tell(TXdndAction::Refused);
    if (s.Arrived) return Answer();
    // The files are asked for once, at the time of this position; the
    // answer waits for them.
    s.PositionWaits = true;
    if (s.Asked) return;
    s.Asked = true;
    const Time when = s.Version >= 1 ? Time(M.data.l[3]) : CurrentTime;
    HearPropertyChanges(d, s.Target);
    XConvertSelection(d, gXdnd.Selection, gXdnd.UriList, gXdnd.Property, s.Target, when);
    XFlush(d);
  }
};

// The messages taken aside so far. Those taken while they are answered
// (the parts of a list come as fast as they are read) wait for the next
// call, so the program goes on between them.
std::deque<XEvent> Taken() {
  std::lock_guard<std::mutex> lock(gXdndLock);
  std::deque<XEvent> taken;
  taken.swap(gXdndQueue);
  gXdndPending = false;
  return taken;
}

}  // namespace

void TSdlX11Dnd::Process(const TXdndTarget& Target) {
  TXdndAnswer answer(static_cast<Display*>(FDisplay), *FState, Target);
  for (const XEvent& e : Taken()) answer.Message(e);
}
