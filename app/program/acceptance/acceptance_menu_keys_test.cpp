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

#include "app/convert/taborder_testing.h"
#include "app/program/acceptance/program_driver_testing.h"
#include "app/settings/commonclass.h"

namespace {

using TPixels = std::vector<uint32_t>;

// Where the skins submenu opens beside the Settings drop-down, in client
// coordinates of the maximised main window of a first start.
constexpr int32_t kBesideX = 200, kBesideY = 20, kBesideW = 280, kBesideH = 280;
// The menu bar's strip, File on it, and where its drop-downs open below it.
constexpr int32_t kBarH = 20, kFileX = 20, kDropDownW = 300, kDropDownH = 200;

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

// In the output folder field, Alt, Down (File opens) and Escape leave File
// lit on the menu bar, as a click on File and Escape do: the bar shows the
// mode that has the keys, and the letter of Settings opens it there as it
// does after the click. A second Escape leaves the bar, and what is typed
// then is the field's.
TEST_F(MenuKeys, EscapeFromADropDownTheKeysOpenedLeavesItsItemLitAsTheMouseDoes) {
  TProgramDriver p(Root.Path() + "escape");
  const std::filesystem::path out = Root.Path() + "typed-output";
  std::filesystem::create_directories(out);
  Start(p);
  int32_t x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(p.Window(x, y, w, h));
  const auto grab = [&] {
    TPixels pixels;
    EXPECT_TRUE(p.Grab(pixels));
    return pixels;
  };
  const auto onBar = [&](const TPixels& A, const TPixels& B) { return DifferingPixels(A, B, x, y, w, kBarH); };
  const auto dropDownOpened = [&](const TPixels& Before) {
    return DifferingPixels(Before, grab(), x, y + kBarH, kDropDownW, kDropDownH) > 2000;
  };
  const auto pointerAway = [&] {
    p.MoveTo(x + w - 5, y + h - 5);
    return p.Settle();
  };
  ASSERT_TRUE(p.Keys(ConvertTabs("Pages", "OutputFolder")));
  ASSERT_TRUE(pointerAway());
  const TPixels unlit = grab();

  p.Click(x + kFileX, y + kBarH / 2);
  ASSERT_TRUE(p.Settle());
  ASSERT_TRUE(p.Keys({"Escape"}));
  const TPixels byMouse = grab();
  p.Shot("menu-keys-escape-mouse");
  ASSERT_GT(onBar(unlit, byMouse), 50) << "File is not lit after the click and Escape";
  ASSERT_TRUE(p.Keys({"s"}));
  EXPECT_TRUE(dropDownOpened(byMouse)) << "S opened no drop-down after the click";
  ASSERT_TRUE(p.Keys({"Escape", "Escape"}));
  ASSERT_TRUE(pointerAway());

  ASSERT_TRUE(p.Keys({"Alt_L", "Down", "Escape"}));
  const TPixels byKeys = grab();
  p.Shot("menu-keys-escape-keys");
  EXPECT_GT(onBar(unlit, byKeys), 50) << "nothing on the bar shows that it has the keys";
  EXPECT_LT(onBar(byMouse, byKeys), 20) << "File is lit otherwise than after the click";
  ASSERT_TRUE(p.Keys({"s"}));
  EXPECT_TRUE(dropDownOpened(byKeys)) << "S opened no drop-down";
  p.Shot("menu-keys-escape-keys-s");
  ASSERT_TRUE(p.Keys({"Escape", "Escape"}));
  EXPECT_LT(onBar(unlit, grab()), 20) << "the bar is still lit after the second Escape";
  ASSERT_TRUE(p.Keys({"ctrl+a"}));
  ASSERT_TRUE(p.Type(out.string()));
  ExpectCleanClose(p);
  std::unique_ptr<TProgramSettings> s = p.Settings();
  ASSERT_TRUE(s != nullptr);
  EXPECT_EQ(LoadConvertSettings(*s).Settings->OutputFolder, out.string()) << "the typing did not reach the field";
}

}  // namespace
