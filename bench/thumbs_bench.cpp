// Thumbnails of the thumbnail view: every image file named on the command line
// (or found in a folder named there) becomes an image of a TImgMView with
// 100 x 100 cells that stores thumbnails, and each is loaded through the
// view's own loading on the calling thread (automatic JPEG scale, the
// thumbnail fitted and stored). Prints the files, the seconds and the images
// per second of the best of PASSES passes, and with --steps the time of the
// decode and of the fit and store on their own.
//   thumbs_bench [--passes N] [--steps] FOLDER|FILE...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/views/thumbnails/imgmview.h"
#include "platform/gui/headless.h"
#include "platform/vcl/forms.h"

namespace {

using TClockType = std::chrono::steady_clock;

double Seconds(TClockType::time_point From) { return std::chrono::duration<double>(TClockType::now() - From).count(); }

std::vector<std::string> Inputs(int Argc, char** Argv, int& Passes, bool& Steps) {
  std::vector<std::string> files;
  for (int i = 1; i < Argc; ++i) {
    const std::string a = Argv[i];
    if (a == "--passes" && i + 1 < Argc) {
      Passes = std::max(1, std::atoi(Argv[++i]));
    } else if (a == "--steps") {
      Steps = true;
    } else if (std::filesystem::is_directory(a)) {
      for (const auto& e : std::filesystem::directory_iterator(a))
        if (e.is_regular_file() && e.path().filename().string()[0] != '.') files.push_back(e.path().string());
    } else {
      files.push_back(a);
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// One pass: a new view over every file, each picture loaded in turn.
double ViewPass(TForm* Form, const std::vector<std::string>& Files, int32_t& Failed) {
  auto* view = new TImgMView(Form);
  view->SetStoreType(TIEStoreType::ietThumb);
  view->SetThreadPoolSize(0);
  view->LockPaint();
  for (size_t i = 0; i < Files.size(); ++i) {
    view->InsertImage(int32_t(i));
    view->SetImageFileName(int32_t(i), Files[i]);
  }
  const auto start = TClockType::now();
  Failed = 0;
  for (size_t i = 0; i < Files.size(); ++i)
    if (!view->LoadImageNow(int32_t(i))) ++Failed;
  const double s = Seconds(start);
  delete view;
  return s;
}

// The decode alone, with the loader parameters the view sets.
double DecodePass(const std::vector<std::string>& Files) {
  TImgIO io;
  TIEBitmap picture;
  io.SetIEBitmap(&picture);
  const auto start = TClockType::now();
  for (const std::string& f : Files) {
    TIOParamsVals& p = io.Params();
    p.JPEGScale = TIEJPEGScale::jsAuto;
    p.Width = 100;
    p.Height = 100;
    p.SetThumbnailOnly(true);
    p.JPEGAdjustOrientation = false;
    p.TIFFAdjustOrientation = false;
    io.LoadFromFileByContent(f);
  }
  return Seconds(start);
}

}  // namespace

int main(int Argc, char** Argv) {
  int passes = 3;
  bool steps = false;
  const std::vector<std::string> files = Inputs(Argc, Argv, passes, steps);
  if (files.empty()) {
    std::fprintf(stderr, "usage: thumbs_bench [--passes N] [--steps] FOLDER|FILE...\n");
    return 2;
  }
  IEInitImageIO();
  THeadlessSession session;
  auto app = std::make_unique<TApplication>(nullptr);
  auto screen = std::make_unique<TScreen>(nullptr);
  auto form = std::make_unique<TForm>(nullptr);
  double best = 0;
  int32_t failed = 0;
  for (int i = 0; i < passes; ++i) {
    const double s = ViewPass(form.get(), files, failed);
    best = i == 0 ? s : std::min(best, s);
  }
  std::printf("files %zu failed %d seconds %.3f images/s %.1f\n", files.size(), failed, best,
              double(files.size()) / best);
  if (steps) {
    double decode = 0;
    for (int i = 0; i < passes; ++i) {
      const double s = DecodePass(files);
      decode = i == 0 ? s : std::min(decode, s);
    }
    std::printf("decode %.3f s, fit and store %.3f s\n", decode, std::max(0.0, best - decode));
  }
  return failed == 0 ? 0 : 1;
}
