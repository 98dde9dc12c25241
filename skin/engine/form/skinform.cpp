/*
 * Builds and configures the component that skins a form, and finds such components on forms and
 * MDI children. The constructor gives the owner form its fonts, timers, menus and window-procedure
 * hook, and the destructor undoes the hook and handlers in a fixed order. Setters store a value,
 * register for free notification where they keep a reference, then repaint or refit the frame.
 * Steps that fire user events run through Survives and stop when the component was freed during
 * them.
 */
#include "skin/engine/form/skinform.h"

#include "platform/rtl/exceptions.h"
#include "skin/engine/form/skintrayicon.h"

namespace {

// Timers start disabled; other code enables them when their animation or tracking is needed.
TTimer* MakeTimer(TComponent* Owner, uint32_t Interval, TNotifyEvent OnTimer) {
  auto* t = new TTimer(Owner);
  t->SetEnabled(false);
  t->SetInterval(Interval);
  t->SetOnTimer(std::move(OnTimer));
  return t;
}

// Runs in the member initializer, so a non-form owner throws before any timer, menu or hook is
// made.
TCustomForm* FormOwner(TComponent* AOwner) {
  if (auto* form = dynamic_cast<TCustomForm*>(AOwner)) return form;
  throw EInvalidCast("Invalid class typecast");
}

}  // namespace

TbsSkinForm* FindFormSkinForm(TComponent* AComponent) {
  if (AComponent == nullptr) return nullptr;
  // Owner order decides: with two skin forms on one form, the first added is answered.
  for (int32_t i = 0; i < AComponent->ComponentCount(); ++i)
    if (auto* f = dynamic_cast<TbsSkinForm*>(AComponent->Components(i))) return f;
  return nullptr;
}

TbsSkinForm* FindSkinForm(TCustomForm* Form) { return FindFormSkinForm(Form); }

TbsSkinForm* FindMaximizedMDISkinForm() {
  TCustomForm* main = Application != nullptr ? Application->MainForm() : nullptr;
  if (main == nullptr) return nullptr;
  for (int32_t i = 0; i < main->MDIChildCount(); ++i)
    if (TbsSkinForm* f = FindSkinForm(main->MDIChildren(i)); f != nullptr && f->WindowState() == 2) return f;
  return nullptr;
}

TbsSkinForm* FindActiveMDISkinForm() {
  TCustomForm* main = Application != nullptr ? Application->MainForm() : nullptr;
  return main != nullptr ? FindSkinForm(main->ActiveMDIChild()) : nullptr;
}

TbsSkinForm::TbsSkinForm(TComponent* AOwner) : TComponent(AOwner), FOwnerForm(FormOwner(AOwner)) {
  for (TFont* f : {FDefCaptionFont.get(), FDefInActiveCaptionFont.get()}) {
    f->SetName("Arial");
    f->SetStyle(TFontStyles{TFontStyle::fsBold});
    f->SetHeight(14);
  }
  FDefCaptionFont->SetColor(clBtnText);
  FDefInActiveCaptionFont->SetColor(clBtnShadow);
  // 50 ms for mouse tracking, 25 ms for morphing and animation.
  FMouseTimer = MakeTimer(this, 50, [this](TObject* Sender) { MouseTrackTick(Sender); });
  FMorphTimer = MakeTimer(this, 25, [this](TObject* Sender) { MorphTick(Sender); });
  FAnimateTimer = MakeTimer(this, 25, [this](TObject* Sender) { AnimateTick(Sender); });

  // The form's own caption buttons go, since the skinned frame draws its own.
  FOwnerForm->SetBorderIcons(TBorderIcons{});
  FOwnerForm->OnShortCut = [this](TWMKey& Msg, bool& Handled) { FormShortCut(Msg, Handled); };
  FOwnerForm->SetAutoSize(false);
  FOwnerForm->SetAutoScroll(false);

  FDefSysMenu = new TPopupMenu(this);
  FTrayMenu = new TbsSkinPopupMenu(this);
  FTrayMenu->SetHostForm(FOwnerForm);
  FillTrayMenu();
  FSkinMenu = new TbsSkinMenu(this, FOwnerForm);

  // At design time the form keeps its own window procedure.
  if (Designing()) return;
  FWindowHookId = FOwnerForm->HookWindowProc([this](TMessage& Message) { FormWindowProc(Message); });
  // An existing window is recreated so it is built again with the hook in place from its first
  // messages.
  if (FOwnerForm->HandleAllocated()) FOwnerForm->RecreateWnd();
}

TbsSkinForm::~TbsSkinForm() {
  DropAppHook();
  UnhookMDIClient();
  // A form frees its components before its window: the child's destroy
  // handling would come too late, so the frame learns here that it went.
  if (FWindowHookId != 0 && IsMDIChild() && FOwnerForm->HandleAllocated()) LeaveMDIFrame();
  // A dying form frees its components while it is still a form.
  if (FWindowHookId != 0) FOwnerForm->UnhookWindowProc(FWindowHookId);
  FOwnerForm->OnShortCut = nullptr;
  // The restore it gave the icon's double click goes with it.
  if (auto* tray = dynamic_cast<TbsTrayIcon*>(FTrayIcon); tray != nullptr && FRestoresFromTray)
    tray->OnDblClick = nullptr;
  // Frame objects go before the owned components they may point at.
  FObjects.clear();
  DestroyComponents();
}

void TbsSkinForm::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != TOperation::opRemove) return;
  if (AComponent == FSkinData) {
    // Nothing may read the pictures of a skin that is gone: the frame falls
    // back to the unskinned look.
    FSkinData = nullptr;
    FSkinActive = false;
    FreeObjects();
  }
  if (AComponent == FMenusSkinData) FMenusSkinData = nullptr;
  if (AComponent == FSystemMenu) FSystemMenu = nullptr;
  if (AComponent == FMainMenuBar) FMainMenuBar = nullptr;
  if (AComponent == FMDITabsBar) FMDITabsBar = nullptr;
  if (AComponent == FTrayIcon) FTrayIcon = nullptr;
  if (AComponent == FSkinHint) FSkinHint = nullptr;
  if (AComponent == FStatusBar) FStatusBar = nullptr;
}

void TbsSkinForm::SetSkinData(TbsSkinData* Value) {
  SetReference(FSkinData, Value);
  const bool wasSkinnable = FSkinnable;
  // An MDI child keeps its flag; a null skin leaves it as it was.
  if (Value != nullptr && !IsMDIChild()) FSkinnable = Value->SkinnableForm();
  if (!Designing()) {
    // A false result means the component is gone: nothing more of it may be touched.
    if (!ChangeSkinData()) return;
    // Only a change of skinnability needs the window system to recompute the frame.
    if (FSkinnable != wasSkinnable && !Survives([this] { FrameChanged(); })) return;
  }
  // The tray menu follows the skin even at design time.
  FTrayMenu->SetSkinData(Value);
}

void TbsSkinForm::SetMenusSkinData(TbsSkinData* Value) { SetReference(FMenusSkinData, Value); }

void TbsSkinForm::SetBorderIcons(TbsBorderIcons Value) {
  FBorderIcons = Value;
  const TComponentState state = ComponentState();
  if (state.Contains(TComponentStateItem::csDesigning) || state.Contains(TComponentStateItem::csLoading)) return;
  // UpdateObjectStates fires OnActivateCustomObject; false means the handler freed the component.
  if (UpdateObjectStates()) RepaintFrame();
}

void TbsSkinForm::SetShowIcon(bool Value) {
  FShowIcon = Value;
  RepaintFrame();
}

void TbsSkinForm::SetDefCaptionFont(TFont* Value) {
  FDefCaptionFont->Assign(Value);
  if (!FSkinActive) RepaintFrame();
}

void TbsSkinForm::SetDefInActiveCaptionFont(TFont* Value) {
  FDefInActiveCaptionFont->Assign(Value);
  if (!FSkinActive) RepaintFrame();
}

void TbsSkinForm::SetDefMenuItemHeight(int32_t Value) {
  // Zero or negative heights are ignored; MaxMenuItemsInWindow accepts 0 but ignores negatives.
  if (Value > 0) FSkinMenu->DefMenuItemHeight = Value;
}

void TbsSkinForm::SetMaxMenuItemsInWindow(int32_t Value) {
  if (Value >= 0) FSkinMenu->MaxMenuItemsInWindow = Value;
}

bool TbsSkinForm::RepaintFrame() {
  // No window yet: nothing to paint, and the component still lives.
  if (!FOwnerForm->HandleAllocated()) return true;
  // The handle is copied first because the paint events may free the component.
  const HWND window = FOwnerForm->Handle();
  return Survives([window] { SendMessage(window, WM_NCPAINT, 0, 0); });
}

void TbsSkinForm::FrameChanged() {
  // SWP_FRAMECHANGED makes the window ask for its non-client size again without moving, sizing or
  // activating it.
  if (FOwnerForm->HandleAllocated())
    SetWindowPos(FOwnerForm->Handle(), nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
