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

 private:
  void* FDisplay = nullptr;
};
