/*
 * Exercises the skinned control bases through small subclasses that log or count their overridden
 * hooks. The tests cover resize modes and CalcSize, skin-rectangle mapping, tiled and stretched
 * client fills read back by pixel probes, and the order of the skin-change walk. They also cover
 * masked regions, centring on a tool bar host, the cached geometry of the windowless base,
 * parent-change broadcasts, handlers that delete the control mid-call, the skin font rule and a
 * saved contact sheet. Most controls are made through SkinBase::Add, which sets parent, bounds and
 * only then the skin data, so the skin is applied to a control that already has a parent and a
 * size.
 */
#include "skin/engine/controlbase/skinctrls.h"

#include <gtest/gtest.h>

#include "skin/engine/controlbase/graphicskinctrls.h"
#include "skin/controls/testkit/skinkit_testing.h"
#include "skin/engine/data/skinmessages.h"

namespace {

using namespace SkinKit;

// A windowed test control of the kit, with a log of the skin-change steps.
class TKitControl : public TbsSkinCustomControl {
 public:
  // The name is set before any skin data is attached. Strips sets the base's protected
  // FPaintInStrips flag, so the fill test can run both painting paths against the same expected
  // pixels.
  TKitControl(TComponent* AOwner, const String& Name, bool Strips = false) : TbsSkinCustomControl(AOwner) {
    SetSkinDataName(Name);
    FPaintInStrips = Strips;
  }
  void BeforeChangeSkinData() override {
    TbsSkinCustomControl::BeforeChangeSkinData();
    // Logged after the base call, so the entry shows the index the base left behind; the sequence
    // test expects "before -1" here.
    Log.push_back("before " + std::to_string(FSkinIndex));
  }
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override {
    TbsSkinCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    // Records the size the base settled on after its own CalcSize, not the requested one, so the
    // log shows when fixed dimensions were imposed.
    Log.push_back("size " + std::to_string(Width()) + "x" + std::to_string(Height()));
  }
  void SetControlRegion() override {
    TbsSkinCustomControl::SetControlRegion();
    Log.push_back("region");
  }
  // Counted so that a test can tell whether painting recomputes the geometry or reuses the
  // geometry from SetBounds.
  void CalcSize(int32_t& AWidth, int32_t& AHeight) override {
    ++CalcSizes;
    TbsSkinCustomControl::CalcSize(AWidth, AHeight);
  }
  // Exposes the protected TakeFocusOnPress so the freeing test can make a press raise OnEnter.
  bool PressTakesFocus() { return TakeFocusOnPress(); }
  std::vector<String> Log;
  int32_t ParentChanges = 0;
  int32_t Images = 0;
  int32_t CalcSizes = 0;

 protected:
  // Read by the broadcast test, which expects one call per resize of a stretched parent and none
  // for a tiled one.
  void ParentBackgroundChanged() override { ++ParentChanges; }
  // Both picture paths bump the same counter and write the same log entry, so tests need not know
  // which path ran.
  void CreateControlDefaultImage(TBitmap* B) override {
    ++Images;
    Log.push_back("paint");
    TbsSkinCustomControl::CreateControlDefaultImage(B);
  }
  void CreateControlSkinImage(TBitmap* B) override {
    ++Images;
    Log.push_back("paint");
    TbsSkinCustomControl::CreateControlSkinImage(B);
  }
};

class TKitGraphic : public TbsGraphicSkinCustomControl {
 public:
  TKitGraphic(TComponent* AOwner, const String& Name) : TbsGraphicSkinCustomControl(AOwner) { SetSkinDataName(Name); }
  void CalcSize(int32_t& AWidth, int32_t& AHeight) override {
    ++CalcSizes;
    TbsGraphicSkinCustomControl::CalcSize(AWidth, AHeight);
  }
  // The windowless base is checked through its message stream instead: every WM_SKIN_PARENTCHANGED
  // reaching Dispatch is counted before the base handles it.
  void Dispatch(TMessage& Message) override {
    if (Message.Msg == WM_SKIN_PARENTCHANGED) ++ParentChanges;
    TbsGraphicSkinCustomControl::Dispatch(Message);
  }
  int32_t CalcSizes = 0;
  int32_t ParentChanges = 0;
};

// A tool bar stand-in whose adjusted client area starts 4 pixels down.
class TFakeToolBar : public TCustomControl, public IbsToolBarHost {
 public:
  using TCustomControl::TCustomControl;
  // Adjust is switched off at the end of the centring test to show that the requested top then
  // stands.
  bool AdjustControls() const override { return Adjust; }
  TRect AdjustedClientRect() override { return GetAdjustedClientRect(this); }
  TCustomImageList* Images() const override { return nullptr; }
  TCustomImageList* HotImages() const override { return nullptr; }
  TCustomImageList* DisabledImages() const override { return nullptr; }
  bool Adjust = true;

 protected:
  // Moves the top of the adjusted client area down by 4, so GetAdjustedClientRect on a 200 x 40
  // bar yields (0, 4, 200, 40).
  void AdjustClientRect(TRect& Rect) override { Rect.Top += 4; }
};

class SkinBase : public TSkinKitTest {
 public:
  // The order matters: skin data comes last, so the description is looked up and applied to a
  // control that already has a parent and bounds.
  TKitControl* Add(const String& Name, const TRect& R, bool Strips = false) {
    auto* c = new TKitControl(Form.get(), Name, Strips);
    c->SetParent(Form.get());
    c->SetBounds(R.Left, R.Top, R.Width(), R.Height());
    c->SetSkinData(Skin.get());
    return c;
  }
};

// Each case starts at 20 x 20 and then asks for 50 x 40. Mode 1 keeps both sizes, mode 2 fixes the
// height and mode 3 fixes the width. Mode 0 imposes the skin's own size where the description has
// one (kitfixed 24 x 18, kitnopicture 30 x 30) and keeps the request where it has none.
TEST_F(SkinBase, ResizeModesAndCalcSize) {
  struct {
    const char* Name;
    int32_t Mode, W, H;
    TRect Client;
  } cases[] = {
      {"kitpanel", 1, 50, 40, {10, 10, 40, 30}},
      {"kithbar", 2, 50, 10, {10, 0, 40, 10}},
      {"kitvbar", 3, 10, 40, {0, 10, 10, 30}},
      {"kitfixed", 0, 24, 18, {0, 0, 0, 0}},
      {"kitnopicture", 0, 30, 30, {0, 0, 0, 0}},
      // Another kind of description: mode 0, no picture, no skin size.
      {"kitother", 0, 50, 40, {0, 0, 0, 0}},
  };
  ShowForm();
  for (const auto& c : cases) {
    TKitControl* k = Add(c.Name, TRect{0, 0, 20, 20});
    k->SetBounds(0, 0, 50, 40);
    EXPECT_EQ(k->ResizeMode(), c.Mode) << c.Name;
    EXPECT_EQ(k->Width(), c.W) << c.Name;
    EXPECT_EQ(k->Height(), c.H) << c.Name;
    // The client part scaled to the current size; mode 0 cases expect an empty rectangle.
    EXPECT_EQ(k->SizedClientRect(), c.Client) << c.Name;
    // Every later SetBounds keeps the fixed dimensions.
    k->SetBounds(0, 0, 70, 70);
    // After asking for 70 x 70, a mode 3 control keeps width 10, and a mode 0 case whose first
    // width differed from 50 keeps that width (kitfixed 24). Every other case takes 70: kitother
    // is mode 0 but had kept 50, so it follows the request.
    EXPECT_EQ(k->Width(), c.Mode == 3 ? 10 : c.Mode == 0 && c.W != 50 ? c.W : 70) << c.Name;
    EXPECT_EQ(k->Height(), c.Mode == 2 ? 10 : c.Mode == 0 && c.H != 40 ? c.H : 70) << c.Name;
    delete k;
  }
}

TEST_F(SkinBase, MapSkinRectTable) {
  struct {
    const char* Name;
    TRect R, Expected;
  } cases[] = {
      // Nine-part at 50 x 40: dW 20, dH 10.
      {"kitpanel", {1, 1, 5, 5}, {1, 1, 5, 5}},
      {"kitpanel", {21, 1, 25, 5}, {41, 1, 45, 5}},
      {"kitpanel", {1, 21, 5, 25}, {1, 31, 5, 35}},
      {"kitpanel", {21, 21, 25, 25}, {41, 31, 45, 35}},
      {"kitpanel", {0, 0, 10, 10}, {0, 0, 10, 10}},  // the area's own right and bottom edges are outside it
      {"kitpanel", {2, 2, 25, 8}, {2, 2, 45, 8}},
      {"kitpanel", {2, 2, 25, 25}, {2, 2, 45, 35}},
      {"kitpanel", {2, 22, 25, 28}, {2, 32, 45, 38}},
      {"kitpanel", {2, 2, 8, 25}, {2, 2, 8, 35}},
      {"kitpanel", {22, 2, 28, 25}, {42, 2, 48, 35}},
      {"kitpanel", {12, 12, 18, 18}, {12, 12, 18, 18}},
      // Three-part at 50 wide (dW 20) and 40 high (dH 10).
      {"kithbar", {2, 2, 25, 8}, {2, 2, 45, 8}},
      {"kithbar", {21, 1, 25, 5}, {41, 1, 45, 5}},
      {"kithbar", {2, 2, 8, 8}, {2, 2, 8, 8}},
      {"kitvbar", {1, 2, 5, 25}, {1, 2, 5, 35}},
      {"kitvbar", {1, 21, 5, 25}, {1, 31, 5, 35}},
      {"kitfixed", {1, 1, 5, 5}, {1, 1, 5, 5}},
  };
  ShowForm();
  for (const auto& c : cases) {
    TKitControl* k = Add(c.Name, TRect{0, 0, 50, 40});
    TRect mapped;
    // Each edge is mapped on its own. An edge past the skin's client part moves by dW (or dH); an
    // edge before or inside it stays. For example, {22, 2, 28, 25} becomes {42, 2, 48, 35}, while
    // {12, 12, 18, 18}, inside the client part, is unchanged.
    k->MapSkinRect(c.R, mapped);
    EXPECT_EQ(mapped, c.Expected) << c.Name << " " << c.R.Left << "," << c.R.Top << "," << c.R.Right << ","
                                  << c.R.Bottom;
    delete k;
  }
}

// A 45 x 45 nine-part control: its client part (10, 10, 35, 35) is 25 wide
// and high, filled from a 10 x 10 tile marked at its top-left.
TEST_F(SkinBase, ClientFillTiledAndStretchedByPixelProbes) {
  // MarkAt are points expected to show the tile's mark, and ClientAt are points expected to show
  // the fill colour. kitpanel repeats its mark every 10 pixels. For kitpanelfull the single mark
  // is scaled with the 25-pixel part and reaches (14, 14). The horz and vert variants stretch
  // along one axis and repeat along the other.
  struct {
    const char* Name;
    TPoint MarkAt[3], ClientAt[2];
  } cases[] = {
      {"kitpanel", {{10, 10}, {21, 21}, {31, 31}}, {{12, 12}, {34, 34}}},
      {"kitpanelfull", {{10, 10}, {14, 14}, {11, 14}}, {{15, 15}, {31, 31}}},
      {"kitpanelhorz", {{10, 10}, {21, 14}, {31, 12}}, {{12, 10}, {22, 12}}},
      {"kitpanelvert", {{10, 10}, {14, 21}, {12, 31}}, {{10, 12}, {12, 22}}},
  };
  ShowForm();
  // Both painting paths must give identical pixels, so every case runs with and without strips.
  for (bool strips : {true, false}) {
    for (const auto& c : cases) {
      TKitControl* k = Add(c.Name, TRect{10, 10, 55, 55}, strips);
      Pump();
      for (const TPoint& p : c.MarkAt) EXPECT_EQ(Probe(k, p.X, p.Y), Mark) << c.Name << " " << p.X << "," << p.Y;
      for (const TPoint& p : c.ClientAt)
        EXPECT_EQ(Probe(k, p.X, p.Y), Client) << c.Name << " " << p.X << "," << p.Y << " strips " << strips;
      // Corners and sides come from the fixed parts of the picture whatever the client fill mode,
      // so these probes are the same for every case.
      EXPECT_EQ(Probe(k, 0, 0), TopLeft);
      EXPECT_EQ(Probe(k, 44, 0), TopRight);
      EXPECT_EQ(Probe(k, 0, 44), BottomLeft);
      EXPECT_EQ(Probe(k, 44, 44), BottomRight);
      EXPECT_EQ(Probe(k, 22, 2), TopSide) << c.Name;
      EXPECT_EQ(Probe(k, 40, 22), RightSide) << c.Name;
      delete k;
    }
  }
}

// The form component's walk: BeforeChangeSkinData, then ChangeSkinData
// (look-up, resize through SetBounds, region, repaint).
TEST_F(SkinBase, SkinChangeSequenceAndPlainLook) {
  ShowForm();
  // Add already imposes kitfixed's 24-pixel width; asking for 50 again on the next line must not
  // undo it.
  TKitControl* k = Add("kitfixed", TRect{10, 10, 60, 50});
  k->SetBounds(10, 10, 50, 40);
  EXPECT_EQ(k->Width(), 24);
  Pump();
  EXPECT_EQ(Probe(k, 5, 5), Fixed);
  EXPECT_EQ(Probe(k, 0, 0), Mark);
  k->Log.clear();
  // BeforeChangeSkinData drops the index to -1 before the new name is set, which the first log
  // entry records.
  k->BeforeChangeSkinData();
  EXPECT_EQ(k->SkinIndex(), -1);
  k->SetSkinDataName("kitpanel");
  k->ChangeSkinData();
  EXPECT_EQ(k->SkinIndex(), Skin->GetControlIndex("kitpanel"));
  // Switching to the resizable kitpanel logs no size step: only the region and a repaint follow.
  EXPECT_EQ(k->Log, (std::vector<String>{"before -1", "region", "paint"}));
  // A fixed description applies its width, then its height.
  k->SetBounds(10, 10, 50, 40);
  k->Log.clear();
  k->SetSkinDataName("kitfixed");
  k->ChangeSkinData();
  // The width goes through SetBounds, whose own CalcSize fixes the height too.
  EXPECT_EQ(k->Log, (std::vector<String>{"region", "paint", "size 24x18"}));

  // A missing name: unskinned, no message.
  k->SetSkinDataName("nosuchcontrol");
  k->ChangeSkinData();
  Pump();
  // A missing name leaves the control unskinned, and it paints the plain button-face look.
  EXPECT_EQ(k->SkinIndex(), -1);
  EXPECT_EQ(Probe(k, 5, 5), Rgb(clBtnFace));
  // Removing the skin data clears the reference: plain again.
  k->SetSkinDataName("kitfixed");
  k->ChangeSkinData();
  Pump();
  EXPECT_EQ(Probe(k, 5, 5), Fixed);
  Skin.reset();
  EXPECT_EQ(k->SkinData(), nullptr);
  // Repaint is read back without Pump, so the plain look must appear from this call alone.
  k->Repaint();
  EXPECT_EQ(Probe(k, 5, 5), Rgb(clBtnFace));
  // A description without picture paints the plain look too.
  Skin = CreateKitSkinData(nullptr);
  TKitControl* nopic = Add("kitnopicture", TRect{100, 10, 130, 40});
  Pump();
  // The description is found (index at least 0), yet with no picture the plain look is drawn.
  EXPECT_GE(nopic->SkinIndex(), 0);
  EXPECT_EQ(Probe(nopic, 5, 5), Rgb(clBtnFace));
}

TEST_F(SkinBase, EmptySizePaintsNothingAndDefaultWidthZeroKeepsWidth) {
  ShowForm();
  TKitControl* k = Add("kitpanel", TRect{10, 10, 60, 50});
  Pump();
  // The counter is reset after the first paint; one repaint at a non-empty size builds exactly one
  // image.
  k->Images = 0;
  k->Repaint();
  EXPECT_EQ(k->Images, 1);
  // First a zero width, then a zero height; neither builds an image.
  for (const TRect& r : {TRect{10, 10, 10, 50}, TRect{10, 10, 60, 10}}) {
    k->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    k->Images = 0;
    k->Repaint();
    EXPECT_EQ(k->Images, 0) << r.Width() << "x" << r.Height();
  }
  k->SetBounds(10, 10, 50, 40);
  // When no description is found, the default height 33 is applied, while a default width of 0
  // leaves the width of 50 alone.
  k->SetDefaultWidth(0);
  k->SetDefaultHeight(33);
  k->SetSkinDataName("nosuchcontrol");
  k->ChangeSkinData();
  EXPECT_EQ(k->Width(), 50);
  EXPECT_EQ(k->Height(), 33);
}

// The mask's left half is the window: a press on the right half goes to the
// window below.
TEST_F(SkinBase, MaskedControlPassesClicksOutsideItsRegion) {
  std::vector<String> log;
  // The button is created before the masked control and sits under it after BringToFront, so it
  // receives what the mask leaves out.
  auto* below = new TTestButton(Form.get());
  below->SetParent(Form.get());
  below->SetBounds(10, 10, 40, 40);
  below->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int32_t, int32_t) { log.push_back("below"); };
  ShowForm();
  TKitControl* k = Add("kitmasked", TRect{10, 10, 40, 40});
  k->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int32_t, int32_t) { log.push_back("masked"); };
  k->BringToFront();
  Pump();
  // A masked description gives the control a window region, which is what lets the press at (20,
  // 5) fall through.
  ASSERT_NE(k->Region(), nullptr);
  EXPECT_EQ(Probe(k, 5, 5), Masked);
  ClickAt(k, 5, 5);
  ClickAt(k, 20, 5);
  EXPECT_EQ(log, (std::vector<String>{"masked", "below"}));
  // Without a description the region goes.
  k->SetSkinDataName("nosuchcontrol");
  k->ChangeSkinData();
  // Without a description the region is removed, so the whole rectangle takes presses again.
  EXPECT_EQ(k->Region(), nullptr);
}

TEST_F(SkinBase, CentredOnAToolBarHost) {
  auto* bar = new TFakeToolBar(Form.get());
  bar->SetParent(Form.get());
  bar->SetBounds(0, 0, 200, 40);
  ShowForm();
  // Adjusted client area (0, 4, 200, 40): centre 4 + 18.
  auto* plain = new TKitControl(Form.get(), "nosuchcontrol");
  plain->SetParent(bar);
  plain->SetBounds(0, 0, 20, 11);
  // Centre is 4 + 36 / 2 = 22, and with integer halving the top is 22 - 11 / 2 = 17; the requested
  // top of 0 is ignored.
  EXPECT_EQ(plain->Top(), 17);
  auto* fixed = new TKitControl(Form.get(), "kitfixed");
  fixed->SetParent(bar);
  fixed->SetSkinData(Skin.get());
  fixed->SetBounds(30, 0, 30, 30);
  // kitfixed's CalcSize makes the control 18 high, so the top is 22 - 9 = 13.
  EXPECT_EQ(fixed->Top(), 13);
  auto* graphic = new TKitGraphic(Form.get(), "kitfixed");
  graphic->SetParent(bar);
  graphic->SetSkinData(Skin.get());
  graphic->SetBounds(70, 2, 30, 30);
  // The windowless base is centred the same way, and its requested top of 2 is ignored.
  EXPECT_EQ(graphic->Top(), 13);
  bar->Adjust = false;
  plain->SetBounds(0, 2, 20, 11);
  // With AdjustControls false, the requested top of 2 is kept.
  EXPECT_EQ(plain->Top(), 2);
}

TEST_F(SkinBase, WindowlessControlUsesTheGeometryOfItsLastSetBounds) {
  ShowForm();
  auto* fixed = new TKitGraphic(Form.get(), "kitfixed");
  fixed->SetParent(Form.get());
  fixed->SetSkinData(Skin.get());
  fixed->SetBounds(10, 10, 60, 60);
  // The fixed description overrides the requested 60 x 60 even without a window.
  EXPECT_EQ(fixed->Width(), 24);
  EXPECT_EQ(fixed->Height(), 18);

  auto* panel = new TKitGraphic(Form.get(), "kitpanel");
  panel->SetParent(Form.get());
  panel->SetSkinData(Skin.get());
  panel->SetBounds(100, 10, 45, 45);
  EXPECT_EQ(panel->SizedClientRect(), (TRect{10, 10, 35, 35}));
  panel->CalcSizes = 0;
  panel->Repaint();
  Pump();
  EXPECT_EQ(panel->CalcSizes, 0) << "painting reuses the geometry of SetBounds";
  // Windowless controls draw on the form, so pixels are read from the form's handle at form
  // coordinates.
  EXPECT_EQ(PixelOf(Form->Handle(), 100 + 44, 10), TopRight);
  EXPECT_EQ(PixelOf(Form->Handle(), 100 + 12, 10 + 12), Client);
  EXPECT_EQ(PixelOf(Form->Handle(), 10 + 5, 10 + 5), Fixed);

  // The windowed one brings its geometry up to date on every paint.
  TKitControl* windowed = Add("kitpanel", TRect{160, 10, 205, 55});
  Pump();
  windowed->CalcSizes = 0;
  windowed->Repaint();
  // Unlike the windowless base, a windowed control runs CalcSize again during its paint.
  EXPECT_GT(windowed->CalcSizes, 0);

  auto* plain = new TKitGraphic(Form.get(), "nosuchcontrol");
  plain->SetParent(Form.get());
  plain->SetBounds(10, 100, 20, 20);
  plain->SetSkinData(Skin.get());
  Pump();
  // A windowless control whose name is not found paints the plain button face.
  EXPECT_EQ(PixelOf(Form->Handle(), 15, 105), Rgb(clBtnFace));
}

// A stretched background tells its children after every resize.
TEST_F(SkinBase, StretchedParentBroadcastsToItsChildren) {
  ShowForm();
  TKitControl* parent = Add("kitpanelfull", TRect{10, 10, 80, 80});
  auto* child = new TKitControl(Form.get(), "kitfixed");
  child->SetParent(parent);
  auto* graphic = new TKitGraphic(Form.get(), "kitfixed");
  graphic->SetParent(parent);
  // Resizing a stretched parent notifies each child once, whether windowed or windowless.
  parent->SetBounds(10, 10, 90, 90);
  EXPECT_EQ(child->ParentChanges, 1);
  EXPECT_EQ(graphic->ParentChanges, 1);
  TKitControl* tiled = Add("kitpanel", TRect{100, 10, 150, 60});
  auto* other = new TKitControl(Form.get(), "kitfixed");
  other->SetParent(tiled);
  tiled->SetBounds(100, 10, 160, 70);
  // A tiled parent's resize sends no notification.
  EXPECT_EQ(other->ParentChanges, 0);
}

// A handler that frees the control on its way (its parent's OnMouseEnter or
// OnMouseLeave as the mouse comes or goes, its own OnEnter as a press takes
// the focus) ends the control's work there (ASan); the form goes on.
TEST_F(SkinBase, AHandlerFreeingTheControlOnTheWayEndsItsWorkThere) {
  struct TCase {
    const char* Name;
    bool Graphic;
    // Arm installs a handler that calls Free. Act then drives the victim through the path that
    // runs that handler.
    std::function<void(TControl* Victim, TKitControl* Parent, std::function<void()> Free)> Arm;
    std::function<void(TControl* Victim)> Act;
  };
  const auto viaParent = [](uint32_t Msg) {
    return [Msg](TControl*, TKitControl* Parent, std::function<void()> Free) {
      (Msg == CM_MOUSEENTER ? Parent->OnMouseEnter : Parent->OnMouseLeave) = [Free](TObject*) { Free(); };
    };
  };
  // The message goes straight to the victim; the test relies on the victim's handling of it to
  // fire the parent's handler.
  const auto perform = [](uint32_t Msg) { return [Msg](TControl* Victim) { Victim->Perform(Msg, 0, 0); }; };
  const TCase cases[] = {
      {"the parent's OnMouseEnter, windowed", false, viaParent(CM_MOUSEENTER), perform(CM_MOUSEENTER)},
      {"the parent's OnMouseLeave, windowed", false, viaParent(CM_MOUSELEAVE), perform(CM_MOUSELEAVE)},
      {"the parent's OnMouseEnter, windowless", true, viaParent(CM_MOUSEENTER), perform(CM_MOUSEENTER)},
      {"the parent's OnMouseLeave, windowless", true, viaParent(CM_MOUSELEAVE), perform(CM_MOUSELEAVE)},
      {"its own OnEnter as a press takes the focus", false,
       [](TControl* Victim, TKitControl*, std::function<void()> Free) {
         // Fired in place, not through a copy: the free runs from a copy of its own.
         static_cast<TKitControl*>(Victim)->OnEnter = [Free](TObject*) {
           const std::function<void()> free = Free;
           free();
         };
       },
       [](TControl* Victim) { EXPECT_TRUE(static_cast<TKitControl*>(Victim)->PressTakesFocus()); }},
  };
  ShowForm();
  for (const TCase& c : cases) {
    TKitControl* parent = Add("kitpanel", TRect{10, 10, 120, 120});
    TControl* victim = nullptr;
    if (c.Graphic)
      victim = new TKitGraphic(Form.get(), "kitfixed");
    else
      victim = new TKitControl(Form.get(), "kitfixed");
    victim->SetParent(parent);
    victim->SetBounds(10, 10, 40, 30);
    int32_t frees = 0;
    // Free deletes the victim and clears the captured pointer, so a second call does nothing and
    // the count stays at one.
    c.Arm(victim, parent, [&victim, &frees] {
      if (victim == nullptr) return;
      ++frees;
      delete victim;
      victim = nullptr;
    });
    // The pointer is taken before Act, because Free nulls the victim variable while the call is
    // still running.
    TControl* const target = victim;
    c.Act(target);
    EXPECT_EQ(frees, 1) << c.Name;
    // The deleted victim must also have left its parent's control list.
    EXPECT_EQ(parent->ControlCount(), 0) << c.Name;
    delete parent;
    // Repainting the form after the parent is gone shows that the form keeps working.
    Form->Repaint();
  }
}

// The canvas font of skinned text: the description's or the default font,
// with the charset of the skin's resource strings when there are some.
TEST_F(SkinBase, SkinControlFontRule) {
  std::unique_ptr<TFont> def = CreateSkinDefaultFont();
  def->SetCharset(0);
  TFont f;
  // With the first flag true, the description's name, height and style are used. The charset comes
  // from the default font (0) because the skin has no resource strings yet.
  SetSkinControlFont(&f, true, "Tahoma", 11, TFontStyles{TFontStyle::fsBold}, def.get(), Skin.get());
  EXPECT_EQ(f.Name(), "Tahoma");
  EXPECT_EQ(f.Height(), 11);
  EXPECT_TRUE(f.Style().Contains(TFontStyle::fsBold));
  EXPECT_EQ(f.Charset(), 0);
  TbsResourceStrData strings(nullptr);
  strings.SetCharSet(204);
  Skin->SetResourceStrData(&strings);
  // With the flag false, the default font's name and height are used (Arial, 14), and the charset
  // 204 is taken from the skin's resource strings.
  SetSkinControlFont(&f, false, "Tahoma", 11, TFontStyles{}, def.get(), Skin.get());
  EXPECT_EQ(f.Name(), "Arial");
  EXPECT_EQ(f.Height(), 14);
  EXPECT_EQ(f.Charset(), 204);
  // Detaches the local strings object before it goes out of scope at the end of the test.
  Skin->SetResourceStrData(nullptr);
}

TEST_F(SkinBase, SkinWinControlKeepsOnlyAReference) {
  auto* w = new TbsSkinWinControl(Form.get());
  w->SetParent(Form.get());
  ShowForm();
  w->SetSkinData(Skin.get());
  EXPECT_EQ(w->SkinData(), Skin.get());
  Skin.reset();
  // Destroying the skin data clears the control's reference rather than leaving it pointing at the
  // freed object.
  EXPECT_EQ(w->SkinData(), nullptr);
}

// Plain and kit-skinned test controls at three sizes, saved for a look.
TEST_F(SkinBase, ContactSheet) {
  Form->SetColor(clWhite);
  Form->SetBounds(50, 50, 540, 180);
  ShowForm();
  const char* names[] = {"nosuchcontrol", "kitpanel", "kitpanelfull", "kithbar", "kitvbar", "kitfixed", "kitmasked"};
  const TPoint sizes[] = {{30, 30}, {45, 45}, {70, 60}};
  int32_t y = 5;
  for (const TPoint& s : sizes) {
    int32_t x = 5;
    for (const char* n : names) {
      // Only the kitpanel controls paint in strips, so the sheet shows both paths.
      Add(n, TRect{x, y, x + s.X, y + s.Y}, String(n) == "kitpanel");
      x += s.X + 6;
    }
    y += s.Y + 8;
  }
  Pump();
  // The seventh control from the end is the first one of the last row, the unskinned
  // "nosuchcontrol".
  TKitControl* first = dynamic_cast<TKitControl*>(Form->Controls(Form->ControlCount() - 7));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Probe(first, 5, 5), Rgb(clBtnFace));
  const std::filesystem::path file = SaveSheet(Form.get(), "skin_controls_base_sheet");
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
