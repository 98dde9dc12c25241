// The "controls" page: every skinned control at its designed size and at a
// larger one, in each state, the states brought about by input injected on
// the headless desktop: normal, hot (pointer over it), pressed (button held),
// focused, disabled, and for check boxes checked and grayed.
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gui/win_paint.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "skin/controls/scrollbar.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincheckcombobox.h"
#include "skin/controls/skinchecklistbox.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinedit.h"
#include "skin/controls/skinframedlabel.h"
#include "skin/controls/skingauge.h"
#include "skin/controls/skinheader.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinlistbox.h"
#include "skin/controls/skinlistview.h"
#include "skin/controls/skinmemo.h"
#include "skin/controls/skinmenuspeedbutton.h"
#include "skin/controls/skinpagecontrol.h"
#include "skin/controls/skinpanel.h"
#include "skin/controls/skinrichedit.h"
#include "skin/controls/skinspeedbutton.h"
#include "skin/controls/skinspinedit.h"
#include "skin/controls/skinsplitter.h"
#include "skin/controls/skinstatusbar.h"
#include "skin/controls/skintoolbar.h"
#include "skin/controls/skintreeview.h"
#include "skin/controls/slider.h"
#include "skin/engine/controlbase/skinintf.h"
#include "skin/engine/data/skindata.h"
#include "skin/engine/form/skinform.h"
#include "skins/gen/sheets.h"
#include "skins/gen/sheets_live.h"
#include "skins/gen/sheets_controls.h"

namespace {

// Creates T with Host given to its constructor, and makes Host its parent so T is drawn inside the
// host. Every maker below builds its control this way.
template <typename T>
T* New(TWinControl* Host) {
  auto* c = new T(Host);
  c->SetParent(Host);
  return c;
}

// Adds the same seven file names to any item list. The combo box, check combo box, list box and
// check list box all use it, so their pictures show the same content.
void Fill(TStrings* Items) {
  for (const char* s : {"beach.jpg", "city.png", "forest.tif", "lake.bmp", "road.jpg", "snow.png", "tree.gif"})
    Items->Add(s);
}

// Report view with two columns of 70 pixels and five rows, so both the column header and the rows
// are drawn.
TControl* MakeListView(TWinControl* H) {
  auto* v = New<TbsSkinCustomListView>(H);
  v->SetViewStyle(TViewStyle::vsReport);
  for (const char* c : {"Name", "Size"}) {
    TListColumn* col = v->Columns()->Add();
    col->SetCaption(c);
    col->SetWidth(70);
  }
  for (int32_t i = 0; i < 5; ++i) v->Items()->Add()->SetCaption("image " + IntToStr(i + 1));
  return v;
}

TControl* MakeTree(TWinControl* H) {
  auto* t = New<TbsSkinCustomTreeView>(H);
  TTreeNode* root = t->Items()->Add(nullptr, "Pictures");
  for (const char* s : {"2024", "2025", "2026"}) t->Items()->AddChild(root, s);
  // Expanded so the three children show under the root.
  root->Expand(false);
  return t;
}

// Three sections of 55 pixels: 3 x 55 = 165, which is the header's designed width in Kinds.
TControl* MakeHeader(TWinControl* H) {
  auto* h = New<TbsSkinHeaderControl>(H);
  for (const char* t : {"Name", "Size", "Type"}) {
    THeaderSection* s = h->Sections()->Add();
    s->SetText(t);
    s->SetWidth(55);
  }
  return h;
}

TControl* MakePages(TWinControl* H) {
  auto* p = New<TbsSkinPageControl>(H);
  for (const char* c : {"General", "Output"}) {
    // The sheets are owned by H but not parented through New. SetPageControl is what places each
    // sheet in the page control.
    auto* s = new TbsSkinTabSheet(H);
    s->SetPageControl(p);
    s->SetCaption(c);
  }
  p->SetActivePageIndex(0);
  return p;
}

TControl* MakeToolBar(TWinControl* H) {
  auto* t = New<TbsSkinToolBar>(H);
  for (int32_t i = 0; i < 3; ++i) {
    auto* b = New<TbsSkinSpeedButton>(t);
    // Buttons of 25 x 22 at x = 4, 30 and 56. The last one ends at 81, inside the tool bar's
    // designed 100 x 30.
    b->SetBounds(4 + 26 * i, 3, 25, 22);
    b->SetCaption(IntToStr(i + 1));
    b->SetShowCaption(true);
    b->SetFlat(true);
  }
  return t;
}

TControl* MakeStatusBar(TWinControl* H) {
  auto* s = New<TbsSkinStatusBar>(H);
  // placed like every other control on the page, not docked to the host's foot
  s->SetAlign(TAlign::alNone);
  auto* p = New<TbsSkinStatusPanel>(s);
  // The single panel fills the bar, so the bar shows one panel with the caption "Ready".
  p->SetAlign(TAlign::alClient);
  p->SetCaption("Ready");
  return s;
}

template <typename T>
TControl* Captioned(TWinControl* H, const char* Caption) {
  auto* c = New<T>(H);
  c->SetCaption(Caption);
  return c;
}

// Only the check box allows grayed. The radio draws from the "radiobox" skin section instead of
// the default one.
TControl* MakeCheck(TWinControl* H, bool Radio) {
  auto* c = New<TbsSkinCheckRadioBox>(H);
  c->SetRadio(Radio);
  if (Radio) c->SetSkinDataName("radiobox");
  c->SetAllowGrayed(!Radio);
  c->SetCaption(Radio ? "Radio" : "Check box");
  return c;
}

TControl* MakeBar(TWinControl* H, bool Vertical) {
  auto* b = New<TbsSkinScrollBar>(H);
  b->SetKind(Vertical ? TScrollBarKind::sbVertical : TScrollBarKind::sbHorizontal);
  // The vertical bar draws from the "vscrollbar" skin section. The horizontal bar keeps its
  // default section.
  if (Vertical) b->SetSkinDataName("vscrollbar");
  b->SetRange(0, 100, 40, 20);
  return b;
}

TControl* MakeSlider(TWinControl* H, bool Vertical) {
  auto* s = New<TbsSkinSlider>(H);
  if (Vertical) s->SetOrientation(TbsSliderOrientation::soVertical);
  // The points and the focus mark are switched on so they appear in the pictures. The vertical
  // orientation serves as the "track bar" kind.
  s->SetOptions(TbsSliderOptions{TbsSliderOption::soShowPoints, TbsSliderOption::soShowFocus});
  s->SetMaxValue(8);
  s->SetValue(3);
  return s;
}

using TMaker = std::function<TControl*(TWinControl* Host)>;

// One kind of control: how it is made, its designed size and a larger one,
// and whether it can be checked.
struct TKind {
  // Both the row title on the page and the key that ControlStates and ControlsReadability match
  // against.
  const char* Name;
  TMaker Make;
  // Sizes of the control alone. The host adds kMargin on every side.
  TSize Designed, Larger;
  // Together with the control being a TbsSkinCheckRadioBox, this decides whether checked and
  // grayed shots are taken.
  bool Checkable = false;
};

// Built once on first call. Its order is the page's row order and the order ControlKinds reports.
// A name that appears twice would have both entries shot into one ControlStates result.
const std::vector<TKind>& Kinds() {
  static const std::vector<TKind> kinds = {
      {"button", [](TWinControl* H) { return Captioned<TbsSkinButton>(H, "Convert"); }, {75, 25}, {120, 40}},
      {"speed button", [](TWinControl* H) { return Captioned<TbsSkinSpeedButton>(H, "Go"); }, {25, 22}, {44, 34}},
      {"menu speed button",
       [](TWinControl* H) { return Captioned<TbsSkinMenuSpeedButton>(H, "Go"); },
       {40, 22},
       {64, 34}},
      {"check box", [](TWinControl* H) { return MakeCheck(H, false); }, {110, 20}, {150, 28}, true},
      {"radio button", [](TWinControl* H) { return MakeCheck(H, true); }, {110, 20}, {150, 28}, true},
      {"edit", [](TWinControl* H) { return Captioned<TbsSkinCustomEdit>(H, "holiday"); }, {120, 21}, {180, 30}},
      {"spin edit", [](TWinControl* H) { return New<TbsSkinSpinEdit>(H); }, {70, 21}, {110, 30}},
      {"combo box",
       [](TWinControl* H) {
         auto* c = New<TbsSkinComboBox>(H);
         Fill(c->Items());
         // Item 0 is selected, so the box shows text.
         c->SetItemIndex(0);
         return c;
       },
       {120, 21},
       {180, 30}},
      {"check combo box",
       [](TWinControl* H) {
         auto* c = New<TbsSkinCheckComboBox>(H);
         Fill(c->Items());
         // two ticked items, which the box shows as its text
         c->SetCheckedAndUpdate(0, true);
         c->SetCheckedAndUpdate(2, true);
         return c;
       },
       {130, 21},
       {190, 30}},
      {"gauge",
       [](TWinControl* H) {
         auto* g = New<TbsSkinGauge>(H);
         // Part-filled, so the bar and the empty track both show.
         g->SetValue(60);
         return g;
       },
       {150, 20},
       {220, 30}},
      {"slider", [](TWinControl* H) { return MakeSlider(H, false); }, {150, 28}, {220, 40}},
      {"track bar", [](TWinControl* H) { return MakeSlider(H, true); }, {30, 90}, {40, 130}},
      {"scroll bar", [](TWinControl* H) { return MakeBar(H, false); }, {150, 19}, {220, 24}},
      {"vertical scroll bar", [](TWinControl* H) { return MakeBar(H, true); }, {19, 90}, {24, 130}},
      {"list box",
       [](TWinControl* H) {
         auto* l = New<TbsSkinListBox>(H);
         Fill(l->Items());
         // Selects the second item, so the selection look is drawn next to plain items.
         l->SetItemIndex(1);
         return l;
       },
       {110, 80},
       {160, 120}},
      {"check list box",
       [](TWinControl* H) {
         auto* l = New<TbsSkinCheckListBox>(H);
         Fill(l->Items());
         // Only the first item is ticked, so ticked and unticked boxes appear side by side.
         l->SetChecked(0, true);
         return l;
       },
       {110, 80},
       {160, 120}},
      {"memo",
       [](TWinControl* H) { return Captioned<TbsSkinMemo>(H, "A memo of\r\nthree lines\r\nof text"); },
       {110, 80},
       {160, 120}},
      {"rich edit",
       [](TWinControl* H) {
         auto* r = New<TbsSkinRichEdit>(H);
         r->SetSkinSupport(true);
         r->SetText("Rich edit\r\nplain text");
         return r;
       },
       {110, 80},
       {160, 120}},
      {"tree view", MakeTree, {120, 80}, {170, 120}},
      {"list view", MakeListView, {150, 80}, {200, 120}},
      {"header", MakeHeader, {165, 22}, {220, 30}},
      {"page control", MakePages, {160, 70}, {220, 110}},
      {"panel", [](TWinControl* H) { return Captioned<TbsSkinPanel>(H, "Panel"); }, {110, 50}, {160, 80}},
      {"group box", [](TWinControl* H) { return Captioned<TbsSkinGroupBox>(H, "Group"); }, {110, 60}, {160, 90}},
      {"std label", [](TWinControl* H) { return Captioned<TbsSkinStdLabel>(H, "Label text"); }, {80, 16}, {120, 24}},
      {"tool bar", MakeToolBar, {100, 30}, {160, 40}},
      {"status bar", MakeStatusBar, {150, 22}, {220, 28}},
      {"splitter", [](TWinControl* H) { return New<TbsSkinSplitter>(H); }, {6, 60}, {10, 90}},
      {"bevel",
       [](TWinControl* H) {
         auto* b = New<TbsSkinBevel>(H);
         // A top line in divider mode, drawn at the bevel's thin 4- and 8-pixel heights.
         b->SetShape(TBevelShape::bsTopLine);
         b->SetDividerMode(true);
         return b;
       },
       {100, 4},
       {160, 8}},
  };
  return kinds;
}

// Matches the margin promised to callers in the header.
constexpr int32_t kMargin = kStateMargin;

// One control on a borderless host form that gives it the skin's background.
class TControlHost {
 public:
  // The form is borderless and sized to the control plus the margin on both sides: a 75 x 25
  // button gives 87 x 37. The skin form is attached before the control is made. Once the form is
  // shown, Unfocus and HoverAway leave the control neither focused nor hot, so the first shot is
  // its normal state.
  TControlHost(TbsSkinData& Skin, const TKind& Kind, TSize Size) : FSize(Size) {
    FForm = std::make_unique<TForm>(nullptr);
    FForm->SetBorderStyle(TBorderStyle::bsNone);
    FForm->SetBounds(60, 60, Size.cx + 2 * kMargin, Size.cy + 2 * kMargin);
    auto* skinForm = new TbsSkinForm(FForm.get());
    skinForm->SetSkinData(&Skin);
    Control = Kind.Make(FForm.get());
    Control->SetBounds(kMargin, kMargin, Size.cx, Size.cy);
    // Controls that are not skin-aware are left without the skin data.
    if (auto* a = dynamic_cast<IbsSkinAware*>(Control)) a->SetSkinData(&Skin);
    FForm->Show();
    PumpLive();
    Unfocus();
    HoverAway();
  }
  // The form itself takes the focus, so the control shows no focused look.
  void Unfocus() const {
    // The active control is cleared first, so the focus given to the form window does not pass
    // back to the control.
    FForm->SetActiveControl(nullptr);
    ::SetFocus(FForm->Handle());
    PumpLive();
  }
  // The recorder is created before the forced repaint, so the inks it returns are the text drawn
  // for this picture. The raster is cut to control plus margins, or to less when the readback is
  // smaller, for example the 1 x 1 fallback.
  TStateShot Shot(const String& State) const {
    TInkRecorder recorder;
    RedrawWindow(FForm->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpLive();
    const TRaster all = LiveWindowRaster(FForm->Handle(), false);
    TRaster out(std::min(all.Width(), FSize.cx + 2 * kMargin), std::min(all.Height(), FSize.cy + 2 * kMargin));
    out.Blit(all, 0, 0);
    return {State, std::move(out), recorder.Take()};
  }
  TForm* Form() const { return FForm.get(); }
  // Made by the kind's maker and owned by the form.
  TControl* Control = nullptr;

 private:
  TSize FSize;
  // Destroying the host destroys the form and, with it, the control, which ends each kind's shots.
  std::unique_ptr<TForm> FForm;
};

}  // namespace

// Shots come in this order: normal, hot, pressed, focused when the control can focus, checked and
// grayed for checkable boxes, then disabled. An unknown Kind gives an empty list. Each matching
// entry gets its own new host.
std::vector<TStateShot> ControlStates(TbsSkinData& Skin, const String& Kind, bool Larger) {
  std::vector<TStateShot> out;
  for (const TKind& k : Kinds()) {
    if (k.Name != Kind) continue;
    TControlHost host(Skin, k, Larger ? k.Larger : k.Designed);
    TControl* c = host.Control;
    out.push_back(host.Shot("normal"));
    HoverCentre(c);
    out.push_back(host.Shot("hot"));
    PressCentre(c);
    out.push_back(host.Shot("pressed"));
    // Releasing at the parking point also takes the pointer off the control, so the later shots
    // are not hot.
    ReleaseAway();
    // Only windowed controls that can currently take focus get a focused shot. Unfocus afterwards
    // clears it again before the next state is shot.
    if (auto* w = dynamic_cast<TWinControl*>(c); w != nullptr && w->CanFocus()) {
      w->SetFocus();
      PumpLive();
      out.push_back(host.Shot("focused"));
      host.Unfocus();
    }
    if (auto* box = dynamic_cast<TbsSkinCheckRadioBox*>(c); box != nullptr && k.Checkable) {
      box->SetState(TCheckBoxState::cbChecked);
      out.push_back(host.Shot("checked"));
      // A radio button gets no grayed shot, which matches MakeCheck allowing grayed only for the
      // check box.
      if (!box->Radio()) {
        box->SetState(TCheckBoxState::cbGrayed);
        out.push_back(host.Shot("grayed"));
      }
      // Put back to unchecked, so the disabled shot shows the box unchecked.
      box->SetState(TCheckBoxState::cbUnchecked);
    }
    // Disabled comes last because nothing enables the control again afterwards.
    c->SetEnabled(false);
    out.push_back(host.Shot("disabled"));
  }
  return out;
}

// Kind names in page order, kept as they stand, duplicates included.
std::vector<String> ControlKinds() {
  std::vector<String> names;
  for (const TKind& k : Kinds()) names.push_back(k.Name);
  return names;
}

// Effects stay off for the whole page. Each kind gives two rows, designed size then larger, titled
// for example "button, 75 x 25" and followed by its state pictures. The pixels are moved out of
// the shots, which are then dropped.
TRaster ControlsPage(TbsSkinData& Skin) {
  TEffectsOff off(Skin);
  std::vector<TLabelledRow> rows;
  for (const TKind& k : Kinds())
    for (bool larger : {false, true}) {
      const TSize size = larger ? k.Larger : k.Designed;
      rows.push_back({String(k.Name) + ", " + IntToStr(size.cx) + " x " + IntToStr(size.cy), {}});
      for (TStateShot& s : ControlStates(Skin, k.Name, larger))
        rows.back().Items.emplace_back(s.Name, std::move(s.Pixels));
    }
  return BuildLabelledSheetPage(rows);
}

// An empty Kind checks every kind. Faults are named for example "button 75 x 25, hot". Disabled
// shots are flagged to JudgeInks. The controls are rendered afresh here, apart from any page
// render.
std::vector<TReadabilityFault> ControlsReadability(TbsSkinData& Skin, const String& Kind) {
  TEffectsOff off(Skin);
  std::vector<TReadabilityFault> faults;
  for (const TKind& k : Kinds())
    for (bool larger : {false, true}) {
      if (!Kind.empty() && Kind != k.Name) continue;
      const TSize size = larger ? k.Larger : k.Designed;
      const String kind = String(k.Name) + " " + IntToStr(size.cx) + " x " + IntToStr(size.cy);
      for (const TStateShot& s : ControlStates(Skin, k.Name, larger))
        JudgeInks(s.Inks, kind + ", " + s.Name, s.Name == "disabled", faults);
    }
  return faults;
}
