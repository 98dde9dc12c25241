// Test support (included by *_test.cpp only): Tab and Shift+Tab round a form
// on the headless window system, recording each control the focus reaches
// and how much of it changed on screen as it did, so that a test can hold
// both the order and the focus being visible at every stop.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/headless.h"
#include "platform/gui/win_paint.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/tempdir_testing.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/vcl_testing.h"

// One stop of a walk: the control that took the focus (an unnamed inner
// control, as a spin edit's edit, by its parent's name), the number of its
// pixels (and of a 2-pixel margin, where focus rectangles are drawn) that
// changed visibly as it took it, and the same of the control it took it
// from.
struct TTabStop {
  String Name;
  int32_t Changed = 0;
  TWinControl* Control = nullptr;
  int32_t LeftChanged = 0;
};

namespace tabwalk_detail {

// The form as painted, into a bitmap kept from press to press: a new one
// for each would be most of a walk's time.
inline bool Picture(TCustomForm* Form, TBitmap& Into) {
  RedrawWindow(Form->Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  return WindowPixelsInto(Form->Handle(), false, Into);
}

// Two pixels an eye tells apart: one channel differs by 40 or more (a dot
// inverted on a mid-grey face stays mid-grey and does not count).
inline bool Distinct(uint32_t A, uint32_t B) {
  for (int32_t shift : {0, 8, 16})
    if (std::abs(int32_t((A >> shift) & 0xFF) - int32_t((B >> shift) & 0xFF)) >= 40) return true;
  return false;
}

// Pixels of A and B inside R (client coordinates of the form) that an eye
// tells apart.
inline int32_t ChangedIn(TBitmap& A, TBitmap& B, TRect R) {
  R.Left = std::max(R.Left, 0);
  R.Top = std::max(R.Top, 0);
  R.Right = std::min({R.Right, A.Width(), B.Width()});
  R.Bottom = std::min({R.Bottom, A.Height(), B.Height()});
  int32_t n = 0;
  for (int32_t y = R.Top; y < R.Bottom; ++y) {
    const auto* a = reinterpret_cast<const uint32_t*>(A.ScanLine(y));
    const auto* b = reinterpret_cast<const uint32_t*>(B.ScanLine(y));
    for (int32_t x = R.Left; x < R.Right; ++x) n += Distinct(a[x], b[x]);
  }
  return n;
}

}  // namespace tabwalk_detail

// Presses Tab (Shift+Tab when Back) in Form, which has the focus on Start,
// until the focus is back on Start or Limit presses were made. Pump runs the
// queued messages. With a Shots name each stop is kept as
// ArtifactDir()/Shots-N.png.
template <class TPump>
std::vector<TTabStop> WalkTab(THeadlessBackend& Keys, TPump Pump, TCustomForm* Form, TWinControl* Start, bool Back,
                              const std::string& Shots = "", int32_t Limit = 80) {
  using namespace tabwalk_detail;
  std::vector<TTabStop> stops;
  Start->SetFocus();
  Pump();
  auto before = std::make_unique<TBitmap>(), now = std::make_unique<TBitmap>();
  bool hadBefore = Picture(Form, *before);
  for (int32_t i = 0; i < Limit; ++i) {
    Keys.PressKey(VK_TAB, Back ? hkShift : 0);
    Pump();
    TWinControl* c = Form->ActiveControl();
    if (c == nullptr) break;
    const bool hasNow = Picture(Form, *now);
    const auto changed = [&](TWinControl* Of) {
      if (Of == nullptr || !hadBefore || !hasNow) return -1;
      const TPoint at = Form->ScreenToClient(Of->ClientToScreen(TPoint{0, 0}));
      return ChangedIn(*before, *now, TRect{at.X - 2, at.Y - 2, at.X + Of->Width() + 2, at.Y + Of->Height() + 2});
    };
    const String name = c->Name().empty() && c->Parent() != nullptr ? c->Parent()->Name() : c->Name();
    stops.push_back(TTabStop{name, changed(c), c, changed(stops.empty() ? Start : stops.back().Control)});
    if (!Shots.empty() && hasNow)
      SavePng(*now, (ArtifactDir() / (Shots + "-" + std::to_string(stops.size()) + ".png")).string());
    std::swap(before, now);
    hadBefore = hasNow;
    if (c == Start) break;
  }
  return stops;
}

inline std::vector<String> TabNames(const std::vector<TTabStop>& Stops) {
  std::vector<String> names;
  for (const TTabStop& s : Stops) names.push_back(s.Name);
  return names;
}

// The walk of a test: messages handled and the clock moved on after each
// press, so the skins' hover transitions end before the picture is taken.
inline std::vector<TTabStop> WalkTab(TVclTest& Test, TCustomForm* Form, TWinControl* Start, bool Back,
                                     const std::string& Shots = "") {
  return WalkTab(
      Test.H(),
      [&Test] {
        Test.Pump();
        Test.H().AdvanceClock(150);
        Test.Pump();
      },
      Form, Start, Back, Shots);
}

// The walk came back to Start and every stop showed its focus.
inline void ExpectVisibleRound(const std::vector<TTabStop>& Stops, TWinControl* Start) {
  ASSERT_FALSE(Stops.empty());
  EXPECT_EQ(Stops.back().Control, Start) << "Tab never came back";
  for (const TTabStop& stop : Stops) EXPECT_GT(stop.Changed, 0) << stop.Name << " shows no focus";
}
