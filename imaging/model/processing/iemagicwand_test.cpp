/*
 * Tests the magic wand fill, similar-colour selection and outline on small pictures drawn from
 * text, plus random images checked against a breadth-first flood. Helpers draw a bitmap from
 * strings, make a matching empty mask, render a mask back as rows of 'x' and '.', and reduce
 * outline points to corner strings, so a whole expected result fits in one vector comparison. Each
 * test builds its own bitmaps and masks, so no state is shared between tests. Outlines are checked
 * as corner lists in pixel-corner coordinates; with MaxFilter they are also filled back into a
 * mask and compared with the fill's own mask.
 */
#include "imaging/model/processing/iemagicwand.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "imaging/model/containers/iemask.h"
#include "imaging/model/pixels/iebitmap.h"

namespace {

// An image drawn from text (ie24RGB or ie8g): one row per string, '#' dark,
// any other character light.
std::unique_ptr<TIEBitmap> Picture(const std::vector<std::string>& Rows,
                                   TIEPixelFormat Format = TIEPixelFormat::ie24RGB) {
  auto b = std::make_unique<TIEBitmap>();
  // The random test passes 0 here for the rounds it keeps in a file, so the largest int32 keeps
  // these small pictures in memory.
  b->SetMemoryThreshold(2147483647);
  const auto h = static_cast<int32_t>(Rows.size()), w = static_cast<int32_t>(Rows[0].size());
  b->Allocate(w, h, Format);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Dark 20 and light 230 differ by 210 on every channel, so the small tolerances used below
      // never join the two.
      const uint8_t v = Rows[size_t(y)][size_t(x)] == '#' ? 20 : 230;
      if (Format == TIEPixelFormat::ie8g)
        b->SetPixel8(x, y, v);
      else
        *b->PixelRGB(x, y) = MakeTRGB(v, v, v);
    }
  return b;
}

std::unique_ptr<TIEMask> Mask(TIEBitmap& B) {
  auto m = std::make_unique<TIEMask>();
  // Eight bits per pixel, so a MaskValue such as 7 reads back unchanged.
  m->Allocate(B.Width(), B.Height(), 8);
  return m;
}

std::vector<std::string> Selected(TIEMask& M) {
  std::vector<std::string> rows;
  for (int32_t y = 0; y < M.Height(); ++y) {
    std::string row;
    // Any nonzero mask value counts as selected.
    for (int32_t x = 0; x < M.Width(); ++x) row += M.GetPixel(x, y) ? 'x' : '.';
    rows.push_back(row);
  }
  return rows;
}

// The outline with consecutive repeats and a final repeat of the first point
// dropped, as "x,y" strings.
std::vector<std::string> Corners(const std::vector<TPoint>& Points) {
  std::vector<TPoint> p;
  // MagicWandOutline pushes its start point and then pushes it again at the first code, so every
  // outline begins with a repeat that this drops.
  for (const TPoint& q : Points)
    if (p.empty() || !(p.back() == q)) p.push_back(q);
  if (p.size() > 1 && p.back() == p.front()) p.pop_back();
  std::vector<std::string> out;
  for (const TPoint& q : p) out.push_back(std::to_string(q.X) + "," + std::to_string(q.Y));
  return out;
}

std::vector<std::string> Outline(TIEBitmap& B, int32_t X, int32_t Y, bool MaxFilter = false) {
  // Preset to -1 so the check below proves the call always writes Count.
  int32_t count = -1;
  const std::vector<TPoint> points = MagicWandOutline(&B, X, Y, MaxFilter, 0, count);
  EXPECT_EQ(count, static_cast<int32_t>(points.size()));
  return Corners(points);
}

}  // namespace

TEST(ModelMagicWand, FillIsFourConnected) {
  // The two dark areas touch only at a corner.
  auto b = Picture({"##...", "##...", "..##.", "..##."});
  auto m = Mask(*b);
  MagicWandFill(b.get(), 0, 0, false, 0, m.get(), 255);
  // The lower dark block touches only at a diagonal, which 4-connectivity does not follow.
  EXPECT_EQ(Selected(*m), (std::vector<std::string>{"xx...", "xx...", ".....", "....."}));
  // The 2 x 2 block at the origin spans pixel corners 0 to 2 on both axes.
  EXPECT_EQ(Outline(*b, 1, 1), (std::vector<std::string>{"0,0", "2,0", "2,2", "0,2"}));
  // The dark diagonal splits the light area in two as well.
  auto m2 = Mask(*b);
  MagicWandFill(b.get(), 4, 0, false, 0, m2.get(), 7);
  EXPECT_EQ(Selected(*m2), (std::vector<std::string>{"..xxx", "..xxx", "....x", "....x"}));
  EXPECT_EQ(m2->GetPixel(4, 3), 7);
}

TEST(ModelMagicWand, FillMatchesAFloodOnRandomImages) {
  // A fixed seed makes failures repeatable; the assertion message names the round and the seed.
  std::mt19937 rng(1234);
  for (int round = 0; round < 60; ++round) {
    const int32_t w = 1 + int32_t(rng() % 23), h = 1 + int32_t(rng() % 17);
    TIEBitmap b;
    // Every third round reads its rows from a file-backed image.
    b.SetMemoryThreshold(round % 3 == 0 ? 0 : 2147483647);  // some in a file
    b.Allocate(w, h, TIEPixelFormat::ie8g);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) b.SetPixel8(x, y, uint8_t(rng() % 3 * 40));
    const int32_t sx = int32_t(rng() % uint32_t(w)), sy = int32_t(rng() % uint32_t(h));
    const int32_t tolerance = round % 2 ? 0 : 40;
    // Reference: breadth-first flood over 4-neighbours.
    const int32_t seed = b.GetPixel8(sx, sy);
    // Flattened as y * w + x, the same index the loop below checks.
    std::vector<char> want(size_t(w * h), 0);
    std::deque<std::pair<int32_t, int32_t>> queue{{sx, sy}};
    want[size_t(sy * w + sx)] = 1;
    while (!queue.empty()) {
      const auto [x, y] = queue.front();
      queue.pop_front();
      const int32_t n[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
      for (const auto& q : n) {
        if (q[0] < 0 || q[1] < 0 || q[0] >= w || q[1] >= h || want[size_t(q[1] * w + q[0])]) continue;
        if (std::abs(b.GetPixel8(q[0], q[1]) - seed) > tolerance) continue;
        want[size_t(q[1] * w + q[0])] = 1;
        queue.push_back({q[0], q[1]});
      }
    }
    TIEMask m;
    // A 1-bit mask; MaskValue 1 is the only set value it can hold.
    m.Allocate(w, h, 1);
    MagicWandFill(&b, sx, sy, false, tolerance, &m, 1);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        ASSERT_EQ(m.GetPixel(x, y) != 0, want[size_t(y * w + x)] != 0)
            << "round " << round << " at " << x << "," << y << " seed " << sx << "," << sy;
  }
}

TEST(ModelMagicWand, UniformImageIsSelectedWhole) {
  auto b = Picture({"....", "....", "...."}, TIEPixelFormat::ie8g);
  auto fill = Mask(*b);
  auto similar = Mask(*b);
  MagicWandFill(b.get(), 2, 1, false, 0, fill.get(), 255);
  SelectSimilarColors(b.get(), 2, 1, 0, similar.get(), 255);
  EXPECT_EQ(Selected(*fill), (std::vector<std::string>{"xxxx", "xxxx", "xxxx"}));
  EXPECT_EQ(Selected(*similar), Selected(*fill));
  // The whole 4 x 3 image, so the corners are its own.
  EXPECT_EQ(Outline(*b, 0, 0), (std::vector<std::string>{"0,0", "4,0", "4,3", "0,3"}));
}

TEST(ModelMagicWand, SimilarColoursAreFoundAnywhere) {
  auto b = Picture({"#..#", "....", "#..."});
  auto m = Mask(*b);
  // The seed (3, 0) is dark; the other two dark pixels are not connected to it, yet they are still
  // selected.
  SelectSimilarColors(b.get(), 3, 0, 0, m.get(), 255);
  EXPECT_EQ(Selected(*m), (std::vector<std::string>{"x..x", "....", "x..."}));
  // Tolerance: each channel within it.
  *b->PixelRGB(1, 1) = MakeTRGB(30, 25, 10);
  auto m2 = Mask(*b);
  SelectSimilarColors(b.get(), 3, 0, 10, m2.get(), 255);
  EXPECT_EQ(Selected(*m2), (std::vector<std::string>{"x..x", ".x..", "x..."}));
}

TEST(ModelMagicWand, MaxFilterGrowsByOnePixelWithinTheImage) {
  auto b = Picture({"#....", ".....", "..#..", "....."});
  auto corner = Mask(*b);
  // The corner pixel's 3 x 3 neighbourhood is clipped to 2 x 2 by the image edges.
  MagicWandFill(b.get(), 0, 0, true, 0, corner.get(), 255);
  EXPECT_EQ(Selected(*corner), (std::vector<std::string>{"xx...", "xx...", ".....", "....."}));
  auto middle = Mask(*b);
  MagicWandFill(b.get(), 2, 2, true, 0, middle.get(), 255);
  // Rows 1 to 3 and columns 1 to 3 all lie inside the 5 x 4 image, so nothing is clipped.
  EXPECT_EQ(Selected(*middle), (std::vector<std::string>{".....", ".xxx.", ".xxx.", ".xxx."}));
}

TEST(ModelMagicWand, SeedOutsideTheImageDoesNothing) {
  auto b = Picture({"...", "..."});
  // Past the right edge, past the bottom edge, and left of column 0.
  for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{{3, 0}, {0, 2}, {-1, 0}}) {
    auto m = Mask(*b);
    MagicWandFill(b.get(), x, y, false, 0, m.get(), 255);
    EXPECT_EQ(Selected(*m), (std::vector<std::string>{"...", "..."}));
    int32_t count = -1;
    EXPECT_TRUE(MagicWandOutline(b.get(), x, y, false, 0, count).empty());
    // Count is reset to 0 even though the call returns early.
    EXPECT_EQ(count, 0);
  }
}

TEST(ModelMagicWand, OutlinesRunClockwiseFromTheTopLeft) {
  // A single pixel: its four corners.
  auto one = Picture({"...", ".#.", "..."});
  // Corners run clockwise in y-down coordinates, starting at the top-left.
  EXPECT_EQ(Outline(*one, 1, 1), (std::vector<std::string>{"1,1", "2,1", "2,2", "1,2"}));
  // An L: six corners.
  auto l = Picture({"#..", "##.", "..."});
  EXPECT_EQ(Outline(*l, 0, 0), (std::vector<std::string>{"0,0", "1,0", "1,1", "2,1", "2,2", "0,2"}));
  // The mirrored L, away from the image's edges.
  auto j = Picture({"....", "...#", "..##", "...."});
  // The start corner is (3, 1), the top-left corner of the topmost pixel, not of the region's box
  // at (2, 1).
  EXPECT_EQ(Outline(*j, 3, 2), (std::vector<std::string>{"3,1", "4,1", "4,3", "2,3", "2,2", "3,2"}));
  // MaxFilter grows the pixel by one on every side.
  EXPECT_EQ(Outline(*one, 1, 1, true), (std::vector<std::string>{"0,0", "3,0", "3,3", "0,3"}));
}

// With MaxFilter the outline encloses exactly the pixels the fill selects,
// also where the grown region meets the image's edges.
TEST(ModelMagicWand, MaxFilterOutlineEnclosesTheGrownFill) {
  struct Case {
    std::vector<std::string> Rows;
    int32_t X, Y;
  } cases[] = {
      {{".....", "..#..", "....."}, 2, 1},
      {{"#....", ".....", "....."}, 0, 0},
      {{"......", ".#....", ".###..", "......"}, 1, 1},
      {{"....", "..##", "..##"}, 3, 2},
  };
  for (const Case& c : cases) {
    auto b = Picture(c.Rows);
    auto filled = Mask(*b);
    MagicWandFill(b.get(), c.X, c.Y, true, 0, filled.get(), 255);
    int32_t count = 0;
    const std::vector<TPoint> points = MagicWandOutline(b.get(), c.X, c.Y, true, 0, count);
    auto enclosed = Mask(*b);
    // Rasterises the returned corners into a fresh mask; equality with the fill shows the outline
    // runs along pixel corners around exactly the grown pixels.
    enclosed->FillPolygon(255, points.data(), count);
    EXPECT_EQ(Selected(*enclosed), Selected(*filled)) << c.Rows[0];
  }
}
