/*
 * Checks the gauge's fill arithmetic and percentages over many bounds, the setters' clamping and
 * repainting, and the painted pixels of skinned horizontal, vertical and freely sized gauges
 * against colours of the test skin. Contact sheets save images of plain and skinned gauges.
 */
#include "skin/controls/skingauge.h"

#include <gtest/gtest.h>

#include "skin/controls/testkit/skinkit_buttons.h"
#include "skin/controls/testkit/skinkit_testing.h"

namespace {

using namespace SkinKit;

// Counts the paints through the value they read.
class TCountingGauge : public TbsSkinGauge {
 public:
  using TbsSkinGauge::TbsSkinGauge;
  // Each paint reads the value once, so this counts paints.
  int32_t Reads = 0;

 protected:
  int32_t GetGaugeValue() override {
    ++Reads;
    return TbsSkinGauge::GetGaugeValue();
  }
};

class SkinGauge : public TSkinKitTest {
 public:
  // No skin data is attached, so the gauge paints its plain image until a test sets one.
  TCountingGauge* Add(const TRect& R, const String& Section = "gauge") {
    auto* g = new TCountingGauge(Form.get());
    g->SetParent(Form.get());
    g->SetSkinDataName(Section);
    g->SetBounds(R.Left, R.Top, R.Width(), R.Height());
    return g;
  }
};

TEST_F(SkinGauge, FillWidthsAndPercentages) {
  struct TCase {
    int32_t Min, Max, Value, AreaWidth;
    int32_t Fill;
    const char* Text;
  };
  // The third row: 0.29 x 100 and 0.57 x 100 in floating point fall just
  // short of 29 and 57; the bar said 28 % for 29 of 100 files.
  const TCase cases[] = {
      {0, 100, 50, 101, 50, "50%"}, {0, 1000, 999, 100, 99, "99%"},  {0, 1000, 1000, 100, 100, "100%"},
      {0, 100, 0, 100, 0, "0%"},    {5, 5, 5, 100, 0, "0%"},         {-50, 50, 0, 10, 5, "50%"},
      {0, 100, 29, 100, 29, "29%"}, {0, 100, 57, 100, 57, "57%"},    {0, 200, 58, 200, 58, "29%"},
      {0, 3, 1, 100, 33, "33%"},    {0, 100, 150, 100, 100, "100%"}, {0, 100, -7, 100, 0, "0%"},
  };
  // Fill is the area width times the filled fraction, truncated: 50 of 100 over 101 pixels is 50,
  // 1 of 3 over 100 is 33, and 58 of 200 over 200 pixels fills 58 but reads 29 %.
  TbsSkinGauge* g = Add(TRect{10, 10, 110, 30});
  g->SetShowPercent(true);
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Min << ".." << c.Max << " value " << c.Value);
    // Widening first means setting Min never meets a smaller Max left from the previous case.
    g->SetMinValue(-1000000);
    g->SetMaxValue(1000000);
    g->SetMinValue(c.Min);
    g->SetMaxValue(c.Max);
    g->SetValue(c.Value);
    // The area passed in, not the control, sets the width.
    EXPECT_EQ(g->FillRect(TRect{0, 0, c.AreaWidth, 10}, g->Value()).Right, c.Fill);
    EXPECT_EQ(g->GaugeText(g->Value()), c.Text);
  }
  g->SetShowProgressText(true);
  g->SetProgressText("Loading ");
  // The last case left the value clamped from -7 to 0.
  EXPECT_EQ(g->GaugeText(g->Value()), "Loading 0%");
  g->SetShowPercent(false);
  EXPECT_EQ(g->GaugeText(g->Value()), "Loading ");
}

// Bounds set in the wrong order leave the value outside them: the fill and
// the percentage stay within their ranges.
TEST_F(SkinGauge, InvertedBoundsStayWithinRange) {
  TbsSkinGauge* g = Add(TRect{10, 10, 110, 30});
  g->SetShowPercent(true);
  g->SetMinValue(60);
  // The default 50 is pulled up to the new minimum.
  EXPECT_EQ(g->Value(), 60);
  g->SetMaxValue(55);
  EXPECT_EQ(g->Value(), 55) << "the max setter does not look at the min";
  EXPECT_EQ(g->MinValue(), 60);
  g->SetMaxValue(70);
  EXPECT_EQ(g->Value(), 55) << "stored values stay as the setters leave them";
  // 55 lies below MinValue 60, so PartOf clamps its done part to 0.
  EXPECT_EQ(g->FillRect(TRect{0, 0, 100, 10}, g->Value()), (TRect{0, 0, 0, 10}));
  EXPECT_EQ(g->GaugeText(g->Value()), "0%");
  ShowForm();
  EXPECT_EQ(Probe(g, 50, 10), Rgb(clWindow)) << "the plain image paints without a bar";
}

TEST_F(SkinGauge, RepaintsOnlyOnAChangedValue) {
  ShowForm();
  TCountingGauge* g = Add(TRect{10, 10, 110, 30});
  g->SetSkinData(Skin.get());
  // The first paint is flushed before counting starts.
  Pump();
  g->Reads = 0;
  g->SetValue(50);
  // 50 is the initial value, so nothing repaints.
  EXPECT_EQ(g->Reads, 0);
  g->SetValue(51);
  EXPECT_EQ(g->Reads, 1);
  g->SetValue(500);
  EXPECT_EQ(g->Value(), 100);
  EXPECT_EQ(g->Reads, 2);
  // 100 is already the clamped value.
  g->SetValue(100);
  EXPECT_EQ(g->Reads, 2);
  g->SetMaxValue(100);
  EXPECT_EQ(g->Reads, 3) << "the range setters always repaint";
}

TEST_F(SkinGauge, SkinnedBarHasCapsAndATiledMiddle) {
  ShowForm();
  TbsSkinGauge* g = Add(TRect{10, 10, 115, 30});
  g->SetSkinData(Skin.get());
  EXPECT_EQ(g->Height(), 10) << "the three-part frame fixes the height";
  // Area (2, 2, 103, 8): 101 pixels, half filled: x 2..51.
  g->SetValue(50);
  // Caps are 3 pixels wide, at x 2..4 and 49..51; tiles start at 5 and 29.
  const int32_t y = 5;
  EXPECT_EQ(Probe(g, 2, y), GaugeCap);
  EXPECT_EQ(Probe(g, 4, y), GaugeCap);
  EXPECT_EQ(Probe(g, 5, y), GaugeMark) << "the first tile starts after the begin cap";
  EXPECT_EQ(Probe(g, 6, y), GaugeBar);
  EXPECT_EQ(Probe(g, 5 + 24, y), GaugeMark) << "tiles of the 24-pixel middle";
  EXPECT_EQ(Probe(g, 49, y), GaugeCap);
  EXPECT_EQ(Probe(g, 51, y), GaugeCap);
  EXPECT_EQ(Probe(g, 52, y), GaugeFrame);
  EXPECT_EQ(Probe(g, 1, y), GaugeFrame);
  SaveSheet(g, "skingauge-half");
}

TEST_F(SkinGauge, VerticalFillsFromTheBottom) {
  ShowForm();
  TbsSkinGauge* g = Add(TRect{10, 10, 40, 110}, "vgauge");
  g->SetSkinData(Skin.get());
  EXPECT_TRUE(g->Vertical()) << "the skin decides the orientation";
  EXPECT_EQ(g->Width(), 10);
  EXPECT_EQ(g->Height(), 100);
  // Area (2, 2, 8, 98): 96 rows; half is rows 50..97.
  g->SetValue(50);
  // Half of 96 rows is 48, from row 50 down to 97.
  EXPECT_EQ(Probe(g, 5, 49), GaugeFrame);
  EXPECT_EQ(Probe(g, 5, 50), GaugeCap);
  EXPECT_EQ(Probe(g, 5, 97), GaugeCap);
  EXPECT_EQ(Probe(g, 5, 94), GaugeMark) << "the first tile stands on the end cap";
  EXPECT_EQ(Probe(g, 5, 80), GaugeBar);
  EXPECT_EQ(Probe(g, 5, 70), GaugeMark) << "the last tile cut to its lower rows";
}

TEST_F(SkinGauge, FreeSizeStretchesTheImageNotTheText) {
  ShowForm();
  TbsSkinGauge* g = Add(TRect{10, 10, 130, 40});
  g->SetUseSkinSize(false);
  g->SetSkinData(Skin.get());
  EXPECT_EQ(g->Width(), 120);
  EXPECT_EQ(g->Height(), 30) << "keeps its size";
  g->SetValue(100);
  // At 120 x 10 the image is stretched threefold in height.
  EXPECT_EQ(Probe(g, 60, 3), GaugeFrame);
  // The 10-pixel skin's frame and bar rows appear three times as high.
  EXPECT_EQ(Probe(g, 60, 8), GaugeBar);
  EXPECT_EQ(Probe(g, 60, 20), GaugeBar);
  EXPECT_EQ(Probe(g, 60, 26), GaugeFrame);
}

TEST_F(SkinGauge, ContactSheet) {
  Form->SetColor(TColor(0xF0F0F0));
  ShowForm();
  int32_t y = 5;
  for (bool skinned : {false, true}) {
    for (int32_t v : {0, 37, 100}) {
      TbsSkinGauge* g = Add(TRect{5, y, 205, y + 20});
      g->SetShowPercent(true);
      g->SetValue(v);
      if (skinned) g->SetSkinData(Skin.get());
      y += 24;
    }
    // The plain vertical gauge takes its orientation from SetVertical; the skinned one's
    // description sets it again on each paint.
    TbsSkinGauge* vg = Add(TRect{215 + 40 * skinned, 5, 235 + 40 * skinned, 150}, skinned ? "vgauge" : "gauge");
    vg->SetVertical(true);
    vg->SetShowPercent(true);
    vg->SetValue(64);
    if (skinned) vg->SetSkinData(Skin.get());
  }
  Pump();
  SaveSheet(Form.get(), "skingauge-sheet");
}

}  // namespace
