// The native tab control class "SysTabControl32": state in the window's first
// extra slot, painting into a DC given in wParam, notifications by WM_NOTIFY.
#include "platform/vcl/comctrls_tabs.h"

#include <algorithm>

#include "platform/vcl/barctrls.h"
#include "platform/vcl/comctrls_common.h"
#include "platform/vcl/drawframe.h"
#include "platform/gui/dcscope.h"

// ================================================================================
// "SysTabControl32"
// ================================================================================

namespace {

struct TTabItem {
  String Text;
  int32_t Image = -1;
  LPARAM Param = 0;
  uint32_t State = 0;
  // Layout: the tab's length along the row, its row and its offset in the row.
  int32_t Length = 0;
  int32_t Row = 0;
  int32_t Offset = 0;
};

// Per-window state, created on WM_NCCREATE, kept in extra slot 0 and deleted on WM_NCDESTROY;
// every handler in TabWndProc reads and changes it through State().
struct TTabState {
  std::vector<TTabItem> Items;
  // Sel and Focus are indices into Items, or -1 for none; insertions and deletions shift them to
  // keep them on the same tab.
  int32_t Sel = -1;
  int32_t Focus = -1;
  HIMAGELIST Images = nullptr;
  HFONT Font = nullptr;
  int32_t ItemWidth = 0;  // TCM_SETITEMSIZE
  int32_t ItemHeight = 0;
  // Only a positive value acts as a minimum in TabLength; -1 or 0 means no minimum.
  int32_t MinTabWidth = -1;
  // Set by Layout; it is 1 for a single row and whenever there are no tabs.
  int32_t Rows = 1;
  int32_t First = 0;  // the first visible tab of a single row
  HWND Scroller = nullptr;
  bool Focused = false;
  // PaintTab draws the button at this index sunken, as it does for the selected one.
  int32_t Pressed = -1;  // a button (TCS_BUTTONS) held down
};

// Returns null before WM_NCCREATE and after WM_NCDESTROY, so callers that may run after a
// notification check it again.
TTabState* State(HWND h) { return reinterpret_cast<TTabState*>(GetWindowLong(h, 0)); }
uint32_t Style(HWND h) { return uint32_t(GetWindowLong(h, GWL_STYLE)); }
bool Vertical(HWND h) { return (Style(h) & TCS_VERTICAL) != 0; }
// TCS_VERTICAL counts as multi-row, so vertical tabs always wrap and never get a scroller.
bool MultiRow(HWND h) { return (Style(h) & (TCS_MULTILINE | TCS_VERTICAL)) != 0; }
// Bottom tabs, or right tabs with TCS_VERTICAL.
bool FarSide(HWND h) { return (Style(h) & TCS_BOTTOM) != 0; }

TSize ClientSize(HWND h) {
  TRect c;
  GetClientRect(h, &c);
  return TSize{c.Width(), c.Height()};
}

// Gives 0 without an image list or when the size query fails, so layout and painting then leave no
// room for an image.
int32_t ImageWidth(const TTabState& s) {
  int32_t cx = 0, cy = 0;
  if (s.Images == nullptr || !ImageList_GetIconSize(s.Images, &cx, &cy)) return 0;
  return cx;
}
int32_t ImageHeight(const TTabState& s) {
  int32_t cx = 0, cy = 0;
  if (s.Images == nullptr || !ImageList_GetIconSize(s.Images, &cx, &cy)) return 0;
  return cy;
}

// Tab height: the set height, else the taller of text and image plus 6.
int32_t TabHeight(const TTabState& s) {
  // Example: a 13 px font and 16 px images give max(13, 16) + 6 = 22.
  if (s.ItemHeight > 0) return s.ItemHeight;
  return std::max(StdFontHeight(s.Font), ImageHeight(s)) + 6;
}

// Measures in a window DC with the control's font selected. SavedDCScope is declared after the
// release guard, so it is destroyed first and restores the DC before ReleaseDC runs.
int32_t TextWidth(HWND h, const TTabState& s, const String& text) {
  if (text.empty()) return 0;
  HDC dc = GetDC(h);
  auto release = ScopeExit([&] { ReleaseDC(h, dc); });
  auto dcState = SavedDCScope(dc);
  if (s.Font != nullptr) SelectObject(dc, s.Font);
  TRect r{0, 0, 0, 0};
  DrawText(dc, text.c_str(), int32_t(text.size()), &r, DT_SINGLELINE | DT_CALCRECT);
  return r.Width();
}

bool HasImage(const TTabState& s, const TTabItem& it) {
  // An index outside the image list counts as no image, so painting never draws a missing image.
  return s.Images != nullptr && it.Image >= 0 && it.Image < ImageList_GetImageCount(s.Images);
}

// Example: 40 px of text plus a 16 px image gives 40 + 12 + 16 + 3 = 71, which is then raised to
// MinTabWidth if that is larger. A fixed width applies only with TCS_FIXEDWIDTH and a positive
// ItemWidth.
int32_t TabLength(HWND h, const TTabState& s, const TTabItem& it) {
  if ((Style(h) & TCS_FIXEDWIDTH) != 0 && s.ItemWidth > 0) return s.ItemWidth;
  int32_t w = TextWidth(h, s, it.Text) + 12;
  if (HasImage(s, it)) w += ImageWidth(s) + 3;
  if (s.MinTabWidth > 0) w = std::max(w, s.MinTabWidth);
  return w;
}

// The room along the rows.
int32_t RowRoom(HWND h) {
  const TSize sz = ClientSize(h);
  return Vertical(h) ? sz.cy : sz.cx;
}

// Whether single-row tabs overflow the window.
bool Overflows(HWND h, const TTabState& s) {
  // Uses the offsets from the last Layout, plus the 2 px leading margin that ItemRect adds.
  // Multi-row tabs and an empty control never overflow.
  if (MultiRow(h) || s.Items.empty()) return false;
  const TTabItem& last = s.Items.back();
  return 2 + last.Offset + last.Length > RowRoom(h);
}

// The largest first visible tab: the one from which the remaining tabs fit
// left of the scroller.
int32_t MaxFirst(HWND h, const TTabState& s) {
  if (!Overflows(h, s)) return 0;
  // The room left of the scroller, which is 2 * TabHeight wide.
  const int32_t room = RowRoom(h) - 2 * TabHeight(s);
  // Starts from the last tab and adds earlier tabs while they still fit. Example: lengths 50, 60
  // and 70 with room 140 give 70, then 130, then stop at 180, so the result is 1.
  int32_t f = int32_t(s.Items.size()) - 1, len = s.Items.back().Length;
  while (f > 0 && len + s.Items[size_t(f - 1)].Length <= room) len += s.Items[size_t(--f)].Length;
  return f;
}

void DestroyScroller(TTabState& s) {
  // The field is cleared before DestroyWindow, so WM_PARENTNOTIFY or any re-entry during the
  // destruction already sees no scroller.
  HWND scroller = s.Scroller;
  s.Scroller = nullptr;
  if (scroller != nullptr && IsWindow(scroller)) DestroyWindow(scroller);
}

// The scroller is a child somebody else may destroy: it counts only while it
// is still our child window.
bool ScrollerAlive(HWND h, TTabState& s) {
  // Drops a handle that no longer names a live child of this control, so it is never moved or sent
  // messages.
  if (s.Scroller != nullptr && (!IsWindow(s.Scroller) || GetParent(s.Scroller) != h)) s.Scroller = nullptr;
  return s.Scroller != nullptr;
}

void PlaceScroller(HWND h, TTabState& s) {
  // Without overflow there is nothing to scroll: the scroller goes away and the row starts again
  // at the first tab.
  if (!Overflows(h, s)) {
    DestroyScroller(s);
    s.First = 0;
    return;
  }
  const int32_t th = TabHeight(s);
  const TSize sz = ClientSize(h);
  // The scroller sits at the end of the tab row, on the top or bottom row as TCS_BOTTOM chooses;
  // it is 2 * th wide, which is the room MaxFirst and EnsureVisible keep free.
  const int32_t x = sz.cx - 2 * th, y = FarSide(h) ? sz.cy - 2 - th : 2;
  if (!ScrollerAlive(h, s)) {
    // The up-down class must be registered before CreateWindowEx can use it.
    RegisterBarControlClasses();
    s.Scroller = CreateWindowEx(0, "msctls_updown32", "", WS_CHILD | WS_VISIBLE | UDS_HORZ, x, y, 2 * th, th, h,
                                nullptr, nullptr, nullptr);
  } else {
    SetWindowPos(s.Scroller, nullptr, x, y, 2 * th, th, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // When creation fails there is no scroller to sync, and the next layout tries to create it
  // again.
  if (s.Scroller == nullptr) return;
  // The scroller's range is 0..MaxFirst and its position is First, so its value is always a valid
  // first tab.
  SendMessage(s.Scroller, UDM_SETRANGE32, 0, MaxFirst(h, s));
  SendMessage(s.Scroller, UDM_SETPOS32, 0, s.First);
}

// Lays the tabs out in rows; rows are numbered by their distance from the
// display area (row 0 holds the selected tab).
void Layout(HWND h, TTabState& s, bool scroller = true) {
  // Lengths come first because both branches, and MaxFirst, depend on them.
  for (TTabItem& it : s.Items) it.Length = TabLength(h, s, it);
  int32_t rows = 1;
  if (MultiRow(h)) {
    const int32_t room = RowRoom(h) - 4;
    int32_t offset = 0, row = 0;
    for (TTabItem& it : s.Items) {
      // The offset > 0 test puts a tab longer than the room alone on its own row instead of
      // leaving an empty row before it.
      if (offset > 0 && offset + it.Length > room) {
        ++row;
        offset = 0;
      }
      it.Row = row;
      it.Offset = offset;
      offset += it.Length;
    }
    rows = row + 1;
    const int32_t selRow = s.Sel >= 0 && s.Sel < int32_t(s.Items.size()) ? s.Items[size_t(s.Sel)].Row : 0;
    // Rotates the rows so that the selected tab's row becomes row 0. Example: with 3 rows and the
    // selection in row 2, rows 2, 0 and 1 become 0, 1 and 2.
    for (TTabItem& it : s.Items) it.Row = (it.Row - selRow + rows) % rows;
  } else {
    int32_t offset = 0;
    for (TTabItem& it : s.Items) {
      it.Row = 0;
      it.Offset = offset;
      offset += it.Length;
    }
  }
  s.Rows = rows;
  // Tab lengths or the window size may have changed, so First is clamped again to the new
  // MaxFirst.
  s.First = std::clamp(s.First, 0, MaxFirst(h, s));
  // Select passes false; EnsureVisible then syncs the existing scroller.
  if (scroller) PlaceScroller(h, s);
}

// The band of the tab rows: its depth across the rows.
int32_t BandDepth(const TTabState& s) { return 2 + s.Rows * TabHeight(s) + 4; }

TRect ItemRect(HWND h, const TTabState& s, int32_t i) {
  const TTabItem& it = s.Items[size_t(i)];
  const int32_t th = TabHeight(s);
  const TSize sz = ClientSize(h);
  int32_t along = 2 + it.Offset;
  // When scrolled, the first visible tab starts at 0 without the margin, and earlier tabs get
  // negative positions outside the window, so HitTest cannot reach them.
  if (!MultiRow(h) && s.First > 0)  // scrolled: the first visible tab starts at the edge
    along = it.Offset - s.Items[size_t(s.First)].Offset;
  // The row's distance from the window's tab side.
  const int32_t across =
      FarSide(h) ? (Vertical(h) ? sz.cx : sz.cy) - 2 - (s.Rows - it.Row) * th : 2 + (s.Rows - 1 - it.Row) * th;
  // For vertical tabs the axes swap: the row position is along x and the offset along y.
  if (Vertical(h)) return TRect{across, along, across + th, along + it.Length};
  return TRect{along, across, along + it.Length, across + th};
}

// TCM_ADJUSTRECT: window -> display area (or back with larger).
void AdjustRect(HWND h, const TTabState& s, bool larger, TRect& r) {
  // larger flips every sign, so the same steps turn a display rectangle back into a window
  // rectangle.
  const int32_t sign = larger ? -1 : 1;
  // Example for top tabs with a band of 28: the window {0,0,200,100} becomes {4,28,196,96}, since
  // the top moves by 4 + 24.
  const int32_t band = BandDepth(s);
  r.Left += sign * 4;
  r.Top += sign * 4;
  r.Right -= sign * 4;
  r.Bottom -= sign * 4;
  if (Vertical(h)) {
    if (FarSide(h))
      r.Right -= sign * (band - 4);
    else
      r.Left += sign * (band - 4);
  } else {
    if (FarSide(h))
      r.Bottom -= sign * (band - 4);
    else
      r.Top += sign * (band - 4);
  }
}

int32_t HitTest(HWND h, const TTabState& s, TPoint p, uint32_t* flags) {
  // Returns the first tab whose rectangle holds the point, and -1 when there is none.
  for (int32_t i = 0; i < int32_t(s.Items.size()); ++i) {
    const TRect r = ItemRect(h, s, i);
    if (!PtInRect(r, p)) continue;
    if (flags != nullptr) {
      *flags = TCHT_ONITEMLABEL;
      // The icon part is the first 6 + image-width pixels from the tab's left edge; the rest of
      // the tab counts as its label.
      if (HasImage(s, s.Items[size_t(i)]) && p.X < r.Left + 6 + ImageWidth(s)) *flags = TCHT_ONITEMICON;
    }
    return i;
  }
  if (flags != nullptr) *flags = TCHT_NOWHERE;
  return -1;
}

// Returns the parent's answer to the notification; UserSelect treats a nonzero answer to
// TCN_SELCHANGING as a refusal.
LRESULT Notify(HWND h, uint32_t code) { return ComNotifyCode(h, code); }

void EnsureVisible(HWND h, TTabState& s, int32_t i) {
  // Only a single row scrolls, and an index of -1 from TCM_SETCURSEL is ignored here.
  if (MultiRow(h) || i < 0 || i >= int32_t(s.Items.size())) return;
  if (i < s.First) {
    s.First = i;
  } else {
    // The tab must end before the scroller. First moves one tab at a time until the tab's right
    // edge fits or the tab itself is first.
    const int32_t limit = RowRoom(h) - (ScrollerAlive(h, s) ? 2 * TabHeight(s) : 0);
    while (s.First < i && ItemRect(h, s, i).Right > limit) ++s.First;
  }
  // The clamp keeps First within the scroller's range, and the scroller's position is then set to
  // match.
  s.First = std::clamp(s.First, 0, MaxFirst(h, s));
  if (ScrollerAlive(h, s)) SendMessage(s.Scroller, UDM_SETPOS32, 0, s.First);
}

// Sets the selection without notifications; the following Layout rotates the rows so the new
// selection's row is next to the display area.
void Select(HWND h, TTabState& s, int32_t i) {
  s.Sel = i;
  s.Focus = i;
  Layout(h, s, false);
  EnsureVisible(h, s, i);
  InvalidateRect(h, nullptr, true);
}

// A selection by the user: TCN_SELCHANGING may refuse it.
void UserSelect(HWND h, int32_t i) {
  TTabState* s = State(h);
  if (s == nullptr || i < 0 || i >= int32_t(s->Items.size()) || i == s->Sel) return;
  // The parent's handler may destroy the control or delete tabs, so the state and the index are
  // checked again before selecting.
  if (Notify(h, TCN_SELCHANGING) != 0) return;
  if ((s = State(h)) == nullptr || i >= int32_t(s->Items.size())) return;
  Select(h, *s, i);
  // TCN_SELCHANGE is sent only after the new selection has been stored and laid out.
  Notify(h, TCN_SELCHANGE);
}

void FillColor(HDC dc, const TRect& r, int32_t sysColor) { FillRect(dc, r, GetSysColorBrush(sysColor)); }

// Left tabs read upwards, right tabs downwards; the image comes first.
void PaintVerticalLabel(HWND h, HDC dc, const TTabState& s, const TTabItem& it, const TRect& r, const TRect& content,
                        bool focused) {
  // Left tabs start at the bottom and move up; right tabs start at the top and move down.
  const bool right = FarSide(h);
  int32_t along = right ? r.Top + 6 : r.Bottom - 6;
  if (HasImage(s, it)) {
    const int32_t ix = r.Left + (r.Width() - ImageWidth(s)) / 2;
    ImageList_Draw(s.Images, it.Image, dc, ix, right ? along : along - ImageHeight(s), ILD_TRANSPARENT);
    // The text starts past the image, in the reading direction.
    along += (right ? 1 : -1) * (ImageHeight(s) + 3);
  }
  LOGFONT lf;
  // Falls back to DEFAULT_GUI_FONT when no font is set or it cannot be read.
  if (s.Font == nullptr || GetObject(s.Font, int32_t(sizeof lf), &lf) == 0)
    GetObject(GetStockObject(DEFAULT_GUI_FONT), int32_t(sizeof lf), &lf);
  // Escapement is in tenths of a degree: 900 turns the text to read upwards and 2700 to read
  // downwards.
  lf.lfEscapement = lf.lfOrientation = right ? 2700 : 900;
  HFONT rotated = CreateFontIndirect(lf);
  {
    // The inner scope restores the DC, which deselects the rotated font before DeleteObject runs.
    auto dcState = SavedDCScope(dc);
    SelectObject(dc, rotated);
    IntersectClipRect(dc, content.Left, content.Top, content.Right, content.Bottom);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(IsWindowEnabled(h) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    const int32_t th = StdFontHeight(s.Font);
    // Centers the text's height across the tab. A font rotated by 270 degrees extends toward lower
    // x from its origin, so right tabs measure from the right edge.
    const int32_t across = right ? r.Right - (r.Width() - th) / 2 : r.Left + (r.Width() - th) / 2;
    TextOut(dc, across, along, it.Text.c_str(), int32_t(it.Text.size()));
  }
  DeleteObject(rotated);
  if (focused) {
    // The focus rectangle spans the text's length in the reading direction, 2 px past it at each
    // end.
    const int32_t len = TextWidth(h, s, it.Text);
    TRect fr = right ? TRect{r.Left + 3, along - 2, r.Right - 3, along + len + 2}
                     : TRect{r.Left + 3, along - len - 2, r.Right - 3, along + 2};
    DrawFocusRect(dc, fr);
  }
}

void PaintTab(HWND h, HDC dc, TTabState& s, int32_t i) {
  const TTabItem& it = s.Items[size_t(i)];
  const bool selected = i == s.Sel;
  const bool buttons = (Style(h) & TCS_BUTTONS) != 0;
  TRect r = ItemRect(h, s, i);
  // In owner-draw mode the parent paints the whole tab, and nothing else is drawn here.
  if ((Style(h) & TCS_OWNERDRAWFIXED) != 0) {
    DRAWITEMSTRUCT d;
    d.CtlType = ODT_TAB;
    d.CtlID = uint32_t(GetWindowLong(h, GWL_ID));
    d.itemID = uint32_t(i);
    d.itemAction = ODA_DRAWENTIRE;
    d.itemState = selected ? ODS_SELECTED : 0;
    if (selected && s.Focused) d.itemState |= ODS_FOCUS;
    d.hwndItem = h;
    d.hDC = dc;
    d.rcItem = r;
    d.itemData = uintptr_t(it.Param);
    // The parent's handler may destroy the control; Paint checks for this after each tab.
    if (HWND parent = GetParent(h)) SendMessage(parent, WM_DRAWITEM, WPARAM(d.CtlID), reinterpret_cast<LPARAM>(&d));
    return;
  }
  if (buttons) {
    const bool down = selected || i == s.Pressed;
    // Flat buttons get an edge only while they are down; other buttons are always raised or
    // sunken.
    if ((Style(h) & TCS_FLATBUTTONS) == 0 || down) {
      TRect e = r;
      DrawEdge(dc, e, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE);
    }
  } else {
    uint32_t sides;
    // The edge is left open on the side facing the display area.
    if (Vertical(h))
      sides = FarSide(h) ? BF_TOP | BF_RIGHT | BF_BOTTOM : BF_LEFT | BF_TOP | BF_BOTTOM;
    else
      sides = FarSide(h) ? BF_LEFT | BF_BOTTOM | BF_RIGHT : BF_LEFT | BF_TOP | BF_RIGHT;
    // The selected tab is painted last, so its larger rectangle covers its neighbours' edges and
    // the frame line beneath it.
    if (selected) {
      // Two pixels larger on the free sides and joined to the frame.
      if (Vertical(h)) {
        InflateRect(r, 0, 2);
        if (FarSide(h))
          r.Right += 2, r.Left -= 2;
        else
          r.Left -= 2, r.Right += 2;
      } else {
        InflateRect(r, 2, 0);
        if (FarSide(h))
          r.Bottom += 2, r.Top -= 2;
        else
          r.Top -= 2, r.Bottom += 2;
      }
    }
    FillColor(dc, r, COLOR_BTNFACE);
    TRect e = r;
    DrawEdge(dc, e, EDGE_RAISED, sides);
  }
  TRect content = r;
  // The 3 px inset keeps the label off the tab's edges.
  InflateRect(content, -3, -3);
  if (Vertical(h)) {
    PaintVerticalLabel(h, dc, s, it, r, content, selected && s.Focused);
    return;
  }
  int32_t x = r.Left + 6;
  // Moves the label with the selected tab's widened rectangle.
  if (selected && !buttons) x += 2;
  if (HasImage(s, it)) {
    const int32_t iy = r.Top + (r.Height() - ImageHeight(s)) / 2;
    ImageList_Draw(s.Images, it.Image, dc, x, iy, ILD_TRANSPARENT);
    x += ImageWidth(s) + 3;
  }
  {
    auto dcState = SavedDCScope(dc);
    if (s.Font != nullptr) SelectObject(dc, s.Font);
    TRect tr{x, r.Top, r.Right - 3, r.Bottom};
    IntersectClipRect(dc, content.Left, content.Top, content.Right, content.Bottom);
    StdDrawCaption(dc, it.Text, tr, DT_SINGLELINE | DT_VCENTER | DT_LEFT, IsWindowEnabled(h),
                   GetSysColor(COLOR_BTNTEXT));
  }
  if (selected && s.Focused) {
    // The focus rectangle is capped at the tab's right edge when the text is cut off.
    TRect fr{x - 2, r.Top + 3, std::min(r.Right - 2, x + TextWidth(h, s, it.Text) + 2), r.Bottom - 3};
    DrawFocusRect(dc, fr);
  }
}

void Paint(HWND h, HDC dc, TTabState& s) {
  const TSize sz = ClientSize(h);
  const TRect client{0, 0, sz.cx, sz.cy};
  FillColor(dc, client, COLOR_BTNFACE);
  // Buttons have no frame around the display area.
  if ((Style(h) & TCS_BUTTONS) == 0) {
    TRect frame = client;
    // Example: a band of 28 puts the frame's top at 24, where the tab rows end.
    const int32_t band = BandDepth(s) - 4;
    if (Vertical(h)) {
      if (FarSide(h))
        frame.Right -= band;
      else
        frame.Left += band;
    } else {
      if (FarSide(h))
        frame.Bottom -= band;
      else
        frame.Top += band;
    }
    DrawEdge(dc, frame, EDGE_RAISED, BF_RECT);
  }
  auto saved = SavedDCScope(dc);
  // Leaving the scroller out of the clip keeps the tabs from painting over the child window.
  if (ScrollerAlive(h, s)) {
    TRect sr;
    GetWindowRect(s.Scroller, &sr);
    TPoint tl{sr.Left, sr.Top};
    ScreenToClient(h, &tl);
    ExcludeClipRect(dc, tl.X, tl.Y, tl.X + sr.Width(), tl.Y + sr.Height());
  }
  // An owner-drawn tab's handler may free the control: the paint ends there.
  for (int32_t i = 0; i < int32_t(s.Items.size()); ++i) {
    if (i != s.Sel) PaintTab(h, dc, s, i);
    // Stops as soon as the window's slot no longer holds this state, so a freed state is never
    // used.
    if (State(h) != &s) return;
  }
  // The selection is drawn last so that it overlaps the tabs next to it.
  if (s.Sel >= 0 && s.Sel < int32_t(s.Items.size())) PaintTab(h, dc, s, s.Sel);
}

void ReadItem(const TCITEM& ti, TTabItem& it) {
  // Only the fields named in the mask change; a null text pointer gives empty text.
  if ((ti.mask & TCIF_TEXT) != 0) it.Text = ti.pszText != nullptr ? String(ti.pszText) : String();
  if ((ti.mask & TCIF_IMAGE) != 0) it.Image = ti.iImage;
  if ((ti.mask & TCIF_PARAM) != 0) it.Param = ti.lParam;
  // Only the state bits inside dwStateMask are replaced; the others are kept.
  if ((ti.mask & TCIF_STATE) != 0) it.State = (it.State & ~ti.dwStateMask) | (ti.dwState & ti.dwStateMask);
}

void KeyDown(HWND h, uint32_t vk) {
  NMTCKEYDOWN nm;
  nm.wVKey = uint16_t(vk);
  // TCN_KEYDOWN goes out before any move, and the state is then read again in case the handler
  // destroyed the control.
  ComNotify(h, TCN_KEYDOWN, &nm.hdr);
  TTabState* st = State(h);
  if (st == nullptr || st->Items.empty()) return;
  const int32_t n = int32_t(st->Items.size());
  // With no selection, moves are counted from tab 0; each move goes through UserSelect and can be
  // refused.
  int32_t cur = st->Sel < 0 ? 0 : st->Sel;
  switch (vk) {
    case VK_LEFT:
    case VK_UP: UserSelect(h, std::max(0, cur - 1)); break;
    case VK_RIGHT:
    case VK_DOWN: UserSelect(h, std::min(n - 1, cur + 1)); break;
    case VK_HOME: UserSelect(h, 0); break;
    case VK_END: UserSelect(h, n - 1); break;
    default: break;
  }
}

LRESULT TabWndProc(HWND h, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  TTabState* s = State(h);
  // Messages before WM_NCCREATE, or after WM_NCDESTROY has cleared the slot, find no state and go
  // to DefWindowProc.
  if (s == nullptr && msg != WM_NCCREATE) return DefWindowProc(h, msg, wParam, lParam);
  switch (msg) {
    case WM_NCCREATE:
      SetWindowLong(h, 0, reinterpret_cast<intptr_t>(new TTabState));
      return DefWindowProc(h, msg, wParam, lParam);
    case WM_CREATE: Layout(h, *s); return 0;
    // The scroller is destroyed while it is still a child of a live window; its WM_PARENTNOTIFY
    // then finds the field already cleared.
    case WM_DESTROY: DestroyScroller(*s); return 0;
    case WM_NCDESTROY:
      // The slot is cleared before delete, so any later message sees null instead of freed memory.
      SetWindowLong(h, 0, 0);
      delete s;
      return DefWindowProc(h, msg, wParam, lParam);
    case WM_PARENTNOTIFY:
      // Clears the handle when someone else destroys the scroller.
      if (LOWORD(wParam) == WM_DESTROY && reinterpret_cast<HWND>(lParam) == s->Scroller) s->Scroller = nullptr;
      return 0;
    // Erasing is skipped because Paint fills the whole client area.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return StdPaintMessage(h, wParam, [&](HDC dc) { Paint(h, dc, *s); });
    case WM_SIZE:
    case WM_STYLECHANGED:
      Layout(h, *s);
      InvalidateRect(h, nullptr, true);
      return 0;
    case WM_SETFONT:
      s->Font = reinterpret_cast<HFONT>(wParam);
      Layout(h, *s);
      // A nonzero lParam asks for the control to be redrawn now.
      if (lParam != 0) InvalidateRect(h, nullptr, true);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->Font);
    case WM_ENABLE: InvalidateRect(h, nullptr, true); return 0;
    // Arrow keys and characters must reach WM_KEYDOWN inside dialogs too.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      s->Focused = msg == WM_SETFOCUS;
      InvalidateRect(h, nullptr, true);
      ComNotifyCode(h, msg == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const int32_t i = HitTest(h, *s, LParamToPoint(lParam), nullptr);
      // Tabs take the focus on a press (so the keys switch them next); buttons only when asked.
      const uint32_t st = Style(h);
      // With TCS_FOCUSNEVER the control never takes the focus on a press.
      if ((st & TCS_FOCUSNEVER) == 0 && ((st & TCS_BUTTONS) == 0 || (st & TCS_FOCUSONBUTTONDOWN) != 0) &&
          GetFocus() != h)
        SetFocus(h);
      // A press outside every tab only moves the focus.
      if (i >= 0) UserSelect(h, i);
      return 0;
    }
    case WM_LBUTTONUP: ComNotifyCode(h, NM_CLICK); return 0;
    case WM_RBUTTONUP: ComNotifyCode(h, NM_RCLICK); return DefWindowProc(h, msg, wParam, lParam);
    case WM_KEYDOWN: KeyDown(h, uint32_t(wParam)); return 0;
    case WM_HSCROLL:
      if (LOWORD(wParam) == SB_THUMBPOSITION && !MultiRow(h)) {
        // The position is read as a signed 16-bit value and clamped to the tab indices.
        const int32_t want = int16_t(HIWORD(wParam));
        s->First = std::clamp(want, 0, std::max(0, int32_t(s->Items.size()) - 1));
        if (ScrollerAlive(h, *s)) SendMessage(s->Scroller, UDM_SETPOS32, 0, s->First);
        InvalidateRect(h, nullptr, true);
      }
      return 0;
    case TCM_GETIMAGELIST: return reinterpret_cast<LRESULT>(s->Images);
    case TCM_SETIMAGELIST: {
      HIMAGELIST old = s->Images;
      // Changing the image list changes tab lengths, so the tabs are laid out again; the old list
      // is given back to the caller.
      s->Images = reinterpret_cast<HIMAGELIST>(lParam);
      Layout(h, *s);
      InvalidateRect(h, nullptr, true);
      return reinterpret_cast<LRESULT>(old);
    }
    case TCM_GETITEMCOUNT: return LRESULT(s->Items.size());
    case TCM_INSERTITEM: {
      const auto* ti = reinterpret_cast<const TCITEM*>(lParam);
      // A negative index fails with -1; an index past the end appends. The return value is the
      // index actually used.
      if (ti == nullptr || int32_t(wParam) < 0) return -1;
      const int32_t i = std::min<int32_t>(int32_t(wParam), int32_t(s->Items.size()));
      TTabItem it;
      ReadItem(*ti, it);
      s->Items.insert(s->Items.begin() + i, it);
      // Example: with Sel 2, inserting at 1 moves the selection to 3, on the same tab.
      if (s->Sel >= i) ++s->Sel;
      if (s->Focus >= i) ++s->Focus;
      // The first tab inserted into an empty control becomes selected and focused.
      if (s->Sel < 0 && s->Items.size() == 1) s->Sel = s->Focus = 0;
      Layout(h, *s);
      InvalidateRect(h, nullptr, true);
      return i;
    }
    case TCM_SETITEM:
    case TCM_GETITEM: {
      const int32_t i = int32_t(wParam);
      auto* ti = reinterpret_cast<TCITEM*>(lParam);
      if (ti == nullptr || i < 0 || i >= int32_t(s->Items.size())) return 0;
      TTabItem& it = s->Items[size_t(i)];
      if (msg == TCM_SETITEM) {
        ReadItem(*ti, it);
        Layout(h, *s);
        InvalidateRect(h, nullptr, true);
        return 1;
      }
      // Text is copied into the caller's buffer of cchTextMax characters, and only when a buffer
      // is given.
      if ((ti->mask & TCIF_TEXT) != 0 && ti->pszText != nullptr) ComCopyText(it.Text, ti->pszText, ti->cchTextMax);
      if ((ti->mask & TCIF_IMAGE) != 0) ti->iImage = it.Image;
      if ((ti->mask & TCIF_PARAM) != 0) ti->lParam = it.Param;
      // Only the requested state bits are reported.
      if ((ti->mask & TCIF_STATE) != 0) ti->dwState = it.State & ti->dwStateMask;
      return 1;
    }
    case TCM_DELETEITEM: {
      const int32_t i = int32_t(wParam);
      if (i < 0 || i >= int32_t(s->Items.size())) return 0;
      s->Items.erase(s->Items.begin() + i);
      // The selection is gone with its tab; a later one moves down.
      if (s->Sel == i)
        s->Sel = -1;
      else if (s->Sel > i)
        --s->Sel;
      if (s->Focus == i)
        s->Focus = -1;
      else if (s->Focus > i)
        --s->Focus;
      Layout(h, *s);
      InvalidateRect(h, nullptr, true);
      return 1;
    }
    case TCM_DELETEALLITEMS:
      s->Items.clear();
      // Clears the selection and focus and scrolls back to the first tab.
      s->Sel = s->Focus = -1;
      s->First = 0;
      Layout(h, *s);
      InvalidateRect(h, nullptr, true);
      return 1;
    case TCM_GETITEMRECT: {
      const int32_t i = int32_t(wParam);
      auto* r = reinterpret_cast<TRect*>(lParam);
      if (r == nullptr || i < 0 || i >= int32_t(s->Items.size())) return 0;
      *r = ItemRect(h, *s, i);
      return 1;
    }
    case TCM_GETCURSEL: return s->Sel;
    case TCM_SETCURSEL: {
      const int32_t old = s->Sel;
      const int32_t i = int32_t(wParam);
      // -1 clears the selection. No notifications are sent, and the previous selection is
      // returned.
      if (i < -1 || i >= int32_t(s->Items.size())) return -1;
      Select(h, *s, i);
      return old;
    }
    case TCM_GETCURFOCUS: return s->Focus;
    // Unlike TCM_SETCURSEL, this path sends TCN_SELCHANGING and TCN_SELCHANGE and can be refused.
    case TCM_SETCURFOCUS: UserSelect(h, int32_t(wParam)); return 0;
    case TCM_HITTEST: {
      auto* ht = reinterpret_cast<TCHITTESTINFO*>(lParam);
      if (ht == nullptr) return -1;
      return HitTest(h, *s, ht->pt, &ht->flags);
    }
    case TCM_ADJUSTRECT: {
      auto* r = reinterpret_cast<TRect*>(lParam);
      if (r != nullptr) AdjustRect(h, *s, wParam != 0, *r);
      return 0;
    }
    case TCM_SETITEMSIZE: {
      // Returns the old width in the low word and the old effective height in the high word. New
      // values are read as signed 16-bit, and a height of 0 returns to the computed height.
      const LRESULT old = MAKELONG(uint16_t(s->ItemWidth), uint16_t(TabHeight(*s)));
      s->ItemWidth = int16_t(LOWORD(uintptr_t(lParam)));
      s->ItemHeight = int16_t(HIWORD(uintptr_t(lParam)));
      Layout(h, *s);
      InvalidateRect(h, nullptr, true);
      return old;
    }
    case TCM_SETMINTABWIDTH: {
      const int32_t old = s->MinTabWidth;
      // A value of 0 or less removes the minimum width.
      s->MinTabWidth = int32_t(lParam);
      Layout(h, *s);
      return old;
    }
    // Padding is accepted but has no effect on the layout.
    case TCM_SETPADDING: return 0;
    case TCM_GETROWCOUNT: return s->Rows;
    default: return DefWindowProc(h, msg, wParam, lParam);
  }
}

}  // namespace

// Registers the class under the name "SysTabControl32", with TabWndProc handling all its messages.
void RegisterTabControlClass() { ComRegisterClass("SysTabControl32", TabWndProc); }
