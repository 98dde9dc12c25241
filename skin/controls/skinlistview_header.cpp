// The list view's column header: the list's own header window, subclassed
// when it announces itself, painted from the skin's button description.
#include <algorithm>

#include "platform/gui/gdi.h"
#include "platform/gui/win_paint.h"
#include "platform/gui/windows.h"
#include "platform/vcl/comctrls_header.h"
#include "skin/controls/skinlistview.h"
#include "platform/gui/dcscope.h"

void TbsSkinCustomListView::ParentNotify(const TMessage& Message) {
  // Acts only on a child's creation, and only while column headers are shown.
  if (LOWORD(Message.WParam) != WM_CREATE || !ShowColumnHeaders()) return;
  HWND child = reinterpret_cast<HWND>(Message.LParam);
  if (GetClassNameString(child) != "SysHeader32") return;
  // Restores any earlier hooked header before hooking the new one, so only one header is hooked at
  // a time.
  UnhookHeader();
  HookHeader(child);
}

void TbsSkinCustomListView::HookHeader(HWND Header) {
  FHeaderWnd = Header;
  // The previous procedure is kept so that messages the header does not handle itself can be
  // chained to it.
  FOldHeaderProc =
      reinterpret_cast<WNDPROC>(SetWindowLong(Header, GWL_WNDPROC, reinterpret_cast<intptr_t>(FHeaderInstance)));
}

void TbsSkinCustomListView::UnhookHeader() {
  // The old procedure is restored only while the window still exists. The state below is reset
  // either way.
  if (FHeaderWnd != nullptr && IsWindow(FHeaderWnd))
    SetWindowLong(FHeaderWnd, GWL_WNDPROC, reinterpret_cast<intptr_t>(FOldHeaderProc));
  FHeaderWnd = nullptr;
  FOldHeaderProc = nullptr;
  FPressedSection = -1;
  FSectionDown = false;
}

void TbsSkinCustomListView::HeaderWndProc(TMessage& Message) {
  HWND header = FHeaderWnd;
  switch (Message.Msg) {
    case WM_WINDOWPOSCHANGING: {
      // Four pixels wider, so the header's right edge is never seen.
      auto* wp = reinterpret_cast<WINDOWPOS*>(Message.LParam);
      // Only a real resize is widened. Moves alone carry SWP_NOSIZE and pass through untouched.
      if ((wp->flags & SWP_NOSIZE) == 0) wp->cx += 4;
      Message.Result = 0;
      return;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // A DC passed in WParam is painted into directly. Otherwise the paint is bracketed by
      // BeginPaint and EndPaint.
      HDC dc = Message.WParam != 0 ? reinterpret_cast<HDC>(Message.WParam) : BeginPaint(header, &ps);
      PaintHeader(dc);
      if (Message.WParam == 0) EndPaint(header, &ps);
      Message.Result = 0;
      return;
    }
    // Erasing is claimed as done because PaintHeader covers the whole client area, filler
    // included, which avoids a flash.
    case WM_ERASEBKGND: Message.Result = 1; return;
    default: break;
  }
  // The old procedure is read first, because UnhookHeader clears FOldHeaderProc and the message
  // must still reach it.
  WNDPROC old = FOldHeaderProc;
  if (Message.Msg == WM_NCDESTROY) UnhookHeader();
  Message.Result = CallWindowProc(old, header, Message.Msg, Message.WParam, Message.LParam);
  // Press state is updated after the header's own handling, so its native click behaviour runs
  // first.
  if (Message.Msg == WM_LBUTTONDOWN || Message.Msg == WM_LBUTTONUP) HeaderPress(Message, Message.Msg == WM_LBUTTONDOWN);
}

// A left press off a divider presses the section under it; a release lets
// it go.
void TbsSkinCustomListView::HeaderPress(const TMessage& Message, bool Down) {
  if (FHeaderWnd == nullptr) return;
  FPressedSection = -1;
  FSectionDown = false;
  if (Down) {
    HDHITTESTINFO info{};
    // The coordinates are read as signed 16-bit values, so positions left of or above the header
    // stay negative.
    info.pt = TPoint{int16_t(LOWORD(Message.LParam)), int16_t(HIWORD(Message.LParam))};
    const auto index = int32_t(SendMessage(FHeaderWnd, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
    // A press on a divider starts a resize, not a section press. A miss returns -1, which leaves
    // FSectionDown false.
    if (info.flags != HHT_ONDIVIDER) {
      FPressedSection = index;
      FSectionDown = index >= 0;
    }
  }
  InvalidateRect(FHeaderWnd, nullptr, true);
}

// Each section at the place the header gives it (its order included), then
// the filler to the right edge.
void TbsSkinCustomListView::PaintHeader(HDC DC) {
  TRect client;
  GetClientRect(FHeaderWnd, &client);
  FHeaderFace.Read(FSkinData, FHeaderSkinDataName);
  TDCCanvasScope C(DC);
  const auto count = int32_t(SendMessage(FHeaderWnd, HDM_GETITEMCOUNT, 0, 0));
  int32_t right = 0;
  // Both counts bound the loop, so PaintColumn never asks Columns for an index it lacks.
  for (int32_t i = 0; i < count && i < Columns()->Count(); ++i) {
    TRect R;
    SendMessage(FHeaderWnd, HDM_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&R));
    PaintColumn(C.Get(), i, R, FSectionDown && i == FPressedSection);
    // The maximum right edge is taken because sections may be reordered, and the filler starts
    // from there.
    right = std::max(right, R.Right);
  }
  FHeaderFace.PaintFiller(C.Get(), right, client.Width(), client.Height());
}

void TbsSkinCustomListView::PaintColumn(TCanvas* C, int32_t Index, const TRect& R, bool Pressed) {
  TListColumn* column = Columns()->Items(Index);
  FHeaderFace.PaintSection(C, R, false, Pressed, true, Font(), [&](TCanvas* bc, const TRect& content) {
    // Without a skin, the text uses the standard button text colour.
    if (!FHeaderFace.Skinned()) bc->Font()->SetColor(clBtnText);
    if (OnDrawSkinSection)
      OnDrawSkinSection(this, column, content, Pressed, bc);
    else
      TbsHeaderFace::DrawContent(bc, column->Caption(), column->Alignment(), SmallImages(), column->ImageIndex(),
                                 Enabled(), content);
  });
}
