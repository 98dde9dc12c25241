// Open menus and the menu bar's keyboard menu mode: the form's menu state,
// the application messages taken while a menu runs, and the keys of the
// keyboard menu.
#include "skin/engine/form/appmessagehook.h"
#include "skin/engine/form/skinform.h"

// ---- The menu state ------------------------------------------------------------------------------

// The first menu of a chain opens the form's menu state.
bool TbsSkinForm::SkinMenuOpened() {
  if (!FMainMenuMode) HookApplicationMessages();
  if (FSkinMenuOpen) return true;
  FSkinMenuOpen = true;
  return FireEvent(OnSkinMenuOpen, this);
}

bool TbsSkinForm::SkinMenuClosed() {
  FSkinMenuOpen = false;
  if (!ObjectMenuClosed()) return false;
  UnhookApplicationMessages();
  if (!FireEvent(OnSkinMenuClose, this)) return false;
  if (!FMainMenuMode) return true;
  FMainMenuMode = false;
  BarResetItems();
  return FireEvent(OnMainMenuExit, this);
}

void TbsSkinForm::StartMainMenuMode() {
  HookApplicationMessages();
  FMainMenuMode = true;
}

bool TbsSkinForm::EndMainMenuMode() {
  FMainMenuMode = false;
  if (FSkinMenu->IsOpen && !Survives([this] { FSkinMenu->CloseMenu(); })) return false;
  BarResetItems();
  UnhookApplicationMessages();
  return FireEvent(OnMainMenuExit, this);
}

bool TbsSkinForm::MenuBarMenuClosed() {
  FSkinMenuOpen = false;
  BarReleaseDownItem();
  return FireEvent(OnSkinMenuClose, this);
}

// Alt alone, F10 or Alt with a letter nothing took: the menu bar's keyboard
// mode starts, or ends when it runs. A menu open before closes first.
void TbsSkinForm::WMSysKeyMenu(TMessage&) {
  if (FMainMenuMode) {
    EndMainMenuMode();
    return;
  }
  if (FSkinMenu->IsOpen && !Survives([this] { FSkinMenu->CloseMenu(); })) return;
  BarEnterMenuMode();
}

// ---- The application's messages -------------------------------------------------------------------

void TbsSkinForm::HookApplicationMessages() {
  // A hook left for a key's text may lie under newer ones by now.
  if (FKeyTextTail) DropAppHook();
  if (FAppHookId != 0) return;
  FAppHookId = PushAppMessageHook([this](TMSG& Msg, bool& Handled) { AppMessageHook(Msg, Handled); });
}

// A backend may send the text of a key apart from it, after the key: when a
// key of the menus ends them, its text is still to come and is theirs too,
// so the hook stays for it until the next key or press.
void TbsSkinForm::UnhookApplicationMessages() {
  if (FMenuKeyRunning && FAppHookId != 0) {
    FKeyTextTail = true;
    return;
  }
  DropAppHook();
}

void TbsSkinForm::DropAppHook() {
  RemoveAppMessageHook(FAppHookId);
  FAppHookId = 0;
  FKeyTextTail = false;
}

// Keys belong to the menus, and so does text that comes apart from its key;
// a press anywhere else in the program ends the menus before it goes on to
// its window.
void TbsSkinForm::AppMessageHook(TMSG& Msg, bool& Handled) {
  const uint32_t msg = Msg.message;
  if (FKeyTextTail) return KeyTextTail(Msg, Handled);
  if (msg == WM_KEYDOWN || msg == WM_CHAR || msg == WM_MOUSEWHEEL) {
    Msg.message = 0;
    Handled = true;
    if (msg == WM_KEYDOWN) RunMenuKey(uint32_t(Msg.wParam));
  } else if (IsButtonPress(msg) && !HandlesMenuPresses(Msg.hwnd)) {
    CloseMenusOnMessage();
  }
}

void TbsSkinForm::RunMenuKey(uint32_t Key) {
  TComponentRef<TbsSkinForm> self(this);
  FMenuKeyRunning = true;
  FMenuKey = Key;
  MenuKeyDown(Key);
  if (self) FMenuKeyRunning = false;
}

// After the menus ended by a key: its text and its release are swallowed
// (an Enter released in the focused control would act a second time); the
// next key or press goes on to the program.
void TbsSkinForm::KeyTextTail(TMSG& Msg, bool& Handled) {
  const uint32_t msg = Msg.message;
  const bool text = msg == WM_CHAR || msg == WM_SYSCHAR || msg == WM_DEADCHAR;
  const bool release = msg == WM_KEYUP && Msg.wParam == FMenuKey;
  if (text || release) {
    Msg.message = 0;
    Handled = true;
  }
  if (!text && ((msg >= WM_KEYFIRST && msg <= WM_KEYLAST) || IsButtonPress(msg))) DropAppHook();
}

bool TbsSkinForm::IsButtonPress(uint32_t Msg) {
  switch (Msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN: return true;
    default: return false;
  }
}

bool TbsSkinForm::HandlesMenuPresses(HWND Window) {
  if (Window == nullptr) return false;
  if (FOwnerForm->HandleAllocated() && Window == FOwnerForm->Handle()) return true;
  for (int32_t i = 0; i < FSkinMenu->WindowCount(); ++i)
    if (FSkinMenu->Windows(i)->HandleAllocated() && FSkinMenu->Windows(i)->Handle() == Window) return true;
  return BarHasWindow(Window);
}

// ---- Keys --------------------------------------------------------------------------------------------

TbsSkinForm* TbsSkinForm::MenuKeyRedirect() {
  if (!IsMDIChild() || Application == nullptr) return nullptr;
  TbsSkinForm* main = FindSkinForm(Application->MainForm());
  if (main == nullptr || main == this) return nullptr;
  return main->FSkinMenuOpen || main->FMainMenuMode || main->FSkinMenu->IsOpen ? main : nullptr;
}

// Accelerators, Escape, Left and Right of the keyboard menu mode; false when
// the key is the open popup's (its own accelerators come first).
bool TbsSkinForm::MenuBarKeys(uint32_t Key) {
  if (!FMainMenuMode) return false;
  if (BarProcessAccel(Key)) return true;
  if (Key == VK_ESCAPE && !FSkinMenuOpen) {
    EndMainMenuMode();
    return true;
  }
  const int32_t levels = FSkinMenu->WindowCount();
  if (Key == VK_LEFT && levels <= 1) {
    BarSelectPrevItem();
    return true;
  }
  if (Key != VK_RIGHT) return false;
  TbsSkinPopupWindow* last = FSkinMenu->LastWindow();
  if (last != nullptr && last->TakesRight()) return false;
  BarSelectNextItem();
  return true;
}

void TbsSkinForm::MenuKeyDown(uint32_t Key) {
  if (TbsSkinForm* main = MenuKeyRedirect()) return main->MenuKeyDown(Key);
  if (TbsSkinPopupWindow* last = FSkinMenu->LastWindow(); last != nullptr && last->ProcessAccel(Key)) return;
  if (MenuBarKeys(Key)) return;
  if ((Key == VK_RETURN || Key == VK_DOWN) && BarExecuteHotItem()) return;
  if (TbsSkinPopupWindow* last = FSkinMenu->LastWindow(); last != nullptr && !Survives([&] { last->ProcessKey(Key); }))
    return;
  if (Key != VK_ESCAPE || FSkinMenu->WindowCount() > 0) return;
  if (FMainMenuMode)
    MenuBarMenuClosed();
  else
    SkinMenuClosed();
}
