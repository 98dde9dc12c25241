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

#include <cstdint>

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
// A window manager runs on the window's screen (_NET_SUPPORTING_WM_CHECK);
// false on other video drivers.
bool X11WindowManagerRunning(SDL_Window* Any);
// The size range the window manager keeps a window in (WM_NORMAL_HINTS);
// a maximum of 0 is none. SDL's own call raises the window and moves it
// again, which would put a main window over its dialogs.
void X11SetSizeRange(SDL_Window* Window, int32_t MinW, int32_t MinH, int32_t MaxW, int32_t MaxH);

// Xlib's handler of protocol errors is replaced by one that logs the error to
// standard error and goes on: a request against a window already gone is
// harmless to the program, and the default handler would end it. Nested
// installs are counted; the last remove restores the previous handler.
void InstallXErrorLog();
void RemoveXErrorLog();
// X errors logged since the process started.
uint64_t XErrorsLogged();
