/*
 * Copies option values between a record's properties, found through its type info, and the
 * controls of a dialog, as a binding table describes. Each table row names a property key, a bind
 * kind and one or more control names. LoadBoundControls handles every row, while
 * StoreBoundControls handles only the rows marked Stored. A property key or control name that
 * cannot be found throws an Exception, so a table that does not fit its record or dialog fails at
 * once and is not skipped. Helper functions convert values, so a number can live in a float,
 * string or ordinal property, and text in a narrow or wide string.
 */
#include "app/main/optionbinding.h"

#include "app/settings/optionsdata.h"
#include "platform/gui/graphics.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/typinfo.h"
#include "platform/vcl/stdctrls.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinspinedit.h"
#include "skin/controls/slider.h"

namespace {

using enum TBindKind;

const TPropInfo& PropOf(const TBindingTable& Table, const char* Key) {
  // A linear search that returns the first property with this name.
  for (const TPropInfo& p : Table.Info->Props())
    if (p.Name == Key) return p;
  throw Exception("Unknown property: %s", {String(Key)});
}

// A number of the record, whatever its kind.
double NumberOf(const TPropInfo& P, TPersistent* R) {
  if (P.Kind == TPropKind::pkFloat) return P.GetFloat(R);
  // A string that does not parse as a number reads as 0.
  if (P.Kind == TPropKind::pkString) return StrToFloatDef(P.GetStr(R), 0);
  return double(P.GetOrd(R));
}

void SetNumber(const TPropInfo& P, TPersistent* R, double Value) {
  if (P.Kind == TPropKind::pkFloat) return P.SetFloat(R, Value);
  if (P.Kind == TPropKind::pkString) return P.SetStr(R, FloatToStr(Value));
  // Ordinal properties get the value rounded: 2.6 is stored as 3.
  P.SetOrd(R, int64_t(Round(Value)));
}

String TextOf(const TPropInfo& P, TPersistent* R) {
  // Wide-string properties are converted to UTF-8, so controls always see narrow text.
  return P.Kind == TPropKind::pkWideString ? UTF16ToUTF8(P.GetWStr(R)) : P.GetStr(R);
}

void SetTextOf(const TPropInfo& P, TPersistent* R, const String& Value) {
  if (P.Kind == TPropKind::pkWideString) return P.SetWStr(R, UTF8ToUTF16(Value));
  P.SetStr(R, Value);
}

void SetIndex(TbsSkinComboBox* Combo, int64_t Index) {
  // An index outside the item list, such as 5 with three items or any negative one, clears the
  // selection (-1) and does not throw.
  Combo->SetItemIndex(Index >= 0 && Index < Combo->Items()->Count() ? int32_t(Index) : -1);
}

// Indexed by the stored ordinal: 0 is left, 1 is centre, 2 is right. StoreRow writes the same
// numbers back.
const TAlignment kAligns[] = {TAlignment::taLeftJustify, TAlignment::taCenter, TAlignment::taRightJustify};

void SetSpin(TControl* C, double Value) {
  if (auto* spin = dynamic_cast<TbsSkinSpinEdit*>(C)) return spin->SetValue(Value);
  // A slider holds whole numbers, so the value is rounded. Other control types are left as they
  // are.
  if (auto* slider = dynamic_cast<TbsSkinSlider*>(C)) slider->SetValue(int32_t(Round(Value)));
}

double SpinOf(TControl* C) {
  if (auto* spin = dynamic_cast<TbsSkinSpinEdit*>(C)) return spin->Value();
  if (auto* slider = dynamic_cast<TbsSkinSlider*>(C)) return slider->Value();
  // Controls that are neither a spin edit nor a slider read as 0.
  return 0;
}

// A name the dialog does not know is a table that does not fit the dialog.
TControl* ControlOf(const TComponent& Dialog, const char* Name) {
  // A component that exists but is not a TControl fails the cast and is reported as missing too.
  auto* c = dynamic_cast<TControl*>(Dialog.FindComponent(Name));
  if (c == nullptr) throw Exception("No control %s in %s", {String(Name), Dialog.Name()});
  return c;
}

void LoadRadio(const TOptionBinding& B, int64_t Value, const TComponent& Dialog) {
  // No break in the loop, so when a value appears twice the last match wins. Example: Values {0,
  // 2, 5} and record value 2 give index 1, and the second control is checked.
  int32_t index = B.Fallback;
  for (size_t i = 0; i < B.Values.size(); ++i)
    if (B.Values[i] == Value) index = int32_t(i);
  // With no match and a negative Fallback, every box in the group is unchecked, so none of them is
  // shown as chosen.
  if (index < 0) {
    for (const char* name : B.Controls)
      if (auto* box = dynamic_cast<TbsSkinCheckRadioBox*>(ControlOf(Dialog, name))) box->SetChecked(false);
    return;
  }
  if (auto* box = dynamic_cast<TbsSkinCheckRadioBox*>(ControlOf(Dialog, B.Controls[size_t(index)])))
    box->SetChecked(true);
}

// The value of the checked box; none checked keeps the record's.
void StoreRadio(const TOptionBinding& B, const TPropInfo& P, TPersistent* R, const TComponent& Dialog) {
  // The first checked box wins, and its entry in Values becomes the record's value.
  for (size_t i = 0; i < B.Controls.size(); ++i)
    if (auto* box = dynamic_cast<TbsSkinCheckRadioBox*>(ControlOf(Dialog, B.Controls[i]));
        box != nullptr && box->Checked())
      return P.SetOrd(R, B.Values[i]);
}

void LoadRow(const TOptionBinding& B, const TPropInfo& P, TPersistent* R, TComponent& Dialog) {
  // Radio rows use every control in the list, while the other kinds use only the first one.
  if (B.Kind == bkRadio) return LoadRadio(B, P.GetOrd(R), Dialog);
  TControl* c = ControlOf(Dialog, B.Controls.front());
  switch (B.Kind) {
    case bkCheck:
      if (auto* box = dynamic_cast<TbsSkinCheckRadioBox*>(c)) box->SetChecked(P.GetOrd(R) != 0);
      break;
    // The spin shows the value divided by Scale and StoreRow multiplies it back. With Scale 100, a
    // record value of 250 shows as 2.5 and is stored again as 250.
    case bkSpin: SetSpin(c, NumberOf(P, R) / B.Scale); break;
    case bkReal:
    case bkNumberText: SetSpin(c, NumberOf(P, R)); break;
    case bkCombo:
      if (auto* combo = dynamic_cast<TbsSkinComboBox*>(c)) SetIndex(combo, P.GetOrd(R));
      break;
    case bkColor: c->SetColor(TColor(P.GetOrd(R))); break;
    case bkText: c->SetText(TextOf(P, R)); break;
    case bkAlign:
      if (auto* memo = dynamic_cast<TCustomMemo*>(c)) {
        const int64_t a = P.GetOrd(R);
        // Stored values outside 0 to 2 show as left-aligned.
        memo->SetAlignment(a >= 0 && a <= 2 ? kAligns[a] : TAlignment::taLeftJustify);
      }
      break;
    case bkFontName: c->Font()->SetName(TextOf(P, R)); break;
    case bkFontStyle: c->Font()->SetStyle(TFontStyles::FromBits(uint64_t(P.GetOrd(R)))); break;
    case bkFontSize: c->Font()->SetSize(int32_t(P.GetOrd(R))); break;
    // Radio rows returned above; the case is listed only so the switch names every kind.
    case bkRadio: break;
  }
}

void StoreRow(const TOptionBinding& B, const TPropInfo& P, TPersistent* R, const TComponent& Dialog) {
  if (B.Kind == bkRadio) return StoreRadio(B, P, R, Dialog);
  TControl* c = ControlOf(Dialog, B.Controls.front());
  switch (B.Kind) {
    case bkCheck:
      if (auto* box = dynamic_cast<TbsSkinCheckRadioBox*>(c)) P.SetOrd(R, box->Checked() ? 1 : 0);
      break;
    case bkSpin: SetNumber(P, R, SpinOf(c) * B.Scale); break;
    // bkReal writes a float property directly, and bkNumberText writes the number as a string,
    // whatever the property's kind.
    case bkReal: P.SetFloat(R, SpinOf(c)); break;
    case bkNumberText: P.SetStr(R, FloatToStr(SpinOf(c))); break;
    case bkCombo:
      // A combo with nothing selected stores -1.
      if (auto* combo = dynamic_cast<TbsSkinComboBox*>(c)) P.SetOrd(R, combo->ItemIndex());
      break;
    case bkColor: P.SetOrd(R, int64_t(c->Color())); break;
    case bkText: SetTextOf(P, R, c->Text()); break;
    case bkAlign:
      if (auto* memo = dynamic_cast<TCustomMemo*>(c))
        P.SetOrd(R, memo->Alignment() == TAlignment::taCenter         ? 1
                    : memo->Alignment() == TAlignment::taRightJustify ? 2
                                                                      : 0);
      break;
    case bkFontName: SetTextOf(P, R, c->Font()->Name()); break;
    case bkFontStyle: P.SetOrd(R, int64_t(c->Font()->Style().ToBits())); break;
    case bkFontSize: P.SetOrd(R, c->Font()->Size()); break;
    case bkRadio: break;
  }
}

}  // namespace

void LoadBoundControls(const TBindingTable& Table, TPersistent& Record, TComponent& Dialog) {
  // Rows run in table order, and the first row whose property or control is missing throws,
  // leaving the earlier rows already loaded.
  for (const TOptionBinding& b : Table.Rows) LoadRow(b, PropOf(Table, b.Key), &Record, Dialog);
}

void StoreBoundControls(const TBindingTable& Table, TPersistent& Record, const TComponent& Dialog) {
  // Rows not marked Stored are shown in the dialog but never written back to the record.
  for (const TOptionBinding& b : Table.Rows)
    if (b.Stored) StoreRow(b, PropOf(Table, b.Key), &Record, Dialog);
}
