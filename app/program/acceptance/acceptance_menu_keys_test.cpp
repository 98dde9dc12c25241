// The keys of the menus on the built program (program_driver_testing.h; its
// X server is the suite's): a submenu opened by its letter while the menu
// bar has the same letter, and Right and Left into and out of a submenu the
// pointer opened. Each case ends by choosing a skin in the submenu by keys,
// which the settings file then holds. Screenshots go to
// ArtifactDir()/acceptance as menu-keys-*.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/program/acceptance/program_driver_testing.h"

namespace {

using TPixels = std::vector<uint32_t>;

// Where the skins submenu opens beside the Settings drop-down, in client
// coordinates of the maximised main window of a first start.
constexpr int32_t kBesideX = 200, kBesideY = 20, kBesideW = 280, kBesideH = 280;

class MenuKeys : public TAcceptanceCase {
 protected:
  static int32_t StoredSkin(const TProgramDriver& P) {
    std::unique_ptr<TProgramSettings> s = P.Settings();
    return s ? s->SkinNewNo : -1;
  }
  // The settings file a first start finds: that skin, the rest as a first
  // start has it.
  static void StoreSkin(const TProgramDriver& P, int32_t Skin) {
    RegisterSettingsClasses();
    TProgramSettings stored;
    stored.SkinNewNo = Skin;
    std::filesystem::create_directories(P.SettingsFile().parent_path());
    SaveProgramSettings(stored, P.SettingsFile().parent_path().string() + "/");
  }
  TempDir Root{"menu-keys"};
};

// Alt+S opens Settings; S, also the menu bar's letter of Settings, is the
// letter of its "Change skin": the submenu opens with its first item lit,
// so three Downs and Return choose the third skin.
TEST_F(MenuKeys, ALetterOfTheDropDownOpensItsSubmenu) {
  TProgramDriver p(Root.Path() + "letter");
  Start(p);
  ASSERT_TRUE(p.Keys({"alt+s", "s"}));
  p.Shot("menu-keys-letter-submenu");
  ASSERT_TRUE(p.Keys({"Down", "Down", "Down"}));
  p.Shot("menu-keys-letter-third-skin");
  ASSERT_TRUE(p.Keys({"Return"}));
  ExpectCleanClose(p);
  EXPECT_EQ(StoredSkin(p), 3) << "the third skin was not chosen";
}

// Settings clicked and the pointer resting on "Change skin" until its
// submenu opens: Right enters the submenu, Left leaves it (it closes),
// Right enters it again with its first item lit, and Downs and Return
// choose a skin.
TEST_F(MenuKeys, RightEntersASubmenuThePointerOpenedAndLeftLeavesIt) {
  TProgramDriver p(Root.Path() + "pointer");
  Start(p);
  int32_t x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(p.Window(x, y, w, h));
  TPixels open, now;
  ASSERT_TRUE(OpenSkinsSubmenuByPointer(p, x, y, open)) << "no submenu opened beside the menu";
  const auto beside = [&] { return DifferingPixels(open, now, x + kBesideX, y + kBesideY, kBesideW, kBesideH); };
  p.Shot("menu-keys-pointer-submenu");
  ASSERT_TRUE(p.Keys({"Right"}));
  p.Shot("menu-keys-right-entered");
  ASSERT_TRUE(p.Keys({"Left"}));
  ASSERT_TRUE(p.Grab(now));
  p.Shot("menu-keys-left-left");
  EXPECT_LT(beside(), 200) << "Left did not close the submenu";
  ASSERT_TRUE(p.Keys({"Right", "Down", "Down", "Down"}));
  p.Shot("menu-keys-right-third-skin");
  ASSERT_TRUE(p.Keys({"Return"}));
  ExpectCleanClose(p);
  EXPECT_EQ(StoredSkin(p), 3) << "the third skin was not chosen";
}

// In skin 5 (a skin whose submenus once ignored them), End in the skins
// submenu lights its last item and Home its first: End, Up and Return
// choose the ninth skin (not the frame setting the first item toggles), and
// then in skin 9 two Downs, Home, a Down and Return choose the first.
TEST_F(MenuKeys, EndAndHomeGoToTheLastAndFirstItemsOfASubmenu) {
  TProgramDriver p(Root.Path() + "end-home");
  StoreSkin(p, 5);
  Start(p);
  ASSERT_TRUE(p.Keys({"alt+s", "s", "End"}));
  p.Shot("menu-keys-end-skin5");
  ASSERT_TRUE(p.Keys({"Up", "Return"}));
  EXPECT_TRUE(WaitFor([&] { return StoredSkin(p) == 9; }, "the ninth skin in the settings file"))
      << "End and Up did not light the ninth skin; the file holds skin " << StoredSkin(p);
  ASSERT_TRUE(p.Settle(500));
  ASSERT_TRUE(p.Keys({"alt+s", "s", "Down", "Down", "Home"}));
  p.Shot("menu-keys-home-skin9");
  ASSERT_TRUE(p.Keys({"Down", "Return"}));
  EXPECT_TRUE(WaitFor([&] { return StoredSkin(p) == 1; }, "the first skin in the settings file"))
      << "Home did not light the first item; the file holds skin " << StoredSkin(p);
  ASSERT_TRUE(p.Settle(500));
  ExpectCleanClose(p);
  EXPECT_EQ(StoredSkin(p), 1);
}

}  // namespace
