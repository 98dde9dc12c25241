// Resident and peak memory of the running process, for benchmarks that
// measure what one step adds: write "5" to /proc/self/clear_refs to start
// the peak again, note ResidentBytes, run the step, and take PeakBytes less
// that.
#pragma once

#include <sys/resource.h>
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

}  // namespace peakmemory
