// A stand-in system bus for tests of the power request (included by tests
// only): a private dbus-daemon with a stand-in login manager that owns
// org.freedesktop.login1 on it and answers Inhibit with the write end of a
// pipe, keeping the read end, so a test sees the lock released when that end
// hangs up. TSystemBusAt points the program's system bus at it. A test that
// needs it starts with REQUIRE_TOOL("dbus-daemon", "dbus-daemon").
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/patience_testing.h"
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
    FServer = std::thread([this] { Serve(); });
  }

  ~TStandInLoginBus() {
    if (FServer.joinable()) {
      const uint64_t one = 1;
      (void)!write(FStop, &one, sizeof one);
      FServer.join();
    }
    if (FStop >= 0) close(FStop);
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
    {
      std::lock_guard<std::mutex> hold(self->FLock);
      self->FCalls.push_back(TInhibit{what, who, why, mode, ends[0]});
    }
    // The reply carries a copy: ours goes, so the caller's is the last.
    r = sd_bus_reply_method_return(M, "h", ends[1]);
    close(ends[1]);
    return r;
  }

  void Serve() {
    for (;;) {
      const int r = sd_bus_process(FBus, nullptr);
      if (r < 0) return;
      if (r > 0) continue;
      pollfd fds[2] = {{sd_bus_get_fd(FBus), short(sd_bus_get_events(FBus)), 0}, {FStop, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
      if ((fds[1].revents & POLLIN) != 0) return;
    }
  }

  bool HungUp(size_t I, int TimeoutMs) const {
    const std::vector<TInhibit> calls = Calls();
    if (I >= calls.size()) return false;
    pollfd p{calls[I].ReadEnd, POLLIN, 0};
    return poll(&p, 1, TimeoutMs) == 1 && (p.revents & POLLHUP) != 0;
  }

  pid_t FDaemon = 0;
  std::string FAddress;
  sd_bus* FBus = nullptr;
  int FStop = -1;
  std::thread FServer;
  mutable std::mutex FLock;
  std::vector<TInhibit> FCalls;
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

// An address where no bus answers.
inline const char* kNoBusAddress = "unix:path=/nonexistent/pictoval-no-bus";
