/*
 * Checks the runtime type tables against fixed expectations: the name and ordinal lookups for
 * enumerations, sets and colours, and the class registry with its per-class property tables. The
 * second test calls RegisterStreamingTestClasses before looking up the test classes, while
 * TComponent is found without it. Property records are then used as accessors on a live
 * TStreamTestObject, and the registry is checked to keep the first registration of a name.
 */
#include "platform/rtl/typinfo.h"

#include <gtest/gtest.h>

#include "platform/rtl/streaming_testing.h"

namespace {

TEST(StreamingTypInfo, EnumerationSetAndColourNames) {
  EXPECT_EQ(GetEnumName(TypeInfoBoolean(), 1), "True");
  EXPECT_EQ(GetEnumName(TypeInfoTAlignment(), 2), "taCenter");
  // An ordinal past the last value, or below zero, gives an empty name rather than throwing.
  EXPECT_EQ(GetEnumName(TypeInfoTAlignment(), 3), "");
  EXPECT_EQ(GetEnumName(TypeInfoTAlignment(), -1), "");
  // Value lookup ignores case, so the upper-case spelling matches, and an unknown name answers -1.
  EXPECT_EQ(GetEnumValue(TypeInfoTFontStyle(), "FSSTRIKEOUT"), 3);
  EXPECT_EQ(GetEnumValue(TypeInfoTFontStyle(), "fsBolder"), -1);
  EXPECT_EQ(TypeInfoTFontStyles().CompType, &TypeInfoTFontStyle());

  String ident;
  ASSERT_TRUE(TypeInfoTColor().ToIdent(clBtnFace, ident));
  EXPECT_EQ(ident, "clBtnFace");
  // A colour with no identifier of its own makes ToIdent fail, while FromIdent matches a
  // lower-case identifier.
  EXPECT_FALSE(TypeInfoTColor().ToIdent(RGB(200, 200, 200), ident));
  int32_t color = 0;
  ASSERT_TRUE(TypeInfoTColor().FromIdent("clnavy", color));
  EXPECT_EQ(color, 8388608);
}

TEST(StreamingTypInfo, RegistryAndPropertyTables) {
  // TComponent is always known, with Name (never streamed as a property) and Tag.
  const TClassInfo& component = FindClass("tcomponent");
  ASSERT_EQ(component.Props().size(), 2u);
  EXPECT_EQ(component.Props()[0].Name, "Name");
  EXPECT_FALSE(component.Props()[0].Stored(nullptr));
  EXPECT_TRUE(component.Props()[1].HasDefault);
  try {
    // FindClass throws for an unknown name, while GetClass below answers nullptr for the same
    // name.
    FindClass("TNoSuchClass");
    FAIL();
  } catch (const EClassNotFound& e) {
    EXPECT_EQ(e.Message(), "Class TNoSuchClass not found");
  }
  EXPECT_EQ(GetClass("TNoSuchClass"), nullptr);

  // The test classes are only known once this call has run.
  RegisterStreamingTestClasses();
  const TClassInfo* info = GetClass("TStreamTestObject");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->ParentName(), "TComponent");
  EXPECT_EQ(info->Props()[1].Name, "Tag");  // ancestors first
  EXPECT_EQ(info->Props()[2].Name, "Count");
  const TPropInfo* small = info->FindProp("small");
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->Kind, TPropKind::pkInteger);
  EXPECT_EQ(small->MinValue, 0);
  EXPECT_EQ(small->MaxValue, 255);
  EXPECT_EQ(info->FindProp("Big")->Kind, TPropKind::pkInt64);
  EXPECT_EQ(info->FindProp("Price")->FloatType, TFloatType::ftCurrency);
  EXPECT_FALSE(info->FindProp("Count")->HasDefault);
  EXPECT_TRUE(info->FindProp("Enabled")->HasDefault);

  // Accessors work through the table; a later registration of a known name
  // keeps the first.
  TStreamTestObject o(nullptr);
  // SetOrd takes a set as a bit mask, so 0b11 sets the two lowest styles of the enumeration.
  info->FindProp("Style")->SetOrd(&o, 0b11);
  EXPECT_EQ(o.Style, (TFontStyles{TFontStyle::fsBold, TFontStyle::fsItalic}));
  info->FindProp("Buddy")->SetComponent(&o, &o);
  EXPECT_EQ(GetPropInfo(&o, "Buddy")->GetComponent(&o), &o);
  // The second registration is ignored, so the pointer found earlier stays the registered one.
  RegisterClass(TClassBuilder<TStreamTestObject>("TStreamTestObject").Build());
  EXPECT_EQ(GetClass("TStreamTestObject"), info);
  std::unique_ptr<TComponent> made(info->Factory()(nullptr));
  EXPECT_STREQ(made->ClassName(), "TStreamTestObject");
  // The item class is registered without a factory, so its Factory() is empty.
  EXPECT_FALSE(StreamTestItemClass().Factory());

  // A modifier needs a property of the class itself; an accessor checks the
  // object's class.
  EXPECT_THROW(TClassBuilder<TStreamTestObject>("TX").Default(1), EInvalidOperation);
  TStreamTestOptions other(nullptr);
  // Count belongs to TStreamTestObject, so using its accessor on a TStreamTestOptions throws.
  EXPECT_THROW(info->FindProp("Count")->GetOrd(&other), EInvalidCast);
}

}  // namespace
