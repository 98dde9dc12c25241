// The X11 side of the SDL backend, with Xlib's headers kept inside
// sdl_x11.cpp (their Bool, Status, None and Time clash with the window
// system's names).
//
// SDL ends its own wait by sending an event to its newest window over a second
// connection to the X server; the server may handle that request after the
// window was destroyed over the main one (a menu closed at that moment), and
// Xlib's default handler then ends the process. So on X11 the backend waits
// itself: on SDL's connection and on a wake descriptor of its own, which
// other threads signal without calling SDL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TSdlX11Wait {
 public:
  // Finds SDL's X connection (SDL's video must be running); Ready() is false
  // when SDL runs on another video driver.
  TSdlX11Wait();
  ~TSdlX11Wait();
  TSdlX11Wait(const TSdlX11Wait&) = delete;
  TSdlX11Wait& operator=(const TSdlX11Wait&) = delete;

  bool Ready() const { return FDisplay != nullptr && FWakeFd >= 0; }
  // Blocks until the X connection has input, Wake was called or TimeoutMs
  // passed. Main thread only.
  void Wait(int TimeoutMs);
  // Ends a Wait, now or the next one. Any thread.
  void Wake();
  // Where the pointer is on the screen, asked of the X server. SDL's own
  // global position follows XInput's raw motion, which stops reaching it
  // once the pointer grab of a capture was given back: it then stays where
  // it was while the pointer moves on over our windows.
  bool Pointer(int& X, int& Y) const;
  // SDL's display connection (a Display*).
  void* Connection() const { return FDisplay; }
  // Returns once the X server has handled every request made so far. SDL
  // leaves some in Xlib's buffer until its next pump: the clipboard's new
  // owner among them, so another program pasting meanwhile got the old
  // text.
  void Sync();

 private:
  void* FDisplay = nullptr;
  int FWakeFd = -1;
};

struct SDL_Window;

// What the window manager is told of a window's place among the program's
// windows: with an owner it is a dialog kept above that owner
// (WM_TRANSIENT_FOR and the dialog window type); without one it is a normal
// window again (or a utility one). Only before the window is mapped does a
// window manager read the type. Nothing on other video drivers.
void X11SetWindowOwner(SDL_Window* Window, SDL_Window* Owner, bool Utility);
// A window manager that keeps to the desktop conventions runs on the
// window's screen: the root's _NET_SUPPORTING_WM_CHECK names a window that
// names itself the same way. False on other video drivers.
bool X11WindowManagerRunning(SDL_Window* Any);
// On X11 with no window manager on the window's screen: none that names
// itself, and no client redirects the root's children (as one that names
// itself nowhere does). Nothing then takes a window away when it asks to
// be minimised. False on other video drivers.
bool X11WithoutWindowManager(SDL_Window* Any);
// The size range the window manager keeps a window in (WM_NORMAL_HINTS);
// a maximum of 0 is none. SDL's own call raises the window and moves it
// again, which would put a main window over its dialogs.
void X11SetSizeRange(SDL_Window* Window, int32_t MinW, int32_t MinH, int32_t MaxW, int32_t MaxH);
// Tells the window manager the window is maximised or no longer is
// (_NET_WM_STATE, both directions): asked of it once the window is mapped,
// else set in the property it reads when it maps the window. Nothing
// without a window manager or on other video drivers.
void X11SetMaximizedState(SDL_Window* Window, bool On);
// What the window manager holds of a window now (_NET_WM_STATE): maximised
// both ways, and hidden (minimised). False when there is no window manager
// to ask, or on other video drivers.
bool X11ShownState(SDL_Window* Window, bool& Maximized, bool& Hidden);
// Where the window's top-left corner stands on the screen now, asked of the
// X server; false on other video drivers. SDL turns a move told before a
// window manager took the window into its frame into a place against the
// frame, twice as far from the screen's corner as the window stands.
bool X11WindowPlace(SDL_Window* Window, int32_t& X, int32_t& Y);
// Where X shows the window now, its size and what the window manager holds
// of it, read with the server held so that no step of the window manager's
// falls between them (a place read before its restore and a state read
// after it would make the maximised place a normal one). StateKnown is
// false without a window manager; false on other video drivers.
struct TX11Shown {
  int32_t X = 0, Y = 0, Width = 0, Height = 0;
  bool StateKnown = false, Maximized = false, Hidden = false;
};
bool X11Shown(SDL_Window* Window, TX11Shown& Shown);
// Whether X shows the window now (mapped), asked of the X server; SDL's own
// shown state on other video drivers.
bool X11Mapped(SDL_Window* Window);
// Takes the window out of the window manager's hands (ICCCM's withdrawal,
// the same for a window it minimised, which is unmapped already and would
// otherwise stay in its list as minimised for a task list to offer).
// Nothing on other video drivers.
void X11Withdraw(SDL_Window* Window);
// Shapes the window on the X server (bounding and input shape) to the
// pixels of Mask, Width x Height 0xAARRGGBB pixels top-down, whose alpha is
// 128 or more. SDL's own shaped windows go off the screen round every new
// size, a place a window manager may keep as the window's own. False on
// other video drivers or without the SHAPE extension.
bool X11SetShape(SDL_Window* Window, const std::vector<uint32_t>& Mask, int32_t Width, int32_t Height);

// Xlib's handler of protocol errors is replaced by one that logs the error to
// standard error and goes on: a request against a window already gone is
// harmless to the program, and the default handler would end it. Nested
// installs are counted; the last remove restores the previous handler.
void InstallXErrorLog();
void RemoveXErrorLog();
// X errors logged since the process started.
uint64_t XErrorsLogged();

// ---- Drags from other programs (XDND) ----------------------------------------------

// What a drag asks for or a drop target answers: the XDND actions the
// window system's drop effects stand for.
enum class TXdndAction : uint8_t { Refused, Copy, Move, Link };

// Modifiers held during a drag (TXdndTarget's Keys).
inline constexpr unsigned kXdndShift = 1, kXdndControl = 2, kXdndAlt = 4;

// What a drag's list brought: its files, and what it held that is no file
// here (reasons as the window system's TDropLeftOut): the whole list when
// it has more than kMaxFiles files or more text than is read (no files
// then), else the first item left out, as the list gives it, with the
// number of files before it and of the items left out.
struct TXdndFiles {
  enum TWhy : uint8_t { NothingLeftOut, TooManyNames, TooLarge, OtherHost, NotAFile, NotAbsolute, ZeroInName };
  std::vector<std::string> Files;
  TWhy Why = NothingLeftOut;
  std::string Item;
  uint32_t Before = 0;
  uint32_t Count = 0;
  bool Empty() const { return Files.empty() && Why == NothingLeftOut; }
};

// The program's side of a drag: the files held at a root point, the
// modifiers held and the action the source asks for give the action taken
// there (Refused where nothing takes them); Leave ends a drag without a
// drop; Drop makes the drop where the last answer was given and tells what
// was done (Refused: nothing).
struct TXdndTarget {
  std::function<TXdndAction(const TXdndFiles& Files, int X, int Y, unsigned Keys, TXdndAction Asked)> Over;
  std::function<void()> Leave;
  std::function<TXdndAction(unsigned Keys)> Drop;
};

// The XDND target side of the program's windows, in place of SDL's: SDL
// answers every drag over any of its windows "accepted, copy", wherever the
// pointer is and whatever lies there. The protocol's messages to our
// windows (and the data they bring) are taken off SDL's connection as Xlib
// reads them, before SDL sees them, and answered by Process from what the
// program's drop targets say: a refusal (status without the accept bit, so
// the source shows its no-drop cursor, and "not accepted" at the end) where
// no target takes the files, the target's own effect where one does. The
// files come as a text/uri-list, asked for at the first position, whole or
// in increments (INCR, as sources send large lists), up to kMaxListBytes; a
// longer list brings no file, and the target is told why (it may take the
// drop to say so, and then answers at the drop that nothing was done).
// One at a time; main thread only.
class TSdlX11Dnd {
 public:
  // Wait: the wait on SDL's connection, which stays for the life of this.
  explicit TSdlX11Dnd(TSdlX11Wait& Wait);
  ~TSdlX11Dnd();
  TSdlX11Dnd(const TSdlX11Dnd&) = delete;
  TSdlX11Dnd& operator=(const TSdlX11Dnd&) = delete;

  // Answers the messages taken since the last call, in their order; those
  // taken meanwhile wait for the next call.
  void Process(const TXdndTarget& Target);
  // Messages wait for Process (the wait on the connection returns at once).
  static bool Pending();

  // The most files a drag brings: as many as the window system's file lists
  // give their readers. A list of more brings none.
  static constexpr size_t kMaxFiles = size_t(1) << 16;
  // The most bytes of a list read, whole or in increments: 65,536 names of
  // a kilobyte each (URIs escape every byte that is not plain).
  static constexpr size_t kMaxListBytes = size_t(64) << 20;
  // The files of a text/uri-list: its file: URIs as local absolute paths,
  // decoded. Comments and blank lines are passed over; other schemes, other
  // hosts than this one (or "localhost"), relative paths and paths with a
  // zero byte are left out, the first of them named.
  static TXdndFiles FilesOfUriList(const std::string& List);
  // A list too long to be read.
  static TXdndFiles ListTooLarge();

  // The drag under way (one at a time), kept between calls of Process.
  struct TState;

 private:
  void* FDisplay;
  TState* FState;
};
