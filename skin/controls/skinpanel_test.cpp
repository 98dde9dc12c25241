/*
 * Tests for the skinned panel and group box. Each test builds panels on the kit's form through the
 * fixture and then checks them one of three ways: through their properties (roll-up, check mode,
 * client rectangle), through synthetic clicks, or through screen pixels sampled after ShowForm and
 * Pump. Skinned cases attach the kit's Skin and pick a panel description by section name. Without
 * a name they use the default panel look, whose frame is an 8-pixel side and bottom strip under a
 * 20-pixel caption strip. Colours such as PanelBottom or BGMark are the kit skin's known pixel
 * colours that the probes compare against.
 */
#include "skin/controls/skinpanel.h"

#include <gtest/gtest.h>

#include "platform/vcl/stdctrls.h"
#include "skin/controls/testkit/skinkit_containers.h"
#include "skin/controls/testkit/skinkit_testing.h"
#include "skin/engine/data/skinmessages.h"

namespace {

using namespace SkinKit;

// Fixture helpers that create panels the same way in every test, so that sizes and captions below
// can be traced to one place.
class SkinPanel : public TSkinKitTest {
 public:
  // T lets the same helper build group boxes, which are panels with their caption bar on.
  template <class T = TbsSkinPanel>
  T* Add(const TRect& R, TWinControl* Parent = nullptr) {
    // The form owns each control, so panels a test does not delete are freed with the form. Loops
    // delete theirs so every case starts from a fresh panel.
    auto* p = new T(Form.get());
    p->SetParent(Parent != nullptr ? Parent : Form.get());
    // R is given as corners, so {10, 10, 160, 160} yields a 150 x 150 panel, the size the roll-up
    // and click numbers are worked from.
    p->SetBounds(R.Left, R.Top, R.Width(), R.Height());
    return p;
  }
  // A panel with two children: a windowed and a graphic one.
  TbsSkinPanel* WithChildren(bool Skinned) {
    // Caption mode is on so that roll-up has a caption bar to shrink to.
    TbsSkinPanel* p = Add(TRect{10, 10, 160, 160});
    p->SetCaption("Panel");
    p->SetCaptionMode(true);
    if (Skinned) p->SetSkinData(Skin.get());
    // A windowed child and a graphic child, so roll-up and check tests cover both kinds of
    // control.
    auto* edit = new TButton(Form.get());
    edit->SetParent(p);
    edit->SetBounds(20, 40, 60, 20);
    auto* label = new TLabel(Form.get());
    label->SetParent(p);
    label->SetBounds(20, 70, 60, 20);
    return p;
  }
  // Checks every child, so a panel without children passes for either value of Want.
  static bool ChildrenVisible(TbsSkinPanel* P, bool Want) {
    for (int32_t i = 0; i < P->ControlCount(); ++i)
      if (P->Controls(i)->Visible() != Want) return false;
    return true;
  }
};

// ---- Roll-up ---------------------------------------------------------------------------

TEST_F(SkinPanel, RollUpHidesChildrenAndKeepsTheHeight) {
  // The rolled height differs between the unskinned and the skinned look, so each case carries its
  // own expected value.
  struct TCase {
    bool Skinned;
    int32_t RolledHeight;
  };
  // Unskinned: the caption height + 1; skinned: the frame without the client
  // part (20-pixel caption strip + 8-pixel bottom).
  for (const TCase c : {TCase{false, 23}, TCase{true, 28}}) {
    SCOPED_TRACE(c.Skinned ? "skinned" : "plain");
    TbsSkinPanel* p = WithChildren(c.Skinned);
    p->SetRollUpMode(true);
    // The handler counts events, which shows that a repeated state change is ignored.
    int32_t changes = 0;
    p->OnChangeRollUpState = [&](TObject*) { ++changes; };
    p->SetRollUpState(true);
    EXPECT_EQ(p->Height(), c.RolledHeight);
    // RealHeight keeps the 150-pixel height from before the roll-up so that unrolling can restore
    // it.
    EXPECT_EQ(p->RealHeight(), 150);
    EXPECT_TRUE(ChildrenVisible(p, false));
    p->SetRollUpState(true);
    EXPECT_EQ(changes, 1) << "an unchanged state does nothing";
    p->SetRollUpState(false);
    EXPECT_EQ(p->Height(), 150);
    // After unrolling, RealHeight is back at -1, its default, meaning nothing is saved.
    EXPECT_EQ(p->RealHeight(), -1);
    EXPECT_TRUE(ChildrenVisible(p, true));
    EXPECT_EQ(changes, 2);
    delete p;
  }
}

// Rolls up unskinned (22-pixel default caption + 1 = 23), then attaches the skin while still
// rolled up.
TEST_F(SkinPanel, SkinChangeWhileRolledUpKeepsTheUnrolledHeight) {
  TbsSkinPanel* p = WithChildren(false);
  p->SetRollUpMode(true);
  p->SetRollUpState(true);
  ASSERT_EQ(p->Height(), 23);
  p->SetSkinData(Skin.get());
  // The new skin's frame without the client part (20 + 8) replaces the 23, while the saved 150
  // stays.
  EXPECT_EQ(p->Height(), 28) << "rolled up at the new skin's caption height";
  EXPECT_EQ(p->RealHeight(), 150);
  EXPECT_TRUE(ChildrenVisible(p, false));
  p->SetRollUpState(false);
  EXPECT_EQ(p->Height(), 150);
  EXPECT_TRUE(ChildrenVisible(p, true));
  // Roll-up turns alignment off while rolled, and it must be back on once the panel is unrolled
  // again.
  EXPECT_FALSE(p->AlignDisabled()) << "alignment comes back after a re-roll";
}

// A panel left rolled up when its roll-up mode goes off can still come down.
TEST_F(SkinPanel, RollUpModeOffWhileRolledUpStillUnrolls) {
  TbsSkinPanel* p = WithChildren(true);
  // A caller's MaxHeight of 400 is saved when rolling up, lifted to 0 while rolled, and given back
  // afterwards.
  p->Constraints()->SetMaxHeight(400);
  p->SetRollUpMode(true);
  p->SetRollUpState(true);
  EXPECT_EQ(p->Constraints()->MaxHeight(), 0);
  // With the mode off, the panel is left rolled up; the next call must still restore height,
  // children and constraints.
  p->SetRollUpMode(false);
  p->SetRollUpState(false);
  EXPECT_FALSE(p->RollUpState());
  EXPECT_EQ(p->Height(), 150);
  EXPECT_EQ(p->RealHeight(), -1);
  EXPECT_TRUE(ChildrenVisible(p, true));
  EXPECT_EQ(p->Constraints()->MaxHeight(), 400);
}

// Without roll-up mode RollUpState stays False and the caller's constraints
// stay as they are: there is nothing saved to give back.
TEST_F(SkinPanel, RollUpStateWithoutTheModeKeepsTheConstraints) {
  // Without SetRollUpMode the request is refused, so no constraint is saved or changed.
  TbsSkinPanel* p = WithChildren(false);
  p->Constraints()->SetMinHeight(50);
  p->Constraints()->SetMaxWidth(300);
  p->SetRollUpState(true);
  EXPECT_FALSE(p->RollUpState());
  EXPECT_EQ(p->Height(), 150);
  EXPECT_EQ(p->Constraints()->MinHeight(), 50);
  EXPECT_EQ(p->Constraints()->MaxWidth(), 300);
}

TEST_F(SkinPanel, UnrollingGivesTheConstraintsBack) {
  TbsSkinPanel* p = WithChildren(false);
  // A minimum of 100 would stop the 23-pixel rolled height, so it is lifted for the roll-up and
  // restored after.
  p->Constraints()->SetMinHeight(100);
  p->Constraints()->SetMaxWidth(300);
  p->SetRollUpMode(true);
  p->SetRollUpState(true);
  EXPECT_EQ(p->Height(), 23) << "the minimum height is lifted while rolled up";
  p->SetRollUpState(false);
  EXPECT_EQ(p->Constraints()->MinHeight(), 100);
  EXPECT_EQ(p->Constraints()->MaxWidth(), 300);
  // A second round checks that the saved constraints are not overwritten by the lifted ones from
  // the first round.
  p->SetRollUpState(true);
  p->SetRollUpState(false);
  EXPECT_EQ(p->Constraints()->MinHeight(), 100) << "a second round keeps them too";
}

// A builder restoring a rolled-up panel sets RealHeight, then RollUpState.
TEST_F(SkinPanel, BuiltRolledUpComesDownToItsRealHeight) {
  TbsSkinPanel* p = WithChildren(false);
  p->SetRollUpMode(true);
  // The order mirrors a builder: the rolled height is applied first, then the saved full height,
  // then the state, so the state change does not take 23 as the height to restore.
  p->SetHeight(23);
  p->SetRealHeight(120);
  p->SetRollUpState(true);
  EXPECT_EQ(p->Height(), 23);
  p->SetRollUpState(false);
  EXPECT_EQ(p->Height(), 120);
}

// ---- Caption clicks and check mode ----------------------------------------------------------

TEST_F(SkinPanel, CaptionClicksByButtonAndPosition) {
  // Each case pairs a button and a point in panel coordinates with whether the click toggles both
  // the check and the roll-up.
  struct TCase {
    bool Skinned;
    TRawButton Button;
    TPoint At;
    bool Toggles;
  };
  // Skinned caption rect at 150 wide: (8, 2, 142, 18), edges included.
  const TCase cases[] = {
      {false, TRawButton::Left, {50, 10}, true},  {false, TRawButton::Right, {50, 10}, false},
      {false, TRawButton::Left, {50, 60}, false}, {false, TRawButton::Left, {0, 10}, false},
      {false, TRawButton::Left, {148, 10}, true}, {false, TRawButton::Left, {50, 22}, false},
      {true, TRawButton::Left, {50, 10}, true},   {true, TRawButton::Right, {50, 10}, false},
      {true, TRawButton::Left, {142, 18}, true},  {true, TRawButton::Left, {8, 2}, true},
      {true, TRawButton::Left, {143, 10}, false}, {true, TRawButton::Left, {50, 60}, false},
  };
  // Clicks need a shown form with real windows, so the form is shown once before the loop.
  ShowForm();
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.Skinned ? "skinned " : "plain ") << int(c.Button) << " at " << c.At.X << ","
                                    << c.At.Y);
    TbsSkinPanel* p = Add(TRect{10, 10, 160, 160});
    p->SetCaption("Caption");
    p->SetCaptionMode(true);
    p->SetCheckedMode(true);
    p->SetRollUpMode(true);
    if (c.Skinned) p->SetSkinData(Skin.get());
    Pump();
    std::vector<String> order;
    // Both handlers write into one list, which records that the check event fires before the
    // roll-up event on a single click.
    p->OnChecked = [&](TObject*) { order.push_back("checked"); };
    p->OnChangeRollUpState = [&](TObject*) { order.push_back("rollup"); };
    // A right click, or a click outside the caption rect, must change neither the check nor the
    // roll-up.
    ClickAt(p, c.At.X, c.At.Y, c.Button);
    if (c.Toggles) {
      EXPECT_TRUE(p->Checked());
      EXPECT_TRUE(p->RollUpState());
      EXPECT_EQ(order, (std::vector<String>{"checked", "rollup"}));
    } else {
      EXPECT_FALSE(p->Checked());
      EXPECT_FALSE(p->RollUpState());
      EXPECT_TRUE(order.empty());
    }
    delete p;
  }
}

TEST_F(SkinPanel, CheckingEnablesChildrenOnlyInCheckModeWithAutoEnable) {
  struct TCase {
    bool CheckedMode, AutoEnabled;
    bool ChildrenFollow;
  };
  // The three cases: check mode with auto-enable, check mode without auto-enable, and auto-enable
  // without check mode. Only the first disables the children.
  for (const TCase c : {TCase{true, true, true}, TCase{true, false, false}, TCase{false, true, false}}) {
    SCOPED_TRACE(testing::Message() << "check mode " << c.CheckedMode << " auto " << c.AutoEnabled);
    TbsSkinPanel* p = WithChildren(false);
    p->SetCheckedMode(c.CheckedMode);
    p->SetAutoEnabledControls(c.AutoEnabled);
    int32_t fired = 0;
    p->OnChecked = [&](TObject*) { ++fired; };
    // Called on a fresh panel, whose check state starts false; the event count after this call is
    // still 1 in every case.
    p->SetChecked(false);
    EXPECT_EQ(fired, 1) << "OnChecked fires in every mode";
    for (int32_t i = 0; i < p->ControlCount(); ++i) EXPECT_EQ(p->Controls(i)->Enabled(), !c.ChildrenFollow);
    p->SetChecked(true);
    EXPECT_EQ(fired, 2);
    // Checking again enables all children in all three cases.
    for (int32_t i = 0; i < p->ControlCount(); ++i) EXPECT_TRUE(p->Controls(i)->Enabled());
    delete p;
  }
}

// ---- Client rectangle ------------------------------------------------------------------------

TEST_F(SkinPanel, ClientRectangles) {
  struct TCase {
    const char* Section;  // nullptr: unskinned
    TbsSkinBorderStyle Border;
    bool CaptionMode;
    TRect Client;
  };
  // Panels are 120 x 80. Unskinned frames take 1 pixel per side and the caption takes 22 + 1 at
  // the top. The default skin takes 8 at the sides and bottom and 20 at the top. A missing border
  // gives the whole area unless caption mode keeps the skin margins, and the background-picture
  // section gives the whole area even with a frame and caption.
  const TCase cases[] = {
      {nullptr, TbsSkinBorderStyle::bvFrame, false, {1, 1, 119, 79}},
      {nullptr, TbsSkinBorderStyle::bvNone, false, {0, 0, 120, 80}},
      {nullptr, TbsSkinBorderStyle::bvRaised, true, {1, 23, 119, 79}},
      {"panel", TbsSkinBorderStyle::bvFrame, false, {8, 20, 112, 72}},
      {"panel", TbsSkinBorderStyle::bvNone, false, {0, 0, 120, 80}},
      {"panel", TbsSkinBorderStyle::bvNone, true, {8, 20, 112, 72}},
      {"kitbgpanel", TbsSkinBorderStyle::bvFrame, true, {0, 0, 120, 80}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.Section ? c.Section : "plain") << " border " << int(c.Border) << " caption "
                                    << c.CaptionMode);
    TbsSkinPanel* p = Add(TRect{10, 10, 130, 90});
    p->SetBorderStyle(c.Border);
    p->SetCaptionMode(c.CaptionMode);
    if (c.Section != nullptr) {
      p->SetSkinDataName(c.Section);
      p->SetSkinData(Skin.get());
    }
    // The adjusted rect is checked directly, and then again through an alClient child, since the
    // child's bounds come from the same rectangle.
    EXPECT_EQ(GetAdjustedClientRect(p), c.Client);
    auto* child = new TButton(Form.get());
    child->SetParent(p);
    child->SetAlign(TAlign::alClient);
    EXPECT_EQ(child->BoundsRect(), c.Client) << "children align in it";
    delete p;
  }
}

// ---- Looks ----------------------------------------------------------------------------------

TEST_F(SkinPanel, TransparentPanelWithoutDescriptionPaintsLikeAnOpaqueOne) {
  // A red form makes any place where the parent shows through visible in the pixels.
  Form->SetColor(clRed);
  ShowForm();
  TbsSkinPanel* opaque = Add(TRect{10, 10, 110, 80});
  TbsSkinPanel* clear = Add(TRect{120, 10, 220, 80});
  for (TbsSkinPanel* p : {opaque, clear}) {
    p->SetCaption("Same");
    p->SetCaptionMode(true);
    // The section name has no description in the kit skin, so both panels fall back to the
    // unskinned look.
    p->SetSkinDataName("nosuchpanel");
    p->SetSkinData(Skin.get());
  }
  clear->SetTransparentMode(true);
  Pump();
  std::unique_ptr<TBitmap> a = WindowPixels(opaque->Handle(), false), b = WindowPixels(clear->Handle(), false);
  ASSERT_TRUE(a && b);
  // Every third pixel in each direction is compared, and the first difference stops the test with
  // its coordinates.
  for (int32_t y = 0; y < 70; y += 3)
    for (int32_t x = 0; x < 100; x += 3)
      ASSERT_EQ(a->Canvas()->Pixels(x, y), b->Canvas()->Pixels(x, y)) << x << "," << y;
  // The transparent panel is still filled with the button face colour, not the red form.
  EXPECT_EQ(Probe(clear, 50, 50), Rgb(clBtnFace));
}

TEST_F(SkinPanel, TransparentSkinnedPanelShowsItsParentInsideAFrameLine) {
  Form->SetColor(clRed);
  ShowForm();
  TbsSkinPanel* p = Add(TRect{10, 10, 110, 80});
  p->SetSkinData(Skin.get());
  p->SetTransparentMode(true);
  Pump();
  // The frame colour is the skin picture's pixel at the middle of the skin
  // rect's bottom row.
  EXPECT_EQ(Probe(p, 0, 0), PanelBottom);
  EXPECT_EQ(Probe(p, 99, 69), PanelBottom);
  EXPECT_EQ(Probe(p, 50, 35), Rgb(clRed));
  TbsSkinGroupBox* g = Add<TbsSkinGroupBox>(TRect{120, 10, 220, 80});
  g->SetSkinData(Skin.get());
  g->SetCaption("Group");
  g->SetTransparentMode(true);
  Pump();
  EXPECT_EQ(Probe(g, 50, 40), Rgb(clRed));
  EXPECT_EQ(Probe(g, 0, 69), PanelBottom) << "frame line at the bottom-left";
  // The group box's top frame line is drawn at the caption's middle height, so row 0 at x = 2
  // still shows the parent.
  EXPECT_EQ(Probe(g, 2, 0), Rgb(clRed)) << "the frame starts at the caption's middle";
  // The transparent paint moves the caption's hit area to start 5 pixels in, and CaptionRect
  // reports that position.
  EXPECT_EQ(g->CaptionRect().Left, 5) << "the hit area follows the transparent paint";
}

// A parent whose look changes without invalidating anything.
class TColourHost : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  // Changing Colour does not invalidate the host, so the new colour only shows where a panel
  // repaints on its own.
  TColor Colour = clRed;

 protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(Colour);
    Canvas()->FillRect(TRect{0, 0, Width(), Height()});
  }
};

// A transparent panel repaints on a parent change or a move and passes it
// on, so a transparent panel inside it shows the new background too.
TEST_F(SkinPanel, ParentChangeReachesNestedTransparentPanels) {
  ShowForm();
  auto* host = new TColourHost(Form.get());
  host->SetParent(Form.get());
  host->SetBounds(0, 0, 300, 200);
  TbsSkinPanel* outer = Add(TRect{10, 10, 160, 130}, host);
  TbsSkinPanel* inner = Add(TRect{20, 20, 100, 80}, outer);
  for (TbsSkinPanel* p : {outer, inner}) {
    p->SetSkinData(Skin.get());
    p->SetTransparentMode(true);
  }
  Pump();
  EXPECT_EQ(Probe(inner, 40, 30), Rgb(clRed));
  host->Colour = clLime;
  // The parent-changed message is sent only to the outer panel; the inner one must get it passed
  // on to repaint.
  SendMessage(outer->Handle(), WM_SKIN_PARENTCHANGED, 0, 0);
  Pump();
  EXPECT_EQ(Probe(outer, 5, 100), Rgb(clLime));
  EXPECT_EQ(Probe(inner, 40, 30), Rgb(clLime));
  host->Colour = clBlue;
  // The move sends no message from the test; the panel must react to its own bounds change.
  outer->SetLeft(20);
  Pump();
  EXPECT_EQ(Probe(outer, 5, 100), Rgb(clBlue)) << "a move repaints";
  EXPECT_EQ(Probe(inner, 40, 30), Rgb(clBlue)) << "and tells the children";
}

TEST_F(SkinPanel, BackgroundPictureCoversThePanelWithoutBorderStrips) {
  ShowForm();
  // A 60 x 40 panel with the background-picture section. The probes are spread from the top-left
  // to the far corner to show that the picture tiles over the whole panel from 0, 0, with no frame
  // strips.
  TbsSkinPanel* p = Add(TRect{10, 10, 70, 50});
  p->SetSkinDataName("kitbgpanel");
  p->SetSkinData(Skin.get());
  Pump();
  struct TProbe {
    int32_t X, Y;
    TColor Color;
  };
  for (const TProbe& t : {TProbe{0, 0, BGMark}, TProbe{8, 0, BGTile}, TProbe{16, 0, BGMark}, TProbe{0, 8, BGTile},
                          TProbe{48, 32, BGMark}, TProbe{59, 39, BGTile}})
    EXPECT_EQ(Probe(p, t.X, t.Y), t.Color) << t.X << "," << t.Y;
}

TEST_F(SkinPanel, SkinnedFrameAndTiledClient) {
  ShowForm();
  TbsSkinPanel* p = Add(TRect{10, 10, 110, 90});
  p->SetSkinData(Skin.get());
  Pump();
  // Samples the caption strip, the left side, the bottom strip, and the client part of an 100 x 80
  // panel.
  EXPECT_EQ(Probe(p, 50, 5), PanelCaption);
  EXPECT_EQ(Probe(p, 2, 40), PanelSide);
  EXPECT_EQ(Probe(p, 50, 75), PanelBottom);
  // Marks repeat 24 across and 12 down from the client's corner at 8, 20, while 12, 24 falls
  // between marks.
  EXPECT_EQ(Probe(p, 8, 20), PanelMark) << "client tiles start at the client's top-left";
  EXPECT_EQ(Probe(p, 8 + 24, 20), PanelMark);
  EXPECT_EQ(Probe(p, 8 + 24, 20 + 12), PanelMark);
  EXPECT_EQ(Probe(p, 12, 24), PanelClient);
  p->SetBorderStyle(TbsSkinBorderStyle::bvNone);
  p->Repaint();
  Pump();
  // Without a border, the client part's tiles start at the panel's own 0, 0.
  EXPECT_EQ(Probe(p, 0, 0), PanelMark) << "border-less: the client part covers the panel";
  EXPECT_EQ(Probe(p, 24, 12), PanelMark);
}

TEST_F(SkinPanel, EmptyCaptionDrawsNoSkinnedCaption) {
  ShowForm();
  TbsSkinPanel* p = Add(TRect{10, 10, 110, 90});
  p->SetCaptionMode(true);
  p->SetCheckedMode(true);
  p->SetSkinData(Skin.get());
  Pump();
  // With an empty caption, the whole skinned caption is skipped, including the check box image.
  EXPECT_EQ(CountColor(p->Handle(), TRect{0, 0, 100, 20}, PanelUnchecked), 0);
  p->SetCaption("Text");
  Pump();
  EXPECT_GT(CountColor(p->Handle(), TRect{0, 0, 100, 20}, PanelUnchecked), 100) << "the uncheck image";
  // The text is looked for from x = 20 on, to the right of the check box image.
  EXPECT_GT(CountColor(p->Handle(), TRect{20, 0, 100, 20}, PanelFont), 5) << "the text in the description's colour";
}

// A message panel: its skin's caption rect lies in the client part, under
// the top strip the panel paints its caption into.
TEST_F(SkinPanel, CaptionInTheClientPartIsDrawnOverIt) {
  ShowForm();
  // This changes the kit skin's own panel description, so every panel later skinned from it here
  // uses the new caption rect.
  auto* d =
      dynamic_cast<TbsDataSkinPanelControl*>(Skin->ControlDescriptions[size_t(Skin->GetControlIndex("panel"))].get());
  ASSERT_NE(d, nullptr);
  d->CaptionRect = TRect{8, 20, 32, 32};
  TbsSkinPanel* p = Add(TRect{10, 10, 110, 90});
  p->SetCaption("Processing");
  p->SetSkinData(Skin.get());
  Pump();
  // In the 100 x 80 panel the caption rect keeps 8 pixels to the right and bottom edges, following
  // the size change.
  EXPECT_EQ(p->CaptionRect(), (TRect{8, 20, 92, 72})) << "the caption rect follows the size";
  EXPECT_GT(CountColor(p->Handle(), TRect{8, 20, 92, 72}, PanelFont), 5);
  EXPECT_EQ(CountColor(p->Handle(), TRect{0, 0, 100, 20}, PanelFont), 0) << "nothing in the top strip";
}

TEST_F(SkinPanel, CaptionImageIndexOutOfRangeFallsBackToTheGlyph) {
  ShowForm();
  // One 8 x 8 red image, so index 0 is valid and index 1 is out of range.
  TImageList images(nullptr);
  images.SetWidth(8);
  images.SetHeight(8);
  TBitmap red;
  red.SetSize(8, 8);
  red.Canvas()->Brush()->SetColor(clRed);
  red.Canvas()->FillRect(TRect{0, 0, 8, 8});
  images.Add(&red, nullptr);
  TBitmap glyph;
  glyph.SetSize(10, 10);
  glyph.Canvas()->Brush()->SetColor(clLime);
  glyph.Canvas()->FillRect(TRect{0, 0, 10, 10});
  // One white corner pixel; the lime count below only asks for more than 80 of the 10 x 10 glyph's
  // pixels.
  glyph.Canvas()->SetPixels(0, 9, clWhite);
  TbsSkinPanel* p = Add(TRect{10, 10, 160, 90});
  p->SetCaption("Image");
  p->SetCaptionMode(true);
  p->SetCaptionImageList(&images);
  p->SetCaptionImageIndex(0);
  Pump();
  // 64 red pixels are the full 8 x 8 list image with no glyph set.
  EXPECT_EQ(CountColor(p->Handle(), TRect{0, 0, 150, 22}, clRed), 64) << "an image-list image without a glyph";
  p->SetCaptionImageIndex(1);
  Pump();
  // Index 1 does not exist, and with no glyph yet, nothing is drawn as the picture.
  EXPECT_EQ(CountColor(p->Handle(), TRect{0, 0, 150, 22}, clRed), 0);
  p->SetGlyph(&glyph);
  Pump();
  EXPECT_GT(CountColor(p->Handle(), TRect{0, 0, 150, 22}, clLime), 80) << "the glyph instead";
  // The list is a local of this test while the panel lives on with the form, so the panel is
  // detached from it before the list goes away.
  p->SetCaptionImageList(nullptr);
}

// ---- Contact sheet ---------------------------------------------------------------------------

TEST_F(SkinPanel, ContactSheet) {
  // The form is enlarged to hold a 4-column by 3-row grid of panels.
  Form->SetBounds(0, 0, 520, 260);
  ShowForm();
  // Each panel gets a caption and, optionally, the kit skin, before its own settings are applied.
  auto panel = [&](const TRect& R, const String& Caption, bool Skinned) {
    TbsSkinPanel* p = Add(R);
    p->SetCaption(Caption);
    if (Skinned) p->SetSkinData(Skin.get());
    return p;
  };
  panel(TRect{5, 5, 125, 85}, "", false);
  TbsSkinPanel* plainCaption = panel(TRect{130, 5, 250, 85}, "Plain caption", false);
  plainCaption->SetCaptionMode(true);
  plainCaption->SetCheckedMode(true);
  plainCaption->SetRollUpMode(true);
  plainCaption->SetChecked(true);
  TbsSkinPanel* raised = panel(TRect{255, 5, 375, 85}, "Raised", false);
  raised->SetBorderStyle(TbsSkinBorderStyle::bvRaised);
  raised->SetCaptionMode(true);
  raised->SetDefaultAlignment(TAlignment::taCenter);
  panel(TRect{380, 5, 510, 85}, "", true);
  TbsSkinPanel* skinned = panel(TRect{5, 90, 125, 170}, "Skinned", true);
  skinned->SetCaptionMode(true);
  skinned->SetCheckedMode(true);
  skinned->SetRollUpMode(true);
  TbsSkinGroupBox* group = Add<TbsSkinGroupBox>(TRect{130, 90, 250, 170});
  group->SetCaption("Group box");
  group->SetSkinData(Skin.get());
  auto* inside = new TButton(Form.get());
  inside->SetParent(group);
  inside->SetAlign(TAlign::alClient);
  inside->SetCaption("child");
  TbsSkinGroupBox* clear = Add<TbsSkinGroupBox>(TRect{255, 90, 375, 170});
  clear->SetCaption("Transparent");
  clear->SetSkinData(Skin.get());
  clear->SetTransparentMode(true);
  clear->SetRollUpMode(true);
  TbsSkinPanel* bg = panel(TRect{380, 90, 510, 170}, "", true);
  bg->SetSkinDataName("kitbgpanel");
  bg->SetSkinData(Skin.get());
  TbsSkinPanel* rolled = panel(TRect{5, 175, 250, 255}, "Rolled up", true);
  rolled->SetCaptionMode(true);
  rolled->SetRollUpMode(true);
  // Rolled up right away, this panel gets its height from the skin, as in the roll-up test.
  rolled->SetRollUpState(true);
  TbsSkinGroupBox* plainGroup = Add<TbsSkinGroupBox>(TRect{255, 175, 510, 255});
  plainGroup->SetCaption("Plain group box");
  Pump();
  EXPECT_EQ(rolled->Height(), 28);
  // The sheet is saved for viewing by eye; the one check before it confirms the rolled-up height.
  SaveSheet(Form.get(), "skinpanel-sheet");
}

}  // namespace
