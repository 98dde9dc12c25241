// The specimen on real windows, one skin per run: the skin is chosen from
// the specimen's "Change skin" menu by clicks on the X server, and the
// window with the skinned frame is kept as a screenshot.
#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <memory>
#include <vector>

#include "platform/gui/backends/sdl_backend.h"
#include "platform/gui/backends/xvfb/x11_probe.h"
#include "platform/gui/backends/xvfb/xvfb_world.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/xvfb/xvfb_forms_testing.h"
#include "skin/engine/data/skindata.h"
#include "skin/engine/data/storedskin.h"
#include "skin/engine/form/skinform.h"
#include "skin/engine/menus/skinmainmenubar.h"
#include "skin/engine/menus/skinmenus.h"
#include "skins/gen/specimen.h"

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TXvfbEnvironment);

bool LoadSkin(TbsSkinData& Skin, int32_t N) {
  TbsCompressedStoredSkin container(nullptr);
  container.LoadFromCompressedFile(SKINS_BUILD_DIR "/skn/" + IntToStr(N) + ".skn");
  return Skin.LoadCompressedStoredSkin(&container);
}

// Whether the screen shows something other than the server's black at P.
bool Painted(TPoint P) {
  std::vector<uint32_t> px;
  return gWorld->Input.Grab(P.X, P.Y, 1, 1, px) && !px.empty() && (px[0] & 0xFFFFFF) != 0;
}

TPoint Centre(const TRect& R) { return TPoint{(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2}; }

// The middle of item Index of an open popup window, on the screen.
TPoint ItemCentre(TbsSkinPopupWindow* W, int32_t Index) {
  const TPoint p = Centre(W->Items(Index)->ItemRect);
  const TRect b = W->BoundsRect();
  return TPoint{b.Left + p.X, b.Top + p.Y};
}

class SpecimenOnScreen : public TXvfbFormsTest<::testing::TestWithParam<int>> {
 protected:
  void SetUp() override {
    TXvfbFormsTest::SetUp();
    if (!Ready()) return;
    Skin = std::make_unique<TbsSkinData>(nullptr);
  }
  void TearDown() override {
    Form.reset();
    Skin.reset();
    TXvfbFormsTest::TearDown();
  }

  std::unique_ptr<TbsSkinData> Skin;
  std::unique_ptr<TSpecimenForm> Form;
};

// Starting from the first-start skin (9; skin 9 from skin 1), the skin's
// radio item in Settings > Change skin is clicked; the specimen is then shown
// in the chosen skin with its skinned frame.
TEST_P(SpecimenOnScreen, ChosenFromItsMenu) {
  const int32_t n = GetParam();
  const int32_t first = n == 9 ? 1 : 9;
  ASSERT_TRUE(LoadSkin(*Skin, first));
  Skin->SetSkinnableForm(true);
  Form = std::make_unique<TSpecimenForm>(nullptr, StoredSkinCaptions());
  Form->SetSkin(Skin.get());
  Form->CheckSkinItem(first);
  int32_t chosen = 0;
  Form->OnSkinChosen = [&chosen](int32_t N) { chosen = N; };
  Form->Show();
  Settle();
  const TPoint middle = Form->ClientToScreen(TPoint{Form->ClientWidth() / 2, Form->ClientHeight() / 2});
  ASSERT_TRUE(PumpUntil([&] { return Painted(middle); })) << "the window never showed";

  TbsSkinMainMenuBar* bar = Form->MenuBar();
  ClickAt(bar->ClientToScreen(Centre(bar->Items(2)->BarRect)));
  TbsSkinMenu* menu = Form->SkinForm()->SkinMenu();
  ASSERT_TRUE(PumpUntil([&] { return menu->WindowCount() >= 1; })) << "the Settings menu did not open";
  Settle();
  ClickAt(ItemCentre(menu->Windows(0), 0));
  ASSERT_TRUE(PumpUntil([&] { return menu->WindowCount() >= 2; })) << "the skin submenu did not open";
  Settle();
  ClickAt(ItemCentre(menu->Windows(1), n - 1));
  ASSERT_TRUE(PumpUntil([&] { return chosen != 0; })) << "no skin was chosen";
  EXPECT_EQ(chosen, n);
  ASSERT_TRUE(PumpUntil([&] { return menu->WindowCount() == 0; })) << "the menu stayed open";
  EXPECT_TRUE(Form->SkinItems()[size_t(n - 1)]->Checked());
  // The chosen skin loaded into the shown window leaves it where it was.
  const TPoint before{Form->Left(), Form->Top()};
  ASSERT_TRUE(LoadSkin(*Skin, chosen));
  Settle();
  EXPECT_EQ(Form->Left(), before.X);
  EXPECT_EQ(Form->Top(), before.Y);
  int32_t x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(gWorld->Input.Geometry(SdlX11Window(gWorld->Backend->WindowOf(Form->Handle())), x, y, w, h));
  EXPECT_EQ(x, before.X);
  EXPECT_EQ(y, before.Y);
  ASSERT_TRUE(PumpUntil([&] { return Painted(middle); })) << "the window in the chosen skin never showed";

  EXPECT_EQ(Skin->SkinName, StoredSkinCaptions()[size_t(n - 1)]);
  const std::string file = std::string("skin") + (n < 10 ? "0" : "") + std::to_string(n) + "-specimen.png";
  ASSERT_TRUE(SaveScreenShot(file));
  ExpectPngcheckPasses(gWorld->OutDir + "/" + file);
}

INSTANTIATE_TEST_SUITE_P(EverySkin, SpecimenOnScreen, ::testing::Range(1, 11));

}  // namespace
