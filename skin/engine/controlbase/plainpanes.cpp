#include "skin/engine/controlbase/plainpanes.h"

#include <cmath>
#include <utility>

#include "platform/gui/colormix.h"
#include "platform/gui/syscolors.h"
#include "platform/gui/win_paint.h"
#include "platform/gui/win_scrollbars.h"
#include "platform/vcl/comctrls_common.h"
#include "platform/vcl/comctrls_listview.h"
#include "platform/vcl/comctrls_treeview.h"
#include "platform/vcl/messages.h"
#include "skin/engine/controlbase/skinctrls.h"
#include "skin/engine/data/skindata.h"

namespace {

uint32_t Channel(uint32_t Rgb, int32_t Shift) { return (Rgb >> Shift) & 0xFF; }

// Relative luminance of an RGB value, as contrast ratios are measured.
double Luminance(uint32_t Rgb) {
  double sum = 0;
  const double weights[] = {0.2126, 0.7152, 0.0722};
  for (int32_t i = 0; i < 3; ++i) {
    const double c = Channel(Rgb, 8 * i) / 255.0;
    sum += weights[i] * (c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  return sum;
}

TColor Halfway(TColor A, TColor B) {
  const uint32_t a = ColorToRGB(A), b = ColorToRGB(B);
  uint32_t half = 0;
  for (int32_t shift : {0, 8, 16}) half |= ((Channel(a, shift) + Channel(b, shift)) / 2) << shift;
  return TColor(half);
}

// Black and white read alike on a ground of this luminance.
constexpr double kEvenLuminance = 0.1791;
// How far towards black the outer and inner shadow of a pane's edge lie.
constexpr int32_t kOuterShade = 35, kInnerShade = 60;
// How far from the face towards the text a scroll bar's thumb lies.
constexpr int32_t kThumbShade = 35;

// Keeps one pane in its skin's colours. It sits in the pane's window
// procedure, outside the pane's own handlers: the colours the control gives
// an item tell the look it chose (selected with or without the focus, a
// drop target), and the skin's replace them.
class TbsPaneColorLink : public TComponent, public IbsSkinAware {
 public:
  explicit TbsPaneColorLink(TWinControl* Pane)
      : TComponent(Pane),
        FPane(Pane),
        FHookId(Pane->HookWindowProc([this](TMessage& Message) { PaneWindowProc(Message); })) {}
  ~TbsPaneColorLink() override {
    // A pane that goes takes its window procedure with it.
    if (!ComponentState().Contains(TComponentStateItem::csDestroying)) FPane->UnhookWindowProc(FHookId);
    ReplaceSkinDataReference(this, FSkinData, nullptr);
  }
  const char* ClassName() const override { return "TbsPaneColorLink"; }

  TbsSkinData* SkinData() const override { return FSkinData; }
  void SetSkinData(TbsSkinData* Value) override {
    ReplaceSkinDataReference(this, FSkinData, Value);
    ChangeSkinData();
  }
  void ChangeSkinData() override {
    FColors = PaneColorsOf(FSkinData);
    FPane->SetColor(FColors.Face);
    FPane->Font()->SetColor(FColors.Text);
    // the edge and a list's header too
    if (FPane->HandleAllocated())
      RedrawWindow(FPane->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    else
      FPane->Invalidate();
  }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation != TOperation::opRemove || AComponent != FSkinData) return;
    FSkinData = nullptr;
    if (!ComponentState().Contains(TComponentStateItem::csDestroying)) ChangeSkinData();
  }

 private:
  void PaneWindowProc(TMessage& Message) {
    const auto* header = Message.Msg == CN_NOTIFY ? reinterpret_cast<const NMHDR*>(Message.LParam) : nullptr;
    if (header != nullptr && header->code == NM_CUSTOMDRAW)
      CustomDraw(Message);
    else if (IsHeaderPrePaint(Message))
      HeaderPrePaint(Message);
    else if (Inherited(Message) && Message.Msg == WM_NCPAINT)
      PaintFrame();
  }

  // False when the link went with the message: nothing of it is touched then.
  bool Inherited(TMessage& Message) { return FPane->CallNextWindowProc(FHookId, Message); }

  // The pane's edge and scroll bars in the skin's colours.
  void PaintFrame() {
    if (!SkinDataReady(FSkinData) || !FPane->HandleAllocated()) return;
    HWND h = FPane->Handle();
    HDC dc = GetWindowDC(h);
    TRect window;
    GetWindowRect(h, &window);
    PaintEdge(dc);
    TRect bars[2];
    for (const int32_t bar : {OBJID_VSCROLL, OBJID_HSCROLL}) {
      SCROLLBARINFO info;
      if (!GetScrollBarInfo(h, bar, &info) || (info.rgstate[0] & STATE_SYSTEM_INVISIBLE) != 0) continue;
      TRect& r = bars[bar == OBJID_VSCROLL ? 0 : 1];
      r = info.rcScrollBar;
      OffsetRect(r, -window.Left, -window.Top);
      PaintScrollBar(dc, r, bar == OBJID_VSCROLL, info);
    }
    // the corner between two bars
    if (!IsRectEmpty(bars[0]) && !IsRectEmpty(bars[1]))
      FillSolid(dc, TRect{bars[0].Left, bars[1].Top, bars[0].Right, bars[1].Bottom},
                ColorToRGB(FSkinData->SkinColors.CBtnFace));
    ReleaseDC(h, dc);
  }

  // The sunken edge round the pane in shades of the skin's face, as the
  // system's is in shades of its own: no light frame round a dark pane.
  void PaintEdge(HDC dc) {
    if ((uint32_t(GetWindowLong(FPane->Handle(), GWL_EXSTYLE)) & WS_EX_CLIENTEDGE) == 0) return;
    const TbsSkinColors& sc = FSkinData->SkinColors;
    const COLORREF face = ColorToRGB(sc.CBtnFace);
    TRect r{0, 0, FPane->Width(), FPane->Height()};
    const COLORREF rings[2][2] = {{MixRGB(face, 0, kOuterShade), ColorToRGB(sc.CBtnHighLight)},
                                  {MixRGB(face, 0, kInnerShade), face}};
    for (const auto& ring : rings) {
      FillSolid(dc, TRect{r.Left, r.Top, r.Right - 1, r.Top + 1}, ring[0]);
      FillSolid(dc, TRect{r.Left, r.Top, r.Left + 1, r.Bottom - 1}, ring[0]);
      FillSolid(dc, TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom}, ring[1]);
      FillSolid(dc, TRect{r.Right - 1, r.Top, r.Right, r.Bottom}, ring[1]);
      InflateRect(r, -1, -1);
    }
  }

  // A flat scroll bar over the system's (which still takes the mouse): the
  // track between the face and the pane's ground, the thumb a shade towards
  // the text, the arrows in the text colour on the face.
  void PaintScrollBar(HDC dc, const TRect& Bar, bool Vertical, const SCROLLBARINFO& Info) {
    const TbsSkinColors& sc = FSkinData->SkinColors;
    const COLORREF face = ColorToRGB(sc.CBtnFace), text = ColorToRGB(sc.CBtnText);
    FillSolid(dc, Bar, MixRGB(face, ColorToRGB(sc.CWindow), 50));
    const int32_t arrow = Info.dxyLineButton, length = Vertical ? Bar.Height() : Bar.Width();
    const auto part = [&](int32_t From, int32_t To) {
      return Vertical ? TRect{Bar.Left, Bar.Top + From, Bar.Right, Bar.Top + To}
                      : TRect{Bar.Left + From, Bar.Top, Bar.Left + To, Bar.Bottom};
    };
    if (Info.xyThumbBottom > Info.xyThumbTop) {
      TRect thumb = part(Info.xyThumbTop, Info.xyThumbBottom);
      InflateRect(thumb, Vertical ? -2 : 0, Vertical ? 0 : -2);
      FillSolid(dc, thumb, MixRGB(face, text, kThumbShade));
    }
    const COLORREF ink = Info.xyThumbBottom > Info.xyThumbTop ? text : MixRGB(face, text, 50);
    for (const bool first : {true, false}) {
      const TRect button = first ? part(0, arrow) : part(length - arrow, length);
      FillSolid(dc, button, face);
      DrawArrowGlyph(dc, button, Vertical, first, ink);
    }
  }

  // A small solid triangle pointing up or left (First) or down or right.
  static void DrawArrowGlyph(HDC dc, const TRect& R, bool Vertical, bool First, COLORREF Ink) {
    const int32_t cx = (R.Left + R.Right) / 2, cy = (R.Top + R.Bottom) / 2;
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t step = (First ? i : 3 - i) - 2;
      if (Vertical)
        FillSolid(dc, TRect{cx - i, cy + step, cx + i + 1, cy + step + 1}, Ink);
      else
        FillSolid(dc, TRect{cx + step, cy - i, cx + step + 1, cy + i + 1}, Ink);
    }
  }

  // The column header's first custom-draw call, passing through the list on
  // its way to the list's parent.
  bool IsHeaderPrePaint(const TMessage& Message) const {
    if (Message.Msg != WM_NOTIFY) return false;
    const auto* draw = reinterpret_cast<const NMCUSTOMDRAW*>(Message.LParam);
    auto* list = dynamic_cast<TCustomListView*>(FPane);
    return draw != nullptr && list != nullptr && draw->hdr.code == NM_CUSTOMDRAW &&
           draw->dwDrawStage == CDDS_PREPAINT && list->HandleAllocated() &&
           draw->hdr.hwndFrom == reinterpret_cast<HWND>(list->Perform(LVM_GETHEADER, 0, 0));
  }

  // Under a skin the header is drawn flat in its colours, unless a handler
  // drew it.
  void HeaderPrePaint(TMessage& Message) {
    if (!Inherited(Message) || Message.Result != CDRF_DODEFAULT || !SkinDataReady(FSkinData)) return;
    HDC dc = reinterpret_cast<NMCUSTOMDRAW*>(Message.LParam)->hdc;
    SetTextColor(dc, ColorToRGB(FSkinData->SkinColors.CBtnText));
    SetBkColor(dc, ColorToRGB(FSkinData->SkinColors.CBtnFace));
    Message.Result = CDRF_NEWFONT;
  }

  // The text and ground colours of a list's or tree's draw record; nil for
  // another control.
  std::pair<COLORREF*, COLORREF*> ItemColours(NMCUSTOMDRAW* Draw) const {
    if (dynamic_cast<TCustomListView*>(FPane) != nullptr) {
      auto* item = reinterpret_cast<NMLVCUSTOMDRAW*>(Draw);
      return {&item->clrText, &item->clrTextBk};
    }
    if (dynamic_cast<TCustomTreeView*>(FPane) != nullptr) {
      auto* item = reinterpret_cast<NMTVCUSTOMDRAW*>(Draw);
      return {&item->clrText, &item->clrTextBk};
    }
    return {nullptr, nullptr};
  }

  void CustomDraw(TMessage& Message) {
    auto* draw = reinterpret_cast<NMCUSTOMDRAW*>(Message.LParam);
    const auto [text, back] = ItemColours(draw);
    const COLORREF text0 = text != nullptr ? *text : 0, back0 = back != nullptr ? *back : 0;
    if (!Inherited(Message) || text == nullptr || (Message.Result & CDRF_SKIPDEFAULT) != 0) return;
    const uint32_t stage = draw->dwDrawStage;
    if (stage == CDDS_PREPAINT) Message.Result |= CDRF_NOTIFYITEMDRAW;
    // An item whose colours a handler chose keeps them, and a disabled one
    // the control's grey.
    if (*text != text0 || *back != back0 || (draw->uItemState & CDIS_DISABLED) != 0) return;
    auto* list = dynamic_cast<TCustomListView*>(FPane);
    if (stage == CDDS_ITEMPREPAINT) {
      // the sub-items of a row take the colours its item gets here
      Message.Result |= CDRF_NEWFONT;
      // but beside a selection that covers the item alone they lie on the
      // pane's face
      if (ColourItem(draw->uItemState, *text, *back) && list != nullptr && !list->RowSelect())
        Message.Result |= CDRF_NOTIFYSUBITEMDRAW;
    } else if (list != nullptr && stage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM) &&
               !(list->RowSelect() && *back != ColorToRGB(FColors.Face))) {
      *text = ColorToRGB(FColors.Text);
    }
  }

  // Answers whether the item shows selected.
  bool ColourItem(uint32_t State, COLORREF& Text, COLORREF& Back) const {
    if (Back == GetSysColor(COLOR_HIGHLIGHT)) {
      Text = ColorToRGB(FColors.SelectionText);
      Back = ColorToRGB(FColors.Selection);
      return true;
    }
    if ((State & CDIS_SELECTED) != 0 && Back == GetSysColor(COLOR_BTNFACE)) {
      Text = ColorToRGB(FColors.InactiveSelectionText);
      Back = ColorToRGB(FColors.InactiveSelection);
      return true;
    }
    Text = ColorToRGB(FColors.Text);
    return false;
  }

  TWinControl* FPane;
  int32_t FHookId;
  TbsSkinData* FSkinData = nullptr;
  TbsPaneColors FColors;
};

}  // namespace

TbsPaneColors PaneColorsOf(TbsSkinData* SkinData) {
  TbsPaneColors c;
  if (SkinDataReady(SkinData)) {
    const TbsSkinColors& s = SkinData->SkinColors;
    c = {s.CWindow, s.CWindowText, s.CHighLight, s.CHighLightText};
  }
  c.InactiveSelection = Halfway(c.Face, c.Text);
  c.InactiveSelectionText = Luminance(ColorToRGB(c.InactiveSelection)) < kEvenLuminance ? clWhite : clBlack;
  return c;
}

void FollowSkinColors(TWinControl* Pane, TbsSkinData* SkinData) {
  IbsSkinAware* link = PaneColorLinkOf(Pane);
  if (link == nullptr) link = new TbsPaneColorLink(Pane);
  link->SetSkinData(SkinData);
}

IbsSkinAware* PaneColorLinkOf(TControl* Control) {
  for (int32_t i = 0; i < Control->ComponentCount(); ++i)
    if (auto* link = dynamic_cast<TbsPaneColorLink*>(Control->Components(i))) return link;
  return nullptr;
}
