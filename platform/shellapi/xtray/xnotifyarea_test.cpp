/*
 * Checks three parts of the X11 notification area. TTrayClicks turns X button presses into mouse
 * messages: a double click is a press within 500 ms inclusive, a third press starts anew, the
 * wheel gives 0, and the server clock may wrap. FitTrayIcon shrinks with alpha, grows by whole
 * factors and centres the icon. TX11NotifyArea refuses every call when DISPLAY names a display
 * that cannot be opened.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/gui/windows.h"
#include "platform/shellapi/xtray/xnotifyarea.h"

namespace {

TEST(TrayClicks, PressesBecomeTheMessagesOfAClickOrADoubleClick) {
  struct Case {
    const char* What;
    std::vector<std::pair<unsigned, uint32_t>> Presses;  // button, time
    std::vector<uint32_t> Expected;
  };
  // Each case runs on a fresh 500 ms TTrayClicks; in the wrap case 0x40 - 0xFFFFFF00 is 0x140 =
  // 320 ms in unsigned arithmetic, so the second press is still a double click.
  const std::vector<Case> cases = {
      {"a single click", {{1, 1000}}, {WM_LBUTTONDOWN}},
      {"a double click", {{1, 1000}, {1, 1400}}, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}},
      {"on the double-click time", {{1, 1000}, {1, 1500}}, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}},
      {"past it", {{1, 1000}, {1, 1501}}, {WM_LBUTTONDOWN, WM_LBUTTONDOWN}},
      {"a third press starts anew",
       {{1, 1000}, {1, 1100}, {1, 1200}},
       {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN}},
      {"another button between", {{1, 1000}, {3, 1100}, {1, 1200}}, {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_LBUTTONDOWN}},
      {"right and middle",
       {{3, 10}, {3, 20}, {2, 30}, {2, 40}},
       {WM_RBUTTONDOWN, WM_RBUTTONDBLCLK, WM_MBUTTONDOWN, WM_MBUTTONDBLCLK}},
      {"the wheel is no click", {{4, 10}, {5, 20}}, {0, 0}},
      {"the server's clock wraps", {{1, 0xFFFFFF00u}, {1, 0x40}}, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}},
  };
  for (const Case& c : cases) {
    // A new object per case, so no press of an earlier case counts as the first of a double click.
    TTrayClicks clicks(500);
    std::vector<uint32_t> got;
    for (auto [button, time] : c.Presses) got.push_back(clicks.Press(button, time));
    EXPECT_EQ(got, c.Expected) << c.What;
  }
  // Release keeps no state and maps only the button, so a const object is enough.
  const TTrayClicks clicks(500);
  EXPECT_EQ(clicks.Release(1), WM_LBUTTONUP);
  EXPECT_EQ(clicks.Release(2), WM_MBUTTONUP);
  EXPECT_EQ(clicks.Release(3), WM_RBUTTONUP);
  EXPECT_EQ(clicks.Release(4), 0u);
}

TEST(FitTrayIcon, ShrinksWithAlphaGrowsByWholeFactorsAndKeepsProportions) {
  // 32 x 32: the left half opaque red, the right half transparent green,
  // whose colour must not bleed into the shrunk pixels.
  std::vector<uint32_t> icon(32 * 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) icon[size_t(y * 32 + x)] = x < 16 ? 0xFFFF0000u : 0x0000FF00u;
  // Shrinking 32 to 16 averages 2 x 2 source pixels: out[0] covers only red, and out[15] covers
  // only zero-alpha green, whose colour weighs nothing and gives 0.
  std::vector<uint32_t> out = FitTrayIcon(icon, 32, 32, 16);
  ASSERT_EQ(out.size(), 256u);
  EXPECT_EQ(out[0], 0xFFFF0000u);
  EXPECT_EQ(out[15], 0u);
  // At 8 each pixel covers 4 x 4, and out[3] covers x 12..15, still wholly in the red half.
  out = FitTrayIcon(icon, 32, 32, 8);
  EXPECT_EQ(out[3], 0xFFFF0000u);
  // Grown: a 2 x 2 icon onto 4 x 4 doubles each pixel.
  const std::vector<uint32_t> small = {0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u};
  out = FitTrayIcon(small, 2, 2, 4);
  EXPECT_EQ(out, (std::vector<uint32_t>{0xFF000001u, 0xFF000001u, 0xFF000002u, 0xFF000002u, 0xFF000001u, 0xFF000001u,
                                        0xFF000002u, 0xFF000002u, 0xFF000003u, 0xFF000003u, 0xFF000004u, 0xFF000004u,
                                        0xFF000003u, 0xFF000003u, 0xFF000004u, 0xFF000004u}));
  // 16 x 16 in 22: not grown, centred with 3 pixels around.
  out = FitTrayIcon(std::vector<uint32_t>(256, 0xFF123456u), 16, 16, 22);
  EXPECT_EQ(out[3 * 22 + 2], 0u);
  EXPECT_EQ(out[3 * 22 + 3], 0xFF123456u);
  EXPECT_EQ(out[18 * 22 + 18], 0xFF123456u);
  EXPECT_EQ(out[19 * 22 + 19], 0u);
  // A wide icon is centred with its proportions: 4 x 2 into 4 leaves the
  // top and bottom rows empty.
  out = FitTrayIcon(std::vector<uint32_t>(8, 0xFF123456u), 4, 2, 4);
  EXPECT_EQ(out[0], 0u);
  EXPECT_EQ(out[4], 0xFF123456u);
  EXPECT_EQ(out[12], 0u);
  // Bad sizes: nothing read beyond what was given.
  EXPECT_EQ(FitTrayIcon(small, 4, 4, 4), std::vector<uint32_t>(16, 0));
}

TEST(X11NotifyArea, WithoutADisplayEveryCallFails) {
  const char* saved = std::getenv("DISPLAY");
  const std::string display = saved != nullptr ? saved : "";
  // A display name that cannot be opened, so the area's first call finds no connection.
  setenv("DISPLAY", ":pictoval-none", 1);
  {
    // Scoped so the area and its connection attempt end before DISPLAY is restored.
    TX11NotifyArea area;
    NOTIFYICONDATA d;
    d.hWnd = reinterpret_cast<HWND>(uintptr_t(1));
    d.uID = 1;
    d.uFlags = NIF_MESSAGE;
    d.uCallbackMessage = 0x800;
    EXPECT_FALSE(area.NotifyIcon(NIM_ADD, d, nullptr));
    // MODIFY and DELETE fail too, as no icon was ever added.
    EXPECT_FALSE(area.NotifyIcon(NIM_MODIFY, d, nullptr));
    EXPECT_FALSE(area.NotifyIcon(NIM_DELETE, d, nullptr));
    EXPECT_EQ(area.IconWindow(d.hWnd, 1), 0u);
  }
  // The earlier value is put back, or the variable removed, so later tests see the environment
  // they started with.
  if (saved != nullptr)
    setenv("DISPLAY", display.c_str(), 1);
  else
    unsetenv("DISPLAY");
}

}  // namespace
