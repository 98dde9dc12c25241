// What the tray test asks the X server of the windows a tray docks, on a
// connection of its own. X11's headers stay inside tray_probe.cpp.
#pragma once

#include <string>

class TTrayProbe {
 public:
  TTrayProbe() = default;
  ~TTrayProbe() { Close(); }
  TTrayProbe(const TTrayProbe&) = delete;
  TTrayProbe& operator=(const TTrayProbe&) = delete;

  bool Open(const std::string& display);
  void Close();
  // The process (_NET_WM_PID) of the nearest window that holds the window
  // and names one: 0 when the window is gone or held by none.
  long HolderPid(unsigned long window);
  // The window and all its ancestors are mapped.
  bool Viewable(unsigned long window);
  // The window is there (asked after a round trip).
  bool Exists(unsigned long window);
  // Has the server expose the whole window to those that listen, done when
  // this returns.
  void ExposeAll(unsigned long window);

 private:
  void* FDisplay = nullptr;
};

// Whether X events wait unread on a client's socket (no replies pending),
// one of them of the type given (ReparentNotify: 21); nothing is read.
bool SocketHoldsEvent(int socket, int type);

// Waits until such an event waits on the socket, woken by each arrival of
// bytes; false once none came for CeilingMs.
bool WaitSocketEvent(int socket, int type, int CeilingMs);

// A tray of the test's own, on a connection of its own: it takes the
// screen's tray selection, docks every icon that asks by XEmbed (the icon's
// window inside its own, in its save-set, as a system tray does) and hands
// one back to the root on demand while it goes on (done by the server when
// HandBack returns). Serve answers what came meanwhile; its window names the
// test's process (_NET_WM_PID).
class TOwnTray {
 public:
  TOwnTray() = default;
  ~TOwnTray() { Stop(); }
  TOwnTray(const TOwnTray&) = delete;
  TOwnTray& operator=(const TOwnTray&) = delete;

  bool Start(const std::string& display);
  void Stop();
  void Serve();
  void HandBack(unsigned long icon);
  bool Running() const { return FDisplay != nullptr; }

 private:
  void Dock(unsigned long icon);
  void* FDisplay = nullptr;
  unsigned long FWindow = 0;
  int FDocked = 0;
};
