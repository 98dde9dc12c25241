/*
 * Checks the fit zoom against a table of sizes, the alpha flattening pixel by pixel over a grey
 * background, and a component's round trip through its text form. Each pixel of a one-row bitmap
 * holds one case, so a single FlattenAlpha call checks them all. The round trip registers a small
 * class with two streamed properties, so that TextToComponent can create it by name, and it also
 * checks that bad text raises an exception.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/settings/marloutils.h"
#include "imaging/model/pixels/iebitmap.h"
#include "platform/rtl/components.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/typinfo.h"

namespace {

TEST(AppZoom, FitZoomTable) {
  struct Case {
    int32_t bw, bh, cw, ch;
    double expected;
  };
  // {2000, 1000, 1004, 204} leaves 1000x200 of room, and min(0.5, 0.2) gives 20. For {501, 10},
  // only the width overflows by one pixel, so the result is 100 * 500 / 501.
  const Case cases[] = {
      {1000, 500, 504, 504, 50},   {500, 1000, 504, 504, 50},
      {500, 500, 504, 504, 100},   {501, 10, 504, 504, 100 * 500.0 / 501},
      {0, 500, 504, 504, 100},     {500, 0, 10, 10, 100},
      {2000, 1000, 1004, 204, 20},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(FitZoom(c.bw, c.bh, c.cw, c.ch), c.expected)
        << c.bw << "x" << c.bh << " in " << c.cw << "x" << c.ch;
}

TEST(AppImages, FlattenAlphaKeepsOpaquePixelsAndGivesTheColourWhereTransparent) {
  struct Case {
    uint8_t alpha;
    TRGB pixel, expected;  // over RGB(100, 100, 100)
  };
  // At alpha 128 over 100, 200 becomes 150 and 10 becomes 55, near halfway. At alpha 255, odd
  // values such as 99 must come back unchanged.
  const Case cases[] = {
      {0, MakeTRGB(200, 10, 100), MakeTRGB(100, 100, 100)},
      {128, MakeTRGB(200, 10, 100), MakeTRGB(150, 55, 100)},
      {255, MakeTRGB(200, 10, 100), MakeTRGB(200, 10, 100)},
      {255, MakeTRGB(255, 0, 99), MakeTRGB(255, 0, 99)},
  };
  TIEBitmap b;
  b.SetLocation(TIELocation::ieMemory);
  b.Allocate(int32_t(std::size(cases)), 1, TIEPixelFormat::ie24RGB);
  for (int32_t x = 0; x < b.Width(); ++x) {
    *b.PixelRGB(x, 0) = cases[x].pixel;
    b.SetAlpha(x, 0, cases[x].alpha);
  }
  FlattenAlpha(&b, RGB(100, 100, 100));
  EXPECT_FALSE(b.HasAlphaChannel());
  for (int32_t x = 0; x < b.Width(); ++x)
    EXPECT_EQ(*b.PixelRGB(x, 0), cases[x].expected) << "alpha " << int(cases[x].alpha);
  FlattenAlpha(nullptr, clWhite);  // nothing to do
}

class TMarloStreamed : public TComponent {
 public:
  explicit TMarloStreamed(TComponent* AOwner) : TComponent(AOwner) {}
  const char* ClassName() const override { return "TMarloStreamed"; }
  int32_t Quality = 0;
  String Caption;
};

// The class info names Quality and Caption as streamed properties. It is built once, in a
// function-local static.
const TClassInfo& MarloStreamedClass() {
  using T = TMarloStreamed;
  static const TClassInfo info =
      TClassBuilder<T>("TMarloStreamed").Int("Quality", &T::Quality).String("Caption", &T::Caption).Build();
  return info;
}

TEST(AppStreaming, ComponentTextRoundTrip) {
  RegisterClasses({&MarloStreamedClass()});
  TMarloStreamed source(nullptr);
  source.SetName("Settings1");
  source.Quality = 85;
  // A quote and non-ASCII bytes must survive the text form unchanged.
  source.Caption = "It's \xC3\xA9";
  const String text = ComponentToText(&source);
  EXPECT_NE(text.find("object Settings1: TMarloStreamed"), String::npos) << text;
  EXPECT_NE(text.find("Quality = 85"), String::npos) << text;

  std::unique_ptr<TComponent> back(TextToComponent(text));
  auto* copy = dynamic_cast<TMarloStreamed*>(back.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Owner(), nullptr);
  EXPECT_EQ(copy->Quality, 85);
  EXPECT_EQ(copy->Caption, source.Caption);

  // Both an unregistered class name and text that is not an object description raise Exception.
  EXPECT_THROW(TextToComponent("object X: TNoSuchClass\nend\n"), Exception);
  EXPECT_THROW(TextToComponent("not a component"), Exception);
}

}  // namespace
