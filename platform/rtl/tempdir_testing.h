// A fresh folder below $TMPDIR (or /tmp) for one test, removed with its
// contents at the end. Path() ends with a slash.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/rtl/types.h"

class TempDir {
 public:
  explicit TempDir(const char* Prefix = "rtltest") {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + Prefix + "-XXXXXX";
    if (!mkdtemp(templ.data())) std::abort();
    FPath = templ + "/";
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const String& Path() const { return FPath; }
  String operator/(const String& name) const { return FPath + name; }
  // The names of the files in the folder, sorted.
  std::vector<String> Names() const {
    std::vector<String> names;
    for (const auto& e : std::filesystem::directory_iterator(FPath)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  String FPath;
};

// $TMPDIR/pictoval-artifacts (or /tmp's), made if missing: where tests leave
// the pictures that are kept for looking at. Every run on the machine shares
// it: write there through a file renamed into place (SavePng), and never
// remove a picture first, since another run may be checking its own copy.
inline std::filesystem::path ArtifactDir() {
  const char* tmp = std::getenv("TMPDIR");
  auto dir = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / "pictoval-artifacts";
  std::filesystem::create_directories(dir);
  return dir;
}

// The whole of the file Path into Bytes, false when it cannot be opened. Read
// in large pieces: a byte-at-a-time read of a picture of megabytes took most
// of the time of the heaviest cross-checks.
inline bool ReadTestFile(const std::string& Path, std::vector<uint8_t>& Bytes) {
  std::ifstream in(Path, std::ios::binary);
  if (!in) return false;
  Bytes.clear();
  std::vector<char> piece(size_t(1) << 20);
  while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0)
    Bytes.insert(Bytes.end(), piece.data(), piece.data() + in.gcount());
  return true;
}
