// Real windows under a private X server: the SDL2 backend shows a form with a
// test control and a borderless, shaped, layered popup that never takes
// activation; real input comes through XTest, the screen is grabbed from the
// server, the text clipboard is checked against xclip and a file drop goes
// through SDL's drop events. Every wait is bounded.
#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/backends/sdl_backend.h"
#include "platform/gui/backends/sdl_x11.h"
#include "platform/gui/backends/xvfb/x11_probe.h"
#include "platform/gui/backends/xvfb/xvfb_world.h"
#include "platform/gui/graphics.h"
#include "platform/gui/win_clipboard.h"
#include "platform/gui/win_foreground.h"
#include "platform/gui/win_ole.h"
#include "platform/gui/win_paint.h"
#include "platform/gui/win_readback.h"
#include "platform/gui/windows.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/globalmem.h"
#include "platform/rtl/strings.h"

extern char** environ;

namespace {

// The longest wait for one expected event: only a hang reaches it.
const int kStepMs = int(HangCeilingMs());

// ---- Programs ------------------------------------------------------------------------

// Runs a program with input on its standard input and its standard output
// collected, calling pump while it runs (the program may need answers from
// our windows); killed after timeoutMs. False when it could not run, did not
// end in time or failed.
bool RunPumping(const std::vector<std::string>& args, const std::string& input, std::string& output, int timeoutMs,
                const std::function<void()>& pump) {
  int in[2], out[2];
  if (pipe(in) != 0) return false;
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return false;
  }
  fcntl(in[1], F_SETFD, FD_CLOEXEC);
  fcntl(out[0], F_SETFD, FD_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, in[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    return false;
  }
  // Small inputs fit the pipe.
  const bool wrote = input.empty() || write(in[1], input.data(), input.size()) == ssize_t(input.size());
  close(in[1]);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  output.clear();
  const uint64_t deadline = GetTickCount64() + uint64_t(timeoutMs);
  bool eof = false, exited = false;
  int status = 0;
  while (!(eof && exited) && GetTickCount64() < deadline) {
    pump();
    pollfd p{out[0], POLLIN, 0};
    if (!eof && poll(&p, 1, 10) > 0) {
      char buf[256];
      const ssize_t n = read(out[0], buf, sizeof buf);
      if (n > 0)
        output.append(buf, size_t(n));
      else if (n == 0)
        eof = true;
    }
    if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
    if (exited && !eof && poll(&p, 1, 0) <= 0) eof = true;  // a forked child may hold the pipe: stop reading
  }
  close(out[0]);
  if (!exited) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
  }
  return wrote && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---- The shared server and backend ----------------------------------------------------

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TXvfbEnvironment);

// ---- Windows that record what they get ----------------------------------------------

struct TLog {
  HWND Hwnd;
  uint32_t Msg;
  WPARAM WParam;
  LPARAM LParam;
};
std::vector<TLog> gLog;

bool Recorded(uint32_t m) {
  switch (m) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MOUSEWHEEL:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ACTIVATE:
    case WM_NCACTIVATE:
    case WM_MOUSEACTIVATE:
    case WM_MOVE:
    case WM_SIZE:
    case WM_SYSCOMMAND:
    case WM_CLOSE: return true;
    default: return false;
  }
}

void Paint(HWND hwnd, const std::function<void(HDC, const TRect&)>& draw) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  TRect r;
  GetClientRect(hwnd, &r);
  draw(dc, r);
  EndPaint(hwnd, &ps);
}

void Fill(HDC dc, const TRect& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, r, b);
  DeleteObject(b);
}

LRESULT RecordingProc(HWND hwnd, uint32_t msg, WPARAM wParam, LPARAM lParam,
                      const std::function<void(HDC, const TRect&)>& draw) {
  if (Recorded(msg)) gLog.push_back(TLog{hwnd, msg, wParam, lParam});
  if (msg == WM_ERASEBKGND) return 1;
  if (msg == WM_PAINT) {
    Paint(hwnd, draw);
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT FormProc(HWND hwnd, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  return RecordingProc(hwnd, msg, wParam, lParam, [](HDC dc, const TRect& r) {
    Fill(dc, r, RGB(176, 200, 232));
    // Stripes so that a misplaced copy shows.
    for (int32_t x = 0; x < r.Right; x += 16) Fill(dc, Rect(x, r.Bottom - 40, x + 8, r.Bottom), RGB(x & 0xFF, 90, 40));
    Fill(dc, Rect(300, 20, 340, 60), RGB(220, 30, 30));
  });
}

LRESULT ControlProc(HWND hwnd, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  return RecordingProc(hwnd, msg, wParam, lParam, [](HDC dc, const TRect& r) {
    Fill(dc, r, RGB(250, 236, 120));
    Fill(dc, Rect(4, 4, 24, 24), RGB(0, 128, 0));
  });
}

LRESULT PopupProc(HWND hwnd, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  return RecordingProc(hwnd, msg, wParam, lParam, [](HDC dc, const TRect& r) {
    for (int32_t y = 0; y < r.Bottom; y += 8)
      for (int32_t x = 0; x < r.Right; x += 8)
        Fill(dc, Rect(x, y, x + 8, y + 8), ((x + y) / 8) % 2 ? RGB(200, 0, 200) : RGB(0, 200, 90));
  });
}

// A window that draws its own frame: borderless, its region a rounded
// rectangle of its size, set anew at each size as a skinned frame sets its
// own.
LRESULT OwnFrameProc(HWND hwnd, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SIZE)
    SetWindowRgn(hwnd, CreateRoundRectRgn(0, 0, LOWORD(lParam) + 1, HIWORD(lParam) + 1, 40, 40), true);
  return FormProc(hwnd, msg, wParam, lParam);
}

void RegisterClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  const struct {
    const char* Name;
    WNDPROC Proc;
    uint32_t Style;
  } classes[] = {{"PvXvfbForm", FormProc, 0},
                 {"PvXvfbControl", ControlProc, CS_DBLCLKS},
                 {"PvXvfbPopup", PopupProc, 0},
                 {"PvXvfbOwnFrame", OwnFrameProc, 0}};
  for (const auto& c : classes) {
    WNDCLASS wc;
    wc.style = c.Style;
    wc.lpfnWndProc = c.Proc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = c.Name;
    RegisterClass(wc);
  }
}

std::vector<TLog> Of(HWND hwnd, std::initializer_list<uint32_t> msgs) {
  std::vector<TLog> out;
  for (const TLog& l : gLog)
    if (l.Hwnd == hwnd)
      for (uint32_t m : msgs)
        if (l.Msg == m) out.push_back(l);
  return out;
}

size_t Count(HWND hwnd, uint32_t msg) { return Of(hwnd, {msg}).size(); }

// ---- The fixture ---------------------------------------------------------------------

class Sdl2Xvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_XVFB_WORLD();
    RegisterClasses();
    gLog.clear();
    Form = CreateWindowEx(0, "PvXvfbForm", "Xvfb form", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 100, 80, 480, 360,
                          nullptr, nullptr, nullptr, nullptr);
    Control = CreateWindowEx(0, "PvXvfbControl", "", WS_CHILD | WS_VISIBLE, 20, 20, 200, 120, Form, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(Form, nullptr);
    ASSERT_NE(Control, nullptr);
    ShowWindow(Form, SW_SHOW);
    SetFocus(Control);
    ASSERT_TRUE(gWorld->Backend->IsFramed(Form)) << "a form with the default frame is framed by the window manager";
    FormX = SdlX11Window(gWorld->Backend->WindowOf(Form));
    ASSERT_NE(FormX, 0u);
    ASSERT_TRUE(PumpUntil([&] { return gWorld->Input.FocusWindow() == FormX; })) << "the form never got the keyboard";

    // A popup over the form's client area: elliptic, layered, never active.
    TPoint o{0, 0};
    ClientToScreen(Form, &o);
    Popup = CreateWindowEx(WS_EX_LAYERED | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "PvXvfbPopup", "",
                           WS_POPUP, o.X + 250, o.Y + 150, 120, 80, Form, nullptr, nullptr, nullptr);
    ASSERT_NE(Popup, nullptr);
    SetWindowRgn(Popup, CreateEllipticRgn(0, 0, 120, 80), false);
    SetLayeredWindowAttributes(Popup, 0, 230, LWA_ALPHA);
    ShowWindow(Popup, SW_SHOWNOACTIVATE);
    ASSERT_FALSE(gWorld->Backend->IsFramed(Popup));
    PopupX = SdlX11Window(gWorld->Backend->WindowOf(Popup));
    ASSERT_NE(PopupX, 0u);
    // Without a window manager SDL focuses the popup it maps; the backend
    // hands the keyboard back to the form.
    ASSERT_TRUE(PumpUntil([&] { return gWorld->Input.FocusWindow() == FormX; }));
    Settle();
  }

  void TearDown() override {
    if (Popup) DestroyWindow(Popup);
    if (Form) DestroyWindow(Form);
    if (gWorld && gWorld->Backend) Settle();
  }

  TPoint ControlToScreen(int32_t x, int32_t y) {
    TPoint p{x, y};
    ClientToScreen(Control, &p);
    return p;
  }

  void Click(int32_t button) {
    gWorld->Input.Button(button, true);
    gWorld->Input.Button(button, false);
  }

  void Keys(std::initializer_list<std::pair<const char*, bool>> keys) {
    for (const auto& [name, down] : keys) ASSERT_TRUE(gWorld->Input.Key(name, down)) << name;
  }

  // The form raised over the modal window, then a press on the held form:
  // the modal window comes to the front with the keyboard.
  void ExpectAPressOnTheFormBringsUp(HWND modal, unsigned long modalX, const char* what) {
    TXInput& in = gWorld->Input;
    in.Raise(FormX);
    ASSERT_TRUE(PumpUntil([&] { return in.StackPosition(FormX) > in.StackPosition(modalX); }));
    TPoint p{10, 250};
    ClientToScreen(Form, &p);
    ClickAt(p);
    EXPECT_TRUE(PumpUntil([&] {
      return in.StackPosition(modalX) > in.StackPosition(FormX) && in.FocusWindow() == modalX &&
             GetActiveWindow() == modal;
    })) << what;
  }

  HWND Form = nullptr;
  HWND Control = nullptr;
  HWND Popup = nullptr;
  unsigned long FormX = 0;
  unsigned long PopupX = 0;
};

TEST_F(Sdl2Xvfb, RealInputReachesTheControlInClientCoordinates) {
  TXInput& in = gWorld->Input;
  gLog.clear();

  // Move.
  const TPoint a = ControlToScreen(30, 40);
  in.MoveTo(a.X, a.Y);
  ASSERT_TRUE(PumpUntil([&] {
    for (const TLog& l : Of(Control, {WM_MOUSEMOVE}))
      if (GET_X_LPARAM(l.LParam) == 30 && GET_Y_LPARAM(l.LParam) == 40) return true;
    return false;
  })) << "no WM_MOUSEMOVE at (30, 40)";

  // Click, then a double click elsewhere.
  Click(1);
  ASSERT_TRUE(PumpUntil([&] { return Count(Control, WM_LBUTTONUP) == 1; }));
  const TPoint b = ControlToScreen(60, 50);
  in.MoveTo(b.X, b.Y);
  Click(1);
  Click(1);
  ASSERT_TRUE(PumpUntil([&] { return Count(Control, WM_LBUTTONUP) == 3; }));
  const std::vector<TLog> buttons = Of(Control, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK});
  const struct {
    uint32_t Msg;
    int32_t X, Y;
  } want[] = {{WM_LBUTTONDOWN, 30, 40}, {WM_LBUTTONUP, 30, 40},     {WM_LBUTTONDOWN, 60, 50},
              {WM_LBUTTONUP, 60, 50},   {WM_LBUTTONDBLCLK, 60, 50}, {WM_LBUTTONUP, 60, 50}};
  ASSERT_EQ(buttons.size(), std::size(want));
  for (size_t i = 0; i < buttons.size(); ++i) {
    EXPECT_EQ(buttons[i].Msg, want[i].Msg) << i;
    EXPECT_EQ(GET_X_LPARAM(buttons[i].LParam), want[i].X) << i;
    EXPECT_EQ(GET_Y_LPARAM(buttons[i].LParam), want[i].Y) << i;
  }
  EXPECT_EQ(buttons[0].WParam & MK_LBUTTON, MK_LBUTTON);

  // The wheel goes to the focus window, in screen coordinates.
  Click(4);
  ASSERT_TRUE(PumpUntil([&] { return Count(Control, WM_MOUSEWHEEL) == 1; }));
  const TLog wheel = Of(Control, {WM_MOUSEWHEEL})[0];
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel.WParam), WHEEL_DELTA);
  EXPECT_EQ(GET_X_LPARAM(wheel.LParam), b.X);
  EXPECT_EQ(GET_Y_LPARAM(wheel.LParam), b.Y);

  // Typing: one WM_CHAR per character, from the text events.
  Keys({{"Shift_L", true},
        {"a", true},
        {"a", false},
        {"Shift_L", false},
        {"b", true},
        {"b", false},
        {"1", true},
        {"1", false}});
  ASSERT_TRUE(PumpUntil([&] { return Count(Control, WM_KEYUP) == 4; }));
  std::vector<uint32_t> downs, chars;
  for (const TLog& l : Of(Control, {WM_KEYDOWN})) downs.push_back(uint32_t(l.WParam));
  for (const TLog& l : Of(Control, {WM_CHAR})) chars.push_back(uint32_t(l.WParam));
  EXPECT_EQ(downs, (std::vector<uint32_t>{VK_SHIFT, 'A', 'B', '1'}));
  EXPECT_EQ(chars, (std::vector<uint32_t>{'A', 'b', '1'}));

  // Alt+F: system keys and WM_SYSCHAR, no WM_CHAR.
  Keys({{"Alt_L", true}, {"f", true}, {"f", false}, {"Alt_L", false}});
  ASSERT_TRUE(PumpUntil(
      [&] { return Count(Control, WM_SYSCHAR) == 1 && Count(Control, WM_KEYUP) + Count(Control, WM_SYSKEYUP) >= 6; }));
  std::vector<uint32_t> sysDowns;
  for (const TLog& l : Of(Control, {WM_SYSKEYDOWN})) sysDowns.push_back(uint32_t(l.WParam));
  EXPECT_EQ(sysDowns, (std::vector<uint32_t>{VK_MENU, 'F'}));
  EXPECT_EQ(Of(Control, {WM_SYSCHAR})[0].WParam, WPARAM('f'));
  EXPECT_EQ(Count(Control, WM_CHAR), 3u) << "Alt+F typed a character";

  // The popup never took activation, the focus or the keyboard.
  EXPECT_EQ(GetActiveWindow(), Form);
  EXPECT_EQ(GetFocus(), Control);
  for (uint32_t m : {WM_SETFOCUS, WM_ACTIVATE, WM_KEYDOWN, WM_CHAR, WM_SYSKEYDOWN})
    EXPECT_EQ(Count(Popup, m), 0u) << "popup got message " << m;
  for (const TLog& l : Of(Popup, {WM_NCACTIVATE})) EXPECT_EQ(l.WParam, 0u);
  EXPECT_EQ(in.FocusWindow(), FormX);
}

// The pointer is followed as it goes from window to window and back, after a
// capture taken and given back as a click on a menu bar does (SDL's own
// global position stood still from then on): every stop moves GetCursorPos
// there and reaches the window under it at that point of its client area.
TEST_F(Sdl2Xvfb, ThePointerIsFollowedAcrossWindows) {
  TPoint popup{0, 0};
  ClientToScreen(Popup, &popup);
  const struct {
    HWND Window;
    TPoint Screen;
  } stops[] = {{Control, ControlToScreen(30, 40)},
               {Popup, TPoint{popup.X + 60, popup.Y + 40}},
               {Control, ControlToScreen(100, 90)},
               {Popup, TPoint{popup.X + 40, popup.Y + 30}},
               {Form, ControlToScreen(230, 60)}};
  SetCapture(Control);
  Settle();
  ReleaseCapture();
  Settle();
  for (const auto& stop : stops) {
    SCOPED_TRACE(std::to_string(stop.Screen.X) + ", " + std::to_string(stop.Screen.Y));
    gLog.clear();
    gWorld->Input.MoveTo(stop.Screen.X, stop.Screen.Y);
    TPoint client = stop.Screen;
    ScreenToClient(stop.Window, &client);
    EXPECT_TRUE(PumpUntil([&] {
      for (const TLog& l : Of(stop.Window, {WM_MOUSEMOVE}))
        if (GET_X_LPARAM(l.LParam) == client.X && GET_Y_LPARAM(l.LParam) == client.Y) return true;
      return false;
    })) << "no WM_MOUSEMOVE at "
        << client.X << ", " << client.Y;
    TPoint cursor;
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor, stop.Screen);
  }
}

// A wheel turn goes to the window the pointer was over when it turned, in
// that place, though the pointer has moved on before the program reads it.
TEST_F(Sdl2Xvfb, AWheelTurnGoesWhereThePointerWasWhenItTurned) {
  TXInput& in = gWorld->Input;
  TPoint popup{0, 0};
  ClientToScreen(Popup, &popup);
  const TPoint turned = ControlToScreen(40, 50);
  gLog.clear();
  in.MoveTo(turned.X, turned.Y);
  Click(5);
  in.MoveTo(popup.X + 60, popup.Y + 40);
  ASSERT_TRUE(PumpUntil([&] { return Count(Control, WM_MOUSEWHEEL) + Count(Form, WM_MOUSEWHEEL) > 0; }));
  ASSERT_EQ(Count(Control, WM_MOUSEWHEEL), 1u) << "the turn went elsewhere";
  const TLog wheel = Of(Control, {WM_MOUSEWHEEL})[0];
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel.WParam), -WHEEL_DELTA);
  EXPECT_EQ(GET_X_LPARAM(wheel.LParam), turned.X);
  EXPECT_EQ(GET_Y_LPARAM(wheel.LParam), turned.Y);
}

// Without a window manager nobody moves the keyboard but the program: a
// second form shown takes it, and when the program hides or destroys that
// form, or activates the first one itself, the first one gets it back and
// real keys reach its control.
TEST_F(Sdl2Xvfb, TheKeyboardFollowsTheActivationOfTheProgram) {
  enum class TEnd { Hide, Destroy, Activate };
  for (const TEnd end : {TEnd::Hide, TEnd::Destroy, TEnd::Activate}) {
    SCOPED_TRACE(int(end));
    HWND other = CreateWindowEx(0, "PvXvfbForm", "Second form", WS_OVERLAPPEDWINDOW, 300, 200, 300, 200, Form, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    ShowWindow(other, SW_SHOW);
    const unsigned long otherX = SdlX11Window(gWorld->Backend->WindowOf(other));
    ASSERT_TRUE(PumpUntil([&] { return gWorld->Input.FocusWindow() == otherX && GetActiveWindow() == other; }));
    Settle();
    if (end == TEnd::Hide) ShowWindow(other, SW_HIDE);
    if (end == TEnd::Destroy) DestroyWindow(other);
    if (end == TEnd::Activate) SetActiveWindow(Form);
    ASSERT_TRUE(PumpUntil([&] { return gWorld->Input.FocusWindow() == FormX && GetActiveWindow() == Form; }))
        << "the keyboard stayed away from the form";
    SetFocus(Control);
    gLog.clear();
    Keys({{"x", true}, {"x", false}});
    EXPECT_TRUE(PumpUntil([&] { return Count(Control, WM_CHAR) == 1; })) << "the key went nowhere";
    if (end != TEnd::Destroy) DestroyWindow(other);
    Settle();
  }
}

// A form of the program that had the keyboard goes (hidden or destroyed) and
// the first form takes the keyboard back; later another program takes it:
// the program lets it go and is inactive, it does not take it back.
TEST_F(Sdl2Xvfb, TheKeyboardTakenByAnotherProgramAfterAFormWentStaysThere) {
  TXInput& in = gWorld->Input;
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "hidden");
    HWND other = CreateWindowEx(0, "PvXvfbForm", "Second form", WS_OVERLAPPEDWINDOW, 300, 200, 300, 200, Form, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    ShowWindow(other, SW_SHOW);
    const unsigned long otherX = SdlX11Window(gWorld->Backend->WindowOf(other));
    ASSERT_TRUE(PumpUntil([&] { return in.FocusWindow() == otherX && GetActiveWindow() == other; }));
    Settle();
    if (destroy)
      DestroyWindow(other);
    else
      ShowWindow(other, SW_HIDE);
    ASSERT_TRUE(PumpUntil([&] { return in.FocusWindow() == FormX && GetActiveWindow() == Form; }));
    Settle();
    const unsigned long program = in.OpenOwnWindow("Another program", 700, 500, 200, 150, 0x40A040);
    in.GiveFocus(program);
    ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == nullptr || in.FocusWindow() != program; }));
    Settle();
    EXPECT_EQ(GetActiveWindow(), nullptr) << "the program stayed active";
    EXPECT_EQ(in.FocusWindow(), program) << "the program took the keyboard back";
    // Nor when that program goes: the user comes back to the form.
    in.CloseOwnWindow(program);
    if (!destroy) DestroyWindow(other);
    SetActiveWindow(Form);
    Settle();
    EXPECT_EQ(GetActiveWindow(), nullptr) << "the program took the desktop by itself";
    SwitchToThisWindow(Form, true);
    ASSERT_TRUE(PumpUntil([&] { return in.FocusWindow() == FormX && GetActiveWindow() == Form; }));
    Settle();
  }
}

// Without a window manager SDL gives the keyboard to each window it maps, and
// tells of the keys held across as released and pressed again. Alt+H that
// opens a menu is still one Alt held: no second press, and its release does
// not ask for the keyboard menu (which would close the menu just opened).
TEST_F(Sdl2Xvfb, KeysHeldWhileAPopupShowsStayOnePress) {
  ShowWindow(Popup, SW_HIDE);
  Settle();
  SetFocus(Control);
  gLog.clear();
  const auto presses = [&](WPARAM Vk) {
    size_t n = 0;
    for (const TLog& l : Of(Control, {WM_SYSKEYDOWN, WM_KEYDOWN})) n += l.WParam == Vk && (l.LParam >> 30 & 1) == 0;
    return n;
  };
  Keys({{"Alt_L", true}, {"h", true}});
  ASSERT_TRUE(PumpUntil([&] { return presses('H') == 1; }));
  ShowWindow(Popup, SW_SHOWNOACTIVATE);
  ASSERT_TRUE(PumpUntil([&] { return gWorld->Input.FocusWindow() == FormX; }));
  Settle();
  Keys({{"h", false}, {"Alt_L", false}});
  // The form may have been told of H's release when it got the keyboard back;
  // Alt stays down until its real release, which is the one to wait for.
  const auto released = [&](WPARAM Vk) {
    size_t n = 0;
    for (const TLog& l : Of(Control, {WM_SYSKEYUP, WM_KEYUP})) n += l.WParam == Vk;
    return n;
  };
  ASSERT_TRUE(PumpUntil([&] { return released(VK_MENU) >= 1 && released('H') >= 1; }));
  Settle();
  EXPECT_EQ(presses(VK_MENU), 1u);
  EXPECT_EQ(presses('H'), 1u);
  size_t keyMenus = 0;
  for (const TLog& l : Of(Form, {WM_SYSCOMMAND})) keyMenus += (l.WParam & 0xFFF0) == SC_KEYMENU && l.LParam == 0;
  EXPECT_EQ(keyMenus, 0u) << "the release of Alt asked for the keyboard menu";
  EXPECT_GE(GetKeyState(VK_MENU), 0) << "Alt is still down";
}

TEST_F(Sdl2Xvfb, TheScreenShowsTheSurfacesThroughTheShape) {
  // Grabbed from the server, not from our surfaces.
  std::vector<uint32_t> screen;
  ASSERT_TRUE(gWorld->Input.Grab(0, 0, 1280, 1024, screen));
  TBitmap shot;
  shot.SetPixelFormat(TPixelFormat::pf32bit);
  shot.SetSize(1280, 1024);
  for (int32_t y = 0; y < 1024; ++y) std::memcpy(shot.ScanLine(y), &screen[size_t(y) * 1280], 1280 * 4);
  EXPECT_TRUE(SavePng(shot, gWorld->OutDir + "/screen.png"));

  TRect client, popup;
  GetClientRect(Form, &client);
  MapWindowPoints(Form, nullptr, &client);
  GetWindowRect(Popup, &popup);
  std::unique_ptr<TBitmap> formPixels = WindowPixels(Form, false);
  std::unique_ptr<TBitmap> popupPixels = WindowPixels(Popup, true);
  ASSERT_TRUE(formPixels && popupPixels);
  HRGN shape = CreateEllipticRgn(0, 0, popup.Width(), popup.Height());
  auto pixel = [](const TBitmap& b, int32_t x, int32_t y) {
    const uint8_t* p = b.ScanLine(y) + x * 4;
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
  };
  int32_t wrong = 0, inside = 0, outside = 0;
  for (int32_t y = client.Top; y < client.Bottom; ++y)
    for (int32_t x = client.Left; x < client.Right; ++x) {
      const bool over = PtInRect(popup, TPoint{x, y});
      const bool in = over && PtInRegion(shape, x - popup.Left, y - popup.Top);
      if (in)
        ++inside;
      else if (over)
        ++outside;
      const uint32_t want =
          in ? pixel(*popupPixels, x - popup.Left, y - popup.Top) : pixel(*formPixels, x - client.Left, y - client.Top);
      const uint32_t got = screen[size_t(y) * 1280 + size_t(x)];
      if (got != want && ++wrong <= 5)
        ADD_FAILURE() << "screen (" << x << ", " << y << ") " << std::hex << got << ", expected " << want
                      << (in     ? " (popup)"
                          : over ? " (form beside the popup's shape)"
                                 : " (form)");
    }
  DeleteObject(shape);
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(inside, 1000);
  EXPECT_GT(outside, 500) << "the popup's corners lie over the form";
}

// The program copies Text (as UTF-16).
void CopyInTheProgram(HWND Owner, const std::string& Text) {
  const WideString wide = UTF8ToUTF16(Text);
  HGLOBAL block = GlobalAlloc(GHND, (wide.size() + 1) * 2);
  std::memcpy(GlobalLock(block), wide.c_str(), (wide.size() + 1) * 2);
  GlobalUnlock(block);
  ASSERT_TRUE(OpenClipboard(Owner));
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, block);
  CloseClipboard();
}

// The text a paste in the program takes; "<none>" when there is none.
std::string PastedInTheProgram(HWND Owner) {
  if (!OpenClipboard(Owner)) return "<not opened>";
  std::string got = "<none>";
  if (HGLOBAL h = GetClipboardData(CF_TEXT)) {
    got = static_cast<const char*>(GlobalLock(h));
    GlobalUnlock(h);
  }
  CloseClipboard();
  return got;
}

TEST_F(Sdl2Xvfb, TextClipboardBothWays) {
  REQUIRE_TOOL("xclip", "xclip");
  const std::string xclip = FindProgram("xclip");
  auto pump = [] { gWorld->Backend->PumpEvents(); };
  auto copy = [&](const std::string& text) { CopyInTheProgram(Form, text); };

  // From the program to the desktop.
  const std::string mine = "from the program \xc3\xa9\xe2\x9c\x93";
  copy(mine);
  std::string seen;
  ASSERT_TRUE(RunPumping({xclip, "-selection", "clipboard", "-o"}, "", seen, kStepMs, pump));
  EXPECT_EQ(seen, mine);

  // From the desktop to the program: xclip takes the selection and stays
  // in the background serving it.
  const std::string theirs = "from the desktop \xe2\x82\xac";
  std::string ignored;
  ASSERT_TRUE(RunPumping({xclip, "-selection", "clipboard", "-i"}, theirs, ignored, kStepMs, pump));
  std::string got;
  EXPECT_TRUE(PumpUntil([&] { return (got = PastedInTheProgram(Form)) == theirs; }))
      << "the program reads \"" << got << "\"";
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));

  // The program's copy is the desktop's once the clipboard closes, before
  // its loop runs again: a paste elsewhere meanwhile finds the program.
  const unsigned long desktop = gWorld->Input.SelectionOwner("CLIPBOARD");
  ASSERT_NE(desktop, 0u);
  copy("again from the program");
  const unsigned long owner = gWorld->Input.SelectionOwner("CLIPBOARD");
  EXPECT_NE(owner, 0u);
  EXPECT_NE(owner, desktop);
}

// Another program copies: xclip takes the selection and serves it from the
// background. Options come before its -i (a type other than text).
void CopyElsewhere(const std::vector<std::string>& Options, const std::string& Data) {
  TXInput& in = gWorld->Input;
  const unsigned long before = in.SelectionOwner("CLIPBOARD");
  std::string ignored;
  std::vector<std::string> args = {FindProgram("xclip"), "-selection", "clipboard"};
  args.insert(args.end(), Options.begin(), Options.end());
  args.push_back("-i");
  ASSERT_TRUE(RunPumping(args, Data, ignored, kStepMs, [] { gWorld->Backend->PumpEvents(); }));
  ASSERT_TRUE(PumpUntil([&] { return in.SelectionOwner("CLIPBOARD") != before; })) << "xclip never took it";
}

// What another program pastes (xclip -o) while the program answers.
std::string PastedElsewhere() {
  std::string seen;
  if (!RunPumping({FindProgram("xclip"), "-selection", "clipboard", "-o"}, "", seen, kStepMs,
                  [] { gWorld->Backend->PumpEvents(); }))
    return "<xclip failed>";
  return seen;
}

// Copies made in other programs with none of the program's between: each
// read finds the latest text the moment the new owner holds the clipboard
// (a long one sent in increments too), a copy of no text leaves nothing to
// paste, and the program's own copy is read back as it was put.
TEST_F(Sdl2Xvfb, EveryReadFindsTheDesktopsLatestCopy) {
  REQUIRE_TOOL("xclip", "xclip");
  auto read = [&] { return PastedInTheProgram(Form); };
  for (const std::string text : {"/photos/first", "/photos/second", "/photos/third"}) {
    CopyElsewhere({}, text);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT)) << text;
    EXPECT_EQ(read(), text);
  }
  // xclip sends a text past a megabyte in increments.
  std::string longText;
  for (int i = 0; longText.size() < (size_t(3) << 20); ++i) longText += "/photos/" + std::to_string(i) + "\n";
  CopyElsewhere({}, longText);
  const std::string got = read();
  EXPECT_TRUE(got == longText) << got.size() << " bytes read of " << longText.size();
  CopyElsewhere({"-t", "image/png"}, "\x89PNG\r\n\x1a\n");
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT)) << "a picture copied elsewhere is no text";
  EXPECT_EQ(read(), "<none>");

  const std::string mine = "/photos/ours";
  CopyInTheProgram(Form, mine);
  EXPECT_EQ(read(), mine);
  EXPECT_EQ(read(), mine);
  EXPECT_EQ(PastedElsewhere(), mine);
  CopyElsewhere({}, "/photos/first");
  EXPECT_EQ(read(), "/photos/first") << "a text copied elsewhere again after the program's own";
}

// Another program holds the clipboard but is too busy to answer: a read,
// and the question whether there is text to paste, give up with nothing
// after one wait, and that program keeps the clipboard, for every program
// on the desktop. Copies made afterwards are read and served as before.
TEST_F(Sdl2Xvfb, AReadLeavesTheClipboardWithAnOwnerThatDoesNotAnswer) {
  REQUIRE_TOOL("xclip", "xclip");
  TXInput& in = gWorld->Input;
  CopyInTheProgram(Form, "/photos/ours");
  TSilentOwner busy;
  std::string error;
  ASSERT_TRUE(busy.Open(gWorld->Server.Display(), "CLIPBOARD", error)) << error;
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT)) << "no text came from the busy program";
  EXPECT_EQ(in.SelectionOwner("CLIPBOARD"), busy.Window()) << "the question took the clipboard from its owner";
  EXPECT_EQ(PastedInTheProgram(Form), "<none>");
  gWorld->Backend->PumpEvents();
  EXPECT_EQ(in.SelectionOwner("CLIPBOARD"), busy.Window()) << "the read took the clipboard from its owner";

  for (const std::string text : {"/photos/first", "/photos/second", "/photos/third"}) {
    CopyElsewhere({}, text);
    EXPECT_EQ(PastedInTheProgram(Form), text);
  }
  CopyInTheProgram(Form, "/photos/ours again");
  EXPECT_EQ(PastedElsewhere(), "/photos/ours again");
  EXPECT_EQ(PastedInTheProgram(Form), "/photos/ours again");
}

// ---- The window manager ------------------------------------------------------------

// What the root's check property says of a window manager, with no client
// redirecting the root's children: only a window that names itself back
// stands for one. One that ended leaves a name behind, and a window that
// asks to be minimised then stays, as with none.
TEST_F(Sdl2Xvfb, AWindowManagerIsOneWhoseCheckWindowNamesItself) {
  TXInput& in = gWorld->Input;
  SDL_Window* sdl = gWorld->Backend->WindowOf(Form);
  ASSERT_FALSE(in.RootRedirected());
  const unsigned long gone = in.OpenOwnWindow("check gone", 0, 0, 8, 8, 0);
  in.CloseOwnWindow(gone);
  const unsigned long self = in.OpenOwnWindow("check self", 0, 0, 8, 8, 0);
  const unsigned long other = in.OpenOwnWindow("check other", 0, 0, 8, 8, 0);
  in.SetWmCheck(self, self);
  in.SetWmCheck(other, gone);
  const struct {
    const char* What;
    unsigned long Named;
    bool Running;
  } cases[] = {{"nothing named", 0, false},
               {"a window gone", gone, false},
               {"a window that names nothing", FormX, false},
               {"a window that names another", other, false},
               {"a window that names itself", self, true}};
  for (const auto& c : cases) {
    in.SetWmCheck(0, c.Named);
    EXPECT_EQ(X11WindowManagerRunning(sdl), c.Running) << c.What;
    EXPECT_EQ(X11WithoutWindowManager(sdl), !c.Running) << c.What;
  }

  in.SetWmCheck(0, gone);
  const uint64_t errors = XErrorsLogged();
  ShowWindow(Form, SW_MINIMIZE);
  EXPECT_TRUE(PumpUntil([&] { return !IsIconic(Form); })) << "a minimise nothing takes is taken back";
  EXPECT_EQ(in.FindShownWindow("Xvfb form"), FormX);
  EXPECT_EQ(XErrorsLogged(), errors) << "the window gone was asked of as an error of the program";
  in.SetWmCheck(0, 0);
  in.CloseOwnWindow(self);
  in.CloseOwnWindow(other);
}

// Under twm, a window manager that names itself nowhere: windows are
// minimised by it as under one that does. Run on a server of its own
// (sdl2.xvfb.twm), which twm keeps managing to the end.
class Sdl2XvfbTwm : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_XVFB_WORLD();
    const std::string twm = FindProgram("twm");
    if (twm.empty()) {
      if (RunningInCI()) FAIL() << "twm is not installed (Debian package twm)";
      std::printf("window test skipped: twm is not installed (Debian package twm)\n");
      GTEST_SKIP() << "twm is not installed (Debian package twm)";
    }
    // Windows go where they ask to, without a click placing them.
    const std::string home = gWorld->OutDir + "/twm-home", rc = home + "/twmrc";
    mkdir(home.c_str(), 0755);
    FILE* f = std::fopen(rc.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("RandomPlacement\nUsePPosition \"on\"\nNoGrabServer\n", f);
    std::fclose(f);
    std::string error;
    ASSERT_TRUE(Wm.Start(twm, gWorld->Server.Display(), home, gWorld->OutDir + "/twm.log", error, {"-f", rc})) << error;
    ASSERT_TRUE(PumpUntil([] { return gWorld->Input.RootRedirected(); })) << "twm never managed the screen";
    RegisterClasses();
    Form = CreateWindowEx(0, "PvXvfbForm", "Twm form", WS_OVERLAPPEDWINDOW, 100, 80, 480, 360, nullptr, nullptr,
                          nullptr, nullptr);
    ASSERT_NE(Form, nullptr);
    ShowWindow(Form, SW_SHOW);
    FormX = SdlX11Window(gWorld->Backend->WindowOf(Form));
    ASSERT_NE(FormX, 0u);
    ASSERT_TRUE(PumpUntil([&] { return gWorld->Input.FindShownWindow("Twm form") == FormX; }))
        << "twm never showed the window";
  }
  void TearDown() override {
    if (Form) DestroyWindow(Form);
    if (gWorld && gWorld->Backend) Settle();
    Wm.Stop();
  }

  TWindowManager Wm;
  HWND Form = nullptr;
  unsigned long FormX = 0;
};

TEST_F(Sdl2XvfbTwm, AWindowManagerThatNamesItselfNowhereMinimisesTheWindow) {
  TXInput& in = gWorld->Input;
  SDL_Window* sdl = gWorld->Backend->WindowOf(Form);
  EXPECT_FALSE(X11WithoutWindowManager(sdl));
  EXPECT_FALSE(X11WindowManagerRunning(sdl)) << "twm keeps none of the conventions it would be told through";
  ShowWindow(Form, SW_MINIMIZE);
  EXPECT_TRUE(PumpUntil([&] { return in.Iconic(FormX); })) << "twm never minimised the window";
  Settle();
  EXPECT_TRUE(IsIconic(Form)) << "the program took the minimise back";
  EXPECT_EQ(in.FindShownWindow("Twm form"), 0u);
  ShowWindow(Form, SW_RESTORE);
  EXPECT_TRUE(PumpUntil([&] { return !in.Iconic(FormX) && in.FindShownWindow("Twm form") == FormX; }))
      << "the window never came back";
  EXPECT_FALSE(IsIconic(Form));
}

TEST_F(Sdl2Xvfb, GeometryTitleAndCloseFollowTheWindowSystem) {
  TXInput& in = gWorld->Input;
  auto shown = [&](const TRect& want) {
    int32_t x = 0, y = 0, w = 0, h = 0;
    return in.Geometry(FormX, x, y, w, h) && TRect{x, y, x + w, y + h} == want;
  };
  auto clientOnScreen = [&] {
    TRect r;
    GetClientRect(Form, &r);
    MapWindowPoints(Form, nullptr, &r);
    return r;
  };

  // The screen and the form's smallest size (the default track size less
  // the frame the window manager draws instead).
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 1);
  int minW = 0, minH = 0;
  SDL_GetWindowMinimumSize(gWorld->Backend->WindowOf(Form), &minW, &minH);
  TRect wr, cr;
  GetWindowRect(Form, &wr);
  GetClientRect(Form, &cr);
  EXPECT_EQ(minW, std::max(GetSystemMetrics(SM_CXMINTRACK) - (wr.Width() - cr.Width()), 1));
  EXPECT_EQ(minH, std::max(GetSystemMetrics(SM_CYMINTRACK) - (wr.Height() - cr.Height()), 1));

  // The program places the form: the X window shows its client area there.
  SetWindowPos(Form, nullptr, 150, 120, 500, 380, SWP_NOZORDER | SWP_NOACTIVATE);
  const TRect placed = clientOnScreen();
  EXPECT_TRUE(PumpUntil([&] { return shown(placed); })) << "the X window does not show the client area";

  // The window manager moves and sizes the X window: the form follows.
  gLog.clear();
  in.MoveResize(FormX, 260, 210, 420, 300);
  EXPECT_TRUE(PumpUntil([&] { return clientOnScreen() == TRect{260, 210, 680, 510}; }));
  const std::vector<TLog> moves = Of(Form, {WM_MOVE}), sizes = Of(Form, {WM_SIZE});
  ASSERT_FALSE(moves.empty());
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(GET_X_LPARAM(moves.back().LParam), 260);
  EXPECT_EQ(GET_Y_LPARAM(moves.back().LParam), 210);
  EXPECT_EQ(sizes.back().WParam, WPARAM(SIZE_RESTORED));
  EXPECT_EQ(GET_X_LPARAM(sizes.back().LParam), 420);
  EXPECT_EQ(GET_Y_LPARAM(sizes.back().LParam), 300);
  EXPECT_TRUE(shown(TRect{260, 210, 680, 510})) << "the form's answer was sent back";

  // The title follows WM_SETTEXT.
  SetWindowText(Form, "Renamed form");
  EXPECT_TRUE(PumpUntil([&] { return in.Title(FormX) == "Renamed form"; })) << in.Title(FormX);

  // The close button asks the form to close (WM_SYSCOMMAND SC_CLOSE), and
  // its default closes it.
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  e.window.windowID = SDL_GetWindowID(gWorld->Backend->WindowOf(Form));
  SDL_PushEvent(&e);
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(Form); }));
  const std::vector<TLog> closing = Of(Form, {WM_SYSCOMMAND, WM_CLOSE});
  ASSERT_EQ(closing.size(), 2u);
  EXPECT_EQ(closing[0].Msg, WM_SYSCOMMAND);
  EXPECT_EQ(closing[0].WParam & 0xFFF0, SC_CLOSE);
  EXPECT_EQ(closing[1].Msg, WM_CLOSE);
  EXPECT_EQ(gWorld->Backend->WindowOf(Form), nullptr);
  Form = nullptr;
  Popup = nullptr;  // owned by the form: gone with it
}

// A maximised form sized from outside below its work area (a tool, with no
// window manager to refuse) is maximised no longer and keeps its smallest
// size; the X window shows the form as the form has it.
TEST_F(Sdl2Xvfb, AMaximisedFormSizedFromOutsideBecomesNormalAndKeepsItsMinimum) {
  TXInput& in = gWorld->Input;
  auto clientOnScreen = [&] {
    TRect r;
    GetClientRect(Form, &r);
    MapWindowPoints(Form, nullptr, &r);
    return r;
  };
  auto shown = [&] {
    int32_t x = 0, y = 0, w = 0, h = 0;
    return in.Geometry(FormX, x, y, w, h) && TRect{x, y, x + w, y + h} == clientOnScreen();
  };
  const struct { int32_t W, H; } sizes[] = {{60, 8}, {420, 300}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.W) + " x " + std::to_string(size.H));
    ShowWindow(Form, SW_SHOWMAXIMIZED);
    ASSERT_TRUE(PumpUntil([&] { return IsZoomed(Form) && shown(); }));
    in.MoveResize(FormX, 200, 150, size.W, size.H);
    EXPECT_TRUE(PumpUntil([&] { return !IsZoomed(Form); })) << "still maximised";
    Settle();
    TRect r;
    GetWindowRect(Form, &r);
    EXPECT_GE(r.Width(), GetSystemMetrics(SM_CXMINTRACK));
    EXPECT_GE(r.Height(), GetSystemMetrics(SM_CYMINTRACK));
    const TRect client = clientOnScreen();
    EXPECT_EQ(client.Left, 200);
    EXPECT_EQ(client.Top, 150);
    if (size.W >= GetSystemMetrics(SM_CXMINTRACK)) {
      EXPECT_EQ(client.Width(), size.W);
    }
    EXPECT_TRUE(PumpUntil(shown)) << "the X window does not show the form's client area";
  }
}

// A window shown while the form is held disabled (a modal one) is the
// form's dialog for a window manager; a press on the held form brings it to
// the front with the keyboard.
TEST_F(Sdl2Xvfb, AModalWindowIsTheDialogOfTheFormItHoldsAndAPressThereBringsItUp) {
  TXInput& in = gWorld->Input;
  EnableWindow(Form, false);
  HWND modal = CreateWindowEx(0, "PvXvfbForm", "Modal", WS_POPUP | WS_CAPTION | WS_SYSMENU, 150, 120, 200, 120, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_NE(modal, nullptr);
  ShowWindow(modal, SW_SHOW);
  Settle();
  const unsigned long modalX = SdlX11Window(gWorld->Backend->WindowOf(modal));
  ASSERT_NE(modalX, 0u);
  EXPECT_EQ(in.TransientFor(modalX), FormX);
  EXPECT_EQ(in.WindowType(modalX), "_NET_WM_WINDOW_TYPE_DIALOG");
  ExpectAPressOnTheFormBringsUp(modal, modalX, "the modal window stayed behind the form");
  EnableWindow(Form, true);
  DestroyWindow(modal);
}

// A close from the frame of the form while a modal window holds it disabled
// (a window manager's close button, wmctrl -c) closes nothing: the modal
// window comes to the front with the keyboard.
TEST_F(Sdl2Xvfb, ACloseOfAFormHeldByAModalWindowBringsTheModalWindowUp) {
  TXInput& in = gWorld->Input;
  EnableWindow(Form, false);
  HWND modal = CreateWindowEx(0, "PvXvfbForm", "Modal", WS_POPUP | WS_CAPTION | WS_SYSMENU, 150, 120, 200, 120, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_NE(modal, nullptr);
  ShowWindow(modal, SW_SHOW);
  Settle();
  const unsigned long modalX = SdlX11Window(gWorld->Backend->WindowOf(modal));
  in.Raise(FormX);
  ASSERT_TRUE(PumpUntil([&] { return in.StackPosition(FormX) > in.StackPosition(modalX); }));
  gLog.clear();
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  e.window.windowID = SDL_GetWindowID(gWorld->Backend->WindowOf(Form));
  SDL_PushEvent(&e);
  EXPECT_TRUE(PumpUntil([&] {
    return in.StackPosition(modalX) > in.StackPosition(FormX) && in.FocusWindow() == modalX &&
           GetActiveWindow() == modal;
  })) << "the modal window stayed behind the form";
  Settle();
  EXPECT_TRUE(IsWindow(Form));
  EXPECT_TRUE(IsWindowVisible(Form));
  EXPECT_TRUE(Of(Form, {WM_SYSCOMMAND, WM_CLOSE}).empty()) << "the form was asked to close";
  EnableWindow(Form, true);
  DestroyWindow(modal);
}

// A modal window shown while a second window is held disabled above the
// form (a progress window that is going) is that window's dialog; once that
// window goes, the window manager is told the form, which is there.
TEST_F(Sdl2Xvfb, AModalWindowWhoseHolderGoesIsTheDialogOfTheFormLeft) {
  TXInput& in = gWorld->Input;
  for (const bool destroy : {true, false}) {
    SCOPED_TRACE(destroy ? "destroyed" : "hidden");
    HWND holder = CreateWindowEx(WS_EX_TOPMOST, "PvXvfbForm", "Progress", WS_POPUP | WS_CAPTION, 500, 400, 240, 100,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(holder, nullptr);
    ShowWindow(holder, SW_SHOW);
    Settle();
    const unsigned long holderX = SdlX11Window(gWorld->Backend->WindowOf(holder));
    EnableWindow(Form, false);
    EnableWindow(holder, false);
    HWND modal = CreateWindowEx(0, "PvXvfbForm", "Preview", WS_POPUP | WS_CAPTION | WS_SYSMENU, 150, 120, 300, 200,
                                nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(modal, nullptr);
    ShowWindow(modal, SW_SHOW);
    Settle();
    const unsigned long modalX = SdlX11Window(gWorld->Backend->WindowOf(modal));
    EXPECT_EQ(in.TransientFor(modalX), holderX);
    if (destroy)
      DestroyWindow(holder);
    else
      ShowWindow(holder, SW_HIDE);
    Settle();
    EXPECT_EQ(in.TransientFor(modalX), FormX) << "the dialog of a window gone";
    EXPECT_EQ(in.WindowType(modalX), "_NET_WM_WINDOW_TYPE_DIALOG");
    ExpectAPressOnTheFormBringsUp(modal, modalX, "the dialog stayed behind the form");
    EnableWindow(Form, true);
    DestroyWindow(modal);
    if (!destroy) DestroyWindow(holder);
    SetActiveWindow(Form);
    Settle();
  }
}

// A sizeable window with a frame of its own tells the window system its
// smallest size and no largest, so that a window manager can size,
// tile and maximise it.
TEST_F(Sdl2Xvfb, ASizeableWindowWithItsOwnFrameTellsItsSizeRange) {
  HWND own = CreateWindowEx(0, "PvXvfbOwnFrame", "Own sizeable frame", WS_POPUP | WS_THICKFRAME, 620, 440, 300, 200,
                            nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(own, nullptr);
  ShowWindow(own, SW_SHOW);
  Settle();
  ASSERT_FALSE(gWorld->Backend->IsFramed(own));
  const unsigned long ownX = SdlX11Window(gWorld->Backend->WindowOf(own));
  int32_t minW = 0, minH = 0, maxW = 0, maxH = 0;
  ASSERT_TRUE(gWorld->Input.SizeRange(ownX, minW, minH, maxW, maxH));
  EXPECT_EQ(minW, GetSystemMetrics(SM_CXMINTRACK));
  EXPECT_EQ(minH, GetSystemMetrics(SM_CYMINTRACK));
  EXPECT_EQ(maxW, 0);
  EXPECT_EQ(maxH, 0);
  DestroyWindow(own);
}

// A window with a frame of its own, sized from outside (a tool, a window
// manager's maximise or tiling): the screen shows it through its region at
// the new size, as large or as small, and a press on its new lower-right
// corner reaches it.
TEST_F(Sdl2Xvfb, AWindowWithItsOwnFrameSizedFromOutsideIsShownAndPressedWhole) {
  TXInput& in = gWorld->Input;
  HWND own = CreateWindowEx(0, "PvXvfbOwnFrame", "Own frame", WS_POPUP, 620, 440, 300, 200, nullptr, nullptr, nullptr,
                            nullptr);
  ASSERT_NE(own, nullptr);
  ShowWindow(own, SW_SHOW);
  ASSERT_FALSE(gWorld->Backend->IsFramed(own));
  const unsigned long ownX = SdlX11Window(gWorld->Backend->WindowOf(own));
  ASSERT_NE(ownX, 0u);
  Settle();
  const struct { int32_t W, H; } sizes[] = {{620, 540}, {240, 160}, {60, 20}, {560, 500}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.W) + " x " + std::to_string(size.H));
    in.MoveResize(ownX, 620, 440, size.W, size.H);
    // Below its smallest size the window keeps that.
    const int32_t w = std::max(size.W, GetSystemMetrics(SM_CXMINTRACK));
    const int32_t h = std::max(size.H, GetSystemMetrics(SM_CYMINTRACK));
    TRect r;
    ASSERT_TRUE(PumpUntil([&] { return GetWindowRect(own, &r) && r.Width() == w && r.Height() == h; }));
    Settle();
    ASSERT_TRUE(GetWindowRect(own, &r));
    EXPECT_EQ(r.Left, 620);
    EXPECT_EQ(r.Top, 440);
    int32_t gx = 0, gy = 0, gw = 0, gh = 0;
    ASSERT_TRUE(in.Geometry(ownX, gx, gy, gw, gh));
    EXPECT_EQ(TRect(Rect(gx, gy, gx + gw, gy + gh)), r) << gx << ", " << gy;
    std::vector<uint32_t> screen;
    ASSERT_TRUE(in.Grab(r.Left, r.Top, r.Width(), r.Height(), screen));
    std::unique_ptr<TBitmap> pixels = WindowPixels(own, true);
    ASSERT_TRUE(pixels != nullptr);
    HRGN shape = CreateRoundRectRgn(0, 0, r.Width() + 1, r.Height() + 1, 40, 40);
    int32_t wrong = 0;
    for (int32_t y = 0; y < r.Height(); ++y)
      for (int32_t x = 0; x < r.Width(); ++x) {
        const uint8_t* p = pixels->ScanLine(y) + x * 4;
        const uint32_t mine = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
        const uint32_t got = screen[size_t(y) * size_t(r.Width()) + size_t(x)];
        if (PtInRegion(shape, x, y) && got != mine && ++wrong <= 3)
          ADD_FAILURE() << "(" << x << ", " << y << ") " << std::hex << got << ", expected " << mine;
      }
    DeleteObject(shape);
    EXPECT_EQ(wrong, 0);
    SaveScreenShot("own-frame-" + std::to_string(size.W) + "x" + std::to_string(size.H) + ".png");
    gLog.clear();
    ClickAt(TPoint{r.Right - 20, r.Bottom - 20});
    EXPECT_TRUE(PumpUntil([&] { return Count(own, WM_LBUTTONDOWN) == 1; })) << "the press did not reach the window";
  }
  DestroyWindow(own);
  Settle();
}

TEST_F(Sdl2Xvfb, CursorsPostsFromWorkersAndTheSessionEnding) {
  // System cursors and cursors of our own images both reach SDL.
  SDL_Cursor* const before = SDL_GetCursor();
  SetCursor(LoadCursor(nullptr, IDC_HAND));
  SDL_Cursor* const hand = SDL_GetCursor();
  EXPECT_NE(hand, before);
  const uint8_t andPlane[2 * 16] = {};
  uint8_t xorPlane[2 * 16] = {};
  for (int y = 0; y < 16; ++y) xorPlane[y * 2] = 0xF0;
  HCURSOR own = CreateCursor(nullptr, 2, 3, 16, 16, andPlane, xorPlane);
  ASSERT_NE(own, nullptr);
  SetCursor(own);
  EXPECT_NE(SDL_GetCursor(), hand);
  EXPECT_EQ(ShowCursor(false), -1);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  EXPECT_EQ(ShowCursor(true), 0);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
  DestroyCursor(own);

  // A post from another thread reaches the loop waiting for it.
  Settle();
  std::thread worker([&] { PostMessage(Control, WM_APP + 7, 1, 2); });
  worker.join();
  TMSG m;
  ASSERT_EQ(GetMessage(&m, nullptr, WM_APP + 7, WM_APP + 7), 1);
  EXPECT_EQ(m.hwnd, Control);

  // The session asks the program to end.
  bool quit = false;
  gWorld->Backend->OnQuit = [&] { quit = true; };
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  EXPECT_TRUE(PumpUntil([&] { return quit; }));
  gWorld->Backend->OnQuit = nullptr;
}

// Records what a drop target is given.
class TDropRecorder : public IDropTarget {
 public:
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return ++FRefs; }
  uint32_t Release() override { return --FRefs; }  // lives on the test's stack
  HRESULT DragEnter(IDataObject* data, uint32_t keys, POINTL pt, uint32_t* effect) override {
    Events.push_back("enter");
    Point = pt;
    Keys = keys;
    FORMATETC f;
    f.cfFormat = CF_HDROP;
    STGMEDIUM m;
    if (data->GetData(&f, &m) == S_OK) {
      Files = DragQueryFiles(m.hGlobal);
      ReleaseStgMedium(&m);
    }
    f.cfFormat = static_cast<CLIPFORMAT>(RegisterClipboardFormat(CFSTR_DROPLEFTOUT));
    if (data->GetData(&f, &m) == S_OK) {
      LeftOut = ReadDropLeftOut(m.hGlobal);
      ReleaseStgMedium(&m);
    }
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT DragOver(uint32_t, POINTL, uint32_t* effect) override {
    Events.push_back("over");
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT DragLeave() override {
    Events.push_back("leave");
    return S_OK;
  }
  // A drop that brought no file is not taken.
  HRESULT Drop(IDataObject*, uint32_t, POINTL, uint32_t* effect) override {
    Events.push_back("drop");
    *effect = Files.empty() ? DROPEFFECT_NONE : DROPEFFECT_COPY;
    return S_OK;
  }

  std::vector<std::string> Events;
  std::vector<std::string> Files;
  TDropLeftOut LeftOut;
  POINTL Point;
  uint32_t Keys = 0;

 private:
  uint32_t FRefs = 1;
};

TEST_F(Sdl2Xvfb, FileDropsReachTheRegisteredTarget) {
  TDropRecorder target;
  ASSERT_EQ(RegisterDragDrop(Form, &target), S_OK);
  const TPoint at = ControlToScreen(50, 60);
  gWorld->Input.MoveTo(at.X, at.Y);
  ASSERT_TRUE(PumpUntil([&] {
    TPoint p;
    GetCursorPos(&p);
    return p.X == at.X && p.Y == at.Y;
  }));

  const std::vector<std::string> paths = {gWorld->OutDir + "/dropped one.png",
                                          gWorld->OutDir + "/d\xc3\xa9j\xc3\xa0.jpg"};
  const uint32_t id = SDL_GetWindowID(gWorld->Backend->WindowOf(Form));
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_DROPBEGIN;
  e.drop.windowID = id;
  SDL_PushEvent(&e);
  for (const std::string& p : paths) {
    SDL_zero(e);
    e.type = SDL_DROPFILE;
    e.drop.windowID = id;
    e.drop.file = SDL_strdup(p.c_str());
    SDL_PushEvent(&e);
  }
  SDL_zero(e);
  e.type = SDL_DROPCOMPLETE;
  e.drop.windowID = id;
  SDL_PushEvent(&e);

  ASSERT_TRUE(PumpUntil([&] { return !target.Events.empty() && target.Events.back() == "drop"; }));
  EXPECT_EQ(target.Events, (std::vector<std::string>{"enter", "over", "drop"}));
  EXPECT_EQ(target.Files, paths);
  EXPECT_EQ(target.Point, (POINTL{at.X, at.Y}));
  EXPECT_EQ(target.Keys, 0u);
  RevokeDragDrop(Form);
}

// Files dragged from another program over the form (the XDND protocol, as
// a file manager sends it): where no drop target lies the answer is a
// refusal, so the source shows its no-drop cursor, and a drop there is not
// accepted; over the control, whose target takes copies, a move asked for
// is answered as a copy, and the drop brings it the files. A drag that goes
// away is heard by the target it was over.
TEST_F(Sdl2Xvfb, ADragFromAnotherProgramIsAnsweredByWhatLiesUnderThePointer) {
  TDropRecorder target;
  ASSERT_EQ(RegisterDragDrop(Control, &target), S_OK);
  TXdndSource source;
  std::string error;
  ASSERT_TRUE(source.Open(gWorld->Server.Display(), error)) << error;
  // A name that is not UTF-8 (Latin-1 "été", sent as "%E9") comes as its bytes.
  const std::vector<std::string> paths = {gWorld->OutDir + "/dragged one.png",
                                          gWorld->OutDir + "/d\xc3\xa9j\xc3\xa0 100%.jpg",
                                          gWorld->OutDir + "/\xe9t\xe9.jpg"};
  source.SetFiles(paths);
  TXdndSource::TReply r;
  const auto reply = [&] { return PumpUntil([&] { return source.NextReply(r); }); };
  TPoint o{0, 0};
  ClientToScreen(Form, &o);
  const TPoint bare{o.X + 100, o.Y + 250};  // the form's own client area: no target
  const TPoint over = ControlToScreen(50, 60);

  source.Enter(FormX);
  source.Position(FormX, bare.X, bare.Y, "copy");
  ASSERT_TRUE(reply());
  EXPECT_FALSE(r.Finished);
  EXPECT_FALSE(r.Accepted) << "over the form's own area";
  EXPECT_EQ(r.Action, "");
  source.Position(FormX, over.X, over.Y, "move");
  ASSERT_TRUE(reply());
  EXPECT_TRUE(r.Accepted) << "over the control";
  EXPECT_EQ(r.Action, "copy");
  source.Position(FormX, bare.X, bare.Y, "copy");
  ASSERT_TRUE(reply());
  EXPECT_FALSE(r.Accepted);
  source.Drop(FormX);
  ASSERT_TRUE(reply());
  EXPECT_TRUE(r.Finished);
  EXPECT_FALSE(r.Accepted) << "dropped on the form's own area";
  EXPECT_EQ(r.Action, "");
  EXPECT_EQ(target.Events, (std::vector<std::string>{"enter", "leave"}));
  EXPECT_EQ(target.Files, paths);

  target.Events.clear();
  target.Files.clear();
  source.Enter(FormX);
  source.Position(FormX, over.X, over.Y, "copy");
  ASSERT_TRUE(reply());
  EXPECT_TRUE(r.Accepted);
  source.Drop(FormX);
  ASSERT_TRUE(reply());
  EXPECT_TRUE(r.Finished);
  EXPECT_TRUE(r.Accepted) << "dropped on the control";
  EXPECT_EQ(r.Action, "copy");
  EXPECT_EQ(target.Events, (std::vector<std::string>{"enter", "drop"}));
  EXPECT_EQ(target.Files, paths);
  EXPECT_EQ(target.Point, (POINTL{over.X, over.Y}));
  EXPECT_EQ(source.DataRequests(), 2);

  target.Events.clear();
  source.Enter(FormX);
  source.Position(FormX, over.X, over.Y, "copy");
  ASSERT_TRUE(reply());
  source.Leave(FormX);
  ASSERT_TRUE(PumpUntil([&] { return target.Events.size() == 2; }));
  EXPECT_EQ(target.Events, (std::vector<std::string>{"enter", "leave"}));
  RevokeDragDrop(Control);
}

// A list too long for one transfer, as a file manager sends a large
// selection: in increments, each read as it comes, the whole list dropped.
TEST_F(Sdl2Xvfb, AListSentInIncrementsIsDroppedWhole) {
  TDropRecorder target;
  ASSERT_EQ(RegisterDragDrop(Control, &target), S_OK);
  TXdndSource source;
  std::string error;
  ASSERT_TRUE(source.Open(gWorld->Server.Display(), error)) << error;
  std::vector<std::string> paths;
  for (int i = 0; i < 10000; ++i) paths.push_back(gWorld->OutDir + "/holiday picture " + std::to_string(i) + ".jpg");
  source.SetFiles(paths);
  source.SetIncrements(64 * 1024);
  TXdndSource::TReply r;
  const auto reply = [&] { return PumpUntil([&] { return source.NextReply(r); }); };
  const TPoint over = ControlToScreen(50, 60);

  source.Enter(FormX);
  source.Position(FormX, over.X, over.Y, "copy");
  ASSERT_TRUE(reply());
  EXPECT_TRUE(r.Accepted);
  source.Drop(FormX);
  ASSERT_TRUE(reply());
  EXPECT_TRUE(r.Finished);
  EXPECT_TRUE(r.Accepted);
  EXPECT_EQ(target.Events, (std::vector<std::string>{"enter", "drop"}));
  EXPECT_EQ(target.Files, paths);
  EXPECT_GT(source.PartsSent(), 2);
  RevokeDragDrop(Control);
}

// A list past the limit, sent in increments as a file manager sends a large
// selection: one file more than a file list gives. It is refused whole
// rather than cut: the target hears no file of it and why, so that it can
// take the drop to say so; its refusal there reaches the source as "not
// accepted".
TEST_F(Sdl2Xvfb, AListPastTheLimitIsRefusedWhole) {
  TDropRecorder target;
  ASSERT_EQ(RegisterDragDrop(Control, &target), S_OK);
  std::vector<std::string> many;
  for (size_t i = 0; i <= kMaxDropNames; ++i) many.push_back(gWorld->OutDir + "/p" + std::to_string(i) + ".jpg");
  const struct {
    const char* Name;
    const std::vector<std::string>& Paths;
    size_t Part;
    TDropLeftOut::TWhy Why;
  } cases[] = {
      {"one file more than a list gives", many, 1 << 20, TDropLeftOut::TooManyNames},
  };
  const TPoint over = ControlToScreen(50, 60);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    target.Events.clear();
    target.Files.clear();
    target.LeftOut = TDropLeftOut{};
    TXdndSource source;
    std::string error;
    ASSERT_TRUE(source.Open(gWorld->Server.Display(), error)) << error;
    source.SetFiles(c.Paths);
    source.SetIncrements(c.Part);
    TXdndSource::TReply r;
    const auto reply = [&] { return PumpUntil([&] { return source.NextReply(r); }); };
    source.Enter(FormX);
    source.Position(FormX, over.X, over.Y, "copy");
    ASSERT_TRUE(reply());
    EXPECT_TRUE(r.Accepted) << "the target takes the drop to say why";
    source.Drop(FormX);
    ASSERT_TRUE(reply());
    EXPECT_TRUE(r.Finished);
    EXPECT_FALSE(r.Accepted);
    EXPECT_EQ(r.Action, "");
    EXPECT_EQ(target.Events, (std::vector<std::string>{"enter", "drop"}));
    EXPECT_TRUE(target.Files.empty());
    EXPECT_EQ(target.LeftOut, (TDropLeftOut{c.Why, ""}));
    EXPECT_GT(source.PartsSent(), 2);
  }
  RevokeDragDrop(Control);
}

}  // namespace

// A request against a window already gone costs a line on standard error,
// not the process, as Xlib's own handler would.
TEST_F(Sdl2Xvfb, AnXRequestAgainstAWindowAlreadyGoneIsLogged) {
  HWND menu = CreateWindowEx(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "PvXvfbPopup", "", WS_POPUP, 40, 40,
                             90, 60, Form, nullptr, nullptr, nullptr);
  ASSERT_NE(menu, nullptr);
  ShowWindow(menu, SW_SHOWNOACTIVATE);
  const unsigned long gone = SdlX11Window(gWorld->Backend->WindowOf(menu));
  ASSERT_NE(gone, 0u);
  DestroyWindow(menu);
  int32_t x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(PumpUntil([&] { return !gWorld->Input.Geometry(gone, x, y, w, h); }));
  const uint64_t before = XErrorsLogged();
  gWorld->Input.SendClientMessage(gone);
  EXPECT_EQ(XErrorsLogged(), before + 1);
  EXPECT_TRUE(IsWindow(Form));
}
