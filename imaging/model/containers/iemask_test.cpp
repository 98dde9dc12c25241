/*
 * Tests of TIEMask: the Full flag through whole sequences of calls, storage with bottom-up rows
 * and 1-bit padding, the bounding box, resizing, span and polygon fills, moving, copies of bitmaps
 * and alpha through the mask, the exchange with TIEBitmap, and the scaled zoom buffer. Picture
 * turns a mask into strings so that shapes compare as text, BoxOf reads the four box fields, and
 * Memory makes bitmaps that Allocate keeps in memory. Most tests run once for 1-bit and once for
 * 8-bit masks and expect the same pictures from both.
 */
#include "imaging/model/containers/iemask.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "imaging/model/pixels/iebitmap.h"
#include "platform/rtl/exceptions.h"

namespace {

using PF = TIEPixelFormat;

// The rows of a mask as text: '.' for 0, '#' for a set bit or 255, '+' for
// other values.
std::vector<std::string> Picture(const TIEMask& M) {
  // Rows are taken through GetPixel, so string 0 is row y = 0 whatever order the rows have in
  // storage.
  std::vector<std::string> rows;
  for (int32_t y = 0; y < M.Height(); ++y) {
    std::string row;
    for (int32_t x = 0; x < M.Width(); ++x) {
      const uint8_t v = M.GetPixel(x, y);
      // GetPixel returns 1 for a set bit on a 1-bit mask, so a test on 255 alone would print '+'
      // there.
      row += v == 0 ? '.' : (M.BitsPerPixel() == 1 || v == 255 ? '#' : '+');
    }
    rows.push_back(row);
  }
  return rows;
}

struct TBox {
  int32_t X1, Y1, X2, Y2;
  // The defaulted comparison checks all four fields, and operator<< below prints a box as
  // (x1,y1)-(x2,y2) when an EXPECT_EQ fails.
  friend bool operator==(const TBox&, const TBox&) = default;
};
std::ostream& operator<<(std::ostream& os, const TBox& b) {
  return os << "(" << b.X1 << "," << b.Y1 << ")-(" << b.X2 << "," << b.Y2 << ")";
}
TBox BoxOf(const TIEMask& M) { return TBox{M.X1(), M.Y1(), M.X2(), M.Y2()}; }
// What an allocated mask with nothing in it reports: X1 and Y1 hold TIEMask::EmptyBox, X2 and Y2
// hold 0.
const TBox kEmptyBox{TIEMask::EmptyBox, TIEMask::EmptyBox, 0, 0};

// A memory bitmap that stays in memory.
void Memory(TIEBitmap& B, int32_t W, int32_t H, PF Format) {
  // The largest int32 threshold keeps the bitmap in memory; the exchange test sets 0 instead and
  // expects ieFile.
  B.SetMemoryThreshold(2147483647);
  B.SetLocation(TIELocation::ieMemory);
  B.Allocate(W, H, Format);
}

std::vector<uint8_t> Row8(TIEBitmap& B, int32_t Y) {
  std::vector<uint8_t> v;
  // Reads through GetPixel8, so it serves for ie8g bitmaps and for alpha channels alike.
  for (int32_t x = 0; x < B.Width(); ++x) v.push_back(B.GetPixel8(x, Y));
  return v;
}

}  // namespace

// ---- Full ----------------------------------------------------------------------------

// The Full flag of bitmaps and masks through the sequences that set and clear
// it. Only CheckFull and Allocate lower it on a 1-bit mask.
TEST(ModelFullFlags, Sequences) {
  // The steps run in order and share these three objects, so each expectation depends on every
  // step before it; reordering the table changes the results.
  TIEBitmap bitmap;
  TIEMask mask8, mask1;
  struct Step {
    const char* what;
    std::function<void()> run;
    std::function<bool()> full;
    bool expected;
  };
  auto bmp = [&] { return bitmap.Full(); };
  auto m8 = [&] { return mask8.Full(); };
  auto m1 = [&] { return mask1.Full(); };
  // An 8-bit mask is Full only after Fill(255) or a CheckFull that finds every pixel at 255, and
  // SetPixel 255 never raises the flag again. On a 1-bit mask Fill sets Full for any value, 0
  // included, and Empty goes through Fill(0), so those steps expect true until CheckFull looks at
  // the pixels.
  const Step steps[] = {
      {"ie8g Allocate", [&] { Memory(bitmap, 3, 2, PF::ie8g); }, bmp, false},
      {"ie8g Fill(255)", [&] { bitmap.Fill(255); }, bmp, true},
      {"ie8g SetPixel8 100", [&] { bitmap.SetPixel8(0, 0, 100); }, bmp, false},
      {"ie8g SetPixel8 255 does not set it", [&] { bitmap.SetPixel8(0, 0, 255); }, bmp, false},
      {"ie8g SyncFull", [&] { bitmap.SyncFull(); }, bmp, true},
      {"ie8g FillRect below the maximum leaves it", [&] { bitmap.FillRect(0, 0, 0, 0, 3); }, bmp, true},
      {"ie8g SyncFull again", [&] { bitmap.SyncFull(); }, bmp, false},

      {"8-bit mask Allocate", [&] { mask8.Allocate(4, 3, 8); }, m8, false},
      {"8-bit mask Fill(255)", [&] { mask8.Fill(255); }, m8, true},
      {"8-bit mask SetPixel 255", [&] { mask8.SetPixel(1, 1, 255); }, m8, true},
      {"8-bit mask SetPixel 100", [&] { mask8.SetPixel(1, 1, 100); }, m8, false},
      {"8-bit mask SetPixel 255 does not set it", [&] { mask8.SetPixel(1, 1, 255); }, m8, false},
      {"8-bit mask CheckFull", [&] { mask8.CheckFull(); }, m8, true},
      {"8-bit mask FillSpan 254", [&] { mask8.FillSpan(254, 0, 2, 1); }, m8, false},
      {"8-bit mask Fill(7)", [&] { mask8.Fill(7); }, m8, false},

      {"1-bit mask Allocate", [&] { mask1.Allocate(10, 3, 1); }, m1, false},
      {"1-bit mask Fill(0)", [&] { mask1.Fill(0); }, m1, true},
      {"1-bit mask CheckFull", [&] { mask1.CheckFull(); }, m1, false},
      {"1-bit mask Fill(255)", [&] { mask1.Fill(255); }, m1, true},
      {"1-bit mask SetPixel 0 leaves it", [&] { mask1.SetPixel(9, 2, 0); }, m1, true},
      {"1-bit mask FillSpan 0 leaves it", [&] { mask1.FillSpan(0, 0, 0, 3); }, m1, true},
      {"1-bit mask CheckFull", [&] { mask1.CheckFull(); }, m1, false},
      {"1-bit mask Empty", [&] { mask1.Empty(); }, m1, true},
      {"1-bit mask Allocate again", [&] { mask1.Allocate(10, 3, 1); }, m1, false},
  };
  // Each step runs its action first and only then reads the flag, naming the step in any failure.
  for (const Step& s : steps) {
    s.run();
    EXPECT_EQ(s.full(), s.expected) << s.what;
  }
}

// ---- Storage and pixels -----------------------------------------------------------------

TEST(ModelMask, ShapeRowsAndBox) {
  TIEMask m;
  EXPECT_EQ(m.Width(), 0);
  EXPECT_TRUE(m.IsEmpty());
  EXPECT_FALSE(m.Full());
  m.Allocate(100, 50, 8);
  EXPECT_TRUE(m.IsEmpty());
  EXPECT_EQ(BoxOf(m), kEmptyBox);
  // A row is width times depth rounded up to 32 bits: 100 bytes for 100 8-bit pixels, and 33 1-bit
  // pixels need 5 bytes, rounded up to 8.
  EXPECT_EQ(m.RowLen(), 100);
  EXPECT_EQ(m.GetPixel(10, 10), 0);
  // Rows are stored bottom-up: row 0 of 50 starts at the last row of the block, 100 * 49 bytes in,
  // and row 49 at the start.
  EXPECT_EQ(m.ScanLine(0), m.Bits() + 100 * 49);  // bottom-up
  EXPECT_EQ(m.ScanLine(49), m.Bits());
  m.Allocate(33, 2, 1);
  EXPECT_EQ(m.RowLen(), 8);

  m.Allocate(20, 10, 8);
  m.SetPixel(5, 7, 255);
  EXPECT_EQ(BoxOf(m), (TBox{5, 7, 5, 7}));
  EXPECT_TRUE(m.IsPointInside(5, 7));
  m.SetPixel(5, 7, 0);
  EXPECT_EQ(m.GetPixel(5, 7), 0);
  EXPECT_EQ(BoxOf(m), (TBox{5, 7, 5, 7}));  // clearing does not shrink the box
  // Pixels outside 20 x 10 are neither written nor read, and the box stays as it was.
  m.SetPixel(-1, 3, 255);
  m.SetPixel(20, 3, 255);
  m.SetPixel(3, 10, 255);
  EXPECT_EQ(BoxOf(m), (TBox{5, 7, 5, 7}));
  EXPECT_EQ(m.GetPixel(-1, 3), 0);
  EXPECT_EQ(m.GetPixel(3, 10), 0);
  // Any non-zero value widens the box, 1 included.
  m.SetPixel(2, 9, 40);
  m.SetPixel(12, 1, 1);
  EXPECT_EQ(BoxOf(m), (TBox{2, 1, 12, 9}));
  EXPECT_EQ(m.GetPixel(2, 9), 40);

  // Allocate frees the old storage before it checks the depth, so a rejected depth of 4 leaves an
  // unallocated mask of width 0.
  EXPECT_THROW(m.Allocate(4, 4, 4), Exception);
  EXPECT_EQ(m.Width(), 0);
  // 70,000 x 70,000 bytes is more than kMaxMaskBytes allows.
  EXPECT_THROW(m.Allocate(70000, 70000, 8), Exception);

  m.Allocate(3, 3, 8);
  m.SetPixel(1, 1, 9);
  m.FreeBits();
  EXPECT_EQ(m.Width(), 0);
  EXPECT_EQ(m.Height(), 0);
  EXPECT_EQ(m.Bits(), nullptr);
  EXPECT_TRUE(m.IsEmpty());
}

TEST(ModelMask, OneBitPixelsAndPadding) {
  TIEMask m;
  m.Allocate(10, 2, 1);
  m.SetPixel(0, 0, 1);
  // Pixels are stored high bit first: pixel 0 is 0x80 of byte 0 and pixel 9 is 0x40 of byte 1; a
  // non-zero value such as 200 just sets the bit.
  m.SetPixel(9, 1, 200);
  EXPECT_EQ(m.ScanLine(0)[0], 0x80);
  EXPECT_EQ(m.ScanLine(1)[1], 0x40);
  EXPECT_EQ(m.GetPixel(9, 1), 1);
  m.SetPixel(9, 1, 0);
  EXPECT_EQ(m.ScanLine(1)[1], 0x00);

  // Fill sets the padding bits too; they count for neither the box nor Full.
  m.Fill(255);
  // Clearing all 10 pixels of each row leaves only the padding bits set, which SyncBoundingBox and
  // CheckFull both mask off.
  for (int32_t y = 0; y < 2; ++y) m.FillSpan(0, 0, y, 9);
  m.SyncBoundingBox();
  EXPECT_TRUE(m.IsEmpty());
  m.CheckFull();
  EXPECT_FALSE(m.Full());
  for (int32_t y = 0; y < 2; ++y) {
    m.ScanLine(y)[0] = 0xFF;
    m.ScanLine(y)[1] = 0xC0;  // exactly the 10 pixels
  }
  // Byte 1 is now 0xC0 while bytes 2 and 3 of each row still hold the 0xFF padding from Fill, and
  // CheckFull compares only the pixel bits.
  m.CheckFull();
  EXPECT_TRUE(m.Full());
  m.SyncBoundingBox();
  EXPECT_EQ(BoxOf(m), (TBox{0, 0, 9, 1}));
}

TEST(ModelMask, SyncBoundingBoxFindsTheContent) {
  for (int32_t bpp : {1, 8}) {
    SCOPED_TRACE(testing::Message() << bpp << " bits");
    TIEMask m;
    // A width of 23 leaves a partly used last byte on 1-bit masks.
    m.Allocate(23, 9, bpp);
    m.SetPixel(17, 2, 255);
    m.SetPixel(4, 6, 3);
    // Pixel 22 widens the box and is then cleared; SyncBoundingBox recomputes the box from the
    // pixels alone and ends it at column 17.
    m.SetPixel(22, 6, 255);
    m.SetPixel(22, 6, 0);
    m.SyncBoundingBox();
    EXPECT_EQ(BoxOf(m), (TBox{4, 2, 17, 6}));
    m.Empty();
    EXPECT_EQ(BoxOf(m), kEmptyBox);
    m.SyncBoundingBox();
    EXPECT_EQ(BoxOf(m), kEmptyBox);
  }
}

TEST(ModelMask, ResizeKeepsTheTopLeftAndClipsTheBox) {
  for (int32_t bpp : {1, 8}) {
    SCOPED_TRACE(testing::Message() << bpp << " bits");
    TIEMask m;
    m.Allocate(6, 4, bpp);
    // Fill also sets the padding bits or bytes of each row; the resize below must not carry them
    // into the new columns.
    m.Fill(255);  // padding included
    m.SetBoundingBox(0, 0, 5, 3);
    m.FillSpan(0, 0, 1, 1);
    // Shrinking keeps the top-left 4 x 3 and clips the box from (0,0)-(5,3) to (0,0)-(3,2).
    m.Resize(4, 3);
    EXPECT_EQ(BoxOf(m), (TBox{0, 0, 3, 2}));
    // Growing copies only the kept pixel bits of each row, so the new columns 4..8 and rows 3..4
    // start at 0.
    m.Resize(9, 5);
    EXPECT_EQ(Picture(m), (std::vector<std::string>{"####.....", "..##.....", "####.....", ".........", "........."}));
    EXPECT_EQ(BoxOf(m), (TBox{0, 0, 3, 2}));
    // The box now starts at column 5, which a width of 5 no longer has, so the box is emptied.
    m.SetBoundingBox(5, 1, 8, 4);
    m.Resize(5, 5);
    EXPECT_TRUE(m.IsEmpty());  // nothing of the box is left
  }
}

// ---- FillSpan and FillPolygon ----------------------------------------------------------------

TEST(ModelMaskPolygon, FillSpanClampsColumnsAndSkipsRowsOutside) {
  for (int32_t bpp : {1, 8}) {
    SCOPED_TRACE(testing::Message() << bpp << " bits");
    TIEMask m;
    m.Allocate(12, 3, bpp);
    // Columns -4..3 are clamped to 0..3 and the count of 4 written pixels is returned; 9..40
    // becomes 9..11, giving 3.
    EXPECT_EQ(m.FillSpan(255, -4, 1, 3), 4);
    EXPECT_EQ(m.FillSpan(255, 9, 2, 40), 3);
    EXPECT_EQ(m.FillSpan(255, 0, -1, 11), 0);  // not moved into row 0
    EXPECT_EQ(m.FillSpan(255, 0, 3, 11), 0);   // nor into row 2
    // A span whose end lies before its start writes nothing and returns 0.
    EXPECT_EQ(m.FillSpan(255, 7, 0, 6), 0);
    EXPECT_EQ(Picture(m), (std::vector<std::string>{"............", "####........", ".........###"}));
    EXPECT_TRUE(m.IsEmpty());  // spans leave the box alone
    // Value 0 clears, on 1-bit masks too.
    EXPECT_EQ(m.FillSpan(0, 1, 1, 2), 2);
    // Value 1 is stored as 1 on an 8-bit mask and as a set bit on a 1-bit mask, and both read back
    // as 1.
    EXPECT_EQ(m.FillSpan(1, 5, 0, 5), 1);
    EXPECT_EQ(Picture(m)[1], "#..#........");
    EXPECT_EQ(m.GetPixel(5, 0), 1);
  }
}

TEST(ModelMaskPolygon, Shapes) {
  struct Case {
    const char* what;
    std::vector<TPoint> points;
    std::vector<std::string> picture;
    TBox box;
  };
  const int32_t S = IEPolygonSeparator;
  // A polygon covers columns from its left edge to one before its right edge and rows from its top
  // to one before its bottom, so the 0..10 square fills 0..9 both ways. The separator is
  // recognised by its X alone. In the bow tie the crossing edges are re-sorted each row; at rows 0
  // and 8 each pair meets at one x and draws nothing, yet the box comes from the vertex bounds and
  // still spans rows 0..7.
  const Case cases[] = {
      {"square",
       {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
       {"##########..", "##########..", "##########..", "##########..", "##########..", "##########..", "##########..",
        "##########..", "##########..", "##########..", "............", "............"},
       {0, 0, 9, 9}},
      {"two polygons",
       {{1, 1}, {4, 1}, {4, 3}, {1, 3}, {S, 0}, {6, 6}, {11, 6}, {6, 11}},
       {"............", ".###........", ".###........", "............", "............", "............", "......#####.",
        "......####..", "......###...", "......##....", "......#.....", "............"},
       {1, 1, 10, 10}},
      {"overlapping squares traced in one polygon (even-odd)",
       {{0, 0}, {6, 0}, {6, 6}, {0, 6}, {0, 0}, {3, 3}, {9, 3}, {9, 9}, {3, 9}, {3, 3}},
       {"######......", "######......", "######......", "###...###...", "###...###...", "###...###...", "...######...",
        "...######...", "...######...", "............", "............", "............"},
       {0, 0, 8, 8}},
      {"bow tie",
       {{0, 0}, {8, 8}, {8, 0}, {0, 8}},
       {"............", "#......#....", "##....##....", "###..###....", "########....", "###..###....", "##....##....",
        "#......#....", "............", "............", "............", "............"},
       {0, 0, 7, 7}},
      {"reaching above and below",
       {{2, -5}, {5, -5}, {5, 30}, {2, 30}},
       std::vector<std::string>(12, "..###......."),
       {2, 0, 4, 11}},
      {"wholly above", {{2, -9}, {5, -9}, {5, -1}, {2, -1}}, std::vector<std::string>(12, "............"), kEmptyBox},
      {"wholly below", {{2, 12}, {5, 12}, {5, 20}, {2, 20}}, std::vector<std::string>(12, "............"), kEmptyBox},
      {"degenerate", {{3, 3}, {7, 3}}, std::vector<std::string>(12, "............"), kEmptyBox},
  };
  // Each case is checked on a new 12 x 12 mask, 1-bit and 8-bit.
  for (int32_t bpp : {1, 8}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << ", " << bpp << " bits");
      TIEMask m;
      m.Allocate(12, 12, bpp);
      m.FillPolygon(255, c.points.data(), int32_t(c.points.size()));
      EXPECT_EQ(Picture(m), c.picture);
      EXPECT_EQ(BoxOf(m), c.box);
      // None of the shapes covers every pixel, and FillPolygon ends in CheckFull.
      EXPECT_FALSE(m.Full());
    }
  }
}

TEST(ModelMaskPolygon, ValueZeroDeselectsAndAFullFillIsFull) {
  TIEMask m;
  m.Allocate(6, 4, 1);
  const TPoint all[] = {{-2, -2}, {20, -2}, {20, 20}, {-2, 20}};
  // A polygon larger than the mask fills every pixel, so the final CheckFull sets Full, and the
  // box is clamped to the mask.
  m.FillPolygon(1, all, 4);
  EXPECT_TRUE(m.Full());
  EXPECT_EQ(BoxOf(m), (TBox{0, 0, 5, 3}));
  const TPoint hole[] = {{1, 1}, {3, 1}, {3, 3}, {1, 3}};
  // Value 0 clears rows 1..2 of columns 1..2 and leaves the box as it was, since only non-zero
  // values grow it.
  m.FillPolygon(0, hole, 4);
  EXPECT_FALSE(m.Full());
  EXPECT_EQ(Picture(m), (std::vector<std::string>{"######", "#..###", "#..###", "######"}));
  EXPECT_EQ(BoxOf(m), (TBox{0, 0, 5, 3}));
  // A polygon that writes nothing keeps the selection's box.
  const TPoint line[] = {{0, 2}, {5, 2}};
  // Both edges of a two-point horizontal line are skipped, nothing is written and the earlier box
  // comes back.
  m.FillPolygon(255, line, 2);
  EXPECT_EQ(BoxOf(m), (TBox{0, 0, 5, 3}));
}

// Rows far above the mask are not stepped through one by one; jumping over
// them must give the edges the positions stepping would.
TEST(ModelMaskPolygon, EdgesStartingFarAboveLandAsIfStepped) {
  // The edges start about 3000 rows above near's first row, where the fill jumps with EdgeAtRow;
  // tall holds the same shape moved down 3001 rows, so every row there lies inside the mask and is
  // stepped one by one.
  const std::vector<TPoint> shape = {{-7, -3000}, {40, -1500}, {3, 25}, {31, -2999}, {17, 19}, {-3, 12}};
  constexpr int32_t shift = 3001;
  TIEMask near, tall;
  near.Allocate(40, 30, 8);
  tall.Allocate(40, 30 + shift, 8);
  near.FillPolygon(255, shape.data(), int32_t(shape.size()));
  std::vector<TPoint> moved = shape;
  for (TPoint& p : moved) p.Y += shift;
  tall.FillPolygon(255, moved.data(), int32_t(moved.size()));
  int32_t differ = 0, set = 0;
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      differ += near.GetPixel(x, y) != tall.GetPixel(x, y + shift);
      set += near.GetPixel(x, y) != 0;
    }
  EXPECT_EQ(differ, 0);
  // Guards against a trivially equal result: the shape must actually cover part of the mask.
  EXPECT_GT(set, 100);

  // Coordinates at the ends of 32 bits finish at once and fill what they cover.
  const TPoint huge[] = {
      {-2000000000, -2000000000}, {2000000000, -2000000000}, {2000000000, 2000000000}, {-2000000000, 2000000000}};
  near.Empty();
  // The fill starts at row -2,000,000,000, jumps straight to row -1 and stops after the mask's 30
  // rows, so the loop stays short.
  near.FillPolygon(255, huge, 4);
  EXPECT_TRUE(near.Full());
  EXPECT_EQ(BoxOf(near), (TBox{0, 0, 39, 29}));

  // A long edge whose error term needs more than 64 bits: x = 9 + y here.
  const TPoint slanted[] = {{-2000000000 + 10, -2000000000}, {2000000000 + 9, 2000000000}, {-2000000000, 2000000000}};
  near.Empty();
  // The left edge stays near x = -2,000,000,000 here, and each span ends one before the right
  // edge's x, so row y holds columns 0..8 + y.
  near.FillPolygon(255, slanted, 3);
  for (int32_t y = 0; y < 30; ++y) {
    std::string expected(40, '.');
    for (int32_t x = 0; x <= 8 + y; ++x) expected[size_t(x)] = '#';
    EXPECT_EQ(Picture(near)[size_t(y)], expected) << "row " << y;
  }
}

// ---- Translate ------------------------------------------------------------------------------

TEST(ModelMask, TranslateLimitsOrCuts) {
  for (int32_t bpp : {1, 8}) {
    SCOPED_TRACE(testing::Message() << bpp << " bits");
    // The pixel set and cleared at (11, 0) leaves the box at (2,0)-(11,2) while the pixels end at
    // column 8, so the limits come from the box, not the pixels.
    auto make = [bpp](TIEMask& m) {
      m.Allocate(12, 4, bpp);
      for (int32_t x = 2; x <= 8; ++x) m.SetPixel(x, 1, 255);
      m.SetPixel(2, 2, 255);
      m.SetPixel(11, 0, 255);  // widens the box to the right edge
      m.SetPixel(11, 0, 0);
    };
    TIEMask m;
    make(m);
    ASSERT_EQ(BoxOf(m), (TBox{2, 0, 11, 2}));
    int32_t dx = -5, dy = 0;
    // Without cutting, the move is cut short so the box stays inside: dx -5 becomes -x1 = -2 and
    // is written back through dx.
    m.Translate(dx, dy, false);
    EXPECT_EQ(dx, -2);
    EXPECT_EQ(dy, 0);
    EXPECT_EQ(Picture(m), (std::vector<std::string>{"............", "#######.....", "#...........", "............"}));
    EXPECT_EQ(BoxOf(m), (TBox{0, 0, 9, 2}));

    make(m);
    dx = -5;
    dy = 1;
    // With cutting, dx and dy stay as given and the box shrinks to what stays inside: x1 becomes
    // 5, so columns 5..8 of row 1 land at 0..3 of row 2, (2, 2) is dropped and the box becomes
    // (0,1)-(6,3).
    m.Translate(dx, dy, true);
    EXPECT_EQ(dx, -5);
    EXPECT_EQ(dy, 1);
    // Columns 2..4 left the mask; the rest moved left 5 and down 1.
    EXPECT_EQ(Picture(m), (std::vector<std::string>{"............", "............", "####........", "............"}));
    EXPECT_EQ(BoxOf(m), (TBox{0, 1, 6, 3}));

    make(m);
    dx = 0;
    dy = 9;
    // dy 9 is limited to height - 1 - y2 = 4 - 1 - 2 = 1.
    m.Translate(dx, dy, false);
    EXPECT_EQ(dy, 1);
    EXPECT_EQ(Picture(m)[2], "..#######...");

    // A move of nothing changes nothing.
    make(m);
    dx = dy = 0;
    m.Translate(dx, dy, true);
    EXPECT_EQ(Picture(m)[1], "..#######...");
  }
}

// A cut move that leaves nothing selected leaves an empty box: moved wholly
// out on any side, or with the kept part of the box holding no pixel.
TEST(ModelMask, TranslateCuttingEverythingEmptiesTheBox) {
  struct Case {
    const char* What;
    int32_t Dx, Dy;
    std::vector<TPoint> Set;
  } cases[] = {
      {"out right", 20, 0, {{2, 1}, {5, 3}}},          {"out left", -6, 0, {{2, 1}, {5, 3}}},
      {"out below", 0, 4, {{2, 1}, {5, 3}}},           {"out above", 3, -4, {{2, 1}, {5, 3}}},
      {"kept corner empty", -3, -3, {{0, 3}, {5, 0}}},
  };
  for (int32_t bpp : {1, 8})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.What << ", " << bpp << " bits");
      TIEMask m;
      m.Allocate(10, 4, bpp);
      // In the last case the box is (0,0)-(5,3); the move -3, -3 keeps only columns 3..5 of row 3,
      // which hold no pixel, so nothing is copied and the box is emptied although it was not moved
      // wholly out.
      for (const TPoint& p : c.Set) m.SetPixel(p.X, p.Y, 255);
      int32_t dx = c.Dx, dy = c.Dy;
      m.Translate(dx, dy, true);
      EXPECT_EQ(Picture(m), (std::vector<std::string>(4, "..........")));
      EXPECT_TRUE(m.IsEmpty());
      EXPECT_EQ(BoxOf(m), kEmptyBox);
    }
}

TEST(ModelMask, TranslateOfAFullMaskClearsFull) {
  TIEMask m;
  m.Allocate(4, 4, 8);
  const TPoint all[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  // Covers all 16 pixels, so the CheckFull at the end of FillPolygon sets Full.
  m.FillPolygon(255, all, 4);
  ASSERT_TRUE(m.Full());
  int32_t dx = 1, dy = 0;
  // Column 0 is cleared by the move, and Translate lowers Full whenever it moves pixels.
  m.Translate(dx, dy, true);
  EXPECT_FALSE(m.Full());
  EXPECT_EQ(Picture(m)[0], ".###");
}

// ---- Copies through the mask -------------------------------------------------------------------

TEST(ModelMaskCopy, EightBitMaskBlendsRoundingOver255) {
  TIEMask m;
  m.Allocate(5, 1, 8);
  const uint8_t values[] = {0, 128, 128, 255, 1};
  for (int32_t x = 0; x < 5; ++x) m.SetPixel(x, 0, values[x]);
  // The box is set outright so that CopyBitmap, which walks only the box, covers all five columns.
  m.SetBoundingBox(0, 0, 4, 0);

  TIEBitmap src, dst;
  Memory(src, 5, 1, PF::ie8g);
  Memory(dst, 5, 1, PF::ie8g);
  const uint8_t s[] = {200, 200, 100, 37, 227};
  const uint8_t d[] = {100, 100, 200, 90, 100};
  for (int32_t x = 0; x < 5; ++x) {
    src.SetPixel8(x, 0, s[x]);
    dst.SetPixel8(x, 0, d[x]);
  }
  // Each result is d + round((s - d) * m / 255): column 1 is 100 + round(100 * 128 / 255) = 150,
  // column 2 is 200 - 50 = 150, column 4 is 100 + round(127 / 255) = 100, mask 255 gives the
  // source and mask 0 the destination.
  m.CopyBitmap(&dst, &src, false, false, false);
  EXPECT_EQ(Row8(dst, 0), (std::vector<uint8_t>{100, 150, 150, 37, 100}));
  EXPECT_FALSE(dst.HasAlphaChannel());

  TIEBitmap rgbS, rgbD;
  Memory(rgbS, 5, 1, PF::ie24RGB);
  Memory(rgbD, 5, 1, PF::ie24RGB);
  rgbS.Fill(double(RGB(200, 100, 255)));
  rgbD.Fill(double(RGB(100, 200, 0)));
  // Each channel blends on its own: at column 1 red 100 + 50 = 150, green 200 - 50 = 150 and blue
  // 0 + round(255 * 128 / 255) = 128.
  m.CopyBitmap(&rgbD, &rgbS, false, false, false);
  EXPECT_EQ(*rgbD.PixelRGB(0, 0), MakeTRGB(100, 200, 0));
  EXPECT_EQ(*rgbD.PixelRGB(1, 0), MakeTRGB(150, 150, 128));
  EXPECT_EQ(*rgbD.PixelRGB(3, 0), MakeTRGB(200, 100, 255));
}

TEST(ModelMaskCopy, OneBitMaskReplacesSelectedPixels) {
  TIEMask m;
  m.Allocate(6, 2, 1);
  const TPoint rect[] = {{1, 0}, {4, 0}, {4, 2}, {1, 2}};
  // Selects columns 1..3 of both rows; (2, 1) is then cleared.
  m.FillPolygon(1, rect, 4);
  m.SetPixel(2, 1, 0);

  // Formats that a mask value cannot blend are still copied whole, pixel by pixel, under a 1-bit
  // mask, and ie1g bit by bit.
  for (PF format : {PF::ie8g, PF::ie16g, PF::ie24RGB, PF::ie32f, PF::ieCMYK, PF::ieRGB48, PF::ie1g}) {
    SCOPED_TRACE(testing::Message() << "format " << int(format));
    TIEBitmap src, dst;
    Memory(src, 6, 2, format);
    Memory(dst, 6, 2, format);
    src.Fill(65535);  // non-zero, and not black, in every format
    m.CopyBitmap(&dst, &src, false, false, false);
    std::string got;
    for (int32_t y = 0; y < 2; ++y) {
      for (int32_t x = 0; x < 6; ++x) {
        TRGB c;
        dst.GetPixelAsRGB(x, y, c);
        got += c == TRGB{} ? '.' : '#';
      }
      got += '|';
    }
    EXPECT_EQ(got, ".###..|.#.#..|");
  }
  // Different formats copy nothing.
  TIEBitmap gray, rgb;
  Memory(gray, 6, 2, PF::ie8g);
  Memory(rgb, 6, 2, PF::ie24RGB);
  gray.Fill(9);
  // The formats differ, so CopyBitmap returns before the alpha copy as well, and rgb gets no alpha
  // channel.
  m.CopyBitmap(&rgb, &gray, false, false, true);
  EXPECT_EQ(*rgb.PixelRGB(1, 0), MakeTRGB(0, 0, 0));
  EXPECT_FALSE(rgb.HasAlphaChannel());
}

TEST(ModelMaskCopy, CroppedBitmapsHoldTheBox) {
  TIEMask m;
  m.Allocate(10, 10, 8);
  m.FillSpan(255, 3, 4, 5);
  m.FillSpan(255, 3, 5, 5);
  m.SetBoundingBox(3, 4, 5, 5);

  TIEBitmap whole, crop;
  Memory(whole, 10, 10, PF::ie8g);
  Memory(crop, 3, 2, PF::ie8g);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) crop.SetPixel8(x, y, uint8_t(10 * y + x + 1));
  // The source is cropped to the box (3,4)-(5,5), so mask (x, y) reads crop (x - 3, y - 4): whole
  // (3, 4) gets 1 and (5, 5) gets 13, and column 2 outside the box is not touched.
  m.CopyBitmap(&whole, &crop, false, true, false);
  EXPECT_EQ(whole.GetPixel8(3, 4), 1);
  EXPECT_EQ(whole.GetPixel8(5, 5), 13);
  EXPECT_EQ(whole.GetPixel8(2, 4), 0);

  TIEBitmap back;
  Memory(back, 3, 2, PF::ie8g);
  whole.SetPixel8(4, 5, 99);
  // Now the destination is cropped: back (1, 1) is whole (4, 5), the 99 just set.
  m.CopyBitmap(&back, &whole, true, false, false);
  EXPECT_EQ(Row8(back, 1), (std::vector<uint8_t>{11, 99, 13}));
}

TEST(ModelMaskCopy, CopyAlphaTakesTheSmallerValue) {
  TIEMask m8, m1;
  m8.Allocate(4, 1, 8);
  m8.SetPixel(1, 0, 100);
  m8.SetPixel(2, 0, 255);
  m8.SetPixel(3, 0, 255);
  m8.SetBoundingBox(0, 0, 3, 0);
  m1.Allocate(4, 1, 1);
  m1.SetPixel(1, 0, 1);
  m1.SetPixel(3, 0, 1);
  m1.SetBoundingBox(0, 0, 3, 0);

  TIEBitmap src, dst, plain;
  Memory(src, 4, 1, PF::ie24RGB);
  Memory(dst, 4, 1, PF::ie24RGB);
  Memory(plain, 4, 1, PF::ie24RGB);
  const uint8_t a[] = {50, 200, 30, 255};
  for (int32_t x = 0; x < 4; ++x) src.SetAlpha(x, 0, a[x]);

  // Each alpha becomes 0 where the mask is 0 and otherwise the smaller of source alpha and mask
  // value: {50, 200, 30, 255} under {0, 100, 255, 255} gives {0, 100, 30, 255}.
  m8.CopyAlpha(&dst, &src, false, false);
  EXPECT_EQ(Row8(*dst.AlphaChannel(), 0), (std::vector<uint8_t>{0, 100, 30, 255}));
  // CopyAlpha lowers the destination alpha's Full flag whatever it writes.
  EXPECT_FALSE(dst.AlphaChannel()->Full());
  // plain has no alpha channel, so every source alpha counts as 255, and it is checked with
  // HasAlphaChannel first so that none is created.
  m8.CopyAlpha(&dst, &plain, false, false);  // no source alpha: 255
  EXPECT_EQ(Row8(*dst.AlphaChannel(), 0), (std::vector<uint8_t>{0, 100, 255, 255}));
  EXPECT_FALSE(plain.HasAlphaChannel());
  // A set bit counts as 255: the mask {0, 1, 0, 1} passes source alphas 200 and 255 and zeroes the
  // rest.
  m1.CopyAlpha(&dst, &src, false, false);
  EXPECT_EQ(Row8(*dst.AlphaChannel(), 0), (std::vector<uint8_t>{0, 200, 0, 255}));

  // Through CopyBitmap.
  TIEBitmap dst2;
  Memory(dst2, 4, 1, PF::ie24RGB);
  m1.CopyBitmap(&dst2, &src, false, false, true);
  EXPECT_EQ(Row8(*dst2.AlphaChannel(), 0), (std::vector<uint8_t>{0, 200, 0, 255}));
}

// ---- Exchange with bitmaps ------------------------------------------------------------------------

TEST(ModelMaskExchange, CopyFromMaskAndBack) {
  TIEBitmap b;
  Memory(b, 3, 3, PF::ie8g);
  // With no mask the bitmap is filled with 255, which also sets Full.
  b.CopyFromMask(nullptr);
  EXPECT_EQ(Row8(b, 2), (std::vector<uint8_t>{255, 255, 255}));
  EXPECT_TRUE(b.Full());

  for (int32_t bpp : {1, 8}) {
    SCOPED_TRACE(testing::Message() << bpp << " bits");
    for (bool inFile : {false, true}) {
      TIEMask m;
      m.Allocate(13, 3, bpp);
      m.SetPixel(0, 0, 255);
      m.SetPixel(12, 2, 255);
      m.SetPixel(5, 1, 255);
      // The mask is not really full; CopyFromMask copies the flag as it is, without checking the
      // pixels.
      m.SetFull(true);  // passed on as it is
      TIEBitmap image;
      TIEBitmap* alpha = image.AlphaChannel();
      // A threshold of 0 makes the alpha channel's allocation go to file storage, which the
      // Location check below expects.
      alpha->SetMemoryThreshold(inFile ? 0 : 2147483647);
      alpha->CopyFromMask(&m);
      ASSERT_EQ(alpha->PixelFormat(), bpp == 1 ? PF::ie1g : PF::ie8g);
      EXPECT_EQ(alpha->Location(), inFile ? TIELocation::ieFile : TIELocation::ieMemory);
      EXPECT_TRUE(alpha->IsAlphaChannel());
      EXPECT_TRUE(alpha->Full());
      for (int32_t y = 0; y < 3; ++y) {
        std::string row;
        for (int32_t x = 0; x < 13; ++x) {
          TRGB c;
          alpha->GetPixelAsRGB(x, y, c);
          row += c.r ? '#' : '.';
        }
        EXPECT_EQ(row, Picture(m)[size_t(y)]);
      }

      TIEMask back;
      // Lowered first so the check below shows that CopyToMask passes on the bitmap's flag.
      alpha->SetFull(false);
      alpha->CopyToMask(&back);
      EXPECT_EQ(back.BitsPerPixel(), bpp);
      EXPECT_EQ(Picture(back), Picture(m));
      EXPECT_FALSE(back.Full());
      // The box follows the pixels (0,0), (5,1) and (12,2) through SyncBoundingBox.
      EXPECT_EQ(BoxOf(back), (TBox{0, 0, 12, 2}));
    }
  }
  // Other formats leave the mask alone.
  TIEMask m;
  m.Allocate(2, 2, 8);
  TIEBitmap rgb;
  Memory(rgb, 5, 5, PF::ie24RGB);
  // ie24RGB is neither ie1g nor ie8g, so CopyToMask returns before Allocate and the mask keeps
  // width 2.
  rgb.CopyToMask(&m);
  EXPECT_EQ(m.Width(), 2);
}

// ---- Zoom buffer ----------------------------------------------------------------------------------

TEST(ModelMask, ZoomToBufferScalesTheBoxArea) {
  for (int32_t bpp : {1, 8}) {
    SCOPED_TRACE(testing::Message() << bpp << " bits");
    TIEMask m;
    m.Allocate(4, 4, bpp);
    m.SetPixel(1, 1, 255);
    m.SetPixel(2, 2, 255);
    m.SetPixel(3, 0, 255);
    m.SetPixel(3, 0, 0);  // box 1,0 .. 3,2
    // Doubling: the column step is 0.5 * 16384, so zoom column c reads mask column c / 2. Only
    // zoom rows 0..6 and columns 2..7, derived from the box (1,0)-(3,2), are written; mask (1, 1)
    // lands at rows and columns 2..3 and (2, 2) at 4..5.
    m.ZoomToBuffer(0, 0, 4, 4, 8, 8);
    ASSERT_EQ(m.ZoomWidth(), 8);
    ASSERT_EQ(m.ZoomHeight(), 8);
    std::vector<std::string> got;
    for (int32_t r = 0; r < 8; ++r) {
      std::string row;
      for (int32_t c = 0; c < 8; ++c) {
        const uint8_t* z = m.ZoomRow(r);
        const bool set = bpp == 8 ? z[c] != 0 : (z[c >> 3] & (0x80 >> (c & 7))) != 0;
        row += set ? '#' : '.';
      }
      got.push_back(row);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"........", "........", "..##....", "..##....", "....##..", "....##..",
                                             "........", "........"}));
    // The rows are bottom-up in the buffer.
    EXPECT_EQ(m.ZoomRow(7), m.ZoomBuffer());
    // Half size: every other mask pixel.
    m.ZoomToBuffer(0, 0, 4, 4, 2, 2);
    EXPECT_EQ(m.ZoomWidth(), 2);
    // On a 1-bit buffer zoom column 1 is bit 0x40 of byte 0.
    EXPECT_EQ(bpp == 8 ? m.ZoomRow(1)[1] : (m.ZoomRow(1)[0] & 0x40), bpp == 8 ? 255 : 0x40);
    EXPECT_EQ(bpp == 8 ? m.ZoomRow(0)[0] : (m.ZoomRow(0)[0] & 0x80), 0);
  }
}
