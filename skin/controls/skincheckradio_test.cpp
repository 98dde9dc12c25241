/*
 * Tests the skinned check box and radio button: check state and group handling set from code,
 * mouse and keyboard input, flat and framed sizes, skinned images and morphing, the focus mark on
 * several skins, and a saved contact sheet. The fixture's Add builds each box on a shown form and
 * hooks OnClick to log the caption and the checked state at the moment it fires. States turns a
 * list of boxes into one letter each, so a step checks events and states against short strings.
 * Colours are read with Probe and compared with the test kit's skin colours.
 */
#include "skin/controls/skincheckradio.h"

#include <gtest/gtest.h>

#include "platform/gui/win_readback.h"
#include "platform/vcl/extctrls.h"
#include "skin/controls/skinpanel.h"
#include "skin/controls/testkit/skinkit_buttons.h"
#include "skin/controls/testkit/skinkit_testing.h"
#include "skin/engine/data/storedskin.h"

namespace {

using namespace SkinKit;

class SkinCheckRadio : public TSkinKitTest {
 public:
  // The box is owned by the form and placed in Parent. A radio also gets SkinDataName "radiobox",
  // as the header asks of builders. The handler reads Checked when it fires, so within a group the
  // log shows which box fired first and in which state.
  TbsSkinCheckRadioBox* Add(TWinControl* Parent, const String& Caption, const TRect& R, bool Radio = false,
                            int32_t Group = 0) {
    auto* b = new TbsSkinCheckRadioBox(Form.get());
    b->SetParent(Parent);
    b->SetCaption(Caption);
    b->SetRadio(Radio);
    if (Radio) b->SetSkinDataName("radiobox");
    b->SetGroupIndex(Group);
    b->SetBounds(R.Left, R.Top, R.Width(), R.Height());
    b->OnClick = [this, b](TObject*) { Events.push_back(b->Caption() + (b->Checked() ? "+" : "-")); };
    return b;
  }
  // One letter per box: u for state 0 (unchecked), c for state 1 (checked), g for anything else.
  // For example, r1 checked with five boxes unchecked gives "cuuuuu".
  static String States(std::initializer_list<TbsSkinCheckRadioBox*> Boxes) {
    String s;
    for (TbsSkinCheckRadioBox* b : Boxes) s += "ucg"[size_t(b->State()) == 0 ? 0 : size_t(b->State()) == 1 ? 1 : 2];
    return s;
  }
  // Sum of the three 8-bit channels, 0 to 765, carried in a TColor only as a number. The channel
  // order does not matter; white gives 765.
  static TColor Lightness(TColor C) { return TColor((C & 0xFF) + ((C >> 8) & 0xFF) + ((C >> 16) & 0xFF)); }

  std::vector<String> Events;
};

// ---- Check state from code -------------------------------------------------------------------

TEST_F(SkinCheckRadio, ProgrammaticSettersAndGroups) {
  ShowForm();
  // A second parent holds a radio with the same GroupIndex 1, so the steps can show that the group
  // is kept per parent.
  auto* other = new TPanel(Form.get());
  other->SetParent(Form.get());
  other->SetBounds(0, 150, 300, 60);
  TbsSkinCheckRadioBox* r1 = Add(Form.get(), "r1", TRect{5, 5, 100, 25}, true, 1);
  TbsSkinCheckRadioBox* r2 = Add(Form.get(), "r2", TRect{5, 30, 100, 55}, true, 1);
  TbsSkinCheckRadioBox* r3 = Add(Form.get(), "r3", TRect{5, 60, 100, 85}, true, 1);
  TbsSkinCheckRadioBox* c1 = Add(Form.get(), "c1", TRect{150, 5, 250, 25}, false, 2);
  TbsSkinCheckRadioBox* c2 = Add(Form.get(), "c2", TRect{150, 30, 250, 55}, false, 2);
  TbsSkinCheckRadioBox* elsewhere = Add(other, "x", TRect{5, 5, 100, 25}, true, 1);
  // Each step runs Do, then expects exactly its own OnClick log and the six states afterwards.
  struct TStep {
    const char* Name;
    std::function<void()> Do;
    std::vector<String> Events;
    const char* States;  // r1 r2 r3 c1 c2 x
  };
  const TStep steps[] = {
      {"check a radio", [&] { r1->SetChecked(true); }, {"r1+"}, "cuuuuu"},
      {"another radio of the group", [&] { r2->SetChecked(true); }, {"r2+"}, "ucuuuu"},
      {"another parent's radio", [&] { elsewhere->SetChecked(true); }, {"x+"}, "ucuuuc"},
      {"unchecking a radio fires nothing", [&] { r2->SetChecked(false); }, {}, "uuuuuc"},
      {"check box of a group", [&] { c1->SetChecked(true); }, {"c1+"}, "uuucuc"},
      {"its partner unchecks it, both fire", [&] { c2->SetChecked(true); }, {"c1-", "c2+"}, "uuuucc"},
      {"unchecking leaves the other unchecked", [&] { c2->SetChecked(false); }, {"c2-"}, "uuuuuc"},
      {"check box fires even without change", [&] { c2->SetChecked(false); }, {"c2-"}, "uuuuuc"},
      {"state grayed", [&] { c1->SetState(TCheckBoxState::cbGrayed); }, {"c1-"}, "uuuguc"},
      {"unchecking a grayed box keeps it", [&] { c1->SetChecked(false); }, {"c1-"}, "uuuguc"},
      {"state checked: no group handling",
       [&] {
         // c2 is checked first and the log is cleared, so only SetState's event is compared. c2
         // staying checked ("uuuccc") shows that SetState does no group handling.
         c2->SetChecked(true);
         Events.clear();
         c1->SetState(TCheckBoxState::cbChecked);
       },
       {"c1+"},
       "uuuccc"},
      {"state of a radio", [&] { r3->SetState(TCheckBoxState::cbChecked); }, {"r3+"}, "uucccc"},
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.Name);
    // Cleared before each step, since the steps share one log.
    Events.clear();
    s.Do();
    EXPECT_EQ(Events, s.Events);
    EXPECT_EQ(States({r1, r2, r3, c1, c2, elsewhere}), s.States);
    // After every step, including the grayed ones, Checked must agree with State being cbChecked.
    EXPECT_EQ(c1->Checked(), c1->State() == TCheckBoxState::cbChecked);
  }
}

// ---- Mouse and keys --------------------------------------------------------------------------

TEST_F(SkinCheckRadio, MouseCyclesThroughGrayedSpaceDoesNot) {
  ShowForm();
  for (bool skinned : {false, true}) {
    SCOPED_TRACE(skinned);
    TbsSkinCheckRadioBox* b = Add(Form.get(), "box", TRect{5, 5, 150, 30});
    if (skinned) b->SetSkinData(Skin.get());
    b->SetAllowGrayed(true);
    String seen;
    for (int32_t i = 0; i < 4; ++i) {
      // With AllowGrayed, each click moves unchecked to grayed, then to checked, then to
      // unchecked, then to grayed again, which gives "gcug" and four events.
      ClickAt(b, 5, 10);
      seen += States({b});
    }
    EXPECT_EQ(seen, "gcug");
    EXPECT_EQ(Events.size(), 4u);
    EXPECT_TRUE(b->Focused()) << "the click gave it the focus";
    seen.clear();
    for (int32_t i = 0; i < 3; ++i) {
      // From grayed, Space gives checked, then unchecked, then checked: "cuc". It never goes to
      // grayed.
      Press(VK_SPACE);
      seen += States({b});
    }
    EXPECT_EQ(seen, "cuc") << "Space never grays";
    Events.clear();
    // Deleting the box and clearing the log lets the skinned pass start from a fresh box and a
    // count of zero.
    delete b;
  }
}

// A radio group is one Tab stop, its checked button, and the arrows go round
// the group checking the button they reach; a check box stays a stop of its
// own.
TEST_F(SkinCheckRadio, ARadioGroupIsOneTabStopTheArrowsMoveInIt) {
  ShowForm();
  TbsSkinCheckRadioBox* before = Add(Form.get(), "before", TRect{5, 5, 100, 25});
  TbsSkinCheckRadioBox* r1 = Add(Form.get(), "r1", TRect{5, 30, 100, 50}, true, 1);
  TbsSkinCheckRadioBox* r2 = Add(Form.get(), "r2", TRect{5, 55, 100, 75}, true, 1);
  TbsSkinCheckRadioBox* r3 = Add(Form.get(), "r3", TRect{5, 80, 100, 100}, true, 1);
  const auto stops = [&] {
    String s;
    for (TbsSkinCheckRadioBox* b : {before, r1, r2, r3}) s += b->TabStop() ? "T" : "-";
    return s;
  };
  EXPECT_EQ(stops(), "TTTT") << "none checked: every button";
  // Once r2 is checked, the other radios of its group stop being Tab stops ("T-T-"). The check box
  // "before" stays a stop.
  r2->SetChecked(true);
  EXPECT_EQ(stops(), "T-T-");
  before->SetFocus();
  Press(VK_TAB);
  EXPECT_TRUE(r2->Focused());
  Press(VK_TAB);
  EXPECT_TRUE(before->Focused()) << "Tab leaves the group";
  r2->SetFocus();
  // Starting from r2: Down reaches r3, Right wraps to r1, Up wraps back to r3, and Left reaches
  // r2. Each button reached is focused and checked, and the rest of the group is unchecked.
  const struct {
    uint16_t Key;
    TbsSkinCheckRadioBox* Reached;
  } arrows[] = {{VK_DOWN, r3}, {VK_RIGHT, r1}, {VK_UP, r3}, {VK_LEFT, r2}};
  for (const auto& a : arrows) {
    Press(a.Key);
    EXPECT_TRUE(a.Reached->Focused()) << a.Reached->Caption();
    EXPECT_TRUE(a.Reached->Checked()) << a.Reached->Caption();
    EXPECT_EQ(States({r1, r2, r3}), a.Reached == r1 ? "cuu" : a.Reached == r2 ? "ucu" : "uuc");
  }
  EXPECT_EQ(stops(), "T-T-");
  // r2, the checked button, may no longer take the focus. It stops being a Tab stop, and r1 and r3
  // stay non-stops, giving "T---".
  r2->SetCanFocused(false);
  EXPECT_EQ(stops(), "T---") << "a button the keyboard may not reach is no stop";
}

TEST_F(SkinCheckRadio, CheckedRadioClickedAgainFiresNothing) {
  ShowForm();
  TbsSkinCheckRadioBox* a = Add(Form.get(), "a", TRect{5, 5, 150, 30}, true, 1);
  TbsSkinCheckRadioBox* b = Add(Form.get(), "b", TRect{5, 40, 150, 65}, true, 1);
  ClickAt(a, 5, 10);
  EXPECT_EQ(Events, std::vector<String>{"a+"});
  // A second click on a checked radio does not toggle it back, and OnClick does not fire, so the
  // log keeps one entry.
  ClickAt(a, 5, 10);
  EXPECT_EQ(Events.size(), 1u);
  ClickAt(b, 5, 10);
  EXPECT_EQ(Events, (std::vector<String>{"a+", "b+"}));
  EXPECT_FALSE(a->Checked());
  // The caption "a" has no ampersand, so Alt+A does nothing. After "&a" the same keys check a and
  // focus it.
  Press('A', hkAlt);
  EXPECT_EQ(Events.size(), 2u) << "no accelerator in the caption";
  a->SetCaption("&a");
  Press('A', hkAlt);
  EXPECT_TRUE(a->Checked());
  EXPECT_TRUE(a->Focused());
}

// ---- Sizes and looks --------------------------------------------------------------------------

TEST_F(SkinCheckRadio, FlatKeepsItsSizeFramedTakesTheDescriptions) {
  ShowForm();
  // The checkbox description gets mask picture 1. Framed boxes then get a window region, while a
  // flat box gets none.
  auto& D = dynamic_cast<TbsDataSkinCheckRadioControl&>(
      *Skin->ControlDescriptions[size_t(Skin->GetControlIndex("checkbox"))]);
  D.MaskPictureIndex = 1;
  TbsSkinCheckRadioBox* flat = Add(Form.get(), "flat", TRect{5, 5, 165, 37});
  flat->SetSkinData(Skin.get());
  // The flat look keeps the bounds that were given: 160 by 32.
  EXPECT_EQ(flat->Width(), 160);
  EXPECT_EQ(flat->Height(), 32);
  EXPECT_EQ(flat->Region(), nullptr);
  TbsSkinCheckRadioBox* framed = Add(Form.get(), "framed", TRect{5, 50, 165, 82});
  framed->SetFlat(false);
  framed->SetSkinData(Skin.get());
  // The framed look keeps the width, takes the description's height of 20, and places its text and
  // check image as the kit's description lays them out.
  EXPECT_EQ(framed->Width(), 160) << "a three-part frame keeps the width";
  EXPECT_EQ(framed->Height(), 20) << "and takes the description's height";
  EXPECT_NE(framed->Region(), nullptr);
  EXPECT_EQ(framed->TextRect(), (TRect{20, 0, 156, 20}));
  EXPECT_EQ(framed->CheckImagePos(), (TRect{3, 3, 16, 16}));
  EXPECT_EQ(Probe(framed, 100, 2), BoxFrame);
  EXPECT_EQ(Probe(framed, 9, 9), CheckFill[1]);
  SaveSheet(flat, "skincheckradio-flat");
  SaveSheet(framed, "skincheckradio-framed");
}

TEST_F(SkinCheckRadio, CheckImagesGrayedLighterAndParentBackground) {
  // The form's colour is distinctive, so probes can tell the parent's background from the box's
  // own pixels.
  Form->SetColor(SkinKit::Rgb(250, 210, 120));
  ShowForm();
  // Skin effects are off, so no morph runs and every probe sees the final image at once.
  Skin->SetEnableSkinEffects(false);
  TbsSkinCheckRadioBox* b = Add(Form.get(), "", TRect{5, 5, 150, 31});
  b->SetSkinData(Skin.get());
  // The box is 26 high, so its middle row is 13 and the image's top is 13 - CheckSize/2. It starts
  // 3 pixels from the left. cx and cy are the image's centre.
  const int32_t y = 13 - CheckSize / 2;  // the image's top
  const int32_t cx = 3 + CheckSize / 2, cy = y + CheckSize / 2;
  EXPECT_EQ(Probe(b, 100, 5), SkinKit::Rgb(250, 210, 120)) << "a flat box shows its parent";
  EXPECT_EQ(Probe(b, 3, y), SkinKit::Rgb(250, 210, 120)) << "the check image's margin is transparent";
  EXPECT_EQ(Probe(b, cx, cy), CheckFill[1]);
  b->SetChecked(true);
  const TColor checked = Probe(b, cx, cy);
  EXPECT_EQ(checked, CheckFill[0]);
  b->SetState(TCheckBoxState::cbGrayed);
  const TColor grayed = Probe(b, cx, cy);
  // Grayed must be more than 60 lighter than checked, measured as a channel sum.
  EXPECT_GT(Lightness(grayed), Lightness(checked) + 60) << "grayed is the checked image lightened";
  b->SetState(TCheckBoxState::cbChecked);
  MoveTo(b, 5, 5);
  EXPECT_EQ(Probe(b, cx, cy), CheckFill[2]) << "hot";
  b->SetEnabled(false);
  EXPECT_EQ(Probe(b, cx, cy), CheckFill[4]) << "disabled";
  // A radio box without hot and disabled images falls back to the plain ones.
  TbsSkinCheckRadioBox* r = Add(Form.get(), "", TRect{5, 40, 150, 66}, true, 1);
  // The radio description here has no hot or disabled images, so both cases show CheckFill[6].
  r->SetSkinData(Skin.get());
  r->SetChecked(true);
  MoveTo(r, 5, 5);
  EXPECT_EQ(Probe(r, cx, cy), CheckFill[6]);
  r->SetEnabled(false);
  EXPECT_EQ(Probe(r, cx, cy), CheckFill[6]);
}

TEST_F(SkinCheckRadio, FramedMorphsToTheActiveImage) {
  ShowForm();
  TbsSkinCheckRadioBox* b = Add(Form.get(), "morph", TRect{5, 5, 150, 30});
  b->SetFlat(false);
  b->SetSkinData(Skin.get());
  // Five ticks of 20 ms of the test clock take MorphPos from 0 to 1.0 while the pointer is inside.
  // Five more after leaving take it back to 0.0.
  MoveTo(b, 60, 5);
  for (int32_t i = 0; i < 5; ++i) {
    H().AdvanceClock(20);
    Pump();
  }
  EXPECT_EQ(b->MorphPos(), 1.0);
  EXPECT_EQ(Probe(b, 100, 2), BoxActiveFrame);
  MoveTo(b, 200, 200);
  for (int32_t i = 0; i < 5; ++i) {
    H().AdvanceClock(20);
    Pump();
  }
  EXPECT_EQ(b->MorphPos(), 0.0);
  EXPECT_EQ(Probe(b, 100, 2), BoxFrame);
  b->SetFlat(true);
  // ChangeSkinData reapplies the description for the flat look. After a hover tick, the pixel at
  // (100,2) must still be the form's colour.
  b->ChangeSkinData();
  MoveTo(b, 60, 5);
  H().AdvanceClock(20);
  Pump();
  EXPECT_EQ(Probe(b, 100, 2), Rgb(Form->Color())) << "a flat box shows no frame image, morphing or not";
}

// In every skin the focus of a box on a skinned panel shows: its dots stand
// out from the face under them, whatever colour the face is.
TEST_F(SkinCheckRadio, FocusShowsOnTheFaceOfEverySkin) {
  ShowForm();
  auto* other = Add(Form.get(), "other", TRect{5, 100, 100, 125});
  for (int32_t n = 1; n <= 10; ++n) {
    SCOPED_TRACE("skin " + std::to_string(n));
    // Each of the ten stored skins is loaded from the build directory with effects off. This way a
    // changed pixel can come only from the focus.
    TbsSkinData skin(nullptr);
    TbsCompressedStoredSkin container(nullptr);
    container.LoadFromCompressedFile(String(SKINS_BUILD_DIR "/skn/") + std::to_string(n) + ".skn");
    ASSERT_TRUE(skin.LoadCompressedStoredSkin(&container));
    skin.SetEnableSkinEffects(false);
    auto* panel = new TbsSkinPanel(Form.get());
    panel->SetParent(Form.get());
    panel->SetBounds(0, 0, 300, 60);
    panel->SetSkinData(&skin);
    TbsSkinCheckRadioBox* box = Add(panel, "Output folder:", TRect{10, 15, 200, 40});
    box->SetSkinData(&skin);
    // Another box takes the focus first, so "before" shows the unfocused face.
    other->SetFocus();
    Pump();
    std::unique_ptr<TBitmap> before = WindowPixels(box->Handle(), false);
    box->SetFocus();
    Pump();
    std::unique_ptr<TBitmap> after = WindowPixels(box->Handle(), false);
    ASSERT_TRUE(before && after);
    // Counts the pixels that change with the focus and sums their lightness differences. The
    // average must be at least 150 of 765.
    int32_t dots = 0, contrast = 0;
    for (int32_t y = 0; y < after->Height(); ++y)
      for (int32_t x = 0; x < after->Width(); ++x) {
        const TColor a = before->Canvas()->Pixels(x, y), b = after->Canvas()->Pixels(x, y);
        if (a == b) continue;
        ++dots;
        contrast += std::abs(int32_t(Lightness(a)) - int32_t(Lightness(b)));
      }
    ASSERT_GT(dots, 0) << "no focus shown";
    EXPECT_GE(contrast / dots, 150) << "the focus dots hardly differ from the face";
    if (n == 10) SaveSheet(panel, "skincheckradio-focus-skin10");
    // The panel is deleted within the pass, while its skin, a local of this pass, still exists.
    delete panel;
  }
}

TEST_F(SkinCheckRadio, ContactSheet) {
  Form->SetColor(TColor(0xE8F0F8));
  Form->SetBounds(50, 50, 330, 320);
  ShowForm();
  const char* names[] = {"Unchecked", "Checked", "Grayed", "Hot", "Disabled"};
  int32_t y = 4;
  // Four rows: plain check, plain radio, skinned check and skinned radio. Each row holds three
  // boxes, each 106 wide, per line. Radios skip Grayed, so a radio row wraps after Checked and a
  // check row wraps after Grayed.
  for (int32_t look = 0; look < 4; ++look) {
    const bool skinned = look >= 2, radio = look % 2 == 1;
    TbsSkinCheckRadioBox* hot = nullptr;
    for (int32_t i = 0; i < 5; ++i) {
      if (radio && i == 2) continue;
      TbsSkinCheckRadioBox* b =
          Add(Form.get(), names[i], TRect{4 + 106 * (i % 3), y, 106 + 106 * (i % 3), y + 22}, radio, 0);
      if (radio) b->SetSkinDataName("radiobox");
      if (skinned) b->SetSkinData(Skin.get());
      b->SetChecked(i != 0);
      if (i == 2) b->SetState(TCheckBoxState::cbGrayed);
      if (i == 4) b->SetEnabled(false);
      if (i == 3) hot = b;
      if (i == 2 || (radio && i == 1)) y += 24;
    }
    // There is one pointer, so only the skinned radio row's Hot box is shown hovered.
    if (look == 3 && hot != nullptr) MoveTo(hot, 5, 5);
    y += 28;
  }
  // Framed boxes, skinned and plain.
  for (bool skinned : {false, true}) {
    // A framed box in each look, plain and skinned, is checked for the sheet.
    TbsSkinCheckRadioBox* b = Add(Form.get(), "Framed", TRect{4, y, 154, y + 22});
    b->SetFlat(false);
    if (skinned) b->SetSkinData(Skin.get());
    b->SetChecked(true);
    y += 26;
  }
  Pump();
  SaveSheet(Form.get(), "skincheckradio-sheet");
}

}  // namespace
