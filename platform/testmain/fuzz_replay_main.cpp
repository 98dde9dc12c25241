// Replays a fuzz target's corpus without libFuzzer: every file under the
// folders (or the files) given on the command line is fed to the target once.
// Every input gets the full read whatever size it declares (FUZZ_FULL_READ),
// so a seed that once cost gigabytes stays checked. libFuzzer's
// -timeout=SECONDS and -rss_limit_mb=MB are kept by a watchdog of our own:
// an input that runs longer or grows the process past the limit ends the
// replay with its name.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

struct TLimits {
  int64_t TimeoutSeconds = 0;  // 0: none
  int64_t RssLimitMb = 0;      // 0: none
};

int64_t ResidentMb() {
  std::ifstream statm("/proc/self/statm");
  int64_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

// Watches the input being replayed from a thread of its own.
class TWatchdog {
 public:
  explicit TWatchdog(const TLimits& Limits) : FLimits(Limits) {
    if (Limits.TimeoutSeconds > 0 || Limits.RssLimitMb > 0) FThread = std::thread([this] { Watch(); });
  }
  ~TWatchdog() {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FDone = true;
    }
    FWake.notify_all();
    if (FThread.joinable()) FThread.join();
  }
  void Start(const std::string& Name) {
    std::lock_guard<std::mutex> lock(FMutex);
    FName = Name;
    FStarted = std::chrono::steady_clock::now();
    FRunning = true;
  }
  void Stop() {
    std::lock_guard<std::mutex> lock(FMutex);
    FRunning = false;
  }

 private:
  [[noreturn]] static void Fail(const char* What, const std::string& Name) {
    std::fprintf(stderr, "fuzz replay: %s on %s\n", What, Name.c_str());
    std::fflush(stderr);
    std::_Exit(70);
  }
  void Watch() {
    std::unique_lock<std::mutex> lock(FMutex);
    while (!FDone) {
      FWake.wait_for(lock, std::chrono::milliseconds(100));
      if (!FRunning) continue;
      const auto spent = std::chrono::steady_clock::now() - FStarted;
      if (FLimits.TimeoutSeconds > 0 && spent > std::chrono::seconds(FLimits.TimeoutSeconds)) Fail("timeout", FName);
      if (FLimits.RssLimitMb > 0 && ResidentMb() > FLimits.RssLimitMb) Fail("out of memory (rss limit)", FName);
    }
  }

  TLimits FLimits;
  std::mutex FMutex;
  std::condition_variable FWake;
  std::thread FThread;
  std::string FName;
  std::chrono::steady_clock::time_point FStarted;
  bool FRunning = false;
  bool FDone = false;
};

void RunFile(const std::filesystem::path& p, TWatchdog& Watchdog, size_t& count) {
  std::ifstream in(p, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Watchdog.Start(p.string());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  Watchdog.Stop();
  ++count;
}

// A libFuzzer flag "-NAME=VALUE" given as a number.
bool TakeFlag(const char* Arg, const char* Name, int64_t& Value) {
  const size_t n = std::strlen(Name);
  if (Arg[0] != '-' || std::strncmp(Arg + 1, Name, n) != 0 || Arg[n + 1] != '=') return false;
  Value = std::strtoll(Arg + n + 2, nullptr, 10);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("FUZZ_FULL_READ", "1", 1);
  TLimits limits;
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    if (TakeFlag(argv[i], "timeout", limits.TimeoutSeconds) || TakeFlag(argv[i], "rss_limit_mb", limits.RssLimitMb))
      continue;
    if (argv[i][0] == '-' && std::strchr(argv[i], '=') != nullptr) continue;  // other libFuzzer flags
    inputs.emplace_back(argv[i]);
  }
  size_t count = 0;
  TWatchdog watchdog(limits);
  for (const auto& arg : inputs) {
    if (std::filesystem::is_directory(arg)) {
      for (const auto& e : std::filesystem::recursive_directory_iterator(arg))
        if (e.is_regular_file()) RunFile(e.path(), watchdog, count);
    } else {
      RunFile(arg, watchdog, count);
    }
  }
  std::printf("replayed %zu inputs\n", count);
  return count > 0 ? 0 : 1;
}
