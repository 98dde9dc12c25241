// The message queue: posted messages (from any thread), WM_QUIT, retrieval in
// priority order, timers, sending, dispatching, waiting, registered messages
// and the connection of the thread layer's wake-up to the loop.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "platform/gui/headless.h"
#include "platform/gui/win_core.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/threads.h"

namespace {

// lPrivate of the WM_NULL that wakes the loop for TThread requests.
constexpr uint32_t kWakeMarker = 0x57414B45;

// One record serves both kinds of timer. Due is an absolute GetTickCount64 time in milliseconds.
// Seq comes from TimerSeq on every set or reset and breaks ties between equal Due values, so the
// timer set earlier fires first. Internal timers never become messages: FetchOnce runs Fn itself
// and matches them against the WM_SYSTIMER range instead of WM_TIMER.
struct TTimer {
  HWND Hwnd = nullptr;
  uintptr_t Id = 0;
  uint32_t Interval = 0;
  uint64_t Due = 0;
  TIMERPROC Proc = nullptr;
  bool Internal = false;
  std::function<void()> Fn;
  uint64_t Seq = 0;
};

// Holds all queue state for the process. Lock guards Posted, Seq, Baseline, the quit flag and
// code, and the registered-name table; Timers, Loops and Last are read and written without it. Seq
// only grows, so comparing it with Baseline tells whether anything was posted or woken since a
// loop last checked.
struct TQueue {
  std::mutex Lock;
  std::condition_variable Arrived;
  std::deque<TMSG> Posted;
  uint64_t Seq = 0;       // changes on every post and wake
  uint64_t Baseline = 0;  // Seq when a waiting loop last looked at the queue
  // True while a wake-up WM_NULL sits in Posted, so repeated wake requests add no second marker;
  // FetchOnce clears it when it removes the marker.
  std::atomic<bool> WakePosted{false};
  std::atomic<HWND> AppWindow{nullptr};
  bool QuitPending = false;
  int32_t QuitCode = 0;
  TMSG Last;
  // X sits in the high 32 bits and Y in the low 32, so one atomic store updates both; (30, 40) is
  // stored as 30 << 32 | 40.
  std::atomic<uint64_t> CursorPos{0};

  std::vector<TTimer> Timers;
  uint64_t TimerSeq = 0;
  // Starts at 1 so an id generated for a thread timer is never zero.
  uintptr_t NextThreadTimerId = 1;
  uintptr_t NextInternalId = 1;

  std::vector<const char*> Loops;
  std::map<String, uint32_t> Registered;
  uint32_t NextRegistered = WM_REGISTERED_FIRST;
};

// Created on first use and never destroyed, so every caller shares the one queue.
TQueue& Q() {
  static TQueue* q = new TQueue;
  return *q;
}

std::atomic<TWinBackend*> gBackend{nullptr};

// A 0..0 filter takes every message. With min above max, for example min 0x200 and max 0x100, both
// 0x050 and 0x300 pass while 0x150 does not.
bool InRange(uint32_t msg, uint32_t min, uint32_t max) {
  if (min == 0 && max == 0) return true;
  if (min > max) return msg >= min || msg <= max;  // an inverted range selects outside it
  return msg >= min && msg <= max;
}

// A null filter takes every message; the -1 pseudo-handle takes only thread messages, whose hwnd
// is null.
bool HwndMatches(HWND filter, HWND hwnd) {
  if (filter == nullptr) return true;
  if (filter == reinterpret_cast<HWND>(intptr_t(-1))) return hwnd == nullptr;
  return filter == hwnd;
}

// Seq is bumped under the lock so the predicate in WinWaitForPost sees the change; the condition
// variable and the backend are woken only after the lock is released.
void Notify() {
  TQueue& q = Q();
  {
    std::lock_guard<std::mutex> lock(q.Lock);
    q.Seq++;
  }
  q.Arrived.notify_all();
  if (TWinBackend* b = gBackend.load()) b->Wake();
}

// front is used only by WinPostFront, to put a message ahead of everything already posted.
void Push(const TMSG& m, bool front) {
  TQueue& q = Q();
  {
    std::lock_guard<std::mutex> lock(q.Lock);
    if (front)
      q.Posted.push_front(m);
    else
      q.Posted.push_back(m);
    q.Seq++;
  }
  q.Arrived.notify_all();
  if (TWinBackend* b = gBackend.load()) b->Wake();
}

// Time and cursor position are taken when the message is made, not when it is retrieved, so
// GetMessageTime and GetMessagePos report the moment of posting.
TMSG Stamp(HWND hwnd, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  TMSG m;
  m.hwnd = hwnd;
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetTickCount();
  m.pt = WinCursorPosition();
  return m;
}

// May be called from any thread. The first caller to flip WakePosted queues the marker; later
// callers only notify, because the marker already pending leads to CheckSynchronize when it is
// retrieved.
void PostWake() {
  TQueue& q = Q();
  if (q.WakePosted.exchange(true)) {
    Notify();
    return;
  }
  TMSG m = Stamp(q.AppWindow.load(), WM_NULL, 0, 0);
  // FetchOnce discards the messages of dead windows, so a destroyed application window would lose
  // the marker; addressing it to the thread instead keeps it.
  if (m.hwnd != nullptr && !IsWindow(m.hwnd)) m.hwnd = nullptr;
  m.lPrivate = kWakeMarker;
  Push(m, false);
}

// Keeps the cadence when on time but restarts from now once an interval was missed, so missed
// ticks collapse into one. With Due 100 and Interval 100, at now 150 the next is 200; at now 650,
// 200 is already past, so it becomes 750.
uint64_t NextDue(const TTimer& t, uint64_t now) {
  uint64_t next = t.Due + t.Interval;
  return next <= now ? now + t.Interval : next;
}

bool NeedsPaint(const TWndRecord& w) {
  if (WinHooks().NeedsPaint) return WinHooks().NeedsPaint(w);
  return (!w.UpdateRgn.Empty() || w.InternalPaint) && !w.RedrawDisabled;
}

// Retry means an internal timer ran its callback, which may have posted or changed something, so
// the caller must look again.
enum class TFetch { None, Found, Retry };

// Makes one pass over the sources in priority order: posted messages, WM_QUIT, input, WM_PAINT,
// then timers. With remove false, posted messages, the quit and user timers are left in place.
TFetch FetchOnce(TMSG* out, HWND hwnd, uint32_t min, uint32_t max, bool remove) {
  TQueue& q = Q();
  // Posted messages come first.
  {
    std::unique_lock<std::mutex> lock(q.Lock);
    for (auto it = q.Posted.begin(); it != q.Posted.end();) {
      // Messages of dead windows are discarded on every pass, even a non-removing one, and even
      // when the filter would skip them.
      if (it->hwnd != nullptr && !IsWindow(it->hwnd)) {
        it = q.Posted.erase(it);  // its window is gone
        continue;
      }
      if (HwndMatches(hwnd, it->hwnd) && InRange(it->message, min, max)) {
        *out = *it;
        // Computed before the erase, which invalidates it.
        const bool wake = it->message == WM_NULL && it->lPrivate == kWakeMarker;
        if (remove) q.Posted.erase(it);
        // The lock is dropped before CheckSynchronize because the requests it runs may post, and
        // Push takes the same non-recursive mutex.
        lock.unlock();
        // A marker that was only peeked at stays queued, so WakePosted stays true along with it.
        if (wake && remove) {
          q.WakePosted = false;
          TThread::CheckSynchronize();
        }
        return TFetch::Found;
      }
      ++it;
    }
  }
  // WM_QUIT once the posted messages are gone.
  if (q.QuitPending && (hwnd == nullptr || hwnd == reinterpret_cast<HWND>(intptr_t(-1))) &&
      InRange(WM_QUIT, min, max)) {
    *out = Stamp(nullptr, WM_QUIT, WPARAM(intptr_t(q.QuitCode)), 0);
    // Only a removing fetch consumes the quit. It is offered only to whole-thread filters (null or
    // -1), and only once no matching posted message is left.
    if (remove) q.QuitPending = false;
    return TFetch::Found;
  }
  // Then input.
  if (WinInputPeek(hwnd, min, max, remove, *out)) return TFetch::Found;
  // Then WM_PAINT, parents before children.
  if (InRange(WM_PAINT, min, max)) {
    // WM_PAINT is made from window state and is never removed, so it keeps coming until the window
    // is validated. Hidden windows and the children of hidden parents are skipped.
    for (TWndRecord* w : WinAllWindows()) {
      if (!w->Alive() || !HwndMatches(hwnd, w->Handle) || !w->VisibleTree()) continue;
      if (NeedsPaint(*w)) {
        *out = Stamp(w->Handle, WM_PAINT, 0, 0);
        return TFetch::Found;
      }
    }
  }
  // Timers last.
  const bool userTimers = InRange(WM_TIMER, min, max);
  const bool internalTimers = InRange(WM_SYSTIMER, min, max);
  if (!userTimers && !internalTimers) return TFetch::None;
  const uint64_t now = GetTickCount64();
  TTimer* best = nullptr;
  // Picks the earliest due timer that the filter admits; equal Due values go to the lower Seq.
  for (TTimer& t : q.Timers) {
    if (t.Due > now) continue;
    // Internal timers answer only to the WM_SYSTIMER range and ignore the hwnd filter; user timers
    // need WM_TIMER in range and a matching hwnd.
    if (t.Internal ? !internalTimers : (!userTimers || !HwndMatches(hwnd, t.Hwnd))) continue;
    if (best == nullptr || t.Due < best->Due || (t.Due == best->Due && t.Seq < best->Seq)) best = &t;
  }
  if (best == nullptr) return TFetch::None;
  if (best->Internal) {
    // Rescheduled before the callback runs. The callable is copied because the callback may kill
    // its own timer, which erases the vector element that best points at.
    best->Due = NextDue(*best, now);
    std::function<void()> fn = best->Fn;
    if (fn) fn();
    return TFetch::Retry;
  }
  *out = Stamp(best->Hwnd, WM_TIMER, best->Id, reinterpret_cast<LPARAM>(best->Proc));
  // Only a removing fetch reschedules, so a peek leaves the timer due for the next call.
  if (remove) best->Due = NextDue(*best, now);
  return TFetch::Found;
}

// The baseline is set before the re-check, so a post landing after the check changes Seq and is
// visible to WinPostedSinceBaseline and WinWaitForPost instead of being lost.
void WaitFiltered(HWND hwnd, uint32_t min, uint32_t max, const char* fallbackName) {
  WinMarkPostBaseline();
  TMSG m;
  if (PeekMessage(&m, hwnd, min, max, PM_NOREMOVE)) return;
  // Only timers still to come can end the wait: one already due that the
  // filter leaves out never will.
  TQueue& q = Q();
  const uint64_t now = GetTickCount64();
  // Only timers due in the future count. has stays false when there are none, and then the backend
  // is given no timer that can end the wait.
  uint64_t due = 0;
  bool has = false;
  for (const TTimer& t : q.Timers)
    if (t.Due > now && (!has || t.Due < due)) {
      due = t.Due;
      has = true;
    }
  // The innermost loop's name is passed to the backend; the headless backend's hang report names
  // it.
  const char* name = q.Loops.empty() ? fallbackName : q.Loops.back();
  WinBackend().Wait(name, has, due);
}

}  // namespace

// ================================================================================
// Backend
// ================================================================================

void WinSetBackend(TWinBackend* backend) { gBackend.store(backend); }

// Falls back to the headless backend on first use if none was set.
TWinBackend& WinBackend() {
  TWinBackend* b = gBackend.load();
  if (b == nullptr) {
    b = &DefaultHeadlessBackend();
    gBackend.store(b);
  }
  return *b;
}

void WinMarkPostBaseline() {
  TQueue& q = Q();
  std::lock_guard<std::mutex> lock(q.Lock);
  q.Baseline = q.Seq;
}

bool WinPostedSinceBaseline() {
  TQueue& q = Q();
  std::lock_guard<std::mutex> lock(q.Lock);
  return q.Seq != q.Baseline;
}

// Returns true as soon as Seq differs from the baseline, and false if timeoutMs passes first.
bool WinWaitForPost(uint32_t timeoutMs) {
  TQueue& q = Q();
  std::unique_lock<std::mutex> lock(q.Lock);
  return q.Arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return q.Seq != q.Baseline; });
}

void WinWakeLoop() { Notify(); }

void WinInstallWakeHook() {
  // Installs the hook only if none is set, so an existing hook is kept.
  if (!WakeMainThread) WakeMainThread = [] { PostWake(); };
}

void WinSetApplicationWindow(HWND hwnd) { Q().AppWindow = hwnd; }

TPoint WinCursorPosition() {
  uint64_t v = Q().CursorPos.load();
  return TPoint{int32_t(uint32_t(v >> 32)), int32_t(uint32_t(v))};
}

void WinStoreCursorPosition(TPoint pt) { Q().CursorPos.store((uint64_t(uint32_t(pt.X)) << 32) | uint32_t(pt.Y)); }

void WinNotePointer(TPoint screen) { WinStoreCursorPosition(screen); }

// ================================================================================
// Posting and sending
// ================================================================================

bool PostMessage(HWND hwnd, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  // A broadcast goes to each top-level window and then to the application window, and reports
  // success whatever each post returns.
  if (hwnd == HWND_BROADCAST) {
    for (HWND h : WinTopLevelHandles()) PostMessage(h, msg, wParam, lParam);
    // The application's message-only window hears broadcasts too.
    if (HWND app = Q().AppWindow.load(); app != nullptr && IsWindow(app)) PostMessage(app, msg, wParam, lParam);
    return true;
  }
  // A null hwnd makes a thread message; a handle that is no longer a window fails.
  if (hwnd != nullptr && !IsWindow(hwnd)) return false;
  Push(Stamp(hwnd, msg, wParam, lParam), false);
  return true;
}

bool PostThreadMessage(uint32_t threadId, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  // Only the main thread has a queue; any other id fails.
  if (threadId != MainThreadID.load()) return false;
  Push(Stamp(nullptr, msg, wParam, lParam), false);
  return true;
}

// Sets a flag rather than queuing a message, so WM_QUIT follows all posted messages. A second call
// before retrieval replaces the exit code.
void PostQuitMessage(int32_t exitCode) {
  TQueue& q = Q();
  {
    std::lock_guard<std::mutex> lock(q.Lock);
    q.QuitPending = true;
    q.QuitCode = exitCode;
  }
  Notify();
}

// Calls the window procedure directly on this thread, so a handler may send further messages
// recursively. An unknown window yields 0.
LRESULT SendMessage(HWND hwnd, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  WinAssertMainThread("SendMessage");
  if (hwnd == HWND_BROADCAST) {
    std::vector<HWND> tops;
    // Handles are collected first so that handlers which create or destroy windows do not change
    // the list being walked.
    for (TWndRecord* w : WinDesktop().Children) tops.push_back(w->Handle);
    if (HWND app = Q().AppWindow.load(); app != nullptr && IsWindow(app)) tops.push_back(app);
    for (HWND h : tops) SendMessage(h, msg, wParam, lParam);
    return 0;
  }
  TWndRecord* w = WinFind(hwnd);
  if (w == nullptr) return 0;
  return WinCallProc(*w, msg, wParam, lParam);
}

void WinPostFront(const TMSG& m) { Push(m, true); }

void WinPurgePosted(HWND hwnd) {
  TQueue& q = Q();
  std::lock_guard<std::mutex> lock(q.Lock);
  q.Posted.erase(std::remove_if(q.Posted.begin(), q.Posted.end(), [&](const TMSG& m) { return m.hwnd == hwnd; }),
                 q.Posted.end());
}

// ================================================================================
// Retrieval
// ================================================================================

bool PeekMessage(TMSG* msg, HWND hwnd, uint32_t filterMin, uint32_t filterMax, uint32_t remove) {
  WinAssertMainThread("PeekMessage");
  WinEnsureInit();
  TMSG local;
  TMSG* out = msg != nullptr ? msg : &local;
  // Each Retry moves an internal timer's Due into the future, so the loop normally ends quickly;
  // after 100000 passes it reports nothing found.
  for (int guard = 0; guard < 100000; ++guard) {
    TFetch f = FetchOnce(out, hwnd, filterMin, filterMax, (remove & PM_REMOVE) != 0);
    if (f == TFetch::Found) {
      // Recorded even for PM_NOREMOVE, so GetMessageTime and GetMessagePos follow the last message
      // seen.
      WinSetLastMessage(*out);
      return true;
    }
    if (f == TFetch::None) return false;
  }
  return false;
}

int32_t GetMessage(TMSG* msg, HWND hwnd, uint32_t filterMin, uint32_t filterMax) {
  WinAssertMainThread("GetMessage");
  // Returns -1 for a handle that is not a window; the null and -1 filters are always accepted.
  if (hwnd != nullptr && hwnd != reinterpret_cast<HWND>(intptr_t(-1)) && !IsWindow(hwnd)) return -1;
  for (;;) {
    if (PeekMessage(msg, hwnd, filterMin, filterMax, PM_REMOVE)) return msg->message == WM_QUIT ? 0 : 1;
    // Waits only after a failed peek, then loops to peek again.
    WaitFiltered(hwnd, filterMin, filterMax, "GetMessage");
  }
}

bool WaitMessage() {
  WinAssertMainThread("WaitMessage");
  WaitFiltered(nullptr, 0, 0, "WaitMessage");
  return true;
}

bool WinHasWork() {
  TMSG m;
  return PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
}

void WinWaitForWork() { WaitFiltered(nullptr, 0, 0, "a modal loop"); }

LRESULT DispatchMessage(const TMSG* msg) {
  WinAssertMainThread("DispatchMessage");
  if (msg == nullptr) return 0;
  // A timer with a callback carries the TIMERPROC in lParam and bypasses the window procedure; the
  // callback gets the current tick count.
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  // A thread message without a callback has no procedure to go to.
  if (msg->hwnd == nullptr) return 0;
  TWndRecord* w = WinFind(msg->hwnd);
  if (w == nullptr) return 0;
  return WinCallProc(*w, msg->message, msg->wParam, msg->lParam);
}

void WinSetLastMessage(const TMSG& m) { Q().Last = m; }

uint32_t GetMessagePos() {
  const TMSG& m = Q().Last;
  // Each coordinate is cut to 16 bits.
  return MAKELONG(uint16_t(m.pt.X), uint16_t(m.pt.Y));
}

uint32_t GetMessageTime() { return Q().Last.time; }

uint32_t RegisterWindowMessage(const char* name) {
  // Returns 0 for a null or empty name, and once the registered range is used up.
  if (name == nullptr || name[0] == 0) return 0;
  String key;
  // ASCII letters are lowered, so names that differ only in case share one number.
  for (const char* p = name; *p != 0; ++p) key += (*p >= 'A' && *p <= 'Z') ? char(*p - 'A' + 'a') : *p;
  TQueue& q = Q();
  std::lock_guard<std::mutex> lock(q.Lock);
  auto it = q.Registered.find(key);
  if (it != q.Registered.end()) return it->second;
  if (q.NextRegistered > WM_REGISTERED_LAST) return 0;
  uint32_t v = q.NextRegistered++;
  q.Registered[key] = v;
  return v;
}

// ================================================================================
// Loop names
// ================================================================================

TWinLoopScope::TWinLoopScope(const char* name) { Q().Loops.push_back(name); }
TWinLoopScope::~TWinLoopScope() {
  // WinResetQueue may have cleared Loops while a scope was still alive.
  if (!Q().Loops.empty()) Q().Loops.pop_back();
}
const char* WinCurrentLoopName() {
  TQueue& q = Q();
  return q.Loops.empty() ? "the message loop" : q.Loops.back();
}

// Runs a nested loop for as long as hwnd exists and holds the capture, or until handle returns
// true. WM_QUIT ends it and is posted again so the enclosing loop also sees it. The capture is
// released only if hwnd still holds it.
void WinCaptureLoop(HWND hwnd, const char* name, const std::function<bool(const TMSG&)>& handle) {
  SetCapture(hwnd);
  TWinLoopScope scope(name);
  TMSG m;
  while (IsWindow(hwnd) && GetCapture() == hwnd) {
    const int32_t r = GetMessage(&m, nullptr, 0, 0);
    if (r == 0) {
      PostQuitMessage(static_cast<int32_t>(m.wParam));
      break;
    }
    if (r < 0) break;
    if (handle(m)) break;
  }
  if (GetCapture() == hwnd) ReleaseCapture();
}

bool WinIsMouseOrKey(uint32_t msg) {
  return (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || (msg >= WM_NCMOUSEMOVE && msg <= WM_NCMBUTTONDBLCLK) ||
         (msg >= WM_KEYFIRST && msg <= WM_KEYLAST);
}

// ================================================================================
// Timers
// ================================================================================

uintptr_t SetTimer(HWND hwnd, uintptr_t id, uint32_t elapseMs, TIMERPROC proc) {
  WinAssertMainThread("SetTimer");
  // Fails with 0 for a handle that is not a live window.
  if (hwnd != nullptr && WinFind(hwnd) == nullptr) return 0;
  TQueue& q = Q();
  // The interval is clamped into the user timer range, so a 1 ms request becomes the minimum.
  const uint32_t interval = std::clamp<uint32_t>(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  auto existing = [&](uintptr_t tid) {
    return std::find_if(q.Timers.begin(), q.Timers.end(),
                        [&](const TTimer& t) { return !t.Internal && t.Hwnd == hwnd && t.Id == tid; });
  };
  // A thread timer given id 0, or an id not in use, gets a fresh generated id that skips any
  // already taken; an id already in use replaces that timer.
  if (hwnd == nullptr && (id == 0 || existing(id) == q.Timers.end())) {
    do {
      id = q.NextThreadTimerId++;
    } while (existing(id) != q.Timers.end());
  }
  const uint64_t now = GetTickCount64();
  auto it = existing(id);
  // Setting an existing timer restarts it from now and gives it a new Seq, which places it after
  // timers set earlier with the same due time.
  if (it != q.Timers.end()) {
    it->Interval = interval;
    it->Due = now + interval;
    it->Proc = proc;
    it->Seq = q.TimerSeq++;
  } else {
    TTimer t;
    t.Hwnd = hwnd;
    t.Id = id;
    t.Interval = interval;
    t.Due = now + interval;
    t.Proc = proc;
    t.Seq = q.TimerSeq++;
    q.Timers.push_back(std::move(t));
  }
  return id != 0 ? id : 1;
}

bool KillTimer(HWND hwnd, uintptr_t id) {
  WinAssertMainThread("KillTimer");
  TQueue& q = Q();
  auto it = std::find_if(q.Timers.begin(), q.Timers.end(),
                         [&](const TTimer& t) { return !t.Internal && t.Hwnd == hwnd && t.Id == id; });
  // Only user timers match; internal ones are removed through WinKillInternalTimer.
  if (it == q.Timers.end()) return false;
  q.Timers.erase(it);
  return true;
}

// Internal timers take ids from their own counter, so they never clash with user timer ids, and
// they have a 1 ms floor instead of the user clamp.
uintptr_t WinSetInternalTimer(HWND owner, uint32_t elapseMs, std::function<void()> fn) {
  TQueue& q = Q();
  TTimer t;
  t.Hwnd = owner;
  t.Id = q.NextInternalId++;
  t.Interval = std::max<uint32_t>(elapseMs, 1);
  t.Due = GetTickCount64() + t.Interval;
  t.Internal = true;
  t.Fn = std::move(fn);
  t.Seq = q.TimerSeq++;
  q.Timers.push_back(std::move(t));
  return q.Timers.back().Id;
}

void WinKillInternalTimer(uintptr_t id) {
  TQueue& q = Q();
  q.Timers.erase(
      std::remove_if(q.Timers.begin(), q.Timers.end(), [&](const TTimer& t) { return t.Internal && t.Id == id; }),
      q.Timers.end());
}

void WinKillTimersOf(HWND hwnd) {
  // Removes both kinds of timer owned by hwnd; a null handle is ignored so thread timers survive.
  if (hwnd == nullptr) return;
  TQueue& q = Q();
  q.Timers.erase(std::remove_if(q.Timers.begin(), q.Timers.end(), [&](const TTimer& t) { return t.Hwnd == hwnd; }),
                 q.Timers.end());
}

// Counts overdue and internal timers too; due is left untouched when there are none.
bool WinNextTimerDue(uint64_t& due) {
  TQueue& q = Q();
  bool any = false;
  for (const TTimer& t : q.Timers)
    if (!any || t.Due < due) {
      due = t.Due;
      any = true;
    }
  return any;
}

// ================================================================================
// Reset
// ================================================================================

void WinResetQueue() {
  TQueue& q = Q();
  {
    std::lock_guard<std::mutex> lock(q.Lock);
    q.Posted.clear();
    q.QuitPending = false;
    q.QuitCode = 0;
    q.Seq++;
  }
  q.WakePosted = false;
  q.AppWindow = nullptr;
  q.Last = TMSG();
  q.Timers.clear();
  q.Loops.clear();
}
