// How long the program's dialogs take to open on the headless window system
// in skin 1: each one made, shown and painted whole (the timed part), then
// closed and freed. The advanced-options dialog stands beside the others a
// user opens from the same window: About, the folder chooser and the
// output-format options. (About takes the program's skin from the main
// window, which is not made here: it is timed plain.)
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

#include "app/convert/outputformatoptions.h"
#include "app/main/aboutwindow.h"
#include "app/main/browseforfolder.h"
#include "app/options/advancedoptions.h"
#include "app/settings/commonclass.h"
#include "imaging/io/core/ieformats.h"
#include "platform/gui/headless.h"
#include "platform/gui/win_paint.h"
#include "platform/vcl/forms.h"
#include "skin/engine/data/skindata.h"
#include "skin/engine/data/storedskin.h"

namespace {

struct TWorld {
  THeadlessSession Session;
  std::unique_ptr<TApplication> App = std::make_unique<TApplication>(nullptr);
  std::unique_ptr<TScreen> Screens = std::make_unique<TScreen>(nullptr);
  std::unique_ptr<TbsSkinData> Skin = std::make_unique<TbsSkinData>(nullptr);
  TOptionsInfo Options;
  TIOParas Paras;
  TWorld() {
    IEInitImageIO();
    TbsCompressedStoredSkin container(nullptr);
    container.LoadFromCompressedFile(SKINS_BUILD_DIR "/skn/1.skn");
    Skin->LoadCompressedStoredSkin(&container);
  }
};

using TMake = std::function<std::unique_ptr<TForm>(TWorld&)>;

void Open(benchmark::State& State, const TMake& Make) {
  TWorld world;
  for (auto _ : State) {
    std::unique_ptr<TForm> form = Make(world);
    form->Show();
    world.App->ProcessMessages();
    UpdateWindow(form->Handle());
    benchmark::DoNotOptimize(form.get());
    State.PauseTiming();
    form.reset();
    world.App->ProcessMessages();
    State.ResumeTiming();
  }
}

void BM_About(benchmark::State& State) {
  Open(State, [](TWorld&) { return std::make_unique<TAboutWindow>(nullptr); });
}
void BM_FolderChooser(benchmark::State& State) {
  Open(State, [](TWorld&) {
    auto f = std::make_unique<TMyBrowseForFolder>(nullptr);
    f->Setup("", "", false);
    return std::unique_ptr<TForm>(std::move(f));
  });
}
void BM_OutputFormatOptions(benchmark::State& State) {
  Open(State, [](TWorld& W) { return std::make_unique<TOutputFormatOptions>(nullptr, W.Paras, W.Skin.get()); });
}
void BM_AdvancedOptions(benchmark::State& State) {
  Open(State, [](TWorld& W) { return std::make_unique<TAdvancedOptionsWindow>(nullptr, W.Options, W.Skin.get()); });
}

BENCHMARK(BM_About)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderChooser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutputFormatOptions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdvancedOptions)->Unit(benchmark::kMillisecond);

}  // namespace
