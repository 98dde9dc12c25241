// The system's power request: while the process holds one, the system does not
// go to sleep because it sits idle.
//
// Here the request is an idle inhibitor lock of the login manager
// (org.freedesktop.login1, "Inhibit" with what "idle" and mode "block"), taken
// over the system bus (DBUS_SYSTEM_BUS_ADDRESS names another bus) and held as
// the file descriptor the manager hands back: closing it releases the lock.
// The lock is asked for on a worker thread, so a slow or silent bus holds up
// no caller: the request stands at once and the lock is taken when the
// manager answers. Where no bus or no login manager answers within five
// seconds, no lock is held and the caller goes on without it.
#pragma once

#include <cstdint>

using EXECUTION_STATE = uint32_t;
inline constexpr EXECUTION_STATE ES_SYSTEM_REQUIRED = 0x00000001;
inline constexpr EXECUTION_STATE ES_DISPLAY_REQUIRED = 0x00000002;
inline constexpr EXECUTION_STATE ES_CONTINUOUS = 0x80000000;

// With ES_CONTINUOUS the flags hold until the next call with ES_CONTINUOUS:
// ES_CONTINUOUS | ES_SYSTEM_REQUIRED asks for the lock (once, or again where
// an earlier ask got none), ES_CONTINUOUS alone releases it, or drops the ask
// still under way so that a late lock is released as it comes. Without
// ES_CONTINUOUS the call only resets the idle timer, which the login manager
// has no request for: nothing is asked. Answers the continuous state before
// the call, or 0 when the lock could not even be asked for.
EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE Flags);

// How long an ask waits for the bus and its login manager, the connection
// included, before it goes on without the lock: five seconds. Answers the
// one before. For tests, which set one only a hang reaches, or a short one.
uint32_t SetSystemAwakeDeadline(uint32_t Ms);

// Waits until the standing request's ask has its answer, at most TimeoutMs
// milliseconds; answers whether the lock is held then. The program never
// waits for it: this is for tests and diagnostics.
bool AwaitSystemAwake(uint32_t TimeoutMs);

// Holds the system awake for its lifetime, wherever the scope is left.
class TSystemAwake {
 public:
  TSystemAwake();
  ~TSystemAwake();
  TSystemAwake(const TSystemAwake&) = delete;
  TSystemAwake& operator=(const TSystemAwake&) = delete;

  // The lock is held now (a bus and its login manager answered).
  bool Held() const;

 private:
  bool FOwn = false;
};
