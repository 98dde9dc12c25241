// The native "Static" class.
#include "platform/gui/dcscope.h"
#include "platform/vcl/drawframe.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/stdctrls_internal.h"

// ================================================================================
// The native class
// ================================================================================

namespace {

// Each window's state is kept in its extra bytes at offset 0. The font handle is only held:
// WM_NCDESTROY deletes the state but not the font.
struct TStaticState {
  HFONT Font = nullptr;
};

void PaintStatic(HWND hwnd, HDC dc, TStaticState* s) {
  const uint32_t style = uint32_t(GetWindowLong(hwnd, GWL_STYLE));
  TRect client;
  GetClientRect(hwnd, &client);
  auto saved = SavedDCScope(dc);
  if (s->Font != nullptr) SelectObject(dc, s->Font);
  // The parent picks the colours through WM_CTLCOLORSTATIC. If it returns a brush, the text colour
  // it set on the DC is used; otherwise system colours apply. A null brush leaves the background
  // unpainted.
  HBRUSH brush = StdCtlColor(hwnd, WM_CTLCOLORSTATIC, dc);
  const COLORREF text = brush != nullptr ? GetTextColor(dc) : GetSysColor(COLOR_WINDOWTEXT);
  if (brush == nullptr) brush = GetSysColorBrush(COLOR_BTNFACE);
  if (!StdIsNullBrush(brush)) FillRect(dc, client, brush);
  TRect r = client;
  // BF_ADJUST shrinks r by the edge, so the text is drawn inside it.
  if ((style & SS_SUNKEN) != 0) DrawEdge(dc, r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  uint32_t format = DT_EXPANDTABS | DT_WORDBREAK;
  // SS_CENTER and SS_RIGHT are values of the type field, not independent bits, so the field is
  // masked before comparing.
  switch (style & SS_TYPEMASK) {
    case SS_CENTER: format |= DT_CENTER; break;
    case SS_RIGHT: format |= DT_RIGHT; break;
    default: break;
  }
  if ((style & SS_NOPREFIX) != 0) format |= DT_NOPREFIX;
  StdDrawCaption(dc, GetWindowTextString(hwnd), r, format, IsWindowEnabled(hwnd), text);
}

}  // namespace

LRESULT StdStaticWndProc(HWND hwnd, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  TStaticState* s = StdState<TStaticState>(hwnd);
  // Before WM_NCCREATE there is no state yet, so only that message gets through with a null state.
  if (s == nullptr && msg != WM_NCCREATE) return DefWindowProc(hwnd, msg, wParam, lParam);
  const bool notify = (uint32_t(GetWindowLong(hwnd, GWL_STYLE)) & SS_NOTIFY) != 0;
  switch (msg) {
    case WM_NCCREATE:
      SetWindowLong(hwnd, 0, reinterpret_cast<intptr_t>(new TStaticState));
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_NCDESTROY:
      // The slot is cleared before the delete, so any later message finds no state and goes to
      // DefWindowProc.
      SetWindowLong(hwnd, 0, 0);
      delete s;
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_GETDLGCODE: return DLGC_STATIC;
    // Erasing is skipped because PaintStatic fills the client rectangle itself.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return StdPaintMessage(hwnd, wParam, [&](HDC dc) { PaintStatic(hwnd, dc, s); });
    case WM_SETFONT:
      s->Font = reinterpret_cast<HFONT>(wParam);
      // A nonzero lParam asks for a redraw, per the WM_SETFONT convention.
      if (lParam != 0) InvalidateRect(hwnd, nullptr, false);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->Font);
    case WM_SETTEXT: {
      LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, false);
      return r;
    }
    case WM_ENABLE:
    case WM_STYLECHANGED: InvalidateRect(hwnd, nullptr, false); return 0;
    case WM_LBUTTONDOWN:
      // Clicks reach the parent only with SS_NOTIFY, which TCustomStaticText always sets.
      if (notify) StdNotifyParent(hwnd, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (notify) StdNotifyParent(hwnd, STN_DBLCLK);
      return 0;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}
