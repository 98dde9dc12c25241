// The menus left for the rest of the window, and the skin's own window
// border sized from outside: the built pictoval driven on a private X server
// (program_driver_testing.h; its X server is the suite's). Screenshots go to
// ArtifactDir()/acceptance as menus-*.png and frame-*.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/convert/taborder_testing.h"
#include "app/program/acceptance/program_driver_testing.h"

namespace {

using TPixels = std::vector<uint32_t>;

class MenusAndFrame : public TAcceptanceCase {
 protected:
  TempDir Root{"menus-frame"};
};

// Places on the maximised main window of a first start, in client
// coordinates of the window.
struct TSpot {
  int32_t X, Y;
};
constexpr TSpot kSettingsMenu{60, 10}, kFolderField{100, 60}, kFileList{178, 480};

// Tab presses from the file list to the folder field.
std::vector<std::string> TabsFromListToFolderField() {
  const std::vector<String> order = ConvertTabOrder();
  const auto at = [&](const char* Name) { return std::find(order.begin(), order.end(), Name) - order.begin(); };
  const auto n = std::ptrdiff_t(order.size());
  return std::vector<std::string>(size_t((at("SourceFolder") - at("ShellList") + n) % n), "Tab");
}

// A menu of the menu bar opened and closed by a single Escape (two for a
// submenu the pointer opened), then a click elsewhere in a window already
// in use: the keys are the field's at once. End, BackSpace, Ctrl+A and a
// typed folder with Return open that folder, which the program keeps as
// the last one shown.
TEST_F(MenusAndFrame, KeysGoToTheFieldClickedAfterTheMenusCloseWithOneEscape) {
  TProgramDriver p(Root.Path() + "keys");
  int32_t x = 0, y = 0, w = 0, h = 0;
  const auto click = [&](TSpot S) {
    p.Click(x + S.X, y + S.Y);
    return p.Settle();
  };
  const auto hoverSubmenuOpen = [&] {
    TPixels open;
    return OpenSkinsSubmenuByPointer(p, x, y, open);
  };
  const struct {
    const char* Name;
    std::function<bool()> Into;
  } cases[] = {
      {"alt-s",
       [&] {
         return p.Keys({"alt+s", "Escape"}) && click(kFolderField);
       }},
      {"click-settings", [&] { return click(kSettingsMenu) && p.Keys({"Escape"}) && click(kFolderField); }},
      {"hovered-submenu",
       [&] {
         return hoverSubmenuOpen() && p.Keys({"Escape", "Escape"}) && click(kFolderField);
       }},
      {"alt-f-list-tabs",
       [&] {
         return p.Keys({"alt+f", "Escape"}) && click(kFileList) && p.Keys(TabsFromListToFolderField());
       }},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].Name);
    const std::filesystem::path folder = Root.Path() + "pictures" + std::to_string(i + 1);
    std::filesystem::create_directories(folder);
    Start(p);
    ASSERT_TRUE(p.Window(x, y, w, h));
    // The window in use: it has been clicked before.
    ASSERT_TRUE(click(kFileList));
    ASSERT_TRUE(cases[i].Into());
    p.Shot(std::string("menus-") + cases[i].Name + "-clicked");
    ASSERT_TRUE(p.Keys({"End", "BackSpace", "ctrl+a"}));
    ASSERT_TRUE(p.Type(folder.string()));
    ASSERT_TRUE(p.Keys({"Return"}));
    p.Shot(std::string("menus-") + cases[i].Name + "-opened");
    ExpectCleanClose(p);
    std::unique_ptr<TProgramSettings> s = p.Settings();
    ASSERT_TRUE(s != nullptr);
    EXPECT_EQ(s->LastAccessFolder, folder.string() + "/") << "the typed folder was not opened";
  }
}

// With the skin's own window border, sized from outside below its minimum
// and then larger, as a tool or a window manager's maximise does: the window
// looks as a restart at that size draws it.
TEST_F(MenusAndFrame, TheSkinnedBorderSizedFromOutsideIsDrawnAsARestartDrawsIt) {
  TProgramDriver p(Root.Path() + "frame");
  p.StoreSkinnedPlacement(1000, 700, false);
  Start(p);
  int32_t x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(p.Window(x, y, w, h));
  ASSERT_EQ(w, 1000) << "not the stored size";
  const struct { int32_t W, H; } sizes[] = {{1200, 950}, {300, 200}, {1150, 900}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.W) + " x " + std::to_string(size.H));
    p.SizeWindow(size.W, size.H);
    EXPECT_TRUE(WaitFor([&] { return p.Window(x, y, w, h) && w >= size.W && h >= size.H; }));
    ASSERT_TRUE(p.Settle(500));
    p.Shot("frame-sized-" + std::to_string(size.W) + "x" + std::to_string(size.H));
  }
  ASSERT_TRUE(p.Window(x, y, w, h));
  ASSERT_EQ(w, 1150);
  ASSERT_EQ(h, 900);
  TPixels sized, restarted;
  ASSERT_TRUE(p.Grab(sized));
  ExpectCleanClose(p);

  Start(p);
  int32_t x2 = 0, y2 = 0, w2 = 0, h2 = 0;
  ASSERT_TRUE(p.Window(x2, y2, w2, h2));
  ASSERT_EQ(std::vector<int32_t>({x2, y2, w2, h2}), std::vector<int32_t>({x, y, w, h})) << "restarted elsewhere";
  ASSERT_TRUE(p.Grab(restarted));
  p.Shot("frame-restarted-1150x900");
  EXPECT_LE(DifferingPixels(sized, restarted, x, y, w, h), w * h / 200)
      << "the sized window is not drawn as a restart draws it";
  ExpectCleanClose(p);
}

}  // namespace
