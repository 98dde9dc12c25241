// What saving one large picture costs: a 24-bit picture of WIDTH x HEIGHT
// (8000 x 6000 by default, a gradient with noise, as a photo compresses)
// saved through the library's file save as JPEG 2000 (.jp2, the default
// options: lossless) and as PNG, each in a process of its own. It prints
// each format's wall time, the peak memory the save added to what the
// process held with the picture made, the process's whole peak, and the
// file's size.
//
//   save_bench [WIDTH HEIGHT]
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/peakmemory.h"
#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/model/pixels/iebitmap.h"

namespace fs = std::filesystem;
using namespace peakmemory;

namespace {

struct TMeasure {
  double Seconds = 0;
  int64_t AddedBytes = 0;
  int64_t PeakBytes = 0;
  int64_t FileBytes = 0;
  bool Saved = false;
};

void MakePicture(TIEBitmap& B, int32_t W, int32_t H) {
  B.Allocate(W, H, TIEPixelFormat::ie24RGB);
  uint32_t noise = 12345;
  for (int32_t y = 0; y < H; ++y) {
    auto* row = static_cast<TRGB*>(B.ScanLine(y));
    for (int32_t x = 0; x < W; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const auto n = static_cast<int32_t>(noise >> 29);  // 0..7
      row[x] = TRGB{static_cast<uint8_t>((x * 255 / W + n) & 255), static_cast<uint8_t>((y * 255 / H + n) & 255),
                    static_cast<uint8_t>(((x + y) / 64 * 16 + n) & 255)};
    }
  }
}

// Makes the picture and saves it as Path in a child process.
bool Measure(const std::string& Path, int32_t W, int32_t H, TMeasure& M) {
  return RunInChild(
      [&] {
        TImgIO io(nullptr);
        MakePicture(*io.IEBitmap(), W, H);
        ResetPeak();
        const int64_t start = ResidentBytes();
        const auto t0 = std::chrono::steady_clock::now();
        io.SaveToFile(Path);
        TMeasure m;
        m.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        m.PeakBytes = PeakBytes();
        m.AddedBytes = m.PeakBytes - start;
        m.Saved = !io.AbortFlag;
        std::error_code error;
        m.FileBytes = static_cast<int64_t>(fs::file_size(Path, error));
        return m;
      },
      M);
}

}  // namespace

int main(int argc, char** argv) {
  int32_t w = 8000, h = 6000;
  if (argc == 3) {
    w = std::atoi(argv[1]);
    h = std::atoi(argv[2]);
  }
  if ((argc != 1 && argc != 3) || w < 1 || h < 1) {
    std::fprintf(stderr, "usage: save_bench [WIDTH HEIGHT]\n");
    return 2;
  }
  IEInitImageIO();
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/save_bench-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) return 2;
  std::printf("%d x %d, 24-bit picture of %.1f MiB\n", w, h, double(w) * h * 3 / (1 << 20));
  std::printf("%-12s %9s %12s %12s %10s\n", "format", "seconds", "added MiB", "peak MiB", "file MiB");
  int failed = 0;
  for (const char* extension : {"jp2", "png"}) {
    TMeasure m;
    if (!Measure(folder + "/picture." + extension, w, h, m) || !m.Saved) {
      std::printf("%-12s failed\n", extension);
      ++failed;
      continue;
    }
    std::printf("%-12s %9.2f %12.1f %12.1f %10.1f\n", extension, m.Seconds, double(m.AddedBytes) / (1 << 20),
                double(m.PeakBytes) / (1 << 20), double(m.FileBytes) / (1 << 20));
  }
  fs::remove_all(folder);
  return failed > 0 ? 1 : 0;
}
