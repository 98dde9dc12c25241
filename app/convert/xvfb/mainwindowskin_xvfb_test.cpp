// The real main window in each stored skin on real windows: the main window
// with its convert tab on the SDL2 backend under a private X server, the skin
// chosen as a user does, by clicks through XTest on Settings, "Change skin"
// and the skin's radio item. Once the skin is in force the screen is kept as
// a screenshot, and its menu bar must show the chosen skin's own colour.
#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "app/convert/batchconverttab.h"
#include "app/input/inputtree.h"
#include "app/main/bconvert.h"
#include "app/main/xvfb_road_testing.h"
#include "platform/gui/backends/xvfb/xvfb_world.h"
#include "platform/gui/canvas.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "skin/engine/controlbase/skinctrls.h"
#include "skin/engine/data/skincontroldata.h"
#include "skin/engine/data/skindata.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/storedskin.h"
#include "skin/engine/form/skinform.h"
#include "skin/engine/menus/menubarobjects.h"
#include "skin/engine/menus/skinmainmenubar.h"
#include "skin/engine/menus/skinmenus.h"
#include "skin/controls/skinlabels.h"

namespace {

using TStep = TRoadDriver::TStep;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TXvfbEnvironment);

// The skin the program starts in on a first run.
constexpr int32_t kFirstStartSkin = 9;

TPoint Centre(const TRect& R) { return TPoint{(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2}; }

// The screen's pixel at P as 0xRRGGBB; -1 when it cannot be read.
int64_t ScreenPixel(TPoint P) {
  std::vector<uint32_t> px;
  if (!gWorld->Input.Grab(P.X, P.Y, 1, 1, px) || px.empty()) return -1;
  return px[0] & 0xFFFFFF;
}

// A colour as the screen gives it, 0xRRGGBB.
int64_t Rgb(TColor C) { return int64_t((C & 0xFF) << 16 | (C & 0xFF00) | (C >> 16 & 0xFF)); }

// What skin N, as the build drew it (apart from the program's copy), shows on
// two surfaces of the main window; -1 where it cannot be told.
struct TSkinLook {
  // The middle of a menu bar BarHeight pixels high: the bar picture is
  // stretched along the bar, so its middle row shows there.
  int64_t Bar = -1;
  // The face colour, on the tab's panels. No two stored skins share it.
  int64_t Face = -1;
};

TSkinLook LookOfSkin(int32_t N, int32_t BarHeight) {
  TSkinLook look;
  TbsSkinData skin(nullptr);
  TbsCompressedStoredSkin container(nullptr);
  container.LoadFromCompressedFile(SKINS_BUILD_DIR "/skn/" + IntToStr(N) + ".skn");
  if (!skin.LoadCompressedStoredSkin(&container)) return look;
  look.Face = Rgb(skin.SkinColors.CBtnFace);
  const int32_t index = skin.GetControlIndex("mainmenubar");
  if (index < 0) return look;
  auto* bar = dynamic_cast<TbsDataSkinMainMenuBar*>(skin.ControlDescriptions[size_t(index)].get());
  TBitmap* picture = bar != nullptr ? SkinActivePicture(&skin, bar->PictureIndex) : nullptr;
  if (picture != nullptr && RectHeight(bar->SkinRect) == BarHeight)
    look.Bar = Rgb(picture->Canvas()->Pixels(Centre(bar->SkinRect).X, bar->SkinRect.Top + BarHeight / 2));
  return look;
}

// The middle of the item of an open popup window that shows Item, on the
// screen; (-1, -1) when it is not there.
TPoint ItemOnScreen(TbsSkinPopupWindow* W, TMenuItem* Item) {
  for (int32_t i = 0; i < W->ItemCount(); ++i)
    if (W->Items(i)->SourceItem == Item) {
      const TPoint p = Centre(W->Items(i)->ItemRect);
      const TRect b = W->BoundsRect();
      return TPoint{b.Left + p.X, b.Top + p.Y};
    }
  return TPoint{-1, -1};
}

// A click on Item of the menu's open level Level, once that level is open.
TStep ClickMenuItem(TBatchConvert* Form, int32_t Level, TMenuItem* Item) {
  return [Form, Level, Item] {
    TbsSkinMenu* menu = Form->bsSkinForm1->SkinMenu();
    if (menu->WindowCount() <= Level) return false;
    const TPoint p = ItemOnScreen(menu->Windows(Level), Item);
    if (p.X < 0) return false;
    ClickAt(p);
    return true;
  };
}

// Skin N chosen as a user does: Settings on the menu bar, "Change skin", the
// skin's radio item; done once the skin is in force and the menu closed.
std::vector<TStep> ChooseSkin(TBatchConvert* Form, int32_t N) {
  auto* settings = dynamic_cast<TMenuItem*>(Form->FindComponent("Settings1"));
  auto* changeSkin = dynamic_cast<TMenuItem*>(Form->FindComponent("ChangeSkin1"));
  TMenuItem* item = Form->SkinMenus[N - 1];
  return {[Form, settings] {
            TbsSkinMainMenuBarItem* bar = Form->bsSkinMainMenuBar1->FindItem(settings);
            if (bar == nullptr) return false;
            ClickAt(Form->bsSkinMainMenuBar1->ClientToScreen(Centre(bar->BarRect)));
            return true;
          },
          Settled(150),
          ClickMenuItem(Form, 0, changeSkin),
          Settled(150),
          ClickMenuItem(Form, 1, item),
          [Form, item] {
            return item->Checked() && Form->bsSkinData1->SkinName == item->Caption() &&
                   Form->bsSkinForm1->SkinMenu()->WindowCount() == 0;
          },
          Settled()};
}

class MainWindowSkin : public TMainWindowXvfbTest, public ::testing::WithParamInterface<int32_t> {
 protected:
  void SetUp() override {
    TMainWindowXvfbTest::SetUp();
    if (!Ready()) return;
    RegisterBatchConvertTab();
  }
};

// The first-start skin is left for another one first, so that every run
// proves its click.
TEST_P(MainWindowSkin, ChosenFromTheSettingsMenu) {
  const int32_t n = GetParam();
  TBatchConvert* form = ShowMainWindow();
  ASSERT_NE(form, nullptr);
  String startSkin;
  TSkinLook shown;
  bool saved = false;
  const std::string file = std::string("main-window-skin") + (n < 10 ? "0" : "") + std::to_string(n) + ".png";
  std::vector<TStep> steps = {[form, &startSkin] {
                                if (!form->IsLoaded()) return false;
                                startSkin = form->bsSkinData1->SkinName;
                                return true;
                              },
                              Settled()};
  auto add = [&steps](std::vector<TStep> More) { steps.insert(steps.end(), More.begin(), More.end()); };
  if (n == kFirstStartSkin) add(ChooseSkin(form, 1));
  add(ChooseSkin(form, n));
  // The pointer to the far end of the status bar, where nothing has a hot look.
  add({[] {
         gWorld->Input.MoveTo(1270, 1010);
         return true;
       },
       Settled(),
       [&] {
         TbsSkinMainMenuBar* bar = form->bsSkinMainMenuBar1;
         shown.Bar = ScreenPixel(bar->ClientToScreen(TPoint{bar->Width() / 2, bar->Height() / 2}));
         // The input list's panel, left of its "Sort:" label.
         TControl* sort = dynamic_cast<TBatchConvertTab*>(form->ConvertTab())->InputTree().TxtSort;
         shown.Face = ScreenPixel(sort->ClientToScreen(TPoint{-20, sort->Height() / 2}));
         saved = SaveScreenShot(file);
         return true;
       }});
  TRoadDriver driver(steps, HangCeilingMs());
  driver.Run();
  ASSERT_FALSE(driver.TimedOut()) << driver.Hang();
  EXPECT_EQ(startSkin, form->SkinMenus[kFirstStartSkin - 1]->Caption());
  EXPECT_EQ(form->bsSkinData1->SkinName, form->SkinMenus[n - 1]->Caption());
  // The screen shows skin n's own colours, which the skin left does not have.
  const int32_t height = form->bsSkinMainMenuBar1->Height();
  const TSkinLook own = LookOfSkin(n, height), left = LookOfSkin(n == kFirstStartSkin ? 1 : kFirstStartSkin, height);
  ASSERT_NE(own.Bar, -1);
  ASSERT_NE(own.Face, -1);
  EXPECT_NE(own.Bar, left.Bar);
  EXPECT_NE(own.Face, left.Face);
  EXPECT_EQ(shown.Bar, own.Bar) << std::hex << "menu bar: screen " << shown.Bar << ", skin " << own.Bar;
  EXPECT_EQ(shown.Face, own.Face) << std::hex << "panel: screen " << shown.Face << ", skin " << own.Face;
  ASSERT_TRUE(saved);
  ExpectPngcheckPasses(gWorld->OutDir + "/" + file);
}

INSTANTIATE_TEST_SUITE_P(EverySkin, MainWindowSkin, ::testing::Range(1, 11));

}  // namespace
