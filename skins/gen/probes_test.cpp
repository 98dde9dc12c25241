// Probes on every composed section of each built skin: composition covers
// every pixel the engine draws, and nine-part sections resize seamlessly.
#include <gtest/gtest.h>

#include "platform/gui/graphics.h"
#include "skin/engine/data/skindata.h"
#include "skins/gen/atlas.h"
#include "skins/gen/generator.h"
#include "skins/gen/lint.h"
#include "skins/gen/sheets.h"

namespace {

// Fixture parameterised by skin number: each test loads that skin's compressed file from the build
// directory and stages it, and the bodies then read the staged contents and layout through Skin.
struct SkinProbes : ::testing::TestWithParam<int> {
  void SetUp() override {
    // The path is built from the parameter; for example, parameter 3 loads "<build>/skn/3.skn".
    Container.LoadFromCompressedFile(SKINS_BUILD_DIR "/skn/" + IntToStr(GetParam()) + ".skn");
    // An assertion in SetUp ends the test here when staging fails, so no test body runs on a
    // partly staged Skin.
    ASSERT_TRUE(StageSkin(&Container, Skin));
  }
  // Every resizable section with a picture, and its state rects.
  template <class F>
  void ForEachSection(F Visit) {
    // Only descriptions that are custom controls and name a picture are visited; States gathers
    // the four state rects in the order EnumKeys reports them, and may be empty when none has
    // width.
    for (const auto& c : Skin.Contents.ControlDescriptions) {
      auto* cc = dynamic_cast<TbsDataSkinCustomControl*>(c.get());
      if (!cc || c->PictureIndex < 0) continue;
      std::vector<TRect> states;
      c->EnumKeys([&](const TbsKeyInfo& Info, const TbsKeyValue& Value) {
        const String key = Info.Key;
        // A key that is not a rect yields an empty TRect, and its zero width keeps it out of the
        // states.
        const TRect r = Info.Form == TbsKeyForm::kfRect ? **std::get_if<TRect*>(&Value) : TRect();
        if (r.Width() > 0 &&
            (key == "skinrect" || key == "activeskinrect" || key == "downskinrect" || key == "disabledskinrect"))
          states.push_back(r);
      });
      Visit(*cc, *Skin.Layout.ActivePictures[c->PictureIndex], states);
    }
  }
  // The container is created with a null owner and lives as long as the fixture.
  TbsCompressedStoredSkin Container{nullptr};
  TbsStagedSkin Skin;
};

// Composes each state at three sizes over the sentinel colour, so any pixel the composition leaves
// unwritten still holds the sentinel and is counted.
TEST_P(SkinProbes, CompositionLeavesNoSentinelPixel) {
  ForEachSection([](TbsDataSkinCustomControl& C, TBitmap& Pic, const std::vector<TRect>& States) {
    const int32_t w = C.SkinRect.Width(), h = C.SkinRect.Height();
    // A section is nine-part only when both RightBottomPoint coordinates are nonzero, the same
    // test ComposeSection uses to pick its branch.
    const bool nine = C.RightBottomPoint.X != 0 && C.RightBottomPoint.Y != 0;
    // With w=40 and h=20, a nine-part section is composed at 40x20, 53x29 and 80x40; any other
    // section keeps its height: 40x20, 53x20 and 80x20.
    const std::pair<int32_t, int32_t> sizes[] = {{w, h}, {w + 13, nine ? h + 9 : h}, {w * 2, nine ? h * 2 : h}};
    for (const TRect& s : States)
      for (const auto& [W, H] : sizes) {
        const TRaster r = ComposeSection(C, Pic, s, W, H, kSentinelColour);
        int32_t left = 0;
        for (int32_t y = 0; y < r.Height(); ++y)
          for (int32_t x = 0; x < r.Width(); ++x) left += r.At(x, y) == kSentinelColour;
        // The message names the section and the size, so a failure points to the exact
        // composition.
        EXPECT_EQ(left, 0) << C.SectionName << " at " << W << " x " << H;
      }
  });
}

// Each keyed sprite drawn as the engine draws it (bottom-left pixel as the key,
// or the section's fixed transparent colour) over the face colour: no key
// pixel may survive, and the face shows where the margin was.
TEST_P(SkinProbes, TransparentSpritesLeaveNoKeyPixel) {
  // Counted across all sections; the final check requires more than 20, so the test fails if
  // almost no keyed sprites are found.
  int32_t sprites = 0;
  for (const auto& c : Skin.Contents.ControlDescriptions) {
    if (c->PictureIndex < 0) continue;
    TBitmap& pic = *Skin.Layout.ActivePictures[c->PictureIndex];
    // clNone means no fixed transparent colour was found, so the sprite keeps its default
    // transparent mode.
    TColor fixed = clNone;
    std::vector<std::pair<String, TRect>> keyed;
    c->EnumKeys([&](const TbsKeyInfo& Info, const TbsKeyValue& Value) {
      const String key = Info.Key;
      // Any colour key whose name contains "transparentcolor" sets the fixed colour; if several
      // match, the last one enumerated wins.
      if (Info.Form == TbsKeyForm::kfColor && key.find("transparentcolor") != String::npos)
        fixed = **std::get_if<int32_t*>(&Value);
      // KeyedSpriteKey decides which rect keys are keyed sprites, and zero-width rects are
      // skipped.
      if (Info.Form == TbsKeyForm::kfRect && KeyedSpriteKey(*c, key) && (**std::get_if<TRect*>(&Value)).Width() > 0)
        keyed.push_back({key, **std::get_if<TRect*>(&Value)});
    });
    for (const auto& [key, r] : keyed) {
      TBitmap sprite;
      sprite.SetPixelFormat(TPixelFormat::pf24bit);
      sprite.SetSize(r.Width(), r.Height());
      sprite.Canvas()->CopyRect(Rect(0, 0, r.Width(), r.Height()), pic.Canvas(), r);
      sprite.SetTransparent(true);
      if (fixed != clNone) {
        sprite.SetTransparentMode(TTransparentMode::tmFixed);
        sprite.SetTransparentColor(fixed);
      }
      TBitmap surface;
      // The surface is 4 pixels larger than the sprite on each axis, which leaves a 2-pixel margin
      // of face grey on every side once the sprite is drawn at (2, 2).
      RasterToBitmap(TRaster(r.Width() + 4, r.Height() + 4, {0xF0, 0xF0, 0xF0}), surface, false);
      surface.Canvas()->Draw(2, 2, &sprite);
      const TRaster out = BitmapToRaster(surface);
      int32_t keys = 0;
      for (int32_t y = 0; y < out.Height(); ++y)
        for (int32_t x = 0; x < out.Width(); ++x) keys += out.At(x, y) == kKeyColour;
      EXPECT_EQ(keys, 0) << c->SectionName << " " << key;
      // The sprite's bottom-left pixel lands at (2, 2 + height - 1), for example (2, 17) for a
      // 16-pixel sprite, and it must show the face grey.
      EXPECT_EQ(out.At(2, 2 + r.Height() - 1), (TRgb{0xF0, 0xF0, 0xF0})) << c->SectionName << " " << key;
      ++sprites;
    }
  }
  EXPECT_GT(sprites, 20);
}

// Compares a nine-part section at its own width with the same section widened by three tiles: both
// corners must match, and the top middle must repeat every tile.
TEST_P(SkinProbes, NinePartSectionsKeepCornersAndRepeatTheirMiddle) {
  ForEachSection([](TbsDataSkinCustomControl& C, TBitmap& Pic, const std::vector<TRect>& States) {
    if (C.RightBottomPoint.X == 0 || C.RightBottomPoint.Y == 0) return;
    const int32_t w = C.SkinRect.Width(), h = C.SkinRect.Height();
    // The tile is the width of the source's middle part. With LeftTopPoint.X=5, RightTopPoint.X=25
    // and w=40, the tile is 20, b is 100 wide, and rw is 15.
    const int32_t tile = C.RightTopPoint.X - C.LeftTopPoint.X;
    const TRaster a = ComposeSection(C, Pic, States.front(), w, h, kSentinelColour);
    const TRaster b = ComposeSection(C, Pic, States.front(), w + 3 * tile, h, kSentinelColour);
    const int32_t rw = w - C.RightTopPoint.X;
    for (int32_t y = 0; y < h; ++y) {
      // The left corner columns are compared at the same x. The right corner is aligned to each
      // raster's right edge: a's columns 25..39 against b's columns 85..99.
      for (int32_t x = 0; x < C.LeftTopPoint.X; ++x) ASSERT_EQ(a.At(x, y), b.At(x, y)) << C.SectionName;
      for (int32_t x = 0; x < rw; ++x)
        ASSERT_EQ(a.At(w - rw + x, y), b.At(b.Width() - rw + x, y)) << C.SectionName << " right corner";
    }
    // A stretched top middle is scaled rather than tiled, so the repeat check applies only when
    // TopStretch is false.
    if (C.TopStretch) return;
    // Each top-strip pixel must equal the pixel one tile to its right, up to where that pixel
    // would enter the right corner; in the example, x runs from 5 to 64.
    for (int32_t y = 0; y < C.LeftTopPoint.Y; ++y)
      for (int32_t x = C.LeftTopPoint.X; x + tile < b.Width() - rw; ++x)
        ASSERT_EQ(b.At(x, y), b.At(x + tile, y)) << C.SectionName << " top middle";
  });
}

// Range excludes its end, so the suite runs on skins 1 through 10.
INSTANTIATE_TEST_SUITE_P(EverySkin, SkinProbes, ::testing::Range(1, 11));

}  // namespace
