// The animated GIF benchmark: every frame of an animation converted to a PNG
// page through the program's conversion road, as the batch converts a GIF
// of many frames (every option off, the PNG settings a user starts with).
//
//   gifpages_bench --make DIR [FRAMES...]  writes DIR/animNNNN.gif, 160 x 120
//                                         animations of 40, 160 and 640
//                                         frames unless FRAMES are given
//   gifpages_bench OUTDIR FILE...          converts each file into OUTDIR
//
// An animation is made as a screen recording is: a whole first frame, then
// a moving box with holes onto what lies below, each frame disposed of in
// turn as left alone, restored to the background and restored to what was
// before it. Each file is converted in a process of its own, which prints a
// line "FILE frames F pages P seconds S added A MiB" where A is its peak
// memory less what it held before the file; bench/gifpages_compare.sh runs
// it against ImageMagick.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/batch/convertjob.h"
#include "app/batch/convertroad.h"
#include "app/batch/outputformat.h"
#include "app/settings/commonclass.h"
#include "bench/benchroad.h"
#include "bench/peakmemory.h"
#include "imaging/io/codecs/gif/lzw/iegiflzw.h"
#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "platform/rtl/streams.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kWidth = 160, kHeight = 120;
constexpr int32_t kBoxW = 48, kBoxH = 36;
constexpr uint8_t kHole = 255;  // the transparent index

void Put(std::vector<uint8_t>& Out, std::initializer_list<int> Bytes) {
  for (const int b : Bytes) Out.push_back(static_cast<uint8_t>(b));
}
void Word(std::vector<uint8_t>& Out, int32_t V) { Put(Out, {V & 0xFF, (V >> 8) & 0xFF}); }

// One frame: its control extension, descriptor and image data.
void Frame(std::vector<uint8_t>& Out, int32_t X, int32_t Y, int32_t W, int32_t H, int32_t Disposal,
           const std::vector<uint8_t>& Indexes) {
  Put(Out, {0x21, 0xF9, 4, Disposal << 2 | 1, 4, 0, kHole, 0});
  Out.push_back(0x2C);
  for (const int32_t v : {X, Y, W, H}) Word(Out, v);
  Out.push_back(0);
  TMemoryStream data;
  IEGIFLZWEncode(&data, H, W, false, Indexes.data(), 8);
  const auto* p = static_cast<const uint8_t*>(data.Memory());
  Out.insert(Out.end(), p, p + data.Size());
}

std::vector<uint8_t> Animation(int32_t Frames) {
  std::vector<uint8_t> out;
  Put(out, {'G', 'I', 'F', '8', '9', 'a'});
  Word(out, kWidth);
  Word(out, kHeight);
  Put(out, {0xF7, 0, 0});
  for (int32_t i = 0; i < 256; ++i) Put(out, {i * 7 & 0xFF, i * 13 & 0xFF, 255 - i});
  Put(out, {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0});
  std::vector<uint8_t> screen(size_t(kWidth) * kHeight);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) screen[size_t(y * kWidth + x)] = uint8_t((x * 3 + y * 5 + x * y / 16) % 250);
  Frame(out, 0, 0, kWidth, kHeight, 1, screen);
  std::vector<uint8_t> box(size_t(kBoxW) * kBoxH);
  for (int32_t f = 1; f < Frames; ++f) {
    for (int32_t y = 0; y < kBoxH; ++y)
      for (int32_t x = 0; x < kBoxW; ++x)
        box[size_t(y * kBoxW + x)] = (x + y + f) % 7 == 0 ? kHole : uint8_t((x * y + f * 11) % 250);
    const int32_t bx = (f * 7) % (kWidth - kBoxW), by = (f * 5) % (kHeight - kBoxH);
    Frame(out, bx, by, kBoxW, kBoxH, 1 + f % 3, box);
  }
  out.push_back(0x3B);
  return out;
}

int Make(const fs::path& Dir, std::vector<int32_t> Counts) {
  if (Counts.empty()) Counts = {40, 160, 640};
  fs::create_directories(Dir);
  for (const int32_t n : Counts) {
    char name[32];
    std::snprintf(name, sizeof name, "anim%04d.gif", n);
    const std::vector<uint8_t> bytes = Animation(n);
    TMemoryStream s;
    s.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    s.SaveToFile((Dir / name).string());
  }
  return 0;
}

// The road with its questions answered and its rows watched.
class TPagesRoad final : public benchroad::TQuietRoadWatch {
 public:
  TPagesRoad() : FRoad(this, [](int32_t Slot) { return std::to_string(Slot); }) { FRoad.Progress = this; }

  bool Convert(const String& Input, const String& Target) {
    TConvertSwitches switches;
    switches.AdvancedOptions = false;
    switches.AskOverwrite = false;
    switches.KeepDate = false;
    Kind = 0;
    FRoad.ConvertFile(MakeConvertJob(ofPNG, TIOParas(), TOptionsInfo(), switches), Input, Target, false, nullptr,
                      nullptr);
    return Kind == crNewFile || Kind == crReplaced;
  }

 private:
  TConvertRoad FRoad;
};

struct TRun {
  bool Ok = false;
  int32_t Frames = 0, Pages = 0;
  double Seconds = 0;
  int64_t Added = 0;
};

TRun ConvertOne(const fs::path& Out, const fs::path& File) {
  TRun r;
  IEInitImageIO();
  {
    TImgIO probe;
    probe.Params().GIFImageIndex = 0;
    probe.LoadFromFileByContent(File.string());
    r.Frames = probe.Params().GIFImageCount;
  }
  const fs::path folder = Out / File.stem();
  fs::remove_all(folder);
  fs::create_directories(folder);
  TPagesRoad road;
  peakmemory::ResetPeak();
  const int64_t before = peakmemory::ResidentBytes();
  const auto start = Clock::now();
  r.Ok = road.Convert(File.string(), (folder / (File.stem().string() + ".png")).string());
  r.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
  r.Added = peakmemory::PeakBytes() - before;
  for (const auto& e : fs::directory_iterator(folder)) r.Pages += e.path().extension() == ".png" ? 1 : 0;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 2 && args[0] == "--make") {
    std::vector<int32_t> counts;
    for (size_t i = 2; i < args.size(); ++i) counts.push_back(std::max(1, std::atoi(args[i].c_str())));
    return Make(args[1], counts);
  }
  if (args.size() < 2 || args[0].empty() || args[0][0] == '-') {
    std::fprintf(stderr, "usage: gifpages_bench --make DIR [FRAMES...] | gifpages_bench OUTDIR FILE...\n");
    return 2;
  }
  int failed = 0;
  for (size_t i = 1; i < args.size(); ++i) {
    TRun r;
    const bool ran = peakmemory::RunInChild([&] { return ConvertOne(args[0], args[i]); }, r);
    if (!ran || !r.Ok) {
      std::fprintf(stderr, "gifpages_bench: %s failed\n", args[i].c_str());
      ++failed;
      continue;
    }
    std::printf("%s frames %d pages %d seconds %.3f added %.1f MiB\n", fs::path(args[i]).filename().c_str(), r.Frames,
                r.Pages, r.Seconds, double(r.Added) / (1 << 20));
    std::fflush(stdout);
  }
  return failed > 0 ? 1 : 0;
}
