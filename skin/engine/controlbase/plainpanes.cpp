#include "skin/engine/controlbase/plainpanes.h"

#include <cmath>
#include <utility>

#include "platform/gui/syscolors.h"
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

// Keeps one pane in its skin's colours. It sits in the pane's window
// procedure, outside the pane's own handlers: the colours the control gives
// an item tell the look it chose (selected with or without the focus, a
// drop target), and the skin's replace them.
class TbsPaneColorLink : public TComponent, public IbsSkinAware {
 public:
  explicit TbsPaneColorLink(TWinControl* Pane) : TComponent(Pane), FPane(Pane), FInherited(Pane->WindowProc) {
    Pane->WindowProc = [this](TMessage& Message) { PaneWindowProc(Message); };
  }
  ~TbsPaneColorLink() override {
    // A pane that goes takes its window procedure with it.
    if (!ComponentState().Contains(TComponentStateItem::csDestroying)) FPane->WindowProc = FInherited;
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
    else
      FInherited(Message);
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
    FInherited(Message);
    if (text == nullptr || (Message.Result & CDRF_SKIPDEFAULT) != 0) return;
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
  TWndMethod FInherited;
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
