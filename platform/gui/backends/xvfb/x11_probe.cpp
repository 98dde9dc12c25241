/*
 * Starts the X server and window managers as child processes and drives the display on its own
 * Xlib connections. TXServer::Start runs the server program and reads the display number it writes
 * to a pipe, which gives the ":N" string every other Open or Start takes. TWindowManager spawns an
 * outside manager program, while TSizeFirstWindowManager forks a small in-process manager whose
 * loop, TSizeFirstLoop, resizes a window before it publishes the maximised state. TXInput fakes
 * input through XTest, grabs pixels and reads or sends window-manager properties and messages; it
 * must be opened before its other methods run. TSilentOwner holds a selection and only counts
 * requests for it, and TXdndSource plays the source side of an XDND drag, serving its file list
 * whole or in INCR parts.
 */
#include "platform/gui/backends/xvfb/x11_probe.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

extern char** environ;

namespace {

// Turns the opaque void* handle that the classes store back into an Xlib Display pointer.
Display* D(void* p) { return static_cast<Display*>(p); }

// Holds the handler that was in place before TXInput::Open installed IgnoreVanishedWindows; errors
// other than vanished windows are passed on to it.
XErrorHandler gPreviousXErrorHandler = nullptr;

// A window of the program under test may be gone between a query of the
// tree and a query of the window; the calls then answer false instead of
// Xlib's default handler ending the test program.
int IgnoreVanishedWindows(Display* d, XErrorEvent* e) {
  // Only BadWindow and BadDrawable are swallowed. Any other error goes to the earlier handler, or
  // is dropped when there was none.
  if (e->error_code == BadWindow || e->error_code == BadDrawable) return 0;
  return gPreviousXErrorHandler ? gPreviousXErrorHandler(d, e) : 0;
}

// Uses the monotonic clock so deadlines do not shift when the wall clock changes; 5 s plus
// 250000000 ns gives 5250.
uint64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

}  // namespace

// ---- Server ----------------------------------------------------------------------

bool TXServer::Start(const std::string& program, const std::string& logFile, int timeoutMs, std::string& error) {
  // The write end becomes the server's -displayfd, and the read end receives the display number.
  int fds[2];
  if (pipe(fds) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  // Only the read end is made close-on-exec; the write end has to survive execv, because its
  // number is passed on the server's command line.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  const std::string fdArg = std::to_string(fds[1]);
  // One screen of 1280x1024 at depth 24, with no TCP listener.
  const char* argv[] = {program.c_str(), "-displayfd", fdArg.c_str(), "-screen", "0",
                        "1280x1024x24",  "-nolisten",  "tcp",         nullptr};
  // Both files are opened before the fork. If either open fails, the child keeps the inherited
  // stdout and stderr, or the inherited stdin.
  const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // A fork rather than a spawn, because the child must call prctl between fork and exec.
  const pid_t pid = fork();
  if (pid == 0) {
    // The server ends with the test, however the test ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (null >= 0) dup2(null, 0);
    if (log >= 0) {
      dup2(log, 1);
      dup2(log, 2);
    }
    execv(program.c_str(), const_cast<char**>(argv));
    // Exit status 127 reports that execv itself failed.
    _exit(127);
  }
  // errno is saved right after fork, because the close calls that follow could overwrite it before
  // the message is built.
  const int forkError = errno;
  // The parent drops its copy of the write end. Then, once the server exits, read returns 0 and
  // the loop ends early instead of waiting out the deadline.
  close(fds[1]);
  if (log >= 0) close(log);
  if (null >= 0) close(null);
  if (pid < 0) {
    close(fds[0]);
    error = "cannot start " + program + ": " + std::strerror(forkError);
    return false;
  }
  // Set before the wait so that Stop() on a timeout can kill the child.
  FPid = pid;
  // The server writes its display number once it takes connections.
  std::string number;
  const uint64_t deadline = NowMs() + uint64_t(timeoutMs);
  bool done = false;
  while (!done) {
    const uint64_t now = NowMs();
    if (now >= deadline) break;
    pollfd p{fds[0], POLLIN, 0};
    // The poll timeout is the time left. A timeout or an interrupted poll loops back to the
    // deadline check, which ends the loop once time is up.
    if (poll(&p, 1, int(deadline - now)) <= 0) continue;
    char buf[32];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;  // the server ended
    // Keeps only the digits and stops at a newline, even when they arrive over several reads. The
    // bytes "3\n" give "3", and FDisplay becomes ":3".
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] == '\n')
        done = true;
      else if (buf[i] >= '0' && buf[i] <= '9')
        number += buf[i];
    }
  }
  close(fds[0]);
  // A missing newline and an empty number both count as failure; Stop() kills the server that was
  // started.
  if (!done || number.empty()) {
    error = program + " did not come up within " + std::to_string(timeoutMs) + " ms (see " + logFile + ")";
    Stop();
    return false;
  }
  FDisplay = ":" + number;
  return true;
}

// Sends SIGTERM, then polls waitpid every 10 ms for up to 3 s, and finally sends SIGKILL with a
// blocking wait. With no child it returns at once, so calling it twice does no harm.
void TXServer::Stop() {
  if (FPid <= 0) return;
  kill(FPid, SIGTERM);
  const uint64_t deadline = NowMs() + 3000;
  int status = 0;
  // waitpid answers 0 while the child still runs; a reaped pid or -1 ends the loop.
  while (waitpid(FPid, &status, WNOHANG) == 0) {
    if (NowMs() >= deadline) {
      kill(FPid, SIGKILL);
      waitpid(FPid, &status, 0);
      break;
    }
    usleep(10000);
  }
  // Cleared so that a later Start or Stop starts from a clean state.
  FPid = -1;
  FDisplay.clear();
}

// ---- Window manager --------------------------------------------------------------

bool TWindowManager::Start(const std::string& program, const std::string& display, const std::string& home,
                           const std::string& logFile, std::string& error, const std::vector<std::string>& options) {
  // Stops any earlier manager first, so a second Start replaces it rather than leaving it running.
  Stop();
  // The manager gets only these variables, plus PATH when it is set. HOME and XDG_CONFIG_HOME
  // point at the given directory, so its configuration is read from there.
  std::vector<std::string> env = {"DISPLAY=" + display, "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config"};
  if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
  std::vector<char*> envp;
  // The char pointers point into env and args, which stay alive until posix_spawn has returned.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = {program};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // stdout is opened on the log file and stderr is duplicated from it; stdin is inherited.
  posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  // posix_spawn does no PATH search, so program must be a path. On failure rc holds the errno
  // value itself rather than -1.
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    error = "cannot start " + program + ": " + std::strerror(rc);
    return false;
  }
  FPid = pid;
  return true;
}

// Sends SIGTERM and waits without a time limit for the manager to exit.
void TWindowManager::Stop() {
  if (FPid <= 0) return;
  kill(FPid, SIGTERM);
  waitpid(FPid, nullptr, 0);
  FPid = -1;
}

namespace {

// The size-first window manager's state of one window: maximised, and the
// place it gives back then.
struct TManaged {
  // Maximized is set only by SetMaximized.
  bool Maximized = false;
  // X and Y are root coordinates and W and H the size, all recorded when maximising and given back
  // when unmaximising.
  int X = 0, Y = 0;
  unsigned W = 0, H = 0;
};

// What one size-first window manager holds, on its own connection.
class TSizeFirstLoop {
 public:
  // Caches the root window and the three state atoms that the loop compares against on every
  // event.
  explicit TSizeFirstLoop(Display* D) : FD(D), FRoot(DefaultRootWindow(D)) {
    FState = XInternAtom(D, "_NET_WM_STATE", False);
    FVert = XInternAtom(D, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    FHorz = XInternAtom(D, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  }
  // False when another client manages the screen already.
  bool Manage() {
    // Xlib reports errors asynchronously, so NoteRefusal is installed around the select, and XSync
    // forces the server's answer. Only one client may select SubstructureRedirect on the root; any
    // later client gets BadAccess.
    FRedirectRefused = false;
    const XErrorHandler previous = XSetErrorHandler(NoteRefusal);
    XSelectInput(FD, FRoot, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(FD, False);
    XSetErrorHandler(previous);
    if (FRedirectRefused) return false;
    // Once the root is held, every later error is ignored, so requests on windows that have
    // vanished do not end the process.
    XSetErrorHandler(IgnoreAll);
    // A 1x1 off-screen check window. Its id is written as _NET_SUPPORTING_WM_CHECK on both the
    // root and itself, which TXInput::WindowManagerRunning reads from the root.
    const Window check = XCreateSimpleWindow(FD, FRoot, -10, -10, 1, 1, 0, 0, 0);
    const Atom wmCheck = XInternAtom(FD, "_NET_SUPPORTING_WM_CHECK", False);
    const char name[] = "size-first";
    XChangeProperty(FD, check, XInternAtom(FD, "_NET_WM_NAME", False), XInternAtom(FD, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(name), int(sizeof name - 1));
    // Advertises only the state atom and the two maximise atoms, hence the count of 3.
    const Atom supported[] = {FState, FVert, FHorz};
    XChangeProperty(FD, FRoot, XInternAtom(FD, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(supported), 3);
    for (Window on : {check, FRoot})
      XChangeProperty(FD, on, wmCheck, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&check),
                      1);
    XSync(FD, False);
    return true;
  }
  // Never returns. On a MapRequest it maps the window, tells it where it stands, and maximises it
  // if the client set both maximise atoms before mapping. XFlush sends each answer before the next
  // blocking XNextEvent.
  void Run() {
    for (;;) {
      XEvent e;
      XNextEvent(FD, &e);
      if (e.type == MapRequest) {
        XMapWindow(FD, e.xmaprequest.window);
        TellPlace(e.xmaprequest.window);
        if (StateHoldsMaximized(e.xmaprequest.window)) SetMaximized(e.xmaprequest.window, true);
      } else if (e.type == ConfigureRequest) {
        Configure(e.xconfigurerequest);
      } else if (e.type == ClientMessage && e.xclient.message_type == FState) {
        ChangeState(e.xclient);
      } else if (e.type == DestroyNotify) {
        // Forgets a destroyed window, so a reused id does not inherit its Maximized flag.
        FWindows.erase(e.xdestroywindow.window);
      }
      XFlush(FD);
    }
  }

 private:
  // Xlib error handlers are plain functions, which is why the flag they set is a static member.
  static int NoteRefusal(Display*, XErrorEvent* e) {
    if (e->error_code == BadAccess) FRedirectRefused = true;
    return 0;
  }
  static int IgnoreAll(Display*, XErrorEvent*) { return 0; }

  // Reads up to 64 atoms. VERT sets bit 1 and HORZ sets bit 2, and only both together (3) count: a
  // list holding just VERT gives 1 and false.
  bool StateHoldsMaximized(Window W) {
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    int found = 0;
    if (XGetWindowProperty(FD, W, FState, 0, 64, False, XA_ATOM, &type, &format, &n, &after, &data) == Success &&
        type == XA_ATOM && format == 32)
      for (unsigned long i = 0; i < n; ++i) {
        const Atom a = reinterpret_cast<Atom*>(data)[i];
        found |= a == FVert ? 1 : a == FHorz ? 2 : 0;
      }
    if (data) XFree(data);
    return found == 3;
  }
  // Where the window stands, in a synthetic ConfigureNotify, as the
  // conventions want when a window is taken in or a request refused.
  void TellPlace(Window W) {
    XWindowAttributes a;
    // If the window is already gone, nothing is sent.
    if (!XGetWindowAttributes(FD, W, &a)) return;
    XEvent e{};
    e.xconfigure.type = ConfigureNotify;
    e.xconfigure.event = e.xconfigure.window = W;
    e.xconfigure.x = a.x;
    e.xconfigure.y = a.y;
    e.xconfigure.width = a.width;
    e.xconfigure.height = a.height;
    // Sent to the window itself with StructureNotifyMask, with both event and window set to W.
    XSendEvent(FD, W, False, StructureNotifyMask, &e);
  }
  // As asked, but a maximised window stays at the whole screen.
  void Configure(const XConfigureRequestEvent& r) {
    auto it = FWindows.find(r.window);
    // A maximised window keeps the whole screen; the client is answered with its current place
    // instead.
    if (it != FWindows.end() && it->second.Maximized) return TellPlace(r.window);
    XWindowChanges c{};
    c.x = r.x;
    c.y = r.y;
    c.width = r.width;
    c.height = r.height;
    c.border_width = r.border_width;
    c.sibling = r.above;
    c.stack_mode = r.detail;
    // value_mask is passed on, so only the fields the client asked to change are applied.
    XConfigureWindow(FD, r.window, unsigned(r.value_mask), &c);
  }
  void ChangeState(const XClientMessageEvent& m) {
    // data.l[1] and data.l[2] name the two properties in either order. Only a message naming both
    // maximise atoms acts.
    const auto names = [&](Atom a) { return Atom(m.data.l[1]) == a || Atom(m.data.l[2]) == a; };
    if (!names(FVert) || !names(FHorz)) return;
    // operator[] creates an entry with Maximized false for a window not seen before.
    const bool now = FWindows[m.window].Maximized;
    // The action in l[0]: 1 adds, 2 toggles, and any other value removes. A toggle with now false
    // gives on true.
    const bool on = m.data.l[0] == 2 ? !now : m.data.l[0] == 1;
    if (on != now) SetMaximized(m.window, on);
  }
  // The size first, the state after it.
  void SetMaximized(Window W, bool On) {
    // The geometry is saved before the resize. XGetGeometry gives a parent-relative position,
    // which XTranslateCoordinates then replaces with root coordinates. If the geometry query
    // fails, nothing changes.
    TManaged& m = FWindows[W];
    if (On) {
      Window root = 0, child = 0;
      unsigned border = 0, depth = 0;
      if (!XGetGeometry(FD, W, &root, &m.X, &m.Y, &m.W, &m.H, &border, &depth)) return;
      XTranslateCoordinates(FD, W, FRoot, 0, 0, &m.X, &m.Y, &child);
      XMoveResizeWindow(FD, W, 0, 0, unsigned(DisplayWidth(FD, DefaultScreen(FD))),
                        unsigned(DisplayHeight(FD, DefaultScreen(FD))));
    } else {
      XMoveResizeWindow(FD, W, m.X, m.Y, m.W, m.H);
    }
    m.Maximized = On;
    // Makes the server apply the move and resize before the property changes, so clients see the
    // new size ahead of the new state.
    XSync(FD, False);
    const Atom both[2] = {FVert, FHorz};
    // A count of 2 writes both maximise atoms; 0 writes an empty list, which drops every state
    // atom the window had.
    XChangeProperty(FD, W, FState, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(both),
                    On ? 2 : 0);
  }

  // Shared between NoteRefusal and Manage, since the handler cannot reach an instance.
  static inline bool FRedirectRefused = false;
  Display* FD;
  Window FRoot;
  Atom FState = 0, FVert = 0, FHorz = 0;
  // Keyed by client window; it holds only windows that were maximised or named in a state request.
  std::map<Window, TManaged> FWindows;
};

}  // namespace

// Forks a child that opens its own connection, tries Manage and reports 'y' or 'n' over the pipe,
// then runs the loop until it is killed. The parent blocks on that one byte; a child that dies
// before writing makes read return 0, which counts as failure.
bool TSizeFirstWindowManager::Start(const std::string& display, std::string& error) {
  Stop();
  int fds[2];
  if (pipe(fds) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    close(fds[0]);
    Display* d = XOpenDisplay(display.c_str());
    TSizeFirstLoop loop(d);
    const char answer = d != nullptr && loop.Manage() ? 'y' : 'n';
    // A failed write or a refusal ends the child with status 1.
    if (write(fds[1], &answer, 1) != 1 || answer != 'y') _exit(1);
    close(fds[1]);
    loop.Run();
    _exit(0);
  }
  // Closing the parent's write end is what lets a dead child show up as end of file instead of a
  // read that never returns.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    error = std::string("fork: ") + std::strerror(errno);
    return false;
  }
  FPid = pid;
  char answer = 0;
  // Blocks, with no timeout, until the child answers or exits.
  const bool managed = read(fds[0], &answer, 1) == 1 && answer == 'y';
  close(fds[0]);
  if (!managed) {
    error = "the size-first window manager could not manage " + display;
    Stop();
  }
  return managed;
}

// SIGKILL straight away, since Run never returns on its own; then the child is reaped.
void TSizeFirstWindowManager::Stop() {
  if (FPid <= 0) return;
  kill(FPid, SIGKILL);
  waitpid(FPid, nullptr, 0);
  FPid = -1;
}

// ---- Input and grabs ---------------------------------------------------------------

bool TXInput::Open(const std::string& display, std::string& error) {
  // Closes any earlier connection first. XTest is required because every fake event goes through
  // it.
  Close();
  Display* d = XOpenDisplay(display.c_str());
  if (!d) {
    error = "cannot open display " + display;
    return false;
  }
  int ev = 0, er = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(d, &ev, &er, &major, &minor)) {
    XCloseDisplay(d);
    error = "the X server has no XTest extension";
    return false;
  }
  FDisplay = d;
  // The handler is process-wide. The earlier one is kept only when it is not this handler already,
  // so a second Open does not make IgnoreVanishedWindows chain to itself.
  const XErrorHandler previous = XSetErrorHandler(IgnoreVanishedWindows);
  if (previous != IgnoreVanishedWindows) gPreviousXErrorHandler = previous;
  return true;
}

void TXInput::Close() {
  if (FDisplay) XCloseDisplay(D(FDisplay));
  FDisplay = nullptr;
}

void TXInput::MoveTo(int32_t x, int32_t y) {
  // Screen 0 in root coordinates. XSync lets the server process the event before the call returns,
  // so a test can check the effect right away.
  XTestFakeMotionEvent(D(FDisplay), 0, x, y, CurrentTime);
  XSync(D(FDisplay), False);
}

void TXInput::Button(int32_t button, bool down) {
  XTestFakeButtonEvent(D(FDisplay), unsigned(button), down ? True : False, CurrentTime);
  XSync(D(FDisplay), False);
}

// Takes a keysym name such as "a" or "slash". Returns false when the name is unknown or the
// keyboard map has no keycode for it.
bool TXInput::Key(const char* keysym, bool down) {
  const KeySym sym = XStringToKeysym(keysym);
  if (sym == NoSymbol) return false;
  const KeyCode code = XKeysymToKeycode(D(FDisplay), sym);
  if (code == 0) return false;
  XTestFakeKeyEvent(D(FDisplay), code, down ? True : False, CurrentTime);
  XSync(D(FDisplay), False);
  return true;
}

// Shift_L is held around the press and release, and let go even when the key fails. If Shift
// itself cannot be pressed, nothing is typed.
bool TXInput::Press(const char* keysym, bool shift) {
  if (shift && !Key("Shift_L", true)) return false;
  const bool ok = Key(keysym, true) && Key(keysym, false);
  if (shift) Key("Shift_L", false);
  return ok;
}

// Types letters as lower-case keysyms with Shift for capitals, digits directly, and the listed
// symbols by their keys. It stops at the first character it cannot type; the ones before it have
// already been sent. "Ab_" gives Shift+a, b, Shift+minus.
bool TXInput::Type(const std::string& text) {
  struct TSpecial {
    char Ch;
    const char* Keysym;
    bool Shift;
  };
  // '$' and '#' are sent as shifted 4 and 3, so the result depends on the server's keymap holding
  // them there.
  static const TSpecial kSpecial[] = {{'/', "slash", false}, {'.', "period", false}, {'-', "minus", false},
                                      {'_', "minus", true},  {'$', "4", true},       {'#', "3", true},
                                      {' ', "space", false}};
  for (char ch : text) {
    bool ok = false;
    // For 'Q' the name is "q", pressed with Shift.
    const char key[2] = {ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch, 0};
    if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z'))
      ok = Press(key, ch >= 'A' && ch <= 'Z');
    for (const TSpecial& s : kSpecial)
      if (s.Ch == ch) ok = Press(s.Keysym, s.Shift);
    if (!ok) return false;
  }
  return true;
}

bool TXInput::Grab(int32_t x, int32_t y, int32_t w, int32_t h, std::vector<uint32_t>& out) {
  Display* d = D(FDisplay);
  // On failure out is left untouched.
  XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
  if (!img) return false;
  // Row-major, w*h entries, each packed as 0xRRGGBB.
  out.assign(size_t(w) * size_t(h), 0);
  for (int32_t row = 0; row < h; ++row)
    for (int32_t col = 0; col < w; ++col) {
      const unsigned long p = XGetPixel(img, col, row);
      // Each channel is masked and then shifted down by its mask's trailing zero count; for
      // red_mask 0xff0000, ctz is 16, giving the red byte.
      const uint32_t r = uint32_t((p & img->red_mask) >> __builtin_ctzl(img->red_mask));
      const uint32_t g = uint32_t((p & img->green_mask) >> __builtin_ctzl(img->green_mask));
      const uint32_t b = uint32_t((p & img->blue_mask) >> __builtin_ctzl(img->blue_mask));
      out[size_t(row) * size_t(w) + size_t(col)] = (r << 16) | (g << 8) | b;
    }
  XDestroyImage(img);
  return true;
}

unsigned long TXInput::FocusWindow() {
  Window w = 0;
  int revert = 0;
  // The answer can be the special values None or PointerRoot as well as a real window.
  XGetInputFocus(D(FDisplay), &w, &revert);
  return w;
}

void TXInput::MoveResize(unsigned long window, int32_t x, int32_t y, int32_t w, int32_t h) {
  XMoveResizeWindow(D(FDisplay), window, x, y, unsigned(w), unsigned(h));
  XSync(D(FDisplay), False);
}

// The position is in root coordinates from the translation. The size is the window's own, without
// border or any frame.
bool TXInput::Geometry(unsigned long window, int32_t& x, int32_t& y, int32_t& w, int32_t& h) {
  Display* d = D(FDisplay);
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, window, &a)) return false;
  Window child = 0;
  int rx = 0, ry = 0;
  if (!XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &rx, &ry, &child)) return false;
  x = rx;
  y = ry;
  w = a.width;
  h = a.height;
  return true;
}

std::string TXInput::Title(unsigned long window) {
  char* name = nullptr;
  // A window with no name and an empty name both give "".
  if (!XFetchName(D(FDisplay), window, &name) || !name) return "";
  std::string s = name;
  XFree(name);
  return s;
}

namespace {

// XQueryTree lists children from the bottom of the stack to the top. The result is empty on
// failure.
std::vector<Window> ChildrenOf(Display* d, Window w) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  std::vector<Window> out;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return out;
  out.assign(children, children + n);
  if (children) XFree(children);
  return out;
}

// The child of the root that holds the window (the window itself, or the
// frame a window manager put it in).
Window TopOf(Display* d, Window w) {
  // Walks up at most 8 parents and stops when the parent is the root. A deeper tree or a vanished
  // window gives 0.
  for (int depth = 0; depth < 8; ++depth) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
    if (children) XFree(children);
    if (parent == root) return w;
    w = parent;
  }
  return 0;
}

// A client message addressed by window w but sent to the root with the substructure masks, so the
// window manager receives it.
void SendToRoot(Display* d, Window w, const char* type, long a0, long a1, long a2) {
  XEvent e;
  std::memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, type, False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = a0;
  e.xclient.data.l[1] = a1;
  e.xclient.data.l[2] = a2;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XSync(d, False);
}

}  // namespace

// Looks at viewable top-level windows and one level below them, for windows inside frames. The
// first match in bottom-to-top order wins, so among equal titles the lowest is returned, and 0
// when none matches.
unsigned long TXInput::FindShownWindow(const std::string& title) {
  Display* d = D(FDisplay);
  for (Window top : ChildrenOf(d, DefaultRootWindow(d))) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, top, &a) || a.map_state != IsViewable) continue;
    if (Title(top) == title) return top;
    for (Window inner : ChildrenOf(d, top))
      if (XGetWindowAttributes(d, inner, &a) && a.map_state == IsViewable && Title(inner) == title) return inner;
  }
  return 0;
}

bool TXInput::WindowManagerRunning() {
  Display* d = D(FDisplay);
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  // Checks only that the root holds one window id; it does not check that the named window exists.
  const bool found = XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), 0,
                                        1, False, XA_WINDOW, &type, &format, &n, &after, &data) == Success &&
                     n == 1;
  if (data) XFree(data);
  return found;
}

bool TXInput::RootRedirected() {
  Display* d = D(FDisplay);
  XWindowAttributes a;
  // all_event_masks joins every client's selection on the root, so this is true whenever any
  // client holds SubstructureRedirect, whatever the properties say.
  return XGetWindowAttributes(d, DefaultRootWindow(d), &a) != 0 && (a.all_event_masks & SubstructureRedirectMask) != 0;
}

// A window of 0 means the root, and names of 0 deletes the property; a test can fake or remove a
// manager's check this way.
void TXInput::SetWmCheck(unsigned long window, unsigned long names) {
  Display* d = D(FDisplay);
  const Window on = window != 0 ? window : DefaultRootWindow(d);
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  if (names == 0) {
    XDeleteProperty(d, on, check);
  } else {
    const Window value = names;
    XChangeProperty(d, on, check, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
  }
  XSync(d, False);
}

int32_t TXInput::StackPosition(unsigned long window) {
  Display* d = D(FDisplay);
  // The frame or window directly under the root. Its index in the root's children is returned, and
  // -1 when TopOf finds nothing.
  const Window top = TopOf(d, window);
  const std::vector<Window> order = ChildrenOf(d, DefaultRootWindow(d));  // bottom first
  for (size_t i = 0; i < order.size(); ++i)
    if (order[i] == top) return int32_t(i);
  return -1;
}

unsigned long TXInput::TransientFor(unsigned long window) {
  Window owner = 0;
  return XGetTransientForHint(D(FDisplay), window, &owner) ? owner : 0;
}

unsigned long TXInput::SelectionOwner(const char* selection) {
  Display* d = D(FDisplay);
  return XGetSelectionOwner(d, XInternAtom(d, selection, False));
}

std::string TXInput::WindowType(unsigned long window) {
  Display* d = D(FDisplay);
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::string name;
  // Only the first atom is read, and its name is returned as written, such as
  // "_NET_WM_WINDOW_TYPE_DIALOG"; it is empty when the property is missing.
  if (XGetWindowProperty(d, window, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), 0, 1, False, XA_ATOM, &type, &format,
                         &n, &after, &data) == Success &&
      n == 1) {
    if (char* s = XGetAtomName(d, *reinterpret_cast<Atom*>(data))) {
      name = s;
      XFree(s);
    }
  }
  if (data) XFree(data);
  return name;
}

bool TXInput::ShownMaximized(unsigned long window) {
  Display* d = D(FDisplay);
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  int found = 0;
  if (XGetWindowProperty(d, window, XInternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format, &n,
                         &after, &data) == Success &&
      type == XA_ATOM && format == 32)
    for (unsigned long i = 0; i < n; ++i) {
      const Atom a = reinterpret_cast<Atom*>(data)[i];
      // The same bit scheme as StateHoldsMaximized: only both atoms give 3.
      found |= a == XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False)   ? 1
               : a == XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False) ? 2
                                                                            : 0;
    }
  if (data) XFree(data);
  return found == 3;
}

bool TXInput::SizeRange(unsigned long window, int32_t& minW, int32_t& minH, int32_t& maxW, int32_t& maxH) {
  XSizeHints* hints = XAllocSizeHints();
  long supplied = 0;
  const bool ok = XGetWMNormalHints(D(FDisplay), window, hints, &supplied) != 0;
  // A bound the client did not supply comes out as 0, as do all four when the hints cannot be
  // read.
  minW = ok && (hints->flags & PMinSize) ? hints->min_width : 0;
  minH = ok && (hints->flags & PMinSize) ? hints->min_height : 0;
  maxW = ok && (hints->flags & PMaxSize) ? hints->max_width : 0;
  maxH = ok && (hints->flags & PMaxSize) ? hints->max_height : 0;
  XFree(hints);
  return ok;
}

void TXInput::Activate(unsigned long window) {
  // Source indication 2, the current time, and 0 for the window currently active.
  SendToRoot(D(FDisplay), window, "_NET_ACTIVE_WINDOW", 2, CurrentTime, 0);
}

void TXInput::Raise(unsigned long window) {
  XRaiseWindow(D(FDisplay), window);
  XSync(D(FDisplay), False);
}

void TXInput::Maximize(unsigned long window, bool on) {
  Display* d = D(FDisplay);
  // Action 1 adds and 0 removes both maximise atoms.
  SendToRoot(d, window, "_NET_WM_STATE", on ? 1 : 0, long(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
             long(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False)));
}

void TXInput::ToggleMaximized(unsigned long window) {
  Display* d = D(FDisplay);
  SendToRoot(d, window, "_NET_WM_STATE", 2, long(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
             long(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False)));
}

// The ICCCM request to iconify; the window manager carries it out, not this call.
void TXInput::Minimize(unsigned long window) { SendToRoot(D(FDisplay), window, "WM_CHANGE_STATE", IconicState, 0, 0); }

bool TXInput::Iconic(unsigned long window) {
  Display* d = D(FDisplay);
  const Atom wmState = XInternAtom(d, "WM_STATE", False);
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  const bool iconic =
      XGetWindowProperty(d, window, wmState, 0, 2, False, wmState, &type, &format, &n, &after, &data) == Success &&
      format == 32 && n >= 1 && reinterpret_cast<long*>(data)[0] == IconicState;
  if (data) XFree(data);
  return iconic;
}

bool TXInput::ClientListed(unsigned long window) {
  Display* d = D(FDisplay);
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  bool listed = false;
  // Reads up to 4096 ids from the root's client list and stops at the first match.
  if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_CLIENT_LIST", False), 0, 4096, False, XA_WINDOW,
                         &type, &format, &n, &after, &data) == Success &&
      type == XA_WINDOW && format == 32)
    for (unsigned long i = 0; i < n && !listed; ++i) listed = reinterpret_cast<Window*>(data)[i] == window;
  if (data) XFree(data);
  return listed;
}

void TXInput::Map(unsigned long window) {
  XMapWindow(D(FDisplay), window);
  XSync(D(FDisplay), False);
}

void TXInput::CloseWindow(unsigned long window) {
  Display* d = D(FDisplay);
  if (WindowManagerRunning()) {
    // Source 2: a pager or task bar, as wmctrl says it is.
    SendToRoot(d, window, "_NET_CLOSE_WINDOW", CurrentTime, 2, 0);
    return;
  }
  // Without a manager, WM_DELETE_WINDOW goes straight to the window. An empty event mask delivers
  // it to the client that created the window.
  XEvent e;
  std::memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, window, False, NoEventMask, &e);
  XSync(d, False);
}

unsigned long TXInput::ActiveWindow() {
  Display* d = D(FDisplay);
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  unsigned long active = 0;
  if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_ACTIVE_WINDOW", False), 0, 1, False, XA_WINDOW,
                         &type, &format, &n, &after, &data) == Success &&
      n == 1)
    active = *reinterpret_cast<unsigned long*>(data);
  if (data) XFree(data);
  return active;
}

unsigned long TXInput::OpenOwnWindow(const std::string& title, int32_t x, int32_t y, int32_t w, int32_t h,
                                     uint32_t rgb) {
  Display* d = D(FDisplay);
  XColor c;
  // Multiplying by 257 widens 8 bits to 16: 0xFF gives 0xFFFF and 0x80 gives 0x8080.
  c.red = uint16_t(((rgb >> 16) & 0xFF) * 257);
  c.green = uint16_t(((rgb >> 8) & 0xFF) * 257);
  c.blue = uint16_t((rgb & 0xFF) * 257);
  c.flags = DoRed | DoGreen | DoBlue;
  XAllocColor(d, DefaultColormap(d, DefaultScreen(d)), &c);
  const Window win = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), 0, 0, c.pixel);
  XStoreName(d, win, title.c_str());
  XWMHints hints;
  std::memset(&hints, 0, sizeof hints);
  // With the input hint set, the window manager may give this window focus.
  hints.flags = InputHint;
  hints.input = True;
  XSetWMHints(d, win, &hints);
  // Where it asked to be, whatever the window manager's placement says.
  XSizeHints* size = XAllocSizeHints();
  size->flags = USPosition | USSize;
  size->x = x;
  size->y = y;
  size->width = w;
  size->height = h;
  XSetWMNormalHints(d, win, size);
  XFree(size);
  // Mapped on top of the stack, and synced so the map request has reached the server when the id
  // is returned.
  XMapRaised(d, win);
  XSync(d, False);
  return win;
}

void TXInput::CloseOwnWindow(unsigned long window) {
  XDestroyWindow(D(FDisplay), window);
  XSync(D(FDisplay), False);
}

void TXInput::GiveFocus(unsigned long window) {
  // If the window goes away, focus falls back to the root under the pointer.
  XSetInputFocus(D(FDisplay), window, RevertToPointerRoot, CurrentTime);
  XSync(D(FDisplay), False);
}

// A client message with all-zero data, used to see how a window reacts to an unknown message type.
void TXInput::SendClientMessage(unsigned long window) {
  Display* d = D(FDisplay);
  XEvent e;
  std::memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "PICTOVAL_TEST", False);
  e.xclient.format = 32;
  XSendEvent(d, window, False, NoEventMask, &e);
  XSync(d, False);
}

// Takes a selection on a 1x1 window and never answers requests for it; Requests() only counts
// them.
bool TSilentOwner::Open(const std::string& display, const char* selection, std::string& error) {
  Close();
  Display* d = XOpenDisplay(display.c_str());
  if (!d) {
    error = "cannot open display " + display;
    return false;
  }
  FDisplay = d;
  FRequests = 0;
  FWindow = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atom atom = XInternAtom(d, selection, False);
  XSetSelectionOwner(d, atom, FWindow, CurrentTime);
  XSync(d, False);
  // Ownership is read back after the sync; another owner or a refusal makes Open fail.
  if (XGetSelectionOwner(d, atom) != FWindow) {
    error = std::string("the selection ") + selection + " was not taken";
    return false;
  }
  return true;
}

void TSilentOwner::Close() {
  if (FDisplay) XCloseDisplay(D(FDisplay));
  FDisplay = nullptr;
  FWindow = 0;
  FRequests = 0;
}

// Without a display it returns the count kept so far.
int32_t TSilentOwner::Requests() {
  Display* d = D(FDisplay);
  if (!d) return FRequests;
  // The round trip brings every event the server sent before it.
  XSync(d, False);
  // Drains every queued event. Only SelectionRequests for this owner's window count; the rest are
  // dropped.
  while (XPending(d) > 0) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == SelectionRequest && e.xselectionrequest.owner == FWindow) ++FRequests;
  }
  return FRequests;
}

unsigned long SdlX11Window(SDL_Window* window) {
  SDL_SysWMinfo info;
  // info.version must be filled before the query, or SDL refuses it.
  SDL_VERSION(&info.version);
  // Gives 0 for a null window, a failed query, or a video driver other than X11.
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

// ---- A drag source of another program ------------------------------------------------

bool TXdndSource::Open(const std::string& display, std::string& error) {
  Close();
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) {
    error = "cannot open display " + display;
    return false;
  }
  FDisplay = d;
  FWindow = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  // Owning XdndSelection makes the drop target ask FWindow for the data.
  XSetSelectionOwner(d, XInternAtom(d, "XdndSelection", False), FWindow, CurrentTime);
  XSync(d, False);
  return true;
}

void TXdndSource::Close() {
  if (FDisplay == nullptr) return;
  XDestroyWindow(D(FDisplay), FWindow);
  XCloseDisplay(D(FDisplay));
  FDisplay = nullptr;
  FWindow = 0;
}

// Every XDND message carries the source window in l[0]; l1 to l4 fill the rest as each message
// defines.
void TXdndSource::Send(unsigned long target, const char* type, long l1, long l2, long l3, long l4) {
  Display* d = D(FDisplay);
  XEvent e;
  std::memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = target;
  e.xclient.message_type = XInternAtom(d, type, False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(FWindow);
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  XSendEvent(d, target, False, NoEventMask, &e);
  XSync(d, False);
}

void TXdndSource::Enter(unsigned long target) {
  Display* d = D(FDisplay);
  // 5L<<24 puts protocol version 5 in the top byte of l[1]. Bit 0 is clear, so the offered types
  // are only those in l[2] to l[4]: uri-list, plain text and none.
  Send(target, "XdndEnter", 5L << 24, long(XInternAtom(d, "text/uri-list", False)),
       long(XInternAtom(d, "text/plain", False)), 0);
}

void TXdndSource::Position(unsigned long target, int32_t x, int32_t y, const std::string& action) {
  Display* d = D(FDisplay);
  const std::string name = action == "move" ? "XdndActionMove" : action == "link" ? "XdndActionLink" : "XdndActionCopy";
  // x goes in the high 16 bits and y in the low ones, in root coordinates: (100,200) gives
  // 100*65536+200 = 6553800. An action name other than "move" or "link" means copy.
  Send(target, "XdndPosition", 0, (long(x) << 16) | long(y), CurrentTime, long(XInternAtom(d, name.c_str(), False)));
}

void TXdndSource::Leave(unsigned long target) { Send(target, "XdndLeave", 0, 0, 0, 0); }

// The drop's timestamp is in l[2].
void TXdndSource::Drop(unsigned long target) { Send(target, "XdndDrop", 0, CurrentTime, 0, 0); }

std::string TXdndSource::UriList() const {
  std::string list;
  for (const std::string& p : FFiles) {
    list += "file://";
    for (unsigned char c : p) {
      if (std::isalnum(c) || std::strchr("/-_.~", c) != nullptr) {
        list += char(c);
      } else {
        char hex[4];
        // hex holds '%', two upper-case digits and the terminator.
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        list += hex;
      }
    }
    list += "\r\n";
  }
  return list;
}

// The list whole, or announced as coming in increments (INCR with its
// size); the requestor's deletion of the announcement asks for the first.
void TXdndSource::ServeRequest(const void* event) {
  // FPart 0 sends the list in one property; otherwise INCR is announced. Any target other than
  // text/uri-list is refused with property None, and only uri-list requests are counted.
  Display* d = D(FDisplay);
  const XSelectionRequestEvent& r = static_cast<const XEvent*>(event)->xselectionrequest;
  XEvent n;
  std::memset(&n, 0, sizeof n);
  n.xselection.type = SelectionNotify;
  n.xselection.requestor = r.requestor;
  n.xselection.selection = r.selection;
  n.xselection.target = r.target;
  n.xselection.time = r.time;
  n.xselection.property = 0;
  if (r.target == XInternAtom(d, "text/uri-list", False)) {
    const std::string list = UriList();
    if (FPart == 0) {
      XChangeProperty(d, r.requestor, r.property, r.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
    } else {
      FSending = list;
      FSent = 0;
      FSendingParts = true;
      FRequestor = r.requestor;
      FProperty = r.property;
      FType = r.target;
      // Watches the requestor's window for the deletion that asks for the next part.
      XSelectInput(d, r.requestor, PropertyChangeMask);
      // Format 32 data is passed to Xlib as longs, so the total size is stored as a long.
      const long size = long(list.size());
      XChangeProperty(d, r.requestor, r.property, XInternAtom(d, "INCR", False), 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&size), 1);
    }
    n.xselection.property = r.property;
    ++FDataRequests;
  }
  XSendEvent(d, r.requestor, False, NoEventMask, &n);
  XSync(d, False);
}

// The next part, then an empty one that ends the list.
void TXdndSource::SendNextPart() {
  Display* d = D(FDisplay);
  // At most FPart bytes. Once everything is sent, n is 0, and that zero-length write ends the
  // transfer: 10 bytes with FPart 4 go as 4, 4, 2 and then 0, four parts in all.
  const size_t n = std::min(FPart, FSending.size() - FSent);
  XChangeProperty(d, FRequestor, FProperty, FType, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(FSending.data() + FSent), int(n));
  FSent += n;
  ++FPartsSent;
  if (n == 0) {
    FSendingParts = false;
    XSelectInput(d, FRequestor, NoEventMask);
  }
  XSync(d, False);
}

// Handles only events already queued and never blocks. Data requests and part deletions are served
// on the way, and false means no XdndStatus or XdndFinished has arrived yet, so the caller calls
// again. Bit 0 of l[1] gives acceptance; the action comes from l[2] in a Finished message and l[4]
// in a Status.
bool TXdndSource::NextReply(TReply& reply) {
  Display* d = D(FDisplay);
  while (XPending(d) > 0) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == SelectionRequest) {
      ServeRequest(&e);
      continue;
    }
    if (e.type == PropertyNotify) {
      const XPropertyEvent& p = e.xproperty;
      if (FSendingParts && p.window == FRequestor && p.atom == FProperty && p.state == PropertyDelete) SendNextPart();
      continue;
    }
    if (e.type != ClientMessage) continue;
    const Atom type = e.xclient.message_type;
    const bool finished = type == XInternAtom(d, "XdndFinished", False);
    if (!finished && type != XInternAtom(d, "XdndStatus", False)) continue;
    reply.Finished = finished;
    reply.Accepted = (e.xclient.data.l[1] & 1) != 0;
    const Atom action = Atom(finished ? e.xclient.data.l[2] : e.xclient.data.l[4]);
    reply.Action = action == XInternAtom(d, "XdndActionCopy", False)   ? "copy"
                   : action == XInternAtom(d, "XdndActionMove", False) ? "move"
                   : action == XInternAtom(d, "XdndActionLink", False) ? "link"
                                                                       : "";
    return true;
  }
  return false;
}
