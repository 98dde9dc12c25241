#include "platform/gui/backends/sdl_backend.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <utility>

#include "platform/gui/backends/sdl_keymap.h"
#include "platform/gui/backends/sdl_pixels.h"
#include "platform/gui/backends/sdl_placement.h"
#include "platform/gui/backends/sdl_x11.h"
#include "platform/gui/backends/sdl_x11_clipboard.h"
#include "platform/gui/gdi_internal.h"
#include "platform/gui/win_clipboard.h"
#include "platform/gui/win_core.h"
#include "platform/gui/win_foreground.h"
#include "platform/gui/win_ole.h"
#include "platform/gui/win_paint.h"
#include "platform/gui/win_paint_internal.h"
#include "platform/rtl/clock.h"

namespace {

// Longest single wait for SDL events; a loop with nothing due simply waits again.
constexpr int kMaxWaitMs = 1000;
// Events handled in one loop turn before control goes back to the loop.
constexpr int kBatch = 512;
// Geometry requests whose echo is still expected, per window.
constexpr size_t kPendingLimit = 16;
constexpr uint64_t kPendingLifeMs = 2000;
// Beyond this many changed rectangles one bounding box is presented.
constexpr size_t kRectLimit = 32;

// Message box flags and answers (the framework's values).
constexpr uint32_t kMbTypeMask = 0x0F;
constexpr uint32_t kMbOkCancel = 1, kMbAbortRetryIgnore = 2, kMbYesNoCancel = 3, kMbYesNo = 4, kMbRetryCancel = 5;
constexpr int32_t kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7;

struct TPending {
  int32_t A = 0, B = 0;  // position or size
  uint64_t Time = 0;
};

// Drops requests that are too old to be echoed any more; answers whether
// (a, b) is the echo of one, forgetting it and those before it.
bool EchoOf(std::deque<TPending>& list, int32_t a, int32_t b) {
  const uint64_t now = GetTickCount64();
  while (!list.empty() && now - list.front().Time > kPendingLifeMs) list.pop_front();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].A == a && list[i].B == b) {
      list.erase(list.begin(), list.begin() + std::ptrdiff_t(i) + 1);
      return true;
    }
  return false;
}

// The event echoes a request and tells nothing new: a later request is
// still to come, or the window is known to show it (Known). The last echo,
// come after a change from outside was taken, is news: the window shows
// what was asked for after all.
bool SpentEcho(std::deque<TPending>& list, int32_t a, int32_t b, int32_t knownA, int32_t knownB) {
  if (!EchoOf(list, a, b)) return false;
  return !list.empty() || (a == knownA && b == knownB);
}

// The same request twice in a row has one echo.
void Expect(std::deque<TPending>& list, int32_t a, int32_t b) {
  if (!list.empty() && list.back().A == a && list.back().B == b) list.pop_back();
  list.push_back(TPending{a, b, GetTickCount64()});
  while (list.size() > kPendingLimit) list.pop_front();
}

bool SamePoint(TPoint a, TPoint b) { return a.X == b.X && a.Y == b.Y; }

// Decodes UTF-8 text from SDL (always well formed).
std::vector<uint32_t> CodePoints(const char* s) {
  std::vector<uint32_t> out;
  const auto* p = reinterpret_cast<const uint8_t*>(s);
  while (*p) {
    uint32_t c = *p++;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (more) c &= 0x3Fu >> more;
    for (; more > 0 && (*p & 0xC0) == 0x80; --more) c = (c << 6) | (*p++ & 0x3F);
    out.push_back(c);
  }
  return out;
}

// Hint windows are tooltips to the window manager.
bool IsHintClass(const TWndRecord& w) {
  if (!w.Class) return false;
  String n = w.Class->Name;
  for (char& c : n) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  return n.find("hint") != String::npos;
}

// Whether the window manager frames the window: its style holds the whole
// caption and the default procedure answers its WM_NCCALCSIZE (a skinned
// frame answers it itself and draws its own frame; a menu bar is laid out
// inside the default frame).
bool WantsNativeFrame(TWndRecord& w) {
  if ((w.Style & WS_CAPTION) != WS_CAPTION || (w.Style & WS_CHILD) != 0) return false;
  const HWND hwnd = w.Handle;
  bool viaDefault = false;
  TWinHooks& hooks = WinHooks();
  struct TRestore {
    TWinHooks& Hooks;
    decltype(TWinHooks::DefWindowProc) Saved;
    ~TRestore() { Hooks.DefWindowProc = std::move(Saved); }
  } restore{hooks, hooks.DefWindowProc};
  hooks.DefWindowProc = [&](TWndRecord& r, uint32_t msg, WPARAM wp, LPARAM lp, LRESULT& res) {
    if (msg == WM_NCCALCSIZE && r.Handle == hwnd) viaDefault = true;
    return restore.Saved ? restore.Saved(r, msg, wp, lp, res) : false;
  };
  TRect asked = w.WindowRect;
  SendMessage(hwnd, WM_NCCALCSIZE, 0, reinterpret_cast<LPARAM>(&asked));
  return viaDefault;
}

// The part of a window the SDL window shows, in window coordinates: all of
// it, or for a framed window what lies inside the frame and the caption that
// the window manager draws instead (menu bar, client edge, scroll bars and
// client area).
TRect ShownPart(bool framed, const TWndRecord& w, const TRect& windowRect) {
  if (!framed) return TRect{0, 0, windowRect.Width(), windowRect.Height()};
  return WinNcLayout(w.Style, w.ExStyle, windowRect.Width(), windowRect.Height()).EdgeRect;
}

HICON IconOf(const TWndRecord& w) {
  for (const TWndRecord* r = &w; r != nullptr; r = r->Owner) {
    if (r->IconBig) return r->IconBig;
    if (r->IconSmall) return r->IconSmall;
    if (r->Class && r->Class->Icon) return r->Class->Icon;
    if (r->Class && r->Class->IconSm) return r->Class->IconSm;
  }
  return nullptr;
}

SDL_Surface* SurfaceOfImage(TSdlImage& img) {
  return SDL_CreateRGBSurfaceWithFormatFrom(img.Argb.data(), img.Width, img.Height, 32, img.Width * 4,
                                            SDL_PIXELFORMAT_ARGB8888);
}

struct TSystemCursor {
  uint16_t Id;
  SDL_SystemCursor Sdl;
};
constexpr TSystemCursor kSystemCursors[] = {
    {32512, SDL_SYSTEM_CURSOR_ARROW},     {32513, SDL_SYSTEM_CURSOR_IBEAM},    {32514, SDL_SYSTEM_CURSOR_WAIT},
    {32515, SDL_SYSTEM_CURSOR_CROSSHAIR}, {32642, SDL_SYSTEM_CURSOR_SIZENWSE}, {32643, SDL_SYSTEM_CURSOR_SIZENESW},
    {32644, SDL_SYSTEM_CURSOR_SIZEWE},    {32645, SDL_SYSTEM_CURSOR_SIZENS},   {32646, SDL_SYSTEM_CURSOR_SIZEALL},
    {32648, SDL_SYSTEM_CURSOR_NO},        {32649, SDL_SYSTEM_CURSOR_HAND},     {32650, SDL_SYSTEM_CURSOR_WAITARROW},
};

}  // namespace

struct TSdlBackend::TWin {
  HWND Hwnd = nullptr;
  SDL_Window* Window = nullptr;
  uint32_t Id = 0;
  bool Framed = false;  // the window manager's frame replaces the window system's
  bool Shaped = false;  // a frame of its own, shaped on the X server
  bool Popup = false;   // never takes activation
  bool Visible = false;
  bool Minimized = false;
  bool Maximized = false;
  bool Topmost = false;
  bool Resizable = false;     // a frame of its own that the window manager may size
  bool FrameKnown = false;    // the window manager's frame round it has been measured
  bool FrameChanged = false;  // no longer maximised: its place was asked for round the frame below
  TFrameBorders PlacedRound;  // the frame SDL knew then
  uint64_t FrameChangedAt = 0;
  HWND WmOwner = nullptr;               // the window it is a dialog of, for the window manager
  SDL_Window* WmOwnerWindow = nullptr;  // and that window's SDL window when it was told
  bool FitAfterRestore = false;         // the window manager restored it: its next size is fitted to the work area
  bool TakingMaximize = false;          // a frame of its own places itself for the window manager's maximise
  bool TakingRestore = false;           // and for its restore
  bool Outrun = false;                  // news of its state was outrun by X (StateOutrun)
  // The last place of a frame of its own short of its work area: the
  // normal place to keep when the window manager tells the maximised size
  // before the state.
  TRect NormalPlace;
  int32_t RangeMinW = 0, RangeMinH = 0, RangeMaxW = -1, RangeMaxH = -1;  // the size range last told
  int32_t Applying = 0;  // SDL's changes are being applied to the window record
  TRect Shown;           // screen rectangle the SDL window shows, as last requested or reported
  std::deque<TPending> PendingPos, PendingSize;
  // Presentation.
  std::vector<TRect> Dirty;  // surface coordinates
  bool AllDirty = true;
  // Looks.
  String Title;
  HICON Icon = nullptr;
  uint8_t Alpha = 255;
  // Shape: what the current mask was made from.
  bool ShapeSet = false;
  bool ShapeHasRgn = false;
  TRegion ShapeRgn;
  bool ShapeKeyOn = false;
  COLORREF ShapeKey = 0;
  int32_t ShapeW = 0, ShapeH = 0;
};

// ================================================================================
// Life cycle
// ================================================================================

TSdlBackend::TSdlBackend() : FMainThread(std::this_thread::get_id()) {}

std::unique_ptr<TSdlBackend> TSdlBackend::Create(String& error) {
  std::unique_ptr<TSdlBackend> b(new TSdlBackend);
  if (!b->Start(error)) return nullptr;
  return b;
}

bool TSdlBackend::Start(String& error) {
  // The click that activates a window is also delivered, as the controls
  // expect of the window system; windows close only when the program says so.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // Window surfaces stay in memory (shared memory images on X11): a GPU
  // texture would make SDL create the window again as an OpenGL one, which
  // loses its shape and needs GL on the display.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return false;
  }
  // Without a display SDL falls back to drivers that show nothing; they
  // count only when asked for by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
      !(asked && SDL_strcasecmp(asked, driver) == 0)) {
    error = String("SDL offers only its \"") + driver + "\" video driver";
    SDL_Quit();
    return false;
  }
  FWakeEvent = SDL_RegisterEvents(1);
  if (FWakeEvent == uint32_t(-1)) {
    error = "no SDL user event left";
    SDL_Quit();
    return false;
  }
  if (SDL_strcmp(driver, "x11") == 0) {
    InstallXErrorLog();
    FXErrorLog = true;
    auto wait = std::make_unique<TSdlX11Wait>();
    if (wait->Ready()) FX11 = std::move(wait);
    if (FX11) FXdnd = std::make_unique<TSdlX11Dnd>(*FX11);
  }
  SDL_StartTextInput();
  FAlive = true;
  RefreshMonitors();
  FClipboardOnX11 = SDL_strcmp(driver, "x11") == 0;
  if (FX11) {
    auto reader = std::make_unique<TX11ClipboardReader>(FX11->Connection());
    if (reader->Ready()) FClipboardReader = std::move(reader);
  }
  SetClipboardMirror(TClipboardMirror{[this](const String& text) { PublishClipboard(text); },
                                      [this](String& text) { return DesktopClipboard(text); }});
  return true;
}

void TSdlBackend::PublishClipboard(const String& text) {
  SDL_SetClipboardText(text.c_str());
  if (FX11) FX11->Sync();  // SDL leaves the new owner in Xlib's buffer
  if (FClipboardReader) FClipboardOwner = FClipboardReader->Owner();
  FPublished = text;
}

// Asked at every read: SDL tells of a new owner only once the program had
// owned the clipboard itself. Empty text is another program's copy of no
// text. On X11 the text is asked of the owner on the reader's connection,
// never through SDL, whose read takes the clipboard from an owner slow to
// answer (with no reader, the desktop's text is not read at all); while the
// program's own copy owns it, that copy is the content.
bool TSdlBackend::DesktopClipboard(String& text) {
  String s;
  if (FClipboardReader) {
    const unsigned long owner = FClipboardReader->Owner();
    if (owner != 0 && owner == FClipboardOwner) return false;
    FClipboardReader->ReadText(s);
  } else if (FClipboardOnX11) {
    return false;
  } else {
    char* t = SDL_GetClipboardText();
    s = t ? t : "";
    SDL_free(t);
  }
  if (s == FPublished) return false;
  FPublished = s;
  text = s;
  return true;
}

TSdlBackend::~TSdlBackend() {
  if (!FAlive) return;
  FAlive = false;
  SetClipboardMirror(TClipboardMirror{});
  FClipboardReader.reset();
  if (&WinBackend() == this) WinSetBackend(nullptr);
  FXdnd.reset();  // its hooks go before SDL's connection does
  for (auto& [hwnd, win] : FWins) SDL_DestroyWindow(win->Window);
  FWins.clear();
  FById.clear();
  SDL_SetCursor(SDL_GetDefaultCursor());
  if (FImageCursor) SDL_FreeCursor(FImageCursor);
  for (auto& [id, c] : FSystemCursors) SDL_FreeCursor(c);
  SDL_Quit();
  if (FXErrorLog) RemoveXErrorLog();
}

void TSdlBackend::RefreshMonitors() {
  std::vector<TMonitorDesc> list;
  const int n = SDL_GetNumVideoDisplays();
  for (int i = 0; i < n; ++i) {
    SDL_Rect b, u;
    if (SDL_GetDisplayBounds(i, &b) != 0) continue;
    if (SDL_GetDisplayUsableBounds(i, &u) != 0) u = b;
    list.push_back(
        TMonitorDesc{Bounds(b.x, b.y, b.w, b.h), Bounds(u.x, u.y, u.w, u.h), "\\\\.\\DISPLAY" + std::to_string(i + 1)});
  }
  if (list.empty()) list.push_back(TMonitorDesc{Rect(0, 0, 1280, 1024), Rect(0, 0, 1280, 1024), "\\\\.\\DISPLAY1"});
  FMonitors = std::move(list);
  GdiSetScreenSize(FMonitors[0].Bounds.Width(), FMonitors[0].Bounds.Height());
  WinMonitorsChanged();
}

// ================================================================================
// Waiting and events
// ================================================================================

void TSdlBackend::Wake() {
  if (!FAlive.load() || std::this_thread::get_id() == FMainThread) return;
  if (FX11) {
    FX11->Wake();
    return;
  }
  if (FWakePending.exchange(true)) return;
  SDL_Event e;
  SDL_zero(e);
  e.type = FWakeEvent;
  if (SDL_PushEvent(&e) <= 0) FWakePending = false;
}

void TSdlBackend::Wait(const char* /*loop*/, bool hasTimer, uint64_t nextDue) {
  Flush();
  if (WinPostedSinceBaseline()) return;  // a post landed while the loop looked
  int timeout = kMaxWaitMs;
  if (hasTimer) {
    const uint64_t now = GetTickCount64();
    timeout = nextDue > now ? int(std::min<uint64_t>(nextDue - now, kMaxWaitMs)) : 0;
  }
  SDL_Event e;
  if (NextEvent(e, timeout)) {
    Handle(e);
    for (int n = 0; n < kBatch && SDL_PollEvent(&e); ++n) Handle(e);
  }
  ProcessDrags();
  EndBatch();
}

bool TSdlBackend::NextEvent(SDL_Event& e, int timeoutMs) {
  if (SDL_PollEvent(&e)) return true;
  if (timeoutMs <= 0) return false;
  if (!FX11) return SDL_WaitEventTimeout(&e, timeoutMs) != 0;
  FX11->Wait(timeoutMs);
  return SDL_PollEvent(&e) != 0;
}

void TSdlBackend::PumpEvents() {
  WinAssertMainThread("TSdlBackend::PumpEvents");
  SDL_Event e;
  for (int n = 0; n < kBatch && SDL_PollEvent(&e); ++n) Handle(e);
  ProcessDrags();
  EndBatch();
  Flush();
}

TPoint TSdlBackend::Pointer() const {
  int x = 0, y = 0;
  if (!FX11 || !FX11->Pointer(x, y)) SDL_GetGlobalMouseState(&x, &y);
  return TPoint{x, y};
}

TPoint TSdlBackend::WheelPoint(const SDL_MouseWheelEvent& e) {
#if SDL_VERSION_ATLEAST(2, 26, 0)
  // A turn belongs where the pointer was when it came: by the time a busy
  // loop reads it the pointer may be over another window.
  if (const TWin* win = FindById(e.windowID)) return TPoint{win->Shown.Left + e.mouseX, win->Shown.Top + e.mouseY};
#else
  (void)e;
#endif
  return WinCursorPosition();
}

void TSdlBackend::FlushPointer() {
  if (!FPointerPending) return;
  FPointerPending = false;
  const TPoint p = Pointer();
  if (!SamePoint(p, WinCursorPosition())) WinInputMouseMove(p);
}

// ---- Keys held across a change of keyboard focus ----------------------------------

namespace {
bool IsFocusEvent(const SDL_Event& e, uint8_t Which) { return e.type == SDL_WINDOWEVENT && e.window.event == Which; }

// The events queued after the one being handled.
int PeekAhead(SDL_Event* Out, int N) { return SDL_PeepEvents(Out, N, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT); }
}  // namespace

void TSdlBackend::HandleKey(const SDL_Event& e) {
  FlushPointer();
  FKeyMod = e.key.keysym.mod;
  const SDL_Scancode code = e.key.keysym.scancode;
  const TSdlKey k = SdlKeyToVk(e.key.keysym.sym, code, e.key.keysym.mod);
  if (k.Vk == 0) return;
  if (e.type == SDL_KEYUP && ReleasedByFocusLoss()) {
    FHeldAcross.push_back(THeldKey{int32_t(code), k.Vk, k.Scan});
    return;
  }
  if (e.type == SDL_KEYDOWN && e.key.repeat == 0) {
    auto held = std::find_if(FHeldAcross.begin(), FHeldAcross.end(),
                             [&](const THeldKey& h) { return h.Scancode == int32_t(code); });
    if (held != FHeldAcross.end()) {
      FHeldAcross.erase(held);
      return;
    }
  }
  WinInputKey(k.Vk, e.type == SDL_KEYDOWN, k.Scan);
}

// SDL releases every key held at the moment a window loses the keyboard and
// then tells of the loss, all while it handles one X event: the releases
// stand right before the loss in the queue. Their times are no guide, since a
// loaded machine can put milliseconds between them.
bool TSdlBackend::ReleasedByFocusLoss() const {
  SDL_Event next[64];
  const int n = PeekAhead(next, 64);
  for (int i = 0; i < n; ++i) {
    if (next[i].type == SDL_KEYUP) continue;
    return IsFocusEvent(next[i], SDL_WINDOWEVENT_FOCUS_LOST);
  }
  return false;
}

// A window gained the keyboard: the modifiers still held follow right after
// it in the queue as presses (taken as no news by HandleKey); the keys let go
// in between are released now.
void TSdlBackend::SettleKeysHeldAcross() {
  if (FHeldAcross.empty()) return;
  SDL_Event next[64];
  const int n = PeekAhead(next, 64);
  std::vector<int32_t> pressed;
  for (int i = 0; i < n && next[i].type == SDL_KEYDOWN; ++i) pressed.push_back(int32_t(next[i].key.keysym.scancode));
  for (auto it = FHeldAcross.begin(); it != FHeldAcross.end();) {
    if (std::find(pressed.begin(), pressed.end(), it->Scancode) != pressed.end()) {
      ++it;
      continue;
    }
    WinInputKey(it->Vk, false, it->Scan);
    it = FHeldAcross.erase(it);
  }
}

void TSdlBackend::ReleaseKeysHeldAcross() {
  for (const THeldKey& h : FHeldAcross) WinInputKey(h.Vk, false, h.Scan);
  FHeldAcross.clear();
}

void TSdlBackend::EndBatch() {
  // SDL drops a motion that leaves the pointer where it was in its window,
  // as when the window was moved by the last one (a frame dragged in equal
  // steps): while a window has the capture each batch reads the pointer.
  if (FCaptured) FPointerPending = true;
  FlushPointer();
  if (FFocusLost) {
    FFocusLost = false;
    // The application lost the keyboard unless another of its windows took
    // it, or the program hid the window that had it: without a window
    // manager the keyboard then goes nowhere, and the active window takes it.
    if (SDL_GetKeyboardFocus() == nullptr) {
      if (FKeyboardHidden) {
        FocusActive();
      } else {
        ReleaseKeysHeldAcross();
        WinInputAppActive(false);
      }
    }
    FKeyboardHidden = false;
  }
}

void TSdlBackend::Handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      if (OnQuit)
        OnQuit();
      else
        PostQuitMessage(0);
      return;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) SettleKeysHeldAcross();
      HandleWindowEvent(e);
      return;
    case SDL_MOUSEMOTION: FPointerPending = true; return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      TRawButton b;
      switch (e.button.button) {
        case SDL_BUTTON_LEFT: b = TRawButton::Left; break;
        case SDL_BUTTON_MIDDLE: b = TRawButton::Middle; break;
        case SDL_BUTTON_RIGHT: b = TRawButton::Right; break;
        default: return;
      }
      // Positions are read from the pointer itself: a window that moves
      // under it (dragging a frame) never skews them.
      FPointerPending = false;
      if (e.type == SDL_MOUSEBUTTONDOWN)
        if (const TWin* win = FindById(e.button.windowID)) BringUpModalOf(*win);
      WinInputMouseButton(b, e.type == SDL_MOUSEBUTTONDOWN, Pointer());
      return;
    }
    case SDL_MOUSEWHEEL: {
      int32_t dx = e.wheel.x, dy = e.wheel.y;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
        dx = -dx;
        dy = -dy;
      }
      FPointerPending = true;
      FlushPointer();
      const TPoint p = WheelPoint(e.wheel);
      if (dy != 0) WinInputWheel(p, dy * WHEEL_DELTA);
      if (dx != 0) WinInputWheel(p, dx * WHEEL_DELTA, true);
      return;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: HandleKey(e); return;
    case SDL_TEXTINPUT:
      // Modifiers as of the key that typed the text: the whole batch of
      // events was read before any of it is handled.
      if (SdlTextSuppressed(FKeyMod)) return;
      for (uint32_t c : CodePoints(e.text.text)) WinInputChar(c);
      return;
    case SDL_DROPBEGIN: FDrops[e.drop.windowID].clear(); return;
    case SDL_DROPFILE:
      if (e.drop.file) {
        FDrops[e.drop.windowID].push_back(e.drop.file);
        SDL_free(e.drop.file);
      }
      return;
    case SDL_DROPTEXT:
      if (e.drop.file) SDL_free(e.drop.file);
      return;
    case SDL_DROPCOMPLETE: DeliverDrop(e.drop.windowID); return;
    case SDL_DISPLAYEVENT: RefreshMonitors(); return;
    default:
      if (e.type == FWakeEvent) FWakePending = false;
      return;
  }
}

// ---- Drags from other programs on X11 ---------------------------------------------

namespace {

uint32_t KeysOfDrag(unsigned Keys) {
  uint32_t k = 0;
  if ((Keys & kXdndShift) != 0) k |= MK_SHIFT;
  if ((Keys & kXdndControl) != 0) k |= MK_CONTROL;
  if ((Keys & kXdndAlt) != 0) k |= MK_ALT;
  return k;
}

// A copy is what every source offers; the action it asks for besides.
uint32_t EffectsOffered(TXdndAction Asked) {
  uint32_t e = DROPEFFECT_COPY;
  if (Asked == TXdndAction::Move) e |= DROPEFFECT_MOVE;
  if (Asked == TXdndAction::Link) e |= DROPEFFECT_LINK;
  return e;
}

TXdndAction ActionOfEffect(uint32_t Effect) {
  if ((Effect & DROPEFFECT_COPY) != 0) return TXdndAction::Copy;
  if ((Effect & DROPEFFECT_MOVE) != 0) return TXdndAction::Move;
  if ((Effect & DROPEFFECT_LINK) != 0) return TXdndAction::Link;
  return TXdndAction::Refused;
}

TDropLeftOut LeftOutOf(const TXdndFiles& Files) {
  static_assert(int(TXdndFiles::TooManyNames) == int(TDropLeftOut::TooManyNames) &&
                    int(TXdndFiles::TooLarge) == int(TDropLeftOut::TooLarge) &&
                    int(TXdndFiles::OtherHost) == int(TDropLeftOut::OtherHost) &&
                    int(TXdndFiles::NotAFile) == int(TDropLeftOut::NotAFile) &&
                    int(TXdndFiles::NotAbsolute) == int(TDropLeftOut::NotAbsolute) &&
                    int(TXdndFiles::ZeroInName) == int(TDropLeftOut::ZeroInName),
                "the same reasons in the same order");
  TDropLeftOut out{static_cast<TDropLeftOut::TWhy>(Files.Why), Files.Item};
  if (Files.Count > 0) {
    out.Count = Files.Count;
    out.Before = Files.Before;
  }
  return out;
}

}  // namespace

static_assert(TSdlX11Dnd::kMaxFiles == kMaxDropNames, "a drag brings no more files than a file list gives");

// The drop targets under the pointer answer the drag (the left button
// holds it); the effects offered are those the source allows.
void TSdlBackend::ProcessDrags() {
  if (!FXdnd || !TSdlX11Dnd::Pending()) return;
  TXdndTarget target;
  target.Over = [](const TXdndFiles& files, int x, int y, unsigned keys, TXdndAction asked) {
    return ActionOfEffect(WinInputDragFiles(files.Files, TPoint{x, y}, uint32_t(MK_LBUTTON) | KeysOfDrag(keys),
                                            EffectsOffered(asked), LeftOutOf(files)));
  };
  target.Leave = [] { WinInputDragLeave(); };
  target.Drop = [](unsigned keys) { return ActionOfEffect(WinInputDropDraggedFiles(KeysOfDrag(keys))); };
  FXdnd->Process(target);
}

void TSdlBackend::DeliverDrop(uint32_t windowId) {
  auto it = FDrops.find(windowId);
  if (it == FDrops.end()) return;
  std::vector<String> files = std::move(it->second);
  FDrops.erase(it);
  if (files.empty()) return;
  TPoint p = Pointer();
  if (TWin* win = FindById(windowId))
    if (TWndRecord* w = WinFind(win->Hwnd)) {
      const TRect& r = w->WindowRect;
      if (!PtInRect(r, p)) p = TPoint{r.Left + r.Width() / 2, r.Top + r.Height() / 2};
    }
  // Drops carry no key state: the effect follows the modifiers held now.
  const SDL_Keymod m = SDL_GetModState();
  uint32_t keys = 0;
  if ((m & KMOD_SHIFT) != 0) keys |= MK_SHIFT;
  if ((m & KMOD_CTRL) != 0) keys |= MK_CONTROL;
  if ((m & KMOD_ALT) != 0) keys |= MK_ALT;
  WinInputDropFiles(files, p, keys);
}

void TSdlBackend::HandleWindowEvent(const SDL_Event& e) {
  TWin* win = FindById(e.window.windowID);
  if (!win) return;
  const HWND h = win->Hwnd;
  TWndRecord* w = WinFind(h);
  if (!w) return;
  auto apply = [&](const std::function<void()>& fn) {
    win->Applying++;
    fn();
    if (TWin* again = Find(h)) again->Applying--;
  };
  switch (e.window.event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: win->AllDirty = true; return;
    case SDL_WINDOWEVENT_MOVED: {
      // Where the window stands now: the place SDL tells of a window the
      // window manager took into its frame meanwhile is not (a press there
      // would go to the window beneath).
      int32_t x = e.window.data1, y = e.window.data2;
      // A frame of its own reads its size and state with the place; the
      // system frame needs the place alone.
      TX11Shown now;
      const TX11Shown* shown = !win->Framed && X11Shown(win->Window, now) ? &now : nullptr;
      if (shown != nullptr) {
        x = now.X;
        y = now.Y;
      } else {
        X11WindowPlace(win->Window, x, y);
      }
      if (win->Minimized) return;
      if (SpentEcho(win->PendingPos, x, y, win->Shown.Left, win->Shown.Top)) {
        win->FrameChanged = false;
        return;
      }
      if (PlacedInsideFrame(*win, x, y) || PlacedRoundNewFrame(*win, x, y)) return;
      // Moved by the window manager or the user.
      win->Shown = Bounds(x, y, win->Shown.Width(), win->Shown.Height());
      const TRect part = ShownPart(win->Framed, *w, w->WindowRect);
      const TPoint off{part.Left, part.Top};
      // Its size, if it changes, is told next: until then the window reaches
      // as far as it does now.
      TRect moved = Bounds(x - off.X, y - off.Y, w->WindowRect.Width(), w->WindowRect.Height());
      moved.Right = std::max(moved.Right, w->WindowRect.Right);
      moved.Bottom = std::max(moved.Bottom, w->WindowRect.Bottom);
      if (KeepsMaximized(*win, moved, shown) || SizedOverWorkArea(*win, *w, shown)) return;
      if (w->WindowRect.Left != x - off.X || w->WindowRect.Top != y - off.Y)
        apply(
            [&] { SetWindowPos(h, nullptr, x - off.X, y - off.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); });
      if ((w = WinFind(h)) != nullptr && (win = Find(h)) != nullptr) SyncGeometry(*win, *w);
      return;
    }
    case SDL_WINDOWEVENT_RESIZED: {
      int32_t cx = e.window.data1, cy = e.window.data2;
      // A frame of its own takes the size it has now: one told late may be
      // that of a maximise the window manager has ended since, which would
      // become its normal size.
      TX11Shown now;
      const bool known = !win->Framed && X11Shown(win->Window, now);
      if (known) {
        cx = now.Width;
        cy = now.Height;
      }
      if ((win->Minimized && !MinimizeRefused(*win)) ||
          SpentEcho(win->PendingSize, cx, cy, win->Shown.Width(), win->Shown.Height()))
        return;
      if (win->Minimized) {
        // Sized while it still shows: the window is a normal one again.
        win->Minimized = false;
        apply([&] { ShowWindow(h, SW_RESTORE); });
        if ((w = WinFind(h)) == nullptr || (win = Find(h)) == nullptr) return;
      }
      win->Shown = Bounds(win->Shown.Left, win->Shown.Top, cx, cy);
      win->AllDirty = true;
      if (KeepsMaximized(*win, Bounds(w->WindowRect.Left, w->WindowRect.Top, cx, cy), known ? &now : nullptr)) return;
      // A frame of its own takes the place X shows with the size: the place
      // of a size over the work area was not taken alone, and the news of a
      // place may have been read before the window manager's last move.
      if (known && (now.X != w->WindowRect.Left || now.Y != w->WindowRect.Top)) {
        win->Shown = Bounds(now.X, now.Y, cx, cy);
        apply([&] { SetWindowPos(h, nullptr, now.X, now.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); });
        if ((w = WinFind(h)) == nullptr || (win = Find(h)) == nullptr) return;
      }
      // A maximised window given a size short of its monitor's work area (a
      // tool sizing it with no window manager to refuse) is maximised no
      // longer: it takes that place as a normal window.
      if (win->Framed && win->Maximized && !FillsWorkArea(*w, cx, cy)) {
        win->Maximized = false;
        apply([&] { ShowWindow(h, SW_RESTORE); });
        if ((win = Find(h)) == nullptr) return;
        AdoptSdlGeometry(*win);
        if ((w = WinFind(h)) == nullptr || (win = Find(h)) == nullptr) return;
      }
      // A window manager that gives back a normal size its work area cannot
      // hold (the whole area, below its caption) has it made to fit: the
      // first size after it restored the window (the size may come after
      // the news of the restore), never a size it keeps the window at.
      const bool restoredSize = win->FitAfterRestore;
      win->FitAfterRestore = false;
      if (restoredSize && win->Framed && !win->Maximized && FitInWorkArea(*win, *w)) {
        cx = win->Shown.Width();
        cy = win->Shown.Height();
        const TRect shownPart = ShownPart(true, *w, w->WindowRect);
        const int32_t x = win->Shown.Left - shownPart.Left, y = win->Shown.Top - shownPart.Top;
        if (w->WindowRect.Left != x || w->WindowRect.Top != y)
          apply([&] { SetWindowPos(h, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); });
        if ((w = WinFind(h)) == nullptr || (win = Find(h)) == nullptr) return;
      }
      const TRect part = ShownPart(win->Framed, *w, w->WindowRect);
      const int32_t ncx = w->WindowRect.Width() - part.Width(), ncy = w->WindowRect.Height() - part.Height();
      // As a window manager would, never below the window's minimum: without
      // one (or for a window SDL gives no frame) nothing else keeps to it. A
      // maximised framed window is the window manager's to size.
      const MINMAXINFO mmi = WinQueryMinMax(*w);
      if ((w = WinFind(h)) == nullptr || (win = Find(h)) == nullptr) return;
      const bool managed = win->Framed && win->Maximized;
      const int32_t width = managed ? cx + ncx : std::max(cx + ncx, int32_t(mmi.ptMinTrackSize.X));
      const int32_t height = managed ? cy + ncy : std::max(cy + ncy, int32_t(mmi.ptMinTrackSize.Y));
      if (w->WindowRect.Width() != width || w->WindowRect.Height() != height)
        apply([&] { SetWindowPos(h, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE); });
      // The program may have kept another size (WM_WINDOWPOSCHANGING): it wins.
      if ((w = WinFind(h)) != nullptr && (win = Find(h)) != nullptr) SyncGeometry(*win, *w);
      return;
    }
    case SDL_WINDOWEVENT_MINIMIZED:
      if (win->Minimized) return;
      win->Minimized = true;
      apply([&] { ShowWindow(h, SW_MINIMIZE); });
      return;
    case SDL_WINDOWEVENT_MAXIMIZED:
      win->FitAfterRestore = false;
      if (win->Maximized && !win->Minimized && (win->Framed || HeldMaximized(*win))) return;
      if (!win->Minimized && StateOutrun(*win, true)) return;
      // SDL tells of the maximised state a minimised window keeps beneath
      // (it forgot it at the minimise): the window stays minimised, and
      // maximised is what it may return to.
      if (win->Minimized && StillMinimized(*win)) {
        win->Maximized = true;
        return;
      }
      win->Maximized = true;
      if (win->Minimized) {
        // Back from minimised with the news of the state before that of the
        // return: the window system hears the return first, or the window
        // would stay minimised for it, unpainted and deaf to input.
        win->Minimized = false;
        apply([&] { ShowWindow(h, SW_RESTORE); });
        if ((w = WinFind(h)) == nullptr || (win = Find(h)) == nullptr) return;
        win->Maximized = true;
      }
      if (!win->Framed) return TakeMaximize(*win);
      apply([&] { ShowWindow(h, SW_SHOWMAXIMIZED); });
      if ((win = Find(h)) != nullptr) AdoptSdlGeometry(*win);
      return;
    case SDL_WINDOWEVENT_SHOWN:
      if (!win->Visible) ShownFromOutside(*win);
      return;
    case SDL_WINDOWEVENT_RESTORED:
      if (!win->Visible) return ShownFromOutside(*win);
      if (!win->Minimized && !win->Maximized && !HeldMaximized(*win)) return;
      if (!win->Minimized) return LeftMaximized(*win);
      // Back from minimised the window returns to the state it had before
      // (the window system keeps whether that was maximised).
      win->Minimized = false;
      apply([&] { ShowWindow(h, SW_RESTORE); });
      if ((w = WinFind(h)) != nullptr && (win = Find(h)) != nullptr) {
        win->Maximized = (w->Style & WS_MAXIMIZE) != 0;
        AdoptSdlGeometry(*win);
        // The normal size given back may be one the work area cannot hold.
        if ((w = WinFind(h)) != nullptr && (win = Find(h)) != nullptr && win->Framed && !win->Maximized) {
          if (FitInWorkArea(*win, *w))
            AdoptShown(*win);
          else
            win->FitAfterRestore = true;
        }
      }
      return;
    case SDL_WINDOWEVENT_CLOSE:
      // A window that a modal window holds disabled takes no close from its
      // frame (the desktop this program is written for offers none there):
      // the modal window comes forward and nothing else changes.
      if ((w->Style & WS_DISABLED) != 0) {
        if (!BringUpModalOf(*win)) FocusActive();
        return;
      }
      PostMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
      return;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      // Late news of a window the program hid since.
      if (!win->Visible) return FocusActive();
      if (win->Popup || !WinIsActivatable(*w)) {
        if (BringUpModalOf(*win)) return;
        // Without a window manager SDL focuses every window it shows: hand
        // the keyboard back to the window that had it.
        if (FKeyboardWindow && FKeyboardWindow != win->Window) SDL_SetWindowInputFocus(FKeyboardWindow);
        return;
      }
      ComeBackIfShown(*win);
      if ((w = WinFind(h)) == nullptr || (win = Find(h)) == nullptr) return;
      FKeyboardWindow = win->Window;
      // The keyboard found a window of ours again: a later loss of it is the
      // user's going to another program, never taken back.
      FKeyboardHidden = false;
      if (GetActiveWindow() == nullptr) WinInputAppActive(true);
      if (IsWindow(h) && GetActiveWindow() != h) SetActiveWindow(h);
      return;
    case SDL_WINDOWEVENT_FOCUS_LOST: FFocusLost = true; return;
    case SDL_WINDOWEVENT_ENTER:
    case SDL_WINDOWEVENT_LEAVE: FPointerPending = true; return;
    default: return;
  }
}

// The window manager holds the window maximised no longer, unless that is
// news of a restore from minimised that came late. It gives back the place
// it kept, which is the window's own only where it saw the window there
// first (not for one shown maximised from the start): the window returns to
// its own normal place, as the window system keeps it or, for a frame of
// the program's own, as the program does.
void TSdlBackend::LeftMaximized(TWin& win) {
  if (StateOutrun(win, false)) return;
  bool maximized = false, hidden = false;
  if (X11ShownState(win.Window, maximized, hidden) && maximized && !hidden) return;
  win.Maximized = false;
  const HWND h = win.Hwnd;
  if (!win.Framed) return TakeRestore(win);
  win.Applying++;
  ShowWindow(h, SW_RESTORE);
  TWin* again = Find(h);
  if (again == nullptr) return;
  again->Applying--;
  TWndRecord* w = WinFind(h);
  if (w == nullptr) return;
  again->Maximized = (w->Style & WS_MAXIMIZE) != 0;
  if (again->Maximized) return;
  SyncGeometry(*again, *w);
  // A normal size the work area cannot hold is made to fit.
  if ((again = Find(h)) != nullptr && (w = WinFind(h)) != nullptr && FitInWorkArea(*again, *w)) AdoptShown(*again);
  if ((again = Find(h)) == nullptr) return;
  again->FrameChanged = true;
  again->FrameChangedAt = GetTickCount64();
  SDL_GetWindowBordersSize(again->Window, &again->PlacedRound.Top, &again->PlacedRound.Left, &again->PlacedRound.Bottom,
                           &again->PlacedRound.Right);
}

// The window manager maps a window the program holds hidden (a task list
// or a pager that kept it asked for it): the window shows, restored when it
// was minimised, and is painted, as when the program shows it. News of a
// window that X no longer shows (hidden since) changes nothing.
void TSdlBackend::ShownFromOutside(TWin& win) {
  if (!X11Mapped(win.Window)) return;
  win.Minimized = false;
  const HWND h = win.Hwnd;
  ShowWindow(h, IsIconic(h) ? SW_RESTORE : SW_SHOW);
}

// A frame of the program's own keeps its maximised state itself: it takes
// the window manager's maximise as its own button's.
void TSdlBackend::TakeMaximize(TWin& win) {
  const HWND h = win.Hwnd;
  win.Applying++;
  win.TakingMaximize = true;
  PutBackNormalPlace(win);
  if (Find(h) != nullptr) SendMessage(h, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  TWin* again = Find(h);
  if (again == nullptr) return;
  again->TakingMaximize = false;
  again->Applying--;
  // One that took it has placed itself: the window manager's new size comes
  // as news of its own, and SDL may not have heard of it yet (the state can
  // be told first), so the size SDL holds may be the old one, which would
  // end the maximise just taken.
  if (!HeldMaximized(*again)) return AdoptSdlGeometry(*again);
  // SDL may not tell where the window manager put it (a place it took the
  // window to be at already): X does.
  int32_t px = again->Shown.Left, py = again->Shown.Top;
  if (!X11WindowPlace(again->Window, px, py) || (px == again->Shown.Left && py == again->Shown.Top)) return;
  SDL_Event moved;
  SDL_zero(moved);
  moved.type = SDL_WINDOWEVENT;
  moved.window.windowID = again->Id;
  moved.window.event = SDL_WINDOWEVENT_MOVED;
  moved.window.data1 = px;
  moved.window.data2 = py;
  HandleWindowEvent(moved);
}

// And its restore; one the program holds maximised no longer (a maximised
// window rolled up to its caption, which told so) stays as it is.
void TSdlBackend::TakeRestore(TWin& win) {
  if (!HeldMaximized(win)) return;
  const HWND h = win.Hwnd;
  win.TakingRestore = true;
  SendMessage(h, WM_SYSCOMMAND, SC_RESTORE, 0);
  if (TWin* again = Find(h)) again->TakingRestore = false;
}

// News of the window manager's maximise (or restore) of a frame of its own
// that X has outrun: the window manager holds the window the other way by
// now. SDL reads the state as it stands when it handles the next change, so
// a quick change back may never be told: the window waits for what comes
// and follows X's state once SDL has caught up (FollowWindowManager).
bool TSdlBackend::StateOutrun(TWin& win, bool toldMaximized) {
  bool now = false, hidden = false;
  if (win.Framed || !X11ShownState(win.Window, now, hidden) || hidden || now == toldMaximized) return false;
  win.Outrun = true;
  return true;
}

void TSdlBackend::FollowWindowManager(TWin& win) {
  if (!win.Outrun) return;
  bool now = false, hidden = false;
  if (win.Minimized || !X11ShownState(win.Window, now, hidden) || hidden) {
    win.Outrun = false;
    return;
  }
  // SDL has a change to tell yet.
  if (((SDL_GetWindowFlags(win.Window) & SDL_WINDOW_MAXIMIZED) != 0) != now) return;
  win.Outrun = false;
  win.Maximized = now;
  if (HeldMaximized(win) == now) return;
  if (now)
    TakeMaximize(win);
  else
    TakeRestore(win);
}

// Between batches of events: what the window manager tells next comes after
// this place.
void TSdlBackend::KeepNormalPlace(TWin& win, const TWndRecord& w) {
  if (win.Framed || win.Popup || !win.Visible || win.Minimized || HeldMaximized(win) || CoversWorkArea(w, w.WindowRect))
    return;
  win.NormalPlace = w.WindowRect;
}

// A window manager that tells the maximised size before the state has the
// window at that size by now: the form goes back to its normal place first,
// which it keeps to return to, and then maximises itself.
void TSdlBackend::PutBackNormalPlace(TWin& win) {
  const TWndRecord* w = WinFind(win.Hwnd);
  const TRect& p = win.NormalPlace;
  if (w == nullptr || HeldMaximized(win) || !CoversWorkArea(*w, w->WindowRect) || IsRectEmpty(p) || p == w->WindowRect)
    return;
  SetWindowPos(win.Hwnd, nullptr, p.Left, p.Top, p.Width(), p.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

// A place or size from outside for a frame of its own that is a step of a
// change of state whose news follows, or stale: the window manager holds it
// maximised now and the program does not yet (the place is the maximised
// one, not a normal place to keep), or the program holds it maximised and
// the place would end that (maximised again since, or a restore whose news
// follows). The news of the state decides. Without the window manager's
// state to ask, SDL's last news of it stands in.
bool TSdlBackend::KeepsMaximized(const TWin& win, const TRect& r, const TX11Shown* known) const {
  const TWndRecord* w = WinFind(win.Hwnd);
  if (w == nullptr || win.Framed) return false;
  const bool held = HeldMaximized(win);
  TX11Shown now;
  if (known != nullptr)
    now = *known;
  else
    now.StateKnown = X11ShownState(win.Window, now.Maximized, now.Hidden);
  if (now.StateKnown && !now.Hidden) return held ? !CoversWorkArea(*w, r) : now.Maximized;
  return held && (SDL_GetWindowFlags(win.Window) & SDL_WINDOW_MAXIMIZED) != 0 && !CoversWorkArea(*w, r);
}

// A frame of its own moved with a new size over its work area (a window
// manager's maximise told size first): the place is taken with that size,
// never alone, which would make a normal place of the maximised one.
bool TSdlBackend::SizedOverWorkArea(const TWin& win, const TWndRecord& w, const TX11Shown* now) const {
  if (now == nullptr || win.Framed || (now->Width == w.WindowRect.Width() && now->Height == w.WindowRect.Height()))
    return false;
  return CoversWorkArea(w, Bounds(now->X, now->Y, now->Width, now->Height));
}

bool TSdlBackend::CoversWorkArea(const TWndRecord& w, const TRect& r) const {
  MONITORINFO info;
  if (!GetMonitorInfo(MonitorFromWindow(w.Handle, MONITOR_DEFAULTTONEAREST), &info)) return false;
  // A frame of its own maximises itself a pixel short of each side.
  TRect inner = info.rcWork;
  InflateRect(inner, -1, -1);
  return r.Left <= inner.Left && r.Top <= inner.Top && r.Right >= inner.Right && r.Bottom >= inner.Bottom;
}

bool TSdlBackend::HeldMaximized(const TWin& win) const { return !win.Framed && FShownMaximized.count(win.Hwnd) != 0; }

// ================================================================================
// Windows
// ================================================================================

TSdlBackend::TWin* TSdlBackend::Find(HWND hwnd) const {
  auto it = FWins.find(hwnd);
  return it == FWins.end() ? nullptr : it->second.get();
}

TSdlBackend::TWin* TSdlBackend::FindById(uint32_t id) const {
  auto it = FById.find(id);
  return it == FById.end() ? nullptr : Find(it->second);
}

SDL_Window* TSdlBackend::WindowOf(HWND hwnd) const {
  TWin* w = Find(hwnd);
  return w ? w->Window : nullptr;
}

bool TSdlBackend::IsFramed(HWND hwnd) const {
  TWin* w = Find(hwnd);
  return w && w->Framed;
}

void TSdlBackend::CreateWindowFor(TWndRecord& w, const TWinPosChange& change) {
  auto win = std::make_unique<TWin>();
  win->Hwnd = w.Handle;
  win->Framed = WantsNativeFrame(w);
  if (!IsWindow(win->Hwnd)) return;
  const bool noActivate = (w.ExStyle & WS_EX_NOACTIVATE) != 0 || (change.Flags & SWP_NOACTIVATE) != 0;
  win->Popup = !win->Framed && (w.Style & WS_POPUP) != 0 && noActivate;
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (win->Framed) {
    if ((w.Style & WS_THICKFRAME) != 0) flags |= SDL_WINDOW_RESIZABLE;
  } else {
    flags |= SDL_WINDOW_BORDERLESS;
  }
  win->Topmost = (w.ExStyle & WS_EX_TOPMOST) != 0;
  if (win->Topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  // Menus, drop-down lists and hints are override-redirect on X11: the
  // keyboard stays with the form and the window system routes it. SDL takes
  // one window type only.
  if (win->Popup)
    flags |= SDL_WINDOW_SKIP_TASKBAR | (IsHintClass(w) ? SDL_WINDOW_TOOLTIP : SDL_WINDOW_POPUP_MENU);
  else if ((w.ExStyle & WS_EX_TOOLWINDOW) != 0)
    flags |= SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_UTILITY;

  // Minimised, or framed and to be maximised by SyncState: the normal place.
  const TRect wr =
      (w.Style & WS_MINIMIZE) != 0 || (win->Framed && (w.Style & WS_MAXIMIZE) != 0) ? w.NormalRect : w.WindowRect;
  TRect r = ShownPart(win->Framed, w, wr);
  OffsetRect(r, wr.Left, wr.Top);
  const int32_t cw = std::max(r.Width(), 1), ch = std::max(r.Height(), 1);
  win->Title = w.Text;
  win->Shaped = !win->Framed;
  win->Window = SDL_CreateWindow(win->Title.c_str(), r.Left, r.Top, cw, ch, flags);
  if (!win->Window) {
    // The window stays invisible to the user; the program goes on.
    std::fprintf(stderr, "SDL could not make a window for \"%s\": %s\n", w.Text.c_str(), SDL_GetError());
    FFailed.insert(w.Handle);
    return;
  }
  win->Id = SDL_GetWindowID(win->Window);
  win->Shown = Bounds(r.Left, r.Top, cw, ch);
  TWin& ref = *win;
  FById[ref.Id] = w.Handle;
  FWins[w.Handle] = std::move(win);
  if (!ref.Framed && !ref.Popup && (w.Style & WS_THICKFRAME) != 0) {
    // A sizeable frame of the program's own: the window manager may size,
    // tile and maximise it within the form's range (SDL tells it a fixed
    // size otherwise).
    SDL_SetWindowResizable(ref.Window, SDL_TRUE);
    ref.Resizable = true;
  }
  SyncSizeRange(ref, w);
  SyncLooks(ref, w);
  if (!ref.Framed && FShownMaximized.count(ref.Hwnd) != 0) X11SetMaximizedState(ref.Window, true);
  // Shaped before it shows.
  SyncShape(ref, w, true);
}

void TSdlBackend::DestroyWin(HWND hwnd) {
  auto it = FWins.find(hwnd);
  if (it == FWins.end()) return;
  TWin& win = *it->second;
  if (FKeyboardWindow == win.Window) FKeyboardWindow = nullptr;
  if (SDL_GetKeyboardFocus() == win.Window || hwnd == GetActiveWindow()) FKeyboardHidden = true;
  FById.erase(win.Id);
  FDrops.erase(win.Id);
  SDL_DestroyWindow(win.Window);
  FWins.erase(it);
  // The dialogs it held are told the window they now stay above (a window
  // manager would otherwise keep them over a window that no longer exists,
  // and let their real owner cover them).
  SyncOwners(HeldBy(hwnd));
}

void TSdlBackend::TopLevelChanged(HWND hwnd, const TWinPosChange& change) {
  TWndRecord* w = WinFind(hwnd);
  if (!w || !w->IsTopLevel() || w->IsMessageOnly()) return;
  TWin* win = Find(hwnd);
  if (win && win->Applying > 0) return;  // the change came from SDL
  std::vector<HWND> remade;
  if (win && (change.Flags & SWP_FRAMECHANGED) != 0) {
    const bool framed = WantsNativeFrame(*w);
    if (!(w = WinFind(hwnd))) return;
    if (framed != win->Framed) {
      // A skinned frame turned on or off: the window is made again, and the
      // dialogs it held stay above the new one.
      remade = HeldBy(hwnd);
      DestroyWin(hwnd);
      win = nullptr;
    }
  }
  if (!win) {
    if (!change.Visible || FFailed.count(hwnd) != 0) return;
    CreateWindowFor(*w, change);
    win = Find(hwnd);
    if (!win) return;
    if (!remade.empty()) {
      SyncOwners(remade);
      if ((w = WinFind(hwnd)) == nullptr || (win = Find(hwnd)) == nullptr) return;
    }
  }
  if (!change.Visible) {
    if (win->Visible) {
      // SDL learns of a focus change late: the active window has it too.
      if (SDL_GetKeyboardFocus() == win->Window || hwnd == GetActiveWindow()) FKeyboardHidden = true;
      // SDL withdraws only a window it holds shown and X still shows: one
      // the window manager minimised (or is minimising) is withdrawn too, or
      // it would stay in its list for a task list to offer.
      SDL_HideWindow(win->Window);
      X11Withdraw(win->Window);
    }
    win->Visible = false;
    SyncOwners(HeldBy(hwnd));
    return;
  }
  const bool topmost = (w->ExStyle & WS_EX_TOPMOST) != 0;
  if (topmost != win->Topmost) {
    SDL_SetWindowAlwaysOnTop(win->Window, topmost ? SDL_TRUE : SDL_FALSE);
    win->Topmost = topmost;
  }
  // A window manager holds a window to its range as soon as it hears of it:
  // the range takes in the new size before the size is asked for (a
  // rolled-up window is its caption), and holds to the new range after.
  SyncSizeRange(*win, *w, true);
  if ((w = WinFind(hwnd)) == nullptr || (win = Find(hwnd)) == nullptr) return;
  SyncGeometry(*win, *w);
  if ((w = WinFind(hwnd)) == nullptr || (win = Find(hwnd)) == nullptr) return;
  SyncSizeRange(*win, *w);
  if ((w = WinFind(hwnd)) == nullptr || (win = Find(hwnd)) == nullptr) return;
  if (!win->Visible) {
    SyncOwner(*win, *w);
    SDL_ShowWindow(win->Window);
    win->Visible = true;
    win->AllDirty = true;
  }
  SyncState(*win, *w);
}

void TSdlBackend::TopLevelDestroyed(HWND hwnd) {
  DestroyWin(hwnd);
  FFailed.erase(hwnd);
  FShownMaximized.erase(hwnd);
  FMinimizeRefused.erase(hwnd);
}

// A window without the system's frame is maximised by the program, which
// keeps that state itself; the window manager is only told, now or when the
// window is made. A state it took from the window manager (or from a size
// the window manager gave) is never told back: the window manager holds it
// already, and told late, after the next maximise or restore, it would undo
// that one.
void TSdlBackend::ShownMaximized(HWND hwnd, bool maximized) {
  if ((FShownMaximized.count(hwnd) != 0) == maximized) return;
  if (maximized)
    FShownMaximized.insert(hwnd);
  else
    FShownMaximized.erase(hwnd);
  TWin* win = Find(hwnd);
  if (win == nullptr || win->Framed || win->Applying > 0 || win->TakingRestore) return;
  X11SetMaximizedState(win->Window, maximized);
}

void TSdlBackend::SyncState(TWin& win, TWndRecord& w) {
  const bool min = (w.Style & WS_MINIMIZE) != 0;
  const bool max = (w.Style & WS_MAXIMIZE) != 0;
  if (min != win.Minimized) {
    if (min) {
      // With nothing to take the window away it would stay on the screen
      // taking no input: it stays a normal window instead.
      if (X11WithoutWindowManager(win.Window)) {
        FMinimizeRefused.insert(win.Hwnd);
        return;
      }
      SDL_MinimizeWindow(win.Window);
    } else {
      SDL_RestoreWindow(win.Window);
      // SDL's restore gives up the maximised state as well: a window
      // returning to it is maximised again below.
      if (win.Framed) win.Maximized = false;
    }
    win.Minimized = min;
  }
  // The window manager keeps a minimised window's maximised state beneath.
  if (min) return;
  if (win.Framed && max != win.Maximized) {
    if (max) {
      // A window manager maximises it from its normal place and size, which
      // it gives back when the window is no longer maximised; without one
      // the window covers the work area itself.
      const HWND h = win.Hwnd;
      if (!X11WindowManagerRunning(win.Window)) CoverWorkArea(win, w);
      TWin* again = Find(h);
      if (again == nullptr) return;
      SDL_MaximizeWindow(again->Window);
      again->Maximized = max;
      return;
    }
    SDL_RestoreWindow(win.Window);
  }
  win.Maximized = max;
}

void TSdlBackend::SyncGeometry(TWin& win, TWndRecord& w) {
  if ((w.Style & WS_MINIMIZE) != 0 || win.Minimized) return;
  // The window manager sizes a maximised framed window, and one of the
  // program's own frames while it shows that frame maximised for the
  // program (a new size asked of it then would end its maximised state).
  if (win.Framed && win.Maximized && (w.Style & WS_MAXIMIZE) != 0) return;
  const bool shownMaximized = !win.Framed && (SDL_GetWindowFlags(win.Window) & SDL_WINDOW_MAXIMIZED) != 0;
  if (shownMaximized && (win.TakingMaximize || HeldMaximized(win))) return;
  // One about to be maximised (SyncState) shows its normal place first: the
  // place a window manager gives back when it is no longer maximised.
  const TRect& wr = win.Framed && (w.Style & WS_MAXIMIZE) != 0 ? w.NormalRect : w.WindowRect;
  TRect t = ShownPart(win.Framed, w, wr);
  OffsetRect(t, wr.Left, wr.Top);
  const int32_t cw = std::max(t.Width(), 1), ch = std::max(t.Height(), 1);
  const bool sized = cw != win.Shown.Width() || ch != win.Shown.Height();
  // The window manager keeps a maximised window's size until it is no
  // longer maximised. A frame of its own taking the window manager's news
  // asks for no change of state: the window manager may have maximised it
  // again since, and the news of that follows.
  const bool takingNews = !win.Framed && (win.Applying > 0 || win.TakingRestore);
  if (sized && shownMaximized && !takingNews) SDL_RestoreWindow(win.Window);
  if (sized) {
    SDL_SetWindowSize(win.Window, cw, ch);
    Expect(win.PendingSize, cw, ch);
    win.AllDirty = true;
  }
  // Leaving the window manager's maximise, it is given back the place the
  // window manager kept: the window asks for its own.
  if (t.Left != win.Shown.Left || t.Top != win.Shown.Top || (sized && shownMaximized)) {
    SDL_SetWindowPosition(win.Window, t.Left, t.Top);
    Expect(win.PendingPos, t.Left, t.Top);
  }
  win.Shown = Bounds(t.Left, t.Top, cw, ch);
}

// A window manager puts its frame where a new window asked to be, so the
// window itself lands inside, one frame lower: once SDL knows the frame the
// window goes where it asked (else each start of the program would find its
// window a caption lower). True when it was placed again.
bool TSdlBackend::PlacedInsideFrame(TWin& win, int32_t x, int32_t y) {
  if (!win.Framed || win.FrameKnown || win.Maximized) return false;
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(win.Window, &top, &left, &bottom, &right) != 0 || (top == 0 && left == 0)) return false;
  win.FrameKnown = true;
  if (x == win.Shown.Left && y == win.Shown.Top) return false;
  SDL_SetWindowPosition(win.Window, win.Shown.Left, win.Shown.Top);
  Expect(win.PendingPos, win.Shown.Left, win.Shown.Top);
  return true;
}

// No longer maximised, the window manager draws a wider frame, which SDL
// may learn only after the window was placed round the one it drew while
// maximised: landing a frame away from its place, the window waits for SDL
// to learn the frame and is then put there once more.
bool TSdlBackend::PlacedRoundNewFrame(TWin& win, int32_t x, int32_t y) {
  if (!win.FrameChanged) return false;
  TFrameBorders now;
  SDL_GetWindowBordersSize(win.Window, &now.Top, &now.Left, &now.Bottom, &now.Right);
  const int32_t frame =
      std::max(now.Left + now.Top + now.Right + now.Bottom,
               win.PlacedRound.Left + win.PlacedRound.Top + win.PlacedRound.Right + win.PlacedRound.Bottom);
  if (GetTickCount64() - win.FrameChangedAt > kPendingLifeMs || std::abs(x - win.Shown.Left) > frame ||
      std::abs(y - win.Shown.Top) > frame) {
    win.FrameChanged = false;
    return false;
  }
  const TFrameBorders& then = win.PlacedRound;
  if (now.Left == then.Left && now.Top == then.Top && now.Right == then.Right && now.Bottom == then.Bottom) return true;
  win.FrameChanged = false;
  SDL_SetWindowPosition(win.Window, win.Shown.Left, win.Shown.Top);
  Expect(win.PendingPos, win.Shown.Left, win.Shown.Top);
  return true;
}

bool TSdlBackend::FitInWorkArea(TWin& win, TWndRecord& w) {
  // A window the window manager holds maximised is its to size.
  if ((SDL_GetWindowFlags(win.Window) & SDL_WINDOW_MAXIMIZED) != 0) return false;
  MONITORINFO info;
  if (!GetMonitorInfo(MonitorFromWindow(w.Handle, MONITOR_DEFAULTTONEAREST), &info)) return false;
  TFrameBorders frame;
  if (SDL_GetWindowBordersSize(win.Window, &frame.Top, &frame.Left, &frame.Bottom, &frame.Right) != 0)
    frame = TFrameBorders{};
  const TRect fit = FitFramedInWorkArea(win.Shown, frame, info.rcWork);
  if (fit == win.Shown) return false;
  SDL_SetWindowSize(win.Window, fit.Width(), fit.Height());
  Expect(win.PendingSize, fit.Width(), fit.Height());
  if (fit.Left != win.Shown.Left || fit.Top != win.Shown.Top) {
    SDL_SetWindowPosition(win.Window, fit.Left, fit.Top);
    Expect(win.PendingPos, fit.Left, fit.Top);
  }
  win.Shown = fit;
  win.AllDirty = true;
  return true;
}

bool TSdlBackend::FillsWorkArea(TWndRecord& w, int32_t cx, int32_t cy) {
  MONITORINFO info;
  if (!GetMonitorInfo(MonitorFromWindow(w.Handle, MONITOR_DEFAULTTONEAREST), &info)) return true;
  const TRect part = ShownPart(true, w, w.WindowRect);
  return cx + w.WindowRect.Width() - part.Width() >= info.rcWork.Width() &&
         cy + w.WindowRect.Height() - part.Height() >= info.rcWork.Height();
}

void TSdlBackend::AdoptSdlGeometry(TWin& win) {
  if (!WinFind(win.Hwnd) || win.Minimized) return;
  int x = 0, y = 0, cx = 0, cy = 0;
  SDL_GetWindowPosition(win.Window, &x, &y);
  SDL_GetWindowSize(win.Window, &cx, &cy);
  win.Shown = Bounds(x, y, cx, cy);
  AdoptShown(win);
}

void TSdlBackend::AdoptShown(TWin& win) {
  TWndRecord* w = WinFind(win.Hwnd);
  if (!w || win.Minimized) return;
  const int32_t x = win.Shown.Left, y = win.Shown.Top, cx = win.Shown.Width(), cy = win.Shown.Height();
  win.AllDirty = true;
  const TRect part = ShownPart(win.Framed, *w, w->WindowRect);
  const TRect target{x - part.Left, y - part.Top, x - part.Left + cx + w->WindowRect.Width() - part.Width(),
                     y - part.Top + cy + w->WindowRect.Height() - part.Height()};
  if (target == w->WindowRect) return;
  const HWND h = win.Hwnd;
  win.Applying++;
  SetWindowPos(h, nullptr, target.Left, target.Top, target.Width(), target.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  if (TWin* again = Find(h)) again->Applying--;
}

// The form's minimum for a window in the system's frame, less the frame
// (SDL sizes the client area); told again only when it changes. Widening,
// the minimum told goes no higher than it was.
void TSdlBackend::SyncMinSize(TWin& win, TWndRecord& w, bool Widen) {
  const MINMAXINFO mmi = WinQueryMinMax(w);
  TWndRecord* again = WinFind(win.Hwnd);
  if (!again) return;
  const TRect part = ShownPart(true, *again, again->WindowRect);
  const int32_t ncx = again->WindowRect.Width() - part.Width();
  const int32_t ncy = again->WindowRect.Height() - part.Height();
  int32_t minW = std::max(mmi.ptMinTrackSize.X - ncx, 1), minH = std::max(mmi.ptMinTrackSize.Y - ncy, 1);
  TWin* held = Find(win.Hwnd);
  if (held == nullptr) return;
  if (Widen) {
    if (held->RangeMinW == 0) return;
    minW = std::min(minW, held->RangeMinW);
    minH = std::min(minH, held->RangeMinH);
  }
  if (minW == held->RangeMinW && minH == held->RangeMinH) return;
  held->RangeMinW = minW;
  held->RangeMinH = minH;
  SDL_SetWindowMinimumSize(held->Window, minW, minH);
}

// The form's minimum, and its maximum only where it has one short of the
// work area (the skinned frame answers the work area when it has none). A
// window in the system's frame is told its minimum only. Widening, the
// range told only grows: it holds the one told before and the new one.
void TSdlBackend::SyncSizeRange(TWin& win, TWndRecord& w, bool Widen) {
  if (win.Minimized || (w.Style & WS_MINIMIZE) != 0) return;
  if (win.Framed) return SyncMinSize(win, w, Widen);
  if (!win.Resizable) return;
  const HWND h = win.Hwnd;
  const MINMAXINFO mmi = WinQueryMinMax(w);
  TWin* again = Find(h);
  MONITORINFO info;
  if (again == nullptr || !GetMonitorInfo(MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST), &info)) return;
  int32_t minW = std::max(mmi.ptMinTrackSize.X, 1), minH = std::max(mmi.ptMinTrackSize.Y, 1);
  const bool limited = mmi.ptMaxTrackSize.X < info.rcWork.Width() || mmi.ptMaxTrackSize.Y < info.rcWork.Height();
  int32_t maxW = limited ? std::max(mmi.ptMaxTrackSize.X, minW) : 0;
  int32_t maxH = limited ? std::max(mmi.ptMaxTrackSize.Y, minH) : 0;
  if (Widen) {
    if (again->RangeMinW == 0) return;
    minW = std::min(minW, again->RangeMinW);
    minH = std::min(minH, again->RangeMinH);
    // No maximum (0) is the widest.
    const bool none = maxW == 0 || again->RangeMaxW == 0;
    maxW = none ? 0 : std::max(maxW, again->RangeMaxW);
    maxH = none ? 0 : std::max(maxH, again->RangeMaxH);
  }
  if (minW == again->RangeMinW && minH == again->RangeMinH && maxW == again->RangeMaxW && maxH == again->RangeMaxH)
    return;
  again->RangeMinW = minW;
  again->RangeMinH = minH;
  again->RangeMaxW = maxW;
  again->RangeMaxH = maxH;
  X11SetSizeRange(again->Window, minW, minH, maxW, maxH);
}

// The window a top-level window is a dialog of: its owner, or for an
// unowned one shown while the program holds other windows disabled (a
// modal window) the topmost of those. It needs a window on the screen.
HWND TSdlBackend::WmOwnerOf(const TWin& win, TWndRecord& w) const {
  if (win.Popup) return nullptr;
  TWndRecord* owner = w.Owner != nullptr ? WinRootOf(w.Owner) : nullptr;
  if (owner == nullptr && (w.Style & WS_DISABLED) == 0)
    for (TWndRecord* t : WinDesktop().Children) {
      if (t == &w || (t->Style & WS_DISABLED) == 0 || !t->VisibleTree()) continue;
      const TWin* held = Find(t->Handle);
      if (held != nullptr && held->Visible && !held->Popup && held->WmOwner != w.Handle) {
        owner = t;
        break;
      }
    }
  const TWin* o = owner != nullptr ? Find(owner->Handle) : nullptr;
  return o != nullptr && o != &win && !o->Popup ? owner->Handle : nullptr;
}

// The owner's X window counts too: a window made again (its frame changed)
// is another X window for the same handle.
void TSdlBackend::SyncOwner(TWin& win, TWndRecord& w) {
  const HWND owner = WmOwnerOf(win, w);
  SDL_Window* ownerWindow = WindowOf(owner);
  if (owner == win.WmOwner && ownerWindow == win.WmOwnerWindow) return;
  win.WmOwner = owner;
  win.WmOwnerWindow = ownerWindow;
  X11SetWindowOwner(win.Window, ownerWindow, (w.ExStyle & WS_EX_TOOLWINDOW) != 0);
}

std::vector<HWND> TSdlBackend::HeldBy(HWND owner) const {
  std::vector<HWND> held;
  for (auto& [h, win] : FWins)
    if (h != owner && win->WmOwner == owner && win->Visible) held.push_back(h);
  return held;
}

void TSdlBackend::SyncOwners(const std::vector<HWND>& Windows) {
  for (HWND h : Windows) {
    TWin* win = Find(h);
    TWndRecord* w = WinFind(h);
    if (win != nullptr && w != nullptr && win->Visible) SyncOwner(*win, *w);
  }
}

bool TSdlBackend::BringUpModalOf(const TWin& win) {
  const TWndRecord* w = WinFind(win.Hwnd);
  if (w == nullptr || win.Popup || (w->Style & WS_DISABLED) == 0) return false;
  // Down the chain of dialogs (a message box over a dialog over the main
  // window) to the first one that is enabled.
  HWND held = win.Hwnd;
  for (size_t depth = 0; depth < FWins.size(); ++depth) {
    const TWin* above = nullptr;
    for (TWndRecord* t : WinDesktop().Children) {
      const TWin* c = Find(t->Handle);
      if (c != nullptr && c->Visible && !c->Popup && c->WmOwner == held) {
        above = c;
        break;
      }
    }
    const TWndRecord* a = above != nullptr ? WinFind(above->Hwnd) : nullptr;
    if (a == nullptr) return false;
    held = above->Hwnd;
    if (!WinIsActivatable(*a)) continue;
    // The user went to the program's window: the program is active again.
    SwitchToThisWindow(held, false);
    if (TWin* modal = Find(held)) RaiseWithKeyboard(*modal);
    return true;
  }
  return false;
}

// The keyboard came to a window X shows that the program still holds
// minimised (the news of its return came in an order the handlers do not
// follow): it returns as from a restore, so that it paints and takes input. Without a window manager a
// refused minimise stays the program's until it takes it back.
void TSdlBackend::ComeBackIfShown(TWin& win) {
  const TWndRecord* w = WinFind(win.Hwnd);
  if (w == nullptr || !win.Visible || (!win.Minimized && (w->Style & WS_MINIMIZE) == 0) ||
      FMinimizeRefused.count(win.Hwnd) != 0 || X11WithoutWindowManager(win.Window) || !X11Mapped(win.Window))
    return;
  bool maximized = false, hidden = true;
  if (!X11ShownState(win.Window, maximized, hidden) || hidden) return;
  win.Minimized = true;
  SDL_Event restored;
  SDL_zero(restored);
  restored.type = SDL_WINDOWEVENT;
  restored.window.windowID = win.Id;
  restored.window.event = SDL_WINDOWEVENT_RESTORED;
  HandleWindowEvent(restored);
}

bool TSdlBackend::StillMinimized(const TWin& win) const {
  bool maximized = false, hidden = false;
  if (X11ShownState(win.Window, maximized, hidden)) return hidden;
  return (SDL_GetWindowFlags(win.Window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0;
}

// Once the minimise has run its course, the window system hears that the
// window shows as it was (maximised again when it was).
void TSdlBackend::TakeBackRefusedMinimizes() {
  std::set<HWND> refused;
  refused.swap(FMinimizeRefused);
  for (HWND h : refused)
    if (Find(h) != nullptr && IsIconic(h) && IsWindowVisible(h)) ShowWindow(h, SW_RESTORE);
}

bool TSdlBackend::MinimizeRefused(const TWin& win) const {
  const Uint32 flags = SDL_GetWindowFlags(win.Window);
  return win.Minimized && win.Visible && (flags & SDL_WINDOW_SHOWN) != 0 && (flags & SDL_WINDOW_MINIMIZED) == 0;
}

// Without a window manager nothing else would place it: a framed window
// shows its client part only, and would start below the caption it lacks.
void TSdlBackend::CoverWorkArea(TWin& win, TWndRecord& w) {
  MONITORINFO info;
  if (!GetMonitorInfo(MonitorFromWindow(w.Handle, MONITOR_DEFAULTTONEAREST), &info)) return;
  const TRect& a = info.rcWork;
  if (win.Shown == a) return;
  SDL_SetWindowSize(win.Window, a.Width(), a.Height());
  SDL_SetWindowPosition(win.Window, a.Left, a.Top);
  Expect(win.PendingSize, a.Width(), a.Height());
  Expect(win.PendingPos, a.Left, a.Top);
  AdoptSdlGeometry(win);
}

void TSdlBackend::SyncLooks(TWin& win, TWndRecord& w) {
  if (w.Text != win.Title) {
    win.Title = w.Text;
    SDL_SetWindowTitle(win.Window, win.Title.c_str());
  }
  HICON icon = IconOf(w);
  if (!icon) icon = FApplicationIcon;
  if (icon != win.Icon) {
    win.Icon = icon;
    TSdlImage img;
    if (icon && SdlIconImage(icon, img)) {
      if (SDL_Surface* s = SurfaceOfImage(img)) {
        SDL_SetWindowIcon(win.Window, s);
        SDL_FreeSurface(s);
      }
    }
  }
}

void TSdlBackend::SyncShape(TWin& win, TWndRecord& w, bool pixelsChanged) {
  if (win.Framed) return;
  // Opacity needs a compositor; without one SDL fails and the window stays opaque.
  const bool layered = (w.ExStyle & WS_EX_LAYERED) != 0;
  const uint8_t alpha = layered && (w.LayeredFlags & LWA_ALPHA) != 0 ? w.LayeredAlpha : 255;
  if (alpha != win.Alpha) {
    SDL_SetWindowOpacity(win.Window, float(alpha) / 255.0f);
    win.Alpha = alpha;
  }
  if (!win.Shaped) return;
  int sw = 0, sh = 0;
  SDL_GetWindowSize(win.Window, &sw, &sh);
  const bool keyOn = layered && (w.LayeredFlags & LWA_COLORKEY) != 0;
  const bool hasRgn = w.WindowRgn != nullptr;
  const bool changed = !win.ShapeSet || sw != win.ShapeW || sh != win.ShapeH || hasRgn != win.ShapeHasRgn ||
                       (hasRgn && !(*w.WindowRgn == win.ShapeRgn)) || keyOn != win.ShapeKeyOn ||
                       (keyOn && (w.LayeredKey != win.ShapeKey || pixelsChanged));
  if (!changed) return;
  std::vector<uint32_t> mask;
  if (keyOn) {
    std::shared_ptr<TSurfaceImage> image = WinSurfaceOf(w);
    const TGdiRaster r = image ? GdiBitmapRaster(image->Bitmap) : TGdiRaster();
    const TSdlSource src{r.Bits, r.Width, r.Height, r.Stride, r.TopDown};
    mask = SdlShapeMask(sw, sh, w.WindowRgn.get(), &src, true, w.LayeredKey);
  } else {
    mask = SdlShapeMask(sw, sh, w.WindowRgn.get(), nullptr, false, 0);
  }
  // Without X's shapes (another video driver) the window stays whole.
  if (!X11SetShape(win.Window, mask, sw, sh)) {
    win.Shaped = false;
    return;
  }
  win.ShapeSet = true;
  win.ShapeW = sw;
  win.ShapeH = sh;
  win.ShapeHasRgn = hasRgn;
  win.ShapeRgn = hasRgn ? *w.WindowRgn : TRegion();
  win.ShapeKeyOn = keyOn;
  win.ShapeKey = w.LayeredKey;
}

// ================================================================================
// Presentation
// ================================================================================

void TSdlBackend::Present(HWND hwnd, const TRect& dirty) {
  TWin* win = Find(hwnd);
  if (!win || win->AllDirty) return;
  win->Dirty.push_back(dirty);
  if (win->Dirty.size() > 4 * kRectLimit) {
    win->Dirty.clear();
    win->AllDirty = true;
  }
}

void TSdlBackend::PresentWin(TWin& win, TWndRecord& w) {
  if (!win.AllDirty && win.Dirty.empty()) return;
  // What is not shown yet is kept for when it shows: the news that X lost
  // the pixels may come before the news that the window is back.
  if (!win.Visible || win.Minimized || (w.Style & WS_MINIMIZE) != 0) return;
  std::vector<TRect> dirty;
  dirty.swap(win.Dirty);
  const bool all = win.AllDirty;
  win.AllDirty = false;
  SDL_Surface* s = SDL_GetWindowSurface(win.Window);
  if (!s) return;
  std::shared_ptr<TSurfaceImage> image = WinSurfaceOf(w);
  if (!image) return;
  const TGdiRaster r = GdiBitmapRaster(image->Bitmap);
  const TSdlSource src{r.Bits, r.Width, r.Height, r.Stride, r.TopDown};
  // Surface coordinates of the SDL window's top-left pixel.
  const TRect part = ShownPart(win.Framed, w, w.WindowRect);
  const TPoint off{part.Left, part.Top};
  const TRect area{0, 0, s->w, s->h};
  std::vector<SDL_Rect> rects;
  TRect box;
  auto add = [&](TRect d) {
    OffsetRect(d, -off.X, -off.Y);
    TRect c;
    if (!IntersectRect(c, d, area)) return;
    rects.push_back(SDL_Rect{c.Left, c.Top, c.Width(), c.Height()});
    UnionRect(box, box, c);
  };
  if (all)
    add(Bounds(off.X, off.Y, s->w, s->h));
  else
    for (const TRect& d : dirty) add(d);
  if (rects.empty()) return;
  if (rects.size() > kRectLimit) rects.assign(1, SDL_Rect{box.Left, box.Top, box.Width(), box.Height()});

  const bool lock = SDL_MUSTLOCK(s);
  if (lock && SDL_LockSurface(s) != 0) return;
  const TSdlTarget t{static_cast<uint8_t*>(s->pixels),
                     s->w,
                     s->h,
                     s->pitch,
                     s->format->BytesPerPixel,
                     s->format->Rmask,
                     s->format->Gmask,
                     s->format->Bmask,
                     s->format->Amask};
  bool direct = true;
  for (const SDL_Rect& q : rects)
    if (!SdlCopyPixels(src, q.x + off.X, q.y + off.Y, t, q.x, q.y, q.w, q.h)) direct = false;
  if (lock) SDL_UnlockSurface(s);
  if (!direct) {
    // A frame buffer format of its own (a palette, deep colour): through a
    // 32-bit surface and SDL's blit.
    for (const SDL_Rect& q : rects) {
      SDL_Surface* tmp = SDL_CreateRGBSurfaceWithFormat(0, q.w, q.h, 32, SDL_PIXELFORMAT_XRGB8888);
      if (!tmp) continue;
      const TSdlTarget tt{
          static_cast<uint8_t*>(tmp->pixels), tmp->w, tmp->h, tmp->pitch, 4, 0x00FF0000, 0x0000FF00, 0x000000FF, 0};
      SdlCopyPixels(src, q.x + off.X, q.y + off.Y, tt, 0, 0, q.w, q.h);
      SDL_Rect dst = q;
      SDL_BlitSurface(tmp, nullptr, s, &dst);
      SDL_FreeSurface(tmp);
    }
  }
  SDL_UpdateWindowSurfaceRects(win.Window, rects.data(), int(rects.size()));
}

// Raising alone moves no keyboard without a window manager (and SDL's own
// windows revert the focus to none when they go): the window the program
// activated asks for it too.
void TSdlBackend::RaiseWithKeyboard(TWin& win) {
  SDL_RaiseWindow(win.Window);
  SDL_SetWindowInputFocus(win.Window);
}

void TSdlBackend::FocusActive() {
  TWin* a = Find(GetActiveWindow());
  if (a && a->Visible && !a->Popup) RaiseWithKeyboard(*a);
}

void TSdlBackend::Flush() {
  if (!FAlive) return;
  TakeBackRefusedMinimizes();
  // Outside our windows SDL reports no motion: the pointer is followed
  // there as a move, so GetCursorPos stays current and the window it left
  // hears of it. A move onto one of our windows whose event SDL has not yet
  // handled goes the same way rather than being taken as already seen.
  if (SDL_GetMouseFocus() == nullptr && GetCapture() == nullptr) {
    const TPoint p = Pointer();
    if (!SamePoint(p, WinCursorPosition())) WinInputMouseMove(p);
  }
  // The window system activated a window: bring it up, keeping the
  // popups that stand above it there.
  const HWND active = GetActiveWindow();
  if (active != FLastActive) {
    FLastActive = active;
    TWin* a = Find(active);
    if (a && a->Visible && !a->Popup && SDL_GetKeyboardFocus() != a->Window) {
      RaiseWithKeyboard(*a);
      std::vector<TWin*> above;
      for (TWndRecord* t : WinDesktop().Children) {
        if (t->Handle == active) break;
        TWin* p = Find(t->Handle);
        if (p && p->Visible && p->Popup) above.push_back(p);
      }
      for (auto it = above.rbegin(); it != above.rend(); ++it) SDL_RaiseWindow((*it)->Window);
    }
  }
  // SetParent tells the backend nothing: a window that stopped being a
  // top-level one loses its SDL window, a shown one that became one gets it.
  std::vector<HWND> handles;
  handles.reserve(FWins.size());
  for (auto& [h, win] : FWins) handles.push_back(h);
  for (HWND h : handles) {
    TWndRecord* w = WinFind(h);
    if (!w || !w->IsTopLevel()) DestroyWin(h);
  }
  std::vector<HWND> adopted;
  for (TWndRecord* t : WinDesktop().Children)
    if (t->Alive() && (t->Style & WS_VISIBLE) != 0 && !Find(t->Handle) && !FFailed.count(t->Handle))
      adopted.push_back(t->Handle);
  for (HWND h : adopted) {
    TWinPosChange change;
    change.Visible = change.WasVisible = true;
    change.Flags = SWP_NOACTIVATE;
    TopLevelChanged(h, change);
  }
  handles.clear();
  for (auto& [h, win] : FWins) handles.push_back(h);
  for (HWND h : handles) {
    TWin* win = Find(h);
    TWndRecord* w = WinFind(h);
    if (!win || !w) continue;
    SyncLooks(*win, *w);
    // The form's minimum follows its contents (and the skin) without a
    // change of size.
    SyncSizeRange(*win, *w);
    if ((win = Find(h)) == nullptr || (w = WinFind(h)) == nullptr) continue;
    FollowWindowManager(*win);
    if ((win = Find(h)) == nullptr || (w = WinFind(h)) == nullptr) continue;
    KeepNormalPlace(*win, *w);
    SyncShape(*win, *w, win->AllDirty || !win->Dirty.empty());
    PresentWin(*win, *w);
  }
}

// ================================================================================
// Pointer, cursor, capture
// ================================================================================

void TSdlBackend::CursorChanged(HCURSOR cursor, bool visible) {
  SDL_ShowCursor(visible && cursor ? SDL_ENABLE : SDL_DISABLE);
  if (FCursorSet && cursor == FCursor) return;
  FCursorSet = true;
  FCursor = cursor;
  if (!cursor) return;
  for (const TSystemCursor& sc : kSystemCursors) {
    if (WinSystemCursor(sc.Id) != cursor) continue;
    SDL_Cursor*& c = FSystemCursors[sc.Id];
    if (!c) c = SDL_CreateSystemCursor(sc.Sdl);
    if (c) SDL_SetCursor(c);
    return;
  }
  TSdlImage img;
  if (!SdlIconImage(cursor, img)) return;
  SDL_Surface* s = SurfaceOfImage(img);
  if (!s) return;
  SDL_Cursor* c = SDL_CreateColorCursor(s, img.HotX, img.HotY);
  SDL_FreeSurface(s);
  if (!c) return;
  SDL_SetCursor(c);
  if (FImageCursor) SDL_FreeCursor(FImageCursor);
  FImageCursor = c;
}

void TSdlBackend::CaptureChanged(HWND hwnd) {
  // Drags, the move/size loop and drop-down tracking follow the pointer
  // outside our windows. Fails quietly when no window has the keyboard.
  SDL_CaptureMouse(hwnd ? SDL_TRUE : SDL_FALSE);
  FCaptured = hwnd != nullptr;
}

void TSdlBackend::PointerMoved(TPoint screen) { SDL_WarpMouseGlobal(screen.X, screen.Y); }

// ================================================================================
// Message boxes
// ================================================================================

int32_t TSdlBackend::MessageBox(HWND owner, const String& text, const String& caption, uint32_t flags) {
  if (!owner) owner = GetActiveWindow();
  SDL_Window* parent = nullptr;
  if (TWndRecord* w = WinFind(owner))
    if (TWndRecord* root = WinRootOf(w)) parent = WindowOf(root->Handle);
  struct TButton {
    int32_t Id;
    const char* Text;
  };
  std::vector<TButton> list;
  int32_t escape = kIdCancel;
  switch (flags & kMbTypeMask) {
    case kMbOkCancel: list = {{kIdOk, "OK"}, {kIdCancel, "Cancel"}}; break;
    case kMbAbortRetryIgnore:
      list = {{kIdAbort, "Abort"}, {kIdRetry, "Retry"}, {kIdIgnore, "Ignore"}};
      escape = 0;
      break;
    case kMbYesNoCancel: list = {{kIdYes, "Yes"}, {kIdNo, "No"}, {kIdCancel, "Cancel"}}; break;
    case kMbYesNo:
      list = {{kIdYes, "Yes"}, {kIdNo, "No"}};
      escape = 0;
      break;
    case kMbRetryCancel: list = {{kIdRetry, "Retry"}, {kIdCancel, "Cancel"}}; break;
    default:
      list = {{kIdOk, "OK"}};
      escape = kIdOk;
      break;
  }
  const size_t def = std::min<size_t>((flags >> 8) & 0x0F, list.size() - 1);
  std::vector<SDL_MessageBoxButtonData> buttons;
  for (size_t i = 0; i < list.size(); ++i) {
    SDL_MessageBoxButtonData b;
    SDL_zero(b);
    b.buttonid = list[i].Id;
    b.text = list[i].Text;
    if (i == def) b.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (list[i].Id == escape) b.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    buttons.push_back(b);
  }
  Uint32 kind = SDL_MESSAGEBOX_INFORMATION;
  switch (flags & 0xF0) {
    case MB_ICONHAND: kind = SDL_MESSAGEBOX_ERROR; break;
    case MB_ICONEXCLAMATION: kind = SDL_MESSAGEBOX_WARNING; break;
    default: break;
  }
  SDL_MessageBoxData data;
  SDL_zero(data);
  data.flags = kind | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
  data.window = parent;
  data.title = caption.c_str();
  data.message = text.c_str();
  data.numbuttons = int(buttons.size());
  data.buttons = buttons.data();
  int pressed = -1;
  if (SDL_ShowMessageBox(&data, &pressed) != 0) return 0;
  if (pressed < 0) return (flags & kMbTypeMask) == kMbYesNo ? kIdNo : escape ? escape : kIdCancel;
  return pressed;
}
