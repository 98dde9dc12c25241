/*
 * Tests how the emulated Windows API routes input in a headless session: mouse clicks and click
 * activation, capture, double-click detection, the wheel, cursor selection, hover and leave
 * tracking, keyboard translation and key state, and the rules for focus and activation. Each test
 * builds windows with Make, drives synthetic input through the backend H() or the WinInput* entry
 * points, and pumps messages. It then compares the message log kept by Rec() against expected
 * sequences. Rec().Clear() just before the action under test keeps setup traffic out of the
 * comparison. Handle installs a per-window handler that answers a message by setting the result
 * and returning true.
 */
#include <gtest/gtest.h>

#include "platform/gui/win_foreground.h"
#include "platform/gui/win_internal.h"
#include "platform/gui/win_testing.h"

namespace {

using Seq = std::vector<String>;

// Fixture shared by every test here; WinFocus derives from it only to group the focus and
// activation tests under their own name.
class WinInput : public ::testing::Test, public TWinTestBase {
 protected:
  // Messages with their wParam (and lParam for WM_SYSCOMMAND).
  Seq Keys() {
    Seq out;
    for (const TLoggedMsg& m : Rec().Log) {
      switch (m.Msg) {
        // lParam is cast to int32 so a context menu raised from the keyboard, whose lParam is all
        // ones, prints as -1 and not as a large unsigned number.
        case WM_CONTEXTMENU: out.push_back("WM_CONTEXTMENU " + std::to_string(int32_t(m.LParam))); break;
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
        case WM_SYSCHAR:
        case WM_CLOSE: out.push_back(TMsgRecorder::MsgName(m.Msg) + " " + std::to_string(m.WParam)); break;
        case WM_SYSCOMMAND:
          // For SC_KEYMENU the lParam carries the character, so "/102" for Alt+F is told apart
          // from "/0" for Alt alone.
          out.push_back("WM_SYSCOMMAND " + std::to_string(m.WParam) + "/" + std::to_string(m.LParam));
          break;
        default: break;
      }
    }
    return out;
  }
};

class WinFocus : public WinInput {};

// ---- Mouse ---------------------------------------------------------------------------

TEST_F(WinInput, ClickOnAnInactiveWindow) {
  HWND a = Make("a", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND b = Make("b", WS_POPUP | WS_VISIBLE, 200, 0, 100, 100);
  SetActiveWindow(a);
  // The pointer first moves over b and the log is cleared, so the cursor and move traffic of
  // reaching b stays out of the traced click.
  H().MouseMove(250, 50);
  H().PumpMessages();
  Rec().Clear();
  H().Click(250, 50);
  H().PumpMessages();
  // b is asked about activation first; then a loses activation and focus before b gains them, and
  // only then does the click arrive, with a WM_SETCURSOR before each button message.
  EXPECT_EQ(Rec().Trace(), (Seq{"b WM_MOUSEACTIVATE", "a WM_NCACTIVATE", "a WM_ACTIVATE", "a WM_KILLFOCUS",
                                "b WM_NCACTIVATE", "b WM_ACTIVATE", "b WM_SETFOCUS", "b WM_SETCURSOR",
                                "b WM_LBUTTONDOWN", "b WM_SETCURSOR", "b WM_LBUTTONUP"}));
  const TLoggedMsg& ma = Rec().Log[0];
  EXPECT_EQ(ma.WParam, reinterpret_cast<WPARAM>(b));
  // The low word is the hit-test code and the high word is the mouse message that triggered the
  // activation.
  EXPECT_EQ(ma.LParam, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
  auto act = Rec().Of(WM_ACTIVATE);
  // act[0] is a's deactivation; act[1] is b's activation, marked as by click, and names a as the
  // window that lost activation.
  EXPECT_EQ(act[1].WParam, WA_CLICKACTIVE);
  EXPECT_EQ(act[1].LParam, reinterpret_cast<LPARAM>(a));
  auto down = Rec().Of(WM_LBUTTONDOWN);
  EXPECT_EQ(down[0].WParam, MK_LBUTTON);
  // Client coordinates: b starts at x 200, so the screen point 250,50 becomes 50,50.
  EXPECT_EQ(down[0].LParam, MAKELPARAM(50, 50));
  // At the release no button is held any more, so the key-state wParam is 0.
  EXPECT_EQ(Rec().Of(WM_LBUTTONUP)[0].WParam, 0u);
  EXPECT_EQ(GetActiveWindow(), b);
}

TEST_F(WinInput, MouseActivateAsksTheParentAndCanEat) {
  HWND a = Make("a", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND b = Make("b", WS_POPUP | WS_VISIBLE, 200, 0, 100, 100);
  HWND c = Make("c", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, b);
  // Static so the non-capturing handler lambda below can read it.
  static LRESULT answer;
  answer = MA_ACTIVATEANDEAT;
  Handle(b, [](HWND, uint32_t m, WPARAM, LPARAM, LRESULT& r) {
    if (m != WM_MOUSEACTIVATE) return false;
    r = answer;
    return true;
  });
  SetActiveWindow(a);
  H().PumpMessages();
  Rec().Clear();
  H().Click(220, 20);
  H().PumpMessages();
  // The click at 220,20 lands in c (b at 200 plus c's offset 10). c is asked first and the
  // question passes up to b; b's MA_ACTIVATEANDEAT activates b and drops the button-down, so only
  // the release reaches c.
  EXPECT_EQ(Only({WM_MOUSEACTIVATE, WM_LBUTTONDOWN, WM_LBUTTONUP}),
            (Seq{"c WM_MOUSEACTIVATE", "b WM_MOUSEACTIVATE", "c WM_LBUTTONUP"}));  // the press was eaten
  EXPECT_EQ(GetActiveWindow(), b);
  auto ma = Rec().Of(WM_MOUSEACTIVATE);
  EXPECT_EQ(ma[1].WParam, reinterpret_cast<WPARAM>(b));  // the top-level window
  (void)c;
}

TEST_F(WinInput, NoActivatePopupsKeepActivationAndFocus) {
  HWND form = Make("form", WS_POPUP | WS_VISIBLE, 0, 0, 400, 400);
  HWND edit = Make("edit", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, form);
  SetFocus(edit);
  // A drop-down shown topmost without activation that answers MA_NOACTIVATE,
  // and a popup with WS_EX_NOACTIVATE.
  HWND drop = Make("drop", WS_POPUP, 10, 30, 100, 100, form);
  Handle(drop, [](HWND, uint32_t m, WPARAM, LPARAM, LRESULT& r) {
    if (m != WM_MOUSEACTIVATE) return false;
    r = MA_NOACTIVATE;
    return true;
  });
  // Shows drop topmost without activating it, so form stays the active window.
  SetWindowPos(drop, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  HWND tip = Make("tip", WS_POPUP | WS_VISIBLE, 300, 300, 50, 50, nullptr, WS_EX_NOACTIVATE | WS_EX_TOPMOST);
  H().PumpMessages();
  EXPECT_EQ(GetActiveWindow(), form);
  // 50,80 lies inside drop (10..110, 30..130) and 320,320 inside tip. Each click must reach its
  // popup as exactly one button-down while activation and focus stay with form and edit.
  for (TPoint p : {Point(50, 80), Point(320, 320)}) {
    Rec().Clear();
    H().Click(p.X, p.Y);
    H().PumpMessages();
    EXPECT_EQ(GetActiveWindow(), form);
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_TRUE(Rec().Of(WM_NCACTIVATE).empty());
    EXPECT_TRUE(Rec().Of(WM_KILLFOCUS).empty());
    EXPECT_EQ(Rec().Of(WM_LBUTTONDOWN).size(), 1u);
  }
  // Activating a WS_EX_NOACTIVATE window fails with a null result and leaves the active window
  // unchanged.
  EXPECT_EQ(SetActiveWindow(tip), nullptr);
  EXPECT_EQ(GetActiveWindow(), form);
}

TEST_F(WinInput, CaptureOutsideTheWindow) {
  HWND under = Make("under", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND w = Make("w", WS_POPUP | WS_VISIBLE, 100, 100, 100, 100);
  HWND other = Make("other", WS_POPUP, 0, 0, 10, 10);
  // The button goes down over w, so the moves made under the capture carry MK_LBUTTON.
  H().MouseDown(150, 150);
  H().PumpMessages();
  SetCapture(w);
  Rec().Clear();
  H().MouseMove(50, 60);
  H().PumpMessages();
  H().MouseUp(20, 30);
  H().PumpMessages();
  // Although the pointer is over under or over nothing, every message goes to w, the capture
  // holder.
  EXPECT_EQ(Rec().Trace(), (Seq{"w WM_MOUSEMOVE", "w WM_MOUSEMOVE", "w WM_LBUTTONUP"}));
  const TLoggedMsg& move = Rec().Log[0];
  // Coordinates are relative to w's client origin at 100,100: 50-100 = -50 and 60-100 = -40. The
  // signed GET_X_LPARAM keeps them negative.
  EXPECT_EQ(GET_X_LPARAM(move.LParam), -50);
  EXPECT_EQ(GET_Y_LPARAM(move.LParam), -40);
  EXPECT_EQ(move.WParam, MK_LBUTTON);
  // The release at 20,30 maps to 20-100 = -80 and 30-100 = -70.
  EXPECT_EQ(GET_X_LPARAM(Rec().Log[2].LParam), -80);
  EXPECT_EQ(GET_Y_LPARAM(Rec().Log[2].LParam), -70);
  Rec().Clear();
  SetCapture(other);
  ReleaseCapture();
  // Taking the capture sends w a WM_CAPTURECHANGED naming other in lParam. Releasing it sends
  // other one with lParam 0, and no window holds the capture afterwards.
  EXPECT_EQ(Rec().Trace(), (Seq{"w WM_CAPTURECHANGED", "other WM_CAPTURECHANGED"}));
  EXPECT_EQ(Rec().Log[0].LParam, reinterpret_cast<LPARAM>(other));
  EXPECT_EQ(Rec().Log[1].LParam, 0);
  EXPECT_EQ(GetCapture(), nullptr);
  (void)under;
}

TEST_F(WinInput, DoubleClicks) {
  Make("dbl", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  // plain uses kTestPlainClass, which the "class without CS_DBLCLKS" case relies on to produce two
  // single clicks.
  HWND plain = Make("plain", WS_POPUP | WS_VISIBLE, 200, 0, 100, 100, nullptr, 0, kTestPlainClass);
  Handle(plain, [](HWND, uint32_t m, WPARAM, LPARAM lp, LRESULT& r) {
    // The top 10 pixels of plain report HTCAPTION, so clicks there come as non-client button
    // messages.
    if (m == WM_NCHITTEST && GET_Y_LPARAM(lp) < 10) {  // a caption strip
      r = HTCAPTION;
      return true;
    }
    // Answering the non-client presses here keeps default processing from starting a move loop
    // that would swallow the rest of the case.
    return m == WM_NCLBUTTONDOWN || m == WM_NCLBUTTONDBLCLK;  // no move loop here
  });
  // A case has its first click point, the delay Dt in ms before the second click, the second point
  // and button, the total click count, and the expected button-message names.
  struct TCase {
    const char* What;
    TPoint First;
    uint32_t Dt;
    TPoint Second;
    TRawButton SecondButton;
    int Clicks;
    Seq Expected;
  };
  const TPoint in{50, 50};
  const TPoint pl{250, 50};
  const TCase cases[] = {
      {"at once",
       in,
       0,
       in,
       TRawButton::Left,
       2,
       {"WM_LBUTTONDOWN", "WM_LBUTTONUP", "WM_LBUTTONDBLCLK", "WM_LBUTTONUP"}},
      {"499 ms",
       in,
       499,
       in,
       TRawButton::Left,
       2,
       {"WM_LBUTTONDOWN", "WM_LBUTTONUP", "WM_LBUTTONDBLCLK", "WM_LBUTTONUP"}},
      {"500 ms",
       in,
       500,
       in,
       TRawButton::Left,
       2,
       {"WM_LBUTTONDOWN", "WM_LBUTTONUP", "WM_LBUTTONDOWN", "WM_LBUTTONUP"}},
      {"2 px away",
       in,
       0,
       Point(52, 48),
       TRawButton::Left,
       2,
       {"WM_LBUTTONDOWN", "WM_LBUTTONUP", "WM_LBUTTONDBLCLK", "WM_LBUTTONUP"}},
      {"3 px away",
       in,
       0,
       Point(53, 50),
       TRawButton::Left,
       2,
       {"WM_LBUTTONDOWN", "WM_LBUTTONUP", "WM_LBUTTONDOWN", "WM_LBUTTONUP"}},
      {"other button",
       in,
       0,
       in,
       TRawButton::Right,
       2,
       {"WM_LBUTTONDOWN", "WM_LBUTTONUP", "WM_RBUTTONDOWN", "WM_RBUTTONUP"}},
      {"third click",
       in,
       0,
       in,
       TRawButton::Left,
       3,
       {"WM_LBUTTONDOWN", "WM_LBUTTONUP", "WM_LBUTTONDBLCLK", "WM_LBUTTONUP", "WM_LBUTTONDOWN", "WM_LBUTTONUP"}},
      {"class without CS_DBLCLKS",
       pl,
       0,
       pl,
       TRawButton::Left,
       2,
       {"WM_LBUTTONDOWN", "WM_LBUTTONUP", "WM_LBUTTONDOWN", "WM_LBUTTONUP"}},
      {"its caption",
       Point(250, 5),
       0,
       Point(250, 5),
       TRawButton::Left,
       2,
       {"WM_NCLBUTTONDOWN", "WM_NCLBUTTONUP", "WM_NCLBUTTONDBLCLK", "WM_NCLBUTTONUP"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Moving the clock 2000 ms before each case keeps the previous case's last click from pairing
    // with this case's first.
    H().AdvanceClock(2000);
    Rec().Clear();
    H().Click(c.First.X, c.First.Y);
    // Only the delay between the first click and the second varies. The cases put the time limit
    // between 499 and 500 ms and the distance limit between 2 and 3 pixels.
    Session.Clock().Advance(c.Dt);
    // With Clicks = 3, the second and third clicks come at the same point with no delay; the third
    // is expected as a plain button-down after the double click.
    for (int i = 1; i < c.Clicks; ++i) H().Click(c.Second.X, c.Second.Y, c.SecondButton);
    H().PumpMessages();
    Seq got;
    // Keeps only client and non-client button messages, the ranges from WM_LBUTTONDOWN to
    // WM_MBUTTONDBLCLK and their non-client forms, so activation, cursor and move traffic is
    // ignored.
    for (const TLoggedMsg& m : Rec().Log)
      if ((m.Msg >= WM_LBUTTONDOWN && m.Msg <= WM_MBUTTONDBLCLK) ||
          (m.Msg >= WM_NCLBUTTONDOWN && m.Msg <= WM_NCMBUTTONDBLCLK))
        got.push_back(TMsgRecorder::MsgName(m.Msg));
    EXPECT_EQ(got, c.Expected);
  }
}

// The wheel goes to the window under the pointer (then up its parents),
// whether or not it has the focus; elsewhere and under a capture, to the
// focus; never to a disabled window.
TEST_F(WinInput, WheelGoesToTheWindowUnderThePointerThenItsParents) {
  HWND form = Make("form", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300);
  HWND panel = Make("panel", WS_CHILD | WS_VISIBLE, 10, 10, 200, 200, form);
  HWND list = Make("list", WS_CHILD | WS_VISIBLE, 10, 10, 100, 100, panel);
  Make("tree", WS_CHILD | WS_VISIBLE, 120, 10, 60, 100, panel);
  // other never activates, so a wheel over it tests delivery to a window with neither focus nor
  // activation.
  Make("other", WS_POPUP | WS_VISIBLE, 500, 500, 100, 100, nullptr, WS_EX_NOACTIVATE);
  HWND blocked = Make("blocked", WS_POPUP | WS_VISIBLE | WS_DISABLED, 700, 0, 100, 100, nullptr, WS_EX_NOACTIVATE);
  struct TCase {
    const char* What;
    TPoint At;
    bool Capture;
    Seq Expected;
  };
  const TCase cases[] = {
      {"over the focused list", {30, 30}, false, {"list WM_MOUSEWHEEL", "panel WM_MOUSEWHEEL", "form WM_MOUSEWHEEL"}},
      {"over a tree without the focus",
       {150, 50},
       false,
       {"tree WM_MOUSEWHEEL", "panel WM_MOUSEWHEEL", "form WM_MOUSEWHEEL"}},
      {"over the form itself", {250, 280}, false, {"form WM_MOUSEWHEEL"}},
      {"over another window that never activates", {550, 560}, false, {"other WM_MOUSEWHEEL"}},
      {"over a disabled window", {750, 50}, false, {}},
      {"over nothing of ours", {1000, 900}, false, {"list WM_MOUSEWHEEL", "panel WM_MOUSEWHEEL", "form WM_MOUSEWHEEL"}},
      {"over the tree while the list holds the capture",
       {150, 50},
       true,
       {"list WM_MOUSEWHEEL", "panel WM_MOUSEWHEEL", "form WM_MOUSEWHEEL"}},
  };
  // list gets the focus for the cases that fall back to it. Shift is held and pumped so the
  // wheel's key state carries MK_SHIFT.
  SetActiveWindow(form);
  SetFocus(list);
  H().KeyDown(VK_SHIFT);
  H().PumpMessages();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // A capture held by list redirects the wheel to list even though the pointer is over tree.
    if (c.Capture) SetCapture(list);
    Rec().Clear();
    // Two notches down: -2 * WHEEL_DELTA is -240, which the check below expects.
    H().Wheel(c.At.X, c.At.Y, -2 * WHEEL_DELTA);
    H().PumpMessages();
    if (c.Capture) ReleaseCapture();
    EXPECT_EQ(Only({WM_MOUSEWHEEL}), c.Expected);
    // The disabled case delivers nothing, so there is no message to inspect.
    if (c.Expected.empty()) continue;
    const TLoggedMsg m = Rec().Of(WM_MOUSEWHEEL)[0];
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(m.WParam), -240);
    EXPECT_EQ(GET_KEYSTATE_WPARAM(m.WParam), MK_SHIFT);
    // Unlike button messages, the wheel's lParam stays in screen coordinates, so it equals the
    // point given to Wheel.
    EXPECT_EQ(m.LParam, MAKELPARAM(c.At.X, c.At.Y));  // screen coordinates
  }
  for (const TLoggedMsg& l : Rec().Log) EXPECT_NE(l.Hwnd, blocked);
  // Routing the wheel never moves the focus.
  EXPECT_EQ(GetFocus(), list);
}

TEST_F(WinInput, SetCursorAsksTheParentFirst) {
  HWND parent = Make("parent", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300);
  HWND child = Make("child", WS_CHILD | WS_VISIBLE, 10, 10, 100, 100, parent);
  // Static so the non-capturing handler lambdas below can read the per-case settings.
  static bool parentTakes;
  static LRESULT childHit;
  parentTakes = false;
  childHit = HTCLIENT;
  Handle(parent, [](HWND, uint32_t m, WPARAM, LPARAM, LRESULT& r) {
    if (m == WM_SETCURSOR && parentTakes) {
      r = 1;
      return true;
    }
    return false;
  });
  Handle(child, [](HWND, uint32_t m, WPARAM, LPARAM, LRESULT& r) {
    if (m == WM_NCHITTEST && childHit != HTCLIENT) {
      r = childHit;
      return true;
    }
    return false;
  });
  // The wait cursor is set before each move. It should survive only when the parent answers
  // WM_SETCURSOR itself.
  HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
  struct TCase {
    bool ParentTakes;
    LRESULT Hit;
    HCURSOR Expected;
  };
  // When the parent declines, the child's default handling picks a cursor from the hit code: the
  // class arrow for the client area, size cursors for edges.
  const TCase cases[] = {
      {true, HTCLIENT, wait},                             // the parent kept its cursor
      {false, HTCLIENT, LoadCursor(nullptr, IDC_ARROW)},  // the class cursor
      {false, HTLEFT, LoadCursor(nullptr, IDC_SIZEWE)},   // a size cursor for the edge
      {false, HTBOTTOMRIGHT, LoadCursor(nullptr, IDC_SIZENWSE)},
  };
  // x grows by one per case, so each case moves the pointer to a fresh point.
  int x = 40;
  for (const TCase& c : cases) {
    parentTakes = c.ParentTakes;
    childHit = c.Hit;
    SetCursor(wait);
    Rec().Clear();
    H().MouseMove(x++, 40);
    H().PumpMessages();
    EXPECT_EQ(GetCursor(), c.Expected);
    auto sc = Rec().Of(WM_SETCURSOR);
    // Both entries must appear: the child's first, then the parent's, whose answer decides the
    // case.
    ASSERT_EQ(sc.size(), 2u);
    EXPECT_EQ(sc[0].Hwnd, child);
    EXPECT_EQ(sc[1].Hwnd, parent);
    EXPECT_EQ(sc[1].WParam, reinterpret_cast<WPARAM>(child));
    // The parent's wParam names the child and its lParam packs the hit code with the mouse
    // message, e.g. HTLEFT with WM_NCMOUSEMOVE, or HTCLIENT with WM_MOUSEMOVE.
    EXPECT_EQ(sc[1].LParam, MAKELPARAM(int32_t(c.Hit), c.Hit == HTCLIENT ? WM_MOUSEMOVE : WM_NCMOUSEMOVE));
  }
}

TEST_F(WinInput, TrackMouseEventLeaveAndHover) {
  HWND a = Make("a", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND b = Make("b", WS_POPUP | WS_VISIBLE, 100, 0, 100, 100);
  H().MouseMove(50, 50);
  H().PumpMessages();
  TRACKMOUSEEVENT tme;
  tme.dwFlags = TME_LEAVE | TME_HOVER;
  tme.hwndTrack = a;
  tme.dwHoverTime = 300;
  ASSERT_TRUE(TrackMouseEvent(&tme));
  Rec().Clear();
  // A hover time of 300 ms: at 299 ms nothing is sent, and exactly at 300 ms one WM_MOUSEHOVER
  // arrives.
  H().AdvanceClock(299);
  EXPECT_TRUE(Rec().Of(WM_MOUSEHOVER).empty());
  H().AdvanceClock(1);
  ASSERT_EQ(Rec().Of(WM_MOUSEHOVER).size(), 1u);
  // The hover lParam is in client coordinates; a sits at the origin, so 50,50.
  EXPECT_EQ(Rec().Of(WM_MOUSEHOVER)[0].LParam, MAKELPARAM(50, 50));
  H().MouseMove(150, 50);
  H().PumpMessages();
  // The log was not cleared after the hover, so the hover precedes the leave sent when the pointer
  // crosses into b.
  EXPECT_EQ(Only({WM_MOUSELEAVE, WM_MOUSEHOVER}), (Seq{"a WM_MOUSEHOVER", "a WM_MOUSELEAVE"}));
  Rec().Clear();
  tme.dwFlags = TME_LEAVE;
  // The pointer is already over b, so asking a for leave tracking posts the leave immediately.
  TrackMouseEvent(&tme);  // not over a: the leave comes at once
  H().PumpMessages();
  EXPECT_EQ(Only({WM_MOUSELEAVE}), Seq{"a WM_MOUSELEAVE"});
  (void)b;
}

TEST_F(WinInput, DisabledWindowsGetNoInput) {
  HWND a = Make("a", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND b = Make("b", WS_POPUP | WS_VISIBLE | WS_DISABLED, 200, 0, 100, 100);
  H().ClearBeeps();
  Rec().Clear();
  // The click on the disabled b delivers no button message, leaves a active and produces one beep.
  H().Click(250, 50);
  H().PumpMessages();
  EXPECT_TRUE(Rec().Of(WM_LBUTTONDOWN).empty());
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(H().Beeps().size(), 1u);
  // Focusing a disabled window fails with a null result.
  EXPECT_EQ(SetFocus(b), nullptr);
}

// ---- Keyboard ------------------------------------------------------------------------

TEST_F(WinInput, KeyTranslation) {
  HWND w = Make("w", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  // w answers WM_CLOSE itself, so the Alt+F4 case does not destroy it; the final IsWindow check
  // relies on this.
  Handle(w, [](HWND, uint32_t m, WPARAM, LPARAM, LRESULT&) { return m == WM_CLOSE; });
  SetFocus(w);
  struct TCase {
    const char* What;
    std::function<void(THeadlessBackend&)> Input;
    Seq Expected;
  };
  // A prefix for the SC_KEYMENU entries; each case appends "/" and the character from lParam.
  const String keymenu = "WM_SYSCOMMAND " + std::to_string(SC_KEYMENU);
  // Notable cases: Ctrl+C yields the control character 3; Ctrl+Alt yields plain key messages and
  // no character; Shift+F10 and the menu key raise WM_CONTEXTMENU -1; Alt+F4 becomes SC_CLOSE and
  // then WM_CLOSE.
  const TCase cases[] = {
      {"letter", [](THeadlessBackend& h) { h.PressKey('A'); }, {"WM_KEYDOWN 65", "WM_CHAR 97", "WM_KEYUP 65"}},
      {"shift",
       [](THeadlessBackend& h) { h.PressKey('A', hkShift); },
       {"WM_KEYDOWN 16", "WM_KEYDOWN 65", "WM_CHAR 65", "WM_KEYUP 65", "WM_KEYUP 16"}},
      {"ctrl",
       [](THeadlessBackend& h) { h.PressKey('C', hkCtrl); },
       {"WM_KEYDOWN 17", "WM_KEYDOWN 67", "WM_CHAR 3", "WM_KEYUP 67", "WM_KEYUP 17"}},
      {"alt+letter",
       [](THeadlessBackend& h) { h.PressKey('F', hkAlt); },
       {"WM_SYSKEYDOWN 18", "WM_SYSKEYDOWN 70", "WM_SYSCHAR 102", keymenu + "/102", "WM_SYSKEYUP 70",
        "WM_SYSKEYUP 18"}},
      {"alt alone",
       [](THeadlessBackend& h) { h.PressKey(VK_MENU); },
       {"WM_SYSKEYDOWN 18", "WM_SYSKEYUP 18", keymenu + "/0"}},
      {"f10",
       [](THeadlessBackend& h) { h.PressKey(VK_F10); },
       {"WM_SYSKEYDOWN 121", "WM_SYSKEYUP 121", keymenu + "/0"}},
      {"shift+f10",
       [](THeadlessBackend& h) { h.PressKey(VK_F10, hkShift); },
       {"WM_KEYDOWN 16", "WM_SYSKEYDOWN 121", "WM_CONTEXTMENU -1", "WM_SYSKEYUP 121", "WM_KEYUP 16"}},
      {"menu key",
       [](THeadlessBackend& h) { h.PressKey(VK_APPS); },
       {"WM_KEYDOWN 93", "WM_KEYUP 93", "WM_CONTEXTMENU -1"}},
      {"ctrl+alt",
       [](THeadlessBackend& h) { h.PressKey('A', hkCtrl | hkAlt); },
       {"WM_KEYDOWN 17", "WM_KEYDOWN 18", "WM_KEYDOWN 65", "WM_KEYUP 65", "WM_KEYUP 18", "WM_KEYUP 17"}},
      {"alt+f4",
       [](THeadlessBackend& h) { h.PressKey(VK_F4, hkAlt); },
       {"WM_SYSKEYDOWN 18", "WM_SYSKEYDOWN 115", "WM_SYSCOMMAND " + std::to_string(SC_CLOSE) + "/0", "WM_CLOSE 0",
        "WM_SYSKEYUP 115", "WM_SYSKEYUP 18"}},
      {"enter", [](THeadlessBackend& h) { h.PressKey(VK_RETURN); }, {"WM_KEYDOWN 13", "WM_CHAR 13", "WM_KEYUP 13"}},
      {"typed text",
       [](THeadlessBackend& h) { h.TypeText("a!\xc3\xa9"); },
       {"WM_KEYDOWN 65", "WM_CHAR 97", "WM_KEYUP 65", "WM_KEYDOWN 16", "WM_KEYDOWN 49", "WM_CHAR 33", "WM_KEYUP 49",
        "WM_KEYUP 16", "WM_KEYDOWN 231", "WM_CHAR 233", "WM_KEYUP 231"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Rec().Clear();
    c.Input(H());
    H().PumpMessages();
    EXPECT_EQ(Keys(), c.Expected);
  }
  EXPECT_TRUE(IsWindow(w));
}

TEST_F(WinInput, KeyMessageParameters) {
  HWND w = Make("w", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  SetFocus(w);
  H().KeyDown('A');
  H().KeyDown('A');  // auto-repeat
  H().KeyUp('A');
  H().KeyDown(VK_MENU);
  H().KeyDown('F');
  H().KeyUp('F');
  H().KeyUp(VK_MENU);
  H().PressKey(VK_LEFT);
  // The keys stay queued until pumped, so clearing here loses none of them.
  Rec().Clear();
  H().PumpMessages();
  std::vector<uint32_t> l;
  for (const TLoggedMsg& m : Rec().Log)
    if (m.Msg == WM_KEYDOWN || m.Msg == WM_KEYUP || m.Msg == WM_SYSKEYDOWN || m.Msg == WM_SYSKEYUP)
      l.push_back(uint32_t(m.LParam));
  // Nine entries: two presses and one release of A, four for Alt+F, and a press and release of
  // Left. Bits 16-23 hold the scan code, bit 24 the extended flag, bit 29 the Alt context, bit 30
  // the previous state and bit 31 the transition.
  ASSERT_EQ(l.size(), 9u);
  EXPECT_EQ(l[0], 0x001E0001u);  // scan code 0x1E, one repeat
  EXPECT_EQ(l[1], 0x401E0001u);  // previously down
  EXPECT_EQ(l[2], 0xC01E0001u);  // released
  EXPECT_EQ(l[3], 0x20380001u);  // Alt: context bit
  EXPECT_EQ(l[4], 0x20210001u);  // F with Alt held
  // F released with Alt still held: context, previous and transition bits together give 0xE0.
  EXPECT_EQ(l[5], 0xE0210001u);
  EXPECT_EQ(l[6], 0xE0380001u);
  EXPECT_EQ(l[7], 0x014B0001u);  // an extended key
  EXPECT_EQ(l[8], 0xC14B0001u);
}

TEST_F(WinInput, KeysWithoutFocusGoToTheActiveWindowAsSystemKeys) {
  HWND w = Make("w", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  // w stays active with no focused window, so the key goes to w and arrives as a system key.
  SetFocus(nullptr);
  EXPECT_EQ(GetActiveWindow(), w);
  Rec().Clear();
  H().KeyDown('B');
  H().PumpMessages();
  EXPECT_EQ(Only({WM_KEYDOWN, WM_SYSKEYDOWN}), Seq{"w WM_SYSKEYDOWN"});
}

TEST_F(WinInput, KeyStateFollowsRetrieval) {
  Make("w", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  H().KeyDown(VK_SHIFT);
  // The asynchronous state follows the backend at once, while GetKeyState changes only after the
  // message has been retrieved by pumping.
  EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  H().PumpMessages();
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  // The side-specific left Shift code reads as down together with the generic one.
  EXPECT_LT(GetKeyState(VK_LSHIFT), 0);
  H().KeyUp(VK_SHIFT);
  H().PressKey(VK_CAPITAL);
  H().PumpMessages();
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  // Pressing Caps Lock toggles the low bit, which GetKeyState and GetKeyboardState both report.
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
  uint8_t state[256];
  GetKeyboardState(state);
  EXPECT_EQ(state[VK_CAPITAL] & 1, 1);
  H().MouseDown(10, 10, TRawButton::Right);
  H().PumpMessages();
  // Mouse buttons appear in the key state like keys.
  EXPECT_LT(GetKeyState(VK_RBUTTON), 0);
  H().MouseUp(10, 10, TRawButton::Right);
  H().PumpMessages();
}

// A key that closes a window, or opens one, is the key of the window it was
// pressed in: neither its release nor the text the backend read from it
// reaches the window that has the focus afterwards. Within one top-level
// window the release follows the focus, as after Tab.
TEST_F(WinInput, AKeyBelongsToTheTopLevelWindowItWasPressedIn) {
  HWND main = Make("main", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
  HWND edit = Make("edit", WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, main);
  HWND next = Make("next", WS_CHILD | WS_VISIBLE, 10, 40, 50, 20, main);
  // On the press: the dialog goes (hidden, or destroyed) and the edit has
  // the focus again.
  const auto closesOn = [&](HWND dialog, uint32_t vk, bool destroy) {
    Handle(dialog, [=](HWND h, uint32_t m, WPARAM w, LPARAM, LRESULT&) {
      if (m != WM_KEYDOWN || w != vk) return false;
      if (destroy)
        DestroyWindow(h);
      else
        ShowWindow(h, SW_HIDE);
      SetFocus(edit);
      return true;
    });
  };
  struct TCase {
    const char* What;
    std::function<HWND()> Setup;  // the window the key is pressed in
    uint32_t Vk;
    // The character the backend read from the key, posted between press and release; 0 posts none.
    uint32_t Text;  // read from the key by the backend (0: none)
    // What the edit and its neighbour get; a translated key's character
    // goes to the key's window.
    Seq Expected;
  };
  const TCase cases[] = {
      {"Return closes a dialog that is destroyed",
       [&] {
         HWND d = Make("dialog", WS_POPUP | WS_VISIBLE, 20, 20, 80, 80, main);
         closesOn(d, VK_RETURN, true);
         return d;
       },
       VK_RETURN,
       0,
       {}},
      {"a letter closes a dialog that is hidden",
       [&] {
         HWND d = Make("dialog", WS_POPUP | WS_VISIBLE, 20, 20, 80, 80, main);
         closesOn(d, 'Y', false);
         return d;
       },
       'Y',
       'y',
       {}},
      {"Return opens a dialog",
       [&] {
         Handle(edit, [&](HWND, uint32_t m, WPARAM w, LPARAM, LRESULT&) {
           if (m != WM_KEYDOWN || w != VK_RETURN) return false;
           SetFocus(Make("opened", WS_POPUP | WS_VISIBLE, 20, 20, 80, 80, main));
           return true;
         });
         return edit;
       },
       VK_RETURN,
       0,
       {"edit WM_KEYDOWN", "edit WM_CHAR"}},
      {"Tab moves the focus within the window",
       [&] {
         Handle(edit, [&](HWND, uint32_t m, WPARAM w, LPARAM, LRESULT&) {
           if (m != WM_KEYDOWN || w != VK_TAB) return false;
           SetFocus(next);
           return true;
         });
         return edit;
       },
       VK_TAB,
       0,
       {"edit WM_KEYDOWN", "edit WM_CHAR", "next WM_KEYUP"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Clears the previous case's handlers, so an edit handler from one case does not act in the
    // next.
    Rec().Handlers.clear();
    // The focus goes to the window Setup returns, so the press is delivered there.
    SetFocus(c.Setup());
    Rec().Clear();
    // As the SDL backend hands them in: the press, its text, the release.
    WinInputKey(c.Vk, true);
    if (c.Text != 0) WinInputChar(c.Text);
    WinInputKey(c.Vk, false);
    H().PumpMessages();
    Seq got;
    for (const TLoggedMsg& m : Rec().Log)
      if ((m.Hwnd == edit || m.Hwnd == next) && (m.Msg == WM_KEYDOWN || m.Msg == WM_KEYUP || m.Msg == WM_CHAR))
        got.push_back(Rec().NameOf(m.Hwnd) + " " + TMsgRecorder::MsgName(m.Msg));
    EXPECT_EQ(got, c.Expected);
    // Whatever window the release went to, the key must read as up afterwards.
    EXPECT_GE(GetKeyState(int32_t(c.Vk)), 0) << "the key stays down";
    // Reactivates main, since a dialog opened by a case may still be active.
    SetActiveWindow(main);
  }
}

// ---- Focus and activation ---------------------------------------------------------------

TEST_F(WinFocus, ActivationSequence) {
  // Cleared before a is made, so its creation's first activation is traced.
  Rec().Clear();
  HWND a = Make("a", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  // The first activation of the application.
  EXPECT_EQ(Only({WM_ACTIVATEAPP, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS}),
            (Seq{"a WM_ACTIVATEAPP", "a WM_NCACTIVATE", "a WM_ACTIVATE", "a WM_SETFOCUS"}));
  HWND b = Make("b", WS_POPUP, 200, 0, 100, 100);
  // SW_SHOWNA makes b visible without activating it, so the next call performs the switch.
  ShowWindow(b, SW_SHOWNA);
  Rec().Clear();
  EXPECT_EQ(SetActiveWindow(b), a);
  EXPECT_EQ(Rec().Trace(), (Seq{"a WM_NCACTIVATE", "a WM_ACTIVATE", "a WM_KILLFOCUS", "b WM_NCACTIVATE",
                                "b WM_ACTIVATE", "b WM_SETFOCUS"}));
  // In WM_NCACTIVATE, wParam 0 draws the caption inactive and 1, below for b, draws it active.
  EXPECT_EQ(Rec().Log[0].WParam, 0u);
  EXPECT_EQ(Rec().Log[1].WParam, WA_INACTIVE);
  EXPECT_EQ(Rec().Log[1].LParam, reinterpret_cast<LPARAM>(b));
  EXPECT_EQ(Rec().Log[3].WParam, 1u);
  EXPECT_EQ(Rec().Log[4].WParam, WA_ACTIVE);
  EXPECT_EQ(Rec().Log[4].LParam, reinterpret_cast<LPARAM>(a));
  EXPECT_EQ(GetForegroundWindow(), b);

  // Hiding every window deactivates the application.
  Rec().Clear();
  // Hiding b hands activation back to a. Hiding a as well leaves no visible window, so the
  // application deactivates.
  ShowWindow(b, SW_HIDE);
  EXPECT_EQ(GetActiveWindow(), a);
  ShowWindow(a, SW_HIDE);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  auto app = Rec().Of(WM_ACTIVATEAPP);
  ASSERT_EQ(app.size(), 2u);  // to both top-level windows
  EXPECT_EQ(app[0].WParam, 0u);
  // SetForegroundWindow brings back the hidden b and makes it active.
  EXPECT_TRUE(SetForegroundWindow(b));
  EXPECT_EQ(GetActiveWindow(), b);
}

TEST_F(WinFocus, SetFocusActivatesTheTopLevelFirst) {
  HWND a = Make("a", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND b = Make("b", WS_POPUP | WS_VISIBLE, 200, 0, 100, 100);
  HWND c1 = Make("c1", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, b);
  HWND c2 = Make("c2", WS_CHILD | WS_VISIBLE, 20, 0, 10, 10, b);
  SetActiveWindow(a);
  Rec().Clear();
  // Focusing a child of the inactive b first activates b. a's focus was killed during its
  // deactivation, so no previous focus is returned.
  EXPECT_EQ(SetFocus(c1), nullptr);  // the old focus went with a's deactivation
  EXPECT_EQ(Rec().Trace(), (Seq{"a WM_NCACTIVATE", "a WM_ACTIVATE", "a WM_KILLFOCUS", "b WM_NCACTIVATE",
                                "b WM_ACTIVATE", "c1 WM_SETFOCUS"}));
  Rec().Clear();
  EXPECT_EQ(SetFocus(c2), c1);
  EXPECT_EQ(Rec().Trace(), (Seq{"c1 WM_KILLFOCUS", "c2 WM_SETFOCUS"}));
  // WM_KILLFOCUS names the window gaining focus and WM_SETFOCUS the window losing it.
  EXPECT_EQ(Rec().Log[0].WParam, reinterpret_cast<WPARAM>(c2));
  EXPECT_EQ(Rec().Log[1].WParam, reinterpret_cast<WPARAM>(c1));

  // A hidden or destroyed focus window hands the focus to its parent.
  ShowWindow(c2, SW_HIDE);
  EXPECT_EQ(GetFocus(), b);
  SetFocus(c1);
  DestroyWindow(c1);
  EXPECT_EQ(GetFocus(), b);
  // Destroying the active window activates its owner.
  HWND owned = Make("owned", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, a);
  EXPECT_EQ(GetActiveWindow(), owned);
  DestroyWindow(owned);
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), a);
}

TEST_F(WinFocus, ApplicationFocusFromTheBackend) {
  HWND a = Make("a", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  Rec().Clear();
  // Deactivating the application from the backend clears both the active and the focused window.
  // Reactivating restores a, with WM_ACTIVATEAPP 0 and then 1.
  WinInputAppActive(false);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
  WinInputAppActive(true);
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), a);
  auto app = Rec().Of(WM_ACTIVATEAPP);
  ASSERT_EQ(app.size(), 2u);
  EXPECT_EQ(app[0].WParam, 0u);
  EXPECT_EQ(app[1].WParam, 1u);
}

// While the user works in another program nothing the program does takes
// the desktop back: raising, activating or focusing one of its windows
// makes that the window activated when the user returns. A click on one of
// its windows, or a switch the user asked for, brings the program back.
TEST_F(WinFocus, TheProgramTakesNoActivationFromAnotherProgram) {
  HWND a = Make("a", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND b = Make("b", WS_POPUP | WS_VISIBLE, 200, 0, 100, 100);
  HWND child = Make("child", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, b);
  const struct {
    const char* What;
    std::function<void()> Try;
  } tries[] = {
      {"raised", [&] { SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }},
      {"activated", [&] { SetActiveWindow(b); }},
      {"to the foreground", [&] { EXPECT_FALSE(SetForegroundWindow(b)); }},
      {"focused", [&] { SetFocus(child); }},
      {"shown", [&] { ShowWindow(Make("new", WS_POPUP, 0, 0, 10, 10), SW_SHOW); }},
  };
  for (const auto& t : tries) {
    SCOPED_TRACE(t.What);
    // Each try starts with a active and then the application deactivated, as if the user switched
    // to another program.
    SetActiveWindow(a);
    WinInputAppActive(false);
    Rec().Clear();
    t.Try();
    // No try activates or focuses anything, and no WM_ACTIVATEAPP is sent.
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_TRUE(Rec().Of(WM_ACTIVATEAPP).empty());
    WinInputAppActive(true);
    // On return the window activated is the one the try asked for, not the a that was active
    // before.
    EXPECT_NE(GetActiveWindow(), a) << "the window asked for is the one the user comes back to";
  }
  SetActiveWindow(a);
  WinInputAppActive(false);
  // SwitchToThisWindow counts as a switch the user asked for and activates b at once.
  SwitchToThisWindow(b, true);
  EXPECT_EQ(GetActiveWindow(), b);
  WinInputAppActive(false);
  // A click on a while the application is inactive brings it back with a active.
  H().Click(50, 50);
  H().PumpMessages();
  EXPECT_EQ(GetActiveWindow(), a);
}

}  // namespace
