// The two option records as plain data: whole copies by their key tables,
// and the controls of the dialogs that edit them. Each stored field names
// the control it binds to and how; the dialogs load and store by one loop
// over the table, in the table's order (the order the controls' handlers
// expect: an apply box after the choices it enables).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/types.h"

class TClassInfo;
class TIOParas;
class TOptionsInfo;

// Every stored property of From into To (Name and Tag stay).
void CopyPublished(TIOParas& To, const TIOParas& From);
void CopyPublished(TOptionsInfo& To, const TOptionsInfo& From);

enum class TBindKind : uint8_t {
  bkCheck,       // a check box
  bkSpin,        // a spin edit or a slider: the stored number is the shown one times Scale, rounded
  bkReal,        // a spin edit showing the stored real as it is
  bkNumberText,  // a spin edit whose number is stored as text
  bkCombo,       // a list's item index; one outside the list selects no item
  bkColor,       // a colour panel
  bkText,        // a memo's or an edit's text
  bkRadio,       // radio boxes, one per value of Values
  bkAlign,       // a memo's alignment: 0 left, 1 centre, 2 right
  bkFontName,    // a control's font
  bkFontStyle,
  bkFontSize,
};

struct TOptionBinding {
  const char* Key;  // the property
  TBindKind Kind;
  std::vector<const char*> Controls;  // the control's name; a radio group's, one per value
  std::vector<int32_t> Values = {};   // bkRadio: the value of each box
  double Scale = 1;                   // bkSpin
  // bkRadio: the box a value outside Values checks; -1 checks none, and
  // none checked stores nothing.
  int32_t Fallback = -1;
  // False: the control only shows the value (a slider beside its edit).
  bool Stored = true;
  // bkSpin, bkReal, bkNumberText: the range the control takes, as shown.
  double Min = 0, Max = 0;
};

struct TBindingTable {
  const TClassInfo* Info;
  std::vector<TOptionBinding> Rows;
  // Fields no control edits: the dialogs leave them as they are.
  std::vector<const char*> Unbound;
};

// The range of Control's values in Table; false when it has none there.
bool BoundRange(const TBindingTable& Table, const String& Control, double& Min, double& Max);

// The rows of Table from FirstKey's to LastKey's, both included: a window
// that edits that part of the record with controls of the same names loads
// and stores it by the same rows. Keys not in that order raise.
TBindingTable BoundRows(const TBindingTable& Table, const String& FirstKey, const String& LastKey);

// The advanced-options window's and the output-format dialog's controls.
const TBindingTable& OptionsInfoBindings();
const TBindingTable& IOParasBindings();
