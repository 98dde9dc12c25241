// Cross-checks against Debian command-line tools: run a tool by argument
// vector (no shell). A test that needs a tool starts with
// IE_REQUIRE_TOOL("pngcheck", "pngcheck"): when the tool is missing the test
// fails if the environment variable CI is set, and is skipped otherwise,
// naming the package to install.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/model/pixels/testsupport/pnm.h"  // RunTool
#include "platform/rtl/tools_testing.h"

// The runner lives in the platform's test support; these names are kept for
// the image library's tests.
using TIEToolRun = TToolRun;
inline TIEToolRun IERunTool(const std::vector<std::string>& Argv, const std::string& InputPath = std::string()) {
  return RunToolCaptured(Argv, InputPath);
}
using TIETempDir = TTestTempDir;

// ImageMagick's count of the pixels in which two pictures differ ("AE") as
// it prints it; "failed" when it could not compare them.
inline std::string IEMagickDifferingPixels(const std::string& A, const std::string& B) {
  const TIEToolRun run = IERunTool({"convert", A, B, "-metric", "AE", "-compare", "-format", "%[distortion]", "info:"});
  return run.ExitStatus == 0 ? std::string(run.Output.begin(), run.Output.end()) : "failed";
}

bool IEWriteBytesFile(const std::string& Path, const std::vector<uint8_t>& Bytes);
bool IEReadBytesFile(const std::string& Path, std::vector<uint8_t>& Bytes);

// Other projects' test images that once decoded differently from the
// reference decoders (testdata/fidelity): the path of one of them.
std::string IEFidelitySample(const std::string& Name);

// Inside a test body: stops the test when the sample Path is missing,
// failing under CI and skipping otherwise.
#define IE_REQUIRE_SAMPLE(Path)                                           \
  do {                                                                    \
    if (!std::filesystem::exists(Path)) {                                 \
      if (RunningInCI()) {                                                \
        FAIL() << "missing sample " << (Path);                            \
      } else {                                                            \
        GTEST_SKIP() << "sample " << (Path) << " not beside the sources"; \
      }                                                                   \
    }                                                                     \
  } while (0)

// The camera samples of the Debian package golang-github-rwcarlsen-goexif-dev:
// EXIF blocks of real cameras, each alone in a file.
inline const char* kGoexifDir = "/usr/share/gocode/src/github.com/rwcarlsen/goexif/exif";

// Stops the test when a fixture file of a Debian package is missing: fails
// under CI, skips otherwise.
#define REQUIRE_FIXTURE(Path, Package)                                                         \
  do {                                                                                         \
    if (!std::filesystem::exists(Path)) {                                                      \
      if (RunningInCI()) {                                                                     \
        FAIL() << "missing " << (Path) << " (install the Debian package " << (Package) << ")"; \
      }                                                                                        \
      GTEST_SKIP() << "missing " << (Path) << " (Debian package " << (Package) << ")";         \
    }                                                                                          \
  } while (0)
