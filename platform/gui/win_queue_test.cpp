/*
 * Exercises the queue through its public calls on a headless session whose clock moves only when a
 * test advances it, so timer and timestamp expectations are exact. Each fixture combines gtest
 * with TWinTestBase, which supplies Make for windows, Handle for per-window handlers, Rec for the
 * message trace and H for pumping, input and clock control. The tests cover retrieval order and
 * filters, stamping, sending and broadcasting, registered numbers, WM_QUIT through nested loops,
 * hang reports when a wait could never end, posting from many threads, and timer cadence.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/gui/win_internal.h"
#include "platform/gui/win_paint.h"
#include "platform/gui/win_testing.h"
#include "platform/rtl/threads.h"

namespace {

using Seq = std::vector<String>;

class WinQueue : public ::testing::Test, public TWinTestBase {};
class WinTimers : public ::testing::Test, public TWinTestBase {};

// Retrieves without dispatching: "name WM_X" per message until none is left.
Seq Drain(HWND filter = nullptr, uint32_t min = 0, uint32_t max = 0) {
  Seq out;
  TMSG m;
  // Capped at 100 so that a message which keeps coming cannot stall the test.
  for (int i = 0; i < 100 && PeekMessage(&m, filter, min, max, PM_REMOVE); ++i) {
    out.push_back(TMsgRecorder::Get().NameOf(m.hwnd) + " " + TMsgRecorder::MsgName(m.message));
    // WM_PAINT stays until the window is validated; without this the same paint would repeat until
    // the cap.
    if (m.message == WM_PAINT) ValidateRect(m.hwnd, nullptr);
  }
  return out;
}

// ---- Retrieval order and filters -----------------------------------------------------

TEST_F(WinQueue, RetrievalOrderIsPostedInputPaintTimer) {
  // Sources are added in reverse priority order, so the drained order shows the queue's ranking
  // rather than the order of arrival.
  HWND w = Make("w", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND c = Make("c", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, w);
  SetFocus(w);
  // Clears the messages that creation and focus queued, so only the ones added below remain.
  H().PumpMessages();
  SetTimer(w, 1, 10, nullptr);
  // Makes timer 1 due before anything else is queued, yet it still comes last.
  Session.Clock().Advance(10);
  // The child is invalidated first but paints after its parent.
  InvalidateRect(c, nullptr, false);
  InvalidateRect(w, nullptr, false);
  H().KeyDown('A');
  PostMessage(w, WM_USER, 0, 0);
  PostMessage(w, WM_USER + 1, 0, 0);
  // WM_USER and WM_USER + 1 have no names in the recorder and show as their numbers.
  EXPECT_EQ(Drain(), (Seq{"w msg1024", "w msg1025", "w WM_KEYDOWN", "w WM_PAINT", "c WM_PAINT", "w WM_TIMER"}));
}

TEST_F(WinQueue, FiltersAndNoRemove) {
  HWND a = Make("a", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  // b is not visible, yet its posted message can still be retrieved.
  HWND b = Make("b", WS_POPUP, 200, 0, 100, 100);
  H().PumpMessages();
  PostMessage(a, WM_USER, 0, 0);
  PostMessage(b, WM_USER + 1, 0, 0);
  PostThreadMessage(GetCurrentThreadId(), WM_USER + 2, 0, 0);
  H().Click(50, 50);
  H().KeyDown('X');
  H().KeyUp('X');

  TMSG m;
  // A window filter skips a's earlier message and returns b's.
  ASSERT_TRUE(PeekMessage(&m, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 1);
  // PM_NOREMOVE left it queued.
  ASSERT_TRUE(PeekMessage(&m, b, 0, 0, PM_NOREMOVE));  // still there
  EXPECT_EQ(m.message, WM_USER + 1);
  // The -1 filter selects only the thread message posted with PostThreadMessage.
  ASSERT_TRUE(PeekMessage(&m, reinterpret_cast<HWND>(intptr_t(-1)), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, nullptr);
  EXPECT_EQ(m.message, WM_USER + 2);
  // Keyboard messages go before the mouse ones queued ahead of them when a
  // loop asks for them alone (discarding keyboard input).
  EXPECT_EQ(Drain(nullptr, WM_KEYFIRST, WM_KEYLAST), (Seq{"a WM_KEYDOWN", "a WM_KEYUP"}));
  // The click yields a move, a press and a release.
  EXPECT_EQ(Drain(nullptr, WM_MOUSEFIRST, WM_MOUSELAST), (Seq{"a WM_MOUSEMOVE", "a WM_LBUTTONDOWN", "a WM_LBUTTONUP"}));
  // What remains of the posted messages, in posting order.
  EXPECT_EQ(Drain(nullptr, WM_USER, WM_USER + 5), (Seq{"a msg1024", "b msg1025"}));
}

// The message posted to a is dropped along with its window, so nothing in the WM_USER range is
// left.
TEST_F(WinQueue, MessagesOfDeadWindowsAreDropped) {
  HWND a = Make("a", WS_POPUP, 0, 0, 10, 10);
  PostMessage(a, WM_USER, 0, 0);
  DestroyWindow(a);
  TMSG m;
  EXPECT_FALSE(PeekMessage(&m, nullptr, WM_USER, WM_USER, PM_REMOVE));
}

TEST_F(WinQueue, TimeAndPositionOfMessages) {
  HWND a = Make("a", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  H().MouseMove(30, 40);
  H().PumpMessages();
  // Advancing the clock after posting shows that the stamp is the post time, not the retrieval
  // time.
  Session.Clock().Advance(250);
  const uint32_t posted = GetTickCount();
  PostMessage(a, WM_USER, 0, 0);
  Session.Clock().Advance(100);
  TMSG m;
  ASSERT_TRUE(PeekMessage(&m, nullptr, WM_USER, WM_USER, PM_REMOVE));
  EXPECT_EQ(m.time, posted);
  EXPECT_EQ(GetMessageTime(), posted);
  // The position comes from the earlier mouse move, which was current when the message was posted.
  EXPECT_EQ(GetMessagePos(), MAKELONG(30, 40));
}

// ---- Sending -------------------------------------------------------------------------

TEST_F(WinQueue, SendMessageIsSynchronousAndReentrant) {
  // Each handler forwards with wParam lowered by one and adds one to the answer, so starting at 9
  // gives ten nested calls and a result of 10.
  HWND a = Make("a", WS_POPUP, 0, 0, 10, 10);
  HWND b = Make("b", WS_POPUP, 0, 0, 10, 10);
  // Kept in statics because the handlers capture nothing.
  static HWND other;
  other = b;
  Handle(a, [](HWND, uint32_t m, WPARAM wp, LPARAM, LRESULT& r) {
    if (m != WM_USER) return false;
    r = wp == 0 ? 1 : SendMessage(other, WM_USER, wp - 1, 0) + 1;
    return true;
  });
  static HWND first;
  first = a;
  Handle(b, [](HWND, uint32_t m, WPARAM wp, LPARAM, LRESULT& r) {
    if (m != WM_USER) return false;
    r = wp == 0 ? 1 : SendMessage(first, WM_USER, wp - 1, 0) + 1;
    return true;
  });
  EXPECT_EQ(SendMessage(a, WM_USER, 9, 0), 10);
  // A null window has no procedure, so the result is 0.
  EXPECT_EQ(SendMessage(nullptr, WM_USER, 0, 0), 0);
}

TEST_F(WinQueue, BroadcastReachesTopLevelWindows) {
  HWND a = Make("a", WS_POPUP, 0, 0, 10, 10);
  HWND b = Make("b", WS_POPUP, 0, 0, 10, 10);
  // The child c must not receive the broadcast.
  Make("c", WS_CHILD, 0, 0, 10, 10, a);
  const uint32_t taskbar = RegisterWindowMessage("TaskbarCreated");
  Rec().Clear();
  PostMessage(HWND_BROADCAST, taskbar, 0, 0);
  H().PumpMessages();
  Seq got = Rec().Trace();
  // Sorted because the top-level windows need not be reached in a fixed order.
  std::sort(got.begin(), got.end());
  const String name = TMsgRecorder::MsgName(taskbar);
  EXPECT_EQ(got, (Seq{"a " + name, "b " + name}));
  (void)b;
}

TEST_F(WinQueue, RegisteredMessages) {
  const uint32_t a = RegisterWindowMessage("TaskbarCreated");
  // Registered numbers lie in 0xC000..0xFFFF.
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(a, 0xFFFFu);
  // The lookup ignores case.
  EXPECT_EQ(RegisterWindowMessage("taskbarcreated"), a);
  EXPECT_NE(RegisterWindowMessage("Something else"), a);
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

// The private messages of the program never collide with a number the
// window system defines.
TEST_F(WinQueue, PrivateMessageNumbersAreFree) {
  constexpr uint32_t kDefined[] = {WM_NULL,
                                   WM_CREATE,
                                   WM_DESTROY,
                                   WM_MOVE,
                                   WM_SIZE,
                                   WM_ACTIVATE,
                                   WM_SETFOCUS,
                                   WM_KILLFOCUS,
                                   WM_ENABLE,
                                   WM_SETREDRAW,
                                   WM_SETTEXT,
                                   WM_GETTEXT,
                                   WM_GETTEXTLENGTH,
                                   WM_PAINT,
                                   WM_CLOSE,
                                   WM_QUERYENDSESSION,
                                   WM_QUIT,
                                   WM_QUERYOPEN,
                                   WM_ERASEBKGND,
                                   WM_SYSCOLORCHANGE,
                                   WM_ENDSESSION,
                                   WM_SHOWWINDOW,
                                   WM_SETTINGCHANGE,
                                   WM_DEVMODECHANGE,
                                   WM_ACTIVATEAPP,
                                   WM_FONTCHANGE,
                                   WM_TIMECHANGE,
                                   WM_CANCELMODE,
                                   WM_SETCURSOR,
                                   WM_MOUSEACTIVATE,
                                   WM_CHILDACTIVATE,
                                   WM_QUEUESYNC,
                                   WM_GETMINMAXINFO,
                                   WM_PAINTICON,
                                   WM_ICONERASEBKGND,
                                   WM_NEXTDLGCTL,
                                   WM_DRAWITEM,
                                   WM_MEASUREITEM,
                                   WM_DELETEITEM,
                                   WM_VKEYTOITEM,
                                   WM_CHARTOITEM,
                                   WM_SETFONT,
                                   WM_GETFONT,
                                   WM_QUERYDRAGICON,
                                   WM_COMPAREITEM,
                                   WM_GETOBJECT,
                                   WM_WINDOWPOSCHANGING,
                                   WM_WINDOWPOSCHANGED,
                                   WM_COPYDATA,
                                   WM_NOTIFY,
                                   WM_INPUTLANGCHANGEREQUEST,
                                   WM_INPUTLANGCHANGE,
                                   WM_HELP,
                                   WM_USERCHANGED,
                                   WM_NOTIFYFORMAT,
                                   WM_CONTEXTMENU,
                                   WM_STYLECHANGING,
                                   WM_STYLECHANGED,
                                   WM_DISPLAYCHANGE,
                                   WM_GETICON,
                                   WM_SETICON,
                                   WM_NCCREATE,
                                   WM_NCDESTROY,
                                   WM_NCCALCSIZE,
                                   WM_NCHITTEST,
                                   WM_NCPAINT,
                                   WM_NCACTIVATE,
                                   WM_GETDLGCODE,
                                   WM_SYNCPAINT,
                                   WM_NCMOUSEMOVE,
                                   WM_NCLBUTTONDOWN,
                                   WM_NCLBUTTONUP,
                                   WM_NCLBUTTONDBLCLK,
                                   WM_NCRBUTTONDOWN,
                                   WM_NCRBUTTONUP,
                                   WM_NCRBUTTONDBLCLK,
                                   WM_NCMBUTTONDOWN,
                                   WM_NCMBUTTONUP,
                                   WM_NCMBUTTONDBLCLK,
                                   WM_KEYDOWN,
                                   WM_KEYUP,
                                   WM_CHAR,
                                   WM_DEADCHAR,
                                   WM_SYSKEYDOWN,
                                   WM_SYSKEYUP,
                                   WM_SYSCHAR,
                                   WM_SYSDEADCHAR,
                                   WM_UNICHAR,
                                   WM_INITDIALOG,
                                   WM_COMMAND,
                                   WM_SYSCOMMAND,
                                   WM_TIMER,
                                   WM_HSCROLL,
                                   WM_VSCROLL,
                                   WM_INITMENU,
                                   WM_INITMENUPOPUP,
                                   WM_SYSTIMER,
                                   WM_MENUSELECT,
                                   WM_MENUCHAR,
                                   WM_ENTERIDLE,
                                   WM_UNINITMENUPOPUP,
                                   WM_CHANGEUISTATE,
                                   WM_UPDATEUISTATE,
                                   WM_QUERYUISTATE,
                                   WM_CTLCOLORMSGBOX,
                                   WM_CTLCOLOREDIT,
                                   WM_CTLCOLORLISTBOX,
                                   WM_CTLCOLORBTN,
                                   WM_CTLCOLORDLG,
                                   WM_CTLCOLORSCROLLBAR,
                                   WM_CTLCOLORSTATIC,
                                   WM_MOUSEMOVE,
                                   WM_LBUTTONDOWN,
                                   WM_LBUTTONUP,
                                   WM_LBUTTONDBLCLK,
                                   WM_RBUTTONDOWN,
                                   WM_RBUTTONUP,
                                   WM_RBUTTONDBLCLK,
                                   WM_MBUTTONDOWN,
                                   WM_MBUTTONUP,
                                   WM_MBUTTONDBLCLK,
                                   WM_MOUSEWHEEL,
                                   WM_MOUSEHWHEEL,
                                   WM_PARENTNOTIFY,
                                   WM_ENTERMENULOOP,
                                   WM_EXITMENULOOP,
                                   WM_SIZING,
                                   WM_CAPTURECHANGED,
                                   WM_MOVING,
                                   WM_ENTERSIZEMOVE,
                                   WM_EXITSIZEMOVE,
                                   WM_DROPFILES,
                                   WM_NCMOUSEHOVER,
                                   WM_MOUSEHOVER,
                                   WM_NCMOUSELEAVE,
                                   WM_MOUSELEAVE,
                                   WM_CUT,
                                   WM_COPY,
                                   WM_PASTE,
                                   WM_CLEAR,
                                   WM_UNDO,
                                   WM_RENDERFORMAT,
                                   WM_RENDERALLFORMATS,
                                   WM_DESTROYCLIPBOARD,
                                   WM_QUERYNEWPALETTE,
                                   WM_PALETTECHANGED,
                                   WM_HOTKEY,
                                   WM_PRINT,
                                   WM_PRINTCLIENT,
                                   WM_THEMECHANGED,
                                   WM_CLIPBOARDUPDATE,
                                   WM_USER,
                                   WM_APP};
  // Each private number must differ from every defined one, lie below the registered range, and
  // never be returned by RegisterWindowMessage.
  constexpr uint32_t kPrivate[] = {1025, 1026, 1124, 1225, 1226, 1227, 1228, 1229, 1230, 1231, 1232, 1274,  1284,
                                   1294, 1664, 1665, 1666, 1667, 1668, 1669, 8024, 8025, 8026, 8027, 48202, 48203};
  for (uint32_t p : kPrivate) {
    for (uint32_t d : kDefined) EXPECT_NE(p, d) << p;
    EXPECT_TRUE(p < WM_REGISTERED_FIRST) << p;  // never handed out by RegisterWindowMessage
  }
  // Fifty distinct registrations, each checked against the private list.
  for (int i = 0; i < 50; ++i) {
    const uint32_t r = RegisterWindowMessage(("Name" + std::to_string(i)).c_str());
    for (uint32_t p : kPrivate) EXPECT_NE(r, p);
  }
}

// ---- WM_QUIT and nested loops ---------------------------------------------------------

TEST_F(WinQueue, QuitComesAfterThePostedMessages) {
  // The quit is requested before the post, yet the posted message comes out first; the exit code
  // then arrives in wParam.
  HWND a = Make("a", WS_POPUP, 0, 0, 10, 10);
  PostQuitMessage(3);
  PostMessage(a, WM_USER, 0, 0);
  TMSG m;
  EXPECT_EQ(GetMessage(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.message, WM_USER);
  EXPECT_EQ(GetMessage(&m, nullptr, 0, 0), 0);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 3u);
}

TEST_F(WinQueue, NestedLoopPostsQuitAgain) {
  HWND a = Make("a", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
  static int nestedSaw;
  nestedSaw = 0;
  // The handler runs its own loop inside dispatch. WM_USER + 1 asks that loop to quit with 7; when
  // its GetMessage returns 0, it posts the quit again so that PumpMessages, the outer loop, ends
  // too.
  Handle(a, [](HWND h, uint32_t m, WPARAM, LPARAM, LRESULT&) {
    if (m != WM_USER) return false;
    // A modal loop: runs until WM_QUIT, which it hands on.
    PostMessage(h, WM_USER + 1, 0, 0);
    TWinLoopScope scope("modal loop");
    TMSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) > 0) {
      if (msg.message == WM_USER + 1) {
        ++nestedSaw;
        PostQuitMessage(7);
      }
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    PostQuitMessage(int32_t(msg.wParam));
    return true;
  });
  PostMessage(a, WM_USER, 0, 0);
  // False means the pump stopped on WM_QUIT.
  EXPECT_FALSE(H().PumpMessages());
  EXPECT_EQ(H().QuitCode(), 7);
  EXPECT_EQ(nestedSaw, 1);
}

TEST_F(WinQueue, WaitingNeverHangs) {
  TMSG m;
  // With nothing queued and no timer, the headless backend throws EHeadlessHang naming the waiting
  // loop instead of blocking.
  try {
    GetMessage(&m, nullptr, 0, 0);
    FAIL() << "GetMessage returned with nothing to retrieve";
  } catch (const EHeadlessHang& e) {
    EXPECT_NE(e.Message().find("GetMessage"), String::npos) << e.Message();
  }
  {
    // The scope's name replaces the default one in the report.
    TWinLoopScope scope("DoDragDrop");
    try {
      WaitMessage();
      FAIL();
    } catch (const EHeadlessHang& e) {
      EXPECT_NE(e.Message().find("DoDragDrop"), String::npos) << e.Message();
    }
  }

  // With a timer: only when the test lets loops move the clock.
  HWND a = Make("a", WS_POPUP, 0, 0, 10, 10);
  SetTimer(a, 5, 250, nullptr);
  // A pending timer is not enough while the clock stands still.
  EXPECT_THROW(GetMessage(&m, nullptr, 0, 0), EHeadlessHang);
  // With auto-advance, the wait moves the clock straight to the timer's due time, 250 ms later.
  H().SetAutoAdvance(true);
  const uint32_t before = GetTickCount();
  EXPECT_EQ(GetMessage(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_EQ(GetTickCount() - before, 250u);

  // Idle actions run where a loop would wait, one per idle point.
  KillTimer(a, 5);
  static HWND target;
  target = a;
  // Each idle action runs at one wait, so the two posts arrive one per GetMessage.
  H().QueueIdleAction([] { PostMessage(target, WM_USER, 1, 0); });
  H().QueueIdleAction([] { PostMessage(target, WM_USER, 2, 0); });
  EXPECT_EQ(GetMessage(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.wParam, 1u);
  EXPECT_EQ(GetMessage(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.wParam, 2u);
  EXPECT_EQ(H().PendingIdleActions(), 0u);

  // A due timer that the filter leaves out does not keep a loop spinning.
  SetTimer(a, 6, 10, nullptr);
  // Timer 6 is overdue, but a keyboard-only filter never takes it, and WaitFiltered counts only
  // future timers, so the wait reports a hang instead of spinning.
  Session.Clock().Advance(20);
  EXPECT_THROW(GetMessage(&m, nullptr, WM_KEYFIRST, WM_KEYLAST), EHeadlessHang);
}

// ---- Threads -------------------------------------------------------------------------

TEST_F(WinQueue, PostMessageFromEightThreads) {
  HWND a = Make("a", WS_POPUP, 0, 0, 10, 10);
  // 8 threads post 2000 messages each; every thread's values must arrive complete and in the order
  // that thread posted them.
  constexpr int kThreads = 8;
  constexpr int kEach = 2000;
  std::vector<std::vector<LPARAM>> got(kThreads);
  int total = 0;
  static std::vector<std::vector<LPARAM>>* sink;
  static int* count;
  sink = &got;
  count = &total;
  // Keeps the 16000 posts out of the recorder's trace.
  Rec().Ignored.insert(WM_APP);
  Handle(a, [](HWND, uint32_t m, WPARAM wp, LPARAM lp, LRESULT&) {
    if (m != WM_APP) return false;
    (*sink)[wp].push_back(lp);
    ++*count;
    return true;
  });
  // The threads spin until go is set, so they all start posting together.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < kEach; ++i) ASSERT_TRUE(PostMessage(a, WM_APP, WPARAM(t), LPARAM(i)));
    });
  go = true;
  // Pumps while the threads post, with a limit of 1000; whatever remains is pumped after the join.
  const bool done = H().RunUntil([&] { return total == kThreads * kEach; }, 1000);
  for (std::thread& t : threads) t.join();
  if (!done) H().PumpMessages();
  EXPECT_EQ(total, kThreads * kEach);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(got[size_t(t)].size(), size_t(kEach)) << t;
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(got[size_t(t)][size_t(i)], LPARAM(i)) << t;
  }
}

TEST_F(WinQueue, WorkerRequestsRunFromTheLoop) {
  bool ran = false;
  // TThread::Queue called from a worker reaches the wake hook, which posts the WM_NULL marker; the
  // request itself does not run on the worker.
  std::thread worker([&] { TThread::Queue(nullptr, [&] { ran = true; }); });
  worker.join();
  // The request waits for the main loop.
  EXPECT_FALSE(ran);
  H().PumpMessages();  // the wake-up WM_NULL runs the request
  EXPECT_TRUE(ran);
  EXPECT_TRUE(IsWindow(GetDesktopWindow()));
}

// ---- Timers ------------------------------------------------------------------------

class TTickLog {
 public:
  // The handler captures nothing, so it reaches this log through the static Ticks, which points at
  // the most recently built log.
  explicit TTickLog(TWinTestBase& t, HWND w) {
    Ticks = &FTicks;
    t.Handle(w, [](HWND, uint32_t m, WPARAM wp, LPARAM, LRESULT&) {
      if (m == WM_TIMER) Ticks->push_back({uint32_t(wp), GetTickCount()});
      // Returning false leaves the message to the default handling.
      return false;
    });
  }
  static inline std::vector<std::pair<uint32_t, uint32_t>>* Ticks = nullptr;
  std::vector<std::pair<uint32_t, uint32_t>> FTicks;
};

TEST_F(WinTimers, IntervalsUnderAdvanceClock) {
  HWND w = Make("w", WS_POPUP, 0, 0, 10, 10);
  TTickLog log(*this, w);
  const uint32_t t0 = GetTickCount();
  // Timer 3 fires at 10, 20 and 30 before it is killed; timer 1 fires every 100 and timer 2 every
  // 250. At 500 both 1 and 2 are due, and 1 comes first because it has the lower Seq.
  SetTimer(w, 1, 100, nullptr);
  SetTimer(w, 2, 250, nullptr);
  SetTimer(w, 3, 1, nullptr);  // becomes 10 ms
  H().AdvanceClock(30);
  KillTimer(w, 3);
  H().AdvanceClock(470);
  std::vector<std::pair<uint32_t, uint32_t>> expected = {{3, t0 + 10},  {3, t0 + 20},  {3, t0 + 30},  {1, t0 + 100},
                                                         {1, t0 + 200}, {2, t0 + 250}, {1, t0 + 300}, {1, t0 + 400},
                                                         {1, t0 + 500}, {2, t0 + 500}};
  EXPECT_EQ(log.FTicks, expected);
  EXPECT_EQ(GetTickCount(), t0 + 500);
}

TEST_F(WinTimers, ReplacementAndKillInsideTheHandler) {
  HWND w = Make("w", WS_POPUP, 0, 0, 10, 10);
  TTickLog log(*this, w);
  const uint32_t t0 = GetTickCount();
  SetTimer(w, 1, 100, nullptr);
  H().AdvanceClock(50);
  EXPECT_EQ(SetTimer(w, 1, 300, nullptr), 1u);  // same id: replaced, counted from now
  // Replaced at t0 + 50 with 300 ms, the timer is due at t0 + 350, which is its only tick within
  // the next 400 ms.
  H().AdvanceClock(400);
  EXPECT_EQ(log.FTicks, (std::vector<std::pair<uint32_t, uint32_t>>{{1, t0 + 350}}));

  log.FTicks.clear();
  // Killing the timer inside the handler stops it after one more tick, so a second kill finds
  // nothing.
  Handle(w, [](HWND h, uint32_t m, WPARAM wp, LPARAM, LRESULT&) {
    if (m == WM_TIMER) {
      TTickLog::Ticks->push_back({uint32_t(wp), GetTickCount()});
      KillTimer(h, wp);
    }
    return false;
  });
  H().AdvanceClock(1000);
  EXPECT_EQ(log.FTicks.size(), 1u);
  EXPECT_FALSE(KillTimer(w, 1));
}

TEST_F(WinTimers, NoPileUpAfterALongHandler) {
  HWND w = Make("w", WS_POPUP, 0, 0, 10, 10);
  static std::vector<uint32_t> ticks;
  static VirtualClock* clock;
  ticks.clear();
  clock = &Session.Clock();
  Handle(w, [](HWND, uint32_t m, WPARAM, LPARAM, LRESULT&) {
    if (m == WM_TIMER) {
      ticks.push_back(GetTickCount());
      if (ticks.size() == 1) clock->Advance(550);  // a handler that runs long
    }
    return false;
  });
  const uint32_t t0 = GetTickCount();
  SetTimer(w, 1, 100, nullptr);
  // Retrieval at t0 + 100 reschedules the timer to t0 + 200 before the handler runs and moves the
  // clock to t0 + 650. The overdue timer then yields one message, and NextDue finds t0 + 300
  // already past, so the next tick is t0 + 750, then t0 + 850.
  H().AdvanceClock(900);
  // One message for the intervals missed meanwhile, then the cadence again
  // from the time it was handled.
  EXPECT_EQ(ticks, (std::vector<uint32_t>{t0 + 100, t0 + 650, t0 + 750, t0 + 850}));

  // Without retrieval, several elapsed intervals still make one message.
  Handle(w, nullptr);
  Session.Clock().Advance(1000);
  TMSG m;
  // A peek leaves the timer due. Only the removing call reschedules it to now + 100, so a further
  // WM_TIMER is not yet available.
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_FALSE(PeekMessage(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
}

TEST_F(WinTimers, CallbacksThreadTimersAndInternalTimers) {
  static std::vector<uintptr_t> called;
  called.clear();
  // Thread timers requested with id 0 get distinct nonzero ids, and their callbacks run with a
  // null window.
  const uintptr_t a = SetTimer(nullptr, 0, 100, [](HWND h, uint32_t m, uintptr_t id, uint32_t) {
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(m, WM_TIMER);
    called.push_back(id);
  });
  const uintptr_t b = SetTimer(nullptr, 0, 100, [](HWND, uint32_t, uintptr_t id, uint32_t) { called.push_back(id); });
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  int internal = 0;
  // The 40 ms internal timer fires at 40 and 80 within the 100 ms, running its function without
  // any message. At 100, a and b are both due, and a comes first by Seq.
  uintptr_t id = WinSetInternalTimer(nullptr, 40, [&] { ++internal; });
  H().AdvanceClock(100);
  EXPECT_EQ(called, (std::vector<uintptr_t>{a, b}));
  EXPECT_EQ(internal, 2);
  WinKillInternalTimer(id);
  KillTimer(nullptr, a);
  KillTimer(nullptr, b);
  // After the kills nothing fires, however far the clock moves.
  H().AdvanceClock(1000);
  EXPECT_EQ(internal, 2);
  EXPECT_EQ(called.size(), 2u);

  // A window's timers go with it.
  HWND w = Make("w", WS_POPUP, 0, 0, 10, 10);
  SetTimer(w, 9, 50, nullptr);
  WinSetInternalTimer(w, 50, [&] { ++internal; });
  // Destroying w removes both its user timer and its internal timer; with the thread timers
  // already killed, none are left.
  DestroyWindow(w);
  uint64_t due = 0;
  EXPECT_FALSE(WinNextTimerDue(due));
  // A dead handle cannot take a new timer.
  EXPECT_EQ(SetTimer(w, 1, 10, nullptr), 0u);
}

}  // namespace
