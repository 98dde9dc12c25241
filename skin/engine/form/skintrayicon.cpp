// The tray icon: its notify record, the hidden window's mouse messages,
// the click timer and the icon cycling.
#include "skin/engine/form/skintrayicon.h"

#include "platform/vcl/forms.h"

namespace {

constexpr uint32_t kCallbackMessage = 0x800;
constexpr uint32_t kBalloonClick = WM_USER + 5;

TShiftState KeyShift() {
  TShiftState s;
  if (GetAsyncKeyState(VK_SHIFT) < 0) s.Include(TShiftStateItem::ssShift);
  if (GetAsyncKeyState(VK_MENU) < 0) s.Include(TShiftStateItem::ssAlt);
  if (GetAsyncKeyState(VK_CONTROL) < 0) s.Include(TShiftStateItem::ssCtrl);
  return s;
}

TCustomForm* MainForm() { return Application != nullptr ? Application->MainForm() : nullptr; }

// The application ends: what goes with it stays hidden.
bool ApplicationEnds() {
  TCustomForm* main = MainForm();
  return main == nullptr || Application->Terminating() ||
         Application->ComponentState().Contains(TComponentStateItem::csDestroying) ||
         main->ComponentState().Contains(TComponentStateItem::csDestroying);
}

}  // namespace

String CutUtf8(const String& S, size_t MaxBytes) {
  if (S.size() <= MaxBytes) return S;
  size_t n = MaxBytes;
  // Back over continuation bytes to the start of the character cut through.
  while (n > 0 && (static_cast<uint8_t>(S[n]) & 0xC0) == 0x80) --n;
  return S.substr(0, n);
}

TbsTrayIcon::TbsTrayIcon(TComponent* AOwner) : TComponent(AOwner) {
  FTaskbarCreated = RegisterWindowMessage("TaskbarCreated");
  FAreaGone = RegisterWindowMessage(kNotifyAreaGone);
  FIconShown = RegisterWindowMessage(kNotifyIconShown);
  FIconGone = RegisterWindowMessage(kNotifyIconGone);
  FWindow = AllocateHWnd([this](TMessage& M) { WndProc(M); });
  FNotifyData.cbSize = 488;
  FNotifyData.hWnd = FWindow;
  FNotifyData.uID = 1;
  FNotifyData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  FNotifyData.uCallbackMessage = kCallbackMessage;
  FAnimateTimer = new TTimer(this);
  FAnimateTimer->SetEnabled(false);
  FAnimateTimer->SetOnTimer([this](TObject*) { Animate(); });
  FClickTimer = new TTimer(this);
  FClickTimer->SetEnabled(false);
  FClickTimer->SetInterval(GetDoubleClickTime());
  FClickTimer->SetOnTimer([this](TObject*) { ClickTimerTick(); });
  FAreaWait = new TTimer(this);
  FAreaWait->SetEnabled(false);
  FAreaWait->SetInterval(kAreaWaitMs);
  FAreaWait->SetOnTimer([this](TObject*) { StopWaitingForArea(); });
  if (ComponentState().Contains(TComponentStateItem::csDesigning) || Application == nullptr) return;
  if (FIcon->Empty() && !Application->Icon()->Empty()) FIcon->Assign(Application->Icon());
  Application->Handle();  // the window that hears the area restart
  FAppHookId = Application->HookMainWindow([this](TMessage& M) { return AppHook(M); });
  FHookedOwner = dynamic_cast<TWinControl*>(AOwner);
  if (FHookedOwner == nullptr) return;
  FOwnerHookId = FHookedOwner->HookWindowProc([this](TMessage& M) { OwnerHook(M); });
  FOwnerIsForm = dynamic_cast<TCustomForm*>(AOwner) != nullptr;
}

TbsTrayIcon::~TbsTrayIcon() {
  if (FAppHookId != 0 && Application != nullptr) Application->UnhookMainWindow(FAppHookId);
  // A form frees its components while it is still a form; another control
  // after its control part, and the hooks went with that.
  const bool ownerGone = Owner() == nullptr || Owner()->ComponentState().Contains(TComponentStateItem::csDestroying);
  if (FHookedOwner != nullptr && (FOwnerIsForm || !ownerGone)) FHookedOwner->UnhookWindowProc(FOwnerHookId);
  HideIcon();
  DeallocateHWnd(FWindow);
}

void TbsTrayIcon::Loaded() {
  TComponent::Loaded();
  const bool designing = ComponentState().Contains(TComponentStateItem::csDesigning);
  const bool onStart = OwnerWindowed() && MinimizedOnStart && !designing && Application != nullptr;
  if (onStart) MinimizeToTray = true;
  ModifyIcon();
  SetIconVisible(onStart || FIconVisible);
  if (onStart) StartMinimized();
}

// In the tray when the area shows the icon; otherwise the owner starts
// minimised, as a program without a tray would, so that it can be found.
void TbsTrayIcon::StartMinimized() {
  if (!FIconVisible) {
    if (auto* form = dynamic_cast<TCustomForm*>(Owner())) form->SetWindowState(TWindowState::wsMinimized);
    return;
  }
  Application->SetShowMainForm(false);
  ShowWindow(Application->Handle(), SW_HIDE);
  FHoldsMainForm = true;
}

void TbsTrayIcon::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != TOperation::opRemove) return;
  if (AComponent == FPopupMenu) FPopupMenu = nullptr;
  if (AComponent == FIconList) FIconList = nullptr;
}

// The tip is the hint, cut to 127 bytes, when hints are shown.
bool TbsTrayIcon::UpdateNotifyData() {
  FNotifyData.hIcon = FIcon->Handle();
  const String tip = FShowHint ? CutUtf8(FHint, sizeof FNotifyData.szTip - 1) : String();
  std::fill(std::begin(FNotifyData.szTip), std::end(FNotifyData.szTip), '\0');
  std::copy(tip.begin(), tip.end(), FNotifyData.szTip);
  return true;
}

// Visible only when the area shows the icon: without an area, or with one
// that took it and never docks it, nothing would lead back to a window
// hidden for the icon. The icon stays wanted, and a tray that starts later
// gets it; one that docks it later makes it visible then (IconShown).
void TbsTrayIcon::ShowIcon() {
  FIconWanted = true;
  if (!UpdateNotifyData()) return;
  // The serial comes with the call that took the icon: a hand-back right
  // after it carries that serial and is acted on.
  uint32_t serial = 0;
  FIconHeld = Shell_NotifyIcon(NIM_ADD, &FNotifyData, &serial) || Shell_NotifyIcon(NIM_MODIFY, &FNotifyData, &serial);
  FIconSerial = FIconHeld ? serial : 0;
  FIconVisible = FIconHeld && Shell_NotifyIconShown(FWindow, FNotifyData.uID);
}

// A main form hidden behind the icon comes back with it.
void TbsTrayIcon::HideIcon() {
  FIconVisible = FIconWanted = FIconHeld = false;
  if (UpdateNotifyData()) Shell_NotifyIcon(NIM_DELETE, &FNotifyData);
  GiveBackMainForm();
}

void TbsTrayIcon::ModifyIcon() {
  if (UpdateNotifyData()) Shell_NotifyIcon(NIM_MODIFY, &FNotifyData);
}

void TbsTrayIcon::SetIcon(TIcon* Value) {
  FIcon->Assign(Value);
  ModifyIcon();
}

void TbsTrayIcon::SetIconVisible(bool Value) { Value ? ShowIcon() : HideIcon(); }

void TbsTrayIcon::SetHint(const String& Value) {
  FHint = Value;
  ModifyIcon();
}

void TbsTrayIcon::SetShowHint(bool Value) {
  FShowHint = Value;
  ModifyIcon();
}

void TbsTrayIcon::SetPopupMenu(TbsSkinPopupMenu* Value) {
  FPopupMenu = Value;
  if (Value != nullptr) Value->FreeNotification(this);
}

void TbsTrayIcon::SetIconList(TCustomImageList* Value) {
  FIconList = Value;
  if (Value != nullptr) Value->FreeNotification(this);
  SetIconIndex(0);
}

// An index beyond the list shows its last image.
void TbsTrayIcon::SetIconIndex(int32_t Value) {
  if (FIconList != nullptr && FIconList->Count() > 0) {
    FIconIndex = Value >= FIconList->Count() ? FIconList->Count() - 1 : Value;
    FIconList->GetIcon(FIconIndex, FIcon.get());
  } else {
    FIconIndex = 0;
  }
  ModifyIcon();
}

void TbsTrayIcon::SetCycleIcons(bool Value) {
  FCycleIcons = Value;
  if (Value) SetIconIndex(0);
  FAnimateTimer->SetEnabled(Value);
}

void TbsTrayIcon::Animate() {
  if (FIconList == nullptr || FIconList->Count() == 0) return;
  const int32_t count = FIconList->Count();
  if (FIconIndex >= count) FIconIndex = 0;
  FIconList->GetIcon(FIconIndex, FIcon.get());
  const int32_t next = FIconIndex + 1 < count ? FIconIndex + 1 : 0;
  if (!FireEvent(OnCycle, this, next)) return;
  ModifyIcon();
  FIconIndex = next;
}

void TbsTrayIcon::WndProc(TMessage& Message) {
  if (Message.Msg == FIconShown) return IconShown();
  // A hand-back of an icon shown before the one the area holds now is old news.
  if (Message.Msg == FIconGone && uint32_t(Message.LParam) == FIconSerial) return IconLost();
  if (Message.Msg == FIconGone) return;
  switch (Message.Msg) {
    case kCallbackMessage:
      if (Enabled) IconMessage(static_cast<uint32_t>(Message.LParam));
      break;
    case WM_DESTROY:
    case WM_CLOSE:
    case WM_QUERYENDSESSION:
    case WM_QUIT:
    case WM_USERCHANGED:
    case WM_NCDESTROY: Message.Result = 1; break;
    default: Message.Result = DefWindowProc(FWindow, Message.Msg, Message.WParam, Message.LParam); break;
  }
}

// Every event may free the icon: nothing of it is touched after one that did.
void TbsTrayIcon::IconMessage(uint32_t Mouse) {
  TPoint p;
  GetCursorPos(&p);
  const TShiftState shift = KeyShift();
  auto down = [&](TMouseButton B, TShiftStateItem S) {
    return FireEvent(OnMouseDown, this, B, shift + TShiftState{S}, p.X, p.Y);
  };
  auto up = [&](TMouseButton B, TShiftStateItem S) { FireEvent(OnMouseUp, this, B, shift + TShiftState{S}, p.X, p.Y); };
  switch (Mouse) {
    case WM_MOUSEMOVE: FireEvent(OnMouseMove, this, shift, p.X, p.Y); break;
    case WM_LBUTTONDOWN:
      FClickTimer->SetEnabled(true);
      if (!down(TMouseButton::mbLeft, TShiftStateItem::ssLeft)) return;
      FClickStarted = true;
      if (PopupByLeftButton) PopupAtCursor();
      break;
    case WM_LBUTTONUP: LeftButtonUp(shift, p); break;
    case WM_LBUTTONDBLCLK:
      FSingleClickPending = false;
      FDoubleClicked = true;
      if (!FireEvent(OnDblClick, this)) return;
      if (FPopupMenu != nullptr && FPopupMenu->AutoPopup() && !PopupByLeftButton) ClickDefaultItem();
      break;
    case WM_RBUTTONDOWN:
      if (down(TMouseButton::mbRight, TShiftStateItem::ssRight)) PopupAtCursor();
      break;
    case WM_RBUTTONUP: up(TMouseButton::mbRight, TShiftStateItem::ssRight); break;
    case WM_MBUTTONDOWN: down(TMouseButton::mbMiddle, TShiftStateItem::ssMiddle); break;
    case WM_MBUTTONUP: up(TMouseButton::mbMiddle, TShiftStateItem::ssMiddle); break;
    case kBalloonClick: FireEvent(OnBalloonHintClick, this); break;
    default: break;
  }
}

// The double-click time is over already: the click is reported now.
void TbsTrayIcon::LeftButtonUp(TShiftState Shift, TPoint P) {
  const bool started = FClickStarted;
  FClickStarted = false;
  if (started) {
    FSingleClickPending = true;
    if (!FClickTimer->Enabled()) {
      FSingleClickPending = FDoubleClicked = false;
      if (!FireEvent(OnClick, this)) return;
    }
  }
  FireEvent(OnMouseUp, this, TMouseButton::mbLeft, Shift + TShiftState{TShiftStateItem::ssLeft}, P.X, P.Y);
}

void TbsTrayIcon::ClickTimerTick() {
  FClickTimer->SetEnabled(false);
  const bool click = !FDoubleClicked && FSingleClickPending;
  if (click) FSingleClickPending = false;
  FDoubleClicked = false;
  if (click) FireEvent(OnClick, this);
}

void TbsTrayIcon::ClickDefaultItem() {
  TMenuItem* items = FPopupMenu->Items();
  for (int32_t i = 0; items != nullptr && i < items->Count(); ++i)
    if (items->Items(i)->Default()) return items->Items(i)->Click();
}

// WM_NULL to the owner afterwards lets the menu close on a click elsewhere.
void TbsTrayIcon::PopupAtCursor() {
  if (FPopupMenu == nullptr || !FPopupMenu->AutoPopup()) return;
  TPoint p;
  if (!GetCursorPos(&p)) return;
  if (Application != nullptr && !Survives([] { Application->ProcessMessages(); })) return;
  if (FPopupMenu == nullptr) return;
  SetForegroundWindow(FWindow);
  TComponentRef<TWinControl> owner(dynamic_cast<TWinControl*>(Owner()));
  if (owner && owner->HandleAllocated()) SetForegroundWindow(owner->Handle());
  FPopupMenu->SetPopupComponent(this);
  FPopupMenu->Popup(p.X, p.Y);
  if (owner && owner->HandleAllocated()) PostMessage(owner->Handle(), WM_NULL, 0, 0);
}

// A minimised application goes to the tray; a restarted notification area,
// or one that starts, gets the icon again.
bool TbsTrayIcon::AppHook(TMessage& Message) {
  if (Message.Msg == WM_SIZE && Message.WParam == SIZE_MINIMIZED && MinimizeToTray && !FGivingBack)
    DoMinimizeToTray();
  else if (Message.Msg == WM_WINDOWPOSCHANGED && FCheckMDIStart)
    CheckMDIStart();
  else if (Message.Msg == FTaskbarCreated && (FIconVisible || FIconWanted))
    ShowIcon();
  else if (Message.Msg == FAreaGone)
    IconLost();
  return false;
}

// The area let go of the icon: it ended and took its icons with it, or its
// tray handed the icon back and goes on. A main form hidden behind the icon
// comes back, and the icon waits for an area that starts.
void TbsTrayIcon::IconLost() {
  FIconHeld = false;
  FIconSerial = 0;
  FIconVisible = false;
  GiveBackMainForm();
}

// The main form hidden behind the icon by the minimise to the tray or the
// start in it, and not shown since.
bool TbsTrayIcon::HoldsMainForm() const {
  TCustomForm* main = MainForm();
  return FHoldsMainForm && OwnerWindowed() && main != nullptr && !main->Visible();
}

// The icon that hid the main form went while the program runs: the form
// comes back minimised, where the user finds it, not into the tray again.
// The form's own handlers may free the icon meanwhile.
void TbsTrayIcon::GiveBackMainForm() {
  StopWaitingForArea();
  if (!HoldsMainForm() || ApplicationEnds()) return;
  FGivingBack = true;
  if (Survives([this] { ShowMainForm(); }) && Survives([] { Application->Minimize(); })) FGivingBack = false;
}

// An MDI main form shows the application window on its own; a start in the
// tray hides it again, once the main form exists.
void TbsTrayIcon::CheckMDIStart() {
  TCustomForm* main = MainForm();
  if (main == nullptr) return;
  if (main->FormStyle() == TFormStyle::fsMDIForm && MinimizedOnStart) ShowWindow(Application->Handle(), SW_HIDE);
  FCheckMDIStart = false;
}

// The owner gets the message even when the icon went in the icon's share
// (the owner's OnActivate freed it, say).
void TbsTrayIcon::OwnerHook(TMessage& Message) {
  const TComponentRef<TWinControl> owner(FHookedOwner);
  const int32_t id = FOwnerHookId;
  switch (Message.Msg) {
    case WM_ACTIVATE: OwnerActivated(Message); break;
    case WM_SHOWWINDOW: OwnerShown(Message); break;
    default: break;
  }
  if (owner) owner->CallNextWindowProc(id, Message);
}

// Coming back from the tray or the popup menu, the focus returns to the
// screen's active control unless activation came from its own parent.
void TbsTrayIcon::OwnerActivated(TMessage& Message) {
  const uint32_t state = LOWORD(Message.WParam);
  TWinControl* active = Screen != nullptr ? Screen->ActiveControl() : nullptr;
  if ((state != WA_ACTIVE && state != WA_CLICKACTIVE) || active == nullptr) return;
  TWinControl* home = active->Parent() != nullptr ? active->Parent() : active;
  const HWND losing = reinterpret_cast<HWND>(Message.LParam);
  if (!home->HandleAllocated() || losing != home->Handle()) SetFocus(active->Handle());
}

// Shown by ShowWindow (not by a parent): the hidden application window
// comes back and the owner comes to the front.
// A main form shown by anyone is no longer held behind the icon: one the
// program hides again itself stays hidden when the icon goes. Nothing of
// the icon is touched once the application window came back: its
// activation may have freed it.
void TbsTrayIcon::OwnerShown(TMessage& Message) {
  if (Message.WParam != 0 && FHookedOwner == MainForm()) FHoldsMainForm = false;
  if (Message.LParam != 0 || Message.WParam != 1 || Application == nullptr) return;
  const HWND owner = FHookedOwner->Handle();
  ShowWindow(Application->Handle(), SW_RESTORE);
  SetForegroundWindow(Application->Handle());
  SetForegroundWindow(owner);
}

bool TbsTrayIcon::OwnerWindowed() const { return dynamic_cast<TWinControl*>(Owner()) != nullptr; }

// The main form hides only behind an icon the area shows; otherwise the
// application stays minimised as a window. An icon the area took but shows
// not yet is waited for, the application minimised meanwhile.
void TbsTrayIcon::DoMinimizeToTray() {
  if (!Survives([this] { SetIconVisible(true); })) return;
  if (FIconVisible) return HideMainForm();
  TCustomForm* main = MainForm();
  if (main != nullptr && main->HandleAllocated() && !IsIconic(main->Handle()) &&
      !Survives([] { Application->Minimize(); }))
    return;
  if (FIconHeld) FAreaWait->SetEnabled(true);
}

// The area shows the icon now (a tray docked it): a minimised main form
// that waited for it hides behind it. Asked of the area again, as the news
// may be of an icon removed since.
void TbsTrayIcon::IconShown() {
  if (!FIconHeld || FIconVisible || !Shell_NotifyIconShown(FWindow, FNotifyData.uID)) return;
  FIconVisible = true;
  if (!WaitingForArea()) return;
  StopWaitingForArea();
  TCustomForm* main = MainForm();
  if (main != nullptr && main->HandleAllocated() && IsIconic(main->Handle())) HideMainForm();
}

// The application stays minimised as a window.
void TbsTrayIcon::StopWaitingForArea() { FAreaWait->SetEnabled(false); }

void TbsTrayIcon::ShowMainForm() {
  TCustomForm* main = MainForm();
  StopWaitingForArea();
  if (!OwnerWindowed() || main == nullptr) return;
  FHoldsMainForm = false;
  ShowWindow(Application->Handle(), SW_RESTORE);
  // The form's OnShow may free it.
  const TComponentRef<TCustomForm> shown(main);
  main->SetVisible(true);
  if (shown && shown->HandleAllocated() && IsIconic(shown->Handle())) ShowWindow(shown->Handle(), SW_RESTORE);
}

void TbsTrayIcon::HideMainForm() {
  TCustomForm* main = MainForm();
  if (!OwnerWindowed() || main == nullptr) return;
  if (!Survives([main] { main->SetVisible(false); })) return;
  ShowWindow(Application->Handle(), SW_HIDE);
  FHoldsMainForm = true;
}
