// Builders of the advanced-options window's controls (its own files only):
// each control is owned by the window and skinned before it is sized, so
// that its skin's metrics apply.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "app/options/advancedoptions.h"
#include "app/settings/optionsdata.h"
#include "platform/vcl/extctrls.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinspinedit.h"
#include "skin/engine/controlbase/skinctrls.h"
#include "skin/engine/controlbase/skinintf.h"
#include "skin/engine/data/skincontroldata.h"
#include "skin/engine/form/skinform.h"

namespace advopt {

constexpr int32_t kLeft = 12;     // apply boxes
constexpr int32_t kIndent = 30;   // choices under them
constexpr int32_t kIndent2 = 52;  // controls of a choice
constexpr int32_t kField = 150;   // fields after a label
constexpr int32_t kTop = 10;
constexpr int32_t kRowH = 30;
constexpr int32_t kFieldH = 22;
constexpr int32_t kViewX = 420;  // the live previews beside the controls
constexpr int32_t kViewW = 370;
constexpr int32_t kSampleH = 340;  // the border sample's box under kTop

// The top of row N under the apply box.
constexpr int32_t Row(int32_t N) { return kTop + 8 + N * kRowH; }

inline TAdvancedOptionsWindow* WindowOf(TWinControl* Parent) {
  for (TWinControl* w = Parent; w != nullptr; w = w->Parent())
    if (auto* d = dynamic_cast<TAdvancedOptionsWindow*>(w)) return d;
  return nullptr;
}

template <class T>
T* Make(TWinControl* Parent, const String& Name, int32_t X, int32_t Y, int32_t W, int32_t H) {
  TAdvancedOptionsWindow* window = WindowOf(Parent);
  auto* c = new T(window);
  if (!Name.empty()) c->SetName(Name);
  c->SetParent(Parent);
  if (auto* aware = dynamic_cast<IbsSkinAware*>(c)) aware->SetSkinData(window->bsSkinForm1->SkinData());
  c->SetBounds(X, Y, W, H);
  return c;
}

inline TbsSkinStdLabel* MakeLabel(TWinControl* Parent, int32_t N, int32_t X, int32_t Y, const String& Text) {
  auto* l = Make<TbsSkinStdLabel>(Parent, "Label" + std::to_string(N), X, Y, 100, 16);
  l->SetAutoSize(true);
  l->SetCaption(Text);
  return l;
}

// The width a check box needs for Text: the box and its gap as the skin
// places the text, the text in the font the skin writes it in (the box's
// default font without a skin), and a small margin.
inline int32_t CheckWidth(TbsSkinCheckRadioBox* B, const String& Text) {
  TBitmap measure;
  TFont* font = measure.Canvas()->Font();
  font->Assign(B->DefaultFont());
  int32_t textLeft = 20;
  TbsSkinData* skin = B->SkinData();
  const int32_t index = SkinDescriptionIndex(skin, B->SkinDataName());
  if (auto* d = index < 0
                    ? nullptr
                    : dynamic_cast<TbsDataSkinCheckRadioControl*>(skin->ControlDescriptions[size_t(index)].get())) {
    textLeft = d->TextArea.Left;
    if (B->UseSkinFont()) {
      font->SetName(d->FontName);
      font->SetHeight(d->FontHeight);
      font->SetStyle(d->FontStyle);
    }
  }
  return textLeft + measure.Canvas()->TextWidth(Text) + 6;
}

// A check box, or with a group a radio box of that group, as wide as its text.
inline TbsSkinCheckRadioBox* MakeCheck(TWinControl* Parent, const String& Name, int32_t X, int32_t Y,
                                       const String& Text, int32_t Group = 0) {
  auto* b = Make<TbsSkinCheckRadioBox>(Parent, Name, X, Y, 20, 20);
  if (Group != 0) {
    b->SetRadio(true);
    b->SetGroupIndex(Group);
    b->SetSkinDataName("radiobox");
    b->ChangeSkinData();
  }
  b->SetCaption(Text);
  b->SetWidth(CheckWidth(b, Text));
  return b;
}

inline TbsSkinComboBox* MakeCombo(TWinControl* Parent, const String& Name, int32_t X, int32_t Y,
                                  std::initializer_list<const char*> Items, int32_t W) {
  auto* c = Make<TbsSkinComboBox>(Parent, Name, X, Y, W, kFieldH);
  c->SetStyle(TbsSkinCustomComboBoxStyle::bscbFixedStyle);
  c->SetDropDownCount(12);
  for (const char* item : Items) c->Items()->Add(item);
  c->SetItemIndex(0);
  return c;
}

// A spin edit with the range its option's row gives it.
inline TbsSkinSpinEdit* MakeSpin(TWinControl* Parent, const String& Name, int32_t X, int32_t Y) {
  auto* s = Make<TbsSkinSpinEdit>(Parent, Name, X, Y, 70, kFieldH);
  s->SetValueType(TbsValueType::vtInteger);
  double min = 0, max = 0;
  BoundRange(OptionsInfoBindings(), Name, min, max);
  s->SetMinValue(min);
  s->SetMaxValue(max);
  s->SetIncrement(1);
  return s;
}

inline TbsSkinSpinEdit* MakeFloatSpin(TWinControl* Parent, const String& Name, int32_t X, int32_t Y, uint8_t Decimals) {
  auto* s = MakeSpin(Parent, Name, X, Y);
  s->SetValueType(TbsValueType::vtFloat);
  s->SetDecimal(Decimals);
  return s;
}

// A colour panel; its Tag says what a new colour redraws.
inline TPanel* MakeColorPanel(TWinControl* Parent, const String& Name, int32_t X, int32_t Y, int32_t Tag) {
  auto* p = Make<TPanel>(Parent, Name, X, Y, 50, 22);
  p->SetBevelOuter(TBevelCut::bvNone);
  p->SetBorderStyle(TBorderStyle::bsSingle);
  p->SetParentColor(false);
  p->SetColor(clWhite);
  p->SetCursor(crHandPoint);
  p->SetTag(Tag);
  return p;
}

inline TbsSkinButton* MakeButton(TWinControl* Parent, const String& Name, int32_t X, int32_t Y, int32_t W, int32_t H,
                                 const String& Text) {
  auto* b = Make<TbsSkinButton>(Parent, Name, X, Y, W, H);
  b->SetCaption(Text);
  return b;
}

}  // namespace advopt
