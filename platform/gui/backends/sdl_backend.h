// The SDL2 backend: the window system's top-level windows as real windows on
// the desktop, real input, the desktop's text clipboard and file drops.
//
// The window system keeps all routing (hit testing, capture, focus, double
// clicks, timers); this backend turns SDL's events into raw input in screen
// coordinates and presents the retained surfaces of the top-level windows.
// A window whose style holds the whole caption and whose WM_NCCALCSIZE goes
// to the default procedure is framed by the window manager, and its SDL
// window shows what lies inside the frame and the caption (a menu bar and the
// client area); every other top-level window is borderless and shows its
// whole window rectangle, non-client area included (a skinned frame).
//
// Every SDL call is made on the main thread. On X11 the backend waits for
// SDL's connection itself and other threads end the wait without SDL
// (sdl_x11.h); on other video drivers Wake pushes an SDL event.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/gui/backend.h"

struct SDL_Window;
struct SDL_Cursor;
class TSdlX11Wait;
class TSdlX11Dnd;
class TX11ClipboardReader;
struct TX11Shown;
union SDL_Event;
struct SDL_MouseWheelEvent;

class TSdlBackend : public TWinBackend {
 public:
  // Starts SDL's video on the main thread; nullptr, with SDL's reason in
  // error, when there is no display to open. Install the result with
  // WinSetBackend.
  static std::unique_ptr<TSdlBackend> Create(String& error);
  // Destroys the SDL windows, uninstalls itself and quits SDL.
  ~TSdlBackend() override;
  TSdlBackend(const TSdlBackend&) = delete;
  TSdlBackend& operator=(const TSdlBackend&) = delete;

  // The session asked the program to end (SDL_QUIT: a signal, logging
  // out). Unassigned, WM_QUIT is posted.
  std::function<void()> OnQuit;

  // A message box through SDL_ShowMessageBox over the owner's window (0: the
  // active one): MB_* buttons, default button and icon in flags; answers the
  // ID* of the button pressed, IDCANCEL (IDNO for MB_YESNO) when closed, 0
  // when SDL could not show it.
  int32_t MessageBox(HWND owner, const String& text, const String& caption, uint32_t flags);

  // The icon of windows that have none of their own (nor their class or
  // owner): the application's. The caller keeps it alive.
  void SetApplicationIcon(HICON icon) { FApplicationIcon = icon; }

  // The SDL window of a top-level window; nullptr while it has none (never
  // shown yet, or not top-level).
  SDL_Window* WindowOf(HWND hwnd) const;
  // Whether the window manager frames the window (see above).
  bool IsFramed(HWND hwnd) const;
  // Handles what SDL has queued and presents changed pixels, without waiting.
  void PumpEvents();

  // ---- TWinBackend ----
  std::vector<TMonitorDesc> Monitors() override { return FMonitors; }
  void Wait(const char* loop, bool hasTimer, uint64_t nextDue) override;
  void Wake() override;
  void Poll() override { PumpEvents(); }
  bool CharsFromKeys() const override { return false; }
  void TopLevelChanged(HWND hwnd, const TWinPosChange& change) override;
  void TopLevelDestroyed(HWND hwnd) override;
  void ShownMaximized(HWND hwnd, bool maximized) override;
  void Present(HWND hwnd, const TRect& dirty) override;
  void CursorChanged(HCURSOR cursor, bool visible) override;
  void CaptureChanged(HWND hwnd) override;
  void PointerMoved(TPoint screen) override;

 private:
  struct TWin;

  TSdlBackend();
  bool Start(String& error);

  // Windows.
  TWin* Find(HWND hwnd) const;
  TWin* FindById(uint32_t id) const;
  void CreateWindowFor(TWndRecord& w, const TWinPosChange& change);
  void DestroyWin(HWND hwnd);
  void SyncState(TWin& win, TWndRecord& w);
  void SyncGeometry(TWin& win, TWndRecord& w);
  // Widen: the range told only grows, to hold the old one and the new.
  void SyncMinSize(TWin& win, TWndRecord& w, bool Widen = false);
  void SyncSizeRange(TWin& win, TWndRecord& w, bool Widen = false);
  void SyncOwner(TWin& win, TWndRecord& w);
  HWND WmOwnerOf(const TWin& win, TWndRecord& w) const;
  // The shown windows whose window-manager owner is Owner.
  std::vector<HWND> HeldBy(HWND owner) const;
  // Each of the windows that is still shown is told its live owner again.
  void SyncOwners(const std::vector<HWND>& Windows);
  // A window the program holds disabled behind a modal one: the modal
  // window comes to the front with the keyboard; false when none holds it.
  bool BringUpModalOf(const TWin& win);
  // The window was asked to minimise but shows still as a normal window
  // (no window manager took the request).
  bool MinimizeRefused(const TWin& win) const;
  // The windows asked to minimise with nothing to take them away are
  // restored, unless the program hid them meanwhile (behind a tray icon).
  void TakeBackRefusedMinimizes();
  // A minimised window is hidden still, as the window manager (or SDL
  // without one) sees it now.
  bool StillMinimized(const TWin& win) const;
  void ComeBackIfShown(TWin& win);
  // A maximised framed window covers its monitor's work area before the
  // window manager (if any) maximises it.
  void CoverWorkArea(TWin& win, TWndRecord& w);
  void SyncLooks(TWin& win, TWndRecord& w);
  void SyncShape(TWin& win, TWndRecord& w, bool pixelsChanged);
  // The client size (cx, cy) of a framed window covers its monitor's work
  // area, as a maximised window's does.
  bool FillsWorkArea(TWndRecord& w, int32_t cx, int32_t cy);
  // A framed window whose client rectangle as shown, with the window
  // manager's frame, does not fit in its monitor's work area is made to fit
  // (FitFramedInWorkArea); true when it was. Only for a size given back by
  // a restore, and never while the window manager holds it maximised.
  bool FitInWorkArea(TWin& win, TWndRecord& w);
  bool PlacedInsideFrame(TWin& win, int32_t x, int32_t y);
  bool PlacedRoundNewFrame(TWin& win, int32_t x, int32_t y);
  void AdoptSdlGeometry(TWin& win);
  // The window record takes the place and size the SDL window shows (Shown).
  void AdoptShown(TWin& win);
  void RaiseWithKeyboard(TWin& win);
  void FocusActive();
  void PresentWin(TWin& win, TWndRecord& w);
  void Flush();

  // Events.
  // The next event, waiting at most timeoutMs for one.
  bool NextEvent(SDL_Event& e, int timeoutMs);
  void Handle(const SDL_Event& e);
  void HandleWindowEvent(const SDL_Event& e);
  // The window manager no longer holds the window maximised.
  void LeftMaximized(TWin& win);
  void ShownFromOutside(TWin& win);
  // A frame of the program's own that it holds maximised (ShownMaximized).
  bool HeldMaximized(const TWin& win) const;
  // A frame of its own keeps its place while it stands short of its work
  // area, and goes back there before it takes the window manager's
  // maximise.
  void KeepNormalPlace(TWin& win, const TWndRecord& w);
  void PutBackNormalPlace(TWin& win);
  // Now: X's state as read with the place or size being taken, when it was.
  bool KeepsMaximized(const TWin& win, const TRect& r, const TX11Shown* now = nullptr) const;
  // The window manager's maximise (or restore) of a frame of its own,
  // taken as the program's own.
  void TakeMaximize(TWin& win);
  void TakeRestore(TWin& win);
  bool StateOutrun(TWin& win, bool toldMaximized);
  void FollowWindowManager(TWin& win);
  bool SizedOverWorkArea(const TWin& win, const TWndRecord& w, const TX11Shown* now) const;
  // The window rectangle r covers the work area of the window's monitor (a
  // pixel less round it).
  bool CoversWorkArea(const TWndRecord& w, const TRect& r) const;
  // The pointer on the screen.
  TPoint Pointer() const;
  // Where the pointer was when the wheel turned.
  TPoint WheelPoint(const SDL_MouseWheelEvent& e);
  void FlushPointer();
  void HandleKey(const SDL_Event& e);
  bool ReleasedByFocusLoss() const;
  void SettleKeysHeldAcross();
  void ReleaseKeysHeldAcross();
  void EndBatch();
  void RefreshMonitors();
  void DeliverDrop(uint32_t windowId);
  // Answers the drags of other programs taken off the X connection.
  void ProcessDrags();
  // The clipboard mirror's two sides (TClipboardMirror).
  void PublishClipboard(const String& text);
  bool DesktopClipboard(String& text);

  std::map<HWND, std::unique_ptr<TWin>> FWins;
  std::set<HWND> FFailed;  // SDL could not make their windows
  // Frames of their own the program maximised: told to the window manager
  // again when their SDL window is made (shown first, or made again).
  std::set<HWND> FShownMaximized;
  // Asked to minimise with no window manager to take them away.
  std::set<HWND> FMinimizeRefused;
  std::unordered_map<uint32_t, HWND> FById;
  std::vector<TMonitorDesc> FMonitors;
  std::thread::id FMainThread;
  uint32_t FWakeEvent = 0;
  std::atomic<bool> FWakePending{false};
  std::atomic<bool> FAlive{false};
  std::unique_ptr<TSdlX11Wait> FX11;  // on X11: the wait on SDL's connection
  std::unique_ptr<TSdlX11Dnd> FXdnd;  // on X11: the drags of other programs
  bool FXErrorLog = false;
  bool FPointerPending = false;
  bool FCaptured = false;  // a window holds the capture
  uint16_t FKeyMod = 0;    // modifiers of the last key event handled
  // Keys held while one of our windows lost the keyboard: SDL told them
  // released then, and tells the modifiers among them pressed again when the
  // next window gains it. The program saw neither (as on a desktop, where a
  // key held stays held across windows).
  struct THeldKey {
    int32_t Scancode;
    uint32_t Vk;
    uint32_t Scan;
  };
  std::vector<THeldKey> FHeldAcross;
  bool FFocusLost = false;
  HWND FLastActive = nullptr;
  SDL_Window* FKeyboardWindow = nullptr;  // the last activatable window that had the keyboard
  bool FKeyboardHidden = false;           // the program hid the window that had the keyboard
  std::map<uint32_t, std::vector<String>> FDrops;
  HICON FApplicationIcon = nullptr;
  // Cursors.
  HCURSOR FCursor = nullptr;
  bool FCursorSet = false;
  std::map<int32_t, SDL_Cursor*> FSystemCursors;
  SDL_Cursor* FImageCursor = nullptr;
  // Clipboard: the text last published to the desktop or taken from it.
  String FPublished;
  // On X11: the desktop's clipboard read on a connection of the backend's
  // own, and the window SDL owns it with since the program's last copy.
  std::unique_ptr<TX11ClipboardReader> FClipboardReader;
  unsigned long FClipboardOwner = 0;
  bool FClipboardOnX11 = false;
};
