/*
 * Tests Shell_NotifyIcon against the in-memory notification area. The fixture gives each test a
 * scene that makes windows and logs the messages they are posted, plus an area a test may install
 * as the backend. TearDown clears the backend, so the global never points at a fixture member that
 * is gone. Data fills a NOTIFYICONDATA for id 1 with the chosen flags and tip.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gui/win_layer_testing.h"
#include "platform/shellapi/shellapi.h"

namespace {

constexpr uint32_t kCallback = 0x800;

// The tip is cut to leave the last byte of szTip for the terminator.
NOTIFYICONDATA Data(HWND Wnd, uint32_t Flags, const char* Tip = "") {
  NOTIFYICONDATA d;
  d.cbSize = 488;
  d.hWnd = Wnd;
  d.uID = 1;
  d.uFlags = Flags;
  d.uCallbackMessage = kCallback;
  d.hIcon = reinterpret_cast<HICON>(uintptr_t(0x1234));
  std::strncpy(d.szTip, Tip, sizeof d.szTip - 1);
  return d;
}

struct NotifyAreaTest : ::testing::Test {
  void TearDown() override { SetNotifyAreaBackend(nullptr); }
  TTestScene Scene;
  TMemoryNotifyArea Area;
};

// No backend is installed here, so adds fail and nothing is shown.
TEST_F(NotifyAreaTest, WithoutAnAreaEveryCallFails) {
  HWND h = Scene.Make(WS_OVERLAPPED, 0, TRect{0, 0, 10, 10});
  const NOTIFYICONDATA d = Data(h, NIF_MESSAGE | NIF_ICON | NIF_TIP);
  EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &d));
  EXPECT_FALSE(Shell_NotifyIconShown(h, d.uID));
}

TEST_F(NotifyAreaTest, AddModifyDelete) {
  SetNotifyAreaBackend(&Area);
  HWND h = Scene.Make(WS_OVERLAPPED, 0, TRect{0, 0, 10, 10});
  NOTIFYICONDATA d = Data(h, NIF_MESSAGE | NIF_ICON | NIF_TIP, "Pictoval");
  EXPECT_FALSE(Shell_NotifyIcon(NIM_MODIFY, &d));  // not there yet
  EXPECT_FALSE(Shell_NotifyIconShown(h, d.uID));
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &d));
  EXPECT_TRUE(Shell_NotifyIconShown(h, d.uID));  // shown at once
  EXPECT_FALSE(Shell_NotifyIconShown(h, d.uID + 1));
  EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &d));  // once per window and id
  ASSERT_EQ(Area.Icons().size(), 1u);
  EXPECT_EQ(Area.Icons()[0].Tip, "Pictoval");
  EXPECT_EQ(Area.Icons()[0].CallbackMessage, kCallback);
  // Only NIF_TIP is set, so the null hIcon must not replace the stored icon.
  d = Data(h, NIF_TIP, "Converting");
  d.hIcon = nullptr;
  ASSERT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &d));
  EXPECT_EQ(Area.Icons()[0].Tip, "Converting");
  EXPECT_NE(Area.Icons()[0].Icon, nullptr);  // not in the flags: kept
  EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &d));
  EXPECT_TRUE(Area.Icons().empty());
  EXPECT_FALSE(Shell_NotifyIconShown(h, d.uID));
  EXPECT_FALSE(Shell_NotifyIcon(NIM_DELETE, &d));
}

TEST_F(NotifyAreaTest, ClicksPostTheCallbackWithTheMouseMessages) {
  SetNotifyAreaBackend(&Area);
  HWND h = Scene.Make(WS_OVERLAPPED, 0, TRect{0, 0, 10, 10});
  const NOTIFYICONDATA d = Data(h, NIF_MESSAGE);
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &d));
  // Pumping and taking the log first drops the messages from creating the window and adding the
  // icon.
  Scene.Pump();
  Scene.Take();
  EXPECT_TRUE(Area.Click(h, 1));
  EXPECT_TRUE(Area.DoubleClick(h, 1));
  EXPECT_TRUE(Area.Click(h, 1, true));
  // There is no icon with id 2, so nothing is posted for it.
  EXPECT_FALSE(Area.Click(h, 2));
  Scene.Pump();
  std::vector<LPARAM> seen;
  for (const TLogged& l : Scene.Take({kCallback})) {
    EXPECT_EQ(l.WParam, WPARAM(1));
    seen.push_back(l.LParam);
  }
  // Expected order: the left click (down, up), then the double click (down, up, double-click, up),
  // then the right click (down, up).
  EXPECT_EQ(seen, (std::vector<LPARAM>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK,
                                       WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP}));
}

TEST_F(NotifyAreaTest, AnEndAndARestartEmptyTheAreaAndTellEveryWindow) {
  SetNotifyAreaBackend(&Area);
  HWND h = Scene.Make(WS_OVERLAPPED, 0, TRect{0, 0, 10, 10});
  const NOTIFYICONDATA d = Data(h, NIF_MESSAGE);
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &d));
  Scene.Pump();
  Scene.Take();
  Area.End();
  Scene.Pump();
  EXPECT_TRUE(Area.Icons().empty());
  EXPECT_EQ(Scene.Take({RegisterWindowMessage(kNotifyAreaGone)}).size(), 1u);
  // After End, adds fail until Restart.
  EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &d));  // no area until one starts
  Area.Restart();
  Scene.Pump();
  EXPECT_EQ(Scene.Take({RegisterWindowMessage("TaskbarCreated")}).size(), 1u);
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &d));
  // A second Restart also removes the icon added after the first one.
  Area.Restart();
  Scene.Pump();
  EXPECT_TRUE(Area.Icons().empty());
}

}  // namespace
