// The native "SysTreeView32" class: a tree of items with one caret item,
// expansion on demand (children may be inserted while TVN_ITEMEXPANDING is
// being answered), callbacks answered by TVN_GETDISPINFO, custom draw, label
// editing, drag starts, and scroll information in rows (vertical) and pixels
// (horizontal) kept in the window whatever its style.
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/gui/syscolors.h"
#include "platform/gui/text.h"
#include "platform/gui/win_paint.h"
#include "platform/gui/win_scrollbars.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/comctrls_common.h"
#include "platform/vcl/comctrls_treeview.h"
#include "platform/vcl/drawframe.h"
#include "platform/vcl/messages.h"
#include "platform/rtl/scopeguard.h"
#include "platform/gui/dcscope.h"

namespace {

// A tree node linked both ways among its siblings and up to its parent. The handle given out for
// an item is its own address (ToHandle), so a handle is accepted back only while the item is in
// TTreeState::Live.
struct TTvItem {
  TTvItem* Parent = nullptr;
  TTvItem* Child = nullptr;  // first child
  TTvItem* Last = nullptr;   // last child: items are appended without a walk
  TTvItem* Next = nullptr;
  TTvItem* Prev = nullptr;
  String Text;
  // Set when the text was given as LPSTR_TEXTCALLBACK; Text then stays empty and the label is
  // asked for with TVN_GETDISPINFO each time it is needed, until an answer carries
  // TVIF_DI_SETITEM.
  bool TextCallback = false;
  // I_IMAGECALLBACK here, as in SelImage, makes the field a callback (see CallbackMask).
  int32_t Image = 0;
  int32_t SelImage = 0;
  // cChildren as given (ChildrenGiven); otherwise the children decide.
  int32_t Children = 0;
  // Set once TVIF_CHILDREN arrives, or once an expansion found no children. Until then the button
  // follows whether Child is non-null.
  bool ChildrenGiven = false;
  // TVIS_ bits plus the state-image index in TVIS_STATEIMAGEMASK. TVIS_DROPHILITED is also
  // reported when the item is TTreeState::Drop.
  uint32_t State = 0;
  LPARAM Param = 0;
  // A serial number from NextId that is never reused. Drag detection and the slow-click timer
  // carry it rather than the pointer, so a later item at the same address is not taken for this
  // one.
  int32_t Id = 0;
  int32_t Width = -1;  // the label text's width, measured on demand
  // Set by DeleteItem before the children go. It makes a second delete of the same item return at
  // once, and it stops Insert from adding under it.
  bool Deleting = false;
  bool Expanding = false;  // TVN_ITEMEXPANDING is out for it
};

HTREEITEM ToHandle(TTvItem* it) { return reinterpret_cast<HTREEITEM>(it); }

// Per-window state, kept in window long 0. Root is a hidden item marked expanded whose children
// are the top-level items. Live holds every linked item, and Rows caches the displayed order.
struct TTreeState {
  TTvItem Root;
  // Pointers are accepted from callers only when present here (FromHandle, IsLive).
  std::unordered_set<TTvItem*> Live;
  int32_t NextId = 1;
  // The number of items in Live, returned by TVM_GETCOUNT.
  int32_t Count = 0;
  TTvItem* Caret = nullptr;
  // Set by TVM_SELECTITEM with TVGN_DROPHILITE or by a right press; painted as a focused
  // selection.
  TTvItem* Drop = nullptr;
  TTvItem* SavedDrop = nullptr;  // the drop target under a right press's highlight
  // While true, Drop shows the right-pressed item, and TVGN_DROPHILITE gets and sets go to
  // SavedDrop so they take effect when the press ends.
  bool RightHighlight = false;
  // The item under the mouse with TVS_TRACKSELECT (icon or label only); WM_MOUSELEAVE clears it.
  TTvItem* Hot = nullptr;
  // Item pointers in display order; the index is the row number. RowsDirty forces Rows() to
  // rebuild it.
  std::vector<TTvItem*> Rows;
  bool RowsDirty = true;
  // The index in Rows of the first row shown, kept within 0..MaxTop. ScrollX is a pixel offset
  // subtracted from each row's content x.
  int32_t Top = 0;
  int32_t ScrollX = 0;
  // Pixels per level; TVM_SETINDENT keeps it at least 1.
  int32_t Indent = TreeDefaultIndent;
  int32_t ItemHeight = 0;  // TVM_SETITEMHEIGHT; 0: from font and images
  // A cached font height; 0 means measure again, as WM_SETFONT requests.
  int32_t FontHeight = 0;
  HIMAGELIST Normal = nullptr;
  HIMAGELIST StateList = nullptr;
  HFONT Font = nullptr;
  // CLR_NONE in either colour means the system colour (BackColor, ForeColor).
  COLORREF BkColor = CLR_NONE;
  COLORREF TextColor = CLR_NONE;
  bool Focused = false;
  // False after WM_SETREDRAW(FALSE): nothing is invalidated and the scroll bars are not updated
  // until it is set again, which then does both through Changed.
  bool Redraw = true;
  // Items deleted while a notification is out are freed when it returns.
  int32_t NotifyDepth = 0;
  // Items unlinked while Holding is true; FlushGraveyard frees them once no notification and no
  // nested message is out.
  std::vector<TTvItem*> Graveyard;
  // Mouse.
  bool Captured = false;
  bool PressedRight = false;
  // The item under the press; a drag that starts carries it in its notification.
  TTvItem* Pressed = nullptr;
  // Set when the press fell on the label of an item that already was the caret of a focused tree
  // with TVS_EDITLABELS. The release then arms SlowClick, whose timer opens the editor.
  bool SlowEditOnRelease = false;
  TComDragDetect Drag;
  TComSlowClick SlowClick;
  // Keys.
  bool SkipChar = false;
  String Search;
  uint64_t SearchTime = 0;
  // Label editing.
  TComLabelEditor Editor;
  // The item whose editor is open; PaintItem leaves out its focus rectangle.
  TTvItem* EditItem = nullptr;
  // A handler reached from a notification may destroy the window while its
  // code is still on the stack: the state (with every item) then outlives the
  // window until the outermost message returns, and nothing goes on with it.
  int32_t ProcDepth = 0;
  bool Gone = false;
};

// Null before WM_NCCREATE and after WM_NCDESTROY; TreeViewWndProc then hands messages to
// DefWindowProc.
TTreeState* StateOf(HWND h) { return reinterpret_cast<TTreeState*>(GetWindowLong(h, 0)); }
uint32_t Style(HWND h) { return uint32_t(GetWindowLong(h, GWL_STYLE)); }
bool Has(HWND h, uint32_t bit) { return (Style(h) & bit) != 0; }

TRect Client(HWND h) {
  TRect c;
  GetClientRect(h, &c);
  return c;
}

// No item is live once the window is gone.
bool IsLive(TTreeState* s, TTvItem* it) { return !s->Gone && it != nullptr && s->Live.count(it) != 0; }

// The handle is cast back and checked against Live, so a stale or foreign handle yields null, as
// does any handle once the window is gone.
TTvItem* FromHandle(TTreeState* s, HTREEITEM hItem) {
  TTvItem* it = reinterpret_cast<TTvItem*>(hItem);
  return IsLive(s, it) ? it : nullptr;
}

// ---- Notifications -------------------------------------------------------------------------

// Whether code still on the stack may hold items: a notification is out, or
// a message of the window came from inside another one (a callback's).
bool Holding(TTreeState* s) { return s->NotifyDepth > 0 || s->ProcDepth > 1; }

// Swapping the list out first leaves Graveyard empty before any item is deleted.
void FlushGraveyard(TTreeState* s) {
  std::vector<TTvItem*> dead;
  dead.swap(s->Graveyard);
  for (TTvItem* it : dead) delete it;
}

// The depth counter is raised around ComNotify, so items the parent deletes meanwhile go to
// Graveyard instead of being freed under code that may still hold them. ScopeExit lowers it
// however ComNotify returns, and the last level out frees the buried items unless a nested window
// message still holds them.
LRESULT Notify(HWND h, TTreeState* s, uint32_t code, NMHDR* hdr) {
  ++s->NotifyDepth;
  LRESULT r = 0;
  {
    auto cleanup = ScopeExit([&] {
      --s->NotifyDepth;
      if (!Holding(s)) FlushGraveyard(s);
    });
    r = ComNotify(h, code, hdr);
  }
  return r;
}

// For a null item only the mask is set. A stateMask of 0xFFFF declares all low 16 state bits
// valid.
void FillItem(TVITEM& item, TTvItem* it) {
  item.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
  if (it == nullptr) return;
  item.hItem = ToHandle(it);
  item.state = it->State;
  item.stateMask = 0xFFFF;
  item.lParam = it->Param;
}

// Builds NMTREEVIEW for selection, expansion, deletion and drag notifications; ptDrag is (0,0)
// except for drag starts.
LRESULT NotifyTree(HWND h, TTreeState* s, uint32_t code, uint32_t action, TTvItem* oldItem, TTvItem* newItem,
                   TPoint drag = TPoint{0, 0}) {
  NMTREEVIEW nm;
  nm.action = action;
  FillItem(nm.itemOld, oldItem);
  FillItem(nm.itemNew, newItem);
  nm.ptDrag = drag;
  return Notify(h, s, code, &nm.hdr);
}

// ---- Callbacks ----------------------------------------------------------------------------

// The fields of mask that are callbacks on it.
uint32_t CallbackMask(TTvItem* it, uint32_t mask) {
  uint32_t r = 0;
  if ((mask & TVIF_TEXT) != 0 && it->TextCallback) r |= TVIF_TEXT;
  if ((mask & TVIF_IMAGE) != 0 && it->Image == I_IMAGECALLBACK) r |= TVIF_IMAGE;
  if ((mask & TVIF_SELECTEDIMAGE) != 0 && it->SelImage == I_IMAGECALLBACK) r |= TVIF_SELECTEDIMAGE;
  if ((mask & TVIF_CHILDREN) != 0 && it->ChildrenGiven && it->Children == I_CHILDRENCALLBACK) r |= TVIF_CHILDREN;
  return r;
}

// The values an item shows once its callbacks are answered.
struct TDisplay {
  String Text;
  int32_t Image = -1;
  int32_t SelImage = -1;
  int32_t Children = 0;
};

// The item's values for mask, asking TVN_GETDISPINFO for the callbacks
// among them; an answer with TVIF_DI_SETITEM is stored.
TDisplay Display(HWND h, TTreeState* s, TTvItem* it, uint32_t mask) {
  TDisplay d;
  d.Text = it->Text;
  d.Image = it->Image;
  d.SelImage = it->SelImage;
  // Without a given count, 1 if the item has at least one child, else 0.
  d.Children = it->ChildrenGiven ? it->Children : (it->Child != nullptr ? 1 : 0);
  const uint32_t ask = CallbackMask(it, mask);
  // With no callback field among those asked, no notification goes out.
  if (ask == 0) return d;
  // The parent may write the text into this buffer or point pszText elsewhere; either way it is
  // read from pszText after the notification.
  char buffer[1024];
  buffer[0] = '\0';
  NMTVDISPINFO di;
  di.item.mask = ask;
  di.item.hItem = ToHandle(it);
  di.item.state = it->State;
  di.item.stateMask = 0xFFFF;
  di.item.lParam = it->Param;
  di.item.pszText = buffer;
  di.item.cchTextMax = int32_t(sizeof(buffer));
  di.item.iImage = 0;
  di.item.iSelectedImage = 0;
  di.item.cChildren = 0;
  // The handler runs parent code and may delete the item, which is why its answers are stored only
  // after IsLive.
  Notify(h, s, TVN_GETDISPINFO, &di.hdr);
  if ((ask & TVIF_TEXT) != 0)
    d.Text = di.item.pszText != nullptr && di.item.pszText != LPSTR_TEXTCALLBACK ? String(di.item.pszText) : String();
  if ((ask & TVIF_IMAGE) != 0) d.Image = di.item.iImage;
  if ((ask & TVIF_SELECTEDIMAGE) != 0) d.SelImage = di.item.iSelectedImage;
  if ((ask & TVIF_CHILDREN) != 0) d.Children = di.item.cChildren;
  // TVIF_DI_SETITEM in the returned mask makes the answers permanent. The text stops being a
  // callback and its width is measured again. For an item not yet linked (Insert's sort), IsLive
  // is false and nothing is stored.
  if ((di.item.mask & TVIF_DI_SETITEM) != 0 && IsLive(s, it)) {
    if ((ask & TVIF_TEXT) != 0) {
      it->Text = d.Text;
      it->Width = -1;
      it->TextCallback = false;
    }
    if ((ask & TVIF_IMAGE) != 0) it->Image = d.Image;
    if ((ask & TVIF_SELECTEDIMAGE) != 0) it->SelImage = d.SelImage;
    if ((ask & TVIF_CHILDREN) != 0) it->Children = d.Children;
  }
  return d;
}

// Real children come first. An explicit count decides next, and I_CHILDRENCALLBACK asks the parent
// through TVN_GETDISPINFO each time it is called. Without either, there is no button.
bool HasButton(HWND h, TTreeState* s, TTvItem* it) {
  if (it->Child != nullptr) return true;
  if (!it->ChildrenGiven) return false;
  if (it->Children != I_CHILDRENCALLBACK) return it->Children != 0;
  return Display(h, s, it, TVIF_CHILDREN).Children != 0;
}

// ---- Structure ------------------------------------------------------------------------------

int32_t LevelOf(TTreeState* s, TTvItem* it) {
  // Top-level items are level 0 because the walk stops at the hidden Root; a grandchild of a
  // top-level item is level 2.
  int32_t n = 0;
  for (TTvItem* p = it->Parent; p != nullptr && p != &s->Root; p = p->Parent) ++n;
  return n;
}

// Counts the item as its own ancestor, so callers can test whether the caret lies anywhere in a
// subtree that is going.
bool IsAncestor(TTvItem* ancestor, TTvItem* it) {
  for (TTvItem* p = it; p != nullptr; p = p->Parent)
    if (p == ancestor) return true;
  return false;
}

TTvItem* LastChild(TTvItem* parent) { return parent->Last; }

// Fixes the neighbours and the parent's Child and Last ends, clears Prev and Next, and leaves
// Parent set.
void Unlink(TTvItem* it) {
  if (it->Prev != nullptr)
    it->Prev->Next = it->Next;
  else if (it->Parent != nullptr)
    it->Parent->Child = it->Next;
  if (it->Next != nullptr)
    it->Next->Prev = it->Prev;
  else if (it->Parent != nullptr)
    it->Parent->Last = it->Prev;
  it->Prev = it->Next = nullptr;
}

// A null after means the first position; after must already be a child of parent. Example:
// children A, B with after = A gives A, it, B, and Last stays B.
void LinkAfter(TTvItem* parent, TTvItem* after, TTvItem* it) {
  it->Parent = parent;
  it->Prev = after;
  it->Next = after != nullptr ? after->Next : parent->Child;
  if (it->Next != nullptr)
    it->Next->Prev = it;
  else
    parent->Last = it;
  if (after != nullptr)
    after->Next = it;
  else
    parent->Child = it;
}

// True when the item and every ancestor up to Root are expanded, that is, when the item's children
// have rows.
bool ExpandedInView(TTreeState* s, TTvItem* it) {
  for (TTvItem* p = it; p != nullptr && p != &s->Root; p = p->Parent)
    if ((p->State & TVIS_EXPANDED) == 0) return false;
  return true;
}

// Whether the item has a row (all its ancestors are expanded).
bool InView(TTreeState* s, TTvItem* it) { return it->Parent == &s->Root || ExpandedInView(s, it->Parent); }

// Rebuilt by a preorder walk with an explicit stack. Children are pushed last-first so the first
// child pops first, and the children of collapsed items are skipped. Callers that may run parent
// code while iterating take a copy.
const std::vector<TTvItem*>& Rows(TTreeState* s) {
  if (!s->RowsDirty) return s->Rows;
  s->Rows.clear();
  std::vector<TTvItem*> stack;
  for (TTvItem* c = LastChild(&s->Root); c != nullptr; c = c->Prev) stack.push_back(c);
  while (!stack.empty()) {
    TTvItem* it = stack.back();
    stack.pop_back();
    s->Rows.push_back(it);
    if ((it->State & TVIS_EXPANDED) != 0)
      for (TTvItem* c = LastChild(it); c != nullptr; c = c->Prev) stack.push_back(c);
  }
  s->RowsDirty = false;
  return s->Rows;
}

// A linear search; -1 for an item hidden under a collapsed ancestor.
int32_t RowOf(TTreeState* s, TTvItem* it) {
  const std::vector<TTvItem*>& rows = Rows(s);
  auto pos = std::find(rows.begin(), rows.end(), it);
  return pos == rows.end() ? -1 : int32_t(pos - rows.begin());
}

// ---- Geometry -------------------------------------------------------------------------------

HIMAGELIST StateImages(HWND h, TTreeState* s) {
  // An explicit state list wins; TVS_CHECKBOXES alone supplies the shared checkbox list.
  if (s->StateList != nullptr) return s->StateList;
  return Has(h, TVS_CHECKBOXES) ? ComCheckBoxStateList() : nullptr;
}

// (0,0) for no list or a failed query, so the layout reserves no room for it.
TSize ListSize(HIMAGELIST list) {
  TSize sz{0, 0};
  int32_t cx = 0, cy = 0;
  if (list != nullptr && ImageList_GetIconSize(list, &cx, &cy)) sz = TSize{cx, cy};
  return sz;
}

// An explicit TVM_SETITEMHEIGHT wins. Otherwise the row is the tallest of font height plus 2,
// normal image and state image, and at least 1. Example: a 13-pixel font with 16-pixel icons gives
// max(15, 16, 0, 1) = 16.
int32_t RowHeight(HWND h, TTreeState* s) {
  if (s->ItemHeight > 0) return s->ItemHeight;
  if (s->FontHeight == 0) s->FontHeight = std::max<int32_t>(1, StdFontHeight(s->Font));
  return std::max({s->FontHeight + 2, ListSize(s->Normal).cy, ListSize(StateImages(h, s)).cy, 1});
}

// Whole rows only: a 100-pixel client with 16-pixel rows gives 6.
int32_t VisibleCount(HWND h, TTreeState* s) { return std::max<int32_t>(0, Client(h).Height() / RowHeight(h, s)); }

int32_t ContentX(HWND h, TTreeState* s, TTvItem* it) {
  // Example: level 2 with TVS_LINESATROOT, indent 19 and ScrollX 0 gives (2+1)*19 = 57. Lines and
  // the button sit in the indent column left of this.
  return (LevelOf(s, it) + (Has(h, TVS_LINESATROOT) ? 1 : 0)) * s->Indent - s->ScrollX;
}

// The row runs [indent columns][state image][normal image][label]; Label is the text width plus 4
// pixels.
struct TRowGeometry {
  TRect Row;
  int32_t X = 0;       // the content start
  int32_t StateW = 0;  // the state-image zone
  int32_t ImageW = 0;
  TRect Label;
  String Text;
};

// y is measured from Top, so rows above it get a negative y. The text comes through Display, which
// may send TVN_GETDISPINFO and so run parent code; callers check IsLive afterwards. Callback texts
// are measured every time, other texts only after Width was reset to -1.
TRowGeometry Geometry(HWND h, TTreeState* s, TTvItem* it, int32_t row) {
  TRowGeometry g;
  const int32_t rh = RowHeight(h, s);
  const int32_t y = (row - s->Top) * rh;
  g.Row = TRect{0, y, Client(h).Width(), y + rh};
  g.X = ContentX(h, s, it);
  g.StateW = ListSize(StateImages(h, s)).cx;
  g.ImageW = ListSize(s->Normal).cx;
  const int32_t left = g.X + g.StateW + g.ImageW;
  g.Text = Display(h, s, it, TVIF_TEXT).Text;
  if (it->TextCallback || it->Width < 0) it->Width = ComTextWidth(h, s->Font, g.Text);
  g.Label = TRect{left, y, left + it->Width + 4, y + rh};
  return g;
}

int32_t MaxTop(HWND h, TTreeState* s) {
  // Lets the last row sit at the bottom: 20 rows with 6 visible give 14; an empty tree gives 0.
  return std::max<int32_t>(0, int32_t(Rows(s).size()) - std::max<int32_t>(1, VisibleCount(h, s)));
}

// The width of the widest row, in pixels from the left edge of the content.
// Widths measured once are reused (callback texts are measured again
// whenever their row is laid out).
int32_t ContentWidth(HWND h, TTreeState* s) {
  int32_t w = 0;
  const int32_t stateW = ListSize(StateImages(h, s)).cx, imageW = ListSize(s->Normal).cx;
  const int32_t root = Has(h, TVS_LINESATROOT) ? 1 : 0;
  // A copy, since a TVN_GETDISPINFO answer may change the tree while the rows are measured.
  const std::vector<TTvItem*> rows = Rows(s);
  for (TTvItem* it : rows) {
    if (it->Width < 0) it->Width = ComTextWidth(h, s->Font, Display(h, s, it, TVIF_TEXT).Text);
    w = std::max(w, (LevelOf(s, it) + root) * s->Indent + stateW + imageW + it->Width + 4);
  }
  return w;
}

// The horizontal range is pixels 0..width-1 with the client width as page; the vertical range is
// rows 0..n-1 with whole visible rows as page. Both positions are clamped first. Example: 20 rows
// with 6 visible give range 0..19, page 6 and Top at most 14.
void UpdateScroll(HWND h, TTreeState* s) {
  if (!s->Redraw) return;
  if (Has(h, TVS_NOSCROLL)) return;
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  const int32_t width = ContentWidth(h, s);
  const int32_t cw = Client(h).Width();
  s->ScrollX = std::clamp<int32_t>(s->ScrollX, 0, std::max<int32_t>(0, width - cw));
  si.nMin = 0;
  si.nMax = std::max<int32_t>(0, width - 1);
  si.nPage = uint32_t(std::max<int32_t>(0, cw));
  si.nPos = s->ScrollX;
  SetScrollInfo(h, SB_HORZ, &si, true);
  const int32_t rows = int32_t(Rows(s).size());
  s->Top = std::clamp<int32_t>(s->Top, 0, MaxTop(h, s));
  si.nMax = std::max<int32_t>(0, rows - 1);
  si.nPage = uint32_t(std::max<int32_t>(0, VisibleCount(h, s)));
  si.nPos = s->Top;
  SetScrollInfo(h, SB_VERT, &si, true);
}

void Invalidate(HWND h, TTreeState* s) {
  if (s->Redraw) InvalidateRect(h, nullptr, true);
}

// Used after any change to the number, order or size of rows: the cache is dropped, the scroll
// bars are recomputed and the whole client is repainted.
void Changed(HWND h, TTreeState* s) {
  s->RowsDirty = true;
  UpdateScroll(h, s);
  Invalidate(h, s);
}

void SetTop(HWND h, TTreeState* s, int32_t top) {
  // Nothing is updated or repainted when the clamped value equals the current Top; SetScrollX does
  // the same for the horizontal offset.
  top = std::clamp<int32_t>(top, 0, MaxTop(h, s));
  if (top == s->Top) return;
  s->Top = top;
  UpdateScroll(h, s);
  Invalidate(h, s);
}

void SetScrollX(HWND h, TTreeState* s, int32_t x) {
  const int32_t limit = std::max<int32_t>(0, ContentWidth(h, s) - Client(h).Width());
  x = std::clamp<int32_t>(x, 0, limit);
  if (x == s->ScrollX) return;
  s->ScrollX = x;
  UpdateScroll(h, s);
  Invalidate(h, s);
}

// Outside the client only direction flags come back, with no item. Past the last row the result is
// TVHT_NOWHERE. Inside a row, x is classified against the Geometry zones. The button zone is the
// one indent left of the content, and only where buttons are drawn. Example: content at 57 with
// indent 19 puts the button zone at 38..56.
uint32_t HitTest(HWND h, TTreeState* s, TPoint p, TTvItem** item) {
  *item = nullptr;
  const TRect c = Client(h);
  uint32_t flags = 0;
  if (p.X < c.Left) flags |= TVHT_TOLEFT;
  if (p.X >= c.Right) flags |= TVHT_TORIGHT;
  if (p.Y < c.Top) flags |= TVHT_ABOVE;
  if (p.Y >= c.Bottom) flags |= TVHT_BELOW;
  if (flags != 0) return flags;
  // p.Y is inside the client here, so the division picks a row counted from Top.
  const int32_t row = s->Top + p.Y / RowHeight(h, s);
  const std::vector<TTvItem*>& rows = Rows(s);
  if (row < 0 || row >= int32_t(rows.size())) return TVHT_NOWHERE;
  TTvItem* it = rows[size_t(row)];
  *item = it;
  TRowGeometry g = Geometry(h, s, it, row);
  if (p.X < g.X) {
    const bool buttons = Has(h, TVS_HASBUTTONS) && (LevelOf(s, it) > 0 || Has(h, TVS_LINESATROOT));
    if (buttons && p.X >= g.X - s->Indent && HasButton(h, s, it)) return TVHT_ONITEMBUTTON;
    return TVHT_ONITEMINDENT;
  }
  if (p.X < g.X + g.StateW) return TVHT_ONITEMSTATEICON;
  if (p.X < g.X + g.StateW + g.ImageW) return TVHT_ONITEMICON;
  if (p.X < g.Label.Right) return TVHT_ONITEMLABEL;
  return TVHT_ONITEMRIGHT;
}

// ---- Painting -------------------------------------------------------------------------------

COLORREF BackColor(TTreeState* s) { return s->BkColor != CLR_NONE ? s->BkColor : GetSysColor(COLOR_WINDOW); }
COLORREF ForeColor(TTreeState* s) { return s->TextColor != CLR_NONE ? s->TextColor : GetSysColor(COLOR_WINDOWTEXT); }

// Pixels where x+y is even; using absolute coordinates keeps the dots of neighbouring rows in one
// checker pattern.
void DottedH(HDC dc, int32_t x0, int32_t x1, int32_t y, COLORREF c) {
  for (int32_t x = x0; x < x1; ++x)
    if (((x + y) & 1) == 0) SetPixel(dc, x, y, c);
}

void DottedV(HDC dc, int32_t x, int32_t y0, int32_t y1, COLORREF c) {
  for (int32_t y = y0; y < y1; ++y)
    if (((x + y) & 1) == 0) SetPixel(dc, x, y, c);
}

void FillSolid(HDC dc, const TRect& r, COLORREF color) {
  HBRUSH b = CreateSolidBrush(color);
  FillRect(dc, r, b);
  DeleteObject(b);
}

// First the item's own connector: a horizontal stroke from its column centre to the content and a
// vertical one from the row top (the middle for the first top-level item) down to the bottom when
// a sibling follows, else to the middle, forming an L. Then a full-height line is drawn in the
// column of each ancestor that has a following sibling.
void PaintLines(HWND h, TTreeState* s, HDC dc, TTvItem* it, const TRowGeometry& g) {
  const bool atRoot = Has(h, TVS_LINESATROOT);
  const COLORREF gray = GetSysColor(COLOR_GRAYTEXT);
  const int32_t mid = g.Row.Top + g.Row.Height() / 2;
  const int32_t level = LevelOf(s, it);
  if (level > 0 || atRoot) {
    const int32_t cx = g.X - s->Indent / 2;
    DottedH(dc, cx, g.X, mid, gray);
    const bool first = it->Prev == nullptr && it->Parent == &s->Root;
    DottedV(dc, cx, first ? mid : g.Row.Top, it->Next != nullptr ? g.Row.Bottom : mid + 1, gray);
  }
  // The lines of the ancestors that have siblings below.
  int32_t x = g.X - s->Indent;
  for (TTvItem* p = it->Parent; p != nullptr && p != &s->Root; p = p->Parent) {
    x -= s->Indent;
    if (LevelOf(s, p) == 0 && !atRoot) break;
    if (p->Next != nullptr) DottedV(dc, x + s->Indent / 2, g.Row.Top, g.Row.Bottom, gray);
  }
}

// A 9x9 box centred in the item's column: the horizontal stroke is always drawn and the vertical
// one only when collapsed, making a plus.
void PaintButton(HDC dc, const TRowGeometry& g, int32_t indent, bool expanded) {
  const int32_t cx = g.X - indent / 2;
  const int32_t cy = g.Row.Top + g.Row.Height() / 2;
  const TRect box{cx - 4, cy - 4, cx + 5, cy + 5};
  FillSolid(dc, box, GetSysColor(COLOR_WINDOW));
  StdFrameRect(dc, box, COLOR_GRAYTEXT);
  const COLORREF mark = GetSysColor(COLOR_WINDOWTEXT);
  for (int32_t x = cx - 2; x <= cx + 2; ++x) SetPixel(dc, x, cy, mark);
  if (!expanded)
    for (int32_t y = cy - 2; y <= cy + 2; ++y) SetPixel(dc, cx, y, mark);
}

// Geometry may run parent code first. The look is then chosen, and CDDS_ITEMPREPAINT goes out only
// when the prepaint answer (stages) asked for item notifications. CDRF_SKIPDEFAULT skips the
// default drawing, and CDRF_NOTIFYPOSTPAINT adds CDDS_ITEMPOSTPAINT. The function returns at once
// whenever a callback removed the item.
void PaintItem(HWND h, TTreeState* s, HDC dc, TTvItem* it, int32_t row, uint32_t stages) {
  TRowGeometry g = Geometry(h, s, it, row);
  if (!IsLive(s, it)) return;  // its text's answer deleted it
  const bool enabled = IsWindowEnabled(h);
  const bool drop = s->Drop == it || (it->State & TVIS_DROPHILITED) != 0;
  const bool selected = (it->State & TVIS_SELECTED) != 0;
  // Drop highlight shows as a focused selection.
  enum { kNone, kFocused, kInactive } look = kNone;
  if (drop || (selected && s->Focused))
    look = kFocused;
  else if (selected && Has(h, TVS_SHOWSELALWAYS))
    look = kInactive;
  NMTVCUSTOMDRAW cd;
  cd.nmcd.hdc = dc;
  cd.nmcd.rc = g.Row;
  // The item's handle, which is its address.
  cd.nmcd.dwItemSpec = uintptr_t(it);
  cd.nmcd.lItemlParam = it->Param;
  cd.nmcd.uItemState = (selected || drop ? CDIS_SELECTED : 0) | (s->Focused && s->Caret == it ? CDIS_FOCUS : 0) |
                       (s->Hot == it ? CDIS_HOT : 0) | (enabled ? 0 : CDIS_DISABLED);
  cd.iLevel = LevelOf(s, it);
  cd.clrText = look == kFocused ? GetSysColor(COLOR_HIGHLIGHTTEXT) : ForeColor(s);
  cd.clrTextBk = look == kFocused    ? GetSysColor(COLOR_HIGHLIGHT)
                 : look == kInactive ? GetSysColor(COLOR_BTNFACE)
                                     : BackColor(s);
  // Hot tracking recolours only rows that show no selection.
  if (look == kNone && s->Hot == it && Has(h, TVS_TRACKSELECT)) cd.clrText = GetSysColor(COLOR_HOTLIGHT);
  if (!enabled) cd.clrText = GetSysColor(COLOR_GRAYTEXT);
  uint32_t answer = 0;
  {
    auto dcState = SavedDCScope(dc);
    if (s->Font != nullptr) SelectObject(dc, s->Font);
    if ((stages & CDRF_NOTIFYITEMDRAW) != 0) {
      answer = ComCustomDraw(h, &cd.nmcd, CDDS_ITEMPREPAINT);
      if (!IsLive(s, it)) return;
    }
    if ((answer & CDRF_SKIPDEFAULT) == 0) {
      if (Has(h, TVS_HASLINES)) PaintLines(h, s, dc, it, g);
      if (Has(h, TVS_HASBUTTONS) && (cd.iLevel > 0 || Has(h, TVS_LINESATROOT)) && HasButton(h, s, it))
        PaintButton(dc, g, s->Indent, (it->State & TVIS_EXPANDED) != 0);
      HIMAGELIST states = StateImages(h, s);
      const uint32_t stateImage = STATEIMAGEMASKTOINDEX(it->State);
      // The state-image index is 1-based and 0 means none; index 1 draws image 0 of the list.
      if (states != nullptr && stateImage > 0) {
        const int32_t y = g.Row.Top + (g.Row.Height() - ListSize(states).cy) / 2;
        ImageList_Draw(states, int32_t(stateImage) - 1, dc, g.X, y, ILD_TRANSPARENT);
      }
      if (s->Normal != nullptr) {
        // The selected image is used while the item is selected.
        const TDisplay d = Display(h, s, it, selected ? TVIF_SELECTEDIMAGE : TVIF_IMAGE);
        if (!IsLive(s, it)) return;
        const int32_t image = selected ? d.SelImage : d.Image;
        if (image >= 0) {
          const int32_t y = g.Row.Top + (g.Row.Height() - ListSize(s->Normal).cy) / 2;
          // TVIS_OVERLAYMASK occupies the same bits as ILD_OVERLAYMASK, so the overlay index
          // passes straight through; TVIS_CUT adds a 50% blend.
          uint32_t style = ILD_TRANSPARENT | (it->State & TVIS_OVERLAYMASK);
          if ((it->State & TVIS_CUT) != 0) style |= ILD_BLEND50;
          ImageList_DrawEx(s->Normal, image, dc, g.X + g.StateW, y, 0, 0, CLR_NONE, CLR_DEFAULT, style);
        }
      }
      TRect back = g.Label;
      // With TVS_FULLROWSELECT the background runs from the label to the right edge of the row.
      if (Has(h, TVS_FULLROWSELECT)) back = TRect{g.Label.Left, g.Row.Top, g.Row.Right, g.Row.Bottom};
      // Paint already filled the client with the window background, so only a different colour is
      // filled here.
      if (cd.clrTextBk != BackColor(s)) FillSolid(dc, back, cd.clrTextBk);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, cd.clrText);
      TRect tr = g.Label;
      tr.Left += 2;
      DrawText(dc, g.Text.c_str(), int32_t(g.Text.size()), &tr, DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
      // The focus rectangle follows the painted background and is left out while the item's label
      // is being edited.
      if (s->Focused && s->Caret == it && s->EditItem != it) DrawFocusRect(dc, back);
    }
  }
  if ((answer & CDRF_NOTIFYPOSTPAINT) != 0 && IsLive(s, it)) {
    cd.nmcd.hdc = dc;
    ComCustomDraw(h, &cd.nmcd, CDDS_ITEMPOSTPAINT);
  }
}

// The whole client is filled first (WM_ERASEBKGND returns 1 for this reason). The CDDS_PREPAINT
// answer both gates the item notifications and asks for the final CDDS_POSTPAINT. Rows are painted
// from Top until a row's top reaches the bottom, so a partly visible last row is drawn.
void Paint(HWND h, TTreeState* s, HDC dc) {
  const TRect c = Client(h);
  FillSolid(dc, c, BackColor(s));
  NMTVCUSTOMDRAW cd;
  cd.nmcd.hdc = dc;
  cd.nmcd.rc = c;
  const uint32_t pre = ComCustomDraw(h, &cd.nmcd, CDDS_PREPAINT);
  if (s->Gone || (pre & CDRF_SKIPDEFAULT) != 0) return;
  const int32_t rh = RowHeight(h, s);
  // A copy: a custom-draw handler may change the tree.
  const std::vector<TTvItem*> rows = Rows(s);
  for (int32_t row = s->Top; row < int32_t(rows.size()); ++row) {
    if ((row - s->Top) * rh >= c.Bottom) break;
    if (s->Gone) return;
    // The copied rows may hold items that a handler deleted during this paint.
    if (!IsLive(s, rows[size_t(row)])) continue;
    PaintItem(h, s, dc, rows[size_t(row)], row, pre);
  }
  if (s->Gone) return;
  // With no item to carry it (an empty tree, nothing chosen yet) the focus
  // shows around the whole tree, or Tab would seem to lead nowhere.
  if (s->Focused && s->Caret == nullptr) DrawFocusRect(dc, c);
  if ((pre & CDRF_NOTIFYPOSTPAINT) != 0) {
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = c;
    ComCustomDraw(h, &cd.nmcd, CDDS_POSTPAINT);
  }
}

// ---- Selection, expansion, deletion -------------------------------------------------------------

bool Expand(HWND h, TTreeState* s, TTvItem* it, uint32_t code);

// Expands the item's collapsed ancestors (with notifications) and scrolls
// as little as needed; false when an ancestor would not expand.
bool EnsureVisible(HWND h, TTreeState* s, TTvItem* it) {
  // Ancestors are expanded from the topmost down. A refused expansion is passed over, and InView
  // then reports failure.
  std::vector<TTvItem*> chain;
  for (TTvItem* p = it->Parent; p != nullptr && p != &s->Root; p = p->Parent) chain.push_back(p);
  for (auto p = chain.rbegin(); p != chain.rend(); ++p) {
    if (((*p)->State & TVIS_EXPANDED) == 0) Expand(h, s, *p, TVE_EXPAND);
    if (!IsLive(s, it)) return false;
  }
  if (!InView(s, it)) return false;
  // Scrolls as little as needed. Example: Top 10, 6 visible and row 18 give SetTop(13), so row 18
  // becomes the last line.
  const int32_t row = RowOf(s, it);
  const int32_t visible = std::max<int32_t>(1, VisibleCount(h, s));
  if (row < s->Top)
    SetTop(h, s, row);
  else if (row >= s->Top + visible)
    SetTop(h, s, row - visible + 1);
  return true;
}

// The whole client width of the item's row is invalidated; nothing is done for hidden items or
// while redraw is off.
void InvalidateItem(HWND h, TTreeState* s, TTvItem* it) {
  if (it == nullptr || !s->Redraw) return;
  const int32_t row = RowOf(s, it);
  if (row < 0) return;
  const int32_t rh = RowHeight(h, s);
  TRect r{0, (row - s->Top) * rh, Client(h).Width(), (row - s->Top + 1) * rh};
  InvalidateRect(h, &r, true);
}

// Moves the caret with TVN_SELCHANGING (refusable unless Force) and
// TVN_SELCHANGED.
bool Select(HWND h, TTreeState* s, TTvItem* it, uint32_t action, bool force = false) {
  if (it == s->Caret) {
    if (it != nullptr) EnsureVisible(h, s, it);
    return true;
  }
  TTvItem* old = s->Caret;
  if (NotifyTree(h, s, TVN_SELCHANGING, action, old, it) != 0 && !force) return false;
  if (s->Gone || (it != nullptr && !IsLive(s, it))) return false;
  old = IsLive(s, s->Caret) ? s->Caret : nullptr;
  if (old != nullptr) {
    old->State &= ~TVIS_SELECTED;
    InvalidateItem(h, s, old);
  }
  s->Caret = it;
  if (it != nullptr) {
    it->State |= TVIS_SELECTED;
    EnsureVisible(h, s, it);
    if (s->Gone) return false;
    InvalidateItem(h, s, it);
  }
  NotifyTree(h, s, TVN_SELCHANGED, action, old, it);
  return true;
}

void DeleteItem(HWND h, TTreeState* s, TTvItem* it);

// The inner loop stops at a child that is already being deleted, as when a handler re-enters for
// an item whose own deletion is still on the stack; DeleteItem would return at once for it.
void DeleteChildren(HWND h, TTreeState* s, TTvItem* it) {
  // A handler may add children while its siblings go; a second pass takes those.
  for (int32_t pass = 0; pass < 2 && it->Child != nullptr; ++pass) {
    while (!s->Gone && it->Child != nullptr && !it->Child->Deleting) DeleteItem(h, s, it->Child);
    if (it->Child != nullptr && it->Child->Deleting) break;
  }
}

void EndEditOf(HWND h, TTreeState* s, TTvItem* it) {
  (void)h;
  // Cancels the editor (End(false)) when the edited item is it or lies below it.
  if (s->EditItem != nullptr && IsAncestor(it, s->EditItem) && s->Editor.Active()) s->Editor.End(false);
}

// Children first (depth first), each with TVN_DELETEITEM, then the item.
void DeleteItem(HWND h, TTreeState* s, TTvItem* it) {
  if (it->Deleting) return;
  EndEditOf(h, s, it);
  if (!IsLive(s, it)) return;
  if (s->Caret != nullptr && IsAncestor(it, s->Caret)) {
    TTvItem* next = it->Next != nullptr ? it->Next : it->Prev;
    if (next == nullptr && it->Parent != &s->Root) next = it->Parent;
    Select(h, s, next, TVC_UNKNOWN, true);
    if (!IsLive(s, it)) return;
    // A handler may have put the caret back into the subtree; it is then cleared without
    // notification.
    if (s->Caret != nullptr && IsAncestor(it, s->Caret)) s->Caret = nullptr;
  }
  it->Deleting = true;
  DeleteChildren(h, s, it);
  NotifyTree(h, s, TVN_DELETEITEM, 0, it, nullptr);
  // Whatever was added below it meanwhile goes silently.
  while (it->Child != nullptr) {
    TTvItem* c = it->Child;
    DeleteChildren(h, s, c);
    Unlink(c);
    s->Live.erase(c);
    --s->Count;
    if (Holding(s))
      s->Graveyard.push_back(c);
    else
      delete c;
  }
  // Every state pointer naming the item is cleared so none refers to it once it goes.
  for (TTvItem** ref : {&s->Caret, &s->Drop, &s->SavedDrop, &s->Hot, &s->Pressed, &s->EditItem})
    if (*ref == it) *ref = nullptr;
  Unlink(it);
  s->Live.erase(it);
  --s->Count;
  if (Holding(s))
    s->Graveyard.push_back(it);
  else
    delete it;
  // Only the cache is dropped; callers call Changed.
  s->RowsDirty = true;
}

// The caret leaves first (once, with notifications unless the window is
// going), so that no item about to go is selected on the way.
void DeleteAll(HWND h, TTreeState* s, bool notify) {
  if (s->Caret != nullptr) {
    if (notify) {
      Select(h, s, nullptr, TVC_UNKNOWN, true);
    } else {
      s->Caret->State &= ~TVIS_SELECTED;
      s->Caret = nullptr;
    }
  }
  while (!s->Gone && s->Root.Child != nullptr && !s->Root.Child->Deleting) {
    TTvItem* it = s->Root.Child;
    if (s->Caret != nullptr && IsAncestor(it, s->Caret)) {
      s->Caret->State &= ~TVIS_SELECTED;
      s->Caret = nullptr;
    }
    DeleteItem(h, s, it);
  }
}

// TVE_TOGGLE is resolved from the current state. Expanding fails for an item already being
// expanded or without a button, and TVN_ITEMEXPANDING may insert children or refuse with a nonzero
// answer. Collapsing an already collapsed item acts only with TVE_COLLAPSERESET, which drops the
// children, and returns false. A successful collapse moves a caret hidden inside it to the item.
bool Expand(HWND h, TTreeState* s, TTvItem* it, uint32_t code) {
  const bool expanded = (it->State & TVIS_EXPANDED) != 0;
  uint32_t op = code & TVE_ACTIONMASK;
  if (op == TVE_TOGGLE) op = expanded ? TVE_COLLAPSE : TVE_EXPAND;
  if (op == TVE_EXPAND) {
    if (expanded) return true;
    // A handler expanding the item again from its own notification gets nothing.
    if (it->Expanding || !HasButton(h, s, it)) return false;
    it->Expanding = true;
    const LRESULT refused = NotifyTree(h, s, TVN_ITEMEXPANDING, TVE_EXPAND, nullptr, it);
    if (!IsLive(s, it)) return false;
    it->Expanding = false;
    // A refusal gives false; a handler that expanded the item itself gives true with nothing more
    // done here.
    if (refused != 0 || (it->State & TVIS_EXPANDED) != 0) return refused == 0;
    if (it->Child == nullptr) {
      // Marked as having children but none came: the button goes.
      it->ChildrenGiven = true;
      it->Children = 0;
      InvalidateItem(h, s, it);
      return false;
    }
    it->State |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    Changed(h, s);
    NotifyTree(h, s, TVN_ITEMEXPANDED, TVE_EXPAND, nullptr, it);
    return true;
  }
  if (op != TVE_COLLAPSE) return false;
  const bool reset = (code & TVE_COLLAPSERESET) != 0;
  if (!expanded) {
    if (reset && it->Child != nullptr) {
      DeleteChildren(h, s, it);
      it->State &= ~TVIS_EXPANDEDONCE;
      Changed(h, s);
    }
    return false;
  }
  if (NotifyTree(h, s, TVN_ITEMEXPANDING, TVE_COLLAPSE | (code & TVE_COLLAPSERESET), nullptr, it) != 0 ||
      !IsLive(s, it))
    return false;
  it->State &= ~TVIS_EXPANDED;
  s->RowsDirty = true;
  // A caret under the collapsed item would have no row, so it is moved, unrefusably, to the item.
  if (s->Caret != nullptr && s->Caret != it && IsAncestor(it, s->Caret)) Select(h, s, it, TVC_UNKNOWN, true);
  if (!IsLive(s, it)) return false;
  if (reset) {
    DeleteChildren(h, s, it);
    it->State &= ~TVIS_EXPANDEDONCE;
  }
  Changed(h, s);
  NotifyTree(h, s, TVN_ITEMEXPANDED, TVE_COLLAPSE | (code & TVE_COLLAPSERESET), nullptr, it);
  return true;
}

// Depth first. The children are copied before recursing because expansion handlers may change the
// list; the walk stops below any item that did not expand.
void ExpandAll(HWND h, TTreeState* s, TTvItem* it) {
  Expand(h, s, it, TVE_EXPAND);
  if (!IsLive(s, it) || (it->State & TVIS_EXPANDED) == 0) return;
  std::vector<TTvItem*> children;
  for (TTvItem* c = it->Child; c != nullptr; c = c->Next) children.push_back(c);
  for (TTvItem* c : children)
    if (IsLive(s, c)) ExpandAll(h, s, c);
}

// ---- Items in and out ---------------------------------------------------------------------------

void ApplyItem(HWND h, TTreeState* s, TTvItem* it, const TVITEM& item) {
  if ((item.mask & TVIF_TEXT) != 0) {
    it->Width = -1;
    it->TextCallback = item.pszText == LPSTR_TEXTCALLBACK;
    it->Text = it->TextCallback || item.pszText == nullptr ? String() : String(item.pszText);
  }
  if ((item.mask & TVIF_IMAGE) != 0) it->Image = item.iImage;
  if ((item.mask & TVIF_SELECTEDIMAGE) != 0) it->SelImage = item.iSelectedImage;
  if ((item.mask & TVIF_PARAM) != 0) it->Param = item.lParam;
  if ((item.mask & TVIF_CHILDREN) != 0) {
    it->ChildrenGiven = true;
    it->Children = item.cChildren;
  }
  if ((item.mask & TVIF_STATE) != 0) {
    const uint32_t mask = item.stateMask;
    const uint32_t before = it->State;
    it->State = (it->State & ~mask) | (item.state & mask);
    if (((before ^ it->State) & TVIS_EXPANDED) != 0) s->RowsDirty = true;
  }
  (void)h;
}

// A null or TVI_ROOT parent means the top level, and a dead or deleting parent fails with null.
// New items never start selected or expanded, and with checkboxes they get state image 1 if they
// have none. Position: TVI_FIRST, TVI_SORT, a live sibling under the same parent, or else last.
TTvItem* Insert(HWND h, TTreeState* s, const TVINSERTSTRUCT& is) {
  TTvItem* parent = &s->Root;
  if (is.hParent != nullptr && is.hParent != TVI_ROOT) {
    parent = FromHandle(s, is.hParent);
    if (parent == nullptr || parent->Deleting) return nullptr;
  }
  auto* it = new TTvItem;
  it->Id = s->NextId++;
  TVITEM item = is.item;
  // TVIF_DI_SETITEM has meaning only in a TVN_GETDISPINFO answer.
  item.mask &= ~TVIF_DI_SETITEM;
  ApplyItem(h, s, it, item);
  it->State &= ~(TVIS_SELECTED | TVIS_EXPANDED | TVIS_EXPANDEDONCE);
  if (Has(h, TVS_CHECKBOXES) && STATEIMAGEMASKTOINDEX(it->State) == 0) it->State |= INDEXTOSTATEIMAGEMASK(1);
  TTvItem* after = LastChild(parent);
  if (is.hInsertAfter == TVI_FIRST) {
    after = nullptr;
  } else if (is.hInsertAfter == TVI_SORT) {
    // The new item is not yet in Live, so this callback's answer is used for the position but not
    // stored.
    const String text = Display(h, s, it, TVIF_TEXT).Text;
    after = nullptr;
    // The item goes after the last child whose text is not greater, so equal texts keep insertion
    // order. Example: apple, cherry plus banana gives apple, banana, cherry.
    for (TTvItem* c = parent->Child; c != nullptr; c = c->Next) {
      if (AnsiCompareText(Display(h, s, c, TVIF_TEXT).Text, text) > 0) break;
      after = c;
    }
  } else if (is.hInsertAfter != TVI_LAST && is.hInsertAfter != nullptr) {
    TTvItem* a = FromHandle(s, is.hInsertAfter);
    if (a != nullptr && a->Parent == parent) after = a;
  }
  LinkAfter(parent, after, it);
  s->Live.insert(it);
  ++s->Count;
  // The new item has a row only under an expanded chain; otherwise only a visible parent's row is
  // repainted.
  if (parent == &s->Root || ExpandedInView(s, parent)) {
    Changed(h, s);
  } else if (InView(s, parent)) {
    InvalidateItem(h, s, parent);  // its button may appear
  }
  return it;
}

// Only masked fields are written; text is copied into the caller's buffer up to cchTextMax.
// Callback texts are resolved through TVN_GETDISPINFO here, while images are returned as stored,
// I_IMAGECALLBACK included. cChildren is 1 for real children, else the given count.
void FillOut(HWND h, TTreeState* s, TTvItem* it, TVITEM& item) {
  if ((item.mask & TVIF_TEXT) != 0 && item.pszText != nullptr && item.pszText != LPSTR_TEXTCALLBACK) {
    if (it->TextCallback)
      ComCopyText(Display(h, s, it, TVIF_TEXT).Text, item.pszText, item.cchTextMax);
    else
      ComCopyText(it->Text, item.pszText, item.cchTextMax);
  }
  if ((item.mask & TVIF_IMAGE) != 0) item.iImage = it->Image;
  if ((item.mask & TVIF_SELECTEDIMAGE) != 0) item.iSelectedImage = it->SelImage;
  if ((item.mask & TVIF_PARAM) != 0) item.lParam = it->Param;
  if ((item.mask & TVIF_CHILDREN) != 0)
    item.cChildren = it->Child != nullptr ? 1 : it->ChildrenGiven ? it->Children : 0;
  if ((item.mask & TVIF_STATE) != 0) {
    uint32_t state = it->State;
    if (s->Drop == it) state |= TVIS_DROPHILITED;
    item.state = state & item.stateMask;
  }
}

// Stable sort of the children (and their children with Recurse).
template <class Less>
void SortChildren(TTvItem* parent, bool recurse, Less less) {
  std::vector<TTvItem*> children;
  for (TTvItem* c = parent->Child; c != nullptr; c = c->Next) children.push_back(c);
  std::stable_sort(children.begin(), children.end(), less);
  parent->Child = nullptr;
  TTvItem* prev = nullptr;
  for (TTvItem* c : children) {
    c->Prev = prev;
    c->Next = nullptr;
    if (prev != nullptr)
      prev->Next = c;
    else
      parent->Child = c;
    prev = c;
  }
  parent->Last = prev;
  if (recurse)
    for (TTvItem* c : children) SortChildren(c, true, less);
}

// ---- Label editing ------------------------------------------------------------------------------

void EndLabelEdit(HWND h, bool accepted, const String& text) {
  TTreeState* s = StateOf(h);
  if (s == nullptr) return;
  TTvItem* it = s->EditItem;
  s->EditItem = nullptr;
  if (!IsLive(s, it)) return;
  InvalidateItem(h, s, it);
  String buffer = text;
  NMTVDISPINFO di;
  di.item.mask = TVIF_TEXT | TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
  di.item.hItem = ToHandle(it);
  di.item.lParam = it->Param;
  di.item.state = it->State;
  di.item.pszText = accepted ? buffer.data() : nullptr;
  di.item.cchTextMax = int32_t(buffer.size() + 1);
  const LRESULT r = Notify(h, s, TVN_ENDLABELEDIT, &di.hdr);
  if (accepted && r != 0 && IsLive(s, it)) {
    it->Text = text;
    it->Width = -1;
    it->TextCallback = false;
    Changed(h, s);
  }
}

// An open editor is ended, accepting its text, and the item is scrolled into view, which may
// expand ancestors. A nonzero TVN_BEGINLABELEDIT answer cancels, and UpdateWindow paints pending
// changes before the editor is placed over the label.
HWND EditLabel(HWND h, TTreeState* s, TTvItem* it) {
  if (s->Editor.Active()) s->Editor.End(true);
  s->SlowClick.Disarm();
  if (!IsLive(s, it) || !EnsureVisible(h, s, it)) return nullptr;
  const String text = Display(h, s, it, TVIF_TEXT).Text;
  String buffer = text;
  NMTVDISPINFO di;
  di.item.mask = TVIF_TEXT | TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
  di.item.hItem = ToHandle(it);
  di.item.lParam = it->Param;
  di.item.state = it->State;
  di.item.pszText = buffer.data();
  di.item.cchTextMax = int32_t(buffer.size() + 1);
  if (Notify(h, s, TVN_BEGINLABELEDIT, &di.hdr) != 0 || !IsLive(s, it)) return nullptr;
  UpdateWindow(h);
  const int32_t row = RowOf(s, it);
  if (row < 0) return nullptr;
  TRowGeometry g = Geometry(h, s, it, row);
  TRect r = g.Label;
  // At least 16 pixels wider than the label and 64 wide where the client allows. Example: label
  // 20..50 in a 300-pixel client gives max(66, min(300, 84)) = 84.
  r.Right = std::max(r.Right + 16, std::min(Client(h).Right, r.Left + 64));
  s->EditItem = it;
  InvalidateItem(h, s, it);
  HWND edit =
      s->Editor.Start(h, r, text, s->Font, [h](bool accepted, const String& t) { EndLabelEdit(h, accepted, t); });
  if (edit == nullptr) s->EditItem = nullptr;
  return edit;
}

// ---- Input ----------------------------------------------------------------------------------------

LRESULT NotifyClick(HWND h, TTreeState* s, uint32_t code, TPoint p) {
  NMITEMACTIVATE nm;
  nm.iItem = -1;
  nm.ptAction = p;
  return Notify(h, s, code, &nm.hdr);
}

// Index 1 becomes 2 and any other index becomes 1, so 2 and 3 both give 1.
void ToggleCheck(HWND h, TTreeState* s, TTvItem* it) {
  const uint32_t v = STATEIMAGEMASKTOINDEX(it->State);
  const uint32_t next = v == 1 ? 2 : 1;
  it->State = (it->State & ~TVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(next);
  InvalidateItem(h, s, it);
}

void KeyMove(HWND h, TTreeState* s, int32_t row) {
  const std::vector<TTvItem*>& rows = Rows(s);
  if (rows.empty()) return;
  // Clamping lands PageDown past the end on the last row and PageUp before the start on the first.
  row = std::clamp<int32_t>(row, 0, int32_t(rows.size()) - 1);
  Select(h, s, rows[size_t(row)], TVC_BYKEYBOARD);
}

// A nonzero TVN_KEYDOWN answer only stops the WM_CHAR search; the key still acts. Ctrl+Up and
// Ctrl+Down scroll without moving the caret.
void KeyDown(HWND h, TTreeState* s, uint32_t vk) {
  NMTVKEYDOWN kd;
  kd.wVKey = uint16_t(vk);
  s->SkipChar = Notify(h, s, TVN_KEYDOWN, &kd.hdr) != 0;
  if (s->Gone) return;
  const int32_t rows = int32_t(Rows(s).size());
  const int32_t cur = s->Caret != nullptr ? RowOf(s, s->Caret) : -1;
  // Pages keep one row of overlap: 6 visible rows move 5.
  const int32_t page = std::max<int32_t>(1, VisibleCount(h, s) - 1);
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  TTvItem* caret = s->Caret;
  switch (vk) {
    case VK_UP:
      if (ctrl)
        SetTop(h, s, s->Top - 1);
      else
        KeyMove(h, s, cur < 0 ? 0 : cur - 1);
      break;
    case VK_DOWN:
      if (ctrl)
        SetTop(h, s, s->Top + 1);
      else
        KeyMove(h, s, cur < 0 ? 0 : cur + 1);
      break;
    case VK_HOME: KeyMove(h, s, 0); break;
    case VK_END: KeyMove(h, s, rows - 1); break;
    case VK_PRIOR: KeyMove(h, s, cur < 0 ? 0 : cur - page); break;
    case VK_NEXT: KeyMove(h, s, cur < 0 ? 0 : cur + page); break;
    case VK_LEFT:
      if (caret == nullptr) break;
      // Left collapses an expanded item with children, else moves to the parent; top-level items
      // have none to move to.
      if ((caret->State & TVIS_EXPANDED) != 0 && caret->Child != nullptr)
        Expand(h, s, caret, TVE_COLLAPSE);
      else if (caret->Parent != &s->Root)
        Select(h, s, caret->Parent, TVC_BYKEYBOARD);
      break;
    case VK_RIGHT:
      if (caret == nullptr) break;
      // Right expands a collapsed item that has a button, or steps into the first child of an
      // expanded one.
      if ((caret->State & TVIS_EXPANDED) == 0) {
        if (HasButton(h, s, caret)) Expand(h, s, caret, TVE_EXPAND);
      } else if (caret->Child != nullptr) {
        Select(h, s, caret->Child, TVC_BYKEYBOARD);
      }
      break;
    case VK_BACK:
      if (caret != nullptr && caret->Parent != &s->Root) Select(h, s, caret->Parent, TVC_BYKEYBOARD);
      break;
    // The keypad's + - * act here; their characters do not search.
    case VK_ADD:
      s->SkipChar = true;
      if (caret != nullptr) Expand(h, s, caret, TVE_EXPAND);
      break;
    case VK_SUBTRACT:
      s->SkipChar = true;
      if (caret != nullptr) Expand(h, s, caret, TVE_COLLAPSE);
      break;
    case VK_MULTIPLY:
      s->SkipChar = true;
      if (caret != nullptr) ExpandAll(h, s, caret);
      break;
    case VK_RETURN: ComNotifyCode(h, NM_RETURN); break;
    case VK_SPACE:
      if (caret != nullptr && Has(h, TVS_CHECKBOXES)) {
        ToggleCheck(h, s, caret);
        s->SkipChar = true;
      }
      break;
    case VK_F2:
      if (caret != nullptr && Has(h, TVS_EDITLABELS)) EditLabel(h, s, caret);
      break;
    default: break;
  }
}

// A typed character as UTF-8 (through the rtl's UTF-16 conversion).
String Utf8Of(char32_t c) {
  std::u16string w;
  if (c >= 0x10000) {
    const char32_t v = c - 0x10000;
    w += char16_t(0xD800 + (v >> 10));
    w += char16_t(0xDC00 + (v & 0x3FF));
  } else {
    w += char16_t(c);
  }
  return UTF16ToUTF8(w);
}

// Typed characters within the search window make one prefix; the search
// starts after the caret for a new prefix, at it for a longer one.
void SearchChar(HWND h, TTreeState* s, char32_t c) {
  const uint64_t now = GetTickCount64();
  // Too long a pause starts a new prefix.
  if (now - s->SearchTime > TreeSearchWindowMs) s->Search.clear();
  s->SearchTime = now;
  s->Search += Utf8Of(c);
  // A copy: Display may run parent code that changes the tree.
  const std::vector<TTvItem*> rows = Rows(s);
  if (rows.empty()) return;
  const String key = AnsiLowerCase(s->Search);
  const int32_t n = int32_t(rows.size());
  int32_t start = s->Caret != nullptr ? RowOf(s, s->Caret) : 0;
  if (start < 0) start = 0;
  // The prefix is fresh when it holds only this character.
  const bool fresh = s->Search.size() == Utf8Of(c).size();
  if (fresh) start = (start + 1) % n;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t i = (start + k) % n;
    const String text = AnsiLowerCase(Display(h, s, rows[size_t(i)], TVIF_TEXT).Text);
    if (text.compare(0, key.size(), key) == 0) {
      // The match's callback may have deleted it.
      if (IsLive(s, rows[size_t(i)])) Select(h, s, rows[size_t(i)], TVC_BYKEYBOARD);
      return;
    }
  }
}

// Focus comes first, and its handlers may destroy the window. The capture is taken for any press
// so the release comes here. The button toggles expansion, and the state icon with checkboxes
// toggles the check. Other item zones select, with TVS_FULLROWSELECT adding the indent and the
// right side. Drag detection is armed with the item's Id.
void PressLeft(HWND h, TTreeState* s, TPoint p) {
  const bool wasFocused = s->Focused;
  if (GetFocus() != h) SetFocus(h);
  if (s->Gone) return;  // a focus handler freed the tree
  s->SlowClick.Disarm();
  s->SlowEditOnRelease = false;
  TTvItem* it = nullptr;
  const uint32_t hit = HitTest(h, s, p, &it);
  SetCapture(h);
  s->Captured = true;
  s->PressedRight = false;
  s->Pressed = nullptr;
  s->Drag.Reset();
  if (it == nullptr) return;
  if (hit == TVHT_ONITEMBUTTON) {
    Expand(h, s, it, TVE_TOGGLE);
    return;
  }
  if (hit == TVHT_ONITEMSTATEICON && Has(h, TVS_CHECKBOXES)) {
    ToggleCheck(h, s, it);
    return;
  }
  const bool onItem = (hit & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)) != 0 ||
                      (Has(h, TVS_FULLROWSELECT) && (hit & (TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT)) != 0);
  if (!onItem) return;
  // wasFocused was read before SetFocus, so the click that focuses the tree never starts an edit.
  const bool wasCaret = s->Caret == it && wasFocused;
  Select(h, s, it, TVC_BYMOUSE);
  if (!IsLive(s, it)) return;
  s->Pressed = it;
  if (!Has(h, TVS_DISABLEDRAGDROP)) s->Drag.Press(p, false, it->Id);
  s->SlowEditOnRelease = wasCaret && hit == TVHT_ONITEMLABEL && Has(h, TVS_EDITLABELS);
}

// NM_DBLCLK goes first, and a nonzero answer stops the default toggle. A double click on empty
// space only notifies, since IsLive fails for a null item.
void DoubleLeft(HWND h, TTreeState* s, TPoint p) {
  s->SlowClick.Disarm();
  s->SlowEditOnRelease = false;
  TTvItem* it = nullptr;
  const uint32_t hit = HitTest(h, s, p, &it);
  NMITEMACTIVATE nm;
  nm.iItem = -1;
  nm.ptAction = p;
  if (Notify(h, s, NM_DBLCLK, &nm.hdr) != 0 || !IsLive(s, it)) return;
  if ((hit & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON | TVHT_ONITEMBUTTON)) != 0 ||
      (Has(h, TVS_FULLROWSELECT) && (hit & (TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT)) != 0))
    Expand(h, s, it, TVE_TOGGLE);
}

// Restores the drop target saved at the right press unless it was deleted meanwhile, and repaints
// both rows.
void EndRightHighlight(HWND h, TTreeState* s) {
  if (!s->RightHighlight) return;
  s->RightHighlight = false;
  InvalidateItem(h, s, s->Drop);
  s->Drop = IsLive(s, s->SavedDrop) ? s->SavedDrop : nullptr;
  s->SavedDrop = nullptr;
  InvalidateItem(h, s, s->Drop);
}

// Only icon, label and state-icon presses highlight. The previous drop target is saved, and the
// pressed item shows as drop target until release, loss of capture or a drag start. The caret does
// not move.
void PressRight(HWND h, TTreeState* s, TPoint p) {
  if (GetFocus() != h) SetFocus(h);
  if (s->Gone) return;  // a focus handler freed the tree
  s->SlowClick.Disarm();
  TTvItem* it = nullptr;
  const uint32_t hit = HitTest(h, s, p, &it);
  SetCapture(h);
  s->Captured = true;
  s->PressedRight = true;
  s->Pressed = nullptr;
  s->Drag.Reset();
  if (it == nullptr || (hit & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)) == 0) return;
  s->Pressed = it;
  EndRightHighlight(h, s);
  s->RightHighlight = true;
  s->SavedDrop = s->Drop;
  InvalidateItem(h, s, s->Drop);
  s->Drop = it;
  InvalidateItem(h, s, it);
  if (!Has(h, TVS_DISABLEDRAGDROP)) s->Drag.Press(p, true, it->Id);
}

void MouseMove(HWND h, TTreeState* s, TPoint p) {
  // TME_LEAVE is requested so WM_MOUSELEAVE clears the hot item.
  if (Has(h, TVS_TRACKSELECT)) {
    TTvItem* it = nullptr;
    const uint32_t hit = HitTest(h, s, p, &it);
    if ((hit & (TVHT_ONITEMICON | TVHT_ONITEMLABEL)) == 0) it = nullptr;
    if (it != s->Hot) {
      InvalidateItem(h, s, s->Hot);
      s->Hot = it;
      InvalidateItem(h, s, it);
      if (it != nullptr) {
        TRACKMOUSEEVENT tme;
        tme.dwFlags = TME_LEAVE;
        tme.hwndTrack = h;
        TrackMouseEvent(&tme);
      }
    }
  }
  // Drag.Move decides when the drag begins. The notification carries the press point from
  // Drag.Start(), not the current one.
  if (!s->Captured || !s->Drag.Armed() || s->Drag.Started()) return;
  if (!s->Drag.Move(p)) return;
  TTvItem* it = s->Pressed;
  const bool right = s->Drag.Right();
  const TPoint start = s->Drag.Start();
  s->SlowEditOnRelease = false;
  if (right) EndRightHighlight(h, s);
  if (!IsLive(s, it)) return;
  NotifyTree(h, s, right ? TVN_BEGINRDRAG : TVN_BEGINDRAG, 0, nullptr, it, start);
}

// Answers whether the click was reported and not handled by the parent
// (a right click then shows the context menu).
bool Release(HWND h, TTreeState* s, TPoint p, bool right) {
  const bool dragged = s->Drag.Started();
  const bool captured = s->Captured;
  TTvItem* pressed = s->Pressed;
  const bool slow = s->SlowEditOnRelease;
  s->SlowEditOnRelease = false;
  s->Drag.Reset();
  s->Pressed = nullptr;
  if (captured && GetCapture() == h) ReleaseCapture();
  s->Captured = false;
  if (right) EndRightHighlight(h, s);
  if (!captured || dragged) return false;
  if (slow && IsLive(s, pressed) && s->Caret == pressed) s->SlowClick.Arm(h, pressed->Id);
  return NotifyClick(h, s, right ? NM_RCLICK : NM_CLICK, p) == 0;
}

// The items left when the window goes (a handler may have kept some past
// WM_DESTROY) go without notice, with the state. Code that ran on after the
// window went may have linked deleted items again: each goes once.
void FreeState(TTreeState* s) {
  std::unordered_set<TTvItem*> items(s->Graveyard.begin(), s->Graveyard.end());
  std::vector<TTvItem*> stack;
  for (TTvItem* c = s->Root.Child; c != nullptr; c = c->Next) stack.push_back(c);
  while (!stack.empty()) {
    TTvItem* it = stack.back();
    stack.pop_back();
    for (TTvItem* c = it->Child; c != nullptr; c = c->Next) stack.push_back(c);
    items.insert(it);
  }
  for (TTvItem* it : items) delete it;
  delete s;
}

// Handles the window messages and the TVM_ requests for one tree; callers have raised ProcDepth.
LRESULT TreeViewProc(HWND h, TTreeState* s, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: UpdateScroll(h, s); return 0;
    case WM_DESTROY:
      s->Editor.Abandon();
      s->EditItem = nullptr;
      s->SlowClick.Disarm();
      // Every item goes, each still with TVN_DELETEITEM, while the caret is dropped silently.
      DeleteAll(h, s, false);
      return DefWindowProc(h, msg, wParam, lParam);
    // Once the state is detached, later messages go to DefWindowProc. Gone makes IsLive false
    // everywhere, and TreeViewWndProc frees the state when ProcDepth reaches 0.
    case WM_NCDESTROY:
      SetWindowLong(h, 0, 0);
      s->Gone = true;  // freed once the outermost message returns
      return DefWindowProc(h, msg, wParam, lParam);
    // Arrow keys and characters stay with the tree inside dialogs.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
      s->Font = reinterpret_cast<HFONT>(wParam);
      s->FontHeight = 0;
      // Every measured width belongs to the old font.
      for (TTvItem* it : s->Live) it->Width = -1;
      Changed(h, s);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->Font);
    case WM_SIZE:
    case WM_STYLECHANGED:
      // A newly added TVS_CHECKBOXES gives state image 1 to items without one, as Insert does.
      if (msg == WM_STYLECHANGED && wParam == WPARAM(GWL_STYLE) && lParam != 0) {
        const auto* ss = reinterpret_cast<const STYLESTRUCT*>(lParam);
        if (((ss->styleNew & ~ss->styleOld) & TVS_CHECKBOXES) != 0)
          for (TTvItem* it : s->Live)
            if (STATEIMAGEMASKTOINDEX(it->State) == 0) it->State |= INDEXTOSTATEIMAGEMASK(1);
      }
      Changed(h, s);
      return 0;
    case WM_SETREDRAW:
      s->Redraw = wParam != 0;
      if (s->Redraw) Changed(h, s);
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return StdPaintMessage(h, wParam, [&](HDC dc) { Paint(h, s, dc); });
    case WM_ENABLE: Invalidate(h, s); return 0;
    case WM_SETFOCUS:
      s->Focused = true;
      Invalidate(h, s);
      ComNotifyCode(h, NM_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->Focused = false;
      Invalidate(h, s);
      ComNotifyCode(h, NM_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN: PressLeft(h, s, LParamToPoint(lParam)); return 0;
    case WM_LBUTTONDBLCLK: DoubleLeft(h, s, LParamToPoint(lParam)); return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: PressRight(h, s, LParamToPoint(lParam)); return 0;
    case WM_MOUSEMOVE: MouseMove(h, s, LParamToPoint(lParam)); return 0;
    case WM_MOUSELEAVE:
      InvalidateItem(h, s, s->Hot);
      s->Hot = nullptr;
      return 0;
    case WM_LBUTTONUP: Release(h, s, LParamToPoint(lParam), false); return 0;
    case WM_RBUTTONUP: {
      const bool wasPressed = s->PressedRight;
      // The answer to NM_RCLICK was 0: the context menu follows.
      if (Release(h, s, LParamToPoint(lParam), true) && wasPressed) return DefWindowProc(h, msg, wParam, lParam);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // The tree's own SetCapture is not a loss; capture taken by another window cancels the
      // press, drag and right highlight.
      if (reinterpret_cast<HWND>(lParam) != h) {
        s->Captured = false;
        s->Drag.Reset();
        EndRightHighlight(h, s);
      }
      return 0;
    case WM_TIMER: {
      // Fire returns the item Id of the slow-click timer, or a negative value for other timers.
      // The edit opens only if that item is still the caret of a focused tree.
      const int32_t id = s->SlowClick.Fire(wParam);
      if (id < 0) return DefWindowProc(h, msg, wParam, lParam);
      if (s->Caret != nullptr && s->Caret->Id == id && s->Focused) EditLabel(h, s, s->Caret);
      return 0;
    }
    // Example: a delta of 120 with 3 wheel lines moves Top up by 3; SetTop clamps.
    case WM_MOUSEWHEEL: SetTop(h, s, s->Top - GET_WHEEL_DELTA_WPARAM(wParam) * ComWheelLines() / WHEEL_DELTA); return 0;
    case WM_VSCROLL: {
      const int32_t page = std::max<int32_t>(1, VisibleCount(h, s));
      int32_t top = s->Top;
      switch (LOWORD(wParam)) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= page; break;
        case SB_PAGEDOWN: top += page; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: {
          SCROLLINFO si;
          si.fMask = SIF_TRACKPOS;
          // SB_THUMBTRACK takes the 32-bit track position; SB_THUMBPOSITION takes the 16-bit
          // HIWORD.
          top = GetScrollInfo(h, SB_VERT, &si) && LOWORD(wParam) == SB_THUMBTRACK ? si.nTrackPos
                                                                                  : int32_t(HIWORD(wParam));
          break;
        }
        case SB_TOP: top = 0; break;
        // The row count overshoots, and SetTop clamps it to MaxTop.
        case SB_BOTTOM: top = int32_t(Rows(s).size()); break;
        default: return 0;
      }
      SetTop(h, s, top);
      return 0;
    }
    case WM_HSCROLL: {
      const int32_t cw = Client(h).Width();
      int32_t x = s->ScrollX;
      switch (LOWORD(wParam)) {
        case SB_LINELEFT: x -= 8; break;
        case SB_LINERIGHT: x += 8; break;
        case SB_PAGELEFT: x -= cw; break;
        case SB_PAGERIGHT: x += cw; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: x = int32_t(HIWORD(wParam)); break;
        case SB_LEFT: x = 0; break;
        // ContentWidth overshoots, and SetScrollX clamps it to the last page.
        case SB_RIGHT: x = ContentWidth(h, s); break;
        default: return 0;
      }
      SetScrollX(h, s, x);
      return 0;
    }
    case WM_KEYDOWN: KeyDown(h, s, uint32_t(wParam)); return 0;
    case WM_CHAR: {
      const bool skip = s->SkipChar;
      s->SkipChar = false;
      // Characters below space (backspace, tab, return) never search.
      if (skip || wParam < 0x20) return 0;
      SearchChar(h, s, char32_t(wParam));
      return 0;
    }

    // ---- Tree messages ----
    case TVM_INSERTITEM: {
      const auto* is = reinterpret_cast<const TVINSERTSTRUCT*>(lParam);
      if (is == nullptr) return 0;
      // A failed insert returns a null handle.
      return reinterpret_cast<LRESULT>(ToHandle(Insert(h, s, *is)));
    }
    case TVM_DELETEITEM: {
      HTREEITEM hItem = reinterpret_cast<HTREEITEM>(lParam);
      // TVI_ROOT or null deletes everything with notifications and returns to the top.
      if (hItem == TVI_ROOT || hItem == nullptr) {
        DeleteAll(h, s, true);
        s->Top = 0;
        Changed(h, s);
        return 1;
      }
      TTvItem* it = FromHandle(s, hItem);
      if (it == nullptr) return 0;
      if (it->Deleting) return 1;
      TTvItem* parent = it->Parent;
      DeleteItem(h, s, it);
      // A parent left without children loses its expanded flag, so a later expansion sends
      // TVN_ITEMEXPANDING again.
      if (parent != &s->Root && IsLive(s, parent) && parent->Child == nullptr) parent->State &= ~TVIS_EXPANDED;
      Changed(h, s);
      return 1;
    }
    case TVM_EXPAND: {
      TTvItem* it = FromHandle(s, reinterpret_cast<HTREEITEM>(lParam));
      return it != nullptr && Expand(h, s, it, uint32_t(wParam)) ? 1 : 0;
    }
    case TVM_GETITEMRECT: {
      auto* r = reinterpret_cast<TRect*>(lParam);
      if (r == nullptr) return 0;
      // The caller passes the item handle in the first bytes of the rectangle. A nonzero wParam
      // asks for the label rectangle, zero for the whole row.
      TTvItem* it = FromHandle(s, *reinterpret_cast<HTREEITEM*>(r));
      if (it == nullptr || !InView(s, it)) return 0;
      const int32_t row = RowOf(s, it);
      TRowGeometry g = Geometry(h, s, it, row);
      *r = wParam != 0 ? g.Label : g.Row;
      return 1;
    }
    case TVM_GETCOUNT: return s->Count;
    case TVM_GETINDENT: return s->Indent;
    case TVM_SETINDENT:
      s->Indent = std::max<int32_t>(1, int32_t(wParam));
      Changed(h, s);
      return 1;
    case TVM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(wParam == TVSIL_STATE    ? s->StateList
                                       : wParam == TVSIL_NORMAL ? s->Normal
                                                                : nullptr);
    case TVM_SETIMAGELIST: {
      HIMAGELIST* slot = wParam == TVSIL_STATE ? &s->StateList : wParam == TVSIL_NORMAL ? &s->Normal : nullptr;
      if (slot == nullptr) return 0;
      HIMAGELIST old = *slot;
      *slot = reinterpret_cast<HIMAGELIST>(lParam);
      Changed(h, s);
      // The previous list is handed back and not destroyed here.
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETNEXTITEM: {
      // An invalid handle makes the relative codes return null.
      TTvItem* it = FromHandle(s, reinterpret_cast<HTREEITEM>(lParam));
      TTvItem* r = nullptr;
      switch (wParam) {
        case TVGN_ROOT: r = s->Root.Child; break;
        case TVGN_NEXT: r = it != nullptr ? it->Next : nullptr; break;
        case TVGN_PREVIOUS: r = it != nullptr ? it->Prev : nullptr; break;
        case TVGN_PARENT: r = it != nullptr && it->Parent != &s->Root ? it->Parent : nullptr; break;
        case TVGN_CHILD:
          if (lParam == 0 || reinterpret_cast<HTREEITEM>(lParam) == TVI_ROOT)
            r = s->Root.Child;
          else
            r = it != nullptr ? it->Child : nullptr;
          break;
        case TVGN_FIRSTVISIBLE: {
          const std::vector<TTvItem*>& rows = Rows(s);
          r = s->Top < int32_t(rows.size()) ? rows[size_t(s->Top)] : nullptr;
          break;
        }
        case TVGN_NEXTVISIBLE:
        case TVGN_PREVIOUSVISIBLE: {
          if (it == nullptr || !InView(s, it)) break;
          const std::vector<TTvItem*>& rows = Rows(s);
          const int32_t row = RowOf(s, it) + (wParam == TVGN_NEXTVISIBLE ? 1 : -1);
          r = row >= 0 && row < int32_t(rows.size()) ? rows[size_t(row)] : nullptr;
          break;
        }
        case TVGN_LASTVISIBLE: {
          const std::vector<TTvItem*>& rows = Rows(s);
          r = rows.empty() ? nullptr : rows.back();
          break;
        }
        // During a right press the reported drop target is the saved one, not the pressed item.
        case TVGN_DROPHILITE: r = s->RightHighlight ? s->SavedDrop : s->Drop; break;
        case TVGN_CARET: r = s->Caret; break;
        default: break;
      }
      return reinterpret_cast<LRESULT>(ToHandle(r));
    }
    case TVM_SELECTITEM: {
      HTREEITEM hItem = reinterpret_cast<HTREEITEM>(lParam);
      TTvItem* it = FromHandle(s, hItem);
      if (hItem != nullptr && it == nullptr) return 0;
      // Only the low byte selects the action.
      switch (wParam & 0xFF) {
        case TVGN_CARET: return Select(h, s, it, TVC_UNKNOWN) ? 1 : 0;
        case TVGN_DROPHILITE:
          if (s->RightHighlight) {
            s->SavedDrop = it;
            return 1;
          }
          InvalidateItem(h, s, s->Drop);
          s->Drop = it;
          InvalidateItem(h, s, it);
          return 1;
        case TVGN_FIRSTVISIBLE:
          if (it == nullptr || !EnsureVisible(h, s, it)) return 0;
          // SetTop clamps to MaxTop, so near the end the item may not reach the top line.
          SetTop(h, s, RowOf(s, it));
          return 1;
        default: return 0;
      }
    }
    case TVM_GETEDITCONTROL: return reinterpret_cast<LRESULT>(s->Editor.Edit());
    case TVM_GETVISIBLECOUNT: return VisibleCount(h, s);
    case TVM_HITTEST: {
      auto* ht = reinterpret_cast<TVHITTESTINFO*>(lParam);
      if (ht == nullptr) return 0;
      TTvItem* it = nullptr;
      ht->flags = HitTest(h, s, ht->pt, &it);
      ht->hItem = ToHandle(it);
      return reinterpret_cast<LRESULT>(ht->hItem);
    }
    // The bitmap spans from the normal image to the label's right edge and holds the unselected
    // image and text in default colours. The new image list is returned, not kept.
    case TVM_CREATEDRAGIMAGE: {
      TTvItem* it = FromHandle(s, reinterpret_cast<HTREEITEM>(lParam));
      if (it == nullptr || !InView(s, it)) return 0;
      TRowGeometry g = Geometry(h, s, it, RowOf(s, it));
      const int32_t left = g.X + g.StateW;
      const int32_t w = std::max<int32_t>(1, g.Label.Right - left), ht = g.Row.Height();
      HDC screen = GetDC(h);
      HDC mem = CreateCompatibleDC(screen);
      HBITMAP bmp = CreateCompatibleBitmap(screen, w, ht);
      HGDIOBJ oldBmp = SelectObject(mem, bmp);
      FillSolid(mem, TRect{0, 0, w, ht}, BackColor(s));
      if (s->Normal != nullptr) {
        const TDisplay d = Display(h, s, it, TVIF_IMAGE);
        if (d.Image >= 0)
          ImageList_Draw(s->Normal, d.Image, mem, 0, (ht - ListSize(s->Normal).cy) / 2, ILD_TRANSPARENT);
      }
      if (s->Font != nullptr) SelectObject(mem, s->Font);
      SetBkMode(mem, TRANSPARENT);
      SetTextColor(mem, ForeColor(s));
      TRect tr{g.ImageW + 2, 0, w, ht};
      const String text = Display(h, s, it, TVIF_TEXT).Text;
      DrawText(mem, text.c_str(), int32_t(text.size()), &tr, DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
      SelectObject(mem, oldBmp);
      HIMAGELIST list = ImageList_Create(w, ht, ILC_COLOR32, 1, 0);
      if (list != nullptr) ImageList_Add(list, bmp, nullptr);
      DeleteObject(bmp);
      DeleteDC(mem);
      ReleaseDC(h, screen);
      return reinterpret_cast<LRESULT>(list);
    }
    // wParam nonzero sorts every level below the parent. TVM_SORTCHILDREN compares displayed
    // texts, while TVM_SORTCHILDRENCB passes each item's lParam and the caller's lParam to the
    // callback.
    case TVM_SORTCHILDREN:
    case TVM_SORTCHILDRENCB: {
      TTvItem* parent = &s->Root;
      HTREEITEM hParent = msg == TVM_SORTCHILDREN ? reinterpret_cast<HTREEITEM>(lParam)
                          : lParam != 0           ? reinterpret_cast<const TVSORTCB*>(lParam)->hParent
                                                  : nullptr;
      if (msg == TVM_SORTCHILDRENCB &&
          (lParam == 0 || reinterpret_cast<const TVSORTCB*>(lParam)->lpfnCompare == nullptr))
        return 0;
      if (hParent != nullptr && hParent != TVI_ROOT) {
        parent = FromHandle(s, hParent);
        if (parent == nullptr) return 0;
      }
      if (msg == TVM_SORTCHILDREN) {
        // Texts asked once per item.
        std::unordered_map<TTvItem*, String> keys;
        std::vector<TTvItem*> stack{parent};
        while (!stack.empty()) {
          TTvItem* p = stack.back();
          stack.pop_back();
          for (TTvItem* c = p->Child; c != nullptr; c = c->Next) {
            keys[c] = Display(h, s, c, TVIF_TEXT).Text;
            if (wParam != 0) stack.push_back(c);
          }
        }
        // An answer may have deleted items: sort only what is still there.
        if (!IsLive(s, parent) && parent != &s->Root) return 0;
        SortChildren(parent, wParam != 0,
                     [&](TTvItem* a, TTvItem* b) { return AnsiCompareText(keys[a], keys[b]) < 0; });
      } else {
        const TVSORTCB cb = *reinterpret_cast<const TVSORTCB*>(lParam);
        SortChildren(parent, wParam != 0, [&](TTvItem* a, TTvItem* b) {
          // Once a comparison freed the window everything compares equal.
          return !s->Gone && cb.lpfnCompare(a->Param, b->Param, cb.lParam) < 0;
        });
      }
      Changed(h, s);
      return 1;
    }
    case TVM_ENSUREVISIBLE: {
      TTvItem* it = FromHandle(s, reinterpret_cast<HTREEITEM>(lParam));
      return it != nullptr && EnsureVisible(h, s, it) ? 1 : 0;
    }
    case TVM_ENDEDITLABELNOW:
      // wParam nonzero cancels the edit; zero accepts it.
      if (s->Editor.Active()) s->Editor.End(wParam == 0);
      return 1;
    case TVM_SETITEMHEIGHT: {
      // The previous effective height is returned; zero or a negative value restores the automatic
      // height.
      const int32_t old = RowHeight(h, s);
      const int32_t v = int32_t(intptr_t(wParam));
      s->ItemHeight = v <= 0 ? 0 : v;
      Changed(h, s);
      return old;
    }
    case TVM_GETITEMHEIGHT: return RowHeight(h, s);
    case TVM_GETITEMSTATE: {
      TTvItem* it = FromHandle(s, reinterpret_cast<HTREEITEM>(wParam));
      if (it == nullptr) return 0;
      uint32_t state = it->State;
      if (s->Drop == it) state |= TVIS_DROPHILITED;
      // lParam acts as the mask of state bits to report.
      return LRESULT(state & uint32_t(lParam));
    }
    case TVM_SETBKCOLOR: {
      const COLORREF old = s->BkColor;
      // CLR_NONE returns to the system colour.
      s->BkColor = COLORREF(lParam);
      Invalidate(h, s);
      return LRESULT(old);
    }
    case TVM_SETTEXTCOLOR: {
      const COLORREF old = s->TextColor;
      s->TextColor = COLORREF(lParam);
      Invalidate(h, s);
      return LRESULT(old);
    }
    case TVM_GETITEM: {
      auto* item = reinterpret_cast<TVITEM*>(lParam);
      TTvItem* it = item != nullptr ? FromHandle(s, item->hItem) : nullptr;
      if (it == nullptr) return 0;
      FillOut(h, s, it, *item);
      return 1;
    }
    case TVM_SETITEM: {
      const auto* item = reinterpret_cast<const TVITEM*>(lParam);
      TTvItem* it = item != nullptr ? FromHandle(s, item->hItem) : nullptr;
      if (it == nullptr) return 0;
      // Text, size, children or expansion may have changed, so everything is recomputed.
      ApplyItem(h, s, it, *item);
      Changed(h, s);
      return 1;
    }
    case TVM_EDITLABEL: {
      TTvItem* it = FromHandle(s, reinterpret_cast<HTREEITEM>(lParam));
      return reinterpret_cast<LRESULT>(it != nullptr ? EditLabel(h, s, it) : nullptr);
    }
    default: return DefWindowProc(h, msg, wParam, lParam);
  }
}

// The state is created on WM_NCCREATE with Root marked expanded. ProcDepth counts nested messages,
// since handlers may send messages back. When the outermost returns, the state is freed if the
// window is gone; otherwise buried items are freed once no notification is out.
LRESULT TreeViewWndProc(HWND h, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  TTreeState* s = StateOf(h);
  if (s == nullptr && msg == WM_NCCREATE) {
    s = new TTreeState;
    s->Root.State = TVIS_EXPANDED;
    SetWindowLong(h, 0, reinterpret_cast<intptr_t>(s));
    return DefWindowProc(h, msg, wParam, lParam);
  }
  if (s == nullptr) return DefWindowProc(h, msg, wParam, lParam);
  ++s->ProcDepth;
  auto release = ScopeExit([s] {
    if (--s->ProcDepth > 0) return;
    if (s->Gone)
      FreeState(s);
    else if (s->NotifyDepth == 0)
      FlushGraveyard(s);
  });
  return TreeViewProc(h, s, msg, wParam, lParam);
}

}  // namespace

// Makes the window procedure serve every window created with the class name "SysTreeView32".
void RegisterTreeViewClass() { ComRegisterClass("SysTreeView32", TreeViewWndProc); }
