// MDI frames and children. The frame hooks its MDI client window (a raw
// window: its procedure is replaced, and the replacement goes with the
// window) to paint it from the skin; it keeps its maximised children filling
// the client area its bars leave and tells its menu bar and tabs bar when a
// child is maximised, restored, shown, hidden, renamed or activated.
#include <algorithm>

#include "platform/gui/win_paint.h"
#include "skin/engine/controlbase/skinintf.h"
#include "skin/engine/data/skinmessages.h"
#include "skin/engine/form/skinform.h"
#include "skin/engine/form/skinmditabs.h"
#include "skin/engine/menus/skinmainmenubar.h"

namespace {

// Gives null when there is no Application object, so the callers treat that case the same as an
// application without a main form.
TCustomForm* ApplicationMainForm() { return Application != nullptr ? Application->MainForm() : nullptr; }

// Gives null for a null form, and also when the form's tabs bar is not a TbsSkinMDITabsBar.
TbsSkinMDITabsBar* TabsBarOf(TbsSkinForm* Form) {
  return Form != nullptr ? dynamic_cast<TbsSkinMDITabsBar*>(Form->MDITabsBar()) : nullptr;
}

}  // namespace

// ---- The client window --------------------------------------------------------------------------

bool TbsSkinForm::HookMDIClient() {
  // Nothing changes and the result is true when this is not an MDI frame, the frame has no handle
  // yet, there is no client window, or that client is already hooked.
  if (!IsMDIFrame() || !FOwnerForm->HandleAllocated()) return true;
  HWND client = FOwnerForm->ClientHandle();
  if (client == nullptr || client == FHookedClient) return true;
  // Unhooking first gives the previous client window back its saved procedure and frees the old
  // instance. A frame window that is made anew then gets a fresh hook on its new client.
  UnhookMDIClient();
  FClientHookProc = MakeObjectInstance([this](TMessage& Message) { MDIClientWindowProc(Message); });
  // The old procedure is read before it is replaced, so that CallClientProc can pass on every
  // message the hook does not answer.
  FSavedClientProc = reinterpret_cast<WNDPROC>(GetWindowLong(client, GWL_WNDPROC));
  SetWindowLong(client, GWL_WNDPROC, reinterpret_cast<intptr_t>(FClientHookProc));
  FHookedClient = client;
  return NudgeWidth();
}

// The window may be gone already: then its procedure went with it.
void TbsSkinForm::UnhookMDIClient() {
  if (FClientHookProc == nullptr) return;
  // The saved procedure is written back only if the window still exists and still runs this hook's
  // procedure. If the window is gone, or another procedure has replaced this one, the window is
  // left alone.
  if (FHookedClient != nullptr && IsWindow(FHookedClient) &&
      GetWindowLong(FHookedClient, GWL_WNDPROC) == reinterpret_cast<intptr_t>(FClientHookProc))
    SetWindowLong(FHookedClient, GWL_WNDPROC, reinterpret_cast<intptr_t>(FSavedClientProc));
  FreeObjectInstance(FClientHookProc);
  // Clearing all three fields makes a second call return at the first check, and lets
  // HookMDIClient hook the next client window.
  FClientHookProc = nullptr;
  FSavedClientProc = nullptr;
  FHookedClient = nullptr;
}

void TbsSkinForm::CallClientProc(TMessage& Message) {
  // Valid only while a client is hooked: it forwards to the saved procedure with the saved window.
  Message.Result = CallWindowProc(FSavedClientProc, FHookedClient, Message.Msg, Message.WParam, Message.LParam);
}

void TbsSkinForm::MDIClientWindowProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SIZE:
      // The default procedure sizes the client first. After that the maximised children are
      // refitted, and a false result stops the method before the client is redrawn.
      CallClientProc(Message);
      if (!ResizeMaximizedChildren()) return;
      if (MDIClientRedrawOnSize()) RedrawWindow(FHookedClient, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE);
      return;
    case WM_ERASEBKGND:
      EraseMDIClient(reinterpret_cast<HDC>(Message.WParam));
      // Returning 1 tells Windows the background is erased, so the default workspace fill never
      // draws over the skin.
      Message.Result = 1;
      return;
    case WM_NCCALCSIZE:
    // These messages never reach the default procedure, so no border is laid out or drawn and the
    // whole client window is client area.
    case WM_NCPAINT: Message.Result = 0; return;
    case WM_NCACTIVATE: Message.Result = 1; return;
    case WM_NCDESTROY:
      // The default procedure runs first, and the hook is removed last, as the window goes.
      CallClientProc(Message);
      UnhookMDIClient();
      return;
    default: CallClientProc(Message); return;
  }
}

// A full redraw on every size change is needed only when the picture depends on the size: a logo,
// a stretched form background when there is no MDI picture, or a stretched MDI picture.
bool TbsSkinForm::MDIClientRedrawOnSize() const {
  if (!FLogoBitMap->Empty()) return true;
  if (!FSkinActive) return false;
  const TbsSkinFormInfo& fi = FSkinData->FormInfo;
  return (fi.StretchEffect && fi.MDIBGPictureIndex == -1) || (fi.MDIBGStretchEffect && fi.MDIBGPictureIndex != -1);
}

void TbsSkinForm::EraseMDIClient(HDC DC) {
  // With a null DC nothing is painted, but the caller still returns 1.
  if (DC == nullptr) return;
  TRect client;
  GetClientRect(FHookedClient, &client);
  TCanvas c;
  c.SetHandle(DC);
  if (!FSkinActive) {
    c.Brush()->SetColor(clAppWorkSpace);
    c.FillRect(client);
    DrawLogo(&c);
  } else if (PaintSkinBackground(&c, client, true)) {
    DrawLogo(&c);
  }
  // Detaches the borrowed DC before the canvas goes out of scope.
  c.SetHandle(nullptr);
}

// ---- The frame ---------------------------------------------------------------------------------------

void TbsSkinForm::GetMDIClientArea(TRect& R) const {
  // R is left untouched when there is no main form, so callers that pass a zeroed rectangle get an
  // empty area. The area is measured on the application's main form, not on this form's owner.
  TCustomForm* main = ApplicationMainForm();
  if (main == nullptr) return;
  R = TRect{0, 0, main->ClientWidth(), main->ClientHeight()};
  // Each visible aligned control trims its own side, and max/min keep the furthest edge. For
  // example, a menu bar 20 high at top 0 and a tabs bar 21 high at top 20 give Top 41.
  for (int32_t i = 0; i < main->ControlCount(); ++i) {
    TControl* c = main->Controls(i);
    if (!c->Visible()) continue;
    switch (c->Align()) {
      case TAlign::alLeft: R.Left = std::max(R.Left, c->Left() + c->Width()); break;
      case TAlign::alTop: R.Top = std::max(R.Top, c->Top() + c->Height()); break;
      case TAlign::alRight: R.Right = std::min(R.Right, c->Left()); break;
      case TAlign::alBottom: R.Bottom = std::min(R.Bottom, c->Top()); break;
      default: break;
    }
  }
}

bool TbsSkinForm::ResizeMaximizedChildren() {
  for (int32_t i = 0; i < FOwnerForm->MDIChildCount(); ++i) {
    TCustomForm* child = FOwnerForm->MDIChildren(i);
    // Each child gets a message instead of new bounds, so that its own WMSkinMDIChildResize
    // decides whether it is maximised. The loop stops at the first send for which Survives is
    // false.
    if (child != nullptr && child->HandleAllocated() &&
        !Survives([child] { SendMessage(child->Handle(), WM_SKIN_MDICHILDRESIZE, 0, 0); }))
      return false;
  }
  return ArrangeMinimizedChildren();
}

bool TbsSkinForm::ArrangeMinimizedChildren() {
  for (int32_t i = 0; i < FOwnerForm->MDIChildCount(); ++i) {
    TCustomForm* child = FOwnerForm->MDIChildren(i);
    TbsSkinForm* skin = FindSkinForm(child);
    // Only skinned children in window state 1 move, and each keeps its size.
    if (skin == nullptr || skin->WindowState() != 1) continue;
    const TPoint p = skin->GetMinimizedPosition();
    if (!Survives([&] { child->SetBounds(p.X, p.Y, child->Width(), child->Height()); })) return false;
  }
  return true;
}

TCustomForm* TbsSkinForm::FindMaximizedChild() const {
  // The active child wins when it is maximised. Otherwise the first maximised child that
  // FindMaximizedMDISkinForm finds is used, or null when there is none.
  if (TbsSkinForm* active = FindActiveMDISkinForm(); active != nullptr && active->WindowState() == 2)
    return active->OwnerForm();
  TbsSkinForm* first = FindMaximizedMDISkinForm();
  return first != nullptr ? first->OwnerForm() : nullptr;
}

void TbsSkinForm::WMSkinMDIChildMaximized(TMessage& Message) {
  if (IsMDIFrame()) {
    FChildMaximized = true;
    // When RepaintFrame fails, the method returns before the menu bar and the old handler are
    // touched.
    if (!RepaintFrame()) return;
    if (auto* bar = dynamic_cast<TbsSkinMainMenuBar*>(FMainMenuBar)) {
      bar->ShowMDIButtons();
      bar->UpdateItems();
    }
  }
  CallOld(Message);
}

void TbsSkinForm::WMSkinMDIChildRestored(TMessage& Message) {
  if (IsMDIFrame()) {
    // The flag is recounted rather than cleared, because another child may still be maximised.
    FChildMaximized = FindMaximizedChild() != nullptr;
    if (!RepaintFrame()) return;
    if (auto* bar = dynamic_cast<TbsSkinMainMenuBar*>(FMainMenuBar)) bar->HideMDIButtons();
  }
  CallOld(Message);
}

// ---- The children ------------------------------------------------------------------------------------

void TbsSkinForm::WMSkinMDIChildResize(TMessage& Message) {
  // GetMDIClientArea gives the area in the frame's coordinates, but only its size is used here.
  // The child sits at (0, 0) of the client window, which already lies between the bars.
  if (IsMaximizedMDIChild()) {
    TRect area{};
    GetMDIClientArea(area);
    TCustomForm* const form = FOwnerForm;
    if (!Survives([&] { form->SetBounds(0, 0, area.Width(), area.Height()); })) return;
  }
  CallOld(Message);
}

bool TbsSkinForm::MaximizeMDIChild() {
  // The timer is stopped and the hot object cleared first, so no hover state left from the normal
  // size stays on the maximised child.
  FMouseTimer->SetEnabled(false);
  if (!Survives([this] { UpdateHotObject(-1, -1, false); })) return false;
  TRect area{};
  GetMDIClientArea(area);
  TCustomForm* const form = FOwnerForm;
  const bool same = form->Width() == area.Width() && form->Height() == area.Height();
  // When the bounds already match, SetBounds alone changes nothing, so NudgeWidth also runs in
  // that case.
  if (!Survives([&] { form->SetBounds(0, 0, area.Width(), area.Height()); }) || (same && !NudgeWidth())) return false;
  return TellMDIFrame(WM_SKIN_MDICHILDMAXIMIZED);
}

// A child that goes is no longer maximised: the frame drops its caption
// and buttons and the tabs bar its tab.
void TbsSkinForm::LeaveMDIFrame() {
  // The state is reset before the frame is told, so the frame's recount in WMSkinMDIChildRestored
  // no longer finds this child maximised.
  FWindowState = 0;
  TCustomForm* main = ApplicationMainForm();
  if (main != nullptr && main != FOwnerForm && main->HandleAllocated())
    SendMessage(main->Handle(), WM_SKIN_MDICHILDRESTORED, 0, 0);
  RemoveChildTab();
  UpdateMDIFrameBars();
}

TbsSkinForm* TbsSkinForm::MainSkinForm() const {
  TCustomForm* main = ApplicationMainForm();
  return main != nullptr ? FindSkinForm(main) : nullptr;
}

void TbsSkinForm::UpdateMDIFrameBars() {
  UpdateFrameMenuBar();
  UpdateFrameTabs();
}

// A bar showing the child's merged menu or its buttons follows the child.
void TbsSkinForm::UpdateFrameMenuBar() {
  TbsSkinForm* main = MainSkinForm();
  auto* bar = main != nullptr ? dynamic_cast<TbsSkinMainMenuBar*>(main->FMainMenuBar) : nullptr;
  // The bar is refreshed only when it shows something that belongs to a child: a child menu, the
  // MDI buttons or a merged menu.
  if (bar != nullptr && (bar->GetChildMainMenu() != nullptr || bar->MDIButtonsShown() || bar->HasMergedMenu()))
    bar->UpdateItems();
}

void TbsSkinForm::UpdateFrameTabs() {
  if (TbsSkinMDITabsBar* bar = TabsBarOf(MainSkinForm())) bar->UpdateActiveTab();
}

void TbsSkinForm::AddChildTab() {
  if (TbsSkinMDITabsBar* bar = TabsBarOf(MainSkinForm())) bar->AddTab(FOwnerForm);
}

void TbsSkinForm::RemoveChildTab() {
  if (TbsSkinMDITabsBar* bar = TabsBarOf(MainSkinForm())) bar->RemoveTab(FOwnerForm);
}

void TbsSkinForm::RepaintChildTab() {
  if (TbsSkinMDITabsBar* bar = TabsBarOf(MainSkinForm())) bar->RepaintChildTabs(FOwnerForm);
}

// Drop-downs and edits of a visible MDI frame leave their modes with its
// menus.
void TbsSkinForm::CancelFrameEditModes() {
  // Only visible, enabled components with a handle that implement IbsFrameEditMode get
  // CM_CANCELMODE.
  for (int32_t i = 0; i < FOwnerForm->ComponentCount(); ++i) {
    auto* control = dynamic_cast<TWinControl*>(FOwnerForm->Components(i));
    if (control == nullptr || dynamic_cast<IbsFrameEditMode*>(control) == nullptr) continue;
    if (control->Visible() && control->Enabled() && control->HandleAllocated())
      SendMessage(control->Handle(), CM_CANCELMODE, 0, 0);
  }
}
