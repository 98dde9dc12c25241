#include "skin/engine/menus/skinpopupmenu.h"

#include "skin/engine/form/skinform.h"

TbsSkinPopupMenu::TbsSkinPopupMenu(TComponent* AOwner) : TPopupMenu(AOwner) {}

void TbsSkinPopupMenu::Notification(TComponent* AComponent, TOperation Operation) {
  TPopupMenu::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == FSkinData) FSkinData = nullptr;
}

void TbsSkinPopupMenu::SetSkinData(TbsSkinData* Value) {
  FSkinData = Value;
  if (Value != nullptr) Value->FreeNotification(this);
}

// OnPopup may free the menu: nothing opens then.
TbsSkinForm* TbsSkinPopupMenu::Prepare() {
  if (!Survives([this] { DoPopup(this); })) return nullptr;
  TbsSkinForm* form = nullptr;
  if (FHostForm != nullptr) {
    form = FindFormSkinForm(FHostForm);
  } else {
    // A menu on a frame: the frame's owner is the form.
    TComponent* owner = Owner();
    if (dynamic_cast<TCustomForm*>(owner) == nullptr && owner != nullptr) owner = owner->Owner();
    auto* ownerForm = dynamic_cast<TCustomForm*>(owner);
    form = FindFormSkinForm(ownerForm);
    // An MDI child's menus open through the main form.
    if (form != nullptr && ownerForm->FormStyle() == TFormStyle::fsMDIChild && Application != nullptr)
      form = FindFormSkinForm(Application->MainForm());
  }
  if (form != nullptr && FSkinData == nullptr)
    SetSkinData(form->MenusSkinData() != nullptr ? form->MenusSkinData() : form->SkinData());
  return form;
}

// A menu with no items opens nothing in the controller, so it
// starts no menu state either: the key hook would outlive it and eat every
// key until Escape.
bool TbsSkinPopupMenu::Show(TbsSkinForm* Form, const TComponentRef<TControl>& Opener, const TRect& R, bool PopupUp) {
  if (Items()->Count() == 0) return false;
  // The form's menu events may free its skin component, this menu or the
  // opener.
  bool go = false;
  if (!Survives([&] { go = (!Form->SkinMenu()->IsOpen || Form->SkinMenuClosed()) && Form->SkinMenuOpened(); }) || !go)
    return false;
  FLastPopupPoint = TPoint{R.Left, R.Top};
  // The first window's fade pumps messages, which may free the form's
  // component (and its controller) or this menu.
  TbsSkinMenu* const controller = Form->SkinMenu();
  bool stands = false;
  if (!Survives([&] {
        stands = controller->Survives([&] { controller->Popup(Opener.Get(), FSkinData, PopupUp, Items(), R, 0); });
      }) ||
      !stands)
    return false;
  // The controller clears its one-shot handler when the menu ends.
  if (OnMenuClose) controller->OnMenuClose = OnMenuClose;
  return true;
}

void TbsSkinPopupMenu::Popup(int32_t X, int32_t Y) {
  if (TbsSkinForm* form = Prepare()) Show(form, nullptr, TRect{X, Y, X, Y}, false);
}

// OnPopup may free the opener: the menu still opens where asked, with no
// opener to tell when it closes.
bool TbsSkinPopupMenu::PopupFromRect(TControl* Button, const TRect& R, bool PopupUp) {
  const TComponentRef<TControl> opener(Button);
  TbsSkinForm* form = Prepare();
  return form != nullptr && Show(form, opener, R, PopupUp);
}

void TbsSkinPopupMenu::PopupFromControl(TControl* Edit, int32_t X, int32_t Y) {
  const TComponentRef<TControl> opener(Edit);
  TbsSkinForm* form = Prepare();
  if (form != nullptr && FSkinData != nullptr) Show(form, opener, TRect{X, Y, X, Y}, false);
}

void TbsSkinPopupMenu::PopupAtRect(const TRect& R, bool PopupUp) {
  if (TbsSkinForm* form = Prepare()) Show(form, nullptr, R, PopupUp);
}

void PopupSkinMenuAtRect(TbsSkinPopupMenu* Menu, const TRect& R, bool PopupUp) { Menu->PopupAtRect(R, PopupUp); }
