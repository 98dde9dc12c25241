// A line of 1,000 to 3,000,000 characters in an edit and in a word-wrapped
// memo, on the headless window system. "Paste": the text set as a paste
// puts it, laid out and painted; its cost per character (the per_char
// counter) stays flat as the line grows, the text being measured once.
// "Use": a click near the line's end, a Shift+click, Home, End, a word step
// and a repaint; they cost what shows of the line, whatever its length.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/gui/headless.h"
#include "platform/gui/win_paint.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

namespace {

String Words(size_t N) {
  String t;
  t.reserve(N + 32);
  while (t.size() < N) t += "alpha beta gamma delta ";
  t.resize(N);
  return t;
}

void BM_LongLine(benchmark::State& state, bool Memo, bool Paste) {
  THeadlessSession session;
  auto app = std::make_unique<TApplication>(nullptr);
  auto screen = std::make_unique<TScreen>(nullptr);
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBorderStyle(TBorderStyle::bsNone);
  form->SetBounds(0, 0, 400, 200);
  TCustomEdit* edit = Memo ? static_cast<TCustomEdit*>(new TMemo(form.get())) : new TEdit(form.get());
  edit->SetParent(form.get());
  edit->SetBounds(10, 10, 300, Memo ? 120 : 21);
  form->Show();
  edit->SetFocus();
  app->ProcessMessages();
  const size_t n = size_t(state.range(0));
  const String text = Words(n);
  THeadlessBackend& input = session.Backend();
  const auto clickAt = [&](int32_t Pos, bool Shift) {
    session.Clock().Advance(1000);  // never a double click
    const LRESULT r = edit->Perform(EM_POSFROMCHAR, WPARAM(Pos), 0);
    const TPoint p = edit->ClientToScreen(TPoint{int16_t(LOWORD(r)), int16_t(HIWORD(r)) + 2});
    if (Shift) input.KeyDown(VK_SHIFT);
    input.Click(p.X, p.Y);
    if (Shift) input.KeyUp(VK_SHIFT);
    app->ProcessMessages();
  };
  const auto key = [&](uint32_t Vk, uint32_t Mods) {
    input.PressKey(Vk, Mods);
    app->ProcessMessages();
  };
  const uint32_t lineMods = Memo ? hkCtrl : 0;  // the memo's Home and End: the text's ends
  edit->SetText(text);
  for (auto _ : state) {
    if (Paste) {
      state.PauseTiming();
      edit->SetText(String());
      app->ProcessMessages();
      state.ResumeTiming();
      edit->SetText(text);
      UpdateWindow(edit->Handle());
      continue;
    }
    key(VK_END, lineMods);
    clickAt(int32_t(n) - 3, false);
    clickAt(int32_t(n) - 9, true);
    key(VK_HOME, lineMods);
    key(VK_END, lineMods);
    key(VK_LEFT, hkCtrl);
    InvalidateRect(edit->Handle(), nullptr, true);
    UpdateWindow(edit->Handle());
    benchmark::DoNotOptimize(edit->SelStart());
  }
  state.counters["per_char"] =
      benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  form.reset();
}

void BM_EditPaste(benchmark::State& state) { BM_LongLine(state, false, true); }
void BM_MemoPaste(benchmark::State& state) { BM_LongLine(state, true, true); }
void BM_EditUse(benchmark::State& state) { BM_LongLine(state, false, false); }
void BM_MemoUse(benchmark::State& state) { BM_LongLine(state, true, false); }
BENCHMARK(BM_EditPaste)->Arg(1000)->Arg(40000)->Arg(3000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoPaste)->Arg(1000)->Arg(40000)->Arg(3000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditUse)->Arg(1000)->Arg(40000)->Arg(3000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoUse)->Arg(1000)->Arg(40000)->Arg(3000000)->Unit(benchmark::kMillisecond);

}  // namespace
