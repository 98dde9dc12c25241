#include "platform/gui/backends/sdl_placement.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int32_t> Box(const TRect& R) { return {R.Left, R.Top, R.Width(), R.Height()}; }

const TRect kWork = Bounds(0, 0, 1600, 1000);
const TFrameBorders kOpenbox{1, 19, 1, 1};

// A window manager gave back the whole area as the normal size, the client
// one caption below the top: it is made to fit below its caption.
TEST(FitFramedInWorkArea, ARestoredSizeAsLargeAsTheAreaFitsBelowItsCaption) {
  EXPECT_EQ(Box(FitFramedInWorkArea(Bounds(0, 19, 1600, 1000), kOpenbox, kWork)),
            (std::vector<int32_t>{1, 19, 1598, 980}));
}

// Too wide only: its height and its place across stay.
TEST(FitFramedInWorkArea, TooWideItKeepsItsHeightAndItsRow) {
  EXPECT_EQ(Box(FitFramedInWorkArea(Bounds(300, 200, 1700, 500), kOpenbox, kWork)),
            (std::vector<int32_t>{1, 200, 1598, 500}));
}

// A size that fits stays where it is, even partly off the screen.
TEST(FitFramedInWorkArea, ASizeThatFitsStaysWhereItIs) {
  for (const TRect r : {Bounds(300, 200, 1100, 650), Bounds(-200, 700, 800, 600), Bounds(1, 19, 1598, 980)})
    EXPECT_EQ(Box(FitFramedInWorkArea(r, kOpenbox, kWork)), Box(r));
}

// The area need not start at the origin (a panel on the left and one on top).
TEST(FitFramedInWorkArea, AnAreaBesidePanelsTakesTheFrameInside) {
  const TRect work = Bounds(48, 30, 1552, 970);
  EXPECT_EQ(Box(FitFramedInWorkArea(Bounds(0, 0, 1600, 1000), kOpenbox, work)),
            (std::vector<int32_t>{49, 49, 1550, 950}));
  // Without a frame (no window manager measured one) the area itself.
  EXPECT_EQ(Box(FitFramedInWorkArea(Bounds(0, 0, 1600, 1000), TFrameBorders{}, work)), Box(work));
}

}  // namespace
