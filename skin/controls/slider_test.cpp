/*
 * Tests the slider through a shown form: geometry and pixel probes for plain and kit-skinned
 * painting, value setters compared with the scroll bar and up-down, drag snapping, key steps,
 * timed ruler tracking, vertical layout, degenerate sizes and wide ranges. The Add fixture parents
 * each slider to the form and counts OnChange in Changes and OnChanged in Finished. Pictures of
 * each state are saved with SaveSheet.
 */
#include "skin/controls/slider.h"

#include <gtest/gtest.h>

#include "skin/controls/scrollbar.h"
#include "skin/controls/bars_testing.h"
#include "skin/controls/testkit/skinkit_bars.h"
#include "skin/controls/updown.h"
#include "skin/engine/data/storedskin_testing.h"

namespace {

using namespace SkinKit;

class SkinSlider : public TSkinBarTest {
 public:
  // A plain horizontal slider 150 x 40: ruler 138 x 8 at (6, 10), thumb
  // states 9 x 17 at top 6, travel 129, ticks from y 24.
  TbsSkinSlider* Add(const TRect& R = TRect{10, 10, 160, 50}) {
    // The form is shown before the slider is created and parented.
    ShowForm();
    auto* s = new TbsSkinSlider(Form.get());
    s->SetParent(Form.get());
    s->SetBounds(R.Left, R.Top, R.Width(), R.Height());
    s->OnChange = [this](TObject*) { ++Changes; };
    s->OnChanged = [this](TObject*) { ++Finished; };
    return s;
  }
  int32_t Changes = 0, Finished = 0;
};

// What the application relies on when it writes the three bars' values.
TEST_F(SkinSlider, ProgrammaticSettersOfTheThreeBars) {
  // Act performs one setter and returns the value to check; Events is the expected OnChange count.
  struct TRow {
    const char* Name;
    std::function<int32_t(TbsSkinScrollBar*, TbsSkinUpDown*, TbsSkinSlider*)> Act;
    int32_t Value, Events;
  };
  // For the slider rows: 150 is clamped to 100 with one event; SetMinValue(100) is refused because
  // it equals the maximum; SetValue(80) then SetMaxValue(50) fires twice; range 0..5 cuts the
  // increment to 5; increment 0 is ignored.
  const TRow rows[] = {
      {"bar position", [](auto* b, auto*, auto*) { return b->SetPosition(40), b->Position(); }, 40, 1},
      {"bar equal position", [](auto* b, auto*, auto*) { return b->SetPosition(0), b->Position(); }, 0, 0},
      {"bar above max", [](auto* b, auto*, auto*) { return b->SetPosition(150), b->Position(); }, 100, 1},
      {"bar below min", [](auto* b, auto*, auto*) { return b->SetPosition(-5), b->Position(); }, 0, 0},
      {"bar SetRange", [](auto* b, auto*, auto*) { return b->SetRange(0, 99, 95, 10), b->Position(); }, 90, 0},
      {"bar page top",
       [](auto* b, auto*, auto*) { return b->SetMax(99), b->SetPageSize(10), b->SetPosition(99), b->Position(); }, 90,
       1},
      {"bar page refused", [](auto* b, auto*, auto*) { return b->SetPosition(50), b->SetPageSize(60), b->PageSize(); },
       0, 1},
      {"bar min pulls", [](auto* b, auto*, auto*) { return b->SetMin(20), b->Position(); }, 20, 0},
      {"bar max pulls", [](auto* b, auto*, auto*) { return b->SetRange(0, 100, 80, 0), b->SetMax(30), b->Position(); },
       30, 0},
      {"bar max with page",
       [](auto* b, auto*, auto*) { return b->SetRange(0, 100, 80, 10), b->SetMax(50), b->Position(); }, 41, 0},
      {"bar max = min", [](auto* b, auto*, auto*) { return b->SetRange(5, 5, 9, 0), b->SetPosition(7), b->Position(); },
       5, 0},
      {"updown position", [](auto*, auto* u, auto*) { return u->SetPosition(50), u->Position(); }, 50, 1},
      {"updown equal position", [](auto*, auto* u, auto*) { return u->SetPosition(0), u->Position(); }, 0, 1},
      {"updown above max", [](auto*, auto* u, auto*) { return u->SetPosition(101), u->Position(); }, 0, 0},
      {"updown below min", [](auto*, auto* u, auto*) { return u->SetPosition(-1), u->Position(); }, 0, 0},
      {"updown min pulls", [](auto*, auto* u, auto*) { return u->SetMin(60), u->Position(); }, 60, 0},
      {"updown max pulls",
       [](auto*, auto* u, auto*) { return u->SetMax(40), u->SetMin(-10), u->SetMax(-5), u->Position(); }, -5, 0},
      {"slider value", [](auto*, auto*, auto* s) { return s->SetValue(150), s->Value(); }, 100, 1},
      {"slider equal value", [](auto*, auto*, auto* s) { return s->SetValue(0), s->Value(); }, 0, 0},
      {"slider below min", [](auto*, auto*, auto* s) { return s->SetValue(-20), s->Value(); }, 0, 0},
      {"slider equal bounds ignored", [](auto*, auto*, auto* s) { return s->SetMinValue(100), s->MinValue(); }, 0, 0},
      {"slider max pulls value", [](auto*, auto*, auto* s) { return s->SetValue(80), s->SetMaxValue(50), s->Value(); },
       50, 2},
      {"slider small range lowers increment", [](auto*, auto*, auto* s) { return s->SetMaxValue(5), s->Increment(); },
       5, 0},
      {"slider increment 0 ignored", [](auto*, auto*, auto* s) { return s->SetIncrement(0), s->Increment(); }, 10, 0},
  };
  ShowForm();
  for (const TRow& r : rows) {
    int32_t events = 0;
    // Fresh ownerless controls per row, so every row starts from the defaults.
    auto bar = std::make_unique<TbsSkinScrollBar>(nullptr);
    auto updown = std::make_unique<TbsSkinUpDown>(nullptr);
    auto slider = std::make_unique<TbsSkinSlider>(nullptr);
    // One counter is shared by all three controls; each Act touches only one of them.
    bar->OnChange = updown->OnChange = slider->OnChange = [&](TObject*) { ++events; };
    EXPECT_EQ(r.Act(bar.get(), updown.get(), slider.get()), r.Value) << r.Name;
    EXPECT_EQ(events, r.Events) << r.Name;
  }
}

TEST_F(SkinSlider, BuiltInImagesWithoutASkin) {
  TbsSkinSlider* s = Add();
  // 150 minus two 6-pixel margins.
  EXPECT_EQ(s->RulerImage()->Width(), 138);
  EXPECT_EQ(s->RulerImage()->Height(), 8);
  // y 10 = 6 + Div(17 - 8, 2), the ruler centred against the taller thumb.
  EXPECT_EQ(s->RulerOrigin(), (TPoint{6, 10}));
  EXPECT_EQ(s->ThumbBounds(), (TRect{6, 6, 15, 23}));
  // Top 24 = thumb height 17 + 7; bottom 39 = height - 1; right 144 = 6 + 138.
  EXPECT_EQ(s->TickArea(), (TRect{6, 24, 144, 39}));
  Pump();
  EXPECT_EQ(Probe(s, 60, 10), SkinKit::Rgb(128, 128, 128)) << "ruler: groove edge";
  EXPECT_EQ(Probe(s, 60, 11), SkinKit::Rgb(64, 64, 64));
  EXPECT_EQ(Probe(s, 60, 13), SkinKit::Rgb(255, 255, 255));
  EXPECT_EQ(Probe(s, 143, 10), Probe(s, 70, 30)) << "the ruler's key corner shows the background";
  EXPECT_EQ(Probe(s, 9, 10), SkinKit::Rgb(212, 208, 200)) << "thumb at rest";
  EXPECT_EQ(Probe(s, 6, 22), Probe(s, 70, 30)) << "the thumb's key pixels show what lies under it";
  // Ticks every 10 from 0 to 100 under the thumb's middle: ends 5 long, others 3.
  EXPECT_EQ(Probe(s, 10, 28), Rgb(clWindowText));
  EXPECT_EQ(Probe(s, 10, 29), Probe(s, 70, 30));
  EXPECT_EQ(Probe(s, 23, 26), Rgb(clWindowText));
  EXPECT_EQ(Probe(s, 23, 27), Probe(s, 70, 30));
  SaveSheet(s, "skinslider-plain-normal");
  // Pressing on the thumb selects the second thumb state.
  Down(s, 9, 10);
  EXPECT_EQ(Probe(s, 9, 10), SkinKit::Rgb(176, 172, 166)) << "thumb pressed";
  SaveSheet(s, "skinslider-plain-pressed");
  Up(s, 9, 10);
  s->SetEnabled(false);
  Pump();
  // Disabled paints the same second state as pressed.
  EXPECT_EQ(Probe(s, 9, 10), SkinKit::Rgb(176, 172, 166)) << "thumb disabled";
  SaveSheet(s, "skinslider-plain-disabled");

  // A user image replaces the thumb; nil brings the built-in one back.
  TBitmap user;
  user.SetSize(10, 20);
  user.Canvas()->Brush()->SetColor(clRed);
  user.Canvas()->FillRect(TRect{0, 0, 10, 20});
  // Set so that resetting the image can be seen to clear it.
  s->SetOptions(s->Options() + TbsSliderOptions{TbsSliderOption::soThumbOpaque});
  s->SetImage(TbsSliderImage::siHThumb, &user);
  EXPECT_TRUE(s->IsUserImage(TbsSliderImage::siHThumb));
  // 10 x 20 in two states gives 5 x 20; the ruler (8 high) is thinner, so the thumb top stays at
  // 6.
  EXPECT_EQ(s->ThumbBounds(), (TRect{6, 6, 11, 26}));
  s->SetImage(TbsSliderImage::siHThumb, nullptr);
  EXPECT_FALSE(s->IsUserImage(TbsSliderImage::siHThumb));
  EXPECT_FALSE(s->Options().Contains(TbsSliderOption::soThumbOpaque));
  EXPECT_EQ(s->ThumbBounds(), (TRect{6, 6, 15, 23}));
}

// A skinned slider shows the surface it sits on, not the skin's one
// background colour (a page tinted unlike the panels would show a box).
TEST_F(SkinSlider, KitSkinRulerThumbAndPoints) {
  TbsSkinSlider* s = Add();
  // Differs from the skin's background, so a probe tells whether the parent shows through.
  constexpr TColor kSurface = SkinKit::Rgb(40, 90, 150);
  static_assert(kSurface != SliderBG);
  Form->SetColor(kSurface);
  s->SetSkinData(Skin.get());
  Pump();
  // Geometry now comes from the kit skin's rects instead of the built-in bitmaps.
  EXPECT_EQ(s->ThumbBounds(), (TRect{6, 6, 17, 19}));
  EXPECT_EQ(s->RulerOrigin(), (TPoint{6, 9}));
  EXPECT_EQ(Probe(s, 60, 9), SliderRuler);
  EXPECT_EQ(Probe(s, 60, 14), kSurface) << "the ruler's key row";
  EXPECT_EQ(Probe(s, 100, 35), kSurface);
  EXPECT_EQ(Probe(s, 10, 10), SliderThumb);
  EXPECT_EQ(Probe(s, 11, 20), SliderPoints);
  SaveSheet(s, "skinslider-kit-normal");
  Down(s, 10, 10);
  // The pressed thumb is taken from the right half of the skin's thumb rect.
  EXPECT_EQ(Probe(s, 10, 10), SliderThumbDown);
  SaveSheet(s, "skinslider-kit-pressed");
  Up(s, 10, 10);
}

TEST_F(SkinSlider, DragSnapsFromMinWhileKeysStepFromZero) {
  TbsSkinSlider* s = Add();
  // soSmooth is left out, so drags snap to the increment.
  s->SetOptions(TbsSliderOptions{TbsSliderOption::soShowPoints});
  s->SetMaxValue(105);
  s->SetMinValue(5);
  struct {
    int32_t Move, Value, Left;
  } drags[] = {{40, 35, 45}, {3, 5, 6}, {200, 105, 135}, {-40, 5, 6}};
  for (const auto& d : drags) {
    s->SetValue(5);
    Changes = 0;
    Down(s, 10, 12);
    EXPECT_TRUE(s->ThumbDragging());
    MoveTo(s, 10 + d.Move, 12);
    EXPECT_EQ(s->Value(), d.Value) << d.Move;
    EXPECT_EQ(s->ThumbBounds().Left, d.Left) << d.Move;
    Up(s, 10 + d.Move, 12);
    // OnChange fires only when the drag left value 5.
    EXPECT_EQ(Changes, d.Value != 5 ? 1 : 0) << d.Move;
  }
  s->SetFocus();
  struct {
    int32_t From;
    uint32_t Key;
    int32_t To;
  } keys[] = {{15, VK_RIGHT, 30}, {15, VK_LEFT, 10}, {25, VK_RIGHT, 30},   {35, VK_RIGHT, 50},
              {15, VK_HOME, 5},   {15, VK_END, 105}, {100, VK_RIGHT, 105}, {15, VK_UP, 15}};
  for (const auto& k : keys) {
    s->SetValue(k.From);
    Finished = 0;
    Press(k.Key);
    EXPECT_EQ(s->Value(), k.To) << k.From << " key " << k.Key;
    EXPECT_EQ(Finished, k.Key == VK_UP ? 0 : 1);
  }
}

TEST_F(SkinSlider, RulerTrackingJumpsEvery400MsUntilTheThumbPassesTheMouse) {
  TbsSkinSlider* s = Add();
  // The press is right of the thumb at 6..15, so the jumps go up, the first at once.
  Down(s, 100, 14);
  EXPECT_TRUE(s->Tracking());
  struct {
    int32_t Ms, Value;
  } steps[] = {{0, 10}, {399, 10}, {400, 20}, {800, 30}, {2400, 70}, {2800, 70}, {6000, 70}};
  int32_t t = 0;
  for (const auto& st : steps) {
    H().AdvanceClock(uint64_t(st.Ms - t));
    t = st.Ms;
    EXPECT_EQ(s->Value(), st.Value) << st.Ms << " ms";
  }
  // The pointer moved on: the same press goes on towards it.
  MoveTo(s, 130, 14);
  H().AdvanceClock(400);
  EXPECT_EQ(s->Value(), 80);
  Up(s, 130, 14);
  EXPECT_FALSE(s->Tracking());
  // StopTracking fires OnChanged once for the whole press.
  EXPECT_EQ(Finished, 1);
  // Left of the thumb the jumps go down.
  Down(s, 20, 14);
  H().AdvanceClock(400);
  EXPECT_EQ(s->Value(), 60);
  Up(s, 20, 14);
}

TEST_F(SkinSlider, VerticalHasMinAtTheBottomAndSwitchingSwapsTheSize) {
  TbsSkinSlider* s = Add();
  s->SetOrientation(TbsSliderOrientation::soVertical);
  // The default 150 x 40 is swapped.
  EXPECT_EQ(s->Width(), 40);
  EXPECT_EQ(s->Height(), 150);
  // Top 135 = 150 - 6 - 9 for value 0.
  EXPECT_EQ(s->ThumbBounds(), (TRect{6, 135, 25, 144}));
  EXPECT_EQ(s->RulerOrigin(), (TPoint{11, 6}));
  s->SetValue(100);
  // 135 - 129 for the maximum.
  EXPECT_EQ(s->ThumbBounds().Top, 6);
  Pump();
  SaveSheet(s, "skinslider-plain-vertical");
  s->SetFocus();
  Press(VK_DOWN);
  EXPECT_EQ(s->Value(), 90);
  // Dragging up raises the value.
  s->SetValue(0);
  // Grab 4, so the new top is 71; p = 150 - 71 - 9 = 70, and 64 * 100 / 129 rounds to 50, with no
  // snapping since soSmooth is on by default.
  Down(s, 10, 139);
  MoveTo(s, 10, 139 - 64);
  EXPECT_EQ(s->Value(), 50);
  Up(s, 10, 75);
}

TEST_F(SkinSlider, RulerShorterThanTheThumbNeverDividesByZero) {
  TbsSkinSlider* s = Add(TRect{10, 10, 24, 40});
  // Ruler 2 wide, thumb 9: the travel is -7.
  EXPECT_EQ(s->RulerImage()->Width(), 2);
  EXPECT_EQ(s->OffsetToValue(40), 0);
  s->SetValue(60);
  // 6 + Round(-7 * 0.6) = 2: with negative travel the thumb goes left of the margin.
  EXPECT_EQ(s->ThumbBounds().Left, 2);
  Pump();
  Down(s, 8, 12);
  MoveTo(s, 12, 12);
  Up(s, 12, 12);
  EXPECT_EQ(s->Value(), 0) << "no travel maps every offset to MinValue";
  Press(VK_RIGHT);
  // Key steps do not depend on travel: 0 goes to 10.
  EXPECT_EQ(s->Value(), 10);
  s->SetBounds(10, 10, 0, 0);
  Pump();
  EXPECT_EQ(s->RulerImage()->Width(), 0);
  // A zero-width control leaves an empty ruler, so the travel is -9.
  EXPECT_EQ(s->ValueToOffset(50), 6 + int32_t(Round(-9 * 0.5)));
}

// What a caller may hand a slider: a negative EdgeSize is taken as none (the
// ruler as with EdgeSize 0, no copies past the image's edge); a range of
// -2e9..2e9 maps values and offsets end to end; a picture changed in place
// through Image() lays the slider out as SetImage does.
TEST_F(SkinSlider, EdgeRangeAndPictureChanges) {
  // Unparented reference built with edge 0 at the same default size as Add's slider.
  TbsSkinSlider noEdge(nullptr);
  noEdge.SetEdgeSize(0);
  struct TRow {
    const char* Name;
    std::function<void(TbsSkinSlider*)> Act, Check;
  };
  const TRow rows[] = {
      {"negative-edge", [](TbsSkinSlider* s) { s->SetEdgeSize(-3); },
       [&](TbsSkinSlider* s) {
         EXPECT_EQ(s->EdgeSize(), 0);
         EXPECT_TRUE(SamePixels(s->RulerImage(), noEdge.RulerImage()));
       }},
      {"wide-range",
       [](TbsSkinSlider* s) {
         // The minimum is lowered first, so both SetRange calls see a valid range.
         s->SetMinValue(-2000000000);
         s->SetMaxValue(2000000000);
         s->SetValue(0);
       },
       [this](TbsSkinSlider* s) {
         // 129 * 2e9 / 4e9 = 64.5, which Round makes 64.
         EXPECT_EQ(s->ThumbBounds().Left, 6 + 64) << "half of the travel of 129, rounded to even";
         EXPECT_EQ(s->ValueToOffset(2000000000), 135);
         EXPECT_EQ(s->OffsetToValue(6), -2000000000);
         EXPECT_EQ(s->OffsetToValue(135), 2000000000);
         s->SetFocus();
         Press(VK_END);
         EXPECT_EQ(s->Value(), 2000000000);
         Press(VK_LEFT);
         // End reaches the maximum; Left steps from the multiple 2000000000 down by 10.
         EXPECT_EQ(s->Value(), 1999999990);
       }},
      {"picture-in-place", [](TbsSkinSlider* s) { s->Image(TbsSliderImage::siHThumb)->SetSize(40, 30); },
       [](TbsSkinSlider* s) {
         EXPECT_EQ(s->ThumbBounds(), (TRect{6, 6, 26, 36}));
       }},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Name);
    TbsSkinSlider* s = Add();
    r.Act(s);
    r.Check(s);
    Pump();
    SaveSheet(s, String("skinslider-") + r.Name);
    // Each row's slider is freed before the next is added.
    delete s;
  }
}

// The bars' contact sheet: plain and kit-skinned, both orientations.
TEST_F(SkinSlider, ContactSheetOfTheBars) {
  // Four scroll bars, four up-downs and four sliders, plain and skinned in both orientations,
  // saved as one picture.
  Form->SetBounds(0, 0, 420, 300);
  ShowForm();
  const auto bar = [&](bool Skinned, TScrollBarKind Kind, const TRect& R) {
    auto* b = new TbsSkinScrollBar(Form.get());
    b->SetParent(Form.get());
    if (Kind == TScrollBarKind::sbVertical) {
      b->SetKind(Kind);
      b->SetSkinDataName("vscrollbar");
    }
    b->SetBounds(R.Left, R.Top, R.Width(), R.Height());
    b->SetRange(0, 99, 30, 20);
    if (Skinned) b->SetSkinData(Skin.get());
  };
  bar(false, TScrollBarKind::sbHorizontal, TRect{10, 10, 210, 29});
  bar(true, TScrollBarKind::sbHorizontal, TRect{10, 40, 210, 59});
  bar(false, TScrollBarKind::sbVertical, TRect{380, 10, 399, 210});
  bar(true, TScrollBarKind::sbVertical, TRect{400, 10, 419, 210});
  const auto updown = [&](bool Skinned, bool Vertical, const TRect& R) {
    auto* u = new TbsSkinUpDown(Form.get());
    u->SetParent(Form.get());
    if (Vertical) {
      u->SetOrientation(TUDOrientation::udVertical);
      u->SetSkinDataName("vupdown");
    }
    u->SetBounds(R.Left, R.Top, R.Width(), R.Height());
    if (Skinned) u->SetSkinData(Skin.get());
  };
  updown(false, false, TRect{220, 10, 270, 35});
  updown(true, false, TRect{280, 10, 330, 35});
  updown(false, true, TRect{220, 45, 240, 85});
  updown(true, true, TRect{280, 45, 300, 85});
  const auto slider = [&](bool Skinned, bool Vertical, const TRect& R) {
    auto* s = new TbsSkinSlider(Form.get());
    s->SetParent(Form.get());
    if (Vertical) s->SetOrientation(TbsSliderOrientation::soVertical);
    s->SetBounds(R.Left, R.Top, R.Width(), R.Height());
    s->SetValue(40);
    if (Skinned) s->SetSkinData(Skin.get());
  };
  slider(false, false, TRect{10, 70, 160, 110});
  slider(true, false, TRect{10, 120, 160, 160});
  slider(false, true, TRect{250, 100, 290, 250});
  slider(true, true, TRect{300, 100, 340, 250});
  Pump();
  const auto file = SaveSheet(Form.get(), "skinbars-contact-sheet");
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
