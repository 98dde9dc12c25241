// Resident and peak memory of the running process, for benchmarks that
// measure what one step adds: write "5" to /proc/self/clear_refs to start
// the peak again, note ResidentBytes, run the step, and take PeakBytes less
// that.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>

namespace peakmemory {

// The bytes the process has resident now.
inline int64_t ResidentBytes() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return int64_t{resident} * ::sysconf(_SC_PAGESIZE);
}

// The process's peak resident bytes since the peak was last reset.
inline int64_t PeakBytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return int64_t{usage.ru_maxrss} * 1024;
}

// Starts the peak again from what is resident now.
inline void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Runs Step in a child process and hands back the plain value it returns,
// so that each measure starts from a process of its own. False when the
// child could not be started or did not end normally.
template <typename T, typename F>
bool RunInChild(F Step, T& Result) {
  int pipes[2];
  if (::pipe(pipes) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    ::close(pipes[0]);
    const T value = Step();
    const bool written = ::write(pipes[1], &value, sizeof value) == static_cast<ssize_t>(sizeof value);
    ::_exit(written ? 0 : 1);
  }
  ::close(pipes[1]);
  const bool read = ::read(pipes[0], &Result, sizeof Result) == static_cast<ssize_t>(sizeof Result);
  ::close(pipes[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace peakmemory
