// The X side of the window test: a private X server, real input through the
// XTest extension, screen grabs and the keyboard focus, on a connection of
// the test's own. X11's headers stay inside x11_probe.cpp (their Bool,
// Status, None and Time clash with the window system's names).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

// Xvfb on a display number it picks itself (-displayfd).
class TXServer {
 public:
  TXServer() = default;
  ~TXServer() { Stop(); }
  TXServer(const TXServer&) = delete;
  TXServer& operator=(const TXServer&) = delete;

  // Starts the server with one 1280 x 1024 x 24 screen and waits at most
  // timeoutMs for it to take connections; its messages go to logFile.
  // False with the reason in error.
  bool Start(const std::string& program, const std::string& logFile, int timeoutMs, std::string& error);
  // Terminates it (killed when it does not end within a few seconds).
  void Stop();
  // ":N" once started.
  const std::string& Display() const { return FDisplay; }

 private:
  int FPid = -1;
  std::string FDisplay;
};

// A window manager on a display, for a test that runs under one: started
// with a home of its own, so no user's configuration is read, its messages
// in a log file. Whether it manages the screen yet is asked of the server
// (TXInput::WindowManagerRunning).
class TWindowManager {
 public:
  TWindowManager() = default;
  ~TWindowManager() { Stop(); }
  TWindowManager(const TWindowManager&) = delete;
  TWindowManager& operator=(const TWindowManager&) = delete;

  // False with the reason in error when the program cannot be started.
  // Options: its command line after its name.
  bool Start(const std::string& program, const std::string& display, const std::string& home,
             const std::string& logFile, std::string& error,
             const std::vector<std::string>& options = {"--sm-disable"});
  // Terminates it and waits for its end.
  void Stop();

 private:
  int FPid = -1;
};

// A window manager of the test's own, in a child process, that tells a
// window's new size before its new state: a maximise sizes the window to
// the whole screen and then sets _NET_WM_STATE; a restore gives back the
// place it had and then clears the state. Otherwise it maps and configures
// windows as they ask, without frames, and holds a maximised window at the
// whole screen. It names itself on the root (_NET_SUPPORTING_WM_CHECK).
class TSizeFirstWindowManager {
 public:
  TSizeFirstWindowManager() = default;
  ~TSizeFirstWindowManager() { Stop(); }
  TSizeFirstWindowManager(const TSizeFirstWindowManager&) = delete;
  TSizeFirstWindowManager& operator=(const TSizeFirstWindowManager&) = delete;

  // False with the reason in error when it cannot be started; whether it
  // manages the screen yet is asked of the server.
  bool Start(const std::string& display, std::string& error);
  void Stop();

 private:
  int FPid = -1;
};

class TXInput {
 public:
  TXInput() = default;
  ~TXInput() { Close(); }
  TXInput(const TXInput&) = delete;
  TXInput& operator=(const TXInput&) = delete;

  // False when the display cannot be opened or lacks XTest.
  bool Open(const std::string& display, std::string& error);
  void Close();

  // Real input events, as the devices would send them; sent at once.
  void MoveTo(int32_t x, int32_t y);
  void Button(int32_t button, bool down);  // 1 left, 2 middle, 3 right, 4/5 wheel
  // keysym: an X keysym name ("a", "1", "Shift_L", "Alt_L"); false when the
  // keyboard map has no key for it.
  bool Key(const char* keysym, bool down);
  // One key pressed and let go, Shift held around it when asked.
  bool Press(const char* keysym, bool shift = false);
  // Keys of the US layout for the characters of a path or a template: letters,
  // digits and / . - _ $ # space; false for a character it has no key for.
  bool Type(const std::string& text);

  // The pixels of the screen rectangle from the server, top-down rows of
  // 0x00RRGGBB; false when the grab fails.
  bool Grab(int32_t x, int32_t y, int32_t w, int32_t h, std::vector<uint32_t>& out);
  // The window that has the keyboard focus (0: none).
  unsigned long FocusWindow();
  // Moves and sizes a window as a window manager would.
  void MoveResize(unsigned long window, int32_t x, int32_t y, int32_t w, int32_t h);
  // The window's rectangle on the screen (left, top, width, height); false
  // for a window that is gone.
  bool Geometry(unsigned long window, int32_t& x, int32_t& y, int32_t& w, int32_t& h);
  // The window's title (WM_NAME).
  std::string Title(unsigned long window);
  // A mapped child of the root window with that title, or such a child of
  // a window manager's frame (0: none).
  unsigned long FindShownWindow(const std::string& title);
  // ---- What a window manager keeps (for tests that run under one) ----
  // A window manager runs on the display (_NET_SUPPORTING_WM_CHECK).
  bool WindowManagerRunning();
  // A client holds the redirection of the root's children, as every window
  // manager does, one that names itself nowhere too.
  bool RootRedirected();
  // _NET_SUPPORTING_WM_CHECK of the window (0: the root) names Names; 0
  // deletes it.
  void SetWmCheck(unsigned long window, unsigned long names);
  // Where the window stands among the screen's windows, by the server's
  // stacking order of the root's children (a managed window by its frame):
  // a higher number is above; -1 for a window that is not shown.
  int32_t StackPosition(unsigned long window);
  // WM_TRANSIENT_FOR (0: none).
  unsigned long TransientFor(unsigned long window);
  // The window that owns the selection ("CLIPBOARD", "PRIMARY"), asked of
  // the server (0: none).
  unsigned long SelectionOwner(const char* selection);
  // The first atom of _NET_WM_WINDOW_TYPE by name ("" when unset).
  std::string WindowType(unsigned long window);
  // _NET_WM_STATE holds both maximised states.
  bool ShownMaximized(unsigned long window);
  // WM_NORMAL_HINTS: the minimum and maximum size (0 where not given);
  // false when the window has none.
  bool SizeRange(unsigned long window, int32_t& minW, int32_t& minH, int32_t& maxW, int32_t& maxH);
  // As a task bar or xdotool windowactivate asks the window manager to
  // activate a window (_NET_ACTIVE_WINDOW).
  void Activate(unsigned long window);
  // Puts the window on top of the others, as a window manager raising it.
  void Raise(unsigned long window);
  // As a window manager's maximise button or keys do (_NET_WM_STATE).
  void Maximize(unsigned long window, bool on);
  // As a maximise key that turns the state over does (wmctrl -b
  // toggle,maximized_vert,maximized_horz).
  void ToggleMaximized(unsigned long window);
  // As a window manager's minimise button or xdotool windowminimize asks
  // for it (WM_CHANGE_STATE to IconicState).
  void Minimize(unsigned long window);
  // The window manager holds the window minimised (WM_STATE IconicState).
  bool Iconic(unsigned long window);
  // The window manager lists the window among those it manages
  // (_NET_CLIENT_LIST), as wmctrl -l shows them and a task list offers them.
  bool ClientListed(unsigned long window);
  // Maps the window from the test's connection, as a pager that kept a
  // window the program hid would have it brought up.
  void Map(unsigned long window);

  // As a window manager's close button, or wmctrl -c, asks the window's
  // program to close it: under a window manager through it
  // (_NET_CLOSE_WINDOW), without one as WM_DELETE_WINDOW to the window.
  void CloseWindow(unsigned long window);
  // The window the window manager holds active (_NET_ACTIVE_WINDOW; 0: none
  // or no window manager).
  unsigned long ActiveWindow();

  // ---- A window of another program (the test's own connection) ----
  // A plain top-level window with that title and a background of that
  // colour (0xRRGGBB), mapped; it takes the keyboard when given it. Stays
  // until CloseOwnWindow or Close.
  unsigned long OpenOwnWindow(const std::string& title, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t rgb);
  void CloseOwnWindow(unsigned long window);
  // The keyboard to the window, as a program that takes it does.
  void GiveFocus(unsigned long window);

  // A client message to the window, waited for by a round trip (an error
  // for a window that is gone reaches the process's X error handler).
  void SendClientMessage(unsigned long window);

 private:
  void* FDisplay = nullptr;
};

// Another program dragging files (the XDND protocol, version 5), on a
// connection of its own: a window of its own owns the drag's selection and
// gives the files as a text/uri-list when asked, whole or in increments
// (INCR) as file managers send large lists; what the target answers is read
// back. The messages go straight to the target window, as a source sends
// them to the top-level window under the pointer.
class TXdndSource {
 public:
  TXdndSource() = default;
  ~TXdndSource() { Close(); }
  TXdndSource(const TXdndSource&) = delete;
  TXdndSource& operator=(const TXdndSource&) = delete;

  bool Open(const std::string& display, std::string& error);
  void Close();
  // Paths, offered as file:// URIs.
  void SetFiles(const std::vector<std::string>& paths) { FFiles = paths; }
  // The list goes in parts of at most this many bytes (0: whole).
  void SetIncrements(size_t bytes) { FPart = bytes; }
  // XdndEnter, then XdndPosition at a root point asking for an action
  // ("copy", "move" or "link"), XdndLeave and XdndDrop.
  void Enter(unsigned long target);
  void Position(unsigned long target, int32_t x, int32_t y, const std::string& action);
  void Leave(unsigned long target);
  void Drop(unsigned long target);

  struct TReply {
    bool Finished = false;  // XdndFinished, else XdndStatus
    bool Accepted = false;  // the accept bit
    std::string Action;     // "copy", "move", "link", "" for none
  };
  // Serves the target's requests for the data and takes the next answer
  // when one came; false while none did. Does not block.
  bool NextReply(TReply& reply);
  // Requests for the data served so far, and the parts of lists sent in
  // increments (the empty part that ends a list included).
  int32_t DataRequests() const { return FDataRequests; }
  int32_t PartsSent() const { return FPartsSent; }

 private:
  void Send(unsigned long target, const char* type, long l1, long l2, long l3, long l4);
  std::string UriList() const;
  void ServeRequest(const void* event);
  void SendNextPart();
  void* FDisplay = nullptr;
  unsigned long FWindow = 0;
  std::vector<std::string> FFiles;
  int32_t FDataRequests = 0;
  size_t FPart = 0;
  int32_t FPartsSent = 0;
  // A list under way in increments: its bytes, how far it went, where.
  std::string FSending;
  size_t FSent = 0;
  bool FSendingParts = false;
  unsigned long FRequestor = 0, FProperty = 0, FType = 0;
};

// Another program that holds a selection but is too busy to answer: a
// window of a connection of its own owns it, and nothing sent to that
// connection is ever read.
class TSilentOwner {
 public:
  TSilentOwner() = default;
  ~TSilentOwner() { Close(); }
  TSilentOwner(const TSilentOwner&) = delete;
  TSilentOwner& operator=(const TSilentOwner&) = delete;

  // Takes the selection ("CLIPBOARD"); false with the reason in error.
  bool Open(const std::string& display, const char* selection, std::string& error);
  void Close();
  unsigned long Window() const { return FWindow; }
  // The requests for the selection's content that reached it since Open,
  // each left unanswered.
  int32_t Requests();

 private:
  void* FDisplay = nullptr;
  unsigned long FWindow = 0;
  int32_t FRequests = 0;
};

// The X window of an SDL window (0 when SDL runs on another video driver).
unsigned long SdlX11Window(SDL_Window* window);
