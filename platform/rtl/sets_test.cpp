/*
 * Tests the set algebra, the conversion to and from bits, iteration order and compile-time use,
 * first with a four-value style enumeration and then with an 8-bit ordinal enumeration that
 * reaches word boundaries and the last index, 255.
 */
#include "platform/rtl/sets.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
enum class TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = Set<TFontStyle>;
}  // namespace

TEST(RtlSets, AlgebraAndBits) {
  TFontStyles a{TFontStyle::fsBold, TFontStyle::fsUnderline};
  TFontStyles b{TFontStyle::fsUnderline, TFontStyle::fsStrikeOut};
  // a is bits 0 and 2 (0b0101) and b is bits 2 and 3 (0b1100), so the union is 0b1101, the
  // difference keeps bit 0 and the intersection keeps bit 2.
  EXPECT_EQ((a + b).ToBits(), 0b1101u);
  EXPECT_EQ((a - b).ToBits(), 0b0001u);
  EXPECT_EQ((a * b).ToBits(), 0b0100u);
  EXPECT_TRUE((a * b) <= a);
  EXPECT_FALSE(a <= b);
  // 0b1010 sets ordinals 1 and 3, which are fsItalic and fsStrikeOut.
  EXPECT_EQ(TFontStyles::FromBits(0b1010), (TFontStyles{TFontStyle::fsItalic, TFontStyle::fsStrikeOut}));
  std::vector<TFontStyle> seen(b.begin(), b.end());
  EXPECT_EQ(seen, (std::vector<TFontStyle>{TFontStyle::fsUnderline, TFontStyle::fsStrikeOut}));
  a.Exclude(TFontStyle::fsBold).Include(TFontStyle::fsItalic);
  EXPECT_TRUE(a.Contains(TFontStyle::fsItalic));
  EXPECT_FALSE(a.Contains(TFontStyle::fsBold));
  EXPECT_TRUE(TFontStyles().Empty());
}

// Constants built from sets are evaluated by the compiler, so headers can
// declare them without a start-up initialiser.
namespace {
// This has to be a constant expression, so it only compiles while the constructor and Include stay
// constexpr.
constexpr TFontStyles kBoldItalic{TFontStyle::fsBold, TFontStyle::fsItalic};
static_assert(kBoldItalic.Contains(TFontStyle::fsItalic) && !kBoldItalic.Contains(TFontStyle::fsUnderline));
static_assert((kBoldItalic + TFontStyles{TFontStyle::fsStrikeOut}).ToBits() == 0b1011u);
}  // namespace

TEST(RtlSets, OrdinalsAcrossTheWholeRange) {
  enum class TOrdinal : uint8_t {};
  auto o = [](unsigned v) { return static_cast<TOrdinal>(v); };
  // The values are inserted out of order. 63 and 64 sit on either side of the first word boundary,
  // and 255 is the last index.
  Set<TOrdinal> s{o(255), o(0), o(64), o(63), o(200)};
  EXPECT_EQ(s.Count(), 5u);
  std::vector<unsigned> seen;
  // Iteration yields ascending ordinals whatever the insertion order.
  for (TOrdinal e : s) seen.push_back(static_cast<unsigned>(e));
  EXPECT_EQ(seen, (std::vector<unsigned>{0, 63, 64, 200, 255}));
  // ToBits sees only the first word, so of the five members only 0 and 63 show.
  EXPECT_EQ(s.ToBits(), (uint64_t(1) << 63) | 1u);
  s.Exclude(o(64));
  EXPECT_FALSE(s.Contains(o(64)));
  EXPECT_TRUE(s.Contains(o(200)));
  EXPECT_TRUE((Set<TOrdinal>{o(200)} <= s));
  EXPECT_FALSE((Set<TOrdinal>{o(64)} <= s));
}
