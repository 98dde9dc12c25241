#include "skins/gen/readability.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/gui/syscolors.h"
#include "platform/gui/win_paint.h"
#include "platform/vcl/controls.h"
#include "skins/gen/lint.h"
#include "skins/gen/sheets_live.h"

namespace {

TRgb RgbOf(COLORREF C) { return TRgb{uint8_t(C & 0xFF), uint8_t((C >> 8) & 0xFF), uint8_t((C >> 16) & 0xFF)}; }

// The ground's middle colour by luminance: a few pixels of a neighbour's
// edge under the glyphs do not decide.
TRgb MiddleGround(const std::vector<COLORREF>& Ground) {
  std::vector<std::pair<int32_t, TRgb>> by;
  by.reserve(Ground.size());
  for (COLORREF c : Ground) by.push_back({ContrastRatio100(RgbOf(c), TRgb{}), RgbOf(c)});
  const auto middle = by.begin() + std::ptrdiff_t(by.size() / 2);
  std::nth_element(by.begin(), middle, by.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  return middle->second;
}

// A run drawn just before Text, a pixel off on the same pixels: the emboss
// or shadow that decorates it.
bool Decorates(const TTextInk& A, const TTextInk& Text) {
  const int32_t dx = A.Origin.X - Text.Origin.X, dy = A.Origin.Y - Text.Origin.Y;
  return A.Text == Text.Text && A.Target == Text.Target && (dx != 0 || dy != 0) && std::abs(dx) <= 1 &&
         std::abs(dy) <= 1;
}

String Hex(TRgb C) {
  char s[8];
  std::snprintf(s, sizeof s, "#%02X%02X%02X", C.R, C.G, C.B);
  return s;
}

String Ratio(int32_t R100) {
  char s[16];
  std::snprintf(s, sizeof s, "%d.%02d:1", R100 / 100, R100 % 100);
  return s;
}

// Selected text in the system's own selection colours (an edit's selection,
// a view's focused item) is the platform's look, the same in every skin.
bool SystemSelection(const TTextInk& Ink) {
  return Ink.Color == GetSysColor(COLOR_HIGHLIGHTTEXT) &&
         MiddleGround(Ink.Ground) == RgbOf(GetSysColor(COLOR_HIGHLIGHT));
}

void JudgeInk(const TTextInk& Ink, const String& Where, bool Disabled, std::vector<TReadabilityFault>& Faults) {
  if (SystemSelection(Ink)) return;
  const int32_t ratio = InkContrast100(Ink), needed = NeededContrast100(Ink, Disabled);
  if (ratio < needed) Faults.push_back({Where, Ink.Text, RgbOf(Ink.Color), MiddleGround(Ink.Ground), ratio, needed});
}

bool Showing(TControl* C) {
  for (; C != nullptr; C = C->Parent())
    if (!C->Visible()) return false;
  return true;
}

bool EnabledOnScreen(TControl* C) {
  for (; C != nullptr; C = C->Parent())
    if (!C->Enabled()) return false;
  return true;
}

String WithoutPrefixes(const String& Caption) {
  String s;
  for (size_t i = 0; i < Caption.size(); ++i) {
    if (Caption[i] == '&' && i + 1 < Caption.size()) ++i;  // "&&" shows one, "&x" shows x
    s += Caption[i];
  }
  return s;
}

// The graphic control of W whose caption shows Text (it draws on W's
// surface), or W itself.
TControl* ShowerOf(TWinControl* W, const String& Text) {
  TControl* part = nullptr;
  for (int32_t i = 0; i < W->ControlCount(); ++i) {
    TControl* c = W->Controls(i);
    if (dynamic_cast<TWinControl*>(c) != nullptr || !Showing(c)) continue;
    const String caption = WithoutPrefixes(c->Caption());
    if (caption == Text) return c;
    if (part == nullptr && !Text.empty() && caption.find(Text) != String::npos) part = c;
  }
  return part != nullptr ? part : W;
}

String NameOf(TControl* C) {
  const String name = C->Name();
  return name.empty() ? String(C->ClassName()) : String(C->ClassName()) + " " + name;
}

}  // namespace

TInkRecorder::TInkRecorder() {
  SetTextInkWatch([this](const TTextInk& Ink) { FInks.push_back(Ink); });
}

TInkRecorder::~TInkRecorder() { SetTextInkWatch(nullptr); }

std::vector<TTextInk> TInkRecorder::Take() {
  std::vector<TTextInk> out;
  for (size_t i = 0; i < FInks.size(); ++i) {
    TTextInk& ink = FInks[i];
    if (i + 1 < FInks.size() && Decorates(ink, FInks[i + 1])) {
      // the text is judged on the ground its decoration was drawn on
      FInks[i + 1].Ground = std::move(ink.Ground);
      continue;
    }
    // Text drawn again over itself (an edit paints its text on the erase and
    // again on the paint; a transparent one over what it showed before)
    // shows in its last colour, judged on the clearest ground it was drawn
    // on: the others hold the text already.
    const auto again = std::find_if(out.begin(), out.end(), [&](const TTextInk& O) {
      return O.Text == ink.Text && O.Target == ink.Target && O.Origin == ink.Origin;
    });
    if (again != out.end()) {
      const TRgb c = RgbOf(ink.Color);
      if (ContrastRatio100(c, MiddleGround(again->Ground)) > ContrastRatio100(c, MiddleGround(ink.Ground)))
        ink.Ground = std::move(again->Ground);
      out.erase(again);
    }
    out.push_back(std::move(ink));
  }
  FInks.clear();
  return out;
}

String Describe(const TReadabilityFault& F) {
  return F.Where + ": \"" + F.Text + "\" " + Ratio(F.Ratio100) + ", needs " + Ratio(F.Needed100) + " (" + Hex(F.Ink) +
         " on " + Hex(F.Ground) + ")";
}

int32_t InkContrast100(const TTextInk& Ink) {
  return Ink.Ground.empty() ? 0 : ContrastRatio100(RgbOf(Ink.Color), MiddleGround(Ink.Ground));
}

int32_t NeededContrast100(const TTextInk& Ink, bool Disabled) {
  // 18 points, or 14 points bold, at 96 pixels an inch
  const bool large = Ink.EmHeight >= 24 || (Ink.Weight >= 700 && Ink.EmHeight * 3 >= 56);
  return Disabled || large ? 300 : 450;
}

void JudgeInks(const std::vector<TTextInk>& Inks, const String& Where, bool Disabled,
               std::vector<TReadabilityFault>& Faults) {
  for (const TTextInk& ink : Inks) JudgeInk(ink, Where, Disabled, Faults);
}

std::vector<TReadabilityFault> WindowReadability(TWinControl* Window, const String& Where) {
  std::vector<TWinControl*> windows{Window};
  for (size_t i = 0; i < windows.size(); ++i)
    for (int32_t c = 0; c < windows[i]->ControlCount(); ++c)
      if (auto* w = dynamic_cast<TWinControl*>(windows[i]->Controls(c)); w != nullptr && w->Visible())
        windows.push_back(w);
  std::vector<TReadabilityFault> faults;
  for (TWinControl* w : windows) {
    if (!Showing(w) || !w->HandleAllocated()) continue;
    TInkRecorder recorder;
    RedrawWindow(w->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
    // a part of the control that is a window of its own (a list's column
    // header) shows its text too
    for (HWND c = GetWindow(w->Handle(), GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
      if (FindControl(c) == nullptr && IsWindowVisible(c))
        RedrawWindow(c, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
    PumpLive();
    for (const TTextInk& ink : recorder.Take()) {
      TControl* shows = ShowerOf(w, ink.Text);
      JudgeInk(ink, Where + ", " + NameOf(shows), !EnabledOnScreen(shows), faults);
    }
  }
  return faults;
}

String Describe(const TLightBand& B) {
  return "light band of " + IntToStr(B.Length) + " pixels " + (B.Vertical ? "down" : "across") + " from (" +
         IntToStr(B.X) + ", " + IntToStr(B.Y) + ")";
}

std::vector<TLightBand> LightBands(const TRaster& Picture, const std::vector<TRect>& Skip, int32_t MaxRun) {
  const int32_t w = Picture.Width(), h = Picture.Height();
  std::vector<uint8_t> light(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const bool skipped = std::any_of(Skip.begin(), Skip.end(), [&](const TRect& R) {
        return PtInRect(R, TPoint{x, y});
      });
      light[size_t(y) * size_t(w) + size_t(x)] = !skipped && ContrastRatio100(Picture.At(x, y), TRgb{}) >= 700;
    }
  std::vector<TLightBand> bands;
  // Runs along one line: Count steps from its start at (X0, Y0) by (DX, DY).
  const auto scan = [&](int32_t X0, int32_t Y0, int32_t DX, int32_t DY, int32_t Count) {
    int32_t run = 0;
    for (int32_t i = 0; i <= Count; ++i) {
      const int32_t x = X0 + i * DX, y = Y0 + i * DY;
      if (i < Count && light[size_t(y) * size_t(w) + size_t(x)] != 0) {
        ++run;
        continue;
      }
      if (run > MaxRun) bands.push_back({x - run * DX, y - run * DY, run, DY != 0});
      run = 0;
    }
  };
  for (int32_t y = 0; y < h; ++y) scan(0, y, 1, 0, w);
  for (int32_t x = 0; x < w; ++x) scan(x, 0, 0, 1, h);
  return bands;
}
