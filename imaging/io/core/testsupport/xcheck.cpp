#include "imaging/io/core/testsupport/xcheck.h"

#include <filesystem>
#include <fstream>
#include <iterator>

bool IEWriteBytesFile(const std::string& Path, const std::vector<uint8_t>& Bytes) {
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  return static_cast<bool>(out);
}

bool IEReadBytesFile(const std::string& Path, std::vector<uint8_t>& Bytes) {
  std::ifstream in(Path, std::ios::binary);
  if (!in) return false;
  Bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

std::string IEFidelitySample(const std::string& Name) {
  // shared/ lies beside the clone, or beside the folder of work trees.
  std::filesystem::path dir = std::filesystem::path(PROJECT_SOURCE_DIR).parent_path();
  std::string first;
  for (int up = 0; up < 3 && !dir.empty(); ++up, dir = dir.parent_path()) {
    const std::filesystem::path file = dir / "shared" / "findings" / "fidelity" / Name;
    if (first.empty()) first = file.string();
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) return file.string();
    if (dir == dir.parent_path()) break;
  }
  return first;
}
