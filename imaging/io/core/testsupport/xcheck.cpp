/*
 * Byte-file helpers for the image library's tests: whole files written or read back, and paths of
 * fidelity samples under the source tree's testdata folder.
 */
#include "imaging/io/core/testsupport/xcheck.h"

#include <filesystem>
#include <fstream>

#include "platform/rtl/tempdir_testing.h"

bool IEWriteBytesFile(const std::string& Path, const std::vector<uint8_t>& Bytes) {
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  // False when opening or writing failed.
  return static_cast<bool>(out);
}

bool IEReadBytesFile(const std::string& Path, std::vector<uint8_t>& Bytes) { return ReadTestFile(Path, Bytes); }

std::string IEFidelitySample(const std::string& Name) {
  return (std::filesystem::path(PROJECT_SOURCE_DIR) / "testdata" / "fidelity" / Name).string();
}
