// The file list's thumbnails of a folder of photographs: the list in icon
// view with thumbnails on, from the fill until the thumbnail thread has
// delivered every picture and ended. Prints the median of PASSES runs in
// milliseconds and thumbnails per second; bench/thumbnails.sh runs it pinned
// to one core beside vipsthumbnail over the same files.
//   thumbnail_bench FOLDER [PASSES]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/gui/headless.h"
#include "platform/rtl/threads.h"
#include "platform/vcl/forms.h"
#include "shell/shelllist.h"
#include "shell/thumbthread.h"

namespace {

// One pass: a fresh list, so no picture is kept from the pass before.
double RunPass(const String& Folder, int32_t& Pictures) {
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBorderStyle(TBorderStyle::bsNone);
  form->SetBounds(0, 0, 1000, 700);
  auto* list = new TZavShellList(form.get());
  list->SetParent(form.get());
  list->SetAlign(TAlign::alClient);
  list->SetViewStyle(TViewStyle::vsIcon);
  form->Show();
  Application->ProcessMessages();
  const auto start = std::chrono::steady_clock::now();
  list->SetThumbnails(true);
  list->SetPath(Folder);
  while (TScanThumbnailThread::LiveCount() > 0) {
    TThread::CheckSynchronize(1);
    Application->ProcessMessages();
  }
  TThread::CheckSynchronize(0);
  Application->ProcessMessages();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  Pictures = 0;
  for (int32_t i = 0; i < list->Items()->Count(); ++i) {
    TZavShellListItem* data = TZavShellList::Record(list->Items()->Item(i));
    if (data != nullptr && data->Thumbnail) ++Pictures;
  }
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: thumbnail_bench FOLDER [PASSES]\n");
    return 2;
  }
  const String folder = argv[1];
  const int passes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  THeadlessSession session;
  auto app = std::make_unique<TApplication>(nullptr);
  auto screen = std::make_unique<TScreen>(nullptr);
  std::vector<double> times;
  int32_t pictures = 0;
  for (int i = 0; i < passes; ++i) times.push_back(RunPass(folder, pictures));
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  std::printf("thumbnails %d, median %.0f ms, %.1f per second\n", pictures, median,
              median > 0 ? pictures * 1000.0 / median : 0.0);
  return pictures > 0 ? 0 : 1;
}
