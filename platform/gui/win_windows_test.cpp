/*
 * Exercises the window layer through the same calls an application makes, checking the messages a
 * window receives, their order and the geometry, z-order and state that result. The fixture mixes
 * gtest with TWinTestBase, whose helpers are used throughout. Make creates named test windows, Rec
 * records each delivered message as a "name MESSAGE" trace, Handle attaches per-window handlers
 * and H drives pumping, clicks and the clock. Most tests clear the recorder just before the call
 * under test, so a trace holds only what that call caused. Names are given to handles so the
 * expected sequences can be written as strings.
 */
#include <gtest/gtest.h>

#include "platform/gui/colorscheme.h"
#include "platform/gui/win_internal.h"
#include "platform/gui/win_testing.h"

namespace {

using Seq = std::vector<String>;

// Fixture giving each test the harness of TWinTestBase plus a helper that lists top-level windows
// in z-order.
class WinWindows : public ::testing::Test, public TWinTestBase {
 protected:
  // Collects the handles EnumWindows reports, top of the z-order first, so tests can compare whole
  // stacking orders with one vector.
  std::vector<HWND> TopLevelOrder() {
    std::vector<HWND> out;
    // The callback cannot capture, so the output vector travels through the LPARAM and is cast
    // back inside; returning true keeps the enumeration going to the last window.
    EnumWindows(
        [](HWND h, LPARAM p) {
          reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
          return true;
        },
        reinterpret_cast<LPARAM>(&out));
    return out;
  }
};

// ---- Creation ------------------------------------------------------------------------

TEST_F(WinWindows, CreateSendsItsSequence) {
  // Each case names a style and whether the window is a child, with the exact trace its creation
  // must produce; "w" is the new window and "p" its parent.
  struct TCase {
    const char* What;
    uint32_t Style;
    bool Child;
    Seq Expected;
  };
  const TCase cases[] = {
      {"hidden popup", WS_POPUP, false, {"w WM_GETMINMAXINFO", "w WM_NCCREATE", "w WM_NCCALCSIZE", "w WM_CREATE"}},
      {"visible popup",
       WS_POPUP | WS_VISIBLE,
       false,
       {"w WM_GETMINMAXINFO", "w WM_NCCREATE", "w WM_NCCALCSIZE", "w WM_CREATE", "w WM_SHOWWINDOW",
        "w WM_WINDOWPOSCHANGING", "w WM_ACTIVATEAPP", "w WM_NCACTIVATE", "w WM_ACTIVATE", "w WM_SETFOCUS",
        "w WM_WINDOWPOSCHANGED", "w WM_MOVE", "w WM_SIZE"}},
      {"hidden child", WS_CHILD, true, {"w WM_NCCREATE", "w WM_NCCALCSIZE", "w WM_CREATE", "p WM_PARENTNOTIFY"}},
      {"visible child",
       WS_CHILD | WS_VISIBLE,
       true,
       {"w WM_NCCREATE", "w WM_NCCALCSIZE", "w WM_CREATE", "p WM_PARENTNOTIFY", "w WM_SHOWWINDOW",
        "w WM_WINDOWPOSCHANGING", "w WM_WINDOWPOSCHANGED", "w WM_MOVE", "w WM_SIZE"}},
  };
  // SCOPED_TRACE tags any failure with the case name, since the same assertions run for all four
  // cases.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // A child needs a parent to be created, so one is made at 100,100 for the child cases;
    // top-level cases pass nullptr.
    HWND p = c.Child ? Make("p", WS_POPUP, 100, 100, 300, 200) : nullptr;
    // Cleared after the parent exists so the parent's own creation messages stay out of the trace.
    Rec().Clear();
    HWND w = CreateWindowEx(0, kTestClass, "w", c.Style, 10, 20, 50, 40, p, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    // Names are attached after creation returns; the expected strings show they still label the
    // messages recorded during it.
    Rec().Names[w] = "w";
    Rec().Names[p] = "p";
    EXPECT_EQ(Rec().Trace(), c.Expected);
    if (c.Child) {
      auto moves = Rec().Of(WM_MOVE);
      if (!moves.empty()) {
        // A child's WM_MOVE carries its client origin in the parent's client coordinates: the
        // 10,20 passed to CreateWindowEx.
        EXPECT_EQ(GET_X_LPARAM(moves[0].LParam), 10);  // client origin, parent client coordinates
        EXPECT_EQ(GET_Y_LPARAM(moves[0].LParam), 20);
      }
      // Screen rectangle of the child: parent at 100,100 plus offset 10,20 gives 110,120, plus
      // size 50x40 gives 160,160.
      TRect r;
      GetWindowRect(w, &r);
      EXPECT_EQ(r, Rect(110, 120, 160, 160));
    }
    // Only the visible cases send WM_SIZE; when they do, the size is the full 50x40 since these
    // windows have no frame.
    auto sizes = Rec().Of(WM_SIZE);
    if (!sizes.empty()) {
      EXPECT_EQ(sizes[0].WParam, SIZE_RESTORED);
      EXPECT_EQ(sizes[0].LParam, MAKELPARAM(50, 40));
    }
    EXPECT_EQ(GetWindowTextString(w), "w");
    DestroyWindow(w);
    if (p) DestroyWindow(p);
  }
}

// Creation must return nullptr without leaving a window behind: for an unknown class, for a child
// style with no parent, and when the window's own procedure refuses WM_NCCREATE or WM_CREATE.
TEST_F(WinWindows, CreateFailsCleanly) {
  EXPECT_EQ(CreateWindowEx(0, "NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  // A WS_CHILD window with no parent cannot be created.
  EXPECT_EQ(Make("orphan", WS_CHILD, 0, 0, 1, 1), nullptr);

  // A window answering WM_NCCREATE with FALSE, and one answering WM_CREATE with -1.
  struct TCase {
    // The message the procedure refuses, and the value it returns for it in place of the
    // recorder's result.
    uint32_t Refuse;
    LRESULT Answer;
    Seq Expected;
  };
  // Refusing WM_NCCREATE skips straight to WM_NCDESTROY; failing WM_CREATE also sends WM_DESTROY
  // first. The window name is empty, so the trace shows "?".
  const TCase cases[] = {
      {WM_NCCREATE, 0, {"? WM_GETMINMAXINFO", "? WM_NCCREATE", "? WM_NCDESTROY"}},
      {WM_CREATE,
       -1,
       {"? WM_GETMINMAXINFO", "? WM_NCCREATE", "? WM_NCCALCSIZE", "? WM_CREATE", "? WM_DESTROY", "? WM_NCDESTROY"}},
  };
  for (const TCase& c : cases) {
    Rec().Clear();
    // Statics because the window procedure must be a captureless lambda to convert to a function
    // pointer; each case sets them before creating.
    static uint32_t refuse;
    static LRESULT answer;
    refuse = c.Refuse;
    answer = c.Answer;
    WNDCLASS wc;
    wc.lpszClassName = "WinRefusing";
    // Every message still goes through RecordingWndProc so it is logged; only the refused one gets
    // the case's answer.
    wc.lpfnWndProc = [](HWND h, uint32_t m, WPARAM wp, LPARAM lp) -> LRESULT {
      LRESULT r = RecordingWndProc(h, m, wp, lp);
      return m == refuse ? answer : r;
    };
    WNDCLASS old;
    // Registers only when the class is absent, so a leftover registration does not make
    // RegisterClass fail; the procedure reads the statics, so one registration serves either case.
    if (!GetClassInfo(nullptr, "WinRefusing", &old)) {
      ASSERT_NE(RegisterClass(wc), 0);
    }
    HWND w = CreateWindowEx(0, "WinRefusing", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(Rec().Trace(), c.Expected);
    // Unregistering succeeds only when no window of the class exists, which proves the failed
    // creation left nothing alive.
    EXPECT_TRUE(UnregisterClass("WinRefusing", nullptr));  // no window of it is left
  }
}

// A destroyed window's handle must stay invalid: a new window gets a different handle, and null or
// special values are never valid windows.
TEST_F(WinWindows, HandlesAreNeverReused) {
  HWND a = Make("a", WS_POPUP, 0, 0, 10, 10);
  DestroyWindow(a);
  EXPECT_FALSE(IsWindow(a));
  HWND b = Make("b", WS_POPUP, 0, 0, 10, 10);
  EXPECT_NE(a, b);
  EXPECT_TRUE(IsWindow(b));
  EXPECT_FALSE(IsWindow(nullptr));
  EXPECT_FALSE(IsWindow(HWND_BOTTOM));
  EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(uintptr_t(0x7FFFFFF0))));
}

// ---- Classes and window longs -----------------------------------------------------

TEST_F(WinWindows, ClassesAndLongs) {
  // The test class is already registered under a name differing only in case, so this second
  // registration must fail with 0.
  WNDCLASS wc;
  wc.lpszClassName = "wintestwindow";  // names compare ignoring case
  wc.lpfnWndProc = RecordingWndProc;
  EXPECT_EQ(RegisterClass(wc), 0);
  WNDCLASSEX info;
  ASSERT_TRUE(GetClassInfoEx(nullptr, "WINTESTWINDOW", &info));
  // GetClassInfoEx reports the style the existing class was registered with, not anything from the
  // failed attempt.
  EXPECT_EQ(info.style, CS_DBLCLKS);

  HWND w = Make("w", WS_POPUP, 0, 0, 10, 10);
  EXPECT_EQ(GetClassNameString(w), "WinTestWindow");
  // A class cannot be unregistered while a window of it exists.
  EXPECT_FALSE(UnregisterClass(kTestClass, nullptr));  // a window of it lives

  EXPECT_EQ(GetWindowLong(w, GWL_USERDATA), 0);
  SetWindowLong(w, GWL_USERDATA, 1234);
  EXPECT_EQ(GetWindowLong(w, GWL_USERDATA), 1234);
  // Offsets inside cbWndExtra address the class's extra bytes: offset 8 holds a value, while 16
  // starts past the 16 bytes and reads 0.
  EXPECT_EQ(SetWindowLong(w, 8, 77), 0);  // extra bytes (cbWndExtra 16)
  EXPECT_EQ(GetWindowLong(w, 8), 77);
  EXPECT_EQ(GetWindowLong(w, 16), 0);  // beyond the extra bytes

  // Subclassing chains through CallWindowProc.
  static WNDPROC previous;
  // Statics again because the subclass procedure must be captureless; previous holds the procedure
  // that was replaced.
  static int seen;
  seen = 0;
  // SetWindowLong with GWL_WNDPROC returns the old procedure; the unary plus turns the lambda into
  // a plain function pointer.
  previous = reinterpret_cast<WNDPROC>(SetWindowLong(
      w, GWL_WNDPROC, reinterpret_cast<intptr_t>(+[](HWND h, uint32_t m, WPARAM wp, LPARAM lp) -> LRESULT {
        // WM_USER+5 is answered by the subclass alone; WM_USER+6 is counted and passed on to show
        // chaining.
        if (m == WM_USER + 5) return 55;
        if (m == WM_USER + 6) ++seen;
        return CallWindowProc(previous, h, m, wp, lp);
      })));
  EXPECT_EQ(previous, &RecordingWndProc);
  EXPECT_EQ(SendMessage(w, WM_USER + 5, 0, 0), 55);
  Rec().Clear();
  SendMessage(w, WM_USER + 6, 0, 0);
  EXPECT_EQ(seen, 1);
  // The one log entry comes from RecordingWndProc reached through CallWindowProc.
  EXPECT_EQ(Rec().Log.size(), 1u);  // the original procedure still saw it

  // Style changes are announced.
  Rec().Clear();
  // Adding WS_THICKFRAME returns the previous style, which must not have had it, and sends the
  // changing and changed pair.
  intptr_t old = SetWindowLong(w, GWL_STYLE, GetWindowLong(w, GWL_STYLE) | WS_THICKFRAME);
  EXPECT_EQ(old & WS_THICKFRAME, 0);
  EXPECT_EQ(Rec().Trace(), (Seq{"w WM_STYLECHANGING", "w WM_STYLECHANGED"}));
  EXPECT_NE(GetWindowLong(w, GWL_STYLE) & WS_THICKFRAME, 0);

  // GWL_HWNDPARENT sets the owner of a top-level window.
  HWND o = Make("o", WS_POPUP, 0, 0, 10, 10);
  // For a top-level window GWL_HWNDPARENT sets the owner rather than a parent; GetParent then
  // reports that owner.
  SetWindowLong(o, GWL_HWNDPARENT, reinterpret_cast<intptr_t>(w));
  EXPECT_EQ(GetWindow(o, GW_OWNER), w);
  EXPECT_EQ(GetParent(o), w);  // a popup's parent is its owner
}

// ---- Geometry --------------------------------------------------------------------

TEST_F(WinWindows, SetWindowPosSequences) {
  // The cases run in order on one window, so each starts where the previous one left it.
  HWND w = Make("w", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100);
  struct TCase {
    const char* What;
    int32_t X, Y, Cx, Cy;
    uint32_t Flags;
    Seq Expected;
  };
  // Every case skips z-order changes and activation so the traces hold only move and size
  // messages.
  const uint32_t base = SWP_NOZORDER | SWP_NOACTIVATE;
  // WM_NCCALCSIZE appears only when the size changes or SWP_FRAMECHANGED is given; WM_MOVE and
  // WM_SIZE follow WM_WINDOWPOSCHANGED only for what actually changed.
  const TCase cases[] = {
      {"move", 120, 130, 0, 0, base | SWP_NOSIZE, {"w WM_WINDOWPOSCHANGING", "w WM_WINDOWPOSCHANGED", "w WM_MOVE"}},
      {"size",
       0,
       0,
       250,
       150,
       base | SWP_NOMOVE,
       {"w WM_WINDOWPOSCHANGING", "w WM_NCCALCSIZE", "w WM_WINDOWPOSCHANGED", "w WM_SIZE"}},
      {"both",
       10,
       10,
       50,
       50,
       base,
       {"w WM_WINDOWPOSCHANGING", "w WM_NCCALCSIZE", "w WM_WINDOWPOSCHANGED", "w WM_MOVE", "w WM_SIZE"}},
      {"nothing", 0, 0, 0, 0, base | SWP_NOSIZE | SWP_NOMOVE, {"w WM_WINDOWPOSCHANGING", "w WM_WINDOWPOSCHANGED"}},
      {"frame",
       0,
       0,
       0,
       0,
       base | SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED,
       {"w WM_WINDOWPOSCHANGING", "w WM_NCCALCSIZE", "w WM_WINDOWPOSCHANGED"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Rec().Clear();
    EXPECT_TRUE(SetWindowPos(w, nullptr, c.X, c.Y, c.Cx, c.Cy, c.Flags));
    EXPECT_EQ(Rec().Trace(), c.Expected);
  }
  // The "both" case left the window at 10,10 with size 50x50; the later cases changed neither
  // position nor size.
  TRect r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r, Rect(10, 10, 60, 60));
  // MoveWindow takes a width and height, not a corner: 5,6 with 7x8 becomes 5,6,12,14.
  MoveWindow(w, 5, 6, 7, 8, true);
  GetWindowRect(w, &r);
  EXPECT_EQ(r, Rect(5, 6, 12, 14));
}

// A handler may rewrite the WINDOWPOS in WM_WINDOWPOSCHANGING, and the client area follows
// whatever the window answers to WM_NCCALCSIZE.
TEST_F(WinWindows, WindowPosChangingIsEditableAndClientFollowsNcCalcSize) {
  HWND w = Make("w", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  // Child at 5,5 in w's client area, used to check that children follow the client area when it
  // moves.
  HWND c = Make("c", WS_CHILD | WS_VISIBLE, 5, 5, 10, 10, w);
  // Static so the captureless handler can read it; 0 leaves the client area equal to the window at
  // first.
  static int inset;
  inset = 0;
  Handle(w, [](HWND, uint32_t m, WPARAM wp, LPARAM lp, LRESULT& result) {
    if (m == WM_WINDOWPOSCHANGING) {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
      // Width is clamped only when a size is requested, so a move-only call keeps its values.
      if ((pos->flags & SWP_NOSIZE) == 0) pos->cx = std::min(pos->cx, 150);  // limit the width
      return false;
    }
    // wp != 0 marks the NCCALCSIZE_PARAMS form; shrinking rgrc[0] by inset on each side sets the
    // new client rectangle.
    if (m == WM_NCCALCSIZE && wp != 0) {
      auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(lp);
      InflateRect(p->rgrc[0], -inset, -inset);
      result = 0;
      return true;
    }
    return false;
  });
  // Requested 400x200; the handler clamps the width, giving 0,0,150,200.
  SetWindowPos(w, nullptr, 0, 0, 400, 200, SWP_NOMOVE | SWP_NOZORDER);
  TRect r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r, Rect(0, 0, 150, 200));

  // The frame nudge: the window's own answer moves the client area, and the
  // children move with it.
  inset = 7;
  Rec().Clear();
  // SWP_FRAMECHANGED alone makes the window recompute its client area with the new inset.
  SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  GetClientRect(w, &r);
  // 150-2*7 = 136 wide and 200-2*7 = 186 high, starting at 7,7 on screen.
  EXPECT_EQ(r, Rect(0, 0, 136, 186));
  TPoint origin{0, 0};
  ClientToScreen(w, &origin);
  EXPECT_EQ(origin, Point(7, 7));
  GetWindowRect(c, &r);
  // The child keeps its 5,5 client offset, so it moves to 7+5 = 12 and spans 12..22.
  EXPECT_EQ(r, Rect(12, 12, 22, 22));
  auto moves = Rec().Of(WM_MOVE);
  ASSERT_EQ(moves.size(), 1u);
  // The client origin moved to 7,7, so exactly one WM_MOVE and one WM_SIZE report the change.
  EXPECT_EQ(moves[0].LParam, MAKELPARAM(7, 7));
  EXPECT_EQ(Rec().Of(WM_SIZE).size(), 1u);
}

// Walks one framed window through show, maximise, minimise, restore and hide, checking activation
// and the saved placement at each step.
TEST_F(WinWindows, ShowHideMinimizeMaximize) {
  // A visible window that holds activation, so the test can see when activation moves to w and
  // back.
  HWND a = Make("a", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND w = Make("w", WS_POPUP | WS_THICKFRAME, 100, 100, 200, 150);
  Rec().Clear();
  // ShowWindow returns the previous visibility, false here; SW_SHOWNA shows w without taking
  // activation from a.
  EXPECT_FALSE(ShowWindow(w, SW_SHOWNA));
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(Only({WM_SHOWWINDOW, WM_ACTIVATE, WM_SIZE, WM_MOVE}),
            (Seq{"w WM_SHOWWINDOW", "w WM_MOVE", "w WM_SIZE"}));  // first show: size and move

  Rec().Clear();
  ShowWindow(w, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(IsZoomed(w));
  EXPECT_EQ(GetActiveWindow(), w);
  TRect r;
  GetWindowRect(w, &r);
  // Width runs from -4 to 1284, so the frame of 4 pixels on each side lies outside the work area.
  EXPECT_EQ(r, Rect(-4, -4, 1284, 988));  // the work area with the frame outside
  auto sizes = Rec().Of(WM_SIZE);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].WParam, SIZE_MAXIMIZED);

  WINDOWPLACEMENT wp;
  GetWindowPlacement(w, &wp);
  EXPECT_EQ(wp.showCmd, uint32_t(SW_SHOWMAXIMIZED));
  // The normal position is the rectangle from creation: 100+200 by 100+150.
  EXPECT_EQ(wp.rcNormalPosition, Rect(100, 100, 300, 250));

  Rec().Clear();
  ShowWindow(w, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(w));
  EXPECT_FALSE(IsZoomed(w));
  // Minimising w gives activation back to a; WM_SIZE carries SIZE_MINIMIZED with a zero size.
  EXPECT_EQ(GetActiveWindow(), a);  // minimising hands activation on
  sizes = Rec().Of(WM_SIZE);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].WParam, SIZE_MINIMIZED);
  EXPECT_EQ(sizes[0].LParam, 0);
  GetWindowPlacement(w, &wp);
  // A window minimised from maximised remembers to restore to maximised.
  EXPECT_EQ(wp.flags, WPF_RESTORETOMAXIMIZED);

  // The first restore returns to maximised because of that flag; the second restores the normal
  // rectangle.
  ShowWindow(w, SW_RESTORE);  // back to maximised
  EXPECT_TRUE(IsZoomed(w));
  ShowWindow(w, SW_RESTORE);
  EXPECT_FALSE(IsZoomed(w));
  GetWindowRect(w, &r);
  EXPECT_EQ(r, Rect(100, 100, 300, 250));

  Rec().Clear();
  // Hiding returns true because w was visible; hiding again returns false.
  EXPECT_TRUE(ShowWindow(w, SW_HIDE));
  EXPECT_EQ(Only({WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}),
            (Seq{"w WM_SHOWWINDOW", "w WM_WINDOWPOSCHANGING", "w WM_WINDOWPOSCHANGED"}));
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_FALSE(ShowWindow(w, SW_HIDE));

  // Placement round trip while hidden.
  wp.showCmd = SW_HIDE;
  // With SW_HIDE the placement moves the hidden window but does not show it.
  wp.flags = 0;
  wp.rcNormalPosition = Rect(30, 40, 130, 140);
  SetWindowPlacement(w, &wp);
  GetWindowRect(w, &r);
  EXPECT_EQ(r, Rect(30, 40, 130, 140));
  EXPECT_FALSE(IsWindowVisible(w));
}

// ---- Destruction -------------------------------------------------------------------

TEST_F(WinWindows, DestroyOrderTimersAndPostedMessages) {
  // A tree with children, a grandchild, an owned popup and an unrelated window, so destroying p
  // shows both the order and what survives.
  HWND p = Make("p", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300);
  HWND c1 = Make("c1", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, p);
  HWND g = Make("g", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, c1);
  HWND c2 = Make("c2", WS_CHILD | WS_VISIBLE, 100, 0, 100, 100, p);
  HWND o = Make("o", WS_POPUP | WS_VISIBLE, 50, 50, 20, 20, p);
  HWND other = Make("x", WS_POPUP | WS_VISIBLE, 500, 500, 20, 20);
  // p active and g focused, so destruction must hand both on.
  SetActiveWindow(p);
  SetFocus(g);
  // A timer and posted messages for windows about to die, checked afterwards to be gone.
  SetTimer(c1, 1, 100, nullptr);
  PostMessage(p, WM_USER, 0, 0);
  PostMessage(g, WM_USER, 0, 0);
  Rec().Clear();
  EXPECT_TRUE(DestroyWindow(p));
  // The owned popup goes first, then WM_DESTROY runs parent before children, and WM_NCDESTROY runs
  // in the reverse order, ending with p.
  EXPECT_EQ(Only({WM_DESTROY, WM_NCDESTROY}),
            (Seq{"o WM_DESTROY", "o WM_NCDESTROY", "p WM_DESTROY", "c1 WM_DESTROY", "g WM_DESTROY", "c2 WM_DESTROY",
                 "c2 WM_NCDESTROY", "g WM_NCDESTROY", "c1 WM_NCDESTROY", "p WM_NCDESTROY"}));
  for (HWND h : {p, c1, g, c2, o}) EXPECT_FALSE(IsWindow(h));
  // The surviving window x receives activation and focus.
  EXPECT_EQ(GetActiveWindow(), other);  // activation handed on
  EXPECT_EQ(GetFocus(), other);
  // Focus left g before its WM_DESTROY.
  size_t kill = 0, destroy = 0;
  // Positions are stored as index+1 so 0 means the message never appeared; kill must be non-zero
  // and before destroy.
  for (size_t i = 0; i < Rec().Log.size(); ++i) {
    if (Rec().Log[i].Hwnd == g && Rec().Log[i].Msg == WM_KILLFOCUS) kill = i + 1;
    if (Rec().Log[i].Hwnd == g && Rec().Log[i].Msg == WM_DESTROY) destroy = i + 1;
  }
  EXPECT_GT(kill, 0u);
  EXPECT_LT(kill, destroy);

  Rec().Clear();
  // Advancing the clock past the 100 ms timer period must fire nothing for the dead windows.
  H().AdvanceClock(500);  // no timer, no posted message of the dead windows
  for (const TLoggedMsg& m : Rec().Log) EXPECT_NE(m.Msg, uint32_t(WM_USER));
  EXPECT_TRUE(Rec().Of(WM_TIMER).empty());
  // Calls on a dead handle fail: posting returns false, sending returns 0, destroying again
  // returns false.
  EXPECT_FALSE(PostMessage(p, WM_USER, 0, 0));
  EXPECT_EQ(SendMessage(p, WM_USER, 0, 0), 0);
  EXPECT_FALSE(DestroyWindow(p));
}

// DestroyWindow called from inside a window's own handler returns true but the window stays usable
// until the handler returns.
TEST_F(WinWindows, DestructionInsideAHandlerIsDeferred) {
  HWND w = Make("w", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  // Statics so the captureless handler can report back to the test body.
  static bool validInside;
  static bool sendWorked;
  validInside = sendWorked = false;
  Handle(w, [](HWND h, uint32_t m, WPARAM, LPARAM, LRESULT& result) {
    if (m == WM_USER) {
      // From here on the window must still answer queries and sent messages.
      EXPECT_TRUE(DestroyWindow(h));
      validInside = IsWindow(h) && GetWindowLong(h, GWL_STYLE) != 0;
      sendWorked = SendMessage(h, WM_USER + 1, 0, 0) == 11;
      // A marker entry logged straight into the recorder, so the trace can show the destruction
      // messages come after the handler ended.
      TMsgRecorder::Get().Log.push_back(TLoggedMsg{h, WM_USER + 2, 0, 0});  // end of the handler
      return true;
    }
    if (m == WM_USER + 1) {
      result = 11;
      return true;
    }
    return false;
  });
  Rec().Clear();
  PostMessage(w, WM_USER, 0, 0);
  H().PumpMessages();
  EXPECT_TRUE(validInside);
  EXPECT_TRUE(sendWorked);
  EXPECT_FALSE(IsWindow(w));
  Seq t = Only({WM_USER + 2, WM_DESTROY, WM_NCDESTROY});
  // WM_USER+2 is 1026 and has no name in the trace; it comes first, then the destruction pair.
  EXPECT_EQ(t, (Seq{"w msg1026", "w WM_DESTROY", "w WM_NCDESTROY"}));
}

// Destroying a parent from a child's handler is deferred until that child's dispatch returns.
TEST_F(WinWindows, ParentDestroyedFromAChildsHandler) {
  // A dialog freed inside its Cancel button's click: the dialog and the
  // button stay until the button's dispatch returns.
  HWND dlg = Make("dlg", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100);
  // The button spans 110..190 by 110..134 on screen, so the click at 120,120 lands on it.
  HWND btn = Make("btn", WS_CHILD | WS_VISIBLE, 10, 10, 80, 24, dlg);
  static HWND dialog;
  static bool stillThere;
  dialog = dlg;
  stillThere = false;
  Handle(btn, [](HWND h, uint32_t m, WPARAM, LPARAM, LRESULT&) {
    if (m == WM_LBUTTONUP) {
      DestroyWindow(dialog);
      stillThere = IsWindow(dialog) && IsWindow(h);
      // Posted to the button after it is doomed; the expected trace has no WM_USER, so the message
      // is dropped.
      PostMessage(h, WM_USER, 0, 0);  // purged with the window
    }
    return false;
  });
  H().Click(120, 120);
  Rec().Clear();
  H().PumpMessages();
  EXPECT_TRUE(stillThere);
  EXPECT_FALSE(IsWindow(dlg));
  EXPECT_FALSE(IsWindow(btn));
  // Once dispatch returns, the dialog is destroyed before its button.
  EXPECT_EQ(Only({WM_USER, WM_DESTROY}), (Seq{"dlg WM_DESTROY", "btn WM_DESTROY"}));
}

// ---- Z-order and the tree ----------------------------------------------------------

TEST_F(WinWindows, ZOrderBandsAndOwnedWindows) {
  // Each new window goes on top of its band; t is topmost, and o is owned by a but starts above b.
  HWND a = Make("a", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
  HWND t = Make("t", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, WS_EX_TOPMOST);
  HWND b = Make("b", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
  HWND o = Make("o", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, a);  // owned by a
  HWND c = Make("c", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
  EXPECT_EQ(TopLevelOrder(), (std::vector<HWND>{t, c, o, b, a}));

  // Bringing a to the top also lifts its owned window o directly above it.
  BringWindowToTop(a);  // its owned window comes along, above it
  EXPECT_EQ(TopLevelOrder(), (std::vector<HWND>{t, o, a, c, b}));
  // Sending a to the bottom keeps o directly above it.
  SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(TopLevelOrder(), (std::vector<HWND>{t, c, b, o, a}));
  // HWND_TOPMOST moves b into the topmost band above t and sets WS_EX_TOPMOST; HWND_NOTOPMOST puts
  // it at the top of the normal band.
  SetWindowPos(b, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(TopLevelOrder(), (std::vector<HWND>{b, t, c, o, a}));
  EXPECT_NE(GetWindowLong(b, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  SetWindowPos(b, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(TopLevelOrder(), (std::vector<HWND>{t, b, c, o, a}));
  // An insert-after handle places c directly below a.
  SetWindowPos(c, a, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);  // below a
  EXPECT_EQ(TopLevelOrder(), (std::vector<HWND>{t, b, o, a, c}));
  // Activation brings a window to the top of its band, never above topmost ones.
  SetActiveWindow(c);
  EXPECT_EQ(TopLevelOrder(), (std::vector<HWND>{t, c, b, o, a}));

  // Sibling queries follow that order: first t, last a, and c between t and b.
  EXPECT_EQ(GetWindow(c, GW_HWNDFIRST), t);
  EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), b);
  EXPECT_EQ(GetWindow(c, GW_HWNDPREV), t);
  EXPECT_EQ(GetWindow(c, GW_HWNDLAST), a);
  EXPECT_EQ(GetTopWindow(nullptr), t);
}

// Parent, owner and ancestor queries, enumeration and search over a small tree plus a message-only
// window.
TEST_F(WinWindows, TreeQueriesAndMessageOnlyWindows) {
  HWND top = Make("top", WS_POPUP, 100, 100, 300, 300);
  // The trailing 7 becomes c1's control id, read back through GWL_ID.
  HWND c1 = Make("c1", WS_CHILD, 10, 10, 100, 100, top, 0, kTestClass, 7);
  HWND c2 = Make("c2", WS_CHILD, 20, 20, 100, 100, top);
  HWND g = Make("g", WS_CHILD, 5, 5, 10, 10, c1);
  // Passing a child as the owner makes its top-level window, top, the owner.
  HWND owned = Make("owned", WS_POPUP, 0, 0, 10, 10, g);  // owner: the top-level of g
  HWND msgOnly = Make("msg", WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE);

  EXPECT_EQ(GetParent(g), c1);
  EXPECT_EQ(GetParent(top), nullptr);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), top);
  EXPECT_EQ(GetWindow(top, GW_CHILD), c1);  // children in creation order
  EXPECT_EQ(GetWindow(c1, GW_HWNDNEXT), c2);
  EXPECT_EQ(GetAncestor(g, GA_PARENT), c1);
  EXPECT_EQ(GetAncestor(g, GA_ROOT), top);
  EXPECT_EQ(GetAncestor(owned, GA_ROOTOWNER), top);
  // A top-level window's parent ancestor is the desktop window.
  EXPECT_EQ(GetAncestor(top, GA_PARENT), GetDesktopWindow());
  EXPECT_TRUE(IsChild(top, g));
  EXPECT_FALSE(IsChild(c2, g));
  EXPECT_EQ(GetWindowLong(c1, GWL_ID), 7);

  std::vector<HWND> all;
  EnumChildWindows(
      top,
      [](HWND h, LPARAM p) {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
        return true;
      },
      reinterpret_cast<LPARAM>(&all));
  // EnumChildWindows goes depth first: c1, its child g, then c2.
  EXPECT_EQ(all, (std::vector<HWND>{c1, g, c2}));

  std::vector<HWND> tops = TopLevelOrder();
  EXPECT_EQ(std::count(tops.begin(), tops.end(), msgOnly), 0);
  // FindWindow matches class and title ignoring case; message-only windows are found only through
  // FindWindowEx with HWND_MESSAGE.
  EXPECT_EQ(FindWindow("wintestwindow", "TOP"), top);
  EXPECT_EQ(FindWindow(nullptr, "msg"), nullptr);
  EXPECT_EQ(FindWindowEx(HWND_MESSAGE, nullptr, nullptr, "msg"), msgOnly);
  EXPECT_EQ(FindWindowEx(top, c1, nullptr, nullptr), c2);
  EXPECT_FALSE(IsWindowVisible(msgOnly));

  // SetParent keeps the position relative to the parent's client area.
  HWND other = Make("other", WS_POPUP, 500, 500, 300, 300);
  // SetParent returns the old parent; c1 keeps its 10,10 client offset inside other at 500,500, so
  // g at 5,5 lands at 515,515.
  EXPECT_EQ(SetParent(c1, other), top);
  TRect r;
  GetWindowRect(g, &r);
  EXPECT_EQ(r, Rect(515, 515, 525, 525));
  EXPECT_EQ(GetAncestor(g, GA_ROOT), other);
  // Reparenting into itself or into a descendant fails with nullptr.
  EXPECT_EQ(SetParent(c1, c1), nullptr);    // not into itself
  EXPECT_EQ(SetParent(other, g), nullptr);  // nor into its own descendant
}

// top at 100,50, c at 10,20 inside it and g at 5,6 inside c, so g's client origin is 115,76 on
// screen.
TEST_F(WinWindows, CoordinatesFollowTheTree) {
  HWND top = Make("top", WS_POPUP | WS_VISIBLE, 100, 50, 400, 300);
  HWND c = Make("c", WS_CHILD | WS_VISIBLE, 10, 20, 200, 200, top);
  HWND g = Make("g", WS_CHILD | WS_VISIBLE, 5, 6, 50, 50, c);
  TPoint p{1, 2};
  ClientToScreen(g, &p);
  // 1,2 in g becomes 116,78; relative to top that is 16,28.
  EXPECT_EQ(p, Point(116, 78));
  ScreenToClient(top, &p);
  EXPECT_EQ(p, Point(16, 28));
  TPoint pts[2] = {{0, 0}, {3, 4}};
  // The offset from g to top is 15,26, so 3,4 becomes 18,30; the return value packs that offset as
  // x in the low word and y in the high word.
  int32_t d = MapWindowPoints(g, top, pts, 2);
  EXPECT_EQ(pts[1], Point(18, 30));
  EXPECT_EQ(int16_t(LOWORD(uint32_t(d))), 15);
  EXPECT_EQ(int16_t(HIWORD(uint32_t(d))), 26);
  TRect r = Rect(0, 0, 10, 10);
  // From the screen into g subtracts 115,76 from both corners.
  MapWindowPoints(nullptr, g, &r);
  EXPECT_EQ(r, Rect(-115, -76, -105, -66));

  // After moving top to 0,0, g sits at 15,26 and its client rectangle is unchanged.
  MoveWindow(top, 0, 0, 400, 300, true);  // descendants move along
  GetWindowRect(g, &r);
  EXPECT_EQ(r, Rect(15, 26, 65, 76));
  GetClientRect(g, &r);
  EXPECT_EQ(r, Rect(0, 0, 50, 50));
}

// ---- Hit testing -----------------------------------------------------------------------

TEST_F(WinWindows, WindowFromPointAsksTheWindows) {
  // front covers 100..300; lower 100..200 and upper 150..250 on screen; off is disabled at
  // 250..290; hidden is not visible at 100..140 by 250..290.
  HWND back = Make("back", WS_POPUP | WS_VISIBLE, 0, 0, 400, 400);
  HWND front = Make("front", WS_POPUP | WS_VISIBLE, 100, 100, 200, 200);
  HWND lower = Make("lower", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, front);
  HWND upper = Make("upper", WS_CHILD | WS_VISIBLE, 50, 50, 100, 100, front);  // below lower in z-order
  HWND off = Make("off", WS_CHILD | WS_DISABLED | WS_VISIBLE, 150, 150, 40, 40, front);
  HWND hidden = Make("hidden", WS_CHILD, 0, 150, 40, 40, front);
  (void)hidden;
  // Holds the one window whose WM_NCHITTEST answers HTTRANSPARENT; nullptr means none.
  static HWND transparent;
  transparent = nullptr;
  for (HWND h : {lower, upper, front})
    Handle(h, [](HWND self, uint32_t m, WPARAM, LPARAM, LRESULT& result) {
      if (m == WM_NCHITTEST && self == transparent) {
        result = HTTRANSPARENT;
        return true;
      }
      return false;
    });
  // 160,160 is in both lower and upper; lower was created first and is above.
  EXPECT_EQ(WindowFromPoint(Point(160, 160)), lower);  // overlap of lower and upper
  transparent = lower;
  // HTTRANSPARENT from lower hands the point to upper below it, and where nothing else covers it,
  // to front.
  EXPECT_EQ(WindowFromPoint(Point(160, 160)), upper);  // passed to the sibling below
  EXPECT_EQ(WindowFromPoint(Point(110, 110)), front);  // and to the parent
  transparent = front;
  // 290,110 is inside front but not in any child, so a transparent front hands it to back.
  EXPECT_EQ(WindowFromPoint(Point(290, 110)), back);  // and to the window below
  transparent = nullptr;
  // 260,260 is in off, but a disabled child does not take the hit, so front does.
  EXPECT_EQ(WindowFromPoint(Point(260, 260)), front);  // the disabled child's parent
  EXPECT_EQ(WindowFromPoint(Point(110, 260)), front);  // hidden children do not count
  EXPECT_EQ(WindowFromPoint(Point(350, 350)), back);
  EXPECT_EQ(WindowFromPoint(Point(900, 900)), nullptr);

  // A window region leaves the rest of the rectangle to the window below.
  WinFind(front)->WindowRgn = std::make_unique<TRegion>(Rect(0, 0, 20, 20));
  EXPECT_EQ(WindowFromPoint(Point(105, 105)), lower);
  EXPECT_EQ(WindowFromPoint(Point(250, 250)), back);
  WinFind(front)->WindowRgn.reset();

  // These points are in front's client coordinates; the flags decide whether hidden or disabled
  // children are returned.
  EXPECT_EQ(ChildWindowFromPointEx(front, Point(60, 60), CWP_ALL), lower);
  EXPECT_EQ(ChildWindowFromPointEx(front, Point(5, 160), CWP_SKIPINVISIBLE), front);
  EXPECT_EQ(ChildWindowFromPointEx(front, Point(5, 160), CWP_ALL), hidden);
  EXPECT_EQ(ChildWindowFromPointEx(front, Point(160, 160), CWP_SKIPDISABLED), front);
  EXPECT_EQ(ChildWindowFromPointEx(front, Point(160, 160), CWP_ALL), off);
  // A point outside the parent's client area gives nullptr.
  EXPECT_EQ(ChildWindowFromPoint(front, Point(500, 5)), nullptr);
}

// ---- Text and utility windows -----------------------------------------------------------

TEST_F(WinWindows, TextIsUtf8) {
  // The title is UTF-8: G, r, a two-byte ü, a two-byte ß and e make 7 bytes.
  HWND w = Make("Grüße", WS_POPUP, 0, 0, 10, 10);
  EXPECT_EQ(GetWindowTextString(w), "Grüße");
  EXPECT_EQ(GetWindowTextLength(w), 7);
  char buf[5];
  // A buffer of 5 holds 4 bytes and the terminator, which ends right after the ü.
  EXPECT_EQ(GetWindowText(w, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "Gr\xc3\xbc");
  // With room for 3 bytes the copy stops before the split ü, giving 2.
  EXPECT_EQ(GetWindowText(w, buf, 4), 2);  // half of the "ü" is not copied
  EXPECT_STREQ(buf, "Gr");
  EXPECT_TRUE(SetWindowText(w, "\xe4\xb8\x80 one"));
  EXPECT_EQ(GetWindowTextString(w), "\xe4\xb8\x80 one");
  Rec().Clear();
  SetWindowText(w, "x");
  // The trace still uses the name given at creation, showing SetWindowText sends WM_SETTEXT.
  EXPECT_EQ(Rec().Trace(), Seq{"Grüße WM_SETTEXT"});
}

TEST_F(WinWindows, AllocateHWndDeliversToItsMethod) {
  std::vector<uint32_t> got;
  // The method records every message; WM_USER gets 42 and others fall back to DefWindowProc.
  HWND h = AllocateHWnd([&](TMessage& m) {
    got.push_back(m.Msg);
    m.Result = m.Msg == WM_USER ? 42 : DefWindowProc(nullptr, m.Msg, m.WParam, m.LParam);
  });
  ASSERT_NE(h, nullptr);
  // The allocated window is message-only, so it has no desktop parent and is not among the
  // top-level windows.
  EXPECT_NE(GetAncestor(h, GA_PARENT), GetDesktopWindow());  // message-only
  EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 42);
  PostMessage(h, WM_USER + 1, 0, 0);
  H().PumpMessages();
  EXPECT_EQ(got, (std::vector<uint32_t>{WM_USER, WM_USER + 1}));
  std::vector<HWND> tops = TopLevelOrder();
  EXPECT_EQ(std::count(tops.begin(), tops.end(), h), 0);
  DeallocateHWnd(h);
  EXPECT_FALSE(IsWindow(h));
  // Still two entries, so the destruction messages did not reach the method.
  EXPECT_EQ(got.size(), 2u);  // destruction messages no longer reach the method
}

// Disabling a window holding focus and capture takes both away, in the order the trace shows,
// before WM_ENABLE.
TEST_F(WinWindows, EnableWindowSendsCancelModeAndEnable) {
  HWND w = Make("w", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND c = Make("c", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, w);
  SetFocus(c);
  SetCapture(c);
  Rec().Clear();
  // EnableWindow returns whether the window was disabled before, false here.
  EXPECT_FALSE(EnableWindow(c, false));
  EXPECT_EQ(Only({WM_CANCELMODE, WM_CAPTURECHANGED, WM_KILLFOCUS, WM_ENABLE}),
            (Seq{"c WM_CANCELMODE", "c WM_CAPTURECHANGED", "c WM_KILLFOCUS", "c WM_ENABLE"}));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_FALSE(IsWindowEnabled(c));
  // SetFocus on a disabled window fails and returns nullptr.
  EXPECT_EQ(SetFocus(c), nullptr);  // no focus for disabled windows
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_TRUE(EnableWindow(c, true));
  EXPECT_TRUE(IsWindowEnabled(c));
}

// A window's own colours hold while it, its children and the windows it owns
// handle messages, for the colours and for the system brushes (the class
// brush convention too), and nowhere else: not in a message sent on to
// another window, not outside any handler, not once taken back.
TEST_F(WinWindows, AColourSchemeHoldsWhileItsWindowsHandleMessages) {
  // A copy of the default scheme with only the button face changed, so any difference can come
  // only from the scheme.
  TSysColorScheme dark = DefaultSysColorScheme();
  dark.Colors[COLOR_BTNFACE] = RGB(30, 32, 36);
  const uint32_t plain = GetSysColor(COLOR_BTNFACE);
  ASSERT_NE(plain, dark.Colors[COLOR_BTNFACE]);
  HWND top = Make("top", WS_POPUP, 0, 0, 100, 100);
  HWND child = Make("child", WS_CHILD, 0, 0, 10, 10, top);
  HWND owned = Make("owned", WS_POPUP, 0, 0, 10, 10, top);
  HWND other = Make("other", WS_POPUP, 0, 0, 10, 10);
  HDC mem = CreateCompatibleDC(nullptr);
  // A one-pixel bitmap so painted colours can be read back with GetPixel.
  HBITMAP pixel = CreateCompatibleBitmap(nullptr, 1, 1);
  HGDIOBJ old = SelectObject(mem, pixel);
  // The face as the colour, as its brush paints and as the class brush does.
  auto faces = [mem]() {
    const TRect r{0, 0, 1, 1};
    FillRect(mem, r, GetSysColorBrush(COLOR_BTNFACE));
    const uint32_t brush = GetPixel(mem, 0, 0);
    FillRect(mem, r, reinterpret_cast<HBRUSH>(intptr_t(COLOR_BTNFACE + 1)));
    return std::vector<uint32_t>{GetSysColor(COLOR_BTNFACE), brush, uint32_t(GetPixel(mem, 0, 0))};
  };
  std::map<HWND, std::vector<uint32_t>> seen;
  // Each handler records the faces, sends to other (except other itself) and then reads the face
  // again, showing the scheme returns after a nested send.
  for (HWND h : {top, child, owned, other})
    Handle(h, [&, h](HWND, uint32_t m, WPARAM, LPARAM, LRESULT&) {
      if (m != WM_USER) return false;
      seen[h] = faces();
      if (h != other) SendMessage(other, WM_USER, 0, 0);
      seen[h].push_back(GetSysColor(COLOR_BTNFACE));  // back from the other window
      return true;
    });
  ASSERT_TRUE(SetWindowColorScheme(top, &dark));
  const uint32_t d = dark.Colors[COLOR_BTNFACE];
  // top, its child and its owned popup all see the dark face four times; other always sees the
  // plain face.
  const std::pair<HWND, std::vector<uint32_t>> cases[] = {
      {top, {d, d, d, d}}, {child, {d, d, d, d}}, {owned, {d, d, d, d}}, {other, {plain, plain, plain, plain}}};
  for (const auto& [h, want] : cases) {
    SCOPED_TRACE(Rec().NameOf(h));
    SendMessage(h, WM_USER, 0, 0);
    EXPECT_EQ(seen[h], want);
    // Outside any handler the plain colours are in force again.
    EXPECT_EQ(faces(), (std::vector<uint32_t>{plain, plain, plain}));
  }
  // Removing the scheme makes the child plain again; a null window cannot take a scheme.
  ASSERT_TRUE(SetWindowColorScheme(top, nullptr));
  SendMessage(child, WM_USER, 0, 0);
  EXPECT_EQ(seen[child], (std::vector<uint32_t>{plain, plain, plain, plain}));
  EXPECT_FALSE(SetWindowColorScheme(nullptr, &dark));
  SelectObject(mem, old);
  DeleteObject(pixel);
  DeleteDC(mem);
}

// A control asks its parent for its colours; the parent's default answer is
// in the asking control's colours: a scheme of its own where it has one (a
// popup list in the colours of the window it opens over), else its parent's.
TEST_F(WinWindows, DefaultControlColoursAreThoseOfTheControlThatAsks) {
  // Window and text colours differ from the defaults so the brush and text colour can show whose
  // scheme answered.
  TSysColorScheme dark = DefaultSysColorScheme();
  dark.Colors[COLOR_WINDOW] = RGB(20, 22, 26);
  dark.Colors[COLOR_WINDOWTEXT] = RGB(220, 221, 222);
  const TSysColorScheme plain = DefaultSysColorScheme();
  HWND top = Make("top", WS_POPUP, 0, 0, 100, 100);
  HWND list = Make("list", WS_POPUP, 0, 0, 10, 10, top);
  HWND child = Make("child", WS_CHILD, 0, 0, 10, 10, top);
  // Only the popup list has a scheme of its own; child has none and so follows top, which has none
  // either.
  ASSERT_TRUE(SetWindowColorScheme(list, &dark));
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP pixel = CreateCompatibleBitmap(nullptr, 1, 1);
  HGDIOBJ old = SelectObject(mem, pixel);
  const std::pair<HWND, const TSysColorScheme*> cases[] = {{list, &dark}, {child, &plain}};
  for (const auto& [asking, want] : cases) {
    SCOPED_TRACE(Rec().NameOf(asking));
    const auto brush = reinterpret_cast<HBRUSH>(
        DefWindowProc(top, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(mem), reinterpret_cast<LPARAM>(asking)));
    // The brush's colour and the DC's text colour must come from the asking control's scheme.
    FillRect(mem, TRect{0, 0, 1, 1}, brush);
    EXPECT_EQ(uint32_t(GetPixel(mem, 0, 0)), want->Colors[COLOR_WINDOW]);
    EXPECT_EQ(uint32_t(GetTextColor(mem)), want->Colors[COLOR_WINDOWTEXT]);
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), plain.Colors[COLOR_WINDOW]) << "the scheme in force is back";
  }
  SelectObject(mem, old);
  DeleteObject(pixel);
  DeleteDC(mem);
}

}  // namespace
