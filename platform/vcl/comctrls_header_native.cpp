// The native header class "SysHeader32".
#include "platform/vcl/comctrls_header.h"

#include <algorithm>
#include <cstring>

#include "platform/gui/colormix.h"
#include "platform/gui/syscolors.h"
#include "platform/vcl/drawframe.h"
#include "platform/gui/dcscope.h"
#include "platform/rtl/scopeguard.h"

namespace {

// One section as the header stores it. A section inserted without HDI_WIDTH keeps the width of 50.
// Image -1 means no image, since DrawItem only draws an image list entry when Image is 0 or more.
struct THdItem {
  String Text;
  int32_t Width = 50;
  int32_t Fmt = HDF_LEFT | HDF_STRING;
  LPARAM Param = 0;
  HBITMAP Bitmap = nullptr;
  int32_t Image = -1;
};

// Per-window state, reached through window long 0. Items is indexed by item index and Order by
// display position. Insert, delete, MoveOrder and HDM_SETORDERARRAY keep Order a permutation of 0
// to Count-1. ItemRect, HitTest and Paint rely on that when they walk Order and index Items with
// its entries.
struct THdState {
  std::vector<THdItem> Items;
  std::vector<int32_t> Order;  // display position -> item index
  HFONT Font = nullptr;
  HIMAGELIST Images = nullptr;
  bool Redraw = true;
  // Mouse.
  int32_t Pressed = -1;  // a button press on this item
  bool PressedInside = false;
  int32_t Tracking = -1;  // a divider drag of this item
  // The pointer x and the section's width when tracking began. Each move sets the width to
  // TrackStartWidth plus the pointer's offset from TrackStartX, clamped at 0. A press at 60 on a
  // 60-wide section, moved to 45, gives 45.
  int32_t TrackStartX = 0;
  int32_t TrackStartWidth = 0;
  int32_t TrackLineX = -1;  // the inverted line without full drag
  int32_t DragItem = -1;    // a section being dragged
  bool DragArmed = false;
  TPoint DragStart;
  // DragX is only ever 0, while no section drag has begun, or INT32_MIN, once the parent accepted
  // HDN_BEGINDRAG. WM_LBUTTONUP tests for INT32_MIN to tell a drop from a plain release.
  int32_t DragX = 0;
  // A handler reached from a notification may destroy the window while its
  // code is still on the stack: the state then outlives the window until the
  // outermost message returns, and nothing goes on with it.
  int32_t ProcDepth = 0;
  // Set at WM_NCDESTROY. The handlers test it after the notifications whose answers they go on to
  // use, and return without touching Items or Order when it is set.
  bool Gone = false;
};

// The colours the sections are drawn in. A parent that sets the DC's text and
// background colours at CDDS_PREPAINT and answers CDRF_NEWFONT has them
// drawn flat in those colours (a dark skin wants no light bevels); else
// they are raised in the system's.
struct THdLook {
  bool Own = false;
  // Line and Pressed are filled only for the parent's colours. With the system look they stay 0
  // and DrawEdge draws bevels instead.
  COLORREF Face = 0, Text = 0, Line = 0, Pressed = 0;
};

// Weights passed to MixRGB to derive the divider line and the pressed face from the parent's face
// and text colours.
constexpr int32_t kLineShade = 30, kPressedShade = 15;

// Must run after CDDS_PREPAINT on the same DC, since it reads back the background and text colours
// the parent left there. Without CDRF_NEWFONT in the answer the DC is not read, and the system
// button face and text colours are used.
THdLook LookOf(HDC dc, uint32_t PrePaint) {
  if ((PrePaint & CDRF_NEWFONT) == 0) return THdLook{false, GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNTEXT)};
  const COLORREF face = GetBkColor(dc), text = GetTextColor(dc);
  return THdLook{true, face, text, MixRGB(face, text, kLineShade), MixRGB(face, text, kPressedShade)};
}

// WM_NCDESTROY zeroes window long 0. So after a parent callback, a pointer that no longer matches
// the one in hand means the window is gone.
THdState* State(HWND h) { return reinterpret_cast<THdState*>(GetWindowLong(h, 0)); }
uint32_t Style(HWND h) { return uint32_t(GetWindowLong(h, GWL_STYLE)); }
int32_t Count(THdState* s) { return int32_t(s->Items.size()); }

// Walks Order summing the widths of the sections shown before the item, so the rectangle follows
// display order and spans the client height. With widths 95, 60, 60 and Order {1, 2, 0}, item 0
// gets x 120 to 215. An index not in Order yields an empty rectangle.
TRect ItemRect(HWND h, THdState* s, int32_t index) {
  TRect c;
  GetClientRect(h, &c);
  int32_t x = 0;
  for (int32_t pos = 0; pos < Count(s); ++pos) {
    const int32_t i = s->Order[size_t(pos)];
    if (i == index) return TRect{x, 0, x + s->Items[size_t(i)].Width, c.Bottom};
    x += s->Items[size_t(i)].Width;
  }
  return TRect{0, 0, 0, 0};
}

// The release guard is declared before the saved DC state, so the state, with its font, is
// restored before the DC is released. Without a WM_SETFONT font the DC's own font is measured.
int32_t TextHeight(HWND h, THdState* s) {
  HDC dc = GetDC(h);
  auto release = ScopeExit([&] { ReleaseDC(h, dc); });
  auto dcState = SavedDCScope(dc);
  if (s->Font != nullptr) SelectObject(dc, s->Font);
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  return tm.tmHeight;
}

// While WM_SETREDRAW has turned drawing off, changes are not repainted; turning it back on
// repaints everything once.
void Invalidate(HWND h, THdState* s) {
  if (s->Redraw) InvalidateRect(h, nullptr, true);
}

// Points outside the client area report only the side flags, with item -1. Inside, a divider zone
// runs from 4 pixels left to 4 pixels right of each section's right edge. With three 60-wide
// sections, x 56 to 63 is item 0's divider, 55 is on section 0, 64 is on section 1, and 200 in a
// 400-wide header is HHT_NOWHERE.
uint32_t HitTest(HWND h, THdState* s, TPoint p, int32_t& item) {
  TRect c;
  GetClientRect(h, &c);
  item = -1;
  uint32_t flags = 0;
  if (p.Y < 0) flags |= HHT_ABOVE;
  if (p.Y >= c.Bottom) flags |= HHT_BELOW;
  if (p.X < 0) flags |= HHT_TOLEFT;
  if (p.X >= c.Right) flags |= HHT_TORIGHT;
  if (flags != 0) return flags;
  // Dividers first: 4 pixels each side of a section's right edge, the last
  // one of equal edges (a zero-width section) winning so it can be opened.
  int32_t x = 0;
  int32_t divider = -1;
  for (int32_t pos = 0; pos < Count(s); ++pos) {
    const int32_t i = s->Order[size_t(pos)];
    x += s->Items[size_t(i)].Width;
    if (p.X >= x - 4 && p.X < x + 4) divider = i;
  }
  if (divider >= 0) {
    item = divider;
    return s->Items[size_t(divider)].Width == 0 ? HHT_ONDIVOPEN : HHT_ONDIVIDER;
  }
  // Sections are tried by item index through ItemRect, one walk of Order each. A zero-width
  // section's empty rectangle never matches.
  for (int32_t i = 0; i < Count(s); ++i)
    if (PtInRect(ItemRect(h, s, i), p)) {
      item = i;
      return HHT_ONHEADER;
    }
  return HHT_NOWHERE;
}

// Sends HDM_HITTEST to the header itself, so a subclass sees every answer.
uint32_t SelfHitTest(HWND h, LPARAM lParam, int32_t& item) {
  HDHITTESTINFO info;
  info.pt = LParamToPoint(lParam);
  SendMessage(h, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
  item = info.iItem;
  return info.flags;
}

// Callers treat a nonzero answer as a refusal of HDN_ITEMCHANGING, HDN_BEGINTRACK, HDN_TRACK,
// HDN_BEGINDRAG and HDN_ENDDRAG. When an HDITEM is passed, ChangeWidth and the drop read its
// fields back after the parent returns.
LRESULT Notify(HWND h, uint32_t code, int32_t item, HDITEM* it = nullptr, int32_t button = 0) {
  NMHEADER nm;
  nm.iItem = item;
  nm.iButton = button;
  nm.pitem = it;
  return ComNotify(h, code, &nm.hdr);
}

// Fills only the fields named in the caller's mask. HDI_ORDER is derived as the item's position in
// Order. Text is copied within cchTextMax by ComCopyText.
void FillItem(THdState* s, int32_t i, HDITEM* it) {
  const THdItem& d = s->Items[size_t(i)];
  if (it->mask & HDI_WIDTH) it->cxy = d.Width;
  if (it->mask & HDI_TEXT) ComCopyText(d.Text, it->pszText, it->cchTextMax);
  if (it->mask & HDI_FORMAT) it->fmt = d.Fmt;
  if (it->mask & HDI_LPARAM) it->lParam = d.Param;
  if (it->mask & HDI_BITMAP) it->hbm = d.Bitmap;
  if (it->mask & HDI_IMAGE) it->iImage = d.Image;
  if (it->mask & HDI_ORDER) it->iOrder = int32_t(std::find(s->Order.begin(), s->Order.end(), i) - s->Order.begin());
}

// Removes the item and reinserts it, with the position clamped to the shortened list. Order {0, 1,
// 2} moved to 2: erase gives {1, 2}, and inserting at 2 gives {1, 2, 0}; a position of 9 would
// clamp to 2 as well. An item not in Order leaves Order unchanged.
void MoveOrder(THdState* s, int32_t item, int32_t newPos) {
  auto it = std::find(s->Order.begin(), s->Order.end(), item);
  if (it == s->Order.end()) return;
  s->Order.erase(it);
  newPos = std::clamp<int32_t>(newPos, 0, int32_t(s->Order.size()));
  s->Order.insert(s->Order.begin() + newPos, item);
}

// Negative widths are stored as 0, and a null text pointer keeps the old text. HDI_ORDER moves the
// item through MoveOrder.
void ApplyItem(THdState* s, int32_t i, const HDITEM* it) {
  THdItem& d = s->Items[size_t(i)];
  if (it->mask & HDI_WIDTH) d.Width = std::max<int32_t>(0, it->cxy);
  if ((it->mask & HDI_TEXT) && it->pszText != nullptr) d.Text = it->pszText;
  if (it->mask & HDI_FORMAT) d.Fmt = it->fmt;
  if (it->mask & HDI_LPARAM) d.Param = it->lParam;
  if (it->mask & HDI_BITMAP) d.Bitmap = it->hbm;
  if (it->mask & HDI_IMAGE) d.Image = it->iImage;
  if (it->mask & HDI_ORDER) MoveOrder(s, i, it->iOrder);
}

// A width change through the ITEMCHANGING/ITEMCHANGED pair; false when refused.
bool ChangeWidth(HWND h, THdState* s, int32_t i, int32_t width) {
  HDITEM it;
  it.mask = HDI_WIDTH;
  it.cxy = std::max<int32_t>(0, width);
  // The parent may change it.cxy while answering HDN_ITEMCHANGING. The stored width takes that
  // edited value, clamped at 0 again, and HDN_ITEMCHANGED reports what was stored.
  if (Notify(h, HDN_ITEMCHANGING, i, &it) != 0 || s->Gone) return false;
  s->Items[size_t(i)].Width = std::max<int32_t>(0, it.cxy);
  Invalidate(h, s);
  it.cxy = s->Items[size_t(i)].Width;
  Notify(h, HDN_ITEMCHANGED, i, &it);
  return true;
}

// Inverting is its own undo: callers invert at the old x to erase, set TrackLineX, then invert
// again to draw. With TrackLineX below 0 nothing is drawn.
void InvertTrackLine(HWND h, THdState* s) {
  if (s->TrackLineX < 0) return;
  HDC dc = GetDC(h);
  TRect c;
  GetClientRect(h, &c);
  const TRect line{s->TrackLineX, 0, s->TrackLineX + 1, c.Bottom};
  InvertRect(dc, line);
  ReleaseDC(h, dc);
}

// A flat section: its face, a line at its right and along its bottom.
void DrawFlatSection(HDC dc, const TRect& r, bool Pressed, const THdLook& Look) {
  FillSolid(dc, r, Pressed ? Look.Pressed : Look.Face);
  FillSolid(dc, TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom}, Look.Line);
  FillSolid(dc, TRect{r.Right - 1, r.Top + 3, r.Right, r.Bottom - 3}, Look.Line);
}

// A bitmap on a flat section is a glyph drawn on the button face (a sort
// arrow): its face pixels are left out, the rest take the text colour.
void DrawGlyph(HDC dc, HBITMAP Bitmap, int32_t X, int32_t Y, int32_t W, int32_t H, COLORREF Ink) {
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, Bitmap);
  const COLORREF ground = GetSysColor(COLOR_BTNFACE);
  // Each pixel of the W by H area, from the bitmap's top left, is compared with COLOR_BTNFACE as
  // it is at drawing time.
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      if (GetPixel(mem, x, y) != ground) SetPixel(dc, X + x, Y + y, Ink);
  SelectObject(mem, old);
  DeleteDC(mem);
}

void DrawItem(HWND h, THdState* s, HDC dc, int32_t i, const TRect& r, const THdLook& Look) {
  const THdItem& d = s->Items[size_t(i)];
  const bool pressed = s->Pressed == i && s->PressedInside;
  // Owner-drawn sections go to the parent as WM_DRAWITEM, clipped to the section. The saved DC
  // state restores the clip on return, and no frame or content is drawn here.
  if (d.Fmt & HDF_OWNERDRAW) {
    DRAWITEMSTRUCT di;
    di.CtlType = ODT_HEADER;
    di.CtlID = uint32_t(GetWindowLong(h, GWL_ID));
    di.itemID = uint32_t(i);
    di.itemAction = ODA_DRAWENTIRE;
    di.itemState = pressed ? ODS_SELECTED : 0;
    di.hwndItem = h;
    di.hDC = dc;
    di.rcItem = r;
    di.itemData = uintptr_t(d.Param);
    auto dcState = SavedDCScope(dc);
    IntersectClipRect(dc, r.Left, r.Top, r.Right, r.Bottom);
    SendMessage(GetParent(h), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
    return;
  }
  // With the parent's colours the frame is flat lines. HDS_FLAT gives a thin bevel and otherwise a
  // full raised edge, each taking its pressed form while the section is held down.
  TRect frame = r;
  if (Look.Own)
    DrawFlatSection(dc, r, pressed, Look);
  else if ((Style(h) & HDS_FLAT) != 0)
    DrawEdge(dc, frame, pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
  else
    DrawEdge(dc, frame, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  auto saved = SavedDCScope(dc);
  // The content area sits 6 pixels in from each side and 2 from top and bottom. A pressed section
  // shifts it one pixel right and down, along with the sunken frame.
  TRect inner{r.Left + 6, r.Top + 2, r.Right - 6, r.Bottom - 2};
  if (pressed) OffsetRect(inner, 1, 1);
  IntersectClipRect(dc, r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2);
  // The picture: an image of the list or a bitmap, right of the text with
  // HDF_BITMAP_ON_RIGHT, else left of it.
  int32_t picW = 0, picH = 0;
  const bool image = (d.Fmt & HDF_IMAGE) != 0 && s->Images != nullptr && d.Image >= 0;
  // An image from the list wins when both an image and a bitmap are set.
  const bool bitmap = !image && (d.Fmt & HDF_BITMAP) != 0 && d.Bitmap != nullptr;
  if (image) {
    ImageList_GetIconSize(s->Images, &picW, &picH);
  } else if (bitmap) {
    BITMAP bm;
    if (GetObject(d.Bitmap, sizeof(bm), &bm) != 0) {
      picW = bm.bmWidth;
      picH = std::abs(bm.bmHeight);
    }
  }
  TSize textSize{0, 0};
  // Text is measured with the font Paint selected. With neither HDF_STRING nor text, the width
  // stays 0 and no text is drawn.
  if ((d.Fmt & HDF_STRING) != 0 || !d.Text.empty()) {
    GetTextExtentPoint32(dc, d.Text.c_str(), int32_t(d.Text.size()), &textSize);
  }
  const int32_t gap = picW > 0 && textSize.cx > 0 ? 6 : 0;
  const int32_t avail = inner.Width();
  // The text gives way first. In a 100-wide section the content area is 88. An 8-wide picture with
  // a 6-pixel gap leaves 74, so 120 pixels of text are cut to 74 and the total is 88.
  const int32_t textW = std::min<int32_t>(textSize.cx, std::max<int32_t>(0, avail - picW - gap));
  const int32_t total = picW + gap + textW;
  int32_t x = inner.Left;
  // Left alignment is the default. In an 88-wide area holding 50 pixels, centred content starts 19
  // in and right-aligned content starts 38 in.
  switch (d.Fmt & HDF_JUSTIFYMASK) {
    case HDF_RIGHT: x = inner.Right - total; break;
    case HDF_CENTER: x = inner.Left + (avail - total) / 2; break;
    default: break;
  }
  const bool picRight = (d.Fmt & HDF_BITMAP_ON_RIGHT) != 0;
  const int32_t picX = picRight ? x + textW + gap : x;
  const int32_t textX = picRight ? x : x + picW + gap;
  // The picture is centred on the whole section height, not the content area, and drops one pixel
  // while pressed.
  const int32_t picY = r.Top + (r.Height() - picH) / 2 + (pressed ? 1 : 0);
  if (image) {
    ImageList_Draw(s->Images, d.Image, dc, picX, picY, ILD_TRANSPARENT);
  } else if (bitmap && Look.Own) {
    DrawGlyph(dc, d.Bitmap, picX, picY, picW, picH, Look.Text);
  } else if (bitmap) {
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, d.Bitmap);
    BitBlt(dc, picX, picY, picW, picH, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
  }
  if (textW > 0) {
    TRect tr{textX, inner.Top, textX + textW, inner.Bottom};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Look.Text);
    DrawText(dc, d.Text.c_str(), int32_t(d.Text.size()), &tr,
             DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
}

// The whole client area is filled first, then the parent gets CDDS_PREPAINT, and its answer picks
// the look. Each visible section then gets its item notifications and drawing. After that comes
// the space right of the last section, then CDDS_POSTPAINT.
void Paint(HWND h, THdState* s, HDC dc) {
  auto saved = SavedDCScope(dc);
  if (s->Font != nullptr) SelectObject(dc, s->Font);
  TRect c;
  GetClientRect(h, &c);
  FillRect(dc, c, GetSysColorBrush(COLOR_BTNFACE));
  NMCUSTOMDRAW cd;
  cd.hdc = dc;
  cd.rc = c;
  const uint32_t pre = ComCustomDraw(h, &cd, CDDS_PREPAINT);
  // The parent's handler may have destroyed the window, which zeroed window long 0, so nothing
  // more is drawn with s.
  if (State(h) != s) return;
  const THdLook look = LookOf(dc, pre);
  if (look.Own) FillSolid(dc, c, look.Face);
  int32_t x = 0;
  // CDRF_SKIPDEFAULT in the prepaint answer leaves every section and the rest undrawn.
  // CDDS_POSTPAINT is still sent when asked for.
  for (int32_t pos = 0; pos < Count(s) && (pre & CDRF_SKIPDEFAULT) == 0; ++pos) {
    const int32_t i = s->Order[size_t(pos)];
    const TRect r{x, 0, x + s->Items[size_t(i)].Width, c.Bottom};
    x = r.Right;
    // Zero-width sections and sections starting past the right edge get no notification, but x
    // still advances past them.
    if (r.Width() <= 0 || r.Left >= c.Right) continue;
    uint32_t answer = CDRF_DODEFAULT;
    if (pre & CDRF_NOTIFYITEMDRAW) {
      cd.rc = r;
      cd.dwItemSpec = uintptr_t(i);
      cd.uItemState = s->Pressed == i && s->PressedInside ? CDIS_SELECTED : 0;
      cd.lItemlParam = s->Items[size_t(i)].Param;
      answer = ComCustomDraw(h, &cd, CDDS_ITEMPREPAINT);
      // Stops when the handler destroyed the window, or deleted items so that i no longer names a
      // section.
      if (State(h) != s || i >= Count(s)) break;
    }
    if ((answer & CDRF_SKIPDEFAULT) == 0) DrawItem(h, s, dc, i, r, look);
    if (answer & CDRF_NOTIFYPOSTPAINT) ComCustomDraw(h, &cd, CDDS_ITEMPOSTPAINT);
  }
  // The empty rest looks like one more raised section.
  if (x < c.Right && (pre & CDRF_SKIPDEFAULT) == 0) {
    // The rest reaches two pixels past the right edge, so its right bevel falls outside the client
    // area and the row seems to run on.
    TRect rest{x, 0, c.Right + 2, c.Bottom};
    if (look.Own)
      DrawFlatSection(dc, rest, false, look);
    else
      DrawEdge(dc, rest, (Style(h) & HDS_FLAT) != 0 ? BDR_RAISEDINNER : EDGE_RAISED, BF_RECT);
  }
  if (pre & CDRF_NOTIFYPOSTPAINT) {
    cd.rc = c;
    ComCustomDraw(h, &cd, CDDS_POSTPAINT);
  }
}

LRESULT HeaderProc(HWND h, THdState* s, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  const int32_t index = int32_t(intptr_t(wParam));
  switch (msg) {
    case WM_NCDESTROY:
      // From here State(h) no longer returns s, which Paint tests after each custom-draw call.
      SetWindowLong(h, 0, 0);
      s->Gone = true;  // freed once the outermost message returns
      return DefWindowProc(h, msg, wParam, lParam);
    case WM_SETFONT:
      s->Font = reinterpret_cast<HFONT>(wParam);
      if (lParam != 0) Invalidate(h, s);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->Font);
    case WM_SETREDRAW:
      s->Redraw = wParam != 0;
      if (s->Redraw) InvalidateRect(h, nullptr, true);
      return 0;
    case WM_SIZE:
    case WM_STYLECHANGED: Invalidate(h, s); return 0;
    // Paint fills the whole client area itself, so erasing is reported as done.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return StdPaintMessage(h, wParam, [&](HDC dc) { Paint(h, s, dc); });
    // Uses HitTest directly rather than HDM_HITTEST. The sizing cursor shows over any divider and
    // throughout a divider drag.
    case WM_SETCURSOR: {
      TPoint p;
      GetCursorPos(&p);
      ScreenToClient(h, &p);
      int32_t item = -1;
      const uint32_t flags = HitTest(h, s, p, item);
      if ((flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) != 0 || s->Tracking >= 0) {
        SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
        return 1;
      }
      return DefWindowProc(h, msg, wParam, lParam);
    }
    // A press on a divider starts tracking unless the parent refuses HDN_BEGINTRACK. Without
    // HDS_FULLDRAG, an inverted line appears at the section's current right edge. A press on a
    // section shows it pressed under HDS_BUTTONS and arms a reorder under HDS_DRAGDROP. Either way
    // the mouse is captured.
    case WM_LBUTTONDOWN: {
      int32_t item = -1;
      const uint32_t flags = SelfHitTest(h, lParam, item);
      const TPoint p = LParamToPoint(lParam);
      if ((flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) != 0 && item >= 0) {
        HDITEM it;
        it.mask = HDI_WIDTH;
        it.cxy = s->Items[size_t(item)].Width;
        if (Notify(h, HDN_BEGINTRACK, item, &it) != 0 || s->Gone) return 0;
        s->Tracking = item;
        s->TrackStartX = p.X;
        s->TrackStartWidth = s->Items[size_t(item)].Width;
        SetCapture(h);
        if ((Style(h) & HDS_FULLDRAG) == 0) {
          s->TrackLineX = ItemRect(h, s, item).Right;
          InvertTrackLine(h, s);
        }
        return 0;
      }
      if ((flags & HHT_ONHEADER) != 0 && item >= 0) {
        if ((Style(h) & HDS_BUTTONS) != 0) {
          s->Pressed = item;
          s->PressedInside = true;
          const TRect r = ItemRect(h, s, item);
          if (s->Redraw) InvalidateRect(h, &r, true);
        }
        if ((Style(h) & HDS_DRAGDROP) != 0) {
          s->DragArmed = true;
          s->DragItem = item;
          s->DragStart = p;
        }
        SetCapture(h);
      }
      return 0;
    }
    case WM_MOUSEMOVE: {
      int32_t item = -1;
      SelfHitTest(h, lParam, item);
      const TPoint p = LParamToPoint(lParam);
      // Each tracking move sends HDN_TRACK with the new width, and a refusal skips only that move.
      // With full drag the width changes at once; otherwise only the inverted line moves, to the
      // section's left plus the new width.
      if (s->Tracking >= 0) {
        const int32_t i = s->Tracking;
        const int32_t width = std::max<int32_t>(0, s->TrackStartWidth + p.X - s->TrackStartX);
        HDITEM it;
        it.mask = HDI_WIDTH;
        it.cxy = width;
        if (Notify(h, HDN_TRACK, i, &it) != 0 || s->Gone) return 0;
        if ((Style(h) & HDS_FULLDRAG) != 0) {
          ChangeWidth(h, s, i, width);
        } else {
          InvertTrackLine(h, s);
          s->TrackLineX = ItemRect(h, s, i).Left + width;
          InvertTrackLine(h, s);
        }
        return 0;
      }
      if (s->DragArmed && s->DragItem >= 0 && GetCapture() == h) {
        const bool started = s->Pressed < 0 && !s->PressedInside && s->DragX != INT32_MIN;
        // Only the horizontal distance counts: the drag begins once the pointer has moved
        // SM_CXDRAG pixels or more along x from the press.
        if (std::abs(p.X - s->DragStart.X) >= GetSystemMetrics(SM_CXDRAG) && s->DragX == 0 && !started) {
          const LRESULT refused = Notify(h, HDN_BEGINDRAG, s->DragItem);
          if (s->Gone) return 0;
          // A refused drag is disarmed for the rest of this press. An accepted one drops the
          // pressed look.
          if (refused != 0) {
            s->DragArmed = false;
            s->DragItem = -1;
          } else {
            s->DragX = INT32_MIN;  // dragging
            s->Pressed = -1;
            s->PressedInside = false;
            Invalidate(h, s);
          }
        }
      }
      // The pressed look follows the pointer in and out of the pressed section, repainting only
      // that section when it changes.
      if (s->Pressed >= 0) {
        const bool inside = PtInRect(ItemRect(h, s, s->Pressed), p);
        if (inside != s->PressedInside) {
          s->PressedInside = inside;
          const TRect r = ItemRect(h, s, s->Pressed);
          if (s->Redraw) InvalidateRect(h, &r, true);
        }
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      int32_t item = -1;
      SelfHitTest(h, lParam, item);
      const TPoint p = LParamToPoint(lParam);
      // Without full drag, the line is erased and the one width change happens now; with full
      // drag, the moves already set it. HDN_ENDTRACK reports the stored width.
      if (s->Tracking >= 0) {
        const int32_t i = s->Tracking;
        s->Tracking = -1;
        const int32_t width = std::max<int32_t>(0, s->TrackStartWidth + p.X - s->TrackStartX);
        if ((Style(h) & HDS_FULLDRAG) == 0) {
          InvertTrackLine(h, s);
          s->TrackLineX = -1;
          ChangeWidth(h, s, i, width);
          if (s->Gone) return 0;
        }
        HDITEM it;
        it.mask = HDI_WIDTH;
        it.cxy = s->Items[size_t(i)].Width;
        Notify(h, HDN_ENDTRACK, i, &it);
        if (GetCapture() == h) ReleaseCapture();
        return 0;
      }
      if (s->DragArmed && s->DragX == INT32_MIN) {
        // The slot before the first section whose middle lies past the
        // point (after the last one when none does).
        const int32_t dragged = s->DragItem;
        // With widths 95, 60, 60 and item 0 dragged from position 0 to x 200, the middles at 47,
        // 125 and 185 all lie left of the point, so newPos is 3. It is then lowered to 2, because
        // MoveOrder removes the item's own slot before reinserting, giving Order {1, 2, 0}.
        int32_t newPos = Count(s), x = 0;
        for (int32_t pos = 0; pos < Count(s); ++pos) {
          const int32_t w = s->Items[size_t(s->Order[size_t(pos)])].Width;
          if (p.X < x + w / 2) {
            newPos = pos;
            break;
          }
          x += w;
        }
        const int32_t oldPos = int32_t(std::find(s->Order.begin(), s->Order.end(), dragged) - s->Order.begin());
        if (newPos > oldPos) --newPos;
        newPos = std::clamp<int32_t>(newPos, 0, Count(s) - 1);
        s->DragArmed = false;
        s->DragItem = -1;
        s->DragX = 0;
        // Drag state is reset and capture released before HDN_ENDDRAG. So only the move itself is
        // left to do after the parent returns.
        if (GetCapture() == h) ReleaseCapture();
        HDITEM it;
        it.mask = HDI_ORDER;
        it.iOrder = newPos;
        // The parent may refuse with a nonzero answer or change it.iOrder, and the move uses the
        // edited value.
        if (Notify(h, HDN_ENDDRAG, dragged, &it) == 0 && !s->Gone) {
          MoveOrder(s, dragged, it.iOrder);
          Invalidate(h, s);
        }
        return 0;
      }
      // A plain release reports a click only when the pointer comes up over the section it
      // pressed.
      s->DragArmed = false;
      s->DragItem = -1;
      s->DragX = 0;
      const int32_t pressed = s->Pressed;
      const bool inside = s->PressedInside;
      s->Pressed = -1;
      s->PressedInside = false;
      if (GetCapture() == h) ReleaseCapture();
      if (pressed >= 0) {
        const TRect r = ItemRect(h, s, pressed);
        if (s->Redraw) InvalidateRect(h, &r, true);
        if (inside) Notify(h, HDN_ITEMCLICK, pressed);
      }
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      int32_t item = -1;
      const uint32_t flags = SelfHitTest(h, lParam, item);
      if (item < 0) return 0;
      // A double click on a divider, including an opened zero-width one, goes to the divider
      // rather than the section beneath.
      if ((flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) != 0)
        Notify(h, HDN_DIVIDERDBLCLICK, item);
      else if ((flags & HHT_ONHEADER) != 0)
        Notify(h, HDN_ITEMDBLCLICK, item);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // lParam is the window taking the capture. Losing it to another window cancels tracking,
      // press and drag without any notification, erasing the inverted line first.
      if (reinterpret_cast<HWND>(lParam) != h) {
        if (s->TrackLineX >= 0) InvertTrackLine(h, s);
        s->TrackLineX = -1;
        s->Tracking = -1;
        s->Pressed = -1;
        s->PressedInside = false;
        s->DragArmed = false;
        s->DragItem = -1;
        s->DragX = 0;
        Invalidate(h, s);
      }
      return 0;
    case HDM_GETITEMCOUNT: return Count(s);
    // An index past the end appends. Indices at or above the new one shift up in Order before it
    // is added, then it moves to display position i unless HDI_ORDER gives one. Order {1, 0} with
    // an insert at 0 becomes {2, 1}, then {2, 1, 0}, then {0, 2, 1}.
    case HDM_INSERTITEM: {
      auto* it = reinterpret_cast<const HDITEM*>(lParam);
      if (it == nullptr || index < 0) return -1;
      const int32_t i = std::min(index, Count(s));
      s->Items.insert(s->Items.begin() + i, THdItem{});
      for (int32_t& o : s->Order)
        if (o >= i) ++o;
      s->Order.push_back(i);
      // A new item goes to the display position of its index unless HDI_ORDER says otherwise.
      MoveOrder(s, i, (it->mask & HDI_ORDER) != 0 ? it->iOrder : i);
      HDITEM copy = *it;
      // Placement is already done, so ApplyItem must not move the item a second time.
      copy.mask &= ~HDI_ORDER;
      ApplyItem(s, i, &copy);
      Invalidate(h, s);
      return i;
    }
    // Later indices shift down in Items and Order. Press, tracking and drag item are dropped,
    // since they may name a shifted index.
    case HDM_DELETEITEM: {
      if (index < 0 || index >= Count(s)) return 0;
      s->Items.erase(s->Items.begin() + index);
      s->Order.erase(std::find(s->Order.begin(), s->Order.end(), index));
      for (int32_t& o : s->Order)
        if (o > index) --o;
      s->Pressed = s->Tracking = s->DragItem = -1;
      Invalidate(h, s);
      return 1;
    }
    case HDM_GETITEM: {
      auto* it = reinterpret_cast<HDITEM*>(lParam);
      if (it == nullptr || index < 0 || index >= Count(s)) return 0;
      FillItem(s, index, it);
      return 1;
    }
    // The parent sees a copy of the caller's HDITEM in both notifications, and a nonzero
    // HDN_ITEMCHANGING answer leaves the item unchanged. The caller's HDITEM is what gets applied.
    case HDM_SETITEM: {
      auto* it = reinterpret_cast<const HDITEM*>(lParam);
      if (it == nullptr || index < 0 || index >= Count(s)) return 0;
      HDITEM copy = *it;
      if (Notify(h, HDN_ITEMCHANGING, index, &copy) != 0 || s->Gone) return 0;
      ApplyItem(s, index, it);
      Invalidate(h, s);
      Notify(h, HDN_ITEMCHANGED, index, &copy);
      return 1;
    }
    case HDM_LAYOUT: {
      auto* l = reinterpret_cast<HDLAYOUT*>(lParam);
      if (l == nullptr || l->prc == nullptr || l->pwpos == nullptr) return 0;
      // The height is the font's text height plus 6, or 0 with HDS_HIDDEN. The header takes the
      // top of the rectangle across its full width, and the rectangle's top moves down by that
      // height, so one starting at y 10 leaves the rest from 10 plus the height.
      const int32_t height = (Style(h) & HDS_HIDDEN) != 0 ? 0 : TextHeight(h, s) + 6;
      l->pwpos->hwnd = h;
      l->pwpos->hwndInsertAfter = nullptr;
      l->pwpos->x = l->prc->Left;
      l->pwpos->y = l->prc->Top;
      l->pwpos->cx = l->prc->Width();
      l->pwpos->cy = height;
      l->pwpos->flags = SWP_NOZORDER | SWP_NOACTIVATE;
      l->prc->Top += height;
      return 1;
    }
    case HDM_HITTEST: {
      auto* info = reinterpret_cast<HDHITTESTINFO*>(lParam);
      if (info == nullptr) return -1;
      int32_t item = -1;
      info->flags = HitTest(h, s, info->pt, item);
      info->iItem = item;
      return item;
    }
    case HDM_GETITEMRECT: {
      if (index < 0 || index >= Count(s) || lParam == 0) return 0;
      *reinterpret_cast<TRect*>(lParam) = ItemRect(h, s, index);
      return 1;
    }
    case HDM_SETIMAGELIST: {
      HIMAGELIST old = s->Images;
      s->Images = reinterpret_cast<HIMAGELIST>(lParam);
      Invalidate(h, s);
      return reinterpret_cast<LRESULT>(old);
    }
    case HDM_GETIMAGELIST: return reinterpret_cast<LRESULT>(s->Images);
    case HDM_ORDERTOINDEX: return index >= 0 && index < Count(s) ? s->Order[size_t(index)] : index;
    case HDM_GETORDERARRAY: {
      auto* out = reinterpret_cast<int32_t*>(lParam);
      // wParam is the caller's buffer size and must be at least the count.
      if (out == nullptr || index < Count(s)) return 0;
      std::copy(s->Order.begin(), s->Order.end(), out);
      return 1;
    }
    case HDM_SETORDERARRAY: {
      auto* in = reinterpret_cast<const int32_t*>(lParam);
      // Accepted only for a full permutation of 0 to Count-1: after sorting, position i must hold
      // i. So {0, 0, 2} fails at position 1 and {0, 1, 3} at position 2.
      if (in == nullptr || index != Count(s)) return 0;
      std::vector<int32_t> order(in, in + index);
      std::vector<int32_t> sorted = order;
      std::sort(sorted.begin(), sorted.end());
      for (int32_t i = 0; i < index; ++i)
        if (sorted[size_t(i)] != i) return 0;
      s->Order = order;
      Invalidate(h, s);
      return 1;
    }
    default: return DefWindowProc(h, msg, wParam, lParam);
  }
}

}  // namespace

// Registers the class name with ComStateWndProc instantiated for THdState and HeaderProc.
void RegisterHeaderClass() { ComRegisterClass("SysHeader32", ComStateWndProc<THdState, HeaderProc>); }
