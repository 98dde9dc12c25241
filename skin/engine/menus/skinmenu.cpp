/*
 * Drives the open and close cycle of a skinned menu. Popup and PopupMerged go through Open, which
 * closes any menu still showing and records the opener, screen area and skin; OpenWindow then
 * pushes a new popup window onto WindowChain. Items call ExecuteItem when entered or chosen: it
 * closes deeper levels, arms the submenu timer, opens a submenu window beside the item, or closes
 * the menu and runs the command. CloseLevels pops windows from the chain's end; level 0 also
 * clears IsOpen and tells the opener and OnMenuClose. Calls that may run outside handlers are
 * wrapped in Survives, and the caller returns when it reports false.
 */
#include <algorithm>

#include "platform/gui/win_menus.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/skinmessages.h"
#include "skin/engine/menus/skinmenus.h"

// Moves, size changes, activation and focus changes, and any mouse button pressed on the form or
// its frame end the menu; every other message gives false.
bool IsMenuCloseMessage(uint32_t Msg) {
  switch (Msg) {
    case WM_MOVE:
    case WM_SIZE:
    case WM_ACTIVATE:
    case WM_KILLFOCUS:
    case WM_CANCELMODE:
    case WM_MOUSEACTIVATE:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_PARENTNOTIFY: return true;
    default: return false;
  }
}

bool IsMenuAccelKey(uint32_t Key, const String& Caption) {
  const bool character = (Key >= '0' && Key <= '9') || (Key >= 'A' && Key <= 'Z');
  return character && IsAccel(Key, Caption);
}

void SendMenuMessage(TControl* Control, uint32_t Msg) {
  if (Control == nullptr) return;
  auto* windowed = dynamic_cast<TWinControl*>(Control);
  // A windowed control whose handle is not yet created has no window to send to, so it takes the
  // same path as a plain control and Perform dispatches the message directly.
  if (windowed != nullptr && windowed->HandleAllocated())
    SendMessage(windowed->Handle(), Msg, 0, 0);
  else
    Control->Perform(Msg, 0, 0);
}

TbsSkinMenu::TbsSkinMenu(TComponent* AOwner, TCustomForm* AForm)
    : TComponent(AOwner), FDefMenuItemFont(std::make_unique<TFont>()), FOwnerForm(AForm) {
  FDefMenuItemFont->SetName("Arial");
  FDefMenuItemFont->SetHeight(14);
  FDefMenuItemFont->SetStyle({});
  // The timer starts disabled. ExecuteItem arms it when the pointer enters an item with children;
  // 500 ms later SubmenuTimerTick opens that submenu as a click.
  FSubmenuTimer = new TTimer(this);
  FSubmenuTimer->SetEnabled(false);
  FSubmenuTimer->SetInterval(500);
  FSubmenuTimer->SetOnTimer([this](TObject* Sender) { SubmenuTimerTick(Sender); });
}

TbsSkinMenu::~TbsSkinMenu() {
  // Any window still open goes through the full level-0 close, so the opener and OnMenuClose are
  // still told, before FReleaser frees the windows it holds.
  if (IsOpen || !WindowChain.empty()) CloseLevels(0);
  FReleaser.FreeAll();
  DestroyComponents();
}

// ---- Opening -----------------------------------------------------------------------------------

bool TbsSkinMenu::Open(TControl* APopupCtrl, TbsSkinData* ASkinData) {
  // Taken before the old menu closes: FirstWindow is true only when no menu was open, so a menu
  // that replaces another is not a first window.
  FirstWindow = !IsOpen;
  // The menu being replaced tells its own opener, whose handler may free
  // this controller or the new opener; the new opener is kept if it stands.
  const TComponentRef<TControl> opener(APopupCtrl);
  if (!WindowChain.empty() && !Survives([this] { CloseLevels(0); })) return false;
  // Null when the close handlers freed the opener; the new menu then runs without one.
  FOpenerControl = opener.Get();
  // The primary screen's size is the starting value that GetMonitorRect receives, with the owner
  // form's handle or nullptr when the form is gone.
  MenuArea = TRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  TCustomForm* form = FOwnerForm.Get();
  GetMonitorRect(form != nullptr ? form->Handle() : nullptr, true, MenuArea);
  MenuSkinData = ASkinData;
  return true;
}

void TbsSkinMenu::Popup(TControl* APopupCtrl, TbsSkinData* ASkinData, bool PopupUp, TMenuItem* Item, const TRect& R,
                        int32_t StartIndex) {
  if (!Open(APopupCtrl, ASkinData)) return;
  // Open has already closed any earlier menu, so an empty or out-of-range request leaves no menu
  // at all; e.g. StartIndex 3 with 3 children opens nothing.
  if (Item == nullptr || Item->Count() == 0 || StartIndex >= Item->Count()) return;
  IsOpen = true;
  // The first window's fade pumps messages, which may free the controller.
  if (!Survives([&] { OpenWindow(R, Item, nullptr, PopupUp, false, StartIndex); })) return;
  // Cleared only after the first window is up, so that window still sees FirstWindow true while it
  // shows.
  FirstWindow = false;
}

void TbsSkinMenu::PopupMerged(TControl* APopupCtrl, TbsSkinData* ASkinData, bool PopupUp, TMenuItem* A, TMenuItem* B,
                              const TRect& R, int32_t StartIndex) {
  if (!Open(APopupCtrl, ASkinData)) return;
  // StartIndex counts across both lists: with 4 children in A and 2 in B, indexes 0 to 5 pass. A
  // may be empty, B may not.
  if (A == nullptr || B == nullptr || B->Count() == 0 || StartIndex >= A->Count() + B->Count()) return;
  IsOpen = true;
  if (!Survives([&] { OpenWindow(R, B, A, PopupUp, false, StartIndex); })) return;
  FirstWindow = false;
}

void TbsSkinMenu::OpenWindow(const TRect& R, TMenuItem* A, TMenuItem* B, bool PopupUp, bool Beside, int32_t StartIndex,
                             bool SelectFirst) {
  // With no skin data, or an empty skin, the window gets no description and draws in the default
  // look.
  TbsDataSkinPopupWindow* d =
      MenuSkinData != nullptr && !MenuSkinData->Empty ? &MenuSkinData->PopupWindowData : nullptr;
  auto* w = new TbsSkinPopupWindow(this, d);
  w->SelectFirstOnShow = SelectFirst;
  // Pushed before Show, so the window already has its level while it shows; before that,
  // IndexOfWindow would return the chain's length for it.
  WindowChain.push_back(w);
  if (B == nullptr)
    w->Show(R, A, StartIndex, PopupUp, Beside);
  else
    w->ShowMerged(R, A, B, StartIndex, PopupUp, Beside);
}

int32_t TbsSkinMenu::IndexOfWindow(const TbsSkinPopupWindow* W) const {
  const auto it = std::find(WindowChain.begin(), WindowChain.end(), W);
  return int32_t(it - WindowChain.begin());
}

// ---- Entering and choosing items --------------------------------------------------------------------

void TbsSkinMenu::ExecuteItem(TbsSkinPopupWindow* W, TbsSkinMenuItem* I, bool Kb, bool Click) {
  TMenuItem* source = I->SourceItem;
  const int32_t level = IndexOfWindow(W);
  // Four cases: a plain item that is entered closes deeper levels; a plain item that is chosen
  // closes the menu and runs its command; an item with children that the pointer enters arms the
  // submenu timer; an item with children that is chosen runs its command and opens its submenu. An
  // item with children entered by the keyboard matches none of them.
  const bool children = source->Count() > 0;
  if (!children && !Click) {
    StopSubmenuTimer();
    CloseLevels(level + 1);
  } else if (!children) {
    StopSubmenuTimer();
    // The command chosen runs even when the menu went with its form's
    // component as it closed.
    if (!Survives([this] { CloseMenu(); })) return DispatchCommand(source);
    if (!Survives([source] { DispatchCommand(source); })) return;
    // CloseLevels(0) copied the opener into FCommandControl, so the opener hears of the command
    // after it has run. It is cleared before sending so that a later close does not reuse it.
    TControl* command = FCommandControl.Get();
    FCommandControl = nullptr;
    SendMenuMessage(command, WM_SKIN_MENUCOMMAND);
  } else if (!Click && !Kb) {
    StopSubmenuTimer();
    CloseLevels(level + 1);
    // The submenu opens 500 ms later unless MouseLeave or a closing level cancels it first.
    PendingItem = I;
    FSubmenuTimer->SetEnabled(true);
  } else if (Click) {
    // The command of an item with a submenu may free the menu.
    if (!Survives([source] { DispatchCommand(source); })) return;
    StopSubmenuTimer();
    // A level already open below this window (another item's submenu) goes
    // first, so each level holds one window.
    CloseLevels(level + 1);
    if (IndexOfWindow(W) >= WindowCount()) return;  // the command closed the menu
    I->SubmenuOpen = true;
    // ItemRect is in client coordinates; adding the client origin's screen position gives the
    // screen anchor. E.g. item (0,20,150,40) in a window whose client starts at (300,200) gives
    // (300,220,450,240).
    const TPoint origin = W->ClientToScreen(TPoint{0, 0});
    const TRect anchor{I->ItemRect.Left + origin.X, I->ItemRect.Top + origin.Y, I->ItemRect.Right + origin.X,
                       I->ItemRect.Bottom + origin.Y};
    // Kb becomes SelectFirst: a submenu opened by the keyboard lights its first item, one opened
    // by the pointer waits.
    OpenWindow(anchor, source, nullptr, false, true, 0, Kb);
  }
}

void TbsSkinMenu::DispatchCommand(TMenuItem* Item) {
  TMenu* menu = Item->GetParentMenu();
  // The parent menu's dispatch comes first. The item's own Click runs only when there is no parent
  // menu or the dispatch returns false.
  if (menu == nullptr || !menu->DispatchCommand(Item->Command())) Item->Click();
}

void TbsSkinMenu::StopSubmenuTimer() {
  FSubmenuTimer->SetEnabled(false);
  PendingItem = nullptr;
}

void TbsSkinMenu::SubmenuTimerTick(TObject*) {
  FSubmenuTimer->SetEnabled(false);
  TbsSkinMenuItem* item = PendingItem;
  PendingItem = nullptr;
  // Cleared before ExecuteItem, which may arm the timer again. The tick acts as a click without
  // the keyboard, so the submenu opens with nothing lit.
  if (item != nullptr) ExecuteItem(item->ListWindow, item, false, true);
}

// ---- Closing ----------------------------------------------------------------------------------------

void TbsSkinMenu::CloseLevels(int32_t Level) {
  const int32_t from = std::max(0, Level);
  // Windows go from the deepest level up, so a submenu is hidden before its parent. Each one goes
  // to the releaser instead of being deleted, because its own handler may still be running.
  while (int32_t(WindowChain.size()) > from) {
    TbsSkinPopupWindow* w = WindowChain.back();
    WindowChain.pop_back();
    // The pending item lives in the window: its timer must not fire on it.
    if (PendingItem != nullptr && PendingItem->ListWindow == w) StopSubmenuTimer();
    w->Hide();
    FReleaser.Add(w);
  }
  if (Level != 0) return;
  IsOpen = false;
  StopSubmenuTimer();
  // The opener is kept as the command target before it is cleared, so ExecuteItem can notify it
  // after the command.
  FCommandControl = FOpenerControl;
  if (TControl* opener = FOpenerControl.Get()) {
    FOpenerControl = nullptr;
    if (!Survives([opener] { SendMenuMessage(opener, WM_SKIN_MENUCLOSED); })) return;
  }
  if (OnMenuClose) {
    // Moved out and cleared before the call, so it fires once per close and the handler may set a
    // new one for the next menu.
    TNotifyEvent handler = std::move(OnMenuClose);
    OnMenuClose = nullptr;
    handler(this);
  }
}

void TbsSkinMenu::CloseMenu() {
  if (!Survives([this] { CloseLevels(0); })) return;
  StopSubmenuTimer();
  TCustomForm* form = FOwnerForm.Get();
  if (form != nullptr && !Survives([form] { SendMenuMessage(form, WM_SKIN_MENUCLOSED); })) return;
  // CloseLevels(0) clears FOpenerControl whenever it held a live control, so this sends only if
  // one was set again during the notifications.
  if (TControl* opener = FOpenerControl.Get()) {
    FOpenerControl = nullptr;
    SendMenuMessage(opener, WM_SKIN_MENUCLOSED);
  }
}

void TbsSkinMenu::ScheduleRelease() { FReleaser.Schedule(); }

void TbsSkinMenu::ReleaseClosedWindows() { FReleaser.ReleaseClosed(); }
