// The MDI container of TCustomForm: an fsMDIForm frame makes a raw
// "MDIClient" child window in the client area its aligned controls leave;
// the main form's fsMDIChild forms become child windows of that client, with
// their own non-client areas, listed by the frame in creation order. The
// client is a plain native window (forms_mdi_native.cpp, its procedure can be
// replaced by a hook); the frame answers its WM_MDIACTIVATE and
// WM_MDIGETACTIVE.
#include <algorithm>

#include "platform/vcl/controls_internal.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"

namespace {

TCustomForm* FrameOfClient(HWND Client) { return dynamic_cast<TCustomForm*>(FindControl(GetParent(Client))); }

}  // namespace

void MDIClientActivate(HWND Client, HWND Child) {
  TCustomForm* frame = FrameOfClient(Client);
  auto* child = dynamic_cast<TCustomForm*>(FindControl(Child));
  if (frame != nullptr && child != nullptr) frame->MDIActivate(child);
}

HWND MDIClientActiveChild(HWND Client) {
  TCustomForm* frame = FrameOfClient(Client);
  TCustomForm* active = frame != nullptr ? frame->ActiveMDIChild() : nullptr;
  return active != nullptr && active->HandleAllocated() ? active->Handle() : nullptr;
}

TCustomForm* TCustomForm::MDIChildren(int32_t Index) const {
  if (Index < 0 || Index >= int32_t(FMDIChildren.size())) return nullptr;
  return FMDIChildren[size_t(Index)];
}

TCustomForm* TCustomForm::MDIFrameForChild() {
  TCustomForm* main = Application != nullptr ? Application->MainForm() : nullptr;
  return main != nullptr && main->FFormStyle == TFormStyle::fsMDIForm ? main : nullptr;
}

// Without an MDI frame the child stays a top-level window.
void TCustomForm::MDIChildParams(TCreateParams& Params) {
  TCustomForm* frame = FMDIFrame != nullptr ? FMDIFrame : MDIFrameForChild();
  if (frame == nullptr || frame == this) return;
  frame->HandleNeeded();
  Params.Style &= ~uint32_t(WS_POPUP);
  Params.Style |= WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  Params.ExStyle |= WS_EX_MDICHILD;
  Params.WndParent = frame->FClientHandle;
}

void TCustomForm::CreateMDIClient() {
  if (FFormStyle != TFormStyle::fsMDIForm || FClientHandle != nullptr) return;
  RegisterMDIClientClass();
  const TRect r = ClientRect();
  FClientHandle =
      CreateWindowEx(WS_EX_CLIENTEDGE, kMDIClientClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                     0, 0, r.Width(), r.Height(), FHandle, nullptr, nullptr, nullptr);
  if (FClientHandle == nullptr) throw EOutOfResources("Error creating window");
  Realign();
}

// The children's windows go first: they are windows of the client.
void TCustomForm::DestroyMDIClient() {
  if (FClientHandle == nullptr) return;
  for (TCustomForm* child : FMDIChildren)
    if (child->HandleAllocated()) child->DestroyHandle();
  FActiveMDIChild = nullptr;
  DestroyWindow(FClientHandle);
  FClientHandle = nullptr;
}

void TCustomForm::AlignControls(TControl* AControl, TRect& Rect) {
  if (!Survives([&] { TScrollingWinControl::AlignControls(AControl, Rect); })) return;  // a child's OnResize freed it
  if (FClientHandle != nullptr)
    SetWindowPos(FClientHandle, nullptr, Rect.Left, Rect.Top, std::max(0, Rect.Width()), std::max(0, Rect.Height()),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void TCustomForm::RegisterMDIChild() {
  if (FFormStyle != TFormStyle::fsMDIChild) return;
  if (FMDIFrame == nullptr) FMDIFrame = MDIFrameForChild();
  if (FMDIFrame == nullptr || FMDIFrame == this || GetParent(FHandle) != FMDIFrame->FClientHandle) {
    FMDIFrame = nullptr;
    return;
  }
  std::vector<TCustomForm*>& list = FMDIFrame->FMDIChildren;
  if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void TCustomForm::UnregisterMDIChild() {
  TCustomForm* frame = FMDIFrame;
  if (frame == nullptr) return;
  FMDIFrame = nullptr;
  std::erase(frame->FMDIChildren, this);
  if (frame->FActiveMDIChild != this) return;
  frame->FActiveMDIChild = nullptr;
  frame->ActivateTopMDIChild(this);
}

// The first visible child in the client's z-order other than Except.
void TCustomForm::ActivateTopMDIChild(TCustomForm* Except) {
  if (FClientHandle == nullptr) return;
  for (HWND w = GetWindow(FClientHandle, GW_CHILD); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
    auto* child = dynamic_cast<TCustomForm*>(FindControl(w));
    if (child == nullptr || child == Except || !IsWindowVisible(w)) continue;
    if (std::find(FMDIChildren.begin(), FMDIChildren.end(), child) == FMDIChildren.end()) continue;
    MDIActivate(child);
    return;
  }
  MDIActivate(nullptr);
}

void TCustomForm::MDIChildVisibilityChanged() {
  if (FMDIFrame == nullptr) return;
  if (FShowing)
    FMDIFrame->MDIActivate(this);
  else if (FMDIFrame->FActiveMDIChild == this)
    FMDIFrame->ActivateTopMDIChild(this);
}

void TCustomForm::MDIActivate(TCustomForm* Child) {
  if (Child == FActiveMDIChild) return;
  TCustomForm* old = FActiveMDIChild;
  FActiveMDIChild = Child;
  HWND oldWnd = old != nullptr && old->HandleAllocated() ? old->Handle() : nullptr;
  HWND newWnd = Child != nullptr && Child->HandleAllocated() ? Child->Handle() : nullptr;
  const auto w = reinterpret_cast<WPARAM>(oldWnd);
  const auto l = reinterpret_cast<LPARAM>(newWnd);
  if (oldWnd != nullptr) {
    SendMessage(oldWnd, WM_NCACTIVATE, 0, 0);
    SendMessage(oldWnd, WM_MDIACTIVATE, w, l);
  }
  if (newWnd == nullptr) return;
  SetWindowPos(newWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SendMessage(newWnd, WM_NCACTIVATE, 1, 0);
  SendMessage(newWnd, WM_MDIACTIVATE, w, l);
}

void TCustomForm::SetWindowMenu(TMenuItem* Value) {
  FWindowMenu = Value;
  FWindowMenuComponent = Value;
  if (Value != nullptr) Value->FreeNotification(this);
}

// A press in a child, on its frame or on one of its controls, activates it
// among the frame's children (the window system asks an active frame's
// children nothing).
void TCustomForm::MDIChildPress(const TMessage& Message) {
  uint32_t msg = Message.Msg;
  if (msg == WM_PARENTNOTIFY) msg = LOWORD(Message.WParam);
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN: FMDIFrame->MDIActivate(this); return;
    default: return;
  }
}

// An inactive frame's child activates when pressed.
void TCustomForm::WMMouseActivate(TMessage& Message) {
  // The activation's handlers may free the form.
  if (FMDIFrame != nullptr && !Survives([this] { FMDIFrame->MDIActivate(this); })) return;
  TScrollingWinControl::Dispatch(Message);
}
