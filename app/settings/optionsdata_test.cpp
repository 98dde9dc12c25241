#include "app/settings/optionsdata.h"

#include <gtest/gtest.h>

#include <map>

#include "app/settings/commonclass.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/typinfo.h"

namespace {

// Every stored field has one stored control or is declared unbound, every
// row names a field and every number its range, so a field added to a
// record cannot be left out of its dialog unnoticed.
TEST(OptionBindings, EveryFieldIsStoredFromOneControl) {
  for (const TBindingTable* table : {&OptionsInfoBindings(), &IOParasBindings()}) {
    SCOPED_TRACE(table->Info->ClassName());
    std::map<String, int> stored;
    const std::vector<TPropInfo>& props = table->Info->Props();
    for (size_t i = ComponentClassInfo().Props().size(); i < props.size(); ++i) stored[props[i].Name] = 0;
    for (const TOptionBinding& b : table->Rows) {
      ASSERT_TRUE(stored.count(b.Key)) << b.Key;
      EXPECT_FALSE(b.Controls.empty()) << b.Key;
      if (b.Kind == TBindKind::bkRadio) {
        EXPECT_EQ(b.Controls.size(), b.Values.size()) << b.Key;
      }
      // A number's control is built with the row's range.
      const bool number =
          b.Kind == TBindKind::bkSpin || b.Kind == TBindKind::bkReal || b.Kind == TBindKind::bkNumberText;
      EXPECT_EQ(number, b.Max > b.Min) << b.Key;
      if (b.Stored) ++stored[b.Key];
    }
    for (const char* key : table->Unbound) {
      ASSERT_TRUE(stored.count(key)) << key;
      ++stored[key];
    }
    for (const auto& [key, count] : stored) EXPECT_EQ(count, 1) << key;
  }
}

// A part of a table is its rows between two keys, both included; keys
// missing or out of order are refused, not taken as the rest of the table.
TEST(OptionBindings, BoundRowsTakesThePartBetweenTwoKeys) {
  const TBindingTable part = BoundRows(OptionsInfoBindings(), "contrast", "hue");
  ASSERT_EQ(part.Rows.size(), 3u);
  EXPECT_STREQ(part.Rows[0].Key, "contrast");
  EXPECT_STREQ(part.Rows[1].Key, "gamma");
  EXPECT_STREQ(part.Rows[2].Key, "hue");
  EXPECT_EQ(part.Info, OptionsInfoBindings().Info);
  EXPECT_THROW(BoundRows(OptionsInfoBindings(), "hue", "contrast"), Exception);
  EXPECT_THROW(BoundRows(OptionsInfoBindings(), "contrast", "nothing"), Exception);
  EXPECT_THROW(BoundRows(OptionsInfoBindings(), "nothing", "hue"), Exception);
}

TEST(CopyPublished, CopiesFieldsOfEveryKind) {
  TOptionsInfo from, to;
  from.UseText = true;
  from.TextSize = 11;
  from.gamma = 2.5;
  from.CropRW = "16";
  from.Text = u"($A) x ($B)";
  from.TextStyle = TFontStyles{TFontStyle::fsItalic};
  from.F2C = TColor(0x123456);
  from.SetName("Mine");
  CopyPublished(to, from);
  EXPECT_TRUE(to.UseText);
  EXPECT_EQ(to.TextSize, 11);
  EXPECT_EQ(to.gamma, 2.5);
  EXPECT_EQ(to.CropRW, "16");
  EXPECT_EQ(to.Text, u"($A) x ($B)");
  EXPECT_EQ(to.TextStyle, TFontStyles{TFontStyle::fsItalic});
  EXPECT_EQ(to.F2C, TColor(0x123456));
  EXPECT_EQ(to.Name(), "");
  TIOParas paras, copy;
  paras.JPEGQuality = 42;
  paras.PNGBackground = TColor(0x00FF00);
  CopyPublished(copy, paras);
  EXPECT_EQ(copy.JPEGQuality, 42);
  EXPECT_EQ(copy.PNGBackground, TColor(0x00FF00));
}

}  // namespace
