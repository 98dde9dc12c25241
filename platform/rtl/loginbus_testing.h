// A stand-in system bus for tests of the power request (included by tests
// only): a private dbus-daemon with a stand-in login manager that owns
// org.freedesktop.login1 on it and answers Inhibit with the write end of a
// pipe, keeping the read end, so a test sees the lock released when that end
// hangs up. It can hold its answers back until the test lets them go, as a
// slow login manager does. TSilentBus is a bus that takes connections and
// never answers. TSystemBusAt points the program's system bus at either, and
// TSystemAwakeDeadline sets how long the program waits for it. A
// test that needs the stand-in starts with REQUIRE_TOOL("dbus-daemon",
// "dbus-daemon").
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/patience_testing.h"
#include "platform/rtl/power.h"
#include "platform/rtl/tempdir_testing.h"
#include "platform/rtl/tools_testing.h"

class TStandInLoginBus {
 public:
  // One Inhibit call: its arguments and the read end of the lock's pipe.
  struct TInhibit {
    std::string What, Who, Why, Mode;
    int ReadEnd = -1;
  };

  TStandInLoginBus() {
    if (!StartDaemon() || !StartManager()) return;
    FStop = eventfd(0, EFD_CLOEXEC);
    FAnswer = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    FServer = std::thread([this] { Serve(); });
  }

  ~TStandInLoginBus() {
    if (FServer.joinable()) {
      const uint64_t one = 1;
      (void)!write(FStop, &one, sizeof one);
      FServer.join();
    }
    if (FStop >= 0) close(FStop);
    if (FAnswer >= 0) close(FAnswer);
    for (const TWaiting& w : FWaiting) {
      sd_bus_message_unref(w.Call);
      close(w.WriteEnd);
    }
    if (FBus != nullptr) sd_bus_flush_close_unref(FBus);
    for (const TInhibit& i : FCalls) close(i.ReadEnd);
    if (FDaemon > 0) {
      kill(FDaemon, SIGTERM);
      waitpid(FDaemon, nullptr, 0);
    }
  }

  TStandInLoginBus(const TStandInLoginBus&) = delete;
  TStandInLoginBus& operator=(const TStandInLoginBus&) = delete;

  // The bus's address; empty when it could not be started.
  const std::string& Address() const { return FAddress; }

  std::vector<TInhibit> Calls() const {
    std::lock_guard<std::mutex> hold(FLock);
    return FCalls;
  }

  // The holder of lock I keeps it now.
  bool Held(size_t I) const { return !HungUp(I, 0); }
  // Waits until the holder of lock I let it go; false when it never did.
  bool AwaitRelease(size_t I) const { return HungUp(I, int(HangCeilingMs())); }

  // Calls are answered only once the test lets them go: Hold() before the
  // call, Answer() lets the held ones go and answers later ones at once.
  void Hold() {
    std::lock_guard<std::mutex> hold(FLock);
    FHolding = true;
  }
  void Answer() {
    {
      std::lock_guard<std::mutex> hold(FLock);
      FHolding = false;
    }
    const uint64_t one = 1;
    (void)!write(FAnswer, &one, sizeof one);
  }
  // Waits until call I came; false when it never did.
  bool AwaitCall(size_t I) const {
    std::unique_lock<std::mutex> hold(FLock);
    return FCalled.wait_for(hold, std::chrono::milliseconds(HangCeilingMs()), [&] { return FCalls.size() > I; });
  }

 private:
  bool StartDaemon() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    // It says it could not raise its descriptor limit, which is no matter here.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string daemon = ToolPath("dbus-daemon");
    char* argv[] = {const_cast<char*>(daemon.c_str()), const_cast<char*>("--session"), const_cast<char*>("--nofork"),
                    const_cast<char*>("--print-address=3"), nullptr};
    const int rc = posix_spawn(&FDaemon, daemon.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) FDaemon = 0;
    std::string line;
    char c = 0;
    while (rc == 0 && read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    close(fds[0]);
    FAddress = line;
    return !FAddress.empty();
  }

  bool StartManager() {
    if (sd_bus_new(&FBus) < 0 || sd_bus_set_address(FBus, FAddress.c_str()) < 0 || sd_bus_set_bus_client(FBus, 1) < 0 ||
        sd_bus_start(FBus) < 0)
      return false;
    static const sd_bus_vtable kManager[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Inhibit", "ssss", "h", &TStandInLoginBus::OnInhibit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END};
    if (sd_bus_add_object_vtable(FBus, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", kManager,
                                 this) < 0 ||
        sd_bus_request_name(FBus, "org.freedesktop.login1", 0) < 0) {
      FAddress.clear();
      return false;
    }
    return true;
  }

  static int OnInhibit(sd_bus_message* M, void* Self, sd_bus_error*) {
    auto* self = static_cast<TStandInLoginBus*>(Self);
    const char *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
    int r = sd_bus_message_read(M, "ssss", &what, &who, &why, &mode);
    if (r < 0) return r;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -errno;
    std::lock_guard<std::mutex> hold(self->FLock);
    self->FCalls.push_back(TInhibit{what, who, why, mode, ends[0]});
    self->FCalled.notify_all();
    if (!self->FHolding) return Reply(M, ends[1]);
    // Answered later; handled, so the bus does not call the method unknown.
    self->FWaiting.push_back({sd_bus_message_ref(M), ends[1]});
    return 1;
  }

  // The reply carries a copy of the write end: ours goes, so the caller's is
  // the last.
  static int Reply(sd_bus_message* M, int WriteEnd) {
    const int r = sd_bus_reply_method_return(M, "h", WriteEnd);
    close(WriteEnd);
    return r;
  }

  void AnswerWaiting() {
    uint64_t n = 0;
    (void)!read(FAnswer, &n, sizeof n);
    std::vector<TWaiting> waiting;
    {
      std::lock_guard<std::mutex> hold(FLock);
      waiting.swap(FWaiting);
    }
    for (const TWaiting& w : waiting) {
      Reply(w.Call, w.WriteEnd);
      sd_bus_message_unref(w.Call);
    }
  }

  void Serve() {
    for (;;) {
      const int r = sd_bus_process(FBus, nullptr);
      if (r < 0) return;
      if (r > 0) continue;
      pollfd fds[3] = {
          {sd_bus_get_fd(FBus), short(sd_bus_get_events(FBus)), 0}, {FStop, POLLIN, 0}, {FAnswer, POLLIN, 0}};
      if (poll(fds, 3, -1) < 0 && errno != EINTR) return;
      if ((fds[1].revents & POLLIN) != 0) return;
      if ((fds[2].revents & POLLIN) != 0) AnswerWaiting();
    }
  }

  bool HungUp(size_t I, int TimeoutMs) const {
    const std::vector<TInhibit> calls = Calls();
    if (I >= calls.size()) return false;
    pollfd p{calls[I].ReadEnd, POLLIN, 0};
    return poll(&p, 1, TimeoutMs) == 1 && (p.revents & POLLHUP) != 0;
  }

  // A held call and the write end its answer carries.
  struct TWaiting {
    sd_bus_message* Call;
    int WriteEnd;
  };

  pid_t FDaemon = 0;
  std::string FAddress;
  sd_bus* FBus = nullptr;
  int FStop = -1, FAnswer = -1;
  std::thread FServer;
  mutable std::mutex FLock;
  mutable std::condition_variable FCalled;
  std::vector<TInhibit> FCalls;
  bool FHolding = false;
  std::vector<TWaiting> FWaiting;
};

// A system bus that takes a connection and never answers, not even the
// connection's authentication.
class TSilentBus {
 public:
  TSilentBus() : FDir("silentbus") {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string path = FDir / "bus";
    if (path.size() >= sizeof a.sun_path) return;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    FListener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FListener < 0 || bind(FListener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(FListener, 8) != 0)
      return;
    FAddress = "unix:path=" + path;
  }
  ~TSilentBus() {
    if (FClient >= 0) close(FClient);
    if (FListener >= 0) close(FListener);
  }
  TSilentBus(const TSilentBus&) = delete;
  TSilentBus& operator=(const TSilentBus&) = delete;

  // The bus's address; empty when it could not be made.
  const std::string& Address() const { return FAddress; }

  // Takes the next connection, waiting for it; false when none came.
  bool AwaitClient() {
    pollfd p{FListener, POLLIN, 0};
    if (poll(&p, 1, int(HangCeilingMs())) != 1) return false;
    if (FClient >= 0) close(FClient);
    FClient = accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
    return FClient >= 0;
  }
  // The client has closed its connection now / waits until it does; what it
  // wrote meanwhile is read and dropped.
  bool HungUp() { return ClientGone(0); }
  bool AwaitHangUp() { return ClientGone(int(HangCeilingMs())); }

 private:
  bool ClientGone(int TimeoutMs) {
    char buffer[256];
    for (;;) {
      pollfd p{FClient, POLLIN, 0};
      if (poll(&p, 1, TimeoutMs) != 1) return false;
      const ssize_t n = read(FClient, buffer, sizeof buffer);
      if (n <= 0) return true;
    }
  }

  TempDir FDir;
  std::string FAddress;
  int FListener = -1, FClient = -1;
};

// Points the system bus at Address while it lives.
class TSystemBusAt {
 public:
  explicit TSystemBusAt(const std::string& Address) {
    if (const char* old = std::getenv(kName)) FOld = old;
    setenv(kName, Address.c_str(), 1);
  }
  ~TSystemBusAt() {
    if (FOld)
      setenv(kName, FOld->c_str(), 1);
    else
      unsetenv(kName);
  }
  TSystemBusAt(const TSystemBusAt&) = delete;
  TSystemBusAt& operator=(const TSystemBusAt&) = delete;

 private:
  static constexpr const char* kName = "DBUS_SYSTEM_BUS_ADDRESS";
  std::optional<std::string> FOld;
};

// Sets how long the power request waits for its bus while it lives: by
// default so long that only a hang reaches it, so a test that holds answers
// back does not race the deadline.
class TSystemAwakeDeadline {
 public:
  explicit TSystemAwakeDeadline(uint32_t Ms = HangCeilingMs()) : FOld(SetSystemAwakeDeadline(Ms)) {}
  ~TSystemAwakeDeadline() { SetSystemAwakeDeadline(FOld); }
  TSystemAwakeDeadline(const TSystemAwakeDeadline&) = delete;
  TSystemAwakeDeadline& operator=(const TSystemAwakeDeadline&) = delete;

 private:
  uint32_t FOld;
};

// An address where no bus answers.
inline const char* kNoBusAddress = "unix:path=/nonexistent/pictoval-no-bus";
