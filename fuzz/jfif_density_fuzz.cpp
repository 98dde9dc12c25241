// Fuzz target for the JFIF density patch of the lossless crop: arbitrary bytes
// as a file, patched in place. The file keeps its size and every byte from
// the 51st on; only the five bytes of a JFIF head may change.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/batch/losslesscrop.h"

namespace {

inline void Check(bool condition) {
  if (!condition) __builtin_trap();
}

const std::string& TempFile() {
  static const std::string path = [] {
    std::string p = "/tmp/jfif_density_fuzz-XXXXXX";
    const int fd = ::mkstemp(p.data());
    Check(fd >= 0);
    ::close(fd);
    std::atexit([] { ::unlink(TempFile().c_str()); });
    return p;
  }();
  return path;
}

std::vector<uint8_t> ReadAll(const std::string& Path) {
  std::vector<uint8_t> bytes;
  const int fd = ::open(Path.c_str(), O_RDONLY);
  Check(fd >= 0);
  uint8_t buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
  ::close(fd);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string& path = TempFile();
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
  Check(fd >= 0);
  Check(Size == 0 || ::write(fd, Data, Size) == static_cast<ssize_t>(Size));
  ::close(fd);
  Check(WriteJfifDensity(path, 0x1234, 0xABCD));
  const std::vector<uint8_t> after = ReadAll(path);
  Check(after.size() == Size);
  size_t changed = 0;
  for (size_t i = 0; i < Size; ++i) {
    if (after[i] == Data[i]) continue;
    Check(i < 50);
    ++changed;
  }
  Check(changed <= 5);
  return 0;
}
