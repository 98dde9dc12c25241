// The native status bar and rebar classes: their state lives in the window's
// first extra slot, they paint into a DC given in wParam and tell the parent
// about user actions by WM_NOTIFY.
#include "platform/vcl/comctrls_bars.h"

#include <algorithm>
#include <cstring>

#include "platform/gui/dcscope.h"
#include "platform/vcl/comctrls_common.h"
#include "platform/vcl/drawframe.h"

namespace {

// Client area as a width and height; both the status part layout and the rebar row layout measure
// against it.
TSize ClientSize(HWND h) {
  TRect c;
  GetClientRect(h, &c);
  return TSize{c.Width(), c.Height()};
}

uint32_t Style(HWND h) { return uint32_t(GetWindowLong(h, GWL_STYLE)); }

// Width of a single line of text in the font (no prefix characters).
int32_t TextWidth(HWND h, HFONT font, const String& text) {
  // Empty text measures 0 without taking a DC. With no font set, the stock DEFAULT_GUI_FONT is
  // measured, so a bar that never got WM_SETFONT still sizes its text.
  if (text.empty()) return 0;
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, font != nullptr ? font : GetStockObject(DEFAULT_GUI_FONT));
  TSize sz{0, 0};
  GetTextExtentPoint32(dc, text.c_str(), int32_t(text.size()), &sz);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return sz.cx;
}

// ================================================================================
// "msctls_statusbar32"
// ================================================================================

struct TStatusPart {
  // Right edge in client coordinates. A negative value makes the part run to the bar's right edge,
  // because PartRect substitutes the client width.
  int32_t Right = -1;
  String Text;
  uint32_t Type = 0;  // SBT_* bits
  // Handed to the parent as itemData in WM_DRAWITEM, and returned by SB_GETTEXT for parts with
  // SBT_OWNERDRAW.
  LPARAM Data = 0;    // owner draw
};

// Created in WM_NCCREATE and deleted in WM_NCDESTROY. It starts with one part that reaches the
// right edge, so a bar that never gets SB_SETPARTS still shows its window text.
struct TStatusState {
  std::vector<TStatusPart> Parts{TStatusPart{}};
  // The single part shown while IsSimple is set, addressed by SB_SIMPLEID. It is kept apart from
  // Parts, so leaving simple mode brings the parts back unchanged.
  TStatusPart Simple;
  bool IsSimple = false;
  HFONT Font = nullptr;
  int32_t MinHeight = 0;
};

// Reads the state pointer from extra slot 0. It is null before WM_NCCREATE and after WM_NCDESTROY,
// and both window procedures check for that.
TStatusState* StatusOf(HWND h) { return reinterpret_cast<TStatusState*>(GetWindowLong(h, 0)); }

// The grip counts while the window it would size can be sized.
bool GripActive(HWND h) {
  if ((Style(h) & SBARS_SIZEGRIP) == 0) return false;
  HWND top = GetAncestor(h, GA_ROOT);
  // The root must be a different window with a sizing frame that is not maximized. A bar that is
  // itself the top-level window therefore shows no grip.
  return top != nullptr && top != h && (Style(top) & WS_THICKFRAME) != 0 && !IsZoomed(top);
}

// A square in the bottom-right corner, one vertical scroll bar width on each side. With a metric
// of 17 on a 400x22 bar it is {383, 5, 400, 22}.
TRect GripRect(HWND h) {
  const TSize sz = ClientSize(h);
  const int32_t g = GetSystemMetrics(SM_CXVSCROLL);
  return TRect{sz.cx - g, sz.cy - g, sz.cx, sz.cy};
}

// Part i runs from 2 px past the previous part's right edge to its own right edge, with its top at
// 2. With rights {100, 200, -1} on a 400-wide bar, part 1 is 102..200 and part 2 is 202..400.
// max(left, right) keeps a misordered edge from giving a negative width. In simple mode i is
// ignored.
TRect PartRect(HWND h, const TStatusState& s, int32_t i) {
  const TSize sz = ClientSize(h);
  if (s.IsSimple) return TRect{0, 2, sz.cx, sz.cy};
  const int32_t left = i == 0 ? 0 : s.Parts[size_t(i - 1)].Right + 2;
  const int32_t right = s.Parts[size_t(i)].Right < 0 ? sz.cx : s.Parts[size_t(i)].Right;
  return TRect{left, 2, std::max(left, right), sz.cy};
}

void PaintPart(HWND h, HDC dc, const TStatusState& s, const TStatusPart& p, int32_t index, TRect r) {
  // The edge is drawn on a copy of r, so the inset below starts from the outer bounds.
  if ((p.Type & SBT_NOBORDERS) == 0) {
    TRect e = r;
    DrawEdge(dc, e, (p.Type & SBT_POPOUT) != 0 ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
  }
  // Content sits one pixel inside the edge, whether or not an edge was drawn.
  InflateRect(r, -1, -1);
  // An owner-drawn part is painted by the parent through WM_DRAWITEM. itemID is the part index, or
  // SB_SIMPLEID in simple mode. Without a parent nothing is drawn.
  if ((p.Type & SBT_OWNERDRAW) != 0) {
    DRAWITEMSTRUCT d;
    d.CtlID = uint32_t(GetWindowLong(h, GWL_ID));
    d.itemID = uint32_t(index);
    d.itemAction = ODA_DRAWENTIRE;
    d.hwndItem = h;
    d.hDC = dc;
    d.rcItem = r;
    d.itemData = uintptr_t(p.Data);
    if (HWND parent = GetParent(h)) SendMessage(parent, WM_DRAWITEM, WPARAM(d.CtlID), reinterpret_cast<LPARAM>(&d));
    return;
  }
  // Tabs split the text into a left, a centred and a right piece.
  auto saved = SavedDCScope(dc);
  // The font and clip changes are undone when saved goes out of scope.
  if (s.Font != nullptr) SelectObject(dc, s.Font);
  IntersectClipRect(dc, r.Left, r.Top, r.Right, r.Bottom);
  TRect tr{r.Left + 2, r.Top, r.Right - 2, r.Bottom};
  size_t start = 0;
  // Each tab-separated piece is drawn into the same rectangle with its own alignment. "a\tb\tc"
  // puts a on the left, b in the centre and c on the right, and "\tb" draws only a centred b. Text
  // after a third tab is not drawn.
  for (uint32_t align : {DT_LEFT, DT_CENTER, DT_RIGHT}) {
    const size_t tab = p.Text.find('\t', start);
    const String piece = p.Text.substr(start, tab == String::npos ? String::npos : tab - start);
    if (!piece.empty())
      StdDrawCaption(dc, piece, tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | align, IsWindowEnabled(h),
                     GetSysColor(COLOR_BTNTEXT));
    if (tab == String::npos) break;
    start = tab + 1;
  }
}

void PaintStatus(HWND h, HDC dc, const TStatusState& s) {
  const TSize sz = ClientSize(h);
  // The whole background is filled here, because WM_ERASEBKGND returns 1 without erasing.
  FillRect(dc, TRect{0, 0, sz.cx, sz.cy}, GetSysColorBrush(COLOR_BTNFACE));
  if (s.IsSimple) {
    // In simple mode only the Simple part is drawn, across the full width, with index SB_SIMPLEID.
    PaintPart(h, dc, s, s.Simple, int32_t(SB_SIMPLEID), PartRect(h, s, 0));
  } else {
    // An owner-drawn part's handler may free the bar: the paint ends there.
    for (int32_t i = 0; i < int32_t(s.Parts.size()); ++i) {
      PaintPart(h, dc, s, s.Parts[size_t(i)], i, PartRect(h, s, i));
      // WM_NCDESTROY clears the slot, so a bar freed during the parent's WM_DRAWITEM no longer
      // reads back as &s.
      if (StatusOf(h) != &s) return;
    }
  }
  // This also covers an owner-drawn simple part freeing the bar.
  if (StatusOf(h) != &s) return;
  // The grip is drawn last, on top of whatever part reaches the corner.
  if (GripActive(h)) {
    TRect g = GripRect(h);
    DrawFrameControl(dc, &g, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
  }
}

TStatusPart* PartOf(TStatusState& s, uint32_t part) {
  // SB_SIMPLEID always maps to Simple, even when the bar is not in simple mode. Any other index
  // out of range gives null, which callers turn into a 0 result.
  if (part == SB_SIMPLEID) return &s.Simple;
  return part < s.Parts.size() ? &s.Parts[part] : nullptr;
}

LRESULT StatusWndProc(HWND h, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  TStatusState* s = StatusOf(h);
  // Until the state exists, every message except WM_NCCREATE goes straight to DefWindowProc.
  if (s == nullptr && msg != WM_NCCREATE) return DefWindowProc(h, msg, wParam, lParam);
  switch (msg) {
    case WM_NCCREATE:
      // The state is stored before DefWindowProc runs, so the window text from CREATESTRUCT can
      // become part 0's text.
      SetWindowLong(h, 0, reinterpret_cast<intptr_t>(new TStatusState));
      if (auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam); cs != nullptr && cs->lpszName != nullptr)
        StatusOf(h)->Parts[0].Text = cs->lpszName;
      return DefWindowProc(h, msg, wParam, lParam);
    case WM_NCDESTROY:
      // The slot is cleared before the delete, so any later message sees null and falls through to
      // DefWindowProc.
      SetWindowLong(h, 0, 0);
      delete s;
      return DefWindowProc(h, msg, wParam, lParam);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return StdPaintMessage(h, wParam, [&](HDC dc) { PaintStatus(h, dc, *s); });
    case WM_SIZE:
    case WM_STYLECHANGED:
    // Part rectangles depend on the width, the grip on the style and zoom state, and the text on
    // the enabled state, so each of these repaints the whole bar.
    case WM_ENABLE: InvalidateRect(h, nullptr, true); return 0;
    case WM_SETFONT:
      s->Font = reinterpret_cast<HFONT>(wParam);
      // The font is stored either way. A nonzero lParam asks for a redraw now.
      if (lParam != 0) InvalidateRect(h, nullptr, true);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->Font);
    case WM_SETTEXT:
      // Sets part 0 only, not Simple. A null text becomes empty.
      s->Parts[0].Text = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
      InvalidateRect(h, nullptr, true);
      return 1;
    case WM_NCHITTEST: {
      if (GripActive(h)) {
        TPoint p = LParamToPoint(lParam);
        ScreenToClient(h, &p);
        // Reporting HTBOTTOMRIGHT makes the system deliver WM_NCLBUTTONDOWN with that code when
        // the grip is pressed.
        if (PtInRect(GripRect(h), p)) return HTBOTTOMRIGHT;
      }
      return DefWindowProc(h, msg, wParam, lParam);
    }
    case WM_NCLBUTTONDOWN:
      // The grip sizes the window the bar sits in.
      if (wParam == WPARAM(HTBOTTOMRIGHT))
        if (HWND top = GetAncestor(h, GA_ROOT)) {
          // The press is posted to the root window with the same screen-coordinate lParam. The
          // root's default handling then starts a resize from its bottom-right corner.
          PostMessage(top, WM_NCLBUTTONDOWN, wParam, lParam);
          return 0;
        }
      return DefWindowProc(h, msg, wParam, lParam);
    case SB_SETPARTS: {
      const auto* rights = reinterpret_cast<const int32_t*>(lParam);
      // The count is capped at 256. A zero count or a null array changes nothing and returns 0.
      // Surplus parts are dropped, new parts start empty, and existing parts keep their text.
      const size_t n = std::min<size_t>(wParam, 256);
      if (rights == nullptr || n == 0) return 0;
      s->Parts.resize(n);
      for (size_t i = 0; i < n; ++i) s->Parts[i].Right = rights[i];
      InvalidateRect(h, nullptr, true);
      return 1;
    }
    case SB_GETPARTS: {
      auto* rights = reinterpret_cast<int32_t*>(lParam);
      if (rights != nullptr)
        for (size_t i = 0; i < std::min<size_t>(wParam, s->Parts.size()); ++i) rights[i] = s->Parts[i].Right;
      return LRESULT(s->Parts.size());
    }
    case SB_GETBORDERS:
      // Fixed borders: 0 horizontally, 2 vertically (PartRect's top), and 2 between parts.
      if (auto* b = reinterpret_cast<int32_t*>(lParam)) b[0] = 0, b[1] = 2, b[2] = 2;
      return 1;
    case SB_SETMINHEIGHT: s->MinHeight = int32_t(wParam); return 0;
    case SB_SIMPLE:
      // Only the mode flag changes; both Parts and Simple keep their contents.
      s->IsSimple = wParam != 0;
      InvalidateRect(h, nullptr, true);
      return 0;
    case SB_ISSIMPLE: return s->IsSimple ? 1 : 0;
    case SB_GETRECT: {
      auto* r = reinterpret_cast<TRect*>(lParam);
      // In simple mode any index gets the one full-width rectangle.
      if (r == nullptr || (!s->IsSimple && wParam >= s->Parts.size())) return 0;
      *r = PartRect(h, *s, s->IsSimple ? 0 : int32_t(wParam));
      return 1;
    }
    case SB_SETTEXT: {
      // The low byte of wParam selects the part. Bits 8-15 carry the SBT_* flags.
      TStatusPart* p = PartOf(*s, uint32_t(wParam & 0xFF));
      if (p == nullptr) return 0;
      // Type is replaced on every call, so flags from an earlier SB_SETTEXT are dropped.
      p->Type = uint32_t(wParam) & 0xFF00;
      if ((p->Type & SBT_OWNERDRAW) != 0) {
        // For an owner-drawn part, lParam is kept as a value rather than read as a string, and the
        // text is emptied.
        p->Data = lParam;
        p->Text.clear();
      } else {
        p->Text = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
      }
      InvalidateRect(h, nullptr, true);
      return 1;
    }
    case SB_GETTEXTLENGTH:
    case SB_GETTEXT: {
      const TStatusPart* p = PartOf(*s, uint32_t(wParam & 0xFF));
      if (p == nullptr) return 0;
      // An owner-drawn part reports length 0. SB_GETTEXT then returns the stored Data instead of
      // copying text.
      if ((p->Type & SBT_OWNERDRAW) != 0) return msg == SB_GETTEXT ? LRESULT(p->Data) : 0;
      if (msg == SB_GETTEXT && lParam != 0)
        ComCopyText(p->Text, reinterpret_cast<char*>(lParam), int32_t(p->Text.size()) + 1);
      // The length goes in the low word and the SBT_* flags in the high word. "Ready" with
      // SBT_POPOUT gives MAKELONG(5, SBT_POPOUT); both values are cut to 16 bits.
      return LRESULT(MAKELONG(uint16_t(p->Text.size()), uint16_t(p->Type)));
    }
    default: return DefWindowProc(h, msg, wParam, lParam);
  }
}

// ================================================================================
// "ReBarWindow32"
// ================================================================================

struct TBand {
  uint32_t Style = 0;
  String Text;
  int32_t Image = -1;
  HWND Child = nullptr;
  int32_t MinChildW = 0;
  int32_t MinChildH = 0;
  // Requested length along the row. Layout uses max(Cx, header + MinChildW).
  int32_t Cx = 0;
  HBITMAP Back = nullptr;
  uint32_t Id = 0;
  LPARAM Param = 0;
  // -1 means the header is computed from text, image and gripper. A value of 0 or more
  // (RBBIM_HEADERSIZE) is used as is.
  int32_t Header = -1;
  // Layout: the band's rectangle (horizontal coordinates: x along the row) and row.
  TRect Rect;
  // Index of the row this band was placed in by the last RbLayout.
  int32_t Row = 0;
};

struct TRebarState {
  std::vector<TBand> Bands;
  HIMAGELIST Images = nullptr;
  HFONT Font = nullptr;
  COLORREF Back = CLR_DEFAULT;
  int32_t Rows = 0;
  int32_t Height = 0;  // the rows' extent across
  // Set while RbLayout runs. Moving a child can send messages that would start a nested layout,
  // and this flag turns those calls away.
  bool Laying = false;
};

TRebarState* RebarOf(HWND h) { return reinterpret_cast<TRebarState*>(GetWindowLong(h, 0)); }
// CCS_VERT swaps the axes: "along" runs down the column and "across" runs to the right.
bool RbVertical(HWND h) { return (Style(h) & CCS_VERT) != 0; }

// Both sizes are 0 when there is no image list, so image terms drop out of the sums.
void ImageSize(const TRebarState& s, int32_t& cx, int32_t& cy) {
  cx = cy = 0;
  if (s.Images != nullptr) ImageList_GetIconSize(s.Images, &cx, &cy);
}

bool BandMovable(HWND h, const TRebarState& s, size_t i) {
  const TBand& b = s.Bands[i];
  // The rules apply in order: RBBS_NOGRIPPER wins, then RBBS_GRIPPERALWAYS. Otherwise, under
  // RBS_FIXEDORDER the first visible band cannot move, and RBBS_FIXEDSIZE bands never can.
  if ((b.Style & RBBS_NOGRIPPER) != 0) return false;
  if ((b.Style & RBBS_GRIPPERALWAYS) != 0) return true;
  size_t first = 0;
  while (first < s.Bands.size() && (s.Bands[first].Style & RBBS_HIDDEN) != 0) ++first;
  const bool fixedFirst = (Style(h) & RBS_FIXEDORDER) != 0 && i == first;
  return !fixedFirst && (b.Style & RBBS_FIXEDSIZE) == 0;
}

// The header before a band's child: text, image, 4 for anything shown and a
// movable band's 4 + 5-pixel gripper.
int32_t HeaderSize(HWND h, const TRebarState& s, size_t i) {
  const TBand& b = s.Bands[i];
  if (b.Header >= 0) return b.Header;
  int32_t cx, cy;
  ImageSize(s, cx, cy);
  const bool vert = RbVertical(h);
  int32_t size = 0;
  // A vertical bar stacks the text along the column, so it counts one font height. A horizontal
  // bar counts the text's width. Example: width 30, a 16-px image and a movable band give 30 + 2 +
  // 16 + 4 + 9 = 61.
  if (!b.Text.empty()) size += vert ? StdFontHeight(s.Font) : TextWidth(h, s.Font, b.Text);
  if (s.Images != nullptr && b.Image >= 0) size += (b.Text.empty() ? 0 : 2) + (vert ? cy : cx);
  size += 4;
  if (BandMovable(h, s, i)) size += 4 + 5;
  return size;
}

int32_t BandDepth(HWND h, const TRebarState& s, const TBand& b) {
  int32_t cx, cy;
  ImageSize(s, cx, cy);
  // Depth across the row is the largest of the child's minimum height and the image's cross size.
  // Horizontal bars also count the font height.
  int32_t d = std::max(b.MinChildH, s.Images != nullptr && b.Image >= 0 ? (RbVertical(h) ? cx : cy) : 0);
  if (!b.Text.empty() && !RbVertical(h)) d = std::max(d, StdFontHeight(s.Font));
  return d;
}

// Rows of bands across the bar, each band's child placed right of its header.
void RbLayout(HWND h, TRebarState& s) {
  if (s.Laying) return;
  s.Laying = true;
  const bool vert = RbVertical(h);
  const bool borders = (Style(h) & RBS_BANDBORDERS) != 0;
  const TSize sz = ClientSize(h);
  const int32_t length = vert ? sz.cy : sz.cx;
  // Rows first: a break or a full row starts a new one.
  std::vector<std::vector<size_t>> rows;
  // Length already taken in the current row, including border gaps.
  int32_t used = 0;
  for (size_t i = 0; i < s.Bands.size(); ++i) {
    TBand& b = s.Bands[i];
    if ((b.Style & RBBS_HIDDEN) != 0) continue;
    const int32_t want = std::max(b.Cx, HeaderSize(h, s, i) + b.MinChildW);
    // A new row starts for the first band, for RBBS_BREAK, or when the band would overflow a row
    // that already holds something. A band longer than the bar still gets a row of its own. With
    // length 300 and wants of 120, 120, 120 and no borders, the third band would reach 360, so it
    // starts row 2.
    if (rows.empty() || (b.Style & RBBS_BREAK) != 0 || (used > 0 && used + want > length)) {
      rows.emplace_back();
      used = 0;
    }
    rows.back().push_back(i);
    // With RBS_BANDBORDERS each band adds 2 px for the etched lines drawn after it.
    used += want + (borders ? 2 : 0);
  }
  int32_t across = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    if (r > 0 && borders) across += 2;
    int32_t depth = 0;
    for (size_t i : rows[r]) depth = std::max(depth, BandDepth(h, s, s.Bands[i]));
    // Every band in the row gets the row's depth plus 2 px of padding on each side of the child.
    depth += 4;
    int32_t along = 0;
    for (size_t k = 0; k < rows[r].size(); ++k) {
      const size_t i = rows[r][k];
      TBand& b = s.Bands[i];
      const int32_t head = HeaderSize(h, s, i);
      int32_t w = std::max(b.Cx, head + b.MinChildW);
      // Only the last band in a row is stretched to the bar's end; earlier bands keep their wanted
      // length.
      if (k + 1 == rows[r].size()) w = std::max(w, length - along);  // the last band takes the rest
      b.Row = int32_t(r);
      b.Rect = vert ? TRect{across, along, across + depth, along + w} : TRect{along, across, along + w, across + depth};
      if (b.Child != nullptr && IsWindow(b.Child)) {
        // The child starts after the header and stops 2 px short of the band's end. Its depth is
        // the row depth less the padding, and sizes are clamped at 0 and 1. With w 200, head 61
        // and depth 28, the child is 137 long and 24 deep.
        const int32_t childLen = std::max(0, w - head - 2);
        const int32_t childDepth = std::max(1, depth - 4);
        if (vert)
          SetWindowPos(b.Child, nullptr, across + 2, along + head, childDepth, childLen, SWP_NOZORDER | SWP_NOACTIVATE);
        else
          SetWindowPos(b.Child, nullptr, along + head, across + 2, childLen, childDepth, SWP_NOZORDER | SWP_NOACTIVATE);
        // The child's handlers may free the bar: the layout ends there.
        if (RebarOf(h) != &s) return;
      }
      along += w + (borders ? 2 : 0);
    }
    across += depth;
  }
  // Rows and Height are stored only after every band is placed. Laying is cleared before the
  // notification, so a handler can trigger a fresh layout.
  const int32_t oldHeight = s.Height;
  s.Rows = int32_t(rows.size());
  s.Height = across;
  s.Laying = false;
  // The parent hears RBN_HEIGHTCHANGE only when the total extent across the rows actually changed.
  if (oldHeight != s.Height) ComNotifyCode(h, RBN_HEIGHTCHANGE);
}

void DrawLine(HDC dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t sysColor) {
  // Each side is at least 1 px, so a line given zero thickness still shows.
  FillRect(dc, TRect{x0, y0, std::max(x1, x0 + 1), std::max(y1, y0 + 1)}, GetSysColorBrush(sysColor));
}

void PaintRebar(HWND h, HDC dc, TRebarState& s) {
  const TSize sz = ClientSize(h);
  const bool vert = RbVertical(h);
  const bool borders = (Style(h) & RBS_BANDBORDERS) != 0;
  // A custom colour needs a temporary brush, which is deleted after the fill. The system brush is
  // not deleted.
  HBRUSH back = s.Back == CLR_DEFAULT ? GetSysColorBrush(COLOR_BTNFACE) : CreateSolidBrush(s.Back);
  FillRect(dc, TRect{0, 0, sz.cx, sz.cy}, back);
  if (s.Back != CLR_DEFAULT) DeleteObject(back);
  int32_t icx, icy;
  ImageSize(s, icx, icy);
  for (size_t i = 0; i < s.Bands.size(); ++i) {
    const TBand& b = s.Bands[i];
    if ((b.Style & RBBS_HIDDEN) != 0) continue;
    const TRect r = b.Rect;
    if (b.Back != nullptr) {
      // Tiled from the bar's origin over the band.
      HDC mem = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(mem, b.Back);
      BITMAP bm;
      if (GetObject(b.Back, int32_t(sizeof bm), &bm) != 0 && bm.bmWidth > 0 && bm.bmHeight > 0) {
        auto saved = SavedDCScope(dc);
        IntersectClipRect(dc, r.Left, r.Top, r.Right, r.Bottom);
        // Starting at Top - Top % height (and the same for Left) aligns tiles to multiples of the
        // bitmap size from the bar's origin, so neighbouring bands' tiles line up. With Left 150
        // and a 64-wide bitmap, tiling starts at 128, and the clip trims it to the band.
        for (int32_t y = r.Top - r.Top % bm.bmHeight; y < r.Bottom; y += bm.bmHeight)
          for (int32_t x = r.Left - r.Left % bm.bmWidth; x < r.Right; x += bm.bmWidth)
            BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
      }
      SelectObject(mem, old);
      DeleteDC(mem);
    }
    // pos walks along the header, starting 1 px inside the band.
    int32_t pos = (vert ? r.Top : r.Left) + 1;
    if (BandMovable(h, s, i)) {
      // The gripper: two raised lines.
      for (int32_t k = 0; k < 2; ++k) {
        TRect g = vert ? TRect{r.Left + 2, pos + 2 * k, r.Right - 2, pos + 2 * k + 2}
                       : TRect{pos + 2 * k, r.Top + 2, pos + 2 * k + 2, r.Bottom - 2};
        DrawEdge(dc, g, BDR_RAISEDINNER, BF_RECT);
      }
      // Moves past the gripper's 9 header pixels, less the 1 px already taken by the start.
      pos += 4 + 5 - 1;
    }
    if (s.Images != nullptr && b.Image >= 0) {
      if (vert)
        ImageList_Draw(s.Images, b.Image, dc, r.Left + (r.Width() - icx) / 2, pos + 2, ILD_TRANSPARENT);
      else
        ImageList_Draw(s.Images, b.Image, dc, pos + 2, r.Top + (r.Height() - icy) / 2, ILD_TRANSPARENT);
      // The image is centred across the band, with 2 px before it and 1 px after.
      pos += 2 + (vert ? icy : icx) + 1;
    }
    if (!b.Text.empty()) {
      auto saved = SavedDCScope(dc);
      if (s.Font != nullptr) SelectObject(dc, s.Font);
      // The text area ends where the child begins, using the same HeaderSize the layout used, so
      // text does not run under the child.
      const int32_t childStart = (vert ? r.Top : r.Left) + HeaderSize(h, s, i);
      TRect tr = vert ? TRect{r.Left, pos, r.Right, childStart} : TRect{pos + 2, r.Top, childStart, r.Bottom};
      StdDrawCaption(dc, b.Text, tr, DT_SINGLELINE | DT_VCENTER | (vert ? DT_CENTER : DT_LEFT) | DT_NOPREFIX,
                     IsWindowEnabled(h), GetSysColor(COLOR_BTNTEXT));
    }
    // These lines fill the 2-px gaps that RbLayout leaves after each band and between rows when
    // RBS_BANDBORDERS is set.
    if (borders) {
      // Etched lines after the band and below its row.
      if (vert) {
        DrawLine(dc, r.Left, r.Bottom, r.Right, r.Bottom + 1, COLOR_BTNSHADOW);
        DrawLine(dc, r.Left, r.Bottom + 1, r.Right, r.Bottom + 2, COLOR_BTNHIGHLIGHT);
        DrawLine(dc, r.Right, r.Top, r.Right + 1, r.Bottom, COLOR_BTNSHADOW);
        DrawLine(dc, r.Right + 1, r.Top, r.Right + 2, r.Bottom, COLOR_BTNHIGHLIGHT);
      } else {
        DrawLine(dc, r.Right, r.Top, r.Right + 1, r.Bottom, COLOR_BTNSHADOW);
        DrawLine(dc, r.Right + 1, r.Top, r.Right + 2, r.Bottom, COLOR_BTNHIGHLIGHT);
        DrawLine(dc, r.Left, r.Bottom, r.Right, r.Bottom + 1, COLOR_BTNSHADOW);
        DrawLine(dc, r.Left, r.Bottom + 1, r.Right, r.Bottom + 2, COLOR_BTNHIGHLIGHT);
      }
    }
  }
}

void ReadBand(const REBARBANDINFO& bi, TBand& b) {
  // Only fields whose RBBIM_* bit is set are copied; the rest keep their values, so RB_SETBANDINFO
  // can change a single field. A null text becomes empty.
  if ((bi.fMask & RBBIM_STYLE) != 0) b.Style = bi.fStyle;
  if ((bi.fMask & RBBIM_TEXT) != 0) b.Text = bi.lpText != nullptr ? String(bi.lpText) : String();
  if ((bi.fMask & RBBIM_IMAGE) != 0) b.Image = bi.iImage;
  if ((bi.fMask & RBBIM_CHILD) != 0) b.Child = bi.hwndChild;
  if ((bi.fMask & RBBIM_CHILDSIZE) != 0) b.MinChildW = bi.cxMinChild, b.MinChildH = bi.cyMinChild;
  if ((bi.fMask & RBBIM_SIZE) != 0) b.Cx = bi.cx;
  if ((bi.fMask & RBBIM_BACKGROUND) != 0) b.Back = bi.hbmBack;
  if ((bi.fMask & RBBIM_ID) != 0) b.Id = bi.wID;
  if ((bi.fMask & RBBIM_LPARAM) != 0) b.Param = bi.lParam;
  if ((bi.fMask & RBBIM_HEADERSIZE) != 0) b.Header = bi.cxHeader;
}

void WriteBand(const TBand& b, REBARBANDINFO& bi) {
  if ((bi.fMask & RBBIM_STYLE) != 0) bi.fStyle = b.Style;
  // Fills only the requested fields. The text is copied into the caller's buffer, limited by cch.
  if ((bi.fMask & RBBIM_TEXT) != 0) ComCopyText(b.Text, bi.lpText, bi.cch);
  if ((bi.fMask & RBBIM_IMAGE) != 0) bi.iImage = b.Image;
  if ((bi.fMask & RBBIM_CHILD) != 0) bi.hwndChild = b.Child;
  if ((bi.fMask & RBBIM_CHILDSIZE) != 0) bi.cxMinChild = b.MinChildW, bi.cyMinChild = b.MinChildH;
  if ((bi.fMask & RBBIM_SIZE) != 0) bi.cx = b.Cx;
  if ((bi.fMask & RBBIM_BACKGROUND) != 0) bi.hbmBack = b.Back;
  if ((bi.fMask & RBBIM_ID) != 0) bi.wID = b.Id;
  if ((bi.fMask & RBBIM_LPARAM) != 0) bi.lParam = b.Param;
  if ((bi.fMask & RBBIM_HEADERSIZE) != 0) bi.cxHeader = b.Header;
}

void Relayout(HWND h, TRebarState& s) {
  // Layout comes first so that painting reads fresh band rectangles.
  RbLayout(h, s);
  InvalidateRect(h, nullptr, true);
}

LRESULT RebarWndProc(HWND h, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  TRebarState* s = RebarOf(h);
  if (s == nullptr && msg != WM_NCCREATE) return DefWindowProc(h, msg, wParam, lParam);
  switch (msg) {
    case WM_NCCREATE:
      // The state starts with no bands and the default background colour.
      SetWindowLong(h, 0, reinterpret_cast<intptr_t>(new TRebarState));
      return DefWindowProc(h, msg, wParam, lParam);
    case WM_NCDESTROY:
      SetWindowLong(h, 0, 0);
      delete s;
      return DefWindowProc(h, msg, wParam, lParam);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return StdPaintMessage(h, wParam, [&](HDC dc) { PaintRebar(h, dc, *s); });
    case WM_SIZE:
    // A new width changes where rows break. A style change can flip CCS_VERT, RBS_BANDBORDERS or
    // RBS_FIXEDORDER.
    case WM_STYLECHANGED: Relayout(h, *s); return 0;
    case WM_SETFONT:
      s->Font = reinterpret_cast<HFONT>(wParam);
      Relayout(h, *s);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->Font);
    case WM_PARENTNOTIFY:
      // When a band's child is destroyed, the band keeps its place but forgets the handle, so
      // layout stops positioning it.
      if (LOWORD(wParam) == WM_DESTROY)
        for (TBand& b : s->Bands)
          if (b.Child == reinterpret_cast<HWND>(lParam)) b.Child = nullptr;
      return 0;
    case RB_SETBARINFO:
      if (const auto* ri = reinterpret_cast<const REBARINFO*>(lParam);
          ri != nullptr && (ri->fMask & RBIM_IMAGELIST) != 0)
        s->Images = ri->himl;
      Relayout(h, *s);
      return 1;
    case RB_GETBARINFO:
      if (auto* ri = reinterpret_cast<REBARINFO*>(lParam)) ri->himl = s->Images;
      return 1;
    case RB_SETBKCOLOR: {
      const COLORREF old = s->Back;
      // Sizes do not depend on the colour, so only a repaint is needed. CLR_DEFAULT returns to the
      // button-face colour, and the previous colour is returned.
      s->Back = COLORREF(lParam);
      InvalidateRect(h, nullptr, true);
      return LRESULT(old);
    }
    case RB_INSERTBAND: {
      const auto* bi = reinterpret_cast<const REBARBANDINFO*>(lParam);
      if (bi == nullptr) return 0;
      TBand b;
      ReadBand(*bi, b);
      const int32_t at = int32_t(intptr_t(wParam));
      // wParam is read as a signed index. -1 or anything past the end appends, so with 3 bands an
      // index of 5 inserts at 3.
      const size_t i = at < 0 || size_t(at) > s->Bands.size() ? s->Bands.size() : size_t(at);
      s->Bands.insert(s->Bands.begin() + i, b);
      Relayout(h, *s);
      return 1;
    }
    case RB_SETBANDINFO:
    case RB_GETBANDINFO: {
      auto* bi = reinterpret_cast<REBARBANDINFO*>(lParam);
      // A null pointer or an index out of range returns 0 and leaves the band alone.
      if (bi == nullptr || wParam >= s->Bands.size()) return 0;
      if (msg == RB_GETBANDINFO) {
        WriteBand(s->Bands[wParam], *bi);
        return 1;
      }
      ReadBand(*bi, s->Bands[wParam]);
      Relayout(h, *s);
      return 1;
    }
    case RB_DELETEBAND:
      if (wParam >= s->Bands.size()) return 0;
      s->Bands.erase(s->Bands.begin() + ptrdiff_t(wParam));
      Relayout(h, *s);
      return 1;
    case RB_GETBANDCOUNT: return LRESULT(s->Bands.size());
    // Rows and Height are values from the last layout, not recomputed here.
    case RB_GETROWCOUNT: return s->Rows;
    case RB_GETBARHEIGHT: return s->Height;
    case RB_GETROWHEIGHT: {
      if (wParam >= s->Bands.size()) return 0;
      const TRect& r = s->Bands[wParam].Rect;
      // Every band in a row gets the row's depth, so a band's cross size is its row's height.
      return RbVertical(h) ? r.Width() : r.Height();
    }
    case RB_GETRECT: {
      auto* r = reinterpret_cast<TRect*>(lParam);
      if (r == nullptr || wParam >= s->Bands.size()) return 0;
      *r = s->Bands[wParam].Rect;
      return 1;
    }
    case RB_GETBANDBORDERS: {
      auto* r = reinterpret_cast<TRect*>(lParam);
      if (r == nullptr || wParam >= s->Bands.size()) return 0;
      const int32_t head = HeaderSize(h, *s, wParam);
      *r = RbVertical(h) ? TRect{2, head, 2, 2} : TRect{head, 2, 2, 2};
      return 1;
    }
    default: return DefWindowProc(h, msg, wParam, lParam);
  }
}

}  // namespace

// Registers both classes by name, each with its own window procedure.
void RegisterComBarClasses() {
  ComRegisterClass("msctls_statusbar32", StatusWndProc);
  ComRegisterClass("ReBarWindow32", RebarWndProc);
}
