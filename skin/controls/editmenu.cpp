/*
 * Builds the edit's context menu afresh on each request and keeps the menu that ran a command
 * alive until a posted message says it may go. Popup picks the screen point and calls Build, which
 * frees any current menu and fills a new one from a fixed table. Retire moves the current menu to
 * FRetired and posts CM_RELEASEEDITMENU, and Release frees that menu when the message arrives. The
 * destructor frees whichever of the two is still held.
 */
#include "skin/controls/editmenu.h"

#include <functional>

#include "platform/gui/win_clipboard.h"
#include "platform/rtl/arith.h"
#include "platform/vcl/clipbrd.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/messages.h"
#include "platform/vcl/stdctrls.h"
#include "skin/engine/data/resstrdata.h"
#include "skin/engine/menus/skinpopupmenu.h"

// Frees both the live menu and one still waiting for its release message, so a holder destroyed
// before the posted message arrives leaves no menu behind.
TbsEditMenuHolder::~TbsEditMenuHolder() {
  delete FMenu;
  delete FRetired;
}

void TbsEditMenuHolder::Popup(TCustomEdit* Edit, intptr_t Pos, const TbsResourceStrData* Strings, bool ReadOnly,
                              bool AllSelected) {
  TPoint P = LParamToPoint(Pos);
  // A point with either coordinate below 0 opens the menu at the edit's centre on screen: origin
  // (100, 200) and a 150 x 21 edit give (175, 210).
  if (P.X < 0 || P.Y < 0) {
    const TPoint origin = Edit->ClientOrigin();
    P = TPoint{origin.X + Div(Edit->Width(), 2), origin.Y + Div(Edit->Height(), 2)};
  }
  Build(Edit, Strings, ReadOnly, AllSelected);
  FMenu->PopupFromControl(Edit, P.X, P.Y);
}

void TbsEditMenuHolder::Build(TCustomEdit* Edit, const TbsResourceStrData* Strings, bool ReadOnly, bool AllSelected) {
  delete FMenu;
  FMenu = new TbsSkinPopupMenu(Edit);
  TCustomForm* form = GetParentForm(Edit);
  // For an MDI child, the application's main form hosts the menu instead of the child.
  if (form != nullptr && form->FormStyle() == TFormStyle::fsMDIChild && Application != nullptr)
    form = Application->MainForm();
  FMenu->SetHostForm(form);
  const bool selection = Edit->SelLength() > 0;
  struct TEntry {
    const char* Name;
    bool Enabled;
    std::function<void()> Action;
  };
  // A nullptr name marks a separator, captioned "-" and given no handler. Each Enabled state is
  // taken now, when the menu is built, not when an item is clicked.
  const TEntry entries[] = {
      {"EDIT_UNDO", Edit->CanUndo(), [Edit] { Edit->Undo(); }},
      {nullptr, true, nullptr},
      {"EDIT_CUT", selection && !ReadOnly, [Edit] { Edit->CutToClipboard(); }},
      {"EDIT_COPY", selection, [Edit] { Edit->CopyToClipboard(); }},
      {"EDIT_PASTE", Clipboard()->HasFormat(CF_TEXT) && !ReadOnly, [Edit] { Edit->PasteFromClipboard(); }},
      {"EDIT_DELETE", selection && !ReadOnly, [Edit] { Edit->ClearSelection(); }},
      {nullptr, true, nullptr},
      {"EDIT_SELECTALL", !AllSelected, [Edit] { Edit->SelectAll(); }},
  };
  for (const TEntry& e : entries) {
    auto* item = new TMenuItem(FMenu);
    item->SetCaption(e.Name == nullptr ? String("-") : SkinResStr(Strings, e.Name));
    item->SetEnabled(e.Enabled);
    // The handler holds its own copy of the action, so it does not depend on the entry table,
    // which ends with this call.
    if (e.Action) item->OnClick = [action = e.Action](TObject*) { action(); };
    FMenu->Items()->Add(item);
  }
}

void TbsEditMenuHolder::Retire(HWND Wnd) {
  // Nothing to retire without a current menu. An older retired menu is freed at once, because only
  // one can wait for its message.
  if (FMenu == nullptr) return;
  delete FRetired;
  FRetired = FMenu;
  FMenu = nullptr;
  // With a null Wnd no message is posted, and the retired menu waits until the next Retire or the
  // destructor.
  if (Wnd != nullptr) PostMessage(Wnd, CM_RELEASEEDITMENU, 0, 0);
}

void TbsEditMenuHolder::Release() {
  // Can be called with nothing retired; deleting nullptr does nothing.
  delete FRetired;
  FRetired = nullptr;
}
