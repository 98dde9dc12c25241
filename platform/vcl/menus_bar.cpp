// The menu bar of forms: a row of the non-client area in the plain look of
// the window system, tracked from a click on an item, F10 or an accelerator.
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "platform/gui/win_menus.h"
#include "platform/gui/win_paint.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus_internal.h"

namespace {

// State of one form's bar, kept between the non-client messages that lay it out, paint it,
// hit-test it and track it.
struct TBarState {
  TMainMenu* Menu = nullptr;
  // Total height of the bar's rows from the last WM_NCCALCSIZE; zero means the form shows no bar,
  // and placing, painting and hit testing then do nothing.
  int32_t Height = 0;
  // Position of the highlighted item, -1 for none; the tracking changes it only through its Show
  // callback.
  int32_t Hot = -1;
  bool Pushed = false;
  std::vector<TRect> Rects;  // window coordinates, by position in the bar menu
};

// Entries are keyed by window handle and created by MenuBarHandleMessage; they go when
// MenuBarMenuChanged finds their window gone or their menu is destroyed.
std::map<HWND, TBarState>& Bars() {
  static std::map<HWND, TBarState> bars;
  return bars;
}

// The bar's rectangle in window coordinates, from the client area.
TRect BarRect(HWND form, const TBarState& st) {
  TRect wr, cr;
  GetWindowRect(form, &wr);
  GetClientRect(form, &cr);
  TPoint origin{0, 0};
  ClientToScreen(form, &origin);
  // The client origin on the screen minus the window's screen origin is the client area's offset
  // inside the window. E.g. window at (60, 60), client at (68, 100) and Height 20 give left 8, top
  // 40 and the bar {8, 20, 8 + width, 40}.
  const int32_t left = origin.X - wr.Left, top = origin.Y - wr.Top;
  return TRect{left, top - st.Height, left + cr.Width(), top};
}

// Lays the items out for the form's current size; the bar's rectangle
// (window coordinates), or nullptr when the form shows no bar.
TBarState* PlaceBar(HWND form, TRect& bar) {
  auto it = Bars().find(form);
  if (it == Bars().end() || !IsWindow(form) || it->second.Height == 0 || it->second.Menu == nullptr) return nullptr;
  TBarState& st = it->second;
  bar = BarRect(form, st);
  // Recomputes Rects for the present width, so callers that read Rects after PlaceBar get
  // rectangles matching the form's current size.
  LayoutPlainMenuBar(st.Menu->Handle(), TPoint{bar.Left, bar.Top}, bar.Width(), st.Rects);
  return &st;
}

void PaintBar(HWND form) {
  TRect bar;
  TBarState* placed = PlaceBar(form, bar);
  if (placed == nullptr) return;
  // The window DC covers the non-client area, where the bar is drawn.
  HDC dc = GetWindowDC(form);
  if (dc == nullptr) return;
  DrawPlainMenuBar(dc, bar, placed->Menu->Handle(), placed->Rects, placed->Hot, placed->Pushed);
  ReleaseDC(form, dc);
}

void TrackBar(HWND form, int32_t index, bool open, bool selectFirst) {
  // Only one menu is tracked at a time; a request while one is open is ignored.
  if (GetTrackedMenu() != nullptr) return;
  auto it = Bars().find(form);
  if (it == Bars().end() || it->second.Menu == nullptr) return;
  TMainMenu* menu = it->second.Menu;
  if (menu->Items()->LineReduction()) menu->Items()->RethinkLines();
  TMenuBarTracking tracking;
  tracking.Window = form;
  tracking.Menu = menu->Handle();
  TRect bar;
  // PlaceBar refreshes Rects before they are copied, and a form without a bar stops here.
  if (PlaceBar(form, bar) == nullptr) return;
  TRect wr;
  GetWindowRect(form, &wr);
  // The tracking works in screen coordinates, so each window-relative rectangle is moved by the
  // window's screen origin.
  for (const TRect& r : Bars()[form].Rects)
    tracking.ItemRects.push_back(TRect{r.Left + wr.Left, r.Top + wr.Top, r.Right + wr.Left, r.Bottom + wr.Top});
  // The bar is looked up afresh because the form may be gone by the time the tracking calls back.
  tracking.Show = [form](int32_t current, bool pushed) {
    auto found = Bars().find(form);
    if (found == Bars().end()) return;
    found->second.Hot = current;
    found->second.Pushed = pushed;
    PaintBar(form);
  };
  const HWND owner = MenuNotifyWindow();
  // A result of 0 means nothing was chosen; the command is posted, so its handler runs from the
  // message queue after TrackBar has returned.
  const uint32_t chosen = TrackMenuBar(std::move(tracking), owner, index, open, selectFirst);
  if (chosen != 0 && IsWindow(owner)) PostMessage(owner, WM_COMMAND, MAKEWPARAM(int32_t(chosen), 0), 0);
}

int32_t BarItemAtScreen(HWND form, TPoint screen) {
  auto it = Bars().find(form);
  if (it == Bars().end()) return -1;
  TRect wr;
  GetWindowRect(form, &wr);
  const TPoint p{screen.X - wr.Left, screen.Y - wr.Top};
  // The first rectangle holding the point wins; -1 when none does, also while Rects is empty.
  for (size_t i = 0; i < it->second.Rects.size(); ++i)
    if (PtInRect(it->second.Rects[i], p)) return int32_t(i);
  return -1;
}

}  // namespace

bool MenuBarHandleMessage(TCustomForm* Form, TMainMenu* Menu, TMessage& Message) {
  if (Form == nullptr || Menu == nullptr) return false;
  HWND h = Form->Handle();
  // Every call records Menu for this form, creating the entry on first use.
  TBarState& st = Bars()[h];
  st.Menu = Menu;
  switch (Message.Msg) {
    case WM_NCCALCSIZE: {
      auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(Message.LParam);
      TRect* rect = Message.WParam ? &params->rgrc[0] : reinterpret_cast<TRect*>(Message.LParam);
      // Saved before default processing shrinks the rectangle to the client area, so the bar's
      // origin can be given in window coordinates.
      const TRect window = *rect;
      Message.Result = DefWindowProc(h, Message.Msg, Message.WParam, Message.LParam);
      // The returned height covers all rows, so items that wrap make the bar taller.
      st.Height = LayoutPlainMenuBar(Menu->Handle(), TPoint{rect->Left - window.Left, rect->Top - window.Top},
                                     rect->Width(), st.Rects);
      // Clamped so a bar taller than the client area leaves an empty client rather than a negative
      // height.
      rect->Top = std::min(rect->Top + st.Height, rect->Bottom);
      return true;
    }
    case WM_NCPAINT:
    case WM_NCACTIVATE:
      Message.Result = DefWindowProc(h, Message.Msg, Message.WParam, Message.LParam);
      PaintBar(h);
      return true;
    case WM_NCHITTEST: {
      Message.Result = DefWindowProc(h, Message.Msg, Message.WParam, Message.LParam);
      const TPoint pt{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
      TRect wr;
      GetWindowRect(h, &wr);
      TRect bar = BarRect(h, st);
      bar = TRect{bar.Left + wr.Left, bar.Top + wr.Top, bar.Right + wr.Left, bar.Bottom + wr.Top};
      // A zero height means no bar, and the default result stands.
      if (st.Height > 0 && PtInRect(bar, pt)) Message.Result = HTMENU;
      return true;
    }
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: {
      if (Message.WParam != WPARAM(HTMENU)) return false;
      const int32_t i = BarItemAtScreen(h, TPoint{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)});
      // A click between or past the items opens nothing but is still consumed.
      if (i >= 0) TrackBar(h, i, true, false);
      Message.Result = 0;
      return true;
    }
    case WM_NCLBUTTONUP:
      if (Message.WParam != WPARAM(HTMENU)) return false;
      Message.Result = 0;
      return true;
    case WM_SYSCOMMAND: {
      // Only keyboard menu activation is handled; the low four bits of WParam are ignored in the
      // comparison.
      if ((Message.WParam & 0xFFF0) != SC_KEYMENU) return false;
      const uint32_t ch = uint32_t(Message.LParam);
      if (ch == ' ') return false;  // the window menu
      const HMENU handle = Menu->Handle();
      const int32_t count = GetMenuItemCount(handle);
      if (count <= 0 || st.Height == 0) return false;
      Message.Result = 0;
      // No character came with the activation, as with F10: the first item is highlighted without
      // opening its drop-down.
      if (ch == 0) {
        TrackBar(h, 0, false, false);
        return true;
      }
      // Items are matched in bar order and the first match wins; Alt+E with File, Edit, Help opens
      // Edit with its first item selected.
      for (int32_t i = 0; i < count; ++i) {
        MENUITEMINFO item;
        item.fMask = MIIM_STRING | MIIM_SUBMENU | MIIM_STATE | MIIM_ID;
        if (!GetMenuItemInfo(handle, uint32_t(i), true, &item) || !IsAccel(ch, item.dwTypeData)) continue;
        if (item.hSubMenu != nullptr)
          TrackBar(h, i, true, true);
        else if ((item.fState & MFS_GRAYED) == 0)  // a command in the bar runs at once
          PostMessage(MenuNotifyWindow(), WM_COMMAND, MAKEWPARAM(int32_t(item.wID), 0), 0);
        return true;
      }
      // No item has the accelerator: a beep, and the key is still consumed.
      MessageBeep(0);
      return true;
    }
    case CM_MENUCHANGED:
      MenuBarMenuChanged(Menu);
      Message.Result = 0;
      return true;
    default: return false;
  }
}

// A new frame resizes the form, whose OnResize may free the form or the
// menu: the bars are looked up afresh for each window.
void MenuBarMenuChanged(TMainMenu* Menu) {
  auto& bars = Bars();
  // The handles are copied first, because erasing entries and the resizes below can change the map
  // during the walk.
  std::vector<HWND> windows;
  for (const auto& b : bars) windows.push_back(b.first);
  for (HWND w : windows) {
    auto it = bars.find(w);
    if (it == bars.end()) continue;
    if (!IsWindow(w)) {
      bars.erase(it);
      continue;
    }
    if (it->second.Menu != Menu) continue;
    TRect cr;
    GetClientRect(w, &cr);
    std::vector<TRect> rects;
    const int32_t height = LayoutPlainMenuBar(Menu->Handle(), TPoint{0, 0}, cr.Width(), rects);
    // A new height needs a new frame, which sends WM_NCCALCSIZE and lays the bar out again; with
    // the same height a repaint is enough.
    if (height != it->second.Height)
      SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    else
      PaintBar(w);
  }
}

void MenuBarMenuDestroyed(TMainMenu* Menu) {
  auto& bars = Bars();
  // Dropping every entry that points at this menu keeps later messages from reaching it through
  // the map.
  for (auto it = bars.begin(); it != bars.end();) {
    if (it->second.Menu == Menu)
      it = bars.erase(it);
    else
      ++it;
  }
}

bool MenuBarItemRect(HWND Wnd, HMENU Menu, uint32_t Item, TRect& Rect) {
  auto it = Bars().find(Wnd);
  if (it == Bars().end() || !IsWindow(Wnd) || it->second.Menu == nullptr || it->second.Menu->Handle() != Menu)
    return false;
  TRect bar;
  // PlaceBar lays the items out for the current size before the position is checked against Rects.
  if (PlaceBar(Wnd, bar) == nullptr || Item >= it->second.Rects.size()) return false;
  TRect wr;
  GetWindowRect(Wnd, &wr);
  Rect = it->second.Rects[Item];
  OffsetRect(Rect, wr.Left, wr.Top);
  return true;
}
