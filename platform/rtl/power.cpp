#include "platform/rtl/power.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <mutex>

#include "platform/rtl/scopeguard.h"

namespace {

// A bus whose login manager never answers does not hold up the caller for
// long: it goes on without the request.
constexpr uint64_t kInhibitTimeoutUs = 5'000'000;

// One state for the process: the program asks from its main thread only.
struct TPowerState {
  std::mutex Lock;
  EXECUTION_STATE State = ES_CONTINUOUS;
  int InhibitFd = -1;
};

TPowerState& Power() {
  static TPowerState state;
  return state;
}

// The idle inhibitor lock's descriptor (a copy of our own), or -1.
int TakeIdleLock() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_system(&bus) < 0) return -1;
  auto closeBus = ScopeExit([&] { sd_bus_flush_close_unref(bus); });
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  auto freeReply = ScopeExit([&] {
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
  });
  sd_bus_message* call = nullptr;
  if (sd_bus_message_new_method_call(bus, &call, "org.freedesktop.login1", "/org/freedesktop/login1",
                                     "org.freedesktop.login1.Manager", "Inhibit") < 0)
    return -1;
  auto freeCall = ScopeExit([&] { sd_bus_message_unref(call); });
  if (sd_bus_message_append(call, "ssss", "idle", "Pictoval", "Converting pictures", "block") < 0) return -1;
  if (sd_bus_call(bus, call, kInhibitTimeoutUs, &error, &reply) < 0) return -1;
  int fd = -1;
  // The reply owns its descriptor and closes it with the message.
  if (sd_bus_message_read(reply, "h", &fd) < 0 || fd < 0) return -1;
  return fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

void ReleaseIdleLock(TPowerState& S) {
  if (S.InhibitFd >= 0) close(S.InhibitFd);
  S.InhibitFd = -1;
}

}  // namespace

EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE Flags) {
  TPowerState& s = Power();
  std::lock_guard<std::mutex> hold(s.Lock);
  const EXECUTION_STATE before = s.State;
  if ((Flags & ES_CONTINUOUS) == 0) return before;
  if ((Flags & ES_SYSTEM_REQUIRED) == 0) {
    ReleaseIdleLock(s);
  } else if (s.InhibitFd < 0) {
    s.InhibitFd = TakeIdleLock();
    if (s.InhibitFd < 0) return 0;
  }
  s.State = Flags;
  return before;
}

TSystemAwake::TSystemAwake() {
  const EXECUTION_STATE before = SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  FHeld = before != 0;
  // Held already by an outer holder: that one releases it.
  FOwn = FHeld && (before & ES_SYSTEM_REQUIRED) == 0;
}

TSystemAwake::~TSystemAwake() {
  if (FOwn) SetThreadExecutionState(ES_CONTINUOUS);
}
