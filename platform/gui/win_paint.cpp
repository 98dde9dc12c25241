// Painting: update regions, WM_PAINT and WM_ERASEBKGND, retained surfaces and
// window DCs, scrolling, window regions and layered attributes.
//
// The defaults of this layer (painting, the non-client frame, scroll bars,
// the caret, drag and drop) reach the core through WinHooks(), which
// WinInstallPaintHooks() fills; the core calls it when it starts.
//
// Window DCs carry the window's position on its top-level surface as their
// device origin: their device coordinates are the window's own (client or
// window area), their viewport and brush origins start at (0, 0), and their
// system clip is in surface coordinates.
#include "platform/gui/win_paint.h"

#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/gui/backend.h"
#include "platform/gui/gdi_internal.h"
#include "platform/gui/syscolors.h"
#include "platform/gui/win_paint_internal.h"

void WinInstallPaintHooks();
// Returns a bitmap that GetDCEx wraps as the desktop DC, with bounds giving its screen rectangle.
// The DC table entry then owns the bitmap, and FreeDC deletes it.
HBITMAP WinComposeDesktop(TRect* bounds);

namespace {

// ---- Regions ----------------------------------------------------------------------

TRegion And(const TRegion& a, const TRegion& b) {
  // The set helpers build a fresh result with TRegion::Combine and leave both operands untouched,
  // so they can be chained on const regions.
  TRegion d;
  TRegion::Combine(d, a, b, RGN_AND);
  return d;
}
TRegion Or(const TRegion& a, const TRegion& b) {
  TRegion d;
  TRegion::Combine(d, a, b, RGN_OR);
  return d;
}
TRegion Diff(const TRegion& a, const TRegion& b) {
  TRegion d;
  TRegion::Combine(d, a, b, RGN_DIFF);
  return d;
}
// Takes the region by value, so the caller's copy keeps its position.
TRegion Moved(TRegion r, int32_t dx, int32_t dy) {
  r.Offset(dx, dy);
  return r;
}
TRect MovedRect(TRect r, int32_t dx, int32_t dy) { return TRect{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy}; }
// The client area in its own coordinates: a ClientRect of {100, 50, 300, 200} gives {0, 0, 200,
// 150}.
TRect ClientBox(const TWndRecord& w) { return TRect{0, 0, w.ClientRect.Width(), w.ClientRect.Height()}; }

// Checks WS_VISIBLE on this window only, not on its ancestors; a null or dead window counts as
// hidden.
bool Shown(const TWndRecord* w) { return w && w->Alive() && (w->Style & WS_VISIBLE) != 0; }

// The window's rectangle and region in coordinates whose origin is o (screen).
TRegion ShapeOf(const TWndRecord& w, TPoint o) {
  // WindowRgn is kept relative to the window's top-left corner, so it moves by the same amount as
  // the rectangle. With WindowRect.Left 120 and o.X 100, both land at x = 20.
  TRegion r(MovedRect(w.WindowRect, -o.X, -o.Y));
  if (w.WindowRgn) r = And(r, Moved(*w.WindowRgn, w.WindowRect.Left - o.X, w.WindowRect.Top - o.Y));
  return r;
}

}  // namespace

// ---- Surfaces -----------------------------------------------------------------------

TSurfaceImage::~TSurfaceImage() {
  if (Bitmap) DeleteObject(Bitmap);
}

// One surface belongs to the root and is shared by every window under it. It is resized lazily to
// the root's current window size on each call. On resize the overlap is copied: going from 300x200
// to 400x150 keeps the top-left 300x150 pixels.
std::shared_ptr<TSurfaceImage> WinSurfaceOf(TWndRecord& w) {
  TWndRecord* root = WinRootOf(&w);
  // Message-only roots never get a surface, and callers get nullptr.
  if (!root || root->IsMessageOnly()) return nullptr;
  if (!root->Surface) root->Surface = std::make_shared<TWndSurface>();
  TWndSurface& s = *root->Surface;
  // A zero or negative size is clamped to 1, so GdiCreateDIB always gets a positive size.
  const int32_t width = root->WindowRect.Width() > 0 ? root->WindowRect.Width() : 1;
  const int32_t height = root->WindowRect.Height() > 0 ? root->WindowRect.Height() : 1;
  if (!s.Image || s.Image->Width != width || s.Image->Height != height) {
    auto image = std::make_shared<TSurfaceImage>();
    image->Bitmap = GdiCreateDIB(width, height, GdiFormat32, nullptr, 0, false);
    if (!image->Bitmap) return s.Image;  // out of memory: keep drawing on the old one
    image->Width = width;
    image->Height = height;
    if (s.Image) {
      // Pixels stay where they were relative to the window's top-left corner.
      const TGdiRaster from = GdiBitmapRaster(s.Image->Bitmap);
      const TGdiRaster to = GdiBitmapRaster(image->Bitmap);
      GdiConvertPixels(from, 0, 0, to, 0, 0, std::min(width, s.Image->Width), std::min(height, s.Image->Height));
    }
    // DCs still holding the old image keep it alive through their own shared_ptr. ReportDC then
    // skips them, because the root's image no longer matches.
    s.Image = image;
  }
  return s.Image;
}

// Created on first use and kept for the window's lifetime.
TWndPaintState& WinPaintStateOf(TWndRecord& w) {
  if (!w.PaintState) w.PaintState = std::make_shared<TWndPaintState>();
  return *w.PaintState;
}

// The root's screen position; subtracting it turns screen coordinates into surface coordinates. It
// is (0, 0) when there is no root.
TPoint WinSurfaceOrigin(TWndRecord& w) {
  TWndRecord* root = WinRootOf(&w);
  return root ? TPoint{root->WindowRect.Left, root->WindowRect.Top} : TPoint{};
}

// Walks from w up through its parents and stops at the first one for which IsRoot holds, without
// checking that one's flag. A WM_SETREDRAW on any window in between freezes all below it.
bool WinRedrawFrozen(const TWndRecord& w) {
  for (const TWndRecord* c = &w; c && !c->IsRoot(); c = c->Parent)
    if (c->RedrawDisabled) return true;
  return false;
}

// The result is in surface coordinates. It starts from the window or client rectangle and cuts it
// by the window's own shape. Each step up to the root then intersects it with the parent's client
// area and shape and subtracts the siblings listed before the current window. Any hidden window on
// the way, or a frozen one, yields an empty region.
TRegion WinVisibleRegion(TWndRecord& w, bool windowArea, bool clipChildren, bool clipSiblings) {
  TWndRecord* root = WinRootOf(&w);
  if (!root || root->IsMessageOnly() || !w.Alive()) return TRegion();
  if (WinRedrawFrozen(w)) return TRegion();
  const TPoint o{root->WindowRect.Left, root->WindowRect.Top};
  TRegion rgn(MovedRect(windowArea ? w.WindowRect : w.ClientRect, -o.X, -o.Y));
  if (w.WindowRgn) rgn = And(rgn, ShapeOf(w, o));
  for (TWndRecord* c = &w; c != root; c = c->Parent) {
    if (!(c->Style & WS_VISIBLE)) return TRegion();
    TWndRecord* p = c->Parent;
    rgn = And(rgn, TRegion(MovedRect(p->ClientRect, -o.X, -o.Y)));
    if (p->WindowRgn) rgn = And(rgn, ShapeOf(*p, o));
    // Ancestors clip their siblings only by their own style; the clipSiblings argument applies to
    // w alone.
    if ((c->Style & WS_CLIPSIBLINGS) || (c == &w && clipSiblings)) {
      for (TWndRecord* s : p->Children) {
        if (s == c) break;
        if (Shown(s)) rgn = Diff(rgn, ShapeOf(*s, o));
      }
    }
    // Once nothing is left, the remaining levels cannot add anything back.
    if (rgn.Empty()) return rgn;
  }
  // A transparent child leaves its parent's pixels under it to the parent.
  // A child shows within the client area only: the frame stays the
  // parent's even where a child runs past the client area.
  if (clipChildren) {
    const TRegion client(MovedRect(w.ClientRect, -o.X, -o.Y));
    for (TWndRecord* child : w.Children)
      if (Shown(child) && !(child->ExStyle & WS_EX_TRANSPARENT)) rgn = Diff(rgn, And(ShapeOf(*child, o), client));
  }
  return rgn;
}

// rect is in the top window's surface coordinates. Empty rectangles and dead or hidden windows
// send nothing to the backend.
void WinReportChanged(TWndRecord& top, const TRect& rect) {
  if (IsRectEmpty(rect) || !top.Alive()) return;
  if (!(top.Style & WS_VISIBLE)) return;
  WinBackend().Present(top.Handle, rect);
}

// Null when the window has no class.
HBRUSH WinClassBackground(const TWndRecord& w) { return w.Class ? w.Class->Background : nullptr; }

// ---- Window DCs ---------------------------------------------------------------------

namespace {

// Paint DCs are freed only by EndPaint, since ReleaseDC refuses them. Desktop DCs own their bitmap
// and are never reported.
enum class TDCKind : uint8_t { Client, Window, Paint, Desktop };

struct TWinDC {
  HWND Wnd = nullptr;
  TDCKind Kind = TDCKind::Client;
  // Holds the surface image for as long as the DC is out, even after WinSurfaceOf replaces it.
  std::shared_ptr<TSurfaceImage> Image;  // window DCs
  HBITMAP DesktopBitmap = nullptr;       // the desktop DC's composition
};

std::unordered_map<HDC, TWinDC>& DCTable() {
  // Allocated once and never destroyed, so it stays usable while other statics shut down.
  static auto* table = new std::unordered_map<HDC, TWinDC>;
  return *table;
}

// A DC on the window's surface whose device (0, 0) is at `origin` (screen),
// with the system clip `clip` (surface coordinates).
HDC MakeWindowDC(TWndRecord& w, TPoint origin, const TRegion& clip, TDCKind kind) {
  std::shared_ptr<TSurfaceImage> image = WinSurfaceOf(w);
  if (!image) return nullptr;
  const TPoint s = WinSurfaceOrigin(w);
  // The device offset is origin minus the surface origin. With the surface at (100, 100) and a
  // client origin of (130, 160), device (0, 0) falls on surface pixel (30, 60).
  HDC dc = GdiCreateWindowDC(image->Bitmap, TPoint{origin.X - s.X, origin.Y - s.Y});
  if (!dc) return nullptr;
  GdiSetSystemClip(dc, &clip);
  // Registered so that ReleaseDC, EndPaint, WindowFromDC and ScrollDC can find it.
  DCTable()[dc] = TWinDC{w.Handle, kind, image, nullptr};
  return dc;
}

// Reports the DC's visible box to the backend once drawing ends. It skips desktop DCs, DCs whose
// window is gone, and DCs drawn on a surface image that has since been replaced.
void ReportDC(HDC dc, const TWinDC& info) {
  TWndRecord* w = WinFind(info.Wnd);
  if (!w || info.Kind == TDCKind::Desktop) return;
  TWndRecord* root = WinRootOf(w);
  TDC* d = GdiDC(dc);
  if (!root || !d || !root->Surface || root->Surface->Image != info.Image) return;
  WinReportChanged(*root, d->Visible().Box());
}

// Unknown DCs are ignored. A known DC is reported before it is deleted, so its pixels reach the
// backend.
void FreeDC(HDC dc) {
  auto& table = DCTable();
  auto it = table.find(dc);
  if (it == table.end()) return;
  ReportDC(dc, it->second);
  HBITMAP desktop = it->second.DesktopBitmap;
  DeleteDC(dc);  // before the image goes, which it holds selected
  table.erase(it);
  if (desktop) DeleteObject(desktop);
}

}  // namespace

HDC GetDCEx(HWND hwnd, HRGN clip, uint32_t flags) {
  WinAssertMainThread("GetDCEx");
  // The clip handle is taken over and deleted here whenever its value is above 1. The values 0 and
  // 1 are neither used as regions nor deleted.
  HRGN owned = reinterpret_cast<uintptr_t>(clip) > 1 ? clip : nullptr;
  TRegion extra;
  // The region only applies with DCX_INTERSECTRGN or DCX_EXCLUDERGN, but it is deleted in every
  // case.
  const bool haveExtra = owned && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN)) && GdiRegion(owned);
  if (haveExtra) extra = GdiRegion(owned)->Region;
  if (owned) DeleteObject(owned);
  if (!hwnd) {
    TRect bounds;
    HBITMAP bmp = WinComposeDesktop(&bounds);
    if (!bmp) return nullptr;
    // Device coordinates of the desktop are screen coordinates.
    HDC dc = GdiCreateWindowDC(bmp, TPoint{-bounds.Left, -bounds.Top});
    if (!dc) {
      DeleteObject(bmp);
      return nullptr;
    }
    // No system clip is set. The table entry keeps the composed bitmap so FreeDC can delete it
    // after the DC.
    DCTable()[dc] = TWinDC{nullptr, TDCKind::Desktop, nullptr, bmp};
    return dc;
  }
  TWndRecord* w = WinFind(hwnd);
  if (!w) return nullptr;
  const bool windowArea = (flags & DCX_WINDOW) != 0;
  // Either the flag or the window's own style turns clipping on.
  const bool clipChildren = (flags & DCX_CLIPCHILDREN) || (w->Style & WS_CLIPCHILDREN);
  const bool clipSiblings = (flags & DCX_CLIPSIBLINGS) || (w->Style & WS_CLIPSIBLINGS);
  TRegion vis;
  // With DCX_PARENTCLIP the DC draws on the parent's client area. The parent's children are not
  // cut out, but its siblings are.
  if ((flags & DCX_PARENTCLIP) && w->IsChild())
    vis = WinVisibleRegion(*w->Parent, false, false, true);
  else
    vis = WinVisibleRegion(*w, windowArea, clipChildren, clipSiblings);
  if (haveExtra) {
    // The caller's region is in screen coordinates.
    const TPoint s = WinSurfaceOrigin(*w);
    extra.Offset(-s.X, -s.Y);
    vis = (flags & DCX_INTERSECTRGN) ? And(vis, extra) : Diff(vis, extra);
  }
  // Device (0, 0) lands on the window's top-left corner for DCX_WINDOW and on the client's
  // top-left corner otherwise.
  const TPoint origin = windowArea ? TPoint{w->WindowRect.Left, w->WindowRect.Top} : w->ClientOrigin();
  return MakeWindowDC(*w, origin, vis, windowArea ? TDCKind::Window : TDCKind::Client);
}

HDC GetDC(HWND hwnd) { return GetDCEx(hwnd, nullptr, DCX_CACHE); }

HDC GetWindowDC(HWND hwnd) { return GetDCEx(hwnd, nullptr, DCX_WINDOW | DCX_CACHE); }

// Returns 0 for unknown DCs and for DCs from BeginPaint; the window argument is not consulted.
int32_t ReleaseDC(HWND, HDC dc) {
  auto& table = DCTable();
  auto it = table.find(dc);
  if (it == table.end() || it->second.Kind == TDCKind::Paint) return 0;
  FreeDC(dc);
  return 1;
}

// Gives null for unknown DCs, for the desktop DC and for DCs whose window has been destroyed.
HWND WindowFromDC(HDC dc) {
  auto& table = DCTable();
  auto it = table.find(dc);
  return it == table.end() ? nullptr : it->second.Wnd;
}

// ---- Update regions -------------------------------------------------------------------

namespace {

// Something must be pending, and the window must be alive, visible up its tree and not frozen. The
// core also uses this as its NeedsPaint hook.
bool NeedsPaint(const TWndRecord& w) {
  if (w.UpdateRgn.Empty() && !w.InternalPaint && !w.NcPaintPending) return false;
  return w.Alive() && w.VisibleTree() && !WinRedrawFrozen(w);
}

// The heart of RedrawWindow without the immediate painting. area: client
// coordinates, nullptr for the whole client area.
void Redraw(TWndRecord& w, const TRegion* area, uint32_t flags) {
  const TRegion box(ClientBox(w));
  // Everything is clipped to the client box first, so nothing outside the client area ever enters
  // UpdateRgn.
  const TRegion part = area ? And(*area, box) : box;
  if (flags & RDW_INVALIDATE) {
    if (!part.Empty()) {
      // ErasePending is set only when some area was actually added.
      w.UpdateRgn = Or(w.UpdateRgn, part);
      if (flags & RDW_ERASE) w.ErasePending = true;
    }
    // The frame flag is set even when the client part is empty.
    if (flags & RDW_FRAME) w.NcPaintPending = true;
  }
  if (flags & RDW_INTERNALPAINT) w.InternalPaint = true;
  if (flags & RDW_VALIDATE) {
    w.UpdateRgn = Diff(w.UpdateRgn, part);
    // Nothing left to paint means nothing left to erase.
    if (w.UpdateRgn.Empty()) w.ErasePending = false;
    if (flags & RDW_NOFRAME) w.NcPaintPending = false;
    if (flags & RDW_NOERASE) w.ErasePending = false;
    if (flags & RDW_NOINTERNALPAINT) w.InternalPaint = false;
  }
  if (flags & RDW_NOCHILDREN) return;
  // Without RDW_ALLCHILDREN, a WS_CLIPCHILDREN parent keeps the change to itself.
  if (!(flags & RDW_ALLCHILDREN) && (w.Style & WS_CLIPCHILDREN)) return;
  // The part over each child, in the parent's client coordinates: a child
  // whose frame lies in it gets its frame repainted as well.
  const TPoint o = w.ClientOrigin();
  for (TWndRecord* c : std::vector<TWndRecord*>(w.Children)) {
    if (!Shown(c)) continue;
    TRegion over = And(part, ShapeOf(*c, o));
    if (over.Empty()) continue;
    uint32_t childFlags = flags & ~RDW_FRAME;
    // The child also gets RDW_FRAME when the invalidated part covers some of its window outside
    // its client area. A child with WindowRect (10, 10)-(110, 60) and client (12, 12)-(108, 58)
    // gets it once its border is touched.
    if ((flags & RDW_INVALIDATE) && !Diff(over, TRegion(MovedRect(c->ClientRect, -o.X, -o.Y))).Empty())
      childFlags |= RDW_FRAME;
    // Moves the region from the parent's client coordinates into the child's own.
    over.Offset(o.X - c->ClientRect.Left, o.Y - c->ClientRect.Top);
    // A whole-window call stays whole for each child it reaches, meaning that child's full client
    // box.
    Redraw(*c, area ? &over : nullptr, childFlags);
  }
}

// Sends WM_ERASEBKGND now with a DC clipped to the update region.
void EraseNow(TWndRecord& w) {
  // A window that cannot paint now keeps its erase for later.
  if (!w.ErasePending || w.UpdateRgn.Empty() || !NeedsPaint(w)) return;
  // The flag is cleared before sending, so a nested call does not erase twice. If the handler
  // returns 0 and the window still exists, the flag is set again for BeginPaint to report as
  // fErase.
  w.ErasePending = false;
  const TPoint s = WinSurfaceOrigin(w);
  TRegion clip = WinVisibleRegion(w, false, (w.Style & WS_CLIPCHILDREN) != 0, (w.Style & WS_CLIPSIBLINGS) != 0);
  // UpdateRgn is in client coordinates and is moved onto the surface to match the visible region.
  clip = And(clip, Moved(w.UpdateRgn, w.ClientRect.Left - s.X, w.ClientRect.Top - s.Y));
  HDC dc = MakeWindowDC(w, w.ClientOrigin(), clip, TDCKind::Client);
  if (!dc) return;
  const HWND h = w.Handle;
  const LRESULT erased = SendMessage(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  FreeDC(dc);
  if (!erased)
    if (TWndRecord* again = WinFind(h)) again->ErasePending = true;
}

// With RDW_UPDATENOW this sends WM_PAINT. Otherwise it only paints a pending frame and erases. It
// then walks every child by handle, whether or not the parent needed painting, finding each one
// again because handlers may destroy windows.
void UpdateNow(HWND hwnd, uint32_t flags) {
  TWndRecord* w = WinFind(hwnd);
  if (!w) return;
  if (NeedsPaint(*w)) {
    if (flags & RDW_UPDATENOW) {
      SendMessage(hwnd, WM_PAINT, 0, 0);
    } else {
      WinPaintFrameIfPending(*w);
      if ((w = WinFind(hwnd)) != nullptr) EraseNow(*w);
    }
  }
  if (flags & RDW_NOCHILDREN) return;
  w = WinFind(hwnd);
  if (!w) return;
  std::vector<HWND> children;
  for (TWndRecord* c : w->Children) children.push_back(c->Handle);
  for (HWND c : children) UpdateNow(c, flags & ~RDW_NOCHILDREN);
}

// An unknown handle gives an empty region.
TRegion RegionArg(HRGN rgn) {
  TGdiRegion* r = GdiRegion(rgn);
  return r ? r->Region : TRegion();
}

}  // namespace

// The flag is cleared even when the window cannot paint now, so a hidden or frozen window drops
// its pending frame paint.
void WinPaintFrameIfPending(TWndRecord& w) {
  if (!w.NcPaintPending) return;
  w.NcPaintPending = false;
  if (!w.Alive() || !w.VisibleTree() || WinRedrawFrozen(w)) return;
  SendMessage(w.Handle, WM_NCPAINT, 1, 0);
}

void WinRepaintFrameNow(HWND hwnd) {
  if (TWndRecord* w = WinFind(hwnd)) {
    w->NcPaintPending = true;
    WinPaintFrameIfPending(*w);
  }
}

// rect wins over region, and both are in client coordinates; the region handle is left to the
// caller. Returns false only for an unknown window.
bool RedrawWindow(HWND hwnd, const TRect* rect, HRGN region, uint32_t flags) {
  WinAssertMainThread("RedrawWindow");
  TWndRecord* w = WinFind(hwnd);
  if (!w) return false;
  if (rect) {
    const TRegion area(*rect);
    Redraw(*w, &area, flags);
  } else if (region) {
    const TRegion area = RegionArg(region);
    Redraw(*w, &area, flags);
  } else {
    Redraw(*w, nullptr, flags);
  }
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateNow(hwnd, flags);
  return true;
}

bool InvalidateRect(HWND hwnd, const TRect* rect, bool erase) {
  if (!hwnd) return false;
  return RedrawWindow(hwnd, rect, nullptr, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

// A handle that is not a region is refused, while a null one stands for the whole client area.
bool InvalidateRgn(HWND hwnd, HRGN rgn, bool erase) {
  if (!hwnd) return false;
  if (rgn && !GdiRegion(rgn)) return false;
  return RedrawWindow(hwnd, nullptr, rgn, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

bool ValidateRect(HWND hwnd, const TRect* rect) {
  TWndRecord* w = WinFind(hwnd);
  if (!w) return false;
  // Validating everything paints a frame still due first, so a WM_PAINT
  // handler that never calls BeginPaint does not see WM_PAINT forever.
  if (!rect) WinPaintFrameIfPending(*w);
  // Only this window is validated. Validating everything also clears InternalPaint.
  return RedrawWindow(hwnd, rect, nullptr, RDW_VALIDATE | RDW_NOCHILDREN | (rect ? 0 : RDW_NOINTERNALPAINT));
}

bool ValidateRgn(HWND hwnd, HRGN rgn) {
  TWndRecord* w = WinFind(hwnd);
  if (!w) return false;
  if (!rgn) return ValidateRect(hwnd, nullptr);
  return RedrawWindow(hwnd, nullptr, rgn, RDW_VALIDATE | RDW_NOCHILDREN);
}

// Erases first when asked, then finds the window again in case the handler destroyed it. *rect
// gets the update box in client coordinates even when it is empty.
bool GetUpdateRect(HWND hwnd, TRect* rect, bool erase) {
  TWndRecord* w = WinFind(hwnd);
  if (!w) return false;
  if (erase) EraseNow(*w);
  if ((w = WinFind(hwnd)) == nullptr) return false;
  if (rect) *rect = w->UpdateRgn.Box();
  return !w->UpdateRgn.Empty();
}

// Copies the update region into the caller's region and returns its kind.
int32_t GetUpdateRgn(HWND hwnd, HRGN rgn, bool erase) {
  TWndRecord* w = WinFind(hwnd);
  TGdiRegion* r = GdiRegion(rgn);
  if (!w || !r) return ERROR;
  if (erase) EraseNow(*w);
  if ((w = WinFind(hwnd)) == nullptr) return ERROR;
  r->Region = w->UpdateRgn;
  return r->Region.Kind();
}

// Sends WM_PAINT to the window and to each descendant that needs paint, parents before children.
bool UpdateWindow(HWND hwnd) {
  if (!WinFind(hwnd)) return false;
  UpdateNow(hwnd, RDW_UPDATENOW | RDW_ALLCHILDREN);
  return true;
}

// Checks only the window's own flag, unlike WinRedrawFrozen, which walks the ancestors.
bool IsRedrawFrozen(HWND hwnd) {
  TWndRecord* w = WinFind(hwnd);
  return w && w->RedrawDisabled;
}

// ---- BeginPaint / EndPaint ------------------------------------------------------------

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  WinAssertMainThread("BeginPaint");
  TWndRecord* w = WinFind(hwnd);
  if (!w || !ps) return nullptr;
  *ps = PAINTSTRUCT{};
  WinCaretHideForPaint(hwnd);
  // The frame is painted before the client; the window is found again because WM_NCPAINT may
  // destroy it.
  WinPaintFrameIfPending(*w);
  if ((w = WinFind(hwnd)) == nullptr) return nullptr;
  const TRegion update = And(w->UpdateRgn, TRegion(ClientBox(*w)));
  const bool erase = w->ErasePending;
  // Pending state is cleared before the DC is made, so WM_PAINT stops repeating even if making the
  // DC fails.
  w->UpdateRgn = TRegion();
  w->InternalPaint = false;
  w->ErasePending = false;
  const TPoint s = WinSurfaceOrigin(*w);
  TRegion clip = WinVisibleRegion(*w, false, (w->Style & WS_CLIPCHILDREN) != 0, (w->Style & WS_CLIPSIBLINGS) != 0);
  clip = And(clip, Moved(update, w->ClientRect.Left - s.X, w->ClientRect.Top - s.Y));
  HDC dc = MakeWindowDC(*w, w->ClientOrigin(), clip, TDCKind::Paint);
  if (!dc) {
    WinCaretShowAfterPaint(hwnd);
    return nullptr;
  }
  ps->hdc = dc;
  ps->rcPaint = update.Box();
  // fErase is true only when an erase was pending and WM_ERASEBKGND returned 0.
  if (erase) ps->fErase = SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
  return dc;
}

// Frees only DCs made by BeginPaint, and always shows the caret again to pair with BeginPaint's
// hide.
bool EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps) return false;
  auto& table = DCTable();
  auto it = table.find(ps->hdc);
  if (it != table.end() && it->second.Kind == TDCKind::Paint) FreeDC(ps->hdc);
  WinCaretShowAfterPaint(hwnd);
  return true;
}

// ---- Scrolling ---------------------------------------------------------------------------

namespace {

// Moves the pixels of the raster that land in dst (raster coordinates) from
// dst - (dx, dy). Every source pixel is read before any is written.
void MovePixels(const TGdiRaster& r, const TRegion& dstIn, int32_t dx, int32_t dy) {
  // Only 32-bit rasters are moved; anything else is left unchanged.
  if (!r.Valid() || r.BitCount != 32) return;
  const TRegion dst = And(dstIn, TRegion(TRect{0, 0, r.Width, r.Height}));
  if (dst.Empty()) return;
  const TRect box = dst.Box();
  const TRect src = MovedRect(box, -dx, -dy);
  const int32_t w = box.Width(), h = box.Height();
  // The whole bounding box is buffered before any write, so overlapping source and destination
  // work. Source pixels outside the raster stay zero in the buffer.
  std::vector<uint32_t> copy(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y) {
    const int32_t sy = src.Top + y;
    if (sy < 0 || sy >= r.Height) continue;
    for (int32_t x = 0; x < w; ++x) {
      const int32_t sx = src.Left + x;
      if (sx < 0 || sx >= r.Width) continue;
      std::memcpy(&copy[size_t(y) * size_t(w) + size_t(x)], r.Row(sy) + size_t(sx) * 4, 4);
    }
  }
  for (const TRect& rc : dst.Rects())
    for (int32_t y = rc.Top; y < rc.Bottom; ++y)
      std::memcpy(r.Row(y) + size_t(rc.Left) * 4, &copy[size_t(y - box.Top) * size_t(w) + size_t(rc.Left - box.Left)],
                  size_t(rc.Width()) * 4);
}

// Surface coordinates to the window's client coordinates.
TRegion ToClient(const TRegion& surface, TWndRecord& w) {
  const TPoint s = WinSurfaceOrigin(w);
  return Moved(surface, s.X - w.ClientRect.Left, s.Y - w.ClientRect.Top);
}

}  // namespace

int32_t ScrollWindowEx(HWND hwnd, int32_t dx, int32_t dy, const TRect* scroll, const TRect* clip, HRGN update,
                       TRect* updateRect, uint32_t flags) {
  WinAssertMainThread("ScrollWindowEx");
  TWndRecord* w = WinFind(hwnd);
  if (!w) return ERROR;
  // scroll and clip are in client coordinates and are cut to the client box. Scrolling a 100x100
  // client by dy = -10 makes dest rows 0..90 and leaves rows 90..100 uncovered.
  const TRegion box(ClientBox(*w));
  const TRegion scrollArea = scroll ? And(TRegion(*scroll), box) : box;
  const TRegion clipArea = clip ? And(TRegion(*clip), box) : box;
  const TRegion limits = And(scrollArea, clipArea);
  WinCaretHideForPaint(hwnd);
  const TRegion visible =
      ToClient(WinVisibleRegion(*w, false, (w->Style & WS_CLIPCHILDREN) != 0, (w->Style & WS_CLIPSIBLINGS) != 0), *w);
  const TRegion area = And(limits, visible);
  // Only pixels that are both in the scroll area and visible are moved.
  const TRegion source = And(scrollArea, visible);
  const TRegion dest = And(Moved(source, dx, dy), area);
  if (std::shared_ptr<TSurfaceImage> image = WinSurfaceOf(*w)) {
    const TPoint s = WinSurfaceOrigin(*w);
    const TRegion destSurface = Moved(dest, w->ClientRect.Left - s.X, w->ClientRect.Top - s.Y);
    MovePixels(GdiBitmapRaster(image->Bitmap), destSurface, dx, dy);
    // The moved pixels are reported in surface coordinates.
    if (TWndRecord* root = WinRootOf(w)) WinReportChanged(*root, destSurface.Box());
  }
  // A pending update inside the scrolled area moves with the pixels.
  const TRegion pending = And(w->UpdateRgn, limits);
  // Pending update parts outside the limits stay put. Parts that move out of the limits are
  // dropped.
  if (!pending.Empty()) w->UpdateRgn = Or(Diff(w->UpdateRgn, limits), And(Moved(pending, dx, dy), limits));
  const TRegion uncovered = Diff(limits, dest);
  if (flags & SW_INVALIDATE)
    Redraw(*w, &uncovered,
           RDW_INVALIDATE | ((flags & SW_ERASE) ? RDW_ERASE : 0) | ((flags & SW_SCROLLCHILDREN) ? RDW_ALLCHILDREN : 0));
  if (flags & SW_SCROLLCHILDREN) {
    std::vector<HWND> children;
    // Child WindowRect is turned into the parent's client coordinates. Without a scroll rectangle
    // every child moves.
    for (TWndRecord* c : w->Children) {
      const TRect r = MovedRect(c->WindowRect, -w->ClientRect.Left, -w->ClientRect.Top);
      if (!scroll || scrollArea.IntersectsRect(r)) children.push_back(c->Handle);
    }
    for (HWND c : children) {
      // Each child is found again, because moving an earlier one may destroy it; RectInParent
      // gives its current place.
      TWndRecord* cw = WinFind(c);
      if (!cw) continue;
      const TRect r = cw->RectInParent();
      SetWindowPos(c, nullptr, r.Left + dx, r.Top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  WinCaretShowAfterPaint(hwnd);
  // The update region and rectangle always get the uncovered area in client coordinates, whether
  // or not it was invalidated.
  if (TGdiRegion* u = GdiRegion(update)) u->Region = uncovered;
  if (updateRect) *updateRect = uncovered.Box();
  return uncovered.Kind();
}

bool ScrollWindow(HWND hwnd, int32_t dx, int32_t dy, const TRect* scroll, const TRect* clip) {
  // Without a scroll rectangle the children move as well.
  return ScrollWindowEx(hwnd, dx, dy, scroll, clip, nullptr, nullptr,
                        SW_INVALIDATE | SW_ERASE | (scroll ? 0 : SW_SCROLLCHILDREN)) != ERROR;
}

bool ScrollDC(HDC dc, int32_t dx, int32_t dy, const TRect* scroll, const TRect* clip, HRGN update, TRect* updateRect) {
  TDC* d = GdiDC(dc);
  if (!d) return false;
  // Works in the raster coordinates of the DC's target. Nothing is invalidated; registered DCs are
  // only reported.
  const TRegion visible = d->Visible();
  auto toRaster = [&](const TRect& r) {
    // Only the two corners are mapped, so the rectangle keeps its axis alignment.
    const TPoint a = d->ToRaster(r.Left, r.Top), b = d->ToRaster(r.Right, r.Bottom);
    return TRegion(TRect{a.X, a.Y, b.X, b.Y});
  };
  const TRegion scrollArea = scroll ? And(toRaster(*scroll), visible) : visible;
  const TRegion limits = clip ? And(toRaster(*clip), visible) : visible;
  const TRegion dest = And(Moved(scrollArea, dx, dy), limits);
  MovePixels(d->Target(), dest, dx, dy);
  TRegion uncovered = Diff(And(scrollArea, limits), dest);
  auto it = DCTable().find(dc);
  if (it != DCTable().end()) ReportDC(dc, it->second);
  // Answered in logical coordinates.
  const TPoint shift = d->RasterToLogical(0, 0);
  uncovered.Offset(shift.X, shift.Y);
  if (TGdiRegion* u = GdiRegion(update)) u->Region = uncovered;
  if (updateRect) *updateRect = uncovered.Box();
  return true;
}

// ---- Window regions and layered windows -----------------------------------------------------

namespace {

// Repaints what a change of the window's shape or place uncovers: the window
// itself and, for a child, the old area in its parent.
void RedrawShapeChange(TWndRecord& w, const TRegion& oldShapeInParent) {
  // A hidden window repaints nothing. The parent repaint uses the old shape in the parent's client
  // coordinates.
  if (!Shown(&w)) return;
  Redraw(w, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  if (w.IsChild() && !oldShapeInParent.Empty())
    Redraw(*w.Parent, &oldShapeInParent, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

}  // namespace

int32_t SetWindowRgn(HWND hwnd, HRGN rgn, bool redraw) {
  WinAssertMainThread("SetWindowRgn");
  TWndRecord* w = WinFind(hwnd);
  if (!w) return 0;
  if (rgn && !GdiRegion(rgn)) return 0;
  // The old shape is taken before the change, in the parent's client coordinates, for
  // RedrawShapeChange.
  const TRegion old = w->IsChild() ? ShapeOf(*w, w->Parent->ClientOrigin()) : TRegion();
  if (rgn) {
    // The window copies the region and then deletes the caller's handle; a null handle removes the
    // shape.
    w->WindowRgn = std::make_unique<TRegion>(GdiRegion(rgn)->Region);
    DeleteObject(rgn);
  } else {
    w->WindowRgn.reset();
  }
  if (redraw) RedrawShapeChange(*w, old);
  if (TWndRecord* root = WinRootOf(w))
    WinReportChanged(*root, MovedRect(root->WindowRect, -root->WindowRect.Left, -root->WindowRect.Top));
  return 1;
}

int32_t GetWindowRgn(HWND hwnd, HRGN rgn) {
  TWndRecord* w = WinFind(hwnd);
  TGdiRegion* r = GdiRegion(rgn);
  // ERROR also when no window region is set. The copy is relative to the window's top-left corner.
  if (!w || !r || !w->WindowRgn) return ERROR;
  r->Region = *w->WindowRgn;
  return r->Region.Kind();
}

int32_t GetWindowRgnBox(HWND hwnd, TRect* rect) {
  TWndRecord* w = WinFind(hwnd);
  if (!w || !rect || !w->WindowRgn) return ERROR;
  *rect = w->WindowRgn->Box();
  return w->WindowRgn->Kind();
}

bool SetLayeredWindowAttributes(HWND hwnd, COLORREF key, uint8_t alpha, uint32_t flags) {
  TWndRecord* w = WinFind(hwnd);
  if (!w || !(w->ExStyle & WS_EX_LAYERED)) return false;
  // Only the two known flags are kept, and the key's top byte is dropped.
  w->LayeredFlags = flags & (LWA_COLORKEY | LWA_ALPHA);
  w->LayeredKey = key & 0x00FFFFFF;
  w->LayeredAlpha = alpha;
  // The whole root is reported so the backend recomposes it with the new attributes.
  if (TWndRecord* root = WinRootOf(w))
    WinReportChanged(*root, TRect{0, 0, root->WindowRect.Width(), root->WindowRect.Height()});
  return true;
}

bool GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, uint8_t* alpha, uint32_t* flags) {
  TWndRecord* w = WinFind(hwnd);
  if (!w || !(w->ExStyle & WS_EX_LAYERED)) return false;
  if (key) *key = w->LayeredKey;
  if (alpha) *alpha = w->LayeredAlpha;
  if (flags) *flags = w->LayeredFlags;
  return true;
}

// ---- Hooks --------------------------------------------------------------------------------

namespace {

// Hiding invalidates the old area in the parent, and showing invalidates the whole window. A
// moved, resized or restacked child repaints itself and the area it vacated. A top-level move
// without resize repaints nothing, as surface pixels sit relative to the window.
void PosChanged(TWndRecord& w, const TWinPosChange& ch) {
  if (ch.Flags & SWP_NOREDRAW) return;
  const TRect oldInParent =
      w.IsChild() ? MovedRect(ch.OldWindow, -w.Parent->ClientRect.Left, -w.Parent->ClientRect.Top) : TRect{};
  if (!ch.Visible) {
    if (ch.WasVisible && w.IsChild() && Shown(w.Parent)) {
      const TRegion old(oldInParent);
      Redraw(*w.Parent, &old, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
    return;
  }
  if (!ch.WasVisible) {
    Redraw(w, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    return;
  }
  const bool frameChanged = (ch.Flags & SWP_FRAMECHANGED) != 0;
  const TPoint oldClientInWindow{ch.OldClient.Left - ch.OldWindow.Left, ch.OldClient.Top - ch.OldWindow.Top};
  const TPoint newClientInWindow{w.ClientRect.Left - w.WindowRect.Left, w.ClientRect.Top - w.WindowRect.Top};
  // True when the frame changed thickness and the client area moved inside the window.
  const bool clientShifted = !(oldClientInWindow == newClientInWindow);
  const bool childMoved = w.IsChild() && (ch.Moved || ch.Resized || ch.ZOrderChanged);
  if (childMoved) {
    // The child's pixels do not travel with it: repaint it all and the part
    // of the parent it left.
    const TRegion left = Diff(TRegion(oldInParent), ShapeOf(w, w.Parent->ClientOrigin()));
    if (!left.Empty()) Redraw(*w.Parent, &left, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    Redraw(w, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    return;
  }
  if (!ch.Resized && !frameChanged) return;
  w.NcPaintPending = true;
  const uint32_t classStyle = w.Class ? w.Class->Style : 0;
  const bool widthChanged = ch.OldClient.Width() != w.ClientRect.Width();
  const bool heightChanged = ch.OldClient.Height() != w.ClientRect.Height();
  if (clientShifted || frameChanged || ((classStyle & CS_HREDRAW) && widthChanged) ||
      ((classStyle & CS_VREDRAW) && heightChanged)) {
    // Children are repainted as well only when the client area moved inside the window.
    Redraw(w, nullptr, RDW_INVALIDATE | RDW_ERASE | (clientShifted ? RDW_ALLCHILDREN : 0));
    return;
  }
  // Only the newly uncovered strips of the client area.
  const TRegion fresh = Diff(TRegion(ClientBox(w)), TRegion(TRect{0, 0, ch.OldClient.Width(), ch.OldClient.Height()}));
  if (!fresh.Empty()) Redraw(w, &fresh, RDW_INVALIDATE | RDW_ERASE);
}

// Tells the caret and OLE code first. DCs still out keep drawing on their image, but ReportDC and
// WindowFromDC now find no window.
void WindowGone(TWndRecord& w) {
  WinCaretWindowGone(w.Handle);
  WinOleWindowGone(w.Handle);
  // DCs still out keep their image; they only lose their window.
  for (auto& [dc, info] : DCTable())
    if (info.Wnd == w.Handle) info.Wnd = nullptr;
}

void ParentChanged(TWndRecord& w, TWndRecord* oldParent) {
  // A window that is no longer top level drops its surface; later DCs draw on its new root's
  // surface.
  if (!w.IsTopLevel()) w.Surface.reset();
  if (oldParent && !oldParent->IsRoot() && Shown(oldParent))
    Redraw(*oldParent, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  if (Shown(&w)) Redraw(w, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

void ResetAll() {
  std::vector<HDC> dcs;
  // Handles are collected first, since FreeDC erases from the table.
  for (auto& [dc, info] : DCTable()) dcs.push_back(dc);
  for (HDC dc : dcs) FreeDC(dc);
  WinCaretReset();
  WinOleReset();
  WinClipboardReset();
}

// Returns true when the message was handled here; anything else goes to WinNcDefault.
bool DefaultProc(TWndRecord& w, uint32_t msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint still paints the frame and sends any pending erase; EndPaint then leaves the
      // window validated.
      BeginPaint(w.Handle, &ps);
      EndPaint(w.Handle, &ps);
      result = 0;
      return true;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = WinClassBackground(w);
      HDC dc = reinterpret_cast<HDC>(wParam);
      // Returning 0 tells the caller nothing was erased, so the erase stays pending or is reported
      // as fErase.
      if (!brush || !GdiDC(dc)) {
        result = 0;
        return true;
      }
      TRect box;
      GetClipBox(dc, &box);
      FillRect(dc, box, brush);
      result = 1;
      return true;
    }
    case WM_SETREDRAW:
      // Zero freezes and any other value unfreezes; nothing is invalidated here.
      w.RedrawDisabled = wParam == 0;
      result = 0;
      return true;
    default: return WinNcDefault(w, msg, wParam, lParam, result);
  }
}

}  // namespace

void WinInstallPaintHooks() {
  // Plain function pointers are assigned, so calling this again only rewrites the same values. The
  // drag and drop entries go straight to the OLE functions.
  TWinHooks& h = WinHooks();
  h.DefWindowProc = DefaultProc;
  h.WindowPosChanged = PosChanged;
  h.WindowDestroyed = WindowGone;
  h.ParentChanged = ParentChanged;
  h.NeedsPaint = NeedsPaint;
  h.DropFiles = WinOleDropFiles;
  h.DragFiles = WinOleDragFiles;
  h.DragLeave = WinOleDragLeave;
  h.DropDragged = WinOleDropDragged;
  h.Reset = ResetAll;
}
