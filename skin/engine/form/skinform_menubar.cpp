// The menu bar's share of the form's short-cuts and keyboard menu: each
// does nothing without a bar.
#include "skin/engine/form/skinform.h"
#include "skin/engine/menus/skinmainmenubar.h"

namespace {

// dynamic_cast gives null both for an empty FMainMenuBar and for a component of another kind, so
// every method below treats either case as having no bar.
TbsSkinMainMenuBar* BarOf(TComponent* C) { return dynamic_cast<TbsSkinMainMenuBar*>(C); }

}  // namespace

// False with no bar, so the caller can go on to its other key handling.
bool TbsSkinForm::BarProcessAccel(uint32_t Key) {
  TbsSkinMainMenuBar* bar = BarOf(FMainMenuBar);
  return bar != nullptr && bar->ProcessAccel(Key);
}

// HandleAllocated is checked before Handle is compared, so a bar without a window never matches.
bool TbsSkinForm::BarHasWindow(HWND Window) const {
  TbsSkinMainMenuBar* bar = BarOf(FMainMenuBar);
  return bar != nullptr && bar->HandleAllocated() && bar->Handle() == Window;
}

bool TbsSkinForm::BarHasMenu() const {
  TbsSkinMainMenuBar* bar = BarOf(FMainMenuBar);
  return bar != nullptr && bar->MainMenu() != nullptr;
}

bool TbsSkinForm::BarHasChildMenu() const {
  TbsSkinMainMenuBar* bar = BarOf(FMainMenuBar);
  return bar != nullptr && bar->GetChildMainMenu() != nullptr;
}

// The && order checks MainMenu for null before IsShortCut is called on it, so a bar without a menu
// answers false.
bool TbsSkinForm::BarIsShortCut(TWMKey& Msg) {
  TbsSkinMainMenuBar* bar = BarOf(FMainMenuBar);
  return bar != nullptr && bar->MainMenu() != nullptr && bar->MainMenu()->IsShortCut(Msg);
}

// No bar and no child menu both give a null child, which makes the answer false.
bool TbsSkinForm::BarIsChildMenuShortCut(TWMKey& Msg) {
  TbsSkinMainMenuBar* bar = BarOf(FMainMenuBar);
  TMainMenu* child = bar != nullptr ? bar->GetChildMainMenu() : nullptr;
  return child != nullptr && child->IsShortCut(Msg);
}

void TbsSkinForm::BarSelectNextItem() {
  if (TbsSkinMainMenuBar* bar = BarOf(FMainMenuBar)) bar->SelectNextItem();
}

void TbsSkinForm::BarSelectPrevItem() {
  if (TbsSkinMainMenuBar* bar = BarOf(FMainMenuBar)) bar->SelectPrevItem();
}

// Passes on the bar's own answer; the caller tries other keys when this is false.
bool TbsSkinForm::BarExecuteHotItem() {
  TbsSkinMainMenuBar* bar = BarOf(FMainMenuBar);
  return bar != nullptr && bar->ExecuteHotItem();
}

void TbsSkinForm::BarEnterMenuMode() {
  if (TbsSkinMainMenuBar* bar = BarOf(FMainMenuBar)) bar->EnterMenuMode();
}

void TbsSkinForm::BarReleaseDownItem() {
  if (TbsSkinMainMenuBar* bar = BarOf(FMainMenuBar)) bar->ReleaseDownItem();
}

void TbsSkinForm::BarResetItems() {
  if (TbsSkinMainMenuBar* bar = BarOf(FMainMenuBar)) bar->ResetItems();
}
