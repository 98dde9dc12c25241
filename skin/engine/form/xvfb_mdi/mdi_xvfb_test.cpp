// MDI on real windows: a skinned frame of skin 9 with a tool bar holding a
// menu speed button and a tabs bar at the top, a status bar at the bottom
// and three skinned children. Real clicks maximise a child by its caption
// button, activate a child by its tab, and open and choose from the images
// menu. Checked on the frame's state and on screenshots from the X server.
#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gui/backends/sdl_backend.h"
#include "platform/gui/backends/xvfb/x11_probe.h"
#include "platform/gui/backends/xvfb/xvfb_world.h"
#include "platform/gui/win_internal.h"
#include "platform/gui/windows.h"
#include "platform/rtl/clock.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/xvfb/xvfb_forms_testing.h"
#include "platform/vcl/imglist.h"
#include "skin/controls/skinmenuspeedbutton.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/storedskin.h"
#include "skin/engine/form/skinform.h"
#include "skin/engine/form/skinformobjects.h"
#include "skin/engine/form/skinmditabs.h"
#include "skin/engine/menus/skinimagesmenu.h"

namespace {

// Checks a skinned MDI frame through real input on the X server. The fixture loads skin 9 and
// skins an MDI main form. At the top it places a tool panel, whose menu speed button is bound to a
// four-image menu, and a tabs bar linked to the main skin form; a status panel sits at the bottom,
// and three skinned children open at staggered offsets. One test maximises the last child by
// clicking its caption button and then activates the first child by its tab; the other opens the
// images menu from the speed button and picks a cell.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TXvfbEnvironment);

class MDIXvfb : public TXvfbFormsTest<> {
 protected:
  void SetUp() override {
    TXvfbFormsTest::SetUp();
    // When the base fixture is not ready, nothing is built and every member keeps its null or
    // empty value.
    if (!Ready()) return;
    Skin = std::make_unique<TbsSkinData>(nullptr);
    TbsCompressedStoredSkin container(nullptr);
    container.LoadFromCompressedFile(SKINS_BUILD_DIR "/skn/9.skn");
    ASSERT_TRUE(Skin->LoadCompressedStoredSkin(&container));
    App->CreateForm(Main);
    Main->SetFormStyle(TFormStyle::fsMDIForm);
    Main->SetBounds(60, 40, 760, 560);
    Main->SetCaption("Pictoval");
    // The skin form is created with Main as its owner and is kept here only as a raw pointer; the
    // panels, button and tabs bar below are made the same way.
    MainSkin = new TbsSkinForm(Main);
    MainSkin->SetSkinData(Skin.get());
    BuildBars();
    Main->Show();
    Settle();
    // The children open at offsets 20, 60 and 100, with captions "Photo 1.png" to "Photo 3.png",
    // and each child's skin form is stored at the same index as its form.
    for (int32_t i = 0; i < 3; ++i) AddChild("Photo " + IntToStr(i + 1) + ".png", 20 + i * 40);
    Settle();
  }
  void TearDown() override {
    // The menu goes before the image list it shows, and both go before the application and the
    // skin.
    Menu.reset();
    Images.reset();
    App.reset();  // the application owns the forms that use the skin
    Skin.reset();
    TXvfbFormsTest::TearDown();
  }
  void BuildBars() {
    Tools = new TPanel(Main);
    Tools->SetParent(Main);
    Tools->SetHeight(34);
    Tools->SetAlign(TAlign::alTop);
    Images = std::make_unique<TImageList>(nullptr, 16, 16);
    // Four solid 16x16 squares take image indices 0 to 3; with three columns the menu lays them
    // out as a row of three and a row of one.
    for (const TColor c : {TColor(0x3040C0), TColor(0x30A040), TColor(0xC07030), TColor(0x20B0D0)}) {
      TBitmap b;
      b.SetSize(16, 16);
      b.Canvas()->Brush()->SetColor(c);
      b.Canvas()->FillRect(TRect{0, 0, 16, 16});
      Images->Add(&b, nullptr);
    }
    Menu = std::make_unique<TbsSkinImagesMenu>(nullptr);
    Menu->SetImages(Images.get());
    Menu->SetSkinData(Skin.get());
    Menu->SetColumnsCount(3);
    for (int32_t i = 0; i < 4; ++i) Menu->ImagesItems()->Add()->ImageIndex = i;
    Button = new TbsSkinMenuSpeedButton(Main);
    Button->SetParent(Tools);
    Button->SetBounds(6, 4, 60, 26);
    Button->SetSkinData(Skin.get());
    Button->SetSkinImagesMenu(Menu.get());
    Tabs = new TbsSkinMDITabsBar(Main);
    Tabs->SetParent(Main);
    Tabs->SetAlign(TAlign::alTop);
    // Both bars are top-aligned, and this Top lies below the tool panel's, so the tabs bar is
    // meant to stack under the tool panel.
    Tabs->SetTop(100);
    Tabs->SetSkinForm(MainSkin);
    Tabs->SetSkinData(Skin.get());
    // The tabs bar and the main skin form are linked in both directions.
    MainSkin->SetMDITabsBar(Tabs);
    Status = new TPanel(Main);
    Status->SetParent(Main);
    Status->SetHeight(24);
    Status->SetAlign(TAlign::alBottom);
  }
  void AddChild(const String& Caption, int32_t At) {
    TForm* child = nullptr;
    App->CreateForm(child);
    child->SetFormStyle(TFormStyle::fsMDIChild);
    child->SetCaption(Caption);
    child->SetBounds(At, At, 320, 220);
    auto* skin = new TbsSkinForm(child);
    skin->SetSkinData(Skin.get());
    child->Show();
    Children.push_back(child);
    ChildSkins.push_back(skin);
  }
  // Returns the screen centre of the first visible standard button with the given command, adding
  // its window-relative bounds to the window's top-left. For a window at (100,100) and bounds
  // 300..320 by 5..25 that is (410,115). When no such button exists it returns (-1,-1).
  TPoint ButtonCentre(TbsSkinForm* S, TbsStdCommand Command) {
    for (int32_t i = 0; i < S->ObjectCount(); ++i) {
      auto* b = dynamic_cast<TbsSkinStdButtonObject*>(S->Objects(i));
      if (b == nullptr || b->FButtonCommand != Command || !b->FVisible) continue;
      TRect w{};
      GetWindowRect(S->OwnerForm()->Handle(), &w);
      return TPoint{w.Left + (b->FBounds.Left + b->FBounds.Right) / 2,
                    w.Top + (b->FBounds.Top + b->FBounds.Bottom) / 2};
    }
    return TPoint{-1, -1};
  }
  // Gives the client area between the lower of the two top bars and the status panel. For example,
  // with the bars ending at 34 and 60 and the status panel at 500, the height is 440.
  TSize Between() const {
    const int32_t top = std::max(Tools->Top() + Tools->Height(), Tabs->Top() + Tabs->Height());
    return TSize{Main->ClientWidth(), Status->Top() - top};
  }

  std::unique_ptr<TbsSkinData> Skin;
  std::unique_ptr<TImageList> Images;
  std::unique_ptr<TbsSkinImagesMenu> Menu;
  TForm* Main = nullptr;
  TbsSkinForm* MainSkin = nullptr;
  TPanel* Tools = nullptr;
  TbsSkinMenuSpeedButton* Button = nullptr;
  TbsSkinMDITabsBar* Tabs = nullptr;
  TPanel* Status = nullptr;
  std::vector<TForm*> Children;
  std::vector<TbsSkinForm*> ChildSkins;
};

TEST_F(MDIXvfb, TheCaptionButtonMaximisesAChildBetweenTheBarsAndATabActivatesAnother) {
  // Each child adds one tab.
  ASSERT_EQ(Tabs->TabCount(), 3);
  TbsSkinForm* last = ChildSkins[2];
  const TPoint max = ButtonCentre(last, TbsStdCommand::cmMaximize);
  ASSERT_GE(max.X, 0) << "no maximise button";
  gWorld->Input.MoveTo(max.X, max.Y);
  Settle();
  ClickAt(max);
  ASSERT_TRUE(PumpUntil([&] { return last->WindowState() == 2; })) << "the click did not maximise";
  Settle();
  // The maximised child must fill exactly the space between the bars, with its origin at the
  // top-left of that space.
  EXPECT_EQ(Children[2]->BoundsRect(), (TRect{0, 0, Between().cx, Between().cy}));
  EXPECT_TRUE(MainSkin->ChildMaximized());
  ASSERT_TRUE(SaveScreenShot("mdi-maximised.png"));
  ExpectPngcheckPasses(gWorld->OutDir + "/mdi-maximised.png");

  // Back to normal, then a click on the first tab.
  last->SetWindowState(0);
  Settle();
  // The tab rectangles are recomputed after the restore, because the click position is read
  // straight from the stored tab rectangle.
  Tabs->CalcTabRects();
  const TRect r = Tabs->Tabs(0)->FTabRect;
  // The click lands 12 pixels in from the tab's left edge, halfway down, converted to screen
  // coordinates.
  ClickAt(Tabs->ClientToScreen(TPoint{r.Left + 12, r.Top + RectHeight(r) / 2}));
  EXPECT_TRUE(PumpUntil([&] { return Main->ActiveMDIChild() == Children[0]; })) << "the tab did not activate";
  EXPECT_TRUE(Tabs->Tabs(0)->FActive);
}

TEST_F(MDIXvfb, TheMenuSpeedButtonOpensTheImagesMenuAndAClickChooses) {
  ClickOn(Button);
  // The popup window exists only while the menu is open and is null again once it closes.
  ASSERT_TRUE(PumpUntil([&] { return Menu->ImagesWindow() != nullptr; })) << "no images menu";
  Settle();
  EXPECT_TRUE(Button->Down());
  ASSERT_TRUE(SaveScreenShot("mdi-imagesmenu.png"));
  ExpectPngcheckPasses(gWorld->OutDir + "/mdi-imagesmenu.png");
  TbsSkinImagesMenuPopupWindow* w = Menu->ImagesWindow();
  // Cell 2 ends the first row of three. Its rectangle is in the popup's client coordinates and is
  // converted to screen coordinates before the click.
  const TRect cell = Menu->ImagesItems()->Items(2)->CellRect;
  const TPoint p = w->ClientToScreen(TPoint{(cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2});
  gWorld->Input.MoveTo(p.X, p.Y);
  Settle();
  ClickAt(p);
  EXPECT_TRUE(PumpUntil([&] { return Menu->ImagesWindow() == nullptr; })) << "the click left the menu open";
  EXPECT_EQ(Menu->ItemIndex, 2);
  EXPECT_TRUE(PumpUntil([&] { return !Button->Down(); }));
}

}  // namespace
