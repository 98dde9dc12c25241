/*
 * Tests for the drop-down speed button, run on a test kit form. The fixture's Add makes buttons
 * whose click, show and hide events append to one log, so each test can check the order of those
 * events. Down and Up send a real pointer press and release at a point inside a control and pump
 * messages after each. The fake images menu stands in for a real one: it records the rectangles it
 * is asked to pop up under, and it sends its close notice only when a test calls Close. The other
 * tests use the real images menu and the skinned popup menu.
 */
#include "skin/controls/skinmenuspeedbutton.h"

#include <gtest/gtest.h>

#include "platform/vcl/menus.h"
#include "skin/controls/testkit/skinkit_bars.h"
#include "skin/controls/testkit/skinkit_buttons.h"
#include "skin/controls/testkit/skinkit_testing.h"
#include "skin/controls/testkit/skinkit_toolbars.h"
#include "skin/engine/form/skinform.h"
#include "skin/engine/menus/skinimagesmenu.h"
#include "skin/engine/menus/skinpopupmenu.h"

namespace {

using namespace SkinKit;

// An images menu that records its pop-ups and closes when told.
class TFakeImagesMenu : public TComponent, public IbsImagesMenu {
 public:
  using TComponent::TComponent;
  TCustomImageList* SelectedImages() const override { return nullptr; }
  int32_t SelectedImageIndex() const override { return -1; }
  String SelectedCaption() const override { return "Item"; }
  // Keeps the rectangle instead of opening a window, so a test can compare it with the button's
  // screen rectangle.
  void Popup(const TRect& R) override { Popups.push_back(R); }
  void SetOnItemChange(TNotifyEvent Value) override { OnItemChange = std::move(Value); }
  void SetOnMenuClose(TNotifyEvent Value) override { OnMenuClose = std::move(Value); }
  // Plays the user dismissing the menu by firing whatever close handler the button registered; the
  // first test checks that deleting the button empties that handler, so nothing fires after the
  // button is gone.
  void Close() {
    if (OnMenuClose) OnMenuClose(this);
  }
  std::vector<TRect> Popups;
  TNotifyEvent OnItemChange, OnMenuClose;
};

class SkinMenuSpeedButton : public TSkinKitTest {
 public:
  // Turning off the skin size keeps the given bounds even for skinned buttons, so the pixel and
  // area checks can rely on R.
  TbsSkinMenuSpeedButton* Add(const TRect& R, bool Skinned) {
    auto* b = new TbsSkinMenuSpeedButton(Form.get());
    b->SetUseSkinSize(false);
    b->SetParent(Form.get());
    b->SetBounds(R.Left, R.Top, R.Width(), R.Height());
    if (Skinned) b->SetSkinData(Skin.get());
    b->OnClick = [this](TObject*) { Log.push_back("click"); };
    b->OnShowTrackMenu = [this](TObject*) { Log.push_back("show"); };
    b->OnHideTrackMenu = [this](TObject*) { Log.push_back("hide"); };
    return b;
  }
  void Down(TControl* C, int32_t X, int32_t Y) {
    // Moving the clock past the double-click time makes every press a single click, even a second
    // press at the same spot as the last one.
    Clock().Advance(GetDoubleClickTime() + 1);
    const TPoint p = At(C, X, Y);
    H().MouseDown(p.X, p.Y);
    Pump();
  }
  void Up(TControl* C, int32_t X, int32_t Y) {
    const TPoint p = At(C, X, Y);
    H().MouseUp(p.X, p.Y);
    Pump();
  }
  // Reads the parent window's painted surface at the control's offset, so the checks see what was
  // actually drawn.
  static TColor Pixel(TControl* C, int32_t X, int32_t Y) {
    return PixelOf(C->Parent()->Handle(), C->Left() + X, C->Top() + Y);
  }
  std::vector<String> Log;
};

// Runs once plain and once skinned; the 60 by 20 button is expected to hand the menu its own
// screen rectangle, from origin to origin plus (60, 20).
TEST_F(SkinMenuSpeedButton, WholeButtonOpensTheImagesMenuAndStaysDownUntilItCloses) {
  ShowForm();
  for (bool skinned : {false, true}) {
    SCOPED_TRACE(skinned);
    TFakeImagesMenu menu(nullptr);
    TbsSkinMenuSpeedButton* b = Add(TRect{10, 10, 70, 30}, skinned);
    b->SetSkinImagesMenu(&menu);
    Log.clear();
    Down(b, 5, 5);
    ASSERT_EQ(menu.Popups.size(), 1u);
    const TPoint origin = b->ClientToScreen(TPoint{0, 0});
    EXPECT_EQ(menu.Popups[0], (TRect{origin.X, origin.Y, origin.X + 60, origin.Y + 20}));
    EXPECT_TRUE(b->Down());
    EXPECT_TRUE(b->MenuOpen());
    Up(b, 5, 5);
    EXPECT_TRUE(b->Down()) << "the release does not put it up";
    // Moving the pointer off the button must not lift it while the menu is still open.
    MoveTo(Form.get(), 200, 150);
    EXPECT_FALSE(b->PointerInside());
    EXPECT_TRUE(b->Down());
    menu.Close();
    EXPECT_FALSE(b->Down());
    EXPECT_FALSE(b->MenuOpen());
    // The press that opens the menu fires show and later hide, but never OnClick.
    EXPECT_EQ(Log, (std::vector<String>{"show", "hide"})) << "no click";
    delete b;
    EXPECT_FALSE(menu.OnMenuClose) << "a freed button leaves no notice behind";
    EXPECT_FALSE(menu.OnItemChange);
  }
}

// The real images menu: the button stays down while the menu is open, past
// the release of the click that opened it, and comes up when a click on a
// cell chooses one.
TEST_F(SkinMenuSpeedButton, TheRealImagesMenuKeepsItDownUntilACellIsChosen) {
  // Two 16-pixel images in a two-column menu, each one the image of one cell.
  ShowForm();
  TImageList images(nullptr, 16, 16);
  TBitmap picture;
  picture.SetSize(16, 16);
  images.Add(&picture, nullptr);
  images.Add(&picture, nullptr);
  TbsSkinImagesMenu menu(nullptr);
  menu.SetImages(&images);
  menu.SetColumnsCount(2);
  for (int32_t i = 0; i < 2; ++i) menu.ImagesItems()->Add()->ImageIndex = i;
  TbsSkinMenuSpeedButton* b = Add(TRect{10, 10, 70, 30}, false);
  b->SetSkinImagesMenu(&menu);
  Down(b, 5, 5);
  ASSERT_NE(menu.ImagesWindow(), nullptr);
  Up(b, 5, 5);
  EXPECT_TRUE(b->Down());
  ASSERT_NE(menu.ImagesWindow(), nullptr) << "the opening click's release keeps the menu";
  const TRect cell = menu.ImagesItems()->Items(1)->CellRect;
  // A click inside cell 1 chooses that item, closes the menu window, and so lifts the button.
  ClickAt(menu.ImagesWindow(), cell.Left + 5, cell.Top + 5);
  EXPECT_EQ(menu.ImagesWindow(), nullptr);
  EXPECT_EQ(menu.ItemIndex, 1);
  EXPECT_FALSE(b->Down());
  delete b;
}

TEST_F(SkinMenuSpeedButton, TrackButtonModeOpensOnlyFromTheDropDownArea) {
  struct TCase {
    const char* Name;
    bool Skinned, NewStyle, Bottom;
    TRect R;
    TPoint Outside, Inside;
  };
  // The skinned default section uses its "trackbuttonrect" (the last 18 of
  // 40 columns) moved with the width; the others a 15-pixel strip.
  const TCase cases[] = {
      {"plain", false, false, false, TRect{10, 10, 90, 30}, {64, 10}, {65, 0}},
      {"skinned", true, false, false, TRect{10, 10, 90, 30}, {61, 10}, {62, 19}},
      {"new style right", true, true, false, TRect{10, 10, 70, 40}, {44, 10}, {45, 29}},
      {"new style bottom", true, true, true, TRect{10, 10, 70, 40}, {59, 14}, {0, 15}},
  };
  // The cases put Outside and Inside one pixel apart across the edge of the area: the plain button
  // is 80 wide, so its strip starts at 80 - 15 = 65; the skinned default starts at 80 - 18 = 62;
  // the new-style right strip starts at 60 - 15 = 45; the bottom strip starts at height 30 - 15 =
  // 15.
  ShowForm();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFakeImagesMenu menu(nullptr);
    TbsSkinMenuSpeedButton* b = Add(c.R, c.Skinned);
    b->SetNewStyle(c.NewStyle);
    b->SetTrackPosition(c.Bottom ? TbsTrackPosition::bstpBottom : TbsTrackPosition::bstpRight);
    b->SetTrackButtonMode(true);
    // Reads the skin data again after the style and position setters, before any area is checked.
    b->GetSkinData();
    // With no menu attached, even a point in the strip is not a drop-down press.
    EXPECT_FALSE(b->InDropDownArea(c.Inside.X, c.Inside.Y)) << "no menu: an ordinary button";
    b->SetSkinImagesMenu(&menu);
    EXPECT_FALSE(b->InDropDownArea(c.Outside.X, c.Outside.Y));
    EXPECT_TRUE(b->InDropDownArea(c.Inside.X, c.Inside.Y));
    // Outside: a click on release, no menu.
    Log.clear();
    // A press outside the strip behaves like an ordinary speed button: a click on release and no
    // pop-up.
    Down(b, c.Outside.X, c.Outside.Y);
    Up(b, c.Outside.X, c.Outside.Y);
    EXPECT_EQ(Log, std::vector<String>{"click"});
    EXPECT_TRUE(menu.Popups.empty());
    // Inside: the menu, the button down until it closes.
    Log.clear();
    // A press inside the strip opens the menu on the press itself; the release after it leaves the
    // button down.
    Down(b, c.Inside.X, c.Inside.Y);
    Up(b, c.Inside.X, c.Inside.Y);
    EXPECT_EQ(menu.Popups.size(), 1u);
    EXPECT_TRUE(b->Down());
    menu.Close();
    EXPECT_FALSE(b->Down());
    EXPECT_EQ(Log, (std::vector<String>{"show", "hide"}));
    delete b;
  }
}

// The skinned popup menu opens through the form's skin component, so a skin form is created before
// the form is shown; the press at (20, 10) opens it from anywhere because track button mode is
// off.
TEST_F(SkinMenuSpeedButton, PopupMenuKeepsItDownUntilTheMenuClosedNotice) {
  auto* sf = new TbsSkinForm(Form.get());
  ShowForm();
  auto* popup = new TbsSkinPopupMenu(Form.get());
  for (int32_t i = 0; i < 2; ++i) {
    auto* item = new TMenuItem(popup);
    item->SetCaption("Item " + IntToStr(i));
    popup->Items()->Add(item);
  }
  TbsSkinMenuSpeedButton* b = Add(TRect{10, 10, 70, 30}, false);
  b->SetSkinPopupMenu(popup);
  Down(b, 20, 10);
  EXPECT_TRUE(sf->SkinMenu()->IsOpen);
  EXPECT_TRUE(b->Down());
  Up(b, 20, 10);
  EXPECT_TRUE(b->Down());
  EXPECT_EQ(Log, std::vector<String>{"show"});
  // Closing the skin menu sends the close notice; Pump delivers it before the button is checked.
  sf->SkinMenu()->CloseMenu();
  Pump();
  EXPECT_FALSE(b->Down());
  EXPECT_FALSE(b->MenuOpen());
  EXPECT_EQ(Log, (std::vector<String>{"show", "hide"}));
  // A freed menu is forgotten: the next press is an ordinary one.
  delete popup;
  EXPECT_EQ(b->SkinPopupMenu(), nullptr);
  Log.clear();
  ClickAt(b, 20, 10);
  EXPECT_EQ(Log, std::vector<String>{"click"});
}

// A menu that opens nothing sends no close notice: the press is a plain one.
TEST_F(SkinMenuSpeedButton, APopupMenuThatOpensNothingLeavesAPlainPress) {
  // First pass: a menu with items but no skin form on the form. Second pass: a skin form is added,
  // but the menu has no items. Neither opens anything, so each press must end as a plain click.
  ShowForm();
  auto* withItems = new TbsSkinPopupMenu(Form.get());
  withItems->Items()->Add(new TMenuItem(withItems));
  auto* empty = new TbsSkinPopupMenu(Form.get());
  TbsSkinMenuSpeedButton* b = Add(TRect{10, 10, 70, 30}, false);
  for (TbsSkinPopupMenu* popup : {withItems, empty}) {
    SCOPED_TRACE(popup == empty ? "no items" : "no skin form");
    if (popup == empty) new TbsSkinForm(Form.get());
    b->SetSkinPopupMenu(popup);
    Log.clear();
    Down(b, 20, 10);
    EXPECT_FALSE(b->MenuOpen());
    Up(b, 20, 10);
    EXPECT_FALSE(b->Down());
    EXPECT_EQ(Log, std::vector<String>{"click"});
  }
}

// Turning the new style on switches the section; turning it off again keeps "resizetoolbutton".
TEST_F(SkinMenuSpeedButton, NewStyleSwitchesTheSectionOnlyOn) {
  TbsSkinMenuSpeedButton* b = Add(TRect{10, 10, 70, 30}, true);
  EXPECT_EQ(b->SkinDataName(), "toolmenubutton");
  b->SetNewStyle(true);
  EXPECT_EQ(b->SkinDataName(), "resizetoolbutton");
  b->SetNewStyle(false);
  EXPECT_EQ(b->SkinDataName(), "resizetoolbutton");
}

// The press at (55, 2) lies in every button's drop-down area: the 15-pixel strip starts at 45 and
// the default section's area at 60 - 18 = 42.
TEST_F(SkinMenuSpeedButton, OpenMenuLooksInTrackButtonMode) {
  ShowForm();
  TFakeImagesMenu menu(nullptr);
  TbsSkinMenuSpeedButton* p = Add(TRect{10, 10, 70, 30}, false);
  TbsSkinMenuSpeedButton* s = Add(TRect{10, 40, 70, 60}, true);
  TbsSkinMenuSpeedButton* n = Add(TRect{10, 70, 70, 100}, true);
  n->SetNewStyle(true);
  for (TbsSkinMenuSpeedButton* b : {p, s, n}) {
    b->SetTrackButtonMode(true);
    b->SetSkinImagesMenu(&menu);
    Down(b, 55, 2);
    Up(b, 55, 2);
    ASSERT_TRUE(b->MenuOpen()) << b->Top();
  }
  // Only the new-style button has the pointer over it, so only it shows the active main part.
  MoveTo(n, 30, 10);
  Pump();
  // Plain: a hot main part and a pressed strip.
  EXPECT_EQ(Pixel(p, 10, 10), Rgb(TColor(0xD2BDB6)));
  EXPECT_EQ(Pixel(p, 47, 2), Rgb(TColor(0xB59385)));
  EXPECT_EQ(Pixel(p, 0, 0), Rgb(TColor(0x800000)));
  // Default section: the active image with the drop-down part pressed.
  EXPECT_EQ(Pixel(s, 10, 10), MenuFace[1]);
  EXPECT_EQ(Pixel(s, 43, 2), MenuStrip[2]);
  // New style under the mouse: the main part active, the strip down.
  EXPECT_EQ(Pixel(n, 10, 10), ResizeToolFace[1]);
  EXPECT_EQ(Pixel(n, 47, 3), TrackFace[2]);
  // Writes a picture of the form with all three buttons open.
  SaveSheet(Form.get(), "skinmenuspeedbutton-open");
  menu.Close();
}

// Runs on a stretched section and a nine-part section; on the 80-wide button, x = 30 lies in the
// main part and x = 70 in the strip, which starts at 65.
TEST_F(SkinMenuSpeedButton, StretchedAndNinePartSectionsSplitTheirStrip) {
  struct TCase {
    String Section;
    TColor Normal, Active, Down;
  };
  const TCase cases[] = {{"toolbutton", BtnNormal, BtnActive, BtnDown},
                         {"resizebutton", ResizeFace, ResizeHot, ResizeDown}};
  ShowForm();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Section);
    TFakeImagesMenu menu(nullptr);
    TbsSkinMenuSpeedButton* b = Add(TRect{10, 10, 90, 40}, false);
    b->SetSkinDataName(c.Section);
    b->SetSkinData(Skin.get());
    b->SetTrackButtonMode(true);
    b->SetSkinImagesMenu(&menu);
    Pump();
    // Before the press, both parts show the section's normal look.
    EXPECT_EQ(Pixel(b, 30, 15), c.Normal);
    EXPECT_EQ(Pixel(b, 70, 6), c.Normal);
    Down(b, 70, 25);
    Up(b, 70, 25);
    ASSERT_TRUE(b->MenuOpen());
    // Open: the main part active, the strip down.
    EXPECT_EQ(Pixel(b, 30, 15), c.Active);
    EXPECT_EQ(Pixel(b, 70, 6), c.Down);
    menu.Close();
    delete b;
  }
}

}  // namespace
