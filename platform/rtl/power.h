// The system's power request: while the process holds one, the system does not
// go to sleep because it sits idle.
//
// Here the request is an idle inhibitor lock of the login manager
// (org.freedesktop.login1, "Inhibit" with what "idle" and mode "block"), taken
// over the system bus (DBUS_SYSTEM_BUS_ADDRESS names another bus) and held as
// the file descriptor the manager hands back: closing it releases the lock.
// Where no bus or no login manager answers, no request is held and the caller
// goes on without it.
#pragma once

#include <cstdint>

using EXECUTION_STATE = uint32_t;
inline constexpr EXECUTION_STATE ES_SYSTEM_REQUIRED = 0x00000001;
inline constexpr EXECUTION_STATE ES_DISPLAY_REQUIRED = 0x00000002;
inline constexpr EXECUTION_STATE ES_CONTINUOUS = 0x80000000;

// With ES_CONTINUOUS the flags hold until the next call with ES_CONTINUOUS:
// ES_CONTINUOUS | ES_SYSTEM_REQUIRED takes the lock (once), ES_CONTINUOUS
// alone releases it. Without ES_CONTINUOUS the call only resets the idle
// timer, which the login manager has no request for: nothing is taken.
// Answers the continuous state before the call, or 0 when the request could
// not be held (no bus, no manager, a refusal).
EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE Flags);

// Holds the system awake for its lifetime, wherever the scope is left.
class TSystemAwake {
 public:
  TSystemAwake();
  ~TSystemAwake();
  TSystemAwake(const TSystemAwake&) = delete;
  TSystemAwake& operator=(const TSystemAwake&) = delete;

  // The request stands (a bus and its login manager answered).
  bool Held() const { return FHeld; }

 private:
  bool FHeld = false;
  bool FOwn = false;
};
