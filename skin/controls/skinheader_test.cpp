/*
 * Drives a header with three 80-pixel sections through presses, moves and releases to check the
 * pressed look, section clicks, divider resizing and drag reordering, and probes skinned section
 * and filler colours. A contact sheet saves a plain header and two skinned ones.
 */
#include "skin/controls/skinheader.h"

#include <gtest/gtest.h>

#include "skin/controls/bars_testing.h"
#include "skin/controls/testkit/skinkit_bars.h"
#include "skin/engine/data/storedskin.h"

namespace {

using namespace SkinKit;

// The pressed section's fill in the plain look.
const TColor kPressedFill = TColor(0xB59385);

class SkinHeader : public TSkinBarTest {
 public:
  TbsSkinHeaderControl* Add(TbsSkinData* SkinData, const TRect& R = TRect{10, 10, 310, 34}) {
    ShowForm();
    auto* h = new TbsSkinHeaderControl(Form.get());
    h->SetParent(Form.get());
    h->SetBounds(R.Left, R.Top, R.Width(), R.Height());
    for (const char* t : {"Name", "Size", "Type of the file"}) {
      THeaderSection* s = h->Sections()->Add();
      s->SetText(t);
      s->SetWidth(80);
    }
    if (SkinData != nullptr) h->SetSkinData(SkinData);
    // Each click appends the section's text.
    h->OnSkinSectionClick = [this](THeaderControl*, THeaderSection* S) { Clicks.push_back(S->Text()); };
    Pump();
    return h;
  }
  std::vector<String> Clicks;
};

// A press on a section shows it pressed (hsButtons only); the release
// clicks it unless it was on a divider or ended a drag.
TEST_F(SkinHeader, SectionClicksIgnoreDividersAndDrags) {
  struct TCase {
    const char* Name;
    THeaderStyle Style;
    bool DragReorder;
    int32_t DownX, UpX;
    bool Pressed;
    std::vector<String> Clicks;
  } cases[] = {
      {"click", THeaderStyle::hsButtons, false, 100, 100, true, {"Size"}},
      {"divider", THeaderStyle::hsButtons, false, 159, 190, false, {}},
      {"drag reorder", THeaderStyle::hsButtons, true, 20, 200, true, {}},
      {"flat", THeaderStyle::hsFlat, false, 100, 100, false, {}},
  };
  // Section edges lie at 80, 160 and 240: 100 is inside "Size", 159 on the divider after it, 20
  // inside "Name".
  for (const TCase& c : cases) {
    Clicks.clear();
    TbsSkinHeaderControl* h = Add(nullptr);
    h->SetStyle(c.Style);
    h->SetDragReorder(c.DragReorder);
    Pump();
    Down(h, c.DownX, 12);
    // Counted only over the sections, x 0..240.
    EXPECT_EQ(CountColor(h->Handle(), TRect{0, 0, 240, 24}, kPressedFill) > 0, c.Pressed) << c.Name;
    MoveTo(h, (c.DownX + c.UpX) / 2, 12);
    MoveTo(h, c.UpX, 12);
    Up(h, c.UpX, 12);
    EXPECT_EQ(Clicks, c.Clicks) << c.Name;
    // No pressed fill is left after the release.
    EXPECT_EQ(CountColor(h->Handle(), TRect{0, 0, 240, 24}, kPressedFill), 0) << c.Name;
    if (String(c.Name) == "divider") {
      // Dragging the divider from 159 to 190 widens "Size" by 31.
      EXPECT_EQ(h->Sections()->Items(1)->Width(), 80 + 31) << "resized";
    }
    if (c.DragReorder) {
      EXPECT_NE(h->Sections()->Items(0)->Text(), "Name") << "reordered";
    }
    delete h;
  }
}

// Sections from the skin's "resizebutton" in its three looks, the strip
// right of the last section open to the right.
TEST_F(SkinHeader, SkinnedSectionsAndFiller) {
  TbsSkinHeaderControl* h = Add(Skin.get());
  EXPECT_EQ(Probe(h, 150, 12), ResizeFace);
  EXPECT_EQ(Probe(h, 280, 12), ResizeFace) << "the filler";
  MoveTo(h, 100, 12);
  // x 100 falls in section 1, 80..160.
  EXPECT_EQ(h->HotSectionIndex(), 1);
  EXPECT_EQ(Probe(h, 150, 12), ResizeHot);
  Down(h, 100, 12);
  EXPECT_EQ(Probe(h, 150, 12), ResizeDown);
  Up(h, 100, 12);
  EXPECT_EQ(Clicks, (std::vector<String>{"Size"}));
}

TEST_F(SkinHeader, ContactSheet) {
  auto skin9 = std::make_unique<TbsSkinData>(nullptr);
  TbsCompressedStoredSkin container(nullptr);
  // A second stored skin for the third row.
  container.LoadFromCompressedFile(SKINS_BUILD_DIR "/skn/9.skn");
  ASSERT_TRUE(skin9->LoadCompressedStoredSkin(&container));
  Form->SetBounds(50, 50, 320, 120);
  Form->SetColor(clWhite);
  TbsSkinData* skins[3] = {nullptr, Skin.get(), skin9.get()};
  for (int32_t row = 0; row < 3; ++row) {
    TbsSkinHeaderControl* h = Add(skins[row], TRect{10, 10 + row * 35, 310, 34 + row * 35});
    h->Sections()->Items(2)->SetAlignment(TAlignment::taCenter);
  }
  Pump();
  SaveSheet(Form.get(), "skinheader-sheet");
}

}  // namespace
