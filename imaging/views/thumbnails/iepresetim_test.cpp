/*
 * Checks that the frame list is built only once and holds four PNG pictures that decode to known
 * sizes, each with an inner rectangle inside it.
 */
#include "imaging/views/thumbnails/iepresetim.h"

#include <gtest/gtest.h>

#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"

namespace {

TEST(PresetFrames, FourPicturesWithTheirInnerRectangles) {
  IEInitImageIO();
  IEInitPresetImages();
  // A second call must not append the frames again.
  IEInitPresetImages();
  const std::vector<TIEPresetImage>& presets = IEPresetImages();
  ASSERT_EQ(presets.size(), 4u) << "made once";
  const TSize sizes[] = {{162, 159}, {112, 100}, {163, 108}, {150, 150}};
  for (size_t i = 0; i < presets.size(); ++i) {
    SCOPED_TRACE(i);
    const TIEPresetImage& p = presets[i];
    // 8 is the value of fcPNG, the type every entry is given.
    EXPECT_EQ(p.FileType, 8);
    TIEBitmap b;
    TImgIO io;
    io.SetIEBitmap(&b);
    io.LoadFromBuffer(p.Data, p.Size, p.FileType);
    ASSERT_FALSE(io.AbortFlag);
    EXPECT_EQ(b.Width(), sizes[i].cx);
    EXPECT_EQ(b.Height(), sizes[i].cy);
    EXPECT_GE(p.InnerRect.Left, 0);
    EXPECT_GE(p.InnerRect.Top, 0);
    EXPECT_LE(p.InnerRect.Right, b.Width());
    EXPECT_LE(p.InnerRect.Bottom, b.Height());
    EXPECT_LT(p.InnerRect.Left, p.InnerRect.Right);
  }
}

}  // namespace
