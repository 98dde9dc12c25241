#include "platform/rtl/power.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/rtl/scopeguard.h"

namespace {

using TClock = std::chrono::steady_clock;

// One deadline for the whole ask, the connection's authentication and Hello
// included (sd-bus alone waits 90 s for those): a bus that never answers
// keeps no worker for long.
constexpr uint32_t kAskDeadlineMs = 5000;

// One ask for the lock, shared by the worker that asks and the request that
// waits for the answer; whichever lets go last frees it.
struct TAsk {
  std::mutex Lock;
  std::condition_variable Answered;
  bool Wanted = true;  // the request still stands
  bool Done = false;   // the worker has its answer
  int Fd = -1;         // the lock, kept while wanted
  // Rings when the request ends, so the worker lets go of the bus at once.
  const int Stop = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

  ~TAsk() {
    if (Fd >= 0) close(Fd);
    if (Stop >= 0) close(Stop);
  }
};

// One state for the process. The worker touches only its own ask.
struct TPowerState {
  std::mutex Lock;
  EXECUTION_STATE State = ES_CONTINUOUS;
  std::shared_ptr<TAsk> Ask;
  uint32_t DeadlineMs = kAskDeadlineMs;
};

TPowerState& Power() {
  static TPowerState state;
  return state;
}

std::shared_ptr<TAsk> CurrentAsk() {
  TPowerState& s = Power();
  std::lock_guard<std::mutex> hold(s.Lock);
  return s.Ask;
}

struct TReply {
  bool Came = false;
  int Fd = -1;  // the lock's descriptor (a copy of our own), or -1
};

int OnReply(sd_bus_message* M, void* Reply, sd_bus_error*) {
  auto* reply = static_cast<TReply*>(Reply);
  reply->Came = true;
  int fd = -1;
  // A refusal or an error has no descriptor; the reply owns its descriptor
  // and closes it with the message.
  if (sd_bus_message_read(M, "h", &fd) >= 0 && fd >= 0) reply->Fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  return 0;
}

// Serves the bus until the reply came; false when the bus failed, the
// request ended (Stop rang) or the deadline passed first.
bool AwaitReply(sd_bus* Bus, int Stop, const TReply& Reply, TClock::time_point Deadline) {
  for (;;) {
    const int r = sd_bus_process(Bus, nullptr);
    if (r < 0) return false;
    if (Reply.Came) return true;
    if (r > 0) continue;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(Deadline - TClock::now()).count();
    const int fd = sd_bus_get_fd(Bus), events = sd_bus_get_events(Bus);
    if (left <= 0 || fd < 0 || events < 0) return false;
    pollfd fds[2] = {{fd, short(events), 0}, {Stop, POLLIN, 0}};
    if (poll(fds, 2, int(left)) < 0 && errno != EINTR) return false;
    if ((fds[1].revents & POLLIN) != 0) return false;
  }
}

// The system bus's address, read on the caller's thread: the worker never
// reads the environment, which the caller may change.
std::string SystemBusAddress() {
  const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  return address != nullptr && *address != '\0' ? address : "unix:path=/run/dbus/system_bus_socket";
}

// The idle inhibitor lock's descriptor, or -1.
int TakeIdleLock(const std::string& Address, uint32_t DeadlineMs, int Stop) {
  const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(DeadlineMs);
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return -1;
  // Closed unflushed: a flush would wait for a silent bus's authentication.
  auto closeBus = ScopeExit([&] { sd_bus_close_unref(bus); });
  // The connection does not block: it goes on in AwaitReply.
  if (sd_bus_set_address(bus, Address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0)
    return -1;
  sd_bus_message* call = nullptr;
  if (sd_bus_message_new_method_call(bus, &call, "org.freedesktop.login1", "/org/freedesktop/login1",
                                     "org.freedesktop.login1.Manager", "Inhibit") < 0)
    return -1;
  auto freeCall = ScopeExit([&] { sd_bus_message_unref(call); });
  if (sd_bus_message_append(call, "ssss", "idle", "Pictoval", "Converting pictures", "block") < 0) return -1;
  // Queued until the connection is up; the bus frees the call's slot.
  TReply reply;
  if (sd_bus_call_async(bus, nullptr, call, OnReply, &reply, uint64_t(DeadlineMs) * 1000) < 0) return -1;
  AwaitReply(bus, Stop, reply, deadline);
  return reply.Fd;
}

// Runs on the worker: a lock that comes after the request ended goes at once.
void Ask(const std::shared_ptr<TAsk>& A, const std::string& Address, uint32_t DeadlineMs) {
  const int fd = TakeIdleLock(Address, DeadlineMs, A->Stop);
  std::lock_guard<std::mutex> hold(A->Lock);
  if (A->Wanted)
    A->Fd = fd;
  else if (fd >= 0)
    close(fd);
  A->Done = true;
  A->Answered.notify_all();
}

// The worker is detached: it ends at the answer, the end of the request or
// the deadline, and keeps its ask alive on its own.
std::shared_ptr<TAsk> StartAsk(uint32_t DeadlineMs) {
  auto ask = std::make_shared<TAsk>();
  try {
    std::thread([ask, address = SystemBusAddress(), DeadlineMs] { Ask(ask, address, DeadlineMs); }).detach();
  } catch (const std::system_error&) {
    return nullptr;
  }
  return ask;
}

void EndAsk(TPowerState& S) {
  if (S.Ask == nullptr) return;
  {
    std::lock_guard<std::mutex> hold(S.Ask->Lock);
    S.Ask->Wanted = false;
    if (S.Ask->Fd >= 0) close(S.Ask->Fd);
    S.Ask->Fd = -1;
  }
  const uint64_t one = 1;
  (void)!write(S.Ask->Stop, &one, sizeof one);
  S.Ask.reset();
}

// No lock held and none coming: a standing request asks again.
bool NoLockComing(const std::shared_ptr<TAsk>& A) {
  if (A == nullptr) return true;
  std::lock_guard<std::mutex> hold(A->Lock);
  return A->Done && A->Fd < 0;
}

}  // namespace

EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE Flags) {
  TPowerState& s = Power();
  std::lock_guard<std::mutex> hold(s.Lock);
  const EXECUTION_STATE before = s.State;
  if ((Flags & ES_CONTINUOUS) == 0) return before;
  if ((Flags & ES_SYSTEM_REQUIRED) == 0) {
    EndAsk(s);
  } else if (NoLockComing(s.Ask)) {
    s.Ask = StartAsk(s.DeadlineMs);
    if (s.Ask == nullptr) return 0;
  }
  s.State = Flags;
  return before;
}

uint32_t SetSystemAwakeDeadline(uint32_t Ms) {
  TPowerState& s = Power();
  std::lock_guard<std::mutex> hold(s.Lock);
  return std::exchange(s.DeadlineMs, Ms);
}

bool AwaitSystemAwake(uint32_t TimeoutMs) {
  const std::shared_ptr<TAsk> ask = CurrentAsk();
  if (ask == nullptr) return false;
  std::unique_lock<std::mutex> hold(ask->Lock);
  ask->Answered.wait_for(hold, std::chrono::milliseconds(TimeoutMs), [&] { return ask->Done; });
  return ask->Fd >= 0;
}

TSystemAwake::TSystemAwake() {
  const EXECUTION_STATE before = SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  // Asked already by an outer holder: that one ends the request.
  FOwn = before != 0 && (before & ES_SYSTEM_REQUIRED) == 0;
}

TSystemAwake::~TSystemAwake() {
  if (FOwn) SetThreadExecutionState(ES_CONTINUOUS);
}

bool TSystemAwake::Held() const { return AwaitSystemAwake(0); }
