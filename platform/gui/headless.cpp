// The headless backend.
#include "platform/gui/headless.h"

#include <dirent.h>

#include "platform/gui/gdi_internal.h"
#include "platform/gui/win_core.h"
#include "platform/rtl/format.h"

namespace {

// Null when the installed clock is not a VirtualClock, for example the real clock outside a
// THeadlessSession.
VirtualClock* CurrentVirtualClock() { return dynamic_cast<VirtualClock*>(&CurrentClock()); }

// Used by the calls that only make sense in virtual time; who names the caller in the
// EInvalidOperation message.
VirtualClock& RequireVirtualClock(const char* who) {
  VirtualClock* c = CurrentVirtualClock();
  if (c == nullptr) throw EInvalidOperation(String(who) + " needs a virtual clock");
  return *c;
}

// Decodes UTF-8; a byte that starts no valid sequence stands for itself
// (Windows-1252 is close enough for injected text).
std::vector<uint32_t> CodePoints(const String& s) {
  // Each loop step consumes one whole sequence or one stray byte, so every input byte ends up in
  // exactly one output value.
  std::vector<uint32_t> out;
  size_t i = 0;
  while (i < s.size()) {
    const uint8_t b = uint8_t(s[i]);
    // n is the number of continuation bytes the lead byte announces: 0 for ASCII, 1 for 110xxxxx,
    // 2 for 1110xxxx, 3 for 11110xxx, -1 for a continuation byte or an invalid lead. Example:
    // bytes C3 A9 give n = 1, cp = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    int n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    uint32_t cp = n == 0 ? b : n == 1 ? (b & 0x1F) : n == 2 ? (b & 0x0F) : (b & 0x07);
    // For n = 0 the added 1 makes the bound always true; otherwise the lead byte plus n
    // continuation bytes must fit before the end of the string.
    bool ok = n >= 0 && i + size_t(n) < s.size() + (n == 0 ? 1 : 0);
    for (int k = 1; ok && k <= n; ++k) {
      if (i + size_t(k) >= s.size() || (uint8_t(s[i + size_t(k)]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (uint8_t(s[i + size_t(k)]) & 0x3F);
    }
    if (!ok) {
      // A truncated or broken sequence yields its lead byte as a code point and resumes at the
      // next byte, so a lone 0xE9 comes out as 0xE9.
      out.push_back(b);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += size_t(n) + 1;
  }
  return out;
}

}  // namespace

// Counts the entries of /proc/self/task, one per thread of the process, skipping the dot entries;
// when the directory cannot be opened it reports no workers.
bool HeadlessWorkersRunning() {
  DIR* d = opendir("/proc/self/task");
  if (d == nullptr) return false;
  int count = 0;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') ++count;
  closedir(d);
  // The calling thread is one of the entries, so only a second entry means another thread exists.
  return count > 1;
}

// The default monitor's work area is 40 pixels shorter than its bounds.
THeadlessBackend::THeadlessBackend() {
  FMonitors.push_back(TMonitorDesc{Rect(0, 0, 1280, 1024), Rect(0, 0, 1280, 984), "\\\\.\\DISPLAY1"});
}

// Monitor 0 is the primary: its bounds set the GDI screen size before the window system is told
// the layout changed.
void THeadlessBackend::SetMonitors(std::vector<TMonitorDesc> monitors) {
  if (monitors.empty()) throw EInvalidOperation("SetMonitors needs at least one monitor");
  FMonitors = std::move(monitors);
  GdiSetScreenSize(FMonitors[0].Bounds.Width(), FMonitors[0].Bounds.Height());
  WinMonitorsChanged();
}

// ---- Input ----

void THeadlessBackend::MouseMove(int32_t x, int32_t y) { WinInputMouseMove(TPoint{x, y}); }

void THeadlessBackend::MouseDown(int32_t x, int32_t y, TRawButton button) {
  WinInputMouseButton(button, true, TPoint{x, y});
}

void THeadlessBackend::MouseUp(int32_t x, int32_t y, TRawButton button) {
  WinInputMouseButton(button, false, TPoint{x, y});
}

void THeadlessBackend::Click(int32_t x, int32_t y, TRawButton button) {
  // Down then up with no time passing between them and no pumping; PumpMessages delivers both.
  MouseDown(x, y, button);
  MouseUp(x, y, button);
}

// Four button events at the same virtual instant, which the window system can read as a double
// click.
void THeadlessBackend::DoubleClick(int32_t x, int32_t y, TRawButton button) {
  Click(x, y, button);
  Click(x, y, button);
}

void THeadlessBackend::Wheel(int32_t x, int32_t y, int32_t delta) { WinInputWheel(TPoint{x, y}, delta); }

void THeadlessBackend::KeyDown(uint32_t vk) { WinInputKey(vk, true); }

void THeadlessBackend::KeyUp(uint32_t vk) { WinInputKey(vk, false); }

// Modifiers go down in the order Shift, Ctrl, Alt and come up in the reverse order, so the key is
// seen with all of them held.
void THeadlessBackend::PressKey(uint32_t vk, uint32_t modifiers) {
  if ((modifiers & hkShift) != 0) KeyDown(VK_SHIFT);
  if ((modifiers & hkCtrl) != 0) KeyDown(VK_CONTROL);
  if ((modifiers & hkAlt) != 0) KeyDown(VK_MENU);
  KeyDown(vk);
  KeyUp(vk);
  if ((modifiers & hkAlt) != 0) KeyUp(VK_MENU);
  if ((modifiers & hkCtrl) != 0) KeyUp(VK_CONTROL);
  if ((modifiers & hkShift) != 0) KeyUp(VK_SHIFT);
}

// Invalid UTF-8 bytes reach here as their own byte values (see CodePoints).
void THeadlessBackend::TypeText(const String& utf8) {
  for (uint32_t cp : CodePoints(utf8)) {
    uint32_t vk = 0;
    bool shift = false;
    // Characters with a key press them with Shift when the mapping asks for it.
    if (WinCharToKey(cp, vk, shift)) {
      PressKey(vk, shift ? hkShift : 0);
    } else {
      // Characters with no key go in as packet input, a down and an up carrying the code point.
      WinInputPacket(cp, true);
      WinInputPacket(cp, false);
    }
  }
}

bool THeadlessBackend::DropFiles(const std::vector<String>& files, int32_t x, int32_t y, uint32_t keys,
                                 const TDropLeftOut& leftOut) {
  return WinInputDropFiles(files, TPoint{x, y}, keys, leftOut);
}

// ---- Running ----

bool THeadlessBackend::PumpMessages() {
  // A queue that still holds messages after this many dispatches counts as a hang rather than
  // being pumped forever.
  constexpr size_t kLimit = 200000;
  TMSG m;
  for (size_t n = 0; n < kLimit; ++n) {
    // Returns true as soon as the queue is empty, having dispatched everything that was ready.
    if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) return true;
    if (m.message == WM_QUIT) {
      // The WM_QUIT is removed and not dispatched; its wParam is kept as the exit code for
      // QuitCode.
      FQuitCode = int32_t(intptr_t(m.wParam));
      return false;
    }
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  // Reports the last message retrieved and its target window to help find what keeps refilling the
  // queue.
  throw EHeadlessHang(Format("PumpMessages did not settle after %d messages (last: %d to $%x)",
                             {int32_t(kLimit), int32_t(m.message), int32_t(reinterpret_cast<uintptr_t>(m.hwnd))}));
}

// Example: clock at 1000, ms = 250, timers due at 1100 and 1300; the target is 1250, the clock
// steps 100 to 1100 and pumps, and then, since 1300 is past the target, it steps 150 to 1250 and
// pumps once more.
void THeadlessBackend::AdvanceClock(uint64_t ms) {
  VirtualClock& clock = RequireVirtualClock("AdvanceClock");
  // The target is fixed before pumping, so time spent in dispatching does not lengthen the step.
  const uint64_t target = clock.GetTickCount64() + ms;
  // Messages already queued are delivered at the starting instant, before any time passes.
  if (!PumpMessages()) return;
  for (;;) {
    const uint64_t now = clock.GetTickCount64();
    uint64_t due = 0;
    if (WinNextTimerDue(due) && due <= target) {
      if (due <= now) {
        // Still due after pumping: only a filter-less pump could have
        // missed it, which means the loop stopped at WM_QUIT.
        return;
      }
      // Moves exactly to the timer's due time so that everything due at that instant is delivered
      // before the clock goes further.
      clock.Advance(due - now);
      if (!PumpMessages()) return;
      continue;
    }
    // The clock is not moved when it already stands at or past the target.
    if (target > now) clock.Advance(target - now);
    PumpMessages();
    return;
  }
}

// Each round marks the post baseline, pumps, tests the predicate, then moves on: it waits briefly
// for workers, steps to the next timer, waits up to the watchdog for workers, or jumps to the
// deadline; virtual time only moves in the last two of these.
bool THeadlessBackend::RunUntil(const std::function<bool()>& predicate, uint64_t virtualTimeoutMs) {
  VirtualClock& clock = RequireVirtualClock("RunUntil");
  // The timeout counts in virtual milliseconds from the call, not in real time.
  const uint64_t deadline = clock.GetTickCount64() + virtualTimeoutMs;
  for (;;) {
    // Marks the point from which later posts count as new for WinWaitForPost and
    // WinPostedSinceBaseline.
    WinMarkPostBaseline();
    if (!PumpMessages()) return predicate();
    if (predicate()) return true;
    const uint64_t now = clock.GetTickCount64();
    if (now >= deadline) return false;
    const bool workers = HeadlessWorkersRunning();
    // A short real-time wait (10 ms) lets worker threads post before virtual time is moved on.
    if (workers && WinWaitForPost(10)) continue;
    uint64_t due = 0;
    if (WinNextTimerDue(due) && due <= deadline) {
      // A timer that is already due but did not fire in the pump still moves the clock by 1 ms, so
      // each round makes progress.
      clock.Advance(due > now ? due - now : 1);
      continue;
    }
    // No timer is due before the deadline, so only a worker post could still change anything.
    if (workers) {
      if (WinWaitForPost(FWatchdogMs)) continue;
      throw EHeadlessHang(
          Format("RunUntil waited %d ms for worker threads and nothing arrived", {int32_t(FWatchdogMs)}));
    }
    // Nothing can happen before the deadline: jump straight to it and give the predicate a last
    // chance after one more pump.
    clock.Advance(deadline - now);
    PumpMessages();
    return predicate();
  }
}

// Actions run one per idle point in the order they were queued (see Wait).
void THeadlessBackend::QueueIdleAction(std::function<void()> action) { FIdle.push_back(std::move(action)); }

// Called by a blocking loop that found nothing queued; it does one thing and returns, leaving the
// loop to look again.
void THeadlessBackend::Wait(const char* loop, bool hasTimer, uint64_t nextDue) {
  // A queued idle action comes first, even before any timer; it runs with the clock unchanged.
  if (!FIdle.empty()) {
    std::function<void()> action = std::move(FIdle.front());
    FIdle.pop_front();
    action();
    return;
  }
  VirtualClock* clock = CurrentVirtualClock();
  if (clock == nullptr) {
    // A real run: sleep until the next timer or a post.
    uint64_t now = GetTickCount64();
    uint64_t wait = hasTimer ? (nextDue > now ? nextDue - now : 0) : 1000;
    // Sleeps until the next timer or at most one second, whichever comes first; without a timer it
    // also waits one second.
    WinWaitForPost(uint32_t(std::min<uint64_t>(wait, 1000)));
    return;
  }
  // With auto-advance off, a loop that waits only for timers falls through to the worker checks
  // and finally throws.
  if (hasTimer && FAutoAdvance) {
    const uint64_t now = clock->GetTickCount64();
    // Advances by 0 when the timer is already due, so the loop fires it at the current instant.
    clock->Advance(nextDue > now ? nextDue - now : 0);
    return;
  }
  // Checked first because a post that arrived before this call would not wake the wait below.
  if (WinPostedSinceBaseline()) return;  // a worker posted while the loop looked
  // The worker wait is real time, limited by the watchdog (10 000 ms unless changed by
  // SetWatchdog).
  if (HeadlessWorkersRunning()) {
    if (WinWaitForPost(FWatchdogMs)) return;
    throw EHeadlessHang(
        Format("%s waited %d ms for worker threads and nothing arrived", {String(loop), int32_t(FWatchdogMs)}));
  }
  // A worker may have posted and ended between the two looks above.
  if (WinPostedSinceBaseline()) return;
  throw EHeadlessHang(Format(
      "%s would block forever: nothing is queued%s and no worker thread is running",
      {String(loop), String(hasTimer ? ", timers wait for the clock (auto-advance is off)" : ", no timer is set")}));
}

// ---- Accessors and the session ----

THeadlessBackend& DefaultHeadlessBackend() {
  // Allocated on first use and never deleted, so it stays reachable for as long as the process
  // runs.
  static THeadlessBackend* backend = new THeadlessBackend;
  return *backend;
}

// Throws EInvalidOperation unless the installed backend is a THeadlessBackend.
THeadlessBackend& Headless() {
  auto* h = dynamic_cast<THeadlessBackend*>(&WinBackend());
  if (h == nullptr) throw EInvalidOperation("the installed backend is not the headless one");
  return *h;
}

// FPreviousClock is captured in the initialiser, before SetClock replaces it, so the destructor
// can put it back.
THeadlessSession::THeadlessSession() : FClock(36526.0, 100000), FPreviousClock(&CurrentClock()) {
  // The window system's state is global and belongs to the main thread.
  WinAssertMainThread("THeadlessSession");
  SetClock(&FClock);
  WinSetBackend(&FBackend);
  GdiSetScreenSize(1280, 1024);
  WinResetState();
}

THeadlessSession::~THeadlessSession() {
  // Resets the window system while the session's backend is still installed, then uninstalls it,
  // then restores the clock; the reverse of the constructor's order.
  WinResetState();
  WinSetBackend(nullptr);
  SetClock(FPreviousClock);
}
