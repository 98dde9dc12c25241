// Window classes, the window table and tree, creation and destruction,
// window longs, geometry (SetWindowPos, ShowWindow, placement), z-order,
// enumeration, hit testing and text.
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/gui/colorscheme.h"
#include "platform/gui/win_core.h"
#include "platform/gui/win_paint.h"
#include "platform/rtl/threads.h"

// Installs the painting layer's defaults into WinHooks() (win_paint.cpp).
void WinInstallPaintHooks();

namespace {

// Process-wide window state. TableLock guards only Table; the other fields are changed by
// functions that assert the main thread.
struct TWinGlobals {
  std::mutex TableLock;
  // Owns every record, keyed by its handle value. A record leaves the table only through Unlink.
  std::unordered_map<uintptr_t, std::shared_ptr<TWndRecord>> Table;
  // Only ever incremented, so handle values are never reused. WinFind rejects values below this
  // start.
  uintptr_t NextId = 0x10000;
  std::shared_ptr<TWndRecord> Desktop;
  std::shared_ptr<TWndRecord> MessageRoot;
  std::vector<std::shared_ptr<TWndClass>> Classes;
  // Class atoms are handed out from here upward. RegisterClassEx stops once the counter reaches
  // 0xFFFF.
  ATOM NextAtom = 0xC000;
  std::vector<HWND> Pending;  // deferred destructions
  // Counts the DoDestroy frames on the stack; pending destructions run only when it is zero.
  int32_t DestroyNesting = 0;
  // Counts default-positioned overlapped windows; CreateWindowEx uses it modulo 10.
  int32_t Cascade = 0;
  bool ForceDestroy = false;     // test reset: no deferral
  // Raised by ShowWindow around its SetWindowPos, so WM_WINDOWPOSCHANGED reports a client size
  // even when the size did not change.
  bool ForceClientSize = false;  // a show command changed the min/max state
};

TWinGlobals& G() {
  // Allocated once and never deleted, so its destructor never runs at exit.
  static TWinGlobals* globals = new TWinGlobals;
  return *globals;
}

uintptr_t IdOf(HWND hwnd) { return reinterpret_cast<uintptr_t>(hwnd); }
HWND HandleOf(uintptr_t id) { return reinterpret_cast<HWND>(id); }

// Only ASCII letters are folded; every other byte compares as is.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Case-insensitive ASCII comparison that checks length first, so "Edit" matches "EDIT" but not
// "Edit2".
bool SameText(const String& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

LRESULT RootProc(HWND hwnd, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Root records get a private class that is never put in Classes, so FindClass cannot return it.
// They still enter the table, so their handles resolve through WinFind.
std::shared_ptr<TWndRecord> MakeRoot(const char* className) {
  auto cls = std::make_shared<TWndClass>();
  cls->Name = className;
  cls->WndProc = RootProc;
  auto rec = std::make_shared<TWndRecord>();
  rec->Class = cls;
  rec->WndProc = RootProc;
  rec->Style = WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  rec->Created = true;
  rec->NeedSizeMove = false;
  TWinGlobals& g = G();
  // The desktop, made first by WinEnsureInit, takes the first id and the message root the next.
  uintptr_t id = g.NextId++;
  rec->Handle = HandleOf(id);
  std::lock_guard<std::mutex> lock(g.TableLock);
  g.Table[id] = rec;
  return rec;
}

std::shared_ptr<TWndClass> FindClass(const char* name) {
  if (name == nullptr) return nullptr;
  for (auto& c : G().Classes) {
    // Integer-resource names are matched by atom; strings are matched by name without regard to
    // ASCII case.
    if (IS_INTRESOURCE(name)) {
      if (c->Atom == reinterpret_cast<uintptr_t>(name)) return c;
    } else if (SameText(c->Name, name)) {
      return c;
    }
  }
  return nullptr;
}

void OffsetTree(TWndRecord& w, int32_t dx, int32_t dy, bool self) {
  if (dx == 0 && dy == 0) return;
  // Window, client and normal rectangles are all in screen coordinates, so moving a window means
  // shifting its whole subtree. With self false, w itself stays put.
  WinWalk(w, [&](TWndRecord& r) {
    if (&r == &w && !self) return true;
    OffsetRect(r.WindowRect, dx, dy);
    OffsetRect(r.ClientRect, dx, dy);
    OffsetRect(r.NormalRect, dx, dy);
    return true;
  });
}

bool IsTopmost(const TWndRecord& w) { return (w.ExStyle & WS_EX_TOPMOST) != 0; }

void SetTopmostWithOwned(TWndRecord& w, bool topmost) {
  if (topmost)
    w.ExStyle |= WS_EX_TOPMOST;
  else
    w.ExStyle &= ~WS_EX_TOPMOST;
  // Recurses through owned windows, so a whole owner chain takes the same band.
  for (TWndRecord* o : WinOwnedWindows(w)) SetTopmostWithOwned(*o, topmost);
}

// Topmost windows first, then owned windows directly above their owners.
void FixTopLevelOrder(std::vector<TWndRecord*>& list) {
  // The stable partition keeps the relative order inside each band. Each pass then moves the first
  // owned window found below its owner (at a higher index) to just in front of it, and restarts:
  // [C, B] with B owned by C becomes [B, C]. The guard bounds the passes at size*size+1.
  std::stable_partition(list.begin(), list.end(), [](TWndRecord* w) { return IsTopmost(*w); });
  for (size_t guard = 0; guard < list.size() * list.size() + 1; ++guard) {
    bool changed = false;
    for (size_t i = 0; i < list.size() && !changed; ++i) {
      TWndRecord* w = list[i];
      if (w->Owner == nullptr) continue;
      auto owner = std::find(list.begin(), list.end(), w->Owner);
      if (owner == list.end()) continue;
      size_t io = size_t(owner - list.begin());
      if (i > io) {
        list.erase(list.begin() + std::ptrdiff_t(i));
        list.insert(list.begin() + std::ptrdiff_t(io), w);
        changed = true;
      }
    }
    if (!changed) break;
  }
}

size_t FirstNonTopmost(const std::vector<TWndRecord*>& list) {
  size_t i = 0;
  while (i < list.size() && IsTopmost(*list[i])) ++i;
  return i;
}

// Places w in its parent's list; answers whether the order changed.
bool ZPlace(TWndRecord& w, HWND after) {
  // Index 0 is the top of the z-order. Only the desktop's list has a topmost band; child and
  // message-only lists are plain stacks.
  std::vector<TWndRecord*>& list = w.Parent->Children;
  const std::vector<TWndRecord*> before = list;
  const bool band = &w.Parent->Children == &WinDesktop().Children;
  auto it = std::find(list.begin(), list.end(), &w);
  // A window not yet in the list counts as if it stood at index 0.
  size_t old = it == list.end() ? 0 : size_t(it - list.begin());
  if (it != list.end()) list.erase(it);
  size_t idx = 0;
  if (after == HWND_TOP) {
    // HWND_TOP puts a non-topmost window at the head of the non-topmost band, below every topmost
    // window.
    idx = band && !IsTopmost(w) ? FirstNonTopmost(list) : 0;
  } else if (after == HWND_BOTTOM) {
    // HWND_BOTTOM also drops topmost status, with the owned windows, so the window can really sink
    // below the normal band.
    if (band) SetTopmostWithOwned(w, false);
    idx = list.size();
  } else if (after == HWND_TOPMOST) {
    if (band) SetTopmostWithOwned(w, true);
    idx = 0;
  } else if (after == HWND_NOTOPMOST) {
    // A window that is not topmost keeps its old place, clamped to the shortened list.
    if (band && IsTopmost(w)) {
      SetTopmostWithOwned(w, false);
      idx = FirstNonTopmost(list);
    } else {
      idx = std::min(old, list.size());
    }
  } else {
    TWndRecord* a = WinFind(after);
    auto pos = std::find(list.begin(), list.end(), a);
    // The window goes just below after: in [A, B, C] placing w after B gives [A, B, w, C]. An
    // after that is not in the list keeps the old position.
    idx = pos == list.end() ? std::min(old, list.size()) : size_t(pos - list.begin()) + 1;
  }
  list.insert(list.begin() + std::ptrdiff_t(idx), &w);
  if (band) {
    // Owned windows travel with their owner, directly above it.
    std::vector<TWndRecord*> owned;
    // Owned windows at every depth are lifted out and reinserted as one block just in front of w,
    // in their previous order. FixTopLevelOrder then restores the band and owner rules.
    for (TWndRecord* r : list)
      if (r != &w && WinIsOwnedBy(*r, w)) owned.push_back(r);
    if (!owned.empty()) {
      list.erase(
          std::remove_if(list.begin(), list.end(), [&](TWndRecord* r) { return r != &w && WinIsOwnedBy(*r, w); }),
          list.end());
      auto at = std::find(list.begin(), list.end(), &w);
      list.insert(at, owned.begin(), owned.end());
    }
    FixTopLevelOrder(list);
  }
  // The order is compared pointer by pointer with the copy taken before the move.
  return list != before;
}

// Takes the record out of the tree and the table.
void Unlink(TWndRecord& w) {
  // Takes the record out of its parent's list and clears every owner pointer to it, so no record
  // keeps pointing at the removed window.
  if (w.Parent != nullptr) {
    auto& list = w.Parent->Children;
    list.erase(std::remove(list.begin(), list.end(), &w), list.end());
  }
  TWinGlobals& g = G();
  {
    std::lock_guard<std::mutex> lock(g.TableLock);
    for (auto& [id, rec] : g.Table)
      if (rec->Owner == &w) rec->Owner = nullptr;
  }
  w.Destroyed = true;
  w.Destroying = false;
  // Balances the count UnregisterClass checks before it removes a class.
  if (w.Class) w.Class->WindowCount--;
  std::shared_ptr<TWndRecord> keep;
  {
    std::lock_guard<std::mutex> lock(g.TableLock);
    auto it = g.Table.find(IdOf(w.Handle));
    if (it != g.Table.end()) {
      // Holding the table's reference here defers the record's release until after the lock is let
      // go.
      keep = it->second;  // released outside the lock
      g.Table.erase(it);
    }
  }
}

bool SubtreeBusy(TWndRecord& w) {
  // True when any window in the subtree, or in what it owns at any depth, is inside WinCallProc.
  // DestroyWindow defers such destructions rather than freeing a record under a running procedure.
  // The walk stops at the first busy window.
  bool busy = false;
  WinWalk(w, [&](TWndRecord& r) {
    if (r.DispatchDepth > 0) busy = true;
    return !busy;
  });
  if (busy) return true;
  for (TWndRecord* o : WinOwnedWindows(w))
    if (SubtreeBusy(*o)) return true;
  return false;
}

void SendParentNotify(TWndRecord& w, uint32_t event) {
  TWndRecord* c = &w;
  // Climbs while the current window is a child that did not opt out, notifying each ancestor in
  // turn. wParam carries the event and the original window's Id; lParam carries its handle.
  while (c->IsChild() && (c->ExStyle & WS_EX_NOPARENTNOTIFY) == 0) {
    TWndRecord* p = c->Parent;
    // Keeps the parent alive across its own handler.
    auto keep = WinSharedOf(*p);
    WinCallProc(*p, WM_PARENTNOTIFY, MAKEWPARAM(int32_t(event), int32_t(w.Id)), reinterpret_cast<LPARAM>(w.Handle));
    // Stops once the parent dies in its handler or is a root.
    if (!p->Alive() || p->Parent == nullptr) break;
    c = p;
  }
}

void DoDestroy(TWndRecord& w) {
  TWinGlobals& g = G();
  auto keep = WinSharedOf(w);
  // Marks this frame so that nested destructions, and WinCallProc, leave the pending list alone
  // until the outermost destroy ends.
  struct TNesting {
    TWinGlobals& G;
    explicit TNesting(TWinGlobals& g) : G(g) { G.DestroyNesting++; }
    ~TNesting() { G.DestroyNesting--; }
  };
  // Held in an optional so the count can drop before the pending check below rather than at scope
  // exit.
  std::optional<TNesting> nesting(std::in_place, g);
  w.DestroyPending = false;
  g.Pending.erase(std::remove(g.Pending.begin(), g.Pending.end(), w.Handle), g.Pending.end());

  SendParentNotify(w, WM_DESTROY);
  // A visible window is first hidden without activation, so position hooks and the backend see it
  // go.
  if (w.Alive() && (w.Style & WS_VISIBLE) != 0)
    SetWindowPos(w.Handle, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
  WinInputWindowGone(w);
  for (TWndRecord* o : WinOwnedWindows(w)) {
    HWND oh = o->Handle;
    // Owned windows are destroyed before the owner; a busy one is only marked pending.
    DestroyWindow(oh);
    // A deferred owned window survives this call; its owner pointer is cleared because w is about
    // to leave the table.
    if (TWndRecord* left = WinFind(oh)) left->Owner = nullptr;  // deferred: let go of the owner
  }

  std::vector<std::shared_ptr<TWndRecord>> order;  // pre-order
  // The subtree is snapshotted as shared pointers, so records stay alive while handlers run, even
  // if they are unlinked meanwhile.
  WinWalk(w, [&](TWndRecord& r) {
    order.push_back(WinSharedOf(r));
    return true;
  });
  for (auto& r : order) r->Destroying = true;
  // WM_DESTROY goes parents before children. Windows already unlinked by a nested destroy are
  // skipped.
  for (auto& r : order)
    if (!r->Destroyed) WinCallProc(*r, WM_DESTROY, 0, 0);
  for (auto& r : order) {
    WinKillTimersOf(r->Handle);
    WinPurgePosted(r->Handle);
  }
  // Reverse pre-order ends children before their parents: WM_NCDESTROY, hooks, backend, then
  // removal from the table.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    TWndRecord& r = **it;
    if (r.Destroyed) continue;
    // Children made while the parent was being destroyed go with it.
    while (!r.Children.empty()) DoDestroy(*r.Children.front());
    r.Destroying = true;
    WinInputWindowGone(r);
    WinCallProc(r, WM_NCDESTROY, 0, 0);
    WinKillTimersOf(r.Handle);
    WinPurgePosted(r.Handle);
    if (WinHooks().WindowDestroyed) WinHooks().WindowDestroyed(r);
    if (r.IsTopLevel()) WinBackend().TopLevelDestroyed(r.Handle);
    Unlink(r);
  }
  nesting.reset();
  // Only the outermost destroy runs what was deferred.
  if (g.DestroyNesting == 0) WinRunPendingDestroys();
}

TMonitorDesc MonitorOf(const TWndRecord& w) { return WinMonitorOfRect(w.WindowRect); }

// Workspace coordinates: relative to the work area of the window's monitor.
TPoint WorkspaceOffset(const TWndRecord& w) {
  // Child and tool windows use no offset. For others the offset is the work area's top-left
  // relative to the monitor bounds: a work area starting 40 below the top gives (0, 40).
  if (!w.IsTopLevel() || (w.ExStyle & WS_EX_TOOLWINDOW) != 0) return TPoint{0, 0};
  TMonitorDesc m = MonitorOf(w);
  return TPoint{m.Work.Left - m.Bounds.Left, m.Work.Top - m.Bounds.Top};
}

TRect IconicRect(const TWndRecord& w) {
  TPoint p = w.MinPosition;
  // MinPosition (-1,-1) means no position was set; the iconic rectangle then goes to
  // (-32000,-32000) with the minimized-window metrics as size.
  if (p.X == -1 && p.Y == -1) p = TPoint{-32000, -32000};
  return Bounds(p.X, p.Y, GetSystemMetrics(SM_CXMINIMIZED), GetSystemMetrics(SM_CYMINIMIZED));
}

TRect MaximizedRect(TWndRecord& w) {
  // Sends WM_GETMINMAXINFO, so user code runs here and may destroy the window; ShowWindow checks
  // for that afterwards.
  MINMAXINFO mmi = WinQueryMinMax(w);
  if (!w.IsTopLevel()) {
    TPoint po = WinParentOrigin(w);
    return Bounds(po.X + mmi.ptMaxPosition.X, po.Y + mmi.ptMaxPosition.Y, mmi.ptMaxSize.X, mmi.ptMaxSize.Y);
  }
  // Top-level windows maximize on the work area of the monitor holding their normal rectangle.
  // With a work area of (0,40,1920,1080) and a frame of 4, the defaults give the rectangle
  // (-4,36,1924,1084).
  TMonitorDesc m = WinMonitorOfRect(w.NormalRect);
  return Bounds(m.Work.Left + mmi.ptMaxPosition.X, m.Work.Top + mmi.ptMaxPosition.Y, mmi.ptMaxSize.X, mmi.ptMaxSize.Y);
}

TRect ToParent(const TWndRecord& w, TRect screen) {
  TPoint po = WinParentOrigin(w);
  // Screen coordinates to the parent's client coordinates; for top-level windows nothing changes.
  OffsetRect(screen, -po.X, -po.Y);
  return screen;
}

LRESULT UtilWindowProc(HWND hwnd, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  TWndRecord* w = WinFind(hwnd);
  if (w != nullptr && w->Method) {
    // The handler may call DeallocateHWnd, which clears w->Method and destroys the record, so the
    // call runs on a copy.
    TWndMethod method = w->Method;  // survives DeallocateHWnd inside the handler
    TMessage m{msg, wParam, lParam, 0};
    method(m);
    // Result starts at 0 and is whatever the method leaves in it.
    return m.Result;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

const char* const kUtilClass = "TPUtilWindow";

}  // namespace

// ================================================================================
// Records and lookup
// ================================================================================

bool TWndRecord::IsMessageOnly() const {
  // True only for windows below the message root, not for the root itself.
  const TWndRecord* r = this;
  while (r->Parent != nullptr) r = r->Parent;
  return r == &WinMessageRoot() && this != r;
}

bool TWndRecord::VisibleTree() const {
  // Every window up to, but not including, the root must carry WS_VISIBLE, and the root must be
  // the desktop. Message-only windows therefore never count as visible.
  const TWndRecord* r = this;
  for (; r->Parent != nullptr; r = r->Parent)
    if ((r->Style & WS_VISIBLE) == 0) return false;
  return r == &WinDesktop();
}

bool TWndRecord::EnabledTree() const {
  // Roots are not checked, so a chain of enabled windows up to the desktop is enabled.
  for (const TWndRecord* r = this; r != nullptr && r->Parent != nullptr; r = r->Parent)
    if ((r->Style & WS_DISABLED) != 0) return false;
  return true;
}

TRect TWndRecord::RectInParent() const {
  TRect r = WindowRect;
  TPoint po = WinParentOrigin(*this);
  OffsetRect(r, -po.X, -po.Y);
  return r;
}

void WinEnsureInit() {
  TWinGlobals& g = G();
  // Runs once: the desktop's existence is the guard, so the hooks are installed only one time.
  if (g.Desktop) return;
  g.Desktop = MakeRoot("#32769");
  g.MessageRoot = MakeRoot("Message");
  g.Desktop->WindowRect = g.Desktop->ClientRect = WinVirtualScreen();
  WinInstallWakeHook();
  WinInstallPaintHooks();
}

TWndRecord& WinDesktop() {
  WinEnsureInit();
  return *G().Desktop;
}

TWndRecord& WinMessageRoot() {
  WinEnsureInit();
  return *G().MessageRoot;
}

TWndRecord* WinFind(HWND hwnd) {
  uintptr_t id = IdOf(hwnd);
  // Values below the first handle, and the 16 highest values, never resolve to a record. Records
  // already marked Destroyed are also hidden. The raw pointer stays valid only while the table or
  // some caller holds the record.
  if (id < 0x10000 || id > UINTPTR_MAX - 16) return nullptr;
  TWinGlobals& g = G();
  std::lock_guard<std::mutex> lock(g.TableLock);
  auto it = g.Table.find(id);
  if (it == g.Table.end() || it->second->Destroyed) return nullptr;
  return it->second.get();
}

// The shared form keeps the record alive across calls that may destroy the window.
std::shared_ptr<TWndRecord> WinFindShared(HWND hwnd) {
  uintptr_t id = IdOf(hwnd);
  if (id < 0x10000 || id > UINTPTR_MAX - 16) return nullptr;
  TWinGlobals& g = G();
  std::lock_guard<std::mutex> lock(g.TableLock);
  auto it = g.Table.find(id);
  if (it == g.Table.end() || it->second->Destroyed) return nullptr;
  return it->second;
}

std::shared_ptr<TWndRecord> WinSharedOf(TWndRecord& w) {
  TWinGlobals& g = G();
  std::lock_guard<std::mutex> lock(g.TableLock);
  auto it = g.Table.find(IdOf(w.Handle));
  // The identity check makes this answer nullptr once the record has been unlinked or its handle
  // reused in the table.
  if (it != g.Table.end() && it->second.get() == &w) return it->second;
  return nullptr;  // already gone; callers hold it some other way
}

TWndRecord* WinRootOf(TWndRecord* w) {
  // Answers the ancestor directly under a root, or the window itself if it is top-level; roots and
  // nullptr give nullptr.
  if (w == nullptr || w->Parent == nullptr) return nullptr;
  while (w->Parent->Parent != nullptr) w = w->Parent;
  return w;
}

bool WinWalk(TWndRecord& w, const std::function<bool(TWndRecord&)>& visit) {
  // Pre-order. The index loop rereads the size each step, so children appended during a visit are
  // also visited. A visit returning false stops the whole walk, and WinWalk then returns false.
  if (!visit(w)) return false;
  for (size_t i = 0; i < w.Children.size(); ++i)
    if (!WinWalk(*w.Children[i], visit)) return false;
  return true;
}

std::vector<TWndRecord*> WinAllWindows() {
  std::vector<TWndRecord*> out;
  // Covers the desktop tree only: message-only windows and the desktop record itself are left out.
  for (TWndRecord* top : WinDesktop().Children)
    WinWalk(*top, [&](TWndRecord& r) {
      out.push_back(&r);
      return true;
    });
  return out;
}

std::vector<TWndRecord*> WinOwnedWindows(TWndRecord& w) {
  std::vector<TWndRecord*> out;
  // Only direct owned windows, found among the top-level windows of both roots.
  for (TWndRecord* root : {&WinDesktop(), &WinMessageRoot()})
    for (TWndRecord* c : root->Children)
      if (c->Owner == &w) out.push_back(c);
  return out;
}

bool WinIsOwnedBy(const TWndRecord& w, const TWndRecord& owner) {
  // Follows the owner chain, so ownership through intermediate windows counts.
  for (const TWndRecord* o = w.Owner; o != nullptr; o = o->Owner)
    if (o == &owner) return true;
  return false;
}

// Children measure from their parent's client origin; top-level windows from screen zero.
TPoint WinParentOrigin(const TWndRecord& w) { return w.IsChild() ? w.Parent->ClientOrigin() : TPoint{0, 0}; }

int32_t WinStyleFrame(uint32_t style, uint32_t exStyle) {
  // Thick frame wins over dialog frame, which wins over a plain border; the horizontal metric
  // serves both axes.
  if ((style & WS_THICKFRAME) != 0) return GetSystemMetrics(SM_CXFRAME);
  if ((style & WS_DLGFRAME) != 0 || (exStyle & WS_EX_DLGMODALFRAME) != 0) return GetSystemMetrics(SM_CXDLGFRAME);
  if ((style & WS_BORDER) != 0) return GetSystemMetrics(SM_CXBORDER);
  return 0;
}

MINMAXINFO WinDefaultMinMax(TWndRecord& w) {
  MINMAXINFO mmi;
  int32_t f = WinStyleFrame(w.Style, w.ExStyle);
  TRect area;
  // A child may maximize over its parent's client area; a top-level window over the work area of
  // the monitor holding its normal rectangle, or its window rectangle while the normal one is
  // empty.
  if (w.IsChild())
    area = Bounds(0, 0, w.Parent->ClientRect.Width(), w.Parent->ClientRect.Height());
  else {
    TMonitorDesc m = WinMonitorOfRect(w.NormalRect.Width() > 0 ? w.NormalRect : w.WindowRect);
    area = m.Work;
  }
  // The frame hangs off every side of the area, so the client fills it exactly.
  mmi.ptMaxSize = TPoint{area.Width() + 2 * f, area.Height() + 2 * f};
  mmi.ptMaxPosition = TPoint{-f, -f};
  mmi.ptMinTrackSize = TPoint{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
  mmi.ptMaxTrackSize = TPoint{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
  return mmi;
}

MINMAXINFO WinQueryMinMax(TWndRecord& w) {
  MINMAXINFO mmi = WinDefaultMinMax(w);
  WinCallProc(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  return mmi;
}

bool WinIsActivatable(const TWndRecord& w) {
  // Child, message-only, no-activate, dead and disabled windows are never activated.
  return w.IsTopLevel() && !w.IsMessageOnly() && (w.ExStyle & WS_EX_NOACTIVATE) == 0 && w.Alive() &&
         (w.Style & WS_DISABLED) == 0;
}

bool WinRaiseSilently(TWndRecord& w) {
  if (!w.IsTopLevel()) return false;
  TRect r = w.WindowRect;
  // Raises without WM_WINDOWPOSCHANGING or WM_WINDOWPOSCHANGED; only the hook and the backend hear
  // of it, and only when the order really changed.
  bool changed = ZPlace(w, HWND_TOP);
  if (changed) {
    TWinPosChange ch;
    ch.OldWindow = r;
    ch.OldClient = w.ClientRect;
    ch.WasVisible = ch.Visible = (w.Style & WS_VISIBLE) != 0;
    ch.ZOrderChanged = true;
    ch.Flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    if (WinHooks().WindowPosChanged) WinHooks().WindowPosChanged(w, ch);
    WinBackend().TopLevelChanged(w.Handle, ch);
  }
  return changed;
}

std::shared_ptr<const TSysColorScheme> WinSchemeOf(const TWndRecord& w) {
  // Children inherit through parents and top-level windows through owners. The first scheme found
  // wins, and the walk stops before any root.
  for (const TWndRecord* r = &w; r != nullptr && !r->IsRoot(); r = r->IsTopLevel() ? r->Owner : r->Parent)
    if (r->ColorScheme) return r->ColorScheme;
  return nullptr;
}

namespace {

// A window's scheme in force while it handles one message: a message sent
// on to a window without one runs in the default colours.
class TSchemeInForce {
 public:
  // Holds its own reference, so the scheme outlives the message even if a handler replaces it. The
  // destructor restores the outer scheme, so nested sends each run in their own window's colours.
  explicit TSchemeInForce(const TWndRecord& w) : FScheme(WinSchemeOf(w)), FPrevious(SysColorSchemeInForce()) {
    SetSysColorSchemeInForce(FScheme.get());
  }
  ~TSchemeInForce() { SetSysColorSchemeInForce(FPrevious); }
  TSchemeInForce(const TSchemeInForce&) = delete;
  TSchemeInForce& operator=(const TSchemeInForce&) = delete;

 private:
  std::shared_ptr<const TSysColorScheme> FScheme;
  const TSysColorScheme* FPrevious;
};

}  // namespace

bool SetWindowColorScheme(HWND hwnd, const TSysColorScheme* Scheme) {
  WinAssertMainThread("SetWindowColorScheme");
  TWndRecord* w = WinFind(hwnd);
  if (w == nullptr || w->IsRoot()) return false;
  // The scheme is copied, so the caller's object may go away; nullptr returns the window to
  // inherited colours.
  w->ColorScheme = Scheme != nullptr ? std::make_shared<const TSysColorScheme>(*Scheme) : nullptr;
  return RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

LRESULT WinCallProc(TWndRecord& w, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  // Keeps the record alive through the call even if the handler destroys the window.
  auto keep = WinSharedOf(w);
  TSchemeInForce scheme(w);
  struct TDepth {
    TWndRecord& W;
    explicit TDepth(TWndRecord& w) : W(w) { W.DispatchDepth++; }
    ~TDepth() { W.DispatchDepth--; }
  };
  LRESULT result;
  {
    // DispatchDepth is what SubtreeBusy reads; it must be back down before the pending check
    // below.
    TDepth depth(w);
    WNDPROC proc = w.WndProc;
    // A window without a procedure gets the default handling.
    result = proc != nullptr ? proc(w.Handle, msg, wParam, lParam) : DefWindowProc(w.Handle, msg, wParam, lParam);
  }
  // A destruction deferred while this dispatch ran happens now that it returned.
  TWinGlobals& g = G();
  // Only when this window's outermost dispatch has ended and no destroy is running.
  if (w.DispatchDepth == 0 && !g.Pending.empty() && g.DestroyNesting == 0) WinRunPendingDestroys();
  return result;
}

void WinRunPendingDestroys() {
  TWinGlobals& g = G();
  bool again = true;
  while (again && g.DestroyNesting == 0) {
    again = false;
    // Works on a copy because DoDestroy edits Pending. After each destruction the scan starts
    // over, since the tree and the list may both have changed. It ends when a full pass destroys
    // nothing.
    std::vector<HWND> pending = g.Pending;
    for (HWND h : pending) {
      TWndRecord* w = WinFind(h);
      if (w == nullptr) {
        // Handles that no longer resolve are dropped.
        g.Pending.erase(std::remove(g.Pending.begin(), g.Pending.end(), h), g.Pending.end());
        continue;
      }
      if (w->DestroyPending && !SubtreeBusy(*w)) {
        DoDestroy(*w);
        again = true;
        break;
      }
    }
  }
}

void WinAssertMainThread(const char* function) {
  // With assertions disabled, a call from another thread passes silently.
  if (!IsMainThread()) {
    (void)function;
    assert(!"window function called outside the main thread");
  }
}

// ================================================================================
// Classes
// ================================================================================

ATOM RegisterClassEx(const WNDCLASSEX& wc) {
  WinAssertMainThread("RegisterClassEx");
  WinEnsureInit();
  // Integer-resource and empty names, a missing procedure and negative or over-large extra sizes
  // are refused.
  if (wc.lpszClassName == nullptr || IS_INTRESOURCE(wc.lpszClassName) || wc.lpszClassName[0] == 0 ||
      wc.lpfnWndProc == nullptr || wc.cbClsExtra < 0 || wc.cbWndExtra < 0 || wc.cbClsExtra > 40000 ||
      wc.cbWndExtra > 40000)
    return 0;
  // Duplicate names are refused without regard to ASCII case.
  if (FindClass(wc.lpszClassName)) return 0;
  auto c = std::make_shared<TWndClass>();
  TWinGlobals& g = G();
  if (g.NextAtom == 0xFFFF) return 0;
  c->Atom = g.NextAtom++;
  c->Name = wc.lpszClassName;
  c->Style = wc.style;
  c->WndProc = wc.lpfnWndProc;
  c->ClsExtraBytes = wc.cbClsExtra;
  c->WndExtraBytes = wc.cbWndExtra;
  c->Instance = wc.hInstance;
  c->Icon = wc.hIcon;
  c->IconSm = wc.hIconSm;
  c->Cursor = wc.hCursor;
  c->Background = wc.hbrBackground;
  // An integer-resource menu name is not kept; it reads back as no menu.
  c->MenuName = wc.lpszMenuName != nullptr && !IS_INTRESOURCE(wc.lpszMenuName) ? wc.lpszMenuName : "";
  // Class extra bytes start zeroed.
  c->Extra.assign(size_t(wc.cbClsExtra), 0);
  g.Classes.push_back(c);
  return c->Atom;
}

ATOM RegisterClass(const WNDCLASS& wc) {
  WNDCLASSEX ex;
  ex.style = wc.style;
  ex.lpfnWndProc = wc.lpfnWndProc;
  ex.cbClsExtra = wc.cbClsExtra;
  ex.cbWndExtra = wc.cbWndExtra;
  ex.hInstance = wc.hInstance;
  ex.hIcon = wc.hIcon;
  ex.hCursor = wc.hCursor;
  ex.hbrBackground = wc.hbrBackground;
  ex.lpszMenuName = wc.lpszMenuName;
  ex.lpszClassName = wc.lpszClassName;
  return RegisterClassEx(ex);
}

bool UnregisterClass(const char* className, HINSTANCE /*instance*/) {
  WinAssertMainThread("UnregisterClass");
  auto c = FindClass(className);
  // A class stays registered while any window of it exists. The instance is not looked at.
  if (!c || c->WindowCount > 0) return false;
  auto& list = G().Classes;
  list.erase(std::remove(list.begin(), list.end(), c), list.end());
  return true;
}

bool GetClassInfoEx(HINSTANCE /*instance*/, const char* className, WNDCLASSEX* wc) {
  auto c = FindClass(className);
  if (!c || wc == nullptr) return false;
  wc->style = c->Style;
  wc->lpfnWndProc = c->WndProc;
  wc->cbClsExtra = c->ClsExtraBytes;
  wc->cbWndExtra = c->WndExtraBytes;
  wc->hInstance = c->Instance;
  wc->hIcon = c->Icon;
  wc->hIconSm = c->IconSm;
  wc->hCursor = c->Cursor;
  wc->hbrBackground = c->Background;
  // The strings point into the class record and stay valid only while the class is registered.
  wc->lpszMenuName = c->MenuName.empty() ? nullptr : c->MenuName.c_str();
  wc->lpszClassName = c->Name.c_str();
  return true;
}

bool GetClassInfo(HINSTANCE instance, const char* className, WNDCLASS* wc) {
  WNDCLASSEX ex;
  if (wc == nullptr || !GetClassInfoEx(instance, className, &ex)) return false;
  wc->style = ex.style;
  wc->lpfnWndProc = ex.lpfnWndProc;
  wc->cbClsExtra = ex.cbClsExtra;
  wc->cbWndExtra = ex.cbWndExtra;
  wc->hInstance = ex.hInstance;
  wc->hIcon = ex.hIcon;
  wc->hCursor = ex.hCursor;
  wc->hbrBackground = ex.hbrBackground;
  wc->lpszMenuName = ex.lpszMenuName;
  wc->lpszClassName = ex.lpszClassName;
  return true;
}

String GetClassNameString(HWND hwnd) {
  TWndRecord* w = WinFind(hwnd);
  return w != nullptr && w->Class ? w->Class->Name : String();
}

int32_t GetClassName(HWND hwnd, char* buffer, int32_t size) {
  TWndRecord* w = WinFind(hwnd);
  if (w == nullptr || buffer == nullptr || size <= 0) return 0;
  const String& name = w->Class->Name;
  // Truncates to size-1 characters and always terminates: "Button" into a 4-byte buffer gives
  // "But" and answers 3.
  size_t n = std::min(name.size(), size_t(size - 1));
  std::memcpy(buffer, name.data(), n);
  buffer[n] = 0;
  return int32_t(n);
}

intptr_t GetClassLong(HWND hwnd, int32_t index) {
  TWndRecord* w = WinFind(hwnd);
  if (w == nullptr) return 0;
  TWndClass& c = *w->Class;
  switch (index) {
    case GCL_HBRBACKGROUND: return reinterpret_cast<intptr_t>(c.Background);
    case GCL_HCURSOR: return reinterpret_cast<intptr_t>(c.Cursor);
    case GCL_HICON: return reinterpret_cast<intptr_t>(c.Icon);
    case GCL_HICONSM: return reinterpret_cast<intptr_t>(c.IconSm);
    case GCL_HMODULE: return reinterpret_cast<intptr_t>(c.Instance);
    case GCL_CBWNDEXTRA: return c.WndExtraBytes;
    case GCL_CBCLSEXTRA: return c.ClsExtraBytes;
    case GCL_WNDPROC: return reinterpret_cast<intptr_t>(c.WndProc);
    case GCL_STYLE: return c.Style;
    case GCW_ATOM: return c.Atom;
    default: break;
  }
  // Other non-negative indexes read an intptr_t from the class extra bytes if it fits entirely.
  // With 16 extra bytes and an 8-byte intptr_t, index 8 works and index 9 answers 0.
  if (index >= 0 && size_t(index) + sizeof(intptr_t) <= c.Extra.size()) {
    intptr_t v;
    std::memcpy(&v, c.Extra.data() + index, sizeof v);
    return v;
  }
  return 0;
}

intptr_t SetClassLong(HWND hwnd, int32_t index, intptr_t value) {
  WinAssertMainThread("SetClassLong");
  TWndRecord* w = WinFind(hwnd);
  if (w == nullptr) return 0;
  TWndClass& c = *w->Class;
  // The old value is read before the change. Indexes outside the switch take the extra-byte path,
  // and answer 0 when nothing fits there.
  intptr_t old = GetClassLong(hwnd, index);
  switch (index) {
    case GCL_HBRBACKGROUND: c.Background = reinterpret_cast<HBRUSH>(value); return old;
    case GCL_HCURSOR: c.Cursor = reinterpret_cast<HCURSOR>(value); return old;
    case GCL_HICON: c.Icon = reinterpret_cast<HICON>(value); return old;
    case GCL_HICONSM: c.IconSm = reinterpret_cast<HICON>(value); return old;
    case GCL_WNDPROC: c.WndProc = reinterpret_cast<WNDPROC>(value); return old;
    case GCL_STYLE: c.Style = uint32_t(value); return old;
    default: break;
  }
  if (index >= 0 && size_t(index) + sizeof(intptr_t) <= c.Extra.size()) {
    std::memcpy(c.Extra.data() + index, &value, sizeof value);
    return old;
  }
  return 0;
}

// ================================================================================
// Creation and destruction
// ================================================================================

HWND CreateWindowEx(uint32_t exStyle, const char* className, const char* windowName, uint32_t style, int32_t x,
                    int32_t y, int32_t width, int32_t height, HWND parent, HMENU menu, HINSTANCE instance,
                    void* param) {
  WinAssertMainThread("CreateWindowEx");
  WinEnsureInit();
  auto cls = FindClass(className);
  if (!cls) return nullptr;
  TWinGlobals& g = G();

  TWndRecord* parentRec = nullptr;
  TWndRecord* owner = nullptr;
  // A parent without WS_CHILD becomes the owner, taken as its top-level ancestor. The new window
  // lives under the message root if that parent is message-only, and on the desktop otherwise. A
  // child without a parent is refused.
  if (parent == HWND_MESSAGE) {
    parentRec = g.MessageRoot.get();
  } else if (parent != nullptr) {
    TWndRecord* p = WinFind(parent);
    if (p == nullptr) return nullptr;
    if ((style & WS_CHILD) != 0) {
      parentRec = p;
    } else {
      parentRec = p->IsMessageOnly() ? g.MessageRoot.get() : g.Desktop.get();
      owner = p->IsRoot() ? nullptr : WinRootOf(p);
    }
  } else {
    if ((style & WS_CHILD) != 0) return nullptr;
    parentRec = g.Desktop.get();
  }

  auto rec = std::make_shared<TWndRecord>();
  TWndRecord& w = *rec;
  w.Class = cls;
  w.WndProc = cls->WndProc;
  const uint32_t requested = style;
  // Visibility and min/max state are stripped here and applied afterwards through ShowWindow, so
  // the matching messages are sent.
  w.Style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
  w.ExStyle = exStyle;
  w.Instance = instance;
  w.Extra.assign(size_t(cls->WndExtraBytes), 0);
  w.Parent = parentRec;
  w.Owner = owner;
  const bool child = parentRec != g.Desktop.get() && parentRec != g.MessageRoot.get();
  if (child) {
    // For children the menu argument is the control Id.
    w.Id = reinterpret_cast<intptr_t>(menu);
  } else {
    w.Style |= WS_CLIPSIBLINGS;
    if ((w.Style & WS_POPUP) == 0) w.Style |= WS_CAPTION;
    // A window owned by a topmost window starts in the topmost band.
    if (owner != nullptr && IsTopmost(*owner)) w.ExStyle |= WS_EX_TOPMOST;
  }

  // Default position and size of overlapped windows: cascaded over the work area.
  if (x == CW_USEDEFAULT || width == CW_USEDEFAULT) {
    const bool overlapped = !child && (w.Style & WS_POPUP) == 0;
    TRect work = WinMonitorOfRect(Bounds(0, 0, 1, 1)).Work;
    if (x == CW_USEDEFAULT) {
      // Overlapped windows cascade in 26-pixel steps over ten positions: the third default window,
      // Cascade 2, on a work area starting at (0,40) lands at (52,92). Its size is three quarters
      // of the work area. Other windows get 0.
      int32_t k = overlapped ? 26 * (g.Cascade++ % 10) : 0;
      x = overlapped ? work.Left + k : 0;
      y = overlapped ? work.Top + k : 0;
    }
    if (width == CW_USEDEFAULT) {
      width = overlapped ? work.Width() * 3 / 4 : 0;
      height = overlapped ? work.Height() * 3 / 4 : 0;
    }
  }
  width = std::max(width, 0);
  height = std::max(height, 0);
  TPoint po = child ? parentRec->ClientOrigin() : TPoint{0, 0};
  // Child coordinates are relative to the parent's client area and are stored in screen
  // coordinates.
  w.WindowRect = Bounds(x + po.X, y + po.Y, width, height);
  w.ClientRect = w.WindowRect;
  w.NormalRect = w.WindowRect;

  uintptr_t id = g.NextId++;
  w.Handle = HandleOf(id);
  {
    std::lock_guard<std::mutex> lock(g.TableLock);
    // The record is in the table before any message, so the handle resolves inside WM_NCCREATE.
    g.Table[id] = rec;
  }
  cls->WindowCount++;
  // Children and message-only windows start at the end of their list, the bottom; desktop windows
  // go to the top through ZPlace.
  if (child || parentRec == g.MessageRoot.get())
    parentRec->Children.push_back(&w);
  else
    ZPlace(w, HWND_TOP);
  const HWND hwnd = w.Handle;

  CREATESTRUCT cs;
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.x = x;
  cs.y = y;
  cs.cx = width;
  cs.cy = height;
  cs.style = requested;
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;

  if (!child && parentRec == g.Desktop.get()) {
    MINMAXINFO mmi = WinQueryMinMax(w);
    if (!IsWindow(hwnd)) return nullptr;
    // A resizable top-level window is clamped to its track sizes. The max guards the case where a
    // handler set the maximum below the minimum.
    if ((w.Style & WS_THICKFRAME) != 0) {
      int32_t cx = std::clamp(width, mmi.ptMinTrackSize.X, std::max(mmi.ptMinTrackSize.X, mmi.ptMaxTrackSize.X));
      int32_t cy = std::clamp(height, mmi.ptMinTrackSize.Y, std::max(mmi.ptMinTrackSize.Y, mmi.ptMaxTrackSize.Y));
      if (cx != width || cy != height) {
        cs.cx = width = cx;
        cs.cy = height = cy;
        w.WindowRect = w.ClientRect = w.NormalRect = Bounds(x, y, width, height);
      }
    }
  }

  // A zero from WM_NCCREATE tears the window down without WM_DESTROY and fails the creation.
  if (WinCallProc(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) == 0) {
    if (IsWindow(hwnd)) {
      w.Destroying = true;
      WinCallProc(w, WM_NCDESTROY, 0, 0);
      WinInputWindowGone(w);
      WinKillTimersOf(hwnd);
      WinPurgePosted(hwnd);
      Unlink(w);
    }
    return nullptr;
  }
  w.Created = true;
  // Every message from here on may destroy the window, so each step checks the handle again.
  if (!IsWindow(hwnd)) return nullptr;

  TRect r = w.RectInParent();
  // WM_NCCALCSIZE gets the rectangle relative to the parent and turns it into the client
  // rectangle; it is moved back to screen coordinates.
  WinCallProc(w, WM_NCCALCSIZE, 0, reinterpret_cast<LPARAM>(&r));
  if (!IsWindow(hwnd)) return nullptr;
  OffsetRect(r, po.X, po.Y);
  w.ClientRect = r;

  // -1 from WM_CREATE destroys the new window and fails the creation.
  if (WinCallProc(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  if (!IsWindow(hwnd)) return nullptr;
  if (child) SendParentNotify(w, WM_CREATE);
  if (!IsWindow(hwnd)) return nullptr;

  if ((requested & WS_VISIBLE) != 0) {
    int32_t cmd = SW_SHOW;
    if ((requested & WS_MAXIMIZE) != 0) cmd = SW_SHOWMAXIMIZED;
    if ((requested & WS_MINIMIZE) != 0) cmd = SW_SHOWMINIMIZED;
    ShowWindow(hwnd, cmd);
  } else {
    // A hidden window only records min/max state; its rectangle is not changed.
    w.Style |= requested & (WS_MINIMIZE | WS_MAXIMIZE);
  }
  return IsWindow(hwnd) ? hwnd : nullptr;
}

bool DestroyWindow(HWND hwnd) {
  WinAssertMainThread("DestroyWindow");
  TWndRecord* w = WinFind(hwnd);
  if (w == nullptr || w->IsRoot()) return false;
  // Repeated calls while destruction is running or pending succeed without doing anything.
  if (w->Destroying || w->DestroyPending) return true;
  TWinGlobals& g = G();
  // A subtree inside a dispatch is only marked and queued; WinCallProc or a later destroy finishes
  // it. A test reset skips the deferral.
  if (!g.ForceDestroy && SubtreeBusy(*w)) {
    w->DestroyPending = true;
    g.Pending.push_back(hwnd);
    return true;
  }
  DoDestroy(*w);
  return true;
}

bool IsWindow(HWND hwnd) { return WinFindShared(hwnd) != nullptr; }

bool IsWindowVisible(HWND hwnd) {
  TWndRecord* w = WinFind(hwnd);
  return w != nullptr && w->VisibleTree();
}

bool IsWindowEnabled(HWND hwnd) {
  TWndRecord* w = WinFind(hwnd);
  // Only the window's own bit is looked at, not its ancestors'.
  return w != nullptr && (w->Style & WS_DISABLED) == 0;
}

bool EnableWindow(HWND hwnd, bool enable) {
  WinAssertMainThread("EnableWindow");
  TWndRecord* w = WinFind(hwnd);
  if (w == nullptr) return false;
  auto keep = WinSharedOf(*w);
  // Answers whether the window was disabled before the call.
  const bool wasDisabled = (w->Style & WS_DISABLED) != 0;
  if (enable && wasDisabled) {
    w->Style &= ~WS_DISABLED;
    WinCallProc(*w, WM_ENABLE, 1, 0);
  } else if (!enable && !wasDisabled) {
    // WM_CANCELMODE goes out before the bit is set; if the handler destroys the window, nothing
    // more happens.
    WinCallProc(*w, WM_CANCELMODE, 0, 0);
    if (!w->Alive()) return wasDisabled;
    w->Style |= WS_DISABLED;
    // Focus inside the disabled window or its children is dropped.
    if (TWndRecord* f = WinFind(WinFocusHandle()))
      if (f == w || IsChild(hwnd, f->Handle)) SetFocus(nullptr);
    WinCallProc(*w, WM_ENABLE, 0, 0);
  }
  return wasDisabled;
}

bool IsIconic(HWND hwnd) {
  TWndRecord* w = WinFind(hwnd);
  return w != nullptr && (w->Style & WS_MINIMIZE) != 0;
}

bool IsZoomed(HWND hwnd) {
  TWndRecord* w = WinFind(hwnd);
  return w != nullptr && (w->Style & WS_MAXIMIZE) != 0;
}

bool IsChild(HWND parent, HWND hwnd) {
  TWndRecord* p = WinFind(parent);
  TWndRecord* w = WinFind(hwnd);
  if (p == nullptr || w == nullptr) return false;
  // Walks only child-to-parent links, so owned popups are never counted as children.
  for (TWndRecord* r = w; r->IsChild(); r = r->Parent)
    if (r->Parent == p) return true;
  return false;
}

// ================================================================================
// Window longs and procedures
// ================================================================================

intptr_t GetWindowLong(HWND hwnd, int32_t index) {
  TWndRecord* w = WinFind(hwnd);
  if (w == nullptr) return 0;
  switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<intptr_t>(w->WndProc);
    case GWL_HINSTANCE: return reinterpret_cast<intptr_t>(w->Instance);
    case GWL_HWNDPARENT:
      // Children report their parent, top-level windows their owner.
      if (w->IsChild()) return reinterpret_cast<intptr_t>(w->Parent->Handle);
      return reinterpret_cast<intptr_t>(w->Owner != nullptr ? w->Owner->Handle : nullptr);
    case GWL_ID: return w->Id;
    case GWL_STYLE: return intptr_t(w->Style);
    case GWL_EXSTYLE: return intptr_t(w->ExStyle);
    case GWL_USERDATA: return w->UserData;
    default: break;
  }
  if (index >= 0 && size_t(index) + sizeof(intptr_t) <= w->Extra.size()) {
    intptr_t v;
    std::memcpy(&v, w->Extra.data() + index, sizeof v);
    return v;
  }
  return 0;
}

intptr_t SetWindowLong(HWND hwnd, int32_t index, intptr_t value) {
  WinAssertMainThread("SetWindowLong");
  TWndRecord* w = WinFind(hwnd);
  if (w == nullptr || w->IsRoot()) return 0;
  auto keep = WinSharedOf(*w);
  // Every branch answers the value read before the change; indexes that fit nothing answer 0.
  intptr_t old = GetWindowLong(hwnd, index);
  switch (index) {
    case GWL_WNDPROC: w->WndProc = reinterpret_cast<WNDPROC>(value); return old;
    case GWL_HINSTANCE: w->Instance = reinterpret_cast<HINSTANCE>(value); return old;
    case GWL_ID: w->Id = value; return old;
    case GWL_USERDATA: w->UserData = value; return old;
    case GWL_HWNDPARENT: {
      // Children have no owner to change. An owner is taken as its top-level ancestor, and one
      // that would close a cycle is refused.
      if (w->IsChild()) return old;
      TWndRecord* o = WinFind(reinterpret_cast<HWND>(value));
      o = o != nullptr ? WinRootOf(o) : nullptr;
      if (o == w || (o != nullptr && WinIsOwnedBy(*o, *w))) return old;
      w->Owner = o;
      if (w->IsTopLevel()) {
        // A topmost owner pulls the window into the topmost band; a non-topmost owner leaves the
        // band as it was.
        if (o != nullptr && IsTopmost(*o)) SetTopmostWithOwned(*w, true);
        FixTopLevelOrder(w->Parent->Children);
      }
      return old;
    }
    case GWL_STYLE:
    case GWL_EXSTYLE: {
      STYLESTRUCT ss{uint32_t(old), uint32_t(value)};
      // WM_STYLECHANGING may rewrite styleNew. The result is stored and reported, with no geometry
      // recalculation here.
      WinCallProc(*w, WM_STYLECHANGING, WPARAM(intptr_t(index)), reinterpret_cast<LPARAM>(&ss));
      if (!w->Alive() && w->Destroyed) return old;
      if (index == GWL_STYLE)
        w->Style = ss.styleNew;
      else
        w->ExStyle = ss.styleNew;
      WinCallProc(*w, WM_STYLECHANGED, WPARAM(intptr_t(index)), reinterpret_cast<LPARAM>(&ss));
      return old;
    }
    default: break;
  }
  if (index >= 0 && size_t(index) + sizeof(intptr_t) <= w->Extra.size()) {
    std::memcpy(w->Extra.data() + index, &value, sizeof value);
    return old;
  }
  return 0;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  // Unlike WinCallProc, no scheme, depth count or pending destroy is involved.
  if (proc == nullptr) return 0;
  return proc(hwnd, msg, wParam, lParam);
}

// ================================================================================
// Geometry
// ================================================================================

bool SetWindowPos(HWND hwnd, HWND after, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags) {
  WinAssertMainThread("SetWindowPos");
  TWndRecord* w = WinFind(hwnd);
  if (w == nullptr || w->IsRoot()) return false;
  auto keep = WinSharedOf(*w);
  const uint32_t internal = SWP_NOCLIENTSIZE | SWP_NOCLIENTMOVE | SWP_STATECHANGED;
  // Caller-supplied internal flags are stripped. Show wins over hide, and a show of a visible
  // window or a hide of a hidden one is dropped, so neither counts as a change.
  auto normalize = [&](uint32_t f) {
    f &= ~internal;
    const bool visible = (w->Style & WS_VISIBLE) != 0;
    if ((f & SWP_SHOWWINDOW) != 0 && (f & SWP_HIDEWINDOW) != 0) f &= ~SWP_HIDEWINDOW;
    if ((f & SWP_SHOWWINDOW) != 0 && visible) f &= ~SWP_SHOWWINDOW;
    if ((f & SWP_HIDEWINDOW) != 0 && !visible) f &= ~SWP_HIDEWINDOW;
    return f;
  };
  flags = normalize(flags);
  // Topmost requests apply only to top-level windows; for others they mean HWND_TOP.
  if (!w->IsTopLevel() && (after == HWND_TOPMOST || after == HWND_NOTOPMOST)) after = HWND_TOP;
  if (after == hwnd) flags |= SWP_NOZORDER;

  // x, y, cx and cy are relative to the parent's client area, like RectInParent.
  const TRect cur = w->RectInParent();
  WINDOWPOS wp;
  wp.hwnd = hwnd;
  wp.hwndInsertAfter = after;
  wp.x = (flags & SWP_NOMOVE) != 0 ? cur.Left : x;
  wp.y = (flags & SWP_NOMOVE) != 0 ? cur.Top : y;
  wp.cx = (flags & SWP_NOSIZE) != 0 ? cur.Width() : std::max(cx, 0);
  wp.cy = (flags & SWP_NOSIZE) != 0 ? cur.Height() : std::max(cy, 0);
  wp.flags = flags;
  if ((flags & SWP_NOSENDCHANGING) == 0) {
    // The handler may rewrite wp, so the flags are normalized again and the insert-after taken
    // from it. If the handler destroys the window, the call fails.
    WinCallProc(*w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    if (w->Destroyed) return false;
    flags = normalize(wp.flags);
    after = wp.hwndInsertAfter;
    if (!w->IsTopLevel() && (after == HWND_TOPMOST || after == HWND_NOTOPMOST)) after = HWND_TOP;
  }
  TRect newRect = Bounds((flags & SWP_NOMOVE) != 0 ? cur.Left : wp.x, (flags & SWP_NOMOVE) != 0 ? cur.Top : wp.y,
                         (flags & SWP_NOSIZE) != 0 ? cur.Width() : std::max(wp.cx, 0),
                         (flags & SWP_NOSIZE) != 0 ? cur.Height() : std::max(wp.cy, 0));
  wp.x = newRect.Left;
  wp.y = newRect.Top;
  wp.cx = newRect.Width();
  wp.cy = newRect.Height();
  const bool sized = newRect.Width() != cur.Width() || newRect.Height() != cur.Height();
  const bool moved = newRect.Left != cur.Left || newRect.Top != cur.Top;
  const TPoint po = WinParentOrigin(*w);
  const TRect oldWindow = w->WindowRect;
  const TRect oldClient = w->ClientRect;
  TRect oldClientP = oldClient;
  OffsetRect(oldClientP, -po.X, -po.Y);

  TRect newClientP;
  // A minimized window gets an empty client rectangle at its top-left. A size change or
  // SWP_FRAMECHANGED asks WM_NCCALCSIZE, given the new window, old window and old client
  // rectangles. Otherwise the client moves with the window.
  if ((w->Style & WS_MINIMIZE) != 0) {
    newClientP = TRect{newRect.Left, newRect.Top, newRect.Left, newRect.Top};
  } else if (sized || (flags & SWP_FRAMECHANGED) != 0) {
    NCCALCSIZE_PARAMS p;
    p.rgrc[0] = newRect;
    p.rgrc[1] = cur;
    p.rgrc[2] = oldClientP;
    p.lppos = &wp;
    WinCallProc(*w, WM_NCCALCSIZE, 1, reinterpret_cast<LPARAM>(&p));
    if (w->Destroyed) return false;
    newClientP = p.rgrc[0];
  } else {
    newClientP = oldClientP;
    OffsetRect(newClientP, newRect.Left - cur.Left, newRect.Top - cur.Top);
  }

  // Apply.
  TRect newWindow = newRect;
  OffsetRect(newWindow, po.X, po.Y);
  TRect newClient = newClientP;
  OffsetRect(newClient, po.X, po.Y);
  const bool wasVisible = (w->Style & WS_VISIBLE) != 0;
  // Children are shifted by the client's movement before the new rectangles are stored. A client
  // moving from (10,30) to (110,30) moves every child subtree by (100,0).
  for (TWndRecord* c : w->Children)
    OffsetTree(*c, newClient.Left - oldClient.Left, newClient.Top - oldClient.Top, true);
  w->WindowRect = newWindow;
  w->ClientRect = newClient;
  // NormalRect follows only while the window is neither minimized nor maximized; it is the restore
  // target.
  if ((w->Style & (WS_MINIMIZE | WS_MAXIMIZE)) == 0) w->NormalRect = newWindow;
  bool zChanged = false;
  if ((flags & SWP_NOZORDER) == 0) zChanged = ZPlace(*w, after);
  if ((flags & SWP_SHOWWINDOW) != 0) w->Style |= WS_VISIBLE;
  if ((flags & SWP_HIDEWINDOW) != 0) w->Style &= ~WS_VISIBLE;

  const bool clientMoved = newClientP.Left != oldClientP.Left || newClientP.Top != oldClientP.Top;
  const bool clientSized = newClientP.Width() != oldClientP.Width() || newClientP.Height() != oldClientP.Height();
  TWinPosChange ch;
  ch.OldWindow = oldWindow;
  ch.OldClient = oldClient;
  ch.WasVisible = wasVisible;
  ch.Visible = (w->Style & WS_VISIBLE) != 0;
  ch.Moved = moved || oldWindow.Left != newWindow.Left || oldWindow.Top != newWindow.Top;
  ch.Resized = sized;
  ch.ZOrderChanged = zChanged;
  ch.Flags = flags;
  // Hooks and the backend hear only of real changes. Message-only and child windows are not passed
  // to the backend.
  if (ch.Moved || ch.Resized || zChanged || clientMoved || clientSized ||
      (flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_FRAMECHANGED)) != 0) {
    if (WinHooks().WindowPosChanged) WinHooks().WindowPosChanged(*w, ch);
    if (w->IsTopLevel() && !w->IsMessageOnly()) WinBackend().TopLevelChanged(hwnd, ch);
  }
  if ((flags & SWP_HIDEWINDOW) != 0) WinInputWindowHidden(*w);
  // Activation can run user code, so the window is checked again before WM_WINDOWPOSCHANGED.
  if ((flags & SWP_NOACTIVATE) == 0 && (w->Style & WS_VISIBLE) != 0 && WinIsActivatable(*w)) WinActivate(w, WA_ACTIVE);
  if (w->Destroyed) return false;

  bool sendSize = clientSized || G().ForceClientSize;
  bool sendMove = clientMoved;
  // NeedSizeMove forces both client notifications for a visible window.
  if (w->NeedSizeMove && (w->Style & WS_VISIBLE) != 0) sendSize = sendMove = true;
  wp.flags = flags;
  // SWP_NOCLIENTSIZE and SWP_NOCLIENTMOVE tell WM_WINDOWPOSCHANGED that the client did not change.
  if (!sendSize) wp.flags |= SWP_NOCLIENTSIZE;
  if (!sendMove) wp.flags |= SWP_NOCLIENTMOVE;
  WinCallProc(*w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  return true;
}

bool MoveWindow(HWND hwnd, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

bool BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

bool ShowWindow(HWND hwnd, int32_t cmd) {
  WinAssertMainThread("ShowWindow");
  TWndRecord* w = WinFind(hwnd);
  if (w == nullptr || w->IsRoot()) return false;
  auto keep = WinSharedOf(*w);
  // ShowWindow answers whether the window was visible before the call.
  const bool was = (w->Style & WS_VISIBLE) != 0;
  enum { kKeep, kRestore, kMinimize, kMaximize } state = kKeep;
  bool activate = false;
  switch (cmd) {
    case SW_HIDE:
      if (!was) return false;
      // WM_SHOWWINDOW goes out before the hide, and the hide never activates.
      WinCallProc(*w, WM_SHOWWINDOW, 0, 0);
      if (!w->Destroyed)
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
      return true;
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
    case SW_RESTORE:
      state = kRestore;
      activate = true;
      break;
    case SW_SHOWMINIMIZED:
      state = kMinimize;
      activate = true;
      break;
    case SW_SHOWMAXIMIZED:
      state = kMaximize;
      activate = true;
      break;
    case SW_SHOWNOACTIVATE: state = kRestore; break;
    case SW_SHOW: activate = true; break;
    case SW_MINIMIZE:
    case SW_FORCEMINIMIZE:
    case SW_SHOWMINNOACTIVE: state = kMinimize; break;
    case SW_SHOWNA: break;
    default: return was;
  }
  // Only top-level windows are activated.
  if (!w->IsTopLevel()) activate = false;
  if (!was) {
    WinCallProc(*w, WM_SHOWWINDOW, 1, 0);
    if (w->Destroyed) return was;
  }
  const bool isMin = (w->Style & WS_MINIMIZE) != 0;
  const bool isMax = (w->Style & WS_MAXIMIZE) != 0;
  // SW_RESTORE of a window that was maximized before minimizing returns it to maximized.
  if (state == kRestore && isMin && cmd == SW_RESTORE && w->RestoreToMaximized) state = kMaximize;
  bool geometry = false;
  TRect target;
  if (state == kRestore && (isMin || isMax)) {
    w->Style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    w->RestoreToMaximized = false;
    target = w->NormalRect;
    geometry = true;
  } else if (state == kMinimize && !isMin) {
    // Minimizing remembers whether the window was maximized, for a later SW_RESTORE.
    w->RestoreToMaximized = isMax;
    w->Style = (w->Style | WS_MINIMIZE) & ~WS_MAXIMIZE;
    target = IconicRect(*w);
    geometry = true;
  } else if (state == kMaximize && !isMax) {
    w->Style = (w->Style | WS_MAXIMIZE) & ~WS_MINIMIZE;
    target = MaximizedRect(*w);
    if (w->Destroyed) return was;
    geometry = true;
  }
  uint32_t flags = SWP_SHOWWINDOW;
  // Non-activating commands also keep the z-order.
  if (!activate) flags |= SWP_NOACTIVATE | SWP_NOZORDER;
  if (geometry) {
    // Normal and maximized targets are in screen coordinates and are moved into the parent's; the
    // iconic rectangle is used as it is.
    TRect p = state == kMinimize ? target : ToParent(*w, target);
    flags |= SWP_FRAMECHANGED;
    struct TForce {
      TForce() { G().ForceClientSize = true; }
      ~TForce() { G().ForceClientSize = false; }
    } force;
    SetWindowPos(hwnd, HWND_TOP, p.Left, p.Top, p.Width(), p.Height(), flags);
  } else {
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, flags | SWP_NOMOVE | SWP_NOSIZE);
  }
  // Minimizing by any command but SW_SHOWMINIMIZED hands activation to another window if this one
  // was active.
  if (state == kMinimize && cmd != SW_SHOWMINIMIZED && IsWindow(hwnd) && WinActiveHandle() == hwnd) WinActivateOther(w);
  return was;
}

bool GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  TWndRecord* w = WinFind(hwnd);
  if (w == nullptr || placement == nullptr) return false;
  placement->length = sizeof(WINDOWPLACEMENT);
  placement->flags = ((w->Style & WS_MINIMIZE) != 0 && w->RestoreToMaximized) ? WPF_RESTORETOMAXIMIZED : 0;
  placement->showCmd = (w->Style & WS_MINIMIZE) != 0   ? SW_SHOWMINIMIZED
                       : (w->Style & WS_MAXIMIZE) != 0 ? SW_SHOWMAXIMIZED
                                                       : SW_SHOWNORMAL;
  placement->ptMinPosition = w->MinPosition;
  placement->ptMaxPosition = w->MaxPosition;
  // The normal rectangle is reported relative to the parent, minus the workspace offset;
  // SetWindowPlacement applies the inverse.
  TRect r = ToParent(*w, w->NormalRect);
  TPoint ws = WorkspaceOffset(*w);
  OffsetRect(r, -ws.X, -ws.Y);
  placement->rcNormalPosition = r;
  return true;
}

void SetWindowShownMaximized(HWND hwnd, bool maximized) {
  WinAssertMainThread("SetWindowShownMaximized");
  TWndRecord* w = WinFind(hwnd);
  if (w != nullptr && w->IsTopLevel() && !w->IsMessageOnly()) WinBackend().ShownMaximized(hwnd, maximized);
}

bool SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
  WinAssertMainThread("SetWindowPlacement");
  TWndRecord* w = WinFind(hwnd);
  if (w == nullptr || placement == nullptr) return false;
  auto keep = WinSharedOf(*w);
  if ((placement->flags & WPF_SETMINPOSITION) != 0) w->MinPosition = placement->ptMinPosition;
  // The maximized position is always taken; the minimized one only with WPF_SETMINPOSITION.
  w->MaxPosition = placement->ptMaxPosition;
  TRect r = placement->rcNormalPosition;
  TPoint ws = WorkspaceOffset(*w);
  OffsetRect(r, ws.X, ws.Y);
  TPoint po = WinParentOrigin(*w);
  TRect screen = r;
  OffsetRect(screen, po.X, po.Y);
  w->NormalRect = screen;
  if ((placement->flags & WPF_RESTORETOMAXIMIZED) != 0) w->RestoreToMaximized = true;
  // The window is moved only in the normal state; a minimized or maximized window just records the
  // rectangle for its restore.
  if ((w->Style & (WS_MINIMIZE | WS_MAXIMIZE)) == 0)
    SetWindowPos(hwnd, nullptr, r.Left, r.Top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  if (!IsWindow(hwnd)) return false;
  // The show command runs unless it would hide an already hidden window.
  if (placement->showCmd != SW_HIDE || (w->Style & WS_VISIBLE) != 0) ShowWindow(hwnd, int32_t(placement->showCmd));
  return true;
}

// ================================================================================
// Tree
// ================================================================================

HWND GetDesktopWindow() { return WinDesktop().Handle; }

HWND GetParent(HWND hwnd) {
  TWndRecord* w = WinFind(hwnd);
  if (w == nullptr) return nullptr;
  if (w->IsChild()) return w->Parent->Handle;
  // Top-level windows report their owner only when they are popups.
  if ((w->Style & WS_POPUP) != 0 && w->Owner != nullptr) return w->Owner->Handle;
  return nullptr;
}

HWND SetParent(HWND child, HWND newParent) {
  WinAssertMainThread("SetParent");
  TWndRecord* w = WinFind(child);
  if (w == nullptr || w->IsRoot()) return nullptr;
  TWndRecord* p;
  if (newParent == nullptr)
    p = &WinDesktop();
  else if (newParent == HWND_MESSAGE)
    p = &WinMessageRoot();
  else
    p = WinFind(newParent);
  if (p == nullptr || p == w) return nullptr;
  // A new parent inside the window's own subtree is refused; the same parent answers its handle
  // and changes nothing.
  for (TWndRecord* a = p; a != nullptr; a = a->Parent)
    if (a == w) return nullptr;
  TWndRecord* old = w->Parent;
  HWND oldHandle = old->Handle;
  if (old == p) return oldHandle;
  const TRect rel = w->RectInParent();
  const TRect oldWindow = w->WindowRect;
  auto& list = old->Children;
  list.erase(std::remove(list.begin(), list.end(), w), list.end());
  w->Parent = p;
  if (p->IsRoot()) {
    w->Owner = nullptr;
    ZPlace(*w, HWND_TOP);
  } else {
    w->Owner = nullptr;
    // Under a real parent the window goes to the front of the list, the top; under a root ZPlace
    // sets its place. Either way the owner is dropped.
    p->Children.insert(p->Children.begin(), w);
  }
  TPoint po = WinParentOrigin(*w);
  // Keeps the position relative to the parent. With a relative rectangle at (10,10), a new client
  // origin of (200,100) and an old window at (50,60), the tree shifts by (160,50).
  OffsetTree(*w, rel.Left + po.X - oldWindow.Left, rel.Top + po.Y - oldWindow.Top, true);
  if (WinHooks().ParentChanged) WinHooks().ParentChanged(*w, old);
  // The style bit is kept; input is told only when the window is no longer seen.
  if ((w->Style & WS_VISIBLE) != 0 && !w->VisibleTree()) WinInputWindowHidden(*w);
  return oldHandle;
}

HWND GetWindow(HWND hwnd, uint32_t cmd) {
  TWndRecord* w = WinFind(hwnd);
  if (w == nullptr) return nullptr;
  auto handleAt = [](const std::vector<TWndRecord*>& list, size_t i) -> HWND {
    return i < list.size() ? list[i]->Handle : nullptr;
  };
  if (cmd == GW_CHILD) return handleAt(w->Children, 0);
  if (cmd == GW_OWNER) return w->Owner != nullptr ? w->Owner->Handle : nullptr;
  if (cmd == GW_ENABLEDPOPUP) {
    // Finds the first visible, enabled top-level window directly owned by w, in z-order.
    for (TWndRecord* c : WinDesktop().Children)
      if (c->Owner == w && (c->Style & WS_VISIBLE) != 0 && (c->Style & WS_DISABLED) == 0) return c->Handle;
    return nullptr;
  }
  if (w->Parent == nullptr) return nullptr;
  const auto& list = w->Parent->Children;
  auto it = std::find(list.begin(), list.end(), w);
  size_t i = size_t(it - list.begin());
  switch (cmd) {
    case GW_HWNDFIRST: return handleAt(list, 0);
    case GW_HWNDLAST: return list.empty() ? nullptr : list.back()->Handle;
    // Lower indexes are higher in the z-order, so GW_HWNDNEXT is the window below and GW_HWNDPREV
    // the one above.
    case GW_HWNDNEXT: return handleAt(list, i + 1);
    case GW_HWNDPREV: return i == 0 ? nullptr : handleAt(list, i - 1);
    default: return nullptr;
  }
}

HWND GetTopWindow(HWND hwnd) {
  // A null handle stands for the desktop.
  TWndRecord* w = hwnd == nullptr ? &WinDesktop() : WinFind(hwnd);
  if (w == nullptr || w->Children.empty()) return nullptr;
  return w->Children.front()->Handle;
}

HWND GetAncestor(HWND hwnd, uint32_t flags) {
  TWndRecord* w = WinFind(hwnd);
  if (w == nullptr || w->IsRoot()) return nullptr;
  switch (flags) {
    case GA_PARENT: return w->Parent->Handle;
    case GA_ROOT: return WinRootOf(w)->Handle;
    case GA_ROOTOWNER: {
      // GA_ROOTOWNER climbs the owner chain from the top-level ancestor.
      TWndRecord* r = WinRootOf(w);
      while (r->Owner != nullptr) r = r->Owner;
      return r->Handle;
    }
    default: return nullptr;
  }
}

namespace {
bool EnumList(const std::vector<HWND>& handles, WNDENUMPROC proc, LPARAM data) {
  if (proc == nullptr) return false;
  // Windows destroyed by earlier callbacks are skipped; a false from the callback stops the
  // enumeration, which then answers false.
  for (HWND h : handles)
    if (IsWindow(h) && !proc(h, data)) return false;
  return true;
}
std::vector<HWND> HandlesOf(const std::vector<TWndRecord*>& list) {
  std::vector<HWND> out;
  out.reserve(list.size());
  for (TWndRecord* r : list) out.push_back(r->Handle);
  return out;
}
bool TextMatch(const String& text, const char* pattern) { return pattern == nullptr || SameText(text, pattern); }
bool ClassMatch(const TWndRecord& w, const char* cls) {
  if (cls == nullptr) return true;
  if (IS_INTRESOURCE(cls)) return w.Class->Atom == reinterpret_cast<uintptr_t>(cls);
  return SameText(w.Class->Name, cls);
}
}  // namespace

bool EnumWindows(WNDENUMPROC proc, LPARAM data) { return EnumList(HandlesOf(WinDesktop().Children), proc, data); }

bool EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM data) {
  TWndRecord* p = parent == nullptr ? &WinDesktop() : WinFind(parent);
  if (p == nullptr) return false;
  std::vector<HWND> handles;
  // Every descendant, pre-order, without the parent itself; a null parent covers the whole desktop
  // tree.
  for (TWndRecord* c : p->Children)
    WinWalk(*c, [&](TWndRecord& r) {
      handles.push_back(r.Handle);
      return true;
    });
  return EnumList(handles, proc, data);
}

bool EnumThreadWindows(uint32_t threadId, WNDENUMPROC proc, LPARAM data) {
  // All windows belong to the main thread.
  if (threadId != MainThreadID.load()) return false;
  return EnumWindows(proc, data);
}

HWND FindWindowEx(HWND parent, HWND childAfter, const char* className, const char* windowName) {
  TWndRecord* p = parent == nullptr ? &WinDesktop() : parent == HWND_MESSAGE ? &WinMessageRoot() : WinFind(parent);
  if (p == nullptr) return nullptr;
  // The search begins after childAfter; if childAfter is not a direct child, nothing is found.
  // Titles are compared with the stored Text, and a null pattern matches everything.
  bool started = childAfter == nullptr;
  for (TWndRecord* c : p->Children) {
    if (!started) {
      started = c->Handle == childAfter;
      continue;
    }
    if (c->Alive() && ClassMatch(*c, className) && TextMatch(c->Text, windowName)) return c->Handle;
  }
  return nullptr;
}

HWND FindWindow(const char* className, const char* windowName) {
  return FindWindowEx(nullptr, nullptr, className, windowName);
}

// ================================================================================
// Hit testing
// ================================================================================

bool WinRegionContains(const TWndRecord& w, TPoint screen) {
  if (!w.WindowRgn) return true;
  // The window region is kept relative to the window's top-left corner.
  return w.WindowRgn->Contains(screen.X - w.WindowRect.Left, screen.Y - w.WindowRect.Top);
}

namespace {
TWinHit Descend(TWndRecord& w, TPoint pt) {
  const HWND self = w.Handle;
  if (PtInRect(w.ClientRect, pt)) {
    // Children are taken from a snapshot, topmost first, because WM_NCHITTEST handlers may change
    // the tree.
    std::vector<HWND> children = HandlesOf(w.Children);
    for (HWND h : children) {
      TWndRecord* c = WinFind(h);
      if (c == nullptr || (c->Style & WS_VISIBLE) == 0) continue;
      if (!PtInRect(c->WindowRect, pt) || !WinRegionContains(*c, pt)) continue;
      // A disabled child stops the search among its siblings, so its parent takes the input.
      if ((c->Style & WS_DISABLED) != 0) break;  // the parent takes the input
      TWinHit hit = Descend(*c, pt);
      if (hit.Window != nullptr) return hit;
    }
  }
  // Looked up again because a child's handler may have destroyed this window.
  TWndRecord* again = WinFind(self);
  if (again == nullptr) return {};
  LRESULT code = WinCallProc(*again, WM_NCHITTEST, 0, MAKELPARAM(pt.X, pt.Y));
  // HTTRANSPARENT answers no hit, so the caller goes on to the next window below.
  if (code == HTTRANSPARENT || !IsWindow(self)) return {};
  return TWinHit{self, code};
}
}  // namespace

TWinHit WinHitTest(TPoint pt) {
  std::vector<HWND> tops = HandlesOf(WinDesktop().Children);
  for (HWND h : tops) {
    TWndRecord* top = WinFind(h);
    if (top == nullptr || (top->Style & WS_VISIBLE) == 0) continue;
    // Layered windows that also have WS_EX_TRANSPARENT let the point through.
    if ((top->ExStyle & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) == (WS_EX_LAYERED | WS_EX_TRANSPARENT)) continue;
    if (!PtInRect(top->WindowRect, pt) || !WinRegionContains(*top, pt)) continue;
    // A disabled top-level window answers HTERROR without any hit-test message.
    if ((top->Style & WS_DISABLED) != 0) return TWinHit{h, HTERROR};
    TWinHit hit = Descend(*top, pt);
    if (hit.Window != nullptr) return hit;
  }
  return {};
}

HWND WindowFromPoint(TPoint pt) {
  WinAssertMainThread("WindowFromPoint");
  return WinHitTest(pt).Window;
}

HWND ChildWindowFromPointEx(HWND parent, TPoint pt, uint32_t flags) {
  TWndRecord* p = WinFind(parent);
  if (p == nullptr) return nullptr;
  // pt is relative to the parent's client area, except for roots where it is a screen point. Only
  // direct children are tested; the parent itself is answered when no child contains the point.
  TPoint s{pt.X + p->ClientRect.Left, pt.Y + p->ClientRect.Top};
  if (p->IsRoot()) s = pt;
  if (!p->IsRoot() && !PtInRect(p->ClientRect, s)) return nullptr;
  for (TWndRecord* c : p->Children) {
    if ((flags & CWP_SKIPINVISIBLE) != 0 && (c->Style & WS_VISIBLE) == 0) continue;
    if ((flags & CWP_SKIPDISABLED) != 0 && (c->Style & WS_DISABLED) != 0) continue;
    if ((flags & CWP_SKIPTRANSPARENT) != 0 && (c->ExStyle & WS_EX_TRANSPARENT) != 0) continue;
    if (PtInRect(c->WindowRect, s) && WinRegionContains(*c, s)) return c->Handle;
  }
  return parent;
}

HWND ChildWindowFromPoint(HWND parent, TPoint pt) { return ChildWindowFromPointEx(parent, pt, CWP_ALL); }

// ================================================================================
// Rectangles and coordinates
// ================================================================================

bool GetWindowRect(HWND hwnd, TRect* rect) {
  TWndRecord* w = WinFind(hwnd);
  if (w == nullptr || rect == nullptr) return false;
  *rect = w->WindowRect;
  return true;
}

bool GetClientRect(HWND hwnd, TRect* rect) {
  TWndRecord* w = WinFind(hwnd);
  if (w == nullptr || rect == nullptr) return false;
  *rect = TRect{0, 0, std::max(w->ClientRect.Width(), 0), std::max(w->ClientRect.Height(), 0)};
  return true;
}

bool ClientToScreen(HWND hwnd, TPoint* pt) {
  TWndRecord* w = WinFind(hwnd);
  if (w == nullptr || pt == nullptr) return false;
  pt->X += w->ClientRect.Left;
  pt->Y += w->ClientRect.Top;
  return true;
}

bool ScreenToClient(HWND hwnd, TPoint* pt) {
  TWndRecord* w = WinFind(hwnd);
  if (w == nullptr || pt == nullptr) return false;
  pt->X -= w->ClientRect.Left;
  pt->Y -= w->ClientRect.Top;
  return true;
}

int32_t MapWindowPoints(HWND from, HWND to, TPoint* points, uint32_t count) {
  // A null window or a root means screen coordinates.
  TPoint a{0, 0}, b{0, 0};
  if (from != nullptr) {
    TWndRecord* w = WinFind(from);
    if (w == nullptr) return 0;
    if (!w->IsRoot()) a = w->ClientOrigin();
  }
  if (to != nullptr) {
    TWndRecord* w = WinFind(to);
    if (w == nullptr) return 0;
    if (!w->IsRoot()) b = w->ClientOrigin();
  }
  const int32_t dx = a.X - b.X, dy = a.Y - b.Y;
  for (uint32_t i = 0; points != nullptr && i < count; ++i) {
    points[i].X += dx;
    points[i].Y += dy;
  }
  // The offset is packed into 16-bit halves: from a client origin (100,50) to (30,20) gives dx 70
  // and dy 30.
  return int32_t(MAKELONG(uint16_t(dx), uint16_t(dy)));
}

int32_t MapWindowPoints(HWND from, HWND to, TRect* rect) {
  if (rect == nullptr) return 0;
  TPoint p[2] = {{rect->Left, rect->Top}, {rect->Right, rect->Bottom}};
  int32_t r = MapWindowPoints(from, to, p, 2);
  *rect = TRect{p[0].X, p[0].Y, p[1].X, p[1].Y};
  return r;
}

// ================================================================================
// Text
// ================================================================================

bool SetWindowText(HWND hwnd, const char* text) {
  if (!IsWindow(hwnd)) return false;
  // A null text is sent as an empty string; the answer is whether the handler returned nonzero.
  return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : "")) != 0;
}

int32_t GetWindowText(HWND hwnd, char* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return 0;
  // The buffer is emptied first, so a dead window leaves an empty string.
  buffer[0] = 0;
  if (!IsWindow(hwnd)) return 0;
  return int32_t(SendMessage(hwnd, WM_GETTEXT, WPARAM(size), reinterpret_cast<LPARAM>(buffer)));
}

int32_t GetWindowTextLength(HWND hwnd) {
  if (!IsWindow(hwnd)) return 0;
  return int32_t(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

String GetWindowTextString(HWND hwnd) {
  int32_t n = GetWindowTextLength(hwnd);
  if (n <= 0) return String();
  String s(size_t(n) + 1, '\0');
  // One extra byte for the terminator; the string is cut to what WM_GETTEXT really copied.
  int32_t got = GetWindowText(hwnd, s.data(), n + 1);
  s.resize(size_t(std::max(got, 0)));
  return s;
}

uint32_t GetWindowThreadProcessId(HWND hwnd, uint32_t* processId) {
  if (!IsWindow(hwnd)) return 0;
  if (processId != nullptr) *processId = uint32_t(getpid());
  return MainThreadID.load();
}

bool AttachThreadInput(uint32_t, uint32_t, bool) { return true; }

// ================================================================================
// Utility windows
// ================================================================================

HWND AllocateHWnd(TWndMethod method) {
  WinAssertMainThread("AllocateHWnd");
  WinEnsureInit();
  // The helper class is registered on first use.
  if (!FindClass(kUtilClass)) {
    WNDCLASS wc;
    wc.lpfnWndProc = UtilWindowProc;
    wc.lpszClassName = kUtilClass;
    RegisterClass(wc);
  }
  HWND h =
      CreateWindowEx(WS_EX_TOOLWINDOW, kUtilClass, "", WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  // The method is attached after creation, so the creation messages take the default path in
  // UtilWindowProc.
  if (TWndRecord* w = WinFind(h)) w->Method = std::move(method);
  return h;
}

void DeallocateHWnd(HWND hwnd) {
  if (TWndRecord* w = WinFind(hwnd)) {
    // The method is cleared first, so no message sent during destruction reaches it.
    w->Method = nullptr;
    DestroyWindow(hwnd);
  }
}

// ================================================================================
// Reset
// ================================================================================

void WinResetWindows() {
  TWinGlobals& g = G();
  WinEnsureInit();
  // ForceDestroy skips the busy deferral, and dispatch depths are forced to zero. Four passes also
  // catch windows created while earlier ones were destroyed. Classes are kept.
  g.ForceDestroy = true;
  for (int pass = 0; pass < 4; ++pass) {
    for (TWndRecord* root : {g.Desktop.get(), g.MessageRoot.get()}) {
      std::vector<HWND> handles = HandlesOf(root->Children);
      for (HWND h : handles)
        if (TWndRecord* w = WinFind(h)) {
          w->DispatchDepth = 0;
          w->DestroyPending = false;
          DestroyWindow(h);
        }
    }
  }
  g.ForceDestroy = false;
  g.Pending.clear();
  g.DestroyNesting = 0;
  g.Cascade = 0;
  g.ForceClientSize = false;
  g.Desktop->WindowRect = g.Desktop->ClientRect = WinVirtualScreen();
}

void WinMonitorsChanged() {
  WinEnsureInit();
  G().Desktop->WindowRect = G().Desktop->ClientRect = WinVirtualScreen();
}

std::vector<HWND> WinTopLevelHandles() {
  TWinGlobals& g = G();
  std::vector<HWND> out;
  if (!g.Desktop) return out;
  std::lock_guard<std::mutex> lock(g.TableLock);
  // Built from the table under the lock and sorted by handle value, which is creation order, not
  // z-order.
  for (auto& [id, rec] : g.Table)
    if (rec->Parent == g.Desktop.get() && !rec->Destroyed) out.push_back(rec->Handle);
  std::sort(out.begin(), out.end());
  return out;
}

TWinHooks& WinHooks() {
  // Allocated once and never deleted, so its destructor never runs at exit.
  static TWinHooks* hooks = new TWinHooks;
  return *hooks;
}

void WinResetState() {
  WinAssertMainThread("WinResetState");
  WinResetWindows();
  WinResetQueue();
  WinResetInput();
  WinResetCursors();
  WinResetMetrics();
  if (WinHooks().Reset) WinHooks().Reset();
}
