// Painting: WM_PAINT and WM_ERASEBKGND of windowed controls, the graphic
// children painted by their parent, control canvases, the two painting
// bases; and the scrolling container.
#include <algorithm>
#include <vector>

#include "platform/gui/dcscope.h"
#include "platform/gui/region.h"
#include "platform/gui/win_paint.h"
#include "platform/gui/win_scrollbars.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/controls_internal.h"
#include "platform/rtl/scopeguard.h"

namespace {

// The canvases that currently hold a DC they got in CreateHandle. FreeHandle takes a canvas out
// again, so the sweeps below only ever see canvases with a live DC.
std::vector<TControlCanvas*>& CanvasList() {
  static std::vector<TControlCanvas*> list;
  return list;
}

// Moves the logical origin so that (DX, DY) becomes (0, 0).
void MoveWindowOrg(HDC DC, int32_t DX, int32_t DY) {
  TPoint org;
  GetWindowOrgEx(DC, &org);
  // Example: with the origin at (0, 0) and DX = 10, DY = 5, the origin becomes (-10, -5), so
  // drawing at (0, 0) lands on the pixel that was (10, 5).
  SetWindowOrgEx(DC, org.X - DX, org.Y - DY, nullptr);
}

}  // namespace

// ================================================================================
// Control canvases
// ================================================================================

TControlCanvas::~TControlCanvas() { FreeHandle(); }

// The DC belongs to the old control's window (or its parent's), so a new control releases it.
// Setting the same control keeps it.
void TControlCanvas::SetControl(TControl* AControl) {
  if (FControl == AControl) return;
  FreeHandle();
  FControl = AControl;
}

// Does nothing without a DC. The canvas is detached before ReleaseDC and then unlisted, so later
// sweeps cannot release it twice. The destructor calls this, so a destroyed canvas never stays in
// the list.
void TControlCanvas::FreeHandle() {
  if (FDeviceContext == nullptr) return;
  SetHandle(nullptr);
  ReleaseDC(FWindowHandle, FDeviceContext);
  FDeviceContext = nullptr;
  FWindowHandle = nullptr;
  auto& list = CanvasList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// A windowed control gets a DC of its own window. Any other control borrows its parent's cached
// DC, with the origin moved to the control's top-left and clipping cut to its size, so it draws in
// its own coordinates.
void TControlCanvas::CreateHandle() {
  if (FControl == nullptr) return;
  if (FDeviceContext == nullptr) {
    if (auto* w = dynamic_cast<TWinControl*>(FControl)) {
      FWindowHandle = w->Handle();
      FDeviceContext = GetDC(FWindowHandle);
    } else {
      TWinControl* parent = FControl->Parent();
      if (parent == nullptr) throw EInvalidOperation("Control '%s' has no parent window", {FControl->Name()});
      FWindowHandle = parent->Handle();
      FDeviceContext = GetDCEx(FWindowHandle, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS);
      if (FDeviceContext != nullptr) {
        MoveWindowOrg(FDeviceContext, FControl->Left(), FControl->Top());
        IntersectClipRect(FDeviceContext, 0, 0, FControl->Width(), FControl->Height());
      }
    }
    // When GetDC fails, the canvas is neither listed nor given a handle.
    if (FDeviceContext == nullptr) return;
    CanvasList().push_back(this);
  }
  // This also runs when a DC is already held, attaching it to the canvas again.
  SetHandle(FDeviceContext);
}

void FreeDeviceContexts() {
  // The loop walks a copy because FreeHandle erases from CanvasList. Locked canvases keep their
  // DC; the paint paths below lock theirs around Paint.
  std::vector<TControlCanvas*> list = CanvasList();
  for (TControlCanvas* c : list)
    if (c->LockCount() == 0) c->FreeHandle();
}

void FreeDeviceContextsOf(HWND hwnd) {
  if (hwnd == nullptr) return;
  // The loop walks a copy for the same reason. Unlike FreeDeviceContexts, this releases locked
  // canvases too.
  std::vector<TControlCanvas*> list = CanvasList();
  for (TControlCanvas* c : list)
    if (c->FWindowHandle == hwnd) c->FreeHandle();
}

// ================================================================================
// TWinControl painting
// ================================================================================

void TWinControl::WMPaint(TMessage& Message) {
  // A nonzero wParam is a DC to paint into, as given by PaintWindow, the buffered pass below,
  // PaintTo or a parent. Without children or csCustomPaint, the default handler paints alone.
  HDC dc = reinterpret_cast<HDC>(Message.WParam);
  if (!FDoubleBuffered || dc != nullptr) {
    if (!FControlState.Contains(TControlStateItem::csCustomPaint) && ControlCount() == 0)
      DefaultHandler(Message);
    else
      PaintHandler(Message);
    return;
  }
  // Double buffered: erase and paint into memory, then copy it out. A paint
  // handler may free the control: the paint still ends, on the old handle.
  PAINTSTRUCT ps;
  // The handle is kept in a copy so that EndPaint still reaches the window if a handler frees the
  // control.
  const HWND handle = FHandle;
  HDC paintDC = BeginPaint(handle, &ps);
  TRect cr = ClientRect();
  // The bitmap is at least 1x1, so an empty client area still gets one; a 0 x 40 client gives 1 x
  // 40.
  HBITMAP bitmap = CreateCompatibleBitmap(paintDC, std::max(cr.Right, 1), std::max(cr.Bottom, 1));
  HDC memDC = CreateCompatibleDC(paintDC);
  HGDIOBJ old = SelectObject(memDC, bitmap);
  // Deselects the bitmap before deleting the DC and the bitmap, then ends the paint. This runs on
  // the early return and on exceptions.
  auto cleanup = ScopeExit([&] {
    SelectObject(memDC, old);
    DeleteDC(memDC);
    DeleteObject(bitmap);
    EndPaint(handle, &ps);
  });
  const TComponentRef<TWinControl> self(this);
  // Passing the same DC in wParam and lParam marks an in-memory erase, the only erase WMEraseBkgnd
  // does for a double-buffered control.
  Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(memDC), reinterpret_cast<LPARAM>(memDC));
  if (!self) return;
  // With a DC in wParam, the recursive call takes the first branch, so it cannot recurse again.
  Message.WParam = reinterpret_cast<WPARAM>(memDC);
  WMPaint(Message);
  Message.WParam = 0;
  // The buffer is copied to the screen only if the control still exists.
  if (self) BitBlt(paintDC, 0, 0, cr.Right, cr.Bottom, memDC, 0, 0, SRCCOPY);
}

void TWinControl::PaintHandler(TMessage& Message) {
  HDC dc = reinterpret_cast<HDC>(Message.WParam);
  PAINTSTRUCT ps;
  // Without a given DC, this handler owns a BeginPaint/EndPaint pair on the window.
  const bool own = dc == nullptr;
  // The window's paint handler may free the control: the paint still ends,
  // on the old handle, and the children are left alone.
  const HWND handle = FHandle;
  const TComponentRef<TWinControl> self(this);
  if (own) dc = BeginPaint(handle, &ps);
  auto cleanup = ScopeExit([&] {
    if (own) EndPaint(handle, &ps);
  });
  if (!self) return;
  if (FControls.empty()) {
    PaintWindow(dc);
  } else {
    // Opaque graphic children cover their part: the window does not paint it.
    auto saved = SavedDCScope(dc);
    // Starts as SIMPLEREGION so the window paints when there are no opaque children. The loop
    // stops once the whole clip is gone.
    int32_t clip = SIMPLEREGION;
    for (TControl* c : FControls) {
      if (c->FVisible && c->FControlStyle.Contains(TControlStyleItem::csOpaque)) {
        // Example: an opaque child at (10, 10), 50 x 20, removes the rectangle (10, 10)-(60, 30).
        clip = ExcludeClipRect(dc, c->FLeft, c->FTop, c->FLeft + c->FWidth, c->FTop + c->FHeight);
        if (clip == NULLREGION) break;
      }
    }
    if (clip != NULLREGION) PaintWindow(dc);
  }
  // Graphic children are painted after the window so they end up on top. This happens even when
  // opaque children covered everything.
  if (self) PaintControls(dc, nullptr);
}

// Sends the DC through the default handler. TCustomControl overrides this to run Paint instead.
void TWinControl::PaintWindow(HDC DC) {
  TMessage m = MakeMessage(WM_PAINT, reinterpret_cast<WPARAM>(DC), 0);
  DefaultHandler(m);
}

// Paints visible graphic children in list order, from First onward. A First that is not a child,
// or null, starts at the first child.
void TWinControl::PaintControls(HDC DC, TControl* First) {
  // Iterates a copy because a child's paint may remove children. Each child is checked against the
  // live list before it paints.
  std::vector<TControl*> list = FControls;
  size_t start = 0;
  if (First != nullptr) {
    auto it = std::find(list.begin(), list.end(), First);
    if (it != list.end()) start = size_t(it - list.begin());
  }
  TComponentRef<TWinControl> self(this);
  for (size_t i = start; i < list.size(); ++i) {
    TControl* c = list[i];
    if (!self) return;
    if (std::find(FControls.begin(), FControls.end(), c) == FControls.end() || !c->FVisible) continue;
    TRect clip, inter;
    GetClipBox(DC, &clip);
    // The clip box is read for each child, since RestoreDC puts the parent's clipping back after
    // every child. Children outside it are skipped.
    if (!IntersectRect(inter, c->BoundsRect(), clip)) continue;
    // While the parent paints a copy (PaintTo), each child gets csPaintCopy too; it is cleared
    // after that child.
    if (FControlState.Contains(TControlStateItem::csPaintCopy))
      c->FControlState.Include(TControlStateItem::csPaintCopy);
    const int32_t saved = SaveDC(DC);
    // The child sees its own top-left as (0, 0), clipped to its size. TGraphicControl::Dispatch
    // takes this DC from wParam.
    MoveWindowOrg(DC, c->FLeft, c->FTop);
    IntersectClipRect(DC, 0, 0, c->FWidth, c->FHeight);
    const TComponentRef<TControl> child(c);  // its paint handler may free it
    auto cleanup = ScopeExit([&] {
      RestoreDC(DC, saved);
      if (child) c->FControlState.Exclude(TControlStateItem::csPaintCopy);
    });
    c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC), 0);
  }
}

void TWinControl::WMEraseBkgnd(TMessage& Message) {
  // Double-buffered controls erase in memory (wParam == lParam) only.
  if (!FDoubleBuffered || Message.WParam == WPARAM(Message.LParam)) {
    HDC dc = reinterpret_cast<HDC>(Message.WParam);
    TRect r = ClientRect();
    FillRect(dc, r, FBrush->Handle());
  }
  // The background is reported as erased whether or not it was filled.
  Message.Result = 1;
}

// A paint handler may free the control or one of its children on the way.
void TWinControl::PaintTo(HDC DC, int32_t X, int32_t Y) {
  // Draws the control at (X, Y) of a foreign DC: erase, paint (which paints graphic children
  // through PaintHandler), then each windowed child. Children are drawn at their own offsets,
  // which nest inside the origin moved here.
  const TComponentRef<TWinControl> self(this);
  FControlState.Include(TControlStateItem::csPaintCopy);
  const int32_t saved = SaveDC(DC);
  auto cleanup = ScopeExit([&] {
    RestoreDC(DC, saved);
    if (self) FControlState.Exclude(TControlStateItem::csPaintCopy);
  });
  MoveWindowOrg(DC, X, Y);
  IntersectClipRect(DC, 0, 0, FWidth, FHeight);
  Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(DC), 0);
  if (!self) return;
  Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC), 0);
  if (!self) return;
  // Iterates a copy because painting may remove windowed children. Each child is checked against
  // the live list.
  const std::vector<TWinControl*> children = FWinControls;
  for (TWinControl* c : children) {
    if (!self) return;
    if (std::find(FWinControls.begin(), FWinControls.end(), c) != FWinControls.end() && c->FVisible)
      c->PaintTo(DC, c->FLeft, c->FTop);
  }
}

void TWinControl::Invalidate() { Perform(CM_INVALIDATE, 0, 0); }

// Without a handle there is nothing to update. Repaint invalidates first, so this paints at once.
void TWinControl::Update() {
  if (FHandle != nullptr) UpdateWindow(FHandle);
}

void TWinControl::Repaint() {
  Invalidate();
  Update();
}

// ================================================================================
// TGraphicControl and TCustomControl
// ================================================================================

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner) {
  FCanvas = std::make_unique<TControlCanvas>();
  FCanvas->SetControl(this);
}

// The canvas is destroyed here, in the body, before the TControl base destructor runs. Its
// destructor releases any DC it holds.
TGraphicControl::~TGraphicControl() { FCanvas.reset(); }

void TGraphicControl::Dispatch(TMessage& Message) {
  if (Message.Msg == WM_PAINT) {
    // A graphic control has no window. It paints only when a parent's PaintControls hands it a DC.
    if (Message.WParam == 0) return;
    // Locked, the canvas is skipped by FreeDeviceContexts while it borrows the parent's DC.
    FCanvas->Lock();
    FCanvas->SetHandle(reinterpret_cast<HDC>(Message.WParam));
    const TComponentRef<TControl> self(this);  // a paint handler may free it, the canvas with it
    auto cleanup = ScopeExit([&] {
      // If the control was freed, its canvas went with it, so nothing is touched.
      if (!self) return;
      FCanvas->SetHandle(nullptr);
      FCanvas->Unlock();
    });
    Paint();
    return;
  }
  TControl::Dispatch(Message);
}

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner) {
  FCanvas = std::make_unique<TControlCanvas>();
  FCanvas->SetControl(this);
}

TCustomControl::~TCustomControl() { FCanvas->FreeHandle(); }

void TCustomControl::Dispatch(TMessage& Message) {
  if (Message.Msg == WM_PAINT) {
    // `had` keeps a flag that was already set, so a nested WM_PAINT does not clear it for the
    // outer one. The flag sends WMPaint to PaintHandler, and so to Paint, even when the control
    // has no children.
    const bool had = FControlState.Contains(TControlStateItem::csCustomPaint);
    FControlState.Include(TControlStateItem::csCustomPaint);
    const TComponentRef<TCustomControl> self(this);  // a paint handler may free it
    auto cleanup = ScopeExit([&] {
      if (self && !had) FControlState.Exclude(TControlStateItem::csCustomPaint);
    });
    TWinControl::Dispatch(Message);
    return;
  }
  TWinControl::Dispatch(Message);
}

void TCustomControl::PaintWindow(HDC DC) {
  FCanvas->Lock();
  FCanvas->SetHandle(DC);
  const TComponentRef<TCustomControl> self(this);  // a paint handler may free it, the canvas with it
  auto cleanup = ScopeExit([&] {
    if (!self) return;
    FCanvas->SetHandle(nullptr);
    FCanvas->Unlock();
  });
  Paint();
}

void TCustomControl::DestroyWnd() {
  // The DC belongs to the window, so it is released before the window goes.
  FCanvas->FreeHandle();
  TWinControl::DestroyWnd();
}

// ================================================================================
// Scrolling
// ================================================================================

TControlScrollBar::TControlScrollBar(TScrollingWinControl* Control, TScrollBarKind Kind)
    : FControl(Control), FKind(Kind) {}

// Visible, range and increment are copied directly. The position goes through SetPosition, so it
// is clamped to the new range and the content scrolls by the difference.
void TControlScrollBar::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TControlScrollBar*>(Source)) {
    FVisible = s->FVisible;
    FRange = s->FRange;
    FIncrement = s->FIncrement;
    SetPosition(s->FPosition);
    Update();
    return;
  }
  TPersistent::Assign(Source);
}

int32_t TControlScrollBar::ControlSize() {
  TRect r = FControl->ClientRect();
  return FKind == TScrollBarKind::sbHorizontal ? r.Right : r.Bottom;
}

// Example: range 500 and client size 400 show the bar; range 400 hides it.
bool TControlScrollBar::IsScrollBarVisible() { return FVisible && FRange > ControlSize(); }

void TControlScrollBar::SetRange(int32_t Value) {
  Value = std::max(Value, 0);
  if (FRange == Value) return;
  FRange = Value;
  Update();
}

void TControlScrollBar::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  Update();
}

void TControlScrollBar::SetPosition(int32_t Value) {
  // Example: range 500 and client 400 give maxPos 100, so 150 becomes 100. From 20, delta is -80
  // and the content moves 80 pixels back.
  const int32_t maxPos = std::max(FRange - ControlSize(), 0);
  Value = std::clamp(Value, 0, maxPos);
  if (Value == FPosition) return;
  const int32_t delta = FPosition - Value;
  FPosition = Value;
  if (FKind == TScrollBarKind::sbHorizontal)
    FControl->ScrollContent(delta, 0);
  else
    FControl->ScrollContent(0, delta);
  // Without a handle, only the position and the content change.
  if (FControl->HandleAllocated())
    SetScrollPos(FControl->Handle(), FKind == TScrollBarKind::sbHorizontal ? SB_HORZ : SB_VERT, FPosition, true);
}

void TControlScrollBar::Update() {
  if (!FControl->HandleAllocated()) return;
  const int32_t bar = FKind == TScrollBarKind::sbHorizontal ? SB_HORZ : SB_VERT;
  HWND h = FControl->Handle();
  if (IsScrollBarVisible()) {
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // nMax = range - 1 with page = client size lets the thumb reach range - page. For 500 and 400
    // that is 0..100, matching SetPosition's clamp.
    si.nMax = FRange - 1;
    si.nPage = uint32_t(ControlSize());
    si.nPos = FPosition;
    SetScrollInfo(h, bar, &si, true);
  } else {
    ShowScrollBar(h, bar, false);
    // Hiding the bar scrolls the content back to the origin.
    if (FPosition != 0) SetPosition(0);
  }
}

void TControlScrollBar::ScrollMessage(TMessage& Message) {
  const uint32_t code = LOWORD(Message.WParam);
  // A page is 90% of the client size, at least 1; a client of 400 gives 360.
  const int32_t page = std::max(ControlSize() * 9 / 10, 1);
  int32_t pos = FPosition;
  switch (code) {
    case SB_LINEUP: pos -= FIncrement; break;
    case SB_LINEDOWN: pos += FIncrement; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
      SCROLLINFO si;
      // The bar's 32-bit track position is preferred. The message only carries a signed 16-bit
      // one.
      si.fMask = SIF_TRACKPOS;
      if (FControl->HandleAllocated() &&
          GetScrollInfo(FControl->Handle(), FKind == TScrollBarKind::sbHorizontal ? SB_HORZ : SB_VERT, &si))
        pos = si.nTrackPos;
      else
        pos = int16_t(HIWORD(Message.WParam));
      break;
    }
    case SB_TOP: pos = 0; break;
    // FRange is clamped down to maxPos by SetPosition.
    case SB_BOTTOM: pos = FRange; break;
    // Other codes return with Result untouched.
    default: return;
  }
  SetPosition(pos);
  Message.Result = 0;
}

TScrollingWinControl::TScrollingWinControl(TComponent* AOwner) : TWinControl(AOwner) {
  FHorzScrollBar = std::make_unique<TControlScrollBar>(this, TScrollBarKind::sbHorizontal);
  FVertScrollBar = std::make_unique<TControlScrollBar>(this, TScrollBarKind::sbVertical);
  FControlStyle.Include(TControlStyleItem::csAcceptsControls);
}

TScrollingWinControl::~TScrollingWinControl() = default;

void TScrollingWinControl::SetAutoScroll(bool Value) {
  if (FAutoScroll == Value) return;
  FAutoScroll = Value;
  // Zero ranges make Update hide both bars and scroll the content back to 0.
  if (!Value) {
    FHorzScrollBar->SetRange(0);
    FVertScrollBar->SetRange(0);
  }
  Realign();
}

void TScrollingWinControl::CreateWnd() { TWinControl::CreateWnd(); }

void TScrollingWinControl::AlignControls(TControl* AControl, TRect& Rect) {
  if (!Survives([&] { TWinControl::AlignControls(AControl, Rect); })) return;  // a child's OnResize freed it
  UpdateScrollBars();
}

void TScrollingWinControl::UpdateScrollBars() {
  // While the window is being made its client area is not final yet; the
  // alignment that follows the creation comes back here.
  if (FUpdatingScrollBars != 0 || FControlState.Contains(TControlStateItem::csCreating)) return;
  // The counter blocks re-entry. Update can call SetPosition, which scrolls the content; a call
  // that comes back here meanwhile returns at the check above.
  ++FUpdatingScrollBars;
  auto cleanup = ScopeExit([&] { --FUpdatingScrollBars; });
  if (FAutoScroll) {
    int32_t right = 0, bottom = 0;
    for (int32_t i = 0; i < ControlCount(); ++i) {
      TControl* c = Controls(i);
      if (!c->Visible()) continue;
      // Aligned controls follow the client area, so they do not widen the scroll range.
      if (c->Align() != TAlign::alNone && c->Align() != TAlign::alCustom) continue;
      // Adding the position turns scrolled coordinates back into content coordinates: Left 50,
      // Width 100 at horizontal position 30 gives 180.
      right = std::max(right, c->Left() + c->Width() + FHorzScrollBar->FPosition);
      bottom = std::max(bottom, c->Top() + c->Height() + FVertScrollBar->FPosition);
    }
    // Set directly, skipping SetRange's Update; both bars update just below.
    FHorzScrollBar->FRange = right;
    FVertScrollBar->FRange = bottom;
  }
  FHorzScrollBar->Update();
  FVertScrollBar->Update();
}

void TScrollingWinControl::ScrollContent(int32_t DeltaX, int32_t DeltaY) { ScrollBy(DeltaX, DeltaY); }

void TScrollingWinControl::ScrollInView(TControl* AControl) {
  if (AControl == nullptr || !ContainsControl(AControl)) return;
  TRect r = AControl->BoundsRect();
  if (AControl->Parent() != this) {
    // A nested control's bounds are translated into this control's client coordinates.
    TPoint p = AControl->ClientToParent(TPoint{0, 0}, this);
    r = Bounds(p.X, p.Y, AControl->Width(), AControl->Height());
  }
  TRect cr = ClientRect();
  // Example: client right 400 and a control at 350..450 scroll by min(50, 350) = 50. A control at
  // 100..600 scrolls by only 100, bringing its left edge to 0.
  if (r.Left < 0)
    FHorzScrollBar->SetPosition(FHorzScrollBar->Position() + r.Left);
  else if (r.Right > cr.Right)
    FHorzScrollBar->SetPosition(FHorzScrollBar->Position() + std::min(r.Right - cr.Right, r.Left));
  if (r.Top < 0)
    FVertScrollBar->SetPosition(FVertScrollBar->Position() + r.Top);
  else if (r.Bottom > cr.Bottom)
    FVertScrollBar->SetPosition(FVertScrollBar->Position() + std::min(r.Bottom - cr.Bottom, r.Top));
}

void TScrollingWinControl::Dispatch(TMessage& Message) {
  // An lParam of 0 means the window's own standard scroll bar, not a scroll bar control, which
  // goes on to the base class.
  if ((Message.Msg == WM_HSCROLL || Message.Msg == WM_VSCROLL) && Message.LParam == 0) {
    (Message.Msg == WM_HSCROLL ? FHorzScrollBar : FVertScrollBar)->ScrollMessage(Message);
    return;
  }
  TWinControl::Dispatch(Message);
}

TFrame::TFrame(TComponent* AOwner) : TScrollingWinControl(AOwner) {
  FControlStyle.Include(TControlStyleItem::csSetCaption);
  // New frames start at 320 x 240.
  SetBounds(0, 0, 320, 240);
}
