// Each skin's fields drawn by the real controls: every combo box section shows
// its item whole and centred in the field and its drop-down arrow in every
// state; the spin edit shows both arrows before the pointer reaches them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "skin/controls/bars_testing.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinspinedit.h"
#include "skin/engine/data/skindata.h"
#include "skins/gen/atlas.h"
#include "skins/gen/lint.h"

namespace {

// Rows of R (a window's client rect) that hold ink: pixels far in luminance
// from the median of R.
struct TInk {
  // Top and Bottom stay -1 and Pixels 0 when no ink is found; otherwise Bottom is the last inked
  // row, inclusive.
  int32_t Top = -1, Bottom = -1, Pixels = 0;
};

// Integer luminance with weights summing to 1000, so the result stays in 0..255: white gives 255,
// black 0.
int32_t Luma(TRgb C) { return (299 * C.R + 587 * C.G + 114 * C.B) / 1000; }

// Takes the window's own pixels and compares each pixel in R with the median luminance of R, so
// the field's background, whatever its colour, counts as blank.
TInk InkOf(TWinControl* C, const TRect& R) {
  const TRaster shot = BitmapToRaster(*WindowPixels(C->Handle(), true));
  std::vector<int32_t> lum;
  for (int32_t y = R.Top; y < R.Bottom; ++y)
    for (int32_t x = R.Left; x < R.Right; ++x) lum.push_back(Luma(shot.At(x, y)));
  // An empty R answers the default TInk, so the callers' Pixels checks fail instead of reading a
  // median from nothing.
  if (lum.empty()) return {};
  // A partial sort is enough: only the element at size / 2, the upper median for an even count, is
  // read.
  std::nth_element(lum.begin(), lum.begin() + lum.size() / 2, lum.end());
  const int32_t median = lum[lum.size() / 2];
  TInk ink;
  for (int32_t y = R.Top; y < R.Bottom; ++y)
    for (int32_t x = R.Left; x < R.Right; ++x)
      if (std::abs(Luma(shot.At(x, y)) - median) > 64) {
        // Rows are scanned top down, so the first hit fixes Top and every later hit moves Bottom
        // down.
        if (ink.Top < 0) ink.Top = y;
        ink.Bottom = y;
        ++ink.Pixels;
      }
  return ink;
}

class SkinFields : public TSkinBarTest, public ::testing::WithParamInterface<int> {
 public:
  void SetUp() override {
    TSkinBarTest::SetUp();
    Container.LoadFromCompressedFile(SKINS_BUILD_DIR "/skn/" + IntToStr(GetParam()) + ".skn");
    Skin->SetCompressedStoredSkin(&Container);
    ASSERT_NE(Skin->GetControlIndex("combobox"), -1);
    Form->SetBounds(0, 0, 560, 260);
    ShowForm();
  }
  void TearDown() override {
    Skin.reset();
    TSkinBarTest::TearDown();
  }
  // The height of the section's skin rect, so a control built with it shows its picture without
  // vertical stretching.
  int32_t FieldHeight(const char* Name) {
    const auto& d =
        dynamic_cast<const TbsDataSkinCustomControl&>(*Skin->ControlDescriptions[Skin->GetControlIndex(Name)]);
    return d.SkinRect.Height();
  }
  TbsSkinComboBox* Combo(const char* Name, int32_t X, int32_t Y) {
    auto* b = new TbsSkinComboBox(Form.get());
    b->SetParent(Form.get());
    b->SetSkinDataName(Name);
    b->SetBounds(X, Y, 130, FieldHeight(Name));
    for (const char* s : {"No change", "High (smallest file)"}) b->Items()->Add(s);
    b->SetItemIndex(0);
    b->SetSkinData(Skin.get());
    return b;
  }
  TbsCompressedStoredSkin Container{nullptr};
};

// Rows: normal, pointer over the item, pointer over the button, focused,
// disabled; columns: the four combo box sections.
TEST_P(SkinFields, ComboShowsItsItemWholeAndItsArrowInEveryState) {
  const char* names[] = {"combobox", "captioncombobox", "statuscombobox", "toolcombobox"};
  const char* states[] = {"normal", "hot item", "hot button", "focused", "disabled"};
  std::vector<std::vector<TbsSkinComboBox*>> boxes(5);
  for (int32_t row = 0; row < 5; ++row)
    for (int32_t col = 0; col < 4; ++col)
      boxes[size_t(row)].push_back(Combo(names[col], 10 + col * 140, 10 + row * 30));
  Pump();
  for (int32_t col = 0; col < 4; ++col) {
    // Only rows 1 and 2 get the pointer: the mouse-enter message first, then a move to the centre
    // of the item area or of the button.
    for (int32_t row : {1, 2}) {
      TbsSkinComboBox* b = boxes[size_t(row)][size_t(col)];
      const TRect r = row == 1 ? b->ItemAreaRect() : b->ButtonRect();
      b->Perform(CM_MOUSEENTER, 0, reinterpret_cast<LPARAM>(b));
      b->Perform(WM_MOUSEMOVE, 0, MAKELPARAM((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
    }
    boxes[4][size_t(col)]->SetEnabled(false);
  }
  boxes[3][0]->SetFocus();
  Pump();
  SaveSheet(Form.get(), "skin" + IntToStr(GetParam()) + "-combos");
  for (int32_t col = 0; col < 4; ++col) {
    // Only one control holds the focus, so each column's focused box takes it again before its
    // rows are checked.
    boxes[3][size_t(col)]->SetFocus();
    Pump();
    for (int32_t row = 0; row < 5; ++row) {
      TbsSkinComboBox* b = boxes[size_t(row)][size_t(col)];
      const String at = String(names[col]) + ", " + states[row];
      TRect area = b->ItemAreaRect();
      // Shrinking by a pixel keeps the area's own edge out of the ink count.
      InflateRect(area, -1, -1);
      const TInk text = InkOf(b, area);
      ASSERT_GT(text.Pixels, 0) << at;
      EXPECT_GT(text.Top, area.Top) << at << ": the text touches the top of its area";
      // "No change": a capital over a descender, whole and in the middle
      EXPECT_GE(text.Bottom - text.Top + 1, 11) << at << ": the text is cut off";
      // Compares twice the ink's middle with twice the control's middle, so 3 allows 1.5 pixels:
      // height 21 with ink rows 5 to 15 gives 20 - 20 = 0.
      EXPECT_LE(std::abs(text.Top + text.Bottom - (b->Height() - 1)), 3) << at << ": the text is not centred";
      EXPECT_GE(InkOf(b, b->ButtonRect()).Pixels, 5) << at << ": no arrow on the button";
    }
  }
}

TEST_P(SkinFields, SpinEditShowsBothArrowsAtRest) {
  auto* s = new TbsSkinSpinEdit(Form.get());
  s->SetParent(Form.get());
  s->SetBounds(10, 10, 130, FieldHeight("spinedit"));
  s->SetValue(90);
  s->SetSkinData(Skin.get());
  Pump();
  SaveSheet(Form.get(), "skin" + IntToStr(GetParam()) + "-spinedit");
  for (int32_t i = 0; i < 2; ++i) {
    const TRect r = s->Button(i).R;
    // The buttons must end within 3 pixels of the control's right edge at this width as well.
    EXPECT_GE(r.Right, s->Width() - 3) << "button " << i << " keeps to the right edge";
    EXPECT_GE(InkOf(s, r).Pixels, 4) << "no arrow on button " << i;
  }
  const TRect e = s->Editor()->BoundsRect();
  // The editor must stop at button 0's left edge, so the digits never run under the arrows.
  EXPECT_LE(e.Right, s->Button(0).R.Left) << "the number runs under the buttons";
}

// Range excludes its end, so skins 1 to 10 are each loaded.
INSTANTIATE_TEST_SUITE_P(EverySkin, SkinFields, ::testing::Range(1, 11));

}  // namespace
